#include "verification/ui/SharedControls.h"

#include "core/db/Database.h"
#include "core/environment/Recordset.h"
#include "core/paths/ProgramTree.h"
#include "core/shell/MessageBox.h"
#include "core/site/EnabledSessions.h"
#include "desk/CandidatePhotos.h"
#include "desk/Twips.h"
#include "desk/ui/FrameBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace verification {

QString fieldText(const core::env::Recordset& rs, const QString& column)
{
    const QVariant value = rs.value(column);
    return value.isNull() ? QString() : value.toString();
}

bool standOnRow(core::env::Recordset& list, QString* error)
{
    if ((list.bof() && !list.moveFirst()) || (list.eof() && !list.moveLast())) {
        if (error)
            *error = list.lastError();
        return false;
    }
    return true;
}

QImage readPicture(const core::SafePath& path)
{
    if (!path.ok() || !desk::fileExists(path.path))
        return {};
    QImageReader reader(path.path);
    return reader.read();
}

QImage registrationPicture(const core::ProgramTree& tree, const core::env::Recordset& rs)
{
    const QString stuPic = fieldText(rs, QStringLiteral("stu_pic"));
    if (stuPic.isEmpty())
        return {};
    return readPicture(tree.registrationPhoto(fieldText(rs, QStringLiteral("stu_picdir")).trimmed(), stuPic));
}

void resetImageBox(QLabel* image, const QSizeF& boxTwips)
{
    image->resize(desk::twipsToPixels(boxTwips.width()), desk::twipsToPixels(boxTwips.height()));
    image->clear();
}

void uncheckAll(QButtonGroup* group)
{
    // An exclusive group keeps one button checked; clearing needs it open.
    const bool exclusive = group->exclusive();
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
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

void showCardPhoto(QLabel* box, const core::ProgramTree& tree, const QString& stuIdNo)
{
    box->clear();
    const QImage picture = readPicture(tree.cardPhoto(stuIdNo, QStringLiteral(".jpg")));
    if (!picture.isNull())
        box->setPixmap(QPixmap::fromImage(picture));
}

void showOnsitePhoto(desk::FrameBox* box, QWidget* shape, const core::ProgramTree& tree, const QString& clsNo,
                     const core::env::Recordset& photos)
{
    box->clearPicture();
    shape->hide();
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
        shape->move(desk::twipsToPixels(left), desk::twipsToPixels(top));
        shape->show();
    }
    box->setPicture(picture);
}

} // namespace verification
