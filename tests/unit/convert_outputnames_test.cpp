// Where a run writes its results: never over a file on its list, nor over a result it wrote itself.

#include "core/convert/OutputNames.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace convert;

TEST(numberedPath, TheNumberGoesBeforeTheExtension)
{
    EXPECT_EQ(numberedPath("/out/clip.mp4", 1), "/out/clip.mp4");
    EXPECT_EQ(numberedPath("/out/clip.mp4", 2), "/out/clip (2).mp4");
    EXPECT_EQ(numberedPath("/out/my.holiday.mp4", 12), "/out/my.holiday (12).mp4");
    EXPECT_EQ(numberedPath("/o.ut/clip", 3), "/o.ut/clip (3)");
}

TEST(OutputNames, TheListAndThisRunsResultsAreTakenOthersAreReplaced)
{
    TempDir dir;
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    const std::string ownMp4 = dir.write("out/clip.mp4", "the user's own");
    dir.write("out/old.mp4", "an earlier result");
    dir.write("out/clip (2).mp4", "an earlier result of the same situation");
    const std::vector<std::string> inputs{dir.write("a/clip.avi", ""), dir.write("b/clip.avi", ""), ownMp4,
                                          dir.write("a/old.wmv", "")};
    OutputNames names(inputs);
    struct Step {
        std::string input;
        std::string output;
    };
    const Step steps[] = {
        {inputs[0], out + "/clip (2).mp4"}, // clip.mp4 is on the list; the earlier "(2)" is replaced
        {inputs[1], out + "/clip (3).mp4"}, // "(2)" is this run's
        {inputs[2], out + "/clip (4).mp4"}, // an input that would be its own output
        {inputs[3], out + "/old.mp4"},      // from before the run and not on the list: replaced
    };
    for (const Step& step : steps)
        EXPECT_EQ(names.choose(step.input, out), step.output) << step.input;
}

TEST(OutputNames, AListedFileIsKnownUnderAnyOfItsNames)
{
    TempDir dir;
    const std::string out = dir.file("out");
    std::filesystem::create_directories(dir.file("elsewhere"));
    const std::string own = dir.write("out/clip.mp4", "the user's own");
    std::filesystem::create_symlink(own, dir.file("elsewhere/link.mp4"));
    std::filesystem::create_hard_link(own, dir.file("elsewhere/hard.mp4"));
    std::filesystem::create_directory_symlink(out, dir.file("outlink"));
    // The list names the user's file only through a link; the destination is reached through another.
    OutputNames names({dir.file("elsewhere/link.mp4"), dir.write("in/clip.avi", "")});
    EXPECT_EQ(names.choose(dir.file("in/clip.avi"), dir.file("outlink")), dir.file("outlink") + "/clip (2).mp4");
    // Listed through a hard link: the same file, whatever its name.
    OutputNames hard({dir.file("elsewhere/hard.mp4")});
    EXPECT_EQ(hard.choose(dir.file("elsewhere/hard.mp4"), out), out + "/hard.mp4"); // a name of its own: free
    EXPECT_EQ(hard.choose(dir.file("in/clip.avi"), out), out + "/clip (2).mp4");
    // Not on the list under any name: replaced.
    OutputNames other({dir.file("in/clip.avi")});
    EXPECT_EQ(other.choose(dir.file("in/clip.avi"), out), out + "/clip.mp4");
}
