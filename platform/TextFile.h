#pragma once
// Reading whole files and their lines.

#include <string>
#include <vector>

namespace platform {

// The longest line a text file yields; longer lines are cut.
inline constexpr std::size_t kMaxTextLineBytes = 4096;

// The lines of a text file: ended by CR LF, LF or CR; a break at the very end adds no empty line;
// each line cut to kMaxTextLineBytes. Throws FileOpenError when the file cannot be read.
std::vector<std::string> readTextLines(const std::string& path);

// Splits text into lines by the same rules (no cut).
std::vector<std::string> splitLines(const std::string& text);

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& contents);

} // namespace platform
