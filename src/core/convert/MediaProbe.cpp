/*
 * Reads the probing program's output in two steps. takeProbeAnswers cuts the byte stream into
 * answers, each a decimal length, a line break, then that many bytes. readMediaFacts parses one
 * answer's JSON with Qt into MediaFacts and its StreamFacts, using helpers that turn a missing or
 * malformed field into 0, "" or nothing rather than failing. The MediaFacts methods then derive
 * the main picture, whether it is a still picture, and the clip's length from the streams.
 */
#include "core/convert/MediaProbe.h"

#include "core/convert/EncoderOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace convert {

namespace {

// A key that is missing or holds no string gives "", so an absent field and an empty one look the
// same.
std::string textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString().toStdString() : std::string();
}

// ffprobe writes most numbers as JSON numbers and some (rates, lengths, sample rates) as text.
std::optional<double> numberOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    const std::string text = value.toString().toStdString();
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be one finite number: "25 fps", "N/A", "inf" and "nan" all give nothing.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

int integerOf(const QJsonObject& object, const char* key)
{
    const auto number = numberOf(object, key);
    // Nothing, or a magnitude of 1e9 or more, gives 0, which keeps the conversion to int in range;
    // the conversion truncates, so 2.7 gives 2 and -2.7 gives -2.
    return number && std::abs(*number) < 1e9 ? int(*number) : 0;
}

// A length that is one: above zero.
std::optional<double> lengthOf(std::optional<double> seconds)
{
    return seconds && *seconds > 0 ? seconds : std::nullopt;
}

Fraction fractionOf(const std::string& text)
{
    // The first '/' or ':' splits the text: "30000/1001" gives 30000 over 1001. Both halves must
    // be nothing but digits, and known() then rejects zero or negative parts, so "0/0", "0:1" and
    // "-1/2" become 0/0, as does "N/A", which has no separator.
    const auto separator = text.find_first_of("/:");
    if (separator == std::string::npos)
        return {};
    Fraction f;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto top = std::from_chars(begin, begin + separator, f.numerator);
    const auto bottom = std::from_chars(begin + separator + 1, end, f.denominator);
    if (top.ec != std::errc() || top.ptr != begin + separator || bottom.ec != std::errc() || bottom.ptr != end || !f.known())
        return {};
    return f;
}

// The rotation a player applies: the display matrix's where there is one, else the old "rotate" tag.
int rotationOf(const QJsonObject& stream)
{
    // The first side-data entry with a rotation wins, even when its value reads as 0; the tags are
    // read only when no entry has one.
    for (const QJsonValue& entry : stream.value(QLatin1String("side_data_list")).toArray()) {
        const QJsonObject data = entry.toObject();
        if (data.contains(QLatin1String("rotation")))
            return integerOf(data, "rotation");
    }
    return integerOf(stream.value(QLatin1String("tags")).toObject(), "rotate");
}

StreamKind kindOf(const std::string& type)
{
    if (type == "video")
        return StreamKind::Video;
    if (type == "audio")
        return StreamKind::Audio;
    if (type == "subtitle")
        return StreamKind::Subtitle;
    return StreamKind::Other;
}

StreamFacts readStream(const QJsonObject& stream)
{
    StreamFacts s;
    s.index = integerOf(stream, "index");
    s.kind = kindOf(textOf(stream, "codec_type"));
    s.codec = textOf(stream, "codec_name");
    s.startSeconds = numberOf(stream, "start_time").value_or(0);
    const QJsonObject tags = stream.value(QLatin1String("tags")).toObject();
    const QJsonObject disposition = stream.value(QLatin1String("disposition")).toObject();
    s.language = textOf(tags, "language");
    // Disposition flags count only when they are exactly 1; a missing flag reads as 0, which means
    // not set.
    s.isDefault = integerOf(disposition, "default") == 1;
    s.attachedPicture = integerOf(disposition, "attached_pic") == 1;
    s.seconds = lengthOf(numberOf(stream, "duration"));
    // The tag is read only when the stream gives no positive duration. A negative start is treated
    // as 0, so it never lengthens the result, and a result of 0 or below is dropped.
    if (!s.seconds) {
        // Matroska's tag is the stream's end time ("00:00:34.000000000" for 4 s starting at 30 s).
        if (const auto end = parseClockTime(textOf(tags, "DURATION")))
            s.seconds = lengthOf(double(*end) / 1e6 - std::max(0.0, s.startSeconds));
    }

    s.width = integerOf(stream, "width");
    s.height = integerOf(stream, "height");
    s.sampleAspect = fractionOf(textOf(stream, "sample_aspect_ratio"));
    s.rotation = rotationOf(stream);
    // Unknown fractions give 0 here, which is frameRate()'s sign for unknown.
    s.averageRate = fractionOf(textOf(stream, "avg_frame_rate")).value();
    s.peakRate = fractionOf(textOf(stream, "r_frame_rate")).value();
    s.frames = integerOf(stream, "nb_frames");
    s.fieldOrder = textOf(stream, "field_order");
    s.pixelFormat = textOf(stream, "pix_fmt");
    s.colourPrimaries = textOf(stream, "color_primaries");
    s.colourTransfer = textOf(stream, "color_transfer");
    s.colourMatrix = textOf(stream, "color_space");
    s.colourRange = textOf(stream, "color_range");

    s.channels = integerOf(stream, "channels");
    s.channelLayout = textOf(stream, "channel_layout");
    s.sampleRate = integerOf(stream, "sample_rate");
    return s;
}

} // namespace

// -90, 90 and 270 all give 90; 0, 180 and -180 give 0.
bool StreamFacts::quarterTurned() const { return std::abs(rotation) % 180 == 90; }

const StreamFacts* MediaFacts::mainVideo() const
{
    // The streams keep the file's order, so among several videos the lowest-numbered one that is
    // not a cover is chosen.
    const auto found = std::find_if(streams.begin(), streams.end(),
                                    [](const StreamFacts& s) { return s.kind == StreamKind::Video && !s.attachedPicture; });
    return found == streams.end() ? nullptr : &*found;
}

std::vector<const StreamFacts*> MediaFacts::streamsOf(StreamKind kind) const
{
    std::vector<const StreamFacts*> found;
    for (const StreamFacts& s : streams)
        if (s.kind == kind)
            found.push_back(&s);
    return found;
}

bool MediaFacts::isStillPicture() const
{
    const StreamFacts* video = mainVideo();
    if (!video)
        return false;
    // ffmpeg reads pictures through "image2" and the "<codec>_pipe" formats.
    const bool pictureFormat = container == "image2" || container.ends_with("_pipe");
    // A one-frame video with no sound counts as a picture; the same frame with a sound stream does
    // not.
    return pictureFormat || (video->frames == 1 && streamsOf(StreamKind::Audio).empty());
}

std::optional<double> MediaFacts::seconds() const
{
    // The picture's own length wins even if a sound runs longer. With no picture length and sounds
    // of 12 s and 30 s, the result is 30; the header's length is used only when no stream tells.
    if (const StreamFacts* video = mainVideo(); video && video->seconds)
        return video->seconds;
    std::optional<double> longest;
    for (const StreamFacts* sound : streamsOf(StreamKind::Audio))
        if (sound->seconds && (!longest || *sound->seconds > *longest))
            longest = sound->seconds;
    return longest ? longest : containerSeconds;
}

bool takeProbeAnswers(std::string& output, std::vector<std::string>& answers)
{
    constexpr std::size_t kLongestLength = 12; // digits of a length under a terabyte, with its line break
    std::size_t taken = 0;
    // Trace: "3\nabc5\nxy" yields "abc", then stops at "5\nxy" because only 2 of its 5 bytes have
    // come, and leaves that in the output.
    while (taken < output.size()) {
        const std::size_t lineEnd = output.find('\n', taken);
        // With no line break within 12 bytes, the length line is either still arriving or is not a
        // length at all.
        if (lineEnd == std::string::npos || lineEnd - taken > kLongestLength) {
            if (output.size() - taken <= kLongestLength)
                break; // the length line is still on its way
            output.clear();
            return false;
        }
        std::size_t length = 0;
        const char* begin = output.data() + taken;
        const auto [end, error] = std::from_chars(begin, output.data() + lineEnd, length);
        // An empty line, a sign or any other non-digit makes the whole output invalid. Answers
        // already taken stay in `answers`.
        if (error != std::errc() || end != output.data() + lineEnd || lineEnd == taken) {
            output.clear();
            return false;
        }
        if (output.size() - (lineEnd + 1) < length)
            break;
        // A length of 0 gives an empty answer, which readMediaFacts turns into nothing.
        answers.push_back(output.substr(lineEnd + 1, length));
        taken = lineEnd + 1 + length;
    }
    // Only complete answers are removed, so the next call starts at a length line.
    output.erase(0, taken);
    return true;
}

std::string soleProbeAnswer(std::string output)
{
    std::vector<std::string> answers;
    // Malformed output, no answer or several answers all give "".
    if (!takeProbeAnswers(output, answers) || answers.size() != 1)
        return {};
    return std::move(answers.front());
}

std::optional<MediaFacts> readMediaFacts(const std::string& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // Output that is not a JSON object, such as an empty answer, is no answer.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    // A probe that read nothing of the file answers with empty lists.
    if (streams.isEmpty())
        return std::nullopt;
    MediaFacts facts;
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    facts.container = textOf(format, "format_name");
    facts.containerSeconds = lengthOf(numberOf(format, "duration"));
    facts.startSeconds = numberOf(format, "start_time").value_or(0);
    // An entry that is no object is read as an empty object and becomes an Other stream with zero
    // fields.
    for (const QJsonValue& stream : streams)
        facts.streams.push_back(readStream(stream.toObject()));
    // Only the number of chapters is kept, not their contents.
    facts.chapters = int(root.value(QLatin1String("chapters")).toArray().size());
    return facts;
}

} // namespace convert
