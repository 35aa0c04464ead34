// Applying a preset line to the settings: its columns in order, clamped to the controls' ranges, kept up
// to the column that fails; a preset line under another name.

#include "core/convert/Presets.h"
#include "core/platform/Error.h"
#include "core/platform/Text.h"

#include <gtest/gtest.h>

using namespace convert;

TEST(ApplyPreset, StepsInOrderClampedAndKeptUpToAFailure)
{
    struct Case {
        const char* line;
        EncodingSettings expected;
        PresetColumn reached;
    };
    EncodingSettings start; // 15 fps, 512k, 44100 (1), 64k, 320x240 (1), LIBX264
    start.codecName = "MPEG4";
    auto with = [&](auto change) {
        EncodingSettings s = start;
        change(s);
        return s;
    };
    auto values = [](int fps, int videoKbps, int sampleRateIndex, int audioKbps, int frameSizeIndex, const char* codec) {
        return [=](EncodingSettings& s) {
            s.frameRate = fps;
            s.videoBitRate = videoKbps;
            s.sampleRateIndex = sampleRateIndex;
            s.audioBitRate = audioKbps;
            s.frameSizeIndex = frameSizeIndex;
            s.codecName = codec;
        };
    };
    const Case cases[] = {
        {"a,mp4,640x480,MPEG4,20fps,900kbps,AAC,22050Hz,96kbps",
         with(values(20, 900, 2, 96, 2, "MPEG4")), pcName},
        // Clamped to the ranges; a size or rate the tables lack keeps the old one; an unknown codec is the first.
        {"a,mp4,320X240,H264,60fps,3000kbps,AAC,32000Hz,8kbps",
         with(values(30, 2500, 1, 16, 1, "LIBX264")), pcName},
        // The codec column is found by substring: MPEG is in MPEG4.
        {"a,mp4,160x120,MPEG,15fps,512kbps,AAC,8000Hz,64kbps",
         with(values(15, 512, 4, 64, 0, "MPEG4")), pcName},
        // A rate without its unit: what came before stays, what follows is not touched.
        {"a,mp4,720x480,LIBX264,24fps,700,AAC,48000Hz,64kbps",
         with([](EncodingSettings& s) {
             s.frameSizeIndex = 6;
             s.codecName = "LIBX264";
             s.frameRate = 24;
         }),
         pcVideoBitRate},
        {"", with([](EncodingSettings& s) { s.codecName = "LIBX264"; }), pcFrameRate},
    };
    for (const Case& c : cases) {
        EncodingSettings s = start;
        PresetColumn reached = pcName;
        try {
            applyPreset(platform::splitCommaText(c.line), s, reached);
        } catch (const platform::ConvertError&) {
            EXPECT_NE(c.reached, pcName) << c.line;
        }
        EXPECT_EQ(reached, c.reached) << c.line;
        EXPECT_EQ(s.frameRate, c.expected.frameRate) << c.line;
        EXPECT_EQ(s.videoBitRate, c.expected.videoBitRate) << c.line;
        EXPECT_EQ(s.sampleRateIndex, c.expected.sampleRateIndex) << c.line;
        EXPECT_EQ(s.audioBitRate, c.expected.audioBitRate) << c.line;
        EXPECT_EQ(s.frameSizeIndex, c.expected.frameSizeIndex) << c.line;
        EXPECT_EQ(s.codecName, c.expected.codecName) << c.line;
    }
}

TEST(PresetName, AnotherNameLeavesTheValuesAsTheyAre)
{
    struct Case {
        const char* line;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"\"iPod 標準(QVGA)\",mp4,320x240,LIBX264", "iPod standard (QVGA)", "\"iPod standard (QVGA)\",mp4,320x240,LIBX264"},
        {"plain,mp4,320x240", "with, comma", "\"with, comma\",mp4,320x240"},
        {"\"a, \"\"b\"\"\",mp4", "say \"c\"", "\"say \"\"c\"\"\",mp4"},
        {"only a name", "another", "\"another\""},
    };
    for (const Case& c : cases) {
        const std::string line = withPresetName(c.line, c.name);
        EXPECT_EQ(line, c.expected) << c.line;
        EXPECT_EQ(presetName(line), c.name) << c.line;
    }
}
