#pragma once

#include "core/context/ProgramContext.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace desk {

// Writes bytes to path whole or not at all: a write that fails (a full disk)
// or is cut short leaves nothing under any name. With durable set, the file
// and its name are on the disk when it returns. False with the system's
// reason in *reason.
using WriteWhole = std::function<bool(const QString& path, const QByteArray& bytes, bool durable, QString* reason)>;

// The program's WriteWhole (platform/files: an unnamed file linked in).
bool writeWhole(const QString& path, const QByteArray& bytes, bool durable, QString* reason);

// Creates folder unless it is one already (its parent must be there); false
// with the system's reason in *reason.
bool makeFolder(const QString& folder, QString* reason);

// A note in data/photo-saves that one photo save is under way: it is on the
// disk before the photo file takes its name and removed when the save has
// ended, stored or not. A save cut short (a kill, a power cut) leaves its
// note, so the next start finds that save's files through the notes alone,
// at a cost that does not grow with the photos.
class PhotoSaveNote {
public:
    // Notes the save of data/paizhao/<clsNo>/<photoName>; nullopt with the
    // system's reason in *reason.
    static std::optional<PhotoSaveNote> write(const core::ProgramTree& tree, const QString& clsNo,
                                              const QString& photoName, const WriteWhole& writer, QString* reason);

    // The save has ended: what it left stays.
    void remove() const;

private:
    explicit PhotoSaveNote(QString path)
        : m_path(std::move(path))
    {
    }

    QString m_path;
};

// Finishes the photo saves that were cut short. For each note left in
// data/photo-saves: the files that save may have left in its session folder
// (the photo, its still, and the temporary files of writing either, told by
// their whole name as platform::files::uniqueNameBeside makes it) are
// removed unless a photo row names them (by name, in any session); then the
// note. No other file is touched, a file a photo row names never: a file
// that only ends like a leftover (".bmp", ".part") is no concern of a note.
// Opens no box.
//
// Runs at start-up once the main database is open and upgraded, before any
// desk can save (a note of a save under way would lose its photo). False
// with *error when a note could not be finished (the database could not be
// asked, a file could not be removed); that note stays for the next start.
bool removeInterruptedPhotoSaves(core::ProgramContext& context, QString* error = nullptr);

} // namespace desk
