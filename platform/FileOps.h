#pragma once
// Single-file operations the conversion run needs: sizes, existence, deletion, folder creation.

#include <cstdint>
#include <string>

namespace platform {

// The size in bytes of a file that can be opened for reading; -1 when it cannot be.
std::int64_t fileSize(const std::string& path);
// True for an existing file that is not a folder.
bool fileExists(const std::string& path);
// Deletes a file; false when it could not be deleted.
bool deleteFile(const std::string& path);
// Creates a folder with its missing parents. An empty path throws AppError; any other failure is left
// for the caller to meet when it uses the folder.
void forceDirectories(const std::string& path);
// True when both paths name the same existing file (same device and inode), through links too.
bool sameFile(const std::string& a, const std::string& b);

} // namespace platform
