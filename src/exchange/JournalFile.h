#pragma once

#include <QByteArray>
#include <QString>

namespace exchange {

// The file in which a run records, before its commit, the file work that
// follows the commit, so that a run cut short between the two is finished
// from it at the next start or run. A record is on the disk whole or not at
// all: it is written under a temporary name, flushed and renamed into place
// (owner only), and removed with its folder flushed once the work is done.
// What a record says is read as untrusted: it is bounded in size and never
// read through a link.
class JournalFile {
public:
    // label names the record in error texts ("清理记录").
    JournalFile(QString path, QString label, qint64 maxBytes);

    const QString& path() const { return m_path; }
    bool exists() const;
    // On the disk, with its folder, when it returns true.
    bool write(const QByteArray& bytes, QString* error) const;
    // The whole record; false with *error when it cannot be read or is too
    // large.
    bool read(QByteArray* bytes, QString* error) const;
    bool remove(QString* error) const;

    // "<label> <path> 已损坏：<why>"
    QString damaged(const QString& why) const;

private:
    QString m_path;
    QString m_label;
    qint64 m_maxBytes;
};

} // namespace exchange
