// The encoder and thumbnail command lines: output names, the worked examples byte for byte, every frame size and
// sample rate, and awkward paths kept as one argument.

#include "core/convert/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace convert;

namespace {

// Builds settings for the cases below, with the destination folder fixed at "/out". The two
// indices pick from fixed tables, as the expected strings show: frame size index 1 gives "-s
// 320x240 -aspect 4:3" and sample rate index 1 gives "-ar 44100".
EncodingSettings settings(int frameRate, int videoBitRate, int frameSizeIndex, const char* codec, int audioBitRate,
                          int sampleRateIndex, bool twoPasses = false)
{
    EncodingSettings s;
    s.frameRate = frameRate;
    s.videoBitRate = videoBitRate;
    s.frameSizeIndex = frameSizeIndex;
    s.codecName = codec;
    s.audioBitRate = audioBitRate;
    s.sampleRateIndex = sampleRateIndex;
    s.twoPasses = twoPasses;
    s.destinationFolder = "/out";
    return s;
}

// A one-pass preset: 320x240 at 4:3, 512k video at 15 frames, 64k sound at 44100. Tests use it
// when the pass number must make no difference.
const EncodingSettings kSmallH264 = settings(15, 512, 1, "LIBX264", 64, 1);

TEST(MakeOutputPath, ReplacesTheExtensionAndKeepsOnlyTheName)
{
    struct Case {
        const char* input;
        const char* folder;
        const char* expected;
    };
    // The output name is the input's last path piece with only its final extension swapped for
    // ".mp4", joined to the folder with one slash. For example, "my.holiday.wmv" becomes
    // "my.holiday.mp4", and a name with no dot just gains ".mp4".
    const Case cases[] = {
        {"/video/clip.avi", "/out", "/out/clip.mp4"},
        {"/video/my.holiday.wmv", "/out", "/out/my.holiday.mp4"},
        {"/video/clip", "/out", "/out/clip.mp4"},
        {"/video/clip.mp4", "/video", "/video/clip.mp4"},  // its own input path: the batch run guards that
        {"/video/clip.avi", "/", "/clip.mp4"},             // the root keeps its one slash
        {"/vi.deo/clip", "/out", "/out/clip.mp4"},         // a dot in a folder name is no extension
        {"/video/movie:1.avi", "/out", "/out/movie:1.mp4"}, // a colon is an ordinary character
        {"/ビデオ/旅行 の.記録.avi", "/出力", "/出力/旅行 の.記録.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeOutputPath(c.input, c.folder), c.expected) << c.input;
}

TEST(MakeOutputPath, SameNameWithAnotherExtensionMeetsTheSameOutput)
{
    // Both inputs give "/out/clip.mp4", so a batch holding the same name with two extensions sends
    // both conversions to one file.
    EXPECT_EQ(MakeOutputPath("/video/clip.avi", "/out"), MakeOutputPath("/video/clip.wmv", "/out"));
}

TEST(BuildEncoderCommandLine, EveryOptionComesOutByteForByteInItsPlace)
{
    struct Case {
        EncodingSettings settings;
        int pass;
        const char* expected;
    };
    // The pieces always come in the same order. A two-pass run puts "-pass N" straight after "-y",
    // and only pass 1 adds "-an", dropping sound from the first pass. The codec is lower-cased,
    // and the bit rates gain a "k".
    const Case cases[] = {
        {kSmallH264, 1,
         R"(ffmpeg.exe -i "/video/clip.avi" -y -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 "/out/clip.mp4")"},
        {settings(15, 512, 1, "LIBX264", 64, 1, true), 1,
         R"(ffmpeg.exe -i "/video/clip.avi" -y -pass 1 -an -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 "/out/clip.mp4")"},
        {settings(15, 512, 1, "LIBX264", 64, 1, true), 2,
         R"(ffmpeg.exe -i "/video/clip.avi" -y -pass 2 -flags bitexact -s 320x240 -aspect 4:3 -vcodec libx264 -b 512k -r 15 -acodec libfaac -ab 64k -ar 44100 "/out/clip.mp4")"},
        {settings(30, 768, 5, "MPEG4", 128, 0), 1,
         R"(ffmpeg.exe -i "/video/clip.avi" -y -flags bitexact -s 480x320 -aspect 16:9 -vcodec mpeg4 -b 768k -r 30 -acodec libfaac -ab 128k -ar 48000 "/out/clip.mp4")"},
    };
    for (const auto& c : cases) {
        // The output path comes from MakeOutputPath, so the closing "/out/clip.mp4" in each
        // expected text depends on that function too.
        const CommandLine line = BuildEncoderCommandLine("/video/clip.avi", MakeOutputPath("/video/clip.avi", "/out"),
                                                         c.pass, c.settings);
        EXPECT_EQ(line.text, c.expected);
        // The program is held apart from the arguments, yet the encoder's text starts with it. The
        // thumbnail text further down does not.
        EXPECT_EQ(line.program, "ffmpeg.exe");
    }
}

TEST(BuildEncoderCommandLine, ArgumentsHoldThePiecesWithoutQuotes)
{
    const CommandLine line = BuildEncoderCommandLine("/video/clip.avi", "/out/clip.mp4", 1,
                                                     settings(15, 512, 1, "LIBX264", 64, 1, true));
    // There are 25 pieces: the 22 of a one-pass line plus "-pass", "1" and "-an". Each path is one
    // piece with no quotes around it.
    const std::vector<std::string> expected{"-i", "/video/clip.avi", "-y", "-pass", "1", "-an", "-flags", "bitexact",
                                            "-s", "320x240", "-aspect", "4:3", "-vcodec", "libx264", "-b", "512k",
                                            "-r", "15", "-acodec", "libfaac", "-ab", "64k", "-ar", "44100",
                                            "/out/clip.mp4"};
    EXPECT_EQ(line.arguments, expected);
}

TEST(BuildEncoderCommandLine, EveryFrameSizeAndSampleRateHasItsPieces)
{
    // Indices 0 to 2 are 4:3 sizes and 3 to 7 are 16:9. The blanks at both ends make each search
    // match whole pieces only.
    const char* sizes[] = {" -s 160x120 -aspect 4:3 ", " -s 320x240 -aspect 4:3 ", " -s 640x480 -aspect 4:3 ",
                           " -s 240x160 -aspect 16:9 ", " -s 360x240 -aspect 16:9 ", " -s 480x320 -aspect 16:9 ",
                           " -s 720x480 -aspect 16:9 ", " -s 1280x720 -aspect 16:9 "};
    for (int index = 0; index < 8; ++index) {
        const auto text = BuildEncoderCommandLine("/a.avi", "/b.mp4", 1, settings(15, 512, index, "LIBX264", 64, 1)).text;
        EXPECT_NE(text.find(sizes[index]), std::string::npos) << text;
    }
    // Index 0 is the highest rate, 48000, and index 4 the lowest, 8000.
    const char* rates[] = {" -ar 48000 ", " -ar 44100 ", " -ar 22050 ", " -ar 11025 ", " -ar 8000 "};
    for (int index = 0; index < 5; ++index) {
        const auto text = BuildEncoderCommandLine("/a.avi", "/b.mp4", 1, settings(15, 512, 1, "LIBX264", 64, index)).text;
        EXPECT_NE(text.find(rates[index]), std::string::npos) << text;
    }
}

TEST(BuildEncoderCommandLine, OnePassIgnoresThePassNumber)
{
    // With twoPasses false, pass 1 and pass 2 must give identical text with no pass options.
    const auto first = BuildEncoderCommandLine("/a.avi", "/b.mp4", 1, kSmallH264);
    const auto second = BuildEncoderCommandLine("/a.avi", "/b.mp4", 2, kSmallH264);
    EXPECT_EQ(first.text, second.text);
    EXPECT_EQ(first.text.find("-pass"), std::string::npos);
    EXPECT_EQ(first.text.find("-an"), std::string::npos);
}

TEST(BuildEncoderCommandLine, CodecNameIsLowerCasedByAsciiRulesOnly)
{
    // Index 10 holds the codec in a one-pass line. Indices 0 to 9 are "-i", the input, "-y",
    // "-flags", "bitexact", "-s", the size, "-aspect", the ratio and "-vcodec".
    EXPECT_EQ(BuildEncoderCommandLine("/a", "/b", 1, settings(15, 512, 1, "MPEG4", 64, 1)).arguments.at(10), "mpeg4");
    // Non-ASCII letters are left as they are (no locale case mapping of UTF-8 bytes).
    EXPECT_EQ(BuildEncoderCommandLine("/a", "/b", 1, settings(15, 512, 1, "ÄX264", 64, 1)).arguments.at(10), "Äx264");
}

// Awkward names: the process gets each path as one argument, the text shows it between quotes as it is.
TEST(CommandLines, AwkwardPathsStayOneArgument)
{
    // Each name tests one hazard: blanks, double quotes, an apostrophe, a line end, non-ASCII
    // text, a name that looks like the "-i" option, and a colon.
    const std::string names[] = {
        "/my videos/clip one.avi", "/v/say \"hi\".avi", "/v/it's.avi", "/v/two\nlines.avi", "/ビデオ/映画.avi",
        "/v/-i.avi", "/v/movie:1.avi",
    };
    for (const auto& input : names) {
        const std::string output = MakeOutputPath(input, "/out dir");
        const auto encode = BuildEncoderCommandLine(input, output, 1, kSmallH264);
        // A one-pass line always has 22 arguments, so any path that got split would change the
        // count.
        ASSERT_EQ(encode.arguments.size(), 22u) << input;
        EXPECT_EQ(encode.arguments[1], input);
        EXPECT_EQ(encode.arguments.back(), output);
        // The 16 is the 15 characters of `ffmpeg.exe -i "` plus the closing quote. The path sits
        // between quotes exactly as given, even when it holds a quote itself.
        EXPECT_EQ(encode.text.substr(0, 16 + input.size()), "ffmpeg.exe -i \"" + input + "\"");
        EXPECT_TRUE(encode.text.ends_with(" \"" + output + "\""));

        // The thumbnail folder has a blank in it, to check that the folder also stays inside a
        // single argument.
        const auto thumbnail = BuildThumbnailParameters(input, "/opt/my conv");
        ASSERT_EQ(thumbnail.arguments.size(), 12u) << input;
        EXPECT_EQ(thumbnail.arguments[1], input);
        EXPECT_EQ(thumbnail.arguments.back(), "/opt/my conv/_thumb.jpg");
    }
}

TEST(BuildThumbnailParameters, OneSmallPictureFiveSecondsInNeverOverwriting)
{
    const CommandLine line = BuildThumbnailParameters("/video/clip.avi", "/opt/conv");
    EXPECT_EQ(line.program, "ffmpeg.exe");
    // The thumbnail text has no program name. It seeks 5 seconds in, takes one frame at 80x60 and
    // has no sound.
    EXPECT_EQ(line.text, R"(-i "/video/clip.avi" -f image2 -ss 5 -vframes 1 -s 80x60 -an "/opt/conv/_thumb.jpg")");
    const std::vector<std::string> expected{"-i", "/video/clip.avi", "-f", "image2", "-ss", "5", "-vframes", "1",
                                            "-s", "80x60", "-an", "/opt/conv/_thumb.jpg"};
    EXPECT_EQ(line.arguments, expected);
    // With no "-y", the tool is never told to overwrite an existing _thumb.jpg.
    EXPECT_EQ(line.text.find("-y"), std::string::npos);
}

TEST(thumbnailPath, LiesInTheGivenFolder)
{
    // The fixed name "_thumb.jpg" joins the folder with one slash, so the root gives "/_thumb.jpg"
    // rather than a doubled slash.
    EXPECT_EQ(thumbnailPath("/opt/conv"), "/opt/conv/_thumb.jpg");
    EXPECT_EQ(thumbnailPath("/"), "/_thumb.jpg");
}

} // namespace
