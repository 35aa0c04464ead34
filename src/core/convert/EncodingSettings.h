#pragma once
// The values every encoder command line is built from. The main window's controls hold them; a copy
// is taken from the controls at the moment a pass starts.

#include <algorithm>
#include <string>

namespace convert {

// The range of a value the window's controls hold; the controls clamp what they are given to it.
struct ValueRange {
    int min;
    int max;
    constexpr int clamp(int value) const { return std::clamp(value, min, max); }
    constexpr bool contains(int value) const { return value >= min && value <= max; }
};

inline constexpr ValueRange kFrameRateRange{1, 30};         // frames per second
inline constexpr ValueRange kVideoBitRateRange{48, 2500};   // kbit/s, both codecs
inline constexpr ValueRange kAudioBitRateRange{16, 160};    // kbit/s

struct EncodingSettings {
    int frameRate = 15;         // frames per second, 1..30
    int videoBitRate = 512;     // kbit/s, 48..2500
    int sampleRateIndex = 1;    // index into kSampleRates
    int audioBitRate = 64;      // kbit/s, 16..160
    int frameSizeIndex = 1;     // index into kFrameSizes
    std::string codecName = "LIBX264"; // the chosen entry of the codec list
    bool twoPasses = false;
    std::string destinationFolder; // without a trailing "/" (the root stays "/")

    constexpr int passCount() const { return twoPasses ? 2 : 1; }
};

} // namespace convert
