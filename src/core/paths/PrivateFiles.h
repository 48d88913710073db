#pragma once

#include "core/paths/ProgramTree.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace core {

// The photos and databases under data/ are personal data: their folders are
// the owner's alone (0700), their files too (0600).

// Makes every file and folder the process creates from now on its owner's
// alone (umask 077). Called first thing by the program and the tools.
void restrictNewFilesToOwner();

// Gives one file 0600 (a folder 0700) unless it has it; a symbolic link or a
// special file is left alone, a missing one is no failure. False, *error
// (when empty) naming it, when it kept other rights.
bool restrictEntryToOwner(const QString& path, QString* error);

// Sets folder and everything below it to 0700 (folders) and 0600 (regular
// files). Symbolic links below folder are neither followed nor changed, nor
// are other special files. Goes on past a failure; false when any entry kept
// other rights, *error naming the first.
bool restrictToOwner(const QString& folder, QString* error);

// Keeps the data folder of tree its owner's alone at every start, at a cost
// that does not grow with the photos: data/ itself (which keeps everybody
// else out of all below it) and its own entries each time; the whole tree,
// as restrictToOwner does, until one such walk has succeeded, which a marker
// file in data/ records. What the program writes later is created 0600/0700
// (restrictNewFilesToOwner). False, *error naming the first entry, when an
// entry kept other rights.
bool restrictDataTree(const ProgramTree& tree, QString* error);

// Removes the copy a compaction cut short left beside the database
// (data/studb1.dat and its journal). Only at start, while the program's lock
// keeps every other copy of the program off the folder.
void removeCompactionLeftovers(const ProgramTree& tree);

} // namespace core
