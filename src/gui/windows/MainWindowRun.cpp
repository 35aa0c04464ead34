// The main window's start buttons: the run itself is BatchRun's, shown in a progress window. The window
// owns the run: it starts it with its settings of the moment, passes on what the progress window asks
// (cancel, stop, hold), and takes the window back when the run has ended; and what a close request
// during a run does.

#include "gui/windows/MainWindow.h"
#include "gui/controls/Accessibility.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/SortedListBox.h"
#include "core/convert/BatchRun.h"
#include "gui/windows/ProgressWindow.h"
#include "gui/windows/RunEndLine.h"
#include "gui/platform/FocusReturn.h"
#include "gui/platform/Shell.h"
#include "core/platform/Translate.h"

#include <QTimer>

#include <utility>

namespace windows {

// The run mode travels in the start buttons' Tag: 1 on Button11 means hand every result to the library.

void TMainForm1::Button10Click(QObject*)
{
    Button10->SetTag(1);
    Button11->SetTag(0);
    Button0Click(Button10);
}

void TMainForm1::Button11Click(QObject*)
{
    Button10->SetTag(0);
    Button11->SetTag(1);
    Button0Click(Button11);
}

void TMainForm1::Button0Click(QObject*)
{
    if (ListBox1->Items().empty() || run_)
        return;
    convert::BatchHost host;
    host.programFolder = programFolder_;
    host.entries = ListBox1->Items();
    host.settings = CurrentSettings(); // taken now: the run reads nothing of the window later
    host.mode = Button11->Tag() == 1 ? convert::RunMode::ConvertAndRegister : convert::RunMode::Convert;

    hideRunEnd();
    // The focus goes back where it was when the run's window closes.
    focusBeforeRun_ = focusWidget();
    // A modal window: this one waits under it as a whole, its controls as they are.
    progress_ = new windows::TProgressForm1(this);
    run_ = std::make_unique<convert::BatchRun>(std::move(host), *progress_);
    // The run's window asks; the run is this window's to drive.
    connect(progress_, &TProgressForm1::cancelRequested, this, [this] {
        if (run_)
            run_->cancel();
    });
    connect(progress_, &TProgressForm1::stopRequested, this, [this] {
        if (run_)
            run_->stop();
    });
    connect(progress_, &TProgressForm1::pauseRequested, this, [this](bool paused) {
        if (run_)
            run_->pause(paused);
    });
    run_->onFinished = [this] { platform::runGuarded([this] { runFinished(); }); };
    run_->start();
}

void TMainForm1::runFinished()
{
    // The run calls this from the event loop, on a handler of its own: it may go with this call.
    const std::unique_ptr<convert::BatchRun> run = std::move(run_);
    TProgressForm1* progress = std::exchange(progress_, nullptr);
    progress->sayClosingWords(); // while this window still waits under it
    progress->hide();
    progress->deleteLater(); // after the events already queued for it
    if (run->ended())
        showRunEnd(*run->ended());
    platform::returnFocus(this, focusBeforeRun_);
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

void TMainForm1::showRunEnd(const convert::RunEnd& end)
{
    // The line takes the list's last row; the list scrolls above it.
    ListBox1->setFixedHeight(kListHeight - runEndLine->height());
    runEndLine->showEnd(end);
    // A screen reader hears how the run ended as the window's new name, once the window is active again
    // (the run's window, which was, is gone by the time a reader would read it).
    setAccessibleName(windowTitle() + QStringLiteral(": ") + runEndLine->text());
    endToTell_ = true;
    if (isActiveWindow())
        tellRunEnd();
}

void TMainForm1::tellRunEnd()
{
    if (!std::exchange(endToTell_, false))
        return;
    controls::announceNameChange(this);
}

void TMainForm1::hideRunEnd()
{
    runEndLine->hide();
    ListBox1->setFixedHeight(kListHeight);
    setAccessibleName(QString()); // the title again
    endToTell_ = false;
}

bool TMainForm1::endRunForClose()
{
    if (!run_)
        return false;
    // Closing means quitting, and quitting stops the run: the user says whether that is meant.
    if (!leaving_ && !progress_->ask(platform::translated("MainWindow", kStopToQuitQuestion),
                                     platform::translated("MainWindow", kStopToQuitYes),
                                     platform::translated("MainWindow", kStopToQuitNo)))
        return true;
    // The run ends as a cancel ends a pass, then the window closes.
    closeAfterRun_ = true;
    run_->stop();
    return true;
}

void TMainForm1::endBySignal()
{
    leaving_ = true;
    platform::dismissBoxes();
    // A close may be under way already (the question of a close during a run waits in its box), and Qt
    // ignores a close within a close: the run is stopped here, and the window closes once it has ended.
    if (run_) {
        closeAfterRun_ = true;
        run_->stop();
        return;
    }
    close();
}

} // namespace windows
