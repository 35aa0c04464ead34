/*
 * Pictures are built in memory with Qt, encoded to JPEG, and fed to DecodeJpeg as bytes or to
 * LoadJpegPicture as a file. The tests check the size and the three bytes per pixel that come
 * back. They also check that bad, short, empty or missing input raises an exception the test can
 * catch, rather than ending the process.
 */
#include "convert/JpegPicture.h"
#include "platform/Error.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Encodes at quality 95 into an in-memory buffer. An empty result means Qt has no JPEG writer,
// which the first test asserts against.
std::string jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes.toStdString();
}

QSize sizeOf(const Picture& picture) { return {picture.width, picture.height}; }

} // namespace

TEST(JpegPicture, DecodesTheWholePicture)
{
    QImage source(80, 60, QImage::Format_RGB32);
    source.fill(QColor(200, 40, 40));
    const std::string data = jpegOf(source);
    ASSERT_FALSE(data.empty()) << "Qt's JPEG writer is missing";
    TempDir dir;
    const Picture picture = LoadJpegPicture(dir.write("_thumb.jpg", data));
    ASSERT_EQ(sizeOf(picture), QSize(80, 60));
    ASSERT_EQ(picture.rgb.size(), 80u * 60u * 3u);
    // Rows are 80 pixels of 3 bytes each, so pixel (40, 30) starts at (30*80+40)*3 = 7320.
    const unsigned char* centre = &picture.rgb[(30 * 80 + 40) * 3];
    EXPECT_NEAR(centre[0], 200, 6);
    EXPECT_NEAR(centre[1], 40, 6);
    EXPECT_NEAR(centre[2], 40, 6);

    // A grey picture comes out in the same three bytes per pixel.
    QImage grey(16, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    const Picture decoded = DecodeJpeg(jpegOf(grey));
    EXPECT_EQ(sizeOf(decoded), QSize(16, 8));
    EXPECT_EQ(decoded.rgb.size(), 16u * 8u * 3u);
    // Index 3*20+1 is the green byte of pixel 20, which is row 1, column 4 of the 16-wide picture;
    // a grey source gives equal channels near 128.
    EXPECT_NEAR(decoded.rgb[3 * 20 + 1], 128, 3);
}

TEST(JpegPicture, BadDataIsAnErrorNotAnExit)
{
    QImage source(80, 60, QImage::Format_RGB32);
    source.fill(Qt::blue);
    const std::string good = jpegOf(source);
    struct Case {
        const char* name;
        std::string data;
    };
    // None of these inputs is a complete picture header, so each must end in an AppError.
    const Case cases[] = {
        {"text", "this is no JPEG picture"},
        {"start marker only", "\xFF\xD8"},
        {"header cut short", good.substr(0, 40)},
        {"PNG", "\x89PNG\r\n\x1A\n0000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(DecodeJpeg(c.data), platform::AppError) << c.name;
    // Data cut after the header is decoded as far as it goes, as libjpeg does.
    EXPECT_EQ(sizeOf(DecodeJpeg(good.substr(0, good.size() - 20))), QSize(80, 60));
}

TEST(JpegPicture, EmptyAndMissingFiles)
{
    TempDir dir;
    // An empty file gives an empty picture, not an error; only a file that does not exist raises.
    EXPECT_TRUE(LoadJpegPicture(dir.write("empty.jpg", "")).empty());
    EXPECT_THROW(LoadJpegPicture(dir.file("missing.jpg")), platform::FileOpenError);
}
