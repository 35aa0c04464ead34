#pragma once
// Taking in the paths a drop or a command line names: a file as given (a relative path stays relative),
// a folder searched through at every level, a path that is not there set aside. The window and
// velmora-convert both take their files in here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TSearchFile;
struct TSearchFileData;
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

// Which entries of a folder search are inputs, for the window and velmora-convert alike: files, never a
// folder, and none of the program's own: the destination's name lock, a temporary output, or a file of
// this user's in the destination that carries the program's tag (a result, a kept part). One rule serves
// one intake: it knows the destination's absolute path, and since a search reports a folder's entries
// one after another, it asks once per folder whether that is the destination.
class FolderEntryRule {
public:
    explicit FolderEntryRule(const std::string& destinationFolder);
    bool isInput(const std::string& path, const platform::TSearchFileData& data);

private:
    bool inDestination(std::string_view path);

    std::string destination_; // absolute
    std::optional<std::string> lastFolder_; // the folder of the entry asked about last, as its path gives it
    bool lastInDestination_ = false;
};

// The files a command line names, the way a drop fills the window's list, in the list's order. Folders
// themselves are no files to convert, nor the program's own files a search finds in them; one file named
// twice ("a.mp4", "./a.mp4", a link to it) is there once.
InputFiles collectInputFiles(const std::vector<std::string>& paths, const std::string& destinationFolder);

} // namespace convert
