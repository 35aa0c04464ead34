// The folder search: entries with their full paths and kinds, masks, the breadth-first walk and how its
// events stop or prune it, links, awkward names and the file times.

#include "core/platform/FileSearch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace fs = std::filesystem;

namespace {

// One OnFind report: the path the search passed and a copy of its record.
struct Found {
    std::string name;
    TSearchFileData data;
};

// Cuts at the last '/', so "/d/x" gives "/d". A name without '/' comes back whole, because npos
// makes substr take everything.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Sets both access and modification time to the whole second when. AT_SYMLINK_NOFOLLOW would
// change a link itself rather than its target.
void setModified(const std::string& path, std::time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Holds a temporary folder, the search under test, and the OnFind and OnFindDir reports in the
// order they arrive. SetUp installs the recording OnFind, which tests may replace and then
// reinstall by calling SetUp again.
class SearchFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every report must name this search object as its sender. The continue flag is left
        // untouched, so the walk goes on.
        search.OnFind = [this](QObject* sender, const std::string& name, const TSearchFileData& data, bool&) {
            EXPECT_EQ(sender, &search);
            found.push_back({name, data});
        };
    }

    // Creates the folder with any missing parents and returns its full path.
    std::string mkdir(const std::string& name) const
    {
        fs::create_directories(dir.file(name));
        return dir.file(name);
    }
    // Writes a one-byte file, making parents as needed, as "d1/one.avi" shows. That byte is where
    // the Size 1 checks come from.
    std::string touch(const std::string& name) const { return dir.write(name, "x"); }

    // A set drops order and duplicates, so the tests that check order use found itself.
    std::set<std::string> foundNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : found)
            names.insert(entry.name);
        return names;
    }
    // Throws when the path was never reported, so a missing entry fails the test and names the
    // path.
    const Found& entry(const std::string& path) const
    {
        const auto it = std::find_if(found.begin(), found.end(), [&](const Found& f) { return f.name == path; });
        if (it == found.end())
            throw std::runtime_error("not reported: " + path);
        return *it;
    }
    // Records the folders the walk reports to OnFindDir, in order.
    void recordFolders()
    {
        // Folders are appended in the order the walk reports them.
        search.OnFindDir = [this](QObject*, const std::string& name, const TSearchFileData&, bool&, bool&) {
            folders.push_back(name);
        };
    }

    TempDir dir;
    TSearchFile search;
    std::vector<Found> found;
    std::vector<std::string> folders;
};

// Without SetRecursive only the base is listed: the folder s is reported, and inner below it is
// not.
TEST_F(SearchFileTest, OneFolderReportsEveryEntryWithItsFullPathAndKind)
{
    touch("a.txt");
    touch("b.avi");
    mkdir("s/inner");
    search.SetDirectory(dir.path());

    // Search returns true when it ran to the end without being stopped.
    EXPECT_TRUE(search.Search());

    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("a.txt"), dir.file("b.avi"), dir.file("s")}));
    EXPECT_TRUE(entry(dir.file("s")).data.IsDirectory);
    EXPECT_FALSE(entry(dir.file("a.txt")).data.IsDirectory);
    EXPECT_EQ(entry(dir.file("b.avi")).data.FileName, "b.avi");
    EXPECT_EQ(entry(dir.file("b.avi")).data.ShortFileName, "b.avi");
    EXPECT_EQ(entry(dir.file("b.avi")).data.Size, 1u);
}

TEST_F(SearchFileTest, MaskChoosesTheReportedEntries)
{
    for (const char* name : {"a.txt", "b.avi", "Clip.AVI", "c.avi.bak", "noext"})
        touch(name);
    mkdir("sub.avi");
    // An empty mask and *.* both match everything, noext included, so the dot in *.* is optional.
    // ? takes exactly one character, which leaves out noext and Clip.AVI. C* also takes c.avi.bak
    // because matching ignores case. The folder sub.avi is matched like a file.
    const struct {
        const char* mask;
        std::set<std::string> expected;
    } cases[] = {
        {"", {"a.txt", "b.avi", "Clip.AVI", "c.avi.bak", "noext", "sub.avi"}},
        {"*.*", {"a.txt", "b.avi", "Clip.AVI", "c.avi.bak", "noext", "sub.avi"}},
        {"*.avi", {"b.avi", "Clip.AVI", "sub.avi"}},
        {"?.*", {"a.txt", "b.avi", "c.avi.bak"}},
        {"C*", {"Clip.AVI", "c.avi.bak"}},
        {"*.mp4", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // Each pass clears the reports and sets the folder again before searching.
        found.clear();
        search.SetDirectory(dir.path());
        search.SetSearchName(c.mask);
        EXPECT_TRUE(search.Search());
        std::set<std::string> expected;
        for (const auto& name : c.expected)
            expected.insert(dir.file(name));
        EXPECT_EQ(foundNames(), expected);
    }
}

// * matches any run of characters, none included, and ? matches one code point ("日本" as two) or
// one stray byte. Case folds beyond ASCII, and a stray byte matches only itself.
TEST(MatchesMask, WildcardsAndCase)
{
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"Movie.AVI", "*.avi", true},     {"movie.avi", "MOVIE.*", true}, {"README", "*.*", true},
        {"abc", "a?c", true},             {"ac", "a?c", false},           {"abc", "a*b*c", true},
        {"abcb", "*b", true},             {"abca", "*b", false},          {"", "*", true},
        {"Ä.avi", "ä.AVI", true},        {"日本.avi", "??.avi", true},     {"\xff\xfe.avi", "??.avi", true},
        {"\xff.avi", "\xfe.avi", false},  {"a.avi", "\xff.avi", false},   {"x.avi", "x.av", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// Five folders are reported: the base, d1, d2, d1/d11 and d1/d11/d111.
TEST_F(SearchFileTest, TreeIsReportedFolderByFolderBreadthFirst)
{
    touch("top.avi");
    touch("d1/one.avi");
    touch("d1/d11/deep.avi");
    touch("d1/d11/d111/deeper.avi");
    touch("d2/two.avi");
    recordFolders();
    search.SetRecursive(true);
    search.SetDirectory(dir.path());

    EXPECT_TRUE(search.Search());

    // Folders come level by level, the base first.
    ASSERT_EQ(folders.size(), 5u);
    EXPECT_EQ(folders.front(), dir.path());
    // Breadth-first order means a folder never has fewer '/' than the one reported before it.
    for (std::size_t i = 1; i < folders.size(); ++i)
        EXPECT_LE(std::count(folders[i - 1].begin(), folders[i - 1].end(), '/'),
                  std::count(folders[i].begin(), folders[i].end(), '/'));
    // Entries come folder after folder, in the order the folders were reported.
    std::vector<std::string> entryFolders;
    // Collapses runs of entries with the same parent folder. If any folder's entries were split up
    // or came out of order, this list would differ from folders.
    for (const auto& f : found) {
        if (entryFolders.empty() || entryFolders.back() != parentOf(f.name))
            entryFolders.push_back(parentOf(f.name));
    }
    EXPECT_EQ(entryFolders, folders);
    // The files top, one, deep, deeper and two and the folders d1, d2, d11 and d111 make nine
    // reports.
    EXPECT_EQ(found.size(), 9u); // 5 files and 4 folders below the base
}

TEST_F(SearchFileTest, TrailingSeparatorDoublesNothing)
{
    touch("a.avi");
    touch("sub/b.avi");
    TSearchFileData baseData;
    search.OnFindDir = [&](QObject*, const std::string& name, const TSearchFileData& data, bool&, bool&) {
        if (folders.empty())
            baseData = data;
        folders.push_back(name);
    };
    search.SetRecursive(true);
    // The base is given with a trailing '/', yet its entries must still come with single-slash
    // paths, as the expected set shows.
    search.SetDirectory(dir.path() + "/");

    EXPECT_TRUE(search.Search());

    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("a.avi"), dir.file("sub"), dir.file("sub/b.avi")}));
    // OnFindDir gets the base exactly as it was given, with the slash kept.
    EXPECT_EQ(folders.front(), dir.path() + "/");
    // On this platform a path ending in "/" names the folder itself, so its record is found.
    EXPECT_TRUE(baseData.IsDirectory);
    EXPECT_EQ(baseData.FileName, fs::path(dir.path()).filename().string());
}

TEST_F(SearchFileTest, ContinueFalseStopsAtOnceAndLeavesTheComponentReady)
{
    touch("a.avi");
    touch("b.avi");
    touch("sub/c.avi");
    // The handler clears the flag on the very first report.
    int calls = 0;
    search.OnFind = [&](QObject*, const std::string&, const TSearchFileData&, bool& continueSearch) {
        ++calls;
        continueSearch = false;
    };
    search.SetRecursive(true);
    search.SetDirectory(dir.path());

    // Search returns false when a handler stopped it, and no further OnFind follows.
    EXPECT_FALSE(search.Search());
    EXPECT_EQ(calls, 1);

    // Calling SetUp again replaces the stopping handler with the recording one.
    SetUp(); // the recording handler again
    EXPECT_TRUE(search.Search());
    // The four reports are a.avi, b.avi, sub and sub/c.avi, so the stopped run left nothing behind
    // that shortens the next one.
    EXPECT_EQ(found.size(), 4u);
}

TEST_F(SearchFileTest, SkipLeavesOutOneFolderButWalksBelowIt)
{
    touch("a.avi");
    touch("skipped/b.avi");
    touch("skipped/below/c.avi");
    // skip hides the direct entries of skipped, b.avi and the folder below. The walk still
    // descends into below and reports c.avi.
    search.OnFindDir = [&](QObject*, const std::string& name, const TSearchFileData&, bool& skip, bool&) {
        skip = name == dir.file("skipped");
    };
    search.SetRecursive(true);
    search.SetDirectory(dir.path());

    EXPECT_TRUE(search.Search());

    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("a.avi"), dir.file("skipped"), dir.file("skipped/below/c.avi")}));
}

TEST_F(SearchFileTest, IgnoreSubDirOnTheBaseKeepsToTheBase)
{
    touch("a.avi");
    touch("sub/b.avi");
    // ignoreSubDir set on the base keeps its entries, sub included, but no folder below it is
    // entered or passed to OnFindDir.
    search.OnFindDir = [&](QObject*, const std::string& name, const TSearchFileData&, bool&, bool& ignoreSubDir) {
        folders.push_back(name);
        ignoreSubDir = true;
    };
    search.SetRecursive(true);
    search.SetDirectory(dir.path());

    EXPECT_TRUE(search.Search());

    EXPECT_EQ(folders, std::vector<std::string>{dir.path()});
    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("a.avi"), dir.file("sub")}));
}

TEST_F(SearchFileTest, WithoutOnFindNothingIsSearched)
{
    touch("a.avi");
    recordFolders();
    // With no OnFind, Search returns false before reporting even the base folder.
    search.OnFind = nullptr;
    search.SetRecursive(true);
    search.SetDirectory(dir.path());
    EXPECT_FALSE(search.Search());
    EXPECT_TRUE(folders.empty());

    // A TSearchDir with no handler set refuses the same way.
    TSearchDir walker;
    walker.SetBaseDir(dir.path());
    EXPECT_FALSE(walker.Search());
}

TEST_F(SearchFileTest, MissingFolderFindsNothing)
{
    recordFolders();
    // A missing base is not an error for TSearchFile: Search returns true with no reports, with
    // and without recursion.
    search.SetDirectory(dir.file("missing"));
    EXPECT_TRUE(search.Search());
    search.SetRecursive(true);
    EXPECT_TRUE(search.Search());
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(folders.empty());

    TSearchDir walker;
    int calls = 0;
    walker.OnFind = [&](QObject*, const std::string&, const TSearchFileData&, bool&, bool&) { ++calls; };
    walker.SetBaseDir(dir.file("missing"));
    // TSearchDir, by contrast, returns false for a missing base and calls no handler.
    EXPECT_FALSE(walker.Search());
    EXPECT_EQ(calls, 0);
}

TEST_F(SearchFileTest, SearchFromInsideItsOwnHandlerIsRefused)
{
    touch("a.avi");
    std::vector<bool> nested;
    // The inner call runs while the outer one is active and gets false, while the outer search
    // still completes with true.
    search.OnFind = [&](QObject*, const std::string&, const TSearchFileData&, bool&) { nested.push_back(search.Search()); };
    search.SetDirectory(dir.path());
    EXPECT_TRUE(search.Search());
    EXPECT_EQ(nested, std::vector<bool>{false});

    TSearchDir walker;
    std::vector<bool> nestedWalks;
    walker.OnFind = [&](QObject*, const std::string&, const TSearchFileData&, bool&, bool&) {
        nestedWalks.push_back(walker.Search());
    };
    walker.SetBaseDir(dir.path());
    EXPECT_TRUE(walker.Search());
    EXPECT_EQ(nestedWalks, std::vector<bool>{false});
}

TEST_F(SearchFileTest, AnErrorInAHandlerPassesOnAndLeavesTheComponentReady)
{
    touch("a.avi");
    search.OnFind = [](QObject*, const std::string&, const TSearchFileData&, bool&) { throw std::runtime_error("boom"); };
    search.SetRecursive(true);
    search.SetDirectory(dir.path());
    // The handler's exception comes out of Search with its own type.
    EXPECT_THROW(search.Search(), std::runtime_error);

    SetUp();
    EXPECT_TRUE(search.Search());
    // Only a.avi exists, so a single report shows the second search ran normally.
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(SearchFileTest, DataCarriesSizeBeyondFourGigabytesAndTheFlags)
{
    const std::string big = dir.file("big.bin");
    // 5 << 30 is 5368709120, and adding 123 gives 5368709243, more than 32 bits can hold.
    const std::uint64_t size = (std::uint64_t(5) << 30) + 123; // sparse: takes no disk space
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ::close(fd);
    }
    ::chmod(touch("locked.avi").c_str(), 0444);
    // A leading dot in the name is what marks the entry as hidden, and the 0444 mode above clears
    // every write bit, which IsReadOnly reflects.
    touch(".hidden.avi");
    search.SetDirectory(dir.path());

    EXPECT_TRUE(search.Search());

    EXPECT_EQ(entry(big).data.Size, size);
    EXPECT_TRUE(entry(dir.file("locked.avi")).data.IsReadOnly);
    EXPECT_FALSE(entry(big).data.IsReadOnly);
    EXPECT_TRUE(entry(dir.file(".hidden.avi")).data.IsHidden);
    EXPECT_FALSE(entry(big).data.IsHidden);
}

TEST_F(SearchFileTest, TimesOutsideTheRepresentableYearsHaveNoValue)
{
    setModified(touch("old.avi"), 170000000);      // May 1975
    setModified(touch("recent.avi"), 1592224497);  // 2020-06-15 12:34:57 UTC
    search.SetDirectory(dir.path());

    EXPECT_TRUE(search.Search());

    // The old time lies before the range fileTimeToDateTime accepts, so the record carries no
    // write time instead of a wrong one.
    EXPECT_FALSE(entry(dir.file("old.avi")).data.HasLastWriteTime);
    ASSERT_TRUE(entry(dir.file("recent.avi")).data.HasLastWriteTime);
    // The record's time equals the converter's result for the same second.
    EXPECT_EQ(entry(dir.file("recent.avi")).data.LastWriteTime, *fileTimeToDateTime(1592224497));
    EXPECT_TRUE(entry(dir.file("recent.avi")).data.HasLastAccessTime);
}

// Local time with a fixed offset (UTC+9, no daylight saving), so the cases do not depend on the machine.
class FileTimeTest : public ::testing::Test {
protected:
    // Saves TZ and sets a fixed nine-hour offset with no summer time; tzset makes the C library
    // read it again.
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            savedTz_ = tz;
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    // Restores the saved TZ, or removes it if there was none, and calls tzset so later tests see
    // the machine's zone again.
    void TearDown() override
    {
        if (savedTz_)
            ::setenv("TZ", savedTz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset. That lets TearDown tell an unset TZ apart from one that was set to
    // an empty value.
    std::optional<std::string> savedTz_;
};

TEST_F(FileTimeTest, LocalTimeInTwoSecondStepsWithinTheDosYears)
{
    // One second as a fraction of a day, the unit the converted values use.
    constexpr double kSecond = 1.0 / 86400.0;
    // The range starts at local midnight, and the second before it gives no value. 12:34:57 UTC
    // plus nine hours is 21:34:57, and the odd second drops to 56 because values step by two
    // seconds. The last accepted second likewise gives :58 instead of :59.
    const struct {
        std::time_t utc;
        std::optional<double> expected;
    } cases[] = {
        {170000000, std::nullopt},                                  // 1975
        {315500399, std::nullopt},                                  // 1979-12-31 23:59:59 local
        {315500400, 29221.0},                                       // 1980-01-01 00:00:00 local, 1979 in UTC
        {1592224497, 43997.0 + (21 * 3600 + 34 * 60 + 56) * kSecond}, // 21:34:57 local, seconds rounded down
        {4354786799, 75971.0 + (23 * 3600 + 59 * 60 + 58) * kSecond}, // 2107-12-31 23:59:59 local
        {4354786800, std::nullopt},                                 // 2108
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        const auto value = fileTimeToDateTime(c.utc);
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_NEAR(*value, *c.expected, kSecond / 100);
        }
    }
}

// Times on both sides of a change of the clocks, one of them at an odd minute, and the same times again
// (now remembered), in a zone and after a change of zone.
TEST_F(FileTimeTest, TheOffsetFollowsTheZoneAcrossItsChanges)
{
    constexpr double kMinute = 60.0 / 86400.0;
    const double day = 45382.0; // 2024-03-31
    // Converts each time twice, so a value the converter remembered from the first call must match
    // the first result.
    auto expectAt = [&](std::time_t utc, double expected) {
        for (int again = 0; again < 2; ++again) {
            const auto value = fileTimeToDateTime(utc);
            ASSERT_TRUE(value.has_value()) << utc;
            EXPECT_NEAR(*value, expected, kMinute / 100) << utc;
        }
    };
    // Summer time starts at 02:07 local (01:07 UTC) on the last Sunday of March.
    ::setenv("TZ", "XST-1XDT,M3.5.0/2:07,M10.5.0/3", 1);
    ::tzset();
    // The change falls at 01:07 UTC, so times at 01:06, 01:08 and 01:14 UTC straddle it.
    const std::time_t start = 1711846800; // 2024-03-31 01:00 UTC
    // 01:06 UTC is before the change, so the standard offset of one hour gives 02:06.
    expectAt(start + 6 * 60, day + (2 * 60 + 6) * kMinute);  // 02:06 standard time
    expectAt(start + 8 * 60, day + (3 * 60 + 8) * kMinute);  // 01:08 UTC is 03:08 summer time
    expectAt(start + 14 * 60, day + (3 * 60 + 14) * kMinute);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // After TZ becomes UTC0, a time already converted must give 01:08, not the 03:08 it gave in
    // the other zone.
    expectAt(start + 8 * 60, day + (1 * 60 + 8) * kMinute);
}

TEST_F(SearchFileTest, AwkwardNamesAndLongPathsArriveWhole)
{
    // The names hold doubled and leading blanks, quotes, a line break, stray bytes and non-ASCII
    // letters, and each must come back byte for byte.
    const std::vector<std::string> names = {"two  blanks.avi", "it's \"quoted\".avi", "line\nbreak.avi",
                                            "\xff\xfe latin1 \xe9.avi", "日本語の動画.avi", " leading.avi"};
    for (const auto& name : names)
        touch("f/" + name);
    std::string deep = "f";
    // Four levels of 120-character folder names make the path longer than 500 bytes, which is
    // checked below.
    for (int i = 0; i < 4; ++i)
        deep += "/" + std::string(120, char('a' + i));
    touch(deep + "/clip.avi");
    search.SetRecursive(true);
    search.SetDirectory(dir.file("f"));

    EXPECT_TRUE(search.Search());

    for (const auto& name : names)
        EXPECT_TRUE(foundNames().count(dir.file("f/" + name))) << name;
    EXPECT_TRUE(foundNames().count(dir.file(deep + "/clip.avi")));
    EXPECT_GT(dir.file(deep + "/clip.avi").size(), 500u);
}

TEST_F(SearchFileTest, LinksAreReportedButNotWalked)
{
    touch("tree/a.avi");
    touch("elsewhere/b.avi");
    // loop points back at tree itself, so walking links would recurse without end.
    fs::create_directory_symlink(dir.file("tree"), dir.file("tree/loop"));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("tree/away"));
    fs::create_symlink(dir.file("tree/a.avi"), dir.file("tree/alias.avi"));
    fs::create_symlink(dir.file("gone"), dir.file("tree/dangling"));
    search.SetRecursive(true);
    search.SetDirectory(dir.file("tree"));

    EXPECT_TRUE(search.Search());

    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("tree/a.avi"), dir.file("tree/loop"), dir.file("tree/away"),
                                                   dir.file("tree/alias.avi"), dir.file("tree/dangling")}));
    // A link to a folder is not flagged as a folder, which is why the walk never enters it.
    EXPECT_FALSE(entry(dir.file("tree/loop")).data.IsDirectory);
    // Size follows the link: alias.avi reports the one byte of a.avi.
    EXPECT_EQ(entry(dir.file("tree/alias.avi")).data.Size, 1u); // what the link points to
}

// Names only: the same entries, in the same order, with the same name and kind flags as a full lookup;
// nothing of what only a lookup tells (size, times) is made up.
TEST_F(SearchFileTest, NamesOnlyReportsWhatAFullLookupReportsButSizesAndTimes)
{
    // The tree mixes a hidden file, a nested folder, a name with stray bytes, a folder link and a
    // dangling link, so every kind flag is compared.
    touch("tree/a.avi");
    touch("tree/.hidden.avi");
    touch("tree/sub/deeper/b.avi");
    touch("tree/\xff odd \xe9.avi");
    fs::create_directory_symlink(dir.file("tree/sub"), dir.file("tree/link to folder"));
    fs::create_symlink(dir.file("gone"), dir.file("tree/dangling"));
    search.SetRecursive(true);
    search.SetDirectory(dir.file("tree"));
    ASSERT_TRUE(search.Search());
    // Keeps the full lookup's reports in their order for comparison.
    const std::vector<Found> full = found;

    found.clear();
    search.SetNamesOnly(true);
    ASSERT_TRUE(search.Search());

    ASSERT_EQ(found.size(), full.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(full[i].name);
        EXPECT_EQ(found[i].name, full[i].name);
        EXPECT_EQ(found[i].data.FileName, full[i].data.FileName);
        // In names-only mode ShortFileName carries the same name as the full lookup's FileName.
        EXPECT_EQ(found[i].data.ShortFileName, full[i].data.FileName);
        EXPECT_EQ(found[i].data.IsDirectory, full[i].data.IsDirectory);
        EXPECT_EQ(found[i].data.IsHidden, full[i].data.IsHidden);
        // Size zero and no write time: names-only mode leaves unset whatever needs a lookup.
        EXPECT_EQ(found[i].data.Size, 0u);
        EXPECT_FALSE(found[i].data.HasLastWriteTime);
    }
    EXPECT_TRUE(entry(dir.file("tree/sub")).data.IsDirectory);
    // The folder link is still not a folder here, just as in a full lookup.
    EXPECT_FALSE(entry(dir.file("tree/link to folder")).data.IsDirectory);
    EXPECT_TRUE(entry(dir.file("tree/.hidden.avi")).data.IsHidden);
}

TEST_F(SearchFileTest, FoldersThatVanishOrCannotBeReadAreLeftOut)
{
    touch("a.avi");
    touch("gone/b.avi");
    touch("replaced/c.avi");
    touch("kept/d.avi");
    // The folders vanish between the walk that found them and their enumeration.
    search.OnFindDir = [&](QObject*, const std::string& name, const TSearchFileData&, bool&, bool&) {
        // The removals happen before the base is listed. gone is therefore missing from the base's
        // entries, and replaced appears as the plain file now in its place, its old contents never
        // listed.
        if (name == dir.file("gone"))
            fs::remove_all(name);
        if (name == dir.file("replaced")) {
            fs::remove_all(name);
            // touch leaves a plain file at the folder's old path.
            touch("replaced");
        }
    };
    search.SetRecursive(true);
    search.SetDirectory(dir.path());

    EXPECT_TRUE(search.Search());

    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("a.avi"), dir.file("kept"), dir.file("kept/d.avi"),
                                                   dir.file("replaced")}));
}

TEST_F(SearchFileTest, UnreadableFolderIsLeftOut)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder whatever its permissions";
    touch("a.avi");
    touch("closed/b.avi");
    touch("namesonly/c.avi"); // its names can be read, but nothing can be looked up inside
    ::chmod(dir.file("closed").c_str(), 0);
    ::chmod(dir.file("namesonly").c_str(), 0444);

    search.SetRecursive(true);
    search.SetDirectory(dir.path());
    EXPECT_TRUE(search.Search());

    // closed has no rights at all and adds only its own entry. namesonly is readable but cannot be
    // searched, yet it still reports c.avi with its FileName.
    EXPECT_EQ(foundNames(), (std::set<std::string>{dir.file("a.avi"), dir.file("closed"), dir.file("namesonly"),
                                                   dir.file("namesonly/c.avi")}));
    EXPECT_EQ(entry(dir.file("namesonly/c.avi")).data.FileName, "c.avi");
}

TEST(SearchDir, TheRootIsWalkedWithAnEmptyRecord)
{
    TSearchDir walker;
    std::vector<std::pair<std::string, TSearchFileData>> reports;
    // Only the root is entered; every other folder is reported and then pruned, which keeps the
    // test to one level.
    walker.OnFind = [&](QObject*, const std::string& name, const TSearchFileData& data, bool& ignoreSubDir, bool&) {
        reports.emplace_back(name, data);
        ignoreSubDir = name != "/"; // the root's sub-folders are reported, but not walked
    };
    walker.SetBaseDir("/");

    EXPECT_TRUE(walker.Search());

    ASSERT_GT(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "/");
    // The root has no name, and its report comes with an empty record: FileName empty and
    // IsDirectory false.
    EXPECT_EQ(reports[0].second.FileName, "");
    EXPECT_FALSE(reports[0].second.IsDirectory);
    // lookUpPath gives no record for / or /.., matching the empty record above.
    EXPECT_FALSE(lookUpPath("/").has_value());
    EXPECT_FALSE(lookUpPath("/..").has_value());
    // Every later report is a direct child of /, its only '/' at index 0, and is flagged as a
    // folder.
    EXPECT_TRUE(std::all_of(reports.begin() + 1, reports.end(), [](const auto& r) {
        return r.first.rfind('/') == 0 && r.second.IsDirectory;
    }));
}

} // namespace
