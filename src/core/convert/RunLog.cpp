#include "core/convert/RunLog.h"

#include "core/convert/Presets.h"
#include "core/platform/FileOps.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "core/platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace convert {

namespace {

constexpr std::string_view kLogPrefix = "run-";
constexpr std::string_view kLogExtension = ".log";

std::string localTime(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

const char* outcomeText(FileOutcome outcome)
{
    switch (outcome) {
    case FileOutcome::Converted:
        return "変換しました";
    case FileOutcome::Failed:
        return "変換できませんでした";
    case FileOutcome::Cancelled:
        return "中止しました";
    case FileOutcome::Stopped:
        return "全体の中止で止めました";
    }
    return "";
}

bool isRunLogName(std::string_view name) { return name.starts_with(kLogPrefix) && name.ends_with(kLogExtension); }

} // namespace

std::string runLogFolder() { return platform::joinPath(platform::stateFolder(), "Velmora"); }

RunLog::RunLog(const std::string& folder, std::string_view programName)
{
    if (!platform::makePrivateFolders(folder))
        return;
    // Runs of one process within one second get "-2", "-3", ...
    const std::string stem = std::string(kLogPrefix) + localTime("%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid());
    for (int n = 1; n <= 100 && path_.empty(); ++n) {
        const std::string path =
            platform::joinPath(folder, stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + std::string(kLogExtension));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            path_ = path;
        } else if (errno != EEXIST) {
            return;
        }
    }
    if (path_.empty())
        return;
    pruneRunLogs(folder, kKeptLogs);
    write("Velmora の変換の記録 (" + std::string(programName) + ")\n開始: " + localTime("%Y-%m-%d %H:%M:%S") + "\n");
}

void RunLog::settings(const EncodingSettings& s, bool library, int fileCount)
{
    const auto size = s.frameSizeIndex >= 0 && std::size_t(s.frameSizeIndex) < kFrameSizes.size()
                          ? std::string(kFrameSizes[std::size_t(s.frameSizeIndex)].name)
                          : std::string("?");
    const int rate = s.sampleRateIndex >= 0 && std::size_t(s.sampleRateIndex) < kSampleRates.size()
                         ? kSampleRates[std::size_t(s.sampleRateIndex)]
                         : 0;
    write("設定: " + std::to_string(s.frameRate) + " fps, 映像 " + std::to_string(s.videoBitRate) + " kbps, 音声 " +
          std::to_string(s.audioBitRate) + " kbps " + std::to_string(rate) + " Hz, " + size + ", " + s.codecName + ", " +
          std::to_string(s.passCount()) + " パス\n保存先: " + s.destinationFolder + "\nライブラリへの登録: " +
          (library ? "する" : "しない") + "\nファイル: " + std::to_string(fileCount) + " 件\n\n");
}

void RunLog::file(const FileResult& result, int fileCount)
{
    std::string text = "[" + std::to_string(result.fileIndex + 1) + "/" + std::to_string(fileCount) + "] " +
                       outcomeText(result.outcome) + ": " + result.inputPath + "\n";
    if (result.outcome == FileOutcome::Converted || platform::isRegularFile(result.outputPath))
        text += "    結果: " + result.outputPath + "\n";
    if (!result.reason.empty())
        text += "    理由: " + result.reason + "\n";
    if (!result.registeredAs.empty())
        text += "    ライブラリ: " + result.registeredAs + "\n";
    for (const auto& notice : result.notices)
        text += "    " + notice + "\n";
    if (!result.reasonLines.empty()) {
        text += "    エンコーダの最後の出力:\n";
        for (const auto& line : result.reasonLines)
            text += "      " + line + "\n";
    }
    write(text);
}

void RunLog::end(const RunEnd& end)
{
    write("\n終了: " + localTime("%Y-%m-%d %H:%M:%S") + (end.stopped ? " (中止)" : "") + "  変換 " +
          std::to_string(end.count(FileOutcome::Converted)) + " 件, 失敗 " + std::to_string(end.count(FileOutcome::Failed)) +
          " 件, 中止 " + std::to_string(end.count(FileOutcome::Cancelled) + end.count(FileOutcome::Stopped)) + " 件, 未処理 " +
          std::to_string(end.fileCount - int(end.results.size())) + " 件\n");
}

void RunLog::write(const std::string& text)
{
    if (path_.empty())
        return;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    platform::writeAll(fd, text);
    ::close(fd);
}

void pruneRunLogs(const std::string& folder, std::size_t keep)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (isRunLogName(entry->d_name))
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    if (names.size() <= keep)
        return;
    // The names hold their start time, so their order is their age.
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i + keep < names.size(); ++i)
        ::unlink(platform::joinPath(folder, names[i]).c_str());
}

} // namespace convert
