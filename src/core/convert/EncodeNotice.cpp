/*
 * Turns a Notice into the one-line form the adapter writes, reads such a line back, and says a
 * notice in the user's language. noticeLine writes the kind's key from kKeys followed by
 * "name=value" words with each value percent-escaped; readNotice splits on blanks, looks up the
 * first word among the same keys and unescapes each value, so both directions rely on kKeys. A
 * line that does not parse becomes an Unknown notice keeping the whole text in `said`, which
 * noticeText then returns as it came.
 */
#include "core/convert/EncodeNotice.h"

#include "core/platform/Translate.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace convert {

namespace {

// The keys on the line: once written, a key never changes its meaning.
constexpr std::array<std::pair<NoticeKind, std::string_view>, 8> kKeys{{
    {NoticeKind::SoundLeftOut, "sound-left-out"},
    {NoticeKind::ChannelsFolded, "channels-folded"},
    {NoticeKind::StreamsNotExamined, "streams-not-examined"},
    {NoticeKind::SubtitleLeftOut, "subtitle-left-out"},
    {NoticeKind::Deinterlaced, "deinterlaced"},
    {NoticeKind::FilmRestored, "film-restored"},
    {NoticeKind::FieldsMatched, "fields-matched"},
    {NoticeKind::ToneMapped, "tone-mapped"},
}};

// Blanks, control bytes, DEL and "%" itself are escaped, so every "%" in a written value starts a
// code and blanks only ever separate words; for example "a b%" is written "a%20b%25".
bool needsEscape(unsigned char c) { return c <= ' ' || c == 0x7F || c == '%'; }

std::string escaped(std::string_view value)
{
    std::string text;
    for (const unsigned char c : value) {
        if (needsEscape(c)) {
            char code[4];
            // Each escaped byte is at most 0x7F, so "%02X" always gives two digits and the
            // four-byte buffer holds "%XX" and its terminator.
            std::snprintf(code, sizeof code, "%%%02X", c);
            text += code;
        } else {
            text += char(c);
        }
    }
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string unescaped(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A "%" is decoded only when two more characters follow and both are hex digits: "%41"
        // gives "A", while a trailing "%4" or "%zz" is kept as written.
        const int high = value[i] == '%' && i + 2 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(value[i + 2]) : -1;
        if (low >= 0) {
            text += char(high * 16 + low);
            // Skips the two digits just consumed; the loop's own increment passes the "%".
            i += 2;
        } else {
            text += value[i];
        }
    }
    return text;
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    while (!line.empty()) {
        const auto end = line.find(' ');
        // A blank at the front (end == 0) would give an empty word, so runs of blanks are dropped:
        // "a  b" gives "a" and "b".
        if (end != 0)
            found.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    }
    return found;
}

// "sound stream 2 (aac, eng, 6 channels)": a sound by the values that start with `prefix`.
std::string soundText(const Notice& notice, const std::string& prefix)
{
    std::string details = notice.value(prefix + "codec");
    if (const std::string language = notice.value(prefix + "language"); !language.empty())
        details += ", " + language;
    // A channel count of "0" or none leaves the channel part out: "aac, eng".
    if (const std::string channels = notice.value(prefix + "channels"); !channels.empty() && channels != "0")
        details += ", " + platform::withArgs(platform::translated("EncodeNotice", "%1 チャンネル"), {channels});
    return platform::withArgs(platform::translated("EncodeNotice", "音声ストリーム %1 (%2)"), {notice.value(prefix + "stream"), details});
}

} // namespace

std::string Notice::value(std::string_view name) const
{
    // When a name appears twice, the first one written wins.
    const auto found = std::find_if(values.begin(), values.end(), [name](const auto& named) { return named.first == name; });
    return found == values.end() ? std::string() : found->second;
}

std::string noticeLine(const Notice& notice)
{
    const auto key = std::find_if(kKeys.begin(), kKeys.end(), [&notice](const auto& k) { return k.first == notice.kind; });
    // A kind with no key (Unknown) is written as its said text unchanged.
    if (key == kKeys.end())
        return notice.said;
    std::string line(key->second);
    for (const auto& [name, value] : notice.values)
        line += " " + name + "=" + escaped(value);
    return line;
}

Notice readNotice(std::string_view line)
{
    const std::vector<std::string_view> parts = words(line);
    // An empty line has no first word and so matches no key.
    const auto key = std::find_if(kKeys.begin(), kKeys.end(), [&parts](const auto& k) { return !parts.empty() && k.second == parts[0]; });
    Notice notice;
    if (key != kKeys.end()) {
        notice.kind = key->first;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const auto equals = parts[i].find('=');
            // One word without "=" or with an empty name makes the whole line unreadable:
            // "deinterlaced first" becomes Unknown with the full line in said, not a half-read
            // Deinterlaced.
            if (equals == std::string_view::npos || equals == 0) {
                notice = {}; // not in the form of a key's line
                break;
            }
            notice.values.emplace_back(std::string(parts[i].substr(0, equals)), unescaped(parts[i].substr(equals + 1)));
        }
    }
    if (notice.kind == NoticeKind::Unknown)
        notice.said = std::string(line);
    return notice;
}

std::string noticeText(const Notice& notice)
{
    using platform::translated;
    using platform::withArgs;
    switch (notice.kind) {
    case NoticeKind::SoundLeftOut:
        return withArgs(translated("EncodeNotice", "%1 は入れませんでした。MP4 に入る音声は一つで、%2 を入れました"),
                        {soundText(notice, ""), soundText(notice, "kept-")});
    case NoticeKind::ChannelsFolded:
        return withArgs(translated("EncodeNotice", "%1 チャンネルの音声をステレオにまとめました"), {notice.value("channels")});
    case NoticeKind::StreamsNotExamined:
        return translated("EncodeNotice", "入力のストリームを調べられなかったので、プリセットのフレームレートで変換しました");
    case NoticeKind::SubtitleLeftOut:
        return withArgs(translated("EncodeNotice", "字幕ストリーム %1 (%2) は入れませんでした。画像の字幕で、MP4 に入るのは文字の字幕だけです"),
                        {notice.value("stream"), notice.value("codec")});
    case NoticeKind::Deinterlaced:
        // Any value but "bottom", a missing one included, is said as top field first.
        return notice.value("first") == "bottom"
                   ? translated("EncodeNotice", "インターレースの映像 (ボトムフィールドが先) をインターレース解除しました")
                   : translated("EncodeNotice", "インターレースの映像 (トップフィールドが先) をインターレース解除しました");
    case NoticeKind::FilmRestored:
        return translated("EncodeNotice", "テレシネされたフィルム (3:2 プルダウン) を元のフィルムのコマに戻しました");
    case NoticeKind::FieldsMatched:
        return translated("EncodeNotice", "フィールドが一つずれて収められた映像 (2:2 プルダウン) を元のコマに戻しました");
    case NoticeKind::ToneMapped:
        return withArgs(translated("EncodeNotice", "%1 のハイダイナミックレンジ映像を BT.709 にトーンマッピングしました"),
                        {notice.value("transfer") == "hlg" ? "HLG" : "PQ (HDR10)"});
    case NoticeKind::Unknown:
        break;
    }
    // Unknown notices reach here and are said as they came.
    return notice.said;
}

std::string damagedFramesText(int frames)
{
    return platform::withArgs(
        platform::translated("EncodeNotice", "入力の %1 フレームが壊れていたか読めませんでした。変換結果ではその部分が補われているか欠けています"),
        {std::to_string(frames)});
}

} // namespace convert
