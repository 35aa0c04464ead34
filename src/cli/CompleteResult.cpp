#include "cli/CompleteResult.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

std::uint64_t bigEndian(const unsigned char* bytes, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Walks the top-level boxes: each starts with a 32-bit size (1: a 64-bit size follows the type; 0: to
// the end of the file) and a four-letter type.
bool hasWholeIndex(int fd, std::uint64_t fileSize)
{
    bool index = false;
    for (std::uint64_t at = 0; at < fileSize;) {
        unsigned char header[16];
        if (fileSize - at < 8 || ::pread(fd, header, 16, off_t(at)) < 8)
            return false;
        std::uint64_t size = bigEndian(header, 4);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            if (fileSize - at < 16)
                return false;
            size = bigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < headerSize || size > fileSize - at)
            return false; // cut off: the writer never finished
        if (header[4] == 'm' && header[5] == 'o' && header[6] == 'o' && header[7] == 'v')
            index = true;
        at += size;
    }
    return index;
}

} // namespace

bool isCompleteMp4(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool complete = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && hasWholeIndex(fd, std::uint64_t(info.st_size));
    ::close(fd);
    return complete;
}

} // namespace cli
