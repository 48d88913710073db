/*
 * Tests writing files through a temporary file in the same folder that then replaces the target.
 * It covers one-shot writes, explicit replace with or without keeping an existing target, SaveFile
 * for streamed saves, committing a file that is already finished, flushing many files to disk, and
 * recognising temporary names. After each step the tests list the folder, hidden names included,
 * to show that no temporary file is left behind.
 */
#include "platform/files/ReplaceFile.h"
#include "platform/files/SaveFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace platform::files;

namespace {

class ReplaceFileTest : public ::testing::Test {
protected:
    // Binary mode so the content comes back byte for byte.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every name in the folder, hidden ones included.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        // directory_iterator also lists dot names, so a leftover hidden temporary file would show
        // up here. Sorting makes the comparison independent of listing order.
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    static unsigned modeOf(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        return info.st_mode & 07777;
    }

    // scratch is declared first so that it exists before folder is initialised from it.
    testsupport::TempFolder scratch{"replace-file"};
    fs::path folder = scratch.path();
};

TEST_F(ReplaceFileTest, WritesAndReplacesLeavingNoTemporaryFile)
{
    const std::string target = (folder / "a.jpg").string();
    std::string error;
    ASSERT_TRUE(writeReplacing(target, "first", &error)) << error;
    ASSERT_TRUE(writeReplacing(target, "second", &error)) << error;
    EXPECT_EQ(read(target), "second");
    // Only the target remains after two writes, so each write removed or renamed its temporary
    // file.
    EXPECT_EQ(names(), std::vector<std::string>{"a.jpg"});

    // A folder that does not exist: the system's reason, nothing written.
    error.clear();
    EXPECT_FALSE(writeReplacing((folder / "missing/a.jpg").string(), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(names(), std::vector<std::string>{"a.jpg"});
}

TEST_F(ReplaceFileTest, AnExactModeIgnoresTheUmask)
{
    const mode_t previous = ::umask(022);
    WriteOptions secret;
    secret.mode = 0600;
    secret.exactMode = true;
    std::string error;
    EXPECT_TRUE(writeReplacing((folder / "plain").string(), "x", &error)) << error;
    ::umask(0);
    EXPECT_TRUE(writeReplacing((folder / "secret").string(), "x", &error, secret)) << error;
    ::umask(previous);
    // The plain file was written under umask 022 and the secret one under umask 0; the umask is
    // put back before these checks.
    EXPECT_EQ(modeOf(folder / "plain"), 0644u);
    EXPECT_EQ(modeOf(folder / "secret"), 0600u);
}

TEST_F(ReplaceFileTest, KeepingAnExistingTargetRefusesAndRemovesTheTemporaryFile)
{
    const std::string target = (folder / "StuDB.dat").string();
    std::string error;
    ASSERT_TRUE(writeReplacing(target, "delivered", &error)) << error;
    // The temporary path lies in the target's own folder, so the final rename stays on one file
    // system.
    const std::string temporary = temporaryBeside(target);
    EXPECT_EQ(fs::path(temporary).parent_path(), folder);
    std::ofstream(temporary) << "new";

    // Existing::Keep refuses because the target exists, leaves its content alone and deletes the
    // temporary file.
    EXPECT_FALSE(replace(temporary, target, &error, Existing::Keep));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(target), "delivered");
    EXPECT_EQ(names(), std::vector<std::string>{"StuDB.dat"});

    std::ofstream(temporary) << "new";
    // With no file at the target name, Keep does not stand in the way.
    EXPECT_TRUE(replace(temporary, (folder / "other.dat").string(), &error, Existing::Keep)) << error;
    EXPECT_EQ(read(folder / "other.dat"), "new");
}

TEST_F(ReplaceFileTest, SavesAtOnceOfOneTargetEachWriteAFileOfTheirOwn)
{
    const std::string target = (folder / "report.pdf").string();
    std::string error;
    ASSERT_TRUE(writeReplacing(target, "old", &error)) << error;
    SaveFile first(target);
    SaveFile second(target);
    ASSERT_TRUE(first.open(&error)) << error;
    ASSERT_TRUE(second.open(&error)) << error;
    // Each SaveFile gets a temporary file of its own, so two saves to one target do not write into
    // each other.
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());
    EXPECT_EQ(fs::path(first.temporaryPath()).parent_path(), folder);
    std::fputs("first", first.stream());
    std::fputs("second", second.stream());
    EXPECT_EQ(read(target), "old") << "nothing shows before the commit";
    ASSERT_TRUE(second.commit(&error)) << error;
    // The commit that comes last wins: first commits after second, so the target ends with
    // "first".
    ASSERT_TRUE(first.commit(&error)) << error;
    EXPECT_EQ(read(target), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});

    {
        // Destroyed without a commit: the target is unchanged and its temporary file is gone.
        SaveFile abandoned(target);
        ASSERT_TRUE(abandoned.open(&error)) << error;
        std::fputs("half", abandoned.stream());
    }
    EXPECT_EQ(read(target), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});

    SaveFile::Options keep;
    keep.keepExisting = true;
    SaveFile refused(target, keep);
    ASSERT_TRUE(refused.open(&error)) << error;
    // keepExisting makes the commit refuse because the target exists, and the temporary file is
    // still removed.
    EXPECT_FALSE(refused.commit(&error));
    EXPECT_EQ(read(target), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});

    SaveFile nowhere((folder / "missing/report.pdf").string());
    error.clear();
    // A missing folder already fails at open(), with the system's reason in error.
    EXPECT_FALSE(nowhere.open(&error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ReplaceFileTest, AFinishedFileTakesTheTargetsPlaceOrIsRemoved)
{
    const std::string target = (folder / "StuDB.dat").string();
    const std::string copy = (folder / "studb1.dat").string();
    std::string error;
    ASSERT_TRUE(writeReplacing(target, "old", &error)) << error;
    std::ofstream(copy) << "compacted";
    // The finished copy takes the target's name, so the copy's own name disappears.
    ASSERT_TRUE(commitFinished(copy, target, &error)) << error;
    EXPECT_EQ(read(target), "compacted");
    EXPECT_EQ(names(), std::vector<std::string>{"StuDB.dat"});

    std::ofstream(copy) << "second";
    // Asked to keep an existing target, commitFinished refuses and removes the copy, as the
    // listing shows.
    EXPECT_FALSE(commitFinished(copy, target, &error, true));
    EXPECT_EQ(read(target), "compacted");
    EXPECT_EQ(names(), std::vector<std::string>{"StuDB.dat"});

    error.clear();
    // A source that does not exist fails and leaves the target as it was.
    EXPECT_FALSE(commitFinished((folder / "none").string(), target, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(target), "compacted");
}

TEST_F(ReplaceFileTest, ManyFilesAreFlushedTogetherAndOneThatCannotBeIsNamed)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back((folder / ("photo" + std::to_string(i) + ".jpg")).string());
        std::ofstream(files.back()) << "photo " << i;
    }
    std::string error;
    EXPECT_TRUE(syncFiles(files, &error)) << error;
    // An empty list succeeds.
    EXPECT_TRUE(syncFiles({}, &error)) << error;
    EXPECT_EQ(read(files[1]), "photo 1");

    // The missing file is put in the middle, so the error names it even though other files come
    // before and after.
    files.insert(files.begin() + 1, (folder / "gone.jpg").string());
    EXPECT_FALSE(syncFiles(files, &error));
    EXPECT_NE(error.find("gone.jpg"), std::string::npos) << error;
}

} // namespace

// The temporary names of a target are told by their whole shape, never by
// the ending alone: the names a save makes are recognised, a name that only
// ends like one (a photo another computer named so) is not.
TEST(TemporaryNames, AreToldByTheirWholeShape)
{
    // Each call makes a new unique name, and every one of them is recognised as a temporary name
    // of the target.
    for (int i = 0; i < 3; ++i) {
        const std::string made = uniqueNameBeside("/data/paizhao/S1/01-55555555.jpg");
        // Only the file name part is passed, without the folder.
        EXPECT_TRUE(isTemporaryNameOf(made.substr(made.find_last_of('/') + 1), "01-55555555.jpg")) << made;
    }
    // The accepted shape is a dot, the exact target name, a dot, three dash-separated groups of
    // digits, then ".part". Each false case breaks one part of it, and the target name is compared
    // with case.
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".01-5.jpg.4711-0-99.part", true},
        {".01-5.jpg.1-22-333.part", true},
        {"01-5.jpg.part", false},
        {"01-5.jpg.4711-0-99.part", false},
        {".01-5.jpg.part", false},
        {".01-5.jpg.4711-0.part", false},
        {".01-5.jpg.4711-0-99-1.part", false},
        {".01-5.jpg.4711--99.part", false},
        {".01-5.jpg.-0-99.part", false},
        {".01-5.jpg.4711-0-.part", false},
        {".01-5.jpg.47a1-0-99.part", false},
        {".01-5.jpg.4711-0-99.part.jpg", false},
        {".01-6.jpg.4711-0-99.part", false},
        {".01-5.jpgx4711-0-99.part", false},
        {".x01-5.jpg.4711-0-99.part", false},
        {".01-5.JPG.4711-0-99.part", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTemporaryNameOf(c.name, "01-5.jpg"), c.temporary) << c.name;
    // With an empty target name, the doubled leading dot is not accepted as the shape.
    EXPECT_FALSE(isTemporaryNameOf("..1-2-3.part", ""));
}
