#pragma once
// What a conversion run shows of itself while it works: the window that starts runs holds it, the
// progress window reads it.

#include "core/platform/Process.h"

#include <string>

namespace convert {

struct RunState {
    std::string CurrentInputPath;            // the file being converted
    std::string CurrentOutputPath;           // the MP4 file being written
    platform::ProcessInformation EncoderProcess; // the running encoder; its id is what cancel stops
};

} // namespace convert
