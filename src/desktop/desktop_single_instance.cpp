/*
 * Carries window requests both ways between the program and its window host. Named calls from the
 * host become signals once registerHandler() has run. Outgoing requests go through call(), which
 * turns a missing host or a thrown standard exception into an empty QVariant.
 */
#include "desktop/desktop_single_instance.h"

#include "platform/window_host.h"

#include <QLoggingCategory>

#include <exception>

namespace velstrom {

Q_LOGGING_CATEGORY(lcDesktop, "velstrom.desktop", QtWarningMsg)

DesktopSingleInstance::DesktopSingleInstance(WindowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

void DesktopSingleInstance::registerHandler()
{
    // A second connection would emit each signal twice for one host call.
    if (m_registered || !m_host)
        return;
    m_registered = true;
    connect(m_host, &WindowHost::hostCall, this, [this](const QString &method) {
        if (method == u"show")
            Q_EMIT showRequested();
        else if (method == u"closeToTray")
            Q_EMIT closeToTrayRequested();
    });
}

QVariant DesktopSingleInstance::call(const QString &method)
{
    // The QPointer is also null after the host has been destroyed, so late calls end here.
    if (!m_host)
        return {};
    try {
        return m_host->invokeMethod(method);
    } catch (const std::exception &error) {
        qCDebug(lcDesktop) << "window host call failed:" << method << error.what();
        return {};
    }
}

void DesktopSingleInstance::showWindowNative()
{
    call(QStringLiteral("showFromTrayNative"));
}

void DesktopSingleInstance::hideWindowNative()
{
    call(QStringLiteral("hideToTrayNative"));
}

void DesktopSingleInstance::toggleMaximizeNative()
{
    call(QStringLiteral("toggleMaximizeNative"));
}

void DesktopSingleInstance::minimizeNative()
{
    call(QStringLiteral("minimizeNative"));
}

void DesktopSingleInstance::setStartupReadyNative()
{
    call(QStringLiteral("setStartupReadyNative"));
}

bool DesktopSingleInstance::consumePendingFocusNative()
{
    // A missing or failing host yields an invalid QVariant, which therefore reads as "no pending
    // focus".
    const QVariant answer = call(QStringLiteral("consumePendingFocusNative"));
    // Only an answer of exactly true counts.
    return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace velstrom
