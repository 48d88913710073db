#pragma once

#include "verification/ListSteps.h"
#include "verification/VerdictStore.h"
#include "verification/ui/SharedControls.h"

#include <QDialog>
#include <QSizeF>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;

namespace Ui {
class FrmfiguresCogn;
}

namespace core {
struct AppContext;
}

namespace verification {

class CandidateList;

// The verification screen: the current candidate of the candidate list with
// the ID-card photo, the registration photo and one on-site photo with its
// crop rectangle, the verdict options, and the moves through the list.
// Saving a changed verdict stores it on the candidate and appends a stamped
// row to the verdict log.
//
// Its opener fills the candidate list, calls msetcontrols() and shows it
// modally. Database failures are shown in a critical box; the screen stays
// usable.
class FrmfiguresCogn : public QDialog {
    Q_OBJECT
public:
    explicit FrmfiguresCogn(core::AppContext& context, QWidget* parent = nullptr);
    ~FrmfiguresCogn() override;

    // Shows the current candidate of the list and the current row of its
    // photo records.
    void msetcontrols();

    // The status loaded by the last msetcontrols (mStatus); nullopt when the
    // candidate held none.
    std::optional<int> loadedStatus() const { return m_status; }

private:
    void Form_Load();
    void cmbClsNo_Click(int index);
    void DataGrid2_RowColChange();
    void DataGrid1_DblClick();
    void Cmdsave_Click();
    void Cmdsyw_Click();
    void Cmdxyw_Click();
    // Offers to save a changed verdict, then moves one candidate back or on.
    void step(ListSteps::Direction direction);
    void Cmddw_Click();
    void Cmdrec_Click();

    void bindCandidateGrid();
    void listMoved();
    std::optional<int> chosenVerdict() const;
    void showOptions(std::optional<int> status);
    // Asks to save a changed verdict before a move; false when the move must
    // not happen (the save failed).
    bool offerSave();
    bool saveVerdict(int verdict);
    void showCardPhoto();
    void showRegistrationPhoto();
    void showOnsitePhoto();
    // The registration photo keeps its proportions, fits the box and is never
    // enlarged.
    static std::optional<QSizeF> FitImageToBox(const QSizeF& picture, const QSizeF& box);
    bool hasCandidate() const;
    void showFailure(const QString& description);

    core::AppContext& m_context;
    std::unique_ptr<Ui::FrmfiguresCogn> ui;
    CandidateList& m_list;
    VerdictStore m_store;
    std::optional<RegistrationPhotoBox> m_photoBox;
    QButtonGroup* m_options = nullptr;
    QLabel* m_statusPanel = nullptr;
    std::optional<int> m_status;
    // The row msetcontrols showed last, so that a grid event for the row on
    // show changes nothing.
    int m_shownRow = -1;
    QString m_shownStuNo;
};

} // namespace verification
