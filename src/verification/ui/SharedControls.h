#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QTableView;
class QWidget;

namespace core {
class FrameBox;
class ProgramTree;
namespace db {
class Database;
}
struct SafePath;
namespace env {
class Recordset;
}
} // namespace core

namespace verification {

// A column of a recordset's current row as text; Null gives an empty text.
QString fieldText(const core::env::Recordset& rs, const QString& column);

// Puts a list that stands before its first or after its last row onto that
// row (ListSteps::settle); false when there is no row to show, a failed move
// shown in a critical box over the window.
bool standOnRow(QWidget* window, core::env::Recordset& list);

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

// Keeps a form at its designed size; Enter presses none of its buttons.
void fixDialog(QDialog* dialog);

// A critical box over the window with a database failure's description.
void showFailure(QWidget* window, const QString& description);

// The labels a candidate screen shows the row of a candidate in.
struct CandidateLabels {
    QLabel* session;
    QLabel* number;
    QLabel* name;
    QLabel* sex;
    QLabel* room;
    QLabel* subject;
};
// Shows the current row's session, exam number, name, sex, room and subject.
void showCandidateFields(const core::env::Recordset& rs, const CandidateLabels& labels);

// Binds the grid of the photo records: their times in one column without
// heading.
void bindPhotoTimes(QTableView* grid, core::env::Recordset& photos);

// The registration-photo label and the size it was designed at (twips),
// kept in two hidden text boxes before any picture changes it.
class RegistrationPhotoBox {
public:
    // The size (twips) a picture of that size (twips) is shown at in a box of
    // the designed size; nullopt when nothing is to be shown.
    using Fit = std::function<std::optional<QSizeF>(const QSizeF& picture, const QSizeF& box)>;

    RegistrationPhotoBox(QLabel* image, QLineEdit* boxWidth, QLineEdit* boxHeight);
    // Takes the label's present size as the designed one.
    void keepDesignedSize();
    QSizeF designedSize() const;
    // Empties the label at the designed size, then shows the picture at the
    // size the fit gives it; a null picture leaves it empty.
    void show(const QImage& picture, const Fit& fit);

private:
    QLabel* m_image;
    QLineEdit* m_boxWidth;
    QLineEdit* m_boxHeight;
};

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
void showOnsitePhoto(core::FrameBox* box, QWidget* shape, const core::ProgramTree& tree, const QString& clsNo,
                     const core::env::Recordset& photos);

} // namespace verification
