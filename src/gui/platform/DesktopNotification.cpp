#include "gui/platform/DesktopNotification.h"

#include "core/platform/Text.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
// How long the notification stays, in milliseconds (-1 would leave it to the server).
constexpr int kShownMs = 10000;

} // namespace

bool notifyDesktop(const std::string& summary, const std::string& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Neither running nor startable: nobody would answer.
    QDBusConnectionInterface* names = bus.interface();
    if (names && !names->isServiceRegistered(kService).value() && !names->activatableServiceNames().value().contains(kService))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"), kService,
                                                       QStringLiteral("Notify"));
    call << QStringLiteral("Velmora") << 0u << QStringLiteral("video-x-generic") << qs(summary) << qs(body) << QStringList()
         << QVariantMap() << kShownMs;
    return bus.send(call);
}

} // namespace platform
