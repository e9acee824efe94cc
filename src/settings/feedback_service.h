#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace velstrom {

class DeviceConfig;
class FeedbackClient;
class Preferences;

struct FeedbackResult {
    bool ok = false;
    QString error; // shown to the user when not ok
};

// Sends beta feedback to the hosted database's "feedback" table, with a
// context block that tells which build and which PC it came from. Every rule
// is checked before anything is sent.
class FeedbackService {
public:
    static inline const QStringList types
        = {QStringLiteral("feature"), QStringLiteral("bug"), QStringLiteral("improvement"), QStringLiteral("other")};
    static inline const QString titleMissing = QStringLiteral("Add a title for your feedback");
    static inline const QString emailInvalid = QStringLiteral("Enter a valid email address");
    static inline const QString sendFailed = QStringLiteral("Could not send feedback \u2014 try again");
    static inline const QString noConnection = QStringLiteral("No connection \u2014 check your network");
    static inline const QString notConfigured = QStringLiteral("Feedback can't be sent from this build.");

    struct Deps {
        FeedbackClient *client = nullptr;
        Preferences *prefs = nullptr;
        DeviceConfig *deviceConfig = nullptr;
        // The deployment names the database's address and key.
        bool configured = false;
        // This computer's name.
        std::function<QString()> deviceName;
        // A stalled database must not keep the form waiting for ever.
        std::chrono::milliseconds timeout {30000};
    };

    explicit FeedbackService(Deps deps);

    QCoro::Task<FeedbackResult> submit(QString details, QString email, QString title, QString type);

    // The failure of the form's values, checked before sending; nothing when they are sound.
    static std::optional<QString> validate(const QString &email, const QString &title, const QString &type);
    static bool validEmail(const QString &email);
    // The lines that close every body.
    QString contextBlock() const;

private:
    Deps m_deps;
};

} // namespace velstrom
