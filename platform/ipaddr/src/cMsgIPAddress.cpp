// Numeric IP addresses only: no name resolution ever happens here, so the
// value can be built from untrusted text on any thread.
#include "cMsgIPAddress.h"

#include <arpa/inet.h>
#include <cstring>

namespace
{
// Copies an address text into a bounded buffer, dropping the brackets of an
// IPv6 literal ("[2001:db8::1]"). Returns false for text that cannot be an address.
bool stripText(const char* text, char* out, std::size_t size)
{
    if (text == nullptr)
        return false;
    std::size_t len = std::strlen(text);
    if (len >= 2 && text[0] == '[' && text[len - 1] == ']')
    {
        ++text;
        len -= 2;
    }
    if (len == 0 || len >= size)
        return false;
    std::memcpy(out, text, len);
    out[len] = '\0';
    return true;
}

// A dotted quad as inet_pton reads one: four decimal parts of one to three
// digits, each at most 255 and without a leading zero, and nothing after the
// fourth. Most texts given are such addresses; they are read where they lie,
// without the copy and the library call.
bool dottedQuad(const char* text, uint8_t* out)
{
    uint8_t parts[4];
    const char* p = text;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0 && *p++ != '.')
            return false;
        if (*p < '0' || *p > '9')
            return false;
        unsigned value = static_cast<unsigned>(*p++ - '0');
        for (int more = 0; more < 2 && *p >= '0' && *p <= '9'; ++more)
        {
            if (value == 0)
                return false; // a leading zero
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
        }
        if (value > 255 || (*p >= '0' && *p <= '9'))
            return false;
        parts[part] = static_cast<uint8_t>(value);
    }
    if (*p != '\0')
        return false;
    std::memcpy(out, parts, sizeof parts);
    return true;
}

// inet_pton accepts exactly the dotted-quad and RFC 4291 text forms.
eIPAddressVersion parse(const char* text, uint8_t* bytes)
{
    uint8_t tmp[16];
    uint8_t* dst = bytes != nullptr ? bytes : tmp;
    if (text != nullptr && dottedQuad(text, dst))
        return IP_ADDRESS_VERSION_4;
    char buf[IP_ADDRESS_TEXT_SIZE + 2];
    if (!stripText(text, buf, sizeof buf))
        return IP_ADDRESS_VERSION_NONE;
    if (inet_pton(AF_INET, buf, dst) == 1)
        return IP_ADDRESS_VERSION_4;
    if (inet_pton(AF_INET6, buf, dst) == 1)
        return IP_ADDRESS_VERSION_6;
    return IP_ADDRESS_VERSION_NONE;
}
} // namespace

void cMsgIPAddress::init()
{
    std::memset(this, 0, sizeof *this);
}

bool cMsgIPAddress::setIPAddress(const char* text)
{
    init();
    uint8_t bytes[16] = {};
    const eIPAddressVersion v = parse(text, bytes);
    if (v == IP_ADDRESS_VERSION_NONE)
        return false;
    m_version = static_cast<uint16_t>(v);
    std::memcpy(m_bytes, bytes, v == IP_ADDRESS_VERSION_4 ? 4 : 16);
    return true;
}

const char* cMsgIPAddress::getIPAddressText(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return buffer;
    buffer[0] = '\0';
    const eIPAddressVersion v = getIPAddressVersion();
    if (v == IP_ADDRESS_VERSION_NONE)
        return buffer;
    char tmp[IP_ADDRESS_TEXT_SIZE];
    if (inet_ntop(v == IP_ADDRESS_VERSION_4 ? AF_INET : AF_INET6, m_bytes, tmp, sizeof tmp) == nullptr)
        return buffer;
    std::strncpy(buffer, tmp, size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}

eIPAddressVersion cMsgIPAddress::getIPAddressVersion() const
{
    if (m_version == IP_ADDRESS_VERSION_4 || m_version == IP_ADDRESS_VERSION_6)
        return static_cast<eIPAddressVersion>(m_version);
    return IP_ADDRESS_VERSION_NONE;
}

uint32_t cMsgIPAddress::toUint32() const
{
    if (getIPAddressVersion() != IP_ADDRESS_VERSION_4)
        return 0;
    return (uint32_t{m_bytes[0]} << 24) | (uint32_t{m_bytes[1]} << 16) | (uint32_t{m_bytes[2]} << 8) | m_bytes[3];
}

bool cMsgIPAddress::isZero() const
{
    const eIPAddressVersion v = getIPAddressVersion();
    const std::size_t n = v == IP_ADDRESS_VERSION_4 ? 4 : 16;
    for (std::size_t i = 0; i < n; ++i)
        if (m_bytes[i] != 0)
            return false;
    return true;
}

bool cMsgIPAddress::operator==(const cMsgIPAddress& other) const
{
    const eIPAddressVersion v = getIPAddressVersion();
    if (v != other.getIPAddressVersion())
        return false;
    if (v == IP_ADDRESS_VERSION_NONE)
        return true;
    return std::memcmp(m_bytes, other.m_bytes, v == IP_ADDRESS_VERSION_4 ? 4 : 16) == 0;
}

eIPAddressVersion cMsgIPAddress::getIPAddressVersion(const char* text)
{
    return parse(text, nullptr);
}
