#include "core/convert/InputFiles.h"

#include "core/platform/FileSearch.h"
#include "core/platform/CaseFold.h"

#include <algorithm>

namespace convert {

InputFiles collectInputFiles(const std::vector<std::string>& paths)
{
    InputFiles found;
    platform::TSearchFile search;
    search.SetRecursive(true);
    search.SetSearchName("*.*");
    search.OnFind = [&](QObject*, const std::string& name, const platform::TSearchFileData& data, bool&) {
        if (!data.IsDirectory)
            found.files.push_back(name);
    };
    for (const auto& path : paths) {
        const auto entry = platform::lookUpPath(path);
        if (!entry) {
            found.missing.push_back(path);
        } else if (entry->IsDirectory) {
            search.SetDirectory(path);
            search.Search();
        } else {
            found.files.push_back(path);
        }
    }
    std::stable_sort(found.files.begin(), found.files.end(), platform::lessIgnoringCase);
    return found;
}

} // namespace convert
