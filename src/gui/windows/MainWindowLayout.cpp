// The main window's layout: its controls built and placed as the design draws them, and the frame
// painted behind them.

#include "gui/windows/MainWindow.h"
#include "gui/windows/RunEndLine.h"
#include "gui/windows/WindowStyle.h"

#include "gui/controls/Accessibility.h"
#include "gui/controls/BalloonHint.h"
#include "gui/controls/browse/BrowseEdit.h"
#include "gui/controls/DigitBar.h"
#include "gui/controls/FadeButton.h"
#include "gui/controls/MultiColumnComboBox.h"
#include "gui/controls/Panel.h"
#include "gui/controls/ShadowLabel.h"
#include "gui/controls/SortedListBox.h"
#include "core/convert/Presets.h"
#include "gui/platform/Fonts.h"
#include "gui/platform/Shell.h"
#include "core/platform/Text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <tuple>

using platform::ColorCode;

namespace windows {

namespace {

// The window's texts are written in Japanese, marked for lupdate with QT_TRANSLATE_NOOP("MainWindow", ...)
// where they are given, and shown in the user's language.
QString ui(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// Every hint the window sets goes through the translation lookup, so a hint given untranslated
// here still shows in the user's language when a translation exists.
void setHint(QWidget* widget, const char* hint) { widget->setToolTip(ui(hint)); }

// A control whose picture says nothing read aloud (a sign, a list) is named by its hint.
void nameByHint(QWidget* widget) { widget->setAccessibleName(widget->toolTip().trimmed()); }

// Takes the caption untranslated and translates it before handing it on, so the callers below can
// pass the same text that lupdate collected.
QLabel* makeLabel(QWidget* parent, const char* caption, const QRect& geometry, const QFont& font, ColorCode color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return windows::makeLabel(parent, ui(caption), geometry, font, color, alignment);
}

// A label whose right edge is fixed: it grows to the left as its text needs.
QLabel* makeRightAlignedLabel(QWidget* parent, const char* caption, int right, int top, const QFont& font, ColorCode color)
{
    // Measures the translated text in the label's own font, so the width follows the language
    // shown; e.g. right 224 and a text 49 pixels wide give width 50 and a label from x 174 to 224.
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(ui(caption)) + 1;
    return makeLabel(parent, caption, QRect(right - width, top, width, metrics.height()), font, color,
                     Qt::AlignRight | Qt::AlignVCenter);
}

// Where the slider's tick for a value lies, in its parent's coordinates.
int tickCentre(const QSlider& slider, int value)
{
    // The style is asked for the handle length with an option built from this slider, so the
    // result follows the slider's current style and orientation.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    const int handle = slider.style()->pixelMetric(QStyle::PM_SliderLength, &option, &slider);
    // Values are spread over the width minus the handle, then shifted by half a handle and the
    // slider's x; e.g. x 44, width 313 and a handle of 11 give value 0 at 49, and value 7 at 351
    // for a 0..7 range.
    return slider.x() + handle / 2 +
           QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), value, slider.width() - handle);
}

// Labels in a row, each centred over its tick and kept inside [left, right]: where two would touch, the
// left one moves left (pushing those before it), then any pushed past `left` come back right; so every
// label shows whole and none covers another ("1280x720" is wider than the step between two ticks).
void centreApart(const std::vector<QLabel*>& labels, const std::vector<int>& centres, int left, int right)
{
    // The pixels kept free between two neighbouring labels in both passes.
    constexpr int kGap = 3;
    int limit = right;
    // Right to left: each label sits centred over its tick unless that would cross the left edge
    // of the label after it, then ends at that edge minus the gap; `centres` needs at least one
    // entry per label.
    for (std::size_t i = labels.size(); i-- > 0;) {
        QLabel* label = labels[i];
        const int x = std::min(centres[i] - label->width() / 2, limit - label->width());
        label->move(x, label->y());
        limit = x - kGap;
    }
    // Left to right: a label pushed left of `left` or into its left neighbour moves right again,
    // so where the row is too narrow for all labels the right end may pass `right`.
    int floor = left;
    for (QLabel* label : labels) {
        label->move(std::max(label->x(), floor), label->y());
        floor = label->x() + label->width() + kGap;
    }
}

// Two bevels, raised outside and lowered inside; paintEvent draws each panel's silver shadow two
// pixels right and below this rectangle.
controls::Panel* makeContentPanel(QWidget* parent, const QRect& geometry)
{
    auto* panel = new controls::Panel(parent);
    panel->setGeometry(geometry);
    panel->SetColor(kSurface);
    panel->SetBevelOuter(controls::bvRaised);
    panel->SetBevelInner(controls::bvLowered);
    return panel;
}

// A null hint leaves the button without a tooltip; the hidden convert button is made that way.
QPushButton* makeButton(QWidget* parent, const char* caption, const QRect& geometry, const char* hint)
{
    auto* button = new QPushButton(ui(caption), parent);
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    if (hint)
        setHint(button, hint);
    return button;
}

// The grey of the four title-strip buttons.
constexpr ColorCode kTitleButtonGray = platform::rgb(157, 157, 157);

// The colour, fade and border height go to setProgramButtonLook as given; the hint is set
// unconditionally, so every caller here passes one.
controls::TPCVFadeButton* makeFadeButton(QWidget* parent, const char* caption, const QRect& geometry, const char* hint, const QFont& font,
                               ColorCode color, bool fade, int borderHeight)
{
    auto* button = new controls::TPCVFadeButton(parent);
    button->setGeometry(geometry);
    button->setFont(font);
    button->SetCaption(ui(caption));
    controls::setProgramButtonLook(*button, color, fade, borderHeight);
    setHint(button, hint);
    return button;
}

// The captions of the settings: bold grey text with a silver shadow, centred vertically.
controls::TShadowLabel* makeShadowLabel(QWidget* parent, const char* caption, const QRect& geometry, controls::TextAlignment alignment)
{
    // The geometry given is where the label starts; the callers in buildValuePanel pass zero sizes
    // for labels that take their size from their text.
    auto* label = new controls::TShadowLabel(parent);
    label->setGeometry(geometry);
    label->SetAlignment(alignment);
    label->SetTransparent(true);
    label->SetLayout(controls::tlCenter);
    label->setFont(platform::gothicFont(11, true));
    label->SetFontColor(kTextGray);
    label->SetColor(platform::clBlack);
    label->SetGradation(true);
    label->SetGradateVert(true);
    label->SetGradationColor(platform::clBlack);
    label->Highlight().SetVisible(false);
    // The ramp ends in a deeper blue than the design's (0, 128, 255), which read 3:1 on the panels.
    label->SetTextGradationColor(platform::rgb(0, 90, 210));
    label->SetTextMidColor(platform::clBlack);
    label->SetCaption(ui(caption));
    return label;
}

// Every bar has the same top, width and height, 8 and 40 by 160, which matches the sample rate
// slider, so the four values line up in one row; only the left edge varies.
controls::TDigitBar* makeDigitBar(QWidget* parent, int left, convert::ValueRange range, int position, ColorCode focusColor, const char* hint)
{
    auto* bar = new controls::TDigitBar(parent);
    bar->SetAutoSize(false);
    bar->setGeometry(left, 8, 40, 160);
    bar->SetBtnHeight(16);
    bar->SetFocusColor(focusColor);
    bar->SetMax(range.max);
    // The range is set before the position, so the design value is placed within the bar's limits.
    bar->SetMin(range.min);
    // No wrap: a held arrow key stops at the end instead of jumping from the highest value to the lowest.
    bar->SetModes(controls::dbmEnterNext | controls::dbmPosMove | controls::dbmPosClick | controls::dbmAllowTimer | controls::dbmArrowKeys);
    bar->SetPosition(position);
    bar->SetColor(platform::clWhite);
    bar->setFont(platform::gothicFont(12));
    setTextColor(bar, kTextGray);
    bar->setCursor(Qt::PointingHandCursor);
    setHint(bar, hint);
    return bar;
}

// Any default columns are removed first, then one column is added per pair, with that width and
// background; all columns share the same font and text colour.
controls::TMultiColComboBox* makeColumnCombo(QWidget* parent, const QRect& geometry, const std::vector<std::pair<int, ColorCode>>& columns)
{
    auto* combo = new controls::TMultiColComboBox(parent);
    combo->setGeometry(geometry);
    combo->SetCanEdit(false);
    combo->SetIndent(1);
    combo->SetColor(platform::clWhite);
    combo->SetDropDownCount(30);
    combo->SetItemHeight(13);
    combo->setCursor(Qt::PointingHandCursor);
    combo->Columns().Clear();
    for (const auto& [width, color] : columns) {
        auto& column = combo->Columns().Add();
        column.SetWidth(width);
        column.SetColor(color);
        column.SetFont(platform::gothicFont(11));
        column.SetFontColor(kTextGray);
    }
    combo->setFont(platform::gothicFont(11));
    return combo;
}

} // namespace

// The panels must all exist before orderTabStops, which names controls from each of them,
// including the run-end line's button made in the file panel.
void TMainForm1::buildLayout()
{
    buildTitleStrip();
    buildFilePanel();
    buildValuePanel();
    buildDestinationPanel();
    AppHint1 = makeAppHint(this);
    orderTabStops();
}

void TMainForm1::orderTabStops()
{
    // Top to bottom as the eye goes: the list and its settings, the values left to right, the
    // destination, the start buttons; then the title row, and round to the list.
    QWidget* const order[] = {ListBox1, runEndLine->openButton, Button5,  C2_00,    DigitBar1, DigitBar2, TrackBar1, DigitBar3, TrackBar2,
                              C1_03,    CheckBox1, Button10, Button11, Button4,  Button3,   Button2,   Button1};
    // Each call puts a widget right after the previous one, so the seventeen widgets form one
    // chain in array order.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// The version text and the four window buttons share the silver strip that paintEvent draws across
// the top 25 pixels.
void TMainForm1::buildTitleStrip()
{
    // Black on the silver strip: the design's white read 1.8:1.
    Label1 = makeLabel(this, "◆ Velmora ver.3.8", QRect(8, 6, 253, 14), platform::tahomaFont(12, true),
                       platform::readableTextOn(platform::clSilver));
    // Clicks on the title text reach the window below it.
    Label1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Exactly as wide as its buttons: 40 for "info.", a 4-pixel gap, then three of 20, ending at
    // 104.
    Panel0 = new controls::Panel(this);
    Panel0->setGeometry(290, 2, 104, 20);
    Panel0->SetColor(platform::clSilver);
    Panel0->SetBevelOuter(controls::bvNone);

    const QFont titleFont = platform::tahomaFont(12, true);
    Button4 = makeFadeButton(Panel0, "info.", QRect(0, 0, 40, 20), QT_TRANSLATE_NOOP("MainWindow", " インフォメーション"), titleFont, kTitleButtonGray, true, 1);
    Button3 = makeFadeButton(Panel0, "?", QRect(44, 0, 20, 20), QT_TRANSLATE_NOOP("MainWindow", " ユーザーズガイド"), titleFont, kTitleButtonGray, true, 1);
    Button2 = makeFadeButton(Panel0, "_", QRect(64, 0, 20, 20), QT_TRANSLATE_NOOP("MainWindow", " 最小化"), titleFont, kTitleButtonGray, true, 1);
    Button1 = makeFadeButton(Panel0, "×", QRect(84, 0, 20, 20), QT_TRANSLATE_NOOP("MainWindow", " 閉じる"), titleFont, kTitleButtonGray, true, 1);
    // The casts give the initializer list one element type for the four buttons.
    for (QWidget* button : {static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button1)})
        nameByHint(button);
    connect(Button1, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button1Click(Button1); }));
    connect(Button2, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button2Click(Button2); }));
    connect(Button3, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button3Click(Button3); }));
    connect(Button4, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button4Click(Button4); }));
}

void TMainForm1::buildFilePanel()
{
    Panel1 = makeContentPanel(this, QRect(6, 30, 386, 160));

    // The list and the drop prompt below share the same top-left corner and width; showListState
    // shows the prompt only when the list is empty, so it covers the list then.
    ListBox1 = new controls::SortedListBox(Panel1);
    ListBox1->setGeometry(6, 8, 374, kListHeight);
    ListBox1->setFont(platform::gothicFont(11));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection); // Delete removes every selected entry
    setHint(ListBox1, QT_TRANSLATE_NOOP("MainWindow", " 変換対象ファイル"));
    nameByHint(ListBox1);

    // The caption asks for dropped files; the drop itself is taken by the window, since
    // setUpIntake turns drops off on every child.
    Panel11 = new controls::Panel(Panel1);
    Panel11->setGeometry(6, 8, 374, 120);
    Panel11->SetColor(kSurface);
    Panel11->SetBevelOuter(controls::bvLowered);
    Panel11->SetBevelInner(controls::bvNone);
    Panel11->setFont(platform::gothicFont(16, true));
    Panel11->SetCaptionColor(kTextGray);
    Panel11->SetCaption(ui(QT_TRANSLATE_NOOP("MainWindow", "[ ここにファイルをドロップ(複数可) ]")));
    Panel11->setCursor(Qt::CrossCursor);
    setHint(Panel11, QT_TRANSLATE_NOOP("MainWindow", " ここにファイルをドロップ(複数可)"));

    // Placed over the list's bottom 20 pixels; showRunEnd shortens the list by this line's height
    // when it shows, and hideRunEnd gives the list its full height back.
    runEndLine = new RunEndLine(Panel1);
    runEndLine->setGeometry(6, 8 + kListHeight - 20, 374, 20);
    runEndLine->onOpenFolder = [](const std::string& folder) { platform::openFolder(folder); };

    L1_00 = makeShadowLabel(Panel1, QT_TRANSLATE_NOOP("MainWindow", "おまかせ-"), QRect(8, 138, 53, 11), controls::taRightJustify);

    // Nine columns, a wide white first one and the rest in pale grey, pink or cyan; the column
    // widths add up to 690, far more than the box's 286.
    C2_00 = makeColumnCombo(Panel1, QRect(64, 134, 286, 19),
                            {{240, platform::clWhite}, {60, kPaleGray}, {60, kPink}, {70, kPink}, {60, kPink},
                             {60, kPink}, {60, kCyan}, {60, kCyan}, {60, kCyan}});
    setHint(C2_00, QT_TRANSLATE_NOOP("MainWindow", " おまかせ設定"));
    // The title row is set after the columns exist.
    C2_00->setTitleRow(true); // row 0: the column titles
    controls::linkLabel(L1_00, C2_00);
    C2_00->OnChange = platform::guarded([this](QObject* sender) { C2_00Change(sender); });

    // As wide as the space beside the preset list allows: twenty pixels clipped the caption.
    Button5 = makeFadeButton(Panel1, "Del", QRect(352, 128, 28, 18), QT_TRANSLATE_NOOP("MainWindow", " 一覧をｸﾘｱ"), platform::gothicFont(11), platform::clSilver,
                             false, 1);
    nameByHint(Button5);

    // Built with two columns and hidden straight away.
    C2_04 = makeColumnCombo(Panel1, QRect(204, 126, 132, 19), {{112, platform::clWhite}, {160, kPaleGray}});
    setHint(C2_04, QT_TRANSLATE_NOOP("MainWindow", " 動画のｺｰﾃﾞｯｸ"));
    C2_04->hide();
}

void TMainForm1::buildValuePanel()
{
    Panel5 = makeContentPanel(this, QRect(16, 196, 366, 260));

    // A default-constructed settings object gives each bar its starting value.
    const convert::EncodingSettings designValues;
    DigitBar1 = makeDigitBar(Panel5, 24, convert::kFrameRateRange, designValues.frameRate, kPink, QT_TRANSLATE_NOOP("MainWindow", " 動画のﾌﾚｰﾑﾚｰﾄ"));
    DigitBar2 = makeDigitBar(Panel5, 104, convert::kVideoBitRateRange, designValues.videoBitRate, kPink, QT_TRANSLATE_NOOP("MainWindow", " 動画のﾋﾞｯﾄﾚｰﾄ"));
    DigitBar3 = makeDigitBar(Panel5, 300, convert::kAudioBitRateRange, designValues.audioBitRate, kCyan, QT_TRANSLATE_NOOP("MainWindow", " 音声のﾋﾞｯﾄﾚｰﾄ"));

    // A vertical line at x 168 separating the two video bars on its left from the sample rate
    // slider and audio bar on its right.
    Bevel1 = new controls::BevelLine(Panel5);
    Bevel1->setGeometry(168, 16, 4, 173);

    auto* sampleRates = new controls::NamedPositionSlider(Qt::Vertical, Panel5);
    TrackBar1 = sampleRates;
    TrackBar1->setGeometry(224, 8, 40, 160);
    // Each position is an index into kSampleRates, so the slider has one position per rate; the
    // start value 1 selects the second entry.
    TrackBar1->setRange(0, int(convert::kSampleRates.size()) - 1);
    TrackBar1->setInvertedAppearance(true); // index 0 at the top
    // With both the appearance and the controls inverted, the arrow keys and the wheel move the
    // handle the way it looks on screen while index 0 stays at the top.
    TrackBar1->setInvertedControls(true);
    TrackBar1->setTickPosition(QSlider::TicksLeft);
    TrackBar1->setTickInterval(1);
    TrackBar1->setPageStep(1);
    TrackBar1->setValue(1);
    TrackBar1->setCursor(Qt::PointingHandCursor);
    setHint(TrackBar1, QT_TRANSLATE_NOOP("MainWindow", " 音声のｻﾝﾌﾟﾙﾚｰﾄ"));

    const QFont small = platform::gothicFont(11);
    // Five captions in index order, top to bottom; the same texts give the slider's spoken
    // position names and the labels beside it.
    const char* const rateCaptions[] = {"48000Hz", "44100Hz", "22050Hz", "11025Hz", "8000Hz"};
    QStringList rateTexts;
    for (const char* caption : rateCaptions)
        rateTexts.push_back(QString::fromUtf8(caption));
    sampleRates->setPositionNames(rateTexts);
    // Hand-placed tops for the five rate labels; each label's right edge is x 224, the slider's
    // left edge.
    const int rateTops[] = {18, 50, 84, 116, 148};
    for (int i = 0; i < 5; ++i)
        SampleRateLabels.push_back(makeRightAlignedLabel(Panel5, rateCaptions[i], 224, rateTops[i], small, kTextGray));

    // Left-justified and sized to their text.
    L2_03_01 = makeShadowLabel(Panel5, QT_TRANSLATE_NOOP("MainWindow", "動画ﾌﾚｰﾑﾚｰﾄ"), QRect(8, 172, 0, 0), controls::taLeftJustify);
    ShadowLabel4 = makeShadowLabel(Panel5, QT_TRANSLATE_NOOP("MainWindow", "動画ﾋﾞｯﾄﾚｰﾄ"), QRect(92, 172, 0, 0), controls::taLeftJustify);
    ShadowLabel5 = makeShadowLabel(Panel5, QT_TRANSLATE_NOOP("MainWindow", "音声ｻﾝﾌﾟﾙﾚｰﾄ"), QRect(184, 172, 0, 0), controls::taLeftJustify);
    ShadowLabel6 = makeShadowLabel(Panel5, QT_TRANSLATE_NOOP("MainWindow", "音声ﾋﾞｯﾄﾚｰﾄ"), QRect(288, 172, 0, 0), controls::taLeftJustify);
    ShadowLabel2 = makeShadowLabel(Panel5, "(fps)", QRect(32, 184, 0, 0), controls::taLeftJustify);
    ShadowLabel7 = makeShadowLabel(Panel5, "(kbps)", QRect(108, 184, 0, 0), controls::taLeftJustify);
    ShadowLabel8 = makeShadowLabel(Panel5, "(Hz)", QRect(212, 184, 0, 0), controls::taLeftJustify);
    ShadowLabel9 = makeShadowLabel(Panel5, "(kbps)", QRect(304, 184, 0, 0), controls::taLeftJustify);
    // Each value is read with its caption and unit, and says its unit on every change.
    for (const auto& [control, caption, unit] : {std::tuple<QWidget*, QWidget*, QWidget*>{DigitBar1, L2_03_01, ShadowLabel2},
                                                 {DigitBar2, ShadowLabel4, ShadowLabel7},
                                                 {TrackBar1, ShadowLabel5, ShadowLabel8},
                                                 {DigitBar3, ShadowLabel6, ShadowLabel9}}) {
        controls::linkLabel(caption, control);
        controls::linkLabel(unit, control);
    }
    // The sample rate slider gets no unit here; the position names it reads already end in "Hz".
    controls::setValueUnit(DigitBar1, QStringLiteral("fps"));
    controls::setValueUnit(DigitBar2, QStringLiteral("kbps"));
    controls::setValueUnit(DigitBar3, QStringLiteral("kbps"));

    Bevel2 = new controls::BevelLine(Panel5);
    Bevel2->setGeometry(8, 201, 345, 4);

    const QFont tiny = platform::gothicFont(9);
    // Starting right edges for the frame size labels, read by index of kFrameSizes, so the table
    // has to cover every size; centreApart moves them along the row afterwards and keeps only
    // their top, 212.
    const int sizeRights[] = {72, 114, 156, 197, 239, 280, 322, 362};
    for (std::size_t i = 0; i < convert::kFrameSizes.size(); ++i)
        FrameSizeLabels.push_back(makeRightAlignedLabel(Panel5, std::string(convert::kFrameSizes[i].name).c_str(), sizeRights[i], 212, tiny, kTextGray));

    ShadowLabel3 = makeShadowLabel(Panel5, QT_TRANSLATE_NOOP("MainWindow", "ｻｲｽﾞ-"), QRect(8, 236, 34, 11), controls::taRightJustify);

    auto* frameSizes = new controls::NamedPositionSlider(Qt::Horizontal, Panel5);
    TrackBar2 = frameSizes;
    TrackBar2->setGeometry(44, 220, 313, 30);
    // One position per frame size, indexing kFrameSizes the same way the labels above do; the
    // start value 1 selects the second size.
    TrackBar2->setRange(0, int(convert::kFrameSizes.size()) - 1);
    TrackBar2->setTickPosition(QSlider::TicksAbove);
    TrackBar2->setTickInterval(1);
    TrackBar2->setPageStep(1);
    TrackBar2->setValue(1);
    TrackBar2->setCursor(Qt::PointingHandCursor);
    setHint(TrackBar2, QT_TRANSLATE_NOOP("MainWindow", " 動画のｻｲｽﾞ"));
    QStringList sizeTexts;
    for (const auto& size : convert::kFrameSizes)
        sizeTexts.push_back(QString::fromUtf8(size.name.data(), qsizetype(size.name.size())));
    frameSizes->setPositionNames(sizeTexts);
    controls::linkLabel(ShadowLabel3, TrackBar2);

    // Tick centres depend on the slider's final geometry and range, so they are measured only
    // after both are set.
    std::vector<int> ticks;
    for (int value = TrackBar2->minimum(); value <= TrackBar2->maximum(); ++value)
        ticks.push_back(tickCentre(*TrackBar2, value));
    // The labels are kept between x 8 and four pixels short of the panel's right edge, 362.
    centreApart(FrameSizeLabels, ticks, 8, Panel5->width() - 4);
}

void TMainForm1::buildDestinationPanel()
{
    Panel3 = makeContentPanel(this, QRect(6, 462, 386, 98));

    L1_01 = makeShadowLabel(Panel3, QT_TRANSLATE_NOOP("MainWindow", "保存先-"), QRect(8, 12, 43, 11), controls::taRightJustify);

    C1_03 = new controls::TLMDBrowseEdit(Panel3);
    C1_03->setGeometry(54, 8, 326, 19);
    C1_03->setCursor(Qt::PointingHandCursor);
    C1_03->setFont(platform::gothicFont(11));
    setTextColor(C1_03, kTextGray);
    setHint(C1_03, QT_TRANSLATE_NOOP("MainWindow", " 保存先のﾌｫﾙﾀﾞ"));
    nameByHint(C1_03); // the hint changes to the folder itself; the folder is the field's value
    C1_03->Bevel().SetMode(controls::bmWindows);
    C1_03->Caret().SetBlinkRate(200);
    // The field's start-with-last setting is turned on here.
    C1_03->SetStartWithLast(true);
    C1_03->OnChange = platform::guarded([this](QObject* sender) { C1_03Change(sender); });
    C1_03->OnCommit = platform::guarded([this](QObject*) { commitDestination(); });
    // The browse button is named for a screen reader separately from the field itself.
    C1_03->CustomButtons()[0].setAccessibleName(ui(QT_TRANSLATE_NOOP("MainWindow", "保存先のフォルダを選ぶ")));
    controls::linkLabel(L1_01, C1_03);

    CheckBox1 = new QCheckBox(ui(QT_TRANSLATE_NOOP("MainWindow", "2パスエンコード(変換時間2倍)")), Panel3);
    CheckBox1->setGeometry(54, 32, 180, 12);
    CheckBox1->setFont(platform::gothicFont(12));
    setTextColor(CheckBox1, kTextGray);
    CheckBox1->setCursor(Qt::PointingHandCursor);
    setHint(CheckBox1, QT_TRANSLATE_NOOP("MainWindow", " 2ﾊﾟｽｴﾝｺｰﾄﾞの有無"));

    // Hidden, but still connected below: both visible start buttons reach the run through its
    // click handler.
    Button0 = makeButton(Panel3, QT_TRANSLATE_NOOP("MainWindow", "変換"), QRect(292, 32, 75, 17), nullptr);
    Button0->hide();

    const QFont startFont = platform::gothicFont(12, true);
    Button10 = makeFadeButton(Panel3, QT_TRANSLATE_NOOP("MainWindow", "[ 変換開始 ]"), QRect(20, 52, 172, 40), QT_TRANSLATE_NOOP("MainWindow", " 変換後⇒ﾌｧｲﾙ保存"), startFont, platform::clSilver, false, 2);
    Button11 = makeFadeButton(Panel3, QT_TRANSLATE_NOOP("MainWindow", "[ 変換後 ライブラリ登録 ]"), QRect(198, 52, 172, 40), QT_TRANSLATE_NOOP("MainWindow", " 変換後⇒ライブラリ登録"), startFont,
                              platform::clSilver, false, 2);
    // Both start buttons begin disabled; showListState enables them once the list has entries.
    Button10->setEnabled(false);
    Button11->setEnabled(false);
    connect(Button0, &QPushButton::clicked, this, platform::guarded([this] { Button0Click(Button0); }));
    connect(Button10, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button10Click(Button10); }));
    connect(Button11, &controls::TPCVFadeButton::clicked, this, platform::guarded([this] { Button11Click(Button11); }));
}

void TMainForm1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The black fill shows only where nothing below covers it.
    painter.fillRect(rect(), Qt::black);
    const QColor silver = platform::toQColor(platform::clSilver);
    // The title strip, the white frame with its gray border, and the silver shadows of the three panels.
    painter.fillRect(QRect(0, 0, 400, 25), silver);
    // The grey rectangle starts two pixels above the strip's bottom and the white one is inset two
    // pixels on the left, right and bottom, leaving a grey border; its top two rows form the line
    // under the strip.
    painter.fillRect(QRect(0, 23, 400, 547), platform::toQColor(platform::clGray));
    painter.fillRect(QRect(2, 25, 396, 543), Qt::white);
    // Each shadow is its panel's rectangle moved two pixels right and down: Panel1 at (6, 30),
    // Panel5 at (16, 196) and Panel3 at (6, 462).
    painter.fillRect(QRect(8, 32, 386, 160), silver);
    painter.fillRect(QRect(18, 198, 366, 260), silver);
    painter.fillRect(QRect(8, 464, 386, 98), silver);
}

} // namespace windows
