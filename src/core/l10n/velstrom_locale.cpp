/*
 * Chooses the interface language and keeps three places in step: this object, the language shared
 * through VelstromStrings, and the stored preference. Both load() and setLanguage() reduce their
 * input to a supported code and go through makeCurrent(). Only setLanguage() writes the
 * preference.
 */
#include "core/l10n/velstrom_locale.h"

#include "core/preferences.h"

#include <QLocale>
#include <QRegularExpression>

namespace velstrom {

namespace {

// "ar_SA", "ar-SA" and "ar" all name Arabic.
QString languagePart(const QString &localeName)
{
    // "ar_SA.UTF-8" is cut at the first separator and gives "ar"; a name without one is used
    // whole.
    const qsizetype cut = localeName.indexOf(QRegularExpression(QStringLiteral("[_\\-.@]")));
    return (cut < 0 ? localeName : localeName.left(cut)).toLower();
}

} // namespace

VelstromLocale::VelstromLocale(Preferences *preferences, SystemLanguage systemLanguage, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_systemLanguage(std::move(systemLanguage))
{
}

QString VelstromLocale::systemLocaleLanguage()
{
    return QLocale::system().name();
}

const QStringList &VelstromLocale::supportedLanguages()
{
    static const QStringList languages = {QStringLiteral("en"), QStringLiteral("ar")};
    return languages;
}

bool VelstromLocale::isSupported(const QString &code)
{
    return supportedLanguages().contains(code);
}

void VelstromLocale::load()
{
    const std::optional<QString> stored = m_preferences->string(preferenceKey);
    // The stored code must match exactly; a stored "ar_SA" is passed over for the system language.
    if (stored && isSupported(*stored)) {
        makeCurrent(*stored);
        return;
    }
    const QString system = m_systemLanguage ? languagePart(m_systemLanguage()) : QString();
    makeCurrent(isSupported(system) ? system : QStringLiteral("en"));
}

void VelstromLocale::setLanguage(const QString &code)
{
    const QString used = isSupported(code) ? code : QStringLiteral("en");
    makeCurrent(used);
    m_preferences->setString(preferenceKey, used);
}

void VelstromLocale::makeCurrent(const QString &code)
{
    // Set before the signal, so slots that read VelstromStrings::current() already get the new
    // language.
    VelstromStrings::setCurrentLanguage(code);
    if (code == m_locale)
        return;
    m_locale = code;
    Q_EMIT localeChanged(m_locale);
}

} // namespace velstrom
