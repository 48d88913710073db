#pragma once

#include "exchange/PackageFiles.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace core {
struct ProgramContext;
class CEncrypt;
namespace db {
class Database;
struct Rows;
} // namespace db
} // namespace core

namespace platform::archive {
class ZipWriter;
}

namespace exchange {

// What an export shows and asks while it runs: the export window implements
// it, tests script it.
class ExportView {
public:
    enum class Notice { Information, Warning, Critical };

    virtual ~ExportView() = default;
    // A box with an OK button titled "Tolvarin"; returns once it is closed.
    virtual void showMessage(const QString& text, Notice notice) = 0;
    // A Yes/No question titled "Tolvarin"; true for Yes.
    virtual bool confirm(const QString& question) = 0;
    // One line at the end of the export log.
    virtual void appendLog(const QString& line) = 0;
    // One step of the package database's progress bar (range 0 to 100).
    virtual void advanceProgress() = 0;
    // The application-modal busy dialog.
    virtual void showBusy(const QString& prompt) = 0;
    virtual void closeBusy() = 0;
    // Shows a folder in the desktop's file manager; false when it could not.
    virtual bool openFolder(const QString& path) = 0;
};

// The export of the chosen sessions into this computer's package in output:
// the stamp check writes warnings to the log, then the work folder is
// prepared, the package database filled, the package's files gathered,
// archived to a temporary name, read back and published over the earlier
// package. Each step gives its own failure when it fails and the chain
// stops; output changes only when every step succeeded. The work folder is
// emptied at every end of a run that reached it, the busy window closed,
// and only then come the failures' boxes or the closing ones.
//
// Each on-site photo is read once: the stamp check of a photo that goes into
// the archive is taken from the bytes written there, and the log receives the
// check's lines, in the check's order, when the chain ends.
class ExportRun {
public:
    ExportRun(core::ProgramContext& context, ExportView& view);
    ~ExportRun();

    // The whole chain, from the operator's click (the chosen sessions in list
    // order) to the closing box. True when a package was published.
    bool run(const QStringList& sessions);

    // The steps, in chain order; each expects the ones before it succeeded.
    // A step's failure is held for run() to show once the chain has ended.
    bool checkStamps();
    bool prepareExportFolder();
    bool fillPackageDatabase();
    bool copyPackagePhotos();
    bool compressPackage();
    bool publishPackage();
    // Finishes the photo checks the archive did not take and writes the
    // stamp check's lines to the log. Called once the chain has ended.
    void reportStampFindings();

    void setSessions(const QStringList& sessions) { m_sessions = sessions; }
    // "<site code>-<computer number>.dat", known after fillPackageDatabase.
    QString packageName() const;
    // The package in output, and the temporary name it is written to first.
    QString packageFile() const;
    QString partialFile() const;
    const PackageEntries& entries() const { return m_entries; }

    static QString busyPrompt();
    // The log line that names the published package.
    static QString publishedText(const QString& packageFile);
    // The box when the output folder cannot be shown.
    static QString folderNotOpenedText(const QString& folder);

private:
    // A warning line of the stamp check, or an on-site photo whose stamp is
    // checked when its bytes are read.
    struct StampFinding {
        QString line;
        QString stuNo;
        QString photoPath; // empty once the line is known
        std::optional<QString> stamp1;
        std::optional<QString> stamp2;
    };

    bool fail(const QString& text);
    bool fillFailure(const QString& text);

    bool checkSessionPhotos(core::db::Database& db, const QString& session);
    bool checkSessionLog(core::db::Database& db, core::CEncrypt& encrypt, const QString& session);
    void resolvePhotoCheck(StampFinding& finding, const std::optional<QString>& checkCode);

    // The current exam, the enabled exam area and the exam-site record that
    // names the package.
    bool readSiteRecord(core::db::Database& db, QString* examNo, QString* areaNo, core::db::Rows* unit);
    bool copySessionRows(core::db::Database& db, core::db::Database& package, const QString& select,
                         const QString& table, const QStringList& columns, const QVariantList& extra,
                         const QStringList& extraColumns);
    bool copyPhotoSizes(core::db::Database& db, core::db::Database& package);

    bool writeEntry(platform::archive::ZipWriter& writer, const PackageEntry& entry, QString* error);

    core::ProgramContext& m_context;
    ExportView& m_view;
    QStringList m_sessions;
    QString m_examUnitNo;
    QString m_examUnitComputerNo;
    PackageEntries m_entries;
    QList<StampFinding> m_findings;
    QHash<QString, QList<qsizetype>> m_photoChecks; // cleaned path -> pending findings
    std::unique_ptr<core::CEncrypt> m_encrypt;      // made by checkStamps
    QStringList m_failures;                         // shown when the run has ended
    bool m_workFolderUsed = false;                  // emptied when the run ends
};

} // namespace exchange
