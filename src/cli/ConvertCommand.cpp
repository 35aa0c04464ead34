/*
 * Turns the velmora-convert command line into ConvertOptions and those options into
 * EncodingSettings. parseArguments walks the arguments once, looking each option up in a static
 * table whose entries check their value and write it into the options; everything else becomes an
 * input. choosePreset then picks one preset line by position or name, and resolveSettings applies
 * that line and lays the values given on the command line over it. Every rejected choice throws
 * UsageError with a translated text that names the option as the user wrote it and, where there is
 * a fixed set, the accepted values.
 */
#include "cli/ConvertCommand.h"

#include "core/convert/Presets.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <algorithm>
#include <functional>

namespace cli {

namespace {

using platform::translated;
using platform::withArgs;

// The separator goes only between items, so one item gives itself and none gives "".
std::string joined(const auto& texts, std::string_view separator)
{
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty())
            result += separator;
        result += std::string(text);
    }
    return result;
}

// Only A to Z change; bytes of UTF-8 characters stay as they are, so this never breaks a multibyte
// name.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// A whole decimal number without sign, or nothing.
std::optional<int> plainNumber(const std::string& text)
{
    // At most nine digits, so stoi cannot overflow (999999999 fits an int); leading zeros are
    // allowed ("007" gives 7), while a sign, space or "25.0" gives nothing.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(text);
}

// The message names the option, the range and the text as typed; a value outside the range is
// refused, never clamped.
int numberIn(const std::string& option, const std::string& text, convert::ValueRange range)
{
    const auto value = plainNumber(text);
    if (!value || !range.contains(*value))
        throw UsageError(withArgs(translated("velmora-convert", "%1 には %2 から %3 までの整数を指定してください ('%4')"),
                                  {option, std::to_string(range.min), std::to_string(range.max), text}));
    return *value;
}

// The text must be one of kSampleRates exactly; the result is its index, and any other text gets a
// message listing all of them.
int sampleRateIndex(const std::string& option, const std::string& text)
{
    const auto value = plainNumber(text);
    if (const auto index = value ? convert::sampleRateIndexOf(*value) : std::nullopt)
        return *index;
    std::vector<std::string> rates;
    for (int rate : convert::kSampleRates)
        rates.push_back(std::to_string(rate));
    throw UsageError(withArgs(translated("velmora-convert", "%1 には %2 のどれかを指定してください ('%3')"), {option, joined(rates, ", "), text}));
}

// Lowercased first, so a size typed with a capital X is looked up the same as with a small one.
int frameSizeIndex(const std::string& option, const std::string& text)
{
    if (const auto index = convert::frameSizeIndexOf(asciiLower(text)))
        return *index;
    std::vector<std::string_view> names;
    for (const auto& size : convert::kFrameSizes)
        names.push_back(size.name);
    throw UsageError(withArgs(translated("velmora-convert", "%1 には %2 のどれかを指定してください ('%3')"), {option, joined(names, ", "), text}));
}

// Any case is accepted, but the name returned is the spelling from kCodecNames, not the one typed.
std::string codecName(const std::string& option, const std::string& text)
{
    for (const auto name : convert::kCodecNames)
        if (platform::equalsIgnoreCase(text, name))
            return std::string(name);
    throw UsageError(withArgs(translated("velmora-convert", "%1 には libx264 か mpeg4 を指定してください ('%2')"), {option, text}));
}

using Apply = std::function<void(ConvertOptions&, const std::string& option, const std::string& value)>;

// One row of the option table: the long name, an optional one-letter name, whether a value
// follows, and the action that checks the value and stores it.
struct KnownOption {
    std::string_view longName;
    char shortName; // 0: none
    bool takesValue;
    Apply apply;
};

// Makes the action of an option without a value: it sets the given bool member of the options to
// true.
Apply flag(bool ConvertOptions::*member)
{
    return [member](ConvertOptions& o, const std::string&, const std::string&) { o.*member = true; };
}

const std::vector<KnownOption>& optionTable()
{
    // Built once, on first use; each short name appears only once, so findShort returns at most
    // one match.
    static const std::vector<KnownOption> table{
        {"preset", 'p', true, [](ConvertOptions& o, const std::string&, const std::string& v) { o.preset = v; }},
        {"output", 'o', true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) {
             // "--output=" with nothing after it reaches here as an empty value and is refused.
             if (v.empty())
                 throw UsageError(withArgs(translated("velmora-convert", "%1 には保存先のフォルダを指定してください"), {option}));
             o.output = v;
         }},
        {"fps", 0, true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) { o.frameRate = numberIn(option, v, convert::kFrameRateRange); }},
        {"video-kbps", 0, true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) {
             o.videoBitRate = numberIn(option, v, convert::kVideoBitRateRange);
         }},
        {"audio-kbps", 0, true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) {
             o.audioBitRate = numberIn(option, v, convert::kAudioBitRateRange);
         }},
        {"sample-rate", 0, true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) { o.sampleRateIndex = sampleRateIndex(option, v); }},
        {"size", 0, true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) { o.frameSizeIndex = frameSizeIndex(option, v); }},
        {"codec", 0, true,
         [](ConvertOptions& o, const std::string& option, const std::string& v) { o.codecName = codecName(option, v); }},
        {"two-pass", 0, false, flag(&ConvertOptions::twoPasses)},
        {"add-to-library", 0, false, flag(&ConvertOptions::addToLibrary)},
        {"skip-existing", 0, false, flag(&ConvertOptions::skipExisting)},
        {"list-presets", 0, false, flag(&ConvertOptions::listPresets)},
        {"dry-run", 0, false, flag(&ConvertOptions::dryRun)},
        {"verbose", 0, false, flag(&ConvertOptions::verbose)},
        {"quiet", 'q', false, flag(&ConvertOptions::quiet)},
        {"help", 'h', false, flag(&ConvertOptions::help)},
        {"version", 0, false, flag(&ConvertOptions::version)},
    };
    return table;
}

const KnownOption* findLong(std::string_view name)
{
    for (const auto& known : optionTable())
        if (known.longName == name)
            return &known;
    return nullptr;
}

const KnownOption* findShort(char name)
{
    for (const auto& known : optionTable())
        if (known.shortName == name)
            return &known;
    return nullptr;
}

} // namespace

// Options and inputs may be mixed in any order; a value option given twice keeps its last value.
ConvertOptions parseArguments(const std::vector<std::string>& arguments)
{
    ConvertOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Anything not starting with '-', or shorter than two characters, is an input.
        if (onlyFiles || argument.size() < 2 || argument[0] != '-') {
            options.inputs.push_back(argument); // "-" alone is a file name too
            continue;
        }
        // After "--" every argument is an input, even one starting with '-'.
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        const bool isLong = argument.starts_with("--");
        // Only a long option can carry "=value"; for a short one the "=" stays part of the
        // argument.
        const auto equals = isLong ? argument.find('=') : std::string::npos;
        // "--fps=25" gives the name "fps" and value "25"; "--fps" gives "fps" with no "=".
        const std::string name = isLong ? argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2)
                                        : argument.substr(1, 1);
        // A short option must be exactly two characters, so "-qh" or "-p3" is unknown rather than
        // split.
        const KnownOption* known = isLong ? findLong(name) : (argument.size() == 2 ? findShort(name[0]) : nullptr);
        if (!known)
            throw UsageError(withArgs(translated("velmora-convert", "知らないオプションです: %1 (--help で使い方を表示します)"), {argument}));
        // Messages name the option without its "=value", as "--fps" for "--fps=99".
        const std::string shown = isLong ? "--" + name : argument;
        std::string value;
        if (known->takesValue) {
            // The next argument is taken as the value whatever it looks like, so "-o -x" sets the
            // output to "-x".
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                throw UsageError(withArgs(translated("velmora-convert", "%1 には値が必要です"), {shown}));
        } else if (equals != std::string::npos) {
            throw UsageError(withArgs(translated("velmora-convert", "%1 は値をとりません"), {shown}));
        }
        known->apply(options, shown, value);
    }
    return options;
}

// Positions count from 1 in the order of presetLines.
std::string choosePreset(const std::string& choice, const std::vector<std::string>& presetLines)
{
    if (presetLines.empty())
        throw UsageError(translated("velmora-convert", "プリセットがありません (profile.txt が空です)"));
    // A choice made only of digits is always a position, never a name; "0" or one beyond the count
    // throws.
    if (const auto number = plainNumber(choice)) {
        if (*number < 1 || std::size_t(*number) > presetLines.size())
            throw UsageError(withArgs(translated("velmora-convert", "--preset の番号は 1 から %1 までです ('%2')"),
                                      {std::to_string(presetLines.size()), choice}));
        return presetLines[std::size_t(*number - 1)];
    }
    using Match = std::function<bool(const std::string& name)>;
    // Tried from strictest to loosest. The first rule that matches exactly one preset wins, and a
    // rule that matches several throws at once without trying the looser ones: "ipod" against
    // "iPod" and "iPod Touch" fails the exact rule, then the case-blind rule finds only "iPod".
    const Match matches[] = {
        [&](const std::string& name) { return name == choice; },
        [&](const std::string& name) { return platform::equalsIgnoreCase(name, choice); },
        [&](const std::string& name) { return asciiLower(name).find(asciiLower(choice)) != std::string::npos; },
    };
    for (const Match& match : matches) {
        // A preset answers to its name in the file and to the name shown in the user's language.
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < presetLines.size(); ++i) {
            const std::string name = convert::presetName(presetLines[i]);
            // A preset counts once even when both its file name and its translated name match.
            if (match(name) || match(translated("Presets", name.c_str())))
                found.push_back(i);
        }
        if (found.size() == 1)
            return presetLines[found.front()];
        if (found.size() > 1) {
            // Numbered, so the user can pick one by its number or its whole name.
            std::vector<std::string> names;
            for (std::size_t i : found)
                names.push_back(std::to_string(i + 1) + " " + translated("Presets", convert::presetName(presetLines[i]).c_str()));
            throw UsageError(withArgs(translated("velmora-convert", "--preset '%1' にあてはまるプリセットが複数あります: %2"),
                                      {choice, joined(names, " / ")}));
        }
    }
    throw UsageError(withArgs(translated("velmora-convert", "--preset '%1' にあてはまるプリセットがありません (--list-presets で一覧を表示します)"),
                              {choice}));
}

// The destination folder is the parameter, not options.output.
convert::EncodingSettings resolveSettings(const ConvertOptions& options, const std::vector<std::string>& presetLines,
                                 const std::string& destinationFolder)
{
    convert::EncodingSettings settings;
    // Without --preset the first line is used.
    const std::string line = choosePreset(options.preset.value_or("1"), presetLines);
    convert::PresetColumn reached = convert::pcName;
    convert::applyPreset(platform::splitCommaText(line), settings, reached);

    // Only values given on the command line replace the preset's; the others keep what applyPreset
    // set.
    if (options.frameRate)
        settings.frameRate = *options.frameRate;
    if (options.videoBitRate)
        settings.videoBitRate = *options.videoBitRate;
    if (options.audioBitRate)
        settings.audioBitRate = *options.audioBitRate;
    if (options.sampleRateIndex)
        settings.sampleRateIndex = *options.sampleRateIndex;
    if (options.frameSizeIndex)
        settings.frameSizeIndex = *options.frameSizeIndex;
    if (options.codecName)
        settings.codecName = *options.codecName;
    // Set from the flag whatever the preset set, so without --two-pass the run is single-pass.
    settings.twoPasses = options.twoPasses;
    settings.destinationFolder = destinationFolder;
    return settings;
}

// The whole text is one translatable string, so a translation replaces it as a unit.
std::string usageText()
{
    return translated("velmora-convert", "使い方: velmora-convert [オプション] ファイル|フォルダ...\n"
           "動画を Apple の iPod / iPhone / iPad で再生できる MP4 に変換します。フォルダはその下のファイルをすべて変換します。\n"
           "\n"
           "  -p, --preset N|名前     プリセット (番号は 1 から。名前は一部だけでも可。既定は 1)\n"
           "  -o, --output フォルダ   保存先 (既定は今いるフォルダ)\n"
           "      --fps N             フレームレート 1..30\n"
           "      --video-kbps N      動画のビットレート 48..2500\n"
           "      --audio-kbps N      音声のビットレート 16..160\n"
           "      --sample-rate HZ    音声のサンプルレート 48000, 44100, 22050, 11025, 8000\n"
           "      --size 幅x高さ      160x120, 320x240, 640x480, 240x160, 360x240, 480x320, 720x480, 1280x720\n"
           "      --codec 名前        libx264 か mpeg4\n"
           "      --two-pass          2パスエンコード (変換時間2倍)\n"
           "      --add-to-library    変換結果をライブラリに登録する\n"
           "      --skip-existing     保存先に完成した変換結果があるファイルは変換しない\n"
           "      --list-presets      プリセットの一覧を表示する\n"
           "      --dry-run           変換せず、実行する ffmpeg のコマンドラインを表示する\n"
           "      --verbose           --dry-run でプログラムの ffmpeg.exe への指示も表示する\n"
           "  -q, --quiet             進み具合を表示しない (失敗は表示する)\n"
           "  -h, --help              この説明を表示する\n"
           "      --version           版を表示する\n"
           "\n"
           "終了コード: 0 すべて変換できた, 1 変換できないファイルがあった, 2 使い方や準備の誤り, 130 Ctrl+C で中止した\n");
}

} // namespace cli
