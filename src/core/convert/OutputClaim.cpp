#include "core/convert/OutputClaim.h"

#include "core/convert/OutputNames.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/FileOps.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// The letters mkostemp puts in place of "XXXXXX".
constexpr std::size_t kUniqueLetters = 6;

bool isTemporaryName(const std::string& name)
{
    const auto mark = name.rfind(kTemporaryOutputMark);
    if (!name.starts_with('.') || mark == std::string::npos || mark == 0)
        return false;
    const std::string letters = name.substr(mark + std::string(kTemporaryOutputMark).size());
    return letters.size() == kUniqueLetters &&
           std::all_of(letters.begin(), letters.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string cannotOpenLock(const std::string& path, int error)
{
    return platform::withArgs(platform::translated("OutputClaim", "保存先のロック %1 を開けません (%2)"), {path, std::strerror(error)});
}

// The lock file at `path` opened as naming takes it, made when `make` and missing: the descriptor, or -1
// and why it cannot serve (it cannot be opened, or is no plain file: a folder, a link, a FIFO, a socket).
struct OpenedLock {
    int fd = -1;
    std::string failure;
};
OpenedLock openNameLock(const std::string& path, bool make)
{
    // Reading is all a lock needs, so one another user made for everyone serves as well.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (make ? O_CREAT : 0), 0644);
    const int error = errno;
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        return {fd, ""};
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 || error == EISDIR || error == ELOOP || error == ENXIO)
        return {-1, platform::withArgs(platform::translated("OutputClaim", "保存先のロック %1 が普通のファイルではありません"), {path})};
    return {-1, cannotOpenLock(path, error)};
}

// The folder's name lock, held while this process decides and gives one name; taken at once or not at all
// (whoever names waits in steps of its own). A lock that cannot be opened is a reason.
class NameLock {
public:
    explicit NameLock(const std::string& folder) : path_(platform::joinPath(folder, kNameLockFile))
    {
        OpenedLock opened = openNameLock(path_, true);
        fd_ = opened.fd;
        if (fd_ < 0) {
            failure_ = std::move(opened.failure);
            return;
        }
        int taken;
        while ((taken = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (taken != 0 && errno != EWOULDBLOCK)
            failure_ = cannotOpenLock(path_, errno);
        held_ = taken == 0;
    }
    ~NameLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    bool held() const { return held_; }
    // Why it cannot be held; "" when another holds it now.
    const std::string& failure() const { return failure_; }

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
    std::string failure_;
};

// Renames only onto a free name, atomically, where the file system can; else by a hard link.
bool renameOntoFree(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Only the input's own earlier result may be replaced; a link is never followed.
bool replaceable(const std::string& path, const std::optional<SourceIdentity>& input)
{
    struct stat info {};
    if (!input || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return isEarlierResultOf(readMp4Facts(path), *input);
}

// The temporary name for `finalPath`: hidden, marked, with the letters mkostemp fills in. The final name
// is cut (never inside a UTF-8 sequence) where the whole would pass the file system's name limit.
std::string temporaryPattern(const std::string& finalPath)
{
    const std::string folder = platform::extractFileDir(finalPath);
    const std::string suffix = std::string(kTemporaryOutputMark) + "XXXXXX";
    const std::size_t limit = platform::nameLimit(folder.empty() ? std::string(".") : folder);
    const std::size_t room = limit > suffix.size() + 2 ? limit - suffix.size() - 1 : 1;
    return platform::joinPath(folder, "." + std::string(platform::cutUtf8(platform::extractFileName(finalPath), room)) + suffix);
}

} // namespace

TemporaryOutput::TemporaryOutput(const std::string& finalPath)
{
    std::string pattern = temporaryPattern(finalPath);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    ::flock(fd_, LOCK_EX | LOCK_NB);
    path_ = pattern;
}

TemporaryOutput::~TemporaryOutput() { discard(); }

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), error_(other.error_)
{
    other.path_.clear();
    other.fd_ = -1;
}

TemporaryOutput& TemporaryOutput::operator=(TemporaryOutput&& other) noexcept
{
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        error_ = other.error_;
        other.path_.clear();
        other.fd_ = -1;
    }
    return *this;
}

void TemporaryOutput::discard()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    close();
}

void TemporaryOutput::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Naming TemporaryOutput::nameAs(const std::string& wanted, const std::optional<SourceIdentity>& input, Replace rule,
                               const std::function<bool(const std::string&)>& taken)
{
    if (!made())
        return {"", writeFailureReason(error_)};
    ::fchmod(fd_, platform::permittedMode(0666));
    const NameLock lock(platform::extractFileDir(wanted));
    if (!lock.held())
        return {"", lock.failure(), lock.failure().empty()};
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = numberedPath(wanted, n);
        if (n > 1 && taken && taken(candidate))
            continue;
        bool named = renameOntoFree(path_, candidate);
        if (!named && errno != EEXIST)
            return {"", writeFailureReason(errno)}; // the folder refuses the name (full, read-only, too long)
        if (!named && rule == Replace::EarlierResult && replaceable(candidate, input))
            named = ::rename(path_.c_str(), candidate.c_str()) == 0;
        if (named) {
            path_.clear();
            close();
            return {candidate, ""};
        }
    }
    return {"", writeFailureReason(EEXIST)};
}

std::string nameLockHeldTooLong(const std::string& folder, std::chrono::milliseconds limit)
{
    return platform::withArgs(platform::translated("OutputClaim", "保存先のロック %1 を他のプログラムが %2 秒放しませんでした"),
                              {platform::joinPath(folder, kNameLockFile),
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count())});
}

std::string nameLockProblem(const std::string& folder)
{
    const std::string path = platform::joinPath(folder, kNameLockFile);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return {}; // made when the first result is named, in a folder the run has found writable
    const OpenedLock opened = openNameLock(path, false);
    if (opened.fd >= 0)
        ::close(opened.fd);
    return opened.failure;
}

bool isOwnWorkingFile(const std::string& name) { return name == kNameLockFile || isTemporaryName(name); }

void sweepAbandonedOutputs(const std::string& folder)
{
    // Nobody holds such a file: the run that wrote it has ended without naming it.
    platform::sweepUnlocked(folder, platform::EntryKind::File, [](std::string_view name) { return isTemporaryName(std::string(name)); });
}

} // namespace convert
