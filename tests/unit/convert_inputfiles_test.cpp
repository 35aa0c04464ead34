// Taking in named paths: files as given, folders searched at every level, missing paths set aside, and the
// command line's list in the window's order.

#include "core/convert/InputFiles.h"
#include "core/platform/FileSearch.h"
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
    const InputFiles input = collectInputFiles({"single.wmv", "clips", "nothing"});
    EXPECT_EQ(input.files, (Strings{dir.file("clips/A.mkv"), dir.file("clips/b.avi"), dir.file("clips/deeper/c.mp4"),
                                    "single.wmv"}));
    EXPECT_EQ(input.missing, Strings{"nothing"});
    ASSERT_EQ(::chdir("/"), 0);
}
