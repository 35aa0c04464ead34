// velmora-convert as a script runs it: real conversions through the shipped adapter and ffmpeg, its exit
// statuses and reasons, --skip-existing by the input a result came from, converters side by side on one
// base name, closed standard streams, a missing encoder, a refusing library, --dry-run, and Ctrl+C
// leaving nothing behind and costing nothing; which file is whose: inputs by their absolute path, the
// user's own files kept, a resumed library run, the name lock, long names and what a search takes; the
// adapter's notices and damaged frames in the user's language.

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "core/convert/SourceRecord.h"
#include "core/platform/InputFile.h"
#include "tests/e2e/MediaCheck.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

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
        make("a/x.avi", "testsrc2=size=320x240:rate=15:duration=3", 3);
        make("b/x.avi", "testsrc2=size=320x240:rate=15:duration=4", 4);
        // An mp4 whose index tells 8 seconds and whose data stops halfway, as a cut-off download.
        makeClip(sources_->file("whole.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15:duration=8", "-c:v",
                                                "mpeg4", "-movflags", "+faststart"});
        const std::string data = readFile(sources_->file("whole.mp4"));
        sources_->write("cut.mp4", data.substr(0, data.size() / 2));
        // Four seconds whose timestamps start at 30 s, as a cut from a recording keeps them.
        for (const char* name : {"late/late.mkv", "late/late.mp4"}) {
            fs::create_directories(fs::path(sources_->file(name)).parent_path());
            makeSyntheticClip(sources_->file(name), "testsrc2=size=320x240:rate=15:duration=4", "sine=duration=4",
                              {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac", "-output_ts_offset", "30"});
        }
    }
    static void TearDownTestSuite()
    {
        delete sources_;
        sources_ = nullptr;
    }

    static void make(const std::string& name, const std::string& video, int seconds)
    {
        fs::create_directories(fs::path(sources_->file(name)).parent_path());
        makeSyntheticClip(sources_->file(name), video, "sine=duration=" + std::to_string(seconds),
                          {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "pcm_s16le"});
    }

    static std::string source(const std::string& name) { return sources_->file(name); }

    Finished convert(std::vector<std::string> arguments)
    {
        return runProgram(kConverter, arguments, work_.path(),
                          {{"HOME", work_.path()}, {"VELMORA_LIBRARY", work_.file("library")}, {"XDG_STATE_HOME", work_.file("state")}},
                          300000);
    }

    std::string out(const std::string& name) const { return work_.file("out/" + name); }
    std::string clipWithChapters(const std::string& name, int count);

    // The results in out/, by the input each says it came from.
    std::map<std::string, std::string> resultsBySource() const
    {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(work_.file("out")))
            if (const auto source = convert::sourceOfResult(entry.path().string()))
                found[source->path] = entry.path().filename().string();
        return found;
    }

    // The hidden files the converters write before a result is named.
    std::vector<std::string> temporaryOutputs() const
    {
        std::vector<std::string> found;
        if (fs::exists(work_.file("out")))
            for (const auto& entry : fs::directory_iterator(work_.file("out")))
                if (entry.path().filename().string().find(".velmora-") != std::string::npos &&
                    entry.path().filename() != convert::kNameLockFile)
                    found.push_back(entry.path().string());
        return found;
    }

    static TempDir* sources_;
    TempDir work_;
};

TempDir* ConvertCliTest::sources_ = nullptr;

// The converter's encoder: the child that leads a process group of its own (the probe and the thumbnail
// run in the converter's group); 0 while there is none.
pid_t encoderOf(pid_t converter)
{
    for (const pid_t child : childrenOf(converter))
        if (::getpgid(child) == child)
            return child;
    return 0;
}

} // namespace

TEST_F(ConvertCliTest, AFolderConvertsLikeADropAndFailuresAreNamed)
{
    const Finished run = convert({"-p", "2", "-o", "out", "--two-pass", source("clips")});
    // The text file is no video: status 1, and it is named.
    EXPECT_EQ(run.status, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("変換できませんでした: " + source("clips/more/readme.txt")), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("変換しました: " + source("clips/wide.avi")), std::string::npos) << run.standardError;

    // Fitted inside the preset's 480x320 without bars, never enlarged, the shape kept.
    struct Picture {
        const char* name;
        int width;
        int height;
        const char* aspect;
    };
    for (const Picture& p : {Picture{"wide.mp4", 480, 270, "16:9"}, Picture{"small.mp4", 320, 240, "4:3"}}) {
        const char* name = p.name;
        const QJsonObject streams = probe(out(name), {"-show_streams"});
        const QJsonObject video = array(streams, "streams").at(0).toObject();
        EXPECT_EQ(text(video, "codec_name"), "h264") << name;
        EXPECT_EQ(number(video, "width"), p.width) << name;
        EXPECT_EQ(number(video, "height"), p.height) << name;
        EXPECT_EQ(text(video, "display_aspect_ratio"), p.aspect) << name;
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
    ASSERT_EVENTUALLY(!temporaryOutputs().empty() && encoderOf(pid_t(id)) != 0, 60000);
    const std::vector<pid_t> children = childrenOf(pid_t(id));

    ::kill(pid_t(id), SIGINT);
    ASSERT_TRUE(converter->waitForFinished(30000)) << "still running after Ctrl+C";
    EXPECT_EQ(converter->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(converter->exitCode(), 130);
    delete converter;
    for (pid_t child : children)
        EXPECT_EVENTUALLY(processEnded(child), 10000) << "process " << child << " outlived the converter";
    EXPECT_FALSE(fs::exists(out("long.mp4"))) << "the unfinished result stayed";
    EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
}

// GNU parallel stops a job with TERM, TERM 200 ms later, TERM 100 ms after that: the second signal waits
// for the clean-up, the third ends the converter at once; either way no temporary output, no two-pass
// statistics and no picture folder stay, and no encoder. An encoder held still cannot stop in time, so
// there the third signal does the clean-up.
TEST_F(ConvertCliTest, StopSignalsInARowLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> signals; // the signal, then the pause after it in ms
        bool encoderHeld;
        bool endsAtOnce; // by the third signal, not after its own clean-up
    };
    const Case cases[] = {
        {"a second signal waits", {{SIGTERM, 200}, {SIGHUP, 0}}, true, false},
        {"GNU parallel's stop", {{SIGTERM, 200}, {SIGTERM, 100}, {SIGTERM, 0}}, false, false},
        {"GNU parallel's stop, the encoder slow to end", {{SIGTERM, 200}, {SIGTERM, 100}, {SIGTERM, 0}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string temporary = work_.file(std::string("tmp-") + std::to_string(&c - cases));
        fs::create_directories(temporary);
        QProcess* converter = startProgram(kConverter, {"-p", "4", "--two-pass", "-o", "out", source("long.avi")}, work_.path(),
                                           {{"HOME", work_.path()}, {"TMPDIR", temporary}, {"XDG_RUNTIME_DIR", ""}});
        ASSERT_TRUE(converter->waitForStarted(30000));
        const pid_t id = pid_t(converter->processId());
        // The encoder itself, writing: the adapter before it has no handler of its own, and a stop signal
        // ends it even while it is held.
        ASSERT_EVENTUALLY(!temporaryOutputs().empty() && fs::file_size(temporaryOutputs().front()) > 0 && encoderOf(id) != 0, 60000);
        const std::vector<pid_t> children = childrenOf(id);
        if (c.encoderHeld)
            for (const pid_t child : children)
                ::kill(child, SIGSTOP);
        for (const auto& [signal, pause] : c.signals) {
            ::kill(id, signal);
            // On a loaded machine the converter may not run between two signals, and the kernel merges a
            // signal with one of its kind still pending: each is counted once it is taken.
            EXPECT_EVENTUALLY(!signalPending(id, signal) || processEnded(id), 10000);
            QTest::qWait(pause);
        }
        // The pauses run the event loop: the converter may have ended in one.
        ASSERT_TRUE(converter->state() == QProcess::NotRunning || converter->waitForFinished(60000)) << "still running after the signals";
        if (c.endsAtOnce) {
            EXPECT_EQ(converter->exitStatus(), QProcess::CrashExit) << converter->readAllStandardError().toStdString();
            EXPECT_EQ(converter->exitCode(), SIGTERM);
        } else if (c.signals.size() == 2) {
            EXPECT_EQ(converter->exitStatus(), QProcess::NormalExit) << "the second signal ended the converter";
            EXPECT_EQ(converter->exitCode(), 128 + SIGTERM);
        }
        delete converter;
        for (const pid_t child : children)
            EXPECT_EVENTUALLY(processEnded(child), 10000) << "process " << child << " outlived the converter";
        EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(out("long.mp4")));
        for (const auto& entry : fs::directory_iterator(temporary))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

TEST_F(ConvertCliTest, CtrlCToTheWholeGroupCostsNoEarlierResult)
{
    // A terminal's Ctrl+C reaches every process of the foreground group, the encoder too; the converter
    // runs in a session of its own here, as a shell would run it.
    fs::create_directories(work_.file("out"));
    std::ofstream(out("long.mp4")) << "an earlier result";
    QProcess* converter = startProgram("setsid", {kConverter, "-p", "4", "-o", "out", source("long.avi")}, work_.path(),
                                       {{"HOME", work_.path()}});
    ASSERT_TRUE(converter->waitForStarted(30000));
    const qint64 group = converter->processId();
    ASSERT_EVENTUALLY(!temporaryOutputs().empty() && fs::file_size(temporaryOutputs().front()) > 100000, 60000);
    ::kill(-pid_t(group), SIGINT);
    ASSERT_TRUE(converter->waitForFinished(30000));
    EXPECT_EQ(converter->exitCode(), 130);
    delete converter;
    EXPECT_EQ(readFile(out("long.mp4")), "an earlier result");
    EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
}

TEST_F(ConvertCliTest, ATruncatedInputIsReportedAsSuchAndLeavesNothing)
{
    const Finished run = convert({"-p", "9", "-o", "out", source("cut.mp4"), source("a/x.avi")});
    EXPECT_EQ(run.status, 1) << run.standardError;
    EXPECT_NE(run.standardError.find(source("cut.mp4") + " : 入力の一部 ("), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find(" / 8.0 秒) しか変換できませんでした"), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.find("非対応"), std::string::npos) << run.standardError;
    EXPECT_FALSE(fs::exists(out("cut.mp4")));
    EXPECT_TRUE(fs::exists(out("x.mp4")));
    // The summary says where the log is, and the log tells the same.
    const auto place = run.standardError.find("記録: ");
    ASSERT_NE(place, std::string::npos) << run.standardError;
    const std::size_t start = place + std::string("記録: ").size();
    const std::string logPath = run.standardError.substr(start, run.standardError.find('\n', start) - start);
    EXPECT_EQ(logPath.rfind(work_.file("state/Velmora/run-"), 0), 0u) << logPath;
    EXPECT_NE(readFile(logPath).find("しか変換できませんでした"), std::string::npos);
}

// What the adapter tells of an input reaches the log in the user's language; an input with a third of its
// bytes garbled converts, with a warning that names it and how many frames could not be read, in the
// summary and in the log.
TEST_F(ConvertCliTest, NoticesAndDamagedFramesAreSaidInTheUsersLanguage)
{
    const std::string damaged = makeSyntheticClip(work_.file("damaged.mp4"), "testsrc2=size=320x240:rate=15:duration=4",
                                                  "sine=duration=4", {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac"});
    std::string data = readFile(damaged);
    std::mt19937 garbage(7);
    for (std::size_t i = data.size() / 3; i < data.size() * 2 / 3; ++i)
        data[i] = char(garbage());
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << data;
    const std::string surround = makeSyntheticClip(work_.file("surround.mkv"), "testsrc2=size=320x240:rate=15:duration=1",
                                                   "sine=duration=1", {"-af", "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0",
                                                                       "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    struct Case {
        const char* locale;
        const char* folded;  // the notice's line in the log
        const char* damaged; // the start of the damaged frames' line in the log
        const char* warning; // the start of the summary's warning
        const char* frames;  // after the count beside the input's name
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "    注意: 6 チャンネルの音声をステレオにまとめました", "    注意: 入力の ",
         "次の入力には壊れているか読めないフレームがありました。", " フレーム"},
        {"en_US.UTF-8", "    Note: 6 channels folded down to stereo", "    Note: ",
         "Some frames of these inputs were damaged or could not be decoded", " frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::string state = work_.file(std::string("state-") + c.locale);
        const Finished run = runProgram(kConverter, {"-o", "out-" + std::string(c.locale), damaged, surround}, work_.path(),
                                        {{"HOME", work_.path()}, {"XDG_STATE_HOME", state}, {"LC_ALL", c.locale}}, 300000);
        EXPECT_EQ(run.status, 0) << run.standardError;

        const auto warning = run.standardError.find(c.warning);
        ASSERT_NE(warning, std::string::npos) << run.standardError;
        const auto named = run.standardError.find("\n" + damaged + " : ", warning);
        ASSERT_NE(named, std::string::npos) << run.standardError;
        const int frames = std::atoi(run.standardError.c_str() + named + damaged.size() + 4);
        EXPECT_GT(frames, 0) << run.standardError;
        EXPECT_EQ(run.standardError.substr(named + damaged.size() + 4 + std::to_string(frames).size(), std::strlen(c.frames)), c.frames);
        EXPECT_EQ(run.standardError.find(damaged + " : ", named + damaged.size()), std::string::npos) << "named once";
        EXPECT_EQ(run.standardError.find(surround + " : "), std::string::npos) << "nothing damaged in it";

        ASSERT_EQ(std::distance(fs::directory_iterator(state + "/Velmora"), {}), 1);
        const std::string log = readFile(fs::directory_iterator(state + "/Velmora")->path().string());
        EXPECT_NE(log.find(std::string(c.folded) + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find(c.damaged + std::to_string(frames) + " "), std::string::npos) << log;
        EXPECT_EQ(log.find("velmora: "), std::string::npos) << "a notice as the adapter wrote it\n" << log;
    }
}

// An input is as long as what it holds, however late its timestamps start: its result is whole.
TEST_F(ConvertCliTest, AnInputThatStartsLateConverts)
{
    const Finished run = convert({"-p", "2", "-o", "out", source("late")});
    EXPECT_EQ(run.status, 0) << run.standardError;
    for (const char* name : {"late.mp4", "late (2).mp4"}) {
        SCOPED_TRACE(name);
        const convert::Mp4Facts facts = convert::readMp4Facts(out(name));
        EXPECT_TRUE(facts.whole);
        ASSERT_TRUE(facts.seconds);
        EXPECT_NEAR(*facts.seconds, 4.0, 0.5);
    }
}

TEST_F(ConvertCliTest, OneBaseNameFromTwoFoldersKeepsBothResultsAndEachIsSkippedOnce)
{
    const std::string a = source("a/x.avi");
    const std::string b = source("b/x.avi");
    // One after the other, as the README's recipe runs with --jobs 1: b never takes a's result.
    ASSERT_EQ(convert({"-q", "--skip-existing", "-p", "9", "-o", "out", a}).status, 0);
    ASSERT_EQ(convert({"-q", "--skip-existing", "-p", "9", "-o", "out", b}).status, 0);
    EXPECT_EQ(resultsBySource(), (std::map<std::string, std::string>{{a, "x.mp4"}, {b, "x (2).mp4"}}));
    EXPECT_NEAR(std::stod(text(probe(out("x (2).mp4"), {"-show_format"}).value(QLatin1String("format")).toObject(), "duration")), 4.0, 0.2);
    // Run again over the same list: every input is skipped, under whatever name its result has.
    for (const auto& input : {a, b}) {
        const Finished again = convert({"--skip-existing", "-p", "9", "-o", "out", input});
        EXPECT_EQ(again.status, 0);
        EXPECT_NE(again.standardError.find("変換済みなので飛ばします: " + input), std::string::npos) << again.standardError;
    }
    // Converting a again replaces its own result only.
    ASSERT_EQ(convert({"-q", "-p", "9", "-o", "out", a}).status, 0);
    EXPECT_EQ(resultsBySource(), (std::map<std::string, std::string>{{a, "x.mp4"}, {b, "x (2).mp4"}}));

    // Side by side, at the same moment, into a fresh folder.
    fs::remove_all(work_.file("out"));
    QProcess* first = startProgram(kConverter, {"-q", "-p", "9", "-o", "out", a}, work_.path(), {{"HOME", work_.path()}});
    QProcess* second = startProgram(kConverter, {"-q", "-p", "9", "-o", "out", b}, work_.path(), {{"HOME", work_.path()}});
    for (QProcess* converter : {first, second}) {
        ASSERT_TRUE(converter->waitForFinished(120000));
        EXPECT_EQ(converter->exitCode(), 0);
        delete converter;
    }
    const auto results = resultsBySource();
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(results.count(a) && results.count(b));
}

TEST_F(ConvertCliTest, SkipExistingNeverTakesAnInputForAResult)
{
    // A video of the destination's own is converted, not skipped as done.
    fs::create_directories(work_.file("out"));
    fs::copy_file(source("whole.mp4"), out("whole.mp4"));
    const Finished run = convert({"--skip-existing", "-p", "9", "-o", "out", out("whole.mp4")});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(resultsBySource(), (std::map<std::string, std::string>{{out("whole.mp4"), "whole (2).mp4"}}));
    const Finished again = convert({"--skip-existing", "-p", "9", "-o", "out", out("whole.mp4")});
    EXPECT_NE(again.standardError.find("変換済みなので飛ばします: " + out("whole.mp4")), std::string::npos) << again.standardError;
}

TEST_F(ConvertCliTest, AFullDestinationIsNamedAndLeavesNoBrokenFile)
{
    // A small file system of its own for the destination; only where this test may mount one.
    fs::create_directories(work_.file("out"));
    if (runProgram("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", work_.file("out")}).status != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const Finished run = convert({"-p", "9", "-o", "out", source("long.avi"), source("a/x.avi")});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_.file("out")))
        names.push_back(entry.path().filename().string());
    runProgram("umount", {work_.file("out")});
    EXPECT_EQ(run.status, 1) << run.standardError;
    EXPECT_NE(run.standardError.find(source("long.avi") + " : 保存先の空き容量が足りません"), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.find("非対応"), std::string::npos) << run.standardError;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{convert::kNameLockFile, "x.mp4"})) << "the broken part is gone, the next file fits";
}

TEST_F(ConvertCliTest, SetUpFaultsAreNamed)
{
    // All three standard streams closed: the run still converts, and says so by its status.
    const Finished closed = runProgram("bash", {"-c", "exec \"$0\" \"$@\" <&- >&- 2>&-", kConverter, "-p", "9", "-o", "out", source("a/x.avi")},
                                       work_.path(), {{"HOME", work_.path()}});
    EXPECT_EQ(closed.status, 0);
    EXPECT_TRUE(convert::isCompleteMp4(out("x.mp4")));

    // No encoder beside the converter nor on PATH: named, with where it was looked for.
    TempDir bare;
    fs::copy_file(kConverter, bare.file("velmora-convert"));
    fs::copy_file(VELMORA_PROGRAM_DIR "/profile.txt", bare.file("profile.txt"));
    const Finished missing = runProgram(bare.file("velmora-convert"), {"-o", "out", source("a/x.avi")}, work_.path(),
                                        {{"HOME", work_.path()}, {"PATH", "/velmora-nowhere"}});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.standardError.find("ffmpeg.exe が見つかりません"), std::string::npos) << missing.standardError;
    EXPECT_NE(missing.standardError.find(bare.path()), std::string::npos) << missing.standardError;

    // A library that refuses: a failure with the library's reason; the result itself stays.
    const std::string notAFolder = work_.write("library-is-a-file", "");
    const Finished refused = runProgram(kConverter, {"--add-to-library", "-p", "9", "-o", "out2", source("b/x.avi")}, work_.path(),
                                        {{"HOME", work_.path()}, {"VELMORA_LIBRARY", notAFolder}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standardError.find("ライブラリに登録できませんでした (ライブラリのフォルダ " + notAFolder), std::string::npos)
        << refused.standardError;
    EXPECT_TRUE(convert::isCompleteMp4(work_.file("out2/x.mp4")));
}

// ---- which file is whose ------------------------------------------------------------------------------

// One relative name typed in two folders is two inputs; an untagged file of the user's under the wanted
// name is no result: both stay, the new result takes the next free name, and the summary says so.
TEST_F(ConvertCliTest, OnlyTheInputsOwnEarlierResultIsReplaced)
{
    ASSERT_EQ(runProgram(kConverter, {"-q", "-p", "9", "-o", work_.file("out"), "x.avi"}, source("a"), {{"HOME", work_.path()}}).status, 0);
    const Finished second = runProgram(kConverter, {"-p", "9", "-o", work_.file("out"), "x.avi"}, source("b"), {{"HOME", work_.path()}});
    ASSERT_EQ(second.status, 0) << second.standardError;
    EXPECT_EQ(resultsBySource(), (std::map<std::string, std::string>{{source("a/x.avi"), "x.mp4"}, {source("b/x.avi"), "x (2).mp4"}}));
    EXPECT_NE(second.standardError.find(out("x.mp4") + " はこの入力の変換結果ではないので残し"), std::string::npos) << second.standardError;

    fs::copy_file(source("whole.mp4"), out("small.mp4")); // the user's own video, no result of ours
    const Finished own = convert({"-q", "-p", "9", "-o", "out", source("clips/more/small.avi")});
    ASSERT_EQ(own.status, 0) << own.standardError;
    EXPECT_EQ(readFile(out("small.mp4")), readFile(source("whole.mp4")));
    EXPECT_EQ(resultsBySource().at(source("clips/more/small.avi")), "small (2).mp4");
    EXPECT_NE(own.standardError.find("別のファイルがあったので、そのファイルは残して次の名前で保存しました:\n" +
                                     source("clips/more/small.avi") + " -> " + out("small (2).mp4")),
              std::string::npos)
        << "the summary says so even with -q: " << own.standardError;
}

// --skip-existing skips only for a whole result of the user's own that is as long as the input.
TEST_F(ConvertCliTest, SkipExistingTrustsOnlyTheUsersOwnWholeResult)
{
    const std::string input = source("b/x.avi"); // 4 s
    const auto identity = convert::identityOf(input);
    ASSERT_TRUE(identity);
    struct Case {
        const char* name;
        int seconds;           // the tagged file's length
        bool otherUser;        // planted by someone else
        bool linked;           // a link at the result's name to the user's own result elsewhere
        const char* resultName; // where the new result goes; "" when the input is skipped
    };
    const Case cases[] = {
        {"its own whole result", 4, false, false, ""},
        {"2 s carrying the 4 s input's tag", 2, false, false, "x.mp4"},
        {"planted by another user", 4, true, false, "x (2).mp4"},
        {"a link to its own result elsewhere", 4, false, true, "x (2).mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_.file("out"));
        fs::create_directories(work_.file("out"));
        const std::string tagged = c.linked ? work_.file("elsewhere.mp4") : out("x.mp4");
        makeClip(tagged, {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15:duration=" + std::to_string(c.seconds), "-c:v",
                          "mpeg4", "-metadata", "comment=" + convert::sourceTag(*identity)});
        if (c.linked)
            fs::create_symlink(tagged, out("x.mp4"));
        if (c.otherUser && ::chown(out("x.mp4").c_str(), 65534, 65534) != 0)
            continue; // only root can give a file to someone else
        const Finished run = convert({"--skip-existing", "-p", "9", "-o", "out", input});
        EXPECT_EQ(run.status, 0) << run.standardError;
        if (*c.resultName == '\0') {
            EXPECT_NE(run.standardError.find("変換済みなので飛ばします: " + input), std::string::npos) << run.standardError;
            continue;
        }
        EXPECT_EQ(run.standardError.find("変換済み"), std::string::npos) << run.standardError;
        const convert::Mp4Facts facts = convert::readMp4Facts(out(c.resultName));
        ASSERT_TRUE(facts.seconds) << run.standardError;
        EXPECT_NEAR(*facts.seconds, 4.0, 0.5);
        if (c.linked) {
            EXPECT_EQ(fs::read_symlink(out("x.mp4")), tagged) << "the link is left as it was";
        }
    }
}

// After a refused hand-off, a resumed run registers the result; run again, the playlist lists it once.
TEST_F(ConvertCliTest, AResumedLibraryRunRegistersWhatARefusalLeftOut)
{
    const std::string input = source("a/x.avi");
    const std::string notAFolder = work_.write("library", "");
    const Finished refused = convert({"--add-to-library", "-p", "9", "-o", "out", input});
    EXPECT_EQ(refused.status, 1) << refused.standardError;
    fs::remove(notAFolder);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Finished resumed = convert({"--skip-existing", "--add-to-library", "-p", "9", "-o", "out", input});
        EXPECT_EQ(resumed.status, 0) << resumed.standardError;
        EXPECT_NE(resumed.standardError.find("変換済みなので飛ばします: " + input), std::string::npos) << resumed.standardError;
        EXPECT_EQ(readFile(work_.file("library/Velmora.m3u8")), "#EXTM3U\nx.mp4\n");
    }
}

// Another process holding the name lock: the converter waits, and Ctrl+C or SIGTERM still end it.
TEST_F(ConvertCliTest, WaitingForTheNameLockHearsCtrlCAndSigterm)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(work_.file("out"));
        fs::create_directories(work_.file("out"));
        const int holder = ::open(out(convert::kNameLockFile).c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        QProcess* converter = startProgram(kConverter, {"-p", "9", "-o", "out", source("a/x.avi")}, work_.path(), {{"HOME", work_.path()}});
        ASSERT_TRUE(converter->waitForStarted(30000));
        // The encoder is done when its file is whole; then only the name is left to give.
        ASSERT_EVENTUALLY(temporaryOutputs().size() == 1 && convert::isCompleteMp4(temporaryOutputs().front()), 120000);
        ::kill(pid_t(converter->processId()), signal);
        ASSERT_TRUE(converter->waitForFinished(30000)) << "deaf while it waits for the lock";
        EXPECT_EQ(converter->exitCode(), 128 + signal);
        delete converter;
        ::close(holder);
        EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(out("x.mp4")));
    }
}

// Names of 240-255 bytes convert (the temporary name is cut to fit); a result name past the limit fails
// with that reason before anything is encoded.
TEST_F(ConvertCliTest, LongNamesFitTheNameLimit)
{
    const auto repeated = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    const std::string fits = repeated("あ", 80) + ".avi";      // 244 bytes
    const std::string justFits = repeated("い", 83) + ".avi";  // 253 bytes
    const std::string tooLong = repeated("う", 84) + "xy";     // 254 bytes, and ".mp4" would make 258
    fs::create_directories(work_.file("in"));
    for (const auto& name : {fits, justFits, tooLong})
        fs::copy_file(source("clips/more/small.avi"), work_.file("in/" + name));
    const Finished run = convert({"-p", "9", "-o", "out", work_.file("in")});
    EXPECT_EQ(run.status, 1) << run.standardError;
    EXPECT_TRUE(convert::isCompleteMp4(out(fits.substr(0, fits.size() - 4) + ".mp4"))) << run.standardError;
    EXPECT_TRUE(convert::isCompleteMp4(out(justFits.substr(0, justFits.size() - 4) + ".mp4"))) << run.standardError;
    EXPECT_NE(run.standardError.find(work_.file("in/" + tooLong) + " : 変換結果のファイル名が長すぎます"), std::string::npos)
        << run.standardError;
    EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
}

// The destination inside the searched folder: the program's own files there are no inputs, so run again
// with --skip-existing it finds nothing to do; one file named twice converts once.
TEST_F(ConvertCliTest, ASearchTakesNeitherTheProgramsOwnFilesNorOneFileTwice)
{
    fs::create_directories(work_.file("d"));
    fs::copy_file(source("a/x.avi"), work_.file("d/x.avi"));
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const Finished again = convert({"-q", "--skip-existing", "-p", "9", "-o", "d", "d"});
        EXPECT_EQ(again.status, 0) << again.standardError;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_.file("d")))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{convert::kNameLockFile, "x.avi", "x.mp4"}));
    }

    fs::copy_file(source("a/x.avi"), work_.file("a.avi"));
    const Finished twice = convert({"-p", "9", "-o", "out", "a.avi", "./a.avi"});
    EXPECT_EQ(twice.status, 0) << twice.standardError;
    EXPECT_EQ(resultsBySource(), (std::map<std::string, std::string>{{work_.file("a.avi"), "a.mp4"}}));
}

// The sound decides as much as the picture: a clip whose sound runs on after its picture is as long as its
// sound, and one whose sound cannot be decoded at all is refused with that reason, however its decoder
// fails, with no word of frames patched in a result that does not exist.
TEST_F(ConvertCliTest, TheSoundIsJudgedAsThePictureIs)
{
    const std::string picture = "testsrc2=size=320x240:rate=15:duration=2";
    const std::string tenSeconds = "sine=duration=10";
    makeSyntheticClip(work_.file("longer sound.mp4"), picture, tenSeconds, {"-c:v", "mpeg4", "-c:a", "aac"});
    makeSyntheticClip(work_.file("longer sound.mkv"), picture, tenSeconds, {"-c:v", "mpeg4", "-c:a", "aac"});
    makeSyntheticClip(work_.file("sound.mkv"), picture, "sine=duration=2", {"-c:v", "mpeg4", "-c:a", "aac"});
    // Every byte of every sound packet replaced (the noise filter is repeatable): no packet decodes.
    makeClip(work_.file("noise.mkv"), {"-i", work_.file("sound.mkv"), "-c", "copy", "-bsf:a", "noise=amount=1"});
    // The sound's decoder set-up (Matroska's CodecPrivate, the last one before the first cluster) zeroed:
    // it cannot start.
    std::string data = readFile(work_.file("sound.mkv"));
    const auto setup = data.rfind("\x63\xa2", data.find("\x1f\x43\xb6\x75"));
    ASSERT_NE(setup, std::string::npos);
    const std::size_t length = std::size_t(static_cast<unsigned char>(data[setup + 2]) & 0x7f);
    ASSERT_LE(length, 8u) << "not the sound's set-up";
    std::fill_n(data.begin() + std::ptrdiff_t(setup + 3), length, '\0');
    std::ofstream(work_.file("no decoder.mkv"), std::ios::binary) << data;

    struct Case {
        const char* name;
        std::optional<double> seconds; // the result's; nothing: refused for its sound
    };
    const Case cases[] = {
        {"longer sound.mp4", 10.0},
        {"longer sound.mkv", 10.0},
        {"noise.mkv", std::nullopt},
        {"no decoder.mkv", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = convert({"-p", "9", "-o", "out", work_.file(c.name)});
        const std::string result = out(fs::path(c.name).stem().string() + ".mp4");
        if (c.seconds) {
            EXPECT_EQ(run.status, 0) << run.standardError;
            const convert::Mp4Facts facts = convert::readMp4Facts(result);
            ASSERT_TRUE(facts.seconds) << run.standardError;
            EXPECT_NEAR(*facts.seconds, *c.seconds, 0.5);
            EXPECT_TRUE(facts.sound);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.standardError;
        EXPECT_NE(run.standardError.find(std::string(c.name) + " (入力の音声を読み取れません)"), std::string::npos) << run.standardError;
        EXPECT_EQ(run.standardError.find("フレーム"), std::string::npos) << "damaged frames told of no result: " << run.standardError;
        EXPECT_FALSE(fs::exists(result));
        EXPECT_EQ(temporaryOutputs(), std::vector<std::string>{});
    }
}

// Ctrl+Z stops the converter and its encoder, which runs in a process group of its own out of the
// terminal's reach; the shell's fg continues both.
TEST_F(ConvertCliTest, CtrlZHoldsTheEncoderAndFgLetsItGoOn)
{
    QProcess* converter = startProgram(kConverter, {"-p", "4", "-o", "out", source("long.avi")}, work_.path(), {{"HOME", work_.path()}});
    ASSERT_TRUE(converter->waitForStarted(30000));
    const pid_t id = pid_t(converter->processId());
    pid_t encoder = 0;
    ASSERT_EVENTUALLY(!temporaryOutputs().empty() && fs::file_size(temporaryOutputs().front()) > 0 && (encoder = encoderOf(id)) != 0,
                      60000);
    const auto state = [](pid_t process) { return processStatus(process).value_or(ProcessStatus{}).state; };

    ::kill(id, SIGTSTP);
    EXPECT_EVENTUALLY(state(id) == 'T' && state(encoder) == 'T', 10000) << "converter " << state(id) << ", encoder " << state(encoder);
    const auto heldSize = fs::file_size(temporaryOutputs().front());
    QTest::qWait(1000);
    EXPECT_EQ(fs::file_size(temporaryOutputs().front()), heldSize) << "the encoder went on while the job was stopped";

    ::kill(id, SIGCONT);
    EXPECT_EVENTUALLY(state(id) != 'T' && state(encoder) != 'T', 10000);
    EXPECT_EVENTUALLY(fs::file_size(temporaryOutputs().front()) > heldSize, 30000);
    ::kill(id, SIGINT);
    ASSERT_TRUE(converter->waitForFinished(30000));
    EXPECT_EQ(converter->exitCode(), 130);
    delete converter;
}

// The caller's environment may hold what looks like the run's hand-off to the encoder adapter: a forged
// record that says the picture is 320x2, a print-only switch, another folder or descriptor. None of it
// reaches the adapter, and the file converts as it is.
TEST_F(ConvertCliTest, AForgedHandOffInTheEnvironmentIsNeverTaken)
{
    const std::string input = source("clips/wide.avi"); // 640x360
    const auto state = platform::fileStateOf(input);
    ASSERT_TRUE(state);
    const std::string forgedAnswer = R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "mpeg4", "width": 320,
                                     "height": 2, "duration": "2.0"}], "format": {"duration": "2.0"}})";
    const std::string forged = convert::writeSourceRecord({input, *state, forgedAnswer, std::nullopt});
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"VELMORA_SOURCE_PROBE", forged}, {"VELMORA_ADAPTER_PRINT", "1"}, {"VELMORA_PASS_FOLDER", work_.path()}, {"VELMORA_INPUT_FD", "0"}}) {
        SCOPED_TRACE(name);
        fs::remove_all(work_.file("out"));
        const Finished run = runProgram(kConverter, {"-p", "9", "-o", "out", source("clips/more/small.avi"), input}, work_.path(),
                                        {{"HOME", work_.path()}, {"XDG_STATE_HOME", work_.file("state")}, {name, value}}, 300000);
        EXPECT_EQ(run.status, 0) << run.standardError;
        const auto video = array(probe(out("wide.mp4"), {"-show_streams", "-select_streams", "v"}), "streams");
        ASSERT_EQ(video.size(), 1) << run.standardError;
        EXPECT_EQ(number(video.at(0).toObject(), "width"), 160);
        EXPECT_EQ(number(video.at(0).toObject(), "height"), 90);
    }
}

// A record of the run too large for what the system lets a program be started with (a file with hundreds
// of chapters, a small stack limit): the adapter is started again without it, and the file converts.
// A clip whose probe answer is long: `count` chapters with long titles.
std::string ConvertCliTest::clipWithChapters(const std::string& name, int count)
{
    std::string chapters = ";FFMETADATA1\n";
    for (int i = 0; i < count; ++i)
        chapters += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(i * 4) + "\nEND=" + std::to_string(i * 4 + 4) + "\ntitle=chapter " +
                    std::to_string(i) + " " + std::string(200, 'x') + "\n";
    std::ofstream(work_.file(name + ".txt")) << chapters;
    return makeClip(work_.file(name + ".mkv"), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15:duration=2", "-i",
                                                work_.file(name + ".txt"), "-map_metadata", "1", "-map_chapters", "1", "-c:v", "mpeg4"});
}

TEST_F(ConvertCliTest, ARecordTooLargeToHandOverIsLeftOut)
{
    const std::string many = clipWithChapters("chapters", 230);
    const Finished probed = runProgram(VELMORA_PROGRAM_DIR "/velmora-probe", {many});
    const std::size_t answer = std::stoul(probed.standardOutput.substr(0, probed.standardOutput.find('\n')));
    ASSERT_GT(answer, 100u * 1024) << "too small to pass the limit";
    ASSERT_LT(answer, 118u * 1024) << "so large the run would not hand it over at all";

    // A stack limit of 160 KiB leaves the smallest room the system gives arguments and environment, 128 KiB.
    const Finished run = runProgram("bash", {"-c", "ulimit -S -s 160 && exec \"$0\" \"$@\"", kConverter, "-p", "9", "-o", "out",
                                             source("clips/more/small.avi"), many},
                                    work_.path(), {{"HOME", work_.path()}, {"XDG_STATE_HOME", work_.file("state")},
                                                   {"PADDING", std::string(16 * 1024, 'p')}},
                                    300000);
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(convert::isCompleteMp4(out("chapters.mp4"))) << run.standardError;
}

// A record past what an environment string may hold is left out of the dry run too: it shows the call.
TEST_F(ConvertCliTest, ADryRunLeavesOutARecordPastTheLimit)
{
    const std::string many = clipWithChapters("long-record", 600);
    const Finished run = convert({"--dry-run", "-o", "out", many});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_NE(run.standardOutput.find("-f mp4 file:" + out("long-record.mp4")), std::string::npos) << run.standardOutput;
}

namespace {

// Where a text holds what a terminal would act on or could not show: a control character other than the
// line break, DEL, a C1 control, or bytes of no valid UTF-8 sequence. "" when it holds none.
std::string rawControlIn(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if ((c < 0x20 && c != '\n') || c == 0x7f || c1)
            return "byte " + std::to_string(c) + " at " + std::to_string(i) + ": ..." + text.substr(i > 40 ? i - 40 : 0, 80);
    }
    if (QString::fromUtf8(text).toUtf8().toStdString() != text)
        return "bytes that are not UTF-8";
    return {};
}

} // namespace

// A name holding terminal controls, a forged line and bytes that are not UTF-8: what the converter writes on
// standard error and into the log shows it escaped, for a file that converts, one that fails, one that is
// missing, and on a resumed run the one skipped and handed to the library. A Japanese name stays readable.
TEST_F(ConvertCliTest, NamesReachTheTerminalAndTheLogEscaped)
{
    const std::string hostile = "a\x1b[2J\x1b]0;owned\x07 \xc2\x9b" "5m \xff\nAll files converted (3)\n";
    const std::string shown = "a\\e[2J\\e]0;owned\\x07 \\xc2\\x9b5m \\xff\\nAll files converted (3)\\n";
    fs::create_directories(work_.file("in"));
    fs::copy_file(source("clips/more/small.avi"), work_.file("in/" + hostile + ".avi"));
    work_.write("in/日本語 " + hostile + ".avi", "no video");
    const std::string missing = work_.file("gone\x1b[2J.avi"); // an argument passes through QString: UTF-8 only

    const Finished run = convert({"-p", "9", "-o", "out", work_.file("in"), missing});
    EXPECT_EQ(run.status, 1) << run.standardError;
    ASSERT_TRUE(convert::isCompleteMp4(out(hostile + ".mp4"))) << "the result keeps its input's name, byte for byte";
    const Finished resumed = convert({"--skip-existing", "--add-to-library", "-p", "9", "-o", "out", work_.file("in")});
    EXPECT_EQ(resumed.status, 1) << resumed.standardError;

    std::vector<std::pair<std::string, std::string>> texts = {{"the run", run.standardError}, {"the resumed run", resumed.standardError}};
    for (const auto& log : fs::directory_iterator(work_.file("state/Velmora")))
        texts.emplace_back(log.path().string(), readFile(log.path().string()));
    ASSERT_EQ(texts.size(), 4u);
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        EXPECT_EQ(rawControlIn(text), "") << text;
        EXPECT_EQ(text.find("\nAll files converted"), std::string::npos) << text;
        EXPECT_NE(text.find("日本語 " + shown + ".avi"), std::string::npos) << text;
    }
    for (const std::string& line : {"変換しました: " + work_.file("in/" + shown + ".avi") + " -> " + out(shown + ".mp4"),
                                    "見つかりません: " + work_.file("gone\\e[2J.avi"),
                                    "    " + work_.file("in/日本語 " + shown + ".avi") + " : "})
        EXPECT_NE(run.standardError.find(line), std::string::npos) << line << "\nin\n" << run.standardError;
    for (const std::string& line : {"変換済みなので飛ばします: " + work_.file("in/" + shown + ".avi") + " -> " + out(shown + ".mp4"),
                                    "ライブラリに登録しました: " + work_.file("library/a")})
        EXPECT_NE(resumed.standardError.find(line), std::string::npos) << line << "\nin\n" << resumed.standardError;
}
