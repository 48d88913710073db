#pragma once

#include "core/context/ProgramContext.h"
#include "desk/PhotoSaveNote.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace desk {

// The steps of a photo save after which it can be cut short.
enum class PhotoSaveStep {
    Noted,        // the note of the save is on the disk
    StillWritten, // the still is written as BMP
    Converted,    // the JPEG is made
    Compared,     // the face comparison has run
    Stored,       // the photo row and the status are committed
};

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
    // Writes the save's own files: its note and the still.
    WriteWhole writeFile;
    // Tests cut a save short after a step, as a kill would: false ends the
    // save there and leaves everything as it is. Unset: every step goes on.
    std::function<bool(PhotoSaveStep)> continueAfter;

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
    // The photo or its rows could not be written (a full disk): the outcome
    // message alone says why, with no plain box before it.
    bool writingFailed = false;
    QString photoName; // "<computer>-<8 digits>.jpg"
    int similarity = 0;
};

// Turns a grabbed still into the candidate's on-site photo: the JPEG in the
// session's folder, the face-similarity score against the registration
// photo, the photo row with its stamps, and status 4 (photographed, not
// verified). Each step runs even when an earlier one failed; the last
// failure decides the outcome, and nothing is written to the database
// unless every step succeeded. Once the photo is not there (the still or the
// JPEG could not be written) the steps that need it are left out.
//
// A note (PhotoSaveNote) is on the disk from before the photo takes its name
// until the save ends, so that removeInterruptedPhotoSaves finds what a save
// cut short left.
class PhotoSave {
public:
    static constexpr qint32 LowestNumber = 10000000;
    static constexpr qint32 HighestNumber = 99999999;

    PhotoSave(core::ProgramContext& context, PhotoSaveServices services);

    PhotoSaveOutcome run(const PhotoSaveRequest& request);

private:
    QString drawPhotoName(const QString& folder, const QString& computerNo);
    // The steps after the note; false when continueAfter cut the save short.
    bool runNoted(const PhotoSaveRequest& request, const QString& folder, PhotoSaveOutcome& outcome);
    bool goesOnAfter(PhotoSaveStep step) const;
    QString registrationPhotoPath(const QString& stuNo, QString* failure);
    bool storeRows(const PhotoSaveRequest& request, const QString& photoName, const QString& checkCode, int similarity,
                   QString* failure);

    core::ProgramContext& m_context;
    PhotoSaveServices m_services;
};

} // namespace desk
