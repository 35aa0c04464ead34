#pragma once
// The preset table and the fixed tables the settings index into.

#include "core/convert/EncodingSettings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

struct FrameSize {
    std::string_view name; // also the size text of a preset line
    int width;
    int height;
    std::string_view aspect;
};

inline constexpr std::array<FrameSize, 8> kFrameSizes{{
    {"160x120", 160, 120, "4:3"},
    {"320x240", 320, 240, "4:3"},
    {"640x480", 640, 480, "4:3"},
    {"240x160", 240, 160, "16:9"},
    {"360x240", 360, 240, "16:9"},
    {"480x320", 480, 320, "16:9"},
    {"720x480", 720, 480, "16:9"},
    {"1280x720", 1280, 720, "16:9"},
}};

// Sample rates by track-bar index, the highest at the top.
inline constexpr std::array<int, 5> kSampleRates{48000, 44100, 22050, 11025, 8000};

// The codec list, in list order.
inline constexpr std::array<std::string_view, 2> kCodecNames{"LIBX264", "MPEG4"};

// The columns of a preset line.
enum PresetColumn {
    pcName = 0,
    pcExtension = 1,
    pcFrameSize = 2,
    pcVideoCodec = 3,
    pcFrameRate = 4,
    pcVideoBitRate = 5,
    pcAudioCodec = 6,
    pcSampleRate = 7,
    pcAudioBitRate = 8,
};

// The name of the preset file in the program folder.
inline constexpr std::string_view kPresetFileName = "profile.txt";

// The preset lines of the file, one per line (throws the file-open error when it cannot be read).
std::vector<std::string> readPresetLines(const std::string& path);

// The index of a size name, compared exactly and with case.
std::optional<int> frameSizeIndexOf(std::string_view name);
// The track-bar index of a sample rate in Hz.
std::optional<int> sampleRateIndexOf(int hertz);
// The number before the first occurrence of unit ("15" of "15fps"); the integer-conversion error with
// the text before the unit (empty when the unit is missing) when that is no decimal integer.
int valueBeforeUnit(const std::string& column, std::string_view unit);

// The name a preset line shows in the list (its first column).
std::string presetName(std::string_view line);
// The line with another name in its first column (quoted, quotes doubled); the rest stays byte for byte.
std::string withPresetName(std::string_view line, std::string_view name);

// Applies a preset line to the settings the way choosing it in the preset list does, in this order:
// frame size, video codec, frame rate, video bit rate, sample rate, audio bit rate. Rates are clamped
// to their ranges; a size or sample rate the tables do not have leaves that setting as it was. A rate
// column without its unit or number throws the integer-conversion error; the steps before it keep their
// effect, and `reached` names the column that failed (pcName when all went through).
void applyPreset(const std::vector<std::string>& columns, EncodingSettings& settings, PresetColumn& reached);

} // namespace convert
