#include "platform/Process.h"

#include "platform/Text.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

QStringList toArguments(const std::vector<std::string>& arguments)
{
    QStringList list;
    list.reserve(qsizetype(arguments.size()));
    for (const auto& argument : arguments)
        list.push_back(qs(argument));
    return list;
}

// A process with no input and its output thrown away: nothing waits on a full pipe, nothing piles up.
void prepare(QProcess& process, const std::string& program, const std::vector<std::string>& arguments)
{
    process.setProgram(qs(program));
    process.setArguments(toArguments(arguments));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

// A pidfd names one process for good, so a later signal can never reach another process that has
// since been given the same id.
int openProcess(qint64 processId) { return int(::syscall(SYS_pidfd_open, pid_t(processId), 0)); }

bool hasEnded(int pidfd)
{
    pollfd entry{pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0; // readable once the process has exited, reaped or not
}

bool sendSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

} // namespace

std::string findProgram(const std::string& name, const std::string& programFolder)
{
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? name : std::string();
    if (!programFolder.empty()) {
        const std::string local = joinPath(programFolder, name);
        if (isExecutableFile(local))
            return local;
    }
    // Only absolute PATH entries: a "." or an empty entry would run whatever lies in the current folder.
    const char* path = std::getenv("PATH");
    std::string_view entries = path ? path : "";
    while (!entries.empty()) {
        const auto colon = entries.find(':');
        const std::string_view entry = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        if (entry.empty() || entry.front() != '/')
            continue;
        const std::string candidate = joinPath(entry, name);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(-1);
    }
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments)
{
    process_ = std::make_unique<QProcess>();
    prepare(*process_, program, arguments);
    process_->start();
    if (!process_->waitForStarted(-1))
        return false;
    processId_ = process_->processId();
    return true;
}

bool ChildProcess::running() const { return process_ && process_->state() != QProcess::NotRunning; }

void ChildProcess::waitProcessingEvents(std::chrono::milliseconds interval)
{
    while (running()) {
        if (process_->waitForFinished(int(interval.count())))
            break;
        QCoreApplication::processEvents();
    }
}

bool ChildProcess::succeeded() const
{
    return process_ && !running() && process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0;
}

bool stopProcess(qint64 processId)
{
    if (processId <= 0)
        return false;
    const int pidfd = openProcess(processId);
    if (pidfd < 0)
        return false;
    if (hasEnded(pidfd) || !sendSignal(pidfd, SIGTERM)) {
        ::close(pidfd);
        return false;
    }
    QTimer::singleShot(kStopGrace, QCoreApplication::instance(), [pidfd] {
        if (!hasEnded(pidfd))
            sendSignal(pidfd, SIGKILL);
        ::close(pidfd);
    });
    return true;
}

bool startDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        return false;
    QProcess process;
    prepare(process, program, arguments);
    // Qt starts it through a second fork, so it is never our child and never our zombie.
    return process.startDetached();
}

} // namespace platform
