#pragma once
// What an input holds, as the probe tells it in ffprobe's JSON: the container, every stream, the chapters.
// The time left, the result's verdict and the encode plan all read this one value, so they never
// disagree about a file.

#include <optional>
#include <string>
#include <vector>

namespace convert {

// The only name the probing program goes by: ours, installed beside the encoder adapter and looked up like
// every program we start. It loads only the demuxing libraries, and one start of it probes many files:
// a start of ffprobe, which loads every library ffmpeg has, costs a tenth of a second of CPU, as much as
// a sixth of a short clip's encode.
inline constexpr const char* kProbeProgram = "velmora-probe";

// "30000/1001" or "16:9"; 0/0 when the text gave none ("N/A", "0/0", "0:1").
struct Fraction {
    int numerator = 0;
    int denominator = 0;
    bool known() const { return numerator > 0 && denominator > 0; }
    double value() const { return known() ? double(numerator) / denominator : 0.0; }
};

enum class StreamKind { Video, Audio, Subtitle, Other };

struct StreamFacts {
    int index = 0; // the stream's number in the file, as "-map 0:N" names it
    StreamKind kind = StreamKind::Other;
    std::string codec;
    // The stream's own length, from its first to its last moment; never its end time.
    std::optional<double> seconds;
    double startSeconds = 0;
    std::string language;
    bool isDefault = false;
    bool attachedPicture = false; // a cover picture stored as a video stream

    // Pictures.
    int width = 0; // as stored, before rotation
    int height = 0;
    Fraction sampleAspect; // unknown: square pixels
    int rotation = 0;      // degrees a player turns the picture (90, -90, 180, ...)
    double averageRate = 0; // frames a second over the whole stream; 0 unknown
    double peakRate = 0;    // the base rate: no stretch of the stream runs faster; 0 unknown
    int frames = 0;         // as the container counts them; 0 unknown
    std::string fieldOrder; // "progressive", "tt", "bb", "tb", "bt", "unknown" or ""
    std::string pixelFormat;
    std::string colourPrimaries; // "bt709", "bt2020", ... or ""
    std::string colourTransfer;  // "bt709", "smpte2084", "arib-std-b67", ... or ""
    std::string colourMatrix;
    std::string colourRange;     // "tv", "pc" or ""

    // Sound.
    int channels = 0;
    std::string channelLayout;
    int sampleRate = 0;

    // The rate the picture really runs at: the average, else the base rate.
    double frameRate() const { return averageRate > 0 ? averageRate : peakRate; }
    bool quarterTurned() const;
};

struct MediaFacts {
    std::string container; // ffprobe's format name ("matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2", ...)
    std::optional<double> containerSeconds; // as the header tells it: for some formats the end time
    double startSeconds = 0;
    std::vector<StreamFacts> streams;
    int chapters = 0;

    // The picture to convert: the first video stream that is not a cover picture; null when none.
    const StreamFacts* mainVideo() const;
    std::vector<const StreamFacts*> streamsOf(StreamKind kind) const;
    // A single picture (a JPEG or PNG, whatever its name): read by a picture format, or a picture of one
    // frame with no sound. A sound file's cover is no such picture: it is marked as attached.
    bool isStillPicture() const;
    // The clip's length: the picture's own, else the longest sound's; the header's only where no stream
    // tells. An input that starts late is as long as what it holds, not as its end time.
    std::optional<double> seconds() const;
};

// The probing program takes file names as its arguments (each read only as a local file) and answers each
// in turn on standard output: the answer's length in bytes, a line break, then the answer, ffprobe's JSON
// of the file's format, streams and chapters; a length of 0 for a file it could not read as media.
// Takes the complete answers off the front of `output`, in order, and leaves the start of the next. Output
// in any other form ends the answers: it is dropped, and `false` is returned.
bool takeProbeAnswers(std::string& output, std::vector<std::string>& answers);
// The answer in the output of a probe of one file; empty unless it holds exactly one.
std::string soleProbeAnswer(std::string output);

// ffprobe's JSON answer; nothing when it is no such answer (a probe that failed, a file that is no media).
std::optional<MediaFacts> readMediaFacts(const std::string& json);


} // namespace convert
