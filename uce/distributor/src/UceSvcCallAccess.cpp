// The services library's access to the call being processed: leg kinds,
// party synchronisation data, media traits, raising call events and the
// call's original called and redirecting parties.
#include "UceDistributor.h"

#include <cstring>

#include "SvcCallServices.h"
#include "SvcServiceActivity.h"
#include "UceMediaInfo.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceTrace.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace {
// Lets the services library read and change the call being processed through one stateless object.
// The methods that need the call go to the global UceRWcontext and answer with -1, false, 0 or
// null when there is none. For a renegotiation, a pending indication in the call is tested, then
// cleared by the answer that ends it, and the agreed media are read from the other leg. The object
// is handed over, or withdrawn, by uceInstallSvcCallAccess.
class cUceSvcCallAccess final : public cSvcCallAccess
{
public:
    int32_t legKind(int32_t side) const override
    {
        return UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerType(side) : -1;
    }
    bool setSynchronizationData(const sSynchronizationData& data, int32_t side) override
    {
        if (UceRWcontext == nullptr || UceRWcontext->setSynchronizationData(data, side) != 1) return false;
        // The side is marked as changed only after the context took the data, so a refused update
        // leaves no mark.
        UceRWcontext->setSynchDataChanged(side);
        return true;
    }
    // The side is ignored: the traits are kept for the call as a whole and the last ones saved
    // count.
    void saveMediaTraits(int32_t, uint32_t mediaType, uint8_t connectionMode) override
    {
        if (UceRWcontext == nullptr) return;
        UceRWcontext->setMediaType(static_cast<int32_t>(mediaType));
        UceRWcontext->setLastActiveAudioConnectionMode(connectionMode);
    }
    // Fills a fresh event and raises it on the given distributor, which must really be a
    // UceDistributor because the cast is unchecked. Without data the event carries just its ids; a
    // result of 0 means it was raised.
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
    bool serviceActive(int32_t model) override { return svcUtility::isServiceActive(nullptr, model); }
    bool serviceStarted(int32_t model) override { return svcUtility::isServiceStarted(model); }
    bool caleaEsCircuitActive() override
    {
        cSvcMsContext* ms = nullptr;
        // Both tests are needed, as ms starts as null and is read only when the call delivered a
        // media server context.
        return UceRWcontext != nullptr && UceRWcontext->getMediaServerContext(ms) != 0 && ms != nullptr &&
               ms->m_circuitType == cSvcMsContext::kCircuitSurveillance;
    }
    // Returns 1 when the far end's media were acknowledged, 2 when they were refused and 0 when
    // this event ends nothing.
    int32_t endAnnouncedRenegotiation(int32_t side, const void* event) override
    {
        // The calling side's renegotiation the CSTA service was told of
        // (A_UCE_MEDIAINFO_REQ_PENDING) ends with the media information
        // that acknowledges or refuses the far end's media.
        constexpr uint64_t kInd2MediaInfoReqPendingA = 0x8000000000ull;
        if (side != 0 || UceRWcontext == nullptr || !UceRWcontext->checkStatusIndication2(kInd2MediaInfoReqPendingA))
            return 0;
        const auto* e = static_cast<const UceCallEvent*>(event);
        if (e->get_event_id() != EvUCEMediaInfoB) return 0;
        int32_t action = 0;
        // The event data begin after the base header, so its size is taken off the field's offset.
        // If the header had 100 bytes and the field stood at 120, it would be read at 20.
        std::memcpy(&action, e->get_data() + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), sizeof action);
        if (action != eActionAck && action != eActionNack) return 0;
        // Cleared on both outcomes, so one announced renegotiation is reported as ended once; a
        // second answer finds no indication and gives 0.
        UceRWcontext->clearStatusIndication2(kInd2MediaInfoReqPendingA);
        return action == eActionAck ? 1 : 2;
    }
    // Uses the same result codes, but changes nothing and needs no pending indication. Side 0 is
    // answered by the B event, any other side by the A event, and only a default purpose counts.
    int32_t renegotiationAnswerPassedOn(int32_t side, const void* event) override
    {
        const auto* e = static_cast<const UceCallEvent*>(event);
        if (e->get_event_id() != (side == 0 ? EvUCEMediaInfoB : EvUCEMediaInfoA)) return 0;
        int32_t action = 0;
        int32_t purpose = 0;
        std::memcpy(&action, e->get_data() + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), sizeof action);
        std::memcpy(&purpose, e->get_data() + offsetof(cUceMediaInfo, m_purpose) - sizeof(cUceBaseMsg), sizeof purpose);
        if (purpose != ePurposeDefault) return 0;
        return action == eActionAck ? 1 : action == eActionNack ? 2 : 0;
    }
    bool renegotiatedMedia(int32_t side, uint32_t& mediaType, uint8_t& connectionMode, bool& secure) override
    {
        // The media the other leg answered with: its SDP as the call keeps
        // it, else the SDP of the media information being processed.
        if (UceRWcontext == nullptr) return false;
        static cSdpNegotiator sdp;  // one at a time, kept off the stack (2.7 KB)
        // The static object still holds the SDP of the previous call to this method.
        sdp.clear();
        // The answer comes from the opposite leg: side 0 reads leg 1, any other side reads leg 0.
        const uceModelID_t answering = side == 0 ? 1 : 0;
        if (!UceRWcontext->copySdpNegotiatorFromCtx(sdp, answering) || !sdp.isSdpPresent()) {
            // Drops whatever the first attempt left before the current message is tried. Its type
            // and length are checked first, since the SDP is read straight from its bytes.
            sdp.clear();
            if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_MEDIAINFO &&
                UceCurrentMsglen >= cUceMediaInfo::kPduOffset)
                sdp.setObject(*reinterpret_cast<const cSdpNegotiator*>(
                    &reinterpret_cast<const cUceMediaInfo*>(UceCurrentMsg)->m_sdpNegotiator));
        }
        // The three outputs are written only on success; on false the caller's values are
        // unchanged.
        if (!sdp.isSdpPresent()) return false;
        mediaType = sdp.getMediaType();
        connectionMode = sdp.getSdpSessionMode();
        secure = sdp.isSecureCall();
        return true;
    }
    bool announcedRenegotiationActive() override
    {
        // This is bit 39, which is why the mask must be a 64-bit value.
        constexpr uint64_t kInd2MediaInfoReqPendingA = 0x8000000000ull;
        return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication2(kInd2MediaInfoReqPendingA);
    }
    // Gives -1 when no call is being processed.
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

// Passing false installs a null pointer and so withdraws the access. The library gets the address
// of a static object and must not delete it.
void uceInstallSvcCallAccess(bool install) { svcUtility::installCallAccess(install ? &gAccess : nullptr); }
