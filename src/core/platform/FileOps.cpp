/*
 * Implements the single-file helpers as thin wrappers over POSIX calls, reporting failure as
 * false, -1 or an empty optional; only forceDirectories throws, and only on an empty path.
 * TemporaryFolder owns a freshly made folder together with an open descriptor on it that holds an
 * exclusive flock. sweepUnlocked tries that same lock on leftover entries: a folder whose object
 * still lives refuses the lock and is kept, while one whose process died is removed. A move hands
 * over both the path and the descriptor and clears the source, so only one object ever removes the
 * folder.
 */
#include "core/platform/FileOps.h"

#include "core/platform/Error.h"
#include "core/platform/Text.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::int64_t fileSize(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link reports the size of its target.
    return ::stat(path.c_str(), &info) == 0 ? std::int64_t(info.st_size) : -1;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void forceDirectories(const std::string& path)
{
    if (path.empty())
        throw AppError("cannot create a folder with an empty name");
    createFolder(path);
}

bool createFolder(const std::string& path)
{
    std::error_code ignored;
    // Errors are ignored here because the stat below decides the result, so a folder that already
    // existed also counts as success.
    std::filesystem::create_directories(path, ignored);
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool canWriteInto(const std::string& folder)
{
    // A file made and removed again: permissions, a read-only file system, a folder that takes no files
    // (/proc) and the rights of root all answer as they will for the real file.
    std::string probe = joinPath(folder, ".velmora-XXXXXX");
    // mkostemp replaces the XXXXXX with a unique suffix and creates the file exclusively, so an
    // existing entry of that name is never touched.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::optional<FileId> fileId(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileId(info.st_dev, info.st_ino);
}

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    // For example, "a/../b" typed in /home/u becomes "/home/u/b".
    return withoutTrailingSeparators(absolute.lexically_normal().string());
}

std::size_t nameLimit(const std::string& folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 when the limit is indeterminate or the call fails, and NAME_MAX is used
    // in that case.
    return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

bool folderWritable(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; }

bool sameFile(const std::string& a, const std::string& b)
{
    const auto first = fileId(a);
    // A missing first file gives false even when the second is missing too, because two empty
    // optionals would compare equal.
    return first && first == fileId(b);
}

bool openStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0)
            return false;
    return true;
}

TemporaryFolder::TemporaryFolder(const std::string& base, const std::string& prefix)
{
    if (base.empty())
        return; // nowhere to make it
    std::string pattern = joinPath(base, prefix + "XXXXXX");
    if (!::mkdtemp(pattern.data())) // mode 0700
        return;
    path_ = pattern;
    // This lock is what sweepUnlocked tests. If open or flock fails, the folder still exists but
    // has no protection from a sweep.
    lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0)
        ::flock(lock_, LOCK_EX | LOCK_NB);
}

TemporaryFolder::~TemporaryFolder() { remove(); }

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::move(other.path_)), lock_(other.lock_)
{
    other.path_.clear();
    other.lock_ = -1;
}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept
{
    if (this != &other) {
        // The folder this object held is removed before it takes over the other's.
        remove();
        path_ = std::move(other.path_);
        lock_ = other.lock_;
        other.path_.clear();
        other.lock_ = -1;
    }
    return *this;
}

void TemporaryFolder::remove()
{
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored); // links inside are removed, never followed
        path_.clear();
    }
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

void sweepUnlocked(const std::string& folder, EntryKind kind, const std::function<bool(std::string_view name)>& ours)
{
    if (folder.empty())
        return;
    // O_NONBLOCK keeps open from waiting on a FIFO, O_NOFOLLOW makes open fail on a link so links
    // are skipped, and O_DIRECTORY rejects anything that is not a folder.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (kind == EntryKind::Folder ? O_DIRECTORY : 0);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!ours(it->path().filename().string()))
            continue;
        const std::string path = it->path().string();
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0)
            continue;
        struct stat info {};
        // An entry is removed only when this effective user owns it and the lock is granted at
        // once; a living TemporaryFolder's lock makes flock fail here.
        if (::fstat(fd, &info) == 0 && (kind == EntryKind::Folder || S_ISREG(info.st_mode)) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        ::close(fd);
    }
}

void sweepAbandonedFolders(const std::string& base, const std::string& prefix)
{
    sweepUnlocked(base, EntryKind::Folder, [&prefix](std::string_view name) { return name.starts_with(prefix); });
}

mode_t permittedMode(mode_t mode)
{
    // The umask can be read only by setting it, so it is set to 0 and restored at once. For
    // example, mode 0666 with mask 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

} // namespace platform
