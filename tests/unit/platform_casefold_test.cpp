// Case-blind order and matching of UTF-8 texts, stray bytes included.

#include "core/platform/CaseFold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LessIgnoringCase, OrdersByFoldedCharactersThenByBytes)
{
    const struct {
        std::string a;
        std::string b;
        bool less;
    } cases[] = {
        {"a", "B", true},   {"B", "a", false},  // case does not decide the order ...
        {"A", "a", true},   {"a", "A", false},  // ... unless nothing else does
        {"a", "a", false},  {"ab", "abc", true}, {"abc", "ab", false},
        {"Zebra", "apple", false}, {"dir/a", "dir/B", true},
        {"Äpfel", "äpfel", true}, {"äpfel", "Bäume", false}, // folded beyond ASCII
        {"Ａ", "ｂ", true},   {"ａ", "Ａ", false},            // full-width letters fold too
        {"\xff", "a", false}, {"a\xff", "a\xfe", false}, {"a\xfe", "a\xff", true}, // stray bytes stay comparable
        {"clip/éa", "clip/Éb", true}, {"clip/Éb", "clip/éa", false}, // parting inside a character
        {"clip/é", "clip/F", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::lessIgnoringCase(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

TEST(NextCodePoint, DecodesUtf8AndKeepsStrayBytesApart)
{
    const struct {
        std::string text;
        std::u32string expected;
    } cases[] = {
        {"aé日😀", U"aé日😀"},
        {"\xff" "a", {0xDCFF, U'a'}},
        {"\xc3", {0xDCC3}},               // cut sequence
        {"\xc0\xaf", {0xDCC0, 0xDCAF}},   // overlong encoding of "/"
        {"\xed\xa0\x80", {0xDCED, 0xDCA0, 0xDC80}}, // an encoded surrogate
    };
    for (const auto& c : cases) {
        std::u32string decoded;
        for (std::size_t pos = 0; pos < c.text.size();)
            decoded.push_back(platform::nextCodePoint(c.text, pos));
        EXPECT_EQ(decoded, c.expected) << c.text;
    }
}

} // namespace
