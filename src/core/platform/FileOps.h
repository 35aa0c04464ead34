#pragma once
// Single-file operations the conversion run needs: sizes, kinds, existence, deletion, folder creation,
// and private temporary folders. Nothing here opens a file, so nothing can block on a FIFO or a device.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace platform {

// The size in bytes of an existing file (from stat, so a FIFO or a device never blocks); -1 when there
// is no such file.
std::int64_t fileSize(const std::string& path);
// True for an existing file that is not a folder.
bool fileExists(const std::string& path);
// True for a regular file, through links: not a folder, FIFO, socket or device.
bool isRegularFile(const std::string& path);
// Deletes a file; false when it could not be deleted.
bool deleteFile(const std::string& path);
// Creates a folder with its missing parents. An empty path throws AppError; any other failure is left
// for the caller to meet when it uses the folder.
void forceDirectories(const std::string& path);
// Creates a folder with its missing parents; true when the folder is there afterwards.
bool createFolder(const std::string& path);
// True when this process can create files in the folder (tried, not guessed from permissions).
bool canWriteInto(const std::string& folder);
// Whether the folder's permissions let this user create and replace files in it, asked without touching
// the folder (for the program folder, which a user's run must leave as it is).
bool folderWritable(const std::string& path);
// What names one existing file, whatever path reaches it (its device and inode, through links); nothing
// when there is no such file.
using FileId = std::pair<std::uint64_t, std::uint64_t>;
std::optional<FileId> fileId(const std::string& path);
// True when both paths name the same existing file, through links too.
bool sameFile(const std::string& a, const std::string& b);
// The path made absolute against the current folder, "." and ".." steps resolved by text (links are not
// followed), without a trailing separator: one input has one such path, whichever folder it was typed in.
std::string absolutePath(const std::string& path);
// The longest name, in bytes, that the file system of `folder` takes for one of its entries.
std::size_t nameLimit(const std::string& folder);


// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed; false when it cannot.
bool openStandardDescriptors();

// A folder only this user can enter (mode 0700, an unpredictable name), removed with everything in it
// when the object goes. An empty path() means it could not be made. It is locked while its object
// lives, so sweepAbandonedFolders can tell a folder whose process died from one still in use.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    // Made under `base` with a name starting with `prefix`.
    TemporaryFolder(const std::string& base, const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder&& other) noexcept;
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept;
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    bool made() const { return !path_.empty(); }

private:
    void remove();
    std::string path_;
    int lock_ = -1; // the folder itself, open and locked
};

// Removes the entries of `folder` of one kind whose names `ours` accepts, that belong to this user and that
// no living process holds locked: what processes that died left behind. Never follows a link.
enum class EntryKind { File, Folder };
void sweepUnlocked(const std::string& folder, EntryKind kind, const std::function<bool(std::string_view name)>& ours);

// Removes the folders under `base` whose names start with `prefix`, that belong to this user and that no
// living TemporaryFolder holds: what runs that died left (statistics, thumbnails).
void sweepAbandonedFolders(const std::string& base, const std::string& prefix);

// Permissions `mode` as the umask lets a new file have them.
mode_t permittedMode(mode_t mode);

} // namespace platform
