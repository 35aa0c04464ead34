#include "core/platform/IniFile.h"

#include "core/platform/Error.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// The name of a "[name]" line, or false when the line is no section line.
bool sectionName(std::string_view line, std::string_view& name)
{
    line = trimBlanks(line);
    if (line.empty() || line.front() != '[')
        return false;
    const auto close = line.find(']');
    name = trimBlanks(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The key and value of a "key=value" line, or false when the line has no equals sign.
bool keyAndValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trimBlanks(line.substr(0, equals));
    value = trimBlanks(line.substr(equals + 1));
    return true;
}

std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// An advisory lock on a file beside the settings file, held for one write pass. Not on the settings
// file itself: that is replaced by every write, so a lock on it would guard a file no one opens again.
// The lock file is never removed, since a writer could then lock a new one while another still holds
// the old. A writer that cannot have the lock within a few seconds (a hung instance, a file system
// without locks, a folder it may not create files in) writes without it, still in one step.
class WriteLock {
public:
    explicit WriteLock(const std::string& settingsFile)
    {
        const std::string folder = extractFileDir(settingsFile);
        const std::string lockFile = joinPath(folder.empty() ? "." : folder, "." + extractFileName(settingsFile) + ".lock");
        // O_NONBLOCK: something that is no file in its place must not hold the program up either.
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | flags, 0666);
        if (fd_ < 0)
            fd_ = ::open(lockFile.c_str(), O_RDONLY | flags); // another user's lock file
        struct stat info {};
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || !waitForLock())) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~WriteLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    bool waitForLock() const
    {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(5);
        for (auto pause = milliseconds(1);; pause = std::min(pause * 2, milliseconds(50))) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return true;
            if ((errno != EWOULDBLOCK && errno != EINTR) || steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(pause);
        }
    }

    int fd_ = -1;
};

// Where a write goes: through a symbolic link to the file it names, so a settings file the user keeps
// elsewhere stays there. A link that leads nowhere is replaced itself.
std::string writeTarget(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

} // namespace

IniFile::IniFile(std::string path, std::string seedPath) : path_(std::move(path)), seedPath_(std::move(seedPath)) { reload(); }

void IniFile::parse(const std::string& contents)
{
    std::string_view text(contents);
    byteOrderMark_.clear();
    if (text.starts_with(kByteOrderMark)) {
        byteOrderMark_ = kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    lines_.clear();
    forEachLine(text, [&](std::string_view line, std::string_view ending) {
        lines_.push_back({std::string(line), std::string(ending)});
    });
}

std::string IniFile::text() const
{
    std::string contents = byteOrderMark_;
    for (const auto& line : lines_)
        contents += line.text + line.ending;
    return contents;
}

void IniFile::reload()
{
    std::string contents;
    if (!readFileOrSeed(path_, contents))
        contents.clear();
    parse(contents);
}

bool IniFile::readFileOrSeed(const std::string& file, std::string& contents) const
{
    if (readWholeFile(file, contents))
        return true;
    contents.clear();
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 || errno != ENOENT)
        return false;
    if (!seedPath_.empty() && !readWholeFile(seedPath_, contents))
        contents.clear();
    return true;
}

bool IniFile::findValue(const std::string& section, const std::string& key, std::string& value) const
{
    bool inSection = false;
    for (const auto& line : lines_) {
        std::string_view name;
        if (sectionName(line.text, name)) {
            inSection = equalsIgnoreCase(name, section);
            continue;
        }
        std::string_view lineKey, lineValue;
        if (inSection && keyAndValue(line.text, lineKey, lineValue) && equalsIgnoreCase(lineKey, key)) {
            value.assign(cutUtf8(unquote(lineValue), kMaxValueBytes));
            return true;
        }
    }
    return false;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& fallback) const
{
    std::string value;
    return findValue(section, key, value) ? value : fallback;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int fallback) const
{
    std::string text;
    int value = 0;
    if (findValue(section, key, text) && parseIniInteger(text, value))
        return value;
    return fallback;
}

void IniFile::setValue(const IniValue& value)
{
    const std::string ending = lines_.empty() || lines_.front().ending.empty() ? std::string("\n") : lines_.front().ending;
    const Line keyLine{value.key + "=" + value.value, ending};

    // Find the section and, inside it, the key or the place after the section's last non-blank line.
    std::ptrdiff_t sectionLine = -1;
    std::ptrdiff_t insertAt = -1;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (sectionName(lines_[i].text, name)) {
            if (sectionLine >= 0)
                break;
            if (equalsIgnoreCase(name, value.section)) {
                sectionLine = std::ptrdiff_t(i);
                insertAt = sectionLine + 1;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        std::string_view lineKey, lineValue;
        if (keyAndValue(lines_[i].text, lineKey, lineValue) && equalsIgnoreCase(lineKey, value.key)) {
            lines_[i].text = keyLine.text;
            return;
        }
        if (!trimBlanks(lines_[i].text).empty())
            insertAt = std::ptrdiff_t(i) + 1;
    }

    const auto at = sectionLine < 0 ? lines_.size() : std::size_t(insertAt);
    if (at == lines_.size() && !lines_.empty() && lines_.back().ending.empty())
        lines_.back().ending = ending; // the old last line gets the break the new line needs
    if (sectionLine < 0) {
        lines_.push_back({"[" + value.section + "]", ending});
        lines_.push_back(keyLine);
    } else {
        lines_.insert(lines_.begin() + insertAt, keyLine);
    }
}

void IniFile::write(const std::vector<IniValue>& values)
{
    // A line break would end the value early and turn the rest into lines of their own.
    for (const auto& value : values) {
        if (value.value.find_first_of("\r\n") != std::string::npos)
            throw FileWriteError(path_);
    }
    const std::string target = writeTarget(path_);
    // Never replace what is no file (a FIFO, a device), nor a file its user made read-only.
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0))
        throw FileWriteError(path_);
    const WriteLock lock(target);
    std::string contents;
    if (!readFileOrSeed(target, contents))
        throw FileWriteError(path_);
    parse(contents);
    for (const auto& value : values)
        setValue(value);
    if (!replaceWholeFile(target, text())) {
        reload(); // reads show what the file holds, not what failed to reach it
        throw FileWriteError(path_);
    }
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    write({{section, key, value}});
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value)
{
    writeString(section, key, std::to_string(value));
}

} // namespace platform
