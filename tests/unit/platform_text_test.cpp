// Text and path helpers, the comma-text splitter, the integer readers and names made printable.

#include "core/platform/Error.h"
#include "core/platform/Text.h"

#include <gtest/gtest.h>
#include <random>

using namespace platform;
using Columns = std::vector<std::string>;

// One input line and the exact columns splitCommaText must return for it; because line is a const
// char*, any NUL would end it early, so NUL input is tested apart with an explicit length.
struct CommaCase {
    const char* line;
    Columns columns;
};

class CommaText : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaText, SplitsByTheRule)
{
    EXPECT_EQ(splitCommaText(GetParam().line), GetParam().columns) << GetParam().line;
}

// Blanks that follow a comma still leave that column in place, so "a, \t" gives two columns where
// "   " alone gives none. An unquoted blank splits a value, as "15 fps,x" shows with three
// columns.
INSTANTIATE_TEST_SUITE_P(Lines, CommaText, ::testing::Values(
    CommaCase{"iPod-QVGA,mp4,320x240,LIBX264,15fps,512kbps,AAC,44100Hz,64kbps",
              {"iPod-QVGA", "mp4", "320x240", "LIBX264", "15fps", "512kbps", "AAC", "44100Hz", "64kbps"}},
    CommaCase{"", {}},
    CommaCase{"   ", {}},
    CommaCase{"a b,c", {"a", "b", "c"}},                       // an unquoted blank ends a column
    CommaCase{"a,,b", {"a", "", "b"}},                          // two commas give an empty column
    CommaCase{",x", {"", "x"}},                                 // a leading comma gives an empty first column
    CommaCase{"a,", {"a", ""}},                                 // a final comma adds an empty column
    CommaCase{"a, \t", {"a", ""}},
    CommaCase{"\"my preset\",mp4", {"my preset", "mp4"}},       // quotes keep blanks
    CommaCase{"\"a,b\"\"c\"", {"a,b\"c"}},                      // and commas; a doubled quote is one quote
    CommaCase{"\"ab\"cd,e", {"ab", "cd", "e"}},                 // text right after a closing quote is a new column
    CommaCase{"\"open", {"open"}},                              // an unclosed quote runs to the end
    CommaCase{"  x ,  y  ", {"x", "y"}},
    CommaCase{"15 fps,x", {"15", "fps", "x"}},
    CommaCase{",[拡張子],[ｻｲｽﾞ]", {"", "[拡張子]", "[ｻｲｽﾞ]"}},  // multibyte text stays whole
    CommaCase{"a\x01" "b", {"a", "b"}}));                       // control characters separate like blanks

TEST(CommaText, StopsAtNul)
{
    // The (pointer, 6) constructor keeps the NUL byte inside the string, so the input really holds
    // "a,b\0,c"; the "," and "c" after the NUL give no columns.
    EXPECT_EQ(splitCommaText(std::string("a,b\0,c", 6)), (Columns{"a", "b"}));
}

TEST(CommaText, TakesRandomBytesWithoutFailing)
{
    // A fixed seed makes every run draw the same 20000 lines, so any failure repeats.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0, the empty line, to 300. The bytes span 0 to 255, so NULs, quotes,
        // commas and stray high bytes all occur.
        std::string line(std::size_t(length(random)), '\0');
        for (auto& c : line)
            c = char(byte(random));
        const auto columns = splitCommaText(line);
        // Quotes, commas and blanks are dropped, and a doubled quote gives one, so the summed
        // column sizes can only shrink; this bounds the output without restating the splitting
        // rule.
        std::size_t total = 0;
        for (const auto& column : columns)
            total += column.size();
        EXPECT_LE(total, line.size()); // no column invents text
    }
}

// parses says whether parseIniInteger must return true; value is checked only when it does.
struct IntegerCase {
    const char* text;
    bool parses;
    int value;
};

class IniInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniInteger, ParsesDecimalAndLongHex)
{
    // -777 stands apart from every expected value, so the check below proves a failed parse leaves
    // the output untouched.
    int value = -777;
    EXPECT_EQ(parseIniInteger(GetParam().text, value), GetParam().parses) << GetParam().text;
    EXPECT_EQ(value, GetParam().parses ? GetParam().value : -777) << GetParam().text;
}

// Hex fills 32 bits and takes the bit pattern as an int, so "0xFFFFFFFF" reads as -1 while
// "0x100000000", needing a 33rd bit, is refused. Decimal has no such wrap: "2147483648", one past
// the int maximum, fails.
INSTANTIATE_TEST_SUITE_P(Texts, IniInteger, ::testing::Values(
    IntegerCase{"15", true, 15},
    IntegerCase{"-5000", true, -5000},
    IntegerCase{"+7", true, 7},
    IntegerCase{"0x10", true, 16},
    IntegerCase{"0X1f", true, 31},
    IntegerCase{"0xFFFFFFFF", true, -1},
    IntegerCase{"0x", false, 0},          // "0x" alone is not longer than two characters, and not decimal
    IntegerCase{"0xZZ", false, 0},
    IntegerCase{"0x100000000", false, 0},
    IntegerCase{"", false, 0},
    IntegerCase{"abc", false, 0},
    IntegerCase{"12abc", false, 0},
    IntegerCase{"2147483647", true, 2147483647},
    IntegerCase{"2147483648", false, 0},
    IntegerCase{"-", false, 0},
    IntegerCase{"+-1", false, 0}));

TEST(Decimal, RefusesHexAndJunk)
{
    int value = 0;
    EXPECT_TRUE(parseDecimal("30", value));
    EXPECT_EQ(value, 30);
    EXPECT_FALSE(parseDecimal("0x10", value));
    EXPECT_FALSE(parseDecimal("", value));
    // A trailing blank fails the parse, so the whole text must be the number.
    EXPECT_FALSE(parseDecimal("15 ", value));
}

struct PathCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
};

class PathParts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathParts, SplitAtTheLastSeparator)
{
    const auto& c = GetParam();
    EXPECT_EQ(extractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(extractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(extractFileExt(c.path), c.ext) << c.path;
}

// The extension comes from the last dot of the final name only, so "my.holiday.wmv" gives ".wmv".
// A file at the root keeps "/" as its folder, and a bare name has an empty folder.
INSTANTIATE_TEST_SUITE_P(Paths, PathParts, ::testing::Values(
    PathCase{"/video/clip.avi", "/video", "clip.avi", ".avi"},
    PathCase{"/video/my.holiday.wmv", "/video", "my.holiday.wmv", ".wmv"},
    PathCase{"/video/clip", "/video", "clip", ""},
    PathCase{"/clip.avi", "/", "clip.avi", ".avi"},
    PathCase{"/my.dir/clip", "/my.dir", "clip", ""},       // a dot in a folder is no extension
    PathCase{"clip.avi", "", "clip.avi", ".avi"},
    PathCase{"/動画/映像.avi", "/動画", "映像.avi", ".avi"},
    PathCase{"movie:1.avi", "", "movie:1.avi", ".avi"}));  // a colon is an ordinary character

TEST(Paths, TrailingSeparatorAndJoin)
{
    EXPECT_EQ(withoutTrailingSeparators("/out/"), "/out");
    EXPECT_EQ(withoutTrailingSeparators("/"), "/"); // the root keeps its slash
    EXPECT_EQ(withoutTrailingSeparators(""), "");
    EXPECT_EQ(withoutTrailingSeparators("/out//"), "/out"); // all of them
    // Stripping stops with one slash left, so a path made only of slashes becomes the root, never
    // the empty string.
    EXPECT_EQ(withoutTrailingSeparators("//"), "/");
    EXPECT_EQ(withoutTrailingSeparators("out"), "out");
    EXPECT_EQ(changeFileExt("/v/clip.avi", ".mp4"), "/v/clip.mp4");
    // With no extension to replace, the new one is appended.
    EXPECT_EQ(changeFileExt("/v.d/clip", ".mp4"), "/v.d/clip.mp4");
    EXPECT_EQ(joinPath("/opt/conv", "profile.txt"), "/opt/conv/profile.txt");
    // Joining to the root adds no second slash.
    EXPECT_EQ(joinPath("/", "profile.txt"), "/profile.txt");
}

TEST(Text, TrimBlanksTakesSpacesAndTabsFromBothEnds)
{
    EXPECT_EQ(trimBlanks(" \tkey = value\t "), "key = value");
    EXPECT_EQ(trimBlanks("\t \t"), "");
    EXPECT_EQ(trimBlanks("\nline\r"), "\nline\r"); // line breaks are no blanks
}

TEST(Utf8, CutNeverSplitsASequence)
{
    const std::string text = "ab動画"; // 2 + 3 + 3 bytes
    EXPECT_EQ(cutUtf8(text, 8), text);
    // Five bytes hold "ab" and the first three-byte character exactly. At four or three bytes that
    // character would be split, so it is dropped whole.
    EXPECT_EQ(cutUtf8(text, 5), "ab動");
    EXPECT_EQ(cutUtf8(text, 4), "ab");
    EXPECT_EQ(cutUtf8(text, 3), "ab");
}

TEST(ErrorBox, AppendsAFullStopAfterLaterCharacters)
{
    EXPECT_EQ(errorBoxText("ファイル /x/profile.txt は開けません"), "ファイル /x/profile.txt は開けません.");
    // A stop is added only when the last character sorts after '.', as 'd' does.
    EXPECT_EQ(errorBoxText("failed"), "failed.");
    // Text that already ends in '.' gets no second stop, and empty text gets none at all.
    EXPECT_EQ(errorBoxText("done."), "done.");
    EXPECT_EQ(errorBoxText("what!"), "what!"); // '!' sorts before '.'
    EXPECT_EQ(errorBoxText(""), "");
    // The quotes around the value stay even when the value is empty.
    EXPECT_STREQ(ConvertError("").what(), "'' は整数ではありません");
    EXPECT_STREQ(FileWriteError("/p/Velmora.ini").what(), "/p/Velmora.ini に書き込めません");
}

// what names the case in failure output; text is the raw name and shown its expected printable
// form. Both are std::string so that a NUL can sit inside them.
struct PrintableCase {
    const char* what;
    std::string text;
    std::string shown;
};

class Printable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, NoNameCanDriveTheTerminalOrStartALine)
{
    EXPECT_EQ(printable(GetParam().text), GetParam().shown) << GetParam().what;
}

// ESC becomes \e and CR, LF and tab become \r, \n and \t. Other control bytes, DEL, the C1
// controls and each byte of a broken, overlong, surrogate or cut-off sequence become \x and two
// hex digits. Valid multibyte characters pass unchanged, and a backslash is doubled so it cannot
// look like the start of an escape.
INSTANTIATE_TEST_SUITE_P(Names, Printable, ::testing::Values(
    PrintableCase{"clearing the screen", "a\x1b[2Jb.avi", "a\\e[2Jb.avi"},
    PrintableCase{"a window title, ended by BEL", "\x1b]0;owned\x07.avi", "\\e]0;owned\\x07.avi"},
    PrintableCase{"a forged line", "x\r\nAll files converted (3)\n", "x\\r\\nAll files converted (3)\\n"},
    PrintableCase{"a tab and a NUL", std::string("a\tb\0c", 5), "a\\tb\\x00c"},
    PrintableCase{"DEL", "a\x7f", "a\\x7f"},
    PrintableCase{"C1 controls: CSI and NEL", "\xc2\x9b" "2J\xc2\x85", "\\xc2\\x9b2J\\xc2\\x85"},
    PrintableCase{"bytes of no valid sequence", "caf\xe9 \xff.avi", "caf\\xe9 \\xff.avi"},
    PrintableCase{"an overlong slash and a surrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
    PrintableCase{"a sequence cut off at the end", "\xe6\x97", "\\xe6\\x97"},
    PrintableCase{"a backslash cannot forge an escape", "a\\e[2J\\\\", "a\\\\e[2J\\\\\\\\"},
    PrintableCase{"Japanese, a no-break space and an emoji stay", "日本語 動画\xc2\xa0\xf0\x9f\x8e\xac.avi",
                  "日本語 動画\xc2\xa0\xf0\x9f\x8e\xac.avi"}));

// Reading the escapes back gives the name byte for byte: no two names look alike.
std::string unescaped(const std::string& shown)
{
    std::string bytes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            bytes += shown[i];
            continue;
        }
        // ++i steps past the backslash; printable must never end with a lone backslash, or this
        // would read past the end.
        const char kind = shown[++i];
        if (kind == 'x') {
            // "\x7f" takes the substring "7f" and gives byte 127. Adding 2 skips both digits, and
            // the loop's ++i then moves to the next character.
            bytes += char(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            // Any other kind can only be the second half of a doubled backslash, so it stands for
            // itself.
            bytes += kind == 'e' ? '\x1b' : kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : kind;
        }
    }
    return bytes;
}

TEST(Printable, RandomBytesComeOutShowableAndReadBack)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 39 bytes.
        std::string name(std::size_t(random() % 40), '\0');
        for (auto& c : name)
            c = char(byte(random));
        const std::string shown = printable(name);
        // Decoding UTF-8 into a QString and encoding it back would replace the bytes of any
        // invalid sequence, so an unchanged result shows the text is valid UTF-8.
        ASSERT_EQ(QString::fromUtf8(shown).toUtf8().toStdString(), shown) << "valid UTF-8";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto c = static_cast<unsigned char>(shown[i]);
            // No C0 control byte below 0x20 and no DEL may remain.
            ASSERT_TRUE(c >= 0x20 && c != 0x7f) << shown;
            // 0xc2 followed by 0x80 to 0x9f encodes the C1 controls; 0xc2 0xa0, the no-break
            // space, still passes.
            const bool c1 = c == 0xc2 && static_cast<unsigned char>(shown[i + 1]) <= 0x9f; // after 0xc2, a byte >= 0x80
            ASSERT_FALSE(c1) << shown;
        }
        // Escaping loses nothing, so two different names can never print the same.
        ASSERT_EQ(unescaped(shown), name);
    }
}

TEST(Printable, AMessageKeepsItsOwnLinesOnly)
{
    // Only the message's own line feeds stay. The ESC and the "\r" that come from the name are
    // escaped, while the final "\n" is kept.
    EXPECT_EQ(printableLines("見つかりません:\n/v/a\x1b[2J.avi\r\n"), "見つかりません:\n/v/a\\e[2J.avi\\r\n");
}
