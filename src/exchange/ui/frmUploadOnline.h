#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

namespace Ui {
class frmUploadOnline;
}

namespace core {
struct AppContext;
}

namespace exchange {

// The online reporting: the operator types or accepts the server address,
// ticks sessions and reports them, either as registration records with the
// on-site photo records or, with checkYT, as the verdicts of suspected and
// substitute candidates. Opened from the main window without blocking it.
class frmUploadOnline : public QWidget {
    Q_OBJECT
public:
    explicit frmUploadOnline(core::AppContext& context, QWidget* parent = nullptr);
    ~frmUploadOnline() override;

    // The codes of the ticked sessions, each in single quotes, joined by
    // commas, in list order; empty when nothing is ticked.
    QString GetExmNoList() const;

    bool running() const { return m_running; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter that no control took starts a run, as a dialog's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
    void cmdoutput_Click();
    void run();

    // The ticked sessions' codes, in list order.
    QStringList chosenSessions() const;
    void setControlsEnabled(bool enabled);

    core::AppContext& m_context;
    std::unique_ptr<Ui::frmUploadOnline> ui;
    bool m_hasSessions = false;
    bool m_running = false;
};

} // namespace exchange
