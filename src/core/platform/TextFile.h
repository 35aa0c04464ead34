#pragma once
// Reading whole files and their lines; replacing a whole file.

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
// The last line that is not blank, its blanks trimmed: what a program said last; "" when it said nothing.
std::string lastSaid(const std::string& text);

// The whole of a regular file; false when it cannot be read. The file is opened so that the open can
// never wait: a FIFO, socket or device in its place is refused, not waited on.
bool readWholeFile(const std::string& path, std::string& contents);

// Writes all of data to the descriptor, going on after partial writes and interruptions; false on the
// first error (no space, quota, I/O error), with errno telling which.
bool writeAll(int fd, std::string_view data);

// Replaces the file with the contents in one step: the text goes into a temporary file in the same
// folder, and only when every write, the sync and the close have succeeded is it renamed over the
// file, which keeps its permission bits. False when any step fails (no space, quota, I/O error): the
// old file is then exactly as it was and no temporary is left behind.
bool replaceWholeFile(const std::string& path, std::string_view contents);

} // namespace platform
