// Information handlers of the set-up states and the transfer helpers they
// share, run inside a call of the in-process engine: the wait for a routing
// response, the idle B side's multi-way call information, the transfer
// becoming active and a transfer completed towards the network.
#include <gtest/gtest.h>

#include "CstaInCallFixture.h"
#include "CstaProcessing.h"
#include "CstaShared.h"
#include "CstaCmsMwciTransfer.h"
#include "CstaCallCharacteristics.h"
#include "CstaCmsProgressInfo.h"
#include "UceProgress.h"
#include "UceAddrCompl.h"
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaTimers.h"
#include "VytTm.h"
#include "CstaCmsTransferInfo.h"
#include "UceCmsInfo.h"
#include "SsalConfData.h"
#include "CstaParkPathReplacement.h"
#include "CstaFsm.h"
#include "CstaSetupStates.h"
#include "CstaTransferActive.h"
#include "CstaKeysetNotices.h"
#include "CstaInfo.h"
#include "CstaCallPickup.h"
#include "CstaMarshalled.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaContactList.h"
#include "XlaTranslate.h"
#include "CstaServiceRequests.h"
#include "SsalOneNumberSvc.h"
#include "RssSubscriber.h"
#include "CstaOnsTable.h"
#include "CstaYrvo.h"
#include "CstaTraceFile.h"
#include "UceInformation.h"
#include "VytTypes.h"
#include "SdalSvcData.h"
#include "SvcOnsDevices.h"
#include "CstaTransferResponse.h"
#include "UceMultiWayCallInfo.h"
#include "LnqtmPickup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
class CstaSetupInfoTest : public cCstaInCallFixture
{
protected:
    static constexpr uint64_t kAHeld = 0x80000;
    static constexpr uint64_t kBHeld = 0x100000;
};

// The announcement of call forwarding or serial ringing while the B side
// waits for the routing response: one CALLINFORMATION each time (cause 17,
// connected, the announcement mark consumed by it); other kinds nothing;
// the current message's information wins over stale data in the event.
TEST_F(CstaSetupInfoTest, WaitingForTheRoutingResponseReportsAnAnnouncement)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        inSide(1, CSTA_WAITING_ROUTING_RESP, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            cstaInfo(e, CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT, {});
            EXPECT_EQ(CstaBWaitingRoutingRespCstaInfo(e, d), -1);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags2 & CSTA2_CF_SR_START_ANNOUNCEMENT, 0u) << "taken by the event";
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, 17);
        });
        expectEvents({{CSTA_EVENT_CALLINFORMATION, 17, CSTA_STATE_CONNECTED}});
    }
    inSide(1, CSTA_WAITING_ROUTING_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        cstaInfo(e, CSTAINFO_TYPE_DND, {});
        EXPECT_EQ(CstaBWaitingRoutingRespCstaInfo(e, d), -1);
    });
    expectEvents({});
    inSide(1, CSTA_WAITING_ROUTING_RESP, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        cstaInfo(e, CSTAINFO_TYPE_DND, {});  // stale
        static cCstaInformation current;
        current = cCstaInformation();
        current.m_cstaInfoData.m_CstaInfoType = CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT;
        cUceBaseMsg* saved = UceCurrentMsg;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&current);
        EXPECT_EQ(CstaBWaitingRoutingRespCstaInfo(e, d), -1);
        UceCurrentMsg = saved;
    });
    expectEvents({{CSTA_EVENT_CALLINFORMATION, 17, CSTA_STATE_CONNECTED}});
}

// A transfer completed towards the network: the transfer marks go, the
// network-transfer mark comes, cause 4, the transferring side and device;
// only the first call's A side makes the B party the calling device.
TEST_F(CstaSetupInfoTest, TransferCompletedTowardsTheNetwork)
{
    const struct
    {
        int32_t side;
        int32_t type;
        int32_t transferringDevice;
        bool callingUpdated;
    } cases[] = {
        {0, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_A_PARTY, true},
        {0, UCE_MWCI_CT_COMPLETE_SECONDARY, CSTA_A_PARTY, false},
        {1, UCE_MWCI_CT_COMPLETE_PRIMARY, CSTA_B_PARTY, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.type));
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFER_TO_MLHG |
                         CSTA_SECOND_CALL,
                     1 - c.side);
            CstaProcessMWCInfoCtCompleteNWTransfer(c.side, c.type);
            const sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
            EXPECT_EQ(s.m_flags, CSTA_NETWORK_TRANSFER | CSTA_SECOND_CALL);
            EXPECT_EQ(s.m_currentCstaCause, 4);
            EXPECT_EQ(s.m_transferringSide, c.side);
            EXPECT_EQ(s.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false), "20" + std::to_string(c.transferringDevice));
            EXPECT_EQ(s.m_device[CSTA_CALLING].getDnUri(false),
                      c.callingUpdated ? s.m_device[CSTA_B_PARTY].getDnUri(false) : "20" + std::to_string(CSTA_CALLING));
        });
    }
}

// The transfer becomes active on the first call: ESTABLISHED with the new
// partner (held when the other side of this call is held), HELD for each
// held side (the B party holding first), and the side's next state. The
// new partner shows the other side's display as this side is shown it,
// never this side's own identity.
TEST_F(CstaSetupInfoTest, TransferActiveOnTheFirstCall)
{
    const struct
    {
        const char* name;
        int32_t side;
        uint64_t held;
        std::vector<sEv> events;
        int next;
    } cases[] = {
        {"A, none held", 0, 0, {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}}, CSTA_ESTABLISHED},
        {"A, B held by A",
         0,
         kBHeld,
         {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_HOLD}, {CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD}},
         CSTA_HOLDING},
        {"A, A held by B",
         0,
         kAHeld,
         {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 2, CSTA_STATE_CONNECTED}},
         CSTA_HELD},
        {"B, both held",
         1,
         kAHeld | kBHeld,
         {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD},
          {CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD}},
         CSTA_HOLDING},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_TRANSFERRING, [&](UceEvent*, UceDistributor*) {
            transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 1 - c.side, c.held);
            ASSERT_NO_FATAL_FAILURE(showSidesApart());
            EXPECT_EQ(CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY), c.next);
            const sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
            EXPECT_EQ(shownNumber(s.m_remoteParty), kSideShown[1 - c.side]);
            clearSideDisplays();
        });
        expectEvents(c.events);
    }
    inSide(0, CSTA_TRANSFERRING, [&](UceEvent*, UceDistributor*) {
        transfer(0, 1);
        EXPECT_EQ(CstaProcessMWCInfoCtActive(UCE_MWCI_CT_COMPLETE_PRIMARY), -1);
    });
    expectEvents({});
}

// The transfer becomes active on the second call: ESTABLISHED with the B
// party and the cause of the joined call (a hunt-group overflow wins over a
// pilot's redirection; a seamless handover is a single-step transfer; a
// pick-up's transfer reports the A party with no cause rule); HELD when the
// other side holds.
TEST_F(CstaSetupInfoTest, TransferActiveOnTheSecondCall)
{
    const struct
    {
        const char* name;
        int32_t previous;
        uint64_t flags;
        uint64_t flags2;
        int32_t mlhgAction;
        uint64_t held;
        std::vector<sEv> events;
        int next;
    } cases[] = {
        {"plain", CSTA_TRANSFERRING, 0, 0, 0, 0, {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}}, CSTA_ESTABLISHED},
        {"overflowed hunt group", CSTA_TRANSFERRING, 0, 0, 4, 0, {{CSTA_EVENT_ESTABLISHED, 31, CSTA_STATE_CONNECTED}},
         CSTA_ESTABLISHED},
        {"forwarded call transferred", CSTA_TRANSFERRING, CSTA_FORWARD_IN_PROGRESS | CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0,
         0, 0, {{CSTA_EVENT_ESTABLISHED, 8, CSTA_STATE_CONNECTED}}, CSTA_ESTABLISHED},
        {"seamless handover", CSTA_TRANSFERRING, 0, CSTA2_SEAMLESS_HANDOVER, 0, 0,
         {{CSTA_EVENT_ESTABLISHED, 19, CSTA_STATE_CONNECTED}}, CSTA_ESTABLISHED},
        {"other side holds",
         CSTA_TRANSFERRING,
         0,
         0,
         0,
         kBHeld,
         {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}, {CSTA_EVENT_HELD, 2, CSTA_STATE_CONNECTED}},
         CSTA_HELD},
        {"after a pick-up", 42, 0, 0, 4, 0, {{CSTA_EVENT_ESTABLISHED, 0, CSTA_STATE_CONNECTED}}, CSTA_ESTABLISHED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_TRANSFERRING, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags, 0, c.held, c.flags2);
            g_pCstaSvcCtx->m_previousState = c.previous;
            g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            EXPECT_EQ(CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_SECONDARY), c.next);
        });
        expectEvents(c.events);
    }
}

// Multi-way call information from the A side while the B side is idle: a
// rerouting throwback reports DIVERTED (cause 17, null) and ends the B side;
// the second call's completion during a seamless handover only marks the
// TRANSFERRED event sent; other types change nothing.
TEST_F(CstaSetupInfoTest, IdleBSideMultiWayCallInformation)
{
    const struct
    {
        const char* name;
        int32_t type;
        uint64_t flags2;
        std::vector<sEv> events;
        int next;
        uint64_t flagsAfter;
    } cases[] = {
        {"throwback rerouted", UCE_MWCI_SIPQ_CALLREROUTE_RR, 0, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, CSTA_IDLE,
         0},
        {"second call completed in a handover", UCE_MWCI_CT_COMPLETE_SECONDARY, CSTA2_SEAMLESS_HANDOVER, {}, -1,
         CSTA_TRANSFERRED_EVENT_SENT},
        {"call transfer", UCE_MWCI_CALL_TRANSFER, 0, {}, -1, 0},
        {"first call completed", UCE_MWCI_CT_COMPLETE_PRIMARY, 0, {}, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            1, CSTA_IDLE, 1, EvUCEMWCInfoA, [](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                transfer(0, 0, 0, c.flags2);
                EXPECT_EQ(CstaBIdleMWCInfoA(e, d), c.next);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter) << "the rerouted mark went into the event";
            },
            [&](UceCallEvent& call) { mwcInfo(call, c.type); });
        expectEvents(c.events);
    }
}

// The originated A side's own transfer report: the record takes the
// transfer (second call, the A party transferring, the B party transferred
// to, the partner call); the side stays and reports nothing.
TEST_F(CstaSetupInfoTest, OriginatedASideRecordsItsOwnTransfer)
{
    const sCommonContextId partner = contextOf(0x62);
    asOwner(
        0, CSTA_A_ORIGINATED, 1, EvUCEMWCInfoA,
        [](UceEvent*, UceDistributor*) {
            static cUceSetup setup;
            setup = cUceSetup();
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        },
        [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 1);
            g_pCstaSvcCtx->m_device[CSTA_A_PARTY].deviceID.setDn("2001");
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2003");
            g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].init();
            g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].init();
            EXPECT_EQ(CstaAOriginatedMWCInfoA(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_SECOND_CALL, 0u);
            EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 0);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), "2001");
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), "2003");
            EXPECT_EQ(std::memcmp(&g_pCstaSvcCtx->m_partnerContext, &partner, sizeof partner), 0);
            g_pCstaSvcCtx->m_flags = 0;
        },
        [&](UceCallEvent& call) {
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER;
            info->m_mwciSpeData.m_transferResult.m_partnerContext = partner;
            std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info);
        });
    expectEvents({});
}

// A rerouting throwback on the idle B side shows the new destination with
// the called side's display from the call.
TEST_F(CstaSetupInfoTest, IdleBSideRerouteShowsTheCalledSidesDisplay)
{
    asOwner(
        1, CSTA_IDLE, 1, EvUCEMWCInfoA,
        [](UceEvent*, UceDistributor*) {
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_numInfo.m_number.setDn("5557200");
            ASSERT_NE(UceRWcontext->setInternalDisplay(display, 1), 0);
        },
        [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].init();
            EXPECT_EQ(CstaBIdleMWCInfoA(e, d), CSTA_IDLE);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn()),
                      "5557200");
            sUceDisplayInfo none;
            none.init();
            UceRWcontext->setInternalDisplay(none, 1);
        },
        [&](UceCallEvent& call) { mwcInfo(call, UCE_MWCI_SIPQ_CALLREROUTE_RR); });
    expectEvents({{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}});
}

// A device's transfer asked for by an application: the call-transfer
// request goes to the call engine as from the side's signalling manager,
// naming this call, the partner call and engine and the transferring
// device's dialable one-number device; the side is then in a consultation
// transfer, whatever transfer marks it had.
TEST_F(CstaSetupInfoTest, CallTransferInvocation)
{
    const sCommonContextId partner = contextOf(0x61);
    bool sent = false;
    inSide(0, CSTA_HOLDING, [&](UceEvent*, UceDistributor* d) {
        transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 1);
        g_pCstaSvcCtx->m_partnerContext = partner;
        g_pCstaSvcCtx->m_partnerCallSide = 1;
        std::strcpy(g_pCstaSvcCtx->m_partnerUceName, "uce2");
        g_pCstaSvcCommonCtx->m_ondA_orig_dialable.set("5553001");
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.set("5553002");
        sent = CstaProcessCallTransfer(0, d);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 0);
    });
    ASSERT_TRUE(sent);
    sUceReceived got;
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 2000));
    EXPECT_EQ(got.messageId(), UCE_MSGTYPE_MWC_INFO);
    EXPECT_EQ(std::memcmp(&got.header().m_destContext, &m_ctx, sizeof m_ctx), 0) << "to this call";
    const size_t at = offsetof(cUceMultiWayCallInfo, m_info);
    EXPECT_EQ(got.at<int32_t>(at + offsetof(sUceMWCInfo, m_multiWayCallInfoType)), UCE_MWCI_CALL_TRANSFER_REQ);
    EXPECT_EQ(got.at<uint8_t>(at + offsetof(sUceMWCInfo, m_mwciFlags)) & 0x2, 0x2);
    EXPECT_EQ(got.at<uint64_t>(at) & 0x1, 0x1u) << "presence bit";
    sMwciTransferReq request;
    std::memcpy(static_cast<void*>(&request), got.body.data() + at + offsetof(sUceMWCInfo, m_mwciSpeData), sizeof request);
    EXPECT_EQ(std::memcmp(&request.m_masterLegContext, &m_ctx, sizeof m_ctx), 0);
    EXPECT_EQ(std::memcmp(&request.m_partnerContext, &partner, sizeof partner), 0);
    EXPECT_EQ(request.m_partnerCallSide, 1);
    EXPECT_STREQ(request.m_partnerAlias.aliasName, "uce2");
    char ond[129] = {};
    request.m_transferringOrigOnd.get(ond, sizeof ond);
    EXPECT_STREQ(ond, "5553001") << "the A side's copy";
}
// A park success while both sides wait for the transfer response: the
// parking side reports DIVERTED to the slot and ends; the parked side
// reports DIVERTED and QUEUED at the slot (HELD too when it was holding) and
// goes back; nothing without the park mark or from another state.
TEST_F(CstaSetupInfoTest, ParkSuccess)
{
    const struct
    {
        const char* name;
        int32_t side;
        int32_t infoSide;
        int32_t previous;
        uint64_t flags2;
        std::vector<sEv> events;
        int next;
        int32_t cause;
    } cases[] = {
        {"no park under way", 0, 0, CSTA_HOLDING, 0, {}, -1, 0},
        {"parking side", 0, 0, CSTA_HOLDING, CSTA2_CALL_PARK, {{CSTA_EVENT_DIVERTED, 78, CSTA_STATE_NULL}}, CSTA_IDLE, 78},
        {"parked side, held",
         1,
         0,
         CSTA_HELD,
         CSTA2_CALL_PARK,
         {{CSTA_EVENT_DIVERTED, 78, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 78, CSTA_STATE_CONNECTED}},
         CSTA_HELD,
         78},
        {"holding but not the parking side",
         1,
         0,
         CSTA_HOLDING,
         CSTA2_CALL_PARK,
         {{CSTA_EVENT_DIVERTED, 78, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_QUEUED, 78, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 78, CSTA_STATE_HOLD}},
         CSTA_HOLDING,
         78},
        {"from Established", 0, 0, CSTA_ESTABLISHED, CSTA2_CALL_PARK, {}, -1, 78},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent*, UceDistributor* d) {
            transfer(0, 0, 0, c.flags2);
            g_pCstaSvcCtx->m_previousState = c.previous;
            sCstaInfoData info{};
            sCstaCPKSuccessInfo park{};
            park.m_CstaInfoType = CSTAINFO_TYPE_PARK_OK;
            park.m_infoSide = c.infoSide;
            park.m_parkSlotDn.setDn("7001");
            std::memcpy(static_cast<void*>(&info), &park, sizeof park);
            EXPECT_EQ(CstaProcessCSTAInfoCPKSuccess(&info, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_currentCstaCause, c.cause);
            if (c.cause == 78)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn(), "7001")
                    << "the park slot";
            }
        });
        expectEvents(c.events);
    }
}

// A pick-up decided: the picker's new called party, and the new partner of
// the party that stays, are the other call side's party shown with the
// display their own side is shown (never that side's own identity); the
// holding device that loses a held call names the picker, read from its own
// call side. Events and next states as the side's part in the pick-up says.
TEST_F(CstaSetupInfoTest, CallPickupShowsTheNewPartnerAsTheSideSeesIt)
{
    const struct
    {
        const char* name;
        int32_t side;
        int32_t state;
        int32_t type;
        uint64_t flags;
        int next;
        int32_t partnerSide;  // the call side whose display NEW_DESTINATION shows
        std::vector<sEv> events;
    } cases[] = {
        {"picker", 0, CSTA_A_SVC_INITIATED, 0, 0, CSTA_WAIT_CPU_COMPLETE, 1,
         {{CSTA_EVENT_CONNECTIONCLEARED, 14, CSTA_STATE_NULL}}},
        {"A stays, a ringing call", 0, CSTA_DELIVERED, 0, 0, CSTA_WAIT_CPU_COMPLETE, 1,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}}},
        {"B stays as transfer D2, a ringing call", 1, CSTA_TRANSFERRING, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
         CSTA_WAIT_CPU_COMPLETE, 0, {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}}},
        {"B ringing loses the call", 1, CSTA_DELIVERED, 0, 0, CSTA_IDLE, 1,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_NULL}}},
        {"B stays, a held call", 1, CSTA_HELD, 1, 0, CSTA_WAIT_CPU_COMPLETE, 0,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}}},
        {"A stays, a parked call", 0, CSTA_HELD, 2, 0, CSTA_WAIT_CPU_COMPLETE, 1,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_CONNECTED}}},
        {"A holding loses the held call", 0, CSTA_HOLDING, 1, 0, CSTA_IDLE, 0,
         {{CSTA_EVENT_DIVERTED, 14, CSTA_STATE_NULL}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, c.state, [&](UceEvent*, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_currentState = c.state;
            ASSERT_NO_FATAL_FAILURE(showSidesApart());
            auto data = std::make_unique<sCstaCPUSuccessData>();
            std::memset(static_cast<void*>(data.get()), 0, sizeof *data);
            data->m_cpuCallType = c.type;
            data->m_localPickup = 1;
            data->m_pickedFromDn.setDn("200");  // the A party's entry
            EXPECT_EQ(CstaProcessCSTAInfoCPUSuccess(data.get(), d), c.next);
            EXPECT_EQ(shownNumber(CSTA_NEW_DESTINATION), kSideShown[c.partnerSide]);
            clearSideDisplays();
        });
        expectEvents(c.events);
    }
}

// A completed path replacement: the parked side of a network park reports
// DIVERTED and QUEUED at the slot; otherwise TRANSFERRED under a renewed
// call id, the transfer devices by the side's role (the flag names the
// transferred-to context in CSTA information, the transferring one in
// call-management information), the partner read again from its call side
// with its display as this side is shown it (never this side's own);
// another event changes no device.
TEST_F(CstaSetupInfoTest, PathReplacementComplete)
{
    auto record = [](uint8_t networkPark, uint8_t flag, int32_t infoSide) {
        sCstaInfoData info{};
        sCstaPRCompleteInfo pr{};
        pr.m_CstaInfoType = CSTAINFO_TYPE_PR_COMPLETE;
        pr.m_infoSide = infoSide;
        pr.m_networkCallPark = networkPark;
        pr.m_parkSlotDn.setDn("7002");
        pr.m_isTransferringContext = flag;
        std::memcpy(static_cast<void*>(&info), &pr, sizeof pr);
        return info;
    };
    asOwner(
        0, CSTA_HELD, 231, EvUCECstaInfo, [](UceEvent*, UceDistributor*) {},
        [&](UceEvent*, UceDistributor* d) {
            transfer(0, 0);
            const sCstaInfoData info = record(1, 0, 0);
            EXPECT_EQ(CstaProcessCSTAInfoPRComplete(&info, d), -1);
        });
    expectEvents({{CSTA_EVENT_DIVERTED, 78, CSTA_STATE_CONNECTED}, {CSTA_EVENT_QUEUED, 78, CSTA_STATE_CONNECTED}});

    const struct
    {
        const char* name;
        int32_t side;
        int32_t eventId;
        uint8_t flag;
        bool transferringHere;
        int32_t infoSide;
        uint8_t firstByte;
    } cases[] = {
        {"CSTA information, flag set: the transferred-to context", 0, EvUCECstaInfo, 1, false, 0, 0xA0},
        {"CSTA information, flag clear: the transferring context", 0, EvUCECstaInfo, 0, true, 1, 0xA1},
        {"call management, flag set: the transferring context", 0, EvUCECmsInfo, 1, true, 1, 0xA1},
        {"B side, CSTA information, flag set: the transferred-to context", 1, EvUCECstaInfo, 1, false, 1, 0xA1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        static cUceCmsInfo cms;
        cms = cUceCmsInfo();
        const sCommonContextId cmsSource = contextOf(0x44);
        cms.m_pathReplacementSource = cmsSource;
        asOwner(
            c.side, CSTA_ESTABLISHED, 231, c.eventId, [](UceEvent*, UceDistributor*) {},
            [&](UceEvent*, UceDistributor* d) {
                transfer(0, 1);
                ASSERT_NO_FATAL_FAILURE(showSidesApart());
                const sCstaInfoData info = record(0, c.flag, c.infoSide);
                cUceBaseMsg* saved = UceCurrentMsg;
                const uint32_t savedLength = UceCurrentMsglen;
                if (c.eventId == EvUCECmsInfo)
                {
                    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&cms);
                    UceCurrentMsglen = sizeof cms;
                }
                EXPECT_EQ(CstaProcessCSTAInfoPRComplete(&info, d), -1);
                UceCurrentMsg = saved;
                UceCurrentMsglen = savedLength;
                const sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
                EXPECT_EQ(s.m_currentCstaCause, 79);
                EXPECT_EQ(s.m_transferringSide, c.transferringHere ? s.m_localSide : s.m_remoteSide);
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], c.firstByte);
                const sCommonContextId& source = c.eventId == EvUCECmsInfo ? cmsSource : UceCurrCtxname;
                EXPECT_EQ(std::memcmp(g_pCstaSvcCommonCtx->m_reportedCallId.contextName + 1, source.contextName + 1, 15), 0);
                EXPECT_EQ(shownNumber(s.m_remoteParty), kSideShown[s.m_remoteSide]);
                clearSideDisplays();
            });
        expectEvents({{CSTA_EVENT_TRANSFERRED, 79, CSTA_STATE_CONNECTED}});
    }
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor* d) {
        transfer(0, 1);
        const sCstaInfoData info = record(0, 0, 0);
        EXPECT_EQ(CstaProcessCSTAInfoPRComplete(&info, d), -1);
        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 1) << "unchanged after an unexpected event";
        sCstaInfoData other = info;
        other.m_CstaInfoType = CSTAINFO_TYPE_PARK_OK;
        EXPECT_EQ(CstaProcessCSTAInfoPRComplete(&other, d), -1);
    });
    expectEvents({});
}
// A side without CSTA monitoring: the multi-way call information of a
// conference the phone handles and silent-monitoring notices are taken
// without a state; what each leaves in the record and answers.
TEST_F(CstaSetupInfoTest, EventsOfASideWithoutMonitoring)
{
    const struct
    {
        const char* name;
        int32_t type;
        uint64_t flags;
        uint64_t flags2Info;
        int32_t result;
        int answered;  // 0 none, -1 refused
        int expect;
        uint64_t flagsAfter;
    } cases[] = {
        {"conference ended, partner not a CSTA participant", UCE_MWCI_ADHOC_CONF_RELEASE_ACK, CSTA_SCC_CONFERENCE, 0x2000,
         0, 0, 1, 0},
        {"conference refused", UCE_MWCI_NOTIFY_NOT_OK,
         CSTA_SCC_CONFERENCE | CSTA_IGNORE_LCS_EVENTS | CSTA_CONFERENCE_REQUESTED | CSTA_SECOND_CALL, 0, 0, 0, 1,
         CSTA_SECOND_CALL},
        {"connection change answered without a conference", UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, 0, 0, 1, 0, 0, 0},
        {"connection change refused by the conference", UCE_MWCI_SCC_CHANGE_CONN_INFO_RESP, CSTA_SCC_CONFERENCE, 0, 1, -1,
         0, CSTA_SCC_CONFERENCE},
        {"hold of an unknown conference", UCE_MWCI_ADHOC_CONF_HOLD, CSTA_SCC_CONFERENCE, 0, 0, 0, 0, CSTA_SCC_CONFERENCE},
        {"other information", UCE_MWCI_CALL_TRANSFER, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            1, CSTA_INACTIVE, 1, EvUCEMWCInfoA, [](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                transfer(c.flags, 0);
                pending(CSTA_REQ_CHANGECONNECTIONINFORMATION, 5);
                EXPECT_EQ(CstaProcessEventsForNonCsta(e, d), c.expect);
                EXPECT_EQ(g_pCstaSvcCtx->m_flags, c.flagsAfter);
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, c.type);
                auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                info->m_mwciFlags2 = c.flags2Info;
                info->m_conferenceId = 987654;
                info->m_mwciSpeData.m_conf.m_changeConnResult = c.result;
            });
        if (c.answered == -1)
            expectRefused("generic", CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, CSTA_REQ_CHANGECONNECTIONINFORMATION);
        expectEvents({});
        expectNoResponse();
    }
    // A barge-in notice of the application interface: the monitoring type
    // and the new destination from the notice; one out of the conference
    // has no case.
    asOwner(
        1, CSTA_INACTIVE, 231, EvUCECstaInfo, [](UceEvent*, UceDistributor*) {},
        [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_monitoringType = 0;
            EXPECT_EQ(CstaProcessEventsForNonCsta(e, d), 1);
            EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 4);
            EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].getDnUri(false), "5557777");
        },
        [&](UceCallEvent& call) {
            uint8_t* data = call.get_data();
            std::memset(data, 0, sizeof(sCstaInfoData));
            const int32_t kind = CSTAINFO_TYPE_SILENT_MONITOR, type = SILMON_TYPE_SILM_NOTIFY;
            std::memcpy(data, &kind, 4);
            std::memcpy(data + 8, &type, 4);
            sMsgSubDnInfo dns{};
            dns.m_subDn[0].setDn("5557777");
            std::memcpy(data + 324, &dns, sizeof dns);
        });
    asOwner(
        1, CSTA_INACTIVE, 231, EvUCECstaInfo, [](UceEvent*, UceDistributor*) {},
        [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_monitoringType = 0;
            EXPECT_EQ(CstaProcessEventsForNonCsta(e, d), 0);
            EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, 0);
        },
        [&](UceCallEvent& call) {
            uint8_t* data = call.get_data();
            std::memset(data, 0, sizeof(sCstaInfoData));
            const int32_t kind = CSTAINFO_TYPE_SILENT_MONITOR, type = SILMON_TYPE_SILM_NOTIFY, cause = 10;
            std::memcpy(data, &kind, 4);
            std::memcpy(data + 8, &type, 4);
            std::memcpy(data + 12, &cause, 4);
        });
    expectEvents({});
}
// A barge-in conference the phone built while no supervisor service runs:
// the own party is taken from the participant whose address the information
// names (not the first one), the conference is marked, nothing is reported;
// the hold of the same conference then finds it.
TEST_F(CstaSetupInfoTest, ConferenceOfASideWithoutMonitoring)
{
    constexpr uint32_t kConf = 4711;
    SSAL::sConfData entry;
    entry.m_confId = kConf;
    entry.m_confContext.m_name[0] = 0x7E;
    entry.m_confContext.m_type = 55;
    std::strcpy(entry.m_confDn, "5002");
    entry.m_confStatus = 1;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
    for (const char* dn : {"5554001", "5554002"})
    {
        SSAL::sParticipant p;
        std::strcpy(p.m_participantDn, dn);
        std::strcpy(p.m_cstaParticipantDn, dn);
        std::strcpy(p.m_uri, dn);
        ASSERT_EQ(SSAL::SsalConfDataModifier::addParticipant(kConf, p), SSAL::SSAL_OK);
    }
    auto raise = [&](int32_t type, int expect, const std::function<void()>& check) {
        asOwner(
            1, CSTA_INACTIVE, 1, EvUCEMWCInfoA, [](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaProcessEventsForNonCsta(e, d), expect);
                check();
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, type);
                auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                info->m_conferenceId = kConf;
                info->m_mwciSpeData.m_conf.m_remoteAddr.set("5554002", false);
            });
    };
    inSide(1, CSTA_INACTIVE, [&](UceEvent*, UceDistributor*) { transfer(0, 0); });
    raise(UCE_MWCI_BARGEIN, 1, [] {
        EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE, 0u);
        EXPECT_EQ(g_pCstaSvcCtx->m_conferenceId, static_cast<int32_t>(kConf));
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].getDnUri(false), "5554002");
    });
    expectEvents({});
    raise(UCE_MWCI_ADHOC_CONF_HOLD, 1, [] { EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_SCC_CONFERENCE, 0u); });
    ASSERT_EQ(SSAL::SsalConfDataModifier::removeConfData(kConf), SSAL::SSAL_OK);
    takeEvents();
}
// Runs `body` with a call-management information of the call-management
// context `cms` (and the partner's synchronisation data when `sync`) as the
// current message.
void withCmsMessage(const sCommonContextId& cms, bool sync, const std::function<void()>& body)
{
    static cUceCmsInfo message;
    message = cUceCmsInfo();
    message.m_indication = 3;
    message.m_cmsContextId = cms;
    if (sync)
    {
        sSynchronizationData data{};
        data.selectedDn.setDn("5556001");
        data.internalDisplay.init();
        ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_SYNC_DATA, &data, sizeof data, message.m_items));
    }
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&message);
    UceCurrentMsglen = cUceCmsInfo::kFixedLength;
    body();
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLength;
}

// The call-management service's call-transfer report: the blind transfer's
// second call keeps its call id; the transferred call ringing at the new
// destination reports DELIVERED (held when the other side is held; during
// serial ringing with the redirection cause) and moves the side on.
TEST_F(CstaSetupInfoTest, CallManagementCallTransferReport)
{
    const struct
    {
        const char* name;
        int32_t action;
        uint64_t flags;
        uint64_t held;
        std::vector<sEv> events;
        int next;
    } cases[] = {
        {"rings at the new destination", 4, 0, 0, {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_CONNECTED}}, CSTA_DELIVERED},
        {"rings, the other side held", 4, 0, kBHeld, {{CSTA_EVENT_DELIVERED, 0, CSTA_STATE_HOLD}}, CSTA_HOLDING},
        {"rings in serial ringing", 4, CSTA_SERRING_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS, 0,
         {{CSTA_EVENT_DELIVERED, 21, CSTA_STATE_CONNECTED}}, CSTA_DELIVERED},
        {"rings in serial ringing, no forward", 4, CSTA_SERRING_IN_PROGRESS, 0,
         {{CSTA_EVENT_DELIVERED, 17, CSTA_STATE_CONNECTED}}, CSTA_DELIVERED},
        {"blind transfer's second call", 2, 0, 0, {}, -1},
        {"blocked", 1, 0, 0, {}, -1},
    };
    const sCommonContextId cms = contextOf(0x4C);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor*) {
            transfer(c.flags, 1, c.held);
            g_pCstaSvcCtx->m_forwardType = 21;
            g_pCstaSvcCommonCtx->m_transferCallId = {};
            cstaInfo(e, CSTAINFO_TYPE_CALL_TRANSFER, {{8, c.action}});
            withCmsMessage(cms, true, [&] {
                EXPECT_EQ(CstaCMSInfoForCallTransfer(dynamic_cast<UceCallEvent*>(e)), c.next);
            });
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_SERRING_IN_PROGRESS, 0u);
            EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_CMS_ACTIVE, 0u);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_transferCallId.contextName[0], c.action == 2 ? 0x4C : 0);
        });
        expectEvents(c.events);
    }
}

// Transfer security: the transferred-to side (D3) reports DIVERTED (null)
// and leaves; the consulted side (D2) reports DIVERTED of the remote party;
// the transferring side (D1) only for a park recall; the cause and the
// recall or intercept mark by the kind.
TEST_F(CstaSetupInfoTest, CallManagementTransferSecurity)
{
    constexpr uint64_t kSecond = CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL;
    constexpr uint64_t kFirst = CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    const struct
    {
        const char* name;
        uint64_t flags;
        int32_t transferringSide;
        int32_t type;
        std::vector<sEv> events;
        int next;
        uint64_t marks;
    } cases[] = {
        {"D3, recall", kSecond, 1, 0, {{CSTA_EVENT_DIVERTED, 85, CSTA_STATE_NULL}}, CSTA_IDLE, CSTA_RECALL},
        {"D3, park recall", kSecond, 1, 2,
         {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DIVERTED, 82, CSTA_STATE_NULL}}, CSTA_IDLE, 0},
        {"D2, intercept", kFirst | CSTA_RECALL, 1, 1, {{CSTA_EVENT_DIVERTED, 84, CSTA_STATE_CONNECTED}}, -1,
         CSTA_INTERCEPT},
        {"D1, recall", kFirst, 0, 0, {}, -1, CSTA_RECALL},
        {"D1, park recall", kFirst, 0, 2, {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED}}, -1, 0},
        {"kind not handled", kFirst, 0, 3, {}, -1, 0},
        {"negative kind", kFirst, 0, -1, {}, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags, c.transferringSide);
            const int32_t data = c.type;  // the security kind leads the data
            withCmsMessage(contextOf(0x4D), true, [&] { EXPECT_EQ(CstaCMSInfoForCTSecurity(&data), c.next); });
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & (CSTA_RECALL | CSTA_INTERCEPT), c.marks);
            EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_CMS_ACTIVE, 0u);
            if (c.type >= 0 && c.type <= 2)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].getDnUri(false), "5556001");
            }
        });
        expectEvents(c.events);
    }
}
// The hunt group's reports while the B side is idle: the first INIT or
// HUNT only marks the call; then the events a hunt group's monitor expects
// and the hunt-group state the side moves to.
TEST_F(CstaSetupInfoTest, IdleBSideHuntGroupInformation)
{
    constexpr size_t kAction = 8 + 216;
    const struct
    {
        const char* name;
        int32_t action;
        uint64_t flags;
        std::vector<sEv> events;
        int next;
    } cases[] = {
        {"first INIT marks", MLHG_ACTION_INIT, 0, {}, -1},
        {"INIT", MLHG_ACTION_INIT, CSTA_MLHG_CALL,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}},
         CSTA_HUNT_GROUP_REDIRECT},
        {"first HUNT marks", MLHG_ACTION_HUNT, 0, {}, -1},
        {"HUNT", MLHG_ACTION_HUNT, CSTA_MLHG_CALL, {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}},
         CSTA_B_HUNT_GROUP_ROUTING},
        {"HUNT of an intercepted call", MLHG_ACTION_HUNT, CSTA_MLHG_CALL | CSTA_INTERCEPT_TO_MLHG,
         {{CSTA_EVENT_DELIVERED, 84, CSTA_STATE_ALERTING}}, CSTA_B_HUNT_GROUP_ROUTING},
        {"parallel HUNT", MLHG_ACTION_HUNT_PARALLEL_RING, CSTA_MLHG_CALL,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_DIVERTED, 28, CSTA_STATE_ALERTING}},
         CSTA_B_HUNT_GROUP_ROUTING},
        {"QUEUE", MLHG_ACTION_QUEUE, 0,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}},
         CSTA_HUNT_GROUP_QUEUED},
        {"QUEUE of an intercepted call", MLHG_ACTION_QUEUE, CSTA_INTERCEPT_TO_MLHG,
         {{CSTA_EVENT_DELIVERED, 84, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_QUEUED}},
         CSTA_HUNT_GROUP_QUEUED},
        {"QUEUE_MANUAL", MLHG_ACTION_QUEUE_MANUAL, CSTA_INTERCEPT_TO_MLHG,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 30, CSTA_STATE_QUEUED}},
         CSTA_HUNT_GROUP_QUEUED},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, 0, {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}},
         CSTA_HUNT_GROUP_REDIRECT},
        {"night service", MLHG_ACTION_NIGHTSVC_AUTOMATIC, 0, {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}},
         CSTA_HUNT_GROUP_REDIRECT},
        {"light parallel ringing", MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING, 0, {}, CSTA_B_HUNT_GROUP_ROUTING},
        {"DEQUEUE", MLHG_ACTION_DEQUEUE, CSTA_MLHG_CALL, {}, -1},
        {"REQUEUE", MLHG_ACTION_REQUEUE, CSTA_MLHG_CALL, {}, -1},
        {"beyond the table", 19, CSTA_MLHG_CALL, {}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
            cstaInfo(e, CSTAINFO_TYPE_MLHG, {{kAction, c.action}});
            EXPECT_EQ(CstaBIdleCstaInfo(e, d), c.next);
            if (c.next == -1 && c.events.empty() && c.flags == 0)
            {
                EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_MLHG_CALL, 0u) << "marked";
            }
            if (c.next != -1 && c.action != MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING)
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 3) << "reported as a hunt group";
            }
        });
        expectEvents(c.events);
    }
}

// A hunt-group call that remote call forwarding deflected to another hunt
// group takes the call's redirecting party: on the idle B side a manual
// queue makes it the original called device, on the originated A side the
// group's INIT makes it the new destination of the DIVERTED. Without a
// redirecting party the device stays as it was.
TEST_F(CstaSetupInfoTest, HuntGroupReachedThroughRemoteForwardingTakesTheRedirectingParty)
{
    constexpr size_t kMlhgAction = 8 + 216;
    const struct
    {
        const char* name;
        int32_t side;
        int32_t state;
        int32_t action;
        int32_t role;
        const char* redirecting;  // "" none
        const char* expected;
    } cases[] = {
        {"B idle, manual queue", 1, CSTA_IDLE, MLHG_ACTION_QUEUE_MANUAL, CSTA_ORIG_CALLED, "2007", "2007"},
        {"B idle, no redirecting party", 1, CSTA_IDLE, MLHG_ACTION_QUEUE_MANUAL, CSTA_ORIG_CALLED, "", "203"},
        {"A originated, INIT", 0, CSTA_A_ORIGINATED, MLHG_ACTION_INIT, CSTA_NEW_DESTINATION, "2007", "2007"},
        {"A originated, no redirecting party", 0, CSTA_A_ORIGINATED, MLHG_ACTION_INIT, CSTA_NEW_DESTINATION, "",
         "207"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_DEFLECT_MLHG_TO_RCF, 0);
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
            sUceDisplayInfo party;
            party.init();
            party.m_number.m_numInfo.m_number.setDn(c.redirecting);
            ASSERT_NE(UceRWcontext->setRedirectingParty(party), 0);
            cstaInfo(e, CSTAINFO_TYPE_MLHG, {{kMlhgAction, c.action}});
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            fsm.exe(c.state, EvUCECstaInfo, e, d);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[c.role].deviceID.getDn()), c.expected);
            UceRWcontext->clearRedirectingParty();
        });
        takeEvents();
    }
}

// A hunt group's overflow while the B side is idle lets go of the called
// side's associated device when it is a one-number device or a hunt-group
// agent's one; any other associated device stays.
TEST_F(CstaSetupInfoTest, IdleBSideOverflowLetsGoOfTheCalledOnd)
{
    const struct
    {
        int32_t type;
        bool cleared;
    } cases[] = {{1, true}, {3, true}, {2, false}};
    constexpr size_t kMlhgAction = 8 + 216;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
            sAssociatedDevice device;
            device.init();
            device.m_type = c.type;
            ASSERT_TRUE(UceRWcontext->setAssociatedDevice(device, 1));
            cstaInfo(e, CSTAINFO_TYPE_MLHG, {{kMlhgAction, MLHG_ACTION_QUEUE_OVERFLOW}});
            EXPECT_EQ(CstaBIdleCstaInfo(e, d), CSTA_HUNT_GROUP_REDIRECT);
            sAssociatedDevice after;
            after.init();
            const bool kept = UceRWcontext->getAssociatedDevice(after, 1) != 0 && after.m_type == c.type;
            EXPECT_EQ(kept, !c.cleared);
            device.init();
            UceRWcontext->setAssociatedDevice(device, 1);
        });
        takeEvents();
    }
}

// The one-number service's offer while the B side is idle: OFFERED on the
// B side (offered) and on the A side (connected) with the cause of the call,
// the offered-state timer and state 36; a re-offer writes its cause and OND
// back into the event; an offer for another device or of another action
// changes nothing.
TEST_F(CstaSetupInfoTest, IdleBSideOneNumberOffer)
{
    const struct
    {
        const char* name;
        int32_t action;
        const char* device;
        uint64_t flags;
        bool aSide;
        std::vector<sEv> events;
        int next;
    } cases[] = {
        {"offer", 1, "201", 0, false, {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}}, CSTA_B_OFFERED},
        {"offer, A side followed", 1, "201", 0, true,
         {{CSTA_EVENT_OFFERED, 0, CSTA_STATE_OFFERED}, {CSTA_EVENT_OFFERED, 0, CSTA_STATE_CONNECTED}}, CSTA_B_OFFERED},
        {"offer of a forwarded call", 1, "201", CSTA_FORWARD_IN_PROGRESS, false,
         {{CSTA_EVENT_OFFERED, 21, CSTA_STATE_OFFERED}}, CSTA_B_OFFERED},
        {"offer in a blind transfer, A side not told", 1, "201", CSTA_BLIND_TRANSFER_IN_PROGRESS, true,
         {{CSTA_EVENT_OFFERED, 19, CSTA_STATE_OFFERED}}, CSTA_B_OFFERED},
        // The redirecting information the offers saved is put back: the
        // re-offered call reads as forwarded.
        {"re-offer", 2, "201", 0, false, {{CSTA_EVENT_OFFERED, 17, CSTA_STATE_OFFERED}}, CSTA_B_OFFERED},
        {"offer for another device", 1, "209", 0, true, {}, -1},
        {"make-call action", 0, "201", 0, true, {}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, 0);
            g_pCstaSvcCtx->m_forwardType = 21;
            g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].OND.m_address[0] = '7';
            g_pCstaSvcCommonCtx->m_aSideActive = c.aSide ? 1 : 0;
            g_pCstaSvcCommonCtx->m_onsReleaseCause = 15;
            cstaInfo(e, CSTAINFO_TYPE_ONS, {{8, c.action}});
            auto* call = dynamic_cast<UceCallEvent*>(e);
            sCstaOnsInfoData ons{};
            std::memcpy(static_cast<void*>(&ons), call->get_data() + 8, sizeof ons);
            ons.m_reportingDevice.setDn(c.device);
            std::memcpy(call->get_data() + 8, &ons, sizeof ons);
            EXPECT_EQ(CstaBIdleCstaInfo(e, d), c.next);
            std::memcpy(static_cast<void*>(&ons), call->get_data() + 8, sizeof ons);
            EXPECT_EQ(ons.m_onsCause, c.action == 2 ? 15 : 0) << "the re-offer's cause for the service";
            EXPECT_EQ(ons.m_ond.m_address[0], c.action == 2 ? '7' : 0);
            if (c.next == CSTA_B_OFFERED)
            {
                EXPECT_NE(VytTmTimerNumber(g_pCstaSvcCtx->m_timerId), 0) << "the offered-state timer runs";
            }
            CstaStopTimer();
        });
        expectEvents(c.events);
    }
}
// A network transfer that waited for a seamless handover: one TRANSFERRED
// (cause 4, connected) for the other side; a target still ringing makes it
// a ringing transfer (Delivered), else Established. The transferred-to
// party, the other side's, shows its display as this side is shown it
// (never this side's own identity).
TEST_F(CstaSetupInfoTest, QueuedNetworkTransferCompletes)
{
    const uint64_t alertingOf[2] = {0x10000000000000ull, 0x20000000000000ull};
    for (const int32_t own : {0, 1})
    {
        for (const bool ringing : {true, false})
        {
            const int32_t other = 1 - own;
            SCOPED_TRACE(std::string(own == 0 ? "A, " : "B, ") + (ringing ? "ringing" : "answered"));
            inSide(own, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
                transfer(0, own, 0, CSTA2_EXTERNAL_TRANSFER);
                ASSERT_NO_FATAL_FAILURE(showSidesApart());
                if (ringing)
                    UceRWcontext->setStatusIndication(alertingOf[other]);
                else
                    UceRWcontext->clearStatusIndication(alertingOf[other]);
                EXPECT_EQ(CstaSendTransferredEvtForQueuedNWTransfer(), ringing ? CSTA_DELIVERED : CSTA_ESTABLISHED);
                const sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
                EXPECT_EQ(s.m_transferringSide, other);
                EXPECT_EQ(s.m_flags2 & CSTA2_EXTERNAL_TRANSFER, 0u);
                EXPECT_EQ((s.m_flags & CSTA_RING_TRANSFER_IN_PROGRESS) != 0, ringing);
                EXPECT_EQ(s.m_device[CSTA_ORIG_CALLED].getDnUri(false), s.m_device[CSTA_TRANSFERRED_TO].getDnUri(false));
                const int32_t otherParty = other == 1 ? CSTA_B_PARTY : CSTA_A_PARTY;
                EXPECT_EQ(s.m_device[otherParty].getDnUri(false), s.m_device[CSTA_TRANSFERRED_TO].getDnUri(false));
                EXPECT_EQ(shownNumber(CSTA_TRANSFERRED_TO), kSideShown[other]);
                UceRWcontext->clearStatusIndication(alertingOf[other]);
                clearSideDisplays();
            });
            expectEvents({{CSTA_EVENT_TRANSFERRED, 4, CSTA_STATE_CONNECTED}});
        }
    }
}
// The transferred-to party of a queued network transfer that the call
// reaches through the network (known only by its display, no selected
// number of this switch) marks the network reached, even without a CSTA
// unique id; a party of this switch does not.
TEST_F(CstaSetupInfoTest, QueuedNetworkTransferToTheNetworkMarksItReached)
{
    for (const bool network : {true, false})
    {
        SCOPED_TRACE(network ? "network party" : "party of this switch");
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(0, 0, 0, CSTA2_EXTERNAL_TRANSFER);
            cMsgSubDn selected{};
            const bool hadSelected = UceRWcontext->getSelectedDn(selected, 1) != 0;
            sUceDisplayInfo internal;
            internal.init();
            const bool hadInternal = UceRWcontext->getInternalDisplay(internal, 1) != 0;
            sUceDisplayInfo far;
            far.init();
            far.m_number.m_numInfo.m_outOfArea = 0;
            far.m_number.m_numInfo.m_number.setDn("5559000");
            ASSERT_NE(UceRWcontext->setInternalDisplay(far, 1), 0);
            if (network)
                UceRWcontext->clearSelectedDn(1);
            else
                UceRWcontext->setSelectedDn("2002", 1);
            CstaSendTransferredEvtForQueuedNWTransfer();
            const sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
            EXPECT_EQ(s.m_device[CSTA_TRANSFERRED_TO].m_isCstaUID != 0, network);
            EXPECT_EQ((s.m_flags & CSTA_NW_REACHED) != 0, network);
            if (hadSelected)
                UceRWcontext->setSelectedDn(selected, 1);
            else
                UceRWcontext->clearSelectedDn(1);
            if (hadInternal)
                UceRWcontext->setInternalDisplay(internal, 1);
        });
        expectEvents({{CSTA_EVENT_TRANSFERRED, 4, CSTA_STATE_CONNECTED}});
    }
}
// Runs `body` with a call-management PROGRESS information as the current
// message: indication `indication`, the far leg's PROGRESS `progress` (none
// when null) and the partner's synchronisation data.
void withProgressMessage(int32_t indication, const cUceProgress* progress, const std::function<void()>& body)
{
    static cUceCmsInfo message;
    message = cUceCmsInfo();
    message.m_indication = indication;
    if (progress)
    {
        ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_MESSAGE, progress, cUceProgress::kPduLengthOffset,
                                                      message.m_items));
    }
    sSynchronizationData data{};
    data.selectedDn.setDn("5556002");
    data.internalDisplay.init();
    ASSERT_TRUE(encapUtility::addEncapsulatedItem(UCE_CMS_ITEM_SYNC_DATA, &data, sizeof data, message.m_items));
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&message);
    UceCurrentMsglen = cUceCmsInfo::kFixedLength;
    body();
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLength;
}

// The far leg's PROGRESS handed on by the call-management service: what is
// reported for each kind of progress, and what the forward leaves marked.
TEST_F(CstaSetupInfoTest, CallManagementProgressOfTheFarLeg)
{
    constexpr uint64_t kNotice = UCE_MSGPARAM_NOTIFICATION_INDICATOR;
    const struct
    {
        const char* name;
        int32_t indication;
        bool carried;
        int32_t eventType;
        int32_t notice;
        uint64_t flags;
        std::vector<int32_t> events;
        uint64_t flagsAfter;
    } cases[] = {
        {"not a progress information", 3, true, 2, -1, 0, {}, 0},
        {"no progress carried", 4, false, 2, -1, 0, {}, 0},
        {"forwarded", 4, true, 2, -1, 0, {CSTA_EVENT_DIVERTED}, CSTA_FORWARD_IN_PROGRESS},
        {"forwarded into a queue in the network", 4, true, 2, 96, 0, {CSTA_EVENT_DIVERTED, CSTA_EVENT_QUEUED},
         CSTA_FORWARD_IN_PROGRESS},
        {"ringing after the forward", 4, true, 1, -1, CSTA_FORWARD_IN_PROGRESS, {CSTA_EVENT_DELIVERED}, 0},
        {"ringing without a forward", 4, true, 1, -1, 0, {}, 0},
        {"ringing after the forward in a blind transfer", 4, true, 1, -1,
         CSTA_FORWARD_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS, {},
         CSTA_FORWARD_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS},
        {"held in the network", 4, true, 5, -1, 0, {CSTA_EVENT_ESTABLISHED, CSTA_EVENT_HELD}, 0},
        {"hold notice", 4, true, 4, 121, 0, {CSTA_EVENT_ESTABLISHED, CSTA_EVENT_HELD}, 0},
        {"forwarding notice", 4, true, 4, 123, 0, {CSTA_EVENT_DIVERTED}, 0},
        {"queuing notice", 4, true, 4, 96, 0, {CSTA_EVENT_QUEUED}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        static cUceProgress progress;
        progress = cUceProgress();
        progress.m_eventType = c.eventType;
        if (c.notice >= 0)
        {
            progress.m_existingMsgParameters |= kNotice;
            progress.m_notificationIndicator = c.notice;
        }
        inSide(0, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags, 1);
            withProgressMessage(c.indication, c.carried ? &progress : nullptr, [] { CstaProcessCMSInfoProgressB(); });
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & ~CSTA_NW_REACHED, c.flagsAfter);
        });
        std::vector<int32_t> got;
        for (const sEv& e : takeEvents())
            if (e.event != CSTA_EVENT_NETWORKREACHED)
                got.push_back(e.event);
        EXPECT_EQ(got, c.events);
    }
}

// A forward with serial ringing: DIVERTED for serial ringing, the first
// ringing device kept as the series' main device; a later forward back to
// the main device ends the series.
TEST_F(CstaSetupInfoTest, CallManagementSerialRinging)
{
    static cUceProgress progress;
    progress = cUceProgress();
    progress.m_eventType = 2;
    progress.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION;
    progress.m_redirectingReason = 14;
    inSide(0, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 1);
        std::memset(g_pCstaSvcCtx->m_SRMainDeviceInfo, 0, sizeof g_pCstaSvcCtx->m_SRMainDeviceInfo);
        withProgressMessage(4, &progress, [] { CstaProcessCMSInfoProgressB(); });
        EXPECT_NE(g_pCstaSvcCtx->m_flags & CSTA_SERRING_IN_PROGRESS, 0u);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS, 0u);
        cMsgSubDn main;
        std::memcpy(static_cast<void*>(&main), g_pCstaSvcCtx->m_SRMainDeviceInfo, sizeof main);
        EXPECT_EQ(main.getDn(), "5556002") << "the first ringing device of the series";
        // The series goes back to its main device with another reason.
        g_pCstaSvcCtx->m_flags &= ~CSTA_SERRING_IN_PROGRESS;
        progress.m_redirectingReason = 2;
        withProgressMessage(4, &progress, [] { CstaProcessCMSInfoProgressB(); });
        std::memcpy(static_cast<void*>(&main), g_pCstaSvcCtx->m_SRMainDeviceInfo, sizeof main);
        EXPECT_TRUE(main.isNull()) << "the series ended";
    });
    std::vector<int32_t> got;
    for (const sEv& e : takeEvents())
        if (e.event != CSTA_EVENT_NETWORKREACHED)
            got.push_back(e.event);
    EXPECT_EQ(got, (std::vector<int32_t>{CSTA_EVENT_DIVERTED, CSTA_EVENT_DIVERTED}));
    // The transferring device's variant only keeps the roles up to date.
    inSide(0, CSTA_WAIT_TRANSFER_RESP, [&](UceEvent*, UceDistributor*) {
        transfer(CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0);
        withProgressMessage(4, &progress, [] { CstaProcessCMSInfoProgressBforD1(); });
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].getDnUri(false), "5556002");
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
    });
    expectEvents({});
}
// Multi-way call information of a transfer handed on by the call-management
// service: what each type leaves in the side block, reports and answers,
// and the side's next state.
TEST_F(CstaSetupInfoTest, CallManagementTransferInformation)
{
    constexpr uint64_t kBlind = CSTA_BLIND_TRANSFER_IN_PROGRESS;
    const sCommonContextId partner = contextOf(0x5A);
    const struct
    {
        const char* name;
        int32_t type;
        uint64_t flags;
        uint64_t flags2;
        int32_t transferringSide;
        int32_t state;
        int32_t cause;
        std::vector<sEv> events;
        int next;
        uint64_t flagsAfter;
        bool refused;
    } cases[] = {
        {"transfer requested", UCE_MWCI_CALL_TRANSFER_REQ, CSTA_SECOND_CALL, 0, 0, CSTA_HELD, 0, {},
         CSTA_WAIT_TRANSFER_RESP, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false},
        {"blind transfer requested", UCE_MWCI_BLIND_TRANSFER_REQ, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0, CSTA_HELD, 0,
         {}, CSTA_WAIT_TRANSFER_RESP, kBlind, false},
        {"blind transfer during a handover", UCE_MWCI_BLIND_TRANSFER_REQ, 0, CSTA2_SEAMLESS_HANDOVER, 0, CSTA_HELD, 0,
         {}, 0, 0, false},
        {"allowed, not the transferred party", UCE_MWCI_CALL_TRANSFER_ALLOWED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0,
         CSTA_HELD, 0, {}, -1, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false},
        {"allowed, consulted party", UCE_MWCI_CALL_TRANSFER_ALLOWED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 1, CSTA_HELD,
         0, {}, CSTA_WAIT_TRANSFER_RESP, CSTA_NORMAL_TRANSFER_IN_PROGRESS, false},
        {"allowed, blind", UCE_MWCI_CALL_TRANSFER_ALLOWED, kBlind, 0, 1, CSTA_HELD, 0, {}, CSTA_TRANSFERRING, kBlind,
         false},
        {"allowed, blind with early media", UCE_MWCI_CALL_TRANSFER_ALLOWED, kBlind, CSTA2_EARLYMEDIA_IN_ADDRCOMPL, 1,
         CSTA_TRANSFERRING, 5, {{CSTA_EVENT_DELIVERED, 5, CSTA_STATE_CONNECTED}}, CSTA_DELIVERED, kBlind, false},
        {"single-step transfer denied", UCE_MWCI_CALL_TRANSFER_DENIED, kBlind | CSTA_SINGLESTEPTRANSFER, 0, 1,
         CSTA_HELD, 0, {{CSTA_EVENT_DIVERTED, 82, CSTA_STATE_CONNECTED}}, CSTA_HELD,
         kBlind | CSTA_SINGLESTEPTRANSFER | CSTA_CT_FAIL, false},
        {"blind transfer to a busy target failed", UCE_MWCI_CALL_TRANSFER_FAIL, kBlind, 0, 1, CSTA_HELD, 15,
         {{CSTA_EVENT_DIVERTED, 83, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_ESTABLISHED, 83, CSTA_STATE_CONNECTED},
          {CSTA_EVENT_HELD, 82, CSTA_STATE_CONNECTED}},
         CSTA_HOLDING, kBlind | CSTA_CT_FAIL, false},
        {"own transfer denied", UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 0, CSTA_HELD, 0, {},
         CSTA_HOLDING, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_CT_FAIL, true},
        {"other side's transfer denied", UCE_MWCI_CALL_TRANSFER_DENIED, CSTA_NORMAL_TRANSFER_IN_PROGRESS, 0, 1,
         CSTA_HELD, 0, {}, CSTA_HOLDING, CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_CT_FAIL, false},
        {"second leg's address complete without media", UCE_MWCI_CT_2ND_LEG_ACM, kBlind, 0, 1, CSTA_HELD, 0, {}, -1,
         kBlind, false},
        {"other type", UCE_MWCI_NOTIFY_OK, 0, 0, 0, CSTA_HELD, 0, {}, -1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags, c.transferringSide, 0, c.flags2);
            g_pCstaSvcCtx->m_currentCstaCause = c.cause;
            g_pCstaSvcCtx->m_currentState = c.state;
            g_pCstaSvcCtx->m_previousState = CSTA_HOLDING;
            g_pCstaSvcCtx->m_partnerContext = {};
            if (c.refused)
                current(CSTA_REQ_TRANSFERCALL, 9);
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_multiWayCallInfoType = c.type;
            if (c.type == UCE_MWCI_CALL_TRANSFER_REQ)
                info->m_mwciSpeData.m_transferReq.m_partnerContext = partner;
            if (c.type == UCE_MWCI_CALL_TRANSFER_ALLOWED)
                info->m_mwciSpeData.m_transferResult.m_partnerContext = partner;
            if (c.type == UCE_MWCI_BLIND_TRANSFER_REQ)
                info->m_mwciSpeData.m_blindTransferReq.m_flags = 0x10;
            EXPECT_EQ(CstaProcessCMSInfoForMWCI(info.get(), MWCINFO_FROM_A), c.next);
            const sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
            EXPECT_EQ(s.m_flags & ~CSTA_CMS_ACTIVE, c.flagsAfter);
            EXPECT_NE(s.m_flags & CSTA_CMS_ACTIVE, 0u);
            const bool takesPartner = c.type == UCE_MWCI_CALL_TRANSFER_REQ || c.type == UCE_MWCI_CALL_TRANSFER_ALLOWED;
            EXPECT_EQ(s.m_partnerContext.contextName[0], takesPartner ? 0x5A : 0);
            if (c.type == UCE_MWCI_CALL_TRANSFER_REQ || (c.type == UCE_MWCI_BLIND_TRANSFER_REQ && c.next != 0))
            {
                EXPECT_EQ(s.m_transferringSide, s.m_remoteSide);
                EXPECT_EQ(s.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false), s.m_device[s.m_remoteParty].getDnUri(false));
            }
            if (c.type == UCE_MWCI_BLIND_TRANSFER_REQ && c.next != 0)
            {
                EXPECT_NE(g_pCstaSvcCommonCtx->m_callCharacteristics & CC_DIRECTAGENT, 0);
            }
            if (c.next == 0)
            {
                EXPECT_NE(s.m_flags2 & CSTA2_SEAMLESS_HANDOVER_DENY_BT, 0u);
            }
        });
        if (c.refused)
            expectRefused("invalidDeviceState", CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, CSTA_REQ_TRANSFERCALL);
        expectEvents(c.events);
        expectNoResponse();
    }
}
// A cleared alerting keyset line is told to the call-management service
// (information 29 for model 231 with the side, line and prime number); a
// request's application data is kept as the side's user data.
TEST_F(CstaSetupInfoTest, KeysetLineInformationAndRequestUserData)
{
    inSide(1, CSTA_DELIVERED, [&](UceEvent*, UceDistributor* d) {
        transfer(0, 0);
        CstaRaiseCstaInfoCCinDelivered("5557001", "5557000", d);
        UceEvent* raised = nullptr;
        ASSERT_TRUE(d->event_stack().pop(raised));
        EXPECT_EQ(raised->get_event_id(), EvUCECstaInfo);
        EXPECT_EQ(raised->get_owner_model_id(), 231);
        const uint8_t* data = dynamic_cast<UceCallEvent*>(raised)->get_data();
        int32_t kind = 0, side = -1;
        std::memcpy(&kind, data, 4);
        std::memcpy(&side, data + 4, 4);
        EXPECT_EQ(kind, CSTAINFO_TYPE_CC_IN_DELIVERED);
        EXPECT_EQ(side, 1);
        cMsgPubDn line, prime;
        std::memcpy(static_cast<void*>(&line), data + 8, sizeof line);
        std::memcpy(static_cast<void*>(&prime), data + 8 + sizeof line, sizeof prime);
        EXPECT_EQ(line.getDn(), "5557001");
        EXPECT_EQ(prime.getDn(), "5557000");
        d->event_stack().push(raised);

        EXPECT_FALSE(CstaHandleRequestUserData(nullptr));
        cCstaRequest request;
        request.setGUIDText("app-guid-1");
        g_pCstaSvcCtx->m_requestUserData.init();
        EXPECT_TRUE(CstaHandleRequestUserData(&request));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_pCstaSvcCtx->m_requestUserData.m_data),
                              static_cast<size_t>(g_pCstaSvcCtx->m_requestUserData.m_length)),
                  "app-guid-1");
        cCstaRequest bare;
        EXPECT_TRUE(CstaHandleRequestUserData(&bare)) << "no application data is no failure";
    });
}

// A keyset INFORMATION that cannot reach the signalling manager of leg 1 (no
// such manager) is reported as not sent and counted.
TEST_F(CstaSetupInfoTest, KeysetInformationToTheLegsSignallingManager)
{
    inSide(1, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
        transfer(0, 0);
        const std::string alias(UceRWcontext->getLegSignalingManagerAlias(1));
        char prime[32] = "5557000";
        const unsigned before = g_cstaKeysetInfoSendFailures;
        ASSERT_NE(UceRWcontext->setLegSignalingManagerAlias(1, "nosuchsm"), 0);
        std::string traced;
        int platformError = 0;
        {
            const cCstaTraceFile trace("cstakeysetinfofail");
            errno = 0;
            EXPECT_FALSE(CstaRaiseUceInfoForKeyset("5557001", prime));
            platformError = ___VytErrno;
            traced = trace.since();
        }
        EXPECT_NE(platformError, 0);
        EXPECT_EQ(g_cstaKeysetInfoSendFailures, before + 1);
        // The refusal is traced with the platform's error number.
        EXPECT_NE(traced.find("[cstaKeysetNotices_"), std::string::npos) << traced;
        EXPECT_NE(traced.find("] CstaRaiseUceInfoForKeyset: Error sending UceInformation to uagaterr, rc = "),
                  std::string::npos)
            << traced;
        EXPECT_NE(traced.find(", errno = " + std::to_string(platformError) + "."), std::string::npos) << traced;
        UceRWcontext->setLegSignalingManagerAlias(1, alias.c_str());
    });
}

// The keyset INFORMATION as leg 1's signalling manager gets it: a release
// of the line for the keyset feature, addressed to leg 1's context, the prime
// number in its service-id form (rewritten in the caller's text too); a
// prime number without one leaves the field empty and the message still
// goes.
TEST_F(CstaSetupInfoTest, KeysetInformationCarriesTheLineAndThePrimeNumber)
{
    struct Case
    {
        const char* prime;
        const char* sent;
    };
    for (const Case c : {Case{"+15557000", "15557000"}, Case{"keyset-7", ""}})
    {
        SCOPED_TRACE(c.prime);
        const sCommonContextId leg = contextOf(0x71);
        char prime[32] = {};
        std::strcpy(prime, c.prime);
        bool sent = false;
        inSide(1, CSTA_DELIVERED, [&](UceEvent*, UceDistributor*) {
            const std::string alias(UceRWcontext->getLegSignalingManagerAlias(1));
            sCommonContextId before{};
            UceRWcontext->getLegContextID(1, before);
            UceRWcontext->setLegSignalingManagerAlias(1, My_alias_with_backup);
            ASSERT_EQ(UceRWcontext->setLegContextID(1, leg), 0);
            sent = CstaRaiseUceInfoForKeyset("5557001", prime);
            UceRWcontext->setLegSignalingManagerAlias(1, alias.c_str());
            UceRWcontext->setLegContextID(1, before);
        });
        ASSERT_TRUE(sent);
        if (c.sent[0] != '\0')
        {
            EXPECT_STREQ(prime, c.sent);
        }
        sUceReceived got;
        ASSERT_TRUE(s_engine->takeOwnMessage(got, 2000));
        ASSERT_EQ(got.messageId(), UCE_MSGTYPE_INFORMATION);
        ASSERT_GE(got.body.size(), offsetof(cUceInformation, m_pduLength));
        auto info = std::make_unique<cUceInformation>();
        std::memcpy(static_cast<void*>(info.get()), got.body.data(), std::min(got.body.size(), sizeof *info));
        EXPECT_EQ(std::memcmp(&info->m_sourceContext, &m_ctx, sizeof m_ctx), 0);
        EXPECT_EQ(std::memcmp(&info->m_destContext, &leg, sizeof leg), 0);
        EXPECT_EQ(info->m_callSide, 1);
        EXPECT_EQ(got.at<int32_t>(112), 1);
        EXPECT_EQ(info->m_featureType, UCE_INFO_KEYSET);
        const sUceInfoKeyset& keyset = info->m_data.m_keyset;
        EXPECT_EQ(keyset.m_kiEvent, 7) << "the line application's release";
        EXPECT_EQ(keyset.m_contactState, 0);
        EXPECT_EQ(keyset.m_talkIndication, 0);
        EXPECT_EQ(keyset.m_kiType, 0);
        EXPECT_EQ(keyset.m_selectedDn.getDn(), "5557001");
        EXPECT_EQ(keyset.m_primeDn.getDn(), c.sent);
    }
}

// The destination contact a request selects by its endpoint id: the SETUP's
// called-party subaddress is always cleared first; without an endpoint id
// nothing else changes; with one, the contact the side's OND registered
// under that id becomes the subaddress; an unknown id, a remote address
// without OND, no SETUP or no request answer false.
TEST_F(CstaSetupInfoTest, DestinationContactFromTheRequestsEndpointId)
{
    XLA::XlaContact desk;
    desk.m_bindingId = 7701;
    std::strcpy(desk.m_host, "192.0.2.44");
    desk.m_port = 5062;
    std::strcpy(desk.m_uuid, "ab12cd34");
    ASSERT_EQ(XLA::xlaProvisionContact(3, desk), 0);
    XLA::XlaContact other = desk;
    other.m_bindingId = 7702;
    std::strcpy(other.m_host, "192.0.2.45");
    std::strcpy(other.m_uuid, "ffff0000");
    ASSERT_EQ(XLA::xlaProvisionContact(3, other), 0);
    struct Case
    {
        const char* name;
        const char* endpointId;  // nullptr: none in the request
        bool withOnd;
        bool result;
        const char* host;  // the subaddress afterwards; nullptr none
    } cases[] = {
        {"no endpoint id", nullptr, true, true, nullptr},
        {"the desk's id", "ab12cd34", true, true, "192.0.2.44"},
        {"another device's id", "ffff0000", true, true, "192.0.2.45"},
        {"an id nobody registered", "00000000", true, false, nullptr},
        {"no OND in the remote address", "ab12cd34", false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            if (c.withOnd)
                g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("2001", "2003");
            else
                g_pCstaSvcCtx->m_remoteAddr.setDest("2003");
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_calledPartySubAddress.m_host.setHostAddress("198.51.100.9");
            setup.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS;
            cCstaRequest request;
            if (c.endpointId)
                request.setEPID(c.endpointId);
            EXPECT_EQ(CstaCheckDestinationContactUuidInRequest(&setup, &request), c.result);
            EXPECT_EQ((setup.m_existingMsgParameters & UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS) != 0, c.host != nullptr);
            EXPECT_EQ(setup.m_calledPartySubAddress.m_host.getHostAddressText(), c.host ? c.host : "");
            if (c.host)
            {
                EXPECT_EQ(setup.m_calledPartySubAddress.m_port, 5062);
            }
            EXPECT_FALSE(CstaCheckDestinationContactUuidInRequest(&setup, nullptr));
            EXPECT_FALSE(CstaCheckDestinationContactUuidInRequest(nullptr, &request));
            g_pCstaSvcCtx->m_remoteAddr.init();
        });
    }
    ASSERT_EQ(XLA::xlaRemoveContact(7701), 0);
    ASSERT_EQ(XLA::xlaRemoveContact(7702), 0);
}
}  // namespace

namespace
{
// The blind-transfer target of a request, whether the call's own
// multi-way call information or call management's relayed copy brings it:
// kept in the side block and translated in the first call for the first
// partner (D2) and for the transferring device of a plain blind transfer;
// the translated number becomes transferred-to and original called device;
// a target that does not translate is kept as dialled; the transferring
// device of a single-step transfer translates nothing.
TEST_F(CstaSetupInfoTest, BlindTransferTargetTranslatedInTheFirstCall)
{
    struct Case
    {
        const char* name;
        bool relayed;       // through call management's copy
        int32_t sender;     // side whose leg asked for the transfer
        uint64_t flags;     // set before the request
        const char* target;
        const char* expected;  // both roles afterwards
    } cases[] = {
        {"first partner, known target", false, 0, 0, "2003", "2003"},
        {"first partner, relayed", true, 0, 0, "2005", "2005"},
        {"first partner, target that does not translate", false, 0, 0, "5999", "5999"},
        {"transferring device, plain blind transfer", false, 1, 0, "2003", "2003"},
        {"transferring device, single-step transfer", false, 1, CSTA_SINGLESTEPTRANSFER, "2003", "7777"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            sCstaaPcSpecificData& s = *g_pCstaSvcCtx;
            transfer(0, 0);
            s.m_flags = c.flags;
            s.m_flags2 = 0;
            s.m_device[CSTA_A_PARTY].init();
            s.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
            s.m_device[CSTA_B_PARTY].init();
            s.m_device[CSTA_B_PARTY].deviceID.setDn("2001");
            cMsgSubDn before{};
            before.setDn("7777");
            CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, before, nullptr, nullptr);
            CstaSetDeviceInfo(CSTA_ORIG_CALLED, before, nullptr, nullptr);
            s.m_blindTransferTarget.init();
            auto info = std::make_unique<sUceMWCInfo>();
            std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
            info->m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
            info->m_mwciSpeData.m_blindTransferReq.m_destination.setE164Address(c.target);
            if (c.relayed)
                CstaProcessCMSInfoForMWCI(info.get(), c.sender == 0 ? MWCINFO_FROM_A : MWCINFO_FROM_B);
            else
                EXPECT_TRUE(CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, c.sender, 1, info.get()));
            char kept[129] = {};
            s.m_blindTransferTarget.get(kept, sizeof kept);
            EXPECT_STREQ(kept, c.target);
            EXPECT_EQ(std::string(s.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), c.expected);
            EXPECT_EQ(std::string(s.m_device[CSTA_ORIG_CALLED].deviceID.getDn()), c.expected);
            s.m_flags = 0;
        });
    }
}
}  // namespace

namespace
{
// The service-initiated A side's hunt-group, call-back and media
// information: INIT and the queueing actions make the call a hunt-group
// call with the pilot as B party (INIT also as a hunt group's device, and a
// blind transfer's as a transfer to the hunt group on both sides); other
// actions change nothing; the transferring device leaves it to call
// management. A call-back activation is handled as in the call-back wait
// (the CALLBACK event). A finished media renegotiation updates the media
// and the security without an event of its own; another action nothing.
TEST_F(CstaSetupInfoTest, ServiceInitiatedHuntGroupCallBackAndMedia)
{
    constexpr size_t kAction = 8 + 216;
    const struct
    {
        const char* name;
        int32_t action;
        uint64_t flags;
        int32_t transferringSide;
        bool huntGroupCall;
        int32_t deviceType;
        bool transferToHuntGroup;
    } cases[] = {
        {"INIT", MLHG_ACTION_INIT, 0, 1, true, 1, false},
        {"INIT during a blind transfer", MLHG_ACTION_INIT, CSTA_BLIND_TRANSFER_IN_PROGRESS, 1, true, 1, true},
        {"QUEUE", MLHG_ACTION_QUEUE, 0, 1, true, 7, false},
        {"QUEUE_MANUAL", MLHG_ACTION_QUEUE_MANUAL, 0, 1, true, 7, false},
        {"HUNT", MLHG_ACTION_HUNT, 0, 1, false, 7, false},
        {"REQUEUE", MLHG_ACTION_REQUEUE, 0, 1, false, 7, false},
        {"transferring device", MLHG_ACTION_INIT, CSTA_BLIND_TRANSFER_IN_PROGRESS, 0, false, 7, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
            transfer(c.flags, c.transferringSide);
            svc_data->m_side[1].m_flags = 0;
            g_pCstaSvcCtx->m_deviceType = 7;
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].init();
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2003");
            cstaInfo(e, CSTAINFO_TYPE_MLHG, {{kAction, c.action}});
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data() + 8, "5558000", 8);  // the pilot
            EXPECT_EQ(CstaASvcInitCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_MLHG_CALL) != 0, c.huntGroupCall);
            EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, c.deviceType);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_TRANSFER_TO_MLHG) != 0, c.transferToHuntGroup);
            EXPECT_EQ((svc_data->m_side[1].m_flags & CSTA_TRANSFER_TO_MLHG) != 0, c.transferToHuntGroup);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn()),
                      c.huntGroupCall ? "5558000" : "2003");
            g_pCstaSvcCtx->m_flags = 0;
            svc_data->m_side[1].m_flags = 0;
        });
        expectEvents({});
    }

    inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        cstaInfo(e, 8, {});
        EXPECT_EQ(CstaASvcInitCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE].infoAvailability, 1);
    });
    bool callBack = false;
    for (const sEv& ev : takeEvents())
        callBack = callBack || ev.event == CSTA_EVENT_CALLBACK;
    EXPECT_TRUE(callBack);

    for (const int32_t action : {1, 2})
    {
        SCOPED_TRACE(action);
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCommonCtx->m_callCharacteristics &= ~CC_ENCRYPTEDCALL;
            g_pCstaSvcCtx->m_connectionMode = 0;
            cstaInfo(e, CSTAINFO_TYPE_MEDIA_RENEGOTIATION, {{8, action}});
            uint8_t* data = dynamic_cast<UceCallEvent*>(e)->get_data();
            data[32] = 2;  // the connection mode
            data[33] = 1;  // secure
            EXPECT_EQ(CstaASvcInitCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ENCRYPTEDCALL) != 0, action == 1);
            EXPECT_EQ(g_pCstaSvcCtx->m_connectionMode, action == 1 ? 2 : 0);
        });
        expectEvents({});
    }
}
}  // namespace

namespace
{
// The idle B side's address complete of a call an ACD distributes (its
// calling device is an ACD call-distribution device): DELIVERED with cause
// 28 and the ACD call characteristic; another caller's call is not.
TEST_F(CstaSetupInfoTest, IdleBSideAddressCompleteOfAnAcdCall)
{
    for (const char* caller : {"2005", "2003"})
    {
        SCOPED_TRACE(caller);
        const bool acd = std::string(caller) == "2005";
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            static cUceSetup setup;
            setup = cUceSetup();
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_forwardType = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 0;
            g_pCstaSvcCommonCtx->m_aSideActive = 0;
            g_pCstaSvcCommonCtx->m_callCharacteristics = 0;
            g_pCstaSvcCtx->m_device[CSTA_CALLING].init();
            g_pCstaSvcCtx->m_device[CSTA_CALLING].deviceID.setDn(caller);
            g_pCstaSvcCtx->m_device[CSTA_CALLING].infoAvailability = 1;
            static cUceAddrCompl acm;
            acm = cUceAddrCompl();
            acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
            EXPECT_EQ(CstaBIdleAddrCompl(e, d), CSTA_DELIVERED);
            UceCurrentMsg = saved;
            EXPECT_EQ((g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ACDCALL) != 0, acd);
        });
        expectEvents({{CSTA_EVENT_DELIVERED, acd ? 28 : 0, CSTA_STATE_ALERTING}});
    }
}
}  // namespace

namespace
{
// The idle B side's SETUP marks: a call whose calling side is an ACD's
// distribution device carries the ACD distribution mark; the desk of a
// mobile-client user (the B party's OND is the user's mobile device) is
// marked unregistered in the SETUP when it has no registration and no
// virtual desk stands in for it; a deflect to the user's mobile client
// outside static routing is marked as a handover, with the user's own
// display shown as transferring display and the device handed over from.
TEST_F(CstaSetupInfoTest, IdleBSideSetupMarks)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_MOBILE_WIFI_SERVICE, "2004"), SDAL::SDAL_OK);
    XLA::XlaContact desk;
    desk.m_bindingId = 7711;
    std::strcpy(desk.m_host, "192.0.2.61");
    desk.m_port = 5060;
    const struct
    {
        const char* name;
        const char* caller;   // the A side's selected number
        bool mobileDevice;    // the B party's OND is the user's mobile device
        bool registered;      // the desk has a contact
        bool virtualDesk;
        bool acd;
        bool unregistered;
        uint64_t flags2 = 0;
        bool handover = false;  // marked as a handover to the mobile client
    } cases[] = {
        {"ACD's distribution device calls", "2005", false, false, false, true, false},
        {"a plain caller", "2001", false, false, false, false, false},
        {"mobile-client user, desk unregistered", "2001", true, false, false, false, true},
        {"mobile-client user, desk registered", "2001", true, true, false, false, false},
        {"mobile-client user, virtual desk", "2001", true, false, true, false, false},
        {"handover to the mobile client", "2001", true, true, false, false, false, CSTA2_DEFLECT_AUTO_ANSWER, true},
        {"handover under static routing", "2001", true, true, false, false, false,
         CSTA2_DEFLECT_AUTO_ANSWER | CSTA2_YRVO_STATIC_ROUTING, false},
        {"handover, not a mobile-client user", "2001", false, true, false, false, false, CSTA2_DEFLECT_AUTO_ANSWER,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.registered)
        {
            ASSERT_EQ(XLA::xlaProvisionContact(3, desk), 0);
        }
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = c.flags2;
            g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].init();
            std::strcpy(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].FQN, "+15557009");
            static cUceSetup setup;
            setup = cUceSetup();
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            char savedA[32] = {}, savedB[32] = {};
            UceRWcontext->getSelectedDn(savedA, sizeof savedA, 0);
            UceRWcontext->getSelectedDn(savedB, sizeof savedB, 1);
            UceRWcontext->setSelectedDn(c.caller, 0);
            UceRWcontext->setSelectedDn("2003", 1);
            sAssociatedDevice ond;
            ond.init();
            if (c.mobileDevice)
            {
                ond.m_type = 1;
                ond.m_number.m_numInfo.m_number.setDn("2004");
                ond.m_number.m_numInfo.m_outOfArea = 0;
            }
            UceRWcontext->setAssociatedDevice(ond, 1);
            if (c.virtualDesk)
                UceRWcontext->setStatusIndication4(UCE_IND4_VIRTUAL_DESK);
            CstaBIdleSetup(e, d);
            const bool marks = (setup.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA) != 0;
            EXPECT_EQ(marks && (setup.m_setupOptionBits & UCE_SETUP_BITS_ACD_DISTRIBUTION), c.acd);
            EXPECT_EQ(marks && (setup.m_setupOptionBits & UCE_SETUP_BITS_DESK_UNREGISTERED), c.unregistered);
            EXPECT_EQ((setup.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY) != 0, c.handover);
            EXPECT_EQ((setup.m_existingMsgParameters & UCE_MSGPARAM_TRANSFERRING_DISPLAY) != 0, c.handover);
            if (c.handover)
            {
                EXPECT_EQ(std::string(setup.m_transferringDisplay.m_numInfo.m_number.getDn()), "2003") << "the user's own";
                EXPECT_EQ(setup.m_transferringDisplay.m_numInfo.m_priv, 0) << "shown";
                EXPECT_STREQ(setup.m_handoverFrom, "+15557009");
            }
            UceRWcontext->clearStatusIndication4(UCE_IND4_VIRTUAL_DESK);
            ond.init();
            UceRWcontext->setAssociatedDevice(ond, 1);
            UceRWcontext->setSelectedDn(savedA, 0);
            UceRWcontext->setSelectedDn(savedB, 1);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
        });
        takeEvents();
        if (c.registered)
        {
            ASSERT_EQ(XLA::xlaRemoveContact(7711), 0);
        }
    }
}
}  // namespace

namespace
{
// The one-number service's offer of a call that must go straight on to a
// one-number device: a handover to the OND it was validated for, or a
// recall (the SETUP of a transfer's recall) back to the OND that
// transferred it. Either raises one DEFLECT for the inbound one-number
// service instead of an OFFERED; a recall binds the B party's OND to the
// user.
TEST_F(CstaSetupInfoTest, IdleBSideOneNumberHandoverAndRecall)
{
    for (const bool handover : {true, false})
    {
        SCOPED_TRACE(handover ? "handover" : "recall");
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0, 0, handover ? CSTA2_HANDOVER_TO_OND : 0);
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            const cUceSetup before = *setup;
            if (handover)
            {
                g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("201", "5559001");
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].OND.m_address, "5559001");
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].OND.m_ondFQN, "+15559001");
            }
            else
            {
                setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
                setup->m_bt.m_ctSecondCallType = 3;
                setup->m_bt.m_transferAddress.setE164Address("5559002");
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].OND.m_address, "5559002");
                g_pCstaSvcCommonCtx->m_ondB_orig_dialable.setE164Address("5559002");
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, "5559003");
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_ondFQN, "+15559003");
            }
            cstaInfo(e, CSTAINFO_TYPE_ONS, {{8, 1}});
            auto* call = dynamic_cast<UceCallEvent*>(e);
            sCstaOnsInfoData ons{};
            std::memcpy(static_cast<void*>(&ons), call->get_data() + 8, sizeof ons);
            ons.m_reportingDevice.setDn("201");
            std::memcpy(call->get_data() + 8, &ons, sizeof ons);
            EXPECT_EQ(CstaBIdleCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            UceEvent* raised = nullptr;
            ASSERT_TRUE(d->event_stack().pop(raised));
            EXPECT_EQ(raised->get_event_id(), EvUCECstaInfo);
            EXPECT_EQ(raised->get_owner_model_id(), 196);
            auto info = std::make_unique<sCstaInfoData>();
            std::memcpy(static_cast<void*>(info.get()), dynamic_cast<UceCallEvent*>(raised)->get_data(), sizeof *info);
            EXPECT_EQ(info->m_CstaInfoType, CSTAINFO_TYPE_ONS_REQUEST);
            EXPECT_EQ(info->m_side, handover ? 1 : 0);
            sCstaOnsRequestData request;
            std::memcpy(static_cast<void*>(&request), info->m_data, sizeof request);
            EXPECT_EQ(request.m_request, CSTA_REQ_DEFLECT);
            char destination[129] = {};
            request.m_destination.get(destination, sizeof destination);
            EXPECT_STREQ(destination, handover ? "5559001" : "5559002");
            d->event_stack().push(raised);
            if (handover)
            {
                EXPECT_STREQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, "5559001") << "the handover's OND";
            }
            else
            {
                SSAL::sOneNumberSvc binding;
                std::strcpy(binding.m_ond, "+15559003");
                ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(binding), SSAL::SSAL_OK);
                EXPECT_STREQ(binding.m_ons, "201");
                SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(binding.m_ond);
            }
            *setup = before;
            g_pCstaSvcCtx->m_remoteAddr.init();
            g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
        });
        expectEvents({});
    }
}
}  // namespace

namespace
{
// A recall whose recalled OND was never kept still raises its DEFLECT for
// the inbound one-number service, with an empty destination that the
// service decides on; the B party's OND is bound to the user as for any
// recall, and the side stays Idle.
TEST_F(CstaSetupInfoTest, IdleBSideRecallWithoutARecalledOndRaisesAnEmptyDeflect)
{
    inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0, 0, 0);
        cUceSetup* setup = nullptr;
        ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
        const cUceSetup before = *setup;
        setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
        setup->m_bt.m_ctSecondCallType = 3;
        setup->m_bt.m_transferAddress.setE164Address("5559002");
        std::strcpy(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].OND.m_address, "5559002");
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
        std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, "5559003");
        std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_ondFQN, "+15559003");
        cstaInfo(e, CSTAINFO_TYPE_ONS, {{8, 1}});
        auto* call = dynamic_cast<UceCallEvent*>(e);
        sCstaOnsInfoData ons{};
        std::memcpy(static_cast<void*>(&ons), call->get_data() + 8, sizeof ons);
        ons.m_reportingDevice.setDn("201");
        std::memcpy(call->get_data() + 8, &ons, sizeof ons);
        std::string traced;
        {
            const cCstaTraceFile trace("cstarecallnoond");
            EXPECT_EQ(CstaBIdleCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
            traced = trace.since();
        }
        EXPECT_NE(traced.find(") CstaFabricateDeflectToRecalledOnd: No OND to recall."), std::string::npos);
        EXPECT_NE(traced.find(") CstaFabricateDeflectToRecalledOnd: CstaInfo event sent to ONSB."), std::string::npos);
        UceEvent* raised = nullptr;
        ASSERT_TRUE(d->event_stack().pop(raised)) << "the deflect is raised all the same";
        EXPECT_EQ(raised->get_event_id(), EvUCECstaInfo);
        EXPECT_EQ(raised->get_owner_model_id(), 196);
        auto info = std::make_unique<sCstaInfoData>();
        std::memcpy(static_cast<void*>(info.get()), dynamic_cast<UceCallEvent*>(raised)->get_data(), sizeof *info);
        EXPECT_EQ(info->m_CstaInfoType, CSTAINFO_TYPE_ONS_REQUEST);
        EXPECT_EQ(info->m_side, 0);
        sCstaOnsRequestData request;
        std::memcpy(static_cast<void*>(&request), info->m_data, sizeof request);
        EXPECT_EQ(request.m_request, CSTA_REQ_DEFLECT);
        EXPECT_TRUE(request.m_destination.isNull()) << "no destination";
        d->event_stack().push(raised);
        SSAL::sOneNumberSvc binding;
        std::strcpy(binding.m_ond, "+15559003");
        ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(binding), SSAL::SSAL_OK);
        EXPECT_STREQ(binding.m_ons, "201");
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(binding.m_ond);
        *setup = before;
    });
    expectEvents({});
}
}  // namespace

namespace
{
// The service-initiated A side's SETUP at the outgoing half call, for an
// application's call and an ordinary one: the SETUP's intercom type is kept
// in the side block (one-way for 0, two-way for 1, none without the mark or
// for another value), and the called party's display as the caller sees it
// reaches the called, original-called and (for a hunt-group call) routing
// roles; the original-called role keeps its own for a remote forwarding.
TEST_F(CstaSetupInfoTest, ServiceInitiatedSetupKeepsTheIntercomTypeAndTheCalledDisplay)
{
    const struct
    {
        const char* name;
        int32_t callType;  // 2: an application's call
        bool intercom;
        int32_t intercomType;
        uint64_t flags;
        uint64_t intercomFlags;
        bool origCalledDisplay;
        bool routingDisplay;
    } cases[] = {
        {"application, one-way", 2, true, 0, 0, CSTA2_INTERCOMCALL_ONEWAY, true, false},
        {"application, two-way", 2, true, 1, 0, CSTA2_INTERCOMCALL, true, false},
        {"application, no intercom", 2, false, 1, 0, 0, true, false},
        {"ordinary, two-way", 0, true, 1, 0, CSTA2_INTERCOMCALL, true, false},
        {"ordinary, unknown type", 0, true, 5, 0, 0, true, false},
        {"ordinary, hunt group", 0, false, 0, CSTA_MLHG_CALL, 0, true, true},
        {"ordinary, remote forwarding", 0, false, 0, CSTA_RCF_CALL, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string called, origCalled, routing;
        uint64_t intercomFlags = ~0ull;
        asOwner(
            0, CSTA_A_SVC_INITIATED, 2, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_calledParty.setE164Address("2003");
                if (c.intercom)
                    setup.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_INTERCOM;
                setup.m_intercomType = c.intercomType;
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
                UceRWcontext->set3pccCallType(c.callType);
                sUceDisplayInfo display;
                display.init();
                display.m_number.m_numInfo.m_number.setDn("5557300");
                ASSERT_NE(UceRWcontext->setInternalDisplay(display, 1), 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                transfer(c.flags, 0);
                g_pCstaSvcCtx->m_flags2 = 0;
                g_pCstaSvcCtx->m_monitoringType = 1;  // no ORIGINATED on the way
                g_pCstaSvcCtx->m_device[CSTA_ORIG_CALLED].init();
                g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEVICE].init();
                CstaASvcInitSetup(e, d);
                intercomFlags = g_pCstaSvcCtx->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
                const auto shown = [](int32_t role) {
                    return std::string(g_pCstaSvcCtx->m_device[role].m_display.m_numInfo.m_number.getDn());
                };
                called = shown(CSTA_B_PARTY);
                origCalled = shown(CSTA_ORIG_CALLED);
                routing = shown(CSTA_ROUTING_DEVICE);
                g_pCstaSvcCtx->m_flags = 0;
                g_pCstaSvcCtx->m_flags2 = 0;
                g_pCstaSvcCtx->m_monitoringType = 0;
                UceRWcontext->set3pccCallType(0);
                sUceDisplayInfo none;
                none.init();
                UceRWcontext->setInternalDisplay(none, 1);
            });
        EXPECT_EQ(intercomFlags, c.intercomFlags);
        EXPECT_EQ(called, "5557300");
        EXPECT_EQ(origCalled == "5557300", c.origCalledDisplay);
        EXPECT_EQ(routing == "5557300", c.routingDisplay);
    }
    takeEvents();
}

// An application's call at the outgoing half call: ORIGINATED goes out for
// an unmonitored call (cause 0) and for a barge-in whose SETUP carries the
// 3PCC element (cause 101, the stored cause back at 0 afterwards); a
// directed pick-up keeps it back in either case and stays in the state.
TEST_F(CstaSetupInfoTest, ServiceInitiatedSetupOfAnApplicationsCallAndItsOriginated)
{
    const struct
    {
        const char* name;
        int32_t monitoring;
        bool element;  // the SETUP's 3PCC element
        bool pickup;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"unmonitored", 0, false, false, CSTA_A_ORIGINATED, {{CSTA_EVENT_ORIGINATED, 0, CSTA_STATE_CONNECTED}}},
        {"barge-in", 3, true, false, CSTA_A_ORIGINATED, {{CSTA_EVENT_ORIGINATED, 101, CSTA_STATE_CONNECTED}}},
        {"barge-in without the element", 3, false, false, CSTA_A_ORIGINATED, {}},
        {"unmonitored pick-up", 0, false, true, CSTA_NO_STATE_CHANGE, {}},
        {"barge-in pick-up", 3, true, true, CSTA_NO_STATE_CHANGE, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int next = -2;
        int32_t causeAfter = -1;
        asOwner(
            0, CSTA_A_SVC_INITIATED, 2, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_calledParty.setE164Address("2003");
                if (c.element)
                    setup.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_3PCC_ELEMENT;
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
                UceRWcontext->set3pccCallType(2);
            },
            [&](UceEvent* e, UceDistributor* d) {
                transfer(c.pickup ? CSTA_DIRECTEDPICKUPCALL : 0, 0);
                g_pCstaSvcCtx->m_monitoringType = c.monitoring;
                g_pCstaSvcCtx->m_request = 0;  // no response to send
                next = CstaASvcInitSetup(e, d);
                causeAfter = g_pCstaSvcCtx->m_currentCstaCause;
                g_pCstaSvcCtx->m_flags = 0;
                g_pCstaSvcCtx->m_monitoringType = 0;
                UceRWcontext->set3pccCallType(0);
            });
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(causeAfter, 0);
        expectEvents(c.events);
    }
}

// The early exits of the service-initiated A side's SETUP, with the SETUP's
// pickup record written as the QSIG mapping writes a received call pickup
// join: a network-wide pickup waits for the answer (also as the second call
// of a transfer); the recall or intercept of a transfer sends nothing and
// ends the side, or for a hunt-group call goes on to Originated, an
// intercept marking it (a flag change traced with the flag words).
TEST_F(CstaSetupInfoTest, ServiceInitiatedSetupOfANetworkPickupOrATransfersRecallOrIntercept)
{
    const struct
    {
        const char* name;
        uint32_t pickKind;     // the pickup record's kind, 0: none
        int32_t secondCall;    // the transfer's second-call type, 0: no transfer
        uint64_t flags;
        int next;
        bool interceptMark;
        const char* text;
    } cases[] = {
        {"network pickup", LNQTM::sQsigPick::PICK_JOIN, 0, 0, CSTA_NO_STATE_CHANGE, false,
         "] CstaSvcInitSetup: This is a Network Wide Call Pickup, wait for Answer\n"},
        {"network pickup in a transfer's intercept", LNQTM::sQsigPick::PICK_JOIN, CSTA_SECOND_CALL_INTERCEPT,
         CSTA_MLHG_CALL, CSTA_NO_STATE_CHANGE, false,
         "] CstaSvcInitSetup: This is a Network Wide Call Pickup, wait for Answer\n"},
        {"group indication, recall", LNQTM::sQsigPick::GROUP_INDICATION_ON, CSTA_SECOND_CALL_RECALL, 0,
         CSTA_TERMINATING, false, "] CstaASvcInitSetup: Recall in progress.\n"},
        {"recall", 0, CSTA_SECOND_CALL_RECALL, 0, CSTA_TERMINATING, false,
         "] CstaASvcInitSetup: Recall in progress.\n"},
        {"park recall, hunt group", 0, CSTA_SECOND_CALL_PARK_RECALL, CSTA_MLHG_CALL, CSTA_A_ORIGINATED, false,
         "] CstaASvcInitSetup: Recall in progress.\n"},
        {"intercept", 0, CSTA_SECOND_CALL_INTERCEPT, 0, CSTA_TERMINATING, false,
         "] CstaASvcInitSetup: Route to intercept in progress.\n"},
        {"intercept, hunt group", 0, CSTA_SECOND_CALL_INTERCEPT, CSTA_MLHG_CALL, CSTA_A_ORIGINATED, true,
         "] CstaASvcInitSetup: Route to intercept in progress.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int next = -2;
        uint64_t flags = 0;
        std::string text;
        asOwner(
            0, CSTA_A_SVC_INITIATED, 2, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_calledParty.setE164Address("2003");
                if (c.pickKind != 0)
                {
                    LNQTM::sQsigPick pick{};
                    pick.m_pickType = c.pickKind;
                    ASSERT_TRUE(LNQTM::setPickDataOf(setup, pick));
                }
                if (c.secondCall != 0)
                {
                    setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
                    setup.m_bt.m_ctSecondCallType = c.secondCall;
                }
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
                UceRWcontext->set3pccCallType(0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                transfer(c.flags, 0);
                g_pCstaSvcCtx->m_monitoringType = 0;
                const cCstaTraceFile trace("cstasvcinitexits");
                next = CstaASvcInitSetup(e, d);
                flags = g_pCstaSvcCtx->m_flags;
                text = trace.since();
                g_pCstaSvcCtx->m_flags = 0;
            });
        EXPECT_EQ(next, c.next);
        EXPECT_EQ((flags & CSTA_INTERCEPT_TO_MLHG) != 0, c.interceptMark);
        const size_t exit = text.find(c.text);
        ASSERT_NE(exit, std::string::npos) << text;
        if (c.interceptMark)
        {
            char words[64];
            std::snprintf(words, sizeof words, "flags=0x%016llx", static_cast<unsigned long long>(flags));
            EXPECT_NE(text.find(words, exit), std::string::npos) << text;
        }
        expectEvents({});
    }
}

// The service-initiated A side's SETUP of an ordinary call at the outgoing
// half call: the calling device takes the key id of the caller's keyset
// line, unless it is the caller's one-number device (which has no key).
TEST_F(CstaSetupInfoTest, ServiceInitiatedSetupKeysTheCallingDeviceUnlessItIsAOneNumberDevice)
{
    for (const bool ond : {false, true})
    {
        SCOPED_TRACE(ond ? "one-number device" : "keyset line");
        std::string key = "unset";
        asOwner(
            0, CSTA_A_SVC_INITIATED, 2, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_calledParty.setE164Address("2003");
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
                UceRWcontext->set3pccCallType(0);
                UceRWcontext->setSelectedDn("2001", 0);
                UceRWcontext->setPrimeDn("5554444", 0);
                if (ond)
                {
                    sAssociatedDevice device;
                    device.init();
                    device.m_type = 1;
                    device.m_number.m_numInfo.m_number.setDn("2004");
                    device.m_number.m_numInfo.m_outOfArea = 0;
                    ASSERT_NE(UceRWcontext->setAssociatedDevice(device, 0), 0);
                }
            },
            [&](UceEvent* e, UceDistributor* d) {
                transfer(0, 0);
                g_pCstaSvcCtx->m_monitoringType = 0;
                g_pCstaSvcCtx->m_device[CSTA_CALLING].init();
                EXPECT_EQ(CstaASvcInitSetup(e, d), CSTA_A_ORIGINATED);
                const sCstaDeviceInfo& calling = g_pCstaSvcCtx->m_device[CSTA_CALLING];
                key.assign(calling.uKeyOrUID.primeDn, strnlen(calling.uKeyOrUID.primeDn, sizeof calling.uKeyOrUID.primeDn));
                UceRWcontext->setPrimeDn("", 0);
                UceRWcontext->setSelectedDn("", 0);
                UceRWcontext->clearAssociatedDevice(0);
            });
        EXPECT_EQ(key, ond ? "" : "5554444");
        takeEvents();
    }
}

// Simultaneous ringing at the originated A side's address complete: the
// called number has the service and the call is marked for it; it applies
// to a called party without a one-number device, or whose one-number device
// is its own mobile WiFi client; DELIVERED then carries cause 65.
TEST_F(CstaSetupInfoTest, OriginatedAddressCompleteOfASimultaneousRingingCall)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2003", 0, SDAL::SDAL_SVC_SRS, SDAL::SDAL_SVC_SRS), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SDAL::SDAL_SVC_SRS, "1"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_MOBILE_WIFI_SERVICE, "2004"), SDAL::SDAL_OK);
    const struct
    {
        const char* name;
        const char* called;
        const char* ond;
        bool marked;  // the call's status indication for simultaneous ringing
        bool ringing;
    } cases[] = {
        {"no one-number device", "2003", "", true, true},
        {"the mobile WiFi client", "2003", "2004", true, true},
        {"another one-number device", "2003", "2005", true, false},
        {"call not marked", "2003", "", false, false},
        {"number without the service", "2006", "", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool ringing = false;
        inSide(0, CSTA_A_ORIGINATED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            static cUceSetup setup;
            setup = cUceSetup();
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_forwardType = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 0;
            g_pCstaSvcCtx->m_monitoringType = 0;
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].init();
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn(c.called);
            if (c.ond[0])
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, c.ond);
            if (c.marked)
                UceRWcontext->setStatusIndication2(0x20);
            static cUceAddrCompl acm;
            acm = cUceAddrCompl();
            acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
            EXPECT_EQ(CstaAOriginatedAddrCompl(e, d), CSTA_DELIVERED);
            UceCurrentMsg = saved;
            ringing = (g_pCstaSvcCtx->m_flags & CSTA_SRS_IN_PROGRESS) != 0;
            g_pCstaSvcCtx->m_flags = 0;
            UceRWcontext->clearStatusIndication2(0x20);
        });
        EXPECT_EQ(ringing, c.ringing);
        expectEvents({{CSTA_EVENT_DELIVERED, c.ringing ? 65 : 0, CSTA_STATE_CONNECTED}});
    }
}

// The originated A side's address complete of a call an ACD distributes
// (its calling device is an ACD call-distribution device): DELIVERED with
// cause 28 and the ACD call characteristic, also over the overflow cause of
// a hunt-group action; another caller's call keeps its cause.
TEST_F(CstaSetupInfoTest, OriginatedAddressCompleteOfAnAcdCall)
{
    const struct
    {
        const char* name;
        const char* caller;
        int32_t mlhgAction;
        int32_t cause;
    } cases[] = {
        {"ACD distribution device", "2005", 0, 28},
        {"ACD distribution device after an overflow", "2005", 4, 28},
        {"another caller", "2003", 0, 0},
        {"another caller after an overflow", "2003", 4, 31},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool acd = false;
        inSide(0, CSTA_A_ORIGINATED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_forwardType = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 0;
            g_pCstaSvcCtx->m_monitoringType = 0;
            g_pCstaSvcCtx->m_mlhgAction = c.mlhgAction;
            g_pCstaSvcCommonCtx->m_callCharacteristics = 0;
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].init();
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2001");
            g_pCstaSvcCtx->m_device[CSTA_CALLING].init();
            g_pCstaSvcCtx->m_device[CSTA_CALLING].deviceID.setDn(c.caller);
            g_pCstaSvcCtx->m_device[CSTA_CALLING].infoAvailability = 1;
            static cUceAddrCompl acm;
            acm = cUceAddrCompl();
            acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
            EXPECT_EQ(CstaAOriginatedAddrCompl(e, d), CSTA_DELIVERED);
            UceCurrentMsg = saved;
            acd = (g_pCstaSvcCommonCtx->m_callCharacteristics & CC_ACDCALL) != 0;
            g_pCstaSvcCtx->m_mlhgAction = 0;
        });
        EXPECT_EQ(acd, c.cause == 28);
        expectEvents({{CSTA_EVENT_DELIVERED, c.cause, CSTA_STATE_CONNECTED}});
    }
}

// The originated A side's address complete keeps the prime number of the
// keyset line the far end alerts on (the key id a later key-line event gives
// the partner back). On the ordinary path it is the one the ADDRCOMPL
// carries, as the keyset line's signalling manager writes it; a prime DN the
// call context holds for side 1 is not the alerting line's. On the
// hunt-group path it is the called side's prime DN of the call context. A
// call that alerts on no keyset line, or at a one-number device, leaves none
// from an earlier alerting; a line other than the called number marks the
// secondary line.
TEST_F(CstaSetupInfoTest, OriginatedAddressCompleteKeepsTheAlertingPrimeLine)
{
    const struct
    {
        const char* name;
        uint64_t flags;
        const char* acmPrime;  // the ADDRCOMPL's prime line (null: none carried)
        const char* ctxPrime;  // the call context's prime DN of call side 1
        const char* ond;
        const char* kept;
        const char* keyId;  // the called party's key id afterwards
        bool secondaryLine;
    } cases[] = {
        {"keyset line", 0, "5554444", "", "", "5554444", "5554444", true},
        {"keyset line of the called number", 0, "2003", "", "", "2003", "2003", false},
        {"only the context's prime DN", 0, nullptr, "5554444", "", "", "", false},
        {"no keyset line", 0, nullptr, "", "", "", "", false},
        {"one-number device", 0, "5554444", "", "2004", "", "", false},
        {"hunt-group call on a keyset line", CSTA_MLHG_CALL, nullptr, "5554444", "", "5554444", nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string kept = "unset";
        std::string keyId = "unset";
        bool secondaryLine = false;
        inSide(0, CSTA_A_ORIGINATED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_flags = c.flags;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_forwardType = 0;
            g_pCstaSvcCtx->m_monitoringType = 0;
            std::strcpy(g_pCstaSvcCtx->m_keyId, "5559999");  // an earlier alerting's line
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].init();
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2003");
            if (c.ond[0])
                std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, c.ond);
            UceRWcontext->setPrimeDn(c.ctxPrime, 1);
            static cUceAddrCompl acm;
            acm = cUceAddrCompl();
            acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
            if (c.acmPrime)
            {
                // As the keyset line's signalling manager builds it.
                acm.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_PRIME_DN;
                acm.m_subscriberDn.setDn(c.acmPrime);
            }
            cUceBaseMsg* saved = UceCurrentMsg;
            UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
            g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
            EXPECT_EQ(CstaAOriginatedAddrCompl(e, d), CSTA_DELIVERED);
            UceCurrentMsg = saved;
            kept.assign(g_pCstaSvcCtx->m_keyId, strnlen(g_pCstaSvcCtx->m_keyId, sizeof g_pCstaSvcCtx->m_keyId));
            const auto& called = g_pCstaSvcCtx->m_device[CSTA_B_PARTY].uKeyOrUID.primeDn;
            keyId.assign(called, strnlen(called, sizeof called));
            secondaryLine = (g_pCstaSvcCtx->m_flags2 & CSTA2_SECLINE_ADDRCOMPL_RECVB) != 0;
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            UceRWcontext->setPrimeDn("", 1);
        });
        EXPECT_EQ(kept, c.kept);
        if (c.keyId)
            EXPECT_EQ(keyId, c.keyId);
        EXPECT_EQ(secondaryLine, c.secondaryLine);
        takeEvents();
    }
}

// Each flag change of the originated A side's address complete is followed
// by the trace of both flag words: the forwarded call's ignore-setup mark
// cleared, then the forwarded mark itself.
TEST_F(CstaSetupInfoTest, OriginatedAddressCompleteTracesItsFlagChanges)
{
    std::string text;
    inSide(0, CSTA_A_ORIGINATED, [&](UceEvent* e, UceDistributor* d) {
        transfer(0, 0);
        g_pCstaSvcCtx->m_flags = CSTA_FORWARD_IN_PROGRESS | CSTA_IGNORE_SETUP_MESSAGES;
        g_pCstaSvcCtx->m_flags2 = 0;
        g_pCstaSvcCtx->m_forwardType = 0;
        g_pCstaSvcCtx->m_currentCstaCause = 0;
        g_pCstaSvcCtx->m_monitoringType = 0;
        g_pCstaSvcCtx->m_device[CSTA_B_PARTY].init();
        g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2003");
        static cUceAddrCompl acm;
        acm = cUceAddrCompl();
        acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
        cUceBaseMsg* saved = UceCurrentMsg;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
        g_pCstaSvcCtx->m_currentEvent = EvUCEAddrCompl;
        const cCstaTraceFile trace("cstaorigacmflags");
        EXPECT_EQ(CstaAOriginatedAddrCompl(e, d), CSTA_DELIVERED);
        text = trace.since();
        UceCurrentMsg = saved;
        g_pCstaSvcCtx->m_flags = 0;
    });
    takeEvents();
    const size_t reset = text.find("CstaAOriginatedAddrCompl: resetting IGNORE_SETUP_MESSAGES.");
    ASSERT_NE(reset, std::string::npos) << text;
    const size_t ignoreCleared = text.find("flags=0x0000000000000100 flags2=0x0000000000000000", reset);
    EXPECT_NE(ignoreCleared, std::string::npos) << text;
    EXPECT_NE(text.find("flags=0x0000000000000000 flags2=0x0000000000000000", ignoreCleared), std::string::npos) << text;
}
}  // namespace

namespace
{
// The idle A side's SETUP from a one-number device: an OND holding the
// consultation service is an internal consultation (the OND recorded, no
// binding); the calling user's mobile WiFi client is recorded by its fully
// qualified number and bound to the user; when that binding is refused (the
// device is bound to another user) the call is cleared with cause 91.
TEST_F(CstaSetupInfoTest, IdleASideSetupFromAOneNumberDevice)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2007", 0, 0, 243), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_ONS_MOBILE_WIFI_SERVICE, "2004"), SDAL::SDAL_OK);
    for (const char* dn : {"2004", "2007"})
    {
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, dn);
        std::snprintf(rec.m_SubscriberDN, sizeof rec.m_SubscriberDN, "+1555%s", dn);
        rec.m_SubscriberIndex = std::atoi(dn);
        std::strcpy(rec.m_Status, "1");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    const struct
    {
        const char* name;
        const char* calling;
        const char* ond;
        const char* boundElsewhere;  // the OND's binding to another user, if any
        bool recorded;
        bool aPartyOnd;  // the A party's OND is the device's fully qualified number
        const char* boundTo;  // the OND's binding afterwards ("" none)
        bool cleared;
    } cases[] = {
        {"internal consultation", "2003", "2007", nullptr, true, false, "", false},
        {"mobile client", "2003", "2004", nullptr, true, true, "2003", false},
        {"mobile client bound elsewhere", "2003", "2004", "2009", true, true, "2009", true},
        {"OND of no kind", "2005", "2008", nullptr, false, false, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int next = -2;
        int32_t cause = -1;
        std::string aPartyOnd, remoteOnd, dialable, boundTo, traced;
        asOwner(
            0, CSTA_IDLE, 3, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_callingParty.m_address.setE164Address(c.calling);
                setup.m_calledParty.setE164Address("2006");
                std::strcpy(setup.m_ondNumber.m_text, c.ond);
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
                UceRWcontext->setSelectedDn(c.calling, 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
            g_pCstaSvcCtx->m_currentCstaCause = 0;
            g_pCstaSvcCtx->m_remoteAddr.init();
            g_pCstaSvcCtx->m_device[CSTA_A_PARTY].init();
            g_pCstaSvcCtx->m_device[CSTA_A_PARTY].deviceID.setDn(c.calling);
            g_pCstaSvcCommonCtx->m_ondA_orig_dialable.init();
            cMsgPubDn other;
            if (c.boundElsewhere)
            {
                other.setDn(c.boundElsewhere);
                ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL((std::string("+1555") + c.ond).c_str(), other, nullptr));
            }
            {
                const cCstaTraceFile trace("cstaidlesetuptrace");
                next = CstaAIdleSetup(e, d);
                traced = trace.since();
            }
            cause = g_pCstaSvcCtx->m_currentCstaCause;
            char ond[129] = {};
            g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.getDnUri(ond, sizeof ond);
            aPartyOnd = ond;
            remoteOnd = std::string(g_pCstaSvcCtx->m_remoteAddr.getOnd(false));
            char text[129] = {};
            g_pCstaSvcCommonCtx->m_ondA_orig_dialable.get(text, sizeof text);
            dialable = text;
            SSAL::sOneNumberSvc binding;
            g_pCstaSvcCtx->m_device[CSTA_A_PARTY].OND.getFQNorURI(binding.m_ond, sizeof binding.m_ond);
            if (binding.m_ond[0] == '\0')
                std::strcpy(binding.m_ond, c.ond);
            if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(binding) == SSAL::SSAL_OK)
                boundTo = binding.m_ons;
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(binding.m_ond);
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(c.ond);
            g_pCstaSvcCtx->m_remoteAddr.init();
            g_pCstaSvcCtx->m_flags = 0;
            UceRWcontext->clearSelectedDn(0);
        });
        if (c.aPartyOnd)
            EXPECT_EQ(aPartyOnd, std::string("+1555") + c.ond);
        else
            EXPECT_NE(aPartyOnd, c.ond);
        EXPECT_EQ(remoteOnd == c.ond, c.recorded) << remoteOnd;
        EXPECT_EQ(dialable == c.ond, c.recorded) << dialable;
        EXPECT_EQ(boundTo, c.boundTo);
        EXPECT_EQ(next == CSTA_RELEASING, c.cleared) << next;
        EXPECT_EQ(cause == 91, c.cleared) << cause;
        // The refused binding is a warning line: state and context, no source position.
        const std::string refused = std::string(") CstaAIdleSetup:Clearing call. YRVO dn=+1555") + c.ond +
                                    " cannot be bound to ONS=" + c.calling + "\n";
        EXPECT_EQ(traced.find(refused) != std::string::npos, c.cleared) << traced;
        takeEvents();
    }
}
}  // namespace

namespace
{
// The idle A side's SETUP of a transfer's second call: a call transferred
// by an ACD's call-distribution device is marked so in the SETUP; another
// transferring device's call is not.
TEST_F(CstaSetupInfoTest, IdleASideTransferFromAnAcdDevice)
{
    for (const char* transferring : {"2005", "2003"})
    {
        SCOPED_TRACE(transferring);
        const bool acd = std::string(transferring) == "2005";
        uint32_t bits = 0;
        asOwner(
            0, CSTA_IDLE, 3, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
                setup.m_callingParty.m_address.setE164Address(transferring);
                setup.m_calledParty.setE164Address("2006");
                setup.m_bt.m_ctSecondCallType = 1;
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                transfer(0, 0);
                g_pCstaSvcCtx->m_flags = 0;
                g_pCstaSvcCtx->m_flags2 = 0;
                CstaAIdleSetup(e, d);
                cUceSetup* setup = nullptr;
                UceRWcontext->getBufferedOutgoingSetupMsg(setup);
                ASSERT_NE(setup, nullptr);
                bits = setup->m_setupOptionBits;
                g_pCstaSvcCtx->m_flags = 0;
                g_pCstaSvcCtx->m_flags2 = 0;
            });
        EXPECT_EQ((bits & UCE_SETUP_BITS_ACD_DISTRIBUTION) != 0, acd);
        takeEvents();
    }
}
}  // namespace

namespace
{
// The DEFLECT of a handover: a handover to a one-number device reached over
// a trunk (the outgoing SETUP names the called OND) first makes the
// subscriber the redirecting party; any other handover leaves the
// redirecting party alone. Either request carries a translation reply as
// freshly made, and the flow line names the one-number service's model.
TEST_F(CstaSetupInfoTest, IdleBSideHandoverToARemoteOndSetsTheSubscriberAsRedirecting)
{
    for (const bool remote : {true, false})
    {
        SCOPED_TRACE(remote ? "remote OND" : "local OND");
        std::string redirecting = "unset";
        std::string traced;
        std::vector<uint8_t> reply;
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0, 0, CSTA2_HANDOVER_TO_OND);
            cUceSetup* setup = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
            const cUceSetup before = *setup;
            setup->clearCalledOndAddress();
            if (remote)
            {
                setup->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_OND_ADDRESS;
                setup->m_calledOndAddress.setE164Address("5559001");
            }
            UceRWcontext->clearRedirectingParty();
            g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("201", "5559001");
            std::strcpy(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].OND.m_address, "5559001");
            cstaInfo(e, CSTAINFO_TYPE_ONS, {{8, 1}});
            auto* call = dynamic_cast<UceCallEvent*>(e);
            sCstaOnsInfoData ons{};
            std::memcpy(static_cast<void*>(&ons), call->get_data() + 8, sizeof ons);
            ons.m_reportingDevice.setDn("201");
            std::memcpy(call->get_data() + 8, &ons, sizeof ons);
            {
                const cCstaTraceFile trace("cstahandoverdeflect");
                EXPECT_EQ(CstaBIdleCstaInfo(e, d), CSTA_NO_STATE_CHANGE);
                traced = trace.since();
            }
            sUceDisplayInfo party;
            ASSERT_EQ(UceRWcontext->getRedirectingParty(party), 1);
            redirecting = party.m_number.m_numInfo.m_number.getDn();
            UceEvent* raised = nullptr;
            ASSERT_TRUE(d->event_stack().pop(raised));
            EXPECT_EQ(raised->get_owner_model_id(), 196);
            auto info = std::make_unique<sCstaInfoData>();
            std::memcpy(static_cast<void*>(info.get()), dynamic_cast<UceCallEvent*>(raised)->get_data(), sizeof *info);
            auto request = std::make_unique<sCstaOnsRequestData>();
            std::memcpy(static_cast<void*>(request.get()), info->m_data, sizeof *request);
            reply.assign(request->m_transReply.m_reply, request->m_transReply.m_reply + sizeof request->m_transReply.m_reply);
            d->event_stack().push(raised);
            *setup = before;
            UceRWcontext->clearRedirectingParty();
            g_pCstaSvcCtx->m_remoteAddr.init();
        });
        expectEvents({});
        EXPECT_EQ(redirecting, remote ? "201" : "") << "the subscriber (the B party) redirects";
        EXPECT_EQ(traced.find("CstaFabricateDeflectToHandoverOnd: Setting Redirecting party in UCE ctx for Handover "
                              "to sipNNI or sipQ OND") != std::string::npos,
                  remote);
        EXPECT_NE(traced.find("] CstaFabricateDeflectToHandoverOnd: Bypassing offered, constructing CstaInfo."),
                  std::string::npos);
        EXPECT_NE(traced.find(") CstaFabricateDeflectToHandoverOnd: CstaInfo event sent to ONSB."), std::string::npos);
        const auto fresh = std::make_unique<XLA::XlaTransReplyMsg>();
        ASSERT_GE(reply.size(), sizeof *fresh);
        EXPECT_EQ(std::memcmp(reply.data(), fresh.get(), sizeof *fresh), 0) << "an empty translation reply";
    }
}
}  // namespace
