// What is known of an input travels as one record: written and read back whole, whatever bytes its path and
// answer hold, and taken only for the very file it describes.

#include "core/convert/SourceRecord.h"

#include <gtest/gtest.h>

using namespace convert;

namespace {

// The file state a probe saw. Each case in DescribesOnlyTheFileItWasMadeOf changes exactly one of
// its fields from here.
const platform::FileState kProbed{2049, 1234567, 4096, 1700000000, 5, 1700000100, 7};
// A probe answer is only part of a record, so RefusesWhatIsNoWholeRecord expects this text on its
// own to be refused.
const std::string kAnswer = R"({"streams": [{"index": 0, "codec_type": "video"}]})";

TEST(SourceRecord, ReadsBackWhatWasWritten)
{
    // The cases run from a plain path with no field count, to a path with a blank and a line
    // break, to raw bytes in the path with an answer whose own lines look like part headers, to an
    // empty default record.
    const SourceRecord cases[] = {
        {"/videos/clip.avi", kProbed, kAnswer, std::nullopt},
        {"/videos/a b\nc.avi", kProbed, kAnswer, FieldCount{40, 1, 2, 7, 3, 4, 5, 30, 1}},
        {std::string("\xff\x1b[2J\0x.avi", 10), kProbed, std::string("{\"tags\": \"\nprobe 3\n\"}"), std::nullopt},
        {"relative.mkv", {}, "", FieldCount{}},
    };
    for (const SourceRecord& record : cases) {
        // Equality covers every member, so a lost byte in the path or answer, or a dropped field
        // count, fails the round trip.
        const std::string text = writeSourceRecord(record);
        EXPECT_EQ(readSourceRecord(text), record) << text;
    }
}

TEST(SourceRecord, RefusesWhatIsNoWholeRecord)
{
    // Every broken case below is this whole record cut short or added to, or a header-led text
    // lacking a required part.
    const std::string whole = writeSourceRecord({"/videos/clip.avi", kProbed, kAnswer, FieldCount{1, 2, 3, 4, 5, 6, 7, 8, 9}});
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"a bare probe answer", kAnswer},
        {"cut in the answer", whole.substr(0, whole.size() - 10)},
        {"cut at the last line end", whole.substr(0, whole.size() - 1)},
        {"a part twice", whole + "probe 2\n{}\n"},
        {"a part this program does not write", whole + "extra 1\nx\n"},
        {"a length that says too much", "velmora-source-record\npath 99\n/x\n"},
        {"a field without its number", "velmora-source-record\npath 2\n/x\nfile 9\ndevice=1\nprobe 0\n\n"},
        {"no path", "velmora-source-record\nprobe 0\n\n"},
    };
    // Each of these must give nullopt, never a partial record.
    for (const auto& c : cases)
        EXPECT_EQ(readSourceRecord(c.text), std::nullopt) << c.what;
}

TEST(SourceRecord, DescribesOnlyTheFileItWasMadeOf)
{
    const SourceRecord record{"/videos/clip.avi", kProbed, kAnswer, std::nullopt};
    // The record matches only when both the path and the state it was made from are the same.
    EXPECT_TRUE(describes(record, "/videos/clip.avi", kProbed));
    // Copies kProbed and applies one change, so each case below differs from the record in a
    // single place.
    const auto changed = [](auto change) {
        platform::FileState state = kProbed;
        change(state);
        return state;
    };
    const struct {
        const char* what;
        std::string path;
        platform::FileState now;
    } others[] = {
        {"another name", "/videos/clip.avi2", kProbed},
        {"another file of the same size and time", "/videos/clip.avi", changed([](auto& s) { s.inode = 7654321; })},
        {"on another device", "/videos/clip.avi", changed([](auto& s) { s.device = 2050; })},
        {"grown since", "/videos/clip.avi", changed([](auto& s) { s.size = 4097; })},
        {"written since", "/videos/clip.avi", changed([](auto& s) { s.mtimeNanoseconds = 6; })},
        {"its time set back since", "/videos/clip.avi", changed([](auto& s) { s.ctimeSeconds = 1700000200; })},
    };
    // Any one differing field, even a nanosecond of modification time, makes the record describe
    // another file.
    for (const auto& other : others)
        EXPECT_FALSE(describes(record, other.path, other.now)) << other.what;
}

} // namespace
