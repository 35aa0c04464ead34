#pragma once
// One run of the encoder adapter: one pass of one file. It is started with the run's hand-off (the opened
// input, the private folder of a two-pass conversion, the run's record of the input), followed through what
// it says, held, cancelled or stopped when asked, and given up when its position stops moving. It tells
// once how it ended. Nothing here waits: everything arrives as events.

#include "core/convert/EncoderOutput.h"
#include "core/platform/InputFile.h"
#include "core/platform/StopSignals.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ChildProcess;
}

namespace convert {

// How an encoder run ended.
enum class EncoderEnd {
    Succeeded,
    Failed,     // it ended otherwise by itself
    Cancelled,  // the user's cancel stopped it
    Stopped,    // the run's stop ended it
    Stalled,    // its position did not move for the limit: it was stopped
    NotStarted, // it could not be run (startError() says why)
};

class EncoderPass {
public:
    struct Request {
        std::string program; // the adapter's full path
        std::vector<std::string> arguments;
        const platform::InputFile* input = nullptr;
        std::string passFolder;           // "" for a single pass
        std::optional<std::string> record; // the run's record of the input, as written
        std::chrono::milliseconds stallLimit{0};
    };
    EncoderPass();
    // An encoder still running is ended as if the program had ended.
    ~EncoderPass();
    EncoderPass(const EncoderPass&) = delete;
    EncoderPass& operator=(const EncoderPass&) = delete;

    // Whenever it has said something: progress on its output, messages on its error stream.
    std::function<void()> onProgress;
    std::function<void()> onMessages;
    // Once, from the event loop, after everything it said has arrived.
    std::function<void(EncoderEnd)> onEnded;

    // Starts it; the outcome arrives as onEnded.
    void start(Request request);
    const EncoderOutput& said() const { return said_; }
    // What could not be run, and why (an errno value).
    const std::string& program() const { return request_.program; }
    int startError() const { return startError_; }
    // Until its end has been noticed; asked now, an encoder that has just ended is noticed at once (a cancel
    // that comes after its end belongs to the next pass).
    bool running();

    // Asks it to stop as the user's cancel; false when it had ended meanwhile (what it wrote is then no
    // wanted result: it ends Cancelled all the same).
    bool cancel();
    // Ends it for the run's stop.
    void stop();
    // Holds it still with its whole process group, or lets it go on; a held encoder makes no progress and
    // is not given up for it.
    void hold(bool held);

private:
    void launch(bool withRecord);
    void started();
    void finished();
    void checkProgress();

    Request request_;
    std::unique_ptr<platform::ChildProcess> process_;
    platform::EndAtOnceCleanup cleanup_; // its group, which an end at once kills
    EncoderOutput said_;
    QTimer stallCheck_;
    std::chrono::steady_clock::time_point lastMove_;
    std::optional<std::int64_t> lastPosition_;
    std::optional<EncoderEnd> asked_; // how the run asked it to end
    bool running_ = false;
    bool held_ = false;
    bool triedWithoutRecord_ = false;
    int startError_ = 0;
};

} // namespace convert
