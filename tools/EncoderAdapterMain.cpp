// ffmpeg.exe: checks the converter's command line, rewrites it for the installed ffmpeg and then becomes
// that ffmpeg (exec), so the process id the converter stops on cancel is the encoder's own.

#include "tools/EncoderAdapter.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "ffmpeg.exe";

[[noreturn]] void fail(int status, const std::string& message)
{
    const std::string line = std::string(kProgramName) + ": " + adapter::OneLine(message) + "\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line.data(), line.size());
    std::exit(status);
}

std::string errorText() { return std::strerror(errno); }

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The installed encoder: VELMORA_FFMPEG when set, else "ffmpeg" on PATH; never this adapter itself,
// which would call itself for ever.
std::string findEncoder()
{
    const char* chosen = std::getenv("VELMORA_FFMPEG");
    const std::string name = chosen && *chosen ? chosen : "ffmpeg";
    if (name.find('/') != std::string::npos) {
        if (!isExecutableFile(name))
            fail(1, "cannot run the encoder " + name);
        if (sameFile(name, "/proc/self/exe"))
            fail(1, "VELMORA_FFMPEG names this adapter, not an encoder");
        return name;
    }
    const char* searchPath = std::getenv("PATH");
    std::string_view rest = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        // Relative entries (the empty one means the working folder) are skipped: the working folder is
        // where the user's videos are, not a place to run programs from.
        if (folder.starts_with('/')) {
            const std::string candidate = folder + "/" + name;
            if (isExecutableFile(candidate) && !sameFile(candidate, "/proc/self/exe"))
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    fail(1, "no " + name + " found on PATH");
}

// -y would empty the input before it is read.
void refuseOverwritingInput(const adapter::EncodeRequest& request)
{
    if (sameFile(request.input, request.output))
        fail(1, "the output file is the input file itself: " + request.output);
}

// A folder under the temporary folder that only this user can enter.
std::string privateTempRoot()
{
    const char* temp = std::getenv("TMPDIR");
    const std::string base = temp && *temp == '/' ? temp : "/tmp";
    const std::string root = base + "/velmora-" + std::to_string(getuid());
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        fail(1, "cannot create " + root + ": " + errorText());
    struct stat info {};
    if (lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0)
        fail(1, root + " is not a private folder of this user");
    return root;
}

// Statistics of conversions cancelled between their passes are left behind; sweep old ones away.
void removeStaleLogs(const std::string& root)
{
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(48);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        std::error_code ignored;
        if (entry.path().filename().string().starts_with("pass-") && entry.last_write_time(ignored) < limit)
            fs::remove_all(entry.path(), ignored);
    }
}

std::string passLogFolder(const adapter::EncodeRequest& request)
{
    const std::string root = privateTempRoot();
    if (request.pass == 1)
        removeStaleLogs(root);
    std::error_code error;
    fs::path output = fs::weakly_canonical(fs::absolute(request.output, error), error);
    if (error)
        output = fs::absolute(request.output, error);
    const std::string folder = root + "/" + adapter::PassLogFolderName(output.string());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(1, "cannot create " + folder + ": " + errorText());
    return folder;
}

// Removes the folder once the encoder (this very process, after exec) has ended, however it ends: a
// detached helper waits on a pipe whose only writer is the encoder, so the pipe closes with it.
void removeWhenEncoderEnds(const std::string& folder)
{
    int ends[2];
    if (pipe(ends) != 0)
        return; // the sweep of old statistics takes them later
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (child == 0) {
        close(ends[1]);
        if (fork() != 0)
            _exit(0); // the helper is adopted by init: never a zombie of the encoder
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null, fd);
        char byte;
        while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        _exit(0);
    }
    close(ends[0]);
    waitpid(child, nullptr, 0);
    // ends[1] has no close-on-exec flag: the encoder holds it until it ends.
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second MPEG-4 pass that cannot reach its rate would abort; encoding it in one pass at that rate
// gives a playable file instead.
void avoidUnreachableSecondPass(adapter::EncodeRequest& encode, const std::string& logPrefix)
{
    if (encode.pass == 2 && adapter::PlanVideo(encode).codec == adapter::Codec::Mpeg4 &&
        !adapter::Mpeg4SecondPassReachable(readText(logPrefix + "-0.log"), encode.videoKbps, encode.frameRate))
        encode.pass = 0;
}

std::vector<std::string> encoderArguments(const adapter::Request& request)
{
    if (const auto* thumbnail = std::get_if<adapter::ThumbnailRequest>(&request))
        return adapter::TranslateThumbnail(*thumbnail);
    adapter::EncodeRequest encode = std::get<adapter::EncodeRequest>(request);
    refuseOverwritingInput(encode);
    std::string logPrefix;
    if (encode.pass != 0) {
        const std::string folder = passLogFolder(encode);
        logPrefix = folder + "/stats";
        if (encode.pass == 2)
            removeWhenEncoderEnds(folder);
        avoidUnreachableSecondPass(encode, logPrefix);
    }
    return adapter::TranslateEncode(encode, logPrefix);
}

} // namespace

int main(int argc, char** argv)
{
    const adapter::ParseResult parsed = adapter::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok())
        fail(2, "refused: " + parsed.error());
    const std::string encoder = findEncoder();
    std::vector<std::string> arguments = encoderArguments(parsed.request());
    arguments.insert(arguments.begin(), "ffmpeg");

    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    execv(encoder.c_str(), pointers.data());
    fail(1, "cannot run " + encoder + ": " + errorText());
}
