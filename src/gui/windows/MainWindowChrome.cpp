// The main window's title buttons: information page, user's guide, minimise, close.

#include "gui/windows/MainWindow.h"

#include "gui/platform/Shell.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QApplication>

namespace windows {

namespace {

// The publisher's information site.
constexpr const char* kInformationHost = "velmora.github.io";

} // namespace

std::string TMainForm1::informationAddress(const std::string& programFile)
{
    const std::string baseName = platform::changeFileExt(platform::extractFileName(programFile), "");
    return std::string("http://") + kInformationHost + "/info.php?pf=w&sn=" + baseName;
}

void TMainForm1::Button1Click(QObject*) { close(); }

void TMainForm1::Button2Click(QObject*)
{
    // Every window of the program goes, not just this one.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->showMinimized();
}

void TMainForm1::Button3Click(QObject*)
{
    // What the desktop makes of a missing file is its own affair: no message of ours.
    // The user's guide in the user's language: Readme.en.txt is the English one.
    platform::shell().openDocument(platform::joinPath(programFolder_, platform::translated("MainWindow", "Readme.txt")));
}

void TMainForm1::Button4Click(QObject*) { platform::shell().openDocument(informationAddress(platform::programFile())); }

} // namespace windows
