// The encode plan and its ffmpeg arguments: what ffmpeg is asked to do for a pass, from its settings and
// what the input holds, and for the thumbnail.

#include "core/convert/EncodePlan.h"

#include "core/convert/EncodeArguments.h"
#include "core/convert/Mpeg4Statistics.h"
#include "core/convert/Presets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace convert;

namespace {

EncodeRequest request(int width, int height, Codec codec, int videoKbps, int frameRate = 30)
{
    EncodeRequest r;
    r.input = "in.avi";
    r.output = "out.mp4";
    r.width = width;
    r.height = height;
    r.aspect = width * 3 == height * 4 ? "4:3" : "16:9";
    r.codec = codec;
    r.videoKbps = videoKbps;
    r.frameRate = frameRate;
    r.audioKbps = 128;
    r.sampleRate = 44100;
    return r;
}

// The shipped first preset: 320x240 H.264 at 512 kbit/s and 15 fps, 64 kbit/s sound at 44.1 kHz.
EncodeRequest onePass(int pass = 0)
{
    EncodeRequest r = request(320, 240, Codec::H264, 512, 15);
    r.audioKbps = 64;
    r.pass = pass;
    return r;
}

bool contains(const std::vector<std::string>& args, const std::vector<std::string>& run)
{
    return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

std::string valueAfter(const std::vector<std::string>& args, const std::string& option)
{
    const auto found = std::find(args.begin(), args.end(), option);
    return found == args.end() || found + 1 == args.end() ? std::string() : *(found + 1);
}

// A picture stream as the probe tells it.
StreamFacts picture(int index, int width, int height, double frameRate, const std::string& fieldOrder = "progressive",
                    const std::string& codec = "h264")
{
    StreamFacts s;
    s.index = index;
    s.kind = StreamKind::Video;
    s.codec = codec;
    s.width = width;
    s.height = height;
    s.sampleAspect = {1, 1};
    s.averageRate = frameRate;
    s.peakRate = frameRate;
    s.fieldOrder = fieldOrder;
    return s;
}

StreamFacts withShape(StreamFacts s, int sarNumerator, int sarDenominator, int rotation = 0)
{
    s.sampleAspect = {sarNumerator, sarDenominator};
    s.rotation = rotation;
    return s;
}

StreamFacts sound(int index, bool isDefault)
{
    StreamFacts s;
    s.index = index;
    s.kind = StreamKind::Audio;
    s.codec = "aac";
    s.isDefault = isDefault;
    s.channels = 2;
    return s;
}

StreamFacts subtitle(int index, const std::string& codec)
{
    StreamFacts s;
    s.index = index;
    s.kind = StreamKind::Subtitle;
    s.codec = codec;
    return s;
}

// A source of these streams, its fields counted by idet when given.
SourceFacts source(std::vector<StreamFacts> streams, std::optional<FieldCount> fields = std::nullopt)
{
    SourceFacts facts;
    facts.identity = {"in.avi", 1234, 0, 0};
    facts.media = MediaFacts{};
    facts.media->streams = std::move(streams);
    facts.fields = fields;
    return facts;
}

SourceFacts video(int width, int height, double frameRate) { return source({picture(0, width, height, frameRate)}); }

const SourceFacts kPlainSource = video(640, 480, 30);

std::vector<std::string> translated(const EncodeRequest& r, const std::string& passLogPrefix = "", const SourceFacts& facts = kPlainSource)
{
    return translateEncode(r, planSource(r, facts), passLogPrefix);
}

} // namespace

// The device rules: every setting goes to the lowest class its frame size, codec and rate allow.
TEST(planVideo, ChoosesTheLowestDeviceClass)
{
    struct Case {
        int width, height;
        Codec codec;
        int kbps;
        DeviceClass expected;
        Codec written;
        const char* profile;
        int maxLevel;
    };
    const Case cases[] = {
        {160, 120, Codec::H264, 48, DeviceClass::C1, Codec::H264, "baseline", 13},
        {320, 240, Codec::H264, 768, DeviceClass::C1, Codec::H264, "baseline", 13},
        {240, 160, Codec::H264, 768, DeviceClass::C1, Codec::H264, "baseline", 13},
        {320, 240, Codec::H264, 769, DeviceClass::C2, Codec::H264, "baseline", 30},
        {360, 240, Codec::H264, 48, DeviceClass::C2, Codec::H264, "baseline", 30},
        {640, 480, Codec::H264, 1500, DeviceClass::C2, Codec::H264, "baseline", 30},
        {640, 480, Codec::H264, 1501, DeviceClass::C3, Codec::H264, "baseline", 30},
        {480, 320, Codec::H264, 2500, DeviceClass::C3, Codec::H264, "baseline", 30},
        {720, 480, Codec::H264, 48, DeviceClass::C4, Codec::H264, "main", 31},
        {1280, 720, Codec::H264, 2500, DeviceClass::C4, Codec::H264, "main", 31},
        {480, 320, Codec::Mpeg4, 2500, DeviceClass::C1, Codec::Mpeg4, "simple", 4},
        {160, 120, Codec::Mpeg4, 48, DeviceClass::C1, Codec::Mpeg4, "simple", 4},
        {640, 480, Codec::Mpeg4, 2500, DeviceClass::C2, Codec::Mpeg4, "simple", 4},
        // No device plays MPEG-4 this large: it is written as H.264 for the iPhone 4 class instead.
        {720, 480, Codec::Mpeg4, 1000, DeviceClass::C4, Codec::H264, "main", 31},
        {1280, 720, Codec::Mpeg4, 2500, DeviceClass::C4, Codec::H264, "main", 31},
    };
    for (const auto& c : cases) {
        const VideoPlan plan = planVideo(request(c.width, c.height, c.codec, c.kbps));
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.kbps);
        EXPECT_EQ(plan.deviceClass, c.expected) << label;
        EXPECT_EQ(plan.codec, c.written) << label;
        EXPECT_EQ(plan.profile, c.profile) << label;
        EXPECT_GT(plan.level, 0) << label;
        EXPECT_LE(plan.level, c.maxLevel) << label;
        if (plan.profile != "main") {
            EXPECT_EQ(plan.maxBFrames, 0) << label;
        }
        if (plan.codec == Codec::H264 && plan.deviceClass <= DeviceClass::C2) {
            EXPECT_EQ(plan.referenceFrames, 1) << label;
        }
    }
}

TEST(planVideo, RateCapsFollowTheClass)
{
    EXPECT_EQ(planVideo(request(320, 240, Codec::H264, 500)).maxRateKbps, 768);
    EXPECT_EQ(planVideo(request(640, 480, Codec::H264, 500)).maxRateKbps, 1500);
    EXPECT_EQ(planVideo(request(640, 480, Codec::H264, 2000)).maxRateKbps, 2500);
    EXPECT_EQ(planVideo(request(640, 480, Codec::Mpeg4, 500)).maxRateKbps, 2500);
}

TEST(planVideo, LevelFollowsTheRealFrameRate)
{
    // 640x480 needs level 3.0 at 30 frames a second but only 2.2 at 15.
    EXPECT_EQ(planVideo(request(640, 480, Codec::H264, 1000, 30)).level, 30);
    EXPECT_EQ(planVideo(request(640, 480, Codec::H264, 1000, 15)).level, 22);
    EXPECT_EQ(planVideo(request(1280, 720, Codec::H264, 1000, 30)).level, 31);
}

TEST(translateEncode, WritesCurrentOptionsOnly)
{
    const auto args = translated(onePass());
    for (const char* old : {"-b", "-ab", "-vcodec", "-acodec", "libfaac", "-vframes", "bitexact"})
        EXPECT_EQ(std::count(args.begin(), args.end(), old), 0) << old;
    EXPECT_TRUE(contains(args, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", "64k", "-ar", "44100"}));
    EXPECT_TRUE(contains(args, {"-flags", "+bitexact"}));
    EXPECT_TRUE(contains(args, {"-vf", "fps=15,scale=320:240:flags=lanczos:out_range=tv,setsar=1", "-fps_mode", "vfr", "-pix_fmt", "yuv420p"}));
    for (const char* stretching : {"-s", "-aspect", "-r"})
        EXPECT_EQ(std::count(args.begin(), args.end(), stretching), 0) << stretching;
    EXPECT_TRUE(contains(args, {"-c:v", "libx264", "-profile:v", "baseline", "-level:v", "1.3", "-refs", "1"}));
    EXPECT_TRUE(contains(args, {"-enc_time_base:v", "1:90000"})) << "every frame keeps its own time";
    EXPECT_TRUE(contains(args, {"-movflags", "+faststart", "-f", "mp4", "file:out.mp4"}));
    EXPECT_TRUE(contains(args, {"-i", "file:in.avi", "-y"}));
    EXPECT_TRUE(contains(args, {"-nostdin"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-passlogfile"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-itsoffset"), 0) << "picture and sound start together";
}

TEST(translateEncode, PassesKeepTheirStatisticsApartAndTheFirstHasNoAudio)
{
    const auto first = translated(onePass(1), "/tmp/pass-Xa81Kq/stats");
    EXPECT_TRUE(contains(first, {"-pass", "1", "-passlogfile", "/tmp/pass-Xa81Kq/stats"}));
    EXPECT_TRUE(contains(first, {"-an"}));
    EXPECT_FALSE(contains(first, {"-c:a"}));

    const auto second = translated(onePass(2), "/tmp/pass-Xa81Kq/stats");
    EXPECT_TRUE(contains(second, {"-pass", "2", "-passlogfile", "/tmp/pass-Xa81Kq/stats"}));
    EXPECT_FALSE(contains(second, {"-an"}));
    EXPECT_TRUE(contains(second, {"-c:a", "aac"}));
    EXPECT_FALSE(contains(second, {"-rc_init_occupancy"})) << "two passes plan a clip of unknown length themselves";
}

// The plan of a picture of width x height at frameRate, as planSource makes it, for a clip of `seconds`.
SourcePlan pictureAt(const EncodeRequest& r, int width, int height, double frameRate, std::optional<double> seconds)
{
    SourcePlan plan;
    plan.video = planVideo(r, width, height);
    plan.videoKbps = fittedKbps(r, width, height, frameRate);
    plan.frameRate = frameRate;
    plan.seconds = seconds;
    return plan;
}

// No second holds more than the class's cap: the buffer plus the peak rate stay within it, the buffer holds
// a key picture, and the aim is the rate that fits the picture, never more than asked. A clip shorter than
// a second pays for its start in the time it has, so it averages within the cap too.
TEST(rateControl, EverySecondStaysWithinTheClass)
{
    struct Case {
        const char* what;
        int frameWidth, frameHeight;
        Codec codec;
        int kbps;
        int width, height;
        double frameRate;
        int buffer, start, peak, target, tolerance; // over 8 seconds
    };
    const Case cases[] = {
        {"VGA at its class's cap keeps a key picture's buffer", 640, 480, Codec::H264, 1500, 640, 480, 30, 428, 385, 1071, 1071, 0},
        {"at 10 fps a key picture is more of a second", 640, 480, Codec::H264, 1500, 640, 480, 10, 817, 735, 681, 681, 0},
        {"under the cap the aim is the rate asked", 320, 240, Codec::H264, 256, 320, 240, 30, 102, 91, 256, 256, 0},
        {"a small picture in the 720p frame gets its own rate", 1280, 720, Codec::H264, 2500, 320, 236, 24, 142, 127, 285, 285, 0},
        {"B-frames: a second shown may be decoded over 1.1 s", 1280, 720, Codec::H264, 2500, 1280, 720, 30, 666, 599, 1666, 1666, 0},
        {"MPEG-4 at its cap aims under its peak", 640, 480, Codec::Mpeg4, 2500, 640, 480, 30, 714, 642, 1786, 1732, 433},
        {"MPEG-4 under its cap keeps the rate asked", 320, 240, Codec::Mpeg4, 1000, 320, 240, 30, 714, 642, 1786, 1000, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EncodeRequest r = request(c.frameWidth, c.frameHeight, c.codec, c.kbps);
        const RateControl rate = rateControl(r, pictureAt(r, c.width, c.height, c.frameRate, 8.0));
        EXPECT_EQ(rate.bufferKbits, c.buffer);
        EXPECT_EQ(rate.bufferStartKbits, c.start);
        EXPECT_EQ(rate.maxRateKbps, c.peak);
        EXPECT_EQ(rate.targetKbps, c.target);
        EXPECT_EQ(rate.toleranceKbits, c.tolerance);
        const VideoPlan video = planVideo(r, c.width, c.height);
        EXPECT_LE(rate.bufferKbits + rate.maxRateKbps * (1 + video.maxBFrames / c.frameRate), video.maxRateKbps);
        EXPECT_LE(rate.bufferKbits, video.bufferKbits) << "no larger than the level's decoder holds";
        EXPECT_LE(rate.targetKbps, std::min(r.videoKbps, rate.maxRateKbps));
        for (const double seconds : {0.04, 0.3, 0.5, 1.0, 2.0, 7200.0}) {
            const RateControl clip = rateControl(r, pictureAt(r, c.width, c.height, c.frameRate, seconds));
            EXPECT_GT(clip.bufferStartKbits, 0) << seconds << " s";
            EXPECT_LE(clip.bufferStartKbits + clip.maxRateKbps * seconds, video.maxRateKbps * seconds) << seconds << " s";
        }
    }
}

// Without the clip's length one pass of H.264 starts on a quarter-full buffer; two passes and MPEG-4 start
// as their encoder does.
TEST(rateControl, UnknownLengthStartsLow)
{
    for (const auto& [codec, pass, start] : {std::tuple{Codec::H264, 0, 107}, {Codec::H264, 2, 0}, {Codec::Mpeg4, 0, 0}}) {
        EncodeRequest r = request(640, 480, codec, 1500);
        r.pass = pass;
        const RateControl rate = rateControl(r, pictureAt(r, 640, 480, 30, std::nullopt));
        EXPECT_EQ(rate.bufferStartKbits, start) << (codec == Codec::H264 ? "H.264" : "MPEG-4") << " pass " << pass;
    }
}

// The preset's rate is for its frame at its frame rate: a smaller or slower picture gets less, the whole
// frame at the preset's rate (or faster) exactly what was asked.
TEST(fittedKbps, FollowsThePictureEncoded)
{
    struct Case {
        const char* what;
        int width, height;
        double frameRate;
        int expected;
    };
    const EncodeRequest hd = request(1280, 720, Codec::H264, 2500);
    const Case cases[] = {
        {"the whole frame", 1280, 720, 30, 2500},
        {"no more for a faster source", 1280, 720, 60, 2500},
        {"4:3 in the 16:9 frame", 960, 720, 30, 1958},
        {"a quarter of the pixels", 640, 360, 30, 769},
        {"a third of the frames", 1280, 720, 10, 2007},
        {"320x236 at 24 fps", 320, 236, 24, 285},
        {"unknown rate", 1280, 720, 0, 2500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedKbps(hd, c.width, c.height, c.frameRate), c.expected) << c.what;
    EXPECT_EQ(fittedKbps(request(160, 120, Codec::H264, 1), 2, 2, 1), 1) << "never nothing";
}

// The run reads a pass's progress from standard output and its messages, with their level, from
// standard error.
TEST(translateEncode, ConversionReportsProgressAndTaggedMessages)
{
    const auto args = translated(onePass());
    const auto input = std::find(args.begin(), args.end(), "-i");
    ASSERT_NE(input, args.end());
    const std::vector<std::string> beforeInput(args.begin(), input);
    EXPECT_TRUE(contains(beforeInput, {"-loglevel", "level+info", "-progress", "pipe:1"}));
    EXPECT_TRUE(contains(beforeInput, {"-protocol_whitelist", "file"}));
    EXPECT_TRUE(contains(beforeInput, {"-nostats"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-loglevel"), 1);
}

TEST(translateEncode, Mpeg4IsSimpleProfileWithoutBFrames)
{
    const auto args = translated(request(480, 320, Codec::Mpeg4, 1000));
    EXPECT_TRUE(contains(args, {"-c:v", "mpeg4"}));
    EXPECT_TRUE(contains(args, {"-bf", "0"}));
    EXPECT_FALSE(contains(args, {"-c:v", "libx264"}));
}

TEST(localFileName, NoNameReadsAsProtocolOrOption)
{
    EXPECT_EQ(localFileName("movie:1.avi"), "file:movie:1.avi");
    EXPECT_EQ(localFileName("-y"), "file:-y");
    EXPECT_EQ(localFileName("/v/http://x.avi"), "file:/v/http://x.avi");
}

// Every frame size keeps its size and display aspect exactly; the picture is fitted inside.
TEST(fitPictureFilter, FrameKeepsItsSizeAndDisplayAspect)
{
    for (const FrameSize& size : kFrameSizes) {
        const std::string filter = fitPictureFilter(size.width, size.height, std::string(size.aspect));
        SCOPED_TRACE(filter);
        const std::string w = std::to_string(size.width), h = std::to_string(size.height);
        EXPECT_TRUE(filter.starts_with("scale=w='")) << "the picture is scaled first";
        EXPECT_NE(filter.find(",pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2,"), std::string::npos);
        const auto sar = filter.find(",setsar=");
        ASSERT_NE(sar, std::string::npos);
        const std::string value = filter.substr(sar + 8);
        const long sarNumerator = std::stol(value), sarDenominator = std::stol(value.substr(value.find('/') + 1));
        const std::string aspect(size.aspect);
        const long aspectNumerator = std::stol(aspect), aspectDenominator = std::stol(aspect.substr(aspect.find(':') + 1));
        // width x sar / height == aspect, in whole numbers.
        EXPECT_EQ(size.width * sarNumerator * aspectDenominator, size.height * sarDenominator * aspectNumerator);
    }
    // The 3:2 sizes shown at 16:9 carry non-square pixels; 1280x720 and the 4:3 sizes square ones.
    EXPECT_TRUE(fitPictureFilter(480, 320, "16:9").ends_with(",setsar=32/27"));
    EXPECT_TRUE(fitPictureFilter(1280, 720, "16:9").ends_with(",setsar=1/1"));
    EXPECT_TRUE(fitPictureFilter(320, 240, "4:3").ends_with(",setsar=1/1"));
}

TEST(thumbnailArguments, OnePictureNeverOverwriting)
{
    const auto args = thumbnailArguments("movie:1.avi", "/opt/conv/_thumb.jpg");
    EXPECT_TRUE(contains(args, {"-ss", "5", "-i", "file:movie:1.avi"}));
    EXPECT_TRUE(contains(args, {"-n"}));
    EXPECT_FALSE(contains(args, {"-y"}));
    EXPECT_TRUE(contains(args, {"-frames:v", "1", "-vf", fitPictureFilter(80, 60, "4:3"), "-c:v", "mjpeg"}));
    EXPECT_TRUE(contains(args, {"-update", "1", "-f", "image2", "file:/opt/conv/_thumb.jpg"}));
    EXPECT_TRUE(contains(args, {"-nostdin"}));
    // It reports nothing but errors.
    EXPECT_TRUE(contains(args, {"-loglevel", "error"}));
    EXPECT_FALSE(contains(args, {"-progress"}));
}

// Two frames at quantiser 3 (354 lambda): at quantiser 31 about 30000 bits.
const char* const kMpeg4FirstPass =
    "in:0 out:0 type:1 q:354 itex:300000 ptex:0 mv:0 misc:500 fcode:1 bcode:1 mc-var:0 var:1 icount:80 skipcount:0 hbits:106;\n"
    "in:1 out:1 type:2 q:354 itex:0 ptex:0 mv:100 misc:400 fcode:1 bcode:1 mc-var:0 var:1 icount:0 skipcount:0 hbits:54;\n";

TEST(readMpeg4FirstPass, CountsTheBitsAtTheCoarsestQuantiser)
{
    const auto pass = readMpeg4FirstPass(kMpeg4FirstPass);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->frames, 2);
    EXPECT_NEAR(pass->leastBits, 300000 * 3.0 / 31 + 500 + 500, 1);
    EXPECT_FALSE(readMpeg4FirstPass(""));
    EXPECT_FALSE(readMpeg4FirstPass("not statistics at all;"));
}

// A second MPEG-4 pass whose aim the first pass shows out of reach becomes one pass at that rate.
TEST(passToEncode, AnMpeg4SecondPassOutOfReachBecomesOnePass)
{
    struct Case {
        const char* what;
        Codec codec;
        int pass;
        int aimKbps;
        double frameRate;
        const char* statistics;
        int encoded;
    };
    const Case cases[] = {
        {"the aim holds the frames at the coarsest quantiser", Codec::Mpeg4, 2, 48, 2, kMpeg4FirstPass, 2},
        {"the aim is too low for them", Codec::Mpeg4, 2, 32, 2, kMpeg4FirstPass, 0},
        {"the same frames in half the time", Codec::Mpeg4, 2, 48, 4, kMpeg4FirstPass, 0},
        {"no statistics to judge by", Codec::Mpeg4, 2, 32, 2, "", 2},
        {"unreadable statistics", Codec::Mpeg4, 2, 32, 2, "not statistics at all", 2},
        {"x264 keeps to any rate", Codec::H264, 2, 32, 2, kMpeg4FirstPass, 2},
        {"a first pass is never changed", Codec::Mpeg4, 1, 32, 2, kMpeg4FirstPass, 1},
    };
    for (const Case& c : cases) {
        EncodeRequest r = request(160, 120, c.codec, c.aimKbps, 2);
        r.pass = c.pass;
        SourcePlan plan;
        plan.video = planVideo(r);
        plan.frameRate = c.frameRate;
        ASSERT_EQ(rateControl(r, plan).targetKbps, c.aimKbps) << c.what;
        EXPECT_EQ(passToEncode(r, plan, c.statistics), c.encoded) << c.what;
    }
}


// ---- sources: what the plan makes of what the input holds ------------------------------------------

// The picture is fitted inside the preset's frame in square pixels, never enlarged and never raised in
// frame rate; an interlaced picture, and only a confirmed one, is deinterlaced before scaling.
struct FitCase {
    const char* name;
    StreamFacts video;
    std::optional<FieldCount> fields;
    int sizeIndex; // the preset's frame
    int presetRate;
    int width, height;
    Deinterlace deinterlace;
    int reducedRate;
};

class PlanSourcePicture : public ::testing::TestWithParam<FitCase> {};

TEST_P(PlanSourcePicture, FitsDeinterlacesAndLimitsTheRate)
{
    const FitCase& c = GetParam();
    const FrameSize& frame = kFrameSizes[std::size_t(c.sizeIndex)];
    const EncodeRequest r = request(frame.width, frame.height, Codec::H264, 1000, c.presetRate);
    const SourcePlan plan = planSource(r, source({c.video}, c.fields));
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.deinterlace, c.deinterlace);
    EXPECT_EQ(plan.reducedRate, c.reducedRate);

    const std::string filter = valueAfter(translateEncode(r, plan, ""), "-vf");
    const auto scale = filter.find("scale=");
    EXPECT_EQ(filter.find("bwdif") < scale, c.deinterlace != Deinterlace::None) << filter;
    const bool matched = c.deinterlace == Deinterlace::InverseTelecine || c.deinterlace == Deinterlace::MatchFields;
    EXPECT_EQ(filter.find("fieldmatch") < scale, matched) << filter;
    EXPECT_EQ(filter.find("decimate") < scale, c.deinterlace == Deinterlace::InverseTelecine) << filter;
    if (c.deinterlace == Deinterlace::AsFlagged) {
        EXPECT_NE(filter.find("deint=interlaced"), std::string::npos) << filter;
    }
    EXPECT_EQ(filter.find("fps=") < scale, c.reducedRate != 0) << filter;
    EXPECT_TRUE(filter.ends_with(",setsar=1")) << filter;
    // The level fits the picture actually written; the rate cap stays the preset's class.
    EXPECT_EQ(plan.video.level, planVideo(r, c.width, c.height).level);
    EXPECT_EQ(plan.video.maxRateKbps, planVideo(r).maxRateKbps);
}

constexpr double kNtsc = 30000.0 / 1001;

INSTANTIATE_TEST_SUITE_P(Sources, PlanSourcePicture, ::testing::Values(
    FitCase{"wide_in_a_4_3_frame_has_no_bars", picture(0, 640, 360, 30), {}, 1, 30, 320, 180, Deinterlace::None, 0},
    FitCase{"four_three_in_the_3_2_frame_square_pixels", picture(0, 640, 480, 30), {}, 5, 30, 426, 320, Deinterlace::None, 0},
    FitCase{"rounded_to_the_nearest_even_side", picture(0, 640, 480, 30), {}, 3, 30, 214, 160, Deinterlace::None, 0},
    FitCase{"small_source_in_the_720p_frame_not_enlarged", picture(0, 320, 240, 15), {}, 7, 30, 320, 240, Deinterlace::None, 0},
    FitCase{"odd_sides_not_enlarged", picture(0, 321, 241, 25), {}, 2, 30, 320, 240, Deinterlace::None, 0},
    FitCase{"anamorphic_wide_narrows_its_height", withShape(picture(0, 480, 360, 30), 4, 3), {}, 5, 30, 480, 270, Deinterlace::None, 0},
    FitCase{"portrait_phone_stands_upright", withShape(picture(0, 1920, 1080, 30), 1, 1, -90), {}, 5, 30, 180, 320, Deinterlace::None, 0},
    FitCase{"upside_down_keeps_its_sides", withShape(picture(0, 640, 360, 30), 1, 1, 180), {}, 1, 30, 320, 180, Deinterlace::None, 0},
    FitCase{"sixty_fps_brought_to_thirty", picture(0, 1280, 720, 60), {}, 7, 30, 1280, 720, Deinterlace::None, 30},
    FitCase{"ntsc_rate_under_thirty_is_not_faster", picture(0, 640, 480, kNtsc), {}, 2, 30, 640, 480, Deinterlace::None, 0},
    FitCase{"twenty_five_under_a_fifteen_preset", picture(0, 640, 480, 25), {}, 1, 15, 320, 240, Deinterlace::None, 15},
    FitCase{"unknown_rate_is_limited", picture(0, 640, 480, 0), {}, 1, 15, 320, 240, Deinterlace::None, 15},
    FitCase{"pal_576i_top_field_first", withShape(picture(0, 720, 576, 25, "tt"), 16, 15), FieldCount{90, 2, 8, 10}, 2, 30, 640, 480,
            Deinterlace::TopFieldFirst, 0},
    FitCase{"ntsc_480i_bottom_field_first_unflagged", withShape(picture(0, 720, 480, kNtsc, "unknown"), 8, 9), FieldCount{1, 70, 20, 10},
            6, 30, 640, 480, Deinterlace::BottomFieldFirst, 0},
    FitCase{"flagged_interlaced_progressive_in_fact", picture(0, 720, 576, 25, "tt"), FieldCount{3, 0, 110, 10}, 2, 30, 600, 480,
            Deinterlace::None, 0},
    FitCase{"flagged_interlaced_nothing_judged", picture(0, 720, 576, 25, "tt"), FieldCount{0, 0, 0, 10}, 2, 30, 600, 480, Deinterlace::None, 0},
    FitCase{"flagged_interlaced_idet_not_run", picture(0, 720, 576, 25, "bb"), {}, 2, 30, 600, 480, Deinterlace::None, 0},
    FitCase{"flagged_progressive_is_never_deinterlaced", picture(0, 720, 576, 25), FieldCount{90, 0, 0, 10}, 2, 30, 600, 480,
            Deinterlace::None, 0},
    FitCase{"quarter_turned_fields_are_no_rows", withShape(picture(0, 720, 576, 25, "tt"), 1, 1, 90), FieldCount{90, 0, 0, 10}, 2, 30,
            384, 480, Deinterlace::None, 0},
    // Sharp edges of a progressive picture read as both field orders: a misreading, not interlacing.
    FitCase{"mixed_field_orders_are_progressive", picture(0, 720, 576, 25, "unknown"), FieldCount{49, 30, 11, 10}, 2, 30, 600, 480,
            Deinterlace::None, 0},
    // MPEG-4 Visual and MJPEG mark each frame: the deinterlacer goes by their marks, not by idet.
    FitCase{"mpeg4_goes_by_its_frames_marks", picture(0, 720, 576, 25, "unknown", "mpeg4"), {}, 2, 30, 600, 480,
            Deinterlace::AsFlagged, 0},
    FitCase{"mjpeg_goes_by_its_frames_marks", picture(0, 720, 576, 25, "", "mjpeg"), FieldCount{49, 30, 11, 10}, 2, 30, 600, 480,
            Deinterlace::AsFlagged, 0},
    FitCase{"vp9_has_no_fields", picture(0, 720, 576, 25, "unknown", "vp9"), FieldCount{90, 0, 0, 10}, 2, 30, 600, 480,
            Deinterlace::None, 0},
    // 3:2 pulldown: two repeated fields in every five frames; the film's 23.976 fps stays under 30.
    FitCase{"telecined_film_gets_its_frames_back", picture(0, 720, 480, kNtsc, "tt", "mpeg2video"),
            FieldCount{116, 0, 4, 0, 22, 23, 75}, 6, 30, 720, 480, Deinterlace::InverseTelecine, 0},
    FitCase{"telecined_film_under_a_fifteen_preset", picture(0, 720, 480, kNtsc, "tt", "mpeg2video"),
            FieldCount{116, 0, 4, 0, 22, 23, 75}, 1, 15, 320, 214, Deinterlace::InverseTelecine, 15},
    FitCase{"interlaced_video_repeats_no_fields", picture(0, 720, 480, kNtsc, "tt", "mpeg2video"), FieldCount{110, 0, 10, 0, 2, 1, 117},
            6, 30, 720, 480, Deinterlace::TopFieldFirst, 0},
    // 2:2 pulldown. In step, each frame's two fields are one picture: idet reads progressive frames (as in
    // flagged_interlaced_progressive_in_fact). One field out of step, every frame combs, yet reads one-sided:
    // its fields are matched up again and no frame is dropped. The counts are those measured on such sources.
    FitCase{"pal_film_out_of_step_gets_its_frames_back", withShape(picture(0, 720, 576, 25, "tt", "mpeg2video"), 16, 15),
            FieldCount{100, 0, 0, 0, 2, 1, 97, 99, 0}, 2, 30, 640, 480, Deinterlace::MatchFields, 0},
    FitCase{"ntsc_progressive_out_of_step_bottom_first", picture(0, 720, 480, kNtsc, "bb", "mpeg2video"),
            FieldCount{0, 120, 0, 0, 2, 3, 115, 0, 103}, 6, 30, 720, 480, Deinterlace::MatchFields, 0},
    FitCase{"out_of_step_under_a_fifteen_preset_is_thinned_evenly", picture(0, 720, 576, 25, "tt", "mpeg2video"),
            FieldCount{100, 0, 0, 0, 2, 1, 97, 99, 0}, 1, 15, 300, 240, Deinterlace::MatchFields, 15},
    // True interlaced video reads one-sided in few frames, or only in the other order: it stays interlaced.
    FitCase{"interlaced_video_one_sided_in_few_frames", picture(0, 720, 576, 25, "tt", "mpeg2video"),
            FieldCount{100, 0, 0, 0, 0, 0, 100, 29, 0}, 2, 30, 600, 480, Deinterlace::TopFieldFirst, 0},
    FitCase{"one_sided_in_the_other_order_says_nothing", picture(0, 720, 576, 25, "tt", "mpeg2video"),
            FieldCount{100, 0, 0, 0, 0, 0, 100, 0, 90}, 2, 30, 600, 480, Deinterlace::TopFieldFirst, 0}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(planSource, UnreadableSourceStillConverts)
{
    SourceFacts unknown;
    unknown.identity = {"in.avi", 10, 0, 0};
    const EncodeRequest r = onePass();
    const SourcePlan plan = planSource(r, unknown);
    EXPECT_EQ(plan.width, 0);
    EXPECT_EQ(plan.reducedRate, 15);
    EXPECT_FALSE(plan.seconds);
    EXPECT_EQ(plan.notices, (std::vector<Notice>{{NoticeKind::StreamsNotExamined, {}, {}}}));
    const auto args = translateEncode(r, plan, "");
    EXPECT_TRUE(contains(args, {"-sn", "-dn"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-map"), 0);
    const std::string filter = valueAfter(args, "-vf");
    EXPECT_TRUE(filter.starts_with("fps=15,scale=w='")) << filter;
    EXPECT_NE(filter.find("min(1,min(320/(iw*min(1,sar)),240/(ih*min(1,1/sar))))"), std::string::npos) << filter;

    // Sound alone: no picture to fit, yet the file was read, so nothing is said about it.
    const SourcePlan soundOnly = planSource(r, source({sound(0, true)}));
    EXPECT_EQ(soundOnly.width, 0);
    EXPECT_TRUE(soundOnly.notices.empty());
}

// The sound marked default (else the first), every text subtitle as mov_text, no picture subtitle, no
// cover picture; the first of two passes takes the picture only.
TEST(planSource, KeepsTheDefaultSoundAndTextSubtitles)
{
    StreamFacts cover = picture(0, 600, 600, 0);
    cover.attachedPicture = true;
    SourceFacts facts = source({cover, picture(1, 640, 480, 25), sound(2, false), sound(3, true), subtitle(4, "subrip"),
                                subtitle(5, "hdmv_pgs_subtitle"), subtitle(6, "ass"), subtitle(7, "dvd_subtitle"), subtitle(8, "webvtt")});
    const EncodeRequest single = onePass();
    const SourcePlan plan = planSource(single, facts);
    EXPECT_EQ(plan.videoStream, 1);
    EXPECT_EQ(plan.audioStream, 3);
    EXPECT_EQ(plan.subtitleStreams, (std::vector<int>{4, 6, 8}));
    EXPECT_EQ(plan.notices, (std::vector<Notice>{
                                {NoticeKind::SoundLeftOut,
                                 {{"stream", "2"}, {"codec", "aac"}, {"language", ""}, {"channels", "2"},
                                  {"kept-stream", "3"}, {"kept-codec", "aac"}, {"kept-language", ""}, {"kept-channels", "2"}},
                                 {}},
                                {NoticeKind::SubtitleLeftOut, {{"stream", "5"}, {"codec", "hdmv_pgs_subtitle"}}, {}},
                                {NoticeKind::SubtitleLeftOut, {{"stream", "7"}, {"codec", "dvd_subtitle"}}, {}}}));
    const auto args = translateEncode(single, plan, "");
    EXPECT_TRUE(contains(args, {"-map", "0:1", "-map", "0:3", "-map", "0:4", "-map", "0:6", "-map", "0:8"}));
    EXPECT_TRUE(contains(args, {"-c:s", "mov_text"}));
    EXPECT_FALSE(contains(args, {"-sn"}));

    facts.media->streams[3].isDefault = false;
    EXPECT_EQ(planSource(single, facts).audioStream, 2);

    const EncodeRequest first = onePass(1);
    const SourcePlan firstPlan = planSource(first, facts);
    EXPECT_TRUE(firstPlan.notices.empty()) << "the notices come once, with the pass that writes the result";
    const auto firstArgs = translateEncode(first, firstPlan, "");
    EXPECT_EQ(std::count(firstArgs.begin(), firstArgs.end(), "-map"), 1);
    EXPECT_FALSE(contains(firstArgs, {"-c:s"}));
    EXPECT_EQ(valueAfter(firstArgs, "-vf"), valueAfter(args, "-vf")) << "both passes see the same frames";
}

// The rate control plans over what the input holds, not over its end time: half a second that starts at
// 30 s pays for its start in half a second.
TEST(planSource, PlansOverTheClipsOwnLength)
{
    SourceFacts late = video(640, 480, 25);
    late.media->streams[0].startSeconds = 30;
    late.media->streams[0].seconds = 0.5;
    late.media->containerSeconds = 30.5;
    const EncodeRequest r = request(640, 480, Codec::H264, 1500);
    const SourcePlan plan = planSource(r, late);
    ASSERT_TRUE(plan.seconds);
    EXPECT_DOUBLE_EQ(*plan.seconds, 0.5);
    const auto args = translateEncode(r, plan, "");
    EXPECT_EQ(valueAfter(args, "-bufsize"), "486k");
    EXPECT_EQ(valueAfter(args, "-rc_init_occupancy"), "243k");
}

// ffmpeg starts the result at the earliest stream. Where the picture starts a fraction of a frame after the
// sound and its frames are put on a grid (the fps filter; MPEG-4's clock, which runs at the frame rate),
// every stream moves on by what brings the first frame onto the grid: picture and sound keep their offset.
TEST(planSource, KeepsThePicturesOffsetToTheSound)
{
    struct Case {
        const char* what;
        Codec codec;
        int presetRate;
        double pictureStart, fileStart;
        const char* shift; // "" for none
    };
    const Case cases[] = {
        {"an MP3's picture 23 ms late, thinned to 15 fps", Codec::H264, 15, 0.023, 0, "0.043667"},
        {"a Matroska from 30 s, MPEG-4's clock at 30 fps", Codec::Mpeg4, 30, 30.021, 30, "0.012333"},
        {"H.264 keeps every frame's own time", Codec::H264, 30, 0.023, 0, ""},
        {"the picture first", Codec::Mpeg4, 30, 0, 0, ""},
        {"already on the grid", Codec::H264, 15, 2.0 / 15, 0, ""},
    };
    for (const Case& c : cases) {
        SourceFacts facts = source({picture(0, 320, 240, 30), sound(1, true)});
        facts.media->streams[0].startSeconds = c.pictureStart;
        facts.media->startSeconds = c.fileStart;
        const EncodeRequest r = request(320, 240, c.codec, 500, c.presetRate);
        const auto args = translateEncode(r, planSource(r, facts), "");
        EXPECT_EQ(valueAfter(args, "-itsoffset"), c.shift) << c.what;
        if (*c.shift) {
            EXPECT_TRUE(contains(args, {"-itsoffset", c.shift, "-i"})) << "an option of the input";
        }
    }
}

TEST(sourceTag, NamesSizeTimeAndTheInputsAbsolutePath)
{
    // Typed relatively, the input is named from the folder it was typed in: another folder, another input.
    SourceFacts facts = kPlainSource;
    facts.identity = {"/the/probed/name", 123456789012, 1700000000, 5000};
    EncodeRequest r = onePass();
    r.input = "clips/./a b.avi";
    const std::string absolute = std::filesystem::current_path().string() + "/clips/a b.avi";
    for (const int pass : {0, 1}) {
        r.pass = pass;
        EXPECT_TRUE(contains(translateEncode(r, planSource(r, facts), ""),
                             {"-metadata", "comment=velmora-source size=123456789012 mtime=1700000000.000005000 path=" + absolute}));
    }
}

TEST(needsFieldCheck, OnlyWhereTheFlagLeavesTheFieldsOpen)
{
    struct Case {
        const char* what;
        StreamFacts video;
        bool needed;
    };
    const Case cases[] = {
        {"flagged progressive", picture(0, 720, 576, 25), false},
        {"flagged top field first", picture(0, 720, 576, 25, "tt"), true},
        {"not flagged", picture(0, 720, 576, 25, "unknown"), true},
        {"no flag at all", picture(0, 720, 576, 25, ""), true},
        {"a codec without fields", picture(0, 720, 576, 25, "unknown", "vp9"), false},
        {"MPEG-4 Visual marks its frames", picture(0, 720, 576, 25, "unknown", "mpeg4"), false},
        {"MJPEG marks its frames", picture(0, 720, 576, 25, "unknown", "mjpeg"), false},
        {"MPEG-2 not flagged", picture(0, 720, 576, 25, "unknown", "mpeg2video"), true},
        {"turned a quarter", withShape(picture(0, 720, 576, 25, "tt"), 1, 1, -90), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsFieldCheck(*source({c.video}).media), c.needed) << c.what;
    EXPECT_FALSE(needsFieldCheck(*source({sound(0, true)}).media)) << "no picture";
}

// No second holds more frames than the preset's rate, and none is made up: a source whose fast stretches
// (its base rate) pass the rate keeps the first frame of each slot instead of being resampled by fps.
TEST(planSource, CapsThePeakRateWithoutInventingFrames)
{
    struct Case {
        const char* what;
        double average, peak;
        const char* container;
        int reducedRate, rateCap;
    };
    const Case cases[] = {
        {"a fast second in a clip averaging under the rate", 26.7, 60, "mov,mp4,m4a,3gp,3g2,mj2", 0, 30},
        {"constant 60", 60, 60, "mov,mp4,m4a,3gp,3g2,mj2", 30, 0},
        {"Matroska's average is only its default frame length", 60, 60, "matroska,webm", 0, 30},
        {"constant and within the rate", 25, 25, "matroska,webm", 0, 0},
        {"base rate of an interlaced stream under the rate", 25, 25, "avi", 0, 0},
        {"shorter than one frame at the preset's 1 fps: fps would drop it whole", 25, 25, "avi", 0, 1},
    };
    for (const Case& c : cases) {
        SourceFacts facts = source({picture(0, 640, 480, c.average)});
        facts.media->streams[0].peakRate = c.peak;
        facts.media->streams[0].seconds = 0.4;
        facts.media->container = c.container;
        const int presetRate = c.rateCap == 1 ? 1 : 30;
        const EncodeRequest r = request(640, 480, Codec::H264, 1500, presetRate);
        const SourcePlan plan = planSource(r, facts);
        EXPECT_EQ(plan.reducedRate, c.reducedRate) << c.what;
        EXPECT_EQ(plan.rateCap, c.rateCap) << c.what;
        const std::string filter = valueAfter(translateEncode(r, plan, ""), "-vf");
        const std::string slot = std::to_string(presetRate) + "+0.02)";
        EXPECT_EQ(filter.find("select='isnan(prev_selected_t)+gt(floor(t*" + slot + "\\,floor(prev_selected_t*" + slot + ")'") == 0,
                  c.rateCap != 0)
            << filter;
    }
}

// PQ and HLG are tone-mapped to BT.709 after scaling, with HDR reference white as SDR white, and the
// result says BT.709; a standard picture is left as it is.
TEST(planSource, ToneMapsHighDynamicRangeToBt709)
{
    for (const auto& [transfer, range] : {std::pair{"smpte2084", DynamicRange::PerceptualQuantizer},
                                          std::pair{"arib-std-b67", DynamicRange::HybridLogGamma},
                                          std::pair{"bt709", DynamicRange::Standard}}) {
        SourceFacts facts = video(1920, 1080, 30);
        facts.media->streams[0].colourTransfer = transfer;
        facts.media->streams[0].colourPrimaries = range == DynamicRange::Standard ? "bt709" : "bt2020";
        const EncodeRequest r = request(1280, 720, Codec::H264, 2500);
        const SourcePlan plan = planSource(r, facts);
        EXPECT_EQ(plan.range, range) << transfer;
        const auto args = translateEncode(r, plan, "");
        const std::string filter = valueAfter(args, "-vf");
        const bool mapped = range != DynamicRange::Standard;
        const auto toneMap = filter.find(std::string("zscale=tin=") + transfer);
        EXPECT_EQ(toneMap != std::string::npos && toneMap > filter.find("scale=1280:720"), mapped) << filter;
        EXPECT_EQ(filter.find("npl=203") != std::string::npos, mapped) << filter;
        EXPECT_TRUE(contains(args, {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv"}))
            << "BT.2020 HDR becomes BT.709; " << transfer;
        EXPECT_TRUE(filter.ends_with(",setsar=1")) << filter;
    }
}

// Every result says what its picture is: the source's own tags; where it names only its matrix, what that
// matrix goes with; where it names nothing, BT.709 from 720 lines up and BT.601 below, with the primaries
// of 625-line video at 576 lines or 25 fps and of 525-line video otherwise.
TEST(planSource, TagsTheColoursOfEveryPicture)
{
    struct Case {
        const char* what;
        int width, height;
        double frameRate;
        ColourTags source, expected;
    };
    const ColourTags bt709{"bt709", "bt709", "bt709"};
    const ColourTags ntsc{"smpte170m", "bt709", "smpte170m"};
    const ColourTags pal{"bt470bg", "bt709", "bt470bg"};
    const Case cases[] = {
        {"untagged 720p", 1280, 720, 30, {}, bt709},
        {"untagged 1080 lines, narrow", 800, 1080, 30, {}, bt709},
        {"untagged NTSC DVD", 720, 480, 30000.0 / 1001, {}, ntsc},
        {"untagged webcam", 640, 480, 30, {}, ntsc},
        {"untagged PAL DVD", 720, 576, 25, {}, pal},
        {"untagged 25 fps", 640, 360, 25, {}, pal},
        {"tagged SD keeps its tags", 640, 480, 30, bt709, bt709},
        {"a matrix alone names the rest", 720, 480, 30, {"", "", "bt709"}, bt709},
        {"unknown is no tag", 1920, 1080, 30, {"unknown", "unknown", "unknown"}, bt709},
        {"odd tags are the source's", 640, 480, 30, {"bt709", "smpte170m", "bt470bg"}, {"bt709", "smpte170m", "bt470bg"}},
    };
    for (const Case& c : cases) {
        SourceFacts facts = video(c.width, c.height, c.frameRate);
        StreamFacts& picture = facts.media->streams[0];
        picture.colourPrimaries = c.source.primaries;
        picture.colourTransfer = c.source.transfer;
        picture.colourMatrix = c.source.matrix;
        const EncodeRequest r = request(1280, 720, Codec::Mpeg4, 2500);
        const auto args = translateEncode(r, planSource(r, facts), "");
        EXPECT_TRUE(contains(args, {"-color_primaries", c.expected.primaries, "-color_trc", c.expected.transfer, "-colorspace",
                                    c.expected.matrix, "-color_range", "tv"}))
            << c.what;
    }
}

// More than two channels fold down to stereo, limited; stereo and mono stay.
TEST(planSource, FoldsSurroundDownWithoutClipping)
{
    for (const int channels : {1, 2, 6, 8}) {
        StreamFacts surround = sound(1, true);
        surround.channels = channels;
        const EncodeRequest r = onePass();
        const SourcePlan plan = planSource(r, source({picture(0, 640, 480, 25), surround}));
        const std::string filter = valueAfter(translateEncode(r, plan, ""), "-af");
        EXPECT_EQ(filter, channels > 2 ? "aresample,aformat=sample_fmts=dbl:channel_layouts=stereo,alimiter=limit=0.708:level=false:latency=true" : "aformat=channel_layouts=mono|stereo")
            << channels;
        const std::vector<Notice> folded{{NoticeKind::ChannelsFolded, {{"channels", std::to_string(channels)}}, {}}};
        EXPECT_EQ(plan.notices, channels > 2 ? folded : std::vector<Notice>()) << channels;
    }
}

// A sound file keeps its sound and its cover, the cover as artwork; it is no video to encode. A still
// picture, whatever its name, is refused.
TEST(planSource, SoundFilesKeepTheirCoverAndStillPicturesAreRefused)
{
    StreamFacts cover = picture(1, 600, 600, 0, "", "mjpeg");
    cover.attachedPicture = true;
    for (const int pass : {0, 1, 2}) {
        const EncodeRequest r = onePass(pass);
        const SourcePlan plan = planSource(r, source({sound(0, false), cover}));
        EXPECT_TRUE(plan.soundFile);
        EXPECT_TRUE(plan.refusal.empty());
        const auto args = translateEncode(r, plan, "");
        EXPECT_TRUE(contains(args, {"-map", "0:0", "-map", "0:1", "-c:v", "copy", "-disposition:v:0", "attached_pic"})) << pass;
        EXPECT_TRUE(contains(args, {"-c:a", "aac"})) << pass;
        for (const char* video : {"-vf", "libx264", "-pass", "-an"})
            EXPECT_FALSE(contains(args, {video})) << video << " in pass " << pass;
    }
    EXPECT_FALSE(contains(translateEncode(onePass(), planSource(onePass(), source({sound(0, true)})), ""), {"-c:v"}))
        << "no cover, no picture";

    SourceFacts jpeg = source({picture(0, 800, 600, 25, "", "mjpeg")});
    jpeg.media->container = "jpeg_pipe";
    EXPECT_FALSE(planSource(onePass(), jpeg).refusal.empty());
    SourceFacts oneFrame = source({picture(0, 800, 600, 25, "", "png")});
    oneFrame.media->streams[0].frames = 1;
    EXPECT_FALSE(planSource(onePass(), oneFrame).refusal.empty());
    oneFrame.media->streams.push_back(sound(1, true));
    EXPECT_TRUE(planSource(onePass(), oneFrame).refusal.empty()) << "a picture with sound is a video";
}
