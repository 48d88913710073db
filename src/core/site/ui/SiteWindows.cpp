#include "core/site/ui/SiteWindows.h"

#include "core/shell/ui/WindowRegistry.h"
#include "core/site/ui/Fchangepass.h"
#include "core/site/ui/FrmManager.h"
#include "core/site/ui/FrmUnitInfo2.h"
#include "core/site/ui/Frmclass.h"

namespace core {

namespace {
template <typename Form>
void add(WindowRegistry& windows, const char* name)
{
    windows.registerWindow(QString::fromLatin1(name),
                           [](AppContext& context, QWidget* parent) { return new Form(context, parent); });
}
} // namespace

void registerSiteWindows(WindowRegistry& windows)
{
    add<FrmUnitInfo2>(windows, "frmUnitInfo2");
    add<Frmclass>(windows, "Frmclass");
    add<FrmManager>(windows, "frmManager");
    add<Fchangepass>(windows, "Fchangepass");
}

} // namespace core
