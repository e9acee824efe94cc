#pragma once

#include "sim_http_server.h"

#include <QJsonArray>
#include <QString>

#include <optional>

namespace velstrom::sim {

// The PC's clipboard as the agent sees it: "/clipboard/get" answers the
// current text as "content", "POST /clipboard/set" {"content", "source"}
// replaces it (what the phone sends), and "/clipboard/history" lists what it
// held, newest first.
class SimClipboard {
public:
    static constexpr int maxEntries = 50;
    static constexpr int maxChars = 100000;

    // Nothing when the path is not a clipboard path.
    std::optional<SimResponse> handle(const SimRequest &request);

    void set(const QString &content, const QString &source);
    QString content() const { return m_content; }

private:
    QString m_content;
    QJsonArray m_history;
};

} // namespace velstrom::sim
