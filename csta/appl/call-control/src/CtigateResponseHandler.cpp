// The handler of the call engine's CSTA responses: the answer to the
// application's pending request, and what the answer says of the connection.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaSysStatus.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "CtigateCpThread.h"
#include "CtigateCallElements.h"
#include "CtigateContextMarks.h"
#include "CtigateOutgoing.h"
#include "CtigateDiverted.h"
#include "CtigateOfferedAuto.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateRequestChecks.h"
#include "CtigateUceTimeout.h"
#include "OpLog.h"
#include "OpOvl.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace
{
// Operator-log entry of a hung one-number entry cleaned after a refusal.
constexpr int OP_LOG_FACILITY_CTIGATE = 29;
constexpr unsigned OP_LOG_EVT_HUNG_OND = 0x60014;
// Operator-log entry of a context cleaned because the engine knows its call no more.
constexpr unsigned OP_LOG_EVT_CLEANED_CONTEXT = 0x60013;
constexpr int32_t NO_CATEGORY = 7;
constexpr int CAUSE_SILENT_MONITOR = 101;

struct sPositive
{
    int32_t kind;
    const char* element;
    const char* trace;
};
// Positive answers whose response carries no more than its element.
constexpr sPositive g_plainAnswers[] = {
    {CSTA_REQ_CLEARCONNECTION, "ClearConnectionResponse", "CSTA_CLEARCONNECTIONRESPONSE"},
    {CSTA_REQ_HOLDCALL, "HoldCallResponse", "CSTA_HOLDCALLRESPONSE"},
    {CSTA_REQ_RETRIEVECALL, "RetrieveCallResponse", "CSTA_RETRIEVECALLRESPONSE"},
    {CSTA_REQ_OND_RETRIEVECALL, "RetrieveCallResponse", "CSTA_RETRIEVECALLRESPONSE"},
    {CSTA_REQ_GENERATEDIGITS, "GenerateDigitsResponse", "CSTA_GENERATEDIGITS"},
    {CSTA_REQ_CALLBACKNONCALLRELATED, "CallBackNonCallRelatedResponse", "CSTA_CallBackNonCallRelatedResponse"},
    {CSTA_REQ_DEFLECT, "DeflectCallResponse", "CSTA_DEFLECTCALLRESPONSE"},
    {CSTA_REQ_DEFLECT_NO_REOFFER, "DeflectCallResponse", "CSTA_DEFLECTCALLRESPONSE"},
    {CSTA_REQ_DEFLECT_AUTO_ANSWER, "DeflectCallResponse", "CSTA_DEFLECTCALLRESPONSE"},
};

struct sErrorValue
{
    int category;
    const char* value;
};

// The error of a negative answer without a result category.
sErrorValue errorOf(int r, int c, int k)
{
    switch (r)
    {
    case 1:
        if (c == 18)
            return {CTIGATE_ERR_RESOURCE, "resourceOutOfService"};
        if (c == 6)
            return {CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice"};
        if (c == 25 && k == CSTA_REQ_ADD2CONFERENCE)
            return {CTIGATE_ERR_RESOURCE, "conferenceMemberLimitExceeded"};
        if (c == 25)
            return {CTIGATE_ERR_OPERATION, "generic"};
        if (k == CSTA_REQ_CHANGECONNECTIONINFORMATION)
            return {CTIGATE_ERR_OPERATION, "invalidParameterValue"};
        if (c == 1)
            return {CTIGATE_ERR_OPERATION, "privilegeViolationCallingDevice"};
        if (k == CSTA_REQ_CALLBACKCALLRELATED || k == CSTA_REQ_CALLBACKNONCALLRELATED || k == CSTA_REQ_JOINCALL)
            return {CTIGATE_ERR_OPERATION, c == 102   ? "requestIncompatibleWithDevice"
                                           : c == 103 ? "featureAlreadySet"
                                           : c == 56  ? "invalidDeviceID"
                                                      : "generic"};
        if (k == CSTA_REQ_DEFLECT || k == CSTA_REQ_SINGLESTEPTRANSFERCALL)
            return {CTIGATE_ERR_OPERATION, c == 104 ? "privilegeViolationDestinationDevice" : "generic"};
        return {CTIGATE_ERR_OPERATION, "generic"};
    case 4:
        return {CTIGATE_ERR_OPERATION, "requestIncompatibleWithCallingDevice"};
    case 5:
        return {CTIGATE_ERR_OPERATION, "invalidDestination"};
    case 6:
        return {CTIGATE_ERR_STATE, "invalidDeviceState"};
    case 8:
        return {CTIGATE_ERR_OPERATION, "invalidDeviceID"};
    case 9:
        return {CTIGATE_ERR_RESOURCE, "resourceBusy"};
    case 10:
        return {CTIGATE_ERR_OPERATION, "requestIncompatibleWithHeldDevice"};
    case 11:
        return {CTIGATE_ERR_OPERATION, "featureAlreadySet"};
    case 12:
        return {CTIGATE_ERR_RESOURCE, "resourceLimitExceeded"};
    default:
        if (k == CSTA_REQ_CHANGECONNECTIONINFORMATION)
            return {CTIGATE_ERR_OPERATION, "requestIncompatibleWithMedia"};
        if (k == CSTA_REQ_JOINCALL)
            return {CTIGATE_ERR_OPERATION, "serviceNotSupported"};
        return {CTIGATE_ERR_OPERATION, "generic"};
    }
}

const char* sideText(int side)
{
    return side == 0 ? "A Side" : "B Side";
}

// Context flags the answers set or clear.
constexpr int32_t RH_FLAG_RECONNECT_SECOND_STAGE = 0x80;
constexpr int32_t RH_FLAG_EXTERNAL_OND = 0x2000;
constexpr int32_t RH_FLAG2_DUMMY_CONTEXT = 0x200000;
// The associate-data request (its kind has no name of its own here).
constexpr int RH_REQ_ASSOCIATE_DATA = 40;
// The participation type of a silent join.
constexpr int32_t RH_PARTICIPATION_SILENT = 2;

// Requests whose positive answer is owed until the call engine reports the
// transfer or conference.
bool deferredUntilReported(int k)
{
    return k == CSTA_REQ_TRANSFERCALL || k == CSTA_REQ_CONFERENCECALL || k == CSTA_REQ_SINGLESTEPTRANSFERCALL ||
           k == CSTA_REQ_TRANSFERTOVM || k == CSTA_REQ_SILENT_HANDOVER || k == CSTA_REQ_SILENT_HANDOVER_AUTO;
}

// A change of connection information on a semi-attended transfer's
// keeping context ends it: its mark goes and the stage deletes it (Null).
int dummyContextCheck(const char* ctxId)
{
    int32_t word2 = 0;
    cCstaCallContext::getCstaFlag(ctxId, word2, true);
    if ((word2 & RH_FLAG2_DUMMY_CONTEXT) == 0)
        return CTIGATE_RESULT_NO_CHANGE;
    int32_t bits = RH_FLAG2_DUMMY_CONTEXT;
    cCstaCallContext::removeCstaFlag(ctxId, bits, true);
    return CSTA_NULL;
}

// The call side and call-engine alias of an answered call set-up.
void keepSideAndAlias(const cCtigateEvent& e)
{
    cCstaCallContext::setCallSide(e.m_cstaCtxId, e.m_callSide);
    if (e.m_sourceAlias[0] != '\0')
    {
        char alias[17] = {};
        std::memcpy(alias, e.m_sourceAlias, 16);
        cCstaCallContext::setUceAlias(e.m_cstaCtxId, alias);
    }
}

// The device of an answer's connection: its international form.
std::string callingText(const cCtigateEvent& e)
{
    return CtigateNumberText(e.m_callingDevice.deviceID.m_dn[0] != '\0' ? e.m_callingDevice.deviceID.m_dn
                                                                           : e.m_reportingDevice.deviceID.m_dn);
}

// The device of a call set-up's answer as the response names it: its
// international form, with the caller's display name when that may be shown
// and withName asks for it. A one-number device the answer names becomes the
// context's one-number device, so that later look-ups of that device find
// the call.
std::string answeredDevice(const cCtigateEvent& e, bool withName)
{
    DeviceInSFRFormatWriter w;
    w.SetNumber(callingText(e).c_str());
    w.SetDn(e.m_reportingDevice.deviceID.m_dn);
    if (!e.m_onsDevice.IsEmpty())
    {
        const std::string ons = CtigateNumberText(e.m_onsDevice.c_str());
        w.SetOneNumberDevice(ons.c_str());
        cCstaCallContext::setOnsDevice(e.m_cstaCtxId, ons.c_str());
    }
    const sCisNameInfo& name = e.m_callingDevice.m_display.m_nameInfo;
    const bool shown = withName && name.m_priv == 0 && name.m_name[0] != '\0';
    if (shown)
        w.SetName(std::string(name.m_name, ::strnlen(name.m_name, sizeof name.m_name)).c_str());
    w.SetDisplay(shown);
    return w.Text();
}

std::string responseCallId(const cCtigateEvent& e)
{
    char callId[33] = {};
    cCstaCallContext ctx(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, ctx) == 0)
        cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    return callId;
}

// Requests whose refusal for an unused one-number device shows a hung
// entry of the one-number table: those that set up a call, and the
// deflections, transfers and handovers.
bool setsUpACall(int k)
{
    return k == CSTA_REQ_MAKECALL || k == CSTA_REQ_JOINCALL || k == CSTA_REQ_CALLBACKNONCALLRELATED;
}
bool hungOndKind(int k)
{
    return setsUpACall(k) || k == CSTA_REQ_DEFLECT || k == CSTA_REQ_SINGLESTEPTRANSFERCALL ||
           k == CSTA_REQ_DEFLECT_NO_REOFFER || k == CSTA_REQ_SILENT_HANDOVER || k == CSTA_REQ_SILENT_HANDOVER_AUTO ||
           k == CSTA_REQ_DEFLECT_AUTO_ANSWER || k == CSTA_REQ_SEAMLESS_HANDOVER ||
           k == CSTA_REQ_SEAMLESS_HANDOVER_AUTO;
}

// The engine refused a request for a one-number device that no call uses:
// the entry binding it to the user's device is hung and goes.
void cleanHungOndEntry(const cCtigateEvent& e, int k, const cCstaCallContext& stored)
{
    const char* ond = e.m_onsDevice.c_str();
    const char* ons = e.m_reportingDevice.deviceID.m_dn;
    char text[256];
    std::snprintf(text, sizeof text,
                  setsUpACall(k) ? "CSTA Audit cleaned SSAL ONS entry for OND(%s) because of %s from ONS(%s)"
                                 : "CSTA Audit cleaned SSAL ONS entry for OND(%s) because of CSTA request %s from ONS(%s)",
                  ond, getApplicationRequestIdString(k), ons);
    // With the audit flag of the message trace on, the audit's own trace
    // carries the line in place of the warning.
    if (OpRttTstFlag(OpRttCstaTrid2, CSTA_TRX_AUDIT))
        OpRttPrintf("%s:%05d: CstaHandleCstaResponse: %s with original %s and called %s", __FILE__, __LINE__, text,
                    stored.m_originallyDialedOND, stored.m_calledDeviceDN);
    else
        CSTA_WRN("CstaHandleCstaResponse: %s with original %s and called %s", text, stored.m_originallyDialedOND,
                 stored.m_calledDeviceDN);
    CSTA_ERR("CSTA Audit cleaned hung SSAL ONS entry for OND(%s) because of %s from ONS(%s)", ond,
             getApplicationRequestIdString(k), ons);
    OpLogReport(__FILE__, __LINE__, OP_LOG_FACILITY_CTIGATE, 3, OP_LOG_EVT_HUNG_OND,
                "CSTA Audit cleaned hung SSAL ONS entry for OND(%s) because of %s from ONS(%s)", ond,
                getApplicationRequestIdString(k), ons);
    removeOndOnsSSALEntry(ond, ons);
}

// The make call runs again on its context, as if the application had sent
// it again, now that the hung entry is gone: the context is tied to no call
// of the engine, the calling device names the originally dialled one-number
// device.
void retryMakeCall(const cCtigateEvent& e, const cCstaCallContext& stored)
{
    const char* none = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    cCstaCallContext::setUceCallContextId(e.m_cstaCtxId, none);
    cCstaCallContext::setCstaReportedCallId(e.m_cstaCtxId, none);
    cCtigateEvent::clearServiceRequest(e.m_cstaCtxId, true);
    cMakeCall makeCall;
    cElementBase* request = makeCall.element();
    if (request == nullptr)
        return;
    request->SetData("callingDevice", e.m_reportingDevice.deviceID.m_dn);
    pugi::xml_node calling = request->GetNode("callingDevice");
    if (calling && stored.m_originallyDialedOND[0] != '\0')
        calling.append_attribute("ond") = stored.m_originallyDialedOND;
    request->SetData("calledDirectoryNumber", stored.m_calledDeviceDN);
    const std::string invokeId(stored.m_invokeID, ::strnlen(stored.m_invokeID, 4));
    CtigateIssueRequest(*request, e.m_cstaCtxId, invokeId.c_str(), stored.m_connHdl);
}

// The engine no longer knows the call of a context: the operator hears of
// the context cleaned, with the call's start and the engine that held it.
void reportCleanedContext(const cCtigateEvent& e, const char* uce)
{
    cCstaCallContext stored(cCstaCallContext::NO_ID);
    std::string alias = "unknown";
    std::time_t start = 0;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) == 0)
    {
        alias.assign(stored.m_uceAlias, ::strnlen(stored.m_uceAlias, sizeof stored.m_uceAlias));
        start = static_cast<std::time_t>(stored.m_startTime);
    }
    char started[32] = {};
    std::tm local{};
    if (localtime_r(&start, &local) != nullptr)
        std::strftime(started, sizeof started, "%a %b %d %H:%M:%S %Y", &local);
    char text[256];
    std::snprintf(text, sizeof text,
                  "CSTA Audit cleaned context ctxId(%s) for DN(%s) callId(%s) starttime(%s) because uceCtx(%s) "
                  "uceAlias(%s) no longer exists",
                  e.m_cstaCtxId, e.m_reportingDevice.deviceID.m_dn, e.m_cstaReportedCallId, started, uce,
                  alias.c_str());
    if (OpRttTstFlag(OpRttCstaTrid2, CSTA_TRX_AUDIT))
        OpRttPrintf("%s:%05d: %s", __FILE__, __LINE__, text);
    else
        CSTA_WRN("%s", text);
    CSTA_ERR("%s", text);
    OpLogReport(__FILE__, __LINE__, OP_LOG_FACILITY_CTIGATE, 3, OP_LOG_EVT_CLEANED_CONTEXT, "%s", text);
}

void deleteNak(const char* ctxId)
{
    if (cCstaCallContext::delCstaCallContextFromSharedMemory(ctxId) != 0)
        CSTA_ERR("CstaHandleCstaResponse: NAK-Failed to remove context entry for CstaCtxId=%s.", ctxId);
    else
        CSTA_INF("CstaHandleCstaResponse: NAK-Context entry removed successfully for CstaCtxId=%s.", ctxId);
}
} // namespace

int CstaHandleCstaResponse(cCtigateEvent* event, cCstaCallContext*)
{
    const cCstaFctTrace fct("CstaHandleCstaResponse");
    cCtigateEvent& e = *event;
    const cMarshalledUCEMessage* m = e.m_pUceMessage;
    const int k = e.m_responseRequest;
    const int c = e.m_cause;
    int r = e.m_responseResult;
    int32_t category = NO_CATEGORY;
    char value[64] = {};
    if (m != nullptr && m->getLongField(CSTA_RSP_EL_RESULT_CATEGORY, CSTA_FIELD_RESULT_CATEGORY, category) &&
        category != NO_CATEGORY)
    {
        m->getStringField(CSTA_RSP_EL_RESULT_VALUE, value, sizeof value);
        r = std::strcmp(value, "resourceBusy") == 0 ? 9 : std::strcmp(value, "invalidDeviceID") == 0 ? 8 : 1;
    }
    else
        category = NO_CATEGORY;
    const char* uce = cCtigateEvent::ctxToStr(e.m_uceCallContextId);

    if (k == CSTA_REQ_RECONNECTRETRIEVE || k == CSTA_REQ_AREUTHERE)
    {
        CSTA_INF("[%s:%d] %s: UCE ctx: %s for device %s\n", e.m_cstaCtxId, e.m_seqId,
                 k == CSTA_REQ_AREUTHERE ? "CSTA_AREUTHERE_RESPONSE" : "CSTA_RECONNECTRETRIEVE", uce,
                 e.m_reportingDevice.deviceID.m_dn);
        if (k == CSTA_REQ_AREUTHERE)
        {
            if (r == 0)
                cCtigateCpThread::completePausedMsg(e.m_reportingDevice.deviceID.m_dn);
            else
            {
                reportCleanedContext(e, uce);
                UCERequestTimeoutCallback(e.m_cstaCtxId, true, false);
            }
        }
        return CTIGATE_RESULT_NO_CHANGE;
    }

    auto response = std::make_unique<cCtigateApplResponse>(e.m_reportingDevice.deviceID.m_dn, e.m_invokeId, e.m_connHdl);
    if (k == CSTA_REQ_MAKECALL || k == CSTA_REQ_CALLBACKNONCALLRELATED ||
        (k == CSTA_REQ_JOINCALL && c == CAUSE_SILENT_MONITOR))
    {
        OpOvl_note_end_event(31, e.m_cstaCtxId);
        if (OpOvl_get_ovl_state() == 0)
            cSysStatus::setSysStatus(CSTA_STATUS_NORMAL, true);
    }

    if (r == 0 && deferredUntilReported(k))
    {
        // The response names the transferred call: it waits for the call
        // engine's report of the transfer (CheckForSendAck).
        CSTA_INF("[%s:%d] Transfer or Conference accepted, callSide: (%d)%s, UCE ctx: %s response deferred until next "
                 "event",
                 e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
        int32_t bits = CCFLAG_SEND_ACK_PENDING | CCFLAG_NOTRECEIVED_RESP;
        cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (r == 0 && (k == CSTA_REQ_SEAMLESS_HANDOVER || k == CSTA_REQ_SEAMLESS_HANDOVER_AUTO))
    {
        // The handover answers the application itself, naming the partner's
        // new connection, and ends the pending request.
        sCommonContextId partner{};
        if (m == nullptr || !m->getContextIdField(partner, CSTA_RSP_EL_PARTNER_CONTEXT_1, CSTA_RSP_EL_PARTNER_CONTEXT_2,
                                                  CSTA_RSP_EL_PARTNER_CONTEXT_3))
        {
            CSTA_ERR("CstaHandleCstaResponse: SeamlessHO response sent without partnerCtx!!!");
            partner = sCommonContextId{};
        }
        HandleSeamlessHandoverResponse(e.m_cstaCtxId, cCtigateEvent::ctxToStr(partner));
        return CTIGATE_RESULT_NO_CHANGE;
    }
    if (r == 0)
    {
        if (k == CSTA_REQ_MAKECALL || k == CSTA_REQ_GROUPPICKUP || k == CSTA_REQ_OND_CONSULTCALL)
        {
            int32_t stored = 0;
            cCstaCallContext::getCstaRequestType(e.m_cstaCtxId, stored);
            const bool pickup = stored == EvCstaGroupPickupCallRequest;
            const char* name = stored == EvCstaConsultRequest ? "ConsultationCallResponse"
                               : pickup                       ? "GroupPickupCallResponse"
                                                              : "MakeCallResponse";
            auto element = CtigateNewEventElement(name);
            const char* connection = stored == EvCstaConsultRequest ? "initiatedCall" : "callingDevice";
            if (element != nullptr)
            {
                // A pick-up names the picking device only, no call.
                if (pickup)
                    element->SetData(std::string(connection) + "/deviceID", answeredDevice(e, true));
                else
                    CtigateSetConnection(*element, connection, responseCallId(e).c_str(), answeredDevice(e, true));
                response->setCstaEvResponsePtr(std::move(element));
            }
            if (stored == EvCstaConsultRequest)
                CSTA_DET("[%s:%d] CSTATAG_CONSULTATIONCALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s\n",
                         e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
            else if (pickup)
                CSTA_INF("[%s:%d] CSTA_GROUPPICKUPRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s ONS: %s\n",
                         e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce, e.m_onsDevice.c_str());
            else
                CSTA_INF("[%s:%d] CSTA_MAKECALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s ONS: %s\n",
                         e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce, e.m_onsDevice.c_str());
            keepSideAndAlias(e);
        }
        else if (k == CSTA_REQ_RECONNECTCALL)
        {
            response->setCstaEvResponsePtr(CtigateNewEventElement("ReconnectCallResponse"));
            CSTA_INF("[%s:%d] CSTA_RECONNECTCALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId,
                     e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
            // The held call is retrieved once this connection is cleared.
            int32_t word1 = 0;
            cCstaCallContext::getCstaFlag(e.m_cstaCtxId, word1);
            if ((word1 & RH_FLAG_EXTERNAL_OND) == 0)
            {
                int32_t bits = RH_FLAG_RECONNECT_SECOND_STAGE;
                cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
            }
        }
        else if (k == CSTA_REQ_ALTERNATECALL || k == CSTA_REQ_OND_ALTERNATECALL)
        {
            response->setCstaEvResponsePtr(CtigateNewEventElement("AlternateCallResponse"));
            CSTA_INF("[%s:%d] CSTA_ALTERNATECALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId,
                     e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
            setCallContextsForAlternate(e.m_cstaCtxId);
        }
        else if (k == CSTA_REQ_ADD2CONFERENCE)
        {
            // The conference call's id comes with the answer.
            sReportedCallId newCall{};
            char callId[33] = {};
            if (m != nullptr && m->getCallIdField(newCall, CSTA_RSP_EL_REPORTED_CALL_ID))
                cCstaCallContext::reportedCallIdBinToString(reinterpret_cast<const unsigned char*>(newCall.m_callId),
                                                            callId);
            else
            {
                CSTA_ERR("[%s:%d] CSTA_CONFERENCECALLRESPONSE: CSTA-SVC did not send a new callID", e.m_cstaCtxId,
                         e.m_seqId);
                std::memset(callId, '0', 32);
            }
            auto element = CtigateNewEventElement("ConferenceCallResponse");
            if (element != nullptr)
            {
                VString device{std::string_view(e.m_reportingDevice.deviceID.m_dn)};
                CstaGetServiceID(device);
                CtigateSetConnection(*element, "conferenceCall", callId, device.c_str());
                response->setCstaEvResponsePtr(std::move(element));
            }
            int32_t bits = CCFLAG_SEND_ACK_PENDING;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
            CSTA_INF("[%s:%d] CSTA_CONFERENCECALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId,
                     e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
        }
        else if (k == CSTA_REQ_CHANGECONNECTIONINFORMATION)
        {
            auto element = CtigateNewEventElement("ChangeConnectionInformationResponse");
            if (element != nullptr)
            {
                cMediaSessionInfoHelper media(*element, "mediaCallCharacteristics");
                if ((e.m_mediaType & 0x1) != 0)
                    media.AddMediaSessionInfo("voice");
                if ((e.m_mediaType & 0x2) != 0)
                    media.AddMediaSessionInfo("image");
                if ((e.m_mediaType & 0x24) != 0)
                    media.AddMediaSessionInfo("message");
                response->setCstaEvResponsePtr(std::move(element));
            }
            CSTA_INF("[%s:%d] CSTA_CHANGECONNINFORRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s, mediaType: %d\n",
                     e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce, e.m_mediaType);
            e.attach(std::move(response), CTIGATE_OUT_APPL_RESPONSE);
            return dummyContextCheck(e.m_cstaCtxId);
        }
        else if (k == CSTA_REQ_CALLBACKCALLRELATED)
        {
            auto element = CtigateNewEventElement("CallBackCallRelatedResponse");
            if (element != nullptr)
            {
                VString target{std::string_view(e.m_callBackTargetDevice.deviceID.m_dn)};
                CstaGetServiceID(target);
                element->SetData("callBackTarget/deviceIdentifier", target.c_str());
                response->setCstaEvResponsePtr(std::move(element));
            }
            CSTA_INF("[%s:%d] CSTA_REQ_CALLBACKCALLRELATED accepted, callSide: (%d)%s, UCE ctx: %s, "
                     "callBackTargetDevice:%s \n",
                     e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce,
                     e.m_callBackTargetDevice.deviceID.m_dn);
        }
        else if (k == CSTA_REQ_JOINCALL)
        {
            int32_t participation = 0;
            cCstaCallContext::getParticipationType(e.m_cstaCtxId, participation);
            keepSideAndAlias(e);
            if (c == CAUSE_SILENT_MONITOR && participation == RH_PARTICIPATION_SILENT)
            {
                CSTA_INF("[%s:%d] Initial JoinCall response with CSTA_CAUSE_SILENTMONITOR, callSide: (%d)%s, UCE ctx: "
                         "%s response deferred until the normal response is arrived.",
                         e.m_cstaCtxId, e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
                int32_t bits = CCFLAG_NOTRECEIVED_RESP;
                cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
                return CTIGATE_RESULT_NO_CHANGE;
            }
            auto element = CtigateNewEventElement("JoinCallResponse");
            if (element != nullptr)
            {
                CtigateSetConnection(*element, "joinedCall", responseCallId(e).c_str(), answeredDevice(e, false));
                const char* flow = e.m_flowDirection == 1   ? "transmit"
                                   : e.m_flowDirection == 2 ? "receive"
                                   : e.m_flowDirection == 3 ? "transmitAndReceive"
                                                            : nullptr;
                if (flow != nullptr)
                    element->SetData("connectionInfo/flowDirection", flow);
                response->setCstaEvResponsePtr(std::move(element));
            }
            CSTA_DET("[%s:%d] CSTA_JOINCALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s ONS: %s\n", e.m_cstaCtxId,
                     e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce, e.m_onsDevice.c_str());
        }
        else if (k == RH_REQ_ASSOCIATE_DATA)
        {
            response->setCstaEvResponsePtr(CtigateNewEventElement("AssociateDataResponse"));
            CSTA_INF("[%s:%d] CSTA_AssociateData accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId, e.m_seqId,
                     e.m_callSide, sideText(e.m_callSide), uce);
        }
        else if (k == CSTA_REQ_CANCEL_SEAMLESS_HANDOVER)
        {
            // The clear of a seamless handover's connection says so.
            auto element = CtigateNewEventElement("ClearConnectionResponse");
            if (element != nullptr)
            {
                CtigateSetPrivateItem(*element, "seamlessHandover", "true");
                response->setCstaEvResponsePtr(std::move(element));
            }
            CSTA_INF("[%s:%d] CSTA_CLEARCONNECTIONRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId,
                     e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
        }
        else if (k == CSTA_REQ_ACCEPTCALL || k == CSTA_REQ_ACCEPTCALL_NO_REOFFER)
        {
            response->setCstaEvResponsePtr(CtigateNewEventElement("AcceptCallResponse"));
            CSTA_INF("[%s:%d] CSTA_ACCEPTCALLRESPONSE accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId,
                     e.m_seqId, e.m_callSide, sideText(e.m_callSide), uce);
            // An accepting application learns what the still-ringing call
            // now offers; an accept ctigate made itself has no one to tell.
            if (e.m_connHdl != CTIGATE_INTERNAL_REQUEST_HANDLE)
            {
                sCstaDeviceInfo device{};
                device.deviceID.setDn(e.m_reportingDevice.deviceID.m_dn);
                response->setAdditionalCallInfo(
                    CreatePreAlertingCallInformation(e.m_cstaCtxId, e.m_cstaReportedCallId, device, "", &e));
            }
        }
        else if (k == CSTA_REQ_ANSWERCALL)
        {
            int32_t stored = 0;
            cCstaCallContext::getCstaRequestType(e.m_cstaCtxId, stored);
            const bool alternate = stored == EvCstaAlternateRequest;
            response->setCstaEvResponsePtr(
                CtigateNewEventElement(alternate ? "AlternateCallResponse" : "AnswerCallResponse"));
            CSTA_INF("[%s:%d] CSTA_ANSWERCALLRESPONSE%s accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId,
                     e.m_seqId, alternate ? " to Alternate" : "", e.m_callSide, sideText(e.m_callSide), uce);
        }
        else
        {
            const sPositive* plain = nullptr;
            for (const sPositive& p : g_plainAnswers)
                if (p.kind == k)
                    plain = &p;
            if (plain == nullptr)
            {
                CSTA_INF("[%s:%d] CSTA_RESPONSE for request %s not answered by this server", e.m_cstaCtxId, e.m_seqId,
                         getApplicationRequestIdString(k));
                return CTIGATE_RESULT_NO_CHANGE;
            }
            // A deflected call no longer rings at the partner's side.
            if (k == CSTA_REQ_DEFLECT || k == CSTA_REQ_DEFLECT_NO_REOFFER || k == CSTA_REQ_DEFLECT_AUTO_ANSWER)
                SetPartnerContextDeliverFlag(e.m_cstaCtxId, false);
            response->setCstaEvResponsePtr(CtigateNewEventElement(plain->element));
            CSTA_INF("[%s:%d] %s accepted, callSide: (%d)%s, UCE ctx: %s\n", e.m_cstaCtxId, e.m_seqId, plain->trace,
                     e.m_callSide, sideText(e.m_callSide), uce);
        }
        e.attach(std::move(response), CTIGATE_OUT_APPL_RESPONSE);
        return CTIGATE_RESULT_NO_CHANGE;
    }

    CSTA_ERR("[%s:%d] CSTA_RESPONSE Negative ACK for request=%s, result=%s, callSide: (%d)%s, UCE ctx: %s\n",
             e.m_cstaCtxId, e.m_seqId, getApplicationRequestIdString(k), getResultStr(r), e.m_callSide,
             sideText(e.m_callSide), uce);
    if (k == CSTA_REQ_CLEARCONNECTION)
    {
        CSTA_ERR("[%s:%d] Negative Ack on ConnectionClear request, calling timeout logic to clear the call and then "
                 "sending audit to force the call to close",
                 e.m_cstaCtxId, e.m_seqId);
        UCERequestTimeoutCallback(e.m_cstaCtxId, false, true);
        return CTIGATE_RESULT_NO_CHANGE;
    }
    cCstaCallContext ondUser;
    if (hungOndKind(k) && !e.m_onsDevice.IsEmpty() && (r == 8 || r == 9) &&
        cCstaCallContext::getONSFromOND(e.m_onsDevice.c_str(), ondUser) != 0)
    {
        cCstaCallContext stored;
        const bool haveStored = cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) == 0;
        cleanHungOndEntry(e, k, stored);
        // The application is answered by the make call that runs again.
        if (k == CSTA_REQ_MAKECALL && haveStored)
        {
            retryMakeCall(e, stored);
            return CTIGATE_RESULT_NO_CHANGE;
        }
    }
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    const sErrorValue chosen = category != NO_CATEGORY ? sErrorValue{getCstaCategoryTag(category), value}
                                                       : errorOf(r, c, k);
    const char* categoryName = GetCSTATags().GetStringFromId(chosen.category);
    if (error != nullptr && categoryName != nullptr)
    {
        error->SetData(categoryName, chosen.value);
        response->setCstaEvResponsePtr(std::move(error));
    }
    if (deferredUntilReported(k))
    {
        int32_t bits = CCFLAG_SEND_ACK_PENDING;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
    }
    if (category == NO_CATEGORY)
    {
        // A refused alternate leaves no call of the device marked.
        int32_t stored = 0;
        cCstaCallContext::getCstaRequestType(e.m_cstaCtxId, stored);
        if (stored == EvCstaAlternateRequest)
        {
            cCstaCallContext marked;
            while (cCstaCallContext::getCstaContextWithFlag(e.m_reportingDevice.deviceID.m_dn,
                                                            CCFLAG2_ALTERNATE_INPROGRESS, marked, true) == 0)
            {
                int32_t bits = CCFLAG2_ALTERNATE_INPROGRESS;
                if (cCstaCallContext::removeCstaFlag(marked.m_cstaCtxId, bits, true) != 0)
                    break;
            }
        }
    }
    e.attach(std::move(response), CTIGATE_OUT_APPL_RESPONSE);
    cCtigateEvent::clearServiceRequest(e.m_cstaCtxId, true);
    if (k == CSTA_REQ_MAKECALL || k == CSTA_REQ_JOINCALL || k == CSTA_REQ_CALLBACKNONCALLRELATED ||
        k == CSTA_REQ_OND_CONSULTCALL)
        deleteNak(e.m_cstaCtxId);
    if (k == CSTA_REQ_CHANGECONNECTIONINFORMATION)
        return dummyContextCheck(e.m_cstaCtxId);
    return CTIGATE_RESULT_NO_CHANGE;
}
