#pragma once
// A run said instead of done: for every pass of every file, the ffmpeg call the encoder adapter would make
// (it examines the input and plans as always, then prints the call without running it), each file probed
// once with the others as a run probes them. Nothing is written. An input whose own whole result is in the
// destination already is left out, as a run with skipExisting leaves it. Like the run, it moves on events.

#include "core/convert/BatchRun.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ChildProcess;
class InputFile;
}

namespace convert {

class DryRun {
public:
    explicit DryRun(BatchHost host);
    ~DryRun();
    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    // A pass's program command line to the adapter (the one-line text), and the adapter's call.
    std::function<void(const std::string& commandLine, const std::string& call)> onPass;
    // A file the adapter could say nothing for, with its last words; it has no further pass.
    std::function<void(const std::string& input, const std::string& reason)> onFailure;
    // A file left out: its own whole result is there.
    std::function<void(const std::string& input, const std::string& result)> onSkipped;
    // Once every file is said, from the event loop; allSaid() tells whether every one was.
    std::function<void()> onFinished;

    void start();
    bool allSaid() const { return allSaid_; }

private:
    void nextFile();
    void sayPass();
    void said();
    void later(std::function<void()> step);

    BatchHost host_;
    std::unique_ptr<MediaLengths> lengths_;
    std::unique_ptr<FinishedResults> finishedResults_;
    std::unique_ptr<OutputNames> names_;
    std::unique_ptr<platform::InputFile> input_;
    std::unique_ptr<platform::ChildProcess> adapter_;
    std::string program_;
    std::string record_;
    std::string output_;
    std::string commandLine_;
    std::string call_;
    std::string complaint_;
    int next_ = 0;
    int index_ = -1;
    int pass_ = 0;
    bool awaitingProbe_ = false;
    bool allSaid_ = true;
    QObject events_;
};

} // namespace convert
