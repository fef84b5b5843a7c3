// Code conversions and code texts of the provisioning records.
#include "XdmConvert.h"

#include <cstdio>
#include <cstring>

namespace
{
// Results are stored back into int16 fields: wrap modulo 65536.
int s16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The destination-type rule, shared by several code families.
int xlaDestinationRule(int m)
{
    // Codes -3 and -2 both become -3, -1 and 0 become -2, and 1 becomes -1. From 2 on the code
    // moves down by 2, so 2 gives 0 and 10 gives 8. The result no longer tells which code of a
    // folded pair came in.
    if (m == -3 || m == -2)
        return -3;
    if (m == -1 || m == 0)
        return -2;
    if (m == 1)
        return -1;
    // Wrapping shows only at the edge of the range: -32768 - 2 is -32770, which comes back as
    // 32766.
    return s16(m - 2);
}

// Reverses the rule above by picking one code of each folded pair: 0 goes to -2 and returns as -1,
// while 10 goes to 8 and returns as 10. Neither rule may run twice on one value, since 10 would go
// to 8 and then to 6.
int guiDestinationRule(int x)
{
    if (x == -3)
        return -3;
    if (x == -2)
        return -1;
    if (x == -1)
        return 1;
    return s16(x + 2);
}

// The modify-type rule (also the DN filter's).
int modifyRule(int v)
{
    // One rule serves both directions because a second pass changes nothing: -3, -1 and the codes
    // above 0 map to themselves. -2 is folded into -3 and 0 into -1, and neither is restored
    // later.
    if (v == -3 || v == -2)
        return -3;
    if (v == -1 || v == 0)
        return -1;
    return v;
}

// N comes from the table itself, so an entry added at the end widens the valid range without a
// change here.
template <int N>
const char* pick(const char* const (&texts)[N], int lowest, int v)
{
    const int i = v - lowest;
    // The position is the distance from the lowest code: in a table that starts at -3, code 0 is
    // at position 3. A code on either side of the table gives an empty text, not a null pointer.
    return i >= 0 && i < N ? texts[i] : "";
}
} // namespace

// The special codes -3 to -1 pass unchanged and the others move down by 1, so 1 becomes 0. Code 0
// becomes -1 and so joins a special code; it returns as -1.
int XlaEndpointType(const int16_t& m) { return m >= -3 && m <= -1 ? m : s16(m - 1); }
int GuiEndpointType(const int16_t& x) { return x >= -3 && x <= -1 ? x : s16(x + 1); }

// Bits 3 and 4 stay in place, bits 5 to 27 move up to 7 to 29, and the rest is dropped. For 0x38,
// the part 0x20 becomes 0x80 and 0x18 stays, which gives 0x98. The highest bit of the result is
// 29, so the cast back cannot turn it negative.
int32_t XlaEndpointAttributes(int32_t m)
{
    // Negative values leave whole; the masks would strip the sign and turn them into an ordinary
    // set of bits.
    if (m < 0)
        return m;
    return static_cast<int32_t>(((static_cast<uint32_t>(m) & 0x0FFFFFE0u) << 2) | (static_cast<uint32_t>(m) & 0x18u));
}

// Moves bits 7 to 29 back down by 2 and keeps bits 3 and 4, so 0x98 gives 0x38 again. Bits 5 and 6
// are dropped; the other direction leaves them clear for values that are not negative.
int32_t GuiEndpointAttributes(int32_t x)
{
    const uint32_t u = static_cast<uint32_t>(x);
    return static_cast<int32_t>(((u & 0x3FFFFF80u) >> 2) | (u & 0x18u));
}

// This family has the same numbers on both sides. The pair has the same form as the converting
// ones, so a caller needs no special case.
int XlaAliasType(const int16_t& m) { return m; }
int GuiAliasType(const int16_t& x) { return x; }
int XlaDestinationType(const int16_t& m) { return xlaDestinationRule(m); }
int GuiDestinationType(const int16_t& x) { return guiDestinationRule(x); }
int XlaDestinationService(const int16_t& m) { return m; }
int GuiDestinationService(const int16_t& x) { return x; }
int XlaRouteObjectType(const int16_t& m) { return xlaDestinationRule(m); }
int GuiRouteObjectType(const int16_t& x) { return guiDestinationRule(x); }
// Both directions fold 0 into -1, so a 0 does not survive either of them. The prefix table agrees
// by giving -1 and 0 the same text.
int XlaPrefixType(const int16_t& m) { return m == 0 ? -1 : m; }
int GuiPrefixType(const int16_t& x) { return x == 0 ? -1 : x; }
// A plain shift by 2 with no special codes: 1 becomes -1, the lowest code of the intercept table,
// and 2 becomes 0.
int XlaInterceptType(const int16_t& m) { return s16(m - 2); }
int GuiInterceptType(const int16_t& x) { return s16(x + 2); }

int XlaTreatmentType(const int16_t& m)
{
    // Only -3 and -2 share a result here; -1 and 0 stay apart as -2 and -1, and from 1 on the code
    // moves down by 1.
    if (m == -3 || m == -2)
        return -3;
    if (m == -1)
        return -2;
    if (m == 0)
        return -1;
    return s16(m - 1);
}

int GuiTreatmentType(const int16_t& x)
{
    if (x == -3)
        return -3;
    if (x == -2)
        return -1;
    if (x == -1)
        return 0;
    return s16(x + 1);
}

int XlaAccountAuth(const int16_t& m)
{
    // Two pairs fold: -2 and -1 give -2, 0 and 1 give -1. The next code, 2, becomes 1, so 0 does
    // not occur as a result.
    if (m == -3)
        return -3;
    if (m == -2 || m == -1)
        return -2;
    if (m == 0 || m == 1)
        return -1;
    return s16(m - 1);
}

int GuiAccountAuth(const int16_t& x)
{
    if (x == -3)
        return -3;
    if (x == -2)
        return -1;
    // 0 is taken like -1 although the other direction does not produce it; the two codes also
    // share a text in the account table.
    if (x == -1 || x == 0)
        return 1;
    return s16(x + 1);
}

int XlaEndpointTransport(const int16_t& m) { return m; }
int GuiEndpointTransport(const int16_t& x) { return x; }
// Both 0 and -1 end as -1 here, and the reverse turns -1 into 0, so a -1 that goes through both
// comes back as 0.
int XlaTrafficType(const int16_t& m) { return m == 0 ? -1 : m; }
int GuiTrafficType(const int16_t& x) { return x == -1 ? 0 : x; }

int XlaNatureOfAddress(const int16_t& m)
{
    // -2 and -1 share -2, 0 takes -1, and the other codes move down by 1: 4 becomes 3 and returns
    // as 4.
    if (m == -3)
        return -3;
    if (m == -2 || m == -1)
        return -2;
    if (m == 0)
        return -1;
    return s16(m - 1);
}

int GuiNatureOfAddress(const int16_t& x)
{
    // -2 stays -2, so a -1 that was folded into it does not come back as -1.
    if (x == -3 || x == -2)
        return x;
    if (x == -1)
        return 0;
    return s16(x + 1);
}

int XlaModifyType(const int16_t& m) { return modifyRule(m); }
int GuiModifyType(const int16_t& x) { return modifyRule(x); }
int XlaSignaling(const int16_t& m) { return xlaDestinationRule(m); }
int GuiSignaling(const int16_t& x) { return guiDestinationRule(x); }
int XlaBearer(const int16_t& m) { return xlaDestinationRule(m); }
int GuiBearer(const int16_t& x) { return guiDestinationRule(x); }
int XlaDestinationAttributes(const int16_t& m) { return m; }
int GuiDestinationAttributes(const int16_t& x) { return x; }
int XlaRouteListAttributes(const int16_t& m) { return m; }
int GuiRouteListAttributes(const int16_t& x) { return x; }
// The management day is an int32: the rule reads all its bits, and only
// the result is cut to 16 bits.
int XlaDay(const int32_t& m)
{
    // The tests see the full width. 65535 misses them all and ends as 65533, which is cut to -3;
    // cut to 16 bits first, it would be -1 and give -2.
    if (m == -3 || m == -2)
        return -3;
    if (m == -1 || m == 0)
        return -2;
    if (m == 1)
        return -1;
    // The unsigned subtraction keeps this step defined for the lowest int32 values, where a signed
    // m - 2 would overflow.
    return s16(static_cast<int>(static_cast<uint32_t>(m) - 2u));
}

// The day rule has the same steps as the destination rule, so the same reverse fits: 2 becomes 0,
// the code of SUNDAY, and returns as 2.
int GuiDay(const int16_t& x) { return guiDestinationRule(x); }
int XlaAttribute(const int16_t& m) { return s16(m - 1); }
int GuiAttribute(const int16_t& x) { return s16(x + 1); }
int XlaCommandActivate(const int16_t& m) { return m; }
int GuiCommandActivate(const int16_t& x) { return x; }
int XlaDnFilter(const int16_t& m) { return modifyRule(m); }
int GuiDnFilter(const int16_t& x) { return modifyRule(x); }

int32_t XlaOutDigitPulsing(const int32_t& m)
{
    // Three codes move along and the rest pass through. Each value is looked up once, so 32
    // becomes 0 and is not carried on to -1. An input of -2 also gives -2 and therefore returns as
    // -1.
    switch (m)
    {
    case 0: return -1;
    case 32: return 0;
    case -1: return -2;
    default: return m;
    }
}

int32_t GuiOutDigitPulsing(const int32_t& x)
{
    switch (x)
    {
    case -1: return 0;
    case 0: return 32;
    case -2: return -1;
    default: return x;
    }
}

int XlaCacSignaling(const int16_t& m) { return m; }
int XlaEndpointSrtpType(const int16_t& m) { return m; }

// size is the full size of the buffer, because a match zeroes all of it. strnlen stops at that
// size, so a name that fills the buffer without a closing NUL can still be compared.
void GuiDefaultName(char* name, const int16_t& size)
{
    static const char unassigned[] = "_Unassigned";
    if (name == nullptr || size <= 0)
        return;
    // The first min(length, 12) characters against "_Unassigned" and its NUL.
    const std::size_t length = ::strnlen(name, static_cast<std::size_t>(size));
    // "_Unassigned" has length 11 and matches over 11 bytes. "_Unassigned1" has length 12, so its
    // last character meets the NUL and the name stays. A shorter beginning such as "_Un" matches
    // over 3 bytes and is cleared too.
    const std::size_t n = length < sizeof(unassigned) ? length : sizeof(unassigned);
    if (std::memcmp(name, unassigned, n) == 0)
        std::memset(name, 0, static_cast<std::size_t>(size));
}

// ---- texts ------------------------------------------------------------------------

// Each table from the lowest valid value of its code family.
const char* const XdmEndpointTypeList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "H323_TERMINAL", "H323_GATEWAY", "H323_MCU", "SIP"};
// The position alone fixes the code, so the VOID entries are place holders that must not be
// removed. DATA_PARTY_NUM is at position 13 and therefore has code 10.
const char* const XdmAliasTypeList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "EMAIL_ID", "URL_ID", "H323_ID", "RESERVED", "VOID", "VOID", "VOID", "VOID",
    "VOID", "VOID", "DATA_PARTY_NUM", "TELEX_PARTY_NUM", "NATL_STD_PARTY_NUM", "VOID", "VOID", "VOID", "VOID", "VOID",
    "VOID", "VOID", "E164", "PUBLIC_PARTY_NUM_UNKNOWN", "PUBLIC_PARTY_NUM_INTL", "PUBLIC_PARTY_NUM_NATL",
    "PUBLIC_PARTY_NUM_SUBS", "PUBLIC_PARTY_NUM_NW", "PUBLIC_PARTY_NUM_ABBR", "VOID", "VOID", "VOID",
    "PRIVATE_PARTY_NUM_UNKNOWN", "PRIVATE_PARTY_NUM_L2_REGION", "PRIVATE_PARTY_NUM_L1_REGION", "PRIVATE_PARTY_NUM_PISN",
    "PRIVATE_PARTY_NUM_LOCAL", "PRIVATE_PARTY_NUM_ABBR", "VOID", "VOID", "VOID", "VOID", "SIP_URL"};
// Laid out for codes on the Xla side: XlaDestinationType turns 2 into 0, which is
// TRUNK_DESTINATION, and 10 into 8, which is LINE.
const char* const XdmDestinationTypeList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "TRUNK_DESTINATION", "GATEWAY", "GATEKEEPER", "GENERIC_DEST", "ENDPOINT",
    "SERVICE", "VOID", "SUBSCRIBER", "LINE", "TRUNK_CIRCUIT", "MEDIA_GATEWAY", "VACANT", "HOME_DN", "DN_DISCONNECT",
    "ENUM", "INTERCEPT", "INVALID_CODE", "TIME_DEST", "E164_DEST", "NUMBER_PLAN", "HOME_EXTENSION", "HOME_LOCATION",
    "CALLING_LOCATION", "ORIG_DEST_CARRIER", "ORIG_DEST_MS", "CARRDEST", "PRFX_DEST", "CODE_INDEX", "BG_NUMBER_PLAN",
    "NEW_CODE", "CODE_PROCESSING", "PROFILE_ONLY", "LOCAL_TOLL", "FALLBACK_TO_NP"};
const char* const XdmDestinationServiceList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "UNSPECIFIED", "DN_SERVICE", "PREFIX_SERVICE", "VOID", "TONE", "VOID", "VOID",
    "VOID", "UNRESTRICTED"};
const char* const XdmRouteObjectTypeList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "TRUNK_GROUP", "GATEWAY", "GATEKEEPER", "VOID", "SIP_ENDPOINT", "MEDIA_GATEWAY",
    "EGRESS_VIRTUAL_TRUNK_GROUP", "OPERATOR_ENUM"};
const char* const XdmPrefixTypeList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "UNASSIGNED", "OPTR_0PLUS", "OPTR_0", "OPTR_00", "INTERNATIONAL_OPTR",
    "INTERNATIONAL_DDD", "DDD", "NP", "FGPD", "VSC", "SC", "CAC", "CAC_HOME", "SVC", "CANCEL_CARR", "INTERNATIONAL",
    "NATIONAL", "INVALID_CODE", "EXT", "OFF_NET_AC", "ON_NET_AC", "FACILITY_AC", "ATTENDANT_AC", "NO_IN_TRIGG",
    "HOME_NRN", "SAT_AVOID", "CIRCUIT_SWITCHED_DATA", "HOTLINE_VOICE_GRADE", "HOTLINE_DATA_GRADE"};
const char* const XdmInterceptTypeList[] = {
    "NONE", "ALL", "ABSTRACT", "CONCRETE", "SYSTEM_DEFINED", "USER_DEFINED", "MAY_BE_DEFAULT", "NOT_DEFAULT"};
const char* const XdmTreatmentTypeList[] = {"IGNORED", "UNUSED", "UNASSIGNED", "TONE", "ANNOUNCE", "RELEASE_CALL"};
const char* const XdmEndpointStateList[] = {"UNASSIGNED", "ACTIVE", "BLOCKED_NEW", "BLOCKED_ALL"};
const char* const XdmAuthGrantedList[] = {"UNASSIGNED", "NEITHER_SIDE", "A_SIDE", "B_SIDE", "BOTH_SIDES"};
const char* const XdmRrqStateList[] = {"UNASSIGNED", "UNREGISTERED", "REGISTERED"};
const char* const XdmRrqTypeList[] = {"UNASSIGNED", "STATIC", "DYNAMIC_PORT", "DYNAMIC"};
const char* const XdmAccountAuthList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "UNASSIGNED", "SUBSCRIBER_BASED", "ENDPOINT_BASED", "PREAUTH_NO_SERVICES",
    "PARENT_BASED"};
// Read by fixed position and not through pick, so SERVER_FAILOVER_UNKNOWN has to stay third.
const char* const XdmEndpointServerFailoverList[] = {
    "SERVER_FAILOVER_OFF", "SERVER_FAILOVER_ON", "SERVER_FAILOVER_UNKNOWN"};
const char* const XdmEndpointKeysetUseList[] = {"NON_KEYSET", "KEYSET_PRIMARY", "KEYSET_PHANTOM", "KEYSET_SECONDARY"};
const char* const XdmEndpointResourceMgmtList[] = {"NONE", "PCMM", "UNKNOWN"};
// The position is a set of three bits: 1 for AUDIO, 2 for VIDEO and 4 for IM. Position 3 is
// therefore AUDIO|VIDEO.
const char* const XdmEndpointContactMediaTypeList[] = {
    "NONE", "AUDIO", "VIDEO", "AUDIO|VIDEO", "IM", "AUDIO|IM", "VIDEO|IM", "ALL"};
const char* const XdmNatureOfAddressList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "UNKNOWN", "SUBSCRIBER", "NATIONAL", "INTERNATIONAL", "LOCAL_ROUTING_NUMBER",
    "NW", "PREFIX_BASED", "NO_DN", "TEST", "NRN_CPN", "NRN_NSN", "VOID", "VOID", "VOID", "VOID", "VOID", "VOID", "VOID",
    "VOID", "VOID", "VOID", "L0", "L1", "L2", "EXT", "PREFIX_BASED_NO_TNS", "CALLING_LOCATION", "CODE_INDEX", "VOID",
    "VOID", "APP_SERVER"};
const char* const XdmSignalingTypeList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "OBSOLETE", "OBSOLETE", "MGCP", "OBSOLETE", "SIP", "OBSOLETE", "OBSOLETE",
    "SIPQ"};
const char* const XdmBearerCapabilityList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "SPEECH", "AUDIO", "DATA64KB", "RATE_ADAPTED", "64KB_PREFERRED"};
// After UNASSIGNED at -1, bit 0 of the code is mediaServer and bit 1 is enRrt, so code 2 reads
// enRrt:YES|mediaServer_NO.
const char* const XdmDestinationAttributesList[] = {
    "UNASSIGNED", "enRrt:NO|mediaServer_NO", "enRrt:NO|mediaServer_YES", "enRrt:YES|mediaServer_NO",
    "enRrt:YES|mediaServer_YES"};
const char* const XdmDayScheduleList[] = {
    "IGNORED", "UNUSED", "UNASSIGNED", "SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
const char* const XdmAnnounceAttributeList[] = {"UNASSIGNED", "NO", "YES"};
const char* const XdmCommandActivateList[] = {"UNASSIGNED", "NO", "YES"};
// Both codes of each pair folded by modifyRule have an entry with the same text, so -2 or 0 reads
// the same before and after that conversion.
const char* const XdmDnFilterList[] = {
    "IGNORED", "IGNORED", "UNUSED", "UNUSED", "UNASSIGNED", "ALL", "HOME_DN", "NO_HOME_DN", "DN_CODE_REFERENCE",
    "NO_DN_CODE_REFERENCE", "VACANT", "NOT_VACANT"};
const char* const XdmCacSignalingList[] = {"IGNORED", "UNUSED", "VOID", "UNASSIGNED", "CONCATENATED_NOTNS", "TNS_ONLY"};
const char* const XdmSipReasonType[] = {"UNDEFINED", "Q850", "SIP", "PREDEFINED", "USER_DEFINED"};
const char* const XdmEndpointSrtpTypeList[] = {"UNDEFINED", "AUTOMATIC", "ON", "OFF"};
const char* const XdmEndpointNNITypeList[] = {
    "UNUSED", "UNDEFINED", "TESSALINE_VOICE", "KORVANET", "PSTN_GATEWAY", "OTHER"};

// After UNASSIGNED at -1 the entries count up in binary from 0 to 31: pri is bit 0, pAC bit 1, pCC
// bit 2, enRrt bit 3 and enRrtMod bit 4. Code 5 thus has pCC and pri at YES. Reordering entries
// would silently give codes the wrong flags.
const char* const XdmRouteListAttributesList[] = {
    "UNASSIGNED", "enRrtMod:NO|enRrt:NO|pCC:NO|pAC:NO|pri:NO", "enRrtMod:NO|enRrt:NO|pCC:NO|pAC:NO|pri:YES",
    "enRrtMod:NO|enRrt:NO|pCC:NO|pAC:YES|pri:NO", "enRrtMod:NO|enRrt:NO|pCC:NO|pAC:YES|pri:YES",
    "enRrtMod:NO|enRrt:NO|pCC:YES|pAC:NO|pri:NO", "enRrtMod:NO|enRrt:NO|pCC:YES|pAC:NO|pri:YES",
    "enRrtMod:NO|enRrt:NO|pCC:YES|pAC:YES|pri:NO", "enRrtMod:NO|enRrt:NO|pCC:YES|pAC:YES|pri:YES",
    "enRrtMod:NO|enRrt:YES|pCC:NO|pAC:NO|pri:NO", "enRrtMod:NO|enRrt:YES|pCC:NO|pAC:NO|pri:YES",
    "enRrtMod:NO|enRrt:YES|pCC:NO|pAC:YES|pri:NO", "enRrtMod:NO|enRrt:YES|pCC:NO|pAC:YES|pri:YES",
    "enRrtMod:NO|enRrt:YES|pCC:YES|pAC:NO|pri:NO", "enRrtMod:NO|enRrt:YES|pCC:YES|pAC:NO|pri:YES",
    "enRrtMod:NO|enRrt:YES|pCC:YES|pAC:YES|pri:NO", "enRrtMod:NO|enRrt:YES|pCC:YES|pAC:YES|pri:YES",
    "enRrtMod:YES|enRrt:NO|pCC:NO|pAC:NO|pri:NO", "enRrtMod:YES|enRrt:NO|pCC:NO|pAC:NO|pri:YES",
    "enRrtMod:YES|enRrt:NO|pCC:NO|pAC:YES|pri:NO", "enRrtMod:YES|enRrt:NO|pCC:NO|pAC:YES|pri:YES",
    "enRrtMod:YES|enRrt:NO|pCC:YES|pAC:NO|pri:NO", "enRrtMod:YES|enRrt:NO|pCC:YES|pAC:NO|pri:YES",
    "enRrtMod:YES|enRrt:NO|pCC:YES|pAC:YES|pri:NO", "enRrtMod:YES|enRrt:NO|pCC:YES|pAC:YES|pri:YES",
    "enRrtMod:YES|enRrt:YES|pCC:NO|pAC:NO|pri:NO", "enRrtMod:YES|enRrt:YES|pCC:NO|pAC:NO|pri:YES",
    "enRrtMod:YES|enRrt:YES|pCC:NO|pAC:YES|pri:NO", "enRrtMod:YES|enRrt:YES|pCC:NO|pAC:YES|pri:YES",
    "enRrtMod:YES|enRrt:YES|pCC:YES|pAC:NO|pri:NO", "enRrtMod:YES|enRrt:YES|pCC:YES|pAC:NO|pri:YES",
    "enRrtMod:YES|enRrt:YES|pCC:YES|pAC:YES|pri:NO", "enRrtMod:YES|enRrt:YES|pCC:YES|pAC:YES|pri:YES"};

// The table ends at code 3, so 98 needs its own test before the lookup.
const char* StrEndpointType(const int16_t& v) { return v == 98 ? "H323_ALL" : pick(XdmEndpointTypeList, -3, v); }
const char* StrAliasType(const int16_t& v) { return pick(XdmAliasTypeList, -3, v); }
const char* StrDestinationType(const int16_t& v) { return pick(XdmDestinationTypeList, -3, v); }
const char* StrDestinationService(const int16_t& v) { return pick(XdmDestinationServiceList, -3, v); }
const char* StrRouteObjectType(const int16_t& v) { return pick(XdmRouteObjectTypeList, -3, v); }
const char* StrPrefixType(const int16_t& v) { return pick(XdmPrefixTypeList, -3, v); }
// The lowest code passed to pick must be that of the table's first entry, here -1. A wrong number
// shifts each text without an error.
const char* StrInterceptType(const int16_t& v) { return pick(XdmInterceptTypeList, -1, v); }
const char* StrTreatmentType(const int16_t& v) { return pick(XdmTreatmentTypeList, -3, v); }
const char* StrEndpointState(const int16_t& v) { return pick(XdmEndpointStateList, 0, v); }
const char* StrAuthGranted(const int16_t& v) { return pick(XdmAuthGrantedList, 0, v); }
const char* StrRrqState(const int16_t& v) { return pick(XdmRrqStateList, 0, v); }
const char* StrRrqType(const int16_t& v) { return pick(XdmRrqTypeList, 0, v); }
const char* StrAccountAuth(const int16_t& v) { return pick(XdmAccountAuthList, -3, v); }

const char* StrEndpointTransport(int16_t v)
{
    if (v >= -3 && v <= 0)
        return "UNASSIGNED";
    // The named codes are powers of two, so a switch is used and a sum such as 3 gives UNKNOWN.
    switch (v)
    {
    case 1: return "UDP";
    case 2: return "TCP";
    case 4: return "TLS";
    case 8: return "MTLS";
    default: return "UNKNOWN";
    }
}

const char* StrEndpointServerFailover(const int16_t& v)
{
    return XdmEndpointServerFailoverList[v == 0 ? 0 : v == 1 ? 1 : 2];
}

const char* StrEndpointKeysetUse(const int16_t& v) { return pick(XdmEndpointKeysetUseList, 0, v); }
const char* StrEndpointResourceMgmt(const int16_t& v)
{
    // Codes other than -1 and 0 read UNKNOWN, those below -1 included, so this lookup has no empty
    // result.
    return XdmEndpointResourceMgmtList[v == -1 ? 0 : v == 0 ? 1 : 2];
}

const char* StrEndpointContactMediaType(const int16_t& v)
{
    // Only bits 3 to 5 may be set. A negative code has bit 15 set and is turned away here, which
    // keeps the position below within 0 to 7: 24 gives 3, AUDIO|VIDEO.
    if ((static_cast<uint16_t>(v) & ~0x38u) != 0)
        return "";
    return XdmEndpointContactMediaTypeList[(v & 0x38) >> 3];
}

const char* StrNatureOfAddress(const int16_t& v) { return pick(XdmNatureOfAddressList, -3, v); }
const char* StrSignaling(const int16_t& v) { return pick(XdmSignalingTypeList, -3, v); }
const char* StrBearer(const int16_t& v) { return pick(XdmBearerCapabilityList, -3, v); }

const char* StrRouteListAttributes(const int16_t& v) { return pick(XdmRouteListAttributesList, -1, v); }

const char* StrDestinationAttributes(const int16_t& v) { return pick(XdmDestinationAttributesList, -1, v); }
const char* StrDay(const int16_t& v) { return pick(XdmDayScheduleList, -3, v); }
const char* StrAttribute(const int16_t& v) { return pick(XdmAnnounceAttributeList, -1, v); }
const char* StrCommandActivate(const int16_t& v) { return pick(XdmCommandActivateList, -1, v); }
const char* StrDnFilter(const int16_t& v) { return pick(XdmDnFilterList, -3, v); }
const char* StrCacSignaling(const int16_t& v) { return pick(XdmCacSignalingList, -3, v); }
const char* StrSipReasonType(int32_t v) { return pick(XdmSipReasonType, 0, v); }
const char* StrEndpointSrtpType(const int16_t& v) { return pick(XdmEndpointSrtpTypeList, -1, v); }
const char* StrEndpointNNIType(const int16_t& v) { return pick(XdmEndpointNNITypeList, -2, v); }
