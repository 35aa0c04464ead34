#pragma once
// Ctrl+C, a shutdown and a logout (SIGINT, SIGTERM, SIGHUP) reach the event loop as a call, so the program
// can end the way its user ends it (a run stopped, settings saved, a half-written result removed) instead
// of dying where it stands. A second signal of the same kind ends the program at once.

#include <QtGlobal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class StopSignals {
public:
    // onStop runs from the event loop with the signal's number, once for the first signal that arrives.
    explicit StopSignals(std::function<void(int signal)> onStop);
    ~StopSignals(); // the signals take their default effect again
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal that arrived; 0 while none has.
    int received() const;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int signal)> onStop_;
};

} // namespace platform
