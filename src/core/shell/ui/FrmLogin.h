#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FrmLogin;
}

namespace core {

struct AppContext;

// The login window: identifies the operator, records it in the context,
// hands name and rights to the main window, and at the first login decides
// whether the exam-site form or the main window comes next.
class FrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit FrmLogin(AppContext& context, QWidget* parent = nullptr);
    ~FrmLogin() override;

public slots:
    void cmdLogin_Click();
    void cmdClose_Click();

protected:
private:
    void refuse();
    void openNextWindow();

    AppContext& m_context;
    std::unique_ptr<Ui::FrmLogin> ui;
};

} // namespace core
