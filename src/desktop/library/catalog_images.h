#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// Picture sources of catalog items: cover and icon URLs, and base64 image
// data (bare or as a data URL) turned into a data URL the image loader reads.
class CatalogImages final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The network cover ("http..."), else "".
    Q_INVOKABLE static QString coverUrl(const QVariantMap &item, bool preferPortrait);
    // The fallback cover picture from "icon"/"icon_url" when it is image data; "" otherwise.
    Q_INVOKABLE static QString coverFallbackData(const QVariantMap &item);
    Q_INVOKABLE static bool hasExecutable(const QVariantMap &item);
    // The app icon: an http URL or a data URL; "" shows the generic symbol.
    Q_INVOKABLE static QString iconSource(const QVariantMap &item);
    Q_INVOKABLE static QString lastPlayed(const QVariant &value);
    Q_INVOKABLE static QString hours(const QVariant &value);
    // Base64 image data after the last ","; "" when it is not valid base64.
    static QString dataUrl(const QString &text);
};

} // namespace velstrom
