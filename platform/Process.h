#pragma once
// Other programs: started from an argument list (no shell), looked up in the program folder first and
// then along PATH, with no input and no console. A process the caller waits for is a ChildProcess;
// one it does not wait for is started detached and never stays behind as a zombie.

#include <QtGlobal>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace platform {

// The running encoder as the cancel command sees it; 0 while none runs.
struct ProcessInformation {
    qint64 processId = 0;
};

// The full path of an executable named `name`: the program folder first, then PATH. "" when neither
// has one. A name with a "/" is taken as it is.
std::string findProgram(const std::string& name, const std::string& programFolder);

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (a full path); false when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& arguments);
    qint64 processId() const { return processId_; }
    bool running() const;

    // Waits until the process has ended, processing the application's events every `interval`, so
    // windows stay alive and their handlers (a cancel button) run meanwhile.
    void waitProcessingEvents(std::chrono::milliseconds interval);

    // After the end: true when it exited by itself with status 0.
    bool succeeded() const;

private:
    std::unique_ptr<QProcess> process_;
    qint64 processId_ = 0;
};

// Asks the process with this id to stop (SIGTERM, so it can close its files), and kills it
// (SIGKILL) when it is still there after kStopGrace. False when there is no such process or it has
// already ended; the escalation runs on the application's event loop.
inline constexpr std::chrono::milliseconds kStopGrace{3000};
bool stopProcess(qint64 processId);

// Starts a program without waiting for it; false when it cannot be started.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments);

} // namespace platform
