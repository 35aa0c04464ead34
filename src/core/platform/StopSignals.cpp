#include "core/platform/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A handler may only do what is safe in one: note the signal, wake the loop, step aside for the next one.
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t firstSignal = 0;

void onSignal(int signal)
{
    if (firstSignal == 0)
        firstSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    struct sigaction fallBack {};
    fallBack.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallBack, nullptr); // pressed again, it ends the program
}

void setHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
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

} // namespace

StopSignals::StopSignals(std::function<void(int signal)> onStop) : onStop_(std::move(onStop))
{
    firstSignal = 0;
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default effect
    drainWakePipe(); // what an earlier owner left unread
    notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        drainWakePipe();
        notifier_->setEnabled(false);
        if (onStop_)
            onStop_(int(firstSignal));
    });
    setHandler(onSignal);
}

StopSignals::~StopSignals() { setHandler(SIG_DFL); }

int StopSignals::received() const { return int(firstSignal); }

} // namespace platform
