#pragma once
// Whether an MP4 file at a path is a finished result: the encoder writes the index (the "moov" box)
// only when it completes, so a file left by a killed or failed run has none.

#include <string>

namespace cli {

// True for a regular file whose top-level boxes are whole and include the index. Never blocks (a FIFO
// or device is no result) and reads only the box headers.
bool isCompleteMp4(const std::string& path);

} // namespace cli
