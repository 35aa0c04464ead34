/*
 * Writes one run's log as a text file and prunes the older ones. The constructor makes the folder,
 * claims a fresh name with O_EXCL, prunes under LogKeeping and writes a header. settings, file,
 * end and unexpectedError each format a block and hand it to write, which opens, appends, syncs
 * and closes the file every time. The first failed write sets problem_, after which write does
 * nothing. failed then either keeps a partial log or deletes an empty one and clears path_.
 * logsToRemove decides from names, sizes and times alone, and pruneRunLogs feeds it a directory
 * listing and unlinks what it returns.
 */
#include "core/convert/RunLog.h"

#include "core/convert/Presets.h"
#include "core/platform/FileOps.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"
#include "core/platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace convert {

using platform::printable;
using platform::translated;
using platform::withArgs;

namespace {

constexpr std::string_view kLogPrefix = "run-";
constexpr std::string_view kLogExtension = ".log";

// strftime writes into a 64-byte buffer; the formats passed here are far shorter.
std::string localTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// The trailing return covers a value outside the five enumerators, giving an empty label.
std::string outcomeText(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Converted:
        return translated("RunLog", "変換しました");
    case FileOutcome::Failed:
        return translated("RunLog", "変換できませんでした");
    case FileOutcome::Cancelled:
        return translated("RunLog", "中止しました");
    case FileOutcome::Stopped:
        return translated("RunLog", "全体の中止で止めました");
    case FileOutcome::Skipped:
        return translated("RunLog", "変換済みなので飛ばしました");
    }
    return "";
}

// Only names with both the prefix and the extension are listed for pruning, so other files in the
// folder are not touched.
bool isRunLogName(std::string_view name) { return name.starts_with(kLogPrefix) && name.ends_with(kLogExtension); }

// Groups errno into no space (ENOSPC, EDQUOT, EFBIG), no permission (EACCES, EPERM, EROFS) and
// anything else, giving a short reason in the user's language.
std::string writeProblemText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return translated("RunLog", "空き容量が足りません");
    case EACCES:
    case EPERM:
    case EROFS:
        return translated("RunLog", "書き込みが許可されていません");
    default:
        return translated("RunLog", "書き込めません");
    }
}

std::string noLogText(const std::string& where, int errorNumber)
{
    return withArgs(translated("RunLog", "記録を残せませんでした: %1 (%2)"), {printable(where), writeProblemText(errorNumber)});
}

} // namespace

std::string runLogFolder() { return platform::joinPath(platform::stateFolder(), "Velmora"); }

RunLog::RunLog(const std::string& folder, std::string_view programName, const LogKeeping& keeping)
{
    // A folder that cannot be made leaves path_ empty and problem_ set from errno, so every later
    // write returns at once.
    if (!platform::makePrivateFolders(folder)) {
        problem_ = noLogText(folder, errno);
        return;
    }
    // Runs of one process within one second get "-2", "-3", ...
    const std::string stem = std::string(kLogPrefix) + localTime("%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid());
    // With O_EXCL, each attempt claims only a name no one holds. EEXIST moves on to the next
    // suffix, while any other error stops with a problem. After 100 taken names the loop ends with
    // path_ still empty.
    for (int n = 1; n <= 100 && path_.empty(); ++n) {
        const std::string path =
            platform::joinPath(folder, stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + std::string(kLogExtension));
        // O_NOFOLLOW makes open fail on a symbolic link at the path rather than follow it, and
        // 0600 limits the file to its owner. The file is closed at once because write reopens it
        // for each block.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            path_ = path;
        } else if (errno != EEXIST) {
            problem_ = noLogText(folder, errno);
            return;
        }
    }
    if (path_.empty())
        return;
    // Pruning runs after the new file exists, so it is listed too and, as the newest name, falls
    // among the kept runs.
    pruneRunLogs(folder, keeping);
    write(withArgs(translated("RunLog", "Velmora の変換の記録 (%1)"), {programName}) + "\n" +
          withArgs(translated("RunLog", "開始: %1"), {localTime("%Y-%m-%d %H:%M:%S")}) + "\n");
}

void RunLog::settings(const EncodingSettings& s, bool library, int fileCount)
{
    // An index outside kFrameSizes is written as "?" and one outside kSampleRates as 0 Hz, instead
    // of reading past the tables.
    const auto size = s.frameSizeIndex >= 0 && std::size_t(s.frameSizeIndex) < kFrameSizes.size()
                          ? std::string(kFrameSizes[std::size_t(s.frameSizeIndex)].name)
                          : std::string("?");
    const int rate = s.sampleRateIndex >= 0 && std::size_t(s.sampleRateIndex) < kSampleRates.size()
                         ? kSampleRates[std::size_t(s.sampleRateIndex)]
                         : 0;
    write(withArgs(translated("RunLog", "設定: %1 fps, 映像 %2 kbps, 音声 %3 kbps %4 Hz, %5, %6, %7 パス"),
                   {std::to_string(s.frameRate), std::to_string(s.videoBitRate), std::to_string(s.audioBitRate),
                    std::to_string(rate), size, s.codecName, std::to_string(s.passCount())}) +
          "\n" + withArgs(translated("RunLog", "保存先: %1"), {printable(s.destinationFolder)}) + "\n" +
          (library ? translated("RunLog", "ライブラリへの登録: する") : translated("RunLog", "ライブラリへの登録: しない")) + "\n" +
          withArgs(translated("RunLog", "ファイル: %1 件"), {std::to_string(fileCount)}) + "\n\n");
}

void RunLog::file(const FileResult& result, int fileCount)
{
    // fileIndex is zero-based, so the first file reads [1/N].
    std::string text = "[" + std::to_string(result.fileIndex + 1) + "/" + std::to_string(fileCount) + "] " +
                       outcomeText(result.outcome) + ": " + printable(result.inputPath) + "\n";
    // The result path is logged for a converted file, and for any other outcome only when a
    // regular file exists at outputPath.
    if (result.outcome == FileOutcome::Converted || platform::isRegularFile(result.outputPath))
        text += "    " + withArgs(translated("RunLog", "結果: %1"), {printable(result.outputPath)}) + "\n";
    if (!result.reason.empty())
        text += "    " + withArgs(translated("RunLog", "理由: %1"), {printable(result.reason)}) + "\n";
    if (!result.leftAlone.empty())
        text += "    " + leftAloneText(result) + "\n";
    if (!result.registeredAs.empty())
        text += "    " + withArgs(translated("RunLog", "ライブラリ: %1"), {printable(result.registeredAs)}) + "\n";
    for (const auto& notice : result.notices)
        text += "    " + withArgs(translated("RunLog", "注意: %1"), {printable(noticeText(notice))}) + "\n";
    if (result.damagedFrames > 0)
        text += "    " + withArgs(translated("RunLog", "注意: %1"), {damagedFramesText(result.damagedFrames)}) + "\n";
    // The encoder's lines are indented six spaces under a heading, each made printable so none can
    // pass for a line of the record.
    if (!result.reasonLines.empty()) {
        text += "    " + translated("RunLog", "エンコーダの最後の出力:") + "\n";
        for (const auto& line : result.reasonLines)
            text += "      " + printable(line) + "\n";
    }
    write(text);
}

void RunLog::end(const RunEnd& end)
{
    const std::string ended = localTime("%Y-%m-%d %H:%M:%S");
    // The unprocessed count is fileCount minus the results recorded; e.g. 10 files with 7 results
    // gives 3. Cancelled and Stopped are added into one figure.
    write("\n" +
          withArgs(translated("RunLog", "終了: %1%2  変換 %3 件, 失敗 %4 件, 中止 %5 件, 未処理 %6 件, 変換済み %7 件"),
                   {ended, end.stopped ? translated("RunLog", " (中止)") : std::string(),
                    std::to_string(end.count(FileOutcome::Converted)), std::to_string(end.count(FileOutcome::Failed)),
                    std::to_string(end.count(FileOutcome::Cancelled) + end.count(FileOutcome::Stopped)),
                    std::to_string(end.fileCount - int(end.results.size())), std::to_string(end.count(FileOutcome::Skipped))}) +
          "\n");
}

void RunLog::unexpectedError(const std::string& cause)
{
    write("\n" + withArgs(translated("RunLog", "予期しないエラー: %1"), {printable(cause)}) + "\n");
}

void RunLog::write(const std::string& text)
{
    // After a failed write the log stops: a record with holes would mislead.
    if (path_.empty() || !problem_.empty())
        return;
    // Each block reopens the file in append mode and fsyncs before closing, so what was written
    // stays on disk if the process dies later.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        failed(errno);
        return;
    }
    const bool whole = platform::writeAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved before fstat and close can change it, so failed reports the write or fsync
    // error.
    const int error = errno;
    struct stat info {};
    // written_ becomes true once the file holds any byte, including bytes from a partial write
    // that just failed.
    written_ = written_ || (::fstat(fd, &info) == 0 && info.st_size > 0);
    ::close(fd);
    if (!whole)
        failed(error);
}

void RunLog::failed(int errorNumber)
{
    // A log that already has content is kept, and its problem says it stops short.
    if (written_) {
        problem_ = withArgs(translated("RunLog", "記録は途中までしか書けませんでした: %1 (%2)"), {printable(path_), writeProblemText(errorNumber)});
        return;
    }
    // An empty log would only pretend there is a record.
    ::unlink(path_.c_str());
    // Clearing path_ after removing the empty file makes path() report no log, while problem_
    // still names the removed path.
    problem_ = noLogText(path_, errorNumber);
    path_.clear();
}

std::vector<std::string> logsToRemove(std::vector<LogFile> logs, std::time_t now, const LogKeeping& keeping)
{
    // Newest first.
    std::sort(logs.begin(), logs.end(), [](const LogFile& a, const LogFile& b) { return a.name > b.name; });
    // With days at 30, a log modified more than 2,592,000 seconds before now is past the age
    // cutoff.
    const std::time_t oldestKept = now - std::time_t(keeping.days) * 24 * 60 * 60;
    std::int64_t bytes = 0;
    std::vector<std::string> removed;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // The total accumulates from the newest log, so once it passes keeping.bytes, every older
        // log is past the limit too.
        bytes += logs[i].bytes;
        const bool recent = logs[i].modified >= oldestKept && bytes <= keeping.bytes;
        // The first keeping.runs logs always stay; any other log stays only when it is both within
        // the age cutoff and within the byte total. With runs at 20, the 21st newest log at 40
        // days old is removed.
        if (i >= keeping.runs && !recent)
            removed.push_back(logs[i].name);
    }
    return removed;
}

void pruneRunLogs(const std::string& folder, const LogKeeping& keeping)
{
    std::vector<LogFile> logs;
    // A folder that cannot be opened yields an empty list, and nothing is removed.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW reads a link's own size and time. An entry that cannot be read
            // is left out of the list and so is never removed.
            if (isRunLogName(entry->d_name) && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                logs.push_back({entry->d_name, std::int64_t(info.st_size), info.st_mtime});
        }
        ::closedir(dir);
    }
    // unlink results are not checked; a log that cannot be removed stays until a later prune.
    for (const auto& name : logsToRemove(std::move(logs), std::time(nullptr), keeping))
        ::unlink(platform::joinPath(folder, name).c_str());
}

} // namespace convert
