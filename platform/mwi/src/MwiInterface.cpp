// The message-waiting library stand-in.
#include "MwiInterface.h"

#include "SdalSvcData.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "XlaReturnCode.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
std::mutex gLock;
std::vector<std::string> gReceivers{"uagaterr", "ctigate_G1"};

// The endpoint of the number in the translation data (the number as one of
// its aliases), 0 when it has none: the SIP side finds the devices to
// notify by it.
int32_t endpointOfNumber(const char* dn)
{
    XLA::XlaEpInfoReqMsg query;
    std::snprintf(query.m_requester, sizeof query.m_requester, "%s", "mwi");
    query.m_withRegistered = false;
    if (!query.addAlias(dn))
        return 0;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(query, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 0;
    return reply.m_epId;
}

int switchIndication(cMWIRequest& request, bool on)
{
    char dn[16] = {};
    if (request.m_device.get(dn, sizeof dn) == 0 ||
        request.m_messageText.size() >= static_cast<std::size_t>(MWI_INDICATION_TEXT_SIZE))
        return 1;
    // The voice-mail record keeps its number; only the bits change.
    SDAL::sVoiceMailSvcData rec;
    std::snprintf(rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn, "%s", dn);
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_VOICE_MAIL;
    const int rc = SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0);
    if (rc != SDAL::SDAL_OK && rc != SDAL::SDAL_NOT_FOUND)
        return 2;
    const uint8_t bits = on ? static_cast<uint8_t>(rec.m_mwiBits | 0x1) : static_cast<uint8_t>(rec.m_mwiBits & ~0x3);
    const std::string text = std::string(rec.m_number) + "|" + std::to_string(bits);
    if (SDAL::sdalSeedServiceData(dn, SDAL::SDAL_SVC_VOICE_MAIL, text.c_str()) != SDAL::SDAL_OK)
        return 2;

    std::vector<unsigned char> body(MWI_INDICATION_SIZE, 0);
    std::memcpy(body.data(), &request.m_device, sizeof request.m_device);
    body[MWI_INDICATION_ON_AT] = on ? 1 : 0;
    if (on)
        std::memcpy(&body[MWI_INDICATION_TEXT_AT], request.m_messageText.data(), request.m_messageText.size());
    const int32_t epId = endpointOfNumber(dn);
    std::memcpy(&body[MWI_INDICATION_EP_ID_AT], &epId, sizeof epId);
    std::vector<std::string> receivers;
    {
        std::lock_guard<std::mutex> lock(gLock);
        receivers = gReceivers;
    }
    int sent = 0;
    for (const std::string& alias : receivers)
    {
        VytComMsg_t m{MWI_INDICATION_MSGTYPE, VYT_COM_MSG_VERSION, MWI_INDICATION_SIZE, body.data()};
        if (VytComSendMessage(alias.c_str(), &m, VYT_COM_NOWAIT) == VytSuccess)
            ++sent;
    }
    return receivers.empty() || sent > 0 ? 0 : 3;
}
} // namespace

int cMWIInterface::MWIOperate(cMWIRequest& request, const void*)
{
    return switchIndication(request, true);
}

int cMWIInterface::MWIRemove(cMWIRequest& request, const void*)
{
    return switchIndication(request, false);
}

void mwiSetIndicationReceivers(const std::vector<std::string>& aliases)
{
    std::lock_guard<std::mutex> lock(gLock);
    gReceivers = aliases;
}
