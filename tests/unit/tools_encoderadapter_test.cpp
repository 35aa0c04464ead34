// The encoder adapter: the command lines it takes, what it makes of the source, and the ffmpeg call it builds.

#include "tools/EncoderAdapter.h"

#include "core/convert/CommandLine.h"
#include "core/convert/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

using namespace convert;

using namespace adapter;

namespace {

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto blank = text.find(' ', start);
        words.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return words;
}

const char* const kOnePass =
    "-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4";

EncodeRequest encode(const std::string& line)
{
    const ParseResult parsed = parseArguments(split(line));
    EXPECT_TRUE(parsed.ok()) << line << ": " << (parsed.ok() ? "" : parsed.error());
    return std::get<EncodeRequest>(parsed.request());
}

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

bool contains(const std::vector<std::string>& args, const std::vector<std::string>& run)
{
    return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

// A source as ffprobe and idet describe it: one video stream (number 0) and whatever a case adds.
SourceInfo video(int width, int height, double frameRate, const std::string& fieldOrder = "progressive")
{
    SourceInfo info;
    info.size = 1234;
    info.probed = true;
    info.videoStream = 0;
    info.width = width;
    info.height = height;
    info.sarNumerator = info.sarDenominator = 1;
    info.frameRate = frameRate;
    info.fieldOrder = fieldOrder;
    return info;
}

SourceInfo withShape(SourceInfo info, int sarNumerator, int sarDenominator, int rotation = 0)
{
    info.sarNumerator = sarNumerator;
    info.sarDenominator = sarDenominator;
    info.rotation = rotation;
    return info;
}

SourceInfo withFields(SourceInfo info, int topFirst, int bottomFirst, int progressive)
{
    info.fieldsMeasured = true;
    info.fields = {topFirst, bottomFirst, progressive, 10};
    return info;
}

const SourceInfo kPlainSource = video(640, 480, 30);

std::vector<std::string> translated(const EncodeRequest& r, const std::string& passLogPrefix = "", const SourceInfo& info = kPlainSource)
{
    return translateEncode(r, planSource(r, info), passLogPrefix);
}

std::string valueAfter(const std::vector<std::string>& args, const std::string& option)
{
    const auto found = std::find(args.begin(), args.end(), option);
    return found == args.end() || found + 1 == args.end() ? std::string() : *(found + 1);
}

// Every command line the converter can build is one the adapter takes, with the values it carries.
TEST(parseArguments, AcceptsEveryCommandLineTheConverterBuilds)
{
    for (std::size_t size = 0; size < kFrameSizes.size(); ++size)
        for (const auto codec : kCodecNames)
            for (const int pass : {0, 1, 2}) {
                EncodingSettings s;
                s.frameSizeIndex = int(size);
                s.codecName = std::string(codec);
                s.twoPasses = pass != 0;
                s.frameRate = 30;
                s.videoBitRate = 2500;
                s.audioBitRate = 160;
                s.sampleRateIndex = int(size % kSampleRates.size());
                const CommandLine line = BuildEncoderCommandLine("/v/a b.avi", "/o/a b.mp4", pass == 0 ? 1 : pass, s);
                const ParseResult parsed = parseArguments(line.arguments);
                ASSERT_TRUE(parsed.ok()) << line.text << ": " << parsed.error();
                const auto& r = std::get<EncodeRequest>(parsed.request());
                EXPECT_EQ(r.input, "/v/a b.avi");
                EXPECT_EQ(r.output, "/o/a b.mp4");
                EXPECT_EQ(r.pass, pass);
                EXPECT_EQ(r.width, kFrameSizes[size].width);
                EXPECT_EQ(r.height, kFrameSizes[size].height);
                EXPECT_EQ(r.aspect, kFrameSizes[size].aspect);
                EXPECT_EQ(r.codec, codec == "MPEG4" ? Codec::Mpeg4 : Codec::H264);
                EXPECT_EQ(r.videoKbps, 2500);
                EXPECT_EQ(r.frameRate, 30);
                EXPECT_EQ(r.audioKbps, 160);
                EXPECT_EQ(r.sampleRate, kSampleRates[size % kSampleRates.size()]);
            }
    const CommandLine thumbnail = BuildThumbnailParameters("-odd name.avi", "/opt/conv");
    const ParseResult parsed = parseArguments(thumbnail.arguments);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const auto& t = std::get<ThumbnailRequest>(parsed.request());
    EXPECT_EQ(t.input, "-odd name.avi");
    EXPECT_EQ(t.output, "/opt/conv/_thumb.jpg");
}

TEST(parseArguments, RefusesAnythingElse)
{
    struct Case {
        const char* line;
        const char* mentions; // the message names what is wrong
    };
    const Case cases[] = {
        {"", "\"-i\""},
        {"-version", "\"-version\""},
        {"-i in.avi", "the end"},
        {"-i in.avi -n -flags bitexact", "\"-n\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100",
         "output"},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4 more.mp4",
         "\"more.mp4\""},
        // pieces out of their order
        {"-i in.avi -y -s 320x240 -flags bitexact -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"-s\""},
        // a first pass keeps its audio out; a second pass has it
        {"-i in.avi -y -pass 1 -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"-an\""},
        {"-i in.avi -y -pass 2 -an -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"-an\""},
        {"-i in.avi -y -pass 3 -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "pass number"},
        // values outside what the converter writes
        {"-i in.avi -y -flags bitexact -s 1920x1080 -aspect 16:9 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"1920x1080\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 16:9 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"16:9\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx265 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"libx265\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 5000k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"5000k\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512 -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"512\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 0512k -r 15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"0512k\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 60 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"60\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r +15 -acodec libfaac -ab 64k -ar 44100 out.mp4",
         "\"+15\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec copy -ab 64k -ar 44100 out.mp4",
         "\"copy\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 320k -ar 44100 out.mp4",
         "\"320k\""},
        {"-i in.avi -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 32000 out.mp4",
         "\"32000\""},
        // the thumbnail run: exactly its one form, never an overwrite
        {"-i in.avi -f image2 -ss 5 -vframes 1 -s 80x60 -an", "the end"},
        {"-i in.avi -f image2 -ss 5 -vframes 1 -s 80x60 -an -y thumb.jpg", "\"thumb.jpg\""},
        {"-i in.avi -f image2 -ss 9 -vframes 1 -s 80x60 -an thumb.jpg", "\"9\""},
        {"-i in.avi -f mp4 -ss 5 -vframes 1 -s 80x60 -an thumb.jpg", "\"mp4\""},
    };
    for (const auto& c : cases) {
        const ParseResult parsed = parseArguments(c.line[0] ? split(c.line) : std::vector<std::string>{});
        ASSERT_FALSE(parsed.ok()) << c.line;
        EXPECT_NE(parsed.error().find(c.mentions), std::string::npos) << c.line << " -> " << parsed.error();
        EXPECT_EQ(parsed.error().find('\n'), std::string::npos);
    }
}

TEST(parseArguments, RefusalNamesAnAwkwardArgumentOnOneLine)
{
    const ParseResult parsed = parseArguments({"-i", "in.avi", "-y", "-flags", "bitexact", "-s", "a\nb"});
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("\"a\\nb\""), std::string::npos) << parsed.error();
}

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
    const auto args = translated(encode(kOnePass));
    for (const char* old : {"-b", "-ab", "-vcodec", "-acodec", "libfaac", "-vframes", "bitexact"})
        EXPECT_EQ(std::count(args.begin(), args.end(), old), 0) << old;
    EXPECT_TRUE(contains(args, {"-b:v", "512k"}));
    EXPECT_TRUE(contains(args, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", "64k", "-ar", "44100"}));
    EXPECT_TRUE(contains(args, {"-flags", "+bitexact"}));
    EXPECT_TRUE(contains(args, {"-vf", "fps=15,scale=320:240:flags=lanczos,setsar=1", "-fps_mode", "vfr", "-pix_fmt", "yuv420p"}));
    for (const char* stretching : {"-s", "-aspect", "-r"})
        EXPECT_EQ(std::count(args.begin(), args.end(), stretching), 0) << stretching;
    EXPECT_TRUE(contains(args, {"-c:v", "libx264", "-profile:v", "baseline", "-level:v", "1.3", "-refs", "1"}));
    EXPECT_TRUE(contains(args, {"-maxrate", "768k", "-bufsize", "768k"}));
    EXPECT_TRUE(contains(args, {"-rc_init_occupancy", "192k"})) << "a clip of unknown length starts on a quarter-full buffer";
    EXPECT_TRUE(contains(args, {"-movflags", "+faststart", "-f", "mp4", "file:out.mp4"}));
    EXPECT_TRUE(contains(args, {"-i", "file:in.avi", "-y"}));
    EXPECT_TRUE(contains(args, {"-nostdin"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-passlogfile"), 0);
}

TEST(translateEncode, PassesKeepTheirStatisticsApartAndTheFirstHasNoAudio)
{
    const std::string twoPass = std::string(kOnePass).replace(std::string(kOnePass).find(" -flags"), 0, " -pass 1 -an");
    const auto first = translated(encode(twoPass), "/tmp/pass-Xa81Kq/stats");
    EXPECT_TRUE(contains(first, {"-pass", "1", "-passlogfile", "/tmp/pass-Xa81Kq/stats"}));
    EXPECT_TRUE(contains(first, {"-an"}));
    EXPECT_FALSE(contains(first, {"-c:a"}));

    std::string secondLine = twoPass;
    secondLine.replace(secondLine.find("-pass 1 -an"), 11, "-pass 2");
    const auto second = translated(encode(secondLine), "/tmp/pass-Xa81Kq/stats");
    EXPECT_TRUE(contains(second, {"-pass", "2", "-passlogfile", "/tmp/pass-Xa81Kq/stats"}));
    EXPECT_FALSE(contains(second, {"-an"}));
    EXPECT_TRUE(contains(second, {"-c:a", "aac"}));
    EXPECT_FALSE(contains(second, {"-rc_init_occupancy"})) << "two passes plan a clip of unknown length themselves";
}

// The rate asked for, unless that is at the class's cap: then a little under it.
TEST(translateEncode, AimsUnderTheClassCap)
{
    struct Case {
        int width, height, kbps;
        const char* target;
        const char* cap;
    };
    const Case cases[] = {
        {320, 240, 512, "512k", "768k"},   {320, 240, 768, "744k", "768k"},   {640, 480, 1500, "1455k", "1500k"},
        {640, 480, 1400, "1400k", "1500k"}, {1280, 720, 2500, "2425k", "2500k"}, {640, 480, 2500, "2425k", "2500k"},
    };
    for (const auto& c : cases) {
        const auto args = translated(request(c.width, c.height, Codec::H264, c.kbps));
        EXPECT_EQ(valueAfter(args, "-b:v"), c.target) << c.width << "x" << c.height << " " << c.kbps;
        EXPECT_EQ(valueAfter(args, "-maxrate"), c.cap) << c.width << "x" << c.height << " " << c.kbps;
    }
}

// With the clip's length known, what the buffer holds at the start plus the peak rate over the clip stays
// within the class's cap, so no clip can average above it; a long clip starts 0.9 full at nearly the cap.
TEST(rateControl, NoClipCanAverageAboveItsCap)
{
    struct Case {
        int width, height;
        Codec codec;
        int kbps, pass;
        double seconds;
        const char* start;
        const char* peak;
        const char* target;
    };
    const Case cases[] = {
        {640, 480, Codec::H264, 1500, 0, 4, "1350k", "1162k", "1162k"},  // a short clip pays a full start with its peak
        {640, 480, Codec::H264, 1500, 0, 1, "375k", "1125k", "1125k"},   // a shorter one starts lower
        {1280, 720, Codec::H264, 2500, 0, 1.92, "1200k", "1875k", "1875k"},
        {640, 480, Codec::H264, 1500, 2, 600, "1350k", "1497k", "1497k"}, // long: nearly the cap; two passes alike
        {320, 240, Codec::H264, 512, 0, 60, "691k", "756k", "512k"},      // a rate asked under the cap is kept
        {640, 480, Codec::Mpeg4, 2500, 0, 2, "1179k", "1910k", "1852k"},  // MPEG-4 keeps a margin under its peak
    };
    for (const auto& c : cases) {
        EncodeRequest r = request(c.width, c.height, c.codec, c.kbps);
        r.pass = c.pass;
        SourceInfo info = kPlainSource;
        info.seconds = c.seconds;
        const auto args = translated(r, c.pass ? "/tmp/pass/stats" : "", info);
        EXPECT_EQ(valueAfter(args, "-rc_init_occupancy"), c.start) << c.seconds << " s";
        EXPECT_EQ(valueAfter(args, "-maxrate"), c.peak) << c.seconds << " s";
        EXPECT_EQ(valueAfter(args, "-b:v"), c.target) << c.seconds << " s";
        EXPECT_FALSE(contains(args, {"-x264-params"}));
    }
    for (const auto& [width, height, codec, kbps] : {std::tuple{320, 240, Codec::H264, 768}, {640, 480, Codec::H264, 1500},
                                                     {1280, 720, Codec::H264, 2500}, {480, 320, Codec::Mpeg4, 2500}})
        for (const double seconds : {0.01, 0.04, 0.5, 1.0, 2.0, 3.0, 3.7, 4.0, 10.0, 59.9, 7200.0}) {
            const EncodeRequest r = request(width, height, codec, kbps);
            const VideoPlan video = planVideo(r);
            const RateControl rate = rateControl(r, video, seconds);
            EXPECT_GT(rate.bufferStartKbits, 0);
            EXPECT_LE(rate.bufferStartKbits, 0.9 * video.bufferKbits);
            EXPECT_EQ(rate.bufferKbits, video.bufferKbits);
            EXPECT_LE(rate.targetKbps, rate.maxRateKbps);
            EXPECT_LE(rate.bufferStartKbits + rate.maxRateKbps * seconds, video.maxRateKbps * seconds)
                << width << "x" << height << ", " << seconds << " s";
            EXPECT_GE(rate.maxRateKbps, video.maxRateKbps * 3 / 4) << "a short clip keeps most of its peak";
        }
}

// The run reads a pass's progress from standard output and its messages, with their level, from
// standard error; the thumbnail run stays quiet.
TEST(translateEncode, ConversionReportsProgressAndTaggedMessages)
{
    const auto args = translated(encode(kOnePass));
    const auto input = std::find(args.begin(), args.end(), "-i");
    ASSERT_NE(input, args.end());
    const std::vector<std::string> beforeInput(args.begin(), input);
    EXPECT_TRUE(contains(beforeInput, {"-loglevel", "level+info", "-progress", "pipe:1"}));
    EXPECT_TRUE(contains(beforeInput, {"-protocol_whitelist", "file"}));
    EXPECT_TRUE(contains(beforeInput, {"-nostats"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-loglevel"), 1);

    const auto thumbnail = translateThumbnail({"in.avi", "/run/user/1/_thumb.jpg"});
    EXPECT_TRUE(contains(thumbnail, {"-loglevel", "error"}));
    EXPECT_FALSE(contains(thumbnail, {"-progress"}));
    EXPECT_TRUE(contains(thumbnail, {"-nostats"}));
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

TEST(mayBeReadAsPattern, NamesThePictureSequenceReaderWouldExpand)
{
    struct Case {
        const char* name;
        bool pattern;
    };
    const Case cases[] = {
        {"pic%d.jpg", true},   {"/v/pic%03d.png", true}, {"100%.avi", true},   {"pic*.jpg", true},
        {"pic?.jpg", true},    {"pic[12].jpg", true},    {"pic{1,2}.jpg", true}, {"clip.avi", false},
        {"/v/my clip (2).mp4", false}, {"ビデオ.mkv", false}, {"-y.avi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayBeReadAsPattern(c.name), c.pattern) << c.name;
}

TEST(translateEncode, Mpeg4IsSimpleProfileWithoutBFrames)
{
    const auto args = translated(request(480, 320, Codec::Mpeg4, 1000));
    EXPECT_TRUE(contains(args, {"-c:v", "mpeg4"}));
    EXPECT_TRUE(contains(args, {"-bf", "0"}));
    EXPECT_FALSE(contains(args, {"-c:v", "libx264"}));
}

TEST(translateThumbnail, OnePictureNeverOverwriting)
{
    const auto args = translateThumbnail({"movie:1.avi", "/opt/conv/_thumb.jpg"});
    EXPECT_TRUE(contains(args, {"-ss", "5", "-i", "file:movie:1.avi"}));
    EXPECT_TRUE(contains(args, {"-n"}));
    EXPECT_FALSE(contains(args, {"-y"}));
    EXPECT_TRUE(contains(args, {"-frames:v", "1", "-vf", fitPictureFilter(80, 60, "4:3"), "-c:v", "mjpeg"}));
    EXPECT_TRUE(contains(args, {"-update", "1", "-f", "image2", "file:/opt/conv/_thumb.jpg"}));
    EXPECT_TRUE(contains(args, {"-nostdin"}));
}

TEST(localFileName, NoNameReadsAsProtocolOrOption)
{
    EXPECT_EQ(localFileName("movie:1.avi"), "file:movie:1.avi");
    EXPECT_EQ(localFileName("-y"), "file:-y");
    EXPECT_EQ(localFileName("/v/http://x.avi"), "file:/v/http://x.avi");
}

TEST(mpeg4SecondPassReachable, JudgesFromTheFirstPassAtTheCoarsestQuantiser)
{
    // Two frames at quantiser 3 (354 lambda): at quantiser 31 about 31000 bits, one second at 2 fps.
    const std::string statistics =
        "in:0 out:0 type:1 q:354 itex:300000 ptex:0 mv:0 misc:500 fcode:1 bcode:1 mc-var:0 var:1 icount:80 skipcount:0 hbits:106;\n"
        "in:1 out:1 type:2 q:354 itex:0 ptex:0 mv:100 misc:400 fcode:1 bcode:1 mc-var:0 var:1 icount:0 skipcount:0 hbits:54;\n";
    EXPECT_TRUE(mpeg4SecondPassReachable(statistics, 48, 2));
    EXPECT_FALSE(mpeg4SecondPassReachable(statistics, 32, 2));
    EXPECT_FALSE(mpeg4SecondPassReachable(statistics, 48, 4)); // the same frames in half the time
    EXPECT_TRUE(mpeg4SecondPassReachable("", 48, 2));
    EXPECT_TRUE(mpeg4SecondPassReachable("not statistics at all", 48, 2));
}

} // namespace

namespace {

// ---- sources: what the adapter makes of what the input holds ---------------------------------------

// The picture is fitted inside the preset's frame in square pixels, never enlarged and never raised in
// frame rate; an interlaced picture, and only a confirmed one, is deinterlaced before scaling.
TEST(planSource, FitsDeinterlacesAndLimitsTheRate)
{
    struct Case {
        const char* source;
        SourceInfo info;
        int sizeIndex; // the preset's frame
        int presetRate;
        int width, height;
        Deinterlace deinterlace;
        int reducedRate;
    };
    const Case cases[] = {
        {"16:9 in a 4:3 frame: no bars", video(640, 360, 30), 1, 30, 320, 180, Deinterlace::None, 0},
        {"4:3 in the 3:2 frame, square pixels", video(640, 480, 30), 5, 30, 426, 320, Deinterlace::None, 0},
        {"rounded to the nearest even side", video(640, 480, 30), 3, 30, 214, 160, Deinterlace::None, 0},
        {"small source in the 720p frame: not enlarged", video(320, 240, 15), 7, 30, 320, 240, Deinterlace::None, 0},
        {"odd sides, not enlarged", video(321, 241, 25), 2, 30, 320, 240, Deinterlace::None, 0},
        {"anamorphic 16:9 narrows its height", withShape(video(480, 360, 30), 4, 3), 5, 30, 480, 270, Deinterlace::None, 0},
        {"portrait phone stands upright", withShape(video(1920, 1080, 30), 1, 1, -90), 5, 30, 180, 320, Deinterlace::None, 0},
        {"upside down keeps its sides", withShape(video(640, 360, 30), 1, 1, 180), 1, 30, 320, 180, Deinterlace::None, 0},
        {"60 fps brought to 30", video(1280, 720, 60), 7, 30, 1280, 720, Deinterlace::None, 30},
        {"29.97 under 30 is not faster", video(640, 480, 30000.0 / 1001), 2, 30, 640, 480, Deinterlace::None, 0},
        {"25p under a 15 fps preset", video(640, 480, 25), 1, 15, 320, 240, Deinterlace::None, 15},
        {"unknown rate is limited", video(640, 480, 0), 1, 15, 320, 240, Deinterlace::None, 15},
        {"PAL 576i, top field first", withFields(withShape(video(720, 576, 25, "tt"), 16, 15), 90, 2, 8), 2, 30, 640, 480,
         Deinterlace::TopFieldFirst, 0},
        {"NTSC 480i, bottom field first, unflagged", withFields(withShape(video(720, 480, 30000.0 / 1001, "unknown"), 8, 9), 1, 70, 20), 6, 30,
         640, 480, Deinterlace::BottomFieldFirst, 0},
        {"flagged interlaced, progressive in fact", withFields(video(720, 576, 25, "tt"), 3, 0, 110), 2, 30, 600, 480, Deinterlace::None, 0},
        {"flagged interlaced, nothing judged", withFields(video(720, 576, 25, "tt"), 0, 0, 0), 2, 30, 600, 480, Deinterlace::None, 0},
        {"flagged interlaced, idet not run", video(720, 576, 25, "bb"), 2, 30, 600, 480, Deinterlace::None, 0},
        {"flagged progressive is never deinterlaced", withFields(video(720, 576, 25), 90, 0, 0), 2, 30, 600, 480, Deinterlace::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EncodeRequest r = request(kFrameSizes[std::size_t(c.sizeIndex)].width, kFrameSizes[std::size_t(c.sizeIndex)].height,
                                  Codec::H264, 1000, c.presetRate);
        const SourcePlan plan = planSource(r, c.info);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(plan.deinterlace, c.deinterlace);
        EXPECT_EQ(plan.reducedRate, c.reducedRate);

        const std::string filter = valueAfter(translateEncode(r, plan, ""), "-vf");
        const auto scale = filter.find("scale=");
        EXPECT_EQ(filter.find("bwdif") < scale, c.deinterlace != Deinterlace::None) << filter;
        EXPECT_EQ(filter.find("fps=") < scale, c.reducedRate != 0) << filter;
        EXPECT_TRUE(filter.ends_with(",setsar=1")) << filter;
        // The level fits the picture actually written.
        EXPECT_EQ(plan.video.level, planVideo(r, c.width, c.height).level);
        EXPECT_EQ(plan.video.maxRateKbps, planVideo(r).maxRateKbps) << "the rate cap stays the preset's class";
    }
}

TEST(planSource, UnreadableSourceStillConverts)
{
    SourceInfo unknown;
    unknown.size = 10;
    const EncodeRequest r = encode(kOnePass);
    const SourcePlan plan = planSource(r, unknown);
    EXPECT_EQ(plan.width, 0);
    EXPECT_EQ(plan.reducedRate, 15);
    ASSERT_EQ(plan.notices.size(), 1u);
    const auto args = translateEncode(r, plan, "");
    EXPECT_TRUE(contains(args, {"-sn", "-dn"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-map"), 0);
    const std::string filter = valueAfter(args, "-vf");
    EXPECT_TRUE(filter.starts_with("fps=15,scale=w='")) << filter;
    EXPECT_NE(filter.find("min(1,min(320/(iw*min(1,sar)),240/(ih*min(1,1/sar))))"), std::string::npos) << filter;
}

// The sound marked default (else the first), every text subtitle as mov_text, no picture subtitle; the
// first of two passes takes the picture only.
TEST(planSource, KeepsTheDefaultSoundAndTextSubtitles)
{
    SourceInfo info = video(640, 480, 25);
    info.videoStream = 1; // a cover picture or a data stream may come first
    info.audio = {{2, false}, {3, true}};
    info.subtitles = {{4, "subrip"}, {5, "hdmv_pgs_subtitle"}, {6, "ass"}, {7, "dvd_subtitle"}, {8, "webvtt"}};
    const EncodeRequest single = encode(kOnePass);
    const SourcePlan plan = planSource(single, info);
    EXPECT_EQ(plan.audioStream, 3);
    EXPECT_EQ(plan.subtitleStreams, (std::vector<int>{4, 6, 8}));
    ASSERT_EQ(plan.notices.size(), 2u);
    EXPECT_NE(plan.notices[0].find("hdmv_pgs_subtitle"), std::string::npos) << plan.notices[0];
    EXPECT_NE(plan.notices[1].find("dvd_subtitle"), std::string::npos) << plan.notices[1];
    const auto args = translateEncode(single, plan, "");
    EXPECT_TRUE(contains(args, {"-map", "0:1", "-map", "0:3", "-map", "0:4", "-map", "0:6", "-map", "0:8"}));
    EXPECT_TRUE(contains(args, {"-c:s", "mov_text"}));
    EXPECT_FALSE(contains(args, {"-sn"}));

    info.audio = {{2, false}, {3, false}};
    EXPECT_EQ(planSource(single, info).audioStream, 2);

    const std::string firstLine = std::string(kOnePass).replace(std::string(kOnePass).find(" -flags"), 0, " -pass 1 -an");
    const EncodeRequest first = encode(firstLine);
    const SourcePlan firstPlan = planSource(first, info);
    EXPECT_TRUE(firstPlan.notices.empty()) << "the notices come once, with the pass that writes the result";
    const auto firstArgs = translateEncode(first, firstPlan, "");
    EXPECT_EQ(std::count(firstArgs.begin(), firstArgs.end(), "-map"), 1);
    EXPECT_FALSE(contains(firstArgs, {"-c:s"}));
    EXPECT_EQ(valueAfter(firstArgs, "-vf"), valueAfter(args, "-vf")) << "both passes see the same frames";
}

TEST(sourceTag, NamesSizeTimeAndTheInputAsGiven)
{
    SourceInfo info;
    info.size = 123456789012;
    info.mtimeSeconds = 1700000000;
    info.mtimeNanoseconds = 5000;
    EXPECT_EQ(sourceTag("clips/a b.avi", info), "velmora-source size=123456789012 mtime=1700000000.000005000 path=clips/a b.avi");
    const EncodeRequest r = encode(kOnePass);
    for (const int pass : {0, 1}) {
        EncodeRequest p = r;
        p.pass = pass;
        EXPECT_TRUE(contains(translateEncode(p, planSource(p, info), ""), {"-metadata", "comment=" + sourceTag("in.avi", info)}));
    }
}

TEST(readProbe, ReadsWhatFfprobeWrites)
{
    // ffprobe 5.1 "-of flat" on a file with a cover picture, two sound tracks and two subtitles.
    const std::string flat =
        "streams.stream.0.index=0\n"
        "streams.stream.0.codec_name=\"mjpeg\"\n"
        "streams.stream.0.codec_type=\"video\"\n"
        "streams.stream.0.width=600\n"
        "streams.stream.0.height=600\n"
        "streams.stream.0.disposition.default=0\n"
        "streams.stream.0.disposition.attached_pic=1\n"
        "streams.stream.1.index=1\n"
        "streams.stream.1.codec_name=\"h264\"\n"
        "streams.stream.1.codec_type=\"video\"\n"
        "streams.stream.1.width=1920\n"
        "streams.stream.1.height=1080\n"
        "streams.stream.1.sample_aspect_ratio=\"N/A\"\n"
        "streams.stream.1.field_order=\"tt\"\n"
        "streams.stream.1.r_frame_rate=\"50/1\"\n"
        "streams.stream.1.avg_frame_rate=\"25/1\"\n"
        "streams.stream.1.disposition.default=1\n"
        "streams.stream.1.disposition.attached_pic=0\n"
        "streams.stream.1.side_data_list.side_data.0.rotation=-90\n"
        "streams.stream.2.index=2\n"
        "streams.stream.2.codec_name=\"aac\"\n"
        "streams.stream.2.codec_type=\"audio\"\n"
        "streams.stream.2.disposition.default=0\n"
        "streams.stream.2.duration=\"3.000000\"\n"
        "streams.stream.3.index=3\n"
        "streams.stream.3.codec_name=\"ac3\"\n"
        "streams.stream.3.codec_type=\"audio\"\n"
        "streams.stream.3.disposition.default=1\n"
        "streams.stream.4.index=4\n"
        "streams.stream.4.codec_name=\"subrip\"\n"
        "streams.stream.4.codec_type=\"subtitle\"\n"
        "streams.stream.4.width=\"N/A\"\n"
        "streams.stream.5.index=5\n"
        "streams.stream.5.codec_name=\"dvd_subtitle\"\n"
        "streams.stream.5.codec_type=\"subtitle\"\n"
        "format.duration=\"N/A\"\n";
    SourceInfo info;
    readProbe(flat, info);
    EXPECT_TRUE(info.probed);
    EXPECT_EQ(info.videoStream, 1);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.sarNumerator, 0) << "N/A is no pixel shape";
    EXPECT_EQ(info.rotation, -90);
    EXPECT_DOUBLE_EQ(info.frameRate, 25);
    EXPECT_EQ(info.fieldOrder, "tt");
    EXPECT_EQ(info.seconds, 0) << "the sound's length is not the picture's";
    ASSERT_EQ(info.audio.size(), 2u);
    EXPECT_EQ(info.audio[1].index, 3);
    EXPECT_TRUE(info.audio[1].isDefault);
    ASSERT_EQ(info.subtitles.size(), 2u);
    EXPECT_EQ(info.subtitles[1].codec, "dvd_subtitle");
    EXPECT_FALSE(needsFieldCheck(info)) << "a quarter-turned picture is turned before any filter";

    SourceInfo anamorphic;
    readProbe("streams.stream.0.index=0\nstreams.stream.0.codec_type=\"video\"\nstreams.stream.0.width=720\n"
              "streams.stream.0.height=576\nstreams.stream.0.sample_aspect_ratio=\"16:15\"\n"
              "streams.stream.0.field_order=\"unknown\"\nstreams.stream.0.avg_frame_rate=\"0/0\"\n"
              "streams.stream.0.r_frame_rate=\"25/1\"\nstreams.stream.0.tags.rotate=\"180\"\n"
              "streams.stream.0.duration=\"N/A\"\nstreams.stream.0.tags.DURATION=\"00:01:02.500000000\"\n"
              "format.duration=\"62.600000\"\n",
              anamorphic);
    EXPECT_EQ(anamorphic.sarNumerator, 16);
    EXPECT_EQ(anamorphic.sarDenominator, 15);
    EXPECT_DOUBLE_EQ(anamorphic.frameRate, 25);
    EXPECT_EQ(anamorphic.rotation, 180);
    EXPECT_DOUBLE_EQ(anamorphic.seconds, 62.5) << "the shortest length the file tells";
    EXPECT_TRUE(needsFieldCheck(anamorphic));

    SourceInfo nothing;
    readProbe("", nothing);
    EXPECT_FALSE(nothing.probed);
    EXPECT_FALSE(needsFieldCheck(nothing));
}

// The second pass takes what the first learned only while the input is the same file as it was then.
TEST(readLearnedRecord, TakesTheFirstPassesFindingsForTheSameInputOnly)
{
    SourceInfo first;
    first.size = 4096;
    first.mtimeSeconds = 1700000000;
    first.mtimeNanoseconds = 5;
    const std::string flat = "streams.stream.0.index=0\nstreams.stream.0.codec_type=\"video\"\nstreams.stream.0.width=720\n"
                             "streams.stream.0.height=576\nstreams.stream.0.field_order=\"tt\"\nformat.duration=\"2.000000\"\n";
    readProbe(flat, first);
    first.fieldsMeasured = true;
    first.fields = {40, 1, 2, 7};
    const std::string record = learnedRecord("/videos/in.avi", first, flat);

    struct Case {
        const char* what;
        long long size, seconds;
        long nanoseconds;
        std::string text;
        bool taken;
        std::string input = "/videos/in.avi";
    };
    const Case cases[] = {
        {"the same file", 4096, 1700000000, 5, record, true},
        {"grown since", 4097, 1700000000, 5, record, false},
        {"written since", 4096, 1700000000, 6, record, false},
        {"no record", 4096, 1700000000, 5, flat, false},
        {"cut short", 4096, 1700000000, 5, record.substr(0, 30), false},
        {"another input", 4096, 1700000000, 5, record, false, "/videos/other.avi"},
    };
    for (const auto& c : cases) {
        SourceInfo second;
        second.size = c.size;
        second.mtimeSeconds = c.seconds;
        second.mtimeNanoseconds = c.nanoseconds;
        EXPECT_EQ(readLearnedRecord(c.text, c.input, second), c.taken) << c.what;
        EXPECT_EQ(second.probed, c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(second.width, 720);
            EXPECT_EQ(second.fieldOrder, "tt");
            EXPECT_DOUBLE_EQ(second.seconds, 2);
            EXPECT_TRUE(second.fieldsMeasured);
            EXPECT_EQ(second.fields.topFirst, 40);
            EXPECT_EQ(second.fields.undetermined, 7);
            EXPECT_EQ(planSource(request(640, 480, Codec::H264, 1500), second).deinterlace,
                      planSource(request(640, 480, Codec::H264, 1500), first).deinterlace);
        }
    }
}

TEST(readFieldCount, TakesTheLastMultiFrameVerdict)
{
    const std::string messages =
        "[Parsed_idet_0 @ 0x55] [info] Repeated Fields: Neither:   101 Top:     0 Bottom:     0\n"
        "[Parsed_idet_0 @ 0x55] [info] Single frame detection: TFF:    61 BFF:     0 Progressive:     9 Undetermined:    31\n"
        "[Parsed_idet_0 @ 0x55] [info] Multi frame detection: TFF:    88 BFF:     1 Progressive:     4 Undetermined:     8\n";
    FieldCount count;
    ASSERT_TRUE(readFieldCount(messages, count));
    EXPECT_EQ(count.topFirst, 88);
    EXPECT_EQ(count.bottomFirst, 1);
    EXPECT_EQ(count.progressive, 4);
    EXPECT_EQ(count.undetermined, 8);
    EXPECT_FALSE(readFieldCount("[info] no verdict here\n", count));
}

// The dry run's line goes back through a shell as the same words.
TEST(shellLine, AShellReadsBackTheSameWords)
{
    const std::vector<std::string> words{"/usr/bin/ffmpeg", "-vf", "fps=15,scale=w='max(2,2*trunc(iw/2))'", "a b",
                                         "it's", "line\nbreak\x01\t'\\", "$HOME", "`x`", "back\\slash", "", "ビデオ.avi", "-metadata",
                                         "comment=velmora-source size=1 mtime=2.000000003 path=x y"};
    const std::string line = shellLine(words);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    std::string script = "printf '%s\\0' " + line.substr(line.find(' ') + 1);
    const std::string command = "bash -c " + shellLine({script});
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);
    std::vector<std::string> back;
    for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        back.push_back(output.substr(start, end - start));
    EXPECT_EQ(back, std::vector<std::string>(words.begin() + 1, words.end())) << line;
}

} // namespace
