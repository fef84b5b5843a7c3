// Keyset notices of a line cleared while the call alerts.
#include "CstaKeysetNotices.h"

#include <cstring>
#include <memory>
#include <string>

#include "CstaEventList.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "QuvVytCom.h"
#include "SvcUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceInformation.h"
#include "VytCom.h"
#include "cUceRWCallContext.h"

unsigned g_cstaKeysetInfoSendFailures = 0;

namespace
{

constexpr const char* kSrc = "cstaKeysetNotices";
constexpr int32_t kKnKeysetFeature = 1;
constexpr int32_t kKnRelease = 7;
constexpr int32_t kKnCallManagementModel = 231;
constexpr size_t kKnInfoLineAt = 8;  // CSTA information 29: line, then prime number
}  // namespace

bool CstaRaiseUceInfoForKeyset(const char* lineDn, char* primeDn)
{
    if (!UceRWcontext || !lineDn)
        return false;
    auto information = std::make_unique<cUceInformation>();
    information->m_sourceContext = UceCurrCtxname;
    UceRWcontext->getLegContextID(1, information->m_destContext);
    information->m_sourceAliasName.set(My_alias_with_backup);
    information->m_callSide = 1;
    information->m_smType = 1;
    information->m_featureType = kKnKeysetFeature;
    sUceInfoKeyset keyset{};
    keyset.m_kiEvent = kKnRelease;
    keyset.m_selectedDn.setDn(lineDn);
    if (primeDn && svcUtility::getServiceIdFromFQN(primeDn, 32))
        keyset.m_primeDn.setDn(primeDn);
    std::memcpy(static_cast<void*>(&information->m_data), &keyset, sizeof keyset);
    const char* alias = UceRWcontext->getLegSignalingManagerAlias(1);
    if (!alias || alias[0] == '\0')
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseUceInfoForKeyset: no signalling manager for leg 1.");
        return false;
    }
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), 16, static_cast<int32_t>(information->sendLength()),
                    information.get()};
    const int rc = QuvVytComSendMessageWait(alias, &msg, 2, 0, CSTA_SEND_QUEUE_FULL_WAIT_MS);
    if (rc != 0)
    {
        ++g_cstaKeysetInfoSendFailures;
        // The keyset line application's own name for the receiver, and the
        // platform's error number of the refused send.
        CSTA_TRACE(CSTA_LVL_ERROR,
                   "CstaRaiseUceInfoForKeyset: Error sending UceInformation to uagaterr, rc = %d, errno = %d.", rc,
                   ___VytErrno);
        return false;
    }
    return true;
}

bool CstaRaiseCstaInfoCCinDelivered(const char* lineDn, const char* primeDn, void* distributor)
{
    if (!g_pCstaSvcCtx || !distributor)
        return false;
    UceEventHandle<UceCallEvent> raised;
    if (!raised.get())
        return false;
    sCstaInfoData info{};
    info.m_CstaInfoType = CSTAINFO_TYPE_CC_IN_DELIVERED;
    info.m_side = g_pCstaSvcCtx->m_localSide;
    cMsgPubDn line{};
    cMsgPubDn prime{};
    line.setDn(lineDn ? lineDn : "");
    prime.setDn(primeDn ? primeDn : "");
    auto* bytes = reinterpret_cast<uint8_t*>(&info);
    std::memcpy(bytes + kKnInfoLineAt, &line, sizeof line);
    std::memcpy(bytes + kKnInfoLineAt + sizeof line, &prime, sizeof prime);
    raised->set_event_id(EvUCECstaInfo);
    raised->set_owner_model_id(kKnCallManagementModel);
    std::memcpy(raised->get_data(), &info, sizeof info);
    if (raised.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseCstaInfoCCinDelivered: information not raised.");
        return false;
    }
    return true;
}
