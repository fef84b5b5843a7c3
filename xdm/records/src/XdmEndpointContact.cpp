// The endpoint contact record: values, image, row, conversions, dump, frame.
#include "XdmEndpointContact.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmFrame.h"
#include "XdmImage.h"

#include <cstring>
#include <ostream>

namespace
{
constexpr int32_t STATE_BITS = 0x80 | 0x200 | 0x400 | 0x200000;

float rowFloat(const char* row, int offset)
{
    float v = 0.0F;
    std::memcpy(&v, row + offset, sizeof(v));
    return v;
}
} // namespace

int XdmRegistrationStateConvert(int attributes, short state)
{
    int bits = attributes & ~STATE_BITS;
    switch (state)
    {
    case 1: bits |= 0x400; break;
    case 2: bits |= 0x80; break;
    case 3: bits |= 0x200; break;
    case 4: bits |= 0x200000; break;
    default: break;
    }
    return bits;
}

int XdmRegistrationStateConvert(int attributes)
{
    if ((attributes & 0x400) != 0)
        return 1;
    if ((attributes & 0x80) != 0)
        return 2;
    if ((attributes & 0x200) != 0)
        return 3;
    if ((attributes & 0x200000) != 0)
        return 4;
    return 0;
}

void XdmEndpointContact_t::clear()
{
    m_id = m_endpointId = 0;
    std::memset(m_endpointName, 0, sizeof(m_endpointName));
    std::memset(m_host, 0, sizeof(m_host));
    m_port = m_primaryEndpointId = 0;
    std::memset(m_primaryAddressOfRecord, 0, sizeof(m_primaryAddressOfRecord));
    m_primaryProfileId = 0;
    m_type = -1;
    m_priority = 0.0F;
    m_connectionId = -1;
    m_timeToLive = m_timeToLiveRand = m_expirationTime = 0;
    m_transportType = XDM_TRANSPORT_UDP;
    std::memset(m_contactUri, 0, sizeof(m_contactUri));
    m_mediaType = 8;
    m_attributes = m_associatedEndpointId = 0;
    std::memset(m_associatedEndpointAlias, 0, sizeof(m_associatedEndpointAlias));
    m_callId = m_attributesUpdateFlags = 0;
    m_registrationState = 0;
    m_cSeq = 0;
    std::memset(m_contactAlias, 0, sizeof(m_contactAlias));
    m_connectionPath = 0;
    m_synchronize = 0;
    m_auxiliary = 0;
    std::memset(m_contactUuid, 0, sizeof(m_contactUuid));
    m_timestamp = 0;
    std::memset(m_locationDomainName, 0, sizeof(m_locationDomainName));
    m_uaType = m_previousAssociatedEndpointId = 0;
    std::memset(m_macAddress, 0, sizeof(m_macAddress));
    m_forkingSupport = -1;
    m_srtpMode = 1;
    XdmBase_t::clear();
}

void XdmEndpointContact_t::setUnassigned()
{
    const int32_t context = m_context;
    clear();
    m_context = context;
    m_port = -1;
    m_priority = -1.0F;
    m_timeToLive = m_timeToLiveRand = m_expirationTime = -1;
    m_transportType = -1;
    m_mediaType = -1;
    m_attributes = -1;
    m_srtpMode = -1;
}

bool XdmEndpointContact_t::setEndpointName(const char* text) { return xdmCopyText(m_endpointName, text); }
bool XdmEndpointContact_t::setHost(const char* text) { return xdmCopyText(m_host, text); }
bool XdmEndpointContact_t::setPrimaryAddressOfRecord(const char* text)
{
    return xdmCopyText(m_primaryAddressOfRecord, text);
}
bool XdmEndpointContact_t::setContactUri(const char* text) { return xdmCopyText(m_contactUri, text); }
bool XdmEndpointContact_t::setContactUuid(const char* text) { return xdmCopyText(m_contactUuid, text); }
bool XdmEndpointContact_t::setLocationDomainName(const char* text)
{
    return xdmCopyText(m_locationDomainName, text);
}
bool XdmEndpointContact_t::setAssociatedEndpointAlias(const char* text)
{
    return xdmCopyText(m_associatedEndpointAlias, text);
}
bool XdmEndpointContact_t::setMacAddress(const char* text) { return xdmCopyText(m_macAddress, text); }

int XdmEndpointContact_t::setAttribute(int bits, bool on)
{
    m_attributes = on ? (m_attributes | bits) : (m_attributes & ~bits);
    m_attributesUpdateFlags |= bits;
    return m_attributes;
}

void XdmEndpointContact_t::setRegistrationState(int state)
{
    m_registrationState = static_cast<int16_t>(state);
    m_attributes = XdmRegistrationStateConvert(m_attributes, static_cast<short>(state));
}

bool XdmEndpointContact_t::set(int32_t id, int32_t endpointId, const char* endpointName, const char* host,
                               int32_t port, int32_t primaryEndpointId, const char* primaryAddressOfRecord,
                               int32_t primaryProfileId, int16_t type, float priority, int32_t connectionId,
                               int32_t timeToLive, int32_t timeToLiveRand, int32_t expirationTime,
                               int16_t transportType, const char* contactUri, int16_t mediaType, int32_t attributes,
                               const char* contactAlias, int32_t auxiliary, int32_t associatedEndpointId,
                               const char* associatedEndpointAlias, int32_t callId, int32_t attributesUpdateFlags,
                               int16_t registrationState, int32_t /*cSeq: kept*/, int32_t connectionPath,
                               int16_t synchronize, const char* contactUuid, int32_t timestamp,
                               const char* locationDomainName, int32_t uaType, int32_t previousAssociatedEndpointId,
                               const char* macAddress, int16_t forkingSupport, int16_t srtpMode, int32_t context)
{
    m_id = id;
    m_endpointId = endpointId;
    setEndpointName(endpointName);
    setHost(host);
    m_port = port;
    m_primaryEndpointId = primaryEndpointId;
    setPrimaryAddressOfRecord(primaryAddressOfRecord);
    m_primaryProfileId = primaryProfileId;
    m_type = type;
    m_priority = priority;
    m_connectionId = connectionId;
    m_timeToLive = timeToLive;
    m_timeToLiveRand = timeToLiveRand;
    m_expirationTime = expirationTime;
    m_transportType = transportType;
    setContactUri(contactUri);
    m_mediaType = mediaType;
    m_attributes = attributes;
    if (contactAlias != nullptr)
        xdmCopyText(m_contactAlias, contactAlias);
    m_auxiliary = auxiliary;
    m_associatedEndpointId = associatedEndpointId;
    setAssociatedEndpointAlias(associatedEndpointAlias);
    m_callId = callId;
    m_attributesUpdateFlags = attributesUpdateFlags;
    m_registrationState = registrationState;
    m_connectionPath = connectionPath;
    m_synchronize = synchronize;
    setContactUuid(contactUuid);
    m_timestamp = timestamp;
    setLocationDomainName(locationDomainName);
    m_uaType = uaType;
    m_previousAssociatedEndpointId = previousAssociatedEndpointId;
    setMacAddress(macAddress);
    m_forkingSupport = forkingSupport;
    m_srtpMode = srtpMode;
    return XdmBase_t::set(context);
}

bool XdmEndpointContact_t::set(const XdmEndpointContact_t& o)
{
    return set(o.m_id, o.m_endpointId, o.m_endpointName, o.m_host, o.m_port, o.m_primaryEndpointId,
               o.m_primaryAddressOfRecord, o.m_primaryProfileId, o.m_type, o.m_priority, o.m_connectionId,
               o.m_timeToLive, o.m_timeToLiveRand, o.m_expirationTime, o.m_transportType, o.m_contactUri,
               o.m_mediaType, o.m_attributes, o.m_contactAlias, o.m_auxiliary, o.m_associatedEndpointId,
               o.m_associatedEndpointAlias, o.m_callId, o.m_attributesUpdateFlags, o.m_registrationState, o.m_cSeq,
               o.m_connectionPath, o.m_synchronize, o.m_contactUuid, o.m_timestamp, o.m_locationDomainName,
               o.m_uaType, o.m_previousAssociatedEndpointId, o.m_macAddress, o.m_forkingSupport, o.m_srtpMode,
               o.m_context);
}

bool XdmEndpointContact_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmEndpointContact_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmEndpointContact_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_host, row, 4, 132);
    m_port = xdmRowInt(row, 136);
    m_endpointId = xdmRowInt(row, 140);
    m_primaryEndpointId = xdmRowInt(row, 144);
    m_type = static_cast<int16_t>(xdmRowInt(row, 148));
    m_priority = rowFloat(row, 152);
    m_connectionId = xdmRowInt(row, 156);
    m_transportType = static_cast<int16_t>(xdmRowInt(row, 160));
    m_timeToLive = xdmRowInt(row, 164);
    m_expirationTime = xdmRowInt(row, 168);
    xdmRowText(m_contactUri, row, 172, 260);
    m_mediaType = static_cast<int16_t>(xdmRowInt(row, 432));
    m_attributes = xdmRowInt(row, 436);
    m_associatedEndpointId = xdmRowInt(row, 440);
    m_callId = xdmRowInt(row, 444);
    m_registrationState = static_cast<int16_t>(xdmRowInt(row, 448));
    xdmRowText(m_contactAlias, row, 452, 132);
    m_synchronize = static_cast<int16_t>(xdmRowInt(row, 584));
    m_connectionPath = static_cast<int16_t>(xdmRowInt(row, 588));
    xdmRowText(m_contactUuid, row, 592, 12);
    xdmRowText(m_locationDomainName, row, 604, 65);
    m_uaType = xdmRowInt(row, 669);
    xdmRowText(m_macAddress, row, 673, 13);
    m_forkingSupport = static_cast<int16_t>(xdmRowInt(row, 686));
    m_srtpMode = static_cast<int16_t>(xdmRowInt(row, 690));
    std::memset(m_endpointName, 0, sizeof(m_endpointName));
    std::memset(m_associatedEndpointAlias, 0, sizeof(m_associatedEndpointAlias));
    m_attributes = XdmRegistrationStateConvert(m_attributes, m_registrationState);
    return true;
}

void XdmEndpointContact_t::guiConvert()
{
    m_transportType = static_cast<int16_t>(GuiEndpointTransport(m_transportType));
    if ((m_attributes & XDM_CONTACT_ATTR_MTLS) != 0)
        m_transportType = XDM_TRANSPORT_MTLS;
}

void XdmEndpointContact_t::xlaConvert()
{
    m_transportType = static_cast<int16_t>(XlaEndpointTransport(m_transportType));
    if (m_transportType == XDM_TRANSPORT_MTLS)
    {
        m_transportType = XDM_TRANSPORT_TLS;
        setAttribute(XDM_CONTACT_ATTR_MTLS, true);
    }
}

bool XdmEndpointContact_t::write(FILE* file) const
{
    if (file == nullptr)
        return false;
    xmlBegin(file, "Password", 1);
    xmlLine(file, 2);
    xmlWrite(file, "id", m_id);
    xmlWrite(file, "type", static_cast<int32_t>(m_type));
    xmlLine(file, 2);
    xmlWrite(file, "epId", m_endpointId);
    xmlWrite(file, "epN", m_endpointName);
    xmlLine(file, 2);
    xmlWrite(file, "host", m_host);
    xmlWrite(file, "port", m_port);
    xmlLine(file, 2);
    xmlWrite(file, "aor", m_primaryAddressOfRecord);
    xmlWrite(file, "uri", m_contactUri);
    xmlLine(file, 2);
    xmlWriteFloat(file, "pri", m_priority);
    xmlWrite(file, "cId", m_connectionId);
    xmlWrite(file, "tpT", static_cast<int32_t>(m_transportType));
    xmlLine(file, 2);
    xmlWriteLong(file, "exp", m_expirationTime);
    xmlWriteLong(file, "ttl", m_timeToLive);
    xmlLine(file, -1);
    xmlEnd(file, "Password", 1);
    return true;
}

int XdmEndpointContact_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmEndpointContact_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
    w.field(10, m_id);
    w.field(11, m_endpointId);
    w.field(12, m_endpointName);
    w.field(13, m_host);
    w.field(14, m_port);
    w.field(15, m_primaryEndpointId);
    w.field(16, m_primaryAddressOfRecord);
    w.field(17, m_primaryProfileId);
    w.field(18, m_type);
    w.field(19, m_priority);
    w.field(20, m_connectionId);
    w.field(21, m_timeToLive);
    w.field(22, m_expirationTime);
    w.field(23, m_transportType);
    w.field(24, m_contactUri);
    w.field(25, m_mediaType);
    w.field(26, m_attributes);
    w.field(27, m_associatedEndpointId);
    w.field(28, m_callId);
    w.field(29, m_registrationState);
    w.field(31, m_contactAlias);
    w.field(32, m_connectionPath);
    w.field(33, m_synchronize);
    w.field(34, m_contactUuid);
    w.field(35, m_timestamp);
    w.field(36, m_locationDomainName);
    w.field(37, m_uaType);
    w.field(38, m_timeToLiveRand);
    w.field(39, m_previousAssociatedEndpointId);
    w.field(40, m_macAddress);
    w.field(41, m_forkingSupport);
    w.field(42, m_srtpMode);
    return w.close(complete);
}

int XdmEndpointContact_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmEndpointContact_t out(*this);
    cXdmFrameReader r(buffer, remaining, 10, 42);
    sXdmItem it{};
    while (r.next(it))
    {
        switch (it.tag)
        {
        case 10: r.take(it, out.m_id); break;
        case 11: r.take(it, out.m_endpointId); break;
        case 12: r.take(it, out.m_endpointName); break;
        case 13: r.take(it, out.m_host); break;
        case 14: r.take(it, out.m_port); break;
        case 15: r.take(it, out.m_primaryEndpointId); break;
        case 16: r.take(it, out.m_primaryAddressOfRecord); break;
        case 17: r.take(it, out.m_primaryProfileId); break;
        case 18: r.take(it, out.m_type); break;
        case 19: r.take(it, out.m_priority); break;
        case 20: r.take(it, out.m_connectionId); break;
        case 21: r.take(it, out.m_timeToLive); break;
        case 22: r.take(it, out.m_expirationTime); break;
        case 23: r.take(it, out.m_transportType); break;
        case 24: r.take(it, out.m_contactUri); break;
        case 25: r.take(it, out.m_mediaType); break;
        case 26: r.take(it, out.m_attributes); break;
        case 27: r.take(it, out.m_associatedEndpointId); break;
        case 28: r.take(it, out.m_callId); break;
        case 29: r.take(it, out.m_registrationState); break;
        case 31: r.take(it, out.m_contactAlias); break;
        case 32: r.take(it, out.m_connectionPath); break;
        case 33: r.take(it, out.m_synchronize); break;
        case 34: r.take(it, out.m_contactUuid); break;
        case 35: r.take(it, out.m_timestamp); break;
        case 36: r.take(it, out.m_locationDomainName); break;
        case 37: r.take(it, out.m_uaType); break;
        case 38: r.take(it, out.m_timeToLiveRand); break;
        case 39: r.take(it, out.m_previousAssociatedEndpointId); break;
        case 40: r.take(it, out.m_macAddress); break;
        case 41: r.take(it, out.m_forkingSupport); break;
        case 42: r.take(it, out.m_srtpMode); break;
        default: break;  // 30 is reserved: never written, skipped
        }
    }
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        *this = out;
    return consumed;
}

std::ostream& operator<<(std::ostream& out, const XdmEndpointContact_t& c)
{
    out << c.m_id << ' ' << c.m_host << ' ' << c.m_port << std::endl;
    return out << ' ';
}
