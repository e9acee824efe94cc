#pragma once

#include "http_types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velstrom::devcloud {

class DocumentStore;

// One parsed Write of a commit (or of a patch / delete / create call).
struct DocumentWrite {
    enum class Kind { Update, Delete };
    struct Transform {
        QStringList path;
        QString fieldPath;
    };

    Kind kind = Kind::Update;
    QString path; // relative document path
    QJsonObject fields; // normalized
    bool hasMask = false;
    QList<QStringList> mask;
    QList<Transform> serverTimeTransforms;
    std::optional<bool> exists; // currentDocument.exists
    std::optional<qint64> updateTimeUs; // currentDocument.updateTime
};

// Parses writes and applies them inside the caller's SQLite transaction.
class DocumentWriter {
public:
    explicit DocumentWriter(DocumentStore &store);

    // A Write object of the commit body; an error response when malformed.
    static std::optional<HttpServerResponse> parse(const QJsonObject &write, const QString &where, DocumentWrite *out);
    static std::optional<HttpServerResponse> parsePrecondition(const QJsonObject &precondition, DocumentWrite *out);
    // "projects/{p}/databases/(default)/documents/a/b" -> "a/b".
    static std::optional<QString> relativeDocumentPath(const QString &name);

    // Applies one write at `timeUs`; fills the write result or an error.
    std::optional<HttpServerResponse> apply(
        const DocumentWrite &write, qint64 timeUs, const QString &namePrefix, QJsonObject *result);

private:
    DocumentStore &m_store;
};

} // namespace velstrom::devcloud
