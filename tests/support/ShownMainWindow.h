#pragma once
// A main window over its own program folder, shown, with the recording shell in place of the real boxes:
// the host of the tests that look at the window as its user sees it.

#include "gui/windows/MainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingShell.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>

class ShownMainWindow : public ::testing::Test {
protected:
    enum class Focus { Exposed, Active };

    explicit ShownMainWindow(const std::string& profile = ProgramFolder::kDefaultProfile, Focus focus = Focus::Exposed)
        : folder(profile), window(folder.path(), {})
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (focus == Focus::Active) {
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
    }

    RecordingShell shell;
    ProgramFolder folder;
    windows::TMainForm1 window;
};
