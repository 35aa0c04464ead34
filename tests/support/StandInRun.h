#pragma once
// A program folder with the stand-in encoder, probe and library programs in it, inputs whose contents tell the
// stand-in what to do, the log the stand-ins keep, and runs of the core's BatchRun without any window.

#include "core/convert/BatchRun.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// How a run without a window is set up.
struct RunOptions {
    bool twoPasses = false;
    bool library = false;
    std::optional<std::string> destination; // the window's when not given
    std::optional<std::chrono::milliseconds> stallLimit; // the run's own when not given
    convert::RunClock clock;                              // the run's own when not given
    std::optional<std::chrono::milliseconds> tick;       // the run's own when not given

    static RunOptions passes(int count)
    {
        RunOptions options;
        options.twoPasses = count == 2;
        return options;
    }
    static RunOptions withLibrary()
    {
        RunOptions options;
        options.library = true;
        return options;
    }
    static RunOptions into(const std::string& folder)
    {
        RunOptions options;
        options.destination = folder;
        return options;
    }
};

class StandInRunTest : public ::testing::Test {
protected:
    StandInRunTest();

    // An input whose contents direct the stand-in encoder.
    std::string input(const std::string& name, const std::string& behaviour = "") const { return media.write(name, behaviour); }
    std::string output(const std::string& name) const { return destination + "/" + name; }

    std::vector<std::string> log() const;
    std::vector<std::string> logOf(const std::string& kind) const;
    // The encoder's own lines ("encode", "end"), in order: one encoder runs at a time.
    std::vector<std::string> encoderLog() const;
    // The process ids the stand-in logged in lines of this kind ("pid <pass> <id>", "thumbpid <id> ...").
    std::vector<pid_t> loggedProcessIds(const std::string& kind) const;
    // Whether the run's n-th encoder (from 1) has started and not yet ended, as it logged itself.
    bool encoderRunning(std::size_t n) const;
    // The file the run's n-th encoder (from 1) writes; "" before it has said.
    std::string writtenBy(std::size_t n) const;
    // Waits for programs the run started without waiting (hand-offs) to have logged.
    void waitForLog(const std::string& kind, std::size_t count);

    // A run of `inputs` without a window, reporting to `view`; the event loop runs until it has ended, and
    // currentRun is the run meanwhile (for its verbs: cancel, stop, pause).
    std::vector<convert::FileResult> runWithoutWindow(RecordingView& view, const std::vector<std::string>& inputs,
                                                      const RunOptions& options = {});
    convert::BatchRun* currentRun = nullptr;
    // The settings a run starts from: the design's values into the destination.
    virtual convert::EncodingSettings startingSettings();

    ProgramFolder folder;
    TempDir media;
    std::string destination;
};

inline const std::vector<std::string> kClosingBeepOnly{"beep"};

// The closing message naming the files that failed with their reasons, with its beep and the closing
// beep; without the place of the run's log, which withoutLogPlace takes out of recorded events.
inline std::vector<std::string> unsupportedThenBeep(const std::vector<std::pair<std::string, std::string>>& failed)
{
    std::vector<convert::FileResult> results;
    for (const auto& [path, reason] : failed)
        results.push_back({0, path, {}, convert::FileOutcome::Failed, reason, {}, {}, {}, {}});
    return {"beep", "box:" + convert::unsupportedFilesMessage(results, {}), "beep"};
}

// The end of a library run: where the stand-in library took the results, and the closing beep.
inline std::vector<std::string> libraryEndThenBeep(int registered, const ProgramFolder& folder)
{
    return {"beep", "box:" + convert::libraryEndMessage(registered, folder.file("library")), "beep"};
}

inline std::vector<std::string> withoutLogPlace(std::vector<std::string> events)
{
    for (auto& event : events)
        if (const auto place = event.find("\n\n詳しい記録: "); event.starts_with("box:") && place != std::string::npos)
            event.erase(place);
    return events;
}
