#pragma once

#include "import/RowSource.h"

#include <QList>
#include <QString>

#include <optional>

namespace core::db {
class Database;
}

namespace importer {

class ImportView;

// The last failure of the protected steps of a run.
struct ImportFailure {
    bool failed = false;
    QString description;
    void record(const QString& text)
    {
        failed = true;
        description = text;
    }
};

// The operator's bounds, already checked to be numbers with from <= to.
struct ImportRanges {
    double seatFrom = 1;
    double seatTo = 100;
    double sessionFrom = 1;
    double sessionTo = 1;
};

struct ListImportRequest {
    ImportRanges ranges;
    QString examNo;         // given to new candidates
    bool overwrite = false; // existing sessions are reset, existing candidates overwritten
};

// Copies this site's sessions and candidates from a candidate list into the
// main database.
//
// The rows of the site (unit_no2 equal to the site code of the local `unit`
// row) with a seat and a session number (the engine's `val` of cls_no) in the
// ranges are counted and the operator confirms the count; then every session
// of the site in the session range is made (the seats do not apply), then
// the candidates in exam-number order. A failing step of the copy does not
// stop it: the rest is tried and the last failure is reported at the end.
//
// The copy runs in one transaction, so a list costs one disk sync, and it is
// committed only when the run succeeds: a run that ends with an error text
// leaves the database unchanged. A list that cannot be read whole (a damaged
// file, a seat that is not a number) fails the selection before anything is
// written.
class CandidateListImport {
public:
    CandidateListImport(core::db::Database& database, ImportView& view);

    // The error text; empty on success, when "共导入N名考生！" was appended
    // to the log.
    QString run(RowSource& source, const ListImportRequest& request);

    // The steps of run(), in its order. A step that returns a text ends the
    // run with it; an empty text goes on. run() adds the progress window and
    // the transaction around readCopy() to candidates().

    // Opens the list and reads the site code of the exam-site record.
    QString select(RowSource& source, const ListImportRequest& request);
    // Counts the site's candidates in the ranges (counted()).
    QString count();
    // Asks the operator whether to import the counted candidates.
    QString confirm();
    // Reads the list again for the copy.
    QString readCopy();
    // Makes or resets the site's sessions in the session range; failures
    // are kept for the end of the run (failure()).
    void sessions();
    // Writes the candidates; failures are kept as the sessions' are.
    QString candidates();

    const QString& siteCode() const { return m_siteCode; }
    qsizetype counted() const { return m_counted.size(); }
    int imported() const { return m_imported; }
    const ImportFailure& failure() const { return m_failure; }

private:
    core::db::Database& m_db;
    ImportView& m_view;

    RowSource* m_source = nullptr;
    ListImportRequest m_request;
    ImportFailure m_failure;
    QString m_siteCode;
    QList<int> m_counted;
    std::optional<SourceTable> m_copyTable;
    int m_imported = 0;
};

} // namespace importer
