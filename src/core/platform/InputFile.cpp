/*
 * Opens a path once for reading, never blocking, and keeps either the open descriptor with the
 * file's state at that moment or the reason it could not be opened. fileStateOf snapshots an open
 * descriptor or a path through the same stateFrom, so either can be compared with state(). Moves
 * hand the descriptor over and leave the source unopened.
 */
#include "core/platform/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

FileState stateFrom(const struct stat& info)
{
    // Two states compare equal only when all seven fields match, nanoseconds included.
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
            std::int64_t(info.st_mtim.tv_sec), long(info.st_mtim.tv_nsec), std::int64_t(info.st_ctim.tv_sec),
            long(info.st_ctim.tv_nsec)};
}

} // namespace

std::optional<FileState> fileStateOf(int descriptor)
{
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return stateFrom(info);
}

std::optional<FileState> fileStateOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return stateFrom(info);
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    // Non-blocking: opening a FIFO for reading would wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR counts as missing: some part of the path is not a folder, so no such file
        // exists.
        problem_ = errno == ENOENT || errno == ENOTDIR ? Problem::Missing
                   : errno == ENXIO                    ? Problem::NotRegular // a socket, or a device without a driver
                                                       : Problem::Unreadable;
        return;
    }
    struct stat info {};
    // fstat on the descriptor checks the file actually opened, whatever the path names by now.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem_ = Problem::NotRegular;
        return;
    }
    // The readers expect reads that wait for data, as on any file they open themselves.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    descriptor_ = fd;
    problem_ = Problem::None;
    // Only a successful open sets state_; otherwise it keeps its all-zero defaults.
    state_ = stateFrom(info);
}

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)), problem_(other.problem_), state_(other.state_)
{
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    // Without this guard a self-move would close the descriptor and then keep -1.
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        problem_ = other.problem_;
        state_ = other.state_;
    }
    return *this;
}

std::string InputFile::descriptorName() const
{
    // Empty when not opened; descriptor 7 gives "/proc/self/fd/7".
    return opened() ? "/proc/self/fd/" + std::to_string(descriptor_) : std::string();
}

void InputFile::close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    // Reset to -1, so the destructor after a move or close never closes a number twice.
    descriptor_ = -1;
}

} // namespace platform
