#pragma once
// The program's errors: every failure the program raises is an AppError carrying the text the user sees.

#include <stdexcept>
#include <string>

namespace platform {

class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message) : std::runtime_error(message) {}
};

// A file that cannot be opened for reading: "ファイル %s は開けません".
class FileOpenError : public AppError {
public:
    explicit FileOpenError(const std::string& path);
};

// A text that is not an integer: "'%s' は整数ではありません".
class ConvertError : public AppError {
public:
    explicit ConvertError(const std::string& text);
};

// A file that cannot be written: "%s に書き込めません".
class FileWriteError : public AppError {
public:
    explicit FileWriteError(const std::string& path);
};

// A list that refuses a new row and similar exhaustion.
class OutOfResources : public AppError {
public:
    using AppError::AppError;
};

// The text the standard error box shows: a full stop is appended when the last character sorts after ".".
std::string errorBoxText(const std::string& message);

} // namespace platform
