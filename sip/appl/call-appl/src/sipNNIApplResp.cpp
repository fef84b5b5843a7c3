// Responses of the trunk peer to this side's INVITE, BYE and CANCEL on
// their way to the call engine: the hooks before the state machine (the
// CCA-ID alarm of a 400, the re-INVITE after a 415, the PRACK of a reliable
// provisional response) and what the trunk adds to the call-engine
// messages the state machine forms (display, class mark, channel).
#include "sipNNIAppl.h"

#include "OpLog.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "commonHeaderDefs.h"
#include "sipXdmInterface.h"
#include "sipViaParts.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipInit.h"
#include "sipQMessage.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kRspExternalPublic = 4;
constexpr unsigned int kRspCcaIdLogId = 2556015;
constexpr int kRspCcaIdAlarmSet = 230;
constexpr int kRspCcaIdAlarmNumber = 4;
constexpr int32_t kRspMax415 = 2;
// Display of a multi-way call information taken from Remote-Party-ID.
constexpr uint8_t kRspDisplayFromRpid = 0x08;
// Call-engine service that takes a display update.
constexpr int32_t kRspDisplayService = 194;

int rspStatus(cSip* msg)
{
    return msg != nullptr ? msg->getStatusCode() : 0;
}
} // namespace

// The peer names a bad CCA-ID in a Warning of its 400: one alarm per
// response, on an appliance only.
static void nniCheckBadCcaId(cSipNNIAppl& /*appl*/, cSip* msg, const cSipDialogBase* dialog)
{
    if (!sipCmnControl.getAsSipAppliance() || rspStatus(msg) != 400 || msg->parseWarning() != 0)
        return;
    const sWarning_list_spi& list = msg->getParserInfo()->warning;
    for (int i = 0; i < list.count && i < 5; ++i)
    {
        const sWarningEntry_spi* w = list.items[i];
        if (w == nullptr || w->text.find("Bad CCA-ID") == std::string::npos)
            continue;
        // The peer is the agent that wrote the Warning; a Warning without
        // one is named by the dialog's contact host.
        const std::string peer = !w->agent.empty()       ? w->agent
                                 : dialog != nullptr ? std::string(dialog->m_contactHost)
                                                     : std::string();
        const std::string& own = sipCmnControl.getOwnAliasName();
        const std::string ccaId = sipControl.m_ccaId.get();
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:%s: bad CCA-ID setting %s reported by %s", own.c_str(), ccaId.c_str(), peer.c_str());
        OpLogReport("uagate", __LINE__, 27, 3, kRspCcaIdLogId,
                    "%s: peer %s reports a bad CCA-ID setting (%s); check the CCA-ID configuration parameter",
                    own.c_str(), peer.c_str(), ccaId.c_str());
        char text[96];
        std::snprintf(text, sizeof text, "CCA-ID[%s]", ccaId.c_str());
        sipRaiseAlarm(kRspCcaIdAlarmSet, kRspCcaIdAlarmNumber, ("Link:" + own).c_str(), "CCA_ID", peer.c_str(), text);
        return;
    }
}

int cSipNNIAppl::postProcessInviteTryingResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    ctx->m_lastSipEvent = SIP_MSG_TRYING;
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipNNIAppl::postProcessInviteRingingResponse(cSipEvent& event)
{
    cSip* msg = getSipObjFromEvent(event);
    SIP_TRACE(SIP_TRC_INFO, "SIP call  application received %d from network", rspStatus(msg));
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    if (msg != nullptr && msg->isReliableProvisional())
        postProcessPrackProvisionalResponse(event);
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipNNIAppl::postProcessInvite200OKResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->m_bits.m_collisionRetry == 0 &&
        ctx->getCallState() > static_cast<int32_t>(eCompleted))
        clearRetryAfterData();
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

int cSipNNIAppl::postProcessInviteRedirectResponse(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipNNIAppl::postProcessInvite4xxResponse(cSipEvent& event)
{
    nniCheckBadCcaId(*this, getSipObjFromEvent(event), getActiveDialog());
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipNNIAppl::postProcessInvite5xx6xxResponse(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipNNIAppl::sipHandleBye200OKResponse(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipNNIAppl::sipHandleByeErrorResponse(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipNNIAppl::sipHandleCancel200OKResponse(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int cSipNNIAppl::postProcessCancel(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

bool cSipNNIAppl::isReInviteOn415possible()
{
    cSipContext* ctx = getCallContext();
    const cSipDialogBase* dialog = getActiveDialog();
    if (ctx == nullptr || dialog == nullptr)
        return false;
    SIP_TRACE(SIP_TRC_DETAIL, "allowed media types=0x%x, no of 415=%d, dialog state=%d", static_cast<unsigned>(dialog->m_allowedMediaType), dialog->m_allowedMediaCount,
              dialog->getDialogState());
    const int32_t state = dialog->getDialogState();
    return ctx->getCallState() == static_cast<int32_t>(eCalling) && dialog->m_allowedMediaCount <= kRspMax415 &&
           state >= 1 && state <= 3;
}

int cSipNNIAppl::postProcessInvite415Response(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    if (!isReInviteOn415possible())
    {
        SIP_TRACE(SIP_TRC_INFO, "reInvite on 415 not possible");
        return postProcessInvite4xxResponse(event);
    }
    cSipDialogBase* dialog = getActiveDialog();
    const cSdp* sdp = ctx->getSdpMsg();
    if (dialog->m_allowedMediaType != 1 || sdp == nullptr || !sdp->m_uceSideSdp.isSdpPresent())
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "reInvite on 415 not possible because SDP is not provided or not requested");
        return postProcessInvite4xxResponse(event);
    }
    if (reNewCallApplDialog(ctx, dialog) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "reInvite on 415 not possible because renewing of DIALOG failed");
        return postProcessInvite4xxResponse(event);
    }
    cSipCtxApplRequest req;
    req.m_allowedMedia = 1;
    req.m_allowedMediaCount = dialog->m_allowedMediaCount;
    restoreInviteRequest(req, ctx);
    req.m_allowedMedia = 1;
    req.m_allowedMediaCount = dialog->m_allowedMediaCount;
    generateAndProcessEvent(this, cSipEvent::eSendRequest, &req, this);
    return 0;
}

// ---- what the trunk adds to the call-engine messages ----

namespace
{
// Step D: the asserted display of a private network or a fully private
// endpoint. -1 when it did not run, else the filler's result.
int rspDisplay(cSipNNIAppl& appl, cSipContext* ctx, cSip* msg, sCisDisplayInfo& info, uint64_t& params)
{
    if (!msg->pAssertIdExists() ||
        !(appl.getSipPrivateNetwork() || ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 3))
        return -1;
    const int rc = cSipDisplay::setCisDisplayInfoFromPAI(ctx, msg, &info);
    if (rc == 0)
        params |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    return rc;
}

// Step F: the From display of an emergency node.
int rspFromDisplay(cSipContext* ctx, cSip* msg, sCisDisplayInfo& info, uint64_t& params)
{
    const eE911Mode mode = sipCmnControl.getE911mode();
    if ((mode != E911_ESRP_1 && mode != E911_ESRP_2) || ctx->localBit(CTXL_RETRIEVE_CBN_FROM_PAI))
        return -1;
    const int rc = cSipDisplay::setSDisplayInfoFromTheFromHeader(ctx, msg, &info);
    if (rc == 0)
        params |= UCE_MSGPARAM_FROM_DISPLAY_INFO;
    return rc;
}

// Step C: the class mark of an external public call.
template <class tMsg>
void rspClassMark(const cSipNNIAppl& appl, cSip* msg, tMsg& out)
{
    const sipp_xbrandel_call_type* ct = sipCallTypeOf(msg);
    if ((ct != nullptr && ct->orgNwidExternalPublic != 0) || appl.m_bits.m_xlaEpAttrPublicOffNetTraffic != 0)
    {
        out.m_classMarks.classmarks |= kRspExternalPublic;
        out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CLASS_MARK;
    }
}

// Step X: the channel of the proprietary channel header.
template <class tMsg>
void rspChannel(const cSipNNIAppl& appl, cSip* msg, tMsg& out)
{
    if (!msg->xChannelExists() || appl.m_bits.m_xlaEpAttrAcceptXChannelHeader == 0)
        return;
    out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_XCHANNEL;
    out.m_xChannelTrunk = msg->getXChannelTrunk();
    out.m_xChannelBChannel = msg->getXChannelBChannel();
}

// The context and message every response conversion needs; false (and an
// error trace naming the caller) when either is missing.
bool rspHaveInputs(cSipNNIAppl& /*appl*/, cSipContext* ctx, cSip* msg, const char* lead)
{
    if (ctx != nullptr && msg != nullptr)
        return true;
    SIP_TRACE(SIP_TRC_ERROR,
              "%sNo Display Data from PAI or Public Offnet Traffic indication. sipCtx or cSip Object "
              "is NULL", lead);
    return false;
}

// Steps D, C and X plus the dialog proxy data: what progress, address
// complete and answer share. The display filler's result, 0 when it did
// not run.
template <class tMsg>
int rspFillProgressLike(cSipNNIAppl& appl, cSipContext* ctx, cSip* msg, tMsg& out)
{
    const int d = rspDisplay(appl, ctx, msg, out.m_displayInfo, out.m_existingMsgParameters);
    rspClassMark(appl, msg, out);
    appl.populateXBrandelCallType(msg, out.m_existingMsgParametersExt2);
    rspChannel(appl, msg, out);
    appl.populateDialogProxyDataToUCEMessage(reinterpret_cast<cUceBaseMsg*>(&out), msg, ctx);
    return d > 0 ? d : 0;
}
} // namespace

int cSipNNIAppl::buildUceProgressMsg(cUceProgress& out, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (!rspHaveInputs(*this, ctx, msg, "buildUceProgressMsg:"))
        return 1;
    return rspFillProgressLike(*this, ctx, msg, out);
}

int cSipNNIAppl::buildUceAddressCompleteMsg(cUceAddrCompl& out, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (!rspHaveInputs(*this, ctx, msg, "buildUceAddressCompleteMsg: "))
        return 1;
    return rspFillProgressLike(*this, ctx, msg, out);
}

int cSipNNIAppl::buildUceAnswerMsg(cUceAnswer& out, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (!rspHaveInputs(*this, ctx, msg, "buildUceAnswerMsg:"))
        return 1;
    // The answer goes on whatever the display filler made of it.
    (void)rspFillProgressLike(*this, ctx, msg, out);
    return 0;
}

int cSipNNIAppl::buildUceMediaInfoMsg(cUceMediaInfo& out, cSip* msg, cSipContext*)
{
    cSipContext* ctx = getCallContext();
    if (!rspHaveInputs(*this, ctx, msg, "buildUceMediaInfoMsg:"))
        return 1;
    populateXBrandelCallType(msg, out.m_existingMsgParametersExt2);
    int result = rspDisplay(*this, ctx, msg, out.m_displayInfo, out.m_existingMsgParameters);
    const int f = rspFromDisplay(ctx, msg, out.m_fromDisplayInfo, out.m_existingMsgParameters);
    if (f >= 0)
        result = f;
    rspClassMark(*this, msg, out);
    return result > 0 ? result : 0;
}

int cSipNNIAppl::buildUceReleaseMsg(cUceRelease& rel, int, cSip* msg, cUcePduInfo*)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ptr - sipCtx=%p",
                  static_cast<void*>(ctx));
        return 1;
    }
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "NULL ptr pSipObj=%p -- Probably Timer, don't process SIP", static_cast<void*>(msg));
        return 0;
    }
    const int d = rspDisplay(*this, ctx, msg, rel.m_displayInfo, rel.m_existingMsgParameters);
    if (d == 0)
        SIP_TRACE(SIP_TRC_DETAIL, "Set CIS DISPLAY INFO flag/bit in uce RELEASE.");
    return d > 0 ? d : 0;
}

int cSipNNIAppl::buildUceReleaseRerouteMsg(cUceRelease& rel, cSip* msg, int32_t indication, const char* newUser)
{
    // The trunk adds the same display whatever the reroute asks for.
    (void)indication;
    (void)newUser;
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ptr - sipCtx=%p, pSipObj=%p ",
                  static_cast<void*>(ctx), static_cast<void*>(msg));
        return 1;
    }
    const int d = rspDisplay(*this, ctx, msg, rel.m_displayInfo, rel.m_existingMsgParameters);
    if (d == 0)
        SIP_TRACE(SIP_TRC_DETAIL, "Set CIS DISPLAY INFO flag/bit in uce RELEASE REROUTE.");
    return d > 0 ? d : 0;
}

int cSipNNIAppl::buildUceMultiWayCallInfoMsg(cUceBaseMsg& base, cSip* msg)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "NULL pSipObj ptr");
        return 0;
    }
    if (base.m_messageId != UCE_MSGTYPE_MWC_INFO)
        return 0;
    sUceMWCInfo& info = reinterpret_cast<cUceMultiWayCallInfo&>(base).m_info;
    if (getSipPrivateNetwork() && msg->parseXbrandelCdr() == 0 && msg->getParserInfo()->xBrandelCdr.present != 0)
    {
        const sipp_xbrandel_cdr& c = msg->getParserInfo()->xBrandelCdr.object;
        const std::string gid = sipparts::text(c.gidGn);
        const std::string tid = sipparts::text(c.tidGn);
        if (gid.empty() || gid.size() > 10 || tid.empty() || tid.size() > 10)
        {
            SIP_TRACE(SIP_TRC_ERROR, "X-Brandel CDR invalid length: GidGenLen (%d) TidGenLen (%d).", static_cast<int>(gid.size()), static_cast<int>(tid.size()));
            return 1;
        }
        info.m_gidData.globalCallIDSequence = static_cast<int32_t>(c.gidSeq);
        std::memset(info.m_gidData.m_node, 0, sizeof info.m_gidData.m_node);
        std::memcpy(info.m_gidData.m_node, gid.data(), gid.size());
        info.m_tidData.threadIDSequence = static_cast<int32_t>(c.tidSeq);
        std::memset(info.m_tidData.m_node, 0, sizeof info.m_tidData.m_node);
        std::memcpy(info.m_tidData.m_node, tid.data(), tid.size());
        info.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CDR_IDS;
    }
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:context is null");
        return 0;
    }
    const int32_t type = info.m_multiWayCallInfoType;
    const bool display = type == UCE_MWCI_MEDIA_INFO_REQ || type == UCE_MWCI_DISPLAY_UPDATE;
    const bool transfer = type == UCE_MWCI_CT_COMPLETE_PRIMARY || type == UCE_MWCI_CT_COMPLETE_SECONDARY ||
                          type == UCE_MWCI_CT_ACTIVE_PRIMARY;
    const bool fullPrivacy = ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 3;
    bool sourceA = false;
    if (getSipPrivateNetwork() && display)
        sourceA = true;
    else if (getSipPrivateNetwork() && transfer)
        sourceA = false;
    else if (fullPrivacy && display)
        sourceA = true;
    else
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "LVL1:This is not an endpoint with Full Privacy or Private Networking NNI");
        return 0;
    }
    bool filled = false;
    if (sourceA && type == UCE_MWCI_DISPLAY_UPDATE && cSipDisplay::RPIDacceptable(msg) == 0)
    {
        if (cSipDisplay::setCisDisplayInfoFromRPID(ctx, msg, &info.m_displayInfo) == 0)
        {
            info.m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
            info.m_displayFlags |= kRspDisplayFromRpid;
        }
        filled = true;
    }
    if (!filled && cSipDisplay::setCisDisplayInfoFromPAI(ctx, msg, &info.m_displayInfo) == 0)
        info.m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    auto& mwci = reinterpret_cast<cUceMultiWayCallInfo&>(base);
    mwci.m_svcInitRequest.m_startService = 1;
    mwci.m_svcInitRequest.m_startServiceId = kRspDisplayService;
    rspFromDisplay(ctx, msg, info.m_fromDisplayInfo, info.m_existingMsgParameters);
    return 0;
}

int cSipNNIAppl::buildUceRelContactListMsg(cSip* msg, cSipRerouteContactList* list, SIP_URL* url, int index)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || list == nullptr || url == nullptr || msg == nullptr || index < 0 ||
        index >= SIP_MAX_REDIRECT_CONTACTS)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot modify contact route list from NNI application ");
        return 1;
    }
    sE164Address& e = list->m_entries[index].m_e164;
    sipBuildE164AddrFromSipMsg(e, url->userParam.c_str(), url->user.c_str(), url->secure != 0 ? 237 : 205,
                               ctx->m_bits.m_userIsPhone != 0);
    e.m_numberingPlan = 0;
    e.m_natureOfAddress = 0;
    return 0;
}

int cSipNNIAppl::updateRerouteList(cSip* msg, cSipRerouteContactList& list)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || msg == nullptr || msg->getParserInfo() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "buildRerouteContactList ERROR: Input pointers to Ctx and sipObj are invalid (NULL).");
        return 1;
    }
    sSipRerouteContact entries[SIP_MAX_REDIRECT_CONTACTS];
    std::memcpy(static_cast<void*>(entries), list.m_entries, sizeof entries);
    int loopCount = list.m_loopCount;
    cSipParserInfo* pi = msg->getParserInfo();
    if (!pi->contact.parsed)
        msg->parseContact();
    msg->contact_iter_begin();
    // The list builder gave the entries in order to the acceptable
    // contacts; the same count finds a contact's entry here.
    int entry = 0;
    for (int i = 0; i < SIP_MAX_REDIRECT_CONTACTS && msg->contact_iter_not_done(); ++i)
    {
        const int cursor = pi->contact.cursor;
        sNameAddr_spi* contact =
            cursor >= 0 && cursor < pi->contact.count && cursor < SPI_MAX_CONTACTS ? pi->contact.items[cursor] : nullptr;
        SIP_URL* url = contact != nullptr ? contact->uri.sipUrl : nullptr;
        if (url == nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "isValidRedirectionContactHeader WARNING: No URL in Contact header.");
            continue;
        }
        bool ownHost = false;
        if (!isValidRedirectionContactHeader(msg, ctx, i, ownHost, loopCount))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "buildRerouteContactList: Contact not valid i=%d", i);
            continue;
        }
        const int index = entry++;
        if (!ownHost || index >= SIP_MAX_REDIRECT_CONTACTS)
            continue;
        std::string user;
        trimIt(url->user, user, true);
        const bool e164 = !user.empty() && user.find_first_not_of("0123456789#()*+-") == std::string::npos;
        if (!e164)
            continue;
        sSipRerouteContact& e = entries[index];
        e.m_kind = SIP_REROUTE_E164;
        const std::size_t n = std::min(user.size(), sizeof e.m_e164.m_digits - 1);
        std::memcpy(e.m_e164.m_digits, user.data(), n);
        e.m_e164.m_digits[n] = '\0';
        sipBuildE164AddrFromSipMsg(e.m_e164, url->userParam.c_str(), url->user.c_str(), url->secure != 0 ? 237 : 205,
                                   ctx->m_bits.m_userIsPhone != 0);
        e.m_e164.m_numberingPlan = 0;
        e.m_e164.m_natureOfAddress = 0;
    }
    std::memcpy(list.m_entries, static_cast<const void*>(entries), sizeof entries);
    return 0;
}
