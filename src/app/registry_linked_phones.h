#pragma once

#include "desktop/dashboard/linked_phones_source.h"

namespace velstrom {

class DeviceRegistryService;

// The dashboard's phones panel reads the device registry through this.
class RegistryLinkedPhones final : public LinkedPhonesSource {
public:
    explicit RegistryLinkedPhones(DeviceRegistryService *registry);

    QCoro::Task<QVariantList> listDevicesForDesktop() override;

private:
    DeviceRegistryService *m_registry;
};

} // namespace velstrom
