/*
 * The finder passes the typed exam number and name to the shared CandidateList's locate and acts
 * on the Search result. A database error is shown and ends the click, and with no input nothing
 * happens. Otherwise it warns when nothing is found or closes itself on a match, then asks the
 * verification screen, when the registry holds one, to set its controls again.
 */
#include "verification/ui/frmfind.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_frmfind.h"
#include "verification/CandidateList.h"
#include "verification/ui/FrmfiguresCogn.h"

namespace verification {

using core::MessageBox;

frmfind::frmfind(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::frmfind>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Finder);
    setFixedSize(size());
    connect(ui->Cmdsearch, &QPushButton::clicked, this, &frmfind::Cmdsearch_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmfind::~frmfind() = default;

void frmfind::Cmdsearch_Click()
{
    QString error;
    // Typed texts are looked for as they are, blanks included.
    const auto found =
        CandidateList::of(*m_context.dataEnvironment).locate(ui->Txtkh->text(), ui->Txtxm->text(), &error);
    if (!found) {
        MessageBox::critical(this, MessageBox::productTitle(), error);
        return;
    }
    if (*found == CandidateList::Search::NoInput)
        return;
    if (*found == CandidateList::Search::NotFound)
        MessageBox::warning(this, MessageBox::productTitle(), QStringLiteral("没有找到！"));
    else
        close();
    // Reached after a miss as well as a hit, so the screen's controls are set again whatever
    // locate left as the current row.
    if (auto* screen = qobject_cast<FrmfiguresCogn*>(m_context.windows.find(core::WindowName::VerificationScreen)))
        screen->msetcontrols();
}

} // namespace verification
