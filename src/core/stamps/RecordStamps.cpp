/*
 * Builds and checks the stamps kept with photo, status and student rows, all through
 * CEncrypt::GetResponseCode. Each stamp's code and key are assembled from the record's fields.
 * File-based stamps first take the file's check code with FileCheckCode, and that code becomes the
 * generator's code text. A check recomputes the stamp from the same inputs and compares it with
 * the stored text through compare. A failure to read a file or a refusal by the constants comes
 * back as nullopt with *error set.
 */
#include "core/stamps/RecordStamps.h"

#include "core/stamps/FileCheckCode.h"
#include "core/text/Blanks.h"

namespace core {

namespace {

std::optional<QString> stampOfFile(CEncrypt& encrypt, const QString& path, const QString& key, QString* error)
{
    const std::optional<QString> code = FileCheckCode(path, error);
    if (!code)
        return std::nullopt;
    return encrypt.GetResponseCode(*code, key, error);
}

// A Null stored value counts as the caller's MissingStamp says. Any stored text must equal the
// expected stamp exactly. GetResponseCode never returns an empty stamp, so an empty stored text
// always counts as changed.
StampCheck compare(const QString& expected, const StoredText& stored, MissingStamp missing)
{
    if (!stored)
        return missing == MissingStamp::Passes ? StampCheck::Intact : StampCheck::Changed;
    return *stored == expected ? StampCheck::Intact : StampCheck::Changed;
}

// Checks a stamp of a file. The file is read first: a file that cannot be read
// is a failure whatever the stored stamp holds.
std::optional<StampCheck> checkFileStamp(CEncrypt& encrypt, const QString& path, const QString& key,
                                         const StoredText& stored, MissingStamp missing, QString* error)
{
    // The file is read before the stored value is looked at. As a result, a file that cannot be
    // read gives nullopt even when the stored stamp is Null.
    const std::optional<QString> expected = stampOfFile(encrypt, path, key, error);
    if (!expected)
        return std::nullopt;
    return compare(*expected, stored, missing);
}

} // namespace

std::optional<PhotoStamp> PhotoStamp::make(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                           const TickSource& ticks, QString* error)
{
    // The file is read before the tick is taken, so a read failure returns without reading the
    // tick source.
    const std::optional<QString> code = FileCheckCode(photoPath, error);
    if (!code)
        return std::nullopt;
    return fromCheckCode(encrypt, *code, stuNo, ticks.tickCount(), error);
}

std::optional<PhotoStamp> PhotoStamp::fromCheckCode(CEncrypt& encrypt, const QString& checkCode, const QString& stuNo,
                                                    qint32 tick, QString* error)
{
    PhotoStamp stamp;
    // The key is the tick text followed by stu_no. For example, tick 1234 with stu_no "A1" gives
    // the key "1234A1".
    stamp.stamp1 = tickText(tick);
    const std::optional<QString> stamp2 = encrypt.GetResponseCode(checkCode, stamp.stamp1 + stuNo, error);
    if (!stamp2)
        return std::nullopt;
    stamp.stamp2 = *stamp2;
    return stamp;
}

std::optional<StampCheck> PhotoStamp::check(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                            const StoredText& stamp1, const StoredText& stamp2, MissingStamp missing,
                                            QString* error)
{
    const std::optional<QString> code = FileCheckCode(photoPath, error);
    if (!code)
        return std::nullopt;
    return checkCode(encrypt, *code, stuNo, stamp1, stamp2, missing, error);
}

std::optional<StampCheck> PhotoStamp::checkCode(CEncrypt& encrypt, const QString& checkCode, const QString& stuNo,
                                                const StoredText& stamp1, const StoredText& stamp2,
                                                MissingStamp missing, QString* error)
{
    // The stored stamp1 is trimmed before it is joined to stu_no, so it rebuilds the same key that
    // fromCheckCode used. A Null stamp1 leaves only stu_no as the key.
    const QString key = trimBlanks(stamp1.value_or(QString())) + stuNo;
    const std::optional<QString> expected = encrypt.GetResponseCode(checkCode, key, error);
    if (!expected)
        return std::nullopt;
    return compare(*expected, stamp2, missing);
}

std::optional<StatusStamp> StatusStamp::make(CEncrypt& encrypt, const QString& stuNo, int verdict,
                                             const TickSource& ticks, QString* error)
{
    StatusStamp stamp;
    stamp.stamp1 = tickText(ticks.tickCount());
    // Here the tick text itself is the code, so its characters set the stamp's length. Tick -1234
    // gives five digits, with the minus sign as the seed's sign.
    const std::optional<QString> stamp2 =
        encrypt.GetResponseCode(stamp.stamp1, stuNo + QString::number(verdict), error);
    if (!stamp2)
        return std::nullopt;
    stamp.stamp2 = *stamp2;
    return stamp;
}

std::optional<StampCheck> StatusStamp::check(CEncrypt& encrypt, const QString& stuNo, const QString& verdictText,
                                             const StoredText& stamp1, const StoredText& stamp2, MissingStamp missing,
                                             QString* error)
{
    // A Null stamp2 is settled by the MissingStamp rule alone, so stamp1 is never read. The
    // expected text passed to compare is then unused.
    if (!stamp2)
        return compare(QString(), stamp2, missing);
    QString failure;
    // The error goes to a local text first, because only a refusal by the constants is passed to
    // the caller. A Null stamp1 becomes an empty code, which cannot seed the generator.
    const std::optional<QString> expected =
        encrypt.GetResponseCode(stamp1.value_or(QString()), stuNo + verdictText, &failure);
    if (!expected) {
        // Broken constants are a fault of the installation, not of the row.
        if (!encrypt.constants().isValid()) {
            if (error)
                *error = failure;
            return std::nullopt;
        }
        return StampCheck::Changed;
    }
    return compare(*expected, stamp2, missing);
}

std::optional<QString> RegistrationPhotoMark::make(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                                   QString* error)
{
    // The file's check code is signed with stu_no alone as the key.
    return stampOfFile(encrypt, photoPath, stuNo, error);
}

std::optional<QString> RegistrationPhotoMark::fromCheckCode(CEncrypt& encrypt, const QString& checkCode,
                                                            const QString& stuNo, QString* error)
{
    return encrypt.GetResponseCode(checkCode, stuNo, error);
}

std::optional<StampCheck> RegistrationPhotoMark::check(CEncrypt& encrypt, const QString& photoPath,
                                                       const QString& stuNo, const StoredText& mark,
                                                       MissingStamp missing, QString* error)
{
    return checkFileStamp(encrypt, photoPath, stuNo, mark, missing, error);
}

std::optional<QString> SimilarityMark::make(CEncrypt& encrypt, const QString& photoPath, int similarity,
                                            const QString& stuNo, QString* error)
{
    // The key is the similarity followed by stu_no. For example, 87 with "A1" gives "87A1". check
    // must build the same key from the stored similarity.
    return stampOfFile(encrypt, photoPath, QString::number(similarity) + stuNo, error);
}

std::optional<QString> SimilarityMark::fromCheckCode(CEncrypt& encrypt, const QString& checkCode, int similarity,
                                                     const QString& stuNo, QString* error)
{
    return encrypt.GetResponseCode(checkCode, QString::number(similarity) + stuNo, error);
}

std::optional<StampCheck> SimilarityMark::check(CEncrypt& encrypt, const QString& photoPath, int similarity,
                                                const QString& stuNo, const StoredText& mark, MissingStamp missing,
                                                QString* error)
{
    return checkFileStamp(encrypt, photoPath, QString::number(similarity) + stuNo, mark, missing, error);
}

} // namespace core
