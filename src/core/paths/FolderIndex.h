#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace core {

// Finds files and folders without regard to letter case (photo folders made
// on Windows: "A01/0101005.JPG" for "a01/0101005.jpg"). Each folder is read
// once and remembered, so a run over thousands of photos costs one listing
// per folder rather than a lookup on disk per name; what the run itself
// creates is told to the index.
class FolderIndex {
public:
    struct Found {
        QString path; // the spelling on disk, or the path as given
        bool exists = false;
        bool isDir = false;
    };

    // base (an existing folder or not) followed by parts, each matched in
    // its folder.
    Found resolve(const QString& base, const QStringList& parts);

    // Tells the index that name was created in folder.
    void added(const QString& folder, const QString& name, bool isDir);

private:
    struct Listing {
        QHash<QString, bool> isDir;       // name as on disk -> is a folder
        QHash<QString, QString> byFolded; // folded name -> a name as on disk
        void add(const QString& name, bool folder);
    };

    const Listing& listing(const QString& folder);

    QHash<QString, Listing> m_listings;
    QHash<QString, bool> m_existingBases; // bases found to be folders
};

} // namespace core
