// RELEASE and RELEASEACK built from the SIP message that ends a call: cause,
// release reasons, CCBS, Max-Forwards, reroute after a number look-up, and
// what the acknowledgement carries back.
#include "UceAddrCompl.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipRPriority.h"
#include "sipPrecedenceSettings.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
struct sRelCase
{
    const char* name;
    int code;
    const char* phrase;
    const char* extra;
    bool passReason;
    int cause;
    int releaseReason;  // 0: none written
};

class UceReleaseTest : public ::testing::Test
{
protected:
    std::unique_ptr<cUceRelease> form(cSip* msg, int code)
    {
        auto rel = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormUceRelMsg(msg, *rel, code, 2, nullptr, 0, 0, 16, nullptr);
        return rel;
    }
    cSipContext m_ctx;
};
}  // namespace

TEST_F(UceReleaseTest, CauseAndReleaseReasonFromTheResponse)
{
    const sRelCase cases[] = {
        {"busy", 486, "Busy Here", "", false, 17, 0},
        {"decline", 603, "Decline", "", false, 21, 5},
        {"decline, other Q.850 cause", 603, "Decline", "Reason: Q.850;cause=17\r\n", true, 17, 0},
        {"do not disturb", 480, "do not disturb", "", false, 18, 37},
        {"unavailable", 480, "Temporarily Unavailable", "", false, 18, 0},
    };
    for (const sRelCase& c : cases)
    {
        m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = c.passReason ? 1 : 0;
        auto msg = uceResponse(c.code, c.phrase, c.extra);
        auto rel = form(msg.get(), c.code);
        EXPECT_EQ(rel->m_causeValue, c.cause) << c.name;
        EXPECT_EQ(rel->m_sipResponseCode, c.code) << c.name;
        EXPECT_EQ(rel->m_location, 2) << c.name;
        EXPECT_EQ(rel->m_smType, 1) << c.name;
        EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE)) << c.name;
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON), c.releaseReason != 0) << c.name;
        if (c.releaseReason != 0)
        {
            EXPECT_EQ(rel->m_internalReleaseReason, c.releaseReason) << c.name;
        }
    }
}

TEST_F(UceReleaseTest, CcbsFlag)
{
    auto with = uceResponse(486, "Busy Here", "Allow-Events: talk\r\nAllow-Events: CCBS\r\n");
    auto without = uceResponse(486, "Busy Here", "Allow-Events: talk\r\n");
    auto none = uceResponse(486, "Busy Here", "");
    EXPECT_EQ(form(none.get(), 486)->m_ccbsFlag, 1);  // a subscriber of this switch
    m_ctx.m_bits.m_wibSubscriber = 0;
    EXPECT_EQ(form(with.get(), 486)->m_ccbsFlag, 1);
    EXPECT_EQ(form(without.get(), 486)->m_ccbsFlag, 2);
    EXPECT_EQ(form(none.get(), 486)->m_ccbsFlag, 2);
    m_ctx.setApplKind(SIP_APPL_QSIG);
    auto rel = form(none.get(), 486);
    EXPECT_EQ(rel->m_ccbsFlag, 1);
    EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT2_CCBS));
}

// The busy far end that offers call completion on busy: the RELEASE made
// from its answer offers the same to the caller in the Allow-Events of the
// calling leg's final answer; a far end that does not offer it gets none.
TEST_F(UceReleaseTest, TheCcbsOfferOfABusyAnswerReachesTheCallersAllowEvents)
{
    m_ctx.m_bits.m_wibSubscriber = 0;
    const struct
    {
        const char* name;
        const char* extra;
        const char* allowEvents;
    } cases[] = {
        {"offered", "Allow-Events: CCBS\r\n", "Allow-Events: CCBS\r\n"},
        {"not offered", "Allow-Events: talk\r\n", ""},
    };
    for (const auto& c : cases)
    {
        auto busy = uceResponse(486, "Busy Here", c.extra);
        auto rel = form(busy.get(), 486);
        std::string text;
        cSipBaseCallpAppl::sipConstructAllowEventsHeader(text, reinterpret_cast<const cUceBaseMsg*>(rel.get()),
                                                         &m_ctx);
        EXPECT_EQ(text, c.allowEvents) << c.name;
    }
}

TEST_F(UceReleaseTest, MaxForwardsOfANormalClearing)
{
    auto bye69 = uceRequest("BYE", "", "69");
    auto rel = form(bye69.get(), 16);
    int32_t hops = 0;
    uint16_t len = sizeof hops;
    ASSERT_EQ(rel->m_pduInfo.readData(&hops, len, cUcePduInfo::PDU_MAX_FORWARDS), PDU_OK);
    EXPECT_EQ(hops, 69);
    EXPECT_EQ(rel->m_pduLength, rel->m_pduInfo.length());

    auto bye0 = uceRequest("BYE", "", "0");
    EXPECT_FALSE(form(bye0.get(), 16)->m_pduInfo.hasDataType(cUcePduInfo::PDU_MAX_FORWARDS));
    auto busy = uceResponse(486, "Busy Here", "");
    EXPECT_FALSE(form(busy.get(), 486)->m_pduInfo.hasDataType(cUcePduInfo::PDU_MAX_FORWARDS));
}

TEST_F(UceReleaseTest, UnknownHeadersAndSessionTimerReason)
{
    auto bye = uceRequest("BYE", "X-Unknown-One: a\r\n");
    auto rel = std::make_unique<cUceRelease>(false);
    m_ctx.sipFormUceRelMsg(bye.get(), *rel, 16, 2, nullptr, 0, 5, 45, nullptr);
    std::string text;
    ASSERT_EQ(rel->m_pduInfo.readData(text, cUcePduInfo::PDU_HEADER_TRANSPARENCY), PDU_OK);
    EXPECT_EQ(text, "X-Unknown-One: a\r\n");
    EXPECT_EQ(rel->m_internalReleaseReason, 45);
    EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL));
    // An internal reason other than the session-timer ones is not written.
    auto other = std::make_unique<cUceRelease>(false);
    m_ctx.sipFormUceRelMsg(nullptr, *other, 0, 2, nullptr, 0, 4, 16, nullptr);
    EXPECT_FALSE(hasParam(*other, UCE_MSGPARAM_RELEASE_REASON));
    EXPECT_FALSE(hasParam(*other, UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL));
}

// The call's JSON data goes with the release only over a dialog whose
// contact takes JSON data: the dialog given, else the application's.
TEST_F(UceReleaseTest, JsonDataOnlyOverADialogThatTakesIt)
{
    struct
    {
        const char* name;
        bool givenDialog;
        bool givenTakesJson;
        bool applDialogTakesJson;
        bool qsig;
        bool carried;
    } const cases[] = {
        {"given dialog takes it", true, true, false, false, true},
        {"given dialog does not, the application's does", true, false, true, false, false},
        {"no dialog given, the application's takes it", false, false, true, false, true},
        {"no dialog takes it", false, false, false, false, false},
        {"QSIG call", true, true, true, true, false},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.setJSONInCtxOptInfo("{\"incident\":7}");
        ctx.setApplKind(c.qsig ? SIP_APPL_QSIG : SIP_APPL_BASIC_CALL);
        cSipDialogBase given;
        given.setFlag(DLG_MORVEL_SUPPORT, c.givenTakesJson);
        cSipDialogBase applDialog;
        applDialog.setFlag(DLG_MORVEL_SUPPORT, c.applDialogTakesJson);
        ctx.setApplicationDialog(&applDialog);
        auto bye = uceRequest("BYE", "");
        auto rel = std::make_unique<cUceRelease>(false);
        ctx.sipFormUceRelMsg(bye.get(), *rel, 0, 2, nullptr, 0, 0, 16, c.givenDialog ? &given : nullptr);
        std::string json;
        rel->m_pduInfo.readData(json, cUcePduInfo::eTLV_JSON_OBJECT);
        EXPECT_EQ(json, c.carried ? "{\"incident\":7}" : "") << c.name;
        EXPECT_EQ(rel->m_pduLength, rel->m_pduInfo.length()) << c.name;
        ctx.setApplicationDialog(nullptr);
    }
}

TEST_F(UceReleaseTest, ReleaseWhileWaitingForNumberLookUpAsksForReroute)
{
    m_ctx.setCallState(sipState(eCalling, eDlpBlocked), false);
    auto msg = uceResponse(404, "Not Found", "Allow-Events: CCBS\r\n");
    auto rel = form(msg.get(), 404);
    EXPECT_EQ(rel->m_internalReleaseReason, 7);
    EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
    EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE));
    EXPECT_EQ(rel->m_pduInfo.itemCount(), 0u);
    EXPECT_EQ(rel->m_ccbsFlag, 0);  // the reroute release ends before the CCBS step
}

TEST_F(UceReleaseTest, ReleaseAckCarriesHeadersOnlyForAckAnd200)
{
    struct
    {
        int reason;
        const char* extra;
        int result;
        bool carried;
    } const cases[] = {
        {57, "X-A: 1\r\n", 0, true},
        {68, "X-A: 1\r\n", 0, true},
        {56, "X-A: 1\r\n", 0, false},
        {57, "", 0, false},
        {176, "X-A: 1\r\n", 1, false},
        {-1, "X-A: 1\r\n", 1, false},
    };
    for (const auto& c : cases)
    {
        auto ack = std::make_unique<cUceReleaseAck>();
        EXPECT_EQ(m_ctx.sipFormReleaseAck(static_cast<eSipMsgId>(c.reason), *ack, c.extra, nullptr), c.result)
            << c.reason;
        std::string text;
        const bool carried = ack->m_pduLength != 0 &&
                             ack->m_pduInfo.readData(text, cUcePduInfo::PDU_HEADER_TRANSPARENCY) == PDU_OK;
        EXPECT_EQ(carried, c.carried) << c.reason;
        if (c.carried)
        {
            EXPECT_EQ(text, c.extra);
        }
        EXPECT_EQ(ack->m_smType, 1);
    }
}

// The priorities a message accepts, as the engine messages carry them: bit
// n for engine level n (0 routine, 2 .. 9); entries of a network domain or
// precedence domain not accepted, or of a priority not configured, are
// dropped (an accepted domain must occur in the entry's, the precedence
// domain is told by its first character, the priority must hold a
// configured value); without any, a subscriber's call gets the configured
// values of the own domain, an AS-SIP trunk's or an untyped call's none.
TEST(UceAcceptedPriorities, FromTheMessageOrTheConfiguration)
{
    // Accepted network domains: uc (the own one), dsn, ets, wps, q, q1 to
    // q8, and five of 15 characters.
    const siptest::cPrecedenceSettings settings(
        {"0", "2", "4", "6", "8", "9"},
        {"uc", "dsn", "ets", "wps", "q", "q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "qqqqqqqqqqqqqq1",
         "qqqqqqqqqqqqqq2", "qqqqqqqqqqqqqq3", "qqqqqqqqqqqqqq4", "qqqqqqqqqqqqqq5"});
    const char* const configured = "uc.0 uc.2 uc.4 uc.6 uc.8 uc.9";
    struct sCase
    {
        const char* name;
        const char* header;  // empty: no Accept-Resource-Priority
        int32_t uaType;
        const char* stored;
    } const cases[] = {
        {"flash and routine, in their order", "Accept-Resource-Priority: uc-000000.6, uc-000000.0\r\n", 2,
         "uc.6 uc.0"},
        {"foreign, partial and unknown ones dropped",
         "Accept-Resource-Priority: xyz-000000.4, u-000000.4, uc-1.4, uc-000000.5, uc-000000.8\r\n", 2, "uc.8"},
        {"a precedence domain of the configured first character, a priority holding an accepted one",
         "Accept-Resource-Priority: uc-0.4, uc-000000.44\r\n", 2, "uc.4 uc.4"},
        {"each entry in its own network domain",
         "Accept-Resource-Priority: dsn-000000.2, uc-000000.4, dsn-000000.0\r\n", 2, "dsn.2 uc.4 dsn.0"},
        {"a fifth network domain kept",
         "Accept-Resource-Priority: uc-000000.2, dsn-000000.2, ets-000000.2, wps-000000.2, q-000000.2, "
         "uc-000000.4\r\n",
         2, "uc.2 dsn.2 ets.2 wps.2 q.2 uc.4"},
        {"twelve entries, each in a network domain of its own",
         "Accept-Resource-Priority: uc-000000.2, dsn-000000.2, ets-000000.2, wps-000000.2, q-000000.2, "
         "q1-000000.2, q2-000000.2, q3-000000.2, q4-000000.2, q5-000000.2, q6-000000.2, q7-000000.4, "
         "q8-000000.2\r\n",
         2, "uc.2 dsn.2 ets.2 wps.2 q.2 q1.2 q2.2 q3.2 q4.2 q5.2 q6.2 q7.4"},
        {"domains of 15 characters: a fifth does not fit beside four, a short one does",
         "Accept-Resource-Priority: qqqqqqqqqqqqqq1-000000.2, qqqqqqqqqqqqqq2-000000.2, "
         "qqqqqqqqqqqqqq3-000000.2, qqqqqqqqqqqqqq4-000000.2, qqqqqqqqqqqqqq5-000000.2, "
         "qqqqqqqqqqqqqq1-000000.4, uc-000000.0\r\n",
         2, "qqqqqqqqqqqqqq1.2 qqqqqqqqqqqqqq2.2 qqqqqqqqqqqqqq3.2 qqqqqqqqqqqqqq4.2 qqqqqqqqqqqqqq1.4 uc.0"},
        {"twelve of fourteen",
         "Accept-Resource-Priority: uc-000000.0, uc-000000.2, uc-000000.4, uc-000000.6, uc-000000.8, uc-000000.9, "
         "dsn-000000.0, dsn-000000.2, dsn-000000.4, dsn-000000.6, dsn-000000.8, dsn-000000.9, ets-000000.0, "
         "ets-000000.2\r\n",
         2, "uc.0 uc.2 uc.4 uc.6 uc.8 uc.9 dsn.0 dsn.2 dsn.4 dsn.6 dsn.8 dsn.9"},
        {"no dash: dropped", "Accept-Resource-Priority: uc.4, uc-000000.2\r\n", 2, "uc.2"},
        {"nothing usable, subscriber: configured", "Accept-Resource-Priority: xyz-000000.4\r\n", 2, configured},
        {"no header, AEI subscriber: configured", "", 1, configured},
        {"no header, PEI subscriber: configured", "", 2, configured},
        {"no header, AS-SIP trunk: none", "", 3, ""},
        {"no header, no UA type: none", "", 0, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto msg = uceResponse(417, "Unknown Resource-Priority", c.header);
        cRPriority rp{};
        rp.m_uaType = c.uaType;
        sAcceptedPnPData data;
        std::memset(&data, 0x5a, sizeof data);
        cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&rp, msg.get(), data);
        EXPECT_EQ(siptest::acceptedText(data), c.stored);
    }
    sAcceptedPnPData none{};
    cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(nullptr, nullptr, none);
    EXPECT_EQ(none.m_count, 0);
}

// With precedence on, the far end's precedence Reason (RFC 4411) or
// bandwidth Warning gives the RELEASE its release reason, the Reason's
// other parameters its reason text; other protocols, causes and warnings,
// or precedence off, give none.
TEST_F(UceReleaseTest, PrecedenceReasonOfTheFarEnd)
{
    const bool saved = sipCmnControl.m_mllpFeature;
    for (const sPrecedenceReasonCase& c : kPrecedenceReasonCases)
    {
        SCOPED_TRACE(c.headers);
        sipCmnControl.m_mllpFeature = c.mlpp;
        auto busy = uceResponse(486, "Busy Here", c.headers);
        auto rel = form(busy.get(), 486);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON), c.reason != 0);
        EXPECT_EQ(rel->m_internalReleaseReason, c.reason != 0 ? c.reason : UCE_RELEASE_REASON_NONE);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_REASON_HEADER_INFO), c.text[0] != '\0');
        EXPECT_STREQ(rel->m_reasonText, c.text);
        // A pre-emption the far end names in its Reason is released for
        // want of bearer capability; a Warning leaves the response's cause.
        const bool byReason = c.reason != 0 && c.reason != cSipRPriority::kInsufficientBandwidth;
        EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_CAUSE_VALUE));
        EXPECT_EQ(rel->m_causeValue == UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED, byReason) << rel->m_causeValue;
    }
    sipCmnControl.m_mllpFeature = saved;
}

// Without a SIP message the bandwidth manager's response code gives the
// RELEASE its precedence release reason; the message's headers come first.
TEST(UcePrecedenceRelease, ResponseCodeWhenTheMessageGivesNone)
{
    struct
    {
        const char* headers;  // nullptr: no message
        int rmResponse;
        int32_t reason;  // 0: none
        bool info = false;  // the far end's parameters marked for its Reason
    } const cases[] = {
        {nullptr, 1, 66}, {nullptr, 6, 66}, {nullptr, 7, 67}, {nullptr, 8, 82}, {nullptr, 0, 0}, {nullptr, 2, 0},
        {"Reason: preemption;cause=1\r\n", 8, 70}, {"Warning: 399 gw.example \"Other\"\r\n", 7, 67},
        // An unknown cause's parameters go with a network pre-emption, not
        // with an emergency one (told as a SIP 480).
        {"Reason: preemption;cause=2;x-site=west\r\n", 7, 67, true},
        {"Reason: preemption;cause=2;x-site=west\r\n", 8, 82, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.headers != nullptr ? c.headers : "no message") + " code " +
                     std::to_string(c.rmResponse));
        std::unique_ptr<cSip> msg = c.headers != nullptr ? uceResponse(486, "Busy Here", c.headers) : nullptr;
        auto rel = std::make_unique<cUceRelease>(false);
        cSipRPriority::addReasontoUCEMessage(msg.get(), *rel, c.rmResponse);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON), c.reason != 0);
        EXPECT_EQ(rel->m_internalReleaseReason, c.reason != 0 ? c.reason : UCE_RELEASE_REASON_NONE);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_REASON_HEADER_INFO), c.info);
    }
}

namespace
{
// An engine message as the header builders take it.
template <typename tMsg>
const cUceBaseMsg* asBase(const tMsg* msg)
{
    return reinterpret_cast<const cUceBaseMsg*>(msg);
}
} // namespace

// The precedence Reason a RELEASE gives its BYE or CANCEL reads back at the
// far end as the same release reason (its other parameters as the reason
// text); an emergency pre-emption goes as a SIP 480; a reason without its
// presence bit, or of another kind (an egress pre-emption among them),
// gives no header.
TEST(UcePrecedenceRelease, TheReasonHeaderOfAReleaseReadsBackAsItsReleaseReason)
{
    struct
    {
        int32_t reason;
        bool present;
        const char* text;  // the reason text carried, "" none
        const char* header;  // "" none
        int32_t readBack;  // 0: no precedence reason read back
    } const cases[] = {
        {UCE_RELEASE_REASON_NETWORK_PREEMPTION, true, "",
         "Reason: preemption;cause=5;text=\"Network Preemption\"\r\n", UCE_RELEASE_REASON_NETWORK_PREEMPTION},
        {UCE_RELEASE_REASON_NON_IP_PREEMPTION, true, "",
         "Reason: preemption;cause=4;text=\"Non-IP Preemption\"\r\n", UCE_RELEASE_REASON_NON_IP_PREEMPTION},
        {UCE_RELEASE_REASON_UA_PREEMPTION, true, "id=7",
         "Reason: preemption;cause=1;text=\"UA Preemption\";id=7\r\n", UCE_RELEASE_REASON_UA_PREEMPTION},
        // The engine passes an egress pre-emption on as a UA pre-emption; a
        // RELEASE still carrying it gets no Reason.
        {UCE_RELEASE_REASON_EGRESS_PREEMPTION, true, "", "", 0},
        {UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION, true, "", "Reason: SIP;cause=480;text=\"Temporary Failure\"\r\n",
         0},
        {UCE_RELEASE_REASON_NETWORK_PREEMPTION, false, "", "", 0},
        {cSipRPriority::kInsufficientBandwidth, true, "", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.reason) + (c.present ? "" : " without its bit"));
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_internalReleaseReason = c.reason;
        if (c.present)
            rel->m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        if (c.text[0] != '\0')
        {
            std::snprintf(rel->m_reasonText, sizeof rel->m_reasonText, "%s", c.text);
            rel->m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_INFO;
        }
        std::string headers;
        EXPECT_EQ(cSipRPriority::addReasonHeaderForPnP(headers, asBase(rel.get())), c.header[0] != '\0');
        EXPECT_EQ(headers, c.header);
        if (headers.empty())
            continue;
        // The far end's release of the call reads the header back.
        std::unique_ptr<cSip> bye = uceResponse(486, "Busy Here", headers);
        auto farEnd = std::make_unique<cUceRelease>(false);
        cSipRPriority::addReasontoUCEMessage(bye.get(), *farEnd, 0);
        EXPECT_EQ(hasParam(*farEnd, UCE_MSGPARAM_RELEASE_REASON), c.readBack != 0) << headers;
        if (c.readBack != 0)
        {
            EXPECT_EQ(farEnd->m_internalReleaseReason, c.readBack) << headers;
            EXPECT_STREQ(farEnd->m_reasonText, c.text);
        }
    }
}

// The bandwidth Warning 370 of a release: insufficient bandwidth for every
// method, a network pre-emption for want of bearer capability only on BYE
// and CANCEL, an emergency pre-emption on BYE, CANCEL and INVITE; an
// ADDRCOMPL's reason counts with its presence bit; a MEDIAINFO never gives
// one. It reads back at the far end as insufficient bandwidth.
TEST(UcePrecedenceRelease, TheBandwidthWarningOfAReleaseByMethod)
{
    struct
    {
        int32_t reason;
        int32_t cause;
        const char* method;
        const char* text;  // "" no Warning
    } const cases[] = {
        {cSipRPriority::kInsufficientBandwidth, 0, "INVITE", "Insufficient Bandwidth"},
        {cSipRPriority::kInsufficientBandwidth, 0, "UPDATE", "Insufficient Bandwidth"},
        {UCE_RELEASE_REASON_NETWORK_PREEMPTION, UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED, "BYE",
         "Insufficient Bandwidth"},
        {UCE_RELEASE_REASON_NETWORK_PREEMPTION, UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED, "INVITE", ""},
        {UCE_RELEASE_REASON_NETWORK_PREEMPTION, 16, "CANCEL", ""},
        {UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION, 0, "INVITE", "Insufficient Emergency Call Bandwidth"},
        {UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION, 0, "CANCEL", "Insufficient Emergency Call Bandwidth"},
        {UCE_RELEASE_REASON_EMERGENCY_CALL_PREEMPTION, 0, "UPDATE", ""},
        {UCE_RELEASE_REASON_UA_PREEMPTION, 0, "BYE", ""},
    };
    // The warning agent is the node's own address.
    sipCmnControl.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.reason) + " " + c.method);
        auto rel = std::make_unique<cUceRelease>(false);
        rel->m_internalReleaseReason = c.reason;
        rel->m_causeValue = c.cause;
        rel->m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        std::string headers;
        EXPECT_EQ(cSipRPriority::addWarningHeaderForPnP(headers, c.method, asBase(rel.get())), c.text[0] != '\0');
        if (c.text[0] == '\0')
        {
            EXPECT_EQ(headers, "");
            continue;
        }
        EXPECT_EQ(headers.rfind("Warning: 370 192.0.2.10 ", 0), 0u) << headers;
        EXPECT_NE(headers.find("\"" + std::string(c.text) + "\"\r\n"), std::string::npos) << headers;
        std::unique_ptr<cSip> answer = uceResponse(486, "Busy Here", headers);
        auto farEnd = std::make_unique<cUceRelease>(false);
        cSipRPriority::addReasontoUCEMessage(answer.get(), *farEnd, 0);
        EXPECT_EQ(farEnd->m_internalReleaseReason, cSipRPriority::kInsufficientBandwidth) << headers;
    }
    auto acm = std::make_unique<cUceAddrCompl>();
    acm->m_reasonHeaderCause = cSipRPriority::kInsufficientBandwidth;
    std::string headers;
    EXPECT_FALSE(cSipRPriority::addWarningHeaderForPnP(headers, "INVITE", asBase(acm.get()))) << "no presence bit";
    acm->m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_CAUSE;
    EXPECT_TRUE(cSipRPriority::addWarningHeaderForPnP(headers, "INVITE", asBase(acm.get())));
    auto info = std::make_unique<cUceMediaInfo>();
    info->m_reasonHeaderCause = cSipRPriority::kInsufficientBandwidth;
    info->m_existingMsgParameters |= UCE_MSGPARAM_REASON_HEADER_CAUSE;
    headers.clear();
    EXPECT_FALSE(cSipRPriority::addWarningHeaderForPnP(headers, "INVITE", asBase(info.get())));
    sipCmnControl.setOwnAddresses("", "", "", "", false);
}

// With precedence on, a 417 tells the engine what the far end accepts and
// an emergency call refused for bandwidth (488) carries its precedence
// marked EMERGENCY; with precedence off neither is written.
TEST_F(UceReleaseTest, PrecedenceDataOfTheRelease)
{
    const siptest::cPrecedenceSettings settings;
    for (const bool mlpp : {true, false})
    {
        SCOPED_TRACE(mlpp ? "MLPP on" : "MLPP off");
        sipCmnControl.m_mllpFeature = mlpp;
        auto refused = uceResponse(417, "Unknown Resource-Priority", "Accept-Resource-Priority: uc-000000.2\r\n");
        auto rel = form(refused.get(), 417);
        EXPECT_EQ(siptest::acceptedText(rel->m_acceptedPriorities), mlpp ? "uc.2" : "");
        // The list makes the release one that carries precedence data.
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_PRECEDENCE), mlpp);
        // The same when the 417 asks the engine for another route.
        auto reroute = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormReleaseReroute(*reroute, SIP_REROUTE_ANOTHER_ROUTE, refused.get(), 417, 0);
        EXPECT_EQ(siptest::acceptedText(reroute->m_acceptedPriorities), mlpp ? "uc.2" : "");
        EXPECT_EQ(hasParam(*reroute, UCE_MSGPARAM_PRECEDENCE), mlpp);
        EXPECT_EQ(reroute->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
        // A 417 that names nothing acceptable, on a call of no UA type, adds
        // no list and so no precedence bit.
        auto nothing = uceResponse(417, "Unknown Resource-Priority", "Accept-Resource-Priority: nodash.2\r\n");
        auto bare = form(nothing.get(), 417);
        EXPECT_EQ(siptest::acceptedText(bare->m_acceptedPriorities), "");
        EXPECT_FALSE(hasParam(*bare, UCE_MSGPARAM_PRECEDENCE));

        m_ctx.m_rPriority.m_priority = '6';
        std::strcpy(m_ctx.m_rPriority.m_networkDomain, "uc");
        std::strcpy(m_ctx.m_rPriority.m_precedenceDomain, "000000");
        auto notAcceptable = uceResponse(488, "Not Acceptable Here", "");
        auto emergency = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormUceRelMsg(notAcceptable.get(), *emergency, 488, 2, nullptr, 0, 5, 16, nullptr);
        EXPECT_EQ(hasParam(*emergency, UCE_MSGPARAM_PRECEDENCE), mlpp);
        EXPECT_STREQ(emergency->m_precedenceData.m_networkDomain, mlpp ? "EMERGENCY" : "");
        EXPECT_EQ(emergency->m_precedenceData.m_precedenceLevel, mlpp ? 6 : 0);
        // Other bandwidth refusals leave the precedence out.
        auto plain = std::make_unique<cUceRelease>(false);
        m_ctx.sipFormUceRelMsg(notAcceptable.get(), *plain, 488, 2, nullptr, 0, 1, 16, nullptr);
        EXPECT_FALSE(hasParam(*plain, UCE_MSGPARAM_PRECEDENCE));
        m_ctx.m_rPriority = cRPriority{};
    }
}
