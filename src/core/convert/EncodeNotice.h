#pragma once
// What the user should know about one conversion (a sound track left out, an interlaced picture
// deinterlaced, ...). The plan decides it in the encoder adapter, which passes it to the run as a line of
// no language: a stable key and named values ("channels-folded channels=6"). The run says it in the user's
// language, in its log. A line in no form this program knows (another adapter's words) is said as it came.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace convert {

enum class NoticeKind {
    SoundLeftOut,       // stream, codec, language, channels: the one left out; kept-stream, kept-codec, ...: the one kept
    ChannelsFolded,     // channels: how many the kept sound has
    StreamsNotExamined, // converted at the preset's frame rate
    SubtitleLeftOut,    // stream, codec: a picture subtitle
    Deinterlaced,       // first: "top" or "bottom", the field shown first
    FilmRestored,       // telecined film given its film frames back
    FieldsMatched,      // progressive frames carried one field out of step (2:2 pulldown) made whole again
    ToneMapped,         // transfer: "pq" or "hlg"
    Unknown,            // none of these: `said` holds the line's text
};

struct Notice {
    NoticeKind kind = NoticeKind::Unknown;
    std::vector<std::pair<std::string, std::string>> values; // named, in the order written
    std::string said;                                        // Unknown only

    // The value of that name; "" when it has none.
    std::string value(std::string_view name) const;
    bool operator==(const Notice&) const = default;
};

// The line as the adapter writes it after "velmora: ": the key, then "name=value" for each value, blanks
// between; a blank, a control character or "%" in a value is written "%XX", so the line is one line.
std::string noticeLine(const Notice& notice);
// A line as written (after "velmora: ") read back; a line with no known key is an Unknown notice.
Notice readNotice(std::string_view line);

// The notice in the user's language.
std::string noticeText(const Notice& notice);
// Said of a file whose input had frames its decoder found damaged or could not read: the encoder went on
// over them, and the result shows them patched or lacks them.
std::string damagedFramesText(int frames);

} // namespace convert
