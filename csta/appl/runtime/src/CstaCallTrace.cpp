// The subscriber call trace of the message in hand, the related-context
// look-ups and the name tables of traces.
#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaXml.h"
#include "CtigateSequence.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "VytCom.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Finds the call trace id for the message in hand and keeps it, with the detail flag, in
// OpRttCstaCallTrid and OpRttDetailedTraceFlag. The UpdateCallTraceId overloads draw on what their
// message offers: a combined id, device numbers, or the numbers of the stored call context it
// belongs to. An id of 0 means none yet, and the later sources are asked only while it is 0. The
// other functions search a call's related contexts by state or flags, and turn numeric values into
// names for trace lines.
constexpr int32_t TAG_MAKE_CALL = 1813;
constexpr int32_t TAG_CONSULTATION_CALL = 1778;
// The two fields adjoin: 33 bytes of device number from 40 to 72, then 5 bytes of invoke id from
// 73 to 77.
constexpr int32_t UACSTA_OLD_MSG_DN_AT = 40;
constexpr int32_t UACSTA_OLD_MSG_INVOKE_AT = 73;

// The element that names a call-control service's connection: the sequence
// stage's table, and ClearCall, which names its call by a connection too.
const char* connectionOf(const cElementBase& e)
{
    // An element may have no name, so null is ruled out before the comparison. A null result means
    // that the request names no connection.
    if (e.GetName() != nullptr && std::strcmp(e.GetName(), "ClearCall") == 0)
        return "callToBeCleared";
    return CtigateRequestConnection(&e);
}

std::string withoutSeparators(const std::string& number)
{
    VString v{std::string_view(number)};
    CstaRemoveVisualSeparatorsFromDn(v, false);
    return v.c_str();
}

// One integer carries both the trace id and the detail flag. Both globals are overwritten without
// a check, so callers first make sure that no id is set.
void fromCombined(int32_t combined)
{
    bool detailed = false;
    getCombinedTrcId(combined, &OpRttCstaCallTrid, &detailed);
    OpRttDetailedTraceFlag = detailed;
    CSTA_DET("call trace detailedTraceFlag:%s, callTraceId:%d", detailed ? "TRUE" : "FALSE", OpRttCstaCallTrid);
}

// Goes from a context id to the two numbers of the stored call. An empty id or a context that
// cannot be read leaves the trace globals alone.
void fromContext(const char* ctxId, bool force)
{
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (ctxId[0] != '\0' && cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) == 0)
        UpdateCallTraceId(ctx.m_callingDeviceDN, ctx.m_calledDeviceDN, force);
}

// The first of the device's other contexts at the context's one-number
// device and contact address that matches, read in place; with indexedBits
// (flags the store keeps its contexts by) the first with all those bits,
// from the store's flagged contexts of the device. searched: the context
// was there and its related contexts were looked at.
template <class Match>
std::string relatedContext(const char* name, const char* callContextId, Match match, int32_t indexedBits = 0,
                           bool* searched = nullptr)
{
    // An empty result can mean a missing context or no match; searched tells them apart, as it is
    // set only once the context has been read.
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (callContextId == nullptr || *callContextId == '\0')
    {
        CSTA_DET("%scontext ID not exists event", name);
        return std::string();
    }
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(callContextId, ctx) != 0)
    {
        CSTA_DET("%scontext ID %s not found in context list", name, callContextId);
        return std::string();
    }
    if (searched != nullptr)
        *searched = true;
    // On this path match is not called, so a caller that passes indexedBits must give a match that
    // tests for the same bits.
    if (indexedBits != 0)
    {
        std::vector<std::string> ids;
        cCstaCallContext::getOtherCallRecordsFlagged(&ctx, indexedBits, cCstaCallContext::OTHERS_AT_CONTACT, ids, 1);
        return ids.empty() ? std::string() : ids.front();
    }
    std::string found;
    // The visited context is read in place, so its id is copied out. The returned value becomes
    // true with the first match, which ends the visit.
    cCstaCallContext::visitOtherCallRecords(&ctx, false, [&](const cCstaCallContext& o) {
        if (match(o))
            found = o.m_cstaCtxId;
        return !found.empty();
    });
    return found;
}
} // namespace

// Asks the call trace about d1, and about d2 only while the id is still 0. Without force it
// returns early if an id is set or no trace is active. Force skips both tests, so d1 is then asked
// about even when an id is already there. Null and empty numbers are passed over.
void UpdateCallTraceId(const char* d1, const char* d2, bool force)
{
    if (!force)
    {
        if (OpRttCstaCallTrid != 0)
            return;
        bool active = false;
        OpRttCallTraceReadActiveState(&active);
        if (!active)
        {
            CSTA_DET("Call trace not active");
            return;
        }
    }
    // Starts from the current flag, so that two empty numbers leave it unchanged.
    bool detailed = OpRttDetailedTraceFlag;
    if (d1 != nullptr && *d1 != '\0')
        OpRttCallTrace(0, d1, &OpRttCstaCallTrid, &detailed);
    if (OpRttCstaCallTrid == 0 && d2 != nullptr && *d2 != '\0')
        OpRttCallTrace(0, d2, &OpRttCstaCallTrid, &detailed);
    OpRttDetailedTraceFlag = detailed;
    CSTA_DET("callTraceID: d1:%s, d2:%s, callTraceId:%d", d1 != nullptr ? d1 : "", d2 != nullptr ? d2 : "",
             OpRttCstaCallTrid);
}

void UpdateCallTraceId(const cCstaEventElement& event)
{
    if (OpRttCstaCallTrid == 0)
        fromCombined(event.m_traceId);
}

// Serves two message types. A UCE message carries the combined id in bytes 64 to 67, hence the
// least length of 68; the older uaCSTA message must reach the end of its invoke id, 73 + 5 = 78
// bytes. Shorter messages and other types change nothing.
void UpdateCallTraceId(const VytComMsg_t& msg)
{
    if (OpRttCstaCallTrid != 0 || msg.data == nullptr)
        return;
    const auto* body = static_cast<const unsigned char*>(msg.data);
    if (msg.type == SRS_UCE_MSG_TYPE)
    {
        if (msg.length < 68)
            return;
        int32_t combined = 0;
        std::memcpy(&combined, body + 64, 4);
        fromCombined(combined);
        return;
    }
    // Only the older uaCSTA message names a device; the type is looked at
    // first, so that no other message asks the platform anything.
    if (msg.type != SRS_CTIGATE_MSG_UACSTA || msg.length < UACSTA_OLD_MSG_INVOKE_AT + 5)
        return;
    bool active = false;
    OpRttCallTraceReadActiveState(&active);
    if (!active)
        return;
    // Each buffer is one byte longer than what is copied and starts zeroed, so the text is
    // terminated even when the field is full.
    char dn[34] = {};
    char invokeId[6] = {};
    std::memcpy(dn, body + UACSTA_OLD_MSG_DN_AT, 33);
    std::memcpy(invokeId, body + UACSTA_OLD_MSG_INVOKE_AT, 5);
    char ctxId[17] = {};
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    // Device and invoke id together lead to the call's context, whose two numbers are then tried;
    // without a context the device itself is tried. Force is right here because the id is known to
    // be 0 and the active state was tested just above.
    if (cCstaCallContext::getCstaContextIdForDevice(dn, invokeId, ctxId) &&
        cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) == 0)
        UpdateCallTraceId(ctx.m_callingDeviceDN, ctx.m_calledDeviceDN, true);
    else
        UpdateCallTraceId(dn, "", true);
}

// Works through the sources in order: the two numbers of a MakeCall, the consulted device of a
// consultation, the device of the named connection, and last the numbers of the call context
// behind that connection. After the consulted device and after the connection's device it stops if
// an id is set.
void UpdateCallTraceId(const cElementBase* request)
{
    if (request == nullptr)
        return;
    // With nobody under call trace none of the request's devices gives an
    // id: its devices and call are looked up only for the detail lines that
    // name them, when those are written.
    bool active = false;
    // The work is skipped only if the state was read successfully, no trace is active and detail
    // lines are off. A failed read does not count as inactive.
    if (OpRttCallTraceReadActiveState(&active) == 0 && !active && !CstaTraceOn(CSTA_TRC_DET))
        return;
    const int32_t tag = request->GetTagId();
    const char* connection = connectionOf(*request);
    // Comes before the null test on connection, so a MakeCall is handled whatever connectionOf
    // returned.
    if (tag == TAG_MAKE_CALL)
    {
        std::string calling, called;
        request->GetData("callingDevice", calling);
        request->GetData("calledDirectoryNumber", called);
        // The temporary string lives until the call has returned, so its text stays valid
        // throughout.
        UpdateCallTraceId(calling.c_str(), withoutSeparators(called).c_str(), true);
        return;
    }
    if (connection == nullptr)
        return;
    if (tag == TAG_CONSULTATION_CALL)
    {
        std::string consulted;
        request->GetData("consultedDevice", consulted);
        UpdateCallTraceId(withoutSeparators(consulted).c_str(), "", true);
        if (OpRttCstaCallTrid != 0)
            return;
    }
    std::string device, callId;
    // For ClearCall, the paths read are callToBeCleared/deviceID and callToBeCleared/callID.
    request->GetData(std::string(connection) + "/deviceID", device);
    request->GetData(std::string(connection) + "/callID", callId);
    VString serviceId{std::string_view(device)};
    // The converted id serves twice: for the trace question next and for the context lookup
    // further down.
    CstaGetServiceID(serviceId);
    UpdateCallTraceId(serviceId.c_str(), "", true);
    if (OpRttCstaCallTrid != 0)
        return;
    unsigned char rcid[16] = {};
    cCstaCallContext::reportedCallIdStringToBin(callId.c_str(), rcid);
    const pugi::xml_node deviceNode = request->GetNode(std::string(connection) + "/deviceID");
    // pugixml gives an empty text, not null, for a missing node or attribute, so the first
    // character can be tested directly.
    const char* keyIdText = deviceNode.attribute("keyId").value();
    char keyId[64] = {};
    if (*keyIdText != '\0')
        CstaGetInternationalNumFormat(keyIdText, keyId, nullptr, false, nullptr);
    char ctxId[17] = {};
    // Zero means found. Without force the active state is tested again, which matters because
    // detail tracing alone can bring a request this far.
    if (cCstaCallContext::getCstaCallContextIDFromReportedID(rcid, serviceId.c_str(), ctxId, nullptr,
                                                             keyId[0] != '\0' ? keyId : nullptr, false) == 0)
        fromContext(ctxId, false);
}

std::string getCtxIdAtStateOnDevice(int32_t state, const char* callContextId)
{
    return relatedContext("getCtxIdAtStateOnDevice: ", callContextId,
                          [state](const cCstaCallContext& c) { return c.m_connectionState == state; });
}

std::string getCtxIdWithCCFlagOnDevice(int32_t flags, const char* callContextId)
{
    // The store's index can answer only if every wanted bit is an indexed one. Were the mask 0x0F,
    // flags 0x03 would use the index and 0x13 the visit. Flags of 0 also take the visit, where the
    // first related context matches.
    const bool indexed = flags != 0 && (flags & ~cCstaCallContext::kIndexedFlags) == 0;
    bool searched = false;
    const std::string id = relatedContext(
        "getCtxIdWithCCFlagOnDevice::", callContextId,
        [flags](const cCstaCallContext& c) { return (c.m_flags & flags) == flags; }, indexed ? flags : 0, &searched);
    // A missing context has already been reported by relatedContext, so this line is written only
    // after a real search.
    if (id.empty() && searched)
        CSTA_DET("getCtxIdWithCCFlagOnDevice::cc flag %d not find in related contexts", flags);
    return id;
}

const char* getStateString(int32_t state)
{
    // The position in the table is the state's value, so the order must not change: 3 gives
    // CSTA_CONNECTED, while -1 and 10 give an empty text.
    static const char* const names[] = {"CSTA_NULL",  "CSTA_INITIATED", "CSTA_ALERTING", "CSTA_CONNECTED",
                                        "CSTA_FAILED", "CSTA_HOLD",      "CSTA_QUEUED",   "CSTA_OFFERED",
                                        "CSTA_HELDCONNECTED", "CSTA_HOLDONHELD"};
    return state >= 0 && state < static_cast<int32_t>(std::size(names)) ? names[state] : "";
}

const char* getApplicationRequestIdString(int32_t request)
{
    // Indexed by request number as well. The empty entries at 0, 21 and 22 hold their places, so
    // that 23 still gives CSTA_REQ_AREUTHERE.
    static const char* const names[] = {
        "",
        "CSTA_REQ_MAKECALL",
        "CSTA_REQ_CLEARCONNECTION",
        "CSTA_REQ_ANSWERCALL",
        "CSTA_REQ_HOLDCALL",
        "CSTA_REQ_RETRIEVECALL",
        "CSTA_REQ_RECONNECTCALL",
        "CSTA_REQ_ALTERNATECALL",
        "CSTA_REQ_DEFLECT",
        "CSTA_REQ_CONSULTCALL",
        "CSTA_REQ_TRANSFERCALL",
        "CSTA_REQ_CONFERENCECALL",
        "CSTA_REQ_ADD2CONFERENCE",
        "CSTA_REQ_REMOVEFROMCONFERENCE",
        "CSTA_REQ_CHANGECONNECTIONINFORMATION",
        "CSTA_REQ_GENERATEDIGITS",
        "CSTA_REQ_SINGLESTEPTRANSFERCALL",
        "CSTA_REQ_TRANSFERTOVM",
        "CSTA_REQ_CALLBACKCALLRELATED",
        "CSTA_REQ_HOLDCALL_SST",
        "CSTA_REQ_ACCEPTCALL",
        "",
        "",
        "CSTA_REQ_AREUTHERE",
        "CSTA_REQ_ACCEPTCALL_TIMEOUT",
        "CSTA_REQ_DEFLECT_NONMLHG",
        "CSTA_REQ_RECONNECTRETRIEVE",
        "CSTA_REQ_OND_CONSULTCALL",
        "CSTA_REQ_OND_ALTERNATECALL",
        "CSTA_REQ_JOINCALL",
        "CSTA_REQ_OND_RETRIEVECALL",
        "CSTA_REQ_ACCEPTCALL_NO_REOFFER",
        "CSTA_REQ_DEFLECT_NO_REOFFER",
        "CSTA_REQ_DEFLECT_NONMLHG_NO_REOFFER",
        "CSTA_REQ_NO_REOFFER",
        "CSTA_REQ_CALLBACKNONCALLRELATED",
    };
    return request >= 0 && request < static_cast<int32_t>(std::size(names)) ? names[request] : "";
}

const char* MediaSecurityModeString(uint32_t mode)
{
    // Every mode other than 0 and 1 is shown as BestEffortSrtp.
    return mode == 0 ? "RtpOnly" : mode == 1 ? "SrtpOnly" : "BestEffortSrtp";
}

void TraceToolsAssertion(const char* text, const char* file, unsigned line)
{
    // Null texts are replaced because both outputs format them with %s, which needs a real string.
    const char* t = text != nullptr ? text : "";
    const char* f = file != nullptr ? file : "";
    CSTA_ERR("CTIGATE Tools library had an assertion error (%s) from %s:%d", t, f, static_cast<int>(line));
    OpLogReport(__FILE__, __LINE__, 29, 3, 0x6001C, "CTIGATE Tools library had an assertion error (%s) from %s:%d", t, f,
                static_cast<int>(line));
}
