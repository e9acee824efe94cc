/*
 * Stands in for the native window. Named calls arrive through invokeMethod, which logs them and
 * flips a visibility flag for show and hide; tests read the log with count() and play the host's
 * side with secondLaunch() and sendToProgram().
 */
#pragma once

#include "platform/window_host.h"

#include <QStringList>

#include <stdexcept>

namespace velstrom::testing {

// A window host that records the program's calls and answers the pending
// focus request a test sets; `failAll` makes every call throw.
class RecordingWindowHost final : public WindowHost {
    Q_OBJECT
public:
    QStringList calls;
    QVariant pendingFocusAnswer = false;
    bool failAll = false;
    bool visible = true;
    QList<Geometry> geometries;

    QVariant invokeMethod(const QString &method) override
    {
        // Logged before the throw, so a failed call still counts.
        calls << method;
        if (failAll)
            throw std::runtime_error("host gone");
        if (method == u"consumePendingFocusNative") {
            // The answer is used up by one read: after secondLaunch() the first request gets true,
            // the next false.
            const QVariant answer = pendingFocusAnswer;
            pendingFocusAnswer = false;
            return answer;
        }
        if (method == u"showFromTrayNative")
            visible = true;
        if (method == u"hideToTrayNative")
            visible = false;
        return {};
    }
    void applyGeometry(const Geometry &geometry) override
    {
        if (failAll)
            throw std::runtime_error("host gone");
        geometries << geometry;
    }
    // Changes the flag without a log entry, so count() doesn't see it.
    void showAndFocus() override { visible = true; }
    bool windowVisible() const override { return visible; }
    bool maximized() const override { return false; }

    int count(const QString &method) const { return calls.count(method); }
    void secondLaunch() { pendingFocusAnswer = true; }
    void sendToProgram(const QString &method) { Q_EMIT hostCall(method); }
};

} // namespace velstrom::testing
