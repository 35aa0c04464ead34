#pragma once
// The progress window's thumbnail: one small picture of the input, made by the encoder adapter beside the
// encoder in the run's private picture folder, decoded and handed on; a courtesy that never holds the run
// up or fails a file. It reads the input the run opened, never the name again.

#include "core/convert/JpegPicture.h"
#include "core/platform/InputFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class ChildProcess;
}

namespace convert {

class ThumbnailRun {
public:
    // Looked up like the encoder; the pictures are made in `pictureFolder` ("" makes none).
    ThumbnailRun(std::string programFolder, std::string pictureFolder);
    ~ThumbnailRun();
    ThumbnailRun(const ThumbnailRun&) = delete;
    ThumbnailRun& operator=(const ThumbnailRun&) = delete;

    // The picture, once it is there; for the pass it was made for only.
    std::function<void(const Picture&)> onPicture;

    // A new pass of `input` begins: the last pass's run and picture go.
    void newPass(const platform::InputFile* input);
    // Once the input's length is known (`seconds`; nothing: it has none) or the wait for it is over: the
    // picture is taken only of an input that reaches the picture's moment (before it there is nothing to
    // take, and the run would only take time from the encoder); at once when the length is unknown.
    void consider(std::optional<double> seconds);
    // The pass has ended: a run still going is of no use any more.
    void endPass();

private:
    void start();
    void finished();

    std::string programFolder_;
    std::string pictureFolder_;
    const platform::InputFile* input_ = nullptr;
    bool considered_ = false;
    std::unique_ptr<platform::ChildProcess> run_;
};

} // namespace convert
