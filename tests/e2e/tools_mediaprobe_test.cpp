// velmora-probe on real files: whatever the converter reads from its answer must be what it reads from
// ffprobe's for the same file, and a file that is no media, or no file, is answered 0 without delay.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitForEnd.h"

#include "core/convert/MediaProbe.h"
#include "core/platform/Process.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace convert;
using namespace e2e;

namespace {

// The prober under test, taken from the program folder fixed at build time by VELMORA_PROGRAM_DIR.
const std::string kProber = VELMORA_PROGRAM_DIR "/velmora-probe";
// The source footage: vtest.avi and Megamind.avi are read from here in SetUpTestSuite, so the
// suite needs this folder present.
const std::string kFootage = "/usr/share/doc/opencv-doc/examples/data/";

struct ProgramRun {
    // Stays -1 when the child never started, so a failed start also fails any later check for exit
    // code 0 or 2.
    int status = -1;
    std::string output;
};

// Started from bytes, never through a QString: a file name that is not UTF-8 must reach the program as it is.
ProgramRun runBytes(const std::string& program, const std::vector<std::string>& arguments)
{
    ProgramRun run;
    platform::ChildProcess child;
    // Output is appended as the child writes it, through a reference to run, which is returned
    // only after the wait below.
    child.onStandardOutput = [&](std::string_view piece) { run.output += piece; };
    platform::StartOptions options;
    options.captureOutput = true;
    if (!child.start(program, arguments, options)) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    // A child that outlasts two minutes is reported, but its exit code is still read and returned,
    // so the caller's own checks run on what it got.
    if (!waitForEnd(child, std::chrono::minutes(2)))
        ADD_FAILURE() << program << " never ended";
    run.status = child.exitCode();
    return run;
}

// The answers of one run, read as the converter reads them: whole answers in order, nothing left over.
std::vector<std::string> answersIn(std::string output)
{
    std::vector<std::string> answers;
    // takeProbeAnswers removes each whole framed answer from the front of output, so any text
    // still left afterwards is an answer that was cut short.
    EXPECT_TRUE(takeProbeAnswers(output, answers)) << "not framed answers";
    EXPECT_EQ(output, "") << "an answer cut short";
    return answers;
}

std::vector<std::string> probeAll(const std::vector<std::string>& paths)
{
    const ProgramRun run = runBytes(kProber, paths);
    // A run is expected to exit 0 even when some of its paths are no media, since those get empty
    // answers instead.
    EXPECT_EQ(run.status, 0);
    return answersIn(run.output);
}

std::string probeOne(const std::string& path)
{
    const auto answers = probeAll({path});
    EXPECT_EQ(answers.size(), 1u);
    // An empty string stands both for a missing answer and for the empty answer that no media
    // gets; the size check above is what tells them apart.
    return answers.empty() ? std::string() : answers.front();
}

// ffprobe's own JSON of the file, as velmora-probe means to write it.
std::string ffprobeAnswer(const std::string& path)
{
    // The file protocol whitelist and the file: prefix make ffprobe read the path only as a local
    // file, so a name containing a protocol-like part is still a file name.
    return runBytes(platform::findProgram("ffprobe", {}), {"-v", "error", "-of", "json", "-protocol_whitelist", "file", "-show_format",
                                                          "-show_streams", "-show_chapters", "file:" + path})
        .output;
}

// The converter's own reader parses both answers, so they are compared after the same parsing; an
// empty optional means the output read as no media.
std::optional<MediaFacts> ffprobeFacts(const std::string& path) { return readMediaFacts(ffprobeAnswer(path)); }

void expectSameStream(const StreamFacts& ours, const StreamFacts& theirs)
{
    // Labels every failure below with the stream index, so a mismatch in a file with several
    // streams can be located.
    SCOPED_TRACE("stream " + std::to_string(theirs.index));
    EXPECT_EQ(ours.index, theirs.index);
    EXPECT_EQ(ours.kind, theirs.kind);
    EXPECT_EQ(ours.codec, theirs.codec);
    EXPECT_EQ(ours.seconds, theirs.seconds);
    EXPECT_EQ(ours.startSeconds, theirs.startSeconds);
    EXPECT_EQ(ours.language, theirs.language);
    EXPECT_EQ(ours.isDefault, theirs.isDefault);
    EXPECT_EQ(ours.attachedPicture, theirs.attachedPicture);
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    EXPECT_EQ(ours.sampleAspect.numerator, theirs.sampleAspect.numerator);
    EXPECT_EQ(ours.sampleAspect.denominator, theirs.sampleAspect.denominator);
    EXPECT_EQ(ours.rotation, theirs.rotation);
    EXPECT_EQ(ours.averageRate, theirs.averageRate);
    EXPECT_EQ(ours.peakRate, theirs.peakRate);
    EXPECT_EQ(ours.frames, theirs.frames);
    EXPECT_EQ(ours.fieldOrder, theirs.fieldOrder);
    EXPECT_EQ(ours.pixelFormat, theirs.pixelFormat);
    EXPECT_EQ(ours.colourPrimaries, theirs.colourPrimaries);
    EXPECT_EQ(ours.colourTransfer, theirs.colourTransfer);
    EXPECT_EQ(ours.colourMatrix, theirs.colourMatrix);
    EXPECT_EQ(ours.colourRange, theirs.colourRange);
    EXPECT_EQ(ours.channels, theirs.channels);
    EXPECT_EQ(ours.channelLayout, theirs.channelLayout);
    EXPECT_EQ(ours.sampleRate, theirs.sampleRate);
}

void expectSameFacts(const std::optional<MediaFacts>& ours, const std::optional<MediaFacts>& theirs)
{
    // ffprobe's reading is checked first, so a broken fixture is reported as such instead of as a
    // prober fault.
    ASSERT_TRUE(theirs) << "ffprobe read nothing of the fixture";
    ASSERT_TRUE(ours) << "velmora-probe's answer reads as no media";
    EXPECT_EQ(ours->container, theirs->container);
    EXPECT_EQ(ours->containerSeconds, theirs->containerSeconds);
    EXPECT_EQ(ours->startSeconds, theirs->startSeconds);
    EXPECT_EQ(ours->chapters, theirs->chapters);
    // Streams are matched by position, so the prober must list them in ffprobe's order; the count
    // check stops the loop from indexing past the shorter list.
    ASSERT_EQ(ours->streams.size(), theirs->streams.size());
    for (std::size_t i = 0; i < theirs->streams.size(); ++i)
        expectSameStream(ours->streams[i], theirs->streams[i]);
}

const StreamFacts* firstOf(const MediaFacts& facts, StreamKind kind)
{
    const auto found = facts.streamsOf(kind);
    // A null result means the file has no stream of that kind; the cases assert on it before using
    // it.
    return found.empty() ? nullptr : found.front();
}

// The clips are made once; each shows one thing the converter acts on.
class MediaProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created once for the whole suite, so every test shares these clips, and files a test
        // writes into the folder stay there for later tests.
        clips_ = new TempDir;
        // One chapter from 0 to 500 in a 1/1000 time base, which is half a second; chapter.mp4
        // takes it from its third input through -map_chapters 2.
        const std::string chapters = clips_->write("chapters.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\n"
                                                                    "title=Opening\n");
        const std::string people = kFootage + "vtest.avi";
        // Video from vtest.avi and a one-second sine as audio tagged jpn, cut to one second.
        make("chapter.mp4", {"-i", people, "-f", "lavfi", "-i", "sine=duration=1", "-i", chapters, "-map", "0:v", "-map",
                             "1:a", "-map_chapters", "2", "-t", "1", "-c:v", "libx264", "-c:a", "aac",
                             "-metadata:s:a", "language=jpn"});
        // A phone stores its picture as filmed and the turn in the track's matrix.
        make("upright.mp4", {"-i", people, "-t", "1", "-c:v", "libx264"});
        // Copies upright.mp4's streams and only adds the turn, so upright.mp4 must be made first;
        // cover.mp3 likewise needs still.jpg, and tagged.mkv needs hlg.mkv.
        make("phone.mp4", {"-i", clip("upright.mp4"), "-c", "copy", "-metadata:s:v", "rotate=90"});
        // -flags +ilme+ildct and -top 1 encode interlaced with the top field first, which the
        // interlaced.mpg case reads as field order tt.
        make("interlaced.mpg", {"-i", kFootage + "Megamind.avi", "-t", "1", "-c:v", "mpeg2video", "-flags", "+ilme+ildct",
                                "-top", "1", "-field_order", "tt", "-c:a", "mp2"});
        // 10-bit HEVC with BT.2020 primaries and the smpte2084 transfer; x265's own log output is
        // limited to errors.
        make("hdr10.mp4", {"-i", people, "-t", "1", "-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt",
                           "yuv420p10le", "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"});
        // 10-bit H.264 in Matroska with the arib-std-b67 transfer and limited (tv) range.
        make("hlg.mkv", {"-i", people, "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020",
                         "-color_trc", "arib-std-b67", "-colorspace", "bt2020nc", "-color_range", "tv"});
        // -output_ts_offset 30 shifts every timestamp, so the streams start at 30 seconds, as the
        // late.webm case expects.
        make("late.webm", {"-i", people, "-f", "lavfi", "-i", "sine=duration=1", "-t", "1", "-c:v", "libvpx", "-c:a",
                           "libopus", "-output_ts_offset", "30"});
        make("still.jpg", {"-i", people, "-frames:v", "1"});
        // The JPEG is copied in unchanged as a stream marked attached_pic, so the file has a video
        // stream but, as its case checks, no main video.
        make("cover.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-i", clip("still.jpg"), "-map", "0", "-map", "1",
                           "-c:a", "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic"});
        // Six channels from a sine; the surround.ac3 case expects the layout 5.1(side).
        make("surround.ac3", {"-f", "lavfi", "-i", "sine=duration=1", "-ac", "6", "-c:a", "ac3"});
        const std::string subtitles = clips_->write("words.srt", "1\n00:00:00,000 --> 00:00:00,800\nHello\n");
        // The SRT cue becomes a mov_text track tagged eng.
        make("subtitled.mp4", {"-i", people, "-i", subtitles, "-t", "1", "-c:v", "libx264", "-c:s", "mov_text",
                               "-metadata:s:s", "language=eng"});
        // Tags hold whatever their author wrote: quotes, backslashes, control characters, bytes that are not UTF-8
        // (passed as bytes: a QString would have replaced them).
        const ProgramRun tagged = runBytes(platform::findProgram("ffmpeg", {}),
                                           {"-nostdin", "-v", "error", "-i", clip("hlg.mkv"), "-c", "copy", "-metadata:s:v",
                                            "language=fre", "-metadata:s:v", "title=say \"hi\" \\ to\tall\x01\n\xff\xfe end",
                                            clip("tagged.mkv")});
        // Only an EXPECT, so the suite still runs when this copy fails; the tests that use
        // tagged.mkv then fail on their own.
        EXPECT_EQ(tagged.status, 0);
    }
    static void TearDownTestSuite()
    {
        delete clips_;
        // Reset so that nothing can reach the deleted folder after the suite.
        clips_ = nullptr;
    }

    static void make(const std::string& name, const std::vector<std::string>& options)
    {
        // Names are relative to the suite's temporary folder; makeClip writes the clip there with
        // the given options.
        makeClip(clips_->file(name), options);
    }
    static std::string clip(const std::string& name) { return clips_->file(name); }

    static inline TempDir* clips_ = nullptr;
};

struct MediaCase {
    const char* file;
    // What the clip was made to show, checked on ffprobe's reading so that a clip that lost it fails.
    std::function<void(const MediaFacts&)> shows;
};

// Order does not matter here: every clip already exists before any test runs.
const MediaCase kMediaCases[] = {
    {"chapter.mp4", [](const MediaFacts& f) {
         EXPECT_EQ(f.chapters, 1);
         ASSERT_NE(firstOf(f, StreamKind::Audio), nullptr);
         EXPECT_EQ(firstOf(f, StreamKind::Audio)->language, "jpn");
     }},
    {"phone.mp4", [](const MediaFacts& f) {
         ASSERT_NE(f.mainVideo(), nullptr);
         // The rotation value is printed on failure, so a turn reported with the wrong angle can
         // be seen.
         EXPECT_TRUE(f.mainVideo()->quarterTurned()) << f.mainVideo()->rotation;
     }},
    {"interlaced.mpg", [](const MediaFacts& f) {
         ASSERT_NE(f.mainVideo(), nullptr);
         EXPECT_EQ(f.mainVideo()->fieldOrder, "tt");
     }},
    {"hdr10.mp4", [](const MediaFacts& f) {
         ASSERT_NE(f.mainVideo(), nullptr);
         EXPECT_EQ(f.mainVideo()->codec, "hevc");
         EXPECT_EQ(f.mainVideo()->pixelFormat, "yuv420p10le");
         EXPECT_EQ(f.mainVideo()->colourPrimaries, "bt2020");
         EXPECT_EQ(f.mainVideo()->colourTransfer, "smpte2084");
     }},
    {"hlg.mkv", [](const MediaFacts& f) {
         ASSERT_NE(f.mainVideo(), nullptr);
         EXPECT_EQ(f.mainVideo()->colourTransfer, "arib-std-b67");
         EXPECT_EQ(f.mainVideo()->colourRange, "tv");
     }},
    {"late.webm", [](const MediaFacts& f) {
         ASSERT_NE(f.mainVideo(), nullptr);
         EXPECT_EQ(f.mainVideo()->startSeconds, 30.0);
         EXPECT_TRUE(f.mainVideo()->seconds) << "the length from the Matroska DURATION tag";
     }},
    {"cover.mp3", [](const MediaFacts& f) {
         ASSERT_NE(firstOf(f, StreamKind::Video), nullptr);
         EXPECT_TRUE(firstOf(f, StreamKind::Video)->attachedPicture);
         // An attached picture is a video stream but is never taken as the main video.
         EXPECT_EQ(f.mainVideo(), nullptr);
     }},
    {"surround.ac3", [](const MediaFacts& f) {
         ASSERT_NE(firstOf(f, StreamKind::Audio), nullptr);
         EXPECT_EQ(firstOf(f, StreamKind::Audio)->channels, 6);
         EXPECT_EQ(firstOf(f, StreamKind::Audio)->channelLayout, "5.1(side)");
     }},
    {"subtitled.mp4", [](const MediaFacts& f) {
         ASSERT_NE(firstOf(f, StreamKind::Subtitle), nullptr);
         EXPECT_EQ(firstOf(f, StreamKind::Subtitle)->codec, "mov_text");
         EXPECT_EQ(firstOf(f, StreamKind::Subtitle)->language, "eng");
     }},
    {"still.jpg", [](const MediaFacts& f) { EXPECT_TRUE(f.isStillPicture()); }},
    {"tagged.mkv", [](const MediaFacts& f) {
         ASSERT_NE(f.mainVideo(), nullptr);
         EXPECT_EQ(f.mainVideo()->language, "fre");
     }},
};

TEST_F(MediaProbeTest, ReadsEveryFactAsFfprobeDoes)
{
    for (const MediaCase& c : kMediaCases) {
        SCOPED_TRACE(c.file);
        // The trace names the clip, because all of the cases run inside this one test.
        const auto theirs = ffprobeFacts(clip(c.file));
        // An ASSERT here ends the whole test at the first fixture ffprobe cannot read, and the
        // later cases are skipped.
        ASSERT_TRUE(theirs) << "ffprobe read nothing of the fixture";
        // The clip's purpose is checked on ffprobe's reading, so a clip that no longer shows it
        // fails even when both tools agree.
        c.shows(*theirs);
        expectSameFacts(readMediaFacts(probeOne(clip(c.file))), theirs);
    }
}

// The converter's reader forgives raw control characters and broken UTF-8; a stricter reader would not.
TEST_F(MediaProbeTest, TagsAreWrittenAsFfprobeWritesThem)
{
    const auto lineWith = [](const std::string& json, const std::string& key) {
        const auto at = json.find("\"" + key + "\": \"");
        // Cuts from the key to the end of its line, so the raw escaped text is compared as
        // written, not the parsed value; an absent key gives an empty string.
        return at == std::string::npos ? std::string() : json.substr(at, json.find('\n', at) - at);
    };
    const std::string ours = probeOne(clip("tagged.mkv"));
    const std::string theirs = ffprobeAnswer(clip("tagged.mkv"));
    // Without this, two absent titles would pass as equal.
    ASSERT_NE(lineWith(theirs, "title"), "");
    EXPECT_EQ(lineWith(ours, "title"), lineWith(theirs, "title"));
}

// A name is bytes: a line break, a byte that is not UTF-8 and what looks like a protocol stay a file's name.
TEST_F(MediaProbeTest, ANameIsOnlyEverALocalFile)
{
    // The name holds a line break, a byte that is not UTF-8, and parts that look like an http: and
    // a concat: protocol.
    const std::string odd = clips_->path() + "/line\nbreak \xff http:x|concat:y.mp4";
    std::filesystem::copy_file(clip("chapter.mp4"), odd);
    expectSameFacts(readMediaFacts(probeOne(odd)), ffprobeFacts(odd));

    // Given as it stands, relative to the working folder, this name would open two files through the concat protocol.
    const std::string protocolLike = "concat:phone.mp4|cover.mp3";
    std::filesystem::copy_file(clip("phone.mp4"), clip(protocolLike));
    // Run with the suite folder as working folder, so the relative name resolves there, as it
    // would for a file name typed as it stands.
    const Finished run = runProgram(kProber, {protocolLike}, clips_->path());
    EXPECT_EQ(run.status, 0);
    const auto answers = answersIn(run.standardOutput);
    ASSERT_EQ(answers.size(), 1u);
    // Compared with phone.mp4's facts, because the copy has the same contents; reading it as two
    // concatenated files would give other facts.
    expectSameFacts(readMediaFacts(answers.front()), ffprobeFacts(clip("phone.mp4")));
}

// A track matrix of zeros turns the picture by no angle: the answer says 0, where ffprobe 5.1 wrote what the
// conversion of NaN gives, a number no turn has.
TEST_F(MediaProbeTest, AMatrixThatTurnsByNoAngleIsNoTurn)
{
    std::string data = contentsOf(clip("upright.mp4"));
    // The first occurrence of these four bytes is taken as the type of the track header box.
    const auto header = data.find("tkhd");
    ASSERT_NE(header, std::string::npos);
    // 4 skips the type itself; 40 covers a version 0 tkhd's version and flags (4), creation and
    // modification times (8), track id (4), reserved (4), duration (4), reserved (8), then layer,
    // alternate group, volume and reserved (2 each).
    constexpr std::size_t kMatrixAt = 4 + 40; // after the type, a version 0 header's fields up to the matrix
    // The 36 bytes are the nine 32-bit matrix entries, all set to zero.
    std::fill_n(data.begin() + std::ptrdiff_t(header + kMatrixAt), 36, '\0');
    const std::string flat = clips_->write("flat.mp4", data);
    const std::string answer = probeOne(flat);
    // The zeroed matrix must still be reported, not dropped, and its rotation must be written as a
    // plain 0.
    ASSERT_NE(answer.find("\"displaymatrix\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"rotation\": 0\n"), std::string::npos) << answer;
    const auto facts = readMediaFacts(answer);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->mainVideo()->rotation, 0);
}

TEST_F(MediaProbeTest, WhatIsNoMediaIsAnsweredZero)
{
    const std::string text = clips_->write("notes.txt", "not a video at all\n");
    // The first 20000 bytes of chapter.mp4, a file cut short.
    const std::string cut = clips_->write("cut.mp4", contentsOf(clip("chapter.mp4")).substr(0, 20000));
    // A text file, a cut file, a missing file and a folder each get the empty answer, and ffprobe
    // must agree that none of them is media.
    for (const std::string& path : {text, cut, clips_->file("missing.mp4"), clips_->path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(probeOne(path), "");
        EXPECT_FALSE(ffprobeFacts(path)) << "ffprobe reads it after all";
    }
}

TEST_F(MediaProbeTest, AFifoIsAnsweredZeroWithoutWaitingForAWriter)
{
    Fifo fifo(clips_->file("pipe.mp4"));
    // The starting value tells a probe that never returned apart from one that answered empty.
    std::string answer = "unset";
    EXPECT_TRUE(fifo.runRescued([&] { answer = probeOne(fifo.path()); })) << "the prober waited on the FIFO";
    EXPECT_EQ(answer, "");
}

// One process for a folder's worth of files: one answer each, in the order asked, bad ones included.
TEST_F(MediaProbeTest, ManyPathsInOneRunAreAnsweredInOrder)
{
    // A text file that lists clip names is still no media itself.
    const std::string text = clips_->write("list.txt", "phone.mp4\nsurround.ac3\n");
    const std::vector<std::string> paths{clip("phone.mp4"), clip("missing.mp4"), clip("surround.ac3"), text,
                                         clip("cover.mp3")};
    const auto answers = probeAll(paths);
    ASSERT_EQ(answers.size(), paths.size());
    // Indices 1 and 3 are the missing file and the text file; their empty answers still count, so
    // the answers after them keep their places.
    EXPECT_EQ(answers[1], "");
    EXPECT_EQ(answers[3], "");
    for (const std::size_t i : {0u, 2u, 4u}) {
        SCOPED_TRACE(paths[i]);
        expectSameFacts(readMediaFacts(answers[i]), ffprobeFacts(paths[i]));
    }
}

TEST(MediaProbeArguments, NoPathIsAUsageError)
{
    // With no path at all, the prober must exit 2 and write nothing to standard output.
    const ProgramRun run = runBytes(kProber, {});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
}

} // namespace
