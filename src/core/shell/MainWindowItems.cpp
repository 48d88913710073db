#include "core/shell/MainWindowItems.h"

namespace core {

bool allows(const OperatorRights& rights, Right right)
{
    switch (right) {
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
    return false;
}

const QList<MainWindowItem>& mainWindowItems()
{
    static const QList<MainWindowItem> items = {
        // 系统管理
        {QStringLiteral("mnukdjhxx"), WindowName::ExamSite, true, Right::Manager},
        {QStringLiteral("mnusjql"), QStringLiteral("frmClear"), false, Right::Manager},
        {QStringLiteral("mnusjwh"), QStringLiteral("frmPack"), false, Right::None},
        {QStringLiteral("mnuimportstu"), QStringLiteral("frmImport"), false, Right::Manager},
        {QStringLiteral("mnuimportpic"), QStringLiteral("Frmimportpic"), false, Right::None},
        {QStringLiteral("mnuczygl"), QStringLiteral("frmManager"), true, Right::Administrator},
        {QStringLiteral("mnuggmm"), QStringLiteral("Fchangepass"), true, Right::None},
        {QStringLiteral("mnuReLogin"), WindowName::Login, true, Right::None},
        {ItemName::Exit, QString(), false, Right::None},
        // 身份认证
        {QStringLiteral("mnuclass"), QStringLiteral("Frmclass"), true, Right::Manager},
        {ItemName::EntrancePhoto, WindowName::Desk, true, Right::Normal},
        {QStringLiteral("mnuzdbd"), QStringLiteral("frmAutoPicComp"), true, Right::None},
        {QStringLiteral("mnusfhd"), QStringLiteral("Frmselcognclass"), true, Right::Checker},
        // 查询统计
        {QStringLiteral("mnujgcx"), WindowName::ResultSearch, true, Right::None},
        {QStringLiteral("mnujgtj"), QStringLiteral("Frmstat"), true, Right::None},
        {QStringLiteral("mnuQryAuditing"), QStringLiteral("frmQryAuditing"), true, Right::None},
        // 数据上报
        {QStringLiteral("mnuzxsb"), QStringLiteral("frmUploadOnline"), false, Right::None},
        {QStringLiteral("mnusjdc"), QStringLiteral("frmOutput"), false, Right::Manager},
        {QStringLiteral("mnusjhb"), QStringLiteral("Frmsjhb"), false, Right::Manager},
        // 帮助 (its help item mnuhelp stays hidden and off: there is no help viewer)
        {QStringLiteral("mnugy"), WindowName::About, true, Right::None},
        // The toolbar, by key.
        {QStringLiteral("drsj"), QStringLiteral("frmImport"), false, Right::Manager},
        {ItemName::EntrancePhotoKey, WindowName::Desk, true, Right::Normal},
        {QStringLiteral("sfhd"), QStringLiteral("Frmselcognclass"), false, Right::Checker},
        {QStringLiteral("jgcx"), WindowName::ResultSearch, true, Right::None},
        {QStringLiteral("zxsb"), QStringLiteral("frmUploadOnline"), false, Right::None},
        {ItemName::ExitKey, QString(), false, Right::None},
    };
    return items;
}

} // namespace core
