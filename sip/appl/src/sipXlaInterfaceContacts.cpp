// Contact lists from the translation data: the contacts registered from a
// device, of an endpoint or alias, and of a keyset line.
#include "XlaContactList.h"
#include "sipCmnControl.h"
#include "sipCmnEpXla.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* const REQUESTER = "uagate11";
constexpr int32_t MAX_CONN_PATH = 3;
// Bit 6 of the contact attributes, the value 64.
constexpr uint32_t CONTACT_ATTR_REROUTING = 1u << 6;

// Always terminates the field and cuts text that is too long: a field of 8 keeps 7 characters.
// Passing the text through %s keeps percent signs in it from being read as a format.
void copyText(char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// A new list entry of a contact record.
cSipContactList* newEntry(const XLA::XlaContact& in)
{
    // Allocated with new and handed to the caller, which must put it in a list or delete it.
    // Everything is copied from the record, so the entry does not depend on the reply buffer.
    auto* e = new cSipContactList;
    cSipContact& c = e->m_contact;
    copyText(c.m_host, sizeof(c.m_host), in.m_host);
    c.m_port = in.m_port;
    copyText(c.m_contactUri, sizeof(c.m_contactUri), in.m_contactUri);
    copyText(e->m_number, sizeof(e->m_number), in.m_number);
    c.m_contactAttr = in.m_contactAttrs;
    c.m_connId = in.m_connId;
    // A path above 3 falls back to 0: 3 is kept, 4 becomes 0.
    c.m_connPath = in.m_connPath > MAX_CONN_PATH ? 0 : in.m_connPath;
    // Must follow the range check, because it overrides its result when the contact has no
    // connection id and source switching is off.
    if (c.m_connId == -1 && !sipCmnControl.m_switchSourceIp)
        c.m_connPath = cConnHdl::defConnPath;
    c.m_assocEpId = in.m_associatedEpId;
    c.m_value1 = in.m_value1;
    c.m_value2 = in.m_value2;
    c.m_srtpMode = in.m_srtpMode;
    // An empty domain or host name leaves the value that the new entry started with.
    if (in.m_locationDomain[0] != '\0')
        copyText(c.m_locationDomain, sizeof(c.m_locationDomain), in.m_locationDomain);
    if (in.m_hostName[0] != '\0')
        copyText(e->m_provHostName, sizeof(e->m_provHostName), in.m_hostName);
    return e;
}
} // namespace

// Appends to the list and returns 0, or returns 1 with the list untouched. Entries already in the
// list stay there.
int getXLADeviceContactList(const char* hostAddress, unsigned short port, cLinkedList<cSipContactList>* list)
{
    // A longer host is refused here, as copyText could otherwise shorten it and the look-up would
    // ask for a different host.
    if (hostAddress == nullptr || list == nullptr || std::strlen(hostAddress) > 128)
        return 1;
    XLA::XlaDeviceContactsReqMsg req;
    copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
    copyText(req.m_host, sizeof(req.m_host), hostAddress);
    req.m_port = port;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    // Two results must agree: the call itself has to return 1 and the reply has to say found.
    if (XLA::xlaGetDeviceContacts(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    for (int i = 0; i < reply.m_numContacts; ++i)
    {
        cSipContactList* e = newEntry(reply.m_contacts[i]);
        // The address of record comes straight from the reply here; getAliasXLAContactList looks
        // it up per device instead.
        copyText(e->m_aor, sizeof(e->m_aor), reply.m_contacts[i].m_aor);
        list->addBack(e);
    }
    return 0;
}

int getDeviceContactList(const char* hostAddress, unsigned short port, cLinkedList<cSipContactList>* list)
{
    if (hostAddress == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "hostAddress is null");
        return 1;
    }
    return getXLADeviceContactList(hostAddress, port, list);
}

// Looks contacts up by endpoint id, or by the aliases when epId is 0, and puts the prime contact
// first in the list. With a ctx, each contact is also checked for call admission; a refused one is
// still listed.
int getAliasXLAContactList(unsigned int epId, const std::string* aliases, int aliasCount,
                           cLinkedList<cSipContactList>* list, cSipContext* ctx)
{
    // The first alias is required even with an endpoint id, because the prime contact is
    // recognised by it further down.
    if (list == nullptr || aliases == nullptr || aliasCount < 1 || aliases[0].empty())
        return 1;
    XLA::XlaContactListReqMsg req;
    copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
    req.m_epId = static_cast<int32_t>(epId);
    // Aliases go into the request only without an endpoint id; those beyond XLA_MAX_ALIASES are
    // left out.
    if (epId == 0)
        for (int i = 0; i < aliasCount && i < XLA::XLA_MAX_ALIASES; ++i)
        {
            XLA::XlaAlias& a = req.m_aliases[req.m_numAliases++];
            a.m_kind = XLA::XLA_ALIAS_KIND_NAME;
            copyText(a.m_text, sizeof(a.m_text), aliases[i].c_str());
        }
    if (ctx != nullptr && ctx->getApplKind() == SIP_APPL_KEYSET_LINE)
        req.m_keysetOption = 1;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    bool primeFound = false;
    for (int i = 0; i < reply.m_numContacts; ++i)
    {
        cSipContactList* e = newEntry(reply.m_contacts[i]);
        bool refused = false;
        if (ctx != nullptr)
        {
            int responseCode = 0;
            // An empty provisioned host name is passed as null, not as an empty string.
            if (ctx->isCacReservationAllowed(e->m_contact.m_host, e->m_provHostName[0] != '\0' ? e->m_provHostName : nullptr,
                                             e->m_bwReservationId, responseCode))
                e->m_rerouteOption = 0;
            else
            {
                refused = true;
                e->m_rerouteOption = getRmReRouteOption(responseCode);
            }
        }
        std::string host = e->m_contact.m_host;
        std::string primeAoR;
        int profileId = 0;
        int deviceEpId = 0;
        // The prime address of record even when its endpoint data are missing.
        (void)getPrimeAoRforDevice(host, e->m_contact.m_port, primeAoR, profileId, deviceEpId, nullptr);
        copyText(e->m_aor, sizeof(e->m_aor), primeAoR.c_str());
        SIP_TRACE(SIP_TRC_DETAIL, "PrimeDn=%s", e->m_aor);
        // Only the first match, ignoring case, becomes prime and goes to the front; later matches
        // are appended. Contacts A, B, C with B prime end up as B, A, C in a list that was empty.
        if (!primeFound && strcasecmp(e->m_aor, aliases[0].c_str()) == 0)
        {
            primeFound = true;
            e->m_prime = true;
            // refused can be true only with a ctx, so ctx needs no test here. A negative rerouting
            // attribute is left alone; otherwise the prime contact's bit replaces it with 1 or 0.
            if (refused && ctx->getReroutingAttr() >= 0)
                ctx->setReroutingAttr((e->m_contact.m_contactAttr & CONTACT_ATTR_REROUTING) != 0 ? 1 : 0);
            list->addFront(e);
        }
        else
            list->addBack(e);
    }
    return 0;
}

int getLineContactList(const char* primeAoR, cLinkedList<cSipContactList>* list, cSipContext* ctx)
{
    if (primeAoR == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "primeAoR is null");
        return 1;
    }
    // The local string serves as an array of one alias and outlives the call. Endpoint id 0 makes
    // the look-up go by that alias.
    const std::string alias = primeAoR;
    return getAliasXLAContactList(0, &alias, 1, list, ctx);
}

int getRmReRouteOption(int responseCode)
{
    (void)responseCode;
    return 0;
}
