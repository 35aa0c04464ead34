/*
 * Builds the JSON text that describes one opened media input in ffprobe's shape: a streams array,
 * a chapters array, then a format object. JsonAnswer appends everything to one string and keeps a
 * stack of open sections. Each item first goes through startItem for its comma and indent, and
 * each begin pushes a level that end pops. finish closes whatever is still open, then the root
 * brace. describe walks the streams and chapters, then the container fields, with one helper per
 * part writing keys into the current section, so begins and ends must pair in order.
 */
#include "tools/ProbeAnswer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace probe {

// ---- the JSON writer ---------------------------------------------------------------------------------

JsonAnswer::JsonAnswer() : out_("{\n"), levels_{{Kind::Root}} {}

// An item stands four spaces in from the line that opened its section.
void JsonAnswer::indent() { out_.append(4 * levels_.size(), ' '); }

// Each level counts its items, so only the second and later items get a ",\n" before them. Indent
// is four spaces per open level: an item directly under the root gets four, one inside "streams"
// gets eight.
void JsonAnswer::startItem()
{
    if (levels_.back().items++ > 0)
        out_ += ",\n";
    indent();
}

// The opening line is itself an item of the enclosing section, so it gets that section's comma and
// indent. beginElement passes no key, which gives a bare "{" suited to an array element.
void JsonAnswer::openSection(Kind kind, const char* key)
{
    startItem();
    if (kind == Kind::Array)
        out_ += std::string("\"") + key + "\": [\n";
    else if (key)
        out_ += std::string("\"") + key + "\": {\n";
    else
        out_ += "{\n";
    // The level is pushed only after the opening line is written, so that line stands at the
    // parent's depth and the section's own items sit four spaces deeper.
    levels_.push_back({kind});
}

void JsonAnswer::beginObject(const char* key) { openSection(Kind::Object, key); }
void JsonAnswer::beginArray(const char* key) { openSection(Kind::Array, key); }
void JsonAnswer::beginElement() { openSection(Kind::Object, nullptr); }

// The root level is never popped, so a surplus end() changes nothing. After the pop the depth
// equals the opening line's depth, which aligns the closing bracket with it.
void JsonAnswer::end()
{
    if (levels_.size() == 1)
        return;
    const bool array = levels_.back().kind == Kind::Array;
    levels_.pop_back();
    // The closing bracket stands at the indent of the line that opened it.
    out_ += '\n';
    indent();
    out_ += array ? ']' : '}';
}

// The key and value are escaped but not checked as UTF-8, so this suits names from the libraries
// and numbers written as strings.
void JsonAnswer::text(const char* key, const std::string& value)
{
    startItem();
    out_ += '"' + jsonEscaped(key) + "\": \"" + jsonEscaped(value) + '"';
}

// The number goes out unquoted, as a JSON number.
void JsonAnswer::integer(const char* key, long long value)
{
    startItem();
    out_ += '"' + jsonEscaped(key) + "\": " + std::to_string(value);
}

// Used for tag text, which may hold any bytes. Bad UTF-8 is replaced before escaping, so the
// output stays a valid JSON string.
void JsonAnswer::validatedText(const std::string& key, const std::string& value)
{
    startItem();
    out_ += '"' + jsonEscaped(validUtf8(key)) + "\": \"" + jsonEscaped(validUtf8(value)) + '"';
}

// Open sections are closed deepest first, and then the root brace is added. The result is a new
// string and out_ is left unchanged.
std::string JsonAnswer::finish()
{
    while (levels_.size() > 1)
        end();
    return out_ + "\n}\n";
}

// "%f" always gives six decimals: 90000 ticks at 1/90000 gives "1.000000".
std::string secondsText(double seconds)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", seconds);
    return buffer;
}

// Decodes one sequence at a time. A valid sequence's bytes are copied as they stand, and a
// rejected one becomes U+FFFD. For example "ab\xFFc" becomes "ab", then EF BF BD, then "c".
// Reading stops at the first zero byte, so anything after it is dropped.
std::string validUtf8(const std::string& text)
{
    std::string valid;
    const auto* at = reinterpret_cast<const std::uint8_t*>(text.c_str());
    const auto* end = at + text.size();
    while (at < end && *at) {
        const std::uint8_t* start = at;
        std::int32_t code = 0;
        // The loop relies on the decoder moving at forward past at least one byte, even when it
        // reports an error.
        if (av_utf8_decode(&code, &at, end, 0) < 0)
            valid += "\xEF\xBF\xBD";
        else
            valid.append(reinterpret_cast<const char*>(start), std::size_t(at - start));
    }
    return valid;
}

// Escapes the quote, the backslash and every byte below 0x20. Bytes from 0x80 up pass through
// unchanged, so multibyte UTF-8 stays intact.
std::string jsonEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '"': escaped += "\\\""; break;
        case '\\': escaped += "\\\\"; break;
        case '\b': escaped += "\\b"; break;
        case '\f': escaped += "\\f"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

// ---- what ffprobe tells of an input ------------------------------------------------------------------

namespace {

// Both parts are printed as they are: {30000, 1001} with '/' gives "30000/1001", and an unknown
// rate {0, 0} gives "0/0".
std::string fractionText(AVRational q, char separator)
{
    return std::to_string(q.num) + separator + std::to_string(q.den);
}

// A time is left out when the file does not tell it.
void timeField(JsonAnswer& json, const char* key, std::int64_t timestamp, AVRational timeBase)
{
    // Seconds are ticks times the time base: 180180 ticks at 1/90000 gives "2.002000".
    if (timestamp != AV_NOPTS_VALUE)
        json.text(key, secondsText(double(timestamp) * av_q2d(timeBase)));
}

// ffprobe names only what it knows; "unspecified" is left out like an unknown value.
void colourFields(JsonAnswer& json, const AVCodecParameters& par)
{
    // Each colour field needs both a known name and a value other than unspecified.
    if (const char* name = av_color_range_name(par.color_range); name && par.color_range != AVCOL_RANGE_UNSPECIFIED)
        json.text("color_range", name);
    if (const char* name = av_color_space_name(par.color_space); name && par.color_space != AVCOL_SPC_UNSPECIFIED)
        json.text("color_space", name);
    if (const char* name = av_color_transfer_name(par.color_trc); name && par.color_trc != AVCOL_TRC_UNSPECIFIED)
        json.text("color_transfer", name);
    if (const char* name = av_color_primaries_name(par.color_primaries);
        name && par.color_primaries != AVCOL_PRI_UNSPECIFIED)
        json.text("color_primaries", name);
}

// Unknown and unlisted orders give nullptr, and the caller then leaves the field out.
const char* fieldOrderName(AVFieldOrder order)
{
    switch (order) {
    case AV_FIELD_PROGRESSIVE: return "progressive";
    case AV_FIELD_TT: return "tt";
    case AV_FIELD_BB: return "bb";
    case AV_FIELD_TB: return "tb";
    case AV_FIELD_BT: return "bt";
    default: return nullptr;
    }
}

void pictureFields(JsonAnswer& json, AVFormatContext* input, AVStream* stream)
{
    const AVCodecParameters& par = *stream->codecpar;
    // Width and height are written even when they are 0, unlike for subtitles.
    json.integer("width", par.width);
    json.integer("height", par.height);
    // The container's aspect wins over the codec's, as every player of ffmpeg's family takes it.
    const AVRational aspect = av_guess_sample_aspect_ratio(input, stream, nullptr);
    // A zero numerator means the aspect is unknown, so the field is left out.
    if (aspect.num)
        json.text("sample_aspect_ratio", fractionText(aspect, ':'));
    // A null name, as for an unknown format, leaves pix_fmt out.
    if (const char* name = av_get_pix_fmt_name(AVPixelFormat(par.format)))
        json.text("pix_fmt", name);
    colourFields(json, par);
    if (const char* name = fieldOrderName(par.field_order))
        json.text("field_order", name);
}

void soundFields(JsonAnswer& json, const AVCodecParameters& par)
{
    // sample_rate goes out as a JSON string while channels is a number, matching ffprobe's field
    // types.
    json.text("sample_rate", std::to_string(par.sample_rate));
    json.integer("channels", par.ch_layout.nb_channels);
    // A layout with unspecified order has no channel names to describe, so only the count is
    // given. Longer descriptions are cut to fit the 128-byte buffer.
    if (par.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        char layout[128];
        av_channel_layout_describe(&par.ch_layout, layout, sizeof layout);
        json.text("channel_layout", layout);
    }
}

void dispositionFields(JsonAnswer& json, int disposition)
{
    static constexpr struct {
        int flag;
        const char* name;
    } kFlags[] = {
        {AV_DISPOSITION_DEFAULT, "default"},
        {AV_DISPOSITION_DUB, "dub"},
        {AV_DISPOSITION_ORIGINAL, "original"},
        {AV_DISPOSITION_COMMENT, "comment"},
        {AV_DISPOSITION_LYRICS, "lyrics"},
        {AV_DISPOSITION_KARAOKE, "karaoke"},
        {AV_DISPOSITION_FORCED, "forced"},
        {AV_DISPOSITION_HEARING_IMPAIRED, "hearing_impaired"},
        {AV_DISPOSITION_VISUAL_IMPAIRED, "visual_impaired"},
        {AV_DISPOSITION_CLEAN_EFFECTS, "clean_effects"},
        {AV_DISPOSITION_ATTACHED_PIC, "attached_pic"},
        {AV_DISPOSITION_TIMED_THUMBNAILS, "timed_thumbnails"},
        {AV_DISPOSITION_CAPTIONS, "captions"},
        {AV_DISPOSITION_DESCRIPTIONS, "descriptions"},
        {AV_DISPOSITION_METADATA, "metadata"},
        {AV_DISPOSITION_DEPENDENT, "dependent"},
        {AV_DISPOSITION_STILL_IMAGE, "still_image"},
    };
    // Every flag in the table is written as 0 or 1, in table order, so the object always holds
    // seventeen keys.
    json.beginObject("disposition");
    for (const auto& [flag, name] : kFlags)
        json.integer(name, (disposition & flag) ? 1 : 0);
    json.end();
}

// Every entry, whatever it holds: a tag may carry any bytes the file's author wrote.
void tagFields(JsonAnswer& json, const AVDictionary* tags)
{
    // A null dictionary writes no "tags" key at all.
    if (!tags)
        return;
    json.beginObject("tags");
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // resumes the walk after it.
    while ((tag = av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX)))
        json.validatedText(tag->key, tag->value);
    json.end();
}

// The matrix's nine numbers, three to a line, as ffprobe prints them.
std::string displayMatrixText(const std::uint8_t* data)
{
    // The text starts with a line break. Each row begins with its number as eight hex digits, as
    // in "00000001: ".
    std::string lines = "\n";
    for (int row = 0; row < 3; ++row) {
        char line[64];
        std::snprintf(line, sizeof line, "%08x: ", row);
        lines += line;
        for (int column = 0; column < 3; ++column) {
            // Each value is read as a native-order 32-bit integer without needing alignment.
            // Eleven columns hold even -2147483648.
            std::snprintf(line, sizeof line, " %11d", std::int32_t(AV_RN32(data + 4 * (3 * row + column))));
            lines += line;
        }
        lines += '\n';
    }
    return lines;
}

// ffprobe hands the angle (a double) to an integer field: the fraction is cut off, not rounded. A matrix
// that turns by no angle (all zeros) is no turn: 0, as current ffprobe writes it.
long long rotationDegrees(const std::uint8_t* matrix)
{
    const double degrees = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    // A NaN result, or one too large for long long, becomes 0, because casting such a double to an
    // integer is undefined. Otherwise -90.7 becomes -90.
    if (!std::isfinite(degrees) || std::abs(degrees) >= 9e18)
        return 0;
    return static_cast<long long>(degrees);
}

void sideDataFields(JsonAnswer& json, const AVStream* stream)
{
    // No side data means no "side_data_list" key.
    if (stream->nb_side_data <= 0)
        return;
    json.beginArray("side_data_list");
    for (int i = 0; i < stream->nb_side_data; ++i) {
        const AVPacketSideData& data = stream->side_data[i];
        json.beginElement();
        const char* name = av_packet_side_data_name(data.type);
        json.text("side_data_type", name ? name : "unknown");
        // The matrix is read only when the entry holds at least nine 4-byte numbers, so the reads
        // stay inside it.
        if (data.type == AV_PKT_DATA_DISPLAYMATRIX && data.size >= 9 * 4) {
            json.text("displaymatrix", displayMatrixText(data.data));
            json.integer("rotation", rotationDegrees(data.data));
        }
        json.end();
    }
    json.end();
}

void streamFields(JsonAnswer& json, AVFormatContext* input, AVStream* stream)
{
    const AVCodecParameters& par = *stream->codecpar;
    json.beginElement();
    json.integer("index", stream->index);
    // Codec names appear only when the library knows the codec id.
    if (const AVCodecDescriptor* codec = avcodec_descriptor_get(par.codec_id)) {
        json.text("codec_name", codec->name);
        json.text("codec_long_name", codec->long_name ? codec->long_name : "unknown");
    }
    if (const char* type = av_get_media_type_string(par.codec_type))
        json.text("codec_type", type);

    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        pictureFields(json, input, stream);
    } else if (par.codec_type == AVMEDIA_TYPE_AUDIO) {
        soundFields(json, par);
    } else if (par.codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // Subtitle sizes appear only when non-zero.
        if (par.width)
            json.integer("width", par.width);
        if (par.height)
            json.integer("height", par.height);
    }

    // The id appears only for formats that flag AVFMT_SHOW_IDS, in hex: 256 gives "0x100".
    if (input->iformat->flags & AVFMT_SHOW_IDS) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%x", unsigned(stream->id));
        json.text("id", id);
    }
    json.text("r_frame_rate", fractionText(stream->r_frame_rate, '/'));
    json.text("avg_frame_rate", fractionText(stream->avg_frame_rate, '/'));
    json.text("time_base", fractionText(stream->time_base, '/'));
    timeField(json, "start_time", stream->start_time, stream->time_base);
    timeField(json, "duration", stream->duration, stream->time_base);
    // A bit rate of 0 or below, and a frame count of 0, mean unknown and are left out.
    if (par.bit_rate > 0)
        json.text("bit_rate", std::to_string(par.bit_rate));
    if (stream->nb_frames)
        json.text("nb_frames", std::to_string(stream->nb_frames));
    dispositionFields(json, stream->disposition);
    tagFields(json, stream->metadata);
    sideDataFields(json, stream);
    json.end();
}

void chapterFields(JsonAnswer& json, const AVChapter* chapter)
{
    json.beginElement();
    json.integer("id", chapter->id);
    json.text("time_base", fractionText(chapter->time_base, '/'));
    // Start and end are always written as raw ticks, while their seconds forms are dropped when
    // the timestamp is AV_NOPTS_VALUE.
    json.integer("start", chapter->start);
    timeField(json, "start_time", chapter->start, chapter->time_base);
    json.integer("end", chapter->end);
    timeField(json, "end_time", chapter->end, chapter->time_base);
    tagFields(json, chapter->metadata);
    json.end();
}

void formatFields(JsonAnswer& json, AVFormatContext* input)
{
    json.beginObject("format");
    json.integer("nb_streams", input->nb_streams);
    json.integer("nb_programs", input->nb_programs);
    json.text("format_name", input->iformat->name);
    if (input->iformat->long_name)
        json.text("format_long_name", input->iformat->long_name);
    // Container times count in AV_TIME_BASE_Q, microseconds: a duration of 5000000 gives
    // "5.000000".
    timeField(json, "start_time", input->start_time, AV_TIME_BASE_Q);
    timeField(json, "duration", input->duration, AV_TIME_BASE_Q);
    // The size comes from the byte reader only when one exists, and a negative result (unknown)
    // leaves it out.
    if (const std::int64_t size = input->pb ? avio_size(input->pb) : -1; size >= 0)
        json.text("size", std::to_string(size));
    if (input->bit_rate > 0)
        json.text("bit_rate", std::to_string(input->bit_rate));
    json.integer("probe_score", input->probe_score);
    tagFields(json, input->metadata);
    json.end();
}

} // namespace

// The three sections always come in this order, and an input with no streams or chapters still
// gets both arrays.
std::string describe(AVFormatContext* input)
{
    JsonAnswer json;
    json.beginArray("streams");
    for (unsigned i = 0; i < input->nb_streams; ++i)
        streamFields(json, input, input->streams[i]);
    json.end();
    json.beginArray("chapters");
    for (unsigned i = 0; i < input->nb_chapters; ++i)
        chapterFields(json, input->chapters[i]);
    json.end();
    formatFields(json, input);
    return json.finish();
}

} // namespace probe
