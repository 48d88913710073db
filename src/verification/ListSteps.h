#pragma once

#include <QString>
#include <functional>

namespace core::env {
class Recordset;
}

namespace verification {

// How a candidate screen that shows one row of a list at a time moves
// through it: one row back or on, where a step past the first or the last
// row puts the list back on that row, so there is always a row to show.
class ListSteps {
public:
    explicit ListSteps(core::env::Recordset& list);

    // Where a list stands for showing its current row.
    enum class Standing { OnRow, Empty, Failed };
    // Puts a list that stands before its first or after its last row onto
    // that row. Failed: that move failed, and error says why.
    Standing settle(QString* error);

    enum class Direction { Previous, Next };
    struct Step {
        // The step itself went through; when not, the list stands where the
        // failed move left it.
        bool moved = false;
        // The step went past the first or the last row.
        bool pastEnd = false;
        // The step and the putting back on the end row went through.
        bool ok = false;
        // Why the step or the putting back failed.
        QString error;
    };
    // One row back or on. pastEnd, when given, runs once the step has gone
    // past the end, before the list is put back on the end row: a screen
    // tells the operator there.
    Step step(Direction direction, const std::function<void()>& pastEnd = {});

private:
    core::env::Recordset& m_list;
};

} // namespace verification
