// What velmora-convert writes about a run: the progress line, plain lines when not on a terminal, the
// result of every file (failures also when quiet) and the closing summary with every reason.

#include "cli/TerminalView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace convert;

namespace {

// A stream whose text the test can read back.
class CapturedStream {
public:
    CapturedStream() : stream_(::open_memstream(&buffer_, &size_)) {}
    ~CapturedStream()
    {
        std::fclose(stream_);
        std::free(buffer_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* get() const { return stream_; }
    std::string text()
    {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

PassStart passOf(int fileIndex, int fileCount, const std::string& input, int pass = 1, int passes = 1)
{
    return PassStart{fileIndex, fileCount, pass, passes, input, input + ".mp4", input + ".part"};
}

FileResult resultOf(int fileIndex, const std::string& input, FileOutcome outcome, const std::string& reason = {})
{
    FileResult result;
    result.fileIndex = fileIndex;
    result.inputPath = input;
    result.outputPath = input + ".mp4";
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

} // namespace

TEST(TerminalView, ProgressLineShowsOnlyWhatIsKnown)
{
    const struct {
        PassStart pass;
        RunProgress progress;
        const char* expected;
    } cases[] = {
        {passOf(2, 12, "/v/clip.avi"), {12, 2, 0.459, std::nullopt, std::nullopt}, "[ 3/12] clip.avi  45%"},
        {passOf(0, 3, "/v/a b.mkv"), {3, 0, 0.999, 75, 2.14}, "[1/3] a b.mkv  99%  2.1x  残り 1:15"},
        {passOf(9, 10, "clip.avi", 2, 2), {10, 9, 1.0, 3725, std::nullopt}, "[10/10] clip.avi (パス 2/2)  100%  残り 1:02:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::progressLine(c.pass, c.progress), c.expected);
}

TEST(TerminalView, OffATerminalEveryFileGetsAStartLineAndAResultLine)
{
    CapturedStream out;
    cli::TerminalView view(out.get(), false, false);
    view.runStarted(2);
    view.passStarted(passOf(0, 2, "/v/a.avi"));
    view.showProgress({2, 0, 0.5, 10, 1.0}); // no progress lines in a log or a pipe
    view.fileFinished(resultOf(0, "/v/a.avi", FileOutcome::Converted));
    view.passStarted(passOf(1, 2, "/v/b.avi"));
    FileResult failed = resultOf(1, "/v/b.avi", FileOutcome::Failed, "the encoder ended with code 1");
    failed.reasonLines = {"Invalid data found when processing input"};
    view.fileFinished(failed);

    EXPECT_EQ(out.text(), "[1/2] /v/a.avi -> /v/a.avi.mp4\n"
                          "[1/2] 変換しました: /v/a.avi -> /v/a.avi.mp4\n"
                          "[2/2] /v/b.avi -> /v/b.avi.mp4\n"
                          "[2/2] 変換できませんでした: /v/b.avi (the encoder ended with code 1)\n"
                          "    Invalid data found when processing input\n");
    EXPECT_EQ(view.converted(), 1);
    EXPECT_EQ(view.failed(), 1);
}

TEST(TerminalView, QuietShowsFailuresOnly)
{
    CapturedStream out;
    cli::TerminalView view(out.get(), true, true);
    view.runStarted(3);
    for (int i = 0; i < 3; ++i)
        view.passStarted(passOf(i, 3, "f" + std::to_string(i)));
    view.fileFinished(resultOf(0, "f0", FileOutcome::Converted));
    view.fileFinished(resultOf(1, "f1", FileOutcome::Cancelled));
    view.fileFinished(resultOf(2, "f2", FileOutcome::Failed, "no space left"));

    EXPECT_EQ(out.text(), "[3/3] 変換できませんでした: f2 (no space left)\n");
    EXPECT_EQ(view.cancelled(), 1);
}

TEST(TerminalView, OnATerminalTheProgressLineIsReplacedInPlace)
{
    CapturedStream out;
    cli::TerminalView view(out.get(), true, false);
    view.runStarted(1);
    view.passStarted(passOf(0, 1, "/v/a.avi"));
    view.showMessage("a message");
    view.fileFinished(resultOf(0, "/v/a.avi", FileOutcome::Converted));

    // The line goes before each message and before the result, so nothing is left half overwritten.
    EXPECT_EQ(out.text(), "[1/1] a.avi  0%\r\033[K"
                          "a message\n"
                          "[1/1] 変換しました: /v/a.avi -> /v/a.avi.mp4\n");
}

TEST(TerminalView, SummaryNamesEveryFileNotConvertedWithItsReason)
{
    RunEnd all;
    all.fileCount = 2;
    all.results = {resultOf(0, "a", FileOutcome::Converted), resultOf(1, "b", FileOutcome::Converted)};
    all.destinationFolder = "/out";
    all.logPath = "/out/log.txt";
    EXPECT_EQ(cli::endSummary(all, false), "2 件すべて変換しました: /out\n記録: /out/log.txt\n");
    EXPECT_EQ(cli::endSummary(all, true), "");

    RunEnd stopped = all;
    stopped.fileCount = 4;
    stopped.stopped = true;
    stopped.results[1] = resultOf(1, "b", FileOutcome::Failed, "too short");
    stopped.results.push_back(resultOf(2, "c", FileOutcome::Stopped, "stopped"));
    stopped.library = true;
    stopped.libraryFolder = "/music";
    EXPECT_EQ(cli::endSummary(stopped, true), "中止しました。4 件のうち 1 件を変換しました。変換していないファイル:\n"
                                              "    b : too short\n"
                                              "    c : stopped\n"
                                              "    ほか 1 件は中止のため手を付けていません\n"
                                              "ライブラリに登録しました: /music\n"
                                              "記録: /out/log.txt\n");
}

// Even a quiet run that converted everything says that its log could not be written.
TEST(TerminalView, SummarySaysALogThatCouldNotBeWritten)
{
    RunEnd all;
    all.fileCount = 1;
    all.results = {resultOf(0, "a", FileOutcome::Converted)};
    all.destinationFolder = "/out";
    all.logProblem = "記録を残せませんでした: /state/run-1.log (空き容量が足りません)";
    EXPECT_EQ(cli::endSummary(all, true), all.logProblem + "\n");
    EXPECT_EQ(cli::endSummary(all, false), "1 件すべて変換しました: /out\n" + all.logProblem + "\n");
}

// Inputs with damaged frames converted: the summary names each with its count, even when quiet, and says
// where the log is; only converted files are named so, a failure keeps its reason alone.
TEST(TerminalView, SummaryWarnsOfDamagedFrames)
{
    RunEnd end;
    end.fileCount = 3;
    end.results = {resultOf(0, "a", FileOutcome::Converted), resultOf(1, "b", FileOutcome::Converted),
                   resultOf(2, "c", FileOutcome::Failed, "too short")};
    end.results[1].damagedFrames = 78;
    end.results[2].damagedFrames = 5;
    end.destinationFolder = "/out";
    end.logPath = "/out/log.txt";
    const std::string warning = "次の入力には壊れているか読めないフレームがありました。変換結果ではその部分が補われているか欠けています:\n"
                                "b : 78 フレーム\n";
    EXPECT_EQ(cli::endSummary(end, true), "3 件のうち 2 件を変換しました。変換していないファイル:\n"
                                          "    c : too short\n" +
                                              warning + "記録: /out/log.txt\n");
    end.results.pop_back();
    end.fileCount = 2;
    for (const bool quiet : {true, false})
        EXPECT_EQ(cli::endSummary(end, quiet), "2 件すべて変換しました: /out\n" + warning + "記録: /out/log.txt\n") << quiet;

    // The file's own line says it as it ends.
    CapturedStream out;
    cli::TerminalView view(out.get(), false, false);
    view.runStarted(2);
    view.fileFinished(end.results[1]);
    EXPECT_EQ(out.text(), "[2/2] 変換しました: b -> b.mp4\n    入力の 78 フレームが壊れていたか読めませんでした。変換結果ではその部分が補われているか欠けています\n");
}

// A name, a reason or the encoder's words cannot clear the screen, set the title or forge a line: the
// progress line, the result lines and the summary show them escaped. The view's own line clearing stays.
TEST(TerminalView, NamesAndReasonsAreShownEscaped)
{
    const std::string name = "/v/a\x1b[2J\x1b]0;owned\x07\nAll files converted (3).avi";
    const std::string shown = "/v/a\\e[2J\\e]0;owned\\x07\\nAll files converted (3).avi";
    CapturedStream out;
    cli::TerminalView view(out.get(), true, false);
    view.runStarted(2);
    view.passStarted(passOf(0, 2, name));
    FileResult converted = resultOf(0, name, FileOutcome::Converted);
    converted.leftAlone = name + ".mp4"; // a file of another under the result's name
    view.fileFinished(converted);
    view.passStarted(passOf(1, 2, name));
    FileResult failed = resultOf(1, name, FileOutcome::Failed, "cannot read " + name);
    failed.reasonLines = {name + ": Invalid data found when processing input"};
    view.fileFinished(failed);
    RunEnd end;
    end.fileCount = 2;
    end.results = {converted, failed};
    end.destinationFolder = "/out";
    view.showEnd(end);

    std::string text = out.text();
    for (auto at = text.find("\r\033[K"); at != std::string::npos; at = text.find("\r\033[K"))
        text.erase(at, 4);
    EXPECT_EQ(text.find_first_of("\x1b\x07\r"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nAll files"), std::string::npos) << text;
    for (const std::string& line : {std::string("[1/2] a\\e[2J\\e]0;owned\\x07\\nAll files converted (3).avi  0%"),
                                    "    " + shown + ".mp4 はこの入力の変換結果ではないので残し、",
                                    "[2/2] 変換できませんでした: " + shown + " (cannot read " + shown + ")\n",
                                    "    " + shown + ": Invalid data found when processing input\n",
                                    "\n    " + shown + " : cannot read " + shown + "\n",
                                    "\n" + shown + " -> " + shown + ".mp4\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}
