#include "core/platform/Error.h"

#include "core/platform/Translate.h"
namespace platform {

FileOpenError::FileOpenError(const std::string& path) : AppError(withArgs(translated("Error", "ファイル %1 は開けません"), {path})) {}

ConvertError::ConvertError(const std::string& text) : AppError(withArgs(translated("Error", "'%1' は整数ではありません"), {text})) {}

FileWriteError::FileWriteError(const std::string& path) : AppError(withArgs(translated("Error", "%1 に書き込めません"), {path})) {}

std::string errorBoxText(const std::string& message)
{
    // Any byte of a multibyte UTF-8 character is above '.', as the whole character sorts after it.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace platform
