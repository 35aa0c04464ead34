#pragma once
// TProgressForm1: the small window a conversion run shows: thumbnail, file names, sizes and the time
// left, the progress of the whole run and a cancel button. It is the run's view on screen: the run tells
// it what to show, the window samples the two file sizes itself, and its buttons and keys ask the run's
// owner (cancelRequested, ...). It never holds the run up: its boxes are shown from the event loop, and the
// closing ones when the owner asks, once the run has ended.

#include "core/convert/RunView.h"

#include <QWidget>
#include <cstdint>
#include <deque>
#include <optional>

class QLabel;
class QTimer;

namespace controls {
class Panel;
class ReaderNews;
class TPCVFadeButton;
class TdxfProgressBar;
} // namespace controls

namespace windows {

class TProgressForm1 : public QWidget, public convert::RunView {
    Q_OBJECT
    using base = QWidget;

public:
    // Bar steps over the whole run: fine enough for a smooth bar, small enough for the bar's arithmetic.
    static constexpr int kBarSteps = 1'000'000;

    // Hidden, with its timer off, centred on the screen.
    explicit TProgressForm1(QWidget* owner);
    ~TProgressForm1() override;

    void Timer1Timer(QObject* sender);
    void Button1Click(QObject* sender);
    // The stop button: ends the whole run (the current file's output is removed, no further file starts).
    void Button2Click(QObject* sender);
    // The pause button: holds the run still, or lets it go on.
    void Button3Click(QObject* sender);
    bool paused() const { return paused_; }

    // Shows "input -> output" (names without folders) and repaints at once; the sizes are sampled from
    // these paths from now on.
    void showNames(const std::string& inputPath, const std::string& outputPath);
    // "52345KB -> 1234KB", and the time left after it once there is an estimate.
    static std::string sizesText(std::int64_t inputSize, std::int64_t outputSize, std::optional<int> secondsLeft);

    std::int64_t InputSize() const { return inputSize_; }
    std::int64_t OutputSize() const { return outputSize_; }

    // The run's view.
    void runStarted(int fileCount) override;
    void passStarted(const convert::PassStart& pass) override;
    void showPicture(const convert::Picture& picture) override;
    void showProgress(const convert::RunProgress& progress) override;
    void fileFinished(const convert::FileResult& result) override;
    void showMessage(const std::string& text) override;
    void beep() override;
    // Keeps the closing words for sayClosingWords.
    void showEnd(const convert::RunEnd& end) override;
    void runEnded() override;
    // Once the run has ended (the owner asks, while it still waits under this window): the messages not yet
    // shown, then the closing words (endMessages) with a desktop notification when no window of the
    // program is in front, and the closing beep.
    void sayClosingWords();
    // The program's question while the run goes on, the window stepping aside for its box; true for `yes`.
    bool ask(const std::string& text, const std::string& yes, const std::string& no);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    controls::TdxfProgressBar* ProgressBar1 = nullptr;
    controls::Panel* Panel1 = nullptr;
    controls::TPCVFadeButton* Button1 = nullptr;
    controls::Panel* Panel2 = nullptr;
    controls::TPCVFadeButton* Button2 = nullptr;
    controls::Panel* Panel3 = nullptr;
    controls::TPCVFadeButton* Button3 = nullptr;
    QTimer* Timer1 = nullptr;

Q_SIGNALS:
    // The user's requests, for the run's owner: cancel the file, stop the run, hold it or let it go on.
    void cancelRequested();
    void stopRequested();
    void pauseRequested(bool paused);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The run's window goes when the run ends, not before: no run goes on unseen.
    void closeEvent(QCloseEvent* event) override;
    // Escape cancels the file being converted, Shift+Escape stops the run, Space holds it or lets it go on.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreOnScreen();
    // The pause button and the sizes line as the run is: held or going on.
    void showPaused(bool paused);
    void showInFront();
    // What a screen reader hears: the window's name says what the run is doing now, and a change of it is
    // read out while the window is active; later news also comes as a notification, which a reader speaks
    // however often it comes (some read only the first change of a window's name).
    void tellReaders(const QString& news);
    // Out of the way of a box (the window stays on top of every other), back in front after it.
    void stepAsideFor(const std::function<void()>& box);
    // The run's messages, one box after the other.
    void showPendingMessages();

    std::string inputPath_;
    std::string outputPath_; // the file whose size is shown: the one the encoder writes
    std::int64_t inputSize_ = 0;
    std::int64_t outputSize_ = 0;
    std::optional<int> secondsLeft_;
    bool paused_ = false;
    int stepsPerFile_ = 1;
    std::deque<std::string> pendingMessages_;
    bool showingMessages_ = false;
    std::optional<convert::RunEnd> end_;
    QString fileNews_; // which file is being converted, as the window's name says it
    controls::ReaderNews* news_ = nullptr;
    bool toldFirst_ = false; // the first news is heard with the window itself
};

} // namespace windows
