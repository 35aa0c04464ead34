#pragma once
// The conversion run as a terminal shows it, on standard error: on a terminal one line for the current
// file, redrawn in place (percent, the encoder's speed, the time left); otherwise plain lines, one when a
// file starts and one with its result. Results and failures are named per file, with the encoder's last
// words for a failure; the run closes with a summary that gives every reason. Names, reasons and the
// encoder's words are shown printable (platform::printable): no file name can drive the terminal.

#include "core/convert/RunView.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace cli {

class TerminalView : public convert::RunView {
public:
    // `quiet`: nothing but failures and the program's own messages.
    TerminalView(std::FILE* stream, bool isTerminal, bool quiet);

    void runStarted(int fileCount) override;
    void passStarted(const convert::PassStart& pass) override;
    void showPicture(const convert::Picture&) override {}
    void showProgress(const convert::RunProgress& progress) override;
    void fileFinished(const convert::FileResult& result) override;
    void showMessage(const std::string& text) override;
    void beep() override {}
    void showEnd(const convert::RunEnd& end) override;
    void runEnded() override;

    int converted() const { return converted_; }
    int failed() const { return failed_; }
    int cancelled() const { return cancelled_; }

private:
    void write(const std::string& text);
    void clearLine();

    std::FILE* stream_;
    bool isTerminal_;
    bool quiet_;
    int fileCount_ = 0;
    convert::PassStart pass_;
    bool lineShown_ = false; // a progress line waits to be replaced
    std::chrono::steady_clock::time_point lastDrawn_;
    int converted_ = 0;
    int failed_ = 0;
    int cancelled_ = 0;
};

// The closing summary: how many were converted, every file that was not with its reason, the results
// that took another name, the inputs with damaged frames, where the library took the results and where the
// run's log is. Quiet: only when something was not converted, took another name or was damaged.
std::string endSummary(const convert::RunEnd& end, bool quiet);

// The one progress line: "[ 3/12] clip.avi  45%  2.1x  残り 0:12", without what is not known yet.
std::string progressLine(const convert::PassStart& pass, const convert::RunProgress& progress);

// The line of an input left alone: its own whole result is there already.
std::string skippedLine(const std::string& input, const std::string& result);

} // namespace cli
