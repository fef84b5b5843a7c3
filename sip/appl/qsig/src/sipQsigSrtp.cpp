// SRTP towards a SIP-Q gateway: what the gateway (or the proxy in front of
// it) can take, read from its endpoint and contact records when a call goes
// out to it; a best-effort offer (SRTP and RTP both offered) adapted to that
// before it goes, with the media lines changed recorded; and those lines'
// transport profile restored in the gateway's answer, so that the engine
// sees the answer to the offer it made.
#include "sipQsigAppl.h"

#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipApplRecords.h"
#include "sipQsigFacade.h"
#include "sipSdp.h"
#include "sipTrace.h"

#include <cstring>
#include <memory>

namespace
{
// Contact attributes: SRTP keyed by MIKEY, by SDES; DTLS-SRTP taken.
constexpr uint32_t kSrContactMikey = 1u << 14;
constexpr uint32_t kSrContactSdes = 1u << 16;
constexpr uint32_t kSrContactDtls = 1u << 27;
// Endpoint attributes of an associated endpoint: a proxy; not reachable;
// the proxy's SRTP capabilities stand for those behind it.
constexpr uint32_t kSrAttr2Proxy = 0x800;
constexpr uint32_t kSrAttr2Inaccessible = 0x2000;
constexpr uint32_t kSrAttr3ProxySrtp = 0x4000000;
// The value of an endpoint's MIKEY or SDES attribute that says "not
// supported".
constexpr int32_t kSrNotSupported = 2;
// Outgoing call: the call goes out after an engine SETUP.
constexpr int32_t kSrCallOut = UA_CLIENT;

// Keeps at most 25 codes and always ends the text with a null. A code of 0 ends the list, so if
// the first code is 0 the result is empty, which sipqhandleBestEffortSRTPResponse takes as nothing
// to restore.
void srStoreIndices(char (&to)[26], const unsigned char* codes)
{
    std::size_t i = 0;
    for (; i < sizeof to - 1 && codes[i] != 0; ++i)
        to[i] = static_cast<char>(codes[i]);
    to[i] = '\0';
}
} // namespace

// Fills m_srtpCapabilities, which srtpMikeySupport, srtpSdesSupport and offerSdpText read later.
// It has to run before an outgoing offer is prepared. Capabilities of a feature that is switched
// off are not looked up from the contact.
void cSipQsigAppl::determineSupportForSdp(const XLA::XlaEpInfoReplyMsg& ep,
                                          const XLA::XlaContactListReplyMsg* contacts)
{
    const bool mikey = sipCmnControl.m_bestEffortSRTP;
    const bool sdes = sipCmnControl.m_bestEffortSRTPSDES;
    const bool dtls = sipCmnControl.m_suppressDTLS;
    SIP_TRACE(SIP_TRC_INFO, "MIKEY feature is %d. SDES feature is %d. ", mikey ? 1 : 0, sdes ? 1 : 0);
    if (mikey || sdes || dtls)
    {
        // Only the value 2 counts as "not supported". An attribute of 0 or 1 gives a capability of
        // 1, so an endpoint with no clear setting is taken as capable.
        m_srtpCapabilities.m_contactMikeySupport = ep.m_mikeySupport != kSrNotSupported ? 1 : 0;
        m_srtpCapabilities.m_contactSdesSupport = ep.m_sdesSupport != kSrNotSupported ? 1 : 0;
        SIP_TRACE(SIP_TRC_INFO, "Setting ContactMIKEYSRTPsupport to %d and ContactSRTPSDESSupport to %d",
                  ep.m_mikeySupport, ep.m_sdesSupport);
        // The DTLS capability comes from the first contact; without one
        // the gateway is taken as not having it.
        if (dtls)
        {
            const bool hasDtls = contacts != nullptr && contacts->m_numContacts > 0 &&
                                 (contacts->m_contacts[0].m_contactAttrs & kSrContactDtls) != 0;
            m_srtpCapabilities.m_contactDtlsSupport = hasDtls ? 1 : 0;
            SIP_TRACE(SIP_TRC_INFO, "Setting ContactDTLSsupport to %d", hasDtls ? 1 : 0);
        }
    }
    // This is outside the feature test above, so an endpoint with SRTP switched off is recorded
    // even when the best-effort features are off. offerSdpText then forces SRTP out of the offer.
    if (ep.m_srtp == XLA::EP_TRAMO_SRTP_SUPPORT_OFF)
    {
        m_srtpCapabilities.m_disableSrtp = 1;
        SIP_TRACE(SIP_TRC_INFO, "FRN7092:setting DisableSrtp to [%d]", 1);
    }
    SIP_TRACE(SIP_TRC_INFO, "Setting Mikey Support=%d, SDES Support=%d", m_srtpCapabilities.m_contactMikeySupport,
              m_srtpCapabilities.m_contactSdesSupport);
    // An id of 0 means that no endpoint is associated, and the contact's own capabilities are
    // used.
    if (ep.m_associatedEpId == 0)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Associated EP=%d is set in contact.", ep.m_associatedEpId);
    XLA::XlaEpInfoReqMsg infoReq;
    std::strncpy(infoReq.m_requester, "uagate11", sizeof infoReq.m_requester - 1);
    infoReq.m_epId = ep.m_associatedEpId;
    auto proxy = std::make_unique<XLA::XlaEpInfoReplyMsg>();
    // The request can fail in two ways: the call does not return 1, or the reply carries a nonzero
    // return code. Both are tested before the reply's attributes are read.
    if (XLA::xlaGetEpInfo(infoReq, *proxy) != 1 || proxy->m_returnCode != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get EpInfo on Associated epId %d", ep.m_associatedEpId);
        return;
    }
    if (mikey || sdes)
    {
        const bool isProxy = (proxy->m_attributes2 & kSrAttr2Proxy) != 0;
        // All three must hold: the endpoint is a proxy, its SRTP capabilities stand for those
        // behind it, and it is reachable. A proxy marked inaccessible leaves the flag at 0, and
        // the contact's own capabilities count.
        const bool use = isProxy && (proxy->m_attributes3 & kSrAttr3ProxySrtp) != 0 &&
                         (proxy->m_attributes2 & kSrAttr2Inaccessible) == 0;
        m_srtpCapabilities.m_useProxySrtpSupport = use ? 1 : 0;
        SIP_TRACE(SIP_TRC_INFO, "Associated EP found: Proxy=%s, in Dialog UseProxySRTPSupport Flag=%s",
                  isProxy ? "true" : "false", use ? "true" : "false");
    }
    if (m_srtpCapabilities.m_useProxySrtpSupport == 0)
        return;
    XLA::XlaContactListReqMsg listReq;
    std::strncpy(listReq.m_requester, "uagate11", sizeof listReq.m_requester - 1);
    listReq.m_epId = ep.m_associatedEpId;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    // The count is tested as well because the code below reads the first contact, which an empty
    // list does not have.
    if (XLA::xlaGetContactList(listReq, *list) != 1 || list->m_returnCode != 0 || list->m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Unable to get the Contact List for Proxy EpId %d. Warning useProxySRTP/useProxyAnat is "
                  "set but Proxy capabilities cannot be retrieved.",
                  ep.m_associatedEpId);
        return;
    }
    // Only the first contact decides. Attributes of 0x4000, for example, have bit 14 set and bit
    // 16 clear, which gives MIKEY support 1 and SDES support 0.
    const uint32_t attrs = list->m_contacts[0].m_contactAttrs;
    m_srtpCapabilities.m_proxyMikeySupport = (attrs & kSrContactMikey) != 0 ? 1 : 0;
    m_srtpCapabilities.m_proxySdesSupport = (attrs & kSrContactSdes) != 0 ? 1 : 0;
    SIP_TRACE(SIP_TRC_INFO,
              " Proxy EpId=%d, ProxyMikey Support=%d, ProxySDES Support=%d, ProxyAnat Support=%d, contact "
              "attrs= %d",
              ep.m_associatedEpId, m_srtpCapabilities.m_proxyMikeySupport, m_srtpCapabilities.m_proxySdesSupport, 0,
              static_cast<int>(attrs));
}

// There are two sources. On a call that did not go out from here, the active dialog tells what the
// other side supports, and a missing dialog means no support. On an outgoing call, or without a
// context, the recorded capabilities are used, but only while the feature is on.
bool cSipQsigAppl::srtpMikeySupport() const
{
    const cSipContext* ctx = const_cast<cSipQsigAppl*>(this)->getCallContext();
    if (ctx != nullptr && ctx->getUaType() != kSrCallOut)
    {
        const cSipDialogBase* dialog = const_cast<cSipQsigAppl*>(this)->getActiveDialog();
        return dialog != nullptr && dialog->getSRTPSupport(false);
    }
    if (!sipCmnControl.m_bestEffortSRTP)
        return false;
    // The proxy's capability replaces the contact's and is not combined with it. With the proxy
    // flag set, a proxy value of 0 gives false even if the contact's value is 1.
    if (m_srtpCapabilities.m_useProxySrtpSupport != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "MIKEY SRTP support is [%d] while using the proxy",
                  m_srtpCapabilities.m_proxyMikeySupport);
        return m_srtpCapabilities.m_proxyMikeySupport != 0;
    }
    return m_srtpCapabilities.m_contactMikeySupport != 0;
}

// Follows the same path as srtpMikeySupport, with the SDES feature, dialog query and capabilities.
// The two answers are independent, so a gateway can have one and not the other.
bool cSipQsigAppl::srtpSdesSupport() const
{
    const cSipContext* ctx = const_cast<cSipQsigAppl*>(this)->getCallContext();
    if (ctx != nullptr && ctx->getUaType() != kSrCallOut)
    {
        const cSipDialogBase* dialog = const_cast<cSipQsigAppl*>(this)->getActiveDialog();
        return dialog != nullptr && dialog->getSRTPSDESSupport(false);
    }
    if (!sipCmnControl.m_bestEffortSRTPSDES)
        return false;
    if (m_srtpCapabilities.m_useProxySrtpSupport != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "SDES SRTP support is [%d] while using the proxy",
                  m_srtpCapabilities.m_proxySdesSupport);
        return m_srtpCapabilities.m_proxySdesSupport != 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "SDES SRTP support is [%d]", m_srtpCapabilities.m_contactSdesSupport);
    return m_srtpCapabilities.m_contactSdesSupport != 0;
}

// Converts an offer with two media lines into the form the destination's SRTP mode asks for: one
// best-effort line, or SRTP only. Other modes, and offers of another form, are left as they are.
// The codes filled here are what the caller stores for the answer.
void cSipQsigAppl::sipqBeSrtpInterworking(cSdpNegotiator* offer, unsigned char* codes, bool& changed)
{
    const cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr || offer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "best-effort SRTP interworking without a dialog: offer unchanged");
        return;
    }
    if (offer->getSdpBestEffortSrtpType() != BE_SRTP_2m_LINE)
        return;
    const int32_t mode = dialog->getDestSrtpMode();
    // The conversion stands to the left of the "or" so that it always runs. With changed first, an
    // offer altered earlier would skip the conversion. A failed conversion keeps the earlier value
    // of changed.
    if (mode == SRTP_MODE_1_M_LINE)
        changed = offer->sdpChangeSdpType(BE_SRTP_2m_LINE, BE_SRTP_1m_LINE, codes) == 0 || changed;
    else if (mode == SRTP_MODE_SRTP_ONLY)
        changed = offer->sdpChangeSdpType(BE_SRTP_2m_LINE, SDP_SECURITY_SRTP, codes) == 0 || changed;
}

// Adapts the offer in place and records the affected media lines in m_mLineIndices, for
// sipqhandleBestEffortSRTPResponse to use on the answer. The changed flag is only ever raised
// here, so a caller can pass it through several steps. With force set, SRTP is disabled in a mixed
// offer whatever the gateway supports.
void cSipQsigAppl::sipqhandleBestEffortSRTPRequest(cSdpNegotiator* offer, bool& changed, bool force)
{
    if (offer == nullptr)
        return;
    // Old indices are dropped first, so that an answer to this offer is not altered by those of an
    // earlier one.
    std::memset(m_mLineIndices, 0, sizeof m_mLineIndices);
    const bool mikeyFeature = sipCmnControl.m_bestEffortSRTP;
    const bool sdesFeature = sipCmnControl.m_bestEffortSRTPSDES;
    const bool mikey = srtpMikeySupport();
    const bool sdes = srtpSdesSupport();
    const bool offerMikey = offer->isMikeyPresent();
    const bool offerSdes = offer->isSDESPresent();
    bool baseChanged = false;
    bool removeSrtp = false;
    sipBeSrtpInterworking(offer, baseChanged, removeSrtp);
    changed = changed || baseChanged;
    unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1] = {};
    // The flag and the trace follow only when the negotiator returns 0. After a failure the offer
    // counts as not changed by this step.
    const auto disable = [&](eNonSupportedSecurity kind, const char* what, const char* done) {
        if (offer->sdpDisableSRTPMedia(codes, kind) != 0)
            return;
        for (std::size_t i = 0; i < SIP_DLG_SRTP_TEXT_MAX; ++i)
            SIP_TRACE(SIP_TRC_DETAIL, "For %s m_line[%d] = %u", what, static_cast<int>(i), codes[i]);
        changed = true;
        SIP_TRACE(SIP_TRC_INFO, "sipqhandleBestEffortSRTPRequest: %s", done);
    };
    const eSecurityType type = offer->getSdpSecurityType();
    if (type == SDP_SECURITY_MIXED)
    {
        // The order goes from the widest removal to the narrowest. With both features on and
        // neither supported, everything secure is disabled; with only MIKEY unsupported, just
        // MIKEY goes. The feature tests matter because support reads as false on outgoing calls
        // when a feature is off, and that alone must not strip the offer. Only an offer that needs
        // no removal is tried for conversion.
        if ((mikeyFeature && sdesFeature && !mikey && !sdes) || force)
            disable(NON_SUPPORTED_ALL_SECURE, "MIKEY and/or SDES", "SRTP MIKEY & SDES disabled in SDP");
        else if (offerMikey && mikeyFeature && !mikey)
            disable(NON_SUPPORTED_MIKEY, "MIKEY", "SRTP MIKEY attributes disabled");
        else if (offerSdes && sdesFeature && !sdes)
            disable(NON_SUPPORTED_SDES, "SDES", "SRTP SDES disabled SDP ");
        else
            sipqBeSrtpInterworking(offer, codes, changed);
    }
    else
        SIP_TRACE(SIP_TRC_INFO,
                  "sipqhandleBestEffortSRTPRequest() SDP is not BEST EFFORT & not changed. Security "
                  "type[%d]",
                  static_cast<int>(type));
    if (!changed)
        return;
    srStoreIndices(m_mLineIndices, codes);
    SIP_TRACE(SIP_TRC_INFO, "set mLineIndices to new content");
    SIP_TRACE(SIP_TRC_INFO,
              "(%s) INFO: SDP securityType [%d], isMikeyPresent[%d] SRTP Mikey support[%d] "
              "isSDESPresent[%d] SRTP SDES support[%d], sdpHasModified[%d]",
              getKey(), static_cast<int>(offer->getSdpSecurityType()), offerMikey ? 1 : 0, mikey ? 1 : 0,
              offerSdes ? 1 : 0, sdes ? 1 : 0, 1);
    // The security type is read again because the steps above may have changed it. If no SRTP is
    // left, the call can't be secure, so the facade and the local state both go to kInsecure.
    // sipqHandleSpeInAck later compares a request with this local state.
    if (offer->getSdpSecurityType() == SDP_SECURITY_RTP || (!mikeyFeature && !sdesFeature) || force)
    {
        cSipQsigFacade(*this).setXBrandelCallType(static_cast<uint16_t>(kInsecure));
        m_localSecState = static_cast<int16_t>(kInsecure);
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: Set Local state to %s", "InSecure");
    }
}

// Turns the stored characters back into codes and hands them to the negotiator. Empty indices mean
// that no media line was recorded for the last offer, and the answer is then left alone.
void cSipQsigAppl::sipqhandleBestEffortSRTPResponse(cSdpNegotiator* answer)
{
    if (answer == nullptr)
        return;
    if (m_mLineIndices[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) INFO: getMLineIndices() is NULL. It should ne be", getKey());
        return;
    }
    unsigned char codes[SIP_DLG_SRTP_TEXT_MAX + 1] = {};
    // The loop stops at the ending null or at the size limit. The codes behind it stay 0, which
    // keeps the list ended.
    for (std::size_t i = 0; i < SIP_DLG_SRTP_TEXT_MAX && m_mLineIndices[i] != '\0'; ++i)
        codes[i] = static_cast<unsigned char>(m_mLineIndices[i]);
    answer->sdpReplaceTransportProtocol(codes, true);
}

// Keeps a copy of the offer for offerSdpText. A null offer or one without SDP is ignored, so the
// offer kept earlier survives.
void cSipQsigAppl::setOfferedSdp(const cSdpNegotiator* offer)
{
    if (offer == nullptr || !offer->isSdpPresent())
        return;
    // An object that this process made is used again. One made by another process is not written
    // to; the pointer gets a new object instead.
    if (m_offeredSdp == nullptr || getOwnerPid() != sipApplOwnPid())
        m_offeredSdp = new cSdpNegotiator();
    m_offeredSdp->clear();
    *m_offeredSdp = *offer;
}

void cSipQsigAppl::deleteOfferedSdpPtr()
{
    // A copy another process made is not this process's to free.
    if (getOwnerPid() == sipApplOwnPid())
        delete m_offeredSdp;
    m_offeredSdp = nullptr;
}

// Returns the SDP text for a request: the kept offer if there is a usable one, else the engine's
// SDP, else an empty string. It also updates the kept offer and the media line indices on the way.
std::string cSipQsigAppl::offerSdpText(cSipContext& ctx, const cSipCtxApplRequest& req)
{
    static constexpr int kSdpRoom = 20480;
    // The engine's SDP is prepared for the gateway on every offer: a copy
    // changed for it becomes the kept offer (replacing one kept from an
    // earlier request); an unchanged copy leaves a kept offer as it is.
    const cSdp* sdp = ctx.getSdpMsg();
    // A session refresh brings no new offer, and while an answer is pending to an offer received,
    // the SDP is not an offer of this side. In both cases the adaptation is skipped and the
    // indices stay as they are.
    if (sdp != nullptr && sdp->m_uceSideSdp.isSdpPresent() &&
        (req.m_flags & cSipCtxApplRequest::FLAG_SESSION_REFRESH) == 0 &&
        ctx.m_bits.m_offerAnswerState != kOfferRcvdAnswerPending)
    {
        // The changes are made on a copy, so the engine's own SDP in the context stays as the
        // engine gave it.
        cSdpNegotiator copy = sdp->m_uceSideSdp;
        bool modified = false;
        SIP_TRACE(SIP_TRC_INFO, "Add SDP or other body for NON-INVITE Requests");
        std::memset(m_mLineIndices, 0, sizeof m_mLineIndices);
        SIP_TRACE(SIP_TRC_INFO, "clear mLineIndices");
        if (sipCmnControl.m_bestEffortSRTP || sipCmnControl.m_bestEffortSRTPSDES)
            sipqhandleBestEffortSRTPRequest(&copy, modified, false);
        // DTLS attributes are removed only if the feature is on and the gateway's first contact
        // did not show DTLS support.
        if (sipCmnControl.m_suppressDTLS && m_srtpCapabilities.m_contactDtlsSupport == 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "getSuppressDTLSSupport is TRUE");
            if (copy.sdpRemoveDTLSAttributes() == 0)
                modified = true;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "getSuppressDTLSSupport returns false");
        if (m_srtpCapabilities.m_disableSrtp != 0)
        {
            // A mixed offer goes through the forced path, which can leave the plain media in
            // place. A single-line offer with SDES has its crypto disabled directly, since the
            // forced path acts only on the mixed type.
            if (copy.getSdpSecurityType() == SDP_SECURITY_MIXED)
                sipqhandleBestEffortSRTPRequest(&copy, modified, true);
            else if (copy.isSingleLineSDP() && copy.isSDESPresent() && copy.sdpDisableSDESCryptoMedia() == 0)
                modified = true;
        }
        if (modified)
        {
            SIP_TRACE(SIP_TRC_INFO, "Save Modified SDP");
            setOfferedSdp(&copy);
            // The offer's text as it stands after the changes (the
            // negotiator's own text, every m-line of it).
            std::string changed(kSdpRoom, '\0');
            copy.getSDP(changed.data(), changed.size());
            changed.resize(::strnlen(changed.data(), changed.size()));
            SIP_TRACE(SIP_TRC_DETAIL, "Modified SDP offer is:\n%s", changed.c_str());
        }
    }
    // The kept offer goes (the one just changed, or one kept from an
    // earlier request and not yet answered), else the engine's SDP.
    if (m_offeredSdp != nullptr && getOwnerPid() == sipApplOwnPid() && m_offeredSdp->isSdpPresent())
    {
        std::string kept(kSdpRoom, '\0');
        m_offeredSdp->getSDP(kept.data(), kept.size());
        // The buffer starts as 20480 null characters, so cutting at the first null leaves just the
        // text written. If nothing was written, the text is empty and the engine's SDP is used
        // below.
        kept.resize(::strnlen(kept.data(), kept.size()));
        if (!kept.empty())
        {
            SIP_TRACE(SIP_TRC_INFO, "The sdp to be added to the message: %s", kept.c_str());
            return kept;
        }
    }
    if (sdp == nullptr || !sdp->m_uceSideSdp.isSdpPresent())
        return {};
    std::string text(kSdpRoom, '\0');
    sdp->m_uceSideSdp.getSDP(text.data(), text.size());
    text.resize(::strnlen(text.data(), text.size()));
    return text;
}
