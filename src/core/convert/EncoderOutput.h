#pragma once
// What the encoder says while it works. On standard output, ffmpeg's progress blocks ("key=value" lines:
// out_time_us=..., speed=1.5x, progress=continue|end); on standard error, its messages with level tags
// ("[info] ...", "[libx264 @ 0x..] [error] ..."), and before them the adapter's own lines: its notices, the
// length of what the pass writes as its probe found it, and which input stream the sound comes from. The
// lines tagged warning or worse, or not tagged at all (the adapter's own "ffmpeg.exe: ..." lines, another
// encoder's messages), are what a failure is explained by. ffmpeg's "Duration:" is the container's end
// time, not a length: it is never taken for one. An encoder that says none of this simply has no
// progress and no reason.

#include "core/convert/EncodeNotice.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

// Cuts a stream that arrives in pieces into lines ("\n" or "\r" ends one). A line longer than the limit
// is cut there, so a stream without line ends cannot grow without bound.
class LineSplitter {
public:
    template <typename OnLine>
    void add(std::string_view chunk, OnLine&& onLine);
    template <typename OnLine>
    void finish(OnLine&& onLine); // the last line, when the stream ended without a line end

private:
    static constexpr std::size_t kLongestLine = 16 * 1024;
    std::string partial_;
};

class EncoderOutput {
public:
    // How many lines of the reason for a failure are kept.
    static constexpr std::size_t kKeptReasonLines = 10;

    void addProgress(std::string_view chunk); // standard output
    void addMessages(std::string_view chunk); // standard error
    // After the end: lines that came without a line end.
    void finish();

    // The part of a pass that writes `seconds` done, 0..1: nothing while the position or the length is
    // unknown; all of it once the encoder said it has ended.
    std::optional<double> fractionDone(std::optional<double> seconds) const;
    // How far the encoder has come in its output, in microseconds, when it says.
    std::optional<std::int64_t> position() const { return outTimeUs_; }
    // How many times faster than real time the encoder works, when it says.
    std::optional<double> speed() const { return speed_; }
    // Whether the adapter has told how long the pass's output lasts, as its probe found the input, and how
    // long (nothing when the probe found no length).
    bool lengthTold() const { return lengthTold_; }
    std::optional<double> probedSeconds() const { return probedSeconds_; }
    // The last lines that explain a failure, oldest first.
    std::vector<std::string> reasonLines() const { return {reasons_.begin(), reasons_.end()}; }
    // The adapter's own notices: lines starting with kNoticePrefix, in order (the first kKeptNotices).
    const std::vector<Notice>& notices() const { return notices_; }
    // How many frames of the input the decoder found damaged or could not read (complete once the pass
    // has finished): the encoder goes on over them, and the result lacks what they held.
    int damagedFrames() const { return damagedFrames_; }
    // The input stream the output's sound comes from, as the adapter told it; nothing when it keeps none
    // (or did not say).
    std::optional<int> keptSound() const { return keptSound_; }
    // Whether that sound is what could not be decoded: its decoder could not be opened at all (an unknown
    // or broken codec set-up), or every packet the decoder refused was the sound's (ffmpeg gives up once
    // most packets of the input fail).
    bool soundUndecodable() const { return soundUndecodable_ || (soundDamaged_ > 0 && soundDamaged_ == damagedFrames_); }
    // Lines that name a cause the user can act on (a full disk, a refused file, data that is no video),
    // wherever they came, not only among the last ones.
    const std::vector<std::string>& troubleLines() const { return trouble_; }

    static constexpr std::string_view kNoticePrefix = "velmora: ";
    // The adapter's word on how long the output lasts, from its probe of the input (its longest kept
    // stream: "velmora-length: 4.000000"), before the encoder starts; the only length progress goes by.
    static constexpr std::string_view kLengthPrefix = "velmora-length: ";
    // And which input stream the output's sound comes from ("velmora-sound: 1").
    static constexpr std::string_view kSoundPrefix = "velmora-sound: ";
    static constexpr std::size_t kKeptNotices = 100;
    // What ffmpeg says of each packet its decoder rejected, and of each damaged frame it patched up.
    static constexpr std::string_view kUndecodable = "Error while decoding stream";
    // The same, naming the input's stream: "Error while decoding stream #0:1: ...".
    static constexpr std::string_view kUndecodableStream = "Error while decoding stream #0:";
    static constexpr std::string_view kConcealed = "concealing ";

private:
    void progressLine(std::string_view line);
    void messageLine(std::string_view line);

    LineSplitter progress_;
    LineSplitter messages_;
    bool lengthTold_ = false;
    std::optional<double> probedSeconds_;
    int damagedFrames_ = 0;
    std::optional<int> keptSound_;
    bool soundUndecodable_ = false;
    int soundDamaged_ = 0;
    std::optional<std::int64_t> outTimeUs_;
    std::optional<double> speed_;
    bool ended_ = false;
    std::deque<std::string> reasons_;
    std::vector<Notice> notices_;
    std::vector<std::string> trouble_;
};

// "HH:MM:SS.ff" (any number of fraction digits) in microseconds; nothing for any other text ("N/A").
std::optional<std::int64_t> parseClockTime(std::string_view text);

template <typename OnLine>
void LineSplitter::add(std::string_view chunk, OnLine&& onLine)
{
    for (const char c : chunk) {
        if (c == '\n' || c == '\r') {
            if (!partial_.empty())
                onLine(std::string_view(partial_));
            partial_.clear();
            continue;
        }
        partial_ += c;
        if (partial_.size() == kLongestLine) {
            onLine(std::string_view(partial_));
            partial_.clear();
        }
    }
}

template <typename OnLine>
void LineSplitter::finish(OnLine&& onLine)
{
    if (!partial_.empty())
        onLine(std::string_view(partial_));
    partial_.clear();
}

} // namespace convert
