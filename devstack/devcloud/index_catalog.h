#pragma once

#include "document_query.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velstrom::devcloud {

// The composite indexes of the development project. Like production, a query
// that orders or ranges over one field while also filtering or ordering on
// others needs a composite index; equality-only queries and one-field
// queries are served by the automatic single-field indexes.
class IndexCatalog {
public:
    // One entry of firestore.indexes.json: {"collectionGroup","queryScope"?,
    // "fields":[{"fieldPath","order"|"arrayConfig"}]}. An error text when refused.
    std::optional<QString> add(const QJsonObject &index);
    void clear() { m_indexes.clear(); }

    // The index the query would need, in the same form, when none serves it.
    std::optional<QJsonObject> missingIndex(const DocumentQuery &query) const;

private:
    struct Field {
        QString path;
        QString mode; // "ASCENDING", "DESCENDING" or "CONTAINS"
    };
    struct Index {
        QString collectionGroup;
        bool collectionGroupScope = false;
        QList<Field> fields;
    };
    static QJsonObject toJson(const Index &index);
    static bool serves(const Index &index, const Index &needed, qsizetype orderedCount);

    QList<Index> m_indexes;
};

} // namespace velstrom::devcloud
