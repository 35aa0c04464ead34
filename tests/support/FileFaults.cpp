/*
 * Puts the machine into one faulty state per object for the object's lifetime and undoes it in the
 * destructor: a lowered file size limit, a small tmpfs over a folder, an unwritable folder, and
 * non-files standing where files are expected. Privileged steps that fail leave mounted_ or
 * available_ false instead of throwing.
 */
#include "tests/support/FileFaults.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // SIGXFSZ is ignored first, so a write past the limit returns EFBIG instead of ending the
    // process; only the soft limit changes, and the saved hard limit stays.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

SmallFileSystem::SmallFileSystem(const std::string& folder, int megabytes) : folder_(folder)
{
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
    mounted_ = ::mount("velmora-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill() const
{
    const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot make the filler file");
    const std::vector<char> block(4096, 'f');
    // Writes 4096-byte blocks until ENOSPC, then halves the size on each refusal, e.g. 4096, 2048,
    // 1024 and down to 1; a size of 0 ends the loop.
    for (std::size_t size = block.size(); size > 0;) {
        if (::write(fd, block.data(), size) < 0) {
            if (errno != ENOSPC) {
                ::close(fd);
                throw std::runtime_error(std::string("filling failed: ") + std::strerror(errno));
            }
            size /= 2; // fill the last partial block too
        }
    }
    ::close(fd);
}

ReadOnlyFolder::ReadOnlyFolder(const std::string& folder, const std::string& view) : folder_(folder), path_(folder)
{
    if (::geteuid() != 0) {
        // Availability also requires access() to refuse W_OK after the chmod.
        available_ = ::chmod(folder.c_str(), 0555) == 0 && ::access(folder.c_str(), W_OK) != 0;
        return;
    }
    std::filesystem::create_directories(view);
    mounted_ = ::mount(folder.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted_)
        return;
    path_ = view;
    // A bind mount ignores MS_RDONLY when first made, so this second remount is needed; path_
    // already names the view, so the destructor unmounts it even if this step fails.
    available_ = ::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (mounted_)
        ::umount2(path_.c_str(), MNT_DETACH);
    else
        ::chmod(folder_.c_str(), 0755);
}

namespace {

int listeningSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy includes the terminating null, so the path must be strictly shorter than sun_path.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
        throw std::runtime_error("cannot make a socket at " + path);
    return fd;
}

} // namespace

// paths_ is declared before fifo_, so it is built first and fifo_ can take paths_[0].
NotFiles::NotFiles(const std::string& folder, const std::string& suffix)
    : paths_{folder + "/fifo" + suffix, folder + "/socket" + suffix, folder + "/device" + suffix}, fifo_(paths_[0])
{
    socket_ = listeningSocket(paths_[1]);
    // A device of our own where we may make one (as root), so a fault that replaces or writes into it can
    // never touch the machine's /dev/null; elsewhere a link to it, which such a fault cannot replace.
    if (::mknod(paths_[2].c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        std::filesystem::create_symlink("/dev/null", paths_[2]);
}

NotFiles::~NotFiles() { ::close(socket_); }
