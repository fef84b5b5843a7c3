// Endpoint records: values, setters, registration word, conversions,
// translation row, images, dump and frame.
#include "XdmEndpoint.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmFrame.h"
#include "XdmImage.h"
#include "XlaEndpointEntry.h"

#include <cstring>
#include <ostream>

namespace
{
template <int N>
void empty(char (&field)[N])
{
    std::memset(field, 0, N);
}

int32_t flag(int32_t& word, int32_t& updateFlags, int32_t bits, bool on)
{
    word = on ? (word | bits) : (word & ~bits);
    updateFlags |= bits;
    return word;
}
} // namespace

int32_t GetRegistrationState(int32_t attributes2, int16_t state)
{
    return state == 1 ? (attributes2 | XDM_EP_ATTR2_REGISTERED) : (attributes2 & ~XDM_EP_ATTR2_REGISTERED);
}

int32_t GetEndpointTransportType(int32_t transportBits, int32_t attributes3)
{
    if ((transportBits & 1) != 0)
        return 1;
    if ((transportBits & 2) != 0)
        return 2;
    if ((transportBits & 4) != 0)
        return 4;
    if ((attributes3 & XDM_EP_ATTR3_MTLS) != 0)
        return 8;
    return 0;
}

// ---- reference counts ------------------------------------------------------------------

void XdmEndpointRef_t::clear()
{
    for (int32_t& c : m_counts)
        c = 0;
    XdmBaseRef_t::clear();
}

bool XdmEndpointRef_t::set(const int32_t (&counts)[COUNTS])
{
    std::memcpy(m_counts, counts, sizeof(m_counts));
    return XdmBaseRef_t::set(0);
}

bool XdmEndpointRef_t::set(int32_t aliases, int32_t routes, int32_t dnCodes, int32_t homeDns,
                           int32_t prefixAccessCodes, int32_t spare1, int32_t locationExtensions, int32_t spare2,
                           int32_t contacts, int32_t associatedEndpoints, int32_t displayModifications,
                           int32_t displayNormalizations, int32_t branchOffices, int32_t emergencyServers)
{
    const int32_t counts[COUNTS] = {aliases,  routes,   dnCodes,  homeDns,  prefixAccessCodes,
                                    spare1,   locationExtensions, spare2, contacts, associatedEndpoints,
                                    displayModifications, displayNormalizations, branchOffices, emergencyServers};
    return set(counts);
}

bool XdmEndpointRef_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmEndpointRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- the endpoint -------------------------------------------------------------------------

void XdmEndpoint_t::clear()
{
    m_id = 0;
    empty(m_name);
    empty(m_ipAddress);
    empty(m_altIpAddress);
    empty(m_epBranchType);
    empty(m_registerProcess);
    m_port = m_altPort = m_branchMaxUsers = 0;
    m_endpointType = -2;
    m_registration = 0x95;
    m_timeToLive = m_rrqId = 0;
    m_accountAuth = 1;
    m_profileId = 0;
    empty(m_profileName);
    m_sessions = m_maxOriginatingSessionLimit = m_maxTerminatingSessionLimit = 0;
    m_transport = 0;
    m_attributes = 0;
    empty(m_addressOfRecord);
    m_serverFailover = 0;
    m_connectionId = -1;
    m_keysetUse = 0;
    empty(m_countryCode);
    m_associatedEndpointId = 0;
    empty(m_associatedEndpointName);
    empty(m_ivtgNameDomain);
    m_attributes2 = 0;
    m_reserved1188 = 0;
    m_attributesUpdateFlags = 0x0FFFFFF8;
    m_attributes2UpdateFlags = 0x7FFFFFFF;
    m_registrationState = 0;
    empty(m_contactUri);
    empty(m_reserved1462);
    m_attributes3 = 0;
    m_attributes3UpdateFlags = 0x7FFFFFFF;
    m_srtpType = m_vip = m_dnsSrv = 0;
    m_endpointNNIType = -2;
    m_endpointProviderID = m_endpointLocationID = 0;
    empty(m_endpointProviderName);
    empty(m_endpointLocationName);
    empty(m_endpointLocationCode);
    empty(m_defaultHomeDn);
    empty(m_locationDomainName);
    empty(m_newName);
    m_bestEffortSRTPwSDES = 1;
    m_anatSupport = 0;
    m_aggregateState = 2;
    empty(m_dateLastUpdate);
    empty(m_mgmtIpAddress);
    m_attributes4 = 0;
    m_attributes4UpdateFlags = 0x00077BFF;
    m_outCallTimer = m_proxyBypassTimer = 0;
    m_iceSupport = -1;
    m_isRedSky = false;
    m_aeiSupport = m_dtlsSupport = m_sipUaForkingSupport = m_srtpMode = -1;
    empty(m_associatedSubscriberDn);
    XdmBase_t::clear();
}

void XdmEndpoint_t::setUnassigned()
{
    m_id = 0;
    empty(m_name);
    xdmUnassignedText(m_ipAddress);
    xdmUnassignedText(m_altIpAddress);
    xdmUnassignedText(m_epBranchType);
    xdmUnassignedText(m_registerProcess);
    m_port = m_altPort = m_branchMaxUsers = -1;
    m_endpointType = -2;
    m_registration = 0;
    m_timeToLive = m_rrqId = -1;
    m_accountAuth = -1;
    m_profileId = -1;
    xdmUnassignedText(m_profileName);
    m_sessions = m_maxOriginatingSessionLimit = m_maxTerminatingSessionLimit = -1;
    m_transport = -1;
    m_attributes = -1;
    empty(m_addressOfRecord);
    m_serverFailover = -1;
    m_connectionId = -1;
    m_keysetUse = -1;
    xdmUnassignedText(m_countryCode);
    m_associatedEndpointId = 0;
    xdmUnassignedText(m_associatedEndpointName);
    xdmUnassignedText(m_ivtgNameDomain);
    m_attributes2 = -1;
    m_attributesUpdateFlags = m_attributes2UpdateFlags = 0;
    m_registrationState = 0;
    xdmUnassignedText(m_contactUri);
    m_attributes3 = -1;
    m_attributes3UpdateFlags = 0;
    m_srtpType = m_vip = m_dnsSrv = m_endpointNNIType = -1;
    m_endpointProviderID = m_endpointLocationID = -1;
    xdmUnassignedText(m_endpointProviderName);
    xdmUnassignedText(m_endpointLocationName);
    xdmUnassignedText(m_endpointLocationCode);
    xdmUnassignedText(m_defaultHomeDn);
    xdmUnassignedText(m_locationDomainName);
    xdmUnassignedText(m_newName);
    m_bestEffortSRTPwSDES = m_anatSupport = -1;
    xdmUnassignedText(m_mgmtIpAddress);
    m_attributes4 = -1;
    m_attributes4UpdateFlags = 0;
    m_outCallTimer = m_proxyBypassTimer = -1;
    m_iceSupport = -1;
    m_isRedSky = false;
    m_aeiSupport = m_dtlsSupport = m_sipUaForkingSupport = m_srtpMode = -1;
    xdmUnassignedText(m_associatedSubscriberDn);
}

bool XdmEndpoint_t::set(const XdmEndpoint_t& o)
{
    if (this == &o)
        return true;
    // Every field but aggregateState; texts through the text rule.
    const int32_t aggregate = m_aggregateState;
    m_id = o.m_id;
    setName(o.m_name);
    setIpAddress(o.m_ipAddress);
    xdmCopyText(m_altIpAddress, o.m_altIpAddress);
    setEpBranchType(o.m_epBranchType);
    setRegisterProcess(o.m_registerProcess);
    m_port = o.m_port;
    m_altPort = o.m_altPort;
    m_branchMaxUsers = o.m_branchMaxUsers;
    m_endpointType = o.m_endpointType;
    m_registration = o.m_registration;
    m_timeToLive = o.m_timeToLive;
    m_rrqId = o.m_rrqId;
    m_accountAuth = o.m_accountAuth;
    m_profileId = o.m_profileId;
    xdmCopyText(m_profileName, o.m_profileName);
    m_sessions = o.m_sessions;
    m_maxOriginatingSessionLimit = o.m_maxOriginatingSessionLimit;
    m_maxTerminatingSessionLimit = o.m_maxTerminatingSessionLimit;
    m_transport = o.m_transport;
    m_attributes = o.m_attributes;
    setAddressOfRecord(o.m_addressOfRecord);
    m_serverFailover = o.m_serverFailover;
    m_connectionId = o.m_connectionId;
    m_keysetUse = o.m_keysetUse;
    setCountryCode(o.m_countryCode);
    m_associatedEndpointId = o.m_associatedEndpointId;
    xdmCopyText(m_associatedEndpointName, o.m_associatedEndpointName);
    setIvtgNameDomain(o.m_ivtgNameDomain);
    m_attributes2 = o.m_attributes2;
    m_reserved1188 = 0;
    m_attributesUpdateFlags = o.m_attributesUpdateFlags;
    m_attributes2UpdateFlags = o.m_attributes2UpdateFlags;
    m_registrationState = o.m_registrationState;
    xdmCopyText(m_contactUri, o.m_contactUri);
    m_attributes3 = o.m_attributes3;
    m_attributes3UpdateFlags = o.m_attributes3UpdateFlags;
    m_srtpType = o.m_srtpType;
    m_vip = o.m_vip;
    m_dnsSrv = o.m_dnsSrv;
    m_endpointNNIType = o.m_endpointNNIType;
    m_endpointProviderID = o.m_endpointProviderID;
    m_endpointLocationID = o.m_endpointLocationID;
    setEndpointProviderName(o.m_endpointProviderName);
    setEndpointLocationName(o.m_endpointLocationName);
    setEndpointLocationCode(o.m_endpointLocationCode);
    setDefaultHomeDn(o.m_defaultHomeDn);
    setLocationDomainName(o.m_locationDomainName);
    setNewName(o.m_newName);
    m_bestEffortSRTPwSDES = o.m_bestEffortSRTPwSDES;
    m_anatSupport = o.m_anatSupport;
    setDateLastUpdate(o.m_dateLastUpdate);
    setMgmtIpAddress(o.m_mgmtIpAddress);
    m_attributes4 = o.m_attributes4;
    m_attributes4UpdateFlags = o.m_attributes4UpdateFlags;
    m_outCallTimer = o.m_outCallTimer;
    m_proxyBypassTimer = o.m_proxyBypassTimer;
    m_iceSupport = o.m_iceSupport;
    m_isRedSky = o.m_isRedSky;
    m_aeiSupport = o.m_aeiSupport;
    m_dtlsSupport = o.m_dtlsSupport;
    m_sipUaForkingSupport = o.m_sipUaForkingSupport;
    m_srtpMode = o.m_srtpMode;
    setAssociatedSubscriberDn(o.m_associatedSubscriberDn);
    m_aggregateState = aggregate;
    return XdmBase_t::set(o.m_context);
}

bool XdmEndpoint_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmEndpoint_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmEndpoint_t::setName(const char* t) { return xdmKeepOrCopy(m_name, t); }
bool XdmEndpoint_t::setIpAddress(const char* t) { return xdmKeepOrCopy(m_ipAddress, t); }
bool XdmEndpoint_t::setEpBranchType(const char* t) { return xdmKeepOrCopy(m_epBranchType, t); }
bool XdmEndpoint_t::setRegisterProcess(const char* t) { return xdmKeepOrCopy(m_registerProcess, t); }
bool XdmEndpoint_t::setAddressOfRecord(const char* t) { return xdmKeepOrCopy(m_addressOfRecord, t); }
bool XdmEndpoint_t::setCountryCode(const char* t) { return xdmKeepOrCopy(m_countryCode, t); }
bool XdmEndpoint_t::setIvtgNameDomain(const char* t) { return xdmKeepOrCopy(m_ivtgNameDomain, t); }
bool XdmEndpoint_t::setEndpointProviderName(const char* t) { return xdmKeepOrCopy(m_endpointProviderName, t); }
bool XdmEndpoint_t::setEndpointLocationName(const char* t) { return xdmKeepOrCopy(m_endpointLocationName, t); }
bool XdmEndpoint_t::setEndpointLocationCode(const char* t) { return xdmKeepOrCopy(m_endpointLocationCode, t); }
bool XdmEndpoint_t::setDefaultHomeDn(const char* t) { return xdmKeepOrCopy(m_defaultHomeDn, t); }
bool XdmEndpoint_t::setLocationDomainName(const char* t) { return xdmKeepOrCopy(m_locationDomainName, t); }
bool XdmEndpoint_t::setNewName(const char* t) { return xdmKeepOrCopy(m_newName, t); }
bool XdmEndpoint_t::setDateLastUpdate(const char* t) { return xdmKeepOrCopy(m_dateLastUpdate, t); }
bool XdmEndpoint_t::setMgmtIpAddress(const char* t) { return xdmKeepOrCopy(m_mgmtIpAddress, t); }
bool XdmEndpoint_t::setAssociatedSubscriberDn(const char* t) { return xdmKeepOrCopy(m_associatedSubscriberDn, t); }
void XdmEndpoint_t::setProfile(const char* t) { xdmKeepOrCopy(m_profileName, t); }
void XdmEndpoint_t::setAssociatedEndpoint(const char* t) { xdmKeepOrCopy(m_associatedEndpointName, t); }

bool XdmEndpoint_t::setContactUri(const char* t)
{
    if (t == nullptr)
    {
        empty(m_contactUri);
        return true;
    }
    return xdmCopyText(m_contactUri, t);
}

bool XdmEndpoint_t::setVip(int16_t v)
{
    if (v < -1 || v > 1)
        return false;
    m_vip = v;
    return true;
}

bool XdmEndpoint_t::setDnsSrv(int16_t v)
{
    if (v < -1 || v > 1)
        return false;
    m_dnsSrv = v;
    return true;
}

bool XdmEndpoint_t::setEndpointNNIType(int16_t v)
{
    if (v < -2 || v > 3)
        return false;
    m_endpointNNIType = v;
    return true;
}

bool XdmEndpoint_t::setEndpointLocationID(int32_t v)
{
    if (v < 1)
        return false;
    m_endpointLocationID = v;
    return true;
}

bool XdmEndpoint_t::setEndpointProviderID(int32_t v)
{
    if (v < 1)
        return false;
    m_endpointProviderID = v;
    return true;
}

int32_t XdmEndpoint_t::setAttributeFlag(int32_t bits, bool on) { return flag(m_attributes, m_attributesUpdateFlags, bits, on); }
int32_t XdmEndpoint_t::setAttribute2Flag(int32_t bits, bool on)
{
    return flag(m_attributes2, m_attributes2UpdateFlags, bits, on);
}
int32_t XdmEndpoint_t::setAttribute3Flag(int32_t bits, bool on)
{
    return flag(m_attributes3, m_attributes3UpdateFlags, bits, on);
}
int32_t XdmEndpoint_t::setAttribute4Flag(int32_t bits, bool on)
{
    return flag(m_attributes4, m_attributes4UpdateFlags, bits, on);
}

int32_t XdmEndpoint_t::setRegistrationState(int16_t state)
{
    m_registrationState = state;
    m_attributes2 = GetRegistrationState(m_attributes2, state);
    m_attributes2UpdateFlags |= XDM_EP_ATTR2_REGISTERED;
    return m_attributes2;
}

void XdmEndpoint_t::setOperState(int16_t v)
{
    // operState writes its value from bit 9 upward, unmasked.
    m_registration = static_cast<uint16_t>((m_registration & 0x01FF) | (static_cast<unsigned>(v) << 9));
}

void XdmEndpoint_t::xlaConvert()
{
    m_endpointType = static_cast<int16_t>(XlaEndpointType(m_endpointType));
    m_accountAuth = static_cast<int16_t>(XlaAccountAuth(m_accountAuth));
    m_transport = static_cast<int16_t>(XlaEndpointTransport(m_transport));
    m_attributes = XlaEndpointAttributes(m_attributes);
    m_attributesUpdateFlags = XlaEndpointAttributes(m_attributesUpdateFlags);
    if (m_transport == 8)
    {
        m_transport = 4;
        setAttribute3Flag(XDM_EP_ATTR3_MTLS, true);
    }
    else if (m_transport == 1 || m_transport == 2 || m_transport == 4)
        setAttribute3Flag(XDM_EP_ATTR3_MTLS, false);
    else
        m_attributes3UpdateFlags &= ~XDM_EP_ATTR3_MTLS;  // a modify leaves the bit alone
}

void XdmEndpoint_t::guiConvert()
{
    m_endpointType = static_cast<int16_t>(GuiEndpointType(m_endpointType));
    m_accountAuth = static_cast<int16_t>(GuiAccountAuth(m_accountAuth));
    m_transport = static_cast<int16_t>(GuiEndpointTransport(m_transport));
    m_attributes = GuiEndpointAttributes(m_attributes);
    m_attributesUpdateFlags = GuiEndpointAttributes(m_attributesUpdateFlags);
    if ((m_attributes3 & XDM_EP_ATTR3_MTLS) != 0)
        m_transport = 8;
}

bool XdmEndpoint_t::set(const XLA::EndpointEntry* e)
{
    if (e == nullptr)
        return false;
    empty(m_altIpAddress);
    m_altPort = 0;
    m_branchMaxUsers = 0;
    empty(m_epBranchType);
    empty(m_profileName);
    empty(m_ivtgNameDomain);
    empty(m_defaultHomeDn);
    empty(m_associatedSubscriberDn);
    // Entry texts may fill their whole width: copied through a terminated buffer.
    auto text = [](auto& field, const auto& from) {
        char buffer[sizeof(from) + 1] = {};
        std::memcpy(buffer, from, sizeof(from));
        xdmCopyText(field, static_cast<int>(sizeof(field)), buffer);
    };
    text(m_name, e->m_name);
    m_id = e->m_id;
    text(m_ipAddress, e->m_ipAddress);
    m_port = e->m_port;
    m_branchMaxUsers = e->m_branchMaxUsers;
    m_endpointType = e->m_endpointType;
    m_registration = e->m_registration;
    m_timeToLive = e->m_timeToLive;
    m_rrqId = e->m_rrqId;
    text(m_epBranchType, e->m_epBranchType);
    text(m_registerProcess, e->m_registerProcess);
    m_accountAuth = e->m_accountAuth;
    m_profileId = e->m_profileId;
    m_sessions = e->m_sessions;
    m_transport = e->m_transport;
    text(m_addressOfRecord, e->m_addressOfRecord);
    m_connectionId = e->m_connectionId;
    m_keysetUse = e->m_keysetUse;
    text(m_countryCode, e->m_countryCode);
    m_associatedEndpointId = e->m_associatedEndpointId;
    text(m_ivtgNameDomain, e->m_ivtgNameDomain);
    m_registrationState = e->m_registrationState;
    m_maxOriginatingSessionLimit = e->m_maxOriginatingSessionLimit;
    m_maxTerminatingSessionLimit = e->m_maxTerminatingSessionLimit;
    m_attributes3 = e->m_attributes3;
    m_srtpType = e->m_srtpType;
    m_vip = e->m_vip;
    m_endpointNNIType = e->m_endpointNNIType;
    m_endpointLocationID = e->m_endpointLocationID;
    m_endpointProviderID = e->m_endpointProviderID;
    text(m_defaultHomeDn, e->m_defaultHomeDn);
    text(m_locationDomainName, e->m_locationDomainName);
    m_bestEffortSRTPwSDES = e->m_bestEffortSRTPwSDES;
    m_anatSupport = e->m_anatSupport;
    text(m_dateLastUpdate, e->m_dateLastUpdate);
    text(m_mgmtIpAddress, e->m_mgmtIpAddress);
    m_attributes4 = e->m_attributes4;
    m_outCallTimer = e->m_outCallTimer;
    m_proxyBypassTimer = e->m_proxyBypassTimer;
    m_iceSupport = e->m_iceSupport;
    m_isRedSky = e->m_isRedSky != 0;
    m_aeiSupport = e->m_aeiSupport;
    m_dtlsSupport = e->m_dtlsSupport;
    m_sipUaForkingSupport = e->m_sipUaForkingSupport;
    m_srtpMode = e->m_srtpMode;
    text(m_associatedSubscriberDn, e->m_associatedSubscriberDn);
    m_attributes = e->m_attributes & 0x3FFFFF98;
    m_serverFailover = static_cast<int16_t>((e->m_attributes >> 5) & 1);
    m_attributes2 = GetRegistrationState(e->m_attributes2, m_registrationState);
    empty(m_associatedEndpointName);
    empty(m_contactUri);
    return true;
}

bool XdmEndpoint_t::write(FILE* f, const XdmEndpointRef_t* ref) const
{
    if (f == nullptr)
        return false;
    auto i16 = [](int16_t v) { return static_cast<int32_t>(v); };
    xmlBegin(f, "Endpoint", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name), xmlWrite(f, "typ", i16(m_endpointType));
    xmlLine(f, 2), xmlWrite(f, "ip", m_ipAddress), xmlWrite(f, "pt", m_port);
    xmlLine(f, 2), xmlWrite(f, "ip2", m_altIpAddress), xmlWrite(f, "pt2", m_altPort);
    xmlLine(f, 2), xmlWrite(f, "branchType", m_epBranchType), xmlWrite(f, "branchMxUsr", m_branchMaxUsers);
    xmlLine(f, 2), xmlWrite(f, "cc", m_countryCode), xmlWrite(f, "rgn", static_cast<int32_t>(m_registration));
    xmlWrite(f, "rProc", m_registerProcess);
    xmlLine(f, 2), xmlWrite(f, "rId", m_rrqId), xmlWrite(f, "aA", i16(m_accountAuth));
    xmlWriteLong(f, "exp", m_timeToLive);
    xmlLine(f, 2), xmlWrite(f, "pId", m_profileId), xmlWrite(f, "pName", m_profileName);
    xmlLine(f, 2), xmlWrite(f, "sess", m_sessions), xmlWrite(f, "origSess", m_maxOriginatingSessionLimit);
    xmlWrite(f, "termSess", m_maxTerminatingSessionLimit), xmlWrite(f, "tnspt", i16(m_transport));
    xmlLine(f, 2), xmlWrite(f, "att", m_attributes), xmlWrite(f, "att2", m_attributes2);
    xmlWrite(f, "att3", m_attributes3), xmlWrite(f, "att4", m_attributes4);
    xmlLine(f, 2), xmlWrite(f, "sF", i16(m_serverFailover)), xmlWrite(f, "cId", m_connectionId);
    xmlWrite(f, "kU", i16(m_keysetUse));
    xmlLine(f, 2), xmlWrite(f, "assocEpId", m_associatedEndpointId), xmlWrite(f, "ivtgND", m_ivtgNameDomain);
    xmlWrite(f, "aor", m_addressOfRecord);
    xmlLine(f, 2), xmlWrite(f, "srtp", i16(m_srtpType));
    xmlLine(f, 2), xmlWrite(f, "vip", i16(m_vip));
    xmlLine(f, 2), xmlWrite(f, "defaultHomeDn", m_defaultHomeDn);
    xmlLine(f, 2), xmlWrite(f, "locationDomainName", m_locationDomainName);
    xmlLine(f, 2), xmlWrite(f, "srtpSDES", i16(m_bestEffortSRTPwSDES));
    xmlLine(f, 2), xmlWrite(f, "anatSupport", i16(m_anatSupport)), xmlWrite(f, "mgmtIpAddr", m_mgmtIpAddress);
    xmlLine(f, 2), xmlWrite(f, "sipUaForkingSupport", i16(m_sipUaForkingSupport));
    xmlLine(f, 2), xmlWrite(f, "srtpMode", i16(m_srtpMode));
    xmlLine(f, 2), xmlWrite(f, "associatedSubscriberDn", m_associatedSubscriberDn);
    xmlLine(f, -1);
    if (ref != nullptr)
    {
        xmlBegin(f, "EndpointRef", 2);
        xmlLine(f, 3), xmlWrite(f, "als", ref->m_counts[XdmEndpointRef_t::ALIASES]);
        xmlWrite(f, "rte", ref->m_counts[XdmEndpointRef_t::ROUTES]);
        xmlWrite(f, "dnC", ref->m_counts[XdmEndpointRef_t::DN_CODES]);
        xmlLine(f, 3), xmlWrite(f, "cont", ref->m_counts[XdmEndpointRef_t::CONTACTS]);
        xmlWrite(f, "prox", ref->m_counts[XdmEndpointRef_t::ASSOCIATED_ENDPOINTS]);
        xmlLine(f, -1);
        xmlEnd(f, "EndpointRef", 2);
    }
    xmlEnd(f, "Endpoint", 1);
    return true;
}

int XdmEndpoint_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

// The frame's items, shared by the writer and the reader: tag and field.
#define XDM_ENDPOINT_ITEMS(X, r)                                                                                     \
    X(10, r.m_id) X(11, r.m_ipAddress) X(12, r.m_port) X(13, r.m_registerProcess) X(14, r.m_registration)             \
    X(15, r.m_timeToLive) X(16, r.m_connectionId) X(17, r.m_registrationState) X(20, r.m_endpointType)                \
    X(21, r.m_accountAuth) X(22, r.m_profileId) X(23, r.m_sessions) X(24, r.m_maxOriginatingSessionLimit)            \
    X(25, r.m_maxTerminatingSessionLimit) X(26, r.m_transport) X(27, r.m_attributes) X(28, r.m_serverFailover)       \
    X(29, r.m_keysetUse) X(30, r.m_ivtgNameDomain) X(31, r.m_attributes2) X(33, r.m_addressOfRecord)                  \
    X(34, r.m_associatedEndpointId) X(35, r.m_countryCode) X(36, r.m_attributes3) X(37, r.m_srtpType)                \
    X(38, r.m_vip) X(39, r.m_bestEffortSRTPwSDES) X(40, r.m_anatSupport) X(41, r.m_attributes4)                       \
    X(42, r.m_outCallTimer) X(43, r.m_proxyBypassTimer) X(45, r.m_iceSupport) X(46, r.m_aeiSupport)                   \
    X(47, r.m_dtlsSupport) X(48, r.m_sipUaForkingSupport) X(49, r.m_srtpMode)

int XdmEndpoint_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
#define XDM_WRITE_ITEM(t, f) w.field(t, f);
    XDM_ENDPOINT_ITEMS(XDM_WRITE_ITEM, (*this))
#undef XDM_WRITE_ITEM
    return w.close(complete);
}

int XdmEndpoint_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmEndpoint_t out(*this);
    cXdmFrameReader r(buffer, remaining, 10, 49);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
#define XDM_READ_ITEM(t, f)                                                                                          \
    case t: r.take(it, f); break;
            XDM_ENDPOINT_ITEMS(XDM_READ_ITEM, out)
#undef XDM_READ_ITEM
        default: break;  // 18, 19, 32 and 44 are not used
        }
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        *this = out;
    return consumed;
}

std::ostream& operator<<(std::ostream& out, const XdmEndpoint_t& e)
{
    out << e.m_id << ' ' << e.m_ipAddress << ' ' << e.m_port << ' ' << std::endl;
    return out << ' ';
}
