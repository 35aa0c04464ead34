#pragma once
// Other programs: started from an argument list of bytes (no shell, nothing re-encoded, so a file name
// that is not UTF-8 reaches the program as it is), looked up in the program folder first and then along
// PATH, with no input. Every program we start ends with this process whatever the cause: the kernel
// signals it when we die, even by SIGKILL. Every program is started here, as a ChildProcess, and reaped,
// never left as a zombie.
//
// Nothing here waits: a program's start, its output and its end arrive as events on the application's
// event loop. A program without an event loop (a tool) polls descriptors() and calls takeWhatIsReady().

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
    // how it ends (the parent death signal still ends it with us), and hold() holds the whole group.
    bool ownProcessGroup = false;
    // Descriptors of ours the program gets under the same numbers (a file opened for it, named to it as
    // /proc/self/fd/N); every other one is closed in the program.
    std::vector<int> inheritedDescriptors;
};

// How long a program asked to stop gets to close its files before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

class ChildProcess {
public:
    ChildProcess();
    // A program still running is ended as if this process had ended (its death signal; SIGKILL after a
    // second for one that asked for another), and reaped once it has: nothing outlives its owner, and
    // nobody hears of its end any more.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Once the program runs (it has replaced the forked copy of us).
    std::function<void()> onStarted;
    // Instead of onStarted and onFinished: the program could not be run after all (the error number of the
    // failed exec: E2BIG for arguments and environment beyond the system's limit, ENOEXEC, ...).
    std::function<void(int error)> onStartFailed;
    // Output as it arrives, in order, in pieces of any size (not lines).
    std::function<void(std::string_view)> onStandardOutput;
    std::function<void(std::string_view)> onStandardError;
    // Once, after the end has been noticed and all output delivered.
    std::function<void()> onFinished;

    // Starts the program (a full path) and returns at once: the outcome arrives as onStarted or
    // onStartFailed. False, with nothing to come, when it cannot even be tried (not found, not
    // executable, no process to be had): the reason's error number is in startError().
    bool start(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options = {});
    int startError() const { return startError_; }
    qint64 processId() const { return processId_; }
    // From start() until its end has been noticed.
    bool running();

    // Asks it to end (SIGTERM: it may close its files) and kills it when it is still there after `grace`;
    // its end arrives as any other. False when it has already ended.
    bool stop(std::chrono::milliseconds grace = kStopGrace);
    // Holds its process group still (SIGSTOP), or lets it go on (SIGCONT); only for a program started in a
    // group of its own. False when it has already ended.
    bool hold(bool held);
    // Ends it now (SIGKILL); its end arrives as any other.
    void kill();

    // After the end: true when it exited by itself with status 0.
    bool succeeded() const;
    // After the end: the exit status, or -1 when a signal ended it.
    int exitCode() const;
    // After the end: the signal that ended it, or 0.
    int terminatingSignal() const;

    // For a program without an event loop: the descriptors that tell of the start, output and end (to
    // poll for reading), and what has arrived on them, delivered as the events above.
    std::vector<int> descriptors() const;
    void takeWhatIsReady();
    // Waits on them until the program has ended, taking all it says.
    void takeUntilEnded();

private:
    // How long a program that asked for another death signal than SIGKILL gets before SIGKILL when its owner goes.
    static constexpr std::chrono::milliseconds kCleanUpGrace{1000};

    struct Channels;
    void readStartReport();
    bool reap();
    void finish();
    void drain(bool toTheEnd);

    std::unique_ptr<Channels> channels_;
    qint64 processId_ = 0;
    int deathSignal_ = SIGKILL;
    int status_ = 0;
    int startError_ = 0;
    enum class Start { None, Pending, Started, Failed } start_ = Start::None;
    bool ended_ = false;
    bool finishedCalled_ = false;
};

// Lets go of a process from inside one of its own handlers: it goes once control is back in the event loop.
void releaseLater(std::unique_ptr<ChildProcess> process);

} // namespace platform
