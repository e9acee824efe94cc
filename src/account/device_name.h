#pragma once

#include <QString>

namespace velstrom {

// The computer's name as the system reports it; "Device" when it cannot.
class DeviceName {
public:
    static QString resolve();
};

} // namespace velstrom
