#pragma once
// The ffmpeg arguments (after the program name) that carry out what the encoder adapter runs: a
// conversion pass as its plan says, the field check the plan may ask for, and the progress window's
// thumbnail.

#include "core/convert/EncodePlan.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace convert {

// The options every ffmpeg run starts with: never read the terminal, no periodic status line, these
// logging options, read local files only.
std::vector<std::string> ffmpegStart(std::initializer_list<std::string> logging);

// A conversion pass; the two-pass statistics go to files starting with passLogPrefix (ffmpeg's default
// name when empty).
std::vector<std::string> translateEncode(const EncodeRequest& request, const SourcePlan& plan, const std::string& passLogPrefix);
// The video filter chain of a pass.
std::string pictureFilter(const EncodeRequest& request, const SourcePlan& plan);

// The second idet of the field check, named so that its counts are told from the first's.
inline constexpr const char* kOneSidedIdet = "idet@oneSided";
// idet on the first seconds of the video, and a second idet that reads a field order only where it is
// one-sided (see FieldCount).
std::vector<std::string> fieldCheckArguments(const std::string& input, int videoStream);

// The thumbnail: one picture taken kThumbnailSecond in, fitted into the thumbnail's frame, never
// overwriting a file.
std::vector<std::string> thumbnailArguments(const std::string& input, const std::string& output);

// The video filter that fits the picture into a width x height frame shown at the display aspect
// ("4:3", "16:9"): scaled without distortion in display pixels, centred on black bars (the thumbnail).
std::string fitPictureFilter(int width, int height, const std::string& aspect);

// A file name ffmpeg can only read as a local file: never as a protocol ("movie:1.avi") or an option.
std::string localFileName(const std::string& path);

} // namespace convert
