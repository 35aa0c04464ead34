#include "core/convert/LibraryHandOff.h"

#include "core/convert/AdapterHandOff.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/Process.h"
#include "core/platform/TextFile.h"
#include "core/platform/Translate.h"

#include <QTimer>

#include <csignal>

namespace convert {

namespace {

// What the library program gets to remove its unfinished copy once it is asked to stop.
constexpr std::chrono::milliseconds kHandOffStopGrace{2000};

} // namespace

LibraryHandOff::LibraryHandOff(std::string programFolder) : programFolder_(std::move(programFolder)) {}

LibraryHandOff::~LibraryHandOff() = default;

void LibraryHandOff::start(const std::string& result)
{
    said_.clear();
    refusal_.clear();
    stopped_ = false;
    addFile_ = std::make_unique<platform::ChildProcess>();
    addFile_->onStandardOutput = [this](std::string_view chunk) { said_ += chunk; };
    addFile_->onStandardError = [this](std::string_view chunk) { refusal_ += chunk; };
    addFile_->onFinished = [this] { finished(); };
    addFile_->onStartFailed = [this](int) {
        answer({false, "", libraryRefusedReason(platform::withArgs(platform::translated("BatchRun", "%1 を起動できません"), {kLibraryProgram}))});
    };
    platform::StartOptions options = handOffOptions();
    options.captureOutput = true;
    options.parentDeathSignal = SIGTERM; // it removes its unfinished copy
    options.ownProcessGroup = true;      // a Ctrl+C stops the run, which stops the copy
    const std::string program = platform::findProgram(kLibraryProgram, programFolder_);
    if (program.empty() || !addFile_->start(program, {result}, options))
        // Told from the event loop, as every answer is.
        QTimer::singleShot(0, &events_, [this] { addFile_->onStartFailed(ENOENT); });
}

void LibraryHandOff::stop()
{
    stopped_ = true;
    if (addFile_ && addFile_->running())
        addFile_->stop(kHandOffStopGrace);
}

void LibraryHandOff::finished()
{
    // A registration made before the stop took is one the library holds.
    if (stopped_ && !addFile_->succeeded())
        return answer({false, "", reasonText(kReasonHandOffStopped)});
    if (!addFile_->succeeded()) {
        std::string detail = platform::lastSaid(refusal_);
        if (const std::string prefix = std::string(kLibraryProgram) + ": "; detail.starts_with(prefix))
            detail.erase(0, prefix.size());
        return answer({false, "", libraryRefusedReason(detail)});
    }
    answer({true, platform::lastSaid(said_), ""});
}

void LibraryHandOff::answer(HandOff handOff)
{
    platform::releaseLater(std::move(addFile_));
    if (onDone)
        onDone(handOff);
}

} // namespace convert
