// velmora-probe: tells what each input holds, as ffprobe's JSON does, for many files in one process.
// ffprobe loads over two hundred libraries, a tenth of a second each time before it reads a byte; this
// program loads only the three it reads with, once for a whole run.
//
//   velmora-probe PATH...
//
// For each path, in order, one answer on standard output: its length in bytes as a decimal number and a
// line break, then that many bytes of JSON. Length 0 means the file could not be read as media. Each
// answer is flushed as soon as it is written, so the reader takes it while the next file is probed.

#include "tools/ProbeAnswer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

constexpr const char* kProgramName = "velmora-probe";

void reportError(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName, path.c_str(), reason.c_str());
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Only a regular file is opened: a FIFO or a device would wait for good, a folder is no media.
bool isRegularFile(const std::string& path)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) {
        reportError(path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reportError(path, "not a regular file");
        return false;
    }
    return true;
}

struct InputCloser {
    void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};

// The answer for one path; empty when it is no media we can read.
std::string probeFile(const std::string& path)
{
    if (!isRegularFile(path))
        return {};
    AVDictionary* options = nullptr;
    // "file:" keeps a name such as "http://x" or "concat:a|b" a file name; the whitelist keeps what the
    // file itself names (a playlist's entries) to local files too.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Transport streams announce programs late; ffprobe looks for all of them, and so do we.
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int openResult = avformat_open_input(&opened, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (openResult < 0) {
        reportError(path, errorText(openResult));
        return {};
    }
    const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (const int found = avformat_find_stream_info(input.get(), nullptr); found < 0) {
        reportError(path, errorText(found));
        return {};
    }
    return probe::describe(input.get());
}

bool writeAnswer(const std::string& answer)
{
    const std::string length = std::to_string(answer.size()) + "\n";
    return std::fwrite(length.data(), 1, length.size(), stdout) == length.size()
        && std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH...\n", kProgramName);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    for (int i = 1; i < argc; ++i)
        if (!writeAnswer(probeFile(argv[i])))
            return 1;
    return 0;
}
