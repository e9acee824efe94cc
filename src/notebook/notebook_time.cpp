#include "notebook/notebook_time.h"

#include <QTimeZone>

namespace velstrom {

QString NotebookTime::format(const QDateTime &time)
{
    // The clock has millisecond precision; the stored form carries microseconds.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

qint64 NotebookTime::parseMs(const QString &text)
{
    // Qt reads at most milliseconds: split off the fraction and round it ourselves.
    const qsizetype dot = text.indexOf(u'.');
    const QString base = dot < 0 ? text : text.left(dot);
    QDateTime parsed = QDateTime::fromString(base, Qt::ISODate);
    if (!parsed.isValid())
        return 0;
    if (dot >= 0) {
        QString fraction = text.mid(dot + 1);
        qsizetype digits = 0;
        while (digits < fraction.size() && fraction.at(digits).isDigit())
            ++digits;
        if (digits == 0 || digits != fraction.size())
            return 0;
        fraction = (fraction.left(3) + QStringLiteral("00")).left(3);
        parsed = parsed.addMSecs(fraction.toInt());
    }
    return parsed.toMSecsSinceEpoch();
}

} // namespace velstrom
