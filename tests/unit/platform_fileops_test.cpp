// File helpers the run relies on: sizes and kinds without opening anything, and private folders that
// a later run sweeps when their run died.

#include "core/platform/FileOps.h"
#include "core/platform/UserFolders.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

// Sets an environment variable, or removes it when given null, for the object's lifetime. The
// destructor puts back the earlier value, or removes the variable again if it had none.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name)
    {
        // The old value is copied now, because a later setenv may invalidate the storage that
        // getenv pointed to.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Environment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(FileOps, KindsAndSizesWithoutOpening)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    // A FIFO with no writer would block an open for reading, so its case shows that the kind and
    // size are found without opening anything.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.write("clip.avi", "12345"), dir.file("link.avi"));
    struct Case {
        std::string path;
        bool regular;
        std::int64_t size;
    };
    const Case cases[] = {
        {dir.file("clip.avi"), true, 5},
        {dir.file("link.avi"), true, 5}, // through the link
        {fifo, false, 0},                // a FIFO never blocks the size
        {"/dev/zero", false, 0},
        {dir.path(), false, -2},         // a folder's size is whatever stat says
        {dir.file("missing"), false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isRegularFile(c.path), c.regular) << c.path;
        // A size of -2 marks a case whose size is not checked.
        if (c.size != -2) {
            EXPECT_EQ(platform::fileSize(c.path), c.size) << c.path;
        }
    }
}

TEST(FileOps, FoldersThatCanAndCannotTakeFiles)
{
    TempDir dir;
    // createFolder makes the missing parents too, since neither a nor a/b exists beforehand.
    EXPECT_TRUE(platform::createFolder(dir.file("a/b/c")));
    EXPECT_TRUE(platform::canWriteInto(dir.file("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("a/b/c"))); // the trial file is gone
    const std::string plain = dir.write("plain", "x");
    // A path below a plain file, the plain file itself and an empty path all fail.
    EXPECT_FALSE(platform::createFolder(plain + "/sub"));
    EXPECT_FALSE(platform::createFolder(plain));
    EXPECT_FALSE(platform::createFolder(""));
    EXPECT_FALSE(platform::canWriteInto("/proc/self"));
    EXPECT_FALSE(platform::canWriteInto(dir.file("missing")));
}

TEST(FileOps, TemporaryFolderIsPrivateAndGoesWithEverythingInIt)
{
    TempDir base;
    std::string path;
    {
        platform::TemporaryFolder folder(base.path(), "velmora-run-");
        ASSERT_TRUE(folder.made());
        path = folder.path();
        // rfind with start position 0 can only match at the front, so this checks that the path
        // begins with the base plus the prefix.
        EXPECT_EQ(path.rfind(base.path() + "/velmora-run-", 0), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so only owner
        // rights may be set.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        std::filesystem::create_directories(path + "/inner");
        std::filesystem::create_symlink(base.write("kept", "not ours"), path + "/link");
        platform::TemporaryFolder second(base.path(), "velmora-run-");
        EXPECT_NE(second.path(), path); // unpredictable, never shared

        // After the move the new object reports the folder as made and the moved-from one does
        // not.
        platform::TemporaryFolder moved = std::move(second);
        EXPECT_TRUE(moved.made());
        EXPECT_FALSE(second.made());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(base.read("kept"), "not ours"); // a link inside is removed, never followed
    // Only "kept" remains in the base, so both folders went with all their contents, the inner
    // folder and the link included.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base.path()), {}), 1);

    // A base that does not exist makes creation fail, and made() reports it without an exception.
    platform::TemporaryFolder nowhere(base.file("missing"), "x-");
    EXPECT_FALSE(nowhere.made());
}

TEST(FileOps, WhereTemporaryFoldersGo)
{
    struct Case {
        const char* tmpdir;
        const char* temporaryFolder;
    };
    const Case cases[] = {
        {"/var/tmp", "/var/tmp"},
        {nullptr, "/tmp"},
        {"also/relative", "/tmp"}, // only absolute folders count
        {"", "/tmp"},
    };
    for (const Case& c : cases) {
        // Each case sets TMPDIR only for one pass of the loop, and the destructor restores the old
        // value before the next pass.
        Environment tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(platform::temporaryFolder(), c.temporaryFolder);
    }
    // A folder to make it in is needed: never one at the root by accident.
    EXPECT_FALSE(platform::TemporaryFolder("", "velmora-x-").made());
}

TEST(FileOps, TheSweepTakesTheFoldersOfRunsThatDiedOnly)
{
    TempDir base;
    const platform::TemporaryFolder living(base.path(), "velmora-pass-");
    ASSERT_TRUE(living.made());
    // Writing the log creates a prefixed folder with no living object behind it, as a killed run
    // would leave.
    base.write("velmora-pass-dead01/stats-0.log", "left by a killed run");
    const std::string other = base.write("velmora-other/keep.txt", "not a run's");
    const std::string target = base.write("elsewhere/keep.txt", "reached through a link");
    // This link carries the prefix in its name, so the sweep must leave it in place and never
    // follow it into elsewhere.
    std::filesystem::create_directory_symlink(base.file("elsewhere"), base.file("velmora-pass-link"));

    platform::sweepAbandonedFolders(base.path(), "velmora-pass-");
    EXPECT_TRUE(std::filesystem::exists(living.path()));
    EXPECT_FALSE(std::filesystem::exists(base.file("velmora-pass-dead01")));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(base.file("velmora-pass-link")));
}
