/*
 * Reads the exam table into an ExamList in rowid order. The current exam is the last row whose
 * exm_status is 1, or the first row when no row has that status.
 */
#include "import/ExamList.h"

#include "core/db/Database.h"
#include "import/ImportValues.h"

namespace importer {

std::optional<ExamList> readExamList(core::db::Database& db, QString* error)
{
    const auto rows = db.query(QStringLiteral("SELECT exm_no, exm_name, exm_status FROM exam ORDER BY rowid"));
    if (!rows) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    ExamList list;
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const QVariantList& row = rows->values.at(i);
        list.exams.append({nullToEmpty(row.at(0)), nullToEmpty(row.at(1))});
        // A later row with status 1 replaces an earlier one, so the last such row wins.
        if (row.at(2).toInt() == 1)
            list.current = static_cast<int>(i);
    }
    if (list.current < 0 && !list.exams.isEmpty())
        list.current = 0;
    return list;
}

} // namespace importer
