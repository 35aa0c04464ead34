// The run's main paths: both modes, one and two passes, thumbnails and the progress window.

#include "tests/support/BatchRunFixture.h"
#include "tests/support/ProcessCensus.h"

TEST_F(BatchRunTest, ThreeFilesTwoPassesHandedToTheLibrary)
{
    const std::vector<std::string> inputs{addInput("a.avi", "duration_ms=400"), addInput("b.avi", "duration_ms=400"),
                                          addInput("c.avi", "duration_ms=400")};
    form->CheckBox1->setChecked(true);
    RunObserver observer(*form);
    form->Button11Click(form->Button11);
    observer.stop();
    waitForLog("addfile", 3);

    // Per file: thumbnail, pass 1, thumbnail, pass 2, then the hand-off of the result.
    std::vector<std::string> expected;
    for (const char* name : {"a", "b", "c"}) {
        const std::string input = media.file(std::string(name) + ".avi");
        const std::string out = output(std::string(name) + ".mp4");
        for (const char* pass : {"1", "2"}) {
            expected.push_back("thumb " + input);
            expected.push_back(std::string("encode ") + pass + " " + input + " -> " + out);
            expected.push_back("end " + out + " 0");
        }
        expected.push_back("addfile 1 " + out);
    }
    // A hand-off runs on its own and may log after the next thumbnail run has started: compare it apart.
    const std::vector<std::string> lines = log();
    std::vector<std::string> withoutHandOffs, handOffs;
    for (const auto& line : lines)
        (line.rfind("addfile", 0) == 0 ? handOffs : withoutHandOffs).push_back(line);
    std::vector<std::string> expectedWithout, expectedHandOffs;
    for (const auto& line : expected)
        (line.rfind("addfile", 0) == 0 ? expectedHandOffs : expectedWithout).push_back(line);
    EXPECT_EQ(withoutHandOffs, expectedWithout);
    EXPECT_EQ(handOffs, expectedHandOffs);
    // Each hand-off follows its file's second pass.
    for (const char* name : {"a", "b", "c"}) {
        const std::string out = output(std::string(name) + ".mp4");
        const auto handOff = std::find(lines.begin(), lines.end(), "addfile 1 " + out);
        const auto secondPassEnd = std::find(lines.rbegin(), lines.rend(), "end " + out + " 0").base() - 1;
        EXPECT_GT(handOff - lines.begin(), secondPassEnd - lines.begin()) << name;
        EXPECT_TRUE(std::filesystem::exists(out));
    }

    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
    EXPECT_EQ(form->ListEntries(), inputs);
    EXPECT_TRUE(form->Button10->isEnabled());
    EXPECT_TRUE(form->Button11->isEnabled());
    EXPECT_EQ(form->C1_03->Path(), destination);
    EXPECT_TRUE(form->CheckBox1->isChecked());
    // Hand-offs are our children until they end; the event loop reaps each as it sees it end.
    EXPECT_EVENTUALLY(zombieChildren() == 0, 30000);

    // What the progress window showed: names, thumbnail and bar for each file, sizes growing, the
    // main window disabled and the progress window not.
    for (int i = 0; i < 3; ++i) {
        const std::string name(1, char('a' + i));
        const auto seen = observer.during(name + ".avi -> " + name + ".mp4");
        ASSERT_FALSE(seen.empty()) << name;
        for (const auto& s : seen) {
            EXPECT_TRUE(s.picture) << name;
            EXPECT_EQ(s.position, i);
            EXPECT_EQ(s.max, 3);
            EXPECT_FALSE(s.ownerEnabled);
            EXPECT_TRUE(s.formEnabled);
        }
    }
    EXPECT_TRUE(std::any_of(observer.snapshots.begin(), observer.snapshots.end(),
                            [](const Snapshot& s) { return s.sizes != "0KB -> 0KB" && s.sizes.rfind("0KB -> ", 0) == 0; }));
}

TEST_F(BatchRunTest, ThreeFilesOnePassSavedOnly)
{
    for (const char* name : {"x.avi", "y.mkv", "z.mov"})
        addInput(name);
    form->Button10Click(form->Button10);
    QTest::qWait(300); // a hand-off would have logged by now

    EXPECT_EQ(logOf("thumb").size(), 3u);
    const std::vector<std::string> encodes = logOf("encode");
    ASSERT_EQ(encodes.size(), 3u);
    EXPECT_EQ(encodes[1], "encode 0 " + media.file("y.mkv") + " -> " + output("y.mp4"));
    EXPECT_TRUE(logOf("addfile").empty());
    EXPECT_TRUE(std::filesystem::is_directory(destination)); // created with its parents
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, EmptyListDoesNothing)
{
    form->Button10Click(form->Button10);
    EXPECT_TRUE(shell.events.empty());
    EXPECT_EQ(form->findChild<TProgressForm1*>(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(BatchRunTest, MissingEmptyAndLateThumbnails)
{
    // a's thumbnail comes after the second; b has none of its own and shows a's; c's is an empty file.
    addInput("a.avi", "thumb=late\nduration_ms=300");
    addInput("b.avi", "thumb=none");
    addInput("c.avi", "thumb=empty");
    RunObserver observer(*form);
    form->Button10Click(form->Button10);
    observer.stop();

    EXPECT_EQ(logOf("encode").size(), 3u);
    const auto a = observer.during("a.avi -> a.mp4");
    const auto b = observer.during("b.avi -> b.mp4");
    const auto c = observer.during("c.avi -> c.mp4");
    ASSERT_FALSE(a.empty() || b.empty() || c.empty());
    EXPECT_FALSE(a.front().picture);
    EXPECT_TRUE(b.front().picture);
    EXPECT_FALSE(c.front().picture);
    EXPECT_FALSE(std::filesystem::exists(folder.file("_thumb.jpg")));
    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
}

TEST_F(BatchRunTest, BrokenThumbnailSkipsThatPassOnly)
{
    addInput("a.avi", "thumb=broken");
    addInput("b.avi", "thumb=none"); // must not meet a's broken picture again
    addInput("c.avi");
    form->Button10Click(form->Button10);

    const std::vector<std::string> encodes = logOf("encode");
    ASSERT_EQ(encodes.size(), 2u);
    EXPECT_NE(encodes[0].find("b.avi"), std::string::npos);
    EXPECT_NE(encodes[1].find("c.avi"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output("a.mp4")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("_thumb.jpg")));
    EXPECT_EQ(shell.events, kUnsupportedThenBeep);
    expectIdleAfterRun();
}
