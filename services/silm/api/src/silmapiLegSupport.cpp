// What the leg's handlers share: the loaded context, the consume mark, the
// MWCI data of the event and its side (silmapiLegRoutines.h).
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmSupervisorContext.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceFSModel.h"

#include <cstring>
#include "silmapiLegRoutines.h"

namespace silmService
{
SilmApiABSvcContext& SilmApiABCurrentContext()
{
    if (g_pSilmApiABSvcContext == nullptr) throw SilmException("No API leg context is loaded");
    return *g_pSilmApiABSvcContext;
}

void SilmApiABConsume()
{
    if (g_pSilmApiABSvcContext != nullptr) g_pSilmApiABSvcContext->consumeMessage = true;
}

int32_t SilmApiReadMwci(void* event, const sUceMWCInfo*& data, size_t& size, const char* failure)
{
    data = SilmGetMWCInfoData(static_cast<const UceEvent*>(event), size);
    if (data == nullptr) throw SilmException(failure);
    return data->m_multiWayCallInfoType;
}

int32_t SilmApiReadMwci(void* event, const sUceMWCInfo*& data, size_t& size)
{
    return SilmApiReadMwci(event, data, size,
                           "SilmA::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
}

UceAbstractModel* SilmApiLegInstance(UceDistributor* distributor)
{
    auto* host = distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
    UceAbstractModel* model = nullptr;
    if (host == nullptr || host->get_service_instance(SILMAB_API_BI_model_id, model) != 0) return nullptr;
    return model;
}

namespace
{
int32_t cstaField(const void* event, size_t at)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<const UceEvent*>(event));
    int32_t v = 0;
    if (call != nullptr) std::memcpy(&v, call->get_data() + at, sizeof v);
    return v;
}
}  // namespace

int32_t SilmApiCstaInfoType(const void* event)
{
    return cstaField(event, 8);
}

int32_t SilmApiCstaInfoSide(const void* event)
{
    return cstaField(event, 12);
}

int SilmApiSideOfEvent(const void* event)
{
    const auto* e = static_cast<const UceEvent*>(event);
    if (e == nullptr) return 0;
    const int id = e->get_event_id();
    return id == EvUCEMWCInfoB || id == EvUCEMediaInfoB ? 1 : 0;
}
}  // namespace silmService
