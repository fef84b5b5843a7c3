// The terminating set-up of a keyset line call: the call engine's SETUP to
// the line becomes INVITEs to the line's devices, the prime and phantom
// devices first, the secondaries when the prime device rings or does not
// answer within 4 s.
#include "sipKeysetLineCall.h"
#include "sipKeysetContactRoute.h"
#include "sipMsg.h"

#include "UceSetup.h"
#include "XlaContactList.h"
#include "sipApplRecords.h"
#include "sipCmnTxUtils.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipConnHdl.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipUceMsgUtils.h"
#include "sipDisplayUtil.h"
#include "RssSubscriber.h"
#include "RmReserveRequest.h"
#include "OpLog.h"
#include "cMsgIPAddress.h"
#include "sipCmnFqdnUtils.h"
#include "sipMaintaince.h"
#include "sipProxyData.h"
#include "sipCmnSend.h"
#include "headerFields.h"
#include <algorithm>
#include <list>
#include "sipSdp.h"
#include "cSdpNegotiator.h"
#include "sipEventData.h"
#include "sipLineApp.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "uriOffsets.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Bits of a contact's attribute word, m_contactAttr. kAttrMtls is also tested in a route's
// contactAttr, so contact and route must keep the same bit layout there.
constexpr uint32_t kAttrTcp = 1u << 1;
constexpr uint32_t kAttrTls = 1u << 2;
constexpr uint32_t kAttrSuspended = 1u << 7;
constexpr uint32_t kAttrSelfCallKeyset = 1u << 24;
constexpr uint32_t kAttrMtls = 1u << 23;
constexpr uint32_t kAttrMorvel = 1u << 25;
constexpr uint32_t kAttrReroutePstn = 1u << 6;
constexpr uint32_t kAttrMobileClient = 1u << 17;
// Bit 22 of a route's third attribute word: the proxy may be bypassed.
constexpr int kAttr3ProxyBypass = 1 << 22;
// Bit 23 of a route's third attribute word: the endpoint is not audited.
constexpr int kAttr3DoNotAudit = 1 << 23;
// SETUP word 2 bit 9: the call may ring the calling device itself.
constexpr uint64_t kWord1SelfCall = 1ull << 9;
// Longest remote target uceSetupSendInvite gives a dialog. A longer one is cut, so of a
// 300-character contact URI the first 256 characters stay.
constexpr std::size_t kRemoteTargetMax = 256;
// Stale reservations (seconds).
constexpr int64_t kStaleReservation = 300;

// Result codes of the contact passes.
enum eReturnCodes : int
{
    // The codes say why a pass skipped a contact, and they have a precedence. RC_NO_CAC replaces
    // whatever was there, RC_SUSPENDED and RC_NO_DIRECT_ROUTE replace anything but RC_NO_CAC, and
    // RC_LINE_ACTIVE_ELSEWHERE and RC_ONLY_CALLING_DEVICE are stored only over RC_NONE.
    // processUceSetup picks the release cause from the code that is left when no INVITE went out.
    RC_NONE = 0,
    RC_NO_CAC = 1,
    RC_SUSPENDED = 2,
    RC_NO_DIRECT_ROUTE = 3,
    RC_LINE_ACTIVE_ELSEWHERE = 4,
    RC_LINE_RINGING = 5,
    RC_ONLY_CALLING_DEVICE = 6,
};

// TCP is tested before TLS, so an attribute word with both bits gives "tcp", and one with neither
// gives "udp". The text serves the traces and the transport parameter of a target built for a
// contact without a URI.
const char* transportName(uint32_t attr)
{
    if ((attr & kAttrTcp) != 0)
        return "tcp";
    if ((attr & kAttrTls) != 0)
        return "tls";
    return "udp";
}

std::string hostPort(const char* host, int port)
{
    return std::string(host) + ":" + std::to_string(port);
}

// Frees the entries as well as unlinking them, so no pointer into the list may be used afterwards.
// An entry is taken off the list before it is deleted, because the link to the next one lives in
// the entry itself.
void emptyList(cLinkedList<cSipContactList>& list)
{
    while (cSipContactList* e = list.front())
    {
        list.remove(e);
        delete e;
    }
    list.reset("keyset contact list");
}
} // namespace

// Decides which pass of processContactList an entry belongs to. An explicit keyset use wins;
// otherwise the entry is primary if it is marked prime or its address of record equals the line's
// key, letter case ignored. Without a line object the prime mark alone decides.
int cSipKeysetLineCall::keysetUseOf(const cSipContactList& entry) const
{
    // The keyset use of the binding as the translation data give it.
    if (entry.m_keysetUse != NON_KEYSET)
        return entry.m_keysetUse;
    const cSipLineApp* line = getLineApp();
    // A binding without keyset use (a contact provisioned, not registered
    // by a keyset): a device whose prime address of record is this line has
    // it as its prime line; every other device shows it as a secondary line.
    if (entry.m_prime || (line != nullptr && strcasecmp(entry.m_aor, line->getKey()) == 0))
        return KEYSET_PRIMARY;
    return KEYSET_SECONDARY;
}

// Returns 0 when handleKeysetSetup took the call and 1 otherwise. The event's data must point to a
// cSipCtxApplRequest, since the cast is not checked. A return of 0 does not mean that an INVITE
// went out: processUceSetup also reports success for a call it released, for example with 486.
int cSipKeysetLineCall::postProcessUCESetupRequest(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Null context", getKey());
        return 1;
    }
    // Runs before handleKeysetSetup, which already sends the INVITEs; the same holds for the PRACK
    // setting below.
    checkVideoCallAllowedUCE(ctx);
    if ((req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 && isPrackEnable())
        setPrackInterworkAllowed(true);

    if (!handleKeysetSetup(req))
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "postProcessUCESetupRequest: KLC in Context: pKLC[0x%p] sipCtx[0x%p]",
              static_cast<void*>(this), static_cast<void*>(ctx));
    return 0;
}

// The inverse of kAddrTypes: type 1 gives slot 2, and kAddrTypes[2] is 1. The two must be changed
// together, or an INVITE would take the identity headers built for another address type. An
// unknown type falls back to slot 0.
int cSipSetupData::addrTypeSlot(int addrType)
{
    switch (addrType)
    {
    case 2: return 0;
    case 3: return 1;
    case 1: return 2;
    case 4: return 3;
    default: return 0;
    }
}

namespace
{
// Contact address types in the order the set-up data keep their headers.
constexpr XLA::ContactAddrType kAddrTypes[4] = {static_cast<XLA::ContactAddrType>(2),
                                                static_cast<XLA::ContactAddrType>(3),
                                                static_cast<XLA::ContactAddrType>(1),
                                                static_cast<XLA::ContactAddrType>(4)};
// Parameter-presence bits of the SETUP read for a keyset call.
constexpr uint64_t kWord3Ng911Call = 1ull << 58;

// An NG911 call the SETUP's keyset data confirm, whose request target the
// application built as an emergency one (its URI record marked NG911): the
// device is asked at that target (the service URN, or the emergency
// route's URI), To naming it too. A target of 256 characters or more is
// not kept, nor one that names no host while the dialog has no route set
// to reach the device by (the INVITE could not be sent).
void keepEmergencyRequestTarget(const cSipKeysetLineCall& call, cSipContext* ctx, cSipDialogBase& dialog,
                                const cSipSetupData& setup)
{
    // The target is replaced only if both records agree: the URI data carry the NG911 mark and bit
    // 58 of the fourth presence word is still set. handleKeysetSetup clears that bit when the
    // SETUP's keyset flags do not confirm it.
    const sTempUriData* uri = ctx->getTempUriData();
    if (uri == nullptr || (uri->m_uriDataFlags & sTempUriData::URI_DATA_NG911) == 0 ||
        (setup.setupParamFlags[3] & kWord3Ng911Call) == 0)
        return;
    std::string target;
    if (call.buildUriForCallSetup(ctx, &uri->m_reqUri.m_url, uri->m_reqUri.m_uriType, target) != 0 || target.empty())
        return;
    // Comparing three characters accepts "sip:" and "sips:" alike. Any other scheme, such as
    // "urn:", names no host to send to and is kept only when the dialog's route set has at least
    // one entry.
    if (target.compare(0, 3, "sip") != 0 && dialog.m_routeSet.m_count == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "NG911 call: request target %s has no route, the device's contact kept",
                  target.c_str());
        return;
    }
    // Overwrites the target and remote URI that uceSetupSendInvite derived from the device's
    // contact, so this must run after those were set.
    dialog.setRemoteTarget(target);
    dialog.setRemoteUri(target.c_str(), target.size());
    SIP_TRACE(SIP_TRC_DETAIL, "Remote Target Set = %s Remote Uri: %s", target.c_str(), dialog.getRemoteUri().c_str());
}
} // namespace

// Gathers what the INVITEs need into one cSipSetupData, from the request, the SETUP message and
// the context's URI data, loads the line's contacts into m_contact_list and hands over to
// processUceSetup. It returns false when the context, the request, the URI data or the contacts
// are missing.
bool cSipKeysetLineCall::handleKeysetSetup(const cSipCtxApplRequest* req)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || req == nullptr)
        return false;
    // The message is read as a cUceSetup only when its id says SETUP. Otherwise msg stays null,
    // and the parts below that depend on it are skipped while those that need just base still run.
    const cUceBaseMsg* base = req->m_uceMsg != nullptr ? sipUceMsgOf(req->m_uceMsg, cUceSetup::kFixedLength) : nullptr;
    const cUceSetup* msg =
        base != nullptr && base->m_messageId == UCE_MSGTYPE_SETUP ? reinterpret_cast<const cUceSetup*>(base) : nullptr;
    cSipSetupData setup;
    // The request is copied, but its pointers to the engine's message and optional headers are
    // cleared. processUceSetup keeps a copy of this data for the later fork to the secondaries,
    // and that copy must not point to a message that belongs to the present event.
    setup.request = *req;
    setup.request.m_uceMsg = nullptr;
    setup.request.m_optHdr = nullptr;
    // What the SETUP says of the keyset call: its presence words, whether
    // the engine reserved the line for it, the Contact's media tags, the
    // fork to the secondary devices.
    if (msg != nullptr)
    {
        setup.setupParamFlags = {msg->m_existingMsgParameters, msg->m_existingMsgParametersExt,
                                 msg->m_existingMsgParametersExt2, msg->m_existingMsgParametersExt3};
        // The presence bit alone is not enough for an emergency call. Clearing it here makes
        // keepEmergencyRequestTarget leave the device's own contact as the target.
        if ((setup.setupParamFlags[3] & kWord3Ng911Call) != 0 && (msg->m_keysetFlags & UCE_KEYSET_NG911_CONFIRMED) == 0)
            setup.setupParamFlags[3] &= ~kWord3Ng911Call;
        setup.lineReservedByUce = (msg->m_lineReservation & UCE_LINE_RESERVED_BY_ENGINE) != 0;
        if ((msg->m_iceIndicator & 0x01) != 0)
            setup.mediaFlags |= 0x01;
        if ((msg->m_keysetFlags & UCE_KEYSET_MOBILE_NOT_REGISTERED) != 0)
            setup.mediaFlags |= 0x08;
        // The flag in the message is negative, so forking is on when UCE_KEYSET_NO_FORKING is
        // absent. With forking off, uceSetupSecondaries does nothing and processUceSetup does not
        // try the secondaries either.
        setup.forking = (msg->m_keysetFlags & UCE_KEYSET_NO_FORKING) == 0;
        // The focus contact is a fixed array, so strnlen bounds the copy in case the text fills it
        // without a terminating null. The other fixed arrays of the message are read in the same
        // way.
        if (hasParam(*msg, UCE_MSGPARAM_EXT2_FOCUS) && msg->m_focusContact[0] != '\0')
            setup.conferenceContact.assign(msg->m_focusContact, ::strnlen(msg->m_focusContact, sizeof msg->m_focusContact));
    }
    setup.port = ctx->m_peerPort;
    sTempUriData* uri = ctx->getTempUriData();
    if (uri == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null temp uri data");
        return false;
    }
    // The transport the URI record chose for the called party.
    setup.transportText = protocolString(static_cast<transportType_t>(uri->m_transportType));
    SIP_TRACE(SIP_TRC_INFO, "Keyset setup data: transportType=%s, port=%u, mediaIceTag=%d", setup.transportText.c_str(),
              static_cast<unsigned>(setup.port), setup.mediaFlags & 0x01);
    // Either mark is enough for a secure request URI: the security status of the call or the
    // secure flag on the called party's URL.
    const bool secure = ctx->m_bits.m_callSecurityStatus != 0 ||
                        (uri->m_to.m_url.m_flags & sTempUriData::URL_FLAG_SECURE) != 0;
    const std::string& calledUser = uri->m_to.m_url.m_user;
    setup.requestUri = std::string(secure ? "sips:" : "sip:") + calledUser + (calledUser.empty() ? "" : "@") +
                       uri->m_to.m_url.m_host;
    // A JSON body the INVITEs carry: the request's own, else the one the
    // SETUP tunnels.
    if ((req->m_flags & cSipCtxApplRequest::FLAG_JSON_BODY) != 0)
        setup.jsonBody = req->m_jsonBody;
    else if (msg != nullptr && hasParam(*msg, UCE_MSGPARAM_JSON_OBJECT) && msg->m_pduLength != 0)
    {
        std::string json;
        if (checkUcePduForJSON(&msg->m_pduInfo, json) == 0)
            setup.jsonBody = json;
    }
    // The device the call comes from, when it is a phone: a keyset line
    // never rings the phone that calls it.
    if (msg != nullptr && hasParam(*msg, UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS) &&
        msg->m_callingPartySubAddress.m_host.isValid())
    {
        // The host is limited to 64 characters before the port is added. If this block is skipped,
        // callingHostPort stays without a value from the SETUP, and an empty text never equals a
        // host and port pair, so no contact is skipped as the calling phone.
        std::string host(msg->m_callingPartySubAddress.m_host.getHostAddressText());
        if (host.size() > 64)
            host.resize(64);
        setup.callingHostPort = hostPort(host.c_str(), msg->m_callingPartySubAddress.m_port);
        SIP_TRACE(SIP_TRC_INFO, "Keyset setup data: calling host = %s", setup.callingHostPort.c_str());
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS is NOT set");
    // The offer, unless the called side is to make it.
    if (ctx->m_bits.m_offerExpected == 0 && ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent())
    {
        // The offer is held by a shared pointer, so the copy of the set-up data kept for the
        // secondaries refers to the same negotiator. A null pointer tells uceSetupSendInvite that
        // there is no offer to send.
        setup.sdp = std::make_shared<cSdpNegotiator>();
        setup.sdp->setObject(ctx->getSdpMsg()->m_uceSideSdp);
    }
    setup.fromUser = uri->m_from.m_url.m_user;
    setup.fromHost = uri->m_from.m_url.m_host;
    char from[SIP_URI_BUFFER_SIZE] = {};
    setSipFromUri(from);
    // The last byte is set to null so that the buffer can be turned into a string even if
    // setSipFromUri filled it completely.
    from[SIP_URI_BUFFER_SIZE - 1] = '\0';
    // A caller with a tel URI is kept as "tel:" plus the number. uceSetupSendInvite uses this text
    // as it is only when there is no From host and the device is not a mutual-TLS one.
    setup.fromUri = uri->m_from.m_uriType == sTempUriData::URI_TYPE_TEL ? "tel:" + setup.fromUser : std::string(from);
    setup.fromDisplayName = uri->m_from.m_displayName;
    // Without a display name for the called party, the called number is shown in its place.
    if (!uri->m_to.m_displayGiven)
        setup.toDisplayName = calledUser;
    else
        setup.toDisplayName = uri->m_to.m_displayName;
    setup.toUri = uri->m_to.m_url.m_user + (calledUser.empty() ? "" : "@") + uri->m_to.m_url.m_host;
    SIP_TRACE(SIP_TRC_INFO, "Keyset setup data: From displayname=[%s], user=[%s], host=[%s], R-Uri=[%s], To=[%s]",
              setup.fromDisplayName.c_str(), setup.fromUser.c_str(), setup.fromHost.c_str(), setup.requestUri.c_str(),
              setup.toUri.c_str());
    cSipLineApp* line = getLineApp();
    // The order of the tests matters: the line is checked before its key is used, and the count is
    // read only after a successful lookup. On failure the call ends here, with the list emptied,
    // 503 sent to the engine and the context set to terminated.
    if (line == nullptr || getLineContactList(line->getKey(), &m_contact_list, ctx) != 0 ||
        m_contact_list.count() == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "uceSetup: Unable to find any Contacts");
        emptyList(m_contact_list);
        ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
        ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        ctx->setCallState(::eTerminated, true);
        return false;
    }
    // Auto-answer rings one device: not when the idle line has more than
    // one prime device.
    if (ctx->m_bits.m_autoAnswer != 0 && line->m_in_use_ip_address[0] == '\0' && m_contact_list.count() > 1)
    {
        const cSipContactList* second = m_contact_list.front();
        second = second != nullptr ? second->m_next : nullptr;
        if (second != nullptr && keysetUseOf(*second) == KEYSET_PRIMARY)
        {
            SIP_TRACE(SIP_TRC_INFO, "turn off Auto Answer due to mult prime lines");
            ctx->m_bits.m_autoAnswer = 0;
        }
    }
    // The header lines of every INVITE: ringing, Allow, the diversions,
    // the referring party and the asserted identity per address type, the
    // call's own header text, the impact levels and the application data.
    sipConstructAlertInfoHeader(ctx, setup.extraHeaders, req->m_distinctiveRinging, base);
    constructAllowHeader(setup.extraHeaders, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    // The diversions come from the SETUP's optional headers; the referring
    // party and the asserted identity from the SETUP itself, so they are
    // built also when no optional headers came with it.
    if (req->m_optHdr != nullptr)
        for (int t = 0; t < 4; ++t)
            sipConstructDiversionHeader(setup.diversionHeaders[t], req->m_optHdr, kAddrTypes[t],
                                        sipControl.m_diversionReasonDoubleQuotesSUB, false, false);
    // The referring party is put into the INVITE only when the context allows it to be sent in
    // insecure form. Otherwise the four slots stay empty and nothing is appended for them later.
    if (ctx->bits2(CTX2_ALLOW_INSECURE_REFERRED_BY))
        for (int t = 0; t < 4; ++t)
            constructReferredByHeader(setup.referredByHeaders[t], ctx, base, kAddrTypes[t]);
    else
        SIP_TRACE(SIP_TRC_INFO, "(%s) NO Referred-By Header built for Keyset INVITE - ctx %p", getKey(),
                  static_cast<void*>(ctx));
    if (base != nullptr)
        for (int t = 0; t < 4; ++t)
            cSipDisplay::sipConstructPAssertedHeader(setup.paiHeaders[t], base, ctx, kAddrTypes[t], false);
    if (!req->m_headerText.empty())
        setup.extraHeaders += req->m_headerText;
    // The local level is read only together with a call level, because processContactList limits
    // the one by the other.
    if (msg != nullptr && hasParam(*msg, UCE_MSGPARAM_CALL_IMPACT_LEVEL))
    {
        setup.callImpactLevel = msg->m_callImpactLevel;
        if (hasParam(*msg, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL))
            setup.localImpactLevel = msg->m_localImpactLevel;
    }
    if (base != nullptr)
        sipConstructXBrandelApplDataHeader(setup.extraHeaders, base);
    // The SETUP's call-forwarding state of the line.
    if (msg != nullptr && hasParam(*msg, UCE_MSGPARAM_EXT3_FEATURE_STATUS))
        line->sipSetCFV((msg->m_featureStatus & UCE_CFV_ASSIGNED) != 0, (msg->m_featureStatus & UCE_CFV_ACTIVE) != 0);
    // The number comes from the digits of an E.164 address or from the user part of a URL,
    // depending on the address type the message gives.
    if (msg != nullptr)
        setup.callingNumber = msg->m_callingParty.m_address.m_addressType == UCE_ADDRESS_TYPE_E164
                                  ? std::string(msg->m_callingParty.m_address.m_e164.m_digits,
                                                ::strnlen(msg->m_callingParty.m_address.m_e164.m_digits,
                                                          sizeof msg->m_callingParty.m_address.m_e164.m_digits))
                                  : std::string(msg->m_callingParty.m_address.m_url.m_user,
                                                ::strnlen(msg->m_callingParty.m_address.m_url.m_user,
                                                          sizeof msg->m_callingParty.m_address.m_url.m_user));
    SIP_TRACE(SIP_TRC_INFO, "INFO: Set callTraceId (%d) in cSipLineApp object(0x%08x). Calling Party Number = %s",
              static_cast<int>(line->m_callTraceId),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(line) & 0xffffffffu), setup.callingNumber.c_str());
    // On a SIP appliance the engine's media feature tags go on the Contact.
    if (sipCmnControl.getAsSipAppliance() && msg != nullptr && msg->m_pduLength != 0)
    {
        // Data types 42 and 43 only set flags 0x02 and 0x04 here. uceSetupSendInvite turns them
        // into the ";audio" and ";video" tags of the Contact, again only on an appliance.
        if (msg->m_pduInfo.hasDataType(42))
            setup.mediaFlags |= 0x02;
        if (msg->m_pduInfo.hasDataType(43))
            setup.mediaFlags |= 0x04;
    }
    return processUceSetup(setup);
}

// Runs the prime pass and, if it sent nothing and forking is allowed, the secondary pass; then it
// either releases the call or tells the other devices about the line. It returns false only when
// the context, the line or the URI data are missing; a call released as busy or unreachable still
// returns true.
bool cSipKeysetLineCall::processUceSetup(cSipSetupData& setup)
{
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || line == nullptr)
        return false;
    ctx->setUaType(UA_CLIENT);
    if (ctx->getTempUriData() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "uceSetup: Null temp uri data");
        ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
        return false;
    }
    // lockLineApp returns zero when the lock was taken, so locked is true only if this call holds
    // it. Any return added below this line must release it under the same condition, as the two
    // present ones do.
    const bool locked = !cSipShmData::lockLineApp();
    SIP_TRACE(SIP_TRC_INFO, "(%s) uceSetup: caller display name = %s Source Address =%s", getKey(),
              setup.fromDisplayName.c_str(), ctx->getPeerSrc());
    m_diState = 1;
    m_diDirection = 1;
    // The copy lives on the heap because the secondaries may be invited long after the caller's
    // local set-up data are gone. It is made before the first INVITE, as uceSetupSendInvite stores
    // the device headers in it.
    if (m_setupData == nullptr)
        m_setupData = new cSipSetupData(setup);
    setCallState(APPL_CALL_TRYING);

    // A mismatch between registrations and subscriptions is only traced and logged; the call goes
    // on with the contacts that were found.
    if (!line->isDnRegSubCntValid(m_contact_list.count()))
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Line [%s] has registration, subscription irregularities count. Registration Count = [%d] "
                  "- Subscription list count = [%d]",
                  line->getKey(), m_contact_list.count(), line->m_sub_list.count());
        OpLogReport(__FILE_NAME__, __LINE__, 24, 2, 2294560,
                    "Line [%s] has registration, subscription irregularities count. Registration Count = [%d] - "
                    "Subscription list count = [%d]",
                    line->getKey(), m_contact_list.count(), line->m_sub_list.count());
    }
    // A reservation set at second 1000 still counts at second 1300 and is dropped from 1301 on.
    // The reservation itself is cancelled only if the line has at most one call, so a line with
    // further calls keeps it.
    if (line->isReserved() && line->lineReservationTime != 0 &&
        static_cast<int64_t>(g_sip_time) - line->lineReservationTime > kStaleReservation)
    {
        line->resetLineReservationData();
        if (line->m_callCount <= 1)
            line->cancelLineReservation();
    }
    // Must be cleared before the passes: processContactList sets it when it invites a prime device
    // that has other contacts beside it, and uceSetupSendInvite starts the prime-line timer by it.
    m_forkToSecondaries = false;
    // The field is zeroed first and one byte less than its size is copied, so the text is always
    // terminated, however long the calling address is.
    std::memset(line->m_inUseHostPort, 0, sizeof line->m_inUseHostPort);
    std::strncpy(line->m_inUseHostPort, setup.callingHostPort.c_str(), sizeof line->m_inUseHostPort - 1);

    // A reserved line with no other call is busy for a newcomer, which gets 486. If the engine
    // made the reservation for this very call, the reservation has done its work and is cancelled
    // instead, and the call goes on.
    if (line->reserve_request && line->m_callCount <= 1)
    {
        if (!setup.lineReservedByUce)
        {
            ctx->SendReleaseToUce(486, 0, false, nullptr, 0);
            emptyList(m_contact_list);
            if (locked)
                cSipShmData::unlockLineApp();
            return true;
        }
        SIP_TRACE(SIP_TRC_INFO, "Call received on a line that is already UCE reserved");
        line->cancelLineReservation(line->reserve_request);
    }

    bool sent = false;
    // The code is shared by both passes, so a reason found among the prime devices still counts if
    // the secondaries give none. A lack of bandwidth at the prime device, for instance, leads to
    // 503 even when the secondaries were merely suspended.
    int code = RC_NONE;
    bool routeThruPstn = false;
    int rc = processContactList(setup, true, sent, code, &routeThruPstn);
    if (rc == 0 && !sent && setup.forking)
    {
        SIP_TRACE(SIP_TRC_INFO, "No Keyset Prime Lines found - trying secondary lines for initial INVITE");
        // The null argument keeps the prime pass's answer about the PSTN: processContactList
        // resets that flag at its start when it is given one.
        rc = processContactList(setup, false, sent, code, nullptr);
    }
    const int n = line->m_callCount;
    if (rc != 0)
        emptyList(m_contact_list);
    else if (!sent)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) No line found to send INVITE - send release to UCE. callListCount = %d", getKey(),
                  n);
        // This cause is for a line whose single contact is the phone that places the call. With
        // two or more contacts the general causes below apply, even if one of them was skipped for
        // that reason.
        if (m_contact_list.count() == 1 && code == RC_ONLY_CALLING_DEVICE)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) one contact registered, and it is on calling device.", getKey());
            ctx->SendReleaseToUce(430, 0, false, nullptr, 0);
        }
        else if (n == 1 && sipControl.m_start.reroutingSubscriberEnabled)
        {
            SIP_TRACE(SIP_TRC_INFO, routeThruPstn ? "(%s) routeThruPSTN" : "(%s) do not routeThruPSTN", getKey());
            HandleBTimerTimeout(ctx, 504, routeThruPstn ? 1 : 0);
        }
        else
            ctx->SendReleaseToUce(n >= 2 ? 486 : (code == RC_NO_CAC ? 503 : 408), 0, false, nullptr, 0);
        ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        ctx->setCallState(::eTerminated, true);
    }
    else if (n > 0)
    {
        // A reservation time always leads to NOTIFYs. Without one they go out for the line's first
        // call alone, unless suppression is configured and the call forks. So one call with
        // suppression and forking both on sends none, and neither does a second call on the line.
        const bool notify = line->lineReservationTime != 0 || (n == 1 && !(sipControl.m_start.keysetSuppressNotify &&
                                                                           setup.forking));
        if (line->lineReservationTime != 0)
            SIP_TRACE(SIP_TRC_INFO, "(%s) line reservation set - send Notifies. Call list count (%d)", getKey(), n);
        else if (n > 1)
            SIP_TRACE(SIP_TRC_INFO, "(%s) call list count (%d) > 1. No Need to fork the NOTIFIES", getKey(), n);
        else if (!notify)
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) NOTIFYs suppressed - Quv/Sip/KeysetSuppressNotify = true. Call list count (%d)", getKey(),
                      n);
        if (notify)
        {
            // These state fields are set before sendNotifies so that they are in place when the
            // notifications are built.
            m_kiState = 1;
            m_kiEvent = 1;
            m_diState = 4;
            m_diDirection = 2;
            sendNotifies();
        }
        else
            // The line's record first (its holder text changed), then the call.
            line->callSync(this, eOpSendKeysetLineCallData);
        // A mobile client is given a bounded time to answer.
        const cSipContactList* first = m_contact_list.front();
        // The timer depends on the first contact in the list alone; a mobile client further down
        // does not start it.
        if (first != nullptr && (first->m_contact.m_contactAttr & kAttrMobileClient) != 0)
        {
            const int32_t ms = sipControl.m_start.mobileInviteTimeout;
            SIP_TRACE(SIP_TRC_INFO, "(%s) Set SIP_TIMER_MOBILE_INIVITE for %d msecs", getKey(), ms);
            // The timer function returns zero on success, and only then is the running flag set.
            // The flag must not claim a timer that was never created.
            if (!sipVytTmCreateFastTimer(SIP_TIMER_MOBILE_INVITE, ms, m_mobileInviteTimerId, ctx, nullptr, true))
            {
                m_mobileInviteTimerRunning = 1;
                SIP_TRACE(SIP_TRC_INFO, "(%s) Moblie Timer %p set for Context Id %s & Ctx Index =%d", getKey(),
                          static_cast<void*>(&m_mobileInviteTimerId), ctx->getCallId(), ctx->getIndex());
            }
        }
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return true;
}

// Walks m_contact_list once, for the prime devices and phantoms or for the rest, and sends an
// INVITE to each contact that passes the checks. It sets sent as soon as one contact is chosen,
// leaves the reason for skipped ones in code, and returns nonzero only if the line is missing or
// an INVITE could not be set up.
int cSipKeysetLineCall::processContactList(cSipSetupData& setup, bool primePass, bool& sent, int& code,
                                           bool* routeThruPstn)
{
    cSipLineApp* line = getLineApp();
    cSipContext* ctx = getCallContext();
    if (line == nullptr)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "m_in_use_ip_address= %s m_in_use_ip_port = %d, Forking flag is %s",
              line->m_in_use_ip_address, line->m_in_use_ip_port, setup.forking ? "true" : "false");
    if (routeThruPstn != nullptr)
        *routeThruPstn = false;
    const int count = m_contact_list.count();
    // With more than one call on the line, earlier calls that do not hold up against the present
    // contacts are freed first, since they would otherwise make the line look occupied in the
    // checks below.
    if (line->m_callCount > 1 && !line->validPreviousCall(&m_contact_list))
        line->freeStaleCalls();
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const int traceId = ctx != nullptr ? static_cast<int>(ctx->getTraceId()) : 0;
    int i = 0;
    // The walk is bounded by the count taken at the start as well as by the end of the links.
    for (cSipContactList* e = m_contact_list.front(); e != nullptr && i < count; e = e->m_next, ++i)
    {
        const int use = keysetUseOf(*e);
        // Leaving the loop at the first secondary relies on the list order, with prime devices and
        // phantoms in front. A primary entry placed after a secondary would not be reached in this
        // pass.
        if (primePass && use == KEYSET_SECONDARY)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) Idx %d No more Prime lines or phantoms to process - exiting loop", getKey(),
                      i);
            break;
        }
        if (!primePass && use == KEYSET_PRIMARY)
            continue;
        cSipContact& c = e->m_contact;
        if (e->m_rerouteOption != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d URI %s -- No CAC resources - skipping this contact", getKey(), i,
                      c.m_contactUri);
            code = RC_NO_CAC;
            continue;
        }
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Idx %d URI %s Prime %d Assoc EpID %d RerouteEnabled %d Contact Attrs %x",
                  getKey(), i, c.m_contactUri, e->m_prime, c.m_assocEpId, (c.m_contactAttr & kAttrReroutePstn) != 0,
                  c.m_contactAttr);
        const bool suspended = (c.m_contactAttr & kAttrSuspended) != 0;
        // A suspended contact without an associated endpoint has no proxy to go through, so it is
        // dropped at once. One with an associated endpoint gets a further chance below and is
        // dropped only if the proxy cannot be used.
        if (suspended && c.m_assocEpId == 0)
        {
            if (code != RC_NO_CAC)
                code = RC_SUSPENDED;
            continue;
        }
        // The way to the contact: its proxy chain, else directly when it
        // may be reached so.
        sContactRoute way;
        if (c.m_assocEpId != 0)
        {
            bool allowed = true;
            const bool through =
                routeThruProxy(e, false, way.route, way.proxyFlag, traced, traceId, way.routes, allowed, &way.proxyData);
            // Both answers are needed: routeThruProxy must succeed and must say that the contact
            // belongs to a proxy. proxyFlag alone stays visible in way, and the check for a direct
            // route uses it.
            way.viaProxy = through && way.proxyFlag;
        }
        // The flag is raised by a primary contact that may be rerouted even if that contact is
        // skipped further down. It describes the line's options when nothing can be sent, not the
        // route of this INVITE.
        if (sipControl.m_start.reroutingSubscriberEnabled && use == KEYSET_PRIMARY &&
            (c.m_contactAttr & kAttrReroutePstn) != 0 && routeThruPstn != nullptr)
        {
            *routeThruPstn = true;
            SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d RouteThruPSTN = TRUE", getKey(), i);
        }
        if (!way.viaProxy)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) Idx %d Not proxy subscriber, or proxy is inaccessible", getKey(), i);
            if (suspended)
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d Suspended contact - skip this contact", getKey(), i);
                if (code != RC_NO_CAC)
                    code = RC_SUSPENDED;
                continue;
            }
            // The contact belongs to a proxy that cannot be used now, and its route does not carry
            // the bypass bit. An audit request is sent for the endpoint and the contact is
            // skipped; with the bypass bit set, the code goes on and addresses the device
            // directly.
            if (c.m_assocEpId != 0 && way.proxyFlag && (way.route.attr3 & kAttr3ProxyBypass) == 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d Cannot route directly - skip this contact", getKey(), i);
                const sTempUriData* uri = ctx != nullptr ? ctx->getTempUriData() : nullptr;
                cSipAuditEpApp::sipSendAuditRequestToXdm(
                    uri != nullptr ? uri->m_to.m_url.m_user.c_str() : "", c.m_host,
                    static_cast<unsigned int>(ctx != nullptr ? ctx->getEpId() : 0), c.m_port,
                    (c.m_contactAttr & kAttrTls) != 0 ? WIB_TT_TLS
                                                      : static_cast<transportType_t>((c.m_contactAttr & kAttrTcp) != 0),
                    static_cast<XdmEndpointAuditType>(0), nullptr);
                if (code != RC_NO_CAC)
                    code = RC_NO_DIRECT_ROUTE;
                continue;
            }
            // For a direct way the contact's own address, transport and connection replace what
            // routeThruProxy may have left in the route. A mutual-TLS contact is always marked as
            // a server-to-server connection.
            way.route.host = c.m_host;
            way.route.port = c.m_port;
            way.route.attr = static_cast<int>(c.m_contactAttr);
            way.route.transportType = xlaTransport2ttudTransport(c.m_contactAttr);
            way.route.connHdl.m_connId = c.m_connId;
            way.route.connHdl.m_connPath = c.m_connPath;
            way.route.connHdl.m_server2server = (c.m_contactAttr & kAttrMtls) != 0 ? 1 : c.m_server2server;
        }
        // This default serves the trace. The route keeps a port of 0, and uceSetupSendInvite
        // chooses 5061 or 5060 again for the real first hop.
        const int port = c.m_port != 0 ? c.m_port : (way.route.transportType == WIB_TT_TLS ? 5061 : 5060);
        SIP_TRACE(SIP_TRC_DETAIL,
                  "(%s) Idx %d transport type %s, attr %d, destination addr %s:%d, ep ip addr %s, "
                  "server2server(%d)",
                  getKey(), i, transportName(c.m_contactAttr), way.route.attr, way.route.host.c_str(), port, c.m_host,
                  static_cast<int>(way.route.connHdl.m_server2server));
        bool last = false;
        // When the line is in use at one device, a new call goes to that device alone. Address and
        // port must both match, since two devices can share an address; after the match the loop
        // ends.
        if (line->m_in_use_ip_address[0] != '\0')
        {
            if (!(line->isLAInUseIpAddress(c.m_host) && c.m_port == line->m_in_use_ip_port))
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d Line is active with different contact - skip this contact",
                          getKey(), i);
                if (code == RC_NONE)
                    code = RC_LINE_ACTIVE_ELSEWHERE;
                continue;
            }
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Idx %d Line is active m_in_use_ip_address %s m_in_use_ip_port %d, send "
                      "Request and end loop",
                      getKey(), i, line->m_in_use_ip_address, line->m_in_use_ip_port);
            last = true;
        }
        else
        {
            // An index above 0 means that other calls stand before this one on the line. If those
            // are still in a transient state the line is already ringing, so no further device is
            // invited and the pass ends.
            const int at = line->findLineCall(getKey());
            if (at > 0 && line->prevCallsTransient(at))
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d Line is ringing - contact count %d - end Loop with NO Invites",
                          getKey(), i, count);
                code = RC_LINE_RINGING;
                break;
            }
            // The calling phone may be rung if its contact allows such calls, or if it is the
            // line's single contact and the SETUP permits it. With two contacts the SETUP's bit
            // has no effect.
            const bool selfCall = (c.m_contactAttr & kAttrSelfCallKeyset) != 0 ||
                                  (count == 1 && (setup.setupParamFlags[1] & kWord1SelfCall) != 0);
            if (hostPort(c.m_host, c.m_port) == setup.callingHostPort && !selfCall)
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d SKIPPING INVITE to SAME PHONE %s ", getKey(), i, c.m_host);
                if (code == RC_NONE)
                    code = RC_ONLY_CALLING_DEVICE;
                continue;
            }
            const char* mlc = (c.m_contactAttr & kAttrSelfCallKeyset) != 0 ? "Is a" : "Is not a";
            if (primePass)
            {
                SIP_TRACE(SIP_TRC_INFO,
                          "(%s) Idx %d Sending INVITE to Primary or Phantom %s:%d %s from %s. %s MLC keyset.", getKey(),
                          i, c.m_host, c.m_port, transportName(c.m_contactAttr), setup.fromUser.c_str(), mlc);
                // With a single contact there is nobody to fork to, so the flag stays off and no
                // prime-line timer is started. A phantom does not set it either.
                if (count > 1 && use == KEYSET_PRIMARY)
                    m_forkToSecondaries = true;
            }
            else
                SIP_TRACE(SIP_TRC_INFO, "(%s) Idx %d Sending INVITE to Secondary %s:%d %s from (%s). %s MLC keyset.",
                          getKey(), i, c.m_host, c.m_port, transportName(c.m_contactAttr), setup.fromUser.c_str(), mlc);
        }
        // Set before the INVITE is built. If uceSetupSendInvite then fails, the nonzero return
        // counts and processUceSetup does not look at this value.
        sent = true;
        // The impact levels of the call at this device.
        int32_t call = setup.callImpactLevel;
        int32_t local = setup.localImpactLevel;
        if (primePass)
        {
            // A call level of -2 is passed on unchanged. Any other value is limited by the local
            // one: local 2 and call 5 give 2, while local 5 and call 2 leave 2.
            if (call != -2)
                call = std::min(local, call);
            SIP_TRACE(SIP_TRC_DETAIL,
                      "(%s) Idx %d Sending INVITE to Primary or Phantom %s:%d %s from %s. call level=%d "
                      "local=%d",
                      getKey(), i, c.m_host, c.m_port, transportName(c.m_contactAttr), setup.fromUser.c_str(), call,
                      local);
        }
        else
        {
            // At a secondary, the local level is that of the device's own prime number, read by
            // its address of record. If there is no such address or the lookup fails, the levels
            // from the SETUP are used as they came.
            if (call != -2)
            {
                if (e->m_aor[0] != '\0')
                {
                    char id[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
                    // At most one byte less than the zeroed buffer is copied, so the identifier is
                    // always terminated.
                    std::memcpy(id, e->m_aor, ::strnlen(e->m_aor, sizeof id - 1));
                    int32_t level = 0;
                    if (RSS::SubSvcTblModifier::readSubSvcImpactLevel(id, level) == RSS::RSS_OK)
                    {
                        local = level;
                        call = std::min(local, call);
                    }
                    else
                        SIP_TRACE(SIP_TRC_INFO, "(%s) Could not get Prime dn %s fr RSS.", getKey(), e->m_aor);
                }
                else
                    SIP_TRACE(SIP_TRC_INFO, "(%s) Could not get Prime Device Impact Level for secondary line.",
                              getKey());
            }
            SIP_TRACE(SIP_TRC_DETAIL,
                      "(%s) Idx %d Sending INVITE to Secondary %s:%d %s from (%s). call level=%d local=%d", getKey(), i,
                      c.m_host, c.m_port, transportName(c.m_contactAttr), setup.fromUser.c_str(), call, local);
        }
        // This device's levels: its INVITE alone carries them.
        std::string deviceHeaders;
        buildXBrandelILHeader(local, call, deviceHeaders);
        if (uceSetupSendInvite(setup, *e, &way, deviceHeaders) != 0)
            return 1;
        if (last)
            break;
    }
    return 0;
}

// Creates one dialog for one device, fills in its endpoint, route, addresses and headers, and
// sends the INVITE. way may be null, in which case the contact's own address is used throughout.
// The function returns 1 only before a dialog exists; later trouble with URIs or the body is
// traced and sending goes on.
int cSipKeysetLineCall::uceSetupSendInvite(cSipSetupData& setup, cSipContactList& entry, sContactRoute* way,
                                           const std::string& deviceHeaders)
{
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: No context in uceSetup data.\n");
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Ctx call id = %s.\n", getKey());
    char tag[33] = {};
    // The devices of one call share its call id, so the new local tag is what tells their dialogs
    // apart. It also becomes the second half of the dialog's key, as in "callkey:tag".
    getNewTag(tag, sizeof tag);
    const std::string dialogKey = std::string(getKey()) + ":" + tag;
    cSipDialogBase* dialog = getNewDialog(dialogKey.c_str(), DIALOG_TYPE_INVITE);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to allocate a cSipDialogBase\n");
        return 1;
    }
    cSipContact& contact = entry.m_contact;
    const bool mtls = (contact.m_contactAttr & kAttrMtls) != 0;
    dialog->determineSupportForSdp(contact);
    dialog->setContactMtlsSupport(mtls);
    dialog->setFlag(DLG_MORVEL_SUPPORT, (contact.m_contactAttr & kAttrMorvel) != 0);
    const XLA::ContactAddrType addrType = XLA::TblContact::getContactAddrType(contact.m_contactAttr);
    // The contact's own address type; the IP version its address speaks
    // (on an appliance, that of the host).
    dialog->m_remoteTargetSet.m_addrType = addrType;
    dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(contact.m_host, addrType));
    SIP_TRACE(SIP_TRC_DETAIL,
              "Contact data: epId=%d transport=%d addrType=%d mikey=%d sdes=%d anat=%d ice=%d mtls=%d "
              "morvel=%d attrs=0x%x",
              contact.m_epId, xlaTransport2ttudTransport(contact.m_contactAttr), static_cast<int>(addrType),
              dialog->flag(DLG_CONTACT_SRTP_MIKEY) ? 1 : 0, dialog->flag(DLG_CONTACT_SRTP_SDES) ? 1 : 0,
              dialog->flag(DLG_CONTACT_ANAT) ? 1 : 0, dialog->flag(DLG_CONTACT_ICE) ? 1 : 0, mtls ? 1 : 0,
              dialog->flag(DLG_MORVEL_SUPPORT) ? 1 : 0, static_cast<unsigned>(contact.m_contactAttr));
    // A first setting from the contact; for a device behind a proxy, the endpoint id and the
    // mutual-TLS support are replaced below by those of the route. The local mtls keeps the
    // contact's own value and later decides the From and the asserted identity.
    dialog->setEndpoint(ctx->getEpId(), contact.m_host, contact.m_port);
    // The proxy chain the contact is reached through, or the record the
    // walk left: the dialog takes it over.
    const bool viaProxy = way != nullptr && way->viaProxy;
    if (viaProxy)
    {
        // Through the proxy: the device's contact is the dialog's reroute
        // data.
        line->saveProxyData(dialog, entry);
        dialog->setEndpoint(way->route.epId, contact.m_host, contact.m_port);
        dialog->setContactMtlsSupport((way->route.contactAttr & kAttrMtls) != 0);
        dialog->setFlag(DLG_PROXY_ROUTE_DATA, true);
        if (cSipProxyData* data = dialog->getProxyData())
        {
            data->m_doNotAudit = (way->route.attr3 & kAttr3DoNotAudit) != 0;
            // The route's bit permits a bypass while the field forbids it, hence the comparison
            // with zero.
            data->m_noProxyBypass = (way->route.attr3 & kAttr3ProxyBypass) == 0;
            data->m_routeEpIds = way->route.routeEpIds;
            data->m_proxyBypassTimer = way->route.proxyBypassTimer;
        }
    }
    else if (way != nullptr && way->proxyData != nullptr)
    {
        // The dialog has proxy data: its INVITE's time-out may bypass the
        // proxy to the device the record names.
        dialog->setProxyData(way->proxyData);
        dialog->setFlag(DLG_PROXY_ROUTE_DATA, true);
        // The dialog now holds the record. Clearing the pointer leaves it with one holder, so that
        // the route structure no longer refers to it.
        way->proxyData = nullptr;
    }
    // The first dialog of the call becomes the active one. Later INVITEs replace it only if it is
    // no longer among the call's dialogs.
    if (getActiveDialog() == nullptr || !exists(getActiveDialog()))
        setActiveDialog(dialog);
    dialog->copyUri(dialog->m_sourceAddress, sizeof dialog->m_sourceAddress, ctx->getPeerSrc());
    cConnHdl hdl;
    hdl.m_connId = contact.m_connId;
    hdl.m_connPath = contact.m_connPath;
    hdl.m_server2server = contact.m_server2server;
    int32_t transport = xlaTransport2ttudTransport(contact.m_contactAttr);
    if (way != nullptr)
    {
        hdl = way->route.connHdl;
        // The route's transport is taken only if it is one of the three known types; otherwise the
        // one derived from the contact's attributes stays. Connection handle and transport should
        // come from the same route, as the next hop does.
        if (way->route.transportType == WIB_TT_UDP || way->route.transportType == WIB_TT_TCP ||
            way->route.transportType == WIB_TT_TLS)
            transport = way->route.transportType;
    }
    dialog->setConnHdl(hdl);
    dialog->m_transportType = transport;
    // A prime device that may be rerouted through the PSTN. A record made
    // here names the device itself: the dialog's audit of an INVITE left
    // unanswered goes to the address the record holds.
    if (sipControl.m_start.reroutingSubscriberEnabled && (contact.m_contactAttr & kAttrReroutePstn) != 0)
    {
        if (dialog->getProxyData() == nullptr)
            dialog->setProxyData(new cSipProxyData);
        if (cSipProxyData* data = dialog->getProxyData())
        {
            // A record that already names a host came with the proxy route and keeps its address;
            // it is merely marked for rerouting. An empty one is filled with the device's data
            // first, so that the mark never stands on a record without an address.
            if (data->m_host.empty())
            {
                data->m_host = contact.m_host;
                // Its own port, as the dialog keeps it (0: the transport's
                // default, which the audit takes).
                data->m_port = static_cast<uint16_t>(contact.m_port);
                data->m_transportType = transport;
                data->m_connHdl = hdl;
                data->m_server2server = hdl.m_server2server;
                data->m_epId = ctx->getEpId();
                data->m_contactAttr = contact.m_contactAttr;
            }
            data->m_subReroute = true;
        }
    }
    SIP_TRACE(SIP_TRC_DETAIL, "setTransportType to %d", transport);
    // A VIP endpoint's dialog: its lost answers go to the VIP log too.
    dialog->setFlag(DLG_VIP_CALL, ctx->getVipStatus() == "enabled");
    SIP_TRACE(SIP_TRC_DETAIL, "uceSetup(): type=%d, mid=%d, connHdl=0x%x-%d", transport, 0,
              static_cast<unsigned>(hdl.m_connId), static_cast<int>(hdl.m_connPath));
    if (contact.m_locationDomain[0] != '\0')
        dialog->copyUri(dialog->m_locationDomain, sizeof dialog->m_locationDomain, contact.m_locationDomain);
    dialog->m_parent.Set(this);
    dialog->setCallId(ctx->getCallId());
    dialog->setLocalTag(tag);
    // One timer serves all prime devices of the call, so it is not started again for a second one.
    // The timer function returns zero on success; if it fails the flag stays off, and the next
    // prime INVITE tries again.
    if (m_forkToSecondaries && !m_primeLineTimerRunning &&
        !sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, PRIME_LINE_RESPONSE_MS, m_primeLineTimerId, ctx,
                                 nullptr, true))
        m_primeLineTimerRunning = true;

    // From: the caller as the set-up data keep it (this system's own
    // domain towards a mutual-TLS device).
    std::string local = setup.fromUri;
    if (mtls || !setup.fromHost.empty() || setup.fromUri.empty())
    {
        const std::string host = mtls ? localViaDomain(true, addrType) : setup.fromHost;
        local = "sip:" + setup.fromUser + (host.empty() ? "" : "@" + host);
    }
    // To: the line's number at the device; the request goes to the
    // device's contact.
    const std::string uriHost = sipUriHost(contact.m_host);
    std::string remote = "sip:" + std::string(line->getKey());
    if (contact.m_host[0] != '\0')
    {
        remote += "@" + uriHost;
        if (contact.m_port != 0)
            remote += ":" + std::to_string(contact.m_port);
    }
    dialog->setLocalDisplayName(setup.fromDisplayName);
    dialog->setRemoteDisplayName(setup.toDisplayName);
    // Must come before the two parse calls, which work on the dialog's own copies of the URIs and
    // record offsets into them.
    dialog->setUris(remote, local);
    if (parseNameAddr2Offsets(dialog->m_localUri, static_cast<int>(std::strlen(dialog->m_localUri)),
                              dialog->m_localUriParsed) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:local URI parsing has failed");
    if (parseNameAddr2Offsets(dialog->m_remoteUri, static_cast<int>(std::strlen(dialog->m_remoteUri)),
                              dialog->m_remoteUriParsed) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:remote URI parsing has failed");
    // A registered contact URI is used as it is. Otherwise a target is put together from the
    // line's number, the device's address, its port if there is one, and the transport name.
    std::string target = contact.m_contactUri[0] != '\0'
                             ? std::string(contact.m_contactUri)
                             : "sip:" + std::string(line->getKey()) + "@" + uriHost +
                                   (contact.m_port != 0 ? ":" + std::to_string(contact.m_port) : std::string()) +
                                   ";transport=" + transportName(contact.m_contactAttr);
    // Removes the character at index 3, so "sips:100@host" becomes "sip:100@host". The length
    // check follows, so it applies to the final text.
    if (target.compare(0, 5, "sips:") == 0)
        target.erase(3, 1);
    if (target.size() > kRemoteTargetMax)
        target.resize(kRemoteTargetMax);
    dialog->setRemoteTarget(target);
    // A target that cannot be parsed is kept as it stands; the INVITE
    // still goes to it.
    if (sUriOffsets parts; parseNameAddr2Offsets(target.c_str(), static_cast<int>(target.size()), parts) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:remote URI parsing has failed");
    SIP_TRACE(SIP_TRC_DETAIL, "Remote Target Set = %s Remote Uri: %s", target.c_str(), dialog->getRemoteUri().c_str());
    sTempUriData* uriData = ctx->getTempUriData();
    if (uriData != nullptr)
    {
        std::string user = uriData->m_to.m_url.m_user;
        if (user.size() > 63)
            user.resize(63);
        dialog->setSubscriberDn(user);
        // The called party's record names the device's contact attributes.
        uriData->m_contactAttrs = contact.m_contactAttr;
        SIP_TRACE(SIP_TRC_DETAIL, "Remote Target User = %s", user.c_str());
        // An emergency call: the dialog is marked and keeps its ESRP.
        sipMarkEmergencyDialog(*dialog, *uriData, getKey());
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "temp URI  doesn't exist in sipCtx. Remote Target User not set in dialog");
    }
    // A conference call: the Contact is the conference's.
    ctx->m_bits.m_isFocus = 0;
    std::string conference;
    if ((setup.setupParamFlags[2] & static_cast<uint64_t>(UCE_MSGPARAM_EXT2_FOCUS)) != 0)
    {
        ctx->m_bits.m_isFocus = 1;
        conference = setup.conferenceContact;
        SIP_TRACE(SIP_TRC_INFO, "Conf INFO:  ConfContact = [%s]", conference.c_str());
    }
    std::string ownHeaders = deviceHeaders;
    if (ctx->m_bits.m_isFocus != 0)
        ownHeaders += "Allow-Events: conference\r\n";
    // Kept with the call's set-up data, where a new INVITE on the dialog
    // finds them.
    (m_setupData != nullptr ? *m_setupData : setup).deviceHeaders[dialogKey] = ownHeaders;
    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), conference);
    sipAddDialogToList(dialog);
    // From the second dialog on the call is marked as having several. The check comes after the
    // new dialog was added, so the count includes it.
    if (dialogCount() > 1)
        m_mcEnabled = true;
    // The first hop: the proxy, or the device itself (the default port of
    // its transport when it has none).
    const std::string hopHost = way != nullptr && !way->route.host.empty() ? way->route.host : std::string(contact.m_host);
    const int hopPortGiven = way != nullptr && !way->route.host.empty() ? way->route.port : contact.m_port;
    const int32_t hopPort = hopPortGiven != 0 ? hopPortGiven : (transport == WIB_TT_TLS ? 5061 : 5060);
    dialog->setNextHop(hopHost, hopPort);
    // On an appliance the Via speaks the IP version of the first hop.
    if (sipCmnControl.getAsSipAppliance())
    {
        const XLA::ContactAddrType hopType = getContactTypeForHost(hopHost.c_str(), false);
        // Any other result, such as a host name whose version is not known, leaves the dialog's
        // present value in place and is only traced.
        if (hopType == XLA::CONTACT_ADDR_IPV4 || hopType == XLA::CONTACT_ADDR_IPV6)
            dialog->m_contactAddrIPver = hopType;
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "setContactAddrIPver bad IP type=[%d]. current addrTypeIPver=[%d] correct IP "
                      "version is needed for FRN9647..",
                      static_cast<int>(hopType), dialog->m_contactAddrIPver);
    }
    // The loose route set: the proxy chain, and for an emergency call the
    // original request URI's ESRP in front of it.
    std::vector<std::string> routes;
    if (way != nullptr)
        routes.assign(way->routes.begin(), way->routes.end());
    // An emergency dialog gets its route set even if that is short or empty. An ordinary one gets
    // it only for a chain of more than one proxy, as a single proxy is already reached as the next
    // hop.
    if (dialog->flag(DLG_NG911_CALL))
    {
        if (uriData != nullptr && !uriData->m_ng911RouteUri.empty())
            dialog->insertOrigRURIAndEsrpInRouteSet(routes, uriData->m_ng911RouteUri);
        dialog->setLooseRouteSet(routes);
    }
    else if (viaProxy && routes.size() > 1)
        dialog->setLooseRouteSet(routes);
    // Must follow the route set, because the function checks the number of routes before it
    // accepts a target without a host. It must also follow setRemoteTarget, whose value it may
    // replace.
    keepEmergencyRequestTarget(*this, ctx, *dialog, setup);

    cMidDialogSendMsgData data;
    data.m_methodOrCode = "INVITE";
    data.m_cseqMethod = "INVITE";
    data.m_host = hopHost;
    data.m_port = static_cast<uint16_t>(hopPort);
    data.m_transport = transport;
    data.m_epId = ctx->getEpId();
    if ((setup.mediaFlags & 0x01) != 0)
        data.m_contactFeatureTags += ";+sip.ice";
    if (sipCmnControl.getAsSipAppliance())
    {
        if ((setup.mediaFlags & 0x02) != 0)
            data.m_contactFeatureTags += ";audio";
        if ((setup.mediaFlags & 0x04) != 0)
            data.m_contactFeatureTags += ";video";
        if ((setup.mediaFlags & 0x06) != 0)
            SIP_TRACE(SIP_TRC_DETAIL, "FRN9647: Adding transparent media feature tag [%s]",
                      data.m_contactFeatureTags.c_str());
    }
    // The headers: the common ones, the mobile client's state, the set-up's
    // own lines and the per-address-type identities.
    // The common lines end with the call's Max-Forwards (the hop count the
    // engine's SETUP left), unless the set-up's own lines carry one.
    cSipHeaderBitMap written;
    written.parse_headers((setup.extraHeaders + ownHeaders).c_str());
    std::string headers;
    buildCommonRequestHeaders(headers, ctx, dialog, "INVITE", &written, nullptr);
    // Two conditions meet here: the SETUP says that the mobile client is not registered, and this
    // contact is one. Other devices of the same line get no such header.
    if ((setup.mediaFlags & 0x08) != 0 && (contact.m_contactAttr & kAttrMobileClient) != 0)
    {
        sipConstructXBrandelYrvoHeader(headers);
        SIP_TRACE(SIP_TRC_INFO, "Add X-Brandel-YRVO: ons-not-registered header.");
    }
    headers += setup.extraHeaders;
    headers += ownHeaders;
    // Picks the header variants that handleKeysetSetup built for this device's address type; for
    // type 3 that is slot 1 of each array.
    const int slot = cSipSetupData::addrTypeSlot(static_cast<int>(addrType));
    headers += setup.diversionHeaders[slot];
    headers += setup.referredByHeaders[slot];
    std::string pai = setup.paiHeaders[slot];
    if (mtls && !pai.empty())
    {
        const std::size_t at = pai.find('@');
        if (at != std::string::npos)
        {
            pai = pai.substr(0, at + 1) + localViaDomain(true, addrType) + ">\r\n";
            SIP_TRACE(SIP_TRC_INFO, "Keyset Subscriber is MTLS. New PAI=[%s]", pai.c_str());
        }
    }
    headers += pai;
    if ((setup.setupParamFlags[3] & static_cast<uint64_t>(UCE_MSGPARAM_EXT3_NG911GEOLOCATION)) != 0)
    {
        sipConstructGeolocationHeaders(ctx, headers);
        SIP_TRACE(SIP_TRC_DETAIL, "Geolocation Header is set");
    }
    // The body: the offer call admission chose for this contact (else the
    // call's own), with the JSON part when the set-up carries one.
    cSipCtxApplRequest request = setup.request;
    request.m_ctx = ctx;
    request.m_method = "INVITE";
    if (!setup.jsonBody.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "JSON DETECTED IN keyset setupdata");
        request.m_jsonBody = setup.jsonBody;
        request.m_flags |= cSipCtxApplRequest::FLAG_JSON_BODY;
    }
    cSipEvent event;
    event.m_eventId = UCE_SETUP_EVENT;
    // The event points to the local copy, so it is valid only until this function returns;
    // constructSipBody uses it right away.
    event.m_data = &request;
    if (constructSipBody(event, headers, ctx, data, setup.sdp != nullptr, false, entry.m_bwSdp.get(), dialog) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no room for the body of the INVITE");
    // Taken over only after constructSipBody has been given the header text, so that lines it adds
    // are sent as well.
    data.m_headers = headers;
    dialog->m_callSupervisionTime = m_callSupervisionTimer;
    // The context is put into the calling state before the send event is processed, so that
    // whatever sending sets off already finds that state.
    ctx->setCallState(eCalling, true);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    // Without a reservation of the call, the dialog takes the one its
    // device's bandwidth pre-check made.
    const uRmId& callReservation = ctx->m_rmReservationId;
    // All three words must be zero for the call to count as having no reservation. The device's
    // own is then taken only if its first word is set; otherwise the dialog is left without one.
    if (callReservation.m_word[0] == 0 && callReservation.m_word[1] == 0 && callReservation.m_word[2] == 0 &&
        entry.m_bwReservationId.m_word[0] != 0)
    {
        dialog->m_rmReservationId = entry.m_bwReservationId;
        SIP_TRACE(SIP_TRC_DETAIL, "RM: setRmReservationId in dialog = %lld",
                  static_cast<long long>(entry.m_bwReservationId.m_word[0]));
    }
    return 0;
}

// The later half of the fork, run from the kept set-up data. It returns 0 without doing anything
// if forking is off, and it sends no release if no secondary can be invited, since the prime
// device's INVITE may still be answered.
int cSipKeysetLineCall::uceSetupSecondaries(cSipSetupData& setup)
{
    cSipLineApp* line = getLineApp();
    if (!setup.forking || getCallContext() == nullptr || line == nullptr)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "(%s)  m_contact_list.count() == %d", getKey(), m_contact_list.count());
    // The list is normally still filled from the prime pass and is used again; the lookup is
    // repeated only if it is empty.
    if (m_contact_list.count() == 0 && getLineContactList(line->getKey(), &m_contact_list, getCallContext()) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Unable to get Keyset Contact List", getKey());
        return 1;
    }
    bool sent = false;
    int code = RC_NONE;
    const int rc = processContactList(setup, false, sent, code);
    // The contacts are not needed after the secondaries were tried, so the list is freed whether
    // or not the pass succeeded.
    emptyList(m_contact_list);
    return rc;
}

// The flag is cleared first. uceSetupSendInvite would otherwise start the prime-line timer for a
// secondary, and the fork could be set off again.
void cSipKeysetLineCall::forkInvitesToSecondaries()
{
    m_forkToSecondaries = false;
    if (m_setupData == nullptr)
        return;
    uceSetupSecondaries(*m_setupData);
    // Comes last because uceSetupSecondaries works on a reference to m_setupData and stores device
    // headers in it.
    deleteHeapData();
}

// Adds the address of every device of the called line that can be resolved to the reservation
// request. Returns 1 if at least one was accepted and 0 otherwise, so here 0 means that nothing
// can be reserved.
int cSipKeysetLineCall::getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) null context ptr", getKey());
        return 0;
    }
    // Every device of the called line is listed.
    const sTempUriData* uri = ctx->getTempUriData();
    // The called user comes from the URI data; without one, the number is looked up by the
    // context's endpoint. If both fail, user stays empty and the request ends below.
    std::string user = uri != nullptr ? uri->m_to.m_url.m_user : std::string();
    if (user.empty())
    {
        char dn[128] = {};
        if (sipGetDnFromURI(ctx->getEpId(), dn, sizeof dn) == 0)
            user = dn;
    }
    if (user.size() > 127)
        user.resize(127);
    // The translation library's contacts of the called user, in the order
    // it answers them (each device is asked for in that order).
    struct sDevice
    {
        std::string host;
        std::string domain;
    };
    std::vector<sDevice> devices;
    XLA::XlaContactListReqMsg ask;
    std::snprintf(ask.m_requester, sizeof ask.m_requester, "%s", "uagate11");
    ask.m_numAliases = 1;
    ask.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
    std::snprintf(ask.m_aliases[0].m_text, sizeof ask.m_aliases[0].m_text, "%s", user.c_str());
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    // The empty user is tested first, so the library is never asked about nothing. The reply
    // counts only if the call succeeded and the code in it says that contacts were found.
    if (user.empty() || XLA::xlaGetContactList(ask, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) getLineContactList failed", getKey());
        return 0;
    }
    // The count from the reply is limited to the size of its array, so a larger number cannot lead
    // the loop past the end.
    const int count = std::min(reply.m_numContacts, XLA::XLA_MAX_CONTACTS);
    for (int i = 0; i < count; ++i)
    {
        const XLA::XlaContact& c = reply.m_contacts[i];
        // The texts are copied out of the reply with bounded lengths, which also lets the next
        // loop replace a host name by its address without changing the reply.
        devices.push_back({std::string(c.m_host, ::strnlen(c.m_host, 127)),
                           std::string(c.m_locationDomain, ::strnlen(c.m_locationDomain, sizeof c.m_locationDomain))});
    }
    const uRmId& id = request.getReservationId();
    // Keeps the lower 31 bits so that the number shown is never negative: 0x80000005 appears as 5.
    // It is used in the traces only.
    const int srcId = static_cast<int>(id.m_word[0] & 0x7fffffff);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Resource Reserve Request: KEYSET Type - contact list count = %d, Src. Id: %d",
              getKey(), count, srcId);
    int added = 0;
    for (sDevice& d : devices)
    {
        cMsgIPAddress address;
        // A host that is already an IP address is used directly. A name is looked up and replaced
        // by the first address found; one that cannot be resolved is left out while the other
        // devices are still added.
        if (!address.setIPAddress(d.host.c_str()))
        {
            cSocketData resolved;
            if (sipGet_A_RecordsfromMap(d.host.c_str(), resolved, "Provisioned Host") != 0 || resolved.m_count == 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "(%s) Unable to resolve host (%s)", getKey(), d.host.c_str());
                continue;
            }
            SIP_TRACE(SIP_TRC_INFO, "(%s) Resolved host (%s) to IP (%s)", getKey(), d.host.c_str(), resolved.getHost(0));
            d.host = resolved.getHost(0);
        }
        // A device without a location domain is passed with a null pointer, not an empty text.
        // Only endpoints that the request accepts are counted for the result.
        if (request.addEp(d.host.c_str(), d.domain.empty() ? nullptr : d.domain.c_str()))
            ++added;
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Resource Reserve Request: Get Res. Id: (KEYSET Type) Host: %s, Location Domain: %s, "
                  "Src. Id: %d",
                  getKey(), d.host.c_str(), d.domain.c_str(), srcId);
    }
    return added > 0 ? 1 : 0;
}
