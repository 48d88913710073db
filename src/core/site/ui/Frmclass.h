#pragma once

#include "core/site/SessionRules.h"

#include <QDialog>
#include <memory>

class QStandardItemModel;

namespace Ui {
class Frmclass;
}

namespace core {

struct AppContext;

// Session management: opens and closes sessions for photographing, one at
// a time. Every change is stored at once and the list is reread.
class Frmclass : public QDialog {
    Q_OBJECT
public:
    // Columns of DataGrid1.
    enum Column { ColClsNo, ColSumNum, ColEnable };

    explicit Frmclass(AppContext& context, QWidget* parent = nullptr);
    ~Frmclass() override;

private slots:
    void Command1_Click();
    void Command2_Click();
    void DataGrid1_DblClick();

private:
    void reload();
    // The current row's session code; empty when the list has no current row.
    QString currentClsNo() const;
    bool currentEnabled() const;
    void report(SessionRules::Outcome outcome, const SessionRules& rules);

    std::unique_ptr<Ui::Frmclass> ui;
    AppContext& m_context;
    QStandardItemModel* m_model;
};

} // namespace core
