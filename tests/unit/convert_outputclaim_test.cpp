// A temporary output takes its name only by the rules: a free name always, an earlier result of the same
// input or a foreign file when replacing is allowed, never another input's result; converters naming at
// once each keep their file; abandoned temporary files are swept, held ones are not.

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "tests/support/Mp4Boxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace convert;
namespace fs = std::filesystem;

namespace {

// A result whose comment names `input`.
std::string resultOf(const std::string& input)
{
    return mp4::wrap("ftyp", "isom") + mp4::index(1000, 1000, "velmora-source size=1 mtime=1.000000000 path=" + input);
}

} // namespace

TEST(OutputClaim, NamesFollowTheRules)
{
    using Replace = TemporaryOutput::Replace;
    struct Case {
        const char* name;
        std::optional<std::string> there; // what lies at the wanted name before
        Replace rule;
        const char* named;                // the name the file gets
    };
    const Case cases[] = {
        {"free", std::nullopt, Replace::SameSourceOrNone, "clip.mp4"},
        {"earlier result of this input", resultOf("/in/clip.avi"), Replace::SameSourceOrNone, "clip.mp4"},
        {"a file that is no result", std::string("the user's own"), Replace::SameSourceOrNone, "clip.mp4"},
        {"another input's result", resultOf("/other/clip.avi"), Replace::SameSourceOrNone, "clip (2).mp4"},
        {"a cancelled part never replaces", resultOf("/in/clip.avi"), Replace::Never, "clip (2).mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.there)
            dir.write("clip.mp4", *c.there);
        TemporaryOutput output(dir.file("clip.mp4"));
        ASSERT_TRUE(output.made());
        const std::string temporary = output.path();
        EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(dir.path()));
        EXPECT_EQ(fs::path(temporary).filename().string().rfind(".clip.mp4.velmora-", 0), 0u) << temporary;
        std::ofstream(temporary) << "new";
        const auto named = output.nameAs(dir.file("clip.mp4"), "/in/clip.avi", c.rule, {});
        ASSERT_EQ(named, dir.file(c.named));
        EXPECT_EQ(contentsOf(*named), "new");
        EXPECT_FALSE(fs::exists(temporary));
        if (c.there && std::string(c.named) != "clip.mp4") {
            EXPECT_EQ(contentsOf(dir.file("clip.mp4")), *c.there) << "what was there stays";
        }
        EXPECT_EQ(fs::status(*named).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    }
}

TEST(OutputClaim, NamesTheRunHoldsArePassedOver)
{
    TempDir dir;
    dir.write("clip.mp4", resultOf("/other/clip.avi"));
    TemporaryOutput output(dir.file("clip.mp4"));
    const auto named = output.nameAs(dir.file("clip.mp4"), "/in/clip.avi", TemporaryOutput::Replace::SameSourceOrNone,
                                     [&](const std::string& path) { return path == dir.file("clip (2).mp4"); });
    EXPECT_EQ(named, dir.file("clip (3).mp4"));
}

TEST(OutputClaim, AnUnnamedOutputGoesWithItsOwner)
{
    TempDir dir;
    std::string temporary;
    {
        TemporaryOutput output(dir.file("clip.mp4"));
        temporary = output.path();
        std::ofstream(temporary) << "half written";
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // Where the folder takes no files, it says why.
    TemporaryOutput refused("/proc/velmora-no-such/clip.mp4");
    EXPECT_FALSE(refused.made());
    EXPECT_NE(refused.error(), 0);
}

TEST(OutputClaim, ConvertersNamingAtOnceEachKeepTheirResult)
{
    // Eight processes, eight inputs of one base name, one folder, all at the same moment.
    TempDir dir;
    constexpr int kConverters = 8;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < kConverters; ++k) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TemporaryOutput output(dir.file("x.mp4"));
            std::ofstream(output.path()) << resultOf("/in" + std::to_string(k) + "/x.avi");
            char go;
            ::close(ready[1]);
            (void)!::read(ready[0], &go, 1); // all start naming when the pipe closes
            const bool named = output.nameAs(dir.file("x.mp4"), "/in" + std::to_string(k) + "/x.avi",
                                              TemporaryOutput::Replace::SameSourceOrNone, {}).has_value();
            ::_exit(named ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> sources;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".mp4")
            if (const auto source = sourceOfResult(entry.path().string()))
                sources.insert(source->path);
    EXPECT_EQ(sources.size(), std::size_t(kConverters));
}

TEST(OutputClaim, TheSweepTakesOnlyWhatNobodyHolds)
{
    TempDir dir;
    TemporaryOutput held(dir.file("kept.mp4"));
    const std::string abandoned = dir.write(".dead.mp4.velmora-Ab12Cd", "left by a run that died");
    const std::string lookalike = dir.write(".notes.velmora-names", "not ours");
    const std::string result = dir.write("clip.mp4", "a result");
    sweepAbandonedOutputs(dir.path());
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(held.path()));
    EXPECT_TRUE(fs::exists(lookalike));
    EXPECT_TRUE(fs::exists(result));
}
