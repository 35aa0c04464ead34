#pragma once
// The user's own folders as a Linux desktop names them: home, configuration, videos and the private
// runtime folder, and a folder text as the user types it. No window code: the tools use it too.

#include <string>
#include <string_view>

namespace platform {

// $HOME when it is an absolute path, else the home folder of the password database, else "/".
std::string homeFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else the home folder's ".config".
std::string configFolder();

// $XDG_STATE_HOME when it is an absolute path, else the home folder's ".local/state" (logs and history).
std::string stateFolder();

// The videos folder: XDG_VIDEOS_DIR of the configuration folder's user-dirs.dirs (what `xdg-user-dir
// VIDEOS` reads), else the home folder's "Videos".
std::string videosFolder();

// XDG_VIDEOS_DIR as one user-dirs.dirs text gives it, home being the user's home folder: a quoted path,
// absolute or starting with "$HOME/", the last assignment winning. "" when the text sets none, sets one
// that is neither, or sets the home folder itself (how a user switches the folder off).
std::string videosFolderFrom(std::string_view userDirs, std::string_view home);

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user that no one else may enter;
// "" otherwise.
std::string runtimeFolder();
// Where temporary files go: $TMPDIR when it is an absolute path, else /tmp.
std::string temporaryFolder();

// A folder as the user typed it, made into the path the program uses: "~" at the start stands for the
// home folder, a relative path is taken from the home folder, trailing "/" go (the root stays "/").
// An empty text stays empty.
std::string folderFromUserText(std::string_view text, std::string_view home);

// The file every install puts into the program folder. An installed copy keeps each user's files in the
// user's own folders, whoever runs it (root too): the program folder stays as it was installed.
inline constexpr std::string_view kInstalledCopyMarker = "installed-copy";

// Whether a program's user files (its settings) live beside it: a build or a portable copy that its user
// may write; never an installed copy.
bool userFilesBesideProgram(const std::string& programFolder);

// Whether a folder can take the files a run writes: it is a folder this user may write, or it is missing
// and the nearest folder above it that exists is one (the run makes it). Another user's private folder,
// a folder of the system or a missing drive's is not.
bool folderUsable(const std::string& path);

// Where a program keeps a file of its user's (its settings): beside the program when it keeps its user
// files there (userFilesBesideProgram: a build, a portable copy), otherwise in the program's own
// folder of the user's configuration folder. seed names the copy beside the program, which the user's
// own copy starts from while it does not exist yet; "" when the file is beside the program anyway.
struct UserFilePlace {
    std::string path;
    std::string seed;
};
UserFilePlace userFilePlace(std::string_view programFolder, bool programFolderWritable, std::string_view configFolder,
                            std::string_view programName, std::string_view fileName);

// Creates the folder and its missing parents, each new one open to its user alone (0700), as the
// desktop's rules for configuration folders ask. False when the folder does not exist afterwards.
bool makePrivateFolders(const std::string& path);

} // namespace platform
