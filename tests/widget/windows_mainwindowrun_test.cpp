// The run's main paths: both modes, one and two passes, thumbnails, progress and the time left.

#include "tests/support/BatchRunFixture.h"
#include "tests/support/ProcessCensus.h"

#include <sys/stat.h>

using namespace convert;
using namespace windows;

namespace {

// The bar's text as a number: "38 %" gives 38.
int percentOf(const std::string& text) { return text.empty() ? -1 : std::stoi(text); }

} // namespace

TEST_F(BatchRunTest, ThreeFilesTwoPassesHandedToTheLibrary)
{
    const std::vector<std::string> inputs{addInput("a.avi", "duration_ms=800"), addInput("b.avi", "duration_ms=800"),
                                          addInput("c.avi", "duration_ms=800")};
    form->CheckBox1->setChecked(true);
    RunObserver observer(*form);
    runFromWindow(true);
    observer.stop();
    waitForLog("addfile", 3);

    // Per file: pass 1, pass 2, each with its thumbnail run beside it, then the hand-off of the result.
    std::vector<std::string> expected;
    for (const char* name : {"a", "b", "c"}) {
        const std::string input = media.file(std::string(name) + ".avi");
        const std::string out = output(std::string(name) + ".mp4");
        for (const char* pass : {"1", "2"}) {
            expected.push_back(std::string("encode ") + pass + " " + input + " -> " + out);
            expected.push_back("end " + out + " 0");
        }
    }
    EXPECT_EQ(encoderLog(), expected);
    EXPECT_EQ(logOf("thumb").size(), 6u);
    const std::vector<std::string> lines = log();
    for (const char* name : {"a", "b", "c"}) {
        const std::string out = output(std::string(name) + ".mp4");
        // Each hand-off follows its file's second pass.
        const auto handOff = std::find(lines.begin(), lines.end(), "addfile 1 " + out);
        const auto secondPassEnd = std::find(lines.rbegin(), lines.rend(), "end " + out + " 0").base() - 1;
        ASSERT_NE(handOff, lines.end()) << name;
        EXPECT_GT(handOff - lines.begin(), secondPassEnd - lines.begin()) << name;
        EXPECT_TRUE(std::filesystem::exists(out));
    }
    EXPECT_EQ(logOf("addfile").size(), 3u);

    EXPECT_EQ(shell.events, libraryEndThenBeep(3, folder));
    expectIdleAfterRun();
    EXPECT_EQ(form->listEntries(), inputs);
    EXPECT_TRUE(form->Button10->isEnabled());
    EXPECT_TRUE(form->Button11->isEnabled());
    EXPECT_EQ(form->C1_03->Path(), destination);
    EXPECT_TRUE(form->CheckBox1->isChecked());
    // Hand-offs are our children until they end; the event loop reaps each as it sees it end.
    EXPECT_EVENTUALLY(zombieChildren() == 0, 30000);

    // What the progress window showed: names and the thumbnail for each file, the bar within the file's
    // share of the run and never going back, sizes growing, the main window disabled and the progress
    // window not.
    int lastPosition = 0;
    for (const auto& s : observer.snapshots) {
        EXPECT_GE(s.position, lastPosition) << s.names;
        lastPosition = s.position;
        EXPECT_FALSE(s.ownerEnabled);
        EXPECT_TRUE(s.formEnabled);
    }
    for (int i = 0; i < 3; ++i) {
        const std::string name(1, char('a' + i));
        const auto seen = observer.during(name + ".avi -> " + name + ".mp4");
        ASSERT_FALSE(seen.empty()) << name;
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Snapshot& s) { return s.picture; })) << name;
        for (const auto& s : seen) {
            EXPECT_GE(percentOf(s.percent), 100 * i / 3) << name;
            EXPECT_LE(percentOf(s.percent), 100 * (i + 1) / 3 + 1) << name;
        }
    }
    EXPECT_TRUE(std::any_of(observer.snapshots.begin(), observer.snapshots.end(),
                            [](const Snapshot& s) { return s.sizes != "0KB -> 0KB" && s.sizes.rfind("0KB -> ", 0) == 0; }));
}

TEST_F(BatchRunTest, ThreeFilesOnePassSavedOnly)
{
    for (const char* name : {"x.avi", "y.mkv", "z.mov"})
        addInput(name);
    runFromWindow();

    EXPECT_EQ(logOf("thumb").size(), 3u);
    const std::vector<std::string> encodes = logOf("encode");
    ASSERT_EQ(encodes.size(), 3u);
    EXPECT_EQ(encodes[1], "encode 0 " + media.file("y.mkv") + " -> " + output("y.mp4"));
    EXPECT_TRUE(std::filesystem::is_directory(destination)); // created with its parents
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
    // No hand-off in this mode: the library program is never started.
    EXPECT_TRUE(logOf("addfile").empty());
}

TEST_F(BatchRunTest, EmptyListDoesNothing)
{
    runFromWindow();
    EXPECT_TRUE(shell.events.empty());
    EXPECT_EQ(form->findChild<TProgressForm1*>(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(BatchRunTest, ThumbnailsComeWhenTheyAreReadyAndOnlyForTheirFile)
{
    TempDir runtime;
    ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
    // a's picture comes while its encoder works; b has none and must not show a's; c's is empty; d's is
    // broken, which is no reason not to convert d; e's comes only after e's encoder has ended, so it is
    // stopped, and f (none of its own) must not show it.
    addInput("a.avi", "thumb=late\nthumb_ms=2500\nduration_ms=4000");
    addInput("b.avi", "thumb=none\nduration_ms=600");
    addInput("c.avi", "thumb=empty");
    addInput("d.avi", "thumb=broken");
    addInput("e.avi", "thumb=late\nthumb_ms=60000\nduration_ms=100");
    addInput("f.avi", "thumb=none\nduration_ms=600");
    RunObserver observer(*form);
    runFromWindow();
    observer.stop();

    EXPECT_EQ(logOf("encode").size(), 6u);
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    const auto a = observer.during("a.avi -> a.mp4");
    ASSERT_FALSE(a.empty());
    EXPECT_FALSE(a.front().picture); // not there yet: the encoder did not wait for it
    EXPECT_TRUE(a.back().picture);
    for (const char* names : {"b.avi -> b.mp4", "c.avi -> c.mp4", "d.avi -> d.mp4", "e.avi -> e.mp4", "f.avi -> f.mp4"})
        for (const auto& s : observer.during(names))
            EXPECT_FALSE(s.picture) << names;

    // e's thumbnail run was ended with its pass, and nothing is left of the pictures: they went to a
    // private folder of the run under the runtime folder, never into the program folder.
    const std::vector<pid_t> thumbnails = loggedProcessIds("thumbpid");
    ASSERT_EQ(thumbnails.size(), 6u);
    EXPECT_TRUE(processEnded(thumbnails[4]));
    const std::string picture = logOf("thumbpid").front().substr(logOf("thumbpid").front().find(' ', 9) + 1);
    const std::string runFolder = platform::extractFileDir(picture);
    EXPECT_EQ(platform::extractFileDir(runFolder), runtime.path());
    EXPECT_FALSE(std::filesystem::exists(runFolder));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
    EXPECT_FALSE(std::filesystem::exists(folder.file("_thumb.jpg")));
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, EventsFlowAndCancelWorksWhileTheThumbnailIsMade)
{
    // The picture takes longer than anyone waits here; meanwhile the window ticks and the cancel
    // stops a's encoder. The run goes on with b.
    addInput("a.avi", "thumb=late\nthumb_ms=60000\nhang=1");
    addInput("b.avi");
    bool clicked = false;
    RunObserver observer(*form, [&](TProgressForm1& progress) {
        const bool ticked = progress.Label2->text() != QStringLiteral("0KB -> 0KB");
        if (!clicked && ticked && encoderRunning(1)) {
            EXPECT_TRUE(progress.Image1->pixmap().isNull());
            clicked = true;
            QTest::mouseClick(progress.Button1, Qt::LeftButton);
        }
    });
    runFromWindow();
    observer.stop();

    ASSERT_TRUE(clicked);
    EXPECT_EQ(encoderLog(), (std::vector<std::string>{"encode 0 " + media.file("a.avi") + " -> " + output("a.mp4"),
                                                      "encode 0 " + media.file("b.avi") + " -> " + output("b.mp4"),
                                                      "end " + output("b.mp4") + " 0"}));
    EXPECT_TRUE(processEnded(loggedProcessIds("thumbpid").front()));
    EXPECT_EQ(shell.events, kClosingBeepOnly); // cancelled is not failed
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, BarMovesWithinOneLongFile)
{
    addInput("film.avi", "progress=1\nmedia_ms=300000\nduration_ms=3000");
    RunObserver observer(*form);
    runFromWindow();
    observer.stop();
    EXPECT_TRUE(std::any_of(observer.snapshots.begin(), observer.snapshots.end(), [](const Snapshot& s) {
        return percentOf(s.percent) > 0 && percentOf(s.percent) < 100;
    }));
}

TEST_F(BatchRunTest, TimeLeftOnceTheEstimateHasSettled)
{
    addInput("film.avi", "progress=1\nmedia_ms=600000\nduration_ms=9000");
    RunObserver observer(*form);
    runFromWindow();
    observer.stop();

    const auto first = std::find_if(observer.snapshots.begin(), observer.snapshots.end(),
                                    [](const Snapshot& s) { return s.sizes.find("残り") != std::string::npos; });
    ASSERT_NE(first, observer.snapshots.end()) << "no time left was shown";
    // Never in the first seconds (this clock started before the run's), and never a wild number.
    EXPECT_GE(first->sinceStart, qint64(TimeLeftEstimate::kSettleSeconds * 1000));
    for (auto s = first; s != observer.snapshots.end(); ++s) {
        const auto at = s->sizes.find("  残り ");
        ASSERT_NE(at, std::string::npos) << s->sizes; // once shown, it stays
        const std::string left = s->sizes.substr(at + std::string("  残り ").size());
        ASSERT_EQ(left.size(), 4u) << left; // m:ss
        const int seconds = std::stoi(left.substr(0, 1)) * 60 + std::stoi(left.substr(2));
        EXPECT_LE(seconds, 60) << s->sizes;
        EXPECT_TRUE(s->sizes.rfind("KB -> ") != std::string::npos);
    }
}
