#pragma once
// The values every encoder command line is built from. The main window's controls hold them; a copy
// is taken from the controls at the moment a pass starts.

#include <string>

struct EncodingSettings {
    int frameRate = 15;         // frames per second, 1..30
    int videoBitRate = 512;     // kbit/s, 48..2500
    int sampleRateIndex = 1;    // index into kSampleRates
    int audioBitRate = 64;      // kbit/s, 16..160
    int frameSizeIndex = 1;     // index into kFrameSizes
    std::string codecName = "LIBX264"; // the chosen entry of the codec list
    bool twoPasses = false;
    std::string destinationFolder; // without a trailing "/" (the root stays "/")
};
