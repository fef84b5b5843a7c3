// Queueing and dispatch of the service messages of the location manager,
// user-agent CSTA, SOAP and endpoint-audit applications.
#include "sipMgrServices.h"

#include "VytCom.h"
#include "sipE911MgrAppl.h"
#include "sipMaintaince.h"
#include "sipQMessage.h"
#include "sipSoapUaApp.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUaCsta.h"

#include <cstring>

bool sipIsMgrServiceMessage(uint32_t type)
{
    return type == SRS_CTIGATE_MSG_UACSTA_DYNAMIC || type == SRS_SOAP_CONTACTME_REQ ||
           type == static_cast<uint32_t>(SIPQ_PRM_MSG) || (type >= SRS_LDP_PUBLISH_REQ && type <= SRS_LDP_NOTIFY_REQ) ||
           type == SRS_LDP_SUBSCRIBE_RSP || type == SRS_LDP_OPTIONS_REQ;
}

void sipQueueMgrServiceMessage(VytComMsg_t& msg, VytComMsgInfo_t& info)
{
    if (gProcessQueue == nullptr)
        return;
    const int32_t length = msg.data != nullptr && msg.length > 0 ? msg.length : 0;
    const auto type = static_cast<uint32_t>(msg.type);
    if (type >= SRS_LDP_PUBLISH_REQ && type <= SRS_LDP_OPTIONS_REQ && length == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: NULL data received from LDP\n");
        return;
    }
    if (type == SRS_SOAP_CONTACTME_REQ && length == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: NULL data received from the SoapUaApp process");
        return;
    }
    auto* rec = new sip_msg_struct_t(static_cast<const char*>(msg.data), static_cast<unsigned long>(length), 0, false);
    rec->m_platformMsg.type = msg.type;
    // The sender is the SOAP server's reply address.
    rec->m_platformMsgInfo = info;
    const char* what = "gProcessQueue SendMsg";
    switch (static_cast<uint32_t>(msg.type))
    {
    case SRS_CTIGATE_MSG_UACSTA_DYNAMIC: what = "gProcessQueue SendMsg SRS_CTIGATE_MSG_UACSTA_DYNAMIC"; break;
    case SRS_SOAP_CONTACTME_REQ: what = "gProcessQueue SendMsg SRS_SOAP_CONTACTME_REQ"; break;
    case static_cast<uint32_t>(SIPQ_PRM_MSG): what = "gProcessQueue SendMsg SIPQ_PRM_MSG"; break;
    default:
        if (type >= SRS_LDP_PUBLISH_REQ && type <= SRS_LDP_OPTIONS_REQ)
            what = "gProcessQueue SendMsg SRS_LDP_msg";
        break;
    }
    sipQueueRecord(gProcessQueue[0], static_cast<uint32_t>(msg.type), rec, what);
}

bool sipHandleMgrServiceMessage(uint32_t id, sip_msg_struct_t* rec, int queue)
{
    switch (id)
    {
    case SRS_CTIGATE_MSG_UACSTA_DYNAMIC:
        cSipUaCsta::sipHandleUaCstaMsg(rec);
        return true;
    case SRS_SOAP_CONTACTME_REQ:
    {
        SIP_TRACE(SIP_TRC_INFO, "Received a SRS_SOAP_CONTACTME_REQ for SOAPua");
        VytComMsg_t view{static_cast<int32_t>(SRS_SOAP_CONTACTME_REQ), VYT_COM_MSG_VERSION, rec->m_msgLength,
                         rec->pMsg};
        char sender[sizeof rec->m_platformMsgInfo.senderName + 1] = {};
        std::memcpy(sender, rec->m_platformMsgInfo.senderName, sizeof rec->m_platformMsgInfo.senderName);
        auto* app = new cSipSoapUaApp();
        app->processVYTMessage(&view, sender);
        delete app;
        return true;
    }
    case static_cast<uint32_t>(SIPQ_PRM_MSG):
        handleAuditEndpointRequest(rec);
        return true;
    case SRS_LDP_PUBLISH_REQ:
    case SRS_LDP_PUBLISH_RSP:
    case SRS_LDP_NOTIFY_REQ:
    case SRS_LDP_SUBSCRIBE_RSP:
    case SRS_LDP_OPTIONS_REQ:
        SIP_TRACE(SIP_TRC_INFO, "%s [%d] sipProcessThread TransId[0x%08x]",
                  cSipE911MgrAppl::getMessageString(static_cast<int32_t>(id - SRS_LDP_BASE)), queue,
                  rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        cSipE911MgrAppl::sipHandleE911MgrMsg(rec, id);
        return true;
    default: return false;
    }
}

void sipHandleMgrFastTimer(const sip_msg_struct_t* rec)
{
    // User data: the timer type in the upper half of the first word, then
    // the first 16 bytes of the object's key.
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 20)
        return;
    char key[17] = {};
    std::memcpy(key, rec->pMsg + 4, 16);
    cSipE911MgrAppl::sipHandleE911MgrTimer(key, rec->pMsg);
}

bool sipReleaseChallengedServiceExchange(cSipEventHandler* parent, cSipTransactionBase* tx)
{
    if (parent == nullptr || tx == nullptr)
        return false;
    if (auto* csta = dynamic_cast<cSipUaCsta*>(parent))
    {
        csta->freeApplication(csta->getKey());
        tx->removeParent(true);
        return true;
    }
    if (auto* mgr = dynamic_cast<cSipE911MgrAppl*>(parent))
    {
        mgr->freeApplication(mgr->getKey());
        delete mgr;
        tx->removeParent(true);
        return true;
    }
    return false;
}
