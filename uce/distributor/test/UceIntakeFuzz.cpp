// Intake of any platform message: the bytes become a platform message of one
// of the types the engine takes, handled and distributed in-process.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "UceTestEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cUceTestEngine* engine = new cUceTestEngine("ucefuzz");
    static const int32_t types[] = {UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSGTYPE_NONCALL, UCE_VYT_MSGTYPE_MEDIA_SERVER,
                                    0x30001, 0x60022, 0x90000, 0x100044C, 0x10001, 0x16000A, 0x10017D8};
    if (size < 1) return 0;
    const int32_t type = types[data[0] % (sizeof types / sizeof *types)];
    // The message is copied so that it ends where the input ends.
    std::vector<uint8_t> body(data + 1, data + size);
    if (body.size() > UCE_MAX_MSG_SIZE) body.resize(UCE_MAX_MSG_SIZE);
    engine->deliver(type, body.data(), static_cast<uint32_t>(body.size()));
    UCE_action = 0;
    UCE_Process_msgs = 1;
    return 0;
}
