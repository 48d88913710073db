#pragma once

#include "verification/Statistics.h"

#include <QDialog>
#include <memory>
#include <optional>

class QStandardItemModel;

namespace Ui {
class Frmstat;
}

namespace core {
struct AppContext;
}

namespace verification {

class ReportOutput;

// The statistics: the candidates of the sessions beginning with the chosen
// text, counted by verification result or by the similarity band of their
// latest on-site photo. The table by result prints as
// "考生身份认证结果统计单"; printing waits for a run by result, and a run by
// similarity hides the print button until the next run by result.
class Frmstat : public QDialog {
    Q_OBJECT
public:
    explicit Frmstat(core::AppContext& context, QWidget* parent = nullptr);
    ~Frmstat() override;

    // Where the printed table goes; a print preview unless replaced.
    void setReportOutput(std::unique_ptr<ReportOutput> output);

private:
    void Form_Load();
    void Cmdcount_Click();
    void Cmdreport_Click();
    void BuildStatistics();
    void showTable(const TextTable& table);

    core::AppContext& m_context;
    std::unique_ptr<Ui::Frmstat> ui;
    QStandardItemModel* m_model = nullptr;
    std::unique_ptr<ReportOutput> m_output;
    // The table by result of the last run (mStatRs); none before a run by
    // result.
    std::optional<TextTable> m_statRs;
};

} // namespace verification
