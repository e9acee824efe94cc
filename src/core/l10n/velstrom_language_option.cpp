/*
 * Holds the fixed list of languages a user can pick from and turns an entry into a string-keyed
 * map for generic consumers.
 */
#include "core/l10n/velstrom_language_option.h"

namespace velstrom {

const QList<VelstromLanguageOption> &VelstromLanguageOption::all()
{
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const QList<VelstromLanguageOption> options = {
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("🇬🇧")},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("العربية"), QStringLiteral("🇸🇦")},
    };
    return options;
}

QVariantMap VelstromLanguageOption::toVariantMap() const
{
    return {
        {QStringLiteral("code"), code},
        {QStringLiteral("englishName"), englishName},
        {QStringLiteral("nativeName"), nativeName},
        {QStringLiteral("flag"), flag},
    };
}

} // namespace velstrom
