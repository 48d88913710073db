#pragma once

#include <QObject>
#include <QString>

namespace core::env {
class DataEnvironment;
class Recordset;
} // namespace core::env

namespace verification {

// The result list: the data environment's recordset rsComxxcx, which the
// result search and the audit query fill and the candidate viewer steps
// through.
//
// It carries the list's row-move reaction: after every move (its opening
// included, synchronously inside the call that moved it) the position text
// is renewed and, while the list stands on a candidate, rsComphotorec is run
// again for that candidate, so that the photo records always belong to the
// candidate now current, newest first.
//
// One instance per data environment, made on first use and kept as long as
// the environment lives.
class ResultList : public QObject {
    Q_OBJECT
public:
    static ResultList& of(core::env::DataEnvironment& environment);

    core::env::Recordset& rows() const;
    core::env::Recordset& photos() const;

    // "3/10" after the last move, "0/0" for an empty or closed list.
    QString positionText() const;
    bool hasRows() const;

    // Why the last move could not load the candidate's photo records; empty
    // when they were loaded or none were due. Cleared by taking it.
    QString takePhotoFailure();

signals:
    // Every move of the list, once the reaction has run.
    void moved();

private:
    explicit ResultList(core::env::DataEnvironment& environment);
    void listMoved();

    core::env::DataEnvironment& m_environment; // its parent
    QString m_photoFailure;
};

} // namespace verification
