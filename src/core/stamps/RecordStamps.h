#pragma once

#include "core/stamps/CEncrypt.h"
#include "core/stamps/TickSource.h"

#include <QString>
#include <optional>

namespace core {

// The stamps that prove an identity check: short digit texts from which a later
// check tells whether a photo file or a stored value was changed outside the
// system. Each is made once with its record and checked by recomputing it from
// the same inputs and comparing texts exactly.
//
// A stored column is passed as std::optional: nullopt for a value that was
// never written (Null), which is not the same as an empty text.
using StoredText = std::optional<QString>;

enum class StampCheck { Intact, Changed };

// How a stored stamp that holds no value counts. The features differ: the
// desk's upload and the export pass it, the online reporting and the automatic
// comparison fail it. An empty stored text always counts as changed.
enum class MissingStamp { Passes, Fails };

// Photo stamp of a `photo` row: stamp1 is the tick text at the save, stamp2
// the stamp of the on-site photo file's check code under stamp1 + stu_no.
struct PhotoStamp {
    QString stamp1;
    QString stamp2;

    // nullopt with *error when the photo file cannot be read.
    static std::optional<PhotoStamp> make(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                          const TickSource& ticks, QString* error = nullptr);
    // The same from the photo file's check code, taken once by a caller that
    // makes several stamps of one file.
    static std::optional<PhotoStamp> fromCheckCode(CEncrypt& encrypt, const QString& checkCode, const QString& stuNo,
                                                   qint32 tick, QString* error = nullptr);

    // Blanks around the stored stamp1 are ignored (a tick text has none).
    // nullopt with *error when the photo file cannot be read.
    static std::optional<StampCheck> check(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                           const StoredText& stamp1, const StoredText& stamp2, MissingStamp missing,
                                           QString* error = nullptr);
    // The same from the photo file's check code, for a caller that has read
    // the file already.
    static std::optional<StampCheck> checkCode(CEncrypt& encrypt, const QString& checkCode, const QString& stuNo,
                                               const StoredText& stamp1, const StoredText& stamp2, MissingStamp missing,
                                               QString* error = nullptr);
};

// Verdict-log stamp of a `status` row: stamp1 is the tick text at the change,
// stamp2 the stamp of stamp1 under stu_no + the new verdict as decimal text.
struct StatusStamp {
    QString stamp1;
    QString stamp2;

    static std::optional<StatusStamp> make(CEncrypt& encrypt, const QString& stuNo, int verdict,
                                           const TickSource& ticks, QString* error = nullptr);

    // `verdictText` is the row's stu_status as stored. A stamp1 that cannot
    // seed the generator (Null, empty, not a number: rows made elsewhere)
    // cannot confirm a stored stamp2, so the row counts as changed.
    static std::optional<StampCheck> check(CEncrypt& encrypt, const QString& stuNo, const QString& verdictText,
                                           const StoredText& stamp1, const StoredText& stamp2, MissingStamp missing,
                                           QString* error = nullptr);
};

// Registration-photo mark (`student.PhotoMark`): the stamp of the registration
// photo file's check code under stu_no.
struct RegistrationPhotoMark {
    static std::optional<QString> make(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                       QString* error = nullptr);
    static std::optional<QString> fromCheckCode(CEncrypt& encrypt, const QString& checkCode, const QString& stuNo,
                                                QString* error = nullptr);
    static std::optional<StampCheck> check(CEncrypt& encrypt, const QString& photoPath, const QString& stuNo,
                                           const StoredText& mark, MissingStamp missing, QString* error = nullptr);
};

// Similarity mark (`photo.Mark_Similarity`): the stamp of the on-site photo
// file's check code under the similarity as decimal text + stu_no.
struct SimilarityMark {
    static std::optional<QString> make(CEncrypt& encrypt, const QString& photoPath, int similarity,
                                       const QString& stuNo, QString* error = nullptr);
    static std::optional<QString> fromCheckCode(CEncrypt& encrypt, const QString& checkCode, int similarity,
                                                const QString& stuNo, QString* error = nullptr);
    static std::optional<StampCheck> check(CEncrypt& encrypt, const QString& photoPath, int similarity,
                                           const QString& stuNo, const StoredText& mark, MissingStamp missing,
                                           QString* error = nullptr);
};

} // namespace core
