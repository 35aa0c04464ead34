/*
 * Keeps the names a run may not write, both as path text and as file identities, and picks each
 * output's name by counting up from the plain one until neither set holds it.
 */
#include "core/convert/OutputNames.h"

#include "core/convert/CommandLine.h"
#include "core/platform/FileOps.h"
#include "core/platform/Text.h"

namespace convert {

std::string numberedPath(const std::string& path, int n)
{
    if (n <= 1)
        return path;
    const std::string extension = platform::extractFileExt(path);
    const std::string stem = path.substr(0, path.size() - extension.size());
    return stem + " (" + std::to_string(n) + ")" + extension;
}

std::string partPath(const std::string& resultPath)
{
    const std::string extension = platform::extractFileExt(resultPath);
    return resultPath.substr(0, resultPath.size() - extension.size()) + ".part" + extension;
}

OutputNames::OutputNames(const std::vector<std::string>& inputs)
{
    // An input that cannot be found now is held by its path alone, since it has no identity to
    // record.
    for (const auto& input : inputs) {
        paths_.insert(input);
        if (const auto id = platform::fileId(input))
            files_.insert(*id);
    }
}

std::string OutputNames::choose(const std::string& inputPath, const std::string& destinationFolder)
{
    const std::string first = MakeOutputPath(inputPath, destinationFolder);
    std::string chosen = first;
    // Starts at 2, so with "clip.mp4" and "clip (2).mp4" both taken the third try gives "clip
    // (3).mp4".
    for (int n = 2; taken(chosen); ++n)
        chosen = numberedPath(first, n);
    // Only the text is kept here; the identity joins once remember sees the written file.
    paths_.insert(chosen);
    return chosen;
}

void OutputNames::remember(const std::string& path)
{
    paths_.insert(path);
    if (const auto id = platform::fileId(path))
        files_.insert(*id);
}

bool OutputNames::taken(const std::string& path) const
{
    if (paths_.count(path))
        return true;
    const auto id = platform::fileId(path);
    return id && files_.count(*id);
}

} // namespace convert
