// The call engine's RELEASE on the SIP side of a call: by the call state a
// BYE (with its Reason) or a final response to the open INVITE (converted
// cause, 487, redirection, 603 for a user's refusal, 480 for emergency
// preemption), the REFER's 202 first, the release acknowledged at once while
// the INVITE is unanswered; and the error paths of a terminating call.
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipConvertCause.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records each event the release raises on the application.
class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    // One entry per raised event, in the order raised. The hooks fill it with brace lists, so the
    // order of the fields matters. Request events leave code at 0, and only the BYE hook fills the
    // Reason fields and uaServer; the other hooks store 0 and an empty text there.
    struct sRaised
    {
        int32_t eventId;
        std::string method;
        int code;
        std::string headers;
        int reasonCause;
        std::string reasonText;
        int uaServer;
    };
    std::vector<sRaised> m_raised;
    // The context's last engine event when the BYE was asked for (this
    // application has no dialog: the release then ends the call at once).
    int32_t m_lastUceEventAtBye = -1;

    // Takes the BYE of a release. The last engine event is read here, while the hook runs, because
    // the release goes on to change the context after the hook returns.
    int preProcessUCERelease_Bye(cSipEvent& event) override
    {
        const auto* r = static_cast<cSipCtxApplRequest*>(event.m_data);
        m_lastUceEventAtBye = r->m_ctx != nullptr ? r->m_ctx->m_lastUceEvent : -1;
        m_raised.push_back({event.m_eventId, r->m_method, 0, r->m_headerText, r->m_reasonCause, r->m_reasonText,
                            r->m_uaServer});
        return 0;
    }
    // Final responses, redirections and the 202 for a REFER all end in noteResponse, so the tests
    // tell them apart by the recorded event id.
    int postProcessUCERelease_Error(cSipEvent& event) override { return noteResponse(event); }
    int postProcessUserResponse(cSipEvent& event) override { return noteResponse(event); }
    // Receives the requests raised outside the BYE hook: the ACK that goes before a BYE, and the
    // BYE repeated after a collision.
    int postProcessUserRequest(cSipEvent& event) override
    {
        const auto* r = static_cast<cSipCtxApplRequest*>(event.m_data);
        m_raised.push_back({event.m_eventId, r->m_method, 0, r->m_headerText, 0, "", 0});
        return 0;
    }

private:
    // The event must carry a cSipCtxApplResponse, since its data is cast and read without a null
    // check.
    int noteResponse(cSipEvent& event)
    {
        const auto* r = static_cast<cSipCtxApplResponse*>(event.m_data);
        m_raised.push_back({event.m_eventId, r->m_method, r->m_statusCode, r->m_extraHeaders, 0, "", 0});
        return 0;
    }
};

class SipReleaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first of these addresses reappears as the agent in the Warning header that a refused
        // call sends, so WarningReplacesThePassedHeaders depends on 10.9.9.9.
        sipCmnControl.setVirtualAddresses("10.9.9.9", "fd00::9", "10.9.9.9", "fd00::9");
        ASSERT_TRUE(cSipShmData::insertContext(&m_ctx, 5, getSipGroupId() == 1));
        m_appl.setCallContext(&m_ctx);
    }
    // The inserted context is a member of the fixture, so it has to be taken out again before the
    // fixture is destroyed.
    void TearDown() override { cSipShmData::removeContext(&m_ctx); }

    // Runs one engine release from a chosen starting point. State, last SIP event and the recorded
    // events are set afresh on each call, so a test can loop over cases. Other context fields,
    // such as m_inviteUnanswered and m_refer202Pending, carry over from the previous call.
    int release(int32_t state, int32_t lastSipEvent, const cUceRelease& rel, const std::string& headers = "")
    {
        m_ctx.m_state = state;
        m_ctx.m_lastSipEvent = lastSipEvent;
        m_appl.m_raised.clear();
        m_msg.type = 0x1000064;
        m_msg.length = static_cast<int32_t>(cUceRelease::kFixedLength);
        // The message only borrows the caller's release and still points to it after the call
        // returns, so it must not be read again before the next call sets it.
        m_msg.data = const_cast<cUceRelease*>(&rel);
        cSipCtxApplRequest request;
        request.m_ctx = &m_ctx;
        request.m_uceMsg = &m_msg;
        request.m_headerText = headers;
        return m_appl.sipAppProcessUCEEventRelease(request);
    }

    // Builds a release from its cause. A proposed code of 0 means that the engine proposes none,
    // and location 0 is the one the cases use for the user's side.
    static cUceRelease rel(int32_t cause, int32_t proposed = 0, int32_t reason = -1, int32_t location = 1)
    {
        cUceRelease r;
        r.m_causeValue = cause;
        r.m_sipResponseCode = proposed;
        r.m_location = location;
        // A reason counts only with its presence bit, so a negative value leaves out both the
        // reason and the bit.
        if (reason >= 0)
        {
            r.releaseReason = reason;
            r.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        }
        return r;
    }

    cSipContext m_ctx;
    cRecordingAppl m_appl;
    VytComMsg_t m_msg{};
};

// The last SIP event is a 200 in each case, which keeps the release from being acknowledged at
// once. The call therefore ends in 0x2400 and not in 0x2800.
TEST_F(SipReleaseTest, FinalResponseToTheOpenInvite)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        cUceRelease release;
        int code;
    };
    // Shows which rule wins. Cause 17 converts to 486, and a proposed 301 or 404 is kept over it,
    // but a proposed 300 or 302 is not. In Proceeding, cause 16 gives 487 even against a proposed
    // 486. Cause 21 converts to 403, which becomes 603 only when it comes from location 0; a 404
    // proposed from there stays 404. State 0x1001 still answers the INVITE, whereas 0x1000 sends a
    // BYE.
    const std::vector<sCase> cases = {
        {"plain clearing in Proceeding", 0x0800, rel(16), 487},
        {"busy in Proceeding", 0x0800, rel(17), 486},
        // Outside Proceeding a plain clearing takes the converted cause.
        {"plain clearing in Calling", 0x0400, rel(16), ConvertToSipCause(nullptr, static_cast<eUceCauseValue>(16))},
        {"proposed 486", 0x0C00, rel(17, 486), 486},
        {"proposed 486, plain clearing in Proceeding", 0x0800, rel(16, 486), 487},
        {"proposed 301 kept", 0x0C00, rel(17, 301), 301},
        {"proposed 302 replaced by the cause", 0x0C00, rel(17, 302), 486},
        {"proposed 300 replaced by the cause", 0x0C00, rel(17, 300), 486},
        {"user's refusal 403 becomes 603", 0x0C00, rel(21, 0, -1, 0), 603},
        {"network's 403 stays", 0x0C00, rel(21, 0, -1, 2), 403},
        {"proposed 404 by the user stays", 0x0C00, rel(17, 404, -1, 0), 404},
        {"Success sub-state answers the INVITE", 0x1001, rel(17), 486},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(release(c.state, SIP_MSG_200OK, c.release, "X-Pass: 1\r\n"), 0) << c.name;
        ASSERT_EQ(m_appl.m_raised.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_raised[0].eventId, UCE_APPL_RELEASE_ERROR) << c.name;
        EXPECT_EQ(m_appl.m_raised[0].code, c.code) << c.name;
        EXPECT_EQ(m_appl.m_raised[0].method, "INVITE") << c.name;
        EXPECT_EQ(m_appl.m_raised[0].headers, "X-Pass: 1\r\n") << c.name;
        EXPECT_EQ(m_ctx.getCallState(), 0x2400) << c.name;
    }
}

// Cause 16 in Proceeding would give 487. With the feature on, release reason 82 turns that into
// 480, so this rule has to be applied last.
TEST_F(SipReleaseTest, EmergencyPreemptionGives480AfterEveryOtherRule)
{
    sipCmnControl.m_ecpFeature = true;
    release(0x0800, SIP_MSG_200OK, rel(16, 0, 82, 0));
    // The flag is global, so it is switched off before the first assertion, which could leave the
    // test early and carry the setting into other tests.
    sipCmnControl.m_ecpFeature = false;
    ASSERT_EQ(m_appl.m_raised.size(), 1u);
    EXPECT_EQ(m_appl.m_raised[0].code, 480);
    // The same release with the feature off gives 487 again: reason 82 has no effect on its own.
    release(0x0800, SIP_MSG_200OK, rel(16, 0, 82, 0));
    EXPECT_EQ(m_appl.m_raised[0].code, 487);
}

TEST_F(SipReleaseTest, UnansweredInviteLeavesTheCallTerminated)
{
    // This mark is set on the context separately from the last SIP event. The release must clear
    // it, as checked at the end, because the final response answers the INVITE.
    m_ctx.m_inviteUnanswered = 1;
    EXPECT_EQ(release(0x0800, SIP_MSG_INVITE, rel(17)), 0);
    ASSERT_EQ(m_appl.m_raised.size(), 1u);
    EXPECT_EQ(m_appl.m_raised[0].code, 486);
    EXPECT_EQ(m_ctx.getCallState(), 0x2800);
    EXPECT_EQ(m_ctx.m_inviteUnanswered, 0);
}

// A release acknowledged at once (the INVITE unanswered, or only provisional
// answers sent) leaves the call Terminated after the final response or the
// redirection: the ACK of that answer never reaches the call.
TEST_F(SipReleaseTest, ReleaseAcknowledgedAtOnceLeavesTheCallTerminated)
{
    struct sCase
    {
        const char* name;
        int32_t lastSipEvent;
        cUceRelease release;
        int32_t eventId;
        int code;
    };
    // The rows start in 0x0800 like some in FinalResponseToTheOpenInvite, and cause 17 still gives
    // 486. Only the last SIP event differs, and it moves the end state from 0x2400 to 0x2800. The
    // last row shows that a redirection follows the same rule.
    const std::vector<sCase> cases = {
        {"unanswered INVITE", SIP_MSG_INVITE, rel(17), UCE_APPL_RELEASE_ERROR, 486},
        {"after 180", SIP_MSG_RINGING, rel(17), UCE_APPL_RELEASE_ERROR, 486},
        {"after 183", SIP_MSG_SESSIONPROGRESS, rel(16), UCE_APPL_RELEASE_ERROR, 487},
        {"after 181", SIP_MSG_FORWARDED, rel(17), UCE_APPL_RELEASE_ERROR, 486},
        {"302 after 180", SIP_MSG_RINGING, rel(17, 0, 85), cSipEvent::eSend3XX, 302},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(release(0x0800, c.lastSipEvent, c.release), 0) << c.name;
        ASSERT_EQ(m_appl.m_raised.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.m_raised[0].eventId, c.eventId) << c.name;
        EXPECT_EQ(m_appl.m_raised[0].code, c.code) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), 0x2800) << c.name;
    }
}

TEST_F(SipReleaseTest, Redirections)
{
    // The 302 pass-through of the release reason, and a redirection cause
    // with its number.
    release(0x0800, SIP_MSG_200OK, rel(16, 0, 85));
    ASSERT_EQ(m_appl.m_raised.size(), 1u);
    EXPECT_EQ(m_appl.m_raised[0].eventId, cSipEvent::eSend3XX);
    EXPECT_EQ(m_appl.m_raised[0].code, 302);
    EXPECT_EQ(m_ctx.getCallState(), 0x2400);

    cUceRelease moved = rel(22);
    // The presence bit alone makes cause 22 a redirection here; the number itself is left as
    // constructed.
    moved.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
    release(0x0800, SIP_MSG_INVITE, moved);
    ASSERT_EQ(m_appl.m_raised.size(), 1u);
    EXPECT_EQ(m_appl.m_raised[0].code, 301);
    // The last SIP event was the INVITE, so the release is acknowledged at once, unlike the 302
    // above, which ended in 0x2400.
    EXPECT_EQ(m_ctx.getCallState(), 0x2800);

    // Without the number, cause 22 is an ordinary refusal.
    release(0x0800, SIP_MSG_200OK, rel(22));
    EXPECT_EQ(m_appl.m_raised[0].eventId, UCE_APPL_RELEASE_ERROR);
}

TEST_F(SipReleaseTest, ByeOfAnEstablishedCall)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t lastSip;
        cUceRelease release;
        std::vector<int32_t> events;
        int reasonCause;
        const char* reasonText;
        int uaServer;
    };
    // The Reason comes from cause 42 or release reason 45, and plain cause 16 gives none. In
    // 0x1000 even cause 42 gives none, and the server mark stays 0 although the context is a
    // server. In 0x2000 the 200 must be acknowledged before the BYE, so two events are expected;
    // if the last event was the INVITE there is nothing to acknowledge.
    const std::vector<sCase> cases = {
        {"Completed", 0x1800, SIP_MSG_200OK, rel(16), {UCE_APPL_RELEASE}, 0, "", 1},
        {"long call", 0x1800, SIP_MSG_200OK, rel(42), {UCE_APPL_RELEASE}, 500, "Long Call Timer Expiration", 1},
        {"session timer", 0x1800, SIP_MSG_200OK, rel(16, 0, 45), {UCE_APPL_RELEASE}, 500, "Session Timer Expired", 1},
        {"Success: no Reason, no server mark", 0x1000, SIP_MSG_200OK, rel(42), {UCE_APPL_RELEASE}, 0, "", 0},
        {"media confirmation after 200", 0x2000, SIP_MSG_200OK, rel(16),
         {cSipEvent::eSendRequestAck, UCE_APPL_RELEASE}, 0, "", 1},
        {"media confirmation before 200", 0x2000, SIP_MSG_INVITE, rel(16), {UCE_APPL_RELEASE}, 0, "", 1},
    };
    for (const sCase& c : cases)
    {
        m_ctx.m_uaType = UA_SERVER;
        // Each release sets this bit to 1, so it is cleared for every case; otherwise the check
        // below would pass on the previous case's result.
        m_ctx.m_bits.m_sessionOriginator = 0;
        EXPECT_EQ(release(c.state, c.lastSip, c.release), 0) << c.name;
        std::vector<int32_t> events;
        for (const auto& r : m_appl.m_raised)
            events.push_back(r.eventId);
        EXPECT_EQ(events, c.events) << c.name;
        // The BYE is the last event raised, after the ACK if there is one.
        const auto& bye = m_appl.m_raised.back();
        EXPECT_EQ(bye.method, "BYE") << c.name;
        EXPECT_EQ(bye.reasonCause, c.reasonCause) << c.name;
        EXPECT_EQ(bye.reasonText, c.reasonText) << c.name;
        EXPECT_EQ(bye.uaServer, c.uaServer) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_sessionOriginator, 1u) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), 0x2400) << c.name;
    }
}

TEST_F(SipReleaseTest, ReferWaitingForItsAcceptanceIsAnsweredFirst)
{
    // The pending 202 has to go out before the BYE, and the release then clears the mark. The
    // passed headers are expected on the 202 as well.
    m_ctx.m_refer202Pending = 1;
    release(0x1800, SIP_MSG_200OK, rel(16), "X-Pass: 1\r\n");
    ASSERT_EQ(m_appl.m_raised.size(), 2u);
    EXPECT_EQ(m_appl.m_raised[0].eventId, cSipEvent::eSend2XX);
    EXPECT_EQ(m_appl.m_raised[0].code, 202);
    EXPECT_EQ(m_appl.m_raised[0].method, "REFER");
    EXPECT_EQ(m_appl.m_raised[0].headers, "X-Pass: 1\r\n");
    EXPECT_EQ(m_appl.m_raised[1].eventId, UCE_APPL_RELEASE);
    EXPECT_EQ(m_appl.m_lastUceEventAtBye, UCE_MSGTYPE_SETUPACK);
    EXPECT_EQ(m_ctx.m_refer202Pending, 0);
}

TEST_F(SipReleaseTest, WarningReplacesThePassedHeaders)
{
    struct sCase
    {
        cUceRelease release;
        const char* warning;  // null: the passed lines stay
    };
    // This release has no release reason, so its Warning can come only from the resource-refusal
    // bit.
    cUceRelease cac = rel(17);
    cac.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL;
    const std::vector<sCase> cases = {
        {rel(17, 0, 60), "Call Forwarding Loop counter exceeds the maximum allowed by the YOC."},
        {rel(17, 0, 44), "Automatic Collect Call Blocking."},
        {cac, "Call rejected due to CAC (call admission control)."},
        {rel(17, 0, 18), nullptr},
    };
    for (const sCase& c : cases)
    {
        release(0x0C00, SIP_MSG_200OK, c.release, "X-Pass: 1\r\n");
        ASSERT_EQ(m_appl.m_raised.size(), 1u);
        // A Warning takes the place of the passed lines and is not appended to them. Reason 18 has
        // no Warning text, so X-Pass is sent unchanged.
        const std::string expected =
            c.warning != nullptr ? std::string("Warning: 399 10.9.9.9 \"") + c.warning + "\"\r\n" : "X-Pass: 1\r\n";
        EXPECT_EQ(m_appl.m_raised[0].headers, expected);
    }
}

// Calls the handler directly, without a release or the dispatch, so the test sets the state and
// clears the recorded events itself.
TEST_F(SipReleaseTest, ErrorResponseWhileTerminating)
{
    cSipCtxApplResponse response;
    response.m_ctx = &m_ctx;
    response.m_statusCode = 481;
    response.m_method = "CANCEL";
    // Glare: a BYE, the state kept.
    m_ctx.m_state = 0x2400;
    m_ctx.m_bits.m_collisionRetry = 1;
    EXPECT_EQ(m_appl.sipAppProcessError_Terminating(response), 0);
    ASSERT_EQ(m_appl.m_raised.size(), 1u);
    EXPECT_EQ(m_appl.m_raised[0].eventId, cSipEvent::eSendRequest);
    EXPECT_EQ(m_appl.m_raised[0].method, "BYE");
    EXPECT_EQ(m_ctx.getCallState(), 0x2400);
    // Otherwise the call is Terminated.
    m_appl.m_raised.clear();
    m_ctx.m_bits.m_collisionRetry = 0;
    // The state is still 0x2400 from the first call, so only the cleared collision bit leads to
    // 0x2800 this time.
    EXPECT_EQ(m_appl.sipAppProcessError_Terminating(response), 0);
    EXPECT_TRUE(m_appl.m_raised.empty());
    EXPECT_EQ(m_ctx.getCallState(), 0x2800);
    response.m_ctx = nullptr;
    EXPECT_EQ(m_appl.sipAppProcessError_Terminating(response), 1);
}

// A missing media info or context gives 0, meaning no code. Otherwise an explicit code such as 491
// wins, and with 0 the cause is converted, so 17 gives 486 as it does for a release.
TEST_F(SipReleaseTest, RefusedMediaChangeCode)
{
    cUceMediaInfo info;
    EXPECT_EQ(m_appl.getMediaModifyNackResponseCode(&info, nullptr), 0);
    EXPECT_EQ(m_appl.getMediaModifyNackResponseCode(nullptr, &m_ctx), 0);
    info.m_sipResponseCode = 491;
    EXPECT_EQ(m_appl.getMediaModifyNackResponseCode(&info, &m_ctx), 491);
    info.m_sipResponseCode = 0;
    info.m_causeValue = 17;
    EXPECT_EQ(m_appl.getMediaModifyNackResponseCode(&info, &m_ctx), 486);
}
} // namespace
