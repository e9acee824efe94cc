#pragma once

#include "agent/agent_rig.h"
#include "desktop/automations/automations_page_model.h"
#include "fixtures/network_drain.h"
#include "ui/velstrom_toast.h"

#include <QStringList>

#include <chrono>

namespace velstrom::testing {

// Every toast as "kind: message", shown at once and gone quickly.
class ToastRecorder {
public:
    VelstromToast toast {VelstromToast::Timings {
        std::chrono::milliseconds(5), std::chrono::milliseconds(5), std::chrono::milliseconds(5)}};
    QStringList entries;

    ToastRecorder()
    {
        toast.attachHost();
        toast.setReducedMotion(true);
        QObject::connect(&toast, &VelstromToast::currentChanged, &toast, [this] {
            if (toast.shown())
                entries.append(toast.kindName() + QStringLiteral(": ") + toast.message());
        });
    }

    // The toasts so far begin with these texts, in order (error toasts add an action sentence).
    bool shows(const QStringList &starts) const
    {
        if (entries.size() < starts.size())
            return false;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            if (!entries.at(i).startsWith(starts.at(i)))
                return false;
        }
        return true;
    }

    // Waits until `count` toasts were shown.
    bool waitFor(qsizetype count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return entries.size() >= count; }, timeoutMs);
    }
};

// The automations page over the production agent client aimed at `agentBase`.
struct AutomationsRig {
    AgentRig agent;
    ToastRecorder toasts;
    AutomationsPageModel page {agent.api.get(), &toasts.toast};

    explicit AutomationsRig(const QString &agentBase)
        : agent(agentBase)
    {
    }
    // A save reloads the page in the background; that load ends with the page.
    ~AutomationsRig() { finishOpenCalls({&agent.network}); }

    MacroEditorModel &editor() { return page.editor(); }
    MacroStepListModel &steps() { return page.editor().steps(); }
    QVariantMap card(int index) const { return page.macroCards().value(index).toMap(); }
};

} // namespace velstrom::testing
