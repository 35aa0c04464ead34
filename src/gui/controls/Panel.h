#pragma once
// Panel: a filled panel with an outer and an inner bevel, and BevelLine: a sunken separator line.

#include "gui/platform/Colors.h"

#include <QRect>
#include <QWidget>

class QPainter;

namespace controls {

enum PanelBevel { bvNone, bvLowered, bvRaised };

// One 1-pixel edge around r: the top and left lines in topLeft, the bottom and right lines (with the
// corners they meet) in bottomRight. Nothing is drawn for an empty r. Returns r less the edge.
QRect drawEdgeFrame(QPainter& painter, const QRect& r, platform::ColorCode topLeft, platform::ColorCode bottomRight);
// The same edge as a bevel: a raised one is light at the top and left and dark at the right and
// bottom, a lowered one the other way round. Returns r less the edge (r itself for bvNone).
QRect drawBevelFrame(QPainter& painter, const QRect& r, PanelBevel bevel);

class Panel : public QWidget {
    Q_OBJECT
    using base = QWidget;

public:
    explicit Panel(QWidget* parent = nullptr);

    void SetColor(platform::ColorCode value);
    platform::ColorCode Color() const { return color_; }
    void SetBevelOuter(PanelBevel value);
    void SetBevelInner(PanelBevel value);
    PanelBevel BevelOuter() const { return outer_; }
    PanelBevel BevelInner() const { return inner_; }
    // The caption, drawn centred in the panel's font and text colour.
    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }
    void SetCaptionColor(platform::ColorCode value);

    // The one drawing entry point: the panel into any painter.
    void Paint(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A panel answers presses itself, so they never reach the window below (which would move it).
    void mousePressEvent(QMouseEvent* event) override;

private:
    platform::ColorCode color_ = platform::clBtnFace;
    platform::ColorCode captionColor_ = platform::clBtnText;
    PanelBevel outer_ = bvRaised;
    PanelBevel inner_ = bvNone;
    QString caption_;
};

class BevelLine : public QWidget {
    Q_OBJECT

public:
    explicit BevelLine(QWidget* parent = nullptr) : QWidget(parent) {}

    // The one drawing entry point: the line into any painter.
    void Paint(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace controls
