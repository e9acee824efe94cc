#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace velstrom {

// One entry of the language picker.
struct VelstromLanguageOption {
    QString code;
    QString englishName;
    QString nativeName;
    QString flag;

    // English first, then Arabic.
    static const QList<VelstromLanguageOption> &all();

    QVariantMap toVariantMap() const;
};

} // namespace velstrom
