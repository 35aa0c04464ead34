#include "core/convert/LibraryHandOff.h"

#include "core/convert/BatchRun.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"

#include <algorithm>
#include <csignal>

namespace convert {

namespace {

std::string lastLine(const std::string& text)
{
    const auto lines = platform::splitLines(text);
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return !platform::trimBlanks(line).empty(); });
    return last == lines.rend() ? std::string() : std::string(platform::trimBlanks(*last));
}

} // namespace

HandOff handToLibrary(const std::string& result, const std::string& programFolder)
{
    platform::ChildProcess addFile;
    std::string said, refusal;
    addFile.onStandardOutput = [&said](std::string_view chunk) { said += chunk; };
    addFile.onStandardError = [&refusal](std::string_view chunk) { refusal += chunk; };
    platform::StartOptions options;
    options.captureOutput = true;
    options.parentDeathSignal = SIGTERM; // it removes its unfinished copy
    options.ownProcessGroup = true;      // a Ctrl+C stops the run, not a copy half made
    const std::string program = platform::findProgram(kLibraryProgram, programFolder);
    if (program.empty() || !addFile.start(program, {result}, options))
        return {false, "", libraryRefusedReason(platform::withArgs(platform::translated("BatchRun", "%1 を起動できません"), {kLibraryProgram}))};
    addFile.waitProcessingEvents(kEncoderPoll);
    if (!addFile.succeeded()) {
        std::string detail = lastLine(refusal);
        if (const std::string prefix = std::string(kLibraryProgram) + ": "; detail.starts_with(prefix))
            detail.erase(0, prefix.size());
        return {false, "", libraryRefusedReason(detail)};
    }
    return {true, lastLine(said), ""};
}

} // namespace convert
