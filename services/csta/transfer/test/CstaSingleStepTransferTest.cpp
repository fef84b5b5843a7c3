// The single-step transfer road of the first call context: the blind-
// transfer request the transferring side sends to the call engine, and in
// the second call of a transfer to voice mail the SETUP rewritten towards
// the voice mail and the routing response passed on to the associator.
// Each runs inside a call of the in-process engine.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CstaInCallFixture.h"
#include "CstaBlindTransfer.h"
#include "CstaBtSecondCall.h"
#include "CstaEstablished.h"
#include "CstaHeld.h"
#include "CstaOnsTable.h"
#include "SsalOneNumberSvc.h"
#include "CstaReqPending.h"
#include "CstaResponses.h"
#include "CstaTimers.h"
#include "UceHoldServices.h"
#include "CstaHolding.h"
#include "CstaSeamlessHandover.h"
#include "CstaSetupStates.h"
#include "SvcOnsDevices.h"
#include "UceMsgParam.h"
#include "OpRtt.h"
#include "SdalSvcData.h"
#include "UceTrace.h"
#include "CstaTraceFile.h"

// The TPCC service of the call, present so that a hold can be asked for;
// the tests take its requests off the queue themselves.
class cIdleTpcc : public UceSvcModel
{
public:
    cIdleTpcc() : UceSvcModel(UCE_TPCC_MODEL_ID, 10) {}
    void process(UceEvent*, UceDistributor*) override {}
    int initiate(UceDistributor* d) override { return refuse ? 1 : UceSvcModel::initiate(d); }
    bool refuse = false;  // the service cannot start on the call
};

class CstaSingleStepTransferTest : public cCstaInCallFixture
{
protected:
    // Kept for the process, as the fixture keeps its probe: the engine's
    // service host refers to it until the end.
    static inline cIdleTpcc* s_tpcc = nullptr;
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(startEngine("cstasst_", "endpoint 1 8 auth=1 public=2001 sub=2001\nalias 2001 1\n"
                                                        "endpoint 3 8 auth=1 public=2003 sub=2003\nalias 2003 3\n"
                                                        "subscriber 2003 2003\ncode 0 2 endpoint 0 4 4\n"
                                                        "endpoint 4 8 attrs=0x1000\nalias 2004 4\n"
                                                        "endpoint 2 8 auth=1 public=2002 sub=2002\nalias 2002 2\n"));
        // 2001 and 2002 may transfer; 2003 has voice mail.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DAL::dalDbPath().c_str(), &db), SQLITE_OK);
        const char* sql =
            "CREATE TABLE IF NOT EXISTS sdal_services_assigned(key TEXT NOT NULL, base_type INTEGER NOT NULL,"
            " position INTEGER NOT NULL, service_id INTEGER NOT NULL, PRIMARY KEY(key, base_type, position));"
            "INSERT OR REPLACE INTO sdal_services_assigned VALUES('2001', 0, 0, 55);"
            "INSERT OR REPLACE INTO sdal_services_assigned VALUES('2002', 0, 0, 55);"
            "INSERT OR REPLACE INTO sdal_services_assigned VALUES('2003', 0, 1, 84);";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SVC_CF_VOICE_MAIL_SERVICE, "20,1,2001"), SDAL::SDAL_OK);
        s_tpcc = new cIdleTpcc;
        ASSERT_EQ(s_engine->serviceHost().register_service(s_tpcc), 0);
        // 2001's voice mail is 2003 (digits); 2002's a SIP URI; 2004 has the
        // service without a number.
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SVC_CF_VOICE_MAIL_SERVICE, "20,1,2003"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SVC_CF_VOICE_MAIL_SERVICE, "20,1,vm@mail.example"),
                  SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2004", SVC_CF_VOICE_MAIL_SERVICE, "20,1"), SDAL::SDAL_OK);
    }

    // The blind-transfer request the last send put on the engine's own
    // queue.
    static bool takeRequest(sUceMWCInfo& info)
    {
        sUceReceived got;
        if (!s_engine->takeOwnMessage(got, 2000) || got.messageId() != UCE_MSGTYPE_MWC_INFO)
            return false;
        const size_t at = offsetof(cUceMultiWayCallInfo, m_info);
        if (got.body.size() < at + sizeof info)
            return false;
        std::memcpy(static_cast<void*>(&info), got.body.data() + at, sizeof info);
        return true;
    }
    static std::string text(const sUceGenericAddressElement& address)
    {
        char out[129] = {};
        address.get(out, sizeof out);
        return out;
    }
    // The event raised last on the distributor, taken off its queue so that
    // no half call acts on it; null when none was raised after `before`
    // events were queued.
    static std::unique_ptr<UceEvent> takeRaised(UceDistributor* d, size_t before)
    {
        std::vector<UceEvent*> stack;
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            stack.push_back(ev);
        // The queue hands out its oldest event first.
        std::unique_ptr<UceEvent> last;
        if (stack.size() > before)
        {
            last.reset(stack.back());
            stack.pop_back();
        }
        for (UceEvent* kept : stack)
            d->event_stack().push(kept);
        return last;
    }
    static int32_t ownDevice(const sUceGenericAddressElement& address)
    {
        int32_t v = 0;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&address) + 44, sizeof v);
        return v;
    }
};

// What the request names for each kind of single-step transfer: the
// transfer type from the flags and the request, the auto-answer byte of an
// automatic silent handover, the user data only with a single-step
// transfer that is not to voice mail, the OND part of the target and its
// transferred-to OND for a handover to a one-number device, the own-device
// word; the side is then in a blind transfer, the pending mark and the
// user data are gone.
TEST_F(CstaSingleStepTransferTest, BlindTransferRequestForEachKind)
{
    const struct
    {
        const char* name;
        uint64_t flags;
        uint64_t flags2;
        int32_t request;
        bool onsOnd;
        int32_t transferringSide;
        int32_t type;
        uint8_t autoAnswer;
        bool userData;
        const char* destination;
        int32_t own;
        const char* transferringOnd;
    } cases[] = {
        {"single-step", CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_SINGLESTEPTRANSFERCALL, false, 0, 1, 0, true, "2003", 0,
         "5553001"},
        {"to voice mail wins over single-step", CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM, 0, CSTA_REQ_TRANSFERTOVM,
         false, 0, 2, 0, false, "2003", 0, "5553001"},
        {"silent handover", CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_SILENT_HANDOVER, false, 1, 3, 0, true, "2003", 0,
         "5553002"},
        {"silent handover, automatic", CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_SILENT_HANDOVER_AUTO, false, 0, 3, 1, true,
         "2003", 0, "5553001"},
        {"another request", CSTA_SINGLESTEPTRANSFER, 0, CSTA_REQ_DEFLECT, false, 0, 0, 0, true, "2003", 0, "5553001"},
        {"neither flag", 0, 0, CSTA_REQ_SINGLESTEPTRANSFERCALL, false, 0, 0, 0, false, "2003", 0, "5553001"},
        {"handover to the user's own number", CSTA_SINGLESTEPTRANSFER | CSTA_HANDOVER_TO_ONS, 0,
         CSTA_REQ_SILENT_HANDOVER, false, 0, 3, 0, true, "2003", 1, "5553001"},
        {"handover to a one-number device", CSTA_SINGLESTEPTRANSFER, CSTA2_HANDOVER_TO_OND, CSTA_REQ_SILENT_HANDOVER,
         true, 0, 3, 0, true, "5553005", 0, "5553001"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool sent = false;
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(c.flags | CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, c.transferringSide, 0, c.flags2);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_request = c.request;
            if (c.onsOnd)
                side.m_remoteAddr.setOnsOnd("2003", "5553005");
            else
                side.m_remoteAddr.setDest("2003");
            std::strcpy(side.m_device[CSTA_TRANSFERRED_TO].OND.m_address, "5553005");
            side.m_requestUserData.set("guid-42", 7);
            g_pCstaSvcCommonCtx->m_ondA_orig_dialable.set("5553001");
            g_pCstaSvcCommonCtx->m_ondB_orig_dialable.set("5553002");
            UceRWcontext->setStatusIndication(UCE_IND_CSTA_SST_PENDING);
            sent = CstaProcessSingleStepTransfer(c.transferringSide);
            EXPECT_EQ(side.m_flags, c.flags | CSTA_BLIND_TRANSFER_IN_PROGRESS);
            EXPECT_EQ(side.m_requestUserData.m_data[0], 0) << "user data consumed";
            EXPECT_FALSE(UceRWcontext->checkStatusIndication(UCE_IND_CSTA_SST_PENDING));
        });
        ASSERT_TRUE(sent);
        sUceMWCInfo info;
        ASSERT_TRUE(takeRequest(info));
        const sMwciBlindTransferReq& request = info.m_mwciSpeData.m_blindTransferReq;
        EXPECT_EQ(info.m_multiWayCallInfoType, UCE_MWCI_BLIND_TRANSFER_REQ);
        EXPECT_EQ(info.m_existingMsgParameters & 0x1, 0x1u);
        EXPECT_EQ(info.m_mwciFlags & 0x2, 0x2) << "from a CSTA request";
        EXPECT_EQ(request.m_transferType, c.type);
        EXPECT_EQ(request.m_autoAnswer, c.autoAnswer);
        EXPECT_EQ((info.m_existingMsgParametersExt2 >> 32) & 1, c.userData ? 1u : 0u);
        if (c.userData)
        {
            EXPECT_EQ(info.m_userData.m_length, 7);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.m_userData.m_text)), "guid-42");
        }
        else
            EXPECT_EQ(info.m_userData.m_text[0], 0);
        EXPECT_EQ(text(request.m_destination), c.destination);
        EXPECT_EQ(ownDevice(request.m_destination), c.own);
        EXPECT_EQ(text(request.m_transferringOnd), c.transferringOnd);
        EXPECT_STREQ(request.m_transferredToOnd.m_address, c.onsOnd ? "5553005" : "");
    }
}

// A request that cannot go out changes nothing: the flags, the pending
// mark and the user data stay for the caller's refusal.
TEST_F(CstaSingleStepTransferTest, ARequestNotSentChangesNothing)
{
    char saved[sizeof My_alias_with_backup];
    std::memcpy(saved, My_alias_with_backup, sizeof saved);
    bool sent = true;
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        transfer(CSTA_SINGLESTEPTRANSFER | CSTA_SECOND_CALL, 0);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_request = CSTA_REQ_SINGLESTEPTRANSFERCALL;
        side.m_remoteAddr.setDest("2003");
        side.m_requestUserData.set("guid-42", 7);
        UceRWcontext->setStatusIndication(UCE_IND_CSTA_SST_PENDING);
        std::strcpy(My_alias_with_backup, "nobody_here");
        sent = CstaProcessSingleStepTransfer(0);
        std::memcpy(My_alias_with_backup, saved, sizeof saved);
        EXPECT_EQ(side.m_flags, CSTA_SINGLESTEPTRANSFER | CSTA_SECOND_CALL);
        EXPECT_EQ(side.m_requestUserData.m_data[0], 'g');
        EXPECT_TRUE(UceRWcontext->checkStatusIndication(UCE_IND_CSTA_SST_PENDING));
        UceRWcontext->clearStatusIndication(UCE_IND_CSTA_SST_PENDING);
    });
    EXPECT_FALSE(sent);
    sUceReceived none;
    EXPECT_FALSE(s_engine->takeOwnSent(none));
}

// The voice-mail DN of a subscriber into a device role: the translated
// number of the voice mail; without voice-mail data, or with an empty
// voice-mail DN, false and the role as it was.
TEST_F(CstaSingleStepTransferTest, VoiceMailTargetIntoARole)
{
    const struct
    {
        const char* name;
        const char* subscriber;
        bool ok;
        const char* role;
    } cases[] = {
        {"voice mail 2003", "2001", true, "2003"},
        {"no voice-mail data", "2009", false, "keep"},
        {"voice-mail DN empty", "2004", false, "keep"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            transfer(0, 0);  // the A party translates from "200"
            g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].init();
            g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].infoAvailability = 1;
            g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].deviceID.setDn("keep");
            cMsgPubDn dn;
            dn.setDn(c.subscriber);
            EXPECT_EQ(CstaSetVMtargetDNinDeviceRole(dn, CstaSSTgetCalledPtyBgId(), CSTA_TRANSFERRED_TO), c.ok);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), c.role);
        });
    }
}

// The SETUP of a transfer to voice mail's second call: the called party
// becomes the B side's voice mail (a number with the B side as charge
// number, or a URI alone), the rerouting block is cleared and the
// associator is asked to translate; without the B side's DN or voice-mail
// data the SETUP is left as it was and nothing is raised.
TEST_F(CstaSingleStepTransferTest, SetupRewrittenTowardsTheVoiceMail)
{
    const struct
    {
        const char* name;
        const char* selected;  // the B side's selected DN, "" none
        bool ok;
        const char* called;
        bool charge;
    } cases[] = {
        {"digits", "2001", true, "2003", true},
        {"SIP URI", "2002", true, "vm@mail.example", false},
        {"no selected DN", "", false, "5559999", false},
        {"no voice-mail data", "2009", false, "5559999", false},
        {"voice-mail DN empty", "2004", false, "5559999", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_A_SVC_INITIATED, [&](UceEvent*, UceDistributor* d) {
            if (c.selected[0])
                UceRWcontext->setSelectedDn(c.selected, 1);
            else
                UceRWcontext->clearSelectedDn(1);
            cUceSetup setup{};
            setup.m_calledParty.setE164Address("5559999");
            setup.m_drInfo.m_distinctiveRingingType = 3;
            const size_t before = raisedIds(d).size();
            EXPECT_EQ(CstaSSTmodifySetupTransferToVM(&setup, d), c.ok);
            EXPECT_EQ(text(setup.m_calledParty), c.called);
            EXPECT_EQ((setup.m_existingMsgParameters & UCE_MSGPARAM_CHARGE_NUMBER) != 0, c.charge);
            EXPECT_EQ(std::string(setup.m_chargeNum.getDn()), c.charge ? c.selected : "");
            EXPECT_EQ(setup.m_drInfo.m_distinctiveRingingType, c.ok ? 0 : 3);
            const std::unique_ptr<UceEvent> raised = takeRaised(d, before);
            ASSERT_EQ(raised != nullptr, c.ok);
            if (raised)
            {
                EXPECT_EQ(raised->get_event_id(), EvUceTranslateDigits);
                EXPECT_EQ(raised->get_owner_model_id(), 3);
            }
            UceRWcontext->clearSelectedDn(1);
        });
    }
    EXPECT_FALSE(CstaSSTmodifySetupTransferToVM(nullptr, nullptr));
}

// The routing response in the A side's waiting state goes on to the
// associator with its data, and the side is initiated again whatever the
// response says.
TEST_F(CstaSingleStepTransferTest, RoutingResponsePassedToTheAssociator)
{
    inSide(0, CSTA_WAITING_ROUTING_RESP, [&](UceEvent*, UceDistributor* d) {
        UceEventHandle<UceCallEvent> response;
        ASSERT_TRUE(response.get());
        response->set_event_id(EvUCERoutingResponse);
        for (int i = 0; i < 1100; ++i)
            response->get_data()[i] = static_cast<uint8_t>(i * 7);
        const size_t before = raisedIds(d).size();
        EXPECT_EQ(CstaAHandleRoutingResponse(response.get(), d), CSTA_A_SVC_INITIATED);
        const std::unique_ptr<UceEvent> taken = takeRaised(d, before);
        auto* raised = dynamic_cast<UceCallEvent*>(taken.get());
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->get_event_id(), EvUCERoutingResponse);
        EXPECT_EQ(raised->get_owner_model_id(), 3);
        EXPECT_EQ(std::memcmp(raised->get_data(), response->get_data(), 1100), 0);
    });
}

// The A side of a transfer to voice mail's second call: its SETUP is
// rewritten and consumed, the side waits for the routing response; when
// the rewrite cannot be made the call goes on to the dialled destination
// as an ordinary call. A SETUP already rewritten ends the B side's service.
TEST_F(CstaSingleStepTransferTest, SecondCallOfATransferToVoiceMail)
{
    const struct
    {
        const char* name;
        const char* selected;
        uint64_t flags;
        int next;
        uint64_t flagsAfter;
        const char* called;
    } cases[] = {
        {"rewritten", "2001", CSTA_TRANSFERTOVM, CSTA_WAITING_ROUTING_RESP,
         CSTA_TRANSFERTOVM | CSTA_TRANSFERTOVM_IN_PROGRESS | CSTA_CONSUME, "2003"},
        {"no voice mail", "2009", CSTA_TRANSFERTOVM, CSTA_A_ORIGINATED, CSTA_TRANSFERTOVM, "5559999"},
        {"already rewritten", "2001", CSTA_TRANSFERTOVM | CSTA_TRANSFERTOVM_IN_PROGRESS, CSTA_TERMINATING,
         CSTA_TRANSFERTOVM | CSTA_TRANSFERTOVM_IN_PROGRESS, "5559999"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int next = -2;
        asOwner(
            0, CSTA_A_SVC_INITIATED, 2, EvUCESetupCommon,
            [&](UceEvent*, UceDistributor*) {
                UceRWcontext->setSelectedDn(c.selected, 1);
                static cUceSetup setup;
                setup = cUceSetup();
                setup.m_calledParty.setE164Address("5559999");
                ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            },
            [&](UceEvent* e, UceDistributor* d) {
                transfer(c.flags, 1);
                g_pCstaSvcCtx->m_monitoringType = 1;  // no ORIGINATED on the way
                const size_t before = raisedIds(d).size();
                const uint64_t flagsBefore = g_pCstaSvcCtx->m_flags;
                std::string trace;
                {
                    const cCstaTraceFile file("cstasvcinittvm");
                    next = CstaASvcInitSetup(e, d);
                    trace = file.since();
                }
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & ~CSTA_SECOND_CALL, c.flagsAfter);
                if (c.next == CSTA_WAITING_ROUTING_RESP)
                {
                    // Each of the three marks is traced with the flag words
                    // as it is set.
                    const auto words = [](uint64_t flags) {
                        char text[40];
                        std::snprintf(text, sizeof text, "flags=0x%016llx ", static_cast<unsigned long long>(flags));
                        return std::string(text);
                    };
                    const size_t consume = trace.find(words(flagsBefore | CSTA_CONSUME));
                    ASSERT_NE(consume, std::string::npos) << trace;
                    const size_t voiceMail =
                        trace.find(words(flagsBefore | CSTA_CONSUME | CSTA_TRANSFERTOVM), consume + 1);
                    ASSERT_NE(voiceMail, std::string::npos) << trace;
                    EXPECT_NE(trace.find(words(g_pCstaSvcCtx->m_flags), voiceMail + 1), std::string::npos) << trace;
                }
                cUceSetup* buffered = nullptr;
                UceRWcontext->getBufferedOutgoingSetupMsg(buffered);
                ASSERT_NE(buffered, nullptr);
                EXPECT_EQ(text(buffered->m_calledParty), c.called);
                const std::unique_ptr<UceEvent> raised = takeRaised(d, before);
                EXPECT_EQ(raised != nullptr && raised->get_event_id() == EvUceTranslateDigits,
                          c.next == CSTA_WAITING_ROUTING_RESP);
                g_pCstaSvcCtx->m_flags = 0;
                UceRWcontext->clearSelectedDn(1);
            });
        EXPECT_EQ(next, c.next);
    }
}

// The SETUP of a transfer's second call as the call-transfer service builds
// it: D1 (the user) calling, the target called, the blind-transfer data of
// the transfer type and second-call type, the partner call.
cUceSetup& secondCallSetup(int32_t type, int32_t secondCall, const char* targetOnd = "")
{
    static cUceSetup setup;
    setup = cUceSetup();
    setup.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
    setup.m_callingParty.m_address.setE164Address("2001");
    setup.m_calledParty.setE164Address("2003");
    setup.m_bt.m_transferSubKind = type;
    setup.m_bt.m_ctSecondCallType = secondCall;
    setup.m_bt.m_partnerContext = contextOf(0x61);
    setup.m_bt.m_partnerCallSide = 1;
    setup.m_bt.m_transferringIntDisplay.init();
    setup.m_bt.m_transferringIntDisplay.m_number.m_numInfo.m_number.setDn("2001");
    if (targetOnd[0])
    {
        setup.m_bt.m_transferAddress.setE164Address(targetOnd);
        std::strcpy(setup.m_bt.m_targetOnd.m_address, targetOnd);
    }
    return setup;
}

// What each side of the second call takes from the SETUP: the transfer
// marks by transfer type (a seamless handover without the blind-transfer
// mark), D1 the calling user, the A party (D1 on the A side), the cause 19
// of a transfer but not of a recall, the target D3 translated (a handover
// names the user's number, or the one-number device the data name), the
// partner call; the handover displays reach the call only on the B side.
TEST_F(CstaSingleStepTransferTest, SecondCallTakesTheBlindTransferData)
{
    const struct
    {
        const char* name;
        int32_t side;
        int32_t type;
        int32_t secondCall;
        const char* targetOnd;
        uint64_t flags;
        uint64_t flags2;
        int32_t cause;
        const char* transferredTo;
        const char* remoteDest;
        const char* remoteOnd;
        bool displaysSet;
    } cases[] = {
        {"single-step, A side", 0, 1, 2, "", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL | CSTA_SINGLESTEPTRANSFER, 0,
         19, "2003", "", "", false},
        {"to voice mail, B side: D3's voice mail", 1, 2, 2, "",
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL | CSTA_TRANSFERTOVM, 0, 19, "2001", "", "", false},
        {"plain blind transfer", 0, 0, 2, "", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL, 0, 19, "2003", "", "", false},
        {"seamless handover to the user's number, B side", 1, 4, 2, "", CSTA_SECOND_CALL | CSTA_HANDOVER_TO_ONS,
         CSTA2_SEAMLESS_HANDOVER, 19, "2001", "2001", "", true},
        {"silent handover to a one-number device, A side", 0, 3, 2, "5553005",
         CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL | CSTA_SINGLESTEPTRANSFER, CSTA2_HANDOVER_TO_OND, 19, "2001",
         "2001", "5553005", false},
        {"recall", 0, 1, 3, "", CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SECOND_CALL | CSTA_SINGLESTEPTRANSFER, 0, 77,
         "2011", "", "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_IDLE, [&](UceEvent*, UceDistributor*) {
            cUceSetup& setup = secondCallSetup(c.type, c.secondCall, c.targetOnd);
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            transfer(0, 1);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_currentCstaCause = 77;
            side.m_remoteAddr.init();
            g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
            sUceDisplayInfo none;
            none.init();
            UceRWcontext->setInternalDisplay(none, 1);
            EXPECT_EQ(CstaBTInfoSetIn2ndCtx(c.side), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(side.m_flags, c.flags);
            EXPECT_EQ(side.m_flags2, c.flags2);
            EXPECT_EQ(side.m_currentCstaCause, c.cause);
            EXPECT_EQ(side.m_transferringSide, 0);
            EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), "2001");
            EXPECT_EQ(std::string(side.m_device[CSTA_A_PARTY].deviceID.getDn()), c.side == 0 ? "2001" : "202");
            EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), c.transferredTo);
            EXPECT_EQ(std::string(side.m_remoteAddr.getDest()), c.remoteDest);
            EXPECT_EQ(std::string(side.m_remoteAddr.getOnd(false)), c.remoteOnd);
            EXPECT_EQ(text(g_pCstaSvcCommonCtx->m_ondB_orig_dialable), c.remoteOnd);
            if (c.remoteOnd[0])
            {
                EXPECT_STREQ(side.m_device[CSTA_TRANSFERRED_TO].OND.m_address, c.remoteOnd);
                EXPECT_STREQ(side.m_device[CSTA_B_PARTY].OND.m_address, c.remoteOnd);
            }
            EXPECT_EQ(std::memcmp(&side.m_partnerContext, &setup.m_bt.m_partnerContext, sizeof side.m_partnerContext), 0);
            EXPECT_EQ(side.m_partnerCallSide, 1);
            sUceDisplayInfo internal;
            internal.init();
            UceRWcontext->getInternalDisplay(internal, 1);
            EXPECT_EQ(std::string(internal.m_number.m_numInfo.m_number.getDn()), c.displaysSet ? "2001" : "");
            UceRWcontext->setInternalDisplay(none, 1);
        });
    }
}

// A SETUP without the blind-transfer mark, or none at all, changes nothing.
TEST_F(CstaSingleStepTransferTest, SecondCallWithoutBlindTransferData)
{
    inSide(0, CSTA_IDLE, [&](UceEvent*, UceDistributor*) {
        cUceSetup& setup = secondCallSetup(1, 2);
        setup.m_existingMsgParametersExt &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT1_BT_IND);
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        transfer(0, 1);
        EXPECT_EQ(CstaBTInfoSetIn2ndCtx(0), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(g_pCstaSvcCtx->m_flags, 0u);
        EXPECT_EQ(g_pCstaSvcCtx->m_transferringSide, 1);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), "2010");
    });
}

namespace
{
// The lines the CSTA service writes while `body` runs (every line of the
// call, as under call trace).
std::vector<std::string> linesOf(const std::function<void()>& body)
{
    static std::vector<std::string> lines;
    lines.clear();
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    const unsigned char detailed = globaldetailedTraceFlag;
    globaldetailedTraceFlag = 1;
    body();
    globaldetailedTraceFlag = detailed;
    OpRttSetCallTraceObserver(nullptr);
    return lines;
}

// Whether a line is `text` after the "state (call) [source_line] " head.
bool hasText(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        const size_t at = line.find("] " + text);
        return at != std::string::npos && at + 2 + text.size() == line.size();
    });
}
}  // namespace

// The target of a transfer translated in the first call, seen from D2: the
// lines name the number with the display exceptions applied, a target with
// remote call forwarding and its forwarding target, and the roles written,
// each text as it stands.
TEST_F(CstaSingleStepTransferTest, FirstCallTargetLines)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2004", 0, SDAL::SDAL_SVC_RCF, SDAL::SDAL_SVC_RCF), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2004", SDAL::SDAL_SVC_RCF, "2003"), SDAL::SDAL_OK);
    const struct
    {
        const char* name;
        bool consultation;  // the consultation transfer's form
        const char* target;
        std::vector<std::string> texts;
    } cases[] = {
        {"blind transfer", false, "2003",
         {"translatedDestDnWithExceptions set to 2003.", "TRANSLATED D3 IN ORIG_CALLED & TRANSFERRED_TO"}},
        {"blind transfer, forwarded target", false, "2004",
         {"Translated RCF DN =2004, RCF Target to translate=2003.", "TRANSLATED D3 IN ORIG_CALLED & TRANSFERRED_TO"}},
        {"consultation transfer", true, "2003",
         {"translatedDestDnWithExceptions set to 2003.", "TRANSLATED D3 in CSTA_ORIG_CALLED,CSTA_TRANSFERRED_TO"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            cUceSetup& setup = secondCallSetup(0, 2);
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS, 1);
            const std::vector<std::string> lines = linesOf([&] {
                EXPECT_EQ(c.consultation ? CstaCTReqTranslateDestDn1stCtx(c.target) : CstaBTReqTranslateTarget1stCtx(c.target),
                          1);
            });
            for (const std::string& text : c.texts)
                EXPECT_TRUE(hasText(lines, text)) << text;
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
}

// The original calling party of a second call as D3 sees it: its internal
// display, or its external one when the internal display holds nothing.
TEST_F(CstaSingleStepTransferTest, SecondCallCallingPartyDisplay)
{
    const struct
    {
        const char* name;
        const char* internal;
        const char* external;
        const char* shown;
    } cases[] = {
        {"internal display", "5554001", "5554002", "5554001"},
        {"external display only", "", "5554002", "5554002"},
        {"no display", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent*, UceDistributor*) {
            cUceSetup& setup = secondCallSetup(0, 2);
            setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO;
            sOrigCallingPartyInfo& party = setup.m_origCallingPartyInfo;
            party.m_selectedDn.setDn("2002");
            party.m_internalDisplay.init();
            party.m_externalDisplay.init();
            party.m_internalDisplay.m_number.m_numInfo.m_number.setDn(c.internal);
            party.m_externalDisplay.m_number.m_numInfo.m_number.setDn(c.external);
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            transfer(0, 1);
            g_pCstaSvcCtx->m_device[CSTA_CALLING].init();
            EXPECT_EQ(CstaBTInfoSetIn2ndCtx(1), CSTA_NO_STATE_CHANGE);
            const sCisDisplayInfo& shown = g_pCstaSvcCtx->m_device[CSTA_CALLING].m_display;
            EXPECT_EQ(shown.m_numberPresent == 1 ? std::string(shown.m_numInfo.m_number.getDn()) : std::string(), c.shown);
            g_pCstaSvcCtx->m_flags = 0;
        });
    }
}

// A recall's one-number device: kept as the B party's dialable OND; once
// translated it is the transferring device too; one that does not
// translate changes no role. The home-route mark never outlives the call.
TEST_F(CstaSingleStepTransferTest, RecalledOneNumberDevice)
{
    const struct
    {
        const char* name;
        const char* ond;
        const char* transferring;
    } cases[] = {
        {"translated", "2003", "201"},
        {"not translated", "7777777", "2010"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent*, UceDistributor*) {
            cUceSetup& setup = secondCallSetup(1, 3);
            setup.m_bt.m_transferAddress.setE164Address(c.ond);
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            transfer(0, 1);
            g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
            CstaSaveRecalledOndInfo();
            EXPECT_EQ(text(g_pCstaSvcCommonCtx->m_ondB_orig_dialable), c.ond);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), c.transferring);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_OND_RECALL, 0u);
        });
    }
}

// A single-step transfer or transfer to voice mail asked for while the
// side holds (or, single-step only, is held): refused once with the first
// fault found and the side as it was, no blind-transfer request; accepted
// with cause 19 and one blind-transfer request of the transfer's type.
TEST_F(CstaSingleStepTransferTest, TransferFromHoldingOrHeld)
{
    const struct
    {
        const char* name;
        int32_t state;
        int32_t request;
        const char* selected;
        const char* target;
        uint64_t flags2;
        const char* aPartyOnd;
        const char* bParty;
        const char* refusal;  // nullptr accepted
        int32_t category;
        int32_t type;
    } cases[] = {
        {"call transfer not assigned", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2009", "2003", 0, "", "2002",
         "requestIncompatibleWithConnection", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"other side busy", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2003", CSTA2_OTHERSIDE_REQUEST_PENDING,
         "", "2002", "resourceBusy", CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, 0},
        {"parked", CSTA_HELD, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2003", CSTA2_PARK_TO_SERVER, "", "2002",
         "requestIncompatibleWithConnection", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"no target", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "", 0, "", "2002", "generic",
         CSTA_RESULT_OPERATION_ERRORS, 0},
        {"target does not translate", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "7777777", 0, "", "2002",
         "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"target is D1's one-number device", CSTA_HELD, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2003", 0, "2003", "2002",
         "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"target is D2", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2003", 0, "", "2003",
         "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"single-step from holding", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2003", 0, "", "2002", nullptr,
         0, 1},
        {"single-step from held", CSTA_HELD, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2003", 0, "", "2002", nullptr, 0, 1},
        {"single-step to an unregistered target", CSTA_HOLDING, CSTA_REQ_SINGLESTEPTRANSFERCALL, "2001", "2004", 0, "",
         "2002", nullptr, 0, 1},
        {"voice mail of an unregistered target", CSTA_HOLDING, CSTA_REQ_TRANSFERTOVM, "2001", "2004", 0, "", "2002",
         "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"voice mail of a subscriber without it", CSTA_HOLDING, CSTA_REQ_TRANSFERTOVM, "2001", "2002", 0, "", "2005",
         "requestIncompatibleWithConnection", CSTA_RESULT_OPERATION_ERRORS, 0},
        {"voice mail from holding", CSTA_HOLDING, CSTA_REQ_TRANSFERTOVM, "2001", "2003", 0, "", "2002", nullptr, 0, 2},
        {"voice mail while held", CSTA_HELD, CSTA_REQ_TRANSFERTOVM, "2001", "2003", 0, "", "2002",
         "requestIncompatibleWithConnection", CSTA_RESULT_OPERATION_ERRORS, 0},
    };
    uint32_t id = 0x300;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint64_t flagsBefore = 0;
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_calledParty.setE164Address("2002");
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            current(c.request, ++id);
            UceRWcontext->setSelectedDn(c.selected, 0);
            transfer(0, 1, 0, c.flags2);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_localParty = CSTA_A_PARTY;
            side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
            std::strcpy(side.m_device[CSTA_A_PARTY].OND.m_address, c.aPartyOnd);
            side.m_device[CSTA_B_PARTY].deviceID.setDn(c.bParty);
            side.m_device[CSTA_NETWORK_INTERFACE_DN].init();  // D2 is the B party itself
            side.m_remoteAddr.init();
            if (c.target[0])
                side.m_remoteAddr.setDest(c.target);
            flagsBefore = side.m_flags;
            const std::string origCalled(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn());
            const int next = c.state == CSTA_HELD ? CstaHeldRequest(e, d) : CstaHoldingRequest(e, d);
            EXPECT_EQ(next, CSTA_NO_STATE_CHANGE);
            if (c.refusal)
            {
                EXPECT_EQ(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_NO_AUTO_RETRIEVE),
                          flagsBefore & (CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_NO_AUTO_RETRIEVE));
            }
            else
            {
                EXPECT_EQ(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_BLIND_TRANSFER_IN_PROGRESS);
                EXPECT_EQ(side.m_flags & CSTA_NO_AUTO_RETRIEVE, CSTA_NO_AUTO_RETRIEVE);
                EXPECT_EQ(std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn()), c.target);
            }
            UceRWcontext->setSelectedDn("", 0);
            side.m_flags = 0;
            side.m_flags2 = 0;
            svc_data->m_side[1].m_flags = 0;
        });
        sUceMWCInfo info;
        if (c.refusal)
        {
            expectRefused(c.refusal, c.category, c.request);
            sUceReceived none;
            EXPECT_FALSE(s_engine->takeOwnSent(none)) << "no blind-transfer request";
        }
        else
        {
            expectAccepted(19);
            ASSERT_TRUE(takeRequest(info));
            EXPECT_EQ(info.m_multiWayCallInfoType, UCE_MWCI_BLIND_TRANSFER_REQ);
            EXPECT_EQ(info.m_mwciSpeData.m_blindTransferReq.m_transferType, c.type);
            EXPECT_EQ(text(info.m_mwciSpeData.m_blindTransferReq.m_destination), c.target);
            sUceReceived more;
            EXPECT_FALSE(s_engine->takeOwnSent(more)) << "one request";
        }
        drain();
    }
}

// A single-step transfer asked for in Established: the request is checked,
// D2's context told, the hold for the transfer asked of the TPCC service
// and the transfer marked pending, not yet answered. The hold report then
// sends the blind transfer and answers with cause 19 (Holding); a report
// that does not show this side holding only follows the hold (Held).
TEST_F(CstaSingleStepTransferTest, SingleStepTransferFromEstablished)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_calledParty.setE164Address("2002");
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        current(CSTA_REQ_SINGLESTEPTRANSFERCALL, 0x401);
        UceRWcontext->setSelectedDn("2001", 0);
        transfer(0, 1);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_localParty = CSTA_A_PARTY;
        side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
        side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
        side.m_device[CSTA_NETWORK_INTERFACE_DN].init();
        side.m_remoteAddr.setDest("2003");
        const size_t before = raisedIds(d).size();
        EXPECT_EQ(CstaEstablishedRequest(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_SST_NOT_CLEARED),
                  CSTA_SINGLESTEPTRANSFER | CSTA_SST_NOT_CLEARED);
        EXPECT_EQ(side.m_currentCstaCause, 19);
        EXPECT_TRUE(UceRWcontext->checkStatusIndication(UCE_IND_CSTA_SST_PENDING));
        EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), "2003");
        // The hold asked of the TPCC service (taken off: no service acts on it
        // here), then the request-pending information to call management.
        const std::unique_ptr<UceEvent> hold = takeRaised(d, before + 1);
        ASSERT_NE(hold, nullptr);
        EXPECT_EQ(hold->get_event_id(), EvUCETpccReq);
        auto* holdCall = dynamic_cast<UceCallEvent*>(hold.get());
        ASSERT_NE(holdCall, nullptr);
        EXPECT_EQ(holdCall->data_as<sCstaTpccRequest>().m_kind, UCE_TPCC_HOLD_SST);
        const std::unique_ptr<UceEvent> pendingInfo = takeRaised(d, before);
        ASSERT_NE(pendingInfo, nullptr);
        EXPECT_EQ(pendingInfo->get_event_id(), EvUCECstaInfo);
        EXPECT_EQ(pendingInfo->get_owner_model_id(), 231);
        auto* pendingCall = dynamic_cast<UceCallEvent*>(pendingInfo.get());
        ASSERT_NE(pendingCall, nullptr);
        const sCstaInfoData info = pendingCall->data_as<sCstaInfoData>();
        EXPECT_EQ(info.m_CstaInfoType, 7);
        EXPECT_EQ(info.m_data[0], 1) << "begins";
        CstaStopTimer();
        UceRWcontext->setSelectedDn("", 0);
    });
    expectNoResponse();

    const struct
    {
        const char* name;
        uint64_t held;  // status indication 3
        int next;
        bool sent;
    } reports[] = {
        {"the other party held by this side", kBSideHeld, CSTA_HOLDING, true},
        {"this side held", kASideHeld, CSTA_HELD, false},
    };
    for (const auto& r : reports)
    {
        SCOPED_TRACE(r.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            transfer(CSTA_SINGLESTEPTRANSFER, 0, r.held);
            g_pCstaSvcCtx->m_remoteAddr.setDest("2003");
            UceRWcontext->setStatusIndication(UCE_IND_CSTA_SST_PENDING);
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sUceChmsInfo chms{};
            chms.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
            std::memcpy(event->get_data(), &chms, sizeof chms);
            EXPECT_EQ(CstaAEstablishedCstaInfo(e, d), r.next);
            EXPECT_EQ(UceRWcontext->checkStatusIndication(UCE_IND_CSTA_SST_PENDING), !r.sent);
            UceRWcontext->clearStatusIndication(UCE_IND_CSTA_SST_PENDING);
            UceRWcontext->clearStatusIndication3(kASideHeld | kBSideHeld);
        });
        if (r.sent)
        {
            expectAccepted(19);
            sUceMWCInfo info;
            ASSERT_TRUE(takeRequest(info));
            EXPECT_EQ(info.m_mwciSpeData.m_blindTransferReq.m_transferType, 1);
        }
        else
        {
            expectNoResponse();
            sUceReceived none;
            EXPECT_FALSE(s_engine->takeOwnSent(none));
        }
    }
}

// A one-number device bound to another number is refused, and the refusal
// names it: a number kept in fully qualified form, which the negative
// response carries as its ONS device; a URI as the remote address's OND
// when that holds an OND, else the plain destination stays as it was.
TEST_F(CstaSingleStepTransferTest, RefusedOneNumberDeviceIsNamed)
{
    const struct
    {
        const char* name;
        const char* ond;
        bool pair;
        const char* fqn;
        const char* remoteOnd;
        const char* remoteDest;
    } cases[] = {
        {"number, plain destination", "5558300", false, "5558300", "", "2003"},
        {"number, ONS and OND", "5558300", true, "5558300", "5559000", "3000"},
        {"URI, ONS and OND", "mc@example.net", true, "", "mc@example.net", "3000"},
        {"URI, plain destination", "mc@example.net", false, "", "", "2003"},
    };
    uint32_t id = 0x500;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            cMsgPubDn bound;
            bound.setDn("3999");
            ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL(c.ond, bound, nullptr));
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_remoteAddr.init();
            if (c.pair)
                side.m_remoteAddr.setOnsOnd("3000", "5559000");
            else
                side.m_remoteAddr.setDest("2003");
            cMsgPubDn ons;
            ons.setDn("3000");
            EXPECT_FALSE(CstaStoreOndToOnsMappingInSSAL(c.ond, ons, nullptr));
            EXPECT_EQ(std::string(side.m_remoteAddr.getOndFqn()), c.fqn);
            EXPECT_EQ(std::string(side.m_remoteAddr.getDest()), c.remoteDest);
            EXPECT_EQ(std::string(side.m_remoteAddr.getOnd(false)), c.remoteOnd);
            pending(CSTA_REQ_DEFLECT, ++id);
            EXPECT_TRUE(CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination"));
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(c.ond);
        });
        cCstaResponse rsp;
        ASSERT_NO_FATAL_FAILURE(expectRefusal(rsp, "invalidDestination", CSTA_RESULT_OPERATION_ERRORS));
        char device[129] = {};
        const bool present = rsp.getOnsDevice(device, sizeof device);
        EXPECT_EQ(present ? std::string(device) : std::string(), c.fqn);
    }
}

// A handover to a one-number device bound to another number names the
// target's fully qualified OND in the refusal.
TEST_F(CstaSingleStepTransferTest, RefusedHandoverTargetIsNamed)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        cMsgPubDn other;
        other.setDn("3999");
        ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL("5558400", other, nullptr));
        transfer(0, 0);
        sCstaDeviceInfo& target = g_pCstaSvcCtx->m_device[CSTA_TRANSFERRED_TO];
        target.deviceID.setDn("3000");
        std::strcpy(target.OND.m_address, "5558400");
        std::strcpy(target.OND.m_ondFQN, "5558400");
        g_pCstaSvcCtx->m_remoteAddr.setOnsOnd("3000", "5558400");
        EXPECT_FALSE(CstaHandoverSaveOndOnsInSSAL());
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_remoteAddr.getOndFqn()), "5558400");
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558400");
        EXPECT_TRUE(CstaHandoverSaveOndOnsInSSAL()) << "free again";
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558400");
    });
}

// A single-step transfer whose hold cannot be asked for (the TPCC service
// does not start) would never be answered: it is refused "generic", D2's
// context told it has ended, and the side is as before the request.
TEST_F(CstaSingleStepTransferTest, ATransferWhoseHoldCannotBeAskedForIsRefused)
{
    s_tpcc->refuse = true;
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_calledParty.setE164Address("2002");
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        current(CSTA_REQ_SINGLESTEPTRANSFERCALL, 0x601);
        UceRWcontext->setSelectedDn("2001", 0);
        transfer(0, 1);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_localParty = CSTA_A_PARTY;
        side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
        side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
        side.m_device[CSTA_NETWORK_INTERFACE_DN].init();
        side.m_remoteAddr.setDest("2003");
        const uint64_t flags = side.m_flags;
        const size_t before = raisedIds(d).size();
        EXPECT_EQ(CstaEstablishedRequest(e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(side.m_flags, flags);
        EXPECT_FALSE(UceRWcontext->checkStatusIndication(UCE_IND_CSTA_SST_PENDING));
        EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), "2011");
        EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), "2010");
        EXPECT_EQ(side.m_transferringSide, 1);
        const std::unique_ptr<UceEvent> end = takeRaised(d, before + 1);
        const std::unique_ptr<UceEvent> begin = takeRaised(d, before);
        ASSERT_NE(end, nullptr);
        ASSERT_NE(begin, nullptr);
        const auto pendingMark = [](UceEvent& ev) {
            return dynamic_cast<UceCallEvent&>(ev).data_as<sCstaInfoData>().m_data[0];
        };
        EXPECT_EQ(pendingMark(*begin), 1);
        EXPECT_EQ(pendingMark(*end), 0);
        UceRWcontext->setSelectedDn("", 0);
    });
    s_tpcc->refuse = false;
    expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_SINGLESTEPTRANSFERCALL);
    expectNoResponse();
}

// From Holding, a blind transfer that cannot go out is refused "generic",
// D2's context told it has ended, and the transfer marks and target roles
// are as before the request.
TEST_F(CstaSingleStepTransferTest, ATransferFromHoldingNotSentLeavesTheSideAsItWas)
{
    char saved[sizeof My_alias_with_backup];
    std::memcpy(saved, My_alias_with_backup, sizeof saved);
    inSide(0, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_calledParty.setE164Address("2002");
        ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
        current(CSTA_REQ_SINGLESTEPTRANSFERCALL, 0x701);
        UceRWcontext->setSelectedDn("2001", 0);
        transfer(CSTA_SEND_EVT_FROM_BLOCKING_CTX, 1);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_localParty = CSTA_A_PARTY;
        side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
        side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
        side.m_device[CSTA_NETWORK_INTERFACE_DN].init();
        side.m_remoteAddr.setDest("2003");
        std::strcpy(My_alias_with_backup, "nobody_here");
        EXPECT_EQ(CstaHoldingRequest(e, d), CSTA_NO_STATE_CHANGE);
        std::memcpy(My_alias_with_backup, saved, sizeof saved);
        EXPECT_EQ(side.m_flags, CSTA_SEND_EVT_FROM_BLOCKING_CTX);
        EXPECT_EQ(std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn()), "203");
        EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), "2011");
        EXPECT_EQ(std::string(svc_data->m_side[1].m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()),
                  std::string(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()))
            << "the other side's copy put back too";
        const std::vector<int32_t> raised = raisedIds(d);
        EXPECT_EQ(std::count(raised.begin(), raised.end(), EvUCECstaInfo), 2) << "begin and end";
        UceRWcontext->setSelectedDn("", 0);
    });
    expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_SINGLESTEPTRANSFERCALL);
    expectNoResponse();
}

// A seamless handover completed in the first call, through the connected
// states' multi-way call information: D1's side reports TRANSFERRED (NULL),
// ends the handover and goes idle; D2's side reports TRANSFERRED once (a
// second completion sends nothing more and leaves cause 19), and copies D1's
// display to the target of a handover to a one-number device; a network
// transfer that overtook the handover cancels it towards the second call.
TEST_F(CstaSingleStepTransferTest, SeamlessHandoverCompletion)
{
    const sCommonContextId second = contextOf(0x63);
    const struct
    {
        const char* name;
        int32_t side;
        bool own;
        uint8_t local;
        uint64_t flags;
        uint64_t flags2;
        int next;
        std::vector<sEv> events;
        bool cancel;
    } cases[] = {
        {"D1 (A), own leg", 0, true, 1, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_IDLE, {{CSTA_EVENT_TRANSFERRED, 2, CSTA_STATE_NULL}},
         false},
        {"D2 (B), D1's leg, inside this system", 1, false, 1, 0, CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND,
         CSTA_NO_STATE_CHANGE, {{CSTA_EVENT_TRANSFERRED, 2, CSTA_STATE_CONNECTED}}, false},
        {"D2 (B) again", 1, false, 1, CSTA_TRANSFERRED_EVENT_SENT, CSTA2_SEAMLESS_HANDOVER, CSTA_NO_STATE_CHANGE, {},
         false},
        {"D1 (A), a network transfer meanwhile", 0, false, 0, 0, CSTA2_SEAMLESS_HANDOVER, CSTA_NO_STATE_CHANGE, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = UCE_MWCI_CT_COMPLETE_PRIMARY;
        info->m_mwciSpeData.m_ctComplete.isLocalTransfer = c.local;
        const bool fromA = (c.side == 0) == c.own;
        asOwner(
            c.side, CSTA_ESTABLISHED, fromA ? 1 : 2, fromA ? EvUCEMWCInfoA : EvUCEMWCInfoB,
            [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                transfer(c.flags, 0, 0, c.flags2);
                sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                side.m_partnerContext = second;
                side.m_device[CSTA_TRANSFERRING_DEVICE].m_display.m_numberPresent = 1;
                side.m_device[CSTA_TRANSFERRING_DEVICE].m_display.m_numInfo.m_number.setDn("2001");
                g_pCstaSvcCommonCtx->m_transferCallId = contextOf(0x64);
                g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(CSTA_ESTABLISHED, fromA ? EvUCEMWCInfoA : EvUCEMWCInfoB, e, d), c.next);
                EXPECT_EQ(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0], c.cancel ? 0 : 0x64)
                    << "reported under the transfer's call id";
                if (c.side == 1)
                {
                    EXPECT_TRUE(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT);
                    EXPECT_EQ(side.m_currentCstaCause, 19);
                    EXPECT_EQ(side.m_device[CSTA_TRANSFERRED_TO].m_display.m_numberPresent,
                              (c.flags2 & CSTA2_HANDOVER_TO_OND) ? 1 : 0);
                }
                if (c.next == CSTA_IDLE)
                {
                    EXPECT_EQ(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER, 0u) << "handover ended";
                }
                if (c.cancel)
                {
                    EXPECT_TRUE(side.m_flags2 & CSTA2_EXTERNAL_TRANSFER) << "the network transfer waits";
                }
                g_pCstaSvcCommonCtx->m_reportedCallId = {};
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents(c.events);
        sUceReceived got;
        const bool sent = s_engine->takeOwnSent(got);
        EXPECT_EQ(sent, c.cancel);
        if (sent)
        {
            EXPECT_EQ(std::memcmp(&got.header().m_destContext, &second, sizeof second), 0) << "to the second call";
            const size_t at = offsetof(cUceMultiWayCallInfo, m_info);
            EXPECT_EQ(got.at<int32_t>(at + offsetof(sUceMWCInfo, m_multiWayCallInfoType)), UCE_MWCI_CANCEL_HANDOVER);
        }
    }
}

// A seamless handover that fails on D1's side of the first call: the
// SERVICECOMPLETIONFAILURE (with the failure's cause, held or connected;
// cause 42 with no connection once D1's connection was cleared) or, without
// a known second call, a refusal; either way the handover's marks and the
// target's one-number binding end. Another side, or the second call, sends
// nothing and keeps its marks.
TEST_F(CstaSingleStepTransferTest, SeamlessHandoverFailure)
{
    const struct
    {
        const char* name;
        int32_t side;
        int32_t transferringSide;
        bool cleared;
        bool partner;
        uint64_t flags;
        uint64_t held3;
        std::vector<sEv> events;
        const char* refusal;
        bool ends;
    } cases[] = {
        {"connected", 0, 0, false, true, 0, 0, {{CSTA_EVENT_SERVICECOMPLETIONFAILURE, 50, CSTA_STATE_CONNECTED}}, nullptr,
         true},
        {"holding", 0, 0, false, true, 0, kBSideHeld, {{CSTA_EVENT_SERVICECOMPLETIONFAILURE, 50, CSTA_STATE_HOLD}},
         nullptr, true},
        {"D1's connection cleared", 0, 0, true, true, 0, 0, {{CSTA_EVENT_SERVICECOMPLETIONFAILURE, 42, CSTA_STATE_NULL}},
         nullptr, true},
        {"no second call known", 0, 0, false, false, 0, 0, {}, "privilegeViolationSpecifiedDevice", true},
        {"D2's side", 1, 0, true, true, 0, 0, {}, nullptr, false},
        {"the second call", 0, 0, false, true, CSTA_SECOND_CALL, 0, {}, nullptr, false},
    };
    uint32_t id = 0x800;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            cMsgPubDn ons;
            ons.setDn("3000");
            ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL("5558500", ons, nullptr));
            transfer(c.flags | CSTA_BLIND_TRANSFER_IN_PROGRESS, c.transferringSide, c.held3,
                     CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_partnerContext = c.partner ? contextOf(0x63) : sCommonContextId{};
            side.m_currentCstaCause = 50;
            sCstaDeviceInfo& target = side.m_device[CSTA_TRANSFERRED_TO];
            target.deviceID.setDn("3000");
            std::strcpy(target.OND.m_address, "5558500");
            g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
            pending(CSTA_REQ_SEAMLESS_HANDOVER, ++id);
            EXPECT_EQ(c.cleared ? CstaSeamlessHandoverSCFAfterCC1stCtx() : CstaSeamlessHandoverRaiseSCFinConnected1stCtx(),
                      CSTA_NO_STATE_CHANGE);
            EXPECT_EQ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) == 0, c.ends);
            SSAL::sOneNumberSvc entry;
            std::strcpy(entry.m_ond, "5558500");
            EXPECT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK, !c.ends)
                << "the binding goes with the handover";
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558500");
            side.m_request = CSTA_REQ_INIT;
        });
        if (c.refusal)
            expectRefused(c.refusal, CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_SEAMLESS_HANDOVER);
        expectEvents(c.events);
    }
}

namespace
{
// 2001 as a monitored one-number service with an active inbound-outbound
// service (its desk device 2009), while a handover test runs.
void handoverUser(bool on)
{
    if (on)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_CSTA, "1,1,2"), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
                  SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "2009"), SDAL::SDAL_OK);
        return;
    }
    SDAL::sdalRemoveServiceAssigned("2001", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DAL::dalDbPath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM sdal_service_data WHERE dn = '2001' AND service_number IN (97, 162);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// The one-number binding of `ond`: its ONS, empty when none.
std::string boundOns(const char* ond)
{
    SSAL::sOneNumberSvc entry;
    std::strncpy(entry.m_ond, ond, sizeof entry.m_ond - 1);
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
        return {};
    return entry.m_ons;
}
}  // namespace

// A seamless handover asked for in each connected state: the target (the
// OND part of the request's destination) is translated and checked, the
// handover marked in both side blocks and the call, D2's context told, and
// the blind-transfer request of type 4 sent, with no answer yet. A
// handover to one of the user's devices binds the device to the user's
// number and names it as transferred-to device; a handover to the user's
// number itself sends the number with the home mark and keeps only a
// destination. An automatic handover whose target may not answer
// automatically goes on as a plain one. Every refusal answers once, sends
// nothing and leaves no mark.
TEST_F(CstaSingleStepTransferTest, SeamlessHandoverRequest)
{
    const struct
    {
        const char* name;
        int32_t state;
        int32_t request;
        const char* ons;
        const char* ond;  // "" none
        const char* d1;
        const char* d1Ond;
        const char* d2Ond;
        bool nightBell;
        bool boundElsewhere;
        bool unsent;
        const char* refusal;  // nullptr accepted
        int32_t category;
        const char* destination;
        int32_t pendingRequest;
        uint8_t autoAnswer;
    } cases[] = {
        {"to a device, Established", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "", false,
         false, false, nullptr, 0, "2003", CSTA_REQ_SEAMLESS_HANDOVER, 0},
        {"to a device, Held", CSTA_HELD, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "", false, false, false, nullptr, 0, "2003", CSTA_REQ_SEAMLESS_HANDOVER, 0},
        {"to a device, Holding", CSTA_HOLDING, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "", false, false,
         false, nullptr, 0, "2003", CSTA_REQ_SEAMLESS_HANDOVER, 0},
        {"automatic, the device may not answer so", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER_AUTO, "2001", "2003",
         "2001", "", "", false, false, false, nullptr, 0, "2003", CSTA_REQ_SEAMLESS_HANDOVER, 0},
        {"automatic, to the user's number", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER_AUTO, "2001", "2001", "2001",
         "2009", "", false, false, false, nullptr, 0, "2001", CSTA_REQ_SEAMLESS_HANDOVER_AUTO, 1},
        {"no target device", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "", "2001", "", "", false, false,
         false, "invalidDestinationDeviceID", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"device not registered", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2004", "2001", "", "", false,
         false, false, "destinationDeviceOutOfService", CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, nullptr, 0,
         0},
        {"device does not translate", CSTA_HELD, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "7777777", "2001", "", "", false,
         false, false, "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"device is a night bell", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "", true,
         false, false, "requestIncompatibleWithDestinationDevice", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"number not monitored", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2002", "2003", "2002", "", "", false,
         false, false, "requestIncompatibleWithConnection", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"number not the transferring party's", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2002", "",
         "", false, false, false, "invalidDestinationDeviceID", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"the transferring party itself", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2001", "2001", "", "",
         false, false, false, "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"the device talked on, registered once", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001",
         "2003", "", false, false, false, "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"the other party's device", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "2003",
         false, false, false, "invalidDestination", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
        {"device bound to another number", CSTA_HOLDING, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "",
         false, true, false, "resourceBusy", CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, nullptr, 0, 0},
        {"blind transfer cannot go out", CSTA_ESTABLISHED, CSTA_REQ_SEAMLESS_HANDOVER, "2001", "2003", "2001", "", "",
         false, false, true, "generic", CSTA_RESULT_OPERATION_ERRORS, nullptr, 0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(handoverUser(true));
    char savedAlias[sizeof My_alias_with_backup];
    std::memcpy(savedAlias, My_alias_with_backup, sizeof savedAlias);
    uint32_t id = 0x900;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.nightBell)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2003", 0, 161, 161), SDAL::SDAL_OK);
        }
        if (c.boundElsewhere)
        {
            cMsgPubDn other;
            other.setDn("3999");
            ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL("2003", other, nullptr));
        }
        std::string boundOnd;
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_calledParty.setE164Address("2002");
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            current(c.request, ++id);
            UceRWcontext->setSelectedDn("2001", 0);
            transfer(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS, 1);
            svc_data->m_side[1].m_flags2 = 0;
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_localParty = CSTA_A_PARTY;
            side.m_device[CSTA_A_PARTY].deviceID.setDn(c.d1);
            std::strcpy(side.m_device[CSTA_A_PARTY].OND.m_address, c.d1Ond);
            side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
            std::strcpy(side.m_device[CSTA_B_PARTY].OND.m_address, c.d2Ond);
            side.m_device[CSTA_NETWORK_INTERFACE_DN].init();
            if (c.ond[0])
                side.m_remoteAddr.setOnsOnd(c.ons, c.ond);
            else
                side.m_remoteAddr.setDest(c.ons);
            if (c.unsent)
                std::strcpy(My_alias_with_backup, "nobody_here");
            const size_t before = raisedIds(d).size();
            const int next = c.state == CSTA_HELD      ? CstaHeldRequest(e, d)
                             : c.state == CSTA_HOLDING ? CstaHoldingRequest(e, d)
                                                       : CstaEstablishedRequest(e, d);
            std::memcpy(My_alias_with_backup, savedAlias, sizeof savedAlias);
            EXPECT_EQ(next, CSTA_NO_STATE_CHANGE);
            const sCstaDeviceInfo& target = side.m_device[CSTA_TRANSFERRED_TO];
            char fqnOrUri[129] = {};
            target.OND.getFQNorURI(fqnOrUri, sizeof fqnOrUri);
            boundOnd = fqnOrUri;
            const std::vector<int32_t> raised = raisedIds(d);
            const auto infos = std::count(raised.begin() + std::min(before, raised.size()), raised.end(), EvUCECstaInfo);
            if (!c.refusal)
            {
                EXPECT_TRUE(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER);
                EXPECT_TRUE(svc_data->m_side[1].m_flags2 & CSTA2_SEAMLESS_HANDOVER) << "in the peer block too";
                EXPECT_TRUE(UceRWcontext->checkStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION));
                EXPECT_EQ(side.m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS), 0u)
                    << "the ordinary transfer marks cleared";
                EXPECT_EQ(side.m_request, c.pendingRequest);
                EXPECT_EQ(std::string(svc_data->m_side[1].m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()),
                          std::string(target.deviceID.getDn()))
                    << "the target in the peer block";
                const bool toOns = std::string(c.ond) == c.ons;
                EXPECT_EQ((side.m_flags & CSTA_HANDOVER_TO_ONS) != 0, toOns);
                EXPECT_EQ((side.m_flags2 & CSTA2_HANDOVER_TO_OND) != 0, !toOns);
                if (toOns)
                {
                    EXPECT_EQ(side.m_remoteAddr.isOnsOnd, 0) << "a plain destination";
                    EXPECT_TRUE(target.OND.isNull());
                }
                else
                {
                    EXPECT_EQ(std::string(target.deviceID.getDn()), c.ons) << "the user's number, with its device";
                    EXPECT_EQ(CstaOndText(target.OND), c.ond);
                    EXPECT_EQ(boundOns(fqnOrUri), c.ons) << "the device bound to the user's number";
                }
                ASSERT_EQ(infos, 1);
                const std::unique_ptr<UceEvent> pendingInfo = takeRaised(d, raised.size() - 1);
                ASSERT_NE(pendingInfo, nullptr);
                sCstaReqPendingData pendingData{};
                const sCstaInfoData info = dynamic_cast<UceCallEvent&>(*pendingInfo).data_as<sCstaInfoData>();
                std::memcpy(&pendingData, info.m_data, sizeof pendingData);
                EXPECT_EQ(pendingData.m_pending, 1);
                EXPECT_EQ(pendingData.m_requestType, c.pendingRequest);
                EXPECT_EQ(pendingData.m_toOnd, toOns ? 0 : 1);
            }
            else
            {
                EXPECT_EQ(side.m_flags2 & (CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND), 0u);
                EXPECT_EQ(side.m_flags & CSTA_HANDOVER_TO_ONS, 0u);
                EXPECT_FALSE(UceRWcontext->checkStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION));
                EXPECT_EQ(infos, c.unsent ? 2 : 0) << "begin and end only when the request was tried";
                if (c.unsent || c.boundElsewhere)
                {
                    EXPECT_NE(boundOns("2003"), "2001") << "no binding left to the user's number";
                }
            }
            UceRWcontext->setSelectedDn("", 0);
            side.m_flags = 0;
            side.m_flags2 = 0;
            svc_data->m_side[1].m_flags2 = 0;
            UceRWcontext->clearStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION);
        });
        if (c.nightBell)
            SDAL::sdalRemoveServiceAssigned("2003", 0, 161);
        SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("2003");
        if (!boundOnd.empty())
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(boundOnd.c_str());
        if (c.refusal)
        {
            expectRefused(c.refusal, c.category, c.request);
            sUceReceived none;
            EXPECT_FALSE(s_engine->takeOwnSent(none)) << "no blind-transfer request";
        }
        else
        {
            sUceMWCInfo info;
            ASSERT_TRUE(takeRequest(info));
            const sMwciBlindTransferReq& request = info.m_mwciSpeData.m_blindTransferReq;
            EXPECT_EQ(info.m_multiWayCallInfoType, UCE_MWCI_BLIND_TRANSFER_REQ);
            EXPECT_EQ(request.m_transferType, 4);
            EXPECT_EQ(text(request.m_destination), c.destination);
            EXPECT_EQ(request.m_autoAnswer, c.autoAnswer);
            EXPECT_EQ(request.m_useCalledPartySubaddress, 0) << "the request names no contact";
            EXPECT_TRUE(request.m_transferringOnd.isNull()) << "D1's dialable device is not sent";
            EXPECT_EQ(info.m_existingMsgParametersExt2 & (1ull << 32), 0u) << "no user data";
            if (std::string(c.ond) == c.ons)
            {
                EXPECT_EQ(request.m_destination.m_addressType, UCE_ADDRESS_TYPE_E164);
                EXPECT_EQ(ownDevice(request.m_destination), 1) << "the user's own number";
                EXPECT_TRUE(request.m_transferredToOnd.isNull());
            }
            else
            {
                EXPECT_EQ(CstaOndText(request.m_transferredToOnd), c.ond);
            }
            expectNoResponse();
        }
        drain();
    }
    ASSERT_NO_FATAL_FAILURE(handoverUser(false));
}

// A silent handover in Established runs as a single-step transfer to the
// handover's target: the target checked as a seamless handover's, the
// handover indication set, D2's context told (with the request and whether
// the target is one of the user's devices), the hold asked for, no answer
// yet. A hold that cannot be asked for refuses it "generic", tells D2's
// context it ended and takes back the marks and the device's binding.
TEST_F(CstaSingleStepTransferTest, SilentHandoverInEstablished)
{
    const struct
    {
        const char* name;
        int32_t request;
        bool holdRefused;
        int32_t pendingRequest;
    } cases[] = {
        {"silent handover to a device", CSTA_REQ_SILENT_HANDOVER, false, CSTA_REQ_SILENT_HANDOVER},
        {"automatic, the device may not answer so", CSTA_REQ_SILENT_HANDOVER_AUTO, false, CSTA_REQ_SILENT_HANDOVER},
        {"the hold cannot be asked for", CSTA_REQ_SILENT_HANDOVER, true, CSTA_REQ_SILENT_HANDOVER},
    };
    ASSERT_NO_FATAL_FAILURE(handoverUser(true));
    uint32_t id = 0xa00;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_tpcc->refuse = c.holdRefused;
        std::string boundOnd;
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_calledParty.setE164Address("2002");
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            current(c.request, ++id);
            UceRWcontext->setSelectedDn("2001", 0);
            transfer(CSTA_SEND_EVT_FROM_BLOCKING_CTX, 1);
            svc_data->m_side[1].m_flags2 = 0;
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_localParty = CSTA_A_PARTY;
            side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
            side.m_device[CSTA_B_PARTY].deviceID.setDn("2002");
            side.m_device[CSTA_NETWORK_INTERFACE_DN].init();
            side.m_remoteAddr.setOnsOnd("2001", "2003");
            const size_t before = raisedIds(d).size();
            EXPECT_EQ(CstaEstablishedRequest(e, d), CSTA_NO_STATE_CHANGE);
            char fqnOrUri[129] = {};
            side.m_device[CSTA_TRANSFERRED_TO].OND.getFQNorURI(fqnOrUri, sizeof fqnOrUri);
            boundOnd = fqnOrUri;
            // The queue's two newest events: the request-pending begin, then
            // its end or the hold.
            const std::unique_ptr<UceEvent> second = takeRaised(d, before + 1);
            const std::unique_ptr<UceEvent> first = takeRaised(d, before);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            const auto pendingOf = [](UceEvent& ev) {
                sCstaReqPendingData pendingData{};
                const sCstaInfoData info = dynamic_cast<UceCallEvent&>(ev).data_as<sCstaInfoData>();
                std::memcpy(&pendingData, info.m_data, sizeof pendingData);
                return pendingData;
            };
            ASSERT_EQ(first->get_event_id(), EvUCECstaInfo);
            EXPECT_EQ(pendingOf(*first).m_pending, 1);
            EXPECT_EQ(pendingOf(*first).m_requestType, c.pendingRequest);
            EXPECT_EQ(pendingOf(*first).m_toOnd, 1);
            if (c.holdRefused)
            {
                ASSERT_EQ(second->get_event_id(), EvUCECstaInfo);
                EXPECT_EQ(pendingOf(*second).m_pending, 0) << "ended";
                EXPECT_EQ(side.m_flags, CSTA_SEND_EVT_FROM_BLOCKING_CTX) << "the marks as before";
                EXPECT_EQ(side.m_flags2 & CSTA2_HANDOVER_TO_OND, 0u);
                EXPECT_FALSE(UceRWcontext->checkStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION));
                EXPECT_EQ(side.m_request, c.request);
                EXPECT_TRUE(boundOns(fqnOrUri).empty()) << "the device's binding removed";
            }
            else
            {
                EXPECT_EQ(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_SEND_EVT_FROM_BLOCKING_CTX),
                          CSTA_SINGLESTEPTRANSFER);
                EXPECT_EQ(side.m_flags & CSTA_SST_NOT_CLEARED, 0u);
                EXPECT_FALSE(UceRWcontext->checkStatusIndication(UCE_IND_CSTA_SST_PENDING));
                EXPECT_TRUE(UceRWcontext->checkStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION));
                EXPECT_TRUE(side.m_flags2 & CSTA2_HANDOVER_TO_OND);
                EXPECT_EQ(side.m_currentCstaCause, 19);
                EXPECT_EQ(side.m_request, c.pendingRequest);
                EXPECT_EQ(boundOns(fqnOrUri), "2001");
                ASSERT_EQ(second->get_event_id(), EvUCETpccReq);
                EXPECT_EQ(dynamic_cast<UceCallEvent&>(*second).data_as<sCstaTpccRequest>().m_kind, UCE_TPCC_HOLD_SST);
                CstaStopTimer();
                d->stop_service(UCE_TPCC_MODEL_ID);  // the next case's hold starts it again
            }
            UceRWcontext->setSelectedDn("", 0);
            side.m_flags = 0;
            side.m_flags2 = 0;
            svc_data->m_side[1].m_flags2 = 0;
            UceRWcontext->clearStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION);
        });
        s_tpcc->refuse = false;
        if (!boundOnd.empty())
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry(boundOnd.c_str());
        if (c.holdRefused)
            expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, c.request);
        expectNoResponse();
        drain();
    }
    ASSERT_NO_FATAL_FAILURE(handoverUser(false));
}

// The call-transfer service's reports of a seamless handover in each
// connected state: the set-up names the second call (always taken) and
// answers D1's request (cause 19), or refuses it without a second call;
// D2's side answers nothing. A failure, on D1 only, tells D2's context the
// request has ended and reports SERVICECOMPLETIONFAILURE with the mapped
// cause, the handover's marks and binding gone. A denial refuses the
// request and ends the handover, unless it answers a foreign blind transfer
// refused meanwhile. Without a running handover the report is the state's
// own (nothing of this).
TEST_F(CstaSingleStepTransferTest, SeamlessHandoverCallTransferReports)
{
    const struct
    {
        const char* name;
        int32_t state;
        int32_t side;
        int32_t transferringSide;
        int32_t action;
        int32_t partner;  // first name byte of the reported second call, 0 none
        int32_t known;    // of the side's known second call, 0 none
        uint64_t flags2;
        const char* refusal;
        std::vector<sEv> events;
        int32_t pendingEnds;  // request-pending end raised
        bool ends;            // the handover's marks and binding gone
        int32_t partnerAfter;
    } cases[] = {
        {"set-up, D1 Established", CSTA_ESTABLISHED, 0, 0, CT_ACTION_BLIND_TRANSFER_SETUP, 0x63, 0x61, 0, nullptr, {}, 0,
         false, 0x63},
        {"set-up, D1 Held", CSTA_HELD, 0, 0, CT_ACTION_BLIND_TRANSFER_SETUP, 0x63, 0, 0, nullptr, {}, 0, false, 0x63},
        {"set-up, D1 Holding", CSTA_HOLDING, 1, 1, CT_ACTION_BLIND_TRANSFER_SETUP, 0x63, 0, 0, nullptr, {}, 0, false,
         0x63},
        {"set-up without a second call", CSTA_ESTABLISHED, 0, 0, CT_ACTION_BLIND_TRANSFER_SETUP, 0, 0, 0,
         "privilegeViolationSpecifiedDevice", {}, 0, false, 0},
        {"set-up on D2's side", CSTA_ESTABLISHED, 1, 0, CT_ACTION_BLIND_TRANSFER_SETUP, 0x63, 0, 0, nullptr, {}, 0, false,
         0x63},
        {"failure, D1 Established", CSTA_ESTABLISHED, 0, 0, CT_ACTION_BLIND_TRANSFER_FAIL, 0x63, 0, 0, nullptr,
         {{CSTA_EVENT_SERVICECOMPLETIONFAILURE, 50, CSTA_STATE_CONNECTED}}, 1, true, 0x63},
        {"failure keeps the known second call", CSTA_HELD, 0, 0, CT_ACTION_BLIND_TRANSFER_FAIL, 0x63, 0x61, 0, nullptr,
         {{CSTA_EVENT_SERVICECOMPLETIONFAILURE, 50, CSTA_STATE_CONNECTED}}, 1, true, 0x61},
        {"failure on D2's side", CSTA_ESTABLISHED, 1, 0, CT_ACTION_BLIND_TRANSFER_FAIL, 0x63, 0, 0, nullptr, {}, 0, false,
         0},
        {"denial on D1", CSTA_ESTABLISHED, 0, 0, CT_ACTION_BLIND_TRANSFER_DENIED, 0, 0, 0,
         "requestIncompatibleWithConnection", {}, 1, true, 0},
        {"denial on D2's side", CSTA_HOLDING, 1, 0, CT_ACTION_BLIND_TRANSFER_DENIED, 0, 0, 0,
         "requestIncompatibleWithConnection", {}, 0, true, 0},
        {"denial of a foreign blind transfer", CSTA_ESTABLISHED, 0, 0, CT_ACTION_BLIND_TRANSFER_DENIED, 0, 0,
         CSTA2_SEAMLESS_HANDOVER_DENY_BT, nullptr, {}, 0, false, 0},
    };
    uint32_t id = 0xb00;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, c.state, [&](UceEvent* e, UceDistributor* d) {
            cMsgPubDn ons;
            ons.setDn("3000");
            ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL("5558600", ons, nullptr));
            transfer(0, c.transferringSide, 0, CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND | c.flags2);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_partnerContext = c.known ? contextOf(static_cast<uint8_t>(c.known)) : sCommonContextId{};
            sCstaDeviceInfo& target = side.m_device[CSTA_TRANSFERRED_TO];
            target.deviceID.setDn("3000");
            std::strcpy(target.OND.m_address, "5558600");
            g_pCstaSvcCommonCtx->m_bundlingState = CSTA_BUNDLING_OFF;
            pending(CSTA_REQ_SEAMLESS_HANDOVER, ++id);
            // Release reason 37 (do not disturb) whatever the cause value.
            cstaInfo(e, CSTAINFO_TYPE_CALL_TRANSFER, {{8, c.action}, {12, 17}, {16, 37}, {20, c.partner}});
            const size_t before = raisedIds(d).size();
            const int next = c.state == CSTA_HELD      ? CstaHeldCstaInfo(e, d)
                             : c.state == CSTA_HOLDING ? (c.side == 0 ? CstaAHoldingCstaInfo(e, d)
                                                                      : CstaBHoldingCstaInfo(e, d))
                             : c.side == 0             ? CstaAEstablishedCstaInfo(e, d)
                                                       : CstaBEstablishedCstaInfo(e, d);
            EXPECT_EQ(next, CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(side.m_partnerContext.contextName[0], c.partnerAfter);
            EXPECT_EQ((side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) == 0, c.ends);
            EXPECT_EQ(boundOns("5558600").empty(), c.ends) << "the binding goes with the handover";
            if (c.pendingEnds)
            {
                const std::unique_ptr<UceEvent> end = takeRaised(d, before);
                ASSERT_NE(end, nullptr);
                ASSERT_EQ(end->get_event_id(), EvUCECstaInfo);
                sCstaReqPendingData pendingData{};
                const sCstaInfoData info = dynamic_cast<UceCallEvent&>(*end).data_as<sCstaInfoData>();
                std::memcpy(&pendingData, info.m_data, sizeof pendingData);
                EXPECT_EQ(pendingData.m_pending, 0);
                EXPECT_EQ(pendingData.m_requestType, CSTA_REQ_SEAMLESS_HANDOVER);
            }
            else
            {
                EXPECT_EQ(takeRaised(d, before), nullptr) << "nothing raised";
            }
            SSAL::SsalOneNumberSvcModifier::removeOneNumberSvcEntry("5558600");
            side.m_flags2 = 0;
            side.m_request = CSTA_REQ_INIT;
        });
        if (c.refusal)
            expectRefused(c.refusal, CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_SEAMLESS_HANDOVER);
        else if (c.action == CT_ACTION_BLIND_TRANSFER_SETUP && c.side == c.transferringSide)
            expectAccepted(19);
        expectEvents(c.events);
        expectNoResponse();
    }
}

// The failure's cause: the handover's own table from the release reason and
// the cause value, the congestion mark first.
TEST_F(CstaSingleStepTransferTest, SeamlessHandoverFailureCause)
{
    const struct
    {
        int32_t cause;
        int32_t reason;
        uint8_t congestion;
        int32_t want;
    } cases[] = {
        {31, 56, 1, 67}, {31, 0, 0, 16}, {0, 56, 0, 56}, {17, 55, 0, 42}, {102, 54, 0, 69}, {17, 54, 0, 21},
        {17, 37, 0, 50}, {0, 37, 0, 50}, {17, 20, 0, 15}, {102, 20, 0, 21}, {17, 0, 0, 15}, {102, 0, 0, 69},
        {65, 0, 0, 74},  {47, 0, 0, 25}, {16, 0, 0, 16},
    };
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.cause) + "/" + std::to_string(c.reason));
            sCstaCallTransferData data{};
            data.m_ctAction = CT_ACTION_BLIND_TRANSFER_FAIL;
            data.m_causeValue = c.cause;
            data.m_releaseReason = c.reason;
            data.m_congestionIndicator = c.congestion;
            side.m_currentCstaCause = 0;
            EXPECT_EQ(CstaInfoBTFailSetSCFCause(&data), CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(side.m_currentCstaCause, c.want);
        }
        side.m_currentCstaCause = 7;
        EXPECT_EQ(CstaInfoBTFailSetSCFCause(nullptr), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(side.m_currentCstaCause, 7) << "no data, no change";
    });
}

// The application cancels a seamless handover at the second call's idle B
// side: the cancel goes to the call's A side (as multi-way call information
// for the incoming half call) and the request is answered (cause 2); once
// the TRANSFERRED event went out, or on a side that is not the second call
// of a seamless handover, it is refused and nothing is raised.
TEST_F(CstaSingleStepTransferTest, CancelOfASeamlessHandoverAtTheSecondCall)
{
    const struct
    {
        const char* name;
        uint64_t flags;
        uint64_t flags2;
        bool accepted;
    } cases[] = {
        {"second call of a handover", CSTA_SECOND_CALL, CSTA2_SEAMLESS_HANDOVER, true},
        {"TRANSFERRED already sent", CSTA_SECOND_CALL | CSTA_TRANSFERRED_EVENT_SENT, CSTA2_SEAMLESS_HANDOVER, false},
        {"not the second call", 0, CSTA2_SEAMLESS_HANDOVER, false},
        {"no handover", CSTA_SECOND_CALL, 0, false},
    };
    uint32_t id = 0xc00;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_IDLE, [&](UceEvent* e, UceDistributor* d) {
            current(CSTA_REQ_CANCEL_SEAMLESS_HANDOVER, ++id);
            transfer(c.flags, 0, 0, c.flags2);
            const size_t before = raisedIds(d).size();
            EXPECT_EQ(CstaBIdleRequest(e, d), CSTA_NO_STATE_CHANGE);
            const std::unique_ptr<UceEvent> cancel = takeRaised(d, before);
            ASSERT_EQ(cancel != nullptr, c.accepted);
            if (cancel)
            {
                EXPECT_EQ(cancel->get_event_id(), EvUCEMWCInfoB);
                EXPECT_EQ(cancel->get_owner_model_id(), 1) << "the incoming half call, the A side";
                auto* call = dynamic_cast<UceCallEvent*>(cancel.get());
                ASSERT_NE(call, nullptr);
                EXPECT_EQ(call->data_as<sUceMWCInfo>().m_multiWayCallInfoType, UCE_MWCI_CANCEL_HANDOVER);
            }
            g_pCstaSvcCtx->m_flags = 0;
            g_pCstaSvcCtx->m_flags2 = 0;
        });
        if (c.accepted)
            expectAccepted(2);
        else
            expectRefused("requestIncompatibleWithConnection", CSTA_RESULT_OPERATION_ERRORS,
                          CSTA_REQ_CANCEL_SEAMLESS_HANDOVER);
        expectNoResponse();
    }
}

// A consultation transfer's destination translated in the first call as
// D1 dials it: the translated number becomes the transferred-to and the
// original called device (an unregistered subscriber translates too); a
// destination that does not translate leaves the transferred-to and new
// destination roles cleared and the original called device as it was (0).
TEST_F(CstaSingleStepTransferTest, ConsultationTransferDestination)
{
    const struct
    {
        const char* destination;
        int result;
        const char* target;  // "" the roles cleared
    } cases[] = {
        {"2003", 1, "2003"},
        {"2004", 1, "2004"},
        {"7777777", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.destination);
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor*) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_calledParty.setE164Address("2002");
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            transfer(0, 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.setDn("2001");
            EXPECT_EQ(CstaCTReqTranslateDestDn1stCtx(c.destination), c.result);
            EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn()), c.target);
            EXPECT_EQ(side.m_device[CSTA_TRANSFERRED_TO].infoAvailability, c.target[0] ? 1 : 0);
            EXPECT_EQ(side.m_device[CSTA_NEW_DESTINATION].infoAvailability, 0) << "cleared";
            EXPECT_EQ(std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn()), c.target[0] ? c.target : "203")
                << "the original called device only from a translated destination";
        });
    }
}
