/*
 * Edits the crop rectangle size kept in the settings row. The load fills the width and height
 * boxes from the stored twips shown as pixels, or with the unset values when no size is stored.
 * Default only refills the boxes, and Save checks both texts through PhotoSize, stores the size in
 * twips and closes. A bad entry or a failed write leaves the form open with a message. Each read
 * and write opens its own DeskStore on the context's database.
 */
#include "desk/ui/FrmSize.h"
#include "ui_FrmSize.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "desk/DeskStore.h"
#include "desk/PhotoSize.h"

namespace desk {

using core::MessageBox;

FrmSize::FrmSize(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmSize>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::PhotoSize);
    // Fixes the window at its designed size.
    setFixedSize(size());
    connect(ui->cmdDefault, &QPushButton::clicked, this, &FrmSize::cmdDefault_Click);
    connect(ui->Cmdsave, &QPushButton::clicked, this, &FrmSize::Cmdsave_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // The load runs in the constructor, so the boxes are filled before the form is first shown.
    Form_Load();
}

FrmSize::~FrmSize() = default;

void FrmSize::Form_Load()
{
    DeskStore store(*m_context.database);
    std::optional<QSizeF> stored;
    if (!store.cropSize(&stored)) {
        // The boxes stay empty: a failed read is no empty table.
        MessageBox::critical(this, MessageBox::productTitle(), store.lastError());
        return;
    }
    // An empty optional means no size is stored yet.
    if (stored) {
        ui->txtWidth->setText(PhotoSize::pixelsText(stored->width()));
        ui->txtHeight->setText(PhotoSize::pixelsText(stored->height()));
    } else {
        ui->txtWidth->setText(QString::number(PhotoSize::UnsetWidth));
        ui->txtHeight->setText(QString::number(PhotoSize::UnsetHeight));
    }
}

void FrmSize::cmdDefault_Click()
{
    // Nothing is stored until Save is clicked.
    ui->txtWidth->setText(QString::number(PhotoSize::DefaultWidth));
    ui->txtHeight->setText(QString::number(PhotoSize::DefaultHeight));
}

void FrmSize::Cmdsave_Click()
{
    // The check turns the two pixel texts into twips; only an accepted verdict carries a size
    // worth storing.
    const PhotoSize::Check size = PhotoSize::check(ui->txtWidth->text(), ui->txtHeight->text());
    if (size.verdict != PhotoSize::Verdict::Accepted) {
        MessageBox::warning(this, MessageBox::productTitle(), PhotoSize::message(size.verdict));
        return;
    }
    DeskStore store(*m_context.database);
    if (!store.storeCropSize(size.widthTwips, size.heightTwips)) {
        MessageBox::critical(this, MessageBox::productTitle(), store.lastError());
        return;
    }
    close();
}

} // namespace desk
