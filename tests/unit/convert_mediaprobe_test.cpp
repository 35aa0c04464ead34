// The input's probe: ffprobe's JSON answer read into one value, and the clip's length taken from it.

#include "core/convert/MediaProbe.h"
#include "core/convert/ResultCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace convert;

namespace {

// ffprobe 5.1 "-of json -show_format -show_streams -show_chapters" on a file with a cover picture, an
// HDR picture turned upright by its display matrix, two sound tracks and two subtitles (fields it writes
// and nothing reads are left out).
const char* const kRichFile = R"json({
    "streams": [
        {"index": 0, "codec_name": "mjpeg", "codec_type": "video", "width": 600, "height": 600,
         "r_frame_rate": "90000/1", "avg_frame_rate": "0/0",
         "disposition": {"default": 0, "attached_pic": 1}},
        {"index": 1, "codec_name": "hevc", "codec_type": "video", "width": 1920, "height": 1080,
         "sample_aspect_ratio": "N/A", "pix_fmt": "yuv420p10le", "color_range": "tv", "color_space": "bt2020nc",
         "color_transfer": "smpte2084", "color_primaries": "bt2020", "field_order": "tt",
         "r_frame_rate": "50/1", "avg_frame_rate": "25/1", "start_time": "0.040000", "duration": "12.000000",
         "disposition": {"default": 1, "attached_pic": 0},
         "tags": {"language": "und"},
         "side_data_list": [{"side_data_type": "Display Matrix", "displaymatrix": "...", "rotation": -90}]},
        {"index": 2, "codec_name": "aac", "codec_type": "audio", "sample_rate": "48000", "channels": 2,
         "channel_layout": "stereo", "duration": "3.000000", "disposition": {"default": 0, "attached_pic": 0},
         "tags": {"language": "eng"}},
        {"index": 3, "codec_name": "ac3", "codec_type": "audio", "sample_rate": "48000", "channels": 6,
         "channel_layout": "5.1(side)", "disposition": {"default": 1, "attached_pic": 0}, "tags": {"language": "jpn"}},
        {"index": 4, "codec_name": "subrip", "codec_type": "subtitle", "disposition": {"default": 0}},
        {"index": 5, "codec_name": "dvd_subtitle", "codec_type": "subtitle", "width": 720, "height": 576}
    ],
    "chapters": [{"id": 0, "start_time": "0.000000", "end_time": "6.000000"},
                 {"id": 1, "start_time": "6.000000", "end_time": "12.000000"}],
    "format": {"filename": "rich.mkv", "nb_streams": 6, "format_name": "matroska,webm", "start_time": "0.000000",
               "duration": "N/A", "size": "151414"}
})json";

TEST(readMediaFacts, ReadsEveryFactThePlanAndTheRunUse)
{
    const auto facts = readMediaFacts(kRichFile);
    // ASSERT here rather than EXPECT, because every later line dereferences facts and an empty
    // result must stop the test before that.
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->container, "matroska,webm");
    // The header's duration is the text "N/A", which leaves containerSeconds empty rather than
    // zero, so the clip's length checked at the end has to come from the streams.
    EXPECT_FALSE(facts->containerSeconds) << "N/A is no length";
    EXPECT_EQ(facts->chapters, 2);
    ASSERT_EQ(facts->streams.size(), 6u);

    // Stream 0 is also a video stream but has attached_pic 1, so mainVideo must pass over it and
    // return stream 1, the HEVC picture.
    const StreamFacts* video = facts->mainVideo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->index, 1) << "the cover picture is not the video";
    EXPECT_TRUE(facts->streams[0].attachedPicture);
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->height, 1080);
    // ffprobe wrote "N/A" for the sample aspect; the ratio is read as unknown and the rest of the
    // stream is still read.
    EXPECT_FALSE(video->sampleAspect.known());
    // The rotation comes from the display-matrix side data. quarterTurned holds for -90, and in
    // OddValuesAreUnknownNotWrong it does not hold for 180.
    EXPECT_EQ(video->rotation, -90);
    EXPECT_TRUE(video->quarterTurned());
    // averageRate is read from avg_frame_rate (25/1) and peakRate from r_frame_rate (50/1).
    // frameRate() prefers the average, giving 25, and falls back to the base rate only where the
    // average is 0/0.
    EXPECT_DOUBLE_EQ(video->averageRate, 25);
    EXPECT_DOUBLE_EQ(video->peakRate, 50);
    EXPECT_DOUBLE_EQ(video->frameRate(), 25);
    EXPECT_EQ(video->fieldOrder, "tt");
    EXPECT_EQ(video->pixelFormat, "yuv420p10le");
    EXPECT_EQ(video->colourPrimaries, "bt2020");
    EXPECT_EQ(video->colourTransfer, "smpte2084");
    EXPECT_EQ(video->colourMatrix, "bt2020nc");
    EXPECT_EQ(video->colourRange, "tv");
    // start_time arrives as the string "0.040000" and is stored as a number of seconds.
    EXPECT_DOUBLE_EQ(video->startSeconds, 0.04);
    EXPECT_TRUE(video->isDefault);

    // streamsOf keeps the order of the answer, so sounds[1] is stream index 3: the default 5.1
    // AC-3 track, whose sample_rate string "48000" is read as a number.
    const auto sounds = facts->streamsOf(StreamKind::Audio);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1]->index, 3);
    EXPECT_TRUE(sounds[1]->isDefault);
    EXPECT_EQ(sounds[1]->channels, 6);
    EXPECT_EQ(sounds[1]->channelLayout, "5.1(side)");
    EXPECT_EQ(sounds[1]->sampleRate, 48000);
    EXPECT_EQ(sounds[1]->language, "jpn");
    // Stream 5 has no disposition object at all and is still listed among the subtitles.
    const auto subtitles = facts->streamsOf(StreamKind::Subtitle);
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[1]->codec, "dvd_subtitle");

    // The picture tells 12 s, the first sound 3 s, the header nothing: the clip's length is the
    // picture's 12.
    ASSERT_TRUE(facts->seconds());
    EXPECT_DOUBLE_EQ(*facts->seconds(), 12) << "the picture's length, not the shorter sound's";
}

// The clip's length, from what each container tells: a stream's own span first, a Matroska end-time tag
// less the stream's start, the longest sound without a picture length, the header only where no stream
// tells.
struct LengthCase {
    // The instance name; the lambda at the end of INSTANTIATE_TEST_SUITE_P turns it into the
    // test's suffix.
    const char* name;
    const char* json;
    // The expected length, or nullopt where the case expects none.
    std::optional<double> seconds;
};

class ClipLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ClipLength, GoesByTheStreams)
{
    const auto facts = readMediaFacts(GetParam().json);
    ASSERT_TRUE(facts);
    const auto seconds = facts->seconds();
    // Presence is compared first, so a missing length fails as a plain mismatch before *seconds is
    // dereferenced; values then match within 1e-9 to allow for the rounding of subtractions such
    // as 34 - 30.
    ASSERT_EQ(seconds.has_value(), GetParam().seconds.has_value());
    if (seconds) {
        EXPECT_NEAR(*seconds, *GetParam().seconds, 1e-9);
    }
}

// Traced: matroska_starting_late gives the DURATION tag 34 less the video's start 30, which is
// 4.0. from_the_start gives 62.5 and ignores the header's 62.6. mp4 takes the video's 4.0 over the
// sound's 4.02322 and the header's 34. Sound only takes the longer 4.25 over the header's 9.0.
// With the stream at N/A the header gives 7.5. A zero stream duration with an N/A header gives
// none.
INSTANTIATE_TEST_SUITE_P(Containers, ClipLength, ::testing::Values(
    // ffmpeg -output_ts_offset 30 into Matroska: every time told is an end time.
    LengthCase{"matroska_starting_late",
               R"json({"streams": [{"index": 0, "codec_type": "video", "start_time": "30.000000", "tags": {"DURATION": "00:00:34.000000000"}},
                               {"index": 1, "codec_type": "audio", "start_time": "29.997000", "tags": {"DURATION": "00:00:34.000000000"}}],
                   "format": {"format_name": "matroska,webm", "start_time": "29.997000", "duration": "34.000000"}})json",
               4.0},
    LengthCase{"matroska_from_the_start",
               R"json({"streams": [{"index": 0, "codec_type": "video", "start_time": "0.000000", "tags": {"DURATION": "00:01:02.500000000"}}],
                   "format": {"format_name": "matroska,webm", "duration": "62.600000"}})json",
               62.5},
    // The same into MP4: the streams tell their span, the header its end time.
    LengthCase{"mp4_starting_late",
               R"json({"streams": [{"index": 0, "codec_type": "video", "start_time": "30.000000", "duration": "4.000000"},
                               {"index": 1, "codec_type": "audio", "start_time": "29.976009", "duration": "4.023220"}],
                   "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "start_time": "29.976009", "duration": "34.000000"}})json",
               4.0},
    LengthCase{"sound_only_takes_the_longest_track",
               R"json({"streams": [{"index": 0, "codec_type": "audio", "duration": "3.5"}, {"index": 1, "codec_type": "audio", "duration": "4.25"}],
                   "format": {"duration": "9.0"}})json",
               4.25},
    LengthCase{"no_stream_tells_the_header_does",
               R"json({"streams": [{"index": 0, "codec_type": "video", "duration": "N/A"}], "format": {"duration": "7.500000"}})json", 7.5},
    LengthCase{"nothing_tells",
               R"json({"streams": [{"index": 0, "codec_type": "video", "duration": "0.000000"}], "format": {"duration": "N/A"}})json",
               std::nullopt}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(readMediaFacts, NoAnswerWithoutStreams)
{
    // A read needs a JSON object with a non-empty streams array. Empty text, non-JSON, a top-level
    // array, an empty array and a missing array each give no facts, even where the header tells a
    // length.
    for (const char* answer : {"", "not json", "[]", R"json({"streams": [], "format": {}})json", R"json({"format": {"duration": "4.0"}})json"})
        EXPECT_FALSE(readMediaFacts(answer)) << answer;
}

TEST(readMediaFacts, OddValuesAreUnknownNotWrong)
{
    const auto facts = readMediaFacts(R"json({"streams": [{"index": 0, "codec_type": "video", "width": 720, "height": 576,
        "sample_aspect_ratio": "16:15", "avg_frame_rate": "0/0", "r_frame_rate": "25/1", "field_order": "unknown",
        "tags": {"rotate": "180"}, "duration": "1e999"},
        {"index": 1, "codec_type": "data", "sample_aspect_ratio": "0:1"}]})json");
    ASSERT_TRUE(facts);
    const StreamFacts& video = facts->streams[0];
    // "16:15" is kept as numerator and denominator exactly as written, not reduced or turned into
    // a double.
    EXPECT_EQ(video.sampleAspect.numerator, 16);
    EXPECT_EQ(video.sampleAspect.denominator, 15);
    EXPECT_DOUBLE_EQ(video.frameRate(), 25) << "no average: the base rate";
    // There is no side_data_list here, so the "rotate" tag's string "180" is used instead.
    EXPECT_EQ(video.rotation, 180) << "the old tag where no display matrix is given";
    EXPECT_FALSE(video.quarterTurned());
    // "1e999" is beyond a double's range; such a length is dropped rather than kept as infinite.
    EXPECT_FALSE(video.seconds) << "an endless length is none";
    // codec_type "data" maps to Other, and its "0:1" aspect, with a zero numerator, reads as
    // unknown.
    EXPECT_EQ(facts->streams[1].kind, StreamKind::Other);
    EXPECT_FALSE(facts->streams[1].sampleAspect.known());
}

// The probing program's answers come in pieces of any size: each is taken once whole, in order, and
// output in any other form ends them.
TEST(takeProbeAnswers, TakesWholeAnswersInOrder)
{
    // pieces arrive one after another; answers are expected in order; left is what stays in the
    // buffer after the last piece; wellFormed says whether every call returned true.
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> answers;
        std::string left;
        bool wellFormed;
    };
    // Framing, as these cases show it: a decimal byte count on its own line, then exactly that
    // many bytes, with the next count straight after. "0\n" is an empty answer. In the split case
    // "1" and "1\n..." join into the count 11, which {"a":"bcd"} fills exactly, and the trailing
    // "2" waits as part of the next count. In every ill-formed case shown the buffer ends empty.
    const std::vector<Case> cases{
        {"two answers at once", {"2\n{}3\nabc"}, {"{}", "abc"}, "", true},
        {"a file that is no media", {"0\n2\n{}"}, {"", "{}"}, "", true},
        {"split in the length and in the answer", {"1", "1\n{\"a\":", "\"bcd\"}2"}, {R"({"a":"bcd"})"}, "2", true},
        {"an answer holding line breaks", {"5\na\nb\nc"}, {"a\nb\nc"}, "", true},
        {"a length line still on its way", {"123456"}, {}, "123456", true},
        {"no length", {"{\"streams\": []}\n"}, {}, "", false},
        {"a length too long to be one", {"1234567890123456\n"}, {}, "", false},
        {"text after an answer", {"2\n{}oops\n"}, {"{}"}, "", false},
        {"an empty length line", {"\n"}, {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        std::vector<std::string> answers;
        bool wellFormed = true;
        // output is the shared buffer: each piece is appended, and takeProbeAnswers removes what
        // it consumed and leaves unfinished data for the next piece.
        for (const std::string& piece : c.pieces) {
            output += piece;
            // The && stops calling takeProbeAnswers after the first call that reports ill-formed
            // output; later pieces are then only appended.
            wellFormed = wellFormed && takeProbeAnswers(output, answers);
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(output, c.left);
        EXPECT_EQ(wellFormed, c.wellFormed);
    }
}

// A probe of one file counts only when it gave exactly one answer.
TEST(soleProbeAnswer, OnlyTheOneAnswerOfAOneFileProbe)
{
    // soleProbeAnswer gives "" alike for no media, no output, two answers and unframed JSON, so
    // the empty result alone does not say which of these happened.
    EXPECT_EQ(soleProbeAnswer("2\n{}"), "{}");
    EXPECT_EQ(soleProbeAnswer("0\n"), "") << "no media";
    EXPECT_EQ(soleProbeAnswer(""), "") << "no answer";
    EXPECT_EQ(soleProbeAnswer("2\n{}2\n{}"), "") << "two answers";
    EXPECT_EQ(soleProbeAnswer("{\"streams\": []}"), "") << "no framing";
}

} // namespace
