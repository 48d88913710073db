/*
 * Checks how ProgramTree turns stored folder and photo names into paths under a program folder.
 * Each call returns a SafePath that holds either a path or, when refused, an empty path and an
 * error text. Separators of both kinds split a folder name into parts, and each part loses its
 * trailing blanks and dots. An empty, parent or otherwise unsafe part refuses the whole path.
 * Parts that exist on disk are matched regardless of case and keep their on-disk spelling, while
 * missing parts keep the canonical spelling.
 */
#include "core/paths/ProgramTree.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using core::ProgramTree;

namespace {

// One registration case: the stored folder and photo names as read, and the expected result.
struct PhotoCase {
    const char* picDir;
    const char* pic;
    const char* expected; // relative to the program folder; nullptr = refused
};

class RegistrationPhotoPath : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(RegistrationPhotoPath, FollowsTheFolderRule)
{
    // The temporary folder is empty, so no part exists on disk and every expected path uses the
    // canonical spelling 'data/pic'.
    QTemporaryDir dir;
    const ProgramTree tree(dir.path());
    const PhotoCase& c = GetParam();
    const core::SafePath path = tree.registrationPhoto(QString::fromUtf8(c.picDir), QString::fromUtf8(c.pic));
    if (!c.expected) {
        EXPECT_FALSE(path.ok());
        // A refusal carries no path at all, only an error text.
        EXPECT_TRUE(path.path.isEmpty());
        EXPECT_FALSE(path.error.isEmpty());
    } else {
        // On an unexpected refusal, the error text is printed with the failure.
        ASSERT_TRUE(path.ok()) << path.error.toStdString();
        EXPECT_EQ(path.path, dir.path() + u'/' + QString::fromUtf8(c.expected));
    }
}

// A blank folder means the pic folder itself. Backslashes and slashes both split subfolders, and a
// trailing separator adds none. '..', a leading separator or a drive letter in the folder is
// refused. So is a photo name that is empty, holds a separator or a line break, or trims down to
// nothing, like '...' or '. '.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationPhotoPath,
    ::testing::Values(PhotoCase{"", "0101001.jpg", "data/pic/0101001.jpg"},
                      PhotoCase{"   ", "0101001.jpg", "data/pic/0101001.jpg"},
                      PhotoCase{"A01", "0101002.jpg", "data/pic/A01/0101002.jpg"},
                      PhotoCase{"A01\\B02", "x.jpg", "data/pic/A01/B02/x.jpg"},
                      PhotoCase{"A01/B02", "x.jpg", "data/pic/A01/B02/x.jpg"},
                      PhotoCase{"A01\\", "x.jpg", "data/pic/A01/x.jpg"}, PhotoCase{"..", "x.jpg", nullptr},
                      PhotoCase{"A01\\..\\..", "x.jpg", nullptr}, PhotoCase{"\\etc", "x.jpg", nullptr},
                      PhotoCase{"/etc", "x.jpg", nullptr}, PhotoCase{"C:\\photos", "x.jpg", nullptr},
                      PhotoCase{"", "..", nullptr}, PhotoCase{"", "", nullptr}, PhotoCase{"", "a/b.jpg", nullptr},
                      PhotoCase{"", "a\\b.jpg", nullptr}, PhotoCase{"", "a\nb.jpg", nullptr},
                      // Stored names lose their trailing blanks and dots, as on Windows.
                      PhotoCase{"A01  ", "0101003.jpg  ", "data/pic/A01/0101003.jpg"},
                      PhotoCase{"A01.\\B02 .", "x.jpg. .", "data/pic/A01/B02/x.jpg"}, PhotoCase{"", "...", nullptr},
                      PhotoCase{"", ". ", nullptr}, PhotoCase{"...", "x.jpg", nullptr},
                      PhotoCase{"A01\\ . \\B02", "x.jpg", nullptr}));

// nameOnDisk trims only at the end, so leading blanks stay. A name of only blanks and dots becomes
// empty, which is why '...' is refused above.
TEST(ProgramTree, NameOnDiskDropsTrailingBlanksAndDots)
{
    EXPECT_EQ(ProgramTree::nameOnDisk(QStringLiteral("0101003.jpg  ")), QStringLiteral("0101003.jpg"));
    EXPECT_EQ(ProgramTree::nameOnDisk(QStringLiteral(" a.jpg. ")), QStringLiteral(" a.jpg"));
    EXPECT_EQ(ProgramTree::nameOnDisk(QStringLiteral("  ")), QString());
    EXPECT_EQ(ProgramTree::nameOnDisk(QStringLiteral("..")), QString());
}

// The files exist with clean names, so each lookup shows that a stored name with trailing blanks
// or dots reaches the same file.
TEST(ProgramTree, StoredNamesWithTrailingBlanksNameTheSameFile)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.path() + QStringLiteral("/data/pic/A01/0101003.jpg"), "x");
    testsupport::writeFile(dir.path() + QStringLiteral("/data/paizhao/K11/1-00000001.jpg"), "x");
    testsupport::writeFile(dir.path() + QStringLiteral("/data/cardPic/32010219800101123X.jpg"), "x");
    const ProgramTree tree(dir.path());

    EXPECT_EQ(tree.registrationPhoto(QStringLiteral("A01  "), QStringLiteral("0101003.jpg  ")).path,
              dir.path() + QStringLiteral("/data/pic/A01/0101003.jpg"));
    // 'a01.' trims to 'a01' and then matches the existing A01 folder regardless of case.
    EXPECT_EQ(tree.registrationPhotoDir(QStringLiteral("a01.")).path, dir.path() + QStringLiteral("/data/pic/A01"));
    EXPECT_EQ(tree.onsitePhoto(QStringLiteral("K11 "), QStringLiteral("1-00000001.jpg ")).path,
              dir.path() + QStringLiteral("/data/paizhao/K11/1-00000001.jpg"));
    // K12 is not on disk, so the trimmed name is used as given.
    EXPECT_EQ(tree.onsitePhotoDir(QStringLiteral("K12. ")).path, dir.path() + QStringLiteral("/data/paizhao/K12"));
    // The number is trimmed before the extension is added, which gives the file written above.
    EXPECT_EQ(tree.cardPhoto(QStringLiteral("32010219800101123X  "), QStringLiteral(".jpg")).path,
              dir.path() + QStringLiteral("/data/cardPic/32010219800101123X.jpg"));
    // ' ..' trims to nothing, so the card photo is refused.
    EXPECT_FALSE(tree.cardPhoto(QStringLiteral(" .."), QStringLiteral(".jpg")).ok());
}

// safeComponent accepts spaces, a leading dot and non-Latin letters. It rejects empty, '.', '..',
// either separator, a colon and control characters such as NUL and tab.
TEST(ProgramTree, SafeComponentTable)
{
    const struct {
        QString name;
        bool safe;
    } cases[] = {
        {QStringLiteral("0101"), true},       {QStringLiteral("考场 1"), true},
        {QStringLiteral(".hidden"), true},    {QString(), false},
        {QStringLiteral("."), false},         {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},       {QStringLiteral("a\\b"), false},
        {QStringLiteral("c:"), false},        {QString(QChar(0)) + QStringLiteral("x"), false},
        {QStringLiteral("tab\there"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramTree::safeComponent(c.name), c.safe) << c.name.toStdString();
}

// The files are written in mixed case and the lookups use other case, yet each must return the
// on-disk spelling.
TEST(ProgramTree, FindsExistingFilesWithoutRegardToCase)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.path() + QStringLiteral("/Data/Pic/A01/Photo.JPG"), "x");
    testsupport::writeFile(dir.path() + QStringLiteral("/Data/cardpic/1.jpg"), "x");
    const ProgramTree tree(dir.path());

    EXPECT_EQ(tree.registrationPhoto(QStringLiteral("a01"), QStringLiteral("photo.jpg")).path,
              dir.path() + QStringLiteral("/Data/Pic/A01/Photo.JPG"));
    EXPECT_EQ(tree.cardPhoto(QStringLiteral("1"), QStringLiteral(".jpg")).path,
              dir.path() + QStringLiteral("/Data/cardpic/1.jpg"));
    // Missing parts keep the canonical spelling below the last match.
    EXPECT_EQ(tree.onsitePhoto(QStringLiteral("0101"), QStringLiteral("1-00000001.jpg")).path,
              dir.path() + QStringLiteral("/Data/paizhao/0101/1-00000001.jpg"));
}

TEST(ProgramTree, OnsiteAndCardPathsRefuseUnsafeNames)
{
    // The refusals here depend on the names alone. The last check shows the extension appended as
    // given under data/cardPic.
    const ProgramTree tree(QStringLiteral("/program"));
    EXPECT_FALSE(tree.onsitePhoto(QStringLiteral(".."), QStringLiteral("a.jpg")).ok());
    EXPECT_FALSE(tree.onsitePhoto(QStringLiteral("0101"), QStringLiteral("../a.jpg")).ok());
    EXPECT_FALSE(tree.onsitePhotoDir(QString()).ok());
    EXPECT_FALSE(tree.cardPhoto(QStringLiteral("../../x"), QStringLiteral(".jpg")).ok());
    EXPECT_EQ(tree.cardPhoto(QStringLiteral("32010219800101123X"), QStringLiteral(".bmp")).path,
              QStringLiteral("/program/data/cardPic/32010219800101123X.bmp"));
}

} // namespace
