#include "core/convert/OutputClaim.h"

#include "core/convert/OutputNames.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/FileOps.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The folder's name lock, held while this process decides and gives one name.
class NameLock {
public:
    explicit NameLock(const std::string& folder)
    {
        fd_ = ::open(platform::joinPath(folder, kNameLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~NameLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

private:
    int fd_ = -1;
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

// A regular file that is no result of another input may be replaced by this input's result.
bool replaceable(const std::string& path, const std::string& inputPath)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto source = sourceOfResult(path);
    return !source || source->path == inputPath;
}

} // namespace

TemporaryOutput::TemporaryOutput(const std::string& finalPath)
{
    std::string pattern = platform::joinPath(platform::extractFileDir(finalPath),
                                             "." + platform::extractFileName(finalPath) + kTemporaryOutputMark + "XXXXXX");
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

std::optional<std::string> TemporaryOutput::nameAs(const std::string& wanted, const std::string& inputPath, Replace rule,
                                                   const std::function<bool(const std::string&)>& taken)
{
    if (!made())
        return std::nullopt;
    ::fchmod(fd_, platform::permittedMode(0666));
    const NameLock lock(platform::extractFileDir(wanted));
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = numberedPath(wanted, n);
        if (n > 1 && taken && taken(candidate))
            continue;
        bool named = renameOntoFree(path_, candidate);
        if (!named && errno != EEXIST)
            return std::nullopt; // the folder refuses the name (full, read-only): not a name in use
        if (!named && rule == Replace::SameSourceOrNone && replaceable(candidate, inputPath))
            named = ::rename(path_.c_str(), candidate.c_str()) == 0;
        if (named) {
            path_.clear();
            close();
            return candidate;
        }
    }
    return std::nullopt;
}

void sweepAbandonedOutputs(const std::string& folder)
{
    // Nobody holds such a file: the run that wrote it has ended without naming it.
    platform::sweepUnlocked(folder, platform::EntryKind::File, [](std::string_view name) { return isTemporaryName(std::string(name)); });
}

} // namespace convert
