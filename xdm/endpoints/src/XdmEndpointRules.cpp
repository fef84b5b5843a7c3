// The endpoint model's rules: the checks of single field values and the
// create rules in their order (the first failure ends the check with its
// reply text; nothing is written).
#include "XdmEndpointModel.h"

#include "OpLog.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointAliasModel.h"
#include "XdmEndpointReply.h"
#include "XdmPlatform.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Decides whether an endpoint command's field values may stand, and refuses with a result code
// plus, in nearly every case, a reply text in m_reply. The small checks at the top test one value
// or a pair of values, and many take a strictness that separates a create from other commands.
// validateCreate runs them in a fixed order and then passes through validateStates,
// validateSessionsAndAttributes, validateServices and validateMedia, stopping at the first result
// that is not success. These parts share the object's members, and the DOMAIN rule overwrites port
// and transport midway, so moving a check can change what it sees. validatePropagate stands apart
// and judges who sent a change rather than its field values.
constexpr int32_t rulesKAttrSipQ = 0x200;

// Bit numbers count from zero, so rulesBit(word, 9) tests 0x200, the same bit as rulesKAttrSipQ.
bool rulesBit(int32_t word, int n) { return (word & (1 << n)) != 0; }
const char* rulesEndpointKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT); }

// One table serves both the operational and the administrative state, as both are two-bit fields
// with the same four values. The range test guards the array index, so an odd value yields a word
// instead of a read past the table.
const char* rulesStateText(int value)
{
    static const char* const kTexts[] = {"UNASSIGNED", "ACTIVE", "BLOCKED_NEW", "BLOCKED_ALL"};
    return value >= 0 && value <= 3 ? kTexts[value] : "UNKNOWN";
}
// "UNKNOWN" is both the text of value 3 and the fallback, so a reply showing it does not tell the
// two apart.
const char* rulesRrqStateText(int value)
{
    static const char* const kTexts[] = {"UNASSIGNED", "UNREGISTERED", "REGISTERED", "UNKNOWN"};
    return value >= 0 && value <= 3 ? kTexts[value] : "UNKNOWN";
}
const char* rulesRrqTypeText(int value)
{
    static const char* const kTexts[] = {"UNASSIGNED", "STATIC", "DYNAMIC_PORT", "DYNAMIC"};
    return value >= 0 && value <= 3 ? kTexts[value] : "UNKNOWN";
}
// The field behind this is three bits wide but has five texts, so 5, 6 and 7 fall to "UNKNOWN".
// Those are the values validateAuthGranted refuses.
const char* rulesAuthGrantedText(int value)
{
    static const char* const kTexts[] = {"UNASSIGNED", "NEITHER_SIDE", "A_SIDE", "B_SIDE", "BOTH_SIDES"};
    return value >= 0 && value <= 4 ? kTexts[value] : "UNKNOWN";
}
// The named values are single bits (1, 2, 4, 8), not a running count. Anything else, 0 and
// negatives included, reads "UNASSIGNED".
const char* rulesTransportText(int value)
{
    switch (value)
    {
    case 1: return "UDP";
    case 2: return "TCP";
    case 4: return "TLS";
    case 8: return "MTLS";
    default: return "UNASSIGNED";
    }
}
// Two of these values carry rules: -2 is the one validateEndpointNNIType accepts for
// subscriber-based endpoints, and 2 is the one validateServices requires before a provider name
// may be set.
const char* rulesNniText(int value)
{
    switch (value)
    {
    case -2: return "UNUSED";
    case -1: return "UNDEFINED";
    case 0: return "TESSALINE_VOICE";
    case 1: return "KORVANET";
    case 2: return "PSTN_GATEWAY";
    case 3: return "OTHER";
    default: return "UNKNOWN";
    }
}
// validateCreate also uses these words for m_srtpSdes and m_anatSupport, so a text changed here
// shows up in the refusals of three fields.
const char* rulesSrtpText(int value)
{
    switch (value)
    {
    case -1: return "UNASSIGNED";
    case 0: return "AUTOMATIC";
    case 1: return "ON";
    case 2: return "OFF";
    default: return "UNKNOWN";
    }
}
} // namespace

// ------------------------------------------------------------ single values

bool XdmEndpoint::validateType(int32_t type, int strictness)
{
    // Strictness works the same way in most checks here: XDM_ALLOW_DEFAULT additionally admits the
    // negative or zero values that a strict check refuses. For the type, strict means TYPE_SIP
    // alone, while lenient adds -3 to -1.
    return type == TYPE_SIP || (strictness == XDM_ALLOW_DEFAULT && type >= -3 && type <= -1);
}

bool XdmEndpoint::validateOperState(uint16_t state, int strictness)
{
    // The state word packs five fields: bits 9-10 operational state, 7-8 administrative state, 4-6
    // granted authorisation, 2-3 registration state, 0-1 registration type. For example 0x295
    // holds 1 in each of them: ACTIVE, ACTIVE, NEITHER_SIDE, UNREGISTERED, STATIC.
    const int v = (state >> 9) & 0x3;
    return strictness == XDM_ALLOW_DEFAULT || (v >= 1 && v <= 3);
}

bool XdmEndpoint::validateAdminState(uint16_t state, int strictness)
{
    const int v = (state >> 7) & 0x3;
    // Two bits cannot exceed 3, so the strict test comes down to refusing 0, the unassigned value.
    return strictness == XDM_ALLOW_DEFAULT || (v >= 1 && v <= 3);
}

// Strictness plays no part: 0 to 4 pass for any command, and the remaining three-bit values 5 to 7
// are refused.
bool XdmEndpoint::validateAuthGranted(uint16_t state, int /*strictness*/) { return ((state >> 4) & 0x7) <= 4; }

bool XdmEndpoint::validateRrqState(uint16_t state, int strictness)
{
    const int v = (state >> 2) & 0x3;
    // Value 3 is refused even in lenient mode, unlike in the operational and administrative
    // checks, which let anything through there.
    return v == 1 || v == 2 || (strictness == XDM_ALLOW_DEFAULT && v == 0);
}

bool XdmEndpoint::validateRrqState(uint16_t state, int32_t type, int strictness)
{
    // The state value is judged by itself first; the type matters only once the value is known to
    // be acceptable.
    if (!validateRrqState(state, strictness))
        return false;
    if (((state >> 2) & 0x3) != XDM_RRQ_STATE_REGISTERED)
        return true;
    // A registered state needs a SIP endpoint. In lenient mode type -1 passes too, but not -2 or
    // -3, although validateType accepts those.
    return type == TYPE_SIP || (strictness == XDM_ALLOW_DEFAULT && type == -1);
}

bool XdmEndpoint::validateRrqType(uint16_t state, int strictness)
{
    const int v = state & 0x3;
    return strictness == XDM_ALLOW_DEFAULT || (v >= 1 && v <= 3);
}

bool XdmEndpoint::validateTimeToLive(int32_t /*timeToLive*/, int32_t type, int strictness)
{
    return strictness == XDM_ALLOW_DEFAULT || !h323Endpoint(type);
}

bool XdmEndpoint::validateSrtpType(int32_t value, int strictness)
{
    // -1 is the unassigned value, so it passes only where a command may leave the field out; 0 to
    // 2 pass for any command.
    return (value >= 0 && value <= 2) || (strictness == XDM_ALLOW_DEFAULT && value == -1);
}

bool XdmEndpoint::validateAccountProfile(int32_t accountAuth, int32_t profileId, const AucString& profileName,
                                         int strictness)
{
    // With 1 to 3 the profile id and name are not looked at here. With 4 both must be absent, so a
    // profile id of 7 next to 4 is refused. Zero is refused in both modes, and negatives pass in
    // lenient mode only.
    if (accountAuth >= 1 && accountAuth <= 3)
        return true;
    if (accountAuth == 4)
        return profileId == 0 && profileName.length() == 0;
    return accountAuth < 0 && strictness == XDM_ALLOW_DEFAULT;
}

bool XdmEndpoint::validateTransport(int32_t transport, int32_t type, int strictness)
{
    const bool allow = strictness == XDM_ALLOW_DEFAULT;
    if (type == TYPE_SIP)
        return (transport >= 0 && transport <= 8) || (allow && transport < 0);
    // Outside SIP the transport has to be 0. In lenient mode a negative type lets any transport
    // pass, since the command then does not say which type it should be measured against.
    return transport == 0 || (allow && (transport < 0 || type < 0));
}

bool XdmEndpoint::validateAttributes(int32_t attributes, int32_t allowed, int32_t type, int strictness)
{
    if (type != TYPE_SIP)
        return attributes == 0;
    // Any bit outside the allowed mask refuses the word. With the mask 0x3FFFFF98, 0x200 passes
    // but 0x20 does not, because bit 5 is missing from the mask. The value -1 has all bits set and
    // would fail the mask, so lenient mode has to admit it by a separate test.
    return (attributes & ~allowed) == 0 || (strictness == XDM_ALLOW_DEFAULT && attributes == -1);
}

bool XdmEndpoint::validateServerFailover(int32_t serverFailover, int32_t type, int32_t keysetUse)
{
    // validateSessionsAndAttributes passes rrqType() as the third argument, so the limit to 0 or 1
    // applies to SIP endpoints whose registration type is 1. For others the failover value is not
    // examined.
    if (type == TYPE_SIP && keysetUse == 1)
        return serverFailover == 0 || serverFailover == 1;
    return true;
}

bool XdmEndpoint::validateKeysetType(int32_t type, int32_t keysetUse)
{
    if (type == TYPE_SIP)
        return keysetUse >= 0 && keysetUse <= 2;
    // Types other than SIP, negative ones included, must leave the keyset use at 0.
    return keysetUse == 0;
}

bool XdmEndpoint::validateSipProxy(int32_t attributes2, int32_t accountAuth)
{
    // Only the pairing is barred: the proxy bit passes with other authorisations, and
    // subscriber-based authorisation passes without the bit.
    return !((attributes2 & ATTR2_PROXY) != 0 && accountAuth == AUTH_SUBSCRIBER_BASED);
}

bool XdmEndpoint::validateAssociatedServer(int32_t attributes2, int32_t accountAuth) const
{
    return !((attributes2 & ATTR2_ASSOCIATED_SERVER) != 0 && accountAuth == AUTH_SUBSCRIBER_BASED);
}

bool XdmEndpoint::validateVip(int32_t accountAuth, int32_t vip, int strictness)
{
    if (accountAuth == AUTH_SUBSCRIBER_BASED)
        return vip == 0 || vip == 1 || (strictness == XDM_ALLOW_DEFAULT && vip == -1);
    // For other authorisations the value must be exactly 0. The lenient -1 is not accepted on this
    // path.
    return vip == 0;
}

bool XdmEndpoint::validateEndpointNNIType(int32_t nniType, int32_t accountAuth)
{
    // Subscriber-based endpoints accept just -2, the "UNUSED" value; other authorisations take any
    // number, as the range is not tested here.
    if (accountAuth != AUTH_SUBSCRIBER_BASED || nniType == -2)
        return true;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Account Auth= %d, epNNIType= %d", "XdmEndpoint::validateEndpointNNIType",
                     __LINE__, static_cast<int>(accountAuth), static_cast<int>(nniType));
    return false;
}

XdmCatalogEnum XdmEndpoint::validateDnsSrv(int32_t accountAuth, int32_t dnsSrv, const AucString& address,
                                           int strictness)
{
    // Unary minus on an AucString yields its text in the form that %s and the const char*
    // parameters take; it is used that way throughout these rules.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> accAuth=%d, dnsSrv=%d, address=%s", "XdmEndpoint::validateDnsSrv",
                     __LINE__, static_cast<int>(accountAuth), static_cast<int>(dnsSrv), -address);
    // Tested before the range so that a subscriber-based endpoint asking for 1 gets the more
    // specific code. No reply text is written here: validateServices compares the result with 276
    // and 274 and writes it. Another code added here would pass unnoticed there until it is
    // handled too.
    if (accountAuth == AUTH_SUBSCRIBER_BASED && dnsSrv == 1)
        return xdmResult(276);
    if (dnsSrv < -1 || dnsSrv > 1 || (dnsSrv == -1 && strictness != XDM_ALLOW_DEFAULT))
        return xdmResult(274);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::validateAddresses(XdmPlatform& /*platform*/, int strictness)
{
    const char* fn = "XdmEndpoint::validateAddresses";
    // Addresses are judged for SIP endpoints only; other types pass whatever they hold.
    if (m_type != TYPE_SIP)
        return XDM_CAT_SUCCESS;
    // Works out how strict to be with the first address. The caller's strictness remains for cases
    // the chain below does not name, such as a static endpoint that is not registered.
    int first = strictness;
    // This condition has to come before the dynamic one. A dynamic endpoint may normally omit its
    // address, but once a second address and port are given, say with port 5060, the first address
    // becomes mandatory as well.
    if ((rrqType() == XDM_RRQ_TYPE_STATIC && rrqState() == XDM_RRQ_STATE_REGISTERED) ||
        (m_address2.length() > 0 && m_port2 > 0))
        first = XDM_NO_DEFAULT;
    else if (rrqType() == XDM_RRQ_TYPE_DYNAMIC)
        first = XDM_ALLOW_DEFAULT;
    else if (rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT)
        first = XDM_NO_DEFAULT;
    // xdmEndpointRefuse takes the result code and the message number as separate arguments: here
    // 37 goes with message 1079. Keep both in step when copying a refusal.
    if (!validateAddress(getAddress(), m_port, true, first))
        return traceReply(fn, xdmEndpointRefuse(m_reply, fn, xdmResult(37), 1079, getAddress(),
                                                static_cast<int>(m_port), getIdentifier()),
                          false);
    // The second address is always checked leniently, so the command's strictness does not make it
    // mandatory.
    if (!validateAddress(-m_address2, m_port2, true, XDM_ALLOW_DEFAULT))
        return traceReply(fn, xdmEndpointRefuse(m_reply, fn, xdmResult(37), 1079, -m_address2,
                                                static_cast<int>(m_port2), getIdentifier()),
                          false);
    return XDM_CAT_SUCCESS;
}

bool XdmEndpoint::validateMgmtIpAddress(const AucString& address)
{
    // The lenient setting is fixed, so a create is no stricter about the management address than a
    // change.
    return validateIp(-address, true, XDM_ALLOW_DEFAULT);
}

bool XdmEndpoint::validateIceSupport(int32_t value)
{
    const char* fn = "XdmEndpoint::validateIceSupport";
    // The SIP-Q test must come first: a static SIP-Q endpoint would otherwise reach the static
    // rule, which also accepts 2 (OFF), while SIP-Q permits only 1 (ON).
    if ((m_attributes & rulesKAttrSipQ) != 0)
    {
        if (value == 1)
            return true;
        xdmEndpointRefuse(m_reply, fn, xdmResult(1279), 1279, "ON");
        return false;
    }
    // Static endpoints lose 0 (AUTO), which remains available to the other registration types
    // below.
    if (rrqType() == XDM_RRQ_TYPE_STATIC)
    {
        if (value == 1 || value == 2)
            return true;
        xdmEndpointRefuse(m_reply, fn, xdmResult(1278), 1278, "ON, OFF");
        return false;
    }
    if (value >= 0 && value <= 2)
        return true;
    xdmEndpointRefuse(m_reply, fn, xdmResult(1277), 1277, rulesEndpointKeyword(), "AUTO, ON, OFF");
    return false;
}

bool XdmEndpoint::validateDtlsSupport(int32_t value)
{
    const char* fn = "XdmEndpoint::validateDtlsSupport";
    // SIP-Q and static endpoints share one rule, ON or OFF but not AUTO, and differ only in the
    // message. When both apply, the SIP-Q message 1292 is chosen.
    if ((m_attributes & rulesKAttrSipQ) != 0 || rrqType() == XDM_RRQ_TYPE_STATIC)
    {
        if (value == 1 || value == 2)
            return true;
        const int catalog = (m_attributes & rulesKAttrSipQ) != 0 ? 1292 : 1291;
        xdmEndpointRefuse(m_reply, fn, xdmResult(catalog), catalog, "ON, OFF");
        return false;
    }
    if (value >= 0 && value <= 2)
        return true;
    xdmEndpointRefuse(m_reply, fn, xdmResult(1290), 1290, rulesEndpointKeyword(), "AUTO, ON, OFF");
    return false;
}

bool XdmEndpoint::validateAeiSupport()
{
    // A negative value counts as not given and passes. Zero counts as given, so 0 on a static
    // endpoint is refused just like 1.
    if (m_aeiSupport < 0 || (rrqType() == XDM_RRQ_TYPE_DYNAMIC && m_accountAuth == AUTH_SUBSCRIBER_BASED))
        return true;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> rrqType: %d - accountAuth: %d", "XdmEndpoint::validateAeiSupport",
                     __LINE__, static_cast<int>(rrqType()), static_cast<int>(m_accountAuth));
    xdmCatalogReply(m_reply, 1289);
    return false;
}

XdmCatalogEnum XdmEndpoint::validateSipUaForkingSupport(int32_t value)
{
    const char* fn = "XdmEndpoint::validateSipUaForkingSupport";
    // The values follow the order of the words in the last message: 0 AUTO, 1 FULL, 2 NONE, 3
    // DISABLED. SIP-Q takes 2 or 3, static takes 1 to 3, the rest 0 to 3. SIP-Q is tested first
    // because the static rule would let FULL through.
    if ((m_attributes & rulesKAttrSipQ) != 0)
        return value == 2 || value == 3 ? XDM_CAT_SUCCESS
                                        : xdmEndpointRefuse(m_reply, fn, xdmResult(1295), 1295, "NONE, DISABLED");
    if (rrqType() == XDM_RRQ_TYPE_STATIC)
        return value >= 1 && value <= 3
                   ? XDM_CAT_SUCCESS
                   : xdmEndpointRefuse(m_reply, fn, xdmResult(1294), 1294, "FULL, NONE, DISABLED");
    return value >= 0 && value <= 3 ? XDM_CAT_SUCCESS
                                    : xdmEndpointRefuse(m_reply, fn, xdmResult(1293), 1293, rulesEndpointKeyword(),
                                                        "AUTO, FULL, NONE, DISABLED");
}

XdmCatalogEnum XdmEndpoint::validateSrtpMode(int32_t value)
{
    const char* fn = "XdmEndpoint::validateSrtpMode";
    // By the order of the words, 0 is AUTO, 1 ENABLED, 2 and 3 the one-line and two-line modes, 4
    // SRTP_ONLY and 5 DISABLED. Static endpoints may not use AUTO. There is no strictness, so a
    // negative mode is refused on changes as well as on creates.
    if (rrqType() == XDM_RRQ_TYPE_STATIC)
        return value >= 1 && value <= 5 ? XDM_CAT_SUCCESS
                                        : xdmEndpointRefuse(m_reply, fn, xdmResult(289), 289,
                                                            "ENABLED, 1_M_LINE, 2_M_LINE, SRTP_ONLY, DISABLED");
    return value >= 0 && value <= 5
               ? XDM_CAT_SUCCESS
               : xdmEndpointRefuse(m_reply, fn, xdmResult(290), 290, rulesEndpointKeyword(),
                                   "AUTO, ENABLED, 1_M_LINE, 2_M_LINE, SRTP_ONLY, DISABLED");
}

// ------------------------------------------------------------ create rules

XdmCatalogEnum XdmEndpoint::validatePropagate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    // A partner node's change comes only from the same provisioning process
    // there: anything else could rewrite this node's translation data.
    if (platform.fromPartnerPeer())
    {
        // The class the endpoint's calls translate in comes from the
        // profile the row names, as this node's profile data holds it.
        m_profileClass = getSubCommand() == XDM_COMMAND_REMOVE
                             ? sProfileClass{}
                             : readProfileClass(platform, database, m_xlaEndpoint.m_data.m_epProfileId);
        // m_profileClass is filled before success is returned, so whatever runs after this check
        // finds it set. A remove leaves it value-initialised and reads no profile.
        return XDM_CAT_SUCCESS;
    }
    const VytComMsgInfo_t& sender = platform.lastSender();
    // The sender name is a fixed-size array that may fill its whole length without a terminator.
    // strnlen bounds the read, and the string copy gives the %s outputs below a proper ending.
    const std::string name(sender.senderName, strnlen(sender.senderName, sizeof sender.senderName));
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> propagation from %s (node %d) refused",
                     "XdmEndpoint::validatePropagate", __LINE__, name.c_str(), static_cast<int>(sender.senderNodeId));
    OpLogReport("src/XdmEndpoint", __LINE__, 27, 2, 0x350009, "Endpoint propagation from \"%s\" (node %d) refused",
                name.c_str(), static_cast<int>(sender.senderNodeId));
    // The refusal goes to the trace and the operator log; m_reply gets no text here, so the caller
    // has only the code.
    return xdmResult(4);
}

XdmCatalogEnum XdmEndpoint::validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool /*flag*/)
{
    const char* fn = "XdmEndpoint::validateCreate";
    // A create must bring complete values. Any other command is checked leniently, so fields it
    // leaves at their default do not fail it.
    const int strictness = m_commandType == XDM_COMMAND_CREATE ? XDM_NO_DEFAULT : XDM_ALLOW_DEFAULT;
    const bool create = m_commandType == XDM_COMMAND_CREATE;
    // Runs before the identifier is fetched, as that text goes into most refusals. The later parts
    // call getIdentifier() again without identify(), so they rely on this call having been made.
    identify();
    const char* id = getIdentifier();
    // Either a valid name or a valid id is enough; the refusal needs both to fail.
    if (!validateName(m_name, strictness) && !validateId(m_id, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(32), 1071, rulesEndpointKeyword());
    // The new name is checked leniently even on a create, unlike the name itself.
    if (!validateName(m_newName, XDM_ALLOW_DEFAULT))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1070), 1070, -m_newName, id);
    if (!validateType(m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 1068, StrEndpointType(static_cast<int16_t>(m_type)), id);
    if (!validateSrtpType(m_srtpType, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 1068, rulesSrtpText(m_srtpType), id);
    if (!validateSrtpWithSdes(m_srtpSdes, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 1068, rulesSrtpText(m_srtpSdes), id);
    // Modes 2, 3 and 4 are exempt. With another mode, such as 1 (ENABLED) or 5 (DISABLED), a
    // static endpoint must state both SRTP settings explicitly, so a 0 (AUTOMATIC) in either is
    // refused.
    if (m_srtpMode != 2 && m_srtpMode != 3 && m_srtpMode != 4 && rrqType() == XDM_RRQ_TYPE_STATIC)
    {
        if (m_srtpType == 0)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(268), 268);
        if (m_srtpSdes == 0)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(270), 270);
    }
    if (!validateAnatType(m_anatSupport, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 1068, rulesSrtpText(m_anatSupport), id);
    if (rrqType() == XDM_RRQ_TYPE_STATIC && m_anatSupport == 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(272), 272);
    // The two commands are tested differently. A create with m_dnsSrv at 1 must be static; for
    // other commands bit 0x8 of m_changedAttributes is what counts, and only the DYNAMIC_PORT type
    // is barred.
    if ((create && m_dnsSrv == 1 && rrqType() != XDM_RRQ_TYPE_STATIC) ||
        (!create && (m_changedAttributes & 0x8) != 0 && rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(277), 277);
    // Strict mode admits no type but SIP, so this rule means that a create with DYNAMIC_PORT
    // cannot succeed.
    if (m_type == TYPE_SIP && rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(233), 233, id);
    const bool subscriber = m_accountAuth == AUTH_SUBSCRIBER_BASED;
    const bool proxy = (m_attributes2 & ATTR2_PROXY) != 0;
    if (rulesBit(m_attributes3, 14) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(236), 236, id);
    // Reads as: the bit needs an endpoint that is a proxy and not subscriber-based. Bit 26 below
    // has the same condition under its own message.
    if (rulesBit(m_attributes3, 27) && !(!subscriber && proxy))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(273), 273, id);
    if (rulesBit(m_attributes3, 26) && !(!subscriber && proxy))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(271), 271, id);
    // Addresses are checked with the port as the command gave it, before the DOMAIN rule in
    // validateSessionsAndAttributes replaces it.
    const XdmCatalogEnum addresses = validateAddresses(platform, strictness);
    if (addresses != XDM_CAT_SUCCESS)
        return addresses;
    const XdmCatalogEnum states = validateStates(platform, database, strictness);
    if (states != XDM_CAT_SUCCESS)
        return states;
    const XdmCatalogEnum sessions = validateSessionsAndAttributes(platform, database, strictness);
    if (sessions != XDM_CAT_SUCCESS)
        return sessions;
    const XdmCatalogEnum services = validateServices(platform, database, strictness);
    if (services != XDM_CAT_SUCCESS)
        return services;
    return validateMedia(platform, database, strictness);
}

XdmCatalogEnum XdmEndpoint::validateStates(XdmPlatform&, XdmDatabaseServer&, int strictness)
{
    // The parts of the create check all report under the name validateCreate, so replies and
    // traces do not show which part refused; the message number does.
    const char* fn = "XdmEndpoint::validateCreate";
    const char* id = getIdentifier();
    const bool create = m_commandType == XDM_COMMAND_CREATE;
    if (!validateTimeToLive(m_timeToLive, m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(34), 218, static_cast<int>(m_timeToLive), id);
    if (!validateOperState(m_state, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 217, rulesStateText(operState()), id);
    if (!validateAdminState(m_state, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 216, rulesStateText(adminState()), id);
    if (!validateAuthGranted(m_state, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 215, rulesAuthGrantedText((m_state >> 4) & 0x7), id);
    // The registration state is judged only when flag 0x400 marks it, so a create without that
    // flag skips this test too.
    if ((m_changeFlags & 0x400) != 0 && !validateRrqState(m_state, m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 214, rulesRrqStateText(rrqState()), id);
    if (!validateRrqType(m_state, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 213, rulesRrqTypeText(rrqType()), id);
    // A dynamic endpoint may not be put in already registered. The mask covers 0x400 and 0x800, so
    // a change carrying just 0x800 skips the state test above but is still caught here.
    if ((create || (m_changeFlags & 0xC00) != 0) && rrqType() == XDM_RRQ_TYPE_DYNAMIC &&
        rrqState() == XDM_RRQ_STATE_REGISTERED)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 214, rulesRrqStateText(rrqState()), id);
    if (!validateAccountProfile(m_accountAuth, m_profileId, m_profileName, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(32), 222, id);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::validateSessionsAndAttributes(XdmPlatform&, XdmDatabaseServer&, int strictness)
{
    const char* fn = "XdmEndpoint::validateCreate";
    const char* id = getIdentifier();
    const bool create = m_commandType == XDM_COMMAND_CREATE;
    const bool sip = m_type == TYPE_SIP;
    const bool sipq = (m_attributes & rulesKAttrSipQ) != 0;
    const bool subscriber = m_accountAuth == AUTH_SUBSCRIBER_BASED;
    // Filled by the range's get() call and overwritten for each limit in the loop further down, so
    // the session messages must use them before that.
    int32_t low = 0;
    int32_t high = 0;
    // Sessions.
    m_sessionRange.get(low, high);
    bool sessionsValid = false;
    // A SIP-Q endpoint may not have a positive session count even when the range would allow it. A
    // non-SIP type must have exactly 0. A negative type, possible only outside a create, may have
    // either 0 or a value in range.
    if (sip)
        sessionsValid = m_sessions >= low && m_sessions <= high && !(sipq && m_sessions > 0);
    else if (m_type >= 0)
        sessionsValid = m_sessions == 0;
    else
        sessionsValid = !create && ((m_sessions >= low && m_sessions <= high) || m_sessions == 0);
    // Outside a create a negative count means the field was not given, so it overrides whatever
    // the range test found.
    if (!create && m_sessions < 0)
        sessionsValid = true;
    if (!sessionsValid)
    {
        // SIP-Q gets its own message, since quoting the permitted range would mislead when the
        // count lies inside it.
        if (sipq && m_sessions > 0)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(34), 227, static_cast<int>(m_sessions));
        return xdmEndpointRefuse(m_reply, fn, xdmResult(34), 224, static_cast<int>(m_sessions), id,
                                 static_cast<int>(sip ? low : 0), static_cast<int>(sip ? high : 0));
    }
    // Originating and terminating sessions.
    const struct
    {
        // The table holds references to the range members rather than copies, so it has to stay
        // local to this call and must not become static.
        int32_t m_value;
        const XdmDigitPair& m_range;
        int m_catalog;
    } limits[] = {{m_origSessions, m_origSessionRange, 225}, {m_termSessions, m_termSessionRange, 226}};
    // Originating is tested before terminating, so when both are out of range the reply is 225,
    // not 226.
    for (const auto& limit : limits)
    {
        limit.m_range.get(low, high);
        bool valid = false;
        if (sip)
            valid = limit.m_value >= low && limit.m_value <= high && !(sipq && limit.m_value > 0);
        else if (m_type >= 0)
            valid = limit.m_value == 0;
        if (valid)
            continue;
        if (sip && sipq && limit.m_value > 0)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(34), 227, static_cast<int>(limit.m_value));
        return xdmEndpointRefuse(m_reply, fn, xdmResult(34), limit.m_catalog, static_cast<int>(limit.m_value), id,
                                 static_cast<int>(sip ? low : 0), static_cast<int>(sip ? high : 5000));
    }
    // A total limit and separate limits by direction exclude each other. A total of 100 with 50
    // originating is refused; a total of 0 with 50 in each direction passes this rule.
    if ((m_origSessions > 0 || m_termSessions > 0) && m_sessions > 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(228), 228, id);
    if (!validateTransport(m_transport, m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 229, rulesTransportText(m_transport), id);
    if (!validateAttributes(m_attributes, 0x3FFFFF98, m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(247), 247, static_cast<int>(m_attributes), id);
    if (!validateServerFailover(m_serverFailover, m_type, rrqType()))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(247), 247, static_cast<int>(m_serverFailover), id);
    // On a create the registration id must still be 0; other commands may carry one.
    if (create && m_rrqId != 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(32), 221, static_cast<int>(m_rrqId), id);
    if (create && !validateKeysetType(m_type, m_keysetUse))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 230, static_cast<int>(m_keysetUse), id);
    // This mask leaves out only bit 31, so the test refuses negative words, apart from -1 in
    // lenient mode. m_attributes3 is held to the same mask further down.
    if (!validateAttributes(m_attributes2, 0x7FFFFFFF, m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
    if ((m_attributes2 & ATTR2_DOMAIN) != 0)
    {
        if (rrqType() != XDM_RRQ_TYPE_STATIC)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(213), 213, rulesRrqTypeText(rrqType()), id);
        if (m_accountAuth != 2 && m_accountAuth != 3)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(222), 222, id);
        if (m_address2.length() > 0)
            return xdmEndpointRefuseText(m_reply, fn, xdmResult(35), "Endpoint with DOMAIN cannot have secondary address");
        if (m_address.length() == 0)
            return xdmEndpointRefuseText(m_reply, fn, xdmResult(35), "Endpoint with DOMAIN must have primary address");
        // The one rule in the create check that directly overwrites fields the command may have
        // supplied: a DOMAIN endpoint gets the standard SIP port and transport 1 (UDP). The
        // address and transport checks have already run on the original values, while
        // validateMedia sees the new ones. DOMAIN therefore cannot be combined with bit 4 of
        // m_attributes4, which needs TLS or MTLS, nor with m_isRedSky, which refuses UDP.
        m_port = 5060;
        m_transport = 1;
    }
    if ((rulesBit(m_attributes, 3) || rulesBit(m_attributes, 12)) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(247), 247, static_cast<int>(m_attributes), id);
    // An endpoint may not be associated with itself. The comparison respects case and covers at
    // most 24 characters.
    if (std::strncmp(getName(), -m_associatedEndpointName, 24) == 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(237), 237, id);
    if (!validateAttributes(m_attributes3, 0x7FFFFFFF, m_type, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(249), 249, static_cast<int>(m_attributes3), id);
    if ((rulesBit(m_attributes3, 23) || rulesBit(m_attributes3, 24) || rulesBit(m_attributes3, 29)) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(249), 249, static_cast<int>(m_attributes3), id);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::validateServices(XdmPlatform& platform, XdmDatabaseServer& database, int strictness)
{
    const char* fn = "XdmEndpoint::validateCreate";
    const char* id = getIdentifier();
    const bool subscriber = m_accountAuth == AUTH_SUBSCRIBER_BASED;
    const bool proxy = (m_attributes2 & ATTR2_PROXY) != 0;
    const bool sipq = (m_attributes & rulesKAttrSipQ) != 0;
    const bool allowBypass = rulesBit(m_attributes3, 22);
    if (!validateVip(m_accountAuth, m_vip, strictness))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(251), 251, static_cast<int>(m_vip),
                                 static_cast<int>(m_accountAuth));
    // Only static endpoints have this value checked here. The result code selects which reply to
    // write, because validateDnsSrv writes none itself.
    if (rrqType() == XDM_RRQ_TYPE_STATIC)
    {
        const XdmCatalogEnum dns = validateDnsSrv(m_accountAuth, m_dnsSrv, m_address, strictness);
        if (dns == xdmResult(276))
            return xdmEndpointRefuse(m_reply, fn, dns, 276, StrAccountAuth(static_cast<int16_t>(m_accountAuth)));
        if (dns == xdmResult(274))
            return xdmEndpointRefuse(m_reply, fn, dns, 274, static_cast<int>(m_dnsSrv));
    }
    // Makes the proxy bit a precondition of bypass, which the bypass timer rule at the end builds
    // on.
    if (allowBypass && !proxy)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1235), 1235);
    if (!validateEndpointNNIType(m_endpointNNIType, m_accountAuth))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1236), 1236, rulesNniText(m_endpointNNIType), id);
    const AucString providerName = m_provider.getEndpointProviderName();
    // A provider name is accepted only with NNI type 2, PSTN_GATEWAY. Clearing the type while the
    // name stays set is therefore refused.
    if (m_endpointNNIType != 2 && providerName.length() > 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1237), 1237, rulesNniText(m_endpointNNIType), id);
    const bool locationName = m_location.getEndpointLocationName().length() > 0;
    const bool locationCode = m_location.getEndpointLocationCode().length() > 0;
    // Subscriber-based endpoints may have neither part of the location. This is tested before the
    // pairing rule, so a subscriber with just a name gets 1238 rather than 1239.
    if (subscriber && (locationName || locationCode))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1238), 1238, id);
    // Location name and code come together or not at all.
    if (locationName != locationCode)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1239), 1239, id);
    if (m_defaultHomeDn.length() > 0)
    {
        // The authorisation is tested before the lookup, so a command that fails anyway does not
        // cause a database query.
        if (m_accountAuth != 2)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(282), 282);
        if (!homeDnExists(platform, database, -m_defaultHomeDn))
            return xdmEndpointRefuse(m_reply, fn, xdmResult(284), 284);
    }
    if (m_locationDomainName.length() > 0)
    {
        // The limit is inclusive: 65 characters pass and 66 are refused.
        if (m_locationDomainName.length() > 65)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(286), 286, 65);
        if (proxy)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(288), 288);
        if (subscriber)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(287), 287);
    }
    if (rulesBit(m_attributes3, 17) && !sipq)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(278), 278);
    // The mask holds bits 19, 20, 21 and 29. Any one of them conflicts with SIP-Q or with bit 5 of
    // the same word.
    if ((m_attributes3 & 0x20380000) != 0 && (sipq || rulesBit(m_attributes3, 5)))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(279), 279);
    if (rulesBit(m_attributes3, 12) && rulesBit(m_attributes3, 20))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(280), 280);
    if (rulesBit(m_attributes3, 18) && !subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(281), 281);
    if (rulesBit(m_attributes2, 5) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
    if (rulesBit(m_attributes3, 28) && !sipq)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(249), 249, static_cast<int>(m_attributes3), id);
    if (rulesBit(m_attributes2, 6) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
    // Either bit needs an endpoint that is not subscriber-based and has bit 25 of m_attributes3
    // set.
    if ((rulesBit(m_attributes2, 29) || rulesBit(m_attributes2, 30)) && !(!subscriber && rulesBit(m_attributes3, 25)))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
    if (rulesBit(m_attributes, 25) && rulesBit(m_attributes, 26))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1261), 1261);
    // Bit 26 relies on a default home DN. As that DN was accepted above only for account
    // authorisation 2, the bit is in effect tied to that authorisation too.
    if (rulesBit(m_attributes, 26) && m_defaultHomeDn.length() == 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1262), 1262);
    if (!validateMgmtIpAddress(m_mgmtAddress))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1263), 1263, -m_mgmtAddress, id);
    if (rulesBit(m_attributes2, 21) && !sipq)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(248),
                                     "Send/Receive Impact Level is applicable only to SIP-Q endpoints");
    if (rulesBit(m_attributes2, 22) && subscriber)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(248), "Support Peer Domains is applicable only to endpoints");
    if (rulesBit(m_attributes2, 0) && !proxy)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(248), "SBC is applicable only to proxy endpoints");
    // Both flags pass the proxy test on their own, so their conflict needs a rule of its own.
    if (rulesBit(m_attributes2, 0) && allowBypass)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(248),
                                     "SBC and Allow Proxy Bypass cannot be set simultaneously");
    if (rulesBit(m_attributes2, 14) && !subscriber)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(248),
                                     "Registration Via SBC is applicable only to subscriber endpoints");
    // Bit 16 depends on bit 7 of m_attributes3, which the next rule bars for subscribers. A change
    // to either condition should be weighed against the other.
    if (rulesBit(m_attributes2, 16) && (subscriber || !rulesBit(m_attributes3, 7)))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
    if (rulesBit(m_attributes3, 7) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(249), 249, static_cast<int>(m_attributes3), id);
    if (rulesBit(m_attributes2, 27) && subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(248), 248, static_cast<int>(m_attributes2), id);
    // Zero means no timer and passes. Otherwise both bounds are inclusive: 499 is refused, 500 and
    // 64000 are accepted.
    if (m_outCallTimer != 0 && (m_outCallTimer < 500 || m_outCallTimer > 64000))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1273), 1273, 0, 500, 64000);
    if (m_proxyBypassTimer != 0)
    {
        if (m_proxyBypassTimer < 500 || m_proxyBypassTimer > 32000)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(1274), 1274, 0, 500, 32000);
        // The timer needs bits 11 and 12 as well as bypass. Since bypass without the proxy bit was
        // refused earlier, a timer that passes here belongs to a proxy endpoint.
        if (!rulesBit(m_attributes2, 11) || !rulesBit(m_attributes2, 12) || !allowBypass)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(1275), 1275);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::validateMedia(XdmPlatform& platform, XdmDatabaseServer& database, int /*strictness*/)
{
    const char* fn = "XdmEndpoint::validateCreate";
    const char* id = getIdentifier();
    const bool subscriber = m_accountAuth == AUTH_SUBSCRIBER_BASED;
    const bool sipq = (m_attributes & rulesKAttrSipQ) != 0;
    // validateIceSupport has already written its reply, in one of three messages, but the code
    // returned here is 1277 for each. Only the text tells them apart. The DTLS check below works
    // alike with 1290.
    if (!validateIceSupport(m_iceSupport))
        return xdmResult(1277);
    if (!validateAeiSupport())
        return xdmResult(1289);
    // Bit 3 is reserved for static endpoints.
    if (rrqType() != XDM_RRQ_TYPE_STATIC && rulesBit(m_attributes4, 3))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(250), 250, static_cast<int>(m_attributes4), id);
    if (!validateDtlsSupport(m_dtlsSupport))
        return xdmResult(1290);
    if (rulesBit(m_attributes3, 30) && !subscriber)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(249), 249, static_cast<int>(m_attributes3), id);
    // Bit 9 is the SIP-Q flag, so bit 21 is valid only on SIP-Q endpoints.
    if (rulesBit(m_attributes, 21) && !rulesBit(m_attributes, 9))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(247), 247, static_cast<int>(m_attributes), id);
    if (rulesBit(m_attributes4, 4))
    {
        if (subscriber)
            return xdmEndpointRefuseText(m_reply, fn, xdmResult(250),
                                         "Treat Endpoint As Secure is applicable only to non-subscriber endpoints");
        // Accepts 4 (TLS) or 8 (MTLS). The value is compared whole, so a combination such as 12
        // would not match.
        if (m_transport != 4 && m_transport != 8)
            return xdmEndpointRefuseText(
                m_reply, fn, xdmResult(250),
                "Treat Endpoint As Secure is applicable only to endpoints with transport protocol TLS/MTLS");
    }
    if (rulesBit(m_attributes4, 6) && (sipq || rulesBit(m_attributes3, 5)))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(279), 279);
    if (rulesBit(m_attributes4, 7) && subscriber)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250),
                                     "Use X Channel Header is applicable only to non-subscriber endpoints");
    if (rulesBit(m_attributes4, 8) && !sipq)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250),
                                     "Suppress SPE in SIPQ is applicable only to SIP-Q endpoints");
    if (rulesBit(m_attributes4, 0) && sipq)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250), "URNs for NG911 is not allowed for SIP-Q endpoints");
    if (rulesBit(m_attributes4, 9) && sipq)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250), "NG911 Headers is not allowed for SIP-Q endpoints");
    if (rulesBit(m_attributes4, 11) && subscriber)
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250),
                                     "Adding EP Names in Sip URIs supported only for non-subscriber endpoints");
    if (rulesBit(m_attributes4, 14) && (sipq || subscriber))
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250),
                                     "Retrieve the call-back number from the PAI header is not allowed for SIP-Q "
                                     "endpoints and YOC subscribers");
    // Unlike the ICE and DTLS checks, this one returns its own code, so 1293, 1294 and 1295 reach
    // the caller unchanged.
    const XdmCatalogEnum forking = validateSipUaForkingSupport(m_sipUaForkingSupport);
    if (forking != XDM_CAT_SUCCESS)
        return forking;
    const XdmCatalogEnum srtpMode = validateSrtpMode(m_srtpMode);
    if (srtpMode != XDM_CAT_SUCCESS)
        return srtpMode;
    if (rulesBit(m_attributes3, 23) && rulesBit(m_attributes4, 13))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1297), 1297, id);
    if (rulesBit(m_attributes4, 18) && (subscriber || sipq))
        return xdmEndpointRefuseText(m_reply, fn, xdmResult(250),
                                     "SRC Capable attribute is applicable only to non-subscriber endpoints.");
    if (m_isRedSky)
    {
        // Transport 1 is UDP. The cheap test on the transport comes before the profile and count
        // checks, which are handed the database.
        if (m_transport == 1)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(229), 229, rulesTransportText(m_transport), id);
        if (!isProfileGNP(platform, database, m_profileId, m_profileName))
            return xdmEndpointRefuse(m_reply, fn, xdmResult(1288), 1288, -m_profileName);
        int32_t servers = 0;
        const XdmCatalogEnum counted = retrieveRedSkyCount(platform, database, servers);
        if (counted != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Error retrieving the RedSky Servers count. RetCode=%d", fn,
                             __LINE__, static_cast<int>(counted));
            // The code of the failed count is passed on as it came, and no reply text is added
            // here.
            return counted;
        }
        // With a count of 0 or 1 the endpoint is accepted. From 2 on it passes only if it already
        // had this role, so a change to such an endpoint still goes through. The second call is
        // made only when the count is above 1.
        if (servers > 1 && !isAlreadyRedSky(platform, database))
            return xdmEndpointRefuse(m_reply, fn, xdmResult(1287), 1287);
    }
    if (m_associatedSubscriberDn.length() > 0)
    {
        // Follows the pattern of the default home DN: authorisation 2 first, then the lookup that
        // the DN exists.
        if (m_accountAuth != 2)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(291), 291);
        if (!homeDnExists(platform, database, -m_associatedSubscriberDn))
            return xdmEndpointRefuse(m_reply, fn, xdmResult(292), 292);
    }
    // The alias list through the alias model's rules.
    XdmEndpointAlias aliasModel;
    // The alias model receives m_reply and can put its refusal text there directly, so its result
    // is returned below without another message.
    const XdmCatalogEnum aliases =
        aliasModel.validateAliasList(platform, database, m_aliasIds, m_type, m_identifier, m_reply);
    XDM_TRACE_DIRECT(aliases == XDM_CAT_SUCCESS ? XDM_LEVEL_FLOW : XDM_LEVEL_WARNING, "%s:%d> %s", fn, __LINE__,
                     getReply());
    if (aliases != XDM_CAT_SUCCESS)
        return aliases;
    // Two aliases of one command alike but for case: one endpoint per text.
    for (int32_t i = 0; i < m_aliasIds.size(); ++i)
        for (int32_t j = 0; j < i; ++j)
            if (strcasecmp(m_aliasIds.at(i).getName(), m_aliasIds.at(j).getName()) == 0)
                return xdmEndpointRefuse(m_reply, fn, xdmResult(324), 324, m_aliasIds.at(i).getName());
    // An empty or single-entry alias list arrives here without any comparison. With three entries
    // the loop compares 1 with 0, then 2 with 0 and 1, so each pair is tested once.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s", fn, __LINE__, getReply());
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
