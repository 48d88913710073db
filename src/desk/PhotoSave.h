#pragma once

#include "core/context/ProgramContext.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace desk {

// The outside parts of a photo save. The program uses standard(); tests
// replace single members.
struct PhotoSaveServices {
    // A whole number lo <= n <= hi.
    std::function<qint32(qint32 lo, qint32 hi)> randomInt;
    // The millisecond tick of the photo stamp.
    std::function<qint32()> tick;
    // BMP to JPEG (colour, quality 85). False with *error only when the
    // conversion could not be attempted; success is judged by the file.
    std::function<bool(const QString& bmp, const QString& jpg, QString* error)> bmpToJpg;
    // The face comparison: the similarity the component wrote, or nullopt
    // with *error holding the component's description of its failure.
    std::function<std::optional<int>(const QString& onsite, const QString& registration, const QString& cascade,
                                     QString* error)>
        faceCompare;

    static PhotoSaveServices standard(const core::ProgramContext& context);
};

// BMP to JPEG through the image library of the program folder (colour,
// quality 85). False with *error only when the library cannot be loaded;
// success is judged by the file.
bool convertBmpToJpg(const core::ProgramTree& tree, const QString& bmp, const QString& jpg, QString* error);

struct PhotoSaveRequest {
    QImage still;
    QString stuNo;
    QString clsNo;
    QString computerNo;
    float clipX = 0;
    float clipY = 0;
};

struct PhotoSaveOutcome {
    bool stored = false;
    // The description of the last failure; empty when nothing failed.
    QString failure;
    // The JPEG was not there after the conversion (and nothing failed).
    bool photoMissing = false;
    // Every step before the rows went well, so the rows were written (or
    // tried): a failure of the writing itself has no message of its own.
    bool storeAttempted = false;
    QString photoName; // "<computer>-<8 digits>.jpg"
    int similarity = 0;
};

// Turns a grabbed still into the candidate's on-site photo: the JPEG in the
// session's folder, the face-similarity score against the registration
// photo, the photo row with its stamps, and status 4 (photographed, not
// verified). Each step runs even when an earlier one failed; the last
// failure decides the outcome, and nothing is written to the database
// unless every step succeeded.
class PhotoSave {
public:
    static constexpr qint32 LowestNumber = 10000000;
    static constexpr qint32 HighestNumber = 99999999;

    PhotoSave(core::ProgramContext& context, PhotoSaveServices services);

    PhotoSaveOutcome run(const PhotoSaveRequest& request);

private:
    QString drawPhotoName(const QString& folder, const QString& computerNo);
    QString registrationPhotoPath(const QString& stuNo, QString* failure);
    bool storeRows(const PhotoSaveRequest& request, const QString& photoName, const QString& checkCode, int similarity,
                   QString* failure);

    core::ProgramContext& m_context;
    PhotoSaveServices m_services;
};

} // namespace desk
