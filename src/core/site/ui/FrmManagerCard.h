#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class FrmManagerCard;
}

namespace core {

struct AppContext;

// The operator editor. The operator list sets the mode (and in change mode
// the operator's code) and then shows it modal.
class FrmManagerCard : public QDialog {
    Q_OBJECT
public:
    static constexpr qint16 AddMode = 1;
    static constexpr qint16 ChangeMode = -1;

    explicit FrmManagerCard(AppContext& context, QWidget* parent = nullptr);
    ~FrmManagerCard() override;

    // 1: add a new operator; -1: change the operator gUserNo.
    qint16 gManagerCardFlag = AddMode;
    // Change mode: the code of the operator being changed; after a save,
    // the code as stored.
    QString gUserNo;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void cmdSave_Click();

private:
    void load();

    std::unique_ptr<Ui::FrmManagerCard> ui;
    AppContext& m_context;
    bool m_loaded = false;
};

} // namespace core
