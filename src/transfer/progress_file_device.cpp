/*
 * Wraps a file as a read-only device that reports progress while its reader pulls data, and ends
 * the read when the send is cancelled.
 */
#include "transfer/progress_file_device.h"

#include "transfer/transfer_progress.h"

namespace velstrom {

ProgressFileDevice::ProgressFileDevice(const QString &path, TransferProgress *progress, QObject *parent)
    : QIODevice(parent)
    , m_file(path)
    , m_progress(progress)
{
}

bool ProgressFileDevice::open(OpenMode mode)
{
    // ReadWrite contains the WriteOnly bit, so it is refused as well.
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    // Unbuffered keeps QIODevice from reading ahead, which would count bytes before the reader
    // takes them.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void ProgressFileDevice::close()
{
    m_file.close();
    QIODevice::close();
}

qint64 ProgressFileDevice::size() const
{
    return m_file.size();
}

bool ProgressFileDevice::seek(qint64 pos)
{
    if (!m_file.seek(pos))
        return false;
    return QIODevice::seek(pos);
}

qint64 ProgressFileDevice::readData(char *data, qint64 maxSize)
{
    if (m_progress && m_progress->cancelled()) {
        setErrorString(QStringLiteral("The send was cancelled"));
        return -1;
    }
    const qint64 read = m_file.read(data, maxSize);
    // Progress does not run backwards: after reading to 8000 and seeking to 0, nothing is reported
    // until the position passes 8000.
    if (read > 0 && m_file.pos() > m_furthest) {
        m_furthest = m_file.pos();
        if (m_progress)
            m_progress->advance(m_furthest);
    }
    return read;
}

} // namespace velstrom
