// The engine's offered event: reported to the applications that monitor the
// reporting device (the services permitted of the connection's new state are
// added as the event is sent), with the call's precedence level for the
// automatic handling of offered calls and the count of the device's other
// calls. Set-up, delivered and connection-cleared events have files of their
// own.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateOutgoing.h"

#include <memory>
#include <string>

namespace
{
// Second flag word: the next offered event of the context is not reported
// (its call was answered automatically at the called device), the offered
// device is a keyset appearance, the calling party is known by its call's
// unique id.
constexpr int32_t OF_FLAG2_BLOCK_OFFERED = 0x40;
constexpr int32_t OF_FLAG2_OFFERED_KEYSET = 0x40000;
constexpr int32_t OF_FLAG2_CALLING_UID = 0x800;
// The private element that counts the device's other calls.
constexpr const char* OF_PRIVATE_OTHER_CALLS = "onsCall";

int32_t ofFlags2(const char* ctxId)
{
    int32_t word = 0;
    cCstaCallContext::getCstaFlag(ctxId, word, true);
    return word;
}

void ofRemoveFlag2(const char* ctxId, int32_t bits)
{
    cCstaCallContext::removeCstaFlag(ctxId, bits, true);
}

// The call's precedence level as the engine gives it; -1 without one.
int32_t ofPriority(const cCtigateEvent& e)
{
    int32_t level = -1;
    if (!CtigateFromEngine(e) ||
        !e.m_pUceMessage->getLongField(CSTA_EV_EL_PRECEDENCE_LEVEL, CSTA_FIELD_RESOURCE_PRIORITY, level))
        return -1;
    return level;
}

// The connection the event is about: the connection device the engine
// named, else the reporting device.
const sCstaDeviceInfo& ofConnection(const cCtigateEvent& e)
{
    return e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
}

// The device's calls that are alerting or further on, this context's own
// reoffer (it failed before) not counted: 1 gives an empty marker, more
// give their number.
void ofOtherCalls(cElementBase& element, const cCtigateEvent& e)
{
    const char* dn = e.m_reportingDevice.deviceID.m_dn;
    cCstaCallContext::tDevStates calls;
    cCstaCallContext::getConnectionState(dn, calls, nullptr, nullptr, 0, e.m_cstaCtxId, nullptr);
    CSTA_INF("[%s:%d] CstaHandleOffered: Checking all calls for %s with numCalls=%zu.", e.m_cstaCtxId, e.m_seqId, dn,
             calls.size());
    if (calls.size() < 2)
        return;
    int count = 0;
    for (const auto& call : calls)
        if (call.second >= CSTA_ALERTING)
            ++count;
    int32_t own = CSTA_NULL;
    cCstaCallContext::getConnectionState(e.m_cstaCtxId, own);
    if (own == CSTA_FAILED)
    {
        CSTA_INF("[%s:%d] CstaHandleOffered: Reoffer case, remove one call from count", e.m_cstaCtxId, e.m_seqId);
        --count;
    }
    CSTA_INF("[%s:%d] CstaHandleOffered: Found %d other calls for %s", e.m_cstaCtxId, e.m_seqId, count, dn);
    if (count == 1)
        CtigateSetPrivateItem(element, OF_PRIVATE_OTHER_CALLS, "");
    else if (count > 1)
        CtigateSetPrivateItem(element, OF_PRIVATE_OTHER_CALLS, std::to_string(count).c_str());
}
} // namespace

int CstaHandleOffered(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    int32_t word2 = ofFlags2(e.m_cstaCtxId);
    if ((word2 & OF_FLAG2_BLOCK_OFFERED) != 0)
    {
        // The called device's offered call was answered for it: the caller's
        // own offer of that call is not reported, once.
        CSTA_INF("Not sending OfferedEvent because CCFLAG2_BLOCK_YRVO_OFFERED set in ctx %s", e.m_cstaCtxId);
        ofRemoveFlag2(e.m_cstaCtxId, OF_FLAG2_BLOCK_OFFERED);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, ofPriority(e));
    std::unique_ptr<cElementBase> element;
    if (e.m_eventId != EV_CSTA_OFFERED && e.m_eventId != EV_CSTAB_OFFERED)
        CstaHandleUnexpected(event, context);
    else
        element = CtigateNewEventElement("OfferedEvent");
    if (element != nullptr)
    {
        if ((word2 & OF_FLAG2_OFFERED_KEYSET) != 0)
        {
            ofRemoveFlag2(e.m_cstaCtxId, OF_FLAG2_OFFERED_KEYSET);
            word2 &= ~OF_FLAG2_OFFERED_KEYSET;
        }
        CtigateSetConnection(*element, "offeredConnection", e.m_cstaReportedCallId,
                             CtigateDeviceText(e, ofConnection(e)));
        sCtigateDeviceMarks withUid;
        withUid.withUid = true;
        CtigateMarkDevice(*element, "offeredConnection/deviceID", e, ofConnection(e), withUid);
        sCstaDeviceInfo offered{};
        e.getEventDevice(CSTA_EV_EL_OFFERED_DEVICE, offered);
        CtigateSetShownDevice(*element, "offeredDevice", e, offered);
        CtigateMarkDevice(*element, "offeredDevice/deviceIdentifier", e, offered, withUid);
        if (isOfferedKeyset(offered))
        {
            int32_t keyset = OF_FLAG2_OFFERED_KEYSET;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, keyset, true);
        }
        const bool calledByUid = (word2 & OF_FLAG2_CALLING_UID) != 0;
        CtigateSetShownDevice(*element, "callingDevice", e, e.m_callingDevice);
        CtigateMarkDevice(*element, "callingDevice/deviceIdentifier", e, e.m_callingDevice, withUid);
        CtigateSetShownDevice(*element, "calledDevice", e, e.m_calledDevice);
        sCtigateDeviceMarks called;
        called.withUid = calledByUid;
        CtigateMarkDevice(*element, "calledDevice/deviceIdentifier", e, e.m_calledDevice, called);
        CtigateSetStateAndCause(*element, e.m_localConnectionState, e.m_cause);
        CtigateSetAssociatedDevice(*element, "associatedCallingDevice",
                                   CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLING));
        CtigateSetAssociatedDevice(*element, "associatedCalledDevice", CtigateEngineText(e, CSTA_EV_EL_ASSOCIATED_CALLED),
                                   calledByUid ? "deviceNumber" : nullptr);
        cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_callingDevice).c_str());
        cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_calledDevice).c_str());
        const std::string network = e.getNetworkCalledDevice();
        if (!network.empty())
            element->SetData("networkCalledDevice/deviceIdentifier", network);
        CtigateSetLastRedirection(*element, e);
        if (!calledByUid && e.m_localConnectionState == CSTA_OFFERED)
            ofOtherCalls(*element, e);
        out->setCstaEvResponsePtr(std::move(element));
    }
    e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    return State(e.m_localConnectionState);
}
