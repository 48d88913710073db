#include "core/site/ui/SiteWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "core/site/ui/Fchangepass.h"
#include "core/site/ui/FrmManager.h"
#include "core/site/ui/FrmUnitInfo2.h"
#include "core/site/ui/Frmclass.h"

namespace core {

namespace {
template <typename Form>
void add(WindowRegistry& windows, const QString& name)
{
    windows.registerWindow(name, [](AppContext& context, QWidget* parent) { return new Form(context, parent); });
}
} // namespace

void registerSiteWindows(WindowRegistry& windows)
{
    add<FrmUnitInfo2>(windows, WindowName::ExamSite);
    add<Frmclass>(windows, WindowName::Sessions);
    add<FrmManager>(windows, WindowName::Operators);
    add<Fchangepass>(windows, WindowName::ChangePassword);
}

} // namespace core
