#pragma once
// The lengths of a run's files, learnt ahead of the encoder so the time left can weigh each file by its
// length: the input's probe (MediaProbe), many files to a start of the probing program, in the background
// while the run goes on (events deliver the answers). A file that cannot be probed (no probing program, not
// a regular file, not a video, a probe that takes too long) simply stays unknown.

#include "core/convert/SourceRecord.h"
#include "core/platform/InputFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;
namespace platform {
class ChildProcess;
}

namespace convert {

// One file's length, probed now (events flow meanwhile); nothing when it cannot be learnt.
std::optional<double> probeLength(const std::string& path, const std::string& programFolder);

class MediaLengths {
public:
    // Looked up like the encoder: the program folder first, then PATH.
    MediaLengths(std::vector<std::string> paths, std::string programFolder);
    // A probe still running ends here.
    ~MediaLengths();
    MediaLengths(const MediaLengths&) = delete;
    MediaLengths& operator=(const MediaLengths&) = delete;

    // The file's index in the list and its length in seconds, for every file whose length was learnt.
    std::function<void(int file, double seconds)> onLength;

    // Probes the files from `first` on, in order; files before it are left to the encoder.
    void start(int first);
    void stop();
    // The encoder is about to read `file`: its record when it was probed, else nothing; either way the
    // file is not probed here any more.
    std::optional<SourceRecord> takeRecord(int file);

private:
    void probeNext();
    void answered();
    void finished();

    // A file of the running probe, opened for it: the probe reads that very file.
    struct Probing {
        int index = 0;
        std::unique_ptr<platform::InputFile> file;
    };

    std::vector<std::string> paths_;
    std::string program_;
    std::size_t next_ = 0;
    int taken_ = -1; // the last file the encoder has taken
    std::vector<Probing> batch_;
    std::size_t answered_ = 0; // files of the batch answered so far
    std::string output_;
    std::vector<std::optional<SourceRecord>> records_;
    std::unique_ptr<platform::ChildProcess> probe_;
    std::unique_ptr<QTimer> limit_;
};

} // namespace convert
