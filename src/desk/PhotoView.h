#pragma once

#include "desk/DeskStore.h"

namespace core {
class ProgramTree;
}

namespace desk {

// What the photo viewer shows of one on-site photo: the candidate's exam
// number and name, and the photo file with its clip position. The photo is
// the one with the id the photo list carries, and only when it belongs to
// the candidate; its folder is the candidate's current session.
struct PhotoView {
    bool candidateFound = false;
    QString stuNo;
    QString stuName;
    // Empty when there is nothing to show: no such photo of the candidate, no
    // session, no name, a name that cannot form a path, or no file there.
    QString path;
    double clipX = 0;
    double clipY = 0;

    // False when a statement failed (the store holds the reason); *view then
    // holds what was read before.
    static bool collect(DeskStore& store, const core::ProgramTree& tree, const QString& stuNo, qint64 photoId,
                        PhotoView* view);
};

} // namespace desk
