#pragma once

#include "dev_cloud_server.h"

#include "core/clock.h"

#include <QTemporaryDir>

#include <memory>

namespace velstrom::testing {

// A development cloud inside the test process with a clock the test moves.
struct InProcessDevCloud {
    QTemporaryDir dataDir;
    ManualClock clock {QDateTime::currentDateTimeUtc()};
    std::unique_ptr<devcloud::DevCloudServer> server;

    bool start(devcloud::DevCloudOptions options = {})
    {
        options.port = 0;
        options.dataDir = dataDir.path();
        server = std::make_unique<devcloud::DevCloudServer>(options, clock);
        QString error;
        return server->start(&error);
    }
    QString origin() const { return server->origin(); }
};

} // namespace velstrom::testing
