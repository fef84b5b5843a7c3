// Sending a silent-monitoring message to another call context (platform
// message 0x1000064 to the alias of the engine that holds it) or raising it
// on this engine; taking a received one. A received message is taken only
// from an engine of this node or of its partner (exact aliases): any other
// sender is traced and refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SilmMessages.h"
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceGlobals.h"

class UceDistributor;
class UceEvent;

namespace silmService
{
// The bit a silent-monitoring service sets in a raised information's set of
// services that have processed it (data offset 32): 0x4000 for 197, 0x8000
// for 198, 0x80 for 223 and 244, none for the others.
uint64_t SilmProcessedServiceBit(uceModelID_t model);

// Raises a multi-way call information on the local engine for `dest`: model
// 0 is the A side (model 1; event 25 with `flag`, else 26), model 1 the B side
// (model 2; event 26 with `flag`, else 25), any other model owns event 25.
// The running service's bit is set in the data first. 1 raised, 2 refused.
eSilmRc SilmSendMWCIEvent(uceModelID_t dest, const sUceMWCInfo& data, UceDistributor* distributor, bool flag);

// The data area of the multi-way call information being handled (an aligned
// copy of the event's bytes, valid until the next call) and its received
// size; null when the event carries none or its sender is no engine of this
// node or of the partner (traced).
const sUceMWCInfo* SilmGetMWCInfoData(const UceEvent* event, size_t& size);
// Whether the message being handled comes from an engine (exact alias) or
// from the signalling manager of one of the current call's legs (a phone's
// toggle key); a message raised in this process counts as the engine's own.
bool SilmIsMwciSenderAccepted();

class SilmMWCIInterface
{
public:
    template <class T>
    static eSilmRc send(T& message);
    // Raises the message as it stands (its source block not stamped) for its
    // destination model; always 1.
    template <class T>
    static eSilmRc raise(T& message, UceDistributor* distributor, bool flag);

    static eSilmRc buildAndSendMonitorResp(int32_t code, uceModelID_t agentModel, const sSilmSendRecvInfo& dest);
    static eSilmRc buildAndSendMonitorResp(int32_t code, const sSilmSendRecvInfo& dest);
    static eSilmRc buildAndSendCirquitInfoReq(uceModelID_t requestor, const sSilmSendRecvInfo& dest);
    static eSilmRc buildAndSendCirquitInfoResp(bool success, const sSilmMediaServerInfo& ms,
                                               const sSilmSendRecvInfo& dest);
    static eSilmRc buildAndSendBeginConfReq(int32_t monitorType, uceModelID_t model, const sCommonContextId& ctx,
                                            const char* alias, const sSilmSubDnInfo& target);
    // The same to the engine that holds `ctx` (its alias read from the stored
    // call); 2 when the call is not stored.
    static eSilmRc buildAndSendBeginConfReq(int32_t monitorType, uceModelID_t model, const sCommonContextId& ctx,
                                            const sSilmSubDnInfo& target);
    static eSilmRc buildAndSendBargeInReqtoScc(const sCommonContextId& ctx, const sAliasName& alias, int32_t type,
                                               uceModelID_t targetSide, const cMsgSubDn& targetDn,
                                               const sCommonContextId& cstaCallId, const sMwciToggleKey* toggle,
                                               uceModelID_t requester = 0);
    static eSilmRc buildAndSendNotification(int32_t type, int32_t monitorType, const sSilmSendRecvInfo& dest,
                                            int32_t security);
    static eSilmRc buildAndSendResume(const sSilmMediaServerInfo& ms, const sSilmContactInfo& contact,
                                      const sSilmSendRecvInfo& dest, const sCommonContextId& cstaCallId,
                                      int32_t security, const cMsgSubDn& primeDn, bool newCall);
    static eSilmRc buildAndSendWhisperReq(const sSilmSendRecvInfo& dest);
    static eSilmRc buildAndSendMWCInfoSpe(int32_t security, int32_t speType, uceModelID_t side,
                                          UceDistributor* distributor);

    // The send of a filled 7,488-byte message to the destination's alias
    // (its call already found): 1 sent, 2 not.
    static eSilmRc sendBuffer(cUceMultiWayCallInfo& buffer, const sSilmMsgDestination& dest);
};

template <class T>
eSilmRc SilmMWCIInterface::send(T& message)
{
    // A destination call that no longer exists gets nothing: the message is
    // neither stamped nor mapped for it.
    const sSilmMsgDestination& dest = message.getDestination();
    if (!SilmIsContextValid(dest.m_context)) return SILM_RC_FAILURE;
    cUceMultiWayCallInfo buffer;  // zero-filled, type 25
    buffer.m_sourceContext = UceCurrCtxname;
    buffer.m_destContext = dest.m_context;
    std::memcpy(buffer.m_sourceAliasName.aliasName, My_alias_with_backup, sizeof buffer.m_sourceAliasName.aliasName);
    buffer.m_callSide = dest.m_model;
    if (message.mapTo(&buffer.m_info) != 4) {
        SilmTraceError("SilmInterface::Unable to map the MWCI message.");
        return SILM_RC_FAILURE;
    }
    buffer.m_info.m_multiWayCallInfoType = message.getMwciType();
    buffer.m_svcInitRequest = message.getSvcInitRequest();
    return sendBuffer(buffer, dest);
}

template <class T>
eSilmRc SilmMWCIInterface::raise(T& message, UceDistributor* distributor, bool flag)
{
    const uceModelID_t dest = message.getDestination().m_model;
    // A refused event goes unnoticed here (the raise traces it): the
    // waiting models' response timers cover it.
    SilmSendMWCIEvent(dest, message.getrawData(), distributor, flag);
    SilmTraceInfo("SilmMWCIInterface::Raised MWCI event to side(%d)", static_cast<int>(dest));
    return SILM_RC_SUCCESS;
}
}  // namespace silmService
