/*
 * Replaces Qt's tool tips with one hint machine. An event filter on the whole application follows
 * the pointer and finds the control whose tool tip applies. A single-shot timer first waits out
 * the pause, then the text shows in a THintWindow, and the same timer later hides it after the
 * hide pause; timerMode_ says which of the two steps is due. The window is made only when a hint
 * first shows, from the installed window class, and is deleted when hints are switched off or the
 * application quits, so a new class takes effect only after such a discard. One owner's hooks can
 * watch control changes and edit or veto each hint before it shows.
 */
#include "gui/controls/ApplicationHints.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

using platform::Rect;

namespace controls {

namespace {

// The hint shows below the pointer, clear of the arrow.
constexpr int kCursorHeightMargin = 20;

QRect desktopGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed 1024 by 768 rectangle at the origin stands in for the
    // desktop, so placement and the maximum width still get numbers.
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// Made on first use by instance() and reset by the destructor, so a later instance() call builds a
// fresh object.
ApplicationHints* g_instance = nullptr;

} // namespace

// ---- THintWindow

THintWindow::THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// Measures with the same flags Paint draws with, so the wrapped lines match. The added 6 and 2
// pixels leave room for the frame and the 2-pixel text inset: a text 100 by 14 gives a 106 by 16
// rectangle.
Rect THintWindow::CalcHintRect(int maxWidth, const QString& hint) const
{
    const QFontMetrics metrics(canvasFont_);
    const QRect text = metrics.boundingRect(QRect(0, 0, maxWidth, 0), kTextFlags, hint);
    return Rect{0, 0, text.width() + 6, text.height() + 2};
}

void THintWindow::ActivateHint(Rect rect, const QString& hint)
{
    caption_ = hint;
    rect.Bottom += 4;
    // Kept on the desktop: moved back where it would stick out.
    const QRect desktop = desktopGeometry();
    const int width = rect.Width();
    const int height = rect.Height();
    // For example, on a desktop 1920 wide, a hint 200 wide asked at left 1800 moves to 1720. The
    // max below runs last, so a hint wider than the desktop pins to its left edge.
    int left = std::min(rect.Left, desktop.left() + desktop.width() - width);
    int top = std::min(rect.Top, desktop.top() + desktop.height() - height);
    left = std::max(left, desktop.left());
    top = std::max(top, desktop.top());
    setGeometry(left, top, width, height);
    // The window shows without taking activation; update() repaints a window that was already
    // visible with its new caption.
    show();
    update();
}

void THintWindow::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    EraseBackground(canvas);
    Paint(canvas);
}

void THintWindow::EraseBackground(QPainter& canvas)
{
    // The colour comes from the singleton, so every hint window, subclasses included, erases with
    // the same one.
    canvas.fillRect(rect(), platform::toQColor(ApplicationHints::instance().HintColor()));
}

void THintWindow::Paint(QPainter& canvas)
{
    canvas.setPen(platform::toQColor(platform::clInfoText));
    // A pen line on rect()'s right and bottom edges would fall outside the widget, hence the
    // one-pixel shrink.
    canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    canvas.setFont(canvasFont_);
    canvas.drawText(rect().adjusted(2, 2, 0, 0), kTextFlags, caption_);
}

// ---- ApplicationHints

ApplicationHints& ApplicationHints::instance()
{
    // The constructor parents the object to qApp.
    if (!g_instance)
        g_instance = new ApplicationHints;
    return *g_instance;
}

ApplicationHints::ApplicationHints() : QObject(qApp)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ApplicationHints::HintTimerExpired);
    // The window is a widget: it must go before the application does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ApplicationHints::DiscardWindow);
    // A filter on qApp sees every object's events before they are delivered.
    qApp->installEventFilter(this);
}

ApplicationHints::~ApplicationHints()
{
    g_instance = nullptr;
    if (!QCoreApplication::closingDown())
        DiscardWindow();
}

void ApplicationHints::SetHintWindowClass(HintWindowClass windowClass) { windowClass_ = std::move(windowClass); }

void ApplicationHints::SetShowHint(bool value)
{
    // An unchanged value returns early, so switching off then on is the only way to force a fresh
    // window.
    if (value == showHint_)
        return;
    showHint_ = value;
    if (!value) {
        CancelHint();
        DiscardWindow();
    }
}

void ApplicationHints::DiscardWindow()
{
    delete window_;
    window_ = nullptr;
}

void ApplicationHints::SetHooks(const QObject* owner, NotifyEvent onHint, TShowHintEvent onShowHint)
{
    hooksOwner_ = owner;
    onHint_ = std::move(onHint);
    onShowHint_ = std::move(onShowHint);
}

// A call from any other owner does nothing, so an older component going away cannot remove hooks a
// newer one set.
void ApplicationHints::ClearHooks(const QObject* owner)
{
    if (owner != hooksOwner_)
        return;
    hooksOwner_ = nullptr;
    onHint_ = nullptr;
    onShowHint_ = nullptr;
}

bool ApplicationHints::HintShowing() const { return window_ && window_->isVisible(); }

void ApplicationHints::CancelHint()
{
    timer_.stop();
    if (window_)
        window_->hide();
    // Clearing hintControl_ makes the next move over the same control start the pause again.
    hintControl_ = nullptr;
}

bool ApplicationHints::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Swallowing the event keeps Qt from showing its own tool tip.
        return true; // every hint shows in our own window
    case QEvent::MouseMove:
        if (watched->isWidgetType())
            PointerMoved(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Enter:
        if (watched->isWidgetType())
            PointerMoved(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        // The pointer left one of our windows, maybe for another program's.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            PointerMoved(QCursor::pos());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        // Any click, key, wheel or deactivation cancels; after that, even the same control waits
        // the full pause, since no hint is showing.
        CancelHint();
        break;
    default:
        break;
    }
    // No event is ever held back from its target.
    return false;
}

QWidget* ApplicationHints::hintControlAt(const QPoint& globalPos) const
{
    QWidget* widget = QApplication::widgetAt(globalPos);
    if (!widget || qobject_cast<THintWindow*>(widget->window()))
        return nullptr;
    // The hint of a control without one of its own is its parent's, up to the window.
    while (widget && widget->toolTip().isEmpty()) {
        if (widget->isWindow())
            return nullptr;
        widget = widget->parentWidget();
    }
    return widget;
}

void ApplicationHints::PointerMoved(const QPoint& globalPos)
{
    // The hint window takes no input; the pointer over it is still over what lies beneath.
    if (const QWidget* widget = QApplication::widgetAt(globalPos); widget && qobject_cast<THintWindow*>(widget->window()))
        return;
    // An open list or menu lies under the pointer's hint spot: a hint there would cover its first row.
    QWidget* control = QApplication::activePopupWidget() ? nullptr : hintControlAt(globalPos);
    // onHint_ fires only when the control under the pointer changes, to nullptr too.
    if (control != pointerControl_) {
        pointerControl_ = control;
        if (onHint_)
            onHint_(qApp);
    }
    if (!control) {
        CancelHint();
        return;
    }
    // Moving within the control that is waiting or showing keeps the running timer, so small moves
    // do not restart the pause.
    if (control == hintControl_)
        return;
    // From one hint to the next without the full pause.
    const int pause = HintShowing() ? hintShortPause_ : hintPause_;
    CancelHint();
    hintControl_ = control;
    StartHintTimer(pause, TimerMode::Show);
}

void ApplicationHints::StartHintTimer(int pause, TimerMode mode)
{
    timerMode_ = mode;
    // A negative pause counts as 0, so the timer fires on the next pass of the event loop.
    timer_.start(std::max(pause, 0));
}

void ApplicationHints::HintTimerExpired()
{
    // Only hides: hintControl_ stays set, so the hint does not show again until the pointer leaves
    // that control.
    if (timerMode_ == TimerMode::Hide) {
        if (window_)
            window_->hide();
        return;
    }
    ActivateHint();
}

void ApplicationHints::ActivateHint()
{
    const QPoint cursor = QCursor::pos();
    QWidget* control = hintControl_;
    // Checked again at expiry: during the pause hints may have been switched off, a pop-up opened,
    // or the pointer moved elsewhere.
    if (!showHint_ || !control || QApplication::activePopupWidget() || hintControlAt(cursor) != control) {
        CancelHint();
        return;
    }
    HintInfo info;
    info.HintControl = control;
    info.CursorPos = control->mapFromGlobal(cursor);
    info.HintPos = cursor + QPoint(0, kCursorHeightMargin);
    info.HintMaxWidth = desktopGeometry().width();
    info.HideTimeout = hintHidePause_;
    QString hint = control->toolTip();
    bool canShow = true;
    // The handler may change the text, veto the hint, or change the position, maximum width and
    // hide timeout in info.
    if (onShowHint_)
        onShowHint_(hint, canShow, info);
    // A vetoed or empty hint returns without cancelling, so hintControl_ stays set and no retry
    // happens until the control changes.
    if (!canShow || hint.isEmpty())
        return;

    if (!window_)
        window_ = windowClass_ ? windowClass_() : new THintWindow;
    Rect rect = window_->CalcHintRect(info.HintMaxWidth, hint);
    // Moves the measured rectangle from (0, 0) to HintPos: 106 by 16 at (500, 320) becomes left
    // 500, top 320, right 606, bottom 336.
    rect = {rect.Left + info.HintPos.x(), rect.Top + info.HintPos.y(), rect.Right + info.HintPos.x(),
            rect.Bottom + info.HintPos.y()};
    window_->ActivateHint(rect, hint);
    // The hide step replaces the show step on the same timer.
    StartHintTimer(info.HideTimeout, TimerMode::Hide);
}

} // namespace controls
