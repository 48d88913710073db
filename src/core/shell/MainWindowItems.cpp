/*
 * Holds the fixed table that maps each main-window menu item and toolbar key to the window it
 * opens, whether it opens modally, and which login right enables it; allows() checks that right
 * against an operator's rights.
 */
#include "core/shell/MainWindowItems.h"

namespace core {

bool allows(const OperatorRights& rights, Right right)
{
    switch (right) {
    // Right::None enables an item for every operator.
    case Right::None:
        return true;
    case Right::Manager:
        return rights.manager;
    case Right::Checker:
        return rights.checker;
    case Right::Normal:
        return rights.normal;
    case Right::Administrator:
        return rights.administrator;
    }
    // Reached only for a value outside the enum, which enables nothing.
    return false;
}

const QList<MainWindowItem>& mainWindowItems()
{
    // Built once on first call and shared afterwards. A window may appear twice, once as a menu
    // item and once as a toolbar key, and the pair need not agree on modal: mnusfhd opens
    // CheckSession modally, sfhd does not. Exit entries carry an empty window.
    static const QList<MainWindowItem> items = {
        // 系统管理
        {QStringLiteral("mnukdjhxx"), WindowName::ExamSite, true, Right::Manager},
        {QStringLiteral("mnusjql"), WindowName::Clear, false, Right::Manager},
        {QStringLiteral("mnusjwh"), WindowName::Pack, false, Right::None},
        {QStringLiteral("mnuimportstu"), WindowName::Import, false, Right::Manager},
        {QStringLiteral("mnuimportpic"), WindowName::PhotoImport, false, Right::None},
        {QStringLiteral("mnuczygl"), WindowName::Operators, true, Right::Administrator},
        {QStringLiteral("mnuggmm"), WindowName::ChangePassword, true, Right::None},
        {QStringLiteral("mnuReLogin"), WindowName::Login, true, Right::None},
        {ItemName::Exit, QString(), false, Right::None},
        // 身份认证
        {QStringLiteral("mnuclass"), WindowName::Sessions, true, Right::Manager},
        {ItemName::EntrancePhoto, WindowName::Desk, true, Right::Normal},
        {QStringLiteral("mnuzdbd"), WindowName::AutoCompare, true, Right::None},
        {QStringLiteral("mnusfhd"), WindowName::CheckSession, true, Right::Checker},
        // 查询统计
        {QStringLiteral("mnujgcx"), WindowName::ResultSearch, true, Right::None},
        {QStringLiteral("mnujgtj"), WindowName::Statistics, true, Right::None},
        {QStringLiteral("mnuQryAuditing"), WindowName::Audit, true, Right::None},
        // 数据上报
        {QStringLiteral("mnuzxsb"), WindowName::UploadOnline, false, Right::None},
        {QStringLiteral("mnusjdc"), WindowName::Output, false, Right::Manager},
        {QStringLiteral("mnusjhb"), WindowName::Merge, false, Right::Manager},
        // 帮助 (its help item mnuhelp stays hidden and off: there is no help viewer)
        {QStringLiteral("mnugy"), WindowName::About, true, Right::None},
        // The toolbar, by key.
        {QStringLiteral("drsj"), WindowName::Import, false, Right::Manager},
        {ItemName::EntrancePhotoKey, WindowName::Desk, true, Right::Normal},
        {QStringLiteral("sfhd"), WindowName::CheckSession, false, Right::Checker},
        {QStringLiteral("jgcx"), WindowName::ResultSearch, true, Right::None},
        {QStringLiteral("zxsb"), WindowName::UploadOnline, false, Right::None},
        {ItemName::ExitKey, QString(), false, Right::None},
    };
    return items;
}

} // namespace core
