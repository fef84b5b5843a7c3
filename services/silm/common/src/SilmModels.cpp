// The service models' default handlers.
#include "SilmModels.h"

#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "UceDistributor.h"

namespace silmService
{
SilmApiCSvcModel::SilmApiCSvcModel(uceModelID_t id, uceModelPrio_t prio)
    : cSilmSvcModel(id, "SilmC_API_BI", 0, 0, prio)
{
}

int cSilmSvcModel::initiate(UceDistributor* distributor)
{
    return distributor != nullptr ? 0 : 3;
}

int cSilmSvcModel::terminate(UceDistributor* distributor)
{
    return distributor != nullptr ? 0 : 3;
}

int cSilmSvcModel::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor*)
{
    return 0;
}

bool cSilmSvcModel::takeMessage(const UceEvent* event)
{
    size_t size = 0;
    const sUceMWCInfo* data = SilmGetMWCInfoData(event, size);
    if (data == nullptr || SilmDecodeReceivedMwci(reinterpret_cast<const uint8_t*>(data), size) <= 0) {
        ++m_refused;
        SilmTraceWarningS("%s: multi-way call information refused", m_name);
        return false;
    }
    ++m_taken;
    return true;
}

void cSilmSvcModel::process(UceEvent* event, UceDistributor* distributor)
{
    try {
        if (event == nullptr) return;
        const int id = event->get_event_id();
        if (id == EvUCEMWCInfoA || id == EvUCEMWCInfoB) takeMessage(event);
        SilmTraceInfoS("%s: event %d taken by the default handler", m_name, id);
    } catch (const SilmException& e) {
        SilmHandleModelException(e, distributor);
    }
}

int SilmAgentSvcModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    m_initEvent = distributor->get_current_event();
    return 0;
}
void SilmObserve(UceDistributor* distributor, UceAbstractModel* observer, std::span<const sSilmObservation> list,
                 bool on)
{
    if (distributor == nullptr) return;
    for (const sSilmObservation& o : list) {
        if (on && o.post)
            distributor->register_for_postprocessing(o.owner, o.event, observer, o.failover);
        else if (on)
            distributor->register_for_preprocessing(o.owner, o.event, observer, o.failover);
        else if (o.post)
            distributor->deregister_for_postprocessing(o.owner, o.event, observer, o.failover);
        else
            distributor->deregister_for_preprocessing(o.owner, o.event, observer, o.failover);
    }
}

}  // namespace silmService
