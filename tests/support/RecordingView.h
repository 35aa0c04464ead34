#pragma once
// A view that notes what a run tells it, for runs without a window.

#include "core/convert/RunView.h"

#include <functional>
#include <string>
#include <vector>

// A view that notes what the run tells it, one line per call, and may act when a pass starts.
class RecordingView : public convert::RunView {
public:
    std::vector<std::string> events;       // "run N", "pass <file> <pass>/<passes> <input>", "picture WxH",
                                           // "picture none", "file <index> <outcome>", "box:<text>", "beep", "ended"
    std::vector<convert::RunProgress> progress;     // every report, in order
    std::vector<convert::FileResult> files;
    std::function<void(const convert::PassStart&)> onPass;

    void runStarted(int fileCount) override { events.push_back("run " + std::to_string(fileCount)); }
    void passStarted(const convert::PassStart& pass) override
    {
        events.push_back("pass " + std::to_string(pass.fileIndex) + " " + std::to_string(pass.pass) + "/" +
                         std::to_string(pass.passes) + " " + pass.inputPath);
        if (onPass)
            onPass(pass);
    }
    void showPicture(const convert::Picture& picture) override
    {
        events.push_back(picture.empty() ? std::string("picture none")
                                         : "picture " + std::to_string(picture.width) + "x" + std::to_string(picture.height));
    }
    void showProgress(const convert::RunProgress& p) override { progress.push_back(p); }
    void fileFinished(const convert::FileResult& result) override
    {
        files.push_back(result);
        const char* outcome = result.outcome == convert::FileOutcome::Converted ? "converted"
                              : result.outcome == convert::FileOutcome::Failed  ? "failed"
                              : result.outcome == convert::FileOutcome::Skipped ? "skipped"
                                                                                : "cancelled";
        events.push_back("file " + std::to_string(result.fileIndex) + " " + outcome);
    }
    void showMessage(const std::string& text) override { events.push_back("box:" + text); }
    void beep() override { events.push_back("beep"); }
    void showEnd(const convert::RunEnd& end) override
    {
        if (end.stopped)
            return;
        for (const std::string& message : convert::endMessages(end))
            showMessage(message);
        beep();
    }
    void runEnded() override { events.push_back("ended"); }

    std::vector<std::string> eventsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0)
                found.push_back(e);
        return found;
    }
};
