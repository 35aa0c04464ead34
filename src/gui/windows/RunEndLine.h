#pragma once
// The line the main window keeps after a run: how it ended, and a button that opens the destination
// folder. It waits for no answer, so a run that ends while the user is elsewhere is still told when they
// come back; it goes when the list changes or the next run starts.

#include <QWidget>
#include <functional>

class QLabel;

namespace convert {
struct RunEnd;
}
namespace controls {
class TPCVFadeButton;
}

namespace windows {

class RunEndLine : public QWidget {
    Q_OBJECT

public:
    explicit RunEndLine(QWidget* parent);

    // Shows the run's end and announces it to screen readers.
    void showEnd(const convert::RunEnd& end);
    QString text() const;

    // Called with the destination folder when the user asks to open it.
    std::function<void(const std::string& folder)> onOpenFolder;

    QLabel* textLabel = nullptr;
    controls::TPCVFadeButton* openButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string folder_;
};

} // namespace windows
