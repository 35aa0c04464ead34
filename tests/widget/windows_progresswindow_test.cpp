// The progress window: names, sizes and the time left, the bar, the thumbnail, the cancel button and its
// place on the screen.

#include "gui/controls/FadeButton.h"
#include "gui/controls/GradientProgressBar.h"
#include "gui/controls/Panel.h"
#include "gui/windows/ProgressWindow.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingShell.h"
#include "tests/support/TempDir.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

using namespace controls;
using namespace convert;
using namespace windows;

using namespace std::chrono_literals;

namespace {

std::string sizedFile(const TempDir& dir, const std::string& name, std::uintmax_t size)
{
    { std::ofstream(dir.file(name), std::ios::binary); }
    std::filesystem::resize_file(dir.file(name), size); // sparse: no disk used
    return dir.file(name);
}

QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

} // namespace

TEST(TProgressForm1, WindowAndControlsAtTheirPlaces)
{
    QWidget owner;
    TProgressForm1 form(&owner);
    EXPECT_EQ(form.size(), QSize(401, 72));
    EXPECT_TRUE(form.isWindow());
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.parent(), &owner);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);

    struct Place {
        QWidget* widget;
        QRect rect;
    };
    for (const Place& p : {Place{form.Image1, {6, 6, 80, 60}}, Place{form.ProgressBar1, {92, 48, 300, 15}},
                           Place{form.Panel1, {376, 4, 20, 20}}, Place{form.Button1, {0, 0, 20, 20}}})
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->metaObject()->className();
    EXPECT_EQ(form.Label1->x(), 96);
    EXPECT_EQ(form.Label1->geometry().bottom() + 1, 32); // right above the sizes, whole
    EXPECT_EQ(form.Label2->pos(), QPoint(96, 32));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("***.*** -> ***.***"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("0KB -> 0KB"));
    EXPECT_EQ(form.Button1->Caption(), QStringLiteral("×"));
    EXPECT_EQ(form.Button1->Color(), platform::clSilver);
    EXPECT_EQ(form.Button1->toolTip(), QStringLiteral(" ｷｬﾝｾﾙ (Esc)"));
    EXPECT_EQ(form.Button1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form.ProgressBar1->Style(), sExSolid);
    EXPECT_EQ(form.ProgressBar1->Orientation(), orHorizontal);
    EXPECT_TRUE(form.ProgressBar1->ShowText());
    EXPECT_EQ(form.ProgressBar1->Max(), 10);
    EXPECT_EQ(form.ProgressBar1->Step(), 1);

    // Drawn: the light surface in its black outline, the thumbnail frame, the black strip at the right.
    const QImage picture = form.grab().toImage();
    EXPECT_EQ(pixel(picture, 0, 0), 0x000000u);
    EXPECT_EQ(pixel(picture, 200, 2), 0xEBEBEBu);
    EXPECT_EQ(pixel(picture, 5, 30), 0xFFFFFFu);
    EXPECT_EQ(pixel(picture, 40, 30), 0x000000u); // no thumbnail yet: the frame's black fill
    EXPECT_EQ(pixel(picture, 400, 30), 0x000000u);
    EXPECT_EQ(pixel(picture, 93, 49), 0x000000u); // the empty bar shows the window's black
    EXPECT_EQ(pixel(picture, 379, 20), 0xC0C0C0u); // the silver cancel button in its grey border
    EXPECT_EQ(pixel(picture, 376, 4), 0x808080u);
}

TEST(TProgressForm1, CentredEveryTimeItIsCreated)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint centred(screen.left() + (screen.width() - 401) / 2, screen.top() + (screen.height() - 72) / 2);
    for (int i = 0; i < 2; ++i) {
        TProgressForm1 form(nullptr);
        EXPECT_EQ(form.pos(), centred) << "window " << i;
        form.move(3, 3); // the next one is centred again
    }
}

TEST(TProgressForm1, TimerShowsSizesInThousandsOfBytes)
{
    TempDir dir;
    struct Case {
        std::uintmax_t input;
        std::optional<std::uintmax_t> output;
        const char* text;
    };
    const Case cases[] = {
        {52'345'678, 1'234'999, "52345KB -> 1234KB"},
        {999, std::nullopt, "0KB -> 0KB"},     // below 1000 bytes, and a missing output
        {3'000'000'000ULL, 2'500'000'000ULL, "3000000KB -> 2500000KB"}, // past the signed 32-bit range
        {5'000'000'123ULL, 4'294'967'296ULL, "5000000KB -> 4294967KB"}, // past 4 GB: not cut
    };
    for (const Case& c : cases) {
        const std::string input = sizedFile(dir, "in.avi", c.input);
        std::filesystem::remove(dir.file("out.mp4"));
        if (c.output)
            sizedFile(dir, "out.mp4", *c.output);
        TProgressForm1 form(nullptr);
        form.showNames(input, dir.file("out.mp4"));
        form.Timer1Timer(form.Timer1);
        EXPECT_EQ(form.Label2->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(form.InputSize(), std::int64_t(c.input));
    }
}

// The output grows under its temporary name and keeps its size once it is given its own.
TEST(TProgressForm1, TheOutputsSizeFollowsItFromItsTemporaryNameToItsOwn)
{
    TempDir dir;
    const std::string input = sizedFile(dir, "in.avi", 9'000);
    const std::string writing = sizedFile(dir, ".out.mp4.velmora-x", 2'000);
    TProgressForm1 form(nullptr);
    form.passStarted({0, 1, 1, 1, input, dir.file("out.mp4"), writing});
    form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.Label2->text(), QStringLiteral("9KB -> 2KB"));
    std::filesystem::rename(writing, dir.file("out.mp4"));
    FileResult result;
    result.inputPath = input;
    result.outputPath = dir.file("out.mp4");
    form.fileFinished(result);
    form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.Label2->text(), QStringLiteral("9KB -> 2KB"));
}

// A file that fails at once (it cannot be read) shows its own sizes, never the last file's.
TEST(TProgressForm1, EachPassShowsItsOwnFilesSizesAtOnce)
{
    TempDir dir;
    TProgressForm1 form(nullptr);
    form.passStarted({0, 2, 1, 1, sizedFile(dir, "big.avi", 325'000), dir.file("big.mp4"), sizedFile(dir, ".big.mp4.velmora-x", 2'000)});
    EXPECT_EQ(form.Label2->text(), QStringLiteral("325KB -> 2KB"));
    form.passStarted({1, 2, 1, 1, dir.file("unreadable.avi"), dir.file("unreadable.mp4"), dir.file(".unreadable.mp4.velmora-y")});
    EXPECT_EQ(form.Label2->text(), QStringLiteral("0KB -> 0KB"));
}

TEST(TProgressForm1, SizesNeverBlockOnAFifo)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TProgressForm1 form(nullptr);
    form.showNames(fifo, dir.file("out.mp4"));
    form.Timer1Timer(form.Timer1); // opening the FIFO would wait for a writer for good
    EXPECT_EQ(form.Label2->text(), QStringLiteral("0KB -> 0KB"));
}

TEST(TProgressForm1, TimerTicksOncePerSecondWhileARunIsShown)
{
    TempDir dir;
    TProgressForm1 form(nullptr);
    form.showNames(sizedFile(dir, "in.avi", 7000), dir.file("out.mp4"));
    form.runStarted(1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EVENTUALLY(form.Label2->text() == QStringLiteral("7KB -> 0KB"), timing::kPatienceMs);
    form.runEnded();
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST(TProgressForm1, TimeLeftFollowsTheSizes)
{
    struct Case {
        std::optional<int> secondsLeft;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "52345KB -> 1234KB"}, // no estimate yet: the sizes alone
        {135, "52345KB -> 1234KB  残り 2:15"},
        {5, "52345KB -> 1234KB  残り 0:05"},
        {3735, "52345KB -> 1234KB  残り 1:02:15"},
        {0, "52345KB -> 1234KB  残り 0:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TProgressForm1::sizesText(52'345'678, 1'234'999, c.secondsLeft), c.text);

    // The window shows the run's last estimate at its next tick, in the label's font, inside the window.
    TempDir dir;
    TProgressForm1 form(nullptr);
    form.showNames(sizedFile(dir, "in.avi", 5'000'000'123ULL), sizedFile(dir, "out.mp4", 4'294'967'296ULL));
    RunProgress progress;
    progress.fileCount = 1;
    progress.secondsLeft = 3735;
    form.showProgress(progress);
    form.Timer1Timer(form.Timer1);
    EXPECT_EQ(form.Label2->text(), QStringLiteral("5000000KB -> 4294967KB  残り 1:02:15"));
    EXPECT_EQ(form.Label2->font(), form.Label1->font());
    EXPECT_EQ(form.Label2->pos(), QPoint(96, 32));
    EXPECT_LE(form.Label2->geometry().right(), 396);
    EXPECT_LT(form.Label2->geometry().bottom(), form.ProgressBar1->geometry().top());
}

TEST(TProgressForm1, NameLineWholeAndClearOfTheCancelButton)
{
    // Short names show whole; long ones lose their middles, keep their starts and extensions, and end
    // before the corner buttons. The line is as tall as its font, so "g" and "_" keep their bottoms.
    struct Case {
        const char* input;
        const char* output;
        const char* start; // what the line begins with
        const char* end;   // and ends with
    };
    const Case cases[] = {
        {"/video/my clip.avi", "/out/my clip.mp4", "my clip.avi -> ", "my clip.mp4"},
        {"/video/a_very_long_recording_of_the_long_evening_gathering_2026.avi", "/out/short.mp4", "a_very",
         ".avi -> short.mp4"},
        {"/video/another_quite_long_name_for_a_long_holiday_clip.mkv",
         "/out/another_quite_long_name_for_a_long_holiday_clip (2).mp4", "anoth", ").mp4"},
    };
    for (const Case& c : cases) {
        TProgressForm1 form(nullptr);
        form.passStarted({0, 1, 1, 1, c.input, c.output, {}});
        const QString text = form.Label1->text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.end))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" -> "))) << text.toStdString();
        EXPECT_EQ(text.contains(QChar(0x2026)), std::string(c.input).size() > 30) << text.toStdString();
        EXPECT_GE(form.Label1->width(), form.Label1->fontMetrics().horizontalAdvance(text));
        EXPECT_LT(form.Label1->geometry().right(), std::min({form.Panel1->x(), form.Panel2->x(), form.Panel3->x()}));
        EXPECT_GE(form.Label1->height(), form.Label1->fontMetrics().height());
        EXPECT_LE(form.Label1->geometry().bottom(), form.Label2->y() - 1);
    }
}

// A name that looks like markup is shown as it is written, not as a bold "x" (a name holds no "/").
TEST(TProgressForm1, ANameIsShownAsText)
{
    TProgressForm1 form(nullptr);
    form.passStarted({0, 1, 1, 1, "/video/<b>x.avi", "/out/<i>x.mp4", {}});
    const QString line = QStringLiteral("<b>x.avi -> <i>x.mp4");
    EXPECT_EQ(form.Label1->text(), line);
    EXPECT_GE(form.Label1->width(), form.Label1->fontMetrics().horizontalAdvance(line)) << "laid out as the text itself";
}

TEST(TProgressForm1, BarShowsTheWholeRunInFineSteps)
{
    // The text is the percentage of the whole run; the bar's own rounding (halves to even) still holds
    // at whole files.
    struct Case {
        int files;
        int filesDone;
        double fileFraction;
        const char* text;
    };
    const Case cases[] = {
        {4, 0, 0.0, "0 %"},    {4, 3, 0.0, "75 %"},  {8, 1, 0.0, "12 %"},   {8, 3, 0.0, "38 %"},
        {1, 0, 0.5, "50 %"},   {1, 0, 0.999, "100 %"}, {2, 0, 0.25, "12 %"}, {2, 1, 0.75, "88 %"},
        {3, 1, 0.5, "50 %"},   {4, 4, 0.0, "100 %"}, {200, 199, 0.5, "100 %"}, {7, 2, 0.0, "29 %"},
    };
    for (const Case& c : cases) {
        TProgressForm1 form(nullptr);
        form.runStarted(c.files);
        RunProgress progress;
        progress.fileCount = c.files;
        progress.filesDone = c.filesDone;
        progress.fileFraction = c.fileFraction;
        form.showProgress(progress);
        EXPECT_EQ(form.ProgressBar1->barText(), QString::fromUtf8(c.text)) << c.files << " " << c.filesDone << " " << c.fileFraction;
        EXPECT_EQ(form.ProgressBar1->Min(), 0);
        // The fill: whole files are exact; a file never shows done before it is.
        const double shown = double(form.ProgressBar1->Position()) / form.ProgressBar1->Max();
        EXPECT_LE(shown, progress.fraction());
        EXPECT_NEAR(shown, progress.fraction(), 1e-5);
    }
    // The look stays: the same grey-to-white gradient, only finer.
    TProgressForm1 form(nullptr);
    form.runStarted(3);
    RunProgress progress;
    progress.fileCount = 3;
    progress.fileFraction = 0.5;
    form.showProgress(progress);
    const QImage bar = form.ProgressBar1->grab().toImage();
    const int edge = 2 + 296 / 6; // half of the first of three files
    EXPECT_EQ(pixel(bar, 2, 7), 0x808080u);
    EXPECT_EQ(pixel(bar, edge - 1, 3), 0x010101u * unsigned(128 + 127 * (edge - 3) / 296));
    EXPECT_EQ(pixel(bar, edge + 1, 3), 0x000000u);
}

TEST(TProgressForm1, ShowsAndClearsThePicture)
{
    TProgressForm1 form(nullptr);
    Picture red{2, 1, {255, 0, 0, 255, 0, 0}};
    form.showPicture(red);
    ASSERT_FALSE(form.Image1->pixmap().isNull());
    EXPECT_EQ(form.Image1->pixmap().toImage().pixelColor(1, 0), QColor(255, 0, 0));
    const QImage drawn = form.grab().toImage();
    EXPECT_EQ(pixel(drawn, 46, 36), 0xFF0000u); // stretched over the 80 x 60 thumbnail
    form.showPicture({});
    EXPECT_TRUE(form.Image1->pixmap().isNull());
}

TEST(TProgressForm1, CancelButtonAsksTheRunsOwner)
{
    RecordingShell shell;
    TProgressForm1 form(nullptr);
    form.show();
    int asked = 0;
    QObject::connect(&form, &TProgressForm1::cancelRequested, [&] { ++asked; });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shell.events.empty());
}

TEST(TProgressForm1, KeysAndThePauseButtonAskTheRunsOwner)
{
    // Escape cancels the file, Shift+Escape stops the run, Space and the pause button hold it and let it go.
    RecordingShell shell;
    TProgressForm1 form(nullptr);
    form.runStarted(1);
    std::vector<std::string> asked;
    QObject::connect(&form, &TProgressForm1::cancelRequested, [&] { asked.push_back("cancel"); });
    QObject::connect(&form, &TProgressForm1::stopRequested, [&] { asked.push_back("stop"); });
    QObject::connect(&form, &TProgressForm1::pauseRequested, [&](bool paused) { asked.push_back(paused ? "hold" : "go on"); });
    QTest::keyClick(&form, Qt::Key_Escape);
    QTest::keyClick(&form, Qt::Key_Escape, Qt::ShiftModifier);
    // Space goes where the focus is: on the pause button when the run starts, never on cancel or stop.
    EXPECT_EQ(form.focusWidget(), form.Button3);
    QTest::keyClick(form.focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(form.paused());
    EXPECT_EQ(form.Button3->Caption(), QStringLiteral("▶"));
    EXPECT_TRUE(form.Label2->text().endsWith(QStringLiteral("一時停止中"))) << form.Label2->text().toStdString();
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    EXPECT_FALSE(form.paused());
    EXPECT_EQ(form.Button3->Caption(), QStringLiteral("‖"));
    // A cancel lets a held run go on: the window says so, and the next Space holds it again.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.paused());
    EXPECT_EQ(form.Button3->Caption(), QStringLiteral("‖"));
    EXPECT_FALSE(form.Label2->text().endsWith(QStringLiteral("一時停止中"))) << form.Label2->text().toStdString();
    EXPECT_EQ(asked, (std::vector<std::string>{"cancel", "stop", "hold", "go on", "hold", "cancel"}));
    EXPECT_TRUE(shell.events.empty());
}

TEST(TProgressForm1, StepsAsideForEveryBoxAndGoesAtTheEnd)
{
    // It stays on top of every window: a box it covered would wait unseen for its answer.
    struct WatchingShell : RecordingShell {
        QWidget* watched = nullptr;
        std::vector<bool> visibleAtBox;
        void messageBox(const std::string& title, const std::string& text, platform::BoxIcon icon) override
        {
            visibleAtBox.push_back(watched->isVisible());
            RecordingShell::messageBox(title, text, icon);
        }
    } shell;
    TProgressForm1 form(nullptr);
    shell.watched = &form;
    form.runStarted(2);
    form.showMessage("変換を中止できませんでした。");
    EXPECT_TRUE(shell.visibleAtBox.empty()) << "a box from inside the run's call";
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible()) << "the run goes on: its window comes back";
    RunEnd end;
    FileResult failed;
    failed.inputPath = "/v/a.avi";
    failed.outputPath = "/out/a.mp4";
    failed.outcome = FileOutcome::Failed;
    failed.reason = "reason";
    end.results = {failed};
    form.showEnd(end);
    EXPECT_TRUE(form.isVisible()) << "the closing words wait for the run's end";
    form.sayClosingWords();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(shell.visibleAtBox, (std::vector<bool>{false, false}));
}

TEST(TProgressForm1, StaysUntilTheRunEnds)
{
    TProgressForm1 form(nullptr);
    form.runStarted(1);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
}

TEST(TProgressForm1, MessagesAndBeepsGoThroughTheShell)
{
    RecordingShell shell;
    TProgressForm1 form(nullptr);
    form.showMessage("変換を中止できませんでした。");
    QCoreApplication::processEvents();
    form.beep();
    EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", "box:変換を中止できませんでした。", "beep"}));
}

TEST(TProgressForm1, DraggedByItsSurfaceOnly)
{
    TProgressForm1 form(nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Case {
        QWidget* pressed;
        bool moves;
    };
    for (const Case c : {Case{&form, true}, Case{form.Label1, true}, Case{form.Image1, true},
                         Case{form.ProgressBar1, false}, Case{form.Button1, false}}) {
        form.move(100, 100);
        const QPoint start = form.pos();
        const QPoint at(5, 5);
        QTest::mousePress(c.pressed, Qt::LeftButton, {}, at);
        QTest::mouseMove(&form, c.pressed->mapTo(&form, at) + QPoint(30, 20));
        QTest::mouseRelease(&form, Qt::LeftButton, {}, c.pressed->mapTo(&form, at) + QPoint(30, 20));
        QCoreApplication::processEvents();
        EXPECT_EQ(form.pos() != start, c.moves) << c.pressed->metaObject()->className();
    }
}
