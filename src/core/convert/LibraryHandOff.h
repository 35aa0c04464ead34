#pragma once
// Handing one result to the library program (addfile.exe) and reading its answer: where the library keeps
// the result, or why it refused. The run hands over each result it verified; a resumed run hands over the
// results it found finished, which the library takes only once however often they come.

#include <functional>
#include <string>

namespace convert {

inline constexpr const char* kLibraryProgram = "addfile.exe";

struct HandOff {
    bool taken = false;
    std::string registeredAs; // where the library keeps it ("" when it did not say)
    std::string refusal;      // the short reason when it was not taken
};

// Runs the library program on `result` and waits for it while events flow. Once `stopped` says so, the
// program is asked to stop at once (it leaves nothing half made) and the result is not taken.
HandOff handToLibrary(const std::string& result, const std::string& programFolder, const std::function<bool()>& stopped = {});

} // namespace convert
