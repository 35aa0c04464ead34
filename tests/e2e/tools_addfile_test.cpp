// addfile.exe: registering a finished video in the library folder and its playlist.

#include "tests/e2e/MediaCheck.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string kAddFile = VELMORA_PROGRAM_DIR "/addfile.exe";

// Another program holding the playlist's lock (an exclusive flock) until it lets go or ends.
class PlaylistHold {
public:
    explicit PlaylistHold(const std::string& playlist) : fd_(::open(playlist.c_str(), O_RDWR | O_CLOEXEC))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << playlist;
    }
    ~PlaylistHold() { letGo(); }
    PlaylistHold(const PlaylistHold&) = delete;
    PlaylistHold& operator=(const PlaylistHold&) = delete;

    void letGo()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class AddFileTest : public ::testing::Test {
protected:
    std::string library() const { return home_.file("library"); }
    std::string playlist() const { return readFile(library() + "/Velmora.m3u8"); }

    Finished add(const std::string& file, const std::map<std::string, std::string>& extra = {})
    {
        auto env = extra;
        env.emplace("VELMORA_LIBRARY", library());
        env.emplace("HOME", home_.path());
        return runProgram(kAddFile, {file}, {}, env, 30000);
    }

    std::vector<std::string> libraryNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(library()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The library with its playlist, whose lock another program can then hold.
    std::string libraryWithPlaylist(const std::string& text) const { return home_.write("library/Velmora.m3u8", text); }

    QProcess* startAdding(const std::string& file, const std::map<std::string, std::string>& extra = {})
    {
        auto env = extra;
        env.emplace("VELMORA_LIBRARY", library());
        env.emplace("HOME", home_.path());
        QProcess* process = startProgram(kAddFile, {file}, {}, env);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> lines;
        std::istringstream in(playlist());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir home_;
    TempDir videos_;
};

TEST_F(AddFileTest, NewIdenticalAndDifferentFilesOfOneName)
{
    const std::string first = videos_.write("a/clip.mp4", "first video");
    ASSERT_EQ(add(first).status, 0);
    EXPECT_EQ(readFile(library() + "/clip.mp4"), "first video");
    EXPECT_EQ(readFile(first), "first video") << "the original stays";
    EXPECT_EQ(entries(), (std::vector<std::string>{"#EXTM3U", "clip.mp4"}));

    // The same file again: nothing new.
    const std::string again = videos_.write("b/clip.mp4", "first video");
    ASSERT_EQ(add(again).status, 0);
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Velmora.m3u8", "clip.mp4"}));
    EXPECT_EQ(entries().size(), 2u);

    // Another video of that name gets a number; so does a third.
    ASSERT_EQ(add(videos_.write("c/clip.mp4", "second video")).status, 0);
    ASSERT_EQ(add(videos_.write("d/clip.mp4", "third video")).status, 0);
    EXPECT_EQ(readFile(library() + "/clip (2).mp4"), "second video");
    EXPECT_EQ(readFile(library() + "/clip (3).mp4"), "third video");
    EXPECT_EQ(entries(), (std::vector<std::string>{"#EXTM3U", "clip.mp4", "clip (2).mp4", "clip (3).mp4"}));

    // A copy of the second one is already there under its numbered name.
    ASSERT_EQ(add(videos_.write("e/clip.mp4", "second video")).status, 0);
    EXPECT_EQ(entries().size(), 4u);
    EXPECT_EQ(libraryNames().size(), 4u);
}

// A file the library folder already holds (a destination that is the library, a copy from a registration
// whose playlist line was lost) gets its one line, and only one however often it comes.
TEST_F(AddFileTest, AFileAlreadyInTheLibraryIsListedOnce)
{
    struct Case {
        const char* name;
        std::function<std::string(const TempDir& home, const TempDir& videos)> arrange; // returns the file to register
        const char* listed;
    };
    const Case cases[] = {
        {"converted into the library folder itself",
         [](const TempDir& home, const TempDir&) { return home.write("library/clip.mp4", "a result"); }, "clip.mp4"},
        {"named from another folder, a copy already there",
         [](const TempDir& home, const TempDir& videos) {
             home.write("library/clip (2).mp4", "a result");
             home.write("library/clip.mp4", "another video");
             return videos.write("out/clip.mp4", "a result");
         },
         "clip (2).mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(library());
        const std::string file = c.arrange(home_, videos_);
        for (int time = 1; time <= 2; ++time) {
            const Finished run = add(file);
            ASSERT_EQ(run.status, 0) << run.standardError;
            EXPECT_EQ(run.standardOutput, library() + "/" + c.listed + "\n");
            EXPECT_EQ(entries(), (std::vector<std::string>{"#EXTM3U", c.listed})) << "time " << time;
        }
        EXPECT_EQ(readFile(library() + "/" + c.listed), "a result");
    }
}

TEST_F(AddFileTest, FailuresLeaveNothingBehind)
{
    struct Case {
        const char* what;
        std::string file;
        std::string libraryFolder;
    };
    const std::string blocker = home_.write("not-a-folder", "x");
    const Case cases[] = {
        {"missing file", videos_.file("missing.mp4"), library()},
        {"a folder", videos_.path(), library()},
        {"library below a plain file", videos_.write("clip.mp4", "video"), blocker + "/library"},
        {"a FIFO, which must not be waited on", videos_.file("pipe.mp4"), library()},
        {"a link put in a result's place", videos_.file("link.mp4"), library()},
    };
    ASSERT_EQ(::mkfifo(videos_.file("pipe.mp4").c_str(), 0600), 0);
    fs::create_symlink(videos_.write("elsewhere.mp4", "someone's video"), videos_.file("link.mp4"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Finished run = add(c.file, {{"VELMORA_LIBRARY", c.libraryFolder}});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.standardError.starts_with("addfile.exe: ")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        if (fs::exists(c.libraryFolder)) {
            for (const auto& entry : fs::directory_iterator(c.libraryFolder))
                EXPECT_EQ(entry.path().filename(), "Velmora.m3u8") << "left behind";
        }
    }
    EXPECT_EQ(readFile(blocker), "x");
    EXPECT_EQ(runProgram(kAddFile, {}).status, 2);
}

TEST_F(AddFileTest, TwentyAtOnceLoseNothing)
{
    std::vector<QProcess*> running;
    std::set<std::string> contents;
    for (int i = 0; i < 20; ++i) {
        const std::string content = "video number " + std::to_string(i) + std::string(std::size_t(i) * 1000, 'x');
        contents.insert(content);
        const std::string file = videos_.write(std::to_string(i) + "/clip.mp4", content);
        running.push_back(startProgram(kAddFile, {file}, {}, {{"VELMORA_LIBRARY", library()}}));
    }
    for (auto* process : running)
        EXPECT_EQ(finish(process, 60000).status, 0);

    const auto lines = entries();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "#EXTM3U");
    std::set<std::string> listed(lines.begin() + 1, lines.end());
    EXPECT_EQ(listed.size(), 20u) << "every entry names its own file";
    std::set<std::string> found;
    for (const auto& name : listed)
        found.insert(readFile(library() + "/" + name));
    EXPECT_EQ(found, contents);
    EXPECT_EQ(libraryNames().size(), 21u) << "no temporary copies left";
}

TEST_F(AddFileTest, NamesThatWouldBreakThePlaylist)
{
    ASSERT_EQ(add(videos_.write("two\nlines.mp4", "a")).status, 0);
    ASSERT_EQ(add(videos_.write("#1 hit.mp4", "b")).status, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"#EXTM3U", "two_lines.mp4", "./#1 hit.mp4"}));
    EXPECT_EQ(readFile(library() + "/two_lines.mp4"), "a");
    EXPECT_EQ(readFile(library() + "/#1 hit.mp4"), "b");
}

// A playlist that is a link, or no file at all, is never written through: the registration is refused
// whole, and the link and whatever it points at stay as they were.
TEST_F(AddFileTest, NeverAppendsToThePlaylistThroughALink)
{
    const std::string outside = videos_.write("elsewhere/list.m3u8", "#EXTM3U\nmine.mp4\n");
    const std::string nowhere = videos_.file("elsewhere/nothing.m3u8");
    const std::string playlistPath = library() + "/Velmora.m3u8";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* mentions;
    };
    const Case cases[] = {
        {"a link to another playlist", [&] { fs::create_symlink(outside, playlistPath); }, "シンボリックリンク"},
        {"a dangling link", [&] { fs::create_symlink(nowhere, playlistPath); }, "シンボリックリンク"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(playlistPath.c_str(), 0600), 0); }, "再生リスト"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(library());
        fs::create_directories(library());
        c.make();
        const Finished run = add(videos_.write("clip.mp4", "video"));
        ASSERT_TRUE(run.finished) << "must not wait";
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.standardError.find(c.mentions), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Velmora.m3u8"})) << "no copy left behind";
    }
    EXPECT_EQ(readFile(outside), "#EXTM3U\nmine.mp4\n");
    EXPECT_FALSE(fs::exists(nowhere));
}

// A registration killed while copying leaves its hidden copy; the next one removes it once it is old,
// and nothing else.
TEST_F(AddFileTest, AbandonedCopiesAreRemovedOnceOld)
{
    fs::create_directories(library());
    const std::string outside = videos_.write("outside.mp4", "not the library's");
    const auto age = [](const std::string& path, int seconds) {
        const timespec then{::time(nullptr) - seconds, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    const auto inLibrary = [&](const std::string& name) { return library() + "/" + name; };
    const int hours = 3600;
    std::ofstream(inLibrary(".addfile-Ab12Cd")) << "half a copy";
    age(inLibrary(".addfile-Ab12Cd"), 2 * hours);
    std::ofstream(inLibrary(".addfile-Xy34Zw")) << "a copy being written";
    age(inLibrary(".addfile-Xy34Zw"), hours / 6);
    fs::create_symlink(outside, inLibrary(".addfile-Lk56Mn"));
    age(inLibrary(".addfile-Lk56Mn"), 2 * hours);
    fs::create_directory(inLibrary(".addfile-Dr78Op"));
    age(inLibrary(".addfile-Dr78Op"), 2 * hours);
    for (const char* other : {".addfile-Ab12Cd7", ".addfile-Ab12C", "clip-Ab12Cd", ".addfile-Ab.2Cd"}) {
        std::ofstream(inLibrary(other)) << "someone else's";
        age(inLibrary(other), 2 * hours);
    }

    ASSERT_EQ(add(videos_.write("clip.mp4", "video")).status, 0);
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{".addfile-Ab.2Cd", ".addfile-Ab12C", ".addfile-Ab12Cd7", ".addfile-Dr78Op",
                                                        ".addfile-Lk56Mn", ".addfile-Xy34Zw", "Velmora.m3u8", "clip-Ab12Cd",
                                                        "clip.mp4"}));
    EXPECT_EQ(readFile(outside), "not the library's");

    // A video that happens to carry such a name is never registered under it.
    ASSERT_EQ(add(videos_.write("odd/.addfile-Qr90St", "odd video")).status, 0);
    EXPECT_EQ(readFile(inLibrary(".addfile-Qr90St (2)")), "odd video");
    EXPECT_FALSE(fs::exists(inLibrary(".addfile-Qr90St")));
}

// A playlist whose lock another program holds is waited for, in steps, until it is let go; one held past
// the limit (shortened here through VELMORA_LIBRARY_LOCK_WAIT_MS) fails the registration with a reason
// that names the library, and leaves nothing.
TEST_F(AddFileTest, AHeldPlaylistIsWaitedForThenRefused)
{
    struct Case {
        const char* what;
        int letGoAfterMs; // -1: never
        const char* limitMs;
        int status;
    };
    const Case cases[] = {
        {"let go within the wait", 500, "", 0},
        {"held past the limit", -1, "300", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(library());
        const std::string before = "#EXTM3U\nearlier.mp4\n";
        PlaylistHold hold(libraryWithPlaylist(before));
        QProcess* adding = startAdding(videos_.write("clip.mp4", "video"), {{"VELMORA_LIBRARY_LOCK_WAIT_MS", c.limitMs}});
        if (c.letGoAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.letGoAfterMs));
            EXPECT_EQ(adding->state(), QProcess::Running) << "did not wait for the lock";
            EXPECT_EQ(playlist(), before) << "written under another program's lock";
            hold.letGo();
        }
        const Finished run = finish(adding, 10000);
        ASSERT_TRUE(run.finished) << "the wait has no end";
        EXPECT_EQ(run.status, c.status) << run.standardError;
        if (c.status == 0) {
            EXPECT_EQ(entries(), (std::vector<std::string>{"#EXTM3U", "earlier.mp4", "clip.mp4"}));
            continue;
        }
        EXPECT_EQ(run.standardError, "addfile.exe: ライブラリ " + library() + " の再生リストを他のプログラムが 0.3 秒放しませんでした\n");
        EXPECT_EQ(playlist(), before);
        EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Velmora.m3u8"})) << "no copy left behind";
    }
}

// A stop signal while the lock is waited for ends the program at once, by that signal, with its copy
// removed and nothing registered (the wait would otherwise last a minute).
TEST_F(AddFileTest, AStopSignalWhileWaitingEndsItAtOnce)
{
    const std::string before = "#EXTM3U\n";
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        fs::remove_all(library());
        PlaylistHold hold(libraryWithPlaylist(before));
        const std::unique_ptr<QProcess> adding(startAdding(videos_.write("clip.mp4", "video"))); // killed if left running
        // Its copy made, it waits for the lock.
        for (int step = 0; step < 100 && libraryNames().size() < 2; ++step)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(libraryNames().size(), 2u) << "no copy was made";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(adding->state(), QProcess::Running);

        ASSERT_EQ(::kill(pid_t(adding->processId()), stop), 0);
        ASSERT_TRUE(adding->waitForFinished(3000)) << "the signal did not end the wait";
        EXPECT_EQ(adding->exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(adding->exitCode(), stop) << "ended by another signal";
        hold.letGo();
        EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Velmora.m3u8"})) << "the copy was left behind";
        EXPECT_EQ(playlist(), before);
    }
}

// The playlist is read in pieces: a line that crosses the edge between two is still read whole, as the
// line it is. 1 MiB is an edge of every power-of-two read size up to that (addfile reads 64 KiB at once).
TEST_F(AddFileTest, ALineAcrossTheReadEdgeOfALargePlaylist)
{
    constexpr std::size_t kEdge = 1 << 20;
    // Lines of other videos, `size` bytes in all.
    const auto otherEntries = [](std::size_t size) {
        std::string text;
        for (int n = 0; text.size() + 40 < size; ++n)
            text += "holiday " + std::to_string(n) + ".mp4\n";
        return text + std::string(size - text.size() - 5, 'x') + ".mp4\n";
    };
    struct Case {
        const char* what;
        std::string line; // with its break
        std::size_t beforeEdge; // how much of it lies before the edge
        bool listsTheFile;
    };
    const Case cases[] = {
        {"the entry cut in two", "clip.mp4\n", 4, true},
        {"the entry before the edge, its break after", "clip.mp4\n", 8, true},
        {"the entry right after the edge", "clip.mp4\n", 0, true},
        {"the entry, CR before the edge and LF after", "clip.mp4\r\n", 9, true},
        {"the entry as the last line, without a break", "clip.mp4", 4, true},
        {"a longer name whose head ends at the edge", "clip.mp4.part\n", 8, false},
        {"a longer name whose tail starts at the edge", "my clip.mp4\n", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(library());
        home_.write("library/clip.mp4", "a result");
        const std::string header = "#EXTM3U\n";
        const bool last = !c.line.ends_with('\n');
        const std::string before =
            header + otherEntries(kEdge - c.beforeEdge - header.size()) + c.line + (last ? "" : otherEntries(1000));
        ASSERT_EQ(before.substr(kEdge, c.line.size() - c.beforeEdge), c.line.substr(c.beforeEdge));
        libraryWithPlaylist(before);

        const Finished run = add(videos_.write("out/clip.mp4", "a result"));
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(run.standardOutput, library() + "/clip.mp4\n");
        const std::string expected = c.listsTheFile ? before : before + "clip.mp4\n";
        EXPECT_TRUE(playlist() == expected) << "listed twice, or not at all"; // not printed: a megabyte
        EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Velmora.m3u8", "clip.mp4"}));
    }
}

// Without VELMORA_LIBRARY: the videos folder the user's desktop names, else ~/Videos.
TEST(AddFileLibrary, FollowsTheUsersVideosFolder)
{
    struct Case {
        const char* userDirs; // contents of ~/.config/user-dirs.dirs, or nullptr for none
        const char* expected; // relative to the home folder
    };
    const Case cases[] = {
        {nullptr, "Videos/Velmora"},
        {"# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n", "Filme/Velmora"},
        {"XDG_VIDEOS_DIR=\"$HOME/ビデオ\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", "ビデオ/Velmora"},
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", "Videos/Velmora"}, // switched off: the home folder itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userDirs ? c.userDirs : "no user-dirs.dirs");
        TempDir home, videos;
        if (c.userDirs)
            home.write(".config/user-dirs.dirs", c.userDirs);
        const std::string file = videos.write("clip.mp4", "video");
        const Finished run = runProgram(kAddFile, {file}, {}, {{"HOME", home.path()}, {"VELMORA_LIBRARY", ""}, {"XDG_CONFIG_HOME", ""}});
        ASSERT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(readFile(home.file(std::string(c.expected) + "/clip.mp4")), "video");
    }
}

} // namespace
