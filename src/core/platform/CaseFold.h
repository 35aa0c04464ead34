#pragma once
// Comparing and matching UTF-8 texts without regard to case. A byte that does not belong to a valid
// UTF-8 sequence stands for itself (as 0xDC00 + byte, out of the way of real characters), so names
// that are not valid UTF-8 still compare and match consistently.

#include <string_view>

namespace platform {

// The code point starting at text[pos]; pos moves past it.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// The code point folded to one case (Unicode simple case folding).
char32_t foldCase(char32_t code);

// Orders texts by their case-folded characters; texts equal in that sense are ordered by their bytes,
// so the order never depends on the order of arrival.
bool lessIgnoringCase(std::string_view a, std::string_view b);

} // namespace platform
