#pragma once
// Whether a file the encoder left is a result: a regular file (never one reached through a link), its boxes
// whole and its index ("moov") there, as long as the longest stream it keeps and with the sound it keeps;
// and which input a result came from (the adapter writes the input's
// identity into the MP4 comment). Only the box headers, the index and its comment are read, never the
// picture data, and nothing is opened in a way that could block.

#include "core/platform/InputFile.h"

#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace convert {

class EncoderOutput;

struct Mp4Facts {
    bool regularFile = false;
    bool ownedByUser = false;           // belongs to the user running (only such a file's tag is believed)
    bool whole = false;                 // every top-level box complete, the index among them
    std::optional<double> seconds;      // the index's length
    bool sound = false;                 // a sound track among its tracks
    std::optional<std::string> comment; // the comment tag's text
    std::optional<std::uint64_t> commentAt; // where that text starts in the file
};
// A link is not followed: its facts are those of no file.
Mp4Facts readMp4Facts(const std::string& path);

// True for a regular file whose top-level boxes are whole and include the index.
bool isCompleteMp4(const std::string& path);

// The input a result came from: its absolute path ("." and ".." resolved by text), its size and
// modification time. Relative paths typed in different folders are different inputs.
struct SourceIdentity {
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool operator==(const SourceIdentity&) const = default;
};
// The identity of an existing input, named by any path; nothing when it cannot be read.
std::optional<SourceIdentity> identityOf(const std::string& inputPath);
// The identity of the input named `inputPath` that is open as the file `state` describes.
SourceIdentity identityOf(const std::string& inputPath, const platform::FileState& state);
// "velmora-source size=<bytes> mtime=<s>.<9 digits> path=<path>", and back. Earlier versions wrote the
// path as typed; such a relative path is compared as if typed in the current folder.
std::string sourceTag(const SourceIdentity& source);
std::optional<SourceIdentity> parseSourceTag(const std::string& comment);
// The identity written into a result; nothing for a file that is no result of ours.
std::optional<SourceIdentity> sourceOfResult(const std::string& outputPath);

// Whether a file is `input`'s earlier result: it carries that input's tag and belongs to the user running
// (a tag anyone else wrote is not believed). Only such a file may be replaced by the input's new result.
bool isEarlierResultOf(const Mp4Facts& facts, const SourceIdentity& input);
// Whether it is moreover a finished one: whole and as long as the input (`inputSeconds`; not compared
// where the input tells no length). Only then is converting the input again of no use.
bool isFinishedResultOf(const Mp4Facts& facts, const SourceIdentity& input, std::optional<double> inputSeconds);

// Takes the result tag off a file (a cancelled part), so that it never passes for its input's result.
// False when the file carries no tag or cannot be written.
bool removeSourceTag(const std::string& path);
// Whether the file carries a tag this program wrote: a result's, or that of a part it kept.
bool carriesOwnTag(const Mp4Facts& facts);

// The length tolerance: a result may differ from its input by this much.
double lengthTolerance(double inputSeconds);

// The short reasons a file is not converted, one per file, shown to the user through reasonText.
inline constexpr const char* kReasonNotVideo = QT_TRANSLATE_NOOP("ResultCheck", "動画ファイルではありません");
inline constexpr const char* kReasonUnreadable = QT_TRANSLATE_NOOP("ResultCheck", "ファイルを読み込めません");
inline constexpr const char* kReasonDiskFull = QT_TRANSLATE_NOOP("ResultCheck", "保存先の空き容量が足りません");
inline constexpr const char* kReasonNoPermission = QT_TRANSLATE_NOOP("ResultCheck", "保存先に書き込む権限がありません");
inline constexpr const char* kReasonCancelled = QT_TRANSLATE_NOOP("ResultCheck", "変換を中止しました");
inline constexpr const char* kReasonStopped = QT_TRANSLATE_NOOP("ResultCheck", "全体の中止により変換しませんでした");
inline constexpr const char* kReasonEncoderFailed = QT_TRANSLATE_NOOP("ResultCheck", "変換に失敗しました");
inline constexpr const char* kReasonNoOutput = QT_TRANSLATE_NOOP("ResultCheck", "変換結果のファイルが残っていません");
inline constexpr const char* kReasonNameTooLong = QT_TRANSLATE_NOOP("ResultCheck", "変換結果のファイル名が長すぎます");
inline constexpr const char* kReasonBrokenOutput = QT_TRANSLATE_NOOP("ResultCheck", "変換結果が壊れていました");
inline constexpr const char* kReasonSoundUndecodable = QT_TRANSLATE_NOOP("ResultCheck", "入力の音声を読み取れません");
inline constexpr const char* kReasonHandOffStopped = QT_TRANSLATE_NOOP("ResultCheck", "中止のためライブラリに登録していません");
// One of the reasons above in the user's language.
std::string reasonText(const char* reason);
std::string truncatedInputReason(double convertedSeconds, double inputSeconds);
std::string libraryRefusedReason(const std::string& detail);

// What a pass's output must be: as long as its longest kept stream (nothing when the input tells no
// length: no comparison), and with a sound track when a sound is kept.
struct ExpectedResult {
    std::optional<double> seconds;
    bool sound = false;
};
// Why the file the encoder left at `writtenPath` is no result; nothing when it is one.
std::optional<std::string> resultShortfall(const std::string& writtenPath, const ExpectedResult& expected);

// Why an encoder run failed, from what it said and where it wrote.
std::string encoderFailureReason(const EncoderOutput& said, const std::string& inputPath, const std::string& writtenPath);

// The reason when a file cannot be written in a folder, from the error number.
std::string writeFailureReason(int errorNumber);

// Whether the folder's file system has (almost) no room left.
bool folderFull(const std::string& folder);

} // namespace convert
