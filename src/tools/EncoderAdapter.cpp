#include "tools/EncoderAdapter.h"

#include "core/convert/Presets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>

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

template <std::size_t N>
const Level* lowestLevel(const std::array<Level, N>& levels, const EncodeRequest& r, int maxRateKbps, int references)
{
    const int frameMbs = macroblocks(r.width) * macroblocks(r.height);
    for (const Level& level : levels)
        if (frameMbs <= level.maxFrameMbs && frameMbs * r.frameRate <= level.maxMbPerSecond &&
            maxRateKbps <= level.maxKbps && (level.maxDpbMbs == 0 || frameMbs * references <= level.maxDpbMbs))
            return &level;
    return nullptr;
}

bool fits(const EncodeRequest& r, int width, int height) { return r.width <= width && r.height <= height; }

VideoPlan planH264(const EncodeRequest& r)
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
    const Level* level = lowestLevel(kH264Levels, r, plan.maxRateKbps, plan.referenceFrames);
    plan.level = level ? level->code : kH264Levels.back().code;
    return plan;
}

VideoPlan planMpeg4(const EncodeRequest& r)
{
    VideoPlan plan;
    plan.codec = Codec::Mpeg4;
    plan.deviceClass = fits(r, 480, 480) ? DeviceClass::C1 : DeviceClass::C2;
    plan.profile = "simple";
    plan.maxRateKbps = 2500;
    const Level* level = lowestLevel(kMpeg4SimpleLevels, r, plan.maxRateKbps, 0);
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

VideoPlan planVideo(const EncodeRequest& request)
{
    const bool mpeg4Plays = request.codec == Codec::Mpeg4 && fits(request, 640, 480);
    return mpeg4Plays ? planMpeg4(request) : planH264(request);
}

std::vector<std::string> translateEncode(const EncodeRequest& r, const std::string& passLogPrefix)
{
    const VideoPlan plan = planVideo(r);
    std::vector<std::string> args = conversionStart();
    append(args, {"-i", localFileName(r.input), "-y"});
    if (r.pass != 0)
        append(args, {"-pass", std::to_string(r.pass), "-passlogfile", passLogPrefix});
    append(args, {"-flags", "+bitexact", "-sn", "-dn"});

    append(args, {"-vf", fitPictureFilter(r.width, r.height, r.aspect), "-pix_fmt", "yuv420p"});
    if (plan.codec == Codec::H264)
        append(args, {"-c:v", "libx264", "-profile:v", plan.profile, "-level:v", levelText(plan), "-refs",
                      std::to_string(plan.referenceFrames)});
    else
        append(args, {"-c:v", "mpeg4", "-level:v", levelText(plan)});
    append(args, {"-bf", std::to_string(plan.maxBFrames), "-b:v", kbps(r.videoKbps), "-maxrate",
                  kbps(plan.maxRateKbps), "-bufsize", kbps(plan.bufferKbits), "-r", std::to_string(r.frameRate)});

    if (r.pass == 1)
        args.push_back("-an");
    else
        append(args, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", kbps(r.audioKbps), "-ar",
                      std::to_string(r.sampleRate), "-af", "aformat=channel_layouts=mono|stereo"});

    // The index in front lets a player start before the whole file has arrived.
    append(args, {"-movflags", "+faststart", "-f", "mp4", localFileName(r.output)});
    return args;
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
