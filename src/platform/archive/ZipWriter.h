#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct archive;

namespace platform::archive {

// Writes a zip archive entry by entry: UTF-8 names (flagged as such), folder
// entries and regular files with their sizes and times. Every entry name is
// checked with splitEntryName first; an unsafe one is refused.
//
// Errors: false with *error holding the reason (describeArchiveFailure) or
// the file system's text.
// After a failure the archive is unusable; the caller removes the file.
class ZipWriter {
public:
    enum class Compression { Deflate, Store };

    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates (or truncates) the archive file at path.
    bool open(const QString& path, QString* error);
    // A folder entry; the name gets its trailing "/" here when it lacks one.
    bool addDirectory(const QString& name, QString* error);
    // A regular file read from source.
    bool addFile(const QString& name, const QString& source, Compression compression, QString* error);
    // A regular file whose bytes the caller has read already.
    bool addData(const QString& name, const QByteArray& bytes, const QDateTime& modified, Compression compression,
                 QString* error);
    // Writes the central directory and closes the file.
    bool finish(QString* error);

private:
    bool fail(QString* error, const QString& text);
    bool failFromArchive(QString* error);
    bool beginFile(const QString& name, qint64 size, const QDateTime& modified, Compression compression,
                   QString* error);

    ::archive* m_archive = nullptr;
    bool m_open = false;
};

} // namespace platform::archive
