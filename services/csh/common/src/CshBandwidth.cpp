// Bandwidth requests of the shell, the merged-leg test and the registrations
// for the end of a revert.
#include "CshBandwidth.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "CshInterception.h"
#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceDistributor.h"
#include "UceEngineAlias.h"
#include "UceMultiWayCallInfo.h"
#include "cSdpNegotiator.h"

namespace
{
// Both IRM requests end here: the given SDP is copied whole into a fresh multi-way call
// information and raised for the model that stands for the side. A refused raise is traced and
// returned as false; nothing is tried again here.
bool send(UceDistributor* distributor, int side, const cSdpNegotiator& sdp)
{
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info, UCE_MWCI_IRM_REQUEST);
    const int32_t one = 1;
    std::memcpy(static_cast<void*>(&info->m_mwciSpeData), &one, sizeof one);
    // The negotiator is copied byte for byte into the SDP field, so both must have the same size.
    // If one of the types grows alone, the build stops here instead of the copy running past the
    // end of the other.
    static_assert(sizeof(cSdpNegotiator) == sizeof(info->m_sdp));
    std::memcpy(static_cast<void*>(&info->m_sdp), static_cast<const void*>(&sdp), sizeof sdp);
    if (SvcMwcUtil::sendMWCIEvent(CshSideModel(side), *info, distributor)) return true;
    CSH_TRACE_ERROR("The bandwidth request towards %s could not be raised", CshCallSideToStr(side));
    return false;
}

struct sCstaRegistration
{
    uceModelID_t owner;
    eUceEventID event;
};
constexpr sCstaRegistration kMwci[] = {
    {CSH_ITS, EvUCEMWCInfoA}, {CSH_ITS, EvUCEMWCInfoB}, {CSH_OTS, EvUCEMWCInfoA}, {CSH_OTS, EvUCEMWCInfoB}};
} // namespace

// Takes the side's SDP from the media-server context, unlike the revert request, which reads the
// call context. A missing context, shell instance or SDP ends it with false before anything is
// raised.
bool SendRequestToIRM(UceDistributor* distributor, int side)
{
    CSH_TRACE("SendRequestToIRM");
    UceAbstractModel* instance = CshInstance(distributor);
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getMediaServerContext(ms) != 1 || ms == nullptr) {
        CSH_TRACE_ERROR("Media Server Context unavailable!!!");
        return false;
    }
    if (instance == nullptr) {
        CSH_TRACE_ERROR("Failed to register for MWCI event..");
        return false;
    }
    auto sdp = std::make_unique<cSdpNegotiator>();
    if (!ms->copySdpNegotiatorFromMSCtx(sdp.get(), side)) {
        CSH_TRACE_ERROR("Failed to get Sdp negotiator from MSCtx..");
        return false;
    }
    return send(distributor, side, *sdp);
}

bool SendRequestToIRMForRevert(UceDistributor* distributor, int side)
{
    CSH_TRACE("SendRequestToIRM");
    if (CshInstance(distributor) == nullptr || UceRWcontext == nullptr) {
        CSH_TRACE_ERROR("Failed to register for MWCI event..");
        return false;
    }
    auto sdp = std::make_unique<cSdpNegotiator>();
    // The legs are crossed: side A is sent the B leg's SDP and side B the A leg's, because after a
    // revert each party faces the other instead of the circuit.
    const bool copied = side == CSH_SIDE_A ? UceRWcontext->copySdpNegotiatorBlegFromCtx(*sdp)
                                           : UceRWcontext->copySdpNegotiatorAlegFromCtx(*sdp);
    if (!copied) {
        CSH_TRACE_ERROR("No SDP of the other leg for the revert of %s", CshCallSideToStr(side));
        return false;
    }
    return send(distributor, side, *sdp);
}

// A leg is merged when its alias begins with a call-engine alias (an alias
// may carry more characters after the engine's name), or is one of the
// names this engine runs under.
bool CshIsAliasMerged(const char* alias)
{
    if (alias == nullptr) return false;
    // At most 16 characters are read, so an alias that fills its field without a terminator is
    // handled too.
    const std::string_view text(alias, ::strnlen(alias, 16));
    static constexpr std::string_view kEngines[] = {"ucebk1", "ucebk2", "ucebk3", "ucebk4",
                                                    "uce1",   "uce2",   "uce3",   "uce4"};
    // A prefix is enough: "uce1" followed by more characters counts as merged, while "uce5"
    // matches no entry and is left to uceIsOwnEngineAlias.
    for (const std::string_view engine : kEngines)
        if (text.starts_with(engine)) return true;
    return uceIsOwnEngineAlias(alias, 16);
}

bool checkMergeSide(int side)
{
    if (UceRWcontext == nullptr) return false;
    char alias[17] = {};
    // The zeroed array is one longer than the 16 characters copied, so the text is terminated even
    // when strncpy fills its whole count.
    if (const char* sm = UceRWcontext->getLegSignalingManagerAlias(side)) std::strncpy(alias, sm, 16);
    return CshIsAliasMerged(alias);
}

int CshRevertRenegotiationSide()
{
    // B is chosen only when A is merged and B is not. With both merged, neither merged or only B
    // merged the answer is A.
    return checkMergeSide(CSH_SIDE_A) && !checkMergeSide(CSH_SIDE_B) ? CSH_SIDE_B : CSH_SIDE_A;
}

bool RegisterForCstaInfo(UceDistributor* distributor)
{
    UceAbstractModel* instance = CshInstance(distributor);
    if (instance == nullptr) return false;
    // The distributor reports success as 0. The first failure ends the loop below, so true means
    // that all five registrations were made.
    bool all = distributor->register_for_postprocessing(CSH_CMS, EvUCECstaInfo, instance, false) == 0;
    CSH_TRACE("Register for EvUCECstaInfo of model %d %s", static_cast<int>(CSH_CMS), all ? "succeeded" : "failed");
    for (const sCstaRegistration& r : kMwci) {
        if (!all) break;
        all = distributor->register_for_preprocessing(r.owner, r.event, instance, false) == 0;
        CSH_TRACE("Register for event %d of model %d %s", static_cast<int>(r.event), static_cast<int>(r.owner),
                  all ? "succeeded" : "failed");
    }
    return all;
}

void DeregisterForCstaInfo(UceDistributor* distributor)
{
    UceAbstractModel* instance = CshInstance(distributor);
    if (instance == nullptr) return;
    distributor->deregister_for_postprocessing(CSH_CMS, EvUCECstaInfo, instance, false);
    // Walks the same table as the registration, so a row added to kMwci is registered and removed
    // together.
    for (const sCstaRegistration& r : kMwci) distributor->deregister_for_preprocessing(r.owner, r.event, instance, false);
}
