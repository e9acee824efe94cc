#include "platform/single_instance_guard.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace velstrom {

namespace {
const QByteArray focusMessage = "focus\n";
}

SingleInstanceGuard::SingleInstanceGuard(QString name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? defaultName() : std::move(name))
{
    // Only this user may connect, so another account cannot poke our window.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onConnection);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::defaultName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("velstrom-single-instance-") + QString::fromLatin1(hash);
}

bool SingleInstanceGuard::tryBecomePrimary(int connectTimeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(connectTimeoutMs)) {
        probe.write(focusMessage);
        probe.waitForBytesWritten(connectTimeoutMs);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answered: a socket file left by a crashed run must not block us.
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void SingleInstanceGuard::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray data = socket->readAll();
            // Anything but the one known message is ignored.
            if (data.contains(focusMessage))
                Q_EMIT focusRequested();
        });
    }
}

} // namespace velstrom
