// What the shell does with another service's media-server request and with
// a call-management information before the observed model sees them, and
// with the CSTA information that reports the end of a renegotiation after
// it was handled.
#include "CshPreprocess.h"

#include <cstddef>
#include <cstring>

#include "CshInterception.h"
#include "CshMediaView.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshRaise.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"

namespace
{
// The first item of a media-server request: its type, requester,
// announcement and side.
constexpr uint32_t kItemTypeAt = CSH_MS_ITEMS_AT + 0;
constexpr uint32_t kItemRequesterAt = CSH_MS_ITEMS_AT + 8;
constexpr uint32_t kItemAnnouncementAt = CSH_MS_ITEMS_AT + 24;
constexpr uint32_t kItemSideAt = CSH_MS_ITEMS_AT + 28;
constexpr int32_t kItemPlay = 1;
constexpr int32_t kItemModifyConnection = 13;
// The music-on-hold services: each side's, and the one that plays music
// only with announcement 940.
constexpr int32_t kMohAnnouncementService = 234;
constexpr int32_t kMohAnnouncement = 940;
// An event item of a call-management information: its id, then its data.
constexpr uint32_t kEventItemDataAt = 4;
// The end of a media renegotiation: the stage word of the CSTA information.
constexpr uint32_t kCstaStageAt = offsetof(sCstaInfoData, m_data);
constexpr int32_t kRenegotiationFinished = 1;

bool isMohRequest(const uint8_t* data)
{
    const int32_t requester = CshMedia::word(data, kItemRequesterAt);
    if (requester == CSH_MOH_A || requester == CSH_MOH_B) return true;
    return requester == kMohAnnouncementService && CshMedia::word(data, kItemAnnouncementAt) == kMohAnnouncement;
}
} // namespace

int CshPreprocessMediaServerReq(UceDistributor* d, const UceCallEvent& req, int16_t st)
{
    if (!CshPCData.isValid() || CshPCData->m_ownCnf == 0) return 0;
    const uint8_t* data = req.get_data();
    const int32_t type = CshMedia::word(data, kItemTypeAt);
    if (type == kItemPlay && isMohRequest(data) && st == CshConnected) {
        CSH_TRACE("Music on hold of model %d is played on the conference circuit",
                  CshMedia::word(data, kItemRequesterAt));
        CshRaiseEvent(d, EvCshMOHReq, CSH_SVC_ID, data, CSH_MS_ITEMS_AT + CSH_MS_MAX_ITEMS * CSH_MS_ITEM_SIZE);
        return 1;
    }
    if (type == kItemModifyConnection) {
        const int side = CshMedia::word(data, kItemSideAt) == 1 ? CSH_SIDE_B : CSH_SIDE_A;
        CshPCData.setPartyPortStatus(side, CshPortDefInProgress);
    }
    return 0;
}

void CshPreprocessCmsInfo()
{
    if (!CshPCData.isValid() || UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO ||
        UceCurrentMsglen < sizeof(cUceCmsInfo))
        return;
    const auto* cms = reinterpret_cast<const cUceCmsInfo*>(UceCurrentMsg);
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
    constexpr uint32_t kTypeAt = kEventItemDataAt + offsetof(sUceMWCInfo, m_multiWayCallInfoType);
    if (item == nullptr || length < kTypeAt + sizeof(int32_t)) return;
    const int32_t id = CshMedia::word(item, 0);
    if (id != EvUCEMWCInfoA && id != EvUCEMWCInfoB) return;
    const int32_t type = CshMedia::word(item, kTypeAt);
    CSH_TRACE("CMSInfo with MWCI type %d", type);
    if (type == UCE_MWCI_CALL_TRANSFER_ALLOWED) CshPCData.setRestartPending();
}

void CshPostprocessCstaInfo(UceDistributor* d, const UceCallEvent& info, int16_t st)
{
    if (st != CshWaitRevertComplete) return;
    const uint8_t* data = info.get_data();
    if (CshMedia::word(data, offsetof(sCstaInfoData, m_CstaInfoType)) != CSTAINFO_TYPE_MEDIA_RENEGOTIATION ||
        CshMedia::word(data, kCstaStageAt) != kRenegotiationFinished)
        return;
    CSH_TRACE("CSTAInfo(MediaRenegotiation-Finished) intercepted.Raising event EvCshRevertComplete.");
    CshRaiseEvent(d, EvCshRevertComplete, CSH_SVC_ID, nullptr, 0);
}
