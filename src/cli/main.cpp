// velmora-convert: converts videos into MP4 files for Apple's players without a window, with the
// window's presets, command lines, encoder adapter and output names.

#include "cli/ConvertCommand.h"
#include "core/convert/InputFiles.h"
#include "cli/TerminalView.h"
#include "core/convert/BatchRun.h"
#include "core/convert/CommandLine.h"
#include "core/convert/LibraryHandOff.h"
#include "core/convert/MediaLengths.h"
#include "core/convert/OutputNames.h"
#include "core/convert/Presets.h"
#include "core/convert/ResultCheck.h"
#include "core/platform/Error.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "core/platform/StopSignals.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <unistd.h>

namespace {

enum ExitStatus { kAllConverted = 0, kSomeFailed = 1, kUsageOrSetUp = 2 };

void print(std::FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

void listPresets(const std::vector<std::string>& presetLines)
{
    for (std::size_t i = 0; i < presetLines.size(); ++i) {
        const auto columns = platform::splitCommaText(presetLines[i]);
        std::string line = std::to_string(i + 1) + "  " + (columns.empty() ? std::string() : platform::translated("Presets", columns[0].c_str()));
        for (std::size_t k = convert::pcFrameSize; k < columns.size(); ++k)
            if (k != convert::pcAudioCodec)
                line += "  " + columns[k];
        print(stdout, line + "\n");
    }
}

// The destination as given, or the current folder; relative to the current folder, without a trailing "/".
std::string destinationFolder(const cli::ConvertOptions& options)
{
    return platform::absolutePath(options.output.value_or("."));
}

// What each pass would run: the ffmpeg call the encoder adapter makes (it says without running it), and
// with --verbose the program's own command line to the adapter above it. False when the adapter could
// not say for some file (named on standard error).
bool printCommandLines(const std::vector<std::string>& inputs, const convert::EncodingSettings& settings,
                       const std::string& programFolder, bool verbose)
{
    bool allSaid = true;
    convert::OutputNames names(inputs);
    for (const auto& input : inputs) {
        const std::string output = names.choose(input, settings.destinationFolder);
        for (int pass = 1; pass <= settings.passCount(); ++pass) {
            const convert::CommandLine command = convert::BuildEncoderCommandLine(input, output, pass, settings);
            if (verbose)
                print(stdout, platform::printable(command.text) + "\n");
            try {
                const std::string adapter = platform::findProgram(command.program, programFolder);
                if (adapter.empty())
                    throw std::runtime_error(platform::withArgs(platform::translated("velmora-convert", "%1 が見つかりません"), {command.program}));
                print(stdout, cli::adapterCall(adapter, command.arguments) + "\n");
            } catch (const std::runtime_error& error) {
                print(stderr, "velmora-convert: " + platform::printable(input) + ": " + platform::printable(error.what()) + "\n");
                allSaid = false;
                break;
            }
        }
    }
    return allSaid;
}

// The files in the destination that carry a result's tag, whatever name each was given.
std::vector<std::pair<convert::Mp4Facts, std::string>> taggedFiles(const std::string& folder)
{
    std::vector<std::pair<convert::Mp4Facts, std::string>> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.') || !platform::equalsIgnoreCase(platform::extractFileExt(name), ".mp4"))
            continue; // a temporary output is no result
        const std::string path = platform::joinPath(folder, name);
        convert::Mp4Facts facts = convert::readMp4Facts(path);
        if (facts.comment && convert::parseSourceTag(*facts.comment))
            found.emplace_back(std::move(facts), path);
    }
    ::closedir(dir);
    return found;
}

struct Remaining {
    std::vector<std::string> inputs;                           // still to convert
    std::vector<std::pair<std::string, std::string>> finished; // input and its finished result
};

// Inputs whose own finished result is already there (this user's, whole, as long as the input) are left
// out; nothing else is. The input's length is probed only where a result of it is there to compare.
Remaining withoutFinished(const std::vector<std::string>& inputs, const std::string& folder, const std::string& programFolder, bool quiet)
{
    const auto tagged = taggedFiles(folder);
    Remaining remaining;
    for (const auto& input : inputs) {
        const auto identity = convert::identityOf(input);
        std::optional<std::optional<double>> length; // probed once, when first needed
        const auto finished = std::find_if(tagged.begin(), tagged.end(), [&](const auto& file) {
            if (!identity || !convert::isEarlierResultOf(file.first, *identity))
                return false;
            if (!length)
                length = convert::probeLength(input, programFolder);
            return convert::isFinishedResultOf(file.first, *identity, *length);
        });
        if (finished == tagged.end()) {
            remaining.inputs.push_back(input);
            continue;
        }
        remaining.finished.emplace_back(input, finished->second);
        if (!quiet)
            print(stderr, platform::withArgs(platform::translated("velmora-convert", "変換済みなので飛ばします: %1 -> %2"),
                                             {platform::printable(input), platform::printable(finished->second)}) + "\n");
    }
    return remaining;
}

// A resumed run hands the library the finished results it skipped: one a refused hand-off left out gets
// in now, and the library takes one it has only once. False when the library refused one (named).
bool registerFinished(const std::vector<std::pair<std::string, std::string>>& finished, const std::string& programFolder, bool quiet)
{
    bool allTaken = true;
    for (const auto& [input, result] : finished) {
        const convert::HandOff handOff = convert::handToLibrary(result, programFolder);
        if (!handOff.taken) {
            allTaken = false;
            print(stderr, platform::withArgs(platform::translated("velmora-convert", "変換できませんでした: %1 (%2)"),
                                             {platform::printable(input), platform::printable(handOff.refusal)}) + "\n");
        } else if (!quiet) {
            print(stderr, platform::withArgs(platform::translated("velmora-convert", "ライブラリに登録しました: %1"), {platform::printable(handOff.registeredAs)}) + "\n");
        }
    }
    return allTaken;
}

// A missing encoder is named with where it was looked for, before anything starts.
void requireEncoder(const std::string& programFolder)
{
    if (platform::findProgram(convert::kEncoderProgram, programFolder).empty())
        throw platform::AppError(convert::encoderMissingMessage(programFolder));
}


int convertAll(const cli::ConvertOptions& options, const std::string& programFolder)
{
    const std::vector<std::string> presetLines = convert::readPresetLines(platform::joinPath(programFolder, convert::kPresetFileName));
    if (options.listPresets) {
        listPresets(presetLines);
        return kAllConverted;
    }
    if (options.inputs.empty())
        throw cli::UsageError(platform::translated("velmora-convert", "変換するファイルかフォルダを指定してください (--help で使い方を表示します)"));
    const std::string folder = destinationFolder(options);
    const convert::EncodingSettings settings = cli::resolveSettings(options, presetLines, folder);

    const convert::InputFiles found = convert::collectInputFiles(options.inputs, folder);
    for (const auto& missing : found.missing)
        print(stderr, platform::withArgs(platform::translated("velmora-convert", "見つかりません: %1"), {platform::printable(missing)}) + "\n");
    const Remaining remaining = options.skipExisting ? withoutFinished(found.files, folder, programFolder, options.quiet)
                                                     : Remaining{found.files, {}};
    const std::vector<std::string>& inputs = remaining.inputs;
    if (options.dryRun) {
        const bool allSaid = printCommandLines(inputs, settings, programFolder, options.verbose);
        return allSaid && found.missing.empty() ? kAllConverted : kSomeFailed;
    }

    requireEncoder(programFolder);
    const bool finishedRegistered = !options.addToLibrary || registerFinished(remaining.finished, programFolder, options.quiet);
    cli::TerminalView view(stderr, ::isatty(STDERR_FILENO) == 1, options.quiet);
    convert::BatchHost host;
    host.programName = "velmora-convert";
    host.programFolder = programFolder;
    host.entries = inputs;
    host.settings = [settings] { return settings; };
    host.mode = options.addToLibrary ? convert::RunMode::ConvertAndRegister : convert::RunMode::Convert;
    convert::BatchRun run(std::move(host), view);
    const platform::StopSignals stopSignals([&run](int) { run.stop(); });
    run.Execute();

    // A stopped run has removed what it was writing, however the encoder ended.
    if (stopSignals.received() != 0)
        return 128 + stopSignals.received();
    if (!run.endedEarly().empty())
        print(stderr, "velmora-convert: " + platform::printableLines(run.endedEarly()) + "\n");
    if (run.results().size() < inputs.size())
        return kUsageOrSetUp; // the run could not begin or could not start the encoder: it said why
    return view.failed() > 0 || !found.missing.empty() || !finishedRegistered ? kSomeFailed : kAllConverted;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything else, so that no pipe opened later becomes a standard stream (the stop-signal pipe
    // as standard output would swallow the signals).
    if (!platform::openStandardDescriptors())
        return kUsageOrSetUp;
    // Qt gets the program name alone: every argument is ours.
    int toolkitArgc = 1;
    QCoreApplication application(toolkitArgc, argv);
    platform::installTranslations(platform::programFolder());
    try {
        const cli::ConvertOptions options = cli::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            print(stdout, cli::usageText());
            return kAllConverted;
        }
        if (options.version) {
            print(stdout, "velmora-convert " VELMORA_VERSION "\n");
            return kAllConverted;
        }
        return convertAll(options, platform::programFolder());
    } catch (const cli::UsageError& error) {
        print(stderr, std::string("velmora-convert: ") + platform::printableLines(error.what()) + "\n");
    } catch (const std::exception& error) {
        print(stderr, std::string("velmora-convert: ") + platform::printableLines(platform::errorBoxText(error.what())) + "\n");
    }
    return kUsageOrSetUp;
}
