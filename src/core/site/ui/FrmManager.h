#pragma once

#include <QDialog>
#include <memory>

class QStandardItemModel;

namespace Ui {
class FrmManager;
}

namespace core {

struct AppContext;

// The operator list: add, change and delete operators. Only the
// administrator ("system" in any ASCII letter case) may use it.
class FrmManager : public QDialog {
    Q_OBJECT
public:
    // Columns of DataGrid1.
    enum Column { ColUserNo, ColUserName, ColManager, ColCheaker, ColNormal };

    explicit FrmManager(AppContext& context, QWidget* parent = nullptr);
    ~FrmManager() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void Cmdaddnew_Click();
    void cmdmodify_Click();
    void Cmddelete_Click();

private:
    bool permitted() const;
    void reload();
    // Opens the editor modal, then rereads the list and makes the row that
    // was current current again.
    void openEditor(qint16 flag, const QString& userNo);
    int currentRow() const;

    std::unique_ptr<Ui::FrmManager> ui;
    AppContext& m_context;
    QStandardItemModel* m_model;
    bool m_refusalShown = false;
};

} // namespace core
