#pragma once
// How a run ended and the words it closes with: every file's result, the counts, the closing message
// naming the files that failed, the library's summary and the desktop notification. The window, the
// terminal and the run's log all say the end from here, so the names and reasons in these texts are
// printable (platform::printable): none can send a terminal a control sequence or start a line of its own.

#include "core/convert/EncodeNotice.h"

#include <QtGlobal>
#include <cstddef>
#include <string>
#include <vector>

namespace convert {

enum class FileOutcome {
    Converted, // the encoder succeeded and the result is whole and as long as the input
    Failed,    // anything else: the reason says why
    Cancelled, // the user cancelled one of its passes
    Stopped,   // the whole run was stopped while it was converted
    Skipped,   // its own whole result was there already (a resumed run): left alone, handed to the library again
};

struct FileResult {
    int fileIndex = 0;
    std::string inputPath;
    std::string outputPath;
    FileOutcome outcome = FileOutcome::Converted;
    // One short reason for the user when the file is not converted.
    std::string reason;
    // For a failed encoder: the last lines of what it said about the failure.
    std::vector<std::string> reasonLines;
    // The encoder adapter's notices about this file, said in the user's language by noticeText.
    std::vector<Notice> notices;
    // Where the library keeps its copy, once it took the result.
    std::string registeredAs;
    // A file that lay under the result's name and is not the input's earlier result: it was kept, and the
    // result took the next free name.
    std::string leftAlone;
    // How many frames of the input its decoder found damaged or could not read: the result shows them
    // patched or lacks them, and the run's end warns of it.
    int damagedFrames = 0;
};

// How a run ended, for its closing words.
struct RunEnd {
    std::vector<FileResult> results;
    int fileCount = 0;
    bool stopped = false;        // the user or a signal stopped the run
    bool library = false;        // results were handed to the library
    std::string libraryFolder;   // where the library took them (the folder of the last copy)
    std::string destinationFolder;
    std::string logPath;         // the run's log; "" when none could be written
    std::string logProblem;      // why the log is missing or stops short; "" when it is whole

    int count(FileOutcome outcome) const;
    std::vector<FileResult> failures() const; // Failed only
};

// How many failed files the closing message names.
inline constexpr std::size_t kNamedFailures = 10;

// The closing texts as written; shown through platform::translated("BatchRun", ...).
inline constexpr const char* kUnsupportedFilesMessage = QT_TRANSLATE_NOOP(
    "BatchRun", "変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。");

// The closing message: the unsupported-files text, the files that failed with their reasons (at most
// kNamedFailures of them, then how many more), where the run's log is, and why it is missing or short.
std::string unsupportedFilesMessage(const std::vector<FileResult>& failed, const std::string& logPath,
                                    const std::string& logProblem = {});
// The box at the end of a run that was not stopped: the closing message when some file failed, else the
// log's problem alone when it has one; "" for none.
std::string closingMessage(const RunEnd& end);
// Every view's closing words, in order: the closing message, the results that took another name, the
// inputs with damaged frames, and where the library took the results. None for a stopped run.
std::vector<std::string> endMessages(const RunEnd& end);
// Says that a file under the wanted name was kept and where the result went instead.
std::string leftAloneText(const FileResult& result);
// The closing message that lists the results that went to another name because a file that is not
// theirs had the wanted one; "" when none did.
std::string besideOtherFilesMessage(const std::vector<FileResult>& results);
// The warning that names the converted files whose inputs had damaged or unreadable frames, with how
// many each; "" when none had.
std::string damagedInputsMessage(const std::vector<FileResult>& results);
// The end of a library run: how many results the library took, and where.
std::string libraryEndMessage(int registered, const std::string& libraryFolder);
// The desktop notification at the end of a run.
inline constexpr const char* kEndNotificationSummary = QT_TRANSLATE_NOOP("BatchRun", "Velmora: 変換が終わりました");
std::string endNotificationBody(const RunEnd& end);
// The short line the main window keeps after a run: how it ended and how many files were converted.
std::string endLineText(const RunEnd& end);
// The caption of the button that opens the destination folder, on that line and in the notification.
inline constexpr const char* kOpenDestinationCaption = QT_TRANSLATE_NOOP("BatchRun", "保存先を開く");

} // namespace convert
