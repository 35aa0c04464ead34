#pragma once
// What a conversion run tells whoever watches it, and what it hears back: requests to cancel the current
// file, to stop the run, and to hold it still or let it go on.
// The progress window is one view; a terminal converter is another. A view draws; it never drives the run.

#include "core/convert/JpegPicture.h"
#include "core/convert/RunEnd.h"
#include "core/convert/RunProgress.h"

#include <functional>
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
    // The program's own message (a beep first), for the user to read before the run goes on.
    virtual void showMessage(const std::string& text) = 0;
    virtual void beep() = 0;
    // At the end of a run that was not cut short by a set-up failure: the closing words. By default the
    // closing message when some file failed, the results that took another name, the inputs with damaged
    // frames, then the closing beep; a stopped run says nothing (RunEnd.cpp).
    virtual void showEnd(const RunEnd& end);
    // After the last message and beep; the view stops its own work (the owner releases it).
    virtual void runEnded() = 0;

    // Set by the run while it runs: the view calls them when the user asks to cancel the current file,
    // or to stop the whole run.
    std::function<void()> onCancelRequest;
    std::function<void()> onStopRequest;
    // And when the user holds the run still (true) or lets it go on (false).
    std::function<void(bool paused)> onPauseRequest;
};

} // namespace convert
