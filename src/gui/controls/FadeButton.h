#pragma once
// TPCVFadeButton: a flat push button whose fill and border colours slide towards their destination
// colours while the pointer is over it, and back when it leaves. A disabled button looks the same but
// takes no pointer input. Tab reaches it, Space or Enter press it, and a dotted frame marks the focus.

#include "gui/platform/Colors.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace controls {

class TPCVFadeButton : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    using NotifyEvent = std::function<void(QObject* sender)>;
    using MouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
    using MouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TPCVFadeButton(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);
    platform::ColorCode DestColor() const { return destColor_; }
    void SetDestColor(platform::ColorCode value) { destColor_ = value; }
    platform::ColorCode BorderColor() const { return borderColor_; }
    void SetBorderColor(platform::ColorCode value);
    platform::ColorCode BorderDestColor() const { return borderDestColor_; }
    void SetBorderDestColor(platform::ColorCode value) { borderDestColor_ = value; }
    platform::ColorCode CaptionOverColor() const { return captionOverColor_; }
    void SetCaptionOverColor(platform::ColorCode value) { captionOverColor_ = value; }
    bool ShowBorder() const { return showBorder_; }
    void SetShowBorder(bool value);
    int BorderHeight() const { return borderHeight_; }
    void SetBorderHeight(int value);
    bool FadeOnOver() const { return fadeOnOver_; }
    void SetFadeOnOver(bool value) { fadeOnOver_ = value; }
    bool FadeOnLeave() const { return fadeOnLeave_; }
    void SetFadeOnLeave(bool value) { fadeOnLeave_ = value; }
    int Step() const { return step_; }
    void SetStep(int value) { step_ = value; }
    int Speed() const { return speed_; }
    void SetSpeed(int value);
    // The caption's colour (the font's colour); the caption is drawn in the widget's font.
    platform::ColorCode FontColor() const { return fontColor_; }
    void SetFontColor(platform::ColorCode value);

    // A number the program keeps on the button (the run mode, the keep mark of a pass).
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }

    std::function<void(QObject* sender)> OnClick;
    NotifyEvent onMouseLeave;
    MouseEvent onMouseDown;
    MouseEvent onMouseUp;
    MouseMoveEvent onMouseMove;

    // What is shown now.
    platform::ColorCode CurrentColor() const { return currentColor_; }
    platform::ColorCode CurrentBorderColor() const { return currentBorderColor_; }
    int FadeDelta() const { return fadeDelta_; }
    bool Fading() const { return fadeTimer_.isActive(); }

    // Presses the button as a click does (keyboard, screen readers); nothing while disabled.
    void click();

    // One tick of the fade.
    void Animate();
    // The colour of the channels moved by one tick. Limited keeps each channel between C1's and C2's;
    // without Border, reaching C1 or C2 stops the fade timer.
    platform::ColorCode ERGB(int r, int g, int b, bool limited, bool border, platform::ColorCode c1, platform::ColorCode c2);

    // The one drawing entry point: the button's picture into any painter.
    void Paint(QPainter& painter) const;
    // The button as Paint draws it.
    QImage picture() const;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MouseLeave();
    void repaintNow();

    QString caption_;
    platform::ColorCode color_ = platform::clGreen;
    platform::ColorCode destColor_ = platform::clLime;
    platform::ColorCode borderColor_ = platform::clSilver;
    platform::ColorCode borderDestColor_ = platform::clWhite;
    platform::ColorCode captionOverColor_ = platform::clLime;
    platform::ColorCode fontColor_ = platform::clWhite;
    bool showBorder_ = true;
    int borderHeight_ = 1;
    bool fadeOnOver_ = true;
    bool fadeOnLeave_ = true;
    int step_ = 2;
    int speed_ = 10;

    platform::ColorCode currentColor_ = color_;
    platform::ColorCode currentBorderColor_ = borderColor_;
    int fadeDelta_ = 0;
    platform::ColorCode savedFontColor_ = 0;
    bool captionSaved_ = false; // the caption shows CaptionOverColor and savedFontColor_ is its own colour
    bool leftPressed_ = false;
    int tag_ = 0;
    QTimer fadeTimer_;
};

// The settings every fade button of the program shares: it rests in color and moves to silver, its
// border goes from grey to black, its white caption turns yellow under the pointer, two steps every
// 12 ms, hand pointer. fade: fade on entering and leaving, or jump.
void setProgramButtonLook(TPCVFadeButton& button, platform::ColorCode color, bool fade, int borderHeight);

} // namespace controls
