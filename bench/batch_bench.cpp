// Measures the conversion run. Run by hand from the build folder:
//   QT_QPA_PLATFORM=offscreen build/bench/batch_bench [real] [cpu] [many [N]]
// real: four generated clips, two passes, through the run and then the same encoder command lines run
//       directly (needs build/program/ffmpeg.exe and the installed ffmpeg);
// cpu:  CPU time of the program's thread while it waits for a stand-in encoder that works 5 seconds;
// many: a run over N files (default 200) with the stand-in encoder: zombies, descriptors, memory.
// With no argument all three run.

#include "app/Mainwindow1.h"
#include "controls/Mccbox.h"
#include "controls/Pcvfadebutton.h"
#include "controls/browse/Lmdbrowseedit.h"
#include "convert/CommandLine.h"
#include "platform/Application.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "tests/support/ProcessCensus.h"
#include "tests/support/RecordingShell.h"

#include <QCheckBox>
#include <QElapsedTimer>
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

std::unique_ptr<TMainForm1> makeForm(const fs::path& programFolder, const fs::path& destination, bool twoPasses)
{
    auto form = std::make_unique<TMainForm1>(programFolder.string(), std::vector<std::string>{});
    form->C2_04->SetItemIndex(0);
    form->C1_03->SetPath(destination.string());
    form->CheckBox1->setChecked(twoPasses);
    return form;
}

void setList(TMainForm1& form, const std::vector<std::string>& inputs)
{
    form.Button5Click(form.Button5); // clears the list
    form.WMDropFiles(inputs);
}

// The encoder of the program folder behind a wrapper that notes how long each encoder run (not the
// thumbnail runs) took, in encoder_seconds.log.
fs::path timedProgramFolder(const fs::path& root, const fs::path& encoder)
{
    const fs::path folder = root / "program";
    fs::create_directories(folder);
    fs::copy_file(buildFolder() / "program/profile.txt", folder / "profile.txt");
    const fs::path wrapper = folder / kEncoderProgram;
    std::ofstream(wrapper) << "#!/bin/sh\n"
                              "case \"$*\" in *image2*) exec '" << encoder.string() << "' \"$@\";; esac\n"
                              "start=$(date +%s.%N)\n'" << encoder.string() << "' \"$@\"\nstatus=$?\n"
                              "echo \"$start $(date +%s.%N)\" >> '" << (folder / "encoder_seconds.log").string() << "'\n"
                              "exit $status\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    return folder;
}

// Seconds the encoder runs took since the log was last read.
double takeEncoderSeconds(const fs::path& folder)
{
    std::ifstream log(folder / "encoder_seconds.log");
    double total = 0;
    for (double start = 0, end = 0; log >> start >> end;)
        total += end - start;
    log.close();
    fs::remove(folder / "encoder_seconds.log");
    return total;
}

bool benchReal(const fs::path& root)
{
    const fs::path encoder = buildFolder() / "program" / kEncoderProgram;
    if (!fs::exists(encoder)) {
        std::printf("real: skipped, %s is missing\n", encoder.c_str());
        return false;
    }
    const fs::path program = timedProgramFolder(root, encoder);
    const fs::path clips = root / "clips";
    fs::create_directories(clips);
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        const std::string clip = (clips / ("clip" + std::to_string(i) + ".avi")).string();
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25:duration=8 -f lavfi "
                                    "-i sine=frequency=440:duration=8 -c:v mpeg4 -q:v 4 -c:a pcm_s16le '" + clip + "'";
        if (std::system(command.c_str()) != 0) {
            std::printf("real: skipped, the installed ffmpeg could not make a clip\n");
            return false;
        }
        inputs.push_back(clip);
    }

    auto form = makeForm(program, root / "run", true);
    setList(*form, inputs);
    form->show(); // as the user has it: shown, its fonts loaded
    settle(300ms);

    EncodingSettings settings = form->CurrentSettings();
    settings.destinationFolder = (root / "direct").string();
    fs::create_directories(settings.destinationFolder);
    auto runDirectly = [&] {
        QElapsedTimer clock;
        clock.start();
        for (const auto& input : inputs) {
            const std::string output = MakeOutputPath(input, settings.destinationFolder);
            for (int pass = 1; pass <= 2; ++pass) {
                const CommandLine line = BuildEncoderCommandLine(input, output, pass, settings);
                platform::ChildProcess encoder;
                encoder.start(platform::findProgram(line.program, program.string()), line.arguments);
                encoder.waitProcessingEvents(60ms);
            }
        }
        return clock.elapsed() / 1000.0;
    };

    // The machine is shared: three rounds of direct and run. Each round also gives the run's own share:
    // its time less the pauses less what its encoders took.
    const int passes = int(inputs.size()) * 2;
    for (int round = 1; round <= 3; ++round) {
        const double direct = runDirectly();
        takeEncoderSeconds(program);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuSeconds();
        form->Button10Click(form->Button10);
        const double run = clock.elapsed() / 1000.0;
        const double runCpu = threadCpuSeconds() - cpuBefore;
        const double encoders = takeEncoderSeconds(program);
        const double runLessPauses = run - passes * 1.0;
        std::printf("real, round %d: 4 clips x 2 passes: run %.2f s, less %d s of thumbnail pauses %.2f s (its "
                    "encoders %.2f s, the run's own share %.3f s); direct %.2f s; ratio %.3f (goal <= 1.05); "
                    "program thread CPU %.3f s = %.2f %% of the time less pauses\n",
                    round, run, passes, runLessPauses, encoders, runLessPauses - encoders, direct,
                    runLessPauses / direct, runCpu, 100.0 * runCpu / runLessPauses);
        settle(300ms);
    }
    return true;
}

void benchCpu(const fs::path& root)
{
    const fs::path program = standInProgramFolder(root / "cpu");
    const std::string input = (root / "cpu/long.avi").string();
    std::ofstream(input) << "duration_ms=5000\n";
    auto form = makeForm(program, root / "cpu/out", false);
    setList(*form, {input});
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuSeconds();
    form->Button10Click(form->Button10);
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double waiting = wall - 1.0; // less the thumbnail second, which sleeps
    std::printf("cpu: waited %.2f s for the encoder; program thread used %.3f s of CPU = %.2f %% of a core "
                "(goal <= 2 %%)\n", waiting, cpu, 100.0 * cpu / waiting);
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
        benchReal(root);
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
