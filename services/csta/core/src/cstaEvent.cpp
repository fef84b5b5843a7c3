// Builders of the clearing, transfer, conference and information events:
// each fills the devices and elements of its event after the common part,
// and some consume one-shot flags of the side block.
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaMedia.h"
#include "CstaTrace.h"
#include "SvcRouting.h"
#include "cstaEventSides.h"

namespace
{
// Builds CSTA events from the side block of the current call. A constructor calls begin, which
// lets the base class set up the common part, and then copies device roles into the event element;
// derived constructors run afterwards and overwrite or add fields for conference, bridge, silent
// monitoring or ALI use. Roles, causes and flags must therefore be in the side block before a
// builder is constructed. Some builders also change shared state, by consuming flags during
// construction or by updating roles and flags in postProcessing.
constexpr const char* kSrc = "cstaEvent";

// Event-info bits set by these builders.
constexpr uint32_t kInfoTransferredToRinging = 0x2;
constexpr uint32_t kInfoKeepOnsBinding = 0x40;
constexpr uint32_t kInfoKeysetLine = 0x80;
constexpr uint32_t kInfoKeysetOperation = 0x1000;
constexpr uint32_t kInfoSeamlessTransfer = 0x400000;
constexpr uint32_t kInfoBridgeAppearanceCleared = 0x40000000;
// Event-info-2 bits.
constexpr uint32_t kInfo2CallInfoPending = 0x10;
// The bits do not rise with the code: code 2 selects 0x8 and code 3 selects 0x4. The index must be
// checked to lie in 0 to 3 before use.
constexpr uint32_t kInfo2Ali[] = {0x1, 0x2, 0x8, 0x4};  // by ALI return code 0 .. 3
// The call-pick-up cause: the one-number binding is kept.
constexpr int32_t kCauseCallPickup = 14;
// The fixed cause of a successful single-step or blind transfer.
constexpr int32_t kCauseTransferDone = 3;
constexpr int32_t kCauseTransferCancelled = 79;
constexpr int32_t kCauseTransferStateNull = 95;
constexpr int32_t kFlowDirectionBoth = 3;

using csta_events::localSide;
using csta_events::role;
using csta_events::setAssociatedDevices;
using csta_events::side;

// Consumes a one-shot flag of m_flags or m_flags2; true when it was set.
bool takeFlag(uint64_t& word, uint64_t flag)
{
    // A flag that is not set leaves the word untouched and prints nothing. The word is passed by
    // reference, so the change lands directly in the side block.
    if ((word & flag) == 0)
        return false;
    word &= ~flag;
    CstaPrintContextFlags();
    return true;
}

}  // namespace

// The first step of every builder, here so that its traces carry the
// builders' source name.
bool cCstaEventBuilder::begin(int32_t event, int32_t activeSide, const char* builder, const char* what,
                              const char* failWhat)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::%s(): Building %s...", builder, what);
    // The event id is stored before initialize runs, so the common part is built with it in place.
    // Builders use m_currentEventData without a test after a true result; after false they must
    // leave it alone, and derived constructors test the pointer for that reason.
    m_event = event;
    if (initialize(activeSide))
        return true;
    CSTA_FAIL(CSTA_LVL_ERROR, "cCstaEventBuilder::%s(): Failed to build %s...", builder, failWhat ? failWhat : what);
    return false;
}

// The reporting side is the local side, while activeSide names the party that the event is about.
// CstaSendNwReachedIfNeeded passes the opposite side here, after copying that party into
// CSTA_ACTIVE.
cCstaEvtNetworkReached::cCstaEvtNetworkReached(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_NETWORKREACHED, activeSide, "cCstaEvtNetworkReached", "NetworkReached"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    setAssociatedDevices(ev, false);
}

cCstaEvtConnectionCleared::cCstaEvtConnectionCleared(int32_t activeSide, int32_t reportingSide)
    : cCstaEventBuilder(reportingSide)
{
    if (!begin(CSTA_EVENT_CONNECTIONCLEARED, activeSide, "cCstaEvtConnectionCleared", "ConnectionCleared"))
        return;
    m_currentEventData->setReleasingDevice(role(CSTA_ACTIVE));
    // Cause 14 marks a pick-up, where the call goes on elsewhere; the info bit tells the receiver
    // to keep the binding although this connection is cleared.
    if (side().m_currentCstaCause == kCauseCallPickup)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtConnectionCleared. Set EVENT_INFO_KEEP_ONS_BINDING for CPU");
        setEventInfo(kInfoKeepOnsBinding);
    }
}

void cCstaEvtConnectionCleared::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtConnectionCleared::postProcessing()");
    if (!g_pCstaSvcCtx || (m_eventInfo & kInfoBridgeAppearanceCleared))
        return;
    // The address-complete mark belongs to the side that was cleared: active side 0 drops the
    // RECVA flag, any other the RECVB flag. The mark of the opposite side survives, and a cleared
    // bridge appearance changes neither.
    side().m_flags2 &= ~(m_activeSide != 0 ? CSTA2_SECLINE_ADDRCOMPL_RECVB : CSTA2_SECLINE_ADDRCOMPL_RECVA);
    CstaPrintContextFlags();
}

namespace
{
// The keyset marks of a conference event become its event-info bits.
void takeKeysetMarks(cCstaEventBuilder& builder)
{
    // Both marks are tested independently, so one event can carry both bits. Taking them here
    // keeps them from showing up again in the next event.
    if (takeFlag(side().m_flags, CSTA_SCC_KEYSET_LINE))
        builder.setEventInfo(kInfoKeysetLine);
    if (takeFlag(side().m_flags, CSTA_SCC_KEYSET_OPERATION))
        builder.setEventInfo(kInfoKeysetOperation);
}

// The name is bounded by its field size before it becomes an alias, so it needs no terminator of
// its own.
void setSourceAlias(cCstaEventElement& ev)
{
    sAliasName alias{};
    alias.set(std::string(uceGetText(side().m_partnerUceName, sizeof side().m_partnerUceName)).c_str());
    ev.setsourceAliasName(alias);
}
}  // namespace

// The base constructor has already built an ordinary ConnectionCleared. Without
// CSTA_SCC_CONFERENCE it stays as it is, and the source context passed in is not used.
cCstaEvtConnectionClearedForConf::cCstaEvtConnectionClearedForConf(int32_t activeSide, int32_t reportingSide,
                                                                   const sCommonContextId& source)
    : cCstaEvtConnectionCleared(activeSide, reportingSide)
{
    if (!g_pCstaSvcCtx || (side().m_flags & CSTA_SCC_CONFERENCE) == 0)
        return;
    cCstaEventElement* ev = m_currentEventData;
    if (ev)
    {
        ev->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
        setSourceAlias(*ev);
    }
    m_eventSourceContext = source;
    // The failure mark is reset and the keyset marks are taken even when the element could not be
    // built, so they do not leak into a later event.
    if (g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_continuityCheckFailure)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "cCstaEvtConnectionClearedForConf::cCstaEvtConnectionClearedForConf: FRN10796 setExtendedCauseCode");
        if (ev)
            ev->setExtendedCauseCode(0);
        g_pCstaSvcCommonCtx->m_continuityCheckFailure = 0;
    }
    takeKeysetMarks(*this);
}

cCstaEvtConnectionClearedForSilm::cCstaEvtConnectionClearedForSilm(int32_t activeSide, const sCommonContextId& source)
    : cCstaEvtConnectionCleared(activeSide, localSide())
{
    // The monitoring participant becomes the reporting device in place of the one set by the
    // common part. The source context is replaced whether or not there is an element.
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_SILM_PARTICIPANT));
    m_eventSourceContext = source;
}

// Reports the clearing of the call held in m_d1BlockingCallId, not of the current one. The common
// block is read directly, so g_pCstaSvcCommonCtx must be set before construction.
cCstaEvtBTConnectionCleared::cCstaEvtBTConnectionCleared(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_CONNECTIONCLEARED, activeSide, "cCstaEvtBTConnectionCleared",
               "ConnectionCleared event for SST or BT", "ConnectionCleared for SST or BT"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    const sCommonContextId& blocking = g_pCstaSvcCommonCtx->m_d1BlockingCallId;
    sReportedCallId callId;
    std::memcpy(callId.m_callId, blocking.contextName, sizeof callId.m_callId);
    ev.setReportedCallId(callId);
    // Source and partner both name the blocking call, matching the call id reported in the
    // element.
    m_eventSourceContext = blocking;
    m_eventPartnerContext = blocking;
    ev.setReleasingDevice(role(CSTA_TRANSFERRING_DEVICE));
    // A failed transfer reports the current cause and keeps the binding; a successful one reports
    // the fixed cause 3, whatever the side block holds.
    if (side().m_flags & CSTA_CT_FAIL)
    {
        ev.setCause(side().m_currentCstaCause);
        setEventInfo(kInfoKeepOnsBinding);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtBTConnectionCleared. Set EVENT_INFO_KEEP_ONS_BINDING");
    }
    else
        ev.setCause(kCauseTransferDone);
}

cCstaEvtQueued::cCstaEvtQueued(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_QUEUED, activeSide, "cCstaEvtQueued", "Queued"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    // The queue is taken from the routing device role, while the called device remains the one
    // originally dialled.
    ev.setQueueDevice(role(CSTA_ROUTING_DEVICE));
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    setAssociatedDevices(ev, true);
}

// The active party is reported as the transferring device, the calling party as the transferred
// one. The seamless, blind and ring transfer flags are read here but stay set, so another event
// built later sees them again.
cCstaEvtTransferred::cCstaEvtTransferred(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_TRANSFERRED, activeSide, "cCstaEvtTransferred", "Transferred"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setTransferingDevice(role(CSTA_ACTIVE));
    ev.setTransferedDevice(role(CSTA_CALLING));
    ev.setTransferedToDevice(role(CSTA_TRANSFERRED_TO));
    if (side().m_flags2 & CSTA2_SEAMLESS_HANDOVER)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder:: Setting EVENT_INFO_SEAMLESS_TRANSFER in Transferred Evt");
        setEventInfo(kInfoSeamlessTransfer);
    }
    if (side().m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder:: Setting EVENT_INFO_TRANSFEREDTO_RINGING in Transferred Evt");
        setEventInfo(kInfoTransferredToRinging);
    }
    // Unlike the flags above, this mark is consumed: the first event that reports the failure
    // resets it, and later events carry no extended cause from it.
    if (g_pCstaSvcCommonCtx->m_continuityCheckFailure)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtTransferred::cCstaEvtTransferred: FRN10796 setExtendedCauseCode");
        g_pCstaSvcCommonCtx->m_continuityCheckFailure = 0;
        ev.setExtendedCauseCode(0);
    }
    // This is the default device id; setDeviceId can replace it before the event is sent.
    ev.setDeviceId(CstaGetDeviceId());
}

void cCstaEvtTransferred::setDeviceId(int32_t deviceId)
{
    // Does nothing when construction failed, so a caller need not check the builder first.
    if (!m_currentEventData)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtTransferred::setDeviceId: Setting DeviceId=DEVICE_D%d", deviceId);
    m_currentEventData->setDeviceId(deviceId);
}

// Moves the side block to the state after the transfer. It overwrites and clears roles that the
// constructor reads, so an event that needs the old roles must be built before this runs.
void cCstaEvtTransferred::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtTransferred::postProcessing()");
    if (!g_pCstaSvcCtx)
        return;
    sCstaaPcSpecificData& s = side();
    // With cause 79 the transfer did not take place and the remote party keeps its device; an
    // invalid role is skipped as well.
    if (s.m_currentCstaCause != kCauseTransferCancelled && CstaIsValidRole(s.m_remoteParty))
    {
        // On a first call the remote party becomes the transferred-to device. On a second call it
        // becomes the calling device, and that just for device D3; with another device id it stays
        // unchanged.
        if ((s.m_flags & CSTA_SECOND_CALL) == 0)
            CstaSetDeviceInfo(s.m_remoteParty, CSTA_TRANSFERRED_TO);
        else if (CstaGetDeviceId() == CSTA_DEVICE_D3)
            CstaSetDeviceInfo(s.m_remoteParty, CSTA_CALLING);
    }
    CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
    CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    // In the null state the connection is gone, so the address-complete marks of both sides are
    // dropped, except with cause 95. In another state they are still needed and stay.
    if (m_connectionState == CSTA_STATE_NULL && s.m_currentCstaCause != kCauseTransferStateNull)
    {
        s.m_flags2 &= ~(CSTA2_SECLINE_ADDRCOMPL_RECVA | CSTA2_SECLINE_ADDRCOMPL_RECVB);
        CstaPrintContextFlags();
    }
}

cCstaEvtOffered::cCstaEvtOffered(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_OFFERED, activeSide, "cCstaEvtOffered", "Offered"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setOfferedDevice(role(CSTA_ACTIVE));
    ev.setCallingDevice(role(CSTA_CALLING));
    ev.setCalledDevice(role(CSTA_ORIG_CALLED));
    ev.setLastRedirectingDevice(role(CSTA_LAST_REDIRECTING));
    setAssociatedDevices(ev, true);
    // The dialled precedence level is added just for reports from side 1.
    if (m_reportingSide == 1)
        ev.setPrecedenceLevel(svcUtility::getDialedPrecedenceLevel());
}

// Sets the conferencing device alone; the remaining parties differ by kind of conference and are
// left to the derived builders.
cCstaEvtConferenced::cCstaEvtConferenced(int32_t activeSide, int32_t reportingSide) : cCstaEventBuilder(reportingSide)
{
    if (begin(CSTA_EVENT_CONFERENCED, activeSide, "cCstaEvtConferenced", "Conferenced"))
        m_currentEventData->setConferencingDevice(role(CSTA_ACTIVE));
}

cCstaEvtConferencedForConf::cCstaEvtConferencedForConf(int32_t activeSide, int32_t reportingSide,
                                                       const sCommonContextId& source)
    : cCstaEvtConferenced(activeSide, reportingSide)
{
    // Without the conference flag the plain Conferenced event of the base is left as built, and
    // the keyset marks stay set for a later event.
    if (!g_pCstaSvcCtx || (side().m_flags & CSTA_SCC_CONFERENCE) == 0)
        return;
    if (cCstaEventElement* ev = m_currentEventData)
    {
        ev->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
        ev->setConnectionDevice(role(CSTA_CONF_PARTICIPANT));
        ev->setConferencedDevice(role(CSTA_CALLING));
        ev->setAddedPartyDevice(role(CSTA_TRANSFERRED_TO));
        setSourceAlias(*ev);
        // The device id field carries the intrusion type here, not a device number from
        // CstaGetDeviceId.
        ev->setDeviceId(side().m_intrusionType);
    }
    m_eventSourceContext = source;
    takeKeysetMarks(*this);
}

// Starts from the conference event and swaps two parties: the transferred-to device becomes the
// connection, and the active device becomes the added party. The other fields keep the values of
// the base. The conference flag is tested again because the base consumes the keyset marks but not
// this flag.
cCstaEvtConferencedForBridge::cCstaEvtConferencedForBridge(int32_t activeSide, int32_t reportingSide,
                                                           const sCommonContextId& source)
    : cCstaEvtConferencedForConf(activeSide, reportingSide, source)
{
    if (!m_currentEventData || (side().m_flags & CSTA_SCC_CONFERENCE) == 0)
        return;
    m_currentEventData->setConnectionDevice(role(CSTA_TRANSFERRED_TO));
    m_currentEventData->setAddedPartyDevice(role(CSTA_ACTIVE));
}

cCstaEvtConferencedForSilm::cCstaEvtConferencedForSilm(int32_t activeSide)
    : cCstaEvtConferenced(activeSide, localSide())
{
    cCstaEventElement* ev = m_currentEventData;
    if (!ev)
        return;
    const sCstaaPcSpecificData& s = side();
    ev->setDeviceId(s.m_intrusionType);
    // The connection is the party on the reporting side itself, so side 0 gives CSTA_A_PARTY.
    ev->setConnectionDevice(role(m_reportingSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY));
    ev->setAddedPartyDevice(role(CSTA_MONITORING_DEVICE));
    // The intrusion type selects who is conferenced with the monitoring device: 1 the remote
    // party, 2 the local party, 3 the new destination. Another type keeps -1, which is no valid
    // role, and the element then gets no conferenced device.
    int32_t conferenced = -1;
    switch (s.m_intrusionType)
    {
    case 1: conferenced = s.m_remoteParty; break;
    case 2: conferenced = s.m_localParty; break;
    case 3: conferenced = CSTA_NEW_DESTINATION; break;
    default: break;
    }
    if (CstaIsValidRole(conferenced))
        ev->setConferencedDevice(role(conferenced));
}

// Base of the call information events. It consumes its two marks during construction, so building
// an event uses them up even if it is never sent.
cCstaEvtCallInformation::cCstaEvtCallInformation(int32_t activeSide, int32_t reportingSide)
    : cCstaEventBuilder(reportingSide)
{
    if (!begin(CSTA_EVENT_CALLINFORMATION, activeSide, "cCstaEvtCallInformation", "CallInformation"))
        return;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setCallInfoActiveDevice(role(CSTA_ACTIVE));
    // The calling device is the party opposite the reporting side: a report from side 0 names
    // CSTA_B_PARTY, one from another side CSTA_A_PARTY.
    ev.setCallingDevice(role(m_reportingSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY));
    // The direction set here is a starting value; the monitoring and change-of-connection builders
    // below can overwrite it.
    if (takeFlag(side().m_flags2, CSTA2_CALLINFO_FLOW_DIRECTION))
        ev.setFlowDirection(kFlowDirectionBoth);
    if (takeFlag(side().m_flags2, CSTA2_CALLINFO_PENDING))
        setEventInfo2(kInfo2CallInfoPending);
}

cCstaEvtCallInformationForConf::cCstaEvtCallInformationForConf(int32_t activeSide, int32_t reportingSide,
                                                               const sCommonContextId& source)
    : cCstaEvtCallInformation(activeSide, reportingSide)
{
    if (m_currentEventData)
        m_currentEventData->setReportingDevice(role(CSTA_CONF_PARTICIPANT));
    // The source context is set outside the element test, so it holds the caller's value even when
    // building failed.
    m_eventSourceContext = source;
}

cCstaEvtCallInformationChangeConInfo::cCstaEvtCallInformationChangeConInfo(
    int32_t activeSide, int32_t reportingSide, const sMwciSccChangeConnInfoRespData* response,
    const sCommonContextId& source)
    : cCstaEvtCallInformationForConf(activeSide, reportingSide, source)
{
    // A null response is allowed and leaves the direction as the base set it.
    if (m_currentEventData && response)
        m_currentEventData->setFlowDirection(response->m_flowDirection);
}

cCstaEvtCallInformationForSilm::cCstaEvtCallInformationForSilm(int32_t activeSide)
    : cCstaEvtCallInformation(activeSide, localSide())
{
    // The monitoring type decides the direction and replaces a value that the base took from its
    // flag.
    if (m_currentEventData)
        m_currentEventData->setFlowDirection(CstaGetFlowDirection(side().m_monitoringType));
}

// Adds location data to a call information event. A missing record or a bad return code does not
// fail the event: it remains a plain CallInformation without ALI fields or bits.
cCstaEvtCallInformationForALI::cCstaEvtCallInformationForALI(int32_t activeSide, const sCstaAliData* ali)
    : cCstaEvtCallInformation(activeSide, localSide())
{
    cCstaEventElement* ev = m_currentEventData;
    if (!ev)
        return;
    // A null record is turned into -1, so the range test covers it and the record is not
    // dereferenced below.
    const int32_t code = ali ? ali->m_returnCode : -1;
    if (code < 0 || code > 3)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtCallInformationForALI(): Did not receive a valid ALI "
                                    "returnCode so as to populate ALI Data.");
        return;
    }
    // The texts of the record are ended within their fields before use.
    auto text = [](const char* field, size_t size) { return std::string(uceGetText(field, size)); };
    const std::string db = text(ali->m_dbInfo, sizeof ali->m_dbInfo);
    ev->setAliDBInfo(CstaAliDBInfoStrMerge(db.c_str(), ali->m_dbInfoNumber));
    // The same time field has two meanings: with code 3 it is the configured timeout, with codes 0
    // to 2 the response time.
    if (code == 3)
        ev->setAliConfiguredTimeout(ali->m_time);
    else
        ev->setAliResponseTime(ali->m_time);
    // Key, trunk and raw data are filled for codes 0 and 2; codes 1 and 3 carry the database
    // information and the time alone.
    if (code == 0 || code == 2)
    {
        ev->setAliKey(text(ali->m_aliKey, sizeof ali->m_aliKey).c_str());
        ev->setAliTRK(text(ali->m_trunk, sizeof ali->m_trunk).c_str());
        ev->setAliRawData(text(ali->m_rawData, sizeof ali->m_rawData).c_str());
    }
    setEventInfo2(kInfo2Ali[code]);
}

cCstaEvtDigitsGenerated::cCstaEvtDigitsGenerated(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_DIGITSGENERATED, activeSide, "cCstaEvtDigitsGenerated", "DigitsGenerated"))
        return;
    const sCstaaPcSpecificData& s = side();
    std::string digits(uceGetText(s.m_genDigitSeq, std::min<size_t>(sizeof s.m_genDigitSeq, 32)));
    const int32_t played = s.m_genDigitPlayedIndex;
    // Reports just the digits already played. With "12345" and an index of 3 the event carries
    // "123"; an index of 9 gives all five, and 0 or less gives an empty text. The sign is tested
    // before the cast, since a negative index would otherwise become a huge length. At most 32
    // characters of the field are read.
    digits.resize(played <= 0 ? 0 : std::min(digits.size(), static_cast<size_t>(played)));
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEvtDigitsGenerated::cCstaEvtDigitsGenerated(): outpulseInfo.digitSeq=%s",
               digits.c_str());
    m_currentEventData->setGenDigitSeq(digits.c_str());
}

cCstaEvtCallBack::cCstaEvtCallBack(int32_t activeSide) : cCstaEventBuilder(localSide())
{
    if (!begin(CSTA_EVENT_CALLBACK, activeSide, "cCstaEvtCallBack", "CallBack"))
        return;
    // The active party asked for the call back; the target comes from a role of its own.
    m_currentEventData->setOriginatingDevice(role(CSTA_ACTIVE));
    m_currentEventData->setCallBackTargetDevice(role(CSTA_CALLBACK_TARGETDEVICE));
}

cCstaEvtServiceCompletionFailure::cCstaEvtServiceCompletionFailure(int32_t activeSide)
    : cCstaEventBuilder(localSide())
{
    // The failed request is the one stored in the side block, so m_request must still hold it when
    // the event is built.
    if (begin(CSTA_EVENT_SERVICECOMPLETIONFAILURE, activeSide, "cCstaEvtServiceCompletionFailure",
              "ServiceCompletionFailure"))
        m_currentEventData->setServCompFailRequest(side().m_request);
}

cCstaEvtServiceCompletionFailureForSeHo::cCstaEvtServiceCompletionFailureForSeHo(int32_t activeSide)
    : cCstaEvtServiceCompletionFailure(activeSide)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEvtServiceCompletionFailureForSeHo(): Building "
                                "ServiceCompletionFailure For SeamlessHandover...");
    if (cCstaEventElement* ev = m_currentEventData)
    {
        // The primary call is the transferring device and the secondary the transferred-to device.
        // The request set by the base is overwritten, so the event names the seamless handover
        // whatever m_request contains.
        ev->setPrimaryCallDevice(role(CSTA_TRANSFERRING_DEVICE));
        ev->setSecondaryCallDevice(role(CSTA_TRANSFERRED_TO));
        ev->setServCompFailRequest(CSTA_REQ_SEAMLESS_HANDOVER);
    }
    if (!g_pCstaSvcCtx)
        return;
    // These steps depend on the side block and not on the element, so the active media is cleared
    // even when the event could not be built.
    m_eventPartnerContext = side().m_partnerContext;
    CstaClearActiveMedia();
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder: SCF PartnerCtx=%s", CstaCtxToStr(&m_eventPartnerContext));
}
