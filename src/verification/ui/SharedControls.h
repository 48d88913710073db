#pragma once

#include <QImage>
#include <QString>

class QButtonGroup;
class QComboBox;
class QLabel;
class QSizeF;
class QWidget;

namespace core {
class ProgramTree;
namespace db {
class Database;
}
struct SafePath;
namespace env {
class Recordset;
}
} // namespace core

namespace desk {
class FrameBox;
}

namespace verification {

// A column of a recordset's current row as text; Null gives an empty text.
QString fieldText(const core::env::Recordset& rs, const QString& column);

// Puts a list that stands before its first or after its last row onto that
// row; false with the failure's description.
bool standOnRow(core::env::Recordset& list, QString* error);

// The picture of a file; null when the path could not be formed (an unsafe
// name counts as a missing file), the file is not there or cannot be read as
// a picture.
QImage readPicture(const core::SafePath& path);

// The registration photo of the current row (data/pic[/stu_picdir]/stu_pic);
// null when the row names none or the file is missing.
QImage registrationPicture(const core::ProgramTree& tree, const core::env::Recordset& rs);

// Gives the registration-photo label its designed size again (twips) and
// empties it.
void resetImageBox(QLabel* image, const QSizeF& boxTwips);

// Unchecks every button of an exclusive group.
void uncheckAll(QButtonGroup* group);

// Lists the enabled sessions in a session box, with no session chosen; a
// database failure is shown in a critical box over the window.
void fillSessionBox(QComboBox* box, core::db::Database& database, QWidget* window);

// Shows the ID-card photo data/cardPic/<stu_id_no>.jpg in the label, or
// clears it.
void showCardPhoto(QLabel* box, const core::ProgramTree& tree, const QString& stuIdNo);

// Shows the current photo record's on-site photo of the session in the frame
// box, with the crop rectangle moved to its stored position (twips). Without
// a photo row or file the box is empty and the rectangle hidden; a photo
// without a stored position shows no rectangle.
void showOnsitePhoto(desk::FrameBox* box, QWidget* shape, const core::ProgramTree& tree, const QString& clsNo,
                     const core::env::Recordset& photos);

} // namespace verification
