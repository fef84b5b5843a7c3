// The CSTA events of a conference, one per CSTA participant.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CstaCallInfo.h"
#include "CstaConferenceEvents.h"
#include "CstaContext.h"
#include "CstaCallStore.h"
#include "CstaDevices.h"
#include "CstaEventList.h"
#include "CstaEventBuilder.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcContextIds.h"
#include "UceEnums.h"
#include "UceEsrpMode.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaConferenceEvents";

// Causes of the conference events.
constexpr int32_t kCauseNormal = 2;
constexpr int32_t kCauseCallCleared = 3;
constexpr int32_t kCauseRetrieveOnKeyset = 14;
constexpr int32_t kCauseConference = 9;
constexpr int32_t kCauseBargeIn = 36;

// Second flag word: the keyset marks the builders turn into event information.
constexpr uint64_t kKeysetPrimeLine = 0x400000000000ull;
constexpr uint64_t kKeysetOtherLine = 0x800000000000ull;
constexpr uint64_t kKeysetReleasing = 0x1000000000000ull;
constexpr uint64_t kConferencedByBargeIn = 0x2000000000000ull;
constexpr uint64_t kRetrievedOnPrimeLine = 0x20000000000ull;
constexpr uint64_t kChangeConnInfoOther = 0x80000000000000ull;

// A release whose reason tells the continuity check failed.
constexpr uint64_t kReleaseExtendedCause = 0x20000;
constexpr int32_t kReleaseReasonContinuity = 84;
constexpr int kEmergencyModeTrunkSeizure = 3;

constexpr size_t kPrimeDnSize = 33;  // 32 characters

// One participant of the working list with its position: the number of
// conference participants minus its index in the conference's order.
struct sCstaLcsParticipant
{
    SSAL::sParticipant m_record;
    int32_t m_position = 0;
};

std::string_view textOf(const char* field, size_t size) { return uceGetText(field, size); }

// The one-number device of a role as text (empty when none).
std::string ondText(const sCstaDeviceInfo& entry)
{
    char text[200] = {};
    if (entry.OND.isNull())
        return {};
    entry.OND.getDnUri(text, sizeof text);
    return text;
}

std::string_view participantDn(const SSAL::sParticipant& p) { return textOf(p.m_participantDn, sizeof p.m_participantDn); }
std::string_view cstaDn(const SSAL::sParticipant& p)
{
    return textOf(p.m_cstaParticipantDn, sizeof p.m_cstaParticipantDn);
}
bool isKeysetLine(const SSAL::sParticipant& p) { return p.m_keyset != 0 && p.m_onsExists != 1; }

// Texts compared over at most `n` characters.
bool sameText(std::string_view a, std::string_view b, size_t n) { return a.substr(0, n) == b.substr(0, n); }

// The engine's prime number of the call side; empty when it reports none.
std::string primeDnOf(int32_t side)
{
    char buffer[kPrimeDnSize] = {};
    if (!UceRWcontext || UceRWcontext->getPrimeDn(buffer, sizeof buffer, side) != 1 || buffer[0] == '\0')
        return {};
    return std::string(textOf(buffer, sizeof buffer));
}

// The prime number a device role keeps for its keyset line (its key id, the
// fully qualified form where one is known); empty for an external party,
// whose entry holds a CSTA unique id there instead.
std::string keyIdOf(const sCstaDeviceInfo& entry)
{
    if (entry.m_isCstaUID != 0)
        return {};
    return std::string(textOf(entry.uKeyOrUID.primeDn, sizeof entry.uKeyOrUID.primeDn));
}

// The RELEASE of the current message, else the call's buffered one.
const cUceRelease* currentOrBufferedRelease()
{
    if (UceCurrentMsg && UceCurrentMsglen >= offsetof(cUceRelease, m_causeValue) &&
        UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        return reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
    cUceRelease* buffered = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered)
        return buffered;
    return nullptr;
}

// The walk's notes on keysets of the own device.
struct sKeysetNotes
{
    bool ownPrimeInConference = false;
    bool releasingKeysetInConference = false;
    bool ownSecondaryLineKept = false;
    bool keptTransferredTo = false;
    sCstaDeviceInfo transferredTo{};
    std::string lastKeysetLine;
};

class cConferenceWalk
{
public:
    cConferenceWalk(int32_t event, int32_t side, int32_t mwciType, bool bargeIn, void* distributor)
        : m_event(event), m_side(side), m_mwciType(mwciType), m_bargeIn(bargeIn), m_distributor(distributor),
          m_block(*g_pCstaSvcCtx), m_own(side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY),
          m_other(side == 0 ? CSTA_B_PARTY : CSTA_A_PARTY)
    {
    }
    int run(SSAL::SsalList<SSAL::sParticipant>& participants);

private:
    void collect(SSAL::SsalList<SSAL::sParticipant>& participants);
    bool keepKeysetLine(const SSAL::sParticipant& p, size_t index, const std::vector<const SSAL::sParticipant*>& all);
    void appendReleasingOwnDevice();
    bool sendFor(const sCstaLcsParticipant& entry, bool last);
    bool isOwn(const SSAL::sParticipant& p) const;
    void keysetTag(const SSAL::sParticipant& p);
    bool connectionCleared(const SSAL::sParticipant& p, bool own);
    bool held(const SSAL::sParticipant& p, bool own);
    bool retrieved(const SSAL::sParticipant& p, bool own, bool last);
    bool conferenced(const sCstaLcsParticipant& entry, bool own);
    bool callInformation(const SSAL::sParticipant& p, bool own);

    std::string ownDn() const { return std::string(m_block.m_device[m_own].getDnUri(false)); }
    bool ownHasNoOnd() const { return m_block.m_device[m_own].OND.isNull(); }
    void setParticipant(int32_t role, const SSAL::sParticipant& p)
    {
        CstaSetDeviceInfo(role, &p);
        if (isKeysetLine(p))
            CstaSetKeyId(role, std::string(participantDn(p)).c_str());
    }
    int32_t partnerSide() const { return m_block.m_partnerCallSide; }

    int32_t m_event;
    int32_t m_side;
    int32_t m_mwciType;
    bool m_bargeIn;
    void* m_distributor;
    sCstaaPcSpecificData& m_block;
    int32_t m_own;    // P: the own party's role
    int32_t m_other;  // Q: the other party's role
    SSAL::sConfData m_conference;
    int32_t m_count = 0;  // N
    int32_t m_state = CSTA_STATE_CONNECTED;
    sKeysetNotes m_notes;
    std::string m_primeDn;            // the engine's prime number of the side
    std::string m_rememberedPrimeDn;  // RETRIEVED: the own party's prime number (its key id)
    bool m_primeOperation = false;
    bool m_nonPrimeOperation = false;
    std::vector<sCstaLcsParticipant> m_list;  // reverse conference order, releasing own device last
};

bool cConferenceWalk::keepKeysetLine(const SSAL::sParticipant& p, size_t index,
                                     const std::vector<const SSAL::sParticipant*>& all)
{
    for (size_t j = 0; j < all.size(); ++j)
    {
        const SSAL::sParticipant& other = *all[j];
        if (j == index || !isKeysetLine(other) || !sameText(cstaDn(other), cstaDn(p), 128))
            continue;
        const bool otherIsPrime = sameText(participantDn(other), cstaDn(other), 128);
        if (!otherIsPrime && j < index)
            continue;
        // Another line of the keyset reports for it, unless this line is the
        // call's own prime line of the own device in a hold, retrieve or
        // information change.
        const bool keyOperation = m_event == CSTA_EVENT_HELD || m_event == CSTA_EVENT_RETRIEVED ||
                                  m_event == CSTA_EVENT_CALLINFORMATION;
        if (keyOperation && cstaDn(p) == ownDn() && ownHasNoOnd() && !m_primeDn.empty() &&
            sameText(participantDn(p), m_primeDn, 32))
        {
            m_block.m_flags |= CSTA_SCC_KEYSET_ACTIVE_DEVICE;
            return true;
        }
        return false;
    }
    return true;
}

void cConferenceWalk::collect(SSAL::SsalList<SSAL::sParticipant>& participants)
{
    std::vector<const SSAL::sParticipant*> all;
    for (const SSAL::sParticipant& p : participants)
        all.push_back(&p);
    int32_t remaining = m_count;
    const std::string own = ownDn();
    for (size_t index = 0; index < all.size(); ++index)
    {
        const SSAL::sParticipant& p = *all[index];
        const int32_t position = m_count - static_cast<int32_t>(index);
        bool keep = false;
        if (!IsCstaActive(std::string(cstaDn(p))))
            ;
        else if (textOf(p.m_secondAddress, sizeof p.m_secondAddress).empty())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSccEventsToCtigate: participant %s reached through a gateway",
                       std::string(participantDn(p)).c_str());
        else if (isKeysetLine(p))
        {
            if (static_cast<int32_t>(index) == m_count - 1)
                m_notes.lastKeysetLine = std::string(participantDn(p).substr(0, 32));
            if (sameText(participantDn(p), cstaDn(p), 128))
            {
                keep = true;
                if (cstaDn(p) == own && ownHasNoOnd())
                {
                    m_notes.ownPrimeInConference = true;
                    if (m_event == CSTA_EVENT_CONNECTIONCLEARED)
                        m_notes.releasingKeysetInConference = true;
                }
            }
            else if (keepKeysetLine(p, index, all))
            {
                keep = true;
                if (cstaDn(p) == own)
                {
                    m_notes.ownSecondaryLineKept = true;
                    if (m_event == CSTA_EVENT_CONNECTIONCLEARED)
                        m_notes.releasingKeysetInConference = true;
                }
            }
            if (cstaDn(p) == own && index < 2)
            {
                setParticipant(CSTA_TRANSFERRED_TO, p);
                m_notes.transferredTo = m_block.m_device[CSTA_TRANSFERRED_TO];
                m_notes.keptTransferredTo = true;
            }
        }
        else
            keep = true;
        if (keep)
            m_list.insert(m_list.begin(), sCstaLcsParticipant{p, position});
        if (m_mwciType == UCE_MWCI_NOTIFY_OK && m_conference.m_confStatus != SSAL::SSAL_CONF_ADDED_TO_EXISTING &&
            remaining == 2)
            CstaSetDeviceInfo(CSTA_CALLING, &p);
        --remaining;
    }
}

void cConferenceWalk::appendReleasingOwnDevice()
{
    const sCstaDeviceInfo& local = m_block.m_device[m_block.m_localParty];
    const std::string dn(local.getDnUri(false));
    if (m_block.m_currentState == 0 || !IsCstaActive(dn))
        return;
    sCstaLcsParticipant entry;
    std::memset(static_cast<void*>(&entry.m_record), 0, sizeof entry.m_record);
    entry.m_record.m_side = m_block.m_localSide;
    std::memcpy(entry.m_record.m_callContext.m_name, UceCurrCtxname.contextName, sizeof UceCurrCtxname.contextName);
    entry.m_record.m_callContext.m_type = UceCurrCtxname.contextType;
    if (dn.size() >= sizeof entry.m_record.m_cstaParticipantDn)
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSendSccEventsToCtigate: DN %s of the releasing device cut", dn.c_str());
    uceSetText(entry.m_record.m_cstaParticipantDn, sizeof entry.m_record.m_cstaParticipantDn, dn);
    const std::string_view fqn = textOf(local.FQN, sizeof local.FQN);
    if (fqn.size() >= sizeof entry.m_record.m_fqn)
        CSTA_FAIL(CSTA_LVL_WARN, "CstaSendSccEventsToCtigate: FQN of the releasing device cut");
    uceSetText(entry.m_record.m_fqn, sizeof entry.m_record.m_fqn, fqn);
    entry.m_record.m_externalIndex = -1;
    if (m_notes.releasingKeysetInConference)
    {
        entry.m_record.m_keyset = 1;
        uceSetText(entry.m_record.m_participantDn, sizeof entry.m_record.m_participantDn, keyIdOf(local));
    }
    m_list.push_back(entry);
}

bool cConferenceWalk::isOwn(const SSAL::sParticipant& p) const
{
    if (m_event == CSTA_EVENT_CONFERENCED ||
        (m_event == CSTA_EVENT_CONNECTIONCLEARED && m_notes.releasingKeysetInConference))
    {
        const sCstaDeviceInfo& participant = m_block.m_device[CSTA_CONF_PARTICIPANT];
        const sCstaDeviceInfo& own = m_block.m_device[m_own];
        return participant.getDnUri(false) == own.getDnUri(false) && ondText(participant) == ondText(own);
    }
    return p.m_side == m_block.m_localSide && svcUtility::isSameContext(CstaParticipantContext(p), UceCurrCtxname);
}

void cConferenceWalk::keysetTag(const SSAL::sParticipant& p)
{
    if (p.m_keyset != 0 && m_block.m_device[m_own].getDnUri(false) == m_block.m_device[CSTA_CONF_PARTICIPANT].getDnUri(false) &&
        (m_block.m_flags & CSTA_SCC_KEYSET_ACTIVE_DEVICE) && m_nonPrimeOperation)
        m_block.m_flags2 |= sameText(participantDn(p), m_primeDn, 32) ? kKeysetPrimeLine : kKeysetOtherLine;
}

bool cConferenceWalk::connectionCleared(const SSAL::sParticipant& p, bool own)
{
    if (!own || m_block.m_currentState == 0)
        m_state = CSTA_STATE_CONNECTED;
    else
    {
        if (m_notes.releasingKeysetInConference)
        {
            // The line that left against the own party's key: its prime
            // line, or another line of the keyset.
            const std::string ownPrime = keyIdOf(m_block.m_device[m_own]);
            if (sameText(participantDn(p), ownPrime, 16))
            {
                m_block.m_flags2 |= kKeysetPrimeLine;
                m_state = CSTA_STATE_NULL;
            }
            else
            {
                m_block.m_flags2 |= kKeysetOtherLine;
                m_state = CSTA_STATE_CONNECTED;
            }
            m_block.m_flags |= CSTA_SCC_KEYSET_OPERATION;
        }
        else
        {
            m_state = CSTA_STATE_NULL;
            CstaSetDeviceInfo(CSTA_CONF_PARTICIPANT, m_own);
        }
        if (m_notes.ownSecondaryLineKept)
            m_block.m_flags |= CSTA_SCC_KEYSET_LINE;
    }
    if (m_notes.releasingKeysetInConference)
        m_block.m_flags2 |= kKeysetReleasing;
    CstaSetDeviceInfo(CSTA_ACTIVE, m_own);
    m_block.m_currentCstaCause = kCauseCallCleared;
    const cUceRelease* release = currentOrBufferedRelease();
    if (!release)
        CSTA_FAIL(CSTA_LVL_DETAIL, "CstaSendSccEventsToCtigate: buffered Release msg NULL.");
    else if ((release->m_existingMsgParameters & kReleaseExtendedCause) &&
             release->m_internalReleaseReason == kReleaseReasonContinuity)
        g_pCstaSvcCommonCtx->m_continuityCheckFailure = 1;
    cCstaEvtConnectionClearedForConf cleared(m_side, partnerSide(), m_block.m_sccParticipantContext);
    if (UceEsrpMode && static_cast<int>(UceEsrpMode->getEmergencyMode()) == kEmergencyModeTrunkSeizure &&
        (m_block.m_localSide == 0 || m_block.m_localSide == 1) && UceRWcontext &&
        !UceRWcontext->isSubscriber(m_block.m_localSide))
        cleared.setTrnkReleaseDateTime(CstaFormatNow().c_str());
    return cleared.sendCstaEventMsg(m_state);
}

bool cConferenceWalk::held(const SSAL::sParticipant& p, bool own)
{
    m_state = own ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    keysetTag(p);
    CstaSetDeviceInfo(CSTA_ACTIVE, m_own);
    m_block.m_currentCstaCause = kCauseNormal;
    cCstaEvtHeldForConf heldEvent(m_side, partnerSide(), m_block.m_sccParticipantContext);
    return heldEvent.sendCstaEventMsg(m_state);
}

bool cConferenceWalk::retrieved(const SSAL::sParticipant& p, bool own, bool last)
{
    // The prime number in the form the key ids keep it: its FQN, else the
    // number itself.
    char primeFqn[kPrimeDnSize] = {};
    if (!m_primeDn.empty() && !CstaLookUpFqn(m_primeDn, primeFqn, sizeof primeFqn))
        uceSetText(primeFqn, sizeof primeFqn, m_primeDn);
    const bool heldParticipant = p.m_participantState == SSAL::SSAL_PARTICIPANT_HELD;
    if (!m_primeDn.empty() && !sameText(textOf(primeFqn, sizeof primeFqn), m_rememberedPrimeDn, 16))
    {
        // Retrieved on a keyset line other than the prime line: the line is
        // reported diverted from the prime line and established first.
        m_state = own ? CSTA_STATE_NULL : (heldParticipant ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED);
        if (own && m_primeOperation)
            m_block.m_flags2 |= kRetrievedOnPrimeLine;
        CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
        m_block.m_flags2 |= kKeysetOtherLine;
        CstaSendDivertedForSecLine(m_primeDn.c_str(), m_side, false, m_state, true, true, partnerSide());
        m_state = own || !heldParticipant ? CSTA_STATE_CONNECTED : CSTA_STATE_HOLD;
        CstaSetDeviceInfo(CSTA_ACTIVE, m_own);
        CstaSetKeyId(CSTA_LAST_REDIRECTING, m_rememberedPrimeDn.c_str());
        m_block.m_flags2 |= kKeysetOtherLine;
        cCstaEvtEstablishedForConf established(m_side, partnerSide(), m_block.m_sccParticipantContext);
        established.sendCstaEventMsg(m_state);
        if (!last)
            CstaSwapAddressElement(m_block.m_device[m_own], m_block.m_device[CSTA_NEW_DESTINATION]);
        m_block.m_flags2 |= kKeysetPrimeLine;
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "All data is ready for RetrievedEvent - No special handling needed");
        keysetTag(p);
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, m_own);
    m_block.m_currentCstaCause = kCauseNormal;
    cCstaEvtRetrievedForConf retrievedEvent(m_side, partnerSide(), m_block.m_sccParticipantContext);
    return retrievedEvent.sendCstaEventMsg(m_state);
}

bool cConferenceWalk::conferenced(const sCstaLcsParticipant& entry, bool own)
{
    const SSAL::sParticipant& p = entry.m_record;
    const bool bargeInType = m_mwciType == UCE_MWCI_BARGEIN;
    const int32_t position = entry.m_position;
    int32_t& deviceId = m_block.m_intrusionType;
    if (m_conference.m_confStatus == SSAL::SSAL_CONF_ADDED_TO_EXISTING)
    {
        if (own)
        {
            deviceId = 1;
            if (m_block.m_device[CSTA_A_PARTY].getDnUri(false) != m_block.m_device[CSTA_B_PARTY].getDnUri(false) &&
                p.m_participantState == SSAL::SSAL_PARTICIPANT_HELD)
                m_state = CSTA_STATE_HOLD;
        }
        else if (position == m_count)
        {
            deviceId = 3;
            m_state = m_bargeIn ? CSTA_STATE_INITIATED : CSTA_STATE_CONNECTED;
        }
        else
        {
            deviceId = 2;
            m_state = CSTA_STATE_CONNECTED;
        }
    }
    else if (position == 1)
    {
        if (bargeInType)
        {
            deviceId = 3;
            m_state = m_bargeIn ? CSTA_STATE_INITIATED : CSTA_STATE_CONNECTED;
        }
        else
            deviceId = 1;
    }
    else if (position == 2)
    {
        deviceId = bargeInType ? 1 : 2;
        m_state = CSTA_STATE_CONNECTED;
    }
    else if (position == 3)
    {
        deviceId = bargeInType ? 2 : 3;
        m_state = CSTA_STATE_CONNECTED;
    }
    // A further conferee of a new conference keeps the device id and state
    // the one before it left.
    m_block.m_currentCstaCause =
        bargeInType ? kCauseBargeIn : (m_mwciType == UCE_MWCI_BRIDGE ? kCauseNormal : kCauseConference);
    if (bargeInType)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSccEventsToCtigate: UCE_MWCI_BARGEIN was received");
        if (!m_primeDn.empty())
            CstaSetKeyId(m_own, m_primeDn.c_str());
    }
    else if (!m_notes.lastKeysetLine.empty())
        CstaSetKeyId(m_own, m_notes.lastKeysetLine.c_str());
    CstaSetDeviceInfo(CSTA_ACTIVE, m_own);
    if (m_mwciType == UCE_MWCI_BRIDGE)
    {
        m_block.m_flags |= CSTA_SCC_KEYSET_OPERATION;
        if (own && m_notes.ownSecondaryLineKept)
            m_block.m_flags |= CSTA_SCC_KEYSET_LINE;
        if (m_conference.m_confStatus != SSAL::SSAL_CONF_ADDED_TO_EXISTING)
        {
            // The own participant without a kept keyset entry is reported
            // as the participant itself, a complete entry either way.
            m_block.m_device[CSTA_TRANSFERRED_TO] =
                own && m_notes.keptTransferredTo ? m_notes.transferredTo : m_block.m_device[CSTA_CONF_PARTICIPANT];
            cCstaEvtConferencedForBridge bridge(m_side, partnerSide(), m_block.m_sccParticipantContext);
            return bridge.sendCstaEventMsg(m_state);
        }
    }
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, m_other);
    if (m_bargeIn)
        m_block.m_flags2 |= kConferencedByBargeIn;
    cCstaEvtConferencedForConf conferencedEvent(m_side, partnerSide(), m_block.m_sccParticipantContext);
    if (!conferencedEvent.sendCstaEventMsg(m_state))
        return false;
    if (!m_bargeIn)
        return true;
    CstaSetDeviceInfo(CSTA_ACTIVE, m_block.m_localParty);
    cCstaEvtEstablishedForBargeIn established(m_block.m_localSide, partnerSide(), m_block.m_sccParticipantContext);
    return established.sendCstaEventMsg(CSTA_STATE_CONNECTED);
}

bool cConferenceWalk::callInformation(const SSAL::sParticipant& p, bool own)
{
    if (m_mwciType != UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaSendSccEventsToCtigate: All data is ready for CallInformationEvent - No special handling needed");
        CstaSetDeviceInfo(CSTA_ACTIVE, m_own);
        m_block.m_currentCstaCause = kCauseNormal;
        cCstaEvtCallInformationForConf info(m_side, partnerSide(), m_block.m_sccParticipantContext);
        return info.sendCstaEventMsg(m_state);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSccEventsToCtigate: change connection information response");
    if (!m_distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendSccEventsToCtigate: Distributor is NULL");
        return false;
    }
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, static_cast<UceDistributor*>(m_distributor));
    if (rc != 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendSccEventsToCtigate: Error=%d retrieving MWCInfoData.", rc);
        return false;
    }
    if (!own)
        m_block.m_flags2 |= kChangeConnInfoOther;
    keysetTag(p);
    const sMwciSccChangeConnInfoRespData response{info->m_mwciSpeData.m_conf.m_changeConnResult,
                                                  info->m_mwciSpeData.m_conf.m_flowDirection};
    CstaSendCallInformationChangeConInfo(m_own, m_side, partnerSide(), &response);
    return true;
}

bool cConferenceWalk::sendFor(const sCstaLcsParticipant& entry, bool last)
{
    const SSAL::sParticipant& p = entry.m_record;
    m_block.m_sccParticipantContext = CstaParticipantContext(p);
    setParticipant(CSTA_CONF_PARTICIPANT, p);
    m_block.m_partnerCallSide = p.m_side;
    std::memset(m_block.m_partnerUceName, 0, sizeof m_block.m_partnerUceName);
    std::memcpy(m_block.m_partnerUceName, p.m_uceAlias, std::min(sizeof m_block.m_partnerUceName, sizeof p.m_uceAlias));
    const bool own = isOwn(p);
    if (own && m_notes.ownPrimeInConference &&
        CstaCheckForKeyOperationTag(m_event, m_mwciType, m_conference.m_confStatus, entry.m_position))
        m_block.m_flags2 |= CSTA2_KEY_OPERATION;
    switch (m_event)
    {
    case CSTA_EVENT_CONNECTIONCLEARED:
        return connectionCleared(p, own);
    case CSTA_EVENT_HELD:
        return held(p, own);
    case CSTA_EVENT_RETRIEVED:
        return retrieved(p, own, last);
    case CSTA_EVENT_CONFERENCED:
        return conferenced(entry, own);
    case CSTA_EVENT_CALLINFORMATION:
        return callInformation(p, own);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSccEventsToCtigate: No case for CSTAEvent=%s", CstaEventIdToStr(m_event));
        return false;
    }
}

int cConferenceWalk::run(SSAL::SsalList<SSAL::sParticipant>& participants)
{
    if (SSAL::SsalConfDataModifier::getConfDataEntry(static_cast<uint32_t>(m_block.m_conferenceId), m_conference) !=
        SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSendSccEventsToCtigate: ERROR retrieving conference data from SSAL");
        return 0;
    }
    sCommonContextId conference{};
    std::memcpy(conference.contextName, m_conference.m_confContext.m_name, sizeof conference.contextName);
    conference.contextType = m_conference.m_confContext.m_type;
    g_pCstaSvcCommonCtx->m_reportedCallId = conference;
    m_count = participants.empty() ? 0 : SSAL::SsalConfDataModifier::getNrOfParticipants(participants.front().m_confId);
    m_primeDn = primeDnOf(m_side);
    collect(participants);
    if (m_event == CSTA_EVENT_CONNECTIONCLEARED)
        appendReleasingOwnDevice();
    if (m_event == CSTA_EVENT_HELD || m_event == CSTA_EVENT_RETRIEVED || m_event == CSTA_EVENT_CALLINFORMATION)
    {
        if (ownHasNoOnd() && !m_primeDn.empty())
        {
            m_primeOperation = sameText(ownDn(), m_primeDn, 32);
            m_nonPrimeOperation = !m_primeOperation;
        }
        if (m_event == CSTA_EVENT_RETRIEVED)
        {
            m_block.m_currentCstaCause = kCauseRetrieveOnKeyset;
            m_rememberedPrimeDn = keyIdOf(m_block.m_device[m_own]).substr(0, 32);
        }
    }
    m_block.m_bundleHint = static_cast<int32_t>(m_list.size());
    if (m_list.empty())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendSccEventsToCtigate: None of the conference participants is CSTA enabled");
        return 1;
    }
    // The conference's events make a bundle of their own: one still waiting
    // (of another kind) goes out first, so that the count starts again
    // without any event lost.
    if (CstaCurrentEventList())
        CstaSendBundledEvent(m_side);
    g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_POSSIBLE;
    g_pCstaSvcCommonCtx->m_numBundledEvents = 0;
    for (size_t i = 0; i < m_list.size(); ++i)
        if (!sendFor(m_list[i], i + 1 == m_list.size()))
            return 0;
    if (m_event == CSTA_EVENT_RETRIEVED)
        CstaClearDeviceInfo(CSTA_LAST_REDIRECTING);
    m_block.m_flags &= ~CSTA_SCC_KEYSET_ACTIVE_DEVICE;
    return 1;
}
}  // namespace

sCommonContextId CstaParticipantContext(const SSAL::sParticipant& participant)
{
    sCommonContextId context{};
    std::memcpy(context.contextName, participant.m_callContext.m_name, sizeof context.contextName);
    context.contextType = participant.m_callContext.m_type;
    return context;
}

int CstaSendSccEventsToCtigate(int32_t event, SSAL::SsalList<SSAL::sParticipant>& participants, int32_t side,
                               int32_t mwciType, bool bargeIn, void* distributor)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return 0;
    cConferenceWalk walk(event, side, mwciType, bargeIn, distributor);
    return walk.run(participants);
}

void CstaSendCallInformationChangeConInfo(int32_t role, int32_t side, int32_t partnerSide,
                                          const sMwciSccChangeConnInfoRespData* response)
{
    if (!g_pCstaSvcCtx)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSendCallInformationChangeConInfo: role=%s, side=%s", CstaDeviceRoleToStr(role),
               side == 0 ? "UCE_ASIDE" : "UCE_BSIDE");
    CstaSetDeviceInfo(CSTA_ACTIVE, role);
    g_pCstaSvcCtx->m_currentCstaCause = kCauseNormal;
    cCstaEvtCallInformationChangeConInfo info(side, partnerSide, response, g_pCstaSvcCtx->m_sccParticipantContext);
    info.sendCstaEventMsg(CSTA_STATE_CONNECTED);
}
