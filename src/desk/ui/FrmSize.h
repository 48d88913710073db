#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class FrmSize;
}

namespace core {
struct AppContext;
}

namespace desk {

// The photo size settings (FrmSize): the size of the desk's crop rectangle
// in pixels, stored in twips in the settings row. The form only stores the
// row; the desk applies it when the form has closed and the desk's
// activation reads the row again.
class FrmSize : public QDialog {
    Q_OBJECT
public:
    explicit FrmSize(core::AppContext& context, QWidget* parent = nullptr);
    ~FrmSize() override;

private:
    void Form_Load();
    void cmdDefault_Click();
    void Cmdsave_Click();

    core::AppContext& m_context;
    std::unique_ptr<Ui::FrmSize> ui;
};

} // namespace desk
