#pragma once
// A plain window that shows a text inside the program (the user's guide, the information), for a desktop
// with nothing to open documents or addresses with. One window per document: asking again brings the
// one already open to the front instead of stacking another on it.

#include <QWidget>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace windows {

class DocumentWindow : public QWidget {
    Q_OBJECT

public:
    // Shows the text under the title, in the window already open under that title if there is one.
    static DocumentWindow& show(QWidget* owner, const QString& title, const QString& text);

    QLabel* note = nullptr;
    QPlainTextEdit* textView = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit DocumentWindow(QWidget* owner);
};

// The text of a UTF-8 file; a line naming the file when it cannot be read.
QString documentText(const std::string& path);

} // namespace windows
