// Access token records: values, images, row, frames.
#include "XdmAccessToken.h"

#include "XdmFieldText.h"
#include "XdmFrame.h"
#include "XdmImage.h"

#include <cstring>
#include <ostream>

// ---- identifying part ---------------------------------------------------------------

XdmAccessTokenId_t::~XdmAccessTokenId_t() { ::explicit_bzero(m_token, sizeof(m_token)); }

void XdmAccessTokenId_t::clear()
{
    m_atkId = 0;
    ::explicit_bzero(m_token, sizeof(m_token));
    std::memset(m_token, 0, sizeof(m_token));
    m_onsEndpointId = 0;
    std::memset(m_onsEndpointName, 0, sizeof(m_onsEndpointName));
    std::memset(m_contactUuid, 0, sizeof(m_contactUuid));
    XdmBase_t::clear();
}

void XdmAccessTokenId_t::setUnassigned()
{
    m_atkId = 0;
    ::explicit_bzero(m_token, sizeof(m_token));
    xdmUnassignedText(m_token);
    m_onsEndpointId = 0;
    xdmUnassignedText(m_onsEndpointName);
    xdmUnassignedText(m_contactUuid);
}

bool XdmAccessTokenId_t::setToken(const char* text)
{
    if (text == nullptr)
        return false;
    ::explicit_bzero(m_token, sizeof(m_token));
    return xdmKeepOrCopy(m_token, text);
}
bool XdmAccessTokenId_t::setOnsEndpointName(const char* text) { return xdmKeepOrCopy(m_onsEndpointName, text); }
bool XdmAccessTokenId_t::setContactUuid(const char* text) { return xdmKeepOrCopy(m_contactUuid, text); }

bool XdmAccessTokenId_t::set(int32_t atkId, const char* token, int32_t onsEndpointId, const char* onsEndpointName,
                             const char* contactUuid, int32_t context)
{
    m_atkId = atkId;
    setToken(token);
    m_onsEndpointId = onsEndpointId;
    setOnsEndpointName(onsEndpointName);
    setContactUuid(contactUuid);
    return XdmBase_t::set(context);
}

bool XdmAccessTokenId_t::set(const XdmAccessTokenId_t& o)
{
    return set(o.m_atkId, o.m_token, o.m_onsEndpointId, o.m_onsEndpointName, o.m_contactUuid, o.m_context);
}

bool XdmAccessTokenId_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

// ---- token ---------------------------------------------------------------------------

void XdmAccessToken_t::clear()
{
    m_ondEndpointId = 0;
    std::memset(m_ondEndpointName, 0, sizeof(m_ondEndpointName));
    m_timestamp = 0;
    std::memset(m_processAlias, 0, sizeof(m_processAlias));
    m_hashedCallId = 0;
    XdmAccessTokenId_t::clear();
}

void XdmAccessToken_t::setUnassigned()
{
    m_ondEndpointId = 0;
    xdmUnassignedText(m_ondEndpointName);
    m_timestamp = -1;
    std::memset(m_processAlias, 0, sizeof(m_processAlias));
    m_hashedCallId = 0;
    XdmAccessTokenId_t::setUnassigned();
}

bool XdmAccessToken_t::setOndEndpointName(const char* text) { return xdmKeepOrCopy(m_ondEndpointName, text); }
bool XdmAccessToken_t::setProcessAlias(const char* text) { return xdmKeepOrCopy(m_processAlias, text); }

bool XdmAccessToken_t::set(int32_t atkId, const char* token, int32_t onsEndpointId, const char* onsEndpointName,
                           const char* contactUuid, int32_t ondEndpointId, const char* ondEndpointName,
                           int64_t timestamp, const char* processAlias, int32_t hashedCallId, int32_t context)
{
    XdmAccessTokenId_t::set(atkId, token, onsEndpointId, onsEndpointName, contactUuid, context);
    m_ondEndpointId = ondEndpointId;
    setOndEndpointName(ondEndpointName);
    m_timestamp = timestamp;
    setProcessAlias(processAlias);
    m_hashedCallId = hashedCallId;
    return true;
}

bool XdmAccessToken_t::set(const XdmAccessTokenId_t& id) { return XdmAccessTokenId_t::set(id); }

bool XdmAccessToken_t::set(const XdmAccessToken_t& o)
{
    return set(o.m_atkId, o.m_token, o.m_onsEndpointId, o.m_onsEndpointName, o.m_contactUuid, o.m_ondEndpointId,
               o.m_ondEndpointName, o.m_timestamp, o.m_processAlias, o.m_hashedCallId, o.m_context);
}

bool XdmAccessToken_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmAccessToken_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmAccessToken_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    // The row is packed: integers at unaligned offsets are copied, never
    // read in place.
    m_atkId = xdmRowInt(row, 0);
    ::explicit_bzero(m_token, sizeof(m_token));
    {
        // The token passes through a buffer of its own, wiped after use.
        char token[66] = {};
        std::memcpy(token, row + 4, 65);
        xdmCopyText(m_token, token);
        ::explicit_bzero(token, sizeof(token));
    }
    m_onsEndpointId = xdmRowInt(row, 69);
    xdmRowText(m_onsEndpointName, row, 73, 16);
    m_ondEndpointId = xdmRowInt(row, 89);
    xdmRowText(m_ondEndpointName, row, 93, 16);
    xdmRowText(m_contactUuid, row, 109, 12);
    std::memcpy(&m_timestamp, row + 121, sizeof(m_timestamp));
    return true;
}

int XdmAccessToken_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmAccessToken_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
    w.field(10, m_atkId);
    w.field(11, m_token);
    w.field(12, m_onsEndpointId);
    w.field(13, m_onsEndpointName);
    w.field(14, m_ondEndpointId);
    w.field(15, m_ondEndpointName);
    w.field(16, m_contactUuid);
    w.field(17, m_timestamp);
    w.field(18, m_processAlias);
    w.field(19, m_hashedCallId);
    w.field(20, m_context);
    return w.close(complete);
}

int XdmAccessToken_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmAccessToken_t out(*this);
    cXdmFrameReader r(buffer, remaining, 10, 20);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_atkId); break;
        case 11: r.take(it, out.m_token); break;
        case 12: r.take(it, out.m_onsEndpointId); break;
        case 13: r.take(it, out.m_onsEndpointName); break;
        case 14: r.take(it, out.m_ondEndpointId); break;
        case 15: r.take(it, out.m_ondEndpointName); break;
        case 16: r.take(it, out.m_contactUuid); break;
        case 17: r.take(it, out.m_timestamp); break;
        case 18: r.take(it, out.m_processAlias); break;
        case 19: r.take(it, out.m_hashedCallId); break;
        default: r.take(it, out.m_context); break;
        }
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        *this = out;
    return consumed;
}

std::ostream& operator<<(std::ostream& out, const XdmAccessToken_t& t)
{
    out << t.m_atkId << ' ' << "***" << ' ' << t.m_onsEndpointId << ' ' << t.m_onsEndpointName << ' '
        << t.m_ondEndpointId << ' ' << t.m_ondEndpointName << ' ' << std::endl;
    return out << ' ';
}

// ---- remove, query, reference -------------------------------------------------------

void XdmRemoveAccessToken_t::clear()
{
    m_removeAll = false;
    XdmAccessTokenId_t::clear();
}

bool XdmRemoveAccessToken_t::set(int32_t atkId, const char* token, int32_t onsEndpointId,
                                 const char* onsEndpointName, const char* contactUuid, bool removeAll,
                                 int32_t context)
{
    m_removeAll = removeAll;
    return XdmAccessTokenId_t::set(atkId, token, onsEndpointId, onsEndpointName, contactUuid, context);
}

bool XdmRemoveAccessToken_t::set(const XdmRemoveAccessToken_t& o)
{
    return set(o.m_atkId, o.m_token, o.m_onsEndpointId, o.m_onsEndpointName, o.m_contactUuid, o.m_removeAll,
               o.m_context);
}

bool XdmRemoveAccessToken_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmRemoveAccessToken_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmQueryAccessToken_t::clear()
{
    std::memset(m_dnFilter, 0, sizeof(m_dnFilter));
    m_expirationTime = 0;
}

bool XdmQueryAccessToken_t::setDnFilter(const char* text) { return xdmKeepOrCopy(m_dnFilter, text); }

bool XdmQueryAccessToken_t::set(int16_t queryType, const char* fileName, const char* dnFilter,
                                int64_t expirationTime, int32_t context)
{
    setDnFilter(dnFilter);
    m_expirationTime = expirationTime;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryAccessToken_t::set(int16_t queryType, const char* dnFilter, int64_t expirationTime, int32_t context)
{
    return set(queryType, nullptr, dnFilter, expirationTime, context);
}

bool XdmQueryAccessToken_t::set(const XdmQueryAccessToken_t& o)
{
    // The query base goes whole (paging and sorting included), then the own
    // fields.
    XdmBaseQuery_t::set(static_cast<const XdmBaseQuery_t*>(&o));
    return set(o.m_queryType, o.m_fileName, o.m_dnFilter, o.m_expirationTime, o.m_context);
}

bool XdmQueryAccessToken_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmQueryAccessToken_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmAccessTokenRef_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmAccessTokenRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- acknowledgement -------------------------------------------------------------------

void XdmAccessTokenAck_t::clear()
{
    m_token.clear();
    m_replyValue = 0;
    XdmBase_t::clear();
}

bool XdmAccessTokenAck_t::set(const XdmAccessToken_t& token, int32_t replyValue, int16_t returnCode,
                              const char* returnMessage, int16_t returnQualifier, int32_t context)
{
    m_token.set(token);
    m_replyValue = replyValue;
    return XdmBaseAck_t::set(returnCode, returnMessage, returnQualifier, context);
}

bool XdmAccessTokenAck_t::set(const XdmAccessTokenAck_t& o)
{
    return set(o.m_token, o.m_replyValue, o.m_returnCode, o.m_returnMessage, o.m_returnQualifier, o.m_context);
}

bool XdmAccessTokenAck_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmAccessTokenAck_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

int XdmAccessTokenAck_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmAccessTokenAck_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    cXdmFrameWriter w(buffer, space);
    const int32_t present = 1;
    w.field(10, present);
    // The token's frame is written whenever there is space, even when its
    // presence item did not fit.
    w.nested(m_token);
    w.field(11, m_replyValue);
    w.field(12, m_returnCode);
    w.field(13, m_returnMessage);
    w.field(14, m_returnQualifier);
    w.field(15, m_context);
    return w.close(complete);
}

int XdmAccessTokenAck_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmAccessTokenAck_t out(*this);
    cXdmFrameReader r(buffer, remaining, 10, 15);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10:
        {
            int32_t present = 0;
            if (r.take(it, present) && present >= 1)
                r.nested(out.m_token);
            break;
        }
        case 11: r.take(it, out.m_replyValue); break;
        case 12: r.take(it, out.m_returnCode); break;
        case 13: r.take(it, out.m_returnMessage); break;
        case 14: r.take(it, out.m_returnQualifier); break;
        default: r.take(it, out.m_context); break;
        }
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        *this = out;
    return consumed;
}

// ---- propagation -----------------------------------------------------------------------

XdmPropagateAccessToken_t::~XdmPropagateAccessToken_t() { clear(); }

void XdmPropagateAccessToken_t::clear()
{
    m_commandCategory = -1;
    m_token.clear();
    m_modelValue = -1;
}

bool XdmPropagateAccessToken_t::set(int32_t commandCategory, const XdmAccessToken_t& token, int32_t modelValue)
{
    m_commandCategory = commandCategory;
    m_modelValue = modelValue;
    return m_token.set(token);
}

int XdmPropagateAccessToken_t::encode(unsigned char* buffer, int& space) const
{
    bool complete = false;
    return encode(buffer, space, complete);
}

int XdmPropagateAccessToken_t::encode(unsigned char* buffer, int& space, bool& complete) const
{
    const int entry = space;
    cXdmFrameWriter w(buffer, space);
    w.field(10, m_commandCategory);
    const int32_t present = 1;
    w.field(11, present);
    w.nested(m_token);
    if (space < 1)
    {
        // No room after the token: the propagation fails as a whole.
        space = entry;
        complete = false;
        return 0;
    }
    w.field(12, m_modelValue);
    return w.close(complete);
}

int XdmPropagateAccessToken_t::decode(const unsigned char* buffer, int& remaining)
{
    XdmPropagateAccessToken_t out(*this);
    cXdmFrameReader r(buffer, remaining, 10, 12);
    sXdmItem it{};
    while (r.next(it))
        switch (it.tag)
        {
        case 10: r.take(it, out.m_commandCategory); break;
        case 11:
        {
            int32_t present = 0;
            // The model value follows the token: nothing readable after the
            // token's frame fails the propagation.
            if (r.take(it, present) && present >= 1 && r.nested(out.m_token) && r.readableAfter() < 1)
                r.fail();
            break;
        }
        default: r.take(it, out.m_modelValue); break;
        }
    const int consumed = r.finish(remaining);
    if (consumed > 0)
        *this = out;
    return consumed;
}
