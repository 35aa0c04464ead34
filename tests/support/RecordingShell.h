#pragma once
// A shell that records boxes, beeps, folder dialogs and opened documents instead of showing them.

#include "gui/platform/Shell.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RecordedBox {
    std::string title;
    std::string text;
    platform::BoxIcon icon;
};

class RecordingShell : public platform::Shell {
public:
    // Installs itself for its lifetime.
    RecordingShell();
    ~RecordingShell() override;

    void messageBox(const std::string& title, const std::string& text, platform::BoxIcon icon) override;
    bool question(const std::string& title, const std::string& text, const std::string& yes, const std::string& no) override;
    void beep() override;
    std::optional<std::string> chooseFolder(QWidget* parent, const std::string& title, const std::string& startFolder,
                                            const FolderDialogOpened& opened) override;
    std::vector<std::string> chooseFiles(QWidget* parent, const std::string& title, const std::string& startFolder) override;
    bool openDocument(const std::string& pathOrUrl, const std::function<void()>& failedLater) override;
    void notify(const std::string& summary, const std::string& body, const platform::NotificationAction& action) override;

    std::vector<RecordedBox> boxes;
    // Every event in order: "beep", "box:<text>", "ask:<text> [<yes>|<no>]", "folder:<start>",
    // "files:<start>", "open:<target>".
    std::vector<std::string> events;
    std::vector<std::string> opened;
    std::vector<std::string> folderDialogStarts;
    std::vector<std::string> folderDialogTitles;
    std::vector<QWidget*> folderDialogParents;
    // When set, handed to the caller's opened-callback as the dialog window (its size counts for placing).
    QWidget* folderDialogStandIn = nullptr;
    // Answers for the folder dialog, taken from the front; an empty answer list means cancel.
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<std::string> fileDialogStarts;
    // Answers for the file dialog, taken from the front; an empty answer or list means cancel.
    std::deque<std::vector<std::string>> fileAnswers;
    int beeps = 0;
    // Answers to questions, taken from the front; none left means the default (no).
    std::deque<bool> questionAnswers;
    // Called while a question waits for its answer, as the user would see the program then.
    std::function<void()> whileAsked;
    // Desktop notifications, "<summary>\n<body>", apart from the events (they depend on which window
    // is active).
    std::vector<std::string> notifications;
    // The button of the last notification.
    platform::NotificationAction notificationAction;
    // What openDocument answers: false stands for a desktop with nothing to open documents with.
    bool canOpen = true;
    // Whether an opener that started then opens the document; false: it fails a moment later, as
    // xdg-open does on a desktop with no program for it.
    bool opensLater = true;
};
