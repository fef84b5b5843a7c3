// Engine messages during a call, run through the call state table: the
// facility handed to the application, the engine's media modify request and
// its confirmation after the network's 200 OK, and what ADDRCOMPL, PROGRESS
// and ANSWER carry for the call. Multi-way call information
// and the builders are in sipUceMwciTest.cpp.
#include "OpRtt.h"
#include "UceFacility.h"
#include "sipDialogBase.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "uceActionFixture.h"
#include "VytTestDirs.h"

namespace
{
// Shared setup for these call tests. Each case puts the fixture's call into a state, builds an
// engine message as flat bytes and passes it to run. It then checks three places: what the
// recording application saw, what drain returns as sent to the engine, and the marks left on
// m_ctx. The helpers turn the SDP the call holds for the engine into text, so a case can look for
// the origin version or the address it put in.
class UceMidCallTest : public UceActionTest
{
protected:
    // The base setup runs first, because the flag is set on the application the cases share.
    // Nearly all media requests here leave as re-INVITEs, so the request form is the default; a
    // case that expects a response record to the network turns the flag off itself.
    void SetUp() override
    {
        UceActionTest::SetUp();
        m_appl.mediaInfoIsRequest = true;
    }
    void TearDown() override
    {
        // sipControl is global and outlives the test, so a hold setting left on would rewrite the
        // hold offers of later tests. The queue is emptied while the context is still as the test
        // left it, before the base class tears down.
        sipControl.m_zeroIpOnHold = 0;
        m_ctx.deleteQMediaPtrList();
        UceActionTest::TearDown();
    }
    // The engine-side SDP of the call as text (empty without one).
    std::string engineSideSdp() const
    {
        const cSdp* sdp = m_ctx.getSdpMsg();
        if (sdp == nullptr || !sdp->m_uceSideSdp.isSdpPresent())
            return {};
        // The buffer is zero-filled, so the text is terminated even if nothing is written into it,
        // and its size is passed along as the limit for the raw SDP.
        char text[4096] = {};
        sdp->m_uceSideSdp.getRawSDP(text, sizeof text);
        return text;
    }
    // Parses a literal SDP into the form the messages carry. A parse error is reported with
    // EXPECT, so the test fails but still gets an object back and runs on; the literals therefore
    // have to be valid SDP with CRLF line ends.
    static cSdpNegotiator sdpOf(const std::string& text)
    {
        cSdpNegotiator sdp;
        EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0);
        return sdp;
    }
    // Turns the presence of SDP into a word, so that a failed string comparison prints something
    // readable. The cast is needed because the message stores the negotiator under another type
    // than cSdpNegotiator.
    static const char* sdpText(const cUceMediaInfo& info)
    {
        return reinterpret_cast<const cSdpNegotiator&>(info.m_sdpNegotiator).isSdpPresent() ? "sdp" : "";
    }
};

// The array holds five bytes plus the terminator, hence the "sizeof kQsigBytes - 1" where it is
// used. The facility case compares the received data with it as a C string, which works because no
// zero byte occurs inside; a replacement has to keep that.
constexpr const char kQsigBytes[] = "\x08\x02\x80\x01\x62";

// Builds a FACILITY as the flat byte vector run expects. With data it gets three items in one
// tunnelled-data area: the signalling bytes, a body and the body's content type. Without data the
// area is left as constructed, which gives the bare facility.
std::vector<uint8_t> facility(bool withData)
{
    auto fac = std::make_unique<cUceFacility>();
    if (withData)
    {
        // The area is initialised before the first item is added. Each call gets m_pduLength as
        // well, which holds the running length of the area and has to stay in step with the items
        // added.
        fac->m_pduInfo.init(fac->m_pduLength, cUcePduInfo::kControlValue);
        fac->m_pduInfo.addData(kQsigBytes, sizeof kQsigBytes - 1, cUcePduInfo::PDU_QSIG_DATA, fac->m_pduLength);
        const char body[] = "transit";
        fac->m_pduInfo.addData(body, sizeof body - 1, cUcePduInfo::PDU_TRANSIT_BODY, fac->m_pduLength);
        const char type[] = "application/x-test";
        // The content type is stored with its terminating zero (sizeof type), whereas the body
        // above is stored without it (sizeof body - 1). Both come out as plain text on the
        // application's side.
        fac->m_pduInfo.addData(type, sizeof type, cUcePduInfo::eTLV_SipContentType, fac->m_pduLength);
    }
    const auto* p = reinterpret_cast<const uint8_t*>(fac.get());
    // sendLength covers the fixed part and the items added, so it is read after the last addData.
    // The bytes are copied into the vector, since the message itself is freed on return.
    return std::vector<uint8_t>(p, p + fac->sendLength());
}
}  // namespace

TEST_F(UceMidCallTest, FacilityReachesTheApplicationWithItsTunnelledData)
{
    // The same facility is sent in six states, from a call still being set up to one with a media
    // exchange open. In each it is expected to reach the application once and to leave the state
    // untouched, so a facility does not disturb a running offer/answer exchange.
    for (const int32_t state : {eCalling, eProceeding, eSuccess, eCompleted, eMediaModify, eWaitForMediaCnfr})
    {
        // The recorder adds to its list with each event. Without clearing it here the second state
        // would find two entries and the check for exactly one would fail.
        m_appl.seen.clear();
        m_ctx.setCallState(state, false);
        std::vector<uint8_t> body = facility(true);
        ASSERT_EQ(run(UCE_MSGTYPE_FACILITY, body), 0) << sipStateName(state);
        ASSERT_EQ(m_appl.seen.size(), 1u) << sipStateName(state);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_FACILITY);
        EXPECT_EQ(std::string(m_appl.seen[0].signalling.begin(), m_appl.seen[0].signalling.end()), kQsigBytes);
        EXPECT_EQ(m_appl.seen[0].body, "transit");
        EXPECT_EQ(m_appl.seen[0].contentType, "application/x-test");
        EXPECT_EQ(m_ctx.getCallState(), state);
    }
    // Without tunnelled data the facility still goes, with nothing attached.
    m_appl.seen.clear();
    // This facility runs in the last state of the loop, since the state is not set again. The
    // empty signalling and body show that nothing is carried over from the facilities before it.
    std::vector<uint8_t> bare = facility(false);
    ASSERT_EQ(run(UCE_MSGTYPE_FACILITY, bare), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_TRUE(m_appl.seen[0].signalling.empty());
    EXPECT_TRUE(m_appl.seen[0].body.empty());
    EXPECT_TRUE(drain(0).empty());
}

// Refusals of the facility and progress action. Each refused input returns 1, and the checks after
// the first group make sure a refusal has no side effect: nothing for the application, nothing for
// the engine, and the same call state.
TEST_F(UceMidCallTest, FacilityActionRefusals)
{
    // A PROGRESS in Call-Proceeding is for QSIG calls only.
    m_ctx.setCallState(eCallProceeding, false);
    auto progress = std::make_unique<cUceProgress>();
    std::vector<uint8_t> body = bytesOf(*progress, cUceProgress::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 1);
    // Another message type given to the action directly.
    auto confirm = std::make_unique<cUceSetupConfirm>();
    body = bytesOf(*confirm, sizeof(cUceSetupConfirm));
    body.resize(sizeof(cUceBaseMsg) + 64);  // the length the action reads, zero-padded
    // The message record is built after the resize, because it stores body.data() and the size by
    // value. A resize that moves the vector's memory later on would leave the record pointing at
    // freed bytes.
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()),
                    body.data()};
    EXPECT_EQ(uceMsgToInfo(&m_ctx, &msg), 1);
    // Null arguments are part of the contract: a null context with a null message, and a valid
    // context with a null message, are both refused with 1 rather than dereferenced.
    EXPECT_EQ(uceMsgToInfo(nullptr, nullptr), 1);
    EXPECT_EQ(uceMsgToInfo(&m_ctx, nullptr), 1);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_TRUE(drain(0).empty());
    EXPECT_EQ(m_ctx.getCallState(), eCallProceeding);

    // A facility for a call without application ends the call.
    m_ctx.setCallState(eCompleted, false);
    // Removing the application is what makes the next facility fail. Unlike the refusals above,
    // this one has an effect: the result is 1 and the engine is sent a RELEASE with cause value
    // 16.
    m_ctx.setSipAppl(nullptr);
    std::vector<uint8_t> fac = facility(false);
    EXPECT_EQ(run(UCE_MSGTYPE_FACILITY, fac), 1);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(reinterpret_cast<const cUceRelease*>(got[0].bytes.data())->m_causeValue, 16);
}

TEST_F(UceMidCallTest, MediaModifyRequestInACompletedCall)
{
    // How a request is handled depends on its version against the stored one, which is 2 in each
    // row. Version 3 is a new offer and goes out at once. Version 2 is the same offer and goes out
    // only if an answer is wanted. Version 0 means no SDP: with an answer wanted, a re-INVITE
    // without SDP asks the far end for its offer; otherwise nothing happens. A refusal and an
    // acknowledgement in a completed call send nothing.
    struct
    {
        const char* name;
        int32_t action;
        int version;  // 0: no SDP
        uint8_t ackNeeded;
        bool sent;    // a re-INVITE handed to the application
        bool withSdp;
    } const cases[] = {
        {"new offer", eActionRequest, 3, 0, true, true},
        {"same offer, no answer wanted", eActionRequest, 2, 0, false, false},
        {"same offer, answer wanted", eActionRequest, 2, 1, true, true},
        {"no SDP, answer wanted", eActionRequest, 0, 1, true, false},
        {"no SDP, nothing pending", eActionRequest, 0, 0, false, false},
        {"refusal in Completed", eActionNack, 3, 0, false, false},
        {"acknowledgement", eActionAck, 3, 0, false, false},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eCompleted, false);
        // The rows share one context, so the marks a sent row leaves have to be put back. The row
        // without SDP, for instance, ends with m_offerExpected and m_delayedMediaStream at 1, and
        // the next row would otherwise start with a request for an offer pending.
        m_ctx.m_bits.m_offerAnswerState = 3;
        m_ctx.m_bits.m_offerExpected = 0;
        m_ctx.m_bits.m_delayedMediaStream = 0;
        // Puts version 2 in place as the engine-side SDP, the reference the request is compared
        // with. Without it a row would be compared with whatever the row before left, and "same
        // offer" would lose its meaning.
        auto stored = engineMedia(eActionAck, 2);
        m_ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&stored->m_sdpNegotiator));
        auto request = engineMedia(c.action, c.version);
        // Set explicitly in each row, because this byte alone separates the two "same offer" rows
        // and the two "no SDP" rows from each other.
        request->m_ackNeeded = c.ackNeeded;
        std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0) << c.name;
        // Checked for sent and unsent rows alike: a request in a completed call gets no immediate
        // reply to the engine, even when it wants an answer. That wish is only remembered, in
        // m_mediaModifyReplyRequired below.
        EXPECT_TRUE(drain(0).empty()) << c.name;
        // The unsent rows still return 0 from run. Dropping such a message counts as handled, so
        // the difference shows in the empty recorder and the state that stays eCompleted.
        if (!c.sent)
        {
            EXPECT_TRUE(m_appl.seen.empty()) << c.name;
            EXPECT_EQ(m_ctx.getCallState(), eCompleted) << c.name;
            continue;
        }
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO) << c.name;
        EXPECT_EQ(m_appl.seen[0].method, "INVITE") << c.name;
        EXPECT_EQ((m_appl.seen[0].flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0, c.withSdp) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), eMediaModify) << c.name;
        EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_REINVITE) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_mediaModifyReplyRequired, c.ackNeeded) << c.name;
        if (c.withSdp)
        {
            // A sent offer moves the offer/answer state from 3 (exchanged) to 1 (own offer waiting
            // for its answer). The origin line proves which SDP is now held: for the new offer the
            // text looked for is "o=- 1 3".
            EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 1u) << c.name;
            EXPECT_NE(engineSideSdp().find("o=- 1 " + std::to_string(c.version)), std::string::npos) << c.name;
        }
        else
        {
            // The far end is asked for an offer: the engine-side SDP is gone.
            EXPECT_EQ(m_ctx.m_bits.m_offerExpected, 1u) << c.name;
            EXPECT_EQ(m_ctx.m_bits.m_delayedMediaStream, 1u) << c.name;
            EXPECT_EQ(m_ctx.m_mwciInfo, 1u) << c.name;
            EXPECT_TRUE(engineSideSdp().empty()) << c.name;
        }
    }
}

// The engine's request took the call to Media-Modify with this side's
// re-INVITE waiting for the network's answer. An acknowledgement that
// arrives meanwhile (the late answer to an earlier media request of this
// side) answers no network re-INVITE: nothing goes to the application or
// the engine, the call keeps waiting for the network's 200 OK, and the
// engine-side SDP stays the offer sent.
TEST_F(UceMidCallTest, AcknowledgementWhileOwnReInviteWaitsIsDropped)
{
    // First half: a request with version 3 that wants an answer takes the call to eMediaModify
    // with the offer/answer state at 1. These are ASSERTs, because the second half means nothing
    // unless the re-INVITE really is outstanding.
    m_ctx.setCallState(eCompleted, false);
    m_ctx.m_bits.m_offerAnswerState = 3;
    auto request = engineMedia(eActionRequest, 3);
    request->m_ackNeeded = 1;
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    ASSERT_EQ(m_ctx.getCallState(), eMediaModify);
    ASSERT_EQ(m_ctx.m_bits.m_offerAnswerState, 1u);
    m_appl.seen.clear();
    // The hold purpose is tried as well, since a hold request sets m_callHoldState. A dropped
    // acknowledgement must not do that, so the hold state is expected to stay 0 for both purposes.
    for (const int32_t purpose : {ePurposeDefault, ePurposeHold})
    {
        SCOPED_TRACE(purpose);
        // Version 4 differs from the offer's version 3, so the origin check below can tell the two
        // apart. If the acknowledgement replaced the engine-side SDP, the text "o=- 1 3 " would no
        // longer be found.
        auto ack = engineMedia(eActionAck, 4);
        ack->m_purpose = purpose;
        body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
        EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
        EXPECT_TRUE(m_appl.seen.empty());
        EXPECT_TRUE(drain(200).empty());
        EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
        EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 1u);
        EXPECT_EQ(m_ctx.m_bits.m_callHoldState, 0u);
        EXPECT_NE(engineSideSdp().find("o=- 1 3 "), std::string::npos) << engineSideSdp();
    }
}

TEST_F(UceMidCallTest, AcknowledgementTakenAsRequestOnceAfterAThirdPartyControl)
{
    m_ctx.setCallState(eCompleted, false);
    // This mark works once. It makes the next acknowledgement be treated as a request, so a
    // re-INVITE goes out although a plain acknowledgement in a completed call is normally dropped.
    // The step sets the mark back to 0; if it stayed, the following acknowledgement would start
    // another re-INVITE.
    m_ctx.m_3pccNniControl = 1;
    auto ack = engineMedia(eActionAck, 4);
    std::vector<uint8_t> body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].method, "INVITE");
    EXPECT_EQ(m_ctx.m_3pccNniControl, 0u);
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
}

// A QSIG call takes the engine's media from an acknowledgement too, as long
// as no offer of its own waits for an answer: a re-INVITE with the engine's
// SDP goes out. Once the offers are exchanged the acknowledgement is only
// traced, as for any other call; a QSIG call without its QSIG side is
// refused.
TEST_F(UceMidCallTest, QsigCallActsOnAnEngineAcknowledgementWhileNoOfferIsPending)
{
    // The QSIG side lives on the stack of this test while m_appl keeps a raw pointer to it. The
    // pointer is therefore taken back at the end, before qsig goes out of scope.
    cSipQsigAppl qsig{};
    qsig.m_qsigState = cSipQsigAppl::eQsigActive;
    qsig.m_sipqV2 = false;
    // offerAnswer is the state the call starts in: 0 no offer yet, 2 the far end's offer waiting
    // for its answer, 3 offers exchanged. A re-INVITE is expected for 0 and 2 on a QSIG call, and
    // not for 3. The last row has the QSIG kind but no QSIG side, which gives the only result of
    // 1.
    struct
    {
        const char* name;
        eSipApplKind kind;
        bool withQsigSide;
        uint32_t offerAnswer;
        int rc;
        bool sent;
    } const cases[] = {
        {"QSIG, no offer yet", SIP_APPL_QSIG, true, 0, 0, true},
        {"QSIG, the far end's offer waits for its answer", SIP_APPL_QSIG, true, 2, 0, true},
        {"QSIG, offers exchanged", SIP_APPL_QSIG, true, 3, 0, false},
        {"basic call, no offer yet", SIP_APPL_BASIC_CALL, false, 0, 0, false},
        {"QSIG without its QSIG side", SIP_APPL_QSIG, false, 0, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_appl.m_qsig = c.withQsigSide ? &qsig : nullptr;
        m_ctx.setApplKind(c.kind);
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_bits.m_offerAnswerState = c.offerAnswer;
        m_ctx.m_bits.m_offerExpected = 0;
        // The call holds version 2 and the acknowledgement brings version 5, so the SDP is new in
        // each row. That leaves the kind of call and its offer/answer state to decide whether a
        // re-INVITE goes out.
        auto stored = engineMedia(eActionAck, 2);
        m_ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&stored->m_sdpNegotiator));
        auto ack = engineMedia(eActionAck, 5);
        std::vector<uint8_t> body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
        EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), c.rc);
        if (!c.sent)
        {
            EXPECT_TRUE(m_appl.seen.empty());
            EXPECT_EQ(m_ctx.getCallState(), eCompleted);
            continue;
        }
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO);
        EXPECT_EQ(m_appl.seen[0].method, "INVITE");
        EXPECT_NE(m_appl.seen[0].flags & cSipCtxApplRequest::FLAG_SDP_BODY, 0);
        EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
        // The acknowledgement's own SDP, version 5, has become the engine-side SDP. The re-INVITE
        // thus offers the new media and not the version 2 stored before.
        EXPECT_NE(engineSideSdp().find("o=- 1 5"), std::string::npos);
    }
    m_appl.m_qsig = nullptr;
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
}

// The engine's "no reservation of its own" bit of the media flags clears
// the call's active reservation only when the message marks its flags byte
// as filled (the bit-wise data presence bit); a request whose flags byte is
// not marked leaves the reservation as it is. A cleared reservation is
// passed on to the standby.
TEST_F(UceMidCallTest, MediaRequestClearsTheActiveReservationOnlyFromFilledFlags)
{
    // Both conditions are needed for the reservation to go: the flag bit and the mark that the
    // byte was filled. With the bit set but no mark, m_rmActiveInCall stays 1; with the mark but
    // the bit clear, it stays 1 too.
    struct
    {
        const char* name;
        uint8_t flags;
        bool filled;
        uint32_t activeAfter;
    } const cases[] = {
        {"bit set, flags filled", UCE_MEDIA_FLAG_RESERVATION, true, 0},
        {"bit set, flags not filled", UCE_MEDIA_FLAG_RESERVATION, false, 1},
        {"bit clear, flags filled", 0, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        m_ctx.m_bits.m_rmActiveInCall = 1;
        auto stored = engineMedia(eActionAck, 2);
        m_ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&stored->m_sdpNegotiator));
        auto request = engineMedia(eActionRequest, 3);
        request->m_mediaFlags = c.flags;
        // The presence bit is added with "|=", so the other presence bits that engineMedia may
        // have set in the same field stay as they are.
        if (c.filled)
            request->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
        m_ctx.setCallTrace(true, 4718);
        // The trace file keeps growing over the tests, so its size is taken just before the
        // message runs and the text is cut there afterwards. Call tracing is switched on first;
        // otherwise the step would write nothing to look at.
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        m_ctx.setCallTrace(false, 0);
        EXPECT_EQ(m_ctx.m_bits.m_rmActiveInCall, c.activeAfter);
        // The trace line of resetRmActiveInCall is expected exactly when the mark was cleared. It
        // proves that the reset went through that function and not by writing the bit directly.
        EXPECT_EQ(written.find("Called from: resetRmActiveInCall") != std::string::npos, c.activeAfter == 0) << written;
        // The reservation's sub-state and its saved update data stay with the shared context after
        // a row. They are dropped here so the next row starts from an active reservation and
        // nothing else.
        m_ctx.reSetSipRmSubState();
        m_ctx.deleteRmSavedUpdateData();
    }
    m_ctx.m_bits.m_rmActiveInCall = 0;
}

// A QSIG call whose own offer still waits for its answer keeps the engine's
// request for later; the trace says it was queued also when other engine
// messages wait in the queue in front of it.
TEST_F(UceMidCallTest, MediaRequestKeptBehindOtherQueuedMessagesIsTracedAsQueued)
{
    cSipQsigAppl qsig{};
    qsig.m_qsigState = cSipQsigAppl::eQsigActive;
    // Together with the pending offer set below, this decides that the request is kept. The
    // earlier QSIG case, with m_sipqV2 false, covers acknowledgements that are acted on at once.
    qsig.m_sipqV2 = true;
    m_appl.m_qsig = &qsig;
    m_ctx.setApplKind(SIP_APPL_QSIG);
    m_ctx.setCallState(eCompleted, false);
    m_ctx.m_bits.m_offerAnswerState = kOfferSentAnswerPending;
    // A message of another kind is put in the queue first, so the media request does not become
    // its front entry. A trace that judged success by looking at the front alone would wrongly
    // report "not queued" here.
    auto display = std::make_unique<cUceMultiWayCallInfo>();
    VytComMsg_t earlier{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), display.get()};
    // The queue gets the result of copyVytComMsg_t and not the local record, because queued
    // entries are deleted with the list in TearDown while "earlier" and "display" belong to this
    // test.
    ASSERT_TRUE(m_ctx.setQMediaPtr(copyVytComMsg_t(&earlier)));
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    auto request = engineMedia(eActionRequest, 3);
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    // The two entries are the multi-way information queued by hand and the media request just run.
    // Together with the empty recorder this shows that the request was kept and not sent.
    EXPECT_EQ(m_ctx.queuedMediaCount(), 2);
    EXPECT_TRUE(m_appl.seen.empty());
    // Both wordings are checked, since finding "queued" alone would not exclude that the contrary
    // line was written as well.
    EXPECT_NE(written.find("MediaInfo Msg queued"), std::string::npos) << written;
    EXPECT_EQ(written.find("MediaInfo Msg not queued"), std::string::npos) << written;
    m_appl.m_qsig = nullptr;
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
}

TEST_F(UceMidCallTest, HoldOfferWithZeroAddress)
{
    struct
    {
        const char* name;
        std::string sdp;
        int32_t zeroIp;
        bool rewritten;
    } const cases[] = {
        {"IPv4, setting on", "v=0\r\no=- 1 5 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n", 1,
         true},
        {"IPv4, setting off", "v=0\r\no=- 1 6 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n",
         0, false},
        {"IPv6, setting on", "v=0\r\no=- 1 7 IN IP6 2001:db8::5\r\ns=-\r\nc=IN IP6 2001:db8::5\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n",
         1, false},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        sipControl.m_zeroIpOnHold = c.zeroIp;
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_bits.m_offerAnswerState = 3;
        // The message is built without SDP (version 0) and the row's own SDP is copied in
        // afterwards. The purpose marks it as a hold; without that the address would have no
        // reason to be rewritten.
        auto request = engineMedia(eActionRequest, 0);
        request->m_purpose = ePurposeHold;
        const cSdpNegotiator sdp = sdpOf(c.sdp);
        // The size is taken from the destination, the field inside the message, so the copy cannot
        // run past it into the fields that follow.
        std::memcpy(&request->m_sdpNegotiator, &sdp, sizeof request->m_sdpNegotiator);
        std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0) << c.name;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        const std::string sent = engineSideSdp();
        EXPECT_EQ(sent.find("c=IN IP4 0.0.0.0") != std::string::npos, c.rewritten) << c.name << "\n" << sent;
        EXPECT_EQ(sent.find("a=inactive") != std::string::npos, c.rewritten) << c.name << "\n" << sent;
        // The hold state is set in each row, also where the SDP was left alone. Being on hold
        // follows from the purpose of the request and not from the zero address.
        EXPECT_EQ(m_ctx.m_bits.m_callHoldState, 1u) << c.name;
    }
}

// While a transfer runs, no re-INVITE may go out for the engine's request. The call answers in the
// network's place: the engine gets a MEDIAINFO acknowledgement with SDP, the application sees
// nothing, and the call stays in eCallTransfer.
TEST_F(UceMidCallTest, MediaRequestDuringATransferIsAnsweredHere)
{
    m_ctx.setCallState(eCallTransfer, false);
    auto request = engineMedia(eActionRequest, 3);
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    const auto* ack = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
    EXPECT_EQ(ack->m_action, eActionAck);
    EXPECT_STREQ(sdpText(*ack), "sdp");
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eCallTransfer);
}

TEST_F(UceMidCallTest, RequestWithoutSdpAnswersAWaitingNetworkReInvite)
{
    // The event for the application is the same as for a re-INVITE, but here it carries a
    // response. With the flag off the recorder reads a response record, which is where the status
    // 200 checked below comes from.
    m_appl.mediaInfoIsRequest = false;
    m_ctx.setCallState(eCompleted, false);
    // This marks a network INVITE as the request last handled, so there is a re-INVITE to answer.
    // In the completed-call table above, the same kind of message (no SDP, answer wanted) goes out
    // as a re-INVITE; here it becomes a 200 OK.
    m_ctx.m_handledSipEvent = SIP_MSG_INVITE;
    auto request = engineMedia(eActionRequest, 0);
    request->m_ackNeeded = 1;
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO);
    EXPECT_EQ(m_appl.seen[0].status, 200);
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
}

TEST_F(UceMidCallTest, ConfirmationEndsTheExchange)
{
    // The offer/answer state follows the SDP. With the 200's offer pending (2) and version 5 in
    // the confirmation, the ACK carries the answer and the state becomes 3. Without SDP the ACK
    // goes out bare and the state stays 1. If the engine wants an acknowledgement, it gets one
    // MEDIAINFO in addition to the ACK.
    struct
    {
        const char* name;
        int version;        // the engine's SDP, 0 none
        uint8_t ackNeeded;  // the engine wants a MEDIAINFO acknowledgement first
        uint32_t oaBefore;
        bool sdpInAck;
        uint32_t oaAfter;
        std::vector<int32_t> toEngine;
    } const cases[] = {
        {"answer for the 200's offer", 5, 0, 2, true, 3, {}},
        {"no SDP", 0, 0, 1, false, 1, {}},
        {"acknowledgement wanted", 5, 1, 2, true, 3, {UCE_MSGTYPE_MEDIAINFO}},
    };
    // The number is set to be found again: the acknowledgement to the engine has to name this
    // endpoint as its associated one, marked as present in the message.
    m_ctx.setEpId(4711);
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eWaitForMediaCnfr, false);
        m_ctx.m_bits.m_offerAnswerState = c.oaBefore;
        // Together with the network-side SDP stored next, this reproduces a 200 OK that arrived
        // with SDP, which the engine's confirmation now answers.
        m_ctx.m_bits.m_sdpState = 1;
        auto stored = engineMedia(eActionAck, 1);
        m_ctx.sipUpdateNetworkSideSdp(reinterpret_cast<cSdpNegotiator*>(&stored->m_sdpNegotiator));
        auto ack = engineMedia(eActionAck, c.version);
        ack->m_ackNeeded = c.ackNeeded;
        std::vector<uint8_t> body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0) << c.name;
        const std::vector<sGot> got = drain(2000);
        EXPECT_EQ(types(got), c.toEngine) << c.name;
        if (!got.empty())
        {
            const auto* sent = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
            EXPECT_EQ(sent->m_action, eActionAck) << c.name;
            EXPECT_EQ(sent->m_eventType, 4) << c.name;
            // The acknowledgement to the engine does not ask for one in return. If it passed on
            // the byte it received, the two sides would go on acknowledging each other.
            EXPECT_EQ(sent->m_ackNeeded, 0) << c.name;
            // The acknowledgement names the call's endpoint as the
            // associated one.
            EXPECT_TRUE(hasParam(*sent, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT)) << c.name;
            EXPECT_EQ(sent->m_associatedEpid, 4711) << c.name;
        }
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO_CNFR) << c.name;
        EXPECT_EQ(m_appl.seen[0].method, "ACK") << c.name;
        EXPECT_EQ((m_appl.seen[0].flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0, c.sdpInAck) << c.name;
        // Whatever the SDP did, the exchange is over: the call is back in eCompleted, no delayed
        // media is pending, and ACK is the last SIP event. The state has to leave
        // eWaitForMediaCnfr here, since engine requests are queued while it lasts.
        EXPECT_EQ(m_ctx.getCallState(), eCompleted) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, c.oaAfter) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_delayedMediaStream, 0u) << c.name;
        EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_ACK) << c.name;
    }
}

TEST_F(UceMidCallTest, EngineTransparentHeadersGoBackToTheEngineNotOnTheAck)
{
    sipControl.m_sipTransActive = true;
    // With 0 the engine wants no acknowledgement, so there is no message that could take its
    // headers back and none is sent. With 1 the MEDIAINFO acknowledgement carries them. In both
    // passes the ACK to the network has to be free of them.
    for (const uint8_t ackNeeded : {uint8_t{0}, uint8_t{1}})
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eWaitForMediaCnfr, false);
        m_ctx.m_bits.m_offerAnswerState = 2;
        m_ctx.m_bits.m_sdpState = 1;
        auto stored = engineMedia(eActionAck, 1);
        m_ctx.sipUpdateNetworkSideSdp(reinterpret_cast<cSdpNegotiator*>(&stored->m_sdpNegotiator));
        auto ack = engineMedia(eActionAck, 5);
        ack->m_ackNeeded = ackNeeded;
        ack->m_pduInfo.init(ack->m_pduLength, cUcePduInfo::kControlValue);
        // The length of 14 is the 13 characters of the header line, CRLF included, plus the
        // terminating zero.
        ack->m_pduInfo.addData("X-Engine: 1\r\n", 14, cUcePduInfo::PDU_HEADER_TRANSPARENCY, ack->m_pduLength);
        // sendLength is used because the headers lie in the tunnelled data behind the fixed part.
        // With kFixedLength, as in the cases without such data, they would be cut off.
        std::vector<uint8_t> body = bytesOf(*ack, ack->sendLength());
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0) << int{ackNeeded};
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].method, "ACK");
        EXPECT_EQ(m_appl.seen[0].headers.find("X-Engine"), std::string::npos) << m_appl.seen[0].headers;
        std::vector<sGot> got = drain(2000);
        if (ackNeeded == 0)
        {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
        auto* sent = reinterpret_cast<cUceMediaInfo*>(got[0].bytes.data());
        EXPECT_EQ(sent->m_action, eActionAck);
        cSipTransParamPDU params;
        ASSERT_TRUE(readTransParamPDU(&sent->m_pduInfo, params));
        bool found = false;
        // The headers come back as a list of key and value pairs. The loop searches each value, so
        // the case does not depend on the key or the position under which the header was stored.
        for (const auto& [key, value] : params.m_params)
            found = found || value.find("X-Engine: 1") != std::string::npos;
        EXPECT_TRUE(found);
    }
}

TEST_F(UceMidCallTest, ConfirmationCarriesTheNextHopCount)
{
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    auto ack = engineMedia(eActionAck, 5);
    // The value 70 received from the engine is expected as 69 in the call: this hop is taken off
    // before the next message goes out. Passing it on unchanged would defeat the loop protection
    // that Max-Forwards gives.
    const int32_t hops = 70;
    ack->m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS, ack->m_pduLength);
    std::vector<uint8_t> body = bytesOf(*ack, ack->sendLength());
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_EQ(m_ctx.m_maxForwards, 69);
}

// Three situations in eWaitForMediaCnfr, told apart by whether the collision timer runs. No timer
// and a request: it is queued. Timer and a request: the open exchange is closed and the request
// sent. Timer and an acknowledgement: it is dropped.
TEST_F(UceMidCallTest, EngineRequestDuringTheConfirmation)
{
    // Without a retry running the request waits for the confirmation.
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    auto request = engineMedia(eActionRequest, 6);
    std::vector<uint8_t> body = bytesOf(*request, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_EQ(m_ctx.queuedMediaCount(), 1);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eWaitForMediaCnfr);
    // The request queued in the first part is removed, so that the second part starts with an
    // empty queue and just the copy it runs itself.
    m_ctx.deleteQMediaPtrList();

    // While a retry after glare runs, the open exchange is acknowledged on a
    // branch of its own and the engine's request goes out as a re-INVITE.
    m_ctx.m_bits.m_offerAnswerState = 3;
    // The collision timer is what marks the retry as running. The second timer is started to show
    // that it is stopped too. Both are given a minute, far longer than the test, so that neither
    // expires by itself.
    ASSERT_EQ(m_ctx.sipVytTmCreateTimer(SIP_TIMER_COLLISION, 60000), 0);
    ASSERT_EQ(m_ctx.sipVytTmCreateTimer(SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK, 60000), 0);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    // Of the 13 characters in the prefix the first seven, "z9hG4bK", are the cookie SIP requires
    // at the start of a branch. The rest has to be digits. The length check is needed as well: for
    // a branch of just the prefix, the search from position 13 finds nothing and would pass.
    const std::string branch = m_ctx.m_topViaBranch;
    ASSERT_EQ(branch.rfind("z9hG4bKSNCLLC", 0), 0u) << branch;
    EXPECT_GT(branch.size(), 13u);
    EXPECT_EQ(branch.find_first_not_of("0123456789", 13), std::string::npos) << branch;
    // A negative slot means the timer is not running. Both have to be gone, because an expiry
    // after this point would repeat a re-INVITE or a confirmation for an exchange that is already
    // closed.
    EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_COLLISION), 0);
    EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK), 0);
    // The order matters: the ACK closes the old transaction before the new re-INVITE is sent. In
    // the other order the far end would get a re-INVITE while its 200 OK is still unacknowledged.
    ASSERT_EQ(m_appl.seen.size(), 2u);
    EXPECT_EQ(m_appl.seen[0].event, cSipEvent::eSendRequestAck);
    EXPECT_EQ(m_appl.seen[1].event, UCE_APPL_MEDIA_INFO);
    EXPECT_EQ(m_appl.seen[1].method, "INVITE");
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);

    // An acknowledgement while the retry still runs is dropped.
    m_appl.seen.clear();
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    // The second part stopped the collision timer, so it is started again. Without it this
    // acknowledgement would count as an ordinary confirmation and end the exchange.
    ASSERT_EQ(m_ctx.sipVytTmCreateTimer(SIP_TIMER_COLLISION, 60000), 0);
    auto ack = engineMedia(eActionAck, 7);
    body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_EQ(m_ctx.getCallState(), eWaitForMediaCnfr);
}

// The fate of a refusal depends on its response code and on m_suppressInviteWithoutSDP. With the
// mark, 488 ends the exchange without a message to anyone, while 491 starts the retry. Without the
// mark and with collision handling off, 488 acknowledges the 200 OK and releases the call.
TEST_F(UceMidCallTest, RefusedConfirmation)
{
    // With the endpoint's INVITE-without-SDP suppression a refusal other
    // than glare ends the exchange quietly.
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    m_ctx.m_bits.m_suppressInviteWithoutSDP = 1;
    auto nack = engineMedia(eActionNack, 0);
    nack->m_sipResponseCode = 488;
    std::vector<uint8_t> body = bytesOf(*nack, cUceMediaInfo::kFixedLength);
    // The result 1 belongs to the quiet end; the two other refusals return 0. The mark is used up
    // along the way and has to be set again for the next part.
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 1);
    EXPECT_EQ(m_ctx.getCallState(), eCompleted);
    EXPECT_EQ(m_ctx.m_bits.m_suppressInviteWithoutSDP, 0u);
    EXPECT_TRUE(m_appl.seen.empty());
    EXPECT_TRUE(drain(0).empty());

    // Glare (491) with the mark set goes to the retry, not to Completed.
    m_ctx.setCallState(eWaitForMediaCnfr, false);
    m_ctx.m_bits.m_suppressInviteWithoutSDP = 1;
    m_ctx.m_bits.m_offerAnswerState = 3;
    nack->m_sipResponseCode = 491;
    body = bytesOf(*nack, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    EXPECT_EQ(m_ctx.getCallState(), eWaitForMediaCnfr);
    // The running collision timer is the proof that the retry was scheduled. It is cancelled right
    // after, since a running one changes how the next engine message is handled in this state.
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_COLLISION), 0);
    m_ctx.sipVytTmCancelTimer(true);

    // Any other refusal: the 200 OK is acknowledged and the call released.
    m_ctx.m_bits.m_suppressInviteWithoutSDP = 0;
    m_ctx.m_noCollisionHandling = 1;
    nack->m_sipResponseCode = 488;
    body = bytesOf(*nack, cUceMediaInfo::kFixedLength);
    EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
    ASSERT_FALSE(m_appl.seen.empty());
    EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MEDIA_INFO_CNFR);
    EXPECT_EQ(m_appl.seen[0].method, "ACK");
    EXPECT_EQ(types(drain(2000)), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
}

namespace
{
// An application whose provisional responses take their headers from the
// real builder: reliable (Require 100rel, RSeq) while m_reliable is set.
class cReliableAppl : public cRecordingAppl
{
public:
    // Read each time a provisional response is built, so a test can send a first 18x reliably and
    // turn later ones unreliable by changing it in between.
    bool m_reliable = true;
    std::vector<std::string> m_headers;
    bool isPrackEnable() const override { return true; }
    // The base class records the event first and its result is returned unchanged. For the two
    // provisional events the headers are then built and kept in m_headers, one entry for each
    // response, so the index there counts 18x responses and not events in general.
    int process_event(cSipEvent& e) override
    {
        const int rc = cRecordingAppl::process_event(e);
        if (e.m_eventId == UCE_APPL_ADDR_COMPLETE || e.m_eventId == UCE_APPL_PROGRESS)
        {
            // The cast holds only for these two events, whose data is a response record. Requests
            // come with another record type, which is why the event id is checked before.
            const auto* resp = static_cast<const cSipCtxApplResponse*>(e.m_data);
            // The far end is taken to support 100rel in each case, so m_reliable alone decides,
            // through m_prackInterworkAllowed, whether the builder writes "Require: 100rel". Both
            // have to be set before the builder runs.
            m_peerSupports100rel = true;
            m_prackInterworkAllowed = m_reliable;
            std::string text;
            buildCommonResponseHeaders(text, resp->m_ctx, resp->m_statusCode, "INVITE", nullptr);
            m_headers.push_back(text);
        }
        return rc;
    }
};
}  // namespace

TEST_F(UceMidCallTest, AddressCompleteTakesTheFarEndsData)
{
    // The ANSWER timer needs a SIP far end (type 1), no emergency call and no exemption bit; one
    // of these missing is enough to leave it off. A far end of type 4 sets m_interworking to 1 and
    // gets no timer either.
    struct
    {
        const char* name;
        int32_t smType;
        uint8_t emergency;
        uint32_t bitwise;
        bool answerTimer;
        uint8_t interworking;
    } const cases[] = {
        {"SIP far end", 1, 0, 0, true, 0},
        {"emergency call", 1, 1, 0, false, 0},
        {"exempt from the answer timer", 1, 0, UCE_ACM_BITS_SUPPRESS_MESSAGE, false, 0},
        {"interworking far end", 4, 0, 0, false, 1},
    };
    // With the alert time at 0, the value restored at the end, there would be no timer for any row
    // to check. The language switch is likewise needed for the language id 7 to be taken over.
    sipControl.m_alertTimerMs = 30000;
    sipControl.m_languageSupportEnabled = true;
    for (const auto& c : cases)
    {
        // A timer left from the first row would make the rows without one fail, and the emergency
        // mark of the second row would carry into the third. Both are cleared before each message.
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.m_bits.m_emergencyCall = 0;
        m_ctx.setCallState(eProceeding, false);
        auto acm = std::make_unique<cUceAddrCompl>();
        acm->m_pduInfo.init(acm->m_pduLength, cUcePduInfo::kControlValue);
        const int32_t peer = 55;
        acm->m_pduInfo.addData(&peer, sizeof peer, cUcePduInfo::PDU_CONTEXT_INDEX, acm->m_pduLength);
        acm->m_smType = c.smType;
        acm->m_emergencyCallIndication = c.emergency;
        acm->m_bitwiseData = c.bitwise;
        // The language id counts only if its presence bit is set, so the bit and the value go
        // together.
        setParam(*acm, UCE_MSGPARAM_EXT2_LANGUAGE);
        acm->m_languageId = 7;
        std::vector<uint8_t> body = bytesOf(*acm, acm->sendLength());
        ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0) << c.name;
        EXPECT_EQ(m_ctx.m_farEndSmType, c.smType) << c.name;
        EXPECT_EQ(m_ctx.m_interworking, c.interworking) << c.name;
        EXPECT_EQ(m_ctx.m_peerCtxIndex, peer) << c.name;
        EXPECT_EQ(m_ctx.m_language, 7) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_emergencyCall, c.emergency) << c.name;
        // timerSlotOf returns a slot number from 0 up for a running timer and a negative value
        // otherwise, so the comparison yields the yes or no the table holds.
        EXPECT_EQ(m_ctx.timerSlotOf(SIP_TIMER_ANSWER) >= 0, c.answerTimer) << c.name;
    }
    sipControl.m_alertTimerMs = 0;
    sipControl.m_languageSupportEnabled = false;
}

// The address complete the called leg builds from its provisional response
// (no SDP yet) reaches the calling leg: the 18x that response named, the
// called leg's context index, a SIP far end and so the ANSWER timer.
TEST_F(UceMidCallTest, AddressCompleteFromTheCalledLegsBuilder)
{
    struct
    {
        const char* name;
        int code;
        bool send180For183;  // the called endpoint's attribute
        int expected;
    } const cases[] = {
        {"180", 180, false, 180},
        {"183", 183, false, 183},
        {"183 sent as 180", 183, true, 180},
    };
    sipControl.m_alertTimerMs = 30000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.setCallState(eProceeding, false);
        // Reset in each row so that 31 has to come from this row's message and cannot be left over
        // from the row before.
        m_ctx.m_peerCtxIndex = 0;
        cSipContext called;
        called.setIndex(31);
        // This attribute belongs to the called endpoint and is applied while its leg builds the
        // message. The calling leg gets the finished code: 183 with the attribute set arrives as
        // 180, and the calling leg needs no knowledge of the reason.
        called.m_bits.m_xlaEpAttr2Send180For183 = c.send180For183 ? 1 : 0;
        auto response = uceResponse(c.code, "Phrase", "");
        auto acm = std::make_unique<cUceAddrCompl>();
        acm->m_farEndRingBack = 1;
        // The builder reads the provisional response and writes into acm, which is passed in as
        // the engine message to fill. The bytes are therefore taken from acm after the call and
        // handed to the calling leg as they are.
        cEventData data(nullptr, response.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(called.sipFormUCEAddrComplMsg(data), 0);
        std::vector<uint8_t> body = bytesOf(*acm, acm->sendLength());
        ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_ADDR_COMPLETE);
        EXPECT_EQ(m_appl.seen[0].status, c.expected);
        EXPECT_EQ(m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY, 0);
        EXPECT_EQ(m_ctx.m_peerCtxIndex, 31);
        EXPECT_EQ(m_ctx.m_farEndSmType, 1);
        EXPECT_EQ(m_ctx.m_interworking, 0);
        EXPECT_EQ(m_ctx.m_lastSipEvent, sipConvertEventToSipMsgId(c.expected));
        EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_ANSWER), 0);
    }
    m_ctx.sipVytTmCancelTimer(true);
    sipControl.m_alertTimerMs = 0;
}

TEST_F(UceMidCallTest, ReliableProvisionalWaitsForItsPrack)
{
    cReliableAppl appl;
    // The local application replaces the fixture's one for this case and needs the call context
    // set as well, as its header builder works on the call. It is swapped back at the end, before
    // it goes out of scope and leaves the call with a dangling pointer.
    m_ctx.setSipAppl(&appl);
    appl.setCallContext(&m_ctx);
    // The caller's offer is answered in the reliable 180.
    m_ctx.setCallState(eProceeding, false);
    // State 2 means the caller's offer waits for its answer. The SDP in the reliable 180 is that
    // answer, so the state is expected to become 3 with the 180 and not only with the 200 OK.
    m_ctx.m_bits.m_offerAnswerState = 2;
    auto acm = std::make_unique<cUceAddrCompl>();
    acm->m_smType = 1;
    acm->m_farEndRingBack = 1;
    auto sdp = engineMedia(eActionAck, 3);
    std::memcpy(&acm->m_sdpNegotiator, &sdp->m_sdpNegotiator, sizeof acm->m_sdpNegotiator);
    std::vector<uint8_t> body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
    ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
    ASSERT_EQ(appl.seen.size(), 1u);
    EXPECT_NE(appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY, 0);
    // A reliable response blocks the call until its PRACK is in. The special state holds back
    // later responses, and the WAITFORPRACK timer limits how long that can last.
    EXPECT_EQ(m_ctx.getCallState(), eProceedingPrackBlocked);
    EXPECT_GE(m_ctx.timerSlotOf(SIP_TIMER_WAITFORPRACK), 0);
    EXPECT_EQ(m_ctx.m_bits.m_offerAnswerState, 3u);

    ASSERT_EQ(appl.m_headers.size(), 1u);
    EXPECT_NE(appl.m_headers[0].find("Require: 100rel"), std::string::npos) << appl.m_headers[0];
    m_ctx.setSipAppl(&m_appl);
}

// An answer that reached the caller in a reliable 18x is not repeated: a
// later 183 and the 200 OK with the same SDP go without it, although the
// PRACK (without SDP) was the call's last request. An answer in an unreliable
// 18x is repeated in both.
TEST_F(UceMidCallTest, AnswerSentReliablyIsNotRepeated)
{
    struct
    {
        const char* name;
        bool reliable;
        bool sdpInLater;  // the 183 and the 200 OK carry SDP
    } const cases[] = {
        {"reliable 180 with the answer", true, false},
        {"unreliable 180 with the answer", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx.sipVytTmCancelTimer(true);
        // Both marks are kept on the shared context. PRACK_SDP_EXCHANGED left over from the
        // reliable row would make the unreliable one drop its SDP as well.
        m_ctx.setPrackFlag(cSipContext::PRACK_EXPECTED, false);
        m_ctx.setPrackFlag(cSipContext::PRACK_SDP_EXCHANGED, false);
        cReliableAppl appl;
        appl.m_reliable = c.reliable;
        m_ctx.setSipAppl(&appl);
        appl.setCallContext(&m_ctx);
        // The INVITE carried the caller's offer.
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_bits.m_sdpState = 1;
        m_ctx.m_bits.m_offerAnswerState = 2;
        auto sdp = engineMedia(eActionAck, 3);
        auto acm = std::make_unique<cUceAddrCompl>();
        acm->m_smType = 1;
        acm->m_farEndRingBack = 1;
        std::memcpy(&acm->m_sdpNegotiator, &sdp->m_sdpNegotiator, sizeof acm->m_sdpNegotiator);
        std::vector<uint8_t> acmBytes = bytesOf(*acm, cUceAddrCompl::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, acmBytes), 0);
        ASSERT_EQ(appl.seen.size(), 1u);
        EXPECT_NE(appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY, 0);
        // This mark is the memory behind the rule: it is set when the answer goes out in a
        // reliable response, and the later responses leave out their SDP because of it. An
        // unreliable 180 may be lost, so it does not set the mark.
        EXPECT_EQ(m_ctx.prackFlag(cSipContext::PRACK_SDP_EXCHANGED), c.reliable);
        if (c.reliable)
        {
            // The PRACK matching the 180, without SDP, as the dispatch and
            // the PRACK handler leave the call.
            m_ctx.m_bits.m_sdpState = 0;
            m_ctx.setPrackFlag(cSipContext::PRACK_EXPECTED, false);
            m_ctx.sipVytTmCancelTimer(SIP_TIMER_WAITFORPRACK);
            m_ctx.setCallState(eProceeding, true);
            // The later responses go out unreliably. Otherwise the 183 would block the call for a
            // second PRACK and the ANSWER could not become the 200 OK straight away.
            appl.m_reliable = false;
        }
        auto progress = std::make_unique<cUceProgress>();
        progress->m_smType = 1;
        progress->m_farEndRingBack = 1;
        // The 183 gets the very SDP the 180 had, and the ANSWER below does too. Whether the flag
        // is set on them therefore depends on how the 180 was sent and not on a change in the SDP.
        std::memcpy(&progress->m_sdpNegotiator, &sdp->m_sdpNegotiator, sizeof progress->m_sdpNegotiator);
        std::vector<uint8_t> progressBytes = bytesOf(*progress, cUceProgress::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_PROGRESS, progressBytes), 0);
        ASSERT_EQ(appl.seen.size(), 2u);
        EXPECT_EQ((appl.seen[1].flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0, c.sdpInLater);

        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = 1;
        std::memcpy(&answer->m_sdpNegotiator, &sdp->m_sdpNegotiator, sizeof answer->m_sdpNegotiator);
        std::vector<uint8_t> answerBytes = bytesOf(*answer, cUceAnswer::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, answerBytes), 0);
        ASSERT_EQ(appl.seen.size(), 3u);
        EXPECT_EQ(m_ctx.getCallState(), eSuccess);
        EXPECT_EQ((appl.seen[2].flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0, c.sdpInLater);
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.setSipAppl(&m_appl);
    }
}

// Once the PRACK of a reliable 18x has come, a later unreliable 18x and the
// 200 OK go out at once; a PRACK that never comes ends the wait the same way.
TEST_F(UceMidCallTest, AfterThePrackLaterResponsesDoNotWait)
{
    for (const bool prackArrives : {true, false})
    {
        SCOPED_TRACE(prackArrives ? "PRACK answered" : "PRACK timed out");
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.setPrackFlag(cSipContext::PRACK_EXPECTED, false);
        cReliableAppl appl;
        m_ctx.setSipAppl(&appl);
        appl.setCallContext(&m_ctx);
        m_ctx.setCallState(eProceeding, false);
        // The 183 goes out while m_reliable is still true, so the call has to block and expect a
        // PRACK. Both are asserted, since each way of ending the wait needs a wait to end.
        auto progress = std::make_unique<cUceProgress>();
        progress->m_smType = 1;
        std::vector<uint8_t> body = bytesOf(*progress, cUceProgress::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 0);
        ASSERT_EQ(m_ctx.getCallState(), eProceedingPrackBlocked);
        ASSERT_TRUE(m_ctx.prackFlag(cSipContext::PRACK_EXPECTED));

        if (prackArrives)
        {
            // What the PRACK handler does with a PRACK matching the 183.
            m_ctx.setPrackFlag(cSipContext::PRACK_EXPECTED, false);
            m_ctx.sipVytTmCancelTimer(SIP_TIMER_WAITFORPRACK);
            m_ctx.setCallState(eProceeding, true);
        }
        else
        {
            // The expiry of the PRACK timer, as the timer service delivers it.
            const int slot = m_ctx.timerSlotOf(SIP_TIMER_WAITFORPRACK);
            ASSERT_GE(slot, 0);
            VytTmNotifyMsg note{};
            // The first four bytes of the user data hold the timer type in their upper half, the
            // next four the context index. The shift is done unsigned so that a large type cannot
            // overflow a signed value.
            const int32_t word0 = static_cast<int32_t>(static_cast<uint32_t>(SIP_TIMER_WAITFORPRACK) << 16);
            const int32_t index = m_ctx.getIndex();
            std::memcpy(note.m_userData, &word0, sizeof word0);
            std::memcpy(note.m_userData + 4, &index, sizeof index);
            // The notification names the timer by the id stored in the slot, which is why the slot
            // has to be looked up, and checked to be valid, before the expiry is built.
            note.m_timerId = m_ctx.m_timers[slot].m_id;
            EXPECT_EQ(sipHandleTimeout(&m_ctx, &note), 0);
        }
        // Both ways out have to leave the same picture: back in eProceeding and no PRACK expected.
        // If the mark stayed after the timeout, the next response would wait for a PRACK that is
        // not coming.
        EXPECT_EQ(m_ctx.getCallState(), eProceeding);
        EXPECT_FALSE(m_ctx.prackFlag(cSipContext::PRACK_EXPECTED));

        // The 180 is sent without 100rel: no wait.
        appl.m_reliable = false;
        auto acm = std::make_unique<cUceAddrCompl>();
        acm->m_smType = 1;
        body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ADDRCOMPL, body), 0);
        // Entry 0 holds the headers of the reliable 183 and entry 1 those of this 180. The absence
        // of "100rel" in entry 1 goes with the state staying eProceeding and no timer being
        // started.
        ASSERT_EQ(appl.m_headers.size(), 2u);
        EXPECT_EQ(appl.m_headers[1].find("100rel"), std::string::npos) << appl.m_headers[1];
        EXPECT_EQ(m_ctx.getCallState(), eProceeding);
        EXPECT_LT(m_ctx.timerSlotOf(SIP_TIMER_WAITFORPRACK), 0);

        // The engine's ANSWER becomes the 200 OK at once, nothing queued.
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = 1;
        body = bytesOf(*answer, cUceAnswer::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
        EXPECT_EQ(m_ctx.getCallState(), eSuccess);
        EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_200OK);
        // An ANSWER that had to wait for a PRACK would sit in the queue. The empty front entry
        // shows that the 200 OK was sent directly and no second one can follow from the queue.
        EXPECT_EQ(m_ctx.frontQMediaPtr(), nullptr);
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.setSipAppl(&m_appl);
    }
}

TEST_F(UceMidCallTest, ProgressCarriesTheOtherSidesUpdateSupport)
{
    // Both values are sent on the same context, 0 first and then 1, so the second pass shows that
    // the item really overwrites the stored value. The item is a single byte, hence the length of
    // 1.
    for (const uint8_t supported : {uint8_t{0}, uint8_t{1}})
    {
        m_ctx.setCallState(eProceeding, false);
        auto progress = std::make_unique<cUceProgress>();
        progress->m_smType = 1;
        progress->m_pduInfo.init(progress->m_pduLength, cUcePduInfo::kControlValue);
        progress->m_pduInfo.addData(&supported, 1, cUcePduInfo::PDU_UPDATE_SUPPORTED, progress->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*progress, progress->sendLength());
        ASSERT_EQ(run(UCE_MSGTYPE_PROGRESS, body), 0);
        EXPECT_EQ(m_ctx.m_updateSupported.updateAllowedOtherSide, supported);
    }
}

// The UPDATE-support item of a PROGRESS is read (and traced) only for a
// PROGRESS that goes on to the caller: one that comes in Success, or a
// forwarding the engine says needs no 181, leaves it unread. The PROGRESS is
// the called leg's own, from its 183, with the item the engine adds.
TEST_F(UceMidCallTest, ProgressReadsTheUpdateItemOnlyWhenItGoesOn)
{
    // Two of the rows leave the item unread for different reasons. In eSuccess the final response
    // is already out, and the PROGRESS is dropped with result 0. A forwarding that needs no 181 is
    // turned away with result 1. The same forwarding without that bit goes on as usual.
    struct
    {
        const char* name;
        int32_t state;
        int32_t eventType;
        bool no181;
        int result;
        bool goesOn;
    } const cases[] = {
        {"session progress", eProceeding, 4, false, 0, true},
        {"in Success", eSuccess, 4, false, 0, false},
        {"forwarded, no 181 needed", eProceeding, 2, true, 1, false},
        {"forwarded", eProceeding, 2, false, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.sipVytTmCancelTimer(true);
        m_ctx.setCallState(c.state, false);
        // Starts at 0 while the item says 1, so a change to 1 can only come from reading the item
        // in this row.
        m_ctx.m_updateSupported.updateAllowedOtherSide = 0;
        cSipContext called;
        auto progress183 = uceResponse(183, "Session Progress", "");
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(called.sipFormUCEprgMsg(*progress, SIP_MSG_SESSIONPROGRESS, "", progress183.get(), true), 0);
        // The builder has filled the message for an ordinary 183, so the event type and the bit
        // are changed after it; set before, they could be overwritten. The item is added last and
        // the length taken after that.
        progress->m_eventType = c.eventType;
        if (c.no181)
            progress->m_bitwiseData |= UCE_PROGRESS_BITS_NO_181;
        const uint8_t supported = 1;
        progress->m_pduInfo.addData(&supported, 1, cUcePduInfo::PDU_UPDATE_SUPPORTED, progress->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*progress, progress->sendLength());
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(UCE_MSGTYPE_PROGRESS, body), c.result);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        OpRttSetFacilityMask(sipTraceId(), 0);
        // The stored value and the trace line are checked separately. An item that is traced but
        // not stored, or stored in a PROGRESS that goes nowhere, would show up as a difference
        // between the two.
        const bool copied =
            written.find("] INFO: Copying Update supported (1) from other side from PDU data") != std::string::npos;
        EXPECT_EQ(copied, c.goesOn) << written;
        EXPECT_EQ(m_ctx.m_updateSupported.updateAllowedOtherSide, c.goesOn ? 1 : 0);
        EXPECT_EQ(m_appl.seen.size(), c.goesOn ? 1u : 0u);
        // The state stays as set in all four rows: a PROGRESS does not move the call, whether it
        // is passed on or dropped.
        EXPECT_EQ(m_ctx.getCallState(), c.state);
    }
    m_ctx.sipVytTmCancelTimer(true);
}

TEST_F(UceMidCallTest, AnswerTakesTheRecordingAndSessionTimingMarks)
{
    m_ctx.setCallState(eProceeding, false);
    auto answer = std::make_unique<cUceAnswer>();
    answer->m_smType = 1;
    // The two marks travel differently. Session timing for an emergency is a bit in the fixed
    // part, while the recording mark is an item in the tunnelled data, so the message has to be
    // sent with sendLength.
    answer->m_bitwiseData = UCE_ANSWER_BITS_EMERGENCY_SESSION_TIMING;
    answer->m_pduInfo.init(answer->m_pduLength, cUcePduInfo::kControlValue);
    const int32_t one = 1;
    answer->m_pduInfo.addData(&one, sizeof one, cUcePduInfo::PDU_RECORDING_SESSION, answer->m_pduLength);
    std::vector<uint8_t> body = bytesOf(*answer, answer->sendLength());
    ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0);
    EXPECT_EQ(m_ctx.m_emergencySessionTiming, 1);
    EXPECT_EQ(m_ctx.m_recordingSessionNeeded, 1);
    EXPECT_EQ(m_ctx.getCallState(), eSuccess);
    EXPECT_EQ(m_ctx.m_lastSipEvent, SIP_MSG_200OK);
}

TEST_F(UceMidCallTest, AnswerMarksNoLongCallAuditOrTheSamePeersFixup)
{
    // The audit bit is looked at first: if it is set, the same-peers bit has no effect, as the
    // second row shows. Same peers alone sets the offer/answer fix-up, but only with the ICE
    // settings on.
    struct
    {
        const char* name;
        bool noAudit;
        bool samePeers;
        bool ice;  // ICE interworking without updated offers configured
        bool audit;
        bool fixup;
    } const cases[] = {
        {"no long-call audit", true, false, true, true, false},
        {"no audit wins over the same-peers bit", true, true, true, true, false},
        {"same peers with ICE", false, true, true, false, true},
        {"same peers without ICE", false, true, false, false, false},
        {"neither", false, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        // The marks are only set by an ANSWER and not cleared by one without the bit, as far as
        // these rows rely on it, so each row starts from 0. Without this the first row's audit
        // mark would show in the later rows.
        m_appl.m_noLongCallAudit = false;
        m_ctx.m_bits.m_noLongCallAudit = 0;
        m_ctx.m_bits.m_oaFixup = 0;
        // Both ICE switches move together, so the rows cover both on and both off, and say nothing
        // about one of them alone.
        sipCmnControl.m_iceInterworking = sipCmnControl.m_iceNoUpdatedOffer = c.ice;
        m_ctx.setCallState(eProceeding, false);
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_smType = 1;
        if (c.noAudit)
            setParam(*answer, UCE_MSGPARAM_NO_LONG_CALL_AUDIT);
        if (c.samePeers)
            setParam(*answer, UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP_SAME_PEERS);
        std::vector<uint8_t> body = bytesOf(*answer, cUceAnswer::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_ANSWER, body), 0) << c.name;
        EXPECT_EQ(m_appl.m_noLongCallAudit, c.audit) << c.name;
        // The audit mark is kept twice, on the application and on the call, and both copies have
        // to agree.
        EXPECT_EQ(m_ctx.m_bits.m_noLongCallAudit != 0, c.audit) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_oaFixup != 0, c.fixup) << c.name;
    }
    sipCmnControl.m_iceInterworking = sipCmnControl.m_iceNoUpdatedOffer = false;
}

TEST_F(UceMidCallTest, DummyAnswerOnlyWhenTheEngineAsksForIt)
{
    sipControl.m_dummyConnPort = 7000;
    // Without a configured dummy address the answer still is a dummy, never
    // the phone's own offer handed back to it.
    struct
    {
        const char* name;
        int32_t type;
        bool asked;
        const char* configured;
        const char* address;
    } const cases[] = {
        {"answer, asked", UCE_MSGTYPE_ANSWER, true, "192.0.2.77", "192.0.2.77"},
        {"answer, not asked", UCE_MSGTYPE_ANSWER, false, "192.0.2.77", "10.0.0.5"},
        {"confirmation, asked", UCE_MSGTYPE_MEDIAINFO, true, "192.0.2.77", "192.0.2.77"},
        {"confirmation, not asked", UCE_MSGTYPE_MEDIAINFO, false, "192.0.2.77", "10.0.0.5"},
        {"answer, asked, no address configured", UCE_MSGTYPE_ANSWER, true, "", "0.0.0.0"},
        {"confirmation, asked, no address configured", UCE_MSGTYPE_MEDIAINFO, true, "", "0.0.0.0"},
    };
    for (const auto& c : cases)
    {
        // Both entries of the address table get the same value, so the outcome does not depend on
        // which of them the call picks.
        sipControl.m_dummyConnIpAddr[0] = sipControl.m_dummyConnIpAddr[1] = c.configured;
        m_appl.seen.clear();
        // The engine-side SDP of the row before would otherwise still be there, and a step that
        // failed to store its own could pass on the old address.
        m_ctx.sipDeleteUceSideSdp();
        auto info = engineMedia(eActionAck, 5);
        std::vector<uint8_t> body;
        // The same bit is tested on two paths, which need different start states: the ANSWER comes
        // while the call is still proceeding, the confirmation while it waits in
        // eWaitForMediaCnfr.
        if (c.type == UCE_MSGTYPE_ANSWER)
        {
            m_ctx.setCallState(eProceeding, false);
            auto answer = std::make_unique<cUceAnswer>();
            answer->m_smType = 1;
            std::memcpy(&answer->m_sdpNegotiator, &info->m_sdpNegotiator, sizeof answer->m_sdpNegotiator);
            if (c.asked)
                setParam(*answer, UCE_MSGPARAM_EXT3_DUMMY_ANSWER);
            body = bytesOf(*answer, cUceAnswer::kFixedLength);
        }
        else
        {
            m_ctx.setCallState(eWaitForMediaCnfr, false);
            if (c.asked)
                setParam(*info, UCE_MSGPARAM_EXT3_DUMMY_ANSWER);
            body = bytesOf(*info, cUceMediaInfo::kFixedLength);
        }
        ASSERT_EQ(run(c.type, body), 0) << c.name;
        EXPECT_NE(engineSideSdp().find(std::string("c=IN IP4 ") + c.address), std::string::npos)
            << c.name << ": " << engineSideSdp();
        // The whole SDP is searched and not just the connection line. The engine's address must
        // not slip through in the origin line or in another line of the dummy.
        if (c.asked)
        {
            EXPECT_EQ(engineSideSdp().find("10.0.0.5"), std::string::npos) << c.name << ": " << engineSideSdp();
        }
    }
    sipControl.m_dummyConnIpAddr[0] = sipControl.m_dummyConnIpAddr[1] = "";
    sipControl.m_dummyConnPort = 0;
}

TEST_F(UceMidCallTest, EngineHeadersCarryTheImpactLevel)
{
    // The level is written into the message in each row, also where no header is expected. Only
    // the presence bit decides, so a value without its bit must not reach the network.
    struct
    {
        const char* name;
        int32_t type;
        bool level;
        const char* header;
    } const cases[] = {
        {"address complete with a level", UCE_MSGTYPE_ADDRCOMPL, true, "X-Brandel-IL: call=4\r\n"},
        {"address complete without", UCE_MSGTYPE_ADDRCOMPL, false, nullptr},
        {"answer with levels", UCE_MSGTYPE_ANSWER, true, "X-Brandel-IL: call=4, local=-\r\n"},
        {"answer without", UCE_MSGTYPE_ANSWER, false, nullptr},
    };
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        std::vector<uint8_t> body;
        if (c.type == UCE_MSGTYPE_ADDRCOMPL)
        {
            auto acm = std::make_unique<cUceAddrCompl>();
            acm->m_impactLevel = 4;
            if (c.level)
                setParam(*acm, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
            body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
        }
        else
        {
            auto answer = std::make_unique<cUceAnswer>();
            answer->m_smType = 1;
            answer->m_callImpactLevel = 4;
            // A local level of -1 stands for none and appears as "-" in the header: "call=4,
            // local=-". The part is still written, because the presence bit for the local level is
            // set.
            answer->m_localImpactLevel = -1;
            if (c.level)
            {
                setParam(*answer, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
                setParam(*answer, UCE_MSGPARAM_LOCAL_IMPACT_LEVEL);
            }
            body = bytesOf(*answer, cUceAnswer::kFixedLength);
        }
        ASSERT_EQ(run(c.type, body), 0) << c.name;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        const std::string& headers = m_appl.seen[0].headers;
        if (c.header != nullptr)
            EXPECT_NE(headers.find(c.header), std::string::npos) << c.name << ": " << headers;
        else
            EXPECT_EQ(headers.find("X-Brandel-IL"), std::string::npos) << c.name << ": " << headers;
        // The address complete and the answer may leave timers running on the shared context,
        // which the next row must not inherit.
        m_ctx.sipVytTmCancelTimer(true);
    }
}

TEST_F(UceMidCallTest, ConfirmationReplaysAHeldTransfer)
{
    // Both passes hold a saved message; the difference is whether m_transferQueued marks it as a
    // waiting transfer. Only then is it replayed once the confirmation has ended the exchange.
    for (const bool queued : {true, false})
    {
        m_appl.seen.clear();
        m_ctx.setCallState(eWaitForMediaCnfr, false);
        m_ctx.m_bits.m_transferQueued = queued ? 1 : 0;
        // Allocated with new because the call takes it over through m_savedSipMsg. In the first
        // pass the transfer action takes it from there, so the test must not delete "held" itself.
        auto* held = new sip_msg_struct_t("", 0, 0, false);
        m_ctx.m_savedSipMsg = held;
        auto ack = engineMedia(eActionAck, 5);
        std::vector<uint8_t> body = bytesOf(*ack, cUceMediaInfo::kFixedLength);
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0) << queued;
        EXPECT_EQ(m_ctx.getCallState(), eCompleted) << queued;
        // A queued REFER was taken by the transfer action; a message held for
        // another reason stays.
        EXPECT_EQ(m_ctx.m_savedSipMsg, queued ? nullptr : held) << queued;
        EXPECT_EQ(m_ctx.m_bits.m_transferQueued, 0u) << queued;
        // Releases the message that stayed in the second pass. In the first pass nothing is saved
        // any more at this point.
        deleteQueuedSipMsg(&m_ctx);
    }
}

TEST_F(UceMidCallTest, DialogProxyKeepsSdpFromAnUpstreamThatCannotFork)
{
    // SDP is held back only when three things come together: the dialog proxy is on, the upstream
    // has forking disabled (0), and the caller's offer is unanswered (2). Changing any one of
    // them, as the other rows do, lets the SDP through. Forking 1 is full and 2 is none.
    struct
    {
        const char* name;
        bool proxy;
        int32_t forking;
        uint32_t oa;  // 1 offer sent, 2 offer received, answer pending
        bool sdp;
    } const cases[] = {
        {"forking disabled, offer unanswered", true, 0, 2, false},
        {"forking full", true, 1, 2, true},
        {"forking none", true, 2, 2, true},
        {"no dialog proxy", false, 0, 2, true},
        {"own offer unanswered", true, 0, 1, true},
    };
    // ADDRCOMPL and PROGRESS both lead to an 18x but are handled by separate steps, so the full
    // table is run for each. The message type is printed with the row name, as the names repeat.
    for (const int32_t type : {UCE_MSGTYPE_ADDRCOMPL, UCE_MSGTYPE_PROGRESS})
        for (const auto& c : cases)
        {
            m_appl.seen.clear();
            sipCmnControl.m_passiveForking = c.proxy;
            cSipDialogBase dialog;
            dialog.m_sipUaForkingSupport = c.forking;
            // The dialog is local to the row and the context keeps a pointer to it, so it is
            // detached again before the row ends.
            m_ctx.setApplicationDialog(&dialog);
            m_ctx.setCallState(eProceeding, false);
            m_ctx.m_bits.m_offerAnswerState = c.oa;
            auto media = engineMedia(eActionAck, 3);
            std::vector<uint8_t> body;
            if (type == UCE_MSGTYPE_ADDRCOMPL)
            {
                auto acm = std::make_unique<cUceAddrCompl>();
                acm->m_farEndRingBack = 1;
                std::memcpy(&acm->m_sdpNegotiator, &media->m_sdpNegotiator, sizeof acm->m_sdpNegotiator);
                body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
            }
            else
            {
                auto progress = std::make_unique<cUceProgress>();
                progress->m_farEndRingBack = 1;
                std::memcpy(&progress->m_sdpNegotiator, &media->m_sdpNegotiator, sizeof progress->m_sdpNegotiator);
                body = bytesOf(*progress, cUceProgress::kFixedLength);
            }
            ASSERT_EQ(run(type, body), 0) << type << " " << c.name;
            ASSERT_EQ(m_appl.seen.size(), 1u) << type << " " << c.name;
            EXPECT_EQ((m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0, c.sdp) << type << " " << c.name;
            // Has to come before the end of the row, where the dialog is destroyed. The context is
            // used again right after, for its timers and in the next row.
            m_ctx.setApplicationDialog(nullptr);
            m_ctx.sipVytTmCancelTimer(true);
        }
    sipCmnControl.m_passiveForking = false;
}

// On a SIP appliance a caller without an offer gets no SDP in an 18x, and
// the application still takes the early dialog the engine names.
TEST_F(UceMidCallTest, ApplianceKeepsSdpBackButTheDialogProxyDataIsTaken)
{
    sipCmnControl.m_passiveForking = true;
    sipCmnControl.setAsSipAppliance(true);
    for (const int32_t type : {UCE_MSGTYPE_ADDRCOMPL, UCE_MSGTYPE_PROGRESS})
    {
        m_appl.seen.clear();
        cSipDialogBase dialog;
        // With full forking the rule for a non-forking upstream does not apply, so the missing SDP
        // can only come from the appliance setting and the caller having made no offer.
        dialog.m_sipUaForkingSupport = 1;  // full
        m_ctx.setApplicationDialog(&dialog);
        m_ctx.setCallState(eProceeding, false);
        m_ctx.m_bits.m_offerAnswerState = 0;
        // Starts at -1, which differs from the engine's dialog id 4. The id has to arrive even
        // though the SDP in the same message is held back, so the two must not share one
        // condition.
        m_ctx.m_dialogProxyId = -1;
        auto media = engineMedia(eActionAck, 3);
        std::vector<uint8_t> body;
        if (type == UCE_MSGTYPE_ADDRCOMPL)
        {
            auto acm = std::make_unique<cUceAddrCompl>();
            setParam(*acm, UCE_MSGPARAM_DIALOG_ID);
            acm->m_dialogId = 4;
            std::memcpy(&acm->m_sdpNegotiator, &media->m_sdpNegotiator, sizeof acm->m_sdpNegotiator);
            body = bytesOf(*acm, cUceAddrCompl::kFixedLength);
        }
        else
        {
            auto progress = std::make_unique<cUceProgress>();
            setParam(*progress, UCE_MSGPARAM_DIALOG_ID);
            progress->m_dialogId = 4;
            std::memcpy(&progress->m_sdpNegotiator, &media->m_sdpNegotiator, sizeof progress->m_sdpNegotiator);
            body = bytesOf(*progress, cUceProgress::kFixedLength);
        }
        ASSERT_EQ(run(type, body), 0) << type;
        ASSERT_EQ(m_appl.seen.size(), 1u) << type;
        EXPECT_FALSE((m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0) << type;
        EXPECT_EQ(m_ctx.m_dialogProxyId, 4) << type;
        m_ctx.setApplicationDialog(nullptr);
        m_ctx.sipVytTmCancelTimer(true);
    }
    // Both settings are global. Left on, they would make later tests hold back SDP in their
    // provisional responses.
    sipCmnControl.setAsSipAppliance(false);
    sipCmnControl.m_passiveForking = false;
}

TEST_F(UceMidCallTest, EngineJsonBodyGoesWithTheAnswersToTheNetwork)
{
    // The item is added with the terminating zero, 11 bytes for 10 characters, while the
    // comparison expects the text alone.
    static const char kJson[] = "{\"room\":7}";
    struct
    {
        const char* name;
        int32_t state;
        int32_t action;
        int version;
        uint32_t oaBefore;
        bool networkReInvite;   // a network re-INVITE waits for its answer
        eSipApplKind applKind;
        int32_t event;
        bool json;
        // Has a default so that just the one row about the transcoding point has to name it.
        bool mtp3pcc = false;  // a third-party call through a media transcoding point
    } const cases[] = {
        {"200 to a waiting re-INVITE", eCompleted, eActionRequest, 0, 3, true, SIP_APPL_BASIC_CALL,
         UCE_APPL_MEDIA_INFO, true},
        {"200 of a third-party call through an MTP", eWaitForMediaCnfr, eActionAck, 2, 2, false,
         SIP_APPL_BASIC_CALL, UCE_APPL_ANSWER, true, true},
        {"200 with the engine's answer", eMediaModify, eActionAck, 2, 2, false, SIP_APPL_BASIC_CALL,
         UCE_APPL_MEDIA_INFO_ACK, true},
        {"refusal of the network's offer", eMediaModify, eActionNack, 0, 2, false, SIP_APPL_BASIC_CALL,
         UCE_APPL_RELEASE_ERROR, true},
        // A QSIG call carries its own data instead.
        {"QSIG call", eMediaModify, eActionAck, 2, 2, false, SIP_APPL_QSIG, UCE_APPL_MEDIA_INFO_ACK, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_appl.mediaInfoIsRequest = false;
        m_ctx.setApplKind(c.applKind);
        m_ctx.setCallState(c.state, false);
        m_ctx.m_bits.m_offerAnswerState = c.oaBefore;
        m_ctx.m_bits.m_offerExpected = 0;
        // An INVITE as the last handled event is what makes the first row answer a re-INVITE. The
        // other rows get an ACK here, so that the setting of the first row does not carry over.
        m_ctx.m_handledSipEvent = c.networkReInvite ? SIP_MSG_INVITE : SIP_MSG_ACK;
        m_ctx.m_bits.m_3pccNniCall = c.mtp3pcc ? 1 : 0;
        m_ctx.m_bits.m_mtp3pccCall = c.mtp3pcc ? 1 : 0;
        auto info = engineMedia(c.action, c.version);
        info->m_ackNeeded = 1;
        // Only a refusal carries a response code. With 488 the network's offer is turned down, and
        // the JSON body goes with that error response.
        info->m_sipResponseCode = c.action == eActionNack ? 488 : 0;
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        info->m_pduInfo.addData(kJson, sizeof kJson, cUcePduInfo::eTLV_JSON_OBJECT, info->m_pduLength);
        std::vector<uint8_t> body = bytesOf(*info, info->sendLength());
        ASSERT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].event, c.event);
        EXPECT_EQ(m_appl.seen[0].json, c.json ? std::string(kJson) : std::string());
        // The flag is checked as well as the text, since the flag tells the application that there
        // is a body at all. In the QSIG row both have to be absent.
        EXPECT_EQ((m_appl.seen[0].flags & cSipCtxApplResponse::FLAG_JSON_BODY) != 0, c.json);
        m_ctx.sipVytTmCancelTimer(true);
        // The result is not checked. Draining just removes what a row may have sent to the engine,
        // as the messages asked for an acknowledgement.
        drain(0);
    }
    m_ctx.m_bits.m_3pccNniCall = 0;
    m_ctx.m_bits.m_mtp3pccCall = 0;
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
}

// What a media step traces of a message that holds tunnelled data but
// neither transparent headers to read (transparency off) nor the items the
// step looks for, with the message's tunnelled-data length, each in the
// wording of its step: the early media information of a call being
// answered, a media request in a confirmed call and the engine's answer to
// a network re-INVITE.
TEST_F(UceMidCallTest, MediaStepsTraceWhatTheMessageLacksWithItsLength)
{
    // Each form holds one %u that is filled with the message's real length below. The wordings are
    // compared letter by letter, so the spelling in them, "pduLenght" included, has to match what
    // the steps write.
    struct
    {
        const char* name;
        int32_t state;
        int32_t action;
        bool request;  // the application is handed a request record
        std::vector<const char*> forms;
    } const cases[] = {
        {"early media information",
         eProceeding,
         eActionRequest,
         false,
         {"NOT reading TransParamPDU, getMsgTrans() = 0, pduLength = %u",
          "UAGATE-INFO: uceEventSrvSideMediaInfoMsg, No indication of Update Ack with SDP changed, pduLenght=%u"}},
        {"media request in a confirmed call",
         eCompleted,
         eActionRequest,
         true,
         {"Context-Index is not available in PDU data, pduLength=%u"}},
        {"answer to a network re-INVITE",
         eMediaModify,
         eActionAck,
         false,
         {"Context-Index is not available in PDU data, pduLength=%u",
          "NOT reading TransParamPDU, getMsgTrans() = 0, pduLength = %u",
          "NOT reading TransParamPDU, getMsgTrans() = 0, m_protocolDataLength = %u"}},
        {"refusal of a network re-INVITE",
         eMediaModify,
         eActionNack,
         false,
         {"Context-Index is not available in PDU data, pduLength=%u",
          "NOT reading TransParamPDU, getMsgTrans() = 0, pduLength = %u"}},
    };
    // With transparency off the steps report that they do not read the headers, which is the
    // "getMsgTrans() = 0" in the expected lines.
    sipControl.m_sipTransActive = false;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL | SIP_TRC_INFO);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.mediaInfoIsRequest = c.request;
        m_ctx.setCallState(c.state, false);
        m_ctx.m_bits.m_offerAnswerState = c.state == eProceeding ? kOfferRcvdAnswerPending : kOfferAnswerExchanged;
        m_ctx.m_updateSupported.updateAllowedThisSide = 1;
        // A description of its own per row: never the one the call holds.
        auto info = engineMedia(c.action, 3 + 2 * static_cast<int>(&c - cases));
        info->m_ackNeeded = 0;
        // The hop count gives the message tunnelled data, so its length is not zero, without being
        // one of the items the steps look for.
        const int32_t hops = 70;
        ASSERT_EQ(info->m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS, info->m_pduLength),
                  PDU_OK);
        // The traced length is the one in the message, so it is first made sure that the area
        // itself agrees with m_pduLength. Otherwise a wrong length could be expected and found.
        ASSERT_EQ(info->m_pduInfo.length(), info->m_pduLength);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        std::vector<uint8_t> body = bytesOf(*info, info->sendLength());
        EXPECT_EQ(run(UCE_MSGTYPE_MEDIAINFO, body), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        for (const char* form : c.forms)
        {
            char expected[160];
            // The form is a variable, so each one has to contain exactly one %u to match the
            // single unsigned argument. The buffer of 160 leaves room for the longest form; a cut
            // text would make the search less strict.
            std::snprintf(expected, sizeof expected, form, static_cast<unsigned>(info->m_pduLength));
            EXPECT_NE(written.find(expected), std::string::npos) << expected << "\n" << written;
        }
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

namespace
{
// How often a text occurs in the trace written.
std::size_t occurrences(const std::string& written, const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = written.find(text); at != std::string::npos; at = written.find(text, at + text.size()))
        ++n;
    return n;
}
}  // namespace

// The engine's messages move the call's offer/answer state (and its
// reservation marks) through the context's setters: a traced call shows the
// setter's line once for each, never doubled by a line of the step's own.
// Where the step only marks that an offer is expected, the state stays as it
// was and the setter's line is still traced once.
TEST_F(UceMidCallTest, EngineStepsSetTheCallsMarksThroughTheContextsSetters)
{
    struct
    {
        const char* name;
        int32_t state;
        int32_t uaType;
        bool reliable;      // provisional responses go reliably (100rel)
        bool mediaInfoIsRequest;
        // prepare and body are plain function pointers, so the lambdas in the table cannot capture
        // anything. Whatever a row needs from the call comes in through the context argument.
        void (*prepare)(cSipContext&);
        int32_t message;
        std::vector<uint8_t> (*body)();
        // The count has to be exactly one. Zero would mean that the step wrote the mark without
        // the setter, two that it traced a line of its own as well.
        std::vector<std::string> lines;  // each traced exactly once
        uint32_t oaAfter;
        // Checked apart from the offer/answer state, because asking for an offer changes only this
        // mark. In the row where the engine asks the far end, the state stays exchanged while this
        // becomes 1.
        uint32_t offerExpectedAfter;
    } const cases[] = {
        {"ANSWER to the caller's offer", eProceeding, UA_SERVER, false, false,
         [](cSipContext& ctx) { ctx.setOfferRcvdAnswerPending(); }, UCE_MSGTYPE_ANSWER,
         [] {
             auto answer = std::make_unique<cUceAnswer>();
             answer->m_smType = 1;
             auto sdp = engineMedia(eActionAck, 3);
             std::memcpy(&answer->m_sdpNegotiator, &sdp->m_sdpNegotiator, sizeof answer->m_sdpNegotiator);
             return bytesOf(*answer, cUceAnswer::kFixedLength);
         },
         {"setOfferAnswerExchanged(TRUE)"}, kOfferAnswerExchanged, 0},
        {"reliable 180 with the answer to the caller's offer", eProceeding, UA_SERVER, true, false,
         [](cSipContext& ctx) { ctx.setOfferRcvdAnswerPending(); }, UCE_MSGTYPE_ADDRCOMPL,
         [] {
             auto acm = std::make_unique<cUceAddrCompl>();
             acm->m_smType = 1;
             acm->m_farEndRingBack = 1;
             auto sdp = engineMedia(eActionAck, 3);
             std::memcpy(&acm->m_sdpNegotiator, &sdp->m_sdpNegotiator, sizeof acm->m_sdpNegotiator);
             return bytesOf(*acm, cUceAddrCompl::kFixedLength);
         },
         {"setOfferAnswerExchanged(TRUE)"}, kOfferAnswerExchanged, 0},
        {"SETUP with the engine's offer and no reservation of the caller", eInitial, UA_CLIENT, false, false,
         [](cSipContext& ctx) {
             auto sdp = engineMedia(eActionRequest, 2);
             ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&sdp->m_sdpNegotiator));
         },
         UCE_MSGTYPE_SETUP,
         [] {
             auto setup = std::make_unique<cUceSetup>();
             setup->m_callSide = 1;
             setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
             setParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
             setup->m_setupOptionBits |= UCE_SETUP_BITS_RM_NO_RESERVATION_ID_A;
             return bytesOf(*setup, setup->sendLength());
         },
         {"setOfferSentAnswerPending to TRUE", "setting m_rmNoResourceManagement to 1"}, kOfferSentAnswerPending, 0},
        {"SETUP without SDP", eInitial, UA_CLIENT, false, false, [](cSipContext&) {}, UCE_MSGTYPE_SETUP,
         [] {
             auto setup = std::make_unique<cUceSetup>();
             setup->m_callSide = 1;
             setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
             return bytesOf(*setup, setup->sendLength());
         },
         {"setOfferExpected(TRUE)"}, 0, 1},
        {"early engine offer, UPDATE not allowed here", eProceeding, UA_SERVER, false, false, [](cSipContext&) {},
         UCE_MSGTYPE_MEDIAINFO, [] { return bytesOf(*engineMedia(eActionRequest, 2), cUceMediaInfo::kFixedLength); },
         {"setOfferSentAnswerPending to TRUE"}, kOfferSentAnswerPending, 0},
        {"engine offer to the called side", eCallProceeding, UA_CLIENT, false, false,
         [](cSipContext& ctx) {
             auto held = engineMedia(eActionRequest, 1);
             ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));
             ctx.m_updateSupported.updateAllowedThisSide = 1;
         },
         UCE_MSGTYPE_MEDIAINFO, [] { return bytesOf(*engineMedia(eActionRequest, 2), cUceMediaInfo::kFixedLength); },
         {"setOfferSentAnswerPending to TRUE"}, kOfferSentAnswerPending, 0},
        {"engine answer to the called side's offer", eCallProceeding, UA_CLIENT, false, false,
         [](cSipContext& ctx) {
             auto held = engineMedia(eActionRequest, 1);
             ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));
             ctx.m_updateSupported.updateAllowedThisSide = 1;
             ctx.setOfferSentAnswerPending();
         },
         UCE_MSGTYPE_MEDIAINFO, [] { return bytesOf(*engineMedia(eActionAck, 2), cUceMediaInfo::kFixedLength); },
         {"setOfferAnswerExchanged(TRUE)"}, kOfferAnswerExchanged, 0},
        {"engine offer in a completed call", eCompleted, UA_SERVER, false, true,
         [](cSipContext& ctx) {
             auto held = engineMedia(eActionAck, 2);
             ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));
             ctx.setOfferAnswerExchanged();
         },
         UCE_MSGTYPE_MEDIAINFO, [] { return bytesOf(*engineMedia(eActionRequest, 3), cUceMediaInfo::kFixedLength); },
         {"setOfferSentAnswerPending to TRUE"}, kOfferSentAnswerPending, 0},
        {"engine asks the far end for an offer", eCompleted, UA_SERVER, false, true,
         [](cSipContext& ctx) {
             auto held = engineMedia(eActionAck, 2);
             ctx.sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&held->m_sdpNegotiator));
             ctx.setOfferAnswerExchanged();
         },
         UCE_MSGTYPE_MEDIAINFO,
         [] {
             auto request = engineMedia(eActionRequest, 0);
             request->m_ackNeeded = 1;
             return bytesOf(*request, cUceMediaInfo::kFixedLength);
         },
         {"setOfferExpected(TRUE)"}, kOfferAnswerExchanged, 1},
        {"engine answer to the network's re-INVITE offer", eMediaModify, UA_SERVER, false, true,
         [](cSipContext& ctx) { ctx.setOfferRcvdAnswerPending(); }, UCE_MSGTYPE_MEDIAINFO,
         [] { return bytesOf(*engineMedia(eActionAck, 2), cUceMediaInfo::kFixedLength); },
         {"setOfferAnswerExchanged(TRUE)"}, kOfferAnswerExchanged, 0},
        {"multi-way media request", eCompleted, UA_SERVER, false, true,
         [](cSipContext& ctx) { ctx.setOfferAnswerExchanged(); }, UCE_MSGTYPE_MWC_INFO,
         [] {
             auto mwci = std::make_unique<cUceMultiWayCallInfo>();
             mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
             return bytesOf(*mwci, cUceMultiWayCallInfo::kFixedLength);
         },
         {"SetDelayedMediaStream to: 1", "setOfferExpected(TRUE)"}, kOfferAnswerExchanged, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the context, so it is destroyed after it. The context can hold a pointer
        // to it for the whole row.
        cReliableAppl reliable;
        cRecordingAppl& appl = c.reliable ? static_cast<cRecordingAppl&>(reliable) : m_appl;
        appl.mediaInfoIsRequest = c.mediaInfoIsRequest;
        // A new context for each row in place of m_ctx, so no mark, SDP or timer from an earlier
        // row can influence the lines counted. It also allows rows that start in eInitial as the
        // client side.
        cSipContext ctx;
        ctx.setCallId("setters@h");
        std::strcpy(ctx.m_uceAlias, kOwnName);
        ctx.setSipAppl(&appl);
        appl.setCallContext(&ctx);
        ctx.setUaType(c.uaType);
        ctx.setCallState(c.state, false);
        ctx.setCallTrace(true, 4719);
        // Runs before the trace position is taken. The preparation uses the same setters as the
        // steps, and its lines would otherwise be counted with those of the step.
        c.prepare(ctx);
        std::vector<uint8_t> body = c.body();
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(body.size()), body.data()};
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        // The state table is called directly, because run works on the fixture's own context and
        // not on the local one.
        EXPECT_EQ(SipStateEngine.exe(c.state, c.message, &ctx, &msg), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        for (const std::string& line : c.lines)
            EXPECT_EQ(occurrences(written, line), 1u) << line << " in\n" << written;
        EXPECT_EQ(ctx.m_bits.m_offerAnswerState, c.oaAfter);
        EXPECT_EQ(ctx.m_bits.m_offerExpected, c.offerExpectedAfter);
        drain(0);
        // The local context is about to be destroyed. Timers, queued messages, tracing and the
        // application are taken off it first, so that nothing refers to it afterwards.
        ctx.sipVytTmCancelTimer(true);
        ctx.deleteQMediaPtrList();
        ctx.setCallTrace(false, 0);
        ctx.setSipAppl(nullptr);
        // m_appl was pointed at the row's context, which ends with the row. It is set back to the
        // fixture's context, also after the reliable row, where this changes nothing.
        m_appl.setCallContext(&m_ctx);
    }
    m_appl.mediaInfoIsRequest = true;
}
