#include "exchange/MergeFinish.h"

#include "core/context/ProgramContext.h"
#include "core/paths/FolderIndex.h"
#include "exchange/MergeJournal.h"
#include "exchange/PackageFiles.h"
#include "platform/files/ReplaceFile.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <cstdio>

namespace exchange {

namespace {

Q_LOGGING_CATEGORY(lcMerge, "candicam.exchange.merge")

using core::ProgramTree;

QString systemError()
{
    return QString::fromStdString(platform::files::systemError());
}

// Whether the package's file source goes to target: it is there and target
// is free or to be replaced.
bool takes(const QString& source, const QString& target, bool replace)
{
    return isPlainFile(source) && (replace || !QFileInfo::exists(target));
}

// Puts the package's file source in place of target: a new file, or, when
// replace is set, over an existing one. The unpacked file itself is renamed
// into place (the work folder is emptied once the moves are done); across
// file systems it is copied beside the target, flushed and renamed over it.
// A file the package lacks, or one already taken, changes nothing: done
// again, the moves change nothing more. *moved tells whether the file took
// its place; false with *error.
bool takeOver(const QString& source, const QString& target, bool replace, bool* moved, QString* error)
{
    *moved = false;
    if (!takes(source, target, replace))
        return true;
    const QString folder = QFileInfo(target).path();
    if (!isPlainFolder(folder) && !QDir().mkpath(folder)) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(folder);
        return false;
    }
    const QByteArray encodedTarget = QFile::encodeName(target);
    if (std::rename(QFile::encodeName(source).constData(), encodedTarget.constData()) == 0) {
        *moved = true;
        return true;
    }
    if (errno != EXDEV) {
        *error = systemError();
        return false;
    }
    const std::string temporary = platform::files::temporaryBeside(encodedTarget.toStdString());
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(temporary)));
    QFile file(source);
    if (!file.copy(QFile::decodeName(QByteArray::fromStdString(temporary)))) {
        *error = file.errorString();
        return false;
    }
    // The copy is a new file that no flush before the commit covered.
    std::string reason;
    if (!platform::files::commitFinished(temporary, encodedTarget.toStdString(), &reason)) {
        *error = QString::fromStdString(reason);
        return false;
    }
    *moved = true;
    return true;
}

// Makes the moves of one merge into the photo folders.
class PhotoMover {
public:
    PhotoMover(const ProgramTree& tree, bool overwrite)
        : m_tree(tree)
        , m_overwrite(overwrite)
    {
        QDir().mkpath(tree.picDir());
        QDir().mkpath(tree.paizhaoDir());
    }

    // The unpacked file that move would put in place; empty when none.
    QString source(const PhotoMove& move)
    {
        PhotoMove::Place place;
        if (!move.place(m_tree, &place, &m_folders) || !place.folder.ok())
            return {};
        const core::FolderIndex::Found target = m_index.resolve(place.folder.path, {place.name});
        const QString source = m_tree.tmpDir() + u'/' + place.source;
        if (!takes(source, target.path, m_overwrite))
            return {};
        // A second move to the same name finds it taken, as when moving.
        if (!target.exists)
            m_index.added(place.folder.path, place.name, false);
        return source;
    }

    void move(const PhotoMove& move, QStringList* skipped)
    {
        PhotoMove::Place place;
        if (!move.place(m_tree, &place, &m_folders))
            return;
        if (!place.folder.ok()) {
            skipped->append(QStringLiteral("照片%1：%2").arg(place.source, place.folder.error));
            return;
        }
        // A name is found without regard to letter case, as ProgramTree
        // finds it, without listing a folder of thousands of photos for
        // every file.
        const core::FolderIndex::Found target = m_index.resolve(place.folder.path, {place.name});
        const bool folderThere = isPlainFolder(place.folder.path);
        QString error;
        bool moved = false;
        if (!takeOver(m_tree.tmpDir() + u'/' + place.source, target.path, m_overwrite, &moved, &error)) {
            skipped->append(QStringLiteral("照片%1：%2").arg(place.source, error));
            return;
        }
        if (!moved)
            return;
        if (!target.exists)
            m_index.added(place.folder.path, place.name, false);
        m_changed.insert(target.path);
        if (!folderThere)
            m_changed.insert(place.folder.path);
    }

    // The new names reach the disk before the record of the moves goes; a
    // folder that cannot be flushed is logged (its files are in place).
    void sync() const
    {
        QSet<QString> folders;
        for (const QString& path : m_changed) {
            const QString folder = QFileInfo(path).path();
            if (folders.contains(folder))
                continue;
            folders.insert(folder);
            std::string reason;
            if (!platform::files::syncFolderOf(QFile::encodeName(path).toStdString(), &reason))
                qCWarning(lcMerge, "cannot flush %s: %s", qUtf8Printable(folder), reason.c_str());
        }
    }

private:
    const ProgramTree& m_tree;
    bool m_overwrite;
    core::FolderIndex m_index;
    PhotoMove::FolderCache m_folders;
    // Files and folders that took a new name; their folders are flushed.
    QSet<QString> m_changed;
};

void log(const MergeFinish& outcome)
{
    if (outcome.finished)
        qCInfo(lcMerge, "the photos of a committed merge are in place; its record is removed");
    for (const QString& line : outcome.skipped)
        qCWarning(lcMerge, "photo not taken over: %s", qUtf8Printable(line));
    if (!outcome.error.isEmpty())
        qCWarning(lcMerge, "merge record: %s", qUtf8Printable(outcome.error));
}

} // namespace

MergeFinish finishInterruptedMerge(core::ProgramContext& context)
{
    MergeFinish outcome;
    const MergeJournal journal(context.tree);
    if (!journal.exists())
        return outcome;
    outcome.found = true;
    // Nothing is moved on a damaged record's word: it is dropped.
    const auto entry = journal.read(&outcome.error);
    if (entry) {
        const auto committed =
            context.database ? MergeJournal::committed(*context.database, entry->token, &outcome.error) : std::nullopt;
        if (!committed) {
            if (!context.database)
                outcome.error = QStringLiteral("数据库未打开");
            log(outcome);
            return outcome;
        }
        if (*committed) {
            PhotoMover mover(context.tree, entry->overwrite);
            for (const PhotoMove& move : entry->moves)
                mover.move(move, &outcome.skipped);
            mover.sync();
            outcome.finished = true;
        }
    }
    journal.remove(&outcome.error);
    log(outcome);
    return outcome;
}

QStringList photosToPlace(const core::ProgramTree& tree, const MergeJournal::Entry& entry)
{
    PhotoMover mover(tree, entry.overwrite);
    QStringList sources;
    for (const PhotoMove& move : entry.moves) {
        const QString source = mover.source(move);
        if (!source.isEmpty())
            sources.append(source);
    }
    return sources;
}

bool clearWorkFolder(const core::ProgramTree& tree, QString* error)
{
    const MergeJournal journal(tree);
    if (journal.exists()) {
        *error = QStringLiteral("上次数据合并的照片尚未放好，工作文件夹暂不清空（%1）").arg(journal.path());
        return false;
    }
    QString failed;
    if (emptyWorkFolder(tree.tmpDir(), &failed))
        return true;
    *error = QStringLiteral("无法清空或创建工作文件夹 %1").arg(failed);
    return false;
}

} // namespace exchange
