/*
 * Keeps a recordset that is shown one row at a time on a real row. settle lands a list standing
 * off either end onto that end row. step moves one row and, when it runs past an end, puts the
 * list back on the end row. Failures report the recordset's lastError.
 */
#include "verification/ListSteps.h"

#include "core/environment/Recordset.h"

namespace verification {

ListSteps::ListSteps(core::env::Recordset& list)
    : m_list(list)
{
}

ListSteps::Standing ListSteps::settle(QString* error)
{
    if (m_list.recordCount() == 0)
        return Standing::Empty;
    if ((m_list.bof() && !m_list.moveFirst()) || (m_list.eof() && !m_list.moveLast())) {
        if (error)
            *error = m_list.lastError();
        return Standing::Failed;
    }
    return Standing::OnRow;
}

ListSteps::Step ListSteps::step(Direction direction, const std::function<void()>& pastEnd)
{
    const bool back = direction == Direction::Previous;
    Step step;
    step.moved = back ? m_list.movePrevious() : m_list.moveNext();
    if (!step.moved) {
        step.error = m_list.lastError();
        return step;
    }
    step.pastEnd = back ? m_list.bof() : m_list.eof();
    if (step.pastEnd) {
        if (pastEnd)
            pastEnd();
        // The list is put back only after the callback has run, so the callback still sees the
        // list standing past the end.
        if (!(back ? m_list.moveFirst() : m_list.moveLast())) {
            step.error = m_list.lastError();
            return step;
        }
    }
    step.ok = true;
    return step;
}

} // namespace verification
