/*
 * Turns an upload description into a Qt multipart body, fields first and then files, each in list
 * order. Field values are held in memory, while files are attached as open devices that the body
 * owns.
 */
#include "agent/agent_multipart_request.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>

#include <memory>
#include <stdexcept>

namespace velstrom {

namespace {

// Quotes a value for a Content-Disposition parameter.
QByteArray quoted(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // Backslashes are doubled first, or those added before quotes would be doubled as well. Line
    // breaks become spaces so that a value cannot end the header line.
    bytes.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + bytes + '"';
}

} // namespace

QHttpMultiPart *AgentMultipartRequest::build() const
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const Field &field : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(field.name));
        part.setBody(field.value);
        multipart->append(part);
    }
    for (const File &file : files) {
        // The body is the parent, so a throw below frees the devices opened so far along with it.
        auto *device = new QFile(file.path, multipart.get());
        if (!device->open(QIODevice::ReadOnly)) {
            throw std::runtime_error(
                QStringLiteral("Cannot open %1: %2").arg(file.path, device->errorString()).toStdString());
        }
        const QString name = file.fileName.isEmpty() ? QFileInfo(file.path).fileName() : file.fileName;
        QHttpPart part;
        part.setRawHeader(
            "Content-Disposition", "form-data; name=" + quoted(file.field) + "; filename=" + quoted(name));
        part.setRawHeader("Content-Type", file.contentType);
        part.setBodyDevice(device);
        multipart->append(part);
    }
    return multipart.release();
}

} // namespace velstrom
