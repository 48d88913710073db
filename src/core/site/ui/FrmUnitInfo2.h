#pragma once

#include "core/shell/ui/WindowRegistry.h"
#include "core/site/ExamSiteRecord.h"

#include <QDialog>
#include <memory>

namespace Ui {
class FrmUnitInfo2;
}

namespace core {

struct AppContext;

// The exam-site form: site code and name, this computer's number, the
// default similarity threshold, the current exam and exam area.
//
// At first start the login shows it modeless and waits for saved() to show
// the main window; from the menu it is shown modal.
class FrmUnitInfo2 : public QDialog, public SaveNotifier {
    Q_OBJECT
public:
    explicit FrmUnitInfo2(AppContext& context, QWidget* parent = nullptr);
    ~FrmUnitInfo2() override;

    void onSaved(QObject* receiver, std::function<void()> action) override;

signals:
    // The record was stored; the form closes right after.
    void saved();

private slots:
    void cmdSave_Click();

private:
    void load();

    std::unique_ptr<Ui::FrmUnitInfo2> ui;
    AppContext& m_context;
};

} // namespace core
