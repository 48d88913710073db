/*
 * Gives each protocol message its XML text by adding its fields to a ReportMessage in a fixed
 * element order. Optional numbers, booleans, times and crop offsets go through the reportvalue
 * forms, so a missing value becomes an empty element. The order of the add() calls is the order of
 * the elements in the posted text, so moving a line changes what the server receives.
 */
#include "core/reporting/ReportMessages.h"

namespace core {

namespace rv = reportvalue;

QString XMLTestConnect::text() const
{
    // This message has no fields, so its body is the same single element every time.
    return ReportMessage().add(QStringLiteral("serverS"), QStringLiteral("123")).text();
}

QString XMLupBMData::text() const
{
    // Both photo elements are always present, ImageData1 before ImageData, and either is an empty
    // element when its photo was not filled in.
    return ReportMessage()
        .add(QStringLiteral("stu_sno"), stu_sno)
        .add(QStringLiteral("stu_no"), stu_no)
        .add(QStringLiteral("stu_name"), stu_name)
        .add(QStringLiteral("stu_sex"), stu_sex)
        .add(QStringLiteral("stu_id_no"), stu_id_no)
        .add(QStringLiteral("unit_no"), unit_no)
        .add(QStringLiteral("unit_name"), unit_name)
        .add(QStringLiteral("stu_status"), rv::integer(stu_status))
        .add(QStringLiteral("stu_enabled"), rv::boolean(stu_enabled))
        .add(QStringLiteral("stu_pic"), stu_pic)
        .add(QStringLiteral("stu_picdir"), stu_picdir)
        .add(QStringLiteral("cls_no"), cls_no)
        .add(QStringLiteral("stu_seat"), rv::integer(stu_seat))
        .add(QStringLiteral("examunit_no"), examunit_no)
        .add(QStringLiteral("testername"), testername)
        .add(QStringLiteral("stu_tel"), stu_tel)
        .add(QStringLiteral("stu_addr"), stu_addr)
        .add(QStringLiteral("stu_post"), stu_post)
        .add(QStringLiteral("stu_email"), stu_email)
        .add(QStringLiteral("exmno"), exmno)
        .add(QStringLiteral("areano"), areano)
        .add(QStringLiteral("Exm_Subject"), Exm_Subject)
        .add(QStringLiteral("PhotoMark"), PhotoMark)
        .add(QStringLiteral("Test_Room"), Test_Room)
        .add(QStringLiteral("Explain"), Explain)
        .add(QStringLiteral("ImageData1"), ImageData1)
        .add(QStringLiteral("ImageData"), ImageData)
        .text();
}

QString XMLupPhotoData::text() const
{
    // exmno and areano come between clsno and testerno. photoRecordOf does not set them, so if the
    // caller does not fill them they go out as empty elements; a stat of -1 prints as -1, and no
    // value prints as empty.
    return ReportMessage()
        .add(QStringLiteral("lcStuno"), lcStuno)
        .add(QStringLiteral("stat"), rv::integer(stat))
        .add(QStringLiteral("photoTime"), rv::time(photoTime))
        .add(QStringLiteral("photoName"), photoName)
        .add(QStringLiteral("clipx"), rv::single(clipx))
        .add(QStringLiteral("clipy"), rv::single(clipy))
        .add(QStringLiteral("stamp1"), stamp1)
        .add(QStringLiteral("stamp2"), stamp2)
        .add(QStringLiteral("clsno"), clsno)
        .add(QStringLiteral("exmno"), exmno)
        .add(QStringLiteral("areano"), areano)
        .add(QStringLiteral("testerno"), testerno)
        .add(QStringLiteral("Similarity"), rv::integer(Similarity))
        .add(QStringLiteral("Mark_Similarity"), Mark_Similarity)
        .add(QStringLiteral("ImageData"), ImageData)
        .text();
}

QString XMLupCardPicData::text() const
{
    // Every field here is plain text, so no value form is applied.
    return ReportMessage()
        .add(QStringLiteral("lcStuno"), lcStuno)
        .add(QStringLiteral("stuIdNo"), stuIdNo)
        .add(QStringLiteral("clsno"), clsno)
        .add(QStringLiteral("exmno"), exmno)
        .add(QStringLiteral("areano"), areano)
        .add(QStringLiteral("testerno"), testerno)
        .add(QStringLiteral("ImageData"), ImageData)
        .text();
}

QString XMLYTData::text() const
{
    // stat is a plain number here, never optional, so the element always holds digits; an unset
    // stat prints as 0.
    return ReportMessage()
        .add(QStringLiteral("lcStuno"), lcStuno)
        .add(QStringLiteral("stat"), QString::number(stat))
        .text();
}

} // namespace core
