#pragma once
// Runs started from a main window over the stand-ins' program folder, and an observer that looks at the
// progress window while the run processes events.

#include "gui/controls/Accessibility.h"
#include "gui/windows/MainWindow.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "core/convert/BatchRun.h"
#include "gui/windows/ProgressWindow.h"
#include "core/platform/Text.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/StandInRun.h"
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
    bool ownerEnabled; // the main window takes input: no modal window holds it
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
                             !controls::windowBlocked(owner_), form->isEnabled(), clock_.elapsed()});
        if (action_)
            action_(*form);
    }

    windows::TMainForm1& owner_;
    Action action_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// The run started from a main window over the stand-ins' program folder.
class BatchRunTest : public StandInRunTest {
protected:
    void SetUp() override
    {
        form = std::make_unique<windows::TMainForm1>(folder.path(), std::vector<std::string>{});
        form->C2_04->SetItemIndex(0);
        form->C1_03->SetPath(destination);
    }

    // Puts a file on the conversion list as a drop would.
    void addEntry(const std::string& path) { form->takeInPath(path); }

    // An input whose contents direct the stand-in encoder, on the list.
    std::string addInput(const std::string& name, const std::string& behaviour = "")
    {
        const std::string path = input(name, behaviour);
        addEntry(path);
        return path;
    }

    // Clicks a start button (save only, or also hand every result to the library) and lets the program's
    // event loop run until the run has ended, as its user waits.
    void runFromWindow(bool library = false)
    {
        if (library)
            form->Button11Click(form->Button11);
        else
            form->Button10Click(form->Button10);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->running(); }, 10 * 60 * 1000)) << "the run never ended";
    }

    // A run without a window starts from what the window shows.
    convert::EncodingSettings startingSettings() override { return form->CurrentSettings(); }

    // After a run: the progress window is released and the main window usable again.
    void expectIdleAfterRun()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form->findChild<windows::TProgressForm1*>(), nullptr);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_FALSE(controls::windowBlocked(*form));
    }

    RecordingShell shell;
    std::unique_ptr<windows::TMainForm1> form;
};

