/*
 * Reads a file whole, refusing directories, and splits its text into lines by the break rules of
 * forEachLine; readTextLines then cuts each line to the limit and throws instead of returning
 * false.
 */
#include "platform/TextFile.h"

#include "platform/Error.h"
#include "platform/Text.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform {

bool readWholeFile(const std::string& path, std::string& contents)
{
    struct stat info {};
    // A directory can open as a stream, so it is refused before any reading.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line, std::string_view) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> readTextLines(const std::string& path)
{
    std::string contents;
    if (!readWholeFile(path, contents))
        throw FileOpenError(path);
    auto lines = splitLines(contents);
    for (auto& line : lines)
        line.resize(cutUtf8(line, kMaxTextLineBytes).size());
    return lines;
}

} // namespace platform
