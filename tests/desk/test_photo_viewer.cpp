/*
 * Tests the candidate photo viewer frmCandicam, opened through the window registry with a
 * candidate number, a photo time and a photo id. The fixture registers it, adds two candidates in
 * session S1, and writes solid-colour pictures into the session folders under paizhaoDir, with
 * clip positions in the photo table. The tests check the three labels, the picture in the FrameBox
 * and the crop shape Shape1 for photos opened from the desk's list or directly. They include
 * photos that are missing, belong to another candidate, have an escaping or empty name, or lie in
 * the folder of a session the candidate no longer has. Unreadable pictures and database errors are
 * expected as one critical box each; the other cases show no box.
 */
#include "core/photos/ui/FrameBox.h"
#include "core/shell/WindowNames.h"
#include "desk/DeskFixture.h"
#include "desk/ui/FrmPhoto.h"
#include "desk/ui/frmCandicam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

using core::MessageBox;
using desk::frmCandicam;

namespace {

class PhotoViewerTest : public DeskFixture {
protected:
    // S1 is enabled and S2 is not; candidate 2601010112 has a name, 2601010113 has none, and
    // registering the viewer lets windows.open build it.
    void SetUp() override
    {
        DeskFixture::SetUp();
        addSession(QStringLiteral("S1"), true);
        addSession(QStringLiteral("S2"), false);
        Candidate candidate{QStringLiteral("2601010112"), QStringLiteral("S1")};
        candidate.name = QStringLiteral("李四");
        addCandidate(candidate);
        addCandidate(QStringLiteral("2601010113"), QStringLiteral("S1"));
        context->windows.registerWindow(core::WindowName::PhotoViewer, [](core::AppContext& c, QWidget* parent) {
            return new frmCandicam(c, parent);
        });
    }

    // Writes a 320 x 240 picture of one colour into the session's folder, adds its photo row with
    // a fixed time, then sets the clip position in twips; returns the new photo id.
    qint64 addPhoto(const QString& stuNo, const QString& name, const QColor& colour, double clipX, double clipY,
                    const QString& session = QStringLiteral("S1"))
    {
        writePicture(tree.paizhaoDir() + u'/' + session + u'/' + name, QSize(320, 240), colour);
        const qint64 id = addPhotoRow(stuNo, QStringLiteral("2026-05-01 08:00:00"), name);
        exec("UPDATE photo SET clipX=?, clipY=? WHERE photo_id=?", {clipX, clipY, id});
        return id;
    }

    // Yields a null pointer when the opened window is not an frmCandicam.
    QPointer<frmCandicam> openViewer(const QString& stuNo, const QVariant& photoId)
    {
        QWidget* window = context->windows.open(core::WindowName::PhotoViewer, true,
                                                {{QStringLiteral("gStuNo"), stuNo},
                                                 {QStringLiteral("gPhotoTime"), QStringLiteral("2026-05-01 08:00:00")},
                                                 {QStringLiteral("photo_id"), photoId}});
        auto* viewer = qobject_cast<frmCandicam*>(window);
        EXPECT_TRUE(viewer && viewer->isVisible());
        return viewer;
    }

    // Closes through the form's own button, then flushes deferred deletes so the viewer is gone.
    static void closeViewer(QPointer<frmCandicam>& viewer)
    {
        viewer->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(viewer);
    }

    static const QImage& picture(const QWidget& v) { return child<core::FrameBox>(v, "imgPhoto")->picture(); }
    static QWidget* shape(const QWidget& v) { return child<QWidget>(v, "Shape1"); }
    static QStringList labels(const QWidget& v)
    {
        return {child<QLabel>(v, "lblStuNo")->text(), child<QLabel>(v, "lblstuName")->text(),
                child<QLabel>(v, "lblPhotoTime")->text()};
    }
    // The labels expected for 2601010112 whenever its student row is found, whatever became of the
    // photo.
    const QStringList shownLabels{QStringLiteral("考号：2601010112"), QStringLiteral("姓名：李四"),
                                  QStringLiteral("拍照时间：2026-05-01 08:00:00")};
};

TEST_F(PhotoViewerTest, TheDesksDoubleClickShowsThatPhotoWithItsRectangle)
{
    addPhoto(QStringLiteral("2601010112"), QStringLiteral("07-10000001.jpg"), Qt::red, 1080, 180);
    addPhoto(QStringLiteral("2601010112"), QStringLiteral("07-10000002.jpg"), Qt::blue, -20, 300);
    auto desk = std::make_unique<desk::FrmPhoto>(*context);
    desk->setEnabledSessions({QStringLiteral("S1")});
    desk->show();
    QComboBox* combo = child<QComboBox>(*desk, "cboStuNo");
    combo->setCurrentIndex(combo->findText(QStringLiteral("2601010112")));
    // setCurrentIndex alone does not emit activated, so the test emits it as a user's pick would,
    // which loads the photo list.
    emit combo->activated(combo->currentIndex());
    QListWidget* list = child<QListWidget>(*desk, "lstPhotos");
    ASSERT_EQ(list->count(), 2);
    // Both photos have the same time text, so the viewer can only tell them apart by photo id.
    ASSERT_EQ(list->item(0)->text(), list->item(1)->text()) << "two photos of one second";

    for (int row : {1, 0}) {
        SCOPED_TRACE(row);
        list->setCurrentRow(row);
        // A double-click on the row opens the viewer for that row's photo.
        emit list->itemDoubleClicked(list->item(row));
        QPointer<frmCandicam> viewer = qobject_cast<frmCandicam*>(context->windows.find(core::WindowName::PhotoViewer));
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->windowTitle(), QStringLiteral("考生照片"));
        EXPECT_EQ(labels(*viewer), shownLabels);
        // Unscaled from the top-left corner: the 320-pixel photo loses one
        // pixel column to the 4785-twip box.
        EXPECT_EQ(child<QWidget>(*viewer, "imgPhoto")->size(), QSize(319, 240));
        ASSERT_EQ(picture(*viewer).size(), QSize(320, 240));
        // A blue pixel means row 1 opened the second photo, and row 0 the first.
        EXPECT_EQ(picture(*viewer).pixelColor(100, 100).blue() > 200, row == 1);
        EXPECT_TRUE(shape(*viewer)->isVisibleTo(viewer));
        // The shape's position is the clip position divided by 15: 1080,180 gives 72,12 and
        // -20,300 gives -1,20, a negative offset kept as it is; 150 x 210 is the crop size of 2250
        // x 3150 twips.
        EXPECT_EQ(shape(*viewer)->geometry(), row == 1 ? QRect(-1, 20, 150, 210) : QRect(72, 12, 150, 210));
        closeViewer(viewer);
        // The candidate is picked again, which reloads the list before the next row is opened.
        combo->setCurrentIndex(combo->findText(QStringLiteral("2601010112")));
        emit combo->activated(combo->currentIndex());
    }
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(PhotoViewerTest, MissingOrForeignPhotosShowTheLabelsAndAnEmptyBox)
{
    const qint64 mine = addPhoto(QStringLiteral("2601010112"), QStringLiteral("07-10000001.jpg"), Qt::red, 0, 0);
    const qint64 other = addPhoto(QStringLiteral("2601010113"), QStringLiteral("07-10000002.jpg"), Qt::red, 0, 0);
    // The name climbs out of the folder and back in to an existing file, yet the viewer must still
    // show nothing.
    const qint64 unsafe = addPhotoRow(QStringLiteral("2601010112"), QStringLiteral("2026-05-01 08:00:00"),
                                      QStringLiteral("../S1/07-10000001.jpg"));
    const qint64 unnamed = addPhotoRow(QStringLiteral("2601010112"), QStringLiteral("2026-05-01 08:00:00"), QString());

    struct Case {
        const char* what;
        qint64 photoId;
    };
    const Case cases[] = {
        {"another candidate's photo", other},
        {"a name that leaves its folder", unsafe},
        {"no name", unnamed},
        {"no such photo", 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<frmCandicam> viewer = openViewer(QStringLiteral("2601010112"), c.photoId);
        ASSERT_TRUE(viewer);
        EXPECT_EQ(labels(*viewer), shownLabels);
        EXPECT_TRUE(picture(*viewer).isNull());
        EXPECT_FALSE(shape(*viewer)->isVisibleTo(viewer));
        closeViewer(viewer);
    }

    // The file removed from the photo folder.
    ASSERT_TRUE(QFile::remove(tree.paizhaoDir() + QStringLiteral("/S1/07-10000001.jpg")));
    QPointer<frmCandicam> viewer = openViewer(QStringLiteral("2601010112"), mine);
    EXPECT_EQ(labels(*viewer), shownLabels);
    EXPECT_TRUE(picture(*viewer).isNull());
    EXPECT_FALSE(shape(*viewer)->isVisibleTo(viewer));
    closeViewer(viewer);

    // An unknown candidate: no labels either.
    viewer = openViewer(QStringLiteral("NOBODY"), other);
    EXPECT_EQ(labels(*viewer), (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(picture(*viewer).isNull());
    closeViewer(viewer);
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << "nothing of this is said";
}

TEST_F(PhotoViewerTest, ThePhotoFolderIsTheCandidatesCurrentSession)
{
    // Taken in S1, the candidate since moved to S2.
    const qint64 id = addPhoto(QStringLiteral("2601010112"), QStringLiteral("07-10000001.jpg"), Qt::red, 0, 0);
    // The photo was written under S1, but the viewer looks in the folder of the candidate's
    // current session, S2, which is still empty.
    exec("UPDATE student SET cls_no='S2' WHERE stu_no='2601010112'");
    QPointer<frmCandicam> viewer = openViewer(QStringLiteral("2601010112"), id);
    EXPECT_TRUE(picture(*viewer).isNull());
    closeViewer(viewer);

    // A copy in the S2 folder is found there, green this time.
    writePicture(tree.paizhaoDir() + QStringLiteral("/S2/07-10000001.jpg"), QSize(320, 240), Qt::green);
    viewer = openViewer(QStringLiteral("2601010112"), id);
    ASSERT_FALSE(picture(*viewer).isNull());
    EXPECT_GT(picture(*viewer).pixelColor(10, 10).green(), 200);
    closeViewer(viewer);

    // Without a session there is no folder.
    exec("UPDATE student SET cls_no=NULL WHERE stu_no='2601010112'");
    viewer = openViewer(QStringLiteral("2601010112"), id);
    EXPECT_TRUE(picture(*viewer).isNull());
    EXPECT_EQ(labels(*viewer), shownLabels);
    closeViewer(viewer);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(PhotoViewerTest, UnreadablePicturesAndDatabaseFailuresAreReported)
{
    // The file exists but its bytes are not an image.
    testsupport::writeFile(tree.paizhaoDir() + QStringLiteral("/S1/07-10000001.jpg"), QByteArray("not a picture"));
    const qint64 id = addPhotoRow(QStringLiteral("2601010112"), QStringLiteral("2026-05-01 08:00:00"),
                                  QStringLiteral("07-10000001.jpg"));
    QPointer<frmCandicam> viewer = openViewer(QStringLiteral("2601010112"), id);
    // One critical box names the file, while the labels are still filled.
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("07-10000001.jpg")));
    EXPECT_EQ(labels(*viewer), shownLabels);
    EXPECT_TRUE(picture(*viewer).isNull());
    EXPECT_FALSE(shape(*viewer)->isVisibleTo(viewer));
    closeViewer(viewer);

    MessageBox::clearShown();
    // Without the photo table the viewer still opens and fills its labels from the student row,
    // reporting the failed query in one critical box.
    exec("DROP TABLE photo");
    viewer = openViewer(QStringLiteral("2601010112"), id);
    ASSERT_TRUE(viewer);
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("photo")));
    EXPECT_EQ(labels(*viewer), shownLabels);
    closeViewer(viewer);
}

} // namespace
