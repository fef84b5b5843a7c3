// Fuzz target: any bytes given to a receiver's intake (MsgConvert, which
// expands the compact RELEASE and set-up, then the message check, then the
// tunnelled-data lookups of a message that passed) are handled without
// reading outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "UceMsgConvert.h"
#include "UceMsgValidate.h"
#include "UceRelease.h"
#include "UceSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UCE_MAX_MSG_SIZE)
        return 0;
    static std::vector<uint8_t> converted(UCE_MAX_MSG_SIZE);
    const uint8_t* msg = data;
    uint32_t length = static_cast<uint32_t>(size);
    uint32_t convertedLength = 0;
    const int rc = MsgConvert(UCE_VYT_MSGTYPE_CALL, data, length, converted.data(),
                              static_cast<uint32_t>(converted.size()), &convertedLength);
    if (rc == MSG_CONVERT_RC_ERROR || rc == MSG_CONVERT_RC_INSUFF_MEMORY)
        return 0;
    if (rc == MSG_CONVERT_RC_OK)
    {
        msg = converted.data();
        length = convertedLength;
    }
    if (uceValidateMessage(msg, length) != UCE_MSG_OK || length < sizeof(cUceBaseMsg))
        return 0;
    int32_t type;
    std::memcpy(&type, msg, sizeof type);
    if (type == UCE_MSGTYPE_RELEASE)
    {
        // A RELEASE that passed: walk its tunnelled data as a receiver would.
        static cUceRelease rel(false);
        std::memset(static_cast<void*>(&rel), 0, sizeof rel);
        std::memcpy(static_cast<void*>(&rel), msg, length);
        const uint8_t* value = nullptr;
        uint32_t valueLength = 0;
        for (uint16_t t = 0; t < 70; ++t)
            rel.m_pduInfo.getPduItem(t, &value, &valueLength);
    }
    else if (type == UCE_MSGTYPE_SETUP || type == UCE_MSGTYPE_SETUPREQUEST)
    {
        // A set-up that passed (a compact one expanded): the same walk.
        static cUceSetup setup;
        std::memset(static_cast<void*>(&setup), 0, sizeof setup);
        std::memcpy(static_cast<void*>(&setup), msg, length);
        const uint8_t* value = nullptr;
        uint32_t valueLength = 0;
        for (uint16_t t = 0; t < 73; ++t)
            setup.m_pduInfo.getPduItem(t, &value, &valueLength);
    }
    return 0;
}
