#pragma once
// What a conversion run tells whoever watches it. The progress window is one view; a terminal converter is
// another. A view is told; it never drives the run (its owner calls the run's verbs) and never holds it up:
// the run goes on as soon as a call returns.

#include "core/convert/JpegPicture.h"
#include "core/convert/RunEnd.h"
#include "core/convert/RunProgress.h"

#include <string>
#include <vector>

namespace convert {

struct PassStart {
    int fileIndex = 0; // from 0
    int fileCount = 0;
    int pass = 1;      // 1 or 2
    int passes = 1;
    std::string inputPath;
    std::string outputPath;  // the name the result is meant to get
    std::string writingPath; // the file the encoder writes meanwhile (its size grows)
};

class RunView {
public:
    virtual ~RunView() = default;

    // Before the first file; the view shows itself.
    virtual void runStarted(int fileCount) = 0;
    // Before every pass: the names (and paths) of the input and the output.
    virtual void passStarted(const PassStart& pass) = 0;
    // The thumbnail of the current pass; an empty picture clears the last one.
    virtual void showPicture(const Picture& picture) = 0;
    // Whenever the run has moved on, and about once a second with the time left.
    virtual void showProgress(const RunProgress& progress) = 0;
    virtual void fileFinished(const FileResult& result) = 0;
    // The program's own message (a beep first), for the user to read; the run does not wait for it.
    virtual void showMessage(const std::string& text) = 0;
    virtual void beep() = 0;
    // At the end of a run that was not cut short by a set-up failure: its closing words (endMessages) and
    // the closing beep; a stopped run says none.
    virtual void showEnd(const RunEnd& end) = 0;
    // After the last message and beep; the view stops its own work (the owner releases it).
    virtual void runEnded() = 0;
};

} // namespace convert
