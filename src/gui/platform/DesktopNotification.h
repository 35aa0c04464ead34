#pragma once
// A desktop notification (the freedesktop notification service on the session bus), for news the user
// may miss while another window is in front. Sent without waiting: when no bus or no service answers,
// nothing happens.

#include <string>

namespace platform {

// True when the message could be handed to the session bus.
bool notifyDesktop(const std::string& summary, const std::string& body);

} // namespace platform
