#include "core/convert/LibraryHandOff.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"

#include <algorithm>
#include <csignal>

namespace convert {

namespace {

// How often the wait looks whether the run has been stopped meanwhile.
constexpr std::chrono::milliseconds kStopCheck{60};
// What the library program gets to remove its unfinished copy once it is asked to stop.
constexpr std::chrono::milliseconds kStopGrace{2000};

std::string lastLine(const std::string& text)
{
    const auto lines = platform::splitLines(text);
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return !platform::trimBlanks(line).empty(); });
    return last == lines.rend() ? std::string() : std::string(platform::trimBlanks(*last));
}

} // namespace

HandOff handToLibrary(const std::string& result, const std::string& programFolder, const std::function<bool()>& stopped)
{
    platform::ChildProcess addFile;
    std::string said, refusal;
    addFile.onStandardOutput = [&said](std::string_view chunk) { said += chunk; };
    addFile.onStandardError = [&refusal](std::string_view chunk) { refusal += chunk; };
    platform::StartOptions options = handOffOptions();
    options.captureOutput = true;
    options.parentDeathSignal = SIGTERM; // it removes its unfinished copy
    options.ownProcessGroup = true;      // a Ctrl+C stops the run, not a copy half made
    const std::string program = platform::findProgram(kLibraryProgram, programFolder);
    if (program.empty() || !addFile.start(program, {result}, options))
        return {false, "", libraryRefusedReason(platform::withArgs(platform::translated("BatchRun", "%1 を起動できません"), {kLibraryProgram}))};
    while (!addFile.waitProcessingEvents(kStopCheck, kStopCheck))
        if (stopped && stopped()) {
            addFile.terminate(kStopGrace);
            return {false, "", reasonText(kReasonHandOffStopped)};
        }
    if (!addFile.succeeded()) {
        std::string detail = lastLine(refusal);
        if (const std::string prefix = std::string(kLibraryProgram) + ": "; detail.starts_with(prefix))
            detail.erase(0, prefix.size());
        return {false, "", libraryRefusedReason(detail)};
    }
    return {true, lastLine(said), ""};
}

} // namespace convert
