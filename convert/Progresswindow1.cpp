/*
 * Builds the progress window's controls by hand at fixed pixel positions, draws its light surface
 * and thumbnail frame, samples the current input and output file sizes on each timer tick, and
 * lets the cancel button stop the running encoder. The window only reads the RunState it was
 * given, taking the paths and the encoder's process id afresh at each tick or click. The cancel
 * result goes back to the run through the button's Tag, the keep mark, and through
 * encoderStopped_. PrepareForEncoder resets both before each encoder start.
 */
#include "convert/Progresswindow1.h"

#include "controls/Dxfprogressbar.h"
#include "controls/Panel.h"
#include "controls/Pcvfadebutton.h"
#include "platform/FileOps.h"
#include "platform/Fonts.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/WindowDrag.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using platform::qs;
using platform::TColor;
using platform::toQColor;

namespace {

constexpr TColor kSurface = platform::rgb(235, 235, 235);
constexpr TColor kTextGray = platform::rgb(70, 70, 70);

void setColors(QWidget* widget, TColor text, TColor background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, toQColor(text));
    palette.setColor(QPalette::Window, toQColor(background));
    widget->setPalette(palette);
}

// The height is fixed at 14 pixels and the width follows the design text until setLabelText
// replaces it.
QLabel* makeLabel(QWidget* parent, const char* designText, int left, int top)
{
    auto* label = new QLabel(parent);
    label->setFont(platform::tahomaFont(12, true));
    setColors(label, kTextGray, kSurface);
    label->setAutoFillBackground(true);
    label->move(left, top);
    label->setText(QString::fromUtf8(designText));
    label->resize(label->sizeHint().width(), 14);
    return label;
}

// Labels keep their left edge and grow or shrink with their text.
void setLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
}

} // namespace

TProgressForm1::TProgressForm1(const RunState& state, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), state_(state)
{
    setObjectName(QStringLiteral("ProgressForm1"));
    setFixedSize(401, 72);
    setFont(platform::gothicFont(12));
    // Black behind everything; paintEvent then draws the light surface and the thumbnail frame
    // over it.
    setColors(this, platform::clBlack, platform::clBlack);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setGeometry(6, 6, 80, 60);
    // A picture of any size is stretched to fill the 80 x 60 area inside the frame that paintEvent
    // draws at (5,5).
    Image1->setScaledContents(true);

    Label1 = makeLabel(this, "***.*** -> ***.***", 96, 20);
    Label2 = makeLabel(this, "0KB -> 0KB", 96, 32);

    ProgressBar1 = new TdxfProgressBar(this);
    ProgressBar1->setGeometry(92, 48, 300, 15);
    ProgressBar1->SetStyle(sExSolid);
    ProgressBar1->SetOrientation(orHorizontal);
    ProgressBar1->SetBeginColor(platform::clGray);
    ProgressBar1->SetEndColor(platform::clWhite);
    ProgressBar1->SetMin(0);
    ProgressBar1->SetMax(10);
    ProgressBar1->SetPosition(0);
    ProgressBar1->SetStep(1);
    ProgressBar1->SetShowText(true);
    ProgressBar1->SetShowTextStyle(stsPercent);
    ProgressBar1->SetBevelOuter(bvLowered);
    ProgressBar1->SetBarBevelOuter(bvNone);
    ProgressBar1->SetTransparentGlyph(true);
    ProgressBar1->setFont(platform::gothicFont(11));
    setColors(ProgressBar1, kTextGray, platform::clBlack);
    ProgressBar1->Loaded();

    Panel1 = new TPanel(this);
    Panel1->setGeometry(376, 4, 20, 20);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetColor(platform::clGray);

    Button1 = new TPCVFadeButton(Panel1);
    Button1->setGeometry(0, 0, 20, 20);
    Button1->setFont(platform::tahomaFont(12, true));
    Button1->SetCaption(QStringLiteral("×"));
    setProgramButtonLook(*Button1, platform::clSilver, true, 1);
    Button1->setToolTip(QStringLiteral(" ｷｬﾝｾﾙ"));
    // Tag 1 is the starting keep mark that KeepMark reads.
    Button1->SetTag(1);
    // Both handlers take the sender as an argument and ignore it.
    connect(Button1, &TPCVFadeButton::clicked, this, [this] { Button1Click(Button1); });

    Timer1 = new QTimer(this);
    // The timer is created stopped, so no sampling happens until something starts it.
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
        // A 1920 x 1080 screen gives left (1920 - 401) / 2 = 759 and top (1080 - 72) / 2 = 504,
        // each offset by the screen's origin. Without a primary screen the window stays where it
        // is.
        move(desktop.left() + (desktop.width() - width()) / 2, desktop.top() + (desktop.height() - height()) / 2);
    }
}

int TProgressForm1::KeepMark() const { return Button1->Tag(); }

void TProgressForm1::SetKeepMark(int value) { Button1->SetTag(value); }

void TProgressForm1::PrepareForEncoder()
{
    SetKeepMark(1);
    encoderStopped_ = false;
}

void TProgressForm1::ShowNames(const std::string& inputPath, const std::string& outputPath)
{
    setLabelText(Label1, qs(platform::extractFileName(inputPath) + " -> " + platform::extractFileName(outputPath)));
    repaint();
}

void TProgressForm1::Timer1Timer(QObject*)
{
    try {
        // Both sizes are stored before the label changes, so InputSize and OutputSize return the
        // latest sample. Dividing by 1000 truncates, so 1999 bytes shows as 1KB.
        inputSize_ = platform::fileSize(state_.CurrentInputPath);
        outputSize_ = platform::fileSize(state_.CurrentOutputPath);
        // A file that cannot be opened counts -1 bytes, which shows as 0KB.
        setLabelText(Label2, QString::number(inputSize_ / 1000) + QStringLiteral("KB -> ") +
                                 QString::number(outputSize_ / 1000) + QStringLiteral("KB"));
    } catch (...) {
        // Sampling is only a display: the label keeps its last text.
    }
}

// A stop request that is sent keeps the mark at 1 and records encoderStopped_. stopProcess returns
// right after the first signal, so the encoder may still be ending. A request that cannot be sent
// sets the mark to 0, deleting the output once the encoder ends, and tells the user.
void TProgressForm1::Button1Click(QObject*)
{
    if (platform::stopProcess(state_.EncoderProcess.processId)) {
        SetKeepMark(1);
        encoderStopped_ = true;
        return;
    }
    SetKeepMark(0);
    platform::showMessage("変換を中止できませんでした。");
}

void TProgressForm1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Shape0, the light surface with its black outline, and Shape1, the black frame with a white
    // outline around the thumbnail.
    painter.setPen(Qt::black);
    // The surface is drawn first and the thumbnail frame after it, because both are filled and the
    // later fill covers the earlier one.
    painter.setBrush(toQColor(kSurface));
    painter.drawRect(0, 0, 399, 71);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::black);
    painter.drawRect(5, 5, 81, 61);
}
