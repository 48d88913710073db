#pragma once

#include <QObject>
#include <QString>

namespace core::env {
class DataEnvironment;
class Recordset;
} // namespace core::env

namespace verification {

// A list recordset of the data environment whose photo records follow it:
// after every move of the list (its opening included, synchronously inside
// the call that moved it), while the list stands on a candidate,
// rsComphotorec is run again for that candidate, so that the photo records
// always belong to the candidate now current, newest first.
//
// Each kind of list has one instance per data environment, made on first
// use and kept as long as the environment lives (instanceOf).
class PhotoFollowingList : public QObject {
    Q_OBJECT
public:
    core::env::DataEnvironment& environment() const { return m_environment; }
    core::env::Recordset& photos() const;

    // Why the last move could not load the candidate's photo records; empty
    // when they were loaded or none were due. Cleared by taking it.
    QString takePhotoFailure();

signals:
    // Every move of the list, once the reaction has run.
    void moved();

protected:
    PhotoFollowingList(core::env::DataEnvironment& environment, core::env::Recordset& list, const char* name);

    // The instance of the kind List named name, made on first use; List
    // befriends this class for its constructor.
    template <class List>
    static List& instanceOf(core::env::DataEnvironment& environment, const char* name)
    {
        auto* list = qobject_cast<List*>(findInstance(environment, name));
        return list ? *list : *new List(environment);
    }

    // Renews what a kind of list derives from its position; called on every
    // move before the photo records are loaded.
    virtual void positionChanged() {}

private:
    static QObject* findInstance(core::env::DataEnvironment& environment, const char* name);
    void listMoved();

    core::env::DataEnvironment& m_environment; // its parent
    core::env::Recordset& m_list;
    QString m_photoFailure;
};

// Runs the photo records (rsComphotorec) afresh for the candidate of the
// list's current row, newest first; the failure's description, or empty
// when they were loaded.
QString reloadPhotoRecords(core::env::DataEnvironment& environment, const core::env::Recordset& list);

} // namespace verification
