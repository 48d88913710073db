/*
 * Fills a PhotoView for one candidate and one photo id from the desk store: first the candidate's
 * number and name, then the photo's path and clip position, but only when the photo belongs to the
 * candidate and its file exists in the candidate's session folder.
 */
#include "desk/PhotoView.h"

#include "core/paths/ProgramTree.h"
#include "core/photos/PhotoFiles.h"

namespace desk {

bool PhotoView::collect(DeskStore& store, const core::ProgramTree& tree, const QString& stuNo, qint64 photoId,
                        PhotoView* view)
{
    *view = PhotoView();
    std::optional<CandidateRow> candidate;
    if (!store.student(stuNo, &candidate))
        return false;
    // An unknown candidate is no failure: the result is true and candidateFound stays false.
    if (!candidate)
        return true;
    view->candidateFound = true;
    view->stuNo = candidate->stuNo;
    view->stuName = candidate->name;

    std::optional<StoredPhoto> photo;
    if (!store.photoOf(stuNo, photoId, &photo))
        return false;
    if (!photo || candidate->clsNo.isEmpty() || photo->photoName.isEmpty())
        return true;
    // A name that cannot form a path counts as a missing file.
    const core::SafePath path = tree.onsitePhoto(candidate->clsNo, photo->photoName);
    if (path.ok() && core::fileExists(path.path)) {
        view->path = path.path;
        view->clipX = photo->clipX;
        view->clipY = photo->clipY;
    }
    return true;
}

} // namespace desk
