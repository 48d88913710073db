/*
 * Resolves every path of the program folder from one cleaned absolute root. Existing entries are
 * found regardless of letter case. Each path getter passes its fixed parts to under, which hands
 * them to findExisting. Names from the database first go through nameOnDisk and safeComponent, by
 * way of storedComponent or splitSubFolder. When any part fails, the SafePath builders return an
 * empty path with a message; a missing entry keeps the spelling written here, so new files get the
 * canonical names.
 */
#include "core/paths/ProgramTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace core {

namespace {
const QString kData = QStringLiteral("data");

// Quotes the name as the caller gave it, before any trimming, so the operator sees the stored
// value.
QString unsafeNameError(const QString& name)
{
    return QStringLiteral("名称“%1”不能用作文件或文件夹名").arg(name);
}
} // namespace

ProgramTree::ProgramTree(QString root)
    : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
}

ProgramTree ProgramTree::ofExecutable()
{
    return ProgramTree(QCoreApplication::applicationDirPath());
}

QString ProgramTree::under(const QStringList& parts) const
{
    return findExisting(m_root, parts);
}

QString ProgramTree::existing(const QString& relative) const
{
    // SkipEmptyParts turns "data//pic/" into ["data", "pic"]; these parts do not pass through
    // safeComponent.
    return under(relative.split(u'/', Qt::SkipEmptyParts));
}

QString ProgramTree::dataDir() const
{
    return under({kData});
}
QString ProgramTree::databaseFile() const
{
    return under({kData, QStringLiteral("StuDB.dat")});
}
QString ProgramTree::compactionCopy() const
{
    return under({kData, QStringLiteral("studb1.dat")});
}
QString ProgramTree::packageTemplate() const
{
    return under({kData, QStringLiteral("outdb.dat")});
}
QString ProgramTree::picDir() const
{
    return under({kData, QStringLiteral("pic")});
}
QString ProgramTree::paizhaoDir() const
{
    return under({kData, QStringLiteral("paizhao")});
}
QString ProgramTree::cardPicDir() const
{
    return under({kData, QStringLiteral("cardPic")});
}
QString ProgramTree::photoSavesDir() const
{
    return under({kData, QStringLiteral("photo-saves")});
}
QString ProgramTree::tmpDir() const
{
    return under({QStringLiteral("tmp")});
}
QString ProgramTree::outputDir() const
{
    return under({QStringLiteral("output")});
}
QString ProgramTree::cascadeFile() const
{
    return under({QStringLiteral("haarcascade_frontalface_alt.xml")});
}
QString ProgramTree::settingsFile() const
{
    return under({QStringLiteral("Candicam.ini")});
}
QString ProgramTree::modelsDir() const
{
    return under({QStringLiteral("models")});
}
QString ProgramTree::componentRegistry() const
{
    return under({QStringLiteral("components.ini")});
}
QString ProgramTree::packageReader() const
{
    return under({QStringLiteral("package-reader")});
}

bool ProgramTree::safeComponent(const QString& name)
{
    // "." and ".." would name the folder itself or its parent rather than an entry in it.
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        // ':' keeps a drive form out of a component; code units below 0x20 and 0x7f (DEL) are the
        // control characters.
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString ProgramTree::nameOnDisk(const QString& name)
{
    qsizetype end = name.size();
    // "0101003.jpg  " stops at 'g' and gives "0101003.jpg"; ".." strips to empty, which
    // safeComponent then refuses.
    while (end > 0 && (name.at(end - 1) == u' ' || name.at(end - 1) == u'.'))
        --end;
    return name.left(end);
}

bool ProgramTree::storedComponent(const QString& name, QString* component, QString* error)
{
    *component = nameOnDisk(name);
    // The check runs on the stripped name, so a name of only dots and blanks fails as empty.
    if (safeComponent(*component))
        return true;
    *error = unsafeNameError(name);
    return false;
}

bool ProgramTree::splitSubFolder(const QString& subFolder, QStringList* parts, QString* error)
{
    // Cleared first so the result holds only this call's parts; after a failure it may still hold
    // the parts before the bad one.
    parts->clear();
    const QString trimmed = subFolder.trimmed();
    // A blank sub-folder is valid and adds no folders, so the photo lies in data/pic itself.
    if (trimmed.isEmpty())
        return true;
    // Refuses "\x", "/x" and drive forms such as "C:pic", which would leave the pic folder.
    if (trimmed.startsWith(u'\\') || trimmed.startsWith(u'/') || (trimmed.size() >= 2 && trimmed.at(1) == u':')) {
        *error = unsafeNameError(subFolder);
        return false;
    }
    // Either slash separates: "A01\B/C" gives A01, B, C.
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& raw : trimmed.split(separators)) {
        // Only a blank part is no folder; "." and ".." are refused.
        if (raw.trimmed().isEmpty())
            continue;
        QString part;
        QString ignored;
        // Each part is trimmed of surrounding blanks, then of trailing dots: " A01 ." becomes
        // "A01". The message names the whole sub-folder rather than the one part.
        if (!storedComponent(raw.trimmed(), &part, &ignored)) {
            *error = unsafeNameError(subFolder);
            return false;
        }
        parts->append(part);
    }
    return true;
}

QString ProgramTree::findExisting(const QString& base, const QStringList& relativeParts)
{
    QString current = base;
    // When base is missing, nothing is listed and the parts are simply joined.
    bool onDisk = QFileInfo::exists(base);
    for (const QString& part : relativeParts) {
        const QString exact = current + u'/' + part;
        // An exact spelling that exists wins; the folder is listed only when it is missing.
        if (onDisk && !QFileInfo::exists(exact)) {
            const QStringList entries =
                QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const QString& entry) {
                return entry.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (match != entries.cend()) {
                current += u'/' + *match;
                continue;
            }
            // No entry matched, so this folder does not exist and deeper parts are joined as
            // given. With root/Data on disk, {"data", "pic"} gives root/Data/pic even if pic is
            // absent.
            onDisk = false;
        }
        current = exact;
    }
    return current;
}

SafePath ProgramTree::registrationPhotoDir(const QString& stuPicDir) const
{
    QStringList parts;
    QString error;
    // An unsafe sub-folder yields an empty path, never data/pic.
    if (!splitSubFolder(stuPicDir, &parts, &error))
        return {{}, error};
    return {under(QStringList{kData, QStringLiteral("pic")} + parts), {}};
}

SafePath ProgramTree::registrationPhoto(const QString& stuPicDir, const QString& stuPic) const
{
    QStringList parts;
    QString name;
    QString error;
    // The photo name is checked only when the sub-folder passes; error holds the message of
    // whichever failed.
    if (!splitSubFolder(stuPicDir, &parts, &error) || !storedComponent(stuPic, &name, &error))
        return {{}, error};
    return {under(QStringList{kData, QStringLiteral("pic")} + parts + QStringList{name}), {}};
}

SafePath ProgramTree::onsitePhotoDir(const QString& clsNo) const
{
    QString folder;
    QString error;
    // A slash in the class number is refused, so it always makes exactly one folder under paizhao.
    if (!storedComponent(clsNo, &folder, &error))
        return {{}, error};
    return {under({kData, QStringLiteral("paizhao"), folder}), {}};
}

SafePath ProgramTree::onsitePhoto(const QString& clsNo, const QString& photoName) const
{
    QString folder;
    QString name;
    QString error;
    if (!storedComponent(clsNo, &folder, &error) || !storedComponent(photoName, &name, &error))
        return {{}, error};
    return {under({kData, QStringLiteral("paizhao"), folder, name}), {}};
}

SafePath ProgramTree::cardPhoto(const QString& stuIdNo, const QString& extension) const
{
    // The stored ID number names the file; the extension is the program's.
    QString stem;
    QString error;
    // The joined name is checked again because the extension is not stripped or checked on its
    // own. In that case storedComponent left error empty, so the message is built from stuIdNo.
    if (!storedComponent(stuIdNo, &stem, &error) || !safeComponent(stem + extension))
        return {{}, error.isEmpty() ? unsafeNameError(stuIdNo) : error};
    return {under({kData, QStringLiteral("cardPic"), stem + extension}), {}};
}

} // namespace core
