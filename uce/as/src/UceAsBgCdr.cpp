// Business-group, gateway and trunk data of the call detail record, the
// subscriber's addresses, the destination learnt from an ENUM query and the
// codec data of both sides.
#include <cstring>

#include "BgApi.h"
#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceAsCdr.h"
#include "UceAsTrace.h"
#include "XlaCallTypes.h"
#include "UceText.h"

namespace
{
constexpr uint8_t kFacStation = 1;
constexpr uint8_t kFacAttendant = 2;
constexpr uint8_t kFacOffnet = 5;
// Counts characters read from the address text, brackets included. Buffers that receive such a
// text are declared one byte larger, to hold the terminator.
constexpr std::size_t kEndpointMax = 48;

// A fixed customer-id field (10 characters, not terminated when full).
void setCustomerId(char (&field)[10], const char* id)
{
    // Clearing first keeps the tail of a longer earlier id from surviving: "ABC" leaves three
    // characters and seven zero bytes, while a 10-character id fills the field with no terminator.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, id, ::strnlen(id, sizeof field));
}
// Testing the first byte is enough because setCustomerId zero-fills the field before it copies an
// id.
bool customerIdEmpty(const char (&field)[10]) { return field[0] == '\0'; }
// The view points into the record's own field and is bounded by its size, so it stays correct for
// a full, unterminated id. It shows later changes to the field and must not outlive the record.
std::string_view customerId(const char (&field)[10]) { return {field, ::strnlen(field, sizeof field)}; }

// Copies the seven characters without the terminator of the 8-byte source. An all-zero source, as
// extract7digits gives for a short number, therefore clears the station id.
void setStationId(char (&field)[7], const char (&seven)[8]) { std::memcpy(field, seven, sizeof field); }

// The business group of a side read from the services context: the group's
// record when the id is 1 or more and the group is found.
enum class eBg
{
    // Callers treat this result as off-net, whereas ReadFailed makes them return with the facility
    // type and customer id untouched.
    NoGroup,
    ReadFailed,
    Found,
};
// The group is filled in for the caller to use on Found; on the other two results its contents
// must not be relied on.
eBg readGroup(int32_t bgId, BGAPI::BusinessGroup& group)
{
    if (bgId < 1) return eBg::NoGroup;
    return BGAPI::BgApi::getBusinessGroup(bgId, group) == 0 ? eBg::Found : eBg::ReadFailed;
}

// The lookup runs on a copy of the number in a fixed 31-byte buffer. A result of 0 means
// attendant, and every other result gives station.
uint8_t facTypeOf(int32_t bgId, const char* dn)
{
    char number[31] = {};
    uceSetText(number, sizeof number, dn);
    return BGAPI::BgApi::getAttendantNumberEntry(bgId, number) == 0 ? kFacAttendant : kFacStation;
}

// An address text, at most 48 characters, without "[" and "]".
void copyWithoutBrackets(std::string_view text, char* out, std::size_t size)
{
    std::size_t n = 0;
    // The limit of 48 applies to characters read, not written, so brackets use up part of it. The
    // test n + 1 < size keeps room for the terminator; size must be at least 1, because the
    // terminator is written even for an empty text. "[abc]" becomes "abc".
    for (std::size_t i = 0; i < text.size() && i < kEndpointMax && n + 1 < size; ++i)
        if (text[i] != '[' && text[i] != ']') out[n++] = text[i];
    out[n] = '\0';
}

// The access code dialled in front of the original dialled digits is no part
// of the number the record keeps.
void stripAccessCode(UscCDR& cdr)
{
    // Handles two layouts. With code "9", "95551234" becomes "5551234", and "12***#95551234"
    // becomes "12***#5551234", since the part up to and including the marker is kept. Digits that
    // match neither layout stay as they are, as do URLs and empty digits.
    char* digits = cdr.m_origDialledDigits;
    const char* code = cdr.m_bgAccessCode;
    const std::size_t codeLen = ::strnlen(code, sizeof cdr.m_bgAccessCode);
    if (digits[0] == '\0' || codeLen == 0 || svcUtility::isUrl(digits)) return;
    char result[sizeof cdr.m_origDialledDigits] = {};
    const std::size_t len = ::strnlen(digits, sizeof cdr.m_origDialledDigits - 1);
    if (std::strncmp(digits, code, codeLen) == 0) {
        // The subtraction can't go below zero: a successful comparison over codeLen characters
        // proves that the digits are at least that long.
        std::memcpy(result, digits + codeLen, len - codeLen);
    } else {
        const char* prefix = std::strstr(digits, "***#");
        if (prefix == nullptr || std::strncmp(prefix + 4, code, codeLen) != 0) return;
        const std::size_t head = static_cast<std::size_t>(prefix - digits) + 4;
        std::memcpy(result, digits, head);
        std::memcpy(result + head, prefix + 4 + codeLen, len - head - codeLen);
    }
    // The whole zero-filled buffer is copied back, not just the new text, so no digits of the
    // longer old number remain behind the shorter one.
    std::memcpy(digits, result, sizeof result);
    AS_TRACE(5, "AS (%s): CDR Orig Dialed Digits updated with : %s", asCtx(), digits);
}
} // namespace

// On leg 0 an SRS manager is reported as SIP, which lets storeOrigGW_and_TrunkCDRData take its
// codec branch for both kinds. Other legs keep the kind the context reports, and without a current
// context the answer is UCE_NO_SM.
int getLegRealSignalingManagerType(uceModelID_t leg)
{
    if (UceRWcontext == nullptr) return UCE_NO_SM;
    const int kind = UceRWcontext->getLegSignalingManagerType(leg);
    return (leg == 0 && kind == UCE_SRS_SM) ? UCE_SIP_SM : kind;
}

void extract7digits(const char* text, char out[8])
{
    // The array parameter is really a pointer, so sizeof would not give the buffer size here and
    // the 8 is written out. Clearing first also means that a null or short text yields an empty
    // string.
    std::memset(out, 0, 8);
    if (text == nullptr) return;
    const std::size_t n = std::strlen(text);
    if (n < 7) return;
    // Takes the last seven characters whatever they are, with no test for digits: "ABCDEFGHIJ"
    // gives "DEFGHIJ". The eighth byte stays zero as terminator.
    std::memcpy(out, text + n - 7, 7);
}

// Fills the originating side in stages: facility type, customer id, station id, then access code.
// A missing context, a missing group or a group with MDR control off ends in off-net before any id
// is written. With swapped set, the called party's group is used instead of the calling party's.
void storeOrigBG_CDRData(cUceRWCallContext* ctx, bool swapped)
{
    UscCDR& cdr = ctx->getCDR();
    char dn[128] = {};
    uceSetText(dn, sizeof dn, cdr.m_origDN);
    char seven[8];
    extract7digits(dn, seven);
    cServicesContext* svcs = nullptr;
    if (ctx->getServicesContext(svcs) != 0 || svcs == nullptr) {
        cdr.m_origFacType = kFacOffnet;
        AS_TRACE(5, "AS (%s): CDR BG Orig FAC TYPE updated when no service context present", asCtx());
        return;
    }
    sBgPcData bg;
    svcs->getBgPcData(bg);
    const int32_t bgId = swapped ? bg.m_calledBgId : bg.m_callingBgId;
    BGAPI::BusinessGroup group;
    const eBg found = readGroup(bgId, group);
    if (found == eBg::NoGroup) {
        std::memset(cdr.m_bgAccessCode, 0, sizeof cdr.m_bgAccessCode);
        cdr.m_origFacType = kFacOffnet;
        AS_TRACE(5, "AS (%s): CDR BG Orig FAC Type updated with offnet type", asCtx());
        return;
    }
    // A failed read says nothing about the side being off-net, so the record keeps the values it
    // had.
    if (found == eBg::ReadFailed) return;
    if (!group.m_mdrControl) {
        AS_TRACE(5, "AS (%s): BG MDR control is off for Orig BG Customer ID : %s", asCtx(), group.m_customerId);
        cdr.m_origFacType = kFacOffnet;
        std::memset(cdr.m_bgAccessCode, 0, sizeof cdr.m_bgAccessCode);
        return;
    }
    setCustomerId(cdr.m_origMdrCustomerId, group.m_customerId);
    AS_TRACE(5, "AS (%s): CDR BG Orig MDR Custormer ID updated with : %s", asCtx(), group.m_customerId);
    cdr.m_origFacType = facTypeOf(bgId, dn);
    if (cdr.m_origFacType == kFacAttendant)
        AS_TRACE(5, "AS (%s): CDR BG Orig FAC TYPE updated with Attendant", asCtx());
    setStationId(cdr.m_origStationId, seven);
    AS_TRACE(5, "AS (%s): CDR BG Orig Station ID updated with : %s", asCtx(), seven);
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (info == nullptr) return;
    // The code is taken over and stripped just once. On a repeated call the digits have already
    // lost it, and a second strip could remove real leading digits: with code "9", "995551234"
    // would shrink again.
    if (cdr.m_bgAccessCode[0] != '\0') {
        AS_TRACE(5, "AS: CDR BG Access Code already set");
        return;
    }
    uceSetText(cdr.m_bgAccessCode, sizeof cdr.m_bgAccessCode, info->m_accessCode);
    AS_TRACE(5, "AS (%s): CDR BG Access Code updated with : %s", asCtx(), cdr.m_bgAccessCode);
    // Must follow the copy of the access code, because the strip reads the code from the record.
    stripAccessCode(cdr);
}

// Mirrors storeOrigBG_CDRData for the terminating side but also depends on its result: the
// originating customer id decides how an off-net outcome is recorded. The originating data should
// therefore be stored first.
void storeTermBG_CDRData(cUceRWCallContext* ctx, bool swapped)
{
    UscCDR& cdr = ctx->getCDR();
    char dn[128] = {};
    uceSetText(dn, sizeof dn, cdr.m_destDN);
    char seven[8];
    extract7digits(dn, seven);
    const bool origEmpty = customerIdEmpty(cdr.m_origMdrCustomerId);
    cServicesContext* svcs = nullptr;
    bool offnet = false;
    if (ctx->getServicesContext(svcs) != 0 || svcs == nullptr) {
        AS_TRACE(5, "AS (%s): CDR BG Orig FAC TYPE cleared when no service context present", asCtx());
        offnet = true;
    } else {
        sBgPcData bg;
        svcs->getBgPcData(bg);
        const int32_t bgId = swapped ? bg.m_callingBgId : bg.m_calledBgId;
        BGAPI::BusinessGroup group;
        const eBg found = readGroup(bgId, group);
        const std::string_view orig = customerId(cdr.m_origMdrCustomerId);
        if (found == eBg::ReadFailed) return;
        if (found == eBg::NoGroup) {
            AS_TRACE(5, "AS (%s): CDR BG Term FAC Type updated with offnet type for ObgId : %.*s", asCtx(),
                     static_cast<int>(orig.size()), orig.data());
            offnet = true;
        } else if (!group.m_mdrControl) {
            AS_TRACE(5, "AS (%s): BG MDR control is off for BG Term MDR Custormer ID: %s : Obgid=%.*s.", asCtx(),
                     group.m_customerId, static_cast<int>(orig.size()), orig.data());
            offnet = true;
        } else {
            setCustomerId(cdr.m_termMdrCustomerId, group.m_customerId);
            AS_TRACE(5, "AS (%s): CDR BG Term Custormer ID updated with : %s", asCtx(), group.m_customerId);
            cdr.m_termFacType = facTypeOf(bgId, dn);
            if (cdr.m_termFacType == kFacAttendant)
                AS_TRACE(5, "AS (%s): CDR BG Term FAC TYPE updated with Attendant", asCtx());
            setStationId(cdr.m_termStationId, seven);
            AS_TRACE(5, "AS (%s): CDR BG Term Station ID updated with : %s", asCtx(), seven);
        }
    }
    if (!offnet) return;
    // With an originating customer id present, the terminating side is marked off-net. Without
    // one, the originating facility type is reset to 0, which undoes the off-net value 5 that
    // storeOrigBG_CDRData may have set, and the terminating type is left alone.
    if (!origEmpty)
        cdr.m_termFacType = kFacOffnet;
    else
        cdr.m_origFacType = 0;
}

void setCDRBGCallCompl(cUceRWCallContext* ctx, int32_t code)
{
    UscCDR& cdr = ctx->getCDR();
    const std::string_view orig = customerId(cdr.m_origMdrCustomerId);
    AS_TRACE(5, "AS (%s): setCDRBGCallCompl Code called with code : %d OBgID : %.*s.", asCtx(), code,
             static_cast<int>(orig.size()), orig.data());
    // The completion code is kept just for records with an originating customer id, so
    // storeOrigBG_CDRData has to run before this.
    if (orig.empty()) return;
    // The value -1 asks for the code to be derived from the route response, and failing that from
    // the elapsed time. Any other value is stored as passed, cut to 8 bits.
    if (code == -1) {
        switch (ctx->getRouteResponse()) {
        case 3:
        case 4:
        case 16:
        case 19: code = 2; break;
        case 13: code = 5; break;
        default: {
            // Rounds the elapsed time to tenths of a second; 1.25 s gives 10 + 300000 / 100000 =
            // 13. A time of 0.04 s gives 0 and so code 8, while 0.05 s already gives 1 and code 0.
            // Widening the seconds first keeps the multiplication from overflowing a narrower
            // type.
            const int64_t tenths = static_cast<int64_t>(cdr.m_elapsedCallTime.tv_sec) * 10 +
                                   (cdr.m_elapsedCallTime.tv_usec + 50000) / 100000;
            code = tenths == 0 ? 8 : 0;
            break;
        }
        }
        AS_TRACE(5, "AS (%s): CDR BG Call Completion Code updated with : %d", asCtx(), code);
    }
    cdr.m_bgCallCompletionCode = static_cast<uint8_t>(code);
}

void storeOrigGW_and_TrunkCDRData(cUceRWCallContext* ctx)
{
    cUceSetup* setup = nullptr;
    // The setup message is fetched just to learn whether one is buffered; its contents are not
    // read here. Without it neither group nor codec data are stored.
    if (ctx->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
        AS_TRACE(5, "AS: getBufferedOutgoingSetupMsg() returned NULL");
        return;
    }
    storeOrigBG_CDRData(ctx, false);
    const int kind = getLegRealSignalingManagerType(0);
    if (kind == UCE_SIP_SM) {
        AS_TRACE(5, "AS (%s): Sotring SIP CDR CODEC:", asCtx());
        storeOrigQosToCdr();
    } else {
        AS_TRACE(5, "AS (%s): invalid SM type=%d", asCtx(), kind);
    }
}

void storeDestGW_and_TrunkCDRData(cUceRWCallContext* ctx)
{
    AS_TRACE(5, "AS (%s): storeDestGW_and_TrunkCDRData called", asCtx());
    // Group data are stored whatever the signaling kind of leg 1 is; the kind decides only about
    // the codec data.
    storeTermBG_CDRData(ctx, false);
    const int kind = ctx->getLegSignalingManagerType(1);
    if (kind == UCE_SIP_SM) {
        AS_TRACE(5, "AS (%s):Storing SIP CDR Term CODEC:", asCtx());
        storeTermQosToCdr();
    } else {
        AS_TRACE(5, "AS (%s): invalid SM type=%d", asCtx(), kind);
    }
}

void storeDestInfoRecvFromUagateInCDR()
{
    // The message id is checked before the cast further down, which is valid for an answer message
    // alone.
    if (UceCurrentMsg == nullptr || UceRWcontext == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_ANSWER) {
        AS_TRACE(5, "AS: received EvUCEAnswer event but current messageId is not UCE_MSGTYPE_ANSWER");
        return;
    }
    const int bSide = getLegRealSignalingManagerType(1);
    if (bSide != UCE_SIP_SM) {
        AS_TRACE(5, "AS: bSide (%d) not uagate", bSide);
        return;
    }
    auto* answer = reinterpret_cast<cUceAnswer*>(UceCurrentMsg);
    UscCDR& cdr = UceRWcontext->getCDR();
    if (hasParam(*answer, UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY)) {
        AS_TRACE(5, "AS: m_hostFromEnumQuery present");
        char host[kEndpointMax + 1];
        copyWithoutBrackets({answer->m_hostFromEnumQuery, ::strnlen(answer->m_hostFromEnumQuery,
                                                                     sizeof answer->m_hostFromEnumQuery)},
                            host, sizeof host);
        cdr.setEgressSIPEndpoint(host);
        AS_TRACE(5, "AS: m_CDR.setEgressSIPEndpoint='%s'", host);
    }
    if (hasParam(*answer, UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY)) {
        char user[sizeof answer->m_userFromEnumQuery];
        // The field may be full and unterminated, so it is copied and its last byte forced to zero
        // before it is used as a string.
        std::memcpy(user, answer->m_userFromEnumQuery, sizeof user);
        user[sizeof user - 1] = '\0';
        cdr.setDestDN(user);
        AS_TRACE(5, "AS: m_CDR.setDestDN='%s'", user);
    }
    AS_TRACE(5, "AS: removing UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY & UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY");
    // Both parameters are removed once consumed, even if just one was present, so code that later
    // tests this answer no longer finds them. The early returns above leave the bits set. Widening
    // to 64 bits before the complement keeps the upper flags of the mask intact.
    answer->m_existingMsgParametersExt3 &=
        ~static_cast<uint64_t>(UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY | UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY);
}

// The current message's type picks the source and the target: a setup gives the ingress endpoint,
// an address-complete or answer message the egress one. When both of the latter arrive, the one
// handled last determines the egress value.
void setCDRSubscriberIPAdddrs()
{
    if (UceCurrentMsg == nullptr || UceRWcontext == nullptr) return;
    UscCDR& cdr = UceRWcontext->getCDR();
    char text[kEndpointMax + 1];
    switch (UceCurrentMsg->m_messageId) {
    case UCE_MSGTYPE_SETUP: {
        const auto* setup = reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
        copyWithoutBrackets(setup->m_callingPartySubAddress.m_host.getHostAddressText(), text, sizeof text);
        cdr.setIngressSIPEndpoint(text);
        AS_TRACE(5, "AS (%s): setCDRSubscriberIPAdddrs: Set Subscriber Ingress IP Addresses in  CDR from Setup "
                    "message(%s)", asCtx(), text);
        break;
    }
    case UCE_MSGTYPE_ADDRCOMPL: {
        const auto* acm = reinterpret_cast<const cUceAddrCompl*>(UceCurrentMsg);
        copyWithoutBrackets(acm->m_alertingPartyAddress.m_host.getHostAddressText(), text, sizeof text);
        cdr.setEgressSIPEndpoint(text);
        AS_TRACE(5, "AS (%s): setCDRSubscriberIPAdddrs: Set Subscriber Egress IP Addresses in  CDR from Addrcompl "
                    "message(%s)", asCtx(), text);
        break;
    }
    case UCE_MSGTYPE_ANSWER: {
        const auto* answer = reinterpret_cast<const cUceAnswer*>(UceCurrentMsg);
        copyWithoutBrackets(answer->m_connectedPartySubaddress.m_host.getHostAddressText(), text, sizeof text);
        cdr.setEgressSIPEndpoint(text);
        AS_TRACE(5, "AS (%s): setCDRSubscriberIPAdddrs: Set Subscriber Egress IP Addresses in  CDR from Answer "
                    "message(%s)", asCtx(), text);
        break;
    }
    default:
        AS_TRACE(2, "AS (%s): setCDRSubscriberIPAdddrs: Invalid message type, no IP Addresses stored in CDR",
                 asCtx());
        break;
    }
}

namespace
{
// The flag selects the setter and the trace text; the negotiator read is the one at index 1 in
// either case. Without a context or negotiator the codec data in the record stay unchanged.
void storeCodec(bool orig)
{
    if (UceRWcontext == nullptr) return;
    const cSdpNegotiator* sdp = UceRWcontext->getSdpNegotiatorPtr(1);
    if (sdp == nullptr) {
        if (orig)
            AS_TRACE(2, "AS(%s): storeOrigQosToCdr() - ERRRR UceRWcontext->getSdpNegotiatorPtr(UCE_BSIDE)", asCtx());
        else
            AS_TRACE(2, "AS(%s): storeTermQosToCdr() - ERRRR UceRWcontext->getSdpNegotiatorPtr(UCE_BSIDE)", asCtx());
        return;
    }
    UscCDR& cdr = UceRWcontext->getCDR();
    if (orig) {
        cdr.setOrigCodec(*sdp);
        AS_TRACE(5, "AS (%s): storeOrigQosToCdr()", asCtx());
    } else {
        cdr.setTermCodec(*sdp);
        AS_TRACE(5, "AS (%s): storeTermQosToCdr()", asCtx());
    }
    // A traced call shows the media the codec data were taken from.
    if (globalCallTrace_id > 0 || globaldetailedTraceFlag != 0) sdp->displaySDPData();
}
} // namespace

void storeOrigQosToCdr() { storeCodec(true); }
void storeTermQosToCdr() { storeCodec(false); }
