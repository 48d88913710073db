/*
 * Builds the on-site photo message for one row of a photo query. It first checks the photo's own
 * stamp and then, when the rules call for it, the candidate's registration-photo mark, before
 * filling the remaining fields and the Base64 image. A check that fails sets stat to -1. A check
 * that cannot be computed makes the whole record nullopt, with *error left by that check.
 */
#include "core/reporting/PhotoReport.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/reporting/RegistrationRecord.h"
#include "core/reporting/clsB64.h"
#include "core/stamps/FileCheckCode.h"

#include <QFileInfo>

namespace core {

namespace {

namespace rc = reportcolumn;

// StoredText() stands for Null, so a stamp that was never written stays apart from an empty one;
// the mark test below reads it as absent.
StoredText stored(const QVariant& value)
{
    return value.isNull() ? StoredText() : StoredText(value.toString());
}

// Does the registration photo prove the candidate's mark? nullopt with
// *error when the mark cannot be computed.
std::optional<StampCheck> registrationMarkCheck(CEncrypt& encrypt, const SafePath& registration, const QString& stuNo,
                                                const StoredText& mark, QString* error)
{
    // A registration path that failed its safety check, or that names no file, gives no check
    // code, so it counts as Changed and not as an error.
    const std::optional<QString> code =
        registration.ok() && QFileInfo(registration.path).isFile() ? FileCheckCode(registration.path) : std::nullopt;
    if (!code)
        return StampCheck::Changed;
    const std::optional<QString> expected = RegistrationPhotoMark::fromCheckCode(encrypt, *code, stuNo, error);
    if (!expected)
        return std::nullopt;
    return mark == *expected ? StampCheck::Intact : StampCheck::Changed;
}

} // namespace

std::optional<XMLupPhotoData> photoRecordOf(CEncrypt& encrypt, const ProgramTree& tree, const db::Rows& rows,
                                            qsizetype row, const QByteArray& photo, const PhotoReportRules& rules,
                                            QString* error)
{
    const auto value = [&](const char* column) { return rows.value(int(row), QLatin1String(column)); };
    XMLupPhotoData message;
    message.lcStuno = rc::text(value("stu_no"));
    message.stat = rc::integer(value("stu_status"));
    // A Null or non-numeric status becomes 0 only under the desk's rules; with nullStatusAsZero
    // false it is sent as an empty stat element.
    if (!message.stat && rules.nullStatusAsZero)
        message.stat = 0;

    const auto photoCheck =
        PhotoStamp::checkCode(encrypt, checkCodeOfBytes(photo), message.lcStuno, stored(value("stamp1")),
                              stored(value("stamp2")), rules.missingStamp, error);
    if (!photoCheck)
        return std::nullopt;
    if (*photoCheck == StampCheck::Changed)
        message.stat = -1;
    const StoredText mark = stored(value("PhotoMark"));
    // The mark is checked only when the photo stamp passed, and only when there is a mark or
    // missing marks fail. With the desk's rules, a Null PhotoMark never looks at the registration
    // photo.
    if (message.stat != -1 && (mark || rules.missingStamp == MissingStamp::Fails)) {
        const auto markCheck = registrationMarkCheck(
            encrypt, tree.registrationPhoto(rc::text(value("stu_picdir")), rc::text(value("stu_pic"))), message.lcStuno,
            mark, error);
        if (!markCheck)
            return std::nullopt;
        if (*markCheck == StampCheck::Changed)
            message.stat = -1;
    }

    message.photoTime = rc::time(value("photo_time"));
    message.photoName = rc::text(value("photo_name"));
    message.clipx = rc::real(value("clipX"));
    message.clipy = rc::real(value("clipY"));
    message.stamp1 = rc::text(value("stamp1"));
    message.stamp2 = rc::text(value("stamp2"));
    message.clsno = rc::text(value("cls_no"));
    message.testerno = rc::text(value("examunit_no"));
    message.Similarity = rc::integer(value("Similarity"));
    message.Mark_Similarity = rc::text(value("Mark_Similarity"));
    // The image goes out as Base64 of the bytes exactly as the caller read them, with no decoding
    // or re-encoding.
    QByteArray encoded;
    clsB64 b64;
    b64.Encode(photo, encoded);
    b64.ByteArrayToString(encoded, message.ImageData);
    return message;
}

} // namespace core
