/*
 * Reads and writes a handful of settings in a Preferences store that it only points to. Per-agent
 * switches go through readPerAgent and writePerAgent, which fix the order of the keys; the other
 * settings use a single key. A default is returned when nothing is stored, but reading does not
 * save it.
 */
#include "account/mobile_prefs.h"

#include "core/preferences.h"

namespace velstrom {

namespace {

// These strings are the stored names, so changing one would cut off the values already saved under
// it.
const QString mainPhoneKey = QStringLiteral("desktop_main_phone_id");
const QString linkedClipboardKey = QStringLiteral("linked_clipboard_enabled");
const QString linkedClipboardLegacyKey = QStringLiteral("vl_linked_clipboard");
const QString voiceGeminiKey = QStringLiteral("voice_gemini_enabled");
const QString voiceGeminiLegacyKey = QStringLiteral("vl_voice_gemini");
const QString voiceBixbyKey = QStringLiteral("voice_bixby_enabled");
const QString voiceBixbyLegacyKey = QStringLiteral("vl_voice_bixby");

} // namespace

MobilePrefs::MobilePrefs(Preferences *prefs)
    : m_prefs(prefs)
{
}

QString MobilePrefs::perAgentKey(const QString &baseKey, const QString &agentId)
{
    // Agent "a1" with base "linked_clipboard_enabled" gives "linked_clipboard_enabled__a1".
    return baseKey + QStringLiteral("__") + agentId;
}

std::optional<QString> MobilePrefs::desktopMainPhoneId() const
{
    // A stored empty string is treated as unset, so a returned id is not empty.
    const auto id = m_prefs->string(mainPhoneKey);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

void MobilePrefs::setDesktopMainPhoneId(const QString &id)
{
    if (id.isEmpty())
        m_prefs->remove(mainPhoneKey);
    else
        m_prefs->setString(mainPhoneKey, id);
}

bool MobilePrefs::linkedClipboardEnabled(const QString &agentId) const
{
    return readPerAgent(linkedClipboardKey, linkedClipboardLegacyKey, agentId, true);
}

void MobilePrefs::setLinkedClipboard(const QString &agentId, bool value)
{
    writePerAgent(linkedClipboardKey, linkedClipboardLegacyKey, agentId, value);
}

bool MobilePrefs::voiceGeminiEnabled(const QString &agentId) const
{
    return readPerAgent(voiceGeminiKey, voiceGeminiLegacyKey, agentId, true);
}

bool MobilePrefs::voiceBixbyEnabled(const QString &agentId) const
{
    return readPerAgent(voiceBixbyKey, voiceBixbyLegacyKey, agentId, true);
}

bool MobilePrefs::trackActivity() const
{
    return m_prefs->boolean(QStringLiteral("vl_track_activity")).value_or(true);
}

bool MobilePrefs::hideSensitive() const
{
    return m_prefs->boolean(QStringLiteral("vl_hide_sensitive")).value_or(false);
}

bool MobilePrefs::masterPcSyncEnabled() const
{
    return m_prefs->boolean(QStringLiteral("master_pc_sync_enabled")).value_or(true);
}

bool MobilePrefs::readPerAgent(const QString &base, const QString &legacy, const QString &agentId, bool fallback) const
{
    if (!agentId.isEmpty()) {
        // The test is whether a value exists, not whether it is true: a stored false for this
        // agent wins over a shared true.
        if (const auto own = m_prefs->boolean(perAgentKey(base, agentId)))
            return *own;
    }
    if (const auto shared = m_prefs->boolean(base))
        return *shared;
    return m_prefs->boolean(legacy).value_or(fallback);
}

void MobilePrefs::writePerAgent(const QString &base, const QString &legacy, const QString &agentId, bool value)
{
    if (!agentId.isEmpty()) {
        // Only this agent's key is written, so the shared value that other agents fall back to
        // stays as it is.
        m_prefs->setBool(perAgentKey(base, agentId), value);
        return;
    }
    // Without an agent id the shared and legacy keys are written together and so hold the same
    // value.
    m_prefs->setBool(base, value);
    m_prefs->setBool(legacy, value);
}

} // namespace velstrom
