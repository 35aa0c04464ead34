#pragma once
// Handing one result to the library program (addfile.exe) and reading its answer: where the library keeps
// the result, or why it refused. The run hands over each result it verified; a resumed run hands over the
// results it found finished, which the library takes only once however often they come. The library
// program waits for its playlist a bounded time; a stop ends it at once.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ChildProcess;
}

namespace convert {

inline constexpr const char* kLibraryProgram = "addfile.exe";

struct HandOff {
    bool taken = false;
    std::string registeredAs; // where the library keeps it ("" when it did not say)
    std::string refusal;      // the short reason when it was not taken
};

class LibraryHandOff {
public:
    // The library program is looked up like the encoder.
    explicit LibraryHandOff(std::string programFolder);
    ~LibraryHandOff();
    LibraryHandOff(const LibraryHandOff&) = delete;
    LibraryHandOff& operator=(const LibraryHandOff&) = delete;

    // The answer, once, from the event loop.
    std::function<void(const HandOff&)> onDone;

    // Hands `result` to the library program.
    void start(const std::string& result);
    // The run has been stopped: the program is asked to stop at once and the result is not taken.
    void stop();

private:
    void finished();
    void answer(HandOff handOff);

    std::string programFolder_;
    std::unique_ptr<platform::ChildProcess> addFile_;
    std::string said_;
    std::string refusal_;
    bool stopped_ = false;
    QObject events_; // what is told from the event loop goes with the hand-off
};

} // namespace convert
