#pragma once
// Reading whole files and their lines.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The longest line a text file yields; longer lines are cut.
inline constexpr std::size_t kMaxTextLineBytes = 4096;

// The lines of a text file: ended by CR LF, LF or CR; a break at the very end adds no empty line;
// each line cut to kMaxTextLineBytes. Throws FileOpenError when the file cannot be read.
std::vector<std::string> readTextLines(const std::string& path);

// Calls onLine(line, ending) for every line of text, ending being the break that ends it ("\r\n", "\n",
// "\r", or "" for a last line without one); a break at the very end adds no empty line.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine&& onLine)
{
    std::size_t start = 0;
    for (std::size_t p = 0; p < text.size();) {
        const char c = text[p];
        if (c != '\r' && c != '\n') {
            ++p;
            continue;
        }
        const std::size_t breakLength = (c == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ? 2 : 1;
        onLine(text.substr(start, p - start), text.substr(p, breakLength));
        p += breakLength;
        start = p;
    }
    if (start < text.size())
        onLine(text.substr(start), std::string_view());
}

// Splits text into lines by the same rules (no cut).
std::vector<std::string> splitLines(const std::string& text);

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& contents);

} // namespace platform
