#pragma once
// The files a command line names: a file as given, a folder as everything below it at every level, the
// way a drop fills the window's list, in the list's order. Folders themselves are no files to convert.

#include <string>
#include <vector>

namespace convert {

struct InputFiles {
    std::vector<std::string> files;   // sorted without regard to case, as the window's list is
    std::vector<std::string> missing; // named paths that do not exist
};

InputFiles collectInputFiles(const std::vector<std::string>& paths);

} // namespace convert
