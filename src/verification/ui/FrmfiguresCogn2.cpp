/*
 * Runs the read-only candidate viewer over the shared result list. msetcontrols shows the current
 * row's status, fields and photos, and the move buttons step the list, then show the new row. The
 * four status radios only reflect the stored status; nothing here writes it. showCurrent fetches
 * the viewer from the window registry, fills it and opens it.
 */
#include "verification/ui/FrmfiguresCogn2.h"

#include "core/environment/DataEnvironment.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_FrmfiguresCogn2.h"
#include "verification/PhotoStretch.h"
#include "verification/ResultList.h"
#include "verification/VerdictRules.h"
#include "verification/ui/Frmrecord.h"
#include "verification/ui/SharedControls.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace verification {

using core::env::Recordset;

namespace {
// Statuses 0 to 3 have radios. Status 4 and any other value leave none checked.
constexpr int kOptionCount = 4; // 正常, 未摄像, 替考, 疑似
}

FrmfiguresCogn2::FrmfiguresCogn2(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmfiguresCogn2>())
    , m_list(ResultList::of(*context.dataEnvironment))
{
    ui->setupUi(this);
    setObjectName(core::WindowName::CandidateViewer);
    fixDialog(this);
    m_photoBox.emplace(ui->Image1, ui->txtImageBoxWidth, ui->txtImageBoxHeight);
    ui->Shape1->hide();

    m_options = new QButtonGroup(this);
    // Button ids equal the status values, so a loaded status checks button(status) directly.
    for (int status = 0; status < kOptionCount; ++status)
        m_options->addButton(findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(status)), status);

    // The list's row-move reaction keeps the photo records to the current row.
    bindPhotoTimes(ui->DataGrid1, m_list.photos());

    connect(ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &FrmfiguresCogn2::DataGrid1_DblClick);
    connect(ui->Cmdsyw, &QPushButton::clicked, this, &FrmfiguresCogn2::Cmdsyw_Click);
    connect(ui->Cmdxyw, &QPushButton::clicked, this, &FrmfiguresCogn2::Cmdxyw_Click);
    connect(ui->Cmdrec, &QPushButton::clicked, this, &FrmfiguresCogn2::Cmdrec_Click);
    connect(ui->Cmdquit, &QPushButton::clicked, this, &QWidget::close);

    Form_Load();
}

FrmfiguresCogn2::~FrmfiguresCogn2() = default;

void FrmfiguresCogn2::showCurrent(core::AppContext& context)
{
    // When the registry gives no window of this type, nothing is filled or shown.
    if (auto* viewer = qobject_cast<FrmfiguresCogn2*>(context.windows.load(core::WindowName::CandidateViewer))) {
        // The viewer is filled before it is opened, so it first appears with the current row.
        viewer->msetcontrols();
        context.windows.open(core::WindowName::CandidateViewer, true);
    }
}

void FrmfiguresCogn2::Form_Load()
{
    m_photoBox->keepDesignedSize();
}

void FrmfiguresCogn2::msetcontrols()
{
    Recordset& list = m_list.rows();
    if (!standOnRow(this, list))
        return;

    m_status = statusValue(list.value(QStringLiteral("stu_status")));
    showOptions(m_status);
    showCandidateFields(list, {ui->Lblcc, ui->Lblkh, ui->Lblxm, ui->Lblxb, ui->lblTestRoom, ui->lblSubj});

    showCardPhoto(ui->cardImage, m_context.tree, fieldText(list, QStringLiteral("stu_id_no")));
    showRegistrationPhoto();
    showOnsitePhoto(ui->Image2, ui->Shape1, m_context.tree, ui->Lblcc->text(), m_list.photos());

    const QString photoFailure = m_list.takePhotoFailure();
    if (!photoFailure.isEmpty())
        showFailure(this, photoFailure);
}

void FrmfiguresCogn2::showOptions(std::optional<int> status)
{
    uncheckAll(m_options);
    // The range check keeps button() from being asked for an id that has no radio.
    if (status && *status >= 0 && *status < kOptionCount)
        m_options->button(*status)->setChecked(true);
}

void FrmfiguresCogn2::showRegistrationPhoto()
{
    m_photoBox->show(registrationPicture(m_context.tree, m_list.rows()), &FitImageToBox);
}

std::optional<QSizeF> FrmfiguresCogn2::FitImageToBox(const QSizeF& picture, const QSizeF& box)
{
    // Unlike the verification screen, the picture is stretched to its box instead of being fitted
    // without enlarging.
    return stretchToBox(picture, box);
}

void FrmfiguresCogn2::Cmdsyw_Click()
{
    step(ListSteps::Direction::Previous);
}

void FrmfiguresCogn2::Cmdxyw_Click()
{
    step(ListSteps::Direction::Next);
}

void FrmfiguresCogn2::step(ListSteps::Direction direction)
{
    Recordset& list = m_list.rows();
    // An empty list has nothing to step through. Steps here pass no callback for end notices.
    if (list.recordCount() == 0)
        return;
    const ListSteps::Step step = ListSteps(list).step(direction);
    // On failure msetcontrols is skipped, so the labels keep their last contents.
    if (!step.ok) {
        showFailure(this, step.error);
        return;
    }
    msetcontrols();
}

void FrmfiguresCogn2::DataGrid1_DblClick()
{
    // The double-clicked photo record is the current one now.
    if (m_list.photos().recordCount() > 0)
        msetcontrols();
}

void FrmfiguresCogn2::Cmdrec_Click()
{
    // The candidate number comes from the label, so an empty label, with nothing shown yet, opens
    // no history.
    if (ui->Lblkh->text().isEmpty())
        return;
    QString error;
    if (!Frmrecord::showHistory(m_context, ui->Lblkh->text(), &error))
        showFailure(this, error);
}

} // namespace verification
