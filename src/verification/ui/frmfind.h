#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class frmfind;
}

namespace core {
struct AppContext;
}

namespace verification {

// The finder: moves the verification screen to a candidate given by exam
// number or, when none is typed, by name. Closes itself when it finds one;
// without a match the screen stays on the candidate it showed.
class frmfind : public QDialog {
    Q_OBJECT
public:
    explicit frmfind(core::AppContext& context, QWidget* parent = nullptr);
    ~frmfind() override;

private:
    void Cmdsearch_Click();

    core::AppContext& m_context;
    std::unique_ptr<Ui::frmfind> ui;
};

} // namespace verification
