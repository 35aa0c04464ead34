#include "convert/JpegPicture.h"

#include "platform/Error.h"
#include "platform/TextFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace {

// Larger pictures are refused rather than allocated: a thumbnail is 80 x 60.
constexpr JDIMENSION kMaxSide = 8192;

// libjpeg's fatal errors come back here by longjmp instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onFatalError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr, int) {} // warnings are not shown anywhere

// Decodes into `image`; false with `manager.message` set on failure. Nothing with a destructor is
// created between setjmp and the calls that may jump back to it.
bool decodeInto(const unsigned char* data, unsigned long size, QImage& image, ErrorManager& manager)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onFatalError;
    manager.base.emit_message = onMessage;
    manager.message[0] = '\0';
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width > kMaxSide || info.output_height > kMaxSide || info.output_components != 3) {
        std::snprintf(manager.message, sizeof manager.message, "picture of %ux%u is too large", info.output_width,
                      info.output_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (image.isNull()) {
        std::strcpy(manager.message, "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage DecodeJpeg(const std::string& data)
{
    if (data.empty())
        return {};
    QImage image;
    ErrorManager manager;
    if (!decodeInto(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()), image,
                    manager))
        throw platform::AppError(std::string("JPEG: ") + manager.message);
    return image;
}

QImage LoadJpegPicture(const std::string& path)
{
    std::string data;
    if (!platform::readWholeFile(path, data))
        throw platform::FileOpenError(path);
    return DecodeJpeg(data);
}
