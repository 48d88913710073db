#include "verification/ResultList.h"

#include "core/environment/DataEnvironment.h"
#include "verification/VerdictRules.h"

namespace verification {

namespace {
const char kListName[] = "candicam_result_list";
}

ResultList& ResultList::of(core::env::DataEnvironment& environment)
{
    return instanceOf<ResultList>(environment, kListName);
}

ResultList::ResultList(core::env::DataEnvironment& environment)
    : PhotoFollowingList(environment, environment.rsComxxcx(), kListName)
{
}

core::env::Recordset& ResultList::rows() const
{
    return environment().rsComxxcx();
}

bool ResultList::hasRows() const
{
    return rows().recordCount() > 0;
}

QString ResultList::positionText() const
{
    const core::env::Recordset& list = rows();
    if (list.recordCount() == 0)
        return verification::positionText(0, 0);
    // Before the first or after the last row the position is no row number.
    const int position = list.hasCurrentRow() ? list.absolutePosition() : 0;
    return verification::positionText(position, list.recordCount());
}

} // namespace verification
