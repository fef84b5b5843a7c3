// The registration request and reply records: one contact of a REGISTER
// (XdmRegisterContact_t, image 520), the request (XdmRegisterContactRequest_t,
// image 2168, platform message 0x1000683 from the SIP side to the
// registration dispatcher and on to the registrar) and the reply
// (XdmRegisterContactAck_t, image 320). On the registration path they
// travel as tag-length-value frames (XdmFrame.h), encoded into 6144 bytes.
//
// Request frame: items 10-18, 20 (context), the count item 19 followed by
// one nested contact frame per contact (0 to 2), items 21-29, the presence
// item 30 and the access token's frame, and the location document (31) when
// there is one. Reply frame: items 10-16, then the subscriber XML (17) and
// the token text (18) when present.
//
// The digest A1 (27) is password-equivalent and token texts are credentials:
// neither reaches a trace, a stream, an XML dump or an error text, and both
// are wiped (explicit_bzero) when cleared, overwritten or destroyed.
#pragma once

#include "XdmAccessToken.h"
#include "XdmBase.h"

#include <cstdint>
#include <memory>
#include <string>

class XdmEndpointContact_t;

// The whole REGISTER buffer of the registration path.
constexpr int XDM_REGISTER_BUFFER_SIZE = 6144;

class XdmRegisterContact_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 520;

    XdmRegisterContact_t() { XdmRegisterContact_t::clear(); }
    void clear();

    // Cut to width - 1, a null text empties; true when the text fitted.
    bool setHost(const char* text);
    bool setContactUri(const char* text);
    bool setContactUuid(const char* text);
    bool setLocationDomainName(const char* text);

    // Every field but the connection id, which keeps its value.
    bool set(const char* host, int32_t port, float priority, int32_t timeToLive, int32_t timeToLiveRand,
             int16_t transportType, const char* contactUri, int16_t mediaType, int32_t connectionPath,
             int16_t synchronize, const char* contactUuid, const char* locationDomainName, int32_t uaType,
             int16_t forkingSupport, int16_t srtpMode, int32_t context);
    bool set(const XdmRegisterContact_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_host), v(m_port), v(m_priority), v(m_timeToLive), v(m_timeToLiveRand), v(m_transportType);
        v(m_contactUri), v(m_mediaType), v(m_connectionId), v(m_connectionPath), v(m_synchronize);
        v(m_contactUuid), v(m_locationDomainName), v(m_uaType), v(m_forkingSupport), v(m_srtpMode);
    }

    char m_host[132];
    int32_t m_port;
    float m_priority;
    int32_t m_timeToLive;
    int32_t m_timeToLiveRand;
    int16_t m_transportType;
    char m_contactUri[260];
    int16_t m_mediaType;
    int32_t m_connectionId;
    int32_t m_connectionPath;  // cSmNetworkInterfaces::eSMIpType, carried unchanged
    int16_t m_synchronize;
    char m_contactUuid[12];
    char m_locationDomainName[65];
    int32_t m_uaType;
    int16_t m_forkingSupport;
    int16_t m_srtpMode;

private:
    // The request reads its contacts with it (its own decode keeps the image).
    friend class XdmRegisterContactRequest_t;
    static bool readFrame(XdmRegisterContact_t& out, const unsigned char* buffer, int& remaining);
};

class XdmRegisterContactRequest_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 2168;
    static constexpr int MAX_CONTACTS = 2;

    XdmRegisterContactRequest_t() { XdmRegisterContactRequest_t::clear(); }
    ~XdmRegisterContactRequest_t() override;
    // Copies own their own location document.
    XdmRegisterContactRequest_t(const XdmRegisterContactRequest_t& other);
    XdmRegisterContactRequest_t& operator=(const XdmRegisterContactRequest_t& other);

    // Every field empty, both contacts and the token cleared, the digest
    // wiped, no location document.
    void clear();

    bool setSipProcessAlias(const char* text);
    bool setAddressOfRecord(const char* text);
    bool setAssociatedEndpointAlias(const char* text);
    bool setCallId(const char* text);
    bool setMacAddress(const char* text);
    bool setUserName(const char* text);
    bool setRealm(const char* text);
    int setAttribute(int bits, bool on);
    void setDataSyncRequest(int bits, bool on);
    void setAssociatedEndpointId(int32_t id) { m_associatedEndpointId = id; }
    void setHashedCallId(int32_t id) { m_hashedCallId = id; }
    // Copies exactly 16 digest bytes into the start of the A1 field (null
    // zeroes them); the other 244 bytes stay. Returns 0.
    int setA1(const unsigned char* digest);
    // Replaces the location document by a copy (none for null or length < 1).
    void setPidfLo(const unsigned char* body, int length);
    const unsigned char* getPidfLo() const { return m_pidfLo; }
    int getPidfLoLength() const { return m_pidfLoLength; }

    // Every field; both contact slots are copied whatever the count; a null
    // token leaves the request's token as it was.
    bool set(const char* sipProcessAlias, int32_t endpointId, const char* addressOfRecord, int32_t clusterNodeId,
             const char* associatedEndpointAlias, const char* callId, int32_t attributes,
             int32_t attributesUpdateFlags, int32_t cSeq, int32_t count, const XdmRegisterContact_t* contacts,
             bool doNotReply, int32_t context, int32_t associatedEndpointId, int32_t hashedCallId,
             const char* macAddress, int32_t dataSyncRequest, int32_t requestorEpId, const char* userName,
             const char* realm, const unsigned char* a1, const XdmAccessToken_t* accessToken,
             const unsigned char* pidfLo, int pidfLoLength);
    bool set(const XdmRegisterContactRequest_t& other);
    // A one-contact request from a contact record.
    bool set(const XdmEndpointContact_t* contact);
    // Exactly IMAGE_SIZE bytes; an image carries no location document.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_sipProcessAlias), v(m_endpointId), v(m_addressOfRecord), v(m_clusterNodeId), v(m_callId);
        v(m_attributes), v(m_attributesUpdateFlags), v(m_cSeq), v(m_count), v(m_contacts), v(m_doNotReply);
        v(m_associatedEndpointId), v(m_hashedCallId), v(m_macAddress), v(m_dataSyncRequest);
        v(m_requestorEpId), v(m_userName), v(m_realm), v(m_a1), v(m_reserved), v(m_accessToken);
        v(m_associatedEndpointAlias);  // the document and its length never travel in an image
    }

    char m_sipProcessAlias[16];
    int32_t m_endpointId;
    char m_addressOfRecord[132];
    int32_t m_clusterNodeId;
    char m_callId[128];
    int32_t m_attributes;
    int32_t m_attributesUpdateFlags;
    int32_t m_cSeq;
    int32_t m_count;  // contacts 0..MAX_CONTACTS
    XdmRegisterContact_t m_contacts[MAX_CONTACTS];
    bool m_doNotReply;
    int32_t m_associatedEndpointId;
    int32_t m_hashedCallId;
    char m_macAddress[13];
    int32_t m_dataSyncRequest;
    int32_t m_requestorEpId;
    char m_userName[68];
    char m_realm[132];
    unsigned char m_a1[260];  // the first 16 bytes hold the digest
    int32_t m_reserved;       // always 0
    XdmAccessToken_t m_accessToken;

private:
    unsigned char* m_pidfLo = nullptr;
    int32_t m_pidfLoLength = 0;

public:
    char m_associatedEndpointAlias[132];

private:
    void wipe();
    void copyFrom(const XdmRegisterContactRequest_t& other);
    static bool readFrame(XdmRegisterContactRequest_t& out, const unsigned char* buffer, int& remaining,
                          bool takeBody);
};

class XdmRegisterContactAck_t : public XdmBaseAck_t
{
public:
    static constexpr int IMAGE_SIZE = 320;

    XdmRegisterContactAck_t() { XdmRegisterContactAck_t::clear(); }
    ~XdmRegisterContactAck_t() override;
    XdmRegisterContactAck_t(const XdmRegisterContactAck_t& other);
    XdmRegisterContactAck_t& operator=(const XdmRegisterContactAck_t& other);

    // Flags, occupancies, reply value and context to 0, both bodies
    // released (the token wiped); the result code, text and qualifier stay.
    void clear();
    bool set(const bool* flags, const int32_t* occupancies, int16_t returnCode, const char* returnMessage,
             int16_t returnQualifier, int32_t context, int32_t replyValue, const unsigned char* xml, int xmlLength,
             const unsigned char* token, int tokenLength);
    bool set(const XdmRegisterContactAck_t& other);
    // Exactly IMAGE_SIZE bytes; an image carries no bodies.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void setAccessToken(const unsigned char* token, int length);
    void setXmlSubscriberData(const unsigned char* xml, int length);
    const unsigned char* getXmlSubscriberData() const { return m_xml; }
    int getXmlSubscriberDataLength() const { return m_xmlLength; }
    const unsigned char* getAccessToken() const { return m_token; }
    int getAccessTokenLength() const { return m_tokenLength; }
    // The endpoint's bindings after a registration the dispatcher answered
    // itself, so that the 200 lists them without reading them back: one
    // line a binding, "<expiration> <time to live> <contact uri>\n"
    // (expiration in the node's seconds). Empty: the answer reads them.
    void setBindings(const std::string& lines);
    const std::string& getBindings() const;

    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseAck_t::imageFields(v);
        v(m_flags), v(m_occupancy), v(m_replyValue);  // bodies never travel in an image
    }

    bool m_flags[2];
    int32_t m_occupancy[2];  // percent: [0] the dispatcher's queue, [1] the registrar side
    int32_t m_replyValue;

private:
    unsigned char* m_xml = nullptr;
    unsigned char* m_token = nullptr;
    int32_t m_xmlLength = 0;
    int32_t m_tokenLength = 0;
    std::unique_ptr<std::string> m_bindings;  // none: empty (the object keeps its image's size)

    void releaseBodies();
    void copyFrom(const XdmRegisterContactAck_t& other);
};
