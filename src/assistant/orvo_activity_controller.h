#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace velstrom {

enum class OrvoActivityKind { connect, route, think, tools, search, write, done, error };

// One line of the trail; changes replace the step.
struct OrvoActivityStep {
    QString id;
    OrvoActivityKind kind = OrvoActivityKind::connect;
    QString label;
    std::optional<QString> detail;
    bool done = false;
    bool active = false;

    QVariantMap toVariant() const;
    bool operator==(const OrvoActivityStep &) const = default;
};

// What the assistant is doing while a reply is pending: a list of steps that
// advance on a timer until the reply arrives and completes them.
class OrvoActivityController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList steps READ stepsVariant NOTIFY changed)
    Q_PROPERTY(QVariantMap currentStep READ currentStepVariant NOTIFY changed)
    Q_PROPERTY(bool completed READ completed NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
public:
    struct Options {
        std::chrono::milliseconds phaseInterval {750};
        // Named in "Routing to …" before the reply says who answered.
        QString defaultRouteLabel = QStringLiteral("Orvo Cloud");
    };

    explicit OrvoActivityController(Options options, QObject *parent = nullptr);
    explicit OrvoActivityController(QObject *parent = nullptr);

    static bool wantsTools(const QString &prompt);
    static bool wantsSearch(const QString &prompt);

    void start(const QString &prompt, const QString &routeLabel = {});
    void complete(const std::optional<QString> &errorText, bool ok, const std::optional<QString> &routeLabel,
        bool toolsUsed, bool webSearch);
    void stop();
    void dispose();
    // One phase on; the timer calls it.
    void advance();

    QList<OrvoActivityStep> steps() const { return m_steps; }
    std::optional<OrvoActivityStep> currentStep() const;
    int phase() const { return m_phase; }
    bool completed() const { return m_completed; }
    QString prompt() const { return m_prompt; }
    bool running() const { return m_timer.isActive(); }

    QVariantList stepsVariant() const;
    QVariantMap currentStepVariant() const;

Q_SIGNALS:
    void changed();

private:
    Options m_options;
    QList<OrvoActivityStep> m_steps;
    int m_phase = 0;
    bool m_completed = false;
    bool m_disposed = false;
    QString m_prompt;
    QTimer m_timer;
};

} // namespace velstrom
