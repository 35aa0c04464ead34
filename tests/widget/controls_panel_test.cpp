// Panel edges: which colour owns each side and corner of a raised and a lowered edge, the inner edge
// inside the outer one, and the fill and caption area left inside.

#include "gui/controls/Panel.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace controls;

using platform::toQColor;

namespace {

QRgb light() { return toQColor(platform::clBtnHighlight).rgb(); }
QRgb dark() { return toQColor(platform::clBtnShadow).rgb(); }
// This is the fill colour render gives the panel, so pixels inside both edges compare equal to it.
QRgb fill() { return toQColor(platform::rgb(10, 20, 30)).rgb(); }

QImage render(PanelBevel outer, PanelBevel inner)
{
    Panel panel;
    // A 10 by 8 panel puts the right side at x 9, the bottom side at y 7, and a one-pixel inner
    // edge at x 1 and 8 and at y 1 and 6.
    panel.resize(10, 8);
    panel.SetColor(platform::rgb(10, 20, 30));
    panel.SetBevelOuter(outer);
    panel.SetBevelInner(inner);
    QImage image(panel.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    panel.Paint(painter);
    return image;
}

} // namespace

TEST(PanelTest, EdgesOwnTheirSidesAndCorners)
{
    const struct {
        const char* what;
        QPoint at;
        QRgb raised; // outer edge raised, inner lowered
        QRgb lowered; // outer edge lowered, no inner edge
    } cases[] = {
        {"top left corner", {0, 0}, light(), dark()},
        {"top side", {4, 0}, light(), dark()},
        {"left side", {0, 4}, light(), dark()},
        {"top right corner belongs to the right side", {9, 0}, dark(), light()},
        {"bottom left corner belongs to the bottom side", {0, 7}, dark(), light()},
        {"right side", {9, 4}, dark(), light()},
        {"bottom side", {4, 7}, dark(), light()},
        {"inner edge, top left", {1, 1}, dark(), fill()},
        {"inner edge, bottom right", {8, 6}, light(), fill()},
        {"inside both edges", {4, 4}, fill(), fill()},
    };
    // The first picture has a raised outer edge with a lowered inner one; the second has a lowered
    // outer edge and no inner edge.
    const QImage raised = render(bvRaised, bvLowered);
    const QImage lowered = render(bvLowered, bvNone);
    for (const auto& c : cases) {
        EXPECT_EQ(raised.pixel(c.at), c.raised) << c.what;
        EXPECT_EQ(lowered.pixel(c.at), c.lowered) << c.what;
    }
}

TEST(PanelTest, EdgeFrameLeavesAnEmptyRectangleAlone)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The frame is drawn around a rectangle zero pixels wide and two high.
    const QRect inside = drawEdgeFrame(painter, QRect(1, 1, 0, 2), platform::clWhite, platform::clWhite);
    painter.end();
    // The returned inner rectangle is one pixel smaller on each side, which gives (2, 2) with a
    // width of -2 and a height of 0.
    EXPECT_EQ(inside, QRect(2, 2, -2, 0));
    // No pixel of the picture is painted, so all of them stay black.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}
