#pragma once
// TAppHint restyles every hint of the program: placed once on the main window, it makes THintEx the
// hint window, which gives the hint a shape (speech balloon, rounded rectangle, or a text with a leader
// line), its own brush, pen and font, and a shadow under the text. It also carries the hint timing.

#include "gui/controls/ApplicationHints.h"
#include "gui/platform/Colors.h"
#include "gui/platform/Geometry.h"

#include <QFont>
#include <QObject>
#include <QPolygon>
#include <QRegion>
#include <functional>

class QPainter;

namespace controls {

enum THintStyle { hsFukidashi, hsRoundRect, hsLineString, hsOwnerDraw };

struct HintBrush {
    platform::ColorCode Color = platform::rgb(0, 0, 128);
    Qt::BrushStyle Style = Qt::SolidPattern;
};

struct HintPen {
    platform::ColorCode Color = platform::clBlack;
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

    platform::ColorCode BGColor() const { return bgColor_; }
    void SetBGColor(platform::ColorCode value) { bgColor_ = value; }
    const HintBrush& Brush() const { return brush_; }
    void SetBrush(const HintBrush& value) { brush_ = value; }
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& value);
    platform::ColorCode FontColor() const { return fontColor_; }
    void SetFontColor(platform::ColorCode value);
    THintStyle HintStyle() const { return hintStyle_; }
    void SetHintStyle(THintStyle value);
    const HintPen& Pen() const { return pen_; }
    void SetPen(const HintPen& value) { pen_ = value; }
    platform::ColorCode ShadowColor() const { return shadowColor_; }
    void SetShadowColor(platform::ColorCode value) { shadowColor_ = value; }
    bool ShadowVisible() const { return shadowVisible_; }
    void SetShadowVisible(bool value) { shadowVisible_ = value; }

    // The application's timing, read and written there.
    int HintPause() const;
    void SetHintPause(int value);
    int HintHidePause() const;
    void SetHintHidePause(int value);
    int HintShortPause() const;
    void SetHintShortPause(int value);

    ApplicationHints::NotifyEvent OnHint;
    THintPaintEvent OnPaint;
    ApplicationHints::TShowHintEvent OnShowHint;

    void DoHint(QObject* sender);
    void ShowHint(QString& hintStr, bool& canShow, HintInfo& hintInfo);

private:
    static void InstallHintWindow();
    static void RecreateHintWindow();

    platform::ColorCode bgColor_ = platform::clBlack;
    HintBrush brush_;
    QFont font_;
    platform::ColorCode fontColor_ = platform::clLime;
    THintStyle hintStyle_ = hsFukidashi;
    HintPen pen_;
    platform::ColorCode shadowColor_ = platform::rgb(0, 0, 255);
    bool shadowVisible_ = true;
};

class THintEx : public THintWindow {
    Q_OBJECT
    using base = THintWindow;

public:
    THintEx();

    void ActivateHint(platform::Rect rect, const QString& hint) override;

    // The hint rectangle of the current activation (screen coordinates) and the balloon's outline.
    platform::Rect HintRect() const { return hintRect_; }
    const QPolygon& OutlinePoints() const { return outline_; }

protected:
    void EraseBackground(QPainter& canvas) override;
    void Paint(QPainter& canvas) override;

private:
    void drawHintText(QPainter& canvas, const TAppHint& hint, QPoint offset, platform::ColorCode color) const;

    platform::Rect hintRect_;
    QPolygon outline_;
};

} // namespace controls
