#pragma once
// The application's hint machinery: which control's hint shows, when it shows and for how long, and the
// window class it shows in. One object for the whole program; it replaces Qt's own tool tips, so a
// widget's tool tip text is its hint.

#include "gui/platform/Colors.h"
#include "gui/platform/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace controls {

// What the machinery knows about the hint about to show; a show-hint handler may change it.
struct HintInfo {
    QWidget* HintControl = nullptr;
    QPoint CursorPos;  // the pointer, in the control's coordinates
    QPoint HintPos;    // top left of the hint, screen coordinates
    int HintMaxWidth = 0;
    int HideTimeout = 0;
};

// The plain hint window: a top-level pop-up that shows one text and never takes input.
class THintWindow : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    THintWindow();

    // The rectangle the text needs at most maxWidth wide, with room around it, placed at (0, 0).
    virtual platform::Rect CalcHintRect(int maxWidth, const QString& hint) const;
    // Shows the hint in rect (screen coordinates), kept on the desktop.
    virtual void ActivateHint(platform::Rect rect, const QString& hint);

    const QString& Caption() const { return caption_; }
    // How a hint's text is laid out, when it is measured and whenever it is drawn.
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // The font hints are measured and drawn with.
    const QFont& CanvasFont() const { return canvasFont_; }
    void SetCanvasFont(const QFont& font) { canvasFont_ = font; }

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void EraseBackground(QPainter& canvas);
    virtual void Paint(QPainter& canvas);

private:
    QString caption_;
    QFont canvasFont_;
};

class ApplicationHints : public QObject {
    Q_OBJECT

public:
    using HintWindowClass = std::function<THintWindow*()>;
    using NotifyEvent = std::function<void(QObject* sender)>;
    using TShowHintEvent = std::function<void(QString& hintStr, bool& canShow, HintInfo& hintInfo)>;

    static ApplicationHints& instance();

    // The class of the next hint window; nullptr gives the plain one.
    void SetHintWindowClass(HintWindowClass windowClass);
    // Off discards the hint window; the next hint after switching on shows in a fresh one.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);

    int HintPause() const { return hintPause_; }
    void SetHintPause(int value) { hintPause_ = value; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int value) { hintHidePause_ = value; }
    int HintShortPause() const { return hintShortPause_; }
    void SetHintShortPause(int value) { hintShortPause_ = value; }
    platform::ColorCode HintColor() const { return hintColor_; }

    // The hint notification (the control under the pointer changed) and the before-showing event.
    // The owner tag lets a component take back only the hooks it set.
    void SetHooks(const QObject* owner, NotifyEvent onHint, TShowHintEvent onShowHint);
    void ClearHooks(const QObject* owner);

    // The window of the hint showing now, or of the last one; nullptr when none was made since the
    // last switch of ShowHint.
    THintWindow* HintWindow() const { return window_; }
    bool HintShowing() const;
    void CancelHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ApplicationHints();
    ~ApplicationHints() override;

    enum class TimerMode { Show, Hide };

    QWidget* hintControlAt(const QPoint& globalPos) const;
    void PointerMoved(const QPoint& globalPos);
    void StartHintTimer(int pause, TimerMode mode);
    void HintTimerExpired();
    void ActivateHint();
    void DiscardWindow();

    bool showHint_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
    int hintShortPause_ = 50;
    platform::ColorCode hintColor_ = platform::clInfoBk;
    HintWindowClass windowClass_;
    THintWindow* window_ = nullptr;
    QPointer<QWidget> hintControl_;
    QPointer<QWidget> pointerControl_;
    QTimer timer_;
    TimerMode timerMode_ = TimerMode::Show;
    const QObject* hooksOwner_ = nullptr;
    NotifyEvent onHint_;
    TShowHintEvent onShowHint_;
};

} // namespace controls
