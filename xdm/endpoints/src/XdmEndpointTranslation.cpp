// The endpoint's three forms (record, model, translation row) and what the
// conversions between them need: attribute composites, the serving SIP
// process name, operational-state inference, the static contact of an
// address, the date stamp and the defaults of unassigned media settings.
#include "XdmEndpointModel.h"

#include "OpTime.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmFieldText.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "cMsgIPAddress.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace XDM
{
namespace
{
constexpr const char* kRegisterKeyword = "uagate";
constexpr std::size_t kAddressWork = 260;

// Cut copy into a fixed array: at most size - 1 characters and a NUL.
template <std::size_t N>
void copyText(char (&target)[N], const char* text)
{
    // A null text gives an empty field. memmove allows text to lie inside target, and the NUL is
    // written last: a 5-character text in a field of 4 keeps 3 characters.
    std::size_t n = 0;
    if (text != nullptr)
        n = ::strnlen(text, N - 1);
    if (n != 0)
        std::memmove(target, text, n);
    target[n] = '\0';
}

std::string bracketed(const char* address)
{
    char work[kAddressWork] = {};
    XdmNode::addBracketsToIpAddress(address, work, sizeof work);
    return work;
}

// The RRQ state sits in bits 2 and 3 of the state word; a word of 0x0188 gives (0x0188 >> 2) & 3 =
// 2.
bool registered(uint16_t state) { return ((state >> 2) & 0x3) == XDM_RRQ_STATE_REGISTERED; }

// The media settings reach the row as the endpoint holds them: -1
// (unassigned) and any other stored value included.
template <class E>
E mediaValue(int32_t value)
{
    return static_cast<E>(value);
}

// The endpoint-data fields a translation row carries of either source.
struct sXlaValues
{
    // Both setXlaEndpointData overloads fill this struct by position, so a member added, removed
    // or moved here needs the same change in both lists. Neighbouring members of one type would
    // swap without a compile error. The pointers are not owned: their texts must stay alive until
    // fillRow has returned.
    uint32_t m_id;
    int32_t m_type, m_clusterNodeId, m_signalingId, m_timeToLive, m_fork, m_srtpMode;
    const char* m_associatedSubscriberDn;
    int32_t m_accountAuth, m_profileId, m_sessions, m_origSessions, m_termSessions, m_associatedId;
    int32_t m_attributes, m_attributes2, m_attributes3, m_attributes4;
    int32_t m_srtp, m_srtpSdes, m_anat, m_ice, m_aei, m_dtls, m_outCallTimer, m_proxyBypassTimer;
    bool m_vip, m_registered;
    const char* m_countryCode;
    const char* m_aor;
    const char* m_ivtgNd;
    const char* m_defaultHomeDn;
};

// Shared by both conversions, so a new row field is written in one place once sXlaValues carries
// it. It overwrites each field it handles, which lets a row be reused; the aliases are left to the
// callers.
void fillRow(XLA::Endpoint& row, const sXlaValues& v)
{
    row.m_epId = v.m_id;
    row.m_endpointType = v.m_type;
    row.m_clusterNodeId = v.m_clusterNodeId;
    row.m_signalingId = v.m_signalingId;
    row.m_timeToLive = v.m_timeToLive;
    row.m_sipUaForkingSupport = v.m_fork;
    row.m_srtpMode = v.m_srtpMode;
    row.m_associatedSubscriberDn = "";
    if (v.m_associatedSubscriberDn != nullptr && v.m_associatedSubscriberDn[0] != '\0')
        row.m_associatedSubscriberDn = v.m_associatedSubscriberDn;
    XLA::EndpointData& d = row.m_data;
    d.m_epId = static_cast<int32_t>(v.m_id);
    d.m_accountAuth = v.m_accountAuth;
    d.m_epProfileId = v.m_profileId;
    d.m_sessLimitsPresent = true;
    d.m_maxSess = v.m_sessions;
    d.m_origMaxSess = v.m_origSessions;
    d.m_termMaxSess = v.m_termSessions;
    d.m_associatedEpId = v.m_associatedId;
    d.m_attributes = static_cast<uint32_t>(v.m_attributes);
    d.m_attributes2 = static_cast<uint32_t>(v.m_attributes2);
    d.m_attributes3 = static_cast<uint32_t>(v.m_attributes3);
    d.m_attributes4 = static_cast<uint32_t>(v.m_attributes4);
    d.m_srtp = mediaValue<XLA::EpTramoSrtpSupport>(v.m_srtp);
    d.m_sdesSupport = v.m_srtpSdes;
    d.m_anat = mediaValue<XLA::EpAnatSupport>(v.m_anat);
    d.m_ice = mediaValue<XLA::EpIceSupport>(v.m_ice);
    d.m_aei = mediaValue<XLA::EpAeiSupport>(v.m_aei);
    d.m_dtls = mediaValue<XLA::EpDtlsSupport>(v.m_dtls);
    d.m_callSupervisionTime = v.m_outCallTimer;
    d.m_proxyBypassTimer = v.m_proxyBypassTimer;
    d.m_vip = v.m_vip;
    d.m_registered = v.m_registered;
    // Emptied, then copied only when given (at most 3 characters).
    std::memset(d.m_countryCode, 0, sizeof d.m_countryCode);
    if (v.m_countryCode != nullptr && v.m_countryCode[0] != '\0')
        copyText(d.m_countryCode, v.m_countryCode);
    row.m_aor = "";
    if (v.m_aor != nullptr && v.m_aor[0] != '\0')
        row.m_aor = v.m_aor;
    row.m_ivtgNd = v.m_ivtgNd != nullptr ? v.m_ivtgNd : "";
    row.m_defaultHomeDn = v.m_defaultHomeDn != nullptr ? v.m_defaultHomeDn : "";
}
} // namespace

// ---------------------------------------------------------------- composites

int32_t XdmEndpoint::getAttributesComposite(int32_t attributes, int16_t serverFailover)
{
    // Only the value 1 adds the bit; for any other value a bit already in attributes stays as it
    // is.
    return serverFailover == 1 ? (attributes | ATTR_SERVER_FAILOVER) : attributes;
}

// Folds four settings into one word: the transport is a bit pattern ORed with the attributes, not
// a number in a field of its own. A keysetUse of 1 and one of 2 give the same bit, so the word
// does not tell them apart.
int32_t XdmEndpoint::getXlaAttributesComposite(int32_t transport, int32_t attributes, int32_t serverFailover,
                                               int32_t keysetUse)
{
    int32_t value = transport | attributes;
    if (serverFailover == 1)
        value |= ATTR_SERVER_FAILOVER;
    if (keysetUse == 1 || keysetUse == 2)
        value |= ATTR_KEYSET;
    return value;
}

// State 1 sets the bit and any other state clears it, so a stale bit in attributes2 cannot
// survive. getRegistrationState reads it back. This is the state that processInaccessibleState
// tests for 1; the RRQ state travels apart from it as m_registered.
int32_t XdmEndpoint::getXlaAttributes2Composite(int32_t attributes2, int32_t registrationState)
{
    return registrationState == 1 ? (attributes2 | ATTR2_REGISTERED) : (attributes2 & ~ATTR2_REGISTERED);
}

int32_t XdmEndpoint::getXlaAttributes3Composite(int32_t attributes3, XdmEndpointVipEnum vip)
{
    const char* fn = "XdmEndpoint::getXlaAttributes3Composite";
    // The VIP setting wins over the bit already in attributes3: anything but XDM_EP_VIP_YES clears
    // it.
    const int32_t value = vip == XDM_EP_VIP_YES ? (attributes3 | ATTR3_VIP) : (attributes3 & ~ATTR3_VIP);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> attrs3=%d, vip=%d -> xlaAttrs3=%d", fn, __LINE__, attributes3,
                     static_cast<int>(vip), value);
    return value;
}

int32_t XdmEndpoint::getRegistrationState(int32_t attributes2) { return (attributes2 & ATTR2_REGISTERED) != 0 ? 1 : 0; }

// ------------------------------------------------------ serving SIP process

namespace
{
// The keyword and the node id in at least two digits, cut to size - 1
// characters: the usual ids (0 to 99) written directly, any other as
// snprintf writes it (this runs several times a registration).
void registerProcessText(int32_t clusterNodeId, char* name, std::size_t size)
{
    constexpr std::size_t kKeyword = std::char_traits<char>::length(kRegisterKeyword);
    static_assert(kKeyword + 3 <= 16, "the short form fits the smallest buffer");
    // The short form needs the keyword's 6 characters, two digits and a NUL, 9 bytes in all. An id
    // outside 0 to 99 or a smaller buffer goes to snprintf, which cuts to the size given.
    if (clusterNodeId < 0 || clusterNodeId > 99 || size < kKeyword + 3)
    {
        // The precision .2 pads to two digits but does not cut longer ids: 123 becomes uagate123.
        std::snprintf(name, size, "%s%.2d", kRegisterKeyword, clusterNodeId);
        return;
    }
    std::memcpy(name, kRegisterKeyword, kKeyword);
    name[kKeyword] = static_cast<char>('0' + clusterNodeId / 10);
    name[kKeyword + 1] = static_cast<char>('0' + clusterNodeId % 10);
    name[kKeyword + 2] = '\0';
}
} // namespace

void XdmEndpoint::getRegisterProcess(int32_t clusterNodeId, AucString& name)
{
    char text[32];
    registerProcessText(clusterNodeId, text, sizeof text);
    name = text;
}

// The caller's array must have at least 16 bytes, the size assumed here; a null pointer is
// ignored.
void XdmEndpoint::getRegisterProcess(int32_t clusterNodeId, char* name)
{
    if (name == nullptr)
        return;
    registerProcessText(clusterNodeId, name, 16);
}

namespace
{
// The digits after the keyword, or null when the name is not one with two
// characters after it.
const char* afterKeyword(const char* name)
{
    const std::size_t keyword = std::strlen(kRegisterKeyword);
    if (name == nullptr || std::strncmp(name, kRegisterKeyword, keyword) != 0)
        return nullptr;
    const char* rest = name + keyword;
    // Ensures that both characters exist, so that getSignalingId may look at rest + 2, which is at
    // worst the NUL.
    if (::strnlen(rest, 2) < 2)
        return nullptr;
    return rest;
}

// Stops at the first character that is no digit, so text without a leading digit gives 0. The
// callers pass a count of at most 2, which keeps the value below 100.
int32_t decimal(const char* text, std::size_t count)
{
    int32_t value = 0;
    for (std::size_t i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}
} // namespace

// Reads back what getRegisterProcess writes for ids 0 to 99: uagate07 gives 7. A name without the
// keyword or with fewer than two characters after it gives 0, which cannot be told from node 0.
int32_t XdmEndpoint::getClusterNodeId(const char* name)
{
    const char* rest = afterKeyword(name);
    return rest == nullptr ? 0 : decimal(rest, 2);
}

// Takes up to two digits after the node digits: uagate0312 gives node 3 and signaling id 12, while
// uagate07 gives a signaling id of 0.
int32_t XdmEndpoint::getSignalingId(const char* name)
{
    const char* rest = afterKeyword(name);
    return rest == nullptr ? 0 : decimal(rest + 2, ::strnlen(rest + 2, 2));
}

// ------------------------------------------------------- operational state

void XdmEndpoint::inferOperState(const XdmEndpointStateEnum& adminState, const XdmRrqStateEnum& rrqState)
{
    // The operational state is derived from the two inputs. It is unassigned while either of them
    // is unassigned; an unregistered endpoint counts as blocked for all, and otherwise the admin
    // state applies.
    int16_t oper = XDM_EP_STATE_UNASSIGNED;
    if (adminState != XDM_EP_STATE_UNASSIGNED && rrqState != XDM_RRQ_STATE_UNASSIGNED)
        oper = rrqState == XDM_RRQ_STATE_UNREGISTERED ? static_cast<int16_t>(XDM_EP_STATE_BLOCKED_ALL)
                                                      : static_cast<int16_t>(adminState);
    // Only bits 9 and 10 are replaced, so the admin state in bits 7 and 8 and the RRQ state in
    // bits 2 and 3 stay. An oper value of 2 gives 0x0400.
    m_state = static_cast<uint16_t>((m_state & ~0x0600) | ((oper & 0x3) << 9));
}

// --------------------------------------------------------- record <-> model

void XdmEndpoint::setEndpointData(const XdmEndpoint_t& r)
{
    // The record's text fields go through xdmFieldText, and the three IP addresses also through
    // bracketed, so the model holds addresses as addBracketsToIpAddress writes them. guiConvert
    // takes the brackets off again in a record.
    setId(r.m_id);
    setName(xdmFieldText(r.m_name).c_str());
    setAddress(bracketed(xdmFieldText(r.m_ipAddress).c_str()).c_str());
    m_address2 = bracketed(xdmFieldText(r.m_altIpAddress).c_str()).c_str();
    m_mgmtAddress = bracketed(xdmFieldText(r.m_mgmtIpAddress).c_str()).c_str();
    setPort(r.m_port);
    m_port2 = r.m_altPort;
    m_branchType = xdmFieldText(r.m_epBranchType).c_str();
    m_branchMaxUsers = r.m_branchMaxUsers;
    m_type = r.m_endpointType;
    m_timeToLive = r.m_timeToLive;
    m_rrqId = r.m_rrqId;
    m_peerProcess = xdmFieldText(r.m_registerProcess).c_str();
    m_accountAuth = r.m_accountAuth;
    m_profileId = r.m_profileId;
    m_profileName = xdmFieldText(r.m_profileName).c_str();
    m_sessions = r.m_sessions;
    m_origSessions = r.m_maxOriginatingSessionLimit;
    m_termSessions = r.m_maxTerminatingSessionLimit;
    m_transport = r.m_transport;
    m_attributes = r.m_attributes;
    m_addressOfRecord = xdmFieldText(r.m_addressOfRecord).c_str();
    m_serverFailover = r.m_serverFailover;
    m_connectionId = r.m_connectionId;
    m_keysetUse = r.m_keysetUse;
    m_countryCode = xdmFieldText(r.m_countryCode).c_str();
    m_associatedEndpointId = r.m_associatedEndpointId;
    m_associatedEndpointName = xdmFieldText(r.m_associatedEndpointName).c_str();
    m_ivtgNameDomain = xdmFieldText(r.m_ivtgNameDomain).c_str();
    m_attributes2 = r.m_attributes2;
    // The update flags mark which bits of the attribute words a change touched;
    // processInaccessibleState looks at the second set to tell a bit cleared by the change from
    // one that is merely clear.
    m_attributesFlags = r.m_attributesUpdateFlags;
    m_attributes2Flags = r.m_attributes2UpdateFlags;
    m_attributes3Flags = r.m_attributes3UpdateFlags;
    m_attributes4Flags = r.m_attributes4UpdateFlags;
    m_contactUri = xdmFieldText(r.m_contactUri).c_str();
    m_attributes3 = r.m_attributes3;
    m_srtpType = r.m_srtpType;
    m_vip = r.m_vip;
    m_dnsSrv = r.m_dnsSrv;
    m_endpointNNIType = r.m_endpointNNIType;
    m_defaultHomeDn = xdmFieldText(r.m_defaultHomeDn).c_str();
    m_locationDomainName = xdmFieldText(r.m_locationDomainName).c_str();
    m_newName = xdmFieldText(r.m_newName).c_str();
    m_srtpSdes = r.m_bestEffortSRTPwSDES;
    m_anatSupport = r.m_anatSupport;
    m_attributes4 = r.m_attributes4;
    m_outCallTimer = r.m_outCallTimer;
    m_proxyBypassTimer = r.m_proxyBypassTimer;
    m_iceSupport = r.m_iceSupport;
    m_isRedSky = r.m_isRedSky;
    m_aeiSupport = r.m_aeiSupport;
    m_dtlsSupport = r.m_dtlsSupport;
    m_sipUaForkingSupport = r.m_sipUaForkingSupport;
    m_srtpMode = r.m_srtpMode;
    m_associatedSubscriberDn = xdmFieldText(r.m_associatedSubscriberDn).c_str();
    m_context = r.getContext();
    m_location.setEndpointLocationID(r.m_endpointLocationID);
    AucString text{21};
    text = xdmFieldText(r.m_endpointLocationName).c_str();
    m_location.setEndpointLocationName(text);
    text = xdmFieldText(r.m_endpointLocationCode).c_str();
    m_location.setEndpointLocationCode(text);
    m_provider.setEndpointProviderID(r.m_endpointProviderID);
    text = xdmFieldText(r.m_endpointProviderName).c_str();
    m_provider.setEndpointProviderName(text);

    m_state = r.m_registration;
    if (adminState() == XDM_EP_STATE_UNASSIGNED && getCommandType() == XDM_COMMAND_CREATE)
    {
        // A create without an admin state starts as active. The mask 0x0180 clears bits 7 and 8
        // before the new value goes in; an OR alone would mix it with the old bits.
        m_state = static_cast<uint16_t>((m_state & ~0x0180) | (XDM_EP_STATE_ACTIVE << 7));
        inferOperState(XDM_EP_STATE_ACTIVE, static_cast<XdmRrqStateEnum>(rrqState()));
    }
    // Runs for each record, so the operational bits that came with the record are replaced by the
    // ones derived from admin and RRQ state.
    inferOperState(static_cast<XdmEndpointStateEnum>(adminState()), static_cast<XdmRrqStateEnum>(rrqState()));
}

// The way back into a record. Text is cut to each field by copyText, and several members are
// narrowed to int16_t, so their values must fit 16 bits. Fields not assigned here, such as
// m_altIpAddress and m_altPort, keep what the record held before.
void XdmEndpoint::getEndpointData(XdmEndpoint_t& r) const
{
    r.m_id = getId();
    copyText(r.m_name, getName());
    copyText(r.m_ipAddress, getAddress());
    copyText(r.m_mgmtIpAddress, -m_mgmtAddress);
    r.m_port = getPort();
    copyText(r.m_epBranchType, -m_branchType);
    r.m_branchMaxUsers = m_branchMaxUsers;
    r.m_endpointType = static_cast<int16_t>(m_type);
    r.m_registration = m_state;
    r.m_timeToLive = m_timeToLive;
    r.m_rrqId = m_rrqId;
    copyText(r.m_registerProcess, -m_peerProcess);
    r.m_accountAuth = static_cast<int16_t>(m_accountAuth);
    r.m_profileId = m_profileId;
    copyText(r.m_profileName, -m_profileName);
    r.m_sessions = m_sessions;
    r.m_maxOriginatingSessionLimit = m_origSessions;
    r.m_maxTerminatingSessionLimit = m_termSessions;
    r.m_transport = m_transport;
    r.m_attributes = m_attributes;
    copyText(r.m_addressOfRecord, -m_addressOfRecord);
    r.m_serverFailover = m_serverFailover;
    r.m_connectionId = m_connectionId;
    r.m_keysetUse = m_keysetUse;
    copyText(r.m_countryCode, -m_countryCode);
    r.m_associatedEndpointId = m_associatedEndpointId;
    copyText(r.m_associatedEndpointName, -m_associatedEndpointName);
    copyText(r.m_ivtgNameDomain, -m_ivtgNameDomain);
    r.m_attributes2 = m_attributes2;
    r.m_attributesUpdateFlags = m_attributesFlags;
    r.m_attributes2UpdateFlags = m_attributes2Flags;
    r.m_attributes3UpdateFlags = m_attributes3Flags;
    r.m_attributes4UpdateFlags = m_attributes4Flags;
    r.m_registrationState = m_registrationState;
    copyText(r.m_contactUri, -m_contactUri);
    r.m_attributes3 = m_attributes3;
    r.m_srtpType = static_cast<int16_t>(m_srtpType);
    r.m_vip = static_cast<int16_t>(m_vip);
    r.m_dnsSrv = static_cast<int16_t>(m_dnsSrv);
    r.m_endpointNNIType = static_cast<int16_t>(m_endpointNNIType);
    copyText(r.m_defaultHomeDn, -m_defaultHomeDn);
    copyText(r.m_locationDomainName, -m_locationDomainName);
    copyText(r.m_newName, -m_newName);
    r.m_bestEffortSRTPwSDES = static_cast<int16_t>(m_srtpSdes);
    r.m_anatSupport = static_cast<int16_t>(m_anatSupport);
    copyText(r.m_dateLastUpdate, -m_dateLastUpdate);
    r.m_attributes4 = m_attributes4;
    r.m_outCallTimer = m_outCallTimer;
    r.m_proxyBypassTimer = m_proxyBypassTimer;
    r.m_iceSupport = static_cast<int16_t>(m_iceSupport);
    r.m_aeiSupport = static_cast<int16_t>(m_aeiSupport);
    r.m_dtlsSupport = static_cast<int16_t>(m_dtlsSupport);
    r.m_sipUaForkingSupport = static_cast<int16_t>(m_sipUaForkingSupport);
    r.m_srtpMode = static_cast<int16_t>(m_srtpMode);
    copyText(r.m_associatedSubscriberDn, -m_associatedSubscriberDn);
    r.m_endpointLocationID = m_location.getEndpointLocationID();
    copyText(r.m_endpointLocationName, -m_location.getEndpointLocationName());
    copyText(r.m_endpointLocationCode, -m_location.getEndpointLocationCode());
    r.m_endpointProviderID = m_provider.getEndpointProviderID();
    copyText(r.m_endpointProviderName, -m_provider.getEndpointProviderName());
}

// ------------------------------------------------------------ translation

void XdmEndpoint::setXlaEndpointData(XLA::Endpoint& row) const
{
    // A home DN of its own comes first, then the endpoint's name for a subscriber-based account,
    // else an empty text.
    const char* homeDn = m_defaultHomeDn.length() > 0 ? -m_defaultHomeDn
                         : m_accountAuth == AUTH_SUBSCRIBER_BASED ? getName()
                                                                  : "";
    // The values stand in the order of sXlaValues. The signaling id is a fixed 0 here, while the
    // record overload takes it from the process name; the cluster node id comes from that name in
    // both. The three composites fold transport, failover, keyset, registration and VIP settings
    // into the attribute words.
    const sXlaValues v{static_cast<uint32_t>(getId()),
                       m_type,
                       getClusterNodeId(-m_peerProcess),
                       0,
                       m_timeToLive,
                       m_sipUaForkingSupport,
                       m_srtpMode,
                       -m_associatedSubscriberDn,
                       m_accountAuth,
                       m_profileId,
                       m_sessions,
                       m_origSessions,
                       m_termSessions,
                       m_associatedEndpointId,
                       getXlaAttributesComposite(m_transport, m_attributes, m_serverFailover, m_keysetUse),
                       getXlaAttributes2Composite(m_attributes2, m_registrationState),
                       getXlaAttributes3Composite(m_attributes3, static_cast<XdmEndpointVipEnum>(m_vip)),
                       m_attributes4,
                       m_srtpType,
                       m_srtpSdes,
                       m_anatSupport,
                       m_iceSupport,
                       m_aeiSupport,
                       m_dtlsSupport,
                       m_outCallTimer,
                       m_proxyBypassTimer,
                       m_vip == XDM_EP_VIP_YES,
                       registered(m_state),
                       -m_countryCode,
                       -m_addressOfRecord,
                       -m_ivtgNameDomain,
                       homeDn};
    fillRow(row, v);
    // Aliases in list order; a seventh ends the conversion with a range error.
    row.m_aliases.clear();
    for (int32_t i = 0; i < m_aliasIds.size(); ++i)
    {
        const XdmEndpointAliasId& id = m_aliasIds.at(i);
        XLA::Alias alias;
        alias.m_tag = 1;
        copyText(alias.m_text, id.getName());
        alias.m_type = id.getType();
        row.m_aliases.add(alias);
    }
}

// Converts a record without a model object. The registered mark is stricter than in the model
// overload: an H.323 endpoint whose admin state is blocked for new or for all goes into the row as
// not registered even when its RRQ state says registered.
void XdmEndpoint::setXlaEndpointData(XLA::Endpoint& row, const XdmEndpoint_t& r)
{
    // Each text is kept in a named string because v below holds plain pointers into them; a
    // temporary would be gone before fillRow reads it.
    const std::string name = xdmFieldText(r.m_name);
    const std::string homeDn = xdmFieldText(r.m_defaultHomeDn);
    const std::string country = xdmFieldText(r.m_countryCode);
    const std::string aor = xdmFieldText(r.m_addressOfRecord);
    const std::string ivtg = xdmFieldText(r.m_ivtgNameDomain);
    const int16_t admin = static_cast<int16_t>((r.m_registration >> 7) & 0x3);
    // A range test, which relies on the H.323 types having neighbouring values with
    // TYPE_H323_TERMINAL lowest and TYPE_H323_MCU highest.
    const bool h323 = r.m_endpointType >= TYPE_H323_TERMINAL && r.m_endpointType <= TYPE_H323_MCU;
    const bool blocked = admin == XDM_EP_STATE_BLOCKED_NEW || admin == XDM_EP_STATE_BLOCKED_ALL;
    const std::string process = xdmFieldText(r.m_registerProcess);
    const std::string subscriberDn = xdmFieldText(r.m_associatedSubscriberDn);
    const sXlaValues v{static_cast<uint32_t>(r.m_id),
                       r.m_endpointType,
                       getClusterNodeId(process.c_str()),
                       getSignalingId(process.c_str()),
                       r.m_timeToLive,
                       r.m_sipUaForkingSupport,
                       r.m_srtpMode,
                       subscriberDn.c_str(),
                       r.m_accountAuth,
                       r.m_profileId,
                       r.m_sessions,
                       r.m_maxOriginatingSessionLimit,
                       r.m_maxTerminatingSessionLimit,
                       r.m_associatedEndpointId,
                       getXlaAttributesComposite(r.m_transport, r.m_attributes, r.m_serverFailover, r.m_keysetUse),
                       getXlaAttributes2Composite(r.m_attributes2, r.m_registrationState),
                       getXlaAttributes3Composite(r.m_attributes3, static_cast<XdmEndpointVipEnum>(r.m_vip)),
                       r.m_attributes4,
                       r.m_srtpType,
                       r.m_bestEffortSRTPwSDES,
                       r.m_anatSupport,
                       r.m_iceSupport,
                       r.m_aeiSupport,
                       r.m_dtlsSupport,
                       r.m_outCallTimer,
                       r.m_proxyBypassTimer,
                       r.m_vip == XDM_EP_VIP_YES,
                       registered(r.m_registration) && (!h323 || !blocked),
                       country.c_str(),
                       aor.c_str(),
                       ivtg.c_str(),
                       !homeDn.empty() ? homeDn.c_str()
                       : r.m_accountAuth == AUTH_SUBSCRIBER_BASED ? name.c_str()
                                                                  : ""};
    fillRow(row, v);
    // This conversion adds no aliases, so the row's list is emptied rather than left from an
    // earlier use.
    row.m_aliases.clear();
}

// Takes over just the fields assigned here and leaves the rest of the record as it was. The
// attribute words are copied as the row holds them, with the transport, failover, keyset and VIP
// bits that the composites folded in.
void XdmEndpoint::setXdmEndpointData(const XLA::EndpointData& d, XdmEndpoint_t& r)
{
    const int16_t state = d.m_registered ? XDM_RRQ_STATE_REGISTERED : XDM_RRQ_STATE_UNREGISTERED;
    // Mask 0x000C clears bits 2 and 3 only; admin and operational state stay. With a state of 1,
    // 0x018C becomes 0x0184.
    r.m_registration = static_cast<uint16_t>((r.m_registration & ~0x000C) | (state << 2));
    r.m_attributes = static_cast<int32_t>(d.m_attributes);
    r.m_attributes2 = static_cast<int32_t>(d.m_attributes2);
    r.m_attributes3 = static_cast<int32_t>(d.m_attributes3);
    r.m_attributes4 = static_cast<int32_t>(d.m_attributes4);
    // Has to follow the copy of m_attributes2, from which the state is read.
    r.m_registrationState = static_cast<int16_t>(getRegistrationState(r.m_attributes2));
    getRegisterProcess(d.m_clusterNodeId, r.m_registerProcess);
    r.m_timeToLive = d.m_timeToLive;
}

void XdmEndpoint::setXdmEndpointData(const XLA::Endpoint& row, XdmEndpoint_t& r)
{
    setXdmEndpointData(row.m_data, r);
    // The row's own node id and time to live replace the ones just taken from m_data. fillRow
    // writes these two on the row and not into m_data, so the order of the calls decides which
    // values the record ends up with.
    getRegisterProcess(row.m_clusterNodeId, r.m_registerProcess);
    r.m_timeToLive = row.m_timeToLive;
}

// --------------------------------------------------------- static contact

void XdmEndpoint::setContactData(XdmTranslationServer& translation, XdmEndpointContact_t& c, const char* address,
                                 int32_t port, bool registeredContact) const
{
    // Fills a contact for this endpoint from the model. The attribute bits below are only ever
    // switched on, so bits the contact already has stay set.
    c.m_endpointId = getId();
    c.setEndpointName(getName());
    // A null address keeps the host that the contact already has; the version test further down
    // then uses that host.
    if (address != nullptr)
        c.setHost(address);
    c.m_port = port;
    c.m_transportType = m_transport;
    c.m_type = m_keysetUse;
    c.m_timeToLive = m_timeToLive;
    c.m_expirationTime = m_timeToLive;
    c.setRegistrationState(registeredContact ? 1 : 0);
    c.m_associatedEndpointId = m_associatedEndpointId;
    c.m_id = translation.getNextEndpointContactId();
    c.setLocationDomainName(-m_locationDomainName);
    c.m_forkingSupport = static_cast<int16_t>(m_sipUaForkingSupport);
    c.m_srtpMode = static_cast<int16_t>(m_srtpMode);

    if (m_srtpType == 0 || m_srtpType == 1)
        c.setAttribute(0x4000, true);
    if (m_srtpSdes == 1)
        c.setAttribute(0x10000, true);
    if (m_anatSupport == 1)
        c.setAttribute(0x40000, true);
    char bare[kAddressWork] = {};
    // The version test works on the address without brackets, and on c.m_host rather than the
    // parameter, which may be null.
    XdmNode::removeBracketsFromIpAddress(c.m_host, bare, sizeof bare);
    const eIPAddressVersion version = cMsgIPAddress::getIPAddressVersion(bare);
    // IPv6 sets 0x2000 and IPv4 sets neither bit; a host that is no IP address, such as a host
    // name, sets 0x1000.
    if (version == IP_ADDRESS_VERSION_6)
        c.setAttribute(0x2000, true);
    else if (version != IP_ADDRESS_VERSION_4)
        c.setAttribute(0x1000, true);
    // The same bit that getContactDnsSrv reads from the stored contact to set m_dnsSrv again.
    if (m_dnsSrv == 1)
        c.setAttribute(0x8000, true);
    if (m_iceSupport == 1)
        c.setAttribute(0x400000, true);
    if ((m_attributes3 & ATTR3_MTLS) != 0)
        c.setAttribute(0x800000, true);
    if (m_accountAuth != AUTH_SUBSCRIBER_BASED && (m_attributes4 & ATTR4_CONTACT_FLAG) != 0)
        c.setAttribute(0x2000000, true);
    if (m_dtlsSupport == 1)
        c.setAttribute(0x8000000, true);
}

// ------------------------------------------------------------ date stamp

void XdmEndpoint::setDateLastUpdate()
{
    const char* fn = "XdmEndpoint::setDateLastUpdate";
    // The node's clock (a test clock moves it).
    const std::time_t now = static_cast<std::time_t>(wibTime());
    std::tm local{};
    ::localtime_r(&now, &local);
    // The format gives 19 characters for a four-digit year, so with the NUL it fits the 24 bytes.
    char text[24] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    m_dateLastUpdate = text;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Update Time= %s", fn, __LINE__, text);
}

// ------------------------------------------------------ media defaults

namespace
{
// ICE and DTLS support, SIP UA forking: SIP-Q before DYNAMIC, then the rest.
int32_t mediaDefault(const char* fn, const char* what, bool sipq, bool dynamic, int32_t sipqValue,
                     const char* sipqText, int32_t otherValue, const char* otherText)
{
    // The order of the tests is a rule: an endpoint that is both SIP-Q and dynamic gets the SIP-Q
    // value, not AUTO.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received unassigned value for %s, determine default", fn, __LINE__, what);
    if (sipq)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> SIP-Q endpoint, using %s", fn, __LINE__, sipqText);
        return sipqValue;
    }
    if (dynamic)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Dynamic endpoint, using AUTO", fn, __LINE__);
        return 0;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Default endpoint, using %s", fn, __LINE__, otherText);
    return otherValue;
}
} // namespace

// Only -1 means unassigned; a stored 0 (AUTO) is an assigned value and is returned as it is. The
// default is 0 for a dynamic endpoint that is not SIP-Q, else 1.
int32_t XdmEndpoint::getDefaultIceSupport() const
{
    if (m_iceSupport != -1)
        return m_iceSupport;
    return mediaDefault("XdmEndpoint::getDefaultIceSupport", "ICE support", (m_attributes & ATTR_SIPQ) != 0,
                        rrqType() == XDM_RRQ_TYPE_DYNAMIC, 1, "ON", 1, "ON");
}

int32_t XdmEndpoint::getDefaultDtlsSupport() const
{
    if (m_dtlsSupport != -1)
        return m_dtlsSupport;
    return mediaDefault("XdmEndpoint::getDefaultDtlsSupport", "DTLS support", (m_attributes & ATTR_SIPQ) != 0,
                        rrqType() == XDM_RRQ_TYPE_DYNAMIC, 1, "ON", 1, "ON");
}

// Here the value for SIP-Q and for other endpoints is 2, NONE, so only a dynamic endpoint without
// ATTR_SIPQ gets 0 as its default.
int32_t XdmEndpoint::getDefaultSipUaForkingSupport() const
{
    if (m_sipUaForkingSupport != -1)
        return m_sipUaForkingSupport;
    return mediaDefault("XdmEndpoint::getDefaultSipUaForkingSupport", "SIP UA Forking support",
                        (m_attributes & ATTR_SIPQ) != 0, rrqType() == XDM_RRQ_TYPE_DYNAMIC, 2, "NONE", 2, "NONE");
}

// An unassigned value stays -1 and is only traced, so the caller must still expect -1 from this
// method.
int32_t XdmEndpoint::getDefaultAeiSupport() const
{
    const char* fn = "XdmEndpoint::getDefaultAeiSupport";
    if (m_aeiSupport != -1)
        return m_aeiSupport;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received unassigned value for AEI support, use the default[%d]", fn,
                     __LINE__, -1);
    return -1;
}

int32_t XdmEndpoint::getDefaultSrtpMode() const
{
    const char* fn = "XdmEndpoint::getDefaultSrtpMode";
    if (m_srtpMode != -1)
        return m_srtpMode;
    // Both conditions are needed for AUTO, and SIP-Q plays no part here. A dynamic endpoint with
    // another account type gets 1, as a static subscriber does.
    if (rrqType() == XDM_RRQ_TYPE_DYNAMIC && m_accountAuth == AUTH_SUBSCRIBER_BASED)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Dynamic subscriber, using AUTO", fn, __LINE__);
        return 0;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> static subscriber or non-subscriber endpoint, using ENABLED", fn,
                     __LINE__);
    return 1;
}

// ------------------------------------------------ management form, partner

void XdmEndpoint::guiConvert(XdmBase_t* record)
{
    // The cast gives null for a null pointer and for a record of another type; such a record is
    // left untouched.
    auto* endpoint = dynamic_cast<XdmEndpoint_t*>(record);
    if (endpoint == nullptr)
        return;
    endpoint->guiConvert();
    char bare[kAddressWork] = {};
    XdmNode::removeBracketsFromIpAddress(xdmFieldText(endpoint->m_ipAddress).c_str(), bare, sizeof bare);
    copyText(endpoint->m_ipAddress, bare);
    // The buffer is cleared between addresses so that nothing of the one before can show up in the
    // next field.
    std::memset(bare, 0, sizeof bare);
    XdmNode::removeBracketsFromIpAddress(xdmFieldText(endpoint->m_altIpAddress).c_str(), bare, sizeof bare);
    copyText(endpoint->m_altIpAddress, bare);
    std::memset(bare, 0, sizeof bare);
    XdmNode::removeBracketsFromIpAddress(xdmFieldText(endpoint->m_mgmtIpAddress).c_str(), bare, sizeof bare);
    copyText(endpoint->m_mgmtIpAddress, bare);
}

// Applies a change to shared memory from the row already held in m_xlaEndpoint, which must be
// filled before the call. Without an active translation there is nothing to do, and that counts as
// success.
XdmCatalogEnum XdmEndpoint::propagate(XdmPlatform& platform, XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::propagate";
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (getSubCommand())
    {
    case XDM_COMMAND_CREATE:
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Adding endpoint %d:%s to shared memory", fn, __LINE__,
                         static_cast<int>(m_xlaEndpoint.m_epId), getName());
        // The row's class row as the originating node writes it.
        const XdmCatalogEnum created = translation->create(platform, m_xlaEndpoint, getName());
        // The class row is written only after the endpoint row went in; a failed create returns
        // its own result and writes no class.
        return created == XDM_CAT_SUCCESS ? writeEndpointClass(XDM_COMMAND_CREATE, m_profileClass) : created;
    }
    case XDM_COMMAND_MODIFY:
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Updating endpoint %d:%s to shared memory", fn, __LINE__,
                         static_cast<int>(m_xlaEndpoint.m_epId), getName());
        const XdmCatalogEnum modified = translation->modify(platform, m_xlaEndpoint, m_translateFlag);
        return modified == XDM_CAT_SUCCESS ? writeEndpointClass(XDM_COMMAND_MODIFY, m_profileClass) : modified;
    }
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Removing endpoint %d:%s to shared memory", fn, __LINE__,
                         static_cast<int>(m_xlaEndpoint.m_epId), getName());
        return translation->remove(platform, m_xlaEndpoint, m_translateFlag);
    default:
        return static_cast<XdmCatalogEnum>(5);
    }
}

XdmCatalogEnum XdmEndpoint::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* translation, AucString& order, const char* condition)
{
    // The object is named so that it lives until the base class call has returned; an unnamed
    // temporary would be destroyed at the end of its own statement.
    const XLA::cXlaEndpointDownload download;
    return XdmModel::translateAll(platform, database, translation, order, condition);
}
} // namespace XDM
