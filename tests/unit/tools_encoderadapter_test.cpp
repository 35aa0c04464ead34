// The encoder adapter's rules: which command lines it accepts, the device class and rate caps it chooses,
// and the ffmpeg arguments it writes for each pass and for the thumbnail.

#include "tools/EncoderAdapter.h"

#include "core/convert/CommandLine.h"
#include "core/convert/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
    const auto args = translateEncode(encode(kOnePass), "");
    for (const char* old : {"-b", "-ab", "-vcodec", "-acodec", "libfaac", "-vframes", "bitexact"})
        EXPECT_EQ(std::count(args.begin(), args.end(), old), 0) << old;
    EXPECT_TRUE(contains(args, {"-b:v", "512k"}));
    EXPECT_TRUE(contains(args, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", "64k", "-ar", "44100"}));
    EXPECT_TRUE(contains(args, {"-flags", "+bitexact"}));
    EXPECT_TRUE(contains(args, {"-vf", fitPictureFilter(320, 240, "4:3"), "-pix_fmt", "yuv420p"}));
    for (const char* stretching : {"-s", "-aspect"})
        EXPECT_EQ(std::count(args.begin(), args.end(), stretching), 0) << stretching;
    EXPECT_TRUE(contains(args, {"-c:v", "libx264", "-profile:v", "baseline", "-level:v", "1.3", "-refs", "1"}));
    EXPECT_TRUE(contains(args, {"-maxrate", "768k", "-bufsize", "768k"}));
    EXPECT_TRUE(contains(args, {"-movflags", "+faststart", "-f", "mp4", "file:out.mp4"}));
    EXPECT_TRUE(contains(args, {"-i", "file:in.avi", "-y"}));
    EXPECT_TRUE(contains(args, {"-nostdin"}));
    EXPECT_EQ(std::count(args.begin(), args.end(), "-passlogfile"), 0);
}

TEST(translateEncode, PassesKeepTheirStatisticsApartAndTheFirstHasNoAudio)
{
    const std::string twoPass = std::string(kOnePass).replace(std::string(kOnePass).find(" -flags"), 0, " -pass 1 -an");
    const auto first = translateEncode(encode(twoPass), "/tmp/pass-Xa81Kq/stats");
    EXPECT_TRUE(contains(first, {"-pass", "1", "-passlogfile", "/tmp/pass-Xa81Kq/stats"}));
    EXPECT_TRUE(contains(first, {"-an"}));
    EXPECT_FALSE(contains(first, {"-c:a"}));

    std::string secondLine = twoPass;
    secondLine.replace(secondLine.find("-pass 1 -an"), 11, "-pass 2");
    const auto second = translateEncode(encode(secondLine), "/tmp/pass-Xa81Kq/stats");
    EXPECT_TRUE(contains(second, {"-pass", "2", "-passlogfile", "/tmp/pass-Xa81Kq/stats"}));
    EXPECT_FALSE(contains(second, {"-an"}));
    EXPECT_TRUE(contains(second, {"-c:a", "aac"}));
}

// The run reads a pass's progress from standard output and its messages, with their level, from
// standard error; the thumbnail run stays quiet.
TEST(translateEncode, ConversionReportsProgressAndTaggedMessages)
{
    const auto args = translateEncode(encode(kOnePass), "");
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
    const auto args = translateEncode(request(480, 320, Codec::Mpeg4, 1000), "");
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
