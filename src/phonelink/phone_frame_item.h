#pragma once

#include "phonelink/phone_live_frame_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// Draws the live model's latest frame fitted inside the item ("contain",
// centred). A new frame swaps the texture in place: the previous picture stays
// until the next one is ready, so there is never a blank between frames.
class PhoneFrameItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velstrom::PhoneLiveFrameModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)
public:
    explicit PhoneFrameItem(QQuickItem *parent = nullptr);

    PhoneLiveFrameModel *source() const { return m_source; }
    void setSource(PhoneLiveFrameModel *source);
    int framesDrawn() const { return m_framesDrawn; }

Q_SIGNALS:
    void sourceChanged();
    void framesDrawnChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    QPointer<PhoneLiveFrameModel> m_source;
    quint64 m_drawnSerial = 0;
    int m_framesDrawn = 0;
};

} // namespace velstrom
