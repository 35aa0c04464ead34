// The settings file: reads, per-key writes that keep the rest of the file, atomic replacement, the
// byte-order mark, faults of the machine (a full disk, what is no file) and two writers at once.

#include "core/platform/Error.h"
#include "core/platform/IniFile.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using platform::IniFile;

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
    EXPECT_EQ(ini.readInteger("SET1", "C11", 5), 5);            // a key of another section
    EXPECT_EQ(ini.readInteger("NONE", "C0", 7), 7);
}

TEST(IniRead, MissingFileReadsDefaults)
{
    TempDir dir;
    const IniFile ini(dir.file("missing.ini"));
    EXPECT_EQ(ini.readInteger("SET", "M_LEFT", 20), 20);
    EXPECT_EQ(ini.readString("SET2", "C11", "d"), "d");
}

TEST(IniRead, CutsLongStrings)
{
    TempDir dir;
    const auto path = dir.write("a.ini", "[S]\nK=" + std::string(5000, 'x') + "\n");
    EXPECT_EQ(IniFile(path).readString("S", "K", "").size(), IniFile::kMaxValueBytes);
}

TEST(IniWrite, NewFileGetsSectionsInTheOrderWritten)
{
    TempDir dir;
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
    const std::string before = "; my notes\r\n[other]\r\nkeep = this  \r\n\r\n[set1]\r\nC0=3\r\nC1 = 12\r\nodd line\r\n\r\n[SET2]\r\nC11=/x";
    const auto path = dir.write("a.ini", before);
    IniFile ini(path);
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
    second.writeInteger("S", "B", 2); // must not lose A, written through the other object
    EXPECT_EQ(dir.read("a.ini"), "[S]\nA=1\nB=2\n");
}

TEST(IniWrite, FailureRaisesTheWriteErrorAndLeavesNoFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("Velmora.ini")); // not a file: cannot be written, even as root
    IniFile ini(dir.file("Velmora.ini"));
    try {
        ini.writeInteger("SET", "M_LEFT", 1);
        FAIL() << "the write did not fail";
    } catch (const platform::FileWriteError& error) {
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
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
    for (int round = 0; round < 500; ++round) {
        std::string contents(std::size_t(round * 7 % 900), '\0');
        for (auto& c : contents)
            c = (round % 2) ? char(byte(random)) : alphabet[pick(random)];
        const auto path = dir.write("r.ini", contents);
        IniFile ini(path);
        (void)ini.readInteger("SET1", "C0", 0);
        (void)ini.readString("SET2", "C11", "");
        ini.writeInteger("SET1", "C0", round);
        EXPECT_EQ(IniFile(path).readInteger("SET1", "C0", -1), round);
    }
}

namespace {

// The ten values a closing window writes, every one carrying the same mark.
std::vector<platform::IniValue> tenValues(int mark)
{
    const std::string m = std::to_string(mark);
    return {{"SET", "M_LEFT", m}, {"SET", "M_TOP", m}, {"SET1", "C0", m}, {"SET1", "C1", m}, {"SET1", "C2", m},
            {"SET1", "C3", m}, {"SET1", "C4", m}, {"SET1", "C5", m}, {"SET2", "C11", "/dest/" + m}, {"SET2", "C12", m}};
}

// The mark of a file that holds all ten values of one write, or -1.
int wholeMark(const IniFile& ini)
{
    const int mark = ini.readInteger("SET", "M_LEFT", -1);
    for (const auto& value : tenValues(mark)) {
        if (ini.readString(value.section, value.key, "(missing)") != value.value)
            return -1;
    }
    return mark;
}

// The names in a folder, sorted, each followed by a blank.
std::string listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names)
        text += name + " ";
    return text;
}

} // namespace

TEST(IniWrite, TenValuesInOnePassGiveSectionsAndKeysInTableOrder)
{
    TempDir dir;
    IniFile(dir.file("Velmora.ini")).write(tenValues(3));
    EXPECT_EQ(dir.read("Velmora.ini"), "[SET]\nM_LEFT=3\nM_TOP=3\n[SET1]\nC0=3\nC1=3\nC2=3\nC3=3\nC4=3\nC5=3\n"
                                       "[SET2]\nC11=/dest/3\nC12=3\n");
}

TEST(IniWrite, ALineBreakInAnyValueWritesNothing)
{
    TempDir dir;
    auto values = tenValues(1);
    values.back().value = "1\n[SET1]";
    EXPECT_THROW(IniFile(dir.file("Velmora.ini")).write(values), platform::FileWriteError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Velmora.ini")));
}

TEST(IniFile, AByteOrderMarkIsNoPartOfTheFirstLineAndStays)
{
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    const auto path = dir.write("a.ini", bom + "[SET1]\r\nC0=3\r\n[SET2]\r\nC11=/v\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("SET1", "C0", -1), 3);
    ini.write({{"SET1", "C0", "2"}, {"SET1", "C1", "9"}});
    EXPECT_EQ(dir.read("a.ini"), bom + "[SET1]\r\nC0=2\r\nC1=9\r\n[SET2]\r\nC11=/v\r\n");
    EXPECT_EQ(IniFile(path).readInteger("SET1", "C1", -1), 9);
}

TEST(IniWrite, KeepsThePermissionBitsAndWritesThroughALink)
{
    TempDir dir;
    const auto real = dir.write("dotfiles/Velmora.ini", "[SET1]\nC0=1\n");
    ::chmod(real.c_str(), 0600);
    std::filesystem::create_directory(dir.file("config"));
    std::filesystem::create_symlink(real, dir.file("config/Velmora.ini"));
    IniFile(dir.file("config/Velmora.ini")).writeInteger("SET1", "C0", 2);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("config/Velmora.ini")));
    EXPECT_EQ(dir.read("dotfiles/Velmora.ini"), "[SET1]\nC0=2\n");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A full disk, reproduced two ways: a file size limit (no privileges needed) and a small file system
// filled to the last byte (where the test may mount). The old file stays byte for byte.
TEST(IniWrite, FullDiskKeepsTheOldFileWhole)
{
    const std::string old = "; notes of mine\n[Other]\nkeep=this\n[SET1]\nC0=2\n[SET2]\nC11=/home/me/Videos/Velmora\nC12=1\n";
    TempDir dir;
    const auto path = dir.write("Velmora.ini", old);
    {
        const FileSizeLimit limit(old.size() / 2);
        EXPECT_THROW(IniFile(path).write(tenValues(7)), platform::FileWriteError);
    }
    EXPECT_EQ(dir.read("Velmora.ini"), old);
    EXPECT_EQ(listing(dir.path()), ".Velmora.ini.lock Velmora.ini ") << "a temporary was left behind";
}

TEST(IniWrite, FullFileSystemKeepsTheOldFileWhole)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("disk"));
    const SmallFileSystem disk(dir.file("disk"), 2);
    if (!disk.mounted())
        GTEST_SKIP() << "may not mount a file system here";
    const std::string old = "[Other]\nkeep=this\n[SET2]\nC11=/home/me/Videos/Velmora\n";
    const auto path = dir.write("disk/Velmora.ini", old);
    IniFile(path).writeString("SET2", "C12", "0"); // the lock file exists before the disk is full
    const std::string before = dir.read("disk/Velmora.ini");
    disk.fill();
    try {
        IniFile(path).write(tenValues(std::numeric_limits<int>::max()));
        FAIL() << "the write did not fail";
    } catch (const platform::FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), path + " に書き込めません");
    }
    EXPECT_EQ(dir.read("disk/Velmora.ini"), before);
    EXPECT_EQ(listing(dir.file("disk")), ".Velmora.ini.lock Velmora.ini filler ");
}

// What may stand in place of the settings file: it reads as empty, is never waited on, and is never
// replaced by a write.
TEST(IniFile, NoRegularFileReadsAsEmptyAndRefusesWrites)
{
    TempDir dir;
    NotFiles notFiles(dir.path(), ".ini");
    for (const auto& path : notFiles.paths()) {
        const bool returned = notFiles.fifo().runRescued([&] {
            IniFile ini(path);
            EXPECT_EQ(ini.readInteger("SET1", "C0", 42), 42) << path;
            EXPECT_THROW(ini.writeInteger("SET1", "C0", 1), platform::FileWriteError) << path;
        });
        EXPECT_TRUE(returned) << path << ": waited on the FIFO";
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.ini")));
    EXPECT_TRUE(std::filesystem::is_socket(dir.file("socket.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("device.ini")) || std::filesystem::is_character_file(dir.file("device.ini")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(IniWrite, ALockFileThatIsNoFileDoesNotHoldTheWriteUp)
{
    TempDir dir;
    Fifo fifo(dir.file(".Velmora.ini.lock"));
    EXPECT_TRUE(fifo.runRescued([&] { IniFile(dir.file("Velmora.ini")).writeInteger("SET1", "C0", 1); }));
    EXPECT_EQ(dir.read("Velmora.ini"), "[SET1]\nC0=1\n");
}

TEST(IniWrite, ALockHeldForEverDelaysTheWriteButNeverStopsIt)
{
    TempDir dir;
    const int held = ::open(dir.file(".Velmora.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto writing = std::async(std::launch::async, [&] { IniFile(dir.file("Velmora.ini")).writeInteger("SET1", "C0", 5); });
    const bool finished = writing.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    ::close(held);
    ASSERT_TRUE(finished);
    writing.get();
    EXPECT_EQ(dir.read("Velmora.ini"), "[SET1]\nC0=5\n");
}

TEST(IniFile, ASeedStandsInUntilTheFileExists)
{
    TempDir dir;
    const auto seed = dir.write("program/Velmora.ini", "; from the program folder\n[SET1]\nC0=3\n");
    const std::string own = dir.file("config/Velmora.ini");
    std::filesystem::create_directory(dir.file("config"));
    IniFile ini(own, seed);
    EXPECT_EQ(ini.readInteger("SET1", "C0", -1), 3);
    ini.writeInteger("SET1", "C1", 20);
    EXPECT_EQ(dir.read("config/Velmora.ini"), "; from the program folder\n[SET1]\nC0=3\nC1=20\n");
    EXPECT_EQ(dir.read("program/Velmora.ini"), "; from the program folder\n[SET1]\nC0=3\n");

    dir.write("program/Velmora.ini", "[SET1]\nC0=9\n"); // read once: the user's own copy wins from now on
    EXPECT_EQ(IniFile(own, seed).readInteger("SET1", "C0", -1), 3);
}

// Two instances closing at once, again and again: every write replaces all ten values and adds its own
// counter key. The lock is what keeps a writer from losing the other's counter: without it, a write
// that read the file before the other's rename puts the other's older counter back.
TEST(IniWrite, TwoProcessesWritingAtOnceNeverTearTheFileNorLoseTheOthersKeys)
{
    TempDir dir;
    const std::string path = dir.file("Velmora.ini");
    dir.write("Velmora.ini", "; mine\n[Other]\nkeep=this\n");
    IniFile(path).write(tenValues(0));
    constexpr int kRounds = 150;
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            try {
                for (int round = 1; round <= kRounds; ++round) {
                    auto values = tenValues(writer * 100000 + round);
                    values.push_back({"Writers", "W" + std::to_string(writer), std::to_string(round)});
                    IniFile(path).write(values);
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        writers.push_back(pid);
    }

    // Meanwhile the file is always whole, and each writer's counter never goes back.
    int lastSeen[3] = {0, 0, 0};
    int torn = 0, wentBack = 0, reads = 0;
    std::vector<int> statuses(writers.size(), -1);
    while (std::count(statuses.begin(), statuses.end(), -1) > 0) {
        const IniFile ini(path);
        ++reads;
        torn += wholeMark(ini) < 0 || ini.readString("Other", "keep", "") != "this";
        for (int writer = 1; writer <= 2; ++writer) {
            const int counter = ini.readInteger("Writers", "W" + std::to_string(writer), 0);
            wentBack += counter < lastSeen[writer];
            lastSeen[writer] = std::max(lastSeen[writer], counter);
        }
        for (std::size_t i = 0; i < writers.size(); ++i) {
            int status = 0;
            if (statuses[i] == -1 && ::waitpid(writers[i], &status, WNOHANG) == writers[i])
                statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
    }
    EXPECT_EQ(statuses, std::vector<int>(writers.size(), 0)) << "a writer failed";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(wentBack, 0) << "of " << reads << " reads";

    const IniFile last(path);
    EXPECT_GT(wholeMark(last), 0);
    EXPECT_EQ(last.readInteger("Writers", "W1", 0), kRounds);
    EXPECT_EQ(last.readInteger("Writers", "W2", 0), kRounds);
    EXPECT_TRUE(dir.read("Velmora.ini").starts_with("; mine\n[Other]\nkeep=this\n"));
}
