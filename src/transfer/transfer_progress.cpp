/*
 * Holds a send's byte counts and signals their changes.
 */
#include "transfer/transfer_progress.h"

namespace velstrom {

TransferProgress::TransferProgress(QObject *parent)
    : Cancellation(parent)
{
}

void TransferProgress::begin(qint64 total)
{
    m_total = total;
    m_sent = 0;
    Q_EMIT progressChanged();
}

void TransferProgress::advance(qint64 sent)
{
    // Only a higher position counts, so reading earlier bytes again changes nothing.
    if (sent <= m_sent)
        return;
    m_sent = qMin(sent, m_total);
    Q_EMIT progressChanged();
}

} // namespace velstrom
