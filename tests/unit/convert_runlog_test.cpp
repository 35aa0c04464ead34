// A run's log says when, with which settings, every file with its result, reason and the encoder's last
// lines; the newest twenty logs stay.

#include "core/convert/RunLog.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace convert;
namespace fs = std::filesystem;

TEST(RunLog, TellsSettingsFilesReasonsAndTheEnd)
{
    TempDir dir;
    RunLog log(dir.file("state/Velmora"), "velmora-convert");
    ASSERT_FALSE(log.path().empty());
    EXPECT_EQ(fs::path(log.path()).parent_path(), fs::path(dir.file("state/Velmora")));
    EXPECT_EQ(fs::status(dir.file("state/Velmora")).permissions() & fs::perms::others_all, fs::perms::none);
    EncodingSettings settings;
    settings.destinationFolder = "/srv/ipod";
    log.settings(settings, true, 2);
    const FileResult good{0, "/v/a.avi", "/srv/ipod/a.mp4", FileOutcome::Converted, {}, {}, {"velmora: deinterlaced"}, "/lib/a.mp4"};
    const FileResult bad{1, "/v/b.avi", "/srv/ipod/b.mp4", FileOutcome::Failed, "保存先の空き容量が足りません",
                         {"[error] av_interleaved_write_frame(): No space left on device"}, {}, {}};
    log.file(good, 2);
    log.file(bad, 2);
    RunEnd end;
    end.results = {good, bad};
    end.fileCount = 2;
    log.end(end);

    const std::string text = contentsOf(log.path());
    for (const char* part : {"velmora-convert", "開始: ", "15 fps, 映像 512 kbps, 音声 64 kbps 44100 Hz, 320x240, LIBX264, 1 パス",
                             "保存先: /srv/ipod", "ライブラリへの登録: する", "[1/2] 変換しました: /v/a.avi", "ライブラリ: /lib/a.mp4",
                             "velmora: deinterlaced", "[2/2] 変換できませんでした: /v/b.avi", "理由: 保存先の空き容量が足りません",
                             "No space left on device", "終了: ", "変換 1 件, 失敗 1 件"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(RunLog, TheNewestTwentyStay)
{
    TempDir dir;
    for (int i = 0; i < 25; ++i)
        dir.write("logs/run-20260101-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "-1.log", "old");
    dir.write("logs/notes.txt", "not a log");
    const RunLog log(dir.file("logs"), "Velmora");
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(dir.file("logs")))
        logs += entry.path().filename().string().rfind("run-", 0) == 0;
    EXPECT_EQ(logs, int(kKeptLogs));
    EXPECT_TRUE(fs::exists(log.path()));
    EXPECT_FALSE(fs::exists(dir.file("logs/run-20260101-000005-1.log")));
    EXPECT_TRUE(fs::exists(dir.file("logs/run-20260101-000006-1.log")));
    EXPECT_TRUE(fs::exists(dir.file("logs/notes.txt")));
}

TEST(RunLog, RunsInOneSecondEachGetTheirOwn)
{
    TempDir dir;
    const RunLog first(dir.path(), "Velmora");
    const RunLog second(dir.path(), "Velmora");
    const RunLog third(dir.path(), "Velmora");
    EXPECT_FALSE(third.path().empty());
    EXPECT_NE(first.path(), second.path());
    EXPECT_NE(second.path(), third.path());
    EXPECT_NE(first.path(), third.path());
}

TEST(RunLog, AFolderThatCannotBeMadeGivesNoLog)
{
    TempDir dir;
    dir.write("file", "in the way");
    const RunLog log(dir.file("file/Velmora"), "Velmora");
    EXPECT_TRUE(log.path().empty());
}
