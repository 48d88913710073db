#include "verification/ResultList.h"

#include "core/environment/DataEnvironment.h"
#include "verification/CandidateList.h"
#include "verification/VerdictRules.h"

#include <utility>

namespace verification {

namespace {
const char kListName[] = "candicam_result_list";
}

ResultList& ResultList::of(core::env::DataEnvironment& environment)
{
    auto* list = environment.findChild<ResultList*>(QLatin1String(kListName), Qt::FindDirectChildrenOnly);
    return list ? *list : *new ResultList(environment);
}

ResultList::ResultList(core::env::DataEnvironment& environment)
    : QObject(&environment)
    , m_environment(environment)
{
    setObjectName(QLatin1String(kListName));
    connect(&rows(), &core::env::Recordset::moveComplete, this, &ResultList::listMoved);
}

core::env::Recordset& ResultList::rows() const
{
    return m_environment.rsComxxcx();
}

core::env::Recordset& ResultList::photos() const
{
    return m_environment.rsComphotorec();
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

void ResultList::listMoved()
{
    core::env::Recordset& list = rows();
    m_photoFailure.clear();
    if (list.hasCurrentRow())
        m_photoFailure = reloadPhotoRecords(m_environment, list);
    emit moved();
}

QString ResultList::takePhotoFailure()
{
    return std::exchange(m_photoFailure, QString());
}

} // namespace verification
