/*
 * Builds the texts that close a batch run from a RunEnd: the failure box, the lists of results
 * saved under another name and of inputs with damaged frames, the library summary, the
 * notification body and the window's end line. Each list names at most kNamedFailures entries and
 * then gives the count of the rest. Paths, reasons and folders go through printable before they
 * join a text. endMessages gathers the box texts in a fixed order and drops the empty ones.
 * RunEnd::count and RunEnd::failures do the tallying that the other functions share.
 */
#include "core/convert/RunEnd.h"

#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <algorithm>
#include <iterator>

namespace convert {

using platform::printable;

// The base text always comes first, even with an empty list, and the heading for failed files
// follows only when there is one. With 13 failures the loop names the first 10 in list order, and
// one more line counts the other 3.
std::string unsupportedFilesMessage(const std::vector<FileResult>& failed, const std::string& logPath, const std::string& logProblem)
{
    std::string text = platform::translated("BatchRun", kUnsupportedFilesMessage);
    if (!failed.empty())
        text += "\n\n" + platform::translated("BatchRun", "変換できなかったファイル:");
    const std::size_t named = std::min(failed.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        text += "\n" + printable(failed[i].inputPath) + " : " + printable(failed[i].reason);
    if (failed.size() > named)
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "ほか %1 件"), {std::to_string(failed.size() - named)});
    // The log's path and its problem each add a paragraph only when non-empty. logProblem is
    // appended as given, without printable.
    if (!logPath.empty())
        text += "\n\n" + platform::translated("BatchRun", "詳しい記録:") + " " + printable(logPath);
    if (!logProblem.empty())
        text += "\n\n" + logProblem;
    return text;
}

std::string closingMessage(const RunEnd& end)
{
    // A stopped run gets no box, even when files failed or the log has a problem.
    if (end.stopped)
        return {};
    // Failures take precedence, and their message already carries the log's path and problem. The
    // log problem alone is returned only when nothing failed, and it is "" when the log is whole.
    if (const auto failed = end.failures(); !failed.empty())
        return unsupportedFilesMessage(failed, end.logPath, end.logProblem);
    return end.logProblem;
}

std::string leftAloneText(const FileResult& result)
{
    // Only the file name of the new output is shown, while the kept file appears as stored in
    // leftAlone.
    return platform::withArgs(platform::translated("BatchRun", "%1 はこの入力の変換結果ではないので残し、%2 に保存しました"),
                              {printable(result.leftAlone), printable(platform::extractFileName(result.outputPath))});
}

std::string besideOtherFilesMessage(const std::vector<FileResult>& results)
{
    std::vector<FileResult> beside;
    // A non-empty leftAlone is what marks a result as saved beside another file; its outcome is
    // not checked.
    std::copy_if(results.begin(), results.end(), std::back_inserter(beside), [](const FileResult& r) { return !r.leftAlone.empty(); });
    if (beside.empty())
        return {};
    std::string text = platform::translated("BatchRun", "保存先に同じ名前の別のファイルがあったので、そのファイルは残して次の名前で保存しました:");
    // This uses the same cap as the failure list: at most kNamedFailures lines of input -> output,
    // then a count of the rest.
    const std::size_t named = std::min(beside.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        text += "\n" + printable(beside[i].inputPath) + " -> " + printable(beside[i].outputPath);
    if (beside.size() > named)
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "ほか %1 件"), {std::to_string(beside.size() - named)});
    return text;
}

namespace {

// Only Converted results count here, so a failed file with damaged frames appears in the failure
// list instead. The message, the notification and the end line all share this filter, so all three
// give the same number.
std::vector<FileResult> damagedInputs(const std::vector<FileResult>& results)
{
    std::vector<FileResult> damaged;
    std::copy_if(results.begin(), results.end(), std::back_inserter(damaged),
                 [](const FileResult& r) { return r.outcome == FileOutcome::Converted && r.damagedFrames > 0; });
    return damaged;
}

} // namespace

std::string damagedInputsMessage(const std::vector<FileResult>& results)
{
    const std::vector<FileResult> damaged = damagedInputs(results);
    if (damaged.empty())
        return {};
    std::string text = platform::translated(
        "BatchRun", "次の入力には壊れているか読めないフレームがありました。変換結果ではその部分が補われているか欠けています:");
    // Each named input carries its own frame count. Beyond kNamedFailures, only the number of
    // further inputs is given.
    const std::size_t named = std::min(damaged.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        text += "\n" + printable(damaged[i].inputPath) + " : " +
                platform::withArgs(platform::translated("BatchRun", "%1 フレーム"), {std::to_string(damaged[i].damagedFrames)});
    if (damaged.size() > named)
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "ほか %1 件"), {std::to_string(damaged.size() - named)});
    return text;
}

std::string libraryEndMessage(int registered, const std::string& libraryFolder)
{
    // An empty library folder is shown as "?" so the sentence still names a destination.
    return platform::withArgs(platform::translated("BatchRun", "%1 件をライブラリに登録しました。登録先: %2"),
                              {std::to_string(registered), libraryFolder.empty() ? std::string("?") : printable(libraryFolder)});
}

std::string endNotificationBody(const RunEnd& end)
{
    // The first line appears even with zero converted. The library line needs both the library
    // flag and a known folder.
    std::string text = platform::withArgs(platform::translated("BatchRun", "%1 件を変換しました: %2"),
                                          {std::to_string(end.count(FileOutcome::Converted)), printable(end.destinationFolder)});
    if (const int failed = end.count(FileOutcome::Failed); failed > 0)
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "変換できなかったファイル: %1 件"), {std::to_string(failed)});
    if (const std::size_t damaged = damagedInputs(end.results).size(); damaged > 0)
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "壊れたフレームのあった入力: %1 件"), {std::to_string(damaged)});
    if (end.library && !end.libraryFolder.empty())
        text += "\n" + platform::withArgs(platform::translated("BatchRun", "ライブラリ: %1"), {printable(end.libraryFolder)});
    return text;
}

std::string endLineText(const RunEnd& end)
{
    // Converted results are counted against fileCount, the files the run was given, so a stopped
    // run shows how far it got, e.g. 3 / 8. The prefix is chosen by stopped.
    const std::string counts = platform::withArgs(platform::translated("BatchRun", "%1 / %2 件を変換"),
                                                  {std::to_string(end.count(FileOutcome::Converted)), std::to_string(end.fileCount)});
    std::string text = platform::withArgs(end.stopped ? platform::translated("BatchRun", "中止: %1")
                                                      : platform::translated("BatchRun", "完了: %1"),
                                          {counts});
    if (const int failed = end.count(FileOutcome::Failed); failed > 0)
        text += platform::withArgs(platform::translated("BatchRun", "、失敗 %1 件"), {std::to_string(failed)});
    if (const std::size_t damaged = damagedInputs(end.results).size(); damaged > 0)
        text += platform::withArgs(platform::translated("BatchRun", "、壊れたフレームあり %1 件"), {std::to_string(damaged)});
    return text;
}

int RunEnd::count(FileOutcome outcome) const
{
    // Scans all results on each call; the size_t count is cast to int.
    return int(std::count_if(results.begin(), results.end(), [outcome](const FileResult& r) { return r.outcome == outcome; }));
}

std::vector<FileResult> RunEnd::failures() const
{
    std::vector<FileResult> failed;
    // Results keep their original order, which decides which failures the closing message names.
    std::copy_if(results.begin(), results.end(), std::back_inserter(failed),
                 [](const FileResult& r) { return r.outcome == FileOutcome::Failed; });
    return failed;
}

std::vector<std::string> endMessages(const RunEnd& end)
{
    // Like closingMessage, a stopped run yields no messages.
    if (end.stopped)
        return {};
    std::vector<std::string> messages;
    // The order is failure box, other-name list, then damaged inputs. Empty texts are dropped, so
    // a clean run yields only the library line or nothing.
    for (std::string text : {closingMessage(end), besideOtherFilesMessage(end.results), damagedInputsMessage(end.results)})
        if (!text.empty())
            messages.push_back(std::move(text));
    // Only Converted results are counted, so Skipped ones are not in this number. The line needs
    // both the library flag and at least one conversion.
    if (const int taken = end.count(FileOutcome::Converted); end.library && taken > 0)
        messages.push_back(libraryEndMessage(taken, end.libraryFolder));
    return messages;
}

} // namespace convert
