#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class Frmselcognclass;
}

namespace core {
struct AppContext;
}

namespace verification {

// The session choice: the sessions open for photographing, of which the
// operator picks one or more; their candidates (only the photographed ones
// while "未摄像的考生不认证" is ticked) become the candidate list of the
// verification screen, which then opens in its place.
class Frmselcognclass : public QDialog {
    Q_OBJECT
public:
    explicit Frmselcognclass(core::AppContext& context, QWidget* parent = nullptr);
    ~Frmselcognclass() override;

private:
    void Form_Load();
    void Command1_Click();
    void List1_DblClick();

    core::AppContext& m_context;
    std::unique_ptr<Ui::Frmselcognclass> ui;
};

} // namespace verification
