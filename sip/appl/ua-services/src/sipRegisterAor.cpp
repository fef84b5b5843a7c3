// The user and host of a REGISTER's From and To URIs (see the header).
#include "sipRegisterAor.h"

#include "headerDefs.h"
#include "sipToken.h"

#include <cstddef>
#include <string_view>

namespace
{
// A character whose reading cannot differ between a URI and a name-address
// taken as a URI: letters, digits, the unreserved and escape marks, and what
// a user, a password, a host and a port use. A ';' (parameters), '?'
// (headers), ',', '<', '>', quotes and blanks are not among them.
constexpr bool isPlainAorUriChar(unsigned char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           std::string_view("-_.!~*'()%:@&=+$/[]").find(static_cast<char>(ch)) != std::string_view::npos;
}

struct sAorPlainTable
{
    bool m_plain[256] = {};
    constexpr sAorPlainTable()
    {
        for (int ch = 0; ch < 256; ++ch)
            m_plain[ch] = isPlainAorUriChar(static_cast<unsigned char>(ch));
    }
};
constexpr sAorPlainTable kAorPlainChars;

bool isPlainAorUri(std::string_view uri)
{
    for (const char ch : uri)
        if (!kAorPlainChars.m_plain[static_cast<unsigned char>(ch)])
            return false;
    return true;
}

// The span of the offsets' text, empty when it does not lie in it (as the
// dialog layer takes a span).
std::string_view aorUriSpan(std::string_view text, const sUriSpan& s)
{
    return s.length > 0 && s.offset >= 0 && static_cast<std::size_t>(s.offset + s.length) <= text.size()
               ? text.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length))
               : std::string_view();
}
} // namespace

sipdlg::sUriPartsView sipRegisterUriParts(const sGenericUri_spi& parsed, std::string_view uri)
{
    const sUriOffsets& o = parsed.offsets;
    const bool sip = parsed.scheme == SIP_TOKEN_SIP || parsed.scheme == SIP_TOKEN_SIPS;
    const bool served = sip && o.scheme == parsed.scheme && !uri.empty() && o.text == uri.data() &&
                        o.textLength >= 0 && static_cast<std::size_t>(o.textLength) == uri.size() &&
                        o.uri.offset == 0 && o.uri.length >= 0 &&
                        static_cast<std::size_t>(o.uri.length) == uri.size() && isPlainAorUri(uri);
    if (!served)
        return sipdlg::uriPartsView(uri);
    sipdlg::sUriPartsView p;
    p.ok = true;
    p.user = aorUriSpan(uri, o.user);
    p.host = aorUriSpan(uri, o.host);
    return p;
}
