// Media-server requests, bridge and conference-shell requests.
#include "SilmMediaInterfaces.h"

#include <cstring>
#include <vector>

#include "SilmMwciBase.h"
#include "SilmTrace.h"
#include "SvcCshUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"

namespace silmService
{
cSilmMediaServerReqBase::cSilmMediaServerReqBase(int32_t reqType, int32_t svcIndex)
{
    std::memset(m_item, 0, sizeof m_item);
    set<int16_t>(624, -1);
    setReqType(reqType);
    m_item[4] = 1;  // valid
    set<int32_t>(8, SilmRunningModel());
    setResponseRequired(true);
    setSvcIndex(svcIndex);
}

void cSilmMediaServerReqBase::mapTo(uint8_t* out) const
{
    const int32_t count = 1;
    std::memset(out, 0, 8 + SILM_MS_ITEM_SIZE);
    std::memcpy(out, &count, sizeof count);
    std::memcpy(out + 8, m_item, SILM_MS_ITEM_USED);
}

void cSilmPlayInterceptMediaServerReq::populate(uint32_t interceptId, bool responseRequired, int32_t responseType,
                                                int32_t connMode)
{
    set<uint32_t>(24, interceptId);
    m_item[32] = 0;
    setResponseRequired(responseRequired);
    set<int32_t>(636, responseType);
    set<int32_t>(632, connMode);
}

cSilmPlayInterceptToPortMediaServerReq::cSilmPlayInterceptToPortMediaServerReq() : cSilmMediaServerReqBase(36, 2)
{
    set<int32_t>(636, 1);
    m_item[32] = 1;
}

void cSilmPlayInterceptToPortMediaServerReq::populate(uint32_t interceptId, uceModelID_t side, int32_t svcIndex,
                                                      bool responseRequired)
{
    set<uint32_t>(24, interceptId);
    set<int32_t>(28, side);
    setSvcIndex(svcIndex);
    setResponseRequired(responseRequired);
}

void cSilmPlayInterceptToPortMediaServerReq::populate(uint32_t interceptId, int32_t reqType, uceModelID_t side,
                                                      int32_t svcIndex, bool responseRequired)
{
    populate(interceptId, side, svcIndex, responseRequired);
    setReqType(reqType);
}

void cSilmCreateCirquitMediaServerReq::populate(int32_t party, int32_t firstMode, int32_t firstSdpUse,
                                                int32_t secondMode, int32_t secondSdpUse)
{
    set<int32_t>(604, party);
    set<int32_t>(28, firstMode);
    set<int32_t>(32, firstSdpUse);
    set<int32_t>(220, secondMode);
    set<int32_t>(224, secondSdpUse);
}

void cSilmAddPortToCirquitMediaServerReq::populate(const sMediaSrvrCircuit& circuit, int16_t gwIndex, int32_t mode,
                                                   int32_t sdpUse, uceModelID_t side)
{
    set(608, circuit);
    set<int16_t>(624, gwIndex);
    set<int32_t>(28, mode);
    set<int32_t>(32, sdpUse);
    setSide(side);
}

void cSilmModifyPortMediaServerReq::populate(int32_t connMode, bool firstSdp, bool secondSdp, uceModelID_t side)
{
    set<int32_t>(24, connMode);
    m_item[29] = firstSdp ? 1 : 0;
    m_item[28] = secondSdp ? 1 : 0;
    setSide(side);
}

cSilmModifyAnncCircuitMediaServerReq::cSilmModifyAnncCircuitMediaServerReq(bool sdp, int32_t mode)
    : cSilmMediaServerReqBase(13, 6)
{
    setConnectionMode(mode);
    setSDPIndicator(sdp);
}

void cSilmCollectDigitsMediaServerReq::populate(int32_t answerMode, uint32_t promptId, bool flag, int32_t patterns)
{
    set<int32_t>(628, answerMode);
    set<uint32_t>(28, promptId);
    m_item[32] = flag ? 1 : 0;
    set<int32_t>(24, patterns);
}

void cSilmCollectDigitsMediaServerReq::setDigits(int index, const char* text)
{
    // 16-byte slots from 33 up to the conference-party field.
    if (index < 0 || 33 + 16 * static_cast<size_t>(index) + 16 > 604) return;
    uint8_t* slot = m_item + 33 + 16 * index;
    std::memset(slot, 0, 16);
    if (text != nullptr) std::memcpy(slot, text, ::strnlen(text, 15));
}

bool cSilmCompositeMediaServerReq::add(const cSilmMediaServerReqBase& request)
{
    if (m_count + 1 > SILM_MS_MAX_ITEMS) {
        SilmTraceInfo("cSilmCompositeMediaServerReq::Adding will exceed max requests.Not inserting the request.");
        return false;
    }
    std::memcpy(m_items[m_count++], request.item(), SILM_MS_ITEM_SIZE);
    return true;
}

void cSilmCompositeMediaServerReq::mapTo(uint8_t* out) const
{
    std::memset(out, 0, 8 + SILM_MS_ITEM_SIZE * SILM_MS_MAX_ITEMS);
    std::memcpy(out, &m_count, sizeof m_count);
    for (int i = 0; i < m_count; ++i) std::memcpy(out + 8 + SILM_MS_ITEM_SIZE * i, m_items[i], SILM_MS_ITEM_USED);
    SilmTraceInfo("Mapped %d MS requests.", m_count);
}

cSilmStopInterceptMediaServerReq::cSilmStopInterceptMediaServerReq(bool responseRequired)
{
    cSilmClearSignalsMediaServerReq clear;
    clear.setResponseRequired(false);
    cSilmReleaseMediaServerReq release18(false);
    release18.setResponseRequired(false);
    cSilmReleaseMediaServerReq release22(true);
    release22.setResponseRequired(responseRequired);
    add(clear);
    add(release18);
    add(release22);
}

int SilmMediaServerInterface::raise(const cSilmMediaServerReqBase& request, UceDistributor* distributor)
{
    std::vector<uint8_t> list(8 + SILM_MS_ITEM_SIZE * SILM_MS_MAX_ITEMS, 0);
    request.mapTo(list.data());
    const int32_t count = request.getNoOfRequests();
    std::memcpy(list.data(), &count, sizeof count);
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEMediaSrvrReq);
    ev->set_owner_model_id(MEDIA_SERVER_model_id);
    ev->write_data(0, list.data(), static_cast<uint32_t>(8 + SILM_MS_ITEM_SIZE * count));
    // A refused event is not reported: the requester's response timer covers
    // a request that is never answered.
    (void)ev.raise_event_on_distr(distributor);
    return 1;
}

int SilmMediaServerInterface::createSupervisorCirquit(UceDistributor* distributor)
{
    cSilmCreateCirquitMediaServerReq req;
    req.populate(1, 2, 1, 0, 0);
    return raise(req, distributor);
}

int SilmMediaServerInterface::createSilmApiCCirquit(UceDistributor* distributor, int32_t mode)
{
    cSilmCreateCirquitMediaServerReq req;
    req.populate(1, mode, 1, 0, 0);
    return raise(req, distributor);
}

// ---- bridge --------------------------------------------------------------------------
namespace
{
class cNoBridge : public cSilmBridgeAccess
{
public:
    bool createBridge(UceDistributor*, uceModelID_t, const char*, int16_t, int32_t, const char*, int16_t, int32_t, bool,
                      const sConnectionId&) override
    {
        return false;
    }
    bool modifyBridge(UceDistributor*, uceModelID_t, int32_t, int32_t, int32_t, bool, const sConnectionId&) override
    {
        return false;
    }
    bool modifyBridgeConnectionId(UceDistributor*, uceModelID_t, int32_t, const sConnectionId&) override { return false; }
    bool deleteBridge(UceDistributor*, uceModelID_t, int32_t) override { return false; }
};
cNoBridge gNoBridge;
cSilmBridgeAccess* gBridge = &gNoBridge;

std::string circuitText(const sSilmMediaServerInfo& ms)
{
    return std::string(ms.m_circuit.m_circuitId, ::strnlen(ms.m_circuit.m_circuitId, sizeof ms.m_circuit.m_circuitId));
}
}  // namespace

void SilmSetBridgeAccess(cSilmBridgeAccess* access)
{
    gBridge = access != nullptr ? access : &gNoBridge;
}

int SilmBridgeInterface::sendCreateBridge(UceDistributor* d, const sSilmMediaServerInfo& agent,
                                          const sSilmMediaServerInfo& supervisor, int32_t modeA, int32_t modeB,
                                          bool whisper, const sConnectionId& connection)
{
    if (agent.m_hasCircuit == 0 || supervisor.m_hasCircuit == 0) {
        SilmTraceError("SilmBridgeInterface::sendCreateBridge::Invalid circuit parameters.");
        return 2;
    }
    if (!gBridge->createBridge(d, SilmRunningModel(), circuitText(agent).c_str(), agent.m_gwIndex, modeA,
                               circuitText(supervisor).c_str(), supervisor.m_gwIndex, modeB, whisper, connection)) {
        SilmTraceInfo("Unable to send Create Req to the Bridge service");
        return 2;
    }
    return 1;
}

int SilmBridgeInterface::sendModifyBridge(UceDistributor* d, int32_t bridgeId, int32_t modeA, int32_t modeB,
                                          bool whisper, const sConnectionId& connection)
{
    if (!gBridge->modifyBridge(d, SilmRunningModel(), bridgeId, modeA, modeB, whisper, connection)) {
        SilmTraceInfo("Unable to send Modify Req to the Bridge service");
        return 2;
    }
    return 1;
}

int SilmBridgeInterface::sendModifyBridgeConnectionId(UceDistributor* d, int32_t bridgeId,
                                                      const sConnectionId& connection)
{
    if (!gBridge->modifyBridgeConnectionId(d, SilmRunningModel(), bridgeId, connection)) {
        SilmTraceInfo("Unable to send ModifyConnectionId to the Bridge service");
        return 2;
    }
    return 1;
}

int SilmBridgeInterface::sendDeleteBridge(UceDistributor* d, int32_t bridgeId)
{
    if (!gBridge->deleteBridge(d, SilmRunningModel(), bridgeId)) {
        SilmTraceError("Unable to send Delete Req to the Bridge service");
        return 2;
    }
    return 1;
}

int SilmBridgeInterface::sendReleaseBridge(UceDistributor* d, int32_t bridgeId)
{
    const int32_t request[3] = {4, SilmRunningModel(), bridgeId};
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEBridgeReq);
    ev->set_owner_model_id(BRIDGE_model_id);
    ev->write_data(0, request, sizeof request);
    return ev.raise_event_on_distr(d) == 0 ? 1 : 2;
}

int SilmCShellInterface::sendStartInterceptingMedia(UceDistributor* d, uint32_t options)
{
    return cshUtility::StartInterceptingMedia(d, SilmRunningModel(), options) != 0 ? 1 : 2;
}

int SilmCShellInterface::sendStopInterceptingMedia(UceDistributor* d, uint32_t options)
{
    return cshUtility::StopInterceptingMedia(d, SilmRunningModel(), options) != 0 ? 1 : 2;
}
}  // namespace silmService
