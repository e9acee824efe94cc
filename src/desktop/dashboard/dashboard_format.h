#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// Figures of the stats panel for QML.
class DashboardFormat final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString cpuTemp(const QVariantMap &stats);
    Q_INVOKABLE static QString temp(const QVariant &value);
    Q_INVOKABLE static QString gaugeColor(double percent);
};

} // namespace velstrom
