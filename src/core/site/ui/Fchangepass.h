#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class Fchangepass;
}

namespace core {

struct AppContext;

// The logged-in operator changes his own password.
class Fchangepass : public QDialog {
    Q_OBJECT
public:
    explicit Fchangepass(AppContext& context, QWidget* parent = nullptr);
    ~Fchangepass() override;

private slots:
    void Command1_Click();

private:
    std::unique_ptr<Ui::Fchangepass> ui;
    AppContext& m_context;
};

} // namespace core
