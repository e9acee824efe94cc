/*
 * Loads a picture from a URL and paints it cropped to a centred circle. A new source first cancels
 * the running download and clears the picture, then load() picks a path by scheme: files,
 * resources, data URLs and image providers are decoded at once, while http(s) finishes later
 * through the reply's signals. The results pass through bounded() to setImage(), which schedules
 * the repaint and reports readiness. A failure leaves the item empty and not ready.
 */
#include "ui/round_image.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace velstrom {

namespace {
// Avatars are small; a larger picture is not kept whole.
constexpr int kMaxSide = 512;
// 16 MiB, checked only for network downloads.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

QImage bounded(QImage image)
{
    // Expanding makes the shorter side 512 and lets the longer one exceed it: 2048x1024 becomes
    // 1024x512. The circle crops to a square, so the shorter side sets the sharpness.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image;
}
} // namespace

RoundImage::RoundImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RoundImage::~RoundImage()
{
    // The reply belongs to the engine's network manager and would otherwise go on downloading
    // after the item is gone.
    if (m_reply)
        m_reply->abort();
}

void RoundImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    // While QML is still creating the item the URL is only stored; componentComplete() then loads
    // once.
    if (isComponentComplete())
        load();
}

void RoundImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void RoundImage::load()
{
    if (m_reply) {
        // Aborting makes the reply finish with an error, so its handler frees it without setting a
        // picture.
        m_reply->abort();
        m_reply.clear();
    }
    // Cleared before loading, so the old avatar never stands in for the new source and `ready`
    // drops until the new picture arrives.
    setImage({});
    if (m_source.isEmpty())
        return;
    const QString scheme = m_source.scheme();
    if (m_source.isLocalFile() || scheme == QStringLiteral("qrc")) {
        // QImage reads resources by a ":" path: qrc:/icons/a.png becomes :/icons/a.png.
        const QString path = m_source.isLocalFile() ? m_source.toLocalFile() : u':' + m_source.path();
        setImage(bounded(QImage(path)));
        return;
    }
    if (scheme == QStringLiteral("data")) {
        // data:[<type>][;base64],<payload>, as a picture being uploaded is shown.
        const QByteArray encoded = m_source.toEncoded();
        const qsizetype comma = encoded.indexOf(',');
        if (comma < 0)
            return;
        const QByteArray payload = encoded.mid(comma + 1);
        // For data:image/png;base64,AAAA the part before the comma ends with ";base64", so AAAA is
        // decoded as Base64; without that ending the payload is percent-decoded.
        const bool base64 = encoded.left(comma).endsWith(";base64");
        setImage(bounded(
            QImage::fromData(base64 ? QByteArray::fromBase64(payload) : QByteArray::fromPercentEncoding(payload))));
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    if (scheme == QStringLiteral("image")) {
        auto *provider = dynamic_cast<QQuickImageProvider *>(engine->imageProvider(m_source.host()));
        if (provider && provider->imageType() == QQmlImageProviderBase::Image) {
            QSize size;
            setImage(bounded(provider->requestImage(m_source.path().mid(1), &size, {})));
        }
        return;
    }
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return;
    QNetworkRequest request(m_source);
    // Follows redirects, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = engine->networkAccessManager()->get(request);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Scheduled before the check below, so a superseded reply is freed too; deletion waits for
        // the event loop, which keeps readAll() valid here.
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply.clear();
        if (reply->error() == QNetworkReply::NoError)
            setImage(bounded(QImage::fromData(reply->readAll())));
    });
}

void RoundImage::setImage(QImage image)
{
    const bool wasReady = ready();
    m_image = std::move(image);
    update();
    // Replacing one picture with another, or nothing with nothing, only repaints.
    if (wasReady != ready())
        Q_EMIT readyChanged();
}

void RoundImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF target = boundingRect();
    const qreal side = qMin(target.width(), target.height());
    if (side <= 0)
        return;
    const QRectF circle(target.center().x() - side / 2, target.center().y() - side / 2, side, side);
    // Cropped to fill the circle, as an avatar is.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    // In a 100x60 item the circle is 60 wide and starts at x 20. A 300x200 picture is fitted to
    // 90x60 and placed at x 5, so 15 is cut off on each side.
    const QRectF placed(circle.center().x() - fitted.width() / 2, circle.center().y() - fitted.height() / 2,
        fitted.width(), fitted.height());
    QPainterPath clip;
    clip.addEllipse(circle);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(placed, m_image);
}

} // namespace velstrom
