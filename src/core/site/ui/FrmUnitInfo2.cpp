/*
 * Dialog for the exam-site record. The constructor loads an ExamSiteView from ExamSiteRecord into
 * two combo boxes and four text boxes, and save writes the choice back through
 * ExamSiteRecord::save. A successful save emits saved before accepting, and onSaved lets callers
 * attach an action to that signal.
 */
#include "core/site/ui/FrmUnitInfo2.h"
#include "ui_FrmUnitInfo2.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ProgramEnd.h"
#include "core/shell/ui/Startup.h"

namespace core {

FrmUnitInfo2::FrmUnitInfo2(AppContext& context, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FrmUnitInfo2>())
    , m_context(context)
{
    ui->setupUi(this);
    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmUnitInfo2::cmdSave_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // Loaded in the constructor, because the dialog needs no setting from its caller.
    load();
}

FrmUnitInfo2::~FrmUnitInfo2() = default;

void FrmUnitInfo2::load()
{
    QString error;
    const std::optional<ExamSiteView> loaded = ExamSiteRecord(*m_context.database).load(&error);
    if (!loaded) {
        // On a failed load the boxes stay empty and the dialog still opens.
        reportUntrappedFailure(this, error);
        return;
    }
    const ExamSiteView& view = *loaded;

    // Each item carries its code, so a code holding "]" is still found.
    auto fill = [](QComboBox* box, const QList<CodedItem>& items, int current) {
        box->clear();
        for (const CodedItem& item : items)
            box->addItem(item.listText(), item.code);
        // A current index of -1 leaves the box with no selection.
        box->setCurrentIndex(current);
    };
    fill(ui->CmbExam, view.exams, view.currentExam);
    fill(ui->CmbExamArea, view.areas, view.currentArea);

    // Without a unit row the four text boxes stay empty.
    if (view.hasUnitRow) {
        ui->txtUnitNo->setText(view.values.unitNo);
        ui->txtUnitName->setText(view.values.unitName);
        ui->txtComputerNo->setText(view.values.computerNo);
        ui->txtDefaultSim->setText(view.values.defaultSim);
    }
}

void FrmUnitInfo2::cmdSave_Click()
{
    ExamSiteChoice choice;
    // With nothing selected, the code keeps ExamSiteChoice's default.
    if (ui->CmbExam->currentIndex() >= 0)
        choice.examCode = ui->CmbExam->currentData().toString();
    if (ui->CmbExamArea->currentIndex() >= 0)
        choice.areaCode = ui->CmbExamArea->currentData().toString();
    choice.values.unitNo = ui->txtUnitNo->text();
    choice.values.unitName = ui->txtUnitName->text();
    choice.values.computerNo = ui->txtComputerNo->text();
    choice.values.defaultSim = ui->txtDefaultSim->text();

    const ExamSiteSaveResult result = ExamSiteRecord(*m_context.database).save(choice);
    switch (result.status) {
    case ExamSiteSaveResult::Status::Saved:
        // Emitted before accept, so connected actions run while the dialog is still open.
        emit saved();
        accept();
        return;
    case ExamSiteSaveResult::Status::Refused:
        MessageBox::warning(this, MessageBox::productTitle(), result.message);
        (result.message == ExamSiteRecord::unsafeUnitNoText ? ui->txtUnitNo : ui->txtComputerNo)->setFocus();
        return;
    case ExamSiteSaveResult::Status::SiteCodeKept: {
        MessageBox::warning(this, MessageBox::productTitle(), result.message);
        // The box shows the code that stays, not the refused one; the other
        // boxes keep what the operator typed.
        QString error;
        // If the reload fails or finds no unit row, the box keeps the refused code.
        if (const auto stored = ExamSiteRecord(*m_context.database).load(&error); stored && stored->hasUnitRow)
            ui->txtUnitNo->setText(stored->values.unitNo);
        ui->txtUnitNo->setFocus();
        ui->txtUnitNo->selectAll();
        return;
    }
    case ExamSiteSaveResult::Status::Failed:
        MessageBox::critical(this, MessageBox::productTitle(), result.message);
        return;
    }
}

void FrmUnitInfo2::onSaved(QObject* receiver, std::function<void()> action)
{
    // The receiver is the connection's context object, so Qt drops the action once the receiver is
    // destroyed.
    connect(this, &FrmUnitInfo2::saved, receiver, std::move(action));
}

} // namespace core
