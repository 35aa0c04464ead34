#pragma once
// Broken machines for tests: a file size limit that makes writes fail as a full disk does, a small
// file system that really fills up, a read-only folder even for root, and things that are no files
// where a file should be.

#include "tests/support/Fifo.h"

#include <string>
#include <sys/resource.h>
#include <vector>

// While alive, writes past `bytes` fail with EFBIG (the limit signal is ignored), needing no privileges.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// A file system of `megabytes` mounted on a folder (tmpfs), while alive. mounted() is false where the
// test may not mount; such a test skips.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, int megabytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // Writes a file that takes every free byte.
    void fill() const;

private:
    std::string folder_;
    bool mounted_ = false;
};

// A folder this process may not create files in, even as root: a read-only view of it mounted on
// `view` (root), or its write bits taken away (anyone else). available() is false where neither works.
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const std::string& folder, const std::string& view);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool available() const { return available_; }
    // The path to use: the view when mounted, else the folder itself.
    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    bool mounted_ = false;
    bool available_ = false;
};

// What may stand where a file should be: a FIFO, a listening socket and a device (or a link to one), named
// "fifo", "socket" and "device" followed by a suffix, in a folder.
class NotFiles {
public:
    NotFiles(const std::string& folder, const std::string& suffix);
    ~NotFiles();
    NotFiles(const NotFiles&) = delete;
    NotFiles& operator=(const NotFiles&) = delete;

    const std::vector<std::string>& paths() const { return paths_; }
    // The FIFO, to run code rescued from a wait on it.
    Fifo& fifo() { return fifo_; }

private:
    std::vector<std::string> paths_;
    Fifo fifo_;
    int socket_ = -1;
};
