#pragma once
// The readable record of one run, in the window or on the command line: when, with which settings,
// every file with its result and reason, and for a failure the encoder's last lines. One file per run
// in $XDG_STATE_HOME/Velmora/ ("run-YYYYMMDD-HHMMSS-<pid>.log"); the newest kKeptLogs stay. Each line
// is written as it happens, so a run that dies still leaves its record. A log that cannot be written
// never stops a run.

#include "core/convert/EncodingSettings.h"
#include "core/convert/RunView.h"

#include <string>
#include <string_view>

namespace convert {

inline constexpr std::size_t kKeptLogs = 20;

// $XDG_STATE_HOME/Velmora (default ~/.local/state/Velmora).
std::string runLogFolder();

class RunLog {
public:
    RunLog() = default;
    // Starts a new log in `folder`, made when missing, and removes all but the newest kKeptLogs there.
    RunLog(const std::string& folder, std::string_view programName);

    // "" when the log could not be made.
    const std::string& path() const { return path_; }

    void settings(const EncodingSettings& settings, bool library, int fileCount);
    void file(const FileResult& result, int fileCount);
    void end(const RunEnd& end);
    // What ended the run where nothing expected it.
    void unexpectedError(const std::string& cause);

private:
    void write(const std::string& text);
    std::string path_;
};

// Removes the oldest run logs in `folder` beyond `keep`.
void pruneRunLogs(const std::string& folder, std::size_t keep);

} // namespace convert
