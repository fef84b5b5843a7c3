// Bridged calls of a line appearance: two devices of the line share one
// call. The line counts and finds its bridged calls, decides whether a new
// INVITE meets a busy line, hands the line over when a bridged party leaves
// and releases the plain call a leaving party left behind.
#include "sipLineApp.h"

#include "sipContextInfo.h"
#include "sipDialogMsg.h"
#include "sipKeysetInfo.h"
#include "sipKeysetLineCall.h"
#include "sipTrace.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// Characters of a host copied into the line's holder.
constexpr std::size_t kHolderHostMax = 127;
// A non-bridged call left by a bridged party is released with these.
constexpr int kNonBridgeReleaseCode = 487;
constexpr int kNonBridgeReleaseCause = 16;

// Host and port of the message's top Contact (port 0 when it names none).
void topContactOf(cSip& msg, std::string& host, int& port)
{
    const sipdlg::sUriParts contact = sipdlg::uriParts(sipdlg::topContact(msg));
    host = contact.host;
    port = static_cast<int>(contact.port);
}

// The call's device becomes the line's holder.
void makeHolder(cSipLineApp& line, const cSipKeysetLineCall& call)
{
    // The whole field is zeroed first because memcpy brings no terminator of its own, and a
    // shorter new host would otherwise keep the tail of the old one.
    std::memset(line.m_in_use_ip_address, 0, sizeof line.m_in_use_ip_address);
    std::memcpy(line.m_in_use_ip_address, call.m_in_use_ip_addr, ::strnlen(call.m_in_use_ip_addr, kHolderHostMax));
    line.m_in_use_ip_port = call.m_in_use_ip_port;
}
} // namespace

// The result goes straight into "%s" of a trace, so a value outside the four roles yields
// "INVALID" rather than a null pointer.
const char* bridgePartyName(int32_t party)
{
    switch (party)
    {
    case BridgingNone:
        return "BridgingNone";
    case BridgingParty:
        return "BridgingParty";
    case BridgedOnParty:
        return "BridgedOnParty";
    case BridgedParty:
        return "BridgedParty";
    default:
        return "INVALID";
    }
}

// Counts calls, not lines: a call counts when its role is anything but BridgingNone, so
// BridgedParty counts as well. List entries whose call cannot be found are left out, which can
// make the result smaller than m_callCount.
int cSipLineApp::numLinesInvolvedInBridging() const
{
    int n = 0;
    for (int i = 0; i < m_callCount; ++i)
        if (const cSipKeysetLineCall* c = lineCallAt(i); c != nullptr && c->m_bridgeParty != BridgingNone)
            ++n;
    SIP_TRACE(SIP_TRC_DETAIL, "The numLinesInvolvedInBridging = %d", n);
    return n;
}

// Just the role marks go. The holder stays and no watcher is told, so a caller that still needs a
// mark, to pick the new holder for example, must do that first.
void cSipLineApp::clearBridgingOnAllLines()
{
    for (int i = 0; i < m_callCount; ++i)
        if (cSipKeysetLineCall* c = lineCallAt(i))
            c->m_bridgeParty = BridgingNone;
}

// Host, port and role must all fit, and the first such call in list order is returned.
// BridgedParty is not accepted here although numLinesInvolvedInBridging counts it.
cSipKeysetLineCall* cSipLineApp::getCallInvolvedInBridge(const char* host, int port) const
{
    if (host == nullptr)
        return nullptr;
    for (int i = 0; i < m_callCount; ++i)
    {
        cSipKeysetLineCall* c = lineCallAt(i);
        // A call that names no device yet is skipped before the comparison, so an empty host
        // cannot match it.
        if (c == nullptr || c->m_in_use_ip_addr[0] == '\0' || !c->isKeysetInUseIpAddress(host))
            continue;
        if ((c->m_bridgeParty == BridgingParty || c->m_bridgeParty == BridgedOnParty) && c->m_in_use_ip_port == port)
            return c;
    }
    return nullptr;
}

cSipKeysetLineCall* cSipLineApp::getCallInvolvedInBridge(cSip& msg) const
{
    std::string host;
    int port = 0;
    topContactOf(msg, host, port);
    return getCallInvolvedInBridge(host.c_str(), port);
}

// Decides but sends nothing: true means the line is busy for this device. A line without a holder,
// a null host and the holder itself give false. Example: device A holds the line and device B
// calls in; the result is true, unless a call of B with the same port is marked BridgingParty or
// BridgedOnParty.
bool cSipLineApp::send486BusyHere(const char* host, int port) const
{
    if (m_in_use_ip_address[0] == '\0' || host == nullptr || lineMatchesInUseAddrPort(host, port))
        return false;
    if (getCallInvolvedInBridge(host, port) != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "(%s) Line is owned by another device, but bridging active (m_in_use_ip_address %s "
                  "m_in_use_ip_port %d)",
                  getKey(), m_in_use_ip_address, m_in_use_ip_port);
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s)  m_in_use_ip_address %s m_in_use_ip_port %d hostname %s topContactPort %d", getKey(),
              m_in_use_ip_address, m_in_use_ip_port, host, port);
    return true;
}

// The asking device is taken from the message's top Contact, so a request without a port there is
// compared with port 0.
bool cSipLineApp::send486BusyHere(cSip& msg) const
{
    std::string host;
    int port = 0;
    topContactOf(msg, host, port);
    return send486BusyHere(host.c_str(), port);
}

bool cSipLineApp::isLineBeingRecorded() const
{
    bool recorded = false;
    for (int i = 0; i < m_callCount && !recorded; ++i)
        if (const cSipKeysetLineCall* c = lineCallAt(i); c != nullptr && c->m_recordingCall)
            recorded = true;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) result %s", getKey(), recorded ? "true" : "false");
    return recorded;
}

// Must run while the bridge marks are still set, since the first marked call gives the new holder.
void cSipLineApp::m_in_useUpdateWhenBridgedOnReleases()
{
    for (int i = 0; i < m_callCount; ++i)
    {
        const cSipKeysetLineCall* c = lineCallAt(i);
        if (c != nullptr && c->m_bridgeParty != BridgingNone)
        {
            makeHolder(*this, *c);
            return;
        }
    }
    // Without a marked call the first call of the list becomes the holder, and with no such call
    // either the old holder stays.
    SIP_TRACE(SIP_TRC_ERROR, "m_in_useUpdateWhenBridgedOnReleases didn't find a bridged call in list");
    if (const cSipKeysetLineCall* first = lineCallAt(0))
        makeHolder(*this, *first);
}

// The party is the role of the call that left; removeCall has already taken that call off the
// list, so the counts cover the calls that remain. Example: calls X (BridgedOnParty), Y and Z
// (both BridgingParty). X leaves: two remain, Y becomes holder and BridgedOnParty. Y leaves: one
// remains, Z becomes holder, the marks are cleared and Z is reported as active.
void cSipLineApp::handleBridgeRelease(int32_t party)
{
    int start = -1;
    for (int i = 0; i < m_callCount && start < 0; ++i)
        if (const cSipKeysetLineCall* c = lineCallAt(i); c != nullptr && c->m_bridgeParty != BridgingNone)
            start = i;
    if (start < 0)
        return;
    cSipKeysetLineCall* first = lineCallAt(start);
    SIP_CALL_TRACE(SIP_TRC_INFO, m_detailedTrace, m_callTraceId,
                   "(%s) bridgeParty %d CallListFirstEntryBridgeInfo %d BridgingParty=1,BridgedOnParty=2", getKey(),
                   party, first->m_bridgeParty);
    if (numLinesInvolvedInBridging() == 1)
    {
        // The bridge is over: the one call left is an ordinary active call.
        if (party == BridgedOnParty)
            m_in_useUpdateWhenBridgedOnReleases();
        // The marks go after the holder is chosen, as that choice searches for them. The pointer
        // to the remaining call was taken before, so it can still be reported.
        clearBridgingOnAllLines();
        sipSendBridgeReleaseNotifies(KI_STATE_ACTIVE, first);
        return;
    }
    // The opposite role is sought: a leaving bridged-on party needs a successor, while a leaving
    // bridging party changes no holder and the bridged-on call is just notified.
    const int32_t wanted = party == BridgedOnParty ? BridgingParty : BridgedOnParty;
    for (int i = start; i < m_callCount; ++i)
    {
        cSipKeysetLineCall* c = lineCallAt(i);
        if (c == nullptr || c->m_bridgeParty != wanted)
            continue;
        if (party == BridgedOnParty)
        {
            // The first bridging party takes the line over.
            makeHolder(*this, *c);
            c->m_bridgeParty = BridgedOnParty;
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Found BridgingParty. m_in_use_ip_address: %s, m_in_use_ip_port: %d, "
                      "bridgeStatus: %s.",
                      getKey(), m_in_use_ip_address, m_in_use_ip_port, bridgePartyName(c->m_bridgeParty));
        }
        sipSendBridgeReleaseNotifies(KI_STATE_BRIDGED, c);
        // One call is handled and the loop ends, so further bridging parties keep their role.
        return;
    }
}

// The state fields are set before sendNotifies, which takes no arguments and so has to work from
// the call itself.
void cSipLineApp::sipSendBridgeReleaseNotifies(int32_t kiState, cSipKeysetLineCall* call)
{
    if (call == nullptr)
        return;
    call->m_kiState = kiState;
    call->m_kiEvent = KI_EVENT_ANSWER;
    call->m_diState = DI_STATE_CONFIRMED;
    call->m_diDirection = 1;
    call->sendNotifies();
}

void cSipLineApp::sipReleaseAnyAssocNonBridgeCall(const char* host, int32_t port)
{
    // When the bridged calls make up the whole list there is no plain call to look for; an empty
    // list ends here too, as 0 >= 0.
    if (host == nullptr || numLinesInvolvedInBridging() >= m_callCount)
        return;
    for (int i = 0; i < m_callCount; ++i)
    {
        cSipKeysetLineCall* c = lineCallAt(i);
        // Bridged calls and recording calls are passed over, then port and host must both fit,
        // with letter case ignored in the host.
        if (c == nullptr || c->m_bridgeParty != BridgingNone || c->m_recordingCall || c->m_in_use_ip_port != port ||
            strncasecmp(c->m_in_use_ip_addr, host, sizeof c->m_in_use_ip_addr) != 0)
            continue;
        cSipContext* ctx = c->getCallContext();
        SIP_TRACE(SIP_TRC_INFO, "(%s) releasing the non-bridged call %s of %s:%d (context %p)", getKey(), c->getKey(),
                  host, port, static_cast<void*>(ctx));
        if (ctx != nullptr)
            ctx->sipReleaseCall(nullptr, kNonBridgeReleaseCode, 0, kNonBridgeReleaseCause, 0, std::string());
        // At most one call is released per run, and the search ends at the first match even when
        // it has no context to release.
        return;
    }
}

// Just the first bridged-on call is reported. Unlike sipSendBridgeReleaseNotifies this leaves the
// dialog state and direction of the call as they are.
void cSipLineApp::sendNotifiesWithBridgedOnParty(int32_t kiEvent)
{
    for (int i = 0; i < m_callCount; ++i)
    {
        cSipKeysetLineCall* call = lineCallAt(i);
        if (call == nullptr || call->m_bridgeParty != BridgedOnParty)
            continue;
        call->m_kiState = KI_STATE_BRIDGED;
        call->m_kiEvent = kiEvent;
        call->sendNotifies();
        return;
    }
}
