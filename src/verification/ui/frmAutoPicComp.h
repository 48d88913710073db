#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class frmAutoPicComp;
}

namespace core {
struct AppContext;
}

namespace verification {

// The automatic comparison: one press of the start button scores every
// on-site photo against its registration photo and sets the verdicts; the
// progress text and bar follow the photos, one box tells the outcome.
class frmAutoPicComp : public QDialog {
    Q_OBJECT
public:
    explicit frmAutoPicComp(core::AppContext& context, QWidget* parent = nullptr);
    ~frmAutoPicComp() override;

    bool running() const { return m_running; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Command1_Click();
    void showProgress(int position, int count);

    core::AppContext& m_context;
    std::unique_ptr<Ui::frmAutoPicComp> ui;
    bool m_running = false;
};

} // namespace verification
