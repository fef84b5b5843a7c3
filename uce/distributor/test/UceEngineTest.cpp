// The engine in one process on a store of its own: the intake table, calls
// created and found in the store, observers in priority order with
// consumption (both registrars), the phase limits of all three phases, an exception in process,
// the plug-in directory and the service registry, timer-value updates.
// Answers to other processes are covered by the node tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "SvcUtility.h"
#include "UceContextHdlr.h"
#include "UceEsrpMode.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceHalfCallRelease.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceEnumNames.h"
#include "UceCmnUtils.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceMultiWayCallInfo.h"
#include "UceParameterManagement.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "UceTie.h"
#include "UceTraceFile.h"
#include "DalDb.h"
#include "UceSvcDBIntf.h"
#include "RmMsg.h"
#include "BgApi.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "SsalCallData.h"
#include "UceCallDataRows.h"
#include "SdalSvcData.h"
#include "PSTNRouting.h"
#include "VytCfg.h"
#include "VytClock.h"
#include "VytCtx.h"
#include "VytPaths.h"
#include "OpTime.h"
#include "VytTestDirs.h"
#include "UscCDRClient.h"
#include "UceMsgConvert.h"
#include "UceStatistics.h"
#include "VytCtxFaults.h"
#include "VytTm.h"
#include "OpLog.h"
#include "UscCDR.h"

#include <sqlite3.h>

namespace {
std::vector<std::string> gCalls;  // what the test models saw, in order

// Rewrites the stored record of a call so that both sides' signalling
// managers are this process (what goes to them comes back here), with leg
// contexts whose first bytes are aTag and bTag, and, when given, the AS
// state. false when the record cannot be read or written.
bool legsToThisProcess(const sCommonContextId& ctx, uint8_t aTag, uint8_t bTag, int32_t asState = -1)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return false;
    auto* call = reinterpret_cast<cUceRWCallContext*>(record.data());
    for (int side : {0, 1}) {
        sCommonContextId leg{};
        leg.contextName[0] = side == 0 ? aTag : bTag;
        call->setLegContextID(side, leg);
        call->setLegSignalingManagerAlias(side, My_alias_with_backup);
    }
    if (asState >= 0) call->setASstate(asState);
    return VytCtxPutContextNoReplication(ctx.contextName, 16, 55, length, record.data()) == 0;
}

// A service that records its phases; its behaviour is set per test.
class cRecorder : public UceSvcModel
{
public:
    cRecorder(uceModelID_t id, uceModelPrio_t prio, int side = 0) : UceSvcModel(id, prio), m_side(side) {}
    int get_svc_start_side() override { return m_side; }
    int m_side;
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* d) override
    {
        gCalls.push_back("pre" + std::to_string(get_model_id()));
        if (preAction) preAction();
        if (raiseInPre) raiseFacility(d);
        return consume ? 1 : 0;
    }
    void handle_postprocess(uceModelID_t, eUceEventID, UceDistributor* d) override
    {
        gCalls.push_back("post" + std::to_string(get_model_id()));
        if (raiseInPost) raiseFacility(d);
    }
    // Raises the facility event of owner 60 again.
    static void raiseFacility(UceDistributor* d)
    {
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCEFacilityA);
        h->set_owner_model_id(60);
        h.raise_event_on_distr(d);
    }
    void process(UceEvent* event, UceDistributor* d) override
    {
        gCalls.push_back("proc" + std::to_string(get_model_id()) + ":" + std::to_string(event->get_event_id()));
        if (throwInProcess) throw std::runtime_error("boom");
        if (raiseAgain) {
            UceEventHandle<UceCallEvent> h;
            h->set_event_id(event->get_event_id());
            h->set_owner_model_id(get_model_id());
            h.raise_event_on_distr(d);
        }
        if (action) action(event, d);
    }
    bool consume = false;
    bool throwInProcess = false;
    bool raiseAgain = false;
    bool raiseInPre = false;
    bool raiseInPost = false;
    std::function<void(UceEvent*, UceDistributor*)> action;
    std::function<void()> preAction;  // run as the observer is asked; may throw
};

// Starts the observers 50 (350), 51 (207), 52 (350) on (owner 60, event 9),
// before and after processing; the failover flag is set for 50 and 51.
class cBootstrap : public UceSvcModel
{
public:
    cBootstrap() : UceSvcModel(53, 100) {}
    int initiate(UceDistributor* d) override
    {
        UceAbstractModel* m = nullptr;
        for (uceModelID_t id : {50, 51, 52}) {
            d->get_model_instance(id, m);
            const bool failover = id != 52;
            d->register_for_preprocessing(60, EvUCEFacilityA, m, failover);
            d->register_for_postprocessing(60, EvUCEFacilityA, m, failover);
        }
        return 0;
    }
};

class UceEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        UceFSModel& host = s_engine->serviceHost();
        for (auto [id, prio] : {std::pair{50, 350}, {51, 207}, {52, 350}, {60, 10}})
            ASSERT_EQ(host.register_service(s_rec[id] = new cRecorder(id, prio)), 0);
        ASSERT_EQ(host.register_service(new cBootstrap()), 0);
        // Services assigned to subscribers: 54 starts on the A side, 55 on the B side.
        ASSERT_EQ(host.register_service(s_rec[54] = new cRecorder(54, 5, 1)), 0);
        ASSERT_EQ(host.register_service(s_rec[55] = new cRecorder(55, 5, 2)), 0);
        // Restriction, keyset line, MCID and interception services.
        for (auto [id, side] : {std::pair{56, 1}, {69, 0}, {97, 0}, {46, 2}, {130, 2}, {262, 0}, {257, 0}, {61, 1}})
            ASSERT_EQ(host.register_service(s_rec[id] = new cRecorder(id, 5, side)), 0);
    }
    static void TearDownTestSuite() { delete s_engine; }
    void SetUp() override
    {
        gCalls.clear();
        for (auto& [id, r] : s_rec) {
            r->consume = r->throwInProcess = r->raiseAgain = r->raiseInPre = r->raiseInPost = false;
            r->action = nullptr;
            r->preAction = nullptr;
        }
    }

    // A new call whose SETUP starts service `svc`; its engine context.
    sCommonContextId newCall(int32_t svc = 0, uint8_t tag = 1)
    {
        cUceSetup setup = m_sm.makeSetup(tag, svc ? 1 : 0, svc);
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        EXPECT_EQ(s_engine->lastEventId(), EvUCESetupCommon);
        EXPECT_EQ(s_engine->lastOwner(), 1);
        return s_engine->lastContext();
    }
    // The next message sent to this process, a compact RELEASE, in full.
    static bool takeOwnRelease(cUceRelease& rel)
    {
        sUceReceived got;
        if (!s_engine->takeOwnMessage(got, 5000) || got.platformType != UCE_VYT_MSGTYPE_CALL ||
            !uceIsCompactRelease(got.body.data(), static_cast<uint32_t>(got.body.size())))
            return false;
        alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
        uint32_t fullLength = 0;
        if (MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full, sizeof full,
                       &fullLength) != MSG_CONVERT_RC_OK)
            return false;
        std::memcpy(&rel, full, sizeof rel);
        return true;
    }
    template <typename T>
    bool send(T& msg, int32_t type, const sCommonContextId& ctx, int32_t side, uint32_t length = sizeof(T))
    {
        m_sm.fillHeader(*reinterpret_cast<cUceBaseMsg*>(&msg), type, ctx, side, 1);
        return s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, length);
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline std::map<int, cRecorder*> s_rec;
    struct sScript
    {
        std::string name = "uagate11";
        cUceSetup makeSetup(uint8_t tag, int32_t action, int32_t svc) const
        {
            cUceSetup s;
            sCommonContextId none{};
            fillHeader(*reinterpret_cast<cUceBaseMsg*>(&s), UCE_MSGTYPE_SETUP, none, 0, tag);
            s.m_smType = UCE_SIP_SM;
            std::memcpy(reinterpret_cast<uint8_t*>(&s) + 9704, &action, 4);
            std::memcpy(reinterpret_cast<uint8_t*>(&s) + 9708, &svc, 4);
            return s;
        }
        void fillHeader(cUceBaseMsg& m, int32_t type, const sCommonContextId& ctx, int32_t side, uint8_t tag) const
        {
            m.m_messageId = type;
            std::memset(&m.m_sourceContext, 0, sizeof m.m_sourceContext);
            m.m_sourceContext.contextName[0] = tag;
            m.m_destContext = ctx;
            m.m_sourceAliasName.set(name.c_str());
            m.m_callSide = side;
        }
    } m_sm;
};
}  // namespace

// What the distributor sets up for the models and the plug-ins: the default
// aliases and the routing library's routing memory (key 5000, mode 0666,
// attach or create).
TEST_F(UceEngineTest, DistributorDefaultsForTheModels)
{
    EXPECT_STREQ(AAA_alias, "uce1");
    EXPECT_STREQ(Routing_alias, "uce1");
    EXPECT_STREQ(SIP_SM_alias, "uce1");
    EXPECT_STREQ(CCM_alias, "ccm1");
    ASSERT_NE(pstnRoute, nullptr);
    EXPECT_EQ(pstnRoute->key(), 5000);
    EXPECT_EQ(pstnRoute->flags(), 0);
    EXPECT_EQ(pstnRoute->mode(), 0666);
    EXPECT_EQ(pstnRoute->operation(), 2);
}

TEST_F(UceEngineTest, IntakeTable)
{
    const sCommonContextId ctx = newCall();
    EXPECT_NE(ctx.contextName[0], 0);
    struct Case { int32_t side; int32_t event, owner, sideAfter; };
    const Case progress[] = {{0, 7, 1, 0}, {1, 8, 2, 1}, {40, 7, 40, 0}, {5, 7, 1, 0}, {263, 7, 1, 0}, {-1, 7, 1, 0}};
    for (const Case& c : progress) {
        cUceProgress p;
        ASSERT_TRUE(send(p, UCE_MSGTYPE_PROGRESS, ctx, c.side, p.sendLength())) << c.side;
        EXPECT_EQ(s_engine->lastEventId(), c.event) << c.side;
        EXPECT_EQ(s_engine->lastOwner(), c.owner) << c.side;
        EXPECT_EQ(s_engine->lastCallSide(), c.sideAfter) << c.side;
    }
    cUceRelease rel;
    ASSERT_TRUE(send(rel, UCE_MSGTYPE_RELEASE, ctx, 1, rel.sendLength()));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseB);
    ASSERT_TRUE(send(rel, UCE_MSGTYPE_RELEASE, ctx, 40, rel.sendLength()));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseA);
    EXPECT_EQ(s_engine->lastOwner(), 40);
    cUceInfoRequest info;
    info.infoRequestorID = 77;
    ASSERT_TRUE(send(info, UCE_MSGTYPE_INFO_RESPONSE, ctx, 1, info.sendLength()));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEInfoResponse);
    EXPECT_EQ(s_engine->lastOwner(), 77);
    // Model ids from the body outside 0..511 are refused.
    info.infoRequestorID = 900;
    EXPECT_FALSE(send(info, UCE_MSGTYPE_INFO_RESPONSE, ctx, 1, info.sendLength()));
    // Audits and half-call release records never become events.
    cUceAudit audit;
    audit.m_auditType = AuditTypeRequest;
    EXPECT_FALSE(send(audit, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof audit));
    cUceHalfCallRelease hc;
    EXPECT_FALSE(send(hc, UCE_MSGTYPE_HALF_CALL_RELEASE, ctx, 0, sizeof hc));
    // A SETUP with a destination context still makes a new call.
    cUceSetup setup = m_sm.makeSetup(9, 0, 0);
    setup.m_destContext = ctx;
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    EXPECT_FALSE(s_engine->lastContext().sameName(ctx));
}

// The name of the event being distributed (the high-level trace's "Event="
// field) names a media information's purpose and action, and a multi-way
// call information's kind.
TEST_F(UceEngineTest, CurrentEventNameCarriesMediaPurposeAndAction)
{
    const sCommonContextId ctx = newCall();
    std::string name;
    s_rec[60]->action = [&name](UceEvent*, UceDistributor* d) { d->get_current_event_id_str(name); };
    cUceMediaInfo media;
    media.m_purpose = ePurposeHold;
    media.m_action = eActionNack;
    ASSERT_TRUE(send(media, UCE_MSGTYPE_MEDIAINFO, ctx, 60, media.sendLength()));
    EXPECT_EQ(name, std::string(eventIdToStr(EvUCEMediaInfoA)) + "[ePurposeHold,eActionNack]");
    cUceMultiWayCallInfo mwci;
    mwci.m_info.m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    ASSERT_TRUE(send(mwci, UCE_MSGTYPE_MWC_INFO, ctx, 60, mwci.sendLength()));
    EXPECT_EQ(name, std::string(eventIdToStr(EvUCEMWCInfoA)) + "[" + mwciTypeToStr(UCE_MWCI_BLIND_TRANSFER_REQ) + "]");
}

namespace {
// The quality-of-service rows stored so far, as "source:report".
std::vector<std::string> qosRows()
{
    std::vector<std::string> rows;
    svcUtility::flushQosCDR();  // the reports sent so far are written
    sqlite3* db = nullptr;
    if (sqlite3_open(UscCDRClient::dbPath().c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT source || ':' || report FROM usc_qos_cdr ORDER BY id", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}
}  // namespace

// A report in the tunnelled data of a RELEASE or RELEASEACK, and the text of
// a media-server message, become rows of the CDR database; messages without
// one store nothing.
TEST_F(UceEngineTest, QualityOfServiceReportsAreStored)
{
    const sCommonContextId ctx = newCall();
    const size_t before = qosRows().size();
    cUceProgress p;
    ASSERT_TRUE(send(p, UCE_MSGTYPE_PROGRESS, ctx, 0, p.sendLength()));
    cUceRelease plain;
    ASSERT_TRUE(send(plain, UCE_MSGTYPE_RELEASE, ctx, 1, plain.sendLength()));
    EXPECT_EQ(qosRows().size(), before);

    const char stats[] = "PS=100,OS=16000,PR=98";
    cUceRelease rel;
    ASSERT_EQ(rel.m_pduInfo.addData(stats, sizeof stats, cUcePduInfo::PDU_QOS_HEADER, rel.m_pduLength), PDU_OK);
    ASSERT_TRUE(send(rel, UCE_MSGTYPE_RELEASE, ctx, 1, rel.sendLength()));
    cUceReleaseAck ack;
    const char ackStats[] = "PS=7";
    ASSERT_EQ(ack.m_pduInfo.init(ack.m_pduLength, cUcePduInfo::kControlValue), PDU_OK);
    ASSERT_EQ(ack.m_pduInfo.addData(ackStats, sizeof ackStats, cUcePduInfo::PDU_QOS_HEADER, ack.m_pduLength), PDU_OK);
    ASSERT_TRUE(send(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0, ack.sendLength()));

    // A media-server message: the report at offset 1892, not terminated
    // within the bytes received (it ends with them).
    std::vector<uint8_t> ms(1900, 0);
    auto& hdr = *reinterpret_cast<cUceBaseMsg*>(ms.data());
    m_sm.fillHeader(hdr, 7, ctx, 0, 1);
    std::memcpy(ms.data() + 1892, "MOS=4.1!", 8);
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_MEDIA_SERVER, ms.data(), static_cast<uint32_t>(ms.size())));
    EXPECT_EQ(s_engine->lastOwner(), 58);
    ms.resize(1892);  // no report at all
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_MEDIA_SERVER, ms.data(), static_cast<uint32_t>(ms.size())));

    const std::vector<std::string> rows = qosRows();
    ASSERT_EQ(rows.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<long>(before), rows.end()),
              (std::vector<std::string>{"release:PS=100,OS=16000,PR=98", "release:PS=7", "media-server:MOS=4.1!"}));
}

// A SETUP for which the store gives no context is refused with a compact
// RELEASE (cause 42, reason 18) to the sender's context and counted as a call
// aborted for unavailable resources; the store keeps what it had and the next
// SETUP makes its call.
TEST_F(UceEngineTest, SetupWithoutAContextIsRefusedWithCause42)
{
    const int calls = s_engine->storedCalls();
    const uint32_t aborted = UceStatistics->getNumCallsAbortForUnavailableResources();
    cUceSetup setup = m_sm.makeSetup(0x31, 0, 0);
    setup.m_sourceAliasName.set(my_logical_name);  // the refusal comes back to this process
    vyttest::failContextCreates(1, VYT_CTX_ENOSPC);
    EXPECT_FALSE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    EXPECT_EQ(vyttest::contextCreatesToFail(), 0);

    cUceRelease rel;
    ASSERT_TRUE(takeOwnRelease(rel));
    EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(rel.m_causeValue, 42);
    EXPECT_EQ(rel.m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
    EXPECT_EQ(rel.m_destContext.contextName[0], 0x31);
    EXPECT_EQ(UceStatistics->getNumCallsAbortForUnavailableResources(), aborted + 1);
    EXPECT_EQ(s_engine->storedCalls(), calls);

    newCall(0x32);
    EXPECT_EQ(s_engine->storedCalls(), calls + 1);
}

// A call whose record cannot be written at the end of a message (a full
// disk) is not left in the store with the state it had before: each side's
// signalling manager gets a RELEASE (cause 41) and the record goes, whether
// the cycle asked for a local put or one with replication.
TEST_F(UceEngineTest, CallThatCannotBeStoredIsReleasedAndLeavesNothing)
{
    for (const context_handling handling : {UCE_CTX_NONE, UCE_CTX_PUT}) {
        SCOPED_TRACE(handling);
        const int calls = s_engine->storedCalls();
        const uint8_t tag = handling == UCE_CTX_NONE ? 0x51 : 0x52;
        const sCommonContextId ctx = newCall(0, tag);
        ASSERT_EQ(s_engine->storedCalls(), calls + 1);
        ASSERT_TRUE(legsToThisProcess(ctx, tag, static_cast<uint8_t>(tag + 0x80)));
        s_rec[60]->action = [handling](UceEvent*, UceDistributor* d) {
            if (handling != UCE_CTX_NONE) d->get_cntx_handler()->request_cntxt_handling(handling, 60);
        };
        vyttest::failContextPuts(1, VYT_CTX_ENOSPC);
        cUceFacility f;
        send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength());
        s_rec[60]->action = nullptr;
        EXPECT_EQ(vyttest::contextPutsToFail(), 0);
        std::vector<uint8_t> released;
        for (int n = 0; n < 2; ++n) {
            sUceReceived got;
            ASSERT_TRUE(s_engine->takeOwnMessage(got, 5000)) << n;
            cUceRelease rel;
            ASSERT_EQ(got.platformType, UCE_VYT_MSGTYPE_CALL);
            ASSERT_GE(got.body.size(), cUceRelease::kFixedLength);
            std::memcpy(static_cast<void*>(&rel), got.body.data(), cUceRelease::kFixedLength);
            EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(rel.m_causeValue, 41);
            EXPECT_TRUE(rel.m_sourceContext.sameName(ctx));
            released.push_back(rel.m_destContext.contextName[0]);
        }
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released, (std::vector<uint8_t>{tag, static_cast<uint8_t>(tag + 0x80)}));
        EXPECT_EQ(s_engine->storedCalls(), calls);
    }
}

// A standby instance writes the record of a message that asked for nothing
// with replication, and reports that write as the end-of-message one.
TEST_F(UceEngineTest, AStandbyInstancesEndOfMessagePutReportsAsTheLocalOne)
{
    const uint8_t savedStandby = stanbyinst;
    stanbyinst = 1;
    // Every line of the engine's main facility, whatever the message's
    // trace id makes of the detailed switch.
    OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
    const sCommonContextId ctx = newCall(0, 0x53);
    ASSERT_TRUE(legsToThisProcess(ctx, 0x53, 0xD3));
    {
        cUceTraceFile trace("ucedistributor_engine_tests");
        cUceFacility f;
        send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength());
        const std::string text = trace.since();
        EXPECT_NE(text.find("local save changed to Remote"), std::string::npos) << text;
        EXPECT_NE(text.find("Context Lifespan set to: "), std::string::npos) << text;
        EXPECT_NE(text.find("close_context: Local Ctx put succeeded."), std::string::npos) << text;
        EXPECT_EQ(text.find("VytCtxPutContextWithAttr succeeded."), std::string::npos) << text;
    }
    {
        cUceTraceFile trace("ucedistributor_engine_tests");
        vyttest::failContextPuts(1, VYT_CTX_ENOSPC);
        cUceFacility f;
        send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength());
        EXPECT_EQ(vyttest::contextPutsToFail(), 0);
        const std::string text = trace.since();
        EXPECT_NE(text.find("Error with VytCtxLocalPutContext. Errno = "), std::string::npos) << text;
        EXPECT_EQ(text.find("close_context: Error with VytCtxPutContext"), std::string::npos) << text;
        // The call that could not be stored is released on both sides.
        for (int n = 0; n < 2; ++n) {
            sUceReceived got;
            EXPECT_TRUE(s_engine->takeOwnMessage(got, 5000)) << n;
        }
    }
    OpRttSetFacilityMask(OpRttUCETrid, 0);
    stanbyinst = savedStandby;
}

// A call message that comes after its call ended here (a SETUPACK later
// than the set-up's patience, an ANSWER after the release) gets a RELEASE
// back, so the sender frees its half call: to the sender's context, from the
// vanished one, cause 41.
TEST_F(UceEngineTest, CallMessageOfAVanishedCallIsAnsweredWithARelease)
{
    sCommonContextId gone{};
    gone.contextName[0] = 0xFF;
    gone.contextName[5] = 0x78;
    const uint64_t noContext = s_engine->distributor().get_message_mgr()->counts().noContext;
    cUceSetupAck ack;
    m_sm.fillHeader(*reinterpret_cast<cUceBaseMsg*>(&ack), UCE_MSGTYPE_SETUPACK, gone, 1, 0x33);
    ack.m_sourceAliasName.set(my_logical_name);  // the release comes back to this process
    EXPECT_FALSE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &ack, ack.sendLength()));
    EXPECT_EQ(s_engine->distributor().get_message_mgr()->counts().noContext, noContext + 1);

    cUceRelease rel;
    ASSERT_TRUE(takeOwnRelease(rel));
    EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(rel.m_causeValue, 41);
    EXPECT_EQ(rel.m_destContext.contextName[0], 0x33);
    EXPECT_EQ(std::memcmp(&rel.m_sourceContext, &gone, sizeof gone), 0);
}

TEST_F(UceEngineTest, MessagesOfUnknownCallsAndBadMessagesAreDropped)
{
    sCommonContextId unknown{};
    unknown.contextName[0] = 0xFF;
    unknown.contextName[5] = 0x77;
    cUceProgress p;
    EXPECT_FALSE(send(p, UCE_MSGTYPE_PROGRESS, unknown, 0, p.sendLength()));
    cUceRelease rel;
    EXPECT_FALSE(send(rel, UCE_MSGTYPE_RELEASE, unknown, 0, rel.sendLength()));  // answered with a RELEASEACK
    // Too short for its type, an unknown type, a bare header: refused.
    const uint64_t refused = s_engine->distributor().get_message_mgr()->counts().refused;
    EXPECT_FALSE(send(p, UCE_MSGTYPE_PROGRESS, unknown, 0, 100));
    cUceBaseMsg bare;
    EXPECT_FALSE(send(bare, 99, unknown, 0, sizeof bare));
    EXPECT_FALSE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, "x", 1));
    EXPECT_EQ(s_engine->distributor().get_message_mgr()->counts().refused, refused + 3);
    // An unknown platform message is dropped too.
    EXPECT_FALSE(s_engine->deliver(0x4242, "abc", 3));
}

TEST_F(UceEngineTest, ObserversInPriorityOrderAroundTheOwner)
{
    const sCommonContextId ctx = newCall(53);
    gCalls.clear();
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"pre50", "pre52", "pre51", "proc60:9", "post50", "post52", "post51"}));
}

TEST_F(UceEngineTest, ConsumedEventSkipsOwnerAndPostprocessing)
{
    const sCommonContextId ctx = newCall(53);
    gCalls.clear();
    s_rec[52]->consume = true;
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"pre50", "pre52"}));
}

TEST_F(UceEngineTest, FailoverRegistrarServesAnotherProcess)
{
    const sCommonContextId ctx = newCall(53);
    gCalls.clear();
    // The partner process sees the stored record: only the registrations
    // made with the failover flag (50 and 51) are there.
    const int saved = my_pid;
    my_pid = saved + 100000;
    cUceFacility f;
    const bool delivered = send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength());
    my_pid = saved;
    ASSERT_TRUE(delivered);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"pre50", "pre51", "proc60:9", "post50", "post51"}));
}

TEST_F(UceEngineTest, ExceptionInProcessStillPostprocesses)
{
    const sCommonContextId ctx = newCall(53);
    gCalls.clear();
    s_rec[60]->throwInProcess = true;
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    EXPECT_EQ(gCalls.back(), "post51");
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "proc60:9"), 1);
}

TEST_F(UceEngineTest, PhaseLimitEndsARaisingLoop)
{
    const sCommonContextId ctx = newCall();
    gCalls.clear();
    s_rec[60]->raiseAgain = true;
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "proc60:9"), UCE_PHASE_LIMIT);
}

// The operator-log lines of the distribution name the call's per-call
// features (the bits its call detail record collected so far): the line of
// a phase limit and the line of an observer's exception.
TEST_F(UceEngineTest, OperatorLogLinesOfTheDistributionNameTheCallsFeatures)
{
    constexpr uint64_t kFeatures = USC_PC_FEATURE_CALL_FORWARD | (1ull << 24);
    const auto markCall = [] { UceRWcontext->getCDR().setPerCallFeature(kFeatures); };
    const std::string named = "PerCallFeatures: " + std::to_string(static_cast<int>(kFeatures));
    struct sCase
    {
        const char* name;
        int32_t svc;                 // the call's observers: 53 starts them
        std::function<void()> arm;   // what goes wrong for the facility event
        const char* line;
    };
    const sCase cases[] = {
        {"phase limit", 0,
         [&] {
             // The owner raises its event again until the limit ends it.
             s_rec[60]->raiseAgain = true;
             s_rec[60]->action = [markCall](UceEvent*, UceDistributor*) { markCall(); };
         },
         ", Phase limit reached."},
        {"observer exception", 53,
         [&] {
             s_rec[50]->preAction = [markCall] {
                 markCall();
                 throw std::runtime_error("observer fault");
             };
         },
         "UCE-DIST:  PREPROCESS phase caught std exception : [observer fault] "},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sCommonContextId ctx = newCall(c.svc);
        std::streamoff from = 0;
        {
            std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
            from = in ? static_cast<std::streamoff>(in.tellg()) : 0;
        }
        c.arm();
        cUceFacility f;
        ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
        SetUp();
        std::ifstream in(OpLogFilePath());
        in.seekg(from);
        std::vector<std::string> found;
        std::string all;
        for (std::string line; std::getline(in, line);) {
            all += line + "\n";
            if (line.find(c.line) != std::string::npos) found.push_back(line);
        }
        ASSERT_EQ(found.size(), 1u) << all;
        EXPECT_NE(found[0].find(named), std::string::npos) << found[0];
    }
}

TEST_F(UceEngineTest, PhaseLimitEndsRaisingLoopsInPreAndPostprocessing)
{
    struct sCase
    {
        bool inPre;
        const char* phase;
    };
    for (const sCase c : {sCase{true, "pre50"}, sCase{false, "post50"}}) {
        const sCommonContextId ctx = newCall(53);
        gCalls.clear();
        s_rec[50]->raiseInPre = c.inPre;
        s_rec[50]->raiseInPost = !c.inPre;
        cUceFacility f;
        ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
        s_rec[50]->raiseInPre = s_rec[50]->raiseInPost = false;
        // Preprocessing counts each event's pass (three observers each),
        // postprocessing each observer's call: the 166th is refused and the
        // loop ends.
        const auto phaseCalls = std::count_if(gCalls.begin(), gCalls.end(), [&](const std::string& s) {
            return s.rfind(c.inPre ? "pre" : "post", 0) == 0;
        });
        if (c.inPre) {
            EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), c.phase), UCE_PHASE_LIMIT);
            EXPECT_EQ(phaseCalls, 3 * UCE_PHASE_LIMIT);
        } else {
            EXPECT_EQ(phaseCalls, UCE_PHASE_LIMIT);
        }
    }
}

TEST_F(UceEngineTest, TimerValueUpdates)
{
    struct Case { int32_t index, value; int32_t* global; int32_t expected; };
    UceAuthReqTMO = 5000;
    UceStableCallCDRTMO = 1800000;
    const Case cases[] = {{0, 0, &UceAuthReqTMO, 5000},
                          {8, 0, &UceStableCallCDRTMO, 0},
                          {12, 100, &UceAuthReqTMO, 5000},
                          {0, 700, &UceAuthReqTMO, 700},
                          {-1, 700, &UceAuthReqTMO, 700}};
    for (const Case& c : cases) {
        const int32_t body[2] = {c.index, c.value};
        EXPECT_FALSE(s_engine->deliver(0x100044C, body, sizeof body, "ucecli"));
        EXPECT_EQ(*c.global, c.expected) << c.index << "," << c.value;
    }
    const int32_t shortBody = 3;
    EXPECT_FALSE(s_engine->deliver(0x100044C, &shortBody, sizeof shortBody, "ucecli"));
}

// A changed configuration key reaches the parameter registry as the
// platform's change notice: the engine registered its keys for notice under
// its logical name, the store's notifier sends the key to it, and the next
// read sees the new value. A key nobody registered changes nothing.
TEST_F(UceEngineTest, ConfigurationChangeNoticesReachTheParameterRegistry)
{
    ASSERT_NE(UceParameterManagement, nullptr);
    const std::string file = vyt::cfgFile();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    const auto setAndNotify = [&](const std::string& text, std::initializer_list<const char*> keys) {
        std::ofstream(file) << text;
        for (const char* key : keys) {
            ASSERT_EQ(vyt::cfgNotifyListeners(key, nullptr), 1) << key;
            EXPECT_FALSE(s_engine->receiveOneSent()) << "a notice is no call event";
        }
    };
    int32_t routes = 0;
    ASSERT_TRUE(UceParameterManagement->getParameterIntegerValue("Quv/Main/MaximumSelectableRoutes", routes));
    ASSERT_EQ(routes, 3);
    setAndNotify("Quv/Main/MaximumSelectableRoutes = 5\nQuv/Main/MlppEnable = VytTrue\nQuv/Main/NotAnEngineKey = 1\n",
                 {"Quv/Main/MaximumSelectableRoutes", "Quv/Main/MlppEnable"});
    EXPECT_EQ(vyt::cfgNotifyListeners("Quv/Main/NotAnEngineKey", nullptr), 0) << "nobody registered it";
    EXPECT_TRUE(UceParameterManagement->getParameterIntegerValue("Quv/Main/MaximumSelectableRoutes", routes));
    EXPECT_EQ(routes, 5);
    bool mlpp = false;
    EXPECT_TRUE(UceParameterManagement->getParameterStringValueAsBool("Quv/Main/MlppEnable", mlpp));
    EXPECT_TRUE(mlpp);

    // A later change is read again the same way; this one puts the engine's
    // defaults back for the other tests.
    setAndNotify("Quv/Main/MaximumSelectableRoutes = 3\nQuv/Main/MlppEnable = VytFalse\n",
                 {"Quv/Main/MaximumSelectableRoutes", "Quv/Main/MlppEnable"});
    EXPECT_TRUE(UceParameterManagement->getParameterIntegerValue("Quv/Main/MaximumSelectableRoutes", routes));
    EXPECT_EQ(routes, 3);
    EXPECT_FALSE(UceParameterManagement->getParameterStringValueAsBool("Quv/Main/MlppEnable", mlpp));
    std::filesystem::remove(file);
}

TEST_F(UceEngineTest, ControlMessagesOnlyFromTheNodeDaemon)
{
    const uint64_t before = s_engine->distributor().get_message_mgr()->counts().foreignControl;
    const int32_t body = 1000;
    EXPECT_FALSE(s_engine->deliver(0x10001, &body, sizeof body, "uagate11"));
    EXPECT_FALSE(s_engine->deliver(0x16000A, &body, sizeof body, "uagate11"));
    EXPECT_EQ(UCE_action, 0);
    EXPECT_EQ(s_engine->distributor().get_message_mgr()->counts().foreignControl, before + 2);
}

// A model of the call starts a timer; its expiry comes back through the
// platform as an event of that model on that call.
TEST_F(UceEngineTest, TimerExpiryReachesItsModel)
{
    const sCommonContextId ctx = newCall();
    int started = -1;
    s_rec[60]->action = [&](UceEvent* e, UceDistributor*) {
        if (e->get_event_id() != EvUCEFacilityA) return;
        started = UceRWcontext->otsTimers().startVytTimer(60, EvUCESetupAckTimeout, 0, 0);
        // A traced call: its timer events are traced under its trace id.
        UceRWcontext->setStatusIndication(UCE_IND_CALL_TRACE_ACTIVE);
        UceRWcontext->setCallTraceId(4711);
    };
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    ASSERT_EQ(started, 0);
    // The model handles the expiry with the empty header as the current
    // message, never without one.
    bool seen = false;
    bool emptyHeader = false;
    int32_t traceId = 0;
    s_rec[60]->action = [&](UceEvent* e, UceDistributor*) {
        if (e->get_event_id() != EvUCESetupAckTimeout) return;
        seen = true;
        traceId = globalCallTrace_id;
        cUceBaseMsg zero;
        zero.m_traceId = 4711;  // the call's trace id, written in as the call is loaded
        emptyHeader = UceCurrentMsg != nullptr && UceCurrentMsglen == 0 &&
                      std::memcmp(UceCurrentMsg, &zero, sizeof zero) == 0;
    };
    gCalls.clear();
    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    s_rec[60]->action = nullptr;
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    EXPECT_EQ(s_engine->lastOwner(), 60);
    EXPECT_TRUE(s_engine->lastContext().sameName(ctx));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"proc60:57"}));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(emptyHeader) << "the expiry's current message is the empty header";
    EXPECT_EQ(traceId, 4711);
    // Between messages the empty header is all zero again.
    s_engine->distributor().get_message_mgr()->initialize();
    const cUceBaseMsg zero;
    ASSERT_NE(UceCurrentMsg, nullptr);
    EXPECT_EQ(std::memcmp(UceCurrentMsg, &zero, sizeof zero), 0);
}

// The slot table is consulted first: a second start restarts the event's
// timer, a fourth event starts nothing; an event without a duration of its
// own gets a timer that expires at once.
TEST_F(UceEngineTest, TimerSlotRules)
{
    const sCommonContextId ctx = newCall();
    std::vector<int> results;
    s_rec[60]->action = [&](UceEvent*, UceDistributor*) {
        cUceCtxTimerData& t = UceRWcontext->otsTimers();
        results.push_back(t.startVytTimer(60, EvUCEReleaseTimeout, 0, 0));
        results.push_back(t.startVytTimer(60, EvUCEReleaseTimeout, 0, 0));  // restarted
        results.push_back(t.startVytTimer(60, EvUCEAddrPendTimeout, 0, 0));
        results.push_back(t.startVytTimer(60, EvUCERouteRequestTimeout, 0, 0));
        results.push_back(t.startVytTimer(60, EvUCEAuthRequestTimeout, 0, 0));  // no free slot
        t.stopVytTimer(EvUCEAddrPendTimeout);
        t.stopVytTimer(EvUCERouteRequestTimeout);
        results.push_back(t.startVytTimer(60, EvUCEAnswer, 0, 0));  // no duration: expires at once
    };
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    s_rec[60]->action = nullptr;
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 1, 0}));
    ASSERT_TRUE(s_engine->advanceClock(0));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEAnswer);
    EXPECT_EQ(s_engine->lastOwner(), 60);
    gCalls.clear();
    ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
    // Only one expiry: the first timer was cancelled by the restart.
    EXPECT_FALSE(s_engine->receiveOne(300));
}

// The expiry of a timer whose call has gone is dropped and counted.
TEST_F(UceEngineTest, TimerOfAVanishedCallIsDropped)
{
    const sCommonContextId ctx = newCall();
    s_rec[60]->action = [&](UceEvent*, UceDistributor* d) {
        UceRWcontext->asTimers().startVytTimer(60, EvUCESetupAckTimeout, 0, 0);
        d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, 60);
    };
    const int callsBefore = s_engine->storedCalls();
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    s_rec[60]->action = nullptr;
    EXPECT_EQ(s_engine->storedCalls(), callsBefore - 1);
    const uint64_t dropped = s_engine->distributor().get_message_mgr()->counts().timerDropped;
    OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
    cUceTraceFile trace("ucedistributor_engine_tests");
    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
    EXPECT_FALSE(s_engine->receiveOne(5000));
    const std::string text = trace.since();
    OpRttSetFacilityMask(OpRttUCETrid, 0);
    EXPECT_EQ(s_engine->distributor().get_message_mgr()->counts().timerDropped, dropped + 1);
    // The lookup is made with the empty header as the current message.
    EXPECT_NE(text.find("Received Message=0 for ctx="), std::string::npos) << text;
    EXPECT_EQ(text.find("null UceCurrentMsg"), std::string::npos) << text;
}

// The timer of a vanished call is cancelled only by an engine of the node
// that made it: an engine of the other node (one that took the calls over)
// leaves it to its maker.
TEST_F(UceEngineTest, TimerOfAVanishedCallIsCancelledOnlyOnItsNode)
{
    const int32_t ownNode = myNodeId;
    struct Case { int32_t engineNode; bool stillRuns; };
    for (const Case c : {Case{ownNode, false}, Case{ownNode + 1, true}}) {
        sUceTimerUserData data{};
        data.modelId = 60;
        data.eventId = EvUCESetupAckTimeout;
        data.contextName[0] = 0x7E;  // no call of that name
        VytTmTimerId id{};
        ASSERT_EQ(VytTmCreateTimerInto(&id, My_alias_with_backup, 0, 600000, 0, &data), VytSuccess);
        ASSERT_EQ(VytTmTimerNode(id), ownNode);
        VytTmNotifyMsg expiry{};
        std::memcpy(expiry.m_userData, &data, sizeof data);
        expiry.m_timerId = id;
        const uint64_t dropped = s_engine->distributor().get_message_mgr()->counts().timerDropped;
        myNodeId = c.engineNode;
        const bool distributed = s_engine->deliver(VYT_MSG_TM_NOTIFY_TIMER, &expiry, sizeof expiry, "vytnode");
        myNodeId = ownNode;
        EXPECT_FALSE(distributed);
        EXPECT_EQ(s_engine->distributor().get_message_mgr()->counts().timerDropped, dropped + 1);
        EXPECT_EQ(VytTmCheckTimer(&id, nullptr) == VytSuccess, c.stillRuns) << "engine on node " << c.engineNode;
        VytTmCancelTimer(&id);
    }
}

namespace {
uint64_t statusSet3(const sCommonContextId& ctx)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return ~0ull;
    uint64_t bits = 0;
    std::memcpy(&bits, record.data() + 3712, sizeof bits);
    return bits;
}
}  // namespace

// Negative audit answers escalate: a release into the engine's own queue,
// then the record's local data freed, then the context deleted.
TEST_F(UceEngineTest, AuditEscalationToDeletion)
{
    const sCommonContextId ctx = newCall();
    const int calls = s_engine->storedCalls();
    cUceAudit nack;
    nack.m_auditType = AuditTypeResponse;
    nack.m_auditResponse = UCE_AUDIT_NACK;
    EXPECT_FALSE(send(nack, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof nack));
    EXPECT_EQ(statusSet3(ctx) & (UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED | UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED),
              UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED);
    // The injected release waits in the engine's own queue.
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseA);
    EXPECT_FALSE(send(nack, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof nack));
    EXPECT_NE(statusSet3(ctx) & UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED, 0u);
    EXPECT_EQ(s_engine->storedCalls(), calls);
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_FALSE(send(nack, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof nack));
    EXPECT_EQ(s_engine->storedCalls(), calls - 1);
}

// A call the audit deletes takes its shared-appearance call data with it;
// another call's rows stay.
TEST_F(UceEngineTest, AuditDeletionRemovesTheCallsCallData)
{
    const sCommonContextId ctx = newCall();
    sUceCallDataRows rows;
    ASSERT_TRUE(uceAddCallDataRows(ctx, "5553300", "5553301", rows));
    const int calls = s_engine->storedCalls();
    cUceAudit nack;
    nack.m_auditType = AuditTypeResponse;
    nack.m_auditResponse = UCE_AUDIT_NACK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(send(nack, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof nack));
        ASSERT_TRUE(s_engine->receiveOne(5000));  // the injected release
    }
    EXPECT_EQ(uceCallDataRowCount(rows.mine), 1);  // still there while the call is kept
    EXPECT_FALSE(send(nack, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof nack));
    EXPECT_EQ(s_engine->storedCalls(), calls - 1);
    EXPECT_EQ(uceCallDataRowCount(rows.mine), 0);
    EXPECT_EQ(uceCallDataRowCount(rows.other), 1);
    EXPECT_TRUE(uceRemoveCallDataRows(rows.other));
}

// A call's age for the long-call audit is read on the node's clock, the
// clock its start time was taken on: on a node whose clock was moved two
// hours ahead a call that started a minute ago is no long call, and one that
// started thirteen hours ago (more than the twelve hours of the default) is.
// The clock of a process is chosen once, at its first reading: the test runs
// again in a process of its own whose moved clock stands ahead.
TEST_F(UceEngineTest, LongCallAuditReadsTheNodesClock)
{
    constexpr const char* kSelf = "UceEngineTest.LongCallAuditReadsTheNodesClock";
    if (!vyt::movedClockActive()) {
        const std::string clock = s_engine->nodeDir() + "/test-clock";
        ASSERT_TRUE(vyt::movedClockCreate(clock));
        ASSERT_TRUE(vyt::movedClockAdvance(clock, int64_t{2} * 3600 * 1000000000, nullptr));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv(vyt::TEST_CLOCK_ENV, clock.c_str(), 1);
            // Its exit status is the test's: the engine it leaves at exit
            // is no finding of its own.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
            const std::string filter = std::string("--gtest_filter=") + kSelf;
            ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return;
    }
    // The answers come back to this process's own queue.
    m_sm.name = "uce1";
    struct Case { int64_t startedSecondsAgo; int32_t answer; };
    for (const Case& c : {Case{60, UCE_AUDIT_ACK}, Case{13 * 3600, UCE_AUDIT_NACK}}) {
        SCOPED_TRACE(c.startedSecondsAgo);
        const sCommonContextId ctx = newCall();
        {
            std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
            int length = static_cast<int>(record.size());
            void* data = record.data();
            ASSERT_EQ(VytCtxGetContext(ctx.contextName, 16, 55, &length, &data), 0);
            const int32_t start = static_cast<int32_t>(wibTime() - c.startedSecondsAgo);
            std::memcpy(record.data() + UCE_CTX_CDR_OFFSET + offsetof(UscCDR, m_startTime), &start, sizeof start);
            ASSERT_EQ(VytCtxPutContextNoReplication(ctx.contextName, 16, 55, length, record.data()), 0);
        }
        cUceAudit query;
        query.m_auditType = AuditTypeLongCallRequest;
        EXPECT_FALSE(send(query, UCE_MSGTYPE_AUDIT, ctx, 0, sizeof query));
        // A long call's teardown releases come first.
        bool answered = false;
        for (int i = 0; i < 4 && !answered; ++i) {
            sUceReceived got;
            ASSERT_TRUE(s_engine->takeOwnMessage(got, 5000)) << "no audit answer";
            if (got.body.size() < sizeof(cUceAudit) || got.header().m_messageId != UCE_MSGTYPE_AUDIT) continue;
            answered = true;
            cUceAudit answer;
            std::memcpy(static_cast<void*>(&answer), got.body.data(), sizeof answer);
            EXPECT_EQ(answer.m_auditType, AuditTypeResponse);
            EXPECT_EQ(answer.m_auditResponse, c.answer);
        }
        EXPECT_TRUE(answered);
    }
}

// Closing the intermediate records of every call: the call's record goes out
// marked as the last one, with its additional record id counted up, and the
// stored call keeps that mark and id.
TEST_F(UceEngineTest, ClosingTheIntermediateRecordsCountsTheAdditionalRecordId)
{
    const sCommonContextId ctx = newCall();
    constexpr uint32_t cdrAt = static_cast<uint32_t>(UCE_CTX_CDR_OFFSET);
    const auto storedCdr = [&ctx](UscCDR& out) {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return false;
        std::memcpy(static_cast<void*>(&out), record.data() + cdrAt, sizeof out);
        return true;
    };
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(ctx.contextName, 16, 55, &length, &data), 0);
        const int32_t id = 41;
        std::memcpy(record.data() + cdrAt + offsetof(UscCDR, m_additionalMdrId), &id, sizeof id);
        ASSERT_EQ(VytCtxPutContextNoReplication(ctx.contextName, 16, 55, length, record.data()), 0);
    }
    EXPECT_TRUE(s_engine->distributor().get_message_mgr()->allContexts(true, false, false));
    UscCDR after;
    ASSERT_TRUE(storedCdr(after));
    EXPECT_EQ(after.m_additionalMdrId, 42);
    EXPECT_NE(after.m_flags & 0x8000u, 0u) << "no more records for the call";
}

namespace {
// Rewrites a stored call as one taken by process `owner` with the incoming
// half call's model in `itsState`.
bool restoreAs(const sCommonContextId& ctx, pid_t owner, int32_t itsState)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return false;
    const int32_t pid = owner;
    std::memcpy(record.data() + 4, &pid, sizeof pid);  // the taking engine process
    reinterpret_cast<cUceRWCallContext*>(record.data())->setITSstate(itsState);
    return VytCtxPutContextNoReplication(ctx.contextName, 16, 55, length, record.data()) == 0;
}

bool stored(const sCommonContextId& ctx)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    return VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) == 0;
}

// Whether the audit timer of the stored call is due within `ms` from now.
bool auditDueWithin(const sCommonContextId& ctx, int64_t ms)
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    const int64_t monoNow = int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    bool due = false;
    vyt::ctx::sweepTimers(monoNow + ms * 1000000, ::time(nullptr), [&](const char*, int type, const void* body, int length) {
        VytCtxTimerMsg notice{};
        if (type == VYT_MSG_CTX_TM_NOTIFY_TIMER && length >= int(sizeof notice)) {
            std::memcpy(&notice, body, sizeof notice);
            due = due || std::memcmp(notice.m_timerId.m_name, ctx.contextName, 16) == 0;
        }
        return 0;
    });
    return due;
}
}  // namespace

// At its start the engine removes the calls an ended process of it took and
// never set up (every model idle): nobody knows their names. A call some
// model holds, and an idle call of a process that still runs, are kept.
TEST_F(UceEngineTest, CallsAnEndedProcessNeverSetUpAreRemovedAtStart)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a process that no longer runs

    const sCommonContextId orphan = newCall(0, 0x41);
    const sCommonContextId held = newCall(0, 0x42);
    const sCommonContextId own = newCall(0, 0x43);
    ASSERT_TRUE(restoreAs(orphan, child, 0));
    ASSERT_TRUE(restoreAs(held, child, 2));
    ASSERT_TRUE(restoreAs(own, ::getpid(), 0));
    const int calls = s_engine->storedCalls();

    EXPECT_EQ(s_engine->distributor().get_message_mgr()->removeOrphanedSetups(), 1);
    EXPECT_EQ(s_engine->storedCalls(), calls - 1);
    EXPECT_FALSE(stored(orphan));
    EXPECT_TRUE(stored(held));
    EXPECT_TRUE(stored(own));
}

// A call an ended process took over and left in set-up (messages of its
// sides may have died with that process, the called side's answer among
// them) is kept at the start, its audit timer now the set-up's supervision;
// when it runs out with the call still not answered, each side gets a
// RELEASE and the call is deleted. A call answered meanwhile is audited as
// before.
TEST_F(UceEngineTest, CallsTakenOverInSetUpAreReleasedOnBothSidesWhenNotAnsweredInTime)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const sCommonContextId pending = newCall(0, 0x44);
    const sCommonContextId answered = newCall(0, 0x45);
    // Both sides' signalling managers are this process: what goes to them comes back here.
    auto rewrite = [&](const sCommonContextId& ctx, uint8_t tag, int32_t asState) {
        return restoreAs(ctx, child, 2) && legsToThisProcess(ctx, tag, static_cast<uint8_t>(tag + 0x70), asState);
    };
    ASSERT_TRUE(rewrite(pending, 0x44, 4));    // the answer is awaited
    ASSERT_TRUE(rewrite(answered, 0x45, 5));   // answered
    const int calls = s_engine->storedCalls();
    UceMessageMgr* mgr = s_engine->distributor().get_message_mgr();
    EXPECT_EQ(mgr->removeOrphanedSetups(), 0);
    EXPECT_TRUE(stored(pending));
    EXPECT_EQ(UceContextHdlr::inheritedSetupMs(), 64 * 500);

    auto expire = [&](const sCommonContextId& ctx) {
        VytCtxTmTimerId timer{};
        std::memcpy(timer.m_name, ctx.contextName, 16);
        timer.m_nameLength = 16;
        mgr->getContextAndSendAuditRequest(timer);
    };
    std::vector<int32_t> releaseCauses;
    auto next = [&](cUceBaseMsg& header) {
        sUceReceived got;
        if (!s_engine->takeOwnMessage(got, 5000) || got.body.size() < sizeof header) return false;
        std::memcpy(static_cast<void*>(&header), got.body.data(), sizeof header);
        if (header.m_messageId == UCE_MSGTYPE_RELEASE && got.body.size() >= offsetof(cUceRelease, m_causeValue) + 4) {
            int32_t cause = 0;
            std::memcpy(&cause, got.body.data() + offsetof(cUceRelease, m_causeValue), sizeof cause);
            releaseCauses.push_back(cause);
        }
        return true;
    };
    expire(pending);
    for (int side : {0, 1}) {
        cUceBaseMsg rel{};
        ASSERT_TRUE(next(rel)) << "side " << side;
        EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(rel.m_callSide, side);
        EXPECT_EQ(rel.m_destContext.contextName[0], side == 0 ? 0x44 : 0xB4) << "to the side's own context";
        EXPECT_TRUE(rel.m_sourceContext.sameName(pending));
    }
    EXPECT_EQ(releaseCauses, (std::vector<int32_t>{41, 41}));
    EXPECT_FALSE(stored(pending));
    EXPECT_EQ(s_engine->storedCalls(), calls - 1);

    // The answered call is audited: its calling side is asked, nothing released.
    expire(answered);
    cUceBaseMsg audit{};
    ASSERT_TRUE(next(audit));
    EXPECT_EQ(audit.m_messageId, UCE_MSGTYPE_AUDIT);
    EXPECT_TRUE(stored(answered));
    ASSERT_EQ(VytCtxDeleteContext(answered.contextName, 16, 55), 0);
}

// A call an ended process stored with a timer it had recorded but whose
// creation it still held back (or whose expiry waited in its queue): the
// node's timer service has no such timer. At the start the timer is started
// again with its full duration, for the model that started it, and its
// expiry reaches that model; a recorded timer the service still has is left
// alone.
TEST_F(UceEngineTest, TimersLostWithAnEndedProcessAreStartedAgainAtStart)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const sCommonContextId ctx = newCall(0, 0x46);
    VytTmTimerId lost{}, kept{};
    s_rec[60]->action = [&](UceEvent* e, UceDistributor*) {
        if (e->get_event_id() != EvUCEFacilityA) return;
        cUceCtxTimerData& t = UceRWcontext->otsTimers();
        ASSERT_EQ(t.startVytTimer(60, EvUCESetupAckTimeout, 0, 0), 0);
        ASSERT_EQ(t.startVytTimer(60, EvUCEAddrPendTimeout, 0, 0), 0);
        ASSERT_EQ(t.getTimerEvent(EvUCESetupAckTimeout, lost), 0);
        ASSERT_EQ(t.getTimerEvent(EvUCEAddrPendTimeout, kept), 0);
    };
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    s_rec[60]->action = nullptr;
    // The timer service never got the set-up acknowledgement's timer.
    ASSERT_EQ(VytTmCancelTimer(&lost), VytSuccess);
    ASSERT_TRUE(restoreAs(ctx, child, 2));

    UceMessageMgr* mgr = s_engine->distributor().get_message_mgr();
    mgr->removeOrphanedSetups();
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    ASSERT_EQ(VytCtxGetContext(ctx.contextName, 16, 55, &length, &data), 0);
    cUceCtxTimerData& table = reinterpret_cast<cUceRWCallContext*>(record.data())->otsTimers();
    VytTmTimerId now{};
    ASSERT_EQ(table.getTimerEvent(EvUCESetupAckTimeout, now), 0);
    EXPECT_NE(VytTmTimerNumber(now), VytTmTimerNumber(lost)) << "started again";
    ASSERT_EQ(table.getTimerEvent(EvUCEAddrPendTimeout, now), 0);
    EXPECT_EQ(VytTmTimerNumber(now), VytTmTimerNumber(kept)) << "the service still had it";

    gCalls.clear();
    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    EXPECT_EQ(s_engine->lastOwner(), 60);
    EXPECT_TRUE(s_engine->lastContext().sameName(ctx));
    VytTmCancelTimer(&kept);
    ASSERT_EQ(VytCtxDeleteContext(ctx.contextName, 16, 55), 0);
}

// A call taken over from the partner node with timers that node made: one
// this node's timer service holds (mirrored or adopted) is left alone; one
// it never had (its creation still deferred in the lost process) is started
// again for its model, as a timer of this node would be, and its expiry
// reaches that model. (A half call waiting for a RELEASEACK whose timer was
// lost never sent its RELEASE again.)
TEST_F(UceEngineTest, TimersThePartnerNodeMadeAndThisNodeLacksAreStartedAgainAtTheTakeover)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const sCommonContextId ctx = newCall(0, 0x4E);
    VytTmTimerId lost{}, kept{};
    s_rec[60]->action = [&](UceEvent* e, UceDistributor*) {
        if (e->get_event_id() != EvUCEFacilityA) return;
        cUceCtxTimerData& t = UceRWcontext->otsTimers();
        ASSERT_EQ(t.startVytTimer(60, EvUCESetupAckTimeout, 0, 0), 0);
        ASSERT_EQ(t.startVytTimer(60, EvUCEAddrPendTimeout, 0, 0), 0);
        ASSERT_EQ(t.getTimerEvent(EvUCESetupAckTimeout, lost), 0);
        ASSERT_EQ(t.getTimerEvent(EvUCEAddrPendTimeout, kept), 0);
    };
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    s_rec[60]->action = nullptr;
    ASSERT_EQ(VytTmCancelTimer(&lost), VytSuccess);
    ASSERT_TRUE(restoreAs(ctx, child, 2));
    auto slotNumber = [&](eUceEventID event) {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        VytTmTimerId now{};
        if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0 ||
            reinterpret_cast<cUceRWCallContext*>(record.data())->otsTimers().getTimerEvent(event, now) != 0)
            return -1;
        return static_cast<int>(VytTmTimerNumber(now));
    };

    // Seen from the other node of the pair, the call's timers are the
    // partner's.
    const int32_t ownNode = myNodeId;
    myNodeId = ownNode == 1 ? 2 : 1;
    UceMessageMgr* mgr = s_engine->distributor().get_message_mgr();
    mgr->takeOverCalls();
    myNodeId = ownNode;
    EXPECT_NE(slotNumber(EvUCESetupAckTimeout), static_cast<int>(VytTmTimerNumber(lost))) << "started again";
    EXPECT_EQ(slotNumber(EvUCEAddrPendTimeout), static_cast<int>(VytTmTimerNumber(kept))) << "this node holds it";

    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    EXPECT_EQ(s_engine->lastOwner(), 60);
    EXPECT_TRUE(s_engine->lastContext().sameName(ctx));
    VytTmCancelTimer(&kept);
    ASSERT_EQ(VytCtxDeleteContext(ctx.contextName, 16, 55), 0);
}

// An answered call an ended process stored: what that process last sent
// may have left the stored state behind (one side released, the other never
// told). At the start its audit timer is armed for the transaction time-out
// instead of the audit period, and its expiry asks the calling side whether
// the call is still there.
TEST_F(UceEngineTest, AnsweredCallsTakenOverAreAuditedWithinTheTransactionTimeout)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const sCommonContextId answered = newCall(0, 0x47);
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_TRUE(restoreAs(answered, child, 4));
        ASSERT_EQ(VytCtxGetContext(answered.contextName, 16, 55, &length, &data), 0);
        auto* call = reinterpret_cast<cUceRWCallContext*>(record.data());
        for (int side : {0, 1}) {
            sCommonContextId leg{};
            leg.contextName[0] = static_cast<uint8_t>(side == 0 ? 0x47 : 0xB7);
            call->setLegContextID(side, leg);
            call->setLegSignalingManagerAlias(side, My_alias_with_backup);
        }
        call->setASstate(5);
        ASSERT_EQ(VytCtxPutContextNoReplication(answered.contextName, 16, 55, length, record.data()), 0);
    }
    UceMessageMgr* mgr = s_engine->distributor().get_message_mgr();
    mgr->removeOrphanedSetups();

    // Due once 64 x T1 have passed (the configured period is minutes).
    EXPECT_TRUE(auditDueWithin(answered, UceContextHdlr::inheritedSetupMs() + 1000));

    VytCtxTmTimerId timer{};
    std::memcpy(timer.m_name, answered.contextName, 16);
    timer.m_nameLength = 16;
    mgr->getContextAndSendAuditRequest(timer);
    sUceReceived got;
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 5000));
    cUceBaseMsg audit{};
    ASSERT_GE(got.body.size(), sizeof audit);
    std::memcpy(static_cast<void*>(&audit), got.body.data(), sizeof audit);
    EXPECT_EQ(audit.m_messageId, UCE_MSGTYPE_AUDIT);
    EXPECT_EQ(audit.m_destContext.contextName[0], 0x47) << "the calling side is asked";
    ASSERT_EQ(VytCtxDeleteContext(answered.contextName, 16, 55), 0);
}

// An answered call whose record an ended process stored ahead of the
// messages of that handling: whether it sent them the record cannot tell
// (the clearing of its mark may be what was lost with it). At the start the
// calling side is asked at once whether its leg is answered, and nothing
// else is sent. A leg it holds answered heard of the answer: the call goes
// on, its mark cleared, the called side audited next. One it does not hold
// answered (the caller may still wait, the called side talk), or no answer
// within the set-up's supervision, releases the call on both sides with
// cause 41 and deletes it. The same record whose messages all left, or
// written so by a process that still runs, is not asked (it is audited as
// any answered call taken over), and neither is a call already releasing
// (its release repeats on its own timers).
TEST_F(UceEngineTest, AnAnsweredCallStoredAheadOfMessagesAnEndedProcessMayNotHaveSentGoesOnOnlyIfItsCallerHoldsItAnswered)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    enum eAnswer { kNotAsked, kAck, kNack, kNone };
    struct sCase
    {
        const char* name;
        uint8_t tag;
        int32_t asState;
        pid_t writer;  // the process named as still to send its messages
        eAnswer answer;  // the calling side's answer to the question
        bool released;
    };
    const sCase cases[] = {
        {"answered, its messages perhaps lost, the caller holds it answered", 0x48, 5, child, kAck, false},
        {"answered, its messages lost, the caller does not hold it answered", 0x4C, 5, child, kNack, true},
        {"answered, its messages perhaps lost, no answer in the supervision", 0x4D, 5, child, kNone, true},
        {"answered, its messages sent", 0x49, 5, 0, kNotAsked, false},
        {"answered, the writer still runs", 0x4A, 5, ::getppid(), kNotAsked, false},
        {"releasing, its messages lost", 0x4B, 6, child, kNotAsked, false},
    };
    std::vector<sCommonContextId> calls;
    for (const sCase& c : cases) {
        const sCommonContextId ctx = newCall(0, c.tag);
        calls.push_back(ctx);
        ASSERT_TRUE(restoreAs(ctx, child, 4)) << c.name;
        ASSERT_TRUE(legsToThisProcess(ctx, c.tag, static_cast<uint8_t>(c.tag + 0x70), c.asState)) << c.name;
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(ctx.contextName, 16, 55, &length, &data), 0);
        reinterpret_cast<cUceRWCallContext*>(record.data())->setSendsPendingPid(c.writer);
        ASSERT_EQ(VytCtxPutContextNoReplication(ctx.contextName, 16, 55, length, record.data()), 0);
    }
    const int before = s_engine->storedCalls();
    UceMessageMgr* mgr = s_engine->distributor().get_message_mgr();
    mgr->removeOrphanedSetups();

    // What this process was sent since the last look, by kind: the leg
    // context's tag with the release cause, or with the question asked.
    struct sSent
    {
        std::vector<std::pair<uint8_t, int32_t>> releases;
        std::vector<std::pair<uint8_t, int>> audits;  // the tag, whether it asks for an answered leg
    };
    const auto sent = []() {
        sSent out;
        for (sUceReceived got; s_engine->takeOwnMessage(got, 0);) {
            cUceBaseMsg h{};
            EXPECT_GE(got.body.size(), sizeof h);
            if (got.body.size() < sizeof h) continue;
            std::memcpy(static_cast<void*>(&h), got.body.data(), sizeof h);
            if (h.m_messageId == UCE_MSGTYPE_AUDIT && got.body.size() >= sizeof(cUceAudit)) {
                cUceAudit a;
                std::memcpy(static_cast<void*>(&a), got.body.data(), sizeof a);
                EXPECT_EQ(a.m_auditType, AuditTypeRequest);
                out.audits.emplace_back(h.m_destContext.contextName[0], a.m_askAnswered);
                continue;
            }
            EXPECT_EQ(h.m_messageId, UCE_MSGTYPE_RELEASE);
            int32_t cause = 0;
            if (got.body.size() >= offsetof(cUceRelease, m_causeValue) + 4)
                std::memcpy(&cause, got.body.data() + offsetof(cUceRelease, m_causeValue), sizeof cause);
            out.releases.emplace_back(h.m_destContext.contextName[0], cause);
        }
        return out;
    };
    // What the start sent is in this process's queue already.
    {
        sSent atStart = sent();
        std::sort(atStart.audits.begin(), atStart.audits.end());  // in the store's order
        EXPECT_TRUE(atStart.releases.empty()) << "nothing is released before the calling side answers";
        const std::vector<std::pair<uint8_t, int>> asked = {{0x48, 1}, {0x4C, 1}, {0x4D, 1}};
        EXPECT_EQ(atStart.audits, asked) << "the calling side of each call whose messages may be lost";
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const sCase& c = cases[i];
        if (c.answer == kNotAsked) continue;
        SCOPED_TRACE(c.name);
        if (c.answer == kNone) {
            VytCtxTmTimerId timer{};
            std::memcpy(timer.m_name, calls[i].contextName, 16);
            timer.m_nameLength = 16;
            mgr->getContextAndSendAuditRequest(timer);
        } else {
            cUceAudit answer;
            answer.m_auditType = AuditTypeResponse;
            answer.m_auditResponse = c.answer == kAck ? UCE_AUDIT_ACK : UCE_AUDIT_NACK;
            EXPECT_FALSE(send(answer, UCE_MSGTYPE_AUDIT, calls[i], 0, sizeof answer));
        }
        const sSent after = sent();
        const uint8_t bTag = static_cast<uint8_t>(c.tag + 0x70);
        if (c.released) {
            const std::vector<std::pair<uint8_t, int32_t>> both = {{c.tag, 41}, {bTag, 41}};
            EXPECT_EQ(after.releases, both) << "each side of the call, to its own context";
            EXPECT_TRUE(after.audits.empty());
        } else {
            EXPECT_TRUE(after.releases.empty());
            const std::vector<std::pair<uint8_t, int>> next = {{bTag, 0}};
            EXPECT_EQ(after.audits, next) << "the called side is audited as in any audit";
            std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
            int length = static_cast<int>(record.size());
            void* data = record.data();
            ASSERT_EQ(VytCtxGetContext(calls[i].contextName, 16, 55, &length, &data), 0);
            EXPECT_EQ(reinterpret_cast<const cUceRWCallContext*>(record.data())->getSendsPendingPid(), 0)
                << "the call is no longer one whose messages may be lost";
        }
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(stored(calls[i]), !cases[i].released) << cases[i].name;
        if (stored(calls[i])) {
            EXPECT_EQ(VytCtxDeleteContext(calls[i].contextName, 16, 55), 0);
        }
    }
    EXPECT_EQ(s_engine->storedCalls(), before - 2 - 4);
}

namespace {
// Rewrites the engine alias a stored call is served under.
bool servedUnder(const sCommonContextId& ctx, const char* alias)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return false;
    char name[16] = {};
    std::strncpy(name, alias, sizeof name - 1);
    std::memcpy(record.data() + 3992, name, sizeof name);  // the call's engine alias
    return VytCtxPutContextNoReplication(ctx.contextName, 16, 55, length, record.data()) == 0;
}

VytComBackupStatusMsg_t backupStatus(const char* alias, const char* primary, const char* secondary)
{
    VytComBackupStatusMsg_t m{};
    std::strncpy(m.aliasName, alias, sizeof m.aliasName - 1);
    std::strncpy(m.primary, primary, sizeof m.primary - 1);
    std::strncpy(m.secondary, secondary, sizeof m.secondary - 1);
    return m;
}
}  // namespace

// The engine's partner process (on the lost partner node, or an ended one of
// this node) served the engine's alias; this process becomes its primary. A
// call the other process stored under the alias and left in set-up gets the
// set-up's supervision (released on both sides unless answered in time), as
// at a start after an ended process; the process id of the other process
// says nothing here (it may run, or be one of the partner node). A call
// stored under another alias, and a status that only repeats the role, or
// one not sent by the node daemon, take nothing over.
TEST_F(UceEngineTest, CallsOfTheAliasAreTakenOverWhenThisProcessBecomesItsPrimary)
{
    UceMessageMgr* mgr = s_engine->distributor().get_message_mgr();
    const char* self = mgr->get_my_vyt_name();
    const pid_t other = ::getppid();  // a process that runs
    const sCommonContextId mine = newCall(0, 0x48);
    const sCommonContextId foreign = newCall(0, 0x49);
    ASSERT_TRUE(restoreAs(mine, other, 2) && legsToThisProcess(mine, 0x48, 0xB8, 4));
    ASSERT_TRUE(restoreAs(foreign, other, 2) && legsToThisProcess(foreign, 0x49, 0xB9, 4) &&
                servedUnder(foreign, "ucebk9"));
    const int64_t within = UceContextHdlr::inheritedSetupMs() + 1000;
    ASSERT_FALSE(auditDueWithin(mine, within));

    auto status = [&](const char* primary, const char* secondary, const char* sender) {
        const VytComBackupStatusMsg_t m = backupStatus(My_alias_with_backup, primary, secondary);
        EXPECT_FALSE(s_engine->deliver(VYT_MSG_COM_BACKUPSTATUS, &m, sizeof m, sender));
    };
    // Known primary from the first status on: nothing to take over.
    status(self, "", VYT_TM_SERVICE_NAME);
    EXPECT_FALSE(auditDueWithin(mine, within));
    status("uce1@1", self, VYT_TM_SERVICE_NAME);
    const uint64_t foreignBefore = mgr->counts().foreignControl;
    status(self, "", "uagate11");
    EXPECT_EQ(mgr->counts().foreignControl, foreignBefore + 1);
    EXPECT_FALSE(auditDueWithin(mine, within));
    // Another alias's status changes nothing of this one.
    const VytComBackupStatusMsg_t elsewhere = backupStatus("ucebk9", self, "");
    EXPECT_FALSE(s_engine->deliver(VYT_MSG_COM_BACKUPSTATUS, &elsewhere, sizeof elsewhere, VYT_TM_SERVICE_NAME));
    EXPECT_FALSE(auditDueWithin(mine, within));

    status(self, "", VYT_TM_SERVICE_NAME);
    EXPECT_TRUE(auditDueWithin(mine, within));
    EXPECT_FALSE(auditDueWithin(foreign, within));
    // Its supervision runs out unanswered: both sides are released.
    VytCtxTmTimerId timer{};
    std::memcpy(timer.m_name, mine.contextName, 16);
    timer.m_nameLength = 16;
    mgr->getContextAndSendAuditRequest(timer);
    for (int side : {0, 1}) {
        sUceReceived got;
        ASSERT_TRUE(s_engine->takeOwnMessage(got, 5000)) << "side " << side;
        cUceBaseMsg rel{};
        ASSERT_GE(got.body.size(), sizeof rel);
        std::memcpy(static_cast<void*>(&rel), got.body.data(), sizeof rel);
        EXPECT_EQ(rel.m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(rel.m_callSide, side);
    }
    EXPECT_FALSE(stored(mine));
    status("uce1@1", self, VYT_TM_SERVICE_NAME);  // back to secondary for the other tests
    ASSERT_EQ(VytCtxDeleteContext(foreign.contextName, 16, 55), 0);
}

TEST_F(UceEngineTest, SplitModeCommandsOnlyFromTheController)
{
    const sCommonContextId ctx = newCall();
    const int calls = s_engine->storedCalls();
    const uint64_t before = s_engine->distributor().get_message_mgr()->counts().foreignControl;
    const int32_t removeAll[3] = {4, 7, 0};  // command 4 removes every context
    EXPECT_FALSE(s_engine->deliver(0x10017D8, removeAll, sizeof removeAll, "uagate11"));
    EXPECT_EQ(s_engine->distributor().get_message_mgr()->counts().foreignControl, before + 1);
    EXPECT_EQ(s_engine->storedCalls(), calls);
    (void)ctx;
}

TEST_F(UceEngineTest, BandwidthAnswersBecomeEventsOfTheirModel)
{
    const sCommonContextId ctx = newCall();
    cReserveResourceResponse answer;
    answer.m_modelId = 60;
    std::memcpy(answer.m_callId.m_name, ctx.contextName, 16);
    answer.m_callId.m_type = 55;
    uint8_t body[2048];
    const int n = encodeRmMsg(answer, body, sizeof body);
    ASSERT_GT(n, 0);
    gCalls.clear();
    ASSERT_TRUE(s_engine->deliver(0x100183C, body, static_cast<uint32_t>(n), "bwguard"));
    EXPECT_EQ(s_engine->lastEventId(), EvUCERmReserveResp);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"proc60:80"}));
    EXPECT_FALSE(s_engine->deliver(0x100183C, body, 3, "bwguard"));  // does not decode
    cReleaseResourceResponse released;
    const int m = encodeRmMsg(released, body, sizeof body);
    EXPECT_FALSE(s_engine->deliver(0x100183E, body, static_cast<uint32_t>(m), "bwguard"));
}

namespace {
bool runsService(const sCommonContextId& ctx, int32_t service)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return false;
    cUceSVCStateInfo slots;
    std::memcpy(static_cast<void*>(&slots), record.data() + 2840, sizeof slots);
    for (int i = 0; i < cUceSVCStateInfo::SLOT_COUNT; ++i)
        if (slots.get_service_ID(i) == service) return true;
    return false;
}
}  // namespace

// A SETUP from a SIP endpoint starts the calling subscriber's assigned
// services that start on the A side.
TEST_F(UceEngineTest, AssignedServicesOfTheCallingSubscriber)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5551234", 0, 0, 55), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5551234", 0, 1, 54), SDAL::SDAL_OK);
    cUceSetup setup = m_sm.makeSetup(3, 0, 0);
    setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, "5551234");
    const int32_t subscriber = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 3488, &subscriber, 4);
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    EXPECT_TRUE(runsService(s_engine->lastContext(), 54));
    EXPECT_FALSE(runsService(s_engine->lastContext(), 55));
}

// A blind-transfer or consultation-transfer request, of a phone or of a
// CSTA request, starts the call-transfer service (55) for the call; another
// kind with the CSTA mark starts nothing.
TEST_F(UceEngineTest, ABlindTransferRequestOfCstaStartsTheCallTransferService)
{
    const struct
    {
        const char* name;
        int32_t kind;
        bool cstaMark;
        bool started;
    } cases[] = {
        {"blind transfer of a CSTA request", UCE_MWCI_BLIND_TRANSFER_REQ, true, true},
        {"blind transfer of the phone", UCE_MWCI_BLIND_TRANSFER_REQ, false, true},
        {"consultation transfer of a CSTA request", UCE_MWCI_CALL_TRANSFER_REQ, true, true},
        {"consultation transfer of the phone", UCE_MWCI_CALL_TRANSFER_REQ, false, true},
        {"another kind", UCE_MWCI_CALL_TRANSFER_ALLOWED, true, false},
    };
    uint8_t tag = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sCommonContextId ctx = newCall(0, ++tag);
        ASSERT_FALSE(runsService(ctx, 55));
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = c.kind;
        if (c.cstaMark)
            mwci->m_info.m_mwciFlags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
        ASSERT_TRUE(send(*mwci, UCE_MSGTYPE_MWC_INFO, ctx, 0, cUceMultiWayCallInfo::kFixedLength));
        EXPECT_EQ(runsService(ctx, 55), c.started);
    }
}

namespace {
// A subscriber entry: its number, business group, external flag.
void seedSubscriber(int32_t index, const char* dn, const char* bg, bool external = false)
{
    ASSERT_TRUE(uceSeedSubscriber(index, dn, bg, external));
}

cUceSetup subscriberSetup(uint8_t tag, const char* calling) { return uceSubscriberSetup(tag, calling); }
}  // namespace

// A SETUP authorised by endpoint starts keyset line reservation while the
// switch answers emergency calls; another mode or authorisation does not.
TEST_F(UceEngineTest, KeysetLineReservationForEndpointCallsOfAnAnsweringPoint)
{
    struct Case { eE911Mode mode; int32_t auth; bool klr; };
    for (const Case& c : {Case{E911_MODE_PSAP, 2, true}, Case{E911_MODE_PSAP, 1, false},
                          Case{E911_MODE_ENTERPRISE, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.auth);
        UceEsrpMode->setEmergencyMode(c.mode);
        cUceSetup setup = m_sm.makeSetup(3, 0, 0);
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 3488, &c.auth, 4);
        const bool delivered = s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength());
        UceEsrpMode->setEmergencyMode(E911_MODE_ENTERPRISE);
        ASSERT_TRUE(delivered);
        EXPECT_EQ(runsService(s_engine->lastContext(), 262), c.klr);
    }
}

// With the private numbering plan's local rerouting offered, every incoming
// SETUP starts its service; without it, none does.
TEST_F(UceEngineTest, LocalReroutingServiceStartsWithTheSetupWhenOffered)
{
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        svcUtility::setECPFeatureEnabled(offered);
        cUceSetup setup = m_sm.makeSetup(3, 0, 0);
        const bool delivered = s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength());
        svcUtility::setECPFeatureEnabled(false);
        ASSERT_TRUE(delivered);
        EXPECT_EQ(runsService(s_engine->lastContext(), 257), offered);
    }
}

// The calling subscriber's business group brings its services; an SRS call
// starts only the restriction services of its charge number, which is taken
// as it is, without "+" when that number is an external subscriber, or
// without "+" and the own country code ("1").
TEST_F(UceEngineTest, BusinessGroupAndChargeNumberServices)
{
    seedSubscriber(501, "5552000", "7");
    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(7, 0, 54), 0);
    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(7, 1, 55), 0);
    cUceSetup bgCall = subscriberSetup(0x41, "5552000");
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &bgCall, bgCall.sendLength()));
    EXPECT_TRUE(runsService(s_engine->lastContext(), 54));
    EXPECT_FALSE(runsService(s_engine->lastContext(), 55));

    seedSubscriber(502, "5553000", "");
    seedSubscriber(503, "5553001", "", true);
    seedSubscriber(504, "5553002", "", false);
    seedSubscriber(505, "5553003", "", true);
    for (const char* dn : {"5553000", "5553001", "5553002", "5553003", "5552000"})
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 0, 56), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5552000", 0, 1, 54), SDAL::SDAL_OK);
    QuvMainParms.ownCountryCode.clear();
    struct Case { const char* charge; bool restricted; };
    uint8_t tag = 0x50;
    for (const Case& c : {Case{"5553000", true}, Case{"+15553001", true}, Case{"+5553003", true},
                          Case{"+5553002", false}, Case{"+15553002", false}, Case{"+25553001", false},
                          Case{"4449999", false}}) {
        cUceSetup srs = subscriberSetup(++tag, "5552000");
        srs.m_smType = UCE_SRS_SM;
        srs.m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
        srs.m_chargeNumber.setDn(c.charge);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &srs, srs.sendLength())) << c.charge;
        EXPECT_EQ(runsService(s_engine->lastContext(), 56), c.restricted) << c.charge;
        EXPECT_FALSE(runsService(s_engine->lastContext(), 54)) << c.charge;  // nothing else of an SRS call
    }
    // Without the charge number's presence bit nothing is restricted.
    cUceSetup absent = subscriberSetup(++tag, "5552000");
    absent.m_smType = UCE_SRS_SM;
    absent.m_chargeNumber.setDn("5553000");
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &absent, absent.sendLength()));
    EXPECT_FALSE(runsService(s_engine->lastContext(), 56));
}

// An assigned interception service starts only while the switch-wide
// surveillance type of the parameter block is not 0.
TEST_F(UceEngineTest, AssignedInterceptionServiceFollowsTheSurveillanceType)
{
    seedSubscriber(507, "5552007", "");
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5552007", 0, 0, 61), SDAL::SDAL_OK);
    const int32_t saved = QuvMainParms.caleaSurveillance;
    uint8_t tag = 0x78;
    for (const int32_t type : {1, 2, 0}) {
        SCOPED_TRACE(type);
        QuvMainParms.caleaSurveillance = type;
        cUceSetup setup = subscriberSetup(++tag, "5552007");
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        EXPECT_EQ(runsService(s_engine->lastContext(), 61), type != 0);
    }
    QuvMainParms.caleaSurveillance = saved;
}

// A SETUP authorised neither by subscriber nor by endpoint starts none of
// the number's assigned services, but the business group's services still
// start.
TEST_F(UceEngineTest, BusinessGroupServicesWithoutAnAuthorisation)
{
    seedSubscriber(506, "5552006", "8");
    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(8, 0, 54), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5552006", 0, 0, 56), SDAL::SDAL_OK);
    struct Case { int32_t auth; bool assigned; bool group; };
    uint8_t tag = 0x70;
    for (const Case& c : {Case{1, true, true}, Case{3, false, true}, Case{0, false, true}}) {
        SCOPED_TRACE(c.auth);
        cUceSetup setup = subscriberSetup(++tag, "5552006");
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 3488, &c.auth, 4);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        EXPECT_EQ(runsService(s_engine->lastContext(), 56), c.assigned);
        EXPECT_EQ(runsService(s_engine->lastContext(), 54), c.group);
    }
}

// Inside a call: the B side's assigned MCID also starts MCIDR unless the
// office assigns it; a keyset line starts only its line-based services; the
// subscriber number is at most 15 characters.
TEST_F(UceEngineTest, CalledSideKeysetLineAndNumberLimits)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5554000", 0, 0, 46), SDAL::SDAL_OK);
    for (int32_t id : {69, 54, 97}) ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5554001", 0, id, id), SDAL::SDAL_OK);
    struct Case { const char* called; int rc; };
    std::vector<int> results;
    std::vector<std::string> numbers;
    s_rec[60]->action = [&](UceEvent*, UceDistributor*) {
        UceFSModel& host = s_engine->serviceHost();
        cUceSetup* setup = nullptr;
        ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(setup), 0);
        setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        const int32_t subscriber = 1;
        std::memcpy(reinterpret_cast<uint8_t*>(setup) + 3488, &subscriber, 4);
        for (const Case& c : {Case{"5554000", 0}, Case{"123456789012345", 0}, Case{"1234567890123456", 3}}) {
            std::strcpy(setup->m_calledParty.m_e164.m_digits, c.called);
            char dn[64];
            results.push_back(host.getDN(1, dn, sizeof dn));
            numbers.push_back(dn);
        }
        std::strcpy(setup->m_calledParty.m_e164.m_digits, "5554000");
        QuvMainParms.svcAssignedPerOfficeMCT = false;
        host.start_assigned_services(1);
        host.handleKeysetMode("5554001");
    };
    const sCommonContextId ctx = newCall(0, 0x61);
    cUceFacility f;
    ASSERT_TRUE(send(f, UCE_MSGTYPE_FACILITY, ctx, 60, f.sendLength()));
    s_rec[60]->action = nullptr;
    EXPECT_EQ(results, (std::vector<int>{0, 0, 3}));
    EXPECT_EQ(numbers[0], "5554000");
    for (int32_t id : {46, 130, 69, 97}) EXPECT_TRUE(runsService(ctx, id)) << id;
    EXPECT_FALSE(runsService(ctx, 54));
}

TEST_F(UceEngineTest, LongCallTimeParameter)
{
    struct Case { bool readable; int32_t hours; int32_t minutes; };
    static Case current{};
    auto* saved = g_uceReadRegistryInt;
    g_uceReadRegistryInt = [](const char*, int32_t* v) {
        *v = current.hours;
        return current.readable;
    };
    for (const Case& c : {Case{true, 2, 240}, Case{true, 0, 0}, Case{true, 300, 14400}, Case{false, 0, 720},
                          Case{true, 5, 300}}) {
        current = c;
        EXPECT_EQ(s_engine->distributor().get_message_mgr()->getLongCallMinutesParameter(), c.minutes) << c.hours;
    }
    g_uceReadRegistryInt = saved;
}

// Loading writes every service that has a service type into the
// destination table of services, once: a second loading adds nothing; a
// service without type stays out. A host without database still loads.
TEST(UceServiceRegistry, ServicesWithATypeEnterTheDestinationTable)
{
    const std::string dir = vyttest::makeTempDirForProcess("ucesvcdest.") + "/";
    DAL::dalSetDbPath(dir + "node.db");
    cUceSvcDBIntf* const savedIntf = uceDBIntf;
    class cSvc : public UceSvcModel
    {
    public:
        cSvc(uceModelID_t id, int type, const char* name) : UceSvcModel(id, 1), m_type(type), m_name(name) {}
        int get_service_type() override { return m_type; }
        const char* get_service_name() override { return m_name; }

    private:
        int m_type;
        const char* m_name;
    };
    auto rows = [&dir](const char* where) {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open((dir + "node.db").c_str(), &db) == SQLITE_OK) {
            const std::string sql = std::string("SELECT count(*) FROM E164_IP_DEST_T WHERE ") + where;
            sqlite3_exec(
                db, sql.c_str(),
                [](void* out, int, char** values, char**) {
                    *static_cast<int*>(out) = values[0] != nullptr ? std::atoi(values[0]) : -1;
                    return 0;
                },
                &n, nullptr);
        }
        sqlite3_close(db);
        return n;
    };
    {
        uceDBIntf = nullptr;
        UceFSModel bare(dir.c_str());
        bare.register_service(new cSvc(90, 2, "TYPED"));
        bare.add_svcs_to_dest_tbl();  // no database interface: nothing, no crash
    }
    cUceSvcDBIntf intf(SWM_UCE);
    uceDBIntf = &intf;
    for (int loading = 0; loading < 2; ++loading) {
        SCOPED_TRACE(loading);
        UceFSModel host(dir.c_str());
        ASSERT_EQ(host.register_service(new cSvc(90, 2, "TYPED")), 0);
        ASSERT_EQ(host.register_service(new cSvc(91, 0, "UNTYPED")), 0);
        host.add_svcs_to_dest_tbl();
        EXPECT_EQ(rows("DEST_NAME = 'TYPED' AND DEST_ID = 90 AND DEST_TYPE = 5 AND DEST_SERVICE = 2"), 1);
        EXPECT_EQ(rows("DEST_ID = 91"), 0);
    }
    uceDBIntf = savedIntf;
    DAL::dalSetDbPath("");
}

TEST(UceServiceRegistry, PluginDirectoryAndIds)
{
    const std::string dir = vyttest::makeTempDirForProcess("uceplugins.") + "/";
    for (const char* name : {"libx.so", "liby.so.1", "a.so.so"})
        std::filesystem::copy_file(UCE_EXAMPLE_PLUGIN, dir + name);
    vyttest::writeFile(dir + "notes.txt", "not a plug-in\n");
    OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
    cUceTraceFile trace("ucedistributor_engine_tests");
    UceFSModel host(dir.c_str());
    UceAbstractModel* m = nullptr;
    EXPECT_EQ(host.get_service_instance(240, m), 0);  // from libx.so only
    EXPECT_EQ(host.highest_service_id(), 240);
    // Every other entry of the directory, its own two included, is named.
    const std::string text = trace.since();
    OpRttSetFacilityMask(OpRttUCETrid, 0);
    for (const char* name : {"liby.so.1", "a.so.so", "notes.txt", ".", ".."})
        EXPECT_NE(text.find(std::string("FS: Skipping file: ") + name + ", file does not end in .so. "),
                  std::string::npos)
            << name;
    EXPECT_NE(text.find("FS: Loaded Service Set " + dir + "libx.so"), std::string::npos);

    class cSvc : public UceSvcModel
    {
    public:
        explicit cSvc(uceModelID_t id) : UceSvcModel(id, 1) {}
    };
    auto* first = new cSvc(84);
    EXPECT_EQ(host.register_service(first), 0);
    cSvc duplicate(84);
    EXPECT_EQ(host.register_service(&duplicate), 1);
    cSvc outOfRange(600);
    EXPECT_EQ(host.register_service(&outOfRange), 2);
    EXPECT_EQ(host.register_service(nullptr), 1);
    auto* high = new cSvc(244);
    EXPECT_EQ(host.register_service(high), 0);
    EXPECT_EQ(host.get_service_instance(245, m), 2);
    EXPECT_EQ(host.get_service_instance(100, m), 1);
    EXPECT_EQ(host.get_service_instance(4, m), 2);
    EXPECT_EQ(host.get_service_state(84), 0);  // not running in a call
}

// The service host finds each running service's slot again from a stored
// record's rows: the single rows, main and packed entries of the shared rows
// (also packed entries left under a main entry that ended), no packed
// entries under a service keeping data, and no id outside the registry.
TEST(UceServiceRegistry, SlotsOfAStoredRecordAreFoundFromItsRows)
{
    class cSvc : public UceSvcModel
    {
    public:
        explicit cSvc(uceModelID_t id) : UceSvcModel(id, 1) {}
    };
    UceFSModel host("/nonexistent/");
    const uceModelID_t ids[] = {18, 19, 20, 30, 40, 50, 60, 70, 91, 92, 100, 101, 300};
    for (const uceModelID_t id : ids) ASSERT_EQ(host.register_service(new cSvc(id)), 0);
    static cUceRWCallContext record;
    cUceSVCStateInfo& slots = record.getSVCStateInfo();
    slots.initialize();
    std::map<uceModelID_t, int> expected;
    for (const uceModelID_t id : {18, 20, 30, 40, 70, 50, 60, 19, 300}) {
        int index = -1;
        ASSERT_TRUE(slots.init_service_slot(id, index)) << id;
        expected[id] = index;
    }
    // 20 ends: the packed entries of its row stay.
    ASSERT_TRUE(slots.clear_service_slot(expected[20]));
    expected.erase(20);
    // A row of a service keeping data whose data reads like packed ids, and
    // ids outside the registry in a free row: none of them is a slot.
    const auto raw = [&](int index, int32_t id, const std::vector<int16_t>& packed) {
        void* entry = nullptr;
        bool full = false;
        ASSERT_TRUE(slots.getSvcInfo(index, entry, full));
        ASSERT_TRUE(full);
        auto* row = static_cast<sSVCInfoMixed*>(entry);
        row->serviceId = id;
        for (size_t i = 0; i < packed.size(); ++i) std::memcpy(&row->data[4 * i], &packed[i], 2);
    };
    raw(5 + 3 * 40, 91, {100, 101});
    expected[91] = 5 + 3 * 40;
    raw(5 + 3 * 41, 600, {4, 301});
    raw(5 + 3 * 42, -20, {-1, 101});
    expected[101] = 5 + 3 * 42 + 2;
    // The last row, outside the groups of four rows looked at together, with
    // only its second packed entry.
    raw(5 + 3 * 44, 0, {0, 92});
    expected[92] = 5 + 3 * 44 + 2;
    for (const auto& [id, index] : expected) ASSERT_EQ(slots.get_service_ID(index), id);

    host.initialize();
    host.reset_from_ctxt(&record);
    for (const uceModelID_t id : ids) {
        const auto it = expected.find(id);
        EXPECT_EQ(host.slot_of(id), it == expected.end() ? -1 : it->second) << id;
    }
    // The next message's record holds none of them.
    host.initialize();
    slots.initialize();
    host.reset_from_ctxt(&record);
    for (const uceModelID_t id : ids) EXPECT_EQ(host.slot_of(id), -1) << id;
}
