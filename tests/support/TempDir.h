#pragma once
// A temporary folder for one test, removed with everything in it at the end.

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (creating its folders) and returns its path.
    std::string write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// A file's whole contents; "" when it cannot be read.
std::string contentsOf(const std::string& path);
