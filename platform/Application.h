#pragma once

#include <QApplication>

namespace platform {

// The application object: an error that escapes an event handler is shown in the standard error box
// and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
