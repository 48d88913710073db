#pragma once

#include "core/reporting/ReportRun.h"

#include <QString>
#include <chrono>
#include <memory>

class QWidget;

namespace core {

class FrmProgressBar1;

// A reporting run as a window shows it: the progress window FrmProgressBar1
// (without owner, application-modal while the run lasts) and the failure
// boxes titled "数据上报" over the window.
class ReportDialogs final : public ReportRunView {
public:
    explicit ReportDialogs(QWidget* window);
    ~ReportDialogs() override;

    void showProgress(const QString& caption, int steps) override;
    void setPrompt(const QString& prompt) override;
    void step() override;
    void closeProgress() override;
    void messageFailed(const QString& text) override;

    // The closing box of a run.
    static void showEnd(QWidget* window, const ReportRunEnd& end);

    // The server test with its boxes (title "服务器测试"): "请输入服务器地址"
    // for an empty address, the failure box when the reply begins with "Q",
    // and with announceSuccess the success box. True when the test passed.
    static bool testServer(QWidget* window, const QString& base, std::chrono::milliseconds timeout,
                           bool announceSuccess);

private:
    QWidget* m_window;
    std::unique_ptr<FrmProgressBar1> m_progress;
};

} // namespace core
