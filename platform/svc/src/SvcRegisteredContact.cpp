// The registered contacts of a number, read from the translation data's
// contact bindings: one selected by its endpoint id, and their count.
#include "SvcRegisteredContact.h"

#include "XlaContactList.h"

#include <cstring>
#include <string>

namespace svcUtility
{
namespace
{
// The contacts of the endpoint `number` names, in the thread's reply
// buffer; null when they cannot be read.
const XLA::XlaContactListReplyMsg* contactsOf(const std::string& number, const char* application)
{
    XLA::XlaContactListReqMsg request;
    if (application != nullptr)
        std::strncpy(request.m_requester, application, sizeof request.m_requester - 1);
    request.m_numAliases = 1;
    std::strncpy(request.m_aliases[0].m_text, number.c_str(), sizeof request.m_aliases[0].m_text - 1);
    // The reply lives in a buffer of the thread, so a later call on the same thread reuses it;
    // callers must finish with the result before they ask again.
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return nullptr;
    return &reply;
}
}  // namespace

// -1 means that the contacts could not be read, while 0 means a readable reply without contacts.
int checkNumberOfRegistrations(const char* dn, const char* application)
{
    if (dn == nullptr || dn[0] == '\0')
        return -1;
    const XLA::XlaContactListReplyMsg* reply = contactsOf(std::string(dn, strnlen(dn, XLA::XLA_MAX_ALIAS_LEN)), application);
    if (reply == nullptr)
        return -1;
    // Caps the reported count at the limit that getRegisteredContact also uses for its loop.
    return reply->m_numContacts < XLA::XLA_MAX_CONTACTS ? reply->m_numContacts : XLA::XLA_MAX_CONTACTS;
}

// Writes contact only on success; on a false answer the caller's value stays as it was.
bool getRegisteredContact(const cMsgSubDn& dn, const char* endpointId, const char* application,
                          cMsgHostAddressPort& contact)
{
    if (dn.isNull() || endpointId == nullptr || endpointId[0] == '\0')
        return false;
    const size_t idLength = strnlen(endpointId, XLA::XLA_CONTACT_UUID_SIZE);
    if (idLength >= XLA::XLA_CONTACT_UUID_SIZE)
        return false;  // longer than any stored uuid
    const XLA::XlaContactListReplyMsg* reply = contactsOf(std::string(dn.getDn()), application);
    if (reply == nullptr)
        return false;
    const int32_t count = reply->m_numContacts < XLA::XLA_MAX_CONTACTS ? reply->m_numContacts : XLA::XLA_MAX_CONTACTS;
    for (int32_t i = 0; i < count; ++i)
    {
        const XLA::XlaContact& c = reply->m_contacts[i];
        // Comparing the lengths first keeps an id that is merely the beginning of a stored uuid
        // from matching: "ab" does not select "abc".
        if (strnlen(c.m_uuid, sizeof c.m_uuid) != idLength || std::memcmp(c.m_uuid, endpointId, idLength) != 0)
            continue;
        // The address is built in a local object because setting the host can still fail.
        cMsgHostAddressPort found;
        found.init();
        const std::string host(c.m_host, strnlen(c.m_host, sizeof c.m_host));
        // The host is tried as an address first and as a domain name second. If both are refused
        // the search ends, without a look at later contacts.
        if (!found.m_host.setHostAddress(host.c_str()) && !found.m_host.setHostAddressDomainName(host.c_str()))
            return false;
        found.setPort(c.m_port);
        contact = found;
        return true;
    }
    return false;
}
}  // namespace svcUtility
