#pragma once

#include "core/paths/ProgramTree.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace exchange {

// One member of the package archive: a folder, or a file read from source.
struct PackageEntry {
    QString name; // relative, "/"-separated; folders end with "/"
    QString source;

    bool isDirectory() const { return name.endsWith(u'/'); }
};

// The members of a package in the order they are written. Names are kept
// once each; registration and card photos shared by several candidates are
// carried once.
class PackageEntries {
public:
    void addDirectory(const QString& name);
    // Adds the folders on the way to name first. False when the name is there.
    bool addFile(const QString& name, const QString& source);
    // Every regular file and folder below folder (symbolic links and names
    // the merge would refuse are left out), sorted by name, under prefix.
    bool addTree(const QString& prefix, const QString& folder, QString* error);

    const QList<PackageEntry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }

private:
    QList<PackageEntry> m_entries;
    QSet<QString> m_names; // lower-case, so a Windows merge finds no two of one name
};

// Finds the photos a package carries for its candidates as ProgramTree
// does (each name matched exactly, else regardless of case), listing each
// folder at most once however many photos are missing.
class PackagePhotoFinder {
public:
    explicit PackagePhotoFinder(const core::ProgramTree& tree)
        : m_tree(tree)
    {
    }

    // The registration photo of a candidate: "pic/[sub/]stu_pic" and the
    // file it comes from. False when a name fails the safety check or the
    // file is missing: the package then simply lacks it.
    bool registrationPhoto(const QVariant& stuPicDir, const QVariant& stuPic, QString* name, QString* source);
    // "cardpic/stu_id_no.jpg", the same way.
    bool cardPhoto(const QVariant& stuIdNo, QString* name, QString* source);

private:
    // The file in folder, by its exact name or else regardless of case.
    QString find(const QString& folder, const QString& file);

    const core::ProgramTree& m_tree;
    QHash<QString, QHash<QString, QString>> m_folders; // folder -> lower-case name -> name
};

// The work folder of export and merge: made when missing, else emptied of
// every file and folder (links are removed, never followed; a work folder
// that is itself a link is refused). False with the entry that could not be
// removed or made in *failed.
bool emptyWorkFolder(const QString& folder, QString* failed);

// A regular file, or a folder, that is not a link.
bool isPlainFile(const QString& path);
bool isPlainFolder(const QString& path);

} // namespace exchange
