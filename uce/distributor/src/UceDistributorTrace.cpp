// High-level trace of the distribution ("DIST-HLT" lines).
#include <cstring>
#include <string>

#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "UceCmnUtils.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"

#define HLT(...) UCE_TRACE(UCE_TRC_MAIN, 5, __VA_ARGS__)

namespace {
bool inRange(uceModelID_t id) { return id >= 1 && id <= UCE_CALL_SIDE_LAST_SERVICE; }
}  // namespace

const char* UceDistributor::phaseToStr(int ph)
{
    switch (ph) {
    case UCE_PHASE_PREPROCESS: return "Preprocess";
    case UCE_PHASE_PROCESS: return "Process";
    case UCE_PHASE_POSTPROCESS: return "Postprocess";
    case UCE_PHASE_COMPLETED: return "Completed";
    default: return "UNKNOWN";
    }
}

void UceDistributor::get_current_event_id_str(std::string& out) const
{
    out.clear();
    if (m_currentEvent == nullptr) return;
    const eUceEventID id = m_currentEvent->get_event_id();
    out = eventIdToStr(id);
    const auto* call = dynamic_cast<const UceCallEvent*>(m_currentEvent);
    if (call == nullptr) return;
    int32_t a = 0, b = 0;
    if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB) {
        std::memcpy(&a, call->get_data() + 44, 4);
        out += "[";
        out += mwciTypeToStr(static_cast<eMultiWayCallInfoType>(a));
        out += "]";
    } else if (id == EvUCEMediaInfoA || id == EvUCEMediaInfoB) {
        // Purpose and action at message offsets 552 and 556 (data 480, 484).
        std::memcpy(&a, call->get_data() + 480, 4);
        std::memcpy(&b, call->get_data() + 484, 4);
        out += "[";
        out += mediaPurposeToStr(a);
        out += ",";
        out += mediaActionToStr(b);
        out += "]";
    }
}

void UceDistributor::high_level_trace(int ph, uceModelID_t model, bool consumed)
{
    HLT("DIST-HLT: uce event pool free count = %d", GlobalPool.getfreecount());
    const uceModelID_t owner = m_picModelId;
    const int eventId = m_picEventId;
    const char* call = ctxToStr(UceCurrCtxname);
    std::string eventName;
    get_current_event_id_str(eventName);
    UceServiceHost* host = get_feature_segment();
    if (consumed) {
        if (inRange(owner))
            HLT("DIST-HLT: Phase=%s, Model=%s, EventId=%d, Handling=CONSUMEEVENT, UceCxt=%s", phaseToStr(ph),
                uceModelName(owner), eventId, call);
        else
            HLT("DIST-HLT: Phase=%s, ConsumedModelOutOfRange=%d, UceCxt=%s", phaseToStr(ph), owner, call);
        return;
    }
    switch (ph) {
    case UCE_PHASE_PROCESS:
        if (!inRange(owner))
            HLT("DIST-HLT: Phase=%s, ModelOutOfRange=%d, EventId=%d, UceCxt=%s", phaseToStr(ph), owner, eventId, call);
        else if (owner < 5 || owner == 6 || owner == 231)
            HLT("DIST-HLT: Phase=%s, Model=%s, EventId=%d, Event=%s,  UceCxt=%s", phaseToStr(ph), uceModelName(owner),
                eventId, eventName.c_str(), call);
        else
            HLT("DIST-HLT: Phase=%s, Model=%s, EventId=%d, ServiceState=%d, UceCxt=%s", phaseToStr(ph),
                uceModelName(owner), eventId, host ? host->get_service_state(owner) : 0, call);
        return;
    case UCE_PHASE_PREPROCESS:
    case UCE_PHASE_POSTPROCESS:
        if (!inRange(owner) || !inRange(model)) {
            HLT("DIST-HLT: Phase=%s, ModelOutOfRange=%d, ObserverOutOfRange=%d, EventId=%d, UceCxt=%s", phaseToStr(ph),
                owner, model, eventId, call);
        } else {
            const std::string ownerName = uceModelName(owner);
            HLT("DIST-HLT: Phase=%s, Model=%s, EventId=%d, Owner=%s, Event=%s, ServiceState=%d, UceCxt=%s",
                phaseToStr(ph), uceModelName(model), eventId, ownerName.c_str(), eventName.c_str(),
                host ? host->get_service_state(model) : 0, call);
        }
        return;
    case 4:
        if (m_currentEvent != nullptr && UceRWcontext != nullptr && UceCurrentMsg != nullptr) {
            const std::string src = ctxToStr(&UceCurrentMsg->m_sourceContext);
            HLT("DIST-HLT: UceStates=Before, ITS_state=%d, AS_state=%d, OTS_state=%d, Event=%s, UceCxt=%s, SrcCxt=%s",
                UceRWcontext->getITSstate(), UceRWcontext->getASstate(), UceRWcontext->getOTSstate(), eventName.c_str(),
                call, src.c_str());
            if (std::strncmp(UceCurrentMsg->m_sourceAliasName.aliasName, "uce", 3) == 0 &&
                OpRttTstFlag(OpRttMsgTrid, 64))
                OpRttCallTracePrintf("Call association: uce id=%s <-> UCE context=%s", src.c_str(), call);
        }
        return;
    case UCE_PHASE_COMPLETED:
        if (UceRWcontext != nullptr)
            HLT("DIST-HLT: UceStates=After, ITS_state=%d, AS_state=%d, OTS_state=%d, UceCxt=%s",
                UceRWcontext->getITSstate(), UceRWcontext->getASstate(), UceRWcontext->getOTSstate(), call);
        return;
    default:
        HLT("UCE-DIST_HLT: Phase=Unknown, UceCxt=%s", call);
        return;
    }
}

void UceDistributor::printUCEDatStructsSizes() const
{
    HLT("DIST Size of UCERW Context:[%d], SVC RWContext:[%d]   Sizeof Setup:[%d] Sizeof sSetup:[%d] Release:[%d] "
        "LocalCtxInfo:[%d] sizeof LocalCTX sUceGenericAddressElement:[%d] LocalCtx ClnPartySubProfile:[%d] SVCSCtx[%d]",
        static_cast<int>(sizeof(cUceRWCallContext)), static_cast<int>(sizeof(cUceSVCStateInfo) + sizeof(cSvcsRWCtxData)),
        static_cast<int>(sizeof(cUceSetup)), static_cast<int>(sizeof(cUceSetup) - sizeof(cUceBaseMsg)),
        static_cast<int>(sizeof(cUceRelease)), static_cast<int>(sizeof(sLocalContextInfo)),
        static_cast<int>(sizeof(sUceGenericAddressElement)), 1960, 688);
}
