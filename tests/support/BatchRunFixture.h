#pragma once
// A main window over its own program folder, with the stand-in encoder and library programs in it,
// inputs whose contents tell the stand-in what to do, and an observer that looks at the progress
// window while the run processes events.

#include "app/Mainwindow1.h"
#include "controls/Dxfprogressbar.h"
#include "controls/Mccbox.h"
#include "controls/Pcvfadebutton.h"
#include "controls/browse/Lmdbrowseedit.h"
#include "convert/Progresswindow1.h"
#include "platform/Text.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

struct Snapshot {
    std::string names;
    bool picture;
    int position;
    int max;
    std::string sizes;
    bool ownerEnabled;
    bool formEnabled;
};

// Samples the progress window every 20 ms while events are processed, and may act on it.
class RunObserver : public QObject {
public:
    using Action = std::function<void(TProgressForm1& form)>;

    RunObserver(TMainForm1& owner, Action action = {}) : owner_(owner), action_(std::move(action))
    {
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
        auto* form = owner_.findChild<TProgressForm1*>();
        if (!form || !form->isVisible())
            return;
        snapshots.push_back({platform::ss(form->Label1->text()), !form->Image1->pixmap().isNull(),
                             form->ProgressBar1->Position(), form->ProgressBar1->Max(), platform::ss(form->Label2->text()),
                             owner_.isEnabled(), form->isEnabled()});
        if (action_)
            action_(*form);
    }

    TMainForm1& owner_;
    Action action_;
    QTimer timer_;
};

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installProgram("stand_in_encoder", "ffmpeg.exe");
        installProgram("stand_in_addfile", "addfile.exe");
        form = std::make_unique<TMainForm1>(folder.path(), std::vector<std::string>{});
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
    void addEntry(const std::string& path) { form->TakeInPath(path); }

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

    // Waits for programs the run started without waiting (hand-offs) to have logged.
    void waitForLog(const std::string& kind, std::size_t count)
    {
        EXPECT_EVENTUALLY(logOf(kind).size() == count, 5000);
    }

    // After a run: the progress window is released and the main window usable again.
    void expectIdleAfterRun()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form->findChild<TProgressForm1*>(), nullptr);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->EncoderProcess.processId, 0);
    }

    RecordingShell shell;
    ProgramFolder folder;
    TempDir media;
    std::string destination;
    std::unique_ptr<TMainForm1> form;
};

inline const std::vector<std::string> kClosingBeepOnly{"beep"};
inline const std::vector<std::string> kUnsupportedThenBeep{
    "beep", "box:変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。", "beep"};
