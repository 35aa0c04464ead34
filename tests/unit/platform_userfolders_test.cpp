// The user's folders: the videos folder as user-dirs.dirs names it, the private runtime folder, where the
// settings file lives, and a destination as the user types it.

#include "core/platform/UserFolders.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::folderFromUserText;
using platform::videosFolderFrom;

namespace {

// name becomes each test's suffix through the lambda at the end of the instantiation. userDirs
// holds the file contents and home the home folder; videos is the expected folder, "" when no
// entry is usable.
struct UserDirsCase {
    const char* name;
    std::string userDirs;
    std::string home;
    std::string videos;
};

class VideosFolderFrom : public ::testing::TestWithParam<UserDirsCase> {};

} // namespace

TEST_P(VideosFolderFrom, ReadsTheWayTheDesktopDoes)
{
    EXPECT_EQ(videosFolderFrom(GetParam().userDirs, GetParam().home), GetParam().videos);
}

// "$HOME" is replaced by the given home, and a trailing slash is dropped. A later entry wins only
// if it is valid, so a relative "Videos" leaves "/a". An entry equal to home, with or without a
// slash, yields "". An unquoted value ends at its first blank, so "# mine" is ignored. A home of
// "/" gives "/Videos", not "//Videos".
INSTANTIATE_TEST_SUITE_P(Files, VideosFolderFrom, ::testing::Values(
    UserDirsCase{"Empty", "", "/home/u", ""},
    UserDirsCase{"UnderHome", "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/u", "/home/u/Videos"},
    UserDirsCase{"Absolute", "XDG_VIDEOS_DIR=\"/srv/films/\"\n", "/home/u", "/srv/films"},
    UserDirsCase{"BlanksAndJapanese", "XDG_VIDEOS_DIR=\"$HOME/My ビデオ\"\r\n", "/home/u", "/home/u/My ビデオ"},
    UserDirsCase{"EscapedQuote", "XDG_VIDEOS_DIR=\"$HOME/a\\\"b\"\n", "/home/u", "/home/u/a\"b"},
    UserDirsCase{"Unquoted", "XDG_VIDEOS_DIR=$HOME/Clips # mine\n", "/home/u", "/home/u/Clips"},
    UserDirsCase{"BlanksAroundTheEqualsSign", "  XDG_VIDEOS_DIR = \"/data/v\"\n", "/home/u", "/data/v"},
    UserDirsCase{"LastOneWins", "XDG_VIDEOS_DIR=\"/a\"\nXDG_VIDEOS_DIR=\"/b\"\n", "/home/u", "/b"},
    UserDirsCase{"AnInvalidOneLaterIsIgnored", "XDG_VIDEOS_DIR=\"/a\"\nXDG_VIDEOS_DIR=\"Videos\"\n", "/home/u", "/a"},
    UserDirsCase{"Relative", "XDG_VIDEOS_DIR=\"Videos\"\n", "/home/u", ""},
    UserDirsCase{"Comment", "# XDG_VIDEOS_DIR=\"/a\"\n", "/home/u", ""},
    UserDirsCase{"AnotherKey", "XDG_VIDEOS_DIRS=\"/a\"\nXDG_VIDEOS_DIR_OLD=\"/b\"\n", "/home/u", ""},
    UserDirsCase{"OffAsHome", "XDG_VIDEOS_DIR=\"$HOME\"\n", "/home/u", ""},
    UserDirsCase{"OffAsHomeWithSlash", "XDG_VIDEOS_DIR=\"$HOME/\"\n", "/home/u", ""},
    UserDirsCase{"OffAsTheHomePath", "XDG_VIDEOS_DIR=\"/home/u/\"\n", "/home/u/", ""},
    UserDirsCase{"HomeIsTheRoot", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/", "/Videos"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserFolders, VideosFolderFollowsTheConfigurationFolder)
{
    TempDir dir;
    ScopedEnvironment environment;
    environment.set("HOME", dir.path());
    environment.set("XDG_CONFIG_HOME", std::nullopt);
    // With XDG_CONFIG_HOME unset, the configuration folder is .config under HOME.
    EXPECT_EQ(platform::configFolder(), dir.file(".config"));
    EXPECT_EQ(platform::videosFolder(), dir.file("Videos")); // no user-dirs.dirs

    dir.write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(platform::videosFolder(), dir.file("Filme"));

    dir.write("elsewhere/user-dirs.dirs", "XDG_VIDEOS_DIR=\"/srv/v\"\n");
    // An absolute XDG_CONFIG_HOME replaces HOME/.config, and user-dirs.dirs is then read from
    // there.
    environment.set("XDG_CONFIG_HOME", dir.file("elsewhere"));
    EXPECT_EQ(platform::configFolder(), dir.file("elsewhere"));
    EXPECT_EQ(platform::videosFolder(), "/srv/v");

    environment.set("XDG_CONFIG_HOME", "relative/config"); // not absolute: ignored, as the desktop does
    EXPECT_EQ(platform::configFolder(), dir.file(".config"));
}

TEST(UserFolders, HomeFallsBackToThePasswordDatabase)
{
    ScopedEnvironment environment;
    environment.set("HOME", "/somewhere/else");
    EXPECT_EQ(platform::homeFolder(), "/somewhere/else");
    // An unset HOME and a relative one are both refused. The value that replaces them depends on
    // the account running the test, so it is checked only for being absolute and not the relative
    // text.
    for (const auto& unusable : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
        environment.set("HOME", unusable);
        const std::string home = platform::homeFolder();
        EXPECT_TRUE(home.starts_with('/')) << home;
        EXPECT_NE(home, "relative");
    }
}

TEST(UserFolders, RuntimeFolderOnlyWhenPrivateToThisUser)
{
    TempDir dir;
    ScopedEnvironment environment;
    std::filesystem::create_directory(dir.file("private"));
    ::chmod(dir.file("private").c_str(), 0700);
    std::filesystem::create_directory(dir.file("shared"));
    ::chmod(dir.file("shared").c_str(), 0755);
    dir.write("file", "");
    std::filesystem::create_directory(dir.file("others"));
    ::chmod(dir.file("others").c_str(), 0700);
    // Only root can hand the folder to another uid, so the foreign-owner case is added only then
    // and the rest of the test still runs without root.
    const bool othersIsForeign = ::getuid() == 0 && ::chown(dir.file("others").c_str(), 65534, 65534) == 0;

    struct Case {
        std::optional<std::string> variable;
        std::string expected;
    };
    // Only an existing folder with mode 0700 passes. The 0755 folder is refused, and so are a
    // regular file, a missing path, a relative path and an unset variable.
    std::vector<Case> cases = {
        {dir.file("private"), dir.file("private")},
        {dir.file("shared"), ""},
        {dir.file("file"), ""},
        {dir.file("missing"), ""},
        {"relative", ""},
        {std::nullopt, ""},
    };
    if (othersIsForeign)
        cases.push_back({dir.file("others"), ""});
    for (const auto& c : cases) {
        environment.set("XDG_RUNTIME_DIR", c.variable);
        EXPECT_EQ(platform::runtimeFolder(), c.expected) << c.variable.value_or("(unset)");
    }
}

TEST(UserFolders, TypedFolderIsTakenFromHomeAndLosesTrailingSlashes)
{
    struct Case {
        std::string typed;
        std::string home;
        std::string folder;
    };
    // "~" and "~/" give home, and relative text is joined to home with "./" kept as typed.
    // "~other" is not expanded, trailing slashes go except the root's own, and a home of "/" gives
    // "/x", not "//x".
    const Case cases[] = {
        {"", "/home/me", ""},
        {"/home/me/Videos", "/home/me", "/home/me/Videos"},
        {"/srv/out///", "/home/me", "/srv/out"},
        {"/", "/home/me", "/"},
        {"///", "/home/me", "/"},
        {"~", "/home/me", "/home/me"},
        {"~/", "/home/me", "/home/me"},
        {"~/clips/", "/home/me", "/home/me/clips"},
        {"clips/new", "/home/me", "/home/me/clips/new"},
        {"./clips", "/home/me", "/home/me/./clips"},
        {"~other/x", "/home/me", "/home/me/~other/x"}, // only "~" alone names a home folder
        {"/a/~/b", "/home/me", "/a/~/b"},
        {"動画/", "/home/me", "/home/me/動画"},
        {"~/x", "/", "/x"},
        {"x", "/", "/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderFromUserText(c.typed, c.home), c.folder) << '"' << c.typed << "\" from " << c.home;
}

TEST(UserFolders, SettingsLiveBesideAWritableProgramOtherwiseInTheConfigurationFolder)
{
    struct Case {
        std::string programFolder;
        bool writable;
        platform::UserFilePlace place;
    };
    // With a writable program folder the file sits beside the program and seed is empty. Otherwise
    // path moves under the configuration folder in the named subfolder, and seed names the file
    // beside the program.
    const Case cases[] = {
        {"/home/me/.local/lib/velmora", true, {"/home/me/.local/lib/velmora/Velmora.ini", ""}},
        {"/usr/local/lib/velmora", false, {"/home/me/.config/Velmora/Velmora.ini", "/usr/local/lib/velmora/Velmora.ini"}},
        {"/", true, {"/Velmora.ini", ""}},
    };
    for (const auto& c : cases) {
        const auto place = platform::userFilePlace(c.programFolder, c.writable, "/home/me/.config", "Velmora", "Velmora.ini");
        EXPECT_EQ(place.path, c.place.path) << c.programFolder;
        EXPECT_EQ(place.seed, c.place.seed) << c.programFolder;
    }
}

TEST(UserFolders, AnInstalledCopyNeverKeepsUserFilesBesideItself)
{
    TempDir program;
    // A bare temporary folder counts as a build; writing the marker file into it makes it count as
    // an installed copy.
    EXPECT_TRUE(platform::userFilesBesideProgram(program.path())); // a build, a portable copy
    program.write(std::string(platform::kInstalledCopyMarker), "");
    EXPECT_FALSE(platform::userFilesBesideProgram(program.path())) << "even for a user who may write there, root too";
}

TEST(UserFolders, AFolderIsUsableWhenItCanBeWrittenOrMade)
{
    TempDir dir;
    dir.write("file", "");
    std::filesystem::create_directories(dir.file("videos"));
    struct Case {
        std::string path;
        bool usable;
    };
    // A missing folder counts as usable when it could be made, as "videos/Velmora/deeper" could.
    // Under a regular file it cannot; a relative path and the empty path are refused.
    for (const Case& c : {Case{dir.file("videos"), true}, Case{dir.file("videos/Velmora/deeper"), true},
                          Case{dir.file("file/Velmora"), false}, Case{dir.file("file"), false}, Case{"Videos/Velmora", false},
                          Case{"", false}})
        EXPECT_EQ(platform::folderUsable(c.path), c.usable) << c.path;
}

// A destination stored by root (/root/Videos/Velmora) is of no use to anyone else.
TEST(UserFolders, AnotherUsersPrivateFolderIsNotUsable)
{
    // Switching to another uid needs root, so any other account skips the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can look as another user";
    TempDir dir;
    // Mode 0700 on "root" keeps every other user from entering it, even though the temporary
    // folder above is opened to 0755.
    std::filesystem::create_directories(dir.file("root/Videos"));
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.file("root").c_str(), 0700);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must change first, since after setuid to a non-root uid setgid would fail.
        // Exit code 2 marks that failure, which the check below also reports as a failure.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(platform::folderUsable(dir.file("root/Videos/Velmora")) ? 1 : 0);
    }
    // The child exits with 1 when the other user took the folder as usable, and 0 when it was
    // refused.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "taken as usable by another user";
    // Root itself can still make the path, so the refusal above comes from the owner alone.
    EXPECT_TRUE(platform::folderUsable(dir.file("root/Videos/Velmora"))) << "root's own";
}

TEST(UserFolders, MakesPrivateFoldersWithTheirParents)
{
    TempDir dir;
    const std::string folder = dir.file("config/Velmora");
    // The missing parent "config" is made as well, and every folder made must end with mode 0700.
    ASSERT_TRUE(platform::makePrivateFolders(folder));
    for (const auto& made : {dir.file("config"), folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
    // A second call on folders that already exist still succeeds.
    EXPECT_TRUE(platform::makePrivateFolders(folder)); // already there
    dir.write("file", "");
    // The call fails when one part of the path is a regular file.
    EXPECT_FALSE(platform::makePrivateFolders(dir.file("file/sub")));
}
