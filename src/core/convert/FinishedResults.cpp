/*
 * Reads a destination folder once, keeping the facts and path of each visible .mp4 whose comment
 * parses as a source tag; resultOf then gives the path of the first kept file that
 * isFinishedResultOf accepts for the input.
 */
#include "core/convert/FinishedResults.h"

#include "core/platform/Text.h"

#include <algorithm>
#include <dirent.h>

namespace convert {

FinishedResults::FinishedResults(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened leaves the list empty, so no input is found to have a result.
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.') || !platform::equalsIgnoreCase(platform::extractFileExt(name), ".mp4"))
            continue; // a temporary output is no result
        const std::string path = platform::joinPath(folder, name);
        Mp4Facts facts = readMp4Facts(path);
        if (facts.comment && parseSourceTag(*facts.comment))
            tagged_.emplace_back(std::move(facts), path);
    }
    ::closedir(dir);
}

std::string FinishedResults::resultOf(const SourceIdentity& input, std::optional<double> inputSeconds) const
{
    const auto found = std::find_if(tagged_.begin(), tagged_.end(),
                                    [&](const auto& file) { return isFinishedResultOf(file.first, input, inputSeconds); });
    return found == tagged_.end() ? std::string() : found->second;
}

} // namespace convert
