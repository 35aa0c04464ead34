#pragma once
// TLMDCustomEdit: the single-line field as it is drawn: frame, text scrolled to keep the caret in view,
// selection, caret, password character and case conversion, and a row of buttons at its right end.

#include "gui/controls/browse/BaseEdit.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace controls {

enum LetterCase { ecNormal, ecUpperCase, ecLowerCase };
enum GlyphKind { gkNone, gkFolder };
enum UserButtonStyle { ubsIntegrated };

// One button inside the field's frame, right of the text.
class TLMDSpecialButton {
public:
    int Width() const { return width_; }
    void SetWidth(int value) { width_ = value; }
    GlyphKind Glyph() const { return glyph_; }
    void SetGlyph(GlyphKind value) { glyph_ = value; }
    UserButtonStyle Style() const { return style_; }
    void SetStyle(UserButtonStyle value) { style_ = value; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    // What a screen reader calls the button (its glyph says nothing read aloud).
    const QString& accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& name) { accessibleName_ = name; }

    // sender: the edit; index: the button's place in the row.
    std::function<void(QObject* sender, int index)> OnClick;

private:
    int width_ = 18;
    GlyphKind glyph_ = gkNone;
    UserButtonStyle style_ = ubsIntegrated;
    bool enabled_ = true;
    QString accessibleName_;
};

class TLMDSpecialButtons {
public:
    TLMDSpecialButton& Add();
    int Count() const { return int(buttons_.size()); }
    TLMDSpecialButton& operator[](int index) { return *buttons_[std::size_t(index)]; }
    const TLMDSpecialButton& operator[](int index) const { return *buttons_[std::size_t(index)]; }
    int totalWidth() const;

private:
    std::vector<std::unique_ptr<TLMDSpecialButton>> buttons_;
};

class TLMDCustomEdit : public TLMDBaseEdit {
    Q_OBJECT
    using base = TLMDBaseEdit;

public:
    explicit TLMDCustomEdit(QWidget* parent = nullptr);

    LetterCase CharCase() const { return charCase_; }
    void SetCharCase(LetterCase value) { charCase_ = value; }
    // '\0' = none.
    char32_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char32_t value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value) { hideSelection_ = value; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    // Kept for the window descriptions; Linux text has no OEM code page to pass through.
    bool OEMConvert() const { return oemConvert_; }
    void SetOEMConvert(bool value) { oemConvert_ = value; }
    TLMDSpecialButtons& CustomButtons() { return buttons_; }
    const TLMDSpecialButtons& CustomButtons() const { return buttons_; }

    // Inside the frame, less the buttons' total width + 1 at the right.
    QRect PaintRect() const;
    // The text's own area: one pixel inside the paint area.
    QRect TextRect() const;
    QRect ButtonRect(int index) const;
    // Presses a button as a click does (a key or a screen reader): nothing when it is disabled.
    void ClickButton(int index);
    int ScrollOffset() const { return scroll_; }

    // The one drawing entry point: the field into any painter, as paintEvent puts it on the screen.
    void Paint(QPainter& painter) const;

protected:
    std::size_t PositionAt(int x) const override;
    int PositionX(std::size_t position) const override;
    void ScrollToCaret() override;
    std::string PrepareTyped(std::string_view text) const override;
    bool ConcealsText() const override { return passwordChar_ != 0; }

    void paintEvent(QPaintEvent* event) override;
    // Alt+Down and F4 press the first button, as they open a combo box's list.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString displayText(std::size_t bytes) const;
    int textWidth(std::size_t bytes) const;
    int buttonAt(const QPoint& point) const;
    bool isButtonKey(const QKeyEvent& event) const;
    void drawFrame(QPainter& painter) const;
    void drawText(QPainter& painter) const;
    void drawCaret(QPainter& painter) const;
    void drawButton(QPainter& painter, int index) const;

    LetterCase charCase_ = ecNormal;
    char32_t passwordChar_ = 0;
    bool hideSelection_ = true;
    bool autoSelect_ = false;
    bool oemConvert_ = false;
    TLMDSpecialButtons buttons_;
    int scroll_ = 0;
    int hotButton_ = -1;
    int pressedButton_ = -1;
};

} // namespace controls
