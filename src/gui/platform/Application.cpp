#include "gui/platform/Application.h"

#include "gui/platform/Shell.h"

#include <fontconfig/fontconfig.h>

namespace platform {

FontConfigurationPreload::FontConfigurationPreload() : thread_([] { FcInit(); }) {}

FontConfigurationPreload::~FontConfigurationPreload() { awaitFontConfiguration(); }

void FontConfigurationPreload::awaitFontConfiguration()
{
    if (thread_.joinable())
        thread_.join();
}

// The base for the font configuration comes first: its thread works while QApplication connects.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) { awaitFontConfiguration(); }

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
