/*
 * Gives QML one object for reading, changing and translating the language, passing the work on to
 * a VelstromLocale it does not own. setInstance() has to run before the QML engine calls create().
 */
#include "ui/app_language.h"

#include "core/l10n/velstrom_language_option.h"
#include "core/l10n/velstrom_locale.h"

#include <QJSEngine>

namespace velstrom {

namespace {
// A QPointer becomes null by itself when the instance is destroyed.
QPointer<AppLanguage> s_instance;
}

AppLanguage::AppLanguage(VelstromLocale *locale, QObject *parent)
    : QObject(parent)
    , m_locale(locale)
{
    connect(locale, &VelstromLocale::localeChanged, this, &AppLanguage::languageChanged);
}

void AppLanguage::setInstance(AppLanguage *instance)
{
    s_instance = instance;
}

AppLanguage *AppLanguage::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(s_instance, "AppLanguage::create", "the composition root makes AppLanguage before QML loads");
    // Without this the QML engine could take ownership of the singleton and delete an object that
    // C++ still holds.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString AppLanguage::language() const
{
    // "en" stands in once the locale object is gone, so lookups keep working during shutdown.
    return m_locale ? m_locale->locale() : QStringLiteral("en");
}

QVariantList AppLanguage::options() const
{
    QVariantList list;
    for (const VelstromLanguageOption &option : VelstromLanguageOption::all())
        list.append(option.toVariantMap());
    return list;
}

QString AppLanguage::translate(const QString &key, const QVariantMap &params) const
{
    return VelstromStrings::forLanguage(language()).tr(key, params);
}

void AppLanguage::setLanguage(const QString &code)
{
    if (m_locale)
        m_locale->setLanguage(code);
}

} // namespace velstrom
