// Access token records. A token (at most 64 characters) ties two endpoints
// (ONS and OND, each by id and name), a contact UUID, a process alias, a
// hashed Call-ID and a timestamp together.
//
// Image offsets: XdmAccessTokenId_t 12 id, 16 token[65], 84 ONS endpoint id,
// 88 ONS endpoint name[16], 104 contact UUID[12]; XdmAccessToken_t adds 116
// OND endpoint id, 120 OND endpoint name[16], 136 int64 timestamp, 144
// process alias[16], 160 hashed Call-ID (168 bytes). Frame tags of the
// token: 10 id, 11 token, 12 ONS id, 13 ONS name, 14 OND id, 15 OND name,
// 16 UUID, 17 timestamp, 18 process alias, 19 hashed Call-ID, 20 context.
//
// The token is a credential: it is wiped (explicit_bzero) when cleared or
// destroyed and never written to a stream or a trace.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <iosfwd>

class XdmAccessTokenId_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 168;  // a whole token image

    XdmAccessTokenId_t() { XdmAccessTokenId_t::clear(); }
    ~XdmAccessTokenId_t() override;
    XdmAccessTokenId_t(const XdmAccessTokenId_t&) = default;
    XdmAccessTokenId_t& operator=(const XdmAccessTokenId_t&) = default;

    virtual void clear();
    // Texts "_", numbers 0; the context stays.
    virtual void setUnassigned();

    // Null: nothing changes, false; else cut to width - 1, true.
    bool setToken(const char* text);
    bool setOnsEndpointName(const char* text);
    bool setContactUuid(const char* text);

    bool set(int32_t atkId, const char* token, int32_t onsEndpointId, const char* onsEndpointName,
             const char* contactUuid, int32_t context);
    bool set(const XdmAccessTokenId_t& other);
    bool set(const unsigned char* image, int length);

    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_atkId);
        v(m_token);
        v(m_onsEndpointId);
        v(m_onsEndpointName);
        v(m_contactUuid);
    }

    int32_t m_atkId;
    char m_token[65];
    int32_t m_onsEndpointId;
    char m_onsEndpointName[16];
    char m_contactUuid[12];
};

class XdmAccessToken_t : public XdmAccessTokenId_t
{
public:
    static constexpr int IMAGE_SIZE = 168;

    XdmAccessToken_t() { XdmAccessToken_t::clear(); }

    void clear() override;
    void setUnassigned() override;

    bool setOndEndpointName(const char* text);
    bool setProcessAlias(const char* text);

    bool set(int32_t atkId, const char* token, int32_t onsEndpointId, const char* onsEndpointName,
             const char* contactUuid, int32_t ondEndpointId, const char* ondEndpointName, int64_t timestamp,
             const char* processAlias, int32_t hashedCallId, int32_t context);
    // The identifying part and the context only.
    bool set(const XdmAccessTokenId_t& id);
    bool set(const XdmAccessToken_t& other);
    bool set(const unsigned char* image, int length);
    // One packed token row (id 0, token 4, ONS id 69, ONS name 73, OND id 89,
    // OND name 93, UUID 109, int64 timestamp 121); false for null. The
    // process alias, hashed Call-ID and context stay.
    bool set(const char* row);
    int image(unsigned char* out, int size) const;

    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    template <class V>
    void imageFields(V& v)
    {
        XdmAccessTokenId_t::imageFields(v);
        v(m_ondEndpointId);
        v(m_ondEndpointName);
        v(m_timestamp);
        v(m_processAlias);
        v(m_hashedCallId);
    }

    int32_t m_ondEndpointId;
    char m_ondEndpointName[16];
    int64_t m_timestamp;
    char m_processAlias[16];
    int32_t m_hashedCallId;
};

// "<id> <token> <ONS id> <ONS name> <OND id> <OND name> \n ": the token
// itself is written as "***" (it is a credential).
std::ostream& operator<<(std::ostream& out, const XdmAccessToken_t& token);

class XdmRemoveAccessToken_t : public XdmAccessTokenId_t
{
public:
    static constexpr int IMAGE_SIZE = 120;

    XdmRemoveAccessToken_t() { XdmRemoveAccessToken_t::clear(); }
    void clear() override;

    bool set(int32_t atkId, const char* token, int32_t onsEndpointId, const char* onsEndpointName,
             const char* contactUuid, bool removeAll, int32_t context);
    bool set(const XdmRemoveAccessToken_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmAccessTokenId_t::imageFields(v);
        v(m_removeAll);
    }

    bool m_removeAll;
};

class XdmQueryAccessToken_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 144;

    XdmQueryAccessToken_t() { XdmQueryAccessToken_t::clear(); }
    // Empties the filter and the expiration time; the query base stays.
    void clear();
    bool setDnFilter(const char* text);
    bool set(int16_t queryType, const char* fileName, const char* dnFilter, int64_t expirationTime,
             int32_t context);
    bool set(int16_t queryType, const char* dnFilter, int64_t expirationTime, int32_t context);
    bool set(const XdmQueryAccessToken_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_dnFilter);
        v(m_expirationTime);
    }

    char m_dnFilter[32];
    int64_t m_expirationTime;
};

class XdmAccessTokenRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    bool set(const XdmAccessTokenRef_t&) { return XdmBaseRef_t::set(0); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
};

class XdmAccessTokenAck_t : public XdmBaseAck_t
{
public:
    static constexpr int IMAGE_SIZE = 448;

    XdmAccessTokenAck_t() { XdmAccessTokenAck_t::clear(); }
    // Clears the token, the reply value and the context; the result code,
    // text and qualifier stay.
    void clear();
    bool set(const XdmAccessToken_t& token, int32_t replyValue, int16_t returnCode, const char* returnMessage,
             int16_t returnQualifier, int32_t context);
    bool set(const XdmAccessTokenAck_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    // Presence item 10 and the token's frame, then tags 11-15.
    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseAck_t::imageFields(v);
        v(m_token);
        v(m_replyValue);
    }

    XdmAccessToken_t m_token;
    int32_t m_replyValue;
};

class XdmPropagateAccessToken_t : public XdmBase_t
{
public:
    XdmPropagateAccessToken_t() { XdmPropagateAccessToken_t::clear(); }
    ~XdmPropagateAccessToken_t() override;
    XdmPropagateAccessToken_t(const XdmPropagateAccessToken_t&) = default;
    XdmPropagateAccessToken_t& operator=(const XdmPropagateAccessToken_t&) = default;

    // Category and model value -1, token cleared; the context stays.
    void clear();
    bool set(int32_t commandCategory, const XdmAccessToken_t& token, int32_t modelValue);

    // Tag 10 category, presence item 11 and the token's frame, 12 model
    // value. Fails as a whole (0) when no space is left after the token.
    int encode(unsigned char* buffer, int& space) const;
    int encode(unsigned char* buffer, int& space, bool& complete) const;
    int decode(const unsigned char* buffer, int& remaining);

    int32_t m_commandCategory;
    XdmAccessToken_t m_token;
    int32_t m_modelValue;
};
