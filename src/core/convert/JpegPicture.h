#pragma once
// The encoder's thumbnail: a JPEG file decoded whole with libjpeg into a plain picture, which a window
// turns into whatever it draws with.

#include <string>
#include <vector>

namespace convert {

// Pixels in rows from the top, three bytes (red, green, blue) each.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool empty() const { return width == 0 || height == 0; }
};

// The picture in the file. An empty file gives an empty picture; a file that cannot be read throws
// FileOpenError, and one whose JPEG data cannot be decoded throws AppError (never ends the process).
Picture loadJpegPicture(const std::string& path);
// The same for JPEG data in memory.
Picture decodeJpeg(const std::string& data);

} // namespace convert
