// Digits generated into a connected call through the media server's
// conference: the digit string's hand-over, the established state's start
// and the digit-generation states' answers, driven inside a call of the
// engine (the media server's requests are taken off the call's queue and
// read; its answers are written by the tests).
#include "CstaInCallFixture.h"

#include "CstaGenDigits.h"
#include "SvcServicesContext.h"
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
    VArray bytes(1);
    req.Flatten(bytes);
    static std::vector<uint8_t> message;
    message.assign(bytes.GetBaseAddr(), bytes.GetBaseAddr() + bytes.UsedBufferSize());
    cUceBaseMsg* saved = UceCurrentMsg;
    const uint32_t savedLength = UceCurrentMsglen;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(message.data());
    UceCurrentMsglen = bytes.UsedBufferSize();
    EXPECT_TRUE(CstaReadCurrentRequest());
    UceCurrentMsg = saved;
    UceCurrentMsglen = savedLength;
}

// The call's media-server state (in its services context).
cSvcMsContext& callMs()
{
    cServicesContext* services = nullptr;
    EXPECT_EQ(UceRWcontext->getServicesContext(services), 0);
    UceRWcontext->setMediaServerContext(&services->msContext());
    return services->msContext();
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
                EXPECT_TRUE(requests.empty());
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
                EXPECT_TRUE(requests.empty());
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
            cServicesContext* services = nullptr;
            ASSERT_EQ(UceRWcontext->getServicesContext(services), 0);
            if (c.withMsContext)
                callMs().setLegSdp(0, *UceRWcontext->getSdpNegotiator(1));
            else
                UceRWcontext->setMediaServerContext(nullptr);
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
                EXPECT_TRUE(requests.empty());
            else
            {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(requests[0].type, c.request);
                if (c.request == CSTA_MS_REQ_RELEASE)
                    EXPECT_EQ(requests[0].index, CSTA_MS_RELEASE_INDEX);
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
                EXPECT_EQ(requests[0].type, CSTA_MS_REQ_RELEASE);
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
