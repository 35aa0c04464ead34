#include "core/platform/Process.h"

#include "core/platform/FileOps.h"
#include "core/platform/Text.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A pidfd names one process for good, so a later signal can never reach another process that has
// since been given the same id.
int openProcess(qint64 processId) { return int(::syscall(SYS_pidfd_open, pid_t(processId), 0)); }

bool hasEnded(int pidfd)
{
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0; // readable once the process has exited, reaped or not
}

bool sendSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A pipe whose two ends close on exec; the child's end is put in place with dup2, which clears the flag.
// The start report's write end closing on exec is how a successful exec is told.
bool makePipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

// The NUL-terminated texts execve takes, built before fork: the child may not allocate.
class ExecTexts {
public:
    ExecTexts(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options)
    {
        argumentTexts_.push_back(program);
        argumentTexts_.insert(argumentTexts_.end(), arguments.begin(), arguments.end());
        const auto& additions = options.environment;
        const auto names = [](std::string_view entry, std::string_view name) {
            return entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=';
        };
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view text(*entry);
            const auto replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& addition) { return names(text, addition.first); });
            const auto withheld = std::any_of(options.withheldVariables.begin(), options.withheldVariables.end(),
                                              [&](const std::string& name) { return names(text, name); });
            if (!replaced && !withheld)
                environmentTexts_.emplace_back(text);
        }
        for (const auto& [name, value] : additions)
            environmentTexts_.push_back(name + "=" + value);
        argv_ = pointers(argumentTexts_);
        envp_ = pointers(environmentTexts_);
    }

    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (auto& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    }

    std::vector<std::string> argumentTexts_;
    std::vector<std::string> environmentTexts_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// The child's side of start(): only async-signal-safe calls from fork to exec.
[[noreturn]] void becomeProgram(const char* program, const ExecTexts& texts, pid_t parent, int deathSignal, bool ownGroup,
                                int input, int output, int error, int report, const std::vector<int>& inherited)
{
    if (ownGroup)
        ::setpgid(0, 0);
    // The kernel ends us with our parent. If the parent died before this line, nothing would ever
    // tell us: then we are not wanted any more.
    ::prctl(PR_SET_PDEATHSIG, deathSignal);
    if (::getppid() != parent)
        ::_exit(127);
    // The parent's handlers go before any signal is let in: a stop meant for the program must never run
    // the parent's handler here (it would tell the parent to stop).
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGTSTP})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(error, 2) < 0) {
        const int code = errno;
        [[maybe_unused]] const auto written = ::write(report, &code, sizeof code);
        ::_exit(127);
    }
    // Nothing else of ours leaks into the program (descriptors opened without the flag by a library).
    ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    for (const int fd : inherited)
        ::fcntl(fd, F_SETFD, 0);
    ::execve(program, texts.argv(), texts.envp());
    const int code = errno;
    [[maybe_unused]] const auto written = ::write(report, &code, sizeof code);
    ::_exit(127);
}

// A notifier may be the one whose signal is being handled: it goes once control is back in the loop.
void discard(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

} // namespace

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string findProgram(const std::string& name, const std::string& programFolder, const std::string& notThis)
{
    const auto usable = [&notThis](const std::string& candidate) {
        return isExecutableFile(candidate) && (notThis.empty() || !sameFile(candidate, notThis));
    };
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? name : std::string();
    if (!programFolder.empty()) {
        const std::string local = joinPath(programFolder, name);
        if (usable(local))
            return local;
    }
    // Only absolute PATH entries: a "." or an empty entry would run whatever lies in the current folder.
    const char* path = std::getenv("PATH");
    std::string_view entries = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!entries.empty()) {
        const auto colon = entries.find(':');
        const std::string_view entry = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        if (entry.empty() || entry.front() != '/')
            continue;
        const std::string candidate = joinPath(entry, name);
        if (usable(candidate))
            return candidate;
    }
    return {};
}

namespace {

// Programs whose owner has gone: reaped once they have ended, killed when they outstay their grace. With no
// event loop (a tool ending), the kernel's parent death signal ends them and init reaps them.
class Orphans {
public:
    static void adopt(qint64 processId, int pidfd, std::chrono::milliseconds grace)
    {
        if (!QCoreApplication::instance() || pidfd < 0) {
            closeDescriptor(pidfd);
            return;
        }
        auto* notifier = new QSocketNotifier(qintptr(pidfd), QSocketNotifier::Read, QCoreApplication::instance());
        const auto reapIt = [notifier, processId, pidfd] {
            if (!hasEnded(pidfd))
                return;
            ::waitpid(pid_t(processId), nullptr, WNOHANG);
            notifier->setEnabled(false);
            ::close(pidfd);
            notifier->deleteLater();
        };
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, reapIt);
        if (grace.count() > 0)
            QTimer::singleShot(grace, Qt::PreciseTimer, notifier, [notifier, pidfd] {
                if (notifier->isEnabled()) // else reaped, and its descriptor number may be another's by now
                    sendSignal(pidfd, SIGKILL);
            });
    }
};

} // namespace

// The descriptors of a running child and the notifiers that let the event loop see its start, output and end.
struct ChildProcess::Channels {
    int pidfd = -1;
    int report = -1; // closed by a successful exec; the error number of a failed one
    int output = -1;
    int error = -1;
    std::unique_ptr<QSocketNotifier> endNotifier;
    std::unique_ptr<QSocketNotifier> reportNotifier;
    std::unique_ptr<QSocketNotifier> outputNotifier;
    std::unique_ptr<QSocketNotifier> errorNotifier;
    std::unique_ptr<QTimer> killTimer; // a stop's escalation

    ~Channels()
    {
        killTimer.reset();
        endNotifier.reset();
        reportNotifier.reset();
        outputNotifier.reset();
        errorNotifier.reset();
        closeDescriptor(report);
        closeDescriptor(output);
        closeDescriptor(error);
        closeDescriptor(pidfd);
    }
};

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess()
{
    if (processId_ <= 0 || ended_ || !channels_ || channels_->pidfd < 0)
        return;
    // As if this process had ended: the program's own death signal (a program asking for SIGTERM gets a
    // moment to clean up, then SIGKILL); it is reaped once it has ended.
    sendSignal(channels_->pidfd, deathSignal_);
    Orphans::adopt(processId_, std::exchange(channels_->pidfd, -1),
                   deathSignal_ == SIGKILL ? std::chrono::milliseconds(0) : kCleanUpGrace);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments, const StartOptions& options)
{
    startError_ = ENOENT;
    if (program.empty() || !isExecutableFile(program))
        return false;
    const ExecTexts texts(program, arguments, options);
    const pid_t parent = ::getpid();

    int report[2] = {-1, -1}, output[2] = {-1, -1}, error[2] = {-1, -1};
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    auto closeAll = [&] {
        for (int* fd : {&null, &report[0], &report[1], &output[0], &output[1], &error[0], &error[1]})
            closeDescriptor(*fd);
    };
    auto refuse = [&] {
        startError_ = errno;
        closeAll();
        return false;
    };
    if (null < 0 || !makePipe(report))
        return refuse();
    if (options.captureOutput && (!makePipe(output) || !makePipe(error)))
        return refuse();

    // No signal reaches the child until it has put back the default handlers.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0)
        becomeProgram(program.c_str(), texts, parent, options.parentDeathSignal, options.ownProcessGroup, null,
                      options.captureOutput ? output[1] : null, options.captureOutput ? error[1] : null, report[1],
                      options.inheritedDescriptors);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        errno = forkError;
        return refuse();
    }

    if (options.ownProcessGroup)
        ::setpgid(child, child); // both sides, so the group exists whichever runs first
    closeDescriptor(report[1]);
    closeDescriptor(output[1]);
    closeDescriptor(error[1]);
    closeDescriptor(null);
    // Only the process descriptor tells the loop that the program has ended: without one it is not run.
    const int pidfd = openProcess(child);
    if (pidfd < 0) {
        const int code = errno;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        errno = code;
        return refuse();
    }

    processId_ = child;
    deathSignal_ = options.parentDeathSignal;
    ended_ = false;
    finishedCalled_ = false;
    status_ = 0;
    startError_ = 0;
    start_ = Start::Pending;
    channels_ = std::make_unique<Channels>();
    channels_->pidfd = pidfd;
    channels_->report = report[0];
    channels_->output = output[0];
    channels_->error = error[0];
    // The report is read when it comes: a child held still before its exec never holds us up.
    for (int fd : {channels_->report, channels_->output, channels_->error})
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    if (QCoreApplication::instance()) {
        auto watch = [this](int fd, auto&& onReady) {
            auto notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), onReady);
            return notifier;
        };
        if (channels_->pidfd >= 0)
            channels_->endNotifier = watch(channels_->pidfd, [this] { running(); });
        channels_->reportNotifier = watch(channels_->report, [this] { readStartReport(); });
        if (channels_->output >= 0)
            channels_->outputNotifier = watch(channels_->output, [this] { drain(false); });
        if (channels_->error >= 0)
            channels_->errorNotifier = watch(channels_->error, [this] { drain(false); });
    }
    return true;
}

void ChildProcess::readStartReport()
{
    if (!channels_ || channels_->report < 0)
        return;
    int code = 0;
    ssize_t got;
    while ((got = ::read(channels_->report, &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (got < 0 && errno == EAGAIN)
        return; // the child has not come to its exec yet
    discard(channels_->reportNotifier);
    closeDescriptor(channels_->report);
    if (got > 0) {
        // The copy of us ends at once; its end is told as the failure, not as a program's end.
        start_ = Start::Failed;
        startError_ = code;
        return;
    }
    start_ = Start::Started;
    if (onStarted)
        onStarted();
}

void ChildProcess::drain(bool toTheEnd)
{
    if (!channels_)
        return;
    if (start_ == Start::Pending)
        readStartReport(); // output only comes from a started program: it is told as started first
    struct Stream {
        int& fd;
        std::unique_ptr<QSocketNotifier>& notifier;
        const std::function<void(std::string_view)>& deliver;
    };
    for (Stream stream : {Stream{channels_->output, channels_->outputNotifier, onStandardOutput},
                          Stream{channels_->error, channels_->errorNotifier, onStandardError}}) {
        char buffer[16384];
        while (stream.fd >= 0) {
            const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
            if (got > 0) {
                if (stream.deliver)
                    stream.deliver(std::string_view(buffer, std::size_t(got)));
                if (!channels_)
                    return; // the handler let the process go
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // The end of the stream, or nothing more for now. After the process has ended, what a
            // program it left behind may still write is not waited for.
            if (got == 0 || toTheEnd) {
                discard(stream.notifier);
                closeDescriptor(stream.fd);
            }
            break;
        }
    }
}

bool ChildProcess::reap()
{
    if (ended_)
        return true;
    if (processId_ <= 0)
        return false;
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(pid_t(processId_), &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (result == 0)
        return false;
    ended_ = true;
    // Reaped by someone else (the status is lost): never taken for a success.
    status_ = result > 0 ? status : (127 << 8);
    return true;
}

void ChildProcess::finish()
{
    if (finishedCalled_)
        return;
    finishedCalled_ = true;
    if (start_ == Start::Pending)
        readStartReport(); // the child has ended: the report is whole, or its end is the exec's success
    drain(true);
    if (channels_) {
        discard(channels_->endNotifier);
        channels_->killTimer.reset();
    }
    if (start_ == Start::Failed) {
        if (onStartFailed)
            onStartFailed(startError_);
        return;
    }
    if (onFinished)
        onFinished();
}

bool ChildProcess::running()
{
    if (processId_ <= 0)
        return false;
    if (!ended_ && !reap())
        return true;
    finish();
    return false;
}

bool ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (processId_ <= 0 || ended_ || !channels_ || channels_->pidfd < 0 || hasEnded(channels_->pidfd) ||
        !sendSignal(channels_->pidfd, SIGTERM))
        return false;
    if (!channels_->killTimer && QCoreApplication::instance()) {
        // A precise timer: a coarse one may fire 5 % early, and the grace period is a promise to the program.
        channels_->killTimer = std::make_unique<QTimer>();
        channels_->killTimer->setSingleShot(true);
        channels_->killTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(channels_->killTimer.get(), &QTimer::timeout, channels_->killTimer.get(), [this] { kill(); });
        channels_->killTimer->start(grace);
    }
    return true;
}

bool ChildProcess::hold(bool held)
{
    // The leader is not reaped while it has not ended: its id still names its group.
    if (processId_ <= 0 || ended_ || !channels_ || channels_->pidfd < 0 || hasEnded(channels_->pidfd))
        return false;
    return ::kill(-pid_t(processId_), held ? SIGSTOP : SIGCONT) == 0;
}

void ChildProcess::kill()
{
    if (processId_ <= 0 || ended_ || !channels_ || channels_->pidfd < 0)
        return;
    sendSignal(channels_->pidfd, SIGKILL);
}

bool ChildProcess::succeeded() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

int ChildProcess::exitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

int ChildProcess::terminatingSignal() const { return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

std::vector<int> ChildProcess::descriptors() const
{
    std::vector<int> fds;
    if (channels_)
        for (int fd : {channels_->pidfd, channels_->report, channels_->output, channels_->error})
            if (fd >= 0)
                fds.push_back(fd);
    return fds;
}

void releaseLater(std::unique_ptr<ChildProcess> process)
{
    if (!process)
        return;
    if (!QCoreApplication::instance()) {
        (void)process.release(); // a tool that ends now: the process goes with it
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [released = std::shared_ptr<ChildProcess>(std::move(process))] {});
}

void ChildProcess::takeWhatIsReady()
{
    if (start_ == Start::Pending)
        readStartReport();
    drain(false);
    running();
}

void ChildProcess::takeUntilEnded()
{
    while (running()) {
        std::vector<pollfd> watched;
        for (const int fd : descriptors())
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), nfds_t(watched.size()), -1) < 0 && errno != EINTR)
            return;
        takeWhatIsReady();
    }
}

} // namespace platform
