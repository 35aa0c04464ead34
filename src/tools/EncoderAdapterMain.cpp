// ffmpeg.exe: checks the converter's command line, rewrites it for the installed ffmpeg and then becomes
// that ffmpeg (exec), so the process id the converter stops on cancel is the encoder's own.
//
// What the run can rely on, for a conversion pass (the thumbnail run prints errors only):
// - standard output carries ffmpeg's progress blocks: "key=value" lines ("out_time_us=1200000", ...),
//   each block closed by "progress=continue", the last one by "progress=end";
// - standard error carries ffmpeg's messages, each line tagged with its level ("[info]", "[warning]",
//   "[error]", "[fatal]"; after a "[libx264 @ 0x...] " prefix where ffmpeg names a component), the
//   input's "Duration: HH:MM:SS.xx, ..." among them. The adapter's own refusals are one untagged line
//   "ffmpeg.exe: ..." (status 2 for a command line it does not take, 1 otherwise);
// - a two-pass conversion needs VELMORA_PASS_FOLDER in the environment of both passes: a folder the run
//   made for this one output (mkdtemp, mode 0700) and removes after the last pass. The statistics, and
//   what the first pass learned about the input, live there; a pass without it, or with a folder that is a
//   link, not this user's or open to others, is refused;
// - before ffmpeg starts, what the user should know about the conversion (a picture subtitle left out, an
//   interlaced picture deinterlaced, a sound track not kept) is written to standard error, one line each:
//   "velmora: " and a notice in no language, a stable key and named values ("velmora: channels-folded
//   channels=6"; a blank, control character or "%" in a value written "%XX"; EncodeNotice.h), which the run
//   says in the user's language; after them how long the output lasts as the probe found the input, its
//   longest kept stream, picture or sound ("velmora-length: 4.000000", when known), and the input stream
//   its sound comes from ("velmora-sound: 1", when it keeps one);
// - every output carries the comment tag "velmora-source size=<bytes> mtime=<seconds>.<nanoseconds>
//   path=<the input as given>";
// - with VELMORA_ADAPTER_PRINT=1 in the environment the adapter examines the input and plans as always,
//   then prints the ffmpeg call on one line (shell-quoted, the encoder's path first) and exits 0 without
//   running it or writing anything.
//
// - VELMORA_INPUT_FD, when set, is the number of a descriptor the run opened the input on: the input is
//   read through it, never opened by name again (the name may name another file, or a FIFO, by now);
// - VELMORA_SOURCE_PROBE, when set, holds the run's record of the input (SourceRecord: the file as it was
//   probed, and the probe's JSON answer): it is taken instead of probing again while the input is still
//   that file (path, device, inode, size and times).
//
// Before ffmpeg starts, velmora-probe (beside this adapter, else on PATH) reads the input's streams and length, and,
// where the codec can hold fields and neither the stream nor the decoder says what they are, a short idet
// run of the encoder judges them (a second pass takes the first's findings while the input is unchanged);
// the input is read, never written. What ffmpeg is then asked to do is the core's plan (EncodePlan) of those
// facts; an input the plan refuses (a still picture) ends with status 1 and its reason, nothing written.

#include "core/convert/AdapterHandOff.h"
#include "core/convert/EncodeArguments.h"
#include "core/convert/EncoderOutput.h"
#include "core/convert/MediaProbe.h"
#include "core/convert/ResultCheck.h"
#include "core/convert/SourceRecord.h"
#include "core/platform/FileOps.h"
#include "core/platform/InputFile.h"
#include "core/platform/Process.h"
#include "core/platform/Text.h"
#include "core/platform/TextFile.h"
#include "tools/EncoderAdapter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kProgramName = "ffmpeg.exe";

[[noreturn]] void fail(int status, const std::string& message)
{
    const std::string line = std::string(kProgramName) + ": " + adapter::oneLine(message) + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line.data(), line.size());
    std::exit(status);
}

std::string errorText() { return std::strerror(errno); }

// The installed encoder: VELMORA_FFMPEG when set, else "ffmpeg" on PATH; never this adapter itself,
// which would call itself for ever.
std::string findEncoder()
{
    const char* chosen = std::getenv("VELMORA_FFMPEG");
    const std::string name = chosen && *chosen ? chosen : "ffmpeg";
    if (name.find('/') != std::string::npos) {
        if (!platform::isExecutableFile(name))
            fail(1, "cannot run the encoder " + name);
        if (platform::sameFile(name, "/proc/self/exe"))
            fail(1, "VELMORA_FFMPEG names this adapter, not an encoder");
        return name;
    }
    const std::string found = platform::findProgram(name, {}, "/proc/self/exe");
    if (found.empty())
        fail(1, "no " + name + " found on PATH");
    return found;
}

// -y would empty the input before it is read.
void refuseOverwritingInput(const adapter::EncodeRequest& request)
{
    if (platform::sameFile(request.input, request.output))
        fail(1, "the output file is the input file itself: " + request.output);
}

// The folder the run made for this output's two-pass statistics.
std::string passFolder()
{
    const char* given = std::getenv(convert::kPassFolderVariable);
    if (given == nullptr || *given == '\0')
        fail(1, "a two-pass conversion needs VELMORA_PASS_FOLDER");
    // A trailing "/" would make lstat follow a link.
    const std::string folder = platform::withoutTrailingSeparators(given);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        fail(1, "VELMORA_PASS_FOLDER " + folder + ": " + errorText());
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        fail(1, "VELMORA_PASS_FOLDER " + folder + " is not a private folder of this user");
    return folder;
}

// ffmpeg follows a symbolic link when it opens its output: a link of the output's name is removed, so
// the output replaces it and its target stays untouched. A FIFO or device would block or be damaged.
void makeOutputReplaceable(const std::string& output)
{
    struct stat info {};
    if (lstat(output.c_str(), &info) != 0)
        return; // nothing there (or nothing reachable: ffmpeg says why)
    if (S_ISLNK(info.st_mode)) {
        if (unlink(output.c_str()) != 0 && errno != ENOENT)
            fail(1, "cannot replace the link " + output + ": " + errorText());
    } else if (!S_ISREG(info.st_mode))
        fail(1, "the output is not a regular file: " + output);
}

// The picture is never written over anything, nor through a link (-n alone would follow a dangling one).
void refuseExistingPicture(const std::string& picture)
{
    struct stat info {};
    if (lstat(picture.c_str(), &info) == 0)
        fail(1, "the picture file exists: " + picture);
}

// The descriptor the run opened the input on (VELMORA_INPUT_FD), when it handed one; -1 otherwise.
int handedInput()
{
    const char* given = std::getenv(convert::kInputDescriptorVariable);
    if (given == nullptr || *given == '\0')
        return -1;
    char* end = nullptr;
    const long fd = std::strtol(given, &end, 10);
    struct stat info {};
    if (*end != '\0' || fd < 3 || fd > 65535 || fstat(int(fd), &info) != 0 || !S_ISREG(info.st_mode))
        fail(1, std::string("VELMORA_INPUT_FD ") + given + " is no input opened for this program");
    return int(fd);
}

// The name ffmpeg opens the input by. The run's descriptor where it handed one. A name ffmpeg's
// picture-sequence reader could expand ("pic%d.jpg" would read pic1.jpg, pic2.jpg, ...) is opened here and
// handed over as the descriptor ffmpeg inherits; its format is then found from the contents alone.
std::string unexpandableInput(const std::string& input)
{
    if (const int handed = handedInput(); handed >= 0)
        return "/proc/self/fd/" + std::to_string(handed);
    if (!adapter::mayBeReadAsPattern(input))
        return input;
    // Never blocking on a FIFO, never taking a terminal; inherited by ffmpeg (no close-on-exec).
    const int fd = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(1, "cannot read " + input + ": " + errorText());
    return "/proc/self/fd/" + std::to_string(fd);
}

// What the first pass wrote about its frames; empty when there is nothing to read.
std::string statistics(const std::string& logPrefix)
{
    std::string text;
    platform::readWholeFile(logPrefix + "-0.log", text);
    return text;
}

bool printOnly()
{
    const char* print = std::getenv(convert::kAdapterPrintVariable);
    return print != nullptr && std::string(print) == "1";
}

// What one of the examining programs wrote on standard output or error; nothing when it could not run or
// failed. It gets the input's descriptor when the input is handed over open, and dies with this process.
struct Said {
    std::string output;
    std::string messages;
};
std::optional<Said> outputOf(const std::string& program, const std::vector<std::string>& arguments, int inheritedDescriptor)
{
    platform::ChildProcess examiner;
    Said said;
    examiner.onStandardOutput = [&said](std::string_view chunk) { said.output.append(chunk); };
    examiner.onStandardError = [&said](std::string_view chunk) { said.messages.append(chunk); };
    platform::StartOptions options;
    options.captureOutput = true;
    if (inheritedDescriptor >= 0)
        options.inheritedDescriptors.push_back(inheritedDescriptor);
    bool started = true;
    examiner.onStartFailed = [&started](int) { started = false; };
    if (program.empty() || !examiner.start(program, arguments, options))
        return std::nullopt;
    // The adapter has no event loop: it waits on the examiner's descriptors itself.
    examiner.takeUntilEnded();
    if (!started || !examiner.succeeded())
        return std::nullopt;
    return said;
}

// The descriptor behind a "/proc/self/fd/N" name; -1 for any other name.
int descriptorOf(const std::string& readable)
{
    constexpr std::string_view kOpened = "/proc/self/fd/";
    return readable.starts_with(kOpened) ? std::atoi(readable.c_str() + kOpened.size()) : -1;
}

// The probe installed beside this adapter, else the one on PATH; its one answer, or empty.
std::string probeAnswer(const std::string& readable, int descriptor)
{
    auto probe = outputOf(platform::findProgram(convert::kProbeProgram, platform::programFolder()), {readable}, descriptor);
    return probe ? convert::soleProbeAnswer(std::move(probe->output)) : std::string();
}

// A record of `original` (SourceRecord) in `text` while the input is still the file it describes.
std::optional<convert::SourceRecord> recordOf(std::string_view text, const std::string& original, const platform::FileState& now)
{
    auto record = convert::readSourceRecord(text);
    if (!record || !convert::describes(*record, original, now) || !convert::readMediaFacts(record->probeAnswer))
        return std::nullopt;
    return record;
}

// What a second pass reads back of its first: the first pass's record, with idet's count.
std::optional<convert::SourceRecord> keptByFirstPass(const std::string& kept, const std::string& original, const platform::FileState& now)
{
    std::string text;
    return kept.empty() || !platform::readWholeFile(kept, text) ? std::nullopt : recordOf(text, original, now);
}

// The run's record of the input, handed in the environment.
std::optional<convert::SourceRecord> handedByRun(const std::string& original, const platform::FileState& now)
{
    const char* text = std::getenv(convert::kSourceRecordVariable);
    return text && *text ? recordOf(text, original, now) : std::nullopt;
}

// The input's identity, streams and fields. `original` is the name as given, `readable` the one the
// programs open (the descriptor's name, when the input is read through one). A first pass keeps what it
// learned in `kept` (a file in the run's private folder; none when empty), and the second reads it back
// instead of examining the input again, unless the input is another file since.
convert::SourceFacts learnSource(const std::string& original, const std::string& readable, const std::string& encoder,
                                 int pass, const std::string& kept)
{
    const int descriptor = descriptorOf(readable);
    const auto now = descriptor >= 0 ? platform::fileStateOf(descriptor) : platform::fileStateOf(original);
    if (!now)
        fail(1, "cannot read " + original + ": " + errorText());
    convert::SourceFacts facts;
    facts.identity = {original, now->size, now->mtimeSeconds, now->mtimeNanoseconds};

    if (pass == 2)
        if (const auto first = keptByFirstPass(kept, original, *now)) {
            facts.media = convert::readMediaFacts(first->probeAnswer);
            facts.fields = first->fields;
            return facts;
        }
    convert::SourceRecord record{original, *now, {}, std::nullopt};
    if (const auto run = handedByRun(original, *now))
        record.probeAnswer = run->probeAnswer;
    else
        record.probeAnswer = probeAnswer(readable, descriptor);
    facts.media = convert::readMediaFacts(record.probeAnswer);
    if (facts.media && convert::needsFieldCheck(*facts.media))
        if (const auto idet = outputOf(encoder, convert::fieldCheckArguments(readable, facts.media->mainVideo()->index), descriptor))
            facts.fields = record.fields = adapter::readFieldCount(idet->messages);
    // Kept only when complete; the second pass examines the input itself otherwise.
    if (pass == 1 && !kept.empty() && facts.media && !printOnly())
        platform::replaceWholeFile(kept, convert::writeSourceRecord(record));
    return facts;
}

void say(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, text.data(), text.size());
}

// What the run reads before ffmpeg speaks: the notices, then how long the output lasts as the probe found
// the input and which input stream its sound comes from (for a run only: a printed call is read by no run).
void tell(const convert::SourcePlan& plan)
{
    for (const auto& notice : plan.notices)
        say(std::string(convert::EncoderOutput::kNoticePrefix) + adapter::oneLine(convert::noticeLine(notice)));
    if (printOnly())
        return;
    if (plan.resultSeconds)
        say(adapter::lengthLine(*plan.resultSeconds));
    if (plan.audioStream >= 0)
        say(std::string(convert::EncoderOutput::kSoundPrefix) + std::to_string(plan.audioStream));
}

// The encoder's arguments; for a conversion also the input's descriptor when it is handed over open.
struct EncoderCall {
    std::vector<std::string> arguments;
    std::string openedInput; // the name behind /proc/self/fd/N, or empty
    int openedDescriptor = -1;
};

EncoderCall encoderCall(const adapter::Request& request, const std::string& encoder)
{
    if (const auto* thumbnail = std::get_if<adapter::ThumbnailRequest>(&request)) {
        adapter::ThumbnailRequest run = *thumbnail;
        refuseExistingPicture(run.output);
        run.input = unexpandableInput(run.input);
        return {convert::thumbnailArguments(run.input, run.output), {}, -1};
    }
    adapter::EncodeRequest encode = std::get<adapter::EncodeRequest>(request);
    refuseOverwritingInput(encode);
    std::string logPrefix;
    if (encode.pass != 0 && !(printOnly() && std::getenv(convert::kPassFolderVariable) == nullptr))
        logPrefix = passFolder() + "/stats";
    const std::string original = encode.input;
    const std::string readable = unexpandableInput(original);
    // Planned on the name as the converter gave it: the tag names that, not the descriptor read through.
    const std::string kept = logPrefix.empty() ? std::string() : logPrefix + "-source";
    const convert::SourcePlan plan = convert::planSource(encode, learnSource(original, readable, encoder, encode.pass, kept));
    if (!plan.refusal.empty())
        fail(1, "refused: " + plan.refusal + ": " + original);
    encode.input = readable;
    if (!logPrefix.empty())
        encode.pass = convert::passToEncode(encode, plan, statistics(logPrefix));
    tell(plan);
    EncoderCall call{convert::translateEncode(encode, plan, logPrefix), {}, -1};
    if (encode.input != original) {
        call.openedInput = original;
        call.openedDescriptor = descriptorOf(encode.input);
    }
    // Last, once nothing is refused any more: the only change made before ffmpeg runs.
    if (!printOnly())
        makeOutputReplaceable(encode.output);
    return call;
}

// The call on one line; an input handed over open is opened by the shell on the same descriptor.
void printCall(const std::string& encoder, const EncoderCall& call)
{
    std::vector<std::string> words{encoder};
    words.insert(words.end(), call.arguments.begin(), call.arguments.end());
    std::string line = adapter::shellLine(words);
    if (call.openedDescriptor >= 0)
        line += " " + std::to_string(call.openedDescriptor) + "<" + adapter::shellLine({call.openedInput});
    line += "\n";
    [[maybe_unused]] const auto written = write(STDOUT_FILENO, line.data(), line.size());
}

// Descriptors 0 to 2 are open before anything else is, so that no file opened here can become the
// standard output that ffmpeg writes its progress to.
void openStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0)
            std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    openStandardDescriptors();
    const adapter::ParseResult parsed = adapter::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok())
        fail(2, "refused: " + parsed.error());
    const std::string encoder = findEncoder();
    EncoderCall call = encoderCall(parsed.request(), encoder);
    if (printOnly()) {
        printCall(encoder, call);
        return 0;
    }
    std::vector<std::string>& arguments = call.arguments;
    arguments.insert(arguments.begin(), "ffmpeg");

    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    execv(encoder.c_str(), pointers.data());
    fail(1, "cannot run " + encoder + ": " + errorText());
}
