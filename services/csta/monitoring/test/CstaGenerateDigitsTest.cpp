// Digits generated into a connected call through the media server's
// conference: the digit string's hand-over, the established state's start
// and the digit-generation states' answers, driven inside a call of the
// engine (the media server's requests are taken off the call's queue and
// read; its answers are written by the tests).
#include "CstaInCallFixture.h"

#include "CstaGenDigits.h"
#include "CstaTraceFile.h"
#include "CstaTimers.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceMediaInfo.h"

namespace
{
struct sMsRequest
{
    int32_t type = -1;
    int32_t model = -1;
    int32_t index = -1;
    int32_t dtmfLeg = -1;
    std::string digits;
};

int32_t wordAt(const uint8_t* data, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

// Takes every media-server request off the call's queue (freeing a digit
// buffer as the media server does) and puts the other events back.
std::vector<sMsRequest> takeMsRequests(UceDistributor* d)
{
    std::vector<UceEvent*> events;
    UceEvent* ev = nullptr;
    while (d->event_stack().pop(ev))
        events.push_back(ev);
    std::vector<sMsRequest> out;
    for (UceEvent* e : events)
    {
        auto* call = dynamic_cast<UceCallEvent*>(e);
        if (!call || call->get_event_id() != EvUCEMediaSrvrReq || call->get_owner_model_id() != 58)
        {
            d->event_stack().push(e);
            continue;
        }
        const uint8_t* data = call->get_data();
        sMsRequest r;
        r.type = wordAt(data, CSTA_MS_REQ_TYPE_AT);
        r.model = wordAt(data, CSTA_MS_REQ_MODEL_AT);
        r.index = wordAt(data, CSTA_MS_REQ_INDEX_AT);
        if (r.type == CSTA_MS_REQ_PLAY_DTMF)
        {
            r.dtmfLeg = wordAt(data, CSTA_MS_DTMF_LEG_AT);
            char* digits = nullptr;
            std::memcpy(&digits, data + CSTA_MS_DTMF_DIGITS_AT, sizeof digits);
            if (digits)
                r.digits = digits;
            delete[] digits;
        }
        out.push_back(r);
        delete call;
    }
    return out;
}

// Drops whatever else the handlers raised (information for the partner).
void dropRaised(UceDistributor* d)
{
    UceEvent* ev = nullptr;
    while (d->event_stack().pop(ev))
        delete ev;
}

// Makes a GENERATEDIGITS of `digits` the current request of side `side`.
void currentGenerateDigits(const char* digits, uint32_t id, int32_t side)
{
    cCstaRequest req;
    sCommonContextId source{};
    source.contextName[0] = 0x77;
    source.contextType = UCE_CONTEXT_TYPE_CSTA;
    req.setsourceContext(source);
    sAliasName alias{};
    alias.set(CSTA_CTIGATE_ALIAS);
    req.setsourceAliasName(alias);
    req.setcallSide(side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID);
    req.setRequest(CSTA_REQ_GENERATEDIGITS);
    req.setRequestId(id);
    req.setGenDigits(digits);
    EXPECT_TRUE(cstaMakeCurrentRequest(req));
}

// The call's media-server state, made as the media server makes it (the
// call's deletion frees it).
cSvcMsContext& callMs()
{
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext->getMediaServerContext(ms) != 1 || !ms)
    {
        ms = new cSvcMsContext();
        UceRWcontext->setMediaServerContext(ms);
    }
    return *ms;
}

// A media-server answer as the event the state handlers get.
void msAnswer(UceCallEvent& ev, int32_t type, bool success, int32_t index = 0)
{
    ev.set_event_id(EvUCEMediaSrvrResp);
    uint8_t* data = ev.get_data();
    std::memcpy(data, &type, sizeof type);
    data[CSTA_MS_RSP_SUCCESS_AT] = success ? 1 : 0;
    std::memcpy(data + CSTA_MS_RSP_INDEX_AT, &index, sizeof index);
}

const cStateEventMachine& fsmOf(int32_t side) { return side == 0 ? CstaAFsm : CstaBFsm; }
}  // namespace

class CstaGenerateDigitsTest : public cCstaInCallFixture
{
};

// The string is validated, then handed to the media server in one play
// request towards the partner (a trailing '&' not played); the next
// hand-over finds the end and counts the whole string as played. A string
// without '&' keeps the conference. A 32-character string is played whole.
TEST_F(CstaGenerateDigitsTest, TheDigitStringIsHandedOverOnce)
{
    const std::string longest = "1234567890123456789012345678901#";
    ASSERT_EQ(longest.size(), 32u);
    struct sCase
    {
        std::string digits;
        bool valid;
        const char* played;  // null: no request
        bool keep;
    } cases[] = {
        {"123&", true, "123", false},      {"1234#*,9", true, "1234#*,9", true},
        {"&", true, nullptr, false},       {"", true, nullptr, false},
        {longest, true, longest.c_str(), true}, {"1&2", false, nullptr, false},
        {"12a", false, nullptr, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE("digits \"" + c.digits + "\"");
        inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            std::memset(side.m_genDigitSeq, 0, sizeof side.m_genDigitSeq);
            std::memcpy(side.m_genDigitSeq, c.digits.data(), c.digits.size());
            side.m_genDigitSeqIndex = 0;
            side.m_genDigitPlayedIndex = 0;
            ASSERT_EQ(CstaValidGenDigitsString(side.m_genDigitSeq), c.valid);
            if (!c.valid)
            {
                EXPECT_EQ(side.m_genDigitSeq[0], '\0') << "an invalid string is emptied";
                return;
            }
            EXPECT_EQ(CstaProcessGenDgtsString(d), c.played != nullptr);
            const auto requests = takeMsRequests(d);
            if (c.played)
            {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests[0].type, CSTA_MS_REQ_PLAY_DTMF);
                EXPECT_EQ(requests[0].model, CSTA_A_MODEL_ID);
                EXPECT_EQ(requests[0].dtmfLeg, 1) << "played towards the partner";
                EXPECT_EQ(requests[0].digits, c.played);
                EXPECT_EQ(side.m_genDigitPlayedIndex, 0);
                EXPECT_EQ(side.m_genDigitSeqIndex, static_cast<int32_t>(c.digits.size()));
                EXPECT_EQ(CstaGenDgtsMaintainMediaSvrConf(), c.keep);
                EXPECT_TRUE(CstaGenDgtsPartialDgtStrOutpulsed());
            }
            else
            {
                EXPECT_TRUE(requests.empty());
            }
            EXPECT_FALSE(CstaProcessGenDgtsString(d)) << "nothing left";
            EXPECT_TRUE(takeMsRequests(d).empty());
            EXPECT_EQ(side.m_genDigitPlayedIndex, static_cast<int32_t>(c.digits.size()));
            EXPECT_FALSE(CstaGenDgtsPartialDgtStrOutpulsed());
            CstaStopTimer();
            dropRaised(d);
        });
    }
}

// GENERATEDIGITS in Established: without a conference one is begun (state
// 17, no answer yet); with the call in a conference the digits are played at
// once and the request accepted (state 21); an empty string in a conference
// is finished at once.
TEST_F(CstaGenerateDigitsTest, EstablishedBeginsOrReusesTheConference)
{
    struct sCase
    {
        int32_t side;
        bool inConference;
        const char* digits;
        int32_t next;
        int32_t request;  // the media-server request raised, -1 none
        bool accepted;
    } cases[] = {
        {0, false, "12&", CSTA_GENDGTS_INIT_CONF, CSTA_MS_REQ_BEGIN_CONF, false},
        {1, false, "5", CSTA_GENDGTS_INIT_CONF, CSTA_MS_REQ_BEGIN_CONF, false},
        {0, true, "12&", CSTA_GENDGTS_TRANSMITTING, CSTA_MS_REQ_PLAY_DTMF, true},
        {0, true, "", CSTA_NO_STATE_CHANGE, -1, true},
    };
    uint32_t id = 6100;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.side) + (c.inConference ? " in conference " : " ") + c.digits);
        inSide(c.side, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
            callMs().setInConference(c.inConference);
            currentGenerateDigits(c.digits, ++id, c.side);
            pending(CSTA_REQ_GENERATEDIGITS, id);
            EXPECT_EQ(fsmOf(c.side).exe(CSTA_ESTABLISHED, EvUCECstaRequest, e, d), c.next);
            const auto requests = takeMsRequests(d);
            if (c.request < 0)
            {
                EXPECT_TRUE(requests.empty());
            }
            else
            {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests[0].type, c.request);
                EXPECT_EQ(requests[0].model, c.side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID);
            }
            CstaStopTimer();
            callMs().setInConference(false);
            dropRaised(d);
        });
        if (c.accepted)
            expectAccepted(2);
        else
            expectNoResponse();
        drain();
    }
}

// The answers of the set-up and playing states: a refused conference goes
// back to Established refused "generic"; a conference the call cannot use
// (no media-server state) is refused and released instead of waiting; the
// end of a string with '&' reports DIGITSGENERATED and releases, without it
// keeps the conference; a lone '&' in the kept conference is accepted and
// ends it; the end of the release's renegotiation returns to Established.
TEST_F(CstaGenerateDigitsTest, TheStatesAnswerTheMediaServer)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        const char* digits;  // the side's string, handed over already in 21
        int32_t answerType;  // -1: a GENERATEDIGITS "&" instead of an answer
        bool success;
        bool withMsContext;
        int32_t next;
        int32_t request;     // media-server request raised, -1 none
        const char* refusal; // null: accepted (cause 2) or no response
        bool accepted;
        bool generated;
    } cases[] = {
        {"conference refused", CSTA_GENDGTS_INIT_CONF, "12", CSTA_MS_RSP_BEGIN_CONF, false, true, CSTA_ESTABLISHED, -1,
         "generic", false, false},
        {"no media-server state", CSTA_GENDGTS_INIT_CONF, "12", CSTA_MS_RSP_BEGIN_CONF, true, false,
         CSTA_GENDGTS_WAIT_CONF_RLS, CSTA_MS_REQ_RELEASE, "generic", false, false},
        {"played, release", CSTA_GENDGTS_TRANSMITTING, "123&", CSTA_MS_RSP_PLAY_DTMF, true, true,
         CSTA_GENDGTS_WAIT_CONF_RLS, CSTA_MS_REQ_RELEASE, nullptr, false, true},
        {"played, keep", CSTA_GENDGTS_TRANSMITTING, "123", CSTA_MS_RSP_PLAY_DTMF, true, true, CSTA_GENDGTS_CONF_CONN, -1,
         nullptr, false, true},
        {"play failed", CSTA_GENDGTS_TRANSMITTING, "123", CSTA_MS_RSP_PLAY_DTMF, false, true,
         CSTA_GENDGTS_WAIT_CONF_RLS, CSTA_MS_REQ_RELEASE, nullptr, false, true},
        {"another answer", CSTA_GENDGTS_TRANSMITTING, "123", CSTA_MS_RSP_MODIFY_CONNECTION, true, true,
         CSTA_NO_STATE_CHANGE, -1, nullptr, false, false},
        {"lone & when kept", CSTA_GENDGTS_CONF_CONN, "123", -1, true, true, CSTA_GENDGTS_WAIT_CONF_RLS,
         CSTA_MS_REQ_RELEASE, nullptr, true, true},
    };
    uint32_t id = 6200;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            if (c.withMsContext)
            {
                callMs().setLegSdp(0, *UceRWcontext->getSdpNegotiator(1));
            }
            else
            {
                cSvcMsContext* ms = nullptr;
                if (UceRWcontext->getMediaServerContext(ms) == 1)
                    svcUtility::freeSvcMsCtx(ms);
                UceRWcontext->setMediaServerContext(nullptr);
            }
            std::memset(side.m_genDigitSeq, 0, sizeof side.m_genDigitSeq);
            std::strcpy(side.m_genDigitSeq, c.digits);
            side.m_genDigitSeqIndex = c.state == CSTA_GENDGTS_TRANSMITTING ? static_cast<int32_t>(std::strlen(c.digits)) : 0;
            side.m_genDigitPlayedIndex = 0;
            side.m_currentState = c.state;
            pending(CSTA_REQ_GENERATEDIGITS, ++id);
            int32_t next = 0;
            if (c.answerType < 0)
            {
                currentGenerateDigits("&", id, 0);
                next = CstaAFsm.exe(c.state, EvUCECstaRequest, e, d);
            }
            else
            {
                UceEventHandle<UceCallEvent> answer;
                msAnswer(*answer.get(), c.answerType, c.success);
                next = CstaAFsm.exe(c.state, EvUCEMediaSrvrResp, answer.get(), d);
            }
            EXPECT_EQ(next, c.next);
            const auto requests = takeMsRequests(d);
            if (c.request < 0)
            {
                EXPECT_TRUE(requests.empty());
            }
            else
            {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests[0].type, c.request);
                if (c.request == CSTA_MS_REQ_RELEASE)
                {
                    EXPECT_EQ(requests[0].index, CSTA_MS_RELEASE_INDEX);
                }
            }
            CstaStopTimer();
            callMs().setInConference(false);
            dropRaised(d);
        });
        if (c.refusal)
            expectRefused(c.refusal, CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_GENERATEDIGITS);
        else if (c.accepted)
            expectAccepted(2);
        if (c.generated)
            expectEvents({{CSTA_EVENT_DIGITSGENERATED, 2, CSTA_STATE_CONNECTED}});
        else
            expectEvents({});
        drain();
    }
}

// A release while digits are played reports what was handed over before and
// releases the conference; Receiving (the partner's conference) releases
// nothing; the A side marks a release from B.
TEST_F(CstaGenerateDigitsTest, AReleaseEndsTheConference)
{
    struct sCase
    {
        int32_t state;
        int32_t eventId;
        bool release;
        bool generated;
        bool releaseB;
    } cases[] = {
        {CSTA_GENDGTS_TRANSMITTING, EvUCEReleaseA, true, true, false},
        {CSTA_GENDGTS_CONF_CONN, EvUCEReleaseReqB, true, false, true},
        {CSTA_GENDGTS_RECEIVING, EvUCEReleaseReqB, false, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.eventId));
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            std::strcpy(side.m_genDigitSeq, "123");
            side.m_genDigitSeqIndex = 3;
            side.m_genDigitPlayedIndex = c.state == CSTA_GENDGTS_TRANSMITTING ? 0 : 3;
            side.m_currentState = c.state;
            side.m_currentEvent = c.eventId;
            side.m_flags &= ~CSTA_RELEASEB;
            EXPECT_EQ(CstaGenDgtsHandleRelease(e, d), CSTA_RELEASING);
            const auto requests = takeMsRequests(d);
            ASSERT_EQ(requests.size(), c.release ? 1u : 0u);
            if (c.release)
            {
                EXPECT_EQ(requests[0].type, CSTA_MS_REQ_RELEASE);
            }
            EXPECT_EQ((side.m_flags & CSTA_RELEASEB) != 0, c.releaseB);
            side.m_flags &= ~CSTA_RELEASEB;
            dropRaised(d);
        });
        if (c.generated)
            expectEvents({{CSTA_EVENT_DIGITSGENERATED, 2, CSTA_STATE_CONNECTED}});
        else
            expectEvents({});
    }
}

// The conference is up: each party gets a MEDIAINFO request (with the media
// server's SDP, through its own half call), the side pre-processes the
// parties' answers and waits for the first.
TEST_F(CstaGenerateDigitsTest, TheConferenceMovesBothPartiesMedia)
{
    inSide(0, CSTA_GENDGTS_INIT_CONF, [&](UceEvent*, UceDistributor* d) {
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        cSvcMsContext& ms = callMs();
        ms.setInConference(true);
        // The SDP the conference offers each leg.
        cSdpNegotiator offer;
        offer.clear();
        offer.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                        "m=audio 40000 RTP/AVP 0\r\n");
        ms.setLegSdp(0, offer);
        ms.setLegSdp(1, offer);
        UceRWcontext->clearStatusIndication(0x1000000000ull | 0x800000000ull);
        side.m_currentState = CSTA_GENDGTS_INIT_CONF;
        UceEventHandle<UceCallEvent> answer;
        msAnswer(*answer.get(), CSTA_MS_RSP_RELEASE, true, CSTA_MS_RELEASE_INDEX);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_INIT_CONF, EvUCEMediaSrvrResp, answer.get(), d), CSTA_NO_STATE_CHANGE)
            << "the answer to a release is not this state's";
        msAnswer(*answer.get(), CSTA_MS_RSP_BEGIN_CONF, true);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_INIT_CONF, EvUCEMediaSrvrResp, answer.get(), d),
                  CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF);
        EXPECT_TRUE(UceRWcontext->checkStatusIndication(0x1000000000ull)) << "the incoming half call takes leg 0";
        EXPECT_TRUE(UceRWcontext->checkStatusIndication(0x800000000ull)) << "the outgoing half call takes leg 1";
        std::vector<std::pair<int32_t, int32_t>> mediaInfos;  // event, owner
        UceEvent* ev = nullptr;
        std::vector<UceEvent*> kept;
        while (d->event_stack().pop(ev))
        {
            auto* call = dynamic_cast<UceCallEvent*>(ev);
            if (call && (call->get_event_id() == EvUCEMediaInfoA || call->get_event_id() == EvUCEMediaInfoB))
            {
                int32_t action = -1;
                std::memcpy(&action, call->get_data() + offsetof(cUceMediaInfo, m_action) - 72, sizeof action);
                EXPECT_EQ(action, eActionRequest);
                mediaInfos.emplace_back(call->get_event_id(), call->get_owner_model_id());
            }
            delete ev;
        }
        std::sort(mediaInfos.begin(), mediaInfos.end());
        const std::vector<std::pair<int32_t, int32_t>> want = {{EvUCEMediaInfoA, 2}, {EvUCEMediaInfoB, 1}};
        EXPECT_EQ(mediaInfos, want);
        CstaReleaseMediaSvr(0, d);  // ends the pre-processing again
        CstaStopTimer();
        ms.setInConference(false);
        UceRWcontext->clearStatusIndication(0x1000000000ull | 0x800000000ull);
        dropRaised(d);
    });
    expectNoResponse();
}

// The parties' MEDIAINFO answers as the other party's half call is about to
// pass them on: an acknowledgement is consumed and carried to the media
// server (modify connection of the answering leg); one seen at its own half
// call or of another action is left alone; a refusal fails the request.
TEST_F(CstaGenerateDigitsTest, TheMediaInfoAnswersModifyTheConference)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        uceModelID_t owner;
        int32_t eventId;
        int32_t action;
        int32_t next;
        int32_t request;  // media-server request, -1 none
        int32_t leg;
        bool consumed;
        bool refused;
    } cases[] = {
        {"A acknowledges", CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF, 2, EvUCEMediaInfoA, eActionAck,
         CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, CSTA_MS_REQ_MODIFY_CONNECTION, 0, true, false},
        {"B acknowledges", CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF, 1, EvUCEMediaInfoB, eActionAck,
         CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, CSTA_MS_REQ_MODIFY_CONNECTION, 1, true, false},
        {"second acknowledges", CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, 1, EvUCEMediaInfoB, eActionAck,
         CSTA_NO_STATE_CHANGE, CSTA_MS_REQ_MODIFY_CONNECTION, 1, true, false},
        {"A at its own half call", CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF, 1, EvUCEMediaInfoA, eActionAck,
         CSTA_NO_STATE_CHANGE, -1, -1, false, false},
        {"a request", CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF, 2, EvUCEMediaInfoA, eActionRequest, CSTA_NO_STATE_CHANGE,
         -1, -1, false, false},
        {"refused", CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, 2, EvUCEMediaInfoA, eActionNack, CSTA_GENDGTS_WAIT_CONF_RLS,
         CSTA_MS_REQ_RELEASE, -1, true, true},
    };
    uint32_t id = 6300;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        asOwner(
            0, c.state, c.owner, c.eventId,
            [&](UceEvent*, UceDistributor*) {
                g_pCstaSvcCtx->m_flags &= ~CSTA_CONSUME;
                pending(CSTA_REQ_GENERATEDIGITS, ++id);
            },
            [&](UceEvent* e, UceDistributor* d) {
                sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                side.m_flags &= ~CSTA_CONSUME;
                pending(CSTA_REQ_GENERATEDIGITS, id);
                EXPECT_EQ(CstaAFsm.exe(c.state, c.eventId, e, d), c.next);
                EXPECT_EQ((side.m_flags & CSTA_CONSUME) != 0, c.consumed);
                side.m_flags &= ~CSTA_CONSUME;
                const auto requests = takeMsRequests(d);
                ASSERT_EQ(requests.size(), c.request < 0 ? 0u : 1u);
                if (c.request >= 0)
                {
                    EXPECT_EQ(requests[0].type, c.request);
                }
                CstaStopTimer();
                dropRaised(d);
            },
            [&](UceCallEvent& ev) {
                std::memcpy(ev.get_data() + offsetof(cUceMediaInfo, m_action) - 72, &c.action, sizeof c.action);
            });
        if (c.refused)
            expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_GENERATEDIGITS);
        else
            expectNoResponse();
        drain();
    }
}

// Both modify-connection answers are needed: the first is counted, the
// second plays the digits and accepts the request (one play request, the
// count cleared); a failed answer refuses the request and releases.
TEST_F(CstaGenerateDigitsTest, TheSecondModifyAnswerPlaysTheDigits)
{
    uint32_t id = 6400;
    inSide(0, CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, [&](UceEvent*, UceDistributor* d) {
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        std::memset(side.m_genDigitSeq, 0, sizeof side.m_genDigitSeq);
        std::strcpy(side.m_genDigitSeq, "42#");
        side.m_genDigitSeqIndex = 0;
        side.m_genDigitPlayedIndex = 0;
        side.m_flags2 &= ~CSTA2_WAIT_SECOND_MS_RESPONSE;
        pending(CSTA_REQ_GENERATEDIGITS, ++id);
        UceEventHandle<UceCallEvent> answer;
        msAnswer(*answer.get(), CSTA_MS_RSP_MODIFY_CONNECTION, true);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, EvUCEMediaSrvrResp, answer.get(), d),
                  CSTA_NO_STATE_CHANGE);
        EXPECT_NE(side.m_flags2 & CSTA2_WAIT_SECOND_MS_RESPONSE, 0u);
        EXPECT_TRUE(takeMsRequests(d).empty());
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, EvUCEMediaSrvrResp, answer.get(), d),
                  CSTA_GENDGTS_TRANSMITTING);
        EXPECT_EQ(side.m_flags2 & CSTA2_WAIT_SECOND_MS_RESPONSE, 0u);
        const auto requests = takeMsRequests(d);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].type, CSTA_MS_REQ_PLAY_DTMF);
        EXPECT_EQ(requests[0].digits, "42#");
        CstaStopTimer();
        dropRaised(d);
    });
    expectAccepted(2);
    inSide(0, CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, [&](UceEvent*, UceDistributor* d) {
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        side.m_flags2 |= CSTA2_WAIT_SECOND_MS_RESPONSE;
        pending(CSTA_REQ_GENERATEDIGITS, ++id);
        UceEventHandle<UceCallEvent> answer;
        msAnswer(*answer.get(), CSTA_MS_RSP_MODIFY_CONNECTION, false);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF, EvUCEMediaSrvrResp, answer.get(), d),
                  CSTA_GENDGTS_WAIT_CONF_RLS);
        EXPECT_EQ(side.m_flags2 & CSTA2_WAIT_SECOND_MS_RESPONSE, 0u);
        const auto requests = takeMsRequests(d);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].type, CSTA_MS_REQ_RELEASE);
        dropRaised(d);
    });
    expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_GENERATEDIGITS);
}

// While the conference is released a new request waits without an answer;
// the end of the media renegotiation begins a new conference for it, or
// returns to Established when nothing waits. The partner side leaves
// Receiving when the conference is over.
TEST_F(CstaGenerateDigitsTest, DigitsAskedDuringTheReleaseWaitForTheRenegotiation)
{
    auto finished = [](UceCallEvent& ev) {
        std::memset(ev.get_data(), 0, sizeof(sCstaInfoData));
        const int32_t type = CSTAINFO_TYPE_MEDIA_RENEGOTIATION;
        const int32_t stage = 1;
        std::memcpy(ev.get_data(), &type, sizeof type);
        std::memcpy(ev.get_data() + 8, &stage, sizeof stage);
    };
    uint32_t id = 6500;
    inSide(0, CSTA_GENDGTS_WAIT_CONF_RLS, [&](UceEvent* e, UceDistributor* d) {
        sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
        currentGenerateDigits("77", ++id, 0);
        pending(CSTA_REQ_GENERATEDIGITS, id);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_CONF_RLS, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_STREQ(side.m_genDigitSeq, "77");
        UceEventHandle<UceCallEvent> info;
        finished(*info.get());
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_CONF_RLS, EvUCECstaInfo, info.get(), d), CSTA_GENDGTS_INIT_CONF);
        const auto requests = takeMsRequests(d);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].type, CSTA_MS_REQ_BEGIN_CONF);
        CstaStopTimer();
        dropRaised(d);
    });
    expectNoResponse();
    inSide(0, CSTA_GENDGTS_WAIT_CONF_RLS, [&](UceEvent*, UceDistributor* d) {
        g_pCstaSvcCtx->m_request = CSTA_REQ_INIT;
        UceEventHandle<UceCallEvent> info;
        finished(*info.get());
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_CONF_RLS, EvUCECstaInfo, info.get(), d), CSTA_ESTABLISHED);
        EXPECT_TRUE(takeMsRequests(d).empty());
        dropRaised(d);
    });
    inSide(1, CSTA_GENDGTS_RECEIVING, [&](UceEvent*, UceDistributor* d) {
        UceEventHandle<UceCallEvent> info;
        std::memset(info->get_data(), 0, sizeof(sCstaInfoData));
        const int32_t type = CSTAINFO_TYPE_GEN_DIGITS;
        std::memcpy(info->get_data(), &type, sizeof type);
        EXPECT_EQ(CstaBFsm.exe(CSTA_GENDGTS_RECEIVING, EvUCECstaInfo, info.get(), d), CSTA_ESTABLISHED);
        EXPECT_TRUE(takeMsRequests(d).empty()) << "the partner holds no conference";
        dropRaised(d);
    });
    // Other requests are refused in every digit-generation state.
    inSide(0, CSTA_GENDGTS_TRANSMITTING, [&](UceEvent* e, UceDistributor* d) {
        current(CSTA_REQ_HOLDCALL, ++id);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_TRANSMITTING, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        dropRaised(d);
    });
    expectRefused("privilegeViolationSpecifiedDevice", CSTA_RESULT_OPERATION_ERRORS, CSTA_REQ_HOLDCALL);
}

// A media-server request that cannot be raised is not left to the
// supervision timer: the operations report it, and Established refuses the
// request at once and stays.
TEST_F(CstaGenerateDigitsTest, ARequestTheMediaServerNeverGetsIsRefused)
{
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent*, UceDistributor* d) {
        EXPECT_FALSE(CstaEstablishMediaSvrConf(0, nullptr));
        EXPECT_EQ(VytTmTimerNumber(g_pCstaSvcCtx->m_timerId), 0u) << "no supervision left running";
        EXPECT_FALSE(CstaMediaSvrPlayDtmf("12", 1, nullptr));
        EXPECT_TRUE(CstaEstablishMediaSvrConf(0, d));
        CstaStopTimer();
        dropRaised(d);
    });
}

// The flow lines of the media-server operations carry the state and the
// call's context only, as every information line of the plug-in does.
TEST_F(CstaGenerateDigitsTest, TheMediaServerFlowLinesCarryNoSourcePosition)
{
    std::string text;
    inSide(0, CSTA_ESTABLISHED, [&](UceEvent* e, UceDistributor* d) {
        const cCstaTraceFile trace("cstagendigitstrace");
        EXPECT_TRUE(CstaEstablishMediaSvrConf(0, d));
        CstaWaitMediaInfMediaSvrModCon(e, d);
        EXPECT_TRUE(CstaMediaSvrPlayDtmf("12", 1, d));
        CstaGenDgtsSendInfo(1, true, false, d);
        CstaReleaseMediaSvr(0, d);
        CstaStopTimer();
        takeMsRequests(d);
        dropRaised(d);
        text = trace.since();
    });
    for (const char* line : {
             ") CstaEstablishMediaSvrConf: A-party connectionMode = ",
             ") CstaWaitMediaInfMediaSvrConf: Generating MediaSvr request to Modify Connection.\n",
             ") CstaMediaSvrPlayDtmf: Send MediaSvr request for DTMF with string=12.\n",
             ") CstaGenDgtsSendInfo: Send CSTAInfo to destSide=1 with confActive=1.\n",
             ") CstaReleaseMediaSvr: Generating MediaSvr request for release.\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A lone "&" asked while the conference was released: once the
// renegotiation ends with the call still in a conference, nothing is played,
// the request is accepted, DIGITSGENERATED reported and the conference
// released, instead of Transmitting waiting for nothing.
TEST_F(CstaGenerateDigitsTest, ALoneAmpersandLeftPendingIsFinished)
{
    uint32_t id = 6600;
    inSide(0, CSTA_GENDGTS_WAIT_CONF_RLS, [&](UceEvent* e, UceDistributor* d) {
        callMs().setInConference(true);
        currentGenerateDigits("&", ++id, 0);
        pending(CSTA_REQ_GENERATEDIGITS, id);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_CONF_RLS, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        UceEventHandle<UceCallEvent> info;
        std::memset(info->get_data(), 0, sizeof(sCstaInfoData));
        const int32_t type = CSTAINFO_TYPE_MEDIA_RENEGOTIATION;
        const int32_t stage = 1;
        std::memcpy(info->get_data(), &type, sizeof type);
        std::memcpy(info->get_data() + 8, &stage, sizeof stage);
        EXPECT_EQ(CstaAFsm.exe(CSTA_GENDGTS_WAIT_CONF_RLS, EvUCECstaInfo, info.get(), d), CSTA_GENDGTS_WAIT_CONF_RLS);
        const auto requests = takeMsRequests(d);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].type, CSTA_MS_REQ_RELEASE);
        callMs().setInConference(false);
        dropRaised(d);
    });
    expectAccepted(2);
    expectEvents({{CSTA_EVENT_DIGITSGENERATED, 2, CSTA_STATE_CONNECTED}});
}
