/*
 * Reads whole regular files and their lines, and replaces a file by writing a temporary sibling
 * and renaming it over the original. replaceWholeFile runs the steps in a fixed order:
 * createTemporaryBeside, writeAll, fchmod, fsync, close, rename. syncFolderOf runs only after the
 * rename has succeeded, and any earlier failure unlinks the temporary. FileDescriptor ties each
 * opened descriptor to a scope, so early returns still close it. readTextLines and lastSaid both
 * build on splitLines, which uses the header's forEachLine.
 */
#include "core/platform/TextFile.h"

#include "core/platform/Error.h"
#include "core/platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and tells whether the close succeeded (a late write error shows here).
    bool close()
    {
        // fd_ is reset before the close, so the destructor never closes the same number a second
        // time, even when this close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Each read appends to contents; on a read error the caller gets false with whatever was read so
// far.
bool readAll(int fd, std::string& contents)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        contents.append(buffer, std::size_t(got));
    }
}

// A new, empty file beside `path` with a name no one else uses, created with the umask's permissions.
int createTemporaryBeside(const std::string& path, std::string& temporary)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string folder = extractFileDir(path);
    // The temporary is a hidden sibling: for "/a/notes.txt" the stem is "/a/.notes.txt.", and a
    // number below 10^9 is appended to it.
    const std::string stem = joinPath(folder.empty() ? std::string(".") : folder, "." + extractFileName(path) + ".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem + std::to_string(random() % 1000000000);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only EEXIST leads to another name; any other error returns -1 at once, and after 100
        // taken names the call gives up.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes a rename in the folder last across a power cut. Best effort: the file is already in place.
void syncFolderOf(const std::string& path)
{
    const std::string folder = extractFileDir(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // A partial write shortens data by what was written and loops; a write of zero bytes
        // counts as failure, so the loop cannot spin.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(std::size_t(written));
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& contents)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // fstat checks the opened descriptor, not the name; anything but a regular file returns false
    // with contents untouched.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    contents.clear();
    return readAll(file.get(), contents);
}

bool replaceWholeFile(const std::string& path, std::string_view contents)
{
    struct stat old {};
    // Only an existing file lends its permission bits; a new file keeps the 0666-minus-umask mode
    // of its creation.
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    std::string temporary;
    FileDescriptor file(createTemporaryBeside(path, temporary));
    if (file.get() < 0)
        return false;
    // The steps short-circuit, so a failed write skips fchmod and fsync; the fsync puts the
    // contents on disk before the name points at them.
    bool written = writeAll(file.get(), contents) && (!replacing || ::fchmod(file.get(), old.st_mode & 07777) == 0)
        && ::fsync(file.get()) == 0;
    // close() is evaluated first, so it runs even after an earlier failure, and its own failure
    // fails the replacement.
    written = file.close() && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line, std::string_view) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> readTextLines(const std::string& path)
{
    std::string contents;
    if (!readWholeFile(path, contents))
        throw FileOpenError(path);
    auto lines = splitLines(contents);
    for (auto& line : lines)
        line.resize(cutUtf8(line, kMaxTextLineBytes).size());
    return lines;
}

std::string lastSaid(const std::string& text)
{
    const auto lines = splitLines(text);
    // Searches from the last line back: for "done\n  \n" the blank last line is skipped and "done"
    // is returned; all-blank or empty text gives "".
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return !trimBlanks(line).empty(); });
    return last == lines.rend() ? std::string() : std::string(trimBlanks(*last));
}

} // namespace platform
