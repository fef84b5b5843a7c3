// The device snapshot.
#include "CstaSnapShot.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaLdpMessage.h"
#include "CstaMonitor.h"
#include "CstaServicesPermitted.h"
#include "CstaSnapShotCall.h"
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
#include "LdpMessages.h"
#include "MlhgTbl.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "XlaEpInfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A bit of m_flags2, not of m_flags. addContext looks at it only for entries outside segments.
constexpr int32_t CCFLAG2_SEAMLESS_HANDOVER = 0x8000;
constexpr const char* ALL_F_CONTEXT = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// True only for an id of exactly 32 F characters. The terminator at position 32 is read only after
// the first 32 characters have matched, so a shorter id is already rejected by the comparison.
bool isAllFContext(const cCstaCallContext& c)
{
    return std::strncmp(c.m_uceCallContextId, ALL_F_CONTEXT, 32) == 0 && c.m_uceCallContextId[32] == '\0';
}

bool isHeldState(int32_t state)
{
    return state == CSTA_HOLD || state == CSTA_HOLDONHELD;
}

// The caller needs to tell the two ways of not reporting apart: in a segment, a skipped context
// still uses up its place, while one that was not audited hands its place to the next context.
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
                        bool sba, int32_t connHandle, bool& primaryAlerting, bool inSegment)
{
    // Work on a copy, because the key id may be blanked below and the caller still reads its own
    // context for markers and traces.
    cCstaCallContext ctx = c;
    // These rules hide keyset appearances from applications without shared-bridged appearances. A
    // context without a key id passes untouched, and at most one of the three branches applies to
    // a context.
    if (ctx.m_keyId[0] != '\0' && !sba)
    {
        // An alerting secondary line is reported only while nothing else is known to alert.
        // primaryAlerting is shared by all calls of one snapshot: with two secondary lines
        // alerting and no primary, the first is let through and sets the flag, and the second is
        // suppressed.
        if ((ctx.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && ctx.m_connectionState == CSTA_ALERTING)
        {
            if (primaryAlerting)
            {
                CSTA_INF("Suppressing ctx %s in alerting", ctx.m_cstaCtxId);
                return ENTRY_SKIPPED;
            }
            // The entry is shown as a plain call of the device, so the key id has to be gone
            // before the writer is created from ctx.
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
    // True when either of the bits 0x20 and 0x04 is set. A media type of 0x21 therefore sets voice
    // and media24 but not media2.
    const bool media24 = (ctx.m_mediaType & 0x24) != 0;
    const bool media2 = (ctx.m_mediaType & 0x2) != 0;
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(ctx.m_reportedCallId, callId);
    // A device that calls itself is both calling and called party, so its second leg would repeat
    // the first. The leg is dropped only when the target holds exactly one entry. Each side is
    // compared over at most 32 characters.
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
    // A reservation is an initiated context whose call engine id is still all F. There is no real
    // id to ask about, so it is exempt from the audit further down.
    const bool reservation = ctx.m_connectionState == CSTA_INITIATED && isAllFContext(ctx);
    if (reservation)
    {
        if (sba)
        {
            CSTA_INF("Suppressing keyId for SBA apps");
            writer->SetLineKeySuppressed(true);
        }
        else if ((ctx.m_flags2 & CCFLAG2_RES_CLEARED_FOR_NON_SBA) != 0)
        {
            // The clearing of this reservation was already reported to applications without
            // shared-bridged appearances, so listing it now would bring back a connection they
            // consider gone.
            CSTA_INF("Suppressing ctx %s since we have already sent a CC event for it to non SBA apps",
                     ctx.m_cstaCtxId);
            return ENTRY_SKIPPED;
        }
    }
    std::vector<unsigned> services;
    CstaSnapshotServices(ctx, sba, connHandle, services);
    // Any context the call engine holds is audited first: one it does not
    // answer for is not reported.
    if (!reservation && !cCtigateUceRequest::sendAreUThere(ctx, false, false))
        return ENTRY_NOT_AUDITED;
    CSTA_INF("SnapShotDevice: Adding data from context %s for device %s uceCtx %s keyid %s", ctx.m_cstaCtxId,
             device.c_str(), ctx.m_uceCallContextId, ctx.m_keyId);
    std::vector<std::string> states;
    getOtherStates(ctx, states, sba && !inSegment);
    // The writer's ownership passes to the target here, so it must not be used afterwards. The
    // earlier returns simply destroy it.
    target.AddSnapshotData(std::move(writer), callId, states, services, ctx.m_flowDirection, voice, media24, media2);
    return ENTRY_ADDED;
}
} // namespace

namespace
{
// Upper bounds in characters for the private items. The constructor cuts longer input to these
// lengths and does not reject it.
constexpr std::size_t MAX_DIGITS = 32;
constexpr std::size_t MAX_XSM_DEVICE = 32;
constexpr std::size_t MAX_REBID_DATA = 134;
constexpr std::size_t MAX_ACTUAL_TRUNK = 2;
// Vendor elements of the response.
constexpr int TAG_XSM_XREF_ID = 2425;
constexpr int TAG_PARTIALLY_IN_SERVICE = 212;
constexpr int TAG_SECONDARY_LINE = 2420;
constexpr int TAG_INTERCOM = 2422;
constexpr int TAG_BROADCAST = 2423;
} // namespace

namespace
{
// The private-data error of a snapshot request, to an application or, for
// handle -1, to the phone over CSTA over SIP.
void sendSnapshotAnswer(std::unique_ptr<cElementBase> answer, const char* device, const char* invokeId,
                        int32_t connHandle)
{
    // An element that could not be created means no answer is sent at all, so callers need not
    // check for null themselves.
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
    // The error element may come back null. It is then left unfilled, and sendSnapshotAnswer drops
    // it.
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (error != nullptr)
        error->SetData("privateData", "cSTAPrivateDataInfoError");
    sendSnapshotAnswer(std::move(error), device, invokeId, connHandle);
}

// Fills a fixed message field so that it is always terminated and has no leftover bytes behind the
// text. At most size - 1 characters are copied, so a 33 byte field takes 32; size must be at least
// 1.
void copyText(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}
} // namespace

// Only the address of the wrapper is kept, and processLocationRebid copies from it later, so the
// wrapper must outlive this object. The invoke id is limited to 4 characters and need not be
// terminated within them.
cCstaSnapshotDevice::cCstaSnapshotDevice(const tsMessageWrapper& w)
    : m_wrapper(&w), m_invokeId(std::string(w.m_invokeId, strnlen(w.m_invokeId, 4))), m_connHandle(w.m_connHandle)
{
    std::string device;
    if (w.m_element != nullptr)
        w.m_element->GetData("snapshotObject", device);
    // The service id is extracted first and cut to 32 characters afterwards. Cutting first could
    // lose part of the id when the object text carries more than the number.
    if (!device.empty())
    {
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        m_device = std::string(v.c_str()).substr(0, 32);
    }
    // The error is sent from the constructor. m_device stays empty, and processIncomingMsg uses
    // that to stop without answering a second time.
    if (m_device.empty())
    {
        CSTA_ERR("device ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
        return;
    }
    if (w.m_element != nullptr)
    {
        // These items decide the later path: digits to translate lead to the translation service,
        // re-bid data to the location provider, and an xsm device adds a monitor to the snapshot.
        // An empty string means the item plays no part.
        m_xsmDevice = CtigateGetPrivateItem(*w.m_element, "xsmDevice").substr(0, MAX_XSM_DEVICE);
        CSTA_INF("device is %s with privateData->xsm = %s", m_device.c_str(), m_xsmDevice.c_str());
        m_rebidData = CtigateGetPrivateItem(*w.m_element, "aliRebid/aliRebidData").substr(0, MAX_REBID_DATA);
        CSTA_INF("ALI re-bid request data:%s", m_rebidData.c_str());
        m_actualTrunk = CtigateGetPrivateItem(*w.m_element, "aliRebid/actualTrunk").substr(0, MAX_ACTUAL_TRUNK);
        CSTA_INF("ALI re-bid actual trunk:<%s>", m_actualTrunk.c_str());
        m_digitsToTranslate = CtigateGetPrivateItem(*w.m_element, "digitsToTranslate").substr(0, MAX_DIGITS);
        CSTA_DET("YOC-7971: digitsToTranslate:%s", m_digitsToTranslate.c_str());
    }
}

void cCstaSnapshotDevice::refuse(int category, const char* value) const
{
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, m_invokeId.c_str(), m_connHandle, category,
                                                   m_device.c_str());
}

// Gives the provider's answer for this request, or null when the request is no re-bid, nothing is
// pending under its key, or the answer has not arrived. The bytes belong to the pending message
// and are not to be freed here.
const unsigned char* cCstaSnapshotDevice::locationAnswer() const
{
    if (m_rebidData.empty())
        return nullptr;
    const CSTALDP::CstaLdpMessage* pending = CSTALDP::CstaLdpMessage::get_pending_csta_ldp_message(
        CSTALDP::sCstaLdpMapKey::of(m_invokeId.c_str(), m_connHandle));
    return pending != nullptr ? pending->get_ldp_response() : nullptr;
}

// Runs twice for a successful re-bid. The first pass finds nothing pending and sends the request
// to the provider; the second finds the pending request with its answer and builds the snapshot.
// The application's permission is checked on both passes.
void cCstaSnapshotDevice::processLocationRebid()
{
    SDAL::cCstaAppData app;
    if (!CstaVytData::getAppData(m_connHandle, app))
    {
        refuse(cstatag::Operation, "privilegeViolationSpecifiedDevice");
        return;
    }
    const bool e911 = app.getCstaEnable911PrivateDataPresentation();
    CSTA_DET("Application handle %d, ip=%s has Enable 911 Private Data Presentation %s", m_connHandle,
             app.getCstaAppIpAddr().c_str(), e911 ? "enabled" : "disabled");
    if (!e911)
    {
        refuse(cstatag::Operation, "privilegeViolationSpecifiedDevice");
        return;
    }
    // Invoke id and connection handle together identify the request, so the same invoke id from
    // two applications does not collide.
    const CSTALDP::sCstaLdpMapKey key = CSTALDP::sCstaLdpMapKey::of(m_invokeId.c_str(), m_connHandle);
    if (const CSTALDP::CstaLdpMessage* pending = CSTALDP::CstaLdpMessage::get_pending_csta_ldp_message(key))
    {
        const unsigned char* answer = pending->get_ldp_response();
        // Pending without an answer means the application repeated its request. Nothing is sent
        // for the repeat, because the first request is still going to be answered.
        if (answer == nullptr)
        {
            CSTA_WRN("cCstaSnapshotDevice::processIncomingMsg() - Received duplicate SnapshotDevice while waiting "
                     "response from ldp. Keep waiting...");
            return;
        }
        int32_t first = 0;
        int32_t second = 0;
        // The answer is a raw byte block with two results, the second starting LDP_RESULT_SIZE
        // bytes after the first. Copying the return codes out avoids reading an integer from an
        // address that may not be aligned.
        std::memcpy(&first, answer + LDP_RES_RETURN_CODE, sizeof first);
        std::memcpy(&second, answer + LDP_RESULT_SIZE + LDP_RES_RETURN_CODE, sizeof second);
        const auto unusable = [](int32_t rc) { return rc == ALI_RC_GENERAL_ERROR || rc == ALI_RC_NONE; };
        // One usable result is enough to go on, so the request is refused only when both codes are
        // general error or none.
        if (unusable(first) && unusable(second))
        {
            CSTA_INF("cCstaSnapshotDevice::processIncomingMsg() - ALI_RC_GENERAL_ERROR response from ldp");
            refuse(cstatag::SystemResourceAvailability, "otherResourceOutOfService");
            return;
        }
        if (first == ALI_RC_PARSING_ERROR)
        {
            CSTA_INF("cCstaSnapshotDevice::processIncomingMsg() - ALI_RC_PARSING_ERROR response from ldp");
            sendPrivateDataError(m_device.c_str(), m_invokeId.c_str(), m_connHandle);
            return;
        }
        constructSnapshotResponse();
        return;
    }
    // The provider's answer runs this request through the stages again;
    // the pending request owns itself until then (or until its timer).
    auto* pending = new CSTALDP::CstaLdpMessage(*m_wrapper);
    CSTALDP::CstaLdpRebidRequest request;
    copyText(request.m_requestData, sizeof request.m_requestData, m_rebidData);
    if (!m_actualTrunk.empty())
        copyText(request.m_actualTrunk, sizeof request.m_actualTrunk, m_actualTrunk);
    // Once sent, the pending request must be left alone. After a failed send no answer will come
    // to run the request again, so it is deleted here and the application is told at once.
    if (!pending->send(request))
    {
        CSTA_WRN("cCstaSnapshotDevice::processIncomingMsg() - Failed to send request to LDP");
        delete pending;
        refuse(cstatag::SystemResourceAvailability, "otherResourceOutOfService");
    }
}

// Adds the hunt group pilot as an artificial call with no services and no media. It is always
// queued; it is also connected when alwaysConnected is set or the group has queued calls.
void cCstaSnapshotDevice::addPilotEntry(AddSnapshotDeviceDataHelper& target, bool alwaysConnected) const
{
    char fqn[64] = {};
    CstaGetInternationalNumFormat(m_device.c_str(), fqn, nullptr, true, nullptr);
    auto writer = std::make_unique<DeviceInSFRFormatWriter>();
    writer->SetDevice(fqn, fqn, nullptr);
    writer->SetDn(m_device.c_str());
    // The pilot has no call of its own, so its call id is made from the number, filled with zeros
    // to 32 characters: 5551234 becomes 5551234 followed by 25 zeros.
    std::string callId = m_device.substr(0, 32);
    callId.resize(32, '0');
    std::vector<std::string> states{"queued"};
    if (alwaysConnected || mlhgHasQueuedCalls(m_device.c_str()))
        states.emplace_back("connected");
    target.AddSnapshotData(std::move(writer), callId.c_str(), states, {}, 0, false, false, false);
}

// Chooses one path for the request. Digits to translate are looked at before re-bid data, so a
// request with both is only translated; with neither, the snapshot is built directly. The first
// two paths finish later, when the other service answers.
void cCstaSnapshotDevice::processIncomingMsg()
{
    // The constructor has already sent invalidDeviceID for this case, so only the trace is
    // written.
    if (m_device.empty())
    {
        CSTA_ERR(" Exiting due to missing device ID.");
        return;
    }
    if (!CstaServiceProvisionedForDN(m_device.c_str()))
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
    if (!m_rebidData.empty())
    {
        processLocationRebid();
        return;
    }
    constructSnapshotResponse();
}


// Sends the digits off and returns without answering the application. The device, invoke id and
// handle travel in the request, because constructDigitsToTranslateResponse takes them from the
// reply and not from this object.
void cCstaSnapshotDevice::constructFSNRequestForDigitsToTranslate()
{
    CSTA_INF("YOC-7971:createFSNRequestForDTT");
    cFsnDigitsToTranslateRequest request;
    copyText(request.m_dn, sizeof request.m_dn, m_device);
    request.m_connectionHandle = m_connHandle;
    copyText(request.m_invokeId, sizeof request.m_invokeId, m_invokeId);
    copyText(request.m_digits, sizeof request.m_digits, m_digitsToTranslate);
    // Zero means the message was sent. On failure the application gets its error now and no timer
    // is started, as there is no reply to wait for.
    if (CstaVytMessage::CstaSendVytMsg(FSN_ALIAS, SRS_FSN_CSTA_MESSAGE_TYPE, &request, sizeof request, true) != 0)
    {
        CSTA_ERR("YOC-7971: Failed to send Digits to translate request to FSN");
        sendPrivateDataError(m_device.c_str(), m_invokeId.c_str(), m_connHandle);
        return;
    }
    // Handle -1 stands for the phone, which gets no timer. The reply side makes the same test
    // before it cancels one.
    if (m_connHandle != -1)
        CreateFsnRequestTimer(m_connHandle, m_invokeId.c_str());
}

// Answers the application from the fields of the reply alone, without using the members of this
// object.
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
    // The timer is cancelled before the result is examined, so a failed translation stops it as
    // well as a successful one.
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
    // Without a display name the bare number is the answer. With one, number and name are combined
    // into the text the device writer produces.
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

// Builds and sends the snapshot in one of two shapes. Up to ENTRIES_PER_SEGMENT calls without
// re-bid data go into the response itself. Otherwise the response carries only a cross reference
// and the device's markers, and the calls follow as numbered segments with the same cross
// reference.
void cCstaSnapshotDevice::constructSnapshotResponse()
{
    cSnapshotDeviceResponse response;
    if (response.element() == nullptr)
        return;
    std::vector<cCstaCallContext> calls;
    cCstaCallContext::getCstaCallContextsForDevice(calls, m_device.c_str(), nullptr);
    const std::size_t n = calls.size();

    // A hunt group whose members are all busy shows its pilot as a queued
    // call.
    int32_t groupStatus = 0;
    // The pilot entry needs three things: the number is found as a hunt group, all its members are
    // busy, and the application has this notification enabled. For an ordinary device the lookup
    // does not give that status and no entry is added.
    const bool pilotEntry =
        MLHG::MlhgTblModifier::getHuntGroupAllMembersBusyStatus(m_device.substr(0, 30).c_str(), groupStatus) ==
            MLHG::MLHG_OK &&
        groupStatus == MLHG::MLHG_ALL_MEMBERS_BUSY && CstaVytData::getCstaEnableAllMembersBusyNotification(m_connHandle);
    if (pilotEntry)
        CSTA_INF("SnapShotDevice: add MLHG busy connection information in the response for the pilotDn = %s",
                 m_device.c_str());

    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle);
    // Looks through all calls beforehand, since a secondary line may come earlier in the list than
    // the alerting primary line that suppresses it.
    const auto primaryLineAlerting = [&calls]() {
        for (const cCstaCallContext& c : calls)
            if ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING)
                return true;
        return false;
    };
    bool primaryAlerting = primaryLineAlerting();
    // Re-bid data forces segments even for a device with few or no calls, because the location
    // results are only ever added to a segment.
    const bool segmented = n > static_cast<std::size_t>(ENTRIES_PER_SEGMENT) || !m_rebidData.empty();
    char xref[8] = {};
    if (segmented)
    {
        generateCrossRefId(xref);
        response.SetCrossRefId(xref);
    }
    else
    {
        if (pilotEntry)
            addPilotEntry(response, false);
        // Markers are set only for a context that was really added and whose own number is the
        // requested device, so a suppressed call leaves no marker behind.
        for (const cCstaCallContext& c : calls)
            if (addContext(response, c, m_device, sba, m_connHandle, primaryAlerting, false) == ENTRY_ADDED &&
                m_device == c.m_deviceDN)
            {
                // The kind of the device's call, as empty vendor markers.
                if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && !sba)
                    response.SetVendorItem(TAG_SECONDARY_LINE, "");
                // Intercom takes precedence: a call with both flags is marked as intercom only.
                if ((c.m_flags2 & CCFLAG2_INTERCOM) != 0)
                    response.SetVendorItem(TAG_INTERCOM, "");
                else if ((c.m_flags & CCFLAG_BROADCAST) != 0 &&
                         CstaVytData::getCstaEnablePrivateDataPresentationV8(m_connHandle))
                    response.SetVendorItem(TAG_BROADCAST, "");
            }
    }

    // A monitor of the device on behalf of the xsm device.
    if (!m_xsmDevice.empty())
    {
        tsMessageWrapper w;
        w.m_element = cElementBase::Create(cstatag::MonitorStart, GetCSTATags(), XMLNS_ECMA323_ED4);
        // This value is what the response reports when the monitor request element cannot be
        // created.
        char xsmXref[19] = "000000";
        if (w.m_element != nullptr)
        {
            w.m_element->SetData("monitorObject/deviceObject", m_device);
            w.m_msgType = cstatag::MonitorStart;
            CstaCopyText(w.m_invokeId, sizeof w.m_invokeId, m_invokeId.c_str());
            w.m_connHandle = m_connHandle;
            // The monitor is started through a request made up here, with the invoke id and handle
            // of the snapshot, so it belongs to the same application.
            CstaMonitor monitor(w, m_xsmDevice.c_str());
            monitor.MonitorStart(xsmXref);
        }
        CSTA_INF("CstaSnapShot : Setting XsmXrefId to %s ", xsmXref);
        response.SetVendorItem(TAG_XSM_XREF_ID, xsmXref);
    }

    // A mobile-client user's desk phone: whether it is registered.
    SDAL::sOndSvcData desk;
    // The service data is looked up with the first 15 characters of the number only. The desk
    // number stays empty when the service is not assigned or cannot be read, and the device is
    // then treated as an ordinary one.
    CstaCopyText(desk.m_hdr.m_dn, sizeof desk.m_hdr.m_dn, m_device.substr(0, 15).c_str());
    desk.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    std::string mobile;
    if (SDAL::SdalSvcDataModifier::isServiceAssignedToDn(m_device.substr(0, 15).c_str(), SDAL::SDAL_SVC_ONS_DESK_DEVICE,
                                                         0) &&
        SDAL::SdalSvcDataModifier::readServiceData(&desk, sizeof desk, 0) == SDAL::SDAL_OK)
        mobile.assign(desk.m_deskNumber, strnlen(desk.m_deskNumber, sizeof desk.m_deskNumber));
    // When this branch is taken, the in-service check of the device itself is skipped, so a user
    // whose desk number is in service gets a snapshot even without calls.
    if (!mobile.empty() && deviceInService(mobile.c_str()) &&
        CstaVytData::getCstaEnablePrivateDataPresentationV8(m_connHandle))
    {
        CSTA_INF("YRVO device for m_deviceID = %s is active", m_device.c_str());
        XLA::XlaEpInfoReqMsg request;
        std::snprintf(request.m_requester, sizeof request.m_requester, "ctigate");
        XLA::XlaEpInfoReplyMsg reply;
        // Each failure along the way, from adding the alias to an endpoint that is not registered,
        // ends in the same answer of false.
        if (request.addAlias(m_device.c_str()) && XLA::xlaGetEpInfo(request, reply) == 1 &&
            reply.m_returnCode == XLA::XLA_RC_FOUND && reply.m_registered)
        {
            CSTA_INF("The deskphone is registered");
            response.SetdeskPhone("true");
        }
        else
        {
            CSTA_INF("No physical device is registered");
            response.SetdeskPhone("false");
        }
        CSTA_INF("Create the snapshot response");
    }
    else if (!deviceInService(m_device.c_str()))
    {
        CSTA_INF("Device %s not in service and has %zu calls", m_device.c_str(), n);
        // An out-of-service device is refused only when there is nothing to report: no pilot
        // entry, no calls and no monitor. With an xsm device the monitor has been dealt with
        // above, and its reference must still reach the application.
        if (!pilotEntry && n == 0 && m_xsmDevice.empty())
        {
            refuse(cstatag::SystemResourceAvailability, "deviceOutOfService");
            return;
        }
        if (ONSActiveOnDn(m_device.c_str()))
            response.SetVendorItem(TAG_PARTIALLY_IN_SERVICE, "");
    }
    // This goes out before the segments, since it gives the application the cross reference by
    // which it recognises them.
    if (!CstaVytMessage::CstaSendXMLToApplication(*response.element(), m_connHandle, CSTA_APP_RESPONSE,
                                                  m_invokeId.c_str(), m_device.c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Snapshot Device response for %s", m_device.c_str());
    if (!segmented)
        return;

    // Segments of 32 calls; a context the call engine could not be asked
    // about gives its place in the segment to the next one. A location
    // re-bid closes with the provider's results.
    const std::size_t segments =
        n <= static_cast<std::size_t>(ENTRIES_PER_SEGMENT) ? 1 : (n + ENTRIES_PER_SEGMENT - 1) / ENTRIES_PER_SEGMENT;
    primaryAlerting = primaryLineAlerting();
    std::size_t index = 0;
    // The window end is the index at which the current segment stops. With 40 calls and 32 per
    // segment, the first segment covers calls 0 to 31 and the second 32 to 39.
    std::size_t windowEnd = std::min<std::size_t>(ENTRIES_PER_SEGMENT, n);
    const auto sendSegment = [this](cSnapshotDeviceData& segment) {
        if (!CstaVytMessage::CstaSendXMLToApplication(*segment.element(), m_connHandle, CSTA_APP_EVENT,
                                                      m_invokeId.c_str(), m_device.c_str(), -1, nullptr))
            CSTA_ERR("Failed to send Snapshot Device response for %s", m_device.c_str());
    };
    // The loop may stop early when audit failures let a segment take in more of the list. With
    // re-bid data it runs even for zero calls, since the location results still need a segment.
    for (std::size_t seg = 1; seg <= segments && (index < n || !m_rebidData.empty()); ++seg)
    {
        cSnapshotDeviceData segment(xref, static_cast<int>(seg), false);
        if (segment.element() == nullptr)
            return;
        if (seg == 1 && pilotEntry)
        {
            CSTA_INF("SnapShotDevice: add MLHG busy connection information in the response for the pilotDn = %s in "
                     "the 1st segment",
                     m_device.c_str());
            addPilotEntry(segment, true);
        }
        CSTA_DET("CstaSnapShotLoop: loop %zu of %zu starting with call %zu", seg, segments, index);
        // The index is not reset between segments, so each context is tried once, whatever its
        // result.
        for (; index < windowEnd && index < n; ++index)
        {
            const cCstaCallContext& c = calls[index];
            const bool sbaNow = CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle);
            const eEntryResult r = addContext(segment, c, m_device, sbaNow, m_connHandle, primaryAlerting, true);
            if (r == ENTRY_NOT_AUDITED)
            {
                CSTA_INF("CstaSnapShotLoop: skipping data %zu with calls >= %d from context %s for device %s uceCtx %s",
                         index, ENTRIES_PER_SEGMENT, c.m_cstaCtxId, m_device.c_str(), c.m_uceCallContextId);
                // The segment is stretched by one place for each context that was not audited:
                // after one failure in the first 32 of 40 calls it runs up to index 32 inclusive.
                // At the end of the list there is no further call to take in.
                if (windowEnd != n)
                    ++windowEnd;
            }
            else if (r == ENTRY_ADDED)
                CSTA_INF("CstaSnapShotLoop: Adding data %zu with calls >= %d from context %s for device %s uceCtx %s",
                         index, ENTRIES_PER_SEGMENT, c.m_cstaCtxId, m_device.c_str(), c.m_uceCallContextId);
        }
        // The location answer is fetched only when the last call has been handled, so its results
        // always come after the calls. Until then the segment is sent as not being the last.
        const unsigned char* answer = index >= n ? locationAnswer() : nullptr;
        if (index < n || answer == nullptr)
        {
            segment.SetLastSegment(index >= n);
            sendSegment(segment);
        }
        else
        {
            // The two location results: the first in this segment, the
            // second (when there is one) in a segment of its own after it.
            sCstaAliData first{};
            sCstaAliData second{};
            std::memcpy(&first, answer, sizeof first);
            std::memcpy(&second, answer + LDP_RESULT_SIZE, sizeof second);
            const CSTALDP::CstaLdpMessage* pending = CSTALDP::CstaLdpMessage::get_pending_csta_ldp_message(
                CSTALDP::sCstaLdpMapKey::of(m_invokeId.c_str(), m_connHandle));
            // The trunk is taken from the request that was sent to the provider. The pointer
            // refers into the pending message, so it is valid only as long as that message exists;
            // null means no trunk was given.
            const CSTALDP::CstaLdpRebidRequest* asked = pending != nullptr ? pending->get_ldp_request() : nullptr;
            const char* trunk = asked != nullptr && asked->m_actualTrunk[0] != '\0' ? asked->m_actualTrunk : nullptr;
            const auto usable = [](int32_t rc) { return rc != ALI_RC_NONE && rc != ALI_RC_GENERAL_ERROR; };
            const bool firstAdded = usable(first.m_returnCode);
            if (firstAdded)
                addAliDBResponse(segment, first, trunk);
            // The second result decides whether this segment is the last. When it is not usable,
            // the segment closes the snapshot, with or without the first result.
            if (!usable(second.m_returnCode))
            {
                segment.SetLastSegment(true);
                sendSegment(segment);
            }
            else
            {
                segment.SetLastSegment(false);
                sendSegment(segment);
                // The extra segment takes the next number: 40 calls with a usable second result
                // give segments 1 and 2 with the calls and segment 3 with that result.
                cSnapshotDeviceData last(xref, static_cast<int>(seg + 1), true);
                if (last.element() != nullptr)
                {
                    addAliDBResponse(last, second, trunk);
                    sendSegment(last);
                }
            }
            // The snapshot is complete once the location results are out, so the loop must not
            // begin another segment.
            return;
        }
        // The next window counts from where this one really ended. With 40 calls and one failed
        // audit, the end moves from 33 to 65 and is cut to 40, so no call is left out or repeated.
        windowEnd = std::min(windowEnd + ENTRIES_PER_SEGMENT, n);
    }
}
