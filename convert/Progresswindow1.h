#pragma once
// TProgressForm1: the small window a conversion run shows: thumbnail, file names, sizes, the batch
// progress and a cancel button for the running encoder. The run writes into its controls; the window
// itself only samples the two file sizes and handles cancel.

#include "convert/RunState.h"

#include <QWidget>
#include <cstdint>

class QLabel;
class QTimer;
class TPanel;
class TPCVFadeButton;
class TdxfProgressBar;

class TProgressForm1 : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    // Hidden, with its timer off, centred on the screen. `state` is the owner's and outlives the window.
    TProgressForm1(const RunState& state, QWidget* owner);
    ~TProgressForm1() override;

    void Timer1Timer(QObject* sender);
    void Button1Click(QObject* sender);

    // The keep mark of the current pass, held in the cancel button's Tag: 1 keep the output, 0 delete
    // it once the encoder has ended.
    int KeepMark() const;
    void SetKeepMark(int value);
    // Before every encoder start: keep, and no cancel seen yet.
    void PrepareForEncoder();
    // True once the cancel command has stopped the current encoder.
    bool EncoderStopped() const { return encoderStopped_; }

    // Shows "input -> output" (names without folders) and repaints at once.
    void ShowNames(const std::string& inputPath, const std::string& outputPath);

    std::int64_t InputSize() const { return inputSize_; }
    std::int64_t OutputSize() const { return outputSize_; }

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TdxfProgressBar* ProgressBar1 = nullptr;
    TPanel* Panel1 = nullptr;
    TPCVFadeButton* Button1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void centreOnScreen();

    const RunState& state_;
    std::int64_t inputSize_ = 0;
    std::int64_t outputSize_ = 0;
    bool encoderStopped_ = false;
};
