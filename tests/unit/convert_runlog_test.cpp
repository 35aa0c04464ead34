// A run's log says when, with which settings, every file with its result, reason and the encoder's last
// lines; old logs go by age, number and size; a log that cannot be written is said, never left empty.

#include "core/convert/RunLog.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utime.h>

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
    const FileResult good{0, "/v/a.avi", "/srv/ipod/a.mp4", FileOutcome::Converted, {}, {}, {{NoticeKind::Deinterlaced, {{"first", "top"}}, {}}},
                          "/lib/a.mp4", {}, 12};
    const FileResult bad{1, "/v/b.avi", "/srv/ipod/b.mp4", FileOutcome::Failed, "保存先の空き容量が足りません",
                         {"[error] av_interleaved_write_frame(): No space left on device"}, {}, {}, {}};
    log.file(good, 2);
    log.file(bad, 2);
    RunEnd end;
    end.results = {good, bad};
    end.fileCount = 2;
    log.end(end);

    const std::string text = contentsOf(log.path());
    for (const char* part : {"velmora-convert", "開始: ", "15 fps, 映像 512 kbps, 音声 64 kbps 44100 Hz, 320x240, LIBX264, 1 パス",
                             "保存先: /srv/ipod", "ライブラリへの登録: する", "[1/2] 変換しました: /v/a.avi", "ライブラリ: /lib/a.mp4",
                             "注意: インターレースの映像 (トップフィールドが先) をインターレース解除しました",
                             "注意: 入力の 12 フレームが壊れていたか読めませんでした", "[2/2] 変換できませんでした: /v/b.avi", "理由: 保存先の空き容量が足りません",
                             "No space left on device", "終了: ", "変換 1 件, 失敗 1 件"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(log.problem(), "");
}

namespace {

constexpr std::time_t kNow = 1'800'000'000;
constexpr std::time_t kDay = 24 * 60 * 60;

// `count` logs, the newest first, each a day older than the one before and `bytes` large.
std::vector<LogFile> dailyLogs(int count, std::int64_t bytes)
{
    std::vector<LogFile> logs;
    for (int age = 0; age < count; ++age) {
        // Two digits for up to 90 logs, so the names sort by age.
        logs.push_back({"run-20260101-0000" + std::to_string(99 - age) + "-1.log", bytes, kNow - age * kDay});
    }
    return logs;
}

struct KeepingCase {
    const char* name;
    std::vector<LogFile> logs;
    std::size_t removed;  // how many go
    std::size_t youngest; // the index in `logs` of the newest that goes
};

class LogKeepingTable : public testing::TestWithParam<KeepingCase> {};

} // namespace

TEST_P(LogKeepingTable, TheOldestGoFirst)
{
    const KeepingCase& c = GetParam();
    auto shuffled = c.logs;
    std::reverse(shuffled.begin(), shuffled.end()); // the order the folder lists them in is no matter
    const auto removed = logsToRemove(shuffled, kNow, LogKeeping{});
    ASSERT_EQ(removed.size(), c.removed);
    for (std::size_t i = c.youngest; i < c.logs.size(); ++i)
        EXPECT_NE(std::find(removed.begin(), removed.end(), c.logs[i].name), removed.end()) << c.logs[i].name;
}

INSTANTIATE_TEST_SUITE_P(
    RunLog, LogKeepingTable,
    testing::Values(
        // A month of one-file runs, many a day: all stay, so a summary's log outlives the runs after it.
        KeepingCase{"ManyRecentRunsAllStay", dailyLogs(30, 2'000), 0, 30},
        // Older than a month: the newest twenty stay all the same, then nothing older.
        KeepingCase{"OldRunsKeepTheNewestTwenty", dailyLogs(45, 2'000), 45 - 31, 31},
        KeepingCase{"RareRunsKeepTwentyHoweverOld", [] { auto logs = dailyLogs(25, 2'000); for (auto& log : logs) log.modified -= 90 * kDay; return logs; }(), 5, 20},
        // Large logs: recent ones beyond twenty go once all together pass the size limit.
        KeepingCase{"LargeLogsStayWithinTheSizeLimit", dailyLogs(25, 1024 * 1024), 25 - 20, 20},
        KeepingCase{"NothingToRemove", {}, 0, 0}),
    [](const testing::TestParamInfo<KeepingCase>& info) { return std::string(info.param.name); });

TEST(RunLog, ANewLogPrunesTheFolderByAge)
{
    TempDir dir;
    const std::time_t old = std::time(nullptr) - 60 * kDay;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "logs/run-20260101-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "-1.log";
        dir.write(name, "old");
        const utimbuf times{old + i, old + i};
        ASSERT_EQ(::utime(dir.file(name).c_str(), &times), 0);
    }
    dir.write("logs/run-20261201-000000-1.log", "recent, beyond the newest twenty");
    dir.write("logs/notes.txt", "not a log");
    const RunLog log(dir.file("logs"), "Velmora");
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(dir.file("logs")))
        logs += entry.path().filename().string().rfind("run-", 0) == 0;
    EXPECT_EQ(logs, 20);
    EXPECT_TRUE(fs::exists(log.path()));
    EXPECT_FALSE(fs::exists(dir.file("logs/run-20260101-000006-1.log")));
    EXPECT_TRUE(fs::exists(dir.file("logs/run-20260101-000007-1.log")));
    EXPECT_TRUE(fs::exists(dir.file("logs/notes.txt")));
}

// A full disk as a file size limit: nothing written leaves no empty log, a log cut short keeps what it has;
// either way the run's closing words can say so.
TEST(RunLog, ALogThatCannotBeWrittenSaysSo)
{
    struct Case {
        rlim_t limit;
        bool kept;
        const char* problem;
    };
    for (const Case& c : {Case{0, false, "記録を残せませんでした: "}, Case{60, true, "記録は途中までしか書けませんでした: "}}) {
        SCOPED_TRACE(c.limit);
        TempDir dir;
        std::string path, problem;
        {
            const FileSizeLimit full(c.limit);
            RunLog log(dir.file("state"), "velmora-convert");
            log.settings(EncodingSettings{}, false, 1);
            path = log.path();
            problem = log.problem();
        }
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        EXPECT_NE(problem.find("空き容量が足りません"), std::string::npos) << problem;
        EXPECT_EQ(!path.empty(), c.kept);
        if (c.kept) {
            EXPECT_GT(fs::file_size(path), 0u);
        }
        for (const auto& entry : fs::directory_iterator(dir.file("state")))
            EXPECT_GT(fs::file_size(entry.path()), 0u) << "an empty log stays behind: " << entry.path();
    }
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
    EXPECT_NE(log.problem().find(dir.file("file/Velmora")), std::string::npos) << log.problem();
}
