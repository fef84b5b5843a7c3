// Endpoint attributes of the translation data copied into a call context.
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <string>

namespace
{
// Walks constant tables in which a row pairs a bit of a translation reply with the setter for its
// place in the call context. sipGetRegisteredAoR fetches a reply by endpoint id and passes it to
// two of the copy operations; the others work on a reply their caller already holds. Rows meant
// for endpoint-based authorisation are copied only when the reply's m_accountAuth is 2; otherwise
// the context keeps its earlier values for them. sipUpdateCtxEpData does without the tables and
// derives the country code and two flags directly.
enum eWord : uint8_t
{
    // The enumerators index the words array in bitOf, so they must start at 0 and keep the order
    // of that array.
    A1,
    A2,
    A3,
    A4
};

// One attribute row: the source word and bit, how it lands in the context,
// and whether its copy is traced by name ("set <flag>=<0|1>").
struct sAttrRow
{
    // Used for trace text only; the destination is fixed by set, not looked up by this name.
    const char* name;
    eWord word;
    uint8_t bit;
    // A function rather than a mask, because the destinations lie in different members of the
    // context: m_bits, m_bits2 and m_localBits.
    void (*set)(cSipContext&, bool);
    bool traced = false;
};

// The lambda captures nothing, so it converts to the plain function pointer in sAttrRow. It writes
// 0 as well as 1, so a flag left on by an earlier reply is cleared by a later one.
#define CTX_BIT(field) [](cSipContext& c, bool on) { c.m_bits.field = on ? 1U : 0U; }
// Changes one flag and keeps its neighbours: with m_bits2 at 0x0005, switching flag 0x0004 off
// leaves 0x0001. The operators work on promoted integers, hence the cast back; a flag must fit in
// 16 bits.
#define CTX_BITS2(flag)                                                                                  \
    [](cSipContext& c, bool on) {                                                                        \
        c.m_bits2 = static_cast<uint16_t>(on ? (c.m_bits2 | (flag)) : (c.m_bits2 & ~(flag)));          \
    }
// Same scheme for the 8-bit set; a flag above 0x80 would be lost in the cast.
#define CTX_LOCAL(flag)                                                                                  \
    [](cSipContext& c, bool on) {                                                                        \
        c.m_localBits = static_cast<uint8_t>(on ? (c.m_localBits | (flag)) : (c.m_localBits & ~(flag))); \
    }

// Rows copied only for endpoint-based authorisation, by the operation that
// copies them.
const sAttrRow kSetEndpointRows[] = {
    {"m_xlaEpAttrNotSendReason", A2, 4, CTX_BIT(m_xlaEpAttrNotSendReason)},
    {"m_xlaEpAttrPassReasonHdr", A3, 2, CTX_BIT(m_xlaEpAttrPassReasonHdr)},
    {"m_xlaEpAttrPassCdrHdr", A3, 7, CTX_BIT(m_xlaEpAttrPassCdrHdr)},
    {"m_xlaEpAttr2Send180For183", A2, 7, CTX_BIT(m_xlaEpAttr2Send180For183)},
};
// Copied after the 183 mapping is traced.
const sAttrRow kIgnore181Row = {"m_xlaEpAttrIgnore181", A1, 28, CTX_BIT(m_xlaEpAttrIgnore181), true};
// Stands alone because sipSetInterswitchEndpointAttributes copies just this row, while
// kXlaEndpointRows includes it too. It must be defined before that table, which takes a copy of
// it.
const sAttrRow kDisplayUpdateRow = {"m_xlaAttrSendDisplayUpdate", A1, 4, CTX_BIT(m_xlaAttrSendDisplayUpdate)};
const sAttrRow kXlaEndpointRows[] = {
    {"m_xlaEpAttrSipQSupported", A1, 9, CTX_BIT(m_xlaEpAttrSipQSupported)},
    {"m_xlaEpAttrSipQTruncateMime", A1, 24, CTX_BIT(m_xlaEpAttrSipQTruncateMime)},
    {"m_xlaEpMtsInterworking", A1, 11, CTX_BIT(m_xlaEpMtsInterworking)},
    {"m_xlaEpAttrPublicOffNetTraffic", A3, 4, CTX_BIT(m_xlaEpAttrPublicOffNetTraffic)},
    {"m_xlaEpAttrUseBillingNumberForDisplay", A2, 16, CTX_BIT(m_xlaEpAttrUseBillingNumberForDisplay)},
    kDisplayUpdateRow,
};
// Rows copied for every reply.
const sAttrRow kEveryReplyRows[] = {
    {"m_xlaEpAttrSendPublicIdInFromHeader", A3, 18, CTX_BITS2(CTX2_SEND_PUBLIC_ID_IN_FROM)},
    {"m_xlaEpAttrSendDomainNameInFromHeader", A3, 10, CTX_BITS2(CTX2_SEND_DOMAIN_NAME_IN_FROM)},
    {"m_xlaEpAttrSendPPreferredIdentity", A3, 9, CTX_BITS2(CTX2_SEND_P_PREFERRED_IDENTITY)},
    {"m_xlaEpAttrDoNotSendDiversionHeader", A3, 12, CTX_BITS2(CTX2_DO_NOT_SEND_DIVERSION)},
    {"m_xlaEpAttrSendForwardingNumber", A3, 11, CTX_BITS2(CTX2_SEND_FORWARDING_NUMBER)},
    {"m_xlaEpAttrSendAuthNumberInDiversion", A3, 20, CTX_BITS2(CTX2_SEND_AUTH_NUMBER_IN_DIVERSION)},
    {"m_xlaEpAttrSendAuthNumberInFrom", A3, 21, CTX_BITS2(CTX2_SEND_AUTH_NUMBER_IN_FROM)},
    {"m_xlaEpAttrSendRedirectNumberAsPai", A1, 3, CTX_BIT(m_xlaEpAttrSendRedirectNumberAsPai)},
    {"m_xlaEpAttrSendAuthNumberInPai", A1, 3, CTX_BITS2(CTX2_SEND_AUTH_NUMBER_IN_PAI)},
    {"m_xlaEpAttrIncludeRestrictedNumbersInFrom", A3, 19, CTX_BITS2(CTX2_INCLUDE_RESTRICTED_IN_FROM)},
    {"m_sendIntlNumbersInGnf", A1, 19, CTX_BITS2(CTX2_SEND_INTL_NUMBERS_IN_GNF)},
    {"m_xlaEpAttrDoNotSendAlphanumericSipUri", A2, 10, CTX_BITS2(CTX2_DO_NOT_SEND_ALPHANUMERIC_URI)},
    {"m_xlaEpAttrSendAlphanumericSipUriWhenAvail", A2, 18, CTX_BITS2(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL)},
    {"m_xlaEpAttrOverrideIrmCodecRestriction", A3, 3, CTX_BIT(m_xlaEpAttrOverrideIrmCodecRestriction)},
    {"m_xlaEpAttrAllowSendingInsecureReferredByHeader", A3, 8, CTX_BITS2(CTX2_ALLOW_INSECURE_REFERRED_BY)},
    {"m_shorterSessionTimer", A2, 26, CTX_BIT(m_shorterSessionTimer)},
    {"m_xlaAttrsSubTrusted", A1, 13, CTX_BIT(m_xlaAttrsSubTrusted), true},
    {"m_xlaAttrsEnableFastConnect", A1, 21, CTX_BIT(m_xlaAttrsEnableFastConnect), true},
    {"m_xlaEpAttr4AddToRouteHeader", A4, 2, CTX_BIT(m_xlaEpAttr4AddToRouteHeader), true},
    {"m_xlaEpAttr4ASSIPInterface", A4, 3, CTX_BIT(m_xlaEpAttr4ASSIPInterface), true},
    {"m_xlaAttrsSecure3rdParty", A4, 4, CTX_BIT(m_xlaAttrsSecure3rdParty), true},
    {"m_xlaAttrIncludeUserAgentHeader", A4, 6, CTX_BIT(m_xlaAttrIncludeUserAgentHeader), true},
    {"m_xlaEpDoNotSendURN", A4, 0, CTX_BIT(m_xlaEpDoNotSendURN), true},
    {"m_xlaEpDoNotSendEsrpHeaders", A4, 9, CTX_BIT(m_xlaEpDoNotSendEsrpHeaders), true},
    {"m_retrieveCBNfromPAI", A4, 14, CTX_LOCAL(CTXL_RETRIEVE_CBN_FROM_PAI), true},
    {"m_xlaEpAttrMtp", A3, 13, CTX_BIT(m_xlaEpAttrMtp)},
    {"m_xlaEpAttrServerToServerIdentityHost", A4, 15, CTX_BITS2(CTX2_SERVER_TO_SERVER_IDENTITY_HOST)},
};
// Kept out of the other tables, so the flag changes only through setTransferHandoffAttributes.
const sAttrRow kTransferHandoffRow = {"m_xlaEpAttrTransferHandoff", A3, 6, CTX_BIT(m_xlaEpAttrTransferHandoff)};
#undef CTX_BIT
#undef CTX_BITS2
#undef CTX_LOCAL

constexpr int32_t kAuthBasedOnEndpoint = 2;

bool bitOf(const XLA::XlaEpInfoReplyMsg& r, eWord w, uint8_t bit)
{
    // Same order as eWord. For A2 and bit 4, a second word of 0x10 shifted right by 4 gives 1, so
    // the result is true. The bit number must stay below 32, since a longer shift of a 32-bit
    // value is undefined.
    const uint32_t words[4] = {r.m_attributes, r.m_attributes2, r.m_attributes3, r.m_attributes4};
    return ((words[w] >> bit) & 1U) != 0;
}

void copyRow(cSipContext& c, const XLA::XlaEpInfoReplyMsg& r, const sAttrRow& row)
{
    const bool on = bitOf(r, row.word, row.bit);
    row.set(c, on);
    // The trace comes after the write and needs no switch over fields, as the row brings its own
    // name.
    if (row.traced)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, c.isCallTraced(), c.m_traceId, "set %s=%d", row.name, on ? 1 : 0);
}
}  // namespace

void cSipContext::sipSetEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply)
{
    // Returning here clears nothing: flags set from an earlier reply stay as they are.
    if (reply.m_accountAuth != kAuthBasedOnEndpoint)
        return;
    for (const sAttrRow& row : kSetEndpointRows)
        copyRow(*this, reply, row);
    // This row is not marked as traced in the table, so its value is reported here, read back from
    // the context.
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "m_xlaEpAttr2Send180For183: %d",
                   m_bits.m_xlaEpAttr2Send180For183 ? 1 : 0);
    copyRow(*this, reply, kIgnore181Row);
}

void cSipContext::sipSetInterswitchEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply)
{
    if (reply.m_accountAuth != kAuthBasedOnEndpoint)
        return;
    copyRow(*this, reply, kDisplayUpdateRow);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "INFO: setSipSendDisplayUpdate = %s",
                   m_bits.m_xlaAttrSendDisplayUpdate ? "true" : "false");
}

void cSipContext::setTransferHandoffAttributes(const XLA::XlaEpInfoReplyMsg& reply)
{
    // Copied whatever m_accountAuth says, unlike the two operations above.
    copyRow(*this, reply, kTransferHandoffRow);
}

void cSipContext::setXlaEndpointAttributes(const XLA::XlaEpInfoReplyMsg& reply)
{
    // The condition governs the first loop only; kEveryReplyRows is copied for any kind of
    // authorisation.
    if (reply.m_accountAuth == kAuthBasedOnEndpoint)
        for (const sAttrRow& row : kXlaEndpointRows)
            copyRow(*this, reply, row);
    for (const sAttrRow& row : kEveryReplyRows)
        copyRow(*this, reply, row);
    // One line with every flag copied for each reply, to read a call's
    // endpoint behaviour at a glance.
    if (sipTraceOn(SIP_TRC_DETAIL, isCallTraced()))
    {
        // Built only when the trace is on, so that untraced calls do not pay for the string work.
        std::string list;
        for (const sAttrRow& row : kEveryReplyRows)
        {
            if (!list.empty())
                list += ", ";
            list += row.name;
            // Read from the reply again because a row can set its destination but has no way to
            // read it. An entry looks like "m_xlaEpAttrMtp=1".
            list += bitOf(reply, row.word, row.bit) ? "=1" : "=0";
        }
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "XLA endpoint attributes: %s", list.c_str());
    }
}

void cSipContext::sipUpdateCtxEpData(const XLA::XlaEpInfoReplyMsg* reply)
{
    if (reply == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "XLA response object is null");
        return;
    }
    // Other application types leave quietly, with country code and flags unchanged.
    if (m_applType != SIP_APPL_NETELEM)
        return;
    // Checked before anything is written, so invalid data leaves the context with the values it
    // had.
    if (reply->m_dataInvalid)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "LVL1:Cannot process URI FORMAT data. XLA Data is invalid. Call is continue with default values");
        return;
    }
    // The length is bounded by the array, as a code that fills it need not end in a NUL.
    const std::size_t ccLen = ::strnlen(reply->m_countryCode, sizeof reply->m_countryCode);
    // An empty code in the reply falls back to the node's own country code.
    const char* cc = ccLen != 0 ? reply->m_countryCode : sipControl.m_ownCountryCode.c_str();
    // One byte is held back for the terminator, which memcpy does not supply; a longer code is
    // cut.
    const std::size_t n = ::strnlen(cc, sizeof m_countryCode - 1);
    std::memcpy(m_countryCode, cc, n);
    m_countryCode[n] = '\0';
    // The received code is printed with a precision because it may lack a terminator. After a
    // fallback the line shows CCLen=0 next to the node's own code.
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "CCLen=%d, CC=%.*s, set Country Code to %s",
                   static_cast<int>(ccLen), static_cast<int>(ccLen), reply->m_countryCode, m_countryCode);
    // The sense is inverted: bit 22 set in the reply turns m_userIsPhone off, and a clear bit
    // turns it on.
    m_bits.m_userIsPhone = ((reply->m_attributes >> 22) & 1U) == 0 ? 1U : 0U;
    // The same source bit and destination flag as the A1, 19 row of kEveryReplyRows, so both paths
    // give the same result for one reply.
    const bool gnf = ((reply->m_attributes >> 19) & 1U) != 0;
    m_bits2 = static_cast<uint16_t>(gnf ? (m_bits2 | CTX2_SEND_INTL_NUMBERS_IN_GNF)
                                        : (m_bits2 & ~CTX2_SEND_INTL_NUMBERS_IN_GNF));
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId,
                   "EP Data: UserIsPhone=%d,  Send International Numbers in GNF=%d", m_bits.m_userIsPhone ? 1 : 0,
                   gnf ? 1 : 0);
}

// Returns true on failure and false on success. The caller's reply object receives the fetched
// data and can serve the other copy operations afterwards.
bool cSipContext::sipGetRegisteredAoR(const cUceSetup* setup, std::string& aor, uint32_t& attrs,
                                      XLA::XlaEpInfoReplyMsg& reply)
{
    const bool traced = isCallTraced();
    // Ids start at 1. On this exit and the next, aor and attrs are left untouched.
    if (setup == nullptr || setup->m_endPointId < 1)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1:sipGetRegisteredAoR(): Invalid m_endpointId=%d in UceSetupData",
                       setup != nullptr ? setup->m_endPointId : 0);
        return true;
    }
    if (getEPdataEPID(setup->m_endPointId, reply) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "EpId:%d, is not present in the XLA shared memory.",
                       setup->m_endPointId);
        return true;
    }
    aor.assign(reply.m_registeredAor, ::strnlen(reply.m_registeredAor, sizeof reply.m_registeredAor));
    attrs = reply.m_attributes;
    sipSetEndpointAttributes(reply);
    sipSetInterswitchEndpointAttributes(reply);
    // Tested last, so with an empty address of record the call fails although attrs and the
    // context flags have already been updated.
    if (aor.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "XLA shared memory returned no Alias or NULL pointer.");
        return true;
    }
    return false;
}
