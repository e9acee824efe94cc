#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace velstrom::CatalogText {

// The ordinary text form of a JSON value; empty for absent and null.
QString of(const QJsonValue &value);
// The first of `keys` whose text is not empty.
QString firstOf(const QJsonObject &item, std::initializer_list<QLatin1String> keys);

} // namespace velstrom::CatalogText
