#pragma once

#include <QString>

#include <optional>

namespace velstrom {

class Preferences;

// Preference accessors shared by the desktop screens and services. Per-agent
// values live under "<base>__<agentId>" and fall back to the base key, then
// to the legacy key, then to the default.
class MobilePrefs {
public:
    explicit MobilePrefs(Preferences *prefs);

    std::optional<QString> desktopMainPhoneId() const;
    void setDesktopMainPhoneId(const QString &id); // empty removes the key

    bool linkedClipboardEnabled(const QString &agentId) const;
    void setLinkedClipboard(const QString &agentId, bool value);
    bool voiceGeminiEnabled(const QString &agentId) const;
    bool voiceBixbyEnabled(const QString &agentId) const;

    bool trackActivity() const;
    bool hideSensitive() const;
    bool masterPcSyncEnabled() const;

    static QString perAgentKey(const QString &baseKey, const QString &agentId);

private:
    bool readPerAgent(const QString &base, const QString &legacy, const QString &agentId, bool fallback) const;
    void writePerAgent(const QString &base, const QString &legacy, const QString &agentId, bool value);

    Preferences *m_prefs;
};

} // namespace velstrom
