// The trunk application's part of an INVITE of the peer: the endpoint
// attributes it takes over, the steps before and after validation, and the
// URI format of the addresses it passes on to the call engine.
#include "sipNNIAppl.h"

#include "UceAddress.h"
#include "UcePduInfo.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "uriOffsets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// The four attribute words of the endpoint reply.
enum eNNIWord : uint8_t
{
    // The values index the words array of sipSetEndpointAttributes, so their order has to match
    // the order in which that array lists the reply's attribute words.
    kWordA,
    kWordB,
    kWordC,
    kWordD
};

// One attribute taken over: the source word and bit, and the flag it sets.
struct sNNIAttrRow
{
    // Only the trace line uses this text; it has no effect on which flag is set.
    const char* name;
    eNNIWord word;
    // Counted from the least significant bit, so it has to stay within 0 to 31 for the shift of a
    // 32-bit word.
    uint8_t bit;
    // A plain function pointer, which a lambda without captures converts to. This lets one table
    // serve both the bit-fields in m_bits and the ordinary bool m_sipRecordCall.
    void (*set)(cSipNNIAppl&, bool);
};

// C++ has no pointer to a bit-field member, so each row gets a small setter of its own instead of
// a member pointer.
#define NNI_BIT(field) [](cSipNNIAppl& a, bool on) { a.m_bits.field = on ? 1U : 0U; }
// A row is read as word, bit, setter. For setXlaPublicOffNetTraffic (kWordB, 4) the flag becomes
// (m_attributes2 >> 4) & 1, so a second word of 0x10 switches it on and 0x20 switches on
// setSipPrivateNetwork instead. A new attribute needs only a new row here, as the loop that reads
// the table handles the trace too.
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
    // Both conditions count: an SDP object without FLAG_SDP_STATE is not an offer, and the flag
    // without an object is not one either.
    return rec.pSdpObject != nullptr && (rec.m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
}
} // namespace

// Writes each flag of the table whether its bit is on or off, so a value left from an earlier
// reply does not survive. The flags drive later decisions of the leg, such as the recording test
// in preProcessInvite and the private network test in sipBuildResponse.
void cSipNNIAppl::sipSetEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply)
{
    // One array makes the four separate reply fields selectable by the word of a table row.
    const uint32_t words[4] = {reply.m_attributes, reply.m_attributes2, reply.m_attributes3, reply.m_attributes4};
    char line[768];
    int used = 0;
    for (const sNNIAttrRow& row : kNNIAttrRows)
    {
        const bool on = ((words[row.word] >> row.bit) & 1U) != 0;
        row.set(*this, on);
        // snprintf returns the length it wanted to write, so used can pass 768 once the line is
        // cut off, or drop after an error. The test then stops further writing, while the flags
        // are still set because row.set runs before it.
        if (used >= 0 && used < static_cast<int>(sizeof line))
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%s%s = %s",
                                  used == 0 ? "" : ", ", row.name, on ? "true" : "false");
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Context setting for %s", line);
}

// Returns 1 before anything is changed when the endpoint reply, the dialog or the context is
// absent, and 0 once the leg is prepared.
int cSipNNIAppl::preProcessInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    // A missing record also gives a null reply, so the one test of reply below covers rec as well,
    // and rec can be used freely after it.
    const XLA::XlaEpInfoReplyMsg* reply = rec != nullptr ? rec->m_xlaEpInfo : nullptr;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    cSipContext* ctx = getCallContext();
    if (reply == nullptr || dialog == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Either xlaReply, dialog or ctx is NULL");
        return 1;
    }
    m_activeDialog.m_index = dialog->getIndex();
    // Has to come before the tests below, since they depend on the attributes of this reply;
    // m_sipRecordCall, for one, is written here.
    sipSetEndpointAttributes(*reply);
    if (getXlaEpAttrDoNotSendInviteWithoutSDP() && rec->pSdpObject != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Cached Network SDP");
        // The object's presence is enough for the cache; FLAG_SDP_STATE, which the PRACK step
        // below asks for through carriesSdp, plays no part.
        ctx->sipUpdateCachedSdp(rec->pSdpObject);
    }
    if (carriesSdp(*rec) && isPrackEnable())
        setPrackInterworkAllowed(true);
    // The endpoint look-up of the request leaves the trunk's associated
    // endpoint in the record's second index; the first is never set for a
    // trunk.
    if (isAssocEndpSrcCapable(rec->m_index2) &&
        (m_sipRecordCall || (rec->pSipObject != nullptr && isRecordAwareInSupported(rec->pSipObject))))
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Recording Session is needed for this call");
        // sipBuildMethod reads this mark later, when an ACK without SDP has to carry the recording
        // metadata.
        ctx->m_recordingSessionNeeded = 1;
    }
    return 0;
}

// The offer state is noted before the call state engine runs, so that the engine already finds the
// answer pending. A null context skips only that step and is handed to the engine as it is.
int cSipNNIAppl::postProcessInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->getSdpState())
        ctx->setOfferRcvdAnswerPending();
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

// Leaves the offer state alone, unlike postProcessInvite, and goes straight to the engine.
int cSipNNIAppl::postProcessReInvite(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

// Writes only m_uriFormat of the address; digits and numbering plan are the caller's. A tel URI
// gets its format whatever userParam says. For sip and sips an explicit parameter is compared
// without regard to case: "Phone" on a sips URI gives UCE_URI_FORMAT_SIPS_USER_PHONE, while an
// unknown value such as "other" is traced and keeps the default format.
void cSipNNIAppl::sipBuildE164AddrFromSipMsg(sE164Address& addr, const char* userParam, const char* user,
                                             int urlType, bool userInfoIp) const
{
    if (user != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "user=%s, urlType=%d, userInfoIP=%d", user, urlType, userInfoIp ? 1 : 0);
    // A null and an empty parameter count as the same, which also keeps null away from strcasecmp
    // below.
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
            SIP_TRACE(SIP_TRC_DETAIL, "Cannot set URL format in UCE message");
    }
    addr.m_uriFormat = format;
    SIP_TRACE(SIP_TRC_DETAIL, "URI Format: URI type=%d", format);
}

namespace
{
// The value the called side of the replaced call knows its dialog by.
std::string replacesOfDialog(const cSipDialogBase& d)
{
    // The from-tag belongs to the side that opened the dialog: the remote one when this side is
    // the server, otherwise the local one. With call id x, opener's tag a and the other tag b,
    // both views of the dialog give "x;from-tag=a;to-tag=b". An empty tag leaves its parameter
    // out.
    const char* fromTag = d.isServer() ? d.getRemoteTag() : d.getLocalTag();
    const char* toTag = d.isServer() ? d.getLocalTag() : d.getRemoteTag();
    std::string value = d.getCallId();
    if (*fromTag != '\0')
        value.append(";from-tag=").append(fromTag);
    if (*toTag != '\0')
        value.append(";to-tag=").append(toTag);
    return value;
}

// Length of the header name, colon and blank before a stored Refer-To value.
constexpr std::size_t kReferToNameLength = 10;
// The called number of a transferred call: at most 31 characters.
constexpr std::size_t kTransferCalledMax = 31;
} // namespace

// Adds up to two items to the PDU of a SETUP: the refer id of the original transfer target, and a
// Replaces value. A refer id in the request URI leads through the referring call's stored
// Refer-To, which also supplies the called number. Without one, a Replaces header is translated to
// the dialog of the peer leg. The early returns in the refer id part also skip the Replaces part.
void cSipNNIAppl::processASSIPTransferInvite(cUceSetup& setup, cSip* msg, cUcePduInfo* pdu)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Context is NULL for NNI Appl");
        return;
    }
    if (msg == nullptr || msg->getParserInfo() == nullptr || pdu == nullptr)
        return;
    const sGenericUri_spi& ruri = msg->getParserInfo()->requestUri;
    const std::string rfrid(uriSpanText(ruri.offsets, ruri.offsets.userRfrid));
    // Stays false when a refer id came in but the referring call has no stored Refer-To; the
    // Replaces value is then not added at the end.
    bool add = false;
    if (!rfrid.empty() && ctx->isCtxASSIP())
    {
        SIP_TRACE(SIP_TRC_INFO, "Tamrel ASSIP Transfer case: validating refer id");
        if (!isOwnRfrid(rfrid))
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Tamrel ASSIP Transfer case: received INVITE with unknown rfrid in request URI = %s", rfrid.c_str());
            return;
        }
        const cSipContext* referCtx = getCtxFromRfrid(rfrid);
        if (referCtx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Tamrel ASSIP Transfer case: received INVITE with invalid rfrid in request URI = %s", rfrid.c_str());
            return;
        }
        // strnlen stops at the size of the array, so a stored value that fills it without a
        // terminating null is still read within bounds.
        std::string referTo(referCtx->m_referToOrig,
                            strnlen(referCtx->m_referToOrig, sizeof referCtx->m_referToOrig));
        if (!referTo.empty())
        {
            if (referTo.find("Refer-To:") != std::string::npos)
                referTo.erase(0, std::min(kReferToNameLength, referTo.size()));
            // For a value of blanks only, find_first_not_of returns npos; the minimum turns that
            // into the full size and the string ends up empty.
            referTo.erase(0, std::min(referTo.find_first_not_of(' '), referTo.size()));
            sUriOffsets offsets{};
            std::string referId;
            std::string user;
            // When the parse fails both strings stay empty, so the checks below end the method
            // without a separate error path.
            if (parseNameAddr2Offsets(referTo.data(), static_cast<int>(referTo.size()), offsets) == 0)
            {
                referId = uriSpanText(offsets, offsets.userRfrid);
                user = uriSpanText(offsets, offsets.user);
            }
            if (referId.empty())
            {
                SIP_TRACE(SIP_TRC_ERROR, "Invalid refer ID parsed from original refer-to header");
                return;
            }
            if (user.empty())
            {
                SIP_TRACE(SIP_TRC_ERROR, "Invalid refer USER parsed from original refer-to header");
                return;
            }
            // The called party is replaced only after refer id and user have both been found, so a
            // Refer-To that does not parse leaves the setup untouched.
            setup.m_calledPartyReceived = 1;
            setParam(setup, UCE_MSGPARAM_CALLED_PARTY);
            setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
            sE164Address& called = setup.m_calledParty.m_e164;
            // Cleared first, so that no digits of a longer earlier number remain behind a shorter
            // one. A user part of 40 characters is cut to its first 31.
            std::memset(called.m_digits, 0, sizeof called.m_digits);
            std::memcpy(called.m_digits, user.data(), std::min(user.size(), kTransferCalledMax));
            called.m_uriFormat = UCE_URI_FORMAT_DEFAULT;
            called.m_numberingPlan = 0;
            called.m_natureOfAddress = 0;
            SIP_TRACE(SIP_TRC_INFO, "Tamrel ASSIP Transfer case: Adding original Refer id to PDU: %s", referId.c_str());
            const int rc = pdu->addTLV(cUcePduInfo::PDU_REFER_ID, static_cast<uint32_t>(referId.size()),
                                       referId.data());
            if (rc != PDU_OK)
                SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to add Refer id to PDU with result %d datalen %d", "processASSIPTransferInvite", rc,
                          static_cast<int>(referId.size()));
            else
            {
                // The setup's length has to follow the PDU after each added item; when adding
                // fails, the previous length stays in force.
                setup.m_pduLength = pdu->length();
                SIP_TRACE(SIP_TRC_DETAIL, "(%s) Successfully added Refer id to PDU, length %d.", "processASSIPTransferInvite", static_cast<int>(setup.m_pduLength));
            }
            add = true;
        }
    }
    // The header has to be parsed before replacesExists can be asked. The test after it also ends
    // the method for a context that is not ASSIP.
    msg->parseReplaces();
    if (!msg->replacesExists() || !ctx->isCtxASSIP())
        return;
    std::string value;
    // With a refer id the received Replaces value passes on unchanged; only the branch without one
    // looks up contexts by call id.
    if (!rfrid.empty())
        value = msg->getParserInfo()->replaces.rawValue;
    else
    {
        const std::string& callId = msg->getParserInfo()->replaces.callIdText;
        SIP_TRACE(SIP_TRC_DETAIL, "Replaces call id = %s",
                  callId.c_str());
        if (callId.empty())
        {
            SIP_TRACE(SIP_TRC_ERROR, "Callid not found in Replaces header");
            return;
        }
        int rc = -1;
        const cSipContext* replaced = cSipShmData::findContextByCallId(callId, rc, false);
        if (replaced == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Cannot find Replaces Context");
            return;
        }
        // The Replaces header names a leg known here, but the value sent on has to describe the
        // dialog of the other leg, so the search goes from the replaced context to its peer.
        const cSipContext* peer = cSipShmData::findContextByIndex(replaced->m_peerCtxIndex, rc, true);
        if (peer == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Cannot find Peer Context");
            return;
        }
        const cSipDialogBase* dialog = peer->getApplicationDialog();
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Cannot find Peer Dialog");
            return;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "Found Peer Context and Dialog. Extracting dialog id");
        value = replacesOfDialog(*dialog);
        add = true;
    }
    if (!add || value.empty())
        return;
    SIP_TRACE(SIP_TRC_INFO, "Tamrel ASSIP Transfer case: Adding Replaces header to PDU: %s", value.c_str());
    const int rc = pdu->addTLV(cUcePduInfo::PDU_REPLACES, static_cast<uint32_t>(value.size()), value.data());
    if (rc != PDU_OK)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to add Replaces header to PDU with result %d datalen %d", "processASSIPTransferInvite", rc, static_cast<int>(value.size()));
    else
    {
        setup.m_pduLength = pdu->length();
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Successfully added Replaces Header to PDU, length %d.", "processASSIPTransferInvite", static_cast<int>(setup.m_pduLength));
    }
}
