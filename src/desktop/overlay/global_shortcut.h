#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace velstrom {

// Ctrl + Shift + H anywhere on the desktop. A backend reports once, maybe
// later, whether it could take the shortcut: registered() or unavailable().
class GlobalShortcut : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual QString name() const = 0;

    // This platform's backends in order of preference, tried one after the other.
    static std::unique_ptr<GlobalShortcut> createNative(QObject *parent = nullptr);

Q_SIGNALS:
    void activated();
    void registered();
    void unavailable(const QString &reason);
};

// Tries its backends in order until one takes the shortcut; when none can,
// it says so in one log line and stays quiet.
class GlobalShortcutChain final : public GlobalShortcut {
    Q_OBJECT
public:
    explicit GlobalShortcutChain(std::vector<std::unique_ptr<GlobalShortcut>> backends, QObject *parent = nullptr);
    ~GlobalShortcutChain() override;

    void start() override;
    QString name() const override;
    // The backend in use, or null while trying or after all failed.
    GlobalShortcut *active() const { return m_active; }

private:
    void tryNext();

    std::vector<std::unique_ptr<GlobalShortcut>> m_backends;
    std::size_t m_next = 0;
    GlobalShortcut *m_active = nullptr;
    QStringList m_reasons;
    bool m_started = false;
};

} // namespace velstrom
