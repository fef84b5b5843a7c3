// Route data of an outgoing set-up: the destination's registered contacts,
// or the contacts saved for a reroute, resolved into numeric addresses.
#include "XlaContactList.h"
#include "cMsgIPAddress.h"
#include "sipBaseCallpAppl.h"
#include "sipCallAppl.h"
#include "sipCmnFqdnUtils.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipApplRecords.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"
#include "UceSetup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Entries of a work list: as many as the saved contacts of a reroute or the
// registered contacts of an endpoint fill.
constexpr int kWorkEntries = SIP_MAX_ROUTING_CONTACTS > sTempUriData::MAX_SAVED_CONTACTS
                                 ? SIP_MAX_ROUTING_CONTACTS
                                 : sTempUriData::MAX_SAVED_CONTACTS;

// The work list of the calling thread, reset.
cSipContact* freshWorkList()
{
    thread_local cSipContact work[kWorkEntries];
    for (cSipContact& c : work)
    {
        c = cSipContact();
        c.m_connPath = cConnHdl::defConnPath;
    }
    return work;
}

void copyContactText(char* field, std::size_t size, const char* text)
{
    // As "%s" of snprintf writes it: cut and terminated.
    if (size == 0)
        return;
    const std::size_t n = ::strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// Re-targets a saved one-number-service contact to a freshly registered
// one: a registered contact whose URI holds `uri` on the same port replaces
// `entry` (with its own associated endpoint); the same URI on another port
// as the last registered contact marks the call for re-targeting. index is
// the entry's place in the work list, as the traces name it.
void retarget(cSipContext* ctx, cSipContact& entry, int index, const std::string& uri)
{
    SIP_TRACE(SIP_TRC_INFO, "Running YRVO re-targeting functionality");
    cSipContact registered[SIP_MAX_ROUTING_CONTACTS];
    int n = 0;
    if (sipGetRoutingInformationFromXla(ctx->getEpId(), registered, n) != 0)
        return;
    bool replaced = false;
    for (int j = 0; j < n; ++j)
    {
        if (std::strstr(registered[j].m_contactUri, uri.c_str()) == nullptr)
            continue;
        if (registered[j].m_port == entry.m_port)
        {
            entry = registered[j];
            replaced = true;
            SIP_TRACE(SIP_TRC_DETAIL, "The new contact has been Registered");
        }
        else if (j == n - 1)
        {
            ctx->setRetargetOnd(true);
            SIP_TRACE(SIP_TRC_DETAIL, "retargetOnd to: %d", 1);
        }
        if (replaced && ctx->getRetargetOnd())
            break;
    }
    if (replaced || ctx->getRetargetOnd())
        SIP_TRACE(SIP_TRC_DETAIL, "contact[%d].m_assocEpId= %d", index, entry.m_assocEpId);
}

// Work entries of the contacts saved by an earlier attempt.
int savedContacts(const cUceSetup& setup, cSipContext* ctx, const sTempUriData& uri, cSipContact* work)
{
    const int n = uri.savedContactCount();
    for (int i = 0; i < n; ++i)
    {
        const sTempUriData::sSavedContact saved = uri.savedContact(i);
        cSipContact& entry = work[i];
        copyContactText(entry.m_host, sizeof(entry.m_host), saved.m_host);
        entry.m_port = saved.m_port;
        entry.m_contactAttr = setup.m_rerouteContactAttr;
        entry.m_connId = uri.m_connHdl.m_connId;
        entry.m_connPath = uri.m_connHdl.m_connPath;
        entry.m_server2server = uri.m_connHdl.m_server2server;
        std::string text = saved.m_secure ? "sips:" : "sip:";
        // A target named by its address alone (the SETUP's second connect
        // address) has no user: "sip:@host" would be no URI at all.
        if (saved.m_user[0] != '\0')
        {
            text += saved.m_user;
            text += "@";
        }
        text += saved.m_host;
        const sSipOnsData* ons = ctx->getOnsData();
        if (ons != nullptr && ons->m_active)
            retarget(ctx, entry, i, text);
        if (entry.m_port != 0)
            text += ":" + std::to_string(entry.m_port);
        if (!saved.m_secure)
        {
            const int transport = xlaTransport2ttudTransport(entry.m_contactAttr);
            if (transport == WIB_TT_TCP)
                text += ";transport=tcp";
            else if (transport == WIB_TT_TLS)
                text += ";transport=tls";
        }
        copyContactText(entry.m_contactUri, sizeof(entry.m_contactUri), text.c_str());
        SIP_TRACE(SIP_TRC_DETAIL, "xlaContact[i].m_contactUri: %s", entry.m_contactUri);
    }
    return n;
}
} // namespace

namespace
{
// Resolves the input contacts into the entries add(index) makes, each one
// assigned whole (none needs a reset before).
template <class tAdd>
int resolveInto(const cSipContact* in, int numIn, const char* peerSrc, tAdd&& add, int& numOut)
{
    int result = 0;
    if (in == nullptr)
        return result;
    for (int i = 0; i < numIn && numOut < SIP_MAX_ROUTE_CONTACTS; ++i)
    {
        const cSipContact& c = in[i];
        if (cMsgIPAddress::isValid(c.m_host))
        {
            add(numOut++) = c;
            SIP_TRACE(SIP_TRC_DETAIL, "Copied IP:%s, port:%d, num of contacts:%d, num of host:%d", c.m_host, c.m_port,
                      numOut, i + 1);
            continue;
        }
        cSocketData found;
        result = sipGet_A_RecordsfromMap(c.m_host, found, peerSrc != nullptr ? peerSrc : "");
        if (result != 0)
            continue;
        for (int k = 0; k < found.m_count && numOut < SIP_MAX_ROUTE_CONTACTS; ++k)
        {
            cSipContact& e = add(numOut++);
            e = c;
            copyContactText(e.m_host, sizeof(e.m_host), found.getHost(k));
            SIP_TRACE(SIP_TRC_DETAIL, "Fr DNS query, updating IP:%s, num of contacts:%d, num of host:%d, iPCountIdx:%d",
                      e.m_host, numOut, i + 1, k);
        }
    }
    return result;
}
} // namespace

int sipResolveFQDN(const cSipContact* in, int numIn, const char* peerSrc, cSipContact* out, int& numOut)
{
    if (out == nullptr)
        return 0;
    return resolveInto(in, numIn, peerSrc, [out](int at) -> cSipContact& { return out[at]; }, numOut);
}

namespace
{
// sipExtractRouteData into the entries add(index) makes; at(i) is the
// entry made i-th.
template <class tAdd, class tAt>
int extractInto(cUceSetup* setup, tAdd&& add, tAt&& at, int& count, bool& reroute, cSipContext* ctx, int& epId)
{
    cSipContact* work = freshWorkList();
    count = 0;
    epId = 0;
    if (ctx == nullptr)
        return 1;
    if (setup != nullptr)
    {
        epId = setup->m_endPointId;
        if (setup->m_rerouteIndication != 0)
        {
            const sTempUriData* uri = ctx->getTempUriData();
            if (uri == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "REROUTE-ERROR: Failed to find temp uri data.");
                return 1;
            }
            reroute = true;
            const int n = savedContacts(*setup, ctx, *uri, work);
            SIP_TRACE(SIP_TRC_DETAIL, "Get peer src %s", ctx->getPeerSrc());
            resolveInto(work, n, ctx->getPeerSrc(), add, count);
            SIP_TRACE(SIP_TRC_DETAIL, "Total number of contacts after resolving the FQDN is:%d", count);
            for (int i = 0; i < count; ++i)
                SIP_TRACE(SIP_TRC_DETAIL, "IP address in the contact:%d is %s", i, at(i).m_host);
            return 0;
        }
    }
    else if (const sSipOnsData* ons = ctx->getOnsData(); ons != nullptr)
    {
        epId = ons->m_epId;
        SIP_TRACE(SIP_TRC_DETAIL, "INFO: setup is null- epId: %d", epId);
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: No valid epId.  Fail to sipExtractRouteData. ");
        return 1;
    }
    int n = 0;
    if (sipGetRoutingInformationFromXla(epId, work, n) != 0)
        n = 0;
    if (cSipBaseCallpAppl* appl = ctx->getSipAppl(); appl != nullptr)
        for (int i = 0; i < n; ++i)
            if (appl->isAssocEndpSrcCapable(work[i].m_assocEpId))
            {
                SIP_TRACE(SIP_TRC_DETAIL, "INFO: Associated Endpoint ID found to be Session Recording Capable. ");
                appl->m_assocEpRecordingCapable = true;
                break;
            }
    SIP_TRACE(SIP_TRC_DETAIL, "Get peer src %s", ctx->getPeerSrc());
    const int rc = resolveInto(work, n, ctx->getPeerSrc(), add, count);
    SIP_TRACE(SIP_TRC_DETAIL, "Total number of contacts after resolving the FQDN is:%d", count);
    for (int i = 0; i < count; ++i)
        SIP_TRACE(SIP_TRC_DETAIL, "IP address & port in the contact:%d is %s & %d", i, at(i).m_host,
                  at(i).m_port);
    return rc;
}
} // namespace

int sipExtractRouteData(cUceSetup* setup, cSipContact* contacts, int& count, bool& reroute, cSipContext* ctx,
                        int& epId)
{
    if (contacts == nullptr)
    {
        count = 0;
        epId = 0;
        return 1;
    }
    auto at = [contacts](int i) -> cSipContact& { return contacts[i]; };
    return extractInto(setup, at, at, count, reroute, ctx, epId);
}

int sipExtractRouteData(cUceSetup* setup, std::vector<cSipContact>& contacts, bool& reroute, cSipContext* ctx,
                        int& epId)
{
    contacts.clear();
    int count = 0;
    auto add = [&contacts](int) -> cSipContact& { return contacts.emplace_back(); };
    auto at = [&contacts](int i) -> cSipContact& { return contacts[static_cast<std::size_t>(i)]; };
    return extractInto(setup, add, at, count, reroute, ctx, epId);
}

int cSipCallAppl::sipGetRouteData(cSipEvent& event, std::vector<cSipContact>& contacts, bool& reroute, int& epId)
{
    if (event.m_eventId != UCE_SETUP_EVENT)
        return 0;
    // The event carries the application request; its platform message is
    // the SETUP (none: the call's own endpoint is the target).
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    const cUceBaseMsg* msg =
        req != nullptr && req->m_uceMsg != nullptr ? sipUceMsgOf(req->m_uceMsg, cUceSetup::kFixedLength) : nullptr;
    auto* setup = msg != nullptr && msg->m_messageId == cUceSetup::kMessageType
                      ? reinterpret_cast<cUceSetup*>(const_cast<cUceBaseMsg*>(msg))
                      : nullptr;
    return sipExtractRouteData(setup, contacts, reroute, getCallContext(), epId);
}
