// Measures the conversion run. Run by hand from the build folder:
//   QT_QPA_PLATFORM=offscreen build/bench/batch_bench [real] [longer] [cpu] [many [N]]
// real: twelve generated 3-second clips, one pass, the first preset, through the window with the shipped
//       encoder adapter, against the same encoder command lines run one after another (needs
//       build/program/ffmpeg.exe and the installed ffmpeg);
// cpu:  CPU time of the program's thread while it waits for a stand-in encoder that works 10 seconds and
//       reports its progress as ffmpeg does;
// many: a run over N files (default 200) with the stand-in encoder: zombies, descriptors, memory.
// With no argument all of them run.

#include "gui/windows/MainWindow.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "core/convert/CommandLine.h"
#include "gui/platform/Application.h"
#include "core/platform/Process.h"
#include "gui/platform/Shell.h"
#include "core/platform/Text.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/RecordingShell.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Lets programs that were started without waiting finish, with events flowing meanwhile.
void settle(std::chrono::milliseconds time)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < time.count()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

fs::path buildFolder() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// A program folder of its own: the presets, and the stand-ins under the encoder's and library's names.
fs::path standInProgramFolder(const fs::path& root)
{
    const fs::path folder = root / "program";
    fs::create_directories(folder);
    fs::copy_file(buildFolder() / "program/profile.txt", folder / "profile.txt");
    fs::copy_file(buildFolder() / "tests/tools/stand_in_encoder", folder / "ffmpeg.exe");
    fs::copy_file(buildFolder() / "tests/tools/stand_in_addfile", folder / "addfile.exe");
    return folder;
}

std::unique_ptr<windows::TMainForm1> makeForm(const fs::path& programFolder, const fs::path& destination, bool twoPasses)
{
    auto form = std::make_unique<windows::TMainForm1>(programFolder.string(), std::vector<std::string>{});
    form->C2_04->SetItemIndex(0);
    form->C1_03->SetPath(destination.string());
    form->CheckBox1->setChecked(twoPasses);
    return form;
}

void setList(windows::TMainForm1& form, const std::vector<std::string>& inputs)
{
    form.Button5Click(form.Button5); // clears the list
    form.WMDropFiles(inputs);
}

// A program folder with the shipped encoder adapter and the presets: what a user has.
fs::path shippedProgramFolder(const fs::path& root)
{
    const fs::path folder = root / "program";
    fs::create_directories(folder);
    fs::copy_file(buildFolder() / "program/profile.txt", folder / "profile.txt");
    fs::create_symlink(buildFolder() / "program" / convert::kEncoderProgram, folder / convert::kEncoderProgram);
    return folder;
}

struct TimedRun {
    double seconds;    // from the click to the end of the run
    double cpuSeconds; // of the program's thread
};

// The program's event loop, until `done` holds: a run and a program go on with its events.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TimedRun clickStart(windows::TMainForm1& form)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuSeconds();
    form.Button10Click(form.Button10);
    runUntil([&form] { return !form.running(); });
    return {clock.elapsed() / 1000.0, threadCpuSeconds() - cpuBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Twelve clips of `seconds` each, one pass, the first preset, through the window: the time from the click
// to the end of the run against the same encoder command lines run one after another.
bool benchReal(const fs::path& root, int seconds)
{
    if (!fs::exists(buildFolder() / "program" / convert::kEncoderProgram)) {
        std::printf("real: skipped, the encoder adapter is not built\n");
        return false;
    }
    const fs::path program = shippedProgramFolder(root / std::to_string(seconds));
    const fs::path clips = root / std::to_string(seconds) / "clips";
    fs::create_directories(clips);
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string clip = (clips / ("clip" + std::to_string(i) + ".avi")).string();
        const std::string length = std::to_string(seconds);
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30:duration=" + length +
                                    " -f lavfi -i sine=frequency=440:duration=" + length +
                                    " -c:v mpeg4 -q:v 4 -c:a pcm_s16le '" + clip + "'";
        if (std::system(command.c_str()) != 0) {
            std::printf("real: skipped, the installed ffmpeg could not make a clip\n");
            return false;
        }
        inputs.push_back(clip);
    }

    auto form = makeForm(program, root / std::to_string(seconds) / "run", false);
    form->C2_00->SetItemIndex(0);
    form->C2_00Change(form->C2_00);
    setList(*form, inputs);
    form->show(); // as the user has it: shown, its fonts loaded
    settle(300ms);

    convert::EncodingSettings settings = form->CurrentSettings();
    settings.destinationFolder = (root / std::to_string(seconds) / "direct").string();
    fs::create_directories(settings.destinationFolder);
    auto runDirectly = [&] {
        QElapsedTimer clock;
        clock.start();
        for (const auto& input : inputs) {
            const convert::CommandLine line =
                convert::BuildEncoderCommandLine(input, convert::MakeOutputPath(input, settings.destinationFolder), 1, settings);
            platform::ChildProcess encoder;
            encoder.start(platform::findProgram(line.program, program.string()), line.arguments);
            runUntil([&encoder] { return !encoder.running(); });
        }
        return clock.elapsed() / 1000.0;
    };

    // The machine is shared: rounds of direct and run, and the median of their ratios.
    std::vector<double> ratios;
    for (int round = 1; round <= 5; ++round) {
        const double direct = runDirectly();
        const TimedRun run = clickStart(*form);
        ratios.push_back(run.seconds / direct);
        std::printf("real, round %d: 12 clips of %d s, one pass, preset 1: run %.2f s from the click to its end; "
                    "the same command lines one after another %.2f s; ratio %.3f; program thread CPU %.3f s\n",
                    round, seconds, run.seconds, direct, run.seconds / direct, run.cpuSeconds);
        settle(300ms);
    }
    std::printf("real, %d s clips: median ratio %.3f (goal <= 1.15)\n", seconds, median(ratios));
    return true;
}

void benchCpu(const fs::path& root)
{
    const fs::path program = standInProgramFolder(root / "cpu");
    const std::string input = (root / "cpu/long.avi").string();
    // The encoder talks as ffmpeg does: its messages, and a progress block twice a second.
    std::ofstream(input) << "duration_ms=10000\nprogress=1\nprogress_ms=500\nmedia_ms=300000\nerrors=20\n";
    auto form = makeForm(program, root / "cpu/out", false);
    // A short run first, so what the first run of a program pays once (fonts, the first paint of the
    // progress window) is not counted as waiting.
    const std::string warmUp = (root / "cpu/short.avi").string();
    std::ofstream(warmUp) << "duration_ms=0\n";
    setList(*form, {warmUp});
    form->Button10Click(form->Button10);
    settle(300ms);
    setList(*form, {input});
    // The machine is shared, and what others do now and then lands on this thread's clock: five rounds.
    std::vector<double> shares;
    for (int round = 1; round <= 5; ++round) {
        const TimedRun run = clickStart(*form);
        shares.push_back(100.0 * run.cpuSeconds / run.seconds);
        std::printf("cpu, round %d: waited %.2f s for the encoder; program thread used %.3f s of CPU = %.2f %% of a "
                    "core\n", round, run.seconds, run.cpuSeconds, shares.back());
        settle(300ms);
    }
    std::printf("cpu: median %.2f %% of a core (goal <= 2 %%)\n", median(shares));
}

void benchMany(const fs::path& root, int count)
{
    const fs::path program = standInProgramFolder(root / "many");
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        const std::string input = (root / "many" / ("in" + std::to_string(i) + ".avi")).string();
        std::ofstream(input) << "duration_ms=0\n";
        inputs.push_back(input);
    }
    auto form = makeForm(program, root / "many/out", false);
    // One file first, so what every run allocates once (fonts, the window's first paint) is in the baseline.
    setList(*form, {inputs.front()});
    form->Button11Click(form->Button11);
    settle(500ms);
    const int zombiesBefore = zombieChildren();
    const int descriptorsBefore = openDescriptors();
    const long memoryBefore = residentKb();

    setList(*form, inputs);
    QElapsedTimer clock;
    clock.start();
    form->Button11Click(form->Button11);
    const double seconds = clock.elapsed() / 1000.0;
    settle(1000ms); // the last hand-offs end on their own
    std::printf("many: %d files, library mode, %.1f s: zombies %d -> %d, open descriptors %d -> %d, "
                "resident memory %ld kB -> %ld kB (%+ld kB; goal within 5120 kB)\n",
                count, seconds, zombiesBefore, zombieChildren(), descriptorsBefore, openDescriptors(), memoryBefore,
                residentKb(), residentKb() - memoryBefore);
}

} // namespace

int main(int argc, char** argv)
{
    platform::Application application(argc, argv);
    RecordingShell shell; // the run's boxes and beeps are noted, not shown
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::set<std::string> parts(args.begin(), args.end());
    const bool all = parts.empty() || (parts.size() == 1 && std::isdigit(static_cast<unsigned char>(args[0][0])));
    int count = 200;
    for (const auto& arg : args)
        if (!arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0])))
            count = std::stoi(arg);

    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    if (all || parts.count("real"))
        benchReal(root, 3);
    if (all || parts.count("longer"))
        benchReal(root, 8); // long enough for a thumbnail: its run works beside every encoder
    if (all || parts.count("cpu"))
        benchCpu(root);
    if (all || parts.count("many"))
        benchMany(root, count);
    if (!shell.boxes.empty())
        std::printf("messages shown: %zu, the first: %s\n", shell.boxes.size(), shell.boxes.front().text.c_str());
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
