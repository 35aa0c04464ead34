#include "tools/EncoderAdapter.h"

#include "core/convert/Presets.h"
#include "core/convert/ResultCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string_view>
#include <tuple>
#include <utility>

namespace adapter {

namespace {

// ---- reading the converter's command lines --------------------------------------------------------

struct Refusal {
    std::string message;
};

std::string shown(const std::string& argument) { return "\"" + oneLine(argument) + "\""; }

// Walks the arguments in the one order the converter writes them.
class Cursor {
public:
    explicit Cursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool nextIs(std::string_view word) const { return position_ < arguments_.size() && arguments_[position_] == word; }

    bool accept(std::string_view word)
    {
        if (nextIs(word)) {
            ++position_;
            return true;
        }
        return false;
    }

    void expect(std::string_view word)
    {
        if (!accept(word))
            refuse("expected \"" + std::string(word) + "\"");
    }

    // The next argument, whatever it is (a file name may start with "-").
    std::string take(const std::string& what)
    {
        if (position_ >= arguments_.size() || arguments_[position_].empty())
            refuse("expected " + what);
        return arguments_[position_++];
    }

    int number(const std::string& what, int low, int high, std::string_view suffix = {})
    {
        const std::string text = take(what);
        std::string_view digits(text);
        if (!digits.ends_with(suffix))
            refuse(what, text);
        digits.remove_suffix(suffix.size());
        int value = 0;
        const bool wellFormed = !digits.empty() && digits.size() <= 9 && digits[0] != '0' &&
                                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (wellFormed)
            for (char c : digits)
                value = value * 10 + (c - '0');
        if (!wellFormed || value < low || value > high)
            refuse(what, text);
        return value;
    }

    void expectEnd()
    {
        if (position_ < arguments_.size())
            refuse("unexpected argument");
    }

    [[noreturn]] void refuse(const std::string& what, const std::string& found) const
    {
        throw Refusal{"argument " + std::to_string(position_) + ": " + what + " not allowed: " + shown(found)};
    }

    [[noreturn]] void refuse(const std::string& expected) const
    {
        const std::string found = position_ < arguments_.size() ? shown(arguments_[position_]) : "the end";
        throw Refusal{"argument " + std::to_string(position_ + 1) + ": " + expected + ", found " + found};
    }

private:
    const std::vector<std::string>& arguments_;
    std::size_t position_ = 0;
};

EncodeRequest parseEncode(Cursor& c, std::string input)
{
    EncodeRequest r;
    r.input = std::move(input);
    c.expect("-y");
    if (c.accept("-pass")) {
        r.pass = c.number("pass number", 1, 2);
        if (r.pass == 1)
            c.expect("-an");
    }
    c.expect("-flags");
    c.expect("bitexact");
    c.expect("-s");
    const std::string size = c.take("a frame size");
    const auto frame = std::find_if(convert::kFrameSizes.begin(), convert::kFrameSizes.end(), [&](const convert::FrameSize& f) { return f.name == size; });
    if (frame == convert::kFrameSizes.end())
        c.refuse("frame size", size);
    r.width = frame->width;
    r.height = frame->height;
    c.expect("-aspect");
    c.expect(frame->aspect);
    r.aspect = std::string(frame->aspect);
    c.expect("-vcodec");
    if (c.accept("libx264"))
        r.codec = Codec::H264;
    else if (c.accept("mpeg4"))
        r.codec = Codec::Mpeg4;
    else
        c.refuse("expected \"libx264\" or \"mpeg4\"");
    c.expect("-b");
    r.videoKbps = c.number("video bit rate", 48, 2500, "k");
    c.expect("-r");
    r.frameRate = c.number("frame rate", 1, 30);
    c.expect("-acodec");
    c.expect("libfaac");
    c.expect("-ab");
    r.audioKbps = c.number("audio bit rate", 16, 160, "k");
    c.expect("-ar");
    r.sampleRate = c.number("sample rate", 8000, 48000);
    if (std::find(convert::kSampleRates.begin(), convert::kSampleRates.end(), r.sampleRate) == convert::kSampleRates.end())
        c.refuse("sample rate", std::to_string(r.sampleRate));
    r.output = c.take("the output file");
    c.expectEnd();
    return r;
}

ThumbnailRequest parseThumbnail(Cursor& c, std::string input)
{
    for (const char* word : {"-f", "image2", "-ss", "5", "-vframes", "1", "-s", "80x60", "-an"})
        c.expect(word);
    ThumbnailRequest r{std::move(input), c.take("the picture file")};
    c.expectEnd();
    return r;
}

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

std::string kbps(int value) { return std::to_string(value) + "k"; }

std::string levelText(const VideoPlan& plan)
{
    if (plan.codec == Codec::Mpeg4)
        return std::to_string(plan.level);
    return std::to_string(plan.level / 10) + "." + std::to_string(plan.level % 10);
}

// Options every run shares: never read the terminal, no periodic status line, read local files only.
std::vector<std::string> commonStart(std::initializer_list<std::string> logging)
{
    std::vector<std::string> args{"-nostdin", "-hide_banner", "-nostats"};
    args.insert(args.end(), logging);
    args.insert(args.end(), {"-protocol_whitelist", "file"});
    return args;
}

// A conversion pass reports to the run: progress blocks on standard output, and messages with their
// level ("[info]", "[warning]", "[error]") on standard error, the input's "Duration:" line among them.
std::vector<std::string> conversionStart() { return commonStart({"-loglevel", "level+info", "-progress", "pipe:1"}); }

// The thumbnail run reports nothing but errors.
std::vector<std::string> thumbnailStart() { return commonStart({"-loglevel", "error"}); }

struct Ratio {
    int numerator;
    int denominator;
};

// "16:9" as numbers; the frame-size table holds only such texts.
Ratio ratioOf(const std::string& aspect)
{
    const auto colon = aspect.find(':');
    return {std::stoi(aspect.substr(0, colon)), std::stoi(aspect.substr(colon + 1))};
}

void append(std::vector<std::string>& to, std::initializer_list<std::string> more) { to.insert(to.end(), more); }

// ---- the source's picture and streams ------------------------------------------------------------------

// Lanczos keeps more detail than bicubic at the same bits and time (measured on the benchmark clips).
constexpr const char* kScaler = "lanczos";
// 29.97 under a 30 fps preset is not faster than the preset.
constexpr double kRateTolerance = 0.01;
// How much of the video idet looks at.
constexpr int kFieldCheckSeconds = 5;

// Without the clip's length the rate aimed at is what was asked, but a little under the class's cap, since
// no rate control lands exactly on its target (x264's two passes end up to 1.5 % above it on short clips).
int targetKbps(const EncodeRequest& r, const VideoPlan& video) { return std::min(r.videoKbps, video.maxRateKbps * 97 / 100); }
// ... and one pass starts on a quarter-full buffer, so a short clip cannot spend most of a buffer on top of
// the rate.
constexpr int kUnknownLengthStartDivisor = 4;
// x264's own start, 0.9 full. x264 lets the first picture take about half of what the buffer holds, and a
// clip that opens on a still background keeps that picture's quality throughout: starting a quarter full
// cost 3 dB on such a clip.
constexpr double kFullStart = 0.9;
// A clip too short to pay for a full start with its peak rate pays at most this share of it; its start is
// then smaller.
constexpr double kPeakShareForStart = 0.25;

// A length as ffprobe writes it: seconds ("4.000000") or a Matroska tag ("00:00:01.920000000"); 0 for
// anything else ("N/A").
double secondsOf(const std::string& text)
{
    double total = 0;
    std::size_t start = 0;
    for (int field = 0; field < 3; ++field) {
        const auto colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        if (part.empty() || !std::isdigit(static_cast<unsigned char>(part[0])) || end != part.c_str() + part.size() ||
            !std::isfinite(value))
            return 0;
        total = total * 60 + value;
        if (colon == std::string::npos)
            return total;
        start = colon + 1;
    }
    return 0;
}

// The shortest length the file tells: a clip taken as longer than it is could average above its cap.
void noteLength(SourceInfo& info, double seconds)
{
    if (seconds > 0 && (info.seconds <= 0 || seconds < info.seconds))
        info.seconds = seconds;
}

bool quarterTurned(const SourceInfo& info) { return std::abs(info.rotation) % 180 == 90; }

// The even number nearest `side` that is not above `limit` (a hair of rounding allowed), at least 2.
int evenSide(double side, double limit)
{
    int even = 2 * int(std::lround(side / 2));
    while (even > limit + 0.01)
        even -= 2;
    return std::max(2, even);
}

// The fit of fitPicture as expressions on the decoded picture, for a source ffprobe could not read.
std::string fitUnknownPicture(int width, int height)
{
    const std::string w = "(iw*min(1,sar))", h = "(ih*min(1,1/sar))";
    const std::string scale = "min(1,min(" + std::to_string(width) + "/" + w + "," + std::to_string(height) + "/" + h + "))";
    return "scale=w='max(2,2*trunc(" + w + "*" + scale + "/2))':h='max(2,2*trunc(" + h + "*" + scale +
           "/2))':flags=" + kScaler;
}

// A picture counts as interlaced when idet found it so in most frames it could judge; the stream's flag
// alone never decides. A quarter-turned picture is turned before the filters, when fields are no rows.
Deinterlace fieldsOf(const SourceInfo& info)
{
    if (!info.fieldsMeasured || info.fieldOrder == "progressive" || quarterTurned(info))
        return Deinterlace::None;
    const FieldCount& f = info.fields;
    const int interlaced = f.topFirst + f.bottomFirst;
    if (interlaced < 5 || interlaced <= f.progressive)
        return Deinterlace::None;
    return f.topFirst >= f.bottomFirst ? Deinterlace::TopFieldFirst : Deinterlace::BottomFieldFirst;
}

bool isTextSubtitle(const std::string& codec)
{
    static const std::array<std::string_view, 12> kText{"subrip", "srt", "ass", "ssa", "mov_text", "webvtt", "text",
                                                        "microdvd", "subviewer", "subviewer1", "sami", "realtext"};
    return std::find(kText.begin(), kText.end(), codec) != kText.end();
}

// The streams a pass writes: the first real video, the chosen sound and the text subtitles, in that
// order; ffmpeg's own choice, without subtitles, when the source could not be read.
void mapStreams(std::vector<std::string>& args, const EncodeRequest& r, const SourcePlan& plan)
{
    if (plan.videoStream < 0) {
        append(args, {"-sn", "-dn"});
        return;
    }
    append(args, {"-map", "0:" + std::to_string(plan.videoStream)});
    if (r.pass != 1 && plan.audioStream >= 0)
        append(args, {"-map", "0:" + std::to_string(plan.audioStream)});
    for (const int subtitle : plan.subtitleStreams)
        append(args, {"-map", "0:" + std::to_string(subtitle)});
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A flat value: a number as it is, a text between quotes with \" \\ \n escapes.
std::string unquoted(std::string_view value)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
            text += value[i] == 'n' ? '\n' : value[i] == 't' ? '\t' : value[i] == 'r' ? '\r' : value[i];
        } else
            text += value[i];
    }
    return text;
}

// "30000/1001" or "16:9" as a pair; {0, 0} for anything else ("N/A", "0/0").
std::pair<int, int> fraction(const std::string& text)
{
    const auto separator = text.find_first_of("/:");
    if (separator == std::string::npos || !allDigits(text.substr(0, separator)) || !allDigits(text.substr(separator + 1)) ||
        separator > 9 || text.size() - separator > 10)
        return {0, 0};
    return {std::stoi(text.substr(0, separator)), std::stoi(text.substr(separator + 1))};
}

double rateOf(const std::string& text)
{
    const auto [numerator, denominator] = fraction(text);
    return denominator > 0 ? double(numerator) / denominator : 0;
}

int integerOf(const std::map<std::string, std::string>& fields, const std::string& key)
{
    const auto found = fields.find(key);
    if (found == fields.end())
        return 0;
    const std::string& text = found->second;
    const bool negative = text.starts_with('-');
    const std::string digits = negative ? text.substr(1) : text;
    if (!allDigits(digits) || digits.size() > 6)
        return 0;
    return negative ? -std::stoi(digits) : std::stoi(digits);
}

std::string textOf(const std::map<std::string, std::string>& fields, const std::string& key)
{
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

void readStream(const std::map<std::string, std::string>& fields, SourceInfo& info)
{
    const std::string type = textOf(fields, "codec_type");
    const int index = integerOf(fields, "index");
    if (type == "audio")
        info.audio.push_back({index, integerOf(fields, "disposition.default") == 1});
    else if (type == "subtitle")
        info.subtitles.push_back({index, textOf(fields, "codec_name")});
    else if (type == "video" && info.videoStream < 0 && integerOf(fields, "disposition.attached_pic") == 0) {
        info.videoStream = index;
        info.width = integerOf(fields, "width");
        info.height = integerOf(fields, "height");
        std::tie(info.sarNumerator, info.sarDenominator) = fraction(textOf(fields, "sample_aspect_ratio"));
        // The average is the real one; the base rate of a variable-rate file can be far above it.
        info.frameRate = rateOf(textOf(fields, "avg_frame_rate"));
        if (info.frameRate <= 0)
            info.frameRate = rateOf(textOf(fields, "r_frame_rate"));
        info.fieldOrder = textOf(fields, "field_order");
        noteLength(info, secondsOf(textOf(fields, "duration")));
        noteLength(info, secondsOf(textOf(fields, "tags.DURATION")));
        info.rotation = fields.contains("side_data_list.side_data.0.rotation") ? integerOf(fields, "side_data_list.side_data.0.rotation")
                                                                               : integerOf(fields, "tags.rotate");
    }
}

// One word for a POSIX shell (bash for control characters): bare when nothing in it is special.
std::string shellWord(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("_@%+=:,./-", c) != nullptr;
    });
    if (plain)
        return word;
    const bool control = std::any_of(word.begin(), word.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (!control) {
        std::string quoted = "'";
        for (char c : word)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    // $'...' reads back the escapes oneLine writes (\n, \t, \xHH) once quote and backslash are escaped.
    std::string escaped;
    for (char c : word) {
        if (c == '\'' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "$'" + oneLine(escaped) + "'";
}

} // namespace

ParseResult parseArguments(const std::vector<std::string>& arguments)
{
    Cursor c(arguments);
    try {
        c.expect("-i");
        std::string input = c.take("the input file");
        // The thumbnail run is the only one that names a format right after the input.
        if (c.nextIs("-f"))
            return {Request{parseThumbnail(c, std::move(input))}};
        return {Request{parseEncode(c, std::move(input))}};
    } catch (const Refusal& refusal) {
        return {refusal.message};
    }
}

RateControl rateControl(const EncodeRequest& r, const VideoPlan& video, double seconds)
{
    RateControl rate{targetKbps(r, video), video.maxRateKbps, video.bufferKbits, 0};
    // (Shorter than any frame: a length no clip has, taken as unknown.)
    if (seconds < 0.01) {
        // Two passes plan the whole clip from x264's own start; MPEG-4 keeps ffmpeg's.
        if (r.pass == 0 && video.codec == Codec::H264)
            rate.bufferStartKbits = video.bufferKbits / kUnknownLengthStartDivisor;
        return rate;
    }
    // Over a clip of T seconds the decoder receives no more than what its buffer held at the start plus the
    // peak rate times T, however the rate control spends it: start + peak x T <= cap x T keeps the clip's
    // average within the cap. A long clip keeps nearly all its peak.
    const double cap = video.maxRateKbps;
    rate.bufferStartKbits = int(std::min(kFullStart * video.bufferKbits, kPeakShareForStart * cap * seconds));
    rate.maxRateKbps = int(std::floor(cap - rate.bufferStartKbits / seconds));
    // x264 aimed at its peak keeps its buffer from overflowing, spending what the cap allows (measured: as
    // good per bit, and more of the allowed bits); ffmpeg's MPEG-4 rate control keeps a margin.
    rate.targetKbps = std::min(r.videoKbps, video.codec == Codec::H264 ? rate.maxRateKbps : rate.maxRateKbps * 97 / 100);
    return rate;
}

VideoPlan planVideo(const EncodeRequest& request, int width, int height)
{
    const Picture picture = width > 0 ? Picture{width, height, request.frameRate}
                                      : Picture{request.width, request.height, request.frameRate};
    const bool mpeg4Plays = request.codec == Codec::Mpeg4 && fits(request, 640, 480);
    return mpeg4Plays ? planMpeg4(request, picture) : planH264(request, picture);
}

std::vector<std::string> translateEncode(const EncodeRequest& r, const SourcePlan& plan, const std::string& passLogPrefix)
{
    std::vector<std::string> args = conversionStart();
    append(args, {"-i", localFileName(r.input), "-y"});
    if (r.pass != 0) {
        append(args, {"-pass", std::to_string(r.pass)});
        if (!passLogPrefix.empty())
            append(args, {"-passlogfile", passLogPrefix});
    }
    append(args, {"-flags", "+bitexact"});
    mapStreams(args, r, plan);

    // No frame is ever repeated: the filters decide the rate, the encoder keeps their timestamps.
    append(args, {"-vf", pictureFilter(r, plan), "-fps_mode", "vfr", "-pix_fmt", "yuv420p"});
    const VideoPlan& video = plan.video;
    if (video.codec == Codec::H264) {
        append(args, {"-c:v", "libx264", "-profile:v", video.profile, "-level:v", levelText(video), "-refs",
                      std::to_string(video.referenceFrames)});
    } else
        append(args, {"-c:v", "mpeg4", "-level:v", levelText(video)});
    // A first pass is already x264's fast one: nothing is added for it.
    const RateControl rate = rateControl(r, video, plan.seconds);
    if (rate.bufferStartKbits > 0)
        append(args, {"-rc_init_occupancy", kbps(rate.bufferStartKbits)});
    append(args, {"-bf", std::to_string(video.maxBFrames), "-b:v", kbps(rate.targetKbps), "-maxrate", kbps(rate.maxRateKbps),
                  "-bufsize", kbps(rate.bufferKbits)});

    if (r.pass == 1)
        args.push_back("-an");
    else
        append(args, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", kbps(r.audioKbps), "-ar",
                      std::to_string(r.sampleRate), "-af", "aformat=channel_layouts=mono|stereo"});
    if (!plan.subtitleStreams.empty())
        append(args, {"-c:s", "mov_text"});

    // The index in front lets a player start before the whole file has arrived.
    append(args, {"-metadata", "comment=" + plan.comment, "-movflags", "+faststart", "-f", "mp4", localFileName(r.output)});
    return args;
}

std::string pictureFilter(const EncodeRequest& r, const SourcePlan& plan)
{
    std::vector<std::string> steps;
    // Fields are woven apart before anything mixes rows of the two.
    if (plan.deinterlace != Deinterlace::None)
        steps.push_back(std::string("bwdif=mode=send_frame:parity=") +
                        (plan.deinterlace == Deinterlace::TopFieldFirst ? "tff" : "bff") + ":deint=all");
    // Dropping frames before scaling spares the scaler the work.
    if (plan.reducedRate > 0)
        steps.push_back("fps=" + std::to_string(plan.reducedRate));
    if (plan.width > 0)
        steps.push_back("scale=" + std::to_string(plan.width) + ":" + std::to_string(plan.height) + ":flags=" + kScaler);
    else
        steps.push_back(fitUnknownPicture(r.width, r.height));
    steps.push_back("setsar=1");
    std::string chain;
    for (const auto& step : steps)
        chain += (chain.empty() ? "" : ",") + step;
    return chain;
}

PictureSize fitPicture(const SourceInfo& info, int boxWidth, int boxHeight)
{
    // Square pixels by narrowing the wider side of a pixel, so no stored side grows.
    const double sar = info.sarNumerator > 0 && info.sarDenominator > 0 ? double(info.sarNumerator) / info.sarDenominator : 1.0;
    double width = info.width * std::min(1.0, sar), height = info.height * std::min(1.0, 1.0 / sar);
    if (quarterTurned(info))
        std::swap(width, height);
    const double scale = std::min({1.0, boxWidth / width, boxHeight / height});
    return {evenSide(width * scale, std::min<double>(boxWidth, width)), evenSide(height * scale, std::min<double>(boxHeight, height))};
}

SourcePlan planSource(const EncodeRequest& r, const SourceInfo& info)
{
    SourcePlan plan;
    plan.comment = sourceTag(r.input, info);
    plan.seconds = info.seconds;
    const bool lastPass = r.pass != 1;
    if (!info.probed || info.videoStream < 0 || info.width <= 0 || info.height <= 0) {
        plan.video = planVideo(r);
        plan.reducedRate = r.frameRate;
        if (lastPass && !info.probed)
            plan.notices.push_back("the input's streams could not be examined: converted at the preset's frame rate");
        return plan;
    }
    const PictureSize fitted = fitPicture(info, r.width, r.height);
    plan.width = fitted.width;
    plan.height = fitted.height;
    plan.video = planVideo(r, fitted.width, fitted.height);
    plan.deinterlace = fieldsOf(info);
    // A slower source keeps its own frames; a faster one, or one of unknown rate, is brought down.
    if (info.frameRate <= 0 || info.frameRate > r.frameRate + kRateTolerance)
        plan.reducedRate = r.frameRate;
    plan.videoStream = info.videoStream;
    if (!lastPass)
        return plan;

    if (!info.audio.empty()) {
        const auto chosen = std::find_if(info.audio.begin(), info.audio.end(), [](const AudioTrack& a) { return a.isDefault; });
        plan.audioStream = (chosen == info.audio.end() ? info.audio.front() : *chosen).index;
    }
    for (const SubtitleTrack& subtitle : info.subtitles) {
        if (isTextSubtitle(subtitle.codec))
            plan.subtitleStreams.push_back(subtitle.index);
        else
            plan.notices.push_back("subtitle stream " + std::to_string(subtitle.index) + " (" + subtitle.codec +
                                   ") left out: it is a picture, and the MP4 holds text subtitles only");
    }
    if (plan.deinterlace != Deinterlace::None)
        plan.notices.push_back(std::string("interlaced picture (") +
                               (plan.deinterlace == Deinterlace::TopFieldFirst ? "top" : "bottom") +
                               " field first): deinterlaced");
    return plan;
}

std::string sourceTag(const std::string& input, const SourceInfo& info)
{
    // Written in the one format the converter reads back.
    return convert::sourceTag({input, info.size, info.mtimeSeconds, info.mtimeNanoseconds});
}

std::vector<std::string> probeArguments()
{
    return {"-v", "error", "-of", "flat", "-protocol_whitelist", "file", "-show_entries",
            "stream=index,codec_type,codec_name,width,height,sample_aspect_ratio,r_frame_rate,avg_frame_rate,"
            "field_order,duration:stream_tags=rotate,DURATION:stream_disposition=default,attached_pic:stream_side_data=rotation:"
            "format=duration"};
}

void readProbe(const std::string& flat, SourceInfo& info)
{
    std::map<int, std::map<std::string, std::string>> streams;
    std::string_view rest(flat);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        constexpr std::string_view kStream = "streams.stream.";
        constexpr std::string_view kFormatLength = "format.duration=";
        if (line.starts_with(kFormatLength))
            noteLength(info, secondsOf(unquoted(line.substr(kFormatLength.size()))));
        const auto equals = line.find('=');
        if (!line.starts_with(kStream) || equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(kStream.size(), equals - kStream.size());
        const auto dot = key.find('.');
        if (dot == std::string_view::npos || !allDigits(key.substr(0, dot)))
            continue;
        streams[std::stoi(std::string(key.substr(0, dot)))][std::string(key.substr(dot + 1))] = unquoted(line.substr(equals + 1));
    }
    info.probed = !streams.empty();
    for (const auto& [number, fields] : streams)
        readStream(fields, info);
}

std::string learnedRecord(const std::string& input, const SourceInfo& info, const std::string& probeAnswer)
{
    const FieldCount& f = info.fields;
    char fields[96];
    std::snprintf(fields, sizeof fields, "fields=%d,%d,%d,%d,%d\n", int(info.fieldsMeasured), f.topFirst, f.bottomFirst,
                  f.progressive, f.undetermined);
    return sourceTag(input, info) + "\n" + fields + probeAnswer;
}

bool readLearnedRecord(const std::string& record, const std::string& input, SourceInfo& info)
{
    // The input is named as every output's source tag names it: the same text, the same file as it is now.
    const std::string identity = sourceTag(input, info) + "\n";
    if (!record.starts_with(identity))
        return false;
    const char* rest = record.c_str() + identity.size();
    int measured = 0, consumed = 0;
    FieldCount f;
    if (std::sscanf(rest, "fields=%d,%d,%d,%d,%d\n%n", &measured, &f.topFirst, &f.bottomFirst, &f.progressive,
                    &f.undetermined, &consumed) != 5 ||
        consumed == 0)
        return false;
    SourceInfo learned = info;
    readProbe(rest + consumed, learned);
    learned.fieldsMeasured = measured == 1;
    learned.fields = f;
    info = learned;
    return true;
}

bool needsFieldCheck(const SourceInfo& info)
{
    return info.probed && info.videoStream >= 0 && info.fieldOrder != "progressive" && !quarterTurned(info);
}

std::vector<std::string> fieldCheckArguments(const std::string& input, int videoStream)
{
    std::vector<std::string> args = commonStart({"-loglevel", "info"});
    append(args, {"-i", localFileName(input), "-map", "0:" + std::to_string(videoStream), "-t", std::to_string(kFieldCheckSeconds),
                  "-vf", "idet", "-an", "-sn", "-dn", "-f", "null", "-"});
    return args;
}

bool readFieldCount(const std::string& messages, FieldCount& count)
{
    const auto at = messages.rfind("Multi frame detection:");
    if (at == std::string::npos)
        return false;
    const std::string line = messages.substr(at, messages.find('\n', at) - at);
    auto value = [&](const char* name) {
        const auto found = line.find(name);
        return found == std::string::npos ? -1 : std::atoi(line.c_str() + found + std::strlen(name));
    };
    count = {value("TFF:"), value("BFF:"), value("Progressive:"), value("Undetermined:")};
    return count.topFirst >= 0 && count.bottomFirst >= 0 && count.progressive >= 0;
}

std::string shellLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const auto& word : words)
        line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

std::vector<std::string> translateThumbnail(const ThumbnailRequest& r)
{
    std::vector<std::string> args = thumbnailStart();
    // Seeking before the input is fast and still lands on the frame at 5 seconds.
    // The window shows it at 80x60 as it is: the picture keeps its shape inside, as in the conversions.
    append(args, {"-ss", "5", "-i", localFileName(r.input), "-n", "-an", "-sn", "-dn", "-frames:v", "1", "-vf",
                  fitPictureFilter(80, 60, "4:3"), "-c:v", "mjpeg", "-pix_fmt", "yuvj420p",
                  // "update" writes the name as it is, never as a numbered pattern ("%d").
                  "-update", "1", "-f", "image2", localFileName(r.output)});
    return args;
}

std::string fitPictureFilter(int width, int height, const std::string& aspect)
{
    // ffmpeg turns a rotated picture upright before the filters (and swaps its pixel shape with it), so
    // "dar", the source's width over height in display pixels, already holds its rotation and pixel shape.
    // Drawn at the frame's pixel shape, the picture fills the frame's width when it is wider than the
    // frame's display aspect, else its height; sizes stay even for 4:2:0.
    const Ratio display = ratioOf(aspect);
    const std::string target = "(" + std::to_string(display.numerator) + "/" + std::to_string(display.denominator) + ")";
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string scaledWidth = "max(2,2*round(" + w + "*min(1,dar/" + target + ")/2))";
    const std::string scaledHeight = "max(2,2*round(" + h + "*min(1," + target + "/dar)/2))";
    // The pixel shape that gives exactly that display aspect: aspect x height / width.
    const int sarNumerator = display.numerator * height, sarDenominator = display.denominator * width;
    const int common = std::gcd(sarNumerator, sarDenominator);
    return "scale=w='" + scaledWidth + "':h='" + scaledHeight + "',pad=" + w + ":" + h +
           ":(ow-iw)/2:(oh-ih)/2,setsar=" + std::to_string(sarNumerator / common) + "/" +
           std::to_string(sarDenominator / common);
}

bool mayBeReadAsPattern(const std::string& name)
{
    // "%" numbers a sequence; the rest are glob characters, which older ffmpeg expands by default.
    return name.find_first_of("%*?[{") != std::string::npos;
}

bool mpeg4SecondPassReachable(const std::string& statistics, int videoKbps, int frameRate)
{
    // One line per frame: "in:0 out:0 type:1 q:365 itex:47068 ptex:0 mv:0 misc:634 ...;" where q is in
    // lambda units (118 per quantiser step) and the texture bits shrink in proportion to the quantiser.
    constexpr double kLambdaPerStep = 118.0;
    constexpr double kCoarsestQuantiser = 31.0;
    auto field = [](std::string_view line, std::string_view name) {
        const auto at = line.find(std::string(" ") + std::string(name) + ":");
        return at == std::string_view::npos ? -1.0 : std::atof(std::string(line.substr(at + name.size() + 2, 12)).c_str());
    };
    double leastBits = 0;
    int frames = 0;
    std::string_view rest(statistics);
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const double q = field(line, "q"), itex = field(line, "itex"), ptex = field(line, "ptex"),
                     mv = field(line, "mv"), misc = field(line, "misc");
        if (q <= 0 || itex < 0 || ptex < 0 || mv < 0 || misc < 0)
            continue;
        leastBits += (itex + ptex) * (q / kLambdaPerStep) / kCoarsestQuantiser + mv + misc;
        ++frames;
    }
    if (frames == 0 || frameRate <= 0)
        return true;
    const double availableBits = videoKbps * 1000.0 * frames / frameRate;
    // A margin: the rate control's own estimate smooths the quantisers and lands a little higher.
    return leastBits * 1.2 < availableBits;
}

std::string localFileName(const std::string& path) { return "file:" + path; }

std::string oneLine(const std::string& text)
{
    std::string result;
    for (unsigned char c : text) {
        if (c == '\n')
            result += "\\n";
        else if (c == '\r')
            result += "\\r";
        else if (c == '\t')
            result += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        } else
            result += char(c);
    }
    return result;
}

} // namespace adapter
