#pragma once
// Where each file of a run is written. The input's name with ".mp4" in the destination folder, as ever,
// unless that would replace a file on the run's own list or an output the run has written already: then
// the first free "name (2).mp4", "name (3).mp4", ... Whether a file from before the run may be replaced
// is decided when the result is named (OutputClaim): only the input's own earlier result is.

#include "core/platform/FileOps.h"

#include <set>
#include <string>
#include <vector>

namespace convert {

class OutputNames {
public:
    explicit OutputNames(const std::vector<std::string>& inputs);

    // The output for one input; remembered as written by this run.
    std::string choose(const std::string& inputPath, const std::string& destinationFolder);
    // A path the run may not write: an input, or an output it has chosen or written.
    bool taken(const std::string& path) const;
    // A name the run's output ended up with.
    void remember(const std::string& path);

private:
    std::set<std::string> paths_; // inputs and outputs, as named
    std::set<platform::FileId> files_; // the same, as files, whatever names reach them
};

// "clip.mp4" with n = 2 gives "clip (2).mp4"; n = 1 gives the path unchanged.
std::string numberedPath(const std::string& path, int n);
// Where a cancelled part of "clip.mp4" is kept: "clip.part.mp4".
std::string partPath(const std::string& resultPath);

} // namespace convert
