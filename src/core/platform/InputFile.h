#pragma once
// An input opened once for reading, the way every program that reads it then reads it: never blocking (a
// FIFO, socket or device is refused before anything reads from it), never as a terminal, and checked to be
// a regular file. Its descriptor is handed on to the programs started for the input, so all of them read
// this one file, whatever its name comes to name meanwhile.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A file as it is at one moment: which file (device and inode) and its contents' marks (size, modification
// and change times). A file replaced by another of the same size and time is another file here.
struct FileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    std::int64_t ctimeSeconds = 0;
    long ctimeNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};
// The state of an open file, or of the file a path names (through links); nothing when there is none.
std::optional<FileState> fileStateOf(int descriptor);
std::optional<FileState> fileStateOf(const std::string& path);

class InputFile {
public:
    enum class Problem {
        None,
        Missing,    // no such file (any more)
        Unreadable, // there, but this user cannot open it
        NotRegular, // a folder, FIFO, socket or device: nothing to convert, and reading it could block
    };

    InputFile() = default;
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The name it was opened by.
    const std::string& path() const { return path_; }
    bool opened() const { return descriptor_ >= 0; }
    Problem problem() const { return problem_; }
    // A program started with it among its inherited descriptors (StartOptions) reads it under this number.
    int descriptor() const { return descriptor_; }
    // The name a program that inherited the descriptor opens the file by.
    std::string descriptorName() const;
    // When it was opened.
    const FileState& state() const { return state_; }

private:
    void close();
    std::string path_;
    int descriptor_ = -1;
    Problem problem_ = Problem::Missing;
    FileState state_;
};

} // namespace platform
