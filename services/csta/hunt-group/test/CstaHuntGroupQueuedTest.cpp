// A call waiting in a hunt group's queue, inside a call of the in-process
// engine: an application's deflect of the queued call goes to the hunt-group
// process (a fake registered as "MLHG") as one dequeue request, and a
// refused deflect sends nothing and keeps what it did before the refusal;
// the deflect that waits for a transfer's media renegotiation; the holding-
// queued state's requests and hunt-group information.
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include "CstaHuntGroupHoldingQueued.h"
#include "DalDb.h"
#include "CstaCallData.h"
#include "CstaHuntGroupQueued.h"
#include "CstaHuntGroupQueuedInfo.h"
#include "CstaHuntGroupWaitRequestComplete.h"
#include "CstaInCallFixture.h"
#include "CstaMlhgDeflect.h"
#include "CstaOnsTable.h"
#include "CstaServiceRequests.h"
#include "CstaTimers.h"
#include "CtSvc.h"
#include "CstaYrvo.h"
#include "MlhgCsta.h"
#include "MlhgDequeue.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "VytTestDirs.h"
#include <sqlite3.h>
#include "UceInfoRequest.h"
#include "UscCDR.h"

namespace
{
constexpr const char* kPilot = "3000";
constexpr const char* kAgent = "3101";           // registered SIP endpoint, profile 77
constexpr const char* kUnregAgent = "3102";      // needs a registration, has none; a hunt-group member
constexpr const char* kUnregOther = "3104";      // needs a registration, has none; no member
constexpr const char* kService = "3301";         // a service destination
constexpr const char* kIntercept = "3401";       // an intercept
constexpr const char* kOnsUser = "3101";         // a one-number-service user (the queued B party)
constexpr const char* kOnsDevice = "3105";       // one of the user's devices
constexpr int32_t kPilotProfile = 500;

std::unique_ptr<sCstaInfoData> hunt(int32_t action, const char* destination)
{
    auto info = std::make_unique<sCstaInfoData>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_CstaInfoType = CSTAINFO_TYPE_MLHG;
    sCstaMLHGData data{};
    data.m_pilotDn.setDn(kPilot);
    std::strncpy(data.m_newDestination, destination, sizeof data.m_newDestination - 1);
    data.m_MLHGAction = action;
    std::memcpy(info->m_data, &data, sizeof data);
    return info;
}

class CstaHuntGroupQueuedTest : public cCstaInCallFixture
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(startEngine(
            "cstahgq_", "endpoint 1 8 auth=1 public=2001 sub=2001\nalias 2001 1\n"
                        "endpoint 11 8 profile=77\nalias 3101 11\n"
                        "endpoint 12 8 attrs=0x1000\nalias 3102 12\n"
                                                "endpoint 14 8 attrs=0x1000\nalias 3104 14\n"
                        "endpoint 15 8\nalias 3105 15\n"
                        "code 0 33 service 40 4 4\ncode 0 34 intercept 5 4 4\n"));
        ASSERT_EQ(RSS::rssSeedSubscriber(kPilotProfile, kPilot), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(501, kUnregAgent), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(502, kUnregOther), RSS::RSS_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup(kPilot, 1), 0);
        ASSERT_EQ(MLHG::mlhgSeedMember(kPilot, kUnregAgent, false), 0);
        s_mlhg = new cCstaFakeCtigate(CSTA_FAKE_CTIGATE, "MLHG");
        ASSERT_TRUE(s_mlhg->ready());
        // The engine's call-detail records in a file of the suite.
        s_cdrFile = vyttest::makeTempDirForProcess("cstahgqcdr_") + "/cdr.db";
        ::setenv("CDR_DB_FILE", s_cdrFile.c_str(), 1);
        ASSERT_TRUE(CDRClient.initialize(false));
    }
    static void TearDownTestSuite()
    {
        CDRClient.terminate();
        ::unsetenv("CDR_DB_FILE");
        delete s_mlhg;
        s_mlhg = nullptr;
        cCstaInCallFixture::TearDownTestSuite();
    }
    void SetUp() override
    {
        cCstaInCallFixture::SetUp();
        sUceReceived stale;
        while (s_mlhg->receiveSent(stale))
            ;
    }

    // A queued B side: the hunt group's pilot as routing device, the hunt
    // group as called party, the request's destination, a buffered SETUP
    // calling the pilot and a fresh call-detail record.
    static void queued(const std::string& destination, uint64_t flags = 0)
    {
        transfer(flags, 0);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_device[CSTA_ROUTING_DEVICE].deviceID.setDn(kPilot);
        side.m_device[CSTA_B_PARTY].deviceID.setDn(kPilot);
        side.m_device[CSTA_A_PARTY].deviceID.setDn("2001");
        side.m_remoteAddr.setDest(destination);
        // The context owns its buffered SETUP (freed with the call).
        cUceSetup* buffered = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(buffered) != 0 || buffered == nullptr)
        {
            buffered = static_cast<cUceSetup*>(std::malloc(sizeof(cUceSetup)));
            ASSERT_NE(buffered, nullptr);
            new (buffered) cUceSetup();
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(buffered)), 0);
        }
        *buffered = cUceSetup();
        s_setup = buffered;
        s_setup->m_calledParty.set(std::string(kPilot));
        s_setup->m_bDoNotForward = 1;
        s_setup->m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
        UceRWcontext->getCDR().clearCDR();
        UceRWcontext->getCDR().setPerCallFeatureExt(CALL_TO_MLHG_PC_FEATURE_EXT);
        UceRWcontext->resetInitiatedViaFwd();
    }
    // The dequeue requests that reached the fake hunt-group process.
    static std::vector<cUceInfoRequest> dequeues()
    {
        std::vector<cUceInfoRequest> out;
        sUceReceived got;
        while (s_mlhg->receiveSent(got))
        {
            EXPECT_EQ(got.platformType, static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL));
            EXPECT_EQ(got.body.size(), cUceInfoRequest::kFixedLength);
            cUceInfoRequest msg;
            std::memcpy(static_cast<void*>(&msg), got.body.data(), std::min(got.body.size(), sizeof msg));
            out.push_back(msg);
        }
        return out;
    }
    static std::string called(const cUceSetup& setup)
    {
        char text[130] = {};
        setup.m_calledParty.get(text, sizeof text);
        return text;
    }

    // The intermediate records stored so far: attempt, complete, destination
    // party and global call id sequence of each.
    struct sCdrRow
    {
        int attempt;
        int complete;
        std::string dest;
        int gidSeq;
    };
    static std::vector<sCdrRow> intermediateRecords()
    {
        std::vector<sCdrRow> out;
        CDRClient.flush();  // the records sent so far are written
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(s_cdrFile.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT attempt, complete, record, gid_seq FROM usc_cdr WHERE kind = "
                                         "'intermediate' ORDER BY id",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        while (st && sqlite3_step(st) == SQLITE_ROW)
        {
            UscCDR record;
            if (sqlite3_column_bytes(st, 2) == static_cast<int>(sizeof record))
                std::memcpy(static_cast<void*>(&record), sqlite3_column_blob(st, 2), sizeof record);
            out.push_back({sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), record.getDestinationPrtyDN(),
                           sqlite3_column_int(st, 3)});
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    static inline std::string s_cdrFile;
    static inline cCstaFakeCtigate* s_mlhg = nullptr;
    static inline cUceSetup* s_setup = nullptr;
};

// A deflect's destination decides what the dequeue request names: a SIP
// endpoint its profile and endpoint id (kind 2), a service destination its
// subindex (kind 1, the side alone marked deflected between hunt groups), an
// unregistered subscriber outside the groups its subscriber index (kind 2).
// (Every endpoint route of this node's translation is a SIP route.) Exactly one
// request goes out; the SETUP then calls the destination with the hunt
// group as charge number, forwarding allowed and the display gone, and the
// call record is marked forwarded by the hunt group and deflected.
TEST_F(CstaHuntGroupQueuedTest, DeflectOfAQueuedCallSendsOneDequeueRequest)
{
    struct sCase
    {
        const char* dest;
        int32_t index;
        int32_t endpoint;
        int32_t kind;
        uint64_t sideFlags;
    } cases[] = {
        {kAgent, 77, 11, CSTA_DEQUEUE_DEST_SUBSCRIBER, 0},
        {kService, 0, 0, CSTA_DEQUEUE_DEST_SERVICE, CSTA_DEFLECT_MLHG_TO_MLHG},
        {kUnregOther, 502, 0, CSTA_DEQUEUE_DEST_SUBSCRIBER, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.dest);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(c.dest, CSTA_FORWARD_IN_PROGRESS | CSTA_DEFLECT);
            svc_data->m_side[0].m_flags = CSTA_DEFLECT;
            EXPECT_EQ(CstaRequestDeflectOfQueuedCalls(e, d), CSTA_DEFLECT_Q_SENT);
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            EXPECT_EQ(side.m_flags, c.sideFlags) << "forwarding and deflect marks cleared";
            EXPECT_EQ(svc_data->m_side[0].m_flags, 0u);
            EXPECT_EQ(std::string(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn()), c.dest);
            EXPECT_EQ(called(*s_setup), c.dest);
            EXPECT_EQ(std::string(s_setup->m_chargeNum.getDn()), kPilot);
            EXPECT_TRUE(s_setup->m_existingMsgParameters & UCE_MSGPARAM_CHARGE_NUMBER);
            EXPECT_FALSE(s_setup->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            EXPECT_EQ(s_setup->m_bDoNotForward, 0);
            const UscCDR& cdr = UceRWcontext->getCDR();
            EXPECT_EQ(cdr.getPerCallFeature(), USC_PC_FEATURE_CALL_FORWARD);
            EXPECT_EQ(std::string(cdr.getForwardDN()), kPilot);
            EXPECT_EQ(cdr.getCallEventIndicators(), USC_CSTA_DEFLECT_CALL_EVENT);
            EXPECT_TRUE(UceRWcontext->isInitiatedViaFwd());
        });
        const auto got = dequeues();
        ASSERT_EQ(got.size(), 1u);
        const cUceInfoRequest& m = got[0];
        EXPECT_EQ(m.m_messageId, UCE_MSGTYPE_INFO_REQUEST);
        EXPECT_EQ(m.m_callSide, 1);
        EXPECT_EQ(m.m_msgClass, CSTA_B_MODEL_ID);
        EXPECT_EQ(m.m_InfoType, 0);
        EXPECT_EQ(m.m_sourceContext.contextName[0], m_ctx.contextName[0]);
        const sUceInfoMlhgDequeue& body = m.m_data.m_mlhgDequeue;
        EXPECT_EQ(body.m_pilotProfileId, kPilotProfile);
        EXPECT_EQ(body.m_destIndex, c.index);
        EXPECT_EQ(body.m_destEndpointId, c.endpoint);
        EXPECT_EQ(body.m_destKind, c.kind);
        EXPECT_EQ(body.m_value104, 11);
    }
}

// Every refused deflect answers with its code and sends nothing to the hunt
// group; what the steps before the refusal did stays. A refusal before the
// translation leaves the call as it was; a refusal after it (no translation,
// the calling party, an intercept route, an unregistered agent without one-
// number service) keeps the routing destination the translation recorded.
// The SETUP, the call record, the forwarding mark and the deflect flags are
// only changed once the dequeue request is built, so they stay as they were.
TEST_F(CstaHuntGroupQueuedTest, RefusedDeflectKeepsWhatItDidBeforeTheRefusal)
{
    const std::string longPilot(42, '7');
    struct sCase
    {
        const char* name;
        std::string dest;
        std::string pilot;
        int rc;
        const char* routingDest;  // nullptr: the CSTA record as it was
    } cases[] = {
        {"no destination", "", kPilot, CSTA_DEFLECT_Q_REFUSED, nullptr},
        {"pilot key too long", kAgent, "", CSTA_DEFLECT_Q_KEY_TOO_LONG, nullptr},
        {"pilot unknown", kAgent, "3999", CSTA_DEFLECT_Q_NOT_TRANSLATED, nullptr},
        {"untranslatable", "999999", kPilot, CSTA_DEFLECT_Q_NOT_TRANSLATED, "999999"},
        {"the calling party", "2001", kPilot, CSTA_DEFLECT_Q_REFUSED, "2001"},
        {"an intercept route", kIntercept, kPilot, CSTA_DEFLECT_Q_NOT_TRANSLATED, kIntercept},
        {"unregistered agent without one-number service", kUnregAgent, kPilot, CSTA_DEFLECT_Q_REFUSED, kUnregAgent},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(c.dest, CSTA_FORWARD_IN_PROGRESS | CSTA_DEFLECT);
            sCstaDeviceInfo& pilot = g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEVICE];
            if (c.pilot.empty())
            {
                // A pilot known by a one-number device of 42 characters.
                pilot.OND.m_isUri = 1;
                std::memcpy(pilot.OND.m_address, longPilot.data(), sizeof pilot.OND.m_address);
                std::memcpy(pilot.OND.m_uriRest, longPilot.data(), longPilot.size() - sizeof pilot.OND.m_address);
            }
            else
                pilot.deviceID.setDn(c.pilot);
            const auto record = std::make_unique<sCstaPcSpecificData>(*svc_data);
            const auto setup = std::make_unique<cUceSetup>(*s_setup);
            const UscCDR cdr = UceRWcontext->getCDR();
            EXPECT_EQ(CstaRequestDeflectOfQueuedCalls(e, d), c.rc);
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            if (c.routingDest == nullptr)
                EXPECT_EQ(std::memcmp(static_cast<const void*>(record.get()), svc_data, sizeof *svc_data), 0)
                    << "CSTA record";
            else
                EXPECT_EQ(std::string(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn()), c.routingDest);
            EXPECT_EQ(side.m_flags & (CSTA_FORWARD_IN_PROGRESS | CSTA_DEFLECT), CSTA_FORWARD_IN_PROGRESS | CSTA_DEFLECT);
            EXPECT_EQ(std::memcmp(static_cast<const void*>(setup.get()), s_setup, sizeof *s_setup), 0) << "SETUP";
            EXPECT_EQ(std::memcmp(static_cast<const void*>(&cdr), &UceRWcontext->getCDR(), sizeof cdr), 0) << "call record";
            EXPECT_FALSE(UceRWcontext->isInitiatedViaFwd());
        });
        EXPECT_TRUE(dequeues().empty());
    }
}

// The queued B side's requests: a deflect is answered after its dequeue went
// out (cause 30, the side stays queued; DEFLECT clears the no-re-offer mark,
// DEFLECT_NO_REOFFER sets it, the auto-answer deflect keeps it), a refused
// one "generic" — in the holding-queued state "resourceOutOfService" for an
// unregistered one-number device; while a transfer's media is renegotiated
// the deflect waits unanswered in WaitRequestComplete; CLEARCONNECTION
// releases (cause 3); anything else is refused.
TEST_F(CstaHuntGroupQueuedTest, QueuedBSideRequests)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t request;
        std::string dest;
        uint64_t flags;
        uint8_t reOfferBefore;
        int next;
        uint8_t reOfferAfter;
        int32_t accepted;           // cause of the positive response, -1 none
        const char* refused;        // text of the negative response
        size_t dequeues;
    } cases[] = {
        {"deflect", CSTA_HUNT_GROUP_QUEUED, CSTA_REQ_DEFLECT, kAgent, 0, 1, -1, 0, 30, nullptr, 1},
        {"no re-offer", CSTA_HUNT_GROUP_QUEUED, CSTA_REQ_DEFLECT_NO_REOFFER, kAgent, 0, 0, -1, 1, 30, nullptr, 1},
        {"auto answer keeps the mark", CSTA_HUNT_GROUP_QUEUED, CSTA_REQ_DEFLECT_AUTO_ANSWER, kAgent, 0, 1, -1, 1, 30,
         nullptr, 1},
        {"refused", CSTA_HUNT_GROUP_QUEUED, CSTA_REQ_DEFLECT_NO_REOFFER, "999999", 0, 0, -1, 1, -1, "generic", 0},
        {"waits for the transfer's media", CSTA_HUNT_GROUP_QUEUED, CSTA_REQ_DEFLECT, kAgent,
         CSTA_WAIT_CT_MEDIA_COMPLETE, 1, CSTA_B_WAIT_REQUEST_COMPLETE, 0, -1, nullptr, 0},
        {"holding: waits too", CSTA_HOLDING_QUEUED, CSTA_REQ_DEFLECT, kAgent, CSTA_WAIT_CT_MEDIA_COMPLETE, 1,
         CSTA_B_WAIT_REQUEST_COMPLETE, 0, -1, nullptr, 0},
        {"holding: deflect", CSTA_HOLDING_QUEUED, CSTA_REQ_DEFLECT, kAgent, 0, 1, -1, 0, 30, nullptr, 1},
        {"holding: refused", CSTA_HOLDING_QUEUED, CSTA_REQ_DEFLECT, "999999", 0, 1, -1, 0, -1, "generic", 0},
        {"other request", CSTA_HUNT_GROUP_QUEUED, CSTA_REQ_HOLDCALL, kAgent, 0, 1, -1, 1, -1, "generic", 0},
    };
    uint32_t id = 6300;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            queued(c.dest, c.flags);
            g_pCstaSvcCommonCtx->m_no_ReOffer = c.reOfferBefore;
            current(c.request, ++id);
            const int next = c.state == CSTA_HOLDING_QUEUED ? CstaBHoldingQueuedRequest(e, d)
                                                             : CstaBHuntGroupQueuedRequest(e, d);
            EXPECT_EQ(next, c.next);
            EXPECT_EQ(g_pCstaSvcCommonCtx->m_no_ReOffer, c.reOfferAfter);
            if (c.next == CSTA_B_WAIT_REQUEST_COMPLETE)
                CstaStopTimer();
        });
        if (c.accepted >= 0)
            expectAccepted(c.accepted);
        else if (c.refused)
            expectRefused(c.refused, CSTA_RESULT_OPERATION_ERRORS, c.request);
        else
            expectNoResponse();
        EXPECT_EQ(dequeues().size(), c.dequeues);
    }
    // A deflect in ONS form keeps the one-number device it names as the B
    // side's dialable device.
    inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        g_pCstaSvcCtx->m_remoteAddr.setOnsOnd(kAgent, "5557777");
        current(CSTA_REQ_DEFLECT, ++id);
        EXPECT_EQ(CstaBHuntGroupQueuedRequest(e, d), CSTA_NO_STATE_CHANGE);
        char ond[130] = {};
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.get(ond, sizeof ond);
        EXPECT_STREQ(ond, "5557777");
        EXPECT_EQ(called(*s_setup), kAgent) << "the ONS is translated";
        EXPECT_EQ(s_setup->m_chargeNum.getDn(), std::string_view()) << "ONS form: no forwarding charge";
    });
    expectAccepted(30);
    EXPECT_EQ(dequeues().size(), 1u);
    for (const int32_t state : {CSTA_HUNT_GROUP_QUEUED, CSTA_HOLDING_QUEUED})
    {
        inSide(1, state, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent);
            current(CSTA_REQ_CLEARCONNECTION, ++id);
            EXPECT_EQ(CstaBFsm.exe(state, EvUCECstaRequest, e, d), CSTA_RELEASING);
            EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 3);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        expectAccepted(3);
    }
}

// The held-back deflect: the call transfer's request-complete information
// carries out a held-back DEFLECT (one dequeue, cause 30, Queued 25; a
// refused one "generic", still 25, and a deflect between hunt groups drops
// the transfer-to-hunt-group mark); other information and the other deflect
// kinds keep waiting; the time-out leaves the held-back deflect unanswered
// and returns to the state the side came from; CLEARCONNECTION releases, other requests are refused
// "privilegeViolationSpecifiedDevice".
TEST_F(CstaHuntGroupQueuedTest, HeldBackDeflectWaitsForTheTransfer)
{
    struct sCase
    {
        const char* name;
        int32_t request;
        std::string dest;
        int32_t infoType;
        int32_t action;
        uint64_t flags;
        int next;
        int32_t accepted;
        const char* refused;
        size_t dequeues;
        uint64_t flagsAfter;
    } cases[] = {
        {"completed", CSTA_REQ_DEFLECT, kAgent, CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_REQUEST_COMPLETE, 0,
         CSTA_HUNT_GROUP_QUEUED, 30, nullptr, 1, 0},
        {"completed, refused", CSTA_REQ_DEFLECT, "999999", CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_REQUEST_COMPLETE,
         CSTA_DEFLECT_MLHG_TO_MLHG | CSTA_TRANSFER_TO_MLHG, CSTA_HUNT_GROUP_QUEUED, -1, "generic", 0,
         CSTA_DEFLECT_MLHG_TO_MLHG},
        {"other action", CSTA_REQ_DEFLECT, kAgent, CSTAINFO_TYPE_CALL_TRANSFER, CT_ACTION_REQUEST_BLOCKED, 0, -1, -1,
         nullptr, 0, 0},
        {"other information", CSTA_REQ_DEFLECT, kAgent, CSTAINFO_TYPE_MLHG, CT_ACTION_REQUEST_COMPLETE, 0, -1, -1,
         nullptr, 0, 0},
        {"no re-offer waits on", CSTA_REQ_DEFLECT_NO_REOFFER, kAgent, CSTAINFO_TYPE_CALL_TRANSFER,
         CT_ACTION_REQUEST_COMPLETE, 0, -1, -1, nullptr, 0, 0},
    };
    uint32_t id = 6400;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_B_WAIT_REQUEST_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
            queued(c.dest, c.flags);
            pending(c.request, ++id);
            cstaInfo(e, c.infoType, {{8, c.action}});
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_WAIT_REQUEST_COMPLETE, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(g_pCstaSvcCtx->m_flags & ~CSTA_CONSUME, c.flagsAfter);
        });
        if (c.accepted >= 0)
            expectAccepted(c.accepted);
        else if (c.refused)
            expectRefused(c.refused, CSTA_RESULT_OPERATION_ERRORS, c.request);
        else
            expectNoResponse();
        EXPECT_EQ(dequeues().size(), c.dequeues);
    }
    for (const int32_t previous : {CSTA_HUNT_GROUP_QUEUED, CSTA_HOLDING_QUEUED})
    {
        inSide(1, CSTA_B_WAIT_REQUEST_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent);
            pending(CSTA_REQ_DEFLECT, ++id);
            g_pCstaSvcCtx->m_previousState = previous;
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_WAIT_REQUEST_COMPLETE, CSTA_EV_CSTA_TIMEOUT, e, d), previous);
        });
        expectNoResponse();
        EXPECT_EQ(dequeues().size(), 0u);
    }
    inSide(1, CSTA_B_WAIT_REQUEST_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        current(CSTA_REQ_HOLDCALL, ++id);
        EXPECT_EQ(CstaBFsm.exe(CSTA_B_WAIT_REQUEST_COMPLETE, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
    });
    expectRefused("privilegeViolationSpecifiedDevice", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_HOLDCALL);
    inSide(1, CSTA_B_WAIT_REQUEST_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        current(CSTA_REQ_CLEARCONNECTION, ++id);
        EXPECT_EQ(CstaBFsm.exe(CSTA_B_WAIT_REQUEST_COMPLETE, EvUCECstaRequest, e, d), CSTA_RELEASING);
        EXPECT_EQ(g_pCstaSvcCtx->m_deviceType, 3);
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            delete ev;
        UceRWcontext->clearBufferedReleaseMsg();
    });
    expectAccepted(3);
}

// The call-transfer service's own information ends the wait: its "request
// complete" carries out the held-back deflect, any other action of it keeps
// the side waiting.
TEST_F(CstaHuntGroupQueuedTest, TransferServiceInformationEndsTheWait)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        int next;
        size_t dequeues;
    } cases[] = {
        {"request complete", CTSVC::CTSVC_REQUEST_COMPLETE, CSTA_HUNT_GROUP_QUEUED, 1},
        {"blind transfer set up", CTSVC::CTSVC_BLIND_TRANSFER_SETUP, -1, 0},
    };
    uint32_t id = 6500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto message = std::make_unique<cCstaInformation>();
        CTSVC::sCtSvcTransferInfo transfer{};
        transfer.m_action = c.action;
        CTSVC::buildTransferInfo(*message, m_ctx, 1, "uagate11", transfer);
        inSide(1, CSTA_B_WAIT_REQUEST_COMPLETE, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent);
            pending(CSTA_REQ_DEFLECT, ++id);
            g_pCstaSvcCtx->m_previousState = CSTA_HOLDING_QUEUED;
            sCstaInfoData data;
            ASSERT_TRUE(message->getCstaInfoData(data));
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), &data, sizeof data);
            EXPECT_EQ(CstaBFsm.exe(CSTA_B_WAIT_REQUEST_COMPLETE, EvUCECstaInfo, e, d), c.next);
            if (c.next == -1)
                CstaStopTimer();
        });
        if (c.dequeues > 0)
            expectAccepted(30);
        else
            expectNoResponse();
        EXPECT_EQ(dequeues().size(), c.dequeues);
    }
}

// The holding-queued A side: its requests behave as the queued state's, and
// of the hunt group's decisions it follows hunt (mark only), queue and
// manual queue (DELIVERED 27, QUEUED 29, stays 46) and the dequeue to a
// one-number device (Originated, no event).
TEST_F(CstaHuntGroupQueuedTest, HoldingQueuedASide)
{
    struct sCase
    {
        int32_t action;
        int next;
        std::vector<sEv> events;
        uint64_t flags;
    } cases[] = {
        {MLHG_ACTION_HUNT, -1, {}, CSTA_MLHG_CALL},
        {MLHG_ACTION_QUEUE, CSTA_HOLDING_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_CALL},
        {MLHG_ACTION_QUEUE_MANUAL, CSTA_HOLDING_QUEUED,
         {{CSTA_EVENT_DELIVERED, 27, CSTA_STATE_ALERTING}, {CSTA_EVENT_QUEUED, 29, CSTA_STATE_CONNECTED}},
         CSTA_MLHG_CALL},
        {MLHG_ACTION_DEQUEUE_OND, CSTA_A_ORIGINATED, {}, 0},
        {MLHG_ACTION_NIGHTSVC_AUTOMATIC, -1, {}, 0},
        {MLHG_ACTION_DEQUEUE, -1, {}, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.action);
        inSide(0, CSTA_HOLDING_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            const auto info = hunt(c.action, kAgent);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaAFsm.exe(CSTA_HOLDING_QUEUED, EvUCECstaInfo, e, d), c.next);
            // (Sending an event recomputes the hunt-group mark from the call.)
            if (c.events.empty())
            {
                EXPECT_EQ(g_pCstaSvcCtx->m_flags & CSTA_MLHG_CALL, c.flags);
            }
        });
        expectEvents(c.events);
    }
    uint32_t id = 6500;
    struct sRequest
    {
        int32_t request;
        int next;
        int32_t accepted;
    } requests[] = {{CSTA_REQ_DEFLECT, -1, 30}, {CSTA_REQ_HOLDCALL, -1, -1}, {CSTA_REQ_RECONNECTCALL, CSTA_RELEASING, 2},
                    {CSTA_REQ_CLEARCONNECTION, CSTA_RELEASING, 3}};
    for (const sRequest& r : requests)
    {
        SCOPED_TRACE(r.request);
        inSide(0, CSTA_HOLDING_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            current(r.request, ++id);
            EXPECT_EQ(CstaAFsm.exe(CSTA_HOLDING_QUEUED, EvUCECstaRequest, e, d), r.next);
            EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RECONNECT_IN_PROGRESS) != 0, r.request == CSTA_REQ_RECONNECTCALL);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
            UceRWcontext->clearBufferedReleaseMsg();
        });
        if (r.accepted >= 0)
            expectAccepted(r.accepted);
        else
            expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, r.request);
    }
}

// The hunt group's decisions about a queued call on the B side: where the
// side goes, which events it sends, how the call's routing is touched.
TEST_F(CstaHuntGroupQueuedTest, HuntGroupDecisionsOnTheQueuedBSide)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        const char* destination;
        uint64_t flags;
        bool onsForm;
        int next;
        std::vector<sEv> events;
        bool translated;  // translate-digits raised for the associator
    } cases[] = {
        {"dequeue", MLHG_ACTION_DEQUEUE, kAgent, 0, false, CSTA_B_HUNT_GROUP_ROUTING, {}, false},
        {"overflow to a pilot", MLHG_ACTION_QUEUE_OVERFLOW, kPilot, 0, false, CSTA_HUNT_GROUP_REDIRECT, {}, false},
        {"overflow", MLHG_ACTION_QUEUE_OVERFLOW, kAgent, 0, false, CSTA_B_HUNT_GROUP_ROUTING, {}, false},
        {"night service", MLHG_ACTION_NIGHTSVC_MANUAL, kAgent, 0, false, CSTA_B_HUNT_GROUP_ROUTING, {}, false},
        {"dequeue outside", MLHG_ACTION_DEQUEUE_NONMLHG, kAgent, 0, false, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}, true},
        {"outside after a deflect into another group", MLHG_ACTION_DEQUEUE_NONMLHG, kAgent, CSTA_DEFLECT_MLHG_TO_MLHG,
         false, CSTA_B_HUNT_GROUP_ROUTING, {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}, true},
        {"... that went to remote call forwarding", MLHG_ACTION_DEQUEUE_NONMLHG, kAgent,
         CSTA_DEFLECT_MLHG_TO_MLHG | CSTA_DEFLECT_MLHG_TO_RCF, false, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}, true},
        {"outside to a one-number device, the user without the service", MLHG_ACTION_DEQUEUE_NONMLHG, kAgent, 0, true, -1, {}, false},
        {"parallel ring", MLHG_ACTION_DEQUEUE_PARALLEL_RING, kAgent, 0, false, CSTA_B_HUNT_GROUP_ROUTING,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_ALERTING}}, false},
        {"queue", MLHG_ACTION_QUEUE, kAgent, 0, false, -1, {}, false},
        {"re-queue", MLHG_ACTION_REQUEUE, kAgent, 0, false, -1, {}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent, c.flags);
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2099");
            if (c.onsForm)
                g_pCstaSvcCtx->m_remoteAddr.setOnsOnd(kAgent, "5557777");
            UceRWcontext->setCurrentRoute(2);
            UceRWcontext->setRerouteCount(3);
            const auto info = hunt(c.action, c.destination);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d), c.next);
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            if (c.action == MLHG_ACTION_DEQUEUE)
            {
                EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()), kPilot)
                    << "the pilot is the B party";
                EXPECT_EQ(std::string(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), kAgent);
            }
            const std::vector<int32_t> raised = raisedIds(d);
            const bool translate =
                std::find(raised.begin(), raised.end(), static_cast<int32_t>(EvUceTranslateDigits)) != raised.end();
            EXPECT_EQ(translate, c.translated);
            if (c.translated)
            {
                EXPECT_EQ(UceRWcontext->getCurrentRoute(), 0);
                EXPECT_EQ(UceRWcontext->getRerouteCount(), 0);
                EXPECT_TRUE(UceRWcontext->checkStatusIndication3(0x100));
            }
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
        });
        expectEvents(c.events);
    }
}

// An overflow (or manual night service) to a CSTA-monitored number with an
// active inbound-outbound one-number service ends the hunt group's part of
// the B side: DIVERTED (31, null) for the hunt group, the call marked
// forwarded with forwarding type 31 and kept alive for the one-number
// service.
TEST_F(CstaHuntGroupQueuedTest, OverflowToAMonitoredOneNumberUserEndsTheHuntGroupPart)
{
    constexpr const char* kUser = "3201";
    ASSERT_EQ(SDAL::sdalSeedServiceData(kUser, SDAL::SDAL_SVC_CSTA, "1,1,2"), SDAL::SDAL_OK);
    const std::string ons = std::string("3205|") + std::to_string(SDAL::SDAL_ONS_STATUS_ACTIVE) + "|" +
                            std::to_string(SDAL::SDAL_ONS_TYPE_INBOUND_OUTBOUND) + "|0";
    ASSERT_EQ(SDAL::sdalSeedServiceData(kUser, SDAL::SDAL_SVC_ONS_DESK_DEVICE, ons.c_str()), SDAL::SDAL_OK);
    for (const int32_t action : {MLHG_ACTION_QUEUE_OVERFLOW, MLHG_ACTION_NIGHTSVC_MANUAL})
    {
        SCOPED_TRACE(action);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent);
            const auto info = hunt(action, kUser);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            EXPECT_EQ(CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d), CSTA_IDLE);
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            EXPECT_EQ(side.m_forwardType, 31);
            EXPECT_NE(side.m_flags & CSTA_FORWARD_IN_PROGRESS, 0u);
            EXPECT_EQ(side.m_flags2 & (CSTA2_CSTAB_DIVERTED_SENT | CSTA2_DONT_TERMINATE_FOR_ONS),
                      CSTA2_CSTAB_DIVERTED_SENT | CSTA2_DONT_TERMINATE_FOR_ONS);
            EXPECT_EQ(side.m_deviceType, 3);
            EXPECT_EQ(std::string(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), kUser);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
        });
        expectEvents({{CSTA_EVENT_DIVERTED, 31, CSTA_STATE_NULL}});
    }
}

// A dequeue to parallel-ringing agents reports DIVERTED (28, alerting) that
// offers no deflect; a dequeue outside the group names the pilot (the
// routing device) as the call's redirecting party.
TEST_F(CstaHuntGroupQueuedTest, ParallelRingAndOutsideDequeueReports)
{
    inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        const auto info = hunt(MLHG_ACTION_DEQUEUE_PARALLEL_RING, kAgent);
        std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
        EXPECT_EQ(CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d), CSTA_B_HUNT_GROUP_ROUTING);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), kAgent);
    });
    int32_t eventInfo = 0;
    const auto events = takeEvents([&](const cCstaEventElement& ev) { ev.getEventInfo(eventInfo); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, CSTA_EVENT_DIVERTED);
    EXPECT_EQ(events[0].cause, 28);
    EXPECT_EQ(events[0].state, CSTA_STATE_ALERTING);
    EXPECT_EQ(static_cast<uint32_t>(eventInfo) & 0x8000000u, 0x8000000u);

    inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        const auto info = hunt(MLHG_ACTION_DEQUEUE_NONMLHG, kAgent);
        std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
        EXPECT_EQ(CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d), CSTA_IDLE);
        sUceDisplayInfo redirecting;
        redirecting.init();
        ASSERT_EQ(UceRWcontext->getRedirectingParty(redirecting), 1);
        EXPECT_EQ(std::string(redirecting.m_number.m_numInfo.m_number.getDn()), kPilot);
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            delete ev;
    });
    expectEvents({{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}});
}

// An overflow of a queued call whose B party's one-number device is a pilot
// lets go of the B side's associated device when it is a one-number device
// (of a hunt-group agent or not); another kind of device stays.
TEST_F(CstaHuntGroupQueuedTest, OverflowFromAPilotsDeviceLetsGoOfTheCalledOnd)
{
    const struct
    {
        int32_t type;
        bool cleared;
    } cases[] = {{1, true}, {3, true}, {2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent);
            std::strcpy(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].OND.m_address, kPilot);
            sAssociatedDevice device;
            device.init();
            device.m_type = c.type;
            device.m_number.m_numInfo.m_number.setDn("5550001");
            ASSERT_NE(UceRWcontext->setAssociatedDevice(device, 1), 0);
            const auto info = hunt(MLHG_ACTION_QUEUE_OVERFLOW, kAgent);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d);
            sAssociatedDevice after;
            after.init();
            ASSERT_NE(UceRWcontext->getAssociatedDevice(after, 1), 0);
            EXPECT_EQ(after.m_type == c.type, !c.cleared);
            UceRWcontext->clearAssociatedDevice(1);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
        });
        takeEvents();
    }
}

// A dequeue after an application deflected the queued call writes one
// intermediate record with the agent as destination party (attempt 0,
// complete 23, a new global call id sequence) and puts the call's record
// back, marked dequeued rather than deflected; a dequeue outside the group
// also drops the hunt-group feature mark. Without both marks, for another
// action, or with the B side a one-number device, nothing is written.
TEST_F(CstaHuntGroupQueuedTest, DequeueOfADeflectedCallWritesOneIntermediateRecord)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        uint32_t events;
        bool ondBSide;
        bool written;
        uint64_t featureAfter;
    } cases[] = {
        {"dequeue", MLHG_ACTION_DEQUEUE, USC_CSTA_DEFLECT_CALL_EVENT, false, true, CALL_TO_MLHG_PC_FEATURE_EXT},
        {"dequeue outside", MLHG_ACTION_DEQUEUE_NONMLHG, USC_CSTA_DEFLECT_CALL_EVENT, false, true, 0},
        {"not deflected", MLHG_ACTION_DEQUEUE, 0, false, false, CALL_TO_MLHG_PC_FEATURE_EXT},
        {"no dequeue", MLHG_ACTION_QUEUE, USC_CSTA_DEFLECT_CALL_EVENT, false, false, CALL_TO_MLHG_PC_FEATURE_EXT},
        {"one-number device", MLHG_ACTION_DEQUEUE, USC_CSTA_DEFLECT_CALL_EVENT, true, false,
         CALL_TO_MLHG_PC_FEATURE_EXT},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = intermediateRecords().size();
        const int notices = svcUtility::lookAtLastCdrNoticeForMlhg().count;
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent*, UceDistributor* d) {
            queued(kAgent);
            g_pCstaSvcCtx->m_mlhgAction = c.action;
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn(kAgent);
            UscCDR& cdr = UceRWcontext->getCDR();
            cdr.setCallEventIndicators(c.events);
            cdr.setGlobalCallIDSequence(55);
            cdr.setForwardDN(kPilot);
            cdr.setAttempt(USC_ATTEMPT_NO_ANSWER);
            cdr.setComplete(16);
            if (c.ondBSide)
                UceRWcontext->setStatusIndication3(UCE_IND3_OND_B_SIDE);
            processCDRForMLHGDeflect(d);
            UceRWcontext->clearStatusIndication3(UCE_IND3_OND_B_SIDE);
            EXPECT_EQ(cdr.getGlobalCallIDSequence(), 55);
            EXPECT_EQ(std::string(cdr.getForwardDN()), kPilot);
            EXPECT_EQ(cdr.getAttemptIndicator(), USC_ATTEMPT_NO_ANSWER);
            EXPECT_EQ(cdr.getCompleteIndicator(), 16);
            EXPECT_EQ(cdr.getPerCallFeatureExt(), c.featureAfter);
            EXPECT_EQ(cdr.getCallEventIndicators(), c.written ? USC_MLHG_DEQUEUE_CALL_EVENT : c.events);
        });
        const auto rows = intermediateRecords();
        ASSERT_EQ(rows.size(), before + (c.written ? 1 : 0));
        EXPECT_EQ(svcUtility::lookAtLastCdrNoticeForMlhg().count, notices + (c.written ? 1 : 0));
        if (!c.written)
            continue;
        EXPECT_EQ(rows.back().attempt, 0);
        EXPECT_EQ(rows.back().complete, 23);
        EXPECT_EQ(rows.back().dest, kAgent);
        EXPECT_NE(rows.back().gidSeq, 55) << "a sequence of its own";
        EXPECT_EQ(svcUtility::lookAtLastCdrNoticeForMlhg().stillHuntGroupCall, c.featureAfter != 0);
    }
}

// The caller's transfers seen by the queued B side (events 25, states 25
// and 46): a recall is ignored after recording the B party as transferring
// device; a call transfer whose SETUP carries the blind-transfer mark while
// no blind transfer runs is ignored, others wait for the transfer's
// response; the second leg's address complete (its indicator set, the side
// not itself a second call) diverts the call to it and delivers it there.
TEST_F(CstaHuntGroupQueuedTest, CallersTransfersOnTheQueuedBSide)
{
    constexpr uint64_t kSecondLegAcm = 1ull << 19;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t type;
        int32_t secondCall;
        uint64_t indicators;
        uint64_t flags;
        bool blindMark;
        int next;
        std::vector<sEv> events;  // checked when the side is delivered
    } cases[] = {
        {"recall", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CALL_TRANSFER_ALLOWED, 3, 0, 0, false, -1, {}},
        {"route to intercept", CSTA_HOLDING_QUEUED, UCE_MWCI_CALL_TRANSFER, 4, 0, 0, false, -1, {}},
        {"blind-marked SETUP", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CALL_TRANSFER, 1, 0, 0, true, -1, {}},
        {"call transfer", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CALL_TRANSFER, 1, 0, 0, false, CSTA_WAIT_TRANSFER_RESP, {}},
        {"blind transfer request", CSTA_HOLDING_QUEUED, UCE_MWCI_BLIND_TRANSFER_REQ, 1, 0, 0, false,
         CSTA_WAIT_TRANSFER_RESP, {}},
        {"second leg, no indicator", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CT_2ND_LEG_ACM, 1, 0, 0, false, -1, {}},
        {"second leg of a second call", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CT_2ND_LEG_ACM, 1, kSecondLegAcm,
         CSTA_SECOND_CALL, false, -1, {}},
        {"second leg", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CT_2ND_LEG_ACM, 1, kSecondLegAcm, 0, false, CSTA_DELIVERED,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_CONNECTED}, {CSTA_EVENT_DELIVERED, 28, CSTA_STATE_CONNECTED}}},
        {"other", CSTA_HUNT_GROUP_QUEUED, UCE_MWCI_CALL_TRANSFER_DENIED, 1, 0, 0, false, -1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            1, c.state, 1, EvUCEMWCInfoA,
            [&](UceEvent*, UceDistributor*) {
                queued(kAgent, c.flags);
                if (c.blindMark)
                    s_setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
            },
            [&](UceEvent* e, UceDistributor* d) {
                EXPECT_EQ(CstaBFsm.exe(c.state, EvUCEMWCInfoA, e, d), c.next);
                const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                if (c.type == UCE_MWCI_CALL_TRANSFER_ALLOWED)
                {
                    EXPECT_EQ(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), kPilot);
                }
                if (c.next == CSTA_DELIVERED)
                {
                    EXPECT_TRUE(side.m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
                    EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
                    EXPECT_EQ(std::string(side.m_device[CSTA_ORIG_CALLED].deviceID.getDn()), kPilot);
                }
                d->deregister_for_preprocessing(1, EvUCEMediaInfoB, pCstaBSvc, false);
            },
            [&](UceCallEvent& call) {
                mwcInfo(call, c.type);
                auto* info = reinterpret_cast<sUceMWCInfo*>(call.get_data());
                info->m_existingMsgParameters = c.indicators;
                std::memcpy(reinterpret_cast<uint8_t*>(info) + 1008, &c.secondCall, sizeof c.secondCall);
            });
        if (c.next == CSTA_DELIVERED)
            expectEvents(c.events);
        else
            takeEvents();
    }
}

// The holding-queued B side follows only the dequeue to a one-number device
// and the overflows. The dequeue routes the call again: DIVERTED (17) with
// the call marked forwarded, or for a call deflected into another hunt
// group DIVERTED (28) with the routing destination as B party and the side
// kept running (not after remote call forwarding); Idle either way. (A
// DIVERTED makes its new destination the B party.)
TEST_F(CstaHuntGroupQueuedTest, HuntGroupDecisionsOnTheHoldingQueuedBSide)
{
    struct sCase
    {
        const char* name;
        int32_t action;
        const char* destination;
        uint64_t flags;
        bool onsForm;
        int next;
        std::vector<sEv> events;
        std::string bPartyAfter;
        uint64_t flags2After;
    } cases[] = {
        {"dequeue to a one-number device", MLHG_ACTION_DEQUEUE_OND, kAgent, 0, false, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}, "", CSTA2_CSTAB_DIVERTED_SENT},
        {"... after a deflect into another group", MLHG_ACTION_DEQUEUE_OND, kAgent, CSTA_DEFLECT_MLHG_TO_MLHG, false,
         CSTA_IDLE, {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}, "", CSTA2_DONT_TERMINATE},
        {"... that went to remote call forwarding", MLHG_ACTION_DEQUEUE_OND, kAgent,
         CSTA_DEFLECT_MLHG_TO_MLHG | CSTA_DEFLECT_MLHG_TO_RCF, false, CSTA_IDLE,
         {{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}}, "", 0},
        {"... held one-number device, the user without the service", MLHG_ACTION_DEQUEUE_OND, kAgent, 0, true, -1, {}, "2099", 0},
        {"overflow to a pilot", MLHG_ACTION_QUEUE_OVERFLOW, kPilot, 0, false, CSTA_HUNT_GROUP_REDIRECT, {}, "", 0},
        {"night service", MLHG_ACTION_NIGHTSVC_MANUAL, kAgent, 0, false, CSTA_B_HUNT_GROUP_ROUTING, {}, "", 0},
        {"dequeue", MLHG_ACTION_DEQUEUE, kAgent, 0, false, -1, {}, "2099", 0},
        {"automatic night service", MLHG_ACTION_NIGHTSVC_AUTOMATIC, kAgent, 0, false, -1, {}, "2099", 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(1, CSTA_HOLDING_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent, c.flags);
            g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.setDn("2099");
            g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEST].deviceID.setDn(kAgent);
            if (c.onsForm)
                g_pCstaSvcCtx->m_remoteAddr.setOnsOnd(kAgent, "5557777");
            const auto info = hunt(c.action, c.destination);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            // (The handler itself: the state machine's entry into Idle
            // starts the side afresh.)
            EXPECT_EQ(CstaBHoldingQueuedCstaInfo(e, d), c.next);
            const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            if (!c.bPartyAfter.empty())
            {
                EXPECT_EQ(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()), c.bPartyAfter);
            }
            EXPECT_EQ(side.m_flags2 & (CSTA2_CSTAB_DIVERTED_SENT | CSTA2_DONT_TERMINATE), c.flags2After);
            if (c.flags2After == CSTA2_CSTAB_DIVERTED_SENT)
            {
                EXPECT_TRUE(side.m_flags & CSTA_FORWARD_IN_PROGRESS);
                EXPECT_EQ(side.m_forwardType, 17);
            }
            const std::vector<int32_t> raised = raisedIds(d);
            EXPECT_EQ(std::find(raised.begin(), raised.end(), static_cast<int32_t>(EvUceTranslateDigits)) !=
                          raised.end(),
                      c.action == MLHG_ACTION_DEQUEUE_OND && !c.onsForm);
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
        });
        expectEvents(c.events);
    }
}

// A deflect in one-number-service form towards the device of a pilot's one-
// number device: the translated device is bound to the ONS, the SETUP calls
// it as the called one-number device (the B side marked a one-number
// device), the auto-answer deflect to the ONS's own number answers
// automatically, and neither charge number nor call record change. When the
// destination is then refused, the binding it made before the refusal stays.
TEST_F(CstaHuntGroupQueuedTest, DeflectTowardsAPilotsOneNumberDevice)
{
    auto bound = [](const char* ond) {
        SSAL::sOneNumberSvc entry;
        std::strncpy(entry.m_ond, ond, sizeof entry.m_ond - 1);
        return SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK
                   ? std::string(entry.m_ons)
                   : std::string();
    };
    inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        std::memcpy(side.m_device[CSTA_B_PARTY].OND.m_address, kPilot, std::strlen(kPilot));
        side.m_remoteAddr.setOnsOnd(kAgent, kAgent);
        side.m_request = CSTA_REQ_DEFLECT_AUTO_ANSWER;
        EXPECT_EQ(CstaRequestDeflectOfQueuedCalls(e, d), CSTA_DEFLECT_Q_SENT);
        char ond[130] = {};
        s_setup->m_calledOndAddress.get(ond, sizeof ond);
        EXPECT_STREQ(ond, kAgent);
        EXPECT_TRUE(s_setup->m_existingMsgParameters & UCE_MSGPARAM_CALLED_OND_ADDRESS);
        EXPECT_EQ(called(*s_setup), kPilot) << "the called party stays";
        EXPECT_TRUE(UceRWcontext->checkStatusIndication3(UCE_IND3_OND_B_SIDE));
        EXPECT_TRUE(s_setup->m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER);
        EXPECT_FALSE(s_setup->m_existingMsgParameters & UCE_MSGPARAM_CHARGE_NUMBER);
        EXPECT_EQ(UceRWcontext->getCDR().getPerCallFeature(), 0u);
        EXPECT_EQ(bound(kAgent), kAgent);
        UceRWcontext->clearStatusIndication3(UCE_IND3_OND_B_SIDE);
    });
    ASSERT_EQ(dequeues().size(), 1u);
    inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
        queued(kAgent);
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        std::memcpy(side.m_device[CSTA_B_PARTY].OND.m_address, kPilot, std::strlen(kPilot));
        side.m_remoteAddr.setOnsOnd("5551234", "2001");  // the calling party
        side.m_request = CSTA_REQ_DEFLECT;
        EXPECT_EQ(CstaRequestDeflectOfQueuedCalls(e, d), CSTA_DEFLECT_Q_REFUSED);
        EXPECT_EQ(bound("2001"), "5551234") << "the binding made before the refusal stays";
        EXPECT_FALSE(s_setup->m_existingMsgParameters & UCE_MSGPARAM_CALLED_OND_ADDRESS);
    });
    EXPECT_TRUE(dequeues().empty());
}
// The hunt group sends the queued call to the one-number device the remote
// address holds (outside the group from the queued state, to the device from
// the holding-queued state): the deflect goes to the one-number service
// (request 25, or 33 with no re-offer) with the device bound to the user's
// number, the user's number becomes the new destination and the call is
// marked deflected and forwarded; from the holding-queued state DIVERTED
// (17) follows and the side stays alive in Idle. A refused deflect (the
// user's service not inbound-outbound, the device bound to another number)
// leaves the CSTA record, the SETUP, the marks and the binding as they were,
// sends nothing and keeps the call queued.
TEST_F(CstaHuntGroupQueuedTest, DequeueToTheRemoteOneNumberDevice)
{
    auto boundTo = [](const char* ond) {
        SSAL::sOneNumberSvc entry;
        std::strncpy(entry.m_ond, ond, sizeof entry.m_ond - 1);
        return SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK
                   ? std::string(entry.m_ons)
                   : std::string();
    };
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t action;
        const char* onsData;  // the user's one-number service data
        bool noReOffer;
        bool boundElsewhere;
        int next;
        int32_t onsRequest;  // 0: none, refused
        std::vector<sEv> events;
    } cases[] = {
        {"queued, outside the group", CSTA_HUNT_GROUP_QUEUED, MLHG_ACTION_DEQUEUE_NONMLHG, "2009", false, false,
         CSTA_B_HUNT_GROUP_ROUTING, 25, {}},
        {"queued, with no re-offer", CSTA_HUNT_GROUP_QUEUED, MLHG_ACTION_DEQUEUE_NONMLHG, "2009", true, false,
         CSTA_B_HUNT_GROUP_ROUTING, 33, {}},
        {"queued, service not inbound-outbound", CSTA_HUNT_GROUP_QUEUED, MLHG_ACTION_DEQUEUE_NONMLHG, "2009|1|1|0",
         false, false, -1, 0, {}},
        {"queued, device bound to another number", CSTA_HUNT_GROUP_QUEUED, MLHG_ACTION_DEQUEUE_NONMLHG, "2009", false,
         true, -1, 0, {}},
        {"holding queued, to the device", CSTA_HOLDING_QUEUED, MLHG_ACTION_DEQUEUE_OND, "2009", false, false, CSTA_IDLE,
         25, {{CSTA_EVENT_DIVERTED, 17, CSTA_STATE_NULL}}},
        {"holding queued, service not inbound-outbound", CSTA_HOLDING_QUEUED, MLHG_ACTION_DEQUEUE_OND, "2009|1|1|0",
         false, false, -1, 0, {}},
        {"holding queued, device bound to another number", CSTA_HOLDING_QUEUED, MLHG_ACTION_DEQUEUE_OND, "2009", false,
         true, -1, 0, {}},
    };
    cMsgPubDn other;
    other.setDn("3999");
    cMsgPubDn user;
    user.setDn(kOnsUser);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kOnsUser, 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE,
                                                SDAL::SDAL_SVC_ONS_DESK_DEVICE),
                  SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kOnsUser, SDAL::SDAL_SVC_ONS_DESK_DEVICE, c.onsData), SDAL::SDAL_OK);
        if (c.boundElsewhere)
        {
            ASSERT_TRUE(CstaStoreOndToOnsMappingInSSAL(kOnsDevice, other, nullptr));
        }
        inSide(1, c.state, [&](UceEvent* e, UceDistributor* d) {
            int slot = -1;
            ASSERT_TRUE(UceRWcontext->getSVCStateInfo().init_service_slot(CSTA_ONS_INBOUND_MODEL_ID, slot));
            ASSERT_TRUE(UceRWcontext->getSVCStateInfo().set_service_state(slot, CSTA_ONS_INBOUND_MODEL_ID, 1));
            queued(kAgent);
            // A one-number device the B side had before the deflect.
            sAssociatedDevice before;
            before.init();
            before.m_type = 1;
            before.m_number.m_numInfo.m_number.setDn("5550001");
            ASSERT_NE(UceRWcontext->setAssociatedDevice(before, 1), 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_request = CSTA_REQ_INIT;
            side.m_device[CSTA_B_PARTY].deviceID.setDn(kOnsUser);
            side.m_device[CSTA_ROUTING_DEST].deviceID.setDn(kAgent);
            side.m_remoteAddr.setOnsOnd(kOnsUser, kOnsDevice);
            g_pCstaSvcCommonCtx->m_no_ReOffer = c.noReOffer;
            UceRWcontext->clearStatusIndication3(0x100);
            const auto info = hunt(c.action, kAgent);
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), info.get(), sizeof *info);
            // The routing roles as the handler's reading of the hunt-group
            // data fills them, so that the record can be compared whole.
            sCstaMLHGData read{};
            ASSERT_EQ(CstaGetMlhgInfo(read, d), CSTA_MLHG_OK);
            const auto record = std::make_unique<sCstaPcSpecificData>(*svc_data);
            const auto setup = std::make_unique<cUceSetup>(*s_setup);
            const int next = c.state == CSTA_HOLDING_QUEUED ? CstaBHoldingQueuedCstaInfo(e, d)
                                                            : CstaBHuntGroupQueuedCstaInfo(e, d);
            EXPECT_EQ(next, c.next);
            std::vector<int32_t> onsRequests;
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
            {
                auto* call = dynamic_cast<UceCallEvent*>(ev);
                if (call && ev->get_event_id() == EvUCECstaInfo &&
                    ev->get_owner_model_id() == CSTA_ONS_INBOUND_MODEL_ID)
                {
                    auto sent = std::make_unique<sCstaInfoData>();
                    std::memcpy(static_cast<void*>(sent.get()), call->get_data(), sizeof(sCstaInfoData));
                    sCstaOnsRequestData data;
                    std::memcpy(static_cast<void*>(&data), sent->m_data, sizeof data);
                    if (sent->m_CstaInfoType == CSTAINFO_TYPE_ONS_REQUEST)
                        onsRequests.push_back(data.m_request);
                }
                delete ev;
            }
            if (c.onsRequest == 0)
            {
                EXPECT_TRUE(onsRequests.empty());
                EXPECT_EQ(std::memcmp(static_cast<const void*>(record.get()), svc_data, sizeof *svc_data), 0)
                    << "CSTA record";
                EXPECT_EQ(std::memcmp(static_cast<const void*>(setup.get()), s_setup, sizeof *s_setup), 0) << "SETUP";
                EXPECT_FALSE(UceRWcontext->checkStatusIndication3(0x100));
                EXPECT_EQ(boundTo(kOnsDevice), c.boundElsewhere ? "3999" : "") << "the binding as it was";
                sAssociatedDevice after;
                after.init();
                ASSERT_NE(UceRWcontext->getAssociatedDevice(after, 1), 0);
                EXPECT_EQ(after.m_type, 1) << "the B side's device as it was";
                EXPECT_EQ(std::string(after.m_number.m_numInfo.m_number.getDn()), "5550001");
                UceRWcontext->clearAssociatedDevice(1);
                return;
            }
            EXPECT_EQ(onsRequests, std::vector<int32_t>{c.onsRequest});
            EXPECT_EQ(boundTo(kOnsDevice), kOnsUser) << "the device bound to the user's number";
            EXPECT_EQ(std::string(side.m_device[CSTA_NEW_DESTINATION].deviceID.getDn()), kOnsUser);
            EXPECT_TRUE(side.m_flags & CSTA_DEFLECT);
            EXPECT_TRUE(svc_data->m_side[0].m_flags & CSTA_DEFLECT) << "in both side blocks";
            EXPECT_TRUE(side.m_flags & CSTA_FORWARD_IN_PROGRESS);
            EXPECT_EQ(side.m_forwardType, 17);
            const uint64_t alive = CSTA2_CSTAB_DIVERTED_SENT | CSTA2_DONT_TERMINATE;
            EXPECT_EQ(side.m_flags2 & alive, c.state == CSTA_HOLDING_QUEUED ? alive : 0u);
            UceRWcontext->clearAssociatedDevice(1);
        });
        expectEvents(c.events);
        expectNoResponse();
        CstaRemoveOndOnsEntryFromSSAL(kOnsDevice, c.boundElsewhere ? other : user, kOnsDevice);
    }
    g_pCstaSvcCommonCtx->m_no_ReOffer = false;
}
// The hunt-group process's answer to the plug-in's own dequeue request is
// read by the queued B side: addressed to the call's context and the B-side
// CSTA model, its hunt-group data names the pilot and sends a destination
// outside the group (an endpoint, a subscriber in no group) on to be routed
// again, with DIVERTED (28).
TEST_F(CstaHuntGroupQueuedTest, TheHuntGroupProcessAnswersTheDequeue)
{
    for (const char* dest : {kAgent, kUnregOther})
    {
        SCOPED_TRACE(dest);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(dest);
            EXPECT_EQ(CstaRequestDeflectOfQueuedCalls(e, d), CSTA_DEFLECT_Q_SENT);
        });
        sUceReceived got;
        ASSERT_TRUE(s_mlhg->receive(got, 2000));
        std::vector<uint8_t> answer;
        std::string engine;
        ASSERT_TRUE(MLHG::MlhgAnswerDequeueRequest(got.body.data(), got.body.size(), answer, engine));
        EXPECT_FALSE(engine.empty());
        ASSERT_EQ(answer.size(), cCstaInformation::kFixedLength);
        auto info = std::make_unique<cCstaInformation>();
        std::memcpy(static_cast<void*>(info.get()), answer.data(), answer.size());
        EXPECT_EQ(std::memcmp(&info->m_destContext, &m_ctx, sizeof m_ctx), 0) << "to the call";
        EXPECT_EQ(info->m_callSide, CSTA_B_MODEL_ID);
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            sCstaInfoData data;
            ASSERT_TRUE(info->getCstaInfoData(data));
            std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), &data, sizeof data);
            EXPECT_EQ(CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d), CSTA_IDLE);
            EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEVICE].deviceID.getDn()), kPilot);
            const std::vector<int32_t> raised = raisedIds(d);
            EXPECT_NE(std::find(raised.begin(), raised.end(), static_cast<int32_t>(EvUceTranslateDigits)), raised.end());
            UceEvent* ev = nullptr;
            while (d->event_stack().pop(ev))
                delete ev;
        });
        expectEvents({{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}});
    }
}
// The hunt-group process itself (`mlhgd`, registered as "MLHG") on the
// platform: it takes the plug-in's dequeue request off the wire and sends its
// answer to the engine that asked, for the call's context and B-side model;
// the queued B side reads it and routes the call again, with DIVERTED (28).
class CstaHuntGroupProcessTest : public CstaHuntGroupQueuedTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(startEngine("cstahgp_", "endpoint 11 8 profile=77\nalias 3101 11\n"));
        ASSERT_EQ(RSS::rssSeedSubscriber(kPilotProfile, kPilot), RSS::RSS_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup(kPilot, 1), 0);
        ASSERT_EQ(MLHG::mlhgSeedMember(kPilot, kAgent, false), 0);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VYT_LOGICAL_NAME=", 17) != 0 && std::strncmp(*e, "DAL_DB_FILE=", 12) != 0)
                env.emplace_back(*e);
        env.emplace_back("VYT_LOGICAL_NAME=MLHG");
        env.emplace_back("DAL_DB_FILE=" + DAL::dalDbPath());  // the suite's node database
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* args[] = {const_cast<char*>(MLHGD_PROGRAM), nullptr};
        ASSERT_EQ(posix_spawn(&s_mlhgd, MLHGD_PROGRAM, nullptr, nullptr, args, envp.data()), 0);
    }
    static void TearDownTestSuite()
    {
        if (s_mlhgd > 0)
        {
            ::kill(s_mlhgd, SIGTERM);
            ::waitpid(s_mlhgd, nullptr, 0);
            s_mlhgd = -1;
        }
        cCstaInCallFixture::TearDownTestSuite();
    }
    void SetUp() override { cCstaInCallFixture::SetUp(); }
    static inline pid_t s_mlhgd = -1;
};

TEST_F(CstaHuntGroupProcessTest, AnswersTheDequeueOnTheWire)
{
    // The process registers after its start: the deflect is asked again
    // until the request finds it and its answer comes back.
    sUceReceived got;
    bool answered = false;
    for (int attempt = 0; attempt < 100 && !answered; ++attempt)
    {
        inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
            queued(kAgent);
            EXPECT_NE(CstaRequestDeflectOfQueuedCalls(e, d), CSTA_DEFLECT_Q_REFUSED);
        });
        while (!answered && s_engine->takeOwnMessage(got, 200))
            answered = got.platformType == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) &&
                       got.body.size() == cCstaInformation::kFixedLength;
    }
    ASSERT_TRUE(answered) << "no answer from the hunt-group process";
    auto info = std::make_unique<cCstaInformation>();
    std::memcpy(static_cast<void*>(info.get()), got.body.data(), got.body.size());
    EXPECT_EQ(info->m_messageId, UCE_MSGTYPE_CSTA_INFO);
    EXPECT_EQ(std::memcmp(&info->m_destContext, &m_ctx, sizeof m_ctx), 0) << "to the call";
    EXPECT_EQ(info->m_callSide, CSTA_B_MODEL_ID);
    EXPECT_STREQ(info->m_sourceAliasName.aliasName, "MLHG");
    inSide(1, CSTA_HUNT_GROUP_QUEUED, [&](UceEvent* e, UceDistributor* d) {
        sCstaInfoData data;
        ASSERT_TRUE(info->getCstaInfoData(data));
        std::memcpy(dynamic_cast<UceCallEvent*>(e)->get_data(), &data, sizeof data);
        EXPECT_EQ(CstaBFsm.exe(CSTA_HUNT_GROUP_QUEUED, EvUCECstaInfo, e, d), CSTA_IDLE);
        EXPECT_EQ(std::string(g_pCstaSvcCtx->m_device[CSTA_ROUTING_DEVICE].deviceID.getDn()), kPilot);
        UceEvent* ev = nullptr;
        while (d->event_stack().pop(ev))
            delete ev;
    });
    expectEvents({{CSTA_EVENT_DIVERTED, 28, CSTA_STATE_NULL}});
}
// The same process answers a make-busy request to its sender: the agent made
// busy in its group, acknowledged with the make-busy bit of its status word.
TEST_F(CstaHuntGroupProcessTest, AnswersAMakeBusyRequestToItsSender)
{
    MLHG::sMlhgCstaMessage request{};
    request.kind = MLHG::MLHG_CSTA_HMB_ON;
    std::strcpy(request.agent, kAgent);
    request.connHandle = 5;
    std::strcpy(request.invokeId, "17");
    VytComMsg_t msg{MLHG::MLHG_CSTA_MESSAGE_TYPE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof request), &request};
    // The process may still be registering: the request is sent again until
    // it is taken.
    sUceReceived got;
    bool answered = false;
    for (int attempt = 0; attempt < 100 && !answered; ++attempt)
    {
        (void)VytComSendMessage("MLHG", &msg, VYT_COM_NOWAIT);
        while (!answered && s_engine->takeOwnMessage(got, 200))
            answered = got.platformType == MLHG::MLHG_CSTA_MESSAGE_TYPE;
    }
    ASSERT_TRUE(answered) << "no answer from the hunt-group process";
    ASSERT_EQ(got.body.size(), sizeof(MLHG::sMlhgCstaMessage));
    MLHG::sMlhgCstaMessage answer;
    std::memcpy(&answer, got.body.data(), sizeof answer);
    EXPECT_EQ(answer.kind, MLHG::MLHG_CSTA_ANSWER);
    EXPECT_STREQ(answer.agent, kAgent);
    EXPECT_EQ(answer.connHandle, 5);
    EXPECT_EQ(got.body[MLHG::MLHG_ANSWER_ACK_OFFSET], 1) << "acknowledged";
    uint16_t status = 0;
    std::memcpy(&status, got.body.data() + MLHG::MLHG_ANSWER_STATUS_OFFSET, sizeof status);
    EXPECT_TRUE(status & 0x0002) << "made busy";
}
}  // namespace
