#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class QHttpMultiPart;

namespace velstrom {

// A multipart upload to an agent, described before it is sent. Files are
// opened only when the request is built and stream from disk.
struct AgentMultipartRequest {
    struct Field {
        QString name;
        QByteArray value;
    };
    struct File {
        QString field;
        QString path;
        QString fileName; // sent as the part's file name; defaults to the path's name
        QByteArray contentType = "application/octet-stream";
    };

    QString path;
    std::optional<QString> base; // empty: the relay-or-LAN base of the environment
    QList<Field> fields;
    QList<File> files;
    std::optional<std::chrono::milliseconds> timeout;

    // Builds the multipart body. Throws std::runtime_error when a file cannot be opened.
    QHttpMultiPart *build() const;
};

} // namespace velstrom
