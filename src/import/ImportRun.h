#pragma once

#include "core/paths/ProgramTree.h"

#include <QString>

namespace core {
class DeploymentSettings;
namespace db {
class Database;
}
} // namespace core

namespace importer {

class ImportView;

// The import form's entries at the moment the operator starts a run.
struct ImportEntries {
    bool importList = true;   // chkDb
    bool importPhotos = true; // chkPic
    bool overwrite = false;   // chkReset
    QString listFile;         // txtBrow1
    QString photoFolder;      // txtBrow2
    QString sessionFrom = QStringLiteral("1");
    QString sessionTo = QStringLiteral("1");
    QString seatFrom = QStringLiteral("1");
    QString seatTo = QStringLiteral("100");
    QString examNo;   // the chosen exam's exm_no; empty when none
    QString examName; // and its exm_name
};

// The checks of the list import's entries in their order; the first failing
// one's message, empty when all pass.
QString checkListEntries(const ImportEntries& entries);

// One import run as the import button starts it: the checks and questions,
// the candidate list import, the photo import, the closing messages. Every
// box goes through the view, and none is shown inside a transaction.
class ImportRun {
public:
    ImportRun(core::db::Database& database, const core::DeploymentSettings& settings, core::ProgramTree tree,
              ImportView& view);

    void run(const ImportEntries& entries);

    // The candidate list import with its checks; true on success.
    bool importStudents(const ImportEntries& entries);

private:
    void importPhotos(const ImportEntries& entries);

    core::db::Database& m_db;
    const core::DeploymentSettings& m_settings;
    core::ProgramTree m_tree;
    ImportView& m_view;
};

} // namespace importer
