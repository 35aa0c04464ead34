#include "core/convert/JpegPicture.h"

#include "core/platform/Error.h"
#include "core/platform/TextFile.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace convert {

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

// Decodes into `picture`; false with `manager.message` set on failure. Nothing with a destructor is
// created between setjmp and the calls that may jump back to it.
bool decodeInto(const unsigned char* data, unsigned long size, Picture& picture, ErrorManager& manager)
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
    picture.width = int(info.output_width);
    picture.height = int(info.output_height);
    picture.rgb.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3); // at most 8192 x 8192
    const std::size_t stride = std::size_t(picture.width) * 3;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.rgb.data() + std::size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

Picture decodeJpeg(const std::string& data)
{
    if (data.empty())
        return {};
    Picture picture;
    ErrorManager manager;
    if (!decodeInto(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()),
                    picture, manager))
        throw platform::AppError(std::string("JPEG: ") + manager.message);
    return picture;
}

Picture loadJpegPicture(const std::string& path)
{
    std::string data;
    if (!platform::readWholeFile(path, data))
        throw platform::FileOpenError(path);
    return decodeJpeg(data);
}

} // namespace convert
