// The registration request records in their tag-length-value form: one
// contact of a REGISTER (XdmRegisterContact_t), the access token it may
// carry (XdmAccessToken_t) and the request itself
// (XdmRegisterContactRequest_t), as the SIP side sends it to the registrar
// (platform message 0x1000683).
//
// Frame: int32 total length (its own 4 bytes included), then items of u8
// tag, int32 value length and the value, little-endian; fixed-width fields
// at their full width. An item is written only when its size is strictly
// less than the space left; one that does not fit is left out. Readers skip
// tags outside a record's range and never write past a field.
#pragma once

#include <cstddef>
#include <cstdint>

// The item writer: one item at cursor when it fits (size < space); its
// size, or 0 (nothing written, cursor and space unchanged).
namespace XdmConverter
{
int encode(unsigned char*& cursor, int& space, uint8_t tag, int length, const void* value);
}

class XdmRegisterContact_t
{
public:
    XdmRegisterContact_t() { clear(); }
    void clear();
    bool setHost(const char* text);
    bool setContactUri(const char* text);
    // Writes the frame; its total length, or 0 when nothing could be written.
    int encode(unsigned char* buffer, int& space) const;
    // Reads one frame; the bytes consumed, or 0 on failure.
    int decode(const unsigned char* buffer, int& remaining);

    int32_t m_context;
    char m_host[132];
    int32_t m_port;
    float m_priority;
    int32_t m_timeToLive;
    int32_t m_timeToLiveRand;
    int16_t m_transportType;
    char m_contactUri[260];
    int16_t m_mediaType;
    int32_t m_connectionId;
    int32_t m_connectionPath;
    int16_t m_synchronize;
    char m_contactUuid[12];
    char m_locationDomainName[65];
    int32_t m_uaType;
    int16_t m_forkingSupport;
    int16_t m_srtpMode;
};

class XdmAccessToken_t
{
public:
    XdmAccessToken_t() { clear(); }
    void clear();
    int encode(unsigned char* buffer, int& space) const;
    int decode(const unsigned char* buffer, int& remaining);

    int32_t m_context;
    int32_t m_atkId;
    char m_token[65];
    int32_t m_onsEndpointId;
    char m_onsEndpointName[16];
    char m_contactUuid[12];
    int32_t m_ondEndpointId;
    char m_ondEndpointName[16];
    int64_t m_timestamp;
    char m_processAlias[16];
    int32_t m_hashedCallId;
};

class XdmRegisterContactRequest_t
{
public:
    static constexpr int MAX_CONTACTS = 2;

    XdmRegisterContactRequest_t() { clear(); }
    ~XdmRegisterContactRequest_t();
    XdmRegisterContactRequest_t(const XdmRegisterContactRequest_t&) = delete;
    XdmRegisterContactRequest_t& operator=(const XdmRegisterContactRequest_t&) = delete;

    // Every field empty, both contacts and the token cleared, no location
    // document.
    void clear();
    // Text setters: cut to the field, true when the text fitted; a null
    // text empties the field.
    bool setSipProcessAlias(const char* text);
    bool setAddressOfRecord(const char* text);
    bool setCallId(const char* text);
    // Sets or clears the bits in the attributes and adds them to the update
    // flags; the new attributes.
    int setAttribute(int bits, bool on);
    // Replaces the location document (a copy; none for null or length < 1).
    void setPidfLo(const unsigned char* body, int length);
    const unsigned char* getPidfLo() const { return m_pidfLo; }
    int getPidfLoLength() const { return m_pidfLoLength; }

    int encode(unsigned char* buffer, int& space) const;
    int decode(const unsigned char* buffer, int& remaining);

    int32_t m_context;
    char m_sipProcessAlias[16];
    int32_t m_endpointId;
    char m_addressOfRecord[132];
    int32_t m_clusterNodeId;
    char m_callId[128];
    int32_t m_attributes;
    int32_t m_attributesUpdateFlags;
    int32_t m_cSeq;
    int32_t m_count;  // contacts 0..2
    XdmRegisterContact_t m_contacts[MAX_CONTACTS];
    bool m_doNotReply;
    int32_t m_associatedEndpointId;
    int32_t m_hashedCallId;
    char m_macAddress[13];
    int32_t m_dataSyncRequest;
    int32_t m_requestorEpId;
    char m_userName[68];
    char m_realm[132];
    unsigned char m_a1[260];
    XdmAccessToken_t m_accessToken;
    char m_associatedEndpointAlias[132];

private:
    unsigned char* m_pidfLo = nullptr;
    int32_t m_pidfLoLength = 0;
};
