// Tag-length-value frames of the registration request records.
#include "XdmRegisterContact.h"

#include "XdmWire.h"

#include <cstring>
#include <new>

namespace
{
struct sField
{
    uint8_t tag;
    void* value;
    int size;
};

using xdmwire::get32;
using xdmwire::put32;

// Opens a frame: reserves its length; false when no space is left.
bool openFrame(unsigned char* buffer, int& space)
{
    if (buffer == nullptr || space < 1)
        return false;
    space -= 4;
    return space >= 1;
}

int closeFrame(unsigned char* buffer, const unsigned char* end)
{
    const int total = static_cast<int>(end - buffer);
    put32(buffer, total);
    return total;
}

void writeFields(unsigned char*& cursor, int& space, const sField* fields, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        XdmConverter::encode(cursor, space, fields[i].tag, fields[i].size, fields[i].value);
}

// Copies an item's value into the field of its tag (cut to the field).
void readField(const sField* fields, std::size_t n, uint8_t tag, const unsigned char* value, int len)
{
    for (std::size_t i = 0; i < n; ++i)
        if (fields[i].tag == tag)
        {
            std::memcpy(fields[i].value, value, static_cast<std::size_t>(len < fields[i].size ? len : fields[i].size));
            return;
        }
}

// Frame reader: calls item(tag, value, length, at) for each item within
// [first, last]; item returns the further bytes it consumed (nested frames)
// or -1 to fail. Returns the bytes consumed, or 0.
template <typename F>
int readFrame(const unsigned char* buffer, int& remaining, uint8_t first, uint8_t last, F item)
{
    if (buffer == nullptr || remaining < 1)
        return 0;
    const int total = get32(buffer);
    remaining -= 4;
    if (remaining < 1 || total < 4)
        return 0;
    int at = 4;
    while (at < total)
    {
        if (remaining < 5)
            return 0;
        const uint8_t tag = buffer[at];
        const int len = get32(buffer + at + 1);
        remaining -= 1;
        if (len < 0 || len + 4 > remaining)
            return 0;
        remaining -= len + 4;
        const unsigned char* value = buffer + at + 5;
        at += 5 + len;
        if (tag < first || tag > last)
            continue;
        const int more = item(tag, value, len, buffer + at);
        if (more < 0)
            return 0;
        at += more;
    }
    return at;
}

// A record of fixed fields only, written in the order of the table.
int encodeRecord(unsigned char* buffer, int& space, const sField* fields, std::size_t n)
{
    if (!openFrame(buffer, space))
        return 0;
    unsigned char* cursor = buffer + 4;
    writeFields(cursor, space, fields, n);
    return closeFrame(buffer, cursor);
}

int decodeRecord(const unsigned char* buffer, int& remaining, uint8_t first, uint8_t last, const sField* fields,
                 std::size_t n)
{
    return readFrame(buffer, remaining, first, last,
                     [&](uint8_t tag, const unsigned char* value, int len, const unsigned char*) {
                         readField(fields, n, tag, value, len);
                         return 0;
                     });
}

void setText(char* field, std::size_t size, const char* text, bool& fitted)
{
    std::memset(field, 0, size);
    fitted = true;
    if (text == nullptr)
        return;
    const std::size_t n = std::strlen(text);
    fitted = n < size;
    std::memcpy(field, text, fitted ? n : size - 1);
}
} // namespace

int XdmConverter::encode(unsigned char*& cursor, int& space, uint8_t tag, int length, const void* value)
{
    if (cursor == nullptr || length < 0 || length + 5 >= space)
        return 0;
    cursor[0] = tag;
    put32(cursor + 1, length);
    if (length > 0)
        std::memcpy(cursor + 5, value, static_cast<std::size_t>(length));
    cursor += length + 5;
    space -= length + 5;
    return length + 5;
}

// ---- one contact --------------------------------------------------------------

void XdmRegisterContact_t::clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_transportType = 1;
    m_mediaType = 8;
    m_connectionId = -1;
    m_forkingSupport = -1;
    m_srtpMode = -1;
}

bool XdmRegisterContact_t::setHost(const char* text)
{
    bool fitted = false;
    setText(m_host, sizeof(m_host), text, fitted);
    return fitted;
}

bool XdmRegisterContact_t::setContactUri(const char* text)
{
    bool fitted = false;
    setText(m_contactUri, sizeof(m_contactUri), text, fitted);
    return fitted;
}

#define XDM_FIELDS_OF_CONTACT(self)                                                                                  \
    const sField fields[] = {                                                                                        \
        {10, (self)->m_host, sizeof((self)->m_host)},                                                                \
        {11, &(self)->m_port, 4},                                                                                    \
        {12, &(self)->m_priority, 4},                                                                                \
        {13, &(self)->m_timeToLive, 4},                                                                              \
        {14, &(self)->m_transportType, 2},                                                                           \
        {15, (self)->m_contactUri, sizeof((self)->m_contactUri)},                                                    \
        {16, &(self)->m_mediaType, 2},                                                                               \
        {17, &(self)->m_connectionId, 4},                                                                            \
        {18, &(self)->m_connectionPath, 4},                                                                          \
        {19, &(self)->m_synchronize, 2},                                                                             \
        {20, (self)->m_contactUuid, sizeof((self)->m_contactUuid)},                                                  \
        {21, (self)->m_locationDomainName, sizeof((self)->m_locationDomainName)},                                    \
        {22, &(self)->m_uaType, 4},                                                                                  \
        {23, &(self)->m_timeToLiveRand, 4},                                                                          \
        {24, &(self)->m_forkingSupport, 2},                                                                          \
        {25, &(self)->m_srtpMode, 2},                                                                                \
    }

int XdmRegisterContact_t::encode(unsigned char* buffer, int& space) const
{
    auto* self = const_cast<XdmRegisterContact_t*>(this);
    XDM_FIELDS_OF_CONTACT(self);
    return encodeRecord(buffer, space, fields, sizeof(fields) / sizeof(fields[0]));
}

int XdmRegisterContact_t::decode(const unsigned char* buffer, int& remaining)
{
    XDM_FIELDS_OF_CONTACT(this);
    return decodeRecord(buffer, remaining, 10, 25, fields, sizeof(fields) / sizeof(fields[0]));
}

// ---- access token -------------------------------------------------------------

void XdmAccessToken_t::clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

#define XDM_FIELDS_OF_TOKEN(self)                                                                                    \
    const sField fields[] = {                                                                                        \
        {10, &(self)->m_atkId, 4},                                                                                   \
        {11, (self)->m_token, sizeof((self)->m_token)},                                                              \
        {12, &(self)->m_onsEndpointId, 4},                                                                           \
        {13, (self)->m_onsEndpointName, sizeof((self)->m_onsEndpointName)},                                          \
        {14, &(self)->m_ondEndpointId, 4},                                                                           \
        {15, (self)->m_ondEndpointName, sizeof((self)->m_ondEndpointName)},                                          \
        {16, (self)->m_contactUuid, sizeof((self)->m_contactUuid)},                                                  \
        {17, &(self)->m_timestamp, 8},                                                                               \
        {18, (self)->m_processAlias, sizeof((self)->m_processAlias)},                                                \
        {19, &(self)->m_hashedCallId, 4},                                                                            \
        {20, &(self)->m_context, 4},                                                                                 \
    }

int XdmAccessToken_t::encode(unsigned char* buffer, int& space) const
{
    auto* self = const_cast<XdmAccessToken_t*>(this);
    XDM_FIELDS_OF_TOKEN(self);
    return encodeRecord(buffer, space, fields, sizeof(fields) / sizeof(fields[0]));
}

int XdmAccessToken_t::decode(const unsigned char* buffer, int& remaining)
{
    XDM_FIELDS_OF_TOKEN(this);
    return decodeRecord(buffer, remaining, 10, 20, fields, sizeof(fields) / sizeof(fields[0]));
}

// ---- the request ----------------------------------------------------------------

XdmRegisterContactRequest_t::~XdmRegisterContactRequest_t() { delete[] m_pidfLo; }

void XdmRegisterContactRequest_t::clear()
{
    delete[] m_pidfLo;
    m_pidfLo = nullptr;
    m_pidfLoLength = 0;
    m_context = 0;
    std::memset(m_sipProcessAlias, 0, sizeof(m_sipProcessAlias));
    m_endpointId = 0;
    std::memset(m_addressOfRecord, 0, sizeof(m_addressOfRecord));
    m_clusterNodeId = 0;
    std::memset(m_callId, 0, sizeof(m_callId));
    m_attributes = m_attributesUpdateFlags = m_cSeq = m_count = 0;
    for (XdmRegisterContact_t& c : m_contacts)
        c.clear();
    m_doNotReply = false;
    m_associatedEndpointId = m_hashedCallId = 0;
    std::memset(m_macAddress, 0, sizeof(m_macAddress));
    m_dataSyncRequest = m_requestorEpId = 0;
    std::memset(m_userName, 0, sizeof(m_userName));
    std::memset(m_realm, 0, sizeof(m_realm));
    std::memset(m_a1, 0, sizeof(m_a1));
    m_accessToken.clear();
    std::memset(m_associatedEndpointAlias, 0, sizeof(m_associatedEndpointAlias));
}

bool XdmRegisterContactRequest_t::setSipProcessAlias(const char* text)
{
    bool fitted = false;
    setText(m_sipProcessAlias, sizeof(m_sipProcessAlias), text, fitted);
    return fitted;
}

bool XdmRegisterContactRequest_t::setAddressOfRecord(const char* text)
{
    bool fitted = false;
    setText(m_addressOfRecord, sizeof(m_addressOfRecord), text, fitted);
    return fitted;
}

bool XdmRegisterContactRequest_t::setCallId(const char* text)
{
    bool fitted = false;
    setText(m_callId, sizeof(m_callId), text, fitted);
    return fitted;
}

int XdmRegisterContactRequest_t::setAttribute(int bits, bool on)
{
    m_attributes = on ? (m_attributes | bits) : (m_attributes & ~bits);
    m_attributesUpdateFlags |= bits;
    return m_attributes;
}

void XdmRegisterContactRequest_t::setPidfLo(const unsigned char* body, int length)
{
    delete[] m_pidfLo;
    m_pidfLo = nullptr;
    m_pidfLoLength = 0;
    if (body == nullptr || length < 1)
        return;
    m_pidfLo = new unsigned char[static_cast<std::size_t>(length)];
    std::memcpy(m_pidfLo, body, static_cast<std::size_t>(length));
    m_pidfLoLength = length;
}

#define XDM_FIELDS_OF_REQUEST_HEAD(self)                                                                             \
    const sField head[] = {                                                                                          \
        {10, (self)->m_sipProcessAlias, sizeof((self)->m_sipProcessAlias)},                                          \
        {11, &(self)->m_endpointId, 4},                                                                              \
        {12, (self)->m_addressOfRecord, sizeof((self)->m_addressOfRecord)},                                          \
        {13, &(self)->m_clusterNodeId, 4},                                                                           \
        {14, (self)->m_associatedEndpointAlias, sizeof((self)->m_associatedEndpointAlias)},                          \
        {15, (self)->m_callId, sizeof((self)->m_callId)},                                                            \
        {16, &(self)->m_attributes, 4},                                                                              \
        {17, &(self)->m_attributesUpdateFlags, 4},                                                                   \
        {18, &(self)->m_cSeq, 4},                                                                                    \
        {20, &(self)->m_context, 4},                                                                                 \
    };                                                                                                               \
    const sField tail[] = {                                                                                          \
        {21, &(self)->m_doNotReply, 1},                                                                              \
        {22, &(self)->m_associatedEndpointId, 4},                                                                    \
        {23, &(self)->m_hashedCallId, 4},                                                                            \
        {24, (self)->m_macAddress, sizeof((self)->m_macAddress)},                                                    \
        {25, &(self)->m_dataSyncRequest, 4},                                                                         \
        {26, &(self)->m_requestorEpId, 4},                                                                           \
        {27, (self)->m_a1, sizeof((self)->m_a1)},                                                                    \
        {28, (self)->m_userName, sizeof((self)->m_userName)},                                                        \
        {29, (self)->m_realm, sizeof((self)->m_realm)},                                                              \
    }

int XdmRegisterContactRequest_t::encode(unsigned char* buffer, int& space) const
{
    if (!openFrame(buffer, space))
        return 0;
    auto* self = const_cast<XdmRegisterContactRequest_t*>(this);
    XDM_FIELDS_OF_REQUEST_HEAD(self);
    unsigned char* cursor = buffer + 4;
    writeFields(cursor, space, head, sizeof(head) / sizeof(head[0]));
    const int count = m_count < 0 ? 0 : (m_count > MAX_CONTACTS ? MAX_CONTACTS : m_count);
    if (XdmConverter::encode(cursor, space, 19, 4, &count) != 0)
        for (int i = 0; i < count; ++i)
        {
            const int n = m_contacts[i].encode(cursor, space);
            cursor += n;
        }
    writeFields(cursor, space, tail, sizeof(tail) / sizeof(tail[0]));
    const int32_t present = 1;
    XdmConverter::encode(cursor, space, 30, 4, &present);
    cursor += m_accessToken.encode(cursor, space);
    if (m_pidfLo != nullptr && m_pidfLoLength > 0)
        XdmConverter::encode(cursor, space, 31, m_pidfLoLength, m_pidfLo);
    return closeFrame(buffer, cursor);
}

int XdmRegisterContactRequest_t::decode(const unsigned char* buffer, int& remaining)
{
    XDM_FIELDS_OF_REQUEST_HEAD(this);
    return readFrame(buffer, remaining, 10, 31, [&](uint8_t tag, const unsigned char* value, int len,
                                                    const unsigned char* next) {
        int consumed = 0;
        if (tag == 19 && len == 4)
        {
            const int32_t count = get32(value);
            m_count = count < 0 ? 0 : (count > MAX_CONTACTS ? MAX_CONTACTS : count);
            for (int i = 0; i < m_count; ++i)
                consumed += m_contacts[i].decode(next + consumed, remaining);
        }
        else if (tag == 30 && len == 4 && get32(value) >= 1)
            consumed = m_accessToken.decode(next, remaining);
        else if (tag == 31)
            setPidfLo(value, len);
        else
        {
            readField(head, sizeof(head) / sizeof(head[0]), tag, value, len);
            readField(tail, sizeof(tail) / sizeof(tail[0]), tag, value, len);
        }
        return consumed;
    });
}
