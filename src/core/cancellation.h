#pragma once

#include <QObject>

namespace velstrom {

// A user's "stop" for work under way. Whoever runs the work watches it; an
// HTTP exchange given one is cut off the moment it fires, even while the
// peer has stopped reading.
class Cancellation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY cancelledChanged)
public:
    explicit Cancellation(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    bool cancelled() const { return m_cancelled; }

    Q_INVOKABLE void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelledChanged();
    }

Q_SIGNALS:
    void cancelledChanged();

private:
    bool m_cancelled = false;
};

} // namespace velstrom
