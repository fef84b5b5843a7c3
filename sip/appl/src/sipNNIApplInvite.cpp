// The trunk application's part of an INVITE of the peer: the endpoint
// attributes it takes over, the steps before and after validation, and the
// URI format of the addresses it passes on to the call engine.
#include "sipNNIAppl.h"

#include "UceAddress.h"
#include "XlaEpInfo.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <strings.h>

namespace
{
// The four attribute words of the endpoint reply.
enum eNNIWord : uint8_t
{
    kWordA,
    kWordB,
    kWordC,
    kWordD
};

// One attribute taken over: the source word and bit, and the flag it sets.
struct sNNIAttrRow
{
    const char* name;
    eNNIWord word;
    uint8_t bit;
    void (*set)(cSipNNIAppl&, bool);
};

#define NNI_BIT(field) [](cSipNNIAppl& a, bool on) { a.m_bits.field = on ? 1U : 0U; }
const sNNIAttrRow kNNIAttrRows[] = {
    {"setXlaGenerateReason", kWordA, 1, NNI_BIT(m_xlaEpAttrGenerateReason)},
    {"setXlaSendReasonForQ850", kWordA, 2, NNI_BIT(m_xlaEpAttrSendReasonForQ850)},
    {"setXlaSendReasonForSip", kWordA, 3, NNI_BIT(m_xlaEpAttrSendReasonForSip)},
    {"setXlaPeerDomainSupported", kWordA, 22, NNI_BIT(m_xlaEpAttrPeerDomainSupported)},
    {"setXlaPublicOffNetTraffic", kWordB, 4, NNI_BIT(m_xlaEpAttrPublicOffNetTraffic)},
    {"setSipPrivateNetwork", kWordB, 5, NNI_BIT(m_sipPrivateNetwork)},
    {"setXlaDoNotSendInviteWithoutSDP", kWordB, 13, NNI_BIT(m_xlaEpAttrDoNotSendInviteWithoutSDP)},
    {"setXlaEndpointSessionTimer", kWordB, 24, NNI_BIT(m_xlaEndpointSessionTimer)},
    {"setXlaPrackEnable", kWordB, 29, NNI_BIT(m_xlaEpAttrPrackEnable)},
    {"setXlaAcceptXChannelHeader", kWordC, 7, NNI_BIT(m_xlaEpAttrAcceptXChannelHeader)},
    {"setSipRecordCall", kWordC, 17, [](cSipNNIAppl& a, bool on) { a.m_sipRecordCall = on; }},
    {"setXlaUserIpByDefault", kWordD, 22, NNI_BIT(m_xlaEpAttrUserIpByDefault)},
};
#undef NNI_BIT

// URI kinds of the parser.
constexpr int kUrlSip = 205;
constexpr int kUrlSips = 237;
constexpr int kUrlTel = 238;

// The request carries an offer of its own (not only the empty holder).
bool carriesSdp(const sip_msg_struct_t& rec)
{
    return rec.pSdpObject != nullptr && (rec.m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
}
} // namespace

void cSipNNIAppl::sipSetEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply)
{
    const uint32_t words[4] = {reply.m_attributes, reply.m_attributes2, reply.m_attributes3, reply.m_attributes4};
    char line[512];
    int used = 0;
    for (const sNNIAttrRow& row : kNNIAttrRows)
    {
        const bool on = ((words[row.word] >> row.bit) & 1U) != 0;
        row.set(*this, on);
        if (used >= 0 && used < static_cast<int>(sizeof line))
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%s%s = %s",
                                  used == 0 ? "" : ", ", row.name, on ? "true" : "false");
    }
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Context setting for %s", getKey(), "sipNNIAppl", __LINE__, line);
}

int cSipNNIAppl::preProcessInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    const XLA::XlaEpInfoReplyMsg* reply = rec != nullptr ? rec->m_xlaEpInfo : nullptr;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipContext* ctx = getCallContext();
    if (reply == nullptr || dialog == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Either xlaReply, dialog or ctx is NULL", getKey(), "sipNNIAppl",
                  __LINE__);
        return 1;
    }
    m_activeDialog.m_index = dialog->getIndex();
    sipSetEndpointAttributes(*reply);
    if (getXlaEpAttrDoNotSendInviteWithoutSDP() && rec->pSdpObject != nullptr)
        ctx->sipUpdateCachedSdp(rec->pSdpObject);
    if (carriesSdp(*rec) && isPrackEnable())
        setPrackInterworkAllowed(true);
    if (isAssocEndpSrcCapable(rec->m_index1) &&
        (m_sipRecordCall || (rec->pSipObject != nullptr && isRecordAwareInSupported(rec->pSipObject))))
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Recording Session is needed for this call", getKey(),
                  "sipNNIAppl", __LINE__);
        ctx->m_recordingSessionNeeded = 1;
    }
    return 0;
}

int cSipNNIAppl::postProcessInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->getSdpState())
        ctx->setOfferRcvdAnswerPending();
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipNNIAppl::postProcessReInvite(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

void cSipNNIAppl::sipBuildE164AddrFromSipMsg(sE164Address& addr, const char* userParam, const char* user,
                                             int urlType, bool userInfoIp) const
{
    if (user != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] user=%s, urlType=%d, userInfoIP=%d", getKey(), "sipNNIAppl",
                  __LINE__, user, urlType, userInfoIp ? 1 : 0);
    const bool noParam = userParam == nullptr || *userParam == '\0';
    int format = UCE_URI_FORMAT_DEFAULT;
    if (urlType == kUrlTel)
        format = UCE_URI_FORMAT_TEL;
    else if (urlType == kUrlSip || urlType == kUrlSips)
    {
        const bool sips = urlType == kUrlSips;
        if ((!noParam && strcasecmp(userParam, "ip") == 0) || (noParam && !userInfoIp))
            format = sips ? UCE_URI_FORMAT_SIPS_USER_IP : UCE_URI_FORMAT_SIP_USER_IP;
        else if ((!noParam && strcasecmp(userParam, "phone") == 0) || noParam)
            format = sips ? UCE_URI_FORMAT_SIPS_USER_PHONE : UCE_URI_FORMAT_DEFAULT;
        else
            SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Cannot set URL format in UCE message", getKey(), "sipNNIAppl",
                      __LINE__);
    }
    addr.m_uriFormat = format;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] URI Format: URI type=%d", getKey(), "sipNNIAppl", __LINE__, format);
}
