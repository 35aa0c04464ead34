#include "core/convert/InputFiles.h"

#include "core/platform/CaseFold.h"
#include "core/platform/FileSearch.h"

#include <algorithm>

namespace convert {

void takeInPaths(const std::vector<std::string>& paths, platform::TSearchFile& search,
                 const std::function<void(const std::string&)>& onFile,
                 const std::function<void(const std::string&)>& onMissing)
{
    for (const std::string& path : paths) {
        const auto entry = platform::lookUpPath(path);
        if (!entry) {
            onMissing(path); // gone or never there: the other paths still count
        } else if (entry->IsDirectory) {
            search.SetDirectory(path);
            search.SetSearchName("*.*");
            search.Search();
        } else {
            onFile(path);
        }
    }
}

InputFiles collectInputFiles(const std::vector<std::string>& paths)
{
    InputFiles found;
    platform::TSearchFile search;
    search.SetRecursive(true);
    search.SetNamesOnly(true); // whether an entry is a folder is all it needs
    search.OnFind = [&](QObject*, const std::string& name, const platform::TSearchFileData& data, bool&) {
        if (!data.IsDirectory)
            found.files.push_back(name);
    };
    const auto keep = [](std::vector<std::string>& into) { return [&into](const std::string& path) { into.push_back(path); }; };
    takeInPaths(paths, search, keep(found.files), keep(found.missing));
    std::stable_sort(found.files.begin(), found.files.end(), platform::lessIgnoringCase);
    return found;
}

} // namespace convert
