#pragma once
// The conversion run: every listed file, one or two passes each, through the encoder, with the
// progress window up and the starting window disabled until the run has ended.

#include "convert/EncodingSettings.h"
#include "convert/RunState.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QTemporaryDir;
class QWidget;
struct CommandLine;
class TProgressForm1;

// What the run reads from the window that starts it, afresh each time it needs it.
struct BatchHost {
    QWidget* window = nullptr;   // owns the progress window; disabled while the run works
    std::string programFolder;   // where the encoder, the hand-off program and the thumbnail are
    RunState* state = nullptr;   // written by the run, read by the progress window
    std::function<int()> entryCount;
    std::function<std::string(int index)> entry;
    std::function<EncodingSettings()> settings;
    std::function<bool()> registerWithLibrary; // hand every result to addfile.exe
};

inline constexpr const char* kLibraryProgram = "addfile.exe";
inline constexpr std::chrono::milliseconds kThumbnailPause{1000};
inline constexpr std::chrono::milliseconds kEncoderPoll{60};

inline constexpr const char* kUnsupportedFilesMessage =
    "変換できない非対応ファイルが含まれていました。保存先に指定したフォルダで変換結果をご確認下さい。";
inline constexpr const char* kUnexpectedErrorMessage = "原因が特定できないエラーが生じました。処理を中止します。";

class BatchRun {
public:
    explicit BatchRun(BatchHost host);
    ~BatchRun();
    // Converts the whole list; returns when the run has ended and the window is enabled again.
    void Execute();

private:
    enum class PassEnd { Next, EndRun };

    void ConvertAll();
    PassEnd ConvertPass(int index, int pass, int passes);
    PassEnd RunProtectedSteps(const CommandLine& command, int pass, int passes);
    void ShowThumbnail();
    PassEnd RunEncoder(const CommandLine& command);
    void HandOff(int pass, int passes);
    void Finish();

    BatchHost host_;
    TProgressForm1* form_ = nullptr;
    bool unsupported_ = false;
    std::unique_ptr<QTemporaryDir> passFolder_;
};
