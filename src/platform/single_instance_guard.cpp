/*
 * Decides which launch becomes the running instance by trying to connect to a local socket with a
 * shared name. If something answers, the later launch writes newline-ended messages (a focus
 * request, then optionally a question and a link) and gives way; otherwise it starts listening
 * itself. The listening side collects the bytes of a connection, cuts them into lines and turns
 * the recognised ones into signals.
 */
#include "platform/single_instance_guard.h"

#include <QCryptographicHash>
#include <QLocalSocket>

#include <memory>

namespace velstrom {

namespace {
const QByteArray focusMessage = "focus\n";
const QByteArray askPrefix = "ask ";
const QByteArray openPrefix = "open ";
// A focus request and a question fit well within this; anything longer is not ours.
constexpr qsizetype maxMessageBytes = 64 * 1024;
} // namespace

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
    // Both launches must arrive at the same name, so it depends only on the user name; 16 hex
    // digits keep it short and free of characters a socket name might not accept.
    const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("velstrom-single-instance-") + QString::fromLatin1(hash);
}

bool SingleInstanceGuard::tryBecomePrimary(int connectTimeoutMs, const QString &question, const QUrl &link)
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(connectTimeoutMs)) {
        QByteArray message = focusMessage;
        // Base64 contains no newline, so a question of several lines still travels as one message
        // line.
        const QString text = question.trimmed().left(maxQuestionLength);
        if (!text.isEmpty())
            message += askPrefix + text.toUtf8().toBase64() + '\n';
        // The limit counts encoded bytes. A link over it is left out rather than cut, since a
        // shortened address would point elsewhere; the focus request is still sent.
        const QByteArray address = link.toEncoded();
        if (link.isValid() && !address.isEmpty() && address.size() <= maxLinkLength)
            message += openPrefix + address.toBase64() + '\n';
        probe.write(message);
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
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Checked before parsing, so an oversized read is dropped whole. The largest regular
            // message fits: 4000 UTF-16 units are at most 12000 UTF-8 bytes, or 16000 in Base64,
            // and a 2048-byte link becomes 2732.
            if (buffer->size() > maxMessageBytes) {
                socket->abort();
                return;
            }
            // Whole lines only; anything but the known messages is ignored.
            qsizetype end = buffer->indexOf('\n');
            // A read may end mid-line: after "focus\nask aG" the focus request is signalled and
            // "ask aG" stays in the buffer until the rest arrives.
            while (end >= 0) {
                const QByteArray line = buffer->left(end + 1);
                buffer->remove(0, end + 1);
                if (line == focusMessage) {
                    Q_EMIT focusRequested();
                } else if (line.startsWith(askPrefix)) {
                    // The line still carries its newline, which strict decoding would reject,
                    // hence the trim.
                    const auto decoded = QByteArray::fromBase64Encoding(
                        line.mid(askPrefix.size()).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
                    const QString question = QString::fromUtf8(decoded.decoded).trimmed().left(maxQuestionLength);
                    if (decoded && !question.isEmpty())
                        Q_EMIT questionReceived(question);
                } else if (line.startsWith(openPrefix)) {
                    const auto decoded = QByteArray::fromBase64Encoding(
                        line.mid(openPrefix.size()).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
                    // The length limit is applied again on this side, and an address without a
                    // scheme, such as a bare relative path, is ignored.
                    const QUrl link = QUrl::fromEncoded(decoded.decoded, QUrl::StrictMode);
                    if (decoded && decoded.decoded.size() <= maxLinkLength && link.isValid()
                        && !link.scheme().isEmpty())
                        Q_EMIT linkReceived(link);
                }
                end = buffer->indexOf('\n');
            }
        });
    }
}

} // namespace velstrom
