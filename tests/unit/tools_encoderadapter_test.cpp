// The encoder adapter: the command lines it takes, what it keeps of the source between passes, and the
// printed call.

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

// Splits on each single space and keeps empty words: "a  b" gives "a", "", "b". "a " gives "a", ""
// because the loop still runs when start equals the length. "" gives one empty word.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto blank = text.find(' ', start);
        // When no blank is left, blank is npos, so the substring runs to the end of the text.
        words.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return words;
}

// Every command line the converter can build is one the adapter takes, with the values it carries.
TEST(parseArguments, AcceptsEveryCommandLineTheConverterBuilds)
{
    // Covers every frame size, every codec and three pass settings. Pass 0 means a single-pass
    // encode: it is built with pass number 1 and twoPasses off, and the adapter must read it back
    // as pass 0.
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
                // Cycles the sample rate index with the frame size index, so different sizes come
                // paired with different rates without adding a fourth loop.
                s.sampleRateIndex = int(size % kSampleRates.size());
                // Both paths contain a space. They must come back whole because the adapter
                // receives the argument vector, not the joined text.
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
                // Only the name "MPEG4" maps to Codec::Mpeg4; every other codec name is expected
                // to parse as H264.
                EXPECT_EQ(r.codec, codec == "MPEG4" ? Codec::Mpeg4 : Codec::H264);
                EXPECT_EQ(r.videoKbps, 2500);
                EXPECT_EQ(r.frameRate, 30);
                EXPECT_EQ(r.audioKbps, 160);
                EXPECT_EQ(r.sampleRate, kSampleRates[size % kSampleRates.size()]);
            }
    // The input starts with a dash, and it must still be read as the file name rather than an
    // option. The output is "_thumb.jpg" inside the given folder.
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
    // Each line must be refused, and the error must contain the text in mentions. That is usually
    // the quoted word where parsing stopped, or a phrase such as "the end" when the words ran out.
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
        // An empty case needs an empty vector, because split("") would give one empty word
        // instead.
        const ParseResult parsed = parseArguments(c.line[0] ? split(c.line) : std::vector<std::string>{});
        ASSERT_FALSE(parsed.ok()) << c.line;
        EXPECT_NE(parsed.error().find(c.mentions), std::string::npos) << c.line << " -> " << parsed.error();
        // Every refusal message must fit on one line.
        EXPECT_EQ(parsed.error().find('\n'), std::string::npos);
    }
}

TEST(parseArguments, RefusalNamesAnAwkwardArgumentOnOneLine)
{
    // The last argument holds a raw newline. The error must quote it with the newline written as a
    // backslash and "n", so the message stays on one line.
    const ParseResult parsed = parseArguments({"-i", "in.avi", "-y", "-flags", "bitexact", "-s", "a\nb"});
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("\"a\\nb\""), std::string::npos) << parsed.error();
}

TEST(mayBeReadAsPattern, NamesThePictureSequenceReaderWouldExpand)
{
    struct Case {
        const char* name;
        bool pattern;
    };
    // A printf-style "%d" or a bare "%", and the glob characters *, ?, [] and {}, all count as
    // patterns. Spaces, parentheses, non-ASCII text and a leading dash do not.
    const Case cases[] = {
        {"pic%d.jpg", true},   {"/v/pic%03d.png", true}, {"100%.avi", true},   {"pic*.jpg", true},
        {"pic?.jpg", true},    {"pic[12].jpg", true},    {"pic{1,2}.jpg", true}, {"clip.avi", false},
        {"/v/my clip (2).mp4", false}, {"ビデオ.mkv", false}, {"-y.avi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayBeReadAsPattern(c.name), c.pattern) << c.name;
}

TEST(readFieldCount, TakesEachIdetsLastVerdict)
{
    const std::string messages =
        "[Parsed_idet_0 @ 0x55] [info] Repeated Fields: Neither:   101 Top:     0 Bottom:     0\n"
        "[Parsed_idet_0 @ 0x55] [info] Single frame detection: TFF:    61 BFF:     0 Progressive:     9 Undetermined:    31\n"
        "[Parsed_idet_0 @ 0x55] [info] Multi frame detection: TFF:    88 BFF:     1 Progressive:     4 Undetermined:     8\n";
    // The fields come from the multi-frame line (TFF 88, BFF 1, progressive 4, undetermined 8),
    // then the repeated-field line (top 0, bottom 0, neither 101). The single-frame counts of the
    // main filter are not kept.
    EXPECT_EQ(readFieldCount(messages), (FieldCount{88, 1, 4, 8, 0, 0, 101}));
    const std::string telecined =
        "[Parsed_idet_0 @ 0x55] [info] Repeated Fields: Neither:    75 Top:    22 Bottom:    23\n"
        "[Parsed_idet_0 @ 0x55] [info] Multi frame detection: TFF:   116 BFF:     0 Progressive:     4 Undetermined:     0\n";
    EXPECT_EQ(readFieldCount(telecined), (FieldCount{116, 0, 4, 0, 22, 23, 75}));
    // A log with no idet verdict gives an empty result, not zero counts.
    EXPECT_FALSE(readFieldCount("[info] no verdict here\n"));

    // The one-sided idet's counts are its own frame by frame, whichever of the two ends last. Its multi-frame
    // verdict keeps an order through the frames it cannot judge: true interlaced video (Megamind's frames as
    // the fields of 25i, top first) read one-sided in 1 frame of 100 and so in 99 by that verdict.
    const std::string outOfStep =
        "[Parsed_idet_0 @ 0x55] [info] Repeated Fields: Neither:    97 Top:     2 Bottom:     1\n"
        "[Parsed_idet_0 @ 0x55] [info] Multi frame detection: TFF:   100 BFF:     0 Progressive:     0 Undetermined:     0\n"
        "[idet@oneSided @ 0x56] [info] Repeated Fields: Neither:    96 Top:     3 Bottom:     1\n"
        "[idet@oneSided @ 0x56] [info] Single frame detection: TFF:    89 BFF:     1 Progressive:     0 Undetermined:    10\n"
        "[idet@oneSided @ 0x56] [info] Multi frame detection: TFF:    98 BFF:     1 Progressive:     0 Undetermined:     1\n";
    // The main filter supplies the first seven values. The one-sided filter adds only its
    // single-frame TFF 89 and BFF 1, and its own multi-frame and repeated-field lines are dropped.
    EXPECT_EQ(readFieldCount(outOfStep), (FieldCount{100, 0, 0, 0, 2, 1, 97, 89, 1}));
    const std::string trueInterlaced =
        "[Parsed_idet_0 @ 0x55] [info] Multi frame detection: TFF:   100 BFF:     0 Progressive:     0 Undetermined:     0\n"
        "[idet@oneSided @ 0x56] [info] Single frame detection: TFF:     1 BFF:     0 Progressive:     6 Undetermined:    93\n"
        "[idet@oneSided @ 0x56] [info] Multi frame detection: TFF:    99 BFF:     0 Progressive:     0 Undetermined:     1\n";
    // Only the one-sided single-frame TFF 1 and BFF 0 are appended. Its multi-frame 99 would
    // wrongly suggest a true one-sided verdict.
    EXPECT_EQ(readFieldCount(trueInterlaced), (FieldCount{100, 0, 0, 0, 0, 0, 0, 1, 0}));
    const std::string firstEndsLast =
        "[idet@oneSided @ 0x56] [info] Single frame detection: TFF:     0 BFF:     0 Progressive:    88 Undetermined:    12\n"
        "[Parsed_idet_0 @ 0x55] [info] Multi frame detection: TFF:   100 BFF:     0 Progressive:     0 Undetermined:     0\n";
    // When the one-sided line comes before the main verdict, the result holds only the main
    // filter's four counts.
    EXPECT_EQ(readFieldCount(firstEndsLast), (FieldCount{100, 0, 0, 0}));
    // A one-sided line alone, with no main verdict, gives no result.
    EXPECT_FALSE(readFieldCount("[idet@oneSided @ 0x56] [info] Single frame detection: TFF:  9 BFF:  0 Progressive:  0 Undetermined:  0\n"));
}

// The dry run's line goes back through a shell as the same words.
TEST(shellLine, AShellReadsBackTheSameWords)
{
    // Each word tests something a shell could change: quotes, a newline, a control byte, a tab,
    // backslashes, "$HOME", backquotes, an empty word and non-ASCII text. The first word is the
    // program.
    const std::vector<std::string> words{"/usr/bin/ffmpeg", "-vf", "fps=15,scale=w='max(2,2*trunc(iw/2))'", "a b",
                                         "it's", "line\nbreak\x01\t'\\", "$HOME", "`x`", "back\\slash", "", "ビデオ.avi", "-metadata",
                                         "comment=velmora-source size=1 mtime=2.000000003 path=x y"};
    const std::string line = shellLine(words);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // Swaps the program for printf, which prints each remaining argument ended by a NUL byte.
    // Splitting at the first space works because the program path has none.
    std::string script = "printf '%s\\0' " + line.substr(line.find(' ') + 1);
    // The whole script is quoted by shellLine once more, so bash receives it as one -c argument.
    const std::string command = "bash -c " + shellLine({script});
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    // A zero status means bash ran the script without a syntax error.
    EXPECT_EQ(::pclose(pipe), 0);
    std::vector<std::string> back;
    // Each NUL ends one argument. Empty words show up as two NULs in a row and still become an
    // entry.
    for (std::size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        back.push_back(output.substr(start, end - start));
    // The shell must return every word after the program exactly, the empty one included.
    EXPECT_EQ(back, std::vector<std::string>(words.begin() + 1, words.end())) << line;
}

} // namespace
