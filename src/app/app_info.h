#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

// Facts about this build and run for the views: version label and the agent base.
class AppInfo final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    Q_PROPERTY(QString localAgentBase READ localAgentBase CONSTANT)
    Q_PROPERTY(bool firstFrameShown READ firstFrameShown NOTIFY firstFrameShownChanged)

public:
    explicit AppInfo(QString localAgentBase, QObject *parent = nullptr);

    // The instance the composition root made; QML receives this one.
    static void setInstance(AppInfo *instance);
    static AppInfo *create(QQmlEngine *, QJSEngine *);

    QString versionLabel() const;
    QString localAgentBase() const { return m_localAgentBase; }
    bool firstFrameShown() const { return m_firstFrameShown; }
    void markFirstFrameShown();

Q_SIGNALS:
    void firstFrameShownChanged();

private:
    QString m_localAgentBase;
    bool m_firstFrameShown = false;
};

} // namespace velstrom
