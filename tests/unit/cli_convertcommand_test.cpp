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

// The first and third names both contain "iPod", and only the second contains "HVGA"; the name
// cases below rely on this. The fourth line's frame rate lacks its unit, so applying it fails.
const std::vector<std::string> kPresets{
    "\"iPod 標準(QVGA)\",mp4,320x240,LIBX264,30fps,640kbps,AAC,44100Hz,128kbps",
    "\"iPhone ﾜｲﾄﾞ(HVGA)\",mp4,480x320,LIBX264,30fps,1200kbps,AAC,44100Hz,128kbps",
    "\"iPod MPEG-4(QVGA)\",mp4,320x240,MPEG4,25fps,1000kbps,AAC,48000Hz,96kbps",
    "Broken,mp4,320x240,LIBX264,15,512kbps,AAC,44100Hz,64kbps",
};

// The message of the usage error the arguments give; "" when they are accepted.
std::string refusal(const std::vector<std::string>& arguments)
{
    // Only UsageError is caught; any other exception leaves the test and fails it.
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
    // Traced: "640X480" with a capital X gives frameSizeIndex 2, and 22050 is third in the rate
    // list, giving sampleRateIndex 2. Both "--name=value" and "--name value" forms are used here.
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
    // Options that were not given stay unset rather than zero.
    EXPECT_FALSE(none.preset || none.output || none.frameRate || none.codecName);
    EXPECT_TRUE(none.inputs.empty());
    // The three flags are combined in one call; only listPresets is checked.
    EXPECT_TRUE(cli::parseArguments({"--list-presets", "-h", "--version"}).listPresets);
}

TEST(ConvertCommand, ValuesOutsideTheControlsRangesAreRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        // A substring the refusal message must contain.
        const char* mentions; // "" when accepted
    };
    // Each range is tested on both sides: 1 and 30 are accepted, 0 and 31 refused. Non-integers,
    // an empty value and an overflowing 999999999999 get the same range message, and "-qp" shows
    // that short flags do not combine.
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
        // Because kPresets has four lines, "0" and "5" are out of range. Names match exactly
        // first, then without regard to case, then by a substring held by exactly one name.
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
            // choosePreset returns the chosen preset line itself, not its index.
            const std::string line = cli::choosePreset(c.choice, kPresets);
            EXPECT_EQ(line, kPresets.at(std::size_t(c.expected))) << c.choice;
        } catch (const UsageError& error) {
            EXPECT_EQ(c.expected, -1) << c.choice << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
    }
    // An empty preset list refuses even "1".
    EXPECT_THROW(cli::choosePreset("1", {}), UsageError);
}

TEST(ConvertCommand, SettingsArePresetThenOptions)
{
    ConvertOptions options;
    options.preset = "3";
    // Preset "3" is the third line: 320x240 gives frameSizeIndex 1, and 48000Hz gives
    // sampleRateIndex 0 as the first rate in the list.
    EncodingSettings s = cli::resolveSettings(options, kPresets, "/out");
    EXPECT_EQ(s.frameSizeIndex, 1);
    EXPECT_EQ(s.codecName, "MPEG4");
    EXPECT_EQ(s.frameRate, 25);
    EXPECT_EQ(s.videoBitRate, 1000);
    EXPECT_EQ(s.sampleRateIndex, 0);
    EXPECT_EQ(s.audioBitRate, 96);
    EXPECT_FALSE(s.twoPasses);
    EXPECT_EQ(s.destinationFolder, "/out");

    // Each option given overrides only its own field and leaves the rest as the preset set them.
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
    // 640 is the first line's video rate.
    EXPECT_EQ(s.videoBitRate, 640);
    // A broken line fails as it does in the window.
    options = {};
    options.preset = "Broken";
    // A broken preset line throws ConvertError, not UsageError.
    EXPECT_THROW(cli::resolveSettings(options, kPresets, "/out"), platform::ConvertError);
}

TEST(ApplyPreset, StepsInOrderClampedAndKeptUpToAFailure)
{
    struct Case {
        const char* line;
        EncodingSettings expected;
        PresetColumn reached;
    };
    // The codec is set to MPEG4 so that cases which choose LIBX264 show a change.
    EncodingSettings start; // 15 fps, 512k, 44100 (1), 64k, 320x240 (1), LIBX264
    start.codecName = "MPEG4";
    // with copies start and applies one change, so each expected value differs from start only in
    // what its case names.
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
    // A line applied whole leaves reached at pcName; a failing line leaves it at the column that
    // failed.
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
             // 720x480 is index 6 in the size table.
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
        // The settings are compared whether or not the call threw, so values applied before a
        // failure are checked as kept.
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
        // The new name is quoted with its inner quotes doubled: say "c" becomes "say ""c""". A
        // line that has only a name becomes one quoted column, and presetName must read back the
        // exact name given.
        const std::string line = convert::withPresetName(c.line, c.name);
        EXPECT_EQ(line, c.expected) << c.line;
        EXPECT_EQ(convert::presetName(line), c.name) << c.line;
    }
}
