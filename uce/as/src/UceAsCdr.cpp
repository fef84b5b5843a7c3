// Call-detail data of the associator: the destination number and the
// digits the caller dialled.
#include "UceAsCdr.h"

#include <cctype>
#include <cstring>
#include <string>

#include "QuvMainParms.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "VytCtx.h"

#define CDR_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace
{
constexpr uint64_t kIndCalledSetByService = 0x8000000;
constexpr int32_t kItsMachine3pcc = 2;
constexpr int32_t kNoaNational = 3;
constexpr int32_t kNoaInternational = 4;
constexpr int kOrigDialledDigitsSize = 128;

// The original called number with the switch's national or international
// prefix in front for a national or international number, once.
std::string withPrefix(std::string number, int32_t noa)
{
    const char* prefix = noa == kNoaNational        ? QuvMainParms.nationalPrefix
                         : noa == kNoaInternational ? QuvMainParms.internationalPrefix
                                                    : "";
    const std::string p(prefix, ::strnlen(prefix, sizeof QuvMainParms.nationalPrefix));
    if (p.empty()) return number;
    if (number.compare(0, p.size(), p) == 0) {
        CDR_TRACE(5, "AS(%s): Prefix already exists on original dialed digits in CDR. Nothing to add.",
                  ctxToStr(UceCurrCtxname));
        return number;
    }
    number = p + number;
    CDR_TRACE(5, "AS(%s): Prefix added. Resultant orig dialed digits number is %s in CDR.", ctxToStr(UceCurrCtxname),
              number.c_str());
    return number;
}
} // namespace

void getOriginalDialedDigits(const sCommonContextId* callId, char* out, int size)
{
    if (out == nullptr || size < kOrigDialledDigitsSize) {
        CDR_TRACE(2, "AS (%s) Cannot retrieve Original Dialed Digits, insufficient buffer, size=%d, expected=%d",
                 ctxToStr(UceCurrCtxname), size, kOrigDialledDigitsSize);
        return;
    }
    // The other call's stored record, read as bytes: its call detail record
    // holds the digits it was dialled with.
    static unsigned char record[UCE_CTX_RECORD_SIZE];
    void* data = record;
    int length = sizeof record;
    constexpr std::size_t kDigits = UCE_CTX_CDR_OFFSET + offsetof(UscCDR, m_origDialledDigits);
    if (callId == nullptr ||
        VytCtxGetContext(callId->contextName, UCE_CTX_NAME_LENGTH, UCE_CTX_TYPE, &length, &data) != 0 ||
        length < static_cast<int>(kDigits + kOrigDialledDigitsSize)) {
        CDR_TRACE(2, "AS (%s) Failed to retrieve Original Dialed Digits", ctxToStr(UceCurrCtxname));
        return;
    }
    const auto* digits = reinterpret_cast<const char*>(record + kDigits);
    const std::size_t n = ::strnlen(digits, kOrigDialledDigitsSize - 1);
    std::memcpy(out, digits, n);
    out[n] = '\0';
}

namespace
{
void storeOrigDialledDigits(const cUceSetup* setup, cUceRWCallContext* context, const char* called);

// A number dialled behind an access code ("712003#1234#": code and home
// number, then the PIN and further fields) is recorded as the code and the
// home number only: a digit, "#" and another digit cut it at that "#".
void keepCodeAndHomeNumber(char* called)
{
    char* hash = std::strchr(called, '#');
    if (hash != nullptr && hash != called && std::isdigit(static_cast<unsigned char>(hash[-1])) != 0 &&
        std::isdigit(static_cast<unsigned char>(hash[1])) != 0)
        *hash = '\0';
}
} // namespace

void ExtractWriteDN_inCDR(const cUceSetup* setup, cUceRWCallContext* context)
{
    if (setup == nullptr || context == nullptr || (setup->m_existingMsgParameters & 0x2) == 0) return;
    UscCDR& cdr = context->getCDR();
    char called[129] = {};
    const int32_t kind = setup->m_calledParty.m_addressType;
    if (kind == UCE_ADDRESS_TYPE_E164 || kind == UCE_ADDRESS_TYPE_SIPURL) {
        const bool got = setup->m_calledParty.get(called, sizeof called) != 0;
        if (kind == UCE_ADDRESS_TYPE_E164) keepCodeAndHomeNumber(called);
        if (!got) {
            CDR_TRACE(3, "AS:  Failed to obtain called party number from Setup");
        } else if (context->checkStatusIndication(kIndCalledSetByService)) {
            CDR_TRACE(5, "AS: LNP or Service Activation already set called party number in CDR");
        } else {
            cdr.setDestDN(called);
        }
    } else if ((kind == UCE_ADDRESS_TYPE_IPV4 || kind == UCE_ADDRESS_TYPE_IPV6) &&
               (setup->m_calledParty.m_ip.m_ipAddressType == UCE_IP_ADDRESS_BINARY ||
                setup->m_calledParty.m_ip.m_ipAddressType == UCE_IP_ADDRESS_DOMAIN_NAME)) {
        // A host address (numeric or a domain name); an ENUM form names no
        // destination yet.
        char host[65] = {};
        if (setup->m_calledParty.get(host, sizeof host) > 0) cdr.setDestDN(host);
    }
    CDR_TRACE(5, "AS (%s) Copy DEST DN to CDR - %s", ctxToStr(UceCurrCtxname), cdr.getDestDN());
    if (cdr.m_origDialledDigits[0] == '\0' && context->getITSstateMachine() != kItsMachine3pcc)
        storeOrigDialledDigits(setup, context, called);
    // An emergency call is recorded under the emergency service it asked for
    // (its URN), unless the URN was written as the request URI.
    const bool bitwise = hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
    const std::string urn(setup->m_ng911Data.m_urn, ::strnlen(setup->m_ng911Data.m_urn, sizeof setup->m_ng911Data.m_urn));
    if (!urn.empty() && bitwise && (setup->m_setupOptionBits & UCE_SETUP_BITS_NG911_REQUEST_URI) == 0) {
        UscCDR::copy(cdr.m_origDialledDigits, sizeof cdr.m_origDialledDigits, urn.c_str());
        CDR_TRACE(5, "AS (%s) NG911 call..2 Overriding original dialed digits with m_urn- %s", ctxToStr(UceCurrCtxname),
                  urn.c_str());
    }
}

namespace
{
// The digits the caller dialled, when the record has none yet.
void storeOrigDialledDigits(const cUceSetup* setup, cUceRWCallContext* context, const char* called)
{
    UscCDR& cdr = context->getCDR();
    constexpr uint64_t kRedirected = UCE_MSGPARAM_ORIG_CALLED_PARTY | UCE_MSGPARAM_REDIRECTING_INFO;
    std::string digits;
    if ((setup->m_existingMsgParameters & kRedirected) == kRedirected) {
        const sCisNumInfo& orig = setup->m_origCalledParty.m_numInfo;
        digits = std::string(orig.m_number.getDn());
        CDR_TRACE(5, "AS (%s) Copy original called number to CDR Orig Dialed Digits - %s", ctxToStr(UceCurrCtxname),
                  digits.c_str());
        digits = withPrefix(digits, orig.m_noa);
    } else if (called[0] != '\0') {
        if (context->getLegSignalingManagerType(0) == UCE_SRS_SM) {
            char incoming[128] = {};
            getOriginalDialedDigits(&setup->m_sourceContext, incoming, sizeof incoming);
            digits = incoming;
        }
        if (digits.empty()) digits = called;
        CDR_TRACE(5, "AS (%s) Copy destination digits to CDR Orig Dialed Digits - %s", ctxToStr(UceCurrCtxname),
                  digits.c_str());
    } else {
        CDR_TRACE(5, "AS (%s) Nothing to copy as Orig Dialed Digits in CDR.", ctxToStr(UceCurrCtxname));
    }
    if (!digits.empty()) UscCDR::copy(cdr.m_origDialledDigits, sizeof cdr.m_origDialledDigits, digits.c_str());
    CDR_TRACE(5, "AS: m_bitwiseData present bit=%d",
              (setup->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0 ? 1 : 0);
}
} // namespace
