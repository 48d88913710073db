/*
 * Builds the main window: it sets up the generated form, gives the menu and toolbar actions icons
 * and slots, adds three status-bar panels, and starts two one-second timers for the date and the
 * head counts. Each action is looked up by the object name of an entry in mainWindowItems().
 * updateItems() enables an action only when its target window is registered and the stored rights
 * allow it, and reruns when the registry gains a window or new rights arrive. Clicks on the three
 * count labels open the result search with query types 1 to 3. Closing asks for confirmation, then
 * ends the program.
 */
#include "core/shell/ui/FrmMain.h"

#include "core/shell/HeadCounts.h"
#include "core/shell/MainWindowItems.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ProgramEnd.h"
#include "core/shell/ui/Startup.h"
#include "core/site/EnabledSessions.h"
#include "ui_FrmMain.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>

namespace core {

namespace {
// The head-count frame keeps this distance (7335 twips) from the right edge.
constexpr int kFrameFromRightEdge = 7335 / 15;
// Both timers use this period, so a new date shows within a second of midnight.
constexpr int kTickMs = 1000;

// Parameter keys passed to the windows that are opened, read under these exact names.
const QString kQueryType = QStringLiteral("qureyType");
const QString kSessions = QStringLiteral("sessions");
} // namespace

FrmMain::FrmMain(AppContext& context, QWidget* parent)
    : QMainWindow(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmMain>())
{
    // This must run first, because every later step reaches widgets and actions through ui or
    // findChild.
    ui->setupUi(this);
    setWindowTitle(MessageBox::productTitle());

    // The design font is a Windows one; fall back to the Kai and CJK faces here.
    QFont title = ui->Label1->font();
    // The list is in order of preference: the first face present on the system is used.
    title.setFamilies({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                       QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    ui->Label1->setFont(title);

    setUpToolbarIcons();
    setUpStatusBar();
    // Each action is connected once here; updateItems() only changes whether it is enabled.
    connectItems();

    // eventFilter() turns a left-button release on one of these labels into a result search.
    for (QLabel* label : {ui->Label3, ui->Label4, ui->Label5})
        label->installEventFilter(this);

    // The timers are children of the window, so they are stopped and deleted with it.
    m_dateTimer = new QTimer(this);
    m_dateTimer->setObjectName(QStringLiteral("Timer1"));
    m_dateTimer->setInterval(kTickMs);
    connect(m_dateTimer, &QTimer::timeout, this, &FrmMain::Timer1_Timer);
    m_countTimer = new QTimer(this);
    m_countTimer->setObjectName(QStringLiteral("Timer2"));
    m_countTimer->setInterval(kTickMs);
    connect(m_countTimer, &QTimer::timeout, this, &FrmMain::Timer2_Timer);

    // Loading fills the date and the counts once; the timers go on from here.
    Timer1_Timer();
    // Called directly so the panels are filled at once rather than a second after the window
    // appears.
    Timer2_Timer();
    m_dateTimer->start();
    m_countTimer->start();

    // Windows may be registered after this window is built; each new one can enable more actions.
    connect(&m_context.windows, &WindowRegistry::windowRegistered, this, &FrmMain::updateItems);
    updateItems();
}

FrmMain::~FrmMain() = default;

void FrmMain::setOperatorName(const QString& userName)
{
    m_operatorPanel->setText(QStringLiteral("操作员：") + userName);
}

void FrmMain::applyRights(const OperatorRights& rights)
{
    // Until this is called, m_rights holds its default value, and updateItems() checks every
    // action against it.
    m_rights = rights;
    updateItems();
}

void FrmMain::Timer1_Timer()
{
    // QLocale() is the default locale, so the date follows any QLocale::setDefault made before the
    // tick.
    m_datePanel->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
}

void FrmMain::Timer2_Timer()
{
    // A failed read skips this tick; the last figures stay.
    const std::optional<HeadCounts> counts = HeadCounts::read(*m_context.database);
    if (!counts)
        return;
    // Label2 shows the totals; the three clickable labels show the normal, suspected and
    // substitute counts.
    ui->Label2->setText(counts->totalsText());
    ui->Label3->setText(counts->normalText());
    ui->Label4->setText(counts->suspectedText());
    ui->Label5->setText(counts->substituteText());
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    const auto answer = MessageBox::show(this, MessageBox::productTitle(), QStringLiteral("您真的要退出系统吗?"),
                                         MessageBox::Icon::Information, MessageBox::Yes | MessageBox::No);
    // Any answer except Yes ignores the event, so the window stays open.
    if (answer != MessageBox::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    // Exits with code 0 after the close is accepted.
    endProgram(0);
}

void FrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The base class runs first, so width() already holds the new size.
    keepFrameAtRightEdge();
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only the release of the left button counts, so a press that is dragged off the label still
    // opens nothing.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui->Label3)
            openResultSearch(1);
        else if (watched == ui->Label4)
            openResultSearch(2);
        else if (watched == ui->Label5)
            openResultSearch(3);
    }
    // The event is always passed on, never consumed, so the labels still get their normal
    // handling.
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::keepFrameAtRightEdge()
{
    // Only x changes. For example, at a width of 1024 the frame goes to 1024 - 489 = 535, and y
    // stays as designed.
    ui->Frame1->move(width() - kFrameFromRightEdge, ui->Frame1->y());
}

void FrmMain::setUpToolbarIcons()
{
    struct Icon {
        QAction* action;
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    const Icon icons[] = {
        {ui->drsj, "document-import", QStyle::SP_DialogOpenButton},
        {ui->rcpz, "camera-photo", QStyle::SP_ComputerIcon},
        {ui->sfhd, "contact-new", QStyle::SP_FileDialogInfoView},
        {ui->jgcx, "edit-find", QStyle::SP_FileDialogContentsView},
        {ui->zxsb, "network-transmit", QStyle::SP_ArrowUp},
        {ui->tcxt, "application-exit", QStyle::SP_DialogCloseButton},
    };
    // The desktop theme's icon is used when it has one, otherwise the current style's standard
    // pixmap.
    for (const Icon& icon : icons)
        icon.action->setIcon(
            QIcon::fromTheme(QString::fromLatin1(icon.themeName), style()->standardIcon(icon.fallback)));
}

void FrmMain::setUpStatusBar()
{
    m_welcomePanel = new QLabel(QStringLiteral("欢迎使用Sitecamora！"), ui->StatusBar1);
    m_welcomePanel->setObjectName(QStringLiteral("StatusBar1Panel1"));
    m_datePanel = new QLabel(ui->StatusBar1);
    m_datePanel->setObjectName(QStringLiteral("StatusBar1Panel2"));
    m_operatorPanel = new QLabel(ui->StatusBar1);
    m_operatorPanel->setObjectName(QStringLiteral("staczy"));
    m_operatorPanel->setMinimumWidth(200);
    // A stretch of 1 gives the welcome panel all spare width, pushing the date and operator panels
    // to the right.
    ui->StatusBar1->addWidget(m_welcomePanel, 1);
    ui->StatusBar1->addWidget(m_datePanel);
    ui->StatusBar1->addWidget(m_operatorPanel);
}

void FrmMain::connectItems()
{
    for (const MainWindowItem& entry : mainWindowItems()) {
        auto* action = findChild<QAction*>(entry.name);
        // In debug builds a missing action stops here; in release builds it is skipped and stays
        // unconnected.
        Q_ASSERT(action);
        if (action)
            connect(action, &QAction::triggered, this, [this, &entry] { trigger(entry); });
    }
}

void FrmMain::updateItems()
{
    for (const MainWindowItem& entry : mainWindowItems()) {
        auto* action = findChild<QAction*>(entry.name);
        if (!action)
            continue;
        // Entries with an empty window name are handled in trigger() itself and need no registered
        // window; all entries also need the right.
        const bool available = entry.window.isEmpty() || m_context.windows.has(entry.window);
        action->setEnabled(available && allows(m_rights, entry.right));
    }
    const bool resultSearch = m_context.windows.has(WindowName::ResultSearch);
    // The pointing hand appears only while the result-search window is registered.
    for (QLabel* label : {ui->Label3, ui->Label4, ui->Label5})
        label->setCursor(resultSearch ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FrmMain::trigger(const MainWindowItem& entry)
{
    // The photo and exit items each have a menu and a key variant, matched by name; everything
    // else opens its registered window.
    if (entry.name == ItemName::EntrancePhoto || entry.name == ItemName::EntrancePhotoKey)
        entrancePhotographing();
    else if (entry.name == ItemName::Exit || entry.name == ItemName::ExitKey)
        close();
    else
        m_context.windows.open(entry.window, entry.modal);
}

void FrmMain::entrancePhotographing()
{
    const std::optional<QStringList> sessions = enabledSessions(*m_context.database);
    // nullopt means the query failed, and the database's last error is reported; an empty list
    // means no session is enabled.
    if (!sessions) {
        reportUntrappedFailure(this, m_context.database->lastError());
        return;
    }
    if (sessions->isEmpty()) {
        MessageBox::show(this, MessageBox::productTitle(), QStringLiteral("请首先开启要拍照的场次！"),
                         MessageBox::Icon::Warning);
        return;
    }
    // The desk window opens modal and receives the enabled sessions under the "sessions" key.
    m_context.windows.open(WindowName::Desk, true, {{kSessions, *sessions}});
}

void FrmMain::openResultSearch(int queryType)
{
    // Opens non-modal, so the main window stays usable; the query type is 1, 2 or 3 by label.
    m_context.windows.open(WindowName::ResultSearch, false, {{kQueryType, queryType}});
}

} // namespace core
