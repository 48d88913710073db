#pragma once

#include "core/reporting/ReportMessages.h"
#include "core/stamps/RecordStamps.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace core {

class ProgramTree;
namespace db {
struct Rows;
}

// Where the two reports of an on-site photo (the online reporting and the
// desk's automatic upload) decide differently.
struct PhotoReportRules {
    // A stamp or mark never written (Null): the online reporting fails it,
    // the desk's upload passes it.
    MissingStamp missingStamp = MissingStamp::Fails;
    // A candidate status that is Null: sent empty by the online reporting,
    // as 0 by the desk's upload.
    bool nullStatusAsZero = false;
};

// The photo record of the on-site photo in `row` of rows, whose bytes the
// caller has read. The rows carry the columns stu_no, stu_status, cls_no,
// examunit_no, stu_pic, stu_picdir and PhotoMark of the candidate and
// photo_time, photo_name, clipX, clipY, stamp1, stamp2, Similarity and
// Mark_Similarity of the photo. stat is the candidate's status, or -1 when
// the photo's stamp or the registration photo's mark does not prove its file
// (a registration photo that is gone or cannot be read proves no mark).
// exmno and areano are the caller's. nullopt with *error when a stamp cannot
// be computed.
std::optional<XMLupPhotoData> photoRecordOf(CEncrypt& encrypt, const ProgramTree& tree, const db::Rows& rows,
                                            qsizetype row, const QByteArray& photo, const PhotoReportRules& rules,
                                            QString* error);

} // namespace core
