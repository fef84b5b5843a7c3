// Whether an unregister may pass without a digest challenge because a
// device in front of the subscriber (a border controller) removes a
// binding it knows to be stale. It may when the sending device carries the
// endpoint attribute ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT and the
// binding the Contact names is registered for the request's endpoint and
// associated with the sending device, directly or along a chain of
// associated endpoints.
//
// The sending device is found by the bottom Via, and only counts when
// that Via names the host the request really came from: a Via is text any
// sender writes. Every look-up that fails ends in a challenge.
#include "headerFields.h"
#include "sipAuthMsgParts.h"
#include "sipBaseAuth.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipCmnUtils.h"
#include "sipTokenXla.h"

#include <vector>

namespace
{
const char* const SRC = "src/sipBaseAuth";
} // namespace

bool cSipBaseAuth::allowEndpointToUnregisterStaleContacts(cSip* sip, unsigned int epId)
{
    const char* const fn = "allowEndpointToUnregisterStaleContacts";
    authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "=>ENTER %s", fn);
    auto done = [&](bool allow) {
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", fn);
        return allow;
    };
    cSipParserInfo* pi = sip != nullptr ? sip->getParserInfo() : nullptr;
    if (pi == nullptr)
        return done(false);
    if (pi->contact.wildcard != 0)
    {
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Contact Header is star. Will challenge if bottomVia not trusted.");
        return done(false);
    }

    const sipparts::sHostPort via = sipparts::bottomViaHostPort(*sip);
    std::string contactHost;
    int contactPort = 0;
    if (pi->contact.count > 0 && pi->contact.items[0] != nullptr)
    {
        contactHost = sip->getTopContactHost();
        contactPort = sip->getNameAddrPort(pi->contact.items[0]);
    }
    if (contactPort == 0)
        contactPort = sipparts::defaultPortOf(sip->getTopContactTransport());

    if (via.host == contactHost && via.port == contactPort)
    {
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
                  "allowEndpointToUnregisterStaleContacts(): Via and Contact host:port are the same. Challenge this "
                  "unREGISTER.");
        return done(false);
    }
    if (via.host.empty() || !isRealSource(via.host.c_str()))
    {
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
                  "allowEndpointToUnregisterStaleContacts(): bottom Via host %s is not the source of the request. "
                  "Challenge this unREGISTER.",
                  via.host.c_str());
        return done(false);
    }

    // The sending device: "host:port" first, then the bare host.
    const std::string hostPort = via.host + ":" + std::to_string(via.port);
    const char* aliases[2] = {hostPort.c_str(), via.host.c_str()};
    XLA::XlaEpInfoReplyMsg viaEp;
    if (getEpstateFromXLA(aliases, 2, viaEp) != 0)
        return done(false);
    if ((viaEp.m_attributes & XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT) == 0)
        return done(false);
    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
              "VIA host has EP attribute ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT=true. Get subscriber's Contact "
              "binding(s).");
    const int32_t viaEpId = viaEp.m_epId;

    std::vector<sSipContactBinding> contacts;
    if (sipXlaContactList(static_cast<int32_t>(epId), SIP_XLA_REGISTRAR_REQUESTER, contacts) != 0)
    {
        // Without the binding list nothing shows that the device may
        // remove this binding: challenge as usual.
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
                  "Contact list of ep %u could not be read. Challenge this unREGISTER.", epId);
        return done(false);
    }
    if (contacts.empty())
    {
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Contact in this request is not registered. Do not challenge.");
        return done(true);
    }

    const int32_t chainLimit = sipCmnControl.getMaxEPsInAssociationChain();
    for (const sSipContactBinding& c : contacts)
    {
        if (c.m_host != contactHost || static_cast<int>(c.m_port) != contactPort)
            continue;
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Contact Hdr host:port match binding id=%d", c.m_bindingId);
        if (c.m_associatedEpId == 0)
        {
            authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Subscriber does not have any assoicated EP. Challenge");
            return done(false);
        }
        if (c.m_associatedEpId == viaEpId)
        {
            authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Match VIA epId=%d, associatedEpid=%d", viaEpId,
                      c.m_associatedEpId);
            return done(true);
        }
        if (chainLimit < 2)
            return done(false);
        // Follow the association chain: the contact's associated endpoint
        // and at most chainLimit - 1 further links.
        int32_t current = c.m_associatedEpId;
        for (int32_t count = 1;;)
        {
            authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
                      "Iterating chain of Association to match Via Host. Requesting EpInfo for associated endpoint "
                      "alias %d.",
                      current);
            XLA::XlaEpInfoReplyMsg link;
            if (sipXlaEpInfoById(current, SIP_XLA_REGISTRAR_REQUESTER, link) != 0)
                return done(false);
            if (link.m_associatedEpId == viaEpId)
            {
                authTrace(SIPCMN_TRC_INFO, SRC, __LINE__,
                          "Matched bottomVIA epId=%d, with epid(%d)'s assoicatedEpid=%d", viaEpId, current,
                          link.m_associatedEpId);
                return done(true);
            }
            if (link.m_associatedEpId == 0)
                return done(false);
            if (++count >= chainLimit)
                return done(false);
            current = link.m_associatedEpId;
        }
    }
    return done(false);
}
