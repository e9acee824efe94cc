/*
 * Paints a live model's current frame through Qt Quick's scene graph. The model's frameChanged
 * signal schedules a repaint, and updatePaintNode() then pulls the frame and its serial from the
 * model. In the other direction, setSource() and geometryChange() tell the model the item's size
 * in device pixels. m_drawnSerial names the frame held by the texture, so a mere resize moves the
 * rectangle without a new upload.
 */
#include "phonelink/phone_frame_item.h"

#include "phonelink/phone_live_frame_model.h"
#include "phonelink/phone_live_rules.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

namespace velstrom {

PhoneFrameItem::PhoneFrameItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void PhoneFrameItem::setSource(PhoneLiveFrameModel *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &PhoneLiveFrameModel::frameChanged, this, &QQuickItem::update);
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        m_source->setDisplaySize((size() * ratio).toSize());
    }
    // A serial says nothing across two models, so the old one is forgotten.
    m_drawnSerial = 0;
    update();
    Q_EMIT sourceChanged();
}

void PhoneFrameItem::geometryChange(const QRectF &next, const QRectF &previous)
{
    QQuickItem::geometryChange(next, previous);
    if (m_source) {
        // An item of 400x300 at a ratio of 1.5 reports 600x450.
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        m_source->setDisplaySize((next.size() * ratio).toSize());
    }
    update();
}

QSGNode *PhoneFrameItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGSimpleTextureNode *>(old);
    const QImage frame = m_source ? m_source->frame() : QImage();
    if (frame.isNull()) {
        delete node;
        return nullptr;
    }
    const quint64 serial = m_source->frameSerial();
    if (!node) {
        node = new QSGSimpleTextureNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_drawnSerial = 0;
    }
    if (serial != m_drawnSerial || !node->texture()) {
        // The old texture is released only when the new one is in place.
        node->setTexture(window()->createTextureFromImage(frame));
        m_drawnSerial = serial;
        ++m_framesDrawn;
        // This method can run on the render thread; the queued call sends the signal from the
        // item's own thread.
        QMetaObject::invokeMethod(this, &PhoneFrameItem::framesDrawnChanged, Qt::QueuedConnection);
    }
    // Fitted by the frame's own proportions; the picture may be a reduced decode.
    const QSizeF frameSize = m_source->frameSize().isEmpty() ? QSizeF(frame.size()) : m_source->frameSize();
    const QSizeF fitted = PhoneLiveRules::containSize(size(), frameSize);
    // Half the spare space goes on either side: a 400x200 picture in a 400x300 item starts at (0,
    // 50).
    node->setRect(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted));
    return node;
}

} // namespace velstrom
