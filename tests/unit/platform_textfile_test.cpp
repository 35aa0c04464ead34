// Reading text lines: every line break style, the final break, the cut of long lines, what is no file;
// replacing a whole file in one step.

#include "core/platform/Error.h"
#include "core/platform/TextFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>

using Lines = std::vector<std::string>;

struct LinesCase {
    std::string contents;
    Lines lines;
};

class TextLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TextLines, SplitByEveryBreakStyle)
{
    TempDir dir;
    EXPECT_EQ(platform::readTextLines(dir.write("p.txt", GetParam().contents)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Files, TextLines, ::testing::Values(
    LinesCase{"", {}},
    LinesCase{"a", {"a"}},
    LinesCase{"a\r\nb\r\n", {"a", "b"}},      // a final break adds no empty line
    LinesCase{"a\nb", {"a", "b"}},
    LinesCase{"a\rb\r", {"a", "b"}},
    LinesCase{"a\r\n\r\nb", {"a", "", "b"}},  // a blank line in the middle stays
    LinesCase{"\n", {""}},
    LinesCase{"a\n\rb", {"a", "", "b"}},      // LF then CR are two breaks
    LinesCase{"a\r\n\n", {"a", ""}}));

TEST(TextLines, CutsLongLines)
{
    TempDir dir;
    const auto lines = platform::readTextLines(dir.write("p.txt", std::string(5000, 'x') + "\nshort"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), platform::kMaxTextLineBytes);
    EXPECT_EQ(lines[1], "short");
}

TEST(TextLines, MissingFileRaisesTheOpenError)
{
    TempDir dir;
    try {
        platform::readTextLines(dir.file("profile.txt"));
        FAIL() << "no error";
    } catch (const platform::FileOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "ファイル " + dir.file("profile.txt") + " は開けません");
    }
    EXPECT_THROW(platform::readTextLines(dir.path()), platform::FileOpenError); // a folder is no text file
}

// What may stand in place of a file: none of it is read, none of it holds the program up.
TEST(TextLines, NoRegularFileFailsLikeAMissingOneWithoutWaiting)
{
    TempDir dir;
    NotFiles notFiles(dir.path(), ".txt");
    for (const auto& path : notFiles.paths()) {
        const bool returned = notFiles.fifo().runRescued([&] {
            try {
                platform::readTextLines(path);
                ADD_FAILURE() << path << ": read as a text file";
            } catch (const platform::FileOpenError& error) {
                EXPECT_EQ(std::string(error.what()), "ファイル " + path + " は開けません");
            }
        });
        EXPECT_TRUE(returned) << path << ": the read waited on the FIFO";
    }
}

TEST(ReplaceWholeFile, ReplacesInOneStepAndKeepsThePermissionBits)
{
    TempDir dir;
    const auto path = dir.write("a.ini", "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::replaceWholeFile(path, "new contents"));
    EXPECT_EQ(dir.read("a.ini"), "new contents");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets what the umask allows.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(platform::replaceWholeFile(dir.file("new.ini"), ""));
    ::umask(mask);
    ASSERT_EQ(::stat(dir.file("new.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2); // no temporary left
}

TEST(ReplaceWholeFile, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const std::string old = "[SET2]\nC11=/home/me/Videos/Velmora\n";
    const auto path = dir.write("a.ini", old);
    {
        const FileSizeLimit limit(8); // writes past 8 bytes fail with EFBIG, as on a full disk
        EXPECT_FALSE(platform::replaceWholeFile(path, std::string(100, 'x')));
    }
    EXPECT_EQ(dir.read("a.ini"), old);
    EXPECT_FALSE(platform::replaceWholeFile(dir.file("no/such/folder/a.ini"), "x"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
