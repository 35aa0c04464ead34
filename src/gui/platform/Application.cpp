#include "gui/platform/Application.h"

#include "gui/platform/Shell.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ++strayErrors_;
        showError(error.what());
    }
    return false;
}

} // namespace platform
