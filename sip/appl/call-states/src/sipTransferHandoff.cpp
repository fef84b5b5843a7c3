// Transfer hand-off between the two legs of a call: mode, FACILITY format,
// the requests and responses of the SIP peer, and the rewriting of the
// Refer-To and Referred-By headers for this leg.
#include "sipTransferHandoff.h"

#include "UceFacility.h"
#include "UceMsgParam.h"
#include "embeddedHeader.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "transParamPdu.h"
#include "uriOffsets.h"
#include "sipWarningHeader.h"
#include "sipRPriority.h"

#include "headerFields.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <memory>

namespace
{
// The ctx argument is expanded twice, so pass a plain reference and no expression with side
// effects.
#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx).isCallTraced(), (ctx).getTraceId(), fmt, ##__VA_ARGS__)

constexpr int32_t kSignallingManagerSip = 1;
// These two tokens are compared directly with what getMethodToken returns and also travel between
// the legs inside the FACILITY, so both legs must use the same numbers.
constexpr uint64_t kMethodRefer = 168;
constexpr uint64_t kMethodNotify = 164;

// The value of the first header of that name (or its compact form) as
// received, or empty.
std::string rawHeader(cSip& msg, const char* name, const char* compact)
{
    // The iteration position lives in the message itself, so calling this from inside another
    // header loop over the same message would disturb that loop.
    for (msg.header_iter_begin(); msg.header_iter_not_done();)
    {
        // The name is copied by its length because strcasecmp needs a terminated string and the
        // parser hands out a pointer with a length.
        const std::string n(msg.header_iter_get_nameTxt(), static_cast<std::size_t>(msg.header_iter_get_nameLen()));
        // The first match wins and later headers of the same name are ignored. Pass a null compact
        // name for a header without a short form, as is done for Subscription-State.
        if (strcasecmp(n.c_str(), name) == 0 || (compact != nullptr && strcasecmp(n.c_str(), compact) == 0))
            return std::string(msg.header_iter_get_valueTxt(), static_cast<std::size_t>(msg.header_iter_get_valueLen()));
    }
    // A header that is present with an empty value gives the same result, so callers cannot tell
    // it from a missing one.
    return {};
}

// Makes a newly constructed fac a hand-off FACILITY: a request with code 0,
// a response with its status code; its PDU prepared. The message lives in
// the caller's stack frame: sending a hand-off FACILITY allocates nothing.
void prepareHandoffFacility(cUceFacility& fac, int32_t responseCode)
{
    setParam(fac, UCE_MSGPARAM_SM_TYPE);
    fac.m_smType = kSignallingManagerSip;
    fac.m_facilityCallInfoType = UCE_FACILITY_TYPE_TRANSFER_HANDOFF;
    // This code is what tells a request from a response on the receiving leg: processFacility
    // takes zero or less as a request and a positive value as a status code.
    fac.m_responseCode = responseCode;
    // The later addData calls continue from the m_pduLength set up here, so this has to run before
    // the first item is added.
    fac.m_pduInfo.init(fac.m_pduLength, cUcePduInfo::kControlValue);
}

// The token goes in as the eight raw bytes of the integer. processFacility refuses the message
// when the item is absent or has another length, so a change of type here must be made there too.
bool addMethod(cUceFacility& fac, uint64_t token)
{
    return fac.m_pduInfo.addData(&token, sizeof token, cUcePduInfo::PDU_TYPE_10, fac.m_pduLength) == PDU_OK;
}

// sipSendUceMsg reports success with zero, which is turned into true here. The items have to be
// complete before this call, because the length sent is taken now.
bool sendFacility(cSipContext& ctx, cUceFacility& fac)
{
    return !ctx.sipSendUceMsg(UCE_MSGTYPE_FACILITY, &fac, static_cast<int>(fac.sendLength()), 0, nullptr, nullptr);
}

// The application's send event of a status code's class; 0 above 699.
int32_t sendEventOf(unsigned int code)
{
    if (code > 699)
        return 0;
    // Codes below 200 count as class 1. For example 486 gives class 4 and the event eSend1XX + 3,
    // which relies on the events of the six classes having consecutive values.
    const unsigned int cls = code < 200 ? 1 : code / 100;
    return cSipEvent::eSend1XX + static_cast<int32_t>(cls - 1);
}

// A copy of a received hand-off FACILITY (the record's buffer need not be
// aligned for it) whose tunnelled area agrees with its length field and the
// bytes received; null when the message is too short or the area damaged.
// The engine message a record carries: the platform message it kept, else
// the copy of the body the process core queued.
VytComMsg_t engineMessageOf(const sip_msg_struct_t& rec)
{
    if (rec.m_platformMsg.data != nullptr)
        return rec.m_platformMsg;
    // This descriptor refers to the record's body and copies no bytes, so it must not be used once
    // the record's buffer is gone.
    return VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, rec.m_msgLength, rec.pMsg};
}

// The result owns its own copy, so it stays readable independently of the record. processFacility
// and processFacilityRequest each make one from the same record.
std::unique_ptr<cUceFacility> receivedFacility(const sip_msg_struct_t& rec)
{
    const VytComMsg_t msg = engineMessageOf(rec);
    // The comparison is signed, so a negative length is refused here, before it is cast to an
    // unsigned size below.
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(cUceFacility::kFixedLength))
        return nullptr;
    auto fac = std::make_unique<cUceFacility>();
    // A message longer than the structure is cut to its size, which keeps the copy inside the new
    // object.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(msg.length), sizeof(cUceFacility));
    std::memcpy(static_cast<void*>(fac.get()), msg.data, length);
    // This is the number of tunnelled bytes that really arrived. The subtraction cannot wrap as
    // long as kFixedLength is not smaller than kPduOffset.
    const uint32_t available = static_cast<uint32_t>(length - cUceFacility::kPduOffset);
    // The length field comes from the sender, so it is checked against the received bytes before
    // an item is looked up. A FACILITY with no tunnelled area at all is refused as well.
    if (fac->m_pduLength == 0 ||
        cUcePduInfo::validateReceived(reinterpret_cast<const uint8_t*>(&fac->m_pduInfo), fac->m_pduLength,
                                      available) != PDU_OK)
        return nullptr;
    return fac;
}

std::string lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values. The length
    // does not change, so a position found in the lowered copy is valid in the original;
    // modifyReferToHdr depends on that.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
} // namespace

namespace sipTransferHandoff
{
namespace
{
// The rfrid user parameter of a REFER's Refer-To URI; empty when none.
std::string referToRfrid(cSip& refer)
{
    // The header has to be parsed before referToExists and the parser info are consulted.
    refer.parseReferTo();
    const sNameAddr_spi* to = refer.referToExists() ? refer.getParserInfo()->referTo.value : nullptr;
    // The URL part is read for sip and sips URIs alone, so a tel URI, for example, yields an empty
    // id.
    if (to == nullptr || (to->uri.scheme != SIP_TOKEN_SIP && to->uri.scheme != SIP_TOKEN_SIPS) ||
        to->uri.sipUrl == nullptr)
        return {};
    return to->uri.sipUrl->userRfrid;
}

// Whether a hand-off FACILITY carries the reference id of a secure-network
// REFER (item 44): one longer than its 256 bytes counts as absent.
bool hasReferenceId(const cUceFacility& fac)
{
    constexpr uint32_t kReferIdMax = 256;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // The order of the tests matters: the first byte is read only after the lookup succeeded with
    // a non-zero length. An item that starts with a zero byte counts as absent.
    return fac.m_pduInfo.getTLV(cUcePduInfo::PDU_REFER_ID, &length, &data) == PDU_OK && length > 0 &&
           length <= kReferIdMax && data[0] != 0;
}

// The secure-network rewrite of a handed-off REFER: the received Refer-To
// value is kept in the context and replaced by this system's GRUU form;
// Referred-By stays. false when the value cannot be rebuilt.
bool rebuildSecureReferTo(cSipTransParamPDU& set, cSipContext& ctx)
{
    CTX_TRACE(ctx, SIP_TRC_INFO, "FRN9646 modifying refer-to for AS-SIP-NNI to AS-SIP-NNI");
    // Entries are keyed by the header number in the upper 16 bits with the lower bits zero, the
    // same form addHeaderEntry uses. Number 3, for instance, would be stored under 0x30000.
    const uint32_t key = kParamReferTo << 16;
    const auto entry = set.m_params.find(key);
    std::string value = entry != set.m_params.end() ? entry->second : std::string();
    CTX_TRACE(ctx, SIP_TRC_INFO, "FRN9646 ioriginal refer-to from PDU %s", value.c_str());
    // The stored text begins with the header name, and "Refer-To: " is 10 characters long.
    // "Refer-To: <sip:b@h>" becomes "<sip:b@h>", the bare value that modifyReferToHdr4Tamrel
    // parses.
    if (value.find("Refer-To:") != std::string::npos)
        value.erase(0, std::min<std::size_t>(10, value.size()));
    // Leading spaces are dropped, and a value of nothing but spaces becomes empty.
    value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
    if (!value.empty())
    {
        // A longer value is cut. The terminator goes to index n, so m_referToOrig needs room for
        // SIP_CTX_REFERTO_MAX + 1 characters.
        const std::size_t n = std::min(value.size(), SIP_CTX_REFERTO_MAX);
        std::memcpy(ctx.m_referToOrig, value.data(), n);
        ctx.m_referToOrig[n] = '\0';
        CTX_TRACE(ctx, SIP_TRC_INFO, "FRN9646: setReferToOrig4AsSip2AsSip = %s", ctx.m_referToOrig);
    }
    // An absent Refer-To arrives here as an empty value and still gets a newly built one, without
    // Replaces. On failure the set is left as it was.
    if (!modifyReferToHdr4Tamrel(value, ctx))
        return false;
    // The old entry must go first, because addHeaderEntry joins a second value to an existing
    // entry with a comma instead of replacing it.
    if (entry != set.m_params.end())
        set.m_params.erase(entry);
    addHeaderEntry(set, kParamReferTo, "Refer-To", value);
    return true;
}
} // namespace

// Besides answering the question this may set m_asSipHandoff, which processNetworkRequest reads to
// decide on the loop check, the reference id and Resource-Priority. It therefore has to be called
// before that method for the same REFER.
bool isHandoffTransfer(cSipContext& ctx, cSip& refer)
{
    bool handoff = ctx.m_bits.m_xlaEpAttrTransferHandoff != 0 &&
                   (ctx.m_bits.m_wibSubscriber != 0 || sipControl.m_selectiveTransfer);
    // The secure-network route is tried only when the endpoint attributes did not already decide,
    // so m_asSipHandoff is not set here for a hand-off they allow. It needs both legs on AS-SIP,
    // an rfrid in the REFER and a configured GRUU.
    if (!handoff && sipCmnControl.getAsSipAppliance() && ctx.isCtxASSIP() && ctx.isPeerCtxASSIP())
    {
        if (!referToRfrid(refer).empty() && !sipControl.m_sipRefer_gruu.empty())
        {
            ctx.m_asSipHandoff = 1;
            handoff = true;
        }
        else
            CTX_TRACE(ctx, SIP_TRC_INFO, "FRN9646 Transparent Transfer Handoff is not possible.");
    }
    // The leg enters hand-off mode only once the REFER passed the loop check
    // (processNetworkRequest).
    CTX_TRACE(ctx, SIP_TRC_INFO, "%s", handoff ? "TransHandOff=true-" : "TransHandOff=false-");
    return handoff;
}

void addHeaderEntry(cSipTransParamPDU& set, uint32_t number, const char* name, const std::string& value)
{
    // A repeated header is folded into one line without repeating its name: "Event: a" followed by
    // the value b gives "Event: a, b".
    const auto [it, inserted] = set.m_params.emplace(number << 16, std::string(name) + ": " + value);
    if (!inserted)
        it->second += ", " + value;
}

bool encodeTransHeaders(cSipTransParamPDU& set, cUcePduInfo* pdu, unsigned int& pduLength)
{
    if (!encodeTransParamItem(set, pdu, pduLength))
    {
        SIP_TRACE(SIP_TRC_ERROR, "cannot add Paramter/Headers to PDU data, len=%u", pduLength);
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: Copying Paramater/Headers  into PDU, len=%u", pduLength);
    return true;
}

// The SIP message is not written here; the application is given the event of the code's class
// along with the exact code. For 500 that is eSend1XX + 4 with m_statusCode 500. Codes above 699
// raise no event.
void sendNetworkResponse(unsigned int statusCode, unsigned long methodToken, cSipContext& ctx,
                         const std::string& extraHeaders)
{
    const int32_t event = sendEventOf(statusCode);
    if (event == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Failed to convert responce code %d to an event", static_cast<int>(statusCode));
        return;
    }
    if (ctx.getSipAppl() == nullptr)
        return;
    cSipCtxApplResponse resp;
    // The application gets a pointer to this local object, so it is valid only until
    // sipRaiseOnAppl returns.
    resp.m_ctx = &ctx;
    resp.m_statusCode = static_cast<int32_t>(statusCode);
    resp.m_method = methodToken2str(methodToken);
    resp.m_extraHeaders = extraHeaders;
    sipRaiseOnAppl(&ctx, event, &resp);
}

// Returns kNotConsumed for anything but REFER and NOTIFY, which also ends hand-off mode. With
// kConsumed, error tells the outcome: 0 means the request went to the other leg, 1 means a 500 was
// already requested here, so the caller must not answer again.
int processNetworkRequest(cSip& request, cSipContext& ctx, int& error)
{
    error = 0;
    // A message that could not be parsed gets token 0 and so takes the same path as a foreign
    // method.
    const uint64_t token = request.getParserInfo() != nullptr ? request.getMethodToken() : 0;
    if (token != kMethodRefer && token != kMethodNotify)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "End transfer handoff mode, message token = %ld", static_cast<long>(token));
        ctx.m_bits.m_transferHandoff = 0;
        return kNotConsumed;
    }
    cUceFacility fac;
    prepareHandoffFacility(fac, 0);
    cSipTransParamPDU set;
    if (token == kMethodRefer)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Begin transfer handoff mode");
        const std::string rfrid = ctx.m_asSipHandoff != 0 ? referToRfrid(request) : std::string();
        if (!rfrid.empty() && isOwnRfrid(rfrid))
        {
            // The REFER names a transfer this system handed on itself.
            CTX_TRACE(ctx, SIP_TRC_ERROR, "FRN9646 REFER loop detected");
            std::string warning;
            constructWarningHeader(warning, WARN_MISCELLANEOUS, "REFER is looped back.", XLA::CONTACT_ADDR_IPV4, true);
            sendNetworkResponse(500, token, ctx, warning);
            error = 1;
            return kConsumed;
        }
        ctx.m_bits.m_transferHandoff = 1;
        // The CSeq number is kept for the NOTIFYs that come back: processFacilityRequest puts it
        // in the Event header. After a REFER with CSeq 102, an Event carrying an id leaves this
        // leg as "Event: refer;id=102".
        ctx.m_handoffToken = static_cast<uint32_t>(request.getParserInfo()->cseq.number);
        const std::string referTo = rawHeader(request, "Refer-To", "r");
        if (!referTo.empty())
            addHeaderEntry(set, kParamReferTo, "Refer-To", referTo);
        const std::string referredBy = rawHeader(request, "Referred-By", "b");
        if (!referredBy.empty())
            addHeaderEntry(set, kParamReferredBy, "Referred-By", referredBy);
        if (ctx.m_asSipHandoff != 0)
        {
            std::string priority;
            std::string network;
            std::string precedence;
            cSipRPriority::extractResourcePriorityHeader(&request, &ctx, priority, network, precedence, false);
            // The header is built only when the three parts are present. Network "uc", precedence
            // "000000" and priority "2" give "uc-000000.2".
            if (!network.empty() && !precedence.empty() && !priority.empty())
                addHeaderEntry(set, kParamResourcePriority, "Resource-Priority",
                               network + "-" + precedence + "." + priority);
            // This item is what hasReferenceId looks for on the receiving leg, where it selects
            // the secure rewrite of Refer-To.
            if (!rfrid.empty())
                fac.m_pduInfo.addData(rfrid.data(), static_cast<uint32_t>(rfrid.size()), cUcePduInfo::PDU_REFER_ID,
                                      fac.m_pduLength);
        }
    }
    else
    {
        const std::string event = rawHeader(request, "Event", "o");
        if (!event.empty())
            addHeaderEntry(set, kParamEvent, "Event", event);
        const std::string state = rawHeader(request, "Subscription-State", nullptr);
        if (!state.empty())
            addHeaderEntry(set, kParamSubscriptionState, "Subscription-State", state);
        const std::string type = rawHeader(request, "Content-Type", "c");
        if (!type.empty())
            set.add(kParamContentType, "Content-Type: " + type);
    }
    addMethod(fac, token);
    // The encoder advances this local length, which is stored back only after success. That has to
    // happen before the body is added, because the body item is appended from m_pduLength.
    unsigned int length = fac.m_pduLength;
    if (!encodeTransHeaders(set, &fac.m_pduInfo, length))
    {
        error = 1;
        sendNetworkResponse(500, token, ctx, std::string());
        return kConsumed;
    }
    fac.m_pduLength = length;
    // Only the first body part is carried over. A request without one is still handed on.
    if (request.getNumBodies() > 0 && request.getBody(0) != nullptr)
    {
        const std::string& body = request.getBody(0)->text;
        if (fac.m_pduInfo.addData(body.data(), static_cast<uint32_t>(body.size()), cUcePduInfo::PDU_TRANSIT_BODY,
                                  fac.m_pduLength) != PDU_OK)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "Failed to add eTLV_SipMimeBody into PDU. Body = \n%s\n", body.c_str());
            error = 1;
            sendNetworkResponse(500, token, ctx, std::string());
            return kConsumed;
        }
        CTX_TRACE(ctx, SIP_TRC_INFO, "Added eTLV_SipMimeBody into PDU");
    }
    // The handed-off request is the leg's last request: its branch is kept
    // as for a request the call application takes itself.
    const std::string branch = sipdlg::topViaBranch(request);
    // A branch longer than the array is cut, leaving room for the terminator.
    const std::size_t n = std::min(branch.size(), sizeof ctx.m_topViaBranch - 1);
    std::memcpy(ctx.m_topViaBranch, branch.data(), n);
    ctx.m_topViaBranch[n] = '\0';
    if (!sendFacility(ctx, fac))
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to send Facility request message to UCE");
        error = 1;
        sendNetworkResponse(500, token, ctx, std::string());
    }
    return kConsumed;
}

// The peer's answer crosses to the other leg as a status code and a method; its headers and body
// are not carried. A response has no method of its own, so the token comes from CSeq. A failed
// send is only traced.
int processNetworkResponse(cSip& response, cSipContext& ctx)
{
    const bool parsed = response.getParserInfo() != nullptr;
    cUceFacility fac;
    prepareHandoffFacility(fac, parsed ? response.getStatusCode() : 0);
    addMethod(fac, parsed ? static_cast<uint64_t>(response.getParserInfo()->cseq.methodToken) : 0);
    if (!sendFacility(ctx, fac))
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to send Facility response message to UCE");
    return kConsumed;
}

std::string renderTransHeaders(const cSipTransParamPDU& set)
{
    std::string text;
    // Entries whose lower 15 key bits are zero are complete header lines; the others are skipped.
    // 0x30000 is written out, 0x30001 is not. Text after a zero byte is dropped so that it cannot
    // end up inside the SIP message.
    for (const auto& [key, value] : set.m_params)
        if ((key & 0x7FFF) == 0)
            text += value.substr(0, value.find('\0')) + "\r\n";
    return text;
}

// This answers towards the other leg, where sendNetworkResponse answers through this leg's own
// application. The code must be above zero, or the receiver takes the FACILITY for a request.
void sendFacResponse(unsigned int code, unsigned long method, cSipContext& ctx)
{
    cUceFacility fac;
    prepareHandoffFacility(fac, static_cast<int32_t>(code));
    addMethod(fac, method);
    if (!sendFacility(ctx, fac))
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Unable to send Facility response message to UCE");
}

cSipTransactionBase* getResponseTransaction(const char* method, cSipContext& ctx)
{
    const cSipDialogBase* dialog = ctx.getApplicationDialog();
    return dialog != nullptr ? dialog->findTransactionByMethod(method) : nullptr;
}

int processFacility(sip_msg_struct_t& rec, cSipContext& ctx)
{
    const std::unique_ptr<cUceFacility> fac = receivedFacility(rec);
    if (fac == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Failed to read EventType from Facility message");
        return 1;
    }
    const uint8_t* data = nullptr;
    uint32_t itemLength = 0;
    uint64_t method = 0;
    // The exact length is required because the copy below reads eight bytes from the item.
    if (fac->m_pduInfo.getTLV(cUcePduInfo::PDU_TYPE_10, &itemLength, &data) != PDU_OK || itemLength != sizeof method)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Failed to read EventType from Facility message");
        return 1;
    }
    // The item can lie at an unaligned address inside the tunnelled area, so it is copied instead
    // of being read through a cast pointer.
    std::memcpy(&method, data, sizeof method);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Read EventType (method) %d from Facility message", static_cast<int>(method));
    if (fac->m_responseCode <= 0)
        return processFacilityRequest(method, rec, ctx);
    return processFacilityResponse(method, static_cast<unsigned int>(fac->m_responseCode), rec, ctx);
}

// For a method other than REFER or NOTIFY the request is still raised, with empty headers and
// body. A return of 1 means that a Refer-To or Referred-By could not be rewritten and the other
// leg was sent a 500.
int processFacilityRequest(unsigned long method, sip_msg_struct_t& rec, cSipContext& ctx)
{
    const std::unique_ptr<cUceFacility> fac = receivedFacility(rec);
    std::string headers;
    std::string body;
    if ((method == kMethodRefer || method == kMethodNotify) && fac != nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Begin transfer handoff mode");
        // The leg that sends the request on enters hand-off mode here, as the receiving leg did in
        // processNetworkRequest.
        ctx.m_bits.m_transferHandoff = 1;
        cSipTransParamPDU set;
        const uint8_t* data = nullptr;
        uint32_t itemLength = 0;
        if (fac->m_pduInfo.getTLV(cUcePduInfo::eTLV_eSipParmTransparent, &itemLength, &data) == PDU_OK &&
            itemLength != 0 && readTransParamPDU(&fac->m_pduInfo, set))
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "eTLV_eSipParmTransparent PDU item length = %d", static_cast<int>(itemLength));
            // The cases exclude one another and their order counts. A REFER with a reference id
            // gets the secure rewrite even when selective transfer is on; selective transfer
            // leaves the headers alone; any other REFER has both rewritten for this leg. Only a
            // NOTIFY reaches the Event case.
            if (method == kMethodRefer && sipCmnControl.getAsSipAppliance() && hasReferenceId(*fac))
            {
                if (!rebuildSecureReferTo(set, ctx))
                {
                    CTX_TRACE(ctx, SIP_TRC_ERROR, "FRN9646 Error modifying refer-to for AS-SIP-NNI to AS-SIP-NNI");
                    sendFacResponse(500, kMethodRefer, ctx);
                    return 1;
                }
            }
            else if (method == kMethodRefer && sipControl.m_selectiveTransfer)
                CTX_TRACE(ctx, SIP_TRC_INFO, "Selective Transfer Enabled, not modifying refer-to");
            else if (method == kMethodRefer)
            {
                const uint32_t toKey = kParamReferTo << 16;
                const uint32_t byKey = kParamReferredBy << 16;
                if (auto to = set.m_params.find(toKey); to != set.m_params.end())
                {
                    // The text is copied out before the erase, which invalidates the iterator. It
                    // keeps its "Refer-To: " prefix, since modifyReferToHdr searches for
                    // parameters and does not parse the value.
                    std::string text = to->second;
                    set.m_params.erase(to);
                    if (!modifyReferToHdr(text, ctx))
                    {
                        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error modifying refer-to header");
                        sendFacResponse(500, kMethodRefer, ctx);
                        return 1;
                    }
                    set.add(kParamReferTo, text);
                }
                if (auto by = set.m_params.find(byKey); by != set.m_params.end())
                {
                    std::string text = by->second;
                    set.m_params.erase(by);
                    if (!modifyReferredByHdr(text, ctx.getApplicationDialog()))
                    {
                        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error modifying referred-by header");
                        sendFacResponse(500, kMethodRefer, ctx);
                        return 1;
                    }
                    set.add(kParamReferredBy, text);
                }
            }
            else if (auto event = set.m_params.find(kParamEvent << 16);
                     event != set.m_params.end() && event->second.find("id=") != std::string::npos &&
                     ctx.m_handoffToken > 0)
            {
                // The referrer knows the subscription by its own REFER.
                event->second = "Event: refer;id=" + std::to_string(ctx.m_handoffToken);
                CTX_TRACE(ctx, SIP_TRC_INFO, "Modified Event header: %s", event->second.c_str());
            }
            headers = renderTransHeaders(set);
            CTX_TRACE(ctx, SIP_TRC_INFO, "Trans hdrs read from PDU (after modifying headers): \n'%s'\n", headers.c_str());
        }
        if (fac->m_pduInfo.getPduItemLength(cUcePduInfo::PDU_TRANSIT_BODY) != 0)
        {
            // An unreadable body is left out: the request goes without one.
            const int rc = fac->m_pduInfo.getTLV(cUcePduInfo::PDU_TRANSIT_BODY, &itemLength, &data);
            if (rc != PDU_OK)
                CTX_TRACE(ctx, SIP_TRC_ERROR, "Error accessing eTLV_SipMimeBody PDU data %d", rc);
            else
            {
                // The body is taken by its length, so zero bytes inside it are preserved.
                body.assign(reinterpret_cast<const char*>(data), itemLength);
                CTX_TRACE(ctx, SIP_TRC_INFO, "eTLV_SipMimeBody (length=%d) read from PDU: %s",
                          static_cast<int>(itemLength), body.c_str());
            }
        }
    }
    if (ctx.getSipAppl() == nullptr)
        return 0;
    // The request below holds the address of this local descriptor, so it must stay in scope until
    // the event has been raised.
    VytComMsg_t msg = engineMessageOf(rec);
    cSipCtxApplRequest req;
    req.m_ctx = &ctx;
    req.m_uceMsg = &msg;
    req.m_method = methodToken2str(method);
    req.m_headerText = headers;
    req.m_transitBody = body;
    // The call applications' body builder sends a handed-off NOTIFY's
    // sipfrag as the NOTIFY body.
    if (method == kMethodNotify)
        req.m_notifyBody = body;
    sipRaiseOnAppl(&ctx, cSipEvent::eSendRequest, &req);
    return 0;
}

int processFacilityResponse(unsigned long method, unsigned int code, sip_msg_struct_t& rec, cSipContext& ctx)
{
    const int32_t event = sendEventOf(code);
    if (event == 0)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Failed to convert responce code %d to an event", static_cast<int>(code));
        return 1;
    }
    const char* name = methodToken2str(method);
    // The transaction serves as proof that this leg still has a request of that method to answer;
    // without one no event is raised. Beyond that only its branch is used, for the trace.
    const cSipTransactionBase* tx = getResponseTransaction(name, ctx);
    if (tx == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Failed to find transaction for method %s", name);
        return 1;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "Found transaction for method %s, branch = %s", name, tx->m_branch);
    if (method == kMethodRefer)
    {
        // This runs for whatever status code the REFER got, and before the application check, so
        // the timer and the call state are settled even when no application is attached.
        ctx.sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        if (ctx.getCallState() == eCallTransfer)
            ctx.setCallState(eCompleted, true);
    }
    if (ctx.getSipAppl() == nullptr)
        return 0;
    VytComMsg_t msg = engineMessageOf(rec);
    cSipCtxApplResponse resp;
    resp.m_ctx = &ctx;
    resp.m_uceMsg = &msg;
    resp.m_statusCode = static_cast<int32_t>(code);
    resp.m_method = name;
    sipRaiseOnAppl(&ctx, event, &resp);
    return 0;
}

// The value is appended to out in the escaped form used inside a URI, where %3b is ";" and %3d is
// "=". A server dialog with Call-ID abc, remote tag t1 and local tag t2 gives
// "abc%3bfrom-tag%3dt1%3bto-tag%3dt2". An empty tag is left out.
bool getReplacesParamFromDialog(const cSipDialogBase& dialog, std::string& out)
{
    out += dialog.getCallId();
    // From the far end's point of view: its own tag is the from-tag of a
    // dialog it started.
    const std::string fromTag = dialog.isServer() ? dialog.getRemoteTag() : dialog.getLocalTag();
    const std::string toTag = dialog.isServer() ? dialog.getLocalTag() : dialog.getRemoteTag();
    if (!fromTag.empty())
        out += "%3bfrom-tag%3d" + fromTag;
    if (!toTag.empty())
        out += "%3bto-tag%3d" + toTag;
    return true;
}

// The Call-ID finds the leg it belongs to, and that leg's m_peerCtxIndex leads to the other one,
// whose dialog is returned. The result is null when either leg is missing or the peer has no
// dialog.
cSipDialogBase* getPeerCallDialog(const std::string& callId)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByCallId(callId, rc, false);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "No context found for call-id %s", callId.c_str());
        return nullptr;
    }
    cSipContext* peer = cSipShmData::findContextByIndex(ctx->m_peerCtxIndex, rc, true);
    return peer != nullptr ? peer->getApplicationDialog() : nullptr;
}

// Makes two independent edits: the transport is set to that of this leg's dialog, and a Replaces
// is exchanged for the identifiers of the peer call. It returns false only when that peer dialog
// is not found, and the transport may already be changed by then.
bool modifyReferToHdr(std::string& referTo, cSipContext& ctx)
{
    const std::string low = lower(referTo);
    const std::size_t transport = low.find("transport=");
    if (transport != std::string::npos)
    {
        const std::size_t at = transport + 10;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Found \"transport=\" at pos %d", static_cast<int>(transport));
        CTX_TRACE(ctx, SIP_TRC_INFO, "orig transport type is %s", referTo.substr(at, 3).c_str());
        if (const cSipDialogBase* dialog = ctx.getApplicationDialog())
        {
            const std::string own = protocolStringLowercase(static_cast<transportType_t>(dialog->m_transportType));
            // The dialog's name in lower case replaces any other spelling.
            if (referTo.compare(at, 3, own) != 0)
            {
                referTo.replace(at, std::min<std::size_t>(3, referTo.size() - at), own);
                CTX_TRACE(ctx, SIP_TRC_INFO, "Replaced transport type with %s, referToHdr is now %s", own.c_str(),
                          referTo.c_str());
            }
        }
        else
            CTX_TRACE(ctx, SIP_TRC_ERROR, "No dialog - cannot get transport type");
    }
    // The text is lowered again because the new transport name may have another length, which
    // would shift the positions found in the first copy.
    const std::string now = lower(referTo);
    const std::size_t replaces = now.find("replaces=");
    if (replaces == std::string::npos)
        return true;
    const std::size_t start = replaces + 9;
    CTX_TRACE(ctx, SIP_TRC_INFO, "Found \"replaces=\" at pos %d", static_cast<int>(replaces));
    // In "?Replaces=abc%40h%3bto-tag%3d2>" the Call-ID ends at the first "%3b" and is "abc%40h".
    // Searching the lowered copy also matches "%3B". Without an escaped semicolon it ends at a
    // plain delimiter or at the end of the text.
    std::size_t idEnd = now.find("%3b", start);
    if (idEnd == std::string::npos)
        idEnd = now.find_first_of(";>\n\r", start);
    if (idEnd == std::string::npos)
        idEnd = now.size();
    const std::string callId = referTo.substr(start, idEnd - start);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Replaces callId (s:%d,e:%d) = %s", static_cast<int>(start),
              static_cast<int>(idEnd) - 1, callId.c_str());
    // The end of the whole value is searched separately, past the semicolons, so that the old tags
    // are replaced along with the Call-ID.
    std::size_t valueEnd = now.find_first_of(">\n\r", start);
    if (valueEnd == std::string::npos)
        valueEnd = now.size();
    CTX_TRACE(ctx, SIP_TRC_INFO, "Replaces param (s:%d,e:%d) = %s", static_cast<int>(start),
              static_cast<int>(valueEnd) - 1, referTo.substr(start, valueEnd - start).c_str());
    // The Replaces header travels %-escaped in the URI (a Call-ID's "@" as
    // "%40"): the call is looked up by the Call-ID itself.
    std::string plainCallId = callId;
    unEscapeHeader(plainCallId);
    const cSipDialogBase* dialog = getPeerCallDialog(plainCallId);
    if (dialog == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "No associate call dialog - cannot modify replaces param");
        return false;
    }
    std::string value;
    getReplacesParamFromDialog(*dialog, value);
    // The positions come from the lowered copy and still fit, because referTo has not changed
    // since that copy was made.
    referTo.replace(start, valueEnd - start, value);
    CTX_TRACE(ctx, SIP_TRC_INFO, "Replaced replaces param, referToHdr is now %s", referTo.c_str());
    return true;
}

bool modifyReferredByHdr(std::string& referredBy, const cSipDialogBase* dialog)
{
    // The host is this node's address of the family the dialog's far end
    // uses (IPv4 without a dialog).
    const auto type = dialog != nullptr ? static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)
                                        : XLA::CONTACT_ADDR_IPV4;
    // Without an "@" there is no host after a user part to exchange, and the header is left as it
    // is.
    const std::size_t at = referredBy.find('@');
    if (at == std::string::npos)
        return true;
    std::size_t end = referredBy.find_first_of(":;>\n\r", at + 1);
    if (end == std::string::npos)
        end = referredBy.size();
    referredBy.replace(at + 1, end - at - 1, sipCmnControl.getVirtualIpAddrDotted(type, false));
    return true;
}
bool modifyReferToHdr4Tamrel(std::string& referTo, cSipContext& ctx)
{
    constexpr std::size_t kHostMax = 255;
    const cSipDialogBase* dialog = ctx.getApplicationDialog();
    // A missing dialog yields an empty host, which the check below refuses. That check is also
    // what makes it valid to dereference dialog further down without another test.
    std::string host = dialog != nullptr ? dialog->getLocalTargetHost() : std::string();
    if (host.size() > kHostMax)
        host.resize(kHostMax);
    // This test comes before referTo is touched, so the caller's value is unchanged when false is
    // returned.
    if (sipControl.m_sipRefer_gruu.empty() || host.empty())
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "invalid ReferGruu or invalid dialog->getLocalTargetHost()");
        return false;
    }
    // The Replaces of the received value names the call to replace.
    std::string replaces;
    sUriOffsets offsets{};
    // A value that cannot be parsed is no error; the new Refer-To is then built without Replaces.
    // The offset is checked against the size because substr throws when it starts past the end.
    if (!referTo.empty() && referTo.size() < 0x7fff &&
        parseNameAddr2Offsets(referTo.c_str(), static_cast<int>(referTo.size()), offsets) == 0 &&
        offsets.replacesHeader.length > 0 && offsets.replacesHeader.offset >= 0 &&
        static_cast<std::size_t>(offsets.replacesHeader.offset) < referTo.size())
    {
        replaces = referTo.substr(static_cast<std::size_t>(offsets.replacesHeader.offset),
                                  static_cast<std::size_t>(offsets.replacesHeader.length));
        // The cut drops further URI headers and the closing bracket: "abc%3bto-tag%3d2&X=1"
        // becomes "abc%3bto-tag%3d2". The value stays escaped, ready for the new URI.
        replaces = replaces.substr(0, replaces.find_first_of("&>"));
    }
    std::string rfrid;
    // The id is generated from this leg's context index. processNetworkRequest tests an incoming
    // rfrid with isOwnRfrid to recognise a REFER that has come back.
    generateRfrid(rfrid, ctx.getIndex());
    // The scheme of the dialog's own URIs: sips on a secure (SIPS) dialog.
    referTo = dialog->flag(DLG_IS_SECURE) ? "<sips:" : "<sip:";
    referTo += sipControl.m_sipRefer_gruu + ";rfrid=" + rfrid + "@" + host;
    if (!replaces.empty())
        referTo += "?Replaces=" + replaces;
    referTo += ">";
    return true;
}

} // namespace sipTransferHandoff
