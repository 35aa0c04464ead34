// velmora-convert as a script runs it: real conversions through the shipped adapter and ffmpeg, its exit
// statuses, --skip-existing, --dry-run, and Ctrl+C leaving nothing behind.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string kConverter = VELMORA_PROGRAM_DIR "/velmora-convert";

class ConvertCliTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sources_ = new TempDir;
        make("clips/wide.avi", "testsrc2=size=640x360:rate=15:duration=2", 2);
        make("clips/more/small.avi", "testsrc2=size=320x240:rate=15:duration=1", 1);
        sources_->write("clips/more/readme.txt", "not a video\n");
        make("long.avi", "testsrc2=size=640x360:rate=30:duration=60", 60);
    }
    static void TearDownTestSuite()
    {
        delete sources_;
        sources_ = nullptr;
    }

    static void make(const std::string& name, const std::string& video, int seconds)
    {
        fs::create_directories(fs::path(sources_->file(name)).parent_path());
        const Finished made = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi",
                                                    "-i", "sine=duration=" + std::to_string(seconds), "-c:v", "mpeg4", "-q:v", "5",
                                                    "-c:a", "pcm_s16le", sources_->file(name)});
        ASSERT_EQ(made.status, 0) << made.standardError;
    }

    static std::string source(const std::string& name) { return sources_->file(name); }

    Finished convert(std::vector<std::string> arguments)
    {
        return runProgram(kConverter, arguments, work_.path(), {{"HOME", work_.path()}, {"VELMORA_LIBRARY", work_.file("library")}},
                          300000);
    }

    std::string out(const std::string& name) const { return work_.file("out/" + name); }

    static TempDir* sources_;
    TempDir work_;
};

TempDir* ConvertCliTest::sources_ = nullptr;

// The ids of the processes whose parent is `parent`.
std::vector<long> childrenOf(qint64 parent)
{
    std::vector<long> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            children.push_back(std::stol(entry.path().filename().string()));
    }
    return children;
}

bool alive(long id)
{
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    return std::getline(stat, line) && line.substr(line.rfind(')') + 2, 1) != "Z";
}

} // namespace

TEST_F(ConvertCliTest, AFolderConvertsLikeADropAndFailuresAreNamed)
{
    const Finished run = convert({"-p", "2", "-o", "out", "--two-pass", source("clips")});
    // The text file is no video: status 1, and it is named.
    EXPECT_EQ(run.status, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("変換できませんでした: " + source("clips/more/readme.txt")), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("変換しました: " + source("clips/wide.avi")), std::string::npos) << run.standardError;

    for (const char* name : {"wide.mp4", "small.mp4"}) {
        const QJsonObject streams = probe(out(name), {"-show_streams"});
        const QJsonObject video = array(streams, "streams").at(0).toObject();
        EXPECT_EQ(text(video, "codec_name"), "h264") << name;
        EXPECT_EQ(number(video, "width"), 480) << name;
        EXPECT_EQ(number(video, "height"), 320) << name;
        EXPECT_EQ(text(video, "display_aspect_ratio"), "16:9") << name;
        EXPECT_EQ(text(array(streams, "streams").at(1).toObject(), "codec_name"), "aac") << name;
    }
    EXPECT_FALSE(fs::exists(out("more"))) << "a folder is no file to convert";
}

TEST_F(ConvertCliTest, ResultsReachTheLibraryBeforeTheConverterEnds)
{
    const Finished run = convert({"-p", "9", "-o", "out", "--add-to-library", source("clips/more/small.avi")});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(fs::exists(work_.file("library/small.mp4")));
    EXPECT_NE(readFile(work_.file("library/Velmora.m3u8")).find("small.mp4\n"), std::string::npos);
}

TEST_F(ConvertCliTest, ExitStatusesAndUsage)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* mentions; // on standard error, or standard output for --help and the list
    };
    const Case cases[] = {
        {{"--help"}, 0, "使い方: velmora-convert"},
        {{"--version"}, 0, "velmora-convert 3."},
        {{"--list-presets"}, 0, "1  iPod"},
        {{}, 2, "ファイルかフォルダを指定"},
        {{"--fps", "31", "x.avi"}, 2, "1 から 30"},
        {{"--preset", "no such preset", "x.avi"}, 2, "あてはまるプリセットがありません"},
        {{"-p", "iPad", "x.avi"}, 2, "4 iPhone 4/iPad HD(720p) / 5 iPhone 4/iPad"}, // a part of two names
        {{"--bogus", "x.avi"}, 2, "知らないオプション"},
        {{"-o", "out", "missing.avi"}, 1, "見つかりません: missing.avi"},
        {{"-o", "/proc/velmora-no-such-folder", source("clips/wide.avi")}, 2, "保存先のフォルダ"},
    };
    for (const Case& c : cases) {
        const Finished run = convert(c.arguments);
        const std::string shown = run.standardOutput + run.standardError;
        EXPECT_EQ(run.status, c.status) << (c.arguments.empty() ? "(none)" : c.arguments.front()) << ": " << shown;
        EXPECT_NE(shown.find(c.mentions), std::string::npos) << shown;
    }
}

TEST_F(ConvertCliTest, DryRunPrintsTheRealEncoderCallsAndConvertsNothing)
{
    // The adapter's contract: with VELMORA_ADAPTER_PRINT=1 it prints the ffmpeg call it would make on one
    // line and exits 0 without running it. A stand-in keeps it here, beside a copy of the converter.
    const std::string program = work_.file("program");
    fs::create_directories(program);
    for (const char* file : {"velmora-convert", "profile.txt"})
        fs::copy_file(VELMORA_PROGRAM_DIR "/" + std::string(file), program + "/" + file);
    work_.write("program/ffmpeg.exe", "#!/bin/sh\n"
                                      "[ \"$VELMORA_ADAPTER_PRINT\" = 1 ] || { echo converting >\"$work/ran\"; exit 3; }\n"
                                      "case \"$2\" in *broken*) echo '[info] looking' >&2; echo 'cannot read it' >&2; exit 1;; esac\n"
                                      "echo \"/usr/bin/ffmpeg $*\"\n");
    fs::permissions(program + "/ffmpeg.exe", fs::perms::owner_all);
    const auto dryRun = [&](std::vector<std::string> arguments) {
        return runProgram(program + "/velmora-convert", arguments, work_.path(), {{"HOME", work_.path()}, {"work", work_.path()}});
    };
    const std::string wide = source("clips/wide.avi");
    const std::string adapterLine = "ffmpeg.exe -i \"" + wide + "\" -y -pass 1 -an -flags bitexact -s 160x120 -aspect 4:3 -vcodec "
                                    "libx264 -b 128k -r 15 -acodec libfaac -ab 32k -ar 22050 \"" + out("wide.mp4") + "\"";
    const std::string realCall = "/usr/bin/ffmpeg -i " + wide + " -y -pass 1 -an -flags bitexact -s 160x120 -aspect 4:3 -vcodec "
                                 "libx264 -b 128k -r 15 -acodec libfaac -ab 32k -ar 22050 " + out("wide.mp4");
    const auto secondPass = [](std::string line) {
        const auto at = line.find("-pass 1 -an ");
        return line.replace(at, 12, "-pass 2 ");
    };

    const Finished plain = dryRun({"--dry-run", "-p", "9", "--two-pass", "-o", "out", wide});
    ASSERT_EQ(plain.status, 0) << plain.standardError;
    EXPECT_EQ(plain.standardOutput, realCall + "\n" + secondPass(realCall) + "\n");

    const Finished verbose = dryRun({"--dry-run", "--verbose", "-p", "9", "--two-pass", "-o", "out", wide});
    ASSERT_EQ(verbose.status, 0) << verbose.standardError;
    EXPECT_EQ(verbose.standardOutput, adapterLine + "\n" + realCall + "\n" + secondPass(adapterLine) + "\n" +
                                          secondPass(realCall) + "\n");

    // An input the adapter cannot read is named with its last words; the others still show.
    work_.write("broken.avi", "no video");
    const Finished broken = dryRun({"--dry-run", "-p", "9", "-o", "out", work_.file("broken.avi"), wide});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.standardError.find(work_.file("broken.avi") + ": cannot read it"), std::string::npos) << broken.standardError;
    std::string onePass = realCall;
    onePass.erase(onePass.find(" -pass 1 -an"), 12);
    EXPECT_EQ(broken.standardOutput, onePass + "\n");

    EXPECT_FALSE(fs::exists(out("")));
    EXPECT_FALSE(fs::exists(work_.file("ran")));
}

TEST_F(ConvertCliTest, SkipExistingLeavesFinishedResultsAndRedoesBrokenOnes)
{
    ASSERT_EQ(convert({"-p", "9", "-o", "out", source("clips/wide.avi"), source("clips/more/small.avi")}).status, 0);
    const auto finishedAt = fs::last_write_time(out("wide.mp4"));
    // What a killed run leaves: the start of a file without its index.
    const std::string whole = readFile(out("small.mp4"));
    std::ofstream(out("small.mp4"), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 3);

    const Finished again = convert({"-p", "9", "-o", "out", "--skip-existing", source("clips/wide.avi"), source("clips/more/small.avi")});
    ASSERT_EQ(again.status, 0) << again.standardError;
    EXPECT_NE(again.standardError.find("変換済みなので飛ばします: " + source("clips/wide.avi")), std::string::npos) << again.standardError;
    EXPECT_EQ(fs::last_write_time(out("wide.mp4")), finishedAt);
    EXPECT_NE(again.standardError.find("変換しました: " + source("clips/more/small.avi")), std::string::npos) << again.standardError;
    EXPECT_EQ(number(array(probe(out("small.mp4"), {"-show_streams"}), "streams").at(0).toObject(), "width"), 160);
}

TEST_F(ConvertCliTest, CtrlCEndsTheEncoderAtOnceAndLeavesNothing)
{
    QProcess* converter = startProgram(kConverter, {"-p", "4", "-o", "out", source("long.avi")}, work_.path(), {{"HOME", work_.path()}});
    ASSERT_TRUE(converter->waitForStarted(30000));
    const qint64 id = converter->processId();
    // Wait for the encoder: the adapter has become ffmpeg once it writes the output.
    ASSERT_EVENTUALLY(fs::exists(out("long.mp4")) && !childrenOf(id).empty(), 60000);
    const std::vector<long> children = childrenOf(id);

    ::kill(pid_t(id), SIGINT);
    ASSERT_TRUE(converter->waitForFinished(30000)) << "still running after Ctrl+C";
    EXPECT_EQ(converter->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(converter->exitCode(), 130);
    delete converter;
    for (long child : children)
        EXPECT_EVENTUALLY(!alive(child), 10000) << "process " << child << " outlived the converter";
    EXPECT_FALSE(fs::exists(out("long.mp4"))) << "the unfinished result stayed";
}
