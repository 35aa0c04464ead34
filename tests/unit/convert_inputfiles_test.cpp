// Taking in named paths: files as given, folders searched at every level, missing paths set aside, and the
// command line's list in the window's order, without the program's own files and without one file twice.

#include "core/convert/InputFiles.h"
#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/FileSearch.h"
#include "tests/support/Mp4Boxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace convert;
using Strings = std::vector<std::string>;

namespace {

class InputFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write("clips/b.avi", "");
        dir.write("clips/A.mkv", "");
        dir.write("clips/deeper/c.mp4", "");
        dir.write("single.wmv", "");
    }
    TempDir dir;
};

} // namespace

TEST_F(InputFilesTest, TheSearchHearsAFoldersEntriesAndFilesAndMissingPathsAreTold)
{
    platform::TSearchFile search;
    search.SetRecursive(true);
    Strings found, files, missing;
    search.OnFind = [&](QObject*, const std::string& name, const platform::TSearchFileData&, bool&) { found.push_back(name); };
    takeInPaths({dir.file("single.wmv"), dir.file("gone.avi"), dir.file("clips")}, search,
                [&](const std::string& path) { files.push_back(path); },
                [&](const std::string& path) { missing.push_back(path); });
    EXPECT_EQ(files, Strings{dir.file("single.wmv")});
    EXPECT_EQ(missing, Strings{dir.file("gone.avi")});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Strings{dir.file("clips/A.mkv"), dir.file("clips/b.avi"), dir.file("clips/deeper"),
                              dir.file("clips/deeper/c.mp4")}));
}

// A named file stays as it was given; what a search finds comes with its full path, as in the window.
TEST_F(InputFilesTest, ACommandLineGivesFilesOnlySortedWithoutRegardToCase)
{
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const InputFiles input = collectInputFiles({"single.wmv", "clips", "nothing"}, dir.file("out"));
    EXPECT_EQ(input.files, (Strings{dir.file("clips/A.mkv"), dir.file("clips/b.avi"), dir.file("clips/deeper/c.mp4"),
                                    "single.wmv"}));
    EXPECT_EQ(input.missing, Strings{"nothing"});
    ASSERT_EQ(::chdir("/"), 0);
}

TEST_F(InputFilesTest, OneFileNamedTwiceIsTakenOnce)
{
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    std::filesystem::create_symlink(dir.file("single.wmv"), dir.file("link.wmv"));
    const InputFiles input = collectInputFiles({"single.wmv", "./single.wmv", "clips/../single.wmv", "link.wmv", "clips/b.avi",
                                                dir.file("clips/b.avi")},
                                               dir.file("out"));
    EXPECT_EQ(input.files, (Strings{"./single.wmv", dir.file("clips/b.avi")})) << "the first in list order";
    ASSERT_EQ(::chdir("/"), 0);
}

// The destination inside the searched folder: its lock, temporary outputs, results and kept parts stay out;
// a tagged file elsewhere, and an untagged video in the destination, are inputs like any other.
TEST_F(InputFilesTest, ASearchPassesOverTheProgramsOwnFiles)
{
    const auto identity = identityOf(dir.file("clips/b.avi"));
    const std::string tagged = mp4::wrap("ftyp", "isom") + mp4::index(1000, 1000, sourceTag(*identity));
    dir.write(std::string("clips/out/") + kNameLockFile, "");
    dir.write("clips/out/.b.mp4.velmora-Ab12Cd", "being written");
    dir.write("clips/out/b.mp4", tagged);
    const std::string part = dir.write("clips/out/long.part.mp4", tagged);
    ASSERT_TRUE(removeSourceTag(part));
    dir.write("clips/out/holiday.mp4", mp4::wrap("ftyp", "isom") + mp4::index(1000, 1000));
    dir.write("clips/copied/b.mp4", tagged);
    const InputFiles input = collectInputFiles({dir.file("clips")}, dir.file("clips/out"));
    EXPECT_EQ(input.files, (Strings{dir.file("clips/A.mkv"), dir.file("clips/b.avi"), dir.file("clips/copied/b.mp4"),
                                    dir.file("clips/deeper/c.mp4"), dir.file("clips/out/holiday.mp4")}));
}
