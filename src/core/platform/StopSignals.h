#pragma once
// Ctrl+C, a shutdown and a logout (SIGINT, SIGTERM, SIGHUP) reach the event loop as a call, so the program
// can end the way its user ends it (a run stopped, settings saved, a half-written result removed) instead
// of dying where it stands. A second signal while that clean-up runs waits for it (GNU parallel and
// service managers repeat their request within a fraction of a second); a third ends the program at once,
// and still takes along what EndAtOnceCleanup holds. The terminal's stop key (Ctrl+Z) stops the process
// groups EndAtOnceCleanup holds (the encoders run in groups of their own, out of the terminal's reach) with
// this program, and they go on with it when it is continued, unless their owner holds them itself.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

// The signal that ends the program at once, counting every kind together.
inline constexpr int kSignalsToEndAtOnce = 3;

// One program has one owner of its stop signals (its main): a second while the first lives is refused, so
// nothing can reset what the first has counted.
class StopSignals {
public:
    // onStop runs from the event loop with the signal's number, once for the first signal that arrives.
    // Throws std::logic_error while another StopSignals lives.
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

// What the program's own clean-up would remove or stop, held where a signal handler can read it, so an end
// at once still kills the process groups it started (first) and removes its temporary files and flat
// temporary folders; so does an exit that skips the clean-up (the toolkit's when the display is lost).
// Registered while the object lives; a few at a time (beyond them, the next run's sweep removes what is
// left).
class EndAtOnceCleanup {
public:
    EndAtOnceCleanup() = default;
    static EndAtOnceCleanup removing(const std::string& path);
    static EndAtOnceCleanup killing(int processGroup);
    // The group's owner holds it still (a pause): continuing after the terminal's stop leaves it held.
    void setHeld(bool held);
    ~EndAtOnceCleanup();
    EndAtOnceCleanup(EndAtOnceCleanup&& other) noexcept;
    EndAtOnceCleanup& operator=(EndAtOnceCleanup&& other) noexcept;

private:
    explicit EndAtOnceCleanup(int slot) : slot_(slot) {}
    int slot_ = -1;
};

} // namespace platform
