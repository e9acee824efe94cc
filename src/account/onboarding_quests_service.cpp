/*
 * Keeps finished quests as boolean preferences, one key per quest, and counts completions in a
 * revision number that observers can watch. Reading and writing share one key builder, so they
 * cannot drift apart.
 */
#include "account/onboarding_quests_service.h"

#include "core/preferences.h"

namespace velstrom {

namespace {

QString questKey(OnboardingQuestId quest)
{
    return QStringLiteral("vl_quest_done_") + OnboardingQuestsService::questName(quest);
}

} // namespace

OnboardingQuestsService::OnboardingQuestsService(Preferences *prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
{
}

QString OnboardingQuestsService::questName(OnboardingQuestId quest)
{
    switch (quest) {
    case OnboardingQuestId::addFriend:
        return QStringLiteral("addFriend");
    case OnboardingQuestId::askOrvo:
        return QStringLiteral("askOrvo");
    case OnboardingQuestId::editProfile:
        return QStringLiteral("editProfile");
    }
    return QString();
}

bool OnboardingQuestsService::isDone(OnboardingQuestId quest) const
{
    return m_prefs->boolean(questKey(quest)).value_or(false);
}

void OnboardingQuestsService::complete(OnboardingQuestId quest)
{
    // A quest already done is not written again, yet the revision below still advances and its
    // signal fires.
    if (!isDone(quest))
        m_prefs->setBool(questKey(quest), true);
    ++m_revision;
    Q_EMIT revisionChanged();
}

} // namespace velstrom
