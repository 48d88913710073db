#pragma once

#include "exchange/MergeJournal.h"

#include <QString>
#include <QStringList>

namespace core {
struct ProgramContext;
} // namespace core

namespace exchange {

// What the finishing of a merge's photo moves did.
struct MergeFinish {
    // A merge record was there.
    bool found = false;
    // Its merge had committed and its photos were put in place (a record of
    // a merge that never committed is dropped with nothing moved).
    bool finished = false;
    // Photos that could not be put in place, one line each.
    QStringList skipped;
    // Why the record could not be read or removed, or why the database could
    // not tell whether its merge committed (the record then stays, and with
    // it the work folder, for the next try); empty when none.
    QString error;
};

// Puts in place the photos of the merge whose record (data/merge.journal)
// is on the disk, from the package unpacked in the work folder, and removes
// the record: a merge cut short after its commit is finished by the same
// moves it would have made. The moves can be made again without harm, so a
// finishing cut short is finished by the next. Needs the open main
// database; opens no box, logs what it did and what failed.
//
// Run at start, after the database is open, and by every merge before it
// starts; a merge's own photo step is this finishing too.
MergeFinish finishInterruptedMerge(core::ProgramContext& context);

// The unpacked files in the work folder that the moves of entry would put in
// place: a photo the package holds whose place is free, or taken when entry
// overwrites. The merge flushes them to the disk before its commit, so that
// the moves its record makes after a power cut find whole photos.
QStringList photosToPlace(const core::ProgramTree& tree, const MergeJournal::Entry& entry);

// Empties the work folder tmp/ (made when missing): every file, folder and
// link in it goes, and no link is followed, the work folder's own included.
// Refuses while a merge record still needs what it holds. False with *error.
bool clearWorkFolder(const core::ProgramTree& tree, QString* error);

} // namespace exchange
