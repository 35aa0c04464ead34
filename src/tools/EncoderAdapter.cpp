/*
 * Turns the converter's command line into an encode or a thumbnail request. A Cursor walks the
 * arguments in one fixed order and throws a Refusal at the first word out of place; parseArguments
 * catches it and returns the message in place of a request. The remaining functions read idet's
 * field counts out of ffmpeg's messages, keeping the last matching line, and format text for a run
 * or a shell: the length line, shell quoting and one-line escaping.
 */
#include "tools/EncoderAdapter.h"

#include "core/convert/CommandLine.h"
#include "core/convert/EncodeArguments.h"
#include "core/convert/EncoderOutput.h"
#include "core/convert/EncodingSettings.h"
#include "core/convert/Presets.h"
#include "core/convert/ResultCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace adapter {

namespace {

// ---- reading the converter's command lines --------------------------------------------------------

struct Refusal {
    // The one-line reason that parseArguments hands back in place of a request.
    std::string message;
};

// Escapes first, so a name holding a newline cannot split the refusal across lines.
std::string shown(const std::string& argument) { return "\"" + oneLine(argument) + "\""; }

// Walks the arguments in the one order the converter writes them.
class Cursor {
public:
    explicit Cursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool nextIs(std::string_view word) const { return position_ < arguments_.size() && arguments_[position_] == word; }

    bool accept(std::string_view word)
    {
        if (nextIs(word)) {
            ++position_;
            return true;
        }
        return false;
    }

    void expect(std::string_view word)
    {
        if (!accept(word))
            refuse("expected \"" + std::string(word) + "\"");
    }

    // The next argument, whatever it is (a file name may start with "-").
    std::string take(const std::string& what)
    {
        if (position_ >= arguments_.size() || arguments_[position_].empty())
            refuse("expected " + what);
        return arguments_[position_++];
    }

    // Takes a plain decimal number, with the given suffix, inside the range. For "2500k" with
    // suffix "k" the digits are "2500" and the value is 2500. "0", "02500", "+5" and anything over
    // nine digits are refused; the nine-digit limit keeps the value below 10^9, so it cannot
    // overflow an int.
    int number(const std::string& what, convert::ValueRange range, std::string_view suffix = {})
    {
        const std::string text = take(what);
        std::string_view digits(text);
        // An empty suffix always matches.
        if (!digits.ends_with(suffix))
            refuse(what, text);
        digits.remove_suffix(suffix.size());
        int value = 0;
        const bool wellFormed = !digits.empty() && digits.size() <= 9 && digits[0] != '0' &&
                                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (wellFormed)
            for (char c : digits)
                value = value * 10 + (c - '0');
        if (!wellFormed || !range.contains(value))
            refuse(what, text);
        return value;
    }

    void expectEnd()
    {
        if (position_ < arguments_.size())
            refuse("unexpected argument");
    }

    // take has already moved past the bad argument, so position_ is that argument's 1-based
    // number. For {"-i", "x", "-y", "-s", "bad"} it says "argument 5".
    [[noreturn]] void refuse(const std::string& what, const std::string& found) const
    {
        throw Refusal{"argument " + std::to_string(position_) + ": " + what + " not allowed: " + shown(found)};
    }

    // position_ still points at the unread argument, so one is added to give its 1-based number.
    [[noreturn]] void refuse(const std::string& expected) const
    {
        const std::string found = position_ < arguments_.size() ? shown(arguments_[position_]) : "the end";
        throw Refusal{"argument " + std::to_string(position_ + 1) + ": " + expected + ", found " + found};
    }

private:
    // Only a reference: the vector must outlive the cursor, as the caller's argument does in
    // parseArguments.
    const std::vector<std::string>& arguments_;
    std::size_t position_ = 0;
};

EncodeRequest parseEncode(Cursor& c, std::string input)
{
    EncodeRequest r;
    r.input = std::move(input);
    c.expect("-y");
    if (c.accept("-pass")) {
        r.pass = c.number("pass number", {1, 2});
        // A first pass must also drop the sound with "-an"; a second pass, or no pass, goes
        // straight on to "-flags".
        if (r.pass == 1)
            c.expect("-an");
    }
    c.expect("-flags");
    c.expect("bitexact");
    c.expect("-s");
    const std::string size = c.take("a frame size");
    // The size is accepted only by its name in the table, and the "-aspect" that follows must be
    // that size's own aspect word.
    const auto frame = std::find_if(convert::kFrameSizes.begin(), convert::kFrameSizes.end(), [&](const convert::FrameSize& f) { return f.name == size; });
    if (frame == convert::kFrameSizes.end())
        c.refuse("frame size", size);
    r.width = frame->width;
    r.height = frame->height;
    c.expect("-aspect");
    c.expect(frame->aspect);
    r.aspect = std::string(frame->aspect);
    c.expect("-vcodec");
    if (c.accept("libx264"))
        r.codec = Codec::H264;
    else if (c.accept("mpeg4"))
        r.codec = Codec::Mpeg4;
    else
        c.refuse("expected \"libx264\" or \"mpeg4\"");
    c.expect("-b");
    r.videoKbps = c.number("video bit rate", convert::kVideoBitRateRange, "k");
    c.expect("-r");
    r.frameRate = c.number("frame rate", convert::kFrameRateRange);
    c.expect("-acodec");
    c.expect("libfaac");
    c.expect("-ab");
    r.audioKbps = c.number("audio bit rate", convert::kAudioBitRateRange, "k");
    c.expect("-ar");
    // The range's bounds are the list's last and first entries; the check below then requires one
    // of the listed rates exactly.
    r.sampleRate = c.number("sample rate", {convert::kSampleRates.back(), convert::kSampleRates.front()});
    if (std::find(convert::kSampleRates.begin(), convert::kSampleRates.end(), r.sampleRate) == convert::kSampleRates.end())
        c.refuse("sample rate", std::to_string(r.sampleRate));
    r.output = c.take("the output file");
    c.expectEnd();
    return r;
}

ThumbnailRequest parseThumbnail(Cursor& c, std::string input)
{
    const std::string second = std::to_string(convert::kThumbnailSecond), size = convert::thumbnailSize();
    // The thumbnail line allows no variation: every word is fixed, and only the picture file
    // follows.
    for (const std::string_view word : {"-f", "image2", "-ss", second.c_str(), "-vframes", "1", "-s", size.c_str(), "-an"})
        c.expect(word);
    ThumbnailRequest r{std::move(input), c.take("the picture file")};
    c.expectEnd();
    return r;
}

// From `start` on, the last line that holds it from the one idet or the other: each prints its counts
// again when it ends.
std::string lastCountLine(std::string_view messages, std::string_view start, bool oneSided)
{
    // Each match overwrites the last one, so the line printed last wins. A prefix holding
    // kOneSidedIdet marks the one-sided idet, and oneSided chooses which idet's lines count.
    std::string_view found;
    for (std::size_t from = 0; from < messages.size();) {
        const std::size_t end = std::min(messages.find('\n', from), messages.size());
        const std::string_view line = messages.substr(from, end - from);
        const std::size_t at = line.find(start);
        if (at != std::string_view::npos && (line.substr(0, at).find(convert::kOneSidedIdet) != std::string_view::npos) == oneSided)
            found = line.substr(at);
        // Past a final line without a newline, end is the size and from becomes size + 1, which
        // ends the loop.
        from = end + 1;
    }
    return std::string(found);
}

// One word for a POSIX shell (bash for control characters): bare when nothing in it is special.
std::string shellWord(const std::string& word)
{
    // An empty word is never plain, so it comes out quoted as ''.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("_@%+=:,./-", c) != nullptr;
    });
    if (plain)
        return word;
    const bool control = std::any_of(word.begin(), word.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (!control) {
        std::string quoted = "'";
        for (char c : word)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    // $'...' reads back the escapes oneLine writes (\n, \t, \xHH) once quote and backslash are escaped.
    std::string escaped;
    // Quote and backslash are escaped before oneLine runs; done after it, the backslashes of
    // oneLine's own escapes would be doubled and read back literally.
    for (char c : word) {
        if (c == '\'' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "$'" + oneLine(escaped) + "'";
}

} // namespace

ParseResult parseArguments(const std::vector<std::string>& arguments)
{
    Cursor c(arguments);
    try {
        c.expect("-i");
        std::string input = c.take("the input file");
        // The thumbnail run is the only one that names a format right after the input.
        if (c.nextIs("-f"))
            return {Request{parseThumbnail(c, std::move(input))}};
        return {Request{parseEncode(c, std::move(input))}};
    } catch (const Refusal& refusal) {
        return {refusal.message};
    }
}

std::optional<convert::FieldCount> readFieldCount(const std::string& messages)
{
    auto value = [](const std::string& line, const char* name) {
        const auto found = line.find(name);
        // atoi skips the blank after the name: for "TFF:  12 BFF: 3" and "TFF:" the value is 12. A
        // missing name gives -1.
        return found == std::string::npos ? -1 : std::atoi(line.c_str() + found + std::strlen(name));
    };
    const std::string frames = lastCountLine(messages, "Multi frame detection:", false);
    if (frames.empty())
        return std::nullopt;
    convert::FieldCount count{value(frames, "TFF:"), value(frames, "BFF:"), value(frames, "Progressive:"),
                              value(frames, "Undetermined:")};
    // Undetermined may be absent; without the other three counts there is no verdict at all.
    if (count.topFirst < 0 || count.bottomFirst < 0 || count.progressive < 0)
        return std::nullopt;
    const std::string repeats = lastCountLine(messages, "Repeated Fields:", false);
    // Repeat and one-sided counts are optional: when a line or a name is missing, its count is 0.
    count.notRepeated = std::max(0, value(repeats, "Neither:"));
    count.repeatedTop = std::max(0, value(repeats, "Top:"));
    count.repeatedBottom = std::max(0, value(repeats, "Bottom:"));
    const std::string oneSided = lastCountLine(messages, "Single frame detection:", true);
    count.oneSidedTopFirst = std::max(0, value(oneSided, "TFF:"));
    count.oneSidedBottomFirst = std::max(0, value(oneSided, "BFF:"));
    return count;
}

std::string lengthLine(double seconds)
{
    char line[64];
    // Six decimals, for example 4.0 gives "4.000000".
    std::snprintf(line, sizeof line, "%.6f", seconds);
    return std::string(convert::EncoderOutput::kLengthPrefix) + line;
}

std::string shellLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const auto& word : words)
        line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

bool mayBeReadAsPattern(const std::string& name)
{
    // "%" numbers a sequence; the rest are glob characters, which older ffmpeg expands by default.
    return name.find_first_of("%*?[{") != std::string::npos;
}

std::string oneLine(const std::string& text)
{
    std::string result;
    // Bytes from 0x80 upward pass unchanged, so UTF-8 text keeps its letters.
    for (unsigned char c : text) {
        if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\t')
            result += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            // Two upper-case hex digits, for example 0x1B gives "\x1B"; the five-byte buffer holds
            // the four characters and the terminating NUL.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        } else
            result += char(c);
    }
    return result;
}

} // namespace adapter
