// The sequence stage.
#include "CtigateSequence.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSystemManagerT.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateForcedOut.h"
#include "CtigateRequestChecks.h"
#include "CtigateRequestFields.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The one service that newContext() puts among the permitted services of a context it creates.
constexpr unsigned SP_CLEAR_CONNECTION = 69;

// Event kinds that event() treats in a special way; other kinds take the common path.
constexpr int32_t EVENT_KIND_SERVICE_INITIATED = 0;
constexpr int32_t EVENT_KIND_DELIVERED = 3;
constexpr int32_t EVENT_KIND_ESTABLISHED = 4;
constexpr int32_t EVENT_KIND_CONNECTION_CLEARED = 6;
constexpr int32_t EVENT_KIND_DIVERTED = 8;
constexpr int32_t EVENT_KIND_CALL_INFORMATION = 15;
// Preset before the event is read, so that an event without a kind matches none of the special
// cases.
constexpr int32_t EVENT_KIND_NONE = 27;

// Bits of the event's info word. event() tests further bits of the same word as plain numbers.
constexpr int32_t EVINFO_ESTABLISHED = 0x1000;
constexpr int32_t EVINFO_KEYSET_DELIVERED = 0x10000000;
constexpr int32_t EVINFO_LEGACY_NON_SBA = 0x20000000;
constexpr int32_t EVINFO_KEY_UPDATE = 0x2000000;

// Flags of the first word set here.
constexpr int32_t CCFLAG_KEEP_ONS_BINDING = 0x1;
// Tells the two uses of a reserved context apart: with this bit event() makes the reservation the
// context of the new engine call, without it the reservation stands for a call begun at the
// keyset.
constexpr int32_t CCFLAG_RESERVED_UACSTA = 0x8;
constexpr int32_t CCFLAG_RETRIEVE_FROM_QUEUE = 0x800;
constexpr int32_t CCFLAG_DEFLECT_NOT_ALLOWED = 0x400000;
constexpr int32_t CCFLAG_ALLOW_TALK = 0x4000000;
constexpr int32_t CCFLAG_INTRUSION = 0x8000000;
// Bits of the second flag word, to be passed with second = true. The same value means something
// else in the first word: 0x8 there is CCFLAG_RESERVED_UACSTA.
constexpr int32_t CCFLAG2_SELF_CALL_A = 0x8;
constexpr int32_t CCFLAG2_NO_ASSOCIATE_DATA = 0x1000;

// Stands in the place of an engine call id in the search for a device's reserved context, which
// has no engine call yet.
constexpr const char* RESERVED_UCE_CTX = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// Request kinds of a response that accept a call this stage created.
bool acceptsNewCall(int32_t kind)
{
    // For these kinds response() copies the engine's call id and the reported call id into the
    // context the answer is addressed to.
    return kind == 1 || kind == 22 || kind == 27 || kind == 29 || kind == 35;
}

// The engine's answer to a make call ctigate gave up before it came (the
// request timer ended, the application was refused, the context went): a
// call the engine placed is ended there (a forced AreUThere tears it down)
// and its events are not reported as a new call of the device. True when the
// answer was such a late one and nothing more is done with it.
bool endGivenUpCall(const cCstaResponse& r, const char* ctxId)
{
    // The table first: it is empty but under overload, the store is not.
    const std::string device = forcedout::takeGivenUp(ctxId, forcedout::nowMs());
    // Taking the entry also removes it, so a second answer for the same context id goes the normal
    // way.
    if (device.empty())
        return false;
    // A context of that id again is answered as any other.
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    // The entry is already gone here, so the live context is not taken for a given-up one at a
    // later answer either.
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, ctx) == 0)
        return false;
    // Preset to a failure: an answer without a result counts as a refusal. A call was placed only
    // if the result is 0, no result category is present and the source context names the call.
    int32_t result = -1;
    sCommonContextId call{};
    if (!r.getResult(result) || result != 0 || r.hasElement(CSTA_RSP_EL_RESULT_CATEGORY) || !r.getsourceContext(call))
    {
        CSTA_INF("SEQUENCE THREAD: late refusal of the make call of %s given up in context %s: no call to end",
                 device.c_str(), ctxId);
        // The answer is dealt with although there was nothing to end; response() must not process
        // it further for a context that is gone.
        return true;
    }
    char text[33];
    ucectxToStr(call.contextName, text);
    // Noted before the forced AreUThere is sent, so that events arriving during the teardown
    // already find the pair. event() asks with the reporting device's number and the same text
    // form of the call id, so both parts must keep that form. The note stays even if the send
    // fails.
    forcedout::note(device, text, forcedout::nowMs());
    // Stays 0, the A side, when the answer does not name a side.
    int32_t side = 0;
    r.getcallSide(side);
    // One byte more than the 16 copied, so the text is terminated even when the name fills its
    // field. It stays empty when the answer carries no source alias.
    char alias[17] = {};
    if ((r.m_setMask & UCE_CSTA_SET_SOURCE_ALIAS) != 0)
        std::memcpy(alias, r.m_sourceAliasName.aliasName, 16);
    const sAreUThereMsg end =
        cCtigateUceRequest::buildAreUThere(ctxId, text, side, device.c_str(), AREUTHERE_FORCED, false);
    if (cCtigateUceRequest::sendAreUThere(alias, end))
        CSTA_INF("SEQUENCE THREAD: make call of %s given up in context %s was placed late as call %s: ended in %s",
                 device.c_str(), ctxId, text, alias);
    else
        CSTA_ERR("SEQUENCE THREAD: make call of %s given up in context %s was placed late as call %s: its end could "
                 "not be sent to '%s'",
                 device.c_str(), ctxId, text, alias);
    // Also true when the end could not be sent: the context is gone, so the answer has nowhere
    // else to go, and the late events are held back by the note.
    return true;
}

// One row for each request that starts a call. messageHandler() recognises such a request by its
// tag, and newContext() takes the device element, the handling and the trace texts from the row.
struct sStarting
{
    // Compared with the request's element name, including upper and lower case.
    const char* tag;
    const char* device;   // the request's device
    bool keyset;          // JoinCall: a keyset's own number as key id
    const char* trace;
    const char* name;
};
// A further call-starting request needs a row here and, unless the last branch of newContext()
// suits it (key without line flag), a branch of its own there.
const sStarting g_starting[] = {
    {"MakeCall", "callingDevice", false, "SEQUENCE THREAD: CSTATAG_MAKECALL", "CSTA_APPL_MSG_MAKECALL"},
    {"GroupPickupCall", "newDestination", false, "SEQUENCE THREAD: CSTATAG_PARAM_GROUPPICKUPCALL",
     "CSTA_APPL_MSG_PICKUPCALL"},
    {"JoinCall", "joiningDevice", true, "SEQUENCE THREAD: CSTATAG_JOINCALL", "CSTA_APPL_MSG_JOINCALL"},
    {"CallBackNonCallRelated", "orignatingDevice", false, "SEQUENCE THREAD: CSTATAG_CALLBACKNONCALLRELATED",
     "CSTA_APPL_MSG_CALLBACKNONCALLRELATED"},
};

// Gives the row for a request, or null for a missing or nameless element and for requests that
// start no call. newContext() uses the result without a test, so it may only be reached after
// messageHandler() has found a row.
const sStarting* startingOf(const cElementBase* e)
{
    if (e == nullptr || e->GetName() == nullptr)
        return nullptr;
    // The rows are static, so the returned pointer stays valid after the request is gone.
    for (const sStarting& s : g_starting)
        if (std::strcmp(e->GetName(), s.tag) == 0)
            return &s;
    return nullptr;
}

// Call-control requests and the element that names their connection.
struct sConnectionOf
{
    // The element name of the request, and below it the child element that holds the callID and
    // deviceID to search by.
    const char* request;
    const char* connection;
};
// For HoldCall, for example, messageHandler() reads callToBeHeld/callID and callToBeHeld/deviceID.
// Where a request names both a held and an active call, as TransferCall and ConferenceCall do, the
// held call decides which context the request belongs to.
const sConnectionOf g_connections[] = {
    {"AcceptCall", "callToBeAccepted"},     {"AlternateCall", "heldCall"},
    {"AnswerCall", "callToBeAnswered"},     {"AssociateData", "existingCall"},
    {"CallBackCallRelated", "callBackConnection"},
    {"ChangeConnectionInformation", "connection"},
    {"ClearConnection", "connectionToBeCleared"}, {"ConferenceCall", "heldCall"},
    {"ConsultationCall", "existingCall"},   {"DeflectCall", "callToBeDiverted"},
    {"GenerateDigits", "connectionToSendDigits"}, {"HoldCall", "callToBeHeld"},
    {"ReconnectCall", "heldCall"},          {"RetrieveCall", "callToBeRetrieved"},
    {"SingleStepTransferCall", "activeCall"}, {"TransferCall", "heldCall"},
};

// Accepts null, because messageHandler() also asks for messages that carry no parsed element. Null
// as the result means that the request is not tied to a connection by this table.
const char* connectionOf(const cElementBase* e)
{
    if (e == nullptr || e->GetName() == nullptr)
        return nullptr;
    for (const sConnectionOf& c : g_connections)
        if (std::strcmp(e->GetName(), c.request) == 0)
            return c.connection;
    return nullptr;
}

// CstaGetServiceID rewrites its argument in place, so the conversion works on a copy and leaves
// the caller's number as it was.
std::string serviceIdOf(const std::string& number)
{
    VString v{std::string_view(number)};
    CstaGetServiceID(v);
    return v.c_str();
}

// Stores the key and, if asked, marks the line as the device's own or another's. deviceSid must
// already be a service id, since it is compared with the service id of the key: device 1001 with a
// key that converts to 1001 is the primary line, with one that converts to 1002 a secondary line.
// Without a key the context is left unchanged.
void setKeyAndLine(cCstaCallContext& ctx, const std::string& keyId, const std::string& deviceSid, bool lineFlag)
{
    if (keyId.empty())
        return;
    CstaCopyText(ctx.m_keyId, sizeof ctx.m_keyId, keyId.c_str());
    // Call-back requests keep the key but get neither line flag.
    if (!lineFlag)
        return;
    if (serviceIdOf(keyId) == deviceSid)
        ctx.m_flags |= CCFLAG_KEYSET_PRIMARYLINE;
    else
        ctx.m_flags |= CCFLAG_KEYSET_SECONDARYLINE;
}

// Keeps the two places that hold the context id alike, the wrapper and the message's own key. An
// empty id clears both, which makes handOff() choose the system management path.
void writeWrapperContext(cMessage& message, tsMessageWrapper& w, const char* ctxId)
{
    CstaCopyText(w.m_callContextId, sizeof w.m_callContextId, ctxId);
    CstaCopyText(message.m_contextKey, sizeof message.m_contextKey, ctxId);
}

// The copy gives the store call a variable of its own, so callers can pass constants. The last
// argument chooses the flag word: false for the first, true for the second.
void setFlag(const char* ctxId, int32_t bits, bool second)
{
    int32_t b = bits;
    cCstaCallContext::setCstaFlag(ctxId, b, second);
}

// Counterpart of setFlag(), with the same choice of flag word; it takes away the given bits.
void clearFlag(const char* ctxId, int32_t bits, bool second)
{
    int32_t b = bits;
    cCstaCallContext::removeCstaFlag(ctxId, b, second);
}
// At the end of the stage, with flag 0x100 of the extra trace on: the
// context the message now names.
class cFoundContextTrace
{
public:
    // Holds the message by reference and does its work in the destructor. As a local of
    // messageHandler() it therefore covers each return after its declaration, also those where the
    // message was refused or dropped.
    explicit cFoundContextTrace(cMessage& message) : m_message(message) {}
    ~cFoundContextTrace()
    {
        // Tested first, so that the context is not read from the store just for a trace that is
        // off.
        if (!OpRttTstFlag(OpRttCstaTrid2, 0x100))
            return;
        // The stage may have given the message another wrapper.
        const tsMessageWrapper* w = WrapperOf(m_message);
        cCstaCallContext c;
        if (w != nullptr && w->m_callContextId[0] != '\0' &&
            cCstaCallContext::getCstaCallContextFromSharedMemory(w->m_callContextId, c) == 0)
            OpRttPrintf("%s:%05d, CTIGATE: Finished finding call context %s of %s, uce ctx %s\n", __FILE__, __LINE__,
                        c.m_cstaCtxId, c.m_deviceDN, c.m_uceCallContextId);
        else
            OpRttPrintf("%s:%05d, CTIGATE: Finished finding call context: none\n", __FILE__, __LINE__);
    }
    // A copy would trace the same message a second time when it is destroyed.
    cFoundContextTrace(const cFoundContextTrace&) = delete;
    cFoundContextTrace& operator=(const cFoundContextTrace&) = delete;

private:
    // Must outlive this object, because the destructor still reads it.
    cMessage& m_message;
};
} // namespace

// Gives code outside this unit the same table that messageHandler() uses. The text is static; null
// means the request has no entry.
const char* CtigateRequestConnection(const cElementBase* request)
{
    return connectionOf(request);
}

// Sorts messages by what they carry. Requests from applications have a parsed element; responses,
// events and bundles from the engine have none and are told apart by message type. Each branch
// finds or creates the context and writes its id into the message before passing it on, since the
// next stage works from that id.
void cReserveThread::messageHandler(cMessage& message)
{
    tsMessageWrapper* w = WrapperOf(message);
    if (w == nullptr)
        return;
    cCstaFctTrace fct("messageHandler");
    const cFoundContextTrace found(message);
    // Call-starting requests come first: they name no existing connection, so they need a new
    // context and not a search.
    if (w->m_element != nullptr && startingOf(w->m_element.get()) != nullptr)
        newContext(message);
    else if (w->m_element == nullptr && w->m_msgType == UCE_MSGTYPE_CSTA_RESPONSE)
        response(message);
    else if (w->m_element == nullptr && w->m_msgType == UCE_MSGTYPE_CSTA_EVENT)
        event(message);
    else if (w->m_element == nullptr && (w->m_msgType == SRS_CSTA_EVENT_BUNDLE || w->m_msgType == SRS_CSTA_EVENT_CNIM))
        bundle(message);
    else
    {
        // A call-control request names its call by its connection.
        const char* connection = connectionOf(w->m_element.get());
        // A request that already has a context id keeps it. One without an entry in the table goes
        // on to handOff() as it is, and without a context id ends at system management.
        if (connection != nullptr && w->m_callContextId[0] == '\0')
        {
            // For ClearConnection, for example, the paths become connectionToBeCleared/callID and
            // connectionToBeCleared/deviceID; the key is an attribute of the device element.
            std::string callId, device;
            w->m_element->GetData(std::string(connection) + "/callID", callId);
            w->m_element->GetData(std::string(connection) + "/deviceID", device);
            const std::string key =
                w->m_element->GetNode(std::string(connection) + "/deviceID").attribute("keyId").value();
            char ctxId[17] = {};
            // A call id of no call (empty or all zero) names no context,
            // even one whose call the engine has not named yet.
            const bool noCall = callId.find_first_not_of('0') == std::string::npos;
            // The call id "" or "0000" has no character other than '0' and is not looked up, while
            // "00A1" is. The device is searched by its service id, the form in which newContext()
            // stores it, and a missing key is passed as null and not as an empty text.
            if (!noCall && cCstaCallContext::getCstaCallContextIDFromReportedID(callId.c_str(), serviceIdOf(device).c_str(),
                                                                     ctxId, nullptr,
                                                                     key.empty() ? nullptr : key.c_str(), false) == 0)
                writeWrapperContext(message, *w, ctxId);
            else
            {
                // An unknown call goes straight to call processing with an empty context id.
                // handOff() would send it to system management because of that empty id, so the
                // function must return here.
                CSTA_INF("SEQUENCE THREAD: no call context for call %s of %s", callId.c_str(), device.c_str());
                cCtigateCpThread::messageHandler(message);
                return;
            }
        }
        // Reached with a context id, or by requests that name no connection; handOff() tells the
        // two apart.
        handOff(message);
    }
}

// Creates the context for a call-starting request. The order matters: the device is checked, the
// context filled by request type and stored, and only then does the message get the new id. Each
// refusal answers the application itself and returns, so the request goes no further. The caller
// must have made sure that the element is present and has a row in g_starting.
void cReserveThread::newContext(cMessage& message)
{
    tsMessageWrapper& w = *WrapperOf(message);
    cElementBase& e = *w.m_element;
    const sStarting& s = *startingOf(&e);
    CSTA_INF("%s", s.trace);
    cCstaCallContext ctx;
    // The engine has not answered yet, so the context starts out permitting nothing but
    // ClearConnection.
    ctx.m_servicesPermitted = ConvertSPParmListToInt(std::vector<unsigned>{SP_CLEAR_CONNECTION});
    // A call-back request names its originator in either spelling.
    const std::string devicePath =
        std::strcmp(s.tag, "CallBackNonCallRelated") == 0 ? ctireq::callBackOriginatorPath(e) : s.device;
    // Kept as the application wrote it, since the error answers below quote it; the converted form
    // is held apart in sid.
    std::string device;
    e.GetData(devicePath, device);
    const pugi::xml_node node = e.GetNode(devicePath);
    const std::string ond = node.attribute("ond").value();
    // Not const, because a JoinCall of a keyset replaces it with the number worked out below.
    std::string key = node.attribute("keyId").value();

    // Every call-starting request must name a device the application may
    // reach; the check leaves the device as its service id.
    VString checked{std::string_view(device)};
    // Done before anything is stored, so a refused request leaves no context behind.
    if (!deviceBelongsToBGForIPAddress(w.m_connHandle, checked))
    {
        if (CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", w.m_invokeId,
                                                           w.m_connHandle, cstatag::Operation, device.c_str()) != 0)
            CSTA_ERR("Failed to send error to TTUD");
        return;
    }
    // The context holds the device in this form; later call-control requests convert their device
    // the same way before they search.
    const std::string sid = checked.c_str();
    CstaCopyText(ctx.m_deviceDN, sizeof ctx.m_deviceDN, sid.c_str());
    if (std::strcmp(s.tag, "MakeCall") == 0)
    {
        std::string called;
        e.GetData("calledDirectoryNumber", called);
        CstaCopyText(ctx.m_calledDeviceDN, sizeof ctx.m_calledDeviceDN, called.c_str());
        CstaCopyText(ctx.m_originallyDialedOND, sizeof ctx.m_originallyDialedOND, ond.c_str());
        setKeyAndLine(ctx, key, sid, true);
        // The request itself is rewritten too, so that later stages read the same device form as
        // the context holds.
        e.SetData(devicePath, sid);
    }
    else if (std::strcmp(s.tag, "GroupPickupCall") == 0)
    {
        CstaCopyText(ctx.m_originallyDialedOND, sizeof ctx.m_originallyDialedOND, ond.c_str());
        setKeyAndLine(ctx, key, sid, true);
    }
    else if (s.keyset)
    {
        // For a JoinCall the key is not taken from the request: a keyset that gives no one-number
        // device gets its own number as key. In the other cases the context gets no key here.
        if (isKeyset(sid.c_str()) && ond.empty())
        {
            char international[64] = {};
            CstaGetInternationalNumFormat(sid.c_str(), international, nullptr, false, nullptr);
            key = international;
            // Removed before it is added again, because append_attribute does not replace: with
            // two keyId attributes a reader would still get the first, old one.
            e.GetNode(devicePath).remove_attribute("keyId");
            e.GetNode(devicePath).append_attribute("keyId").set_value(key.c_str());
            // The key was made from sid, so the flag follows from comparing the service id of that
            // international number with sid.
            setKeyAndLine(ctx, key, sid, true);
        }
        e.SetData(devicePath, sid);
    }
    else
    {
        // The key alone is stored, without marking the line as primary or secondary.
        setKeyAndLine(ctx, key, sid, false);
        e.SetData(devicePath, sid);
    }
    // Also gives the context its id, which is read from ctx below, so the message cannot be given
    // one any earlier.
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx);
    // This switch only traces. What happens to the request is decided by the two tests after it.
    switch (rc)
    {
    case 0:
        CSTA_INF("SEQUENCE THREAD: %s: CALL CONTEXT: ACCESS_SUCCESS", s.name);
        break;
    case -5:
        CSTA_INF("SEQUENCE THREAD: %s: CALL CONTEXT: INVLID_PARAMETER", s.name);
        break;
    case -4:
        CSTA_INF("SEQUENCE THREAD: %s: CALL CONTEXT: DUPLICATED_KEY", s.name);
        break;
    case -3:
        CSTA_INF("SEQUENCE THREAD: %s: CALL CONTEXT: FAIL_TO_UNLOCK", s.name);
        break;
    default:
        break;
    }
    // -7: stored, not yet established.
    if (rc == -5)
    {
        // The device already has a call-starting request whose call the
        // engine has not named yet.
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceState", w.m_invokeId, w.m_connHandle,
                                                       CTIGATE_ERR_STATE, device.c_str());
        // Nothing is handed on; the device's earlier request and its context stay as they are.
        return;
    }
    // Every code but 0, -5 and -7 ends here, so -4 and -3 are answered as a resource error as
    // well.
    if (rc != 0 && rc != -7)
    {
        // The store is full or refused the context: a resource error, not a
        // wrong call id.
        CstaVytMessage::CstaSendCSTAErrorToApplication("resourceLimitExceeded", w.m_invokeId, w.m_connHandle,
                                                       cstatag::SystemResourceAvailability, device.c_str());
        return;
    }
    // From here on the message belongs to the new context, so handOff() takes it to call
    // processing and not to system management.
    writeWrapperContext(message, w, ctx.m_cstaCtxId);
    handOff(message);
}

// Takes an answer of the engine to the context it is addressed to. Late answers to given-up calls
// are sorted out first; for an accepted new call the engine's ids are stored, and the message is
// then handed on with its payload unchanged.
void cReserveThread::response(cMessage& message)
{
    tsMessageWrapper& w = *WrapperOf(message);
    cCstaResponse r;
    const auto* cursor = static_cast<const uint8_t*>(w.m_payload);
    // A negative length becomes 0; converted directly to the unsigned type it would become a huge
    // size.
    std::size_t remaining = w.m_payloadLength > 0 ? static_cast<std::size_t>(w.m_payloadLength) : 0;
    if (cursor == nullptr || !r.Unflatten(cursor, remaining))
    {
        CSTA_ERR("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_RESPONSE does not read");
        return;
    }
    // The name has 16 bytes without room for an end, so the last byte stays 0. An answer with no
    // destination context leaves the text empty.
    char ctxId[17] = {};
    if ((r.m_setMask & UCE_CSTA_SET_DEST_CONTEXT) != 0)
        std::memcpy(ctxId, r.m_destContext.contextName, 16);
    // Must come before the ids are stored and the message is handed on, because an answer to a
    // given-up call must not reach either step.
    if (ctxId[0] != '\0' && endGivenUpCall(r, ctxId))
        return;
    writeWrapperContext(message, w, ctxId);
    int32_t kind = CTIGATE_NO_REQUEST;
    r.getRequest(kind);
    // Until now the context was known only by its own id. The ids stored here let event() find it
    // by engine call, and later requests by the reported call id. Each is stored only if the
    // answer carries it.
    if (ctxId[0] != '\0' && acceptsNewCall(kind))
    {
        sCommonContextId source{};
        if (r.getsourceContext(source))
        {
            char text[33];
            ucectxToStr(source.contextName, text);
            cCstaCallContext::setUceCallContextId(ctxId, text);
        }
        sReportedCallId callId{};
        if (r.getReportedCallId(callId))
            cCstaCallContext::setCstaReportedCallId(ctxId, callId.m_callId);
        CSTA_DET("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_RESPONSE MakeCall Accepted");
    }
    CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_RESPONSE: CSTA Ctx ID = %s", ctxId);
    // With an empty destination the context id was cleared above, and handOff() gives the answer
    // to system management.
    handOff(message);
}

// Splits a bundle and runs each of its events through the same event() as a single one, in the
// order they stand in the bundle.
void cReserveThread::bundle(cMessage& message)
{
    tsMessageWrapper& w = *WrapperOf(message);
    const auto* cursor = static_cast<const uint8_t*>(w.m_payload);
    std::size_t remaining = w.m_payloadLength > 0 ? static_cast<std::size_t>(w.m_payloadLength) : 0;
    int32_t opening = 0;
    // The head must be read first: it leaves the cursor at the first event. The opening number is
    // used only in the error trace.
    if (cursor == nullptr || !CstaUnflattenBundleHead(cursor, remaining, opening))
    {
        CSTA_ERR("SEQUENCE THREAD: event bundle of %d bytes does not read", w.m_payloadLength);
        return;
    }
    // Each event of the bundle in turn, as a message of its own.
    while (remaining > 0)
    {
        cCstaEventElement ev;
        // Where one event does not read, the start of the next is unknown, so the rest of the
        // bundle is dropped. The events before it have already been processed.
        if (!ev.Unflatten(cursor, remaining))
        {
            CSTA_ERR("SEQUENCE THREAD: event %d of a bundle does not read", opening);
            return;
        }
        // Handed on as read (event() gives it to the call-processing
        // stage): not flattened to be read again. Each event is a message
        // of its own, with its own subscriber call trace.
        OpRttCstaCallTrid = 0;
        OpRttDetailedTraceFlag = false;
        cMessage one;
        // This wrapper gets no payload. The decoded event travels beside it and reaches the next
        // stage through m_decoded.
        auto* ow = new tsMessageWrapper();
        one.SetData(new tsMessageWrapperParameter(ow), sizeof(tsMessageWrapper));
        ow->m_msgType = UCE_MSGTYPE_CSTA_EVENT;
        // All events of a bundle carry the time at which the bundle arrived.
        ow->m_receiveTime = w.m_receiveTime;
        event(one, ev);
    }
}

// Reads a single event and passes it to the overload shared with bundle(). The decoded event is a
// local here and lives until that call returns, which is as long as m_decoded points to it.
void cReserveThread::event(cMessage& message)
{
    tsMessageWrapper& w = *WrapperOf(message);
    cCstaEventElement ev;
    const auto* cursor = static_cast<const uint8_t*>(w.m_payload);
    std::size_t remaining = w.m_payloadLength > 0 ? static_cast<std::size_t>(w.m_payloadLength) : 0;
    if (cursor == nullptr || !ev.Unflatten(cursor, remaining))
    {
        CSTA_ERR("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT does not read");
        return;
    }
    event(message, ev);
}

// Finds the context of an event, step by step: by engine call and device, by reported call id, by
// the call's other contexts for a key, and by a reservation. If none fits, the event is either
// dropped as a late one or gets a new context. The facts it reports are then written to the store
// before call processing sees it, so that stage already reads the updated context.
void cReserveThread::event(cMessage& message, cCstaEventElement& ev)
{
    // Comes first, so that the traces below belong to the right call.
    UpdateCallTraceId(ev);
    tsMessageWrapper& w = *WrapperOf(message);
    int32_t kind = EVENT_KIND_NONE;
    ev.getEvent(kind);
    // Zeroed, so a device the event does not name reads as an empty number in the comparisons
    // below.
    sCstaDeviceInfo reporting{}, called{}, calling{}, redirecting{};
    const bool haveReporting = ev.getReportingDevice(reporting);
    ev.getCalledDevice(called);
    ev.getCallingDevice(calling);
    ev.getLastRedirectingDevice(redirecting);
    char associatedCalled[33] = {}, associatedCalling[33] = {}, ond[33] = {};
    ev.getAssociatedCalledDevice(associatedCalled, sizeof associatedCalled);
    ev.getAssociatedCallingDevice(associatedCalling, sizeof associatedCalling);
    ev.getOriginallyDialedOnd(ond, sizeof ond);
    // The cause is preset to a value of its own, so a missing cause cannot be taken for a given
    // one.
    int32_t media = 0, characteristics = 0, info = 0, cause = CTIGATE_CAUSE_NOT_GIVEN;
    ev.getMediaType(media);
    ev.getCallCharacteristics(characteristics);
    ev.getEventInfo(info);
    ev.getCause(cause);
    sReportedCallId rcid{};
    const bool haveRcid = ev.getReportedCallId(rcid);
    char rcidText[33] = {};
    if (haveRcid)
        cCstaCallContext::reportedCallIdBinToString(rcid.m_callId, rcidText);
    // Stays empty when the event has no source context; the searches below then run with an empty
    // engine call id.
    char uceText[33] = {};
    sCommonContextId source{};
    const bool haveSource = ev.getsourceContext(source);
    if (haveSource)
        ucectxToStr(source.contextName, uceText);
    char alias[17] = {};
    if ((ev.m_setMask & UCE_CSTA_SET_SOURCE_ALIAS) != 0)
        std::memcpy(alias, ev.m_sourceAliasName.aliasName, 16);
    int32_t side = 0;
    ev.getcallSide(side);

    std::string plainDn = reporting.deviceID.m_dn;
    std::string searchDn = plainDn;
    std::string keyId;
    bool secondary = false;
    // uKeyOrUID holds a key only when m_isCstaUID is 0; otherwise the same field holds a user id
    // and must not be read as a line.
    if (haveReporting && reporting.m_isCstaUID == 0 && reporting.uKeyOrUID.primeDn[0] != '\0')
    {
        keyId = std::string(uceGetText(reporting.uKeyOrUID.primeDn, 32));
        CSTA_DET("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: KeyID=%s present on the reporting device", keyId.c_str());
        std::string fqn(uceGetText(reporting.FQN, sizeof reporting.FQN));
        // Without a full number the reporting number is brought into international form, because
        // the comparison with the key is one of plain text and needs both in the same format.
        if (fqn.empty())
        {
            char international[64] = {};
            CstaGetInternationalNumFormat(plainDn.c_str(), international, nullptr, false, nullptr);
            fqn = international;
        }
        // The key names the line. If it is the device's own number the event is for its primary
        // line, otherwise for another's line that appears on the device.
        if (keyId != fqn)
        {
            secondary = true;
            CSTA_INF("SEQUENCE THREAD: Set isSecondaryLine to true");
        }
    }
    // Points into keyId, which must therefore stay unchanged to the end of the function; null
    // means the event has no key.
    const char* key = keyId.empty() ? nullptr : keyId.c_str();
    const std::string callingDn = calling.deviceID.m_dn, calledDn = called.deviceID.m_dn;
    // A party given by user id is kept out of the self-call test, which compares numbers.
    const bool callingUid = calling.m_isCstaUID != 0 && calling.uKeyOrUID.primeDn[0] != '\0';
    const bool calledUid = called.m_isCstaUID != 0 && called.uKeyOrUID.primeDn[0] != '\0';
    const bool legacy = (kind == EVENT_KIND_ESTABLISHED || kind == EVENT_KIND_DIVERTED) &&
                        (info & EVINFO_LEGACY_NON_SBA) != 0;
    if (legacy)
        CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: Set legacyEventForNonSBA to true");
    CSTA_INF("Searching CallContext with ReportingDevice=%s UCECallContext=%s side=%s keyId=%s", plainDn.c_str(),
             uceText, side == 0 ? "A-SIDE" : "B-SIDE", keyId.c_str());

    char found[17] = {};
    bool have = false;
    // True for the B side of a call from a device to itself, when calling, called and reporting
    // number are all 1001, for example. A redirection back to the called device counts as well,
    // except for legacy events. The A side of the same call does not match and is searched by the
    // plain number.
    const bool selfCall = (callingDn == calledDn || (std::string(redirecting.deviceID.m_dn) == calledDn && !legacy)) &&
                          plainDn == callingDn && !callingUid && !calledUid && side == 1 && !plainDn.empty();
    if (selfCall)
    {
        // Both ends of such a call share the engine call id and the device number; the added "b"
        // tells the B side apart, so 1001 is searched as 1001b.
        searchDn = plainDn + "b";
        have = cCstaCallContext::getCstaCallContextID(uceText, searchDn.c_str(), found, &side, key) == 0;
        if (!have)
        {
            char aSide[17] = {};
            // No B side is known under the marked number, so the plain number is tried; what it
            // finds may be either end.
            if (cCstaCallContext::getCstaCallContextID(uceText, plainDn.c_str(), aSide, nullptr, key) == 0)
            {
                int32_t foundSide = 0;
                cCstaCallContext::getCallSide(aSide, foundSide);
                if (foundSide == 1)
                {
                    CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: Found existing B-SIDE context for b appended");
                    // The context under the plain number is already the B side, so it is used and
                    // no second one is made.
                    std::memcpy(found, aSide, sizeof found);
                    have = true;
                }
                else
                {
                    CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: Setting ASIDE FLAG TALK_TO_YOURSELF");
                    // The context found is the other end of the call. It is marked as a self call
                    // but not used, and the search for the B side goes on.
                    setFlag(aSide, CCFLAG2_SELF_CALL_A, true);
                }
            }
            else
            {
                CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: Did NOT find cooresponding A-SIDE so b NOT appended");
                // Without an A side there is nothing to tell apart, so the later searches use the
                // plain number again.
                searchDn = plainDn;
            }
        }
    }
    else
        have = cCstaCallContext::getCstaCallContextID(uceText, plainDn.c_str(), found, &side, key) == 0;

    // The engine may carry an established call on under another call id. The reported call id then
    // still finds the context, which is moved to the new engine call by the updates below.
    if (!have && (info & EVINFO_ESTABLISHED) != 0 && haveRcid &&
        cCstaCallContext::getCstaCallContextIDFromReportedID(rcidText, plainDn.c_str(), found, nullptr, key, false) ==
            0)
    {
        have = true;
        CSTA_INF("FRN460: SEQUENCE THREAD: ctxid from reportedCallID");
        // Without this the next event of the call would again not be found by its engine call id.
        cCstaCallContext::setUceCallContextId(found, uceText);
        if (alias[0] != '\0')
        {
            cCstaCallContext::setUceAlias(found, alias);
            CSTA_INF("FRN460: SEQUENCE THREAD: updated uceAliasName %s", alias);
        }
        // A line's context takes the contact of the line's prime phone.
        char lineKey[33] = {};
        // A context without a key keeps its contact address; so does one whose prime phone has no
        // known contact.
        if (cCstaCallContext::getKeyId(found, lineKey, sizeof lineKey) == 0 && lineKey[0] != '\0')
        {
            char address[128] = {};
            uint16_t port = 0;
            if (getContactIPAddressAndPort(ctireq::serviceId(lineKey).c_str(), address, sizeof address, port))
            {
                cCstaCallContext::setContactIPAddress(found, address, port);
                CSTA_INF("SEQUENCE THREAD: Updated IP Address and port of the bridging ctx");
            }
        }
        // The context now stands for this side of an established call and no longer for a mere
        // appearance on the line, so the bridged flag goes and the established state is set.
        cCstaCallContext::setCallSide(found, side);
        clearFlag(found, CCFLAG_BRIDGED_APPEARANCE, false);
        cCstaCallContext::setEstablished(found);
        CSTA_INF("FRN460: SEQUENCE THREAD: updated context");
    }
    // A temporary context goes at the next event of its call; the search
    // then goes on without the call's other contexts of the device.
    const auto temporaryGone = [&found]() {
        // If the flags cannot be read the context is treated as not temporary and is kept.
        int32_t flags = 0;
        if (cCstaCallContext::getCstaFlag(found, flags) != 0 || (flags & CCFLAG_DEL_TEMPCONTEXT) == 0)
            return false;
        CSTA_DET("SEQUENCE THREAD: Deleting current context because of CCFLAG_DEL_TEMPCONTEXT");
        cCstaCallContext::delCstaCallContextFromSharedMemory(found);
        // found still holds the id of the deleted context, so the callers must set have to false.
        return true;
    };
    // Tested only when a context was found, since the call deletes as well as asks. The result is
    // remembered because some of the searches below are left out after a deletion.
    bool temporaryDeleted = have && temporaryGone();
    if (temporaryDeleted)
        have = false;
    bool keysetInitiated = false;
    if (!have)
    {
        // A last search for events that end a line's call or move its key: any context of the
        // device with the same reported call id will do, whatever its key. Other events must not
        // match this loosely.
        if (!temporaryDeleted && key != nullptr && haveRcid &&
            (kind == EVENT_KIND_CONNECTION_CLEARED ||
             (kind == EVENT_KIND_CALL_INFORMATION && (info & EVINFO_KEY_UPDATE) != 0 && cause == 17)))
        {
            std::vector<cCstaCallContext> all;
            if (cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(plainDn.c_str(), rcid.m_callId, all) &&
                !all.empty())
            {
                // The first of several is taken, and it too is given up if it is only a temporary
                // one.
                CstaCopyText(found, sizeof found, all.front().m_cstaCtxId);
                have = true;
                temporaryDeleted = temporaryGone();
                if (temporaryDeleted)
                    have = false;
            }
        }
        if (!have)
        {
            // Clears a temporary context left over from this call, before a new one is made beside
            // it. Not needed when one was just deleted above.
            if (!temporaryDeleted)
                cCstaCallContext::deleteTempCallContext(plainDn.c_str(), rcidText);
            // The context may have been stored before its key was known. It takes the key and line
            // flag of this event, so that the next search with the key finds it directly.
            if (key != nullptr && cCstaCallContext::getCstaCallContextID(uceText, plainDn.c_str(), found, &side, "") == 0)
            {
                have = true;
                CSTA_INF("Set KeyId to %s", key);
                cCstaCallContext::setKeyId(found, key);
                setFlag(found, secondary ? CCFLAG_KEYSET_SECONDARYLINE : CCFLAG_KEYSET_PRIMARYLINE, false);
            }
        }
        // A reservation is looked at only for the first event of a call; later events of an
        // unknown call must not use it up.
        if (!have && kind == EVENT_KIND_SERVICE_INITIATED)
        {
            char reserved[17] = {};
            if (cCstaCallContext::getCstaCallContextID(RESERVED_UCE_CTX, searchDn.c_str(), reserved, nullptr, key) == 0)
            {
                int32_t rflags = 0;
                cCstaCallContext::getCstaFlag(reserved, rflags);
                CSTA_INF("Found reserved context with flags =x 0x%x", rflags);
                // The reservation was made for this call, so it becomes its context and takes over
                // the engine call id, the alias and the phone's contact.
                if ((rflags & CCFLAG_RESERVED_UACSTA) != 0)
                {
                    std::memcpy(found, reserved, sizeof found);
                    have = true;
                    cCstaCallContext::setCalledDeviceDN(found, calledDn.c_str());
                    if (haveSource)
                    {
                        cCstaCallContext::setUceCallContextId(found, uceText);
                        // Here the engine's call id also serves as the reported call id.
                        cCstaCallContext::setCstaReportedCallId(found, source.contextName);
                    }
                    if (alias[0] != '\0')
                        cCstaCallContext::setUceAlias(found, alias);
                    // The phone's contact that the event names.
                    cMsgHostAddressPort contact{};
                    if (ev.getContactTransportAddress(contact))
                    {
                        const std::string address(contact.m_host.getHostAddressText());
                        cCstaCallContext::setContactIPAddress(found, address.c_str(), contact.m_port);
                    }
                }
                else
                {
                    CSTA_INF("Keyset initiated call with ctxId=%s", reserved);
                    // The reservation is left alone and a new context is made for the call. The
                    // flag makes the end of this function report the reservation as ended, once
                    // the event itself has been processed.
                    keysetInitiated = true;
                }
            }
        }
    }
    // The late events of a call whose connection ctigate already ended and
    // reported cleared are not a new call of the device: an application
    // would take them for its next call of the device.
    if (!have && forcedout::isForcedOut(plainDn, uceText, forcedout::nowMs()))
    {
        CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: event %d of call %s of %s after its connection was ended "
                 "here: not reported again",
                 kind, uceText, plainDn.c_str());
        // No more events are expected after the cleared one, so the entry goes now and need not
        // wait for its time to run out.
        if (kind == EVENT_KIND_CONNECTION_CLEARED)
            forcedout::forget(plainDn, uceText);
        // Returns before a context is created or the message is passed on, so applications see
        // nothing of the event.
        return;
    }
    bool updateOtherLegs = false;
    if (have)
    {
        // Preset to the event's side, so that an unsuccessful read does not look like a mismatch.
        int32_t foundSide = side;
        cCstaCallContext::getCallSide(found, foundSide);
        if (foundSide != side)
        {
            // The other end of a self call was found. Its counterpart is searched by adding or
            // removing the mark: 1001 becomes 1001b, and 1001b becomes 1001.
            std::string other = searchDn;
            const std::size_t b = other.find('b');
            if (b != std::string::npos)
                other.erase(b);
            else
                other += "b";
            CSTA_INF("Searching again with %s to get correct call side", other.c_str());
            char again[17] = {};
            // If there is no counterpart, the context found first is kept.
            if (cCstaCallContext::getCstaCallContextID(uceText, other.c_str(), again, nullptr, key) == 0)
                std::memcpy(found, again, sizeof found);
        }
        // A media type of 0 means none was given and must not overwrite the stored one. The call
        // characteristics below are written each time, also when 0.
        if (media != 0)
            cCstaCallContext::setMediaType(found, media);
        cCstaCallContext::setCallCharacteristics(found, characteristics);
        CSTA_DET("Search Successful CSTA Ctx ID = %s", found);
    }
    else
    {
        CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: Search Failed: Creating a new CTIGATE Call ID");
        // Built wholly from the event, because no request of an application preceded it.
        cCstaCallContext ctx;
        CstaCopyText(ctx.m_deviceDN, sizeof ctx.m_deviceDN, plainDn.c_str());
        CstaCopyText(ctx.m_callingDeviceDN, sizeof ctx.m_callingDeviceDN, callingDn.c_str());
        CstaCopyText(ctx.m_calledDeviceDN, sizeof ctx.m_calledDeviceDN, calledDn.c_str());
        CstaCopyText(ctx.m_assocCallingNum, sizeof ctx.m_assocCallingNum, associatedCalling);
        CstaCopyText(ctx.m_assocCalledNum, sizeof ctx.m_assocCalledNum, associatedCalled);
        CstaCopyText(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, uceText);
        if (key != nullptr)
        {
            CSTA_INF("SEQUENCE THREAD: UCE_MSGTYPE_CSTA_EVENT: keyID=%s is present and will be written in the "
                     "callContext",
                     key);
            CstaCopyText(ctx.m_keyId, sizeof ctx.m_keyId, key);
            ctx.m_flags |= secondary ? CCFLAG_KEYSET_SECONDARYLINE : CCFLAG_KEYSET_PRIMARYLINE;
            CSTA_INF("%s", secondary ? "SEQUENCE THREAD: SECONDARYLINE ENABLED bit set"
                                     : "SEQUENCE THREAD: PRIMARYLINE ENABLED bit set");
        }
        if ((info & EVINFO_ESTABLISHED) != 0)
        {
            ctx.m_flags |= CCFLAG_ESTABLISHED;
            CSTA_INF("SEQUENCE THREAD: ESTABLISHED ENABLED bit set");
        }
        ctx.m_callSide = side;
        CstaCopyText(ctx.m_uceAlias, sizeof ctx.m_uceAlias, alias);
        if (haveRcid)
        {
            // Applications name the call by this id, and messageHandler() finds the context of
            // their requests with it.
            std::memcpy(ctx.m_reportedCallId, rcid.m_callId, 16);
            CSTA_DET("SEQUENCE THREAD: Using reported callId (%s) from CSTA-SVC", rcidText);
        }
        else
            CSTA_ERR("SEQUENCE THREAD: Reported callId NOT SET BY CSTA-SVC!!!!");
        if (media != 0)
            ctx.m_mediaType = media;
        ctx.m_callCharacteristics = characteristics;
        // Gives ctx its id, so the copy into found must come after it.
        cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx);
        CstaCopyText(found, sizeof found, ctx.m_cstaCtxId);
        have = true;
        // One more context can change which services the device's other calls permit, so these are
        // normally updated too. A keyset's Delivered event is the exception.
        if (kind == EVENT_KIND_DELIVERED && (info & EVINFO_KEYSET_DELIVERED) != 0)
            CSTA_INF("Suppressing CallInfo because new context was created due to keyset DeliveredEvent");
        else
            updateOtherLegs = true;
    }
    // Call processing takes the context from the message, so this must be done before the event is
    // handed on, for found and new contexts alike.
    writeWrapperContext(message, w, found);

    // What the event reports of the connection.
    std::string reportingOnd =
        reporting.OND.m_isUri != 0 ? std::string(reporting.OND.m_address) + reporting.OND.m_uriRest : reporting.OND.m_address;
    // An event without a one-number device leaves the stored one untouched.
    if (!reportingOnd.empty())
    {
        CSTA_INF("SEQUENCE THREAD ONS: reportingDevice has OND=\"%s\"", reportingOnd.c_str());
        cCstaCallContext::setOnsDevice(found, reportingOnd.c_str());
        if (ond[0] != '\0')
            cCstaCallContext::setOriginallyDialedOND(found, ond);
        if ((info & 0x8) != 0)
            setFlag(found, CCFLAG_EXT_OND, false);
    }
    // The bits are independent and several may be set in one event. A bit that is not set changes
    // nothing: the flags stored by an earlier event remain until one of the clearing bits comes.
    if (info != 0)
    {
        CSTA_DET("SEQUENCE THREAD ONS: EVENT_INFO field set as 0x%x", static_cast<unsigned>(info));
        if ((info & 0x800) != 0)
            CSTA_DET("SEQUENCE THREAD KEYSET: KEYOPERATION for this event bit set");
        if ((info & 0x100) != 0)
        {
            CSTA_DET("SEQUENCE THREAD ALLOWTALK bit set");
            setFlag(found, CCFLAG_ALLOW_TALK, false);
        }
        if ((info & 0x2000) != 0)
        {
            CSTA_DET("SEQUENCE THREAD INTERCOM ONEWAY bit set");
            setFlag(found, CCFLAG2_INTERCOM, true);
            // The flow direction depends on the end: 2 for the B side, 1 for the A side. Two-way
            // intercom uses 3, and 0 ends it.
            cCstaCallContext::setFlowDirection(found, side == 1 ? 2 : 1);
        }
        if ((info & 0x4000) != 0)
        {
            CSTA_DET("SEQUENCE THREAD INTERCOM (TWOWAY) bit set");
            setFlag(found, CCFLAG2_INTERCOM, true);
            cCstaCallContext::setFlowDirection(found, 3);
        }
        if ((info & 0x8000) != 0)
        {
            CSTA_DET("SEQUENCE THREAD INTERCOM CALL CLEARED bit set");
            clearFlag(found, CCFLAG2_INTERCOM, true);
            cCstaCallContext::setFlowDirection(found, 0);
        }
        if ((info & 0x200) != 0)
        {
            CSTA_DET("SEQUENCE THREAD BROADCAST CALL bit set");
            setFlag(found, CCFLAG_BROADCAST, false);
            // A broadcast gets direction 1 on either side, unlike the one-way intercom above.
            cCstaCallContext::setFlowDirection(found, 1);
        }
        if ((info & 0x10000) != 0)
        {
            CSTA_DET("SEQUENCE THREAD Executive/Emergency Intrusion bit set");
            setFlag(found, CCFLAG_INTRUSION, false);
        }
        if ((info & 0x200000) != 0)
        {
            CSTA_DET("SEQUENCE THREAD ONS: EVENT_INFO_NOASSOCIATEDATA bit set");
            setFlag(found, CCFLAG2_NO_ASSOCIATE_DATA, true);
        }
        if ((info & 0x2) != 0)
        {
            CSTA_DET("SEQUENCE THREAD EVENT_INFO_TRANSFEREDTO_RINGING bit set");
            // The call rings again at the party it was transferred to, so it no longer counts as
            // established.
            clearFlag(found, CCFLAG_ESTABLISHED, false);
        }
        if ((info & 0x40) != 0)
        {
            CSTA_INF("SEQUENCE THREAD EVENT_INFO_KEEP_ONS_BINDING bit set so do not clean ONS entry from SSAL");
            setFlag(found, CCFLAG_KEEP_ONS_BINDING, false);
        }
        if ((info & 0x4000000) != 0)
        {
            CSTA_INF("SEQUENCE THREAD EVENT_INFO_ALLOW_RETRIEVE_FROM_Q bit set so allow Retrieve on this call");
            setFlag(found, CCFLAG_RETRIEVE_FROM_QUEUE, false);
        }
        if ((info & 0x8000000) != 0)
        {
            CSTA_INF("SEQUENCE THREAD EVENT_INFO_SUPPRESS_DEFLECTCALL bit set so DON'T allow deflectCall request on a "
                     "parallel MLHG member");
            setFlag(found, CCFLAG_DEFLECT_NOT_ALLOWED, false);
        }
    }
    // Set before the event is processed, because that is when the request is to take effect.
    if (updateOtherLegs)
        cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(true, "num contexts changed");
    // The event as read here goes with the message (the stage takes it).
    w.m_decoded = &ev;
    // Goes straight to call processing and not through handOff(): the context id is set by now,
    // and handOff() would also replicate the store for each event.
    cCtigateCpThread::messageHandler(message);
    // The event belongs to the caller and ends with its scope, while the wrapper may live on, so
    // the pointer must not stay.
    w.m_decoded = nullptr;
    // A call the keyset started on a line: the line's reservation ends for
    // the applications with shared-bridged appearances.
    if (keysetInitiated && key != nullptr)
    {
        // On a secondary line the reservation is ended for the line named by the key, with the
        // reporting device as second party; on the primary line it is the device's own number and
        // no second party.
        if (secondary)
        {
            CSTA_INF("cReserveThread::messageHandler: Event for secondary device (%s) on behalf of primary (%s).",
                     plainDn.c_str(), key);
            SendConnectionClearedEvent(key, plainDn.c_str(), false, false, false, true);
        }
        else
        {
            CSTA_INF("cReserveThread::messageHandler: Event for primary device (%s).", plainDn.c_str());
            SendConnectionClearedEvent(plainDn.c_str(), "", false, false, false, true);
        }
    }
}

// The last step for requests and responses. The context id alone decides: with one the message
// goes to call processing, without one to system management.
void cReserveThread::handOff(cMessage& message)
{
    tsMessageWrapper& w = *WrapperOf(message);
    if (w.m_callContextId[0] != '\0')
    {
        cCtigateCpThread::messageHandler(message);
        // After the processing, so that the changes made there are replicated as well.
        cCstaCallContext::replicate();
        return;
    }
    CSTA_DET("SEQUENCE THREAD: Processing message for the System Management Queue");
    // Without a registered handler the message ends here.
    if (m_systemManager)
        m_systemManager(message);
}
