#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class frmQryAuditing;
}

namespace core {
struct AppContext;
}

namespace verification {

// The audit-change query: the verdict changes of the verdict log, each with
// its candidate, filtered by session, kind of change and keyword, in the
// shared result list. The list is empty until the first query; from it the
// candidate viewer opens.
class frmQryAuditing : public QDialog {
    Q_OBJECT
public:
    explicit frmQryAuditing(core::AppContext& context, QWidget* parent = nullptr);
    ~frmQryAuditing() override;

private:
    void Form_Load();
    void btnQuery_Click();
    void DataGrid1_DblClick();

    core::AppContext& m_context;
    std::unique_ptr<Ui::frmQryAuditing> ui;
};

} // namespace verification
