// Address records: host addresses, generic address elements, OND addresses.
#include "UceAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Copies text into out (capacity cap, NUL-terminated); returns the length written.
size_t copyOut(char* out, size_t cap, std::string_view text)
{
    // With cap 0 the cap - 1 below would wrap round to a huge size.
    if (out == nullptr || cap == 0)
        return 0;
    // Text that does not fit is cut without notice: 10 characters into a cap of 8 write 7 and the
    // NUL, and 7 is returned.
    const size_t n = std::min(text.size(), cap - 1);
    if (n > 0)  // an empty view may hold no pointer at all
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace

bool cMsgHostAddress::setHostAddress(const char* text)
{
    if (text == nullptr)
        return false;
    const size_t len = ::strnlen(text, sizeof m_text);
    // Text with no NUL inside the limit gives len == sizeof m_text and is refused here, before
    // inet_pton, which reads up to a NUL.
    if (len == 0 || len >= sizeof m_text - 1)
        return false;
    unsigned char buf[16];
    uint8_t version = 0;
    if (inet_pton(AF_INET, text, buf) == 1)
        version = 4;
    else if (inet_pton(AF_INET6, text, buf) == 1)
        version = 6;
    else
        return false;
    // The members change only once the text has parsed, so a refused address leaves the earlier
    // one in place. The parsed bytes in buf are dropped; the text is what is kept.
    m_kind = kIpLiteral;
    m_ipVersion = version;
    uceSetText(m_text, sizeof m_text, std::string_view(text, len));
    return true;
}

bool cMsgHostAddress::setHostAddressDomainName(const char* text)
{
    if (text == nullptr)
        return false;
    const size_t len = ::strnlen(text, sizeof m_text);
    if (len == 0 || len > 64)
        return false;
    for (size_t i = 0; i < len; ++i)
    {
        // isalnum is undefined for negative values, which a plain char above 127 can be.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_')
            return false;
    }
    m_kind = kDomainName;
    // A name has no IP version; this clears one left by an earlier setHostAddress.
    m_ipVersion = 0;
    uceSetText(m_text, sizeof m_text, std::string_view(text, len));
    return true;
}

bool sUceGenericAddressElement::setE164Address(std::string_view digits, int32_t numberingPlan,
                                               int32_t natureOfAddress, int32_t uriFormat)
{
    // A length equal to the array's is refused too, which leaves room for a NUL. The check comes
    // before init(), so a refused call does not touch the record.
    if (digits.size() >= sizeof m_e164.m_digits)
        return false;
    init();
    m_addressType = UCE_ADDRESS_TYPE_E164;
    uceSetText(m_e164.m_digits, sizeof m_e164.m_digits, digits);
    m_e164.m_numberingPlan = numberingPlan;
    m_e164.m_natureOfAddress = natureOfAddress;
    m_e164.m_uriFormat = uriFormat;
    return true;
}

bool sUceGenericAddressElement::setUri(std::string_view user, std::string_view host, int32_t port,
                                       std::string_view maddr)
{
    // All three lengths are checked before init(), so the record is never left half set. The port
    // is stored as given; set() checks its range before calling here.
    if (user.size() >= sizeof m_url.m_user || host.size() >= sizeof m_url.m_host ||
        maddr.size() >= sizeof m_url.m_maddr)
        return false;
    init();
    m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    uceSetText(m_url.m_user, sizeof m_url.m_user, user);
    uceSetText(m_url.m_host, sizeof m_url.m_host, host);
    uceSetText(m_url.m_maddr, sizeof m_url.m_maddr, maddr);
    m_url.m_port = port;
    return true;
}

size_t sUceGenericAddressElement::get(char* out, size_t cap) const
{
    // At most 127 characters and the NUL are returned, however large the caller's buffer is. The
    // SIP URL case below relies on this limit.
    cap = std::min<size_t>(cap, 128);
    switch (m_addressType)
    {
    case UCE_ADDRESS_TYPE_E164:
        return copyOut(out, cap, uceGetText(m_e164.m_digits, sizeof m_e164.m_digits));
    case UCE_ADDRESS_TYPE_SIPURL: {
        char text[256];
        const std::string_view user = uceGetText(m_url.m_user, sizeof m_url.m_user);
        const std::string_view host = uceGetText(m_url.m_host, sizeof m_url.m_host);
        // A port of 0 or less means none and is left out: user 100, host pbx and port 5060 give
        // "100@pbx:5060", port 0 gives "100@pbx".
        int n = m_url.m_port > 0
                    ? std::snprintf(text, sizeof text, "%.*s@%.*s:%d", int(user.size()), user.data(),
                                    int(host.size()), host.data(), int(m_url.m_port))
                    : std::snprintf(text, sizeof text, "%.*s@%.*s", int(user.size()), user.data(),
                                    int(host.size()), host.data());
        // snprintf returns the length the whole text would have had, which can exceed the 256
        // bytes of text. The cap of 128 keeps copyOut to the first 127, so raising that cap past
        // 256 would need n limited here.
        return copyOut(out, cap, std::string_view(text, n > 0 ? size_t(n) : 0));
    }
    case UCE_ADDRESS_TYPE_IPV4:
    case UCE_ADDRESS_TYPE_IPV6:
        return copyOut(out, cap, m_ip.m_hostAddress.getHostAddressText());
    default:
        return copyOut(out, cap, {});
    }
}

// Text without '@' is stored whole as an E.164 address; otherwise the first '@' parts the user
// from the host and optional port.
bool sUceGenericAddressElement::set(std::string_view text)
{
    const size_t at = text.find('@');
    if (at == std::string_view::npos)
        return setE164Address(text);
    std::string_view host = text.substr(at + 1);
    int32_t port = 0;
    const size_t colon = host.rfind(':');
    // The colons of a bracketed IPv6 literal must not be taken for the port separator, so a host
    // with ']' is stored whole and port stays 0.
    if (colon != std::string_view::npos && host.find(']') == std::string_view::npos)
    {
        const std::string_view portText = host.substr(colon + 1);
        // Five digits give at most 99999, so the sum below cannot overflow before it is compared
        // with 65535. A colon with nothing after it is refused.
        if (portText.empty() || portText.size() > 5)
            return false;
        for (char c : portText)
        {
            if (c < '0' || c > '9')
                return false;
            port = port * 10 + (c - '0');
        }
        if (port > 65535)
            return false;
        host = host.substr(0, colon);
    }
    return setUri(text.substr(0, at), host, port);
}

size_t sOndGenericAddressElement::getDnUri(char* out, size_t cap) const
{
    const std::string_view first = uceGetText(m_address, sizeof m_address);
    // A URI runs on into m_uriRest only when it fills m_address to the last byte; a shorter text
    // ended there, and m_uriRest is ignored.
    if (!m_isUri || first.size() < sizeof m_address)
        return copyOut(out, cap, first);
    char text[sizeof m_address + sizeof m_uriRest + 1];
    std::memcpy(text, first.data(), first.size());
    const std::string_view rest = uceGetText(m_uriRest, sizeof m_uriRest);
    std::memcpy(text + first.size(), rest.data(), rest.size());
    return copyOut(out, cap, std::string_view(text, first.size() + rest.size()));
}

size_t sOndGenericAddressElement::getFQNorURI(char* out, size_t cap) const
{
    const std::string_view fqn = uceGetText(m_ondFQN, sizeof m_ondFQN);
    // The FQN takes precedence; the number or URI is used only when it is empty.
    if (!fqn.empty())
        return copyOut(out, cap, fqn);
    return getDnUri(out, cap);
}
