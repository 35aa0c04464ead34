// A result is whole (its boxes and index), as long as its input and says which input it came from; a
// failure is explained by what the encoder said.

#include "core/convert/ResultCheck.h"
#include "core/convert/EncoderOutput.h"
#include "tests/support/Mp4Boxes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

using namespace convert;

namespace {

// Builds an MP4 box with a 32-bit size: four big-endian bytes holding payload + 8 (the size field
// and the type), then the type, then 'x' filler. For example, box("ftyp", 24) starts with
// 0,0,0,32.
std::string box(const char* type, std::size_t payload)
{
    const std::size_t size = payload + 8;
    std::string bytes{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return bytes + type + std::string(payload, 'x');
}

// The 64-bit form: a size field of 1 says the real size follows the type as eight big-endian
// bytes, so the header is 16 bytes. largeBox("mdat", 500) carries 516.
std::string largeBox(const char* type, std::size_t payload)
{
    const std::uint64_t size = payload + 16;
    std::string bytes{0, 0, 0, 1};
    bytes += type;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char(size >> shift);
    return bytes + std::string(payload, 'x');
}

} // namespace

TEST(ResultCheck, WholeBoxesWithAnIndex)
{
    struct Case {
        const char* name;
        std::string contents;
        bool complete;
    };
    const std::string ftyp = box("ftyp", 24);
    const std::string moov = box("moov", 100);
    const std::string mdat = box("mdat", 1000);
    // Size 0 on the last box means it runs to the end of the file. The failing cases show the
    // rules: a free box in place of moov means no index; mdat cut to 600 of its 1008 bytes; only 5
    // bytes of a header; a size of 4 below the 8-byte header; and text whose first four bytes make
    // a size that does not fit the file.
    const Case cases[] = {
        {"index first", ftyp + moov + mdat, true},
        {"index last", ftyp + mdat + moov, true},
        {"64-bit sizes", ftyp + largeBox("mdat", 500) + moov, true},
        {"last box to the end", ftyp + moov + std::string{0, 0, 0, 0} + "mdat" + std::string(300, 'x'), true},
        {"killed before the index", ftyp + box("free", 8) + mdat, false},
        {"data cut short", ftyp + moov + mdat.substr(0, 600), false},
        {"header cut short", ftyp + moov + mdat.substr(0, 5), false},
        {"box smaller than its header", ftyp + std::string{0, 0, 0, 4} + "moov", false},
        {"empty", "", false},
        {"not an MP4", "just some text that is no box at all", false},
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(convert::isCompleteMp4(dir.write(c.name, c.contents)), c.complete) << c.name;
    // A missing path and a directory both count as incomplete, like a broken file.
    EXPECT_FALSE(convert::isCompleteMp4(dir.file("missing.mp4")));
    EXPECT_FALSE(convert::isCompleteMp4(dir.path()));
    // A FIFO with no writer would block a plain open for reading, so this checks that
    // isCompleteMp4 does not wait on it.
    ASSERT_EQ(::mkfifo(dir.file("fifo.mp4").c_str(), 0600), 0);
    EXPECT_FALSE(convert::isCompleteMp4(dir.file("fifo.mp4"))); // and returns at once
}

using mp4::index;
using mp4::track;
using mp4::wrap;

TEST(ResultCheck, LengthAndCommentComeFromTheIndex)
{
    TempDir dir;
    const std::string data = box("ftyp", 24) + box("mdat", 4000);
    // 8000 ticks at 1000 per second give 8.0 s. No comment was written, so the comment is empty
    // rather than an empty string.
    const Mp4Facts plain = readMp4Facts(dir.write("plain.mp4", data + index(8000, 1000)));
    EXPECT_TRUE(plain.whole);
    ASSERT_TRUE(plain.seconds);
    EXPECT_DOUBLE_EQ(*plain.seconds, 8.0);
    EXPECT_FALSE(plain.comment);

    // 90000 x 7200 = 648,000,000 ticks at a timescale of 90000 give 7200 s, and the comment comes
    // back word for word.
    const Mp4Facts wide = readMp4Facts(dir.write("wide.mp4", data + index(90000ull * 7200, 90000, "velmora-source x", 1)));
    ASSERT_TRUE(wide.seconds);
    EXPECT_DOUBLE_EQ(*wide.seconds, 7200.0);
    EXPECT_EQ(wide.comment, std::optional<std::string>("velmora-source x"));
}

TEST(ResultCheck, SourceTagsRoundTripAndOddOnesAreRefused)
{
    // The path contains text that looks like later fields. Because path is written last and runs
    // to the end of the tag, the round trip keeps it whole. The nanoseconds are written as nine
    // digits: 5 becomes .000000005.
    const SourceIdentity source{"/srv/videos/a clip size=1 path=x.avi", 123456789, 1700000000, 5};
    EXPECT_EQ(sourceTag(source), "velmora-source size=123456789 mtime=1700000000.000000005 path=/srv/videos/a clip size=1 path=x.avi");
    EXPECT_EQ(parseSourceTag(sourceTag(source)), source);
    // The refused tags cover an empty tag, a bare prefix, a missing path, an empty path, a size
    // that is not a number, an mtime fraction that is not nine digits, fields out of order, and
    // the wrong prefix.
    for (const char* odd : {"", "velmora-source", "velmora-source size=1 mtime=2.000000003", "velmora-source size=1 mtime=2.000000003 path=",
                            "velmora-source size=x mtime=2.000000003 path=/a", "velmora-source size=1 mtime=2.3 path=/a",
                            "velmora-source mtime=2.000000003 size=1 path=/a", "other size=1 mtime=2.000000003 path=/a"})
        EXPECT_FALSE(parseSourceTag(odd)) << odd;

    TempDir dir;
    const std::string input = dir.write("in.avi", "video");
    const auto identity = identityOf(input);
    ASSERT_TRUE(identity);
    // The tag is stored as the index's comment, and sourceOfResult reads it back equal to
    // identityOf of the input.
    const std::string result = dir.write("out.mp4", box("ftyp", 24) + index(1000, 1000, sourceTag(*identity)));
    EXPECT_EQ(sourceOfResult(result), identity);
    EXPECT_FALSE(identityOf(dir.file("missing.avi")));
}

TEST(ResultCheck, AnInputIsNamedByItsAbsolutePath)
{
    TempDir dir;
    const std::string input = dir.write("in.avi", "video");
    dir.write("sub/other.avi", "");
    const std::string here = fs::current_path().string();
    // The relative path is resolved against the working directory. That directory is restored
    // before the ASSERT, so a failure here does not leave later tests running in the temporary
    // folder.
    fs::current_path(dir.path());
    // "./sub/../in.avi", typed from inside dir, comes out as the absolute, normalised dir/in.avi.
    const auto typed = identityOf("./sub/../in.avi");
    fs::current_path(here);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->path, input);
    EXPECT_EQ(typed, identityOf(input));
}

TEST(ResultCheck, OnlyTheUsersOwnTaggedFileIsTheInputsResult)
{
    TempDir dir;
    const auto input = identityOf(dir.write("in.avi", "video"));
    ASSERT_TRUE(input);
    SourceIdentity changed = *input;
    changed.mtimeNanoseconds += 1;
    SourceIdentity elsewhere = *input;
    elsewhere.path = "/elsewhere/in.avi";
    SourceIdentity typedHere = *input; // earlier versions wrote the path as given
    typedHere.path = "in.avi";
    SourceIdentity unnormalised = *input;
    unnormalised.path = dir.path() + "/sub/../in.avi";
    const std::string here = fs::current_path().string();
    struct Case {
        const char* name;
        std::string tag;        // "" for a file without one
        double seconds;         // the file's length
        bool otherUser;         // the file belongs to someone else
        std::optional<double> inputSeconds;
        bool earlier, finished; // isEarlierResultOf, isFinishedResultOf
    };
    // Both checks need the identity to match: a 1 ns change in mtime, another path, a file owned
    // by someone else or no tag fails both. A relative "in.avi" tag and a "/sub/../" path still
    // match. isFinishedResultOf also needs the length to fit the input's: 2 s against 8 s fails,
    // and an unknown input length accepts.
    const Case cases[] = {
        {"its result", sourceTag(*input), 8, false, 8.0, true, true},
        {"its result, the input's length unknown", sourceTag(*input), 8, false, std::nullopt, true, true},
        {"2 s with an 8 s input's tag", sourceTag(*input), 2, false, 8.0, true, false},
        {"the input changed since", sourceTag(changed), 8, false, 8.0, false, false},
        {"another input of that name", sourceTag(elsewhere), 8, false, 8.0, false, false},
        {"an earlier version's tag, the path as typed here", sourceTag(typedHere), 8, false, 8.0, true, true},
        {"a path with steps back", sourceTag(unnormalised), 8, false, 8.0, true, true},
        {"planted by another user", sourceTag(*input), 8, true, 8.0, false, false},
        {"no tag", "", 8, false, 8.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c.seconds x 1000 ticks at a timescale of 1000. Each case overwrites the same out.mp4.
        const std::string file = dir.write("out.mp4", box("ftyp", 24) + index(std::uint64_t(c.seconds * 1000), 1000, c.tag));
        if (c.otherUser && ::lchown(file.c_str(), 65534, 65534) != 0)
            continue; // only root can give a file to someone else
        // A tag holding the relative path "in.avi" can only resolve to the input while the working
        // directory is dir, so the directory is switched around the read and both checks.
        fs::current_path(dir.path());
        const Mp4Facts facts = readMp4Facts(file);
        EXPECT_EQ(isEarlierResultOf(facts, *input), c.earlier);
        EXPECT_EQ(isFinishedResultOf(facts, *input, c.inputSeconds), c.finished);
        fs::current_path(here);
    }
}

TEST(ResultCheck, AKeptPartLosesItsTagInPlace)
{
    TempDir dir;
    const auto input = identityOf(dir.write("in.avi", "video"));
    const std::string contents = box("ftyp", 24) + index(5000, 1000, sourceTag(*input)) + box("mdat", 100);
    const std::string part = dir.write("in.part.mp4", contents);
    // removeSourceTag rewrites the comment in place: the file keeps its exact size and stays
    // whole, and it no longer names an input. carriesOwnTag still recognises it as the program's
    // own file.
    ASSERT_TRUE(removeSourceTag(part));
    const Mp4Facts facts = readMp4Facts(part);
    EXPECT_TRUE(facts.whole);
    EXPECT_FALSE(sourceOfResult(part));
    EXPECT_FALSE(isEarlierResultOf(facts, *input));
    EXPECT_TRUE(carriesOwnTag(facts)) << "still the program's own file: " << facts.comment.value_or("");
    EXPECT_EQ(fs::file_size(part), contents.size());
    // It returns false for a file that has no tag to remove.
    EXPECT_FALSE(removeSourceTag(dir.write("plain.mp4", box("ftyp", 24) + index(5000, 1000))));
}

TEST(ResultCheck, AResultIsWholeAsLongAsItsLongestKeptStreamAndHasItsSound)
{
    struct Case {
        const char* name;
        std::string contents; // empty: no file at all
        ExpectedResult expected;
        std::optional<std::string> shortfall;
    };
    const std::string data = box("ftyp", 24) + box("mdat", 4000);
    const std::string both = track("vide") + track("soun");
    // lasting gives the ftyp and mdat data plus an index of the given milliseconds at a timescale
    // of 1000, with the given tracks; both holds one video track and one sound track.
    const auto lasting = [&](std::uint64_t milliseconds, const std::string& tracks = {}) { return data + index(milliseconds, 1000, {}, 0, tracks); };
    // ExpectedResult holds the input's seconds and whether a sound is kept. For an 8 s input, 7.6
    // (0.4 short) passes and 7.4 (0.6 short) fails; for 100 s, 98.1 (1.9 short) passes and 97.9
    // (2.1 short) fails. The cases fit an allowance of the larger of half a second and 2 %. Twenty
    // seconds from 8 s is a broken result, and an index without a length reads as 0.0 s.
    const Case cases[] = {
        {"no file", "", {8.0}, kReasonNoOutput},
        {"no index", data, {8.0}, kReasonBrokenOutput},
        {"half the input", lasting(4000), {8.0}, truncatedInputReason(4.0, 8.0)},
        {"within half a second", lasting(7600), {8.0}, std::nullopt},
        {"just beyond half a second", lasting(7400), {8.0}, truncatedInputReason(7.4, 8.0)},
        {"within 2 % of a long input", lasting(98100), {100.0}, std::nullopt},
        {"beyond 2 % of a long input", lasting(97900), {100.0}, truncatedInputReason(97.9, 100.0)},
        {"far longer than the input", lasting(20000), {8.0}, kReasonBrokenOutput},
        {"input tells no length", lasting(1000), {std::nullopt}, std::nullopt},
        {"index without a length", data + wrap("moov", wrap("free", "")), {8.0}, truncatedInputReason(0.0, 8.0)},
        // 2 s of picture with 10 s of sound lasts 10 s.
        {"sound longer than the picture", lasting(10000, both), {10.0, true}, std::nullopt},
        {"sound cut at the picture's end", lasting(2000, both), {10.0, true}, truncatedInputReason(2.0, 10.0)},
        {"the sound kept", lasting(8000, both), {8.0, true}, std::nullopt},
        {"no sound where one is kept", lasting(8000, track("vide")), {8.0, true}, kReasonSoundUndecodable},
        {"no sound, none kept", lasting(8000, track("vide")), {8.0, false}, std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Empty contents means the path is never written, so "no file" reaches resultShortfall as
        // a missing path.
        const std::string path = c.contents.empty() ? dir.file(std::string(c.name) + ".mp4") : dir.write(std::string(c.name) + ".mp4", c.contents);
        EXPECT_EQ(resultShortfall(path, c.expected), c.shortfall) << c.name;
    }
    // The message shows both lengths with one decimal.
    EXPECT_EQ(truncatedInputReason(4.0, 8.0), "入力の一部 (4.0 / 8.0 秒) しか変換できませんでした");
}

TEST(ResultCheck, AFailedEncoderIsExplainedByWhatItSaid)
{
    // The two paths let the reason tell where an error struck: a line naming the written temporary
    // file means disk full or no permission, and a line naming the input means unreadable.
    const std::string input = "/videos/clip.avi";
    const std::string written = "/out/.clip.mp4.velmora-AbC123";
    struct Case {
        const char* said;
        const char* reason;
    };
    // The [info] case shows that the disk-full text at info level does not make a reason; the
    // encoder's generic failure stands instead.
    const Case cases[] = {
        {"[error] av_interleaved_write_frame(): No space left on device", kReasonDiskFull},
        {"[error] Error writing trailer of file:/out/.clip.mp4.velmora-AbC123: Disk quota exceeded", kReasonDiskFull},
        {"[error] /out/.clip.mp4.velmora-AbC123: Permission denied", kReasonNoPermission},
        {"[error] /out/.clip.mp4.velmora-AbC123: Read-only file system", kReasonNoPermission},
        {"[error] /videos/clip.avi: Permission denied", kReasonUnreadable},
        {"ffmpeg.exe: cannot read /videos/clip.avi: Input/output error", kReasonUnreadable},
        {"[error] /videos/clip.avi: Invalid data found when processing input", kReasonNotVideo},
        {"[fatal] Output file #0 does not contain any stream", kReasonNotVideo},
        {"[error] Conversion failed!", kReasonEncoderFailed},
        {"[info] No space left on device is only chatter here", kReasonEncoderFailed},
        // The adapter said the sound comes from input stream 1.
        {"[error] Error while opening decoder for input stream #0:1 : Function not implemented", kReasonSoundUndecodable},
        {"[fatal] Decoder (codec none) not found for input stream #0:1", kReasonSoundUndecodable},
        {"[error] Error while opening decoder for input stream #0:1 : Invalid data found when processing input", kReasonSoundUndecodable},
        {"[error] Error while opening decoder for input stream #0:0 : Invalid data found when processing input", kReasonNotVideo},
        {"[error] Error while opening decoder for input stream #0:12 : Function not implemented", kReasonEncoderFailed},
        // ffmpeg gives up once most packets fail: here all the sound's.
        {"[error] Error while decoding stream #0:1: Invalid data found when processing input\n"
         "[error] Error while decoding stream #0:1: Invalid data found when processing input\n[info] Conversion failed!",
         kReasonSoundUndecodable},
        {"[error] Error while decoding stream #0:1: Invalid data found when processing input\n"
         "[error] Error while decoding stream #0:0: Invalid data found when processing input\n[info] Conversion failed!",
         kReasonNotVideo},
    };
    for (const Case& c : cases) {
        EncoderOutput said;
        // Each message follows the adapter line "velmora-sound: 1", which names input stream 1 as
        // the sound. Decoder errors on #0:1 then mean undecodable sound, on #0:0 not a video, and
        // on #0:12 only the generic failure, since 12 is not 1.
        said.addMessages(std::string("velmora-sound: 1\n[info] Input #0, avi\n") + c.said + "\n");
        said.finish();
        EXPECT_EQ(encoderFailureReason(said, input, written), c.reason) << c.said;
    }
}

TEST(ResultCheck, TheAdaptersNoticesAreKeptApart)
{
    EncoderOutput said;
    // Lines that start "velmora: " become notices and are kept out of the reason lines.
    // "deinterlaced first=top" is a known kind with its key=value pairs; any other text is kept
    // whole as Unknown.
    said.addMessages("velmora: the picture keeps its shape: 640x360 in 480x320\n[error] problem\nvelmora: deinterlaced first=top\n");
    said.finish();
    EXPECT_EQ(said.notices(), (std::vector<Notice>{{NoticeKind::Unknown, {}, "the picture keeps its shape: 640x360 in 480x320"},
                                                   {NoticeKind::Deinterlaced, {{"first", "top"}}, {}}}));
    // Only the remaining [error] line is a reason line.
    EXPECT_EQ(said.reasonLines(), std::vector<std::string>{"[error] problem"});
}
