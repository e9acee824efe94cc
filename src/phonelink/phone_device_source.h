#pragma once

#include "account/registered_device.h"

#include <QList>

#include <QCoroTask>

namespace velstrom {

// Where the phone link page lists the account's devices: the device registry
// in the application, a fixed list in tests and the screenshot tour.
class PhoneDeviceSource {
public:
    virtual ~PhoneDeviceSource() = default;
    virtual QCoro::Task<QList<RegisteredDevice>> listDevicesForDesktop() = 0;
};

} // namespace velstrom
