#pragma once
// The encoder's command lines. Each is built twice over: as the argument list the process is started
// with (no shell, so every path stays one argument) and as the one-line text shown to people and tests.

#include "core/convert/EncodingSettings.h"

#include <string>
#include <vector>

namespace convert {

struct CommandLine {
    std::string program;                 // started by name: looked up in the program folder, then PATH
    std::vector<std::string> arguments;  // what the process receives, one path per argument
    std::string text;                    // the classic one-line form, with the paths in double quotes
};

inline constexpr const char* kEncoderProgram = "ffmpeg.exe";
inline constexpr const char* kThumbnailFileName = "_thumb.jpg";
// The moment of the input the thumbnail is taken at, in seconds, and the thumbnail's frame in pixels.
inline constexpr int kThumbnailSecond = 5;
inline constexpr int kThumbnailWidth = 80;
inline constexpr int kThumbnailHeight = 60;

// The destination folder joined with the input's name, its extension replaced by ".mp4".
std::string MakeOutputPath(const std::string& inputPath, const std::string& destinationFolder);

// The encoder run for one pass (1 or 2). The text starts with the program name.
CommandLine BuildEncoderCommandLine(const std::string& inputPath, const std::string& outputPath, int pass,
                                    const EncodingSettings& settings);

// The thumbnail run: one picture of the thumbnail's frame, kThumbnailSecond in, into `folder` (the run's private folder, never the
// program folder). The text holds only the parameters (the program name is passed apart).
CommandLine BuildThumbnailParameters(const std::string& inputPath, const std::string& folder);

// The thumbnail file in `folder`.
std::string thumbnailPath(const std::string& folder);

// The thumbnail's frame as its command line names it ("80x60").
std::string thumbnailSize();

} // namespace convert
