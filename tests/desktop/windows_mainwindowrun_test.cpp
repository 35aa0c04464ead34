// A run through the window on a desktop session, where the accessibility bridge is up: the end box is
// shown in front, owned by the main window, waits for its answer, and the window is usable again after.

#include "tests/support/DesktopSession.h"
#include "tests/support/BatchRunFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

using namespace windows;

namespace {

QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

TEST_F(BatchRunTest, TheEndBoxWaitsInFrontForItsAnswerAndTheWindowComesBack)
{
    ASSERT_ACCESSIBILITY_BRIDGE_UP();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    addInput("a.avi");
    const std::string failing = addInput("b.avi", "exit=1");
    platform::setShell(nullptr); // the desktop's own boxes

    struct Seen {
        QPointer<QMessageBox> box;
        QElapsedTimer since;
        QString text;
        bool ownedByTheWindow = false;
        bool progressAside = false;
        bool ownerDisabled = false;
        bool exposedAfterAWhile = false;
    } seen;
    constexpr int kWaitedMs = 1500;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        if (!seen.box) {
            QMessageBox* box = shownBox();
            if (!box)
                return;
            seen.box = box;
            seen.since.start();
            seen.text = box->text();
            seen.ownedByTheWindow = box->parentWidget() == form.get();
            const auto* progress = form->findChild<TProgressForm1*>();
            seen.progressAside = !progress || !progress->isVisible();
            seen.ownerDisabled = !form->isEnabled();
            return;
        }
        if (seen.since.elapsed() < kWaitedMs)
            return;
        // Still there, on the screen, until it is answered.
        seen.exposedAfterAWhile = seen.box->isVisible() && seen.box->windowHandle() && seen.box->windowHandle()->isExposed();
        watcher.stop();
        seen.box->button(QMessageBox::Ok)->click();
    });
    watcher.start(50);
    runFromWindow();
    watcher.stop();

    ASSERT_FALSE(seen.text.isEmpty()) << "no end box was shown";
    EXPECT_TRUE(seen.text.contains(QString::fromStdString(failing))) << seen.text.toStdString();
    EXPECT_TRUE(seen.ownedByTheWindow);
    EXPECT_TRUE(seen.progressAside) << "the progress window stays on top: the box would be under it";
    EXPECT_TRUE(seen.ownerDisabled) << "the box came after the run had given the window back";
    EXPECT_TRUE(seen.exposedAfterAWhile) << "the box did not wait for its answer";
    expectIdleAfterRun();
    EXPECT_EQ(shownBox(), nullptr);
}
