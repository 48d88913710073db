#pragma once

#include "desk/DeskStore.h"

namespace core {
class ProgramTree;
}

namespace desk {

// What the desk shows of a chosen candidate: the on-site photos in the order
// of taking, and where the latest of them, the ID-card photo and the
// registration photo are. Database failures leave everything empty, as if
// the candidate had nothing.
struct CandidatePhotos {
    enum class Registration {
        NoName,  // the candidate has no registration photo name
        Missing, // named, but no file there
        Present,
    };

    bool candidateFound = false;
    QList<PhotoEntry> photos;
    // The latest on-site photo; empty path with an error when its stored
    // names cannot form a path inside the photo folder.
    QString latestPath;
    QString latestError;
    // The ID-card photo when the file is there.
    QString cardPath;
    Registration registration = Registration::NoName;
    QString registrationPath;

    static CandidatePhotos collect(DeskStore& store, const core::ProgramTree& tree, const QString& stuNo);
};

} // namespace desk
