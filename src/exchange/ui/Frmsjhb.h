#pragma once

#include "exchange/MergeRun.h"

#include <QWidget>
#include <memory>

namespace core {
struct AppContext;
class BusyDialog;
} // namespace core

namespace Ui {
class Frmsjhb;
}

namespace exchange {

// The merge window: takes over the package of another exam computer
// (MergeRun). Its controls stay disabled while the merge runs, and it cannot
// be closed meanwhile; a finished merge closes it.
class Frmsjhb : public QWidget, private MergeView {
    Q_OBJECT
public:
    explicit Frmsjhb(core::AppContext& context, QWidget* parent = nullptr);
    ~Frmsjhb() override;

    bool running() const { return m_running; }
    // Lowers the unpacking limits (tests).
    void setExtractLimits(const platform::archive::ExtractLimits& limits) { m_limits = limits; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void cmdBrow_Click();
    void cmdLoad_Click();
    void Command1_Click();

private:
    void setControlsEnabled(bool enabled);

    // MergeView: message boxes over this window.
    bool ask(const QString& title, const QString& question) override;
    void showFailure(const QString& title, const QString& text) override;
    void showNotice(const QString& title, const QString& text) override;
    void showBusy() override;
    void closeBusy() override;

    core::AppContext& m_context;
    std::unique_ptr<Ui::Frmsjhb> ui;
    std::unique_ptr<core::BusyDialog> m_busy;
    platform::archive::ExtractLimits m_limits;
    bool m_running = false;
};

} // namespace exchange
