/*
 * A fixed-size dialog that runs one automatic photo comparison per click of Command1 and reports
 * how it ended in a message box. Command1_Click sets m_running, disables both buttons and shows
 * the progress controls. It then runs AutoComparison synchronously, with showProgress as the
 * callback; showProgress pumps events, so the window repaints during the run. closeEvent and
 * reject both check m_running, so the window stays open until the run is over.
 */
#include "verification/ui/frmAutoPicComp.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_frmAutoPicComp.h"
#include "verification/AutoComparison.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace verification {

using core::MessageBox;

namespace {

const QString kTitle = QStringLiteral("自动比对");

} // namespace

frmAutoPicComp::frmAutoPicComp(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::frmAutoPicComp>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::AutoCompare);
    setFixedSize(size());
    // The progress label and bar stay hidden until a run starts, when they replace labT.
    ui->Label1->hide();
    ui->ProgressBar1->hide();
    connect(ui->Command1, &QPushButton::clicked, this, &frmAutoPicComp::Command1_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &QDialog::reject);
}

frmAutoPicComp::~frmAutoPicComp() = default;

void frmAutoPicComp::Command1_Click()
{
    // A click delivered through processEvents during a run would otherwise start a nested
    // comparison inside the current one.
    if (m_running)
        return;
    m_running = true;
    ui->Command1->setEnabled(false);
    ui->Command3->setEnabled(false);
    ui->labT->hide();
    ui->Label1->show();
    ui->ProgressBar1->show();

    AutoComparison comparison(*m_context.database, m_context.tree, m_context.settings);
    const AutoComparisonResult result =
        comparison.run([this](int position, int count) { showProgress(position, count); });

    // Clicks queued during the run reach the still disabled buttons now and
    // are dropped.
    QCoreApplication::processEvents();
    ui->Command1->setEnabled(true);
    ui->Command3->setEnabled(true);
    m_running = false;

    // Only a Failed end gives a critical box; every other end is reported as information, with the
    // result's own message in both cases.
    if (result.end == AutoComparisonResult::End::Failed)
        MessageBox::critical(this, kTitle, result.message());
    else
        MessageBox::information(this, kTitle, result.message());
}

void frmAutoPicComp::showProgress(int position, int count)
{
    // Pumping events first lets repaints and queued input be handled mid-run; the disabled buttons
    // and m_running keep that input from starting or closing anything.
    QCoreApplication::processEvents();
    ui->ProgressBar1->setMaximum(count);
    ui->ProgressBar1->setValue(position);
    ui->Label1->setText(QStringLiteral("正在自动照片比对......%1/%2").arg(position).arg(count));
}

void frmAutoPicComp::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmAutoPicComp::reject()
{
    // Escape and the close button must not end the window under a run.
    if (!m_running)
        QDialog::reject();
}

} // namespace verification
