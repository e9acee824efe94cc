/*
 * Appends an id to a path prefix, percent-encoded as UTF-8.
 */
#include "agent/agent_endpoints.h"

#include <QUrl>

namespace velstrom {

QString AgentEndpoints::withId(const QString &prefix, const QString &id)
{
    return prefix + QString::fromUtf8(QUrl::toPercentEncoding(id));
}

} // namespace velstrom
