// Reading text lines: every line break style, the final break, the cut of long lines.

#include "platform/Error.h"
#include "platform/TextFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
