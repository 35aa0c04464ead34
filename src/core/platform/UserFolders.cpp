/*
 * Works out the user's home, configuration, state, videos, runtime and temporary folders from the
 * environment and the password database, and decides where a program's user files go. Environment
 * values count only when absolute; otherwise each has a fixed fallback under the home folder or
 * /tmp. videosFolder reads the configuration folder's user-dirs.dirs and hands its text to
 * videosFolderFrom, which parses it line by line with a shell-like value reader. folderUsable,
 * userFilesBesideProgram and makePrivateFolders check or create folders on disk.
 */
#include "core/platform/UserFolders.h"

#include "core/platform/Text.h"
#include "core/platform/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // An unset, empty or relative value gives "", which callers treat as unset.
    return value && isAbsolute(value) ? std::string(value) : std::string();
}

std::string_view skipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// The value of one "NAME=value" line as the shell reads it: inside double quotes up to the closing
// quote, otherwise up to a blank or a comment; a backslash keeps the character after it.
std::string shellValue(std::string_view raw)
{
    // Example: "\"$HOME/My Videos\"  # note" gives "$HOME/My Videos", while unquoted text would
    // stop at the blank after "My". A trailing lone backslash is kept as it is.
    const bool quoted = !raw.empty() && raw.front() == '"';
    if (quoted)
        raw.remove_prefix(1);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (quoted ? c == '"' : (c == ' ' || c == '\t' || c == '#'))
            break;
        if (c == '\\' && i + 1 < raw.size())
            value += raw[++i];
        else
            value += c;
    }
    return value;
}

// The text after "XDG_VIDEOS_DIR=" on a line that assigns it; false for every other line.
bool videosAssignment(std::string_view line, std::string_view& raw)
{
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR";
    line = skipBlanks(line);
    // Blanks may stand before the name and around "="; a longer name such as XDG_VIDEOS_DIRS fails
    // the "=" test.
    if (!line.starts_with(kKey))
        return false;
    line = skipBlanks(line.substr(kKey.size()));
    if (!line.starts_with('='))
        return false;
    raw = skipBlanks(line.substr(1));
    return true;
}

} // namespace

std::string homeFolder()
{
    if (std::string home = absoluteVariable("HOME"); !home.empty())
        return home;
    const passwd* user = ::getpwuid(::getuid());
    // Without an absolute $HOME, a user missing from the database or a relative pw_dir ends at
    // "/".
    return user && user->pw_dir && isAbsolute(user->pw_dir) ? std::string(user->pw_dir) : std::string("/");
}

std::string configFolder()
{
    const std::string config = absoluteVariable("XDG_CONFIG_HOME");
    return config.empty() ? joinPath(homeFolder(), ".config") : config;
}

std::string stateFolder()
{
    const std::string state = absoluteVariable("XDG_STATE_HOME");
    return state.empty() ? joinPath(homeFolder(), ".local/state") : state;
}

std::string videosFolderFrom(std::string_view userDirs, std::string_view home)
{
    std::string folder;
    forEachLine(userDirs, [&](std::string_view line, std::string_view) {
        std::string_view raw;
        if (!videosAssignment(line, raw))
            return;
        const std::string value = shellValue(raw);
        // Each valid assignment overwrites the one before it; a value that is neither "$HOME",
        // "$HOME/…" nor absolute leaves whatever an earlier line set. With home "/home/u",
        // "$HOME/Movies" gives "/home/u/Movies".
        if (value == "$HOME")
            folder = home;
        else if (value.starts_with("$HOME/"))
            folder = joinPath(home, std::string_view(value).substr(6));
        else if (isAbsolute(value))
            folder = value;
    });
    folder = withoutTrailingSeparators(folder);
    // Both sides lose trailing "/" first, so "/home/u/" with home "/home/u" also counts as the
    // home folder and gives "".
    return folder == withoutTrailingSeparators(home) ? std::string() : folder;
}

std::string videosFolder()
{
    const std::string home = homeFolder();
    std::string userDirs;
    // A missing or unreadable file reads as empty text, which leads to the home folder's Videos.
    if (!readWholeFile(joinPath(configFolder(), "user-dirs.dirs"), userDirs))
        userDirs.clear();
    const std::string videos = videosFolderFrom(userDirs, home);
    return videos.empty() ? joinPath(home, "Videos") : videos;
}

std::string runtimeFolder()
{
    const std::string folder = absoluteVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    // stat follows links, so the checks apply to the folder the path leads to: a directory owned
    // by this uid with no group or other permission bits.
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0)
        return {};
    const bool isPrivate = S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
    return isPrivate ? folder : std::string();
}

std::string temporaryFolder()
{
    const std::string temporary = absoluteVariable("TMPDIR");
    return temporary.empty() ? std::string("/tmp") : temporary;
}

std::string folderFromUserText(std::string_view text, std::string_view home)
{
    if (text.empty())
        return {};
    // Only "~" and "~/" are expanded: with home "/home/u", "~other" is taken as relative and
    // becomes "/home/u/~other", and "Videos" becomes "/home/u/Videos".
    if (text == "~")
        return withoutTrailingSeparators(home);
    if (text.starts_with("~/"))
        return withoutTrailingSeparators(joinPath(home, text.substr(2)));
    return withoutTrailingSeparators(isAbsolute(text) ? std::string(text) : joinPath(home, text));
}

bool userFilesBesideProgram(const std::string& programFolder)
{
    struct stat info {};
    // lstat counts the marker even when it is a link, wherever that link points; access checks
    // write and search rights by the real user id.
    const bool installed = ::lstat(joinPath(programFolder, kInstalledCopyMarker).c_str(), &info) == 0;
    return !installed && ::access(programFolder.c_str(), W_OK | X_OK) == 0;
}

bool folderUsable(const std::string& path)
{
    if (!isAbsolute(path))
        return false;
    std::string folder = withoutTrailingSeparators(path);
    struct stat info {};
    // Only a folder that is not there leads up: one that cannot be looked at is no one's to use.
    while (::stat(folder.c_str(), &info) != 0) {
        // Only ENOENT moves up: for a missing "/home/u/a/b" the loop tries "/home/u/a", then
        // "/home/u", and the first one that exists must be a folder this user may write and enter.
        // Any other error, or a missing root, gives false.
        if (errno != ENOENT || folder == "/")
            return false;
        folder = extractFileDir(folder);
    }
    return S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

UserFilePlace userFilePlace(std::string_view programFolder, bool programFolderWritable, std::string_view configFolder,
                            std::string_view programName, std::string_view fileName)
{
    const std::string besideProgram = joinPath(programFolder, fileName);
    // Example: a programFolder "/opt/v" that is not writable, configFolder "/home/u/.config",
    // programName "velmora" and fileName "settings.ini" give path
    // "/home/u/.config/velmora/settings.ini" and seed "/opt/v/settings.ini".
    if (programFolderWritable)
        return {besideProgram, {}};
    return {joinPath(joinPath(configFolder, programName), fileName), besideProgram};
}

bool makePrivateFolders(const std::string& path)
{
    // Starting at index 1 skips the root: for "/a/b/c" this makes "/a" and "/a/b", and the next
    // line makes "/a/b/c". Errors are ignored, so existing folders keep their own modes, and the
    // umask may narrow 0700.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
    struct stat info {};
    // Success is judged only by whether a folder is there at the end, whoever made it.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
