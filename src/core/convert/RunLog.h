#pragma once
// The readable record of one run, in the window or on the command line: when, with which settings,
// every file with its result and reason, and for a failure the encoder's last lines. One file per run
// in $XDG_STATE_HOME/Velmora/ ("run-YYYYMMDD-HHMMSS-<pid>.log"), kept by age and number (LogKeeping).
// Each line is written as it happens, so a run that dies still leaves its record. A log that cannot be
// written never stops a run; problem() says so, for the run's closing words. Names, reasons and the
// encoder's words are written printable (platform::printable), so none can forge a line of the record.

#include "core/convert/EncodingSettings.h"
#include "core/convert/RunEnd.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

// Which logs stay: the newest `runs` always, and every other one younger than `days` while all of them
// together stay within `bytes`. A batch spread over many one-file runs (a script, GNU parallel) keeps the
// log its summary named for a month, and the folder never grows past a few megabytes.
struct LogKeeping {
    std::size_t runs = 20;
    int days = 30;
    std::int64_t bytes = 8 * 1024 * 1024;
};

struct LogFile {
    std::string name;
    std::int64_t bytes = 0;
    std::time_t modified = 0;
};

// The logs to remove under `keeping` at `now`; the names sort by age (they begin with the start time).
std::vector<std::string> logsToRemove(std::vector<LogFile> logs, std::time_t now, const LogKeeping& keeping);

// $XDG_STATE_HOME/Velmora (default ~/.local/state/Velmora).
std::string runLogFolder();

class RunLog {
public:
    RunLog() = default;
    // Starts a new log in `folder`, made when missing, and removes the old logs `keeping` lets go.
    RunLog(const std::string& folder, std::string_view programName, const LogKeeping& keeping = {});

    // "" when the log could not be made, or nothing of it could be written.
    const std::string& path() const { return path_; }
    // Why the log is missing or stops short; "" while it is whole.
    const std::string& problem() const { return problem_; }

    void settings(const EncodingSettings& settings, bool library, int fileCount);
    void file(const FileResult& result, int fileCount);
    void end(const RunEnd& end);
    // What ended the run where nothing expected it.
    void unexpectedError(const std::string& cause);

private:
    void write(const std::string& text);
    void failed(int errorNumber);
    std::string path_;
    std::string problem_;
    bool written_ = false;
};

// Removes the run logs in `folder` that `keeping` lets go.
void pruneRunLogs(const std::string& folder, const LogKeeping& keeping);

} // namespace convert
