#pragma once

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QFile>
#include <QHash>
#include <QString>

#include <memory>

namespace velstrom::sim {

// Parses a multipart/form-data body as it arrives. Text fields stay in
// memory (bounded); the one file part streams into a hidden partial file in
// `folder`, which the caller renames when it accepts the upload. Whatever is
// not accepted is deleted: a half-received file never stays behind.
class SimMultipartReceiver {
public:
    struct ReceivedFile {
        QString field;
        QString fileName; // as the sender named it; not yet made safe
        QString partialPath;
        qint64 size = 0;
    };

    SimMultipartReceiver(QByteArray boundary, QString folder);
    ~SimMultipartReceiver();

    // The boundary of a "multipart/form-data; boundary=..." content type; empty when there is none.
    static QByteArray boundaryOf(const QByteArray &contentType);

    // False once the body is malformed or a limit is passed; error() says why.
    bool feed(const QByteArray &chunk);
    bool complete() const { return m_state == State::Done; }
    QString error() const { return m_error; }

    QHash<QString, QString> fields() const { return m_fields; }
    const ReceivedFile *file() const { return m_file.partialPath.isEmpty() ? nullptr : &m_file; }
    // Moves the received file to `target`; false when it cannot.
    bool commitTo(const QString &target);
    // Deletes the partial file (also done by the destructor).
    void discard();

private:
    enum class State { Preamble, Headers, Body, Done, Failed };

    bool fail(const QString &message);
    bool startPart(const QByteArray &head);
    bool takeBody(QByteArrayView data);
    bool takeFileChunk(const QByteArray &chunk);
    bool finishPart();

    QByteArray m_delimiter; // "\r\n--" + boundary
    QByteArrayMatcher m_matcher;
    QString m_folder;
    State m_state = State::Preamble;
    QByteArray m_buffer;
    QString m_error;

    QString m_partName;
    bool m_partIsFile = false;
    QByteArray m_fieldValue;
    QHash<QString, QString> m_fields;
    ReceivedFile m_file;
    std::unique_ptr<QFile> m_out;
};

} // namespace velstrom::sim
