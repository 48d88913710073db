/*
 * The merge window lets the operator pick a .dat package. It then runs MergeRun on that path with
 * Check1's state and the window's extraction limits, reporting through this window's MergeView
 * boxes and busy dialog. m_running, handed to runWithControlsOff, makes a second load and any
 * close request do nothing meanwhile.
 */
#include "exchange/ui/Frmsjhb.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/BusyDialog.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/Startup.h"

#include "ui_Frmsjhb.h"

#include <QCloseEvent>

namespace exchange {

Frmsjhb::Frmsjhb(core::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::Frmsjhb>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Merge);
    connect(ui->cmdBrow, &QPushButton::clicked, this, &Frmsjhb::cmdBrow_Click);
    connect(ui->cmdLoad, &QPushButton::clicked, this, &Frmsjhb::cmdLoad_Click);
    connect(ui->Command1, &QPushButton::clicked, this, &Frmsjhb::Command1_Click);
}

Frmsjhb::~Frmsjhb() = default;

void Frmsjhb::cmdBrow_Click()
{
    // A cancelled dialog empties the box, as its file name is empty.
    ui->txtBrow->setText(core::FileDialog::getOpenFileName(
        this, windowTitle(), core::FileDialog::startFolder(ui->txtBrow->text(), m_context.tree.root()),
        QStringLiteral("RAR Files(*.dat)")));
}

void Frmsjhb::cmdLoad_Click()
{
    // An empty path or a run in progress ends the click with no message.
    if (m_running || ui->txtBrow->text().isEmpty())
        return;
    bool done = false;
    core::runWithControlsOff(
        m_running, [this](bool enabled) { setControlsEnabled(enabled); },
        [&] {
            MergeRun merge(m_context, *this);
            // m_limits stays default-constructed unless setExtractLimits changed it.
            merge.setExtractLimits(m_limits);
            done = merge.run(ui->txtBrow->text(), ui->Check1->isChecked());
        });
    // Only a run that returns true closes the window; otherwise it stays open with the path kept
    // for another try.
    if (done)
        close();
}

void Frmsjhb::Command1_Click()
{
    close();
}

void Frmsjhb::setControlsEnabled(bool enabled)
{
    // The controls, not the window: the message boxes are its children.
    ui->Frame1->setEnabled(enabled);
    ui->cmdLoad->setEnabled(enabled);
    ui->Command1->setEnabled(enabled);
}

void Frmsjhb::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the window alive while MergeRun may still call its MergeView
    // methods.
    if (m_running) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool Frmsjhb::ask(const QString& title, const QString& question)
{
    // Only Yes counts; No or closing the box gives false.
    return core::MessageBox::show(this, title, question, core::MessageBox::Icon::Information,
                                  core::MessageBox::Yes | core::MessageBox::No)
        == core::MessageBox::Yes;
}

void Frmsjhb::showFailure(const QString& title, const QString& text)
{
    core::MessageBox::show(this, title, text, core::MessageBox::Icon::Critical);
}

void Frmsjhb::showNotice(const QString& title, const QString& text)
{
    core::MessageBox::show(this, title, text, core::MessageBox::Icon::Information);
}

void Frmsjhb::showBusy()
{
    // Replaces, and so destroys, a BusyDialog still held from an earlier call.
    m_busy = std::make_unique<core::BusyDialog>(new core::FrmProgressBar(nullptr));
}

void Frmsjhb::closeBusy()
{
    m_busy.reset();
}

} // namespace exchange
