// The engine's service-completion-failure event: a seamless handover (the
// single-step transfer that moves an established call to another device
// without a break) failed after it had started. The application that asked
// for it learns both calls; the new connection's context goes and every
// context of the call leaves its handover phase with fresh services
// permitted.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventServices.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The failed request kinds this event reports: the two seamless handovers.
constexpr int32_t SCF_SEAMLESS_HANDOVER = 41;
constexpr int32_t SCF_SEAMLESS_HANDOVER_AUTO = 42;
// Seamless-handover phases of a context (second flag word).
constexpr int32_t SCF_FLAG2_HANDOVER_TRANSFERRING = 0x2000;
constexpr int32_t SCF_FLAG2_HANDOVER_TRANSFERRED = 0x4000;

int32_t failedRequestOf(const cCtigateEvent& e)
{
    int32_t kind = CTIGATE_NO_REQUEST;
    if (e.m_sourceKind != CTIGATE_SOURCE_UCE_EVENT || e.m_pUceMessage == nullptr ||
        !e.m_pUceMessage->getLongField(CSTA_EV_EL_SERV_COMP_FAIL_REQUEST, CSTA_FIELD_CSTA_REQUEST, kind))
        return CTIGATE_NO_REQUEST;
    return kind;
}

int resultOf(const cCtigateEvent& e)
{
    const int state = State(e.m_localConnectionState);
    if (state != CSTA_CONNECTED)
        return state;
    // A held connection stays held.
    int32_t stored = state;
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, stored) != 0)
        return state;
    return stored;
}

// The failure event to the application that asked for the handover, with
// the new connection's call; the new connection's context then goes.
void reportFailure(cCtigateEvent& e, const sCstaDeviceInfo& primary, const sCstaDeviceInfo& secondary)
{
    cServiceCompletionFailureEvent scf;
    std::unique_ptr<DeviceInSFRFormatWriter> primaryWriter(e.CreateXMLObjectFromDevice(primary, nullptr, true, false));
    scf.AddCall(true, primaryWriter.get(), e.m_cstaReportedCallId, getConnectionStateStr(e.m_localConnectionState));
    if (scf.element() != nullptr)
        scf.element()->SetData("cause", cCtigateEvent::getCauseStr(e.m_cause));

    const char* reporting = e.m_reportingDevice.deviceID.m_dn;
    cCstaCallContext newConnection;
    if (cCstaCallContext::getCstaCtxFromPartnerDevice(reporting, cCtigateEvent::ctxToStr(e.m_partnerContextId),
                                                      reporting, newConnection) != 0)
    {
        CSTA_ERR("CstaHandleServiceCompletionFailure: Not sending SCF.  Could not find partner context for dev=%s "
                 "partnerUceCtx=%s",
                 reporting, cCtigateEvent::ctxToStr(e.m_partnerContextId));
        return;
    }
    char newCallId[33] = {};
    cCstaCallContext::reportedCallIdBinToString(newConnection.m_reportedCallId, newCallId);
    std::unique_ptr<DeviceInSFRFormatWriter> secondaryWriter(
        e.CreateXMLObjectFromDevice(secondary, nullptr, true, false));
    scf.AddCall(false, secondaryWriter.get(), newCallId, getConnectionStateStr(newConnection.m_connectionState));

    cCtigateApplEvent out(reporting, e.m_cstaCtxId, -1);
    out.setCstaEvResponsePtr(scf.release());
    out.setSendOnlyToRequester(newConnection.m_connHdl);
    CtigateSendEventNow(out, &e);
    cCstaCallContext::delCstaCallContextFromSharedMemory(newConnection.m_cstaCtxId);
}

// Every context of the call leaves its handover phase (this node's store
// only) and gets its current services permitted.
void endHandoverPhases(cCtigateEvent& e)
{
    std::vector<cCstaCallContext> calls;
    if (!cCstaCallContext::getCstaCallContextsForReportedCallId(calls, e.m_cstaReportedCallId, nullptr))
    {
        CSTA_INF("CstaHandleServiceCompletionFailure: no calls for transferred device with repCallId %s",
                 e.m_cstaReportedCallId);
        return;
    }
    for (cCstaCallContext& ctx : calls)
    {
        CSTA_DET("CstaHandleServiceCompletionFailure: checking ctxId %s for DN %s with ccflags2=0x%x", ctx.m_cstaCtxId,
                 ctx.m_deviceDN, static_cast<unsigned>(ctx.m_flags2));
        const bool own = std::strcmp(ctx.m_cstaCtxId, e.m_cstaCtxId) == 0;
        int32_t bits = own ? SCF_FLAG2_HANDOVER_TRANSFERRING : SCF_FLAG2_HANDOVER_TRANSFERRED;
        cCstaCallContext::removeCstaFlagAsync(ctx.m_cstaCtxId, bits, true);
        ctx.m_flags2 &= ~bits;
        SendCallInformationForContext(ctx, &e, CTIGATE_ALL_MONITORS, nullptr);
    }
}
} // namespace

int CstaHandleServiceCompletionFailure(cCtigateEvent* event, cCstaCallContext*)
{
    const cCstaFctTrace fct("CstaHandleServiceCompletionFailure");
    cCtigateEvent& e = *event;
    sCstaDeviceInfo primary{};
    sCstaDeviceInfo secondary{};
    e.getEventDevice(CSTA_EV_EL_PRIMARY_CALL_DEVICE, primary);
    e.getEventDevice(CSTA_EV_EL_SECONDARY_CALL_DEVICE, secondary);
    const int32_t failed = failedRequestOf(e);
    if (failed != SCF_SEAMLESS_HANDOVER && failed != SCF_SEAMLESS_HANDOVER_AUTO)
    {
        CSTA_ERR("CstaHandleServiceCompletionFailure: received scf with unsupported request type of %d", failed);
        return resultOf(e);
    }
    reportFailure(e, primary, secondary);
    endHandoverPhases(e);
    // Nothing more goes out after the handler.
    return resultOf(e);
}
