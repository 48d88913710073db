/*
 * The export window loads the sessions with photos into a plain selectable list. On export it
 * turns the selected labels back into codes and hands them to a one-off ExportRun. That run
 * reports back through this window's ExportView methods: message boxes, the log box, the progress
 * bar, a busy dialog and opening the output folder. m_running, passed to runWithControlsOff, is
 * what closeEvent and cmdoutput_Click check to refuse closing or a second run. The folder opener
 * is one static function shared by every instance.
 */
#include "exchange/ui/FrmOutput.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/BusyDialog.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/Startup.h"
#include "exchange/SessionItems.h"

#include "ui_FrmOutput.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>

namespace exchange {

namespace {

// A function-local static, built on first use and shared by all windows; setFolderOpener
// overwrites it for every window at once.
FrmOutput::FolderOpener& folderOpener()
{
    static FrmOutput::FolderOpener opener = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

} // namespace

FrmOutput::FrmOutput(core::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmOutput>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Output);
    connect(ui->cmdoutput, &QPushButton::clicked, this, &FrmOutput::cmdoutput_Click);
    connect(ui->Command1, &QPushButton::clicked, this, &FrmOutput::Command1_Click);
    Form_Load();
    // The sessions to choose from, or the close button when there are none.
    if (ui->lstClass->count() > 0) {
        // NoUpdate makes row 0 current for the keyboard without selecting it, so no session is
        // chosen until the operator picks one.
        ui->lstClass->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        ui->lstClass->setFocus();
    } else {
        ui->Command1->setFocus();
    }
}

FrmOutput::~FrmOutput() = default;

void FrmOutput::setFolderOpener(FolderOpener opener)
{
    folderOpener() = std::move(opener);
}

void FrmOutput::Form_Load()
{
    ui->lstClass->clear();
    QString error;
    const auto sessions = sessionsWithPhotos(*m_context.database, &error);
    // On a failed query the box shows the error and value_or gives an empty list, so the window
    // opens with nothing to export and cmdoutput disabled.
    if (!sessions)
        core::MessageBox::critical(this, core::MessageBox::productTitle(), error);
    for (const QString& session : sessions.value_or(QStringList()))
        ui->lstClass->addItem(sessionItemText(session));
    ui->cmdoutput->setEnabled(ui->lstClass->count() > 0);
}

void FrmOutput::setControlsEnabled(bool enabled)
{
    // The controls, not the window: the message boxes are its children.
    ui->Frame1->setEnabled(enabled);
    ui->cmdoutput->setEnabled(enabled && ui->lstClass->count() > 0);
    ui->Command1->setEnabled(enabled);
}

void FrmOutput::cmdoutput_Click()
{
    // Refuses a second export while m_running is set.
    if (m_running)
        return;
    QStringList chosen;
    for (int i = 0; i < ui->lstClass->count(); ++i) {
        // Selection, not check boxes, chooses here; the codes keep list order.
        if (ui->lstClass->item(i)->isSelected())
            chosen.append(sessionOfItem(ui->lstClass->item(i)->text()));
    }
    core::runWithControlsOff(
        m_running, [this](bool enabled) { setControlsEnabled(enabled); },
        [&] { ExportRun(m_context, *this).run(chosen); });
}

void FrmOutput::Command1_Click()
{
    close();
}

void FrmOutput::closeEvent(QCloseEvent* event)
{
    // Refusing the close keeps the window, which the run calls back into as its ExportView, alive
    // while m_running is set.
    if (m_running) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void FrmOutput::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->cmdoutput->isEnabled()) {
        ui->cmdoutput->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FrmOutput::showMessage(const QString& text, Notice notice)
{
    const QString title = QStringLiteral("Tolvarin");
    switch (notice) {
    case Notice::Information:
        core::MessageBox::information(this, title, text);
        break;
    case Notice::Warning:
        core::MessageBox::warning(this, title, text);
        break;
    case Notice::Critical:
        core::MessageBox::critical(this, title, text);
        break;
    }
}

bool FrmOutput::confirm(const QString& question)
{
    return core::MessageBox::show(this, QStringLiteral("Tolvarin"), question, core::MessageBox::Icon::Information,
                                  core::MessageBox::Yes | core::MessageBox::No)
        == core::MessageBox::Yes;
}

void FrmOutput::appendLog(const QString& line)
{
    ui->txtInfo->appendPlainText(line);
}

void FrmOutput::advanceProgress()
{
    // Clamped, so calls past the maximum leave a full bar: at maximum 5 and value 5 it stays 5.
    ui->ProgressBar1->setValue(std::min(ui->ProgressBar1->maximum(), ui->ProgressBar1->value() + 1));
}

void FrmOutput::showBusy(const QString& prompt)
{
    auto* window = new core::FrmProgressBar(nullptr);
    window->SetProgressTitle(prompt);
    // Assigning replaces and destroys any BusyDialog an earlier showBusy left; closeBusy releases
    // the current one.
    m_busy = std::make_unique<core::BusyDialog>(window);
}

void FrmOutput::closeBusy()
{
    m_busy.reset();
}

bool FrmOutput::openFolder(const QString& path)
{
    // An empty opener, as setFolderOpener({}) leaves, gives false without a call.
    return folderOpener() && folderOpener()(path);
}

} // namespace exchange
