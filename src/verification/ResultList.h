#pragma once

#include "verification/PhotoFollowingList.h"

namespace verification {

// The result list: the data environment's recordset rsComxxcx, which the
// result search and the audit query fill and the candidate viewer steps
// through. Its photo records follow it.
class ResultList : public PhotoFollowingList {
    Q_OBJECT
public:
    static ResultList& of(core::env::DataEnvironment& environment);

    core::env::Recordset& rows() const;

    // "3/10" after the last move, "0/0" for an empty or closed list.
    QString positionText() const;
    bool hasRows() const;

private:
    friend class PhotoFollowingList;
    explicit ResultList(core::env::DataEnvironment& environment);
};

} // namespace verification
