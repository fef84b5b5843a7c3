// The services library's access to the call being processed: leg kinds,
// party synchronisation data, media traits, raising call events and the
// call's original called and redirecting parties.
#include "UceDistributor.h"

#include <cstring>

#include "SvcCallServices.h"
#include "UceEvent.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace {
class cUceSvcCallAccess final : public cSvcCallAccess
{
public:
    int32_t legKind(int32_t side) const override
    {
        return UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerType(side) : -1;
    }
    bool setSynchronizationData(const sSynchronizationData& data, int32_t side) override
    {
        if (UceRWcontext == nullptr || UceRWcontext->setSynchronizationData(data, side) != 0) return false;
        UceRWcontext->setSynchDataChanged(side);
        return true;
    }
    void saveMediaTraits(int32_t, uint32_t mediaType, uint8_t connectionMode) override
    {
        if (UceRWcontext == nullptr) return;
        UceRWcontext->setMediaType(static_cast<int32_t>(mediaType));
        UceRWcontext->setLastActiveAudioConnectionMode(connectionMode);
    }
    int raise(void* distributor, int32_t eventId, int32_t ownerModel, const void* data, uint32_t size) override
    {
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(static_cast<eUceEventID>(eventId));
        h->set_owner_model_id(ownerModel);
        if (data != nullptr) h->write_data(0, data, size);
        const int rc = h.raise_event_on_distr(static_cast<UceDistributor*>(distributor));
        if (rc != 0) UCE_TRACE(UCE_TRC_MAIN, 2, "SVC: event %d for model %d could not be raised", eventId, ownerModel);
        return rc;
    }
    bool setOrigCalledParty(const sUceDisplayInfo& party) override
    {
        return UceRWcontext != nullptr && UceRWcontext->setOrigCalledParty(party) == 1;
    }
    bool setRedirectingParty(const sUceDisplayInfo& party) override
    {
        return UceRWcontext != nullptr && UceRWcontext->setRedirectingParty(party) == 1;
    }
    cServicesContext* servicesContext() override
    {
        cServicesContext* svcCtx = nullptr;
        if (UceRWcontext != nullptr) UceRWcontext->getServicesContext(svcCtx);
        return svcCtx;
    }
    bool mlppEnabled() override { return UceRWcontext != nullptr && UceRWcontext->getMlppEnabled(); }
    int32_t resourcePriority() override
    {
        if (UceRWcontext == nullptr) return -1;
        sCtxPnPData pnp;
        UceRWcontext->getPnPData(pnp);
        return pnp.resourcePriority;
    }
};
cUceSvcCallAccess gAccess;
}  // namespace

void uceInstallSvcCallAccess(bool install) { svcUtility::installCallAccess(install ? &gAccess : nullptr); }
