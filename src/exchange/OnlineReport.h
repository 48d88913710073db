#pragma once

#include "core/reporting/RegistrationRecord.h"
#include "core/reporting/ReportRun.h"
#include "core/stamps/CEncrypt.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

namespace core {
class DeploymentSettings;
class ProgramTree;
namespace db {
class Database;
struct Rows;
} // namespace db
} // namespace core

namespace exchange {

// The runs of the online reporting over the chosen sessions. Each run binds
// every session code to its own placeholder.
class OnlineReport {
public:
    OnlineReport(core::db::Database& db, const core::ProgramTree& tree, const core::DeploymentSettings& settings,
                 core::ReportRunView& view);

    // The verdict record of every substitute (2) or suspected (3) candidate of
    // the sessions, in exam-number order. Writes nothing.
    core::ReportRunEnd verdictRun(const QString& base, const QStringList& sessions);

    // Every candidate of the sessions (with reUpload also those reported
    // already), in exam-number order: its registration record, then, once
    // that is accepted, each of its on-site photos in the order they were
    // taken, with the verdict code -1 when the photo's stamp or the
    // registration photo's mark does not prove the file. upBMUpload becomes
    // '1' with an accepted registration record, uploaded '1' after the
    // candidate's last photo when every photo message was accepted.
    core::ReportRunEnd photoRun(const QString& base, const QStringList& sessions, bool reUpload);

private:
    // What photoRun carries from row to row.
    struct PhotoRun {
        core::ReportPoster& poster;
        const core::db::Rows& rows;
        const core::ReportSiteValues& site;
        std::unique_ptr<core::CEncrypt> encrypt; // made for the first photo sent
        bool registered = false;                 // the current candidate's record was accepted
        int photosAccepted = 0;
        bool photoRefused = false;
    };

    std::optional<core::db::Rows> photoRows(const QStringList& sessions, bool reUpload);
    // The candidate's registration record, at its first row.
    bool reportRegistration(PhotoRun& run, qsizetype row, QString* error);
    // The row's on-site photo, once the candidate's record was accepted.
    bool reportPhoto(PhotoRun& run, qsizetype row, QString* error);

    core::db::Database& m_db;
    const core::ProgramTree& m_tree;
    const core::DeploymentSettings& m_settings;
    core::ReportRunView& m_view;
    std::chrono::milliseconds m_timeout;
};

} // namespace exchange
