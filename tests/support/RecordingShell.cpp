/*
 * Stands in for the platform shell while alive: each call is recorded in public vectors, and
 * answers for dialogs and questions come from queues the test fills, taken from the front, with
 * cancel or no when a queue runs dry.
 */
#include "tests/support/RecordingShell.h"

#include <QCoreApplication>
#include <QTimer>

RecordingShell::RecordingShell() { platform::setShell(this); }

RecordingShell::~RecordingShell() { platform::setShell(nullptr); }

void RecordingShell::messageBox(const std::string& title, const std::string& text, platform::BoxIcon icon)
{
    boxes.push_back({title, text, icon});
    events.push_back("box:" + text);
}

bool RecordingShell::question(const std::string& title, const std::string& text, const std::string& yes, const std::string& no)
{
    boxes.push_back({title, text, platform::BoxIcon::None});
    events.push_back("ask:" + text + " [" + yes + "|" + no + "]");
    // Runs before the answer is taken, so it sees the program while the question is open and may
    // still change questionAnswers.
    if (whileAsked)
        whileAsked();
    if (questionAnswers.empty())
        return false;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

void RecordingShell::beep()
{
    ++beeps;
    events.emplace_back("beep");
}

std::optional<std::string> RecordingShell::chooseFolder(QWidget* parent, const std::string& title,
                                                       const std::string& startFolder, const FolderDialogOpened& opened)
{
    folderDialogStarts.push_back(startFolder);
    folderDialogTitles.push_back(title);
    folderDialogParents.push_back(parent);
    if (opened && folderDialogStandIn)
        opened(*folderDialogStandIn);
    events.push_back("folder:" + startFolder);
    if (folderAnswers.empty())
        return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

std::vector<std::string> RecordingShell::chooseFiles(QWidget*, const std::string&, const std::string& startFolder)
{
    fileDialogStarts.push_back(startFolder);
    events.push_back("files:" + startFolder);
    if (fileAnswers.empty())
        return {};
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

bool RecordingShell::openDocument(const std::string& pathOrUrl, const std::function<void()>& failedLater)
{
    opened.push_back(pathOrUrl);
    events.push_back("open:" + pathOrUrl);
    // The zero-delay timer fires from the event loop after this returns true, so the caller first
    // sees success and then the later failure.
    if (canOpen && !opensLater)
        QTimer::singleShot(0, qApp, [failedLater] { failedLater(); });
    return canOpen;
}

void RecordingShell::notify(const std::string& summary, const std::string& body, const platform::NotificationAction& action)
{
    notifications.push_back(summary + "\n" + body);
    // Only the latest action is kept, and notifications stay out of events.
    notificationAction = action;
}
