// TLV form of the endpoint-contact record.
#include "XdmEndpointContact.h"

#include "XdmWire.h"

#include <cstring>

using xdmwire::get32;
using xdmwire::put32;

int XdmEndpointContact_t::encode(unsigned char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size < ENCODED_SIZE)
        return 0;
    const struct
    {
        eTag tag;
        int32_t value;
    } items[] = {{TAG_EP_ID, m_epId}, {TAG_CONTACT_ID, m_contactId}, {TAG_CONN_PATH, m_connPath},
                 {TAG_CONN_HDL, m_connHdl}};
    std::size_t at = 4;
    for (const auto& it : items)
    {
        buffer[at] = it.tag;
        put32(buffer + at + 1, 4);
        put32(buffer + at + 5, it.value);
        at += 9;
    }
    put32(buffer, static_cast<int32_t>(at));
    return static_cast<int>(at);
}

bool XdmEndpointContact_t::decode(const unsigned char* buffer, std::size_t size)
{
    if (buffer == nullptr || size < 4)
        return false;
    const int32_t total = get32(buffer);
    if (total < 4 || static_cast<std::size_t>(total) > size)
        return false;
    XdmEndpointContact_t out;
    std::size_t at = 4;
    while (at < static_cast<std::size_t>(total))
    {
        if (static_cast<std::size_t>(total) - at < 5)
            return false;
        const uint8_t tag = buffer[at];
        const int32_t len = get32(buffer + at + 1);
        at += 5;
        if (len < 0 || static_cast<std::size_t>(len) > static_cast<std::size_t>(total) - at)
            return false;
        if (len == 4)
        {
            const int32_t v = get32(buffer + at);
            switch (tag)
            {
            case TAG_EP_ID: out.m_epId = v; break;
            case TAG_CONTACT_ID: out.m_contactId = v; break;
            case TAG_CONN_PATH: out.m_connPath = v; break;
            case TAG_CONN_HDL: out.m_connHdl = v; break;
            default: break;
            }
        }
        at += static_cast<std::size_t>(len);
    }
    *this = out;
    return true;
}
