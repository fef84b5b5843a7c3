// The Releasing state of both sides, driven inside a call of the engine: the
// end of a conference the side's party was a member of, the end of an
// application's barge-in, a service's release request on the B side (with
// its flag-word traces), and the called side's release acknowledgement by
// its release reason.
#include "CstaInCallFixture.h"
#include "CstaTraceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CstaRelease.h"
#include "CstaReleasing.h"
#include "CstaSilm.h"
#include "SdalSvcData.h"
#include "SsalConfData.h"

namespace
{
constexpr uint32_t kReleasingConf = 11;

SSAL::sParticipant member(const char* dn, uint8_t tag)
{
    SSAL::sParticipant p;
    std::strcpy(p.m_participantDn, dn);
    std::strcpy(p.m_cstaParticipantDn, dn);
    std::strcpy(p.m_secondAddress, dn);
    p.m_callContext.m_name[0] = tag;
    p.m_callContext.m_type = 55;
    std::strcpy(p.m_uceAlias, "uce1");
    return p;
}

// The conference's entry with its members, as the conference service keeps it.
void storeConference(const std::vector<SSAL::sParticipant>& members)
{
    SSAL::sConfData entry;
    entry.m_confId = kReleasingConf;
    entry.m_confContext.m_name[0] = 0x71;
    entry.m_confContext.m_type = 55;
    std::strcpy(entry.m_confDn, "5000");
    entry.m_confStatus = 1;
    entry.m_initiator = members.front();
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
    for (const SSAL::sParticipant& p : members)
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(kReleasingConf, p), SSAL::SSAL_OK);
}
}  // namespace

class CstaReleasingStateTest : public cCstaInCallFixture
{
protected:
    void TearDown() override
    {
        SSAL::SsalConfDataModifier::removeConfData(kReleasingConf);
        cCstaInCallFixture::TearDown();
    }
    // The conference service's release acknowledgement for `released`,
    // raised by the side's own half call (event 25 on A, 26 on B).
    void conferenceAck(int32_t side, const char* released, uint64_t flags, const Body& body)
    {
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = UCE_MWCI_ADHOC_CONF_RELEASE_ACK;
        info->m_conferenceId = kReleasingConf;
        info->m_mwciSpeData.m_conf.m_releasedPartyDnUri.set(released, false);
        asOwner(
            side, CSTA_RELEASING, side == 0 ? 1 : 2, side == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {
                transfer(flags, 0);
                g_pCstaSvcCtx->m_conferenceId = static_cast<int32_t>(kReleasingConf);
            },
            body,
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
    }
};

// The conference's release acknowledgement for the side's own party ends
// the side: the participants' CONNECTIONCLEARED go out when the conference
// can be read; without its data the side reports its own connection cleared
// (cause 3, at once) and drops its conference marks. An acknowledgement for
// another party, or while the side is in no conference, changes nothing.
TEST_F(CstaReleasingStateTest, ConferenceReleaseAcknowledgementEndsTheMember)
{
    const struct
    {
        const char* name;
        int32_t side;
        const char* released;  // "own": the side's own party
        uint64_t flags;
        bool stored;
        int next;
        bool ownClearedOnly;
        uint64_t flagsAfter;
    } cases[] = {
        {"A, no conference data", 0, "own", CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQ, false, CSTA_IDLE, true, 0},
        {"B, no conference data", 1, "own", CSTA_SCC_CONFERENCE | CSTA_CONFERENCE_REQ, false, CSTA_IDLE, true, 0},
        {"A, members cleared", 0, "own", CSTA_SCC_CONFERENCE, true, CSTA_IDLE, false, CSTA_SCC_CONFERENCE},
        {"B, members cleared", 1, "own", CSTA_SCC_CONFERENCE, true, CSTA_IDLE, false, CSTA_SCC_CONFERENCE},
        {"A, another party", 0, "5559999", CSTA_SCC_CONFERENCE, true, CSTA_NO_STATE_CHANGE, false,
         CSTA_SCC_CONFERENCE},
        {"B, not in conference", 1, "own", 0, true, CSTA_NO_STATE_CHANGE, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSAL::SsalConfDataModifier::removeConfData(kReleasingConf);
        if (c.stored)
        {
            // Members the CSTA service follows.
            for (const char* dn : {"5553001", "5553002"})
                ASSERT_EQ(SDAL::sdalSeedServiceData(dn, SDAL::SDAL_SVC_CSTA, "1,0,0"), SDAL::SDAL_OK);
            ASSERT_NO_FATAL_FAILURE(storeConference({member("5553001", 0x31), member("5553002", 0x32)}));
        }
        // transfer() names the roles "20<role>": A party "200", B party "201".
        const std::string released = std::strcmp(c.released, "own") == 0 ? (c.side == 0 ? "200" : "201") : c.released;
        conferenceAck(c.side, released.c_str(), c.flags, [&](UceEvent* e, UceDistributor* d) {
            const int got = c.side == 0 ? CstaAReleasingMWCInfoA(e, d) : CstaBReleasingMWCInfoB(e, d);
            EXPECT_EQ(got, c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            if (c.ownClearedOnly)
            {
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_bundlingState, 3) << "sent at once";
                EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ACTIVE].deviceID.getDn()), released);
            }
        });
        const auto events = takeEvents();
        if (c.ownClearedOnly)
        {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].event, CSTA_EVENT_CONNECTIONCLEARED);
            EXPECT_EQ(events[0].cause, 3);
            EXPECT_EQ(events[0].state, CSTA_STATE_NULL);
        }
        else if (c.next == CSTA_IDLE)
        {
            EXPECT_EQ(events.size(), 2u) << "one CONNECTIONCLEARED for each member";
            for (const sEv& ev : events)
                EXPECT_EQ(ev.event, CSTA_EVENT_CONNECTIONCLEARED);
        }
        else
            EXPECT_TRUE(events.empty());
    }
    // Multi-way call information of the A half call leaves a releasing B
    // side as it is.
    conferenceAck(1, "201", CSTA_SCC_CONFERENCE, [&](UceEvent* e, UceDistributor* d) {
        EXPECT_EQ(CstaBReleasingMWCInfoA(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_SCC_CONFERENCE);
    });
    expectEvents({});
}

// The silent-monitoring service's release acknowledgement ends a side whose
// monitoring is an application's barge-in; another monitoring keeps it. The
// B side notes the acknowledgement before it looks at the monitoring type.
TEST_F(CstaReleasingStateTest, BargeInReleaseAcknowledgementEndsTheSide)
{
    const struct
    {
        int32_t side;
        int32_t silmType;
        int32_t monitoring;
        int next;
        bool bNoted;
    } cases[] = {
        {0, SILMON_TYPE_SILM_RELEASE_ACK, 4, CSTA_IDLE, false},
        {0, SILMON_TYPE_SILM_RELEASE_ACK, 1, CSTA_NO_STATE_CHANGE, false},
        {0, SILMON_TYPE_SILM_HOLD, 4, CSTA_NO_STATE_CHANGE, false},
        {1, SILMON_TYPE_SILM_RELEASE_ACK, 4, CSTA_IDLE, true},
        {1, SILMON_TYPE_SILM_RELEASE_ACK, 1, CSTA_NO_STATE_CHANGE, true},
        {1, SILMON_TYPE_SILM_HOLD, 4, CSTA_NO_STATE_CHANGE, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.silmType) + "/" + std::to_string(c.monitoring));
        std::string traced;
        inSide(c.side, CSTA_RELEASING, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sCstaInfoData info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
            std::memcpy(info.m_data, &c.silmType, sizeof c.silmType);
            std::memcpy(event->get_data(), &info, sizeof info);
            const cCstaTraceFile trace("cstareleasingsilm");
            const int got = c.side == 0 ? CstaAReleasingCstaInfo(e, d) : CstaBReleasingCstaInfo(e, d);
            traced = trace.since();
            EXPECT_EQ(got, c.next);
            g_pCstaSvcCtx->m_monitoringType = 0;
        });
        EXPECT_EQ(traced.find("CstaBReleasingCstaInfo::Release Ack coming from the SILM") != std::string::npos,
                  c.bNoted)
            << traced;
        EXPECT_EQ(traced.find("CstaAReleasingCstaInfo::Got Release Ack from SILM and sending CC events.....") !=
                      std::string::npos,
                  c.side == 0 && c.next == CSTA_IDLE)
            << traced;
        takeEvents();
    }
}

// A service's release request on a releasing B side that tells of a failed
// blind transfer to this party (D3, come from Offered): FAILED (cause 3),
// then DIVERTED (cause 82) towards the transferring device; the same request
// on another party of the transfer, or from another state, reports nothing.
TEST_F(CstaReleasingStateTest, FailedBlindTransferToThisPartyIsRecalled)
{
    const struct
    {
        const char* name;
        int32_t previous;
        uint64_t flags;
        int32_t deviceId;
        bool recalled;
    } cases[] = {
        {"D3 from Offered", CSTA_B_OFFERED, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 3, true},
        {"D3 from Delivered", CSTA_DELIVERED, CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 3, false},
        {"D2 from Offered", CSTA_B_OFFERED, CSTA_BLIND_TRANSFER_IN_PROGRESS, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string newDestination;
        inSide(1, CSTA_RELEASING, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_previousState = c.previous;
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
            release.releaseReason = 14;
            release.m_causeValue = 16;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            ASSERT_EQ(CstaGetDeviceId(), c.deviceId);
            EXPECT_EQ(CstaBReleasingReleaseReqS(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_FAILED_EVENT_SENT) != 0, c.recalled);
            newDestination = std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn());
            UceRWcontext->clearBufferedReleaseMsg();
        });
        if (c.recalled)
        {
            EXPECT_EQ(newDestination, "20" + std::to_string(CSTA_TRANSFERRING_DEVICE));
            expectEvents({{CSTA_EVENT_FAILED, 3, CSTA_STATE_FAILED}, {CSTA_EVENT_DIVERTED, 82, CSTA_STATE_NULL}});
        }
        else
            expectEvents({});
    }
    expectNoResponse();
}

// The called side's release acknowledgement ignored or reported by its
// release reason: in Releasing a ReleaseAckB of a normal clearing (cause 16)
// is ignored only for a manual release (18) or the calling side's clearing
// (14); with the re-route reason (10) it reports both connections cleared
// and ends the side. Outside that case the re-route reason is ignored, as is
// a ReleaseAckB that the outgoing half call owns.
TEST_F(CstaReleasingStateTest, CalledSideReleaseAckIgnoredOrReportedByItsReason)
{
    const struct
    {
        const char* name;
        int32_t state;
        uceModelID_t owner;
        int32_t reason;
        int32_t cause;
        int next;
        const char* ignored;  // the ignore text, or nullptr
    } cases[] = {
        {"re-route in Releasing", CSTA_RELEASING, 3, 10, 16, CSTA_IDLE, nullptr},
        {"manual release in Releasing", CSTA_RELEASING, 3, 18, 16, CSTA_NO_STATE_CHANGE,
         "] CstaBHandleRelease: Ignore ReleaseAckB in Releasing state for manual release\n"},
        {"calling side's clearing in Releasing", CSTA_RELEASING, 3, 14, 16, CSTA_NO_STATE_CHANGE,
         "] CstaBHandleRelease: Ignore ReleaseAckB in Releasing state for Aside CC\n"},
        {"re-route in Releasing, another cause", CSTA_RELEASING, 3, 10, 31, CSTA_NO_STATE_CHANGE,
         "] CstaBHandleRelease: Ignore ReleaseAckB with CFDA_REROUTE reason\n"},
        {"re-route while established", CSTA_ESTABLISHED, 3, 10, 16, CSTA_NO_STATE_CHANGE,
         "] CstaBHandleRelease: Ignore ReleaseAckB with CFDA_REROUTE reason\n"},
        {"owned by the outgoing half call", CSTA_RELEASING, 2, 10, 16, CSTA_NO_STATE_CHANGE,
         "] CstaBHandleRelease: We should ignore this event.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int next = -2;
        std::string traced;
        asOwner(
            1, c.state, c.owner, EvUCEReleaseAckB, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                transfer(0, 0);
                cUceRelease release;
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
                release.releaseReason = c.reason;
                release.uceCauseCode = c.cause;
                ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
                ASSERT_EQ(g_pCstaSvcCtx->m_currentEvent, EvUCEReleaseAckB);
                const cCstaTraceFile trace("cstareleaseackb");
                next = CstaBHandleRelease(e, d);
                traced = trace.since();
                UceRWcontext->clearBufferedReleaseMsg();
            });
        EXPECT_EQ(next, c.next);
        const auto events = takeEvents();
        if (c.ignored != nullptr)
        {
            EXPECT_NE(traced.find(c.ignored), std::string::npos) << traced;
            EXPECT_TRUE(events.empty());
        }
        else
        {
            EXPECT_EQ(traced.find("] CstaBHandleRelease: Ignore"), std::string::npos) << traced;
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].event, CSTA_EVENT_CONNECTIONCLEARED);
            EXPECT_EQ(events[1].event, CSTA_EVENT_CONNECTIONCLEARED);
            EXPECT_EQ(events[1].state, CSTA_STATE_NULL);
        }
    }
    expectNoResponse();
}

// A service's release request on the called side traces the flag words
// after each mark it changes: the network failure's FAILED mark and its
// released mark one after the other, the hunt group's no answer the end of
// the forwarding before the hunt-group mark.
TEST_F(CstaReleasingStateTest, CalledSideServiceReleaseTracesEachFlagChange)
{
    const auto flagLines = [](const std::string& traced) {
        std::vector<std::string> lines;
        const std::regex line("flags=0x([0-9a-f]{16}) flags2");
        for (std::sregex_iterator i(traced.begin(), traced.end(), line), end; i != end; ++i)
            lines.push_back((*i)[1]);
        return lines;
    };
    const auto hex = [](uint64_t v) {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    const struct
    {
        const char* name;
        int32_t reason;  // 0: none
        int32_t cause;
        uint64_t flagsBefore;
        std::vector<uint64_t> lines;  // flag-word lines that follow one another
    } cases[] = {
        {"network failure", 0, 41, 0, {CSTA_FAILED_EVENT_SENT, CSTA_FAILED_EVENT_SENT | CSTA_RELEASEB}},
        {"hunt group no answer", 22, 16, CSTA_FORWARD_IN_PROGRESS, {0, CSTA_MLHG_CALL}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string traced;
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            if (c.reason)
            {
                release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
                release.releaseReason = c.reason;
            }
            release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            release.m_causeValue = c.cause;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            g_pCstaSvcCtx->m_flags = c.flagsBefore;
            g_pCstaSvcCtx->m_flags2 = 0;
            const cCstaTraceFile trace("cstareleasereqsflags");
            CstaBHandleReleaseReqS(e, d);
            traced = trace.since();
            UceRWcontext->clearBufferedReleaseMsg();
            g_pCstaSvcCtx->m_flags = 0;
        });
        std::vector<std::string> wanted;
        for (const uint64_t v : c.lines)
            wanted.push_back(hex(v));
        const auto lines = flagLines(traced);
        EXPECT_NE(std::search(lines.begin(), lines.end(), wanted.begin(), wanted.end()), lines.end()) << traced;
        takeEvents();
    }
    expectNoResponse();
}

// A re-offer of the one-number service (its RELEASE as that service builds
// it: the device's release cause, no release reason, the re-offer bit)
// reports the device's failure and its move (DIVERTED) also on a call a
// virtual desk stands in for; only an unreachable mobile client under
// static routing leaves the move to the virtual desk's deflection.
TEST_F(CstaReleasingStateTest, CalledSideReofferOnAVirtualDeskCall)
{
    constexpr uint64_t kVirtualDesk = 0x20;         // status indication set 4
    constexpr uint64_t kReoffer = 0x100000000ull;   // the RELEASE's first feature word
    const char* const kBlocked = "] CstaBHandleReleaseReqS: Blocking Diverted evts for unreachable Yrvo since deflect "
                                 "to Virtual Desk will occur";
    const struct
    {
        const char* name;
        uint64_t flags2;
        int32_t yrvoTarget;
        std::vector<sEv> events;
    } cases[] = {
        {"plain re-offer", 0, 0,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}, {CSTA_EVENT_DIVERTED, 25, CSTA_STATE_NULL}}},
        {"unreachable mobile client, desk unregistered", CSTA2_YRVO_STATIC_ROUTING | CSTA2_YRVO_DESK_UNREGISTERED, 1,
         {{CSTA_EVENT_FAILED, 15, CSTA_STATE_FAILED}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string traced;
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
            release.m_causeValue = 17;
            release.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
            release.m_existingMsgParametersExt3 |= kReoffer;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            UceRWcontext->setStatusIndication4(kVirtualDesk);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = 0;
            side.m_flags2 = c.flags2;
            side.m_device[CSTA_B_PARTY].deviceID.setDn("3000");
            std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, "5558200");
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
            g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = c.yrvoTarget;
            const cCstaTraceFile trace("cstareleasereqsvdesk");
            EXPECT_EQ(CstaBHandleReleaseReqS(e, d), CSTA_NO_STATE_CHANGE);
            traced = trace.since();
            UceRWcontext->clearBufferedReleaseMsg();
            side.m_flags = 0;
            side.m_flags2 = 0;
            g_pCstaSvcCommonCtx->m_yrvoCurrentTarget = 0;
        });
        expectEvents(c.events);
        EXPECT_EQ(traced.find(kBlocked) != std::string::npos, c.events.size() == 1) << traced;
    }
    expectNoResponse();
}

// A hunt group's CAC re-routing of a one-number agent drops the agent's
// binding and looks at the associated device of the call: none (an empty
// record) is traced as none; the agent's own device is cleared.
TEST_F(CstaReleasingStateTest, CalledSideHuntGroupReroutingLooksAtTheAssociatedDevice)
{
    const struct
    {
        const char* name;
        int32_t type;  // 0: no associated device
        const char* dn;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {"none", 0, "",
         {"] CstaBHandleReleaseReqS: No AssociatedDevice in UCE context"},
         {"CstaBHandleReleaseReqS: B party OND =", "Clearing AssociatedDevice"}},
        {"the agent's device", 1, "5558200",
         {"] CstaBHandleReleaseReqS: B party OND =5558200 AssociatedDevice type =1 AssociatedDevice =5558200.",
          "] CstaBHandleReleaseReqS: Clearing AssociatedDevice in UCE context"},
         {"No AssociatedDevice"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string traced;
        int next = 0;
        inSide(1, CSTA_DELIVERED, [&](UceEvent* e, UceDistributor* d) {
            cUceRelease release;
            release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
            release.m_causeValue = 16;
            release.releaseReason = 41;
            ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
            sAssociatedDevice device;
            device.init();
            device.m_type = c.type;
            device.m_number.m_numInfo.m_number.setDn(c.dn);
            if (c.type != 0)
                ASSERT_EQ(UceRWcontext->setAssociatedDevice(device, 1), 1);
            else
                UceRWcontext->clearAssociatedDevice(1);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags = 0;
            side.m_flags2 = 0;
            side.m_device[CSTA_B_PARTY].deviceID.setDn("3000");
            std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, "5558200");
            const cCstaTraceFile trace("cstareleasereqsassoc");
            next = CstaBHandleReleaseReqS(e, d);
            traced = trace.since();
            UceRWcontext->clearBufferedReleaseMsg();
            side.m_flags = 0;
        });
        EXPECT_EQ(next, CSTA_B_HUNT_GROUP_IDLE);
        for (const char* text : c.present)
            EXPECT_NE(traced.find(text), std::string::npos) << text << "\n" << traced;
        for (const char* text : c.absent)
            EXPECT_EQ(traced.find(text), std::string::npos) << text << "\n" << traced;
        expectEvents({{CSTA_EVENT_FAILED, 67, CSTA_STATE_FAILED}, {CSTA_EVENT_DIVERTED, 67, CSTA_STATE_NULL}});
    }
    expectNoResponse();
}
