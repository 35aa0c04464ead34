// Velmora: converts videos into MP4 files that Apple's portable players play.

#include "gui/controls/Accessibility.h"
#include "gui/windows/MainWindow.h"
#include "app/ProgramArguments.h"
#include "gui/platform/Application.h"
#include "gui/platform/ScreenFit.h"
#include "gui/platform/Shell.h"
#include "core/platform/StopSignals.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <exception>
#include <memory>

#include <unistd.h>

namespace {

// At a scale too large for the screen (QT_SCALE_FACTOR=2 on a 1366x768 screen) the main window would
// hide its start buttons below the screen's edge, out of reach: the program starts again at the largest
// scale under which it fits. Qt reads the factor once, when the application object is made.
void fitScaleToScreen(char** argv)
{
    constexpr const char* kFitted = "VELMORA_FITTED_SCALE";
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (qEnvironmentVariableIsSet(kFitted) || !screen)
        return;
    bool given = false;
    const double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    const auto factor = platform::fittingScaleFactor(screen->availableGeometry().size(), windows::TMainForm1::kWindowSize,
                                                     given && current > 0 ? current : 1.0);
    if (!factor || *factor <= 0)
        return;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(*factor));
    qputenv(kFitted, "1");
    ::execv("/proc/self/exe", argv); // only returns when it fails: then at the scale asked for
}

} // namespace

int main(int argc, char** argv)
{
    app::ProgramArguments arguments(argc, argv);
    platform::Application application(arguments.toolkitArgc(), arguments.toolkitArgv());
    platform::setApplicationTitle("Velmora");
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    platform::installTranslations(platform::programFolder());
    controls::installAccessibility();
    // The desktop's own icon of the program when its theme has one (installed), else the one beside it;
    // the desktop file name lets a Wayland desktop tie the window to its menu entry.
    QApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Velmora"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.velmora.Velmora"),
                                                 QIcon(QString::fromStdString(platform::programFolder() + "/velmora.svg"))));

    fitScaleToScreen(argv);

    std::unique_ptr<windows::TMainForm1> mainForm;
    try {
        mainForm = std::make_unique<windows::TMainForm1>(platform::programFolder(), arguments.files());
    } catch (const std::exception& error) {
        platform::showError(error.what());
        return 1;
    }
    // A logout or shutdown closes the window even with a box open: a run ends as cancel ends it, the
    // settings are saved.
    const platform::StopSignals stopSignals([&mainForm](int) { mainForm->endBySignal(); });
    mainForm->show();
    // Settings are restored at the first activation; ask for it where no window manager gives it.
    mainForm->activateWindow();
    return QApplication::exec();
}
