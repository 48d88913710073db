/*
 * Turns a grabbed still into a candidate's stored on-site photo. run() checks that the session
 * folder and the computer number can form a path, draws a free photo name and writes a
 * PhotoSaveNote. runNoted() then writes the still as BMP, converts it to JPEG, deletes the BMP,
 * takes the JPEG's check code and compares its face with the registration photo. Only when no
 * failure was recorded does it store the photo row and the student status in one transaction. A
 * later failure overwrites an earlier one in outcome.failure; the outside actions come through
 * PhotoSaveServices, whose continueAfter can stop the save between steps and leave the note on the
 * disk.
 */
#include "desk/PhotoSave.h"

#include "core/face/FaceComponent.h"
#include "core/imagelibrary/ImageLibrary.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"
#include "core/stamps/TickSource.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cmath>
#include <memory>

namespace desk {

namespace {

// Works in doubles, so hi - lo + 1 cannot overflow; generateDouble lies in [0,1), so the result
// never exceeds hi. With lo 10000000 and hi 99999999 the span is 90000000, and u = 0.5 gives
// 55000000.
qint32 drawUniform(qint32 lo, qint32 hi)
{
    // Seeded once from the clock; lo + floor(u * (hi - lo + 1)).
    static QRandomGenerator generator(quint32(QDateTime::currentMSecsSinceEpoch()));
    const double span = double(hi) - double(lo) + 1.0;
    return qint32(double(lo) + std::floor(generator.generateDouble() * span));
}

// The photo could not be written; reason is the system's.
QString notWritten(const QString& photo, const QString& reason)
{
    // The path is shown with the platform's separators.
    return QStringLiteral("无法写入照片 %1：%2").arg(QDir::toNativeSeparators(photo), reason);
}

// Keeps the last failure; a failure never reads as success for want of text.
void recordFailure(QString& failure, const QString& description)
{
    failure = description.isEmpty() ? QStringLiteral("未知错误") : description;
}

} // namespace

bool convertBmpToJpg(const core::ProgramTree& tree, const QString& bmp, const QString& jpg, QString* error)
{
    platform::ImvertiaLibrary& library = core::imageLibrary(tree);
    // Only a failed load returns false; whether the conversion worked is judged by the caller from
    // the JPEG on the disk.
    if (!library.load()) {
        *error = QString::fromStdString(library.lastError());
        return false;
    }
    // Paths pass through QFile::encodeName, the local 8-bit file-name encoding, to fit the
    // library's std::string interface.
    library.bmpToJpg(QFile::encodeName(bmp).toStdString(), QFile::encodeName(jpg).toStdString(), -1, 85);
    return true;
}

PhotoSaveServices PhotoSaveServices::standard(const core::ProgramContext& context)
{
    PhotoSaveServices services;
    services.randomInt = drawUniform;
    services.tick = [] { return core::MonotonicTickSource().tickCount(); };
    services.writeFile = writeWhole;
    // The tree and the registry are captured by value, so the lambdas hold no reference to
    // context.
    const core::ProgramTree tree = context.tree;
    services.bmpToJpg = [tree](const QString& bmp, const QString& jpg, QString* error) {
        return convertBmpToJpg(tree, bmp, jpg, error);
    };
    const QString registry = context.tree.componentRegistry();
    services.faceCompare = [registry](const QString& onsite, const QString& registration, const QString& cascade,
                                      QString* error) -> std::optional<int> {
        // One object per saved photo, released right after the call.
        const core::face::FaceScore score = core::face::FaceComponent::compareOnce(
            registry, onsite, registration, cascade, core::face::FaceComponent::Result::MustBeNumber);
        // Any end other than Scored is a failure carrying the component's own text.
        if (score.end != core::face::FaceScore::End::Scored) {
            *error = score.failure;
            return std::nullopt;
        }
        return score.similarity;
    };
    return services;
}

PhotoSave::PhotoSave(core::ProgramContext& context, PhotoSaveServices services)
    : m_context(context)
    , m_services(std::move(services))
{
}

// For computer "07" and draw 12345678 the name is "07-12345678.jpg"; it is drawn again while that
// name or "07-12345678.bmp" is in the listing. The listing is read once, so a file created after
// it is not seen, and the loop ends only when a free number is drawn.
QString PhotoSave::drawPhotoName(const QString& folder, const QString& computerNo)
{
    // Names are found without regard to letter case, as ProgramTree finds
    // them: the folder is read once. The still takes the photo's name with
    // ".bmp" while the save runs, so a photo of that name (one a merge
    // brought) would be written over: that name must be free as well.
    const QStringList taken =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (;;) {
        const QString stem =
            QStringLiteral("%1-%2").arg(computerNo).arg(m_services.randomInt(LowestNumber, HighestNumber));
        const QString name = stem + QStringLiteral(".jpg");
        if (!taken.contains(name, Qt::CaseInsensitive)
            && !taken.contains(stem + QStringLiteral(".bmp"), Qt::CaseInsensitive))
            return name;
    }
}

QString PhotoSave::registrationPhotoPath(const QString& stuNo, QString* failure)
{
    // Only the first student row by rowid is read.
    const auto rows = m_context.database->query(
        QStringLiteral("SELECT stu_pic, stu_picdir FROM student WHERE stu_no=? ORDER BY rowid LIMIT 1"), {stuNo});
    if (!rows) {
        recordFailure(*failure, m_context.database->lastError());
        return {};
    }
    // For an unknown candidate the component is given the picture folder with a trailing slash.
    if (rows->isEmpty())
        return m_context.tree.picDir() + u'/';
    const QString stuPic = rows->values[0][0].toString();
    const QString stuPicDir = rows->values[0][1].toString();
    if (stuPic.isEmpty()) {
        // The photo name is empty: the component gets the folder and reports it.
        const core::SafePath dir = m_context.tree.registrationPhotoDir(stuPicDir);
        if (!dir.ok()) {
            *failure = dir.error;
            return {};
        }
        return dir.path + u'/';
    }
    // When the path is not usable the failure is set, and the caller skips the comparison when the
    // returned path is empty.
    const core::SafePath path = m_context.tree.registrationPhoto(stuPicDir, stuPic);
    if (!path.ok())
        *failure = path.error;
    return path.path;
}

bool PhotoSave::storeRows(const PhotoSaveRequest& request, const QString& photoName, const QString& checkCode,
                          int similarity, QString* failure)
{
    QString error;
    // Missing stamp constants stop the save before any database write.
    auto constants = core::StampConstants::fromSettings(m_context.settings, &error);
    if (!constants) {
        recordFailure(*failure, error);
        return false;
    }
    core::CEncrypt encrypt(*constants);
    // The similarity mark is computed only when the stamp succeeded; either failure leaves its
    // error as the save's failure.
    const auto stamp = core::PhotoStamp::fromCheckCode(encrypt, checkCode, request.stuNo, m_services.tick(), &error);
    const auto mark = stamp ? core::SimilarityMark::fromCheckCode(encrypt, checkCode, similarity, request.stuNo, &error)
                            : std::nullopt;
    if (!stamp || !mark) {
        recordFailure(*failure, error);
        return false;
    }

    // The photo row and the status change go together or not at all.
    core::db::Database& db = *m_context.database;
    core::db::Transaction transaction(db);
    // Each step runs only when the one before it succeeded, and the commit comes last, so a
    // failure in either statement commits neither.
    const bool ok = transaction.active()
        && db.exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY, stamp1, stamp2, "
                                  "Similarity, Mark_Similarity) VALUES(?,?,?,?,?,?,?,?,?)"),
                   {request.stuNo, QDateTime::currentDateTime(), photoName, double(request.clipX),
                    double(request.clipY), stamp->stamp1, stamp->stamp2, similarity, *mark})
        && db.exec(QStringLiteral("UPDATE student SET stu_enabled=1, stu_status=4 WHERE stu_no=?"), {request.stuNo})
        && transaction.commit();
    if (!ok)
        recordFailure(*failure, db.lastError());
    return ok;
}

bool PhotoSave::goesOnAfter(PhotoSaveStep step) const
{
    // When continueAfter is unset, every step goes on.
    return !m_services.continueAfter || m_services.continueAfter(step);
}

PhotoSaveOutcome PhotoSave::run(const PhotoSaveRequest& request)
{
    PhotoSaveOutcome outcome;
    QString& failure = outcome.failure;

    // Names from the database become parts of paths: check them first.
    const core::SafePath folder = m_context.tree.onsitePhotoDir(request.clsNo);
    // The computer number is checked in a sample name of the final shape; eight zeros stand for
    // the drawn part, which always has eight digits between LowestNumber and HighestNumber.
    if (!folder.ok() || !core::ProgramTree::safeComponent(request.computerNo + QStringLiteral("-00000000.jpg"))) {
        // A bad folder reports the folder's own error first.
        failure = folder.ok() ? QStringLiteral("考点机号“%1”不能用作文件名").arg(request.computerNo) : folder.error;
        return outcome;
    }
    outcome.photoName = drawPhotoName(folder.path, request.computerNo);

    QString reason;
    // The note naming the photo is written before runNoted creates any file, so that an
    // interrupted save can be found.
    const auto note =
        PhotoSaveNote::write(m_context.tree, request.clsNo, outcome.photoName, m_services.writeFile, &reason);
    if (!note) {
        failure = notWritten(folder.path + u'/' + outcome.photoName, reason);
        outcome.writingFailed = true;
        return outcome;
    }
    // The note is removed only when runNoted returned true; a save cut short by continueAfter
    // leaves it behind.
    if (runNoted(request, folder.path, outcome))
        note->remove();
    return outcome;
}

bool PhotoSave::runNoted(const PhotoSaveRequest& request, const QString& folder, PhotoSaveOutcome& outcome)
{
    QString& failure = outcome.failure;
    if (!goesOnAfter(PhotoSaveStep::Noted))
        return false;

    const QString jpgPath = folder + u'/' + outcome.photoName;
    // chopped(4) drops ".jpg", so the still is written next to the photo with the same stem.
    const QString bmpPath = jpgPath.chopped(4) + QStringLiteral(".bmp");
    QString reason;
    // The parent folder is made first, then the session folder itself.
    if (!makeFolder(QFileInfo(folder).path(), &reason) || !makeFolder(folder, &reason)) {
        failure = QStringLiteral("无法创建文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), reason);
        outcome.writingFailed = true;
        // True here means the save ended with a failure rather than being cut short, so run
        // removes the note.
        return true;
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    // The still is encoded as BMP in memory; if encoding fails, reason is filled and the file
    // write is skipped.
    buffer.open(QIODevice::WriteOnly);
    if (!request.still.save(&buffer, "BMP"))
        reason = QStringLiteral("无法生成位图");
    if (!reason.isEmpty() || !m_services.writeFile(bmpPath, bmp, false, &reason)) {
        failure = notWritten(jpgPath, reason);
        outcome.writingFailed = true;
        return true;
    }
    if (!goesOnAfter(PhotoSaveStep::StillWritten))
        return false;

    QString error;
    // A failed conversion is recorded but the save goes on; whether the JPEG exists decides what
    // comes next.
    if (!m_services.bmpToJpg(bmpPath, jpgPath, &error))
        recordFailure(failure, error);
    if (!goesOnAfter(PhotoSaveStep::Converted))
        return false;
    // The BMP is removed whether or not the conversion worked, and a failed removal replaces any
    // earlier failure.
    if (QFileInfo::exists(bmpPath) && !QFile::remove(bmpPath))
        failure = QStringLiteral("无法删除文件 %1").arg(QDir::toNativeSeparators(bmpPath));

    // Without the photo there is nothing to compare or to store.
    const QString checkCode =
        QFileInfo::exists(jpgPath) ? core::FileCheckCode(jpgPath, &failure).value_or(QString()) : QString();
    if (!checkCode.isEmpty()) {
        const QString registration = registrationPhotoPath(request.stuNo, &failure);
        // A path that could not be formed goes to no component: its reason
        // stays the save's message instead of the component's complaint.
        if (!registration.isEmpty()) {
            error.clear();
            const std::optional<int> similarity =
                m_services.faceCompare(jpgPath, registration, m_context.tree.cascadeFile(), &error);
            if (similarity)
                outcome.similarity = *similarity;
            else
                recordFailure(failure, error);
        }
    }
    if (!goesOnAfter(PhotoSaveStep::Compared))
        return false;

    // Any recorded failure ends the save with nothing written to the database, even when a
    // similarity was obtained.
    if (!failure.isEmpty())
        return true;
    // photoMissing is set only when nothing failed but there was no JPEG to code.
    if (checkCode.isEmpty()) {
        outcome.photoMissing = true;
        return true;
    }
    outcome.stored = storeRows(request, outcome.photoName, checkCode, outcome.similarity, &failure);
    // A failed store counts as a writing failure, so its message stands alone.
    outcome.writingFailed = !outcome.stored;
    // The Stored step is asked too, so the save can be stopped after the commit with the note
    // still on the disk.
    return goesOnAfter(PhotoSaveStep::Stored);
}

} // namespace desk
