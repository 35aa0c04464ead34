#pragma once
// TDigitBar: a vertical control for a whole number between Min and Max, with an up and a down arrow
// button and a bar whose value box rises with the value.

#include "gui/platform/Colors.h"
#include "gui/platform/Geometry.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QTimer;

namespace controls {

enum TDigitBarMode {
    dbmAllowTimer = 0x01,
    dbmArrowKeys = 0x02,
    dbmArrowWrap = 0x04,
    dbmEnterNext = 0x08,
    dbmPosClick = 0x10,
    dbmPosMove = 0x20,
    dbmThousands = 0x40,
};
using TDigitBarModes = unsigned;

enum TBarClickState { bcsNone, bcsUp, bcsDown };
enum TBarClickType { bctUp, bctDown, bctPosition, bctMove };
enum TPositionToStr { ptsPosition, ptsMaxStr };

class TDigitBar : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    explicit TDigitBar(QWidget* parent = nullptr);

    int Position() const { return position_; }
    void SetPosition(int value);
    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    int BtnHeight() const { return btnHeight_; }
    void SetBtnHeight(int value);
    TDigitBarModes Modes() const { return modes_; }
    void SetModes(TDigitBarModes value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    platform::ColorCode FocusColor() const { return focusColor_; }
    void SetFocusColor(platform::ColorCode value) { focusColor_ = value; }
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);
    platform::ColorCode BarColor() const { return barColor_; }
    void SetBarColor(platform::ColorCode value);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);

    std::function<void(QObject* sender)> OnChange;
    std::function<void(QObject* sender, TBarClickType type)> OnClick;
    // Sees every key press before the control; setting the key to 0 swallows it.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // Overridable steps.
    virtual void AdjustBounds();
    virtual void Change();
    virtual void UpClick();
    virtual void DownClick();
    virtual void ClickToPosition(int y, int top, int bottom);
    virtual int PositionToClick(int length) const;
    virtual std::string PositionToStr(TPositionToStr kind) const;

    void DoUpClick();
    void DoDownClick();
    void DoPositionClick(int x, int y, TBarClickType type);

    TBarClickState ClickState() const { return clickState_; }
    platform::Rect BarRect() const { return barRect_; }

    // The whole picture of the control; paintEvent draws it on the widget.
    void Paint(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hasMode(TDigitBarMode mode) const { return (modes_ & mode) != 0; }
    std::string formatValue(int value) const;
    int textMargin() const;
    void startRepeatTimer();
    void stopRepeatTimer();
    void TimerExpired();
    void mouseLeft();
    void moveFocus(bool next);
    // A tenth of the range, at least one step: PageUp and PageDown.
    int pageStep() const;
    // A digit typed on the focused bar: the number typed so far, taken as the value once it lies in the range.
    void typeDigit(int digit);
    void drawGlyph(QPainter& painter, const QImage& glyph, const platform::Rect& button) const;

    int position_ = 0;
    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
    int btnHeight_ = 10;
    int bevelWidth_ = 2;
    int spacing_ = 1;
    bool autoSize_ = true;
    TDigitBarModes modes_ = dbmAllowTimer | dbmArrowKeys | dbmPosMove;
    platform::ColorCode focusColor_ = platform::clAqua;
    platform::ColorCode color_ = platform::clWindow;
    platform::ColorCode barColor_ = platform::clBtnFace;
    TBarClickState clickState_ = bcsNone;
    platform::Rect barRect_; // from the last paint; all zero before it
    bool mouseCaptured_ = false; // the left button went down on the control and is not yet released
    QTimer* repeatTimer_ = nullptr; // made at the first press that may repeat
    QString typed_;                 // the digits of a number being typed
    QElapsedTimer sinceTyped_;
    QImage upGlyph_;
    QImage downGlyph_;
};

} // namespace controls
