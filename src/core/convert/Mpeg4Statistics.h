#pragma once
// What the first pass of ffmpeg's MPEG-4 encoder wrote about its frames, read for the second pass.

#include <optional>
#include <string_view>

namespace convert {

struct Mpeg4FirstPass {
    int frames = 0;
    double leastBits = 0; // what the frames would take at the coarsest quantiser
};

// The statistics file's frames; nothing when no frame line in it reads.
std::optional<Mpeg4FirstPass> readMpeg4FirstPass(std::string_view statistics);

} // namespace convert
