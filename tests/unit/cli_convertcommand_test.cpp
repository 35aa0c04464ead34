// The command line of velmora-convert: options, their ranges, presets by number and name, and the
// settings they come to.

#include "cli/ConvertCommand.h"
#include "core/convert/Presets.h"
#include "core/platform/Error.h"
#include "core/platform/Text.h"

#include <gtest/gtest.h>

using namespace convert;

using cli::ConvertOptions;
using cli::UsageError;

namespace {

const std::vector<std::string> kPresets{
    "\"iPod 標準(QVGA)\",mp4,320x240,LIBX264,30fps,640kbps,AAC,44100Hz,128kbps",
    "\"iPhone ﾜｲﾄﾞ(HVGA)\",mp4,480x320,LIBX264,30fps,1200kbps,AAC,44100Hz,128kbps",
    "\"iPod MPEG-4(QVGA)\",mp4,320x240,MPEG4,25fps,1000kbps,AAC,48000Hz,96kbps",
    "Broken,mp4,320x240,LIBX264,15,512kbps,AAC,44100Hz,64kbps",
};

// The message of the usage error the arguments give; "" when they are accepted.
std::string refusal(const std::vector<std::string>& arguments)
{
    try {
        cli::parseArguments(arguments);
        return {};
    } catch (const UsageError& error) {
        return error.what();
    }
}

} // namespace

TEST(ConvertCommand, OptionsAndFiles)
{
    const ConvertOptions o = cli::parseArguments({"-p", "2", "--output=/out", "--fps", "24", "--video-kbps=800",
                                                  "--audio-kbps", "96", "--sample-rate", "22050", "--size", "640X480",
                                                  "--codec", "MPEG4", "--two-pass", "--add-to-library", "--skip-existing",
                                                  "--dry-run", "-q", "a.avi", "-", "--", "-b.avi", "--fps"});
    EXPECT_EQ(o.preset, "2");
    EXPECT_EQ(o.output, "/out");
    EXPECT_EQ(o.frameRate, 24);
    EXPECT_EQ(o.videoBitRate, 800);
    EXPECT_EQ(o.audioBitRate, 96);
    EXPECT_EQ(o.sampleRateIndex, 2);
    EXPECT_EQ(o.frameSizeIndex, 2);
    EXPECT_EQ(o.codecName, "MPEG4");
    EXPECT_TRUE(o.twoPasses && o.addToLibrary && o.skipExisting && o.dryRun && o.quiet);
    EXPECT_FALSE(o.listPresets || o.help || o.version);
    // After "--" everything is a file, however it looks; a lone "-" is a file too.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.avi", "-", "-b.avi", "--fps"}));

    const ConvertOptions none = cli::parseArguments({});
    EXPECT_FALSE(none.preset || none.output || none.frameRate || none.codecName);
    EXPECT_TRUE(none.inputs.empty());
    EXPECT_TRUE(cli::parseArguments({"--list-presets", "-h", "--version"}).listPresets);
}

TEST(ConvertCommand, ValuesOutsideTheControlsRangesAreRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* mentions; // "" when accepted
    };
    const Case cases[] = {
        {{"--fps", "1"}, ""},
        {{"--fps", "30"}, ""},
        {{"--fps", "0"}, "1 から 30"},
        {{"--fps", "31"}, "1 から 30"},
        {{"--fps", "-5"}, "1 から 30"},
        {{"--fps", "15.5"}, "1 から 30"},
        {{"--fps", ""}, "1 から 30"},
        {{"--video-kbps", "47"}, "48 から 2500"},
        {{"--video-kbps", "2501"}, "48 から 2500"},
        {{"--video-kbps", "2500"}, ""},
        {{"--audio-kbps", "15"}, "16 から 160"},
        {{"--audio-kbps", "161"}, "16 から 160"},
        {{"--audio-kbps", "999999999999"}, "16 から 160"},
        {{"--sample-rate", "32000"}, "48000, 44100, 22050, 11025, 8000"},
        {{"--sample-rate", "8000"}, ""},
        {{"--size", "1920x1080"}, "160x120"},
        {{"--size", "320x240"}, ""},
        {{"--codec", "h264"}, "libx264 か mpeg4"},
        {{"--codec", "libx264"}, ""},
        {{"--output", ""}, "保存先"},
        {{"--fps"}, "値が必要"},
        {{"-p"}, "値が必要"},
        {{"--two-pass=yes"}, "値をとりません"},
        {{"--frobnicate"}, "知らないオプション"},
        {{"-x"}, "知らないオプション"},
        {{"-qp"}, "知らないオプション"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(c.arguments);
        if (std::string(c.mentions).empty())
            EXPECT_EQ(message, "") << c.arguments.front();
        else
            EXPECT_NE(message.find(c.mentions), std::string::npos) << c.arguments.front() << ": " << message;
    }
}

TEST(ConvertCommand, PresetsByNumberAndName)
{
    struct Case {
        const char* choice;
        int expected; // index into kPresets; -1 when refused
        const char* mentions;
    };
    const Case cases[] = {
        {"1", 0, ""},
        {"4", 3, ""},
        {"0", -1, "1 から 4"},
        {"5", -1, "1 から 4"},
        {"iPod 標準(QVGA)", 0, ""},          // exact
        {"ipod mpeg-4(qvga)", 2, ""},        // without regard to case
        {"HVGA", 1, ""},                     // the one name holding it
        {"ipod", -1, "複数"},                // two names hold it
        {"Android", -1, "ありません"},
    };
    for (const Case& c : cases) {
        try {
            const std::string line = cli::choosePreset(c.choice, kPresets);
            EXPECT_EQ(line, kPresets.at(std::size_t(c.expected))) << c.choice;
        } catch (const UsageError& error) {
            EXPECT_EQ(c.expected, -1) << c.choice << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(cli::choosePreset("1", {}), UsageError);
}

TEST(ConvertCommand, SettingsArePresetThenOptions)
{
    ConvertOptions options;
    options.preset = "3";
    EncodingSettings s = cli::resolveSettings(options, kPresets, "/out");
    EXPECT_EQ(s.frameSizeIndex, 1);
    EXPECT_EQ(s.codecName, "MPEG4");
    EXPECT_EQ(s.frameRate, 25);
    EXPECT_EQ(s.videoBitRate, 1000);
    EXPECT_EQ(s.sampleRateIndex, 0);
    EXPECT_EQ(s.audioBitRate, 96);
    EXPECT_FALSE(s.twoPasses);
    EXPECT_EQ(s.destinationFolder, "/out");

    options.frameRate = 12;
    options.codecName = "LIBX264";
    options.frameSizeIndex = 7;
    options.twoPasses = true;
    s = cli::resolveSettings(options, kPresets, "/out");
    EXPECT_EQ(s.frameRate, 12);
    EXPECT_EQ(s.codecName, "LIBX264");
    EXPECT_EQ(s.frameSizeIndex, 7);
    EXPECT_EQ(s.videoBitRate, 1000); // still the preset's
    EXPECT_TRUE(s.twoPasses);

    // No preset chosen: the first one, as the window starts with it.
    s = cli::resolveSettings(ConvertOptions{}, kPresets, "/out");
    EXPECT_EQ(s.videoBitRate, 640);
    // A broken line fails as it does in the window.
    options = {};
    options.preset = "Broken";
    EXPECT_THROW(cli::resolveSettings(options, kPresets, "/out"), platform::ConvertError);
}
