// The call-completion scan service's information requests on the first
// process thread: call-completion messages go to their scan object, QSIG
// gateway requests to the QSIG side, everything else is an endpoint
// session-count subscription.
#include "sipCCScanAppl.h"

#include "UceInfoRequest.h"
#include "sipCmnControl.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipEpInfo.h"
#include "sipLinkedList.h"
#include "sipQMessage.h"
#include "sipQsigThreads.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <list>
#include <string>

namespace
{
// Reads four bytes at offset at of the message body with memcpy, because the body need not be
// aligned for an int32_t. A null record, a missing body or a body that ends before at + 4 gives 0,
// so callers cannot tell a short message from a zero word and have to treat 0 as a possible value.
int32_t acarWord(const sip_msg_struct_t* rec, int at)
{
    int32_t v = 0;
    if (rec != nullptr && rec->pMsg != nullptr && rec->m_msgLength >= at + 4)
        std::memcpy(&v, rec->pMsg + at, sizeof v);
    return v;
}

// The record of one of the keyset line's contacts (a secondary line).
cUagateEndPointInfo* acarFindSecondaryLine(const std::string& dn)
{
    cLinkedList<cSipContactList> contacts;
    cUagateEndPointInfo* found = nullptr;
    if (getLineContactList(dn.c_str(), &contacts, nullptr) == 0)
    {
        // The count taken at the start bounds the walk as well as the null link. The walk also
        // ends at the first contact with a record, so later contacts are not looked at.
        int left = contacts.count();
        for (cSipContactList* c = contacts.front(); c != nullptr && left > 0 && found == nullptr; c = c->m_next, --left)
        {
            for (const char* key : {c->m_aor, c->m_number})
            {
                int rc = 0;
                if (key[0] == '\0')
                    continue;
                found = cSipShmData::findEndPoint(key, rc);
                if (found != nullptr)
                {
                    SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO: EP Key (%s) for secondary line.", key);
                    break;
                }
            }
        }
    }
    // The contacts are released on every path, also when the lookup failed. The result stays
    // usable because it points into the shared-memory store and not into this list.
    contacts.deleteList();
    return found;
}
} // namespace

// The information type is the word at offset 76, the last one of the 80-byte head. It decides the
// route of the message in sipHandleAcarReqMsg.
bool sipInfoReqIsToCCScan(sip_msg_struct_t* rec)
{
    return acarWord(rec, 76) == REQ_CCS_SCAN;
}

int sipHandleAcarSubReq(sip_msg_struct_t* rec)
{
    const int32_t infoType = acarWord(rec, 76);
    // A session-count request has the endpoint id at 92 and a word at 80 where 0 switches on. In
    // the other types the id is at 72 and the type itself is the switch, non-zero for on. A
    // session-count body of just 80 bytes reads as on, but its id reads as 0 and is refused below.
    const int32_t epId = infoType == REQ_SESSION_COUNT ? acarWord(rec, 92) : acarWord(rec, 72);
    const bool on = infoType == REQ_SESSION_COUNT ? acarWord(rec, 80) == 0 : infoType != 0;
    // The test has to come before the cast to unsigned, where -1 would turn into a large id.
    if (epId < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Invalid m_endpointId=%d received in uceInfoRequest", epId);
        return 1;
    }
    sipRouteInfo route;
    bool proxy = false;
    std::list<std::string> routes;
    if (!getRouteAndProxyData(static_cast<unsigned>(epId), route, proxy, routes, true))
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipHandleAcarSubReq: ERROR - epId (%d) is not present in the XLA.", epId);
        return 1;
    }
    const std::string dn(route.registeredAoR, strnlen(route.registeredAoR, sizeof route.registeredAoR));
    if (dn.empty())
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipHandleAcarSubReq: ERROR - Unable to retriev DN using epId (%d) .", epId);
        return 1;
    }
    // The second key to try: DN 4711 with host gw and port 5060 gives "4711@gw:5060".
    const std::string withHost = dn + "@" + route.host + ":" + std::to_string(route.port);
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::findEndPoint(dn.c_str(), rc);
    if (ep == nullptr)
        ep = cSipShmData::findEndPoint(withHost.c_str(), rc);
    if (ep == nullptr && isKeysetNumber(dn.c_str()))
        ep = acarFindSecondaryLine(dn);
    if (ep == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO: Unable to find the endpoint in the hash table. ep=%s", dn.c_str());
        // Without a record there is nowhere to keep the flag, but a requester that switches on is
        // still told a count of 0. The result is 1 even when that message went out.
        if (on && sipSendAcarNotifyMsg(0, SIP_CCSCAN_ALIAS, epId) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Failed to send Notification to ACAR.");
        return 1;
    }
    if (on)
    {
        ep->m_acarSubsFlag = true;
        ep->m_epInfo_time = static_cast<int32_t>(g_sip_time);
        SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO: Subscription for session count notification set ON.");
    }
    else
    {
        ep->m_acarSubsFlag = false;
        SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO: Subscription for session count notification set OFF.");
    }
    ep->m_syncOperation = eOpSendEpInfoData;
    ep->setUpEndpointSync();
    const int sessions = ep->getSessionCount(SIP_EP_SESSION_VOICE);
    // The present count goes out at once when switching on; switching off sends nothing. A failed
    // send returns 1 but leaves the flag set.
    if (on && sipSendAcarNotifyMsg(sessions, SIP_CCSCAN_ALIAS, epId) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Failed to send Session Count Notification.");
        return 1;
    }
    return 0;
}

void sipHandleAcarReqMsg(sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "SIPQ_ACAR_REQ_MSG sipProcessThread TransId[0x%08x]",
              rec != nullptr && rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
    if (sipInfoReqIsToCCScan(rec))
        sipSendMsgToCCScan(rec);
    else if (sipInfoReqIsToGateway(rec))
        sipQsigProcessUceInfoReq(rec);
    else
        sipHandleAcarSubReq(rec);
}
