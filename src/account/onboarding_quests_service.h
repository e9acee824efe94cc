/*
 * Declares a QObject that reports and records finished quests; since isDone() has no change signal
 * of its own, observers watch the revision property and ask again when it moves.
 */
#pragma once

#include <QObject>
#include <QString>

namespace velstrom {

class Preferences;

enum class OnboardingQuestId { addFriend, askOrvo, editProfile };

// First-use quests, remembered as "vl_quest_done_<name>".
class OnboardingQuestsService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit OnboardingQuestsService(Preferences *prefs, QObject *parent = nullptr);

    static QString questName(OnboardingQuestId quest); // "addFriend", "askOrvo", "editProfile"
    bool isDone(OnboardingQuestId quest) const;
    void complete(OnboardingQuestId quest);
    int revision() const { return m_revision; }

Q_SIGNALS:
    void revisionChanged();

private:
    // Not owned: must be non-null and outlive the calls.
    Preferences *m_prefs;
    int m_revision = 0;
};

} // namespace velstrom
