#pragma once

#include "core/l10n/velstrom_strings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace velstrom {

class Preferences;

// Holds the current interface language and the user's choice of it.
class VelstromLocale final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)

public:
    // Answers the operating system's language, e.g. "ar" or "fr_CA".
    using SystemLanguage = std::function<QString()>;

    static inline const QString preferenceKey = QStringLiteral("velstrom_locale");

    explicit VelstromLocale(
        Preferences *preferences, SystemLanguage systemLanguage = systemLocaleLanguage, QObject *parent = nullptr);

    static QString systemLocaleLanguage();
    static const QStringList &supportedLanguages();
    static bool isSupported(const QString &code);

    QString locale() const { return m_locale; }
    VelstromStrings strings() const { return VelstromStrings::forLanguage(m_locale); }

    // The stored choice, else the system language, else English. Writes nothing.
    void load();
    // Switches at once, then remembers the choice; unsupported codes mean English.
    void setLanguage(const QString &code);

Q_SIGNALS:
    void localeChanged(const QString &code);

private:
    void makeCurrent(const QString &code);

    Preferences *m_preferences;
    SystemLanguage m_systemLanguage;
    QString m_locale = QStringLiteral("en");
};

} // namespace velstrom
