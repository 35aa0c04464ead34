#pragma once
// Taking in the paths a drop or a command line names: a file as given (a relative path stays relative),
// a folder searched through at every level, a path that is not there set aside. The window and
// velmora-convert both take their files in here.

#include <functional>
#include <string>
#include <vector>

namespace platform {
class TSearchFile;
}

namespace convert {

// Each named path in turn: a file goes to onFile, a folder is searched with `search` (recursive as the
// caller set it up; every entry it finds reaches the search's OnFind), a missing one goes to onMissing.
void takeInPaths(const std::vector<std::string>& paths, platform::TSearchFile& search,
                 const std::function<void(const std::string&)>& onFile,
                 const std::function<void(const std::string&)>& onMissing);

struct InputFiles {
    std::vector<std::string> files;   // sorted without regard to case, as the window's list is
    std::vector<std::string> missing; // named paths that do not exist
};

// The files a command line names, the way a drop fills the window's list, in the list's order.
// Folders themselves are no files to convert.
InputFiles collectInputFiles(const std::vector<std::string>& paths);

} // namespace convert
