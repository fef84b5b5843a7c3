// A request another part of the process raises on a keyset line call: a
// mid-dialog request goes to its dialog with the call's common header lines,
// the Event of a NOTIFY and a Reason when the request names a cause. When
// the call has no dialog of its own to send it on, nothing goes out (a
// CANCEL then ends the call), and an active dialog that belongs to another
// handler is dropped instead of used.
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipStateTestFixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What the call handed its dialog to send.
struct sSent
{
    // Id of the event the dialog got, or -1 for the entry that terminate() makes.
    int32_t event;
    std::string method;
    // The extra header lines as one string, each line ending in CRLF, so a test can search it for
    // a whole line or for a header name.
    std::string headers;
    std::string branch;
};
// Kept outside the dialog because the probe may not grow by a member. Entries stand in the order
// the dialog was called, and the sending tests clear the list before each case so that index 0 is
// that case's first call.
std::vector<sSent> gSent;

// Takes the place of a real dialog under the call: it overrides the two entry points the tests
// watch and records what arrives, so nothing goes to a transaction or the network from here.
class cSendProbeDialog : public cSipDialogBase
{
public:
    int process_event(cSipEvent& event) override
    {
        // The range test relies on the send events being numbered without foreign ids between
        // eSendRequest and eSend6XX. An event outside it, or one without data, is answered with 0
        // and leaves no entry.
        if (event.m_eventId >= cSipEvent::eSendRequest && event.m_eventId <= cSipEvent::eSend6XX &&
            event.m_data != nullptr)
        {
            // m_data carries no type of its own; the event id checked above is what tells that it
            // is a cMidDialogSendMsgData. The strings are copied into the entry, so it stays
            // readable after the event and its data are gone.
            const auto* data = static_cast<const cMidDialogSendMsgData*>(event.m_data);
            gSent.push_back({event.m_eventId, data->m_methodOrCode, data->m_headers, data->m_branch});
        }
        return 0;
    }
    // The method text "terminated" is what the Replaces test looks for behind the answer's entry.
    void terminate(cSipEventHandler*) override { gSent.push_back({-1, "terminated", std::string(), std::string()}); }
};
// The probe is used where the store keeps a cSipDialogBase, so it may add overrides but no data
// members; one that made it larger would stop the build here.
static_assert(sizeof(cSendProbeDialog) == sizeof(cSipDialogBase));

class cKeysetUserRequestTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base's one, and the test framework calls just the most
        // derived, so the base's suite set-up has to be called by name.
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void SetUp() override
    {
        int rc = 0;
        m_call = cSipShmData::getNewKeysetLine(rc);
        ASSERT_NE(m_call, nullptr) << rc;
        ::new (m_call) cSipKeysetLineCall();
        // The key goes in after the constructor has run on the raw record and before the insert;
        // TearDown later frees the call by this same key.
        m_call->setKey("klc-user-request@t");
        cSipShmData::insertKeysetLineCallList(m_call, rc);
        m_call->setCallState(APPL_CALL_ACTIVE);
    }
    void TearDown() override
    {
        // Tests that make a dialog free it before this point, so the call lets go of its active
        // dialog before its own record is given back.
        m_call->setActiveDialog(nullptr);
        cSipShmData::freeKeysetLineCallByKey(m_call->getKey());
        cSipStateTest::TearDown();
    }
    // A record of the shared store, built in place: it is freed through the store by key, never
    // with delete.
    cSipKeysetLineCall* m_call = nullptr;
};

TEST_F(cKeysetUserRequestTest, WithoutAnyDialogNothingIsSentAndOnlyACancelEndsTheCall)
{
    struct sCase
    {
        const char* method;
        // State expected after the request; the cases that should change nothing expect the
        // starting state.
        eApplCallState after;
    } const cases[] = {
        {"CANCEL", APPL_CALL_TERMINATED},
        {"INFO", APPL_CALL_ACTIVE},
        {"NOTIFY", APPL_CALL_ACTIVE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        // The CANCEL case leaves the call terminated, so without this reset the INFO and NOTIFY
        // cases would start from that state and fail.
        m_call->setCallState(APPL_CALL_ACTIVE);
        cSipCtxApplRequest request;
        request.m_method = c.method;
        // The request names no dialog and the call has no active one; 1 is the result for a
        // request that was not sent.
        EXPECT_EQ(m_call->sendRequest(request), 1);
        EXPECT_EQ(m_call->getCallState(), c.after);
    }
}

TEST_F(cKeysetUserRequestTest, AnActiveDialogOfAnotherHandlerIsDroppedNotUsed)
{
    int rc = 0;
    cSipDialogBase* foreign = cSipShmData::getNewDialog("klc-user-request@t:foreign", nullptr, rc);
    ASSERT_NE(foreign, nullptr) << rc;
    ::new (foreign) cSipDialogBase();
    foreign->setKey("klc-user-request@t:foreign");
    cSipShmData::insertDialogList(foreign, rc);
    // This parent is what makes the dialog foreign: its handler is the fixture's m_appl and not
    // m_call.
    foreign->m_parent.Set(&m_appl);
    m_call->setActiveDialog(foreign);
    // Shows that the dialog really was the active one, so the -1 checked later means it was
    // dropped and not that it was never set.
    ASSERT_EQ(m_call->getActiveDialog(), foreign);

    cSipCtxApplRequest request;
    // CANCEL is the method that ends a call without any dialog, so a call still active afterwards
    // tells the two situations apart.
    request.m_method = "CANCEL";
    EXPECT_EQ(m_call->sendRequest(request), 1);
    // Dropped as the active dialog; the call itself goes on (a dialog was
    // there, only not the call's).
    EXPECT_EQ(m_call->getActiveDialogIndex(), -1);
    EXPECT_EQ(m_call->getCallState(), APPL_CALL_ACTIVE);
    // The refused request must leave no event object behind; the count is compared with the one
    // taken at the start.
    EXPECT_EQ(sipLiveEventCount(), m_liveEventsAtStart);
    // Dropping it as the active dialog does not free it: the record is still in the store and is
    // the test's to give back.
    cSipShmData::freeDialog(foreign);
}
// A NOTIFY with an Event value and no cause carries that Event and no
// Reason; an INFO with a cause carries a SIP Reason with cause and text.
TEST_F(cKeysetUserRequestTest, AMidDialogRequestCarriesItsEventOrReason)
{
    const std::string callId = "klc-user-request-send@t";
    cSipContext* ctx = newCall(callId);
    ASSERT_NE(ctx, nullptr);
    ctx->setApplKind(SIP_APPL_KEYSET_LINE);
    ctx->setSipAppl(m_call);
    m_call->setCallContext(ctx);
    // The dialog's handler is m_call, in contrast to the foreign dialog above, so the call accepts
    // it for sending.
    cSipDialogBase* dialog = newStoreDialog<cSendProbeDialog>(callId + ":d0", m_call);
    ASSERT_NE(dialog, nullptr);
    dialog->setRemoteUri("2002", "10.0.0.2", 5060);
    dialog->setRemoteTarget("sip:2002@10.0.0.2:5060");
    struct sCase
    {
        const char* method;
        const char* event;
        // 0 stands for no cause, and then no Reason line is expected.
        int32_t cause;
        const char* reasonText;
        const char* present;  // a line the request carries
        const char* absent;   // a header the request does not carry
    } const cases[] = {
        {"NOTIFY", "talk", 0, "", "Event: talk\r\n", "Reason:"},
        {"INFO", "", 16, "Normal call clearing", "Reason: SIP;cause=16;text=\"Normal call clearing\"\r\n", "Event:"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        gSent.clear();
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        // The request names its dialog itself; the test never sets an active dialog on the call.
        request.m_dialog = dialog;
        request.m_method = c.method;
        request.m_eventPackage = c.event;
        request.m_reasonCause = c.cause;
        request.m_reasonText = c.reasonText;
        EXPECT_EQ(m_call->sendRequest(request), 0);
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].event, cSipEvent::eSendRequest);
        EXPECT_EQ(gSent[0].method, c.method);
        // The expected line includes its CRLF, so a value with anything added at its end does not
        // match; the absent header is searched by name alone.
        EXPECT_NE(gSent[0].headers.find(c.present), std::string::npos) << gSent[0].headers;
        EXPECT_EQ(gSent[0].headers.find(c.absent), std::string::npos) << gSent[0].headers;
    }
    // Context and call are unhooked in both directions before TearDown frees the call, as the
    // context would otherwise still name a freed record as its handler.
    m_call->setCallContext(nullptr);
    ctx->setSipAppl(&m_appl);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    cSipShmData::freeDialog(dialog);
}
// A response to an INVITE with Replaces, as the parser gives the INVITE:
// 488 and 503 end the replaced call's context and the INVITE's dialog after
// the answer; 491 and other failures leave both.
TEST_F(cKeysetUserRequestTest, AFailedAnswerToAReplacesInviteEndsTheReplacedCallOnlyFor488And503)
{
    int rc = 0;
    const char* const lineKey = "7091";
    cSipLineApp* line = cSipShmData::getNewLineApp(lineKey, rc);
    ASSERT_NE(line, nullptr) << rc;
    ::new (line) cSipLineApp();
    line->setKey(lineKey);
    cSipShmData::insertLineAppList(line, rc);
    // The call refers to its line by store index, not by pointer; the end of the test sets it back
    // to -1.
    m_call->m_lineApp = line->getIndex();
    const std::string callId = "klc-user-response@t";
    cSipContext* ctx = newCall(callId);
    ASSERT_NE(ctx, nullptr);
    ctx->setApplKind(SIP_APPL_KEYSET_LINE);
    ctx->setSipAppl(m_call);
    m_call->setCallContext(ctx);
    // One dialog serves all four codes: the probe's terminate() just records the call, so the
    // dialog can still be used after the 503 and 488 rounds.
    cSipDialogBase* dialog = newStoreDialog<cSendProbeDialog>(callId + ":d0", m_call);
    ASSERT_NE(dialog, nullptr);
    dialog->setRemoteUri("2003", "10.0.0.3", 5060);
    dialog->setRemoteTarget("sip:2003@10.0.0.3:5060");
    struct sCase
    {
        int code;
        // Follows the first digit of the code. 488, 491 and 486 share eSend4XX, so the event
        // cannot tell which answer ends the replaced call; the status code has to.
        int32_t event;
        bool ended;
    } const cases[] = {
        {503, cSipEvent::eSend5XX, true},
        {488, cSipEvent::eSend4XX, true},
        {491, cSipEvent::eSend4XX, false},
        {486, cSipEvent::eSend4XX, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Each code gets its own replaced call, such as klc-replaced-503@t, so a context ended in
        // one round cannot decide the lookup of the next.
        const std::string replaced = "klc-replaced-" + std::to_string(c.code) + "@t";
        cSipContext* old = newCall(replaced);
        ASSERT_NE(old, nullptr);
        std::string text = "INVITE sip:7091@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.3:5060;branch=z9hG4bK-r" +
                                 std::to_string(c.code) +
                                 "\r\n"
                                 "From: <sip:2003@10.0.0.3>;tag=f1\r\n"
                                 "To: <sip:7091@10.0.0.1>\r\n"
                                 "Call-ID: " +
                                 callId +
                                 "\r\n"
                                 "CSeq: 1 INVITE\r\n"
                                 "Contact: <sip:2003@10.0.0.3:5060>\r\n"
                                 "Replaces: " +
                                 replaced +
                                 ";to-tag=a1;from-tag=b1\r\n"
                                 "Content-Length: 0\r\n\r\n";
        cSip invite;
        ASSERT_EQ(invite.parse(text.data(), static_cast<int>(text.size())), 0);
        // Without a parsed Replaces there would be no call to end, and the 491 and 486 cases would
        // pass without proving anything.
        ASSERT_TRUE(invite.replacesExists());
        gSent.clear();
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_dialog = dialog;
        response.m_request = &invite;
        response.m_statusCode = c.code;
        response.m_method = "INVITE";
        cSipEvent event;
        event.m_eventId = c.event;
        event.m_data = &response;
        EXPECT_EQ(m_call->postProcessUserResponse(event), 0);
        ASSERT_FALSE(gSent.empty());
        // The answer must be the first entry: it has to reach the dialog before the dialog is
        // terminated.
        EXPECT_EQ(gSent[0].event, c.event);
        EXPECT_EQ(gSent[0].method, std::to_string(c.code));
        // For 503 the list is "503" then "terminated", two entries; for 486 it holds the one entry
        // "486" and this is false.
        const bool terminated = gSent.size() == 2 && gSent[1].method == "terminated";
        EXPECT_EQ(terminated, c.ended);
        cSipContext* found = cSipShmData::findContextByCallId(replaced, rc, false);
        // The replaced call counts as ended when its context is gone from the store, or when it is
        // still found but has no handler any more.
        const bool replacedEnded = found == nullptr || found->getSipAppl() == nullptr;
        EXPECT_EQ(replacedEnded, c.ended);
    }
    m_call->setCallContext(nullptr);
    m_call->m_lineApp = -1;
    ctx->setSipAppl(&m_appl);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    cSipShmData::freeDialog(dialog);
}

// An answer goes against the request's own Via branch when the request's
// line was read; a request whose line could not be used is answered by the
// call's own branch.
TEST_F(cKeysetUserRequestTest, AnAnswerUsesTheRequestOnlyWhenItsLineWasRead)
{
    int rc = 0;
    const char* const lineKey = "7092";
    cSipLineApp* line = cSipShmData::getNewLineApp(lineKey, rc);
    ASSERT_NE(line, nullptr) << rc;
    ::new (line) cSipLineApp();
    line->setKey(lineKey);
    cSipShmData::insertLineAppList(line, rc);
    m_call->m_lineApp = line->getIndex();
    const std::string callId = "klc-user-answer@t";
    cSipContext* ctx = newCall(callId);
    ASSERT_NE(ctx, nullptr);
    // Differs from the branch in the INFO's Via, so the recorded branch shows which of the two
    // sources the answer took.
    std::snprintf(ctx->m_topViaBranch, sizeof ctx->m_topViaBranch, "%s", "z9hG4bK-call");
    ctx->setApplKind(SIP_APPL_KEYSET_LINE);
    ctx->setSipAppl(m_call);
    m_call->setCallContext(ctx);
    cSipDialogBase* dialog = newStoreDialog<cSendProbeDialog>(callId + ":d0", m_call);
    ASSERT_NE(dialog, nullptr);
    dialog->setRemoteUri("2003", "10.0.0.3", 5060);
    dialog->setRemoteTarget("sip:2003@10.0.0.3:5060");
    for (const bool lineRead : {true, false})
    {
        SCOPED_TRACE(lineRead ? "request line read" : "request line not usable");
        std::string text = "INFO sip:7092@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.3:5060;branch=z9hG4bK-info\r\n"
                                 "From: <sip:2003@10.0.0.3>;tag=f1\r\n"
                                 "To: <sip:7092@10.0.0.1>;tag=t1\r\n"
                                 "Call-ID: " +
                                 callId +
                                 "\r\n"
                                 "CSeq: 2 INFO\r\n"
                                 "Content-Length: 0\r\n\r\n";
        cSip info;
        ASSERT_EQ(info.parse(text.data(), static_cast<int>(text.size())), 0);
        ASSERT_NE(info.getParserInfo(), nullptr);
        // Parsing marks the line usable in both rounds, so the second round differs from the first
        // by the cleared mark alone; its Via still holds z9hG4bK-info.
        ASSERT_NE(info.getParserInfo()->requestLineUsable, 0);
        if (!lineRead)
            info.getParserInfo()->requestLineUsable = 0;
        gSent.clear();
        cSipCtxApplResponse response;
        response.m_ctx = ctx;
        response.m_dialog = dialog;
        response.m_request = &info;
        response.m_statusCode = 200;
        response.m_method = "INFO";
        cSipEvent event;
        event.m_eventId = cSipEvent::eSend2XX;
        event.m_data = &response;
        EXPECT_EQ(m_call->postProcessUserResponse(event), 0);
        // Exactly one entry: the 200 goes out and the dialog is not terminated after it.
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].event, cSipEvent::eSend2XX);
        EXPECT_EQ(gSent[0].method, "200");
        EXPECT_EQ(gSent[0].branch, lineRead ? "z9hG4bK-info" : "z9hG4bK-call");
    }
    m_call->setCallContext(nullptr);
    m_call->m_lineApp = -1;
    ctx->setSipAppl(&m_appl);
    ctx->setApplKind(SIP_APPL_BASIC_CALL);
    cSipShmData::freeDialog(dialog);
}
} // namespace
