#include "tests/support/StandInRun.h"

#include "core/convert/MediaProbe.h"

#include <QTest>

#include <filesystem>
#include <sstream>

StandInRunTest::StandInRunTest() : destination(media.file("out/deeper"))
{
    for (const auto& [tool, name] : {std::pair{"stand_in_encoder", "ffmpeg.exe"}, std::pair{"stand_in_encoder", convert::kProbeProgram},
                                     std::pair{"stand_in_addfile", "addfile.exe"}})
        std::filesystem::copy_file(std::string(VELMORA_TEST_TOOLS_DIR) + "/tools/" + tool, folder.file(name),
                                   std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> StandInRunTest::log() const
{
    std::vector<std::string> lines;
    std::istringstream in(folder.read("stand_in.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> StandInRunTest::logOf(const std::string& kind) const
{
    std::vector<std::string> lines;
    // The trailing space makes this an exact first-word test: "thumb" then matches "thumb <input>"
    // but not "thumbpid <pid> ...".
    for (const auto& line : log())
        if (line.rfind(kind + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> StandInRunTest::encoderLog() const
{
    std::vector<std::string> lines;
    for (const auto& line : log())
        if (line.rfind("encode ", 0) == 0 || line.rfind("end ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::vector<pid_t> StandInRunTest::loggedProcessIds(const std::string& kind) const
{
    std::vector<pid_t> ids;
    for (const auto& line : logOf(kind)) {
        // Skips the kind and its space. "pid" lines carry the pass before the id, while "thumbpid"
        // lines start with the id, so "pid 2 4711" gives 4711. A line whose id does not parse is
        // left out.
        std::istringstream in(line.substr(kind.size() + 1));
        std::string word;
        if (kind == "pid")
            in >> word; // the pass
        long id = 0;
        if (in >> id)
            ids.push_back(pid_t(id));
    }
    return ids;
}

bool StandInRunTest::encoderRunning(std::size_t n) const
{
    // With n = 2, two pid lines and one end line give true; a third pid line or a second end line
    // gives false.
    return logOf("pid").size() == n && logOf("end").size() < n;
}

std::string StandInRunTest::writtenBy(std::size_t n) const
{
    const auto lines = logOf("writes");
    if (lines.size() < n)
        return {};
    // "writes <pass> <file>"
    const std::string& line = lines[n - 1];
    // The search starts past "writes " and finds the space after the pass, so the rest of the line
    // is the file even if it holds spaces: "writes 1 /d/a b.mp4" gives "/d/a b.mp4".
    const auto afterPass = line.find(' ', std::string("writes ").size());
    return afterPass == std::string::npos ? std::string() : line.substr(afterPass + 1);
}

void StandInRunTest::waitForLog(const std::string& kind, std::size_t count)
{
    EXPECT_EVENTUALLY(logOf(kind).size() == count, timing::kPatienceMs);
}

convert::EncodingSettings StandInRunTest::startingSettings()
{
    convert::EncodingSettings settings;
    settings.destinationFolder = destination;
    return settings;
}

std::vector<convert::FileResult> StandInRunTest::runWithoutWindow(RecordingView& view, const std::vector<std::string>& inputs,
                                                                  const RunOptions& options)
{
    convert::BatchHost host;
    host.programFolder = folder.path();
    host.entries = inputs;
    host.settings = startingSettings();
    host.settings.twoPasses = options.twoPasses;
    if (options.destination)
        host.settings.destinationFolder = *options.destination;
    host.mode = options.library ? convert::RunMode::ConvertAndRegister : convert::RunMode::Convert;
    if (options.stallLimit)
        host.stallLimit = *options.stallLimit;
    if (options.clock)
        host.clock = options.clock;
    if (options.tick)
        host.tick = *options.tick;
    // The host is moved into the run, so later changes to the local would not reach it.
    convert::BatchRun run(std::move(host), view);
    bool finished = false;
    run.onFinished = [&finished] { finished = true; };
    currentRun = &run;
    run.start();
    // Waits up to ten minutes while the event loop runs, so the run's event-driven work can
    // proceed.
    const bool ended = QTest::qWaitFor([&finished] { return finished; }, 10 * 60 * 1000);
    // run is destroyed when this function returns, so the pointer is cleared before that.
    currentRun = nullptr;
    EXPECT_TRUE(ended) << "the run never ended";
    // Results are returned even when the wait timed out; the failed expectation above reports that
    // case.
    return run.results();
}
