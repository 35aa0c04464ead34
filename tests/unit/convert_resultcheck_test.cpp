// A finished result has whole top-level boxes and an index; what a killed encoder leaves has not.

#include "core/convert/ResultCheck.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string box(const char* type, std::size_t payload)
{
    const std::size_t size = payload + 8;
    std::string bytes{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return bytes + type + std::string(payload, 'x');
}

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

TEST(CompleteResult, WholeBoxesWithAnIndex)
{
    struct Case {
        const char* name;
        std::string contents;
        bool complete;
    };
    const std::string ftyp = box("ftyp", 24);
    const std::string moov = box("moov", 100);
    const std::string mdat = box("mdat", 1000);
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
    EXPECT_FALSE(convert::isCompleteMp4(dir.file("missing.mp4")));
    EXPECT_FALSE(convert::isCompleteMp4(dir.path()));
    ASSERT_EQ(::mkfifo(dir.file("fifo.mp4").c_str(), 0600), 0);
    EXPECT_FALSE(convert::isCompleteMp4(dir.file("fifo.mp4"))); // and returns at once
}
