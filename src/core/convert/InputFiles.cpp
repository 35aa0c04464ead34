/*
 * Turns named paths into the files to convert. takeInPaths routes each path to a file,
 * folder-search or missing callback, FolderEntryRule filters what a search finds, and
 * collectInputFiles wires these together, then sorts case-insensitively and drops repeated names
 * of one file.
 */
#include "core/convert/InputFiles.h"

#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/CaseFold.h"
#include "core/platform/FileOps.h"
#include "core/platform/FileSearch.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <set>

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

FolderEntryRule::FolderEntryRule(const std::string& destinationFolder) : destination_(platform::absolutePath(destinationFolder)) {}

bool FolderEntryRule::isInput(const std::string& path, const platform::TSearchFileData& data)
{
    if (data.IsDirectory || isOwnWorkingFile(data.FileName))
        return false;
    // Only entries in the destination can be the program's own results, so files elsewhere are
    // taken without being opened.
    if (!inDestination(path))
        return true;
    const Mp4Facts facts = readMp4Facts(path);
    // A tagged file in the destination is left out only when it is also the user's own.
    return !(facts.ownedByUser && carriesOwnTag(facts));
}

bool FolderEntryRule::inDestination(std::string_view path)
{
    // The folder part keeps its trailing slash; with no slash, npos + 1 wraps to 0 and the folder
    // is empty. Entries of one folder in a row then reuse the cached answer instead of resolving
    // the absolute path again.
    const std::string_view folder = path.substr(0, path.rfind('/') + 1);
    if (folder != lastFolder_) {
        lastFolder_ = std::string(folder);
        lastInDestination_ = platform::absolutePath(platform::extractFileDir(path)) == destination_;
    }
    return lastInDestination_;
}

namespace {

// The first of the names that reach one file, in list order.
std::vector<std::string> withoutDoubles(const std::vector<std::string>& files)
{
    std::vector<std::string> once;
    std::set<platform::FileId> seenFiles;
    std::set<std::string> seenPaths;
    for (const auto& file : files) {
        const auto id = platform::fileId(file);
        // Files are compared by identity where it can be read, so a link and its target collapse;
        // otherwise by absolute path.
        if (id ? seenFiles.insert(*id).second : seenPaths.insert(platform::absolutePath(file)).second)
            once.push_back(file);
    }
    return once;
}

} // namespace

InputFiles collectInputFiles(const std::vector<std::string>& paths, const std::string& destinationFolder)
{
    InputFiles found;
    platform::TSearchFile search;
    search.SetRecursive(true);
    search.SetNamesOnly(true); // whether an entry is a folder is all it needs
    FolderEntryRule rule(destinationFolder);
    search.OnFind = [&](QObject*, const std::string& name, const platform::TSearchFileData& data, bool&) {
        if (rule.isInput(name, data))
            found.files.push_back(name);
    };
    const auto keep = [](std::vector<std::string>& into) { return [&into](const std::string& path) { into.push_back(path); }; };
    takeInPaths(paths, search, keep(found.files), keep(found.missing));
    // Sorting first decides which name of a doubled file survives: the earliest in
    // case-insensitive order.
    std::stable_sort(found.files.begin(), found.files.end(), platform::lessIgnoringCase);
    found.files = withoutDoubles(found.files);
    return found;
}

} // namespace convert
