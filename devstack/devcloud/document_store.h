#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom::devcloud {

class Database;

struct StoredDocument {
    QString path; // relative: "users/u1/devices/d1"
    QJsonObject fields;
    qint64 createUs = 0;
    qint64 updateUs = 0;
};

// Documents in SQLite, keyed by their path below ".../documents/".
class DocumentStore {
public:
    explicit DocumentStore(Database &db);

    Database &database() { return m_db; }

    // A strictly increasing server time in microseconds.
    qint64 nextTimeUs();

    std::optional<StoredDocument> get(const QString &path) const;
    bool put(const StoredDocument &document);
    bool remove(const QString &path);
    // Documents of one collection (parent "" is the root), or of every
    // collection with that id below the parent.
    QList<StoredDocument> list(const QString &parent, const QString &collectionId, bool allDescendants = false) const;
    QList<StoredDocument> listUnder(const QString &prefix) const;

    // Splits a relative document path; false for an invalid path.
    static bool splitDocumentPath(const QString &path, QString *parent, QString *collection);
    static bool validSegment(const QString &segment);

private:
    Database &m_db;
    qint64 m_lastUs = 0;
};

} // namespace velstrom::devcloud
