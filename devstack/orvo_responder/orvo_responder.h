#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velstrom::devstack {

// How a stand-in assistant answers now: normally, with a failure status, or
// not at all (the call stalls until the client gives up).
struct OrvoMode {
    int status = 200; // 200: answer; otherwise fail with this status
    bool stall = false;

    // "ok", "stall" or a status such as "503"; empty when the text names none.
    static std::optional<OrvoMode> parse(const QString &text);
};

// A small deterministic assistant: it quotes the question, reports the PC's
// figures when asked about them, and cites a source when asked to search.
class OrvoResponder {
public:
    // The newest user turn of {"messages": [{"role", "text"}, ...]}; empty
    // when there is none.
    static QString question(const QJsonObject &body);
    static bool asksForStats(const QString &question);
    static bool asksToSearch(const QString &question);

    // A reply in the assistant's JSON shape. `stats` is the PC's stats map when
    // the question asked for it and it could be read.
    static QJsonObject answer(const QString &question, const QString &modelLabel, const QString &provider,
        const std::optional<QJsonObject> &stats);
};

} // namespace velstrom::devstack
