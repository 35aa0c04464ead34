#include "core/platform/CaseFold.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr char32_t kStrayByteBase = 0xDC00;

int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 0;
}

// Where two texts of at least `length` bytes first differ (`length` when they do not): eight bytes a step,
// since paths share long prefixes and a sort compares them over and over.
std::size_t firstDifference(const char* a, const char* b, std::size_t length)
{
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) { // the first differing byte in memory is the lowest one on a little-endian machine
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
            return at + std::size_t(bit / 8);
        }
    }
    while (at < length && a[at] == b[at])
        ++at;
    return at;
}

} // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    const int length = sequenceLength(lead);
    if (length == 1) {
        ++pos;
        return lead;
    }
    bool valid = length > 0 && pos + std::size_t(length) <= text.size();
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[pos + std::size_t(k)]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid)
        valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
        ++pos;
        return kStrayByteBase + lead;
    }
    pos += std::size_t(length);
    return code;
}

char32_t foldCase(char32_t code)
{
    if (code < 0x80)
        return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
    if (code >= kStrayByteBase && code <= kStrayByteBase + 0xFF)
        return code;
    return QChar::toCaseFolded(code);
}

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    // Paths share long prefixes: skip the identical bytes eight at a time, then fold from the start of
    // the character in which they part (no byte of a valid sequence but its first is a continuation).
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t start = firstDifference(a.data(), b.data(), common);
    auto isContinuation = [](std::string_view text, std::size_t pos) {
        return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
    };
    while (start > 0 && (isContinuation(a, start) || isContinuation(b, start)))
        --start;
    std::size_t i = start, j = start;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) { // the common case, without decoding
            if (x != y) {
                const char32_t fx = foldCase(x), fy = foldCase(y);
                if (fx != fy)
                    return fx < fy;
            }
            ++i;
            ++j;
            continue;
        }
        const char32_t fx = foldCase(nextCodePoint(a, i));
        const char32_t fy = foldCase(nextCodePoint(b, j));
        if (fx != fy)
            return fx < fy;
    }
    if (i < a.size() || j < b.size())
        return j < b.size(); // the shorter text, a prefix of the other, comes first
    return a < b;
}

} // namespace platform
