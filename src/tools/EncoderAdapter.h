#pragma once
// What the encoder adapter understands and what it hands to the installed ffmpeg. The converter builds
// exactly two kinds of command line (a conversion pass and a thumbnail); anything else is refused, and
// what is accepted is rewritten for current ffmpeg with the settings Apple devices need to play the file.

#include <string>
#include <variant>
#include <vector>

namespace adapter {

enum class Codec { H264, Mpeg4 };

// One conversion pass as the converter asked for it.
struct EncodeRequest {
    std::string input;
    std::string output;
    int pass = 0;          // 0: a single pass; 1 or 2 of a two-pass conversion
    int width = 0;
    int height = 0;
    std::string aspect;    // "4:3" or "16:9"
    Codec codec = Codec::H264;
    int videoKbps = 0;
    int frameRate = 0;
    int audioKbps = 0;
    int sampleRate = 0;
};

// One picture for the progress window.
struct ThumbnailRequest {
    std::string input;
    std::string output;
};

using Request = std::variant<EncodeRequest, ThumbnailRequest>;

// Either a request or the reason it was refused (one line, naming the argument at fault).
struct ParseResult {
    std::variant<Request, std::string> value;
    bool ok() const { return value.index() == 0; }
    const Request& request() const { return std::get<0>(value); }
    const std::string& error() const { return std::get<1>(value); }
};

// The arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& arguments);

// The lowest group of Apple devices a file can aim at, from the oldest iPod with video (C1) to
// iPhone 4 and the first iPads (C4).
enum class DeviceClass { C1 = 1, C2, C3, C4 };

// How the video of one request is encoded so that its device class plays it.
struct VideoPlan {
    DeviceClass deviceClass = DeviceClass::C4;
    Codec codec = Codec::H264;  // MPEG-4 larger than 640x480 plays nowhere, so it becomes H.264
    std::string profile;        // "baseline" or "main" for H.264; MPEG-4 is always Simple Profile
    int level = 0;              // H.264: level_idc (13 = 1.3); MPEG-4: the Simple Profile level code
    int referenceFrames = 0;    // H.264 only
    int maxBFrames = 0;
    int maxRateKbps = 0;        // peak rate the decoder's buffer model is held to
    int bufferKbits = 0;
};

VideoPlan planVideo(const EncodeRequest& request);

// The ffmpeg arguments (after the program name) for a conversion pass; the two-pass statistics go to
// files starting with passLogPrefix.
std::vector<std::string> translateEncode(const EncodeRequest& request, const std::string& passLogPrefix);
std::vector<std::string> translateThumbnail(const ThumbnailRequest& request);

// The video filter that fits the picture into a width x height frame shown at the display aspect
// ("4:3", "16:9"): scaled without distortion in display pixels, centred on black bars.
std::string fitPictureFilter(int width, int height, const std::string& aspect);

// Whether ffmpeg's picture-sequence reader could take this name as a pattern ("pic%d.jpg", and with
// globbing "pic*.jpg"); such an input is handed over by descriptor, never by name.
bool mayBeReadAsPattern(const std::string& name);

// Whether the second pass of an MPEG-4 conversion can keep to its rate, judged from the first pass's
// statistics: ffmpeg's MPEG-4 rate control gives up (and ffmpeg 5.1 then aborts) when even the coarsest
// quantiser needs more bits than the rate allows. Unreadable statistics count as reachable.
bool mpeg4SecondPassReachable(const std::string& statistics, int videoKbps, int frameRate);

// A file name ffmpeg can only read as a local file: never as a protocol ("movie:1.avi") or an option.
std::string localFileName(const std::string& path);

// A text fit for a one-line message: control characters are shown escaped.
std::string oneLine(const std::string& text);

} // namespace adapter
