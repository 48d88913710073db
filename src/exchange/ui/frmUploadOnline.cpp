/*
 * The online reporting window loads the saved server address and a checkable list of sessions with
 * photos. m_hasSessions, set by that load, decides whether reporting is possible, where focus
 * starts and whether setControlsEnabled restores cmdoutput. A report first needs a ticked session
 * and a claimed BusyRun, then runs with controls off. run asks for confirmation in verdict mode
 * and picks OnlineReport's verdict or photo run against the typed address, ending in showEnd.
 * Command2 tests the typed address; closeEvent and cmdoutput_Click refuse while m_running is set.
 */
#include "exchange/ui/frmUploadOnline.h"

#include "core/busy/BusyRun.h"
#include "core/reporting/XmlTransport.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/ReportDialogs.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/Startup.h"
#include "exchange/OnlineReport.h"
#include "exchange/SessionItems.h"
#include "ui_frmUploadOnline.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace exchange {

using core::MessageBox;

frmUploadOnline::frmUploadOnline(core::AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
    , ui(std::make_unique<Ui::frmUploadOnline>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::UploadOnline);
    // Locks the window to the size setupUi gave it.
    setFixedSize(size());
    connect(ui->Check1, &QCheckBox::clicked, this, &frmUploadOnline::Check1_Click);
    connect(ui->Command1, &QPushButton::clicked, this, &frmUploadOnline::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &frmUploadOnline::Command2_Click);
    connect(ui->cmdoutput, &QPushButton::clicked, this, &frmUploadOnline::cmdoutput_Click);
    Form_Load();
    // The address first when there is none, else the sessions to tick.
    if (ui->txtServerUrl->text().isEmpty() || !m_hasSessions) {
        ui->txtServerUrl->setFocus();
    } else {
        // This also selects row 0, which does not tick it; ticks alone choose sessions.
        ui->lstClass->setCurrentRow(0);
        ui->lstClass->setFocus();
    }
}

frmUploadOnline::~frmUploadOnline() = default;

void frmUploadOnline::Form_Load()
{
    ui->lstClass->clear();
    ui->txtServerUrl->setText(m_context.settings.serverAddress());
    QString error;
    const auto sessions = sessionsWithPhotos(*m_context.database, &error);
    if (!sessions)
        MessageBox::critical(this, MessageBox::productTitle(), error);
    // A failed query and an empty result both leave m_hasSessions false, reporting off and the
    // list empty.
    m_hasSessions = sessions && !sessions->isEmpty();
    ui->cmdoutput->setEnabled(m_hasSessions);
    if (!m_hasSessions)
        return;
    for (const QString& session : *sessions) {
        auto* item = new QListWidgetItem(sessionItemText(session), ui->lstClass);
        // Adds checkability to the default flags rather than replacing them, so items stay
        // selectable and enabled.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void frmUploadOnline::Check1_Click()
{
    const Qt::CheckState state = ui->Check1->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = ui->lstClass->count() - 1; row >= 0; --row)
        ui->lstClass->item(row)->setCheckState(state);
}

void frmUploadOnline::Command1_Click()
{
    close();
}

void frmUploadOnline::Command2_Click()
{
    // Tests the address as typed, not the saved one, with the timeout read from settings.
    core::ReportDialogs::testServer(this, ui->txtServerUrl->text(), core::transportTimeout(m_context.settings), true);
}

QStringList frmUploadOnline::chosenSessions() const
{
    QStringList sessions;
    for (int row = 0; row < ui->lstClass->count(); ++row) {
        const QListWidgetItem* item = ui->lstClass->item(row);
        if (item->checkState() == Qt::Checked)
            sessions.append(sessionOfItem(item->text()));
    }
    return sessions;
}

QString frmUploadOnline::GetExmNoList() const
{
    QStringList quoted;
    for (const QString& session : chosenSessions())
        quoted.append(u'\'' + session + u'\'');
    return quoted.join(u',');
}

void frmUploadOnline::setControlsEnabled(bool enabled)
{
    // The controls, not the window: the run's boxes are its children.
    for (QWidget* control :
         {static_cast<QWidget*>(ui->txtServerUrl), static_cast<QWidget*>(ui->Command2),
          static_cast<QWidget*>(ui->lstClass), static_cast<QWidget*>(ui->Check1), static_cast<QWidget*>(ui->checkYT),
          static_cast<QWidget*>(ui->reUpload), static_cast<QWidget*>(ui->Command1)})
        control->setEnabled(enabled);
    // cmdoutput comes back only when Form_Load found sessions.
    ui->cmdoutput->setEnabled(enabled && m_hasSessions);
}

void frmUploadOnline::cmdoutput_Click()
{
    if (m_running)
        return;
    // Empty exactly when nothing is ticked, since every ticked code adds at least its two quotes.
    if (GetExmNoList().isEmpty()) {
        MessageBox::information(this, core::ReportRunTitle, QStringLiteral("请选择要上报的场次"));
        return;
    }
    // busy lives until this handler returns, which covers the whole run; unlike the cleanup
    // window, an unclaimed one ends the click with no message.
    core::BusyRun busy(QStringLiteral("数据上报"));
    if (!busy.claimed())
        return;
    core::runWithControlsOff(
        m_running, [this](bool enabled) { setControlsEnabled(enabled); }, [this] { run(); });
}

void frmUploadOnline::run()
{
    // In verdict mode, any answer but Yes ends the run before a report is built.
    if (ui->checkYT->isChecked()
        && MessageBox::question(this, core::ReportRunTitle,
                                QStringLiteral("上报疑似和替考信息首先确定摄像信息已经上报。继续上报吗？"))
            != MessageBox::Yes)
        return;
    core::ReportDialogs dialogs(this);
    OnlineReport report(*m_context.database, m_context.tree, m_context.settings, dialogs);
    const QString base = ui->txtServerUrl->text();
    // checkYT chooses the verdict run, which ignores reUpload; the ticks are read again here and
    // cannot have changed, as the list is disabled during the run.
    const core::ReportRunEnd end = ui->checkYT->isChecked()
        ? report.verdictRun(base, chosenSessions())
        : report.photoRun(base, chosenSessions(), ui->reUpload->isChecked());
    core::ReportDialogs::showEnd(this, end);
}

void frmUploadOnline::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->cmdoutput->isEnabled()) {
        ui->cmdoutput->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmUploadOnline::closeEvent(QCloseEvent* event)
{
    // Refusing the close keeps the window alive while the report's dialogs are parented to it.
    if (m_running) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace exchange
