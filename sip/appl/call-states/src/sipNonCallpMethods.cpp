// Actions for requests outside the set-up: REFER, in-call OPTIONS, INFO and
// NOTIFY, remote-control notifications.
#include "OpLog.h"
#include "QuvVytCom.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipInterNodeComm.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessageDelete.h"
#include "sipRPriority.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipTransferHandoff.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipUtils.h"

#include "embeddedHeader.h"
#include "headerFields.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The macro reads the traced flag and the trace id from the context, so the context must not be
// null. Paths that have just found a null context use SIP_TRACE instead.
#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

// Timer of the partner group's answer about a replaced call.
constexpr int32_t kTimerContextRequest = 124;

// Event packages a remote-control NOTIFY may name, by bit.
constexpr const char* kRemoteControlPackages[] = {"talk", "hold", "conf"};
} // namespace

// Returns 1 for a null context, 0 when there is no application, otherwise the result of raising
// the response on the application. The request is not named in the response record, unlike in
// queueSipMsg, where an older REFER has to be told apart from the newer one.
int sipResponseToReferError(cSipContext* ctx, int statusCode)
{
    if (ctx == nullptr)
        return 1;
    // Without an application nothing can answer the REFER; its transaction
    // ends on its own. The caller's procedure (a time-out, a refusal) still
    // counts as handled.
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot send response for REFER. Application is not found");
        return 0;
    }
    // The send event of the code's class: a code below 200 goes as a
    // provisional answer, one of 700 or above has no class and raises the
    // empty event.
    int32_t event = 0;
    // The sum relies on the send events of the classes following one another without gaps. For
    // 480, 480 / 100 - 1 is 3, so the event is eSend1XX + 3; for 302 it is eSend1XX + 2.
    if (statusCode < 200)
        event = cSipEvent::eSend1XX;
    else if (statusCode < 700)
        event = cSipEvent::eSend1XX + statusCode / 100 - 1;
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_method = "REFER";
    resp.m_statusCode = statusCode;
    return sipRaiseOnAppl(ctx, event, &resp);
}

// Takes over the ownership of the record. The context has room for one held REFER, which serves
// both kinds of waiting: for the end of a media change and for the partner's answer. The caller
// sets the flag that tells which one it is.
int queueSipMsg(cSipContext* ctx, sip_msg_struct_t* rec)
{
    sip_msg_struct_t* older = ctx->m_savedSipMsg;
    // A replayed REFER can come back here while it is still the held record. The comparison with
    // rec keeps it from being answered with 487 and deleted under its own caller.
    if (older != nullptr && older != rec)
    {
        // The newer REFER takes the place of the held one, which is
        // answered rather than left without a final response.
        cSipCtxApplResponse resp;
        resp.m_ctx = ctx;
        resp.m_method = "REFER";
        resp.m_statusCode = 487;
        // The older request is named explicitly, so that the 487 belongs to it and not to the
        // REFER that has just arrived. The response is raised before the delete because it points
        // at that request's SIP object.
        resp.m_request = older->pSipObject;
        sipRaiseOnAppl(ctx, cSipEvent::eSend4XX, &resp);
        delete older;
    }
    // The queue block that delivered it no longer frees the record.
    if (rec->pMsgBlock != nullptr)
    {
        // Both directions of the link are cut: the block forgets the record, and the record
        // forgets the block. A record queued a second time has no block any more and skips this
        // step.
        rec->pMsgBlock->m_data = nullptr;
        rec->pMsgBlock = nullptr;
    }
    ctx->m_savedSipMsg = rec;
    CTX_TRACE(ctx, SIP_TRC_INFO, "REFER queued [%p]", static_cast<void*>(rec));
    return 0;
}

// Frees the held record, if there is one, and clears the pointer, so a second call does nothing.
// The flags m_transferQueued and CTXL_WAIT_PARTNER_CONTEXT are left as they are; the callers look
// after them.
void deleteQueuedSipMsg(cSipContext* ctx)
{
    delete ctx->m_savedSipMsg;
    ctx->m_savedSipMsg = nullptr;
}

// Returns the result of the replayed REFER, or 0 when there is nothing to replay, which includes a
// null context.
int sipProcessQueuedTransferRequest(cSipContext* ctx)
{
    // Only a REFER held during a media change is replayed; one held for
    // the partner's answer stays (and is reported: the media change should
    // not have run while it waited).
    sip_msg_struct_t* rec = ctx != nullptr ? ctx->m_savedSipMsg : nullptr;
    // This test also covers the null context, since rec is null then; the lines below may use ctx
    // freely.
    if (rec == nullptr)
        return 0;
    if (ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR,
                  "(%s) ERROR - it is not expected that this flag is set when refer msg is queued because of the "
                  "MediaModify colision.",
                  ctx->getCallId());
        return 0;
    }
    // A held record without this mark was not queued by a media change and is left in place.
    if (ctx->m_bits.m_transferQueued == 0)
        return 0;
    ctx->m_bits.m_transferQueued = 0;
    // The record stays in m_savedSipMsg during the replay, because sipMethodRefer works on it
    // directly. It can therefore be freed only after the call has returned, and only if the
    // context still holds the same record.
    const int result = sipMethodRefer(ctx, rec);
    // A REFER that now waits for the partner's answer stays held.
    if (!ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT) && ctx->m_savedSipMsg == rec)
        deleteQueuedSipMsg(ctx);
    return result;
}

namespace
{
// Longest transfer target, in characters, kept from a Refer-To user part or from the URI built out
// of it; longer text is cut.
constexpr std::size_t kReferToCpnMax = 63;
// A Referred-By value longer than this is left out of the tunnelled area altogether, not
// shortened.
constexpr std::size_t kReferredByMax = 968;
constexpr int32_t kPartnerSideB = 1;
// Message type of the request; the answer goes out under the next number, 136.
constexpr uint32_t kCtxRequestType = 135;
// Request and answer are the same record of the same size. Each receiving function refuses other
// lengths before it reads a field, so both process groups must agree on this layout.
constexpr std::size_t kCtxRequestSize = 216;
// Fields of the context request to the partner process group, by offset.
constexpr std::size_t kCtxReqFromAlias = 0;
// The two alias fields take 10 bytes each: "uagate_G1" has 9 characters and leaves one byte for
// the terminating zero.
constexpr std::size_t kCtxReqToAlias = 10;
constexpr std::size_t kCtxReqCallId = 20;
// The size includes the terminating zero, so at most 128 characters of the Call-ID travel.
constexpr std::size_t kCtxReqCallIdSize = 129;
// Eight bytes at 152 to 159, ending just where the answer's engine context begins. The answering
// side therefore hands the reference back unchanged.
constexpr std::size_t kCtxReqRequester = 152;
// The offsets 200 and 204 are used twice: the request carries its type and state there, and an
// answer for a found call overwrites them with the UA type and call state.
constexpr std::size_t kCtxReqType = 200;
constexpr std::size_t kCtxReqState = 204;
// Answer fields the partner writes into the same record.
constexpr std::size_t kCtxAnsEngineContext = 160;
// The alias takes bytes 180 to 199 and ends where the UA type begins, so a longer alias must never
// be copied in whole.
constexpr std::size_t kCtxAnsAlias = 180;
constexpr std::size_t kCtxAnsAliasSize = 20;
constexpr std::size_t kCtxAnsUaType = 200;
constexpr std::size_t kCtxAnsState = 204;
constexpr std::size_t kCtxAnsResult = 208;
// The result values leave 0 free, which sipFillContextRequestAnswer uses for a record that gets no
// answer at all.
constexpr int32_t kCtxAnsFound = 1;
constexpr int32_t kCtxAnsNotFound = 2;
// The engine context is copied as a block into bytes 160 to 179. If the type grew, the copy would
// run into the alias; the build stops here instead.
static_assert(sizeof(sCommonContextId) == kCtxAnsAlias - kCtxAnsEngineContext);
constexpr std::size_t kGroupAliasSize = 10;

// The alias of this instance's process group and of the other one; false
// for an instance key outside the two groups.
bool groupAliases(const char*& own, const char*& other)
{
    // For key 11 or 12 the own alias is uagate_G1 and the other is uagate_G2; for 21 or 22 it is
    // the reverse. With any other key both pointers stay untouched, so callers must test the
    // result before using them.
    switch (gUagateKey)
    {
    case 11:
    case 12:
        own = "uagate_G1";
        other = "uagate_G2";
        return true;
    case 21:
    case 22:
        own = "uagate_G2";
        other = "uagate_G1";
        return true;
    default:
        return false;
    }
}

// Copies the word out byte by byte because the record is a plain byte array with no promised
// alignment for an int32_t. The caller must make sure that offset + 4 lies within the record.
int32_t recordWord(const uint8_t* record, std::size_t offset)
{
    int32_t w = 0;
    std::memcpy(&w, record + offset, sizeof w);
    return w;
}

// Counts bytes, so the cut can fall in the middle of an escape or a multi-byte character.
std::string cut(const std::string& text, std::size_t n)
{
    return text.size() > n ? text.substr(0, n) : text;
}

// Removes blanks and tabs at both ends; text made only of them becomes empty. Line ends are not
// removed.
std::string trim(const std::string& text)
{
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// A transfer target made of hexadecimal digits and dialling characters is
// a number; anything else is a URI.
bool isDialString(const std::string& text)
{
    // The letters A to F count as digits, so "face" passes as a number while "bob" fails on its
    // "o". Empty text is not a number.
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF#()*+-") == std::string::npos;
}

// The raw value of the first header of the request with one of the two names
// (long and compact form, letter case ignored).
bool referHeaderValue(cSip* sip, const char* name, const char* compact, std::string& value)
{
    // The walk uses the message's own header iterator and restarts it, so this must not be called
    // from inside another walk over the same message. When no header matches, value keeps what it
    // held before.
    const std::size_t len = std::strlen(name);
    const std::size_t shortLen = std::strlen(compact);
    sip->header_iter_begin();
    while (sip->header_iter_not_done())
    {
        const auto n = static_cast<std::size_t>(sip->header_iter_get_nameLen());
        const char* text = sip->header_iter_get_nameTxt();
        // The lengths are compared first, because the iterator gives the name as a pointer with a
        // length, and because a name that merely starts with the wanted text must not match.
        if ((n == len && strncasecmp(text, name, len) == 0) || (n == shortLen && strncasecmp(text, compact, n) == 0))
        {
            value.assign(sip->header_iter_get_valueTxt(), static_cast<std::size_t>(sip->header_iter_get_valueLen()));
            return true;
        }
    }
    return false;
}

// Adds one text item to the transfer request's tunnelled area; a failure is
// traced and leaves the item out.
int addReferItem(cSipContext* ctx, cUceMultiWayCallInfo& info, cUcePduInfo::ePduDataType type,
                 const std::string& text, const char* what)
{
    // addData takes a 16-bit length. Without this test a longer text would have its length wrapped
    // by the cast, for example 65537 to 1.
    if (text.size() > UINT16_MAX)
        return PDU_NO_SPACE;
    const int rc = info.m_pduInfo.addData(text.data(), static_cast<uint16_t>(text.size()), type, info.m_pduLength);
    if (rc != PDU_OK)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "(%s) Failed to add %s to PDU with result %d datalen %d", ctx->getCallId(), what,
                  rc, static_cast<int>(text.size()));
    return rc;
}

// The call-type indications of the REFER: DSS call and DSS redirect.
void addReferCallType(cSip* sip, cUceMultiWayCallInfo& info)
{
    // When the REFER has no call type, or neither indication is set, the message is left untouched
    // and the presence bit stays off.
    const sipp_xbrandel_call_type* ct = sipCallTypeOf(sip);
    if (ct == nullptr || (ct->dssCall == 0 && ct->dssRedirect == 0))
        return;
    if (ct->dssCall != 0)
        info.m_info.m_dssCallType |= UCE_SVC_CALL_TYPE_DSS_CALL;
    if (ct->dssRedirect != 0)
        info.m_info.m_dssCallType |= UCE_SVC_CALL_TYPE_DSS_REDIRECT;
    // Marks the call type as present in the message; it is set only together with at least one of
    // the two bits above.
    info.m_info.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
}

// Sends the multi-way call information of a transfer request and waits for
// the engine's answer in Call-Transfer. 0 sent; 1 not sent (the REFER got
// 500) or the timer could not be started.
int sendTransferRequest(cSipContext* ctx, cUceMultiWayCallInfo& info, const char* what)
{
    // The length is taken from info at this moment, so every tunnelled item must have been added
    // before this function is called.
    if (ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, &info, static_cast<int>(info.sendLength()), 0, nullptr, nullptr))
    {
        char warning[96];
        std::snprintf(warning, sizeof warning, "Fail to send msg %s to UCE.", what);
        ctx->sipbuildAndSendErrMsg(500, "REFER", warning, 399);
        return 1;
    }
    // The last event and the call state change only after a successful send. A failed send leaves
    // the call in the state in which the REFER found it.
    ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    ctx->setCallState(eCallTransfer, true);
    // Supervises the engine's answer. If the timer cannot be started the result is 1, although the
    // request is out and the call is already in Call-Transfer.
    return ctx->sipVytTmCreateTimer(SIP_TIMER_REFERACK, sipControl.m_uceGenericTimerMs) != 0 ? 1 : 0;
}

// The request of a consultation transfer: this call and the one it
// replaces, with the transfer target.
void fillConsultationTransfer(cSipContext* ctx, cUceMultiWayCallInfo& info, const sCommonContextId& second,
                              const char* secondAlias, int32_t secondUaType, bool secondFlipped)
{
    // The type must match the part of m_mwciSpeData that is filled: m_transferReq here,
    // m_blindTransferReq in processRefer_MWCIBlindXfer.
    info.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    sMwciTransferReq& req = info.m_info.m_mwciSpeData.m_transferReq;
    // The master leg is the call on which the REFER came, and the partner is the call named in
    // Replaces, which may live in the other process group. That is why the second call arrives as
    // plain values and not as a context.
    req.m_masterLegContext = ctx->m_destContext;
    req.m_partnerContext = second;
    req.m_partnerAlias.set(secondAlias);
    // Side B is set only for a partner call whose UA type is client and whose sides are not
    // flipped. In the other cases the field keeps the value it had on entry.
    if (secondUaType == UA_CLIENT)
    {
        if (secondFlipped)
            CTX_TRACE(ctx, SIP_TRC_INFO, "DEBUG: set m_partnerCallSide to UCE_ASIDE; 3Pcc call: get3PccFlipSideActive () == true");
        else
        {
            req.m_partnerCallSide = kPartnerSideB;
            CTX_TRACE(ctx, SIP_TRC_INFO, "DEBUG: set m_partnerCallSide to UCE_BSIDE");
        }
    }
    // Takes back the mark a blind transfer may have left on the same call.
    ctx->m_bits.m_blindTransfer = 0;
    // The target comes from the context and not from the REFER. sipMethodRefer stores it before it
    // looks up the replaced call, so it is still there when sipMethodExtRefer continues after the
    // partner's answer.
    const std::string target(uceGetText(ctx->m_transferNumber, sizeof ctx->m_transferNumber));
    // The second argument is true for a URI and false for a number: "2001" gives false,
    // "sip:bob@host" gives true.
    req.m_dnUri.set(target, !isDialString(target));
    CTX_TRACE(ctx, SIP_TRC_INFO, "Consultation Transfer: masterLegUceCtxId=%.16s, secondLegUceCtxId=%.16s, "
              "m_partnerCallSide=%d", reinterpret_cast<const char*>(req.m_masterLegContext.contextName),
              reinterpret_cast<const char*>(req.m_partnerContext.contextName), req.m_partnerCallSide);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Refer-To Destination=%s", target.c_str());
}

// Asks the partner process group for the call a REFER replaces: 0 asked
// (the REFER is held, timer 124 runs); 1 the request or the timer failed.
int askPartnerForReplacedCall(cSipContext* ctx, sip_msg_struct_t* rec, const std::string& replaceId)
{
    const char* own = nullptr;
    const char* other = nullptr;
    // A partner that cannot be asked counts as one that cannot be reached:
    // the REFER is answered rather than left waiting.
    if (!groupAliases(own, other))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Invalid gUagateKey value %d", gUagateKey);
        sipResponseToReferError(ctx, 480);
        return 1;
    }
    // The record starts out as zeros, which ends the text fields copied below without their
    // terminating zero.
    uint8_t request[kCtxRequestSize] = {};
    std::memcpy(request + kCtxReqFromAlias, own, std::strlen(own));
    std::memcpy(request + kCtxReqToAlias, other, std::strlen(other));
    // The key is cut to 128 characters, so the last byte of the field stays zero.
    std::memcpy(request + kCtxReqCallId, replaceId.data(), std::min(replaceId.size(), kCtxReqCallIdSize - 1));
    // The address of the context travels as a plain 64-bit number. The partner does not interpret
    // it but returns it, and sipContextRequestOwner uses it to find the call that is waiting.
    const uint64_t requester = reinterpret_cast<uintptr_t>(ctx);
    std::memcpy(request + kCtxReqRequester, &requester, sizeof requester);
    const int32_t type = 1;
    const int32_t state = eCompleted;
    std::memcpy(request + kCtxReqType, &type, sizeof type);
    std::memcpy(request + kCtxReqState, &state, sizeof state);
    VytComMsg_t msg{static_cast<int32_t>(kCtxRequestType), VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof request),
                    request};
    // The send comes before the queuing. When it fails, a REFER that came straight from the queue
    // still belongs to its block, and nothing has to be undone.
    if (QuvVytComSendMessage(other, &msg, 0, static_cast<int>(ctx->getTraceId())) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "failed to send VYT MSG to Partner node");
        sipResponseToReferError(ctx, 480);
        return 1;
    }
    queueSipMsg(ctx, rec);
    // This flag tells a REFER waiting for the partner from one held by a media change.
    // sipTakeContextRequestAnswer uses it as well, to recognise an answer that comes too late.
    ctx->m_localBits |= CTXL_WAIT_PARTNER_CONTEXT;
    return ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(kTimerContextRequest), sipCmnControl.getT1()) != 0 ? 1 : 0;
}
} // namespace

// Turns a request into its answer in place. The result is 0 for a record to be dropped, 1 when the
// call was found and 2 when it was not; both 1 and 2 are sent back.
int32_t sipFillContextRequestAnswer(uint8_t* record, std::size_t size)
{
    if (record == nullptr || size != kCtxRequestSize)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIP_CTX_REQUEST of %zu bytes dropped", size);
        return 0;
    }
    // The answer goes back only to the other process group, whatever the
    // record names.
    const char* own = nullptr;
    const char* other = nullptr;
    // The order of the tests matters: strnlen first proves that the alias ends within its 10
    // bytes, and only then may strcmp read it as a string.
    if (!groupAliases(own, other) ||
        strnlen(reinterpret_cast<const char*>(record + kCtxReqFromAlias), kGroupAliasSize) == kGroupAliasSize ||
        std::strcmp(reinterpret_cast<const char*>(record + kCtxReqFromAlias), other) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIP_CTX_REQUEST not from the partner process group dropped");
        return 0;
    }
    const auto* text = reinterpret_cast<const char*>(record + kCtxReqCallId);
    // At most 128 characters are read, so a field without a terminating zero cannot lead the read
    // into the bytes behind it.
    const std::string callId(text, strnlen(text, kCtxReqCallIdSize - 1));
    int rc = cSipShmData::NO_ENTRY;
    // An empty Call-ID is not looked up; it keeps NO_ENTRY and is answered as not found.
    const cSipContext* found = callId.empty() ? nullptr : cSipShmData::findContextByCallId(callId, rc, true);
    int32_t result = kCtxAnsNotFound;
    // A call of either table of the pair counts (the other one's is found
    // with OUT_OF_RANGE).
    if (found != nullptr && (rc == cSipShmData::SUCCESS || rc == cSipShmData::OUT_OF_RANGE))
    {
        result = kCtxAnsFound;
        std::memcpy(record + kCtxAnsEngineContext, &found->m_destContext, sizeof found->m_destContext);
        // The whole field is cleared before the copy of at most 19 characters, so the alias is
        // terminated and no bytes of the incoming record remain behind it.
        std::memset(record + kCtxAnsAlias, 0, kCtxAnsAliasSize);
        std::memcpy(record + kCtxAnsAlias, found->m_uceAlias,
                    strnlen(found->m_uceAlias, std::min(sizeof found->m_uceAlias, kCtxAnsAliasSize - 1)));
        const int32_t uaType = found->getUaType();
        const int32_t state = found->getCallState();
        // From here on the request's own type and state are gone, replaced by those of the call
        // that was found.
        std::memcpy(record + kCtxAnsUaType, &uaType, sizeof uaType);
        std::memcpy(record + kCtxAnsState, &state, sizeof state);
        SIP_TRACE(SIP_TRC_DETAIL, "INFO: ctxReqStruct->primaryAliasName %s",
                  reinterpret_cast<const char*>(record + kCtxAnsAlias));
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "cSipShmData::findContextByCallId failed,  rc=%s", cSipShmData::rcStr(rc));
    // Written in both cases. For a call that was not found, the other answer fields still hold
    // whatever the request brought, so a reader must check the result first.
    std::memcpy(record + kCtxAnsResult, &result, sizeof result);
    return result;
}

// Works on a copy, so the received message stays unchanged. Returns 0 when an answer was sent and
// 1 when the request was dropped or the send failed.
int sipAnswerContextRequest(const VytComMsg_t& msg)
{
    uint8_t record[kCtxRequestSize] = {};
    const std::size_t size = msg.data != nullptr && msg.length > 0 ? static_cast<std::size_t>(msg.length) : 0;
    // With a wrong size nothing is copied; the size is still passed on, and
    // sipFillContextRequestAnswer refuses it.
    if (size == sizeof record)
        std::memcpy(record, msg.data, sizeof record);
    if (sipFillContextRequestAnswer(record, size) == 0)
        return 1;
    VytComMsg_t answer{static_cast<int32_t>(kCtxRequestType + 1), VYT_COM_MSG_VERSION,
                       static_cast<int32_t>(sizeof record), record};
    // The destination is read from the record itself. This works because the call above has
    // accepted it only if it equals the other group's alias and is terminated.
    if (QuvVytComSendMessage(reinterpret_cast<const char*>(record + kCtxReqFromAlias), &answer, 0, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "failed to send VYT MSG SIP_CTX_REQACK to Partner node");
        return 1;
    }
    return 0;
}

// Finds the call that an answer belongs to, before sipTakeContextRequestAnswer is given the
// context. The result is null when the length is wrong or the reference does not fit a context in
// use.
cSipContext* sipContextRequestOwner(const VytComMsg_t& msg, bool firstRange)
{
    if (msg.data == nullptr || msg.length != static_cast<int32_t>(kCtxRequestSize))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIP_CTX_REQACK of %d bytes dropped", msg.length);
        return nullptr;
    }
    uint64_t reference = 0;
    std::memcpy(&reference, static_cast<const uint8_t*>(msg.data) + kCtxReqRequester, sizeof reference);
    // The reference is this process's own context address: trusted only
    // when it is the start of a context of the own range that is in use.
    constexpr uint64_t kLowestAddress = 0x10000;
    // Until the lookup has confirmed it, this pointer is only a number to compare; its target is
    // not read in this function.
    const auto* named = reinterpret_cast<const cSipContext*>(static_cast<uintptr_t>(reference));
    // A reference of 0, one below the lowest address or a misaligned one gives index -1 and skips
    // the lookup.
    const int index = reference >= kLowestAddress && reference % alignof(cSipContext) == 0
                          ? cSipShmData::contextIndexOf(named)
                          : -1;
    int rc = 0;
    cSipContext* ctx = index >= 0 ? cSipShmData::findContextByIndexAndRange(index, firstRange, rc) : nullptr;
    // The context found by index must be at exactly the address the answer named; an address that
    // merely leads to some index is not enough.
    if (ctx == nullptr || ctx != named)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIP_CTX_REQACK names no call of this process");
        return nullptr;
    }
    return ctx;
}

// Stores the partner's answer in the context and runs the held REFER through the state machine
// again. Returns 1 for bad input, 0 when no REFER waits, otherwise the result of the state
// machine.
int sipTakeContextRequestAnswer(cSipContext* ctx, const VytComMsg_t& msg)
{
    if (ctx == nullptr || msg.data == nullptr || msg.length != static_cast<int32_t>(kCtxRequestSize))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", "context, message or length");
        return 1;
    }
    uint8_t record[kCtxRequestSize];
    std::memcpy(record, msg.data, sizeof record);
    // Every result other than 1 is stored as 2, so sipMethodExtRefer needs to compare with 1 only.
    // The value is stored even when the answer turns out to be late.
    ctx->m_referValue = recordWord(record, kCtxAnsResult) == kCtxAnsFound ? kCtxAnsFound : kCtxAnsNotFound;
    // The answer ends the wait's supervision; an answer after the timer ran
    // out finds none to cancel.
    if (ctx->sipVytTmCancelTimer(static_cast<eSipMsgId>(kTimerContextRequest)) != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: Failed to cancel SIP_TIMER_CTXREQ timer.");
    if (!ctx->localBit(CTXL_WAIT_PARTNER_CONTEXT))
    {
        // Timer 124 ran out first: the REFER was answered already.
        CTX_TRACE(ctx, SIP_TRC_INFO, "QUEUE-INFO: no REFER waits for the partner's answer");
        return 0;
    }
    int rc = 0;
    if (sip_msg_struct_t* held = ctx->m_savedSipMsg)
    {
        // The answer must be in the context before the event runs, because sipMethodExtRefer takes
        // it from these fields and ignores its message argument.
        std::memcpy(ctx->m_referCtx, record + kCtxAnsEngineContext, sizeof(sCommonContextId));
        std::memset(ctx->m_referAlias, 0, sizeof ctx->m_referAlias);
        const auto* alias = reinterpret_cast<const char*>(record + kCtxAnsAlias);
        // An alias as long as the field fills it without a terminating zero; sipMethodExtRefer
        // allows for that with one extra byte.
        std::memcpy(ctx->m_referAlias, alias, strnlen(alias, sizeof ctx->m_referAlias));
        // Despite its name the field receives the partner call's UA type, not its call state.
        ctx->m_referState = recordWord(record, kCtxAnsUaType);
        // Read before the event runs, since the action may change the state. The report below must
        // name the state in which the event arrived.
        const int32_t state = ctx->getCallState();
        rc = SipStateEngine.exe(state, SIP_REFER_EXTENSION, ctx, held);
        // The result 2 is reported as an event the state did not expect, and only while the call
        // has an application dialog.
        if (rc == 2 && ctx->getApplicationDialog() != nullptr)
        {
            static const char* const fmt = "Unexpected %s (#%d) message received from network in state=%d (%s)";
            const char* name = getString(SIP_REFER_EXTENSION);
            CTX_TRACE(ctx, SIP_TRC_ERROR, fmt, name, SIP_REFER_EXTENSION, state, sipStateName(state));
            OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, fmt, name, SIP_REFER_EXTENSION, state, sipStateName(state));
        }
        // Comes after the event, which was given this record as its message.
        deleteQueuedSipMsg(ctx);
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "QUEUE-INFO: Resetting QSipReferFlag to false");
    // sipMethodExtRefer clears the same flag. It is cleared here too for the cases in which that
    // action did not run, so that a later media change can replay its REFER.
    ctx->m_localBits = static_cast<uint8_t>(ctx->m_localBits & ~CTXL_WAIT_PARTNER_CONTEXT);
    return rc;
}

// The charge number of a blind transfer: the CDR header's charge text of the
// REFER, taken over when the transferring endpoint's translation data
// accepts its billing number. Keyset lines and QSIG calls take none.
static void takeReferChargeNumber(cSipContext* ctx, cSip* sip, cUceMultiWayCallInfo& info)
{
    // Works on a message already filled by processRefer_MWCIBlindXfer. Every early return leaves
    // the message without a charge number, and the transfer goes on.
    std::string charge;
    if (!sip->getXbrandelCdrCharge(charge) || charge.empty())
        return;
    CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: frn3142 SIP REFER msg with X-Brandel-CDR: Hdr and charge Number = %s \n",
              charge.c_str());
    if (ctx->getApplKind() == SIP_APPL_KEYSET_LINE || ctx->getApplKind() == SIP_APPL_QSIG)
        return;
    XLA::XlaEpInfoReplyMsg reply;
    // A non-zero result means that no endpoint data is available; reply must not be read then.
    if (ctx->checkXlaEndpointAttr(reply, sip) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: frn3142 endpoint data of the REFER's sender not found");
        return;
    }
    // With other values of this field the acceptance bit in the context is left as it was.
    if (reply.m_accountAuth != 1 && reply.m_accountAuth != 2)
        return;
    ctx->m_bits.m_xlaEpAttr3AcceptBillingNumber = (reply.m_attributes3 & XLA::EP_ATTR3_ACCEPT_BILLING_NUMBER) != 0;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    // The bit has just been refreshed from the reply, so the decision follows the current endpoint
    // data and not an earlier REFER.
    if (ctx->m_bits.m_xlaEpAttr3AcceptBillingNumber != 0 && appl != nullptr)
        appl->sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_MWC_INFO, &info, charge.c_str(), ctx);
}

// Fills the request of a transfer without a replaced call. It does not send: sipMethodRefer adds
// the charge number and call type afterwards and then sends the message.
void processRefer_MWCIBlindXfer(cSipContext* ctx, cSip* sip, cUceMultiWayCallInfo& info)
{
    if (ctx == nullptr || sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) ERROR - Invalid Input Parameters", "processRefer_MWCIBlindXfer");
        return;
    }
    ctx->m_bits.m_blindTransfer = 1;
    info.m_info.m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    sMwciBlindTransferReq& req = info.m_info.m_mwciSpeData.m_blindTransferReq;
    const std::string target(uceGetText(ctx->m_transferNumber, sizeof ctx->m_transferNumber));
    // A target such as "+4930123" goes in as a number, and "sip:bob@host" as a URI.
    if (isDialString(target))
        req.m_destination.setE164Address(target);
    else
        req.m_destination.set(target);
    CTX_TRACE(ctx, SIP_TRC_INFO, "(%s) TransferTo Destination=[%s]", ctx->getCallId(), target.c_str());
    // The tunnelled area is prepared before the first item goes in; the Referred-By, Replaces,
    // rfrid and User-to-User texts below are all added to it.
    info.preparePdu();
    // The referrer, when named: a number, else its URI; the whole header
    // value travels as well.
    sip->parseReferredBy();
    const sNameAddr_spi* by = sip->referredByExists() ? sip->getParserInfo()->referredBy.value : nullptr;
    if (by == nullptr)
        CTX_TRACE(ctx, SIP_TRC_INFO, "(%s) NO Referred-By header in message", ctx->getCallId());
    else
    {
        if ((by->uri.scheme == SIP_TOKEN_SIP || by->uri.scheme == SIP_TOKEN_SIPS) && by->uri.sipUrl != nullptr)
        {
            const SIP_URL& url = *by->uri.sipUrl;
            std::string user = url.user;
            findEscapedAndReplace(user, SipEscapedCharTbl);
            user = trim(user);
            // This test is stricter than isDialString, since only plain digits make a number.
            // "5551234" becomes a number, while "+5551234" is kept as a URI with host and port.
            if (!user.empty() && user.find_first_not_of("0123456789") == std::string::npos)
                req.m_transferringOnd.setE164Address(user);
            else
                req.m_transferringOnd.setUri(cut(user, 63), cut(url.host, 63), static_cast<int32_t>(url.port));
            char text[128] = {};
            req.m_transferringOnd.get(text, sizeof text);
            CTX_TRACE(ctx, SIP_TRC_INFO, "(%s) Setting m_referredByURI info in uce MWCI  [%s]", ctx->getCallId(),
                      text);
        }
        std::string value;
        referHeaderValue(sip, "Referred-By", "b", value);
        // A value of 968 characters is still sent, one of 969 is not. Only the tunnelled copy is
        // dropped then; the referrer set above stays in the request.
        if (value.empty() || value.size() > kReferredByMax)
            CTX_TRACE(ctx, SIP_TRC_INFO, "(%s) The Referred-By header length %d is out of range, the header is ignored",
                      ctx->getCallId(), static_cast<int>(value.size()));
        else
            addReferItem(ctx, info, cUcePduInfo::PDU_REFERRED_BY, value, "Referred-By header");
    }
    // An AS-SIP transfer carries the transfer reference, the embedded
    // Replaces and the precedence of the REFER.
    sip->parseReferTo();
    const sNameAddr_spi* to = sip->referToExists() ? sip->getParserInfo()->referTo.value : nullptr;
    const SIP_URL* toUrl = to != nullptr && (to->uri.scheme == SIP_TOKEN_SIP || to->uri.scheme == SIP_TOKEN_SIPS)
                               ? to->uri.sipUrl
                               : nullptr;
    // sipMethodRefer sets this bit from the current REFER before it calls this function.
    if (ctx->m_bits.m_ASSIP_CT != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO,
                  "Tamrel AS_SIP transfer case: add rfrid parameter and Replaces, if present, to PDU");
        if (toUrl != nullptr && !toUrl->headers.empty())
        {
            // A copy is taken because the two functions below change the text in place. It holds
            // all the headers embedded in the URI, not only the value of Replaces.
            std::string replaces = toUrl->headers;
            reFormatEmbeddedHeader(replaces);
            unEscapeHeader(replaces);
            addReferItem(ctx, info, cUcePduInfo::PDU_REPLACES, replaces, "Replaces header");
        }
        else
            CTX_TRACE(ctx, SIP_TRC_INFO, "Replaces header not present in REFER");
        if (toUrl != nullptr && !toUrl->userRfrid.empty())
            addReferItem(ctx, info, cUcePduInfo::PDU_REFER_ID, toUrl->userRfrid, "rfrid parameter");
        // The precedence bit is set only when the extraction succeeded, so the bit and the data
        // always go together.
        if (sip->resourcePriorityExists() &&
            cSipRPriority::extractResourcePriorityToUce(*sip, ctx, info.m_info.m_precedenceData))
            info.m_info.m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
    }
    // Stands outside the AS-SIP branch: User-to-User data is looked for in every blind transfer.
    processEmbeddedUserToUserHeaderInReferTo(ctx, sip, info, info.m_pduInfo);
}

void processEmbeddedUserToUserHeaderInReferTo(cSipContext* ctx, cSip* sip, cUceMultiWayCallInfo& info,
                                              cUcePduInfo& pdu)
{
    std::string referTo;
    // The conditions are tested from left to right, so the message is searched only when both
    // pointers are valid and the feature is switched on.
    if (ctx == nullptr || sip == nullptr || !sipControl.m_supportUserToUserHeader ||
        !referHeaderValue(sip, "Refer-To", "r", referTo))
        return;
    // The value runs from the "=" after the header's name to the next ";"
    // or ">" (empty without one).
    std::string value;
    // For "<sip:1@h?User-to-User=ab%3Bc>" the value is "ab%3Bc". The search for the end comes
    // before the unescaping, so an escaped ";" inside the value does not cut it short. The
    // header's name is matched with its exact letter case.
    const std::size_t name = referTo.find("User-to-User");
    const std::size_t eq = name == std::string::npos ? std::string::npos : referTo.find('=', name);
    if (eq != std::string::npos)
    {
        const std::size_t end = referTo.find_first_of(";>", eq + 1);
        if (end != std::string::npos)
            value = referTo.substr(eq + 1, end - eq - 1);
    }
    if (value.empty())
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "userToUserHdr header not present in REFER");
        return;
    }
    reFormatEmbeddedHeader(value);
    unEscapeHeader(value);
    // reFormatEmbeddedHeader ends the text as a header block: only the value travels.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    // The size is tested before the cast to 16 bits. A failure is only traced, and the transfer
    // goes on without this item.
    const int rc = value.size() > UINT16_MAX
                       ? static_cast<int>(PDU_NO_SPACE)
                       : pdu.addData(value.data(), static_cast<uint16_t>(value.size()), cUcePduInfo::PDU_USER_TO_USER,
                                     info.m_pduLength);
    if (rc == PDU_OK)
        CTX_TRACE(ctx, SIP_TRC_INFO, "(%s) Successfully added userToUserHdr Header to PDU, length %d.",
                  ctx->getCallId(), static_cast<int>(value.size()));
    else
        CTX_TRACE(ctx, SIP_TRC_ERROR, "(%s) Failed to add userToUserHdr header to PDU with result %d datalen %d",
                  ctx->getCallId(), rc, static_cast<int>(value.size()));
}

// A REFER takes one of four ways: it is held during a media change, sent as a consultation
// transfer, held while the partner group is asked, or handled as a handoff or blind transfer. The
// embedded Call-ID decides between them; as long as callId stays empty, no call is replaced.
int sipMethodRefer(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: sipMethodRefer: NULL Pointer.");
        return 1;
    }
    const int32_t state = ctx->getCallState();
    // This test comes before anything in the context is changed, so the replayed REFER passes
    // through the whole function as if it had just arrived.
    if (state == eMediaModify || state == eWaitForMediaCnfr)
    {
        // Replayed when the media change ends.
        queueSipMsg(ctx, rec);
        ctx->m_bits.m_transferQueued = 1;
        return 0;
    }
    cSip* sip = rec->pSipObject;
    ctx->m_bits.m_sessionOriginator = 0;
    ctx->sipUpdateNewInfo(sip, nullptr, SIP_MSG_REFER, true);
    // Determined once, early, because it decides twice below: a handoff ignores an embedded
    // Replaces, and it later leaves by its own path.
    const bool handoff = sipTransferHandoff::isHandoffTransfer(*ctx, *sip);
    sip->parseReferTo();
    const sNameAddr_spi* to = sip->referToExists() ? sip->getParserInfo()->referTo.value : nullptr;
    if (to == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Refer-To header does not exists or malformed.");
        sipResponseToReferError(ctx, 400);
        return 1;
    }
    std::string callId;
    std::string host;
    // With any other scheme callId stays empty and the request cannot become a consultation
    // transfer.
    if (to->uri.scheme == SIP_TOKEN_SIP || to->uri.scheme == SIP_TOKEN_SIPS)
    {
        const SIP_URL* url = to->uri.sipUrl;
        if (url == nullptr)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:SIPADDR is null in REFER");
            sipResponseToReferError(ctx, 400);
            return 1;
        }
        if (!url->user.empty())
        {
            std::string cpn = cut(trim(url->user), kReferToCpnMax);
            const std::string converted = cpn;
            // The user "2001" is kept as it is. The user "bob" is not a dial string, so a URI is
            // built from the unshortened user and the host, and that URI is then cut to 63
            // characters.
            if (!isDialString(cpn))
            {
                std::string uri = url->user;
                constructSipUri(uri, url->host, 0);
                cpn = cut(uri, kReferToCpnMax);
            }
            uceSetText(ctx->m_transferNumber, sizeof ctx->m_transferNumber, cpn);
            CTX_TRACE(ctx, SIP_TRC_INFO, "cpnConvert [%s], ReferToCpn [%s]", converted.c_str(), cpn.c_str());
        }
        ctx->m_bits.m_ASSIP_CT = ctx->isTamrelBlindCT() ? 1 : 0;
        CTX_TRACE(ctx, SIP_TRC_INFO, "REFER id user parameter = %s", url->userRfrid.c_str());
        // The call to replace, from the Replaces header embedded in the URI:
        // its escaped value holds the Call-ID, an escaped "@" and the host.
        const std::string& replaces = url->replacesValue;
        // These are the cases in which an embedded Replaces does not select a call here. For an
        // AS-SIP transfer with an rfrid parameter the embedded headers travel to the engine as a
        // tunnelled item instead.
        if (replaces.empty() || (ctx->m_bits.m_ASSIP_CT != 0 && !url->userRfrid.empty()) || handoff ||
            ctx->m_bits.m_transferHandoff != 0)
            CTX_TRACE(ctx, SIP_TRC_INFO, "setting CallId to Null, sipAddr->get_headers().length()= [%d]",
                      static_cast<int>(url->headers.size()));
        else
        {
            const std::string text = cut(replaces, 1024);
            // Traced with "%3Dabc%40host%3Bx": the leading escape is skipped, so the Call-ID
            // starts at 3 and ends at the "%" at 6, giving "abc". Reading text[0] is allowed
            // because an empty value was ruled out above.
            std::size_t at = text[0] == '%' ? std::min<std::size_t>(3, text.size()) : 0;
            const std::size_t firstEnd = text.find('%', at);
            callId = text.substr(at, firstEnd == std::string::npos ? std::string::npos : firstEnd - at);
            if (callId.empty())
            {
                CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Replaces is null in Refer-To");
                sipResponseToReferError(ctx, 400);
                return 1;
            }
            if (firstEnd == std::string::npos)
            {
                CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:Replaces ipAddress is not present in Refer-To");
                sipResponseToReferError(ctx, 400);
                return 1;
            }
            // Steps over the "%" only, so the next piece still starts with the two hexadecimal
            // digits of the escape. In the example it is "40host".
            at = firstEnd + 1;
            const std::size_t secondEnd = text.find('%', at);
            const std::string second =
                text.substr(at, secondEnd == std::string::npos ? std::string::npos : secondEnd - at);
            // 40 is the code of "@". The size must exceed 2 so that at least one character of the
            // host follows. Without a host the Call-ID alone is used as the key.
            if (second.size() > 2 && second.compare(0, 2, "40") == 0)
                host = second.substr(2);
            else
                CTX_TRACE(ctx, SIP_TRC_INFO, "ipAddress is not present in Refer-To");
        }
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "callId=%s---ipAddress=%s", callId.c_str(), host.c_str());
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    if (!callId.empty())
    {
        // In the example the key is "abc@host", which is also the text the partner group is asked
        // for.
        const std::string key = host.empty() ? callId : callId + "@" + host;
        int rc = 0;
        cSipContext* replaced = cSipShmData::findContextByCallId(key, rc, false);
        CTX_TRACE(ctx, SIP_TRC_INFO, "cSipShmData::findContextByCallId rc=%s, pSipCtx=%p", cSipShmData::rcStr(rc),
                  static_cast<void*>(replaced));
        if (replaced == nullptr)
        {
            const cInterNodeComm* link = cInterNodeComm::mcInterNodeComm;
            // Only a call that is not known here is worth a question to the partner, and only
            // while the link can send. Every other lookup failure is answered with 480 at once.
            if (rc == cSipShmData::NO_ENTRY && link != nullptr && link->IsAbleToSend())
            {
                CTX_TRACE(ctx, SIP_TRC_INFO, "Context not found. Call may be ringing. Check on partner node.");
                // The REFER is now held, so nothing after this point may use it. The transfer is
                // continued by sipMethodExtRefer when the answer arrives.
                return askPartnerForReplacedCall(ctx, rec, key);
            }
            CTX_TRACE(ctx, SIP_TRC_ERROR, "cSipShmData::findContextByCallId failed, rc=%s, pSipCtx=%p",
                      cSipShmData::rcStr(rc), static_cast<void*>(replaced));
            sipResponseToReferError(ctx, 480);
            return 1;
        }
        // The replaced call was found in this process, so its data is read directly; this includes
        // the flip mark, which the partner's answer does not carry.
        fillConsultationTransfer(ctx, *info, replaced->m_destContext, replaced->m_uceAlias, replaced->getUaType(),
                                 replaced->m_bits.m_3pccFlipSideActive != 0);
        addReferCallType(sip, *info);
        return sendTransferRequest(ctx, *info, "UceMWCI ");
    }
    // Reached only when no call is to be replaced.
    if (handoff)
    {
        int error = 0;
        sipTransferHandoff::processNetworkRequest(*sip, *ctx, error);
        if (error != 0)
            return 1;
        // Waits for an answer in the same state and with the same timer as sendTransferRequest,
        // but leaves m_lastUceEvent alone.
        ctx->setCallState(eCallTransfer, true);
        return ctx->sipVytTmCreateTimer(SIP_TIMER_REFERACK, sipControl.m_uceGenericTimerMs) != 0 ? 1 : 0;
    }
    // Must come first, because it sets the request type and prepares the tunnelled area of the
    // message that the next two calls add to.
    processRefer_MWCIBlindXfer(ctx, sip, *info);
    takeReferChargeNumber(ctx, sip, *info);
    addReferCallType(sip, *info);
    return sendTransferRequest(ctx, *info, "UceMWCI ");
}

// Second half of a consultation transfer whose replaced call belongs to the partner group. It uses
// only what the context holds: the stored answer and the target number saved by sipMethodRefer.
int sipMethodExtRefer(void* ctxArg, void* msg)
{
    (void)msg;
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipMethodExtRefer: NULL Pointer.");
        return 1;
    }
    ctx->m_bits.m_sessionOriginator = 0;
    // The answer came: its supervision ends.
    ctx->m_localBits = static_cast<uint8_t>(ctx->m_localBits & ~CTXL_WAIT_PARTNER_CONTEXT);
    // The result is not checked, since sipTakeContextRequestAnswer has normally cancelled this
    // timer before it runs the event.
    ctx->sipVytTmCancelTimer(static_cast<eSipMsgId>(kTimerContextRequest));
    // The process core stored the partner's answer: the target request
    // type, the partner call's UA type, engine context and alias.
    CTX_TRACE(ctx, SIP_TRC_INFO, "TargetReqType %d", ctx->m_referValue);
    // 1 means that the partner found the call; sipTakeContextRequestAnswer turns everything else
    // into 2.
    if (ctx->m_referValue != 1)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR,
                  "Consultation Call transfer failed. Send 480 Temporarily Unavailable response to REFER");
        sipResponseToReferError(ctx, 480);
        return 1;
    }
    sCommonContextId second{};
    // The stored bytes are copied back into the typed context id; the build stops if the field
    // were too small to supply them all.
    static_assert(sizeof second <= sizeof ctx->m_referCtx);
    std::memcpy(&second, ctx->m_referCtx, sizeof second);
    // The extra byte stays zero and terminates an alias that fills its field completely.
    char alias[SIP_CTX_ALIAS_SIZE + 1] = {};
    std::memcpy(alias, ctx->m_referAlias, SIP_CTX_ALIAS_SIZE);
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    // The fifth argument is the partner call's UA type, held in m_referState. The last is false
    // because the answer has no field for flipped sides, so a client call is always given as side
    // B.
    fillConsultationTransfer(ctx, *info, second, alias, ctx->m_referState, false);
    return sendTransferRequest(ctx, *info, "UceMWCI for Call Transfer Request");
}

// The state machine leaves an OPTIONS of a new call alone.
int sipMethodOptions(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    SIP_TRACE(SIP_TRC_INFO, "INFO:: Method Options is not supported in this release.");
    return 0;
}

// INFO and its 200 are the call application's INFO handler's: nothing to do
// here.
int sipMethodInfo(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    return 1;
}

int sipResponse200OkInfo(void* ctx, void* msg)
{
    (void)ctx;
    (void)msg;
    return 1;
}

// Accepts a NOTIFY for the "talk" event within a call: it answers the sender and then raises a
// NOTIFY request on the same application. The peer context is consulted only for whether it
// supports the event.
int sipMethodNotifyCallRelated(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipMethodNotifyCallRelated: NULL Pointer.");
        return 1;
    }
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR: sipMethodNotifyCallRelated: NULL application Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    CTX_TRACE(ctx, SIP_TRC_INFO, "MethodNotifyCallRelated: msgId=%d", sipGetMsgID(sip, false));
    const std::string event = sip->eventExists() ? sip->getEventType() : std::string();
    // Letter case does not matter here. A NOTIFY without an Event header gives empty text and is
    // refused with 400 like any other package.
    if (strcasecmp(event.c_str(), "talk") != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR,
                  "MethodNotifyCallRelated:Malformed syntax. We expect the NOTIFY to contain EVENT: talk.");
        return sipSendApplResponse(ctx, "NOTIFY", 400);
    }
    int rc = 0;
    cSipContext* peer = cSipShmData::findContextByIndex(ctx->m_peerCtxIndex, rc, true);
    if (peer == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "MethodNotifyCallRelated:Failed to get the Peer ctx index=%d",
                  ctx->m_peerCtxIndex);
        return 1;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "MethodNotifyCallRelated:Found Peer Context Ptr 0x%p", static_cast<void*>(peer));
    if (peer->m_talkEventSupported == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "MethodNotifyCallRelated: B-party is not allowed to auto talk.");
        return sipSendApplResponse(ctx, "NOTIFY", 405);
    }
    // The sender gets its 200 before the request is raised, so the answer does not depend on how
    // that request fares. The return value reports the request only.
    sipSendApplResponse(ctx, "NOTIFY", 200);
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "NOTIFY";
    req.m_eventPackage = event;
    return sipRaiseOnAppl(ctx, cSipEvent::eSendRequest, &req);
}

// Turns the engine's remote-control request into a NOTIFY on the application. The selector's bits
// are translated into package names through kRemoteControlPackages, whose order must therefore
// match the bits.
int handleRemCtrlMwciNotifyRequest(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    const auto* info =
        reinterpret_cast<const cUceMultiWayCallInfo*>(sipUceMsgOf(msg, cUceMultiWayCallInfo::kFixedLength));
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: handleRemCtrlMwciNotifyRequest: NULL Pointer.");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    // The type is tested before m_sipNotifyEvent is read, since that part is meaningful only for
    // this kind of request.
    if (info->m_info.m_multiWayCallInfoType != UCE_MWCI_SIP_NOTIFY_EVENT_REQ)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "no valid packages are specified in m_allowEvents");
        return 0;
    }
    const int32_t bits = info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_eventSelector;
    std::string packages;
    // A selector of 5 has bits 0 and 2 set and gives "talk; conf". Higher bits are ignored, so 8
    // alone gives empty text and is refused below. The limit 3 is the number of names in the
    // table.
    for (int bit = 0; bit < 3; ++bit)
        if ((bits & (1 << bit)) != 0)
        {
            if (!packages.empty())
                packages += "; ";
            packages += kRemoteControlPackages[bit];
        }
    if (packages.empty())
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "no valid packages are specified in m_allowEvents");
        return 1;
    }
    const eSipApplKind kind = ctx->getApplKind();
    if (kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Invalid application type[%d]", static_cast<int>(kind));
        return 0;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "NOTIFY";
    req.m_eventPackage = packages;
    // The engine's message goes along as it came, so the application can read more from it than
    // the package names.
    req.m_uceMsg = msg;
    return sipRaiseOnAppl(ctx, UCE_APPL_MWC_INFO, &req);
}

// Reports the outcome of a remote-control NOTIFY to the engine. Here msg points to the status code
// as an int and not to a SIP message record.
int handleRemCtrlMwciNotifyResponse(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: handleRemCtrlMwciNotifyResponse: NULL Pointer.");
        return 1;
    }
    // A missing status counts as 0 and is thus reported as a failure.
    const int status = msg != nullptr ? *static_cast<const int*>(msg) : 0;
    // Only 200 counts as success; another final code of the same class, such as 202, is passed on
    // as a failure.
    const int result = ctx->sipFormSendUceMWCInfo_RemCtrlNotify(1u, status == 200);
    if (result != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error while sending MWCI response for NOTIFY_REQUEST");
    return result;
}
