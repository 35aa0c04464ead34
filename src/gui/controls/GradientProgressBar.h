#pragma once
// TdxfProgressBar: a self-drawn progress bar, filled in one colour, in blocks, as a gradient or with
// tiles of a picture, optionally with the value as text over it. The picture is composed off screen and
// a position change redraws only the strip that changed and the text.

#include "gui/controls/Panel.h"
#include "gui/platform/Colors.h"
#include "gui/platform/Geometry.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

namespace controls {

enum TdxfPBStyle { sSolid, sRectangles, sExSolid, sExRectangles, sPictures };
enum TdxfPBOrientation { orVertical, orHorizontal };
enum TdxfShowTextStyle { stsPercent, stsPosition };
// Same edges as the panel's: bvNone, bvLowered, bvRaised.
using TdxfBevelOuter = PanelBevel;

class TdxfProgressBar : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    explicit TdxfProgressBar(QWidget* parent = nullptr);

    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Position() const { return position_; }
    void SetPosition(int value);
    int Step() const { return step_; }
    void SetStep(int value) { step_ = value; }
    TdxfPBStyle Style() const { return style_; }
    void SetStyle(TdxfPBStyle value);
    TdxfPBOrientation Orientation() const { return orientation_; }
    void SetOrientation(TdxfPBOrientation value);
    platform::ColorCode BeginColor() const { return beginColor_; }
    void SetBeginColor(platform::ColorCode value);
    platform::ColorCode EndColor() const { return endColor_; }
    void SetEndColor(platform::ColorCode value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool value);
    TdxfShowTextStyle ShowTextStyle() const { return showTextStyle_; }
    void SetShowTextStyle(TdxfShowTextStyle value);
    TdxfBevelOuter BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TdxfBevelOuter value);
    TdxfBevelOuter BarBevelOuter() const { return barBevelOuter_; }
    void SetBarBevelOuter(TdxfBevelOuter value);
    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& value);
    bool TransparentGlyph() const { return transparentGlyph_; }
    void SetTransparentGlyph(bool value);

    void StepIt() { SetPosition(position_ + step_); }
    void StepBy(int delta) { SetPosition(position_ + delta); }
    // Called once the properties are set up: prepares the glyph and repaints.
    void Loaded();

    // The text over the bar as it would be drawn now; empty when there is none to draw.
    QString barText() const;
    // How far the position is from Min to Max, in whole percent (0 to 100; 0 for an empty range).
    int Percent() const;
    // The one drawing entry point: the control's picture into any painter.
    void Paint(QPainter& painter) const;
    // The whole picture of the control, as one paint composes it.
    QImage picture() const;

    std::function<void(QObject* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The fill edge of a position inside r: the right edge of a horizontal bar, the top of a vertical one.
    int fillEdge(int position, const platform::Rect& r) const;
    // The length of one block (gap included) for a bar whose extent across it is `across`.
    static int blockLength(int across) { return 2 * across / 3 + 2; }
    bool Horizontal() const { return orientation_ == orHorizontal; }
    void prepareGlyph();
    void InvalidatePosition(int oldPosition);
    void InvalidateText();
    // Where a text over the bar lies: centred, and turned a quarter on a vertical bar.
    QRect TextRect(const QString& text) const;

    // Draws the filled part; returns where it lies (empty when nothing is filled).
    QRect drawBar(QPainter& painter, const platform::Rect& r) const;
    void drawGradient(QPainter& painter, const platform::Rect& r, const platform::Rect& b) const;
    void drawBlocks(QPainter& painter, const platform::Rect& r, const platform::Rect& b) const;
    void drawPictures(QPainter& painter, const platform::Rect& b) const;
    // The text in the font's colour over the filled part, and where the background shows, in a colour
    // that stands out from it.
    void DrawText(QPainter& painter, const QRect& filled) const;
    void drawTextOnce(QPainter& painter, const QString& text) const;

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    TdxfPBStyle style_ = sRectangles;
    TdxfPBOrientation orientation_ = orVertical;
    platform::ColorCode beginColor_ = platform::rgb(0, 0, 128);
    platform::ColorCode endColor_ = platform::clWhite;
    bool showText_ = false;
    TdxfShowTextStyle showTextStyle_ = stsPercent;
    TdxfBevelOuter bevelOuter_ = bvLowered;
    TdxfBevelOuter barBevelOuter_ = bvNone;
    QImage glyph_;
    QPixmap glyphTile_; // the glyph as drawn, with its transparent colour masked out when wanted
    bool transparentGlyph_ = true;
    bool pressed_ = false;
};

} // namespace controls
