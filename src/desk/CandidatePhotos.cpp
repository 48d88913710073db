/*
 * Gathers what the desk shows for one candidate from two store queries and the program tree's path
 * rules, checking on disk whether the card and registration files exist.
 */
#include "desk/CandidatePhotos.h"

#include "core/paths/ProgramTree.h"
#include "core/photos/PhotoFiles.h"

namespace desk {

CandidatePhotos CandidatePhotos::collect(DeskStore& store, const core::ProgramTree& tree, const QString& stuNo)
{
    CandidatePhotos result;
    std::optional<CandidateFiles> files;
    const auto photos = store.photosOf(stuNo);
    // If either query fails, the default result is returned, so a database failure looks like a
    // candidate with no photos.
    if (!photos || !store.filesOf(stuNo, &files))
        return result;
    result.photos = *photos;
    result.candidateFound = files.has_value();
    // A missing candidate gives empty names, so each branch below is skipped.
    const CandidateFiles kept = files.value_or(CandidateFiles{});

    if (!result.photos.isEmpty()) {
        const auto latest = tree.onsitePhoto(kept.clsNo, result.photos.last().photoName);
        result.latestPath = latest.path;
        result.latestError = latest.error;
    }
    if (!kept.stuIdNo.isEmpty()) {
        const auto card = tree.cardPhoto(kept.stuIdNo, QStringLiteral(".jpg"));
        if (card.ok() && core::fileExists(card.path))
            result.cardPath = card.path;
    }
    if (!kept.stuPic.isEmpty()) {
        // Registration stays NoName when no name is stored.
        const auto registration = tree.registrationPhoto(kept.stuPicDir, kept.stuPic);
        result.registration =
            registration.ok() && core::fileExists(registration.path) ? Registration::Present : Registration::Missing;
        if (result.registration == Registration::Present)
            result.registrationPath = registration.path;
    }
    return result;
}

} // namespace desk
