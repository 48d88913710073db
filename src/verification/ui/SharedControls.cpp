/*
 * Holds helpers shared by the verification windows. They read fields as text, settle a list on a
 * row, and load registration, card and on-site photos from the program tree. Others size photo
 * boxes in twips, fill session boxes and set up dialogs. RegistrationPhotoBox keeps its designed
 * size in two hidden line edits, which keepDesignedSize must fill before anything resizes the
 * label. show() then resets the label to that size before fitting a picture into it. The photo
 * readers return a null image for a rejected path, a missing file or unreadable data, and callers
 * then leave the box empty.
 */
#include "verification/ui/SharedControls.h"

#include "core/db/Database.h"
#include "core/environment/Recordset.h"
#include "core/environment/ui/GridBinding.h"
#include "core/paths/ProgramTree.h"
#include "core/photos/PhotoFiles.h"
#include "core/photos/Twips.h"
#include "core/photos/ui/FrameBox.h"
#include "core/shell/MessageBox.h"
#include "core/site/EnabledSessions.h"
#include "verification/ListSteps.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>

namespace verification {

QString fieldText(const core::env::Recordset& rs, const QString& column)
{
    const QVariant value = rs.value(column);
    // A null field reads as an empty string, so callers can test isEmpty alone.
    return value.isNull() ? QString() : value.toString();
}

bool standOnRow(QWidget* window, core::env::Recordset& list)
{
    QString error;
    // Only a failed settle shows a message; other standings that are not on a row return false
    // silently.
    const ListSteps::Standing standing = ListSteps(list).settle(&error);
    if (standing == ListSteps::Standing::Failed)
        showFailure(window, error);
    return standing == ListSteps::Standing::OnRow;
}

QImage readPicture(const core::SafePath& path)
{
    // A path that is not ok or a file that does not exist gives a null image without opening a
    // reader; a failed read is null too.
    if (!path.ok() || !core::fileExists(path.path))
        return {};
    QImageReader reader(path.path);
    return reader.read();
}

QImage registrationPicture(const core::ProgramTree& tree, const core::env::Recordset& rs)
{
    const QString stuPic = fieldText(rs, QStringLiteral("stu_pic"));
    // With no picture name no path is built; the folder is trimmed but the name is not.
    if (stuPic.isEmpty())
        return {};
    return readPicture(tree.registrationPhoto(fieldText(rs, QStringLiteral("stu_picdir")).trimmed(), stuPic));
}

void resetImageBox(QLabel* image, const QSizeF& boxTwips)
{
    image->resize(core::twipsToPixels(boxTwips.width()), core::twipsToPixels(boxTwips.height()));
    // clear() drops the previous pixmap, so a photo that then fails to load leaves the box blank.
    image->clear();
}

void fixDialog(QDialog* dialog)
{
    // The same fixed-size and no-autodefault setup that Frmresultsearch and Frmstat do inline.
    dialog->setFixedSize(dialog->size());
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

void showFailure(QWidget* window, const QString& description)
{
    core::MessageBox::critical(window, core::MessageBox::productTitle(), description);
}

void showCandidateFields(const core::env::Recordset& rs, const CandidateLabels& labels)
{
    labels.session->setText(fieldText(rs, QStringLiteral("cls_no")));
    labels.number->setText(fieldText(rs, QStringLiteral("stu_no")));
    labels.name->setText(fieldText(rs, QStringLiteral("stu_name")));
    labels.sex->setText(fieldText(rs, QStringLiteral("stu_sex")));
    labels.room->setText(fieldText(rs, QStringLiteral("Test_Room")));
    labels.subject->setText(fieldText(rs, QStringLiteral("Exm_Subject")));
}

void bindPhotoTimes(QTableView* grid, core::env::Recordset& photos)
{
    // A single photo_time column with no heading; the hidden header and stretched last section
    // make it fill the grid's width.
    core::env::GridBinding::bind(grid, photos, {{QStringLiteral("photo_time"), QStringLiteral("")}});
    grid->horizontalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
}

RegistrationPhotoBox::RegistrationPhotoBox(QLabel* image, QLineEdit* boxWidth, QLineEdit* boxHeight)
    : m_image(image)
    , m_boxWidth(boxWidth)
    , m_boxHeight(boxHeight)
{
    // The edits only store numbers and are never shown.
    m_boxWidth->hide();
    m_boxHeight->hide();
}

void RegistrationPhotoBox::keepDesignedSize()
{
    // The size is taken from the label's current size, so this must run while the label still has
    // its designed size.
    m_boxWidth->setText(QString::number(m_image->width() * core::TwipsPerPixel));
    m_boxHeight->setText(QString::number(m_image->height() * core::TwipsPerPixel));
}

QSizeF RegistrationPhotoBox::designedSize() const
{
    // Text that is not a number reads as 0.
    return QSizeF(m_boxWidth->text().toDouble(), m_boxHeight->text().toDouble());
}

void RegistrationPhotoBox::show(const QImage& picture, const Fit& fit)
{
    resetImageBox(m_image, designedSize());
    if (picture.isNull())
        return;
    // fit gets the picture's size in twips and the designed box; no result leaves the box empty at
    // its designed size.
    const std::optional<QSizeF> shown = fit(QSizeF(picture.size()) * core::TwipsPerPixel, designedSize());
    if (!shown)
        return;
    m_image->resize(core::twipsToPixels(shown->width()), core::twipsToPixels(shown->height()));
    m_image->setPixmap(QPixmap::fromImage(picture));
}

void uncheckAll(QButtonGroup* group)
{
    // An exclusive group keeps one button checked; clearing needs it open.
    const bool exclusive = group->exclusive();
    // Exclusivity is switched off only while clearing and is restored to what it was.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(exclusive);
}

void fillSessionBox(QComboBox* box, core::db::Database& database, QWidget* window)
{
    const auto sessions = core::enabledSessions(database);
    if (sessions)
        box->addItems(*sessions);
    else
        core::MessageBox::critical(window, core::MessageBox::productTitle(), database.lastError());
    // No session is preselected, also after a failed read, which leaves the box empty.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

void showCardPhoto(QLabel* box, const core::ProgramTree& tree, const QString& stuIdNo)
{
    box->clear();
    // The card photo is looked up by the ID number with a ".jpg" extension.
    const QImage picture = readPicture(tree.cardPhoto(stuIdNo, QStringLiteral(".jpg")));
    if (!picture.isNull())
        box->setPixmap(QPixmap::fromImage(picture));
}

void showOnsitePhoto(core::FrameBox* box, QWidget* shape, const core::ProgramTree& tree, const QString& clsNo,
                     const core::env::Recordset& photos)
{
    box->clearPicture();
    shape->hide();
    // With no current photo row, the box stays cleared and the crop shape stays hidden.
    if (!photos.hasCurrentRow())
        return;
    const QString photoName = fieldText(photos, QStringLiteral("photo_name")).trimmed();
    const QImage picture = readPicture(tree.onsitePhoto(clsNo, photoName));
    if (picture.isNull())
        return;
    // Photos taken over from another computer may carry no crop position.
    bool hasLeft = false;
    bool hasTop = false;
    const QVariant clipX = photos.value(QStringLiteral("clipX"));
    const QVariant clipY = photos.value(QStringLiteral("clipY"));
    const double left = clipX.isNull() ? 0 : clipX.toDouble(&hasLeft);
    const double top = clipY.isNull() ? 0 : clipY.toDouble(&hasTop);
    if (hasLeft && hasTop) {
        // The crop position is stored in twips and converted to pixels for the shape's position.
        shape->move(core::twipsToPixels(left), core::twipsToPixels(top));
        shape->show();
    }
    // The picture is shown whether or not a crop position exists.
    box->setPicture(picture);
}

} // namespace verification
