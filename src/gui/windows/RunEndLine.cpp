/*
 * Builds a pale, grey-bordered strip with a grey plain-text label on the left and a dark button on
 * the right. The constructor leaves it hidden. showEnd lays both out for the widget's current
 * size, so it must be called once the widget has its final width and height. It then fills the
 * label from the run's end, and shows and announces the line. A click hands the stored folder to
 * onOpenFolder when that is set.
 */
#include "gui/windows/RunEndLine.h"
#include "gui/windows/WindowStyle.h"

#include "gui/controls/Accessibility.h"
#include "gui/controls/FadeButton.h"
#include "gui/platform/Fonts.h"
#include "core/convert/RunEnd.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <QLabel>
#include <QPainter>

namespace windows {

namespace {

constexpr int kButtonWidth = 96;

} // namespace

RunEndLine::RunEndLine(QWidget* parent)
    : QWidget(parent)
{
    const QFont font = platform::gothicFont(11);
    textLabel = new QLabel(this);
    textLabel->setFont(font);
    setTextColor(textLabel, kTextGray);
    textLabel->setTextFormat(Qt::PlainText);

    openButton = new controls::TPCVFadeButton(this);
    openButton->setFont(font);
    openButton->SetCaption(platform::qs(platform::translated("BatchRun", convert::kOpenDestinationCaption)));
    // Dark, unlike the silver buttons of the design: white on silver would be hard to read.
    controls::setProgramButtonLook(*openButton, kTextGray, false, 1);
    openButton->setAccessibleName(openButton->Caption());
    connect(openButton, &controls::TPCVFadeButton::clicked, this, [this] {
        if (onOpenFolder)
            onOpenFolder(folder_);
    });
    hide();
}

void RunEndLine::showEnd(const convert::RunEnd& end)
{
    folder_ = end.destinationFolder;
    // The button is at least 96 pixels wide, or wider when its caption plus 12 pixels of margin
    // needs it: a caption 110 pixels wide gives 122.
    const int buttonWidth = std::max(kButtonWidth, openButton->fontMetrics().horizontalAdvance(openButton->Caption()) + 12);
    openButton->setGeometry(width() - buttonWidth - 1, 1, buttonWidth, height() - 2);
    // The label runs from x 4 to 4 pixels short of the button, taking whatever width the button
    // leaves.
    textLabel->setGeometry(4, 0, openButton->x() - 8, height());
    textLabel->setText(platform::qs(convert::endLineText(end)));
    textLabel->setToolTip(textLabel->text()); // whole, where the line is too short for it
    setAccessibleName(textLabel->text());
    // With no destination folder there is nothing to open, so the button stays disabled.
    openButton->setEnabled(!folder_.empty());
    show();
    controls::announceNameChange(this);
}

QString RunEndLine::text() const { return textLabel->text(); }

void RunEndLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), platform::toQColor(kPaleGray));
    painter.setPen(platform::toQColor(platform::clGray));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace windows
