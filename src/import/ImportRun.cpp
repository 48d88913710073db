/*
 * Drives one import run from the form's entries: run() screens the entries and asks the operator
 * to confirm, then gives the list file to CandidateListImport through a RowSource and the photo
 * folder to PhotoFolderImport. Both write to the context's database and report through the view.
 * The photo import runs only when the list import, if chosen, succeeded, and the closing box shows
 * the view's log gathered over both.
 */
#include "import/ImportRun.h"

#include "core/context/ProgramContext.h"
#include "core/shell/MessageBox.h"
#include "import/CandidateListImport.h"
#include "import/ImportValues.h"
#include "import/ImportView.h"
#include "import/PhotoFolderImport.h"
#include "import/RowSources.h"

#include <QFileInfo>

namespace importer {

namespace {

using core::MessageBox;

// Boxes for a failed list import carry this fixed title rather than MessageBox::productTitle().
const QString kListFailureTitle = QStringLiteral("Candcamora");

MessageBox::Buttons yesNo() { return MessageBox::Buttons(MessageBox::Yes) | MessageBox::No; }

} // namespace

// The numeric checks come before the order checks, so "a" to "5" reports a non-numeric range and
// never an order. Seats are compared before sessions, so seats 10 to 5 with sessions 3 to 1 gives
// the seat message.
QString checkListEntries(const ImportEntries& entries)
{
    if (!QFileInfo(entries.listFile).isFile())
        return QStringLiteral("导入的数据文件不存在！");
    if (!isNumeric(entries.sessionFrom) || !isNumeric(entries.sessionTo))
        return QStringLiteral("输入的场次号范围不是数值！");
    if (!isNumeric(entries.seatFrom) || !isNumeric(entries.seatTo))
        return QStringLiteral("输入的座位号范围不是数值！");
    if (numericValue(entries.seatTo) < numericValue(entries.seatFrom))
        return QStringLiteral("座位号2必须大于等于座位号1");
    if (numericValue(entries.sessionTo) < numericValue(entries.sessionFrom))
        return QStringLiteral("场次号2必须大于等于场次号1");
    return {};
}

ImportRun::ImportRun(core::ProgramContext& context, ImportView& view)
    : m_context(context)
    , m_view(view)
{
}

void ImportRun::run(const ImportEntries& entries)
{
    QWidget* parent = m_view.dialogParent();
    const QString title = MessageBox::productTitle();
    if (entries.importList && entries.listFile.isEmpty()) {
        MessageBox::show(parent, title, QStringLiteral("请选择要导入的考生数据文件！"), MessageBox::Icon::Warning);
        return;
    }
    if (entries.importPhotos && entries.photoFolder.isEmpty()) {
        MessageBox::show(parent, title, QStringLiteral("请选择要导入的考生照片所在文件夹！"), MessageBox::Icon::Warning);
        return;
    }
    if (MessageBox::show(parent, QStringLiteral("数据导入"),
                         QStringLiteral("是否要将考生数据导入到[") + entries.examName + QStringLiteral("]中"),
                         MessageBox::Icon::Question, yesNo())
        != MessageBox::Yes)
        return;

    bool succeeded = true;
    // The log is cleared once the first question is answered yes, so declining the second question
    // still leaves it empty.
    m_view.clearLog();
    if (MessageBox::show(parent, title, QStringLiteral("您确定要导入考生数据包吗？"), MessageBox::Icon::Question, yesNo())
        != MessageBox::Yes)
        return;

    if (entries.importList) {
        if (entries.overwrite
            && MessageBox::show(parent, title,
                                QStringLiteral("导入考生时将覆盖现有考生数据，建议您首先备份数据库，现在您是否继续导入？"),
                                MessageBox::Icon::Question, yesNo())
                != MessageBox::Yes)
            return;
        succeeded = importStudents(entries);
    }
    // Without a list import, succeeded stays true, so the photo import and the closing boxes still
    // follow. A photo import's problems go only to the log and never hold back the closing boxes.
    if (entries.importPhotos && succeeded)
        importPhotos(entries);
    if (succeeded) {
        MessageBox::show(parent, title, QStringLiteral("数据导入完毕！\r\n") + m_view.log(),
                         MessageBox::Icon::Information);
        // The hint names the upload button by its caption.
        MessageBox::show(parent, title, QStringLiteral("如果要使用网络版，请点击“上报考生数据”按钮上传考生报名数据"),
                         MessageBox::Icon::Information);
    }
}

bool ImportRun::importStudents(const ImportEntries& entries)
{
    QWidget* parent = m_view.dialogParent();
    const QString problem = checkListEntries(entries);
    if (!problem.isEmpty()) {
        MessageBox::show(parent, MessageBox::productTitle(), problem, MessageBox::Icon::Critical);
        return false;
    }
    const QString& examNo = entries.examNo;
    if (examNo.isEmpty()) {
        // New candidates need an exam; without an exam row there is none to give.
        MessageBox::show(parent, MessageBox::productTitle(), QStringLiteral("请选择导入考试！"),
                         MessageBox::Icon::Critical);
        return false;
    }

    QString unsupported;
    // A null source means the file's kind is not read; its reason then becomes the result and is
    // shown as the failure.
    const std::unique_ptr<RowSource> source = rowSourceFor(entries.listFile, &unsupported);
    QString result = unsupported;
    if (source) {
        ListImportRequest request;
        // The ranges go seat from, seat to, session from, session to. checkListEntries() has
        // already made sure each entry is numeric and each pair is in order.
        request.ranges = {numericValue(entries.seatFrom), numericValue(entries.seatTo),
                          numericValue(entries.sessionFrom), numericValue(entries.sessionTo)};
        request.examNo = examNo;
        request.overwrite = entries.overwrite;
        result = CandidateListImport(*m_context.database, m_view).run(*source, request);
    }
    // CandidateListImport returns an empty text on success; any other text is the message shown.
    if (!result.isEmpty()) {
        MessageBox::show(parent, kListFailureTitle, result, MessageBox::Icon::Warning);
        return false;
    }
    return true;
}

void ImportRun::importPhotos(const ImportEntries& entries)
{
    QString error;
    // Without stamp constants no photo mark can be made, so the failure goes to the log and no
    // photo is copied.
    const std::optional<core::StampConstants> constants = core::StampConstants::fromSettings(m_context.settings, &error);
    if (!constants) {
        // Photos without a mark that later checks accept are worse than none.
        m_view.appendLog(error + QStringLiteral("\r\n"));
        return;
    }
    PhotoImportRequest request;
    request.sourceFolder = entries.photoFolder;
    request.seatFrom = entries.seatFrom;
    request.seatTo = entries.seatTo;
    request.overwrite = entries.overwrite;
    PhotoFolderImport(*m_context.database, m_context.tree, *constants, m_view).run(request);
}

} // namespace importer
