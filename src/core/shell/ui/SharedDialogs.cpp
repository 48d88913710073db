/*
 * Holds the shared busy, start and about windows, each a thin wrapper over its generated form, and
 * helpers that let the window system catch up. processPendingEvents handles queued events but
 * holds back user input. showPainted shows a window, then loops on events until the window system
 * reports it exposed or the timeout passes, and then paints it at once. This lets the window stay
 * visible through blocking work that follows.
 */
#include "core/shell/ui/SharedDialogs.h"

#include "ui_FrmProgressBar.h"
#include "ui_FrmProgressBar1.h"
#include "ui_Frmabout.h"
#include "ui_Frmstart.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWindow>
#include <cmath>

namespace core {

void processPendingEvents()
{
    // Clicks and keys stay queued until the event loop runs normally again.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void showPainted(QWidget& window, int timeoutMs)
{
    window.show();
    // Shown is not yet on the screen: the window system maps and exposes
    // the window in later events.
    // Looked at right after each round of events: a pause after the one that
    // exposed it would only delay what the window is shown for.
    const QDeadlineTimer deadline(timeoutMs);
    const auto exposed = [&] { return window.windowHandle() && window.windowHandle()->isExposed(); };
    // If the window is already exposed the loop is skipped; otherwise it ends at the deadline even
    // if the window never appears.
    while (!exposed() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!exposed())
            QThread::msleep(1);
    }
    // repaint paints synchronously, unlike update, so the contents are drawn before the caller
    // blocks.
    window.repaint();
    processPendingEvents();
}

Frmstart::Frmstart(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::Frmstart>())
{
    ui->setupUi(this);
}

Frmstart::~Frmstart() = default;

void Frmstart::setText(const QString& text)
{
    ui->Label1->setText(text);
}

FrmProgressBar::FrmProgressBar(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::FrmProgressBar>())
{
    ui->setupUi(this);
    // The title stays empty until SetProgressCaption sets one.
    setWindowTitle(QString());
}

FrmProgressBar::~FrmProgressBar() = default;

void FrmProgressBar::SetProgressTitle(const QString& text)
{
    ui->lblPrompt->setText(text);
}

void FrmProgressBar::SetProgressCaption(const QString& text)
{
    setWindowTitle(text);
}

QLabel* FrmProgressBar::lblPrompt() const
{
    return ui->lblPrompt;
}

FrmProgressBar1::FrmProgressBar1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::FrmProgressBar1>())
{
    ui->setupUi(this);
}

FrmProgressBar1::~FrmProgressBar1() = default;

void FrmProgressBar1::SetProgressValue(double value)
{
    // The bar holds whole numbers: 2.6 shows as 3.
    ui->ProgressBar1->setValue(int(std::lround(value)));
}

void FrmProgressBar1::SetProgressTitle(const QString& text)
{
    ui->lblPrompt->setText(text);
}

void FrmProgressBar1::SetProgressCaption(const QString& text)
{
    setWindowTitle(text);
}

int FrmProgressBar1::GetProgressValue() const
{
    return ui->ProgressBar1->value();
}

QLabel* FrmProgressBar1::lblPrompt() const
{
    return ui->lblPrompt;
}

QProgressBar* FrmProgressBar1::ProgressBar1() const
{
    return ui->ProgressBar1;
}

Frmabout::Frmabout(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Frmabout>())
{
    ui->setupUi(this);
    // CANDICAM_VERSION must expand to a string literal, since QStringLiteral accepts only
    // literals.
    ui->lblVersion->setText(QStringLiteral("版本 %1").arg(QStringLiteral(CANDICAM_VERSION)));
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

Frmabout::~Frmabout() = default;

} // namespace core
