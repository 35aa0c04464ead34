#pragma once
// What a conversion run tells whoever watches it, and the one thing it hears back: a request to cancel.
// The progress window is one view; a terminal converter is another. A view draws; it never drives the run.

#include "core/convert/JpegPicture.h"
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

enum class FileOutcome {
    Converted, // the encoder succeeded and the result is whole and as long as the input
    Failed,    // anything else: the reason says why
    Cancelled, // the user cancelled one of its passes
    Stopped,   // the whole run was stopped while it was converted
};

struct FileResult {
    int fileIndex = 0;
    std::string inputPath;
    std::string outputPath;
    FileOutcome outcome = FileOutcome::Converted;
    // One short reason for the user when the file is not converted.
    std::string reason;
    // For a failed encoder: the last lines of what it said about the failure.
    std::vector<std::string> reasonLines;
    // The encoder adapter's notices about this file ("velmora: ..." lines).
    std::vector<std::string> notices;
    // Where the library keeps its copy, once it took the result.
    std::string registeredAs;
};

// How a run ended, for its closing words.
struct RunEnd {
    std::vector<FileResult> results;
    int fileCount = 0;
    bool stopped = false;        // the user or a signal stopped the run
    bool library = false;        // results were handed to the library
    std::string libraryFolder;   // where the library took them (the folder of the last copy)
    std::string destinationFolder;
    std::string logPath;         // the run's log; "" when none could be written

    int count(FileOutcome outcome) const;
    std::vector<FileResult> failures() const; // Failed only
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
    // closing message when some file failed, then the closing beep; a stopped run says nothing.
    virtual void showEnd(const RunEnd& end);
    // After the last message and beep; the view stops its own work (the owner releases it).
    virtual void runEnded() = 0;

    // Set by the run while it runs: the view calls them when the user asks to cancel the current file,
    // or to stop the whole run.
    std::function<void()> onCancelRequest;
    std::function<void()> onStopRequest;
};

} // namespace convert
