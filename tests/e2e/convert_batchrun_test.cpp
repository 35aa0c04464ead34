// The whole run with the real encoder adapter of the program folder and the installed ffmpeg; a cancel.

#include "core/convert/MediaProbe.h"
#include "core/convert/OutputClaim.h"
#include "core/convert/ResultCheck.h"
#include "tests/support/BatchRunFixture.h"

#include <QProcess>

#include <fstream>
#include <QTest>

namespace {

std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return process.readAllStandardOutput().toStdString();
}

// "key=value" lines of ffprobe's flat output for the first video or audio stream.
std::map<std::string, std::string> probe(const std::string& path, const char* stream)
{
    const std::string text = run(QStringLiteral("ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QString::fromUtf8(stream), QStringLiteral("-show_streams"), QStringLiteral("-of"),
                                  QStringLiteral("default=noprint_wrappers=1"), platform::qs(path)});
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

// The test's program folder runs (a copy of) the real adapter instead of the stand-in, and the real probe;
// false when they are not built.
bool useRealEncoder(const ProgramFolder& folder)
{
    for (const char* program : {"ffmpeg.exe", convert::kProbeProgram}) {
        const std::string built = std::string(VELMORA_PROGRAM_DIR) + "/" + program;
        if (!std::filesystem::exists(built))
            return false;
        std::filesystem::remove(folder.file(program));
        std::filesystem::copy_file(built, folder.file(program));
    }
    return true;
}

// The program folder's probe behind a script that notes each file it is asked about in `log`; the run
// and the adapter (a copy in the folder: it takes the probe beside itself) both start it.
void countProbes(const ProgramFolder& folder, const std::string& log)
{
    const std::string probe = folder.file(convert::kProbeProgram);
    std::filesystem::rename(probe, probe + ".real");
    // Each file the probe reads, by the file its name or descriptor reaches.
    std::ofstream(probe) << "#!/bin/sh\nfor f; do readlink -f \"$f\"; done >> '" << log << "'\nexec '" << probe << ".real' \"$@\"\n";
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
}

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(BatchRunTest, TwoClipsTwoPassesWithTheRealEncoder)
{
    if (!useRealEncoder(folder))
        GTEST_SKIP() << "the encoder adapter is not built in " << VELMORA_PROGRAM_DIR;
    const std::string probes = media.file("probes.log");
    countProbes(folder, probes);

    // Clips long enough that every pass shows its thumbnail, whether the encoder tells the input's length
    // at once or the thumbnail run waits its second for it.
    for (const char* name : {"first clip.avi", "second.mkv"}) {
        const std::string clip = media.file(name);
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480:rate=25:duration=40"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=40"),
             QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
             platform::qs(clip)});
        ASSERT_TRUE(std::filesystem::exists(clip));
        addEntry(clip);
    }
    // The default values: 320 x 240 H.264 at 512 kbit/s and 15 fps, AAC 44.1 kHz 64 kbit/s: the
    // oldest device class (H.264 Baseline, level 1.3 at most).
    form->CheckBox1->setChecked(true);
    RunObserver observer(*form);
    runFromWindow();
    observer.stop();

    EXPECT_EQ(shell.events, kClosingBeepOnly);
    expectIdleAfterRun();
    EXPECT_TRUE(std::any_of(observer.snapshots.begin(), observer.snapshots.end(), [](const Snapshot& s) { return s.picture; }))
        << "no thumbnail was shown";
    for (const char* name : {"first clip.mp4", "second.mp4"}) {
        SCOPED_TRACE(name);
        const auto video = probe(output(name), "v:0");
        const auto audio = probe(output(name), "a:0");
        EXPECT_EQ(video.at("codec_name"), "h264");
        EXPECT_NE(video.at("profile").find("Baseline"), std::string::npos) << video.at("profile");
        EXPECT_LE(std::stoi(video.at("level")), 13);
        EXPECT_EQ(video.at("width"), "320");
        EXPECT_EQ(video.at("height"), "240");
        EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
        EXPECT_EQ(audio.at("codec_name"), "aac");
        EXPECT_EQ(audio.at("sample_rate"), "44100");
        EXPECT_NEAR(std::stod(video.at("duration")), 40.0, 0.5);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("_thumb.jpg")));
    // Each input probed once in the whole run: the run's lengths hand their probe to the encoder.
    std::vector<std::string> probed = linesOf(probes);
    std::ranges::sort(probed);
    EXPECT_EQ(probed, (std::vector<std::string>{media.file("first clip.avi"), media.file("second.mkv")}));
}

// The progress window's × halfway through a 40 s clip, with the real encoder: the part never lies under
// the result's name, and the whole part kept beside it carries no result tag.
TEST_F(BatchRunTest, ACancelledPartIsKeptAsAPartWithTheRealEncoder)
{
    if (!useRealEncoder(folder))
        GTEST_SKIP() << "the encoder adapter is not built in " << VELMORA_PROGRAM_DIR;
    const std::string clip = media.file("long.avi");
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=640x480:rate=25:duration=40"),
                                   QStringLiteral("-c:v"), QStringLiteral("mpeg4"), platform::qs(clip)});
    addEntry(clip);
    bool cancelled = false;
    RunObserver observer(*form, [&](windows::TProgressForm1& progress) {
        // Once the encoder has written a good part of the file.
        if (!cancelled && progress.isVisible()) {
            for (const auto& entry : std::filesystem::directory_iterator(destination))
                if (entry.path().filename().string().find(".velmora-") != std::string::npos && entry.path().filename() != convert::kNameLockFile &&
                    std::filesystem::file_size(entry.path()) > 200000) {
                    cancelled = true;
                    QTest::mouseClick(progress.Button1, Qt::LeftButton);
                    break;
                }
        }
    });
    runFromWindow();
    observer.stop();

    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(std::filesystem::exists(output("long.mp4"))) << "a part never lies under the result's name";
    const convert::Mp4Facts part = convert::readMp4Facts(output("long.part.mp4"));
    ASSERT_TRUE(part.whole);
    ASSERT_TRUE(part.seconds);
    EXPECT_LT(*part.seconds, 39.0);
    EXPECT_FALSE(convert::sourceOfResult(output("long.part.mp4")));
    EXPECT_EQ(shell.events, kClosingBeepOnly);
}
