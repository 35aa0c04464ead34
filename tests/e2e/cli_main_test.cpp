// velmora-convert as a script runs it: real conversions through the shipped adapter and ffmpeg, its exit
// statuses, --skip-existing, --dry-run, and Ctrl+C leaving nothing behind.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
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

} // namespace

TEST_F(ConvertCliTest, AFolderConvertsLikeADropAndFailuresAreNamed)
{
    const Finished run = convert({"-p", "2", "-o", "out", "--two-pass", source("clips")});
    // The text file is no video: status 1, and it is named.
    EXPECT_EQ(run.status, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("変換できませんでした: " + source("clips/more/readme.txt")), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("変換しました: " + source("clips/wide.avi")), std::string::npos) << run.standardError;

    // Each picture in its own shape inside the preset's 480x320 frame, never enlarged.
    struct Expected {
        const char* name;
        int width, height;
        const char* aspect;
    };
    for (const auto& [name, width, height, aspect] : {Expected{"wide.mp4", 480, 270, "16:9"}, Expected{"small.mp4", 320, 240, "4:3"}}) {
        const QJsonObject streams = probe(out(name), {"-show_streams"});
        const QJsonObject video = array(streams, "streams").at(0).toObject();
        EXPECT_EQ(text(video, "codec_name"), "h264") << name;
        EXPECT_EQ(number(video, "width"), width) << name;
        EXPECT_EQ(number(video, "height"), height) << name;
        EXPECT_EQ(text(video, "display_aspect_ratio"), aspect) << name;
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

TEST_F(ConvertCliTest, DryRunPrintsTheCommandLinesAndConvertsNothing)
{
    const Finished run = convert({"--dry-run", "-p", "9", "--two-pass", "-o", "out", source("clips/wide.avi")});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::string wide = source("clips/wide.avi");
    EXPECT_EQ(run.standardOutput,
              "ffmpeg.exe -i \"" + wide + "\" -y -pass 1 -an -flags bitexact -s 160x120 -aspect 4:3 -vcodec libx264 -b 128k -r 15"
              " -acodec libfaac -ab 32k -ar 22050 \"" + out("wide.mp4") + "\"\n"
              "ffmpeg.exe -i \"" + wide + "\" -y -pass 2 -flags bitexact -s 160x120 -aspect 4:3 -vcodec libx264 -b 128k -r 15"
              " -acodec libfaac -ab 32k -ar 22050 \"" + out("wide.mp4") + "\"\n");
    EXPECT_FALSE(fs::exists(out("")));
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
    ASSERT_EVENTUALLY(fs::exists(out("long.mp4")) && !childrenOf(pid_t(id)).empty(), 60000);
    const std::vector<pid_t> children = childrenOf(pid_t(id));

    ::kill(pid_t(id), SIGINT);
    ASSERT_TRUE(converter->waitForFinished(30000)) << "still running after Ctrl+C";
    EXPECT_EQ(converter->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(converter->exitCode(), 130);
    delete converter;
    for (pid_t child : children)
        EXPECT_EVENTUALLY(processEnded(child), 10000) << "process " << child << " outlived the converter";
    EXPECT_FALSE(fs::exists(out("long.mp4"))) << "the unfinished result stayed";
}
