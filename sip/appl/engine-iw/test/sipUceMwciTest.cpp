// Multi-way call information between a call and the engine beyond the
// type table of sipUceActionTest.cpp: the engine's request for new media,
// its rebinding of a call to another engine context, the RM-blocked and
// media-confirmation variants, and the MWCI the SIP side sends.
#include "CtSvc.h"
#include "sipDialogBase.h"
#include "sipNNIAppl.h"
#include "sipEncodeDecode.h"
#include "sipEpInfo.h"
#include "sipCapturingCallStore.h"
#include "uceActionFixture.h"

namespace
{
// An application whose endpoint must not receive an INVITE without SDP.
class cNoBareInviteAppl : public cRecordingAppl
{
public:
    // Both tests that use this application rely on this answer: with true, a media request of the
    // engine is met from the SDP cached in the call, and the engine's later confirmation produces
    // the re-INVITE in place of an ACK.
    bool getXlaEpAttrDoNotSendInviteWithoutSDP() const override { return true; }
};

// The helpers build a message, turn it into wire bytes and name contexts. A test then feeds the
// bytes to run(), looks at what the application recorded in m_appl.seen, and reads with drain()
// what went back to the engine.
class UceMwciTest : public UceActionTest
{
protected:
    // sipCmnControl outlives a single test, so the appliance mode some tests switch on is put back
    // here. Media messages still queued on the call are dropped before the base class takes its
    // own state down.
    void TearDown() override
    {
        sipCmnControl.setAsSipAppliance(false);
        m_ctx.deleteQMediaPtrList();
        UceActionTest::TearDown();
    }
    // Sets the type and nothing else. A test that fills an optional field must also set its
    // presence flag, as the precedence and impact-level tests do, for the field to count as sent.
    static std::unique_ptr<cUceMultiWayCallInfo> mwciOf(int32_t type)
    {
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = type;
        return mwci;
    }
    // Yields the fixed part alone. A tunnelled area lies beyond kFixedLength and would be cut off,
    // so the JSON test serialises with sendLength() instead.
    static std::vector<uint8_t> body(const cUceMultiWayCallInfo& m)
    {
        return bytesOf(m, cUceMultiWayCallInfo::kFixedLength);
    }
    // Fills the whole name with one byte, so contexts built from different bytes differ under
    // sameName() and a check can tell which of several contexts a message went to. Nulling first
    // keeps the remaining fields equal between them.
    static sCommonContextId contextNamed(uint8_t fill)
    {
        sCommonContextId id;
        id.setNull();
        std::memset(id.contextName, fill, sizeof id.contextName);
        id.contextType = UCE_CONTEXT_TYPE_CALL;
        return id;
    }
};
}  // namespace

TEST_F(UceMwciTest, MediaRequestAsksTheEndpointForAnOffer)
{
    m_ctx.setCallState(eCompleted, false);
    auto mwci = mwciOf(UCE_MWCI_MEDIA_INFO_REQ);
    // This mark and the type 3 set below are expected back in the call as m_trigBySipInvite 1 and
    // m_farEndSmType 3, which shows that both were taken over from the message.
    mwci->m_info.m_trigBySipINVITE = 1;
    setParam(mwci->m_info, UCE_MSGPARAM_SM_TYPE);
    mwci->m_info.m_smType = 3;
    std::vector<uint8_t> b = body(*mwci);
    ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
    ASSERT_EQ(m_appl.seen.size(), 1u);
    EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MWC_INFO);
    EXPECT_EQ(m_appl.seen[0].method, "INVITE");
    // The call leaves eCompleted as soon as the re-INVITE is handed over. The three bits that
    // follow record that the offer is still to come from the endpoint and that the engine is owed
    // a reply.
    EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
    EXPECT_EQ(m_ctx.m_bits.m_offerExpected, 1u);
    EXPECT_EQ(m_ctx.m_bits.m_delayedMediaStream, 1u);
    EXPECT_EQ(m_ctx.m_bits.m_mediaModifyReplyRequired, 1u);
    EXPECT_EQ(m_ctx.m_trigBySipInvite, 1);
    EXPECT_EQ(m_ctx.m_farEndSmType, 3);
    EXPECT_EQ(m_ctx.m_lastUceEvent, UCE_MSGTYPE_MWC_INFO);
    // rfind with position 0 matches at the start of the string or not at all, so this is a prefix
    // test. z9hG4bK is the cookie with which RFC 3261 makes every Via branch begin.
    EXPECT_EQ(std::string(m_ctx.m_topViaBranch).rfind("z9hG4bKSNCLLC", 0), 0u);
    // The engine hears nothing yet, as the endpoint has still to answer with its offer.
    EXPECT_TRUE(drain(0).empty());
}

// The engine asks a completed call for new media while the call's
// reservation still waits for an SDP answer: the wait ends, and the standby
// is told so at once (the call's next full copy comes only once it is
// completed again), by the multi-way request as by the media request.
TEST_F(UceMwciTest, MediaRequestEndsTheReservationsWaitOnTheStandbyToo)
{
    struct
    {
        const char* name;
        int32_t type;
    } const cases[] = {
        {"multi-way media request", UCE_MSGTYPE_MWC_INFO},
        {"media request with an offer", UCE_MSGTYPE_MEDIAINFO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new store for each case, so m_msgs holds just the messages this case caused and a sync
        // left by the first case cannot satisfy the second.
        cCapturingCallStore store;
        store.m_now = 1000;
        m_appl.seen.clear();
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_bits.m_offerAnswerState = 3;
        // The wait is set by hand, so the 0 checked after the run can come from nothing but the
        // handling of the message.
        m_ctx.m_bits.m_rmAwaitingSdpAnswer = 1;
        std::vector<uint8_t> b;
        // The two requests are different message classes with fixed lengths of their own, so each
        // is serialised with the length of its class.
        if (c.type == UCE_MSGTYPE_MWC_INFO)
            b = body(*mwciOf(UCE_MWCI_MEDIA_INFO_REQ));
        else
            b = bytesOf(*engineMedia(eActionRequest, 5), cUceMediaInfo::kFixedLength);
        // The media request's re-INVITE goes as a request record.
        m_appl.mediaInfoIsRequest = c.type == UCE_MSGTYPE_MEDIAINFO;
        ASSERT_EQ(run(c.type, b), 0);
        // Put back at once, since the multi-way case does not expect its re-INVITE as a request
        // record and both cases share m_appl.
        m_appl.mediaInfoIsRequest = false;
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].method, "INVITE");
        EXPECT_EQ(m_ctx.getCallState(), eMediaModify);
        EXPECT_EQ(m_ctx.m_bits.m_rmAwaitingSdpAnswer, 0u);

        // The standby, still waiting, takes what it was sent.
        cSipContext standby;
        // The standby begins with the opposite of the expected value. A default of 0 would let the
        // last check pass even if the decoded copy never carried the bit.
        standby.m_bits.m_rmAwaitingSdpAnswer = 1;
        int synced = 0;
        // The store may also hold messages of other kinds. They are skipped by data type and
        // operation, and each context sync is decoded in turn, so the standby ends up with the
        // state of the last one.
        for (const auto& [msg, len] : store.m_msgs)
        {
            cSyncHeader h{};
            ASSERT_GE(len, static_cast<int>(sizeof h));
            // The header is copied out instead of being read through a cast pointer, since nothing
            // here guarantees that the captured bytes are aligned for cSyncHeader.
            std::memcpy(&h, msg, sizeof h);
            if (h.meDataType != eDataContext || h.operation() != eOpContextSync)
                continue;
            ++synced;
            bool failed = false;
            // The context data begins right behind the header, so the pointer moves on and the
            // length shrinks by the same sizeof h. Changing one without the other would make the
            // decoder run past the message or stop short.
            standby.decode(msg + sizeof h, len - static_cast<int>(sizeof h), &failed);
            EXPECT_FALSE(failed);
        }
        // Tells a sync that was never sent from one that was sent with the wrong bit. Without the
        // count both would show up as the same failure on the next line.
        EXPECT_GE(synced, 1);
        EXPECT_EQ(standby.m_bits.m_rmAwaitingSdpAnswer, 0u);
        // Both cases run on the same m_ctx. Queued media or a timer left from the first would
        // otherwise carry over into the second.
        m_ctx.deleteQMediaPtrList();
        m_ctx.sipVytTmCancelTimer(true);
    }
}

// The JSON text must survive from the engine's tunnelled area to the application's request. A QSIG
// call gets the same area as the first row and still sends no JSON body, so the call kind decides,
// not the data.
TEST_F(UceMwciTest, MediaRequestPassesTheJsonBodyOfItsTunnelledArea)
{
    const std::string json = "{\"svc\":\"conf\"}";
    struct
    {
        const char* name;
        eSipApplKind kind;
        bool withArea;
        const char* body;  // of the re-INVITE
    } const cases[] = {
        {"JSON body", SIP_APPL_BASIC_CALL, true, json.c_str()},
        {"no tunnelled area", SIP_APPL_BASIC_CALL, false, ""},
        {"QSIG call", SIP_APPL_QSIG, true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setApplKind(c.kind);
        m_ctx.setCallState(eCompleted, false);
        auto mwci = mwciOf(UCE_MWCI_MEDIA_INFO_REQ);
        if (c.withArea)
        {
            // The area has to be prepared before data can be added to it. Adding also takes
            // m_pduLength, from which the message's send length grows.
            ASSERT_EQ(mwci->preparePdu(), PDU_OK);
            // The length counts the terminating zero: the 14 characters of the text go in as 15
            // bytes.
            ASSERT_EQ(mwci->m_pduInfo.addData(json.c_str(), static_cast<uint16_t>(json.size() + 1),
                                              cUcePduInfo::eTLV_JSON_OBJECT, mwci->m_pduLength),
                      PDU_OK);
        }
        // sendLength() covers the tunnelled area as well as the fixed part; body() would drop the
        // JSON and make the first row look like the second.
        std::vector<uint8_t> b = bytesOf(*mwci, mwci->sendLength());
        // Checks the input before it is used: the message is longer than the fixed part exactly
        // when an area was added.
        EXPECT_EQ(b.size() > cUceMultiWayCallInfo::kFixedLength, c.withArea);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        EXPECT_EQ(m_appl.seen[0].method, "INVITE");
        EXPECT_EQ(m_appl.seen[0].json, c.body);
        // The flag must agree with the body. An empty expected body gives false, so the rows
        // without JSON also require that FLAG_JSON_BODY is clear.
        EXPECT_EQ((m_appl.seen[0].flags & cSipCtxApplRequest::FLAG_JSON_BODY) != 0, *c.body != '\0');
    }
    // The last row leaves the call as a QSIG call, so the basic kind is restored.
    m_ctx.setApplKind(SIP_APPL_BASIC_CALL);
}

// Two outcomes are kept apart: whether the new level is stored in the call, and whether an UPDATE
// goes to the application. Two rows expect the level to be stored with no UPDATE.
TEST_F(UceMwciTest, PrecedenceUpdateGoesOnOnlyWhenItChangesTheCall)
{
    struct
    {
        const char* name;
        bool mlpp;
        bool farEndUpdates;
        int32_t uaType;
        // A level of 0 is real data equal to the call's current priority, while -1 leaves the
        // precedence data out of the message. Both end with '0' and no event, but by different
        // paths.
        int32_t level;  // of the update; -1 no precedence data
        bool raised;
        char priority;  // the call's afterwards
    } const cases[] = {
        {"raised to flash", true, true, 2, 6, true, '6'},
        {"same level again", true, true, 2, 0, false, '0'},
        {"no precedence data", true, true, 2, -1, false, '0'},
        {"far end takes no UPDATE", true, false, 2, 6, false, '6'},
        {"call of no UA type: record only", true, true, 0, 6, false, '6'},
        {"precedence off", false, true, 2, 6, false, '0'},
    };
    // The precedence switch is process-wide and may have either value on entry, so it is saved
    // here and written back after the loop.
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        sipCmnControl.m_mllpFeature = c.mlpp;
        m_ctx.setCallState(eCompleted, false);
        std::strcpy(m_ctx.m_rPriority.m_networkDomain, "uc");
        // The call keeps its priority as a character and the message carries a number: level 6
        // must end up as '6', and level 0 matches the '0' set here, so it changes nothing.
        m_ctx.m_rPriority.m_priority = '0';
        m_ctx.m_rPriority.m_uaType = c.uaType;
        // The two fields are set as opposites. A far end that takes UPDATE gives 1 and 0, one that
        // does not gives 0 and 1.
        m_ctx.m_updateSupported.allowedNameAndNumber = c.farEndUpdates ? 1 : 0;
        m_ctx.m_updateSupported.updateAllowedOtherSide = c.farEndUpdates ? 0 : 1;
        auto mwci = mwciOf(UCE_MWCI_PL_UPDATE_INFO_DATA);
        // The presence flag and the data are set together. For -1 neither is touched, which is how
        // a message without precedence looks.
        if (c.level >= 0)
        {
            mwci->m_info.m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
            // The domain is the same "uc" the call has, so in these rows the level is the one
            // thing that can differ.
            std::strcpy(mwci->m_info.m_precedenceData.m_networkDomain, "uc");
            mwci->m_info.m_precedenceData.m_precedenceLevel = c.level;
        }
        std::vector<uint8_t> b = body(*mwci);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
        ASSERT_EQ(m_appl.seen.size(), c.raised ? 1u : 0u);
        if (c.raised)
        {
            EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MWC_INFO);
            EXPECT_EQ(m_appl.seen[0].method, "UPDATE");
        }
        // Checked apart from the event: with a far end that takes no UPDATE, or a call whose UA
        // type is 0, nothing is raised and the priority still moves from '0' to '6'.
        EXPECT_EQ(m_ctx.m_rPriority.m_priority, c.priority);
        EXPECT_EQ(m_ctx.getCallState(), eCompleted);
    }
    sipCmnControl.m_mllpFeature = savedMlpp;
    m_ctx.m_updateSupported.updateAllowedOtherSide = 0;
    m_ctx.m_updateSupported.allowedNameAndNumber = 0;
}

TEST_F(UceMwciTest, MediaRequestForAnEndpointWithoutBareInvites)
{
    cNoBareInviteAppl appl;
    // The call and the application refer to each other, so both directions are set. The
    // application is a local object, so the context is given back m_appl at the end, before the
    // local goes away.
    m_ctx.setSipAppl(&appl);
    appl.setCallContext(&m_ctx);
    m_ctx.setCallState(eCompleted, false);
    // This SDP stands in for the endpoint's offer. It must be cached in the call before the
    // request arrives, as the message to the engine is built from it.
    auto cached = engineMedia(eActionAck, 4);
    m_ctx.sipUpdateCachedSdp(reinterpret_cast<cSdpNegotiator*>(&cached->m_sdpNegotiator));
    // 812 is expected back in the engine's message as the associated endpoint, together with the
    // presence flag for it.
    m_ctx.m_rmRepresentativeEpId = 812;
    auto mwci = mwciOf(UCE_MWCI_MEDIA_INFO_REQ);
    // Marks the display data as present, which leads the call to keep display data of its own;
    // that is checked and released near the end.
    mwci->m_info.m_cisDisplay.m_numberPresent = 1;
    std::vector<uint8_t> b = body(*mwci);
    ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);

    // The engine gets the cached SDP as if a 200 OK had answered; no
    // re-INVITE goes to the endpoint.
    const std::vector<sGot> got = drain(2000);
    // Comparing the whole list of types demands one message and no more, so reading got[0]
    // afterwards is valid.
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO});
    const auto* info = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
    EXPECT_EQ(info->m_action, eActionRequest);
    EXPECT_TRUE(reinterpret_cast<const cSdpNegotiator&>(info->m_sdpNegotiator).isSdpPresent());
    EXPECT_TRUE(hasParam(*info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
    EXPECT_EQ(info->m_associatedEpid, 812);
    EXPECT_TRUE(appl.seen.empty());
    // With no re-INVITE under way, the call waits at once for the engine's confirmation. The
    // suppress bit checked next carries the memory of the skipped INVITE to that later step, where
    // the confirmation test sets it by hand.
    EXPECT_EQ(m_ctx.getCallState(), eWaitForMediaCnfr);
    EXPECT_EQ(m_ctx.m_bits.m_suppressInviteWithoutSDP, 1u);
    ASSERT_NE(m_ctx.m_cisDisplay, nullptr);
    // The test takes over the display data, frees it and clears the pointer, so that later
    // clean-up of the context does not meet freed memory.
    std::free(m_ctx.m_cisDisplay);
    m_ctx.m_cisDisplay = nullptr;
    m_ctx.setSipAppl(&m_appl);
}

// The engine's confirmation of this side's re-INVITE: the ACK carries the
// call-type header alone; the re-INVITE that replaces it for an endpoint
// without bare INVITEs adds the impact level once.
TEST_F(UceMwciTest, ConfirmationCarriesTheImpactLevelOnlyOnTheReInvite)
{
    cNoBareInviteAppl noBare;
    noBare.setCallContext(&m_ctx);
    // The re-INVITE raised from a media message is recorded as a request record, which this
    // application has to be told to expect.
    noBare.mediaInfoIsRequest = true;
    struct
    {
        const char* name;
        cRecordingAppl* appl;
        bool suppressMark;
        const char* method;
        std::size_t levels;
    } const cases[] = {
        {"ACK", &m_appl, false, "ACK", 0},
        {"re-INVITE instead of the ACK", &noBare, true, "INVITE", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.appl->seen.clear();
        m_ctx.setSipAppl(c.appl);
        m_ctx.setCallState(eWaitForMediaCnfr, false);
        m_ctx.m_bits.m_suppressInviteWithoutSDP = c.suppressMark ? 1 : 0;
        auto ack = engineMedia(eActionAck, 6);
        // The value needs its presence flag as well. Both rows send it, so its absence from the
        // ACK's headers is a choice of the call and not of the input.
        ack->m_impactLevel = 4;
        setParam(*ack, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
        // The network's 200 OK gave the call its network-side SDP.
        m_ctx.sipUpdateNetworkSideSdp(reinterpret_cast<cSdpNegotiator*>(&ack->m_sdpNegotiator));
        std::vector<uint8_t> b = bytesOf(*ack, cUceMediaInfo::kFixedLength);
        run(UCE_MSGTYPE_MEDIAINFO, b);
        ASSERT_EQ(c.appl->seen.size(), 1u);
        EXPECT_EQ(c.appl->seen[0].method, c.method);
        const std::string& headers = c.appl->seen[0].headers;
        std::size_t levels = 0;
        // Counts occurrences: each search starts one character after the last hit, so a header
        // added twice gives 2 and fails, where a plain find would accept it.
        for (std::size_t at = headers.find("X-Brandel-IL"); at != std::string::npos;
             at = headers.find("X-Brandel-IL", at + 1))
            ++levels;
        EXPECT_EQ(levels, c.levels) << headers;
        // Whatever went to the engine in this case is discarded and the timers are stopped, so the
        // next row starts from an empty queue.
        drain(0);
        m_ctx.sipVytTmCancelTimer(true);
    }
    m_ctx.m_bits.m_suppressInviteWithoutSDP = 0;
    m_ctx.setSipAppl(&m_appl);
}

// Three contexts keep the roles apart: 0x11 is the old peer, 0x22 the requester, 0x33 the new
// peer. The answer must go to 0x22, while the call itself must end up bound to 0x33.
TEST_F(UceMwciTest, ContextUpdateRebindsTheCall)
{
    struct
    {
        const char* name;
        int32_t side;
        int32_t headerCallSide;
        uint8_t flipSide;
        // The expected flip mark. The server side stays at 0. The client side with call side 0 in
        // the header becomes 1, unless m_flipSide in the data is 1, which brings it back to 0.
        uint32_t flipAfter;
    } const cases[] = {
        {"server side", UA_SERVER, 0, 0, 0},
        {"client side, kept flipped", UA_CLIENT, 0, 0, 1},
        {"client side, flipped back by the data", UA_CLIENT, 0, 1, 0},
    };
    for (const auto& c : cases)
    {
        m_ctx.setUaType(c.side);
        // Each row starts unflipped, since the row before may have left the mark set.
        m_ctx.m_bits.m_3pccFlipSideActive = 0;
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_destContext = contextNamed(0x11);
        auto req = mwciOf(UCE_MWCI_UPDATE_CTX_REQ);
        req->m_sourceContext = contextNamed(0x22);
        // The alias names this engine's own address as the place the answer goes to, which is what
        // lets drain() pick it up here.
        req->m_sourceAliasName.set(kOwnName);
        req->m_callSide = c.headerCallSide;
        sMwciUpdateCtxData& data = req->m_info.m_mwciSpeData.m_updateCtx;
        data.m_engineContext = contextNamed(0x33);
        data.m_alias.set(kOwnName);
        data.m_flipSide = c.flipSide;
        std::vector<uint8_t> b = body(*req);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0) << c.name;

        // The answer goes to the requester; later messages to the new context.
        std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO}) << c.name;
        const auto* answer = reinterpret_cast<const cUceMultiWayCallInfo*>(got[0].bytes.data());
        EXPECT_EQ(answer->m_info.m_multiWayCallInfoType, UCE_MWCI_UPDATE_CTX_RESP) << c.name;
        // 1 reports the update as made; the refused update further down answers with 0.
        EXPECT_EQ(answer->m_info.m_mwciSpeData.m_updateCtx.m_result, 1) << c.name;
        EXPECT_TRUE(answer->m_destContext.sameName(contextNamed(0x22))) << c.name;
        EXPECT_TRUE(m_ctx.m_destContext.sameName(contextNamed(0x33))) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_3pccFlipSideActive, c.flipAfter) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), eCompleted) << c.name;
        // Sends one more message after the rebinding. Its destination shows that later traffic
        // follows the new context, which the answer alone, sent to the requester, cannot show.
        EXPECT_EQ(m_ctx.sipFormSendUceMWCInfo_RemCtrlNotify(1, true), 0) << c.name;
        got = drain(2000);
        ASSERT_EQ(got.size(), 1u) << c.name;
        // The destination belongs to the common message header, so the base type is enough to read
        // it whatever kind of message was sent.
        EXPECT_TRUE(reinterpret_cast<const cUceBaseMsg*>(got[0].bytes.data())->m_destContext.sameName(contextNamed(0x33)))
            << c.name;
    }
}

// The transfer service's own request (a transferred party's leg told it now
// belongs to another call) rebinds a calling leg, and the service's own reader
// takes the answer as an update made.
TEST_F(UceMwciTest, ContextUpdateFromTheTransferServiceIsTakenOnBothSides)
{
    struct
    {
        const char* name;
        int32_t newSide;
        uint32_t flipAfter;
    } const cases[] = {
        {"moved to call side 0", 0, 1},
        {"moved to call side 1", 1, 0},
    };
    for (const auto& c : cases)
    {
        m_ctx.setUaType(UA_CLIENT);
        // The mark starts as the opposite of what is expected: for call side 0 it must go from 0
        // to 1, for call side 1 from 1 to 0. A handler that left it alone would fail both rows.
        m_ctx.m_bits.m_3pccFlipSideActive = c.flipAfter != 0 ? 0 : 1;
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_destContext = contextNamed(0x11);
        auto req = std::make_unique<cUceMultiWayCallInfo>();
        // One context, 0x44, serves as requester and as new peer, so in contrast to the test above
        // the answer and the call's new binding must both name it.
        CTSVC::buildUpdateContext(*req, m_ctx.m_destContext, c.newSide, kOwnName, contextNamed(0x44));
        std::vector<uint8_t> b = body(*req);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0) << c.name;

        std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO}) << c.name;
        bool updated = false;
        // The service's reader takes the multi-way information without the message header, so the
        // pointer is moved to m_info and the size is that of sUceMWCInfo, not of the whole
        // message.
        ASSERT_TRUE(CTSVC::readUpdateAnswer(reinterpret_cast<const uint8_t*>(got[0].bytes.data()) + offsetof(cUceMultiWayCallInfo, m_info),
                                            sizeof(sUceMWCInfo), updated))
            << c.name;
        EXPECT_TRUE(updated) << c.name;
        EXPECT_TRUE(reinterpret_cast<const cUceBaseMsg*>(got[0].bytes.data())->m_destContext.sameName(contextNamed(0x44)))
            << c.name;
        EXPECT_TRUE(m_ctx.m_destContext.sameName(contextNamed(0x44))) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_3pccFlipSideActive, c.flipAfter) << c.name;
    }
}

// In eProceeding the call cannot be rebound. The refusal still has to reach the engine, so the
// return value, the answer and the unchanged binding are all checked.
TEST_F(UceMwciTest, ContextUpdateBeforeTheAnswerIsRefused)
{
    m_ctx.setCallState(eProceeding, false);
    m_ctx.m_destContext = contextNamed(0x11);
    auto req = mwciOf(UCE_MWCI_UPDATE_CTX_REQ);
    req->m_sourceContext = contextNamed(0x22);
    req->m_sourceAliasName.set(kOwnName);
    req->m_info.m_mwciSpeData.m_updateCtx.m_engineContext = contextNamed(0x33);
    // Called directly and not through run(), which gives the handler's own return value: 1 for the
    // refusal.
    EXPECT_EQ(m_ctx.sipProcessSendUceMWCInfo(req.get()), 1);
    const std::vector<sGot> got = drain(2000);
    ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO});
    const auto* answer = reinterpret_cast<const cUceMultiWayCallInfo*>(got[0].bytes.data());
    EXPECT_EQ(answer->m_info.m_mwciSpeData.m_updateCtx.m_result, 0);
    // The refusal goes to the peer the call already has, 0x11, and not to the requester 0x22 as a
    // successful answer would.
    EXPECT_TRUE(answer->m_destContext.sameName(contextNamed(0x11)));
    EXPECT_TRUE(m_ctx.m_destContext.sameName(contextNamed(0x11)));
    // A null message is turned down with the same 1.
    EXPECT_EQ(m_ctx.sipProcessSendUceMWCInfo(nullptr), 1);
}

// Each row gives a state and a message type and checks three effects: how many messages were
// queued, which events the application saw in order, and the state afterwards.
TEST_F(UceMwciTest, BlockedAndConfirmationStatesQueueWhatTheyCannotTake)
{
    struct
    {
        const char* name;
        // The blocked variant of a state is the state value with its lowest bit set, so eCompleted
        // | 1 is a completed call that is blocked. Queuing must leave that bit in place.
        int32_t state;
        int32_t type;
        int queued;
        // Order matters: a finished transfer must raise the ACK first and the further request
        // after it, and the vectors are compared element by element.
        std::vector<int32_t> events;
        int32_t next;
    } const cases[] = {
        {"blocked: media request queued", eCompleted | 1, UCE_MWCI_MEDIA_INFO_REQ, 1, {}, eCompleted | 1},
        {"confirmation: media request queued", eWaitForMediaCnfr, UCE_MWCI_MEDIA_INFO_REQ, 1, {}, eWaitForMediaCnfr},
        {"confirmation: SPE to the application", eWaitForMediaCnfr, UCE_MWCI_SPE, 0, {UCE_APPL_MWC_INFO},
         eWaitForMediaCnfr},
        {"confirmation: transfer done", eWaitForMediaCnfr, UCE_MWCI_CALL_TRANSFER_SUCCESS, 0,
         {cSipEvent::eSendRequestAck, cSipEvent::eSendRequest}, eTerminating},
        {"confirmation: transfer completion off a private trunk", eWaitForMediaCnfr, UCE_MWCI_CT_COMPLETE_PRIMARY, 0,
         {}, eWaitForMediaCnfr},
    };
    // The far end takes UPDATE: a security request has somewhere to go.
    m_ctx.m_updateSupported.allowedNameAndNumber = 1;
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.setCallState(c.state, false);
        auto mwci = mwciOf(c.type);
        std::vector<uint8_t> b = body(*mwci);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0) << c.name;
        // The count is absolute, so it relies on the queue being emptied at the end of each row.
        // Without that the second queued request would count as 2.
        EXPECT_EQ(m_ctx.queuedMediaCount(), c.queued) << c.name;
        std::vector<int32_t> events;
        for (const auto& s : m_appl.seen)
            events.push_back(s.event);
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_EQ(m_ctx.getCallState(), c.next) << c.name;
        m_ctx.deleteQMediaPtrList();
    }
    m_ctx.m_updateSupported.allowedNameAndNumber = 0;
    // Anything but an MWCI is refused by the blocked-state action.
    m_ctx.setCallState(eCompleted | 1, false);
    std::vector<uint8_t> wrong = bytesOf(*engineMedia(eActionRequest, 0), cUceMediaInfo::kFixedLength);
    // The record points at the bytes in wrong and does not hold them, so that vector must stay
    // alive and unchanged while msg is in use.
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(wrong.size()), wrong.data()};
    EXPECT_EQ(sipHandleMWCIEventMsg(&m_ctx, &msg), 1);
    // The handlers check their pointers before using them: a missing context here and a missing
    // message on the next line both give 1.
    EXPECT_EQ(sipHandleMWCIEventMsg(nullptr, &msg), 1);
    EXPECT_EQ(uceEventMWCInfoCnfr(&m_ctx, nullptr), 1);
}

// A security (SPE) request of the engine goes to the far end by UPDATE when
// it takes UPDATE; a leg whose far end takes none answers the engine at once,
// not secure, so that the requesting leg's UPDATE is not held until its
// timer runs out. A request that asks for no answer, and an answer, are
// dropped there.
TEST_F(UceMwciTest, SecurityRequestTheFarEndCannotTakeIsAnsweredNotSecure)
{
    struct
    {
        const char* name;
        bool farEndUpdates;
        // The plain 1 is the kind that asks for no answer.
        int32_t speType;
        bool raised;   // event 208 with UPDATE to the application
        bool answered; // an SPE response (type 2, not secure) to the engine
    } const cases[] = {
        {"request, far end takes UPDATE", true, UCE_MWCI_SPE_REQUEST, true, false},
        {"request, far end takes no UPDATE", false, UCE_MWCI_SPE_REQUEST, false, true},
        {"request wanting no answer, far end takes no UPDATE", false, 1, false, false},
        {"answer, far end takes no UPDATE", false, UCE_MWCI_SPE_RESPONSE, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setCallState(eCompleted, false);
        m_ctx.m_updateSupported.allowedNameAndNumber = c.farEndUpdates ? 1 : 0;
        auto mwci = mwciOf(UCE_MWCI_SPE);
        mwci->m_info.m_mwciSpeData.m_spe.m_speType = c.speType;
        // The request says secure, so the 0 expected in the response shows that the call decided
        // the value and did not echo what it was sent.
        mwci->m_info.m_mwciSpeData.m_spe.m_secure = 1;
        std::vector<uint8_t> b = body(*mwci);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
        // Checked for all rows, so a request answered on this side must not reach the application
        // as well.
        ASSERT_EQ(m_appl.seen.size(), c.raised ? 1u : 0u);
        if (c.raised)
        {
            EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MWC_INFO);
            EXPECT_EQ(m_appl.seen[0].method, "UPDATE");
        }
        const std::vector<sGot> got = drain(c.answered ? 2000 : 0);
        // Rows without an answer must leave the engine's queue empty and end here; what follows
        // reads got[0].
        if (!c.answered)
        {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO});
        const auto* sent = reinterpret_cast<const cUceMultiWayCallInfo*>(got[0].bytes.data());
        EXPECT_EQ(sent->m_info.m_multiWayCallInfoType, UCE_MWCI_SPE);
        EXPECT_EQ(sent->m_info.m_mwciSpeData.m_spe.m_speType, UCE_MWCI_SPE_RESPONSE);
        EXPECT_EQ(sent->m_info.m_mwciSpeData.m_spe.m_secure, 0);
        EXPECT_EQ(m_ctx.getCallState(), eCompleted);
    }
    m_ctx.m_updateSupported.allowedNameAndNumber = 0;
}

// The same while the call waits for the engine's media confirmation: a
// request the far end cannot take is answered here, one it can take goes to
// the application.
TEST_F(UceMwciTest, SecurityRequestDuringTheMediaConfirmation)
{
    for (const bool farEndUpdates : {false, true})
    {
        SCOPED_TRACE(farEndUpdates ? "far end takes UPDATE" : "far end takes no UPDATE");
        m_appl.seen.clear();
        m_ctx.setCallState(eWaitForMediaCnfr, false);
        // The same field decides here as in the completed state, and it is the one input that
        // changes between the two passes.
        m_ctx.m_updateSupported.allowedNameAndNumber = farEndUpdates ? 1 : 0;
        auto mwci = mwciOf(UCE_MWCI_SPE);
        mwci->m_info.m_mwciSpeData.m_spe.m_speType = UCE_MWCI_SPE_REQUEST;
        std::vector<uint8_t> b = body(*mwci);
        ASSERT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
        EXPECT_EQ(m_appl.seen.size(), farEndUpdates ? 1u : 0u);
        const std::vector<sGot> got = drain(farEndUpdates ? 0 : 2000);
        if (farEndUpdates)
        {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO});
        const auto* sent = reinterpret_cast<const cUceMultiWayCallInfo*>(got[0].bytes.data());
        EXPECT_EQ(sent->m_info.m_mwciSpeData.m_spe.m_speType, UCE_MWCI_SPE_RESPONSE);
        EXPECT_EQ(sent->m_info.m_mwciSpeData.m_spe.m_secure, 0);
        EXPECT_EQ(m_ctx.getCallState(), eWaitForMediaCnfr);
    }
    m_ctx.m_updateSupported.allowedNameAndNumber = 0;
}

// Covers the opposite direction: sipFormSendUceMWCInfo builds the message from its arguments, the
// SIP response and the call. Each type fills a part of its own, so the checks branch by type.
TEST_F(UceMwciTest, MwciToTheEngine)
{
    struct
    {
        const char* name;
        int32_t type;
        bool flag;
        int32_t irm;
        bool appliance;
        const char* contact;
    } const cases[] = {
        {"media request from a focus on an appliance", UCE_MWCI_MEDIA_INFO_REQ, true, 0, true,
         "<sip:conf7@10.0.0.9>;isfocus"},
        {"media request from a focus elsewhere", UCE_MWCI_MEDIA_INFO_REQ, false, 0, false,
         "<sip:conf7@10.0.0.9>;isfocus"},
        {"bandwidth answer", UCE_MWCI_IRM_RESPONSE, false, 5, false, "<sip:bob@10.0.0.2>"},
        {"transfer request", UCE_MWCI_CALL_TRANSFER_REQ, false, 0, false, "<sip:bob@10.0.0.2>"},
    };
    for (const auto& c : cases)
    {
        // Set for each row, as the mode decides whether the focus contact is taken over; TearDown
        // switches it off again.
        sipCmnControl.setAsSipAppliance(c.appliance);
        m_ctx.m_destContext = contextNamed(0x44);
        auto ok = uceResponse(200, "OK", std::string("Contact: ") + c.contact + "\r\n");
        ASSERT_EQ(m_ctx.sipFormSendUceMWCInfo(c.type, c.flag, c.irm, ok.get()), 0) << c.name;
        const std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO}) << c.name;
        // The size is written out as a number and not taken from the class, so a change of the
        // message layout fails here.
        EXPECT_EQ(got[0].length, 7488) << c.name;
        const auto* sent = reinterpret_cast<const cUceMultiWayCallInfo*>(got[0].bytes.data());
        const sUceMWCInfo& info = sent->m_info;
        EXPECT_EQ(info.m_multiWayCallInfoType, c.type) << c.name;
        if (c.type == UCE_MWCI_MEDIA_INFO_REQ)
        {
            EXPECT_EQ(info.m_trigBySipINVITE, c.flag ? 1 : 0) << c.name;
            // Both focus rows carry ;isfocus in the Contact. On an appliance the focus flag is set
            // and the user part "conf7" is passed on; elsewhere the flag is absent and the contact
            // stays empty.
            EXPECT_EQ(hasParam(info, UCE_MSGPARAM_EXT2_FOCUS), c.appliance) << c.name;
            EXPECT_STREQ(info.m_altContact, c.appliance ? "conf7" : "") << c.name;
        }
        if (c.type == UCE_MWCI_IRM_RESPONSE)
        {
            EXPECT_EQ(info.m_mwciSpeData.m_irm.m_value, c.irm) << c.name;
        }
        if (c.type == UCE_MWCI_CALL_TRANSFER_REQ)
        {
            // A transfer request names the call's own destination context twice, as master leg and
            // as partner, so 0x44 is expected in both.
            EXPECT_TRUE(info.m_mwciSpeData.m_transferReq.m_masterLegContext.sameName(contextNamed(0x44))) << c.name;
            EXPECT_TRUE(info.m_mwciSpeData.m_transferReq.m_partnerContext.sameName(contextNamed(0x44))) << c.name;
        }
    }
    // Without an application nothing goes out.
    m_ctx.setSipAppl(nullptr);
    EXPECT_EQ(m_ctx.sipFormSendUceMWCInfo(UCE_MWCI_MEDIA_INFO_REQ, false, 0, nullptr), 1);
    EXPECT_TRUE(drain(0).empty());
}

// A conference focus's contact user of up to 128 characters reaches the
// far leg's reader whole, from the media request the SIP side builds; a
// longer one is cut at 128. The message stays 7488 bytes.
TEST_F(UceMwciTest, MediaRequestCarriesTheWholeFocusContactUser)
{
    struct
    {
        const char* name;
        std::size_t length;
        std::size_t kept;
    } const cases[] = {
        {"short user", 5, 5},
        {"63 characters", 63, 63},
        {"64 characters", 64, 64},
        {"128 characters", 128, 128},
        {"130 characters", 130, 128},
    };
    sipCmnControl.setAsSipAppliance(true);
    for (const auto& c : cases)
    {
        std::string user;
        // The letters run from a to z and start over, so a shifted or wrongly cut text differs
        // from the expected one. With 130 characters the last one kept is index 127, 'x', and the
        // 'y' and 'z' behind it are dropped.
        for (std::size_t i = 0; i < c.length; ++i)
            user += static_cast<char>('a' + i % 26);
        auto ok = uceResponse(200, "OK", "Contact: <sip:" + user + "@10.0.0.9>;isfocus\r\n");
        ASSERT_EQ(m_ctx.sipFormSendUceMWCInfo(UCE_MWCI_MEDIA_INFO_REQ, true, 0, ok.get()), 0) << c.name;
        const std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO}) << c.name;
        EXPECT_EQ(got[0].length, 7488) << c.name;
        // The far leg reads the message as it came, at its received size.
        std::vector<uint8_t> received(sizeof(cUceMultiWayCallInfo), 0);
        // Just the fixed part is copied into a zeroed buffer of the full class size, so whatever
        // lies beyond kFixedLength reads as zero and not as leftover memory.
        std::memcpy(received.data(), got[0].bytes.data(), cUceMultiWayCallInfo::kFixedLength);
        sSipAltContact alt;
        ASSERT_TRUE(sipReadAltContact(reinterpret_cast<const cUceBaseMsg*>(received.data()),
                                      {UCE_MWCI_MEDIA_INFO_REQ}, alt))
            << c.name;
        EXPECT_TRUE(alt.focus) << c.name;
        // substr changes nothing for users up to 128 characters; for 130 it gives the first 128.
        EXPECT_EQ(alt.uri, user.substr(0, c.kept)) << c.name;
    }
}

// With precedence on, a media request to the engine carries the
// pre-emption Reason of the SIP message that triggered it; without such a
// Reason, or with precedence off, no reason.
TEST_F(UceMwciTest, MediaRequestCarriesTheMessagesPreemptionReason)
{
    struct
    {
        const char* name;
        bool mlpp;
        const char* headers;
        int32_t reason;
    } const cases[] = {
        {"network pre-emption", true, "Reason: preemption ;cause=5 ;text=\"Network Preemption\"\r\n",
         UCE_RELEASE_REASON_NETWORK_PREEMPTION},
        {"UA pre-emption", true, "Reason: preemption ;cause=1 ;text=\"UA Preemption\"\r\n",
         UCE_RELEASE_REASON_UA_PREEMPTION},
        {"no Reason", true, "", 0},
        {"precedence off", false, "Reason: preemption ;cause=5 ;text=\"Network Preemption\"\r\n", 0},
    };
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    for (const auto& c : cases)
    {
        sipCmnControl.m_mllpFeature = c.mlpp;
        m_ctx.m_destContext = contextNamed(0x45);
        // The Reason line is put behind the Contact line, each with its own line end; an empty
        // string leaves a message with the Contact alone.
        auto ok = uceResponse(200, "OK", std::string("Contact: <sip:bob@10.0.0.2>\r\n") + c.headers);
        ASSERT_EQ(m_ctx.sipFormSendUceMWCInfo(UCE_MWCI_MEDIA_INFO_REQ, false, 0, ok.get()), 0) << c.name;
        const std::vector<sGot> got = drain(2000);
        ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MWC_INFO}) << c.name;
        const auto* sent = reinterpret_cast<const cUceMultiWayCallInfo*>(got[0].bytes.data());
        // Cause 5 and cause 1 must map to different release reasons, and 0 stands for none.
        EXPECT_EQ(sent->m_info.m_mwciSpeData.m_mediaRequest.m_releaseReason, c.reason) << c.name;
    }
    sipCmnControl.m_mllpFeature = savedMlpp;
}

// The 302 Contact of a redirection names its transport and, as maddr,
// this side's own address of the dialog's connection in every addressing
// mode, also when this side is addressed by name.
TEST_F(UceMwciTest, RedirectionContactNamesTransportAndOwnAddress)
{
    struct
    {
        const char* name;
        bool byName;
        XLA::ContactAddrType kind;
        int32_t transport;
        const char* transportText;
    } const cases[] = {
        {"by address, UDP", false, XLA::CONTACT_ADDR_IPV4, WIB_TT_UDP, ";transport=udp"},
        {"by address, TCP", false, XLA::CONTACT_ADDR_IPV4, WIB_TT_TCP, ";transport=tcp"},
        {"by name, UDP", true, XLA::CONTACT_ADDR_FQDN, WIB_TT_UDP, ";transport=udp"},
        {"by name, TCP", true, XLA::CONTACT_ADDR_FQDN, WIB_TT_TCP, ";transport=tcp"},
    };
    // The context name comes back in the Contact as hexadecimal digits in the rtag. The twelve
    // digits checked, ABABABABABAB, cover six bytes of this fill.
    std::memset(m_ctx.m_destContext.contextName, 0xAB, sizeof m_ctx.m_destContext.contextName);
    std::strcpy(m_ctx.m_reqUri, "sip:bob@10.0.0.2");
    // Without this attribute the call refuses a redirection to the engine and raises no 302, so it
    // has to be set for these rows.
    m_ctx.m_localBits = CTXL_EP_MEDIA_ATTR;
    for (const auto& c : cases)
    {
        sipCmnControl.setOwnHostNameMode(c.byName);
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        cSipDialogBase dialog;
        dialog.m_transportType = static_cast<transportType_t>(c.transport);
        // The address kind is set in the dialog's target and used again below to work out the
        // expected address, so both sides ask for the same form of it.
        dialog.m_remoteTargetSet.m_addrType = c.kind;
        m_ctx.setApplicationDialog(&dialog);
        auto mwci = mwciOf(UCE_MWCI_REDIRECTION);
        std::vector<uint8_t> b = body(*mwci);
        EXPECT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0) << c.name;
        ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
        const std::string& h = m_appl.seen[0].headers;
        // The expected address is looked up for this dialog's connection instead of being written
        // out, so the check does not depend on the machine it runs on.
        const std::string own = sipCmnControl.getIpAddrDotted(dialog.getConnHdl(), c.kind);
        EXPECT_EQ(h.rfind("Contact: <sip:bob@" + own, 0), 0u) << c.name << "\n" << h;
        // Searched as one string, which fixes the order too: transport, then maddr, then rtag,
        // with nothing in between.
        EXPECT_NE(h.find(std::string(c.transportText) + ";maddr=" + own + ";rtag=ABABABABABAB"), std::string::npos)
            << c.name << "\n" << h;
        // The dialog lives for one pass of the loop, so it is detached before it is destroyed.
        m_ctx.setApplicationDialog(nullptr);
    }
    sipCmnControl.setOwnHostNameMode(false);
    m_ctx.m_localBits = 0;
}

// A redirection needs the media attribute, a call not yet answered, and a dialog. If one of the
// first two is missing the engine gets a refusal and the result is still 0; without a dialog the
// result is 1.
TEST_F(UceMwciTest, RedirectionAnswersTheCallerWithAContactOfThisSide)
{
    struct
    {
        const char* name;
        bool mediaAttr;
        int32_t state;
        bool dialog;
        int result;
        bool redirected;  // event 208 with the Contact, else a refusal to the engine
    } const cases[] = {
        {"media attribute, not answered", true, eProceeding, true, 0, true},
        {"no media attribute", false, eProceeding, true, 0, false},
        {"answered already", true, eSuccess, true, 0, false},
        {"no dialog", true, eProceeding, false, 1, false},
    };
    std::memset(m_ctx.m_destContext.contextName, 0xAB, sizeof m_ctx.m_destContext.contextName);
    std::strcpy(m_ctx.m_reqUri, "sip:bob@10.0.0.2");
    for (const auto& c : cases)
    {
        m_appl.seen.clear();
        m_ctx.m_localBits = c.mediaAttr ? CTXL_EP_MEDIA_ATTR : 0;
        m_ctx.setCallState(c.state, false);
        cSipDialogBase dialog;
        dialog.m_transportType = WIB_TT_TCP;
        m_ctx.setApplicationDialog(c.dialog ? &dialog : nullptr);
        auto mwci = mwciOf(UCE_MWCI_REDIRECTION);
        // The impact level must come out as a header line of its own, with the 2 set here as
        // "call=2".
        setParam(mwci->m_info, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
        mwci->m_info.m_callImpactLevel = 2;
        std::vector<uint8_t> b = body(*mwci);
        EXPECT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), c.result) << c.name;
        const std::vector<sGot> got = drain(2000);
        if (c.redirected)
        {
            EXPECT_TRUE(got.empty()) << c.name;
            ASSERT_EQ(m_appl.seen.size(), 1u) << c.name;
            EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MWC_INFO) << c.name;
            const std::string& h = m_appl.seen[0].headers;
            EXPECT_EQ(h.rfind("Contact: <sip:bob@", 0), 0u) << h;
            EXPECT_NE(h.find(";transport=tcp"), std::string::npos) << h;
            EXPECT_NE(h.find(";rtag=ABABABABABAB"), std::string::npos) << h;
            EXPECT_NE(h.find(std::string(".") + kOwnName + "."), std::string::npos) << h;
            // Starting the search text at the closing bracket shows that the impact-level line
            // comes directly after the Contact, with the line break between them.
            EXPECT_NE(h.find(">\r\nX-Brandel-IL: call=2\r\n"), std::string::npos) << h;
        }
        else
        {
            EXPECT_TRUE(m_appl.seen.empty()) << c.name;
            // The row without a dialog ends with the checks above; there is no refusal to look at.
            if (c.result == 0)
            {
                ASSERT_EQ(types(got), std::vector<int32_t>{UCE_MSGTYPE_MEDIAINFO}) << c.name;
                const auto* nack = reinterpret_cast<const cUceMediaInfo*>(got[0].bytes.data());
                // The refusal travels as a media message, not as a multi-way one, and carries 488,
                // the SIP code for Not Acceptable Here.
                EXPECT_EQ(nack->m_action, eActionMediaRedirectionNack) << c.name;
                EXPECT_EQ(nack->m_sipResponseCode, 488) << c.name;
            }
        }
        m_ctx.setApplicationDialog(nullptr);
    }
    m_ctx.m_localBits = 0;
}

// The 302 Contact of a redirection names the transport of the dialog it
// answers on, UDP included, and this side's address as its maddr.
TEST_F(UceMwciTest, RedirectionContactNamesTheDialogsTransport)
{
    struct
    {
        const char* name;
        int32_t transport;
        const char* param;
    } const cases[] = {
        {"udp", WIB_TT_UDP, ";transport=udp"},
        {"tcp", WIB_TT_TCP, ";transport=tcp"},
        {"tls", WIB_TT_TLS, ";transport=tls"},
    };
    std::strcpy(m_ctx.m_reqUri, "sip:bob@10.0.0.2");
    m_ctx.m_localBits = CTXL_EP_MEDIA_ATTR;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        m_ctx.setCallState(eProceeding, false);
        cSipDialogBase dialog;
        dialog.m_transportType = c.transport;
        m_ctx.setApplicationDialog(&dialog);
        auto mwci = mwciOf(UCE_MWCI_REDIRECTION);
        std::vector<uint8_t> b = body(*mwci);
        EXPECT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
        ASSERT_EQ(m_appl.seen.size(), 1u);
        const std::string& h = m_appl.seen[0].headers;
        // The positions are kept so that the order can be compared. Both are checked for npos
        // first, since npos is the largest value and would make the comparison meaningless.
        const std::size_t transport = h.find(c.param);
        const std::size_t maddr = h.find(";maddr=");
        ASSERT_NE(transport, std::string::npos) << h;
        ASSERT_NE(maddr, std::string::npos) << h;
        // One transport parameter, ahead of the maddr.
        EXPECT_EQ(h.find(";transport=", transport + 1), std::string::npos) << h;
        // Together with the search before it, which starts one character past the first hit and so
        // cannot find it again, this demands a single transport parameter in front of the maddr.
        EXPECT_LT(transport, maddr) << h;
        m_ctx.setApplicationDialog(nullptr);
    }
    m_ctx.m_localBits = 0;
}

// The engine's large-conference notifications go to a large-conference
// call's application as NOTIFYs; any other call only traces them. The
// acceptance of the conference request completes the call either way.
TEST_F(UceMwciTest, LargeConferenceNotificationsBecomeNotifies)
{
    struct
    {
        const char* name;
        int32_t type;
        bool largeConf;
        bool raised;
        int32_t state;  // afterwards
    } const cases[] = {
        {"request accepted, conference leg", UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, true, true, eCompleted},
        {"request accepted, other call", UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, false, false, eCompleted},
        {"notify ok, conference leg", UCE_MWCI_NOTIFY_OK, true, true, eMediaModify},
        {"notify ok, other call", UCE_MWCI_NOTIFY_OK, false, false, eMediaModify},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_appl.seen.clear();
        // Set for each row, because an accepted request moves the call to eCompleted and the next
        // row has to start in eMediaModify again.
        m_ctx.setCallState(eMediaModify, false);
        m_ctx.m_bits.m_largeConfCall = c.largeConf ? 1 : 0;
        auto mwci = mwciOf(c.type);
        std::vector<uint8_t> b = bytesOf(*mwci, cUceMultiWayCallInfo::kFixedLength);
        // A call that is no large-conference leg still reports success, as ignoring the
        // notification is not an error.
        EXPECT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 0);
        ASSERT_EQ(m_appl.seen.size(), c.raised ? 1u : 0u);
        if (c.raised)
        {
            EXPECT_EQ(m_appl.seen[0].event, UCE_APPL_MWC_INFO);
            EXPECT_EQ(m_appl.seen[0].method, "NOTIFY");
        }
        EXPECT_EQ(m_ctx.getCallState(), c.state);
    }
    m_ctx.m_bits.m_largeConfCall = 0;
}

// An engine answer that cannot reach the call's application leaves the call
// as it was: the state does not move and the transfer marks stay.
TEST_F(UceMwciTest, AnswerWithoutApplicationKeepsTheCallState)
{
    struct
    {
        const char* name;
        int32_t type;
        int32_t state;
    } const cases[] = {
        {"transfer denied", UCE_MWCI_CALL_TRANSFER_DENIED, eCallTransfer},
        {"transfer failed", UCE_MWCI_CALL_TRANSFER_FAIL, eCallTransfer},
        {"conference request accepted", UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED, eMediaModify},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_ctx.setSipAppl(nullptr);
        m_ctx.setCallState(c.state, false);
        m_ctx.m_bits.m_blindTransfer = 1;
        // With this mark the accepted conference request has to reach the application; without it
        // the message would merely be traced and the call completed, as the test above shows.
        m_ctx.m_bits.m_largeConfCall = 1;
        auto mwci = mwciOf(c.type);
        std::vector<uint8_t> b = body(*mwci);
        // 1 reports that the answer was not delivered. The state and the transfer mark are then
        // compared with the values set before the call.
        EXPECT_EQ(run(UCE_MSGTYPE_MWC_INFO, b), 1);
        EXPECT_EQ(m_ctx.getCallState(), c.state);
        EXPECT_EQ(m_ctx.m_bits.m_blindTransfer, 1u);
    }
    // The marks and the application were changed on the shared call, and this class's TearDown
    // does not reset them, so they are put back here.
    m_ctx.m_bits.m_largeConfCall = 0;
    m_ctx.m_bits.m_blindTransfer = 0;
    m_ctx.setSipAppl(&m_appl);
}
