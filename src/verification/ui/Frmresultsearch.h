#pragma once

#include "core/shell/ui/WindowRegistry.h"

#include <QDialog>
#include <memory>

namespace Ui {
class Frmresultsearch;
}

namespace core {
struct AppContext;
}

namespace verification {

class ReportOutput;
class ResultList;
struct ResultFilter;

// The result search: every candidate with its current verification result
// and the similarity of the latest on-site photo, filtered by session,
// result, keyword and similarity range, in the shared result list. From the
// list the candidate viewer opens; the list prints as
// "考生身份认证结果查询单".
//
// The opener may hand a preset result as "qureyType" (1 normal, 2 suspected,
// 3 substitute); it is applied by the window's load step, when it is first
// shown, and a window that is open already keeps its list.
class Frmresultsearch : public QDialog, public core::WindowArguments {
    Q_OBJECT
public:
    explicit Frmresultsearch(core::AppContext& context, QWidget* parent = nullptr);
    ~Frmresultsearch() override;

    void setWindowArguments(const QVariantMap& arguments) override;
    int queryType() const { return m_queryType; }

    // Where the printed list goes; a print preview unless replaced.
    void setReportOutput(std::unique_ptr<ReportOutput> output);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Command1_Click();
    void Cmdreport_Click();
    void DataGrid1_DblClick();

    bool search(const ResultFilter& filter);
    void fitColumns();
    void listMoved();
    void showFailure(const QString& description);

    core::AppContext& m_context;
    std::unique_ptr<Ui::Frmresultsearch> ui;
    ResultList& m_list;
    std::unique_ptr<ReportOutput> m_output;
    int m_queryType = 0;
    bool m_loaded = false;
};

} // namespace verification
