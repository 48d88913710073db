#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <type_traits>

namespace core {

struct AppContext;

// Implemented by windows that take values from their opener (the sessions
// for the photographing desk, the query type for the result search).
class WindowArguments {
public:
    virtual ~WindowArguments() = default;
    virtual void setWindowArguments(const QVariantMap& arguments) = 0;
};

// Implemented by windows that store a record and then close (the exam-site
// form): whoever opened one can go on once the record is stored, without
// knowing the window's class.
class SaveNotifier {
public:
    virtual ~SaveNotifier() = default;
    // Runs action each time the record is stored, while receiver lives.
    virtual void onSaved(QObject* receiver, std::function<void()> action) = 0;
};

// Every window of the program by its name, at most one instance each.
//
// Opening a window that is open already brings it to the front without
// loading it again; closing a window discards it (the registry sets
// WA_DeleteOnClose, which the window must leave set), so the next opening
// builds it anew.
//
// Arguments are kept per name like the public variables of a window: the
// last value given for each key is handed to every new instance, so a window
// opened without arguments finds what an earlier opener set.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(AppContext&, QWidget* parent)>;

    explicit WindowRegistry(AppContext& context);
    // Deletes the windows still open, while the context they use is alive.
    ~WindowRegistry() override;

    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // A later registration under the same name replaces the factory.
    void registerWindow(const QString& name, Factory factory);
    // Registers Form under name, made as Form(context, parent), or as
    // Form(parent) when it takes no context.
    template <class Form>
    void registerForm(const QString& name)
    {
        registerWindow(name, []([[maybe_unused]] AppContext& context, QWidget* parent) -> QWidget* {
            if constexpr (std::is_constructible_v<Form, AppContext&, QWidget*>)
                return new Form(context, parent);
            else
                return new Form(parent);
        });
    }
    bool has(const QString& name) const;
    // Every registered name, sorted.
    QStringList names() const;

    // The loaded instance (shown or not); nullptr when there is none.
    QWidget* find(const QString& name) const;

    // The instance, made when there is none, without showing it; nullptr
    // when no factory is registered under the name.
    QWidget* load(const QString& name);

    // Shows the window and brings it to the front. Modal windows are
    // application-modal; open() never blocks. An instance that is open
    // already keeps its modality; when new arguments come it is handed the
    // kept ones again and decides itself what they change while it is open.
    // nullptr when no factory is registered under the name.
    QWidget* open(const QString& name, bool modal = false, const QVariantMap& arguments = {});

    // The arguments kept for the name.
    QVariantMap arguments(const QString& name) const;

signals:
    void windowRegistered(const QString& name);

private:
    QWidget* create(const QString& name, QWidget* parent);
    static void hand(QWidget* window, const QVariantMap& arguments);

    AppContext& m_context;
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
    QHash<QString, QVariantMap> m_arguments;
};

} // namespace core
