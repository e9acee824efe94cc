#pragma once

#include <QVariantList>

#include <QCoroTask>

namespace velstrom {

// The user's registered devices as the desktop lists them: maps with at
// least "name", "online" and "isMobile". The device registry implements it.
class LinkedPhonesSource {
public:
    virtual ~LinkedPhonesSource() = default;
    virtual QCoro::Task<QVariantList> listDevicesForDesktop() = 0;
};

} // namespace velstrom
