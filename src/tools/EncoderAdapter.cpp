#include "tools/EncoderAdapter.h"

#include "core/convert/EncoderOutput.h"
#include "core/convert/EncodingSettings.h"
#include "core/convert/Presets.h"
#include "core/convert/ResultCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

namespace adapter {

namespace {

// ---- reading the converter's command lines --------------------------------------------------------

struct Refusal {
    std::string message;
};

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

    int number(const std::string& what, convert::ValueRange range, std::string_view suffix = {})
    {
        const std::string text = take(what);
        std::string_view digits(text);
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

    [[noreturn]] void refuse(const std::string& what, const std::string& found) const
    {
        throw Refusal{"argument " + std::to_string(position_) + ": " + what + " not allowed: " + shown(found)};
    }

    [[noreturn]] void refuse(const std::string& expected) const
    {
        const std::string found = position_ < arguments_.size() ? shown(arguments_[position_]) : "the end";
        throw Refusal{"argument " + std::to_string(position_ + 1) + ": " + expected + ", found " + found};
    }

private:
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
        if (r.pass == 1)
            c.expect("-an");
    }
    c.expect("-flags");
    c.expect("bitexact");
    c.expect("-s");
    const std::string size = c.take("a frame size");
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
    r.sampleRate = c.number("sample rate", {convert::kSampleRates.back(), convert::kSampleRates.front()});
    if (std::find(convert::kSampleRates.begin(), convert::kSampleRates.end(), r.sampleRate) == convert::kSampleRates.end())
        c.refuse("sample rate", std::to_string(r.sampleRate));
    r.output = c.take("the output file");
    c.expectEnd();
    return r;
}

ThumbnailRequest parseThumbnail(Cursor& c, std::string input)
{
    for (const char* word : {"-f", "image2", "-ss", "5", "-vframes", "1", "-s", "80x60", "-an"})
        c.expect(word);
    ThumbnailRequest r{std::move(input), c.take("the picture file")};
    c.expectEnd();
    return r;
}

struct Ratio {
    int numerator;
    int denominator;
};

// "16:9" as numbers; the frame-size table holds only such texts.
Ratio ratioOf(const std::string& aspect)
{
    const auto colon = aspect.find(':');
    return {std::stoi(aspect.substr(0, colon)), std::stoi(aspect.substr(colon + 1))};
}

// How much of the video idet looks at.
constexpr int kFieldCheckSeconds = 5;
// The second idet of the field check, named so that its counts are told from the first's.
constexpr const char* kOneSidedIdet = "idet@oneSided";

void append(std::vector<std::string>& to, std::initializer_list<std::string> more) { to.insert(to.end(), more); }

// From `start` on, the last line that holds it from the one idet or the other: each prints its counts
// again when it ends.
std::string lastCountLine(std::string_view messages, std::string_view start, bool oneSided)
{
    std::string_view found;
    for (std::size_t from = 0; from < messages.size();) {
        const std::size_t end = std::min(messages.find('\n', from), messages.size());
        const std::string_view line = messages.substr(from, end - from);
        const std::size_t at = line.find(start);
        if (at != std::string_view::npos && (line.substr(0, at).find(kOneSidedIdet) != std::string_view::npos) == oneSided)
            found = line.substr(at);
        from = end + 1;
    }
    return std::string(found);
}

// One word for a POSIX shell (bash for control characters): bare when nothing in it is special.
std::string shellWord(const std::string& word)
{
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

std::vector<std::string> fieldCheckArguments(const std::string& input, int videoStream)
{
    std::vector<std::string> args = convert::ffmpegStart({"-loglevel", "info"});
    append(args, {"-i", convert::localFileName(input), "-map", "0:" + std::to_string(videoStream), "-t",
                  std::to_string(kFieldCheckSeconds), "-vf", std::string("idet,") + kOneSidedIdet + "=intl_thres=3", "-an",
                  "-sn", "-dn", "-f", "null", "-"});
    return args;
}

std::optional<convert::FieldCount> readFieldCount(const std::string& messages)
{
    auto value = [](const std::string& line, const char* name) {
        const auto found = line.find(name);
        return found == std::string::npos ? -1 : std::atoi(line.c_str() + found + std::strlen(name));
    };
    const std::string frames = lastCountLine(messages, "Multi frame detection:", false);
    if (frames.empty())
        return std::nullopt;
    convert::FieldCount count{value(frames, "TFF:"), value(frames, "BFF:"), value(frames, "Progressive:"),
                              value(frames, "Undetermined:")};
    if (count.topFirst < 0 || count.bottomFirst < 0 || count.progressive < 0)
        return std::nullopt;
    const std::string repeats = lastCountLine(messages, "Repeated Fields:", false);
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

std::vector<std::string> translateThumbnail(const ThumbnailRequest& r)
{
    // It reports nothing but errors.
    std::vector<std::string> args = convert::ffmpegStart({"-loglevel", "error"});
    // Seeking before the input is fast and still lands on the frame at 5 seconds.
    // The window shows it at 80x60 as it is: the picture keeps its shape inside, as in the conversions.
    append(args, {"-ss", "5", "-i", convert::localFileName(r.input), "-n", "-an", "-sn", "-dn", "-frames:v", "1", "-vf",
                  fitPictureFilter(80, 60, "4:3"), "-c:v", "mjpeg", "-pix_fmt", "yuvj420p",
                  // "update" writes the name as it is, never as a numbered pattern ("%d").
                  "-update", "1", "-f", "image2", convert::localFileName(r.output)});
    return args;
}

std::string fitPictureFilter(int width, int height, const std::string& aspect)
{
    // ffmpeg turns a rotated picture upright before the filters (and swaps its pixel shape with it), so
    // "dar", the source's width over height in display pixels, already holds its rotation and pixel shape.
    // Drawn at the frame's pixel shape, the picture fills the frame's width when it is wider than the
    // frame's display aspect, else its height; sizes stay even for 4:2:0.
    const Ratio display = ratioOf(aspect);
    const std::string target = "(" + std::to_string(display.numerator) + "/" + std::to_string(display.denominator) + ")";
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string scaledWidth = "max(2,2*round(" + w + "*min(1,dar/" + target + ")/2))";
    const std::string scaledHeight = "max(2,2*round(" + h + "*min(1," + target + "/dar)/2))";
    // The pixel shape that gives exactly that display aspect: aspect x height / width.
    const int sarNumerator = display.numerator * height, sarDenominator = display.denominator * width;
    const int common = std::gcd(sarNumerator, sarDenominator);
    return "scale=w='" + scaledWidth + "':h='" + scaledHeight + "',pad=" + w + ":" + h +
           ":(ow-iw)/2:(oh-ih)/2,setsar=" + std::to_string(sarNumerator / common) + "/" +
           std::to_string(sarDenominator / common);
}

bool mayBeReadAsPattern(const std::string& name)
{
    // "%" numbers a sequence; the rest are glob characters, which older ffmpeg expands by default.
    return name.find_first_of("%*?[{") != std::string::npos;
}

std::string oneLine(const std::string& text)
{
    std::string result;
    for (unsigned char c : text) {
        if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\t')
            result += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        } else
            result += char(c);
    }
    return result;
}

} // namespace adapter
