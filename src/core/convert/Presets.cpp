/*
 * Turns preset lines into encoding settings. Columns are split from comma text, the size, codec
 * and sample rate are looked up in the fixed tables, and the rates are read as the numbers before
 * their units and clamped. A line can also be renamed in place without touching its other columns.
 */
#include "core/convert/Presets.h"

#include "core/platform/Error.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"

namespace convert {

std::vector<std::string> readPresetLines(const std::string& path) { return platform::readTextLines(path); }

std::optional<int> frameSizeIndexOf(std::string_view name)
{
    for (std::size_t i = 0; i < kFrameSizes.size(); ++i)
        if (kFrameSizes[i].name == name)
            return int(i);
    return std::nullopt;
}

std::optional<int> sampleRateIndexOf(int hertz)
{
    for (std::size_t i = 0; i < kSampleRates.size(); ++i)
        if (kSampleRates[i] == hertz)
            return int(i);
    return std::nullopt;
}

int valueBeforeUnit(const std::string& column, std::string_view unit)
{
    const auto at = column.find(unit);
    // With the unit missing the text is empty, so parsing fails and the error carries that empty
    // text; "30fps" gives 30.
    const std::string text = at == std::string::npos ? std::string() : column.substr(0, at);
    int value = 0;
    if (!platform::parseDecimal(text, value))
        throw platform::ConvertError(text);
    return value;
}

namespace {

std::string column(const std::vector<std::string>& columns, PresetColumn index)
{
    // A line shorter than the table gives an empty column, which leaves the size alone, picks the
    // first codec and makes the first rate step throw.
    return std::size_t(index) < columns.size() ? columns[std::size_t(index)] : std::string();
}

// The first codec of the list whose name contains the column; the first one when none does.
std::string codecFor(const std::string& text)
{
    for (const auto name : kCodecNames)
        if (!text.empty() && name.find(text) != std::string_view::npos)
            return std::string(name);
    return std::string(kCodecNames.front());
}

} // namespace

std::string presetName(std::string_view line)
{
    const auto columns = platform::splitCommaText(line);
    return columns.empty() ? std::string() : columns.front();
}

std::string withPresetName(std::string_view line, std::string_view name)
{
    // Where the first column ends: at the first comma outside double quotes.
    bool quoted = false;
    std::size_t end = 0;
    for (; end < line.size(); ++end) {
        if (line[end] == '"')
            quoted = !quoted; // a doubled quote flips twice
        else if (line[end] == ',' && !quoted)
            break;
    }
    // For `"a,b",mp4` the scan stops at the comma after the closing quote, so naming it x gives
    // `"x",mp4`; with no comma outside quotes the whole line becomes the quoted name.
    std::string result = "\"";
    for (const char c : name)
        result += c == '"' ? std::string("\"\"") : std::string(1, c);
    return result + "\"" + std::string(line.substr(end));
}

void applyPreset(const std::vector<std::string>& columns, EncodingSettings& settings, PresetColumn& reached)
{
    if (const auto size = frameSizeIndexOf(column(columns, pcFrameSize)))
        settings.frameSizeIndex = *size;
    settings.codecName = codecFor(column(columns, pcVideoCodec));
    // `reached` is set before each step that can throw, so a caller catching the error knows which
    // column it came from; the size and codec steps cannot throw.
    reached = pcFrameRate;
    settings.frameRate = kFrameRateRange.clamp(valueBeforeUnit(column(columns, pcFrameRate), "fps"));
    reached = pcVideoBitRate;
    settings.videoBitRate = kVideoBitRateRange.clamp(valueBeforeUnit(column(columns, pcVideoBitRate), "kbps"));
    reached = pcSampleRate;
    if (const auto rate = sampleRateIndexOf(valueBeforeUnit(column(columns, pcSampleRate), "Hz")))
        settings.sampleRateIndex = *rate;
    reached = pcAudioBitRate;
    settings.audioBitRate = kAudioBitRateRange.clamp(valueBeforeUnit(column(columns, pcAudioBitRate), "kbps"));
    reached = pcName;
}

} // namespace convert
