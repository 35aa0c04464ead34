// Velmora: converts videos into MP4 files that Apple's portable players play.

#include "gui/windows/MainWindow.h"
#include "app/ProgramArguments.h"
#include "gui/platform/Application.h"
#include "core/platform/Process.h"
#include "gui/platform/Shell.h"
#include "core/platform/StopSignals.h"
#include "core/platform/Text.h"

#include <QIcon>

#include <chrono>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    app::ProgramArguments arguments(argc, argv);
    platform::Application application(arguments.toolkitArgc(), arguments.toolkitArgv());
    platform::setApplicationTitle("Velmora");
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // The desktop's own icon of the program when its theme has one (installed), else the one beside it;
    // the desktop file name lets a Wayland desktop tie the window to its menu entry.
    QApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velmora"),
                                                 QIcon(QString::fromStdString(platform::programFolder() + "/velmora.svg"))));

    std::unique_ptr<windows::TMainForm1> mainForm;
    try {
        mainForm = std::make_unique<windows::TMainForm1>(platform::programFolder(), arguments.files());
    } catch (const std::exception& error) {
        platform::showError(error.what());
        return 1;
    }
    // A logout or shutdown closes the window as its user would: a run ends as cancel ends it, the
    // settings are saved.
    const platform::StopSignals stopSignals([&mainForm](int) { mainForm->close(); });
    mainForm->show();
    // Settings are restored at the first activation; ask for it where no window manager gives it.
    mainForm->activateWindow();
    const int status = QApplication::exec();
    // Results already handed to the library finish their copies; they would end with the program.
    platform::waitForDetachedProcesses(std::chrono::minutes(10));
    return status;
}
