#include "SiteWindows.h"

#include "Fchangepass.h"
#include "FrmManager.h"
#include "FrmUnitInfo2.h"
#include "Frmclass.h"
#include "WindowRegistry.h"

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
