#include "core/convert/EncodePlan.h"

#include "core/convert/Mpeg4Statistics.h"
#include "core/platform/FileOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace convert {

namespace {

// ---- what each device class allows ---------------------------------------------------------------

// A level's limits in macroblocks (16x16) and kbit/s.
struct Level {
    int code;
    int maxFrameMbs;
    int maxMbPerSecond;
    int maxDpbMbs;   // H.264 decoded picture buffer; 0 for MPEG-4
    int maxKbps;
    int maxBufferKbits;
};

// H.264 Baseline/Main, level_idc 10 to 31 (1b left out: nothing needs it).
constexpr std::array<Level, 9> kH264Levels{{
    {10, 99, 1485, 396, 64, 175},
    {11, 396, 3000, 900, 192, 500},
    {12, 396, 6000, 2376, 384, 1000},
    {13, 396, 11880, 2376, 768, 2000},
    {20, 396, 11880, 2376, 2000, 2000},
    {21, 792, 19800, 4752, 4000, 4000},
    {22, 1620, 20250, 8100, 4000, 4000},
    {30, 1620, 40500, 8100, 10000, 10000},
    {31, 3600, 108000, 18000, 14000, 14000},
}};

// MPEG-4 Simple Profile levels 1 to 4a (code 4); the buffer is the VBV size, 16384 bits a unit.
constexpr std::array<Level, 4> kMpeg4SimpleLevels{{
    {1, 99, 1485, 0, 64, 10 * 16384 / 1000},
    {2, 396, 5940, 0, 128, 40 * 16384 / 1000},
    {3, 396, 11880, 0, 384, 40 * 16384 / 1000},
    {4, 1200, 36000, 0, 4000, 80 * 16384 / 1000},
}};

int macroblocks(int pixels) { return (pixels + 15) / 16; }

// The picture a level must hold: the fitted one when known, else the preset's frame.
struct Picture {
    int width;
    int height;
    int frameRate;
};

template <std::size_t N>
const Level* lowestLevel(const std::array<Level, N>& levels, const Picture& r, int maxRateKbps, int references)
{
    const int frameMbs = macroblocks(r.width) * macroblocks(r.height);
    for (const Level& level : levels)
        if (frameMbs <= level.maxFrameMbs && frameMbs * r.frameRate <= level.maxMbPerSecond &&
            maxRateKbps <= level.maxKbps && (level.maxDpbMbs == 0 || frameMbs * references <= level.maxDpbMbs))
            return &level;
    return nullptr;
}

bool fits(const EncodeRequest& r, int width, int height) { return r.width <= width && r.height <= height; }

VideoPlan planH264(const EncodeRequest& r, const Picture& picture)
{
    VideoPlan plan;
    plan.codec = Codec::H264;
    if (fits(r, 320, 240) && r.videoKbps <= 768)
        plan.deviceClass = DeviceClass::C1;
    else if (fits(r, 640, 480) && r.videoKbps <= 1500)
        plan.deviceClass = DeviceClass::C2;
    else if (fits(r, 640, 480))
        plan.deviceClass = DeviceClass::C3;
    else
        plan.deviceClass = DeviceClass::C4;

    // The older players decode Baseline with a single reference frame only; the C4 players take Main.
    const bool main = plan.deviceClass == DeviceClass::C4;
    plan.profile = main ? "main" : "baseline";
    plan.referenceFrames = main ? 3 : 1;
    plan.maxBFrames = main ? 3 : 0;
    plan.maxRateKbps = plan.deviceClass == DeviceClass::C1 ? 768 : plan.deviceClass == DeviceClass::C2 ? 1500 : 2500;
    plan.bufferKbits = plan.maxRateKbps;
    const Level* level = lowestLevel(kH264Levels, picture, plan.maxRateKbps, plan.referenceFrames);
    plan.level = level ? level->code : kH264Levels.back().code;
    return plan;
}

VideoPlan planMpeg4(const EncodeRequest& r, const Picture& picture)
{
    VideoPlan plan;
    plan.codec = Codec::Mpeg4;
    plan.deviceClass = fits(r, 480, 480) ? DeviceClass::C1 : DeviceClass::C2;
    plan.profile = "simple";
    plan.maxRateKbps = 2500;
    const Level* level = lowestLevel(kMpeg4SimpleLevels, picture, plan.maxRateKbps, 0);
    plan.level = level ? level->code : kMpeg4SimpleLevels.back().code;
    plan.bufferKbits = std::min(plan.maxRateKbps, level ? level->maxBufferKbits : kMpeg4SimpleLevels.back().maxBufferKbits);
    return plan;
}

// 29.97 under a 30 fps preset is not faster than the preset.
constexpr double kRateTolerance = 0.01;

// The decoder buffer keeps what a key picture needs, as much as 12 other frames at the peak rate (at the
// class's cap 0.29 of its second at 30 fps, 0.55 at 10): x264 lets a clip's first picture take
// about half of what the buffer holds, and a clip that opens on a still background keeps that picture's
// quality throughout. vtest (a still camera, 10 fps) gave 659 kbit of HandBrake's 900 kbit/s to its first
// picture, 7.3 frames' worth; through the VGA preset a buffer of 0.25 / 0.44 / 0.5 / 0.53 / 0.6 of the cap
// gave -0.9 / -0.37 / -0.13 / +0.05 / +0.43 dB against HandBrake at the same bits, through the 720p preset
// 0.44 / 0.55 gave +0.00 / +0.19 dB (quality_bench.py's rows with only the buffer changed).
constexpr double kKeyPictureFrames = 12;
// One pass of a clip of unknown length starts on a quarter-full buffer, so a clip shorter than a second
// cannot spend most of a buffer on top of its rate.
constexpr int kUnknownLengthStartDivisor = 4;
// x264's own start, 0.9 full: the first picture gets the buffer it needs.
constexpr double kFullStart = 0.9;
// ffmpeg's MPEG-4 rate control lands above its aim on hard pictures: it aims a little under the peak, and
// its one pass may stray from the aim by a quarter second's worth (with its own default, 4 Mbit, two noisy
// seconds asked for 1000 kbit/s averaged 1553; now 1036).
constexpr double kMpeg4AimShare = 0.97;
constexpr int kMpeg4ToleranceDivisor = 4;

// At constant quality (x264 at RF 20, four real clips from the whole frame down to a sixteenth of its pixels
// and from the whole frame rate down to a third) the rate grows with the picture's pixels to the power
// 0.77-0.96 (0.87 over all) and with its frames a second to the power 0.13-0.20 (0.18): bench/quality_results.md.
constexpr double kPixelExponent = 0.85;
constexpr double kFrameRateExponent = 0.2;

// The even number nearest `side` that is not above `limit` (a hair of rounding allowed), at least 2.
int evenSide(double side, double limit)
{
    int even = 2 * int(std::lround(side / 2));
    while (even > limit + 0.01)
        even -= 2;
    return std::max(2, even);
}

// A picture whose stream names no colours is taken for BT.709 from 720 lines or 1280 columns up, and below
// that for BT.601 with the primaries of 625-line video (576 or 288 lines, 25 or 50 frames a second) or of
// 525-line video: as players and ffmpeg's own conversions take it.
ColourTags guessedColour(const StreamFacts& video)
{
    if (video.width >= 1280 || video.height >= 720)
        return {"bt709", "bt709", "bt709"};
    const bool pal = video.height == 576 || video.height == 288 || std::lround(video.frameRate()) % 25 == 0;
    return pal ? ColourTags{"bt470bg", "bt709", "bt470bg"} : ColourTags{"smpte170m", "bt709", "smpte170m"};
}

bool namesColour(const std::string& tag) { return !tag.empty() && tag != "unknown" && tag != "reserved"; }

// What the result's picture is: tone-mapped HDR is BT.709; any other picture keeps its colours through the
// scaler, so it says what its source says, each tag the source leaves open taken from the source's matrix
// where it names one of the usual three, else guessed from its size.
ColourTags colourOf(const StreamFacts& video, DynamicRange range)
{
    if (range != DynamicRange::Standard)
        return {"bt709", "bt709", "bt709"};
    ColourTags usual = guessedColour(video);
    for (const char* matrix : {"bt709", "smpte170m", "bt470bg"})
        if (video.colourMatrix == matrix)
            usual = {matrix, "bt709", matrix};
    auto own = [](const std::string& tag, const std::string& otherwise) { return namesColour(tag) ? tag : otherwise; };
    return {own(video.colourPrimaries, usual.primaries), own(video.colourTransfer, usual.transfer),
            own(video.colourMatrix, usual.matrix)};
}

// ffmpeg starts the result at the input's earliest stream and puts the frames it encodes on a grid of frame
// times from there: a picture starting a fraction of a frame after the sound lost that fraction (10-12 ms
// measured on an MP3 in Matroska and a Matroska starting at 30 s; up to half a frame). Every stream is moved
// on by what brings the first frame onto the grid, so picture and sound keep their offset.
double gridShift(const MediaFacts& media, const StreamFacts& video, double gridRate)
{
    const double late = video.startSeconds - media.startSeconds;
    if (gridRate <= 0 || late <= 0)
        return 0;
    const double frames = late * gridRate;
    const double shift = (std::ceil(frames - 1e-6) - frames) / gridRate;
    return shift > 1e-6 ? shift : 0;
}

// Codecs whose pictures can be interlaced; any other (VP8/9, AV1, Theora, H.263, ...) is progressive.
bool carriesFields(const std::string& codec)
{
    static const std::array<std::string_view, 19> kFielded{
        "mpeg2video", "h264", "hevc", "vc1", "mpeg4", "mjpeg", "dvvideo", "rawvideo", "ffv1", "huffyuv",
        "ffvhuff",    "utvideo", "prores", "dnxhd", "v210", "yuv4", "cfhd", "magicyuv", "jpeg2000"};
    return std::find(kFielded.begin(), kFielded.end(), codec) != kFielded.end();
}

// Decoders that mark every frame interlaced or not from the stream itself (MPEG-4 Visual's VOL header,
// MJPEG's field pictures): their flag decides, no guess from the pixels is needed.
bool flagsEveryFrame(const std::string& codec) { return codec == "mpeg4" || codec == "mjpeg"; }

// idet's readings count only when they agree on one field order: sharp edges in a progressive picture
// read as top-first in some frames and bottom-first in others. At most this share may go the other way.
constexpr int kMixedOrderPercent = 10;
// 3:2 pulldown repeats 2 fields of every 5 frames, true interlaced video none: repeats in at least this
// share of the frames mark telecined film.
constexpr int kPulldownRepeatPercent = 20;
// Fewer interlaced readings than this say nothing.
constexpr int kLeastInterlaced = 5;
// Progressive frames one field out of step read one-sided in nearly every frame with motion (measured:
// 86-99 %), true interlaced video in none (0 %, from slow pans to fast motion): at least this share of the
// interlaced readings marks them.
constexpr int kOneSidedPercent = 50;

// How the picture's fields are treated. A picture counts as interlaced when idet found one field order in
// most frames it could judge; the stream's flag alone never decides, except where the decoder flags each
// frame. A quarter-turned picture is turned before the filters, when fields are no rows.
Deinterlace fieldsOf(const StreamFacts& video, const std::optional<FieldCount>& fields)
{
    if (video.fieldOrder == "progressive" || video.quarterTurned() || !carriesFields(video.codec))
        return Deinterlace::None;
    if (flagsEveryFrame(video.codec))
        return Deinterlace::AsFlagged;
    if (!fields)
        return Deinterlace::None;
    const FieldCount& f = *fields;
    const int major = std::max(f.topFirst, f.bottomFirst);
    const int minor = std::min(f.topFirst, f.bottomFirst);
    if (major < kLeastInterlaced || minor * 100 > (major + minor) * kMixedOrderPercent)
        return Deinterlace::None;
    const int repeated = f.repeatedTop + f.repeatedBottom;
    if (repeated > 0 && repeated * 100 >= (repeated + f.notRepeated) * kPulldownRepeatPercent)
        return Deinterlace::InverseTelecine;
    if (major <= f.progressive)
        return Deinterlace::None;
    const bool topFirst = f.topFirst >= f.bottomFirst;
    if ((topFirst ? f.oneSidedTopFirst : f.oneSidedBottomFirst) * 100 >= major * kOneSidedPercent)
        return Deinterlace::MatchFields;
    return topFirst ? Deinterlace::TopFieldFirst : Deinterlace::BottomFieldFirst;
}

DynamicRange rangeOf(const StreamFacts& video)
{
    if (video.colourTransfer == "smpte2084")
        return DynamicRange::PerceptualQuantizer;
    if (video.colourTransfer == "arib-std-b67")
        return DynamicRange::HybridLogGamma;
    return DynamicRange::Standard;
}

// The frames kept. A source of known constant rate above the preset's is brought down to it evenly (fps);
// one of unknown rate too. Any other whose frames come faster than the preset's rate anywhere (its base
// rate says how fast they get) keeps the first frame of each 1/rate slot: no second holds more, and where
// the source runs slower nothing is made up (fps would repeat frames there). Matroska's average is only
// its default frame length, so its rate is never known to be constant. A clip shorter than one frame at
// the preset's rate gets no frame at all from fps: it keeps its first. Inverse telecine leaves 4 frames
// of every 5. The plan's frame rate is what is encoded on average, the preset's at most.
void planRate(SourcePlan& plan, const EncodeRequest& r, const MediaFacts& media, const StreamFacts& video)
{
    const double share = plan.deinterlace == Deinterlace::InverseTelecine ? 0.8 : 1.0;
    const double rate = video.frameRate() * share;
    const double peak = std::max(rate, video.peakRate * share);
    const bool underOneFrame = plan.seconds && *plan.seconds * r.frameRate < 1;
    const bool constant = peak <= rate * (1 + kRateTolerance) && !media.container.starts_with("matroska") && !underOneFrame;
    if (rate <= 0 || (constant && rate > r.frameRate + kRateTolerance))
        plan.reducedRate = r.frameRate;
    else if (peak > r.frameRate + kRateTolerance)
        plan.rateCap = r.frameRate;
    plan.frameRate = plan.reducedRate > 0 ? plan.reducedRate : std::min<double>(rate, r.frameRate);
}

// A sound named in a notice: its stream, codec, language and channels, the names starting with `prefix`.
void nameSound(Notice& notice, const std::string& prefix, const StreamFacts& sound)
{
    notice.values.insert(notice.values.end(), {{prefix + "stream", std::to_string(sound.index)},
                                               {prefix + "codec", sound.codec},
                                               {prefix + "language", sound.language},
                                               {prefix + "channels", std::to_string(sound.channels)}});
}

// The sound marked default, else the first; the others are named, since the MP4 keeps one.
void chooseSound(SourcePlan& plan, const MediaFacts& media)
{
    const StreamFacts* chosen = keptSound(media);
    if (!chosen)
        return;
    const StreamFacts& kept = *chosen;
    const auto sounds = media.streamsOf(StreamKind::Audio);
    plan.audioStream = kept.index;
    plan.audioChannels = kept.channels;
    for (const StreamFacts* sound : sounds)
        if (sound != &kept) {
            Notice leftOut{NoticeKind::SoundLeftOut, {}, {}};
            nameSound(leftOut, "", *sound);
            nameSound(leftOut, "kept-", kept);
            plan.notices.push_back(std::move(leftOut));
        }
    if (kept.channels > 2)
        plan.notices.push_back({NoticeKind::ChannelsFolded, {{"channels", std::to_string(kept.channels)}}, {}});
}

// A sound file: its sound, and its cover picture (mp3 and m4a carry one) as the MP4's artwork.
void planSoundFile(SourcePlan& plan, const MediaFacts& media)
{
    plan.soundFile = true;
    chooseSound(plan, media);
    for (const StreamFacts& stream : media.streams)
        if (stream.kind == StreamKind::Video && stream.attachedPicture && (stream.codec == "mjpeg" || stream.codec == "png")) {
            plan.coverStream = stream.index;
            break;
        }
}

std::optional<Notice> fieldNotice(Deinterlace fields)
{
    switch (fields) {
    case Deinterlace::TopFieldFirst:
        return Notice{NoticeKind::Deinterlaced, {{"first", "top"}}, {}};
    case Deinterlace::BottomFieldFirst:
        return Notice{NoticeKind::Deinterlaced, {{"first", "bottom"}}, {}};
    case Deinterlace::InverseTelecine:
        return Notice{NoticeKind::FilmRestored, {}, {}};
    case Deinterlace::MatchFields:
        return Notice{NoticeKind::FieldsMatched, {}, {}};
    default:
        return std::nullopt;
    }
}

bool isTextSubtitle(const std::string& codec)
{
    static const std::array<std::string_view, 12> kText{"subrip", "srt", "ass", "ssa", "mov_text", "webvtt", "text",
                                                        "microdvd", "subviewer", "subviewer1", "sami", "realtext"};
    return std::find(kText.begin(), kText.end(), codec) != kText.end();
}

} // namespace

RateControl rateControl(const EncodeRequest& r, const SourcePlan& plan)
{
    const VideoPlan& video = plan.video;
    const double cap = video.maxRateKbps;
    const int wanted = plan.videoKbps > 0 ? std::min(plan.videoKbps, r.videoKbps) : r.videoKbps;
    const double frameRate = plan.frameRate > 0 ? plan.frameRate : r.frameRate;
    // The buffer holds a key picture: this many seconds at the peak rate.
    const double keySeconds = kKeyPictureFrames / frameRate;
    // The frames shown in a second may have been decoded up to the B-frames' reach earlier: a second of them
    // can hold that much more of the peak rate.
    const double peakSeconds = 1 + video.maxBFrames / frameRate;
    RateControl rate;
    if (video.codec == Codec::H264) {
        // x264 aimed at its peak keeps its buffer from overflowing and spends what the cap allows (measured:
        // as good per bit). A buffer much larger than its key picture only shifts bits about: with five
        // times the rate in it x264 missed its aim by +9 % (full at the start) or -54 % (a quarter full).
        rate.maxRateKbps = int(std::min(double(wanted), cap / (peakSeconds + keySeconds)));
        rate.bufferKbits = std::min(video.bufferKbits, int(rate.maxRateKbps * keySeconds));
        rate.targetKbps = rate.maxRateKbps;
    } else {
        // ffmpeg's MPEG-4 keeps its peak well above its aim: its two-pass planner runs its buffer dry (and says
        // so as an error) when the peak is close to the aim. Its buffer is the key picture's at the cap.
        rate.bufferKbits = std::min(video.bufferKbits, int(cap * keySeconds / (1 + keySeconds)));
        rate.maxRateKbps = int(cap) - rate.bufferKbits;
        rate.targetKbps = std::min(wanted, int(rate.maxRateKbps * kMpeg4AimShare));
        rate.toleranceKbits = std::max(1, rate.targetKbps / kMpeg4ToleranceDivisor);
    }
    // (Shorter than any frame: a length no clip has, taken as unknown.)
    const double seconds = plan.seconds.value_or(0);
    if (seconds < 0.01) {
        // Two passes plan the whole clip from x264's own start; MPEG-4 keeps ffmpeg's.
        if (r.pass == 0 && video.codec == Codec::H264)
            rate.bufferStartKbits = rate.bufferKbits / kUnknownLengthStartDivisor;
        return rate;
    }
    // A clip shorter than a second receives its start and its peak rate over its length: a start of at most
    // the buffer times the length keeps it within the cap.
    rate.bufferStartKbits = std::max(1, int(rate.bufferKbits * std::min(kFullStart, seconds)));
    return rate;
}

int fittedKbps(const EncodeRequest& r, int width, int height, double frameRate)
{
    const double pixels = std::min(1.0, double(width) * height / (double(r.width) * r.height));
    const double frames = frameRate > 0 ? std::min(1.0, frameRate / r.frameRate) : 1.0;
    const double fitted = r.videoKbps * std::pow(pixels, kPixelExponent) * std::pow(frames, kFrameRateExponent);
    return std::clamp(int(std::lround(fitted)), 1, r.videoKbps);
}

VideoPlan planVideo(const EncodeRequest& request, int width, int height)
{
    const Picture picture = width > 0 ? Picture{width, height, request.frameRate}
                                      : Picture{request.width, request.height, request.frameRate};
    const bool mpeg4Plays = request.codec == Codec::Mpeg4 && fits(request, 640, 480);
    return mpeg4Plays ? planMpeg4(request, picture) : planH264(request, picture);
}

PictureSize fitPicture(const StreamFacts& video, int boxWidth, int boxHeight)
{
    // Square pixels by narrowing the wider side of a pixel, so no stored side grows.
    const double sar = video.sampleAspect.known() ? video.sampleAspect.value() : 1.0;
    double width = video.width * std::min(1.0, sar), height = video.height * std::min(1.0, 1.0 / sar);
    if (video.quarterTurned())
        std::swap(width, height);
    const double scale = std::min({1.0, boxWidth / width, boxHeight / height});
    return {evenSide(width * scale, std::min<double>(boxWidth, width)), evenSide(height * scale, std::min<double>(boxHeight, height))};
}

SourcePlan planSource(const EncodeRequest& r, const SourceFacts& facts)
{
    SourcePlan plan;
    // Written in the one format the program reads back; it names the input by its absolute path (the
    // adapter works in the run's folder), so one typed relatively elsewhere is another input.
    SourceIdentity identity = facts.identity;
    identity.path = platform::absolutePath(r.input);
    plan.comment = sourceTag(identity);
    const bool lastPass = r.pass != 1;
    const StreamFacts* video = facts.media ? facts.media->mainVideo() : nullptr;
    if (facts.media) {
        plan.seconds = facts.media->seconds();
        // A first pass writes the picture alone.
        plan.resultSeconds = lastPass ? keptSeconds(*facts.media) : plan.seconds;
    }
    if (facts.media && facts.media->isStillPicture()) {
        plan.refusal = "the input does not contain any stream of moving pictures: it is a still picture";
        return plan;
    }
    if (facts.media && !video && !facts.media->streamsOf(StreamKind::Audio).empty()) {
        planSoundFile(plan, *facts.media);
        return plan;
    }
    if (!video || video->width <= 0 || video->height <= 0) {
        plan.video = planVideo(r);
        plan.reducedRate = r.frameRate;
        if (lastPass && !facts.media)
            plan.notices.push_back({NoticeKind::StreamsNotExamined, {}, {}});
        return plan;
    }
    const PictureSize fitted = fitPicture(*video, r.width, r.height);
    plan.width = fitted.width;
    plan.height = fitted.height;
    plan.video = planVideo(r, fitted.width, fitted.height);
    plan.deinterlace = fieldsOf(*video, facts.fields);
    if (facts.fields)
        plan.topFieldFirst = facts.fields->topFirst >= facts.fields->bottomFirst;
    plan.range = rangeOf(*video);
    plan.colour = colourOf(*video, plan.range);
    planRate(plan, r, *facts.media, *video);
    plan.videoKbps = fittedKbps(r, fitted.width, fitted.height, plan.frameRate);
    // Frames the fps filter or the MPEG-4 encoder's clock put on a grid.
    const double gridRate = plan.reducedRate > 0 ? plan.reducedRate : plan.video.codec == Codec::Mpeg4 ? plan.frameRate : 0;
    plan.startShift = gridShift(*facts.media, *video, gridRate);
    plan.videoStream = video->index;
    if (!lastPass)
        return plan;

    chooseSound(plan, *facts.media);
    for (const StreamFacts* subtitle : facts.media->streamsOf(StreamKind::Subtitle)) {
        if (isTextSubtitle(subtitle->codec))
            plan.subtitleStreams.push_back(subtitle->index);
        else
            plan.notices.push_back({NoticeKind::SubtitleLeftOut, {{"stream", std::to_string(subtitle->index)}, {"codec", subtitle->codec}}, {}});
    }
    if (auto fields = fieldNotice(plan.deinterlace))
        plan.notices.push_back(std::move(*fields));
    if (plan.range != DynamicRange::Standard)
        plan.notices.push_back({NoticeKind::ToneMapped, {{"transfer", plan.range == DynamicRange::PerceptualQuantizer ? "pq" : "hlg"}}, {}});
    return plan;
}

const StreamFacts* keptSound(const MediaFacts& media)
{
    const auto sounds = media.streamsOf(StreamKind::Audio);
    if (sounds.empty())
        return nullptr;
    const auto chosen = std::find_if(sounds.begin(), sounds.end(), [](const StreamFacts* a) { return a->isDefault; });
    return chosen == sounds.end() ? sounds.front() : *chosen;
}

std::optional<double> keptSeconds(const MediaFacts& media)
{
    const StreamFacts* video = media.mainVideo();
    const StreamFacts* sound = keptSound(media);
    std::optional<double> longest = video ? video->seconds : std::nullopt;
    if (sound && sound->seconds && (!longest || *sound->seconds > *longest))
        longest = sound->seconds;
    return longest ? longest : media.seconds();
}

bool needsFieldCheck(const MediaFacts& media)
{
    const StreamFacts* video = media.mainVideo();
    return video && video->fieldOrder != "progressive" && !video->quarterTurned() && carriesFields(video->codec) &&
           !flagsEveryFrame(video->codec);
}

int passToEncode(const EncodeRequest& r, const SourcePlan& plan, std::string_view firstPassStatistics)
{
    if (r.pass != 2 || plan.video.codec != Codec::Mpeg4)
        return r.pass;
    const auto firstPass = readMpeg4FirstPass(firstPassStatistics);
    const double frameRate = plan.frameRate > 0 ? plan.frameRate : r.frameRate;
    if (!firstPass || frameRate <= 0)
        return r.pass;
    const double availableBits = rateControl(r, plan).targetKbps * 1000.0 * firstPass->frames / frameRate;
    // A margin: the rate control's own estimate smooths the quantisers and lands a little higher.
    constexpr double kEstimateMargin = 1.2;
    return firstPass->leastBits * kEstimateMargin < availableBits ? r.pass : 0;
}

} // namespace convert
