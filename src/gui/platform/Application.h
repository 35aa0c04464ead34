#pragma once

#include <QApplication>

namespace platform {

// The application object: an error that escapes an event handler is shown in the standard error box
// and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // How many errors reached this last net: each one is a handler that should have caught at its edge.
    int strayErrors() const { return strayErrors_; }

private:
    int strayErrors_ = 0;
};

} // namespace platform
