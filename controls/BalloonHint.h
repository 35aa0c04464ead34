#pragma once
// TAppHint restyles every hint of the program: placed once on the main window, it makes THintEx the
// hint window, which gives the hint a shape (speech balloon, rounded rectangle, or a text with a leader
// line), its own brush, pen and font, and a shadow under the text. It also carries the hint timing.

#include "controls/ApplicationHints.h"
#include "platform/Colors.h"
#include "platform/Geometry.h"

#include <QFont>
#include <QObject>
#include <QPolygon>
#include <QRegion>
#include <functional>

class QPainter;

namespace controls {

enum THintStyle { hsFukidashi, hsRoundRect, hsLineString, hsOwnerDraw };

struct THintBrush {
    platform::TColor Color = platform::rgb(0, 0, 128);
    Qt::BrushStyle Style = Qt::SolidPattern;
};

struct THintPen {
    platform::TColor Color = platform::clBlack;
    int Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
};

class TAppHint : public QObject {
    Q_OBJECT

public:
    using THintPaintEvent = std::function<void(const QString& hintStr, QPainter& canvas, int width, int height)>;

    explicit TAppHint(QObject* owner = nullptr);
    ~TAppHint() override;

    // The instance every hint window follows: the one created last.
    static TAppHint* Current();

    // After the owner has set the properties: the hint window picks up the font, and the application's
    // hint events come here.
    void Loaded();

    platform::TColor BGColor() const { return bgColor_; }
    void SetBGColor(platform::TColor value) { bgColor_ = value; }
    const THintBrush& Brush() const { return brush_; }
    void SetBrush(const THintBrush& value) { brush_ = value; }
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& value);
    platform::TColor FontColor() const { return fontColor_; }
    void SetFontColor(platform::TColor value);
    THintStyle HintStyle() const { return hintStyle_; }
    void SetHintStyle(THintStyle value);
    const THintPen& Pen() const { return pen_; }
    void SetPen(const THintPen& value) { pen_ = value; }
    platform::TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(platform::TColor value) { shadowColor_ = value; }
    bool ShadowVisible() const { return shadowVisible_; }
    void SetShadowVisible(bool value) { shadowVisible_ = value; }

    // The application's timing, read and written there.
    int HintPause() const;
    void SetHintPause(int value);
    int HintHidePause() const;
    void SetHintHidePause(int value);
    int HintShortPause() const;
    void SetHintShortPause(int value);

    ApplicationHints::TNotifyEvent OnHint;
    THintPaintEvent OnPaint;
    ApplicationHints::TShowHintEvent OnShowHint;

    void DoHint(QObject* sender);
    void ShowHint(QString& hintStr, bool& canShow, THintInfo& hintInfo);

private:
    static void InstallHintWindow();
    static void RecreateHintWindow();

    platform::TColor bgColor_ = platform::clBlack;
    THintBrush brush_;
    QFont font_;
    platform::TColor fontColor_ = platform::clLime;
    THintStyle hintStyle_ = hsFukidashi;
    THintPen pen_;
    platform::TColor shadowColor_ = platform::rgb(0, 0, 255);
    bool shadowVisible_ = true;
};

class THintEx : public THintWindow {
    Q_OBJECT
    using base = THintWindow;

public:
    THintEx();

    void ActivateHint(platform::TRect rect, const QString& hint) override;

    // The hint rectangle of the current activation (screen coordinates) and the balloon's outline.
    platform::TRect HintRect() const { return hintRect_; }
    const QPolygon& OutlinePoints() const { return outline_; }

protected:
    void EraseBackground(QPainter& canvas) override;
    void Paint(QPainter& canvas) override;

private:
    void drawHintText(QPainter& canvas, const TAppHint& hint, QPoint offset, platform::TColor color) const;

    platform::TRect hintRect_;
    QPolygon outline_;
};

} // namespace controls
