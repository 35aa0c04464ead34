// A temporary output takes its name only by the rules: a free name always, the same input's earlier result
// (tagged with its identity, the user's own) when replacing is allowed, never anything else; converters
// naming at once each keep their file; the name lock is waited for in steps with a limit; temporary names
// fit the name limit; abandoned temporary files are swept, held ones are not.

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "tests/support/Mp4Boxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <iterator>
#include <set>
#include <thread>
#include <QString>
#include <cstring>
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

std::string resultOf(const SourceIdentity& input) { return mp4::wrap("ftyp", "isom") + mp4::index(1000, 1000, sourceTag(input)); }

} // namespace

TEST(OutputClaim, NamesFollowTheRules)
{
    using Replace = TemporaryOutput::Replace;
    enum class There { Nothing, EarlierResult, OlderInputsResult, UserFile, OtherInputsResult, OtherUsersTag };
    struct Case {
        const char* name;
        There there; // what lies at the wanted name before
        Replace rule;
        const char* named; // the name the file gets
    };
    const Case cases[] = {
        {"free", There::Nothing, Replace::EarlierResult, "clip.mp4"},
        {"earlier result of this input", There::EarlierResult, Replace::EarlierResult, "clip.mp4"},
        {"result of the input before it changed", There::OlderInputsResult, Replace::EarlierResult, "clip (2).mp4"},
        {"the user's own file, no result", There::UserFile, Replace::EarlierResult, "clip (2).mp4"},
        {"another input's result", There::OtherInputsResult, Replace::EarlierResult, "clip (2).mp4"},
        {"this input's tag, another user's file", There::OtherUsersTag, Replace::EarlierResult, "clip (2).mp4"},
        {"a cancelled part never replaces", There::EarlierResult, Replace::Never, "clip (2).mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto input = identityOf(dir.write("clip.avi", "the input"));
        ASSERT_TRUE(input);
        SourceIdentity older = *input;
        older.size += 1;
        SourceIdentity other = *input;
        other.path = "/other/clip.avi";
        std::optional<std::string> there;
        switch (c.there) {
        case There::Nothing: break;
        case There::EarlierResult: there = resultOf(*input); break;
        case There::OlderInputsResult: there = resultOf(older); break;
        case There::UserFile: there = "the user's own"; break;
        case There::OtherInputsResult: there = resultOf(other); break;
        case There::OtherUsersTag: there = resultOf(*input); break;
        }
        if (there)
            dir.write("clip.mp4", *there);
        if (c.there == There::OtherUsersTag && ::lchown(dir.file("clip.mp4").c_str(), 65534, 65534) != 0)
            continue; // only root can give a file to someone else
        TemporaryOutput output(dir.file("clip.mp4"));
        ASSERT_TRUE(output.made());
        const std::string temporary = output.path();
        EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(dir.path()));
        EXPECT_EQ(fs::path(temporary).filename().string().rfind(".clip.mp4.velmora-", 0), 0u) << temporary;
        std::ofstream(temporary) << "new";
        const Naming named = output.nameAs(dir.file("clip.mp4"), input, c.rule, {});
        ASSERT_EQ(named.path, dir.file(c.named)) << named.failure;
        EXPECT_EQ(contentsOf(named.path), "new");
        EXPECT_FALSE(fs::exists(temporary));
        if (there && std::string(c.named) != "clip.mp4") {
            EXPECT_EQ(contentsOf(dir.file("clip.mp4")), *there) << "what was there stays";
        }
        EXPECT_EQ(fs::status(named.path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    }
}

TEST(OutputClaim, NamesTheRunHoldsArePassedOver)
{
    TempDir dir;
    dir.write("clip.mp4", resultOf("/other/clip.avi"));
    TemporaryOutput output(dir.file("clip.mp4"));
    const Naming named = output.nameAs(dir.file("clip.mp4"), identityOf(dir.write("clip.avi", "x")), TemporaryOutput::Replace::EarlierResult,
                                       [&](const std::string& path) { return path == dir.file("clip (2).mp4"); });
    EXPECT_EQ(named.path, dir.file("clip (3).mp4"));
}

// Naming never waits: while another converter holds the destination's name lock it says so (busy, no
// reason), the output stays temporary, and once the lock is let go the name is given.
TEST(OutputClaim, AHeldNameLockIsBusyNotAReason)
{
    TempDir dir;
    const std::string lockPath = dir.file(kNameLockFile);
    const int holder = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0); // someone else's converter

    TemporaryOutput output(dir.file("clip.mp4"));
    Naming named = output.nameAs(dir.file("clip.mp4"), std::nullopt, TemporaryOutput::Replace::Never, {});
    EXPECT_TRUE(named.busy);
    EXPECT_FALSE(named.named());
    EXPECT_EQ(named.failure, "");
    EXPECT_TRUE(fs::exists(output.path())) << "unnamed, the output stays temporary";

    ::close(holder);
    named = output.nameAs(dir.file("clip.mp4"), std::nullopt, TemporaryOutput::Replace::Never, {});
    EXPECT_FALSE(named.busy);
    EXPECT_EQ(named.path, dir.file("clip.mp4"));
    EXPECT_EQ(nameLockHeldTooLong(dir.path(), std::chrono::seconds(60)),
              "保存先のロック " + lockPath + " を他のプログラムが 60 秒放しませんでした");
}

TEST(OutputClaim, ALockThatCannotBeOpenedIsAReason)
{
    TempDir dir;
    fs::create_directory(dir.file(kNameLockFile)); // no file to lock: as unusable as another user's
    TemporaryOutput output(dir.file("clip.mp4"));
    const Naming named = output.nameAs(dir.file("clip.mp4"), std::nullopt, TemporaryOutput::Replace::Never, {});
    EXPECT_FALSE(named.named());
    EXPECT_NE(named.failure.find(kNameLockFile), std::string::npos) << named.failure;
    EXPECT_FALSE(fs::exists(dir.file("clip.mp4")));
    // Asked before the encode, the same reason.
    EXPECT_EQ(nameLockProblem(dir.path()), named.failure);
    // A lock not there yet, or a plain file, serves.
    TempDir fresh;
    EXPECT_EQ(nameLockProblem(fresh.path()), "");
    EXPECT_FALSE(fs::exists(fresh.file(kNameLockFile))) << "the question makes nothing";
    std::ofstream(fresh.file(kNameLockFile)).put('\n');
    EXPECT_EQ(nameLockProblem(fresh.path()), "");
}

TEST(OutputClaim, TemporaryNamesFitTheNameLimit)
{
    TempDir dir;
    std::string stem;
    while (stem.size() + 3 + 4 <= 255) // "あ" is three bytes: 83 of them and ".mp4" make 253
        stem += "あ";
    const std::string wanted = dir.file(stem + ".mp4");
    TemporaryOutput output(wanted);
    ASSERT_TRUE(output.made()) << std::strerror(output.error());
    const std::string name = fs::path(output.path()).filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(isOwnWorkingFile(name)) << name;
    EXPECT_EQ(QString::fromUtf8(name.data(), qsizetype(name.size())).toUtf8().toStdString(), name) << "no UTF-8 sequence cut";
    std::ofstream(output.path()) << "new";
    EXPECT_EQ(output.nameAs(wanted, std::nullopt, TemporaryOutput::Replace::Never, {}).path, wanted);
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
            Naming naming;
            // Each tries again while another holds the lock, as a run does.
            while ((naming = output.nameAs(dir.file("x.mp4"), identityOf(dir.file("x.mp4")), TemporaryOutput::Replace::EarlierResult, {})).busy)
                ::usleep(10000);
            const bool named = naming.named();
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
