#pragma once

#include "exchange/ExportRun.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace core {
struct AppContext;
class BusyDialog;
} // namespace core

namespace Ui {
class FrmOutput;
}

namespace exchange {

// The export window: lists the sessions with on-site photos and exports the
// chosen ones into this computer's package (ExportRun). Its controls stay
// disabled while the export runs, and it cannot be closed meanwhile.
class FrmOutput : public QWidget, private ExportView {
    Q_OBJECT
public:
    explicit FrmOutput(core::AppContext& context, QWidget* parent = nullptr);
    ~FrmOutput() override;

    bool running() const { return m_running; }

    // How the output folder is shown after an export; the desktop's file
    // manager by default. False when it could not be shown. Tests record the
    // call instead.
    using FolderOpener = std::function<bool(const QString& path)>;
    static void setFolderOpener(FolderOpener opener);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter that no control took exports the chosen sessions.
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void cmdoutput_Click();
    void Command1_Click();

private:
    void Form_Load();
    void setControlsEnabled(bool enabled);

    // ExportView
    void showMessage(const QString& text, Notice notice) override;
    bool confirm(const QString& question) override;
    void appendLog(const QString& line) override;
    void advanceProgress() override;
    void showBusy(const QString& prompt) override;
    void closeBusy() override;
    bool openFolder(const QString& path) override;

    core::AppContext& m_context;
    std::unique_ptr<Ui::FrmOutput> ui;
    std::unique_ptr<core::BusyDialog> m_busy;
    bool m_running = false;
};

} // namespace exchange
