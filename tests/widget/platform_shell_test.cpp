// Where the desktop's dialogs open: a folder that is not there is replaced by the nearest one above it,
// since Qt's dialogs would open in the working folder instead.

#include "gui/platform/Shell.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <utility>

TEST(DialogStartTest, AMissingFolderOpensAtTheNearestFolderAboveIt)
{
    const TempDir temp;
    const std::string file = temp.write("films/a.avi", "x");
    // A path asked for, and where the dialog opens.
    const std::pair<std::string, std::string> cases[] = {
        {temp.file("films"), temp.file("films")},         // an existing folder
        {temp.file("films/Velmora"), temp.file("films")}, // a folder not made yet
        {temp.file("out/Velmora"), temp.path()},          // two levels missing
        {file, temp.file("films")},                       // a file stands for its folder
        {"", ""},                                         // nothing asked for
        {"no-such-folder-here", ""},                      // a relative name with nothing above it
    };
    for (const auto& [path, start] : cases)
        EXPECT_EQ(platform::existingFolderOrAbove(path), start) << "'" << path << "'";
}
