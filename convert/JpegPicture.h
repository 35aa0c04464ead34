#pragma once
// The encoder's thumbnail: a JPEG file decoded whole with libjpeg.

#include <QImage>
#include <string>

// The picture in the file. An empty file gives an empty picture; a file that cannot be read throws
// FileOpenError, and one whose JPEG data cannot be decoded throws AppError (never ends the process).
QImage LoadJpegPicture(const std::string& path);
// The same for JPEG data in memory.
QImage DecodeJpeg(const std::string& data);
