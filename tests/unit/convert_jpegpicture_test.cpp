// Decoding the thumbnail: the whole picture, and bad, empty or missing files as errors, never an exit.

#include "core/convert/JpegPicture.h"
#include "core/platform/Error.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

using namespace convert;

namespace {

// A JPEG file of one colour, made with libjpeg; `components` 1 makes a grey picture.
std::string jpegOf(int width, int height, int components, const unsigned char colour[3])
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be attached before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and grows it as needed; `size` holds its length
    // only once compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set first or the
    // defaults would suit the wrong picture kind.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One scanline of `width * components` bytes, all one colour, so the same row is written for
    // every line of the picture.
    std::vector<unsigned char> row(std::size_t(width * components));
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
            row[std::size_t(x * components + c)] = colour[c];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the buffer, which libjpeg allocated, is released with
    // std::free.
    std::string data(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return data;
}

const unsigned char kRed[3] = {200, 40, 40};

} // namespace

TEST(JpegPicture, DecodesTheWholePicture)
{
    TempDir dir;
    const Picture picture = loadJpegPicture(dir.write("_thumb.jpg", jpegOf(80, 60, 3, kRed)));
    ASSERT_EQ(picture.width, 80);
    ASSERT_EQ(picture.height, 60);
    ASSERT_EQ(picture.rgb.size(), 80u * 60u * 3u);
    // Row 30, column 40 of an 80-wide picture: (30 * 80 + 40) * 3 = 7320.
    const unsigned char* centre = &picture.rgb[(30 * 80 + 40) * 3];
    // JPEG is lossy, so each channel is checked within a tolerance rather than exactly.
    EXPECT_NEAR(centre[0], 200, 6);
    EXPECT_NEAR(centre[1], 40, 6);
    EXPECT_NEAR(centre[2], 40, 6);

    // A grey picture comes out in the same three bytes per pixel.
    const unsigned char grey[3] = {128, 0, 0};
    const Picture decoded = decodeJpeg(jpegOf(16, 8, 1, grey));
    EXPECT_EQ(decoded.width, 16);
    EXPECT_EQ(decoded.height, 8);
    ASSERT_EQ(decoded.rgb.size(), 16u * 8u * 3u);
    // Offset 61 is the green byte of pixel 20 (row 1, column 4 of 16); a grey picture expands to
    // equal red, green and blue.
    EXPECT_NEAR(decoded.rgb[3 * 20 + 1], 128, 3);
}

TEST(JpegPicture, BadDataIsAnErrorNotAnExit)
{
    const std::string good = jpegOf(80, 60, 3, kRed);
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"text", "this is no JPEG picture"},
        {"start marker only", "\xFF\xD8"},
        {"header cut short", good.substr(0, 40)},
        {"PNG", "\x89PNG\r\n\x1A\n0000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(decodeJpeg(c.data), platform::AppError) << c.name;
    // Data cut after the header is decoded as far as it goes, as libjpeg does.
    const Picture cut = decodeJpeg(good.substr(0, good.size() - 20));
    EXPECT_EQ(cut.width, 80);
    EXPECT_EQ(cut.height, 60);
}

TEST(JpegPicture, EmptyAndMissingFiles)
{
    TempDir dir;
    // An empty file yields an empty picture rather than an error; only a file that cannot be
    // opened throws.
    EXPECT_TRUE(loadJpegPicture(dir.write("empty.jpg", "")).empty());
    EXPECT_THROW(loadJpegPicture(dir.file("missing.jpg")), platform::FileOpenError);
}
