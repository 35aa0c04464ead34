#include "core/convert/EncodeArguments.h"

#include "core/convert/CommandLine.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace convert {

namespace {

std::string kbps(int value) { return std::to_string(value) + "k"; }

std::string levelText(const VideoPlan& plan)
{
    if (plan.codec == Codec::Mpeg4)
        return std::to_string(plan.level);
    return std::to_string(plan.level / 10) + "." + std::to_string(plan.level % 10);
}

void append(std::vector<std::string>& to, std::initializer_list<std::string> more) { to.insert(to.end(), more); }

// A conversion pass reports to the run: progress blocks on standard output, and messages with their
// level ("[info]", "[warning]", "[error]") on standard error, the input's "Duration:" line among them.
std::vector<std::string> conversionStart() { return ffmpegStart({"-loglevel", "level+info", "-progress", "pipe:1"}); }

// Lanczos keeps more detail than bicubic at the same bits and time (measured on the benchmark clips).
constexpr const char* kScaler = "lanczos";
// Players take H.264 and MPEG-4 for video range: a full-range source (MJPEG, some phones) is brought into it.
constexpr const char* kVideoRange = ":out_range=tv";

// The fit of fitPicture as expressions on the decoded picture, for a source the probe could not read.
std::string fitUnknownPicture(int width, int height)
{
    const std::string w = "(iw*min(1,sar))", h = "(ih*min(1,1/sar))";
    const std::string scale = "min(1,min(" + std::to_string(width) + "/" + w + "," + std::to_string(height) + "/" + h + "))";
    return "scale=w='max(2,2*trunc(" + w + "*" + scale + "/2))':h='max(2,2*trunc(" + h + "*" + scale +
           "/2))':flags=" + kScaler + kVideoRange;
}

std::string fieldFilter(const SourcePlan& plan)
{
    switch (plan.deinterlace) {
    case Deinterlace::None:
        return {};
    case Deinterlace::TopFieldFirst:
    case Deinterlace::BottomFieldFirst:
        return std::string("bwdif=mode=send_frame:parity=") + (plan.deinterlace == Deinterlace::TopFieldFirst ? "tff" : "bff") +
               ":deint=all";
    case Deinterlace::AsFlagged:
        return "bwdif=mode=send_frame:parity=auto:deint=interlaced";
    case Deinterlace::MatchFields:
    case Deinterlace::InverseTelecine: {
        // Each frame is matched with the neighbouring field that completes it; a frame still combed (a
        // cut inside the pattern) is deinterlaced; after 3:2 pulldown the one repeated frame of every five
        // is dropped.
        const std::string order = plan.topFieldFirst ? "tff" : "bff";
        const std::string matched =
            "fieldmatch=order=" + order + ":combmatch=full,bwdif=mode=send_frame:parity=" + order + ":deint=interlaced";
        return plan.deinterlace == Deinterlace::InverseTelecine ? matched + ",decimate" : matched;
    }
    }
    return {};
}

// The first frame in each 1/rate slot of the clip's time is kept, so no second holds more than `rate`
// frames. The slots start a hair early: timestamps a container rounded to the millisecond stay in theirs.
std::string rateCapFilter(int rate)
{
    const std::string slot = "floor(%s*" + std::to_string(rate) + "+0.02)";
    auto of = [&slot](const char* time) {
        std::string text = slot;
        text.replace(text.find("%s"), 2, time);
        return text;
    };
    return "select='isnan(prev_selected_t)+gt(" + of("t") + "\\," + of("prev_selected_t") + ")'";
}

// HDR reference white (203 cd/m2, ITU-R BT.2408) becomes linear 1.0, SDR's white, and stays there: every
// level up to it is kept as it is. Highlights above it, up to a peak of 1000 cd/m2 (HLG's nominal display,
// and what most HDR10 is mastered to), are rolled off by the Mobius curve into the codes SDR video keeps
// above white (to 254, linear 1.18), where camera footage has its highlights too. Measured on HLG and PQ
// made from SDR footage: mean Y within 0.3 %, the top 1 % of Y within 1 code of the SDR original where it
// has no highlights above white and 8 codes under it on footage that has (the curve before, rolling off
// from half of white: 11 and 29 codes under).
constexpr double kHdrPeak = 1000.0 / 203.0;
constexpr double kSdrHeadroom = 1.1847;
std::string toneMapFilter(DynamicRange range)
{
    const std::string transfer = range == DynamicRange::PerceptualQuantizer ? "smpte2084" : "arib-std-b67";
    char curve[160];
    // The curve maps [0, peak] onto [0, 1]: white and peak are scaled down by the headroom for it, and the
    // result up again.
    std::snprintf(curve, sizeof curve, "exposure=exposure=-%.4f,tonemap=mobius:param=%.4f:peak=%.4f:desat=0,exposure=exposure=%.4f",
                  std::log2(kSdrHeadroom), 1 / kSdrHeadroom, kHdrPeak / kSdrHeadroom, std::log2(kSdrHeadroom));
    return "zscale=tin=" + transfer + ":pin=bt2020:min=bt2020nc:t=linear:npl=203,format=gbrpf32le,zscale=p=bt709," + curve +
           ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
}

// Stereo or mono as the source has it. More channels fold down at the level of the usual matrix (front
// plus centre and surrounds at -3 dB, LFE left out) in double precision, where the sum can exceed full
// scale without clipping; a limiter at -3 dBFS then takes the rare peaks down and leaves AAC room for its
// overshoot (up to 2 dB at 64 kbit/s). A matrix scaled to add up to 1 never clips either, but leaves film
// sound 7.7 LU quieter than the plain matrix.
std::string soundFilter(const SourcePlan& plan)
{
    if (plan.audioChannels > 2)
        return "aresample,aformat=sample_fmts=dbl:channel_layouts=stereo,alimiter=limit=0.708:level=false:latency=true";
    return "aformat=channel_layouts=mono|stereo";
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

void appendSound(std::vector<std::string>& args, const EncodeRequest& r, const SourcePlan& plan)
{
    append(args, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", kbps(r.audioKbps), "-ar", std::to_string(r.sampleRate), "-af",
                  soundFilter(plan)});
}

// The index in front lets a player start before the whole file has arrived.
void appendEnd(std::vector<std::string>& args, const EncodeRequest& r, const SourcePlan& plan)
{
    append(args, {"-metadata", "comment=" + plan.comment, "-movflags", "+faststart", "-f", "mp4", localFileName(r.output)});
}

// A sound file becomes an MP4 of its sound with its cover as artwork; both passes write the same.
std::vector<std::string> translateSoundFile(std::vector<std::string> args, const EncodeRequest& r, const SourcePlan& plan)
{
    append(args, {"-flags", "+bitexact", "-map", "0:" + std::to_string(plan.audioStream)});
    if (plan.coverStream >= 0)
        append(args, {"-map", "0:" + std::to_string(plan.coverStream), "-c:v", "copy", "-disposition:v:0", "attached_pic"});
    appendSound(args, r, plan);
    appendEnd(args, r, plan);
    return args;
}

std::string secondsText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

void appendColour(std::vector<std::string>& args, const ColourTags& colour)
{
    if (!colour.matrix.empty())
        append(args, {"-color_primaries", colour.primaries, "-color_trc", colour.transfer, "-colorspace", colour.matrix,
                      "-color_range", "tv"});
}

// H.264 keeps every frame's own time (a clock of 90 kHz, as MPEG's); ffmpeg's MPEG-4 rate control counts
// its frames by its clock, which must run at the frame rate. ffmpeg's MPEG-4 puts a key picture every 12
// frames; one every 10 seconds, as x264 does, gave 0.55-1.3 dB more at the same bits on Megamind and box,
// and keeps the two-pass planner's buffer from running dry on a key picture it cannot shrink.
constexpr const char* kMpeg4KeyInterval = "300";
// x264's psychovisual options keep grain and texture at the price of fidelity: at these rates, on a small
// screen, without them (and with its variance AQ: x264's own "ssim" tuning) the picture is closer to the
// source at the same bits and time. Measured against HandBrake held to the same profile and level on
// Megamind, box and cup at QVGA, VGA and 720p: +0.04...+1.44 dB PSNR-Y, where x264's defaults were
// +0.01...+0.23 dB (bench/quality_results.md).
constexpr const char* kX264Tuning = "ssim";
void appendVideoCodec(std::vector<std::string>& args, const VideoPlan& video)
{
    if (video.codec == Codec::Mpeg4) {
        append(args, {"-c:v", "mpeg4", "-level:v", levelText(video), "-g", kMpeg4KeyInterval});
        return;
    }
    append(args, {"-c:v", "libx264", "-profile:v", video.profile, "-level:v", levelText(video), "-refs",
                  std::to_string(video.referenceFrames), "-tune", kX264Tuning, "-enc_time_base:v", "1:90000"});
}

// The display aspect of a frame-size entry ("16:9") as numbers.
struct Ratio {
    int numerator;
    int denominator;
};
Ratio ratioOf(const std::string& aspect)
{
    const auto colon = aspect.find(':');
    return {std::stoi(aspect.substr(0, colon)), std::stoi(aspect.substr(colon + 1))};
}

// How much of the video idet looks at.
constexpr int kFieldCheckSeconds = 5;

} // namespace

std::vector<std::string> translateEncode(const EncodeRequest& r, const SourcePlan& plan, const std::string& passLogPrefix)
{
    std::vector<std::string> args = conversionStart();
    if (plan.startShift > 0)
        append(args, {"-itsoffset", secondsText(plan.startShift)});
    append(args, {"-i", localFileName(r.input), "-y"});
    if (plan.soundFile)
        return translateSoundFile(std::move(args), r, plan);
    if (r.pass != 0) {
        append(args, {"-pass", std::to_string(r.pass)});
        if (!passLogPrefix.empty())
            append(args, {"-passlogfile", passLogPrefix});
    }
    append(args, {"-flags", "+bitexact"});
    mapStreams(args, r, plan);

    // No frame is ever repeated: the filters decide the rate, the encoder keeps their timestamps.
    append(args, {"-vf", pictureFilter(r, plan), "-fps_mode", "vfr", "-pix_fmt", "yuv420p"});
    appendColour(args, plan.colour);
    appendVideoCodec(args, plan.video);
    // A first pass is already x264's fast one: nothing is added for it.
    const RateControl rate = rateControl(r, plan);
    if (rate.bufferStartKbits > 0)
        append(args, {"-rc_init_occupancy", kbps(rate.bufferStartKbits)});
    if (rate.toleranceKbits > 0)
        append(args, {"-bt", kbps(rate.toleranceKbits)});
    append(args, {"-bf", std::to_string(plan.video.maxBFrames), "-b:v", kbps(rate.targetKbps), "-maxrate", kbps(rate.maxRateKbps),
                  "-bufsize", kbps(rate.bufferKbits)});

    if (r.pass == 1)
        args.push_back("-an");
    else
        appendSound(args, r, plan);
    if (!plan.subtitleStreams.empty())
        append(args, {"-c:s", "mov_text"});

    appendEnd(args, r, plan);
    return args;
}

std::string pictureFilter(const EncodeRequest& r, const SourcePlan& plan)
{
    std::vector<std::string> steps;
    // Fields are woven apart before anything mixes rows of the two.
    if (const std::string fields = fieldFilter(plan); !fields.empty())
        steps.push_back(fields);
    // Dropping frames before scaling spares the scaler the work.
    if (plan.reducedRate > 0)
        steps.push_back("fps=" + std::to_string(plan.reducedRate));
    else if (plan.rateCap > 0)
        steps.push_back(rateCapFilter(plan.rateCap));
    if (plan.width > 0)
        steps.push_back("scale=" + std::to_string(plan.width) + ":" + std::to_string(plan.height) + ":flags=" + kScaler + kVideoRange);
    else
        steps.push_back(fitUnknownPicture(r.width, r.height));
    // Tone mapping works on every pixel in floating point: after the picture has become small.
    if (plan.range != DynamicRange::Standard)
        steps.push_back(toneMapFilter(plan.range));
    steps.push_back("setsar=1");
    std::string chain;
    for (const auto& step : steps)
        chain += (chain.empty() ? "" : ",") + step;
    return chain;
}

std::vector<std::string> ffmpegStart(std::initializer_list<std::string> logging)
{
    std::vector<std::string> args{"-nostdin", "-hide_banner", "-nostats"};
    args.insert(args.end(), logging);
    args.insert(args.end(), {"-protocol_whitelist", "file"});
    return args;
}

std::string localFileName(const std::string& path) { return "file:" + path; }

std::vector<std::string> fieldCheckArguments(const std::string& input, int videoStream)
{
    std::vector<std::string> args = ffmpegStart({"-loglevel", "info"});
    append(args, {"-i", localFileName(input), "-map", "0:" + std::to_string(videoStream), "-t",
                  std::to_string(kFieldCheckSeconds), "-vf", std::string("idet,") + kOneSidedIdet + "=intl_thres=3", "-an",
                  "-sn", "-dn", "-f", "null", "-"});
    return args;
}

std::vector<std::string> thumbnailArguments(const std::string& input, const std::string& output)
{
    // It reports nothing but errors.
    std::vector<std::string> args = ffmpegStart({"-loglevel", "error"});
    // Seeking before the input is fast and still lands on the frame at that second. The window shows the
    // picture at its size as it is: the picture keeps its shape inside, as in the conversions.
    append(args, {"-ss", std::to_string(kThumbnailSecond), "-i", localFileName(input), "-n", "-an", "-sn", "-dn", "-frames:v",
                  "1", "-vf", fitPictureFilter(kThumbnailWidth, kThumbnailHeight, "4:3"), "-c:v", "mjpeg", "-pix_fmt",
                  "yuvj420p",
                  // "update" writes the name as it is, never as a numbered pattern ("%d").
                  "-update", "1", "-f", "image2", localFileName(output)});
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

} // namespace convert
