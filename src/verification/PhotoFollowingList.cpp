/*
 * Ties the photo records to a list recordset. Each instance is a named direct child of the data
 * environment and is found again by that name. On every moveComplete of its list, it renews its
 * derived state through positionChanged. It then reloads rsComphotorec for the current candidate,
 * keeps any failure text for takePhotoFailure and emits moved.
 */
#include "verification/PhotoFollowingList.h"

#include "core/environment/DataEnvironment.h"

#include <utility>

namespace verification {

PhotoFollowingList::PhotoFollowingList(core::env::DataEnvironment& environment, core::env::Recordset& list,
                                       const char* name)
    : QObject(&environment)
    , m_environment(environment)
    , m_list(list)
{
    setObjectName(QLatin1String(name));
    connect(&m_list, &core::env::Recordset::moveComplete, this, &PhotoFollowingList::listMoved);
}

QObject* PhotoFollowingList::findInstance(core::env::DataEnvironment& environment, const char* name)
{
    return environment.findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

core::env::Recordset& PhotoFollowingList::photos() const
{
    return m_environment.rsComphotorec();
}

void PhotoFollowingList::listMoved()
{
    m_photoFailure.clear();
    positionChanged();
    // An empty list, or one standing off its rows, has no candidate: the photo records are not
    // reloaded and no failure is kept.
    if (m_list.recordCount() > 0 && m_list.hasCurrentRow())
        m_photoFailure = reloadPhotoRecords(m_environment, m_list);
    emit moved();
}

QString PhotoFollowingList::takePhotoFailure()
{
    return std::exchange(m_photoFailure, QString());
}

QString reloadPhotoRecords(core::env::DataEnvironment& environment, const core::env::Recordset& list)
{
    environment.rsComphotorec().close();
    if (environment.Comphotorec(list.value(QStringLiteral("stu_no")).toString()))
        return {};
    return environment.Commands().item(QStringLiteral("Comphotorec"))->lastError();
}

} // namespace verification
