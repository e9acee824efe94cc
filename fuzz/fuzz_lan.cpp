// What other PCs on the LAN send: beacon datagrams and "/ping" answers.
#include "fuzz_input.h"

#include "core/http_client.h"
#include "transfer/lan_pc_discovery.h"

using namespace velstrom;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::Input input = fuzz::split(data, size, {"beacon", "ping"});
    if (input.kind == 0) {
        // The sender's address is fixed and only the datagram comes from the input; a beacon that
        // yields no PC ends here.
        if (const auto pc = LanPcDiscovery::ingestBeacon(QStringLiteral("127.0.0.2"), input.payload))
            keep(pc->baseUrl());
    } else {
        // The answer is built by hand without a network. Its status stays 200, so the input varies
        // only the body.
        HttpResponse response;
        response.status = 200;
        response.body = input.payload;
        if (const auto pc = LanPcDiscovery::pingAnswer(QStringLiteral("127.0.0.2"), 5000, response))
            keep(pc->baseUrl());
    }
    return 0;
}
