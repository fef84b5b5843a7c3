// The QSIG call application in the store: made for a call and linked to
// its context, found by both keys, freed with everything it holds; T308 on
// a moved clock (the RELEASE again in an INFO, then RELEASE COMPLETE in a
// BYE); requests that cannot go out are reported as such; the option tag
// of a version 2 gateway.
#include "sipStateTestFixture.h"

#include "Lnqtm.h"
#include "SMFacade.h"
#include "qsigApplTestSupport.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipQsigThreads.h"
#include "sipNwCpu.h"
#include "sipQsigBody.h"
#include "LnqtmPickup.h"
#include "UceInfoRequest.h"
#include "sipResolver.h"
#include "sipEventData.h"
#include "sipNetworkEvent.h"
#include "sipShm.h"
#include "sipShmKeys.h"
#include "sipShmTable.h"
#include "sipSdp.h"
#include "sipStateTable.h"
#include "sipMediaModMethods.h"
#include "UceMediaInfo.h"

#include "Q931Message.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipCmnControl.h"
#include "sipEncodeDecode.h"
#include "sipSyncItem.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Q.931 message types of the clearing.
constexpr uint8_t kRelease = 0x4D;
constexpr uint8_t kDisconnect = 0x45;
constexpr uint8_t kReleaseComplete = 0x5A;

using qsigtest::cCapturingDialog;
using qsigtest::gSent;
uint8_t typeOf(const std::string& qsig) { return qsigtest::qsigTypeOf(qsig); }

class QsigApplTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        ASSERT_TRUE(qsigtest::attachQsigStore());
        sipInstallApplicationResolver();
    }
    void SetUp() override { gSent.clear(); }
    void TearDown() override
    {
        qsigtest::freeQsigAppls(m_callIds);
        cSipStateTest::TearDown();
        EXPECT_EQ(qsigInUse(), 0);
        EXPECT_EQ(dialogsInUse(), 0);
    }
    template <typename P>
    static int inUse(P* kp)
    {
        return kp->pool().capacity() - kp->pool().freeList().GetFreeListInfo().m_numFree;
    }
    static int qsigInUse() { return inUse(pSipDynShmData->m_qsigAppl); }
    static int dialogsInUse() { return inUse(pSipDynShmData->m_dialog); }
    // A gateway call with its QSIG application and a capturing dialog of
    // its own; the library's call in state.
    cSipQsigAppl* gatewayCall(const std::string& callId, SMFacade::CallStates state = SMFacade::Active)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        EXPECT_NE(appl, nullptr);
        if (appl == nullptr)
            return nullptr;
        cCapturingDialog::attach(*appl, callId + ":d");
        cSipQsigFacade(*appl).setCallState(state);
        appl->setQsigState(cSipQsigAppl::eQsigActive);
        return appl;
    }
    // A pickup connection this side opens, under its pickup key, with a
    // capturing dialog.
    cSipQsigAppl* pickupCall(const std::string& callId, const char* key)
    {
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        cSipQsigAppl* appl = ctx != nullptr ? cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, key) : nullptr;
        if (appl != nullptr)
            cCapturingDialog::attach(*appl, callId + ":d");
        return appl;
    }
    // A pickup connection the call engine opened: its first request built
    // and sent the INVITE with the group indication's SETUP.
    void openPickup(const std::string& callId, const char* key, cSipQsigAppl*& out)
    {
        cSipQsigAppl* appl = pickupCall(callId, key);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eInitial, false);
        auto request = std::make_unique<cUceInfoRequest>();
        request->m_InfoType = SIP_NWCPU_REQUEST_INFO;
        std::memcpy(request->m_data.m_nwCpu.m_accessCode, "8", 2);
        request->m_data.m_nwCpu.m_secondKey = 1;
        request->m_data.m_nwCpu.m_gatewayEpid = 78;
        std::memcpy(request->m_data.m_nwCpu.m_calledNumber, "4002", 5);
        LNQTM::sQsigPick pick{};
        std::strcpy(pick.m_srcPickGrp.m_grpNumber, "61");
        pick.m_srcPickGrp.m_grpIndex = 1;
        std::strcpy(pick.m_destPickGrp.m_grpNumber, "62");
        pick.m_destPickGrp.m_grpIndex = 2;
        LNQTM::setPickOf(*request, pick);
        request->m_data.m_nwCpu.m_pickData.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_OFF;
        request->m_data.m_nwCpu.m_spickSet = 1;
        request->m_data.m_nwCpu.m_pickCalledAddress.setE164Address("4002", 0, 0);
        VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                         static_cast<int32_t>(cUceInfoRequest::kFixedLength), request.get()};
        cSipCtxApplRequest data;
        data.m_ctx = ctx;
        data.m_uceMsg = &view;
        cSipEvent first;
        first.m_eventId = SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST;
        first.m_data = &data;
        ASSERT_EQ(appl->process_event(first), 0);
        ASSERT_EQ(gSent.size(), 1u);
        ASSERT_EQ(gSent[0].method, "INVITE");
        ASSERT_TRUE(cSipQsigFacade(*appl).checkData(LNQTM::FACADE_DATA_GROUP_INDICATION))
            << "the SETUP's group indication is the call's";
        engineMessagesSoFar();
        out = appl;
    }
    static bool expireT308(cSipQsigAppl& appl, int ms)
    {
        VytTmNotifyMsg note{};
        if (!expire(ms, note) || timerOf(note) != SIP_TIMER_QSIG_T308)
            return false;
        cSipEvent event;
        event.m_eventId = cSipEvent::eTimerExpired;
        event.m_data = &note;
        return appl.process_event(event) == 0;
    }
};

TEST_F(QsigApplTest, MadeForItsCallAndFreedWithBothKeys)
{
    cSipContext* ctx = newCall("qsig-appl-1@t");
    ASSERT_NE(ctx, nullptr);
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl("qsig-appl-1@t", ctx, "pickup-7");
    ASSERT_NE(appl, nullptr);
    EXPECT_EQ(ctx->getSipAppl(), appl);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_QSIG);
    EXPECT_EQ(ctx->getQsigAppl(), appl);
    EXPECT_EQ(appl->getCallContext(), ctx);
    EXPECT_EQ(appl->sipGetApplicationType(), 14);
    EXPECT_STREQ(appl->sipGetApplicationTypeName(), "QSIGAppl");
    EXPECT_EQ(appl->m_callType, cSipQsigAppl::eQsigCallNwCpu) << "a second key makes a network call pickup";
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigIdle);
    EXPECT_EQ(appl->m_localSecState, cSipQsigAppl::kInsecure);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findSipQsigApplByKey("qsig-appl-1@t", rc), appl);
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("pickup-7", rc), appl);
    EXPECT_EQ(qsigInUse(), 1);

    appl->sipFreeAppl();
    EXPECT_EQ(ctx->getSipAppl(), nullptr);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_NONE);
    EXPECT_EQ(cSipShmData::findSipQsigApplByKey("qsig-appl-1@t", rc), nullptr);
    EXPECT_EQ(cSipShmData::findSipNwCpuByKey("pickup-7", rc), nullptr);
    EXPECT_EQ(qsigInUse(), 0);
}

// An ended call's application goes back to its pool as the element it is:
// when the table lost its entry and a newer call's application was filed
// under the same Call-ID, the newer one stays in use, findable and linked;
// an ended pickup's second key leaves with it.
TEST_F(QsigApplTest, AnEndedApplicationFreesItselfNotANewerOneUnderItsKey)
{
    struct sCase
    {
        const char* name;
        const char* endedSecondKey;
    };
    const sCase cases[] = {
        {"a gateway call", nullptr},
        {"a network call pickup", "pickup-ended"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string key = "qsig-reused-" + std::to_string(++n) + "@t";
        m_callIds.push_back(key);
        cSipShmKeyedPool<cSipQsigAppl>& kp = *pSipDynShmData->m_qsigAppl;
        cSipContext* endedCtx = newCall(key + ":ended");
        ASSERT_NE(endedCtx, nullptr);
        cSipQsigAppl* ended = cSipQsigAppl::getNewSipQsigAppl(key.c_str(), endedCtx, c.endedSecondKey);
        ASSERT_NE(ended, nullptr);
        const int endedIndex = kp.pool().GetClassIndex(ended);
        // The table loses the ended call's entry; a newer call's
        // application is entered under the same key.
        cDynShmPtr removed;
        kp.table().pSipHashDelete(key.c_str(), removed);
        ASSERT_EQ(removed.m_index, endedIndex);
        cSipContext* newerCtx = newCall(key + ":newer");
        ASSERT_NE(newerCtx, nullptr);
        cSipQsigAppl* newer = cSipQsigAppl::getNewSipQsigAppl(key.c_str(), newerCtx, nullptr);
        ASSERT_NE(newer, nullptr);
        ASSERT_NE(newer, ended);
        const int newerIndex = kp.pool().GetClassIndex(newer);

        ended->sipFreeAppl();
        int rc = 0;
        EXPECT_FALSE(kp.pool().freeList().IsInUse(endedIndex)) << "the ended application stays allocated";
        EXPECT_TRUE(kp.pool().freeList().IsInUse(newerIndex)) << "the newer application was freed";
        EXPECT_EQ(cSipShmData::findSipQsigApplByKey(key.c_str(), rc), newer);
        EXPECT_EQ(newerCtx->getSipAppl(), newer);
        EXPECT_EQ(endedCtx->getApplKind(), SIP_APPL_NONE);
        if (c.endedSecondKey != nullptr)
        {
            EXPECT_EQ(cSipShmData::findSipNwCpuByKey(c.endedSecondKey, rc), nullptr);
        }
        EXPECT_EQ(qsigInUse(), 1);
        newer->sipFreeAppl();
        EXPECT_EQ(qsigInUse(), 0);
    }
}

// A response hook that finds no call context does nothing and fails: the
// 200 OK to a BYE of an application without one leaves its QSIG state.
TEST_F(QsigApplTest, AByeAnswerWithoutACallContextChangesNothing)
{
    cSipQsigAppl appl{};
    appl.initQsigCall();
    appl.m_callType = cSipQsigAppl::eQsigCallBearer;
    appl.m_qsigState = cSipQsigAppl::eQsigTerminating;
    auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-b9\r\n"
                                    "From: <sip:2002@10.0.0.1>;tag=s9\r\nTo: <sip:3000@10.0.0.31>;tag=g9\r\n"
                                    "Call-ID: qsig-appl-noctx@t\r\nCSeq: 9 BYE\r\nContent-Length: 0\r\n\r\n");
    sSipEventData data;
    data.m_msg = ok.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::e2XXResponse;
    event.m_data = &data;
    EXPECT_EQ(appl.sipHandleBye200OKResponse(event), 1);
    EXPECT_EQ(appl.m_qsigState, cSipQsigAppl::eQsigTerminating);
}

TEST_F(QsigApplTest, CreationRefusals)
{
    cSipContext* ctx = newCall("qsig-appl-2@t");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(cSipQsigAppl::getNewSipQsigAppl(nullptr, ctx, nullptr), nullptr);
    EXPECT_EQ(cSipQsigAppl::getNewSipQsigAppl("", ctx, nullptr), nullptr);
    EXPECT_EQ(cSipQsigAppl::getNewSipQsigAppl("qsig-appl-2@t", nullptr, nullptr), nullptr);
    EXPECT_EQ(qsigInUse(), 0);
    EXPECT_EQ(ctx->getSipAppl(), &m_appl) << "the context keeps what it had";
}

// The resolver gives a gateway's call its QSIG application (no longer a
// refusal), once per key.
TEST_F(QsigApplTest, TheResolverMakesTheApplication)
{
    cSipContext* ctx = newCall("qsig-appl-3@t");
    ASSERT_NE(ctx, nullptr);
    cSipEventHandler* handler = cSipResolver::getQSigApplication("qsig-appl-3@t", ctx, 1);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(ctx->getQsigAppl(), dynamic_cast<cSipQsigAppl*>(handler));
    EXPECT_EQ(cSipResolver::getQSigApplication("qsig-appl-3@t", ctx, 1), nullptr) << "one application per key";
    EXPECT_EQ(qsigInUse(), 1);
}

TEST_F(QsigApplTest, ReleaseUnderT308)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-4@t");
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    facade.sendRelease(16, 0, nullptr, 0);
    cSipEvent first;
    first.m_eventId = cSipEvent::eSendRequest;
    ASSERT_EQ(appl->sipqConstructAndSendInfo(first), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_EQ(typeOf(gSent[0].body), kRelease);
    EXPECT_NE(gSent[0].headers.find("Content-Type: application/QSIG;version=iso\r\n"), std::string::npos);
    EXPECT_NE(gSent[0].headers.find("Content-Disposition: signal; handling=required\r\n"), std::string::npos);
    EXPECT_TRUE(appl->m_t308TimerRunning);
    EXPECT_EQ(appl->m_t308TimerCount, 1);

    // No answer for 4 s: the RELEASE again.
    ASSERT_TRUE(expireT308(*appl, 4000));
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].method, "INFO");
    EXPECT_EQ(typeOf(gSent[1].body), kRelease);
    EXPECT_EQ(appl->m_t308TimerCount, 2);

    // Again none: RELEASE COMPLETE in a BYE ends the QSIG call.
    ASSERT_TRUE(expireT308(*appl, 4000));
    ASSERT_EQ(gSent.size(), 3u);
    EXPECT_EQ(gSent[2].method, "BYE");
    EXPECT_EQ(typeOf(gSent[2].body), kReleaseComplete);
    EXPECT_FALSE(appl->m_t308TimerRunning);
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminating);
}

// The QSIG of the gateway's 200 OK to the BYE that ended a TERMINATING
// call is not taken in: a secure-path exchange recorded in the call stays
// as it was (only an answer to an INVITE takes one in).
TEST_F(QsigApplTest, AByeAnswersQsigLeavesTheSecurePathAlone)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-4s@t");
    ASSERT_NE(appl, nullptr);
    appl->m_qsigState = cSipQsigAppl::eQsigTerminating;
    cSipQsigFacade facade(*appl);
    facade.setReceived_SpeInv();
    auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-b4s\r\n"
                                    "From: <sip:2002@10.0.0.1>;tag=s4\r\nTo: <sip:3000@10.0.0.31>;tag=g4\r\n"
                                    "Call-ID: qsig-appl-4s@t\r\nCSeq: 9 BYE\r\nContent-Length: 0\r\n\r\n");
    const Q931::ITU_Message complete(0x08, 0x8001, Q931::RELEASE_COMPLETE);
    auto* body = static_cast<tSippContentControlInfo*>(std::calloc(1, sizeof(tSippContentControlInfo)));
    body->m_length = static_cast<uint32_t>(complete.octets().size());
    std::memcpy(body->m_buffer, complete.octets().data(), complete.octets().size());
    ok->pSipp = body;
    sSipEventData data;
    data.m_msg = ok.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::e2XXResponse;
    event.m_data = &data;
    appl->sipHandleBye200OKResponse(event);
    EXPECT_TRUE(cSipQsigFacade(*appl).isReceived_SpeInv());
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminated);
}

// A call with a B-channel is cleared with DISCONNECT. When the gateway
// never answers it, the first expiry sends the RELEASE (not the DISCONNECT
// again) and the second RELEASE COMPLETE in a BYE, whose answer ends the
// call.
TEST_F(QsigApplTest, UnansweredDisconnectIsFollowedByReleaseThenReleaseComplete)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-4b@t");
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    facade.gotChannel();
    facade.sendRelease(16, 0, nullptr, 0);
    // The engine released the call.
    appl->getCallContext()->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    cSipEvent first;
    first.m_eventId = cSipEvent::eSendRequest;
    ASSERT_EQ(appl->sipqConstructAndSendInfo(first), 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(typeOf(gSent[0].body), kDisconnect);
    EXPECT_TRUE(appl->m_t308TimerRunning);

    ASSERT_TRUE(expireT308(*appl, 4000));
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].method, "INFO");
    EXPECT_EQ(typeOf(gSent[1].body), kRelease);
    EXPECT_TRUE(appl->m_t308TimerRunning);

    ASSERT_TRUE(expireT308(*appl, 4000));
    ASSERT_EQ(gSent.size(), 3u);
    EXPECT_EQ(gSent[2].method, "BYE");
    EXPECT_EQ(typeOf(gSent[2].body), kReleaseComplete);
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminating);

    // The BYE leaves the call Terminating: the gateway's 200 OK then
    // acknowledges the engine's release and ends the call.
    cSipContext* ctx = appl->getCallContext();
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    engineMessagesSoFar();
    auto ok = siptest::parsedRecord("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-b1\r\n"
                                    "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3000@10.0.0.31>;tag=g1\r\n"
                                    "Call-ID: qsig-appl-4b@t\r\nCSeq: 9 BYE\r\nContent-Length: 0\r\n\r\n");
    sSipEventData data;
    data.m_msg = ok.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::e2XXResponse;
    event.m_data = &data;
    EXPECT_EQ(appl->sipHandleBye200OKResponse(event), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
}

// Every start of T308 counts, a restart of the running timer too: a second
// start makes the next expiry the last round (the BYE);
// a count no round explains ends the release instead of leaving the call
// uncleared.
TEST_F(QsigApplTest, T308CountsEveryStart)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-5@t");
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade(*appl).sendRelease(16, 0, nullptr, 0);
    for (int i = 0; i < 2; ++i)
        appl->setT308Timer();
    EXPECT_EQ(appl->m_t308TimerCount, 2);
    EXPECT_TRUE(appl->m_t308TimerRunning);
    ASSERT_TRUE(expireT308(*appl, 4000));
    // The last round: a BYE, not the first round's INFO again.
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "BYE");
    gSent.clear();

    appl->cancelT308Timer();
    EXPECT_EQ(appl->m_t308TimerCount, 0);
    EXPECT_FALSE(appl->m_t308TimerRunning);

    appl->setT308Timer();
    appl->m_t308TimerCount = 5;
    ASSERT_TRUE(expireT308(*appl, 4000));
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "BYE");
    EXPECT_EQ(typeOf(gSent[0].body), kReleaseComplete);
}

// A new application names its context first, then its keys, and is
// entered under the second key when it has one; its traces come in that
// order.
TEST_F(QsigApplTest, CreationTracesComeInTheOrderOfItsSteps)
{
    struct sCase
    {
        const char* callId;
        const char* secondKey;
        const char* keyLine;
    } const cases[] = {
        {"qsig-appl-ord1@t", nullptr, "] LVL1:INFO: There is no second key."},
        {"qsig-appl-ord2@t", "RemoteCpuId=3-RemoteAccessCode=4", "] LVL1:INFO: The second key exists."},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.callId);
        cSipContext* ctx = newCall(c.callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = nullptr;
        const std::string made = qsigtest::tracedBy(
            [&] { appl = cSipQsigAppl::getNewSipQsigAppl(c.callId, ctx, c.secondKey); });
        ASSERT_NE(appl, nullptr);
        EXPECT_EQ(appl->getCallContext(), ctx);
        const std::vector<std::string> steps = {
            std::string("] SIPQ-INFO: key(qsigApplId) = ") + c.callId,
            "] INFO: Saving sipCtx (0x",
            std::string("] INFO: Key in sipCtx (") + c.callId + ")",
            std::string("] INFO: Key in sipQsigAppl (") + c.callId + ")",
            c.keyLine,
            "] SIPQ-INFO: SipQsigAppl Ptr  = 0x",
        };
        std::size_t at = 0;
        for (const std::string& step : steps)
        {
            const std::size_t found = made.find(step, at);
            ASSERT_NE(found, std::string::npos) << step << " after offset " << at << " in\n" << made;
            at = found + step.size();
        }
        qsigtest::freeQsigAppls({c.callId});
    }
}

// The texts operators search for: a new application traces the call type a
// second key gives it and the library's authentication-number attribute;
// a T308 expiry no round explains writes the count error on its own line;
// the engine message an INFO carries, and the first message of a
// call-completion connection's QSIG, are traced by their names.
TEST_F(QsigApplTest, TracesUseTheirOwnWordsAndNames)
{
    const std::string made =
        qsigtest::tracedBy([&] { ASSERT_NE(pickupCall("qsig-appl-tr1@t", "RemoteCpuId=9-RemoteAccessCode=1"), nullptr); });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(made, "] *** Set QSIG Call Type to (4)NWCPU ***")) << made;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(made, "Update AuthenticationNumber Endpoint Attribute(false)")) << made;

    cSipQsigAppl* appl = gatewayCall("qsig-appl-tr2@t");
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade(*appl).sendRelease(16, 0, nullptr, 0);
    appl->setT308Timer();
    appl->m_t308TimerCount = 3;
    const std::string expired = qsigtest::tracedBy([&] { ASSERT_TRUE(expireT308(*appl, 4000)); });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(expired, "] ERROR: TIMER COUNT OTHER THAN 1 OR 2")) << expired;

    cSipQsigAppl* released = gatewayCall("qsig-appl-tr3@t");
    ASSERT_NE(released, nullptr);
    auto rel = std::make_unique<cUceRelease>();
    rel->m_causeValue = 16;
    VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                     static_cast<int32_t>(cUceRelease::kFixedLength), rel.get()};
    cSipCtxApplRequest request;
    request.m_ctx = released->getCallContext();
    request.m_uceMsg = &view;
    cSipEvent info;
    info.m_eventId = UCE_APPL_RELEASE;
    info.m_data = &request;
    const std::string sent = qsigtest::tracedBy([&] { released->sipqConstructAndSendInfo(info); });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(sent, "] UceMessageId=UceRelease")) << sent;

    cSipQsigAppl* callBack = gatewayCall("qsig-appl-tr4@t");
    ASSERT_NE(callBack, nullptr);
    callBack->m_callType = cSipQsigAppl::eQsigCallCallback;
    std::vector<uint8_t> clearing{0x08, 0x02, 0x80, 0x01, 0x4D, 0x08, 0x02, 0x80, 0x90};
    cSipQsigFacade cbFacade(*callBack);
    const std::string received = qsigtest::tracedBy([&] { callBack->sipqHandleQSIG(clearing, cbFacade); });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(received, "] UceMessageId=UceRelease")) << received;

    // The element count of a bearer call's body is the tunnel library's own
    // line, written once.
    cSipQsigAppl* bearer = gatewayCall("qsig-appl-tr5@t");
    ASSERT_NE(bearer, nullptr);
    ASSERT_EQ(bearer->m_callType, cSipQsigAppl::eQsigCallBearer);
    cSipQsigFacade bearerFacade(*bearer);
    std::vector<uint8_t> release = clearing;
    const std::string counted = qsigtest::tracedBy([&] { bearer->sipqHandleQSIG(release, bearerFacade); });
    std::size_t countLines = 0;
    for (std::size_t at = counted.find("] Found 1 operations"); at != std::string::npos;
         at = counted.find("] Found 1 operations", at + 1))
    {
        ++countLines;
        const std::size_t newline = counted.rfind('\n', at);
        const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
        const std::string line = counted.substr(lineStart, counted.find('\n', at) - lineStart);
        EXPECT_NE(line.find("[INFO: qtunnel_"), std::string::npos) << line;
    }
    EXPECT_EQ(countLines, 1u) << counted;
}

// The hex trace of a QSIG body writes 16 octets a line: the line's offset,
// a hex column of 48 characters and a character column of 16, both filled
// up with blanks; octets outside 0x20-0x7E show as ".". An empty body has a
// line of its own. The force flag writes the lines whatever the level.
TEST_F(QsigApplTest, TheHexTraceOfABodyFillsItsColumns)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 14; ++i)
        body.push_back(static_cast<uint8_t>('A' + i));
    body.push_back(0x7F);
    body.push_back(0x80);
    body.push_back(0x30);
    const std::string traced = qsigtest::tracedBy([&] {
        sipQsigHexTrace(body.data(), static_cast<int>(body.size()), false, 0);
        sipQsigHexTrace(body.data(), 0, false, 0);
    });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(
        traced, "] SIPQ-MIME: 0000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 7F 80   *ABCDEFGHIJKLMN..*"))
        << traced;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] SIPQ-MIME: 0010: 30" + std::string(46, ' ') + "  *0" +
                                                         std::string(15, ' ') + "*"))
        << traced;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] SIPQ-MIME: Empty data trace")) << traced;

    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("qsig-trace-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    sipQsigHexTrace(body.data(), 1, true, 7);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string forced = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_TRUE(qsigtest::traceHasLineEnding(forced, "] SIPQ-MIME: 0000: 41" + std::string(46, ' ') + "  *A" +
                                                         std::string(15, ' ') + "*"))
        << forced;
}

// A request that finds no dialog of the application's own is reported as
// not sent, and nothing starts T308.
TEST_F(QsigApplTest, ARequestWithoutDialogIsNotReportedAsSent)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-6@t");
    ASSERT_NE(appl, nullptr);
    cSipDialogBase* dialog = appl->getActiveDialog();
    appl->setActiveDialog(nullptr);
    cSipQsigFacade(*appl).sendRelease(16, 0, nullptr, 0);
    cSipEvent info;
    info.m_eventId = cSipEvent::eSendRequest;
    EXPECT_EQ(appl->sipqConstructAndSendInfo(info), 1);
    EXPECT_FALSE(appl->m_t308TimerRunning);
    EXPECT_EQ(appl->sipqConstructAndSendBye({}), 1);
    EXPECT_TRUE(gSent.empty());
    appl->setActiveDialog(dialog);
}

// The number of the running pickup duration timer of a call (0 none).
uint32_t pickupTimerOf(const cSipContext& ctx)
{
    for (const tSipTimer& t : ctx.m_timers)
        if (t.m_type == SIP_TIMER_CPU_CISC_DURATION)
            return VytTmTimerNumber(t.m_id);
    return 0;
}

// The call engine's pickup messages on a connection to a gateway: the
// first request opens it with the INVITE and starts the duration timer,
// later requests go in INFO and renew the timer, responses leave it; a
// message of the wrong size is refused.
TEST_F(QsigApplTest, NetworkPickupRequestsOpenTheConnectionAndRenewItsDuration)
{
    cSipQsigAppl* appl = pickupCall("qsig-nwcpu-1@t", "RemoteCpuId=7-RemoteAccessCode=1");
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setCallState(eInitial, false);
    auto request = std::make_unique<cUceInfoRequest>();
    request->m_InfoType = SIP_NWCPU_REQUEST_INFO;
    std::memcpy(request->m_data.m_nwCpu.m_accessCode, "7", 2);
    request->m_data.m_nwCpu.m_secondKey = 1;
    request->m_data.m_nwCpu.m_gatewayEpid = 77;
    std::memcpy(request->m_data.m_nwCpu.m_calledNumber, "4001", 5);
    // Group indication off, from group 61 to group 62.
    LNQTM::sQsigPick pick{};
    std::strcpy(pick.m_srcPickGrp.m_grpNumber, "61");
    pick.m_srcPickGrp.m_grpIndex = 1;
    std::strcpy(pick.m_destPickGrp.m_grpNumber, "62");
    pick.m_destPickGrp.m_grpIndex = 2;
    LNQTM::setPickOf(*request, pick);
    request->m_data.m_nwCpu.m_pickData.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_OFF;
    request->m_data.m_nwCpu.m_spickSet = 1;
    request->m_data.m_nwCpu.m_pickCalledAddress.setE164Address("4001", 0, 0);
    auto response = std::make_unique<cUceInfoRequest>();
    std::memcpy(static_cast<void*>(response.get()), request.get(), sizeof *response);
    response->m_messageId = UCE_MSGTYPE_INFO_RESPONSE;
    response->m_InfoType = SIP_NWCPU_RESPONSE_INFO;
    VytComMsg_t answer{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                       static_cast<int32_t>(cUceInfoRequest::kFixedLength), response.get()};
    VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                     static_cast<int32_t>(cUceInfoRequest::kFixedLength), request.get()};
    auto raise = [&](int32_t id, VytComMsg_t* msg) {
        cSipCtxApplRequest data;
        data.m_ctx = ctx;
        data.m_uceMsg = msg;
        cSipEvent event;
        event.m_eventId = id;
        event.m_data = &data;
        return appl->process_event(event);
    };

    const std::string traced =
        qsigtest::tracedBy([&] { ASSERT_EQ(raise(SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST, &view), 0); });
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] NW-CPU data Dest Access Code=7")) << traced;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] sipqProcessNwCpu: Initial UceInfoRequest type")) << traced;
    // The engine's request is no INFO of the gateway.
    EXPECT_EQ(traced.find("SIP INFO for NW-CPU"), std::string::npos) << traced;
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INVITE");
    const std::vector<uint8_t> setupQsig = qsigtest::sentQsig(gSent[0]);
    EXPECT_EQ(typeOf(std::string(setupQsig.begin(), setupQsig.end())), sipqbody::kQsigSetup);
    // The pickup connection has no media: its SDP has none.
    EXPECT_NE(gSent[0].body.find("Content-Type: application/sdp"), std::string::npos);
    EXPECT_EQ(gSent[0].body.find("m="), std::string::npos);
    // The SETUP calls from the source group (user-provided, verified) to
    // the request's number.
    for (const std::string& number : {std::string("\x6C\x04\x00\x81" "61", 6), std::string("\x70\x05\x80" "4001", 7)})
        EXPECT_NE(gSent[0].body.find(number), std::string::npos) << "number element missing in " << testing::PrintToString(std::vector<uint8_t>(gSent[0].body.begin(), gSent[0].body.end()));
    EXPECT_EQ(appl->m_callType, cSipQsigAppl::eQsigCallNwCpu);
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigCalling);
    EXPECT_TRUE(appl->m_ownInvite);
    EXPECT_EQ(ctx->getCallState(), eCalling);
    EXPECT_EQ(ctx->getEpId(), 77);
    EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferSentAnswerPending);
    const uint32_t first = pickupTimerOf(*ctx);
    EXPECT_NE(first, 0u) << "the duration runs from the INVITE";

    // The gateway took the connection: the library's call is active.
    cSipQsigFacade(*appl).setCallState(SMFacade::Active);
    struct sStep
    {
        const char* name;
        int32_t event;
        VytComMsg_t* msg;
        int result;
        bool renewed;
    };
    const sStep steps[] = {
        {"later request", SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST, &view, 0, true},
        // The library owes the gateway nothing for it, and offer and answer
        // are still pending: no INFO, reported as not carried.
        {"response with nothing to tunnel", SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE, &answer, 1, false},
        {"request without message", SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST, nullptr, 1, false},
        {"response without message", SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE, nullptr, 1, false},
    };
    for (const sStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        const uint32_t before = pickupTimerOf(*ctx);
        EXPECT_EQ(raise(step.event, step.msg), step.result);
        EXPECT_NE(pickupTimerOf(*ctx), 0u);
        EXPECT_EQ(pickupTimerOf(*ctx) != before, step.renewed);
        EXPECT_EQ(ctx->getCallState(), eCalling);
    }
    // The later request's group indication went in an INFO.
    ASSERT_GE(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].method, "INFO");
    EXPECT_EQ(typeOf(gSent[1].body), 0x62);
    ctx->sipVytTmCancelTimer(SIP_TIMER_CPU_CISC_DURATION);
}

// The gateway's QSIG on a pickup connection the call engine opened (its
// first request built and sent the SETUP with the group indication): a
// CONNECT makes it active and renews the duration, a CONNECT ACKNOWLEDGE
// leaves the duration, a QSIG the library maps to another call-engine
// message (a PROGRESS) changes nothing else, a DISCONNECT goes to the call
// engine as its release and leaves the duration too.
TEST_F(QsigApplTest, NetworkPickupQsigOfTheGatewayRenewsTheDurationByKind)
{
    cSipQsigAppl* appl = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPickup("qsig-nwcpu-2@t", "RemoteCpuId=8-RemoteAccessCode=1", appl));
    cSipContext* ctx = appl->getCallContext();
    struct sStep
    {
        const char* name;
        std::vector<uint8_t> qsig;
        bool renewed;
        std::vector<int32_t> toEngine;
        int32_t qsigState;
        int32_t callState;
    };
    const sStep steps[] = {
        {"PROGRESS", {0x08, 0x02, 0x80, 0x01, 0x03, 0x1E, 0x02, 0x80, 0x88}, false, {}, cSipQsigAppl::eQsigCalling,
         eCalling},
        {"CONNECT", {0x08, 0x02, 0x80, 0x01, 0x07}, true, {}, cSipQsigAppl::eQsigActive, eCompleted},
        {"CONNECT ACKNOWLEDGE", {0x08, 0x02, 0x80, 0x01, 0x0F}, false, {}, cSipQsigAppl::eQsigActive, eCompleted},
        {"DISCONNECT", {0x08, 0x02, 0x80, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90}, false, {UCE_MSGTYPE_RELEASE},
         cSipQsigAppl::eQsigActive, eCompleted},
    };
    for (const sStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        const uint32_t before = pickupTimerOf(*ctx);
        std::vector<uint8_t> qsig = step.qsig;
        cSipQsigFacade facade(*appl);
        appl->sipqHandleQSIG(qsig, facade);
        EXPECT_NE(pickupTimerOf(*ctx), 0u);
        EXPECT_EQ(pickupTimerOf(*ctx) != before, step.renewed);
        EXPECT_EQ(engineMessagesSoFar(), step.toEngine);
        EXPECT_EQ(appl->m_qsigState, step.qsigState);
        EXPECT_EQ(ctx->getCallState(), step.callState);
    }
    ctx->sipVytTmCancelTimer(false);
    appl->cancelT308Timer();
}

// The pickup handler's own result for the gateway's QSIG: a QSIG the
// library maps to a call-engine message of another kind, and a CONNECT
// ACKNOWLEDGE, give back the library's result (1 when it asked for a
// message to the engine, which is not sent); a CONNECT gives the
// duration's renewal.
TEST_F(QsigApplTest, NetworkPickupInfoAnswersWithTheLibrarysResult)
{
    cSipQsigAppl* appl = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPickup("qsig-nwcpu-4@t", "RemoteCpuId=10-RemoteAccessCode=1", appl));
    cSipContext* ctx = appl->getCallContext();
    struct sStep
    {
        const char* name;
        std::vector<uint8_t> qsig;
        int result;
    };
    const sStep steps[] = {
        // The library asks for a PROGRESS to the engine, which is not sent.
        {"PROGRESS", {0x08, 0x02, 0x80, 0x01, 0x03, 0x1E, 0x02, 0x80, 0x88}, 1},
        {"CONNECT", {0x08, 0x02, 0x80, 0x01, 0x07}, 0},
        {"CONNECT ACKNOWLEDGE", {0x08, 0x02, 0x80, 0x01, 0x0F}, 0},
    };
    for (const sStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        cSipQsigFacade facade(*appl);
        EXPECT_EQ(cQsigNwCpuHandler().postProcessInfo(ctx, *appl, step.qsig, facade), step.result);
    }
    ctx->sipVytTmCancelTimer(false);
    appl->cancelT308Timer();
}

// The pickup connection's duration ran out: the gateway gets the QSIG
// RELEASE (normal clearing) in an INFO, and the connection waits for its
// RELEASE COMPLETE under T308 instead of being dropped at once.
TEST_F(QsigApplTest, NetworkPickupDurationExpiryClearsTheConnectionWithTheGateway)
{
    cSipQsigAppl* appl = pickupCall("qsig-nwcpu-3@t", "RemoteCpuId=9-RemoteAccessCode=1");
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    appl->m_callType = cSipQsigAppl::eQsigCallNwCpu;
    ctx->setCallState(eCompleted, false);
    appl->setQsigState(cSipQsigAppl::eQsigActive);
    {
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Active);
    }
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_CPU_CISC_DURATION, 900000), 0);
    engineMessagesSoFar();
    gSent.clear();
    // What the call's timer handling does when the duration runs out.
    const std::string traced = qsigtest::tracedBy([&] { EXPECT_EQ(HandleCpuCiscDurationTimeout(ctx), 0); });
    // Cleared as a timer expiry: the INFO and the T308 start say so.
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] INFO:SIPQ Appl building outgoing QSIG INFO message For Timer "
                                                     "Expiration T308 or Nw CPU CISC call clearance "))
        << traced;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] INFO: It is a Release set the timer T.308.")) << traced;
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_EQ(typeOf(gSent[0].body), kRelease);
    // Cause 16, normal clearing, in the RELEASE's cause element.
    EXPECT_NE(gSent[0].body.find(std::string("\x08\x02", 2)), std::string::npos);
    EXPECT_NE(gSent[0].body.find('\x90'), std::string::npos);
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminating);
    EXPECT_FALSE(cSipQsigFacade(*appl).isCISCNwCPUTimerFlag());
    EXPECT_NE(ctx->getCallState(), eTerminated);
    EXPECT_EQ(ctx->getQsigAppl(), appl);
    EXPECT_TRUE(appl->m_t308TimerRunning);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    appl->cancelT308Timer();
    ctx->sipVytTmCancelTimer(false);
}

// The gateway's CONNECT came without a valid SDP answer and none followed
// within 1 s: the engine is told (408, cause 16) and the gateway gets the
// QSIG RELEASE.
TEST_F(QsigApplTest, NoSdpAnswerInTimeReleasesBothSides)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-9@t");
    ASSERT_NE(appl, nullptr);
    engineMessagesSoFar();
    ASSERT_EQ(appl->setWaitValidSdpAnsTimer(), 0);
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(1000, note));
    ASSERT_EQ(timerOf(note), SIP_TIMER_QSIG_SDP_WAIT);
    cSipEvent event;
    event.m_eventId = cSipEvent::eTimerExpired;
    event.m_data = &note;
    EXPECT_EQ(appl->process_event(event), 0);
    EXPECT_FALSE(appl->m_waitValidSdpAnsTimerRunning);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "INFO");
    EXPECT_EQ(typeOf(gSent[0].body), kRelease);
    EXPECT_TRUE(appl->m_t308TimerRunning);
    appl->cancelT308Timer();
}

// The gateway's INFO as the parse thread leaves it: the parsed message
// with its QSIG body.
struct sGatewayInfo
{
    sGatewayInfo(const std::string& callId, const std::vector<uint8_t>& qsig)
    {
        text = "INFO sip:4711@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.31;branch=z9hG4bKgwinfo\r\n"
               "From: <sip:+4930999@gw.example>;tag=ft\r\nTo: <sip:4711@10.0.0.1>;tag=tt\r\nCall-ID: " +
               callId + "\r\nCSeq: 7 INFO\r\nContent-Type: application/qsig; version=iso\r\n"
               "Content-Disposition: signal; handling=required\r\nContent-Length: " +
               std::to_string(qsig.size()) + "\r\n\r\n" + std::string(qsig.begin(), qsig.end());
        rec = new sip_msg_struct_t(text.data(), text.size(), 0, false);
        rec->m_remoteAddr.m_addr.setIPAddress("10.0.0.31");
        rec->pSipObject = new cSip;
        cSdpNegotiator* sdp = nullptr;
        cSms* sms = nullptr;
        tSippContentControlInfo* body = nullptr;
        char* unused = nullptr;
        bool a = false, b = false, c = false;
        parsed = mtSipParseMsg(rec->pSipObject, &sdp, &sms, &body, &unused, &a, &b, &c, rec);
        rec->pSdpObject = sdp;
        rec->pSmsObject = sms;
        rec->pSipp = body;
    }
    ~sGatewayInfo() { delete rec; }
    sGatewayInfo(const sGatewayInfo&) = delete;
    sGatewayInfo& operator=(const sGatewayInfo&) = delete;
    std::string text;
    sip_msg_struct_t* rec = nullptr;
    int parsed = -1;
};

// The gateway's INFO finds its call by its Call-ID and binds the
// application to it; a version 2 CONNECT ahead of the SDP answer is
// answered at once and held, and an INFO of no known call is not answered.
TEST_F(QsigApplTest, GatewayInfoFindsItsCallByCallId)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-info1@t", SMFacade::Received);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ASSERT_NE(ctx, nullptr);
    appl->m_sipqV2 = true;
    appl->setQsigState(cSipQsigAppl::eQsigRinging);
    ctx->m_bits.m_offerAnswerState = 0;
    // The application's own reference is gone (as after a take-over).
    appl->setCallContext(nullptr);
    const std::vector<uint8_t> connect{0x08, 0x02, 0x80, 0x01, 0x07};
    sGatewayInfo info("qsig-appl-info1@t", connect);
    ASSERT_EQ(info.parsed, 0);
    ASSERT_NE(info.rec->pSipp, nullptr);
    cNetworkEvent event(cSipEvent::eRequest, info.rec);
    int rc = -1;
    const std::string trace = qsigtest::tracedBy([&] { rc = appl->postProcessInfo(event); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(appl->getCallContext(), ctx);
    EXPECT_NE(trace.find("] Found Context.\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("] INFO: INFO[CONNECT] received before the valid SDP Offer \n"), std::string::npos) << trace;
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "200");
    ASSERT_NE(appl->queuedQsigMime(), nullptr);
    EXPECT_EQ(*appl->queuedQsigMime(), connect);
    EXPECT_TRUE(appl->m_waitValidSdpAnsTimerRunning);
    EXPECT_EQ(appl->cancelWaitValidSdpAnsTimer(), 0);

    gSent.clear();
    sGatewayInfo stray("qsig-appl-nocall@t", connect);
    cNetworkEvent strayEvent(cSipEvent::eRequest, stray.rec);
    const std::string strayTrace = qsigtest::tracedBy([&] { rc = appl->postProcessInfo(strayEvent); });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(strayTrace.find("] Could not find context. \n"), std::string::npos) << strayTrace;
    EXPECT_TRUE(gSent.empty());
}

// The gateway's RELEASE during a media change it offered for: the ACK
// carries the answer in MediaModify (also while the bandwidth manager is
// asked) and in MediaCnfr, not in the other blocked sub-states.
TEST_F(QsigApplTest, ReleaseDuringAnOfferedMediaChangeSendsTheAckWithSdp)
{
    struct sCase
    {
        int32_t state;
        bool ack;
    };
    const sCase cases[] = {
        {eMediaModify, true},
        {sipState(eMediaModify, eRmBlocked), true},
        {eWaitForMediaCnfr, true},
        {sipState(eMediaModify, eDlpBlocked), false},
        {sipState(eWaitForMediaCnfr, eRmBlocked), false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.state);
        const std::string callId = "qsig-appl-relack" + std::to_string(n++) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(c.state, false);
        ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
        ctx->setSdpState(false);
        std::vector<uint8_t> release{0x08, 0x02, 0x80, 0x01, 0x4D, 0x08, 0x02, 0x80, 0x90};
        cSipQsigFacade facade(*appl);
        const std::string trace = qsigtest::tracedBy([&] { appl->sipqHandleQSIG(release, facade); });
        EXPECT_EQ(trace.find("OfferRcvdAnswerPending: must send ACK with SDP.") != std::string::npos, c.ack) << trace;
        EXPECT_EQ(ctx->m_bits.m_sdpState != 0, c.ack);
        appl->cancelT308Timer();
    }
}

// Without a context the timers cannot run.
TEST_F(QsigApplTest, TimersNeedAContext)
{
    cSipQsigAppl detached;
    detached.setT308Timer();
    EXPECT_FALSE(detached.m_t308TimerRunning);
    EXPECT_EQ(detached.m_t308TimerCount, 0);
    EXPECT_EQ(detached.setWaitValidSdpAnsTimer(), 1);
    EXPECT_EQ(detached.cancelWaitValidSdpAnsTimer(), 1);
    cSipEvent event;
    event.m_eventId = cSipEvent::eTimerExpired;
    EXPECT_EQ(detached.sipProcessApplicationTimerEvent(event), 1);
}

// Without a context the session and media requests towards the gateway
// and the engine are refused, not reported as done.
TEST_F(QsigApplTest, SessionAndMediaRequestsNeedAContext)
{
    cSipQsigAppl detached;
    detached.m_sipqV2 = true;
    EXPECT_EQ(detached.sipqSendV2ReInvite(), 1);
    EXPECT_EQ(detached.sipqConstructAndSendUceMediaInfoMsg({}, nullptr), 1);

    // A request to build without a call: nothing is built, and the lack is
    // named as the application names it everywhere.
    cSipCtxApplRequest info;
    info.m_method = "INFO";
    cSipEvent send;
    send.m_eventId = cSipEvent::eSendRequest;
    send.m_data = &info;
    std::string text;
    cMidDialogSendMsgData data;
    bool built = true;
    const std::string trace = qsigtest::tracedBy([&] { built = detached.buildRequestData(send, text, data); });
    EXPECT_FALSE(built);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] LVL1:Null context")) << trace;
    int sent = 0;
    const std::string infoTrace = qsigtest::tracedBy([&] { sent = detached.sipqConstructAndSendInfo(send); });
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(infoTrace, "] LVL1:Null context")) << infoTrace;
    const std::string byeTrace = qsigtest::tracedBy([&] { sent = detached.sipqConstructAndSendBye({}); });
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(byeTrace, "] LVL1:Null context")) << byeTrace;
}

// The gateway's answers to an INFO of a call gone: both are refused and
// the missing context is named.
TEST_F(QsigApplTest, InfoResponsesNeedAContext)
{
    cSipQsigAppl detached;
    cSipEvent ok;
    ok.m_eventId = cSipEvent::e2XXResponse;
    cSipEvent failed;
    failed.m_eventId = cSipEvent::e4XXResponse;
    struct sCase
    {
        const char* name;
        std::function<int()> hook;
    } const cases[] = {
        {"200", [&] { return detached.sipHandleInfo200OKResponse(ok); }},
        {"error", [&] { return detached.sipHandleInfoErrorResponse(failed); }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rc = 0;
        const std::string trace = qsigtest::tracedBy([&] { rc = c.hook(); });
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] LVL1:Null context")) << trace;
    }
}

// The release of a call gone: the guard timer of the SDP answer cannot be
// stopped, which is the error line in its own words; the engine's RELEASE
// without its call is refused without a line.
TEST_F(QsigApplTest, ReleasesOfACallGone)
{
    cSipQsigAppl detached;
    cSipEvent timer;
    timer.m_eventId = cSipEvent::eTimerExpired;
    int rc = 0;
    std::string trace = qsigtest::tracedBy([&] { rc = detached.sipqReleaseCall(timer); });
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] Unable to cancel waitValidSdpAns guard timer")) << trace;
    EXPECT_EQ(qsigtest::levelWordOfLine(trace, "Unable to cancel waitValidSdpAns guard timer"), "ERROR");

    cSipCtxApplRequest release;
    trace = qsigtest::tracedBy([&] { rc = detached.sipAppProcessUCEEventRelease(release); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(trace.find("context"), std::string::npos) << trace;
}

// The responses a release still owes the gateway: the error response to
// its INVITE and the answer to its BYE. Without a dialog to send on the
// failure is one line, and the QSIG call moves on all the same.
TEST_F(QsigApplTest, AResponseAReleaseOwesThatCannotGoIsTracedOnce)
{
    struct sCase
    {
        const char* what;
        bool error;
        int status;
        int32_t after;
    };
    const sCase cases[] = {
        {"error response", true, 486, cSipQsigAppl::eQsigTerminating},
        {"answer to the BYE", false, 200, cSipQsigAppl::eQsigTerminated},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSipQsigAppl* appl = gatewayCall("qsig-appl-owed" + std::to_string(n++) + "@t");
        ASSERT_NE(appl, nullptr);
        cSipDialogBase* dialog = appl->getActiveDialog();
        appl->setActiveDialog(nullptr);
        cSipCtxApplResponse response;
        response.m_ctx = appl->getCallContext();
        response.m_statusCode = c.status;
        response.m_method = c.error ? "INVITE" : "BYE";
        cSipEvent event;
        event.m_eventId = c.error ? UCE_APPL_RELEASE_ERROR : UCE_APPL_RELEASE_ACK;
        event.m_data = &response;
        gSent.clear();
        int rc = 1;
        const std::string trace = qsigtest::tracedBy([&] {
            rc = c.error ? appl->postProcessUCERelease_Error(event) : appl->postProcessUCEReleaseAck(event);
        });
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(gSent.empty());
        const std::string text = "] LVL1:ERROR: Unable to build response.";
        std::size_t lines = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << trace;
        EXPECT_EQ(appl->m_qsigState, c.after);
        appl->setActiveDialog(dialog);
    }
}

// The release of a message-waiting connection the library interworks
// carries the engine's RELEASE to the gateway; without it nothing is sent
// and the INFO is refused.
TEST_F(QsigApplTest, AMessageWaitingReleaseWithoutTheEnginesMessageIsRefused)
{
    cSipQsigAppl* appl = gatewayCall("qsig-mwi-rel@t");
    ASSERT_NE(appl, nullptr);
    appl->m_callType = cSipQsigAppl::eQsigCallMwi;
    cSipQsigFacade(*appl).setInterworking();
    for (const int32_t id : {static_cast<int32_t>(UCE_APPL_RELEASE), static_cast<int32_t>(UCE_APPL_RELEASE_CANCEL)})
    {
        SCOPED_TRACE(id);
        gSent.clear();
        cSipCtxApplRequest request;
        request.m_ctx = appl->getCallContext();
        cSipEvent release;
        release.m_eventId = id;
        release.m_data = &request;
        int rc = 0;
        const std::string trace = qsigtest::tracedBy([&] { rc = appl->sipqConstructAndSendInfo(release); });
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(gSent.empty()) << gSent.front().method;
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] MWI: Event is UceRelease, but no UCE Message!")) << trace;
        EXPECT_FALSE(appl->m_t308TimerRunning);
    }
}

// The gateway's CANCEL: for an application without call it is answered
// 481 and nothing else happens; for a call the pending offer is dropped, a
// release is marked for the QSIG side and goes to the gateway (in an INFO:
// the gateway's INVITE was answered at once), and the QSIG call is ending.
TEST_F(QsigApplTest, CancelOfTheGateway)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-10@t");
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    auto cancel = siptest::parsedRecord("CANCEL sip:2001@10.0.0.1 SIP/2.0\r\n"
                                        "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-c9\r\n"
                                        "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                        "Call-ID: qsig-appl-10@t\r\nCSeq: 1 CANCEL\r\nMax-Forwards: 70\r\n"
                                        "Content-Length: 0\r\n\r\n");
    sSipEventData data;
    data.m_msg = cancel.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::eRequest;
    event.m_data = &data;

    appl->setCallContext(nullptr);
    EXPECT_EQ(appl->postProcessCancel(event), 1);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].method, "481");
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigActive) << "nothing else moves";

    gSent.clear();
    appl->setCallContext(ctx);
    ctx->m_bits.m_offerAnswerState = 2;
    EXPECT_EQ(appl->postProcessCancel(event), 0);
    EXPECT_EQ(ctx->m_bits.m_offerAnswerState, 0u);
    EXPECT_TRUE(cSipQsigFacade(*appl).hasRelease());
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigTerminating);
    std::size_t releases = 0;
    for (const auto& sent : gSent)
        if (sent.method == "INFO" && (typeOf(sent.body) == kRelease || typeOf(sent.body) == kDisconnect))
            ++releases;
    EXPECT_EQ(releases, 1u) << "the QSIG side is cleared";
}

// An error response while the call is ending ends the context, also for a
// CANCEL that crossed the gateway's request (a glare): the call's end goes
// through its QSIG clearing, never a plain BYE of this hook.
TEST_F(QsigApplTest, AnErrorWhileEndingTerminatesTheContext)
{
    for (const char* method : {"CANCEL", "BYE"})
    {
        SCOPED_TRACE(method);
        gSent.clear();
        const std::string callId = std::string("qsig-appl-term-") + method + "@t";
        cSipQsigAppl* appl = gatewayCall(callId);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setCallState(eTerminating, false);
        ctx->m_bits.m_collisionRetry = 1;
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_method = method;
        response.m_statusCode = 481;
        EXPECT_EQ(appl->sipAppProcessError_Terminating(response), 0);
        EXPECT_EQ(ctx->getCallState(), eTerminated);
        EXPECT_TRUE(gSent.empty()) << gSent.front().method;
        response.m_ctx = nullptr;
        EXPECT_EQ(appl->sipAppProcessError_Terminating(response), 1);
    }
}

TEST_F(QsigApplTest, OptionTagOfAVersion2Gateway)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-7@t");
    ASSERT_NE(appl, nullptr);
    EXPECT_EQ(appl->getCustomSupportedHeader(), "");
    appl->m_sipqV2 = true;
    EXPECT_EQ(appl->getCustomSupportedHeader(), "x-brandel-sipqv2");
}

// Freeing terminates the application's own dialog and gives
// the held SDP offer to the context.
TEST_F(QsigApplTest, FreeingLeavesNothingBehind)
{
    cSipQsigAppl* appl = gatewayCall("qsig-appl-8@t");
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    cSipQsigFacade(*appl).sendRelease(16, 0, nullptr, 0);
    appl->setT308Timer();
    appl->setApplQsigMime({0x08, 0x02, 0x00, 0x01, 0x07});
    auto* offer = new cSdpNegotiator;
    offer->clear();
    ASSERT_EQ(offer->sdpParse("v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 4000 RTP/AVP 0\r\n",
                              0),
              0);
    appl->adoptOfferedSdp(offer);
    EXPECT_EQ(dialogsInUse(), 1);
    appl->sipFreeAppl();
    EXPECT_EQ(dialogsInUse(), 0);
    EXPECT_EQ(qsigInUse(), 0);
    ASSERT_NE(ctx->getSdpMsg(), nullptr);
    EXPECT_TRUE(ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent());
}

// The record's display-cache and PNSF lines are process lines: a call under
// call trace does not write them while the process trace is off (its
// table lines, such as the intercom mark's, it does), and with the process
// trace on they are information lines.
TEST_F(QsigApplTest, TheRecordsDisplayAndPnsfLinesAreProcessLines)
{
    const char* const callId = "qsig-rec-trace@t";
    cSipContext* ctx = newCall(callId);
    ASSERT_NE(ctx, nullptr);
    ctx->m_bits.m_callTraceOn = 1;
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId, ctx, nullptr);
    ASSERT_NE(appl, nullptr);
    cSipQsigFacade facade(*appl);
    sCisDisplayInfo display{};
    display.m_namePresent = 1;
    std::snprintf(display.m_nameInfo.m_name, sizeof display.m_nameInfo.m_name, "%s", "Ann");
    const char pnsf[2] = {7, 8};
    const auto exercise = [&] {
        facade.setIntercomCall(true);
        facade.updateCachedDisplay(&display);
        EXPECT_FALSE(facade.isUpdateDisplayRequired(&display));
        facade.setAckPNSFRequest(pnsf, 2);
        EXPECT_TRUE(facade.pendingRespPNSFRequest());
    };
    const char* const recordLines[] = {
        "caching display info num=NOT_INCLUDED name=Ann",
        "Comparing cached display to UCE msg display: they are identical",
        "set respPNSFReq with PNSF size=2",
        "Is there any pending PNSF Req? -yes-",
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("qsig-rec-trace-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), 0);
    exercise();
    const std::string callOnly = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_NE(callOnly.find("Setting Intercom Call type to true"), std::string::npos) << callOnly;
    for (const char* line : recordLines)
        EXPECT_EQ(callOnly.find(line), std::string::npos) << line << "\n" << callOnly;
    const std::string traced = qsigtest::tracedBy(exercise);
    for (const char* line : recordLines)
        EXPECT_EQ(qsigtest::levelWordOfLine(traced, line), "INFO") << line << "\n" << traced;
    appl->sipFreeAppl();
}

// The call reference of a call comes from its context's index; reference
// 0 is the global one of the whole signalling link, never a call's: the
// context of index 0 takes 1 instead.
TEST_F(QsigApplTest, NoCallTakesTheGlobalCallReference)
{
    // The contexts are taken until the one of index 0 comes.
    cSipContext* first = nullptr;
    std::string callId;
    for (int n = 0; n < 64 && first == nullptr; ++n)
    {
        callId = "qsig-crv-" + std::to_string(n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        if ((ctx->getIndex() & 0x7FFF) == 0)
            first = ctx;
    }
    ASSERT_NE(first, nullptr);
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), first, nullptr);
    ASSERT_NE(appl, nullptr);
    EXPECT_EQ(cSipQsigFacade(*appl).createCRV(), 1);
}
}  // namespace

namespace
{
// The record sipApplSync would queue: the items after the header.
std::vector<char> partnerRecord(const cSipQsigAppl& appl)
{
    std::vector<char> buf(8192);
    const int length = appl.encodeSync(buf.data(), static_cast<int>(buf.size()));
    EXPECT_GT(length, static_cast<int>(sizeof(cSyncHeader)));
    if (length <= static_cast<int>(sizeof(cSyncHeader)))
        return {};
    return std::vector<char>(buf.begin() + sizeof(cSyncHeader), buf.begin() + length);
}
int decodeRecord(const std::vector<char>& items)
{
    return cSipQsigAppl::decodeSipQsigAppl(items.data(), static_cast<int>(items.size()), 14);
}
// The tags of the items, in order.
std::vector<int16_t> tagsOf(const std::vector<char>& items)
{
    std::vector<int16_t> tags;
    cSyncItemReader r(items.data(), static_cast<int>(items.size()));
    while (r.next())
        tags.push_back(r.tag());
    return tags;
}
bool hasTag(const std::vector<char>& items, int16_t tag)
{
    const std::vector<int16_t> tags = tagsOf(items);
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}
// The partner's dialog message of the application: its key item, then the
// record of the dialog (as the dialog's own encoder writes it) under the
// dialog key given.
std::vector<char> partnerDialog(const cSipQsigAppl& appl, cSipDialogBase& dialog, const std::string& dialogKey)
{
    std::vector<char> buf(65536);
    const int prefix = appl.encodeDialogPrefix(buf.data(), static_cast<int>(buf.size()));
    EXPECT_GT(prefix, 0);
    const std::string own = dialog.getKey();
    dialog.setKey(dialogKey.c_str());
    char* cursor = buf.data() + prefix;
    // In: the room; out: what the dialog wrote.
    int written = static_cast<int>(buf.size()) - prefix;
    EXPECT_EQ(dialog.encode(cursor, written), 0);
    dialog.setKey(own.c_str());
    return std::vector<char>(buf.begin() + sizeof(cSyncHeader), buf.begin() + prefix + written);
}
} // namespace

// The partner's copy of a call: a record of an application this node has
// brings it up to date; one for a call whose context is here makes the
// application for that context; a record of the ended call frees it there,
// its context let go; one for a call this node does not know is refused.
TEST_F(QsigApplTest, PartnerRecordMakesUpdatesAndFreesTheCopy)
{
    cSipQsigAppl* appl = gatewayCall("qsig-sync-1@t");
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    appl->m_side = 2;
    appl->m_sipqV2 = true;
    appl->m_t308TimerCount = 1;
    appl->m_xlaEpAttrSessionTimerEnable = true;
    appl->m_speState = cSipQsigAppl::eSpeInvSent;
    appl->m_localSecState = cSipQsigAppl::kSecure;
    cSipQsigFacade(*appl).setCRV(0x8007);
    const std::vector<char> active = partnerRecord(*appl);
    for (int16_t tag : {10800, 10802, 10804, 10805, 10807, 10810, 10811, 10812, 10813, 9700})
        EXPECT_TRUE(hasTag(active, tag)) << tag;

    // An update of the application this node has.
    appl->m_side = 0;
    appl->m_t308TimerCount = 0;
    appl->m_xlaEpAttrSessionTimerEnable = false;
    ASSERT_EQ(decodeRecord(active), 0);
    EXPECT_EQ(appl->m_side, 2);
    EXPECT_EQ(appl->m_t308TimerCount, 1);
    EXPECT_TRUE(appl->m_xlaEpAttrSessionTimerEnable);
    EXPECT_EQ(qsigInUse(), 1);

    // A new copy for the context of that Call-ID.
    appl->sipFreeAppl();
    ASSERT_EQ(qsigInUse(), 0);
    ASSERT_EQ(decodeRecord(active), 0);
    int rc = 0;
    cSipQsigAppl* copy = cSipShmData::findSipQsigApplByKey("qsig-sync-1@t", rc);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ctx->getQsigAppl(), copy);
    EXPECT_EQ(copy->getCallContext(), ctx);
    EXPECT_EQ(copy->m_qsigState, cSipQsigAppl::eQsigActive);
    EXPECT_EQ(copy->m_side, 2);
    EXPECT_TRUE(copy->m_sipqV2);
    EXPECT_EQ(copy->m_speState, cSipQsigAppl::eSpeInvSent);
    EXPECT_EQ(copy->m_localSecState, cSipQsigAppl::kSecure);
    EXPECT_EQ(cSipQsigFacade(*copy).getCRV(), 0x8007);

    // The ended call: its record carries no call-side items and frees the
    // copy, its context left without an application.
    copy->setQsigState(cSipQsigAppl::eQsigTerminated);
    const std::vector<char> ended = partnerRecord(*copy);
    for (int16_t tag : {10805, 10806, 10810, 10811})
        EXPECT_FALSE(hasTag(ended, tag)) << tag;
    ASSERT_EQ(decodeRecord(ended), 0);
    EXPECT_EQ(cSipShmData::findSipQsigApplByKey("qsig-sync-1@t", rc), nullptr);
    EXPECT_EQ(ctx->getSipAppl(), nullptr);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_NONE);
    EXPECT_EQ(qsigInUse(), 0);

    // A call unknown here (the record of another Call-ID): nothing is made.
    std::vector<char> unknown = active;
    const std::size_t at = std::string(unknown.begin(), unknown.end()).find("qsig-sync-1@t");
    ASSERT_NE(at, std::string::npos);
    unknown[at] = 'X';
    EXPECT_EQ(decodeRecord(unknown), 1);
    EXPECT_EQ(qsigInUse(), 0);
}

// The record's items as the pair exchanges them: tag and length, in the
// order written, up to the base call application's part (tag 9700); this
// node's own items (tags 10814 and up) follow the pair's. A network call
// pickup's record opens with its second key; the items of the call's side,
// secure path, version and session timer go only while the call lasts.
TEST_F(QsigApplTest, ThePartnerRecordCarriesThePairsItemsInOrderAndWidth)
{
    const std::string key = "RemoteCpuId=5-RemoteAccessCode=1";
    cSipQsigAppl* appl = pickupCall("qsig-sync-w@t", key.c_str());
    ASSERT_NE(appl, nullptr);
    const int16_t keyLength = static_cast<int16_t>(std::strlen("qsig-sync-w@t") + 1);
    const int16_t secondLength = static_cast<int16_t>(key.size() + 1);
    using tItems = std::vector<std::pair<int16_t, int16_t>>;
    const auto pairItems = [](const std::vector<char>& items) {
        tItems out;
        cSyncItemReader r(items.data(), static_cast<int>(items.size()));
        while (r.next() && r.tag() != 9700)
            if (r.tag() < 10814)
                out.emplace_back(r.tag(), static_cast<int16_t>(r.len()));
        return out;
    };
    const struct
    {
        int32_t state;
        tItems items;
    } cases[] = {
        {cSipQsigAppl::eQsigActive,
         {{10809, secondLength}, {10800, keyLength}, {10812, 12}, {10813, 2}, {10802, 4}, {10803, 1752}, {10805, 4},
          {10804, 4}, {10806, 2}, {10807, 2}, {10810, 1}, {10811, 1}}},
        {cSipQsigAppl::eQsigTerminated,
         {{10809, secondLength}, {10800, keyLength}, {10812, 12}, {10813, 2}, {10802, 4}, {10803, 1752}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        appl->setQsigState(c.state);
        const std::vector<char> record = partnerRecord(*appl);
        EXPECT_EQ(pairItems(record), c.items);
        EXPECT_TRUE(hasTag(record, 9700)) << "the base part follows";
    }
    // Both sides trace the record item by item.
    appl->setQsigState(cSipQsigAppl::eQsigActive);
    std::vector<char> record;
    const std::string trace = qsigtest::tracedBy([&] {
        record = partnerRecord(*appl);
        EXPECT_EQ(decodeRecord(record), 0);
    });
    for (const std::string& line :
         {std::string("] Encoding SipQsigAppl Object. Sync Buffer of size "),
          std::string("] Encoding qsigAppl Key qsig-sync-w@t of size 14 using tag eTagSipQsigApplKey. Remaining buffer len is "),
          std::string("] HDRTAG: eTagSipQsigApplKey of len 14 Rcvd"),
          std::string("] received eTagQsigApplCallState = 4 of len 4 Rcvd"),
          std::string("] HDRTAG: eTagSipQsigApplData of len 1752 Rcvd"),
          std::string("] received eTagSipQsigApplCallType = 4 of len 4 Rcvd")})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

// A record goes only for a call of this process group's own contexts: a
// call known by its context index alone goes, a call without any context
// is not encoded.
TEST_F(QsigApplTest, ARecordNeedsAContextOfThisGroup)
{
    cSipQsigAppl* appl = gatewayCall("qsig-sync-grp@t");
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    std::vector<char> buf(8192);
    EXPECT_GT(appl->encodeSync(buf.data(), static_cast<int>(buf.size())), 0);
    appl->setCallContext(nullptr);
    EXPECT_GT(appl->encodeSync(buf.data(), static_cast<int>(buf.size())), 0) << "by its index";
    const int32_t index = appl->m_contextIndex;
    appl->m_contextIndex = -1;
    int length = 0;
    const std::string trace =
        qsigtest::tracedBy([&] { length = appl->encodeSync(buf.data(), static_cast<int>(buf.size())); });
    EXPECT_LT(length, 0);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(
        trace, "] Context is not from this process group's context table. Call belongs to other process group."))
        << trace;
    EXPECT_FALSE(appl->sipApplSync());
    appl->m_contextIndex = index;
    appl->setCallContext(ctx);
}

// Sending a settled call to the partner: the record, every item of it
// traced, goes to the queue with its length; then the dialog message (the
// header and the key item) is made and handed to the dialog's encoder,
// which fails only for want of a dialog.
TEST_F(QsigApplTest, SendingTheRecordAndItsDialogIsTracedStepByStep)
{
    const std::string callId = "qsig-sync-tr@t";
    cSipQsigAppl* appl = gatewayCall(callId);
    ASSERT_NE(appl, nullptr);
    appl->m_side = 2;
    // The dialog was made by this instance of the pair.
    ASSERT_NE(appl->getActiveDialog(), nullptr);
    appl->getActiveDialog()->m_processFlags =
        activeProcess ? (appl->getActiveDialog()->m_processFlags | DLG_CREATED_BY_ACTIVE)
                      : (appl->getActiveDialog()->m_processFlags & ~DLG_CREATED_BY_ACTIVE);
    const std::size_t recordLength = sizeof(cSyncHeader) + partnerRecord(*appl).size();
    const std::string dialogLength = std::to_string(callId.size() + 17);
    std::string trace = qsigtest::tracedBy([&] { EXPECT_TRUE(appl->sipApplSync()); });
    const std::vector<std::string> lines = {
        "] Encoding SipQsigAppl Object. Sync Buffer of size ",
        "] Encoding qsigAppl Key " + callId + " of size " + std::to_string(callId.size() + 1) +
            " using tag eTagSipQsigApplKey. Remaining buffer len is ",
        "] Encoding qsigAppl T308 count 0 of size 2 using tag eTagSipQT308TimerCounter. Remaining buffer len is ",
        "] Encoding qsigAppl state 4 of size 4 using tag eTagSipQsigApplCallState. Remaining buffer len is ",
        "] Encoding qsigAppl side 2 of size 4 using tag eTagSipQsigApplSide. Remaining buffer len is ",
        "] Adding SyncMsg of len " + std::to_string(recordLength) + " to Sync Queue.",
        "] Encoding sipQsigAppl Dialog Object. Sync Buffer of size " + dialogLength + " allocated",
        "] Sync message of len " + dialogLength + " is being passed to dialog encoder",
        "] Syncing dialog information for QsigAppl key = " + callId,
    };
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const std::size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << trace;
        at = found + line.size();
    }

    // Without a dialog the message is still made and handed on first.
    appl->setActiveDialog(nullptr);
    trace = qsigtest::tracedBy([&] { EXPECT_TRUE(appl->sipApplSync()); });
    const std::size_t handed =
        trace.find("] Sync message of len " + dialogLength + " is being passed to dialog encoder");
    const std::size_t missing =
        trace.find("] LVL1:Unable to find an active dialog ptr associated with this qsigAppl Ptr.");
    ASSERT_NE(handed, std::string::npos) << trace;
    ASSERT_NE(missing, std::string::npos) << trace;
    EXPECT_LT(handed, missing);
    EXPECT_EQ(trace.find("] Syncing dialog information for QsigAppl key = "), std::string::npos) << trace;
}

// A record opens with its key (a network call pickup's with its second key
// first): one that opens with any other item is refused and changes
// nothing.
TEST_F(QsigApplTest, ARecordThatDoesNotOpenWithItsKeyIsRefused)
{
    cSipQsigAppl* appl = gatewayCall("qsig-sync-open@t");
    ASSERT_NE(appl, nullptr);
    appl->m_side = 2;
    const std::vector<char> record = partnerRecord(*appl);
    ASSERT_EQ(tagsOf(record).front(), 10800);
    // The same items with the first two swapped (the T308 item first).
    std::vector<std::pair<int16_t, std::string>> items;
    cSyncItemReader r(record.data(), static_cast<int>(record.size()));
    while (r.next())
        items.emplace_back(r.tag(), std::string(r.value(), static_cast<std::size_t>(r.len())));
    ASSERT_GE(items.size(), 2u);
    std::swap(items[0], items[1]);
    std::vector<char> swapped(record.size());
    cSyncItemWriter w(swapped.data(), static_cast<int>(swapped.size()));
    for (const auto& [tag, value] : items)
        w.put(tag, value.data(), static_cast<int>(value.size()));
    ASSERT_FALSE(w.failed());
    appl->m_side = 0;
    int rc = 1;
    const std::string trace = qsigtest::tracedBy([&] { rc = decodeRecord(swapped); });
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] Could not find QsigAppl")) << trace;
    EXPECT_EQ(appl->m_side, 0) << "nothing changed";
    // In its own order it is taken.
    EXPECT_EQ(decodeRecord(record), 0);
    EXPECT_EQ(appl->m_side, 2);
}

// Only a settled call goes to the partner.
TEST_F(QsigApplTest, RecordsOfUnsettledCallsAreNotSent)
{
    cSipQsigAppl* appl = gatewayCall("qsig-sync-3@t");
    ASSERT_NE(appl, nullptr);
    for (int32_t state : {cSipQsigAppl::eQsigIdle, cSipQsigAppl::eQsigCalling, cSipQsigAppl::eQsigProceeding,
                          cSipQsigAppl::eQsigRinging, cSipQsigAppl::eQsigMediaModify})
    {
        appl->setQsigState(state);
        EXPECT_FALSE(appl->sipApplSync()) << state;
    }
}

// The partner's dialog of a call becomes the copy's dialog; a second one
// joins its list without becoming the copy's dialog; a dialog for a key
// this node does not have is refused.
TEST_F(QsigApplTest, PartnerDialogJoinsTheCopy)
{
    cSipQsigAppl* source = gatewayCall("qsig-sync-4@t");
    ASSERT_NE(source, nullptr);
    cSipDialogBase* sourceDialog = source->getActiveDialog();
    ASSERT_NE(sourceDialog, nullptr);
    cSipContext* ctx = newCall("qsig-sync-5@t");
    ASSERT_NE(ctx, nullptr);
    cSipQsigAppl* copy = cSipQsigAppl::getNewSipQsigAppl("qsig-sync-5@t", ctx, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getActiveDialog(), nullptr);

    std::vector<char> first = partnerDialog(*copy, *sourceDialog, "qsig-sync-5@t:p");
    const std::string trace = qsigtest::tracedBy([&] {
        ASSERT_EQ(cSipQsigAppl::decodeSipQsigApplDialogList(first.data(), static_cast<int>(first.size()), 4), 0);
    });
    // The key item is traced with the bytes that follow it.
    EXPECT_NE(trace.find("] cSipQsigApp::decodeSipQsigApplDialogList:received syn msg Header - meTag = 10800  ilen = 14  "
                         "pilen = " + std::to_string(first.size() - 18)),
              std::string::npos)
        << trace;
    cSipDialogBase* dialog = copy->getActiveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->getKey(), "qsig-sync-5@t:p");
    EXPECT_EQ(dialog->m_parent.Get(), static_cast<cSipEventHandler*>(copy));
    // The same dialog again changes nothing.
    ASSERT_EQ(cSipQsigAppl::decodeSipQsigApplDialogList(first.data(), static_cast<int>(first.size()), 4), 0);
    EXPECT_EQ(copy->dialogList().count(), 1);

    std::vector<char> second = partnerDialog(*copy, *sourceDialog, "qsig-sync-5@t:q");
    ASSERT_EQ(cSipQsigAppl::decodeSipQsigApplDialogList(second.data(), static_cast<int>(second.size()), 4), 0);
    EXPECT_EQ(copy->getActiveDialog(), dialog);
    EXPECT_EQ(copy->dialogList().count(), 2);

    // A message without a key item names no application: nothing is done,
    // nothing is refused; each item read is traced.
    const std::vector<char> keyless = {static_cast<char>(0x39), static_cast<char>(0x2A), 2, 0, 'x', 'y'};
    int keylessRc = 1;
    const std::string keylessTrace = qsigtest::tracedBy([&] {
        keylessRc = cSipQsigAppl::decodeSipQsigApplDialogList(keyless.data(), static_cast<int>(keyless.size()), 4);
    });
    EXPECT_EQ(keylessRc, 0);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(
        keylessTrace, "] cSipQsigApp::decodeSipQsigApplDialogList:in default - ilen = 2  pilen = 0"))
        << keylessTrace;
    EXPECT_EQ(keylessTrace.find("Could not find QsigAppl"), std::string::npos) << keylessTrace;

    std::vector<char> stray = partnerDialog(*source, *sourceDialog, "qsig-sync-9@t:p");
    stray[4] = 'X';  // the key item's first character: no such application
    const int dialogs = dialogsInUse();
    EXPECT_EQ(cSipQsigAppl::decodeSipQsigApplDialogList(stray.data(), static_cast<int>(stray.size()), 4), 1);
    EXPECT_EQ(dialogsInUse(), dialogs);
}

namespace
{
const std::string kSdpHead = "v=0\r\no=- 1 1 IN IP4 192.0.2.30\r\ns=-\r\nc=IN IP4 192.0.2.30\r\nt=0 0\r\n";
const std::string kSdes = "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";
// Best-effort SRTP keyed by SDES in two m-lines, and plain RTP.
const std::string kBestEffort = kSdpHead + "m=audio 5004 RTP/AVP 0 8\r\nm=audio 5004 RTP/SAVP 0 8\r\n" + kSdes;
const std::string kPlainRtp = kSdpHead + "m=audio 5004 RTP/AVP 0 8\r\n";

cSdpNegotiator parsedSdp(const std::string& text)
{
    cSdpNegotiator n;
    n.clear();
    EXPECT_EQ(n.sdpParse(text.c_str(), 0), 0) << text;
    return n;
}
std::string sdpText(const cSdpNegotiator& n)
{
    std::string t(20480, '\0');
    n.getSDP(t.data(), t.size());
    t.resize(std::strlen(t.c_str()));
    return t;
}
// The best-effort switches (MIKEY, SDES) and DTLS suppression, put back
// when the scope ends.
struct sSrtpSwitches
{
    sSrtpSwitches(bool mikey, bool sdes, bool dtls = false)
    {
        sipCmnControl.m_bestEffortSRTP = mikey;
        sipCmnControl.m_bestEffortSRTPSDES = sdes;
        sipCmnControl.m_suppressDTLS = dtls;
    }
    ~sSrtpSwitches()
    {
        sipCmnControl.m_bestEffortSRTP = false;
        sipCmnControl.m_bestEffortSRTPSDES = false;
        sipCmnControl.m_suppressDTLS = false;
    }
};
} // namespace

// What a gateway takes of SRTP, from its endpoint record and its first
// contact: MIKEY and SDES unless provisioned as not supported (2), DTLS
// from the contact (none without a contact), SRTP disabled for good.
TEST_F(QsigApplTest, GatewaySrtpCapabilitiesFromItsRecords)
{
    const sSrtpSwitches on(true, true, true);
    struct sCase
    {
        const char* name;
        int32_t mikey, sdes;
        XLA::EpTramoSrtpSupport srtp;
        bool withContact;
        uint32_t contactAttrs;
        int contactMikey, contactSdes, dtls, disabled;
    };
    const sCase cases[] = {
        {"both keyings, DTLS contact", 1, 1, XLA::EP_TRAMO_SRTP_SUPPORT_AUTOMATIC, true, 1u << 27, 1, 1, 1, 0},
        {"no MIKEY, contact without DTLS", 2, 0, XLA::EP_TRAMO_SRTP_SUPPORT_AUTOMATIC, true, 0, 0, 1, 0, 0},
        {"no SDES, no contact", 1, 2, XLA::EP_TRAMO_SRTP_SUPPORT_AUTOMATIC, false, 0, 1, 0, 0, 0},
        {"SRTP disabled", 1, 1, XLA::EP_TRAMO_SRTP_SUPPORT_OFF, true, 0, 1, 1, 0, 1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-srtp-cap-" + std::to_string(++n) + "@t");
        ASSERT_NE(appl, nullptr);
        XLA::XlaEpInfoReplyMsg ep;
        ep.m_mikeySupport = c.mikey;
        ep.m_sdesSupport = c.sdes;
        ep.m_srtp = c.srtp;
        auto contacts = std::make_unique<XLA::XlaContactListReplyMsg>();
        contacts->m_numContacts = 1;
        contacts->m_contacts[0].m_contactAttrs = c.contactAttrs;
        appl->determineSupportForSdp(ep, c.withContact ? contacts.get() : nullptr);
        EXPECT_EQ(appl->m_srtpCapabilities.m_contactMikeySupport, c.contactMikey);
        EXPECT_EQ(appl->m_srtpCapabilities.m_contactSdesSupport, c.contactSdes);
        EXPECT_EQ(appl->m_srtpCapabilities.m_contactDtlsSupport, c.dtls);
        EXPECT_EQ(appl->m_srtpCapabilities.m_disableSrtp, c.disabled);
    }
}

// A best-effort offer to a gateway loses the SRTP it cannot key (all of it
// when it keys neither, or when its SRTP is disabled), the call then being
// InSecure; an offer the gateway can take and a plain offer go unchanged.
// The gateway's answer to a changed offer gets the lost m-line back.
TEST_F(QsigApplTest, BestEffortOfferFitsTheGateway)
{
    struct sCase
    {
        const char* name;
        bool mikeySwitch, sdesSwitch;
        int gatewayMikey, gatewaySdes, disabled;
        const std::string& offer;
        bool secureKept, changed;
    };
    const sCase cases[] = {
        {"gateway keys neither", true, true, 0, 0, 0, kBestEffort, false, true},
        {"gateway without SDES", false, true, 1, 0, 0, kBestEffort, false, true},
        {"gateway keys SDES", true, true, 0, 1, 0, kBestEffort, true, false},
        {"gateway with SRTP disabled", true, true, 1, 1, 1, kBestEffort, false, true},
        {"plain offer", true, true, 0, 0, 0, kPlainRtp, false, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sSrtpSwitches on(c.mikeySwitch, c.sdesSwitch);
        cSipQsigAppl* appl = gatewayCall("qsig-srtp-be-" + std::to_string(++n) + "@t");
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setUaType(UA_CLIENT);
        appl->m_srtpCapabilities.m_contactMikeySupport = c.gatewayMikey;
        appl->m_srtpCapabilities.m_contactSdesSupport = c.gatewaySdes;
        appl->m_srtpCapabilities.m_disableSrtp = c.disabled;
        appl->m_localSecState = cSipQsigAppl::kSecure;
        cSdpNegotiator engine = parsedSdp(c.offer);
        ctx->sipUpdateUceSideSdp(&engine);
        cSipCtxApplRequest req;
        req.m_method = "INVITE";
        const std::string sent = appl->offerSdpText(*ctx, req);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.find("m=audio 5004 RTP/SAVP") != std::string::npos, c.secureKept) << sent;
        EXPECT_EQ(appl->getOfferedSdp() != nullptr, c.changed) << sent;
        if (!c.changed)
            continue;
        EXPECT_EQ(appl->m_localSecState, cSipQsigAppl::kInsecure);
        ASSERT_NE(appl->m_mLineIndices[0], '\0');
        // The answer to what went: the m-line the gateway was not offered
        // comes back with its profile.
        cSdpNegotiator answer = parsedSdp(sent);
        appl->sipqhandleBestEffortSRTPResponse(&answer);
        EXPECT_NE(sdpText(answer).find("RTP/SAVP"), std::string::npos) << sdpText(answer);
    }
}

// The kept offer is a copy of its own: no offer, or one without SDP, keeps
// nothing; a second offer reuses the copy; the delete frees it.
TEST_F(QsigApplTest, TheKeptOfferIsACopyOfItsOwn)
{
    cSipQsigAppl* appl = gatewayCall("qsig-srtp-copy@t");
    ASSERT_NE(appl, nullptr);
    appl->setOfferedSdp(nullptr);
    EXPECT_EQ(appl->getOfferedSdp(), nullptr);
    cSdpNegotiator empty;
    empty.clear();
    appl->setOfferedSdp(&empty);
    EXPECT_EQ(appl->getOfferedSdp(), nullptr);
    {
        const cSdpNegotiator first = parsedSdp(kPlainRtp);
        appl->setOfferedSdp(&first);
    }
    cSdpNegotiator* copy = appl->getOfferedSdp();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(sdpText(*copy), sdpText(parsedSdp(kPlainRtp)));
    const cSdpNegotiator second = parsedSdp(kBestEffort);
    appl->setOfferedSdp(&second);
    EXPECT_EQ(appl->getOfferedSdp(), copy);
    EXPECT_EQ(sdpText(*copy), sdpText(second));
    appl->deleteOfferedSdpPtr();
    EXPECT_EQ(appl->getOfferedSdp(), nullptr);
}

// An offer kept from an earlier request (changed for the gateway, not yet
// answered) is what the next offer carries, with or without the engine's
// SDP.
TEST_F(QsigApplTest, AKeptOfferIsOfferedAgain)
{
    for (const bool engineSdp : {true, false})
    {
        SCOPED_TRACE(engineSdp ? "engine SDP" : "no engine SDP");
        cSipQsigAppl* appl = gatewayCall(std::string("qsig-srtp-kept-") + (engineSdp ? "1" : "2") + "@t");
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setUaType(UA_CLIENT);
        if (engineSdp)
        {
            cSdpNegotiator engine = parsedSdp(kBestEffort);
            ctx->sipUpdateUceSideSdp(&engine);
        }
        const cSdpNegotiator kept = parsedSdp(kPlainRtp);
        appl->setOfferedSdp(&kept);
        cSipCtxApplRequest req;
        req.m_method = "INVITE";
        const std::string sent = appl->offerSdpText(*ctx, req);
        EXPECT_NE(sent.find("m=audio 5004 RTP/AVP 0 8"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("RTP/SAVP"), std::string::npos) << sent;
    }
}

// Every offer prepares the engine's SDP for the gateway first: a copy
// changed for it replaces an offer kept from an earlier request and is what
// goes; an unchanged copy leaves the kept offer to go again.
TEST_F(QsigApplTest, AChangedOfferReplacesTheKeptOne)
{
    const std::string earlier = kSdpHead + "m=audio 6000 RTP/AVP 0\r\n";
    for (const bool changed : {true, false})
    {
        SCOPED_TRACE(changed ? "changed for the gateway" : "unchanged");
        const sSrtpSwitches on(changed, changed);
        cSipQsigAppl* appl = gatewayCall(std::string("qsig-srtp-replace-") + (changed ? "1" : "2") + "@t");
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->setUaType(UA_CLIENT);
        // A gateway that keys neither MIKEY nor SDES.
        appl->m_srtpCapabilities.m_contactMikeySupport = 0;
        appl->m_srtpCapabilities.m_contactSdesSupport = 0;
        cSdpNegotiator engine = parsedSdp(kBestEffort);
        ctx->sipUpdateUceSideSdp(&engine);
        const cSdpNegotiator earlierOffer = parsedSdp(earlier);
        appl->setOfferedSdp(&earlierOffer);
        cSipCtxApplRequest req;
        req.m_method = "INVITE";
        std::string sent;
        const std::string trace = qsigtest::tracedBy([&] { sent = appl->offerSdpText(*ctx, req); });
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] clear mLineIndices")) << trace;
        ASSERT_NE(appl->getOfferedSdp(), nullptr);
        const std::string kept = sdpText(*appl->getOfferedSdp());
        if (changed)
        {
            EXPECT_NE(sent.find("m=audio 5004 RTP/AVP 0 8"), std::string::npos) << sent;
            EXPECT_EQ(sent.find("6000"), std::string::npos) << sent;
            EXPECT_EQ(kept.find("6000"), std::string::npos) << kept;
            EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] Save Modified SDP")) << trace;
        }
        else
        {
            EXPECT_NE(sent.find("m=audio 6000 RTP/AVP 0"), std::string::npos) << sent;
            EXPECT_NE(kept.find("6000"), std::string::npos) << kept;
        }
    }
}

// The security indication of a MEDIAINFO made of a gateway's 200 OK is
// traced under the writer's level word and the application's source file,
// as all its lines are.
TEST_F(QsigApplTest, MediaInfoSecurityLinesCarryTheirLevelWord)
{
    struct sCase
    {
        const char* name;
        bool blocked, treatSecure;
        int32_t action;
        const char* line;
    };
    const sCase cases[] = {
        {"blocked request", true, false, 0, "FRN2823: SPE(Blocked) & Action is Request...don't populate it"},
        {"blocked acknowledgement", true, false, 1,
         "FRN2823: SPE(Blocked) & Action is Ack...populate localSecState in case SDP has SRTP"},
        {"endpoint treated as secure", false, true, 0, "Treat endpoint as secure is true"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-spe-mi-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = gatewayCall(callId);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        appl->m_sipqV2 = true;
        if (c.blocked)
        {
            cSipQsigFacade(*appl).setInterworking();
            appl->m_facadeData.m_flags |= sQsigFacadeData::FLAG_SPE_BLOCKED;
        }
        ctx->m_bits.m_xlaAttrsSecure3rdParty = c.treatSecure ? 1 : 0;
        auto info = std::make_unique<cUceMediaInfo>();
        std::vector<uint8_t> qsig;
        const std::string trace =
            qsigtest::tracedBy([&] { sipMediaInfoQsigData(ctx, nullptr, *info, c.action, qsig); });
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] " + std::string(c.line))) << trace;
        const std::size_t at = trace.find(c.line);
        ASSERT_NE(at, std::string::npos);
        const std::size_t lineStart = trace.rfind('\n', at) == std::string::npos ? 0 : trace.rfind('\n', at) + 1;
        EXPECT_NE(trace.substr(lineStart, at - lineStart).find("[INFO: sipQsigAppl.cpp_"), std::string::npos)
            << trace.substr(lineStart, at - lineStart);
    }
}

// For an endpoint treated as secure the security indication an engine
// message gets is the call's own: secure only over TLS on the call's
// application dialog (its active one, else its first) with a secure SDP,
// and the QSIG application's local state follows; for any other endpoint
// the given indication is written (anything but 32 as insecure) and the
// local state stays. A message type the library does not place reads as
// insecure and is not written.
TEST_F(QsigApplTest, TheSecurityIndicationOfAnEngineMessage)
{
    using Q = cSipQsigAppl;
    const cSdpNegotiator secureSdp = parsedSdp(kSdpHead + "m=audio 5004 RTP/SAVP 0 8\r\n" + kSdes);
    ASSERT_TRUE(secureSdp.isSecureCall());
    struct sCase
    {
        const char* name;
        bool treatSecure;
        int32_t transport;
        bool activeDialog;
        int indication;
        bool bit;
        int16_t localAfter;
    };
    const sCase cases[] = {
        {"treated as secure, TLS, secure SDP", true, WIB_TT_TLS, true, Q::kInsecure, true, Q::kSecure},
        {"treated as secure, TLS on the first dialog", true, WIB_TT_TLS, false, Q::kInsecure, true, Q::kSecure},
        {"treated as secure, TCP", true, WIB_TT_TCP, true, Q::kSecure, false, Q::kInsecure},
        {"other endpoint, 32", false, WIB_TT_TCP, true, Q::kSecure, true, 0},
        {"other endpoint, 48", false, WIB_TT_TLS, true, 48, false, 0},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipQsigAppl* appl = gatewayCall("qsig-secind-" + std::to_string(++n) + "@t");
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ASSERT_NE(ctx, nullptr);
        ctx->sipUpdateNetworkSideSdp(&secureSdp);
        ctx->m_bits.m_xlaAttrsSecure3rdParty = c.treatSecure ? 1 : 0;
        cSipDialogBase* dialog = appl->getActiveDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->m_transportType = c.transport;
        if (!c.activeDialog)
            appl->setActiveDialog(nullptr);
        appl->m_localSecState = 0;
        auto info = std::make_unique<cUceMediaInfo>();
        if (!c.bit)
            setParam(*info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()), c.indication, ctx);
        EXPECT_EQ(hasParam(*info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL), c.bit);
        EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get())),
                  c.bit ? Q::kSecure : Q::kInsecure);
        EXPECT_EQ(appl->m_localSecState, c.localAfter);
        appl->setActiveDialog(dialog);

        // A message typed INFO REQUEST has no place the library knows.
        auto request = std::make_unique<cUceMediaInfo>();
        setParam(*request, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        request->m_messageId = UCE_MSGTYPE_INFO_REQUEST;
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(request.get()), Q::kInsecure, ctx);
        EXPECT_TRUE(hasParam(*request, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
        EXPECT_EQ(getSecurityIndicationFromUceMsg(reinterpret_cast<cUceBaseMsg*>(request.get())), Q::kInsecure);
    }
}

// The engine's answer to a gateway's offer takes the mode that answers the
// gateway's: recvonly is sent to, sendonly listened to, inactive stays
// inactive; a mode that already answers it, or any other, is kept.
TEST_F(QsigApplTest, EngineSideMirrorsTheGatewaysConnectionMode)
{
    struct sCase
    {
        const char* gateway;
        const char* engine;
        uint8_t after;
    };
    const sCase cases[] = {
        {"recvonly", "sendrecv", SDP_MODE_SENDONLY}, {"recvonly", "inactive", SDP_MODE_INACTIVE},
        {"sendonly", "sendrecv", SDP_MODE_RECVONLY}, {"sendonly", "inactive", SDP_MODE_INACTIVE},
        {"inactive", "sendrecv", SDP_MODE_INACTIVE}, {"sendrecv", "recvonly", SDP_MODE_RECVONLY},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.gateway) + " / " + c.engine);
        cSipContext* ctx = newCall("qsig-mode-" + std::to_string(++n) + "@t");
        ASSERT_NE(ctx, nullptr);
        const cSdpNegotiator gateway = parsedSdp(kPlainRtp + "a=" + c.gateway + "\r\n");
        const cSdpNegotiator engine = parsedSdp(kPlainRtp + "a=" + c.engine + "\r\n");
        ctx->sipUpdateNetworkSideSdp(&gateway);
        ctx->sipUpdateUceSideSdp(&engine);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        EXPECT_EQ(sipAdjustUceSdp(*ctx->getSdpMsg()), 0);
        EXPECT_EQ(ctx->getSdpMsg()->m_uceSideSdp.getSdpSessionMode(), c.after);
    }
    // Without the engine's side there is nothing to answer with.
    cSipContext* ctx = newCall("qsig-mode-none@t");
    ASSERT_NE(ctx, nullptr);
    const cSdpNegotiator gateway = parsedSdp(kPlainRtp);
    ctx->sipUpdateNetworkSideSdp(&gateway);
    EXPECT_EQ(sipAdjustUceSdp(*ctx->getSdpMsg()), 1);
}

// The mirroring is traced in its own words, each line under one prefix:
// which sides exist, both modes, and the change made.
TEST_F(QsigApplTest, EngineSideMirroringIsTracedUnderOnePrefix)
{
    struct sCase
    {
        const char* name;
        const char* gateway;  // null: no gateway-side SDP
        const char* engine;   // null: no engine-side SDP
        std::vector<std::string> lines;
    };
    const sCase cases[] = {
        {"recvonly gateway",
         "recvonly",
         "sendrecv",
         {"uce sdp exists, nw sdp exists", "nw  Connection mode=2: ConnectionRecvOnly",
          "uce Connection mode=3: ConnectionSendRecv",
          "uce connection mode changed from ConnectionSendRecv to ConnectionSendOnly."}},
        {"sendonly gateway",
         "sendonly",
         "sendrecv",
         {"nw  Connection mode=1: ConnectionSendOnly",
          "uce connection mode changed from ConnectionSendRecv to ConnectionRecvOnly."}},
        {"no engine side", "inactive", nullptr, {"uce sdp does not exist, nw sdp exists"}},
        {"no gateway side", nullptr, "sendrecv", {"uce sdp exists, nw sdp does not exist"}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = newCall("qsig-mode-trace-" + std::to_string(++n) + "@t");
        ASSERT_NE(ctx, nullptr);
        if (c.gateway != nullptr)
        {
            const cSdpNegotiator gateway = parsedSdp(kPlainRtp + "a=" + c.gateway + "\r\n");
            ctx->sipUpdateNetworkSideSdp(&gateway);
        }
        if (c.engine != nullptr)
        {
            const cSdpNegotiator engine = parsedSdp(kPlainRtp + "a=" + c.engine + "\r\n");
            ctx->sipUpdateUceSideSdp(&engine);
        }
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        const std::string trace = qsigtest::tracedBy([&] { sipAdjustUceSdp(*ctx->getSdpMsg()); });
        for (const std::string& text : c.lines)
        {
            const std::size_t at = trace.find("] " + text);
            ASSERT_NE(at, std::string::npos) << text << "\n" << trace;
            EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] " + text)) << text;
            const std::size_t lineStart = trace.rfind('\n', at) == std::string::npos ? 0 : trace.rfind('\n', at) + 1;
            const std::string head = trace.substr(lineStart, at + 2 - lineStart);
            EXPECT_EQ(std::count(head.begin(), head.end(), '['), 1) << "one prefix: " << head;
        }
        if (c.gateway == nullptr || c.engine == nullptr)
            EXPECT_EQ(trace.find("Connection mode="), std::string::npos) << trace;
    }
}
