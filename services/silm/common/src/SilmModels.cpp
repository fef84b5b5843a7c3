// The service models' default handlers.
#include "SilmModels.h"

#include "SilmException.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "UceDistributor.h"

namespace silmService
{
SilmApiCSvcModel::SilmApiCSvcModel(uceModelID_t id, uceModelPrio_t prio)
    : cSilmSvcModel(id, "SilmC_API_BI", 0, 0)
{
    (void)prio;  // every silent-monitoring model runs at priority 350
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

void cSilmSvcModel::process(UceEvent* event, UceDistributor* distributor)
{
    try {
        if (event != nullptr)
            SilmTraceInfoS("%s: event %d taken by the default handler", m_name, static_cast<int>(event->get_event_id()));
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
}  // namespace silmService
