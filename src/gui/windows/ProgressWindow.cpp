#include "gui/windows/ProgressWindow.h"
#include "gui/windows/WindowStyle.h"

#include "gui/controls/Accessibility.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/Panel.h"
#include "core/convert/BatchRun.h"
#include "core/platform/FileOps.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Shell.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"
#include "gui/platform/WindowDrag.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using platform::qs;
using platform::ColorCode;
using platform::toQColor;

namespace windows {

using namespace convert;

namespace {

constexpr const char* kCancelHint = QT_TRANSLATE_NOOP("ProgressWindow", " ｷｬﾝｾﾙ (Esc)");
constexpr const char* kStopHint = QT_TRANSLATE_NOOP("ProgressWindow", " 全部中止 (Shift+Esc)");
constexpr const char* kPauseHint = QT_TRANSLATE_NOOP("ProgressWindow", " 一時停止 (Space)");
constexpr const char* kResumeHint = QT_TRANSLATE_NOOP("ProgressWindow", " 再開 (Space)");
constexpr const char* kWindowTitle = QT_TRANSLATE_NOOP("ProgressWindow", "変換中");
constexpr const char* kPausedNews = QT_TRANSLATE_NOOP("ProgressWindow", "一時停止中");
constexpr const char* kGoingOnNews = QT_TRANSLATE_NOOP("ProgressWindow", "再開しました");
const QString kPauseCaption = QStringLiteral("‖");
const QString kResumeCaption = QStringLiteral("▶");
// Labels end before the window's right edge, whatever their text; the name line before the corner
// buttons.
constexpr int kLabelRightLimit = 396;
constexpr int kNameRightLimit = 324; // left of the pause button
constexpr int kSizesTop = 32;

void setColors(QWidget* widget, ColorCode text, ColorCode background)
{
    setTextColor(widget, text);
    setBackground(widget, background);
}

// Grey on the surface, as wide as the design's text.
QLabel* makeLabel(QWidget* parent, const char* designText, int left, int top)
{
    auto* label = windows::makeLabel(parent, QString::fromUtf8(designText), QRect(left, top, 0, 14),
                                     platform::tahomaFont(12, true), kTextGray);
    setBackground(label, kSurface);
    label->setAutoFillBackground(true);
    label->setTextFormat(Qt::PlainText); // a name is shown as it is, never as markup
    // As tall as the font really is, or descenders ("g", "_") are cut off.
    label->resize(label->sizeHint().width(), label->fontMetrics().height());
    return label;
}

// "input -> output" in `width` pixels: a name that does not fit loses its middle, so its start and its
// extension stay readable; each name gets half the room, and what a short one leaves goes to the other.
QString nameLine(const QFontMetrics& metrics, const QString& input, const QString& output, int width)
{
    const QString arrow = QStringLiteral(" -> ");
    const QString whole = input + arrow + output;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const int room = std::max(0, width - metrics.horizontalAdvance(arrow));
    const int forInput = std::max(room / 2, room - metrics.horizontalAdvance(output));
    const QString shortInput = metrics.elidedText(input, Qt::ElideMiddle, forInput);
    const QString shortOutput = metrics.elidedText(output, Qt::ElideMiddle, room - metrics.horizontalAdvance(shortInput));
    return shortInput + arrow + shortOutput;
}

// Labels keep their left edge and grow or shrink with their text.
void setLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(std::min(label->sizeHint().width(), kLabelRightLimit - label->x()), label->height());
}

// The grey square at the window's top edge that holds one of its small buttons.
controls::Panel* makeCornerPanel(QWidget* window, int left)
{
    auto* panel = new controls::Panel(window);
    panel->setGeometry(left, 4, 20, 20);
    panel->SetBevelOuter(controls::bvNone);
    panel->SetColor(platform::clGray);
    return panel;
}

controls::TPCVFadeButton* makeCornerButton(controls::Panel* panel, const QString& caption, int fontSize, const QString& hint)
{
    auto* button = new controls::TPCVFadeButton(panel);
    button->setGeometry(0, 0, 20, 20);
    button->setFont(platform::tahomaFont(fontSize, true));
    button->SetCaption(caption);
    controls::setProgramButtonLook(*button, platform::clSilver, true, 1);
    button->setToolTip(hint);
    return button;
}

QImage toImage(const Picture& picture)
{
    return QImage(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888).copy();
}

} // namespace

TProgressForm1::TProgressForm1(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressForm1"));
    setWindowTitle(qs(platform::translated("ProgressWindow", kWindowTitle)));
    setAccessibleName(windowTitle());
    // The main window waits under it as a whole: no control of it reacts, none is disabled one by one.
    setWindowModality(Qt::WindowModal);
    setFixedSize(401, 72);
    news_ = new controls::ReaderNews(this);
    setFont(platform::gothicFont(12));
    setColors(this, platform::clBlack, platform::clBlack);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setGeometry(6, 6, 80, 60);
    Image1->setScaledContents(true);

    // The name line sits right above the sizes, however tall the font.
    Label2 = makeLabel(this, "0KB -> 0KB", 96, kSizesTop);
    Label1 = makeLabel(this, "***.*** -> ***.***", 96, 0);
    Label1->move(96, kSizesTop - Label1->height());

    ProgressBar1 = new controls::TdxfProgressBar(this);
    ProgressBar1->setGeometry(92, 48, 300, 15);
    ProgressBar1->SetStyle(controls::sExSolid);
    ProgressBar1->SetOrientation(controls::orHorizontal);
    ProgressBar1->SetBeginColor(platform::clGray);
    ProgressBar1->SetEndColor(platform::clWhite);
    ProgressBar1->SetMin(0);
    ProgressBar1->SetMax(10);
    ProgressBar1->SetPosition(0);
    ProgressBar1->SetStep(1);
    ProgressBar1->SetShowText(true);
    ProgressBar1->SetShowTextStyle(controls::stsPercent);
    ProgressBar1->SetBevelOuter(controls::bvLowered);
    ProgressBar1->SetBarBevelOuter(controls::bvNone);
    ProgressBar1->SetTransparentGlyph(true);
    ProgressBar1->setFont(platform::gothicFont(11));
    // Black on the grey-to-white fill, light on the black rest (the bar picks it): grey read 2.4:1 there.
    setColors(ProgressBar1, platform::clBlack, platform::clBlack);
    ProgressBar1->Loaded();
    ProgressBar1->setAccessibleName(qs(platform::translated("ProgressWindow", "変換の進み具合")));

    Panel1 = makeCornerPanel(this, 376);
    Button1 = makeCornerButton(Panel1, QStringLiteral("×"), 12, qs(platform::translated("ProgressWindow", kCancelHint)));
    Button1->SetTag(1);
    connect(Button1, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button1Click(Button1); }));
    // Beside the cancel button: stops the whole run, where × cancels only the file being converted.
    Panel2 = makeCornerPanel(this, 352);
    Button2 = makeCornerButton(Panel2, QStringLiteral("■"), 10, qs(platform::translated("ProgressWindow", kStopHint)));
    connect(Button2, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button2Click(Button2); }));
    // Beside the stop button: holds the whole run still, the encoder and the time left with it.
    Panel3 = makeCornerPanel(this, 328);
    Button3 = makeCornerButton(Panel3, kPauseCaption, 10, qs(platform::translated("ProgressWindow", kPauseHint)));
    connect(Button3, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button3Click(Button3); }));
    // From the harmless to the final: a Space on whichever has the focus never ends work unasked.
    setTabOrder(Button3, Button2);
    setTabOrder(Button2, Button1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });

    new platform::WindowDrag(this); // no title bar: the surface moves the window
    centreOnScreen();
}

TProgressForm1::~TProgressForm1() = default;

void TProgressForm1::centreOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move(desktop.left() + (desktop.width() - width()) / 2, desktop.top() + (desktop.height() - height()) / 2);
    }
}

void TProgressForm1::showNames(const std::string& inputPath, const std::string& outputPath)
{
    inputPath_ = inputPath;
    outputPath_ = outputPath;
    const QString line = nameLine(Label1->fontMetrics(), qs(platform::extractFileName(inputPath)),
                                  qs(platform::extractFileName(outputPath)), kNameRightLimit - Label1->x());
    Label1->setText(line);
    Label1->resize(std::min(Label1->sizeHint().width(), kNameRightLimit - Label1->x()), Label1->height());
    repaint();
}

std::string TProgressForm1::sizesText(std::int64_t inputSize, std::int64_t outputSize, std::optional<int> secondsLeft)
{
    // A missing file counts -1 bytes, which shows as 0KB.
    std::string text = std::to_string(inputSize / 1000) + "KB -> " + std::to_string(outputSize / 1000) + "KB";
    if (secondsLeft)
        text += platform::withArgs(platform::translated("ProgressWindow", "  残り %1"), {formatTimeLeft(*secondsLeft)});
    return text;
}

void TProgressForm1::Timer1Timer(QObject*)
{
    try {
        inputSize_ = platform::fileSize(inputPath_);
        outputSize_ = platform::fileSize(outputPath_);
        std::string text = sizesText(inputSize_, outputSize_, paused_ ? std::nullopt : secondsLeft_);
        if (paused_)
            text += platform::translated("ProgressWindow", "  一時停止中");
        setLabelText(Label2, qs(text));
    } catch (...) {
        // Sampling is only a display: the label keeps its last text.
    }
}

void TProgressForm1::Button1Click(QObject*)
{
    showPaused(false); // a cancel lets a held run go on
    Q_EMIT cancelRequested();
}

void TProgressForm1::Button2Click(QObject*)
{
    showPaused(false); // so does a stop
    Q_EMIT stopRequested();
}

void TProgressForm1::Button3Click(QObject*)
{
    showPaused(!paused_);
    Q_EMIT pauseRequested(paused_);
}

void TProgressForm1::showPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    Button3->SetCaption(paused_ ? kResumeCaption : kPauseCaption);
    Button3->setToolTip(qs(platform::translated("ProgressWindow", paused_ ? kResumeHint : kPauseHint)));
    Timer1Timer(Timer1); // the sizes line says so at once
    tellReaders(qs(platform::translated("ProgressWindow", paused_ ? kPausedNews : kGoingOnNews)) + QStringLiteral(": ") + fileNews_);
}

void TProgressForm1::tellReaders(const QString& news)
{
    if (news == accessibleName())
        return;
    setAccessibleName(news);
    controls::announceNameChange(this);
    if (std::exchange(toldFirst_, true))
        news_->tell(news);
}

void TProgressForm1::showInFront()
{
    show();
    activateWindow(); // its keys (Escape, Space) work while it is up
}

void TProgressForm1::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (event->modifiers() & Qt::ShiftModifier)
            platform::runGuarded([this] { Button2Click(Button2); });
        else
            platform::runGuarded([this] { Button1Click(Button1); });
        break;
    case Qt::Key_Space:
        platform::runGuarded([this] { Button3Click(Button3); });
        break;
    default:
        base::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TProgressForm1::runStarted(int fileCount)
{
    stepsPerFile_ = std::max(1, kBarSteps / std::max(1, fileCount));
    ProgressBar1->SetMax(fileCount * stepsPerFile_);
    ProgressBar1->SetPosition(0);
    showInFront();
    Button3->setFocus();
    Timer1->start();
}

void TProgressForm1::passStarted(const PassStart& pass)
{
    showNames(pass.inputPath, pass.outputPath);
    fileNews_ = qs(platform::withArgs(platform::translated("ProgressWindow", "%1/%2 %3"),
                                      {std::to_string(pass.fileIndex + 1), std::to_string(pass.fileCount),
                                       platform::extractFileName(pass.inputPath)}));
    if (pass.passes > 1)
        fileNews_ += qs(platform::withArgs(platform::translated("ProgressWindow", " (%1/%2 パス)"),
                                           {std::to_string(pass.pass), std::to_string(pass.passes)}));
    tellReaders(windowTitle() + QStringLiteral(": ") + fileNews_);
    if (!pass.writingPath.empty())
        outputPath_ = pass.writingPath; // the result grows under its temporary name
    Timer1Timer(Timer1); // this file's sizes at once: a file that fails at once never shows the last one's
}

void TProgressForm1::showPicture(const Picture& picture)
{
    if (picture.empty())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(toImage(picture)));
}

void TProgressForm1::showProgress(const RunProgress& progress)
{
    // Whole files exactly, and the current file in steps cut down, so a file never shows done early.
    const int withinFile = int(progress.fileFraction * stepsPerFile_);
    ProgressBar1->SetPosition(progress.filesDone * stepsPerFile_ + std::min(withinFile, stepsPerFile_));
    secondsLeft_ = progress.secondsLeft;
}

void TProgressForm1::fileFinished(const FileResult& result)
{
    // The result has its name now: its size is read there until the next pass starts.
    if (!result.outputPath.empty())
        outputPath_ = result.outputPath;
}

void TProgressForm1::stepAsideFor(const std::function<void()>& box)
{
    // The window stays on top of every other: a box under it would go unseen while it waits for its answer.
    const bool shown = isVisible();
    hide();
    box();
    if (shown && Timer1->isActive())
        showInFront(); // the box gave the activation to its owner: the keys come back here
}

void TProgressForm1::showMessage(const std::string& text)
{
    pendingMessages_.push_back(text);
    QTimer::singleShot(0, this, [this] { platform::runGuarded([this] { showPendingMessages(); }); });
}

void TProgressForm1::showPendingMessages()
{
    if (showingMessages_)
        return; // the box shown now is followed by the others
    showingMessages_ = true;
    while (!pendingMessages_.empty()) {
        const std::string text = std::move(pendingMessages_.front());
        pendingMessages_.pop_front();
        stepAsideFor([&text] { platform::showMessage(text); });
    }
    showingMessages_ = false;
}

bool TProgressForm1::ask(const std::string& text, const std::string& yes, const std::string& no)
{
    bool answer = false;
    stepAsideFor([&] { answer = platform::askQuestion(text, yes, no); });
    return answer;
}

void TProgressForm1::beep() { platform::shell().beep(); }

void TProgressForm1::showEnd(const RunEnd& end) { end_ = end; }

void TProgressForm1::sayClosingWords()
{
    showPendingMessages();
    if (!end_ || end_->stopped)
        return;
    const RunEnd& end = *end_;
    const bool programInFront = QApplication::activeWindow() != nullptr;
    hide(); // the run is over: its window no longer covers what comes
    // Before any box, which would wait for the user the notification is meant to reach.
    if (!programInFront)
        platform::shell().notify(platform::translated("BatchRun", kEndNotificationSummary), endNotificationBody(end),
                                 {platform::translated("BatchRun", kOpenDestinationCaption), [folder = end.destinationFolder] { platform::openFolder(folder); }});
    for (const std::string& text : endMessages(end))
        platform::showMessage(text);
    beep();
}

void TProgressForm1::runEnded() { Timer1->stop(); }

void TProgressForm1::closeEvent(QCloseEvent* event) { event->ignore(); }

void TProgressForm1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Shape0, the light surface with its black outline, and Shape1, the black frame with a white
    // outline around the thumbnail.
    painter.setPen(Qt::black);
    painter.setBrush(toQColor(kSurface));
    painter.drawRect(0, 0, 399, 71);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::black);
    painter.drawRect(5, 5, 81, 61);
}

} // namespace windows
