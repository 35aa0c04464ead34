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

// The level is the lowest that holds a picture of width x height at the request's frame rate; the
// preset's own frame when none is given. The class, and with it the rate cap, stays the preset's.
VideoPlan planVideo(const EncodeRequest& request, int width = 0, int height = 0);

// ---- what the source holds -----------------------------------------------------------------------------

// ffmpeg's idet filter's verdict over its frames (its "Multi frame detection" counts).
struct FieldCount {
    int topFirst = 0;
    int bottomFirst = 0;
    int progressive = 0;
    int undetermined = 0;
};

struct AudioTrack {
    int index = 0;          // the stream's number in the file
    bool isDefault = false;
};

struct SubtitleTrack {
    int index = 0;
    std::string codec;      // ffprobe's codec name ("subrip", "hdmv_pgs_subtitle", ...)
};

// What was learned about the input before converting it: its file identity, then what ffprobe and the
// idet filter said. `probed` false: ffprobe could not read it, and nothing below the identity is known.
struct SourceInfo {
    long long size = 0;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;

    bool probed = false;
    int videoStream = -1;   // the first video stream that is not a cover picture; -1 when none
    int width = 0;          // as stored, before rotation
    int height = 0;
    int sarNumerator = 0;   // 0: not given, taken as square
    int sarDenominator = 0;
    int rotation = 0;       // degrees the player turns the picture (90, -90, 180, ...)
    double frameRate = 0;   // frames a second; 0 when unknown
    std::string fieldOrder; // "progressive", "tt", "bb", "tb", "bt", "unknown" or ""
    double seconds = 0;     // the clip's length: the shortest the file tells (video stream, container); 0 unknown
    std::vector<AudioTrack> audio;
    std::vector<SubtitleTrack> subtitles;
    bool fieldsMeasured = false;
    FieldCount fields;
};

// ffprobe's "-of flat" answer for the entries probeArguments asks for, read into `info`.
void readProbe(const std::string& flat, SourceInfo& info);
// The options (before the input name) of that ffprobe call.
std::vector<std::string> probeArguments();
// What a first pass learned about its input (its source tag, idet's counts, ffprobe's answer), kept for the
// second pass so that it need not examine the input again.
std::string learnedRecord(const std::string& input, const SourceInfo& info, const std::string& probeAnswer);
// That record read into `info`, whose identity (size, time) is already the input's as it is now; false,
// and `info` untouched, when the text is no such record or names another input or identity.
bool readLearnedRecord(const std::string& record, const std::string& input, SourceInfo& info);
// Whether the picture's field order needs idet's word: flagged interlaced, or not flagged at all.
bool needsFieldCheck(const SourceInfo& info);
// The ffmpeg arguments (after the program name) that run idet on the first seconds of the video.
std::vector<std::string> fieldCheckArguments(const std::string& input, int videoStream);
// The last "Multi frame detection" counts in idet's messages; false when there are none.
bool readFieldCount(const std::string& messages, FieldCount& count);

// ---- the plan for one pass ----------------------------------------------------------------------------

enum class Deinterlace { None, TopFieldFirst, BottomFieldFirst };

struct SourcePlan {
    VideoPlan video;
    // The picture: fitted inside the preset's frame in square pixels, never enlarged; 0 x 0 when the
    // source is unknown and the fit is left to expressions ffmpeg evaluates on the decoded picture.
    int width = 0;
    int height = 0;
    Deinterlace deinterlace = Deinterlace::None;
    int reducedRate = 0;    // the fps filter's rate; 0 keeps the source's own frames
    int videoStream = -1;   // -1: ffmpeg's own choice of streams
    int audioStream = -1;
    std::vector<int> subtitleStreams; // written as text subtitles (mov_text)
    double seconds = 0;     // the clip's length; 0 when unknown
    std::string comment;    // the source tag every output carries
    std::vector<std::string> notices; // what the user should read in the run's log
};

// Everything decided for this pass from the request and what the source holds.
SourcePlan planSource(const EncodeRequest& request, const SourceInfo& info);

// How the encoder spends its bits on one pass: the rate aimed at and the decoder buffer it is held to.
struct RateControl {
    int targetKbps = 0;
    int maxRateKbps = 0;
    int bufferKbits = 0;
    int bufferStartKbits = 0; // what the buffer holds when the clip starts; 0: the encoder's own start
};

// With the clip's length known, no clip can average above its class's cap: whatever the buffer holds at
// the start is paid for by a lower peak rate over the clip's length. 0 seconds: the length is unknown.
RateControl rateControl(const EncodeRequest& request, const VideoPlan& video, double seconds);

// The picture inside a frame of boxWidth x boxHeight square pixels: the source's shape in display
// pixels (pixel aspect and rotation), no side larger than stored or than the box, even sides.
struct PictureSize {
    int width;
    int height;
};
PictureSize fitPicture(const SourceInfo& info, int boxWidth, int boxHeight);

// The comment tag that names the source a result came from.
std::string sourceTag(const std::string& input, const SourceInfo& info);

// The ffmpeg arguments (after the program name) for a conversion pass; the two-pass statistics go to
// files starting with passLogPrefix (ffmpeg's default name when empty).
std::vector<std::string> translateEncode(const EncodeRequest& request, const SourcePlan& plan, const std::string& passLogPrefix);
// The video filter chain of a pass.
std::string pictureFilter(const EncodeRequest& request, const SourcePlan& plan);
std::vector<std::string> translateThumbnail(const ThumbnailRequest& request);

// The video filter that fits the picture into a width x height frame shown at the display aspect
// ("4:3", "16:9"): scaled without distortion in display pixels, centred on black bars (the thumbnail).
std::string fitPictureFilter(int width, int height, const std::string& aspect);

// A command line a shell reads back as these words, on one line.
std::string shellLine(const std::vector<std::string>& words);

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
