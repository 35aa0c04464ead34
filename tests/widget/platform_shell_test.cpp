// Where the desktop's dialogs open: a folder that is not there is replaced by the nearest one above it,
// since Qt's dialogs would open in the working folder instead.

#include "gui/platform/Shell.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(DialogStartTest, AMissingFolderOpensAtTheNearestFolderAboveIt)
{
    const TempDir temp;
    const std::string file = temp.write("films/a.avi", "x");
    struct Case {
        const char* what;
        std::string path;
        std::string start;
    };
    const Case cases[] = {
        {"an existing folder", temp.file("films"), temp.file("films")},
        {"a folder not made yet", temp.file("films/Velmora"), temp.file("films")},
        {"two levels missing", temp.file("out/Velmora"), temp.path()},
        {"a file stands for its folder", file, temp.file("films")},
        {"nothing given", "", ""},
        {"a relative name with nothing above it", "no-such-folder-here", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::existingFolderOrAbove(c.path), c.start) << c.what;
}
