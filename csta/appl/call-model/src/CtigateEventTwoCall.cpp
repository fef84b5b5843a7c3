// Filling an internal event from a request on two calls of one device
// (alternate, reconnect, transfer, conference) or on one call and a new
// destination (single-step transfer): both calls' contexts, the partner
// call-engine context, the devices the handlers and the engine request
// need, and the check that both calls are on the same line of a keyset.
#include "CtigateEvent.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CtigateOutgoing.h"
#include "CtigateRequestFields.h"

#include <cstring>
#include <string>

namespace
{
using ctireq::requestDevice;
using ctireq::serviceId;
using ctireq::sRequestDevice;

// One row ties a request's element name to its event id and to the child elements that hold its
// connections. The handler reads both calls through these names, so requests with the same layout
// can share one parsing path.
struct sTwoCall
{
    // Compared as a whole and with case by twoCallOf, so it must equal the request's element name
    // exactly.
    const char* tag;
    // Selects the branch of the switch in initializeTwoCallRequest.
    int eventId;
    const char* held;     // the request's held (or only) connection
    const char* active;   // its active connection ("" none)
};

// Single-step transfer has only one call, so its "activeCall" element stands in the held column
// and the active column is empty. Code that reads the held values therefore handles the active
// connection for that request.
const sTwoCall g_twoCallRequests[] = {
    {"AlternateCall", EvCstaAlternateRequest, "heldCall", "activeCall"},
    {"ReconnectCall", EvCstaReconnectRequest, "heldCall", "activeCall"},
    {"TransferCall", EvCstaTransferRequest, "heldCall", "activeCall"},
    {"ConferenceCall", EvCstaConferenceRequest, "heldCall", "activeCall"},
    {"SingleStepTransferCall", EvCstaSingleStepTransferRequest, "activeCall", ""},
};

// Linear search over the static table. The result points into that table, so it stays valid and is
// not to be freed; it is null for an element without a name and for a request that is not in the
// table.
const sTwoCall* twoCallOf(const cElementBase& e)
{
    const char* name = e.GetName();
    for (const sTwoCall& r : g_twoCallRequests)
        if (name != nullptr && std::strcmp(name, r.tag) == 0)
            return &r;
    return nullptr;
}

// The pointer belongs to the string passed in, so that string must outlive its use and stay
// unchanged. Turning empty into null matters for key ids: contextOf treats null as "any line",
// whereas an empty text would count as a given key.
const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The context of the device's connection in the call the application named;
// without a key id any line of the device matches.
bool contextOf(const std::string& callId, const std::string& dn, const char* ond, const char* keyId, char (&out)[17])
{
    // The last argument is true just when no key was given, which lifts the restriction to one
    // line. The array reference in the signature makes the compiler insist on a 17-byte buffer.
    return cCstaCallContext::getCstaCallContextIDFromReportedID(callId.c_str(), dn.c_str(), out, ond, keyId,
                                                                keyId == nullptr) == 0;
}

// The call-engine context a CSTA context belongs to (type 55); false when
// it cannot be read.
bool uceContextOf(const char* ctxId, sCommonContextId& out, std::string& alias)
{
    // When this lookup fails, neither out nor alias is touched, so both keep what an earlier call
    // or the event's setup left in them.
    char uce[33] = {};
    if (cCstaCallContext::getUceCallContextId(ctxId, uce, sizeof uce) != 0)
        return false;
    // Cleared first so that the members not assigned here are zero and nothing of a previous id
    // remains.
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.contextName, cCtigateEvent::strToCtx(uce), sizeof out.contextName);
    out.contextType = 55;
    // The alias serves the callers' traces only. The buffer starts zeroed so that it is a
    // terminated text whatever the lookup does.
    char a[16] = {};
    cCstaCallContext::getUceAlias(ctxId, a);
    alias = a;
    return true;
}

// The name is a fixed field that need not be terminated, so the length is bounded at 16 and also
// ends at the first zero byte. An id with a zero byte inside is shown shortened, which is
// acceptable because the result is used only in traces.
std::string ctxName(const sCommonContextId& c)
{
    return std::string(reinterpret_cast<const char*>(c.contextName), strnlen(reinterpret_cast<const char*>(c.contextName), 16));
}

// Type 90 marks an id made from a CSTA context, as 55 marks a call-engine one in uceContextOf. At
// most 15 characters are copied over zeroed memory, and cstaCtxId must not be null.
void setCstaCallContextId(sCommonContextId& out, const char* cstaCtxId)
{
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.contextName, cstaCtxId, strnlen(cstaCtxId, 15));
    out.contextType = 90;
}

// Trace text only: 0 is the A side and every other value reads as the B side.
const char* sideName(int side) { return side == 0 ? "A Side" : "B Side"; }

// Both calls on the same keyset line: the held line's key id against the
// active one, which the found context supplies when the request has none.
bool sameLine(const std::string& heldKey, std::string& activeKey, const char* foundCtxId)
{
    // activeKey is also an output: callers trace the key found here. A key the request did give is
    // compared as sent, without looking at the context. Example: held "5", active "" and a context
    // with key "5" match; held "" with that same context does not.
    if (activeKey.empty())
    {
        char key[33] = {};
        if (cCstaCallContext::getKeyId(foundCtxId, key, sizeof key) == 0 && key[0] != '\0')
            activeKey = key;
    }
    // Two empty keys are equal, so a device without line keys passes the check.
    return heldKey == activeKey;
}

// The status of the lookup is not passed on; side starts at 0, so a lookup that writes nothing
// yields the A side.
int32_t callSideOf(const char* ctxId)
{
    int32_t side = 0;
    cCstaCallContext::getCallSide(ctxId, side);
    return side;
}
} // namespace

// Finds the request in the table, reads its connections, then fills the event in the branch for
// its id. The transfer, conference and single-step branches use m_cstaCtxId without setting it
// first, so it must already name the request's context. On a rejection the members assigned up to
// then keep their new values, so the event must not be used as a complete one.
int cCtigateEvent::initializeTwoCallRequest(tsMessageWrapper& w, const cElementBase& e, bool& known)
{
    const sTwoCall* r = twoCallOf(e);
    // Not one of these requests: OK is returned with known untouched, so the caller has to
    // initialize known and look at it, not just at the return code.
    if (r == nullptr)
        return CTIGATE_INIT_OK;
    // Set before the checks, so a request that is rejected below still counts as recognized.
    known = true;
    // The slash makes the prefix for both fields, for example "heldCall/deviceID" and
    // "heldCall/callID", or "activeCall/deviceID" for a single-step transfer.
    const std::string heldPath = std::string(r->held) + "/";
    const sRequestDevice held = requestDevice(e, heldPath + "deviceID");
    const std::string heldCallId = ctireq::text(e, heldPath + "callID");
    const std::string heldDn = serviceId(held.number);
    sRequestDevice active;
    std::string activeCallId, activeDn;
    // Skipped for the single-step transfer, which leaves the active key, call id and number empty.
    if (r->active[0] != '\0')
    {
        active = requestDevice(e, std::string(r->active) + "/deviceID");
        activeCallId = ctireq::text(e, std::string(r->active) + "/callID");
        activeDn = serviceId(active.number);
    }
    // The active call's line is looked up by its key only for applications
    // with shared bridged appearances.
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(w.m_connHandle);
    std::string alias;

    switch (r->eventId)
    {
    // The held call becomes the event's main call-engine context and the active call its partner.
    case EvCstaAlternateRequest:
    {
        // Runs before the lookups so that the contexts stored below replace whatever it put into
        // the same members.
        initializeFromXMLRequest(w, e, EvCstaAlternateRequest, heldDn.c_str());
        contextOf(heldCallId, heldDn, nullptr, orNull(held.keyId), m_cstaHeldCtxId);
        uceContextOf(m_cstaHeldCtxId, m_uceCallContextId, alias);
        CSTA_DET("[%s:%d], m_cstaHeldCtxId=%s, m_uceCallContextId.contextName=%s, m_uceCallContextId.contextType=%d, "
                 "uceDestination=%s, m_cstaHeldKeyId=%s",
                 m_cstaCtxId, m_seqId, m_cstaHeldCtxId, ctxName(m_uceCallContextId).c_str(),
                 m_uceCallContextId.contextType, alias.c_str(), held.keyId.c_str());
        m_activeDevice.deviceID.setDn(activeDn.c_str());
        if (!contextOf(activeCallId, activeDn, orNull(held.ond), sba ? orNull(active.keyId) : nullptr,
                       m_cstaActiveCtxId))
        {
            CSTA_ERR("Failed to find active call context - Reject request");
            return BAD_CONNECTION;
        }
        // A copy, because sameLine may fill in the key of the context it is given, while
        // active.keyId stays as the application sent it.
        std::string activeKey = active.keyId;
        if (!sameLine(held.keyId, activeKey, m_cstaActiveCtxId))
        {
            CSTA_ERR("Received different DeviceID EXTs HeldKeyId: %s, ActiveKeyId: %s - Reject request",
                     held.keyId.c_str(), activeKey.c_str());
            return BAD_DN;
        }
        uceContextOf(m_cstaActiveCtxId, m_partnerContextId, alias);
        CSTA_DET("[%s:%d], activeCstaCtxID=%s, m_partnerContextId.contextName=%s, m_partnerContextId.contextType=%d, "
                 "uceDestination=%s, m_cstaActiveKeyId=%s",
                 m_cstaCtxId, m_seqId, m_cstaActiveCtxId, ctxName(m_partnerContextId).c_str(),
                 m_partnerContextId.contextType, alias.c_str(), activeKey.c_str());
        CSTA_INF("[%s:%d] cCtigateEvent: Got Alternate request from CSTA appl., activeDevice: %s, heldDevice: %s.  "
                 "CallSide: (%d)%s",
                 m_cstaCtxId, m_seqId, activeDn.c_str(), heldDn.c_str(), m_callSide, sideName(m_callSide));
        return CTIGATE_INIT_OK;
    }
    // The reverse of alternate as far as the partner goes: here the held call is the partner
    // context. The held context id stays in a local buffer and is not stored in the event by this
    // branch.
    case EvCstaReconnectRequest:
    {
        initializeFromXMLRequest(w, e, EvCstaReconnectRequest, heldDn.c_str());
        CSTA_DET("[%s:%d], activeCallID=%s, heldCallID=%s from application request", m_cstaCtxId, m_seqId,
                 activeCallId.c_str(), heldCallId.c_str());
        char heldCtx[17] = {};
        if (!contextOf(heldCallId, heldDn, orNull(held.ond), sba ? orNull(active.keyId) : nullptr, heldCtx))
        {
            CSTA_ERR("Failed to find held call context - Reject request");
            return BAD_CONNECTION;
        }
        std::string activeKey = active.keyId;
        // The context found is the held one, so a missing active key is taken from the held call's
        // line. With held key "3" and active key "4", an application without shared bridged
        // appearances gets past the lookup, which ignores keys, and is rejected here with BAD_DN.
        if (!sameLine(held.keyId, activeKey, heldCtx))
        {
            CSTA_ERR("Received different DeviceID EXTs ActiveKeyId: %s, HeldKeyId: %s - Reject request",
                     activeKey.c_str(), held.keyId.c_str());
            return BAD_DN;
        }
        // An unreadable partner does not reject the request; it is only traced, and
        // m_partnerContextId stays as it was.
        if (uceContextOf(heldCtx, m_partnerContextId, alias))
            CSTA_DET("[%s:%d], cstaActiveCtxID=%s, m_partnerContextId.contextName=%s, m_partnerContextId.contextType=%d,"
                     " uceDestination=%s, m_cstaActiveKeyId=%s, m_cstaHeldKeyId=%s",
                     m_cstaCtxId, m_seqId, heldCtx, ctxName(m_partnerContextId).c_str(), m_partnerContextId.contextType,
                     alias.c_str(), activeKey.c_str(), held.keyId.c_str());
        else
            CSTA_INF("getUceCallContextId (ctxId=%s) returned error %d", heldCallId.c_str(), -1);
        return CTIGATE_INIT_OK;
    }
    case EvCstaTransferRequest:
    case EvCstaConferenceRequest:
    {
        // Both requests share the parsing and the line check. The flag picks the trace name and
        // lets only a conference reach the part below that handles a request on the active call's
        // own context.
        const bool conference = r->eventId == EvCstaConferenceRequest;
        const char* name = conference ? "ConferenceCall" : "TransferCall";
        m_eventId = r->eventId;
        // Only the address is kept, so the caller's element must live as long as the event reads
        // it.
        m_pElement = &e;
        m_sourceKind = CTIGATE_SOURCE_REQUEST;
        m_activeDevice.deviceID.setDn(activeDn.c_str());
        // The held connection's key is used for the active device. The check further down rejects
        // the request if the two calls turn out to be on different lines.
        ctireq::setKey(m_activeDevice, held.keyId);
        CstaCopyText(m_invokeId, sizeof m_invokeId, w.m_invokeId);
        m_connHdl = w.m_connHandle;
        // Stores the application's connection with the context the request came on; if the request
        // moves to another context below, this has to be repeated there.
        cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
        contextOf(heldCallId, heldDn, nullptr, orNull(held.keyId), m_cstaHeldCtxId);
        if (!contextOf(activeCallId, activeDn, nullptr, sba ? orNull(active.keyId) : nullptr, m_cstaActiveCtxId))
        {
            CSTA_ERR("Failed to find active call context - Reject request");
            return BAD_CONNECTION;
        }
        std::string activeKey = active.keyId;
        if (!sameLine(held.keyId, activeKey, m_cstaActiveCtxId))
        {
            CSTA_ERR("Received different DeviceID EXTs HeldKeyId: %s, ActiveKeyId: %s - Reject request",
                     held.keyId.c_str(), activeKey.c_str());
            return BAD_DN;
        }
        setCstaCallContextId(m_cstaCallContextId, m_cstaCtxId);
        // A transfer always enters here. A conference does so only when the request's context
        // differs from the active call's, for example context H with active context A; with A and
        // A it goes on to the flag checks below.
        if (!conference || std::strcmp(m_cstaCtxId, m_cstaActiveCtxId) != 0)
        {
            // Two calls: the held call is the one the engine acts on.
            uceContextOf(m_cstaHeldCtxId, m_uceCallContextId, alias);
            CSTA_DET("[%s:%d], %s, m_cstaHeldCtxId=%s, m_uceCallContextId.contextName=%s, "
                     "m_uceCallContextId.contextType=%d, uceDestination=%s",
                     m_cstaCtxId, m_seqId, name, m_cstaHeldCtxId, ctxName(m_uceCallContextId).c_str(),
                     m_uceCallContextId.contextType, alias.c_str());
            cCstaCallContext heldCtx, activeCtx;
            cCstaCallContext::getCstaCallContextFromSharedMemory(m_cstaHeldCtxId, heldCtx);
            cCstaCallContext::getCstaCallContextFromSharedMemory(m_cstaActiveCtxId, activeCtx);
            m_callingDevice.deviceID.setDn(heldCtx.m_callingDeviceDN);
            m_calledDevice.deviceID.setDn(heldCtx.m_calledDeviceDN);
            // D1 is the requesting device and D2 is whichever end of the held call is not D1. With
            // device 100 and a held call from 100 to 200, the calling number equals D1, so D2
            // becomes 200.
            m_D1.deviceID.setDn(heldDn.c_str());
            // The held call's other party.
            m_D2 = std::strcmp(m_callingDevice.deviceID.m_dn, m_D1.deviceID.m_dn) != 0 ? m_callingDevice
                                                                                        : m_calledDevice;
            // The side comes from the active call, although the held call supplies the main
            // context.
            m_callSide = activeCtx.m_callSide;
            // The active call's other party.
            sCstaDeviceInfo activeCalling{}, activeCalled{};
            activeCalling.deviceID.setDn(activeCtx.m_callingDeviceDN);
            activeCalled.deviceID.setDn(activeCtx.m_calledDeviceDN);
            // Same choice for the active call: with 300 calling device 100, the calling number
            // differs from 100, so D3 is 300. The comparison is on exact text, so both numbers
            // must be in the same format.
            m_D3 = std::strcmp(activeCalling.deviceID.m_dn, activeDn.c_str()) != 0 ? activeCalling : activeCalled;
            CSTA_DET("[%s:%d] Held CSTA Ctx ID: %s for D1: %s", m_cstaCtxId, m_seqId, m_cstaHeldCtxId,
                     m_D1.deviceID.m_dn);
            CSTA_DET("[%s:%d] Active CSTA Ctx ID: %s for D1: %s", m_cstaCtxId, m_seqId, m_cstaActiveCtxId,
                     m_D1.deviceID.m_dn);
            uceContextOf(m_cstaActiveCtxId, m_partnerContextId, alias);
            CSTA_DET("[%s:%d], m_cstaActiveCtxId=%s, m_partnerContextId.contextName=%s, "
                     "m_partnerContextId.contextType=%d, uceDestination=%s",
                     m_cstaCtxId, m_seqId, m_cstaActiveCtxId, ctxName(m_partnerContextId).c_str(),
                     m_partnerContextId.contextType, alias.c_str());
            CSTA_INF("[%s:%d] cCtigateEvent: Got %s request from CSTA appl. activeDevice: %s, heldDevice: %s.  "
                     "CallSide: (%d)%s, m_D1: %s, m_D2: %s, m_D3: %s.",
                     m_cstaCtxId, m_seqId, name, activeDn.c_str(), heldDn.c_str(), m_callSide, sideName(m_callSide),
                     m_D1.deviceID.m_dn, m_D2.deviceID.m_dn, m_D3.deviceID.m_dn);
            return CTIGATE_INIT_OK;
        }
        // The request came on the active call's own context: an add to a
        // conference, or a plain conference of the two calls.
        int32_t activeFlags = 0;
        // The active call's flags decide which call is the main one, so without them the request
        // cannot be set up and is refused.
        if (cCstaCallContext::getCstaFlag(m_cstaActiveCtxId, activeFlags) != 0)
        {
            CSTA_ERR("Could not retrieve the flags from the active context ");
            return CTIGATE_INIT_INVALID_EVENT;
        }
        // Affects only the trace wording; the real difference between the two cases lies in which
        // contexts are assigned.
        bool addToConference = false;
        if ((activeFlags & CCFLAG_LCS_MEMBER) != 0)
        {
            // After an alternate the conference is the held call: the
            // request moves there.
            CSTA_INF("[%s:%d], AddToConf after alternate scenario, m_cstaCtxId changed from activeCtxId=%s to "
                     "heldCtxId=%s",
                     m_cstaCtxId, m_seqId, m_cstaActiveCtxId, m_cstaHeldCtxId);
            // This has to come first, since the id, the connection handle and later the call side
            // are all taken from m_cstaCtxId. With active A and held H, the event ends up on H
            // with A as partner.
            CstaCopyText(m_cstaCtxId, sizeof m_cstaCtxId, m_cstaHeldCtxId);
            setCstaCallContextId(m_cstaCallContextId, m_cstaCtxId);
            cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
            uceContextOf(m_cstaHeldCtxId, m_uceCallContextId, alias);
            uceContextOf(m_cstaActiveCtxId, m_partnerContextId, alias);
            addToConference = true;
        }
        else
        {
            // The roles are the other way round from the branch above: the active call is the main
            // context and the held call the partner.
            uceContextOf(m_cstaActiveCtxId, m_uceCallContextId, alias);
            uceContextOf(m_cstaHeldCtxId, m_partnerContextId, alias);
            int32_t heldFlags = 0;
            // Unreadable held flags are no reason to refuse; the request is then traced as a plain
            // conference.
            if (cCstaCallContext::getCstaFlag(m_cstaHeldCtxId, heldFlags) == 0 && (heldFlags & CCFLAG_LCS_MEMBER) != 0)
            {
                CSTA_INF("[%s:%d], LCS_MEMBER flag set on the held context, AddToConf scenario", m_cstaCtxId,
                         m_seqId);
                addToConference = true;
            }
        }
        CSTA_DET("[%s:%d], activeCtxId=%s, heldCtxId=%s, m_uceCallContextId.contextName=%s, "
                 "m_uceCallContextId.contextType=%d, uceDestination=%s",
                 m_cstaCtxId, m_seqId, m_cstaActiveCtxId, m_cstaHeldCtxId, ctxName(m_uceCallContextId).c_str(),
                 m_uceCallContextId.contextType, alias.c_str());
        // Read after the possible move, so it is the held call's side when the request was moved
        // there.
        m_callSide = callSideOf(m_cstaCtxId);
        // This path sets neither D2 nor D3; only the two-call path above derives the other
        // parties.
        m_D1 = m_activeDevice;
        CSTA_INF("[%s:%d] cCtigateEvent: Got %s request from CSTA appl. activeDevice:ctxId %s:%s heldDevice:ctxId "
                 "%s:%s.  CallSide: (%d)%s, m_D1: %s.",
                 m_cstaCtxId, m_seqId, addToConference ? "Add To Conference" : "Conference", activeDn.c_str(),
                 m_cstaActiveCtxId, heldDn.c_str(), m_cstaHeldCtxId, m_callSide, sideName(m_callSide),
                 m_D1.deviceID.m_dn);
        CSTA_DET("[%s:%d], m_partnerContextId.contextName=%s, m_partnerContextId.contextType=%d, ", m_cstaCtxId,
                 m_seqId, ctxName(m_partnerContextId).c_str(), m_partnerContextId.contextType);
        return CTIGATE_INIT_OK;
    }
    case EvCstaSingleStepTransferRequest:
    {
        // Here the held path names the one call (its active connection).
        m_eventId = r->eventId;
        m_pElement = &e;
        m_sourceKind = CTIGATE_SOURCE_REQUEST;
        m_activeDevice.deviceID.setDn(heldDn.c_str());
        ctireq::setKey(m_activeDevice, held.keyId);
        const sRequestDevice target = requestDevice(e, "transferredTo");
        // A target with an ond value goes through serviceId like the request's own devices; any
        // other is treated as a dialled number and only loses its separators.
        if (!target.ond.empty())
            m_newDestinationDevice.Set(serviceId(target.number));
        else
            m_newDestinationDevice.Set(ctireq::withoutSeparators(target.number));
        // Assigned in either case, so the flag is false when the item is absent or has another
        // value.
        m_transferToVM = CtigateGetPrivateItem(e, "transferTarget") == "transferToVM";
        CstaCopyText(m_invokeId, sizeof m_invokeId, w.m_invokeId);
        m_connHdl = w.m_connHandle;
        cCstaCallContext::setConnHdl(m_cstaCtxId, m_connHdl);
        // The only call is stored as the active one, although its values were read through the
        // held path.
        contextOf(heldCallId, heldDn, nullptr, orNull(held.keyId), m_cstaActiveCtxId);
        setCstaCallContextId(m_cstaCallContextId, m_cstaCtxId);
        uceContextOf(m_cstaActiveCtxId, m_uceCallContextId, alias);
        CSTA_DET("[%s:%d], %s, m_cstaActiveCtxId=%s, m_uceCallContextId.contextName=%s, "
                 "m_uceCallContextId.contextType=%d, uceDestination=%s",
                 m_cstaCtxId, m_seqId, "SingleStepTransferCall", m_cstaActiveCtxId, ctxName(m_uceCallContextId).c_str(),
                 m_uceCallContextId.contextType, alias.c_str());
        cCstaCallContext activeCtx;
        cCstaCallContext::getCstaCallContextFromSharedMemory(m_cstaActiveCtxId, activeCtx);
        m_callingDevice.deviceID.setDn(activeCtx.m_callingDeviceDN);
        m_calledDevice.deviceID.setDn(activeCtx.m_calledDeviceDN);
        m_callSide = callSideOf(m_cstaCtxId);
        m_D1 = m_activeDevice;
        m_D2 = std::strcmp(m_callingDevice.deviceID.m_dn, m_D1.deviceID.m_dn) != 0 ? m_callingDevice : m_calledDevice;
        // Reset as a whole before the number is set, so that no other field of an earlier D3
        // survives.
        m_D3 = sCstaDeviceInfo{};
        m_D3.deviceID.setDn(m_newDestinationDevice.c_str());
        CSTA_DET("[%s:%d] Active CSTA Ctx ID: %s for D1: %s", m_cstaCtxId, m_seqId, m_cstaActiveCtxId,
                 m_D1.deviceID.m_dn);
        // With a single call there is no second context, so the partner is a copy of the main one.
        // It must follow the lookup that fills m_uceCallContextId.
        m_partnerContextId = m_uceCallContextId;
        CSTA_DET("[%s:%d], activeCstaCtxID=%s, m_partnerContextId.contextName=%s, m_partnerContextId.contextType=%d, "
                 "uceDestination=%s",
                 m_cstaCtxId, m_seqId, m_cstaActiveCtxId, ctxName(m_partnerContextId).c_str(),
                 m_partnerContextId.contextType, alias.c_str());
        CSTA_DET("[%s:%d] cCtigateEvent: Got %s request from CSTA appl. activeDevice: %s.  CallSide: (%d)%s, m_D1: %s, "
                 "m_D2: %s, m_D3: %s.",
                 m_cstaCtxId, m_seqId, "SingleStepTransferCall", heldDn.c_str(), m_callSide, sideName(m_callSide),
                 m_D1.deviceID.m_dn, m_D2.deviceID.m_dn, m_D3.deviceID.m_dn);
        return CTIGATE_INIT_OK;
    }
    // Each event id in the table has its own case. A row added without one would end here and be
    // reported as known and OK with none of its members filled.
    default:
        return CTIGATE_INIT_OK;
    }
}
