/*
 * Drives the verification screen over the shared candidate list. A session picked in the combo box
 * opens that session's candidates. The grid, the move buttons and a double-click on a photo record
 * all end in msetcontrols, which loads the stored status into m_status and shows the fields, the
 * options and three photos. The list's moved signal refreshes only the status bar and the
 * photo-record grid. A save writes the note, then writes the verdict through VerdictStore when it
 * differs from m_status; moves offer that save first. m_shownRow and m_shownStuNo let queued grid
 * events for the row already on show do nothing.
 */
#include "verification/ui/FrmfiguresCogn.h"

#include "core/environment/DataEnvironment.h"
#include "core/environment/ui/FieldBinding.h"
#include "core/environment/ui/GridBinding.h"
#include "core/photos/PictureFit.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "core/stamps/StampConstants.h"
#include "ui_FrmfiguresCogn.h"
#include "verification/CandidateList.h"
#include "verification/VerdictRules.h"
#include "verification/ui/Frmrecord.h"
#include "verification/ui/SharedControls.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRadioButton>

namespace verification {

using core::MessageBox;
using core::env::Recordset;

namespace {

const QString kStuNo = QStringLiteral("stu_no");

// The grid lists only seat and name; the other fields appear in the bound labels.
QList<core::env::GridColumn> candidateColumns()
{
    return {{QStringLiteral("stu_seat"), QStringLiteral("座位号")},
            {QStringLiteral("stu_name"), QStringLiteral("姓名")}};
}

} // namespace

FrmfiguresCogn::FrmfiguresCogn(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmfiguresCogn>())
    , m_list(CandidateList::of(*context.dataEnvironment))
    , m_store(m_list)
{
    ui->setupUi(this);
    setObjectName(core::WindowName::VerificationScreen);
    // Enter in the note box must not press a move or the save.
    fixDialog(this);
    // The photo box needs the designed widgets, so it is emplaced after setupUi.
    m_photoBox.emplace(ui->Image1, ui->txtImageBoxWidth, ui->txtImageBoxHeight);
    ui->Shape1->hide();

    m_options = new QButtonGroup(this);
    // Button ids equal the verdict values 0 to 4, so checkedId and button(id) convert directly
    // between radios and verdicts. The radios are looked up by the names Option1_0 to Option1_4.
    for (int verdict = 0; verdict < VerdictCount; ++verdict)
        m_options->addButton(findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(verdict)), verdict);

    m_statusPanel = new QLabel(ui->StatusBar1);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar1Panel1"));
    ui->StatusBar1->addWidget(m_statusPanel, 1);
    ui->StatusBar1->setSizeGripEnabled(false);

    Recordset& list = m_list.candidates();
    // These labels and the note box follow the list's current row through their bindings;
    // msetcontrols fills the rest.
    core::env::FieldBinding::bind(ui->Lblkh, list, kStuNo);
    core::env::FieldBinding::bind(ui->Lblxm, list, QStringLiteral("stu_name"));
    core::env::FieldBinding::bind(ui->Lblxb, list, QStringLiteral("stu_sex"));
    core::env::FieldBinding::bind(ui->Lblkc, list, QStringLiteral("test_room"));
    core::env::FieldBinding::bind(ui->Lblkm, list, QStringLiteral("exm_subject"));
    core::env::FieldBinding::bind(ui->checkCmt, list, QStringLiteral("Explain"));
    // Shown only: it names whoever stored the verdict.
    core::env::FieldBinding::bind(ui->Txtshr, list, QStringLiteral("user_name"));
    bindCandidateGrid();
    ui->DataGrid2->horizontalHeader()->setDefaultSectionSize(60);
    ui->DataGrid2->horizontalHeader()->setStretchLastSection(true);

    // A move made elsewhere refreshes the status bar and the photo times only; the verdict options
    // and photos wait for msetcontrols.
    connect(&m_list, &CandidateList::moved, this, &FrmfiguresCogn::listMoved);
    connect(ui->cmbClsNo, &QComboBox::activated, this, &FrmfiguresCogn::cmbClsNo_Click);
    connect(ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &FrmfiguresCogn::DataGrid1_DblClick);
    connect(ui->Cmdsave, &QPushButton::clicked, this, &FrmfiguresCogn::Cmdsave_Click);
    connect(ui->Cmdsyw, &QPushButton::clicked, this, &FrmfiguresCogn::Cmdsyw_Click);
    connect(ui->Cmdxyw, &QPushButton::clicked, this, &FrmfiguresCogn::Cmdxyw_Click);
    connect(ui->Cmddw, &QPushButton::clicked, this, &FrmfiguresCogn::Cmddw_Click);
    connect(ui->Cmdrec, &QPushButton::clicked, this, &FrmfiguresCogn::Cmdrec_Click);
    connect(ui->Cmdquit, &QPushButton::clicked, this, &QWidget::close);

    Form_Load();
    // The list may have been opened before the screen was made.
    listMoved();
}

FrmfiguresCogn::~FrmfiguresCogn() = default;

void FrmfiguresCogn::Form_Load()
{
    m_photoBox->keepDesignedSize();

    QString error;
    const auto sessions = m_list.allSessions(&error);
    if (!sessions) {
        showFailure(error);
        return;
    }
    ui->cmbClsNo->addItems(*sessions);
    // No session is preselected. activated fires only on the operator's pick, so nothing opens
    // until then.
    ui->cmbClsNo->setCurrentIndex(-1);
}

void FrmfiguresCogn::bindCandidateGrid()
{
    // cmbClsNo_Click rebinds the grid after each pick, and the connection is made again each time.
    // UniqueConnection keeps a reused selection model from calling the slot twice.
    core::env::GridBinding::bind(ui->DataGrid2, m_list.candidates(), candidateColumns());
    // Queued: a row picked by the operator is shown once the pick is done;
    // the screen's own moves show their row themselves.
    connect(ui->DataGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FrmfiguresCogn::DataGrid2_RowColChange, Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void FrmfiguresCogn::listMoved()
{
    m_statusPanel->setText(m_list.statusText());
    bindPhotoTimes(ui->DataGrid1, m_list.photos());
}

bool FrmfiguresCogn::hasCandidate() const
{
    return m_list.candidates().hasCurrentRow();
}

void FrmfiguresCogn::showFailure(const QString& description)
{
    verification::showFailure(this, description);
}

// ---------------------------------------------------------------------------
// Display

void FrmfiguresCogn::msetcontrols()
{
    Recordset& list = m_list.candidates();
    if (!standOnRow(this, list))
        return;

    // m_status is what later saves compare against, and what they log as the previous status.
    m_status = statusValue(list.value(QStringLiteral("stu_status")));
    showCandidateFields(list, {ui->Lblcc, ui->Lblkh, ui->Lblxm, ui->Lblxb, ui->Lblkc, ui->Lblkm});
    showOptions(m_status);

    showCardPhoto();
    showRegistrationPhoto();
    showOnsitePhoto();

    // absolutePosition starts at 1, so the third of 25 rows reads 当前记录：3/25.
    ui->lblRecPostion->setText(QStringLiteral("当前记录：")
                               + positionText(list.absolutePosition(), list.recordCount()));
    // Remembered so that DataGrid2_RowColChange ignores the queued event for the row just shown.
    m_shownRow = list.currentRow();
    m_shownStuNo = fieldText(list, kStuNo);

    // Photo loading errors are shown once, after the whole screen is filled.
    const QString photoFailure = m_list.takePhotoFailure();
    if (!photoFailure.isEmpty())
        showFailure(photoFailure);
}

void FrmfiguresCogn::showOptions(std::optional<int> status)
{
    // All radios are cleared first, so a status with no option, such as -1, leaves none checked.
    uncheckAll(m_options);

    const VerdictOptions options = verdictOptions(status);
    for (int verdict = 0; verdict < VerdictCount; ++verdict)
        m_options->button(verdict)->setEnabled(options.enabled[size_t(verdict)]);
    if (options.chosen)
        m_options->button(*options.chosen)->setChecked(true);
}

std::optional<int> FrmfiguresCogn::chosenVerdict() const
{
    const int id = m_options->checkedId();
    // checkedId is -1 when no radio is checked, and that becomes nullopt.
    return id >= 0 ? std::optional<int>(id) : std::nullopt;
}

void FrmfiguresCogn::showCardPhoto()
{
    verification::showCardPhoto(ui->cardImage, m_context.tree,
                                fieldText(m_list.candidates(), QStringLiteral("stu_id_no")));
}

void FrmfiguresCogn::showRegistrationPhoto()
{
    m_photoBox->show(registrationPicture(m_context.tree, m_list.candidates()), &FitImageToBox);
}

std::optional<QSizeF> FrmfiguresCogn::FitImageToBox(const QSizeF& picture, const QSizeF& box)
{
    return core::fitPicture(picture, box);
}

void FrmfiguresCogn::showOnsitePhoto()
{
    verification::showOnsitePhoto(ui->Image2, ui->Shape1, m_context.tree, ui->Lblcc->text(), m_list.photos());
}

// ---------------------------------------------------------------------------
// Verdicts

void FrmfiguresCogn::Cmdsave_Click()
{
    if (!hasCandidate())
        return;
    const std::optional<int> chosen = chosenVerdict();
    QString error;
    // The note is written before the verdict check, so a changed note is stored even when the
    // verdict is unchanged.
    if (!m_store.saveNote(ui->checkCmt->text(), &error)) {
        showFailure(error);
        return;
    }
    // No option chosen (a status outside the verdicts) is no verdict to store.
    if (!verdictChanged(chosen, m_status)) {
        MessageBox::show(this, MessageBox::productTitle(), QStringLiteral("认证结果没有变化，不用保存！"),
                         MessageBox::Icon::None);
        return;
    }
    // chosen holds a value here, because verdictChanged is false without one. msetcontrols then
    // reloads m_status from the row just written.
    if (saveVerdict(*chosen))
        msetcontrols();
}

bool FrmfiguresCogn::saveVerdict(int verdict)
{
    QString error;
    // The stamp constants are read from the settings on every save; if they cannot be read,
    // nothing is stored.
    const auto constants = core::StampConstants::fromSettings(m_context.settings, &error);
    if (!constants) {
        showFailure(error);
        return false;
    }
    // m_status goes in as the previous status, so the log row records the change from what the
    // screen loaded.
    const VerdictChange change{verdict, m_status, m_context.loginUserNo, m_context.loginUserName,
                               QDateTime::currentDateTime()};
    if (!m_store.save(change, *constants, &error)) {
        showFailure(error);
        // The store read the list again: when another program copy changed
        // the candidate's verdict meanwhile, show the stored one.
        if (hasCandidate() && statusValue(m_list.candidates().value(QStringLiteral("stu_status"))) != m_status)
            msetcontrols();
        return false;
    }
    return true;
}

bool FrmfiguresCogn::offerSave()
{
    const std::optional<int> chosen = chosenVerdict();
    // With an unchanged or unchosen verdict, the move goes ahead at once.
    if (!verdictChanged(chosen, m_status))
        return true;
    // Any answer but Yes lets the move go ahead, and the choice is dropped.
    if (MessageBox::question(this, MessageBox::productTitle(), QStringLiteral("认证结果已改变，是否保存？"))
        != MessageBox::Yes)
        return true;
    // A failed save returns false, which cancels the move.
    return saveVerdict(*chosen);
}

// ---------------------------------------------------------------------------
// Moves

void FrmfiguresCogn::Cmdsyw_Click()
{
    step(ListSteps::Direction::Previous);
}

void FrmfiguresCogn::Cmdxyw_Click()
{
    step(ListSteps::Direction::Next);
}

void FrmfiguresCogn::step(ListSteps::Direction direction)
{
    if (!hasCandidate() || !offerSave())
        return;
    const bool back = direction == ListSteps::Direction::Previous;
    // The callback carries the notices for standing on the first or the last candidate.
    const ListSteps::Step step = ListSteps(m_list.candidates()).step(direction, [this, back] {
        MessageBox::information(this, MessageBox::productTitle(),
                                back ? QStringLiteral("当前考生是第一位") : QStringLiteral("当前考生是最后一位了"));
    });
    // If the list did not move, there is nothing new to show. If it moved but reported an error,
    // the error is shown and the screen still follows the row the list now stands on.
    if (!step.moved) {
        showFailure(step.error);
        return;
    }
    if (!step.ok)
        showFailure(step.error);
    // At an end the button towards it is off; the other one is on again.
    (back ? ui->Cmdsyw : ui->Cmdxyw)->setEnabled(!step.pastEnd);
    (back ? ui->Cmdxyw : ui->Cmdsyw)->setEnabled(true);
    msetcontrols();
}

void FrmfiguresCogn::cmbClsNo_Click(int index)
{
    // A negative index picks no session.
    if (index < 0)
        return;
    const QString session = ui->cmbClsNo->itemText(index);
    QString error;
    if (!m_list.openSessions({session}, true, &error)) {
        showFailure(error);
    } else if (m_list.candidates().recordCount() > 0) {
        ui->Lblcc->setText(session);
        msetcontrols();
    } else {
        MessageBox::warning(this, MessageBox::productTitle(), QStringLiteral("此场次没有考生！请选择其它场次！"));
    }
    // The grid is rebound after every pick, whether or not the session opened, so it lists what
    // the recordset now holds.
    bindCandidateGrid();
}

void FrmfiguresCogn::DataGrid2_RowColChange()
{
    const QModelIndex current = ui->DataGrid2->currentIndex();
    Recordset& list = m_list.candidates();
    // The slot runs queued, so the picked row may lie beyond a list reopened in the meantime.
    if (!current.isValid() || current.row() >= list.recordCount())
        return;
    const QVariant stuNo = list.valueAt(current.row(), list.fieldIndex(kStuNo));
    if (current.row() == m_shownRow && stuNo.toString() == m_shownStuNo && list.currentRow() == m_shownRow)
        return; // on show already
    // find runs only when the list stands on another row. It moves the list to the candidate with
    // the picked stu_no.
    if (list.currentRow() != current.row() && !list.find(kStuNo, stuNo)) {
        showFailure(list.lastError());
        return;
    }
    msetcontrols();
}

void FrmfiguresCogn::DataGrid1_DblClick()
{
    // The double-clicked photo record is the current one now.
    if (hasCandidate() && m_list.photos().recordCount() > 0)
        msetcontrols();
}

void FrmfiguresCogn::Cmddw_Click()
{
    // The finder window opens modally over the screen.
    if (hasCandidate())
        m_context.windows.open(core::WindowName::Finder, true);
}

void FrmfiguresCogn::Cmdrec_Click()
{
    if (!hasCandidate())
        return;
    QString error;
    // The history is opened for the stu_no of the current candidate row.
    if (!Frmrecord::showHistory(m_context, fieldText(m_list.candidates(), kStuNo), &error))
        showFailure(error);
}

} // namespace verification
