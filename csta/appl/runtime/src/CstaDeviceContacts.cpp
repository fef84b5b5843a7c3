// The contacts of a device and the phones that carry a keyset line, from the
// translation data.
#include "CstaCache.h"
#include "CstaControl.h"
#include "CstaMainThreadTasks.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The contact list of a DN into the thread's reply buffer; 1 when it ran.
int contactList(const char* dn, XLA::XlaContactListReplyMsg*& reply)
{
    XLA::XlaContactInfoRequestMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "%s", cstaControl.m_logicalName.c_str());
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
    CstaCopyText(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, dn);
    // Only the header is made new: the contacts past the count the answer
    // gives are never read (a whole new reply is 300 contacts to clear).
    reply = &XLA::xlaThreadContactReply();
    reply->m_msgType = XLA::XLA_MSG_CONTACT_LIST_REPLY;
    reply->m_returnCode = XLA::XLA_RC_ERROR;
    reply->m_numContacts = 0;
    return XLA::xlaGetContactList(request, *reply);
}

int32_t kindOf(const XLA::XlaContact& c, bool& uaCsta)
{
    XLA::XlaContactKind kind;
    XLA::xlaGetContactKind(c.m_bindingId, kind);
    uaCsta = kind.m_uaCsta;
    return kind.m_contactType;
}

std::string gnf(const char* device)
{
    char out[64] = {};
    CstaGetInternationalNumFormat(device, out, nullptr, false, nullptr);
    return out;
}

bool same(const std::string& candidate, const char* physical)
{
    return physical != nullptr && candidate == physical;
}
} // namespace

namespace
{
// The contacts counted (ok), or 2 for a failed look-up.
int countContacts(const char* dn, bool& singleUaCsta, bool& ok)
{
    singleUaCsta = false;
    ok = false;
    XLA::XlaContactListReplyMsg* reply = nullptr;
    if (contactList(dn, reply) != 1)
    {
        CSTA_ERR("xlaGetContactList failed or bad data; returning 2 as multiple contacts");
        return 2;
    }
    ok = true;
    int nonKeyset = 0, nonKeyUaCsta = 0, prime = 0, primeUaCsta = 0, phantom = 0, secondary = 0;
    for (int i = 0; i < reply->m_numContacts; ++i)
    {
        bool uaCsta = false;
        const int32_t type = kindOf(reply->m_contacts[i], uaCsta);
        CSTA_DET("Dn(%s) contact type values: %d", dn, type);
        switch (type)
        {
        case XLA::XLA_CONTACT_NON_KEYSET:
            ++nonKeyset;
            nonKeyUaCsta += uaCsta ? 1 : 0;
            break;
        case XLA::XLA_CONTACT_PRIME:
            ++prime;
            primeUaCsta += uaCsta ? 1 : 0;
            break;
        case XLA::XLA_CONTACT_PHANTOM: ++phantom; break;
        case XLA::XLA_CONTACT_SECONDARY: ++secondary; break;
        default: CSTA_WRN("Dn(%s) unknown contact type value: %d", dn, type); break;
        }
    }
    CSTA_INF("xlaGetContactList return %d contacts for dn:%s non_keyset=%d prime=%d phantom=%d secondary=%d "
             "nonkey_uacsta=%d prime_uacsta=%d",
             reply->m_numContacts, dn, nonKeyset, prime, phantom, secondary, nonKeyUaCsta, primeUaCsta);
    if (prime != 0)
    {
        singleUaCsta = prime == 1 && primeUaCsta == 1;
        return prime;
    }
    singleUaCsta = nonKeyset == 1 && nonKeyUaCsta == 1;
    return nonKeyset;
}
} // namespace

CstaCacheDeviceContacts& CstaCacheDeviceContacts::get_instance()
{
    static CstaCacheDeviceContacts instance;
    return instance;
}

// The kept count of the device, counted and kept when absent; null (not
// kept) for a failed look-up.
sCstaDeviceContacts* CstaCacheDeviceContacts::create(const std::string& device)
{
    auto it = find(device);
    if (it != m_map.end())
        return &it->second;
    sCstaDeviceContacts counted;
    bool ok = false;
    const cCstaKeptRead capture;
    counted.count = countContacts(device.c_str(), counted.singleUaCsta, ok);
    return ok ? &m_map.emplace(device, counted).first->second : nullptr;
}

sCstaDeviceContacts CstaCacheDeviceContacts::of(const char* dn)
{
    sCstaDeviceContacts counted;
    // The work thread counts itself: the kept counts are the main loop's alone.
    if (kept() && !CstaOnWorkThread())
    {
        if (const sCstaDeviceContacts* known = create(dn != nullptr ? dn : ""))
            return *known;
        counted.count = 2; // a failed look-up counts as several
        return counted;
    }
    bool ok = false;
    counted.count = countContacts(dn, counted.singleUaCsta, ok);
    return counted;
}

int GetNumberOfContacts(const char* dn, bool& singleUaCsta)
{
    cCstaFctTrace fct("GetNumberOfContacts");
    const sCstaDeviceContacts counted = CstaCacheDeviceContacts::get_instance().of(dn);
    singleUaCsta = counted.singleUaCsta;
    return counted.count;
}

bool DeviceHasMultipleContacts(const char* dn)
{
    cCstaFctTrace fct("DeviceHasMultipleContacts");
    bool single = false;
    return GetNumberOfContacts(dn, single) >= 2;
}

bool getContactIPAddressAndPort(const char* dn, char* address, std::size_t size, uint16_t& port)
{
    cCstaFctTrace fct("getContactIPAddressAndPort");
    XLA::XlaContactListReplyMsg* reply = nullptr;
    if (contactList(dn, reply) != 1)
    {
        CSTA_WRN("xlaGetContactList() failed for dn=<%s>", dn);
        return false;
    }
    if (reply->m_numContacts <= 0)
    {
        CSTA_WRN("xlaGetContactList() number of Contacts invalid or zero with dn=<%s>", dn);
        return false;
    }
    for (int i = 0; i < reply->m_numContacts; ++i)
    {
        const XLA::XlaContact& c = reply->m_contacts[i];
        bool uaCsta = false;
        if (kindOf(c, uaCsta) != XLA::XLA_CONTACT_PRIME)
            continue;
        if (address == nullptr || size == 0)
            return false;
        CstaCopyText(address, size, c.m_host);
        port = c.m_port;
        CSTA_INF("dn=%s", dn);
        CSTA_INF("ipAddress=%s", address);
        CSTA_INF("port=%d", port);
        return true;
    }
    return false;
}

bool getUnusedPhysicalElementsOfLogicalElement(const char* logicalDn, std::vector<std::string>& out,
                                               const char* currentPhysical, const char* partnerPhysical)
{
    cCstaFctTrace fct("getUnusedPhysicalElementsOfLogicalElement");
    XLA::XlaContactListReplyMsg* reply = nullptr;
    if (contactList(logicalDn, reply) != 1)
    {
        CSTA_WRN("xlaGetContactList() failed for dn=<%s>", logicalDn);
        return false;
    }
    if (reply->m_numContacts <= 0)
    {
        CSTA_WRN("xlaGetContactList() number of Contacts invalid or zero with dn=<%s>", logicalDn);
        return false;
    }
    // The reply buffer is the thread's: copy the contacts before any further look-up.
    const std::vector<XLA::XlaContact> contacts(reply->m_contacts, reply->m_contacts + reply->m_numContacts);
    const char* current = currentPhysical != nullptr ? currentPhysical : "";
    const char* partner = partnerPhysical != nullptr ? partnerPhysical : "";
    for (const XLA::XlaContact& c : contacts)
    {
        bool uaCsta = false;
        const int32_t type = kindOf(c, uaCsta);
        if (type == XLA::XLA_CONTACT_PRIME)
        {
            const std::string candidate = gnf(logicalDn);
            CSTA_INF("Comparing dn in GNF=<%s> with currentPhysical=<%s> and partnerPhysical=<%s>", candidate.c_str(),
                     current, partner);
            if (same(candidate, currentPhysical) || same(candidate, partnerPhysical))
            {
                CSTA_INF("Primary line=<%s> is already used, will not be added", logicalDn);
                continue;
            }
            out.push_back(candidate);
            CSTA_INF("Primary line in GNF=<%s> is added", candidate.c_str());
        }
        else if (type == XLA::XLA_CONTACT_PHANTOM || type == XLA::XLA_CONTACT_SECONDARY)
        {
            XLA::XlaDevicePrimeAoRReplyMsg aor;
            if (XLA::xlaGetDevicePrimeAoR(c.m_host, c.m_port, cstaControl.m_logicalName.c_str(), aor) != 1 ||
                aor.m_returnCode != 0)
            {
                CSTA_WRN("xlaGetDevicePrimeAoR() failed to obtain the primeAddressOfRecord");
                continue;
            }
            const std::string candidate = gnf(aor.m_primeAoR);
            CSTA_INF("Comparing primeAddressOfRecord in GNF=<%s> with currentPhysical=<%s> and partnerPhysical=<%s>",
                     candidate.c_str(), current, partner);
            if (same(candidate, currentPhysical) || same(candidate, partnerPhysical))
            {
                CSTA_INF("primeAddressOfRecord=<%s> is already used and will not be added", aor.m_primeAoR);
                continue;
            }
            out.push_back(candidate);
            CSTA_INF("primeAddressOfRecord in GNF=<%s> is added", candidate.c_str());
        }
        else
        {
            CSTA_WRN("dn<%s> has an unexpected contact type of value=%d", logicalDn, type);
            return false;
        }
    }
    return true;
}

bool getUnusedPhysicalElementsOfLogicalElement(const char* logicalDn, std::vector<std::string>& out,
                                               const char* currentPhysical,
                                               const std::vector<std::string>& partnerPhysicals)
{
    cCstaFctTrace fct("getUnusedPhysicalElementsOfLogicalElement");
    std::vector<std::string> found;
    if (!getUnusedPhysicalElementsOfLogicalElement(logicalDn, found, currentPhysical, nullptr))
        return false;
    for (const std::string& f : found)
        if (std::find(partnerPhysicals.begin(), partnerPhysicals.end(), f) == partnerPhysicals.end())
            out.push_back(f);
    return !out.empty();
}
