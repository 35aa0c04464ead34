#pragma once
// TPCVFadeButton: a flat push button whose fill and border colours slide towards their destination
// colours while the pointer is over it, and back when it leaves. A disabled button looks the same but
// takes no pointer input.

#include "platform/Colors.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace controls {

class TPCVFadeButton : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TPCVFadeButton(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);
    platform::TColor DestColor() const { return destColor_; }
    void SetDestColor(platform::TColor value) { destColor_ = value; }
    platform::TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(platform::TColor value);
    platform::TColor BorderDestColor() const { return borderDestColor_; }
    void SetBorderDestColor(platform::TColor value) { borderDestColor_ = value; }
    platform::TColor CaptionOverColor() const { return captionOverColor_; }
    void SetCaptionOverColor(platform::TColor value) { captionOverColor_ = value; }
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
    platform::TColor FontColor() const { return fontColor_; }
    void SetFontColor(platform::TColor value);

    // A number the program keeps on the button (the run mode, the keep mark of a pass).
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }

    std::function<void(QObject* sender)> OnClick;
    TNotifyEvent onMouseLeave;
    TMouseEvent onMouseDown;
    TMouseEvent onMouseUp;
    TMouseMoveEvent onMouseMove;

    // What is shown now.
    platform::TColor CurrentColor() const { return currentColor_; }
    platform::TColor CurrentBorderColor() const { return currentBorderColor_; }
    int FadeDelta() const { return fadeDelta_; }
    bool Fading() const { return fadeTimer_.isActive(); }

    // One tick of the fade.
    void Animate();
    // The colour of the channels moved by one tick. Limited keeps each channel between C1's and C2's;
    // without Border, reaching C1 or C2 stops the fade timer.
    platform::TColor ERGB(int r, int g, int b, bool limited, bool border, platform::TColor c1, platform::TColor c2);

    // The button as Paint draws it.
    QImage PaintImage() const;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void MouseLeave();
    void repaintNow();

    QString caption_;
    platform::TColor color_ = platform::clGreen;
    platform::TColor destColor_ = platform::clLime;
    platform::TColor borderColor_ = platform::clSilver;
    platform::TColor borderDestColor_ = platform::clWhite;
    platform::TColor captionOverColor_ = platform::clLime;
    platform::TColor fontColor_ = platform::clWhite;
    bool showBorder_ = true;
    int borderHeight_ = 1;
    bool fadeOnOver_ = true;
    bool fadeOnLeave_ = true;
    int step_ = 2;
    int speed_ = 10;

    platform::TColor currentColor_ = color_;
    platform::TColor currentBorderColor_ = borderColor_;
    int fadeDelta_ = 0;
    platform::TColor savedFontColor_ = 0;
    bool captionSaved_ = false; // the caption shows CaptionOverColor and savedFontColor_ is its own colour
    bool leftPressed_ = false;
    int tag_ = 0;
    QTimer fadeTimer_;
};

// The settings every fade button of the program shares: it rests in color and moves to silver, its
// border goes from grey to black, its white caption turns yellow under the pointer, two steps every
// 12 ms, hand pointer. fade: fade on entering and leaving, or jump.
void setProgramButtonLook(TPCVFadeButton& button, platform::TColor color, bool fade, int borderHeight);

} // namespace controls
