/*
 * Path and text helpers that work on raw bytes. Paths are split and joined at '/' only, with
 * nothing re-encoded. UTF-8 is cut without splitting a sequence. Comma-separated columns are split
 * with quoted fields, and integers are read as decimal or 0x hex. Text is made safe for a terminal
 * by escaping controls, stray bytes and backslashes. printable steps through the text with
 * nextCodePoint, one sequence at a time.
 */
#include "core/platform/Text.h"

#include "core/platform/CaseFold.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::size_t lastSeparator(std::string_view path) { return path.rfind('/'); }

bool isBlankOrControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Space and the C0 controls 1..31 count as blanks; 0 does not, and splitCommaText cuts its
    // line at a NUL before using this.
    return byte >= 1 && byte <= 32;
}

// The escape of one byte that is shown as such.
void appendEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case 0x1B: out += "\\e"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        // Always two lowercase hex digits, high nibble first: byte 0x07 becomes \x07.
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    }
}

// What a terminal could act on rather than show: C0 controls, DEL and C1 controls (U+0080..U+009F).
bool isControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

} // namespace

std::string extractFileDir(std::string_view path)
{
    const auto slash = lastSeparator(path);
    // No slash means no folder part: "a.txt" gives "".
    if (slash == std::string_view::npos)
        return {};
    // A file directly under the root keeps the root: "/a" gives "/", not "".
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string extractFileName(std::string_view path)
{
    const auto slash = lastSeparator(path);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extractFileExt(std::string_view path)
{
    const auto slash = lastSeparator(path);
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "dir.d/file" gives "". The result keeps the
    // dot, so "a/b.tar.gz" gives ".gz", and ".bashrc" gives the whole name.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot));
}

std::string changeFileExt(std::string_view path, std::string_view extension)
{
    const auto oldExtension = extractFileExt(path);
    // "a/b.txt" with ".mkv" drops the 4 bytes of ".txt" and gives "a/b.mkv"; a path without an
    // extension just gets the new one appended.
    std::string result(path.substr(0, path.size() - oldExtension.size()));
    result += extension;
    return result;
}

std::string withoutTrailingSeparators(std::string_view path)
{
    // One slash is always kept, so "///" becomes "/" while "a/b//" becomes "a/b".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string result(folder);
    // An empty folder still gets the slash: joinPath("", "x") gives "/x".
    if (result.empty() || result.back() != '/')
        result += '/';
    result += name;
    return result;
}

std::string programFile()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, a fixed relative name in the current folder is returned
    // instead.
    return error ? std::string("./Velmora") : exe.string();
}

std::string programFolder() { return extractFileDir(programFile()); }

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[maxBytes] exists because the text is longer. For "aé" (61 C3 A9) cut at 2, text[2] is
    // the continuation byte A9, so end steps back to 1 and the result is "a".
    std::size_t end = maxBytes;
    // Step back over continuation bytes so the cut falls before a whole sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::vector<std::string> splitCommaText(std::string_view line)
{
    // A NUL ends the line, as it ends the text of a C string.
    if (const auto nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);

    std::vector<std::string> columns;
    std::size_t p = 0;
    const auto skipBlanks = [&] {
        while (p < line.size() && isBlankOrControl(line[p]))
            ++p;
    };
    skipBlanks();
    while (p < line.size()) {
        std::string column;
        // Inside quotes, a doubled quote gives one quote, and commas and blanks are kept. A quote
        // left open takes the rest of the line.
        if (line[p] == '"') {
            ++p;
            while (p < line.size()) {
                if (line[p] == '"') {
                    if (p + 1 < line.size() && line[p + 1] == '"') {
                        column += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                column += line[p++];
            }
        } else {
            const auto start = p;
            // An unquoted column also ends at a blank, so "a b" gives two columns.
            while (p < line.size() && line[p] != ',' && !isBlankOrControl(line[p]))
                ++p;
            column.assign(line.substr(start, p - start));
        }
        columns.push_back(std::move(column));
        skipBlanks();
        // Empty columns come from consecutive commas: "a,,b" gives {"a","","b"}. A trailing comma
        // adds an empty last one: "a," gives {"a",""}. An empty or all-blank line gives no
        // columns.
        if (p < line.size() && line[p] == ',') {
            ++p;
            skipBlanks();
            if (p == line.size())
                columns.emplace_back();
        }
    }
    return columns;
}

bool parseDecimal(std::string_view text, int& value)
{
    // from_chars rejects a leading '+', so one is stripped here; "+-5" and "++5" are refused,
    // while "-5" goes to from_chars as it is.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return false;
    }
    if (text.empty())
        return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // A value beyond int's range or trailing bytes ("12x") fail; value is left untouched on any
    // failure.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

bool parseIniInteger(std::string_view text, int& value)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto digits = text.substr(2);
        std::uint32_t parsed = 0;
        // Read as unsigned 32-bit, so at most eight significant hex digits fit. "0x" alone fails
        // in parseDecimal at the 'x'.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
        if (error != std::errc() || end != digits.data() + digits.size())
            return false;
        value = static_cast<int>(parsed); // 0xFFFFFFFF reads as -1, as a 32-bit value
        return true;
    }
    return parseDecimal(text, value);
}

std::string_view trimBlanks(std::string_view text)
{
    // Only space and tab; line breaks are kept.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t code = nextCodePoint(text, pos);
        // A single byte at or above 0x80 belongs to no valid sequence: nextCodePoint stepped over it alone.
        const bool strayByte = pos == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80;
        // Escaping goes byte by byte, so a two-byte C1 control such as U+0085 shows as \xc2\x85.
        if (strayByte || isControl(code) || code == '\\') {
            for (std::size_t i = start; i < pos; ++i)
                appendEscape(out, static_cast<unsigned char>(text[i]));
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

std::string printableLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // Each line is escaped on its own and the '\n' between lines is kept as a real break,
        // where printable would show it as \n.
        out += printable(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // ASCII letters only are folded; bytes at or above 0x80 must match exactly.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

} // namespace platform
