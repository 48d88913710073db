#pragma once

#include "verification/ListSteps.h"
#include "verification/ui/SharedControls.h"

#include <QDialog>
#include <QSizeF>
#include <memory>
#include <optional>

class QButtonGroup;

namespace Ui {
class FrmfiguresCogn2;
}

namespace core {
struct AppContext;
}

namespace verification {

class ResultList;

// The candidate viewer: the current row of the result list, read-only, with
// the ID-card photo, the registration photo stretched into its box, the
// on-site photo of the current photo record with its crop rectangle, the
// candidate's photo records and the verification result. It moves through
// the result list, so the list underneath follows.
//
// Its opener fills the result list, calls msetcontrols() and shows it
// modally. Database failures are shown in a critical box.
class FrmfiguresCogn2 : public QDialog {
    Q_OBJECT
public:
    explicit FrmfiguresCogn2(core::AppContext& context, QWidget* parent = nullptr);
    ~FrmfiguresCogn2() override;

    // Shows the current row of the result list and the current row of its
    // photo records.
    void msetcontrols();

    // Fills the viewer and shows it modally over the list.
    static void showCurrent(core::AppContext& context);

private:
    void Form_Load();
    void Cmdsyw_Click();
    void Cmdxyw_Click();
    void step(ListSteps::Direction direction);
    void Cmdrec_Click();
    void DataGrid1_DblClick();

    void showOptions(std::optional<int> status);
    void showRegistrationPhoto();
    // The registration photo is stretched to touch its box; nothing is shown
    // of a picture without area.
    static std::optional<QSizeF> FitImageToBox(const QSizeF& picture, const QSizeF& box);

    core::AppContext& m_context;
    std::unique_ptr<Ui::FrmfiguresCogn2> ui;
    ResultList& m_list;
    std::optional<RegistrationPhotoBox> m_photoBox;
    QButtonGroup* m_options = nullptr;
    std::optional<int> m_status;
};

} // namespace verification
