#pragma once
// What ffmpeg is asked to do for one conversion pass, decided from the pass's settings and what the input
// holds (its probe, and idet's count where the fields were in doubt): the picture's size, fields and
// rate, the streams kept, the H.264 or MPEG-4 profile and level of the device class and the rate control.
// The ffmpeg arguments that carry it out are EncodeArguments'. Pure: nothing here starts a process or
// reads a file.

#include "core/convert/EncodeNotice.h"
#include "core/convert/MediaProbe.h"
#include "core/convert/ResultCheck.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

enum class Codec { H264, Mpeg4 };

// One conversion pass as the program's command line to the encoder asks for it.
struct EncodeRequest {
    std::string input;
    std::string output;
    int pass = 0;          // 0: a single pass; 1 or 2 of a two-pass conversion
    int width = 0;         // the preset's frame
    int height = 0;
    std::string aspect;    // "4:3" or "16:9"
    Codec codec = Codec::H264;
    int videoKbps = 0;
    int frameRate = 0;
    int audioKbps = 0;
    int sampleRate = 0;
};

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

// The preset's rate is for its frame at its frame rate: a picture of width x height at frameRate frames a
// second gets the rate that keeps the quality the preset's rate gives its own frame, never more than asked.
int fittedKbps(const EncodeRequest& request, int width, int height, double frameRate);

// ffmpeg's idet filter's verdict over its frames: its "Multi frame detection" counts, and its "Repeated
// Fields" counts (a field that repeats the one before it: 2 of every 5 frames of 3:2 pulldown). The
// one-sided counts are a second idet's, frame by frame ("Single frame detection"), which names a field
// order only where a frame's fields fit one neighbour's at least 3 times better than the other's: a
// progressive frame split across two frames (2:2 pulldown out of phase) reads so, its other half being the
// very same picture; true interlaced video, a field time away on either side, does not. (idet's multi-frame
// verdict keeps its last order through the frames it cannot judge, so one stray reading at the start of
// true interlaced video would count for every frame.)
struct FieldCount {
    int topFirst = 0;
    int bottomFirst = 0;
    int progressive = 0;
    int undetermined = 0;
    int repeatedTop = 0;
    int repeatedBottom = 0;
    int notRepeated = 0;
    int oneSidedTopFirst = 0;
    int oneSidedBottomFirst = 0;
    bool operator==(const FieldCount&) const = default;
};

// Everything learned about the input before a pass: the file as it is now, what the probe said (nothing
// when it could not read the file) and idet's count (nothing when it did not run or said nothing).
struct SourceFacts {
    SourceIdentity identity; // its path is the input as the program named it
    std::optional<MediaFacts> media;
    std::optional<FieldCount> fields;
};

// Whether the picture's field order needs idet's word: a codec that can carry fields, its stream flagged
// interlaced or not flagged at all, and no decoder that flags every frame itself (MPEG-4 Visual, MJPEG:
// their frames say whether they are interlaced, and the deinterlacer goes by that). A quarter-turned
// picture is turned before any filter, when fields are no longer rows.
bool needsFieldCheck(const MediaFacts& media);

// What is done with the picture's fields. AsFlagged: each frame its decoder marks interlaced is
// deinterlaced, any other passes untouched. InverseTelecine: film frames that 3:2 pulldown spread over
// fields are matched up again and the repeated ones dropped. MatchFields: progressive frames carried one
// field out of step (2:2 pulldown out of phase) are matched up again, every frame kept.
enum class Deinterlace { None, TopFieldFirst, BottomFieldFirst, AsFlagged, InverseTelecine, MatchFields };

// What the picture's colours are: standard range, or high dynamic range (PQ, as HDR10 and Dolby Vision's
// base; HLG, as phones record by default) that is tone-mapped to BT.709.
enum class DynamicRange { Standard, PerceptualQuantizer, HybridLogGamma };

// The colour tags a result carries, in ffmpeg's names ("bt709", "smpte170m", ...): what its picture is.
struct ColourTags {
    std::string primaries;
    std::string transfer;
    std::string matrix;
    bool operator==(const ColourTags&) const = default;
};

struct SourcePlan {
    VideoPlan video;
    // The picture: fitted inside the preset's frame in square pixels, never enlarged; 0 x 0 when the
    // source is unknown and the fit is left to expressions ffmpeg evaluates on the decoded picture.
    int width = 0;
    int height = 0;
    Deinterlace deinterlace = Deinterlace::None;
    bool topFieldFirst = true; // the field order fields are matched by
    DynamicRange range = DynamicRange::Standard;
    ColourTags colour;      // empty when the picture is unknown
    int videoKbps = 0;      // the rate that fits the picture encoded; 0: the preset's own
    double frameRate = 0;   // frames a second encoded, on average; 0 unknown
    double startShift = 0;  // seconds every stream is moved on, so the picture's first frame falls on its frame
                            // grid and the picture keeps its offset to the sound to the sample
    int reducedRate = 0;    // the fps filter's rate; 0 keeps the source's own frames
    int rateCap = 0;        // frames closer than 1/rateCap s to the last kept are dropped (a variable rate's
                            // fast stretches); 0: none. Never together with reducedRate.
    int videoStream = -1;   // -1: ffmpeg's own choice of streams
    int audioStream = -1;
    int audioChannels = 0;  // the kept sound's, 0 unknown; above 2 it is folded down to stereo
    bool soundFile = false; // sound without moving pictures: an MP4 of the sound alone
    int coverStream = -1;   // a sound file's cover picture, kept as the MP4's artwork (no video then)
    std::string refusal;    // why the input is not converted at all (a still picture); empty: it is
    std::vector<int> subtitleStreams; // written as text subtitles (mov_text)
    std::optional<double> seconds;    // the clip's length, when known
    std::optional<double> resultSeconds; // how long this pass's output lasts: its longest stream, when known
    std::string comment;    // the source tag every output carries
    std::vector<Notice> notices; // what the user should read in the run's log
};

// Everything decided for this pass from the request and what the source holds.
SourcePlan planSource(const EncodeRequest& request, const SourceFacts& facts);

// The sound a conversion keeps: the one marked default, else the first; null when the source has none.
const StreamFacts* keptSound(const MediaFacts& media);
// How long a converted file of this source lasts: as its longest kept stream, the picture or the kept
// sound (a clip whose sound runs on after its picture ends is as long as its sound).
std::optional<double> keptSeconds(const MediaFacts& media);

// How the encoder spends its bits on one pass: the rate aimed at and the decoder buffer it is held to.
struct RateControl {
    int targetKbps = 0;
    int maxRateKbps = 0;
    int bufferKbits = 0;
    int bufferStartKbits = 0; // what the buffer holds when the clip starts; 0: the encoder's own start
    int toleranceKbits = 0;   // MPEG-4: how far its one pass may stray from the aim; 0 for H.264
};

// No second of the result holds more than its class's cap: a decoder buffer of B kbit filled at P kbit/s
// lets the frames decoded in any one second take at most B + P, so B + P stays within the cap (with
// B-frames, the frames shown in a second may have been decoded over a little more). The aim is the plan's
// rate (the one that fits its picture) where the cap leaves room beside it for a buffer that holds a key
// picture; else the peak P. No clip shorter than a second averages above the cap either: its start is paid for in
// the time it has.
RateControl rateControl(const EncodeRequest& request, const SourcePlan& plan);

// The picture inside a frame of boxWidth x boxHeight square pixels: the source's shape in display
// pixels (pixel aspect and rotation), no side larger than stored or than the box, even sides.
struct PictureSize {
    int width;
    int height;
};
PictureSize fitPicture(const StreamFacts& video, int boxWidth, int boxHeight);

// The pass a conversion's second pass is encoded as: itself, or 0 (one pass at its rate) for an MPEG-4
// pass whose aim the first pass's statistics show out of reach. ffmpeg's MPEG-4 rate control gives up (and
// ffmpeg 5.1 then aborts) when even the coarsest quantiser needs more bits than the rate allows; one pass
// at that rate gives a playable file. Unreadable statistics leave the pass as it is.
int passToEncode(const EncodeRequest& request, const SourcePlan& plan, std::string_view firstPassStatistics);

} // namespace convert
