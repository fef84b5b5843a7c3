// Contact lists from the translation data: the contacts registered from a
// device, of an endpoint or alias, and of a keyset line.
#include "RmReservation.h"
#include "XlaContactList.h"
#include "sipCmnEpXla.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipSdp.h"
#include "sipUtils.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const char* const REQUESTER = "uagate11";
constexpr uint32_t CONTACT_ATTR_REROUTING = 1u << 6;
constexpr uint32_t CONTACT_ATTR_MIKEY = 1u << 14;
constexpr uint32_t CONTACT_ATTR_SDES = 1u << 16;
constexpr uint32_t CONTACT_ATTR_ANAT = 1u << 18;
constexpr uint32_t CONTACT_ATTR_ICE = 1u << 22;
constexpr int32_t CONNECTION_TYPE_UNCOMPARED_PORT = 2;

// Copies text into a field of size bytes, cut and terminated (as "%s" of
// snprintf writes it).
void copyText(char* field, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    const std::size_t n = ::strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// A new list entry of a contact record.
cSipContactList* newEntry(const XLA::XlaContact& in)
{
    auto* e = new cSipContactList;
    cSipContact& c = e->m_contact;
    copyText(c.m_host, sizeof(c.m_host), in.m_host);
    c.m_port = in.m_port;
    copyText(c.m_contactUri, sizeof(c.m_contactUri), in.m_contactUri);
    copyText(e->m_number, sizeof(e->m_number), in.m_number);
    copyText(e->m_macAddress, sizeof(e->m_macAddress), in.m_macAddress);
    sipCopyXlaContactData(in, c);
    if (in.m_hostName[0] != '\0')
        copyText(e->m_provHostName, sizeof(e->m_provHostName), in.m_hostName);
    // The binding's type is the keyset use the registrar gave it (1 primary,
    // 2 phantom, 3 secondary; 0 and anything else: not a keyset binding).
    if (in.m_type >= 1 && in.m_type <= 3)
        e->m_keysetUse = in.m_type;
    return e;
}
} // namespace

int getXLADeviceContactList(const char* hostAddress, unsigned short port, cLinkedList<cSipContactList>* list)
{
    if (hostAddress == nullptr || list == nullptr || std::strlen(hostAddress) > 128)
        return 1;
    XLA::XlaDeviceContactsReqMsg req;
    copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
    copyText(req.m_host, sizeof(req.m_host), hostAddress);
    req.m_port = port;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetDeviceContacts(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    for (int i = 0; i < reply.m_numContacts; ++i)
    {
        cSipContactList* e = newEntry(reply.m_contacts[i]);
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

int getAliasXLAContactList(unsigned int epId, const std::string* aliases, int aliasCount,
                           cLinkedList<cSipContactList>* list, cSipContext* ctx)
{
    if (list == nullptr || aliases == nullptr || aliasCount < 1 || aliases[0].empty())
        return 1;
    XLA::XlaContactListReqMsg req;
    copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
    req.m_epId = static_cast<int32_t>(epId);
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
            eRmResponseCode responseCode = eRmResponseSuccess;
            cSdpNegotiator* admitted = nullptr;
            if (ctx->isCacReservationAllowed(e->m_contact.m_host, e->m_provHostName[0] != '\0' ? e->m_provHostName : nullptr,
                                             e->m_bwReservationId, responseCode, &admitted))
            {
                e->m_rerouteOption = 0;
                // The contact keeps its own copy: the context's may be
                // replaced before the contact is called.
                if (admitted != nullptr && admitted->isSdpPresent())
                {
                    auto copy = std::make_shared<cSdpNegotiator>();
                    copy->setObject(*admitted);
                    e->m_bwSdp = std::move(copy);
                }
            }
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
        if (!primeFound && strcasecmp(e->m_aor, aliases[0].c_str()) == 0)
        {
            primeFound = true;
            e->m_prime = true;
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
    const std::string alias = primeAoR;
    return getAliasXLAContactList(0, &alias, 1, list, ctx);
}

void sipGetContactSRTPStatusFromXla(cSipDialogBase* dialog, int& epId, sSDPTypeContactAttrSettings& settings)
{
    settings = sSDPTypeContactAttrSettings{};
    if (dialog == nullptr)
        return;
    const std::string host = dialog->getContactHost();
    const int port = dialog->m_contactPort;
    const cSipContext* ctx = getContextFromDialog(dialog);
    // A record holding only the call engine's SDP has no network SDP yet.
    const cSdp* record = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
    const bool comparePort = !(dialog->m_connectionFlag &&
                               dialog->m_connectionType == CONNECTION_TYPE_UNCOMPARED_PORT &&
                               (record == nullptr || !record->m_nwSideSdp.isSdpPresent()));
    XLA::XlaContactListReqMsg req;
    copyText(req.m_requester, sizeof(req.m_requester), REQUESTER);
    req.m_epId = epId;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        SIP_TRACE(SIP_TRC_ERROR, "xlaGetContactList() return error for epId[%d] host[%s] port[%d]", epId,
                  host.c_str(), port);
        return;
    }
    if (reply.m_numContacts == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Contact List is empty for epId[%d] host[%s] port[%d]", epId, host.c_str(), port);
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "contacts found for epId[%d] numContacts[%d]", epId, reply.m_numContacts);
    for (int i = 0; i < reply.m_numContacts; ++i)
    {
        const XLA::XlaContact& c = reply.m_contacts[i];
        // Whole hosts only: 10.1.1.1 does not stand for 10.1.1.10.
        if (!sipHostPrefixMatches(host.c_str(), c.m_host))
        {
            SIP_TRACE(SIP_TRC_DETAIL,
                      "XLA Contact host in Dialog=[%s] does not match contacts host[%s] hostLen[%d] in xlaGetContactList()",
                      host.c_str(), c.m_host, static_cast<int>(std::strlen(c.m_host)));
            continue;
        }
        if (comparePort && c.m_port != port)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "contact port[%d]  doesn't match with dialog port[%d]. host[%s]", c.m_port, port,
                      host.c_str());
            continue;
        }
        const uint32_t attrs = c.m_contactAttrs;
        settings.m_mikeySrtp = (attrs & CONTACT_ATTR_MIKEY) != 0;
        settings.m_sdesSrtp = (attrs & CONTACT_ATTR_SDES) != 0;
        settings.m_anat = (attrs & CONTACT_ATTR_ANAT) != 0;
        settings.m_ice = (attrs & CONTACT_ATTR_ICE) != 0;
        SIP_TRACE(SIP_TRC_DETAIL, "For epId %d, contact binding found with contact attrs[%d]", epId,
                  static_cast<int>(attrs));
        return;
    }
}

int getRmReRouteOption(int responseCode)
{
    // Refused for the offered media, or pre-emptable: the call may go to
    // another route; every other refusal reroutes as a plain rejection.
    constexpr int kMediaRefused = 5;
    constexpr int kPreemptable = 7;
    return responseCode >= kMediaRefused && responseCode <= kPreemptable ? 2 : 1;
}
