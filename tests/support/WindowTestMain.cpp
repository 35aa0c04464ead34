// The main of the widget and end-to-end test programs: the program's application object on the offscreen
// platform, then GoogleTest.

#include "gui/controls/Accessibility.h"
#include "gui/platform/Application.h"

#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::Application application(argc, argv);
    controls::installAccessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
