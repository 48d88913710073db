/*
 * Removes sessions from the local database and disk, and finishes cleanups that were cut short.
 * clean first runs finishInterrupted; then, for each valid code, cleanSession deletes the
 * session's rows in one transaction and writes the journal of its registration photos before
 * committing. After the commit, removeFiles deletes the on-site folder and each photo that no kept
 * candidate still names. The journal file in the data folder is the state shared between runs: it
 * exists only from its write until the files of that session are handled.
 */
#include "exchange/SessionCleanup.h"

#include "core/context/ProgramContext.h"
#include "exchange/CleanupJournal.h"
#include "exchange/SessionItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace exchange {

namespace {

using StoredPhoto = CleanupJournal::Photo;

QList<StoredPhoto> storedPhotos(const core::db::Rows& rows)
{
    QList<StoredPhoto> photos;
    for (int row = 0; row < rows.size(); ++row) {
        const QString stuPic = rows.value(row, QStringLiteral("stu_pic")).toString();
        // A row whose stu_pic is blank or only spaces names no photo and is skipped; stu_picdir is
        // taken as stored, even when empty.
        if (!stuPic.trimmed().isEmpty())
            photos.append({stuPic, rows.value(row, QStringLiteral("stu_picdir")).toString()});
    }
    return photos;
}

// The existing registration photo file a candidate names; empty when there
// is none or its stored names fail the path check.
QString existingPhoto(const core::ProgramTree& tree, const StoredPhoto& photo)
{
    const core::SafePath path = tree.registrationPhoto(photo.stuPicDir, photo.stuPic);
    return path.ok() && QFileInfo(path.path).isFile() ? path.path : QString();
}

// One file reached through different paths (a linked folder) compares equal.
QString sameFileKey(const QString& path)
{
    // Callers pass only paths found to exist, since canonicalFilePath gives an empty string for a
    // missing file and all such paths would compare equal.
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

SessionCleanup::SessionCleanup(core::ProgramContext& context)
    : m_context(context)
{
}

QString SessionCleanup::itemText(const QString& clsNo)
{
    return sessionItemText(clsNo);
}

QString SessionCleanup::sessionOfItem(const QString& itemText)
{
    return exchange::sessionOfItem(itemText);
}

QString SessionCleanup::confirmText()
{
    return QStringLiteral("真的要删除所选择的场次吗?");
}

QString SessionCleanup::finishedText()
{
    return QStringLiteral("清除完毕！");
}

QString SessionCleanup::refusedText(const QString& clsNo)
{
    return QStringLiteral("场次") + clsNo + QStringLiteral("的代码无效，未清除！");
}

QString SessionCleanup::filesLeftText(const QStringList& paths)
{
    QStringList shown;
    for (const QString& path : paths)
        shown.append(QDir::toNativeSeparators(path));
    return QStringLiteral("以下文件未能删除：\n") + shown.join(u'\n');
}

std::optional<QStringList> SessionCleanup::sessions()
{
    const auto rows = m_context.database->query(QStringLiteral("SELECT cls_no FROM class ORDER BY cls_no"));
    if (!rows) {
        m_error = m_context.database->lastError();
        return std::nullopt;
    }
    QStringList codes;
    for (const QVariantList& row : rows->values)
        codes.append(row.value(0).toString());
    return codes;
}

CleanupJournal SessionCleanup::journal() const
{
    return CleanupJournal(QDir(m_context.tree.dataDir()).filePath(QStringLiteral("cleanup.journal")));
}

CleanupOutcome SessionCleanup::finishInterrupted()
{
    CleanupOutcome outcome;
    const CleanupJournal journal = this->journal();
    // No journal means no cleanup was cut short, so the empty outcome reports nothing.
    if (!journal.exists())
        return outcome;
    const auto entry = journal.read(&outcome.error);
    if (!entry) {
        // Nothing is removed on a damaged record's word.
        journal.remove(&outcome.error);
        return outcome;
    }
    core::db::Database& db = *m_context.database;
    const auto session = db.query(QStringLiteral("SELECT 1 FROM class WHERE cls_no=?"), {entry->clsNo});
    // The kept query runs only when the session lookup worked; either failure leaves the journal
    // where it is.
    const auto kept = session ? db.query(keptPhotosQuery()) : std::nullopt;
    if (!kept) {
        outcome.error = db.lastError(); // the record stays for the next try
        return outcome;
    }
    // A session still there was never committed: its files stay.
    if (session->size() == 0 && core::ProgramTree::safeComponent(entry->clsNo)
        && m_context.tree.onsitePhotoDir(entry->clsNo).ok()) {
        // The code is checked again here because it comes back from the journal file, not from the
        // caller.
        removeFiles(*entry, *kept, &outcome.filesLeft);
        outcome.cleaned.append(entry->clsNo);
    }
    // The journal goes whether or not every file was removed; a file that stays ends up in
    // filesLeft rather than in a retry.
    journal.remove(&outcome.error);
    return outcome;
}

CleanupOutcome SessionCleanup::clean(const QStringList& sessionCodes)
{
    // The interrupted session is not reported as cleaned here, so cleaned lists only the sessions
    // of this call.
    CleanupOutcome outcome = finishInterrupted();
    outcome.cleaned.clear();
    // An error stops the run only while the journal still exists; a failure that still removed it,
    // such as a damaged journal, lets the run go on with the error cleared.
    if (!outcome.error.isEmpty() && journal().exists())
        return outcome;
    outcome.error.clear();
    for (const QString& clsNo : sessionCodes) {
        // The code names the on-site photo folder: an empty or ".." code
        // would name data/paizhao itself or the data folder.
        if (!core::ProgramTree::safeComponent(clsNo) || !m_context.tree.onsitePhotoDir(clsNo).ok()) {
            outcome.refused.append(clsNo);
            continue;
        }
        // A database failure stops the loop; sessions after it are untouched and appear in neither
        // cleaned nor refused.
        if (!cleanSession(clsNo, &outcome.filesLeft, &outcome.error))
            break;
        outcome.cleaned.append(clsNo);
    }
    return outcome;
}

QString SessionCleanup::keptPhotosQuery()
{
    return QStringLiteral("SELECT stu_pic, stu_picdir FROM student WHERE stu_pic IS NOT NULL AND trim(stu_pic)<>''");
}

bool SessionCleanup::cleanSession(const QString& clsNo, QStringList* filesLeft, QString* error)
{
    core::db::Database& db = *m_context.database;
    auto failed = [&] {
        *error = db.lastError();
        return false;
    };

    core::db::Transaction transaction(db);
    if (!transaction.active())
        return failed();
    // Read before the deletes, since the photo names live in the student rows that are about to
    // go.
    const auto candidates = db.query(QStringLiteral("SELECT stu_pic, stu_picdir FROM student WHERE cls_no=?"), {clsNo});
    if (!candidates)
        return failed();
    const QString ofSession = QStringLiteral("SELECT stu_no FROM student WHERE cls_no=?");
    // Photo and status rows go first, while their subquery can still find the session's candidates
    // by cls_no; deleting student first would leave those rows behind.
    if (!db.exec(QStringLiteral("DELETE FROM photo WHERE stu_no IN (%1)").arg(ofSession), {clsNo})
        || !db.exec(QStringLiteral("DELETE FROM status WHERE stu_no IN (%1)").arg(ofSession), {clsNo})
        || !db.exec(QStringLiteral("DELETE FROM student WHERE cls_no=?"), {clsNo})
        || !db.exec(QStringLiteral("DELETE FROM class WHERE cls_no=?"), {clsNo}))
        return failed();
    // Every candidate left belongs to a kept session.
    const auto kept = db.query(keptPhotosQuery());
    if (!kept)
        return failed();
    // The files to remove are on the disk before the rows are gone for good.
    const CleanupJournal journal = this->journal();
    const CleanupJournal::Entry entry{clsNo, storedPhotos(*candidates)};
    // A journal that cannot be written returns before the commit, so no rows are removed without a
    // record of their files.
    if (!journal.write(entry, error))
        return false;
    // After a failed commit the rows remain, so the journal and its files stay unused; failed()
    // stores the database error first, and the journal removal may then replace it with its own.
    if (!transaction.commit()) {
        failed();
        journal.remove(error);
        return false;
    }
    // Returning false without an error leaves the journal for finishInterrupted, just as a crash
    // would.
    if (m_stopAfterCommit && m_stopAfterCommit(clsNo))
        return false;

    // kept was queried inside the transaction after the deletes, so it holds only candidates of
    // other sessions.
    removeFiles(entry, *kept, filesLeft);
    journal.remove(error);
    return true;
}

void SessionCleanup::removeFiles(const CleanupJournal::Entry& entry, const core::db::Rows& kept, QStringList* filesLeft)
{
    const core::ProgramTree& tree = m_context.tree;
    auto remove = [&](const QString& path, bool removed) {
        if (!removed)
            filesLeft->append(path);
    };

    // A link in place of the on-site folder is removed itself and never followed into.
    const QString onsite = tree.onsitePhotoDir(entry.clsNo).path;
    const QFileInfo onsiteInfo(onsite);
    if (onsiteInfo.isSymLink())
        remove(onsite, QFile::remove(onsite));
    else if (onsiteInfo.isDir())
        remove(onsite, QDir(onsite).removeRecursively());

    QSet<QString> names;
    for (const StoredPhoto& photo : entry.photos)
        names.insert(core::ProgramTree::nameOnDisk(photo.stuPic).toLower());
    QSet<QString> stillNamed;
    for (const StoredPhoto& photo : storedPhotos(kept)) {
        // Only kept photos whose name matches one being removed are looked up; their canonical
        // paths mark files that must stay, even when reached through another folder.
        if (names.contains(core::ProgramTree::nameOnDisk(photo.stuPic).toLower())) {
            const QString path = existingPhoto(tree, photo);
            if (!path.isEmpty())
                stillNamed.insert(sameFileKey(path));
        }
    }
    for (const StoredPhoto& photo : entry.photos) {
        const QString path = existingPhoto(tree, photo);
        // A file still named by a kept candidate stays; one that fails to delete is listed in
        // filesLeft.
        if (!path.isEmpty() && !stillNamed.contains(sameFileKey(path)))
            remove(path, QFile::remove(path));
    }
}

} // namespace exchange
