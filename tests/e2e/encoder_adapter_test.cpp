// The encoder adapter (build/program/ffmpeg.exe) on real clips: every setting the converter can build
// must give a file that the Apple device class those settings allow can play.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/TempDir.h"

#include "convert/CommandLine.h"
#include "convert/Presets.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string kAdapter = VELMORA_PROGRAM_DIR "/ffmpeg.exe";

// Sources are generated once for all tests: noisy pictures so the rate control has work to do.
class EncoderAdapterTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite: the four clips are made here and shared by
    // every test, while each test gets its own fresh work_, temp_ and out_ folders.
    static void SetUpTestSuite()
    {
        // Kept on the heap behind a static pointer so that the clips outlive every fixture object
        // and are removed only in TearDownTestSuite.
        sources_ = new TempDir;
        // Two seconds of 640x480 at 30 frames a second with stereo sound at 48000 Hz; the noise
        // filter changes every frame, so no frame is cheap to code.
        generate("clip.avi", "testsrc2=size=640x480:rate=30:duration=2,noise=alls=30:allf=t",
                 "sine=frequency=440:sample_rate=48000:duration=2", {"-ac", "2"});
        // Six audio channels, so the check that the output has at most two channels proves the
        // sound was mixed down.
        generate("surround.mkv", "testsrc2=size=320x240:rate=25:duration=1,noise=alls=30:allf=t",
                 "sine=frequency=300:sample_rate=44100:duration=1", {"-ac", "6"});
        // A small, noise-free clip with mono sound, used wherever the content matters less than
        // the run itself.
        generate("small.avi", "testsrc2=size=160x120:rate=15:duration=1", "sine=sample_rate=22050:duration=1", {"-ac", "1"});
        // Six seconds long and given no channel option; only the thumbnail test reads it.
        generate("six-seconds.avi", "testsrc2=size=160x120:rate=10:duration=6", "sine=sample_rate=8000:duration=6", {});
    }
    static void TearDownTestSuite()
    {
        delete sources_;
        sources_ = nullptr;
    }

    // Builds one source clip with the system encoder; a failed build stops at the assertion with
    // the encoder's own error text.
    static void generate(const std::string& name, const std::string& video, const std::string& audio,
                         const std::vector<std::string>& audioOptions)
    {
        // Both inputs come from lavfi filter graphs; -nostdin keeps the encoder from reading the
        // terminal and -y lets it replace an earlier file.
        std::vector<std::string> args{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio};
        args.insert(args.end(), audioOptions.begin(), audioOptions.end());
        // MPEG-4 video and uncompressed PCM sound: the sources are in neither of the codecs the
        // adapter must produce.
        for (const char* option : {"-c:v", "mpeg4", "-q:v", "4", "-c:a", "pcm_s16le"})
            args.push_back(option);
        args.push_back(sources_->file(name));
        const Finished made = runProgram("ffmpeg", args);
        ASSERT_EQ(made.status, 0) << made.standardError;
    }

    static std::string source(const std::string& name) { return sources_->file(name); }

    // Runs the adapter with the converter's own command line, in a working folder of its own, with its
    // private temporary folder inside this test's folder.
    Finished convert(const CommandLine& line, const std::string& workingFolder = {})
    {
        // An empty working folder means work_, so a test that checks work_ afterwards sees
        // whatever the adapter left there.
        return runProgram(kAdapter, line.arguments, workingFolder.empty() ? work_.path() : workingFolder, environment());
    }

    // Points TMPDIR at temp_, so anything the encoder writes to its temporary folder can be found
    // and counted by leftStatistics.
    std::map<std::string, std::string> environment() const { return {{"TMPDIR", temp_.path()}}; }

    // Lists every entry two levels below temp_: each folder there, then the names inside it; with
    // errors ignored, a missing or unreadable folder simply adds nothing.
    std::vector<std::string> leftStatistics() const
    {
        std::vector<std::string> left;
        std::error_code ignored;
        for (const auto& root : fs::directory_iterator(temp_.path(), ignored))
            for (const auto& entry : fs::directory_iterator(root.path(), ignored))
                left.push_back(entry.path().filename().string());
        return left;
    }

    // The statistics go once the second pass has ended (a helper removes them right after).
    bool statisticsGone() const
    {
        // Polls up to 100 times, 50 ms apart, so the removal gets about five seconds before the
        // check fails.
        for (int i = 0; i < 100; ++i) {
            if (leftStatistics().empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Static and inline, so one pointer serves all tests of the suite without a definition
    // elsewhere.
    static inline TempDir* sources_ = nullptr;
    TempDir work_;    // the working folder the encoder runs in
    TempDir temp_;    // its TMPDIR
    TempDir out_;     // the destination folder
};

// ---- the device classes, as the Apple players state them -------------------------------------------

enum Class { C1 = 1, C2, C3, C4 };

// Limits of one H.264 level: frame size, macroblock rate and decoded picture buffer in
// macroblocks, then bit rate and coded picture buffer in kbit/s and kbit.
struct H264Level {
    int idc, maxFrameMbs, maxMbPerSecond, maxDpbMbs, maxKbps, maxBufferKbits;
};
// Level 1.3, the field values in declaration order; 396 macroblocks is, for instance, 352x288 in
// 16x16 blocks (22 x 18).
constexpr H264Level kLevel13{13, 396, 11880, 2376, 768, 2000};
// Level 3.0, enough for 640x480 at 30 frames a second: 1200 macroblocks a frame, 36000 a second.
constexpr H264Level kLevel30{30, 1620, 40500, 8100, 10000, 10000};
// Level 3.1, enough for 1280x720 at 30 frames a second: 3600 macroblocks a frame, exactly 108000 a
// second.
constexpr H264Level kLevel31{31, 3600, 108000, 18000, 14000, 14000};

// What one device class accepts: the H.264 picture size and level, an extra rate cap, whether Main
// profile and more than one reference frame are allowed, and the largest MPEG-4 picture.
struct ClassRule {
    int maxWidth, maxHeight;
    H264Level level;     // the highest H.264 level the class decodes
    int h264MaxKbps;     // 0: only the level's own limit
    bool mainAllowed;
    bool oneReference;
    int mpeg4MaxWidth, mpeg4MaxHeight; // 0: MPEG-4 not played at all
};

// C1 is the narrowest class: 320x240 at level 1.3 and 768 kbit/s; C2 and C3 differ only in rate
// and reference frames; C4 alone takes Main profile and 1280x720.
ClassRule rule(Class c)
{
    switch (c) {
    case C1: return {320, 240, kLevel13, 768, false, false, 480, 480};
    case C2: return {640, 480, kLevel30, 1500, false, true, 640, 480};
    case C3: return {640, 480, kLevel30, 2500, false, false, 640, 480};
    case C4: return {1280, 720, kLevel31, 0, true, false, 640, 480};
    }
    // Reached only for a value outside C1..C4; the zeroed rule then fails every size and MPEG-4
    // check.
    return {};
}

// One coded packet: its decode time in seconds and its size in bits.
struct Packet {
    double dts;
    double bits;
};

// The decoder's buffer, filled at `kbps` up to `bufferKbits`, starts full and must never run dry. With a
// buffer of one second at the class's rate this says: over any span, at most the class's rate plus one
// second's worth (a short clip's average may exceed the rate by that start-up burst, a long one cannot).
bool fitsBuffer(std::vector<Packet> packets, double kbps, double bufferKbits, std::string& why)
{
    // Sorted by decode time so the refill between two packets is never negative; the vector is a
    // copy, so the caller's order stays.
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.dts < b.dts; });
    // Capacity in bits; the buffer starts full.
    double fill = bufferKbits * 1000;
    // The first packet gets no refill; an empty list leaves the loop at once and fits.
    double last = packets.empty() ? 0 : packets.front().dts;
    for (const auto& p : packets) {
        // Refill for the time since the last packet, capped at the capacity: at 768 kbit/s a 0.1 s
        // gap adds 76800 bits.
        fill = std::min(bufferKbits * 1000, fill + (p.dts - last) * kbps * 1000);
        last = p.dts;
        // Trace: 768 kbit buffer, a 100000-bit packet at 0 s leaves 668000 bits; a 900000-bit
        // packet 0.1 s later finds 744800 and runs dry.
        fill -= p.bits;
        if (fill < 0) {
            why = "buffer of " + std::to_string(bufferKbits) + " kbit at " + std::to_string(kbps) + " kbit/s runs dry at " + std::to_string(p.dts) + " s";
            return false;
        }
    }
    return true;
}

// Picks the packets of one stream from the probe's packet list, converting each byte size to bits.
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

// One row of the setting table: indices into kFrameSizes and kSampleRates, the converter's rates,
// the source clip's name and the class its output must reach.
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

// The label used in failure traces and in the printed summary line.
std::string describe(const Setting& s)
{
    return std::string(kFrameSizes[std::size_t(s.sizeIndex)].name) + " " + s.codec + " " + std::to_string(s.videoKbps) +
           "k " + std::to_string(s.frameRate) + "fps " + std::to_string(s.audioKbps) + "k " +
           std::to_string(kSampleRates[std::size_t(s.sampleRateIndex)]) + "Hz " + (s.twoPasses ? "2-pass" : "1-pass");
}

// Checks one output against the device class its settings must reach; records what was found.
void checkPlaysOn(const std::string& file, const Setting& s)
{
    // Every failure inside carries the setting's label.
    SCOPED_TRACE(describe(s));
    const ClassRule r = rule(s.expected);
    const FrameSize& size = kFrameSizes[std::size_t(s.sizeIndex)];
    const std::string bytes = readFile(file);
    ASSERT_FALSE(bytes.empty());

    // The top-level boxes of the file in the order they appear.
    const auto boxes = topLevelBoxes(bytes);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index must come before the media data";

    const QJsonObject probed = probe(file, {"-show_streams", "-show_packets"});
    const QJsonArray streams = array(probed, "streams");
    // Exactly one picture and one sound stream; any stream that is not video is taken as the
    // sound.
    ASSERT_EQ(streams.size(), 2);
    QJsonObject video, audio;
    for (const auto& value : streams)
        (text(value.toObject(), "codec_type") == "video" ? video : audio) = value.toObject();

    // Picture: the size and shape asked for, at most 30 frames a second, 4:2:0.
    EXPECT_EQ(number(video, "width"), size.width);
    EXPECT_EQ(number(video, "height"), size.height);
    EXPECT_EQ(text(video, "display_aspect_ratio"), std::string(size.aspect));
    EXPECT_EQ(text(video, "pix_fmt"), "yuv420p");
    // The average frame rate must not exceed 30 and must be within half a frame of the rate asked
    // for.
    const double fps = rate(text(video, "avg_frame_rate"));
    EXPECT_LE(fps, 30.0);
    EXPECT_NEAR(fps, s.frameRate, 0.5);

    // A second probe reading each frame's picture type, so B frames are counted from the frames
    // themselves rather than from a stream flag.
    const QJsonObject frames = probe(file, {"-select_streams", "v", "-show_entries", "frame=pict_type"});
    int bFrames = 0;
    for (const auto& value : array(frames, "frames"))
        bFrames += text(value.toObject(), "pict_type") == "B";
    // With no frames the B-frame count would prove nothing.
    ASSERT_GT(array(frames, "frames").size(), 0);

    const auto videoPackets = packetsOf(probed, int(number(video, "index")));
    std::string why;
    const std::string codec = text(video, "codec_name");
    if (codec == "h264") {
        // The profile, level and reference count come from the sequence header in the file, not
        // from the probe.
        const SequenceHeader sps = readSequenceHeader(bytes);
        ASSERT_TRUE(sps.found) << "profile_idc " << sps.profileIdc;
        // profile_idc 66 is Baseline and 77 is Main; Main passes only for a class that allows it,
        // and Baseline must have no B frames.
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
        // Macroblocks per frame, each side rounded up to 16: 640x480 gives 40 x 30 = 1200, and
        // 1280x720 gives 80 x 45 = 3600.
        const int frameMbs = ((size.width + 15) / 16) * ((size.height + 15) / 16);
        EXPECT_LE(frameMbs, r.level.maxFrameMbs);
        EXPECT_LE(frameMbs * fps, r.level.maxMbPerSecond);
        // The picture buffer holds every reference frame: 1200 macroblocks with 6 references is
        // 7200, within level 3.0's 8100.
        EXPECT_LE(frameMbs * sps.maxReferenceFrames, r.level.maxDpbMbs);
        // The class cap when it has one, never above the level's: C2 gives 1500 kbit/s, C4 has
        // none and gets 14000.
        const int kbps = r.h264MaxKbps ? std::min(r.h264MaxKbps, r.level.maxKbps) : r.level.maxKbps;
        // A buffer of one second at that rate, unless the level's buffer is smaller: C1 gets 768
        // kbit at 768 kbit/s.
        EXPECT_TRUE(fitsBuffer(videoPackets, kbps, std::min(kbps, r.level.maxBufferKbits), why)) << why;
    } else {
        // Anything other than H.264 must be MPEG-4 and must be in a class that plays it at all.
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
    // The sound rate must be the one the index chose and at most 48000 Hz.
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
    // Each AAC packet holds 1024 samples, so packets x 1024 / rate is the duration: 94 packets at
    // 48000 Hz are about 2.0 s, and 320000 bits over that give about 160 kbit/s.
    const double audioKbps = audioBits / (audioPackets.size() * 1024.0 / sampleRate) / 1000;
    EXPECT_LE(audioKbps, 160.0);

    // The video rate printed below is these bits over the packet count divided by the frame rate.
    double videoBits = 0;
    for (const auto& p : videoPackets)
        videoBits += p.bits;
    // Prints one summary line for each output so the measured values show even when every check
    // passes.
    std::printf("  %-46s -> C%d  %s %s level %s refs %s b-frames %d  video %.0f kbit/s  audio %s %d Hz %d ch %.0f kbit/s\n",
                describe(s).c_str(), int(s.expected), codec.c_str(), text(video, "profile").c_str(),
                text(video, "level").c_str(), codec == "h264" ? std::to_string(readSequenceHeader(bytes).maxReferenceFrames).c_str() : "-",
                bFrames, videoBits / (videoPackets.size() / fps) / 1000, text(audio, "profile").c_str(), sampleRate,
                int(number(audio, "channels")), audioKbps);
}

// Copies the converter's fields of a row; the source name and expected class are not part of the
// converter's settings.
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
    // Each row's rates and sizes must lead the converter to the class given in its last field.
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
    // For each row: one or two passes of the adapter with the converter's own command lines, then
    // the checks on the output.
    for (const auto& s : settings) {
        SCOPED_TRACE(describe(s));
        const std::string input = source(s.source);
        const std::string output = MakeOutputPath(input, out_.path());
        const EncodingSettings e = settingsOf(s, out_.path());
        for (int pass = 1; pass <= (s.twoPasses ? 2 : 1); ++pass) {
            // The pass number goes into the command line; a two-pass row runs pass 1 then pass 2
            // on the same output path.
            const Finished run = convert(BuildEncoderCommandLine(input, output, pass, e));
            ASSERT_TRUE(run.finished);
            ASSERT_EQ(run.status, 0) << run.standardError;
            // A successful pass must also print nothing on its error output.
            EXPECT_EQ(run.standardError, "");
        }
        checkPlaysOn(output, s);
        // No log or statistics file may appear in the folder the adapter ran in.
        EXPECT_TRUE(fs::is_empty(work_.path())) << "the working folder must stay clean";
        // Two-pass statistics live under TMPDIR and must be gone after the row.
        EXPECT_TRUE(statisticsGone());
    }
}

TEST_F(EncoderAdapterTest, TwoConversionsInOneFolderAtOnceDoNotClash)
{
    // Both conversions use the same two-pass setting, so their statistics would share a place if
    // they were not kept apart.
    const Setting s{1, "LIBX264", 300, 15, 64, 1, true, "small.avi", C1};
    std::vector<std::string> inputs;
    // Two copies of one clip under different names, in the same working folder.
    for (const char* name : {"first.avi", "second.avi"}) {
        fs::copy_file(source("small.avi"), work_.file(name));
        inputs.push_back(work_.file(name));
    }
    // Both runs of a pass start together and both finish before the next pass, since pass 2 reads
    // what pass 1 left.
    for (int pass = 1; pass <= 2; ++pass) {
        std::vector<QProcess*> running;
        for (const auto& input : inputs)
            running.push_back(startProgram(kAdapter, BuildEncoderCommandLine(input, MakeOutputPath(input, out_.path()), pass,
                                                                             settingsOf(s, out_.path())).arguments,
                                           work_.path(), environment()));
        for (auto* process : running) {
            const Finished run = finish(process);
            EXPECT_EQ(run.status, 0) << run.standardError;
        }
    }
    for (const auto& input : inputs)
        checkPlaysOn(MakeOutputPath(input, out_.path()), s);
    // Only the two inputs remain in the working folder: nothing shared or temporary is left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.path()), fs::directory_iterator()), 2);
    EXPECT_TRUE(statisticsGone());
}

// Names that a careless encoder call would read as a protocol, an option or several arguments.
TEST_F(EncoderAdapterTest, AwkwardNamesAreOrdinaryFiles)
{
    // One fast single-pass H.264 setting, used for every name.
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "small.avi", C1};
    struct Case {
        const char* input;  // relative to the working folder
        const char* output; // relative too, or in the destination folder when empty
    };
    // A colon, a leading dash, and quotes with a line break and non-ASCII text in one name.
    const Case cases[] = {
        {"movie:1.avi", "movie:1.mp4"},
        {"-y.avi", "-y.mp4"},
        {"a \"quoted\" 'name'\nwith a break ビデオ.avi", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        fs::copy_file(source("small.avi"), work_.file(c.input));
        // An empty output name sends the result to the destination folder under the name
        // MakeOutputPath gives.
        const std::string output = *c.output ? std::string(c.output) : MakeOutputPath(work_.file(c.input), out_.path());
        const Finished run = convert(BuildEncoderCommandLine(c.input, output, 1, settingsOf(s, out_.path())));
        ASSERT_EQ(run.status, 0) << run.standardError;
        // A relative output is found in the working folder, since the adapter ran there.
        const std::string written = *c.output ? work_.file(c.output) : output;
        ASSERT_TRUE(fs::exists(written));
        EXPECT_EQ(text(array(probe(written, {"-show_streams"}), "streams").at(0).toObject(), "codec_name"), "h264");
    }
}

TEST_F(EncoderAdapterTest, RefusesToOverwriteItsInput)
{
    // The input already carries the name the output would have.
    const std::string input = work_.file("clip.mp4");
    fs::copy_file(source("small.avi"), input);
    const std::string before = readFile(input);
    const Setting s{0, "LIBX264", 100, 15, 32, 2, false, "small.avi", C1};
    // The same file under another spelling.
    const Finished run = convert(BuildEncoderCommandLine(input, work_.path() + "/./clip.mp4", 1, settingsOf(s, work_.path())));
    // Refused with status 1 and a message that mentions the input, and the input must stay byte
    // for byte as it was.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("input"), std::string::npos) << run.standardError;
    EXPECT_EQ(readFile(input), before);
}

TEST_F(EncoderAdapterTest, RefusedCommandLineWritesNothing)
{
    const std::string output = out_.file("clip.mp4");
    // Command lines the converter does not build (other sound codecs, a help request, nothing at
    // all) must be refused before any encoding.
    const std::vector<std::vector<std::string>> lines{
        {"-i", source("small.avi"), "-y", "-flags", "bitexact", "-s", "320x240", "-aspect", "4:3", "-vcodec", "libx264",
         "-b", "512k", "-r", "15", "-acodec", "libfaac", "-ab", "64k", "-ar", "44100", "-f", "mp4", output},
        {"-i", source("small.avi"), "-y", "-flags", "bitexact", "-s", "320x240", "-aspect", "4:3", "-vcodec", "libx264",
         "-b", "512k", "-r", "15", "-acodec", "libmp3lame", "-ab", "64k", "-ar", "44100", output},
        {"-h"},
        {},
    };
    for (const auto& line : lines) {
        const Finished run = runProgram(kAdapter, line, work_.path(), environment());
        // Status 2 and exactly one line of error text with the refusal prefix, and no output file.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.standardError.starts_with("ffmpeg.exe: refused: ")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        EXPECT_FALSE(fs::exists(output));
    }
}

// The adapter looks for "ffmpeg"; a link of that name to the adapter itself must never be taken.
TEST_F(EncoderAdapterTest, RunsTheRealEncoderNeverItself)
{
    // A folder holding a link named ffmpeg that leads back to the adapter.
    const std::string links = work_.file("bin");
    fs::create_directory(links);
    fs::create_symlink(kAdapter, links + "/ffmpeg");
    // The folder of the real encoder as the test's own PATH finds it.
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
        auto env = environment();
        env.insert(c.environment.begin(), c.environment.end());
        const Finished run = runProgram(kAdapter, BuildEncoderCommandLine(source("small.avi"), out_.file("x.mp4"), 1,
                                                                          settingsOf(s, out_.path())).arguments,
                                        out_.path(), env, 30000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, c.status) << run.standardError;
        EXPECT_NE(run.standardError.find(c.mentions), std::string::npos) << run.standardError;
    }
    // Only the case that succeeded writes x.mp4.
    EXPECT_TRUE(fs::exists(out_.file("x.mp4")));
}

TEST_F(EncoderAdapterTest, ThumbnailIsOneSmallPictureAndNeverOverwrites)
{
    // Runs the thumbnail command line; the picture must be one MJPEG frame of 80x60.
    const CommandLine line = BuildThumbnailParameters(source("six-seconds.avi"), out_.path());
    const std::string thumbnail = ThumbnailPath(out_.path());
    const Finished first = convert(line);
    ASSERT_EQ(first.status, 0) << first.standardError;
    const QJsonObject picture = array(probe(thumbnail, {"-show_streams"}), "streams").at(0).toObject();
    EXPECT_EQ(text(picture, "codec_name"), "mjpeg");
    EXPECT_EQ(number(picture, "width"), 80);
    EXPECT_EQ(number(picture, "height"), 60);

    // A file already at the thumbnail's name must make the second run fail and stay untouched.
    const std::string kept = "not a picture, and staying that way";
    out_.write("_thumb.jpg", kept);
    // A 20 s limit: a run that stopped to ask whether to overwrite would not finish.
    const Finished second = runProgram(kAdapter, line.arguments, work_.path(), environment(), 20000);
    EXPECT_TRUE(second.finished) << "must not wait for an answer";
    EXPECT_NE(second.status, 0);
    EXPECT_EQ(readFile(thumbnail), kept);
}

// Cancelling ends the process id the converter started: that id must be the encoder itself, and the
// statistics of a cancelled second pass go all the same.
TEST_F(EncoderAdapterTest, TheStartedProcessIsTheEncoder)
{
    // Twenty seconds of source, so pass 2 is still running when the signal comes.
    const std::string input = work_.file("long.avi");
    const Finished made = runProgram("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                                "testsrc2=size=160x120:rate=30:duration=20", "-c:v", "mpeg4", input});
    ASSERT_EQ(made.status, 0) << made.standardError;
    // The source name is empty because the input made above is passed directly.
    const Setting s{1, "LIBX264", 500, 30, 64, 1, true, "", C1};
    const auto line = [&](int pass) { return BuildEncoderCommandLine(input, out_.file("long.mp4"), pass, settingsOf(s, out_.path())); };
    // Pass 1 must leave its statistics for pass 2.
    ASSERT_EQ(convert(line(1)).status, 0);
    EXPECT_FALSE(leftStatistics().empty());

    QProcess* process = startProgram(kAdapter, line(2).arguments, work_.path(), environment());
    ASSERT_TRUE(process->waitForStarted());
    const auto pid = process->processId();
    // The real encoder's executable with all links resolved, to compare with what /proc shows.
    const fs::path encoder = fs::canonical(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).toStdString());
    bool isEncoder = false;
    // Polls /proc for up to about two seconds until the started process id runs the real encoder's
    // executable.
    for (int i = 0; i < 100 && !isEncoder; ++i) {
        std::error_code ignored;
        isEncoder = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == encoder;
        if (!isEncoder)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(isEncoder);
    ::kill(pid_t(pid), SIGTERM);
    // The process must end within 10 s of the signal, and pass 1's statistics must still be
    // removed.
    const Finished run = finish(process, 10000);
    EXPECT_TRUE(run.finished);
    EXPECT_TRUE(statisticsGone());
}

} // namespace
