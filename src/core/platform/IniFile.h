#pragma once
// The settings file: sections of key=value lines, looked up without regard to case.
// Reads take a snapshot of the file. A write pass takes the file's lock, reads the file afresh, sets
// its values and replaces the file in one step, so a crash, a full disk or a second instance writing
// at the same moment never leaves it half written or loses what the other wrote.

#include <string>
#include <vector>

namespace platform {

// One value of a write pass.
struct IniValue {
    std::string section;
    std::string key;
    std::string value;
};

class IniFile {
public:
    // Longest string value a read returns, in bytes.
    static constexpr std::size_t kMaxValueBytes = 2047;

    // seedPath: a file read in place of this one while this one does not exist; the first write then
    // starts from it (an older copy of the settings elsewhere).
    explicit IniFile(std::string path, std::string seedPath = {});

    const std::string& path() const { return path_; }

    // Reads the file again (a new read pass). A missing, unreadable or non-regular file (a FIFO, a
    // device) reads as empty.
    void reload();

    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) const;
    int readInteger(const std::string& section, const std::string& key, int fallback) const;

    // One write pass: each value creates the file, its section or its key when missing and replaces the
    // value otherwise, in the order given; every other line stays byte for byte. Throws FileWriteError,
    // with nothing written, when the file cannot be written, when it is no regular file, and for a value
    // holding a line break, which the file cannot keep.
    void write(const std::vector<IniValue>& values);
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);

private:
    struct Line {
        std::string text;
        std::string ending; // "\r\n", "\n", "\r" or "" for a last line without a break
    };

    void parse(const std::string& contents);
    std::string text() const;
    bool findValue(const std::string& section, const std::string& key, std::string& value) const;
    void setValue(const IniValue& value);
    // The file's text, or the seed's while the file does not exist; false when the file exists but
    // cannot be read or is no regular file.
    bool readFileOrSeed(const std::string& file, std::string& contents) const;

    std::string path_;
    std::string seedPath_;
    std::string byteOrderMark_; // kept in front of the first line, never part of it
    std::vector<Line> lines_;
};

} // namespace platform
