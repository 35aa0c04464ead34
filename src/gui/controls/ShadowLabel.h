#pragma once
// TShadowLabel: a text label drawn over a copy of itself in a shadow colour and, optionally, a second
// copy in a highlight colour; it can fill its background with a two-colour gradient and colour its text
// with a ramp from character to character. TShadow holds the settings of one copy.

#include "gui/controls/Alignment.h"
#include "gui/platform/Colors.h"
#include "gui/platform/Geometry.h"

#include <QImage>
#include <QWidget>
#include <functional>

class QPainter;

namespace controls {

enum TextLayout { tlTop, tlCenter, tlBottom };
enum TEllipsis { elNone, elEnd, elPath };
enum TTextGradation { tgNone, tg2Colors, tg3Colors };

class TShadow {
public:
    TShadow(platform::ColorCode color, int offsetLeft, int offsetTop) : color_(color), offsetLeft_(offsetLeft), offsetTop_(offsetTop) {}

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);
    int OffsetLeft() const { return offsetLeft_; }
    void SetOffsetLeft(int value);
    int OffsetTop() const { return offsetTop_; }
    void SetOffsetTop(int value);

    // Copies the four values and notifies once.
    void Assign(const TShadow& source);

    std::function<void()> OnChange;

private:
    void Changed();

    bool visible_ = true;
    platform::ColorCode color_;
    int offsetLeft_;
    int offsetTop_;
};

// Fills the bitmap with a gradient from c1 to c2, top to bottom or left to right.
void GradBitmap(QImage& bitmap, platform::ColorCode c1, platform::ColorCode c2, bool vertical);
// Fills r with the same gradient, built in a narrow bitmap and stretched onto r.
void GradRect(QPainter& canvas, const QRect& r, platform::ColorCode c1, platform::ColorCode c2, bool vertical);

class TShadowLabel : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    explicit TShadowLabel(QWidget* parent = nullptr);

    // The label's own settings.
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& value);
    TextAlignment Alignment() const { return alignment_; }
    void SetAlignment(TextAlignment value);
    TextLayout Layout() const { return layout_; }
    void SetLayout(TextLayout value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    // The size follows the text's extent; a right-justified label keeps its right edge.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    platform::ColorCode FontColor() const { return fontColor_; }
    void SetFontColor(platform::ColorCode value);
    platform::ColorCode Color() const { return color_; }
    void SetColor(platform::ColorCode value);

    TShadow& Shadow() { return shadow_; }
    const TShadow& Shadow() const { return shadow_; }
    void SetShadow(const TShadow& value) { shadow_.Assign(value); }
    TShadow& Highlight() { return highlight_; }
    const TShadow& Highlight() const { return highlight_; }
    void SetHighlight(const TShadow& value) { highlight_.Assign(value); }
    bool Flickerless() const { return flickerless_; }
    void SetFlickerless(bool value) { flickerless_ = value; }
    bool Gradation() const { return gradation_; }
    void SetGradation(bool value);
    platform::ColorCode GradationColor() const { return gradationColor_; }
    void SetGradationColor(platform::ColorCode value);
    bool GradateVert() const { return gradateVert_; }
    void SetGradateVert(bool value);
    TEllipsis Ellipsis() const { return ellipsis_; }
    void SetEllipsis(TEllipsis value);
    TTextGradation TextGradation() const { return textGradation_; }
    void SetTextGradation(TTextGradation value);
    platform::ColorCode TextGradationColor() const { return textGradationColor_; }
    void SetTextGradationColor(platform::ColorCode value);
    platform::ColorCode TextMidColor() const { return textMidColor_; }
    void SetTextMidColor(platform::ColorCode value);

    // The one drawing entry point: background and text into any painter.
    void Paint(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString shownText() const;
    int textFlags() const;
    QString fitText(const QString& text, int width) const;
    void AdjustBounds();
    void drawText(QPainter& canvas, const QRect& r, const QString& text) const;
    void drawContent(QPainter& canvas) const;
    void drawTextRamp(QPainter& canvas, platform::Rect& r, const QString& text) const;
    void DrawGradientText(QPainter& canvas, platform::Rect& r, platform::ColorCode start, platform::ColorCode end, const QString& text) const;

    QString caption_;
    TextAlignment alignment_ = taLeftJustify;
    TextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    bool autoSize_ = true;
    platform::ColorCode fontColor_ = platform::clWindowText;
    platform::ColorCode color_ = platform::clBtnFace;

    TShadow shadow_{platform::clSilver, 1, 1};
    TShadow highlight_{platform::clWhite, -1, -1};
    bool flickerless_ = true;
    bool gradation_ = false;
    platform::ColorCode gradationColor_ = platform::rgb(0, 0, 255);
    bool gradateVert_ = false;
    TEllipsis ellipsis_ = elNone;
    TTextGradation textGradation_ = tgNone;
    platform::ColorCode textGradationColor_ = platform::rgb(128, 0, 0);
    platform::ColorCode textMidColor_ = platform::rgb(0, 0, 128);
};

} // namespace controls
