// Velmora: converts videos into MP4 files that Apple's portable players play.

#include "app/Mainwindow1.h"
#include "platform/Application.h"
#include "platform/Shell.h"
#include "platform/Text.h"

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    platform::setApplicationTitle("Velmora");
    QApplication::setApplicationName(QStringLiteral("Velmora"));

    // Qt has taken its own options out of argv; the rest are files and folders to convert.
    const std::vector<std::string> arguments(argv + 1, argv + argc);

    std::unique_ptr<TMainForm1> mainForm;
    try {
        mainForm = std::make_unique<TMainForm1>(platform::programFolder(), arguments);
    } catch (const std::exception& error) {
        platform::showError(error.what());
        return 1;
    }
    mainForm->show();
    // Settings are restored at the first activation; ask for it where no window manager gives it.
    mainForm->activateWindow();
    return QApplication::exec();
}
