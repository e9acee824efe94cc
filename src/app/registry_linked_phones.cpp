/*
 * Awaits the registry's device list and turns each device into a variant map, keeping the order,
 * so the dashboard needs no device type. An empty list gives an empty result.
 */
#include "app/registry_linked_phones.h"

#include "account/device_registry_service.h"

namespace velstrom {

RegistryLinkedPhones::RegistryLinkedPhones(DeviceRegistryService *registry)
    : m_registry(registry)
{
}

QCoro::Task<QVariantList> RegistryLinkedPhones::listDevicesForDesktop()
{
    const QList<RegisteredDevice> devices = co_await m_registry->listDevicesForDesktop();
    QVariantList rows;
    rows.reserve(devices.size());
    for (const RegisteredDevice &device : devices)
        rows.append(device.toVariantMap());
    co_return rows;
}

} // namespace velstrom
