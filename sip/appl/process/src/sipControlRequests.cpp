// Control requests that the main thread queues to process thread 0: message
// waiting, deletion of a user from a pickup group, a line's call-forward
// indication change and the release of a keyset line's stale calls. None is
// answered; what cannot be done is traced.
#include "sipControl.h"

#include "OpLog.h"
#include "SsalCpuRingList.h"
#include "VytCom.h"
#include "XdmClient.h"
#include "sipAuthInfo.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCpuGroup.h"
#include "sipFeatureNotificationApp.h"
#include "sipLineApp.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
int32_t requestWordAt(const unsigned char* p, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// A text field of a fixed width, cut at its first zero.
std::string requestText(const unsigned char* p, int offset, int width)
{
    const auto* begin = reinterpret_cast<const char*>(p + offset);
    return std::string(begin, strnlen(begin, static_cast<std::size_t>(width)));
}
} // namespace

const char* sipStaleCallReasonName(int32_t reason)
{
    static const char* const names[] = {"NULL", "No-Dialog", "Un-Subscribe", "Un-Register", "Register"};
    return reason >= 0 && reason < 5 ? names[reason] : "";
}

bool sipDecodeStaleCallsReq(const void* data, int32_t length, sSipStaleCallsReq& out)
{
    if (data == nullptr || length < sSipStaleCallsReq::SIZE)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    sSipStaleCallsReq req;
    // The To user is not necessarily terminated: its length says how much
    // of its 33 bytes counts.
    int32_t userLen = requestWordAt(p, 164);
    if (userLen < 0)
        userLen = 0;
    if (userLen > 33)
        userLen = 33;
    req.toUser = requestText(p, 0, userLen);
    req.contactHost = requestText(p, 33, 131);
    req.contactPort = requestWordAt(p, 168) & 0xFFFF;
    req.cseq = requestWordAt(p, 172);
    req.olderFamily = p[176] != 0;
    req.cseqPresent = p[177] != 0;
    req.expiresPresent = p[178] != 0;
    req.expiresZero = p[179] != 0;
    out = std::move(req);
    return true;
}

eReasonReleaseStaleCall sipStaleCallReason(const sSipStaleCallsReq& req, bool authEnabled)
{
    if (req.expiresPresent && req.expiresZero)
        return STALE_CALL_REASON_UNREGISTER;
    // The first successful REGISTER of an older-family phone: with
    // authentication the first one is challenged, so it is the second.
    const int32_t firstSuccessful = authEnabled ? 2 : 1;
    if (req.cseqPresent && req.olderFamily && req.cseq == firstSuccessful)
        return STALE_CALL_REASON_REGISTER;
    return STALE_CALL_REASON_NULL;
}

bool sipDecodeCfwdIndicationChg(const void* data, int32_t length, sSipCfwdIndicationChg& out)
{
    if (data == nullptr || length < sSipCfwdIndicationChg::SIZE)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    out.dn = requestText(p, 0, 16);
    out.hostIp = requestText(p, 16, 16);
    return true;
}

int cSipControl::sipHandleMWIMsg(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received SIPQ_MWI_MSG with NULL pointer");
        return 1;
    }
    VytComMsg_t view{SRS_MWI_MSGTYPE, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    int sent = 0;
    {
        // Transient: gone when the indication is handled.
        cSipFeatureNotificationApp app;
        sent = app.processSmdiMwiMsg(&view);
    }
    return sent > 0 ? 0 : 1;
}

int cSipControl::sipHandleCpuDelDialogReq(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 28)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_CPU_MSG of a wrong size dropped");
        return 1;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(rec->pMsg);
    const std::string dn = requestText(p, 0, 16);
    const int32_t oldCpuId = requestWordAt(p, 16);
    const std::string bgId = requestText(p, 20, 4);
    const int32_t newCpuId = requestWordAt(p, 24);
    const std::string oldKey = bgId + ":" + std::to_string(oldCpuId);
    if (cSipShmData::lockCpuGroup())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to lock the CPU Group table for the key[%s].", oldKey.c_str());
        return 1;
    }
    // The table stays locked while both groups are read and changed.
    struct sUnlock
    {
        ~sUnlock() { cSipShmData::unlockCpuGroup(); }
    } unlock;
    int rc = 0;
    cSipCpuGroup* group = cSipShmData::findCpuGroupByKey(oldKey.c_str(), rc);
    if (group == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to find the CPU Group for the key[%s].", oldKey.c_str());
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "delete dn=%s from %d. newCpuId=%d", dn.c_str(), oldCpuId, newCpuId);
    cSipCpuGroup* newGroup = nullptr;
    if (dn.empty())
        SIP_TRACE(SIP_TRC_INFO, "Delete the entire CPU Group for the key[%s].", oldKey.c_str());
    else if (newCpuId != 0)
    {
        const std::string newKey = bgId + ":" + std::to_string(newCpuId);
        SIP_TRACE(SIP_TRC_INFO, "new key[%s].", newKey.c_str());
        newGroup = cSipShmData::findCpuGroupByKey(newKey.c_str(), rc);
        const int32_t maxMembers = m_start.maxCpuMembersPerGroup;
        if (newGroup != nullptr && newGroup->m_subscription_list.count() >= maxMembers)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "Quv/Sip/sip_max_CPU_members_per_grp (%d) exceeded for new Grp - return with failure.",
                      maxMembers);
            return 1;
        }
        if (newGroup == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Unable to find the CPU Group for the new key. Create new group.");
            newGroup = getNewCpuGroup(newKey.c_str(), std::atoi(bgId.c_str()), newCpuId);
            if (newGroup == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Unable to create the new CPU Group. Exit");
                return 1;
            }
        }
    }
    SSAL::sCpuRingList ring;
    ring.m_bgId = std::atoi(bgId.c_str());
    ring.m_cpuId = oldCpuId;
    const int ringing = SSAL::SsalCpuRingListModifier::cpuRingListGetCallCount(ring);
    const char* state = ringing < 1 ? "terminated" : "early";
    const int result = group->sipSendNotifyForCpuDelReq(state, "active", dn.c_str(), newGroup);
    if (result != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Problem in sending Notify to subscribers.");
    return result;
}

int cSipControl::processCfwdIndicationChg(sip_msg_struct_t* rec)
{
    sSipCfwdIndicationChg req;
    if (rec == nullptr || !sipDecodeCfwdIndicationChg(rec->pMsg, rec->m_msgLength, req))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_CFWD_INDICATION_CHG of a wrong size dropped");
        return 1;
    }
    if (req.dn.empty() || req.hostIp.empty())
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "cSipControl::processCfwdIndicationChg called with No Host IP address or DN - exiting");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "cSipControl::processCfwdIndicationChg IP address %s  DN %s", req.hostIp.c_str(),
              req.dn.c_str());
    int rc = 0;
    cSipLineApp* line = cSipShmData::findLineAppByKey(req.dn.c_str(), rc);
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "cSipControl::processCfwdIndicationChg - NO Line Appearance found for %s - exiting",
                  req.dn.c_str());
        return 1;
    }
    // The feature-status service answers with the line's forwarding state;
    // a failed send is traced by the sender.
    sipConstructAndSendSvcReqToFSN(line->getKey(), SIP_FSN_CFV_SID);
    return 0;
}

int cSipControl::releaseKeysetStaleCalls(sip_msg_struct_t* rec)
{
    sSipStaleCallsReq req;
    if (rec == nullptr || !sipDecodeStaleCallsReq(rec->pMsg, rec->m_msgLength, req))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_RELSTALECALLS_MSG of a wrong size dropped");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO,
              "STALE-CALL-INFO: Expire exist in parse Object is %d\n          Expire DeltaSecZero in parse object "
              "is %d\n          CSeq exist in parse object is %d \n          CSeq  in parse object is %d \n          "
              "To SIP URI user len in parse object is %d \n          To SIP URI  user in parse object is %s\n     "
              "     Top Contact Host in parse object is %s\n          Top Contact Port in parse object is %d\n",
              req.expiresPresent, req.expiresZero, req.cseqPresent, req.cseq, static_cast<int>(req.toUser.size()),
              req.toUser.c_str(), req.contactHost.c_str(), req.contactPort);
    const eReasonReleaseStaleCall reason = sipStaleCallReason(req, sipCmnControl.isAuthEnabled());
    if (reason == STALE_CALL_REASON_UNREGISTER)
        SIP_TRACE(SIP_TRC_INFO, "STALE-CALL-INFO: Recieved for unregister request.");
    else if (reason == STALE_CALL_REASON_REGISTER)
        SIP_TRACE(SIP_TRC_INFO, "STALE-CALL-INFO: Received for register request. iCSeq = %d and is an Kelvane.",
                  req.cseq);
    SIP_TRACE(SIP_TRC_INFO, "STALE-CALL-INFO: Find lineApp for key %s", req.toUser.c_str());
    int rc = 0;
    cSipLineApp* line = cSipShmData::findLineAppByKey(req.toUser.c_str(), rc);
    if (line == nullptr)
        return 1;
    line->releaseStaleCalls(req.contactHost.c_str(), req.contactPort, reason);
    return 0;
}

bool sipDecodeConnectionIdUpdate(const void* data, int32_t length, sSipConnectionIdUpdate& out)
{
    if (data == nullptr || length < 1)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    sSipConnectionIdUpdate u;
    u.keyset = p[0] != 0;
    if (u.keyset)
    {
        if (length < sSipConnectionIdUpdate::KEYSET_SIZE)
            return false;
        u.aor = requestText(p, 1, 131);
        u.port = requestWordAt(p, 132);
        u.host = requestText(p, 136, 15);
    }
    else
    {
        if (length < sSipConnectionIdUpdate::ENDPOINT_SIZE)
            return false;
        u.user = requestText(p, 1, 15);
    }
    out = std::move(u);
    return true;
}

int cSipControl::sipHandleUpdateConnectionId(sip_msg_struct_t* rec)
{
    if (rec == nullptr)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "Update conection id: pSipObject=%p, pSipp=%p, pSipCtx=%p, m_prime_line='%s'",
              static_cast<void*>(rec->pSipObject), static_cast<void*>(rec->pMsg), static_cast<void*>(rec->pSipCtx),
              "");
    sSipConnectionIdUpdate u;
    if (rec->pMsg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: pData is NULL");
        return 1;
    }
    if (!sipDecodeConnectionIdUpdate(rec->pMsg, rec->m_msgLength, u))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_UPDATE_CONNECTION_ID of a wrong size dropped");
        return 1;
    }
    std::lock_guard<std::mutex> clientLock(XdmClient::lock());
    XdmClient& client = XdmClient::processClient();
    XdmAck_t ack;
    int result = 0;
    std::string who;
    if (u.keyset)
    {
        XdmEndpointContact_t contact;
        contact.setUnassigned();
        contact.m_connectionId = rec->m_connHdl.m_connId;
        contact.m_connectionPath = rec->m_connHdl.m_connPath;
        contact.setPrimaryAddressOfRecord(u.aor.c_str());
        contact.m_port = u.port;
        contact.setHost(u.host.c_str());
        SIP_TRACE(SIP_TRC_INFO, "sipHandleUpdateConnectionId(): keyset: tmp:AoR=%s, host=%s, port=%d. Freeing pData=%p",
                  u.aor.c_str(), u.host.c_str(), u.port, static_cast<void*>(rec->pMsg));
        who = u.aor;
        result = client.modifyEndpointContact(contact, ack);
        if (result == 0)
            SIP_TRACE(SIP_TRC_INFO, "keyset connHdl updated via XDM");
    }
    else
    {
        XdmEndpoint_t endpoint;
        endpoint.setUnassigned();
        endpoint.m_connectionId = rec->m_connHdl.m_connId;
        endpoint.setName(u.user.c_str());
        SIP_TRACE(SIP_TRC_INFO, "sipHandleUpdateConnectionId(): non-keyset: user=%s, connId=%d. Freeing pData=%p",
                  u.user.c_str(), rec->m_connHdl.m_connId, static_cast<void*>(rec->pMsg));
        who = u.user;
        result = client.modifyEndpoint(endpoint, ack);
        if (result == 0)
            SIP_TRACE(SIP_TRC_INFO, "non-keyset connHdl updated via XDM");
    }
    if (result != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "Failed to update connection handle for %s, error %d. May not be able to send messages to this "
                  "device until it re-registers.",
                  who.c_str(), result);
        OpLogReport("uagate", __LINE__, 29, 2, 2294230,
                    "Failed to update connection handle for %s, error %d. May not be able to send messages to this "
                    "device until it re-registers.",
                    who.c_str(), result);
    }
    return result;
}

std::string sipDiscardedRequestAuthKey(const char* text, uint32_t length)
{
    std::string key;
    if (text == nullptr || length == 0)
        return key;
    std::vector<char> from(32768);
    extractFromHeader(text, length, from.data(), from.size());
    from.back() = '\0';
    const char* colon = std::strchr(from.data(), ':');
    if (colon != nullptr)
    {
        std::string uri;
        removeWhiteSpace(colon + 1, uri);
        // A name-addr's closing bracket is no part of the host.
        if (const std::size_t close = uri.find('>'); close != std::string::npos)
            uri.erase(close);
        getAuthKey(uri, key);
    }
    if (length >= 7 && strncasecmp(text, "INVITE ", 7) == 0)
        key += ":INVITE";
    return key;
}

void sipRemoveHashEntry(const char* text, uint32_t length)
{
    const std::string key = sipDiscardedRequestAuthKey(text, length);
    {
        std::lock_guard<std::mutex> guard(m_sipAuthInfo_LL_mutex);
        removeAuthInfoByKey(key.c_str(), false, 0);
    }
    SIP_TRACE(SIP_TRC_INFO, "AUTH-KEY-INFO: Removing Auth entry with key %s", key.c_str());
}
