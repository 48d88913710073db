#pragma once

#include "core/stamps/StampConstants.h"
#include "core/stamps/TickSource.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace core::env {
class DataEnvironment;
}

namespace verification {

class CandidateList;

// A verdict given to the current candidate of the list.
struct VerdictChange {
    int verdict = 0;
    // The status the screen loaded for the candidate; nullopt when it held
    // none, which the log keeps as Null.
    std::optional<int> lastStatus;
    QString userNo;
    QString userName;
    QDateTime time;
};

// The writes of the verification screen on the current row of the candidate
// list and on the verdict log, all on the shared connection. Failures return
// false with the database's description.
class VerdictStore {
public:
    explicit VerdictStore(CandidateList& list, const core::TickSource& ticks = s_systemTicks);

    // Carries the note into the current candidate row and writes the row
    // (an unchanged note changes nothing).
    bool saveNote(const QString& note, QString* error);

    // Stores the verdict on the current candidate (stu_status, user_no,
    // user_name) and appends its stamped row to the verdict log, in one
    // transaction: either both are written or neither. Pending edits of the
    // row (a note typed into its bound box) are written first, on their own.
    bool save(const VerdictChange& change, const core::StampConstants& constants, QString* error);

private:
    bool writeChange(const VerdictChange& change, const QString& stuNo, const core::StampConstants& constants,
                     QString* error);

    static const core::MonotonicTickSource s_systemTicks;

    CandidateList& m_list;
    const core::TickSource& m_ticks;
};

// Opens the verdict history of one candidate: rsComrdjl, run afresh.
bool openVerdictHistory(core::env::DataEnvironment& environment, const QString& stuNo, QString* error);

} // namespace verification
