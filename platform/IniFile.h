#pragma once
// The settings file: sections of key=value lines, looked up without regard to case.
// Reads take a snapshot of the file; every write is one pass that reads the file afresh, changes one
// key and replaces the file atomically, so a crash or a full disk never leaves it half written.

#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    // Longest string value a read returns, in bytes.
    static constexpr std::size_t kMaxValueBytes = 2047;

    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    // Reads the file again (a new read pass). A missing or unreadable file reads as empty.
    void reload();

    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) const;
    int readInteger(const std::string& section, const std::string& key, int fallback) const;

    // Creates the file, the section or the key when missing, replaces the value otherwise; every other
    // line stays as it was. Throws FileWriteError when the file cannot be written, and for a value
    // holding a line break, which the file cannot keep.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);

private:
    struct Line {
        std::string text;
        std::string ending; // "\r\n", "\n", "\r" or "" for a last line without a break
    };

    static std::vector<Line> parse(const std::string& contents);
    bool findValue(const std::string& section, const std::string& key, std::string& value) const;

    std::string path_;
    std::vector<Line> lines_;
};

} // namespace platform
