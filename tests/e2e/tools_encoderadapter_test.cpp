// The encoder adapter (build/program/ffmpeg.exe) on real clips: every setting the converter can build
// must give a file that the Apple device class those settings allow can play.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/TempDir.h"

#include "core/convert/CommandLine.h"
#include "core/convert/MediaProbe.h"
#include "core/convert/Presets.h"
#include "core/convert/SourceRecord.h"
#include "core/platform/InputFile.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstring>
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
        // A still second, then a busy one: the rate control has banked a second's bits when the noise starts.
        generate("calm-then-busy.avi", "testsrc2=size=640x480:rate=30:duration=2,noise=alls=30:allf=t:enable='gte(t\\,1)'",
                 "sine=frequency=440:sample_rate=48000:duration=2", {"-ac", "2"});
    }
    static void TearDownTestSuite()
    {
        delete sources_;
        sources_ = nullptr;
    }

    static void generate(const std::string& name, const std::string& video, const std::string& audio,
                         std::vector<std::string> audioOptions)
    {
        for (const char* option : {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "pcm_s16le"})
            audioOptions.push_back(option);
        makeSyntheticClip(sources_->file(name), video, audio, audioOptions);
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
    double pts;
};

// The decoder's buffer, filled at `kbps` up to `bufferKbits`, starts full and must never run dry. With a
// buffer of one second at the class's rate this says: over any span, at most the class's rate plus one
// second's worth (the clip's average is checked on its own).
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
            packets.push_back({number(p, "dts_time"), number(p, "size") * 8, number(p, "pts_time")});
    }
    return packets;
}

// The most bits the frames of any one second hold, by the time `at` (decoding or presentation): what a player
// must take in a second.
double busiestSecondKbits(std::vector<Packet> packets, double Packet::*at)
{
    std::sort(packets.begin(), packets.end(), [at](const Packet& a, const Packet& b) { return a.*at < b.*at; });
    double busiest = 0, inWindow = 0;
    for (std::size_t first = 0, end = 0; first < packets.size(); inWindow -= packets[first++].bits) {
        for (; end < packets.size() && packets[end].*at < packets[first].*at + 1 - 1e-6; ++end)
            inWindow += packets[end].bits;
        busiest = std::max(busiest, inWindow);
    }
    return busiest / 1000;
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

// The picture a source of sourceWidth x sourceHeight square pixels should give in a preset's frame: as
// large as fits, never larger than the source, within rounding to even sides.
void expectFittedPicture(int width, int height, int sourceWidth, int sourceHeight, const FrameSize& frame)
{
    const double scale = std::min({1.0, double(frame.width) / sourceWidth, double(frame.height) / sourceHeight});
    EXPECT_LE(width, std::min(frame.width, sourceWidth));
    EXPECT_LE(height, std::min(frame.height, sourceHeight));
    EXPECT_NEAR(width, sourceWidth * scale, 2.0);
    EXPECT_NEAR(height, sourceHeight * scale, 2.0);
    EXPECT_EQ(width % 2, 0);
    EXPECT_EQ(height % 2, 0);
}

// Checks one output against the device class its settings must reach; records what was found.
void checkPlaysOn(const std::string& file, const Setting& s, const std::string& sourceFile)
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

    // Picture: the source's shape in square pixels inside the preset's frame, no bars, never enlarged;
    // the source's frame rate, or the preset's when that is lower; 4:2:0.
    const QJsonObject original = array(probe(sourceFile, {"-select_streams", "v", "-show_streams"}), "streams").at(0).toObject();
    const int width = int(number(video, "width")), height = int(number(video, "height"));
    expectFittedPicture(width, height, int(number(original, "width")), int(number(original, "height")), size);
    EXPECT_EQ(text(video, "sample_aspect_ratio"), "1:1");
    EXPECT_EQ(text(video, "pix_fmt"), "yuv420p");
    const double fps = rate(text(video, "avg_frame_rate"));
    EXPECT_LE(fps, 30.0);
    EXPECT_NEAR(fps, std::min<double>(s.frameRate, rate(text(original, "avg_frame_rate"))), 0.5);

    const QJsonObject frames = probe(file, {"-select_streams", "v", "-show_entries", "frame=pict_type"});
    int bFrames = 0;
    for (const auto& value : array(frames, "frames"))
        bFrames += text(value.toObject(), "pict_type") == "B";
    ASSERT_GT(array(frames, "frames").size(), 0);

    const auto videoPackets = packetsOf(probed, int(number(video, "index")));
    std::string why;
    const std::string codec = text(video, "codec_name");
    double capKbps = 2500;
    if (codec == "h264") {
        const SequenceHeader sps = readSequenceHeader(bytes);
        ASSERT_TRUE(sps.found) << "profile_idc " << sps.profileIdc;
        const bool baseline = sps.profileIdc == 66;
        EXPECT_TRUE(baseline || (sps.profileIdc == 77 && r.mainAllowed)) << "profile_idc " << sps.profileIdc;
        if (baseline) {
            EXPECT_EQ(number(video, "has_b_frames"), 0);
            EXPECT_EQ(bFrames, 0);
        }
        EXPECT_LE(width, r.maxWidth);
        EXPECT_LE(height, r.maxHeight);
        if (r.oneReference) {
            EXPECT_EQ(sps.maxReferenceFrames, 1);
        }
        // Level: the label and what the real picture size, frame rate, references and rate need.
        EXPECT_LE(sps.levelIdc, r.level.idc);
        const int frameMbs = ((width + 15) / 16) * ((height + 15) / 16);
        EXPECT_LE(frameMbs, r.level.maxFrameMbs);
        EXPECT_LE(frameMbs * fps, r.level.maxMbPerSecond);
        EXPECT_LE(frameMbs * sps.maxReferenceFrames, r.level.maxDpbMbs);
        const int kbps = r.h264MaxKbps ? std::min(r.h264MaxKbps, r.level.maxKbps) : r.level.maxKbps;
        EXPECT_TRUE(fitsBuffer(videoPackets, kbps, std::min(kbps, r.level.maxBufferKbits), why)) << why;
        capKbps = kbps;
    } else {
        ASSERT_EQ(codec, "mpeg4");
        ASSERT_GT(r.mpeg4MaxWidth, 0) << "this class plays no MPEG-4";
        EXPECT_EQ(text(video, "profile"), "Simple Profile");
        EXPECT_EQ(number(video, "has_b_frames"), 0);
        EXPECT_EQ(bFrames, 0);
        EXPECT_LE(width, r.mpeg4MaxWidth);
        EXPECT_LE(height, r.mpeg4MaxHeight);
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
    // However short the clip, its average stays within the class's rate, and so does its busiest second.
    EXPECT_LE(videoBits / number(video, "duration") / 1000, capKbps);
    EXPECT_LE(busiestSecondKbits(videoPackets, &Packet::dts), capKbps);
    EXPECT_LE(busiestSecondKbits(videoPackets, &Packet::pts), capKbps);

    // Every result says what its colours are; these sources are standard definition, their picture BT.601.
    const std::string matrix = text(video, "color_space");
    EXPECT_TRUE(matrix == "smpte170m" || matrix == "bt470bg") << matrix;
    EXPECT_EQ(text(video, "color_primaries"), matrix);
    EXPECT_EQ(text(video, "color_range"), "tv");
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

// One row per setting; a failing row is named and runs alone with --gtest_filter=*EverySetting*<name>.
class EverySetting : public EncoderAdapterTest, public ::testing::WithParamInterface<Setting> {};

TEST_P(EverySetting, ReachesItsDeviceClass)
{
    const Setting& s = GetParam();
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
    checkPlaysOn(output, s, input);
    EXPECT_TRUE(fs::is_empty(work_.path())) << "the working folder must stay clean";
    EXPECT_EQ(fs::is_empty(passFolder.path()), !s.twoPasses) << "the statistics live in the run's folder";
}

// "x264_320x240_768k_30fps_1pass_clip"
std::string settingName(const ::testing::TestParamInfo<Setting>& info)
{
    const Setting& s = info.param;
    std::string source = s.source;
    source = source.substr(0, source.find('.'));
    std::string name = std::string(s.codec == std::string("MPEG4") ? "mpeg4_" : "x264_") +
                       std::string(kFrameSizes[std::size_t(s.sizeIndex)].name) + "_" + std::to_string(s.videoKbps) + "k_" +
                       std::to_string(s.frameRate) + "fps_" + (s.twoPasses ? "2pass_" : "1pass_") + source;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

std::vector<Setting> everySetting()
{
    const Setting settings[] = {
        {0, "LIBX264", 48, 10, 16, 4, false, "clip.avi", C1},
        {1, "LIBX264", 768, 30, 160, 0, false, "clip.avi", C1},
        {3, "LIBX264", 400, 25, 96, 2, true, "clip.avi", C1},
        {1, "LIBX264", 1000, 30, 64, 1, false, "clip.avi", C2},
        {4, "LIBX264", 600, 24, 128, 3, true, "clip.avi", C2},
        {2, "LIBX264", 1500, 30, 128, 1, true, "clip.avi", C2},
        {2, "LIBX264", 1500, 30, 128, 1, false, "clip.avi", C2}, // two noisy seconds at the class's rate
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
        // The busy second after a still one, at the class's cap: MPEG-4 and H.264, Main with B-frames.
        {2, "MPEG4", 2500, 30, 128, 1, false, "calm-then-busy.avi", C2},
        {2, "LIBX264", 1500, 30, 128, 1, false, "calm-then-busy.avi", C2},
        {7, "LIBX264", 2500, 30, 160, 0, false, "calm-then-busy.avi", C4},
    };
    return {std::begin(settings), std::end(settings)};
}

INSTANTIATE_TEST_SUITE_P(Settings, EverySetting, ::testing::ValuesIn(everySetting()), settingName);

// ffmpeg's MPEG-4 rate control strays far from its aim on a short busy clip (two noisy seconds asked for
// 1000 kbit/s averaged 1553): the result keeps near the rate asked.
TEST_F(EncoderAdapterTest, Mpeg4KeepsNearTheRateAsked)
{
    const Setting s{1, "MPEG4", 1000, 30, 128, 1, false, "clip.avi", C1};
    const std::string output = out_.file("mpeg4.mp4");
    const Finished run = convert(BuildEncoderCommandLine(source(s.source), output, 1, settingsOf(s, out_.path())));
    ASSERT_EQ(run.status, 0) << run.standardError;
    checkPlaysOn(output, s, source(s.source));
    const QJsonObject probed = probe(output, {"-select_streams", "v", "-show_streams", "-show_packets"});
    const QJsonObject video = array(probed, "streams").at(0).toObject();
    double bits = 0;
    for (const auto& p : packetsOf(probed, int(number(video, "index"))))
        bits += p.bits;
    EXPECT_NEAR(bits / number(video, "duration") / 1000, s.videoKbps, s.videoKbps * 0.1);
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
        checkPlaysOn(MakeOutputPath(input, out_.path()), s, input);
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
    const std::string input =
        makeClip(work_.file("long.avi"), {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=20", "-c:v", "mpeg4"});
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
    checkPlaysOn(output, s, source("small.avi"));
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
    // Red pictures numbered from 1, more than five seconds of them at 25 a second; "pic%d.jpg" a blue clip of
    // three frames (a still picture is no video, and is refused).
    makeClip(work_.file("pic%d.jpg"), {"-f", "lavfi", "-i", "color=red:size=32x32:rate=25:duration=5.4", "-f", "image2"});
    makeClip(work_.file("blue.avi"), {"-f", "lavfi", "-i", "color=blue:size=32x32:rate=15", "-frames:v", "3", "-c:v", "mpeg4"});
    fs::rename(work_.file("blue.avi"), work_.file("pic%d.jpg"));
    ASSERT_TRUE(fs::exists(work_.file("pic3.jpg")));
    ASSERT_TRUE(fs::exists(work_.file("pic135.jpg")));

    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "", C1};
    struct Case {
        const char* input; // in the working folder
        int frames;
        const char* colour;
    };
    const Case cases[] = {{"pic%d.jpg", 3, "blue"}, {"pic1.jpg", 0, "red"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        for (const std::string& input : {std::string(c.input), work_.file(c.input)}) {
            const std::string output = out_.file("picture.mp4");
            const Finished run = convert(BuildEncoderCommandLine(input, output, 1, settingsOf(s, out_.path())));
            if (c.frames == 0) {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.standardError.find("still picture"), std::string::npos) << run.standardError;
                continue;
            }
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
    const std::string clip =
        makeClip(work_.file("wide.avi"), {"-f", "lavfi", "-i", "color=gray:size=320x180:rate=10:duration=6", "-c:v", "mpeg4"});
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
    int squareWidth, squareHeight; // the picture in square pixels with no side longer than stored
};

TEST_F(EncoderAdapterTest, PicturesKeepTheirShape)
{
    // Grey pictures with a white square in the middle, 180 display pixels a side.
    const ShapeSource sources[] = {
        {"16:9", 640, 360, 1, 1, false, 16.0 / 9, 640, 360},
        {"4:3", 480, 360, 1, 1, false, 4.0 / 3, 480, 360},
        {"2.35:1", 846, 360, 1, 1, false, 846.0 / 360, 846, 360},
        {"portrait phone", 640, 360, 1, 1, true, 360.0 / 640, 360, 640},
        {"anamorphic 16:9", 480, 360, 4, 3, false, 16.0 / 9, 480, 270},
    };
    const int sizes[] = {1 /* 320x240, 4:3 */, 5 /* 480x320, 3:2 shown at 16:9 */, 7 /* 1280x720, 16:9 */};

    std::printf("  %-16s %-9s %-9s %-12s %-14s %s\n", "source", "preset", "picture", "square w/h", "picture w/h", "(expected)");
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
        makeClip(encoded, {"-f", "lavfi", "-i", drawn, "-c:v", "mpeg4", "-q:v", "2"});
        if (source.rotated) {
            // ffmpeg 5.1 writes a rotation into the file's index only when it copies the stream.
            makeClip(clip, {"-i", encoded, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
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
            const int width = int(number(stream, "width")), height = int(number(stream, "height"));
            expectFittedPicture(width, height, source.squareWidth, source.squareHeight, size);
            EXPECT_EQ(text(stream, "sample_aspect_ratio"), "1:1");

            const LumaPlane plane = firstPicture(output, width, height);
            const int grey = commonLevel(plane, 60, 180), white = commonLevel(plane, 200, 255);
            // The middle row and column of the frame cross the square.
            const int row = height / 2, column = width / 2;
            const Span squareAcross = measureSpan(width, [&](int x) { return plane.at(x, row); }, grey, white);
            const Span squareDown = measureSpan(height, [&](int y) { return plane.at(column, y); }, grey, white);
            const double squareRatio = squareAcross.length / squareDown.length;
            const double pictureRatio = double(width) / height;
            std::printf("  %-16s %-9s %4dx%-4d %-12.3f %-14.3f (%.3f)\n", source.name, std::string(size.name).c_str(), width,
                        height, squareRatio, pictureRatio, source.displayAspect);
            EXPECT_NEAR(squareRatio, 1.0, 0.03) << "the square is drawn out of shape";
            EXPECT_NEAR(pictureRatio / source.displayAspect, 1.0, 0.03) << "the picture is drawn out of shape";
            EXPECT_NEAR(squareAcross.centre, width / 2.0, 1.5);
            EXPECT_NEAR(squareDown.centre, height / 2.0, 1.5);
            // No bars: the picture reaches every edge of the frame.
            for (const int edge : {plane.at(0, row), plane.at(width - 1, row), plane.at(column, 0), plane.at(column, height - 1)})
                EXPECT_NEAR(edge, grey, 12);
        }
    }
}

// ---- what the source holds ---------------------------------------------------------------------------------

// The tag names the input by its absolute path, however the command line gave it.
std::string sourceTagOf(const std::string& input)
{
    struct stat info {};
    EXPECT_EQ(::stat(input.c_str(), &info), 0);
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", long(info.st_mtim.tv_nsec));
    return "velmora-source size=" + std::to_string(info.st_size) + " mtime=" + std::to_string(info.st_mtim.tv_sec) + "." +
           nanoseconds + " path=" + input;
}

std::string formatTag(const std::string& file, const char* name)
{
    return text(probe(file, {"-show_format"}).value(QLatin1String("format")).toObject().value(QLatin1String("tags")).toObject(), name);
}

// The length the container states; "" when it states none.
std::string formatDuration(const std::string& file)
{
    const std::string duration = text(probe(file, {"-show_format"}).value(QLatin1String("format")).toObject(), "duration");
    return duration == "N/A" ? "" : duration;
}

// Text subtitles with their language, chapters, the title and the sound marked default come along; every
// pass's output names the source it came from.
TEST_F(EncoderAdapterTest, KeepsSubtitlesChaptersTitleAndNamesItsSource)
{
    const std::string srt = work_.write("s.srt", "1\n00:00:00,500 --> 00:00:01,200\nHello\n\n2\n00:00:01,500 --> 00:00:02,500\nWorld\n");
    const std::string chapters = work_.write("chapters.txt", ";FFMETADATA1\ntitle=Holiday \"2024\"\n[CHAPTER]\nTIMEBASE=1/1000\n"
                                                             "START=0\nEND=1500\ntitle=Beach\n[CHAPTER]\nTIMEBASE=1/1000\n"
                                                             "START=1500\nEND=3000\ntitle=Hills\n");
    const std::string input = makeSyntheticClip(
        work_.file("with subtitles.mkv"), "testsrc2=size=320x240:rate=25:duration=3", "sine=frequency=300:duration=3",
        {"-f", "lavfi", "-i", "sine=frequency=900:duration=3", "-i", srt, "-i", srt, "-i", chapters, "-map", "0", "-map", "1",
         "-map", "2", "-map", "3", "-map", "4", "-map_metadata", "5", "-map_chapters", "5", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
         "-c:s:0", "srt", "-c:s:1", "ass", "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=jpn",
         "-disposition:a:0", "0", "-disposition:a:1", "default", "-metadata:s:s:0", "language=fre", "-metadata:s:s:1",
         "language=ger"});

    const Setting s{0, "LIBX264", 100, 15, 32, 2, true, "", C1};
    const std::string output = out_.file("with subtitles.mp4");
    const TempDir passFolder;
    for (int pass = 1; pass <= 2; ++pass) {
        const Finished run = convert(BuildEncoderCommandLine("../" + fs::path(work_.path()).filename().string() + "/with subtitles.mkv",
                                                             output, pass, settingsOf(s, out_.path())),
                                     passEnvironment(passFolder));
        ASSERT_EQ(run.status, 0) << run.standardError;
        // The one thing to tell, with the pass that writes the result: the sound not kept, in no language.
        const std::string told = pass == 2 ? "velmora: sound-left-out stream=1 codec=pcm_s16le language=eng channels=1 "
                                             "kept-stream=2 kept-codec=pcm_s16le kept-language=jpn kept-channels=1\n"
                                           : "";
        EXPECT_EQ(run.standardError.substr(0, run.standardError.find("velmora-length: ")), told) << run.standardError;
        EXPECT_EQ(formatTag(output, "comment"), sourceTagOf(input))
            << "pass " << pass;
    }

    const QJsonObject probed = probe(output, {"-show_streams", "-show_chapters", "-show_format"});
    std::vector<std::string> found;
    for (const auto& value : array(probed, "streams")) {
        const QJsonObject stream = value.toObject();
        const std::string type = text(stream, "codec_type");
        if (type != "data") // ffmpeg also writes the chapters as a text track of their own
            found.push_back(type + " " + text(stream, "codec_name") + " " + text(stream.value(QLatin1String("tags")).toObject(), "language"));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"video h264 und", "audio aac jpn", "subtitle mov_text fre", "subtitle mov_text ger"}));
    const QJsonArray chapterList = array(probed, "chapters");
    ASSERT_EQ(chapterList.size(), 2);
    EXPECT_EQ(text(chapterList.at(1).toObject().value(QLatin1String("tags")).toObject(), "title"), "Hills");
    EXPECT_NEAR(number(chapterList.at(1).toObject(), "start_time"), 1.5, 0.01);
    EXPECT_EQ(formatTag(output, "title"), "Holiday \"2024\"");
    // The sound is the 900 Hz track marked default, not the first one.
    const Finished tone = runProgram("ffmpeg", {"-nostdin", "-i", output, "-map", "0:a", "-af", "bandpass=f=900:width_type=q:w=5,volumedetect",
                                                "-f", "null", "-"});
    const auto mean = tone.standardError.find("mean_volume: ");
    ASSERT_NE(mean, std::string::npos) << tone.standardError;
    EXPECT_GT(std::stod(tone.standardError.substr(mean + 13)), -30.0) << "the 900 Hz track is not the one written";
}

// The dry run names the real call on one line and touches nothing; that line, run by a shell, converts.
TEST_F(EncoderAdapterTest, DryRunPrintsTheCallAndWritesNothing)
{
    const std::string input = work_.file("it's [50%] a \"clip\".avi"); // opened by the adapter and handed over
    fs::copy_file(source("small.avi"), input);
    const std::string output = out_.file("dry.mp4");
    const Setting s{1, "LIBX264", 300, 15, 32, 2, true, "", C1};
    const TempDir passFolder;
    const std::string encoder = fs::canonical(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toStdString());
    for (int pass = 1; pass <= 2; ++pass) {
        const CommandLine line = BuildEncoderCommandLine(input, output, pass, settingsOf(s, out_.path()));
        auto environment = passEnvironment(passFolder);
        environment["VELMORA_ADAPTER_PRINT"] = "1";
        const std::string before = readFile(output); // what the first pass left, for the second
        const auto statistics = std::distance(fs::directory_iterator(passFolder.path()), fs::directory_iterator());
        const Finished dry = convert(line, environment);
        ASSERT_EQ(dry.status, 0) << dry.standardError;
        EXPECT_EQ(std::count(dry.standardOutput.begin(), dry.standardOutput.end(), '\n'), 1) << dry.standardOutput;
        EXPECT_TRUE(fs::canonical(dry.standardOutput.substr(0, dry.standardOutput.find(' '))) == encoder) << dry.standardOutput;
        EXPECT_EQ(fs::exists(output), pass == 2);
        EXPECT_EQ(readFile(output), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(passFolder.path()), fs::directory_iterator()), statistics);

        const Finished real = runProgram("bash", {"-c", dry.standardOutput}, work_.path());
        ASSERT_EQ(real.status, 0) << dry.standardOutput << real.standardError;
    }
    checkPlaysOn(output, s, input);
    EXPECT_EQ(formatTag(output, "comment"), sourceTagOf(input));
}


// idet's verdict on a video's frames: {interlaced, progressive}.
std::pair<int, int> fieldsOf(const std::string& file)
{
    const Finished run = runProgram("ffmpeg", {"-nostdin", "-i", file, "-vf", "idet", "-an", "-f", "null", "-"});
    const auto at = run.standardError.rfind("Multi frame detection:");
    EXPECT_NE(at, std::string::npos) << run.standardError;
    int top = 0, bottom = 0, progressive = 0;
    std::sscanf(run.standardError.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &top, &bottom, &progressive);
    return {top + bottom, progressive};
}

// An interlaced PAL picture is deinterlaced; a progressive one flagged as interlaced is left alone.
TEST_F(EncoderAdapterTest, InterlacedPicturesAreDeinterlaced)
{
    // Moving pictures at 50 a second woven into 25 interlaced frames, top field first, as a DVD writes them.
    // Softened as a lens would: the test picture's hard one-pixel lines look combed to idet even when whole.
    const std::string interlaced = makeClip(work_.file("pal.mpg"), {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=50:duration=2,gblur=sigma=1.5", "-f", "lavfi",
                                                               "-i", "sine=duration=2", "-vf", "interlace=scan=tff,setsar=16/15", "-c:v",
                                                               "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2"});
    const std::string misflagged = makeClip(work_.file("flagged.mpg"), {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=2,gblur=sigma=1.5", "-f", "lavfi",
                                                                   "-i", "sine=duration=2", "-c:v", "mpeg2video", "-flags",
                                                                   "+ilme+ildct", "-top", "1", "-q:v", "2"});
    for (const std::string& clip : {interlaced, misflagged})
        EXPECT_EQ(text(array(probe(clip, {"-select_streams", "v", "-show_streams"}), "streams").at(0).toObject(), "field_order"), "tt");
    ASSERT_GT(fieldsOf(interlaced).first, 30) << "the source is not interlaced";

    const Setting s{2, "LIBX264", 1500, 30, 64, 1, false, "", C2};
    const std::string output = out_.file("pal.mp4");
    const Finished run = convert(BuildEncoderCommandLine(interlaced, output, 1, settingsOf(s, out_.path())));
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(run.standardError.starts_with("velmora: deinterlaced first=top\n")) << run.standardError;
    const auto [combed, progressive] = fieldsOf(output);
    EXPECT_LT(combed * 10, progressive) << "the output is still interlaced";
    const QJsonObject stream = array(probe(output, {"-show_streams"}), "streams").at(0).toObject();
    EXPECT_EQ(number(stream, "width"), 640); // 720x576 at 16:15 is 720x540 in square pixels
    EXPECT_EQ(number(stream, "height"), 480);
    EXPECT_NEAR(rate(text(stream, "avg_frame_rate")), 25, 0.01);

    const Finished dry = convert(BuildEncoderCommandLine(misflagged, out_.file("flagged.mp4"), 1, settingsOf(s, out_.path())),
                                 {{"VELMORA_ADAPTER_PRINT", "1"}});
    ASSERT_EQ(dry.status, 0) << dry.standardError;
    EXPECT_EQ(dry.standardOutput.find("bwdif"), std::string::npos) << dry.standardOutput;
    EXPECT_EQ(dry.standardError, "");
}

// The moments a white flash starts in the picture and a tone starts in the sound, in seconds.
std::vector<double> onsets(const std::string& graph, const char* key, double threshold)
{
    const QJsonObject frames = probe(graph, {"-f", "lavfi", "-show_entries", std::string("frame=pts_time:frame_tags=") + key});
    std::vector<double> found;
    bool on = false;
    for (const auto& value : array(frames, "frames")) {
        const QJsonObject frame = value.toObject();
        const std::string level = text(frame.value(QLatin1String("tags")).toObject(), key);
        const bool now = !level.empty() && level != "-inf" && std::stod(level) > threshold;
        if (now && !on)
            found.push_back(number(frame, "pts_time"));
        on = now;
    }
    return found;
}

// A lower frame rate drops frames, never the sound's timing; a picture that starts a fraction of a frame
// after its sound (lossy sound in Matroska starts with its encoder's priming, a Matroska from 30 s) keeps
// that offset: flash and tone stay together within 5 ms (they were 10-12 ms apart in Matroska).
TEST_F(EncoderAdapterTest, PictureAndSoundStayInStep)
{
    struct Case {
        const char* what;
        int sourceRate;
        std::vector<std::string> coding; // the source's codecs and container options
        const char* container;
        Setting setting;
    };
    const std::vector<std::string> pcm{"-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le"};
    const std::vector<std::string> aacFromThirty{"-c:v", "libx264", "-crf", "18", "-c:a", "aac", "-output_ts_offset", "30"};
    const std::vector<std::string> mp3{"-c:v", "libx264", "-crf", "18", "-c:a", "libmp3lame"};
    const Setting thinned{1, "LIBX264", 256, 15, 48, 2, false, "", C1};
    const Setting mpeg4{1, "MPEG4", 1000, 30, 128, 1, false, "", C1};
    const Case cases[] = {
        {"30 fps thinned to 15", 30, pcm, "avi", thinned},
        {"25 fps thinned to 15", 25, pcm, "avi", thinned},
        {"AAC in Matroska from 30 s, thinned to 15", 30, aacFromThirty, "mkv", thinned},
        {"AAC in Matroska from 30 s, MPEG-4", 30, aacFromThirty, "mkv", mpeg4},
        {"MP3 in Matroska, MPEG-4", 30, mp3, "mkv", mpeg4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options{
            "-f", "lavfi", "-i", "color=black:size=320x240:rate=" + std::to_string(c.sourceRate) +
                ":duration=3.5,drawbox=w=iw:h=ih:color=white:t=fill:enable='lt(mod(t+0.001\\,1)\\,0.07)*gt(t\\,0.5)'",
            "-f", "lavfi", "-i", "aevalsrc='if(lt(mod(t\\,1)\\,0.04)*gt(t\\,0.5)\\,0.8*sin(2*PI*1000*t)\\,0)':s=44100:d=3.5"};
        options.insert(options.end(), c.coding.begin(), c.coding.end());
        const std::string clip = makeClip(work_.file("sync." + std::string(c.container)), options);
        const std::string output = out_.file("sync.mp4");
        const Finished run = convert(BuildEncoderCommandLine(clip, output, 1, settingsOf(c.setting, out_.path())));
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_NEAR(rate(text(array(probe(output, {"-show_streams"}), "streams").at(0).toObject(), "avg_frame_rate")),
                    std::min(c.setting.frameRate, c.sourceRate), 0.2); // Matroska's frames are thinned by their slots
        const auto flashes = onsets("movie=" + output + ",signalstats", "lavfi.signalstats.YAVG", 100);
        const auto tones = onsets("amovie=" + output + ",asetnsamples=n=32,astats=metadata=1:reset=1", "lavfi.astats.Overall.Peak_level", -10);
        ASSERT_EQ(flashes.size(), 3u);
        ASSERT_EQ(tones.size(), 3u);
        for (std::size_t i = 0; i < flashes.size(); ++i)
            EXPECT_NEAR(flashes[i], tones[i], 0.005) << "flash " << i + 1;
    }
}

// A file that tells no length (Matroska written to a pipe) converts all the same.
TEST_F(EncoderAdapterTest, ClipOfUnknownLengthStillConverts)
{
    const std::string clip = work_.file("piped.mkv");
    const Finished made = runProgram("bash", {"-c", "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi "
                                                    "-i sine=duration=2 -c:v mpeg4 -c:a flac -f matroska - > \"$0\"",
                                              clip});
    ASSERT_EQ(made.status, 0) << made.standardError;
    ASSERT_EQ(formatDuration(clip), "") << "the clip tells its length";

    const Setting s{0, "LIBX264", 100, 15, 32, 2, true, "", C1};
    const std::string output = out_.file("piped.mp4");
    const TempDir passFolder;
    for (int pass = 1; pass <= 2; ++pass) {
        const Finished run = convert(BuildEncoderCommandLine(clip, output, pass, settingsOf(s, out_.path())), passEnvironment(passFolder));
        ASSERT_EQ(run.status, 0) << run.standardError;
    }
    checkPlaysOn(output, s, clip);
    EXPECT_NEAR(std::stod(formatDuration(output)), 2.0, 0.1);
}

// ---- sources of today, made from real footage ------------------------------------------------------------

// Real footage no one here shot: a film clip (720x528, 23.976 fps, AC-3 stereo) from Debian's opencv-doc.
const std::string kFilmClip = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";

// The mean of a frame statistic signalstats measures (YAVG, SATAVG) over every frame of a file's video, or
// over the part of it that `view` (a crop) leaves.
double meanOf(const std::string& file, const char* statistic, const std::string& view = "")
{
    const Finished run = runProgram("ffmpeg", {"-nostdin", "-i", file, "-map", "0:v:0", "-vf",
                                               view + "signalstats,metadata=print:key=lavfi.signalstats." + statistic +
                                                   ":file=-",
                                               "-f", "null", "-"});
    double sum = 0;
    int frames = 0;
    std::istringstream in(run.standardOutput);
    const std::string key = std::string("lavfi.signalstats.") + statistic + "=";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key)) {
            sum += std::stod(line.substr(key.size()));
            ++frames;
        }
    EXPECT_GT(frames, 0) << run.standardError;
    return frames == 0 ? 0 : sum / frames;
}

// The luma level that `share` of the pixels of every frame of a file's video stay under, as coded (16-235),
// over the part of it that `view` (a crop) leaves.
int lumaPercentile(const std::string& file, double share, const std::string& view)
{
    const Finished run = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-vf",
                                               view + "format=yuv420p,extractplanes=y", "-f", "rawvideo", "-"});
    std::array<std::size_t, 256> count{};
    for (const unsigned char y : run.standardOutput)
        ++count[y];
    std::size_t under = 0;
    for (std::size_t level = 0; level < count.size(); ++level)
        if ((under += count[level]) >= share * double(run.standardOutput.size()) && under > 0)
            return int(level);
    return -1;
}

// The presentation times of a file's video frames, in order.
std::vector<double> frameTimes(const std::string& file)
{
    std::vector<double> times;
    for (const auto& value : array(probe(file, {"-select_streams", "v:0", "-show_entries", "packet=pts_time"}), "packets"))
        times.push_back(number(value.toObject(), "pts_time"));
    std::sort(times.begin(), times.end());
    return times;
}

class TodaysSources : public EncoderAdapterTest {
protected:
    void SetUp() override
    {
        if (!fs::exists(kFilmClip))
            GTEST_FAIL() << kFilmClip << " is missing: scripts/setup installs opencv-doc";
    }
    // One second of the film from 2 s on, at a size the tests can afford, with these further options.
    std::string filmCut(const std::string& name, const std::vector<std::string>& options, double seconds = 1)
    {
        std::vector<std::string> all{"-ss", "2", "-i", kFilmClip, "-t", std::to_string(seconds)};
        all.insert(all.end(), options.begin(), options.end());
        return makeClip(work_.file(name), all);
    }
    Finished convertAt(const std::string& input, const std::string& output, const Setting& s)
    {
        return convert(BuildEncoderCommandLine(input, output, 1, settingsOf(s, out_.path())));
    }
    static constexpr Setting kVga{2, "LIBX264", 1500, 30, 64, 1, false, "", C2};

    // The sound's integrated loudness (LUFS) and sample peak (dBFS), as ffmpeg's ebur128 sums them up.
    struct Loudness {
        double integrated;
        double samplePeak;
    };
    static Loudness loudnessOf(const std::string& file)
    {
        const std::string said =
            runProgram("ffmpeg", {"-nostdin", "-i", file, "-map", "0:a", "-af", "ebur128=peak=sample", "-f", "null", "-"}).standardError;
        const auto summary = said.rfind("Summary:");
        EXPECT_NE(summary, std::string::npos) << said;
        auto after = [&](const char* label) {
            const auto at = said.find(label, summary == std::string::npos ? 0 : summary);
            return at == std::string::npos ? 0.0 : std::stod(said.substr(at + std::strlen(label)));
        };
        return {after("I:"), after("Peak:")};
    }
};

// PQ and HLG made from the SDR film (its white at HDR reference white, 203 cd/m2) come back where the SDR
// original has them: reference white at SDR white, the film's highlights (its top 1 %) and its mid-tones,
// its colour, tagged BT.709. (A curve that rolled off from half of white left white at Y 212 of 235.)
TEST_F(TodaysSources, HighDynamicRangeIsToneMappedToBt709)
{
    const std::string white = "crop=56:36:2:2,";  // inside the white patch
    const std::string film = "crop=360:220:0:44,"; // below it
    const std::string sdr = filmCut("sdr.mkv", {"-an", "-vf", "scale=360:264,drawbox=x=0:y=0:w=60:h=40:color=white:t=fill", "-c:v",
                                                "ffv1", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
    const double sdrY = meanOf(sdr, "YAVG", film), sdrSaturation = meanOf(sdr, "SATAVG", film);
    const int sdrHighlights = lumaPercentile(sdr, 0.99, film);
    ASSERT_NEAR(meanOf(sdr, "YAVG", white), 235, 0.5);
    for (const char* transfer : {"smpte2084", "arib-std-b67"}) {
        SCOPED_TRACE(transfer);
        const std::string hdr = makeClip(
            work_.file(std::string(transfer) + ".mkv"),
            {"-i", sdr, "-vf",
             std::string("zscale=tin=bt709:min=bt709:pin=bt709:t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020:t=") + transfer +
                 ":m=bt2020nc:npl=203,format=yuv420p10le",
             "-c:v", "ffv1", "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc"});
        const std::string output = out_.file(std::string(transfer) + ".mp4");
        const Finished run = convertAt(hdr, output, kVga);
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_NE(run.standardError.find(std::string("velmora: tone-mapped transfer=") + (transfer == std::string("smpte2084") ? "pq" : "hlg") + "\n"),
                  std::string::npos)
            << run.standardError;
        const QJsonObject stream = array(probe(output, {"-select_streams", "v", "-show_streams"}), "streams").at(0).toObject();
        for (const char* tag : {"color_primaries", "color_transfer", "color_space"})
            EXPECT_EQ(text(stream, tag), "bt709") << tag;
        EXPECT_NEAR(meanOf(output, "YAVG", white), 235, 2) << "reference white is SDR white";
        EXPECT_NEAR(lumaPercentile(output, 0.99, film), sdrHighlights, 3) << "the highlights";
        EXPECT_NEAR(meanOf(output, "YAVG", film), sdrY, sdrY * 0.03) << "mid-tones stay where the SDR original has them";
        EXPECT_NEAR(meanOf(output, "SATAVG", film), sdrSaturation, sdrSaturation * 0.10);
    }
}

// Real footage woven as interlaced video, each field its own moment, top or bottom field first: both are
// deinterlaced and said so. (A single frame that one idet read as one-sided once counted for every frame,
// so top first was taken for progressive frames out of step and field-matched.)
TEST_F(TodaysSources, InterlacedFootageIsDeinterlacedInEitherFieldOrder)
{
    for (const auto& [order, first] : {std::pair{"tff", "top"}, std::pair{"bff", "bottom"}}) {
        SCOPED_TRACE(order);
        const std::string clip = makeClip(work_.file(std::string(order) + ".mpg"),
                                          {"-r", "50", "-i", kFilmClip, "-frames:v", "100", "-an", "-vf",
                                           std::string("scale=720:576,interlace=scan=") + order + ":lowpass=0,setsar=16/15", "-c:v",
                                           "mpeg2video", "-flags", "+ilme+ildct", "-top", order == std::string("tff") ? "1" : "0",
                                           "-q:v", "2", "-b:v", "8M"});
        const Finished dry = convert(BuildEncoderCommandLine(clip, out_.file("fields.mp4"), 1, settingsOf(kVga, out_.path())),
                                     {{"VELMORA_ADAPTER_PRINT", "1"}});
        ASSERT_EQ(dry.status, 0) << dry.standardError;
        EXPECT_EQ(dry.standardError, std::string("velmora: deinterlaced first=") + first + "\n");
        EXPECT_NE(dry.standardOutput.find(std::string("bwdif=mode=send_frame:parity=") + order + ":deint=all"), std::string::npos)
            << dry.standardOutput;
        EXPECT_EQ(dry.standardOutput.find("fieldmatch"), std::string::npos) << dry.standardOutput;
    }
}

// One second at 60 fps, then two at 10: the average is under the preset's 30, the peak is not. No second
// of the result holds more than 30 frames, and no frame is added where the source is slow.
TEST_F(TodaysSources, NoSecondHoldsMoreFramesThanThePreset)
{
    const std::string clip = filmCut("fast-then-slow.mkv", {"-an", "-vf", "scale=320:236,fps=60,select='lt(t\\,1)+not(mod(n\\,6))'",
                                                            "-fps_mode", "vfr", "-c:v", "libx264", "-crf", "18"}, 3);
    const std::size_t sourceFrames = frameTimes(clip).size();
    ASSERT_EQ(sourceFrames, 80u) << "60 + 2 x 10 frames";
    const std::string output = out_.file("fast-then-slow.mp4");
    const Finished run = convertAt(clip, output, kVga);
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::vector<double> times = frameTimes(output);
    EXPECT_LE(times.size(), sourceFrames);
    EXPECT_GE(times.size(), 48u) << "30 in the fast second, the slow ones all kept";
    for (std::size_t first = 0; first < times.size(); ++first) {
        const auto end = std::lower_bound(times.begin() + long(first), times.end(), times[first] + 1.0 - 1e-6);
        EXPECT_LE(end - (times.begin() + long(first)), 30) << "the second from " << times[first];
    }
}

// Film at 23.976 telecined 3:2 to 29.97 interlaced, as NTSC DVDs hold it, comes back as its film frames:
// as many as the film has, at the film's rate, none repeated.
TEST_F(TodaysSources, TelecinedFilmGetsItsFramesBack)
{
    const std::string clip = filmCut("telecined.mpg", {"-an", "-vf", "scale=720:480,telecine=first_field=t:pattern=23", "-c:v",
                                                       "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2"},
                                     2);
    const std::size_t filmFrames = 48; // 2 s at 23.976
    const Setting s{6, "LIBX264", 2000, 30, 64, 1, false, "", C4};
    const std::string output = out_.file("telecined.mp4");
    const Finished run = convertAt(clip, output, s);
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("velmora: film-restored\n"), std::string::npos) << run.standardError;
    EXPECT_NEAR(double(frameTimes(output).size()), double(filmFrames), 1.0);
    const QJsonObject stream = array(probe(output, {"-select_streams", "v", "-show_streams"}), "streams").at(0).toObject();
    EXPECT_NEAR(rate(text(stream, "avg_frame_rate")), 24000.0 / 1001, 0.05);
}

// The film's sound spread over 5.1 and raised until its channels hit full scale: folded to stereo, it stays
// under full scale (ffmpeg's own fold-down reaches it).
TEST_F(TodaysSources, SurroundFoldsDownWithoutClipping)
{
    const std::string clip = filmCut("loud.mkv", {"-vn", "-af", "pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.5*c0+0.5*c1|BL=c0|BR=c1,"
                                                  "loudnorm=I=-10:TP=0,volume=2",
                                                  "-c:a", "pcm_s16le"}, 3);
    const std::string output = out_.file("loud.mp4");
    const Finished run = convertAt(clip, output, kVga);
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("velmora: channels-folded channels=6\n"), std::string::npos) << run.standardError;
    const Finished level = runProgram("ffmpeg", {"-nostdin", "-i", output, "-map", "0:a", "-af", "volumedetect", "-f", "null", "-"});
    const auto at = level.standardError.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << level.standardError;
    EXPECT_LT(std::stod(level.standardError.substr(at + 12)), -0.05) << "full scale: clipped";
    const QJsonObject sound = array(probe(output, {"-select_streams", "a", "-show_streams"}), "streams").at(0).toObject();
    EXPECT_EQ(number(sound, "channels"), 2);
}

// The film's sound spread over 5.1 at its own level: folded to stereo it is no quieter than the 5.1 itself
// (a matrix scaled to add up to 1 left it 4.6 LU quieter) and stays under full scale.
TEST_F(TodaysSources, SurroundAtFilmLevelFoldsDownWithItsLoudness)
{
    const std::string clip = filmCut("film-level.mkv", {"-vn", "-af", "pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.5*c0+0.5*c1|BL=c0|BR=c1",
                                                        "-c:a", "pcm_s16le"}, 3);
    const std::string output = out_.file("film-level.mp4");
    const Finished run = convertAt(clip, output, kVga);
    ASSERT_EQ(run.status, 0) << run.standardError;
    const Loudness source = loudnessOf(clip), folded = loudnessOf(output);
    EXPECT_GT(folded.integrated, source.integrated - 1.0);
    EXPECT_LT(folded.samplePeak, -0.05) << "full scale: clipped";
}

// An MP3 with its cover becomes an MP4 of its sound with the cover as artwork, not as a video.
TEST_F(TodaysSources, SoundFileKeepsItsCoverAsArtwork)
{
    const std::string cover = filmCut("cover.jpg", {"-frames:v", "1", "-vf", "scale=300:220"});
    const std::string song = makeClip(work_.file("song.mp3"), {"-ss", "2", "-t", "3", "-i", kFilmClip, "-i", cover, "-map", "0:a", "-map", "1",
                                                              "-c:a", "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic"});
    const std::string output = out_.file("song.mp4");
    const Finished run = convertAt(song, output, kVga);
    ASSERT_EQ(run.status, 0) << run.standardError;
    const QJsonArray streams = array(probe(output, {"-show_streams"}), "streams");
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject artwork = streams.at(1).toObject();
    EXPECT_EQ(text(streams.at(0).toObject(), "codec_name"), "aac");
    EXPECT_EQ(text(artwork, "codec_name"), "mjpeg");
    EXPECT_EQ(number(artwork.value(QLatin1String("disposition")).toObject(), "attached_pic"), 1);
    EXPECT_NEAR(std::stod(formatDuration(output)), 3.0, 0.1);
}

// A still picture, named as a video, is refused with a reason the run reads as "not a video"; nothing is
// written.
TEST_F(TodaysSources, StillPictureIsRefusedAndLeavesNothing)
{
    const std::string still = filmCut("holiday.mov", {"-frames:v", "1", "-f", "mjpeg"});
    const std::string output = out_.file("holiday.mp4");
    const Finished run = convertAt(still, output, kVga);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("does not contain any stream"), std::string::npos) << run.standardError;
    EXPECT_FALSE(fs::exists(output));
}

// An MP4 whose movie header states `factor` times its length (the streams keep theirs).
std::string withHeaderLength(const std::string& mp4, double factor, const std::string& to)
{
    std::string bytes = readFile(mp4);
    const auto header = bytes.find("mvhd");
    EXPECT_NE(header, std::string::npos);
    EXPECT_EQ(bytes[header + 4], 0) << "a version 0 header";
    const std::size_t at = header + 4 + 16; // version and flags, two times, the time scale
    const auto length = std::uint32_t(double(bigEndian(bytes, at, 4)) * factor);
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char(length >> (24 - 8 * i));
    std::ofstream(to, std::ios::binary) << bytes;
    return to;
}

// The run goes by what the streams hold: a Matroska file starting at 30 s and MP4 headers that state twice
// or half the length all tell 4 s and convert whole.
TEST_F(TodaysSources, LengthsAreTheStreamsOwn)
{
    const std::string late = filmCut("late.mkv", {"-c:v", "libx264", "-crf", "23", "-c:a", "libvorbis", "-output_ts_offset", "30"}, 4);
    const std::string mp4 = filmCut("whole.mp4", {"-c:v", "libx264", "-crf", "23", "-c:a", "aac"}, 4);
    for (const std::string& input : {late, withHeaderLength(mp4, 2, work_.file("twice.mp4")), withHeaderLength(mp4, 0.5, work_.file("half.mp4"))}) {
        SCOPED_TRACE(input);
        const std::string output = out_.file("length.mp4");
        const Finished run = convertAt(input, output, kVga);
        ASSERT_EQ(run.status, 0) << run.standardError;
        const auto told = run.standardError.find("velmora-length: ");
        ASSERT_NE(told, std::string::npos) << run.standardError;
        EXPECT_NEAR(std::stod(run.standardError.substr(told + 16)), 4.0, 0.1);
        EXPECT_NEAR(std::stod(formatDuration(output)), 4.0, 0.1);
    }
}

} // namespace

// The run opens the input once and hands the adapter its descriptor: the adapter reads that file, whatever
// the name has come to name (a FIFO would block it for good, another file would give another picture), and
// takes the run's record of it only while the record describes that very file.
TEST_F(EncoderAdapterTest, ReadsTheFileTheRunOpenedAndItsRecordOnlyWhileItDescribesIt)
{
    const std::string wide = makeSyntheticClip(work_.file("wide.avi"), "testsrc2=size=640x360:rate=15:duration=1",
                                               "sine=duration=1", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    const auto state = platform::fileStateOf(wide);
    ASSERT_TRUE(state);
    // What the probe says of a 640x480 clip, as a record of the 640x360 one.
    const Finished squareProbe = runProgram(VELMORA_PROGRAM_DIR "/velmora-probe", {source("clip.avi")});
    const std::string squareAnswer = soleProbeAnswer(squareProbe.standardOutput);
    ASSERT_FALSE(squareAnswer.empty());
    platform::FileState otherFile = *state;
    ++otherFile.inode;
    const std::string fifo = work_.file("fifo.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::copy_file(source("clip.avi"), work_.file("square.avi"));

    struct Case {
        const char* what;
        std::string name;   // the input the command line names
        std::string record; // handed as the run's record; "" none
        int height;         // of the 160-wide result: 90 for the wide picture
    };
    const Case cases[] = {
        {"the name is a FIFO by now", fifo, "", 90},
        {"the name is another file by now", work_.file("square.avi"), "", 90},
        {"a record of that very file is taken", wide, writeSourceRecord({wide, *state, squareAnswer, std::nullopt}), 120},
        {"a record of another file of the same name, size and time is not", wide,
         writeSourceRecord({wide, otherFile, squareAnswer, std::nullopt}), 90},
    };
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "", C1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = out_.file("opened.mp4");
        fs::remove(output);
        std::vector<std::string> arguments{"-c", "exec \"$0\" \"$@\" 3<\"$OPENED\"", kAdapter};
        const auto line = BuildEncoderCommandLine(c.name, output, 0, settingsOf(s, out_.path())).arguments;
        arguments.insert(arguments.end(), line.begin(), line.end());
        std::map<std::string, std::string> environment{{"VELMORA_INPUT_FD", "3"}, {"OPENED", wide}};
        if (!c.record.empty())
            environment["VELMORA_SOURCE_PROBE"] = c.record;
        const Finished run = runProgram("bash", arguments, work_.path(), environment, 60000);
        ASSERT_TRUE(run.finished) << "blocked on the name";
        ASSERT_EQ(run.status, 0) << run.standardError;
        const auto video = array(probe(output, {"-show_streams", "-select_streams", "v"}), "streams").at(0).toObject();
        EXPECT_EQ(number(video, "width"), 160);
        EXPECT_EQ(number(video, "height"), c.height);
    }
}
