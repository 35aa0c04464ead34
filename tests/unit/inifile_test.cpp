// The settings file: reads, per-key writes that keep the rest of the file, atomic replacement.

#include "platform/Error.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <random>

using platform::IniFile;

// The file has CRLF breaks, blanks around "=", one section header in lower case and one in upper
// case, and a quoted value. The reads name them in other cases, so each lookup must compare
// section and key names without regard to case and strip the quotes from Q.
TEST(IniRead, LooksUpSectionsAndKeysWithoutRegardToCase)
{
    TempDir dir;
    const auto path = dir.write("a.ini", "[set1]\r\nc0 = 3\r\n[SET2]\r\nC11=/home/u/Videos\r\nC12=\r\nQ=\"quoted\"\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("SET1", "C0", -1), 3);
    EXPECT_EQ(ini.readString("Set2", "c11", "x"), "/home/u/Videos");
    EXPECT_EQ(ini.readInteger("SET2", "C12", 9), 9);            // empty value: the default
    EXPECT_EQ(ini.readString("SET2", "C12", "x"), "");          // but an empty string is a value
    EXPECT_EQ(ini.readString("SET2", "Q", ""), "quoted");
    // C11 exists only under SET2, so asking for it under SET1 gives the default 5: a key is looked
    // up only inside its own section.
    EXPECT_EQ(ini.readInteger("SET1", "C11", 5), 5);            // a key of another section
    EXPECT_EQ(ini.readInteger("NONE", "C0", 7), 7);
}

TEST(IniRead, MissingFileReadsDefaults)
{
    TempDir dir;
    // No file is created here, and both reads return the caller's default instead of raising.
    const IniFile ini(dir.file("missing.ini"));
    EXPECT_EQ(ini.readInteger("SET", "M_LEFT", 20), 20);
    EXPECT_EQ(ini.readString("SET2", "C11", "d"), "d");
}

TEST(IniRead, CutsLongStrings)
{
    TempDir dir;
    // The value is 5000 bytes on one line, and the read keeps exactly kMaxValueBytes of them.
    const auto path = dir.write("a.ini", "[S]\nK=" + std::string(5000, 'x') + "\n");
    EXPECT_EQ(IniFile(path).readString("S", "K", "").size(), IniFile::kMaxValueBytes);
}

TEST(IniWrite, NewFileGetsSectionsInTheOrderWritten)
{
    TempDir dir;
    // The object is made before the file exists, and the first write creates the file. The later
    // write to SET lands under the existing [SET] header instead of a second one. Breaks come out
    // as plain "\n", unlike the CRLF kept in the next test.
    IniFile ini(dir.file("Velmora.ini"));
    ini.writeInteger("SET", "M_LEFT", 20);
    ini.writeInteger("SET1", "C0", 1);
    ini.writeInteger("SET", "M_TOP", -5);
    ini.writeString("SET2", "C11", "/out");
    EXPECT_EQ(dir.read("Velmora.ini"), "[SET]\nM_LEFT=20\nM_TOP=-5\n[SET1]\nC0=1\n[SET2]\nC11=/out\n");
}

TEST(IniWrite, ReplacesOneKeyAndKeepsEveryOtherLine)
{
    TempDir dir;
    // The input holds a comment, trailing blanks, a blank line, a line without "=" and a final
    // line without a break, and the expectations below show each of them survives byte for byte.
    const std::string before = "; my notes\r\n[other]\r\nkeep = this  \r\n\r\n[set1]\r\nC0=3\r\nC1 = 12\r\nodd line\r\n\r\n[SET2]\r\nC11=/x";
    const auto path = dir.write("a.ini", before);
    IniFile ini(path);
    // A lower-case section and key find [set1] and "C1 = 12". The line is rewritten whole as
    // key=value in the spelling the write was given, so the blanks and the old key case go.
    ini.writeInteger("SET1", "c1", 25);
    EXPECT_EQ(dir.read("a.ini"),
              "; my notes\r\n[other]\r\nkeep = this  \r\n\r\n[set1]\r\nC0=3\r\nc1=25\r\nodd line\r\n\r\n[SET2]\r\nC11=/x");
    ini.writeInteger("SET1", "C5", 7); // a new key goes after the section's last line, before the blank
    EXPECT_EQ(dir.read("a.ini"),
              "; my notes\r\n[other]\r\nkeep = this  \r\n\r\n[set1]\r\nC0=3\r\nc1=25\r\nodd line\r\nC5=7\r\n\r\n[SET2]\r\nC11=/x");
    ini.writeString("SET2", "C12", "1"); // the last line had no break: it gets one before the new line
    EXPECT_EQ(dir.read("a.ini"),
              "; my notes\r\n[other]\r\nkeep = this  \r\n\r\n[set1]\r\nC0=3\r\nc1=25\r\nodd line\r\nC5=7\r\n\r\n[SET2]\r\nC11=/x\r\nC12=1\r\n");
}

TEST(IniWrite, EachWriteReadsTheFileAfresh)
{
    TempDir dir;
    IniFile first(dir.file("a.ini"));
    IniFile second(dir.file("a.ini"));
    first.writeInteger("S", "A", 1);
    // If either object kept a copy of the file from an earlier read, this write would rebuild the
    // file from a copy that lacks A.
    second.writeInteger("S", "B", 2); // must not lose A, written through the other object
    EXPECT_EQ(dir.read("a.ini"), "[S]\nA=1\nB=2\n");
}

TEST(IniWrite, FailureRaisesTheWriteErrorAndLeavesNoFile)
{
    TempDir dir;
    // A folder sitting at the file's path makes opening it for writing fail whatever the user's
    // rights.
    std::filesystem::create_directory(dir.file("Velmora.ini")); // not a file: cannot be written, even as root
    IniFile ini(dir.file("Velmora.ini"));
    try {
        ini.writeInteger("SET", "M_LEFT", 1);
        FAIL() << "the write did not fail";
    } catch (const platform::FileWriteError& error) {
        // The message is the full path followed by a fixed text.
        EXPECT_EQ(std::string(error.what()), dir.file("Velmora.ini") + " に書き込めません");
    }
    IniFile missingFolder(dir.file("no/such/folder/Velmora.ini"));
    EXPECT_THROW(missingFolder.writeInteger("SET", "M_LEFT", 1), platform::FileWriteError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left behind
}

TEST(IniWrite, AValueWithALineBreakIsRefusedAndTheFileKeepsItsLines)
{
    TempDir dir;
    const auto path = dir.write("a.ini", "[SET2]\nC11=/old\n");
    IniFile ini(path);
    // An LF and a lone CR both count as line breaks, and the first value would otherwise add a
    // [SET1] section to the file.
    for (const char* value : {"/new\n[SET1]\nC0=9", "/new\rx"})
        EXPECT_THROW(ini.writeString("SET2", "C11", value), platform::FileWriteError);
    EXPECT_EQ(dir.read("a.ini"), "[SET2]\nC11=/old\n");
}

TEST(IniRead, TakesRandomBytesWithoutFailing)
{
    TempDir dir;
    std::mt19937 random(777);
    std::uniform_int_distribution<int> byte(0, 255);
    const char alphabet[] = "[]=\r\n \tSETC01x\"';";
    // sizeof counts the closing NUL: the alphabet has 17 characters, sizeof gives 18, so
    // subtracting 2 keeps the pick on indices 0 to 16.
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
    for (int round = 0; round < 500; ++round) {
        // Lengths run 0, 7, 14 and so on, modulo 900, so only round 0 starts from an empty file.
        std::string contents(std::size_t(round * 7 % 900), '\0');
        // Odd rounds use any byte, NUL included, and even rounds draw only from characters the
        // format gives a meaning to.
        for (auto& c : contents)
            c = (round % 2) ? char(byte(random)) : alphabet[pick(random)];
        const auto path = dir.write("r.ini", contents);
        IniFile ini(path);
        (void)ini.readInteger("SET1", "C0", 0);
        (void)ini.readString("SET2", "C11", "");
        // Whatever the random contents, writing the key and then reading it through a fresh object
        // must give the same value back.
        ini.writeInteger("SET1", "C0", round);
        EXPECT_EQ(IniFile(path).readInteger("SET1", "C0", -1), round);
    }
}
