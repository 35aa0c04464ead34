#include "gui/platform/DesktopNotification.h"

#include "core/platform/Text.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include <map>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
// How long the notification stays, in milliseconds (-1 would leave it to the server).
constexpr int kShownMs = 10000;
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The action a click on the notification itself sends.
const QString kDefaultAction = QStringLiteral("default");

// The actions of the notifications still shown, by the id the service gave them; the service says on
// the bus which one the user pressed, and when a notification went.
class NotificationActions : public QObject {
    Q_OBJECT

public:
    static NotificationActions& instance()
    {
        static NotificationActions actions;
        return actions;
    }

    void add(uint id, std::function<void()> run) { pending_[id] = std::move(run); }

public Q_SLOTS:
    void invoked(uint id, const QString&)
    {
        const auto found = pending_.find(id);
        if (found == pending_.end())
            return;
        const auto run = found->second;
        pending_.erase(found);
        run();
    }
    void closed(uint id, uint) { pending_.erase(id); }

private:
    NotificationActions()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(invoked(uint, QString)));
        bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
    }

    std::map<uint, std::function<void()>> pending_;
};

// How long a service may take to say whether it reads markup.
constexpr int kCapabilitiesWaitMs = 1000;

// The body as the service is to show it: as written. Markup would change only a text holding '<', '>' or
// '&' (a folder may be called "<b>x</b>"); only then is the service asked whether it reads markup in
// bodies, and for one that does the text is escaped.
QString plainBody(QDBusConnection& bus, const std::string& body)
{
    const QString text = qs(body);
    if (!text.contains(u'<') && !text.contains(u'>') && !text.contains(u'&'))
        return text;
    const QDBusReply<QStringList> capabilities = bus.call(
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities")), QDBus::Block, kCapabilitiesWaitMs);
    return capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")) ? text.toHtmlEscaped() : text;
}

} // namespace

bool notifyDesktop(const std::string& summary, const std::string& body, const NotificationAction& action)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Neither running nor startable: nobody would answer.
    QDBusConnectionInterface* names = bus.interface();
    if (names && !names->isServiceRegistered(kService).value() && !names->activatableServiceNames().value().contains(kService))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QStringList actions;
    if (action.run)
        actions << kDefaultAction << qs(action.label) << QStringLiteral("open") << qs(action.label);
    call << QStringLiteral("Velmora") << 0u << QStringLiteral("video-x-generic") << qs(summary) << plainBody(bus, body) << actions
         << QVariantMap() << kShownMs;
    if (!action.run)
        return bus.send(call);
    // The id comes back later; the program does not wait for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &NotificationActions::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [run = action.run](QDBusPendingCallWatcher* answered) {
        const QDBusPendingReply<uint> reply = *answered;
        if (reply.isValid())
            NotificationActions::instance().add(reply.value(), run);
        answered->deleteLater();
    });
    return true;
}

} // namespace platform

#include "DesktopNotification.moc"
