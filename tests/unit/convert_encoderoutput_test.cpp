// What the run reads from the encoder: progress blocks, the length the adapter's probe found and the reason
// for a failure.

#include "core/convert/EncoderOutput.h"

#include <gtest/gtest.h>

using namespace convert;

namespace {

// Feeds a text in pieces of `piece` bytes, as a pipe may hand it over.
void feed(EncoderOutput& output, const std::string& text, std::size_t piece, bool messages)
{
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::string_view chunk = std::string_view(text).substr(at, piece);
        messages ? output.addMessages(chunk) : output.addProgress(chunk);
    }
}

const std::string kMessages = "[warning] Guessed Channel Layout for Input Stream #0.1 : mono\n"
                              "[info] Input #0, avi, from '/tmp/t.avi':\n"
                              "[info]   Duration: 00:01:02.50, start: 0.000000, bitrate: 1239 kb/s\n"
                              "[libx264 @ 0x562f5fb63600] [info] profile High, level 1.1\n"
                              "[info] Output #0, mp4, to '/tmp/t.mp4':\n";

} // namespace

TEST(EncoderOutput, PartOfThePassFromItsPositionAndItsLength)
{
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        SCOPED_TRACE(piece);
        EncoderOutput output;
        EXPECT_FALSE(output.fractionDone(62.5));
        feed(output, kMessages, piece, true);
        EXPECT_FALSE(output.fractionDone(62.5)); // no position yet
        feed(output, "frame=50\nout_time_us=15625000\nout_time_ms=15625000\nout_time=00:00:15.625000\nspeed=9.43x\nprogress=continue\n",
             piece, false);
        ASSERT_TRUE(output.fractionDone(62.5));
        EXPECT_DOUBLE_EQ(*output.fractionDone(62.5), 0.25);
        EXPECT_FALSE(output.fractionDone(std::nullopt)) << "no length, no part";
        EXPECT_DOUBLE_EQ(*output.speed(), 9.43);
        feed(output, "out_time_us=70000000\r\nprogress=continue\r\n", piece, false); // past the length
        EXPECT_DOUBLE_EQ(*output.fractionDone(62.5), 1.0);
        feed(output, "out_time_us=N/A\nspeed=N/A\nprogress=end\n", piece, false);
        EXPECT_DOUBLE_EQ(*output.fractionDone(62.5), 1.0);
        EXPECT_DOUBLE_EQ(*output.speed(), 9.43); // the last one told
    }
}

TEST(EncoderOutput, PositionInAnyOfItsForms)
{
    struct Case {
        const char* progress;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {"out_time_us=31250000\n", 0.5},
        {"out_time_ms=31250000\n", 0.5}, // ffmpeg counts microseconds here too
        {"out_time=00:00:31.250000\n", 0.5},
        {"out_time_us=-9223372036854775807\n", std::nullopt}, // before the first frame
        {"out_time=N/A\n", std::nullopt},
        {"no key at all\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EncoderOutput output;
        output.addProgress(c.progress);
        EXPECT_EQ(output.fractionDone(62.5), c.fraction) << c.progress;
    }
}

// The adapter tells how long the pass's output lasts as its probe found the input. ffmpeg's header line
// is the container's end time (34 s for 4 s of a recording that starts at 30 s): never a length. Neither
// is a notice nor a reason.
TEST(EncoderOutput, OnlyTheProbedLengthIsALength)
{
    struct Case {
        const char* what;
        const char* messages;
        bool told;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"probed, then the header", "velmora-length: 4.000000\n[info]   Duration: 00:00:34.00, start: 29.997000\n", true, 4.0},
        {"the header alone", "[info]   Duration: 00:00:34.00, start: 29.997000\n", false, std::nullopt},
        {"a length that is none", "velmora-length: nan\n[info]   Duration: 00:00:34.00\n", true, std::nullopt},
        {"zero", "velmora-length: 0\n", true, std::nullopt},
        {"nothing", "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EncoderOutput output;
        output.addMessages(c.messages);
        output.finish();
        EXPECT_EQ(output.lengthTold(), c.told) << c.what;
        EXPECT_EQ(output.probedSeconds(), c.seconds) << c.what;
        EXPECT_TRUE(output.notices().empty()) << c.what;
        EXPECT_TRUE(output.reasonLines().empty()) << c.what;
    }
}

TEST(EncoderOutput, ReasonsAreWarningsAndWorseAndUntaggedLines)
{
    EncoderOutput output;
    output.addMessages(kMessages);
    output.addMessages("[mp4 @ 0x55] [error] Could not write header\n[fatal] Unknown encoder 'foo'\n");
    output.addMessages("ffmpeg.exe: the output is the input itself\n[verbose] chatter\n[debug] more\n\n");
    output.addMessages("[error] the last line, without its end");
    EXPECT_EQ(output.reasonLines().size(), 4u); // the end of the last line is still to come
    output.finish();
    EXPECT_EQ(output.reasonLines(), (std::vector<std::string>{
                                        "[warning] Guessed Channel Layout for Input Stream #0.1 : mono",
                                        "[mp4 @ 0x55] [error] Could not write header",
                                        "[fatal] Unknown encoder 'foo'",
                                        "ffmpeg.exe: the output is the input itself",
                                        "[error] the last line, without its end",
                                    }));
}

TEST(EncoderOutput, KeepsOnlyTheLastReasonsAndBoundedLines)
{
    EncoderOutput output;
    for (int k = 1; k <= 25; ++k)
        output.addMessages("[error] problem " + std::to_string(k) + "\n");
    const auto reasons = output.reasonLines();
    ASSERT_EQ(reasons.size(), EncoderOutput::kKeptReasonLines);
    EXPECT_EQ(reasons.front(), "[error] problem 16");
    EXPECT_EQ(reasons.back(), "[error] problem 25");

    // A stream that never ends a line is cut into long lines, not kept whole.
    EncoderOutput endless;
    endless.addMessages(std::string(100'000, 'x'));
    endless.finish();
    for (const auto& line : endless.reasonLines())
        EXPECT_LE(line.size(), 16u * 1024u);
}

TEST(ParseClockTime, HoursMinutesSecondsAndAnyFractionElseNothing)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> microseconds;
    };
    const Case cases[] = {
        {"00:00:00.00", 0},
        {"00:01:02.50", 62'500'000},
        {"01:00:00.000001", 3'600'000'001},
        {"123:04:05", (123LL * 3600 + 4 * 60 + 5) * 1'000'000},
        {" 00:00:01.5 ", 1'500'000},
        {"N/A", std::nullopt},
        {"00:00", std::nullopt},
        {"00:xx:00.00", std::nullopt},
        {"00:00:00.", std::nullopt},
        {"-1:00:00.00", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseClockTime(c.text), c.microseconds) << c.text;
}

// Damaged or unreadable frames are counted, the last once the pass has ended: the result shows them
// patched or lacks them. They are no notice of the adapter's.
TEST(EncoderOutput, CountsWhatCouldNotBeDecoded)
{
    EncoderOutput output;
    output.addMessages("[mpeg4 @ 0x5] [error] ac-tex damaged at 12 5\n"
                       "[mpeg4 @ 0x5] [error] concealing 405 DC, 405 AC, 405 MV errors in P frame\n"
                       "[error] Error while decoding stream #0:0: Invalid data found when processing input\n"
                       "[error] Error while decoding stream #0:0: Invalid data found when processing input");
    EXPECT_EQ(output.damagedFrames(), 2);
    output.finish();
    EXPECT_EQ(output.damagedFrames(), 3);
    EXPECT_TRUE(output.notices().empty());

    EncoderOutput clean;
    clean.addMessages("[info] Stream mapping:\n");
    clean.finish();
    EXPECT_EQ(clean.damagedFrames(), 0);
}
