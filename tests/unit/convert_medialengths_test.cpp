// The lengths learnt ahead of the encoder: the probe of every regular file from the first one asked for,
// in order, each told once its answer is read, many files to a start of the probing program.

#include "core/convert/MediaLengths.h"
#include "core/convert/MediaProbe.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace convert;

namespace {

TEST(MediaLengths, TellsTheLengthOfEveryFileThatHasOne)
{
    // The stand-in answers a probe, under the probe's name in the program folder, as the input directs.
    TempDir folder, media;
    std::filesystem::copy_file(std::string(VELMORA_TEST_TOOLS_DIR) + "/tools/stand_in_encoder", folder.file(kProbeProgram));
    const std::vector<std::string> inputs{media.write("first.avi", "media_ms=20000"), media.write("unknown.avi", "media_ms=0"),
                                          media.path(), media.write("second.avi", "media_ms=2500"),
                                          media.write("deadly.avi", "probe_dies=1"), media.write("last.avi", "media_ms=4040")};
    MediaLengths lengths(inputs, folder.path());
    std::map<int, double> told;
    lengths.onLength = [&told](int file, double seconds) { told[file] = seconds; };
    lengths.start(1); // the first is the encoder's to tell
    ASSERT_EVENTUALLY(told.contains(5), 30000);
    EXPECT_EQ(told, (std::map<int, double>{{3, 2.5}, {5, 4.04}}))
        << "no length for a file that tells none, nor for a folder; the probe dying on a file loses only that file";
    const auto record = lengths.takeRecord(3);
    ASSERT_TRUE(record) << "a probed file's answer is kept for the encoder";
    EXPECT_EQ(record->path, inputs[3]);
    EXPECT_EQ(record->file, platform::fileStateOf(inputs[3])) << "made of the file the probe read";
    EXPECT_EQ(lengths.takeRecord(3), std::nullopt) << "and handed over once";
    EXPECT_EQ(lengths.takeRecord(4), std::nullopt);
}

} // namespace
