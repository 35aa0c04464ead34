#pragma once

#include <QApplication>

#include <thread>

namespace platform {

// Reads the system's font configuration on a second thread while the application connects to the display:
// the first text the window measures would otherwise wait for it, alone on the main thread.
class FontConfigurationPreload {
protected:
    FontConfigurationPreload();
    ~FontConfigurationPreload();
    void awaitFontConfiguration();

private:
    std::thread thread_;
};

// The application object: an error that escapes an event handler is shown in the standard error box
// and the program goes on.
class Application : private FontConfigurationPreload, public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // How many errors reached this last net: each one is a handler that should have caught at its edge.
    int strayErrors() const { return strayErrors_; }

private:
    int strayErrors_ = 0;
};

} // namespace platform
