#include "core/shell/ui/WindowRegistry.h"

#include "core/busy/BusyRun.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace core {

namespace {
const char* const kPlaced = "candicamPlaced";

// Closes a window on an Escape that none of its controls took, unless a long
// run is in progress. Dialogs keep their own Escape (reject(), which some
// refuse during their own work); the main window's close asks to end the
// program and is not an Escape matter.
class EscapeCloser final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        if (!BusyRun::running())
            static_cast<QWidget*>(watched)->close();
        return true;
    }
};
} // namespace

WindowRegistry::WindowRegistry(AppContext& context)
    : m_context(context)
{
}

WindowRegistry::~WindowRegistry()
{
    // Deleting a window may delete others parented to it; the guards notice.
    const QList<QPointer<QWidget>> open = m_windows.values();
    m_windows.clear();
    for (const QPointer<QWidget>& window : open)
        delete window.data();
}

void WindowRegistry::registerWindow(const QString& name, Factory factory)
{
    m_factories.insert(name, std::move(factory));
    emit windowRegistered(name);
}

bool WindowRegistry::has(const QString& name) const
{
    return m_factories.contains(name);
}

QStringList WindowRegistry::names() const
{
    QStringList names = m_factories.keys();
    names.sort();
    return names;
}

QWidget* WindowRegistry::find(const QString& name) const
{
    QWidget* window = m_windows.value(name).data();
    // An accepted close clears WA_DeleteOnClose and only schedules the
    // deletion: such a window is gone already.
    if (window && !window->testAttribute(Qt::WA_DeleteOnClose))
        return nullptr;
    return window;
}

QWidget* WindowRegistry::load(const QString& name)
{
    if (QWidget* window = find(name))
        return window;
    return create(name, nullptr);
}

QWidget* WindowRegistry::open(const QString& name, bool modal, const QVariantMap& arguments)
{
    if (!has(name))
        return nullptr;

    QVariantMap& kept = m_arguments[name];
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
        kept.insert(it.key(), it.value());

    QWidget* window = find(name);
    if (window) {
        if (!arguments.isEmpty())
            hand(window, kept);
    } else {
        // A modal window belongs to the window it covers, so it stays above
        // it; a modeless one stands on its own and outlives its opener.
        QWidget* owner = nullptr;
        if (modal) {
            owner = QApplication::activeModalWidget();
            if (!owner)
                owner = QApplication::activeWindow();
            if (owner && !owner->isVisible())
                owner = nullptr;
        }
        window = create(name, owner);
        if (!window)
            return nullptr;
    }

    if (!window->isVisible()) {
        window->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        // Placed once, at its first showing: the main window and the login
        // stand in the middle of the screen, every other window over the
        // main window.
        if (!window->property(kPlaced).toBool()) {
            window->setProperty(kPlaced, true);
            const bool onScreen = name == WindowName::Main || name == WindowName::Login;
            placeWindow(window, onScreen ? nullptr : find(WindowName::Main));
        }
        window->show();
        return window;
    }
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

QVariantMap WindowRegistry::arguments(const QString& name) const
{
    return m_arguments.value(name);
}

QWidget* WindowRegistry::create(const QString& name, QWidget* parent)
{
    const auto factory = m_factories.constFind(name);
    if (factory == m_factories.cend())
        return nullptr;
    QWidget* window = (*factory)(m_context, parent);
    if (!window)
        return nullptr;
    if (!window->isWindow())
        window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    if (!qobject_cast<QDialog*>(window) && name != WindowName::Main)
        window->installEventFilter(new EscapeCloser(window));
    if (window->objectName().isEmpty())
        window->setObjectName(name);
    m_windows.insert(name, window);

    const QVariantMap kept = m_arguments.value(name);
    if (!kept.isEmpty())
        hand(window, kept);
    return window;
}

void WindowRegistry::hand(QWidget* window, const QVariantMap& arguments)
{
    if (auto* receiver = dynamic_cast<WindowArguments*>(window))
        receiver->setWindowArguments(arguments);
}

} // namespace core
