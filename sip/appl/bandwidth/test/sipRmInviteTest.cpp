// An incoming INVITE with bandwidth management on: the SETUP waits for the
// manager's reserve answer (this test process plays the manager), the
// answer's code decides, the time-out and a CANCEL while it waits; where an
// answer is delivered and what goes back to the manager.
#include "sipDynShmDynStr.h"
#include "sipTxAnswerData.h"
#include "RmReservation.h"
#include "RmRequests.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipRPriority.h"
#include "sipXlaInterface.h"
#include "XlaEpInfo.h"
#include "sipRmData.h"
#include "sipRmInterface.h"
#include "sipRmRequest.h"
#include "sipSdp.h"
#include "sipTempUriData.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipUceMediaModInterface.h"
#include "sipUceMsg.h"
#include "sipUtils.h"
#include "sipHash.h"
#include "sipCallAppl.h"
#include "sipCallSetupMethods.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipTrace.h"
#include <functional>
#include <iterator>
#include <fstream>
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <optional>

namespace
{
constexpr const char* kOffer = "v=0\r\no=- 7 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                               "m=audio 5000 RTP/AVP 0\r\n";

// Keeps the extra header lines of every response the call asked for.
class cHeaderAppl : public cRecordingAppl
{
public:
    int process_event(cSipEvent& e) override
    {
        if (e.m_eventId >= cSipEvent::eSend1XX && e.m_eventId <= cSipEvent::eSend6XX)
            m_headers.push_back(static_cast<const cSipCtxApplResponse*>(e.m_data)->m_extraHeaders);
        return cRecordingAppl::process_event(e);
    }
    // The far end of an outgoing call is one endpoint.
    int getRmOutgoingEpAddrs(cReserveResourceRequest& request, cSipContext*) override
    {
        return request.addEp("10.0.0.2", "site-b") ? 1 : 0;
    }
    // As the call applications that fork: a reservation per contact.
    bool multipleRmRequestsAllowed() const override { return m_multipleReservations; }
    std::vector<std::string> m_headers;
    bool m_multipleReservations = false;
};

// What came to this process: engine message ids, reserve and release
// requests.
struct sSeen
{
    std::vector<int32_t> engine;
    std::vector<std::string> engineBodies;  // beside engine, each message whole
    std::vector<cReserveResourceRequest> reserves;
    std::vector<std::vector<uint64_t>> releases;
    std::vector<cUpdateResourceRequest> updates;
    std::vector<std::string> releaseIdentities;
    std::vector<int32_t> irmAnswers;  // the IRM responses the engine got (1 granted, 0 refused)
    std::vector<std::string> senderAliases;  // of every request, in the order they came
    std::vector<cReleaseResourceRequest> releaseRequests;  // beside releases, each whole
};

class cRmInviteTest : public cSipStateTest
{
protected:
    void SetUp() override
    {
        RM::setBandwidthManagerName(kEngine);
        sipControl.m_resourceMgmtEnabled = true;
        // The manager's failures are logged ("Quv/Sip/ResourceMgmtLogAlarmEnabled").
        sipControl.m_start.rmLogAlarmEnabled = true;
    }
    void TearDown() override
    {
        sipControl.m_start.rmLogAlarmEnabled = cSipControl::sStartSettings{}.rmLogAlarmEnabled;
        sipControl.m_resourceMgmtEnabled = false;
        RM::setBandwidthManagerName("bwguard");
        cSipStateTest::TearDown();
    }

    // Everything received until a marker this process sends itself.
    static sSeen seen()
    {
        static constexpr int32_t kMarker = 0x7A5C0002;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        sSeen out;
        EXPECT_EQ(VytComSendMessage(kEngine, &marker, 0), VytSuccess);
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
        {
            if (m.type == SRS_RM_RESERVE_RESOURCE_REQUEST)
            {
                cReserveResourceRequest r;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), r));
                out.senderAliases.push_back(r.m_senderAlias);
                out.reserves.push_back(std::move(r));
            }
            else if (m.type == SRS_RM_UPDATE_RESOURCE_REQUEST)
            {
                cUpdateResourceRequest u;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), u));
                out.senderAliases.push_back(u.m_senderAlias);
                out.updates.push_back(std::move(u));
            }
            else if (m.type == SRS_RM_RELEASE_RESOURCE_REQUEST)
            {
                cReleaseResourceRequest r;
                EXPECT_TRUE(decodeRmRequest(m.body.data(), static_cast<int>(m.body.size()), r));
                std::vector<uint64_t> ids;
                for (const uRmId& id : r.getReservationIds())
                    ids.push_back(id.m_word[0]);
                out.releases.push_back(ids);
                out.releaseIdentities.push_back(r.m_callIdentity);
                out.senderAliases.push_back(r.m_senderAlias);
                out.releaseRequests.push_back(std::move(r));
            }
            else if (m.type != VYT_MSG_TM_NOTIFY_TIMER)
            {
                out.engine.push_back(m.messageId());
                out.engineBodies.push_back(m.body);
                auto info = std::make_unique<cUceMultiWayCallInfo>();
                if (m.messageId() == UCE_MSGTYPE_MWC_INFO && m.body.size() >= cUceMultiWayCallInfo::kFixedLength)
                {
                    std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
                    if (info->m_info.m_multiWayCallInfoType == UCE_MWCI_IRM_RESPONSE)
                        out.irmAnswers.push_back(info->m_info.m_mwciSpeData.m_irm.m_value);
                }
            }
        }
        return out;
    }

    // A call with the peer's INVITE in m_invite (2002 at 127.0.0.2 calling
    // 2001, the given branch), not yet delivered: with the offer as its body
    // or with none, and with the rtag on its request URI and contact when
    // one is given.
    cSipContext* invitedCall(const std::string& callId, const std::string& branch, bool withOffer = true,
                             const std::string& rtag = {})
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setSipAppl(&m_headerAppl);
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
        const std::string tagged = rtag.empty() ? std::string() : ";rtag=" + rtag;
        const std::string body = withOffer ? kOffer : "";
        m_invite = siptest::parsedRecord("INVITE sip:2001@10.0.0.1" + tagged + " SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=" + branch + "\r\n"
                                         "From: <sip:2002@127.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\n"
                                         "Contact: <sip:2002@127.0.0.2:5060" + tagged + ">\r\nMax-Forwards: 70\r\n" +
                                         (withOffer ? "Content-Type: application/sdp\r\n" : "") +
                                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        if (withOffer)
        {
            attachSdp(*m_invite, kOffer);
            // The application layer records the peer's offer before the
            // call state machine takes the INVITE.
            ctx->sipUpdateNetworkSideSdp(m_invite->pSdpObject);
        }
        m_paths.push_back(std::make_unique<sInvitePath>(ctx, m_dialog, m_invite.get(), branch.c_str(),
                                                        "<sip:2002@127.0.0.2:5060>"));
        return ctx;
    }

    // A call whose INVITE with an offer waits for its reservation; the
    // reserve request it sent is checked and consumed.
    cSipContext* waitingCall(const std::string& callId)
    {
        cSipContext* ctx = invitedCall(callId, "z9hG4bK-rm1");
        if (ctx == nullptr)
            return nullptr;
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, m_invite.get()), 0);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | eRmBlocked);
        const sSeen s = seen();
        // No SETUP before the answer.
        EXPECT_TRUE(s.engine.empty());
        EXPECT_EQ(s.reserves.size(), 1u);
        if (s.reserves.size() == 1)
        {
            const cReserveResourceRequest& r = s.reserves[0];
            EXPECT_EQ(r.m_leg, eRmIncoming);
            EXPECT_EQ(r.m_sourceId.m_word[0], sipRmComboIndexOf(*ctx).m_word[0]);
            EXPECT_EQ(r.m_sourceId.m_word[0] & 0xffffffffu, static_cast<uint32_t>(ctx->getIndex()));
            EXPECT_NE(r.m_sourceId.m_word[0] >> 32, 0u);
            EXPECT_EQ(r.m_dn, "2002");
            EXPECT_EQ(r.m_callIdentity, callId);
            EXPECT_EQ(r.endpoints().size(), 1u);
            if (!r.endpoints().empty())
            {
                EXPECT_EQ(r.endpoints()[0].m_host, "127.0.0.2");
            }
            EXPECT_NE(r.getSdp(), nullptr);
        }
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        return ctx;
    }

    // The manager's reserve answer for ctx: one entry per code, reservation
    // ids 100, 101, ...
    static std::vector<unsigned char> answer(const cSipContext& ctx, std::initializer_list<int32_t> codes,
                                             int32_t asac = 0)
    {
        cReserveResourceResponse a;
        a.m_sourceId = sipRmComboIndexOf(ctx);
        a.m_asacFlag = asac;
        uint64_t id = 100;
        for (int32_t code : codes)
        {
            cEndPointReservation e;
            e.setEpAddr("127.0.0.2");
            e.m_responseCode = static_cast<eRmResponseCode>(code);
            e.m_reservationId = rmIdOf(code == eRmOk ? id : 0);
            ++id;
            a.addReservation(e);
        }
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        EXPECT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        return bytes;
    }
    // The manager's answer time runs out: the expiring timer must be the
    // one named; true when it was and the call took the time-out (0).
    static bool timeOut(cSipContext* ctx, eSipMsgId timer)
    {
        VytTmNotifyMsg note{};
        if (!expire(sipControl.m_start.rmResponseTimer, note) || timerOf(note) != timer)
            return false;
        return run(ctx, SIP_TIMEOUT_EVENT, &note) == 0;
    }
    static int runAnswer(cSipContext* ctx, std::vector<unsigned char>& bytes)
    {
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        return run(ctx, SIP_RM_RESERVE_RESPONSE, &msg);
    }
    // The engine releases the call.
    static int runEngineRelease(cSipContext* ctx)
    {
        cUceRelease rel;
        rel.m_pduInfo.init(rel.m_pduLength, cUcePduInfo::kControlValue);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel.sendLength()), &rel};
        return run(ctx, UCE_MSGTYPE_RELEASE, &msg);
    }
    // A reserve answer (reservation 100) that arrives after its call
    // ended finds no call: its reservation goes back in the call's name.
    static void expectLateAnswerReleasedInTheCallsName(std::vector<unsigned char>& bytes,
                                                       const std::string& identity = "a-leg@site-a")
    {
        VytComMsg_t late{SRS_RM_RESERVE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()),
                         bytes.data()};
        uint32_t queueMsg = 0;
        EXPECT_EQ(sipRmAnswerContext(late, kEngine, queueMsg), nullptr);
        const sSeen s = seen();
        EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}});
        EXPECT_EQ(s.releaseIdentities, std::vector<std::string>{identity});
    }
    // The manager's update answer for ctx's reservation.
    static int runUpdateAnswer(cSipContext* ctx, uint64_t reservation, int32_t code)
    {
        cUpdateResourceResponse a;
        a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
        a.m_reservationId = rmIdOf(reservation);
        a.m_responseCode = static_cast<eRmResponseCode>(code);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        EXPECT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        return run(ctx, SIP_RM_UPDATE_RESPONSE, &msg);
    }

    // The manager's answer to the release of these reservations.
    static int runReleaseAnswer(cSipContext* ctx, const std::vector<uint64_t>& ids)
    {
        cReleaseResourceResponse a;
        a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
        for (uint64_t r : ids)
            a.addReleaseResponse(cReleaseResponse{rmIdOf(r), eRmOk});
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        EXPECT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        return run(ctx, SIP_RM_RELEASE_RESPONSE, &msg);
    }

    // Ends a call as its clean-up does and checks that nothing of it is
    // left in the store.
    static void endCall(cSipContext* ctx, const std::string& id)
    {
        ctx->setApplicationDialog(nullptr);
        ctx->sipVytTmCancelTimer(true);
        ctx->sipPerformCleanup(false, true, true);
        EXPECT_FALSE(inUse(id));
    }

    // An outgoing call whose engine SETUP (with an offer and the incoming
    // leg's call identity) waits for its reservation; the SETUPACK and the
    // reserve request are checked and consumed.
    // The engine's SETUP (prepared by the caller's step when one is given)
    // waits for its outgoing reservation; the flags of the reserve request
    // are kept in m_reserveFlags.
    cSipContext* waitingSetup(const std::string& callId, const char* identity = "a-leg@site-a",
                              const std::function<void(cSipContext&, cUceSetup&)>& prepare = {})
    {
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        if (ctx == nullptr)
            return nullptr;
        ctx->setSipAppl(&m_headerAppl);
        m_setup = std::make_unique<cUceSetup>();
        m_setup->m_callSide = 1;
        m_setup->m_pduInfo.init(m_setup->m_pduLength, cUcePduInfo::kControlValue);
        std::snprintf(m_setup->m_bwCallIdentity, sizeof m_setup->m_bwCallIdentity, "%s", identity);
        if (prepare)
            prepare(*ctx, *m_setup);
        auto offer = std::make_unique<cSdpNegotiator>();
        offer->clear();
        EXPECT_EQ(offer->sdpParse(kOffer, 0), 0);
        std::memcpy(static_cast<void*>(&m_setup->m_sdpNegotiator), offer.get(), sizeof(cSdpNegotiator));
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(m_setup->sendLength()), m_setup.get()};
        m_headerAppl.m_inviteOffer = reinterpret_cast<const cSdpNegotiator*>(&m_setup->m_sdpNegotiator);
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUP, &msg), 0);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | eCallingRmBlocked);
        // No INVITE before the answer.
        EXPECT_TRUE(m_headerAppl.m_out.empty());
        const sSeen s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
        EXPECT_EQ(s.reserves.size(), 1u);
        if (s.reserves.size() == 1)
        {
            const cReserveResourceRequest& r = s.reserves[0];
            m_reserveFlags = r.m_flags;
            m_reserveDn = r.m_dn;
            m_reserveContext = r.m_callId;
            EXPECT_EQ(r.m_leg, eRmOutgoing);
            EXPECT_EQ(r.m_sourceId.m_word[0], sipRmComboIndexOf(*ctx).m_word[0]);
            EXPECT_EQ(r.m_callIdentity, identity);
            EXPECT_EQ(r.endpoints().size(), 1u);
            if (r.endpoints().size() == 1)
            {
                EXPECT_EQ(r.endpoints()[0].m_host, "10.0.0.2");
                EXPECT_EQ(r.endpoints()[0].m_locationDomain, "site-b");
            }
            EXPECT_NE(r.getSdp(), nullptr);
        }
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        return ctx;
    }
    // Whether the application was asked to send the INVITE.
    bool inviteSent() const
    {
        for (const sApplOut& o : m_headerAppl.m_out)
            if (o.event == UCE_APPL_SETUP)
                return true;
        return false;
    }

    cHeaderAppl m_headerAppl;
    std::unique_ptr<sip_msg_struct_t> m_invite;
    std::unique_ptr<cUceSetup> m_setup;
    uint8_t m_reserveFlags = 0;
    std::string m_reserveDn;
    sRmCallId m_reserveContext;
};
// The call's contact reservations, in list order.
void giveContacts(cSipContext* ctx, const std::vector<uint64_t>& reservations)
{
    auto* list = new cSipContext::tRmContactList;
    for (uint64_t r : reservations)
    {
        cEndPointReservation e;
        e.m_reservationId = rmIdOf(r);
        list->push_back(e);
    }
    ctx->newRmContactList(list, new cSipContext::tRmContactSdp);
}
} // namespace

// The answer's codes decide: a reservation lets the SETUP go with the
// reservation kept; refusals answer the INVITE; an error answer or a
// reservation of several endpoints lets the call go on unmetered.
TEST_F(cRmInviteTest, ReserveAnswerDecidesTheInvite)
{
    struct sCase
    {
        const char* name;
        std::initializer_list<int32_t> codes;
        int status;              // 0: the SETUP goes
        const char* warning;     // in the refusal, or null
        uint64_t reservation;    // the call's reservation id afterwards
        bool metered;            // management still active in the call
        std::vector<uint64_t> released;
        bool failOpen;           // counted and alarmed
    };
    const sCase cases[] = {
        {"reserved", {eRmOk}, 0, nullptr, 100, true, {}, false},
        {"one of two refused", {eRmInsufficientResources, eRmOk}, 0, nullptr, 101, true, {}, false},
        {"no room", {eRmInsufficientResources}, 606, "Resource Mgr: No Resource Available.", 0, false, {}, false},
        {"no video room", {eRmNoVideoRoom}, 606, "Resource Mgr: No Resource Available.", 0, false, {}, false},
        {"overloaded", {eRmOverloaded}, 503, "Resource Mgr: In overload.", 0, false, {}, false},
        {"codec refused", {eRmNoAllowedCodec}, 488, nullptr, 0, false, {}, false},
        {"manager error", {eRmFailure}, 0, nullptr, 0, false, {}, true},
        {"o-line not unique", {eRmNoReservation}, 0, nullptr, 0, false, {}, true},
        {"two reserved", {eRmOk, eRmOk}, 0, nullptr, 0, false, {100, 101}, false},
        // An offer of pre-emption without precedence is a want of room.
        {"pre-emption offered", {eRmPreemptableCalls}, 606, "Resource Mgr: No Resource Available.", 0, false, {},
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-") + c.name + "@s";
        m_headerAppl.m_out.clear();
        m_headerAppl.m_headers.clear();
        cSipContext* ctx = waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        auto bytes = answer(*ctx, c.codes);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        const sSeen s = seen();
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.reservation);
        EXPECT_EQ(ctx->isRmActiveInCall(), c.metered);
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, c.failOpen ? 1u : 0u);
        const std::vector<std::vector<uint64_t>> released =
            c.released.empty() ? std::vector<std::vector<uint64_t>>{} : std::vector<std::vector<uint64_t>>{c.released};
        EXPECT_EQ(s.releases, released);
        if (c.status == 0)
        {
            EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
            EXPECT_EQ(ctx->getCallState(), eProceeding);
        }
        else
        {
            EXPECT_TRUE(s.engine.empty());
            ASSERT_EQ(m_headerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_headerAppl.m_out[0].method, "INVITE");
            EXPECT_EQ(m_headerAppl.m_out[0].statusCode, c.status);
            ASSERT_EQ(m_headerAppl.m_headers.size(), 1u);
            if (c.warning != nullptr)
            {
                EXPECT_NE(m_headerAppl.m_headers[0].find("Warning: 399"), std::string::npos);
                EXPECT_NE(m_headerAppl.m_headers[0].find(c.warning), std::string::npos) << m_headerAppl.m_headers[0];
            }
            else
            {
                EXPECT_EQ(m_headerAppl.m_headers[0].find("Warning"), std::string::npos);
            }
            EXPECT_EQ(ctx->getCallState(), eTerminated);
        }
        endCall(ctx, id);
    }
}

// A reserve answer is traced as it is read: the reduction of its contact
// codes by name on every path that reduces them (the waiting INVITE's as
// the others), and with precedence on the ASAC mark of the policy and a
// precedence refusal, each naming the handler.
TEST_F(cRmInviteTest, ReserveAnswersAreTracedAsTheyAreRead)
{
    struct sCase
    {
        const char* name;
        std::initializer_list<int32_t> codes;
        bool mlpp;
        int32_t asac;
        std::vector<const char*> lines;
    };
    const sCase cases[] = {
        {"two refusals", {eRmInsufficientResources, eRmNoAllowedCodec}, false, 0,
         {"] Resource Reserve Response: Number of reservations - received: 2, - in list: 0\n",
          "] (sipRmReduceResponseCodes) Resource Reserve Response: eRmInsufficientResources. For keysets, this "
          "only includes the prime line responses.\n",
          "] (handleRmReserveResponse) response != eRmOk. rmMsg.getNumEpRservations (): 2\n",
          "] (checkAndSetXlaAttrInContactList) Not an outgoing Reserve Request\n"}},
        {"precedence refusal", {eRmInsufficientResources}, true, 1,
         {"] (handleRmReserveResponseInitialBlocked) MLPP feature is enabled and policy used for CAC is marked for "
          "ASAC\n",
          "] (handleRmReserveResponseInitialBlocked) MLPP: RM returned Insufficient Resources. Rejecting call with "
          "488 and Warning header\n"}},
        {"refusal, policy without ASAC", {eRmInsufficientResources}, true, 0,
         {"] (handleRmReserveResponseInitialBlocked) MLPP feature is enabled but policy used for CAC is not marked "
          "for ASAC\n"}},
    };
    const bool mlpp = sipCmnControl.m_mllpFeature;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-answer-trace-" + std::to_string(++n) + "@s";
        cSipContext* ctx = waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        sipCmnControl.m_mllpFeature = c.mlpp;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-answer-trc-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL);
        auto bytes = answer(*ctx, c.codes, c.asac);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        sipCmnControl.m_mllpFeature = mlpp;
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        for (const char* line : c.lines)
            EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
        endCall(ctx, id);
    }
}

// The one reservation an INVITE's reserve answer grants becomes the call's
// with the SDP the manager gave it in the answer's SDP list; the answer's
// trace shows that SDP (a reservation without one: "none").
TEST_F(cRmInviteTest, TheInvitesReservationIsKeptAndTracedWithTheManagersSdp)
{
    constexpr const char* kGranted = "v=0\r\no=bw 4711 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                                     "m=audio 4000 RTP/AVP 0\r\n";
    const std::string id = "rm-invite-granted-sdp@s";
    cSipContext* ctx = waitingCall(id);
    ASSERT_NE(ctx, nullptr);
    cReserveResourceResponse a;
    a.m_sourceId = sipRmComboIndexOf(*ctx);
    cSdpNegotiator granted;
    granted.clear();
    ASSERT_EQ(granted.sdpParse(kGranted, 0), 0);
    cEndPointReservation e;
    e.setEpAddr("127.0.0.2");
    e.m_reservationId = rmIdOf(100);
    e.setSdpNegotListIndex(a.addSdp(granted));
    a.addReservation(e);
    cEndPointReservation refused;
    refused.setEpAddr("127.0.0.3");
    refused.m_responseCode = eRmInsufficientResources;
    a.addReservation(refused);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
    ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-granted-sdp-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
    EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    const std::size_t kept = trace.find("] RM: setRmReservationData, Res. Id: ");
    ASSERT_NE(kept, std::string::npos) << trace;
    const std::size_t sdpAt = trace.find(",Sdp: \n", kept);
    ASSERT_NE(sdpAt, std::string::npos) << trace.substr(kept);
    // The SDP text on the lines after the reservation's, before the next
    // trace line.
    EXPECT_LT(trace.find("o=bw 4711 1 IN IP4 127.0.0.2", sdpAt), trace.find(" [IN_", sdpAt)) << trace.substr(kept);
    const std::size_t granted127 = trace.find("] Resource Reserve Response, EP Addr 127.0.0.2: ");
    ASSERT_NE(granted127, std::string::npos) << trace;
    EXPECT_EQ(trace.find("rmRepEpID: -1, Sdp: \nv=0", granted127), trace.find("rmRepEpID: -1, Sdp: ", granted127))
        << trace.substr(granted127);
    EXPECT_NE(trace.find("] Resource Reserve Response, EP Addr 127.0.0.3: "), std::string::npos) << trace;
    EXPECT_NE(trace.find("Response: INSUFFICIENT_RESOURCES, rmRepEpID: -1, Sdp: none\n"), std::string::npos)
        << trace;
    ctx->m_rmReservationId = uRmId{};
    endCall(ctx, id);
}

// A reserve-answer event without its context or its message is refused (1)
// and traced by every handler; without the message the waiting request is
// given up (its record and timer go), and a call being released drops all
// its bandwidth data.
TEST_F(cRmInviteTest, ReserveAnswerHandlersRefuseAMissingContextOrMessage)
{
    struct sRow
    {
        const char* name;
        int (*handler)(void*, void*);
        int32_t state;
        bool dropsAll;  // every bandwidth datum of the call goes
    };
    const sRow rows[] = {
        {"initial", handleRmReserveResponseInitialBlocked, sipState(eInitial, eRmBlocked), false},
        {"calling", handleRmReserveResponseCalling, sipState(eInitial, eCallingRmBlocked), false},
        {"proceeding", handleRmReserveResponseProceeding, sipState(eProceeding, eRmBlocked), false},
        {"answered caller", handleRmReserveResponseA_Side, eSuccess, false},
        {"later states", handleRmReserveResponseB_Side, sipState(eCompleted, eRmBlocked), false},
        {"releasing", handleRmReserveResponseTerminating, eTerminating, true},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-null-answer-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_EQ(row.handler(nullptr, nullptr), 1);
        const std::string id = "rm-null-answer-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setIsRmActiveInCall();
        ctx->m_rmReservationId = rmIdOf(7);
        ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
        VytTmTimerId timer{};
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RM_RESERVE_RESPONSE, sipControl.m_start.rmResponseTimer, &timer),
                  0);
        ctx->setCallState(row.state, false);
        EXPECT_EQ(row.handler(ctx, nullptr), 1);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] NULL ctx Pointer received\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find("] NULL message Pointer received\n"), std::string::npos) << trace;
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], row.dropsAll ? 0u : 7u);
        EXPECT_EQ(ctx->isRmActiveInCall(), !row.dropsAll);
        ctx->resetAllRmData();
        endCall(ctx, id);
    }
    EXPECT_TRUE(seen().reserves.empty());
}

// The handlers of a CANCEL or an engine RELEASE while a call waits for the
// manager refuse an event without its context (1), traced as every
// bandwidth handler traces it.
TEST_F(cRmInviteTest, BlockedStateReleaseHandlersRefuseAMissingContext)
{
    struct sRow
    {
        const char* name;
        int (*handler)(void*, void*);
    };
    const sRow rows[] = {
        {"CANCEL while the INVITE waits", sipMethodCancelRmBlocked},
        {"engine RELEASE while the SETUP waits", uceEventReleaseRmBlocked},
        {"engine RELEASE in Calling - RM-Blocked", uceEventRelease_Cancel_InBlockedState},
    };
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-null-release-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_EQ(row.handler(nullptr, nullptr), 1);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] NULL ctx Pointer received\n"), std::string::npos) << trace;
    }
}

// Which call states take the manager's answers: a state without a row for
// an answer hands it to the unexpected-event handler (2). A call waiting in
// Media-Modify - RM-Blocked takes a reserve answer, which a re-INVITE that
// replaces a dialog waits for there; Wait for MediaCnfr - RM-Blocked takes
// none. While a call waits for its reserve answer after a provisional
// response, a 200 OK is unexpected, and Call-Proceeding - RM-Blocked takes
// none of 180, 181 and 182.
TEST_F(cRmInviteTest, TheManagersAnswersAndWaitingCallsEventsAreRoutedByState)
{
    struct sRow
    {
        int32_t state;
        bool reserve;
        bool release;
        bool update;
    };
    const sRow rows[] = {
        {0x0000, false, true, false}, {0x0001, true, true, false},  {0x0005, false, false, false},
        {0x0006, true, true, false},  {0x0400, true, true, true},   {0x0401, true, true, true},
        {0x0402, false, true, false}, {0x0800, true, true, true},   {0x0801, true, true, true},
        {0x0900, true, true, true},   {0x0C00, true, true, true},   {0x0C01, true, true, true},
        {0x0D00, true, true, true},   {0x1000, true, true, true},   {0x1400, false, true, true},
        {0x1800, true, true, true},   {0x1801, true, true, true},   {0x1C00, true, true, true},
        {0x1C01, true, true, true},   {0x2000, true, true, true},   {0x2001, false, true, true},
        {0x2300, true, true, true},   {0x2400, true, true, true},   {0x2404, true, true, true},
        {0x2407, false, false, false}, {0x2800, false, true, true}, {0x2C00, true, true, true},
        {0x2C01, true, true, true},
    };
    // One call, put in each state in turn: an answer without its message
    // changes nothing a later row depends on.
    cSipContext* ctx = newCall("rm-route@t");
    ASSERT_NE(ctx, nullptr);
    const auto routed = [&](int32_t state, int event) {
        ctx->setCallState(state, false);
        return run(ctx, event, nullptr);
    };
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(routed(row.state, SIP_RM_RESERVE_RESPONSE) != 2, row.reserve);
        EXPECT_EQ(routed(row.state, SIP_RM_RELEASE_RESPONSE) != 2, row.release);
        EXPECT_EQ(routed(row.state, SIP_RM_UPDATE_RESPONSE) != 2, row.update);
    }
    EXPECT_EQ(routed(0x0401, SIP_MSG_200OK), 2);
    for (const int event : {SIP_MSG_RINGING, SIP_MSG_FORWARDED, SIP_MSG_QUEUED})
        EXPECT_EQ(routed(0x0C01, event), 2) << event;
}

// A reserve answer whose timer no longer runs says that the answer, not a
// time-out, ends the wait, whichever handler takes it.
TEST_F(cRmInviteTest, AReserveAnswerWithoutItsTimerSaysTheAnswerEndsTheWait)
{
    struct sRow
    {
        const char* name;
        int (*handler)(void*, void*);
        int32_t state;
    };
    const sRow rows[] = {
        {"answered caller", handleRmReserveResponseA_Side, eSuccess},
        {"proceeding", handleRmReserveResponseProceeding, sipState(eProceeding, eRmBlocked)},
        {"later states", handleRmReserveResponseB_Side, sipState(eCompleted, eRmBlocked)},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-answer-no-timer-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setIsRmActiveInCall();
        ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
        ctx->setCallState(row.state, false);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-answer-no-timer-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        auto bytes = answer(*ctx, {eRmOk});
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(row.handler(ctx, &msg), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        const std::string line = "] Resource Reserve Response: Ignore the time out for this timer; It was Canceled by "
                                 "resource response handling.\n";
        EXPECT_NE(trace.find(line), std::string::npos) << trace;
        EXPECT_EQ(trace.find(line), trace.rfind(line)) << "once";
        ctx->resetAllRmData();
        endCall(ctx, id);
    }
    seen();
}

// A reserve answer that no step waits for any more, to a call being
// released or to one that went on after the answer's time-out, is still
// read and reported: the ended wait, each reservation, the manager's
// error (to the operator log too) and the code they come to; one that
// cannot be read says so.
TEST_F(cRmInviteTest, AnAnswerNoStepWaitsForIsStillReadAndReported)
{
    const std::string waitEnded = "] Resource Reserve Response: Ignore the time out for this timer; It was Canceled "
                                  "by resource response handling.\n";
    const std::string reservation = "] Resource Reserve Response, EP Addr 127.0.0.2: ";
    const std::string managerError = "] Communication with Internal Resource Manager (CAC) failed: RM-Error log: "
                                     "Resource Reserve Response received in state ";
    const std::string reduced = "] (sipRmReduceResponseCodes) Resource Reserve Response: other. For keysets, this "
                                "only includes the prime line responses.\n";
    const std::string late = "] Resource Reserve Response received after call continued (timeout) in state: ";
    const std::string unreadable = "] Resource Reserve Response decode failed - msg length: 3; Continuing call with "
                                   "no Resource Management\n";
    struct sRow
    {
        const char* name;
        int32_t state;
        bool pending;
        bool readable;
        std::vector<const std::string*> lines;
        std::vector<const std::string*> absent;
    };
    const sRow rows[] = {
        {"call being released", eTerminating, true, true, {&waitEnded, &reservation, &managerError, &reduced}, {&late}},
        {"call being released, no request waits", eTerminating, false, true, {&reservation, &managerError, &late}, {}},
        {"call being released, unreadable", eTerminating, true, false, {&waitEnded, &unreadable}, {&reservation}},
        {"outgoing call after the time-out", eCalling, false, true, {&reservation, &managerError, &reduced, &late},
         {}},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-answer-unawaited-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        if (row.pending)
            ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
        ctx->setCallState(row.state, false);
        std::vector<unsigned char> bytes =
            row.readable ? answer(*ctx, {eRmOverloaded}) : std::vector<unsigned char>{1, 2, 3};
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-answer-unawaited-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        for (const std::string* line : row.lines)
            EXPECT_NE(trace.find(*line), std::string::npos) << *line << "\n" << trace;
        for (const std::string* line : row.absent)
            EXPECT_EQ(trace.find(*line), std::string::npos) << *line << "\n" << trace;
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        ctx->resetAllRmData();
        endCall(ctx, id);
    }
    seen();
}

namespace
{
// What the waiting step saw of the call's bandwidth management when it
// went on.
int gUnreadableAnswerSteps = 0;
bool gUnreadableAnswerStepMetered = false;
int stepSeeingTheBandwidthFlag(cSipContext* ctx)
{
    ++gUnreadableAnswerSteps;
    gUnreadableAnswerStepMetered = ctx->isRmActiveInCall();
    return 0;
}
} // namespace

// A reserve answer that cannot be read lets the waiting step go on, and
// says so in every handler. The caller's side (the incoming INVITE, the
// call the engine took, the answered caller) ends its bandwidth management
// before the step goes on, so the step runs unmetered; the engine's side
// keeps it for a late reservation of the called side.
TEST_F(cRmInviteTest, AnUnreadableReserveAnswerLetsTheStepGoOnAndSaysSo)
{
    struct sRow
    {
        const char* name;
        int (*handler)(void*, void*);
        int32_t state;
        eRmRequestLeg leg;
        bool metered;  // bandwidth management still on, during the step and after
    };
    const sRow rows[] = {
        {"initial", handleRmReserveResponseInitialBlocked, sipState(eInitial, eRmBlocked), eRmIncoming, false},
        {"proceeding", handleRmReserveResponseProceeding, sipState(eProceeding, eRmBlocked), eRmIncoming, false},
        {"answered caller", handleRmReserveResponseA_Side, eSuccess, eRmIncoming, false},
        {"calling", handleRmReserveResponseCalling, sipState(eInitial, eCallingRmBlocked), eRmOutgoing, true},
        {"later states", handleRmReserveResponseB_Side, sipState(eCompleted, eRmBlocked), eRmOutgoing, true},
    };
    unsigned char garbage[3] = {0xde, 0xad, 0x01};
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-unreadable-answer-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setIsRmActiveInCall();
        ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, row.leg);
        ctx->getRmSavedData()->setPostRmReserveFunction(stepSeeingTheBandwidthFlag);
        VytTmTimerId timer{};
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RM_RESERVE_RESPONSE, sipControl.m_start.rmResponseTimer, &timer),
                  0);
        ctx->setCallState(row.state, false);
        gUnreadableAnswerSteps = 0;
        gUnreadableAnswerStepMetered = !row.metered;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-unreadable-answer-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof garbage), garbage};
        EXPECT_EQ(row.handler(ctx, &msg), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] Resource Reserve Response decode failed - msg length: 3; Continuing call with no "
                             "Resource Management\n"),
                  std::string::npos)
            << trace;
        EXPECT_EQ(gUnreadableAnswerSteps, 1);
        EXPECT_EQ(gUnreadableAnswerStepMetered, row.metered);
        EXPECT_EQ(ctx->isRmActiveInCall(), row.metered);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        ctx->resetAllRmData();
        endCall(ctx, id);
    }
    seen();
}

// The representative endpoint the manager names in its reserve answer (as
// it encodes the answer) reaches the engine as the SETUP's associated
// endpoint; an answer naming none leaves the caller's own endpoint there.
TEST_F(cRmInviteTest, TheRepresentativeEndpointOfTheReserveAnswerIsTheSetupsAssociatedEndpoint)
{
    for (int32_t representative : {812, -1})
    {
        SCOPED_TRACE(representative);
        const std::string id = "rm-repres" + std::to_string(representative) + "@s";
        cSipContext* ctx = waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        cReserveResourceResponse a;
        a.m_sourceId = sipRmComboIndexOf(*ctx);
        cEndPointReservation e;
        e.setEpAddr("127.0.0.2");
        e.m_responseCode = eRmOk;
        e.m_reservationId = rmIdOf(100);
        e.m_representativeEpId = representative;
        a.addReservation(e);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        EXPECT_EQ(ctx->m_rmRepresentativeEpId, representative);
        const sSeen s = seen();
        ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
        auto setup = std::make_unique<cUceSetup>();
        std::memcpy(static_cast<void*>(setup.get()), s.engineBodies[0].data(),
                    std::min(s.engineBodies[0].size(), sizeof *setup));
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
        EXPECT_EQ(setup->m_associatedEpid, representative != -1 ? representative : 2002);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        ctx->m_rmReservationId = uRmId{};
        endCall(ctx, id);
    }
}

// No answer in time: the SETUP goes unmetered (counted); the answer that
// comes later finds the call going on and gives its reservation back.
TEST_F(cRmInviteTest, ReserveTimeoutLetsTheCallGoOnAndALateAnswerIsReleased)
{
    cSipContext* ctx = waitingCall("rm-timeout@s");
    ASSERT_NE(ctx, nullptr);
    const uint64_t failOpenBefore = sipRmFailOpenCount();
    ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
    EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, 1u);
    EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    EXPECT_TRUE(ctx->isRmSavedDataEqNull());

    auto bytes = answer(*ctx, {eRmOk});
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    const sSeen s = seen();
    EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}});
    EXPECT_TRUE(s.engine.empty());
    EXPECT_FALSE(ctx->isRmActiveInCall());
    EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
    endCall(ctx, "rm-timeout@s");
}

// A media-redirect INVITE (an rtag names the engine call it moves) reserves
// its offer first: the redirection acknowledgement goes to the engine on a
// reservation or a time-out; a refusal answers the INVITE and the engine
// gets nothing.
TEST_F(cRmInviteTest, AMediaRedirectInviteWaitsForItsReservation)
{
    struct sRow
    {
        const char* name;
        int32_t code;  // -1: no answer in time
        int status;    // 0: the acknowledgement goes
        uint64_t kept;
    };
    const sRow rows[] = {
        {"reserved", eRmOk, 0, 100},
        {"refused", eRmInsufficientResources, 606, 0},
        {"no answer in time", -1, 0, 0},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_headerAppl.m_out.clear();
        m_headerAppl.m_headers.clear();
        const std::string callId = "rm-redirect-" + std::to_string(++n) + "@s";
        cSipContext* ctx = invitedCall(callId, "z9hG4bK-rd1", true, std::string("0a0b.") + kEngine);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(deliver(ctx, SIP_MSG_INVITE, m_invite.get()), 0);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | eRmBlocked);
        sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "nothing to the engine before the answer";
        ASSERT_EQ(s.reserves.size(), 1u);
        EXPECT_EQ(s.reserves[0].m_leg, eRmIncoming);
        EXPECT_NE(s.reserves[0].getSdp(), nullptr);
        if (row.code < 0)
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
        }
        else
        {
            auto bytes = answer(*ctx, {row.code});
            EXPECT_EQ(runAnswer(ctx, bytes), 0);
        }
        s = seen();
        if (row.status == 0)
        {
            ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
            auto info = std::make_unique<cUceMediaInfo>();
            std::memcpy(static_cast<void*>(info.get()), s.engineBodies[0].data(),
                        std::min(s.engineBodies[0].size(), sizeof *info));
            EXPECT_EQ(info->m_action, eActionMediaRedirectionAck);
            EXPECT_EQ(ctx->getCallState(), eProceeding);
            EXPECT_TRUE(m_headerAppl.m_out.empty());
        }
        else
        {
            EXPECT_TRUE(s.engine.empty());
            ASSERT_EQ(m_headerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_headerAppl.m_out[0].statusCode, row.status);
        }
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], row.kept);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        ctx->m_rmReservationId = uRmId{};
        endCall(ctx, callId);
    }
}

// An INVITE whose reserve cannot go out (the manager unreachable, or no
// offer and no session to name) says so and goes on at once, unmetered: its
// SETUP, or a media-redirect INVITE's acknowledgement, goes to the engine.
TEST_F(cRmInviteTest, AnInviteWhoseReserveCannotGoOutSaysSoAndGoesOn)
{
    struct sRow
    {
        const char* name;
        bool withOffer;
        bool redirect;       // the INVITE answers a media redirect
        bool withFromTag;    // without one the SETUP names no session
        const char* manager;
        int32_t engine;      // what the engine gets at once
    };
    const sRow rows[] = {
        {"an offer, the manager unreachable", true, false, true, "bwnowhere", UCE_MSGTYPE_SETUP},
        {"a media redirect, the manager unreachable", true, true, true, "bwnowhere", UCE_MSGTYPE_MEDIAINFO},
        {"no offer and no session", false, false, false, kEngine, UCE_MSGTYPE_SETUP},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string callId = "rm-unsent-invite-" + std::to_string(++n) + "@s";
        cSipContext* ctx = invitedCall(callId, "z9hG4bK-un1", row.withOffer,
                                       row.redirect ? std::string("0a0b.") + kEngine : std::string());
        ASSERT_NE(ctx, nullptr);
        if (!row.withFromTag)
        {
            m_invite = siptest::parsedRecord("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                             "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-un1\r\n"
                                             "From: <sip:2002@127.0.0.2>\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                             "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\n"
                                             "Contact: <sip:2002@127.0.0.2:5060>\r\nMax-Forwards: 70\r\n"
                                             "Content-Length: 0\r\n\r\n");
            m_paths.back() = std::make_unique<sInvitePath>(ctx, m_dialog, m_invite.get(), "z9hG4bK-un1",
                                                           "<sip:2002@127.0.0.2:5060>");
        }
        RM::setBandwidthManagerName(row.manager);
        const auto traceSize = [] {
            std::ifstream in(OpRttTraceFilePath(), std::ios::ate | std::ios::binary);
            return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
        };
        const std::size_t from = traceSize();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, m_invite.get()), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        RM::setBandwidthManagerName(kEngine);
        std::ifstream in(OpRttTraceFilePath(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string trace = all.size() > from ? all.substr(from) : std::string();
        EXPECT_NE(trace.find("] Not able to call sipRmReserveRequest (..)\n"), std::string::npos) << trace;
        if (!row.withOffer)
            EXPECT_NE(trace.find("] RM enabled but sdp nor sessionId/versionId available.\n"), std::string::npos)
                << trace;
        const sSeen s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{row.engine});
        EXPECT_TRUE(s.reserves.empty());
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        endCall(ctx, callId);
    }
}

// A directed pickup of a call on the partner node: once the partner has
// named the call, the completed SETUP waits for its reservation as any other
// and goes to the engine with the picked call's data after the answer.
TEST_F(cRmInviteTest, APickupSetupCompletedByThePartnerWaitsForItsReservation)
{
    const std::string callId = "rm-cpud@s";
    cSipContext* ctx = invitedCall(callId, "z9hG4bK-cp1", false);
    ASSERT_NE(ctx, nullptr);
    // The wait as the request left it: the SETUP with the INVITE's offer.
    ctx->m_ctxInfoWait = 1;
    ctx->m_ctxInfoSetup = new cUceSetup;
    ctx->m_ctxInfoSetup->m_pduInfo.init(ctx->m_ctxInfoSetup->m_pduLength, cUcePduInfo::kControlValue);
    auto offer = std::make_unique<cSdpNegotiator>();
    offer->clear();
    ASSERT_EQ(offer->sdpParse(kOffer, 0), 0);
    std::memcpy(static_cast<void*>(&ctx->m_ctxInfoSetup->m_sdpNegotiator), offer.get(), sizeof(cSdpNegotiator));
    ctx->setCallState(static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCtxInfoWait), false);

    sSipCtxInfoMsg body{};
    body.m_reason = 1;
    body.m_partnerUaType = UA_CLIENT;
    body.m_pickupState = sSipCtxInfoMsg::kPickupEarly;
    std::memcpy(body.m_partnerAlias, "peer_eng_alias__", 16);
    VytComMsg_t partner{SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body),
                        &body};
    EXPECT_EQ(run(ctx, SIP_CTX_INFO_REQ_CPUD_EARLY_ACK, &partner), 0);
    EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | eRmBlocked);
    EXPECT_EQ(ctx->m_ctxInfoSetup, nullptr);
    EXPECT_EQ(ctx->m_ctxInfoWait, 0);
    sSeen s = seen();
    EXPECT_TRUE(s.engine.empty()) << "no SETUP before the reservation";
    ASSERT_EQ(s.reserves.size(), 1u);
    EXPECT_EQ(s.reserves[0].m_leg, eRmIncoming);

    auto bytes = answer(*ctx, {eRmOk});
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    s = seen();
    ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
    ASSERT_GE(s.engineBodies[0].size(), offsetof(cUceSetup, m_pickedCallSide) + 4);
    EXPECT_EQ(std::string(s.engineBodies[0].data() + offsetof(cUceSetup, m_pickedCallReference), 15),
              "peer_eng_alias_");
    int32_t side = -1;
    std::memcpy(&side, s.engineBodies[0].data() + offsetof(cUceSetup, m_pickedCallSide), 4);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    ctx->m_rmReservationId = uRmId{};
    endCall(ctx, callId);
}

// No answer in time and the call, gone on unmetered, ends before the answer
// comes (a loaded manager): the answer finds no call and what it reserved
// is released in the name of the call that asked, so that the manager lets
// it go (a release in no call's name is refused and the reservation stays).
TEST_F(cRmInviteTest, ALateAnswerAfterTheTimedOutCallEndedIsReleasedInItsName)
{
    struct sCase
    {
        const char* name;
        bool outgoing;
        const char* identity; // the identity the release must carry
    };
    const sCase cases[] = {
        {"incoming INVITE", false, "rm-late-in@s"},
        {"outgoing SETUP", true, "a-leg@site-a"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_headerAppl.m_out.clear();
        const std::string id = c.outgoing ? "rm-late-out@s" : c.identity;
        cSipContext* ctx = c.outgoing ? waitingSetup(id) : waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmOk});
        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
        seen();
        endCall(ctx, id);
        expectLateAnswerReleasedInTheCallsName(bytes, c.identity);
    }
}

// A CANCEL while the INVITE waits is answered at once (200, and 487 for the
// INVITE); the call then waits in Terminating - Wait for RM for the
// manager: its reserve answer asks for the release of what it reserved, in
// the call's name, and the call ends with the release answer, or with the
// release's second time-out (the first sends the release again); a reserve
// time-out ends it at once.
TEST_F(cRmInviteTest, CancelWhileWaitingIsAnsweredAndTheCallWaitsForTheManager)
{
    enum eEnd
    {
        kReleaseAnswer,
        kReleaseTimeout,
        kReserveTimeout,
    };
    struct sCase
    {
        const char* name;
        eEnd end;
    };
    const sCase cases[] = {
        {"the reserve answer, then the release answer", kReleaseAnswer},
        {"the reserve answer, then the release times out", kReleaseTimeout},
        {"the reserve answer times out", kReserveTimeout},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_headerAppl.m_out.clear();
        const std::string id = std::string("rm-cancel-") + std::to_string(static_cast<int>(c.end)) + "@s";
        cSipContext* ctx = waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmOk});
        auto cancel = siptest::parsedRecord("CANCEL sip:2001@10.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-rm1\r\n"
                                            "From: <sip:2002@127.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                            "Call-ID: " + id + "\r\nCSeq: 1 CANCEL\r\nMax-Forwards: 70\r\n"
                                            "Content-Length: 0\r\n\r\n");
        ctx->setApplicationDialog(nullptr);
        EXPECT_EQ(run(ctx, SIP_MSG_CANCEL, cancel.get()), 0);
        std::vector<std::pair<std::string, int>> sent;
        for (const sApplOut& o : m_headerAppl.m_out)
            sent.emplace_back(o.method, o.statusCode);
        EXPECT_EQ(sent, (std::vector<std::pair<std::string, int>>{{"CANCEL", 200}, {"INVITE", 487}}));
        EXPECT_EQ(ctx->getCallState(), sipState(eTerminating, eWaitForRm));
        EXPECT_TRUE(ctx->isRmPerformCleanUp());
        EXPECT_TRUE(inUse(id));
        EXPECT_TRUE(seen().engine.empty());

        if (c.end == kReserveTimeout)
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
            const sSeen s = seen();
            EXPECT_TRUE(s.releases.empty());
            EXPECT_TRUE(s.engine.empty());
            EXPECT_FALSE(inUse(id));
            continue;
        }
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        sSeen s = seen();
        EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}});
        EXPECT_EQ(s.releaseIdentities, std::vector<std::string>{id});
        EXPECT_TRUE(s.engine.empty());
        // The call waits for the answer to its release.
        EXPECT_TRUE(inUse(id));
        EXPECT_EQ(ctx->getCallState(), sipState(eTerminating, eWaitForRm));
        EXPECT_TRUE(ctx->isRmResourceRelRequestSent());
        if (c.end == kReleaseAnswer)
            EXPECT_EQ(runReleaseAnswer(ctx, {100}), 0);
        else
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
            EXPECT_EQ(seen().releases, std::vector<std::vector<uint64_t>>{{100}}) << "sent again";
            EXPECT_TRUE(inUse(id));
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
        }
        s = seen();
        EXPECT_TRUE(s.releases.empty());
        EXPECT_TRUE(s.engine.empty());
        EXPECT_FALSE(inUse(id));
    }
}

// A release answer event that carries no answer still ends a call whose
// clean-up waits for its release; the event itself counts as failed.
TEST_F(cRmInviteTest, AReleaseAnswerEventWithoutItsAnswerEndsTheWaitingCall)
{
    const std::string id = "rm-cancel-no-answer@s";
    cSipContext* ctx = waitingCall(id);
    ASSERT_NE(ctx, nullptr);
    auto bytes = answer(*ctx, {eRmOk});
    auto cancel = siptest::parsedRecord("CANCEL sip:2001@10.0.0.1 SIP/2.0\r\n"
                                        "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-rm3\r\n"
                                        "From: <sip:2002@127.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                        "Call-ID: " + id + "\r\nCSeq: 1 CANCEL\r\nMax-Forwards: 70\r\n"
                                        "Content-Length: 0\r\n\r\n");
    ctx->setApplicationDialog(nullptr);
    EXPECT_EQ(run(ctx, SIP_MSG_CANCEL, cancel.get()), 0);
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    ASSERT_TRUE(ctx->isRmResourceRelRequestSent());
    ASSERT_TRUE(ctx->isRmPerformCleanUp());
    seen();
    EXPECT_EQ(run(ctx, SIP_RM_RELEASE_RESPONSE, nullptr), 1);
    EXPECT_FALSE(inUse(id));
    EXPECT_TRUE(seen().releases.empty());
}

// A call whose reservation was refused while its CANCEL waited for the
// manager has nothing to give back: the reserve answer ends it at once.
TEST_F(cRmInviteTest, CancelWhileWaitingForARefusedReservationEndsWithTheAnswer)
{
    const std::string id = "rm-cancel-refused@s";
    cSipContext* ctx = waitingCall(id);
    ASSERT_NE(ctx, nullptr);
    auto bytes = answer(*ctx, {eRmInsufficientResources});
    auto cancel = siptest::parsedRecord("CANCEL sip:2001@10.0.0.1 SIP/2.0\r\n"
                                        "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-rm2\r\n"
                                        "From: <sip:2002@127.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                        "Call-ID: " + id + "\r\nCSeq: 1 CANCEL\r\nMax-Forwards: 70\r\n"
                                        "Content-Length: 0\r\n\r\n");
    ctx->setApplicationDialog(nullptr);
    EXPECT_EQ(run(ctx, SIP_MSG_CANCEL, cancel.get()), 0);
    ASSERT_EQ(ctx->getCallState(), sipState(eTerminating, eWaitForRm));
    seen();
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    EXPECT_TRUE(seen().releases.empty());
    EXPECT_FALSE(inUse(id));
}

// Where an answer goes: only the manager's answers count, and a reserve
// answer only reaches the call whose Call-ID it was asked for.
TEST_F(cRmInviteTest, AnswersReachOnlyTheCallTheyWereAskedFor)
{
    cSipContext* ctx = waitingCall("rm-route@s");
    ASSERT_NE(ctx, nullptr);
    auto bytes = answer(*ctx, {eRmOk});
    VytComMsg_t msg{SRS_RM_RESERVE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()),
                    bytes.data()};
    uint32_t queueMsg = 0;
    EXPECT_EQ(sipRmAnswerContext(msg, kEngine, queueMsg), ctx);
    EXPECT_EQ(queueMsg, 6200u);
    // Another sender: dropped, nothing released.
    EXPECT_EQ(sipRmAnswerContext(msg, "uagate_G1", queueMsg), nullptr);
    EXPECT_TRUE(seen().releases.empty());
    // The index now holds another call: its reservation goes back.
    cReserveResourceResponse other;
    other.m_sourceId = rmIdOf(sipRmComboIndexOf(*ctx).m_word[0] ^ (uint64_t{1} << 40));
    cEndPointReservation e;
    e.setEpAddr("127.0.0.2");
    e.m_reservationId = rmIdOf(555);
    other.addReservation(e);
    std::vector<unsigned char> otherBytes(static_cast<std::size_t>(rmEncodedSize(other)));
    ASSERT_GT(encodeRmMsg(other, otherBytes.data(), static_cast<int>(otherBytes.size())), 0);
    VytComMsg_t otherMsg{SRS_RM_RESERVE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(otherBytes.size()), otherBytes.data()};
    EXPECT_EQ(sipRmAnswerContext(otherMsg, kEngine, queueMsg), nullptr);
    EXPECT_EQ(seen().releases, std::vector<std::vector<uint64_t>>{{555}});
    // A truncated answer is dropped.
    VytComMsg_t cut{SRS_RM_RESERVE_RESOURCE_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size() - 1),
                    bytes.data()};
    EXPECT_EQ(sipRmAnswerContext(cut, kEngine, queueMsg), nullptr);
    endCall(ctx, "rm-route@s");
}

// An update or release answer whose call is gone is traced as a failed
// state event of its context index; the release of what a reserve answer
// for a gone call holds is traced when it cannot be sent.
TEST_F(cRmInviteTest, AnswersWithoutTheirCallAreTraced)
{
    cSipContext* gone = waitingCall("rm-gone@s");
    ASSERT_NE(gone, nullptr);
    const int32_t index = gone->getIndex();
    endCall(gone, "rm-gone@s");
    (void)seen();
    auto bytesOf = [](const cRmResponseBase& a) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        EXPECT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        return bytes;
    };
    cUpdateResourceResponse update;
    update.m_sourceId = rmIdOf(static_cast<uint64_t>(index));
    cReleaseResourceResponse release;
    release.m_sourceId = rmIdOf(static_cast<uint64_t>(index));
    cReserveResourceResponse reserve;
    reserve.m_sourceId = rmIdOf(static_cast<uint64_t>(index));
    cEndPointReservation e;
    e.setEpAddr("127.0.0.2");
    e.m_reservationId = rmIdOf(556);
    reserve.addReservation(e);
    const std::string failed = "(MainThrd) Failed to get ctxIndex=" + std::to_string(index);
    struct sCase
    {
        const char* what;
        int32_t type;
        std::vector<unsigned char> bytes;
        const char* manager;  // the bandwidth manager's name (one no process has: sends fail)
        std::string line;
    };
    const sCase cases[] = {
        {"update answer", SRS_RM_UPDATE_RESOURCE_RESPONSE, bytesOf(update), kEngine,
         "EXEC FSM: event=141(" + std::string(getString(SIP_RM_UPDATE_RESPONSE)) + "), called from: sipHandleVytMsg, " +
             failed},
        {"release answer", SRS_RM_RELEASE_RESOURCE_RESPONSE, bytesOf(release), kEngine,
         "EXEC FSM: event=140(" + std::string(getString(SIP_RM_RELEASE_RESPONSE)) +
             "), called from: sipHandleVytMsg, " + failed},
        {"reserve answer, manager unreachable", SRS_RM_RESERVE_RESOURCE_RESPONSE, bytesOf(reserve), "bwnowhere",
         "] iRm SendRmRequest failed (Release).\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        RM::setBandwidthManagerName(c.manager);
        std::vector<unsigned char> bytes = c.bytes;
        VytComMsg_t msg{c.type, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        const auto traceSize = [] {
            std::ifstream in(OpRttTraceFilePath(), std::ios::ate | std::ios::binary);
            return in ? static_cast<std::size_t>(in.tellg()) : std::size_t{0};
        };
        const std::size_t from = traceSize();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        uint32_t queueMsg = 0;
        EXPECT_EQ(sipRmAnswerContext(msg, c.manager, queueMsg), nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        RM::setBandwidthManagerName(kEngine);
        std::ifstream in(OpRttTraceFilePath(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string trace = all.size() > from ? all.substr(from) : std::string();
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
    }
    EXPECT_TRUE(seen().releases.empty());
}

// With management off the INVITE's SETUP goes at once and nothing is asked.
TEST_F(cRmInviteTest, ManagementOffAsksNothing)
{
    sipControl.m_resourceMgmtEnabled = false;
    const std::string id = "rm-off@s";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->setApplicationDialog(&m_dialog);
    auto rec = siptest::parsedRecord("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-rm2\r\n"
                                     "From: <sip:2002@127.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                     "Call-ID: " + id + "\r\nCSeq: 1 INVITE\r\n"
                                     "Contact: <sip:2002@127.0.0.2:5060>\r\nMax-Forwards: 70\r\n"
                                     "Content-Length: 0\r\n\r\n");
    attachSdp(*rec, kOffer);
    ctx->sipUpdateNetworkSideSdp(rec->pSdpObject);
    m_paths.push_back(std::make_unique<sInvitePath>(ctx, m_dialog, rec.get(), "z9hG4bK-rm2",
                                                    "<sip:2002@127.0.0.2:5060>"));
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
    const sSeen s = seen();
    EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
    EXPECT_TRUE(s.reserves.empty());
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    endCall(ctx, id);
}

// A call that ends with reservations asks for one release (the main id
// first, then the contact reservations, each once; its clean-up sends it
// when nothing was sent before) and its clean-up waits: the release answer
// finishes it. The first time-out of the release sends it again (every
// reservation of the call, under a new release timer) and the call still
// waits: the answer to it, or a second time-out, finishes the clean-up.
// An answer that cannot be read finishes it too.
TEST_F(cRmInviteTest, EndOfCallReleasesThenTheAnswerCleansUp)
{
    struct sRow
    {
        const char* name;
        bool sentBefore;  // the release went out before the clean-up
        int timeOuts;     // before the answer
        bool answered;
        bool garbled = false;  // the answer cannot be decoded
    };
    const sRow rows[] = {
        {"answer", true, 0, true},
        {"release sent by the clean-up", false, 0, true},
        {"answer to the repeated release", true, 1, true},
        {"two time-outs", true, 2, false},
        {"an answer that cannot be read", true, 0, true, true},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-release-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = rmIdOf(7);
        giveContacts(ctx, {9, 7, 8});
        if (row.sentBefore)
        {
            EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("test", uRmId{}, uRmId{}));
            EXPECT_TRUE(ctx->isRmResourceRelRequestSent());
            // One release per reservation set.
            EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("test", uRmId{}, uRmId{}));
            EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{7, 9, 8}}));
        }
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        ASSERT_TRUE(inUse(id)) << "the clean-up waits for the release answer";
        if (!row.sentBefore)
            EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{9, 7, 8}}));
        else
            EXPECT_TRUE(seen().releases.empty());
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
        for (int t = 1; t <= row.timeOuts; ++t)
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
            if (t == 1)
            {
                // Sent again, and waited for again: every reservation of
                // the call (the main id is one of the contacts: listed in
                // the list's order).
                EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{9, 7, 8}}));
                ASSERT_TRUE(inUse(id));
                EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
                // The repeated release is the one the clean-up waits for.
                EXPECT_EQ(ctx->m_bits.m_rmReleasePending, 1u);
                ctx->sipPerformCleanup(true, true, true);
                ASSERT_TRUE(inUse(id));
            }
            else
            {
                EXPECT_TRUE(seen().releases.empty()) << "a release goes out twice at most";
            }
        }
        if (row.answered)
        {
            cReleaseResourceResponse a;
            a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
            for (uint64_t r : {7u, 9u, 8u})
                a.addReleaseResponse(cReleaseResponse{rmIdOf(r), eRmOk});
            std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
            ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
            if (row.garbled)
                bytes.assign(3, 0xFF);
            VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
            EXPECT_EQ(run(ctx, SIP_RM_RELEASE_RESPONSE, &msg), 0);
        }
        EXPECT_FALSE(inUse(id));
    }
}

// The first release time-out of a call whose update answer kept one
// contact reservation sends the release of the others again (the call's
// own and every other contact's) under a new release timer, and the call
// still waits: the answer to that release, or a second time-out, finishes
// the clean-up.
TEST_F(cRmInviteTest, TheRepeatedReleaseOfTheOtherContactsIsWaitedFor)
{
    for (const bool answered : {true, false})
    {
        SCOPED_TRACE(answered ? "the repeated release is answered" : "a second time-out");
        const std::string id = answered ? "rm-release-kept-answer@s" : "rm-release-kept-timeout@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = rmIdOf(5);
        giveContacts(ctx, {9, 7, 8});
        EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("test", uRmId{}, uRmId{}));
        EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{5, 9, 7, 8}}));
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        ASSERT_TRUE(inUse(id)) << "the clean-up waits for the release answer";
        // The update answer that kept contact reservation 7.
        ctx->newRmSavedUpdateData(eRmIncoming, eRmSdpOffer, false);
        ctx->getRmSavedUpdateData()->m_reservationId = rmIdOf(7);

        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
        EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{5, 9, 8}}));
        ASSERT_TRUE(inUse(id)) << "the repeated release is waited for";
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
        EXPECT_EQ(ctx->m_bits.m_rmReleasePending, 1u);
        if (answered)
            EXPECT_EQ(runReleaseAnswer(ctx, {5, 9, 8}), 0);
        else
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
            EXPECT_TRUE(seen().releases.empty()) << "a release goes out twice at most";
        }
        EXPECT_FALSE(inUse(id));
    }
}

// Every release is sent once more after its first time-out, also one that
// follows an earlier release which went out twice and whose answer the call
// did not read (a call that waits for a response's reservation ignores
// release answers).
TEST_F(cRmInviteTest, EveryReleaseIsRetriedOnceAfterItsFirstTimeOut)
{
    const std::string id = "rm-release-retried@s";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(static_cast<int32_t>(eCalling) | static_cast<int32_t>(eRmBlocked), false);
    const auto releaseTimedOutOnce = [&](uint64_t reservation) {
        ASSERT_FALSE(ctx->sipSendReleaseResourceRequest("test", rmIdOf(reservation), uRmId{}));
        EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{reservation}}));
        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
        EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{reservation}})) << "sent once more";
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    };
    ctx->m_rmReservationId = rmIdOf(7);
    releaseTimedOutOnce(7);
    cReleaseResourceResponse a;
    a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
    a.addReleaseResponse(cReleaseResponse{rmIdOf(7), eRmOk});
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
    ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
    VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
    EXPECT_EQ(run(ctx, SIP_RM_RELEASE_RESPONSE, &msg), 0);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    // A new reservation of the call, released in turn.
    cEndPointReservation r;
    r.m_reservationId = rmIdOf(8);
    ctx->setRmReservationData(r, nullptr, true);
    releaseTimedOutOnce(8);
    ctx->resetAllRmData();
    endCall(ctx, id);
}

// A release answer naming none of the reservations the call released (a
// late answer for an earlier call on the same context) does not end the
// wait: the call's own answer, or the release timer, finishes it.
TEST_F(cRmInviteTest, AReleaseAnswerForOtherReservationsLeavesTheCallWaiting)
{
    struct sRow
    {
        const char* name;
        std::vector<uint64_t> contacts;  // empty: no list
        std::vector<uint64_t> ownAnswer;
    };
    const sRow rows[] = {
        {"the call's reservation", {}, {7}},
        {"contacts", {9, 7, 8}, {7, 9, 8}},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-release-foreign-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = rmIdOf(7);
        if (!row.contacts.empty())
            giveContacts(ctx, row.contacts);
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        ASSERT_TRUE(inUse(id));
        EXPECT_EQ(seen().releases.size(), 1u);
        EXPECT_EQ(runReleaseAnswer(ctx, {5, 6}), 0);
        ASSERT_TRUE(inUse(id)) << "another call's answer does not clean this one up";
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
        EXPECT_TRUE(ctx->isRmResourceRelRequestSent());
        EXPECT_EQ(ctx->getSizeOfRmContactList(), static_cast<int>(row.contacts.size()));
        EXPECT_EQ(runReleaseAnswer(ctx, row.ownAnswer), 0);
        EXPECT_FALSE(inUse(id));
    }
}

// A bandwidth-manager answer timer whose expiry comes after the answer
// stopped it is ignored, traced at detail level.
// The second release time-out of a call reports the manager's silence
// (on the operator log only with the log-alarm setting), gives the call's
// reservations up with its detail trace and lets the waiting clean-up run;
// it writes no line of its own beyond these.
TEST_F(cRmInviteTest, TheSecondReleaseTimeOutReportsAndGivesTheReservationsUp)
{
    const bool alarmBefore = sipControl.m_start.rmLogAlarmEnabled;
    for (const bool alarm : {false, true})
    {
        SCOPED_TRACE(alarm ? "log alarm on" : "log alarm off");
        sipControl.m_start.rmLogAlarmEnabled = alarm;
        const std::string id = alarm ? "rm-release-twice-alarm@s" : "rm-release-twice@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = rmIdOf(5);
        EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("test", uRmId{}, uRmId{}));
        ctx->setCallState(eTerminated, false);
        ctx->sipPerformCleanup(true, true, true);
        ASSERT_TRUE(inUse(id)) << "the clean-up waits for the release answer";
        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
        ASSERT_EQ(ctx->m_bits.m_rmReleasePending, 1u);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-release-twice-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RELEASE_RESPONSE));
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        const std::string report = "RM: SIP_TIMER_RM_RELEASE_RESPONSE timer (" +
                                   std::to_string(sipControl.m_start.rmResponseTimer) + "msec) expired in state ";
        EXPECT_NE(trace.find("] " + report), std::string::npos) << trace;
        EXPECT_NE(trace.find(", . Continue with call!!\n"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("] Communication with Internal Resource Manager (CAC) failed: " + report) != std::string::npos,
                  alarm)
            << trace;
        EXPECT_NE(trace.find("] resetRmIgnoreRelResponseId Res. Id: 0\n"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("RM: no release answer in time"), std::string::npos) << trace;
        EXPECT_FALSE(inUse(id)) << "the clean-up ran";
    }
    sipControl.m_start.rmLogAlarmEnabled = alarmBefore;
}

TEST_F(cRmInviteTest, AnAnswerTimerStoppedByTheAnswerIsIgnoredAtDetailLevel)
{
    const std::string id = "rm-timer-ignored@s";
    cSipContext* ctx = waitingCall(id);
    ASSERT_NE(ctx, nullptr);
    const int ms = sipControl.m_start.rmResponseTimer;
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(ms, note));
    ASSERT_EQ(timerOf(note), SIP_TIMER_RM_RESERVE_RESPONSE);
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-timer-ignored-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_NE(trace.find("] RM: Ignore the time out for this timer; It was Canceld by resource response handling.\n"),
              std::string::npos)
        << trace;
    endCall(ctx, id);
}

// A release request names its caller in the trace, the three-argument form
// with the call's state (called by the one-argument form, it names that
// form); a call with nothing to release says so.
TEST_F(cRmInviteTest, ReleaseRequestsNameTheirCaller)
{
    const std::string id = "rm-release-caller@s";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->m_rmReservationId = rmIdOf(7);
    ctx->setCallState(eTerminated, false);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-rel-caller-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("releaseTest"));
    EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{7}}));
    EXPECT_EQ(runReleaseAnswer(ctx, {7}), 0);
    EXPECT_TRUE(ctx->sipSendReleaseResourceRequest("nothingLeft"));
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    const std::string state = std::string(sipStateName(ctx->getCallState())) + sipSubStateName(ctx->getCallState());
    for (const std::string& line :
         {std::string("] sipSendReleaseResourceRequest called from: releaseTest\n"),
          "] sipSendReleaseResourceRequest called from: sipSendReleaseResourceRequest. Callstate = " + state + "\n",
          std::string("] sipSendReleaseResourceRequest called from: nothingLeft\n"),
          std::string("] No resources to release in this case.\n")})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    endCall(ctx, id);
}

// Every id of a release answer is traced with the answer's source id, the
// number of ids it carries and its response by name.
TEST_F(cRmInviteTest, ReleaseAnswersAreTracedIdById)
{
    const std::string id = "rm-release-trace@s";
    cSipContext* ctx = newCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->m_rmReservationId = rmIdOf(7);
    giveContacts(ctx, {7, 8});
    ctx->setCallState(eTerminated, false);
    ctx->sipPerformCleanup(true, true, true);
    ASSERT_TRUE(inUse(id));
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-rel-trc-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::string source = std::to_string(ctx->getIndex());
    EXPECT_EQ(runReleaseAnswer(ctx, {7, 8}), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    for (const char* res : {"7", "8"})
    {
        const std::string line = std::string("] Resource Release Response: Res. Id: ") + res + ", Src. Id: " + source +
                                 ", Num of Id's: (2), Response: OK\n";
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    }
    EXPECT_FALSE(inUse(id));
}

// The release of every reservation of a call: the reservation id alone, or
// with a contact list the reservation id (unless it is one of the
// contacts) and then every contact reservation in list order.
TEST_F(cRmInviteTest, TheReleaseOfEveryReservationListsTheContactsToo)
{
    struct sRow
    {
        const char* name;
        std::vector<uint64_t> contacts;  // empty: no list
        std::vector<uint64_t> released;
    };
    const sRow rows[] = {
        {"no contact list", {}, {7}},
        {"the reservation is no contact", {9, 8}, {7, 9, 8}},
        {"the reservation is a contact", {9, 7, 8}, {9, 7, 8}},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-release-all-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = rmIdOf(7);
        if (!row.contacts.empty())
            giveContacts(ctx, row.contacts);
        EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("test"));
        EXPECT_EQ(seen().releases, std::vector<std::vector<uint64_t>>{row.released});
        endCall(ctx, id);
    }
}

// A release the platform cannot send (the manager's alias is held by no
// process) is not waited for: the call's bandwidth data go, its release
// timer stops, and a call that ends is cleaned up at once.
TEST_F(cRmInviteTest, AReleaseThatCannotBeSentDiscardsTheCallsBandwidthDataAndIsNotWaitedFor)
{
    struct sRow
    {
        const char* name;
        std::vector<uint64_t> contacts;  // empty: no list
        bool byCleanUp;                  // the end of the call asks for it
    };
    const sRow rows[] = {
        {"the call's reservation", {}, false},
        {"the call's reservation and its contacts", {9, 8}, false},
        {"the release of an ending call", {9, 7, 8}, true},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-release-unsent-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setIsRmActiveInCall();
        ctx->m_rmReservationId = rmIdOf(7);
        if (!row.contacts.empty())
            giveContacts(ctx, row.contacts);
        RM::setBandwidthManagerName("nobody-holds-it");
        if (row.byCleanUp)
        {
            ctx->setCallState(eTerminated, false);
            ctx->sipPerformCleanup(true, true, true);
            RM::setBandwidthManagerName(kEngine);
            EXPECT_FALSE(inUse(id)) << "nothing is waited for";
            EXPECT_TRUE(seen().releases.empty());
            continue;
        }
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-rel-unsent-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        EXPECT_TRUE(ctx->sipSendReleaseResourceRequest("test")) << "reported not sent";
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        for (const char* line :
             {"] iRm SendRmRequest failed (Release). Deleted all data.\n", "] RM: Release Resource Request failed\n"})
            EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
        RM::setBandwidthManagerName(kEngine);
        EXPECT_TRUE(seen().releases.empty());
        EXPECT_FALSE(ctx->isRmResourceRelRequestSent());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        EXPECT_EQ(ctx->getRmContactList(), nullptr);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        // The manager is there again: nothing of the call is left to ask for.
        EXPECT_TRUE(ctx->sipSendReleaseResourceRequest("test"));
        EXPECT_TRUE(seen().releases.empty());
        endCall(ctx, id);
    }
}

// Every request names this process as its sender: the first 15 characters
// of its own platform alias.
TEST_F(cRmInviteTest, EveryRequestCarriesTheSendersAlias)
{
    const std::string saved = sipCmnControl.getOwnAliasName();
    sipCmnControl.setOwnAliasName("uagate_G1_instance_7");
    const std::string id = "rm-sender-alias@s";
    cSipContext* ctx = invitedCall(id, "z9hG4bK-alias");
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, m_invite.get()), 0);
    sSeen reserved = seen();
    EXPECT_EQ(reserved.reserves.size(), 1u);
    EXPECT_EQ(reserved.senderAliases, std::vector<std::string>{"uagate_G1_insta"});
    std::vector<unsigned char> bytes = answer(*ctx, {eRmOk});
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    seen();
    ASSERT_TRUE(ctx->isRmActiveInCall());
    EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, nullptr, "test"), eRmUpdateSent);
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
    EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("test"));
    const sSeen s = seen();
    EXPECT_EQ(s.updates.size(), 1u);
    EXPECT_EQ(s.releases.size(), 1u);
    EXPECT_EQ(s.senderAliases, (std::vector<std::string>{"uagate_G1_insta", "uagate_G1_insta"}));
    EXPECT_EQ(runReleaseAnswer(ctx, {100}), 0);
    sipCmnControl.setOwnAliasName(saved);
    endCall(ctx, id);
}

// An incoming INVITE's SETUP carries the call identity of the incoming
// leg's reservation, so that the outgoing leg names the same call.
TEST_F(cRmInviteTest, TheSetupCarriesTheIncomingLegsIdentity)
{
    const std::string id = "rm-ident@s";
    cSipContext* ctx = waitingCall(id);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->getRmSavedData(), nullptr);
    ASSERT_NE(ctx->getRmSavedData()->getUceSetup(), nullptr);
    EXPECT_STREQ(ctx->getRmSavedData()->getUceSetup()->m_bwCallIdentity, id.c_str());
    auto bytes = answer(*ctx, {eRmOk});
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_SETUP});
    endCall(ctx, id);
}

// The reserve of a caller's leg names the calling user when it is a number
// (digits, hexadecimal letters and "#()*+-"); any other user is named by
// the endpoint number of the call's endpoint. A late reservation of the
// leg names the called user as it is: this side's on a context that
// received the INVITE, the far end's on one that sent it.
TEST_F(cRmInviteTest, TheCallersReserveNamesANumber)
{
    struct sCase
    {
        const char* user;  // the far end's
        bool late;
        int32_t side;
        const char* dn;
        bool subscriber = true;  // the call's endpoint is a subscriber of this switch
    };
    const sCase cases[] = {
        {"2002", false, UA_SERVER, "2002"},
        {"+49(89)12-34*#aF", false, UA_SERVER, "+49(89)12-34*#aF"},
        {"alice", false, UA_SERVER, "2002"},
        {"20.02", false, UA_SERVER, "2002"},
        {"alice", true, UA_SERVER, "bob"},
        {"alice", true, UA_CLIENT, "alice"},
        // No number names another endpoint; a missing user does not stop
        // the reservation.
        {"2002", false, UA_SERVER, "", false},
        {"", false, UA_SERVER, "", false},
        {"alice", true, UA_CLIENT, "", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.user) + (c.late ? " late" : "") + (c.side == UA_CLIENT ? " client" : "") +
                     (c.subscriber ? "" : " no subscriber"));
        const std::string id = std::string("rm-fdn-") + c.user + (c.late ? "-late" : "") + std::to_string(c.side) +
                               (c.subscriber ? "" : "-nosub") + "@s";
        cSipContext* ctx = newCall(id, c.side);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        ctx->setSipAppl(&m_headerAppl);
        ctx->setApplicationDialog(&m_dialog);
        ctx->setEpId(2002);
        m_dialog.setRemoteUri(c.user, "127.0.0.2", 5060);
        m_dialog.setRemoteTargetParts(c.user, "127.0.0.2", 5060, "udp");
        const std::string local = "sip:bob@10.0.0.1";
        m_dialog.setLocalUri(local.c_str(), local.size());
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&offer);
        seen();
        sRmRequestFlag flags;
        if (c.late)
            flags.m_bits |= RM_RESV_LATE;
        ASSERT_TRUE(sipRmSendIncomingReserve(ctx, &offer, flags, "test"));
        const sSeen s = seen();
        ASSERT_EQ(s.reserves.size(), 1u);
        EXPECT_EQ(s.reserves[0].m_dn, c.dn);
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        endCall(ctx, id);
    }
}

// The caller's host name that does not resolve gives way to the top Via
// host of the INVITE being reserved (where the caller sent it from); a
// host that is an address, or a call with no INVITE waiting, keeps its own.
TEST_F(cRmInviteTest, AnUnresolvedCallerNameGivesWayToTheInvitesViaHost)
{
    struct sCase
    {
        const char* remoteHost;
        const char* topVia;  // the kept INVITE's top Via line; null: none kept
        const char* host;
        int32_t hostNames;
    };
    const sCase cases[] = {
        {"host.example.1com", "Via: SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK-v1\r\n", "192.0.2.7", 0},
        {"host.example.1com", "Via: SIP / 2.0 / TCP [2001:db8::7]:5070;branch=z9hG4bK-v2\r\n", "2001:db8::7", 0},
        {"host.example.1com", "Via: SIP/2.0/UDP proxy.example.1com;branch=z9hG4bK-v3\r\n", "proxy.example.1com", 1},
        {"host.example.1com", nullptr, "host.example.1com", 1},
        {"127.0.0.2", "Via: SIP/2.0/UDP 192.0.2.7:5060;branch=z9hG4bK-v4\r\n", "127.0.0.2", 0},
    };
    // The kept INVITE lives in the store's overflow blocks.
    if (OvflStrPool == nullptr)
        OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 16);
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.remoteHost) + " / " + (c.topVia != nullptr ? c.topVia : "no INVITE kept"));
        const std::string id = "rm-via-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id, UA_SERVER);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&m_headerAppl);
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", c.remoteHost, 5060);
        m_dialog.setRemoteTargetParts("2002", c.remoteHost, 5060, "udp");
        if (c.topVia != nullptr)
        {
            sSipTxAnswerData answer{};
            const std::string from = "<sip:2002@x>;tag=f1";
            const std::string to = "<sip:2001@10.0.0.1>";
            const std::string text = from + to + c.topVia;
            std::memcpy(answer.text, text.data(), text.size());
            answer.fromLength = static_cast<uint16_t>(from.size());
            answer.toLength = static_cast<uint16_t>(to.size());
            answer.viaLength[0] = static_cast<uint16_t>(std::strlen(c.topVia));
            answer.viaCount = 1;
            std::snprintf(answer.branch, sizeof answer.branch, "%s", "z9hG4bK-v");
            ASSERT_TRUE(m_dialog.m_inviteAnswer.keep(answer));
        }
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&offer);
        seen();
        ASSERT_TRUE(sipRmSendIncomingReserve(ctx, &offer, sRmRequestFlag{}, "test"));
        const sSeen s = seen();
        ASSERT_EQ(s.reserves.size(), 1u);
        ASSERT_EQ(s.reserves[0].endpoints().size(), 1u);
        EXPECT_EQ(s.reserves[0].endpoints()[0].m_host, c.host);
        EXPECT_EQ(s.reserves[0].m_hostNames, c.hostNames);
        m_dialog.m_inviteAnswer.clear();
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        endCall(ctx, id);
    }
}

// A reserve naming the call's own peer takes its parties from the call's
// URI record (the INVITE built from the engine's SETUP) before the dialog,
// and its host in this order: the host the dialog was first given, the
// record's contact host, the dialog's remote host. A call with no dialog
// yet is reserved by its record alone (no location domain); with neither,
// nothing goes.
TEST_F(cRmInviteTest, TheOwnPeersReserveTakesTheUriRecordAndTheDialogsFirstHost)
{
    enum eHow
    {
        kIncoming,      // the caller's leg
        kOutgoingLate,  // the engine side replacing its dummy reservation
        kOutgoing,      // the engine side before its INVITE
    };
    struct sCase
    {
        const char* name;
        eHow how;
        bool dialog;
        const char* firstHost;  // the dialog's first contact host ("" none)
        bool uriRecord;
        bool sent;
        const char* host;
        const char* domain;  // null: none
        const char* dn;
        bool subscriber = true;  // named by a number
    };
    const sCase cases[] = {
        {"first host wins", kIncoming, true, "192.0.2.10", true, true, "192.0.2.10", "site-a", "4004"},
        {"record's contact before the remote host", kIncoming, true, "", true, true, "192.0.2.20", "site-a", "4004"},
        {"dialog alone", kIncoming, true, "", false, true, "127.0.0.2", "site-a", "2002"},
        {"record without a dialog", kIncoming, false, "", true, true, "192.0.2.20", nullptr, "4004"},
        {"neither", kIncoming, false, "", false, false, "", nullptr, ""},
        // No host found at all: the endpoint goes with an empty host, for
        // the manager to decide.
        {"no host of a caller who is no subscriber", kIncoming, false, "", false, true, "", nullptr, "", false},
        {"no host of a late engine side", kOutgoingLate, false, "", false, true, "", nullptr, "", false},
        {"late engine side by the record", kOutgoingLate, true, "", true, true, "192.0.2.20", "site-a", "4004"},
        {"late engine side without a dialog", kOutgoingLate, false, "", true, true, "192.0.2.20", nullptr, "4004"},
        {"engine side names the record's request user", kOutgoing, true, "", true, true, "10.0.0.2", "site-b",
         "5005"},
        {"engine side without a record", kOutgoing, true, "", false, true, "10.0.0.2", "site-b", "3003"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-own-peer-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id, c.how == kIncoming ? UA_SERVER : UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        ctx->setSipAppl(&m_headerAppl);
        std::snprintf(ctx->m_reqUri, sizeof ctx->m_reqUri, "%s", "sip:3003@10.0.0.2:5060");
        m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
        m_dialog.setRemoteTargetParts("2002", "127.0.0.2", 5060, "udp");
        const std::string local = "sip:2002@10.0.0.1";
        m_dialog.setLocalUri(local.c_str(), local.size());
        std::snprintf(m_dialog.m_locationDomain, sizeof m_dialog.m_locationDomain, "%s", "site-a");
        std::snprintf(m_dialog.m_xlaContactHost, sizeof m_dialog.m_xlaContactHost, "%s", c.firstHost);
        ctx->setApplicationDialog(c.dialog ? &m_dialog : nullptr);
        if (c.uriRecord)
        {
            auto* uri = new sTempUriData();
            uri->m_from.m_url.m_user = "4004";
            uri->m_to.m_url.m_user = "4004";
            uri->m_reqUri.m_url.m_user = "5005";
            uri->m_contactCount = 1;
            uri->m_contactInfo[0].m_url.m_host = "192.0.2.20";
            ctx->setTempUriData(uri);
        }
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&offer);
        seen();
        sRmRequestFlag flags;
        if (c.how == kOutgoingLate)
            flags.m_bits |= RM_RESV_LATE;
        const bool sent = c.how == kIncoming ? sipRmSendIncomingReserve(ctx, &offer, flags, "test")
                                             : sipRmSendOutgoingReserve(ctx, &offer, flags, "test");
        EXPECT_EQ(sent, c.sent);
        const sSeen s = seen();
        EXPECT_EQ(s.reserves.size(), c.sent ? 1u : 0u);
        if (c.sent && s.reserves.size() == 1)
        {
            const cReserveResourceRequest& r = s.reserves[0];
            ASSERT_EQ(r.endpoints().size(), 1u);
            EXPECT_EQ(r.endpoints()[0].m_host, c.host);
            EXPECT_EQ(r.endpoints()[0].m_hasLocationDomain, c.domain != nullptr);
            if (c.domain != nullptr)
            {
                EXPECT_EQ(r.endpoints()[0].m_locationDomain, c.domain);
            }
            EXPECT_EQ(r.m_dn, c.dn);
            // A host that is no address is the manager's to resolve.
            EXPECT_EQ(r.m_hostNames, c.host[0] == '\0' ? 1 : 0);
        }
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        delete ctx->getTempUriData();
        ctx->setTempUriData(nullptr);
        m_dialog.m_locationDomain[0] = '\0';
        m_dialog.m_xlaContactHost[0] = '\0';
        endCall(ctx, id);
    }
}

// The engine side's reserve names the called number (the request URI's
// user) only for a subscriber of this switch.
TEST_F(cRmInviteTest, TheEngineSidesReserveNamesTheCalledNumberOfASubscriberOnly)
{
    for (const bool subscriber : {true, false})
    {
        SCOPED_TRACE(subscriber ? "subscriber" : "no subscriber");
        const std::string id = std::string("rm-request-dn-") + (subscriber ? "1" : "0") + "@s";
        m_reserveDn = "?";
        cSipContext* ctx = waitingSetup(id, "a-leg@site-a", [subscriber](cSipContext& c, cUceSetup&) {
            c.m_bits.m_wibSubscriber = subscriber ? 1 : 0;
            std::snprintf(c.m_reqUri, sizeof c.m_reqUri, "%s", "sip:3003@10.0.0.2:5060");
        });
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(m_reserveDn, subscriber ? "3003" : "");
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        ctx->deleteRmSavedData();
        endCall(ctx, id);
    }
}

// Every reserve and update request of an ordinary call (no precedence)
// names the call's engine context in its call id: the context the engine
// gave the call, or on an outgoing leg not told one yet the SETUP's source
// context; none (type 0) while an incoming leg has none.
TEST_F(cRmInviteTest, ReservesAndUpdatesOfAnOrdinaryCallNameItsEngineContext)
{
    const auto contextOf = [](const char* name, int32_t type) {
        sCommonContextId id{};
        std::snprintf(reinterpret_cast<char*>(id.contextName), sizeof id.contextName, "%s", name);
        id.contextType = type;
        return id;
    };
    struct sCase
    {
        const char* name;
        int32_t side;
        sCommonContextId given;  // the context the engine gave the call
        const char* context;     // the one the requests name
        int32_t type;
    };
    const sCase cases[] = {
        {"incoming leg before its SETUP is acknowledged", UA_SERVER, {}, "", 0},
        {"incoming leg once the engine gave it its context", UA_SERVER, contextOf("engine-in-1", 3), "engine-in-1", 3},
        {"outgoing leg", UA_CLIENT, contextOf("engine-out-2", 3), "engine-out-2", 3},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-engine-ctx-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id, c.side);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&m_headerAppl);
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
        m_dialog.setRemoteTargetParts("2002", "127.0.0.2", 5060, "udp");
        ctx->m_destContext = c.given;
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&offer);
        seen();
        if (c.side == UA_SERVER)
        {
            ASSERT_TRUE(sipRmSendIncomingReserve(ctx, &offer, sRmRequestFlag{}, "test"));
        }
        else
        {
            ASSERT_TRUE(sipRmSendOutgoingReserve(ctx, &offer, sRmRequestFlag{}, "test"));
        }
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        ctx->m_rmReservationId = rmIdOf(100);
        ASSERT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, &offer, "test"), eRmUpdateSent);
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
        const sSeen s = seen();
        ASSERT_EQ(s.reserves.size(), 1u);
        ASSERT_EQ(s.updates.size(), 1u);
        EXPECT_FALSE(s.reserves[0].m_precedencePresent);
        EXPECT_FALSE(s.updates[0].m_precedencePresent);
        for (const sRmCallId& named : {s.reserves[0].m_callId, s.updates[0].m_callId})
        {
            EXPECT_STREQ(named.m_name, c.context);
            EXPECT_EQ(named.m_type, c.type);
        }
        endCall(ctx, id);
    }

    // The outgoing leg not told its context yet takes the SETUP's.
    const std::string id = "rm-engine-ctx-setup@s";
    cSipContext* ctx = waitingSetup(id, "a-leg@site-a", [&](cSipContext& leg, cUceSetup& setup) {
        leg.m_destContext = sCommonContextId{};
        setup.m_sourceContext = contextOf("engine-setup-3", 3);
    });
    ASSERT_NE(ctx, nullptr);
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
    ctx->deleteRmSavedData();
    endCall(ctx, id);
    EXPECT_STREQ(m_reserveContext.m_name, "engine-setup-3");
    EXPECT_EQ(m_reserveContext.m_type, 3);
}

// The engine's SETUP waits for the outgoing leg's reservation; the answer
// decides: reserved, the INVITE goes with the reservation (or the contact
// list) kept; refused, the engine gets the release and the call ends (or
// stays for the engine's reroute); an error answer lets the INVITE go
// unmetered.
TEST_F(cRmInviteTest, OutgoingReserveAnswerDecidesTheInvite)
{
    struct sCase
    {
        const char* name;
        std::initializer_list<int32_t> codes;
        bool invite;          // the INVITE goes
        bool released;        // the engine got a RELEASE
        bool gone;            // the call ended at once
        uint64_t reservation; // the call's reservation afterwards
        std::size_t contacts; // contact reservations kept
        bool metered;
        bool failOpen;
    };
    const sCase cases[] = {
        {"reserved", {eRmOk}, true, false, false, 100, 0, true, false},
        {"two contacts", {eRmOk, eRmOk}, true, false, false, 0, 2, true, false},
        {"no room", {eRmInsufficientResources}, false, true, true, 0, 0, false, false},
        {"overloaded", {eRmOverloaded}, false, true, true, 0, 0, false, false},
        {"codec refused", {eRmNoAllowedCodec}, false, true, false, 0, 0, false, false},
        {"manager error", {eRmFailure}, true, false, false, 0, 0, false, true},
        {"o-line of another call", {eRmNoReservation}, true, false, false, 0, 0, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-out-") + c.name + "@s";
        m_headerAppl.m_out.clear();
        cSipContext* ctx = waitingSetup(id);
        ASSERT_NE(ctx, nullptr);
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        auto bytes = answer(*ctx, c.codes);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        const sSeen s = seen();
        EXPECT_EQ(inviteSent(), c.invite);
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, c.failOpen ? 1u : 0u);
        const bool release = std::find(s.engine.begin(), s.engine.end(), UCE_MSGTYPE_RELEASE) != s.engine.end();
        EXPECT_EQ(release, c.released);
        EXPECT_TRUE(s.releases.empty());
        if (c.gone)
        {
            EXPECT_FALSE(inUse(id));
            continue;
        }
        ASSERT_TRUE(inUse(id));
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.reservation);
        EXPECT_EQ(ctx->getRmContactList() != nullptr ? ctx->getRmContactList()->size() : 0u, c.contacts);
        EXPECT_EQ(ctx->isRmActiveInCall(), c.metered);
        EXPECT_EQ(sipRmCallIdentityOf(*ctx), "a-leg@site-a");
        if (c.invite)
        {
            EXPECT_EQ(ctx->getCallState(), eCalling);
        }
        endCall(ctx, id);
    }
}

// The manager's refusal for want of room of a subscriber's outgoing leg,
// whose called contact the translation data marks suspended and
// reroutable: the release asks the engine to reroute to another contact of
// the subscriber (indication 5, the cause of status 504) and reports the
// refusal; without rerouting, or a contact that may not reroute, the release
// is a plain one.
TEST_F(cRmInviteTest, ARefusalForRoomReroutesASuspendedSubscriberContactAsTheAnswerSays)
{
    constexpr int32_t kCalled = 3117;
    // The subscriber and the number its calls go to.
    XLA::Endpoint ep;
    ep.m_epId = kCalled;
    XLA::Alias number;
    std::strcpy(number.m_text, "3117");
    ep.m_aliases.add(number);
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    struct
    {
        const char* name;
        bool reroutingOn;
        uint32_t contactAttrs;
        int32_t indication;
        int32_t cause;
    } const cases[] = {
        {"suspended contact that reroutes", true, XLA::XLA_CONTACT_ATTR_SUSPENDED | XLA::XLA_CONTACT_ATTR_REROUTABLE, 5,
         102},
        {"subscriber rerouting off", false, XLA::XLA_CONTACT_ATTR_SUSPENDED | XLA::XLA_CONTACT_ATTR_REROUTABLE, 0, 0},
        {"suspended contact that may not reroute", true, XLA::XLA_CONTACT_ATTR_SUSPENDED, 0, 0},
    };
    const bool savedRerouting = sipControl.m_start.reroutingSubscriberEnabled;
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t binding = kCalled * 10 + n;
        XLA::XlaContact contact;
        contact.m_bindingId = binding;
        std::strcpy(contact.m_host, "10.0.0.31");
        std::strcpy(contact.m_contactUri, "sip:b@10.0.0.31");
        contact.m_port = 5060;
        contact.m_contactAttrs = c.contactAttrs;
        ASSERT_EQ(XLA::xlaProvisionContact(kCalled, contact), 0);
        sipControl.m_start.reroutingSubscriberEnabled = c.reroutingOn;
        const std::string id = "rm-subs-reroute" + std::to_string(n++) + "@s";
        cSipContext* ctx = waitingSetup(id, "a-leg@site-a", [](cSipContext& call, cUceSetup&) {
            call.setEpId(kCalled);
            call.m_bits.m_wibSubscriber = 1;
            // The call's URI record names the subscriber's number, as the
            // SETUP's client-side preparation writes it (the call's
            // clean-up frees it).
            auto* uri = new sTempUriData;
            uri->m_reqUri.m_url.m_user = "3117";
            call.setTempUriData(uri);
        });
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmInsufficientResources});
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        const sSeen s = seen();
        ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), s.engineBodies[0].data(),
                    std::min(s.engineBodies[0].size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, c.indication);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE), c.indication != 0);
        EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL));
        if (c.indication != 0)
        {
            EXPECT_EQ(rel->m_causeValue, c.cause);
            EXPECT_EQ(rel->m_sipResponseCode, 504);
        }
        if (inUse(id))
            endCall(ctx, id);
        XLA::xlaRemoveContact(binding);
    }
    sipControl.m_start.reroutingSubscriberEnabled = savedRerouting;
    XLA::xlaRemoveEndpoint(kCalled);
}

// The basic call application names the far end of its outgoing reserve by
// the contacts the engine's SETUP resolves to: the SETUP the reservation
// step keeps, resolved for the called endpoint, one endpoint per contact
// in the order of resolution, a contact without location domain without
// one.
TEST_F(cRmInviteTest, TheBasicCallsReserveNamesEveryContactTheSetupResolvesTo)
{
    constexpr int32_t kCalled = 3115;
    XLA::Endpoint ep;
    ep.m_epId = kCalled;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    const char* hosts[] = {"10.0.0.21", "10.0.0.22", "10.0.0.23"};
    for (int i = 0; i < 3; ++i)
    {
        XLA::XlaContact c;
        c.m_bindingId = 3115 * 10 + i;
        std::strcpy(c.m_host, hosts[i]);
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:b@%s", hosts[i]);
        c.m_port = 5060;
        if (i == 1)
            std::strcpy(c.m_locationDomain, "site-c");
        ASSERT_EQ(XLA::xlaProvisionContact(kCalled, c), 0);
    }
    const std::string id = "rm-basic-contacts@s";
    cSipContext* ctx = newCall(id, UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    cSipCallAppl appl;
    appl.setCallContext(ctx);
    ctx->setSipAppl(&appl);
    auto setup = std::make_unique<cUceSetup>();
    setup->m_callSide = 1;
    setup->m_endPointId = kCalled;
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    std::snprintf(setup->m_bwCallIdentity, sizeof setup->m_bwCallIdentity, "%s", "a-leg@site-a");
    auto offer = std::make_unique<cSdpNegotiator>();
    offer->clear();
    ASSERT_EQ(offer->sdpParse(kOffer, 0), 0);
    std::memcpy(static_cast<void*>(&setup->m_sdpNegotiator), offer.get(), sizeof(cSdpNegotiator));
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(setup->sendLength()), setup.get()};
    EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUP, &msg), 0);
    EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial) | eCallingRmBlocked);
    const sSeen s = seen();
    ASSERT_EQ(s.reserves.size(), 1u);
    const cReserveResourceRequest& r = s.reserves[0];
    EXPECT_EQ(r.m_leg, eRmOutgoing);
    ASSERT_EQ(r.endpoints().size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(hosts[i]);
        EXPECT_EQ(r.endpoints()[i].m_host, hosts[i]);
        EXPECT_EQ(r.endpoints()[i].m_hasLocationDomain, i == 1);
    }
    EXPECT_EQ(r.endpoints()[1].m_locationDomain, "site-c");
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
    ctx->deleteRmSavedData();
    // The clean-up frees the call's application: this one lives here.
    ctx->setSipAppl(&m_headerAppl);
    endCall(ctx, id);
}

// An emergency SETUP's reservation carries the emergency mark; with
// emergency call pre-emption on, a call whose network domain reads
// "EMERGENCY" (an empty one too) is reserved without it, as its bandwidth
// comes by pre-emption.
TEST_F(cRmInviteTest, EmergencyMarkOfAnOutgoingReserve)
{
    // How the SETUP says it is an emergency call.
    enum eIndication
    {
        kNone,
        kCategory,  // calling-party category 224
        kBitwise,   // the emergency-call bit of the bit-wise data
        kNg911,     // an NG911 call
        kMark,      // the emergency mark of the second extension map
    };
    struct sCase
    {
        const char* name;
        eIndication indication;
        bool preemption;
        const char* domain;
        bool marked;
    };
    const sCase cases[] = {
        {"ordinary call", kNone, true, "EMERGENCY", false},
        {"emergency call", kCategory, false, "EMERGENCY", true},
        {"emergency bit of the bit-wise data", kBitwise, false, "EMERGENCY", true},
        {"NG911 call", kNg911, false, "EMERGENCY", true},
        {"emergency mark of the second extension map", kMark, false, "EMERGENCY", true},
        {"pre-emption, emergency mark, another domain", kMark, true, "uc", true},
        {"pre-emption, domain EMERGENCY", kCategory, true, "EMERGENCY", false},
        {"pre-emption, NG911 call, domain EMERGENCY", kNg911, true, "EMERGENCY", false},
        {"pre-emption, no domain", kCategory, true, "", false},
        {"pre-emption, domain EMER", kCategory, true, "EMER", false},
        {"pre-emption, another domain", kCategory, true, "uc", true},
        {"pre-emption, NG911 call, another domain", kNg911, true, "uc", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-emerg-") + c.name + "@s";
        sipCmnControl.m_ecpFeature = c.preemption;
        m_reserveFlags = 0xFF;
        cSipContext* ctx = waitingSetup(id, "a-leg@site-a", [&c](cSipContext& call, cUceSetup& setup) {
            std::snprintf(call.m_rPriority.m_networkDomain, sizeof call.m_rPriority.m_networkDomain, "%s", c.domain);
            switch (c.indication)
            {
            case kNone: break;
            case kCategory: setup.m_callingPartyCategory = 224; break;
            case kBitwise:
                setup.m_setupOptionBits |= UCE_SETUP_BITS_EMERGENCY_CALL;
                setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
                break;
            case kNg911: setParam(setup, UCE_MSGPARAM_EXT3_NG911_CALL); break;
            case kMark: setParam(setup, UCE_MSGPARAM_EXT2_REROUTE_CONTACT); break;
            }
        });
        sipCmnControl.m_ecpFeature = false;
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ((m_reserveFlags & RM_RESV_EMERGENCY) != 0, c.marked);
        endCall(ctx, id);
    }
}

// A reserve request's first line says whether its step gave an SDP of its
// own; one that gave none is reserved with the SDP the call holds for the
// leg (the network side's for the incoming leg, the engine side's for the
// outgoing one) and still says false. Every reserve request, of either
// leg, looks for a keyset takeover's dialog and says what it found (none
// for a call of no keyset line).
TEST_F(cRmInviteTest, AReserveRequestNamesTheGivenSdpAndTheTakeoverDialog)
{
    struct sCase
    {
        const char* name;
        eRmRequestLeg leg;
        bool given;
    };
    const sCase cases[] = {
        {"incoming leg, SDP given", eRmIncoming, true},
        {"incoming leg, the call's network SDP", eRmIncoming, false},
        {"outgoing leg, SDP given", eRmOutgoing, true},
        {"outgoing leg, the call's engine-side SDP", eRmOutgoing, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-sdp-given-" + std::to_string(++n) + "@s";
        cSipContext* ctx = newCall(id, UA_SERVER);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&m_headerAppl);
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
        m_dialog.setRemoteTargetParts("2002", "127.0.0.2", 5060, "udp");
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&offer);
        ctx->sipUpdateUceSideSdp(&offer);
        seen();
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-sdp-given-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL);
        const cSdpNegotiator* step = c.given ? &offer : nullptr;
        if (c.leg == eRmIncoming)
            sipRmSendIncomingReserve(ctx, step, sRmRequestFlag{}, "givenTest");
        else
            sipRmSendOutgoingReserve(ctx, step, sRmRequestFlag{}, "givenTest");
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        const std::string line =
            std::string("] sipRmReserveRequest called from: givenTest. sdpPresent: ") + (c.given ? "true" : "false") + "\n";
        EXPECT_NE(trace.find(line), std::string::npos) << trace;
        char takeover[96];
        std::snprintf(takeover, sizeof takeover, "] getKeysetReplacesDialog: dialog %x context %x LineApp %x\n", 0u,
                      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(ctx)), 0u);
        EXPECT_NE(trace.find(takeover), std::string::npos) << trace;
        // The source id is the call's combination index, traced as it is
        // built, and the request's send line names the call.
        const std::string index = std::to_string(ctx->getIndex());
        EXPECT_NE(trace.find("] sipBuildRmComboIndex: index=" + index + ", callId=" + id + ", callIdHash="),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find("] Sending Resource Reserve Request: call-Id=" + id + ", ctxIndex=" + index + "\n"),
                  std::string::npos)
            << trace;
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        seen();
        endCall(ctx, id);
    }
}

// An endpoint whose translation data exempt it from the manager's codec
// restrictions has every reserve request of its call say so (the
// engine-side SETUP's, the caller's, a late one), whatever the step's own
// flags; any other endpoint's requests never do.
TEST_F(cRmInviteTest, TheEndpointsCodecRestrictionExemptionGoesInEveryReserve)
{
    enum eRequest
    {
        kEngineSetup,   // the engine's SETUP, outgoing leg
        kCallersOffer,  // the caller's INVITE, incoming leg
        kLate,          // a late reservation of the incoming leg
    };
    struct sCase
    {
        const char* name;
        eRequest request;
        bool exempt;  // the endpoint attribute in the translation reply
        uint8_t stepFlags;
    };
    const sCase cases[] = {
        {"engine setup, exempt endpoint", kEngineSetup, true, 0},
        {"engine setup, ordinary endpoint", kEngineSetup, false, 0},
        {"caller's offer, exempt endpoint", kCallersOffer, true, 0},
        {"caller's offer, ordinary endpoint, step asks for it", kCallersOffer, false,
         RM_RESV_OVERRIDE_CODEC_RESTRICTION},
        {"late reservation, exempt endpoint", kLate, true, RM_RESV_LATE},
        {"late reservation, ordinary endpoint", kLate, false, RM_RESV_LATE},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-codec-exempt-" + std::to_string(++n) + "@s";
        XLA::XlaEpInfoReplyMsg reply{};
        if (c.exempt)
            reply.m_attributes3 |= SIP_EP_ATTR3_OVERRIDE_CODEC_RESTRICTIONS;
        uint8_t sent = 0;
        cSipContext* ctx = nullptr;
        if (c.request == kEngineSetup)
        {
            m_reserveFlags = 0xFF;
            ctx = waitingSetup(id, "a-leg@site-a",
                               [&reply](cSipContext& call, cUceSetup&) { call.setXlaEndpointAttributes(reply); });
            ASSERT_NE(ctx, nullptr);
            sent = m_reserveFlags;
        }
        else
        {
            ctx = newCall(id, UA_SERVER);
            ASSERT_NE(ctx, nullptr);
            ctx->setXlaEndpointAttributes(reply);
            ctx->setSipAppl(&m_headerAppl);
            ctx->setApplicationDialog(&m_dialog);
            m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
            m_dialog.setRemoteTargetParts("2002", "127.0.0.2", 5060, "udp");
            const std::string local = "sip:bob@10.0.0.1";
            m_dialog.setLocalUri(local.c_str(), local.size());
            cSdpNegotiator offer;
            offer.clear();
            ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
            ctx->sipUpdateNetworkSideSdp(&offer);
            seen();
            sRmRequestFlag flags;
            flags.m_bits = c.stepFlags;
            ASSERT_TRUE(sipRmSendIncomingReserve(ctx, &offer, flags, "test"));
            const sSeen s = seen();
            ASSERT_EQ(s.reserves.size(), 1u);
            sent = s.reserves[0].m_flags;
            ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        }
        EXPECT_EQ((sent & RM_RESV_OVERRIDE_CODEC_RESTRICTION) != 0, c.exempt);
        EXPECT_EQ((sent & RM_RESV_LATE) != 0, c.request == kLate);
        endCall(ctx, id);
    }
}

// An outgoing leg whose SETUP's reserve answer could not be read goes on
// without a reservation; its 200 OK reserves the answered session late and
// the ANSWER waits for the reserve answer: granted, it goes to the engine
// and the reservation is the call's; refused, the engine gets a release
// instead; no answer in time, it goes unmetered.
TEST_F(cRmInviteTest, AnUnreservedOutgoingLegsAnswerWaitsForItsLateReservation)
{
    enum eOutcome
    {
        kGranted,
        kRefused,
        kTimeout,
    };
    struct sCase
    {
        const char* name;
        eOutcome outcome;
        int32_t engine;  // what the engine gets once the answer is known
        uint64_t reservation;
        int32_t state;
    } const cases[] = {
        {"granted", kGranted, UCE_MSGTYPE_ANSWER, 100, eCompleted},
        {"refused", kRefused, UCE_MSGTYPE_RELEASE, 0, -1},
        {"no answer in time", kTimeout, UCE_MSGTYPE_ANSWER, 0, eCompleted},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_headerAppl.m_out.clear();
        const std::string id = std::string("rm-late-") + c.name + "@s";
        cSipContext* ctx = waitingSetup(id);
        ASSERT_NE(ctx, nullptr);
        unsigned char junk[3] = {1, 2, 3};
        VytComMsg_t unreadable{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof junk), junk};
        EXPECT_EQ(run(ctx, SIP_RM_RESERVE_RESPONSE, &unreadable), 0);
        ASSERT_TRUE(inviteSent());
        ASSERT_EQ(ctx->getCallState(), eCalling);
        ASSERT_TRUE(ctx->isRmActiveInCall());
        ASSERT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        seen();
        // The 200 OK's dialog and answer, as its step records them.
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "127.0.0.3", 5060);
        ASSERT_TRUE(m_dialog.setRemoteTarget("<sip:2002@127.0.0.3:5060>"));
        cSdpNegotiator answered;
        answered.clear();
        ASSERT_EQ(answered.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&answered);

        auto answerMsg = std::make_unique<cUceAnswer>();
        EXPECT_EQ(sipResponse200OKRmInterface(ctx, nullptr, true, "test", answerMsg.get()), 0);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eCalling) | eRmBlocked);
        sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "no ANSWER before the reserve answer";
        ASSERT_EQ(s.reserves.size(), 1u);
        EXPECT_EQ(s.reserves[0].m_leg, eRmIncoming);
        EXPECT_NE(s.reserves[0].m_flags & RM_RESV_LATE, 0);

        auto bytes = answer(*ctx, {c.outcome == kGranted ? eRmOk : eRmInsufficientResources});
        if (c.outcome == kTimeout)
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
        }
        else
        {
            EXPECT_EQ(runAnswer(ctx, bytes), 0);
        }
        s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{c.engine});
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        if (!inUse(id))
        {
            EXPECT_LT(c.state, 0) << "only a refused call ends here";
            continue;
        }
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.reservation);
        if (c.state >= 0)
        {
            EXPECT_EQ(ctx->getCallState(), c.state);
        }
        endCall(ctx, id);
    }
}

namespace
{
constexpr const char* kFarEndSdp = "v=0\r\no=- 8 1 IN IP4 127.0.0.3\r\ns=-\r\nc=IN IP4 127.0.0.3\r\nt=0 0\r\n"
                                   "m=audio 5004 RTP/AVP 0\r\n";

// An outgoing leg without a reservation (its SETUP's reserve answer could
// not be read) whose far end alerts with SDP.
class cRmProvisionalTest : public cRmInviteTest
{
protected:
    // The call in Calling, metered, with no reservation and no contact
    // list: its SETUP's reserve answer could not be read (or, accepted,
    // reserved nothing); its dialog names the far end.
    cSipContext* unreservedLeg(const std::string& callId, bool acceptedEmpty = false)
    {
        m_headerAppl.m_out.clear();
        cSipContext* ctx = waitingSetup(callId);
        if (ctx == nullptr)
            return nullptr;
        unsigned char junk[3] = {1, 2, 3};
        VytComMsg_t unreadable{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof junk), junk};
        auto empty = answer(*ctx, {});
        if (acceptedEmpty)
            EXPECT_EQ(runAnswer(ctx, empty), 0);
        else
            EXPECT_EQ(run(ctx, SIP_RM_RESERVE_RESPONSE, &unreadable), 0);
        EXPECT_EQ(ctx->getCallState(), eCalling);
        EXPECT_TRUE(ctx->isRmActiveInCall());
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        EXPECT_EQ(ctx->getRmContactList(), nullptr);
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "127.0.0.3", 5060);
        EXPECT_TRUE(m_dialog.setRemoteTarget("<sip:2002@127.0.0.3:5060>"));
        seen();
        m_headerAppl.m_out.clear();
        return ctx;
    }
    // The call in Calling with reservation 100 of its outgoing leg; its
    // dialog is the fixture's.
    cSipContext* reservedLeg(const std::string& callId)
    {
        m_headerAppl.m_out.clear();
        cSipContext* ctx = waitingSetup(callId);
        if (ctx == nullptr)
            return nullptr;
        auto granted = answer(*ctx, {eRmOk});
        EXPECT_EQ(runAnswer(ctx, granted), 0);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
        ctx->setApplicationDialog(&m_dialog);
        seen();
        m_headerAppl.m_out.clear();
        return ctx;
    }
    // The call's 183 with SDP, after a 180 without, waits in Call-Proceeding
    // - RM-Blocked: for its update (reserved) or its late reservation.
    cSipContext* progressWaiting(const std::string& callId, bool reserved)
    {
        cSipContext* ctx = reserved ? reservedLeg(callId) : unreservedLeg(callId);
        if (ctx == nullptr)
            return nullptr;
        auto ringing = farEndResponse(callId, 180);
        EXPECT_EQ(deliver(ctx, SIP_MSG_RINGING, ringing.get()), 0);
        auto progress = farEndResponse(callId, 183, kFarEndSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, progress.get()), 0);
        EXPECT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked));
        seen();
        return ctx;
    }
    // Whether the application was asked to cancel the INVITE.
    bool cancelled() const
    {
        for (const sApplOut& o : m_headerAppl.m_out)
            if (o.event == UCE_APPL_RELEASE_CANCEL || o.method == "CANCEL")
                return true;
        return false;
    }
    // The requests the application was asked to send, in order.
    std::vector<std::string> requestsSent() const
    {
        std::vector<std::string> out;
        for (const sApplOut& o : m_headerAppl.m_out)
            if (o.event == cSipEvent::eSendRequest || o.event == cSipEvent::eSendRequestAck)
                out.push_back(o.method);
            else if (o.event == UCE_APPL_RELEASE_CANCEL)
                out.push_back("CANCEL");
        return out;
    }
    // The far end of an unreserved leg answers (after a 180 without SDP
    // when ringing): the 200 OK waits for its late reservation. offer: the
    // 200 OK brings the offer (the INVITE had none), its ACK waits for the
    // engine's answer.
    cSipContext* answerWaiting(const std::string& callId, bool ringing, bool offer)
    {
        cSipContext* ctx = unreservedLeg(callId);
        if (ctx == nullptr)
            return nullptr;
        if (ringing)
        {
            auto ring = farEndResponse(callId, 180);
            EXPECT_EQ(deliver(ctx, SIP_MSG_RINGING, ring.get()), 0);
            EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        }
        if (offer)
        {
            ctx->m_bits.m_offerAnswerState = 0;
            ctx->m_bits.m_offerExpected = 1;
        }
        seen();
        m_headerAppl.m_out.clear();
        auto ok = farEndResponse(callId, 200, kFarEndSdp);
        deliver(ctx, SIP_MSG_200OK, ok.get());
        EXPECT_EQ(ctx->getCallState(), sipState(ringing ? eCallProceeding : eCalling, eRmBlocked));
        EXPECT_TRUE(sipRmAnswerKept(ctx));
        EXPECT_EQ(ctx->m_bits.m_delayedMediaStream, offer ? 1u : 0u);
        const sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "no ANSWER before the reserve answer";
        EXPECT_EQ(s.reserves.size(), 1u);
        return ctx;
    }
    // The manager's offer of one call to pre-empt (victim's, or an unknown
    // one) for ctx's reservation.
    // preempting: the reservation the pre-emption is made for (0 none).
    static std::vector<unsigned char> preemptionOffer(const cSipContext& ctx, const cSipContext& victim, bool known,
                                                      int32_t asac = 1, int64_t preempting = 77)
    {
        cReserveResourceResponse a;
        a.m_sourceId = sipRmComboIndexOf(ctx);
        a.m_asacFlag = asac;
        a.m_precedencePresent = true;
        a.m_responseCode = eRmPreemptableCalls;
        cEndPointReservation e;
        e.setEpAddr("127.0.0.3");
        e.m_responseCode = eRmPreemptableCalls;
        a.addReservation(e);
        sRmPreemptedCall offered;
        std::memcpy(offered.m_callId.m_name, known ? "victim-ctx" : "nobody", known ? 11 : 7);
        offered.m_callId.m_type = 3;
        offered.m_sourceId = victim.getIndex();
        a.m_preemption.m_calls.push_back(offered);
        a.m_preemption.m_preemptingReservation = preempting;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        EXPECT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        return bytes;
    }
    cSipContext* victim(const std::string& callId)
    {
        cSipContext* v = newCall(callId);
        if (v != nullptr)
        {
            std::memcpy(v->m_destContext.contextName, "victim-ctx", 11);
            v->m_destContext.contextType = 3;
        }
        return v;
    }
};
} // namespace

// A 180 in Calling or a 183 in Call-Proceeding with SDP on an unreserved
// outgoing leg reserves the far end's session late: the engine message the
// response made (ADDRCOMPL with the new-SDP mark, or PROGRESS of a 183)
// waits, kept, in the blocked state. Granted, it goes to the engine and
// the reservation is the call's; refused, the INVITE is cancelled and the
// engine released with the refusal's status; a manager error or no answer
// in time, it goes unmetered (counted).
TEST_F(cRmProvisionalTest, AnUnreservedLegsRingingWaitsForItsLateReservation)
{
    constexpr int32_t kNoAnswer = -1;
    struct sCase
    {
        const char* name;
        int code;         // of the provisional response with SDP
        int32_t answer;   // the reserve answer's code, or none in time
        int32_t engine;   // what the engine gets once the answer is known
        int status;       // of that RELEASE
        int32_t state;    // afterwards
        bool metered;
        bool failOpen;
        bool acceptedEmpty = false;  // the SETUP's answer reserved nothing
    } const cases[] = {
        {"180 granted", 180, eRmOk, UCE_MSGTYPE_ADDRCOMPL, 0, eCallProceeding, true, false},
        {"180 no room", 180, eRmInsufficientResources, UCE_MSGTYPE_RELEASE, 606, eTerminating, false, false},
        {"180 codec refused", 180, eRmNoAllowedCodec, UCE_MSGTYPE_RELEASE, 488, eTerminating, false, false},
        {"180 manager error", 180, eRmFailure, UCE_MSGTYPE_ADDRCOMPL, 0, eCallProceeding, false, true},
        {"180 no answer in time", 180, kNoAnswer, UCE_MSGTYPE_ADDRCOMPL, 0, eCallProceeding, false, true},
        {"180 after a SETUP answer that reserved nothing", 180, eRmOk, UCE_MSGTYPE_ADDRCOMPL, 0, eCallProceeding,
         true, false, true},
        {"183 granted", 183, eRmOk, UCE_MSGTYPE_PROGRESS, 0, eCallProceeding, true, false},
        {"183 no room", 183, eRmInsufficientResources, UCE_MSGTYPE_RELEASE, 606, eTerminating, false, false},
        {"183 codec refused", 183, eRmNoAllowedCodec, UCE_MSGTYPE_RELEASE, 488, eTerminating, false, false},
        {"183 manager error", 183, eRmFailure, UCE_MSGTYPE_PROGRESS, 0, eCallProceeding, false, true},
        {"183 no answer in time", 183, kNoAnswer, UCE_MSGTYPE_PROGRESS, 0, eCallProceeding, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-ring-") + c.name + "@s";
        cSipContext* ctx = unreservedLeg(id, c.acceptedEmpty);
        ASSERT_NE(ctx, nullptr);
        int32_t blocked = sipState(eCalling, eRmBlocked);
        eSipMsgId event = SIP_MSG_RINGING;
        if (c.code == 183)
        {
            // The far end rang without SDP first: its ADDRCOMPL went at once.
            auto ringing = farEndResponse(id, 180);
            ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, ringing.get()), 0);
            ASSERT_EQ(ctx->getCallState(), eCallProceeding);
            ASSERT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_ADDRCOMPL});
            blocked = sipState(eCallProceeding, eRmBlocked);
            event = SIP_MSG_SESSIONPROGRESS;
        }
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        auto response = farEndResponse(id, c.code, kFarEndSdp);
        EXPECT_EQ(deliver(ctx, event, response.get()), 0);
        EXPECT_EQ(ctx->getCallState(), blocked);
        ASSERT_FALSE(ctx->isRmSavedDataEqNull());
        EXPECT_NE(ctx->getRmSavedData()->getRingingData(), nullptr);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "nothing to the engine before the reserve answer";
        ASSERT_EQ(s.reserves.size(), 1u);
        const cReserveResourceRequest& r = s.reserves[0];
        EXPECT_EQ(r.m_leg, eRmIncoming);
        EXPECT_NE(r.m_flags & RM_RESV_LATE, 0);
        EXPECT_EQ(r.m_callIdentity, "a-leg@site-a");
        ASSERT_EQ(r.endpoints().size(), 1u);
        EXPECT_EQ(r.endpoints()[0].m_host, "127.0.0.3");
        ASSERT_NE(r.getSdp(), nullptr);
        {
            char* line = nullptr;
            int length = 0;
            r.getSdp()->getOLine(line, length);
            EXPECT_NE(std::string(line != nullptr ? line : "").find("127.0.0.3"), std::string::npos);
            delete[] line;
        }

        if (c.answer == kNoAnswer)
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
        }
        else
        {
            auto bytes = answer(*ctx, {c.answer});
            EXPECT_EQ(runAnswer(ctx, bytes), 0);
        }
        s = seen();
        ASSERT_EQ(s.engine, std::vector<int32_t>{c.engine});
        const std::string& body = s.engineBodies[0];
        if (c.engine == UCE_MSGTYPE_ADDRCOMPL)
        {
            ASSERT_GE(body.size(), cUceAddrCompl::kFixedLength);
            auto acm = std::make_unique<cUceAddrCompl>();
            std::memcpy(static_cast<void*>(acm.get()), body.data(), cUceAddrCompl::kFixedLength);
            EXPECT_TRUE(hasParam(*acm, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED));
        }
        if (c.engine == UCE_MSGTYPE_PROGRESS)
        {
            ASSERT_GE(body.size(), cUceProgress::kFixedLength);
            auto progress = std::make_unique<cUceProgress>();
            std::memcpy(static_cast<void*>(progress.get()), body.data(), cUceProgress::kFixedLength);
            EXPECT_EQ(progress->m_eventType, getUceAlertType(SIP_MSG_SESSIONPROGRESS));
        }
        if (c.engine == UCE_MSGTYPE_RELEASE)
        {
            ASSERT_GE(body.size(), cUceRelease::kFixedLength);
            auto rel = std::make_unique<cUceRelease>();
            std::memcpy(static_cast<void*>(rel.get()), body.data(), cUceRelease::kFixedLength);
            EXPECT_EQ(rel->m_sipResponseCode, c.status);
        }
        EXPECT_EQ(cancelled(), c.engine == UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, c.failOpen ? 1u : 0u);
        EXPECT_TRUE(s.releases.empty());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->isRmActiveInCall(), c.metered);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.answer == eRmOk ? 100u : 0u);
        endCall(ctx, id);
    }
}

// The engine gives up while the ringing waits for its late reservation:
// the INVITE is cancelled as in the state's ordinary release, and the call
// waits for the manager no more (record and timer gone); the answer that
// still comes after the call ended is released in the call's name.
TEST_F(cRmProvisionalTest, AnEngineReleaseWhileTheRingingWaitsEndsTheWait)
{
    for (const int code : {180, 183})
    {
        SCOPED_TRACE(code);
        const std::string id = "rm-ring-release-" + std::to_string(code) + "@s";
        cSipContext* ctx = unreservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        if (code == 183)
        {
            auto ringing = farEndResponse(id, 180);
            ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, ringing.get()), 0);
            seen();
        }
        auto response = farEndResponse(id, code, kFarEndSdp);
        ASSERT_EQ(deliver(ctx, code == 180 ? SIP_MSG_RINGING : SIP_MSG_SESSIONPROGRESS, response.get()), 0);
        ASSERT_NE(ctx->getCallState() & eRmBlocked, 0);
        auto bytes = answer(*ctx, {eRmOk});
        seen();

        EXPECT_EQ(runEngineRelease(ctx), 0);
        EXPECT_TRUE(cancelled());
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        const sSeen s = seen();
        EXPECT_EQ(std::count(s.engine.begin(), s.engine.end(), UCE_MSGTYPE_ADDRCOMPL), 0);
        EXPECT_EQ(std::count(s.engine.begin(), s.engine.end(), UCE_MSGTYPE_PROGRESS), 0);
        endCall(ctx, id);
        expectLateAnswerReleasedInTheCallsName(bytes);
    }
}

// The far end refuses the call while its ringing waits for the late
// reservation: the call is released by the ordinary road; the reserve
// answer, whether it comes while the call is still being released or after
// it ended, gives its reservation back in the call's name.
TEST_F(cRmProvisionalTest, AFarEndRefusalWhileTheRingingWaitsGivesTheReservationBack)
{
    for (const bool ended : {false, true})
    {
        SCOPED_TRACE(ended ? "answer after the call ended" : "answer while the call is released");
        const std::string id = std::string("rm-ring-refused-") + (ended ? "ended" : "releasing") + "@s";
        cSipContext* ctx = progressWaiting(id, false);
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmOk});

        auto busy = farEndResponse(id, 486);
        deliver(ctx, SIP_MSG_ERROR, busy.get());
        const sSeen released = seen();
        EXPECT_NE(std::count(released.engine.begin(), released.engine.end(), UCE_MSGTYPE_RELEASE), 0);
        if (ended)
        {
            endCall(ctx, id);
            expectLateAnswerReleasedInTheCallsName(bytes);
            continue;
        }
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        const sSeen s = seen();
        EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}});
        EXPECT_TRUE(s.engine.empty());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        endCall(ctx, id);
    }
}

// A reserved outgoing leg: a 180 with SDP in Calling updates the
// reservation without waiting (its ADDRCOMPL goes at once); a 183 with SDP
// in Call-Proceeding waits, its PROGRESS kept in the update record, for the
// update answer: granted it goes to the engine, as when refused (the SDP
// answers this leg's offer: accepted media are not refused) and when no
// answer comes in time (counted).
TEST_F(cRmProvisionalTest, ARingingLegsProgressWaitsForItsUpdate)
{
    {
        const std::string id = "rm-ring-upd-180@s";
        cSipContext* ctx = reservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        auto response = farEndResponse(id, 180, kFarEndSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_RINGING, response.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        const sSeen s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_ADDRCOMPL});
        ASSERT_EQ(s.updates.size(), 1u);
        EXPECT_EQ(s.updates[0].m_reservationId.m_word[0], 100u);
        endCall(ctx, id);
    }
    constexpr int32_t kNoAnswer = -1;
    struct sCase
    {
        const char* name;
        int32_t answer;
        int32_t engine;
        int status;
        int32_t state;
        bool metered;
        bool failOpen;
    } const cases[] = {
        {"granted", eRmOk, UCE_MSGTYPE_PROGRESS, 0, eCallProceeding, true, false},
        // The 183 answers this leg's offer: an answer is never refused.
        {"no room", eRmInsufficientResources, UCE_MSGTYPE_PROGRESS, 0, eCallProceeding, true, false},
        // As the other update time-outs: counted, the call goes on
        // without bandwidth management.
        {"no answer in time", kNoAnswer, UCE_MSGTYPE_PROGRESS, 0, eCallProceeding, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-ring-upd-") + c.name + "@s";
        cSipContext* ctx = reservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        auto ringing = farEndResponse(id, 180);
        ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, ringing.get()), 0);
        ASSERT_EQ(ctx->getCallState(), eCallProceeding);
        seen();
        m_headerAppl.m_out.clear();
        const uint64_t failOpenBefore = sipRmFailOpenCount();

        auto progress = farEndResponse(id, 183, kFarEndSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, progress.get()), 0);
        EXPECT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked));
        ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_NE(ctx->getRmSavedUpdateData()->getRingingData(), nullptr);
        sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "nothing to the engine before the update answer";
        ASSERT_EQ(s.updates.size(), 1u);
        EXPECT_EQ(s.updates[0].m_reservationId.m_word[0], 100u);
        EXPECT_EQ(s.updates[0].m_leg, eRmIncoming);

        if (c.answer == kNoAnswer)
        {
            VytTmNotifyMsg note{};
            ASSERT_TRUE(expire(sipControl.m_start.rmResponseTimer, note));
            ASSERT_EQ(timerOf(note), SIP_TIMER_RM_UPDATE_RESPONSE);
            EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        }
        else
        {
            EXPECT_EQ(runUpdateAnswer(ctx, 100, c.answer), 0);
        }
        s = seen();
        ASSERT_EQ(s.engine, std::vector<int32_t>{c.engine});
        if (c.engine == UCE_MSGTYPE_RELEASE)
        {
            auto rel = std::make_unique<cUceRelease>();
            ASSERT_GE(s.engineBodies[0].size(), cUceRelease::kFixedLength);
            std::memcpy(static_cast<void*>(rel.get()), s.engineBodies[0].data(), cUceRelease::kFixedLength);
            EXPECT_EQ(rel->m_sipResponseCode, c.status);
        }
        EXPECT_EQ(cancelled(), c.engine == UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, c.failOpen ? 1u : 0u);
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        EXPECT_EQ(ctx->getCallState(), c.state);
        EXPECT_EQ(ctx->isRmActiveInCall(), c.metered);
        endCall(ctx, id);
    }
}

// The far end answers while its 183 waits for the manager (its update, or
// its late reservation): the 183's PROGRESS goes to the engine first, then
// the 200 OK's ANSWER. The update's answer is then not waited for; the late
// reservation's wait goes on for the ANSWER, without a second request.
TEST_F(cRmProvisionalTest, AnAnswerWhileTheProgressWaitsComesAfterIt)
{
    for (const bool reserved : {true, false})
    {
        SCOPED_TRACE(reserved ? "update awaited" : "late reservation awaited");
        const std::string id = std::string("rm-ring-answered-") + (reserved ? "update" : "late") + "@s";
        cSipContext* ctx = progressWaiting(id, reserved);
        ASSERT_NE(ctx, nullptr);

        auto ok = farEndResponse(id, 200, kFarEndSdp);
        deliver(ctx, SIP_MSG_200OK, ok.get());
        sSeen s = seen();
        EXPECT_TRUE(s.reserves.empty()) << "no second reservation";
        if (reserved)
        {
            ASSERT_EQ(s.engine, (std::vector<int32_t>{UCE_MSGTYPE_PROGRESS, UCE_MSGTYPE_ANSWER}));
            EXPECT_EQ(ctx->getCallState() & 0xFF, 0);
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
            EXPECT_TRUE(seen().engine.empty());
            EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        }
        else
        {
            ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS});
            EXPECT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked));
            auto granted = answer(*ctx, {eRmOk});
            EXPECT_EQ(runAnswer(ctx, granted), 0);
            EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
            EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
            EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        }
        EXPECT_EQ(ctx->getCallState() & 0xFF, 0);
        endCall(ctx, id);
    }
}

// A second 183 while the first waits for the manager: the first one's
// PROGRESS goes to the engine at once (none is lost, the order is kept);
// the second waits for the late reservation still out (no second
// request), or for an update of its own.
TEST_F(cRmProvisionalTest, ASecondProgressWhileTheFirstWaitsKeepsBoth)
{
    for (const bool reserved : {true, false})
    {
        SCOPED_TRACE(reserved ? "update awaited" : "late reservation awaited");
        const std::string id = std::string("rm-ring-twice-") + (reserved ? "update" : "late") + "@s";
        cSipContext* ctx = progressWaiting(id, reserved);
        ASSERT_NE(ctx, nullptr);

        auto second = farEndResponse(id, 183, kOffer);
        EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, second.get()), 0);
        sSeen s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS}) << "the first 183's";
        EXPECT_TRUE(s.reserves.empty());
        EXPECT_EQ(s.updates.size(), reserved ? 1u : 0u);
        EXPECT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked));
        if (reserved)
        {
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
        }
        else
        {
            auto granted = answer(*ctx, {eRmOk});
            EXPECT_EQ(runAnswer(ctx, granted), 0);
        }
        s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS}) << "the second 183's";
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        endCall(ctx, id);
    }
}

// With MLPP on and a policy marked for ASAC the manager may offer calls of
// lower precedence for the ringing's late reservation: they are pre-empted
// and the call waits for them, to be released afterwards both ways (its
// far end already alerts), not only towards the engine; an offered call
// that is not found, or an offer that names no reservation to make room
// for, cancels the INVITE and releases the engine with 488 at once (the
// offered call left alone).
TEST_F(cRmProvisionalTest, APreemptionOfferForTheRingingReleasesBothWays)
{
    struct sCase
    {
        const char* name;
        bool found;          // the offered call is one of this node's
        int64_t preempting;  // the reservation the offer makes room for
        bool preempted;
    } const cases[] = {
        {"offered call found", true, 77, true},
        {"offered call unknown", false, 77, false},
        {"no reservation named", true, 0, false},
    };
    sipCmnControl.m_mllpFeature = true;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-ring-preempt-" + std::to_string(++n) + "@s";
        cSipContext* ctx = unreservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        auto response = farEndResponse(id, 180, kFarEndSdp);
        ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, response.get()), 0);
        ASSERT_EQ(ctx->getCallState(), sipState(eCalling, eRmBlocked));
        const std::string victimId = id + "-victim";
        cSipContext* other = victim(victimId);
        ASSERT_NE(other, nullptr);
        seen();

        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-ring-preempt-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        auto bytes = preemptionOffer(*ctx, *other, c.found, 1, c.preempting);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        // The reservation the offer makes room for is named as it is kept.
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_EQ(trace.find("] RM: setRmReservationId Res. Id: 77\n") != std::string::npos, c.preempting != 0)
            << trace;
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        const sSeen s = seen();
        ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        auto rel = std::make_unique<cUceRelease>();
        ASSERT_GE(s.engineBodies[0].size(), cUceRelease::kFixedLength);
        std::memcpy(static_cast<void*>(rel.get()), s.engineBodies[0].data(), cUceRelease::kFixedLength);
        EXPECT_EQ(rel->m_sipResponseCode, 488);
        // The RELEASE goes to the offered call's engine context when it is
        // pre-empted, else to this call's own.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rel->m_destContext.contextName)) == "victim-ctx",
                  c.preempted);
        if (c.preempted)
        {
            // This call waits for the offered one to go.
            EXPECT_EQ(ctx->getCallState(), sipState(eTerminating, ePreemptionRmBlocked));
            EXPECT_EQ(ctx->m_bits.m_releaseToUceAfterPreemption, 0u);
            EXPECT_FALSE(cancelled());
        }
        else
        {
            EXPECT_TRUE(cancelled());
            EXPECT_EQ(ctx->getCallState(), eTerminating);
        }
        endCall(ctx, id);
    }
    sipCmnControl.m_mllpFeature = false;
}

// A refusal for want of room of a precedence call on an ASAC policy names
// its handler in the trace on the outgoing side too: the waiting SETUP's,
// and the late reservation of a 183 in Call-Proceeding.
TEST_F(cRmProvisionalTest, APrecedenceRefusalOfTheOutgoingSideIsTracedByItsHandler)
{
    const bool mlpp = sipCmnControl.m_mllpFeature;
    for (const bool setup : {true, false})
    {
        SCOPED_TRACE(setup ? "waiting SETUP" : "183's late reservation");
        const std::string id = std::string("rm-out-prec-") + (setup ? "setup" : "183") + "@s";
        cSipContext* ctx = setup ? waitingSetup(id) : unreservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        if (!setup)
        {
            // The far end has answered with a provisional response before.
            ctx->setCallState(eCallProceeding, false);
            auto progress = farEndResponse(id, 183, kFarEndSdp);
            ASSERT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, progress.get()), 0);
            ASSERT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked));
        }
        seen();
        sipCmnControl.m_mllpFeature = true;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-out-prec-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        auto bytes = answer(*ctx, {eRmInsufficientResources}, 1);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        sipCmnControl.m_mllpFeature = mlpp;
        const std::string line = std::string("] (") +
                                 (setup ? "handleRmReserveResponseCalling" : "handleRmReserveResponseB_Side") +
                                 ") MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning "
                                 "header\n";
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
        const std::string refused = "] (handleRmReserveResponse) response != eRmOk. rmMsg.getNumEpRservations (): 1\n";
        EXPECT_NE(trace.find(refused), std::string::npos) << refused << trace;
        seen();
        endCall(ctx, id);
    }
}

// A response's update that cannot be sent is traced as its step names it:
// the provisional response's "sipRmUpdateRequest", the 200 OK's
// "sipRmUpdateReques".
TEST_F(cRmProvisionalTest, AnUnsentResponseUpdateIsTracedByItsStep)
{
    struct sCase
    {
        const char* name;
        int status;
        eSipMsgId event;
        const char* line;
    } const cases[] = {
        {"180", 180, SIP_MSG_RINGING, "] Not able to call sipRmUpdateRequest (..)\n"},
        {"200 OK", 200, SIP_MSG_200OK, "] Not able to call sipRmUpdateReques (..)\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-unsent-") + c.name + "@s";
        cSipContext* ctx = reservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-unsent-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        RM::setBandwidthManagerName("nobody-holds-it");
        auto response = farEndResponse(id, c.status, kFarEndSdp);
        deliver(ctx, c.event, response.get());
        RM::setBandwidthManagerName(kEngine);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find(c.line), std::string::npos) << c.line << trace;
        EXPECT_FALSE(ctx->isRmActiveInCall()) << "the call goes on unmetered";
        seen();
        endCall(ctx, id);
    }
}

// A pre-emption offer for a waiting SETUP counts only with precedence on
// and an ASAC policy: otherwise it is a refusal for want of room, the
// engine released with 606 and the call ended at once (no reroute
// waited for), the offered call left alone.
TEST_F(cRmProvisionalTest, APreemptionOfferWithoutPrecedenceRefusesTheWaitingSetupForWantOfRoom)
{
    struct sCase
    {
        const char* name;
        bool mlpp;
        int32_t asac;
    } const cases[] = {
        {"precedence off", false, 1},
        {"policy not marked for ASAC", true, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_mllpFeature = c.mlpp;
        const std::string id = std::string("rm-setup-preempt-") + c.name + "@s";
        cSipContext* ctx = waitingSetup(id);
        ASSERT_NE(ctx, nullptr);
        const std::string victimId = id + "-victim";
        cSipContext* other = victim(victimId);
        ASSERT_NE(other, nullptr);
        seen();

        auto bytes = preemptionOffer(*ctx, *other, true, c.asac);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        const sSeen s = seen();
        EXPECT_FALSE(inviteSent());
        ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        auto rel = std::make_unique<cUceRelease>();
        ASSERT_GE(s.engineBodies[0].size(), cUceRelease::kFixedLength);
        std::memcpy(static_cast<void*>(rel.get()), s.engineBodies[0].data(), cUceRelease::kFixedLength);
        EXPECT_EQ(rel->m_sipResponseCode, 606);
        EXPECT_FALSE(inUse(id));
        EXPECT_TRUE(inUse(victimId));
        sipCmnControl.m_mllpFeature = false;
        endCall(other, victimId);
    }
}

// An outgoing call reserved for several contacts (a line's devices, a
// forked INVITE) is answered by one of them: that contact's reservation
// (the one its dialog holds) becomes the call's and is updated with the
// answer; the others go back, and the answer to their release does not
// end the call's bandwidth management: the call's end releases the kept
// one.
TEST_F(cRmProvisionalTest, TheAnsweringContactsReservationBecomesTheCalls)
{
    struct sCase
    {
        const char* name;
        std::initializer_list<int32_t> contacts;  // reservations 100, 101, ...
        uint64_t answering;
        std::vector<std::vector<uint64_t>> released;
    } const cases[] = {
        {"two contacts", {eRmOk, eRmOk}, 101, {{100}}},
        {"three contacts", {eRmOk, eRmOk, eRmOk}, 100, {{101, 102}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-contacts-") + c.name + "@s";
        m_headerAppl.m_out.clear();
        cSipContext* ctx = waitingSetup(id);
        ASSERT_NE(ctx, nullptr);
        auto granted = answer(*ctx, c.contacts);
        EXPECT_EQ(runAnswer(ctx, granted), 0);
        ASSERT_NE(ctx->getRmContactList(), nullptr);
        ASSERT_EQ(ctx->getRmContactList()->size(), c.contacts.size());
        ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "127.0.0.3", 5060);
        ASSERT_TRUE(m_dialog.setRemoteTarget("<sip:2002@127.0.0.3:5060>"));
        m_dialog.m_rmReservationId = rmIdOf(c.answering);
        m_headerAppl.m_multipleReservations = true;
        seen();

        auto ok = farEndResponse(id, 200, kFarEndSdp);
        deliver(ctx, SIP_MSG_200OK, ok.get());
        sSeen s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_ANSWER});
        EXPECT_EQ(s.releases, c.released);
        ASSERT_EQ(s.updates.size(), 1u);
        EXPECT_EQ(s.updates[0].m_reservationId.m_word[0], c.answering);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.answering);
        EXPECT_EQ(ctx->getRmContactList(), nullptr);

        EXPECT_EQ(runUpdateAnswer(ctx, c.answering, eRmOk), 0);
        const std::vector<uint64_t>& others = c.released[0];
        cReleaseResourceResponse a;
        a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
        for (uint64_t r : others)
            a.addReleaseResponse(cReleaseResponse{rmIdOf(r), eRmOk});
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(run(ctx, SIP_RM_RELEASE_RESPONSE, &msg), 0);
        EXPECT_TRUE(ctx->isRmActiveInCall()) << "the call is still metered";
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.answering);
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);

        EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("end of call"));
        EXPECT_EQ(seen().releases, (std::vector<std::vector<uint64_t>>{{c.answering}}));
        m_dialog.m_rmReservationId = uRmId{};
        m_headerAppl.m_multipleReservations = false;
        endCall(ctx, id);
    }
}

// A progress with SDP while the call waits for the answer to its PRACK
// (Call-Proceeding-PRACK-Blocked) waits for its late reservation in
// Call-Proceeding - RM-Blocked, with its PROGRESS kept: granted, it goes to
// the engine and the call waits for the PRACK's answer again when that has
// not come meanwhile; a PRACK answered or timed out during the wait ends
// that wait (its timer gone) and does not run the held messages early.
TEST_F(cRmProvisionalTest, AProgressWhileThePrackIsAnsweredWaitsBlockedForItsReservation)
{
    enum ePrack
    {
        kStillOut,
        kAnswered,
        kTimedOut,
    };
    struct sCase
    {
        const char* name;
        ePrack prack;
        int32_t after;  // the state once the PROGRESS went
    } const cases[] = {
        {"the PRACK still unanswered", kStillOut, eCallProceedingPrackBlocked},
        {"the PRACK answered meanwhile", kAnswered, eCallProceeding},
        {"the PRACK's answer timed out meanwhile", kTimedOut, eCallProceeding},
    };
    constexpr int kPrackWaitMs = 100;  // shorter than the manager's answer time
    ASSERT_LT(kPrackWaitMs, sipControl.m_start.rmResponseTimer);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-prack-") + c.name + "@s";
        cSipContext* ctx = unreservedLeg(id);
        ASSERT_NE(ctx, nullptr);
        m_headerAppl.setCallContext(ctx);
        auto ringing = farEndResponse(id, 180);
        ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, ringing.get()), 0);
        // A reliable ring was acknowledged: the call waits for the PRACK's
        // answer.
        ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
        ctx->setCallState(eCallProceedingPrackBlocked, true);
        ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_WAITFOROKPRACK, kPrackWaitMs), 0);
        seen();

        auto progress = farEndResponse(id, 183, kFarEndSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, progress.get()), 0);
        EXPECT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked));
        ASSERT_FALSE(ctx->isRmSavedDataEqNull());
        EXPECT_NE(ctx->getRmSavedData()->getRingingData(), nullptr);
        sSeen s = seen();
        EXPECT_TRUE(s.engine.empty());
        ASSERT_EQ(s.reserves.size(), 1u);
        EXPECT_NE(s.reserves[0].m_flags & RM_RESV_LATE, 0);

        if (c.prack == kAnswered)
        {
            EXPECT_EQ(sipEndPrackWait(m_headerAppl), 0);
        }
        if (c.prack == kTimedOut)
        {
            VytTmNotifyMsg note{};
            ASSERT_TRUE(expire(kPrackWaitMs, note));
            ASSERT_EQ(timerOf(note), SIP_TIMER_WAITFOROKPRACK);
            EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        }
        if (c.prack != kStillOut)
        {
            EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK), 0);
            EXPECT_EQ(ctx->getCallState(), sipState(eCallProceeding, eRmBlocked)) << "still waits for the manager";
            EXPECT_TRUE(seen().engine.empty());
        }
        auto granted = answer(*ctx, {eRmOk});
        EXPECT_EQ(runAnswer(ctx, granted), 0);
        s = seen();
        EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_PROGRESS});
        EXPECT_EQ(ctx->getCallState(), c.after);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK) >= 0, c.prack == kStillOut);
        m_headerAppl.setCallContext(nullptr);
        endCall(ctx, id);
    }
}

// The far end answered while its 200 OK waits for the late reservation,
// which the manager refuses: the far end gets its ACK (once: sent with the
// answer, or now when the 200 OK brought the offer and the ACK waited for
// the engine) and then a BYE, never a CANCEL; the engine is released with
// the refusal's status.
TEST_F(cRmProvisionalTest, ARefusedLateReservationOfAnAnswerAcknowledgesAndEndsTheDialog)
{
    struct sCase
    {
        const char* name;
        bool ringing;  // a 180 without SDP came first: Call-Proceeding
        bool offer;    // the 200 OK brought the offer
        int32_t code;
        int status;
    } const cases[] = {
        {"in Calling", false, false, eRmInsufficientResources, 606},
        {"in Calling, the 200 OK's offer", false, true, eRmInsufficientResources, 606},
        {"in Call-Proceeding", true, false, eRmInsufficientResources, 606},
        {"in Call-Proceeding, the 200 OK's offer", true, true, eRmNoAllowedCodec, 488},
        {"in Calling, codec refused", false, false, eRmNoAllowedCodec, 488},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-answer-refused-") + c.name + "@s";
        cSipContext* ctx = answerWaiting(id, c.ringing, c.offer);
        ASSERT_NE(ctx, nullptr);
        auto refusal = answer(*ctx, {c.code});
        EXPECT_EQ(runAnswer(ctx, refusal), 0);
        EXPECT_EQ(requestsSent(), (std::vector<std::string>{"ACK", "BYE"}));
        const sSeen s = seen();
        ASSERT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        auto rel = std::make_unique<cUceRelease>();
        ASSERT_GE(s.engineBodies[0].size(), cUceRelease::kFixedLength);
        std::memcpy(static_cast<void*>(rel.get()), s.engineBodies[0].data(), cUceRelease::kFixedLength);
        EXPECT_EQ(rel->m_sipResponseCode, c.status);
        ASSERT_TRUE(inUse(id)) << "the call waits for the engine's acknowledgement";
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RESERVE_RESPONSE), 0);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        endCall(ctx, id);
    }
}

// A call that pre-empted others is released for reroute once they are
// gone: an INVITE still unanswered is cancelled (it pre-empted while its
// ringing waited, or its progress in Call-Proceeding), a far end that had
// answered gets its ACK and a BYE.
TEST_F(cRmProvisionalTest, APreemptingLegIsReleasedForRerouteAsItsDialogStands)
{
    sipCmnControl.m_mllpFeature = true;
    enum eWaiting
    {
        kRinging,
        kProgress,
        kAnswer,
    };
    struct sCase
    {
        const char* name;
        eWaiting waiting;
        std::vector<std::string> requests;  // what the far end gets
    } const cases[] = {
        {"the 180 waited in Calling", kRinging, {"CANCEL"}},
        {"the 183 waited in Call-Proceeding", kProgress, {"CANCEL"}},
        {"the 200 OK waited", kAnswer, {"ACK", "BYE"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-preempting-") + c.name + "@s";
        cSipContext* ctx = nullptr;
        if (c.waiting == kProgress)
            ctx = progressWaiting(id, false);
        else if (c.waiting == kAnswer)
            ctx = answerWaiting(id, false, false);
        else
        {
            ctx = unreservedLeg(id);
            ASSERT_NE(ctx, nullptr);
            auto response = farEndResponse(id, 180, kFarEndSdp);
            ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, response.get()), 0);
        }
        ASSERT_NE(ctx, nullptr);
        ASSERT_NE(ctx->getCallState() & eRmBlocked, 0);
        cSipContext* other = victim(id + "-victim");
        ASSERT_NE(other, nullptr);
        seen();
        auto bytes = preemptionOffer(*ctx, *other, true);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        ASSERT_EQ(ctx->getCallState(), sipState(eTerminating, ePreemptionRmBlocked));
        EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE}) << "the pre-empted call's";
        const std::vector<std::string> before = requestsSent();

        EXPECT_EQ(cSipRPriority::releasePreemptableCallsAckReceived(ctx), 0);
        std::vector<std::string> requests = requestsSent();
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(before.size(), c.waiting == kAnswer ? 1u : 0u) << "an answered leg is acknowledged at once";
        ASSERT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE}) << "this call's, for reroute";
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_EQ(ctx->m_bits.m_rmPreemptingUnanswered, 0u);
        endCall(ctx, id);
        endCall(other, id + "-victim");
    }
    sipCmnControl.m_mllpFeature = false;
}

// No answer in time: the INVITE goes unmetered (counted); an engine
// RELEASE while the SETUP waits is acknowledged at once and the call waits
// in Terminating - Wait for RM: the reserve answer asks for the release of
// its reservation in the call's name and the release answer ends the call;
// a reserve time-out ends it at once.
TEST_F(cRmInviteTest, OutgoingReserveTimeoutAndReleaseWhileWaiting)
{
    {
        cSipContext* ctx = waitingSetup("rm-out-timeout@s");
        ASSERT_NE(ctx, nullptr);
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, 1u);
        EXPECT_TRUE(inviteSent());
        EXPECT_EQ(ctx->getCallState(), eCalling);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        seen();
        endCall(ctx, "rm-out-timeout@s");
    }
    for (const bool answered : {true, false})
    {
        SCOPED_TRACE(answered ? "the reserve answer comes" : "the reserve answer times out");
        m_headerAppl.m_out.clear();
        const std::string id = answered ? "rm-out-release-answer@s" : "rm-out-release-timeout@s";
        cSipContext* ctx = waitingSetup(id);
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmOk});
        EXPECT_EQ(runEngineRelease(ctx), 0);
        EXPECT_FALSE(inviteSent());
        EXPECT_EQ(ctx->getCallState(), sipState(eTerminating, eWaitForRm));
        EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASEACK);
        EXPECT_TRUE(inUse(id));
        EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
        if (answered)
        {
            EXPECT_EQ(runAnswer(ctx, bytes), 0);
            const sSeen s = seen();
            EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}});
            EXPECT_EQ(s.releaseIdentities, std::vector<std::string>{"a-leg@site-a"});
            EXPECT_TRUE(s.engine.empty());
            EXPECT_TRUE(inUse(id)) << "waits for the release answer";
            EXPECT_EQ(ctx->getCallState(), sipState(eTerminating, eWaitForRm));
            EXPECT_EQ(runReleaseAnswer(ctx, {100}), 0);
            EXPECT_TRUE(seen().engine.empty());
        }
        else
        {
            ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
            const sSeen s = seen();
            EXPECT_TRUE(s.releases.empty());
            EXPECT_TRUE(s.engine.empty());
        }
        EXPECT_FALSE(inviteSent());
        EXPECT_FALSE(inUse(id));
    }
}

// A call waiting for the release of the calls it pre-empts may still get
// the engine's SETUPCONFIRM of its own SETUPACK (they cross): taken, its
// timer cancelled, the wait goes on (no unexpected-event alarm).
TEST_F(cRmInviteTest, ASetupConfirmWhileThePreemptionIsAwaitedIsTaken)
{
    const std::string id = "rm-preempt-confirm@s";
    cSipContext* ctx = waitingSetup(id);
    ASSERT_NE(ctx, nullptr);
    const int32_t waiting = sipState(eTerminating, ePreemptionRmBlocked);
    ctx->setCallState(waiting, false);
    cUceSetupConfirm confirm;
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(sizeof confirm), &confirm};
    EXPECT_EQ(run(ctx, SIP_UCE_SETUPCONFIRM, &msg), 0);
    EXPECT_EQ(ctx->getCallState(), waiting);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM), 0);
    seen();
    endCall(ctx, id);
}

namespace
{
constexpr const char* kVideoOffer = "v=0\r\no=- 7 2 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
                                    "m=audio 5000 RTP/AVP 0\r\nm=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";

std::unique_ptr<sip_msg_struct_t> reInvite(const std::string& callId, const std::string& extra = "")
{
    const std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-rmre\r\n"
                             "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                             "Call-ID: " + callId + "\r\nCSeq: 2 INVITE\r\nContact: <sip:2002@10.0.0.2>\r\n" + extra +
                             "Max-Forwards: 70\r\nContent-Type: application/sdp\r\n"
                             "Content-Length: " + std::to_string(std::strlen(kVideoOffer)) + "\r\n\r\n" + kVideoOffer;
    auto rec = siptest::parsedRecord(text);
    attachSdp(*rec, kVideoOffer);
    return rec;
}

class cRmUpdateTest : public cRmInviteTest
{
protected:
    // A connected call with reservation 100 whose re-INVITE with a new
    // offer waits for the update answer; the request is checked.
    // A connected call with reservation 100 and bandwidth management active.
    cSipContext* meteredCompletedCall(const std::string& callId)
    {
        sipControl.m_resourceMgmtEnabled = false;
        cSipContext* ctx = completedCall(callId);
        sipControl.m_resourceMgmtEnabled = true;
        if (ctx == nullptr)
            return nullptr;
        ctx->setIsRmActiveInCall();
        ctx->m_rmReservationId = rmIdOf(100);
        return ctx;
    }
    // A connected call with reservation 100 whose re-INVITE replacing a
    // dialog was delivered (kept in rec).
    cSipContext* replacingReInvite(const std::string& callId, std::unique_ptr<sip_msg_struct_t>& rec,
                                   bool keyset = false)
    {
        cSipContext* ctx = meteredCompletedCall(callId);
        if (ctx == nullptr)
            return nullptr;
        if (keyset)
            ctx->setApplKind(SIP_APPL_KEYSET_LINE);
        ctx->setSipAppl(&m_headerAppl);
        if (ctx->getApplicationDialog() == nullptr)
            ctx->setApplicationDialog(&m_dialog);
        m_dialog.setRemoteUri("2002", "10.0.0.2", 5060);
        seen();
        rec = reInvite(callId, "Replaces: other@h;to-tag=a;from-tag=b\r\n");
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        return ctx;
    }
    cSipContext* waitingReInvite(const std::string& callId, std::unique_ptr<sip_msg_struct_t>& rec)
    {
        cSipContext* ctx = meteredCompletedCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setSipAppl(&m_headerAppl);
        seen();
        rec = reInvite(callId);
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, rec.get()), 0);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
        const sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "no MEDIAINFO before the answer";
        EXPECT_EQ(s.updates.size(), 1u);
        if (s.updates.size() == 1)
        {
            const cUpdateResourceRequest& u = s.updates[0];
            EXPECT_EQ(u.m_reservationId.m_word[0], 100u);
            EXPECT_EQ(u.m_leg, eRmIncoming);
            EXPECT_EQ(u.m_sdpType, eRmSdpOffer);
            EXPECT_EQ(u.m_callIdentity, callId);
            EXPECT_NE(u.getSdp(), nullptr);
        }
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        return ctx;
    }
};
} // namespace

// A re-INVITE's new offer waits for the update of the call's reservation;
// the answer decides: the change goes on to the engine, or the re-INVITE is
// refused and the call stays as it was. Every refusal names the lack of
// resources (Warning 399), but one for bandwidth of a precedence call whose
// policy is marked for ASAC, which is 488 with Warning 370.
TEST_F(cRmUpdateTest, UpdateAnswerDecidesTheReInvite)
{
    struct sCase
    {
        const char* name;
        int32_t code;
        int status;           // of the re-INVITE's refusal; 0: the MEDIAINFO goes
        const char* warning;  // in the refusal, or null
        bool metered;
        bool failOpen;
        bool precedence = false;  // MLPP on, the call's policy marked for ASAC
    };
    // The Warning of a refusal: "code|text".
    const char* const noResource = "399|Resource Mgr: No Resource Available.";
    const sCase cases[] = {
        {"updated", eRmOk, 0, nullptr, true, false},
        {"no room", eRmInsufficientResources, 606, noResource, true, false},
        {"no video room", eRmNoVideoRoom, 606, noResource, true, false},
        {"overloaded", eRmOverloaded, 503, noResource, true, false},
        {"codec refused", eRmNoAllowedCodec, 488, noResource, true, false},
        {"o-line not unique", eRmNoReservation, 0, nullptr, false, false},
        {"manager error", eRmFailure, 0, nullptr, true, true},
        {"no room, precedence", eRmInsufficientResources, 488, "370|Insufficient Bandwidth", true, false,
         true},
        {"no video room, precedence", eRmNoVideoRoom, 488, "370|Insufficient Bandwidth", true, false,
         true},
        {"overloaded, precedence", eRmOverloaded, 503, noResource, true, false, true},
        {"room by pre-emption, precedence", eRmPreemptableCalls, 488, "370|Insufficient Bandwidth", true, false,
         true},
        {"room by pre-emption, emergency", eRmPreemptableCallsEmergency, 488, "370|Insufficient Bandwidth", true,
         false, true},
        {"room by pre-emption", eRmPreemptableCalls, 606, noResource, true, false},
    };
    const bool mlpp = sipCmnControl.m_mllpFeature;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_mllpFeature = c.precedence;
        const std::string id = std::string("rm-upd-") + c.name + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rPriority.m_asacPolicy = c.precedence ? 1 : 0;
        m_headerAppl.m_out.clear();
        m_headerAppl.m_headers.clear();
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        EXPECT_EQ(runUpdateAnswer(ctx, 100, c.code), 0);
        const sSeen s = seen();
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_EQ(ctx->isRmActiveInCall(), c.metered);
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, c.failOpen ? 1u : 0u);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u) << "the call keeps its reservation";
        if (c.status == 0)
        {
            EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
            EXPECT_EQ(ctx->getCallState(), eMediaModify);
            EXPECT_TRUE(m_headerAppl.m_out.empty());
        }
        else
        {
            EXPECT_TRUE(s.engine.empty());
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            ASSERT_EQ(m_headerAppl.m_out.size(), 1u);
            EXPECT_EQ(m_headerAppl.m_out[0].method, "INVITE");
            EXPECT_EQ(m_headerAppl.m_out[0].statusCode, c.status);
            ASSERT_EQ(m_headerAppl.m_headers.size(), 1u);
            if (c.warning != nullptr)
            {
                const std::string warning = c.warning;
                const std::string code = warning.substr(0, warning.find('|'));
                const std::string text = warning.substr(warning.find('|') + 1);
                EXPECT_NE(m_headerAppl.m_headers[0].find("Warning: " + code + " "), std::string::npos)
                    << m_headerAppl.m_headers[0];
                EXPECT_NE(m_headerAppl.m_headers[0].find("\"" + text + "\""), std::string::npos)
                    << m_headerAppl.m_headers[0];
            }
        }
        endCall(ctx, id);
    }
    sipCmnControl.m_mllpFeature = mlpp;
}

// An update answer that names another reservation is not acted on: the
// re-INVITE keeps waiting and its own answer decides; without any answer
// the time-out lets the change go on unmetered.
// The update answer is traced with the ids and the response by name; a
// refused answer to an SDP answer and a code the call has no refusal for
// name the code too.
TEST_F(cRmUpdateTest, UpdateAnswersAreTracedWithTheResponseByName)
{
    struct sCase
    {
        const char* name;
        int32_t code;
        bool sdpAnswer;     // the update carried an SDP answer
        const char* line;   // written besides the answer's own line
        bool precedence = false;  // MLPP on, the call's policy marked for ASAC
    };
    const sCase cases[] = {
        {"updated", eRmOk, false, nullptr},
        {"manager error", eRmFailure, false,
         "] Resource Update Response: Unhandled Resource Update Response:(FAILURE). Continue ...\n"},
        {"refused answer", eRmInsufficientResources, true,
         "] Resource Update Response: Response: (INSUFFICIENT_RESOURCES). Response is an SDP answer. Continue ...\n"},
        {"precedence refusal", eRmInsufficientResources, false,
         "] (handleRmUpdResponseCode) MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning "
         "header\n",
         true},
    };
    const bool mlpp = sipCmnControl.m_mllpFeature;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-upd-trc-") + c.name + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        sipCmnControl.m_mllpFeature = c.precedence;
        ctx->m_rPriority.m_asacPolicy = c.precedence ? 1 : 0;
        if (c.sdpAnswer)
            ctx->getRmSavedUpdateData()->m_sdpType = eRmSdpAnswer;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-upd-trc-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
        EXPECT_EQ(runUpdateAnswer(ctx, 100, c.code), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        const std::string answer = "] Resource Update Response: Res. Id: 100, Src. Id: " +
                                   std::to_string(ctx->getIndex()) + ", Response: " +
                                   RM::toString(static_cast<eRmResponseCode>(c.code)) +
                                   ", H.264 profile level: 0, maxVideoCodecBW: 0, VideoDegradationToAudio: 0, SDP: none\n";
        EXPECT_NE(trace.find(answer), std::string::npos) << answer << trace;
        if (c.line != nullptr)
            EXPECT_NE(trace.find(c.line), std::string::npos) << c.line << trace;
        endCall(ctx, id);
    }
    sipCmnControl.m_mllpFeature = mlpp;
}

// An update request names its leg and SDP kind and whether it reverts the
// last update, the reserve request its leg, by the library's names.
TEST_F(cRmUpdateTest, RequestsNameTheirLegAndSdpKind)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-req-names-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::string id = "rm-req-names@s";
    std::unique_ptr<sip_msg_struct_t> rec;
    cSipContext* ctx = waitingReInvite(id, rec);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    ctx->sipRmUpdateRequestRevert("namesTest");
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    for (const char* line : {"] Resource Update Request: reqLeg=eRmIncoming, sdpType=eRmSdpOffer, revertLastUpdate=0\n",
                             "] Resource Update Request: reqLeg=eRmIncoming, sdpType=eRmSdpOffer, revertLastUpdate=1\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    seen();
    endCall(ctx, id);
}

// A sent update (of a re-INVITE's offer, a revert, a transfer's contact
// update) leaves the reservation no dummy-offer reservation, and says so.
TEST_F(cRmUpdateTest, ASentUpdateClearsTheDummyOfferMarkAndSaysSo)
{
    enum eForm { kReInvite, kRevert, kTransfer };
    const std::pair<const char*, eForm> rows[] = {
        {"re-INVITE", kReInvite}, {"revert", kRevert}, {"transfer", kTransfer}};
    int n = 0;
    for (const auto& [name, form] : rows)
    {
        SCOPED_TRACE(name);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-dummy-mark-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        const std::string id = "rm-dummy-mark-" + std::to_string(++n) + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        if (form != kReInvite)
        {
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
            seen();
            OpRttSetFacilityMask(sipTraceId(), 0);
            OpRttReopen();
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
            ctx->m_rmDummySdpRes = 1;
            if (form == kRevert)
                ctx->sipRmUpdateRequestRevert("test");
            else
                EXPECT_TRUE(sipRmSendTransferUpdate(ctx, rmIdOf(100), &ctx->getSdpMsg()->m_nwSideSdp, "test"));
            EXPECT_EQ(seen().updates.size(), 1u);
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(ctx->m_rmDummySdpRes, 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] Dummy SDP reservation flag being set (0)\n"), std::string::npos) << trace;
        seen();
        endCall(ctx, id);
    }
}

// Every update names the reservation it is for as soon as its request is
// started (a revert and a precedence-only update too), and a revert traces
// its leg and its caller as any update does.
TEST_F(cRmUpdateTest, EveryUpdateTracesItsReservationAndCaller)
{
    enum eForm { kRevert, kPrecedenceOnly, kTransfer };
    const std::pair<const char*, eForm> rows[] = {
        {"revert", kRevert}, {"precedence only", kPrecedenceOnly}, {"transfer", kTransfer}};
    int n = 0;
    for (const auto& [name, form] : rows)
    {
        SCOPED_TRACE(name);
        const std::string id = "rm-upd-names-" + std::to_string(++n) + "@s";
        cSipContext* ctx = meteredCompletedCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&m_headerAppl);
        seen();
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-upd-names-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL);
        switch (form)
        {
        case kRevert: ctx->sipRmUpdateRequestRevert("namesTest"); break;
        case kPrecedenceOnly:
            EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpUndefined, nullptr, "namesTest", true, nullptr),
                      eRmUpdateSent);
            break;
        case kTransfer:
        {
            cSdpNegotiator offer;
            offer.clear();
            ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
            EXPECT_TRUE(sipRmSendTransferUpdate(ctx, rmIdOf(100), &offer, "namesTest"));
            break;
        }
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ(seen().updates.size(), 1u);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        const std::string reservation = "] Resource Update Request: Res. Id: 100, Src. Id: " +
                                        std::to_string(ctx->getIndex()) + ", EmergencyCall: false\n";
        const std::size_t named = trace.find(reservation);
        EXPECT_NE(named, std::string::npos) << trace;
        EXPECT_LT(named, trace.find("] Sending Resource Update Request: call-Id=")) << trace;
        EXPECT_NE(trace.find("] sipRmUpdateRequest called from: namesTest\n"), std::string::npos) << trace;
        if (form != kTransfer)
            EXPECT_NE(trace.find("] reqLeg=" + std::to_string(static_cast<int>(eRmIncoming)) + ", sdpGiven=0\n"),
                      std::string::npos)
                << trace;
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
        seen();
        endCall(ctx, id);
    }
}

// An update's lines come in the order of its steps: the engine side's SDP
// taken for the outgoing leg before the caller's name; a call without a
// reservation ends at "No Resource Id" before any SDP is looked for, so a
// call without SDP writes no SDP error.
TEST_F(cRmUpdateTest, UpdateLinesFollowTheOrderOfItsSteps)
{
    const auto traced = [](const std::function<void()>& run) {
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-upd-order-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        run();
        OpRttSetFacilityMask(sipTraceId(), 0);
        return vyttest::readFile(OpRttTraceFilePath());
    };
    {
        const std::string id = "rm-upd-order-1@s";
        cSipContext* ctx = meteredCompletedCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&m_headerAppl);
        cSdpNegotiator engine;
        engine.clear();
        ASSERT_EQ(engine.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateUceSideSdp(&engine);
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
        seen();
        const std::string trace = traced(
            [&] { sipRmSendUpdate(ctx, uRmId{}, eRmOutgoing, eRmSdpOffer, nullptr, "orderTest", false, nullptr); });
        EXPECT_EQ(seen().updates.size(), 1u);
        const std::size_t added = trace.find("] outgoing leg, uce sdp added to the update request\n");
        const std::size_t named = trace.find("] sipRmUpdateRequest called from: orderTest\n");
        ASSERT_NE(added, std::string::npos) << trace;
        ASSERT_NE(named, std::string::npos) << trace;
        EXPECT_LT(added, named) << trace;
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
        endCall(ctx, id);
    }
    {
        const std::string id = "rm-upd-order-2@s";
        cSipContext* ctx = newCall(id, UA_SERVER);
        ASSERT_NE(ctx, nullptr);
        ctx->setIsRmActiveInCall();
        ASSERT_EQ(ctx->getSdpMsg(), nullptr);
        seen();
        const std::string trace = traced([&] {
            EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, nullptr, "orderTest", false, nullptr),
                      eRmUpdateNotSent);
        });
        EXPECT_TRUE(seen().updates.empty());
        EXPECT_NE(trace.find("] No Resource Id (Res. Id: 0)!!! Don't send Update message. Exit now\n"), std::string::npos)
            << trace;
        EXPECT_EQ(trace.find("not given sdp and cSdp is null"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("getNwSdp failed"), std::string::npos) << trace;
        endCall(ctx, id);
    }
}

// A request writes the lines of its own steps and no others: an update
// with unchanged media ends silently after naming its caller; a
// precedence-only update of a call without precedence data, and the
// release of the call's reservation, end at their send and its mark.
TEST_F(cRmUpdateTest, ARequestWritesTheLinesOfItsStepsOnly)
{
    // The texts of the lines the bandwidth requests wrote while run ran
    // (not those of the timers or the SDP record they use), each without
    // its "[LEVEL: source_line] " prefix.
    const auto linesOf = [](const std::function<void()>& run) {
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-own-lines-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        run();
        OpRttSetFacilityMask(sipTraceId(), 0);
        std::vector<std::string> lines;
        std::istringstream in(vyttest::readFile(OpRttTraceFilePath()));
        for (std::string line; std::getline(in, line);)
        {
            const std::size_t at = line.find("] ");
            const std::size_t source = line.find(": sipRm");
            if (at != std::string::npos && source != std::string::npos && source < at)
                lines.push_back(line.substr(at + 2));
        }
        return lines;
    };
    enum eKind { kUnchanged, kPrecedenceOnly, kRelease, kReserve };
    const std::pair<const char*, eKind> rows[] = {{"unchanged media", kUnchanged},
                                                  {"precedence only", kPrecedenceOnly},
                                                  {"release", kRelease},
                                                  {"reserve", kReserve}};
    int n = 0;
    for (const auto& [name, kind] : rows)
    {
        SCOPED_TRACE(name);
        const std::string id = "rm-own-lines-" + std::to_string(++n) + "@s";
        cSipContext* ctx = meteredCompletedCall(id);
        ASSERT_NE(ctx, nullptr);
        ctx->setSipAppl(&m_headerAppl);
        // The manager was told the call's media as they stand.
        cSdpNegotiator media;
        media.clear();
        ASSERT_EQ(media.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&media);
        ctx->sipUpdateSdpBackup(true);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 0;
        seen();
        const std::string index = std::to_string(ctx->getIndex());
        const std::string leg = std::to_string(static_cast<int>(eRmIncoming));
        std::vector<std::string> expected;
        std::vector<std::string> lines;
        switch (kind)
        {
        case kUnchanged:
            lines = linesOf([&] {
                EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, nullptr, "linesTest", false, nullptr),
                          eRmUpdateUnchanged);
            });
            expected = {"reqLeg=" + leg + ", sdpGiven=0", "sipRmUpdateRequest called from: linesTest"};
            break;
        case kPrecedenceOnly:
            lines = linesOf([&] {
                EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpUndefined, nullptr, "linesTest", true, nullptr),
                          eRmUpdateSent);
            });
            expected = {"reqLeg=" + leg + ", sdpGiven=0",
                        "sipRmUpdateRequest called from: linesTest",
                        std::string("Resource Update Request: reqLeg=") + RM::toString(eRmIncoming) +
                            ", sdpType=" + RM::toString(eRmSdpUndefined) + ", revertLastUpdate=0",
                        "Resource Update Request: Res. Id: 100, Src. Id: " + index + ", EmergencyCall: false",
                        "Building update message",
                        "Sending Resource Update Request: call-Id=" + id + ", ctxIndex=" + index,
                        "Dummy SDP reservation flag being set (0)"};
            break;
        case kRelease:
            lines = linesOf([&] { EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("linesTest", rmIdOf(100), uRmId{})); });
            expected = {"sipSendReleaseResourceRequest called from: linesTest. Callstate = " +
                            std::string(sipStateName(ctx->getCallState())) + sipSubStateName(ctx->getCallState()),
                        "Resource Release Request, Res. Id: 100, Src. Id: " + index,
                        "Sending Resource Release Request: call-Id=" + id + ", ctxIndex=" + index,
                        "setRmResourceRelRequestSent"};
            break;
        case kReserve:
        {
            // The request's SDP is followed by its source id and the
            // look for a keyset takeover's dialog.
            ctx->setApplicationDialog(&m_dialog);
            m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
            m_dialog.setRemoteTargetParts("2002", "127.0.0.2", 5060, "udp");
            lines = linesOf([&] { EXPECT_TRUE(sipRmSendIncomingReserve(ctx, nullptr, sRmRequestFlag{}, "linesTest")); });
            const auto sdp = std::find(lines.begin(), lines.end(), "SDP in RM request <set>");
            ASSERT_GE(std::distance(sdp, lines.end()), 3) << ::testing::PrintToString(lines);
            lines.assign(sdp, sdp + 3);
            lines[1] = lines[1].substr(0, lines[1].find(", callIdHash="));
            lines[2] = lines[2].substr(0, lines[2].find(':'));
            expected = {"SDP in RM request <set>", "sipBuildRmComboIndex: index=" + index + ", callId=" + id,
                        "getKeysetReplacesDialog"};
            ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
            break;
        }
        }
        EXPECT_EQ(lines, expected);
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RELEASE_RESPONSE);
        seen();
        endCall(ctx, id);
    }
}

// A transfer's update for a contact without a reservation, on a call
// without one of its own, names its leg and SDP kind and ends at "No
// Resource Id": nothing is sent.
TEST_F(cRmUpdateTest, ATransferUpdateWithoutAReservationIdEndsAtNoResourceId)
{
    const std::string id = "rm-transfer-none@s";
    cSipContext* ctx = meteredCompletedCall(id);
    ASSERT_NE(ctx, nullptr);
    ctx->m_rmReservationId = uRmId{};
    ctx->setSipAppl(&m_headerAppl);
    seen();
    cSdpNegotiator offer;
    offer.clear();
    ASSERT_EQ(offer.sdpParse(kOffer, 0), 0);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-transfer-none-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL);
    EXPECT_FALSE(sipRmSendTransferUpdate(ctx, uRmId{}, &offer, "transferTest"));
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_TRUE(seen().updates.empty());
    const std::string leg = std::string("] Resource Update Request: reqLeg=") + RM::toString(eRmOutgoing) +
                            ", sdpType=" + RM::toString(eRmSdpOffer) + ", revertLastUpdate=0\n";
    const std::size_t named = trace.find(leg);
    const std::size_t none = trace.find("] No Resource Id (Res. Id: 0)!!! Don't send Update message. Exit now\n");
    ASSERT_NE(named, std::string::npos) << trace;
    ASSERT_NE(none, std::string::npos) << trace;
    EXPECT_LT(named, none) << trace;
    endCall(ctx, id);
}

// A revert tells the manager to go back to the media of the call's
// network side: those become the media the manager knows of, so a later
// update naming the same media asks nothing.
TEST_F(cRmUpdateTest, ARevertMakesTheNetworkMediaTheKnownOnes)
{
    const std::string id = "rm-revert-backup@s";
    std::unique_ptr<sip_msg_struct_t> rec;
    cSipContext* ctx = waitingReInvite(id, rec);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    seen();
    // The new media did not come about: the call's network side is back on
    // the media it had before the re-INVITE.
    cSdpNegotiator before;
    before.clear();
    ASSERT_EQ(before.sdpParse(kOffer, 0), 0);
    ctx->sipUpdateNetworkSideSdp(&before);
    ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 0;
    ctx->sipRmUpdateRequestRevert("test");
    EXPECT_EQ(seen().updates.size(), 1u);
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
    ctx->deleteRmSavedUpdateData();
    EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, nullptr, "test", false, nullptr),
              eRmUpdateUnchanged);
    EXPECT_TRUE(seen().updates.empty());
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
    endCall(ctx, id);
}

// A media change that failed is taken back at the bandwidth manager: the
// call's reservation gets an update that reverts the previous one and
// carries no SDP; a call without bandwidth management sends none.
TEST_F(cRmUpdateTest, FailedMediaChangeRevertsTheLastUpdate)
{
    for (const bool metered : {true, false})
    {
        SCOPED_TRACE(metered ? "metered" : "not metered");
        const std::string callId = std::string("rm-revert-") + (metered ? "1" : "2") + "@t";
        cSipContext* ctx = meteredCompletedCall(callId);
        ASSERT_NE(ctx, nullptr);
        if (!metered)
            ctx->m_bits.m_rmActiveInCall = 0;
        seen();
        ctx->sipRmUpdateRequestRevert("test");
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), metered ? 1u : 0u);
        if (!metered)
            continue;
        const cUpdateResourceRequest& u = s.updates[0];
        EXPECT_EQ(u.m_reservationId.m_word[0], 100u);
        EXPECT_EQ(u.m_leg, eRmIncoming);
        EXPECT_EQ(u.m_sdpType, eRmSdpOffer);
        EXPECT_TRUE(u.revertPrevUpdate());
        EXPECT_EQ(u.getSdp(), nullptr);
        EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
    }
}

TEST_F(cRmUpdateTest, ForeignUpdateAnswerIsIgnoredAndTheTimeOutGoesOn)
{
    {
        const std::string id = "rm-upd-foreign@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(runUpdateAnswer(ctx, 555, eRmInsufficientResources), 0);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
        EXPECT_FALSE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_TRUE(seen().engine.empty());
        m_headerAppl.m_out.clear();
        EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
        EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        EXPECT_TRUE(m_headerAppl.m_out.empty());
        endCall(ctx, id);
    }
    {
        const std::string id = "rm-upd-timeout@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_UPDATE_RESPONSE));
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, 1u);
        EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        endCall(ctx, id);
    }
}

// A connected call that the phone ends with a BYE gives its reservation back
// with the release it sends the engine.
TEST_F(cRmUpdateTest, ByeOfTheCallerReleasesTheReservation)
{
    const std::string id = "rm-bye@s";
    cSipContext* ctx = meteredCompletedCall(id);
    ASSERT_NE(ctx, nullptr);
    seen();
    auto bye = siptest::parsedRecord("BYE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-rmbye\r\n"
                                     "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                     "Call-ID: " + id + "\r\nCSeq: 3 BYE\r\nMax-Forwards: 70\r\n"
                                     "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_BYE, bye.get()), 0);
    const sSeen s = seen();
    EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}});
    EXPECT_TRUE(ctx->isRmResourceRelRequestSent());
    endCall(ctx, id);
}

// An update answer while the call fails or is being released: the update
// record goes; a call being released gives its reservation back.
TEST_F(cRmUpdateTest, UpdateAnswerWhileTheCallEnds)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        bool reservationKept;
        std::vector<std::vector<uint64_t>> released;
        int result;  // a released call: that of its release request
    };
    const sCase cases[] = {
        {"failing", eFailure, true, {}, 0},
        {"terminating", eTerminating, true, {{100}}, 0},
        {"terminating, nothing left to release", eTerminating, false, {}, 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-upd-end-") + std::to_string(&c - cases) + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(c.state, false);
        if (!c.reservationKept)
            ctx->m_rmReservationId = uRmId{};
        EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), c.result);
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        const sSeen s = seen();
        EXPECT_TRUE(s.engine.empty()) << "the media change is not resumed";
        EXPECT_EQ(s.releases, c.released);
        endCall(ctx, id);
    }
}

namespace
{
constexpr const char* kEngineSdp = "v=0\r\no=2001 9 3 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                   "m=audio 6000 RTP/AVP 0\r\n";

class cRmMediaStepTest : public cRmUpdateTest
{
protected:
    // An answered incoming call (Success, or Completed after the ACK) with
    // reservation 100 and bandwidth management active; the network side
    // holds kOffer, the engine side kEngineSdp.
    cSipContext* meteredCall(const std::string& callId, bool acked)
    {
        sipControl.m_resourceMgmtEnabled = false;
        cSipContext* ctx = acked ? completedCall(callId) : answeredCall(callId);
        sipControl.m_resourceMgmtEnabled = true;
        if (ctx == nullptr)
            return nullptr;
        ctx->setIsRmActiveInCall();
        ctx->m_rmReservationId = rmIdOf(100);
        ctx->setSipAppl(&m_headerAppl);
        cSdpNegotiator engine;
        engine.clear();
        EXPECT_EQ(engine.sdpParse(kEngineSdp, 0), 0);
        ctx->sipUpdateUceSideSdp(&engine);
        // The application layer recorded the caller's offer.
        cSdpNegotiator network;
        network.clear();
        EXPECT_EQ(network.sdpParse(kOffer, 0), 0);
        ctx->sipUpdateNetworkSideSdp(&network);
        seen();
        return ctx;
    }
    // An engine message (its body unread by the hooks) bringing kEngineSdp.
    struct sEngineSdpMsg
    {
        sEngineSdpMsg()
        {
            sdp.clear();
            EXPECT_EQ(sdp.sdpParse(kEngineSdp, 0), 0);
        }
        cSdpNegotiator sdp;
        std::vector<unsigned char> body = std::vector<unsigned char>(4096);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
    };
    static std::string oLineOf(const cSdpNegotiator* sdp)
    {
        if (sdp == nullptr)
            return std::string();
        char* line = nullptr;
        int length = 0;
        sdp->getOLine(line, length);
        std::string out = line != nullptr ? line : "";
        delete[] line;
        return out;
    }
};
} // namespace

// The media steps that do not wait: each asks for one update of its leg
// with the kind the awaiting-answer flag gives, the call stays where it
// is, and the manager's answer is taken there.
TEST_F(cRmMediaStepTest, MediaStepsUpdateWithoutWaiting)
{
    enum eStep
    {
        eAck,
        eMediaConfirmed,
        eOwnUpdateAnswered,
    };
    struct sCase
    {
        const char* name;
        eStep step;
        bool awaiting;        // the awaiting-answer flag before the step
        eRmRequestLeg leg;
        eRmSdpType kind;
        bool awaitingAfter;
        const char* oLine;    // of the SDP the update names
        uint32_t offerAnswer = 3;      // the call's offer/answer state before an ACK
        const char* ackSdp = nullptr;  // the ACK's SDP
    };
    const sCase cases[] = {
        // This side's 200 OK carried the offer; the ACK brings the answer.
        {"ACK after an offer", eAck, true, eRmIncoming, eRmSdpAnswer, false, "o=- 7 1 IN IP4 127.0.0.2", 1, kOffer},
        // A new SDP in the ACK of an exchanged call: an offer.
        {"ACK with nothing offered", eAck, false, eRmIncoming, eRmSdpOffer, true, "o=- 7 2 IN IP4 127.0.0.2", 3,
         kVideoOffer},
        {"media confirmed", eMediaConfirmed, true, eRmOutgoing, eRmSdpAnswer, false, "o=2001 9 3 IN IP4 10.0.0.9"},
        {"own UPDATE answered", eOwnUpdateAnswered, false, eRmIncoming, eRmSdpAnswer, false, "o=- 7 2 IN IP4 127.0.0.2"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-media-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, c.step != eAck);
        ASSERT_NE(ctx, nullptr);
        const int32_t state = ctx->getCallState();
        if (c.awaiting)
            ctx->setRmAwaitingSdpAnswer();
        else
            ctx->resetRmAwaitingSdpAnswer();
        switch (c.step)
        {
        case eAck:
        {
            // The caller's ACK reaches the call in Success.
            ctx->m_bits.m_offerAnswerState = c.offerAnswer;
            auto ack = callerAck(id, c.ackSdp);
            EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            break;
        }
        case eMediaConfirmed:
            uceEventMediaCnfrRmInterface(ctx, "test");
            EXPECT_EQ(ctx->getCallState(), state);
            break;
        case eOwnUpdateAnswered:
        {
            auto info = std::make_unique<cUceMediaInfo>();
            cSdpNegotiator answer;
            answer.clear();
            EXPECT_EQ(answer.sdpParse(kVideoOffer, 0), 0);
            std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &answer, sizeof info->m_sdpNegotiator);
            update_sent_2XX_final_response_received_RmInterface(ctx, info.get(), false, 0, "test");
            EXPECT_EQ(ctx->getCallState(), state);
            break;
        }
        }
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), 1u);
        const cUpdateResourceRequest& u = s.updates[0];
        EXPECT_EQ(u.m_reservationId.m_word[0], 100u);
        EXPECT_EQ(u.m_leg, c.leg);
        EXPECT_EQ(u.m_sdpType, c.kind);
        EXPECT_EQ(u.m_callIdentity, id);
        EXPECT_FALSE(u.m_oldOlinePresent);
        EXPECT_EQ(oLineOf(u.getSdp()), c.oLine);
        EXPECT_EQ(ctx->isRmAwaitingSdpAnswer(), c.awaitingAfter);
        ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_FALSE(ctx->getRmSavedUpdateData()->blocking());
        // The answer is taken where the call is; nothing goes on to the
        // engine or the peer because of it.
        const int32_t now = ctx->getCallState();
        m_headerAppl.m_out.clear();
        EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
        EXPECT_EQ(ctx->getCallState(), now);
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        EXPECT_TRUE(seen().engine.empty());
        EXPECT_TRUE(m_headerAppl.m_out.empty());
        endCall(ctx, id);
    }
}

// An ACK that settles no media (none in it, or the SDP the call holds
// again) asks the manager for nothing and leaves its offer/answer view as
// it was, whichever side was last to offer.
TEST_F(cRmMediaStepTest, AckThatSettlesNoMediaAsksForNoUpdate)
{
    struct sCase
    {
        const char* name;
        const char* ackSdp;
        bool awaiting;
    };
    const sCase cases[] = {
        {"no sdp", nullptr, false},
        {"no sdp, an answer awaited", nullptr, true},
        {"the same sdp again", kOffer, false},
        {"the same sdp again, an answer awaited", kOffer, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-ack-nothing-") + std::to_string(&c - cases) + "@s";
        cSipContext* ctx = meteredCall(id, false);
        ASSERT_NE(ctx, nullptr);
        if (c.awaiting)
            ctx->setRmAwaitingSdpAnswer();
        else
            ctx->resetRmAwaitingSdpAnswer();
        ctx->m_bits.m_offerAnswerState = 3;
        auto ack = callerAck(id, c.ackSdp);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ack.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        const sSeen s = seen();
        EXPECT_TRUE(s.updates.empty());
        EXPECT_TRUE(s.engine.empty()) << "nothing for the engine either";
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_EQ(ctx->isRmAwaitingSdpAnswer(), c.awaiting);
        endCall(ctx, id);
    }
}

// Media the manager already knows are not sent again: once an update went,
// the same network SDP asks for nothing (and raises no alarm) until it, or
// the engine's SDP, changes.
// A granted update whose answer carries the manager's SDP makes it the
// engine side's SDP of the call; an answer without one, or a refusal,
// leaves that SDP as it was.
TEST_F(cRmMediaStepTest, TheManagersSdpInAGrantedUpdateBecomesTheEngineSide)
{
    constexpr const char* kManagerSdp = "v=0\r\no=2001 9 5 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\n"
                                        "t=0 0\r\nm=audio 6000 RTP/AVP 8\r\n";
    struct sRow
    {
        const char* name;
        int32_t code;
        bool withSdp;
        const char* engineOLine;
    };
    const sRow rows[] = {
        {"granted with the manager's SDP", eRmOk, true, "o=2001 9 5 IN IP4 10.0.0.9"},
        {"granted without SDP", eRmOk, false, "o=2001 9 3 IN IP4 10.0.0.9"},
        {"refused with SDP", eRmInsufficientResources, true, "o=2001 9 3 IN IP4 10.0.0.9"},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_headerAppl.m_out.clear();
        const std::string id = "rm-update-sdp-" + std::to_string(++n) + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = waitingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        cSdpNegotiator engine;
        engine.clear();
        ASSERT_EQ(engine.sdpParse(kEngineSdp, 0), 0);
        ctx->sipUpdateUceSideSdp(&engine);
        cUpdateResourceResponse a;
        a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
        a.m_reservationId = rmIdOf(100);
        a.m_responseCode = static_cast<eRmResponseCode>(row.code);
        cSdpNegotiator manager;
        manager.clear();
        ASSERT_EQ(manager.sdpParse(kManagerSdp, 0), 0);
        if (row.withSdp)
            a.setSdpNegotObj(&manager);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
        ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
        EXPECT_EQ(run(ctx, SIP_RM_UPDATE_RESPONSE, &msg), 0);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        EXPECT_EQ(oLineOf(&ctx->getSdpMsg()->m_uceSideSdp), row.engineOLine);
        seen();
        ctx->m_rmReservationId = uRmId{};
        endCall(ctx, id);
    }
}

TEST_F(cRmMediaStepTest, UnchangedMediaAskForNoUpdate)
{
    const std::string id = "rm-media-unchanged@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    const uint64_t failOpenBefore = sipRmFailOpenCount();
    sipMethodAck_Success_RmInterface(ctx, "test");
    EXPECT_EQ(seen().updates.size(), 1u);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);

    sipMethodAck_Success_RmInterface(ctx, "test");
    uceEventMediaCnfrRmInterface(ctx, "test");
    EXPECT_TRUE(seen().updates.empty());
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
    EXPECT_EQ(sipRmFailOpenCount(), failOpenBefore);

    // The engine marked its SDP changed: the update goes.
    ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
    uceEventMediaCnfrRmInterface(ctx, "test");
    const sSeen s = seen();
    ASSERT_EQ(s.updates.size(), 1u);
    EXPECT_EQ(s.updates[0].m_leg, eRmOutgoing);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    endCall(ctx, id);
}

// An update of either leg is judged by the call's network SDP and the
// engine's mark: after the alerting's update of the engine leg, an engine
// SDP that changed without the engine marking it asks for nothing; a
// network SDP whose o-line moved since the last update, or an engine media
// request that brought a new SDP (its MEDIAINFO marks it), is told. The
// engine side's backup stays the SDP before the engine's offer (what a
// refusal of that offer puts back).
TEST_F(cRmMediaStepTest, UpdatesOfEitherLegAreJudgedByTheNetworkSdpAndTheEnginesMark)
{
    constexpr const char* kOtherEngineSdp = "v=0\r\no=2001 9 4 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                            "m=audio 6002 RTP/AVP 8\r\n";
    constexpr const char* kMovedNetworkSdp = "v=0\r\no=- 7 2 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\n"
                                             "t=0 0\r\nm=audio 5000 RTP/AVP 0\r\n";
    enum eChange
    {
        eNothing,
        eEngineAnswerUnmarked,
        eNetworkMoved,
        eEngineMediaRequest,
    };
    struct sRow
    {
        const char* name;
        eChange change;
        bool told;
    };
    const sRow rows[] = {
        {"nothing changed", eNothing, false},
        {"the engine's answer with other media, not marked", eEngineAnswerUnmarked, false},
        {"the network SDP moved", eNetworkMoved, true},
        {"the engine's media request with a new SDP", eEngineMediaRequest, true},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-judged-" + std::to_string(++n) + "@s";
        cSipContext* ctx = meteredCall(id, false);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eProceeding, false);
        ctx->setRmAwaitingSdpAnswer();
        std::vector<unsigned char> body(4096);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        // The alerting with the engine side's SDP: the engine leg is told.
        EXPECT_TRUE(uceEventAddrComplRmInterface(ctx, &msg, nullptr, true, "test"));
        ASSERT_EQ(seen().updates.size(), 1u);
        EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);

        cSdpNegotiator other;
        other.clear();
        ASSERT_EQ(other.sdpParse(kOtherEngineSdp, 0), 0);
        std::unique_ptr<cUceMediaInfo> info;
        switch (row.change)
        {
        case eNothing: uceEventMediaCnfrRmInterface(ctx, "test"); break;
        case eEngineAnswerUnmarked:
            ctx->sipUpdateUceSideSdp(&other);
            EXPECT_TRUE(uceEventAnsRmInterface(ctx, &msg, 1, &other, "test"));
            break;
        case eNetworkMoved:
        {
            cSdpNegotiator moved;
            moved.clear();
            ASSERT_EQ(moved.sdpParse(kMovedNetworkSdp, 0), 0);
            ctx->sipUpdateNetworkSideSdp(&moved);
            uceEventMediaCnfrRmInterface(ctx, "test");
            break;
        }
        case eEngineMediaRequest:
        {
            // The engine's MEDIAINFO asking for a media change with a new
            // SDP, as the media-modify step takes it in.
            info = std::make_unique<cUceMediaInfo>();
            info->m_action = eActionRequest;
            info->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED;
            std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &other, sizeof info->m_sdpNegotiator);
            VytComMsg_t request{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                                static_cast<int32_t>(info->sendLength()), info.get()};
            ctx->setCallState(eCompleted, false);
            EXPECT_NE(uceEventMediaModify_req_Sdp(ctx, &request), 0);
            ASSERT_EQ(ctx->getSdpMsg()->m_sdpChangedInMediaInfo, 1);
            uceEventMediaCnfrRmInterface(ctx, "test");
            break;
        }
        }
        const sSeen s = seen();
        EXPECT_EQ(s.updates.size(), row.told ? 1u : 0u);
        if (!s.updates.empty())
        {
            EXPECT_EQ(s.updates[0].m_leg, eRmOutgoing);
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
        }
        if (row.change == eEngineMediaRequest)
        {
            // The engine side's SDP before its offer is still the backup.
            ASSERT_NE(ctx->getTempSdpMsg(), nullptr);
            EXPECT_EQ(oLineOf(&ctx->getTempSdpMsg()->m_uceSideSdp), "o=2001 9 3 IN IP4 10.0.0.9");
        }
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        endCall(ctx, id);
    }
}

// The engine's acknowledgement of a media change: one that makes a new
// offer waits in Media-Modify - RM-Blocked, its update naming the o-line
// this side replaced in the engine's SDP (once); one that answers this
// leg's offer goes on at once.
TEST_F(cRmMediaStepTest, MediaAcknowledgementOfferWaitsAndNamesTheReplacedOLine)
{
    const std::string id = "rm-media-ack@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    const std::string replaced = "o=2001 9 3 IN IP4 10.0.0.9";
    char* key = new char[replaced.size() + 1];
    std::memcpy(key, replaced.c_str(), replaced.size() + 1);
    ctx->getSdpMsg()->savePrevOLine(key, static_cast<int32_t>(replaced.size()));
    ctx->setCallState(eMediaModify, false);
    auto info = std::make_unique<cUceMediaInfo>();
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceMediaInfo::kFixedLength), info.get()};

    ctx->resetRmAwaitingSdpAnswer();
    EXPECT_EQ(uceEventMediaModify_ACK_RmInterface(ctx, &msg, "test"), 0);
    EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
    EXPECT_TRUE(ctx->isRmAwaitingSdpAnswer());
    sSeen s = seen();
    ASSERT_EQ(s.updates.size(), 1u);
    EXPECT_EQ(s.updates[0].m_leg, eRmOutgoing);
    EXPECT_EQ(s.updates[0].m_sdpType, eRmSdpOffer);
    EXPECT_TRUE(s.updates[0].m_oldOlinePresent);
    EXPECT_EQ(s.updates[0].m_oldOline, replaced);
    EXPECT_EQ(ctx->getSdpMsg()->m_prevOLineSaved, 0);
    ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
    EXPECT_TRUE(ctx->getRmSavedUpdateData()->blocking());
    EXPECT_TRUE(ctx->getRmSavedUpdateData()->m_eventFromUce);
    EXPECT_NE(ctx->getRmSavedUpdateData()->getVytMsg(), nullptr);
    ctx->deleteRmSavedUpdateData();
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);

    // The next acknowledgement answers that offer: no wait, no key left.
    ctx->setCallState(eMediaModify, false);
    ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
    EXPECT_EQ(uceEventMediaModify_ACK_RmInterface(ctx, &msg, "test"), 8);
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
    EXPECT_FALSE(ctx->isRmAwaitingSdpAnswer());
    s = seen();
    ASSERT_EQ(s.updates.size(), 1u);
    EXPECT_EQ(s.updates[0].m_sdpType, eRmSdpAnswer);
    EXPECT_FALSE(s.updates[0].m_oldOlinePresent);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());

    // Without management in the call nothing is asked.
    ctx->resetRmActiveInCall();
    EXPECT_EQ(uceEventMediaModify_ACK_RmInterface(ctx, &msg, "test"), 1);
    EXPECT_TRUE(seen().updates.empty());
    endCall(ctx, id);
}

// Responses of the far end: a provisional or final response with SDP
// updates the SIP leg's reservation and goes on at once (8); a 200 OK
// whose SDP did not change asks nothing; the 200 OK to a re-INVITE
// without SDP carries the far end's offer, and its MEDIAINFO waits.
TEST_F(cRmMediaStepTest, ResponsesUpdateTheSipLeg)
{
    enum eStep
    {
        eRinging,
        eProgress,
        eFinal,
        eFinalUnchanged,
        eReInviteAnswered,
        eReInviteOffered,
    };
    struct sCase
    {
        const char* name;
        eStep step;
        bool awaiting;
        int result;
        std::optional<eRmSdpType> kind;  // of the update, none: nothing asked
        bool awaitingAfter;
        bool blocked;
    };
    const sCase cases[] = {
        {"180 after an offer", eRinging, true, 8, eRmSdpAnswer, true, false},
        {"183 with nothing offered", eProgress, false, 8, eRmSdpOffer, true, false},
        {"200 OK, new SDP", eFinal, true, 8, eRmSdpAnswer, false, false},
        {"200 OK, same SDP", eFinalUnchanged, true, 8, std::nullopt, true, false},
        {"200 OK to a re-INVITE", eReInviteAnswered, true, 8, eRmSdpAnswer, false, false},
        {"200 OK offering to a re-INVITE", eReInviteOffered, false, 0, eRmSdpOffer, true, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-resp-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        if (c.awaiting)
            ctx->setRmAwaitingSdpAnswer();
        else
            ctx->resetRmAwaitingSdpAnswer();
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(kVideoOffer, 0), 0);
        auto info = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &sdp, sizeof info->m_sdpNegotiator);
        int result = -1;
        switch (c.step)
        {
        case eRinging: result = sipResponseRingingRmInterface(ctx, &sdp, nullptr, "test", nullptr); break;
        case eProgress: result = sipResponse18XRmInterface(ctx, &sdp, nullptr, "test", nullptr); break;
        case eFinal: result = sipResponse200OKRmInterface(ctx, nullptr, true, "test", nullptr); break;
        case eFinalUnchanged: result = sipResponse200OKRmInterface(ctx, nullptr, false, "test", nullptr); break;
        case eReInviteAnswered:
        case eReInviteOffered:
            ctx->m_bits.m_offerExpected = c.step == eReInviteOffered ? 1 : 0;
            result = sipResponse200OK_MediaModifyRmInterface(ctx, info.get(), "test");
            break;
        }
        EXPECT_EQ(result, c.result);
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), c.kind ? 1u : 0u);
        if (c.kind)
        {
            EXPECT_EQ(s.updates[0].m_leg, eRmIncoming);
            EXPECT_EQ(s.updates[0].m_sdpType, *c.kind);
            EXPECT_EQ(s.updates[0].m_reservationId.m_word[0], 100u);
        }
        EXPECT_EQ(ctx->isRmAwaitingSdpAnswer(), c.awaitingAfter);
        EXPECT_EQ((ctx->getCallState() & eRmBlocked) != 0, c.blocked);
        if (c.blocked)
        {
            ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
            EXPECT_NE(ctx->getRmSavedUpdateData()->getMediaInfo(), nullptr);
        }
        if (c.kind)
        {
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
            EXPECT_EQ(ctx->getCallState() & eRmBlocked, 0);
        }
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        endCall(ctx, id);
    }
}

// A media step's update that cannot go out is traced as its step names it:
// the 200 OK to a re-INVITE (answering or offering), the ACK and the media
// confirmation "sipRmUpdateReques (..)", the answer to the call's own UPDATE
// "sipRmUpdateRequest(..)"; the step goes on at once.
TEST_F(cRmMediaStepTest, AnUnsentMediaStepUpdateIsTracedByItsStep)
{
    enum eStep
    {
        eReInviteAnswered,
        eReInviteOffered,
        eMediaConfirmed,
        eOwnUpdateAnswered,
    };
    struct sCase
    {
        const char* name;
        eStep step;
        const char* line;
    };
    const sCase cases[] = {
        {"200 OK to a re-INVITE", eReInviteAnswered, "] Not able to call sipRmUpdateReques (..)\n"},
        {"200 OK offering to a re-INVITE", eReInviteOffered, "] Not able to call sipRmUpdateReques (..)\n"},
        {"media confirmed", eMediaConfirmed, "] Not able to call sipRmUpdateReques (..)\n"},
        {"own UPDATE answered", eOwnUpdateAnswered, "] Not able to call sipRmUpdateRequest(..)\n"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-media-unsent-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        const int32_t state = ctx->getCallState();
        cSdpNegotiator sdp;
        sdp.clear();
        EXPECT_EQ(sdp.sdpParse(kVideoOffer, 0), 0);
        auto info = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &sdp, sizeof info->m_sdpNegotiator);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-media-unsent-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        RM::setBandwidthManagerName("nobody-holds-it");
        switch (c.step)
        {
        case eReInviteAnswered:
        case eReInviteOffered:
            ctx->setRmAwaitingSdpAnswer();
            ctx->m_bits.m_offerExpected = c.step == eReInviteOffered ? 1 : 0;
            EXPECT_EQ(sipResponse200OK_MediaModifyRmInterface(ctx, info.get(), "test"), 1);
            break;
        case eMediaConfirmed: uceEventMediaCnfrRmInterface(ctx, "test"); break;
        case eOwnUpdateAnswered: update_sent_2XX_final_response_received_RmInterface(ctx, info.get(), false, 0, "test"); break;
        }
        RM::setBandwidthManagerName(kEngine);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find(c.line), std::string::npos) << c.line << trace;
        EXPECT_EQ(ctx->getCallState(), state) << "nothing waits";
        EXPECT_TRUE(seen().updates.empty());
        endCall(ctx, id);
    }
}

// An answer of the SIP leg is held to the video the manager granted the
// reservation: a higher H.264 level or video bandwidth is lowered in the
// update request and in the engine message the answer became; an answer
// within the maxima, and an offer, go as they are.
TEST_F(cRmMediaStepTest, AnAnswerOfTheSipLegIsHeldToTheGrantedVideo)
{
    // H.264 level 4 (profile-level-id 42e028), 512 kb/s of video.
    static constexpr const char* kVideoAnswer =
        "v=0\r\no=- 7 5 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
        "m=audio 5000 RTP/AVP 0\r\nm=video 5002 RTP/AVP 96\r\nb=AS:512\r\na=rtpmap:96 H264/90000\r\n"
        "a=fmtp:96 profile-level-id=42e028\r\n";
    enum eStep
    {
        eReInviteAnswered,
        eFinal,
        eProvisionalAnswer,
        eReInviteOffered,
    };
    struct sCase
    {
        const char* name;
        eStep step;
        int maxLevel;
        int maxBandwidth;
        int level;      // of the request's SDP and of the engine message's
        int bandwidth;
    };
    const sCase cases[] = {
        {"200 OK to a re-INVITE, both above", eReInviteAnswered, H264_LEVEL_3, 384, H264_LEVEL_3, 384},
        {"200 OK to a re-INVITE, the level above", eReInviteAnswered, H264_LEVEL_3, 1024, H264_LEVEL_3, 512},
        {"200 OK to a re-INVITE, the bandwidth above", eReInviteAnswered, H264_LEVEL_5, 256, H264_LEVEL_4, 256},
        {"200 OK to a re-INVITE, within", eReInviteAnswered, H264_LEVEL_5, 1024, H264_LEVEL_4, 512},
        {"200 OK to the INVITE", eFinal, H264_LEVEL_3, 384, H264_LEVEL_3, 384},
        {"18x answering the offer", eProvisionalAnswer, H264_LEVEL_3, 384, H264_LEVEL_3, 384},
        {"200 OK offering to a re-INVITE", eReInviteOffered, H264_LEVEL_3, 384, H264_LEVEL_4, 512},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-video-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(ctx->updateRmMaxH264ProfileLevel(rmIdOf(100), c.maxLevel));
        ASSERT_TRUE(ctx->updateRmMaxVideoCodecBW(rmIdOf(100), c.maxBandwidth));
        cSdpNegotiator sdp;
        sdp.clear();
        ASSERT_EQ(sdp.sdpParse(kVideoAnswer, 0), 0);
        ASSERT_EQ(sdp.getParsedData().h264Profile, H264_LEVEL_4);
        ASSERT_EQ(sdp.getParsedData().videoBandwidth, 512u);
        ctx->sipUpdateNetworkSideSdp(&sdp);
        auto info = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &sdp, sizeof info->m_sdpNegotiator);
        auto answer = std::make_unique<cUceAnswer>();
        std::memcpy(static_cast<void*>(&answer->m_sdpNegotiator), &sdp, sizeof answer->m_sdpNegotiator);
        cRingingData ringing;
        ringing.m_addrCompl = std::make_unique<cUceAddrCompl>();
        std::memcpy(static_cast<void*>(&ringing.m_addrCompl->m_sdpNegotiator), &sdp,
                    sizeof ringing.m_addrCompl->m_sdpNegotiator);
        const cSdpNegotiator* out = nullptr;
        switch (c.step)
        {
        case eReInviteAnswered:
        case eReInviteOffered:
            ctx->setRmAwaitingSdpAnswer();
            if (c.step == eReInviteOffered)
                ctx->resetRmAwaitingSdpAnswer();
            ctx->m_bits.m_offerExpected = c.step == eReInviteOffered ? 1 : 0;
            sipResponse200OK_MediaModifyRmInterface(ctx, info.get(), "test");
            out = reinterpret_cast<const cSdpNegotiator*>(&info->m_sdpNegotiator);
            break;
        case eFinal:
            ctx->setRmAwaitingSdpAnswer();
            EXPECT_EQ(sipResponse200OKRmInterface(ctx, nullptr, true, "test", answer.get()), 8);
            out = reinterpret_cast<const cSdpNegotiator*>(&answer->m_sdpNegotiator);
            break;
        case eProvisionalAnswer:
            ctx->setRmAwaitingSdpAnswer();
            EXPECT_EQ(sipResponseRingingRmInterface(ctx, &sdp, nullptr, "test", &ringing), 8);
            out = reinterpret_cast<const cSdpNegotiator*>(&ringing.m_addrCompl->m_sdpNegotiator);
            break;
        }
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), 1u);
        const cSdpNegotiator* sent = s.updates[0].getSdp();
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->getParsedData().h264Profile, c.level);
        EXPECT_EQ(sent->getParsedData().videoBandwidth, static_cast<unsigned>(c.bandwidth));
        EXPECT_EQ(out->getParsedData().h264Profile, c.level);
        EXPECT_EQ(out->getParsedData().videoBandwidth, static_cast<unsigned>(c.bandwidth));
        char text[4096] = {};
        ASSERT_EQ(out->getRawSDP(text, sizeof text), 0);
        EXPECT_NE(std::strstr(text, ("b=AS:" + std::to_string(c.bandwidth) + "\r\n").c_str()), nullptr) << text;
        EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
        endCall(ctx, id);
    }
}

// The engine's alerting and answer with a changed SDP update the engine
// leg's reservation: the ANSWER to this leg's offer and every ADDRCOMPL go
// on at once; an ANSWER that makes an offer of its own waits, kept, for the
// update's answer; an unchanged SDP or a call without a reservation asks
// nothing.
TEST_F(cRmMediaStepTest, EngineAlertingAndAnswerUpdateTheEngineLeg)
{
    enum eStep
    {
        eAnswer,
        eAlerting,
    };
    struct sCase
    {
        const char* name;
        eStep step;
        bool awaiting;
        bool changed;
        bool reserved;
        bool goesOn;
        std::optional<eRmSdpType> kind;
        bool awaitingAfter;
    };
    const sCase cases[] = {
        {"answer to the caller's offer", eAnswer, true, true, true, true, eRmSdpAnswer, false},
        {"answer making an offer", eAnswer, false, true, true, false, eRmSdpOffer, true},
        {"answer, same SDP", eAnswer, true, false, true, true, std::nullopt, true},
        {"answer, no reservation", eAnswer, true, true, false, true, std::nullopt, true},
        {"alerting after the caller's offer", eAlerting, true, true, true, true, eRmSdpAnswer, true},
        {"alerting with nothing offered", eAlerting, false, true, true, true, eRmSdpOffer, true},
        {"alerting, same SDP", eAlerting, true, false, true, true, std::nullopt, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-engine-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, false);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eProceeding, false);
        if (!c.reserved)
            ctx->m_rmReservationId = uRmId{};
        if (c.awaiting)
            ctx->setRmAwaitingSdpAnswer();
        else
            ctx->resetRmAwaitingSdpAnswer();
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
        // The caller's leg was reserved before the engine took the call;
        // the engine has given it its context since.
        std::snprintf(reinterpret_cast<char*>(ctx->m_destContext.contextName), sizeof ctx->m_destContext.contextName,
                      "%s", "engine-ans-ctx");
        ctx->m_destContext.contextType = 3;
        sEngineSdpMsg in;
        VytComMsg_t& msg = in.msg;
        const bool goesOn = c.step == eAnswer ? uceEventAnsRmInterface(ctx, &msg, c.changed ? 1 : 0, &in.sdp, "test")
                                              : uceEventAddrComplRmInterface(ctx, &msg, nullptr, c.changed, "test");
        EXPECT_EQ(goesOn, c.goesOn);
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), c.kind ? 1u : 0u);
        EXPECT_EQ(ctx->isRmAwaitingSdpAnswer(), c.awaitingAfter);
        EXPECT_EQ((ctx->getCallState() & eRmBlocked) != 0, !c.goesOn);
        if (!c.kind)
        {
            EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
            endCall(ctx, id);
            continue;
        }
        const cUpdateResourceRequest& u = s.updates[0];
        EXPECT_EQ(u.m_reservationId.m_word[0], 100u);
        EXPECT_EQ(u.m_leg, eRmOutgoing);
        EXPECT_EQ(u.m_sdpType, *c.kind);
        EXPECT_EQ(u.m_callIdentity, id);
        EXPECT_STREQ(u.m_callId.m_name, "engine-ans-ctx") << "the manager learns the call's engine context";
        EXPECT_EQ(u.m_callId.m_type, 3);
        EXPECT_EQ(oLineOf(u.getSdp()), "o=2001 9 3 IN IP4 10.0.0.9");
        ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
        cRmSavedUpdateData* saved = ctx->getRmSavedUpdateData();
        EXPECT_EQ(saved->blocking(), !c.goesOn);
        if (c.goesOn)
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
        else
        {
            // The ANSWER waits as it came, for its continuation.
            ASSERT_NE(saved->getVytMsg(), nullptr);
            EXPECT_EQ(saved->getVytMsg()->length, msg.length);
            EXPECT_TRUE(saved->m_eventFromUce);
            EXPECT_TRUE(saved->m_flag) << "the ANSWER's SDP goes on with it";
            ctx->deleteRmSavedUpdateData();
            ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
            ctx->reSetSipRmSubState();
        }
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        endCall(ctx, id);
    }
}

// Engine messages while a call waits for its update are held back; one
// more than the queue takes would be lost, so the call is released
// instead (the engine is told and the call ends).
TEST_F(cRmUpdateTest, HeldBackMessageLostReleasesTheCall)
{
    const std::string id = "rm-held-lost@s";
    std::unique_ptr<sip_msg_struct_t> rec;
    cSipContext* ctx = waitingReInvite(id, rec);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(static_cast<int32_t>(eCompleted) | eRmBlocked, false);
    std::vector<std::unique_ptr<cUceMediaInfo>> infos;
    for (int i = 0; i <= kRmHeldBackMessages; ++i)
    {
        infos.push_back(std::make_unique<cUceMediaInfo>());
        infos.back()->m_pduInfo.init(infos.back()->m_pduLength, cUcePduInfo::kControlValue);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), infos.back().get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
        if (i < kRmHeldBackMessages)
        {
            EXPECT_EQ(ctx->queuedMediaCount(), i + 1);
            EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eCompleted) | eRmBlocked);
        }
    }
    EXPECT_EQ(ctx->getCallState() & eRmBlocked, 0) << "the call no longer waits";
    const sSeen s = seen();
    EXPECT_NE(std::find(s.engine.begin(), s.engine.end(), UCE_MSGTYPE_RELEASE), s.engine.end());
    endCall(ctx, id);
}

// The one code of an answer over its contacts: any reserved contact wins;
// among refusals an error of the manager (4) wins over everything, then no
// room (1), else the last code; an answer without entries gives its own.
TEST(RmReduceResponseCodes, ReducesPerContactCodes)
{
    struct sCase
    {
        const char* name;
        std::vector<int32_t> codes;
        int32_t own;
        int32_t reduced;
    };
    const sCase cases[] = {
        {"no room among codec refusals", {1, 5, 1}, 0, 1},
        {"the last other code", {5, 3}, 0, 3},
        {"a manager error after no room", {1, 4}, 0, 4},
        {"a manager error first", {4, 1, 5}, 0, 4},
        {"one reserved", {3, 0, 1}, 0, 0},
        {"no entries", {}, 3, 3},
    };
    for (const sCase& c : cases)
    {
        cReserveResourceResponse a;
        a.m_responseCode = static_cast<eRmResponseCode>(c.own);
        for (int32_t code : c.codes)
        {
            cEndPointReservation e;
            e.setEpAddr("127.0.0.3");
            e.m_responseCode = static_cast<eRmResponseCode>(code);
            a.addReservation(e);
        }
        EXPECT_EQ(sipRmReduceResponseCodes(a), c.reduced) << c.name;
    }
}

// An INVITE without SDP tells the manager its session by checksums of its
// Call-ID and From tag; without either the SETUP carries no ids and no
// dummy offer can be made.
TEST(RmDummyOffer, SessionIdsAndTheDummyOffer)
{
    struct sCase
    {
        const char* name;
        std::string fromTag;  // empty: no tag
        bool withSdp;
        bool ids;
    };
    const sCase cases[] = {
        {"Call-ID and tag", "tag-7", false, true},
        {"no From tag", "", false, false},
        {"the SETUP has SDP", "tag-7", true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tag = c.fromTag.empty() ? std::string() : ";tag=" + c.fromTag;
        auto invite = siptest::parsedRecord("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-d1\r\n"
                                            "From: <sip:2002@127.0.0.2>" + tag + "\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                            "Call-ID: dummy-1@site-a\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                                            "Content-Length: 0\r\n\r\n");
        ASSERT_NE(invite, nullptr);
        auto setup = std::make_unique<cUceSetup>();
        sipAddRmSessionAndVersionId(*setup, *invite->pSipObject);
        if (c.withSdp)
        {
            cSdpNegotiator sdp;
            sdp.clear();
            ASSERT_EQ(sdp.sdpParse(kOffer, 0), 0);
            std::memcpy(static_cast<void*>(&setup->m_sdpNegotiator), &sdp, sizeof sdp);
        }
        uint32_t session = 0;
        uint32_t version = 0;
        ASSERT_EQ(sipGetRmSessionAndVersionId(*setup, session, version), c.ids);
        cSdpNegotiator dummy;
        dummy.clear();
        ASSERT_EQ(sipRmDummyOfferOf(*setup, dummy), c.ids);
        if (!c.ids)
            continue;
        EXPECT_EQ(session, calculateCheckSum("dummy-1@site-a"));
        EXPECT_EQ(version, calculateCheckSum("tag-7"));
        char* line = nullptr;
        int length = 0;
        dummy.getOLine(line, length);
        const std::string oline(line != nullptr ? line : "");
        delete[] line;
        EXPECT_EQ(oline, "o=IRM " + std::to_string(session) + " " + std::to_string(version) + " IN IP4 127.0.0.1");
        EXPECT_TRUE(dummy.isRmDummySdp());
    }
}

// With MLPP on, a refusal for bandwidth on a policy marked for ASAC answers
// the waiting INVITE 488 with Warning 370; any other refusal keeps the
// ordinary answer.
TEST_F(cRmInviteTest, MlppRefusalOnAnAsacPolicyIs488WithWarning370)
{
    struct sCase
    {
        const char* name;
        bool mlpp;
        int32_t asac;
        int status;
        const char* warning;
    };
    const sCase cases[] = {
        {"MLPP and ASAC", true, 1, 488, "Warning: 370 "},
        {"MLPP, no ASAC policy", true, 0, 606, "Warning: 399 "},
        {"MLPP off", false, 1, 606, "Warning: 399 "},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_mllpFeature = c.mlpp;
        const std::string id = std::string("rm-mlpp-") + c.name + "@s";
        m_headerAppl.m_out.clear();
        m_headerAppl.m_headers.clear();
        cSipContext* ctx = waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmInsufficientResources}, c.asac);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        seen();
        ASSERT_EQ(m_headerAppl.m_out.size(), 1u);
        EXPECT_EQ(m_headerAppl.m_out[0].statusCode, c.status);
        ASSERT_EQ(m_headerAppl.m_headers.size(), 1u);
        EXPECT_NE(m_headerAppl.m_headers[0].find(c.warning), std::string::npos) << m_headerAppl.m_headers[0];
        EXPECT_EQ(m_headerAppl.m_headers[0].find("Insufficient Bandwidth") != std::string::npos, c.status == 488);
        endCall(ctx, id);
    }
    sipCmnControl.m_mllpFeature = false;
}

// A re-INVITE that replaces a dialog reserves its offer anew: the call's
// reservation is released (its answer not waited for), the call waits for
// the reserve answer, and the MEDIAINFO goes once the new reservation is
// the call's.
TEST_F(cRmUpdateTest, ReplacingReInviteReservesAnew)
{
    const std::string id = "rm-replaces@s";
    std::unique_ptr<sip_msg_struct_t> rec;
    cSipContext* ctx = replacingReInvite(id, rec);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
    sSeen s = seen();
    EXPECT_TRUE(s.engine.empty()) << "no MEDIAINFO before the answer";
    EXPECT_TRUE(s.updates.empty());
    EXPECT_EQ(s.releases, (std::vector<std::vector<uint64_t>>{{100}}));
    ASSERT_EQ(s.reserves.size(), 1u);
    EXPECT_EQ(s.reserves[0].m_leg, eRmIncoming);
    EXPECT_FALSE(ctx->isRmResourceRelRequestSent()) << "a later release is not held back";
    EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);

    auto bytes = answer(*ctx, {eRmOk});
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    s = seen();
    EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
    EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u) << "the new reservation";
    EXPECT_TRUE(ctx->isRmSavedDataEqNull());
    endCall(ctx, id);
}

// A pre-emption answer of the second kind to a later state's reserve
// releases the call with 488; only a call that tried to pre-empt (MLPP on,
// its policy marked for ASAC) traces that the pre-emption failed.
TEST_F(cRmUpdateTest, ALaterStatesEmergencyPreemptionAnswerReleasesTheCall)
{
    struct sRow
    {
        const char* name;
        bool precedence;  // MLPP on, the call's policy marked for ASAC
    };
    const sRow rows[] = {{"without precedence", false}, {"precedence, no call to pre-empt", true}};
    const bool mlpp = sipCmnControl.m_mllpFeature;
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-later-emergency-preemption-" + std::to_string(++n) + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = replacingReInvite(id, rec);
        ASSERT_NE(ctx, nullptr);
        seen();
        sipCmnControl.m_mllpFeature = row.precedence;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-later-preempt-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        auto bytes = answer(*ctx, {eRmPreemptableCallsEmergency}, row.precedence ? 1 : 0);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        sipCmnControl.m_mllpFeature = mlpp;
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_NE(trace.find("] (handleRmReserveResponseB_Side) MLPP: RM returned eRmPreemptableCalls. Must release "
                             "preemptable calls first. Then reroute this call.\n"),
                  std::string::npos)
            << trace;
        EXPECT_EQ(trace.find("MLPP: Failed to preempt calls.") != std::string::npos, row.precedence) << trace;
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_FALSE(seen().engine.empty()) << "the engine is released";
        endCall(ctx, id);
    }
}

// A device of a keyset line takes the call over with Replaces: the call's
// reservation (the held device's, 100) is kept as the hold-replace
// reservation, nothing is released, and the new device's offer is reserved
// (200). A completed takeover gives the held one back (its release answer
// does not end the call's management); a takeover the engine refused gives
// the new one back and the held one is the call's again; a call that ends
// during the takeover releases both. At the end of each nothing is kept.
TEST_F(cRmUpdateTest, AKeysetTakeoverHoldsTheReplacedReservationUntilItIsDecided)
{
    enum eOutcome
    {
        kCompleted,
        kRefusedByTheEngine,
        kEndedMeanwhile,
    };
    struct sCase
    {
        const char* name;
        eOutcome outcome;
        std::vector<std::vector<uint64_t>> decided;  // released when the takeover is decided
        uint64_t kept;                               // the call's reservation afterwards
        std::vector<std::vector<uint64_t>> atEnd;    // released at the call's end
    } const cases[] = {
        {"completed", kCompleted, {{100}}, 200, {{200}}},
        {"refused by the engine", kRefusedByTheEngine, {{200}}, 100, {{100}}},
        {"the call ends meanwhile", kEndedMeanwhile, {}, 200, {{200, 100}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-takeover-") + c.name + "@s";
        std::unique_ptr<sip_msg_struct_t> rec;
        cSipContext* ctx = replacingReInvite(id, rec, true);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
        sSeen s = seen();
        EXPECT_TRUE(s.releases.empty()) << "the held device's reservation is kept";
        ASSERT_EQ(s.reserves.size(), 1u);
        EXPECT_EQ(ctx->m_rmSavedReservationId.m_word[0], 100u);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);

        cReserveResourceResponse granted;
        granted.m_sourceId = sipRmComboIndexOf(*ctx);
        cEndPointReservation e;
        e.setEpAddr("10.0.0.2");
        e.m_responseCode = eRmOk;
        e.m_reservationId = rmIdOf(200);
        granted.addReservation(e);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(granted)));
        ASSERT_GT(encodeRmMsg(granted, bytes.data(), static_cast<int>(bytes.size())), 0);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 200u);
        EXPECT_EQ(ctx->m_rmSavedReservationId.m_word[0], 100u);

        if (c.outcome == kCompleted)
            sipRmReleaseHoldReplace(ctx, "test");
        if (c.outcome == kRefusedByTheEngine)
            sipRmRestoreHoldReplace(ctx, "test");
        s = seen();
        EXPECT_EQ(s.releases, c.decided);
        if (!c.decided.empty())
        {
            // Its answer is not the end of the call's bandwidth management.
            EXPECT_EQ(runReleaseAnswer(ctx, {c.decided[0][0]}), 0);
            EXPECT_TRUE(ctx->isRmActiveInCall());
            EXPECT_FALSE(ctx->isRmResourceRelRequestSent());
        }
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], c.kept);
        EXPECT_EQ(ctx->m_rmSavedReservationId.m_word[0], c.outcome == kEndedMeanwhile ? 100u : 0u);

        EXPECT_FALSE(ctx->sipSendReleaseResourceRequest("end of call"));
        EXPECT_EQ(seen().releases, c.atEnd);
        EXPECT_EQ(runReleaseAnswer(ctx, c.atEnd[0].size() == 2 ? std::initializer_list<uint64_t>{200, 100}
                                                                  : std::initializer_list<uint64_t>{c.kept}),
                  0);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        EXPECT_EQ(ctx->m_rmSavedReservationId.m_word[0], 0u);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        endCall(ctx, id);
    }
}

// The reserve answer of a replacing re-INVITE does not come in time: the
// re-INVITE goes on unmetered (counted), the MEDIAINFO to the engine; the
// call is not left blocked.
TEST_F(cRmUpdateTest, ReplacingReInviteWithoutAReserveAnswerGoesOnUnmetered)
{
    const std::string id = "rm-replaces-timeout@s";
    std::unique_ptr<sip_msg_struct_t> rec;
    cSipContext* ctx = replacingReInvite(id, rec);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
    seen();
    const uint64_t failOpenBefore = sipRmFailOpenCount();
    ASSERT_TRUE(timeOut(ctx, SIP_TIMER_RM_RESERVE_RESPONSE));
    EXPECT_EQ(seen().engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    EXPECT_EQ(ctx->getCallState(), eMediaModify);
    EXPECT_TRUE(ctx->isRmSavedDataEqNull());
    EXPECT_FALSE(ctx->isRmActiveInCall());
    EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, 1u);
    endCall(ctx, id);
}

// The precedence update of the engine's SETUPACK makes the call's network
// media the ones the manager knows of, as every update that goes does: a
// later update of the same media asks nothing.
TEST_F(cRmMediaStepTest, APrecedenceUpdateMakesTheNetworkMediaTheKnownOnes)
{
    const std::string id = "rm-precedence-backup@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 0;
    EXPECT_EQ(uceEventSetupAckRmInterface(ctx, "test"), 0);
    EXPECT_EQ(seen().updates.size(), 1u);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    EXPECT_EQ(sipRmSendUpdate(ctx, uRmId{}, eRmIncoming, eRmSdpOffer, nullptr, "test", false, nullptr),
              eRmUpdateUnchanged);
    EXPECT_TRUE(seen().updates.empty());
    endCall(ctx, id);
}

// Every step that keeps the record of an update it sent says so with
// "Storing IRM data": the engine's SETUPACK, the engine's media request, the
// far end's offering 200 OK to a re-INVITE, the engine's media change
// without re-INVITE and a call pickup's multi-way request.
TEST_F(cRmMediaStepTest, EveryKeptUpdateRecordIsTraced)
{
    enum eStep
    {
        eSetupAck,
        eEngineMediaRequest,
        eOfferingReInviteAnswer,
        eSuppressedReInvite,
        ePickup,
    };
    const std::pair<const char*, eStep> rows[] = {
        {"SETUPACK", eSetupAck},
        {"engine media request", eEngineMediaRequest},
        {"offering 200 OK to a re-INVITE", eOfferingReInviteAnswer},
        {"media change without re-INVITE", eSuppressedReInvite},
        {"call pickup", ePickup},
    };
    int n = 0;
    for (const auto& [name, step] : rows)
    {
        SCOPED_TRACE(name);
        const std::string id = "rm-kept-record-" + std::to_string(++n) + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ctx->resetRmAwaitingSdpAnswer();
        cSdpNegotiator offer;
        offer.clear();
        ASSERT_EQ(offer.sdpParse(kVideoOffer, 0), 0);
        auto info = std::make_unique<cUceMediaInfo>();
        std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &offer, sizeof info->m_sdpNegotiator);
        sUceSdpArea area{};
        static_assert(sizeof offer == sizeof area);
        std::memcpy(static_cast<void*>(&area), static_cast<const void*>(&offer), sizeof area);
        sEngineSdpMsg engine;
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-kept-record-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DETAIL);
        switch (step)
        {
        case eSetupAck: uceEventSetupAckRmInterface(ctx, "test"); break;
        case eEngineMediaRequest: uceEventMediaModify_req_RmInterface(ctx, &engine.msg, "test"); break;
        case eOfferingReInviteAnswer:
            ctx->m_bits.m_offerExpected = 1;
            sipResponse200OK_MediaModifyRmInterface(ctx, info.get(), "test");
            break;
        case eSuppressedReInvite: suppressINVITEwithNoSDP_RmInterface(ctx, info.get(), "test"); break;
        case ePickup: uceEventMWCInfoCpuCtRmInterface(ctx, &area, 1, "test"); break;
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_EQ(seen().updates.size(), 1u);
        ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
        const std::size_t stored = trace.find("] Storing IRM data\n");
        EXPECT_NE(stored, std::string::npos) << trace;
        EXPECT_EQ(trace.find("] Storing IRM data\n", stored + 1), std::string::npos) << "once: " << trace;
        // The answer ends the wait (the engine message of the media request
        // is an empty stand-in its step does not take further).
        runUpdateAnswer(ctx, 100, eRmOk);
        endCall(ctx, id);
    }
}

// The engine's media change answered by a MEDIAINFO (no re-INVITE without
// SDP): its offer updates the SIP leg first and the MEDIAINFO waits for the
// answer; without management in the call it goes at once.
TEST_F(cRmMediaStepTest, SuppressedReInviteWaitsForItsUpdate)
{
    for (const bool active : {true, false})
    {
        SCOPED_TRACE(active ? "metered" : "not metered");
        const std::string id = std::string("rm-suppress-") + (active ? "on" : "off") + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        if (!active)
            ctx->resetRmActiveInCall();
        ctx->resetRmAwaitingSdpAnswer();
        auto info = std::make_unique<cUceMediaInfo>();
        cSdpNegotiator sdp;
        sdp.clear();
        ASSERT_EQ(sdp.sdpParse(kVideoOffer, 0), 0);
        std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &sdp, sizeof info->m_sdpNegotiator);
        EXPECT_EQ(suppressINVITEwithNoSDP_RmInterface(ctx, info.get(), "test"), active ? 0 : 8);
        sSeen s = seen();
        EXPECT_EQ(s.updates.size(), active ? 1u : 0u);
        if (active)
        {
            EXPECT_EQ(s.updates[0].m_leg, eRmIncoming);
            EXPECT_EQ(s.updates[0].m_sdpType, eRmSdpOffer);
            EXPECT_EQ(oLineOf(s.updates[0].getSdp()), oLineOf(&sdp));
            EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eCompleted) | eRmBlocked);
            ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
            EXPECT_TRUE(ctx->getRmSavedUpdateData()->blocking());
            EXPECT_NE(ctx->getRmSavedUpdateData()->getMediaInfo(), nullptr);
            EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
            EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
            EXPECT_EQ(ctx->getCallState() & eRmBlocked, 0);
        }
        endCall(ctx, id);
    }
    // An update that cannot be sent lets the MEDIAINFO go at once, traced
    // as the provisional responses' updates are.
    const std::string id = "rm-suppress-unsent@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    ctx->m_rmReservationId = uRmId{};
    auto info = std::make_unique<cUceMediaInfo>();
    cSdpNegotiator sdp;
    sdp.clear();
    ASSERT_EQ(sdp.sdpParse(kVideoOffer, 0), 0);
    std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &sdp, sizeof info->m_sdpNegotiator);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-suppress-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    EXPECT_EQ(suppressINVITEwithNoSDP_RmInterface(ctx, info.get(), "test"), 8);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_NE(trace.find("] Not able to call sipRmUpdateRequest (..)\n"), std::string::npos) << trace;
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
    seen();
    endCall(ctx, id);
}

// With MLPP on, the engine's acknowledgement of an incoming call's SETUP
// tells the manager the call's precedence and engine context in an update
// without SDP that the call does not wait for; a call without precedence
// sends it without precedence data (the manager answers that it serves no
// such update, and the call goes on); a call without reservation tells
// nothing.
TEST_F(cRmMediaStepTest, SetupAckTellsTheManagerThePrecedenceAndEngineContext)
{
    sipCmnControl.m_mllpFeature = true;
    struct sCase
    {
        const char* name;
        char priority;  // 0: the call has no precedence
        bool reserved;
        int result;
        bool update;
    };
    const sCase cases[] = {
        {"flash call", '6', true, 0, true},
        {"routine call", '0', true, 0, true},
        {"no precedence", 0, true, 0, true},
        {"no reservation", '6', false, 1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-setupack-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        if (!c.reserved)
            ctx->m_rmReservationId = uRmId{};
        ctx->m_rPriority = {};
        if (c.priority != 0)
        {
            std::snprintf(ctx->m_rPriority.m_networkDomain, sizeof ctx->m_rPriority.m_networkDomain, "uc");
            std::snprintf(ctx->m_rPriority.m_precedenceDomain, sizeof ctx->m_rPriority.m_precedenceDomain, "000000");
            ctx->m_rPriority.m_priority = c.priority;
        }
        std::memcpy(ctx->m_destContext.contextName, "engine-ctx-1", 12);
        ctx->m_destContext.contextType = 55;
        EXPECT_EQ(uceEventSetupAckRmInterface(ctx, "test"), c.result);
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), c.update ? 1u : 0u);
        if (c.update)
        {
            const cUpdateResourceRequest& u = s.updates[0];
            EXPECT_EQ(u.m_sdpType, eRmSdpUndefined);
            EXPECT_EQ(u.getSdp(), nullptr);
            EXPECT_EQ(u.m_reservationId.m_word[0], 100u);
            ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull());
            EXPECT_FALSE(ctx->getRmSavedUpdateData()->blocking());
            if (c.priority == 0)
            {
                EXPECT_FALSE(u.m_precedencePresent);
                EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmFailure), 0);
                EXPECT_TRUE(ctx->isRmActiveInCall());
                EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
            }
            else
            {
                ASSERT_TRUE(u.m_precedencePresent);
                EXPECT_EQ(u.m_precedence.m_precedence, c.priority == '6' ? 6 : 0);
                EXPECT_EQ(std::string(u.m_precedence.m_contextId.m_name, 12), "engine-ctx-1");
                EXPECT_EQ(u.m_precedence.m_contextId.m_type, 55);
                EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
            }
        }
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        endCall(ctx, id);
    }
    sipCmnControl.m_mllpFeature = false;
}

// The engine's SETUPACK tells the manager the engine context before the
// SETUPCONFIRM goes: also when the SETUPCONFIRM cannot be sent (here to an
// alias nobody holds), the manager has learnt the context.
TEST_F(cRmMediaStepTest, SetupAckTellsTheManagerEvenWhenTheConfirmationFails)
{
    sipCmnControl.m_mllpFeature = true;
    const std::string id = "rm-setupack-unsent@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    std::snprintf(ctx->m_rPriority.m_networkDomain, sizeof ctx->m_rPriority.m_networkDomain, "uc");
    std::snprintf(ctx->m_rPriority.m_precedenceDomain, sizeof ctx->m_rPriority.m_precedenceDomain, "000000");
    ctx->m_rPriority.m_priority = '6';
    ctx->setCallState(eProceeding, false);
    auto ack = std::make_unique<cUceSetupAck>();
    std::memcpy(ack->m_sourceContext.contextName, "engine-ctx-2", 12);
    ack->m_sourceContext.contextType = 55;
    std::memcpy(ack->m_sourceAliasName.aliasName, "nobody-holds-it!", 16);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceSetupAck::kFixedLength), ack.get()};
    EXPECT_EQ(uceEventSetupAck(ctx, &msg), 1);
    const sSeen s = seen();
    ASSERT_EQ(s.updates.size(), 1u);
    EXPECT_EQ(std::string(s.updates[0].m_precedence.m_contextId.m_name, 12), "engine-ctx-2");
    ctx->sipVytTmCancelTimer(true);
    ctx->deleteRmSavedUpdateData();
    endCall(ctx, id);
    sipCmnControl.m_mllpFeature = false;
}

// The engine's bandwidth request of a multi-way call. A call pickup's (a
// conference put between the legs asks the same way) updates the call's
// reservation with the engine side's new offer and waits for the answer,
// which goes back to the engine as the outcome (refusals 0, else 1; no
// answer in time: granted); without management or SDP the engine is told
// granted at once. A transfer's update is not waited for, and nothing is
// reported.
TEST_F(cRmMediaStepTest, MultiWayBandwidthRequestReportsItsOutcomeToTheEngine)
{
    enum eAnswer
    {
        kNoAnswer,
        kGranted,
        kRefused,
        kTimeout,
    };
    struct sCase
    {
        const char* name;
        int32_t requestNumber;
        bool active;
        bool withSdp;
        eAnswer answer;
        bool update;
        bool blocked;
        std::vector<int32_t> reported;  // the IRM responses, in the end
    } const cases[] = {
        {"pickup granted", 1, true, true, kGranted, true, true, {1}},
        {"pickup refused", 1, true, true, kRefused, true, true, {0}},
        {"pickup without an answer in time", 1, true, true, kTimeout, true, true, {1}},
        {"pickup without management", 1, false, true, kNoAnswer, false, false, {1}},
        {"pickup without SDP", 1, true, false, kNoAnswer, false, false, {1}},
        {"transfer", 0, true, true, kRefused, true, false, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-mwci-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        if (!c.active)
            ctx->resetRmActiveInCall();
        sUceSdpArea area{};
        if (c.withSdp)
        {
            cSdpNegotiator offer;
            offer.clear();
            ASSERT_EQ(offer.sdpParse(kVideoOffer, 0), 0);
            static_assert(sizeof offer == sizeof area);
            std::memcpy(static_cast<void*>(&area), static_cast<const void*>(&offer), sizeof area);
        }
        EXPECT_EQ(uceEventMWCInfoCpuCtRmInterface(ctx, &area, c.requestNumber, "test"), 0);
        sSeen s = seen();
        ASSERT_EQ(s.updates.size(), c.update ? 1u : 0u);
        if (c.update)
        {
            EXPECT_EQ(s.updates[0].m_leg, eRmOutgoing);
            EXPECT_EQ(s.updates[0].m_sdpType, eRmSdpOffer);
            EXPECT_EQ(s.updates[0].m_reservationId.m_word[0], 100u);
        }
        EXPECT_EQ(ctx->getCallState(), c.blocked ? static_cast<int32_t>(eCompleted) | eRmBlocked
                                                 : static_cast<int32_t>(eCompleted));
        std::vector<int32_t> reported = s.irmAnswers;
        switch (c.answer)
        {
        case kNoAnswer: break;
        case kGranted: EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0); break;
        case kRefused: EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmInsufficientResources), 0); break;
        case kTimeout:
            ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE);
            EXPECT_EQ(sipRmUpdateTimeout(ctx), 0);
            break;
        }
        s = seen();
        reported.insert(reported.end(), s.irmAnswers.begin(), s.irmAnswers.end());
        EXPECT_EQ(reported, c.reported);
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_EQ(ctx->getCallState(), eCompleted) << "the call stays";
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
        endCall(ctx, id);
    }
}

// A transfer's bandwidth request on a call without a reservation of its
// own updates every contact reservation with the engine side's offer, once
// each, and waits for none of them: no answer timer runs, no record is
// kept, whatever the SIP side's media did meanwhile.
TEST_F(cRmMediaStepTest, ATransferUpdatesEveryContactReservationWithoutWaiting)
{
    const std::string id = "rm-mwci-transfer-contacts@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    ctx->m_rmReservationId = uRmId{};
    giveContacts(ctx, {7, 8, 9});
    // The SIP side's media are what the manager was last told.
    ctx->sipUpdateSdpBackup(true);
    // This side rewrote the engine side's o-line before: the first offer
    // towards the engine side names the replaced one, once.
    const std::string replaced = "o=2001 9 3 IN IP4 10.0.0.9";
    char* key = new char[replaced.size() + 1];
    std::memcpy(key, replaced.c_str(), replaced.size() + 1);
    ctx->getSdpMsg()->savePrevOLine(key, static_cast<int32_t>(replaced.size()));
    seen();
    sUceSdpArea area{};
    cSdpNegotiator offer;
    offer.clear();
    ASSERT_EQ(offer.sdpParse(kVideoOffer, 0), 0);
    std::memcpy(static_cast<void*>(&area), static_cast<const void*>(&offer), sizeof area);
    EXPECT_EQ(uceEventMWCInfoCpuCtRmInterface(ctx, &area, 0, "test"), 0);
    const sSeen s = seen();
    std::vector<uint64_t> updated;
    std::vector<std::string> previous;
    for (const cUpdateResourceRequest& u : s.updates)
    {
        updated.push_back(u.m_reservationId.m_word[0]);
        previous.push_back(u.m_oldOlinePresent ? u.m_oldOline : "-");
        EXPECT_EQ(u.m_leg, eRmOutgoing);
        EXPECT_EQ(u.m_sdpType, eRmSdpOffer);
        EXPECT_EQ(oLineOf(u.getSdp()), oLineOf(&offer));
    }
    EXPECT_EQ(updated, (std::vector<uint64_t>{7, 8, 9}));
    EXPECT_EQ(previous, (std::vector<std::string>{replaced, "-", "-"}));
    EXPECT_EQ(ctx->getSdpMsg()->m_prevOLineSaved, 0);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0) << "no answer is waited for";
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
    EXPECT_EQ(ctx->getCallState(), eCompleted);
    endCall(ctx, id);
}

namespace
{
// Moves this process's operator log to a directory of its own for a test's
// length: the node's file is shared by every test process running at the
// time, whose reports of the same timer would be counted too.
class cOwnOpLog
{
public:
    cOwnOpLog()
    {
        OpLogFlush();
        if (const char* was = std::getenv("VYT_LOG_DIR"))
            m_was = was;
        char dir[] = "/tmp/rm-oplog-XXXXXX";
        if (::mkdtemp(dir) != nullptr)
        {
            m_dir = dir;
            ::setenv("VYT_LOG_DIR", dir, 1);
        }
    }
    ~cOwnOpLog()
    {
        OpLogFlush();
        if (m_was)
            ::setenv("VYT_LOG_DIR", m_was->c_str(), 1);
        else
            ::unsetenv("VYT_LOG_DIR");
        if (!m_dir.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    bool ready() const { return !m_dir.empty(); }

private:
    std::optional<std::string> m_was;
    std::string m_dir;
};

// How many reports of the named manager timer the operator log holds.
int managerTimerReports(const char* timer)
{
    std::ifstream in(OpLogFilePath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string what = std::string("failed: RM: ") + timer + " timer";
    int n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++n;
    return n;
}

// Holds an engine PROGRESS back in the call's queue.
void holdEngineMessage(cSipContext* ctx)
{
    auto progress = std::make_unique<cUceBaseMsg>();
    progress->m_messageId = UCE_MSGTYPE_PROGRESS;
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(sizeof(cUceBaseMsg)), progress.get()};
    ASSERT_EQ(uceEventQMediaMsg(ctx, &msg), 0);
}
} // namespace

namespace
{
int s_keptStepRuns = 0;
// A step that waited for its update and goes on when the answer comes.
int keptStep(cSipContext*)
{
    ++s_keptStepRuns;
    return 0;
}
} // namespace

// The engine's media confirmation held back while a step waits for its
// update runs once the answer let the step go on, and the update it asks
// for keeps its own record: its answer is taken and stops its timer.
TEST_F(cRmMediaStepTest, AHeldBackMessagesUpdateOutlivesTheAnsweredOne)
{
    const std::string id = "rm-held-own-update@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    ctx->newRmSavedUpdateData(eRmIncoming, eRmSdpOffer, false);
    ctx->getRmSavedUpdateData()->m_postRmUpdateFunction = keptStep;
    ctx->setCallState(static_cast<int32_t>(eWaitForMediaCnfr) | eRmBlocked, true);
    auto info = std::make_unique<cUceMediaInfo>();
    info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
    info->m_action = eActionAck;
    // New engine media: a new version on another port.
    cSdpNegotiator confirmed;
    confirmed.clear();
    ASSERT_EQ(confirmed.sdpParse("v=0\r\no=2001 9 4 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                 "m=audio 6002 RTP/AVP 0\r\n",
                                 0),
              0);
    std::memcpy(static_cast<void*>(&info->m_sdpNegotiator), &confirmed, sizeof info->m_sdpNegotiator);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceMediaInfo::kFixedLength), info.get()};
    EXPECT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
    ASSERT_EQ(ctx->queuedMediaCount(), 1);
    seen();
    s_keptStepRuns = 0;
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    EXPECT_EQ(s_keptStepRuns, 1);
    EXPECT_EQ(ctx->queuedMediaCount(), 0);
    const sSeen s = seen();
    ASSERT_EQ(s.updates.size(), 1u) << "the confirmed media ask for their own update";
    EXPECT_EQ(s.updates[0].m_leg, eRmOutgoing);
    EXPECT_EQ(s.updates[0].m_sdpType, eRmSdpAnswer);
    ASSERT_FALSE(ctx->isRmSavedUpdateDataEqNull()) << "the new update keeps its record";
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmOk), 0);
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE), 0) << "the answer stopped its timer";
    endCall(ctx, id);
}

// An update time-out ends bandwidth management in every state. A real
// pending step of a blocked call goes on, of a call being released gives
// the call's reservation back, in any other state only goes; the engine
// messages it held back run in each of these cases. A marker record only
// goes.
TEST_F(cRmMediaStepTest, UpdateTimeoutEndsManagementInEveryState)
{
    const cOwnOpLog ownLog;
    ASSERT_TRUE(ownLog.ready());
    struct sCase
    {
        const char* name;
        int32_t state;
        bool realStep;
        bool released;
    } const cases[] = {
        {"real step, call being released", eTerminating, true, true},
        {"real step, call established", eCompleted, true, false},
        {"marker, call being released", eTerminating, false, false},
        {"marker, call established", eCompleted, false, false},
        {"real step, call blocked", static_cast<int32_t>(eCompleted) | eRmBlocked, true, false},
        {"marker, call blocked", static_cast<int32_t>(eCompleted) | eRmBlocked, false, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-upd-timeout-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ctx->newRmSavedUpdateData(eRmIncoming, eRmSdpOffer, false);
        ctx->getRmSavedUpdateData()->m_postRmUpdateFunction =
            c.realStep ? sipMethodModifyRequestPostRm_Upd : sipPostRmReserveUpdateNonBlocking;
        ctx->setCallState(c.state, true);
        holdEngineMessage(ctx);
        ASSERT_EQ(ctx->queuedMediaCount(), 1);
        ctx->m_bits.m_rmUpdatePending = 1;  // its request went out
        const int reportsBefore = managerTimerReports("SIP_TIMER_RM_UPDATE_RESPONSE");
        EXPECT_EQ(sipRmUpdateTimeout(ctx), 0);
        EXPECT_EQ(managerTimerReports("SIP_TIMER_RM_UPDATE_RESPONSE") - reportsBefore, 1);
        EXPECT_EQ(ctx->m_bits.m_rmUpdatePending, 0u);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_EQ(ctx->getCallState() & 0xFF, 0) << "no longer blocked";
        EXPECT_EQ(ctx->queuedMediaCount(), c.realStep ? 0 : 1) << "held messages run after a real step";
        ctx->deleteQMediaPtrList();
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        const sSeen s = seen();
        if (c.released)
        {
            ASSERT_EQ(s.releases.size(), 1u);
            EXPECT_EQ(s.releases[0], std::vector<uint64_t>{100u});
        }
        else
            EXPECT_TRUE(s.releases.empty());
        endCall(ctx, id);
    }
}

// A reserve time-out ends bandwidth management in every state and is
// reported when its request went out; a call already being released runs the engine
// messages held back for the answer instead of waiting on; elsewhere they
// stay; the record goes in each case.
TEST_F(cRmMediaStepTest, ReserveTimeoutEndsManagementInEveryState)
{
    const cOwnOpLog ownLog;
    ASSERT_TRUE(ownLog.ready());
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t after;
        int heldAfter;
    } const cases[] = {
        {"call being released", eTerminating, eTerminating, 0},
        {"call established", eCompleted, eCompleted, 1},
        {"call blocked", static_cast<int32_t>(eCompleted) | eRmBlocked, eCompleted, 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-res-timeout-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ctx->newRmSavedData(rmIdOf(100));
        ctx->setCallState(c.state, true);
        holdEngineMessage(ctx);
        ctx->m_bits.m_rmReservePending = 1;  // its request went out
        const int reportsBefore = managerTimerReports("SIP_TIMER_RM_RESERVE_RESPONSE");
        const uint64_t failOpenBefore = sipRmFailOpenCount();
        sipRmReserveTimeoutBlocked(ctx);
        EXPECT_EQ(managerTimerReports("SIP_TIMER_RM_RESERVE_RESPONSE") - reportsBefore, 1);
        EXPECT_EQ(ctx->m_bits.m_rmReservePending, 0u);
        EXPECT_EQ(sipRmFailOpenCount() - failOpenBefore, 1u);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_EQ(ctx->getCallState(), c.after);
        EXPECT_EQ(ctx->queuedMediaCount(), c.heldAfter);
        ctx->deleteQMediaPtrList();
        endCall(ctx, id);
    }
}

// A manager answer timer's expiry counts only while the call holds that
// very timer: one the call stopped, or whose slot a newer timer of the
// kind took, does nothing; with two update timers held at once (an update
// sent while another's answer is awaited) the expiry of the one in the
// later slot is taken and frees its own slot, the other one runs on.
TEST_F(cRmUpdateTest, AnAnswerTimersExpiryCountsOnlyWhileTheCallHoldsThatTimer)
{
    const std::string id = "rm-timer-slots@s";
    cSipContext* ctx = meteredCompletedCall(id);
    ASSERT_NE(ctx, nullptr);
    const int ms = sipControl.m_start.rmResponseTimer;
    // The older update's timer lands in the second slot, the newer one in
    // the first.
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_HUNGUP, 100 * ms), 0);
    const int hungup = ctx->timerSlotOf(SIP_TIMER_HUNGUP);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RM_UPDATE_RESPONSE, ms), 0);
    int older = -1;
    for (int i = 0; i < 4; ++i)
        if (ctx->m_timers[i].m_type == SIP_TIMER_RM_UPDATE_RESPONSE)
            older = i;
    ASSERT_GT(older, hungup);
    const VytTmTimerId olderId = ctx->m_timers[older].m_id;
    ASSERT_EQ(ctx->sipVytTmCancelTimer(SIP_TIMER_HUNGUP), 0);
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RM_UPDATE_RESPONSE, 2 * ms), 0);
    const int newer = ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE);
    ASSERT_EQ(newer, hungup);
    const VytTmTimerId newerId = ctx->m_timers[newer].m_id;
    // The update the older timer waits for, not blocking the call.
    const auto awaitUpdate = [ctx]() {
        ctx->newRmSavedUpdateData(eRmIncoming, eRmSdpOffer, false);
        ctx->getRmSavedUpdateData()->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
    };
    awaitUpdate();
    const uint64_t countedBefore = sipRmFailOpenCount();

    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(ms, note));
    ASSERT_EQ(timerOf(note), SIP_TIMER_RM_UPDATE_RESPONSE);
    ASSERT_EQ(std::memcmp(&note.m_timerId, &olderId, sizeof olderId), 0);
    EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
    EXPECT_FALSE(ctx->isRmActiveInCall()) << "the older update's time-out is taken";
    EXPECT_EQ(sipRmFailOpenCount() - countedBefore, 1u);
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE, olderId), 0) << "its own slot is freed";
    EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE, newerId), newer) << "the newer one runs on";

    struct sStale
    {
        const char* name;
        bool cancelNewer;
        VytTmTimerId timer;
    } const stale[] = {
        {"the older timer delivered again", false, olderId},
        {"the newer timer after the call stopped it", true, newerId},
    };
    for (const sStale& c : stale)
    {
        SCOPED_TRACE(c.name);
        if (c.cancelNewer)
        {
            ASSERT_EQ(ctx->sipVytTmCancelTimer(SIP_TIMER_RM_UPDATE_RESPONSE), 0);
        }
        ctx->setIsRmActiveInCall();
        ASSERT_TRUE(ctx->isRmActiveInCall());
        awaitUpdate();
        const uint64_t before = sipRmFailOpenCount();
        VytTmNotifyMsg again = note;
        again.m_timerId = c.timer;
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &again), 0);
        EXPECT_TRUE(ctx->isRmActiveInCall()) << "no action";
        EXPECT_EQ(sipRmFailOpenCount(), before);
        EXPECT_FALSE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_EQ(ctx->timerSlotOf(SIP_TIMER_RM_UPDATE_RESPONSE) >= 0, !c.cancelNewer);
    }
    endCall(ctx, id);
}

// A caller whose INVITE carried no SDP reserved the dummy offer of its
// session ids; the engine's ANSWER brings the first real SDP. The dummy
// reservation is released (its answer not waited for) and a late
// reservation of the engine side replaces it, naming the call's own peer
// (the caller's user and host: the caller's context has no endpoint list
// of its own), with the ANSWER waiting for it. Granted: the ANSWER goes on
// and the new reservation is the call's; with no dialog to name the peer
// by, the call goes on unmetered.
TEST_F(cRmMediaStepTest, TheEnginesFirstSdpReplacesTheCallersDummyReservation)
{
    struct sCase
    {
        const char* name;
        bool dialog;
        bool waits;
    };
    for (const sCase c : {sCase{"the caller's peer named", true, true}, sCase{"no dialog", false, false}})
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-dummy-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, false);
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eProceeding, false);
        ctx->m_rmDummySdpRes = 1;
        ctx->setRmAwaitingSdpAnswer();
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
        m_dialog.setRemoteUri("2002", "127.0.0.2", 5060);
        ASSERT_TRUE(m_dialog.setRemoteTarget("<sip:2002@127.0.0.2:5060>"));
        if (!c.dialog)
            ctx->setApplicationDialog(nullptr);
        const uint64_t failOpen = sipRmFailOpenCount();
        sEngineSdpMsg in;
        EXPECT_EQ(uceEventAnsRmInterface(ctx, &in.msg, 1, &in.sdp, "test"), !c.waits);
        sSeen s = seen();
        EXPECT_EQ(s.releases, std::vector<std::vector<uint64_t>>{{100}}) << "the dummy reservation goes";
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        if (!c.waits)
        {
            EXPECT_TRUE(s.reserves.empty());
            EXPECT_FALSE(ctx->isRmActiveInCall());
            EXPECT_EQ(sipRmFailOpenCount(), failOpen + 1);
            EXPECT_EQ(ctx->getCallState() & eRmBlocked, 0);
            endCall(ctx, id);
            continue;
        }
        ASSERT_EQ(s.reserves.size(), 1u);
        const cReserveResourceRequest& r = s.reserves[0];
        EXPECT_EQ(r.m_leg, eRmOutgoing);
        EXPECT_NE(r.m_flags & RM_RESV_LATE, 0);
        EXPECT_EQ(r.m_callIdentity, id);
        EXPECT_EQ(r.m_dn, "2002");
        ASSERT_EQ(r.endpoints().size(), 1u);
        EXPECT_EQ(r.endpoints()[0].m_host, "127.0.0.2");
        EXPECT_EQ(oLineOf(r.getSdp()), "o=2001 9 3 IN IP4 10.0.0.9");
        EXPECT_TRUE(s.engine.empty());
        EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eProceeding) | eRmBlocked);
        EXPECT_EQ(ctx->m_rmDummySdpRes, 0) << "the request carries the real SDP";

        auto bytes = answer(*ctx, {eRmOk});
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        EXPECT_EQ(ctx->getCallState() & eRmBlocked, 0);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 100u);
        EXPECT_TRUE(ctx->isRmActiveInCall());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_EQ(sipRmFailOpenCount(), failOpen);
        endCall(ctx, id);
    }
}

namespace
{
// How many manager error reports of one kind of answer the operator log
// holds.
int managerErrorReports(const char* kind)
{
    OpLogFlush();
    std::ifstream in(OpLogFilePath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string what = std::string("failed: RM-Error log: Resource ") + kind + " Response";
    int n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

// The manager's error answers are reported to the operator, one report per
// reservation; the refusals a call handles itself (no room, codec, video,
// pre-emption) and answers to accepted media are not.
TEST_F(cRmMediaStepTest, ManagerErrorAnswersAreReportedToTheOperator)
{
    const cOwnOpLog ownLog;
    ASSERT_TRUE(ownLog.ready());
    struct sReserveCase
    {
        const char* name;
        std::initializer_list<int32_t> codes;
        int reports;
    } const reserves[] = {
        {"reserved", {eRmOk}, 0},
        {"no room", {eRmInsufficientResources}, 0},
        {"codec refused", {eRmNoAllowedCodec}, 0},
        {"overloaded", {eRmOverloaded}, 1},
        {"manager error", {eRmFailure}, 1},
        {"o-line not unique", {eRmNoReservation}, 1},
        {"two errors", {eRmFailure, eRmOverloaded}, 2},
    };
    for (const sReserveCase& c : reserves)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-errlog-") + c.name + "@s";
        cSipContext* ctx = waitingCall(id);
        ASSERT_NE(ctx, nullptr);
        const int before = managerErrorReports("Reserve");
        auto bytes = answer(*ctx, c.codes);
        runAnswer(ctx, bytes);
        EXPECT_EQ(managerErrorReports("Reserve") - before, c.reports);
        seen();
        endCall(ctx, id);
    }

    struct sUpdateCase
    {
        const char* name;
        eRmSdpType sdpType;
        int32_t code;
        int reports;
    } const updates[] = {
        {"offer granted", eRmSdpOffer, eRmOk, 0},
        {"offer without room", eRmSdpOffer, eRmInsufficientResources, 0},
        {"offer, manager overloaded", eRmSdpOffer, eRmOverloaded, 1},
        {"answer, manager overloaded", eRmSdpAnswer, eRmOverloaded, 0},
    };
    for (const sUpdateCase& c : updates)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-errlog-upd-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ctx->newRmSavedUpdateData(eRmIncoming, c.sdpType, false);
        ctx->getRmSavedUpdateData()->m_postRmUpdateFunction = sipPostRmReserveUpdateNonBlocking;
        const int before = managerErrorReports("Update");
        runUpdateAnswer(ctx, 100, c.code);
        EXPECT_EQ(managerErrorReports("Update") - before, c.reports);
        seen();
        endCall(ctx, id);
    }

    // A release answer: each id the manager could not release is reported.
    const std::string id = "rm-errlog-release@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    cReleaseResourceResponse a;
    a.m_sourceId = rmIdOf(static_cast<uint64_t>(ctx->getIndex()));
    a.addReleaseResponse(cReleaseResponse{rmIdOf(100), eRmFailure});
    a.addReleaseResponse(cReleaseResponse{rmIdOf(101), eRmOk});
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rmEncodedSize(a)));
    ASSERT_GT(encodeRmMsg(a, bytes.data(), static_cast<int>(bytes.size())), 0);
    VytComMsg_t msg{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()), bytes.data()};
    const int before = managerErrorReports("Release");
    run(ctx, SIP_RM_RELEASE_RESPONSE, &msg);
    EXPECT_EQ(managerErrorReports("Release") - before, 1);
    seen();
    endCall(ctx, id);
}

// On the incoming side the caller is one endpoint: a reserve answer that
// made several reservations keeps none of them; they go back and the call
// goes on unmetered.
TEST_F(cRmMediaStepTest, AnIncomingCallKeepsNoneOfSeveralReservations)
{
    struct sCase
    {
        const char* name;
        int32_t state;
    } const cases[] = {
        {"answered call", eSuccess},
        {"proceeding call, blocked", static_cast<int32_t>(eProceeding) | eRmBlocked},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-incoming-two-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, false);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = uRmId{};
        ctx->newRmSavedData(rmIdOf(100));
        ctx->setCallState(c.state, true);
        auto bytes = answer(*ctx, {eRmOk, eRmOk});
        runAnswer(ctx, bytes);
        const sSeen s = seen();
        EXPECT_EQ(s.releases, (std::vector<std::vector<uint64_t>>{{100, 101}}));
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_EQ(ctx->getRmContactList(), nullptr);
        EXPECT_EQ(ctx->m_rmReservationId.m_word[0], 0u);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        endCall(ctx, id);
    }
}

namespace
{
int gUnreadAnswerSteps = 0;
int countUnreadAnswerStep(cSipContext*)
{
    ++gUnreadAnswerSteps;
    return 0;
}
} // namespace

// A reserve answer that cannot be read lets the waiting step go on in
// every state; the caller's side then ends the call's management (its one
// reservation is known not to come), the engine's side keeps it, so that a
// later response of the called side can still reserve its session late.
TEST_F(cRmMediaStepTest, AnUnreadableReserveAnswerEndsManagementOnTheCallersSideOnly)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        bool activeAfter;
    } const cases[] = {
        {"answered incoming call", eSuccess, false},
        {"incoming call the engine took, blocked", static_cast<int32_t>(eProceeding) | eRmBlocked, false},
        {"engine side, call proceeding, blocked", static_cast<int32_t>(eCallProceeding) | eRmBlocked, true},
        {"engine side, established, blocked", static_cast<int32_t>(eCompleted) | eRmBlocked, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-unread-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = uRmId{};
        ctx->newRmSavedData(rmIdOf(100));
        ctx->getRmSavedData()->setPostRmReserveFunction(countUnreadAnswerStep);
        ctx->setCallState(c.state, true);
        gUnreadAnswerSteps = 0;
        std::vector<unsigned char> bytes(3, 0xFF);
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        EXPECT_EQ(gUnreadAnswerSteps, 1) << "the waiting step goes on";
        EXPECT_EQ(ctx->isRmActiveInCall(), c.activeAfter);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_TRUE(seen().releases.empty());
        endCall(ctx, id);
    }
}

// An incoming call the engine already took, refused by the manager while
// its INVITE waits: the INVITE gets its error response, the engine a
// release, and the call's last SIP message is that error response (an
// engine release crossing the one sent answers nothing more).
TEST_F(cRmMediaStepTest, AProceedingCallsRefusalMarksTheErrorResponseSent)
{
    for (const int32_t code : {static_cast<int32_t>(eRmInsufficientResources), static_cast<int32_t>(eRmOverloaded),
                               static_cast<int32_t>(eRmNoAllowedCodec)})
    {
        SCOPED_TRACE(code);
        const std::string id = "rm-proceeding-refused-" + std::to_string(code) + "@s";
        cSipContext* ctx = meteredCall(id, false);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = uRmId{};
        ctx->newRmSavedData(rmIdOf(100));
        ctx->setCallState(static_cast<int32_t>(eProceeding) | eRmBlocked, true);
        ctx->m_lastSipEvent = SIP_MSG_INVITE;
        auto bytes = answer(*ctx, {code});
        runAnswer(ctx, bytes);
        EXPECT_EQ(ctx->m_lastSipEvent, SIP_MSG_ERROR);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        seen();
        endCall(ctx, id);
    }
}

// An outgoing emergency call is not refused for want of bandwidth: whether
// its SETUP marks it by the emergency bit of its bit-wise data or the call
// took the emergency class mark of its SETUP (as the process layer reads it
// before the SETUP's step), a refused reservation lets the INVITE go
// unmetered.
TEST_F(cRmInviteTest, AnOutgoingEmergencyCallGoesOnWhateverTheRefusal)
{
    struct sCase
    {
        const char* name;
        void (*mark)(cSipContext&, cUceSetup&);
    } const cases[] = {
        {"emergency bit",
         [](cSipContext&, cUceSetup& s) {
             s.m_setupOptionBits |= UCE_SETUP_BITS_EMERGENCY_CALL;
             setParam(s, UCE_MSGPARAM_EXT2_BITWISEDATA);
         }},
        {"emergency class mark", [](cSipContext& call, cUceSetup&) { call.m_classmarkEmergencyCall = 1; }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-out-emergency-") + c.name + "@s";
        m_headerAppl.m_out.clear();
        cSipContext* ctx = waitingSetup(id, "a-leg@site-a", [&c](cSipContext& call, cUceSetup& setup) { c.mark(call, setup); });
        ASSERT_NE(ctx, nullptr);
        auto bytes = answer(*ctx, {eRmInsufficientResources});
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        const sSeen s = seen();
        EXPECT_TRUE(inviteSent());
        EXPECT_EQ(std::find(s.engine.begin(), s.engine.end(), UCE_MSGTYPE_RELEASE), s.engine.end());
        ASSERT_TRUE(inUse(id));
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_EQ(ctx->getCallState(), eCalling);
        endCall(ctx, id);
    }
}

// A reserve answer for a call that is being released gives what it
// reserved back; the engine messages held back while a step waited for it
// are run then (a record without a step of its own, the marker of a
// request not waited for, holds none back).
TEST_F(cRmMediaStepTest, AReserveAnswerWhileTheCallEndsRunsTheHeldBackMessages)
{
    struct sCase
    {
        const char* name;
        tPostRmFunction step;
        int heldAfter;
    } const cases[] = {
        {"a step waited", countUnreadAnswerStep, 0},
        {"nothing waited", sipPostRmReserveUpdateNonBlocking, 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-ending-answer-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        ctx->m_rmReservationId = uRmId{};
        ctx->newRmSavedData(rmIdOf(100));
        ctx->getRmSavedData()->setPostRmReserveFunction(c.step);
        ctx->setCallState(eTerminating, true);
        holdEngineMessage(ctx);
        ASSERT_EQ(ctx->queuedMediaCount(), 1);
        gUnreadAnswerSteps = 0;
        auto bytes = answer(*ctx, {eRmOk});
        EXPECT_EQ(runAnswer(ctx, bytes), 0);
        EXPECT_EQ(gUnreadAnswerSteps, 0) << "the step does not go on";
        EXPECT_EQ(ctx->queuedMediaCount(), c.heldAfter);
        EXPECT_TRUE(ctx->isRmSavedDataEqNull());
        EXPECT_EQ(seen().releases, std::vector<std::vector<uint64_t>>{{100}});
        ctx->deleteQMediaPtrList();
        endCall(ctx, id);
    }
}

// A call that waits for the calls it pre-empts notes the release it sent
// the way an engine release does: RELEASE as its last engine message and
// the busy-or-blocked mark as its last event.
TEST_F(cRmProvisionalTest, APreemptingCallNotesItsReleaseAsTheEngineReleaseDoes)
{
    sipCmnControl.m_mllpFeature = true;
    const std::string id = "rm-preempt-last-event@s";
    cSipContext* ctx = unreservedLeg(id);
    ASSERT_NE(ctx, nullptr);
    auto response = farEndResponse(id, 180, kFarEndSdp);
    ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, response.get()), 0);
    cSipContext* other = victim(id + "-victim");
    ASSERT_NE(other, nullptr);
    seen();
    auto bytes = preemptionOffer(*ctx, *other, true, 1, 77);
    EXPECT_EQ(runAnswer(ctx, bytes), 0);
    EXPECT_EQ(ctx->getCallState(), sipState(eTerminating, ePreemptionRmBlocked));
    EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(ctx->m_lastSipEvent, 61);
    endCall(ctx, id);
    sipCmnControl.m_mllpFeature = false;
}

// An update that told the manager an SDP answer is never refused: code 2
// (no such reservation) only lets the media go on, code 9 (the SDP is not
// unique) also ends the call's bandwidth management.
TEST_F(cRmMediaStepTest, ARefusedSdpAnswerUpdateEndsManagementOnlyForANonUniqueSdp)
{
    struct sCase
    {
        const char* name;
        int32_t code;
        bool activeAfter;
    } const cases[] = {
        {"no such reservation", eRmNoSuchReservation, true},
        {"the SDP is not unique", eRmNoReservation, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = "rm-answer-refused-" + std::to_string(++n) + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        auto info = std::make_unique<cUceMediaInfo>();
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), info.get()};
        ctx->setCallState(eMediaModify, false);
        ctx->setRmAwaitingSdpAnswer();
        ctx->getSdpMsg()->m_sdpChangedInMediaInfo = 1;
        EXPECT_EQ(uceEventMediaModify_ACK_RmInterface(ctx, &msg, "test"), 8);
        const sSeen s = seen();
        ASSERT_EQ(s.updates.size(), 1u);
        ASSERT_EQ(s.updates[0].m_sdpType, eRmSdpAnswer);
        EXPECT_EQ(runUpdateAnswer(ctx, 100, c.code), 0);
        EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
        EXPECT_EQ(ctx->isRmActiveInCall(), c.activeAfter);
        endCall(ctx, id);
    }
}

// A release answer that reaches a call in Calling - RM-Blocked is not read,
// but its response timer stops: no second release goes out for it.
TEST_F(cRmProvisionalTest, AReleaseAnswerWhileCallingIsBlockedStopsItsTimer)
{
    const std::string id = "rm-release-ignored@s";
    cSipContext* ctx = unreservedLeg(id);
    ASSERT_NE(ctx, nullptr);
    auto response = farEndResponse(id, 180, kFarEndSdp);
    ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, response.get()), 0);
    ASSERT_EQ(ctx->getCallState(), sipState(eCalling, eRmBlocked));
    ASSERT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_RM_RELEASE_RESPONSE, sipControl.m_start.rmResponseTimer), 0);
    seen();
    EXPECT_EQ(runReleaseAnswer(ctx, {100}), 0);
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_RM_RELEASE_RESPONSE), 0);
    EXPECT_EQ(ctx->getCallState(), sipState(eCalling, eRmBlocked));
    EXPECT_TRUE(seen().releases.empty());
    endCall(ctx, id);
}

// The step kept for the far end's 200 OK to a media change goes on only
// when its record says so: a record without that mark ends the step with
// nothing sent to the engine and the call left where it is.
TEST_F(cRmMediaStepTest, TheKeptAnswerToAMediaChangeGoesOnOnlyWhenMarked)
{
    struct sCase
    {
        const char* name;
        bool goOn;
    } const cases[] = {
        {"marked", true},
        {"not marked", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("rm-modify-answer-") + c.name + "@s";
        cSipContext* ctx = meteredCall(id, true);
        ASSERT_NE(ctx, nullptr);
        const int32_t lastEngineEvent = ctx->m_lastUceEvent;
        auto info = std::make_unique<cUceMediaInfo>();
        ctx->newRmSavedUpdateData(eRmIncoming, eRmSdpAnswer, c.goOn);
        ctx->getRmSavedUpdateData()->setMediaInfo(info.get());
        ctx->getRmSavedUpdateData()->m_postRmUpdateFunction = sipResponse200OK_MediaModifyPostRm_Upd;
        const int32_t state = static_cast<int32_t>(eCompleted) | eRmBlocked;
        ctx->setCallState(state, true);
        EXPECT_EQ(sipResponse200OK_MediaModifyPostRm_Upd(ctx), 0);
        const sSeen s = seen();
        if (c.goOn)
        {
            EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
            EXPECT_EQ(ctx->m_lastUceEvent, UCE_MSGTYPE_MEDIAINFO);
        }
        else
        {
            EXPECT_TRUE(s.engine.empty());
            EXPECT_EQ(ctx->m_lastUceEvent, lastEngineEvent);
            EXPECT_EQ(ctx->getCallState(), state) << "the call is left where it is";
        }
        ctx->deleteRmSavedUpdateData();
        endCall(ctx, id);
    }
}

// A media change of the engine that waits in Media-Modify for its update
// and is refused: the engine gets a negative media acknowledgement, as in
// Completed, and the call stays up; it is not released.
TEST_F(cRmMediaStepTest, ARefusedEngineMediaChangeInMediaModifyIsRefusedToTheEngine)
{
    const std::string id = "rm-media-modify-engine-refused@s";
    cSipContext* ctx = meteredCall(id, true);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eMediaModify, false);
    auto info = std::make_unique<cUceMediaInfo>();
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceMediaInfo::kFixedLength), info.get()};
    ctx->resetRmAwaitingSdpAnswer();
    ASSERT_EQ(uceEventMediaModify_ACK_RmInterface(ctx, &msg, "test"), 0);
    ASSERT_EQ(ctx->getCallState(), static_cast<int32_t>(eMediaModify) | eRmBlocked);
    ASSERT_TRUE(ctx->getRmSavedUpdateData()->m_eventFromUce);
    seen();
    m_headerAppl.m_out.clear();
    EXPECT_EQ(runUpdateAnswer(ctx, 100, eRmInsufficientResources), 0);
    const sSeen s = seen();
    EXPECT_EQ(s.engine, std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO}) << "a refusal, not a release";
    EXPECT_TRUE(inUse(id));
    EXPECT_NE(ctx->getCallState() & ~0xFF, static_cast<int32_t>(eTerminating));
    EXPECT_TRUE(ctx->isRmSavedUpdateDataEqNull());
    endCall(ctx, id);
}

// A reserve or update request that goes out marks the call; the time-out of
// its timer reports the manager's silence (trace and operator log) once and
// clears the mark. A timer that expires with no request of its kind out (a
// step's record kept, nothing sent) lets the call go on unreported.
TEST_F(cRmProvisionalTest, AManagerTimeOutIsReportedWhenItsRequestWentOut)
{
    const cOwnOpLog ownLog;
    ASSERT_TRUE(ownLog.ready());
    struct sRow
    {
        const char* name;
        bool reserve;
        bool sent;
    } const rows[] = {
        {"reserve request out", true, true},
        {"update request out", false, true},
        {"reserve timer, nothing sent", true, false},
        {"update timer, nothing sent", false, false},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = "rm-timeout-report-" + std::to_string(++n) + "@s";
        const eSipMsgId timer = row.reserve ? SIP_TIMER_RM_RESERVE_RESPONSE : SIP_TIMER_RM_UPDATE_RESPONSE;
        const char* name = row.reserve ? "SIP_TIMER_RM_RESERVE_RESPONSE" : "SIP_TIMER_RM_UPDATE_RESPONSE";
        cSipContext* ctx = nullptr;
        if (row.sent)
        {
            // The INVITE's reserve request, the 183's update request.
            ctx = row.reserve ? waitingCall(id) : progressWaiting(id, true);
            ASSERT_NE(ctx, nullptr);
            EXPECT_EQ(row.reserve ? ctx->m_bits.m_rmReservePending : ctx->m_bits.m_rmUpdatePending, 1u);
        }
        else
        {
            ctx = newCall(id);
            ASSERT_NE(ctx, nullptr);
            ctx->setIsRmActiveInCall();
            ctx->m_rmReservationId = rmIdOf(100);
            if (row.reserve)
                ctx->newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmIncoming);
            else
                ctx->newRmSavedUpdateData(eRmIncoming, eRmSdpOffer, false);
            ASSERT_EQ(ctx->sipVytTmCreateTimer(timer, sipControl.m_start.rmResponseTimer), 0);
            ctx->setCallState(eCompleted, false);
        }
        const int reportsBefore = managerTimerReports(name);
        OpRttReopen();
        const std::size_t traceBefore = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        ASSERT_TRUE(timeOut(ctx, timer));
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string whole = vyttest::readFile(OpRttTraceFilePath());
        const std::string trace = whole.substr(std::min(traceBefore, whole.size()));
        const std::string report = std::string("] RM: ") + name + " timer (" +
                                   std::to_string(sipControl.m_start.rmResponseTimer) + "msec) expired in state ";
        EXPECT_EQ(trace.find(report) != std::string::npos, row.sent) << trace;
        EXPECT_EQ(managerTimerReports(name) - reportsBefore, row.sent ? 1 : 0);
        EXPECT_EQ(ctx->m_bits.m_rmReservePending & (row.reserve ? 1u : 0u), 0u);
        EXPECT_EQ(ctx->m_bits.m_rmUpdatePending & (row.reserve ? 0u : 1u), 0u);
        EXPECT_FALSE(ctx->isRmActiveInCall());
        EXPECT_TRUE(row.reserve ? ctx->isRmSavedDataEqNull() : ctx->isRmSavedUpdateDataEqNull());
        ctx->resetAllRmData();
        endCall(ctx, id);
        seen();
    }
}
