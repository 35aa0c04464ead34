// velmora-convert: converts videos into MP4 files for Apple's players without a window, with the
// window's presets, command lines, encoder adapter and output names. The run is the core's engine on this
// program's event loop.

#include "cli/ConvertCommand.h"
#include "cli/TerminalView.h"
#include "core/convert/BatchRun.h"
#include "core/convert/CommandLine.h"
#include "core/convert/DryRun.h"
#include "core/convert/InputFiles.h"
#include "core/convert/Presets.h"
#include "core/platform/Error.h"
#include "core/platform/FileOps.h"
#include "core/platform/Process.h"
#include "core/platform/StopSignals.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QCoreApplication>

#include <cstdio>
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
// with --verbose the program's own command line to the adapter above it. Some input the adapter could not
// say a call for (named on standard error) makes it a failure.
int sayPasses(const convert::BatchHost& host, const cli::ConvertOptions& options, bool someMissing)
{
    convert::DryRun dryRun(host);
    dryRun.onPass = [&options](const std::string& commandLine, const std::string& call) {
        if (options.verbose)
            print(stdout, platform::printable(commandLine) + "\n");
        print(stdout, call + "\n");
    };
    dryRun.onFailure = [](const std::string& input, const std::string& reason) {
        print(stderr, "velmora-convert: " + platform::printable(input) + ": " + platform::printable(reason) + "\n");
    };
    dryRun.onSkipped = [&options](const std::string& input, const std::string& result) {
        if (!options.quiet)
            print(stderr, cli::skippedLine(input, result) + "\n");
    };
    dryRun.onFinished = [] { QCoreApplication::quit(); };
    dryRun.start();
    QCoreApplication::exec();
    return dryRun.allSaid() && !someMissing ? kAllConverted : kSomeFailed;
}

// The run on the terminal, until it ends; Ctrl+C, a logout or a shutdown stop it.
int runConversion(convert::BatchHost host, const cli::ConvertOptions& options, bool someMissing)
{
    cli::TerminalView view(stderr, ::isatty(STDERR_FILENO) == 1, options.quiet);
    const std::size_t inputs = host.entries.size();
    convert::BatchRun run(std::move(host), view);
    const platform::StopSignals stopSignals([&run](int) { run.stop(); });
    run.onFinished = [] { QCoreApplication::quit(); };
    run.start();
    QCoreApplication::exec();

    // A stopped run has removed what it was writing, however the encoder ended.
    if (stopSignals.received() != 0)
        return 128 + stopSignals.received();
    if (!run.endedEarly().empty())
        print(stderr, "velmora-convert: " + platform::printableLines(run.endedEarly()) + "\n");
    if (run.results().size() < inputs)
        return kUsageOrSetUp; // the run could not begin or could not start the encoder: it said why
    return view.failed() > 0 || someMissing ? kSomeFailed : kAllConverted;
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
    convert::BatchHost host;
    host.programName = "velmora-convert";
    host.programFolder = programFolder;
    host.settings = cli::resolveSettings(options, presetLines, folder);
    host.mode = options.addToLibrary ? convert::RunMode::ConvertAndRegister : convert::RunMode::Convert;
    host.skipExisting = options.skipExisting;

    const convert::InputFiles found = convert::collectInputFiles(options.inputs, folder);
    for (const auto& missing : found.missing)
        print(stderr, platform::withArgs(platform::translated("velmora-convert", "見つかりません: %1"), {platform::printable(missing)}) + "\n");
    host.entries = found.files;
    if (options.dryRun)
        return sayPasses(host, options, !found.missing.empty());
    // A missing encoder is named with where it was looked for, before anything starts.
    if (platform::findProgram(convert::kEncoderProgram, programFolder).empty())
        throw platform::AppError(convert::encoderMissingMessage(programFolder));
    return runConversion(std::move(host), options, !found.missing.empty());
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
