// The calling party's display changed while the call is set up: the B side
// reports the new calling name to the applications and has a SETUP that
// waits in the offered state marked for the calling-identity service again.
#include <cstring>

#include "CstaContext.h"
#include "CstaDisplayUpdate.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcServicesContext.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaDisplayUpdate";

// The outgoing half call, whose information messages carry the update.
constexpr uceModelID_t kOutgoingHalfCall = 2;
// Where the multi-way call information says that it carries a new name.
constexpr size_t kParameterWord = 0;
constexpr uint64_t kNamePresent = 1ull << 28;
constexpr size_t kDisplayPresentByte = 97;
constexpr size_t kDisplayName = 144;
constexpr size_t kDisplayNameSize = 63;
constexpr size_t kUpdateFlagsByte = 3008;
constexpr uint8_t kUpdateFlag = 1u << 3;
// The calling-identity service of the B side has processed the SETUP.
constexpr uint64_t kProcessedByCidB = 0x2;

bool carriesNewName(const uint8_t* mwci)
{
    uint64_t parameters = 0;
    std::memcpy(&parameters, mwci + kParameterWord, sizeof parameters);
    return (mwci[kUpdateFlagsByte] & kUpdateFlag) != 0 && (parameters & kNamePresent) != 0 &&
           mwci[kDisplayPresentByte] != 0;
}
}  // namespace

int CstaBProcessCallingDisplayUpdate(UceEvent* event)
{
    const auto* callEvent = dynamic_cast<const UceCallEvent*>(event);
    if (callEvent == nullptr || svc_context == nullptr)
        return 0;
    uint8_t mwci[sizeof(sUceMWCInfo)];
    std::memcpy(mwci, callEvent->get_data(), sizeof mwci);
    CSTA_LINE(CSTA_LVL_FLOW, "CSTA-MODELB (%s) : CstaBSvcModel::handle_preprocess - got MWCInfoA with DISPLAY_UPDATE.",
              CstaCtxToStr(&UceCurrCtxname));
    CstaLoadRecord(svc_context);
    g_pCstaSvcCtx = &svc_data->m_side[1];
    g_pCstaSvcCommonCtx = &svc_data->m_common;
    if (event->get_owner_model_id() != kOutgoingHalfCall)
        return 0;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (carriesNewName(mwci) && side.m_device[CSTA_CALLING].infoAvailability != 0)
    {
        for (int32_t role : {CSTA_CALLING, CSTA_A_PARTY})
        {
            sCisDisplayInfo& display = side.m_device[role].m_display;
            display.m_namePresent = 1;
            static_assert(sizeof display.m_nameInfo == kDisplayNameSize);
            std::memcpy(static_cast<void*>(&display.m_nameInfo), mwci + kDisplayName, kDisplayNameSize);
            display.m_nameInfo.m_name[sizeof display.m_nameInfo.m_name - 1] = '\0';
            CstaTraceDeviceInfoRole(role);
        }
        side.m_flags2 |= CSTA2_CALLING_DISPLAY_UPDATE;
        cCstaEvtCallInformation information(1, side.m_localSide);
        information.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        CstaStoreRecord(svc_context);
    }
    cUceSetup* setup = nullptr;
    if (side.m_currentState == CSTA_B_OFFERED && UceRWcontext != nullptr &&
        UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr)
    {
        CSTA_LINE(CSTA_LVL_FLOW, "CSTA-MODELB (%s) : CstaBSvcModel::handle_preprocess - resetting processedBy UCE_SERVICE_CIDB",
                  CstaCtxToStr(&UceCurrCtxname));
        setup->m_processedBy &= ~kProcessedByCidB;
    }
    return 0;
}
