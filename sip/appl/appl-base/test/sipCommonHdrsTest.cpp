// The common header lines of requests and responses: which lines, in which
// order, what a caller's own lines suppress, and the reliable provisional
// response over a real dialog.
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplStoreFixture.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Replaces two feature queries of the base application with plain members, so a test can switch
// session timers and PRACK from case to case. Both start off, which keeps "timer" out of the
// Supported list unless a test asks for it.
class cCommonHdrAppl : public cSipBaseCallpAppl
{
public:
    bool isSessionTimerEnable() const override { return m_sessionTimer; }
    bool isPrackEnable() const override { return m_prack; }
    bool m_sessionTimer = false;
    bool m_prack = false;
};

class CommonHdrsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A Date line holds the current time, so it is turned off here to let the tests compare
        // the built text as a whole string. The Date test turns it back on for itself.
        sipControl.m_doNotSendDateHeader = true;
        m_ctx = std::make_unique<cSipContext>();
        // Sample values that come back in the expected text as "Max-Forwards: 70" and
        // "X-Brandel-Trace-ID: T-1". Changing them here means changing the expected strings in the
        // tests below.
        m_ctx->m_maxForwards = 70;
        std::strcpy(m_ctx->m_traceIdHdr, "T-1");
    }
    void TearDown() override
    {
        // The control objects are global and outlive the fixture. sipControl is reset as a whole,
        // but in sipCmnControl just the one field the tests change is put back. A new test that
        // changes another field there must restore it here too.
        sipControl = cSipControl();
        sipCmnControl.m_mllpFeature = false;
    }
    std::unique_ptr<cSipContext> m_ctx;
    cCommonHdrAppl m_appl;
};

// Turns header lines as a caller would write them into the bit map the builders consult before
// adding a line of their own. What counts is which headers are present, not their values.
cSipHeaderBitMap bitsOf(const char* lines)
{
    cSipHeaderBitMap bits;
    bits.parse_headers(lines);
    return bits;
}
} // namespace

TEST_F(CommonHdrsTest, RequestLinesByMethodContextAndCallerLines)
{
    // The location reference is set for the whole table, so the geolocation tag in the INVITE case
    // and its absence from BYE and UPDATE follow from the method alone.
    std::strcpy(m_ctx->m_geolocRef, "http://loc.example/x");
    // The value 5 never shows up in the result. The builder sees that Max-Forwards is already
    // there and leaves out its own line with 70, so the caller's value is not doubled.
    const cSipHeaderBitMap own = bitsOf("Max-Forwards: 5\r\n");
    struct
    {
        const char* name;
        const char* method;
        // False passes a null context. The builder must accept that and add nothing, not even
        // Max-Forwards.
        bool withCtx;
        const cSipHeaderBitMap* bits;
        const char* expected;
    } const cases[] = {
        {"empty method", "", true, nullptr, ""},
        {"BYE: trace id, no Supported", "BYE", true, nullptr, "X-Brandel-Trace-ID: T-1\r\nMax-Forwards: 70\r\n"},
        {"INVITE offers location over http", "INVITE", true, nullptr,
         "Supported: geolocation-http\r\nX-Brandel-Trace-ID: T-1\r\nMax-Forwards: 70\r\n"},
        {"UPDATE: no location tag, empty list", "UPDATE", true, nullptr,
         "X-Brandel-Trace-ID: T-1\r\nMax-Forwards: 70\r\n"},
        {"INVITE without context", "INVITE", false, nullptr, ""},
        {"caller wrote Max-Forwards", "BYE", true, &own, "X-Brandel-Trace-ID: T-1\r\n"},
    };
    for (const auto& c : cases)
    {
        std::string text;
        // The builder writes into the text it is given, so each case starts with a new empty
        // string and compares the complete result, line order included.
        m_appl.buildCommonRequestHeaders(text, c.withCtx ? m_ctx.get() : nullptr, nullptr, c.method, c.bits,
                                         nullptr);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST_F(CommonHdrsTest, ResourcePriorityComesBeforeTheLocationTag)
{
    std::strcpy(m_ctx->m_geolocRef, "http://loc.example/x");
    // A line's call with precedence data.
    m_ctx->m_applType = SIP_APPL_BASIC_CALL;
    // The network domain is the precedence data of the call. It has no effect until the feature
    // switch below is on: the first call yields the location tag alone, the second puts
    // resource-priority in front of it.
    std::strcpy(m_ctx->m_rPriority.m_networkDomain, "uc");
    std::string text;
    m_appl.buildCommonRequestHeaders(text, m_ctx.get(), nullptr, "INVITE", nullptr, nullptr);
    // Compares the first line without its line end. That is enough here, because the Supported
    // line comes before the trace id and the lines after it are covered by other tests.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Supported: geolocation-http");  // precedence is not configured
    sipCmnControl.m_mllpFeature = true;
    text.clear();
    m_appl.buildCommonRequestHeaders(text, m_ctx.get(), nullptr, "INVITE", nullptr, nullptr);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Supported: resource-priority, geolocation-http");
    // An endpoint that takes no emergency-network headers gets no precedence tag.
    m_ctx->m_bits.m_xlaEpDoNotSendEsrpHeaders = 1;
    text.clear();
    m_appl.buildCommonRequestHeaders(text, m_ctx.get(), nullptr, "INVITE", nullptr, nullptr);
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Supported: geolocation-http");
}

TEST_F(CommonHdrsTest, DateFollowsTheTraceIdUnlessSwitchedOffOrWritten)
{
    sipControl.m_doNotSendDateHeader = false;
    std::string text;
    m_appl.buildCommonRequestHeaders(text, m_ctx.get(), nullptr, "BYE", nullptr, nullptr);
    // Searching backwards from position 0 is a test for a prefix. The time itself changes from run
    // to run, so the checks cover what stands before it and, in the next line, the GMT ending
    // followed directly by Max-Forwards.
    ASSERT_EQ(text.rfind("X-Brandel-Trace-ID: T-1\r\nDate: ", 0), 0u) << text;
    EXPECT_NE(text.find(" GMT\r\nMax-Forwards: 70\r\n"), std::string::npos) << text;

    // The Date switch is still on here, so the missing Date in the response is due to the caller's
    // own line. The response also shows that Max-Forwards belongs to requests.
    const cSipHeaderBitMap own = bitsOf("Date: Thu, 17 Dec 2026 10:00:00 GMT\r\n");
    text.clear();
    m_appl.buildCommonResponseHeaders(text, m_ctx.get(), 486, "INVITE", &own);
    EXPECT_EQ(text, "X-Brandel-Trace-ID: T-1\r\n");
    // The opposite case: the caller wrote no Date, but the switch is off. Either reason alone is
    // enough to leave the line out.
    sipControl.m_doNotSendDateHeader = true;
    text.clear();
    m_appl.buildCommonResponseHeaders(text, m_ctx.get(), 486, "INVITE", nullptr);
    EXPECT_EQ(text, "X-Brandel-Trace-ID: T-1\r\n");
}

TEST_F(CommonHdrsTest, ResponseLinesByCodeAndMethod)
{
    // Used by the last case: a 420 for which the caller has already named the unsupported options
    // must not get a second Unsupported line.
    const cSipHeaderBitMap own = bitsOf("Unsupported: foo\r\n");
    struct
    {
        const char* name;
        int code;
        const char* method;
        bool sessionTimer;
        const cSipHeaderBitMap* bits;
        // Codes from 100 to 699 are accepted, and the cases sit on both sides of each limit. For a
        // 420, Unsupported lists the options that are switched off: with timers off it is "100rel,
        // timer", with timers on "timer" drops out. PRACK stays off throughout, so 100rel remains.
        // A 420 to UPDATE gets no such line.
        const char* expected;
    } const cases[] = {
        {"99 refused", 99, "INVITE", false, nullptr, ""},
        {"700 refused", 700, "INVITE", false, nullptr, ""},
        {"empty method", 200, "", false, nullptr, ""},
        {"100 accepted", 100, "INVITE", false, nullptr, "X-Brandel-Trace-ID: T-1\r\n"},
        {"699 accepted", 699, "INVITE", false, nullptr, "X-Brandel-Trace-ID: T-1\r\n"},
        {"200 with a non-empty list", 200, "INVITE", true, nullptr,
         "Supported: timer\r\nX-Brandel-Trace-ID: T-1\r\n"},
        {"200 with an empty list", 200, "INVITE", false, nullptr, "X-Brandel-Trace-ID: T-1\r\n"},
        {"420 to BYE", 420, "BYE", false, nullptr, "X-Brandel-Trace-ID: T-1\r\nUnsupported: 100rel, timer\r\n"},
        {"420 to INVITE with timers", 420, "INVITE", true, nullptr,
         "X-Brandel-Trace-ID: T-1\r\nUnsupported: 100rel\r\n"},
        {"420 to UPDATE", 420, "UPDATE", false, nullptr, "X-Brandel-Trace-ID: T-1\r\n"},
        {"420 whose Unsupported the caller wrote", 420, "INVITE", false, &own, "X-Brandel-Trace-ID: T-1\r\n"},
    };
    for (const auto& c : cases)
    {
        // The application object is shared by the cases, so the flag is set anew for each one and
        // does not carry over from the case before.
        m_appl.m_sessionTimer = c.sessionTimer;
        std::string text;
        m_appl.buildCommonResponseHeaders(text, m_ctx.get(), c.code, c.method, c.bits);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(CommonHdrsStoreTest, ReliableProvisionalResponseCarriesRequireAndTheNextRSeq)
{
    // The body runs as a function inside the store, so a failed ASSERT leaves just this lambda.
    // The context and the dialog both come from the store's own creators.
    withApplStore([] {
        sipControl.m_doNotSendDateHeader = true;
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("rel@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = newStoreDialog("rel@h:tag");
        ASSERT_NE(dialog, nullptr);
        cCommonHdrAppl appl;
        appl.setCallContext(ctx);
        // The response builder is not given a dialog. It reaches the RSeq counter through the
        // application's dialog list, so the dialog has to be added before the first response is
        // built.
        appl.sipAddDialogToList(dialog);
        // The counter holds the last RSeq used. A reliable response raises it first and then
        // writes it, so 41 leads to "Rseq: 42".
        dialog->m_rseqCounter = 41;
        // The peer's demand stays set for the whole test. It is not sufficient alone: PRACK must
        // be enabled and interworking allowed as well, and the steps below add those two one after
        // the other.
        appl.m_peerRequires100rel = true;

        // PRACK not offered: neither line, nothing waits for a PRACK.
        std::string text;
        appl.buildCommonResponseHeaders(text, ctx, 183, "INVITE", nullptr);
        EXPECT_EQ(text.find("Require"), std::string::npos) << text;
        EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_EXPECTED));

        appl.m_prack = true;
        // The setter is called with true, yet the next response is still unreliable, because the
        // base version does not take the value over. Further down the test therefore writes the
        // member directly.
        appl.setPrackInterworkAllowed(true);  // the base keeps it off
        text.clear();
        appl.buildCommonResponseHeaders(text, ctx, 183, "INVITE", nullptr);
        EXPECT_EQ(text.find("Require"), std::string::npos) << text;

        appl.m_prackInterworkAllowed = true;
        text.clear();
        appl.buildCommonResponseHeaders(text, ctx, 183, "INVITE", nullptr);
        // With the three conditions met, Require and Rseq appear together and in this order. The
        // same call also changes state: it stores the new counter in the dialog and marks the
        // context as waiting for a PRACK.
        EXPECT_NE(text.find("Require: 100rel\r\nRseq: 42\r\n"), std::string::npos) << text;
        EXPECT_EQ(dialog->m_rseqCounter, 42);
        EXPECT_TRUE(ctx->prackFlag(cSipContext::PRACK_EXPECTED));

        // A final response is never reliable.
        text.clear();
        appl.buildCommonResponseHeaders(text, ctx, 200, "INVITE", nullptr);
        EXPECT_EQ(text.find("Rseq"), std::string::npos) << text;
        // The counter must stay at 42, since a number used up by a final response would leave a
        // gap in the sequence the peer sees.
        EXPECT_EQ(dialog->m_rseqCounter, 42);
        appl.freeDialogList();
    });
}

// Reliable provisional responses built by the application and sent through
// the dialog: the dialog keeps the RSeq that went out as the one the peer's
// PRACK must acknowledge, in the proceeding state (first response) and in
// the early state (the next one), and every response takes the next RSeq.
TEST(CommonHdrsStoreTest, PeersPrackAcknowledgesTheRSeqThatWentOut)
{
    withApplStore([] {
        sipControl.m_doNotSendDateHeader = true;
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("relprack@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* dialog = newStoreDialog("relprack@h:tag");
        ASSERT_NE(dialog, nullptr);
        cCommonHdrAppl appl;
        appl.setCallContext(ctx);
        appl.sipAddDialogToList(dialog);
        appl.m_prack = true;
        appl.m_prackInterworkAllowed = true;
        appl.m_peerRequires100rel = true;
        // The PRACK built below carries this tag in its To header, as a request from the peer
        // within this dialog would.
        dialog->setLocalTag("lt1");
        // The CSeq number of the INVITE being answered. A RAck names it after the RSeq, so a PRACK
        // for the first response reads "RAck: 1 314 INVITE", while the PRACK's own CSeq is 315.
        dialog->m_remoteSeqNum = 314;
        dialog->setDialogState(DIALOG_PROCEEDING);

        // Builds the peer's PRACK for a given RSeq. The number goes into the RAck, where it is
        // validated, and into the branch, which gives requests for different responses different
        // branches.
        const auto prack = [](int rseq) {
            return "PRACK sip:a@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKpr" + std::to_string(rseq) +
                   "\r\nFrom: <sip:b@h>;tag=2\r\nTo: <sip:a@h>;tag=lt1\r\nCall-ID: relprack@h\r\n"
                   "CSeq: 315 PRACK\r\nRAck: " +
                   std::to_string(rseq) + " 314 INVITE\r\nContent-Length: 0\r\n\r\n";
        };
        // The state expected at the start of each round. Sending the first 183 moves the dialog
        // from proceeding to early, and the later ones leave it there, so both states are covered.
        const int32_t states[] = {DIALOG_PROCEEDING, DIALOG_EARLY, DIALOG_EARLY};
        for (int round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE(round);
            EXPECT_EQ(dialog->getDialogState(), states[round - 1]);
            std::string text;
            appl.buildCommonResponseHeaders(text, ctx, 183, "INVITE", nullptr);
            const std::size_t at = text.find("Rseq: ");
            ASSERT_NE(at, std::string::npos) << text;
            // Skips the six characters of "Rseq: " and reads the digits up to the line end. The
            // new dialog's counter starts at 0, so the number sent equals the round: 1, 2, 3.
            const int sent = std::atoi(text.c_str() + at + 6);
            EXPECT_EQ(sent, round) << text;

            cMidDialogSendMsgData data;
            data.m_methodOrCode = "183";
            data.m_cseqMethod = "INVITE";
            // The header text is handed over exactly as it was built. The RSeq the dialog records
            // must be the one in this text, not a number it draws again by itself.
            data.m_headers = text;
            generateAndProcessEvent(dialog, cSipEvent::eSend1XX, &data, &appl);
            // RSeq and INVITE CSeq are kept as a pair, because a RAck has to match both. The CSeq
            // part stays 314 in each round, as the same INVITE is being answered.
            EXPECT_EQ(dialog->m_localRSeqNum, sent);
            EXPECT_EQ(dialog->m_localRSeqCSeq, 314);

            // The PRACK of this response is valid; one of the previous is not.
            for (const int acked : {sent, sent - 1})
            {
                std::string p = prack(acked);
                cSip msg;
                ASSERT_EQ(msg.parse(p.data(), static_cast<int>(p.size())), 0) << p;
                EXPECT_EQ(appl.sipValidatePrack(msg, dialog), acked == sent ? 0 : 1) << acked;
            }
        }
        appl.freeDialogList();
    });
}

TEST(ProprietaryHdrsTest, CallTypeLineRemovedAndFound)
{
    struct
    {
        const char* text;
        bool found;
        // The text after removal. A removed line goes together with its line end, and a bare LF is
        // accepted as one. The name is matched with exact case, so the lower-case line is neither
        // found nor removed. A last line without a line end is found but stays in place.
        const char* after;
    } const cases[] = {
        {"A: 1\r\nX-Brandel-Call-Type: DSS_call\r\nB: 2\r\n", true, "A: 1\r\nB: 2\r\n"},
        {"X-Brandel-Call-Type: x\nB: 2\r\n", true, "B: 2\r\n"},
        {"x-brandel-call-type: DSS_call\r\n", false, "x-brandel-call-type: DSS_call\r\n"},
        {"A: 1\r\nX-Brandel-Call-Type: no line end", true, "A: 1\r\nX-Brandel-Call-Type: no line end"},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        // The check runs before the removal, because afterwards the header is gone in the cases
        // that matter.
        EXPECT_EQ(cSipBaseCallpAppl::isXBrandelCallTypeHeaderExists(text), c.found) << c.text;
        cSipBaseCallpAppl::sipXBrandelCallTypeHeaderRemove(text);
        EXPECT_EQ(text, c.after) << c.text;
    }
}

TEST(ProprietaryHdrsTest, CallTypeTokensFromTheMessageAndTheCall)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("ct@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = 1;  // no origin tokens unless a case asks for them
        cCommonHdrAppl appl;
        appl.setCallContext(ctx);
        // Takes the text by value and returns it, so a case can pass lines that already exist or
        // start from nothing. The cast through void does not adjust the pointer, so the message
        // must begin with its base part.
        const auto callType = [&](const void* msg, std::string text = {}) {
            appl.sipConstructXBrandelCallTypeHeader(static_cast<cUceBaseMsg*>(const_cast<void*>(msg)), text);
            return text;
        };

        // An old line is replaced; the other lines stay, the new one ends the text.
        auto setup = std::make_unique<cUceSetup>();
        // The call-type word counts when this presence bit is set. The redirect value is set here
        // without a separate DSS mark, and the line still names both the DSS call and its
        // redirect.
        setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
        setup->m_svcCallType = UCE_SVC_CALL_TYPE_DSS_REDIRECT;
        EXPECT_EQ(callType(setup.get(), "A: 1\r\nX-Brandel-Call-Type: old\r\nB: 2\r\n"),
                  "A: 1\r\nB: 2\r\nX-Brandel-Call-Type: DSS_call, DSS_Redirect\r\n");

        // A DSS call is named by either DSS bit of the call-type word: the
        // call engine's rerouting marks it with bit 0, the SETUP of a
        // received INVITE with DSS_CALL; without the word's presence bit
        // neither counts.
        constexpr int32_t kEngineDss = 0x1;
        const struct
        {
            const char* name;
            bool present;
            int32_t bits;
            const char* line;
        } dssCases[] = {
            {"engine DSS mark", true, kEngineDss, "X-Brandel-Call-Type: DSS_call\r\n"},
            {"engine DSS redirect", true, kEngineDss | UCE_SVC_CALL_TYPE_DSS_REDIRECT,
             "X-Brandel-Call-Type: DSS_call, DSS_Redirect\r\n"},
            {"received INVITE's DSS mark", true, UCE_SVC_CALL_TYPE_DSS_CALL, "X-Brandel-Call-Type: DSS_call\r\n"},
            {"engine DSS mark without the word", false, kEngineDss, ""},
        };
        for (const auto& c : dssCases)
        {
            auto dss = std::make_unique<cUceSetup>();
            if (c.present)
                dss->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SVC_CALL_TYPE;
            dss->m_svcCallType = c.bits;
            EXPECT_EQ(callType(dss.get()), c.line) << c.name;
        }

        // An intercom type other than one- or two-way is no token at all.
        auto intercom = std::make_unique<cUceSetup>();
        intercom->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_INTERCOM;
        intercom->m_intercomRequest.m_intercomType = 2;
        // The old line is removed even though no token replaces it, so the result is empty and no
        // outdated call type is sent on.
        EXPECT_EQ(callType(intercom.get(), "X-Brandel-Call-Type: old\r\n"), "");
        intercom->m_intercomRequest.m_intercomType = 1;
        EXPECT_EQ(callType(intercom.get()), "X-Brandel-Call-Type: speaker-2-way\r\n");

        // A collect call of an external caller names the origin only.
        auto collect = std::make_unique<cUceSetup>();
        collect->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        collect->m_setupOptionBits = UCE_SETUP_BITS_COLLECT_CALL;
        EXPECT_EQ(callType(collect.get()), "X-Brandel-Call-Type: collect-call\r\n");
        // The bits are added to those already set, so the collect call is still present and
        // counted. That its token disappears below is therefore not due to a missing presence bit.
        collect->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CLASS_MARK | UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
        collect->m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL;
        ctx->m_bits.m_wibSubscriber = 0;
        EXPECT_EQ(callType(collect.get()), "X-Brandel-Call-Type: ST-secure, Org-NWid-external-public\r\n");
        // The suppression of the security indication holds for one message.
        ctx->m_bits.m_doNotSendSecurityIndication = 1;
        EXPECT_EQ(callType(collect.get()), "X-Brandel-Call-Type: Org-NWid-external-public\r\n");
        EXPECT_EQ(callType(collect.get()), "X-Brandel-Call-Type: ST-secure, Org-NWid-external-public\r\n");
        // Origin tokens are turned off again, as the remaining cases use the same context and
        // expect lines without them.
        ctx->m_bits.m_wibSubscriber = 1;

        auto rel = std::make_unique<cUceRelease>(false);
        rel->releaseReason = 58;
        EXPECT_EQ(callType(rel.get()), "X-Brandel-Call-Type: DIR_PICK\r\n");

        // Transfer steps: the call's insecure offer, then the trailing token.
        cSdpNegotiator insecure;
        ASSERT_EQ(insecure.sdpParse("v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                    "m=audio 4000 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                                    "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVzcyAoc2VuZA==\r\n",
                                    0),
                  0);
        // Stores the offer in the call. The multi-way message carries no security data of its own
        // in this test, so ST-insecure in the result must come from the context.
        ctx->sipUpdateUceSideSdp(&insecure);
        auto mwci = std::make_unique<cUceMultiWayCallInfo>();
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_CT_ACTIVE_SECONDARY;
        ASSERT_EQ(static_cast<int>(insecure.getSdpSecurityType()), 3);
        EXPECT_EQ(callType(mwci.get()), "X-Brandel-Call-Type: ST-insecure, ct_complete_pri_answered\r\n");
        // An offerless re-INVITE never carries a security indication.
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        EXPECT_EQ(callType(mwci.get()), "");

        // Without a message only the fix-up mark is written.
        EXPECT_EQ(callType(nullptr), "");
        ctx->m_bits.m_oaFixup = 1;
        EXPECT_EQ(callType(nullptr), "X-Brandel-Call-Type: oa-fixup\r\n");

        // The offerless re-INVITE between the same peers carries the fix-up
        // mark, never a security indication; each of the two marks alone
        // writes nothing.
        mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        // The mark needs both the context's fix-up bit, still set from the step before, and the
        // same-peers flag. The two checks that follow clear one of them at a time.
        mwci->m_info.m_mwciSpeData.m_mediaRequest.m_samePeers = 1;
        EXPECT_EQ(callType(mwci.get()), "X-Brandel-Call-Type: oa-fixup\r\n");
        ctx->m_bits.m_oaFixup = 0;
        EXPECT_EQ(callType(mwci.get()), "");
        ctx->m_bits.m_oaFixup = 1;
        mwci->m_info.m_mwciSpeData.m_mediaRequest.m_samePeers = 0;
        EXPECT_EQ(callType(mwci.get()), "");
    });
}

// A call that came in by SIP goes on with the call type its INVITE gave:
// the SETUP the SIP side builds from that INVITE (which the engine passes to
// the outgoing side) names the direct-station-select call, its redirect and
// the external origin, and the outgoing side's line names them again.
TEST(ProprietaryHdrsTest, TheCallTypeOfAReceivedInviteGoesOnThroughItsSetup)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* in = cSipShmData::getNewContext("ctin@h", rc, false, 0);
        ASSERT_NE(in, nullptr);
        // The incoming tokens are in lower case, while the outgoing line has DSS_call and
        // DSS_Redirect. The values are thus recognised regardless of case, stored as bits in the
        // SETUP and written out in the sender's own spelling.
        const std::unique_ptr<cSip> invite = uceParsed(
            "INVITE sip:bob@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKct\r\n"
            "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: ct-1\r\nCSeq: 1 INVITE\r\n"
            "Max-Forwards: 70\r\nContact: <sip:alice@10.0.0.1>\r\n"
            "X-Brandel-Call-Type: dss_call, dss_redirect, Org-NWid-external-public\r\nContent-Length: 0\r\n\r\n");
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, invite.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        ASSERT_EQ(in->sipFormUceSetupMsg(data), 0);

        // The outgoing side has a context of its own, so the SETUP is the one link between the two
        // calls. Its subscriber bit is cleared because a subscriber's call would not name the
        // origin.
        cSipContext* out = cSipShmData::getNewContext("ctout@h", rc, false, 0);
        ASSERT_NE(out, nullptr);
        out->m_bits.m_wibSubscriber = 0;
        cCommonHdrAppl appl;
        appl.setCallContext(out);
        std::string text = "A: 1\r\n";
        appl.sipConstructXBrandelCallTypeHeader(reinterpret_cast<cUceBaseMsg*>(setup.get()), text);
        EXPECT_EQ(text, "A: 1\r\nX-Brandel-Call-Type: DSS_call, DSS_Redirect, Org-NWid-external-public\r\n");
        appl.setCallContext(nullptr);
    });
}

// The SETUP's call-back, collect and hunt tokens come from the fields the
// SETUP says it carries: the call-completion call marker and the bit-wise
// data, each with its presence bit; the third-party call type is no
// call-back request.
TEST(ProprietaryHdrsTest, SetupTokensCountOnlyWithTheirPresenceBits)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("cb@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = 1;
        cCommonHdrAppl appl;
        appl.setCallContext(ctx);
        struct
        {
            const char* name;
            // Assigned as a whole to the SETUP's presence word, so a case carries exactly the
            // fields it names. The values are filled in regardless, which lets a case show that a
            // value without its bit is ignored.
            uint64_t ext2;
            int32_t ccsMarker;
            int32_t thirdPartyCallType;
            // 0 stands for the A side and 1 for the B side. With the same marker and presence bit,
            // just the A side yields callback-req.
            int32_t callSide;
            uint32_t optionBits;
            const char* expected;
        } const cases[] = {
            {"call-completion call of the A side", UCE_MSGPARAM_EXT2_CCS_MARKER, 1, 0, 0, 0,
             "X-Brandel-Call-Type: callback-req\r\n"},
            {"call-completion call of the B side", UCE_MSGPARAM_EXT2_CCS_MARKER, 1, 0, 1, 0, ""},
            {"marker without its presence bit", 0, 1, 0, 0, 0, ""},
            {"third-party call-back recall", 0, 0, UCE_3PCC_CALL_TYPE_CALLBACK_RECALL, 0, 0, ""},
            {"collect and hunt bits present", UCE_MSGPARAM_EXT2_BITWISEDATA, 0, 0, 0,
             UCE_SETUP_BITS_COLLECT_CALL | UCE_SETUP_BITS_ACD_DISTRIBUTION,
             "X-Brandel-Call-Type: collect-call, hunt-call\r\n"},
            {"collect and hunt bits not carried", 0, 0, 0, 0,
             UCE_SETUP_BITS_COLLECT_CALL | UCE_SETUP_BITS_ACD_DISTRIBUTION, ""},
        };
        for (const auto& c : cases)
        {
            auto setup = std::make_unique<cUceSetup>();
            setup->m_existingMsgParametersExt2 = c.ext2;
            setup->m_ccsCallMarker = c.ccsMarker;
            setup->m_3pccCallType = c.thirdPartyCallType;
            setup->m_callSide = c.callSide;
            setup->m_setupOptionBits = c.optionBits;
            std::string text;
            appl.sipConstructXBrandelCallTypeHeader(static_cast<cUceBaseMsg*>(static_cast<void*>(setup.get())), text);
            EXPECT_EQ(text, c.expected) << c.name;
        }
    });
}

namespace
{
// Adds a switch for the private network query. It starts off, so the SETUP cases below can get the
// internal origin from the message's own bit alone.
class cPrivateNetworkAppl : public cCommonHdrAppl
{
public:
    bool getSipPrivateNetwork() const override { return m_private; }
    bool m_private = false;
};

// A message of the type with its class marks (external or not, counted or
// not) at the place the type keeps them.
template <class tMsg>
std::unique_ptr<tMsg> withOrigin(bool counted, bool external)
{
    auto msg = std::make_unique<tMsg>();
    if (counted)
        msg->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CLASS_MARK;
    // The class mark is written even when it is not counted. Such a message holds an external mark
    // that the header builder must ignore for lack of the presence bit.
    msg->m_classMarks.classmarks = external ? UCE_CLASSMARK_EXTERNAL_CALL : 0;
    return msg;
}
} // namespace

TEST(ProprietaryHdrsTest, CallOriginFromTheSetupAndTheMidCallMessages)
{
    withApplStore([] {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext("org@h", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = 0;
        cPrivateNetworkAppl appl;
        appl.setCallContext(ctx);
        const auto callType = [&](const void* msg) {
            std::string text;
            appl.sipConstructXBrandelCallTypeHeader(static_cast<cUceBaseMsg*>(const_cast<void*>(msg)), text);
            return text;
        };
        const std::string external = "X-Brandel-Call-Type: Org-NWid-external-public\r\n";
        const std::string internal = "X-Brandel-Call-Type: Org-NWid-internal-private\r\n";

        // SETUP: the external class mark, else the private-call indication.
        struct
        {
            const char* name;
            bool classMark;
            bool privateCall;
            bool privateBitCounted;
            std::string expected;
        } const setups[] = {
            {"external", true, false, true, external},
            {"external wins over private", true, true, true, external},
            {"private call", false, true, true, internal},
            {"private bit not counted", false, true, false, ""},
            {"neither", false, false, true, ""},
        };
        for (const auto& c : setups)
        {
            auto setup = std::make_unique<cUceSetup>();
            if (c.classMark)
            {
                setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CLASS_MARK;
                setup->m_classMarks.classmarks = UCE_CLASSMARK_EXTERNAL_CALL;
            }
            if (c.privateBitCounted)
                setup->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
            if (c.privateCall)
                setup->m_setupOptionBits |= UCE_SETUP_BITS_SIPNNI_PRIVNW;
            EXPECT_EQ(callType(setup.get()), c.expected) << c.name;
        }

        // Mid-call messages: their counted external class mark, else a call
        // of a private network is internal.
        struct
        {
            bool counted;
            bool externalMark;
            bool privateNetwork;
            // In the case "false, true, true" the external mark is there but not counted, so the
            // private network decides and the origin is internal. With the mark counted, the same
            // call is external.
            std::string expected;
        } const mids[] = {
            {true, true, false, external}, {true, true, true, external}, {false, true, false, ""},
            {false, true, true, internal}, {true, false, true, internal}, {true, false, false, ""},
        };
        for (const auto& c : mids)
        {
            appl.m_private = c.privateNetwork;
            // Names the failing combination by its three flags, for example "110" for a counted
            // external mark outside a private network.
            const std::string what = std::to_string(c.counted) + std::to_string(c.externalMark) +
                                     std::to_string(c.privateNetwork);
            // The temporary message lives until the end of the whole statement, so the raw pointer
            // stays valid during the call. The five message types must give the same answer for
            // the same flags.
            EXPECT_EQ(callType(withOrigin<cUceAddrCompl>(c.counted, c.externalMark).get()), c.expected) << what;
            EXPECT_EQ(callType(withOrigin<cUceAnswer>(c.counted, c.externalMark).get()), c.expected) << what;
            EXPECT_EQ(callType(withOrigin<cUceProgress>(c.counted, c.externalMark).get()), c.expected) << what;
            EXPECT_EQ(callType(withOrigin<cUceFacility>(c.counted, c.externalMark).get()), c.expected) << what;
            EXPECT_EQ(callType(withOrigin<cUceMediaInfo>(c.counted, c.externalMark).get()), c.expected) << what;
        }
        // A subscriber's call names no origin.
        ctx->m_bits.m_wibSubscriber = 1;
        appl.m_private = true;
        EXPECT_EQ(callType(withOrigin<cUceAnswer>(true, true).get()), "");
        appl.setCallContext(nullptr);
    });
}
