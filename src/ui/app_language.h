#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class VelstromLocale;

// The current language for the views: its code, the language list and the
// lookup. QML goes through the Strings singleton, whose tr() re-runs every
// binding that used it when the language changes.
class AppLanguage final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QVariantList options READ options CONSTANT)

public:
    explicit AppLanguage(VelstromLocale *locale, QObject *parent = nullptr);

    static void setInstance(AppLanguage *instance);
    static AppLanguage *create(QQmlEngine *, QJSEngine *);

    QString language() const;
    QVariantList options() const;

    Q_INVOKABLE QString translate(const QString &key, const QVariantMap &params = {}) const;
    Q_INVOKABLE void setLanguage(const QString &code);

Q_SIGNALS:
    void languageChanged();

private:
    QPointer<VelstromLocale> m_locale;
};

} // namespace velstrom
