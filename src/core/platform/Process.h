#pragma once
// Other programs: started from an argument list of bytes (no shell, nothing re-encoded, so a file name
// that is not UTF-8 reaches the program as it is), looked up in the program folder first and then along
// PATH, with no input. Every program we start ends with this process whatever the cause: the kernel
// signals it when we die, even by SIGKILL. Every program is started here, as a ChildProcess, and reaped by
// its owner, never left as a zombie.

#include <QtGlobal>
#include <csignal>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The full path of an executable named `name`: the program folder first, then the absolute PATH
// entries (the system's default list when PATH is unset). "" when neither has one. A name with a "/" is
// taken as it is. A candidate that is the same file as `notThis` is passed over: a program that starts
// another of its own name must not find itself.
std::string findProgram(const std::string& name, const std::string& programFolder, const std::string& notThis = {});

// Whether path is a regular file this user may run.
bool isExecutableFile(const std::string& path);

struct StartOptions {
    // Added to the program's environment; a name already there is replaced.
    std::vector<std::pair<std::string, std::string>> environment;
    // Left out of the program's environment (unless `environment` sets them).
    std::vector<std::string> withheldVariables;
    // Standard output and error reach onStandardOutput / onStandardError instead of /dev/null.
    bool captureOutput = false;
    // What the kernel sends the program when this process ends: SIGKILL ends it at once; a program that
    // cleans up after itself (removes a half-written copy) may ask for SIGTERM.
    int parentDeathSignal = SIGKILL;
    // A process group of its own: a Ctrl+C or hang-up sent to our group does not reach it, so we decide
    // how it ends (the parent death signal still ends it with us).
    bool ownProcessGroup = false;
    // Descriptors of ours the program gets under the same numbers (a file opened for it, named to it as
    // /proc/self/fd/N); every other one is closed in the program.
    std::vector<int> inheritedDescriptors;
};

class ChildProcess {
public:
    ChildProcess();
    // A program still running is ended as if this process had ended (its death signal, SIGKILL after a
    // second) and reaped: nothing outlives its owner.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Output as it arrives, in order, in pieces of any size (not lines). Called from a wait or from the
    // event loop, never from inside start().
    std::function<void(std::string_view)> onStandardOutput;
    std::function<void(std::string_view)> onStandardError;
    // Once, after the end has been noticed and all output delivered: from a wait, or from the event loop
    // while nobody waits on this process.
    std::function<void()> onFinished;

    // Starts the program (a full path); false when it cannot be started (not found, not executable), with
    // the reason's error number in startError().
    bool start(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options = {});
    int startError() const { return startError_; }
    qint64 processId() const { return processId_; }
    bool running();

    // Waits until the process has ended, processing the application's events every `interval`, so
    // windows stay alive and their handlers (a cancel button) run meanwhile.
    void waitProcessingEvents(std::chrono::milliseconds interval);
    // The same, giving up after `limit`; true when the process has ended.
    bool waitProcessingEvents(std::chrono::milliseconds interval, std::chrono::milliseconds limit);

    // Waits until the process has ended, taking its output as it comes; for a program without an event loop.
    void wait();

    // Ends it now (SIGKILL) and reaps it.
    void kill();
    // Asks it to end with `signal` (SIGTERM: it may close its files), and ends it with SIGKILL when it is
    // still there after `grace`; reaps it. Blocks for at most `grace`.
    void terminate(std::chrono::milliseconds grace, int signal = SIGTERM);

    // After the end: true when it exited by itself with status 0.
    bool succeeded() const;
    // After the end: the exit status, or -1 when a signal ended it.
    int exitCode() const;
    // After the end: the signal that ended it, or 0.
    int terminatingSignal() const;

private:
    struct Channels;
    bool reap(bool block);
    void finish();
    void drain(bool toTheEnd);
    // Takes output as it comes until `end` or the process's end, whichever is first.
    void pumpUntil(std::chrono::steady_clock::time_point end);

    // How long a program that asked for SIGTERM at our end gets before SIGKILL when its owner goes.
    static constexpr std::chrono::milliseconds kCleanUpGrace{1000};

    std::unique_ptr<Channels> channels_;
    qint64 processId_ = 0;
    int deathSignal_ = SIGKILL;
    int status_ = 0;
    bool ended_ = false;
    bool finishedCalled_ = false;
    int startError_ = 0;
};

// Asks the process with this id to stop (SIGTERM, so it can close its files), and kills it (SIGKILL)
// when it is still there after kStopGrace. False when there is no such process or it has already ended;
// the escalation runs on the application's event loop.
inline constexpr std::chrono::milliseconds kStopGrace{3000};
bool stopProcess(qint64 processId);
// Holds a program that leads a process group of its own still (SIGSTOP to the group), or lets it go on
// (SIGCONT). False when there is no such process or it has already ended.
bool holdProcessGroup(qint64 processId, bool hold);

} // namespace platform
