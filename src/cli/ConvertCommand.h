#pragma once
// What `velmora-convert` was asked to do: its command line read into options, and the options turned
// into the encoding settings the window would use for the same choices.

#include "core/convert/EncodingSettings.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// A command line or a choice the converter cannot take; the text says what to write instead.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConvertOptions {
    std::optional<std::string> preset;   // a number of the list (1 is the first preset) or a name
    std::optional<std::string> output;   // the destination folder
    std::optional<int> frameRate;
    std::optional<int> videoBitRate;
    std::optional<int> audioBitRate;
    std::optional<int> sampleRateIndex;
    std::optional<int> frameSizeIndex;
    std::optional<std::string> codecName;
    bool twoPasses = false;
    bool addToLibrary = false;
    bool skipExisting = false;
    bool listPresets = false;
    bool dryRun = false;
    bool verbose = false;                // --dry-run shows the adapter's command line above each call
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;     // files and folders, as given
};

// Reads the arguments after the program name. Throws UsageError for an unknown option, a missing or
// malformed value, or a value outside the range the window's controls allow (never clamped).
ConvertOptions parseArguments(const std::vector<std::string>& arguments);

// The preset line a --preset choice names: a number counts from 1; a name matches a preset's name
// exactly, else without regard to ASCII case, else as the one name containing it. Throws UsageError
// when nothing or more than one preset matches.
std::string choosePreset(const std::string& choice, const std::vector<std::string>& presetLines);

// The settings for the options: the chosen preset (the first one when none is chosen) applied as the
// window applies it, then every value given on the command line over it. A broken preset line throws
// the error the window shows for it.
convert::EncodingSettings resolveSettings(const ConvertOptions& options, const std::vector<std::string>& presetLines,
                                 const std::string& destinationFolder);

// The text --help prints.
std::string usageText();

} // namespace cli
