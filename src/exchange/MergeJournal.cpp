/*
 * Writes and reads the merge record as lines of compact JSON: a header object with the token, the
 * overwrite flag and the move count, then one three-element array per photo move. PhotoMove::place
 * turns a move's stored names into a source below the work folder and a checked destination
 * folder, optionally caching folder look-ups. The record is tied to the database by a merge_commit
 * table that markCommit fills inside the merge's transaction and committed queries. A record whose
 * token is absent from that table belongs to a merge that never committed.
 */
#include "exchange/MergeJournal.h"

#include "core/db/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace exchange {

namespace {

using core::ProgramTree;

// A package at the merge's own limits (300,000 candidates, a million photo
// rows) with long names stays below this.
constexpr qint64 kMaxJournalBytes = 512 * 1024 * 1024;

// The keys are shared by write and read, and read refuses a header lacking them, so renaming one
// makes records already on disk read as damaged.
const QString kToken = QStringLiteral("token");
const QString kOverwrite = QStringLiteral("overwrite");
const QString kMoves = QStringLiteral("moves");

// How each kind of move is written down.
const QList<std::pair<PhotoMove::Kind, QString>> kKindNames = {
    {PhotoMove::Kind::Registration, QStringLiteral("p")},
    {PhotoMove::Kind::Card, QStringLiteral("c")},
    {PhotoMove::Kind::Onsite, QStringLiteral("o")},
};

// An unknown kind is written as an empty name, which kindOf never matches, so read refuses such a
// record.
QString kindName(PhotoMove::Kind kind)
{
    for (const auto& [known, name] : kKindNames) {
        if (known == kind)
            return name;
    }
    return {};
}

std::optional<PhotoMove::Kind> kindOf(const QString& name)
{
    for (const auto& [kind, known] : kKindNames) {
        if (known == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace

bool PhotoMove::place(const ProgramTree& tree, Place* place, FolderCache* folders) const
{
    // The key joins the kind's number and the stored folder, e.g. "2/07" for an on-site move in
    // session 07, so the same folder text under two kinds is looked up apart. Without a cache,
    // every call looks up afresh.
    const auto folderOf = [&](const auto& lookUp) {
        if (!folders)
            return lookUp();
        const QString key = QString::number(int(kind)) + u'/' + folder;
        auto cached = folders->constFind(key);
        if (cached == folders->constEnd())
            cached = folders->insert(key, lookUp());
        return *cached;
    };
    QString file;
    QString unsafe;
    switch (kind) {
    case Kind::Registration: {
        QStringList parts;
        // The stored folder may hold sub-folders, which are split and checked; parts a and b with
        // file p.jpg give the source pic/a/b/p.jpg.
        if (!ProgramTree::splitSubFolder(folder, &parts, &unsafe)
            || !ProgramTree::storedComponent(name, &file, &unsafe))
            return false;
        *place = {(QStringList{QStringLiteral("pic")} + parts + QStringList{file}).join(u'/'),
                  folderOf([&] { return tree.registrationPhotoDir(folder); }), file};
        return true;
    }
    case Kind::Card:
        // The name with .jpg appended must pass safeComponent too, and only then is the suffix
        // added.
        if (!ProgramTree::storedComponent(name, &file, &unsafe)
            || !ProgramTree::safeComponent(file + QStringLiteral(".jpg")))
            return false;
        file += QStringLiteral(".jpg");
        *place = {QStringLiteral("cardpic/") + file, folderOf([&] {
                      return core::SafePath{tree.cardPicDir(), {}};
                  }),
                  file};
        return true;
    case Kind::Onsite: {
        // On-site photos lie in the folder of the candidate's session.
        QString session;
        if (!ProgramTree::storedComponent(folder, &session, &unsafe)
            || !ProgramTree::storedComponent(name, &file, &unsafe))
            return false;
        *place = {QStringLiteral("paizhao/") + session + u'/' + file,
                  folderOf([&] { return tree.onsitePhotoDir(folder); }), file};
        return true;
    }
    }
    // Reached only for a kind value outside the enum.
    return false;
}

MergeJournal::MergeJournal(const ProgramTree& tree)
    : m_file(tree.dataDir() + QStringLiteral("/merge.journal"), QStringLiteral("合并记录"), kMaxJournalBytes)
{
}

bool MergeJournal::exists() const
{
    return m_file.exists();
}

// A line for the header, then a line for each move: a record of a million
// moves is read a line at a time, never held as one document.
bool MergeJournal::write(const Entry& entry, QString* error) const
{
    // The header carries the move count so that read can refuse a record with lines missing or
    // added.
    QByteArray bytes =
        QJsonDocument(
            QJsonObject{{kToken, entry.token}, {kOverwrite, entry.overwrite}, {kMoves, qint64(entry.moves.size())}})
            .toJson(QJsonDocument::Compact);
    bytes += '\n';
    for (const PhotoMove& move : entry.moves) {
        bytes += QJsonDocument(QJsonArray{kindName(move.kind), move.folder, move.name}).toJson(QJsonDocument::Compact);
        bytes += '\n';
    }
    return m_file.write(bytes, error);
}

std::optional<MergeJournal::Entry> MergeJournal::read(QString* error) const
{
    QByteArray bytes;
    if (!m_file.read(&bytes, error))
        return std::nullopt;
    qsizetype from = 0;
    // Yields each line without its newline, including a last line that has none. A trailing
    // newline adds no empty line: "h\nm\n" gives h and m.
    auto nextLine = [&bytes, &from](QByteArray* line) {
        if (from >= bytes.size())
            return false;
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        *line = bytes.mid(from, end - from);
        from = end + 1;
        return true;
    };
    auto damaged = [&](const QString& why) {
        *error = m_file.damaged(why);
        return std::nullopt;
    };

    QByteArray line;
    // A missing or unparsable header leaves an empty object, which fails the checks below as
    // incomplete.
    const QJsonObject header = nextLine(&line) ? QJsonDocument::fromJson(line).object() : QJsonObject();
    const QJsonValue token = header.value(kToken);
    const QJsonValue overwrite = header.value(kOverwrite);
    // The count is -1 when absent or not an integer, so the check below rejects it.
    const qint64 count = header.value(kMoves).toInteger(-1);
    if (!token.isString() || token.toString().isEmpty() || !overwrite.isBool() || count < 0)
        return damaged(QStringLiteral("内容不完整"));
    Entry entry{token.toString(), overwrite.toBool(), {}};
    while (nextLine(&line)) {
        const QJsonArray fields = QJsonDocument::fromJson(line).array();
        // On a short or unparsable line, at(0) is undefined and gives an empty string, which
        // kindOf rejects.
        const auto kind = kindOf(fields.at(0).toString());
        if (fields.size() != 3 || !kind || !fields.at(1).isString() || !fields.at(2).isString())
            return damaged(QStringLiteral("照片名称无效"));
        entry.moves.append({*kind, fields.at(1).toString(), fields.at(2).toString()});
    }
    // A record with a different number of move lines than its header announced is refused.
    if (entry.moves.size() != count)
        return damaged(QStringLiteral("内容不完整"));
    return entry;
}

bool MergeJournal::remove(QString* error) const
{
    return m_file.remove(error);
}

QString MergeJournal::newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The token lies in a table of its own, made by the first merge: it is the
// merge's bookkeeping, not a part of the data that export or the forms read.
bool MergeJournal::markCommit(core::db::Database& database, const QString& token, QString* error)
{
    // The table keeps one row: the old token goes before the new one is inserted. Inside the
    // caller's transaction, the mark lands or rolls back with the merge's data.
    if (database.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS merge_commit(token TEXT NOT NULL)"))
        && database.exec(QStringLiteral("DELETE FROM merge_commit"))
        && database.exec(QStringLiteral("INSERT INTO merge_commit(token) VALUES(?)"), {token}))
        return true;
    *error = database.lastError();
    return false;
}

std::optional<bool> MergeJournal::committed(core::db::Database& database, const QString& token, QString* error)
{
    const auto table =
        database.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='merge_commit'"));
    if (!table) {
        *error = database.lastError();
        return std::nullopt;
    }
    // A database that never merged has no merge_commit table; that is a plain "not committed", not
    // an error.
    if (table->isEmpty())
        return false;
    const auto marked = database.query(QStringLiteral("SELECT 1 FROM merge_commit WHERE token=?"), {token});
    if (!marked) {
        *error = database.lastError();
        return std::nullopt;
    }
    // Only the last marked token is held, so a token is reported committed only while its merge is
    // the latest to mark one.
    return !marked->isEmpty();
}

} // namespace exchange
