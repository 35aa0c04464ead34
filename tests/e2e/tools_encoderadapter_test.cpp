// The encoder adapter (build/program/ffmpeg.exe) on real clips: every setting the converter can build
// must give a file that the Apple device class those settings allow can play.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/TempDir.h"

#include "core/convert/CommandLine.h"
#include "core/convert/Presets.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace convert;

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string kAdapter = VELMORA_PROGRAM_DIR "/ffmpeg.exe";

// Sources are generated once for all tests: noisy pictures so the rate control has work to do.
class EncoderAdapterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sources_ = new TempDir;
        generate("clip.avi", "testsrc2=size=640x480:rate=30:duration=2,noise=alls=30:allf=t",
                 "sine=frequency=440:sample_rate=48000:duration=2", {"-ac", "2"});
        generate("surround.mkv", "testsrc2=size=320x240:rate=25:duration=1,noise=alls=30:allf=t",
                 "sine=frequency=300:sample_rate=44100:duration=1", {"-ac", "6"});
        generate("small.avi", "testsrc2=size=160x120:rate=15:duration=1", "sine=sample_rate=22050:duration=1", {"-ac", "1"});
        generate("six-seconds.avi", "testsrc2=size=160x120:rate=10:duration=6", "sine=sample_rate=8000:duration=6", {});
    }
    static void TearDownTestSuite()
    {
        delete sources_;
        sources_ = nullptr;
    }

    static void generate(const std::string& name, const std::string& video, const std::string& audio,
                         const std::vector<std::string>& audioOptions)
    {
        std::vector<std::string> args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio};
        args.insert(args.end(), audioOptions.begin(), audioOptions.end());
        for (const char* option : {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "pcm_s16le"})
            args.push_back(option);
        args.push_back(sources_->file(name));
        const Finished made = runProgram("ffmpeg", args);
        ASSERT_EQ(made.status, 0) << made.standardError;
    }

    static std::string source(const std::string& name) { return sources_->file(name); }

    // Runs the adapter with the converter's own command line in a working folder of its own.
    Finished convert(const CommandLine& line, const std::map<std::string, std::string>& environment = {})
    {
        return runProgram(kAdapter, line.arguments, work_.path(), environment);
    }

    // What the run hands to both passes of one output: the private folder it made for their statistics.
    static std::map<std::string, std::string> passEnvironment(const TempDir& passFolder)
    {
        return {{"VELMORA_PASS_FOLDER", passFolder.path()}};
    }

    static inline TempDir* sources_ = nullptr;
    TempDir work_;    // the working folder the encoder runs in
    TempDir out_;     // the destination folder
};

// The lines ffmpeg tagged as errors; a successful pass has none.
std::string errorLines(const std::string& messages)
{
    std::string found;
    std::istringstream in(messages);
    for (std::string line; std::getline(in, line);)
        if (line.find("[error]") != std::string::npos || line.find("[fatal]") != std::string::npos)
            found += line + "\n";
    return found;
}

// ---- the device classes, as the Apple players state them -------------------------------------------

enum Class { C1 = 1, C2, C3, C4 };

struct H264Level {
    int idc, maxFrameMbs, maxMbPerSecond, maxDpbMbs, maxKbps, maxBufferKbits;
};
constexpr H264Level kLevel13{13, 396, 11880, 2376, 768, 2000};
constexpr H264Level kLevel30{30, 1620, 40500, 8100, 10000, 10000};
constexpr H264Level kLevel31{31, 3600, 108000, 18000, 14000, 14000};

struct ClassRule {
    int maxWidth, maxHeight;
    H264Level level;     // the highest H.264 level the class decodes
    int h264MaxKbps;     // 0: only the level's own limit
    bool mainAllowed;
    bool oneReference;
    int mpeg4MaxWidth, mpeg4MaxHeight; // 0: MPEG-4 not played at all
};

ClassRule rule(Class c)
{
    switch (c) {
    case C1: return {320, 240, kLevel13, 768, false, false, 480, 480};
    case C2: return {640, 480, kLevel30, 1500, false, true, 640, 480};
    case C3: return {640, 480, kLevel30, 2500, false, false, 640, 480};
    case C4: return {1280, 720, kLevel31, 0, true, false, 640, 480};
    }
    return {};
}

struct Packet {
    double dts;
    double bits;
};

// The decoder's buffer, filled at `kbps` up to `bufferKbits`, starts full and must never run dry. With a
// buffer of one second at the class's rate this says: over any span, at most the class's rate plus one
// second's worth (a short clip's average may exceed the rate by that start-up burst, a long one cannot).
bool fitsBuffer(std::vector<Packet> packets, double kbps, double bufferKbits, std::string& why)
{
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.dts < b.dts; });
    double fill = bufferKbits * 1000;
    double last = packets.empty() ? 0 : packets.front().dts;
    for (const auto& p : packets) {
        fill = std::min(bufferKbits * 1000, fill + (p.dts - last) * kbps * 1000);
        last = p.dts;
        fill -= p.bits;
        if (fill < 0) {
            why = "buffer of " + std::to_string(bufferKbits) + " kbit at " + std::to_string(kbps) + " kbit/s runs dry at " + std::to_string(p.dts) + " s";
            return false;
        }
    }
    return true;
}

std::vector<Packet> packetsOf(const QJsonObject& probed, int streamIndex)
{
    std::vector<Packet> packets;
    for (const auto& value : array(probed, "packets")) {
        const QJsonObject p = value.toObject();
        if (int(number(p, "stream_index")) == streamIndex)
            packets.push_back({number(p, "dts_time"), number(p, "size") * 8});
    }
    return packets;
}

struct Setting {
    int sizeIndex;
    const char* codec;
    int videoKbps;
    int frameRate;
    int audioKbps;
    int sampleRateIndex;
    bool twoPasses;
    const char* source;
    Class expected;
};

std::string describe(const Setting& s)
{
    return std::string(kFrameSizes[std::size_t(s.sizeIndex)].name) + " " + s.codec + " " + std::to_string(s.videoKbps) +
           "k " + std::to_string(s.frameRate) + "fps " + std::to_string(s.audioKbps) + "k " +
           std::to_string(kSampleRates[std::size_t(s.sampleRateIndex)]) + "Hz " + (s.twoPasses ? "2-pass" : "1-pass");
}

// Checks one output against the device class its settings must reach; records what was found.
void checkPlaysOn(const std::string& file, const Setting& s)
{
    SCOPED_TRACE(describe(s));
    const ClassRule r = rule(s.expected);
    const FrameSize& size = kFrameSizes[std::size_t(s.sizeIndex)];
    const std::string bytes = readFile(file);
    ASSERT_FALSE(bytes.empty());

    const auto boxes = topLevelBoxes(bytes);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index must come before the media data";

    const QJsonObject probed = probe(file, {"-show_streams", "-show_packets"});
    const QJsonArray streams = array(probed, "streams");
    ASSERT_EQ(streams.size(), 2);
    QJsonObject video, audio;
    for (const auto& value : streams)
        (text(value.toObject(), "codec_type") == "video" ? video : audio) = value.toObject();

    // Picture: the size and shape asked for, at most 30 frames a second, 4:2:0.
    EXPECT_EQ(number(video, "width"), size.width);
    EXPECT_EQ(number(video, "height"), size.height);
    EXPECT_EQ(text(video, "display_aspect_ratio"), std::string(size.aspect));
    EXPECT_EQ(text(video, "pix_fmt"), "yuv420p");
    const double fps = rate(text(video, "avg_frame_rate"));
    EXPECT_LE(fps, 30.0);
    EXPECT_NEAR(fps, s.frameRate, 0.5);

    const QJsonObject frames = probe(file, {"-select_streams", "v", "-show_entries", "frame=pict_type"});
    int bFrames = 0;
    for (const auto& value : array(frames, "frames"))
        bFrames += text(value.toObject(), "pict_type") == "B";
    ASSERT_GT(array(frames, "frames").size(), 0);

    const auto videoPackets = packetsOf(probed, int(number(video, "index")));
    std::string why;
    const std::string codec = text(video, "codec_name");
    if (codec == "h264") {
        const SequenceHeader sps = readSequenceHeader(bytes);
        ASSERT_TRUE(sps.found) << "profile_idc " << sps.profileIdc;
        const bool baseline = sps.profileIdc == 66;
        EXPECT_TRUE(baseline || (sps.profileIdc == 77 && r.mainAllowed)) << "profile_idc " << sps.profileIdc;
        if (baseline) {
            EXPECT_EQ(number(video, "has_b_frames"), 0);
            EXPECT_EQ(bFrames, 0);
        }
        EXPECT_LE(size.width, r.maxWidth);
        EXPECT_LE(size.height, r.maxHeight);
        if (r.oneReference) {
            EXPECT_EQ(sps.maxReferenceFrames, 1);
        }
        // Level: the label and what the real picture size, frame rate, references and rate need.
        EXPECT_LE(sps.levelIdc, r.level.idc);
        const int frameMbs = ((size.width + 15) / 16) * ((size.height + 15) / 16);
        EXPECT_LE(frameMbs, r.level.maxFrameMbs);
        EXPECT_LE(frameMbs * fps, r.level.maxMbPerSecond);
        EXPECT_LE(frameMbs * sps.maxReferenceFrames, r.level.maxDpbMbs);
        const int kbps = r.h264MaxKbps ? std::min(r.h264MaxKbps, r.level.maxKbps) : r.level.maxKbps;
        EXPECT_TRUE(fitsBuffer(videoPackets, kbps, std::min(kbps, r.level.maxBufferKbits), why)) << why;
    } else {
        ASSERT_EQ(codec, "mpeg4");
        ASSERT_GT(r.mpeg4MaxWidth, 0) << "this class plays no MPEG-4";
        EXPECT_EQ(text(video, "profile"), "Simple Profile");
        EXPECT_EQ(number(video, "has_b_frames"), 0);
        EXPECT_EQ(bFrames, 0);
        EXPECT_LE(size.width, r.mpeg4MaxWidth);
        EXPECT_LE(size.height, r.mpeg4MaxHeight);
        // 2.5 Mbit/s through the Simple Profile level 4a buffer (80 units of 16384 bits, about half a second).
        EXPECT_TRUE(fitsBuffer(videoPackets, 2500, 80 * 16384 / 1000.0, why)) << why;
    }

    // Sound: AAC-LC at the rate asked for, at most two channels and 160 kbit/s.
    EXPECT_EQ(text(audio, "codec_name"), "aac");
    EXPECT_EQ(text(audio, "profile"), "LC");
    const int sampleRate = std::stoi(text(audio, "sample_rate"));
    EXPECT_EQ(sampleRate, kSampleRates[std::size_t(s.sampleRateIndex)]);
    EXPECT_LE(sampleRate, 48000);
    EXPECT_GE(number(audio, "channels"), 1);
    EXPECT_LE(number(audio, "channels"), 2);
    const auto audioPackets = packetsOf(probed, int(number(audio, "index")));
    double audioBits = 0;
    for (const auto& p : audioPackets)
        audioBits += p.bits;
    const double audioKbps = audioBits / (audioPackets.size() * 1024.0 / sampleRate) / 1000;
    EXPECT_LE(audioKbps, 160.0);

    double videoBits = 0;
    for (const auto& p : videoPackets)
        videoBits += p.bits;
    std::printf("  %-46s -> C%d  %s %s level %s refs %s b-frames %d  video %.0f kbit/s  audio %s %d Hz %d ch %.0f kbit/s\n",
                describe(s).c_str(), int(s.expected), codec.c_str(), text(video, "profile").c_str(),
                text(video, "level").c_str(), codec == "h264" ? std::to_string(readSequenceHeader(bytes).maxReferenceFrames).c_str() : "-",
                bFrames, videoBits / (videoPackets.size() / fps) / 1000, text(audio, "profile").c_str(), sampleRate,
                int(number(audio, "channels")), audioKbps);
}

EncodingSettings settingsOf(const Setting& s, const std::string& destination)
{
    EncodingSettings e;
    e.frameSizeIndex = s.sizeIndex;
    e.codecName = s.codec;
    e.videoBitRate = s.videoKbps;
    e.frameRate = s.frameRate;
    e.audioBitRate = s.audioKbps;
    e.sampleRateIndex = s.sampleRateIndex;
    e.twoPasses = s.twoPasses;
    e.destinationFolder = destination;
    return e;
}

TEST_F(EncoderAdapterTest, EverySettingReachesItsDeviceClass)
{
    const Setting settings[] = {
        {0, "LIBX264", 48, 10, 16, 4, false, "clip.avi", C1},
        {1, "LIBX264", 768, 30, 160, 0, false, "clip.avi", C1},
        {3, "LIBX264", 400, 25, 96, 2, true, "clip.avi", C1},
        {1, "LIBX264", 1000, 30, 64, 1, false, "clip.avi", C2},
        {4, "LIBX264", 600, 24, 128, 3, true, "clip.avi", C2},
        {2, "LIBX264", 1500, 30, 128, 1, true, "clip.avi", C2},
        {2, "LIBX264", 2500, 30, 160, 0, false, "clip.avi", C3},
        {5, "LIBX264", 2000, 30, 64, 1, false, "surround.mkv", C3},
        {6, "LIBX264", 1000, 30, 128, 0, false, "clip.avi", C4},
        {7, "LIBX264", 2500, 30, 160, 1, true, "clip.avi", C4},
        {5, "MPEG4", 2500, 30, 160, 0, false, "clip.avi", C1},
        {0, "MPEG4", 48, 15, 32, 4, false, "small.avi", C1},
        {0, "MPEG4", 100, 15, 32, 4, true, "small.avi", C1},
        {0, "MPEG4", 48, 15, 32, 4, true, "small.avi", C1}, // too low for two passes: must not abort
        {2, "MPEG4", 1200, 30, 128, 1, true, "clip.avi", C2},
        {6, "MPEG4", 800, 30, 96, 2, false, "surround.mkv", C4}, // no player takes MPEG-4 this large
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(describe(s));
        const std::string input = source(s.source);
        const std::string output = MakeOutputPath(input, out_.path());
        const EncodingSettings e = settingsOf(s, out_.path());
        const TempDir passFolder;
        for (int pass = 1; pass <= (s.twoPasses ? 2 : 1); ++pass) {
            const Finished run = convert(BuildEncoderCommandLine(input, output, pass, e), passEnvironment(passFolder));
            ASSERT_TRUE(run.finished);
            ASSERT_EQ(run.status, 0) << run.standardError;
            EXPECT_EQ(errorLines(run.standardError), "");
        }
        checkPlaysOn(output, s);
        EXPECT_TRUE(fs::is_empty(work_.path())) << "the working folder must stay clean";
        EXPECT_EQ(fs::is_empty(passFolder.path()), !s.twoPasses) << "the statistics live in the run's folder";
    }
}

TEST_F(EncoderAdapterTest, TwoConversionsInOneFolderAtOnceDoNotClash)
{
    const Setting s{1, "LIBX264", 300, 15, 64, 1, true, "small.avi", C1};
    std::vector<std::string> inputs;
    for (const char* name : {"first.avi", "second.avi"}) {
        fs::copy_file(source("small.avi"), work_.file(name));
        inputs.push_back(work_.file(name));
    }
    const TempDir passFolders[2];
    for (int pass = 1; pass <= 2; ++pass) {
        std::vector<QProcess*> running;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            running.push_back(startProgram(kAdapter, BuildEncoderCommandLine(inputs[i], MakeOutputPath(inputs[i], out_.path()), pass,
                                                                             settingsOf(s, out_.path())).arguments,
                                           work_.path(), passEnvironment(passFolders[i])));
        for (auto* process : running) {
            const Finished run = finish(process);
            EXPECT_EQ(run.status, 0) << run.standardError;
        }
    }
    for (const auto& input : inputs)
        checkPlaysOn(MakeOutputPath(input, out_.path()), s);
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.path()), fs::directory_iterator()), 2);
}

// Names that a careless encoder call would read as a protocol, an option or several arguments.
TEST_F(EncoderAdapterTest, AwkwardNamesAreOrdinaryFiles)
{
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "small.avi", C1};
    struct Case {
        const char* input;  // relative to the working folder
        const char* output; // relative too, or in the destination folder when empty
    };
    const Case cases[] = {
        {"movie:1.avi", "movie:1.mp4"},
        {"-y.avi", "-y.mp4"},
        {"a \"quoted\" 'name'\nwith a break ビデオ.avi", ""},
        {"50% off [v%d] *.avi", ""}, // a video whose name the picture-sequence reader would expand
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        fs::copy_file(source("small.avi"), work_.file(c.input));
        const std::string output = *c.output ? std::string(c.output) : MakeOutputPath(work_.file(c.input), out_.path());
        const Finished run = convert(BuildEncoderCommandLine(c.input, output, 1, settingsOf(s, out_.path())));
        ASSERT_EQ(run.status, 0) << run.standardError;
        const std::string written = *c.output ? work_.file(c.output) : output;
        ASSERT_TRUE(fs::exists(written));
        EXPECT_EQ(text(array(probe(written, {"-show_streams"}), "streams").at(0).toObject(), "codec_name"), "h264");
    }
}

TEST_F(EncoderAdapterTest, RefusesToOverwriteItsInput)
{
    const std::string input = work_.file("clip.mp4");
    fs::copy_file(source("small.avi"), input);
    const std::string before = readFile(input);
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "small.avi", C1};
    // The same file under another spelling.
    const Finished run = convert(BuildEncoderCommandLine(input, work_.path() + "/./clip.mp4", 1, settingsOf(s, work_.path())));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("input"), std::string::npos) << run.standardError;
    EXPECT_EQ(readFile(input), before);
}

TEST_F(EncoderAdapterTest, RefusedCommandLineWritesNothing)
{
    const std::string output = out_.file("clip.mp4");
    const std::vector<std::vector<std::string>> lines{
        {"-i", source("small.avi"), "-y", "-flags", "bitexact", "-s", "320x240", "-aspect", "4:3", "-vcodec", "libx264",
         "-b", "512k", "-r", "15", "-acodec", "libfaac", "-ab", "64k", "-ar", "44100", "-f", "mp4", output},
        {"-i", source("small.avi"), "-y", "-flags", "bitexact", "-s", "320x240", "-aspect", "4:3", "-vcodec", "libx264",
         "-b", "512k", "-r", "15", "-acodec", "libmp3lame", "-ab", "64k", "-ar", "44100", output},
        {"-h"},
        {},
    };
    for (const auto& line : lines) {
        const Finished run = runProgram(kAdapter, line, work_.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.standardError.starts_with("ffmpeg.exe: refused: ")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        EXPECT_FALSE(fs::exists(output));
    }
}

// The adapter looks for "ffmpeg"; a link of that name to the adapter itself must never be taken.
TEST_F(EncoderAdapterTest, RunsTheRealEncoderNeverItself)
{
    const std::string links = work_.file("bin");
    fs::create_directory(links);
    fs::create_symlink(kAdapter, links + "/ffmpeg");
    const std::string realFolder = fs::path(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toStdString()).parent_path();
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        int status;
        const char* mentions;
    };
    const Case cases[] = {
        {"itself named by VELMORA_FFMPEG", {{"VELMORA_FFMPEG", kAdapter}}, 1, "VELMORA_FFMPEG"},
        {"no encoder on PATH", {{"PATH", links + "/none"}}, 1, "PATH"},
        {"itself first on PATH", {{"PATH", links + ":" + realFolder}}, 0, ""},
    };
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "small.avi", C1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Finished run = runProgram(kAdapter, BuildEncoderCommandLine(source("small.avi"), out_.file("x.mp4"), 1,
                                                                          settingsOf(s, out_.path())).arguments,
                                        out_.path(), c.environment, 30000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, c.status) << run.standardError;
        EXPECT_NE(run.standardError.find(c.mentions), std::string::npos) << run.standardError;
    }
    EXPECT_TRUE(fs::exists(out_.file("x.mp4")));
}

TEST_F(EncoderAdapterTest, ThumbnailIsOneSmallPictureAndNeverOverwrites)
{
    const CommandLine line = BuildThumbnailParameters(source("six-seconds.avi"), out_.path());
    const std::string thumbnail = thumbnailPath(out_.path());
    const Finished first = convert(line);
    ASSERT_EQ(first.status, 0) << first.standardError;
    const QJsonObject picture = array(probe(thumbnail, {"-show_streams"}), "streams").at(0).toObject();
    EXPECT_EQ(text(picture, "codec_name"), "mjpeg");
    EXPECT_EQ(number(picture, "width"), 80);
    EXPECT_EQ(number(picture, "height"), 60);

    const std::string kept = "not a picture, and staying that way";
    out_.write("_thumb.jpg", kept);
    const Finished second = runProgram(kAdapter, line.arguments, work_.path(), {}, 20000);
    EXPECT_TRUE(second.finished) << "must not wait for an answer";
    EXPECT_NE(second.status, 0);
    EXPECT_EQ(readFile(thumbnail), kept);
}

// Cancelling ends the process id the converter started: that id must be the encoder itself.
TEST_F(EncoderAdapterTest, TheStartedProcessIsTheEncoder)
{
    const std::string input = work_.file("long.avi");
    const Finished made = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                                "testsrc2=size=160x120:rate=30:duration=20", "-c:v", "mpeg4", input});
    ASSERT_EQ(made.status, 0) << made.standardError;
    const Setting s{1, "LIBX264", 500, 30, 64, 1, true, "", C1};
    const auto line = [&](int pass) { return BuildEncoderCommandLine(input, out_.file("long.mp4"), pass, settingsOf(s, out_.path())); };
    const TempDir passFolder;
    ASSERT_EQ(convert(line(1), passEnvironment(passFolder)).status, 0);

    QProcess* process = startProgram(kAdapter, line(2).arguments, work_.path(), passEnvironment(passFolder));
    ASSERT_TRUE(process->waitForStarted());
    const auto pid = process->processId();
    const fs::path encoder = fs::canonical(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toStdString());
    bool isEncoder = false;
    for (int i = 0; i < 500 && !isEncoder; ++i) {
        std::error_code ignored;
        isEncoder = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == encoder;
        if (!isEncoder)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(isEncoder);
    ::kill(pid_t(pid), SIGTERM);
    const Finished run = finish(process, 10000);
    EXPECT_TRUE(run.finished);
}

// ---- what the run relies on ------------------------------------------------------------------------------

// The statistics of a two-pass conversion go only into the private folder the run names.
TEST_F(EncoderAdapterTest, TwoPassesNeedTheRunsPrivateFolder)
{
    const Setting s{0, "LIBX264", 100, 15, 32, 2, true, "small.avi", C1};
    const std::string output = out_.file("small.mp4");
    const auto line = [&](int pass) { return BuildEncoderCommandLine(source("small.avi"), output, pass, settingsOf(s, out_.path())); };

    const TempDir folders;
    const std::string plainFile = folders.write("plain", "x");
    const std::string shared = folders.file("shared");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0750));
    const std::string visitable = folders.file("visitable");
    fs::create_directory(visitable);
    fs::permissions(visitable, fs::perms(0701));
    const TempDir privateFolder;
    const std::string link = folders.file("link");
    fs::create_symlink(privateFolder.path(), link);

    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        int pass;
    };
    std::vector<Case> cases{
        {"no folder named, first pass", {}, 1},
        {"no folder named, second pass", {}, 2},
        {"an empty name", {{"VELMORA_PASS_FOLDER", ""}}, 1},
        {"a missing folder", {{"VELMORA_PASS_FOLDER", folders.file("missing")}}, 1},
        {"a plain file", {{"VELMORA_PASS_FOLDER", plainFile}}, 1},
        {"open to the group", {{"VELMORA_PASS_FOLDER", shared}}, 1},
        {"open to others", {{"VELMORA_PASS_FOLDER", visitable}}, 2},
        {"a link to a private folder", {{"VELMORA_PASS_FOLDER", link}}, 1},
        {"a link, named with a slash", {{"VELMORA_PASS_FOLDER", link + "/"}}, 1},
    };
    if (geteuid() == 0) { // only root can give a folder to somebody else
        const std::string foreign = folders.file("foreign");
        fs::create_directory(foreign, privateFolder.path());
        fs::permissions(foreign, fs::perms(0700));
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({"another user's folder", {{"VELMORA_PASS_FOLDER", foreign}}, 1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Finished run = convert(line(c.pass), c.environment);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.standardError.starts_with("ffmpeg.exe: ")) << run.standardError;
        EXPECT_NE(run.standardError.find("VELMORA_PASS_FOLDER"), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        EXPECT_FALSE(fs::exists(output));
    }
    EXPECT_TRUE(fs::is_empty(privateFolder.path())) << "nothing written through the link";

    // The run's own folder, however it is spelled.
    for (int pass = 1; pass <= 2; ++pass) {
        const Finished run = convert(line(pass), {{"VELMORA_PASS_FOLDER", privateFolder.path() + "/"}});
        ASSERT_EQ(run.status, 0) << run.standardError;
    }
    EXPECT_FALSE(fs::is_empty(privateFolder.path()));
    EXPECT_TRUE(fs::is_empty(work_.path()));
    checkPlaysOn(output, s);
}

// A pass tells the run how far it is (standard output) and what the input is (standard error).
TEST_F(EncoderAdapterTest, ConversionReportsProgressAndMessages)
{
    const Setting s{0, "LIBX264", 100, 10, 32, 4, false, "six-seconds.avi", C1};
    const Finished run = convert(BuildEncoderCommandLine(source(s.source), out_.file("six.mp4"), 1, settingsOf(s, out_.path())));
    ASSERT_EQ(run.status, 0) << run.standardError;

    // Blocks of "key=value" lines, each closed by "progress=...", the last by "progress=end".
    std::vector<std::map<std::string, std::string>> blocks(1);
    std::istringstream out(run.standardOutput);
    for (std::string line; std::getline(out, line);) {
        const auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << "not a progress line: " << line;
        blocks.back()[line.substr(0, eq)] = line.substr(eq + 1);
        if (line.starts_with("progress="))
            blocks.emplace_back();
    }
    ASSERT_TRUE(blocks.back().empty()) << "the output ends inside a block";
    blocks.pop_back();
    ASSERT_FALSE(blocks.empty());
    long long previous = 0;
    for (const auto& block : blocks) {
        ASSERT_EQ(block.count("out_time_us"), 1u);
        const long long outTime = std::stoll(block.at("out_time_us"));
        EXPECT_GE(outTime, previous);
        previous = outTime;
        EXPECT_EQ(block.at("progress"), &block == &blocks.back() ? "end" : "continue");
    }
    EXPECT_NEAR(previous / 1e6, 6.0, 0.5);

    // Messages carry their level; the input's duration is among them; no running status line.
    EXPECT_NE(run.standardError.find("[info]   Duration: 00:00:06.0"), std::string::npos) << run.standardError;
    EXPECT_EQ(errorLines(run.standardError), "");
    EXPECT_EQ(run.standardError.find('\r'), std::string::npos) << "the periodic status line must stay off";
}

// ffmpeg follows a symbolic link when it opens its output; the output replaces the link instead.
TEST_F(EncoderAdapterTest, OutputNameThatIsALinkIsReplaced)
{
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "small.avi", C1};
    const TempDir elsewhere;
    const std::string victim = elsewhere.write("victim.txt", "the user's own file");
    const std::string nowhere = elsewhere.file("never-created.mp4");
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {{"a link to a file", victim}, {"a dangling link", nowhere}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = out_.file("linked.mp4");
        fs::remove(output);
        fs::create_symlink(c.target, output);
        const Finished run = convert(BuildEncoderCommandLine(source("small.avi"), output, 1, settingsOf(s, out_.path())));
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output)));
        EXPECT_EQ(text(array(probe(output, {"-show_streams"}), "streams").at(0).toObject(), "codec_name"), "h264");
    }
    EXPECT_EQ(readFile(victim), "the user's own file");
    EXPECT_FALSE(fs::exists(nowhere));

    // A FIFO would block the encoder for good; a folder is no output either.
    const std::string fifo = out_.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(out_.file("folder.mp4"));
    for (const std::string& output : {fifo, out_.file("folder.mp4")}) {
        const Finished run = runProgram(kAdapter, BuildEncoderCommandLine(source("small.avi"), output, 1, settingsOf(s, out_.path())).arguments,
                                        work_.path(), {}, 30000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.standardError.find("not a regular file"), std::string::npos) << run.standardError;
    }
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);

    // The thumbnail never overwrites, and a dangling link counts as something there.
    fs::create_symlink(nowhere, out_.file("_thumb.jpg"));
    const Finished thumbnail = convert(BuildThumbnailParameters(source("six-seconds.avi"), out_.path()));
    EXPECT_EQ(thumbnail.status, 1);
    EXPECT_FALSE(fs::exists(nowhere));
}

// A name is a name: "pic%d.jpg" is that one picture, never pic1.jpg, pic2.jpg, ... beside it.
TEST_F(EncoderAdapterTest, PictureSequencePatternsAreNotExpanded)
{
    // Red pictures numbered from 1, more than five seconds of them at 25 a second; a blue "pic%d.jpg".
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-f", "lavfi", "-i", "color=red:size=32x32:rate=25:duration=5.4", "-f", "image2", work_.file("pic%d.jpg")},
             {"-f", "lavfi", "-i", "color=blue:size=32x32", "-frames:v", "1", "-update", "1", "-f", "image2", work_.file("pic%d.jpg")}}) {
        std::vector<std::string> command{"-nostdin", "-v", "error", "-y"};
        command.insert(command.end(), args.begin(), args.end());
        const Finished made = runProgram("ffmpeg", command);
        ASSERT_EQ(made.status, 0) << made.standardError;
    }
    ASSERT_TRUE(fs::exists(work_.file("pic3.jpg")));
    ASSERT_TRUE(fs::exists(work_.file("pic135.jpg")));

    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "", C1};
    struct Case {
        const char* input; // in the working folder
        int frames;
        const char* colour;
    };
    const Case cases[] = {{"pic%d.jpg", 1, "blue"}, {"pic1.jpg", 1, "red"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        for (const std::string& input : {std::string(c.input), work_.file(c.input)}) {
            const std::string output = out_.file("picture.mp4");
            const Finished run = convert(BuildEncoderCommandLine(input, output, 1, settingsOf(s, out_.path())));
            ASSERT_EQ(run.status, 0) << run.standardError;
            const QJsonObject counted = probe(output, {"-count_frames", "-select_streams", "v", "-show_streams"});
            EXPECT_EQ(text(array(counted, "streams").at(0).toObject(), "nb_read_frames"), std::to_string(c.frames));
            const Finished pixel = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", output, "-frames:v", "1", "-vf",
                                                         "crop=2:2:iw/2:ih/2,scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
            ASSERT_EQ(pixel.standardOutput.size(), 3u) << pixel.standardError;
            const auto red = static_cast<unsigned char>(pixel.standardOutput[0]), blue = static_cast<unsigned char>(pixel.standardOutput[2]);
            EXPECT_EQ(red > blue ? "red" : "blue", std::string(c.colour));
        }
    }

    // The thumbnail at five seconds exists only in the sequence; the one picture has none.
    const Finished thumbnail = convert(BuildThumbnailParameters(work_.file("pic%d.jpg"), out_.path()));
    EXPECT_EQ(thumbnail.status, 0) << thumbnail.standardError;
    EXPECT_FALSE(fs::exists(thumbnailPath(out_.path()))) << "the thumbnail was taken from pic1.jpg ... pic135.jpg";
}

// ---- pictures keep their shape ---------------------------------------------------------------------------

// The luma plane of the first picture of a video.
struct LumaPlane {
    int width = 0, height = 0;
    std::string bytes;
    int at(int x, int y) const { return static_cast<unsigned char>(bytes[std::size_t(y) * std::size_t(width) + std::size_t(x)]); }
};

LumaPlane firstPicture(const std::string& file, int width, int height)
{
    const Finished decoded = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo",
                                                   "-pix_fmt", "yuv420p", "-"});
    LumaPlane plane{width, height, decoded.standardOutput.substr(0, std::size_t(width) * std::size_t(height))};
    EXPECT_EQ(decoded.standardOutput.size(), std::size_t(width) * std::size_t(height) * 3 / 2) << decoded.standardError;
    return plane;
}

// The most frequent luma value in [low, high].
int commonLevel(const LumaPlane& plane, int low, int high)
{
    std::array<int, 256> count{};
    for (unsigned char c : plane.bytes)
        ++count[c];
    return int(std::max_element(count.begin() + low, count.begin() + high + 1) - count.begin());
}

// A span of pixels above a level, measured to a fraction of a pixel: each pixel counts by how far it lies
// between the level around the span and the level inside it.
struct Span {
    double length = 0;
    double centre = 0;
};

template <typename Sample>
Span measureSpan(int count, Sample sample, int outside, int inside)
{
    Span span;
    double weighted = 0;
    for (int i = 0; i < count; ++i) {
        const double share = std::clamp(double(sample(i) - outside) / (inside - outside), 0.0, 1.0);
        span.length += share;
        weighted += share * (i + 0.5);
    }
    span.centre = span.length > 0 ? weighted / span.length : 0;
    return span;
}

TEST_F(EncoderAdapterTest, ThumbnailKeepsThePicturesShape)
{
    // A wide grey picture: in the 80x60 thumbnail it fills the width, 45 rows high, on black bars.
    const std::string clip = work_.file("wide.avi");
    const Finished made = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                "color=gray:size=320x180:rate=10:duration=6", "-c:v", "mpeg4", clip});
    ASSERT_EQ(made.status, 0) << made.standardError;
    const Finished run = convert(BuildThumbnailParameters(clip, out_.path()));
    ASSERT_EQ(run.status, 0) << run.standardError;
    const LumaPlane plane = firstPicture(thumbnailPath(out_.path()), 80, 60);
    const int black = commonLevel(plane, 0, 40), grey = commonLevel(plane, 60, 180);
    const Span down = measureSpan(60, [&](int y) { return plane.at(40, y); }, black, grey);
    const Span across = measureSpan(80, [&](int x) { return plane.at(x, 30); }, black, grey);
    EXPECT_NEAR(down.length, 45, 1.5);
    EXPECT_NEAR(down.centre, 30, 1.5);
    EXPECT_NEAR(across.length, 80, 1.5);
}

struct ShapeSource {
    const char* name;
    int width, height;      // as stored
    int sarNumerator, sarDenominator;
    bool rotated;           // a phone held upright: stored on its side, a quarter turn in the metadata
    double displayAspect;   // width over height as shown
};

TEST_F(EncoderAdapterTest, PicturesKeepTheirShape)
{
    // Grey pictures with a white square in the middle, 180 display pixels a side.
    const ShapeSource sources[] = {
        {"16:9", 640, 360, 1, 1, false, 16.0 / 9},
        {"4:3", 480, 360, 1, 1, false, 4.0 / 3},
        {"2.35:1", 846, 360, 1, 1, false, 846.0 / 360},
        {"portrait phone", 640, 360, 1, 1, true, 360.0 / 640},
        {"anamorphic 16:9", 480, 360, 4, 3, false, 16.0 / 9},
    };
    const int sizes[] = {1 /* 320x240, 4:3 */, 5 /* 480x320, 3:2 shown at 16:9 */, 7 /* 1280x720, 16:9 */};

    std::printf("  %-16s %-9s %-12s %-14s %s\n", "source", "size", "square w/h", "picture w/h", "(expected)");
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const int squareWidth = 180 * source.sarDenominator / source.sarNumerator;
        const std::string drawn = "color=gray:size=" + std::to_string(source.width) + "x" + std::to_string(source.height) +
                                  ":rate=10:duration=0.5,drawbox=x=" + std::to_string((source.width - squareWidth) / 2) +
                                  ":y=" + std::to_string((source.height - 180) / 2) + ":w=" + std::to_string(squareWidth) +
                                  ":h=180:color=white:t=fill,setsar=" + std::to_string(source.sarNumerator) + "/" +
                                  std::to_string(source.sarDenominator);
        const std::string clip = work_.file(std::string(source.name) + ".mp4");
        const std::string encoded = source.rotated ? work_.file("upright.mp4") : clip;
        Finished made = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", drawn, "-c:v", "mpeg4", "-q:v", "2", encoded});
        ASSERT_EQ(made.status, 0) << made.standardError;
        if (source.rotated) {
            // ffmpeg 5.1 writes a rotation into the file's index only when it copies the stream.
            made = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", encoded, "-c", "copy", "-metadata:s:v:0", "rotate=90", clip});
            ASSERT_EQ(made.status, 0) << made.standardError;
            const QJsonObject stream = array(probe(clip, {"-show_streams"}), "streams").at(0).toObject();
            const QJsonArray sideData = array(stream, "side_data_list");
            ASSERT_FALSE(sideData.isEmpty()) << "no rotation in the source";
            EXPECT_EQ(std::abs(number(sideData.at(0).toObject(), "rotation")), 90);
        } else {
            const QJsonObject stream = array(probe(clip, {"-show_streams"}), "streams").at(0).toObject();
            EXPECT_EQ(text(stream, "sample_aspect_ratio"), std::to_string(source.sarNumerator) + ":" + std::to_string(source.sarDenominator));
        }

        for (const int sizeIndex : sizes) {
            const FrameSize& size = kFrameSizes[std::size_t(sizeIndex)];
            SCOPED_TRACE(std::string(size.name));
            const Setting s{sizeIndex, "LIBX264", 2500, 10, 64, 1, false, "", C4};
            const std::string output = out_.file("shape.mp4");
            const Finished run = convert(BuildEncoderCommandLine(clip, output, 1, settingsOf(s, out_.path())));
            ASSERT_EQ(run.status, 0) << run.standardError;

            const QJsonObject stream = array(probe(output, {"-show_streams"}), "streams").at(0).toObject();
            ASSERT_EQ(number(stream, "width"), size.width);
            ASSERT_EQ(number(stream, "height"), size.height);
            EXPECT_EQ(text(stream, "display_aspect_ratio"), std::string(size.aspect));
            const std::string sarText = text(stream, "sample_aspect_ratio");
            const double sar = std::stod(sarText) / std::stod(sarText.substr(sarText.find(':') + 1));

            const LumaPlane plane = firstPicture(output, size.width, size.height);
            const int black = commonLevel(plane, 0, 40), grey = commonLevel(plane, 60, 180), white = commonLevel(plane, 200, 255);
            // The middle row and column of the frame cross the square and the picture.
            const int row = size.height / 2, column = size.width / 2;
            const Span squareAcross = measureSpan(size.width, [&](int x) { return plane.at(x, row); }, grey, white);
            const Span squareDown = measureSpan(size.height, [&](int y) { return plane.at(column, y); }, grey, white);
            const Span pictureAcross = measureSpan(size.width, [&](int x) { return plane.at(x, row); }, black, grey);
            const Span pictureDown = measureSpan(size.height, [&](int y) { return plane.at(column, y); }, black, grey);

            const double squareRatio = squareAcross.length * sar / squareDown.length;
            const double pictureRatio = pictureAcross.length * sar / pictureDown.length;
            std::printf("  %-16s %-9s %-12.3f %-14.3f (%.3f)\n", source.name, std::string(size.name).c_str(), squareRatio,
                        pictureRatio, source.displayAspect);
            EXPECT_NEAR(squareRatio, 1.0, 0.03) << "the square is drawn out of shape";
            EXPECT_NEAR(pictureRatio / source.displayAspect, 1.0, 0.03) << "the picture is drawn out of shape";
            // Fitted: it fills the frame's width or its height; centred on the bars.
            EXPECT_GT(std::max(pictureAcross.length / size.width, pictureDown.length / size.height), 0.985);
            EXPECT_NEAR(squareAcross.centre, size.width / 2.0, 1.5);
            EXPECT_NEAR(squareDown.centre, size.height / 2.0, 1.5);
            EXPECT_NEAR(pictureAcross.centre, size.width / 2.0, 1.5);
            EXPECT_NEAR(pictureDown.centre, size.height / 2.0, 1.5);
        }
    }
}

} // namespace
