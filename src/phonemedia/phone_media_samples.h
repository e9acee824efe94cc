#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velstrom::PhoneMediaSamples {

// What the screenshot tour shows on the SMS, calls and photos panels.
QList<QJsonObject> messages(const QDateTime &now);
QList<QJsonObject> calls(const QDateTime &now);
QList<QJsonObject> gallery(int count);
QList<QJsonObject> saved();
// Puts pictures for the gallery's and the saved photos' ids into the cache,
// so the tour's tiles show them without a phone.
void writePictures(const QString &cacheFolder, int galleryCount);

} // namespace velstrom::PhoneMediaSamples
