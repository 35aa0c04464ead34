#include "core/platform/Error.h"

namespace platform {

FileOpenError::FileOpenError(const std::string& path) : AppError("ファイル " + path + " は開けません") {}

ConvertError::ConvertError(const std::string& text) : AppError("'" + text + "' は整数ではありません") {}

FileWriteError::FileWriteError(const std::string& path) : AppError(path + " に書き込めません") {}

std::string errorBoxText(const std::string& message)
{
    // Any byte of a multibyte UTF-8 character is above '.', as the whole character sorts after it.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace platform
