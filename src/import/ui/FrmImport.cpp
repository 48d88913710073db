/*
 * The import window for a site's candidate list and the registration photos. At load it fills the
 * exam box from the database, keeping each exam's number and name in item data, and it turns on
 * both parts of the import. The browse buttons fill the file and folder boxes. "Load" and "Upload"
 * run through runAlone: the controls are turned off and m_running is set, and closeEvent refuses
 * to close the window while m_running is set. entries() gathers the form's state into the
 * ImportEntries that the run reads.
 */
#include "import/ui/FrmImport.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/Startup.h"
#include "core/site/ExamSiteRecord.h"
#include "import/ImportRun.h"
#include "import/ImportValues.h"
#include "import/ui/Frmselectfolder.h"
#include "import/ui/ImportFormView.h"
#include "import/ui/RegistrationUploadFlow.h"
#include "ui_FrmImport.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPalette>

namespace importer {

namespace {
// The exam number is the item's data (Qt::UserRole); its name sits beside it.
constexpr int kExamNameRole = Qt::UserRole + 1;

// A box the operator fills through a button: read-only, greyed like the
// window behind it, and still selectable for copying.
void showReadOnly(QLineEdit* box)
{
    // Greying the box keeps the text selectable for copying. Only the Base colour of the Active
    // and Inactive groups is changed; the Disabled look is left as it is.
    box->setReadOnly(true);
    QPalette palette = box->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    box->setPalette(palette);
}
} // namespace

FrmImport::FrmImport(core::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmImport>())
{
    ui->setupUi(this);
    // The view is built after setupUi because it needs the txtInfo box that setupUi creates.
    m_view = std::make_unique<ImportFormView>(this, ui->txtInfo);
    showReadOnly(ui->txtBrow1);
    showReadOnly(ui->txtBrow2);

    connect(ui->chkDb, &QCheckBox::toggled, this, &FrmImport::chkDb_Click);
    connect(ui->chkPic, &QCheckBox::toggled, this, &FrmImport::chkPic_Click);
    connect(ui->cmdBrow1, &QPushButton::clicked, this, &FrmImport::cmdBrow1_Click);
    connect(ui->cmdBrow2, &QPushButton::clicked, this, &FrmImport::cmdBrow2_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &FrmImport::cmdClose_Click);
    connect(ui->cmdLoad, &QPushButton::clicked, this, &FrmImport::cmdLoad_Click);
    connect(ui->cmdUploadData, &QPushButton::clicked, this, &FrmImport::cmdUploadData_Click);

    // The slots are connected before Form_Load runs, because Form_Load calls them to set the
    // initial enabled state.
    Form_Load();
}

FrmImport::~FrmImport() = default;

void FrmImport::Form_Load()
{
    // The database's last error serves as the message when there is no database or it is not open,
    // since readExams is then never called. Without a database the message is empty.
    QString error = m_context.database ? m_context.database->lastError() : QString();
    const auto exams = m_context.database && m_context.database->isOpen() ? core::readExams(*m_context.database, &error)
                                                                          : std::nullopt;
    if (!exams) {
        // The form still opens; without exams only photos can be imported.
        core::MessageBox::show(this, core::MessageBox::productTitle(), QStringLiteral("读取考试信息失败：") + error,
                               core::MessageBox::Icon::Critical);
    } else {
        // The exam number travels as the item's data; the text is for reading.
        for (const core::CodedItem& exam : exams->items) {
            ui->CmbExam->addItem(exam.listText(), exam.code);
            ui->CmbExam->setItemData(ui->CmbExam->count() - 1, exam.name, kExamNameRole);
        }
        // A negative current index leaves the combo box's own default selection.
        if (exams->current >= 0)
            ui->CmbExam->setCurrentIndex(exams->current);
    }

    ui->chkDb->setChecked(true);
    ui->chkPic->setChecked(true);
    // The slots are called directly because setChecked only emits toggled when the state actually
    // changes, and the boxes may already be checked from the form.
    chkDb_Click();
    chkPic_Click();
}

void FrmImport::chkDb_Click()
{
    const bool checked = ui->chkDb->isChecked();
    ui->cmdBrow1->setEnabled(checked);
    // Turning the list off disables its browse button and the Frame3 options together.
    ui->Frame3->setEnabled(checked);
}

void FrmImport::chkPic_Click()
{
    ui->cmdBrow2->setEnabled(ui->chkPic->isChecked());
}

void FrmImport::cmdBrow1_Click()
{
    // A cancelled dialog keeps the name chosen before, as the open dialog does.
    const QString chosen = core::FileDialog::getOpenFileName(
        this, QString(), core::FileDialog::startFolder(ui->txtBrow1->text(), m_context.tree.root()),
        QStringLiteral("Access Files(*.mdb);;DBase Files(*.dbf);;Excel Files(*.xls)"));
    // The remembered name is written back even when the dialog was cancelled, so the box shows the
    // last file picked, or stays empty if none has been picked yet.
    if (!chosen.isEmpty())
        m_dialogFileName = chosen;
    ui->txtBrow1->setText(m_dialogFileName);
}

void FrmImport::cmdBrow2_Click()
{
    Frmselectfolder picker(ui->txtBrow2, m_context.tree.root(), this);
    picker.setWindowModality(Qt::ApplicationModal);
    // Application-modal: the operator must close the picker before going back to this or any other
    // window.
    picker.exec();
}

void FrmImport::cmdClose_Click()
{
    close();
}

ImportEntries FrmImport::entries() const
{
    ImportEntries entries;
    entries.importList = ui->chkDb->isChecked();
    entries.importPhotos = ui->chkPic->isChecked();
    entries.overwrite = ui->chkReset->isChecked();
    entries.listFile = ui->txtBrow1->text();
    entries.photoFolder = ui->txtBrow2->text();
    entries.sessionFrom = ui->txtClsMin->text();
    entries.sessionTo = ui->txtClsMax->text();
    entries.seatFrom = ui->txtSeatMin->text();
    entries.seatTo = ui->txtSeatMax->text();
    const int exam = ui->CmbExam->currentIndex();
    // With no exam selected, the exam number and name stay empty, and the run gets them that way.
    if (exam >= 0) {
        entries.examNo = ui->CmbExam->itemData(exam).toString();
        entries.examName = ui->CmbExam->itemData(exam, kExamNameRole).toString();
    }
    return entries;
}

void FrmImport::setControlsEnabled(bool enabled)
{
    // The controls, not the window: message boxes and the progress window
    // are its children and must stay usable.
    ui->Frame1->setEnabled(enabled);
    ui->cmdLoad->setEnabled(enabled);
    ui->cmdUploadData->setEnabled(enabled);
    ui->cmdClose->setEnabled(enabled);
}

void FrmImport::runAlone(const std::function<void()>& run)
{
    // m_running is passed by reference; closeEvent and running() read the same flag while a run is
    // in progress.
    core::runWithControlsOff(
        m_running, [this](bool enabled) { setControlsEnabled(enabled); }, run);
}

void FrmImport::cmdLoad_Click()
{
    runAlone([this] {
        if (!m_context.database) {
            // A missing database is reported through the view, and no ImportRun is started.
            m_view->showFailure(QStringLiteral("数据库未打开"));
            return;
        }
        // A new ImportRun is built for each click, so nothing carries over from one run to the
        // next.
        ImportRun(*m_context.database, m_context.settings, m_context.tree, *m_view).run(entries());
    });
}

void FrmImport::cmdUploadData_Click()
{
    runAlone([this] { runRegistrationUpload(m_context, this); });
}

void FrmImport::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // Ignoring the event keeps the window open while a run is going, whether it was closed by
        // the close button, which goes through close(), or by the title bar.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace importer
