// The bandwidth step of the gateway's engine messages with SDP, with this
// test process as the bandwidth manager: no management, an existing
// reservation updated while the message goes on, a new reservation the
// message waits for (the reserve answer's continuation sends it), and the
// ANSWER and the flipped call that never wait.
#include "qsigStateTestFixture.h"

#include "RmRequests.h"
#include "SMFacade.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "cSdpNegotiator.h"
#include "qsigApplTestSupport.h"
#include "sipControl.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipRmInterface.h"
#include "sipRmRequest.h"
#include "sipSdp.h"
#include "sipTestRecord.h"

#include "UceRelease.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using qsigtest::kGatewaySdp;

// What came to this process: engine message ids and the kinds of the
// bandwidth requests.
struct sSeen
{
    std::vector<int32_t> engine;
    int reserves = 0;
    std::vector<int> reserveFlags;  // the request flags of each reserve
    int updates = 0;
    std::vector<uint64_t> updated;                // the reservation of each update
    std::vector<std::vector<uint64_t>> released;  // the reservations of each release
};

class QsigBandwidthTest : public cQsigStateTest
{
protected:
    void SetUp() override
    {
        cQsigStateTest::SetUp();
        RM::setBandwidthManagerName(kEngine);
        sipControl.m_resourceMgmtEnabled = true;
    }
    void TearDown() override
    {
        sipControl.m_resourceMgmtEnabled = false;
        RM::setBandwidthManagerName("bwguard");
        cQsigStateTest::TearDown();
    }
    static sSeen seen()
    {
        static constexpr int32_t kMarker = 0x7A5C0003;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        sSeen out;
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
        {
            if (m.type == SRS_RM_RESERVE_RESOURCE_REQUEST)
            {
                ++out.reserves;
                cReserveResourceRequest r;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), r));
                out.reserveFlags.push_back(static_cast<int>(r.m_flags));
            }
            else if (m.type == SRS_RM_UPDATE_RESOURCE_REQUEST)
            {
                ++out.updates;
                cUpdateResourceRequest u;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), u));
                out.updated.push_back(u.m_reservationId.m_word[0]);
            }
            else if (m.type == SRS_RM_RELEASE_RESOURCE_REQUEST)
            {
                cReleaseResourceRequest r;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), r));
                std::vector<uint64_t> ids;
                for (const uRmId& id : r.getReservationIds())
                    ids.push_back(id.m_word[0]);
                out.released.push_back(ids);
            }
            else if (m.type != VYT_MSG_TM_NOTIFY_TIMER)
                out.engine.push_back(m.messageId());
        }
        return out;
    }
    // A call towards the gateway whose SDP exchange is done, in the QSIG
    // and library states given, with bandwidth management on.
    cSipQsigAppl* call(const std::string& callId, int32_t qsigState, SMFacade::CallStates fs)
    {
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        if (ctx == nullptr)
            return nullptr;
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        EXPECT_NE(appl, nullptr);
        if (appl == nullptr)
            return nullptr;
        cSipDialogBase* dialog = qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        if (dialog == nullptr)
            return nullptr;
        dialog->setRemoteUri("4001", "10.0.0.31", 5070);
        dialog->setRemoteTargetParts("4001", "10.0.0.31", 5070, "udp");
        ctx->setApplicationDialog(dialog);
        cSipQsigFacade facade(*appl);
        facade.setCallState(fs);
        facade.setCRV(1);
        appl->m_sipqV2 = true;
        appl->m_side = 2;
        appl->setQsigState(qsigState);
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(kGatewaySdp, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&sdp);
        ctx->setSdpState(true);
        ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        ctx->m_bits.m_rmActiveInCall = 1;
        return appl;
    }
    static std::unique_ptr<sip_msg_struct_t> info(const std::string& callId)
    {
        return siptest::parsedRecord("INFO sip:2002@10.0.0.1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-bw1\r\n"
                                     "From: <sip:4001@10.0.0.31>;tag=g1\r\nTo: <sip:2002@10.0.0.1>;tag=s1\r\n"
                                     "Call-ID: " + callId + "\r\nCSeq: 3 INFO\r\nContent-Length: 0\r\n\r\n");
    }
};

// Early media of the gateway (its SDP goes to the engine) and its answer,
// by the call's bandwidth state.
TEST_F(QsigBandwidthTest, MessagesWithSdpAndTheBandwidthManager)
{
    // CALL PROCEEDING of a fast-connect endpoint: a PROGRESS with the
    // gateway's SDP.
    const std::vector<uint8_t> progress{0x08, 0x02, 0x80, 0x01, 0x02};
    const std::vector<uint8_t> connect{0x08, 0x02, 0x80, 0x01, 0x07};
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> qsig;
        bool managed;
        uint64_t reservation;
        bool flipped;
        int reserves;
        int updates;
        bool waits;
        int32_t type;
        bool emergency = false;
    };
    const sCase cases[] = {
        {"not managed", progress, false, 0, false, 0, 0, false, UCE_MSGTYPE_PROGRESS},
        {"reservation updated", progress, true, 77, false, 0, 1, false, UCE_MSGTYPE_PROGRESS},
        {"new reservation awaited", progress, true, 0, false, 1, 0, true, UCE_MSGTYPE_PROGRESS},
        {"new reservation of an emergency call awaited", progress, true, 0, false, 1, 0, true, UCE_MSGTYPE_PROGRESS,
         true},
        {"flipped call", progress, true, 0, true, 0, 0, false, UCE_MSGTYPE_PROGRESS},
        {"answer reserves without waiting", connect, true, 0, false, 1, 0, false, UCE_MSGTYPE_ANSWER},
        {"answer of an emergency call", connect, true, 0, false, 1, 0, false, UCE_MSGTYPE_ANSWER, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-bw-" + std::to_string(++n) + "@t";
        const bool answer = c.type == UCE_MSGTYPE_ANSWER;
        cSipQsigAppl* appl = call(callId, answer ? cSipQsigAppl::eQsigRinging : cSipQsigAppl::eQsigCalling,
                                  answer ? SMFacade::Delivered : SMFacade::Initiated);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_rmActiveInCall = c.managed ? 1 : 0;
        ctx->m_bits.m_xlaAttrsEnableFastConnect = 1;
        ctx->m_rmReservationId.m_word[0] = c.reservation;
        ctx->m_bits.m_3pccFlipSideActive = c.flipped ? 1 : 0;
        ctx->m_bits.m_emergencyCall = c.emergency ? 1 : 0;
        // The gateway's media changed since the reservation was made.
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = c.reservation != 0 ? 1 : 0;
        const int32_t stateBefore = ctx->getCallState();
        seen();
        auto rec = info(callId);
        cSipQsigFacade facade(*appl);
        EXPECT_EQ(appl->sipqSendUceMsg(c.qsig, facade, rec->pSipObject), 0);
        sSeen s = seen();
        EXPECT_EQ(s.reserves, c.reserves);
        // The gateway's leg is reserved late (the call is set up already),
        // and not as an emergency, whatever the call.
        for (const int flags : s.reserveFlags)
        {
            EXPECT_NE(flags & RM_RESV_LATE, 0);
            EXPECT_EQ(flags & RM_RESV_EMERGENCY, 0);
        }
        EXPECT_EQ(s.updates, c.updates);
        EXPECT_EQ(s.engine, c.waits ? std::vector<int32_t>{} : std::vector<int32_t>{c.type});
        if (!c.waits)
        {
            ctx->deleteRmSavedData();
            ctx->deleteRmSavedUpdateData();
            continue;
        }
        // The call waits blocked until the manager answers; the answer's
        // continuation sends the kept message.
        EXPECT_NE(ctx->getCallState(), stateBefore);
        ASSERT_NE(ctx->getRmSavedData(), nullptr);
        EXPECT_EQ(cSipQsigAppl::sipqSendUceMsgPostRm_Res(ctx), 0);
        s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{c.type});
        ctx->deleteRmSavedData();
    }
}

// The gateway's PROGRESS with new media updates the call's reservation
// without waiting; the record its answer finds is kept, and the process
// trace says so ("Storing IRM data").
TEST_F(QsigBandwidthTest, AnUpdateForTheGatewaysMediaKeepsItsRecordAndSaysSo)
{
    const std::string callId = "qsig-bw-record@t";
    cSipQsigAppl* appl = call(callId, cSipQsigAppl::eQsigCalling, SMFacade::Initiated);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->m_bits.m_rmActiveInCall = 1;
    ctx->m_bits.m_xlaAttrsEnableFastConnect = 1;
    ctx->m_rmReservationId.m_word[0] = 77;
    ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
    seen();
    auto rec = info(callId);
    cSipQsigFacade facade(*appl);
    const std::vector<uint8_t> progress{0x08, 0x02, 0x80, 0x01, 0x02};
    const std::string trace =
        qsigtest::tracedBy([&] { EXPECT_EQ(appl->sipqSendUceMsg(progress, facade, rec->pSipObject), 0); });
    EXPECT_EQ(seen().updates, 1);
    ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
    EXPECT_EQ(ctx->getRmSavedUpdateData()->m_reservationId.m_word[0], 77u);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] Storing IRM data")) << trace;
    ctx->deleteRmSavedUpdateData();
}

// A message kept for the reserve answer of a call that is not a QSIG call
// when the answer comes: nothing goes to the engine and the continuation
// reports the failure; the same record of the QSIG call sends it.
TEST_F(QsigBandwidthTest, AKeptMessageOfANonQsigCallIsNotSent)
{
    const std::vector<uint8_t> progress{0x08, 0x02, 0x80, 0x01, 0x02};
    const std::string callId = "qsig-bw-kind@t";
    cSipQsigAppl* appl = call(callId, cSipQsigAppl::eQsigCalling, SMFacade::Initiated);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->m_bits.m_xlaAttrsEnableFastConnect = 1;
    seen();
    auto rec = info(callId);
    cSipQsigFacade facade(*appl);
    EXPECT_EQ(appl->sipqSendUceMsg(progress, facade, rec->pSipObject), 0);
    EXPECT_EQ(seen().reserves, 1);
    ASSERT_NE(ctx->getRmSavedData(), nullptr);
    ASSERT_NE(ctx->getRmSavedData()->getVytMsg(), nullptr);
    const eSipApplKind kind = ctx->getApplKind();
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    EXPECT_EQ(cSipQsigAppl::sipqSendUceMsgPostRm_Res(ctx), 1);
    EXPECT_EQ(seen().engine, std::vector<int32_t>{});
    ctx->setApplKind(kind);
    EXPECT_EQ(cSipQsigAppl::sipqSendUceMsgPostRm_Res(ctx), 0);
    EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS});
    ctx->deleteRmSavedData();
}

// A call reserved for several contacts of the gateway (the INVITE forked)
// whose dialog holds the answering contact's reservation: the first message
// with SDP takes that one as the call's (the others go back) and updates
// it; a later message updates the same one.
TEST_F(QsigBandwidthTest, TheAnsweringContactsReservationBecomesTheCalls)
{
    const std::vector<uint8_t> progress{0x08, 0x02, 0x80, 0x01, 0x02};
    const std::vector<uint8_t> connect{0x08, 0x02, 0x80, 0x01, 0x07};
    struct sCase
    {
        const char* name;
        std::vector<uint64_t> contacts;
        uint64_t answering;
        std::vector<uint64_t> others;
    } const cases[] = {
        {"two contacts", {100, 101}, 101, {100}},
        {"three contacts", {100, 101, 102}, 100, {101, 102}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-bw-contacts-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, cSipQsigAppl::eQsigCalling, SMFacade::Initiated);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_xlaAttrsEnableFastConnect = 1;
        cReserveResourceResponse granted;
        for (uint64_t r : c.contacts)
        {
            cEndPointReservation e;
            e.setEpAddr("10.0.0.31");
            e.m_responseCode = eRmOk;
            e.m_reservationId.m_word[0] = r;
            granted.addReservation(e);
        }
        sipRmKeepReservations(ctx, granted);
        ASSERT_NE(ctx->getRmContactList(), nullptr);
        ctx->getApplicationDialog()->m_rmReservationId.m_word[0] = c.answering;
        seen();

        cSipQsigFacade facade(*appl);
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
        auto first = info(callId);
        EXPECT_EQ(appl->sipqSendUceMsg(progress, facade, first->pSipObject), 0);
        sSeen s = seen();
        EXPECT_EQ(s.reserves, 0);
        EXPECT_EQ(s.updated, std::vector<uint64_t>{c.answering});
        EXPECT_EQ(s.released, std::vector<std::vector<uint64_t>>{c.others});
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS});
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.answering);
        EXPECT_EQ(ctx->getRmContactList(), nullptr);
        ctx->deleteRmSavedUpdateData();

        // The gateway connects with changed media: the call's reservation
        // is updated again.
        appl->setQsigState(cSipQsigAppl::eQsigRinging);
        cSipQsigFacade(*appl).setCallState(SMFacade::Delivered);
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
        auto second = info(callId);
        cSipQsigFacade later(*appl);
        EXPECT_EQ(appl->sipqSendUceMsg(connect, later, second->pSipObject), 0);
        s = seen();
        EXPECT_EQ(s.reserves, 0);
        EXPECT_EQ(s.updated, std::vector<uint64_t>{c.answering});
        EXPECT_TRUE(s.released.empty());
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.answering);
        ctx->deleteRmSavedUpdateData();
    }
}
}  // namespace

// A MEDIAINFO the gateway's QSIG asks for names the call's representative
// endpoint (when the bandwidth manager gave one) and leaves the call in
// Media-Modify for the engine's answer.
TEST_F(QsigBandwidthTest, AMediaInfoToTheEngineNamesTheRepresentativeEndpoint)
{
    struct sCase
    {
        const char* name;
        int32_t represented;  // the call's representative endpoint, -1 none
    } const cases[] = {
        {"representative endpoint", 42},
        {"none", -1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-bw-mi-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, cSipQsigAppl::eQsigActive, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_rmActiveInCall = 0;
        ctx->setCallState(eCompleted, true);
        ctx->m_rmRepresentativeEpId = c.represented;
        seen();
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        EXPECT_EQ(appl->sipqSendUceMsgContinue(*ctx, *reinterpret_cast<cUceBaseMsg*>(info.get())), 0);
        static constexpr int32_t kMarker = 0x7A5C0004;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        ASSERT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        std::vector<std::string> sent;
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_MEDIAINFO)
                sent.push_back(m.body);
        ASSERT_EQ(sent.size(), 1u);
        auto got = std::make_unique<cUceMediaInfo>();
        ASSERT_GE(sent[0].size(), offsetof(cUceMediaInfo, m_associatedEpid) + sizeof got->m_associatedEpid);
        std::memcpy(static_cast<void*>(got.get()), sent[0].data(), std::min(sent[0].size(), sizeof *got));
        EXPECT_EQ(hasParam(*got, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT), c.represented != -1);
        if (c.represented != -1)
        {
            EXPECT_EQ(got->m_associatedEpid, c.represented);
        }
        EXPECT_EQ(ctx->getCallState(), eMediaModify);
    }
}

// A media information the QSIG mapping sends goes as every media
// information to the engine does: with its tunnelled area only while
// message transparency is on, else at its fixed size with PDU length 0.
TEST_F(QsigBandwidthTest, AMediaInfoToTheEngineTakesItsAreaOnlyWithTransparency)
{
    const bool transparencyBefore = sipControl.m_sipTransActive;
    int n = 0;
    for (const bool transparency : {false, true})
    {
        SCOPED_TRACE(transparency ? "transparency on" : "transparency off");
        sipControl.m_sipTransActive = transparency;
        const std::string callId = "qsig-bw-mit-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, cSipQsigAppl::eQsigActive, SMFacade::Active);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_bits.m_rmActiveInCall = 0;
        ctx->setCallState(eCompleted, true);
        seen();
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        const uint8_t item[] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(info->m_pduInfo.addData(item, sizeof item, cUcePduInfo::eTLV_CISCCallType, info->m_pduLength), 0);
        ASSERT_GT(info->m_pduLength, 0u);
        const uint32_t whole = info->sendLength();
        EXPECT_EQ(appl->sipqSendUceMsgContinue(*ctx, *reinterpret_cast<cUceBaseMsg*>(info.get())), 0);
        static constexpr int32_t kMarker = 0x7A5C0005;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        ASSERT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        std::vector<std::string> sent;
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER && m.messageId() == UCE_MSGTYPE_MEDIAINFO)
                sent.push_back(m.body);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), transparency ? whole : cUceMediaInfo::kFixedLength);
        auto got = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(got.get()), sent[0].data(), std::min(sent[0].size(), sizeof *got));
        EXPECT_EQ(got->m_pduLength == 0, !transparency);
    }
    sipControl.m_sipTransActive = transparencyBefore;
}

// Only the four kinds the QSIG mapping sends go out here: any other message
// is nothing to do (no failure) and nothing is sent.
TEST_F(QsigBandwidthTest, AnotherKindOfMessageIsNothingToSend)
{
    cSipQsigAppl* appl = call("qsig-bw-other@t", cSipQsigAppl::eQsigActive, SMFacade::Active);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->setCallState(eCompleted, true);
    seen();
    auto rel = std::make_unique<cUceRelease>();
    EXPECT_EQ(appl->sipqSendUceMsgContinue(*ctx, *reinterpret_cast<cUceBaseMsg*>(rel.get())), 0);
    EXPECT_EQ(ctx->getCallState(), eCompleted);
}

// A message of a call with a reservation updates it only when the
// gateway's media changed since the last update: an update that has
// nothing to tell is not sent and counts as not made (the message goes on
// at once, the call does not start waiting for an answer to the offer it
// never made, and no update record is left for an answer that never
// comes).
TEST_F(QsigBandwidthTest, AnUpdateWithUnchangedMediaIsNotMade)
{
    struct sCase
    {
        const char* name;
        bool changed;
        int result;
        int updates;
        bool awaitingAfter;
        bool recordAfter;
    } const cases[] = {
        {"media changed: updated", true, 8, 1, true, true},
        {"media unchanged: nothing sent", false, 1, 0, false, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-bw-same-" + std::to_string(++n) + "@t";
        cSipQsigAppl* appl = call(callId, cSipQsigAppl::eQsigRinging, SMFacade::Delivered);
        ASSERT_NE(appl, nullptr);
        cSipContext* ctx = appl->getCallContext();
        ctx->m_rmReservationId.m_word[0] = 77;
        ctx->resetRmAwaitingSdpAnswer();
        // The manager was told the gateway's media as they stand.
        ctx->sipUpdateSdpBackup(true);
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = c.changed ? 1 : 0;
        seen();
        auto progress = std::make_unique<cUceProgress>();
        EXPECT_EQ(appl->sipqSendUceMsgRmInterface(reinterpret_cast<const cUceBaseMsg*>(progress.get()), "test"),
                  c.result);
        const sSeen s = seen();
        EXPECT_EQ(s.updates, c.updates);
        EXPECT_EQ(ctx->isRmAwaitingSdpAnswer(), c.awaitingAfter);
        EXPECT_EQ(!ctx->isRmSavedUpdateDataEqNull(), c.recordAfter);
        ctx->deleteRmSavedUpdateData();
    }
}

// A gateway leg whose reserve request cannot be made (the subscriber's
// called user is not known) is not reserved, and the call goes on without
// bandwidth management: the message goes on at once, no record is left,
// and a later message of the call asks the manager nothing more.
TEST_F(QsigBandwidthTest, AReserveThatCannotBeMadeEndsTheCallsManagement)
{
    cSipQsigAppl* appl = call("qsig-bw-noreserve@t", cSipQsigAppl::eQsigCalling, SMFacade::Initiated);
    ASSERT_NE(appl, nullptr);
    cSipContext* ctx = appl->getCallContext();
    ctx->m_bits.m_xlaAttrsEnableFastConnect = 1;
    ctx->m_bits.m_wibSubscriber = 1;
    ctx->getApplicationDialog()->setRemoteUri("", "10.0.0.31", 5070);
    const std::vector<uint8_t> progress{0x08, 0x02, 0x80, 0x01, 0x02};
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "first message" : "a later message");
        seen();
        auto rec = info("qsig-bw-noreserve@t");
        cSipQsigFacade facade(*appl);
        EXPECT_EQ(appl->sipqSendUceMsg(progress, facade, rec->pSipObject), 0);
        const sSeen s = seen();
        EXPECT_EQ(s.reserves, 0);
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS});
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_EQ(ctx->getRmSavedData(), nullptr);
        EXPECT_FALSE(ctx->isRmAwaitingSdpAnswer());
    }
}
