/*
 * Helpers for preset files: the file's lines, the index of a frame size name or of a sample rate
 * in their tables, and the number written before a unit in a column.
 */
#include "convert/Presets.h"

#include "platform/Error.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

std::vector<std::string> readPresetLines(const std::string& path) { return platform::readTextLines(path); }

// Exact matches only: the first matching entry gives its index, and a value in neither table gives
// nullopt.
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

// Parses the text before the first occurrence of the unit: column "44100Hz" with unit "Hz" gives
// 44100. Without the unit the parsed text is empty, and text that does not parse throws
// ConvertError.
int valueBeforeUnit(const std::string& column, std::string_view unit)
{
    const auto at = column.find(unit);
    const std::string text = at == std::string::npos ? std::string() : column.substr(0, at);
    int value = 0;
    if (!platform::parseDecimal(text, value))
        throw platform::ConvertError(text);
    return value;
}
