/*
 * POSIX wrappers for the run's single-file checks and changes. Only forceDirectories throws, and
 * only for an empty path.
 */
#include "platform/FileOps.h"

#include "platform/Error.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::int64_t fileSize(const std::string& path)
{
    // The file is opened rather than only stat-ed, so an unreadable file reports -1. O_CLOEXEC
    // keeps the descriptor from passing to a process started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    return known ? std::int64_t(info.st_size) : -1;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void forceDirectories(const std::string& path)
{
    if (path.empty())
        throw AppError("cannot create a folder with an empty name");
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    // Either path failing stat gives false, so two missing paths are never the same file.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace platform
