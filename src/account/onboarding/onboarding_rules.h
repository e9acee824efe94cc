#pragma once

#include "core/errors/velstrom_error.h"

#include <QString>

#include <optional>

namespace velstrom {

// The flow's fields that decide what its primary button says and allows.
struct OnboardingFormState {
    int step = 0;
    bool signInMode = false;
    bool phonePaired = false;
    bool connectLater = false;
    QString name;
    QString email;
    QString password;
    QString confirm;
};

// The onboarding's pure rules, kept apart from the view-model so tests reach
// them without a cloud.
namespace OnboardingRules {

inline constexpr int pageCount = 7;
inline constexpr int accountPage = 5;
inline constexpr int readyPage = 6;
inline constexpr int phonePage = 4;
inline constexpr int namePage = 3;

// Something, an at sign, something, an at sign-free host with a dot and at least one character after it.
bool isValidEmail(const QString &email);

// The first reason the e-mail form cannot be sent, in the order the user should fix them.
std::optional<VelstromError> emailAuthProblem(const OnboardingFormState &state);

QString primaryLabelKey(const OnboardingFormState &state);
bool primaryEnabled(const OnboardingFormState &state);
// Only the phone page has a secondary action.
QString secondaryLabelKey(int step);

// "mm:ss", each part padded to two digits.
QString timerText(int seconds);

// The language part of a locale code, with withdrawn ISO codes mapped to their current form.
QString canonicalLanguage(const QString &code);

} // namespace OnboardingRules

} // namespace velstrom
