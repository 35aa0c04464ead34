// A stand-in for ffmpeg.exe in tests and benchmarks. What it does is read from its input file, one
// "key=value" per line:
//   thumb=ok|none|late|broken|empty   the thumbnail run (default ok: an 80x60 JPEG at once)
//   thumb_ms=N                        how late a late thumbnail comes (default 1600)
//   duration_ms=N                     how long an encoder run grows its output (default 300)
//   exit=N                            the encoder's exit status (default 0)
//   until_file=PATH                   the encoder ends (as it otherwise would) only once PATH exists (a
//                                     minute at most), so a test can choose the moment
//   hang=1                            the encoder writes a little, then waits for a signal (a minute at most);
//                                     SIGTERM ends it as it ends ffmpeg: the index of what was written
//                                     (out_ms, default 1000) is written, status 255
//   hang_pass=N                       the same in pass N only
//   ignore_term=1                     the encoder ignores SIGTERM
//   media_ms=N                        the input's length, told as the adapter tells it ("velmora-length: 10.000000")
//                                     and then as ffmpeg's header does ("[info]   Duration: ..."); default 10000;
//                                     0: no length told, and "Duration: N/A"
//   quiet=1                           nothing at all on standard error
//   progress=1                        progress blocks on standard output as ffmpeg's -progress pipe:1 writes
//                                     them, out_time growing evenly to the input's length
//   progress_ms=N                     one block every N ms (default 50; ffmpeg itself writes one every 500)
//   errors=N                          N "[error] problem k" lines on standard error, between "[info]" lines
//   say=TEXT                          one more line on standard error (the adapter's "velmora: ..." notices,
//                                     or a cause such as "... No space left on device"); "{output}" in it
//                                     stands for the output path the encoder was given, and "\n" starts
//                                     another line
//   out_ms=N                          the length the result's index tells (default the input's length)
//   index=0                           the result ends without its index, as a run cut short leaves it
//   tag=0                             the result carries no "velmora-source" comment
//   remove_output=1                   the output is deleted before the encoder ends
// An encoder run writes an MP4 file: "ftyp", "mdat" with the picture data, and at the end the index
// "moov" (its "mvhd" length, and the comment "velmora-source size=.. mtime=.. path=<input>" in
// udta/meta/ilst), so a run cut short leaves a file without index.
// Started under the probe's name (a copy or link in the program folder), it answers the probe of each file
// named, as velmora-probe does: one video stream lasting the input's media_ms, or of no known length for 0;
// with probe_dies=1 it dies on that file, the answers before it given. It logs nothing.
// Every start is logged to stand_in.log in the program's own folder:
//   "thumb <input>", "thumbpid <pid> <picture>", "encode <pass> <input> -> <output>", "pid <pass> <pid>",
//   "end <output> <status>", "writes <pass> <file>" (an output given as the run's temporary name
//   ".name.mp4.velmora-XXXXXX" is logged by the name it is meant for, "name.mp4"; "writes" names the file), and with VELMORA_PASS_FOLDER set "passfolder <pass> <mode> <path>" (the
//   first pass leaves a statistics file there, the second logs "passlog <found|missing>"), and for every
//   start "handed <pass|thumb> <variables>": the run's hand-off variables it was given, VELMORA_INPUT_FD as
//   "VELMORA_INPUT_FD=input" when its descriptor is the named input's file, "=other" when it is not.

#include "core/convert/MediaProbe.h"
#include "tests/support/Mp4Boxes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const unsigned char kThumbnail[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01,
  0x02, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xfe, 0x00, 0x10,
  0x4c, 0x61, 0x76, 0x63, 0x35, 0x39, 0x2e, 0x33, 0x37, 0x2e, 0x31, 0x30,
  0x30, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x28, 0x28, 0x2f, 0x28,
  0x2f, 0x37, 0x37, 0x37, 0x37, 0x37, 0x37, 0x41, 0x3c, 0x41, 0x43, 0x43,
  0x43, 0x41, 0x41, 0x41, 0x41, 0x43, 0x43, 0x43, 0x48, 0x48, 0x48, 0x55,
  0x55, 0x55, 0x48, 0x48, 0x48, 0x43, 0x43, 0x48, 0x48, 0x50, 0x50, 0x55,
  0x55, 0x5c, 0x5f, 0x5c, 0x57, 0x57, 0x55, 0x57, 0x5f, 0x5f, 0x64, 0x64,
  0x64, 0x78, 0x78, 0x73, 0x73, 0x8c, 0x8c, 0x91, 0xac, 0xac, 0xcf, 0xff,
  0xc4, 0x00, 0x4c, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x01,
  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x06, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11,
  0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x3c,
  0x00, 0x50, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00,
  0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00,
  0x3f, 0x00, 0x82, 0x02, 0xed, 0x3a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0xff,
  0xd9
};

std::string ownFolder()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, length > 0 ? std::size_t(length) : 0);
    return path.substr(0, path.rfind('/'));
}

void log(const std::string& line)
{
    // One write per line with O_APPEND, so lines of processes running at once never mix.
    const std::string text = line + "\n";
    const int fd = ::open((ownFolder() + "/stand_in.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

std::map<std::string, std::string> readBehaviour(const std::string& input)
{
    std::map<std::string, std::string> behaviour;
    std::ifstream in(input);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            behaviour[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return behaviour;
}

int number(const std::map<std::string, std::string>& behaviour, const std::string& key, int fallback)
{
    const auto it = behaviour.find(key);
    return it == behaviour.end() ? fallback : std::stoi(it->second);
}

void writeFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

// The identity of the input, as the adapter writes it into every result.
std::string sourceTag(const std::string& input)
{
    struct stat info {};
    ::stat(input.c_str(), &info);
    char time[48];
    std::snprintf(time, sizeof time, "%lld.%09ld", static_cast<long long>(info.st_mtim.tv_sec), long(info.st_mtim.tv_nsec));
    return "velmora-source size=" + std::to_string(info.st_size) + " mtime=" + time +
           " path=" + std::filesystem::absolute(input).lexically_normal().string();
}

// The index of a result that lasts lengthMs, with the comment when there is one.
std::string movieIndex(int lengthMs, const std::string& comment) { return mp4::index(std::uint64_t(lengthMs), 1000, comment); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

volatile std::sig_atomic_t terminated = 0;
void onTerminate(int) { terminated = 1; }

int thumbnail(const std::string& input, const std::string& output, const std::map<std::string, std::string>& behaviour)
{
    log("thumb " + input);
    log("thumbpid " + std::to_string(::getpid()) + " " + output);
    const auto it = behaviour.find("thumb");
    const std::string kind = it == behaviour.end() ? "ok" : it->second;
    if (kind == "none")
        return 1;
    if (kind == "broken") {
        writeFile(output, "this is no JPEG picture", 23);
    } else if (kind == "empty") {
        writeFile(output, "", 0);
    } else {
        if (kind == "late")
            sleepMs(number(behaviour, "thumb_ms", 1600));
        writeFile(output, kThumbnail, sizeof kThumbnail);
    }
    return 0;
}

// "HH:MM:SS.ff" as ffmpeg prints a length.
std::string clockText(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 / 10);
    return text;
}

// The name a temporary output is meant for: ".clip.mp4.velmora-AbC123" stands for "clip.mp4".
std::string meantFor(const std::string& output)
{
    const auto slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string name = output.substr(folder.size());
    const auto mark = name.rfind(".velmora-");
    if (!name.starts_with('.') || mark == std::string::npos || mark == 0)
        return output;
    return folder + name.substr(1, mark - 1);
}

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Which of the run's hand-off variables this start was given, and whether the input's descriptor reads the
// file its name names.
void logHandOff(const std::string& start, const std::string& input)
{
    std::string line = "handed " + start;
    for (const char* name : {"VELMORA_ADAPTER_PRINT", "VELMORA_INPUT_FD", "VELMORA_PASS_FOLDER", "VELMORA_SOURCE_PROBE"}) {
        const char* value = std::getenv(name);
        if (!value)
            continue;
        line += std::string(" ") + name;
        if (std::string(name) == "VELMORA_INPUT_FD") {
            struct stat handed {}, named {};
            const bool same = ::fstat(std::atoi(value), &handed) == 0 && ::stat(input.c_str(), &named) == 0 &&
                              handed.st_dev == named.st_dev && handed.st_ino == named.st_ino;
            line += same ? "=input" : "=other";
        }
    }
    log(line);
}

// The pass folder the run hands over: its mode, and the statistics the first pass leaves for the second.
void usePassFolder(const std::string& pass)
{
    const char* folder = std::getenv("VELMORA_PASS_FOLDER");
    if (!folder)
        return;
    struct stat info {};
    const bool there = ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", there ? unsigned(info.st_mode & 07777) : 0u);
    log("passfolder " + pass + " " + mode + " " + folder);
    const std::string statistics = std::string(folder) + "/stats.log";
    if (pass == "1")
        writeFile(statistics, "statistics", 10);
    else
        log(std::string("passlog ") + (::access(statistics.c_str(), R_OK) == 0 ? "found" : "missing"));
}

int encode(const std::string& pass, const std::string& input, const std::string& output,
           const std::map<std::string, std::string>& behaviour)
{
    std::signal(SIGTERM, number(behaviour, "ignore_term", 0) ? SIG_IGN : onTerminate);
    log("encode " + pass + " " + input + " -> " + meantFor(output));
    log("writes " + pass + " " + output);
    log("pid " + pass + " " + std::to_string(::getpid()));
    usePassFolder(pass);
    const int media = number(behaviour, "media_ms", 10'000);
    const bool quiet = number(behaviour, "quiet", 0) != 0;
    if (!quiet) {
        if (media > 0)
            say("velmora-length: " + std::to_string(media / 1000.0));
        say("[info] Input #0, avi, from '" + input + "':");
        say("[info]   Duration: " + (media > 0 ? clockText(media) : std::string("N/A")) + ", start: 0.000000, bitrate: 1000 kb/s");
    }
    for (int k = 1; k <= number(behaviour, "errors", 0); ++k) {
        say("[info] working on part " + std::to_string(k));
        say("[error] problem " + std::to_string(k));
    }
    const bool progress = number(behaviour, "progress", 0) != 0;
    const int blockSteps = std::max(1, number(behaviour, "progress_ms", 50) / 50);
    int step = 0;
    auto tellProgress = [&](long long outTimeUs, bool end) {
        if (!progress || (!end && step++ % blockSteps != 0))
            return;
        std::printf("frame=1\nout_time_us=%lld\nout_time_ms=%lld\nspeed=2.5x\nprogress=%s\n", outTimeUs, outTimeUs,
                    end ? "end" : "continue");
        std::fflush(stdout);
    };
    if (const auto it = behaviour.find("say"); it != behaviour.end()) {
        std::string text = it->second;
        if (const auto at = text.find("{output}"); at != std::string::npos)
            text.replace(at, 8, output);
        for (auto end = text.find("\\n"); end != std::string::npos; end = text.find("\\n", end + 1))
            text.replace(end, 2, "\n");
        say(text);
    }
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const std::vector<char> chunk(4096, 'x');
    const int duration = number(behaviour, "duration_ms", 300);
    const int steps = duration / 50;
    const std::string start = mp4::wrap("ftyp", std::string("isom") + mp4::bigEndian(0x200, 4) + "isommp41") +
                              mp4::bigEndian(8 + std::uint64_t(steps + 1) * chunk.size(), 4) + "mdat";
    (void)!::write(fd, start.data(), start.size());
    const long long lengthUs = (media > 0 ? media : 10'000) * 1000LL;
    for (int i = 0; i <= steps; ++i) {
        (void)!::write(fd, chunk.data(), chunk.size());
        if (i < steps) {
            tellProgress(steps > 0 ? lengthUs * i / steps : 0, false);
            sleepMs(50);
        }
    }
    if (const auto until = behaviour.find("until_file"); until != behaviour.end())
        for (int waited = 0; waited < 60'000 && ::access(until->second.c_str(), F_OK) != 0; waited += 10)
            sleepMs(10);
    if (number(behaviour, "hang", 0) || (pass != "0" && number(behaviour, "hang_pass", 0) == std::stoi(pass))) {
        for (int waited = 0; waited < 60'000 && !terminated; waited += 10)
            sleepMs(10); // a test that fails to stop it still ends, a minute later
        if (!terminated)
            return 9;
        const std::string index = movieIndex(number(behaviour, "out_ms", 1000), sourceTag(input));
        (void)!::write(fd, index.data(), index.size());
        ::close(fd);
        return 255;
    }
    if (number(behaviour, "index", 1)) {
        const std::string index = movieIndex(number(behaviour, "out_ms", media > 0 ? media : 10'000),
                                             number(behaviour, "tag", 1) ? sourceTag(input) : std::string());
        (void)!::write(fd, index.data(), index.size());
    }
    ::close(fd);
    if (number(behaviour, "remove_output", 0))
        ::unlink(output.c_str());
    tellProgress(lengthUs, true);
    const int status = number(behaviour, "exit", 0);
    log("end " + meantFor(output) + " " + std::to_string(status));
    return status;
}

} // namespace

int probe(const std::vector<std::string>& args)
{
    for (const std::string& input : args) {
        const auto behaviour = readBehaviour(input);
        if (number(behaviour, "probe_dies", 0))
            std::_Exit(3);
        const int media = number(behaviour, "media_ms", 10'000);
        std::string answer = "{\"streams\": [{\"index\": 0, \"codec_type\": \"video\"";
        if (media > 0)
            answer += ", \"duration\": \"" + std::to_string(media / 1000.0) + "\"";
        answer += "}], \"format\": {}}";
        std::printf("%zu\n%s", answer.size(), answer.c_str());
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string self = argv[0];
    if (self.substr(self.rfind('/') + 1) == convert::kProbeProgram)
        return probe(args);
    std::string input;
    std::string pass = "0";
    bool image = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-i" && i + 1 < args.size())
            input = args[i + 1];
        else if (args[i] == "-pass" && i + 1 < args.size())
            pass = args[i + 1];
        else if (args[i] == "image2")
            image = true;
    }
    if (input.empty() || args.empty()) {
        std::fprintf(stderr, "stand-in encoder: no input\n");
        return 2;
    }
    logHandOff(image ? "thumb" : pass, input);
    const auto behaviour = readBehaviour(input);
    return image ? thumbnail(input, args.back(), behaviour) : encode(pass, input, args.back(), behaviour);
}
