/*
 * Turns what a running encoder writes into state. Its progress stream's key=value lines give the
 * output time, the speed and whether it has ended. Its message stream's lines give the probed
 * length, the kept sound stream, notices, counts of damaged frames and the lines that explain a
 * failure. Both streams come in chunks through addProgress and addMessages, whose buffers pass
 * each line to progressLine or messageLine; finish gives both buffers' remaining text to the same
 * handlers. fractionDone reads the progress state against a clip's length.
 */
#include "core/convert/EncoderOutput.h"

#include "core/platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace convert {

namespace {

// Only text that is wholly a number counts: "12a", " 12" and an empty text give nothing. A sign is
// kept, so callers that need a count check it themselves.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// ffmpeg's log levels from the most to the least severe; a line tagged "warning" or above explains a
// failure.
constexpr std::array<std::string_view, 9> kLevels{"quiet", "panic", "fatal", "error", "warning",
                                                  "info",  "verbose", "debug", "trace"};
// Lines at "info" (index 5) or any less severe level are never kept as reasons.
constexpr std::size_t kLeastSevereReason = 4; // "warning"

// The level tag of a line: the first bracketed word at its start that names a level (a context such as
// "[libx264 @ 0x5c1]" may come before it); nothing for an untagged line.
std::optional<std::size_t> levelOf(std::string_view line)
{
    // Context brackets are skipped one by one: "[libx264 @ 0x5c1] [error] x" first tries "libx264
    // @ 0x5c1", then trims the rest and finds "error" at index 3. A bracket that never closes
    // gives nothing.
    while (line.starts_with('[')) {
        const auto close = line.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view word = line.substr(1, close - 1);
        const auto level = std::find(kLevels.begin(), kLevels.end(), word);
        if (level != kLevels.end())
            return std::size_t(level - kLevels.begin());
        line = platform::trimBlanks(line.substr(close + 1));
    }
    return std::nullopt;
}

// What ffmpeg and the adapter say when the cause is the disk, a permission, or the input's data.
constexpr std::array<std::string_view, 10> kTroubleWords{
    "No space left on device", "Disk quota exceeded", "File too large", "Permission denied", "Read-only file system",
    "Invalid data found",      "does not contain any stream", "No such file or directory", "Input/output error",
    "cannot read "};
constexpr std::size_t kKeptTroubleLines = 20;

bool namesTrouble(std::string_view line)
{
    return std::any_of(kTroubleWords.begin(), kTroubleWords.end(), [line](std::string_view word) { return line.find(word) != std::string_view::npos; });
}

// What ffmpeg says when it cannot decode a stream at all: "Error while opening decoder for input stream
// #0:1 : ..." and "Decoder (codec ...) not found for input stream #0:1".
constexpr std::array<std::string_view, 2> kNoDecoder{"Error while opening decoder for input stream #0:", "not found for input stream #0:"};

// The input stream named right after `words` in a line; nothing when the line does not say them.
std::optional<int> streamAfter(std::string_view line, std::string_view words)
{
    const auto at = line.find(words);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = line.substr(at + words.size());
    // Only the digits right after the words count: "#0:1 : ..." leaves "1 : ...", whose run "1"
    // gives stream 1. No digit there leaves an empty run, and with it nothing. Only input #0's
    // streams ever match.
    return parseNumber<int>(rest.substr(0, rest.find_first_not_of("0123456789")));
}

// The input stream a line says could not be decoded at all; nothing for any other line.
std::optional<int> undecodableStream(std::string_view line)
{
    for (const std::string_view words : kNoDecoder)
        if (const auto stream = streamAfter(line, words))
            return stream;
    return std::nullopt;
}

} // namespace

// Reads "H:M:S[.fraction]" into microseconds. For example, "00:01:02.5" gives (0·60+1)·60+2 = 62
// s, and the digit 5 is weighted 100000, so the result is 62500000. Digits past the sixth are
// ignored, and any negative part gives nothing.
std::optional<std::int64_t> parseClockTime(std::string_view text)
{
    text = platform::trimBlanks(text);
    const auto firstColon = text.find(':');
    const auto secondColon = text.find(':', firstColon + 1);
    if (firstColon == std::string_view::npos || secondColon == std::string_view::npos)
        return std::nullopt;
    const auto hours = parseNumber<std::int64_t>(text.substr(0, firstColon));
    const auto minutes = parseNumber<std::int64_t>(text.substr(firstColon + 1, secondColon - firstColon - 1));
    std::string_view secondsText = text.substr(secondColon + 1);
    const auto dot = secondsText.find('.');
    const auto seconds = parseNumber<std::int64_t>(secondsText.substr(0, dot));
    if (!hours || !minutes || !seconds || *hours < 0 || *minutes < 0 || *seconds < 0)
        return std::nullopt;
    std::int64_t micro = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = secondsText.substr(dot + 1);
        if (digits.empty() || !parseNumber<std::int64_t>(digits))
            return std::nullopt;
        std::int64_t scale = 100'000;
        for (std::size_t i = 0; i < digits.size() && scale > 0; ++i, scale /= 10)
            micro += (digits[i] - '0') * scale;
    }
    return ((*hours * 60 + *minutes) * 60 + *seconds) * 1'000'000 + micro;
}

void EncoderOutput::addProgress(std::string_view chunk)
{
    progress_.add(chunk, [this](std::string_view line) { progressLine(line); });
}

void EncoderOutput::addMessages(std::string_view chunk)
{
    messages_.add(chunk, [this](std::string_view line) { messageLine(line); });
}

// Call it only after the last chunk of each stream, or a final line without a line end could be
// lost.
void EncoderOutput::finish()
{
    progress_.finish([this](std::string_view line) { progressLine(line); });
    messages_.finish([this](std::string_view line) { messageLine(line); });
}

// Nothing without a positive length. Once progress has said "end" the result is 1; before any out
// time it is nothing. For example, 30000000 µs of a 120 s clip gives 0.25. The result is clamped
// to 0..1, so an output that runs past the length reads as done.
std::optional<double> EncoderOutput::fractionDone(std::optional<double> seconds) const
{
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    if (ended_)
        return 1.0;
    if (!outTimeUs_)
        return std::nullopt;
    return std::clamp(double(*outTimeUs_) / 1e6 / *seconds, 0.0, 1.0);
}

void EncoderOutput::progressLine(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = platform::trimBlanks(line.substr(0, equals));
    const std::string_view value = platform::trimBlanks(line.substr(equals + 1));
    if (key == "out_time_us" || key == "out_time_ms") { // both count microseconds
        if (const auto time = parseNumber<std::int64_t>(value); time && *time >= 0)
            outTimeUs_ = time;
    } else if (key == "out_time") {
        if (const auto time = parseClockTime(value))
            outTimeUs_ = time;
    } else if (key == "speed") {
        // "1.5x" gives 1.5; a value such as "N/A" leaves the last speed as it was.
        if (value.ends_with('x'))
            if (const auto times = parseNumber<double>(value.substr(0, value.size() - 1)); times && *times >= 0)
                speed_ = times;
    } else if (key == "progress") {
        // This is set again on every progress line, so a later "continue" clears an earlier "end".
        ended_ = value == "end";
    }
}

void EncoderOutput::messageLine(std::string_view line)
{
    if (line.starts_with(kLengthPrefix)) {
        // Only the first length line is read, even when its number is unusable; later ones are
        // dropped.
        if (!lengthTold_) {
            lengthTold_ = true;
            const auto seconds = parseNumber<double>(platform::trimBlanks(line.substr(kLengthPrefix.size())));
            if (seconds && *seconds > 0 && *seconds < 1e9)
                probedSeconds_ = seconds;
        }
        return;
    }
    if (line.starts_with(kSoundPrefix)) {
        keptSound_ = parseNumber<int>(platform::trimBlanks(line.substr(kSoundPrefix.size())));
        return;
    }
    // This check runs before the notice test, so any line naming the kept sound's stream as
    // undecodable marks it. It only works once the sound line has been read, and a line that came
    // before it counts for nothing.
    if (keptSound_ && undecodableStream(line) == keptSound_)
        soundUndecodable_ = true;
    if (line.starts_with(kNoticePrefix)) {
        if (notices_.size() < kKeptNotices)
            notices_.push_back(readNotice(line.substr(kNoticePrefix.size())));
        return;
    }
    // Every such line counts as one damaged frame, whichever stream it is from. It counts against
    // the sound only when its stream matches the kept one.
    if (line.find(kUndecodable) != std::string_view::npos || line.find(kConcealed) != std::string_view::npos) {
        ++damagedFrames_;
        if (keptSound_ && streamAfter(line, kUndecodableStream) == keptSound_)
            ++soundDamaged_;
    }
    const auto level = levelOf(line);
    // Untagged lines pass on, as do those tagged "warning" or any more severe level.
    if (level && *level > kLeastSevereReason)
        return;
    // Trouble lines are taken before the blank test and kept up to their cap, the first ones
    // first.
    if (namesTrouble(line) && trouble_.size() < kKeptTroubleLines)
        trouble_.emplace_back(line);
    if (platform::trimBlanks(line).empty())
        return;
    // Reasons are a moving window: once there are more than kKeptReasonLines, the oldest is
    // dropped, so the last lines before a failure stay.
    reasons_.emplace_back(line);
    if (reasons_.size() > kKeptReasonLines)
        reasons_.pop_front();
}

} // namespace convert
