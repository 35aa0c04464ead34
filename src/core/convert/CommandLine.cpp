/*
 * Builds the encoder's argument lists, with their display text, for a conversion pass and for a
 * thumbnail, and names the output and thumbnail files. The private Builder appends each token
 * twice. The argument vector gets it as is. The text gets it after a space, with only paths in
 * double quotes. The settings' indices pick the frame size and the sample rate from the preset
 * tables.
 */
#include "core/convert/CommandLine.h"

#include "core/convert/Presets.h"
#include "core/platform/Text.h"

#include <algorithm>

namespace convert {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Only the bytes A to Z are lowered, whatever the locale, so other bytes pass unchanged: "H264"
// becomes "h264".
std::string asciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; });
    return text;
}

// Appends one option with its value to both forms.
class Builder {
public:
    explicit Builder(CommandLine& line) : line_(line) {}

    Builder& option(const std::string& name) { return add(name, name); }
    Builder& value(const std::string& v) { return add(v, v); }
    Builder& path(const std::string& p) { return add(p, quoted(p)); }

private:
    // A space goes in only between items. The encoder text already starts with the program name,
    // so its "-i" follows a space. The thumbnail text starts empty, so it begins with "-i".
    Builder& add(const std::string& argument, const std::string& shown)
    {
        line_.arguments.push_back(argument);
        if (!line_.text.empty())
            line_.text += ' ';
        line_.text += shown;
        return *this;
    }
    CommandLine& line_;
};

} // namespace

std::string MakeOutputPath(const std::string& inputPath, const std::string& destinationFolder)
{
    const std::string name = platform::extractFileName(platform::changeFileExt(inputPath, ".mp4"));
    return platform::joinPath(destinationFolder, name);
}

CommandLine BuildEncoderCommandLine(const std::string& inputPath, const std::string& outputPath, int pass,
                                    const EncodingSettings& settings)
{
    // at() throws std::out_of_range for an index past the table; a negative index becomes a huge
    // size_t and throws too.
    const auto& size = kFrameSizes.at(std::size_t(settings.frameSizeIndex));
    CommandLine line{kEncoderProgram, {}, kEncoderProgram};
    Builder b(line);
    b.option("-i").path(inputPath).option("-y");
    // "-pass" appears only for two-pass settings, and only pass 1 writes no sound ("-an").
    if (settings.twoPasses) {
        b.option("-pass").value(std::to_string(pass));
        if (pass == 1)
            b.option("-an");
    }
    b.option("-flags").value("bitexact");
    b.option("-s").value(std::string(size.name)).option("-aspect").value(std::string(size.aspect));
    b.option("-vcodec").value(asciiLower(settings.codecName));
    // Bit rates are in kbit/s with a "k" suffix: 512 becomes "512k".
    b.option("-b").value(std::to_string(settings.videoBitRate) + "k");
    b.option("-r").value(std::to_string(settings.frameRate));
    b.option("-acodec").value("libfaac");
    b.option("-ab").value(std::to_string(settings.audioBitRate) + "k");
    b.option("-ar").value(std::to_string(kSampleRates.at(std::size_t(settings.sampleRateIndex))));
    // The output path comes last, after every option that applies to it.
    b.path(outputPath);
    return line;
}

std::string thumbnailPath(const std::string& folder) { return platform::joinPath(folder, kThumbnailFileName); }

std::string thumbnailSize() { return std::to_string(kThumbnailWidth) + "x" + std::to_string(kThumbnailHeight); }

CommandLine BuildThumbnailParameters(const std::string& inputPath, const std::string& folder)
{
    CommandLine line{kEncoderProgram, {}, {}};
    Builder b(line);
    b.option("-i").path(inputPath);
    b.option("-f").value("image2").option("-ss").value(std::to_string(kThumbnailSecond)).option("-vframes").value("1");
    b.option("-s").value(thumbnailSize()).option("-an");
    b.path(thumbnailPath(folder));
    return line;
}

} // namespace convert
