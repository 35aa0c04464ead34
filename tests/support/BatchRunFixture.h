#pragma once
// A main window over its own program folder, with the stand-in encoder and library programs in it,
// inputs whose contents tell the stand-in what to do, an observer that looks at the progress window
// while the run processes events, and a recording view for runs without a window.

#include "gui/windows/MainWindow.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "core/convert/BatchRun.h"
#include "gui/windows/ProgressWindow.h"
#include "core/platform/Text.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

struct Snapshot {
    std::string names;
    bool picture;
    int position;
    int max;
    std::string percent; // the bar's text
    std::string sizes;
    bool ownerEnabled;
    bool formEnabled;
    qint64 sinceStart; // ms since the observer was made, on a clock that started before the run's
};

// Samples the progress window every 20 ms while events are processed, and may act on it.
class RunObserver : public QObject {
public:
    using Action = std::function<void(windows::TProgressForm1& form)>;

    RunObserver(windows::TMainForm1& owner, Action action = {}) : owner_(owner), action_(std::move(action))
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
        timer_.start(20);
    }

    std::vector<Snapshot> snapshots;

    // Called when the run has returned: later events belong to no run.
    void stop() { timer_.stop(); }

    // The snapshots taken while `names` was shown.
    std::vector<Snapshot> during(const std::string& names) const
    {
        std::vector<Snapshot> found;
        for (const auto& s : snapshots)
            if (s.names == names)
                found.push_back(s);
        return found;
    }

private:
    void sample()
    {
        auto* form = owner_.findChild<windows::TProgressForm1*>();
        if (!form || !form->isVisible())
            return;
        snapshots.push_back({platform::ss(form->Label1->text()), !form->Image1->pixmap().isNull(),
                             form->ProgressBar1->Position(), form->ProgressBar1->Max(),
                             platform::ss(form->ProgressBar1->barText()), platform::ss(form->Label2->text()),
                             owner_.isEnabled(), form->isEnabled(), clock_.elapsed()});
        if (action_)
            action_(*form);
    }

    windows::TMainForm1& owner_;
    Action action_;
    QTimer timer_;
    QElapsedTimer clock_;
};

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
                                                                       : "cancelled";
        events.push_back("file " + std::to_string(result.fileIndex) + " " + outcome);
    }
    void showMessage(const std::string& text) override { events.push_back("box:" + text); }
    void beep() override { events.push_back("beep"); }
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

// How a run without a window is set up.
struct RunOptions {
    bool twoPasses = false;
    bool library = false;
    std::optional<std::string> destination; // the window's when not given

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

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installProgram("stand_in_encoder", "ffmpeg.exe");
        installProgram("stand_in_addfile", "addfile.exe");
        form = std::make_unique<windows::TMainForm1>(folder.path(), std::vector<std::string>{});
        form->C2_04->SetItemIndex(0);
        destination = media.file("out/deeper");
        form->C1_03->SetPath(destination);
    }

    void installProgram(const std::string& tool, const std::string& name)
    {
        std::filesystem::copy_file(std::string(VELMORA_TEST_TOOLS_DIR) + "/tools/" + tool, folder.file(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Puts a file on the conversion list as a drop would.
    void addEntry(const std::string& path) { form->takeInPath(path); }

    // An input whose contents direct the stand-in encoder.
    std::string addInput(const std::string& name, const std::string& behaviour = "")
    {
        const std::string path = media.write(name, behaviour);
        addEntry(path);
        return path;
    }

    std::string output(const std::string& name) const { return destination + "/" + name; }

    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(folder.read("stand_in.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<std::string> logOf(const std::string& kind) const
    {
        std::vector<std::string> lines;
        for (const auto& line : log())
            if (line.rfind(kind + " ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The encoder's own lines ("encode", "end"), in order: one encoder runs at a time.
    std::vector<std::string> encoderLog() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log())
            if (line.rfind("encode ", 0) == 0 || line.rfind("end ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The process ids the stand-in logged in lines of this kind ("pid <pass> <id>", "thumbpid <id> ...").
    std::vector<pid_t> loggedProcessIds(const std::string& kind) const
    {
        std::vector<pid_t> ids;
        for (const auto& line : logOf(kind)) {
            std::istringstream in(line.substr(kind.size() + 1));
            std::string word;
            if (kind == "pid")
                in >> word; // the pass
            long id = 0;
            if (in >> id)
                ids.push_back(pid_t(id));
        }
        return ids;
    }

    // Waits for programs the run started without waiting (hand-offs) to have logged.
    void waitForLog(const std::string& kind, std::size_t count)
    {
        EXPECT_EVENTUALLY(logOf(kind).size() == count, timing::kPatienceMs);
    }

    // A run of `inputs` without a window, reporting to `view`.
    std::vector<convert::FileResult> runWithoutWindow(RecordingView& view, const std::vector<std::string>& inputs,
                                             const RunOptions& options = {})
    {
        convert::BatchHost host;
        host.programFolder = folder.path();
        host.entries = inputs;
        host.settings = [this, options] {
            convert::EncodingSettings settings = form->CurrentSettings();
            settings.twoPasses = options.twoPasses;
            if (options.destination)
                settings.destinationFolder = *options.destination;
            return settings;
        };
        host.registerWithLibrary = [options] { return options.library; };
        convert::BatchRun run(std::move(host), view);
        run.Execute();
        return run.results();
    }

    // After a run: the progress window is released and the main window usable again.
    void expectIdleAfterRun()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form->findChild<windows::TProgressForm1*>(), nullptr);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->EncoderProcess.processId, 0);
    }

    RecordingShell shell;
    ProgramFolder folder;
    TempDir media;
    std::string destination;
    std::unique_ptr<windows::TMainForm1> form;
};

inline const std::vector<std::string> kClosingBeepOnly{"beep"};

// True when no process has this id any more, or it has ended and waits only to be reaped.
inline bool processEnded(pid_t id)
{
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X');
}

// Sets an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The closing message naming the files that failed with their reasons, with its beep and the closing
// beep; without the place of the run's log, which withoutLogPlace takes out of recorded events.
inline std::vector<std::string> unsupportedThenBeep(const std::vector<std::pair<std::string, std::string>>& failed)
{
    std::vector<convert::FileResult> results;
    for (const auto& [path, reason] : failed)
        results.push_back({0, path, {}, convert::FileOutcome::Failed, reason, {}, {}, {}});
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
