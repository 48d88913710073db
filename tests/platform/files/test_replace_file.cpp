#include "platform/files/ReplaceFile.h"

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
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "replace-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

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
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    static unsigned modeOf(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    fs::path folder;
};

TEST_F(ReplaceFileTest, WritesAndReplacesLeavingNoTemporaryFile)
{
    const std::string target = (folder / "a.jpg").string();
    std::string error;
    ASSERT_TRUE(writeReplacing(target, "first", &error)) << error;
    ASSERT_TRUE(writeReplacing(target, "second", &error)) << error;
    EXPECT_EQ(read(target), "second");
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
    EXPECT_EQ(modeOf(folder / "plain"), 0644u);
    EXPECT_EQ(modeOf(folder / "secret"), 0600u);
}

TEST_F(ReplaceFileTest, KeepingAnExistingTargetRefusesAndRemovesTheTemporaryFile)
{
    const std::string target = (folder / "StuDB.dat").string();
    std::string error;
    ASSERT_TRUE(writeReplacing(target, "delivered", &error)) << error;
    const std::string temporary = temporaryBeside(target);
    EXPECT_EQ(fs::path(temporary).parent_path(), folder);
    std::ofstream(temporary) << "new";

    EXPECT_FALSE(replace(temporary, target, &error, Existing::Keep));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(target), "delivered");
    EXPECT_EQ(names(), std::vector<std::string>{"StuDB.dat"});

    std::ofstream(temporary) << "new";
    EXPECT_TRUE(replace(temporary, (folder / "other.dat").string(), &error, Existing::Keep)) << error;
    EXPECT_EQ(read(folder / "other.dat"), "new");
}

} // namespace
