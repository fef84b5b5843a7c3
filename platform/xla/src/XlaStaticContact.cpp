// The static contact of a subscriber: the one address at which the number
// is reached until registrations provide one.
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaReturnCode.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace XLA
{
namespace
{
// An IPv4 or IPv6 literal, or a host name of letters, digits, '-' and '.'.
bool validHost(const std::string& host)
{
    // A host of exactly XLA_CONTACT_HOST_SIZE characters is refused too, which leaves room for the
    // terminating null in a buffer of that size.
    if (host.empty() || host.size() >= XLA_CONTACT_HOST_SIZE)
        return false;
    unsigned char addr[sizeof(in6_addr)];
    // Only the parse result counts; the bytes written to addr are dropped. An IPv6 literal can
    // pass only here, since the name check below refuses ':'.
    if (::inet_pton(AF_INET, host.c_str(), addr) == 1 || ::inet_pton(AF_INET6, host.c_str(), addr) == 1)
        return true;
    for (const char c : host)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.')
            return false;
    return host.front() != '-' && host.front() != '.';
}

// "host:port" or "[v6]:port" split; false when either part is missing or bad.
bool splitHostPort(const std::string& text, std::string& host, uint16_t& port)
{
    // The last colon splits, so the colons of an IPv6 address stay in the host: "[::1]:5060" gives
    // "[::1]" and "5060".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        return false;
    host = text.substr(0, colon);
    // The brackets go because inet_pton takes an IPv6 literal only without them.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string digits = text.substr(colon + 1);
    // Digits alone keep out the sign and leading blanks strtol would accept, and five of them at
    // most cannot overflow a long. "05060" passes as 5060, while "70000" falls to the range check.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return validHost(host);
}
} // namespace

// Returns 0 when the contact is written, otherwise 1 with the reason in error. The address and the
// number are both checked before the first removal, so a bad argument changes no contact.
int xlaSetStaticContact(const std::string& number, const std::string& hostPort, std::string& error)
{
    std::string host;
    uint16_t port = 0;
    if (!splitHostPort(hostPort, host, port))
    {
        error = "'" + hostPort + "' is not <host:port> (an address or host name, a port 1-65535)";
        return 1;
    }
    XlaEpInfoReqMsg request;
    XlaEpInfoReplyMsg endpoint;
    if (number.empty() || !request.addAlias(number.c_str()) || xlaGetEpInfo(request, endpoint) != 1 ||
        endpoint.m_returnCode != XLA_RC_FOUND || endpoint.m_epId <= 0)
    {
        error = "no endpoint has the number '" + number + "'";
        return 1;
    }
    // The endpoint's contacts go; the new one keeps the first binding's id.
    XlaContactListReqMsg listRequest;
    listRequest.m_epId = endpoint.m_epId;
    listRequest.m_withExpired = true;
    auto contacts = std::make_unique<XlaContactListReplyMsg>();
    // The endpoint's own id serves when no contact is listed: endpoint 7 without contacts gets
    // binding 7, with bindings 12 and 15 it gets 12.
    int32_t bindingId = endpoint.m_epId;
    if (xlaGetContactList(listRequest, *contacts) == 1 && contacts->m_returnCode == XLA_RC_FOUND)
        for (int i = 0; i < contacts->m_numContacts && i < XLA_MAX_CONTACTS; ++i)
        {
            if (i == 0)
                bindingId = contacts->m_contacts[0].m_bindingId;
            if (xlaRemoveContact(contacts->m_contacts[i].m_bindingId) != 0)
            {
                error = "the old contact of '" + number + "' cannot be removed";
                return 1;
            }
        }
    XlaContact contact;
    contact.m_bindingId = bindingId;
    std::snprintf(contact.m_host, sizeof contact.m_host, "%s", host.c_str());
    contact.m_port = port;
    if (xlaProvisionContact(endpoint.m_epId, contact) != 0)
    {
        error = "the contact of '" + number + "' cannot be written to " + xlaDbPath();
        return 1;
    }
    return 0;
}
} // namespace XLA
