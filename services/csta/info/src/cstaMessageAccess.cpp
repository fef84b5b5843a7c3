// The call-engine message of the event being processed, as the kind a
// handler expects.
#include "CstaMessageAccess.h"

#include <cstring>

#include "CstaPcData.h"
#include "CstaShared.h"
#include "CstaTrace.h"
#include "SvcBufferedMsg.h"
#include "UceBaseMsg.h"
#include "UceCmsInfo.h"
#include "UceDisplay.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{

int32_t currentId()
{
    return UceCurrentMsg ? UceCurrentMsg->m_messageId : -1;
}

// The current message when its id is one of the two; else null with the
// getter's trace.
template <typename T>
T* currentAs(int32_t id1, int32_t id2, const char* refusal)
{
    const int32_t id = currentId();
    if (UceCurrentMsg && (id == id1 || id == id2))
        return reinterpret_cast<T*>(UceCurrentMsg);
    UCE_TRACE(CSTA_TRC_FACILITY, CSTA_LVL_WARN, refusal, CstaCurrentStateName(), CstaCtxToStr(&UceCurrCtxname), id);
    return nullptr;
}

// The message type that belongs to a side event, or -1.
int32_t messageTypeOfEvent(int32_t eventId)
{
    switch (eventId)
    {
    case EvUCEAddrCompl:
        return UCE_MSGTYPE_ADDRCOMPL;
    case EvUCEAnswer:
        return UCE_MSGTYPE_ANSWER;
    case EvUCEProgressB:
        return UCE_MSGTYPE_PROGRESS;
    case EvUCEInformationB:
        return UCE_MSGTYPE_INFORMATION;
    default:
        return -1;
    }
}
}  // namespace

cUceMediaInfo* CstaGetCurrMsgMediaInfo()
{
    return currentAs<cUceMediaInfo>(UCE_MSGTYPE_MEDIAINFO, UCE_MSGTYPE_MEDIAINFO + 1,
                                    "%s (%s) CstaGetCurrMsgMediaInfo: Returning NULL, UceCurrentMsg->m_messageId=%d.");
}

cUceRelease* CstaGetCurrMsgRelease()
{
    return currentAs<cUceRelease>(UCE_MSGTYPE_RELEASE, UCE_MSGTYPE_RELEASE,
                                  "%s (%s) CstaGetCurrMsgRelease: Returning NULL. UceCurrentMsg->m_messageId=%d.");
}

cUceSetup* CstaGetCurrMsgSetup()
{
    return currentAs<cUceSetup>(UCE_MSGTYPE_SETUP, UCE_MSGTYPE_SETUPREQUEST,
                                "%s (%s) CstaGetCurrMsgSetup: Returning NULL. UceCurrentMsg->m_messageId=%d.");
}

cUceBaseMsg* CstaGetCurrMsgRelAck()
{
    return currentAs<cUceBaseMsg>(UCE_MSGTYPE_RELEASEACK, UCE_MSGTYPE_RELEASEACK,
                                  "%s (%s) CstaGetCurrMsgRelAck: Returning NULL. UceCurrentMsg->m_messageId=%d.");
}

cCstaInformation* CstaGetCurrMsgCstaInfo()
{
    return currentAs<cCstaInformation>(UCE_MSGTYPE_CSTA_INFO, UCE_MSGTYPE_CSTA_INFO,
                                       "%s (%s) CstaGetCurrMsgCstaInfo: Returning NULL. UceCurrentMsg->m_messageId=%d.");
}

cUceSetupAck* CstaGetCurrMsgSetupAck()
{
    return currentAs<cUceSetupAck>(UCE_MSGTYPE_SETUPACK, UCE_MSGTYPE_SETUPACK,
                                   "%s (%s) CstaGetCurrMsgSetupAck: Returning NULL. UceCurrentMsg->m_messageId=%d.");
}

const sSynchronizationData* CstaGetCmsSyncData(sSynchronizationData& out)
{
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return nullptr;
    const auto* cms = reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
    uint32_t length = 0;
    const void* item = encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_SYNC_DATA, cms->m_items, &length);
    if (!item || length < sizeof out)
        return nullptr;
    std::memcpy(static_cast<void*>(&out), item, sizeof out);
    return &out;
}

// The message of the side's current event: a buffered one of its type wins
// over the current message.
const void* CstaGetMsgFromEvent()
{
    const int32_t type = g_pCstaSvcCtx ? messageTypeOfEvent(g_pCstaSvcCtx->m_currentEvent) : -1;
    if (type < 0)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaGetMsgFromEvent: Event not known");
        return nullptr;
    }
    cUceBaseMsg* buffered = nullptr;
    if (svcUtility::getBufferedMsg(buffered, type) && buffered)
        return buffered;
    if (UceCurrentMsg && UceCurrentMsg->m_messageId == type)
        return UceCurrentMsg;
    CSTA_FAIL(CSTA_LVL_WARN, "CstaGetMsgFromEvent: Current and Buffered Msg not available");
    return nullptr;
}
