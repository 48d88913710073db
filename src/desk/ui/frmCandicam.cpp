/*
 * Shows one stored photo, read only. The window arguments name the candidate, the list's time text
 * and the photo id. The load clears the form, collects the candidate and the photo path through
 * PhotoView, reads the file, and outlines the crop rectangle at the stored clip position. It runs
 * on first show, and again whenever arguments arrive after that, so an open viewer follows the
 * newest choice.
 */
#include "desk/ui/frmCandicam.h"
#include "ui_frmCandicam.h"

#include "core/photos/Twips.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "desk/DeskStore.h"
#include "desk/PhotoView.h"

#include <QImageReader>

namespace desk {

using core::MessageBox;

const QString frmCandicam::StuNoArgument = QStringLiteral("gStuNo");
const QString frmCandicam::PhotoTimeArgument = QStringLiteral("gPhotoTime");
const QString frmCandicam::PhotoIdArgument = QStringLiteral("photo_id");

namespace {

// The crop rectangle keeps its designed size: the size the desk's rectangle
// had at the grab is not stored with the photo.
constexpr double kShapeWidth = 2250;
// Designed size in twips (2250 x 3150).
constexpr double kShapeHeight = 3150;

} // namespace

frmCandicam::frmCandicam(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::frmCandicam>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::PhotoViewer);
    setFixedSize(size());
    ui->Shape1->hide();
    connect(ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

frmCandicam::~frmCandicam() = default;

void frmCandicam::setWindowArguments(const QVariantMap& arguments)
{
    m_stuNo = arguments.value(StuNoArgument).toString();
    m_photoTime = arguments.value(PhotoTimeArgument).toString();
    bool ok = false;
    // A missing or non-numeric photo_id leaves the id at 0.
    m_photoId = arguments.value(PhotoIdArgument).toLongLong(&ok);
    if (!ok)
        m_photoId = 0;
    // Arguments that come while the viewer is open show the new photo.
    if (m_loaded)
        Form_Load();
}

void frmCandicam::setVisible(bool visible)
{
    // Loading before the base call fills the form before it appears; m_loaded keeps later shows
    // from loading again.
    if (visible && !m_loaded)
        Form_Load();
    QDialog::setVisible(visible);
}

void frmCandicam::Form_Load()
{
    m_loaded = true;
    // Everything is cleared first, so a reload that fails shows nothing of the previous photo.
    ui->Shape1->hide();
    ui->imgPhoto->clearPicture();
    ui->lblStuNo->clear();
    ui->lblstuName->clear();
    ui->lblPhotoTime->clear();

    DeskStore store(*m_context.database);
    PhotoView view;
    const bool read = PhotoView::collect(store, m_context.tree, m_stuNo, m_photoId, &view);
    // The labels are filled before the read check, so a found candidate keeps its labels even when
    // the read failed.
    if (view.candidateFound) {
        ui->lblStuNo->setText(QStringLiteral("考号：") + view.stuNo);
        ui->lblstuName->setText(QStringLiteral("姓名：") + view.stuName);
        ui->lblPhotoTime->setText(QStringLiteral("拍照时间：") + m_photoTime);
    }
    if (!read) {
        MessageBox::critical(this, MessageBox::productTitle(), store.lastError());
        return;
    }
    // With no photo path the viewer shows only the labels, without a message.
    if (view.path.isEmpty())
        return;
    QImageReader reader(view.path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        MessageBox::critical(this, MessageBox::productTitle(), view.path + QStringLiteral("：") + reader.errorString());
        return;
    }
    ui->imgPhoto->setPicture(picture);
    // The outline takes the stored clip position with the fixed designed size and turns the twips
    // into pixels.
    ui->Shape1->setGeometry(core::pixelRect(QRectF(view.clipX, view.clipY, kShapeWidth, kShapeHeight)));
    ui->Shape1->show();
}

} // namespace desk
