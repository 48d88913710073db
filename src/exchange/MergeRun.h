#pragma once

#include "exchange/MergeJournal.h"
#include "exchange/PackageDatabase.h"
#include "platform/archive/PackageExtract.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace core {
struct ProgramContext;
namespace db {
class Database;
}
} // namespace core

namespace exchange {

// What a merge shows and asks while it runs: the form implements it with
// message boxes, tests script it.
class MergeView {
public:
    virtual ~MergeView() = default;
    // A Yes/No question (information icon); true for Yes.
    virtual bool ask(const QString& title, const QString& question) = 0;
    // A box with an OK button: a failure (critical icon) or a notice
    // (information icon).
    virtual void showFailure(const QString& title, const QString& text) = 0;
    virtual void showNotice(const QString& title, const QString& text) = 0;
    // The application-modal busy dialog.
    virtual void showBusy() = 0;
    virtual void closeBusy() = 0;
};

// The merge of another exam computer's package into this computer: the
// package is copied into the work folder, unpacked there (only its four
// members, every name and size checked), its tables merged into the main
// database in one transaction, and its photo files moved into the photo
// folders after the commit. The operator's questions are all asked before
// the transaction opens, over the busy window: the run waits for their
// answers. Each step gives its own failure when it fails and the chain
// stops; the main database then stays as it was. The photo moves are
// recorded before the commit (MergeJournal): a run cut short after it is
// finished by finishInterruptedMerge, which start-up and every merge run.
// The work folder is emptied at every end of a run that reached it, unless
// the record still needs it. Then the busy window closes, and only then
// come the failure's box or the closing one.
class MergeRun {
public:
    MergeRun(core::ProgramContext& context, MergeView& view);

    // The whole chain, from the operator's click to the closing box. True when
    // the merge finished.
    bool run(const QString& packagePath, bool overwrite);

    void setExtractLimits(const platform::archive::ExtractLimits& limits) { m_extractLimits = limits; }
    void setPackageLimits(const PackageLimits& limits) { m_packageLimits = limits; }
    int importedCount() const { return m_importedCount; }
    // Test seam: called right after the commit; true stops the run there, as
    // a crash would, with the photos and their record left.
    void setStopAfterCommit(std::function<bool()> stop) { m_stopAfterCommit = std::move(stop); }
    // Flushes the unpacked photos that the merge puts in place to the disk
    // (platform::files::syncFiles); false with *error refuses the merge
    // before its commit. Tests replace it to watch or fail it.
    using PhotoFlush = std::function<bool(const QStringList& files, QString* error)>;
    void setPhotoFlush(PhotoFlush flush) { m_photoFlush = std::move(flush); }
    // Rows of the package that were passed over, one line each.
    const QStringList& skipped() const { return m_skipped; }

private:
    struct Candidate {
        QString clsNo;
        QString stuPicDir;
        QString stuPic;
        QString stuIdNo;
    };
    // What the table step took over, for the file step's moves.
    struct TakenOver {
        QHash<QString, Candidate> candidates;
        QList<QPair<QString, QString>> photos; // stu_no, photo_name
    };
    // The operator's answers and what they decide, gathered before the
    // transaction opens.
    struct Plan {
        QVariantList site; // examunit_no, examunit_name, examunit_computer_no
        bool newSite = false;
        QList<QVariantList> newSessions; // cls_no, cls_name, examunit_no
        QStringList clearedSessions;
    };

    bool chain(const QString& packagePath, bool overwrite);
    bool prepareTempFolder(const QString& packagePath, QString* source);
    bool copyPackageToTemp(const QString& packagePath, const QString& source, QString* copy);
    bool extractPackage(const QString& copy);
    bool mergePackageData(bool overwrite);
    bool mergePackageFiles();
    QList<PhotoMove> photoMoves(const TakenOver& taken);

    // The table step, in table order; each returns false with *message.
    bool planSite(PackageDatabase& package, Plan* plan, QString* message);
    bool planSessions(PackageDatabase& package, Plan* plan, QString* message);
    bool writeSiteAndSessions(const Plan& plan, QString* message);
    bool mergeCandidates(PackageDatabase& package, bool overwrite, TakenOver* taken, QString* message);
    bool mergePhotos(PackageDatabase& package, TakenOver* taken, QString* message);
    bool mergeLog(PackageDatabase& package, const TakenOver& taken, QString* message);

    bool fail(const QString& text);
    QString closingText() const;
    void skip(const QString& line) { m_skipped.append(line); }
    core::db::Database& local();

    core::ProgramContext& m_context;
    MergeView& m_view;
    platform::archive::ExtractLimits m_extractLimits;
    PackageLimits m_packageLimits;
    int m_importedCount = 0;
    QStringList m_skipped;
    QStringList m_failures; // shown when the run has ended
    std::function<bool()> m_stopAfterCommit;
    PhotoFlush m_photoFlush;
    bool m_stoppedAfterCommit = false;
};

} // namespace exchange
