#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <atomic>
#include <functional>

namespace velstrom {

class Clock;

// The stored form of notebooks and cards (JSON maps) and the operations on
// it. New records take their times and ids from the injected clock; ids are
// microseconds since the epoch, kept strictly increasing within a run so two
// records made in the same millisecond never share one. Ids may be drawn from
// several threads at once.
class NotebookModels {
public:
    // Picks an index in [0, bound); the default draws from the global generator.
    using Random = std::function<int(int bound)>;

    static const std::array<qint64, 8> coverPalette;
    static const std::array<qint64, 8> cardPalette;

    explicit NotebookModels(const Clock *clock, Random random = {});

    QString newId();
    QString now() const;
    qint64 nowMs() const;
    QJsonObject newNotebook(const QString &title);
    QJsonObject newTextCard();
    QJsonObject newChecklistCard();
    QJsonObject newItem();

    QJsonArray migrateNotebooks(const QJsonArray &list);
    QJsonObject migrateNotebook(const QJsonObject &notebook);

    // The card maps of "notes", sorted by "order" descending (stable; a
    // missing order counts as 0). Anything but a list gives none.
    static QJsonArray cardsOf(const QJsonObject &notebook);
    static QString cardPreview(const QJsonObject &card);
    static int checklistTotalCount(const QJsonObject &card);
    static int checklistDoneCount(const QJsonObject &card);

    // An id as text: older data holds numbers ("12" for 12, not "12.0").
    static QString idText(const QJsonValue &id);
    // A notebook's id as text; one without an id (foreign or damaged data)
    // gets one derived from its content, the same on every device, which
    // migration then stores.
    static QString notebookId(const QJsonObject &notebook);
    // Text of a field that should be text; numbers and booleans as written, others "".
    static QString text(const QJsonValue &value);
    static bool isChecklist(const QJsonObject &card);
    // A stable text hash (31-based over UTF-16 units, wrapping at 32 bits).
    static qint32 stableHash(const QString &text);
    static qint64 coverColorFor(const QJsonValue &id);

private:
    QJsonObject migrateCard(const QJsonObject &card, int position);
    QJsonArray normalisedItems(const QJsonValue &items);
    QJsonObject newCard(const QString &type, const QString &title);

    const Clock *m_clock;
    Random m_random;
    // Migration runs on a worker thread while the page may create records.
    std::atomic<qint64> m_lastId = 0;
};

} // namespace velstrom
