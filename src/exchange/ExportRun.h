#pragma once

#include "exchange/PackageFiles.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace core {
struct ProgramContext;
namespace db {
class Database;
}
} // namespace core

namespace exchange {

// What an export shows while it runs: the form implements it, tests record it.
class ExportView {
public:
    virtual ~ExportView() = default;
    // The owner of the message boxes.
    virtual QWidget* dialogParent() = 0;
    // One line at the end of the export log.
    virtual void appendLog(const QString& line) = 0;
    // One step of the package database's progress bar (range 0 to 100).
    virtual void advanceProgress() = 0;
    // The application-modal busy dialog.
    virtual void showBusy(const QString& prompt) = 0;
    virtual void closeBusy() = 0;
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& path) = 0;
};

// The sessions that can be exported: those with at least one photographed
// candidate, in table order. nullopt with *error when the query fails.
std::optional<QStringList> exportableSessions(core::db::Database& database, QString* error);

// The session list's item text, "第" + cls_no + "场", and back.
QString sessionItemText(const QString& clsNo);
QString sessionOfItem(const QString& itemText);

// The export of the chosen sessions into this computer's package in output:
// the stamp check writes warnings to the log, then the work folder is
// prepared, the package database filled, the package's files gathered,
// archived to a temporary name, read back and published over the earlier
// package. Each step shows its own box when it fails and the chain stops;
// output changes only when every step succeeded.
class ExportRun {
public:
    ExportRun(core::ProgramContext& context, ExportView& view);
    ~ExportRun();

    // The whole chain, from the operator's click (the chosen sessions in list
    // order) to the closing box. True when a package was published.
    bool run(const QStringList& sessions);

    // The steps, in chain order; each expects the ones before it succeeded.
    bool CheckStamps();
    bool PrepareExportFolder();
    bool FillPackageDatabase();
    bool CopyPackagePhotos();
    bool CompressPackage();
    bool PublishPackage();

    void setSessions(const QStringList& sessions) { m_sessions = sessions; }
    // "<site code>-<computer number>.dat", known after FillPackageDatabase.
    QString packageName() const;
    // The package in output, and the temporary name it is written to first.
    QString packageFile() const;
    QString partialFile() const;
    const PackageEntries& entries() const { return m_entries; }

    static QString busyPrompt();

private:
    bool fail(const QString& text);
    bool fillFailure(const QString& text);
    void removeFilesOfWorkFolder();

    core::ProgramContext& m_context;
    ExportView& m_view;
    QStringList m_sessions;
    QString mExamUnitNo;
    QString mExamUnitComputerNo;
    PackageEntries m_entries;
};

} // namespace exchange
