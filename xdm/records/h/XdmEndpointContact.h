// XdmEndpointContact_t: one contact of an endpoint (static, provisioned by
// the operator, or dynamic, made by a REGISTER). The contact models, the
// registrar and the SIP side work on it; it travels as its 1016-byte image
// in model commands and as a tag-length-value frame (XdmFrame.h) on the
// registration path, e.g. the contact change 0x1000684 of the SIP side.
//
// Image (offset: field, tag in the frame):
//   12 contact id 10, 16 endpoint id 11, 20 endpoint name[16] 12,
//   36 host[132] 13, 168 port 14, 172 primary endpoint id 15,
//   176 primary address of record[132] 16, 308 primary profile id 17,
//   312 int16 contact type 18, 316 float priority 19, 320 connection id 20,
//   324 time to live 21, 328 time-to-live random part 38, 332 expiration
//   time 22, 336 int16 transport 23, 338 contact URI[260] 24, 598 int16
//   media type 25, 600 attributes 26, 604 associated endpoint id 27,
//   608 associated endpoint alias[132] -, 740 Call-ID checksum 28,
//   744 attributes update flags -, 748 int16 registration state 29,
//   752 CSeq - (tag 30 reserved), 756 contact alias[132] 31, 888 connection
//   path 32, 892 int16 synchronize 33, 896 auxiliary value -, 900 contact
//   UUID[12] 34, 912 timestamp 35, 916 location domain name[65] 36,
//   984 user-agent type 37, 988 previous associated endpoint id 39 (the
//   association a modify moves the contact from), 992 MAC[13] 40,
//   1006 int16 forking support 41, 1008 int16 SRTP mode 42.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>

// Registration state <-> attribute bits: 1 Registered 0x400, 2 Suspended
// 0x80, 3 Renewed 0x200, 4 0x200000; 0 none of them.
int XdmRegistrationStateConvert(int attributes, short state);
int XdmRegistrationStateConvert(int attributes);

// Transport types of a contact.
constexpr int16_t XDM_TRANSPORT_UDP = 1;
constexpr int16_t XDM_TRANSPORT_TCP = 2;
constexpr int16_t XDM_TRANSPORT_TLS = 4;
constexpr int16_t XDM_TRANSPORT_MTLS = 8;
// In the translation data MTLS is TLS with this attribute bit.
constexpr int32_t XDM_CONTACT_ATTR_MTLS = 0x800000;

class XdmEndpointContact_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 1016;

    XdmEndpointContact_t() { XdmEndpointContact_t::clear(); }
    XdmEndpointContact_t(const XdmEndpointContact_t&) = default;
    // Every field at once (xdmCopyFields): the registration road assigns
    // contacts on every REGISTER.
    XdmEndpointContact_t& operator=(const XdmEndpointContact_t& other)
    {
        XdmBase_t::operator=(other);
        xdmCopyFields(*this, other, &XdmEndpointContact_t::m_id, &XdmEndpointContact_t::m_srtpMode);
        return *this;
    }

    void clear();
    // The marks of "not given" of a modify command; the context stays.
    void setUnassigned();

    // Text setters: cut to width - 1, a null text empties the field; true
    // when the whole text fitted.
    bool setEndpointName(const char* text);
    bool setHost(const char* text);
    bool setPrimaryAddressOfRecord(const char* text);
    bool setContactUri(const char* text);
    bool setContactUuid(const char* text);
    bool setLocationDomainName(const char* text);
    bool setAssociatedEndpointAlias(const char* text);
    bool setMacAddress(const char* text);

    // Sets (on) or clears the bits in the attributes and adds them to the
    // update flags; the new attributes.
    int setAttribute(int bits, bool on);
    // Stores the state and puts its bit into the attributes.
    void setRegistrationState(int state);

    // Every field; the CSeq argument is not stored (the field keeps its
    // value). A null contact alias leaves the alias as it was.
    bool set(int32_t id, int32_t endpointId, const char* endpointName, const char* host, int32_t port,
             int32_t primaryEndpointId, const char* primaryAddressOfRecord, int32_t primaryProfileId, int16_t type,
             float priority, int32_t connectionId, int32_t timeToLive, int32_t timeToLiveRand,
             int32_t expirationTime, int16_t transportType, const char* contactUri, int16_t mediaType,
             int32_t attributes, const char* contactAlias, int32_t auxiliary, int32_t associatedEndpointId,
             const char* associatedEndpointAlias, int32_t callId, int32_t attributesUpdateFlags,
             int16_t registrationState, int32_t cSeq, int32_t connectionPath, int16_t synchronize,
             const char* contactUuid, int32_t timestamp, const char* locationDomainName, int32_t uaType,
             int32_t previousAssociatedEndpointId, const char* macAddress, int16_t forkingSupport,
             int16_t srtpMode, int32_t context);
    // A copy through the above (the CSeq is not copied).
    bool set(const XdmEndpointContact_t& other);
    // The image setter: exactly IMAGE_SIZE bytes, else false and unchanged.
    bool set(const unsigned char* image, int length);
    // One packed row of the contact table EPT_CONTACT_DEVICE_T; false for null.
    bool set(const char* row);
    // The image (IMAGE_SIZE bytes, type slot and gaps zero): its size, or 0.
    int image(unsigned char* out, int size) const;

    // Transport between management and translation values: MTLS travels as
    // TLS with the attribute bit XDM_CONTACT_ATTR_MTLS.
    void guiConvert();
    void xlaConvert();

    // XML element "Password" (the contact dump's name); false for null.
    bool write(FILE* file) const;

    // Frame with tags 10-42 (30 reserved); the CSeq, the associated
    // endpoint alias, the update flags and the auxiliary value do not travel.
    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_endpointId), v(m_endpointName), v(m_host), v(m_port), v(m_primaryEndpointId);
        v(m_primaryAddressOfRecord), v(m_primaryProfileId), v(m_type), v(m_priority), v(m_connectionId);
        v(m_timeToLive), v(m_timeToLiveRand), v(m_expirationTime), v(m_transportType), v(m_contactUri);
        v(m_mediaType), v(m_attributes), v(m_associatedEndpointId), v(m_associatedEndpointAlias), v(m_callId);
        v(m_attributesUpdateFlags), v(m_registrationState), v(m_cSeq), v(m_contactAlias), v(m_connectionPath);
        v(m_synchronize), v(m_auxiliary), v(m_contactUuid), v(m_timestamp), v(m_locationDomainName);
        v(m_uaType), v(m_previousAssociatedEndpointId), v(m_macAddress), v(m_forkingSupport), v(m_srtpMode);
    }

    int32_t m_id;
    int32_t m_endpointId;
    char m_endpointName[16];
    char m_host[132];
    int32_t m_port;
    int32_t m_primaryEndpointId;
    char m_primaryAddressOfRecord[132];
    int32_t m_primaryProfileId;
    int16_t m_type;
    float m_priority;
    int32_t m_connectionId;
    int32_t m_timeToLive;
    int32_t m_timeToLiveRand;
    int32_t m_expirationTime;
    int16_t m_transportType;
    char m_contactUri[260];
    int16_t m_mediaType;
    int32_t m_attributes;
    int32_t m_associatedEndpointId;
    char m_associatedEndpointAlias[132];
    int32_t m_callId;
    int32_t m_attributesUpdateFlags;
    int16_t m_registrationState;
    int32_t m_cSeq;
    char m_contactAlias[132];
    int32_t m_connectionPath;  // cSmNetworkInterfaces::eSMIpType, carried unchanged
    int16_t m_synchronize;
    int32_t m_auxiliary;
    char m_contactUuid[12];
    int32_t m_timestamp;
    char m_locationDomainName[65];
    int32_t m_uaType;
    // The associated endpoint the contact leaves on a modify (0: none, the
    // associated-endpoint table is not touched).
    int32_t m_previousAssociatedEndpointId;
    char m_macAddress[13];
    int16_t m_forkingSupport;
    int16_t m_srtpMode;
};

// "<id> <host> <port>\n " (flushed before the last blank).
std::ostream& operator<<(std::ostream& out, const XdmEndpointContact_t& contact);
