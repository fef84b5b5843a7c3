// The message-waiting library: switches the message-waiting indication of
// a subscriber. MWIOperate switches it on, MWIRemove off; both keep the
// state in the subscriber's voice-mail service record (service 84, the two
// low message-waiting bits) and send the indication (platform message
// 0x1000087, 1412 bytes: the device address at 0, on at byte 200, the
// message-summary text at 210 (with its NUL at most 512 bytes), the
// endpoint id of the device's number in the translation data at 724, 0
// when it has none) to the processes that present
// it: the SIP user agent (its NOTIFY to the devices of that endpoint) and
// ctigate (its MessageWaiting event).
#pragma once

#include "UceAddress.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t MWI_INDICATION_MSGTYPE = 0x1000087;
constexpr int32_t MWI_INDICATION_SIZE = 1412;
constexpr int32_t MWI_INDICATION_ON_AT = 200;
constexpr int32_t MWI_INDICATION_TEXT_AT = 210;
// The text and its NUL end before byte 722, which marks an indication for
// a user behind a QSIG gateway (set only by the message-waiting manager).
constexpr int32_t MWI_INDICATION_TEXT_SIZE = 512;
constexpr int32_t MWI_INDICATION_QSIG_AT = 722;
constexpr int32_t MWI_INDICATION_EP_ID_AT = 724;
static_assert(MWI_INDICATION_TEXT_AT + MWI_INDICATION_TEXT_SIZE <= MWI_INDICATION_QSIG_AT);

class cMWIRequest
{
public:
    explicit cMWIRequest(const sUceGenericAddressElement& device) : m_device(device) {}

    sUceGenericAddressElement m_device;
    // The message-summary lines sent with an indication switched on (at most
    // MWI_INDICATION_TEXT_SIZE - 1 characters).
    std::string m_messageText;
    // Set by callers that want the indication sent even when the state does
    // not change.
    int32_t m_notifyAlways = 0;
};

class cMWIInterface
{
public:
    // 0 on success; 1 for a device without a number or a message text that
    // does not fit; 2 when the service data cannot be read or written;
    // 3 when the indication cannot be sent. config is not used.
    static int MWIOperate(cMWIRequest& request, const void* config);
    static int MWIRemove(cMWIRequest& request, const void* config);
};

// Where indications go (default: "uagaterr", "ctigate_G1").
void mwiSetIndicationReceivers(const std::vector<std::string>& aliases);
