#include "core/paths/ProgramTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace core {

namespace {
const QString kData = QStringLiteral("data");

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
    return under(relative.split(u'/', Qt::SkipEmptyParts));
}

QString ProgramTree::dataDir() const { return under({kData}); }
QString ProgramTree::databaseFile() const { return under({kData, QStringLiteral("StuDB.dat")}); }
QString ProgramTree::compactionCopy() const { return under({kData, QStringLiteral("studb1.dat")}); }
QString ProgramTree::packageTemplate() const { return under({kData, QStringLiteral("outdb.dat")}); }
QString ProgramTree::picDir() const { return under({kData, QStringLiteral("pic")}); }
QString ProgramTree::paizhaoDir() const { return under({kData, QStringLiteral("paizhao")}); }
QString ProgramTree::cardPicDir() const { return under({kData, QStringLiteral("cardPic")}); }
QString ProgramTree::tmpDir() const { return under({QStringLiteral("tmp")}); }
QString ProgramTree::outputDir() const { return under({QStringLiteral("output")}); }
QString ProgramTree::cascadeFile() const { return under({QStringLiteral("haarcascade_frontalface_alt.xml")}); }
QString ProgramTree::settingsFile() const { return under({QStringLiteral("Candicam.ini")}); }
QString ProgramTree::modelsDir() const { return under({QStringLiteral("models")}); }
QString ProgramTree::componentRegistry() const { return under({QStringLiteral("components.ini")}); }

bool ProgramTree::safeComponent(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool ProgramTree::splitSubFolder(const QString& subFolder, QStringList* parts, QString* error)
{
    parts->clear();
    const QString trimmed = subFolder.trimmed();
    if (trimmed.isEmpty())
        return true;
    if (trimmed.startsWith(u'\\') || trimmed.startsWith(u'/')
        || (trimmed.size() >= 2 && trimmed.at(1) == u':')) {
        *error = unsafeNameError(subFolder);
        return false;
    }
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& raw : trimmed.split(separators)) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (!safeComponent(part)) {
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
    bool onDisk = QFileInfo::exists(base);
    for (const QString& part : relativeParts) {
        const QString exact = current + u'/' + part;
        if (onDisk && !QFileInfo::exists(exact)) {
            const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const QString& entry) {
                return entry.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (match != entries.cend()) {
                current += u'/' + *match;
                continue;
            }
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
    if (!splitSubFolder(stuPicDir, &parts, &error))
        return {{}, error};
    return {under(QStringList{kData, QStringLiteral("pic")} + parts), {}};
}

SafePath ProgramTree::registrationPhoto(const QString& stuPicDir, const QString& stuPic) const
{
    QStringList parts;
    QString error;
    if (!splitSubFolder(stuPicDir, &parts, &error))
        return {{}, error};
    if (!safeComponent(stuPic))
        return {{}, unsafeNameError(stuPic)};
    return {under(QStringList{kData, QStringLiteral("pic")} + parts + QStringList{stuPic}), {}};
}

SafePath ProgramTree::onsitePhotoDir(const QString& clsNo) const
{
    if (!safeComponent(clsNo))
        return {{}, unsafeNameError(clsNo)};
    return {under({kData, QStringLiteral("paizhao"), clsNo}), {}};
}

SafePath ProgramTree::onsitePhoto(const QString& clsNo, const QString& photoName) const
{
    if (!safeComponent(clsNo))
        return {{}, unsafeNameError(clsNo)};
    if (!safeComponent(photoName))
        return {{}, unsafeNameError(photoName)};
    return {under({kData, QStringLiteral("paizhao"), clsNo, photoName}), {}};
}

SafePath ProgramTree::cardPhoto(const QString& stuIdNo, const QString& extension) const
{
    const QString name = stuIdNo + extension;
    if (!safeComponent(stuIdNo) || !safeComponent(name))
        return {{}, unsafeNameError(stuIdNo)};
    return {under({kData, QStringLiteral("cardPic"), name}), {}};
}

} // namespace core
