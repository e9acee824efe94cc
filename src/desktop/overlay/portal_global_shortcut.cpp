/*
 * Obtains one global shortcut from the desktop portal over D-Bus, as a chain of asynchronous
 * steps. start checks the bus and the service, probes the interface and asks for a session;
 * onSessionCreated then requests the binding, and onShortcutsBound reports the outcome. The portal
 * answers a request with a Response signal on a separate request object, so the listener is set up
 * before the call is sent. m_done lets only one outcome through, registered or unavailable.
 */
#include "desktop/overlay/portal_global_shortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>

namespace velstrom {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// The field order is the wire format: the string first, then the map, inside one structure. The
// reading operator has to follow the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Registering the type with QtDBus needs a reading operator too, even though this class only sends
// shortcuts.
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// The token becomes the last element of an object path, where only letters, digits and underscores
// are allowed. The random number keeps requests on separate paths.
QString newToken()
{
    return QStringLiteral("velstrom%1").arg(QRandomGenerator::global()->generate());
}

} // namespace

} // namespace velstrom

// The macro specializes a template in the global namespace, so velstrom is closed before it and
// reopened after it.
Q_DECLARE_METATYPE(velstrom::PortalShortcut)

namespace velstrom {

PortalGlobalShortcut::PortalGlobalShortcut(QObject *parent)
    : GlobalShortcut(parent)
{
    // Both the entry and the list must be registered before BindShortcuts is sent; otherwise
    // QtDBus cannot marshal the argument.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    if (!m_session.isEmpty()) {
        // NoBlock sends the message without waiting for a reply, so destruction does not stall on
        // the portal.
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                portalService, m_session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
            QDBus::NoBlock);
    }
}

void PortalGlobalShortcut::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fail(QStringLiteral("no session bus"));
        return;
    }
    // This looks only at names now on the bus and starts nothing. A failed query yields false and
    // is treated like an absent portal.
    if (!bus.interface() || !bus.interface()->isServiceRegistered(portalService).value()) {
        fail(QStringLiteral("no portal service"));
        return;
    }
    // An old portal answers the property read with an error: no such interface.
    QDBusMessage version = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    version << shortcutsInterface << QStringLiteral("version");
    // The call is asynchronous, so a slow portal does not hold up the thread; after 3 seconds the
    // timeout arrives as an error. The version number itself is not examined, only whether the
    // read succeeded.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(version, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            fail(QStringLiteral("no global shortcuts interface"));
            return;
        }
        const QString token = newToken();
        const QString path = requestPath(token);
        // Response can arrive before CreateSession returns, so subscribing afterwards could miss
        // it. The path is therefore predicted from the token that is sent along as handle_token.
        if (!listenForResponse(path, SLOT(onSessionCreated(uint, QVariantMap)))) {
            fail(QStringLiteral("cannot listen for the portal's answer"));
            return;
        }
        QDBusMessage create = QDBusMessage::createMethodCall(
            portalService, portalPath, shortcutsInterface, QStringLiteral("CreateSession"));
        create << QVariantMap {
            {QStringLiteral("handle_token"), token}, {QStringLiteral("session_handle_token"), newToken()}};
        auto *created = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(create, 5000), this);
        // A successful return only means that the request was accepted; the session comes later in
        // onSessionCreated. Only an error is of interest here.
        connect(created, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *c) {
            c->deleteLater();
            if (c->isError())
                fail(c->error().message());
        });
    });
}

// Follows the portal's naming rule for request objects: sender ":1.42" with token "velstrom7"
// gives a path ending in "request/1_42/velstrom7".
QString PortalGlobalShortcut::requestPath(const QString &token) const
{
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1); // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool PortalGlobalShortcut::listenForResponse(const QString &path, const char *slot)
{
    return QDBusConnection::sessionBus().connect(
        portalService, path, requestInterface, QStringLiteral("Response"), this, slot);
}

void PortalGlobalShortcut::onSessionCreated(uint response, const QVariantMap &results)
{
    // A Response that arrives after the call has already timed out is ignored, since unavailable
    // has been reported by then.
    if (m_done)
        return;
    m_session = results.value(QStringLiteral("session_handle")).toString();
    // Zero is the portal's code for success. An empty handle counts as a refusal too, because
    // binding and closing both need the session's path.
    if (response != 0 || m_session.isEmpty()) {
        fail(QStringLiteral("the portal refused a session"));
        return;
    }
    // Connected before the binding is requested, so a press right after it is not lost. The signal
    // comes from the portal's main object, not from the session's path.
    QDBusConnection::sessionBus().connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"),
        this, SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    const QString token = newToken();
    listenForResponse(requestPath(token), SLOT(onShortcutsBound(uint, QVariantMap)));
    // The trigger is only a preference. The desktop may assign other keys, so activation is
    // recognized by the id and not by the keys.
    const QList<PortalShortcut> shortcuts {{shortcutId,
        {{QStringLiteral("description"), QStringLiteral("Show or hide the Velstrom stats overlay")},
            {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+SHIFT+h")}}}};
    QDBusMessage bind = QDBusMessage::createMethodCall(
        portalService, portalPath, shortcutsInterface, QStringLiteral("BindShortcuts"));
    // The session goes out as an object path because a plain string would have a different D-Bus
    // type and not match the method's signature.
    bind << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap {{QStringLiteral("handle_token"), token}};
    auto *bound = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(bind, 5000), this);
    connect(bound, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *c) {
        c->deleteLater();
        if (c->isError())
            fail(c->error().message());
    });
}

void PortalGlobalShortcut::onShortcutsBound(uint response, const QVariantMap &)
{
    if (m_done)
        return;
    if (response != 0) {
        fail(QStringLiteral("the shortcut was not bound"));
        return;
    }
    // Set before the signal, so a later error from the pending call cannot report unavailable as
    // well.
    m_done = true;
    Q_EMIT registered();
}

void PortalGlobalShortcut::onActivated(
    const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
{
    if (session.path() == m_session && id == shortcutId)
        Q_EMIT activated();
}

// The first reason wins: if a timeout is followed by a refusal, listeners hear only of the
// timeout.
void PortalGlobalShortcut::fail(const QString &reason)
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT unavailable(reason);
}

} // namespace velstrom
