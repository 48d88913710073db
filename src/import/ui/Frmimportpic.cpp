/*
 * A window that imports photos with a lookup database: Text1 holds the photo folder, chosen
 * through Command2, and Text2 holds the .mdb file, chosen through Command4. Command1 passes both
 * boxes to a PhotoLookupImport run. The run goes through runWithControlsOff with m_running set, so
 * the six controls are off while it works, and closeEvent refuses to close the window until it
 * ends.
 */
#include "import/ui/Frmimportpic.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/Startup.h"
#include "import/PhotoLookupImport.h"
#include "import/ui/Frmselectfolder.h"
#include "import/ui/ImportFormView.h"
#include "ui_Frmimportpic.h"

#include <QCloseEvent>

namespace importer {

Frmimportpic::Frmimportpic(core::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::Frmimportpic>())
{
    ui->setupUi(this);
    // This window has no log box, so the view is given none.
    m_view = std::make_unique<ImportFormView>(this, nullptr);
    connect(ui->Command1, &QPushButton::clicked, this, &Frmimportpic::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Frmimportpic::Command2_Click);
    connect(ui->Command3, &QPushButton::clicked, this, &Frmimportpic::Command3_Click);
    connect(ui->Command4, &QPushButton::clicked, this, &Frmimportpic::Command4_Click);
}

Frmimportpic::~Frmimportpic() = default;

void Frmimportpic::Command1_Click()
{
    core::runWithControlsOff(
        m_running, [this](bool enabled) { setControlsEnabled(enabled); },
        [this] {
            if (!m_context.database) {
                // A missing database is shown in a message box here, not through the view, and no
                // import is started.
                core::MessageBox::critical(this, core::MessageBox::productTitle(), QStringLiteral("数据库未打开"));
                return;
            }
            // The texts are taken as they are, folder first and database file second.
            PhotoLookupImport(*m_context.database, m_context.tree, *m_view).run({ui->Text1->text(), ui->Text2->text()});
        });
}

void Frmimportpic::Command2_Click()
{
    // The folder picker is given Text1, the box for the photo folder.
    Frmselectfolder picker(ui->Text1, m_context.tree.root(), this);
    picker.setWindowModality(Qt::ApplicationModal);
    picker.exec();
}

void Frmimportpic::Command3_Click()
{
    close();
}

void Frmimportpic::Command4_Click()
{
    // A cancelled dialog leaves the name chosen before, as the open dialog does.
    const QString chosen = core::FileDialog::getOpenFileName(
        this, QString(), core::FileDialog::startFolder(ui->Text2->text(), m_context.tree.root()),
        QStringLiteral("Access Files(*.mdb)"));
    if (!chosen.isEmpty())
        m_dialogFileName = chosen;
    // Even after a cancel, the box is set to the last file picked, or left empty if none has been
    // picked yet.
    ui->Text2->setText(m_dialogFileName);
}

void Frmimportpic::setControlsEnabled(bool enabled)
{
    // The controls, not the window: the boxes and the busy window are its
    // children and must stay usable.
    for (QWidget* control : {static_cast<QWidget*>(ui->Text1), static_cast<QWidget*>(ui->Text2),
                             static_cast<QWidget*>(ui->Command1), static_cast<QWidget*>(ui->Command2),
                             static_cast<QWidget*>(ui->Command3), static_cast<QWidget*>(ui->Command4)})
        control->setEnabled(enabled);
}

void Frmimportpic::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // Closing is refused while m_running is set, that is, while a photo import is running.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace importer
