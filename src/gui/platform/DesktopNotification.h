#pragma once
// A desktop notification (the freedesktop notification service on the session bus), for news the user
// may miss while another window is in front. Sent without waiting: when no bus or no service answers,
// nothing happens.

#include <functional>
#include <string>

namespace platform {

// A button on the notification, and what pressing it (or the notification itself) does.
struct NotificationAction {
    std::string label;
    std::function<void()> run;
};

// True when the message could be handed to the session bus.
bool notifyDesktop(const std::string& summary, const std::string& body, const NotificationAction& action = {});

} // namespace platform
