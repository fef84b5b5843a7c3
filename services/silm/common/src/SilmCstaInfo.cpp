// CSTA information of silent monitoring towards the CTI side.
#include "SilmCstaInfo.h"

#include "SilmNames.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace silmService
{
cSilmCstaInfoBase::cSilmCstaInfoBase(int32_t silmInfoType)
{
    std::memset(m_record, 0, sizeof m_record);
    setsilmInfoType(silmInfoType);
    SilmTraceInfo("eSilMonInfoType constructor type %d", silmInfoType);
}

cSilmCstaInfoBase::cSilmCstaInfoBase(eCstaInfoType cstaInfoType) : m_cstaInfoType(cstaInfoType)
{
    std::memset(m_record, 0, sizeof m_record);
    SilmTraceInfo("eCstaInfoType constructor type %d", static_cast<int>(cstaInfoType));
}

int SilmCstaInterface::raise(const cSilmCstaInfoBase& info, UceDistributor* distributor)
{
    return raise(info, distributor, false);
}

int SilmCstaInterface::raise(const cSilmCstaInfoBase& info, UceDistributor* distributor, bool toCallManagement)
{
    const uceModelID_t owner =
        toCallManagement ? SILM_CMS_MODEL : (info.getdestination() != 0 ? SILM_CSTA_B_MODEL : SILM_CSTA_A_MODEL);
    // A call that no CTI side follows has no model to tell: nothing is raised
    // (the engine takes an event for a model not in the call as an error).
    UceAbstractModel* running = nullptr;
    if (distributor != nullptr && !distributor->get_model_instance(owner, running)) {
        SilmTraceInfo("No model %d in the call: CSTA information not raised.", static_cast<int>(owner));
        return 1;
    }
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCECstaInfo);
    ev->set_owner_model_id(owner);
    ev->write_data(0, info.getrawData(), SILM_CSTA_INFO_SIZE);
    const int32_t type = info.getcstaInfoType();
    ev->write_data(0, &type, sizeof type);
    if (ev.raise_event_on_distr(distributor) != 0) {
        SilmTraceError(toCallManagement ? "Failed sending CSTA info. " : "Failed sending CSTA info ");
        return 2;
    }
    int32_t silmType = 0;
    std::memcpy(&silmType, info.getrawData() + 8, sizeof silmType);
    SilmTraceInfo("Raised CSTAInfo type %d , SilmMonType(%s) to owner %d", type, SilmSilMonTypeToString(silmType),
                  static_cast<int>(owner));
    return 1;
}

int SilmCstaInterface::CstaRoutines::buildAndSendSilmInProgress(UceDistributor* distributor, bool toCallManagement)
{
    cSilmCstaInfoSilmInProgress info;
    return raise(info, distributor, toCallManagement);
}

int SilmCstaInterface::CstaRoutines::buildAndSendSilmCompleted(UceDistributor* distributor, bool toCallManagement)
{
    cSilmCstaInfoSilmCompleted info;
    return raise(info, distributor, toCallManagement);
}
}  // namespace silmService
