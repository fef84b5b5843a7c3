// The device snapshot.
#include "CstaSnapShot.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaSnapShotResponse.h"
#include "CstaUceRequest.h"
#include "CstaVytData.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CtigateEventElements.h"
#include "CtigateFsm.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateMsg.h"
#include "CstaFsnRequestTimer.h"
#include "CstaMsgTypes.h"
#include "FsnCstaMessages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t CCFLAG2_SEAMLESS_HANDOVER = 0x8000;
constexpr const char* ALL_F_CONTEXT = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

bool isAllFContext(const cCstaCallContext& c)
{
    return std::strncmp(c.m_uceCallContextId, ALL_F_CONTEXT, 32) == 0 && c.m_uceCallContextId[32] == '\0';
}

bool isHeldState(int32_t state)
{
    return state == CSTA_HOLD || state == CSTA_HOLDONHELD;
}

enum eEntryResult
{
    ENTRY_SKIPPED,
    ENTRY_ADDED,
    ENTRY_NOT_AUDITED,  // the call engine could not be asked about the context
};

// One entry of a call context, or none when the context is not reported.
// Segments skip neither self calls nor handovers and report the other
// parties' states without shared-bridged appearances.
eEntryResult addContext(AddSnapshotDeviceDataHelper& target, const cCstaCallContext& c, const std::string& device,
                        bool sba, bool& primaryAlerting, bool inSegment)
{
    cCstaCallContext ctx = c;
    if (ctx.m_keyId[0] != '\0' && !sba)
    {
        if ((ctx.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && ctx.m_connectionState == CSTA_ALERTING)
        {
            if (primaryAlerting)
            {
                CSTA_INF("Suppressing ctx %s in alerting", ctx.m_cstaCtxId);
                return ENTRY_SKIPPED;
            }
            ctx.m_keyId[0] = '\0';
            primaryAlerting = true;
        }
        else if ((ctx.m_flags & CCFLAG_NOT_FOR_SBA) != 0)
        {
            CSTA_INF("Suppressing ctx %s in queued state", ctx.m_cstaCtxId);
            return ENTRY_SKIPPED;
        }
        else if (isHeldState(ctx.m_connectionState) && (ctx.m_flags2 & CCFLAG2_HOLDING_CTX) == 0)
        {
            CSTA_INF("Suppressing ctx %s in hold", ctx.m_cstaCtxId);
            return ENTRY_SKIPPED;
        }
    }
    const bool voice = (ctx.m_mediaType & 0x1) != 0;
    const bool media24 = (ctx.m_mediaType & 0x24) != 0;
    const bool media2 = (ctx.m_mediaType & 0x2) != 0;
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    if (!inSegment && device.compare(0, 32, std::string(ctx.m_callingDeviceDN).substr(0, 32)) == 0 &&
        device.compare(0, 32, std::string(ctx.m_calledDeviceDN).substr(0, 32)) == 0 && target.entries() == 1)
    {
        CSTA_INF("SnapShotDevice: Skipping call leg ctx=%s as calling=called=requesting = %s", ctx.m_cstaCtxId,
                 device.c_str());
        return ENTRY_SKIPPED;
    }
    if (!inSegment && (ctx.m_flags2 & CCFLAG2_SEAMLESS_HANDOVER) != 0)
    {
        CSTA_INF("SnapShotDevice: Skipping call leg ctx=%s as it has a seamlessHandover in progress", ctx.m_cstaCtxId);
        return ENTRY_SKIPPED;
    }
    std::unique_ptr<DeviceInSFRFormatWriter> writer(cCstaCallContext::CreateXMLWriter(ctx, nullptr));
    const bool reservation = ctx.m_connectionState == CSTA_INITIATED && isAllFContext(ctx);
    if (reservation)
    {
        if (sba)
        {
            CSTA_INF("Suppressing keyId for SBA apps");
            writer->SetKeyId("");
        }
        else if ((ctx.m_flags2 & CCFLAG2_RES_CLEARED_FOR_NON_SBA) != 0)
        {
            CSTA_INF("Suppressing ctx %s since we have already sent a CC event for it to non SBA apps",
                     ctx.m_cstaCtxId);
            return ENTRY_SKIPPED;
        }
    }
    const std::vector<unsigned> services = CtigateServicesOfContext(ctx.m_cstaCtxId, -1, false);
    // Any context the call engine holds is audited first: one it does not
    // answer for is not reported.
    if (!reservation && !cCtigateUceRequest::sendAreUThere(ctx, false, false))
        return ENTRY_NOT_AUDITED;
    CSTA_INF("SnapShotDevice: Adding data from context %s for device %s uceCtx %s keyid %s", ctx.m_cstaCtxId,
             device.c_str(), ctx.m_uceCallContextId, ctx.m_keyId);
    std::vector<std::string> states;
    getOtherStates(ctx, states, sba && !inSegment);
    target.AddSnapshotData(std::move(writer), callId, states, services, ctx.m_flowDirection, voice, media24, media2);
    return ENTRY_ADDED;
}
} // namespace

namespace
{
constexpr std::size_t MAX_DIGITS = 32;
}

cCstaSnapshotDevice::cCstaSnapshotDevice(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle)
{
    std::string device;
    if (w.m_element != nullptr)
        w.m_element->GetData("snapshotObject", device);
    if (!device.empty())
    {
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        m_device = std::string(v.c_str()).substr(0, 32);
    }
    if (m_device.empty())
    {
        CSTA_ERR("device ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
        return;
    }
    if (w.m_element != nullptr)
    {
        m_digitsToTranslate = CtigateGetPrivateItem(*w.m_element, "digitsToTranslate").substr(0, MAX_DIGITS);
        CSTA_DET("YOC-7971: digitsToTranslate:%s", m_digitsToTranslate.c_str());
    }
}

void cCstaSnapshotDevice::processIncomingMsg()
{
    if (m_device.empty())
    {
        CSTA_ERR(" Exiting due to missing device ID.");
        return;
    }
    if (!IsServiceActiveForDn(m_device.c_str(), CSTA_SVC_CSTA))
    {
        CSTA_INF("Device not equipped with CSTA Service");
        CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
        return;
    }
    if (!m_digitsToTranslate.empty())
    {
        CSTA_INF("YOC-7971: digitsToTranslate:%s", m_digitsToTranslate.c_str());
        constructFSNRequestForDigitsToTranslate();
        return;
    }
    constructSnapshotResponse();
}

namespace
{
// The private-data error of a snapshot request, to an application or, for
// handle -1, to the phone over CSTA over SIP.
void sendSnapshotAnswer(std::unique_ptr<cElementBase> answer, const char* device, const char* invokeId,
                        int32_t connHandle)
{
    if (answer == nullptr)
        return;
    if (connHandle == -1)
    {
        cCtigateUagateResponse response(std::move(answer), device, invokeId);
        response.send(nullptr, 0);
        return;
    }
    cCtigateApplResponse response(device, invokeId, connHandle);
    response.setCstaEvResponsePtr(std::move(answer));
    response.sendResponse();
}

void sendPrivateDataError(const char* device, const char* invokeId, int32_t connHandle)
{
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (error != nullptr)
        error->SetData("privateData", "cSTAPrivateDataInfoError");
    sendSnapshotAnswer(std::move(error), device, invokeId, connHandle);
}

void copyText(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}
} // namespace

void cCstaSnapshotDevice::constructFSNRequestForDigitsToTranslate()
{
    CSTA_INF("YOC-7971:createFSNRequestForDTT");
    cFsnDigitsToTranslateRequest request;
    copyText(request.m_dn, sizeof request.m_dn, m_device);
    request.m_connectionHandle = m_connHandle;
    copyText(request.m_invokeId, sizeof request.m_invokeId, m_invokeId);
    copyText(request.m_digits, sizeof request.m_digits, m_digitsToTranslate);
    if (CstaVytMessage::CstaSendVytMsg(FSN_ALIAS, SRS_FSN_CSTA_MESSAGE_TYPE, &request, sizeof request, true) != 0)
    {
        CSTA_ERR("YOC-7971: Failed to send Digits to translate request to FSN");
        sendPrivateDataError(m_device.c_str(), m_invokeId.c_str(), m_connHandle);
        return;
    }
    if (m_connHandle != -1)
        CreateFsnRequestTimer(m_connHandle, m_invokeId.c_str());
}

void cCstaSnapshotDevice::constructDigitsToTranslateResponse(const cFsnDigitsToTranslateResponse& response)
{
    CSTA_DET("YOC-7971:constructDigitsToTranslateResponse");
    // The service's texts are bounded to their fields even when it does not
    // end them.
    const std::string device(response.m_dn, strnlen(response.m_dn, sizeof response.m_dn));
    const std::string invokeId(response.m_invokeId, strnlen(response.m_invokeId, sizeof response.m_invokeId));
    const std::string number(response.m_number, strnlen(response.m_number, sizeof response.m_number));
    const std::string displayName(response.m_displayName,
                                  strnlen(response.m_displayName, sizeof response.m_displayName));
    if (response.m_connectionHandle != -1)
        CancelFsnRequestTimer(response.m_connectionHandle, invokeId.c_str());
    if (response.m_result != FSN_DIGITS_TRANSLATED)
    {
        CSTA_DET("YOC-7971:translation failed");
        sendPrivateDataError(device.c_str(), invokeId.c_str(), response.m_connectionHandle);
        return;
    }
    CSTA_DET("YOC-7971:translation succeed");
    cSnapshotDeviceResponse answer;
    if (answer.element() == nullptr)
        return;
    std::string text = number;
    if (!displayName.empty())
    {
        DeviceInSFRFormatWriter writer;
        writer.SetDevice(number.c_str(), nullptr, nullptr);
        writer.SetDisplayNumber(number.c_str());
        writer.SetName(displayName.c_str());
        writer.SetDisplay(true);
        text = writer.Text();
    }
    answer.SetTranslatedDevice(text.c_str());
    if (!CstaVytMessage::CstaSendXMLToApplication(*answer.element(), response.m_connectionHandle, CSTA_APP_RESPONSE,
                                                  invokeId.c_str(), device.c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Snapshot Device response for %s", device.c_str());
}

void cCstaSnapshotDevice::constructSnapshotResponse()
{
    cSnapshotDeviceResponse response;
    if (response.element() == nullptr)
        return;
    std::vector<cCstaCallContext> calls;
    cCstaCallContext::getCstaCallContextsForDevice(calls, m_device.c_str(), nullptr);
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle);
    bool primaryAlerting = false;
    for (const cCstaCallContext& c : calls)
        if ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING)
            primaryAlerting = true;
    const bool segmented = calls.size() > static_cast<std::size_t>(ENTRIES_PER_SEGMENT);
    char xref[8] = {};
    if (segmented)
    {
        generateCrossRefId(xref);
        response.SetCrossRefId(xref);
    }
    else
        for (const cCstaCallContext& c : calls)
            addContext(response, c, m_device, sba, primaryAlerting, false);
    CSTA_INF("Create the snapshot response");
    if (!CstaVytMessage::CstaSendXMLToApplication(*response.element(), m_connHandle, CSTA_APP_RESPONSE,
                                                  m_invokeId.c_str(), m_device.c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Snapshot Device response for %s", m_device.c_str());
    if (!segmented)
        return;
    // Segments of 32 calls; a context the call engine could not be asked
    // about gives its place in the segment to the next one.
    const std::size_t n = calls.size();
    const std::size_t segments = (n + ENTRIES_PER_SEGMENT - 1) / ENTRIES_PER_SEGMENT;
    std::size_t index = 0;
    std::size_t windowEnd = std::min<std::size_t>(ENTRIES_PER_SEGMENT, n);
    for (std::size_t seg = 1; seg <= segments && index < n; ++seg)
    {
        cSnapshotDeviceData segment(xref, static_cast<int>(seg), false);
        if (segment.element() == nullptr)
            return;
        CSTA_DET("CstaSnapShotLoop: loop %zu of %zu starting with call %zu", seg, segments, index);
        for (; index < windowEnd && index < n; ++index)
        {
            const cCstaCallContext& c = calls[index];
            const bool sbaNow = CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle);
            const eEntryResult r = addContext(segment, c, m_device, sbaNow, primaryAlerting, true);
            if (r == ENTRY_NOT_AUDITED)
            {
                CSTA_INF("CstaSnapShotLoop: skipping data %zu with calls >= %d from context %s for device %s uceCtx %s",
                         index, ENTRIES_PER_SEGMENT, c.m_cstaCtxId, m_device.c_str(), c.m_uceCallContextId);
                if (windowEnd != n)
                    ++windowEnd;
            }
            else if (r == ENTRY_ADDED)
                CSTA_INF("CstaSnapShotLoop: Adding data %zu with calls >= %d from context %s for device %s uceCtx %s",
                         index, ENTRIES_PER_SEGMENT, c.m_cstaCtxId, m_device.c_str(), c.m_uceCallContextId);
        }
        segment.SetLastSegment(index >= n);
        if (!CstaVytMessage::CstaSendXMLToApplication(*segment.element(), m_connHandle, CSTA_APP_EVENT,
                                                      CSTA_NO_INVOKE_ID, m_device.c_str(), -1, nullptr))
            CSTA_ERR("Failed to send Snapshot Device response for %s", m_device.c_str());
        windowEnd = std::min(windowEnd + ENTRIES_PER_SEGMENT, n);
    }
}
