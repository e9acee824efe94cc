// A frame of the phone's live screen or camera, decoded as the live view does.
#include "fuzz_input.h"

#include "phonelink/phone_frame_decoder.h"

using namespace velstrom;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QSize full;
    keep(PhoneFrameDecoder::decode(bytes, QSize(540, 1200), &full));
    return 0;
}
