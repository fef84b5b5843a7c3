// The common part of every CSTA event and its completion.
#include <cstring>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaCallStore.h"
#include "CstaEventBuilder.h"
#include "CstaEventList.h"
#include "CstaPcData.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaEventBuilder";
// A buffered SETUP carrying the digits dialled for the call record (word 0).
constexpr uint64_t kSetupCdrDialledDigits = 0x10 | 0x4;
int32_t sSequenceNum = 0;

bool isEmpty(const sCommonContextId& id) { return id.contextName[0] == 0; }

struct sInfoRule
{
    uint32_t bit;
    bool second;  // m_flags2
    uint64_t flag;
    uint64_t onlyWhenClear;  // m_flags2 bits that must be clear
    bool clear;
    const char* name;
};

const sInfoRule kInfoRules[] = {
    {0x2000, true, CSTA2_INTERCOMCALL_ONEWAY, 0, false, "IntercomCall_1way"},
    {0x4000, true, CSTA2_INTERCOMCALL, CSTA2_INTERCOMCALL_ONEWAY, false, "IntercomCall"},
    {0x8000, true, CSTA2_INTERCOMCALL_CLEAR, CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL, false, "IntercomCall_clear"},
    {0x200, false, CSTA_BROADCAST_CALL, 0, false, "BroadcastCall"},
    {0x10000000, true, CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE, 0, true, "ShareBridgeAppearanceEnable"},
    {0x20000000, true, CSTA2_SHARE_BRIDGE_APPEARANCE_DISABLE, 0, true, "ShareBridgeAppearanceDisable"},
    {0x400, true, CSTA2_ANSWER_ESTABLISHED_FROM_SECONDARY, 0, true, "AnswerEstablishedFromSecondary"},
    {0x800, true, CSTA2_KEY_OPERATION, 0, true, "PrivateData keyOperation"},
    {0x1000000, true, CSTA2_KEYSET_RETRIEVE_IN_CONF, 0, true, "Keyset Retrieve in conference"},
    {0x10000, true, CSTA2_INTRUSION, 0, false, "Executive/Emergency Intrusion"},
    {0x1, false, CSTA_SEND_TO_UAGATE, 0, true, nullptr},
    {0x40000, true, CSTA2_ASIDE_PREALERTING_DIVERT, 0, true, "EVENT_INFO_ASIDE_PREALERTING_DIVERT"},
    {0x800000, true, CSTA2_CALLING_DISPLAY_UPDATE, 0, true, "EVENT_INFO_CALLING_DISPLAY_UPDATE"},
    {0x2000000, true, CSTA2_CF_SR_START_ANNOUNCEMENT, 0, true, "EVENT_INFO_CF_SR_START_ANNOUNCEMENT"},
    {0x40000000, true, CSTA2_BRIDGE_APPEARANCE_CLEARED, 0, true, "EVENT_INFO_BRIDGE_APPEARANCE_CLEARED"},
    {0x80000000, true, CSTA2_BARGEIN_INITIATED, 0, true, "EVENT_INFO_BARGEIN_INITIATED"},
};
}  // namespace

int32_t cCstaEventBuilder::lastSequenceNumber()
{
    return sSequenceNum;
}

cCstaEventBuilder::cCstaEventBuilder(int32_t reportingSide) : m_event(CSTA_EVENT_UNDEFINED), m_reportingSide(reportingSide)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup)
        m_ondcConsultation = (setup->m_existingMsgParameters & 0x800) != 0;
}

void cCstaEventBuilder::postProcessing()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::postProcessing(): No post processing");
}

void cCstaEventBuilder::setEventInfo(uint32_t bits)
{
    m_eventInfo |= bits;
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setEventInfo(). Set EVENT_INFO 0x%x", bits);
}

void cCstaEventBuilder::setTrnkSeizureDateTime(const char* text)
{
    if (m_currentEventData)
        m_currentEventData->setTrnkSeizureDateTime(text);
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setTrnkSeizureDateTime(), set to %s", text ? text : "");
}

void cCstaEventBuilder::setAbandonedCallDateTime(const char* text)
{
    if (m_currentEventData)
        m_currentEventData->setAbandonedCallDateTime(text);
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setAbandonedCallDateTime(), set to %s", text ? text : "");
}

void cCstaEventBuilder::setTrnkReleaseDateTime(const char* text)
{
    if (m_currentEventData)
        m_currentEventData->setTrnkReleaseDateTime(text);
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setTrnkReleaseDateTime(), set to %s", text ? text : "");
}

void cCstaEventBuilder::setEventInfo2(uint32_t bit)
{
    m_eventInfo2 |= bit;
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setEventInfo2(). Set EVENT_INFO2 0x%x", bit);
}

bool cCstaEventBuilder::initialize(int32_t activeSide)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common)
        return false;
    const bool traceFlag = UceRWcontext && UceRWcontext->isCallTraceActive();
    const int32_t traceId = UceRWcontext ? UceRWcontext->getCallTraceId() : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::initialize(): ActiveSide=%s", activeSide == 0 ? "UCE_ASIDE" : "UCE_BSIDE");

    cCstaEventList* list = CstaCurrentEventList();
    if (list && common->m_numBundledEvents > 0 && list->getEvent() != m_event)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "cCstaEventBuilder::initialize(%d): Unexpected Event Type: Flushing Held Event & Deactivating Bundling",
                  m_reportingSide);
        CstaSendBundledEvent(m_reportingSide);
        common->m_bundlingState = CSTA_BUNDLING_OFF;
        list = nullptr;
    }
    if (common->m_bundlingState != CSTA_BUNDLING_OFF && !isBasicCall() && (side->m_flags & CSTA_SCC_CONFERENCE) == 0)
    {
        common->m_bundlingState = CSTA_BUNDLING_OFF;
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::initialize(%d): IsBasicCall() Deactivated Bundling", m_reportingSide);
    }
    m_numMessagesToBundle = CstaCalculateMessagesToBundle(m_reportingSide, m_event);
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::initialize(%d): Bundling [%d] [%s] event(s).", m_reportingSide,
               m_numMessagesToBundle, CstaEventIdToStr(m_event));
    if (!list)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::initialize(%d): Creating EventList of [%d] [%s] event(s)",
                   m_reportingSide, m_numMessagesToBundle, CstaEventIdToStr(m_event));
        list = cCstaEventList::CreateEventList(m_numMessagesToBundle, m_event, nullptr);
        if (!list)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "cCstaEventBuilder::initialize(%d): Failed to allocate space for bundled messages.",
                      m_reportingSide);
            return false;
        }
        CstaSetCurrentEventList(list);
        common->m_numBundledEvents = 0;
    }
    // The counter moves only when an element was claimed: a bundle planned
    // for no event sends nothing empty.
    m_currentEventData = list->GetBundledEvent(common->m_numBundledEvents);
    if (!m_currentEventData)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "cCstaEventBuilder::initialize(%d): Failed to initialize currentEventData.", m_reportingSide);
        if (list->getNumMessages() == 0 && common->m_numBundledEvents == 0)
            CstaSetCurrentEventList(nullptr), cCstaEventList::DestroyEventList(list);
        return false;
    }
    ++common->m_numBundledEvents;
    cCstaEventElement& ev = *m_currentEventData;
    ev.setReportingDevice(side->m_device[m_reportingSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY]);
    m_activeSide = activeSide;
    if (side->m_epidFromContactHdr[0] != '\0')
    {
        char epid[sizeof side->m_epidFromContactHdr + 1] = {};
        std::memcpy(epid, side->m_epidFromContactHdr, sizeof side->m_epidFromContactHdr);
        ev.setReportingDeviceEPID(epid);
    }
    if (m_event == CSTA_EVENT_TRANSFERRED)
        ev.setConnectionDevice(side->m_device[side->m_localSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY]);
    else
    {
        if (side->m_flags2 & CSTA2_KEYSET_NON_PRIME_ANSWER)
        {
            sCstaDeviceInfo& b = side->m_device[CSTA_B_PARTY];
            if (!b.m_isCstaUID)
                std::memset(b.uKeyOrUID.primeDn, 0, sizeof b.uKeyOrUID.primeDn);
        }
        ev.setConnectionDevice(side->m_device[activeSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY]);
    }
    if (side->m_remoteSide == activeSide && side->m_device[CSTA_NETWORK_INTERFACE_DN].infoAvailability == 1)
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_NETWORK_INTERFACE_DN);
    if (m_event == CSTA_EVENT_ESTABLISHED)
        side->m_flags2 &= ~(CSTA2_SECLINE_ADDRCOMPL_RECVA | CSTA2_SECLINE_ADDRCOMPL_RECVB);
    if (m_event != CSTA_EVENT_CONFERENCED)
    {
        std::string ond(side->m_remoteAddr.getOnd(false));
        ev.setOriginallyDialedOnd(ond.c_str());
    }
    sCommonContextId dest = side->m_sourceContext;
    ev.setdestContext(dest);
    sAliasName alias{};
    alias.set(My_alias_with_backup);
    ev.setsourceAliasName(alias);
    ev.setcallSide(m_reportingSide);
    ev.settraceFlag(traceFlag ? 1 : 0);
    ev.settraceId(static_cast<uint32_t>(traceId));
    ev.setDeviceType(side->m_deviceType);
    sReportedCallId callId;
    std::memcpy(callId.m_callId, common->m_reportedCallId.contextName, sizeof callId.m_callId);
    ev.setReportedCallId(callId);
    UCE_TRACE(CSTA_TRC_FACILITY, CSTA_LVL_FLOW, "%s (%s) cCstaEventBuilder::cCstaEventBuilder(%d): Reported Call ID is %s",
              CstaCurrentStateName(), CstaCtxToStr(&UceCurrCtxname), m_reportingSide, CstaCallIdToStr(&callId));
    sCommonContextId correlator{};
    if (cmsSvcUtility::getCmsCorrelatorData(correlator))
    {
        sReportedCallId correlatorId;
        std::memcpy(correlatorId.m_callId, correlator.contextName, sizeof correlatorId.m_callId);
        ev.setCorrelatorCallId(correlatorId);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): Correlator Data  is %s", m_reportingSide,
                   CstaCallIdToStr(&correlatorId));
    }
    sCrsDeviceInfo crs{};
    if (cmsSvcUtility::getCmsCrsRoutingDevice(crs))
    {
        crs.m_dn.m_dn[sizeof crs.m_dn.m_dn - 1] = '\0';
        crs.m_fqn[sizeof crs.m_fqn - 1] = '\0';
        ev.setCRSDevice(crs);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): CRS deviceId=%s, FQN=%s", m_reportingSide,
                   crs.m_dn.m_dn, crs.m_fqn);
    }
    cUceSetup* setup = nullptr;
    if (!UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        setup = nullptr;
    if (!common->m_networkCalledDevice.isNull())
    {
        std::string called(common->m_networkCalledDevice.getDn());
        ev.setNetworkCalledDevice(called.c_str());
        common->m_networkCalledDevice.setDnNull();
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): NetworkCalledDevice=%s", m_reportingSide,
                   called.c_str());
    }
    else if (!(side->m_flags & CSTA_D1_RELEASED) && setup &&
             (setup->m_existingMsgParameters & kSetupCdrDialledDigits) == kSetupCdrDialledDigits &&
             setup->m_cdrDialledDigitsPresent)
    {
        // The digits dialled for the call record, on every event.
        const std::string called(uceGetText(setup->m_cdrDialledDigits, sizeof setup->m_cdrDialledDigits));
        ev.setNetworkCalledDevice(called.c_str());
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): NetworkCalledDevice=%s", m_reportingSide,
                   called.c_str());
    }
    ev.setMediaType(side->m_mediaType);
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): Setting Media Type To %d ", m_reportingSide,
               side->m_mediaType);
    if (side->m_flags & CSTA_MLHG_CALL)
        ev.setPilotDN(side->m_device[CSTA_ROUTING_DEVICE]);
    ev.setCause(side->m_currentCstaCause);
    if (setup)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "pSetup is not null, check if callid is empty.");
        if (setup->m_callIdText[0] != '\0')
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "Callid is not empty, set correlatorData tag.");
            char text[sizeof setup->m_callIdText + 1] = {};
            std::memcpy(text, setup->m_callIdText, sizeof setup->m_callIdText);
            svcUtility::parseCorrelatorDataFromString(text);
            ev.setCorrelatorData(text);
            CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): CorrelatorData=%s", m_reportingSide,
                       text);
        }
    }
    setEventInfo();
    setEventInfo2();
    return true;
}

void cCstaEventBuilder::setEventInfo()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    int32_t stored = 0;
    m_currentEventData->getEventInfo(stored);
    m_eventInfo = static_cast<uint32_t>(stored);
    for (const sInfoRule& rule : kInfoRules)
    {
        uint64_t& word = rule.second ? side->m_flags2 : side->m_flags;
        if ((word & rule.flag) == 0 || (side->m_flags2 & rule.onlyWhenClear) != 0)
            continue;
        m_eventInfo |= rule.bit;
        if (rule.clear)
            word &= ~rule.flag;
        // The calling-display update has its own wording.
        if (rule.bit == 0x800000)
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "cCstaEventBuilder::setEventInfo(): EVENT_INFO_CALLING_DISPLAY_UPDATE flag is set to TRUE.");
        else if (rule.name)
            CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setEventInfo() - Setting %s in eventInfo ", rule.name);
    }
}

void cCstaEventBuilder::setEventInfo2()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    int32_t stored = 0;
    m_currentEventData->getEventInfo2(stored);
    m_eventInfo2 = static_cast<uint32_t>(stored);
    int32_t testSide = m_activeSide;
    if (m_event == CSTA_EVENT_TRANSFERRED)
    {
        const int32_t opposite = m_activeSide == 0 ? 1 : 0;
        switch (CstaGetDeviceId())
        {
        case CSTA_DEVICE_D1: testSide = (side->m_flags & CSTA_SECOND_CALL) ? opposite : m_activeSide; break;
        case CSTA_DEVICE_D3: testSide = opposite; break;
        default: break;
        }
    }
    const uint64_t request = testSide == 0 ? CSTA2_SECLINE_ADDRCOMPL_RECVA : CSTA2_SECLINE_ADDRCOMPL_RECVB;
    if (side->m_flags2 & request)
    {
        m_eventInfo2 |= 0x20;
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::setEventInfo2(): EVENT_INFO2_SUPPRESS_KEY_NON_SBA flag is set to TRUE");
    }
    if (m_currentEventData->hasElement(CSTA_EV_EL_CORRELATOR_DATA))
        setEventInfo2(0x40);
}

bool cCstaEventBuilder::sendCstaEventMsg(int32_t connectionState)
{
    const int32_t sequence = ++sSequenceNum;
    m_connectionState = connectionState;
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!m_currentEventData || !side || !common)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "cCstaEventBuilder::sendCstaEventMsg(%d): currentEventData is NULL!!! Flushing events and returning false.",
                  m_reportingSide);
        if (CstaCurrentEventList())
            CstaSendBundledEvent(m_reportingSide);
        if (common)
            common->m_bundlingState = CSTA_BUNDLING_OFF;
        return false;
    }
    UCE_TRACE(CSTA_TRC_FACILITY, CSTA_LVL_FLOW, "%s (%s) cCstaEventBuilder: sendCstaEventMsg for %s.", CstaCurrentStateName(),
              CstaCtxToStr(&UceCurrCtxname), CstaEventIdToStr(m_event));
    cCstaEventElement& ev = *m_currentEventData;
    ev.setEvent(m_event);
    ev.setSequenceNum(sequence);
    ev.setState(connectionState);
    ev.setsourceContext(isEmpty(m_eventSourceContext) ? UceCurrCtxname : m_eventSourceContext);
    if (!isEmpty(m_eventPartnerContext))
        ev.setPartnerContext(m_eventPartnerContext);
    else if (!isEmpty(side->m_partnerContext) && (side->m_flags & CSTA_SCC_CONFERENCE) == 0)
    {
        ev.setPartnerContext(side->m_partnerContext);
        CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::cCstaEventBuilder(%d): Partner Context <%s>, Partner Side<%d>",
                   m_reportingSide, CstaCtxToStr(&side->m_partnerContext), side->m_partnerCallSide);
    }
    if (CstaTimerMark(common->m_sendEventTimerId) != 0)
        CstaStopSendEventTimer();
    CstaTraceAllDeviceInfoRoles(sequence);
    ev.setEventInfo(static_cast<int32_t>(m_eventInfo));
    ev.setEventInfo2(static_cast<int32_t>(m_eventInfo2));
    CstaSetCallCharacteristics(m_event, &ev, side->m_currentCstaCause);
    ev.setCallCharacteristics(common->m_callCharacteristics);
    CSTA_TRACE(CSTA_LVL_DETAIL, "cCstaEventBuilder::sendCstaEventMsg(%d): callCharacteristics is %x (%s)", m_reportingSide,
               static_cast<unsigned>(common->m_callCharacteristics),
               CstaCallCharacteristicMapToStr(common->m_callCharacteristics));
    if (common->m_numBundledEvents == m_numMessagesToBundle)
    {
        if (common->m_bundlingState != CSTA_BUNDLING_OFF)
        {
            if (m_event == CSTA_EVENT_DELIVERED)
                common->m_bundlingState = CSTA_BUNDLING_DELIVERED_DONE;
            else if (m_event == CSTA_EVENT_ESTABLISHED)
                common->m_bundlingState = CSTA_BUNDLING_ESTABLISHED_DONE;
        }
        if (!CstaSendBundledEvent(m_reportingSide))
            return false;
    }
    else
        CstaCreateSendEventTimer(m_reportingSide == 0 ? 119 : 120);
    postProcessing();
    return true;
}

