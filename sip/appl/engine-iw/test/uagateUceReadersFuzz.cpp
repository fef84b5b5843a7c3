// The readers of call-engine messages after queueing, on arbitrary bytes:
// the tunnelled area and its items (transit body and content type, QSIG
// octets, JSON, the transparent header lines, a relayed INFO's text) and the
// alternative contact of the messages that carry one. The first byte picks
// the message type; the rest is the message, copied into a buffer of at
// least that type's size (as the intake queues it) with the type's id set,
// so that the readers get past the message id and read what follows.
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceAddrCompl.h"
#include "VytCom.h"
#include "sipBaseCallpAppl.h"
#include "sipControl.h"
#include "sipNNIAppl.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct sType
{
    int32_t id;
    std::size_t size;
};
const sType kTypes[] = {
    {UCE_MSGTYPE_SETUP, sizeof(cUceSetup)},         {UCE_MSGTYPE_FACILITY, sizeof(cUceFacility)},
    {UCE_MSGTYPE_ANSWER, sizeof(cUceAnswer)},       {UCE_MSGTYPE_MEDIAINFO, sizeof(cUceMediaInfo)},
    {UCE_MSGTYPE_MWC_INFO, sizeof(cUceMultiWayCallInfo)}, {UCE_MSGTYPE_PROGRESS, sizeof(cUceProgress)},
    {UCE_MSGTYPE_RELEASE, sizeof(cUceRelease)},     {UCE_MSGTYPE_ADDRCOMPL, sizeof(cUceAddrCompl)},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    sipControl.m_sipTransActive = true;
    const sType& t = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    // Exact size: a read past the message is caught.
    std::vector<uint8_t> bytes(std::max(t.size, size - 1), 0);
    std::memcpy(bytes.data(), data + 1, size - 1);
    std::memcpy(bytes.data() + offsetof(cUceBaseMsg, m_messageId), &t.id, sizeof t.id);
    const VytComMsg_t msg{static_cast<uint32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                          static_cast<int32_t>(bytes.size()), bytes.data()};

    std::string body, contentType, json;
    std::vector<uint8_t> qsig;
    uceReadTransitBody(&msg, t.id, body, contentType);
    uceReadQsigData(&msg, t.id, qsig);
    checkUcePduForJSON(sipUceReceivedPdu(&msg, t.id), json);
    uceHeaderText(&msg, t.id);
    uceTransparentHeaderLines(&msg, t.id);
    if (const cUceBaseMsg* m = sipUceMsgOf(&msg, static_cast<uint32_t>(t.size)))
    {
        sSipAltContact alt;
        sipReadAltContact(m, {UCE_MWCI_MEDIA_INFO_REQ, UCE_MWCI_CALL_TRANSFER_FAIL, UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED,
                              UCE_MWCI_NOTIFY_OK},
                          alt);
        std::string text;
        cSipBaseCallpAppl::sipExtractHeaderDataFromPdu(m, text);
    }
    return 0;
}
