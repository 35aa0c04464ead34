// The adapter's notices: written as a stable key with named values in no language, read back as they were
// (values with blanks, line ends and "%" included), said in Japanese or English by the user's language; a
// line in no known form is said as it came.

#include "core/convert/EncodeNotice.h"

#include "tests/support/EnglishTexts.h"

#include <gtest/gtest.h>

using namespace convert;

namespace {

Notice soundLeftOut()
{
    return {NoticeKind::SoundLeftOut,
            {{"stream", "1"}, {"codec", "pcm_s16le"}, {"language", "eng"}, {"channels", "1"},
             {"kept-stream", "2"}, {"kept-codec", "aac"}, {"kept-language", ""}, {"kept-channels", "6"}},
            {}};
}

struct Case {
    const char* name;
    Notice notice;
    const char* line;
    const char* japanese;
    const char* english;
};

const Case kCases[] = {
    {"sound_left_out", soundLeftOut(),
     "sound-left-out stream=1 codec=pcm_s16le language=eng channels=1 kept-stream=2 kept-codec=aac kept-language= kept-channels=6",
     "音声ストリーム 1 (pcm_s16le, eng, 1 チャンネル) は入れませんでした。MP4 に入る音声は一つで、音声ストリーム 2 (aac, 6 チャンネル) を入れました",
     "sound stream 1 (pcm_s16le, eng, 1 channels) left out: the MP4 keeps one sound, sound stream 2 (aac, 6 channels)"},
    {"channels_folded", {NoticeKind::ChannelsFolded, {{"channels", "6"}}, {}}, "channels-folded channels=6",
     "6 チャンネルの音声をステレオにまとめました", "6 channels folded down to stereo"},
    {"streams_not_examined", {NoticeKind::StreamsNotExamined, {}, {}}, "streams-not-examined",
     "入力のストリームを調べられなかったので、プリセットのフレームレートで変換しました",
     "the input's streams could not be examined: converted at the preset's frame rate"},
    {"subtitle_left_out", {NoticeKind::SubtitleLeftOut, {{"stream", "4"}, {"codec", "dvd_subtitle"}}, {}},
     "subtitle-left-out stream=4 codec=dvd_subtitle",
     "字幕ストリーム 4 (dvd_subtitle) は入れませんでした。画像の字幕で、MP4 に入るのは文字の字幕だけです",
     "subtitle stream 4 (dvd_subtitle) left out: it is a picture, and the MP4 holds text subtitles only"},
    {"deinterlaced_top", {NoticeKind::Deinterlaced, {{"first", "top"}}, {}}, "deinterlaced first=top",
     "インターレースの映像 (トップフィールドが先) をインターレース解除しました", "interlaced picture (top field first): deinterlaced"},
    {"deinterlaced_bottom", {NoticeKind::Deinterlaced, {{"first", "bottom"}}, {}}, "deinterlaced first=bottom",
     "インターレースの映像 (ボトムフィールドが先) をインターレース解除しました", "interlaced picture (bottom field first): deinterlaced"},
    {"film_restored", {NoticeKind::FilmRestored, {}, {}}, "film-restored",
     "テレシネされたフィルム (3:2 プルダウン) を元のフィルムのコマに戻しました", "telecined film (3:2 pulldown): its film frames restored"},
    {"fields_matched", {NoticeKind::FieldsMatched, {}, {}}, "fields-matched",
     "フィールドが一つずれて収められた映像 (2:2 プルダウン) を元のコマに戻しました",
     "progressive frames carried one field out of step (2:2 pulldown): their frames restored"},
    {"tone_mapped_pq", {NoticeKind::ToneMapped, {{"transfer", "pq"}}, {}}, "tone-mapped transfer=pq",
     "PQ (HDR10) のハイダイナミックレンジ映像を BT.709 にトーンマッピングしました",
     "PQ (HDR10) high dynamic range picture: tone-mapped to BT.709"},
    {"tone_mapped_hlg", {NoticeKind::ToneMapped, {{"transfer", "hlg"}}, {}}, "tone-mapped transfer=hlg",
     "HLG のハイダイナミックレンジ映像を BT.709 にトーンマッピングしました", "HLG high dynamic range picture: tone-mapped to BT.709"},
    // Values a file's own tags could hold: blanks, a line end, "%", "=", non-ASCII, all on one line.
    {"values_escaped", {NoticeKind::SubtitleLeftOut, {{"stream", "3"}, {"codec", "odd 100%=\nname 字幕"}}, {}},
     "subtitle-left-out stream=3 codec=odd%20100%25=%0Aname%20字幕",
     "字幕ストリーム 3 (odd 100%=\nname 字幕) は入れませんでした。画像の字幕で、MP4 に入るのは文字の字幕だけです",
     "subtitle stream 3 (odd 100%=\nname 字幕) left out: it is a picture, and the MP4 holds text subtitles only"},
    // Another adapter's words: said as they came, in whatever language they are.
    {"unknown_words", {NoticeKind::Unknown, {}, "the picture keeps its shape: 640x360"}, "the picture keeps its shape: 640x360",
     "the picture keeps its shape: 640x360", "the picture keeps its shape: 640x360"},
};

} // namespace

TEST(EncodeNotice, LinesAreStableAndReadBackWhole)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(noticeLine(c.notice), c.line);
        EXPECT_EQ(readNotice(c.line), c.notice);
        EXPECT_EQ(noticeLine(c.notice).find('\n'), std::string::npos);
    }
    // A known key whose rest is not in its form is no notice of that kind: said as it came.
    EXPECT_EQ(readNotice("deinterlaced picture, top field first"),
              (Notice{NoticeKind::Unknown, {}, "deinterlaced picture, top field first"}));
    // A "%" that starts no code stays as it is.
    EXPECT_EQ(readNotice("channels-folded channels=6%").value("channels"), "6%");
}

TEST(EncodeNotice, SaidInTheUsersLanguage)
{
    for (const Case& c : kCases)
        EXPECT_EQ(noticeText(c.notice), c.japanese) << c.name;
    EXPECT_EQ(damagedFramesText(78), "入力の 78 フレームが壊れていたか読めませんでした。変換結果ではその部分が補われているか欠けています");

    const EnglishTexts english;
    ASSERT_TRUE(english.loaded);
    for (const Case& c : kCases)
        EXPECT_EQ(noticeText(c.notice), c.english) << c.name;
    EXPECT_EQ(damagedFramesText(78), "78 frames of the input were damaged or could not be decoded: the result shows them patched or lacks them");
}
