/*
 * Checks the progress window of a conversion: its layout and painted colours, its centring at
 * construction, the timer that reports input and output file sizes from the paths in a shared
 * RunState, the name label, cancelling a running encoder, and which children let the user drag the
 * frameless window. Each test builds a fresh TProgressForm1 over its own RunState. Handlers such
 * as Timer1Timer, PrepareForEncoder and Button1Click are called directly or reached through
 * simulated mouse input. File sizes come from sparse files in a TempDir, so the multi-gigabyte
 * cases cost no disk.
 */
#include "controls/Dxfprogressbar.h"
#include "controls/Panel.h"
#include "controls/Pcvfadebutton.h"
#include "convert/Progresswindow1.h"
#include "platform/Process.h"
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

using namespace std::chrono_literals;

namespace {

// Creates or truncates the named file, then sets its length with resize_file and returns its full
// path. The ofstream lives in its own block so the file is closed before the resize.
std::string sizedFile(const TempDir& dir, const std::string& name, std::uintmax_t size)
{
    { std::ofstream(dir.file(name), std::ios::binary); }
    std::filesystem::resize_file(dir.file(name), size); // sparse: no disk used
    return dir.file(name);
}

// Masks off the alpha byte so the checks below can compare against plain 0xRRGGBB literals
// whatever alpha the grab carries.
QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

} // namespace

TEST(TProgressForm1, WindowAndControlsAtTheirPlaces)
{
    RunState state;
    QWidget owner;
    // Although owner is passed as parent, the form must still be a top-level window; it starts
    // hidden, and its timer is created stopped.
    TProgressForm1 form(state, &owner);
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
    // geometry() is relative to each widget's parent, so Button1's 0,0 is not the form's corner;
    // the silver pixel checked at 379,20 lies inside Panel1's rect.
    for (const Place& p : {Place{form.Image1, {6, 6, 80, 60}}, Place{form.ProgressBar1, {92, 48, 300, 15}},
                           Place{form.Panel1, {376, 4, 20, 20}}, Place{form.Button1, {0, 0, 20, 20}}})
        EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->metaObject()->className();
    EXPECT_EQ(form.Label1->pos(), QPoint(96, 20));
    EXPECT_EQ(form.Label2->pos(), QPoint(96, 32));
    // Placeholder texts shown before any names or sizes are set.
    EXPECT_EQ(form.Label1->text(), QStringLiteral("***.*** -> ***.***"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("0KB -> 0KB"));
    EXPECT_EQ(form.Button1->Caption(), QStringLiteral("×"));
    EXPECT_EQ(form.Button1->Color(), platform::clSilver);
    EXPECT_EQ(form.Button1->toolTip(), QStringLiteral(" ｷｬﾝｾﾙ"));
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
    RunState state;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Expected corner is the screen origin plus half the free space, by integer division: a
    // 1920x1080 screen at 0,0 gives (1519/2, 1008/2) = (759, 504).
    const QPoint centred(screen.left() + (screen.width() - 401) / 2, screen.top() + (screen.height() - 72) / 2);
    for (int i = 0; i < 2; ++i) {
        TProgressForm1 form(state, nullptr);
        EXPECT_EQ(form.pos(), centred) << "window " << i;
        // Moving the first form must not affect the second, because centring happens at each
        // construction.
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
    // Label2 shows each size divided by 1000 and rounded down: 52'345'678 gives 52345 and
    // 1'234'999 gives 1234, while 999 bytes and a missing output both read 0. The last two rows
    // only pass if sizes beyond 32 bits are carried through unchanged.
    const Case cases[] = {
        {52'345'678, 1'234'999, "52345KB -> 1234KB"},
        {999, std::nullopt, "0KB -> 0KB"},     // below 1000 bytes, and a missing output
        {3'000'000'000ULL, 2'500'000'000ULL, "3000000KB -> 2500000KB"}, // past the signed 32-bit range
        {5'000'000'123ULL, 4'294'967'296ULL, "5000000KB -> 4294967KB"}, // past 4 GB: not cut
    };
    for (const Case& c : cases) {
        RunState state;
        state.CurrentInputPath = sizedFile(dir, "in.avi", c.input);
        state.CurrentOutputPath = dir.file("out.mp4");
        // Removing the previous iteration's output is what makes the nullopt case a missing file.
        std::filesystem::remove(state.CurrentOutputPath);
        if (c.output)
            sizedFile(dir, "out.mp4", *c.output);
        TProgressForm1 form(state, nullptr);
        // Called directly, so the reading happens without the timer running.
        form.Timer1Timer(form.Timer1);
        EXPECT_EQ(form.Label2->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(form.InputSize(), std::int64_t(c.input));
    }
}

TEST(TProgressForm1, TimerTicksOncePerSecondWhenEnabled)
{
    TempDir dir;
    RunState state;
    state.CurrentInputPath = sizedFile(dir, "in.avi", 7000);
    TProgressForm1 form(state, nullptr);
    form.Timer1->start();
    // The first tick is due at 1000 ms, so after 500 ms the placeholder must still show; the next
    // check allows up to 1500 ms more for 7000 bytes to appear as 7KB.
    QTest::qWait(500);
    EXPECT_EQ(form.Label2->text(), QStringLiteral("0KB -> 0KB"));
    EXPECT_EVENTUALLY(form.Label2->text() == QStringLiteral("7KB -> 0KB"), 1500);
}

TEST(TProgressForm1, NamesWithoutFolders)
{
    RunState state;
    TProgressForm1 form(state, nullptr);
    form.ShowNames("/video/my clip.avi", "/out/my clip.mp4");
    EXPECT_EQ(form.Label1->text(), QStringLiteral("my clip.avi -> my clip.mp4"));
    EXPECT_EQ(form.Label1->pos(), QPoint(96, 20));
    // The label is widened to at least its size hint, so the longer text is not clipped, while its
    // position stays put.
    EXPECT_GE(form.Label1->width(), form.Label1->sizeHint().width());
}

TEST(TProgressForm1, CancelStopsTheEncoderAndKeepsItsOutput)
{
    RecordingShell shell;
    RunState state;
    platform::ChildProcess encoder;
    // A real sleeping child gives state.EncoderProcess a live process id for the cancel to stop.
    ASSERT_TRUE(encoder.start("/bin/sleep", {"30"}));
    state.EncoderProcess.processId = encoder.processId();
    TProgressForm1 form(state, nullptr);
    form.show();
    form.PrepareForEncoder();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    encoder.waitProcessingEvents(60ms);
    EXPECT_FALSE(encoder.running());
    // A successful stop sets KeepMark to 1 and EncoderStopped, and produces no beep or message
    // box.
    EXPECT_EQ(form.KeepMark(), 1);
    EXPECT_TRUE(form.EncoderStopped());
    EXPECT_TRUE(shell.events.empty());

    // PrepareForEncoder clears EncoderStopped, so each encoder run begins unstopped.
    form.PrepareForEncoder();
    EXPECT_FALSE(form.EncoderStopped());
}

TEST(TProgressForm1, CancelThatFailsMarksTheOutputForDeletion)
{
    platform::ChildProcess ended;
    ASSERT_TRUE(ended.start("/bin/true", {}));
    const qint64 endedId = ended.processId();
    ended.waitProcessingEvents(60ms);
    // Two ids whose stop fails: 0, and the id of a child that has already ended.
    for (const qint64 id : {qint64(0), endedId}) {
        RecordingShell shell;
        RunState state;
        state.EncoderProcess.processId = id;
        TProgressForm1 form(state, nullptr);
        form.PrepareForEncoder();
        form.Button1Click(form.Button1);
        EXPECT_EQ(form.KeepMark(), 0);
        EXPECT_FALSE(form.EncoderStopped());
        // On failure KeepMark stays 0 and the shell records a beep followed by one message box, in
        // that order.
        EXPECT_EQ(shell.events, (std::vector<std::string>{"beep", "box:変換を中止できませんでした。"}));
    }
}

TEST(TProgressForm1, DraggedByItsSurfaceOnly)
{
    RunState state;
    TProgressForm1 form(state, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    struct Case {
        QWidget* pressed;
        bool moves;
    };
    // Presses on the form, Label1 or Image1 must drag it; presses on the progress bar or cancel
    // button must not. The move and release go to the form at the press point mapped into form
    // coordinates, shifted by (30,20).
    for (const Case c : {Case{&form, true}, Case{form.Label1, true}, Case{form.Image1, true},
                         Case{form.ProgressBar1, false}, Case{form.Button1, false}}) {
        // Resetting the position each case keeps the comparison with start independent of earlier
        // cases.
        form.move(100, 100);
        const QPoint start = form.pos();
        const QPoint at(5, 5);
        QTest::mousePress(c.pressed, Qt::LeftButton, {}, at);
        QTest::mouseMove(&form, c.pressed->mapTo(&form, at) + QPoint(30, 20));
        QTest::mouseRelease(&form, Qt::LeftButton, {}, c.pressed->mapTo(&form, at) + QPoint(30, 20));
        // Lets any pending move be applied before pos() is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(form.pos() != start, c.moves) << c.pressed->metaObject()->className();
    }
}
