// The engine's SETUP of a call towards a SIP-Q gateway: the gateway's
// contact data for the request URI record, the call's secure-path and call
// type marks, and the first INVITE (SDP and the QSIG SETUP) on a new dialog.
#include "sipQsigAppl.h"

#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Endpoint attributes that mark a server-to-server peer, and the contact's
// mutual-TLS bit.
constexpr uint32_t kQsAttr2Server2Server = 0x20000;
constexpr uint32_t kQsAttr3Server2Server = 0x2000000;
// Secure-media and connectivity bits of a contact.
constexpr uint32_t kQsContactMikey = 1u << 14;
constexpr uint32_t kQsContactSdes = 1u << 16;
constexpr uint32_t kQsContactAnat = 1u << 18;
constexpr uint32_t kQsContactIce = 1u << 22;
// The endpoint's session-timer attribute (bit 24 of its second word).
constexpr uint32_t kQsAttr2SessionTimer = 1u << 24;
// The SETUP carries a display (byte 75, bit 4); its SDP has no media line
// when the int16 at 9816 is 4.
constexpr std::size_t kQsDisplayFlagAt = 75;
constexpr uint8_t kQsDisplayFlag = 0x10;
constexpr std::size_t kQsSdpKindAt = 9816;
constexpr int16_t kQsSdpWithoutMedia = 4;
constexpr int32_t kQsTransportTls = 2;
// A SETUP's call kind of a call-independent connection, and the octets of
// the calling-party element the reports to the scanning service carry.
constexpr int32_t kQsCallKindCisc = 4;
constexpr std::size_t kQsCallingElement = 203;

// Gives the SETUP carried by an engine event, or null if the event has no data, no message or a
// message of another type. The event data is cast without a check, so only events that carry an
// application request may be passed.
const cUceSetup* qsSetupOf(const cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (req == nullptr || req->m_uceMsg == nullptr)
        return nullptr;
    const cUceBaseMsg* msg = sipUceMsgOf(req->m_uceMsg, cUceSetup::kFixedLength);
    return msg != nullptr && msg->m_messageId == cUceSetup::kMessageType ? reinterpret_cast<const cUceSetup*>(msg)
                                                                         : nullptr;
}

// Reads a field by its byte offset. Copying avoids alignment and aliasing trouble, but the offset
// is not checked: the value must lie wholly inside the SETUP, and T must be a type that can be
// copied bytewise.
template <typename T>
T qsField(const cUceSetup& setup, std::size_t at)
{
    T value{};
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&setup) + at, sizeof value);
    return value;
}
} // namespace

// Fills the request URI record from the gateway's first contact and then adds the proxy routing.
// Returns 1 if the call must not go on. A failed contact query is not such a case: the connection
// fields, contact attributes and domain are then left as they are and routing continues. Only a
// query that succeeds with no contacts is refused.
int cSipQsigAppl::updateApplicationUrlData(cSipContext* ctx, cUceSetup*, XLA::XlaEpInfoReplyMsg& ep,
                                           sTempUriData* uri)
{
    if (uri == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Bad pointer pCtx=%p  sipUrlData=%p", static_cast<void*>(ctx),
                  static_cast<void*>(uri));
        return 1;
    }
    XLA::XlaContactListReqMsg req;
    std::strncpy(req.m_requester, "uagate11", sizeof req.m_requester - 1);
    req.m_epId = ep.m_epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    // Both the transport of the query and the return code inside the reply must be good before any
    // field of the reply is used.
    const bool asked = XLA::xlaGetContactList(req, reply) == 1 && reply.m_returnCode == 0;
    // A gateway with no contact cannot be reached: the record stays unfit
    // and the call is refused.
    if (asked && reply.m_numContacts <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Contact list exist for EP");
        return 1;
    }
    XLA::EndpointData data;
    // Here the lookup serves as a check that the endpoint is known; the data it returns is not
    // used further down. It goes by the context's endpoint id, which prepareSetup fills in when it
    // is missing.
    if (getEPdataEPID(ctx->getEpId(), data) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "failed to get EndPoint data for EPid %d.", ctx->getEpId());
        return 1;
    }
    if (asked)
    {
        const XLA::XlaContact& first = reply.m_contacts[0];
        // One mark is enough: either endpoint attribute, each in its own word, or the mutual-TLS
        // bit of the contact.
        const bool server2server = (ep.m_attributes2 & kQsAttr2Server2Server) != 0 ||
                                   (ep.m_attributes3 & kQsAttr3Server2Server) != 0 ||
                                   (first.m_contactAttrs & XLA::XLA_CONTACT_ATTR_MTLS) != 0;
        if (server2server)
            SIP_TRACE(SIP_TRC_INFO, "EP is a server2server");
        // A path out of range becomes 0. Without a connection of its own the
        // contact uses the process's default path, unless the node signals
        // over a second network: then its provisioned path says which.
        int32_t path = first.m_connPath >= 0 && first.m_connPath < 4 ? first.m_connPath : 0;
        // For example, path 2 with connection 7 stays 2, and path 5 becomes 0. With connection -1
        // and no second network, the default path replaces either value.
        if (first.m_connId == -1 && !sipCmnControl.m_switchSourceIp)
            path = cConnHdl::defConnPath;
        uri->m_connHdl.m_connId = first.m_connId;
        uri->m_connHdl.m_connPath = path;
        uri->m_connHdl.m_server2server = server2server;
        uri->m_contactAttrs = first.m_contactAttrs;
        SIP_TRACE(SIP_TRC_INFO, "Verify Connection handler in Context is: id=%d;path=%d;S2S=%d, Contact attrs=%d",
                  first.m_connId, path, server2server ? 1 : 0, static_cast<int>(first.m_contactAttrs));
        // The length is bounded by the field, so a domain that fills it without a terminator is
        // still read correctly. An empty one leaves the record's domain unchanged.
        const std::size_t domainLength = ::strnlen(first.m_locationDomain, sizeof first.m_locationDomain);
        if (domainLength != 0)
            uri->m_locationDomain.assign(first.m_locationDomain, domainLength);
    }
    // A null reply tells the function that there is no contact list to judge by, so the unfilled
    // reply object is never passed on as if it were valid.
    determineSupportForSdp(ep, asked ? &reply : nullptr);
    return sipSetupProxyRoutingData4GW(ep, uri) ? 1 : 0;
}

// Prepares the context before the call is set up: the parties for call-completion reports, the
// endpoint id and the MIME truncation mark. An event without a SETUP changes nothing, not even the
// recall flag.
void cSipQsigAppl::prepareSetup(cSipContext& ctx, const cSipEvent& event)
{
    const cUceSetup* whole = qsSetupOf(event);
    if (whole == nullptr)
        return;
    const cUceSetup& setup = *whole;
    cSipQsigFacade facade(*this);
    // The engine's call-completion call (not a call-independent one): the
    // scanning service hears how it ends until the gateway reports
    // ringing, with the parties it names.
    ctx.m_qsigCcRecall = 0;
    // Either mark makes it a call-completion call, unless the call kind is the call-independent
    // one, which is excluded even with a mark set.
    if (setup.m_callKind != kQsCallKindCisc &&
        (setup.m_callCompletionIndicator == 1 || setup.m_ccsCallMarker == 1))
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: set CC rel flag to true");
        ctx.m_qsigCcRecall = 1;
        // The single copy runs from the received-number word to the end of the called party, the
        // same block that CCRequestHandler keeps in this field. The assertion ties the field's
        // size to that span.
        static_assert(sizeof ctx.m_qsigData2 == offsetof(cUceSetup, m_calledParty) - offsetof(cUceSetup, m_calledPartyReceived) + sizeof setup.m_calledParty);
        std::memcpy(ctx.m_qsigData2, &setup.m_calledPartyReceived, sizeof ctx.m_qsigData2);
        // The calling party is read only if the SETUP says that it has one. Otherwise m_qsigData1
        // keeps its earlier content and only a trace is written, while the recall flag stays set.
        if (hasParam(setup, UCE_MSGPARAM_CALLING_PARTY))
        {
            static_assert(sizeof ctx.m_qsigData1 >= kQsCallingElement);
            std::memcpy(ctx.m_qsigData1, &setup.m_callingParty, kQsCallingElement);
            // The digits are read within their field.
            const char* digits = setup.m_callingParty.m_address.m_e164.m_digits;
            const std::string number(digits,
                                     ::strnlen(digits, sizeof setup.m_callingParty.m_address.m_e164.m_digits));
            SIP_TRACE(SIP_TRC_INFO, "FRN2023: CallingPartyNum=%s", number.c_str());
        }
        else
            SIP_TRACE(SIP_TRC_ERROR, "FRN2023: CallingPartyNum is empty");
    }
    // An id already in the context wins, then the one in the SETUP, and only then is the endpoint
    // queried. If that query fails, the id stays at zero or below and no error is returned from
    // here.
    if (ctx.getEpId() <= 0)
    {
        if (setup.m_endPointId > 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "EpId is present in setup message");
            ctx.setEpId(setup.m_endPointId);
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Get EpId fr XLA");
            XLA::XlaEpInfoReplyMsg ep;
            if (queryXlaEndpointAttrfromSetupRequest(ep, setup, &ctx) == 0)
                ctx.setEpId(ep.m_epId);
        }
    }
    const bool truncate = ctx.m_bits.m_xlaEpAttrSipQTruncateMime != 0;
    SIP_TRACE(SIP_TRC_INFO, truncate ? "FRN3116: SIPQ Appl QSIG_TRUNCATE_MIME endpoint attribute is set."
                                     : "FRN3116: SIPQ Appl QSIG_TRUNCATE_MIME endpoint attribute is NOT set.");
    // The facade is only ever told to truncate; without the attribute its setting is left alone.
    if (truncate)
        facade.setTruncateMIME(true);
}

// Sets the marks on the facade and the application, then builds and sends the first INVITE. The
// order matters, since the INVITE is built from these marks. Returns 0 once the INVITE is under
// way, 1 for a missing context or SETUP, and otherwise the result of the send or of the release.
int cSipQsigAppl::postProcessUCESetupRequest(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const cUceSetup* setup = qsSetupOf(event);
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (setup == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null setup msg");
        return 1;
    }
    cSipQsigFacade facade(*this);
    // A call the engine places towards a gateway always speaks version 2.
    m_sipqV2 = true;
    XLA::XlaEpInfoReplyMsg ep;
    // A failed query does not stop the call. The endpoint's session timer, impact level and
    // authentication number settings then stay as they were, and the secure-path test below cannot
    // apply.
    const bool known = queryXlaEndpointAttrfromSetupRequest(ep, *setup, ctx) == 0;
    if (known)
    {
        m_xlaEpAttrSessionTimerEnable = (ep.m_attributes2 & kQsAttr2SessionTimer) != 0;
        SIP_TRACE(SIP_TRC_INFO, "FRN3691: Set XlaEpAttrSessionTimer to %s",
                  m_xlaEpAttrSessionTimerEnable ? "Enabled" : "Disabled");
        facade.setImpactLevelEndpointAttr((ep.m_attributes4 & XLA::EP_ATTR4_IMPACT_LEVEL) != 0);
        facade.setAuthenticationNumberEndpointAttr((ep.m_attributes4 & XLA::EP_ATTR4_AUTHENTICATION_NUMBER) != 0);
    }
    if (sipControl.m_start.sipqInterworkCalledPartyNumber)
        facade.setInterworkCalledPartyFlag(true);
    int sec = getSecurityIndicationFromUceMsg(reinterpret_cast<const cUceBaseMsg*>(setup));
    if ((req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0)
    {
        // The secure path is blocked only if all three hold: the endpoint is known, it has the
        // secure-path attribute, and the SETUP marks the call insecure. A secure call to the same
        // endpoint clears the mark.
        if (known && (ep.m_attributes3 & XLA::EP_ATTR3_SECURE_PATH) != 0 && sec == kInsecure)
            facade.setSpeBlocked();
        else
            facade.clearSpeBlocked();
    }
    else
    {
        // Without an SDP body the call takes the secure-path state and is treated as secure,
        // whatever the flag in the SETUP says. The value of sec set here goes into the call type
        // mark and the local state below.
        setSpeState(eSpeInvToSend);
        sec = kSecure;
        facade.clearSpeBlocked();
    }
    // The security marks are left out only if the call is interworking and blocked at the same
    // time; one of the two alone does not suppress them.
    if (!(facade.isInterworking() && facade.isSpeBlocked()))
    {
        facade.setXBrandelCallType(static_cast<uint16_t>(sec));
        m_localSecState = static_cast<int16_t>(sec);
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: Set Local state to %s", sec == kSecure ? "Secure" : "InSecure");
        facade.setGenerated_SpeInv();
    }
    // The type decides more than the trace: endOnByeResponse ends early for a call whose type is
    // unknown. The cast removes const only because the function takes a pointer to a changeable
    // message. An unlisted type leaves the call type and the CISC mark alone.
    switch (sipGetCISCCallType(reinterpret_cast<cUceBaseMsg*>(const_cast<cUceSetup*>(setup))))
    {
    case kCiscCallTypeCc:
        setCallType(eQsigCallCallback);
        SIP_TRACE(SIP_TRC_INFO, "Set to CAllBack Type");
        facade.setCiscCall(true);
        break;
    case kCiscCallTypeNwcpu:
        setCallType(eQsigCallNwCpu);
        SIP_TRACE(SIP_TRC_INFO, "Set to NW-CPU Type");
        facade.setCiscCall(true);
        break;
    case kCiscCallTypeMwi:
        setCallType(eQsigCallMwi);
        SIP_TRACE(SIP_TRC_INFO, "Set to MWI Type");
        facade.setCiscCall(true);
        break;
    default: break;
    }
    // This also catches a SETUP that carries no known call type: it is marked as a CISC call while
    // the call type stays unset.
    if (qsField<int16_t>(*setup, kQsSdpKindAt) == kQsSdpWithoutMedia)
    {
        SIP_TRACE(SIP_TRC_INFO, "SDP in the UceSetup msg doesn't contain m lines, it's an unregnonized CISC call");
        facade.setCiscCall(true);
    }

    int rc = sipqConstructAndSendInvite(event);
    if (rc == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Qsig state = %d != %d", m_qsigState, eQsigWaitingSdp);
        // A call that still waits for its SDP keeps that state; moving it to calling here would
        // lose the fact that the SDP is outstanding. The trace above is written in both cases.
        if (m_qsigState != eQsigWaitingSdp)
        {
            m_side = 2;
            setQsigState(eQsigCalling);
        }
        // The display is cached only if bit 0x10 of byte 75 is set: 0x30 passes and 0x20 does not.
        // Without the bit the display field has no meaning.
        if ((qsField<uint8_t>(*setup, kQsDisplayFlagAt) & kQsDisplayFlag) != 0)
            facade.updateCachedDisplay(&setup->m_displayInfo);
        // Reports a TLS dialog whose contact lacks the mutual-TLS mark. It is a log entry only and
        // does not change the result of the call.
        if (const cSipDialogBase* dialog = getActiveDialog();
            dialog != nullptr && !dialog->flag(DLG_CONTACT_MTLS) && dialog->m_transportType == kQsTransportTls)
            logInvalidTlsConnection(ctx->getEpId(), dialog->m_contactHost, dialog->m_contactPort);
    }
    else if (facade.isMaxValueReachedInTransitCounterIE())
        rc = sipqReleaseCall(event);
    // If the INVITE failed because the transit counter reached its maximum, this is the result of
    // releasing the call, which has replaced the send error.
    return rc;
}

// Creates the INVITE dialog, fills it from the temporary URI record and hands it the send event.
// The dialog is listed first, made active once the record is found, and then given its target,
// flags and addresses, all before the event is processed. Returns 0 or an error.
int cSipQsigAppl::sendOnNewDialog(cMidDialogSendMsgData& data)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    std::string tag;
    getNewTag(tag);
    // The key joins the application's key and the new local tag, so several dialogs of one call
    // stay distinct: key "k1" with tag "t7" gives "k1:t7".
    const std::string key = std::string(getKey()) + ":" + tag;
    cSipDialogBase* dialog = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to get New Dialog pointer.");
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to get dialog and send event.");
        // Marks that there is no active dialog, so that an earlier one is not taken for the dialog
        // of this failed attempt.
        m_activeDialog.m_index = -1;
        return 1;
    }
    // The dialog is the application's from here on (freed with it, also
    // when it is never filled); it becomes the active one only once it has a
    // target to send to.
    sipAddDialogToList(dialog);
    dialog->m_parent.Set(this);
    sTempUriData* uri = ctx->getTempUriData();
    if (uri == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return 1;
    }
    m_activeDialog.m_index = dialog->getIndex();
    dialog->setLocalTag(tag);
    dialog->copyUri(dialog->m_sourceAddress, sizeof dialog->m_sourceAddress, ctx->getPeerSrc());
    // The Call-ID is the application's key without the tag, so all dialogs made here for one
    // application share it.
    dialog->setCallId(getKey());
    const XLA::ContactAddrType addrType = XLA::TblContact::getContactAddrType(uri->m_contactAttrs);
    dialog->m_remoteTargetSet.m_addrType = addrType;
    if (!uri->m_locationDomain.empty())
    {
        dialog->copyUri(dialog->m_locationDomain, sizeof dialog->m_locationDomain,
                        uri->m_locationDomain.substr(0, 64));
        SIP_TRACE(SIP_TRC_INFO, "Location Domain set to %s", dialog->m_locationDomain);
    }
    const uint32_t attrs = uri->m_contactAttrs;
    // Each flag is written in both directions, so a capability that the contact lacks is cleared
    // and not merely left unset.
    dialog->setFlag(DLG_CONTACT_SRTP_MIKEY, (attrs & kQsContactMikey) != 0);
    dialog->setFlag(DLG_CONTACT_SRTP_SDES, (attrs & kQsContactSdes) != 0);
    dialog->setFlag(DLG_CONTACT_ANAT, (attrs & kQsContactAnat) != 0);
    dialog->setContactICESupport((attrs & kQsContactIce) != 0);
    SIP_TRACE(SIP_TRC_INFO,
              "In Dialog w/contactAttrs = %d, MIKEY support is %d, SDES is %d, ANAT support is set to "
              "%d,ICE Support=%d",
              static_cast<int>(attrs), (attrs & kQsContactMikey) != 0 ? 1 : 0, (attrs & kQsContactSdes) != 0 ? 1 : 0,
              (attrs & kQsContactAnat) != 0 ? 1 : 0, (attrs & kQsContactIce) != 0 ? 1 : 0);
    std::string host;
    if (uri->m_routeViaProxy)
    {
        SIP_TRACE(SIP_TRC_INFO, "Adding proxy route.");
        if (uri->m_proxyRoute != nullptr)
        {
            const cSipProxyData& route = *uri->m_proxyRoute;
            SIP_TRACE(SIP_TRC_INFO,
                      "Dialog reRouteData set to: subHost=%s, subPort=%d, subConnHdl=0x%x-%d-%d, "
                      "transType=%d, epId=%d",
                      route.m_host.c_str(), static_cast<int>(route.m_port),
                      static_cast<unsigned>(route.m_connHdl.m_connId), static_cast<int>(route.m_connHdl.m_connPath),
                      route.m_connHdl.m_server2server ? 1 : 0, static_cast<int>(route.m_transportType),
                      static_cast<int>(route.m_epId));
            // Ownership of the proxy data moves to the dialog. The record no longer holds a route
            // afterwards, so the trace that reads it has to come first, and a later dialog from
            // the same record would get none.
            dialog->setProxyData(uri->m_proxyRoute.release());
            dialog->setFlag(DLG_PROXY_ROUTE_DATA, true);
        }
        // The routed target goes into both the dialog and the send data, so that the message
        // leaves for the same host and port that the dialog remembers.
        host = uri->m_targetHost;
        dialog->m_contactPort = uri->m_targetPort;
        dialog->setContactMtlsSupport((attrs & XLA::XLA_CONTACT_ATTR_MTLS) != 0);
        if (!uri->m_routes.empty())
            dialog->setLooseRouteSet(std::vector<std::string>(uri->m_routes.begin(), uri->m_routes.end()));
        data.m_host = uri->m_targetHost;
        data.m_port = uri->m_targetPort;
    }
    else
    {
        // Without a proxy, the target is the host and port of the request URI.
        const cTempSipUrl& ruri = uri->m_reqUri.m_url;
        host = ruri.m_host;
        // A port of 0 means that the URI named none, and the dialog then gets the default port of
        // its transport. A named port, such as 5070, is taken unchanged.
        dialog->m_contactPort =
            ruri.m_port != 0
                ? ruri.m_port
                : static_cast<uint16_t>(std::atoi(protocolDefaultPort(
                                                      static_cast<transportType_t>(uri->m_transportType), false,
                                                      XLA::CONTACT_ADDR_IPV6)
                                                      .c_str()));
        dialog->setContactMtlsSupport((attrs & XLA::XLA_CONTACT_ATTR_MTLS) != 0);
        data.m_host = host;
        // The send data keeps the port as the URI gave it, 0 included; only the dialog has the
        // default filled in.
        data.m_port = ruri.m_port;
    }
    std::snprintf(dialog->m_contactHost, sizeof dialog->m_contactHost, "%s", host.c_str());
    dialog->setConnHdl(uri->m_connHdl);
    dialog->m_transportType = uri->m_transportType;
    if (!host.empty())
    {
        const XLA::ContactAddrType type =
            sipCmnControl.getAsSipAppliance() ? getContactTypeForHost(host.c_str(), false) : addrType;
        // Only these two values are stored; any other result leaves the IP version that the dialog
        // already has.
        if (type == 2 || type == 3)
            dialog->m_contactAddrIPver = type;
    }
    // The helpers receive no target as an argument, so host, port, transport and connection are
    // put into the dialog before they run.
    setRemoteUriForCallSetup(ctx, dialog);
    setRemoteTargetForCallSetup(ctx, dialog);
    setLocalUriForCallSetup(ctx, dialog);
    setLocalTargetUri(dialog, std::string());
    // The IP version of the dialog's addresses, apart from the contact's
    // address type: an appliance takes it from the host the dialog holds (at
    // most 63 characters of it; none when the host did not fit). Only IPv4
    // or IPv6 is taken; the setter traces anything else and keeps the
    // earlier one.
    std::string versionHost;
    // A host longer than the dialog's field was cut when it was copied. Judging the IP version by
    // a cut text could give a wrong answer, so the text stays empty and the contact's address type
    // is passed along with it.
    if (sipCmnControl.getAsSipAppliance() && host.size() <= SIP_DLG_HOST_MAX)
        versionHost.assign(dialog->m_contactHost, ::strnlen(dialog->m_contactHost, 63));
    dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(versionHost, addrType));
    dialog->m_callSupervisionTime = m_callSupervisionTimer;
    // Starts the sending of the INVITE on the finished dialog. A failure is traced and returned;
    // the dialog stays in the list and remains the active one.
    const int rc = generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to get dialog and send event.");
    return rc;
}
