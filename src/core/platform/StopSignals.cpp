#include "core/platform/StopSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kTerminalStop = SIGTSTP;

// A handler may only do what is safe in one: note the signal, wake the loop, and at the last signal undo
// what it can with plain system calls.
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t firstSignal = 0;
bool owned = false; // one StopSignals at a time
std::atomic<int> signalsHeard{0};

enum SlotKind : int { Free = 0, Claimed, Path, ProcessGroup };

struct CleanupSlot {
    std::atomic<int> kind{Free};
    std::atomic<bool> held{false}; // a process group its owner holds stopped
    pid_t group = 0;
    char path[PATH_MAX] = {};
};
std::array<CleanupSlot, 8> cleanupSlots;
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// The entries of a flat folder, then the folder; getdents64 because opendir may allocate.
void removeFlatFolder(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buffer[4096];
    for (long got; (got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* name = buffer + at + 19;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                ::unlinkat(fd, name, 0);
            at += length;
        }
    }
    ::close(fd);
    ::rmdir(path);
}

void cleanUpAtOnce()
{
    // The encoders first, so nothing writes a file again once it is gone.
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.kind.load() == ProcessGroup && ::kill(-slot.group, SIGKILL) == 0)
            ::waitpid(slot.group, nullptr, 0);
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.kind.load() == Path && ::unlink(slot.path) != 0)
            removeFlatFolder(slot.path);
}

// Ctrl+Z: the groups of ours stop with us, and go on with us unless their owner holds them.
void onTerminalStop(int)
{
    const int savedErrno = errno;
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.kind.load() == ProcessGroup)
            ::kill(-slot.group, SIGSTOP);
    ::raise(SIGSTOP); // returns once the shell continues us
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.kind.load() == ProcessGroup && !slot.held.load())
            ::kill(-slot.group, SIGCONT);
    errno = savedErrno;
}

// An exit that passes the program's clean-up by (the toolkit's own exit when its display is gone) still
// leaves nothing behind; after a normal end nothing is registered any more.
void cleanUpAtExit() { cleanUpAtOnce(); }

void onSignal(int signal)
{
    if (firstSignal == 0)
        firstSignal = signal;
    if (++signalsHeard < kSignalsToEndAtOnce) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
        return;
    }
    cleanUpAtOnce();
    // Ended by the signal itself, as a program without a handler would be.
    struct sigaction fallBack {};
    fallBack.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallBack, nullptr);
    ::raise(signal); // delivered when the handler returns
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal); // one handler at a time, whichever kind comes
    for (const int signal : kStopSignals)
        ::sigaction(signal, &action, nullptr);
}

// Empties the pipe, so the notifier is quiet until the next signal.
void drainWakePipe()
{
    char bytes[64];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

int claimSlot()
{
    static const bool atExit = std::atexit(cleanUpAtExit) == 0;
    (void)atExit;
    for (std::size_t i = 0; i < cleanupSlots.size(); ++i) {
        int free = Free;
        if (cleanupSlots[i].kind.compare_exchange_strong(free, Claimed))
            return int(i);
    }
    return -1;
}

} // namespace

StopSignals::StopSignals(std::function<void(int signal)> onStop) : onStop_(std::move(onStop))
{
    if (owned)
        throw std::logic_error("the stop signals have an owner already");
    owned = true;
    firstSignal = 0;
    signalsHeard = 0;
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default effect
    drainWakePipe(); // what an earlier owner left unread
    notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        drainWakePipe();
        notifier_->setEnabled(false); // the second signal only waits
        if (onStop_)
            onStop_(int(firstSignal));
    });
    setHandler(onSignal);
    struct sigaction stop {};
    stop.sa_handler = onTerminalStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    ::sigaction(kTerminalStop, &stop, nullptr);
}

StopSignals::~StopSignals()
{
    owned = false;
    setHandler(SIG_DFL);
    ::signal(kTerminalStop, SIG_DFL);
}

int StopSignals::received() const { return int(firstSignal); }

EndAtOnceCleanup EndAtOnceCleanup::removing(const std::string& path)
{
    const int slot = path.size() < PATH_MAX ? claimSlot() : -1;
    if (slot >= 0) {
        std::memcpy(cleanupSlots[std::size_t(slot)].path, path.c_str(), path.size() + 1);
        cleanupSlots[std::size_t(slot)].kind = Path; // filled before the handler may read it
    }
    return EndAtOnceCleanup(slot);
}

EndAtOnceCleanup EndAtOnceCleanup::killing(int processGroup)
{
    const int slot = processGroup > 0 ? claimSlot() : -1;
    if (slot >= 0) {
        cleanupSlots[std::size_t(slot)].group = processGroup;
        cleanupSlots[std::size_t(slot)].held = false;
        cleanupSlots[std::size_t(slot)].kind = ProcessGroup;
    }
    return EndAtOnceCleanup(slot);
}

void EndAtOnceCleanup::setHeld(bool held)
{
    if (slot_ >= 0)
        cleanupSlots[std::size_t(slot_)].held = held;
}

EndAtOnceCleanup::~EndAtOnceCleanup()
{
    if (slot_ >= 0)
        cleanupSlots[std::size_t(slot_)].kind = Free;
}

EndAtOnceCleanup::EndAtOnceCleanup(EndAtOnceCleanup&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }

EndAtOnceCleanup& EndAtOnceCleanup::operator=(EndAtOnceCleanup&& other) noexcept
{
    if (this != &other) {
        if (slot_ >= 0)
            cleanupSlots[std::size_t(slot_)].kind = Free;
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

} // namespace platform
