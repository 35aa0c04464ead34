/*
 * Reports a conversion run on a stdio stream. On a terminal each pass gets one line redrawn in
 * place, at most every kRedrawInterval, with percent, speed and time left; elsewhere each pass
 * gets one plain line with its input and output paths. fileFinished clears the live line and
 * prints one result per file, counting the outcomes; failures are printed even when quiet. showEnd
 * and the free endSummary close the run with a summary built from the RunEnd alone.
 */
#include "cli/TerminalView.h"

#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <cmath>
#include <cstdio>

namespace cli {

using platform::printable;

namespace {

// Redrawing more often than this only makes the terminal flicker.
constexpr std::chrono::milliseconds kRedrawInterval{250};

// The current number is padded to the width of the total, so lines stay aligned: index 4 of 12
// gives "[ 5/12]".
std::string counter(int index, int count)
{
    const std::string total = std::to_string(count);
    std::string current = std::to_string(index + 1);
    current.insert(0, total.size() > current.size() ? total.size() - current.size() : 0, ' ');
    return "[" + current + "/" + total + "]";
}

std::string passText(const convert::PassStart& pass)
{
    // Nothing is added for a single-pass run; a two-pass run shows which pass it is in.
    return pass.passes == 2 ? platform::withArgs(platform::translated("velmora-convert", " (パス %1/2)"), {std::to_string(pass.pass)})
                            : std::string();
}

} // namespace

std::string progressLine(const convert::PassStart& pass, const convert::RunProgress& progress)
{
    // Only the file name of the input is shown, to keep the line short.
    std::string line = counter(pass.fileIndex, pass.fileCount) + " " + printable(platform::extractFileName(pass.inputPath)) +
                       passText(pass);
    // Rounded down, so 0.999 shows 99% and 100% is never shown before the file ends.
    line += "  " + std::to_string(int(std::floor(progress.fileFraction * 100))) + "%";
    if (progress.speed) {
        char speed[32];
        std::snprintf(speed, sizeof speed, "  %.1fx", *progress.speed);
        line += speed;
    }
    if (progress.secondsLeft)
        line += platform::withArgs(platform::translated("velmora-convert", "  残り %1"), {convert::formatTimeLeft(*progress.secondsLeft)});
    return line;
}

TerminalView::TerminalView(std::FILE* stream, bool isTerminal, bool quiet)
    : stream_(stream), isTerminal_(isTerminal), quiet_(quiet)
{
}

void TerminalView::write(const std::string& text)
{
    // Flushed at once so a line without a newline shows right away.
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
}

void TerminalView::clearLine()
{
    // "\r\033[K" goes back to the start of the line and erases it; this is done only when a live
    // line was drawn, so plain output never gets stray escape codes.
    if (lineShown_)
        write("\r\033[K");
    lineShown_ = false;
}

void TerminalView::runStarted(int fileCount) { fileCount_ = fileCount; }

void TerminalView::passStarted(const convert::PassStart& pass)
{
    pass_ = pass;
    // The pass is stored even when quiet; quiet only stops the drawing.
    if (quiet_)
        return;
    if (isTerminal_) {
        // A terminal gets a fresh line for the new pass at once, before any progress arrives.
        showProgress(convert::RunProgress{pass.fileCount, pass.fileIndex, 0, std::nullopt, std::nullopt});
        return;
    }
    write(counter(pass.fileIndex, pass.fileCount) + " " + printable(pass.inputPath) + " -> " + printable(pass.outputPath) +
          passText(pass) + "\n");
}

void TerminalView::showProgress(const convert::RunProgress& progress)
{
    // An empty input path means no pass is running, as after fileFinished, so late progress draws
    // nothing.
    if (quiet_ || !isTerminal_ || pass_.inputPath.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw of a pass comes at once, because clearLine leaves lineShown_ false; only
    // redraws are held back.
    if (lineShown_ && now - lastDrawn_ < kRedrawInterval)
        return;
    lastDrawn_ = now;
    clearLine();
    write(progressLine(pass_, progress));
    lineShown_ = true;
}

void TerminalView::fileFinished(const convert::FileResult& result)
{
    clearLine();
    pass_ = {}; // no line until the next file starts
    const std::string number = counter(result.fileIndex, fileCount_) + " ";
    // The counters are kept whatever quiet says.
    switch (result.outcome) {
    case convert::FileOutcome::Converted:
        ++converted_;
        if (!quiet_)
            write(number + platform::withArgs(platform::translated("velmora-convert", "変換しました: %1 -> %2"),
                                              {printable(result.inputPath), printable(result.outputPath)}) + "\n");
        if (!quiet_ && !result.leftAlone.empty())
            write("    " + convert::leftAloneText(result) + "\n");
        if (!quiet_ && result.damagedFrames > 0)
            write("    " + convert::damagedFramesText(result.damagedFrames) + "\n");
        break;
    case convert::FileOutcome::Cancelled:
    case convert::FileOutcome::Stopped:
        ++cancelled_;
        if (!quiet_)
            write(number + platform::withArgs(platform::translated("velmora-convert", "中止しました: %1"), {printable(result.inputPath)}) +
                  "\n");
        break;
    case convert::FileOutcome::Failed:
        ++failed_;
        // Failures are printed even when quiet, with each reason line indented below.
        write(number + platform::withArgs(platform::translated("velmora-convert", "変換できませんでした: %1 (%2)"),
                                          {printable(result.inputPath), printable(result.reason)}) + "\n");
        for (const auto& line : result.reasonLines)
            write("    " + printable(line) + "\n");
        break;
    case convert::FileOutcome::Skipped:
        // A skipped file prints nothing when quiet, not even its library registration.
        if (quiet_)
            break;
        write(skippedLine(result.inputPath, result.outputPath) + "\n");
        if (!result.registeredAs.empty())
            write(platform::withArgs(platform::translated("velmora-convert", "ライブラリに登録しました: %1"), {printable(result.registeredAs)}) +
                  "\n");
        break;
    }
}

std::string skippedLine(const std::string& input, const std::string& result)
{
    return platform::withArgs(platform::translated("velmora-convert", "変換済みなので飛ばします: %1 -> %2"), {printable(input), printable(result)});
}

void TerminalView::showEnd(const convert::RunEnd& end)
{
    clearLine();
    write(endSummary(end, quiet_));
}

void TerminalView::showMessage(const std::string& text)
{
    clearLine();
    write(platform::printableLines(text) + "\n");
}

void TerminalView::runEnded() { clearLine(); }

// Skipped files are left out of the counts. With 10 files, stopped after 8 results (6 converted, 2
// skipped), considered is 8 and untouched is 2, so the text says 6 of 8 were converted and that 2
// were not touched.
std::string endSummary(const convert::RunEnd& end, bool quiet)
{
    const int converted = end.count(convert::FileOutcome::Converted);
    std::string text;
    if (end.stopped)
        text += platform::translated("velmora-convert", "中止しました。");
    std::vector<const convert::FileResult*> missed;
    for (const auto& result : end.results)
        if (result.outcome != convert::FileOutcome::Converted && result.outcome != convert::FileOutcome::Skipped)
            missed.push_back(&result);
    // The inputs left alone were said as they came: the summary is about the files the run converted.
    const int considered = end.fileCount - end.count(convert::FileOutcome::Skipped);
    const int untouched = end.fileCount - int(end.results.size());
    const std::string beside = convert::besideOtherFilesMessage(end.results);
    const std::string damaged = convert::damagedInputsMessage(end.results);
    if (missed.empty() && untouched == 0) {
        // A log that could not be written is still said.
        if ((quiet || considered == 0) && beside.empty() && damaged.empty())
            return end.logProblem.empty() ? std::string() : end.logProblem + "\n";
        text += platform::withArgs(platform::translated("velmora-convert", "%1 件すべて変換しました: %2"),
                                   {std::to_string(converted), printable(end.destinationFolder)}) +
                "\n";
    } else {
        text += platform::withArgs(platform::translated("velmora-convert", "%1 件のうち %2 件を変換しました。変換していないファイル:"),
                                   {std::to_string(considered), std::to_string(converted)}) +
                "\n";
        for (const auto* result : missed)
            text += "    " + printable(result->inputPath) + " : " + printable(result->reason) + "\n";
        if (untouched > 0)
            text += "    " +
                    platform::withArgs(platform::translated("velmora-convert", "ほか %1 件は中止のため手を付けていません"),
                                       {std::to_string(untouched)}) +
                    "\n";
    }
    if (!beside.empty())
        text += beside + "\n";
    if (!damaged.empty())
        text += damaged + "\n";
    // Shown only when the run registered to the library, converted something and has a library
    // folder.
    if (end.library && converted > 0 && !end.libraryFolder.empty())
        text += platform::withArgs(platform::translated("velmora-convert", "ライブラリに登録しました: %1"), {printable(end.libraryFolder)}) + "\n";
    // When quiet, the log path is shown only when something was missed, left untouched or damaged.
    if (!end.logPath.empty() && (!missed.empty() || untouched > 0 || !damaged.empty() || !quiet))
        text += platform::withArgs(platform::translated("velmora-convert", "記録: %1"), {printable(end.logPath)}) + "\n";
    if (!end.logProblem.empty())
        text += end.logProblem + "\n";
    return text;
}

} // namespace cli
