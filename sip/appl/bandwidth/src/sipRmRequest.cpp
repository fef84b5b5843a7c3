// The reserve request of an incoming INVITE and the fail-open count.
#include "sipRmRequest.h"

#include "OpLog.h"
#include "cMsgIPAddress.h"
#include "cSdpNegotiator.h"
#include "sipCmnFqdnUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipHash.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipMsgIds.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipTraceMask.h"
#include "sipTxAnswerData.h"
#include "sipXlaInterface.h"
#include "aliasList.h"
#include "XlaEpInfo.h"
#include "RmReservation.h"
#include "VytCom.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipRPriority.h"
#include "UceBaseMsg.h"
#include "UceSetup.h"

#include <cstdint>
#include <cstdio>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <memory>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#define RQ_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
std::atomic<uint64_t> gRmFailOpen{0};

uint64_t comboOf(int32_t index, const char* callId)
{
    const uint64_t hash = callId != nullptr && *callId != '\0' ? calculateCheckSum(callId) : 0;
    return (hash << 32) | static_cast<uint32_t>(index);
}
} // namespace

uRmId sipBuildRmComboIndex(int32_t contextIndex)
{
    int rc = 0;
    const cSipContext* ctx = cSipShmData::findContextByIndex(contextIndex, rc, true);
    const char* callId = ctx != nullptr ? ctx->getCallId() : nullptr;
    const uint64_t combo = comboOf(contextIndex, callId);
    SIP_TRACE(SIP_TRC_INFO, "sipBuildRmComboIndex: index=%d, callId=%s, callIdHash=%d, combo=%ld", contextIndex,
              callId != nullptr ? callId : "", static_cast<int>(combo >> 32), static_cast<long>(combo));
    return rmIdOf(combo);
}

uRmId sipRmComboIndexOf(const cSipContext& ctx) { return rmIdOf(comboOf(ctx.getIndex(), ctx.getCallId())); }

uint64_t sipRmFailOpenCount() { return gRmFailOpen.load(); }

void sipRmCountFailOpen() { gRmFailOpen.fetch_add(1); }

void sipRmResponseLogError(cSipContext* ctx, const char* timer, const char* text)
{
    const int32_t state = ctx->getCallState();
    const char* why = text != nullptr ? text : "";
    RQ_TRACE(ctx, SIP_TRC_ERROR, "RM: %s timer (%dmsec) expired in state %s%s, %s. Continue with call!!", timer,
             sipControl.m_start.rmResponseTimer, sipStateName(state), sipSubStateName(state), why);
    if (!sipControl.m_start.rmLogAlarmEnabled)
        return;
    char report[500];
    std::snprintf(report, sizeof report, "RM: %s timer (%dmsec) expired in state %s%s, %s. Continue with call.", timer,
                  sipControl.m_start.rmResponseTimer, sipStateName(state), sipSubStateName(state), why);
    RQ_TRACE(ctx, SIP_TRC_ERROR, "Communication with Internal Resource Manager (CAC) failed: %s", report);
    OpLogReport(__FILE_NAME__, __LINE__, 36, 2, 2294141, "Communication with Internal Resource Manager (CAC) failed: %s",
                report);
}

void sipRmAnswerLogError(cSipContext* ctx, int32_t code, const char* kind, bool traced, const uRmId& reservation,
                         const uRmId& source)
{
    // Refusals the call handles itself are no manager errors.
    if (ctx == nullptr || code == eRmOk || code == eRmInsufficientResources || code == eRmNoAllowedCodec ||
        code == eRmNoVideoRoom || code == eRmPreemptableCalls)
        return;
    const int32_t state = ctx->getCallState();
    char resId[32];
    char srcId[32];
    cSipContext::formatReservationId(resId, sizeof resId, reservation);
    cSipContext::formatReservationId(srcId, sizeof srcId, source);
    const char* name = RM::toString(static_cast<eRmResponseCode>(code));
    if (traced)
        RQ_TRACE(ctx, SIP_TRC_ERROR,
                 "RM-Error log: Resource %s Response received in state %s%s for Res.Id: %s, Src. Id: %s, "
                 "callIdHash=%d, contextIndex=%d, Respose: %s",
                 kind, sipStateName(state), sipSubStateName(state), resId, srcId,
                 static_cast<int>(source.m_word[0] >> 32), static_cast<int>(source.m_word[0] & 0xffffffffu), name);
    if (!sipControl.m_start.rmLogAlarmEnabled)
        return;
    char report[301];
    std::snprintf(report, sizeof report,
                  "RM-Error log: Resource %s Response received in state %s%s for Res.Id: %s, Src. Id: %s, Respose: %s",
                  kind, sipStateName(state), sipSubStateName(state), resId, srcId, name);
    RQ_TRACE(ctx, SIP_TRC_ERROR, "Communication with Internal Resource Manager (CAC) failed: %s", report);
    OpLogReport(__FILE_NAME__, __LINE__, 36, 2, 2294141, "Communication with Internal Resource Manager (CAC) failed: %s",
                report);
}

namespace
{
// An SDP's text for a trace, its key material masked.
std::string sdpTraceText(const cSdpNegotiator& sdp)
{
    constexpr std::size_t kSdpTraceMax = 4096;
    std::vector<char> text(kSdpTraceMax + 1, '\0');
    sdp.getRawSDP(text.data(), text.size());
    text[kSdpTraceMax] = '\0';
    const std::size_t length = strnlen(text.data(), kSdpTraceMax);
    sipMaskSdpSecrets(text.data(), length);
    return std::string(text.data(), length);
}
} // namespace

// Traces each reservation of a reserve answer (with the SDP the manager
// gave it, on the lines after, or "none") and reports the manager's errors
// among them.
void sipRmTraceLogReserveResponse(cSipContext* ctx, const cReserveResourceResponse& answer)
{
    const uRmId& source = answer.getSourceId();
    char srcId[32];
    cSipContext::formatReservationId(srcId, sizeof srcId, source);
    for (int i = 0; i < answer.getReservationCount(); ++i)
    {
        const cEndPointReservation& r = answer.getReservation(i);
        const int index = r.rawSdpIndex();
        const bool validIndex = index >= 0 && index < answer.getSdpCount();
        if (!validIndex && index >= answer.getSdpCount())
            RQ_TRACE(ctx, SIP_TRC_ERROR, "Invalid sdp index found in RM EndPointReservation.");
        const cSdpNegotiator* sdp = validIndex ? answer.getSdp(index) : nullptr;
        char resId[32];
        cSipContext::formatReservationId(resId, sizeof resId, r.m_reservationId);
        const bool body = sdp != nullptr && sdp->isSdpPresent();
        RQ_TRACE(ctx, SIP_TRC_DETAIL,
                 "Resource Reserve Response, EP Addr %s: Res. Id: %s, ComboSrc. Id: %s, ctxIdx=%d, callIdHash=%d, "
                 "Response: %s, rmRepEpID: %d, Sdp: %s%s",
                 r.getEpAddr().c_str(), resId, srcId, static_cast<int>(source.m_word[0] & 0xffffffffu),
                 static_cast<int>(source.m_word[0] >> 32), RM::toString(r.m_responseCode), r.m_representativeEpId,
                 body ? "\n" : "none", body ? sdpTraceText(*sdp).c_str() : "");
        sipRmAnswerLogError(ctx, r.m_responseCode, "Reserve", false, r.m_reservationId, source);
    }
}

void sipRmFailOpen(cSipContext* ctx, const char* what)
{
    sipRmCountFailOpen();
    static const char* const fmt = "Bandwidth manager: %s; call %s goes on without bandwidth management";
    const char* callId = ctx != nullptr ? ctx->getCallId() : "";
    if (ctx != nullptr)
        RQ_TRACE(ctx, SIP_TRC_ERROR, fmt, what, callId);
    if (sipControl.m_start.rmLogAlarmEnabled)
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, fmt, what, callId);
}

sRmCallId sipRmEngineContextOf(const cSipContext& ctx, const cUceSetup* setup)
{
    const sCommonContextId& own = ctx.m_destContext;
    const bool known = own.contextType != 0 || own.contextName[0] != 0;
    const sCommonContextId& id = !known && setup != nullptr ? setup->m_sourceContext : own;
    sRmCallId out;
    std::memcpy(out.m_name, id.contextName, sizeof out.m_name);
    out.m_type = id.contextType;
    return out;
}

std::string sipRmSenderAlias() { return sipCmnControl.getOwnAliasName().substr(0, RM_SENDER_ALIAS_FIELD - 1); }

std::string sipRmCallIdentityOf(const cSipContext& ctx)
{
    const char* own = ctx.m_rmCallIdentity[0] != '\0' ? ctx.m_rmCallIdentity : ctx.getCallId();
    return std::string(own != nullptr ? own : "").substr(0, RM_CALL_IDENTITY_FIELD - 1);
}

namespace
{
// The first line of a reserve request: its caller, and whether the step
// gave an SDP of its own (else the request takes the one the call holds).
void traceReserveCaller(cSipContext* ctx, const cSdpNegotiator* sdp, const char* caller)
{
    RQ_TRACE(ctx, SIP_TRC_INFO, "sipRmReserveRequest called from: %s. sdpPresent: %s", caller,
             sdp != nullptr && sdp->isSdpPresent() ? "true" : "false");
}

// Starts the reserve response timer of a request about to be built: false,
// nothing to send, when it cannot be started. The timer is this request's
// own: a call may hold one of an earlier request of the kind too, which a
// request that is not sent must leave running.
bool startReserveTimer(cSipContext* ctx, VytTmTimerId& timer)
{
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_RM_RESERVE_RESPONSE, sipControl.m_start.rmResponseTimer, &timer) != 0)
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, "RM: reserve answer timer not started");
        return false;
    }
    return true;
}

// A reserve request that was built under its timer but not sent: the timer
// stops, and the call goes on without bandwidth management.
void reserveNotSent(cSipContext* ctx, VytTmTimerId timer)
{
    ctx->resetRmActiveInCall();
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE, timer);
}

// Sends a built reserve request (its response timer runs already).
bool sendReserve(cSipContext* ctx, const cReserveResourceRequest& request)
{
    RQ_TRACE(ctx, SIP_TRC_DETAIL, "Sending Resource Reserve Request: call-Id=%s, ctxIndex=%d", ctx->getCallId(),
             ctx->getIndex());
    if (RM::SendRmRequest(eRmTargetBandwidthManager, eRmReserveRequest, &request) != 0)
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, "iRm SendRmRequest failed (Reserve)");
        return false;
    }
    ctx->m_rmDummySdpRes = request.getSdp() != nullptr && request.getSdp()->isRmDummySdp() ? 1 : 0;
    RQ_TRACE(ctx, SIP_TRC_DETAIL, "Dummy SDP reservation flag being set (%d)", static_cast<int>(ctx->m_rmDummySdpRes));
    // A request is out under its timer: should the timer expire, the
    // manager's silence is reported.
    ctx->m_bits.m_rmReservePending = 1;
    return true;
}
// Starts the reserve request of a leg: false, nothing to send, when the
// leg's offer is missing (missing: the trace naming which SDP).
bool startReserve(cSipContext* ctx, eRmRequestLeg leg, const cSdpNegotiator* sdp, sRmRequestFlag flags,
                  const char* missing, cReserveResourceRequest& request, const cUceSetup* setup = nullptr)
{
    // An endpoint whose translation data exempt it from the manager's codec
    // restrictions says so in every reserve request of its call.
    if (ctx->m_bits.m_xlaEpAttrOverrideIrmCodecRestriction != 0)
        flags.m_bits |= RM_RESV_OVERRIDE_CODEC_RESTRICTION;
    else
        flags.m_bits &= static_cast<uint8_t>(~RM_RESV_OVERRIDE_CODEC_RESTRICTION);
    const bool present = sdp != nullptr && sdp->isSdpPresent();
    const auto flag = [&flags](uint8_t bit) { return (flags.m_bits & bit) != 0 ? 1 : 0; };
    RQ_TRACE(ctx, SIP_TRC_INFO,
             "eRmRequestLeg=%s, sRmRequestFlag -> rmEmergency=%d, rmLateReservation=%d, rmMsAnnouncement=%d, "
             "rmMsCalea=%d, rmMsConference=%d, rmOverrideCodecRestriction=%d",
             RM::toString(leg), flag(RM_RESV_EMERGENCY), flag(RM_RESV_LATE),
             flag(RM_RESV_MS_ANNOUNCE), flag(RM_RESV_MS_CALEA), flag(RM_RESV_MS_CONF),
             flag(RM_RESV_OVERRIDE_CODEC_RESTRICTION));
    if (!present)
    {
        if (ctx->getSdpMsg() == nullptr)
            RQ_TRACE(ctx, SIP_TRC_ERROR, "cSdp is null, and Sdp is not passed in.");
        else
            RQ_TRACE(ctx, SIP_TRC_ERROR, "%s", missing);
        RQ_TRACE(ctx, SIP_TRC_ERROR, "ERROR: failed getting SDP from context");
        return false;
    }
    RQ_TRACE(ctx, SIP_TRC_DETAIL, "SDP in RM request <%s>", "set");
    request.m_sourceId = sipBuildRmComboIndex(ctx->getIndex());
    request.m_leg = leg;
    request.m_flags = flags.m_bits;
    request.m_callIdentity = sipRmCallIdentityOf(*ctx);
    request.m_senderAlias = sipRmSenderAlias();
    // The manager keeps the call's engine context with the reservation: its
    // audit frees the reservations of calls whose context is gone.
    request.m_callId = sipRmEngineContextOf(*ctx, setup);
    request.setSdp(sdp);
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::reserveRmMLPPData(request, ctx, setup);
    return true;
}
} // namespace

namespace
{
// The dialog of a keyset line call being taken over: while a device's
// INVITE with Replaces is worked, the line holds that device's dialog, and
// what is reserved then is the new device's media.
// Every reserve request looks for it, and says what it found (null
// dialog and line for any other call).
const cSipDialogBase* keysetReplacesDialog(cSipContext* ctx)
{
    const auto* call = ctx->getApplKind() == SIP_APPL_KEYSET_LINE
                           ? dynamic_cast<const cSipKeysetLineCall*>(ctx->getSipAppl())
                           : nullptr;
    const cSipLineApp* line = call != nullptr ? call->getLineApp() : nullptr;
    const cSipDialogBase* dialog = line != nullptr ? line->replacesDialog() : nullptr;
    const auto word = [](const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); };
    RQ_TRACE(ctx, SIP_TRC_DETAIL, "getKeysetReplacesDialog: dialog %x context %x LineApp %x", word(dialog), word(ctx),
             word(line));
    return dialog;
}

// The call's own dialog: a keyset line's takeover dialog first; then the
// application's dialog, or its active one (a keyset line call keeps its
// devices' dialogs in its application).
const cSipDialogBase* ownDialogOf(cSipContext* ctx)
{
    const cSipDialogBase* dialog = keysetReplacesDialog(ctx);
    if (dialog == nullptr)
        dialog = ctx->getApplicationDialog();
    if (dialog == nullptr && ctx->getSipAppl() != nullptr)
        dialog = ctx->getSipAppl()->getActiveDialog();
    return dialog;
}

// The sent-by host of a Via header line ("Via: SIP/2.0/UDP host:port;...");
// an IPv6 address without its brackets. Empty when the line names none.
std::string viaSentByHost(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::string();
    std::string_view rest = line.substr(colon + 1);
    const auto skipSpace = [&rest]() {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
    };
    // The sent protocol: name, version and transport, joined by slashes
    // (with space allowed around them).
    for (int slash = 0; slash < 2; ++slash)
    {
        const std::size_t at = rest.find('/');
        if (at == std::string_view::npos)
            return std::string();
        rest.remove_prefix(at + 1);
    }
    skipSpace();
    while (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
        rest.remove_prefix(1);
    skipSpace();
    if (!rest.empty() && rest.front() == '[')
    {
        const std::size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
    }
    const std::size_t end = rest.find_first_of(":;, \t\r\n");
    return std::string(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
}

// The top Via host of the INVITE the dialog received and has not answered
// yet (false when none is kept).
bool keptInviteTopViaHost(const cSipDialogBase& dialog, std::string& host)
{
    sSipTxAnswerData answer{};
    if (!dialog.m_inviteAnswer.load(answer) || answer.viaCount == 0)
        return false;
    const std::size_t at = static_cast<std::size_t>(answer.fromLength) + answer.toLength;
    if (at + answer.viaLength[0] > sizeof answer.text)
        return false;
    host = viaSentByHost(std::string_view(answer.text + at, answer.viaLength[0]));
    return true;
}

// The contact host the call's URI record names (the first remote target of
// the INVITE built from the engine's SETUP); empty without one.
std::string uriDataContactHost(const sTempUriData* uri)
{
    if (uri == nullptr || uri->m_contactCount <= 0)
        return std::string();
    return uri->m_contactInfo[0].m_url.m_host;
}

// A user of the call's URI record when it names one, else the dialog's
// (none without a dialog).
std::string partyUser(const std::string* uriUser, const cSipDialogBase* dialog, bool local)
{
    if (uriUser != nullptr && !uriUser->empty())
        return uriUser->substr(0, RM_DN_FIELD - 1);
    if (dialog == nullptr)
        return std::string();
    char user[RM_DN_FIELD] = {};
    if (local)
        dialog->getLocalUriUser(user, sizeof user);
    else
        dialog->getRemoteUriUser(user, sizeof user);
    return user;
}

// The endpoint of a request naming the call's own peer. With a dialog: the
// host the dialog was first given (its first contact, which no target
// refresh moves), else the contact host of the call's URI record, else the
// dialog's remote host; in the dialog's location domain (none when it has
// none). Without a dialog: the URI record's contact host, no location
// domain. A host name is resolved to its first address (the manager finds
// a call's group by address); one that does not resolve is replaced by the
// top Via host of the INVITE being reserved, where the peer sent it from;
// without one it goes as the name. A request naming a host that is not an
// address says so, for the manager to resolve. With no host found at all
// the endpoint goes with an empty host: the manager decides.
bool addOwnContact(cSipContext* ctx, const cSipDialogBase* dialog, cReserveResourceRequest& request)
{
    const sTempUriData* uri = ctx->getTempUriData();
    std::string host;
    if (dialog != nullptr && dialog->m_xlaContactHost[0] != '\0')
    {
        host = dialog->m_xlaContactHost;
        RQ_TRACE(ctx, SIP_TRC_INFO, "using original host for resource reservation request: %s [%d]", host.c_str(),
                 static_cast<int>(host.size()));
    }
    else if (std::string fromUri = uriDataContactHost(uri); !fromUri.empty())
        host = std::move(fromUri);
    else if (dialog != nullptr)
        host = dialog->getRemoteTargetHost().substr(0, SIP_DLG_HOST_MAX);
    const char* domain = dialog != nullptr && dialog->m_locationDomain[0] != '\0' ? dialog->m_locationDomain : nullptr;
    const char* const shownDomain = domain != nullptr ? domain : "<null>";
    const auto literal = [](const std::string& h) {
        return cMsgIPAddress::getIPAddressVersion(h.c_str()) != IP_ADDRESS_VERSION_NONE;
    };
    bool resolved = false;
    if (!host.empty() && !literal(host))
    {
        cSocketData found;
        if (sipGet_A_RecordsfromMap(host.c_str(), found, dialog != nullptr ? dialog->m_sourceAddress : "") == 0 &&
            found.m_count > 0 && literal(found.getHost(0)))
        {
            host = found.getHost(0);
            resolved = true;
        }
        else if (std::string via; dialog != nullptr && keptInviteTopViaHost(*dialog, via) && via.size() <= 129)
            host = via;
    }
    if (host.empty())
        RQ_TRACE(ctx, SIP_TRC_INFO, "RM: SendReserveRequest unable to get contact host");
    if (!request.addEpAnyHost(host.c_str(), domain))
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, "RM: contact host %s or location domain %s too long", host.c_str(), shownDomain);
        return false;
    }
    request.m_hostNames = literal(host) ? 0 : 1;
    if (resolved)
        RQ_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Request: with IP address: %s, location domain: %s, Src. Id: %lld",
                 host.c_str(), shownDomain, static_cast<long long>(request.m_sourceId.m_word[0]));
    else
        RQ_TRACE(ctx, SIP_TRC_INFO,
                 "Resource Reserve Request: with Contact Host: %s, location domain: %s, Src. Id: %lld", host.c_str(),
                 shownDomain, static_cast<long long>(request.m_sourceId.m_word[0]));
    return true;
}

// A late reservation of the engine side names the call's own peer, as the
// caller's leg replacing its dummy reservation does: the calling user (the
// From user of the call's URI record; else the far end of a context that
// received the INVITE, this side of one that sent it) and the peer's host.
bool sendOwnContactReserve(cSipContext* ctx, cReserveResourceRequest& request)
{
    const cSipDialogBase* dialog = ownDialogOf(ctx);
    // Only a subscriber of this switch is named by a number.
    if (ctx->m_bits.m_wibSubscriber == 0)
        return addOwnContact(ctx, dialog, request) && sendReserve(ctx, request);
    const sTempUriData* uri = ctx->getTempUriData();
    const std::string user =
        partyUser(uri != nullptr ? &uri->m_from.m_url.m_user : nullptr, dialog, ctx->getUaType() == UA_CLIENT);
    if (user.empty())
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Cannot get from URI user (2)");
        RQ_TRACE(ctx, SIP_TRC_ERROR, "ERROR: failed getting endpoint DN from context");
        return false;
    }
    request.m_dn = user;
    RQ_TRACE(ctx, SIP_TRC_INFO, "Get Res. Id: Endpoint (fdn) DN: %s", user.c_str());
    return addOwnContact(ctx, dialog, request) && sendReserve(ctx, request);
}
} // namespace

namespace
{
bool outgoingReserve(cSipContext* ctx, const cSdpNegotiator* sdp, sRmRequestFlag flags, const cUceSetup* setup)
{
    const cSdp* record = ctx->getSdpMsg();
    const bool given = sdp != nullptr && sdp->isSdpPresent();
    if (!given && record != nullptr)
        sdp = &record->m_uceSideSdp;
    cReserveResourceRequest request;
    if (!startReserve(ctx, eRmOutgoing, sdp, flags, "ERROR: uce sdp not present.", request, setup))
        return false;
    if ((flags.m_bits & RM_RESV_LATE) != 0)
        return sendOwnContactReserve(ctx, request);
    // The application names the end points of this request; the call's
    // dialog is looked for all the same.
    (void)keysetReplacesDialog(ctx);
    std::string user;
    std::string host;
    uint32_t port = 0;
    // The called number: the request-URI user of the call's URI record
    // (the INVITE being built), else the one the context holds.
    if (const sTempUriData* uri = ctx->getTempUriData(); uri != nullptr)
        user = uri->m_reqUri.m_url.m_user;
    if (user.empty() && !ctx->getRequestUriParts(user, host, port))
        user.clear();
    if (ctx->m_bits.m_wibSubscriber != 0 && !user.empty())
    {
        request.m_dn = user.substr(0, RM_DN_FIELD - 1);
        RQ_TRACE(ctx, SIP_TRC_INFO,
                 "Resource Reserve Request: Get Res. Id: Endpoint (request dn) DN: %s, Src. Id: %lld",
                 request.m_dn.c_str(), static_cast<long long>(request.m_sourceId.m_word[0]));
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, "Cannot find application for this call.");
        return false;
    }
    request.m_hostNames = 0;
    if (appl->getRmOutgoingEpAddrs(request, ctx) == 0 || request.endpoints().empty())
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, "ERROR: failed getting endpoint DN from context");
        return false;
    }
    return sendReserve(ctx, request);
}
} // namespace

bool sipRmSendOutgoingReserve(cSipContext* ctx, const cSdpNegotiator* sdp, sRmRequestFlag flags, const char* caller,
                              const cUceSetup* setup)
{
    traceReserveCaller(ctx, sdp, caller);
    VytTmTimerId timer{};
    if (!startReserveTimer(ctx, timer))
        return false;
    if (outgoingReserve(ctx, sdp, flags, setup))
        return true;
    reserveNotSent(ctx, timer);
    return false;
}

namespace
{
// Whether a user is a number as the manager takes one: digits,
// hexadecimal letters and "#", "(", ")", "*", "+", "-" only.
bool isDialledNumber(const char* user)
{
    for (const char* p = user; *p != '\0'; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)) == 0 && std::strchr("#()*+-", *p) == nullptr)
            return false;
    return true;
}

// The endpoint number of the call's endpoint in the translation data;
// empty when the endpoint or its number is not found.
std::string endpointNumberOf(cSipContext* ctx)
{
    if (ctx->getEpId() <= 0)
        return std::string();
    aliasList byId;
    byId.m_epId = ctx->getEpId();
    XLA::XlaEpInfoReplyMsg reply;
    if (getEpstateFromXLA(&byId, reply, nullptr, false) != 0)
        return std::string();
    return std::string(reply.m_publicNumber, strnlen(reply.m_publicNumber, sizeof reply.m_publicNumber));
}

bool incomingReserve(cSipContext* ctx, const cSdpNegotiator* offer, sRmRequestFlag flags)
{
    const cSdp* record = ctx->getSdpMsg();
    const bool given = offer != nullptr && offer->isSdpPresent();
    if (!given)
        offer = record != nullptr ? &record->m_nwSideSdp : nullptr;
    cReserveResourceRequest request;
    if (!startReserve(ctx, eRmIncoming, offer, flags, "ERROR: nw sdp not present.", request))
        return false;
    const cSipDialogBase* dialog = ownDialogOf(ctx);
    // Only a subscriber of this switch is named by a number.
    if (ctx->m_bits.m_wibSubscriber == 0)
        return addOwnContact(ctx, dialog, request) && sendReserve(ctx, request);
    // A late reservation names the called user (the To user of the call's
    // URI record; else this side of a context that received the INVITE,
    // the far end of one that sent it); any other the calling user (the
    // URI record's From user, else the dialog's far end).
    const bool late = (flags.m_bits & RM_RESV_LATE) != 0;
    const sTempUriData* uri = ctx->getTempUriData();
    const std::string* uriUser = uri == nullptr ? nullptr : late ? &uri->m_to.m_url.m_user : &uri->m_from.m_url.m_user;
    const std::string user = partyUser(uriUser, dialog, late && ctx->getUaType() != UA_CLIENT);
    if (user.empty())
    {
        RQ_TRACE(ctx, SIP_TRC_ERROR, late ? "ERROR: cannot get To Uri" : "ERROR: Cannot get from URI user");
        RQ_TRACE(ctx, SIP_TRC_ERROR, "ERROR: failed getting endpoint DN from context");
        return false;
    }
    request.m_dn = user;
    if (late)
        RQ_TRACE(ctx, SIP_TRC_DETAIL, "Get Res. Id: Endpoint (tdn) DN: %s", user.c_str());
    // A calling user that is no number (a name, a dotted text) is named by
    // the endpoint number of the call's endpoint (kept as given when the
    // endpoint has none).
    else if (!isDialledNumber(user.c_str()))
    {
        const std::string number = endpointNumberOf(ctx);
        if (!number.empty())
            request.m_dn = number.substr(0, RM_DN_FIELD - 1);
    }
    if (!late)
        RQ_TRACE(ctx, SIP_TRC_INFO, "Get Res. Id: Endpoint (fdn) DN: %s", request.m_dn.c_str());
    return addOwnContact(ctx, dialog, request) && sendReserve(ctx, request);
}
} // namespace

bool sipRmSendIncomingReserve(cSipContext* ctx, const cSdpNegotiator* offer, sRmRequestFlag flags, const char* caller)
{
    traceReserveCaller(ctx, offer, caller);
    VytTmTimerId timer{};
    if (!startReserveTimer(ctx, timer))
        return false;
    if (incomingReserve(ctx, offer, flags))
        return true;
    reserveNotSent(ctx, timer);
    return false;
}

namespace
{
// Releases what a reserve answer reserved for a call that is gone.
// Calls that ended while their reserve request was out: the identity
// their answer's release must carry, by the request's source id (the
// newest 256).
constexpr std::size_t kEndedCallsKept = 256;
std::mutex gEndedMutex;
std::deque<std::pair<uint64_t, std::string>> gEndedCalls;

std::string takeEndedIdentity(uint64_t source)
{
    const std::lock_guard<std::mutex> lock(gEndedMutex);
    for (auto it = gEndedCalls.begin(); it != gEndedCalls.end(); ++it)
        if (it->first == source)
        {
            std::string identity = std::move(it->second);
            gEndedCalls.erase(it);
            return identity;
        }
    return std::string();
}

void releaseOrphan(const cReserveResourceResponse& answer)
{
    cReleaseResourceRequest request;
    request.m_sourceId = answer.getSourceId();
    request.m_callIdentity = takeEndedIdentity(answer.getSourceId().m_word[0]);
    request.m_senderAlias = sipRmSenderAlias();
    for (int i = 0; i < answer.getReservationCount(); ++i)
        if (answer.getReservation(i).m_reservationId.m_word[0] != 0)
            request.addReservationId(answer.getReservation(i).m_reservationId);
    if (!request.getReservationIds().empty() &&
        RM::SendRmRequest(eRmTargetBandwidthManager, eRmReleaseRequest, &request) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "iRm SendRmRequest failed (Release).");
}
} // namespace

void sipRmRememberEndedCall(const cSipContext& ctx)
{
    const std::lock_guard<std::mutex> lock(gEndedMutex);
    gEndedCalls.emplace_back(sipRmComboIndexOf(ctx).m_word[0], sipRmCallIdentityOf(ctx));
    if (gEndedCalls.size() > kEndedCallsKept)
        gEndedCalls.pop_front();
}

void sipRmForgetEndedCall(const cSipContext& ctx)
{
    takeEndedIdentity(sipRmComboIndexOf(ctx).m_word[0]);
}

bool sipRmTakeReserveAnswer(cSipContext* ctx, const VytComMsg_t* msg)
{
    ctx->reSetSipRmSubState();
    if (ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE) != 0)
        RQ_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response: Ignore the time out for this timer; It was Canceled by "
                                    "resource response handling.");
    if (msg != nullptr && msg->data != nullptr)
        return true;
    ctx->deleteRmSavedData();
    return false;
}

std::unique_ptr<cReserveResourceResponse> sipRmDecodeReserve(const VytComMsg_t* msg)
{
    if (msg == nullptr || msg->data == nullptr)
        return nullptr;
    std::unique_ptr<cRmResponseBase> any = decodeRmMsg(SRS_RM_RESERVE_RESOURCE_RESPONSE, msg->data, msg->length);
    if (dynamic_cast<cReserveResourceResponse*>(any.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<cReserveResourceResponse>(static_cast<cReserveResourceResponse*>(any.release()));
}

cSipContext* sipRmAnswerContext(const VytComMsg_t& msg, const char* sender, uint32_t& queueMsg)
{
    if (sender == nullptr || RM::bandwidthManagerName() != sender)
    {
        SIP_TRACE(SIP_TRC_ERROR, "RM: answer of type 0x%x from %s dropped: not the bandwidth manager",
                  static_cast<unsigned>(msg.type), sender != nullptr ? sender : "");
        return nullptr;
    }
    const std::unique_ptr<cRmResponseBase> answer = decodeRmMsg(msg.type, msg.data, msg.length);
    if (answer == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "decodeRmMsg failed - msg length: %d.", msg.length);
        return nullptr;
    }
    const uint64_t source = answer->getSourceId().m_word[0];
    const auto index = static_cast<int32_t>(static_cast<uint32_t>(source & 0xffffffffu));
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
    if (answer->getMsgType() == eRmReserveResponse)
    {
        const auto& reserve = static_cast<const cReserveResourceResponse&>(*answer);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "SIP_RM_RESERVE_RESPONSE with ctx idx %d failed findContextByIndex. Releasing %d reservations.",
                      index, reserve.getReservationCount());
            releaseOrphan(reserve);
            return nullptr;
        }
        if (sipRmComboIndexOf(*ctx).m_word[0] != source)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "SIP_RM_RESERVE_RESPONSE with ctx idx %d with hash %llu does not match the ctx and callId in use "
                      "(%s). Releasing %d reservations.",
                      index, static_cast<unsigned long long>(source >> 32), ctx->getCallId(),
                      reserve.getReservationCount());
            releaseOrphan(reserve);
            return nullptr;
        }
        SIP_TRACE(SIP_TRC_INFO, "context call id matches the one in the reservation response");
        queueMsg = 6200;
        return ctx;
    }
    const bool update = answer->getMsgType() == eRmUpdateResponse;
    if (ctx == nullptr)
    {
        traceStateFailedEvent(update ? SIP_RM_UPDATE_RESPONSE : SIP_RM_RELEASE_RESPONSE, index, "sipHandleVytMsg");
        return nullptr;
    }
    queueMsg = update ? 6201 : 6202;
    return ctx;
}
