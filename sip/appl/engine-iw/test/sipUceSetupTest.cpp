// The SETUP built from an incoming INVITE: party data, presence bits,
// tunnelled items and the size budget, read back from the message layout.
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipUceMsg.h"
#include "uceTestMsg.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "cSdpNegotiator.h"
#include "RmReservation.h"
#include "sipSdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Puts together a small INVITE. The argument extra is inserted as it stands, so it must be empty
// or hold whole header lines, each ending in CRLF; an empty maxForwards leaves that header out.
// The tag is appended to from, so from carries none. Other tests search for the fixed To, Contact
// and branch texts written here and must be changed along with them.
std::string invite(const std::string& ruri, const std::string& from, const std::string& extra,
                   const std::string& maxForwards = "Max-Forwards: 70\r\n")
{
    // The message ends with a zero Content-Length and no body. A test that needs a session
    // description therefore hands it to the context, as BearerDataFollowsTheSessionDescription
    // does.
    return "INVITE " + ruri + " SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\nFrom: " + from +
           ";tag=ft\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: setup-1\r\nCSeq: 1 INVITE\r\n" + maxForwards +
           "Contact: <sip:alice@10.0.0.1>\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

// Base fixture: one context builds the SETUPs of a test, and build() parses the text, wraps it
// into an event and runs the builder. GoogleTest makes a new fixture object for each test, so bits
// set in m_ctx reach the later builds of the same test but not the next test.
class UceSetupTest : public ::testing::Test
{
protected:
    // A recognisable index; HeaderFieldsAndBits reads the same 42 back from the tunnelled items.
    void SetUp() override { m_ctx.setIndex(42); }
    // sipControl outlives the fixture, so the header list set by one test is reset here, also
    // after a failed assertion.
    void TearDown() override { sipControl.setTransparentHeaders(""); }

    // Builds the SETUP of the INVITE; the result of the builder in rc.
    std::unique_ptr<cUceSetup> build(const std::string& text, int& rc, XLA::XlaEpInfoReplyMsg* ep = nullptr)
    {
        // The event below takes a plain pointer, so the parsed message is owned by the fixture
        // first. A second build in the same test replaces the message of the first.
        m_msg = uceParsed(text);
        auto setup = std::make_unique<cUceSetup>();
        // No message record and no dialog here; tests that need one of them fill their own
        // cEventData instead of calling build().
        cEventData data(nullptr, m_msg.get(), ep, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        // The builder writes into the SETUP through the event's base-message pointer, which is why
        // the same object can be returned to the test afterwards.
        rc = m_ctx.sipFormUceSetupMsg(data);
        return setup;
    }
    // The usual form, for an INVITE that must give a SETUP. The SETUP is returned even when the
    // result is not 0, so the checks of the caller still run.
    std::unique_ptr<cUceSetup> build(const std::string& text, XLA::XlaEpInfoReplyMsg* ep = nullptr)
    {
        int rc = -1;
        auto setup = build(text, rc, ep);
        // EXPECT and not ASSERT: a fatal GoogleTest assertion returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(rc, 0);
        return setup;
    }

    // Shared by the builds of one test. A loop over cases has to reset the bits that an earlier
    // case may have set.
    cSipContext m_ctx;
    // Owns the message that the event of the latest build points to.
    std::unique_ptr<cSip> m_msg;
};
}  // namespace

// An emergency request to a service URN is called by its To: a number of a
// tel or numeric sip To, else the URN itself.
TEST_F(UceSetupTest, CalledPartyOfAnEmergencyServiceUrn)
{
    // The type column decides where user is looked up: among the digits of a number or in the user
    // part of a URL. With sip:112 the numeric user makes a number, "112"; with sip:psap it stays a
    // URL user, "psap"; a To that is itself a URN appears whole as the user.
    struct
    {
        const char* to;
        int type;
        const char* user;
    } const cases[] = {
        {"<tel:+4930112>", UCE_ADDRESS_TYPE_E164, "+4930112"},
        {"<sip:112@10.0.0.2>", UCE_ADDRESS_TYPE_E164, "112"},
        {"<sip:psap@10.0.0.2>", UCE_ADDRESS_TYPE_SIPURL, "psap"},
        {"<urn:service:sos>", UCE_ADDRESS_TYPE_SIPURL, "urn:service:sos"},
    };
    for (const auto& c : cases)
    {
        // The request URI is the same URN in each case, so a difference in the called party can
        // come from the To alone.
        std::string text = invite("urn:service:sos", "<sip:alice@10.0.0.1>", "");
        const std::string to = "To: <sip:bob@10.0.0.2>";
        // The searched text must match the To written by invite() to the letter. If it did not,
        // find() would give npos and replace() would throw std::out_of_range.
        text.replace(text.find(to), to.size(), std::string("To: ") + c.to);
        auto setup = build(text);
        const sUceGenericAddressElement& called = setup->m_calledParty;
        // Fatal, because the type selects the field compared next; with a wrong type that
        // comparison would say nothing.
        ASSERT_EQ(called.m_addressType, c.type) << c.to;
        EXPECT_STREQ(c.type == UCE_ADDRESS_TYPE_E164 ? called.m_e164.m_digits : called.m_url.m_user, c.user) << c.to;
        // A URN has no host or port, so both must be empty here. The sip:psap row is left out
        // because its URI does have a host.
        if (c.type == UCE_ADDRESS_TYPE_SIPURL && std::strncmp(c.user, "urn:", 4) == 0)
        {
            EXPECT_STREQ(called.m_url.m_host, "") << c.to;
            EXPECT_EQ(called.m_url.m_port, 0) << c.to;
        }
    }
}

TEST_F(UceSetupTest, CalledPartyByRequestUri)
{
    // What makes a number: a tel URI, whose dashes are dropped but whose plus stays ("+49-30-1234"
    // gives "+49301234"), a numeric user, or user=phone, even for "office". Anything else stays a
    // URL, with escapes resolved ("a%5Bb%5D" gives "a[b]") and with port and maddr in fields of
    // their own. The columns host, maddr and port are not read for numbers.
    struct
    {
        const char* ruri;
        int type;
        const char* user;
        const char* host;
        const char* maddr;
        int port;
    } const cases[] = {
        {"tel:+49-30-1234", UCE_ADDRESS_TYPE_E164, "+49301234", "", "", 0},
        {"sip:4711@10.0.0.2", UCE_ADDRESS_TYPE_E164, "4711", "", "", 0},
        {"sip:bob@example.com:5070;maddr=10.1.1.1", UCE_ADDRESS_TYPE_SIPURL, "bob", "example.com", "10.1.1.1", 5070},
        {"sip:office@10.0.0.2;user=phone", UCE_ADDRESS_TYPE_E164, "office", "", "", 0},
        {"sip:a%5Bb%5D@10.0.0.2", UCE_ADDRESS_TYPE_SIPURL, "a[b]", "10.0.0.2", "", 0},
    };
    for (const auto& c : cases)
    {
        auto setup = build(invite(c.ruri, "<sip:alice@10.0.0.1>", ""));
        const sUceGenericAddressElement& called = setup->m_calledParty;
        // Arrival of the called party is marked twice, by this field and by the parameter bit, and
        // the two must agree.
        EXPECT_EQ(setup->m_calledPartyReceived, 1) << c.ruri;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_CALLED_PARTY)) << c.ruri;
        ASSERT_EQ(called.m_addressType, c.type) << c.ruri;
        if (c.type == UCE_ADDRESS_TYPE_E164)
        {
            EXPECT_STREQ(called.m_e164.m_digits, c.user) << c.ruri;
            // The nature of address stays 0 even for the number with a plus. The calling party
            // differs: there the plus leaves the digits and is expressed by the nature.
            EXPECT_EQ(called.m_e164.m_natureOfAddress, 0) << c.ruri;
        }
        else
        {
            EXPECT_STREQ(called.m_url.m_user, c.user) << c.ruri;
            EXPECT_STREQ(called.m_url.m_host, c.host) << c.ruri;
            EXPECT_STREQ(called.m_url.m_maddr, c.maddr) << c.ruri;
            EXPECT_EQ(called.m_url.m_port, c.port) << c.ruri;
        }
    }
}

TEST_F(UceSetupTest, CallingPartyAndPresentation)
{
    // For a caller, "+4930555" becomes the digits "4930555" with nature 4 and the plus mark set.
    // User parameters such as cpc are cut off. An anonymous From, in either spelling, gives
    // presentation 1, and "unavailable" gives 4, both in number form. In the last row the digits
    // come from P-Asserted-Identity while the presentation remains 1.
    struct
    {
        const char* from;
        const char* extra;
        int type;
        const char* user;
        int presentation;
        int noa;
        int plus;  // the plus mark (offset 428) of a number
    } const cases[] = {
        {"<sip:1234;cpc=ordinary@10.0.0.1>", "", UCE_ADDRESS_TYPE_E164, "1234", 0, 0, 0},
        {"<sip:+4930555@10.0.0.1>", "", UCE_ADDRESS_TYPE_E164, "4930555", 0, 4, 1},
        {"<sip:alice@example.com>", "", UCE_ADDRESS_TYPE_SIPURL, "alice", 0, 0, 0},
        {"\"Anonymous\" <sip:Anonymous@anonymous.invalid>", "", UCE_ADDRESS_TYPE_E164, "", 1, 0, 0},
        {"<sip:unavailable@unknown.invalid>", "", UCE_ADDRESS_TYPE_E164, "unavailable", 4, 0, 0},
        {"<sip:anonymous@anonymous.invalid>", "Privacy: id\r\nP-Asserted-Identity: <sip:5551234@pai.example>\r\n",
         UCE_ADDRESS_TYPE_E164, "5551234", 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        auto setup = build(invite("sip:bob@10.0.0.2", c.from, c.extra));
        const sUceGenericAddressElement& calling = setup->m_callingParty.m_address;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY)) << c.from;
        // Ends the test on a wrong type, since the two branches read different parts of the
        // address.
        ASSERT_EQ(calling.m_addressType, c.type) << c.from;
        if (c.type == UCE_ADDRESS_TYPE_E164)
        {
            EXPECT_STREQ(calling.m_e164.m_digits, c.user) << c.from;
            EXPECT_EQ(calling.m_e164.m_natureOfAddress, c.noa) << c.from;
            int32_t mark = -1;
            // Read by byte offset, so this also pins the layout of the message: a field added or
            // resized before byte 428 shows up here. memcpy keeps the read valid at any alignment.
            std::memcpy(&mark, reinterpret_cast<const uint8_t*>(setup.get()) + 428, sizeof mark);
            EXPECT_EQ(mark, c.plus) << c.from;
            // A caller's number is no home number of this switch.
            EXPECT_EQ(calling.m_e164.m_addressType, 0) << c.from;
        }
        else
        {
            EXPECT_STREQ(calling.m_url.m_user, c.user) << c.from;
            // The host is a literal because a single row has a URL caller. Another URL row with a
            // different host would need a host column.
            EXPECT_STREQ(calling.m_url.m_host, "example.com") << c.from;
        }
        EXPECT_EQ(setup->m_callingParty.m_presentationIndicator, c.presentation) << c.from;
    }
}

TEST_F(UceSetupTest, SubscriberWithNonNumericUserTakesHomeNumber)
{
    // The From user "alice" would otherwise give a URL address, as in CallingPartyAndPresentation.
    // With this endpoint data the SETUP carries the public number as an E.164 address instead.
    XLA::XlaEpInfoReplyMsg ep;
    ep.m_accountAuth = 1;
    ep.m_epId = 77;
    std::snprintf(ep.m_publicNumber, sizeof ep.m_publicNumber, "%s", "3035551000");
    auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@example.com>", ""), &ep);
    EXPECT_EQ(setup->m_callingParty.m_address.m_addressType, UCE_ADDRESS_TYPE_E164);
    EXPECT_STREQ(setup->m_callingParty.m_address.m_e164.m_digits, "3035551000");
    // The endpoint identifier 77 serves twice: as the ingress endpoint and, as no associated
    // endpoint is set in the data, as the associated one too.
    EXPECT_EQ(setup->m_ingressEpid, 77);
    EXPECT_EQ(setup->m_origEndpointKind, 1);
    EXPECT_EQ(setup->m_associatedEpid, 77);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT));
}

// Without a registered contact for the top Contact the associated endpoint is
// the endpoint itself, whatever associated endpoint its data names; an
// endpoint of another kind gives none.
TEST_F(UceSetupTest, AssociatedEndpointWithoutARegisteredContactIsTheEndpoint)
{
    // Pairs of m_accountAuth and the associated endpoint expected for it: kinds 1 and 2 give the
    // endpoint's own 77, kind 4 gives 0.
    for (const auto& [kind, expected] : {std::pair{1, 77}, std::pair{2, 77}, std::pair{4, 0}})
    {
        SCOPED_TRACE(kind);
        XLA::XlaEpInfoReplyMsg ep;
        ep.m_accountAuth = kind;
        ep.m_epId = 77;
        // A decoy that differs from 77: a result of 55 would show that the identifier was taken
        // from the endpoint data.
        ep.m_associatedEpId = 55;
        auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", ""), &ep);
        EXPECT_EQ(setup->m_associatedEpid, expected);
        // The parameter bit is set for kind 4 as well. A reader of the SETUP must therefore expect
        // the bit together with the value 0.
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT));
    }
}

namespace
{
// An application that adds a field of its own to the SETUP (or fails to).
class cSetupAppl : public cSipBaseCallpAppl
{
public:
    // Runs in the middle of the build. It first notes what the SETUP holds at that moment, then
    // writes its own field, and returns the result chosen by the test.
    int buildUceSetupMsg(cUceSetup& msg, XLA::XlaEpInfoReplyMsg&, cSip*, cUcePduInfo* pdu) override
    {
        ++m_calls;
        // Copied now, because the builder goes on changing the message after this call returns.
        m_doNotForwardSeen = msg.m_bDoNotForward;
        // A null PDU area counts as a missing group.
        m_emergencyGroupSeen = pdu != nullptr && pdu->hasDataType(cUcePduInfo::eTLV_T_SIP_GeoLocation);
        // The builder itself stores 1 here for a hotline-retry call type, so a 7 can be traced to
        // this method. It is written before the result is returned, and so it is present in the
        // failing case too.
        msg.m_hotlineRetry = 7;
        return m_result;
    }
    int m_calls = 0;
    // Any value other than 0 plays a failing application.
    int m_result = 0;
    uint8_t m_doNotForwardSeen = 0;
    bool m_emergencyGroupSeen = false;
};
}  // namespace

TEST_F(UceSetupTest, ApplicationAddsItsPartAndTheEndpointMayExemptTheAudit)
{
    // With bit 26 of m_attributes2 set the exemption is expected; the failing application changes
    // nothing in the expected SETUP, which still carries the 7.
    struct
    {
        const char* name;
        uint32_t attributes2;
        int applResult;
        bool exempt;
    } const cases[] = {
        {"ordinary endpoint", 0, 0, false},
        {"endpoint without long-call audit", 1u << 26, 0, true},
        // A failing application part is only traced: the SETUP is built.
        {"application fails", 0, 1, false},
    };
    for (const auto& c : cases)
    {
        // A fresh application for each case, so that m_calls counts one build and its audit flag
        // does not carry over from the row before.
        cSetupAppl appl;
        appl.m_result = c.applResult;
        m_ctx.setSipAppl(&appl);
        // The context is shared by the cases. Without this reset the second row's 1 would still be
        // there when the third row expects 0.
        m_ctx.m_bits.m_noLongCallAudit = 0;
        XLA::XlaEpInfoReplyMsg ep;
        ep.m_attributes2 = c.attributes2;
        auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", ""), &ep);
        EXPECT_EQ(appl.m_calls, 1) << c.name;
        EXPECT_EQ(setup->m_hotlineRetry, 7) << c.name;
        // The exemption has to arrive in three places: the parameter bit of the SETUP, the bit of
        // the context and the flag of the application.
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_NO_LONG_CALL_AUDIT), c.exempt) << c.name;
        EXPECT_EQ(m_ctx.m_bits.m_noLongCallAudit, c.exempt ? 1u : 0u) << c.name;
        EXPECT_EQ(appl.m_noLongCallAudit, c.exempt) << c.name;
        // m_ctx lives longer than appl, which ends with this pass of the loop, so the pointer is
        // taken back first.
        m_ctx.setSipAppl(nullptr);
    }
}

// The application adds its part right after the caller's endpoint
// identifier: before the session description, the do-not-forward mark and
// the emergency steps, which it neither sees nor can undo.
TEST_F(UceSetupTest, ApplicationPartComesBeforeTheLaterSteps)
{
    // The mode is global and UceSetupTest::TearDown does not touch it, so the test saves it and
    // puts it back at the end.
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_ESRP_2);
    cSetupAppl appl;
    m_ctx.setSipAppl(&appl);
    // One header for each later step: X-Brandel sets the do-not-forward mark, and
    // Resource-Priority in this ESRP mode gives the emergency group.
    auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>",
                              "X-Brandel: Handled Destination Only\r\nResource-Priority: esnet.1\r\n"));
    // The two fields checked next start as 0 and false. They say something about the order only if
    // the application was really called.
    EXPECT_EQ(appl.m_calls, 1);
    EXPECT_EQ(appl.m_doNotForwardSeen, 0);
    EXPECT_FALSE(appl.m_emergencyGroupSeen);
    // The counterpart of the checks above: both marks were absent during the application's call
    // and are present in the finished SETUP.
    EXPECT_EQ(setup->m_bDoNotForward, 1);
    EXPECT_TRUE(setup->m_pduInfo.hasDataType(cUcePduInfo::eTLV_T_SIP_GeoLocation));
    m_ctx.setSipAppl(nullptr);
    sipCmnControl.setE911mode(savedMode);
}

TEST_F(UceSetupTest, HeaderFieldsAndBits)
{
    // The one X-Brandel-Call-Type header holds four comma-separated tokens, and they spread over
    // several fields: the service call type 0x12, the hotline retry 1 and the class mark 4.
    auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>",
                              "X-Brandel-Call-Type: dss_call,dss_redirect,hotline-retry,Org-NWid-external-public\r\n"
                              "X-Brandel: Handled Destination Only\r\n",
                              "Max-Forwards: 70\r\n"));
    EXPECT_EQ(setup->m_smType, 1);
    EXPECT_EQ(setup->m_callSide, 0);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_SM_TYPE));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_LEG_KIND_MARK));
    // One less than the received Max-Forwards: 70 gives 69.
    EXPECT_EQ(setup->m_hopCounter, 69);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_HOP_COUNTER));
    EXPECT_EQ(setup->m_svcCallType, 0x12);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_SVC_CALL_TYPE));
    EXPECT_EQ(setup->m_hotlineRetry, 1);
    EXPECT_EQ(setup->m_classMarks.classmarks, 4u);
    EXPECT_EQ(setup->m_bDoNotForward, 1);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD));
    int32_t index = 0;
    // Tells readData how much room the target has, so it must be the size of index.
    uint16_t len = sizeof index;
    ASSERT_EQ(setup->m_pduInfo.readData(&index, len, cUcePduInfo::PDU_CONTEXT_INDEX), PDU_OK);
    EXPECT_EQ(index, 42);
    // The message keeps the length of its tunnelled items in a field of its own. It has to equal
    // the real length after the last item was added, and other tests repeat this check where items
    // are added or dropped.
    EXPECT_EQ(setup->m_pduLength, setup->m_pduInfo.length());

    // Do-not-forward only for the exact texts; no Max-Forwards, no hop counter.
    auto other = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", "X-Brandel: handled destination only\r\n",
                              ""));
    // The header differs from the accepted text in upper and lower case alone, which is enough to
    // leave the mark unset.
    EXPECT_EQ(other->m_bDoNotForward, 0);
    EXPECT_FALSE(hasParam(*other, UCE_MSGPARAM_HOP_COUNTER));
    EXPECT_EQ(other->m_svcCallType, 0);
}

TEST_F(UceSetupTest, ReasonHeadersWhenTheEndpointPassesThem)
{
    // Two different protocols and a repeated Q.850, so the header list is more than a single
    // value.
    const std::string reasons = "Reason: Q.850;cause=16\r\nReason: SIP;cause=200\r\nReason: Q.850;cause=31\r\n";
    auto without = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", reasons));
    EXPECT_FALSE(without->m_pduInfo.hasDataType(cUcePduInfo::eTLV_N_Sip_REASON));
    // The bit stays set in m_ctx from here on, so the build without it has to come first. The
    // INVITE is the same in both builds.
    m_ctx.m_bits.m_xlaEpAttrPassReasonHdr = 1;
    auto with = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", reasons));
    EXPECT_TRUE(with->m_pduInfo.hasDataType(cUcePduInfo::eTLV_N_Sip_REASON));
}

TEST_F(UceSetupTest, UnknownHeadersAtMostTen)
{
    // Twelve headers against a limit of ten: X-U1 to X-U10 travel and X-U11 is the first to be
    // dropped.
    std::string extra;
    for (int i = 1; i <= 12; ++i)
        extra += "X-U" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", extra));
    std::string text;
    ASSERT_EQ(setup->m_pduInfo.readData(text, cUcePduInfo::PDU_HEADER_TRANSPARENCY), PDU_OK);
    // The item keeps whole header lines, CRLF included. Names with two digits are searched because
    // "X-U1" would also be found inside "X-U10".
    EXPECT_NE(text.find("X-U10: 10\r\n"), std::string::npos);
    EXPECT_EQ(text.find("X-U11"), std::string::npos);
}

TEST_F(UceSetupTest, TransparentHeadersOnlyWithinTheSizeBudget)
{
    // Names the header that should travel in the nested area. TearDown clears the list again.
    sipControl.setTransparentHeaders("X-Big");
    // The header also travels as unknown-header text, so the second SETUP is
    // near its budget before the transparent area would be nested.
    for (const std::size_t size : {std::size_t{400}, std::size_t{1500}})
    {
        auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>",
                                  "X-Big: " + std::string(size, 'x') + "\r\n"));
        const bool nested = setup->m_pduInfo.hasDataType(cUcePduInfo::PDU_SETUP_TRANSPARENT_HEADERS);
        // The 400-character value fits and is nested; with 1500 characters the area is left out,
        // yet build() still expects the result 0.
        EXPECT_EQ(nested, size == 400) << size;
        if (nested)
        {
            // 15360 is 15 times 1024; the length to be sent must stay below it once the area has
            // been nested.
            EXPECT_LT(setup->sendLength(), 15360u);
        }
        // Checked for both sizes: leaving out the area must not leave a length behind that counts
        // it.
        EXPECT_EQ(setup->m_pduLength, setup->m_pduInfo.length()) << size;
    }
}

// In ESRP mode the largest History-Info index goes into its own field, also
// when the transparent area that carries the headers does not fit.
TEST_F(UceSetupTest, EsrpHistoryIndexAlsoWhenTheTransparentAreaIsDropped)
{
    // Saved because this fixture's TearDown does not restore the global mode.
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_ESRP_2);
    // The size sets the length of the user in the second History-Info. With 40 characters the area
    // fits, with 1500 it does not.
    for (const std::size_t size : {std::size_t{40}, std::size_t{1500}})
    {
        // The indexes are 1 and 1.1.2. The second is the larger one, and it stands in the very
        // header whose length makes the area too big.
        auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>",
                                  "History-Info: <sip:a@10.0.0.3>;index=1;rc=1\r\nHistory-Info: <sip:" +
                                      std::string(size, 'h') + "@10.0.0.4>;index=1.1.2;mp=1\r\n"));
        EXPECT_EQ(setup->m_pduInfo.hasDataType(cUcePduInfo::PDU_SETUP_TRANSPARENT_HEADERS), size == 40) << size;
        // The same index in both passes, so taking it from the headers must not depend on whether
        // the area could be added.
        EXPECT_STREQ(setup->m_ng911Data.m_historyIndex, "1.1.2") << size;
    }
    sipCmnControl.setE911mode(savedMode);
}

TEST_F(UceSetupTest, WithoutParsedMessageNothingIsBuilt)
{
    auto setup = std::make_unique<cUceSetup>();
    // Filled by hand because build() always supplies a parsed message. With a null message the
    // builder returns 1 instead of the 0 of a finished SETUP.
    cEventData data(nullptr, nullptr, nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
    EXPECT_EQ(m_ctx.sipFormUceSetupMsg(data), 1);
}

TEST_F(UceSetupTest, RequestUriGruuAsksForTheGruuService)
{
    // The accepted GRUU is 30 characters long: 9 for "urn:uuid:" and 21 after it. One more
    // character makes the whole build fail with 1; it is not cut to fit.
    struct
    {
        const char* name;
        const char* ruri;
        int rc;
    } const cases[] = {
        {"valid GRUU", "sip:bob@10.0.0.2;gr=urn:uuid:f81d4fae-7dec-11d0-a7", 0},
        {"GRUU one character too long", "sip:bob@10.0.0.2;gr=urn:uuid:f81d4fae-7dec-11d0-a76", 1},
        {"no GRUU", "sip:bob@10.0.0.2", 0},
    };
    for (const auto& c : cases)
    {
        // Uses the form of build() that returns the result, since the second row is meant to fail.
        int rc = -1;
        auto setup = build(invite(c.ruri, "<sip:alice@10.0.0.1>", ""), rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        // The contents of a SETUP are checked only for a successful build.
        if (rc != 0)
            continue;
        // Taken from the row's own URI, so a new row needs no further column to say whether a GRUU
        // is expected.
        const bool gruu = std::strstr(c.ruri, ";gr=") != nullptr;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT3_GRUU), gruu) << c.name;
        EXPECT_STREQ(setup->m_ng911Gruu.m_gruu, gruu ? "urn:uuid:f81d4fae-7dec-11d0-a7" : "") << c.name;
        // The service request is tied to the GRUU: start flag 1 with service 219, or 0 in both
        // fields when the URI has none.
        EXPECT_EQ(setup->m_svcInitRequest.m_startService, gruu ? 1 : 0) << c.name;
        EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, gruu ? 219 : 0) << c.name;
    }
}

TEST(UceContactAddressTest, EndpointParametersOfTheTopContact)
{
    // With both eplid and elid the result is their values joined by "|", followed by evlid if
    // given. The part of eplid from a colon on is dropped, and parts are cut to 15 characters:
    // "0123456789abcdef:x" first becomes 16 characters and then "0123456789abcde". With only one
    // of the two the result is the host of the Contact.
    struct
    {
        const char* contact;
        const char* address;
    } const cases[] = {
        {"<sip:a@10.0.0.7;eplid=ab:cd;elid=e1>", "ab|e1"},
        {"<sip:a@10.0.0.7;eplid=01234567890123456789;elid=e1;evlid=v12345678901234567>",
         "012345678901234|e1|v12345678901234"},
        {"<sip:a@10.0.0.7;eplid=0123456789abcdef:x;elid=e1>", "0123456789abcde|e1"},
        {"<sip:a@10.0.0.7;eplid=p1>", "10.0.0.7"},
        {"<sip:a@host.example;elid=e1>", "host.example"},
    };
    for (const auto& c : cases)
    {
        auto msg = uceRequest("INVITE", std::string("Contact: ") + c.contact + "\r\n");
        EXPECT_EQ(getContactFromEpId(msg.get()), c.address) << c.contact;
    }
    // Neither a request without Contact nor a null message is an error: both give an empty string.
    auto none = uceRequest("INVITE", "");
    EXPECT_EQ(getContactFromEpId(none.get()), "");
    EXPECT_EQ(getContactFromEpId(nullptr), "");
}

namespace
{
// Adds two things to the base fixture: the global emergency mode is put back after each test, and
// locate() runs the location step by itself, without the rest of the SETUP builder.
class UceLocationTest : public UceSetupTest
{
protected:
    void TearDown() override
    {
        // Done in TearDown so that it also happens when a fatal assertion ends a test early. The
        // tests of this fixture can therefore set a mode without saving the old one.
        sipCmnControl.setE911mode(E911_ENTERPRISE);
        UceSetupTest::TearDown();
    }
    // The location step on the INVITE with an optional PIDF-LO body in its
    // record.
    std::unique_ptr<cUceSetup> locate(const std::string& text, const char* pidfLo)
    {
        m_msg = uceParsed(text);
        sip_msg_struct_t rec("", 0, 0, false);
        // The record gets a heap copy of its own and not the literal. Both the record and the
        // parsed body belong to this call, so what a test reads later must have been copied into
        // the SETUP or the context.
        if (pidfLo != nullptr)
            rec.pLocationObjBody = strdup(pidfLo);
        auto setup = std::make_unique<cUceSetup>();
        // The step is called directly here, so the item area has to be set up first. This also
        // ties the area to m_pduLength, the length that PsapKeepsTheBodyWithoutTheBits compares.
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        // The step answers 1 in these cases, unlike sipFormUceSetupMsg, which gives 0 for a
        // finished SETUP.
        EXPECT_EQ(m_ctx.processGeoLocationDataFromInviteMethod(*setup, &setup->m_ng911Data, m_msg.get(), &rec,
                                                               &setup->m_pduInfo),
                  1);
        return setup;
    }
};

// A short location body; the tests compare it as text, so its content does not matter beyond being
// recognisable.
constexpr const char* kPidfLo = "<presence><tuple id=\"1\"/></presence>";
}  // namespace

TEST_F(UceLocationTest, LocationKindOfAnEmergencyCall)
{
    // Kind 1 is a location by value: a body, and no geolocation-sip option in Supported. With that
    // option the Geolocation reference decides and the kind is 2, although the same body is there.
    // With neither header nor body the kind is 3 and the reference stays empty.
    struct
    {
        const char* name;
        std::string extra;
        const char* pidfLo;
        int32_t kind;
        const char* ref;
    } const cases[] = {
        {"value, no option tag", "Geolocation: <cid:loc1@h>\r\n", kPidfLo, 1, "cid:loc1@h"},
        {"reference wins over a body", "Supported: geolocation-sip\r\nGeolocation: <cid:loc1@h>\r\n", kPidfLo, 2,
         "cid:loc1@h"},
        {"by number", "", nullptr, 3, ""},
    };
    for (const auto& c : cases)
    {
        auto setup = locate(invite("urn:service:sos", "<sip:alice@10.0.0.1>", c.extra), c.pidfLo);
        const sNG911Data& d = setup->m_ng911Data;
        EXPECT_EQ(d.m_locationKind, c.kind) << c.name;
        EXPECT_STREQ(d.m_ref, c.ref) << c.name;
        EXPECT_STREQ(d.m_urn, "urn:service:sos") << c.name;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL)) << c.name;
        EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, 139) << c.name;
        // These INVITEs have no Resource-Priority, so one is to be generated.
        // RouteAndRequestUriOfAnEsrp shows the opposite, with the header present.
        EXPECT_EQ(d.m_generateResourcePriority, 1) << c.name;
        // In the second row a body was given but must not be packed, since the reference won. The
        // item and the spare-area bit follow the kind together.
        EXPECT_EQ(setup->m_pduInfo.hasDataType(cUcePduInfo::PDU_PIDF_LO_BODY), c.kind == 1) << c.name;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_SPARE_AREA), c.kind == 1) << c.name;
    }
    ASSERT_NE(m_ctx.getOptInfo(), nullptr);
    // The last row came without a body and the records of the earlier rows are gone, so this text
    // is a copy that the context kept from before.
    EXPECT_EQ(m_ctx.getOptInfo()->m_pidfLoBody, kPidfLo);
}

TEST_F(UceLocationTest, PsapKeepsTheBodyWithoutTheBits)
{
    // In this mode the body item is expected without the spare-area bit, whereas a location by
    // value in the test above sets both.
    sipCmnControl.setE911mode(E911_PSAP);
    auto setup = locate(invite("urn:service:sos", "<sip:alice@10.0.0.1>", ""), kPidfLo);
    EXPECT_TRUE(setup->m_pduInfo.hasDataType(cUcePduInfo::PDU_PIDF_LO_BODY));
    EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_SPARE_AREA));
    EXPECT_EQ(setup->m_pduLength, setup->m_pduInfo.length());
}

TEST_F(UceLocationTest, RouteAndRequestUriOfAnEsrp)
{
    // The route is stored without brackets and without ";lr", whichever way the header was
    // written. The request URI is kept with its scheme, be it sip, sips or tel, in the field that
    // otherwise holds the service URN.
    struct
    {
        const char* name;
        std::string ruri;
        std::string route;
        const char* expectRoute;
        const char* urn;
    } const cases[] = {
        {"bracketed with lr", "sip:911@10.0.0.2", "Route: <sip:esrp@10.0.0.9;lr>\r\n", "sip:esrp@10.0.0.9",
         "sip:911@10.0.0.2"},
        {"without brackets", "tel:911", "Route: sip:esrp@10.0.0.9;lr\r\n", "sip:esrp@10.0.0.9", "tel:911"},
        {"no route", "sips:psap@example.net", "", "", "sips:psap@example.net"},
    };
    sipCmnControl.setE911mode(E911_ESRP_2);
    for (const auto& c : cases)
    {
        auto setup = locate(invite(c.ruri, "<sip:alice@10.0.0.1>", c.route + "Resource-Priority: esnet.1\r\n"),
                            nullptr);
        EXPECT_STREQ(setup->m_ng911Data.m_route, c.expectRoute) << c.name;
        EXPECT_STREQ(setup->m_ng911Data.m_urn, c.urn) << c.name;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL)) << c.name;
        // Resource-Priority has been received, so none is to be generated.
        EXPECT_EQ(setup->m_ng911Data.m_generateResourcePriority, 0) << c.name;
        EXPECT_EQ(setup->m_ng911Data.m_locationKind, 0) << c.name;
    }
}

TEST_F(UceLocationTest, GruuMustValidate)
{
    sNG911GruuData gruu{};
    // An empty GRUU is refused with 1, the same result the SETUP builder gives for one that is too
    // long, and the target stays empty.
    EXPECT_EQ(m_ctx.populateGruuInUceMsg(gruu, ""), 1);
    EXPECT_STREQ(gruu.m_gruu, "");
}

namespace
{
// The text of one item of the SETUP's pass-through group; false when the
// group or the item is missing.
bool passThroughItem(const cUceSetup& setup, uint16_t type, std::string& text)
{
    // Cleared before the first return, so a caller that reuses its string finds it empty when the
    // item is missing. SpamDataAndGruusOfTheRequest relies on this.
    text.clear();
    const uint8_t* group = nullptr;
    uint32_t groupLength = 0;
    // Two steps: find the group among the top-level items, then search inside its bytes for the
    // wanted type. The pointers lead into the SETUP and are not copies.
    if (setup.m_pduInfo.getPduItemPointer(cUcePduInfo::eTLV_T_SIP_GeoLocation, &group, &groupLength) != PDU_OK)
        return false;
    uint16_t found = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (cUcePduInfo::getTLV(group, groupLength, type, &found, &length, &data) != PDU_OK)
        return false;
    // Copied by length, as the item is delimited by its length field, and so that the text does
    // not depend on the SETUP any longer.
    text.assign(reinterpret_cast<const char*>(data), length);
    return true;
}
}  // namespace

TEST_F(UceLocationTest, PassThroughHeadersOfAnEmergencyInvite)
{
    // The same INVITE with three Call-Info headers runs in three modes. E911_ESRP_1 leaves out the
    // one with purpose EES-CallId, E911_ESRP_2 the one with nena-CallId, and each keeps the other
    // system's id and the plain info. The enterprise mode keeps all three but passes no
    // Resource-Priority.
    struct
    {
        const char* name;
        eE911Mode mode;
        const char* callInfo;
        bool resourcePriority;
    } const cases[] = {
        {"ESRP EU: its call id stays behind", E911_ESRP_1,
         "Call-Info: <urn:id:2>;purpose=nena-CallId\r\nCall-Info: <http://h/x>;purpose=info\r\n", true},
        {"ESRP US: its call id stays behind", E911_ESRP_2,
         "Call-Info: <urn:id:1>;purpose=EES-CallId\r\nCall-Info: <http://h/x>;purpose=info\r\n", true},
        {"enterprise: every Call-Info, no Resource-Priority", E911_ENTERPRISE,
         "Call-Info: <urn:id:1>;purpose=EES-CallId\r\nCall-Info: <urn:id:2>;purpose=nena-CallId\r\n"
         "Call-Info: <http://h/x>;purpose=info\r\n",
         false},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.setE911mode(c.mode);
        auto setup = build(invite("urn:service:sos", "<sip:alice@10.0.0.1>",
                                  "Call-Info: <urn:id:1>;purpose=EES-CallId\r\n"
                                  "Call-Info: <urn:id:2>;purpose=nena-CallId\r\n"
                                  "Call-Info: <http://h/x>;purpose=info\r\n"
                                  "Resource-Priority: esnet.1, esnet.2\r\nSpam-Score: 3\r\n"));
        std::string text;
        // Only the group carries them: nothing at the top level.
        EXPECT_FALSE(setup->m_pduInfo.hasDataType(cUcePduInfo::eTLV_T_SIP_CallInfo)) << c.name;
        EXPECT_FALSE(setup->m_pduInfo.hasDataType(cUcePduInfo::eTLV_T_SIP_SpamScore)) << c.name;
        ASSERT_TRUE(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_CallInfo, text)) << c.name;
        // Compared as one string, so the order of the headers and their line ends count too.
        EXPECT_EQ(text, c.callInfo) << c.name;
        EXPECT_EQ(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_ResourcePriority, text), c.resourcePriority)
            << c.name;
        if (c.resourcePriority)
        {
            // The received header lists two values in one line; they travel as two headers with
            // one value each.
            EXPECT_EQ(text, "Resource-Priority: esnet.1\r\nResource-Priority: esnet.2\r\n") << c.name;
        }
        ASSERT_TRUE(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_SpamScore, text)) << c.name;
        EXPECT_EQ(text, "Spam-Score: 3\r\n") << c.name;
    }
}

namespace
{
// The INVITE with spam parameters on its top Via.
std::string inviteWithVia(const std::string& ruri, const std::string& viaParams, const std::string& extra)
{
    std::string text = invite(ruri, "<sip:alice@10.0.0.1>", extra);
    const std::string branch = "branch=z9hG4bK1";
    // Inserted directly behind the branch value, so viaParams must be empty or start with a
    // semicolon. The first match is the right one because the Via is the first header of the text.
    text.insert(text.find(branch) + branch.size(), viaParams);
    return text;
}
}  // namespace

TEST_F(UceLocationTest, SpamDataAndGruusOfTheRequest)
{
    // Which source sets the score depends on the mode. In E911_ESRP_1 a Via with spam=4 and a
    // header with 7 give 7, and the Via alone gives 4. In E911_ESRP_2 NENA-CallSuspicion=2 beats
    // the header's 7, and spam=9 is ignored. A header of "85;model=..." counts as 85. The
    // enterprise mode sets no score but still passes the header.
    struct
    {
        const char* name;
        eE911Mode mode;
        const char* viaParams;
        const char* spamScore;
        const char* spamItem;  // null: no item
        bool scored;
        int32_t score;
        bool group;  // the pass-through group is built (the GRUU alone makes none)
        const char* scoreItem;  // the passed Spam-Score header; null: no item
    } const cases[] = {
        {"EU: the Spam-Score header overwrites the Via value", E911_ESRP_1, ";spam=4;spam-detail=\"robo\"",
         "Spam-Score: 7\r\n", "spam=4;spam-detail=\"robo\"", true, 7, true, "Spam-Score: 7\r\n"},
        {"EU: the Via value alone", E911_ESRP_1, ";spam=4", "", "spam=4", true, 4, true, nullptr},
        {"US: the Via suspicion overwrites the header", E911_ESRP_2, ";NENA-CallSuspicion=2;spam=9",
         "Spam-Score: 7\r\n", "NENA-CallSuspicion=2", true, 2, true, "Spam-Score: 7\r\n"},
        // The score field takes numbers only; the header itself passes
        // unchanged.
        {"US: a score that is not a number is left out of the field", E911_ESRP_2, "", "Spam-Score: high\r\n",
         nullptr, false, 0, true, "Spam-Score: high\r\n"},
        {"US: the header passes with its parameters", E911_ESRP_2, "", "Spam-Score: 85;model=\"v2\"\r\n", nullptr,
         true, 85, true, "Spam-Score: 85;model=\"v2\"\r\n"},
        {"enterprise: neither", E911_ENTERPRISE, ";spam=4;NENA-CallSuspicion=2", "Spam-Score: 7\r\n", nullptr, false,
         0, true, "Spam-Score: 7\r\n"},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.setE911mode(c.mode);
        // The GRUU is the 30-character one that passes the length check, so build() can expect the
        // result 0.
        auto setup =
            build(inviteWithVia("sip:bob@10.0.0.2;gr=urn:uuid:f81d4fae-7dec-11d0-a7", c.viaParams, c.spamScore));
        std::string text;
        EXPECT_EQ(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_VIA_Spam_Params, text), c.spamItem != nullptr)
            << c.name;
        // With no item expected the string must be empty, which holds because passThroughItem
        // clears it, even though the string is reused from check to check.
        EXPECT_EQ(text, c.spamItem != nullptr ? c.spamItem : "") << c.name;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_SPAM_SCORE), c.scored) << c.name;
        EXPECT_EQ(setup->m_ng911Data.m_spamScore, c.score) << c.name;
        EXPECT_EQ(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_SpamScore, text), c.scoreItem != nullptr)
            << c.name;
        EXPECT_EQ(text, c.scoreItem != nullptr ? c.scoreItem : "") << c.name;
        // The GRUU travels in the group together with another text, and
        // alone it makes no group.
        EXPECT_EQ(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_RURI_GRUU, text), c.group) << c.name;
        EXPECT_EQ(text, c.group ? "urn:uuid:f81d4fae-7dec-11d0-a7" : "") << c.name;
        EXPECT_FALSE(setup->m_pduInfo.hasDataType(cUcePduInfo::eTLV_T_SIP_RURI_GRUU)) << c.name;
    }
    // The opposite case: neither GRUU nor spam data in the request, and hence no group in the
    // SETUP.
    auto plain = build(inviteWithVia("sip:bob@10.0.0.2", "", ""));
    EXPECT_FALSE(plain->m_pduInfo.hasDataType(cUcePduInfo::eTLV_T_SIP_GeoLocation));
}

TEST_F(UceLocationTest, CallInfoIdentifiersByMode)
{
    // Each ESRP mode knows its own purposes: EES-CallId in E911_ESRP_1, nena-CallId and
    // nena-IncidentId in E911_ESRP_2. An id that is missing, or present only in the other system's
    // form, is marked as to be generated. The ESRP rows store the bare URI, "urn:id:1", while the
    // PSAP row keeps the complete header value.
    struct
    {
        const char* name;
        eE911Mode mode;
        const char* callInfo;
        const char* callId;
        bool generateCallId;
        bool generateIncidentId;
        bool ng911Call;
    } const cases[] = {
        {"EU: call id given, incident id to generate", E911_ESRP_1,
         "Call-Info: <urn:id:1>;purpose=EES-CallId\r\nCall-Info: <http://h/x>;purpose=info\r\n", "urn:id:1", false,
         true, true},
        {"US: both given", E911_ESRP_2,
         "Call-Info: <urn:id:2>;purpose=nena-CallId\r\nCall-Info: <urn:inc:2>;purpose=nena-IncidentId\r\n"
         "Call-Info: <http://h/x>;purpose=info\r\n",
         "urn:id:2", false, false, true},
        {"US: only an EU id, both to generate", E911_ESRP_2, "Call-Info: <urn:id:1>;purpose=EES-CallId\r\n", "", true,
         true, true},
        {"PSAP: the whole value of either id", E911_PSAP, "Call-Info: <urn:id:1>;purpose=EES-CallId\r\n",
         "<urn:id:1>;purpose=EES-CallId", false, false, true},
        {"ESRP without Call-Info: both to generate", E911_ESRP_1, "", "", true, true, true},
        {"enterprise: nothing to generate", E911_ENTERPRISE, "Call-Info: <urn:id:1>;purpose=EES-CallId\r\n", "",
         false, false, false},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.setE911mode(c.mode);
        // The request URI is an ordinary sip:911 and no service URN, so it is the mode that makes
        // the difference between the rows.
        auto setup = build(invite("sip:911@10.0.0.2", "<sip:alice@10.0.0.1>", c.callInfo));
        EXPECT_STREQ(setup->m_ng911Data.m_emergencyCallId, c.callId) << c.name;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE), c.generateCallId) << c.name;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE), c.generateIncidentId)
            << c.name;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT3_NG911_CALL), c.ng911Call) << c.name;
        // None of these purposes is CCS-Call, so the marker must stay away; the request after the
        // loop shows it set.
        EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER)) << c.name;
    }
    // Set again so that the last part does not depend on which row ends the table.
    sipCmnControl.setE911mode(E911_ENTERPRISE);
    auto ccs = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", "Call-Info: <sip:ccs@h>;purpose=CCS-Call\r\n"));
    EXPECT_TRUE(hasParam(*ccs, UCE_MSGPARAM_EXT2_CCS_MARKER));
    EXPECT_EQ(ccs->m_ccsCallMarker, 1);
}

// Items of the SETUP read from the INVITE's Alert-Info and Resource-Priority
// and, in ESRP mode, the caller's URI from P-Asserted-Identity or the From.
TEST_F(UceLocationTest, AutoAnswerPsapCallBackAndEsrpCallerUri)
{
    // Auto-answer needs the exact text alert-autoanswer: another info value or other capitals give
    // neither the mark nor a delay, even with delay=3 present. The caller's URI appears in ESRP
    // mode alone; it comes from P-Asserted-Identity when privacy is 1 and from the caller's own
    // URI when it is 4.
    struct
    {
        const char* name;
        eE911Mode mode;
        const char* extra;
        int32_t privacy;
        bool autoAnswer;
        int32_t delay;
        bool psapCallBack;
        const char* callerUri;  // null: none
    } const cases[] = {
        {"auto-answer with its delay", E911_ENTERPRISE,
         "Alert-Info: <http://h/us.ringtone.beep>;info=alert-autoanswer;delay=3\r\n", 4, true, 3, false, nullptr},
        {"auto-answer without delay", E911_ENTERPRISE, "Alert-Info: <Bellcore-dr2>;info=alert-autoanswer\r\n", 4,
         true, 0, false, nullptr},
        {"another info", E911_ENTERPRISE, "Alert-Info: <http://h/r>;info=alert-emergency;delay=3\r\n", 4, false, 0,
         false, nullptr},
        {"case differs", E911_ENTERPRISE, "Alert-Info: <http://h/r>;info=Alert-AutoAnswer\r\n", 4, false, 0, false,
         nullptr},
        {"PSAP call-back in ESRP mode", E911_ESRP_2, "Resource-Priority: psap-callback.1\r\n", 4, false, 0, true,
         "sip:alice@10.0.0.1"},
        {"PSAP call-back outside ESRP mode", E911_ENTERPRISE, "Resource-Priority: psap-callback.1\r\n", 4, false, 0,
         false, nullptr},
        {"caller from P-Asserted-Identity under privacy", E911_ESRP_1,
         "P-Asserted-Identity: \"A\" <sip:+15550100@10.0.0.1>\r\n", 1, false, 0, false, "sip:+15550100@10.0.0.1"},
        {"P-Asserted-Identity without privacy: the From", E911_ESRP_1,
         "P-Asserted-Identity: <sip:+15550100@10.0.0.1>\r\n", 4, false, 0, false, "sip:alice@10.0.0.1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setE911mode(c.mode);
        // The PSAP call-back row sets this bit in the shared context, and the rows after it expect
        // it to be 0.
        m_ctx.m_bits.m_psapCallBack = 0;
        m_ctx.m_epPrivacySupport = c.privacy;
        cSipDialogBase dialog;
        dialog.setUris("sip:alice@10.0.0.1", "sip:bob@10.0.0.2");
        m_msg = uceParsed(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", c.extra));
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, m_msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        // The reason for not using build(): the event must carry a dialog.
        data.m_dialog = &dialog;
        ASSERT_EQ(m_ctx.sipFormUceSetupMsg(data), 0);
        // Auto-answer is bit 4 of this field; the other bits are not looked at.
        EXPECT_EQ((setup->m_3pccIndicator & (1u << 4)) != 0, c.autoAnswer);
        EXPECT_EQ(setup->m_autoAnswerDelay, c.delay);
        EXPECT_EQ(m_ctx.m_bits.m_psapCallBack != 0, c.psapCallBack);
        if (c.psapCallBack)
        {
            // The call-back is also requested as a service. These fields are checked just in the
            // row that asks for it.
            EXPECT_EQ(setup->m_svcInitRequest.m_startService, 1);
            EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, 261);
        }
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_ESRP_CALLER_URI), c.callerUri != nullptr);
        EXPECT_STREQ(setup->m_ng911Data.m_callerUri, c.callerUri != nullptr ? c.callerUri : "");
    }
    m_ctx.m_epPrivacySupport = 4;
}

// The collaboration connector's JSON object travels only from a dialog whose
// contact supports it.
TEST_F(UceSetupTest, TheConnectorsJsonObjectTravelsFromAContactThatSupportsIt)
{
    // Put into the context once, before the loop. Both passes have the object at hand, and the
    // flag of the dialog alone decides whether it travels.
    m_ctx.setJSONInCtxOptInfo("{\"k\":1}");
    for (const bool supported : {true, false})
    {
        SCOPED_TRACE(supported);
        cSipDialogBase dialog;
        dialog.setFlag(DLG_MORVEL_SUPPORT, supported);
        m_msg = uceParsed(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", ""));
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, m_msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        data.m_dialog = &dialog;
        ASSERT_EQ(m_ctx.sipFormUceSetupMsg(data), 0);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_JSON_OBJECT), supported);
        // Three signs must agree: the parameter bit, this field and the item itself. A reader that
        // trusts one of them would otherwise look for an object that is not there.
        EXPECT_EQ(setup->m_jsonInPdu, supported ? 1 : 0);
        std::string json;
        EXPECT_EQ(setup->m_pduInfo.readData(json, cUcePduInfo::eTLV_JSON_OBJECT) == PDU_OK, supported);
        EXPECT_EQ(setup->m_pduLength, setup->m_pduInfo.length());
    }
}

// The caller's location domain: the location header, else a subscriber's
// From host (not an address); it is kept in the dialog as well.
TEST_F(UceSetupTest, TheCallersLocationDomainGoesToTheSetupAndTheDialog)
{
    // The first row has both sources, and the header's east.example wins over the From host.
    // Without the header the host of the From is taken, as in the second row; in the third that
    // host is an IP address, so the domain stays empty.
    struct
    {
        const char* from;
        const char* extra;
        int32_t accountAuth;
        const char* domain;
    } const cases[] = {
        {"<sip:alice@branch.example>", "X-Brandel-Location: east.example\r\n", 2, "east.example"},
        {"<sip:alice@branch.example>", "", 1, "branch.example"},
        {"<sip:alice@10.0.0.1>", "", 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        // Kept in a variable of its own, because the record is given a pointer into it and is used
        // until the end of the pass.
        const std::string text = invite("sip:bob@10.0.0.2", c.from, c.extra);
        m_msg = uceParsed(text);
        sip_msg_struct_t rec(text.c_str(), text.size(), 0, false);
        // Here the kind of account comes from the message record; no endpoint data is passed in
        // the event.
        rec.accountAuth = c.accountAuth;
        cSipDialogBase dialog;
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(&rec, m_msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        data.m_dialog = &dialog;
        ASSERT_EQ(m_ctx.sipFormUceSetupMsg(data), 0);
        EXPECT_STREQ(setup->m_locationDomain, c.domain);
        EXPECT_STREQ(dialog.m_locationDomain, c.domain);
        // The parameter bit is set only when there is a domain to report.
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_TARGET_TEXT), c.domain[0] != '\0');
    }
}

// An audio or video session carries the bitwise data; a secure session
// that the call type calls "st-secure" is marked as a secure-RTP call.
TEST_F(UceSetupTest, BearerDataFollowsTheSessionDescription)
{
    // The first two rows show that a second medium does not change the marks. The last combines
    // the secure profile, a crypto line and the call type st-secure.
    struct
    {
        const char* media;
        const char* callType;
        bool bitwise;
        bool secure;
    } const cases[] = {
        {"m=audio 4000 RTP/AVP 0\r\n", "", true, false},
        {"m=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", "", true, false},
        {"m=audio 4000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
         "inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n",
         "X-Brandel-Call-Type: st-secure\r\n", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.media);
        const std::string body =
            std::string("v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n") + c.media;
        // A context for each row instead of m_ctx, so that the session description of one row
        // cannot act on the next.
        cSipContext ctx;
        cSdpNegotiator sdp;
        ASSERT_EQ(sdp.sdpParse(body.c_str(), 0), 0);
        // The INVITE below has no body; the builder finds the media in the context, so this has to
        // come before the build.
        ctx.sipUpdateNetworkSideSdp(&sdp);
        m_msg = uceParsed(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", c.callType));
        auto setup = std::make_unique<cUceSetup>();
        cEventData data(nullptr, m_msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
        ASSERT_EQ(ctx.sipFormUceSetupMsg(data), 0);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA), c.bitwise);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL), c.secure);
    }
}

// An INVITE without a session description gives the SETUP the empty one
// (nothing parsed, no port), never a zeroed area that reads as parsed data.
TEST_F(UceSetupTest, WithoutSessionDescriptionTheSetupCarriesTheEmptyOne)
{
    auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", ""));
    // The SETUP holds the negotiator as a plain storage area, so it is viewed through a cast. The
    // reference is valid as long as setup lives.
    const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator);
    EXPECT_FALSE(sdp.isSdpPresent());
    // Initialised but without data is the state wanted here; the three checks together tell it
    // apart from an area that was just zeroed.
    EXPECT_TRUE(sdp.isParsedDataInitialized());
    EXPECT_FALSE(sdp.isParsedDataPresent());
    // The value for no port has all bits set. A zeroed area would give 0 instead.
    EXPECT_EQ(sdp.getParsedData().port, 0xFFFFFFFFu);
}

namespace
{
// A directed pickup names the picked call by Replaces; that call is one of
// this process's contexts in the pickup fixture.
class UcePickupTest : public UceSetupTest
{
protected:
    void SetUp() override
    {
        UceSetupTest::SetUp();
        // The name that pickup() has to give in Replaces for this call to be found.
        m_picked.setCallId("picked-1");
        // This byte and the alias below are marks: a test that finds them in the SETUP knows the
        // data came from this context.
        m_picked.m_destContext.contextName[0] = 0x5A;
        std::snprintf(m_picked.m_uceAlias, sizeof m_picked.m_uceAlias, "%s", "callcore_1");
        // Makes the call findable among the contexts of this process. If it fails, GoogleTest
        // skips the test body but still runs TearDown.
        ASSERT_TRUE(cSipShmData::insertContext(&m_picked, 9, getSipGroupId() == 1));
    }
    void TearDown() override
    {
        // The entry refers to a member of the fixture, so it has to be removed before the fixture
        // is destroyed.
        cSipShmData::removeContext(&m_picked);
        // A global switch that one of the pickup tests turns on.
        sipControl.m_selectiveTransfer = false;
        UceSetupTest::TearDown();
    }
    // An INVITE whose Replaces names callId. The argument callType is a whole header line or
    // empty; without it the request is no directed pickup by call type.
    std::string pickup(const char* callId, const char* callType)
    {
        return invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>",
                      std::string("Replaces: ") + callId + ";to-tag=1;from-tag=2\r\n" + callType);
    }
    cSipContext m_picked;
};
}  // namespace

TEST_F(UcePickupTest, ARingingCallIsPickedUpByItsReplacesCallId)
{
    // A client-side call that is still proceeding can be picked up. It is reported with kind 0 and
    // side 1; the server-side call of the selective transfer further down gives side 0.
    m_picked.setUaType(UA_CLIENT);
    m_picked.m_state = eCallProceeding;
    auto setup = build(pickup("picked-1", "X-Brandel-Call-Type: dir_pick\r\n"));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_DIRECTED_PICKUP));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO));
    EXPECT_EQ(setup->m_svcInitRequest.m_startServiceId, 92);
    EXPECT_EQ(setup->m_pickedCallKind, 0);
    EXPECT_EQ(setup->m_pickedCallSide, 1);
    EXPECT_EQ(setup->m_pickedCallContext.contextName[0], 0x5A);
    EXPECT_STREQ(setup->m_pickedCallReference, "callcore_1");
    // The call was found in this process, so there is nothing to wait for. The unknown call id in
    // the next test gives 1.
    EXPECT_EQ(m_ctx.m_ctxInfoWait, 0);
}

TEST_F(UcePickupTest, ACallNoLongerPickableGives486AndAnUnknownOneAsksThePartner)
{
    // A completed call can no longer be picked up, and the builder says so with the result 11. The
    // SETUP of that attempt is not used.
    m_picked.setUaType(UA_SERVER);
    m_picked.m_state = eCompleted;
    int rc = 0;
    build(pickup("picked-1", "X-Brandel-Call-Type: dir_pick\r\n"), rc);
    EXPECT_EQ(rc, 11);

    // No context here has this call id. The build still succeeds, but the context is marked as
    // waiting for information on the picked call.
    auto setup = build(pickup("elsewhere-7", "X-Brandel-Call-Type: dir_pick\r\n"));
    EXPECT_EQ(m_ctx.m_ctxInfoWait, 1);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO));
}

TEST_F(UcePickupTest, ReplacesWithoutPickupIsASelectiveTransferWhenConfigured)
{
    // The same state that made the directed pickup fail with 11. As a selective transfer it is
    // accepted.
    m_picked.setUaType(UA_SERVER);
    m_picked.m_state = eCompleted;
    // With the switch off and no call type, the Replaces header alone does not set the pickup bit.
    auto plain = build(pickup("picked-1", ""));
    EXPECT_FALSE(hasParam(*plain, UCE_MSGPARAM_EXT3_DIRECTED_PICKUP));

    sipControl.m_selectiveTransfer = true;
    auto setup = build(pickup("picked-1", ""));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT3_DIRECTED_PICKUP));
    // Kind 2 distinguishes the transfer from the directed pickup, which has kind 0, although both
    // set the same pickup bit.
    EXPECT_EQ(setup->m_pickedCallKind, 2);
    EXPECT_EQ(setup->m_pickedCallSide, 0);
    // The transfer is also marked by bit 25 of the option bits and, below, by the bitwise-data
    // parameter.
    EXPECT_NE(setup->m_setupOptionBits & (1u << 25), 0u);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA));
    EXPECT_STREQ(setup->m_pickedCallReference, "callcore_1");
}

// A focus Contact is a conference focus on a SIP appliance or where selective
// transfer is on; a call is external public by its call type or by the
// endpoint's public off-net attribute.
TEST_F(UceSetupTest, FocusAndExternalPublicMarks)
{
    // The three switches are two global settings and one context bit. A focus Contact counts with
    // either of the first two; the external-public mark needs the call type or the third and has
    // nothing to do with the focus.
    struct
    {
        const char* name;
        bool appliance;
        bool selectiveTransfer;
        bool publicOffNet;
        const char* extra;
        bool focus;
        bool externalPublic;
    } const cases[] = {
        {"plain", false, false, false, "", false, false},
        {"focus, neither setting", false, false, false, "", false, false},
        {"focus on an appliance", true, false, false, "", true, false},
        {"focus with selective transfer", false, true, false, "", true, false},
        {"external by the call type", false, false, false, "X-Brandel-Call-Type: Org-NWid-external-public\r\n", false,
         true},
        {"external by the endpoint attribute", false, false, true, "", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row sets all three switches, so none is inherited from the row before.
        sipCmnControl.setAsSipAppliance(c.appliance);
        sipControl.m_selectiveTransfer = c.selectiveTransfer;
        m_ctx.m_bits.m_xlaEpAttrPublicOffNetTraffic = c.publicOffNet ? 1 : 0;
        std::string text = invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>", c.extra);
        // The Contact is chosen by the name of the row: "plain" and names containing "external"
        // keep the normal one. Renaming a row can therefore change the message it sends.
        if (std::strcmp(c.name, "plain") != 0 && std::strstr(c.name, "external") == nullptr)
            text.replace(text.find("Contact: <sip:alice@10.0.0.1>"), 29, "Contact: <sip:conf7@10.0.0.1>;isfocus");
        auto setup = build(text);
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_FOCUS), c.focus);
        EXPECT_EQ(setup->m_isFocus, c.focus ? 1 : 0);
        EXPECT_STREQ(setup->m_focusContact, c.focus ? "conf7" : "");
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK), c.externalPublic);
        // Tests the one bit, as the class marks may carry others.
        EXPECT_EQ((setup->m_classMarks.classmarks & 4u) != 0, c.externalPublic);
    }
    // Both settings are global and the fixture does not reset them.
    sipCmnControl.setAsSipAppliance(false);
    sipControl.m_selectiveTransfer = false;
    m_ctx.m_bits.m_xlaEpAttrPublicOffNetTraffic = 0;
}

namespace
{
// An emergency INVITE over TLS in the US routing-proxy mode: a provider-info
// block referred to by Call-Info, another Call-Info, Resource-Priority, a
// spam score and a request-URI GRUU.
std::string emergencyInvite(std::size_t blockSize)
{
    const std::string body = "--bnd\r\nContent-Type: application/EmergencyCallData.ProviderInfo+xml\r\n"
                             "Content-ID: <prov1@example.com>\r\n\r\n<d>" +
                             std::string(blockSize, 'x') + "</d>\r\n--bnd--\r\n";
    // Written out in full because invite() can produce neither a body nor a TLS Via. The
    // Content-Length is computed from the finished body, so it is right for any block size.
    return "INVITE sip:911@10.0.0.2;gr=urn:uuid:f81d4fae-7dec-11d0-a7 SIP/2.0\r\n"
           "Via: SIP/2.0/TLS 10.0.0.1:5061;branch=z9hG4bK776asdhds\r\n"
           "Max-Forwards: 70\r\nTo: <sip:911@10.0.0.2>\r\nFrom: <sip:alice@10.0.0.1>;tag=1928301774\r\n"
           "Call-ID: ecd-join@10.0.0.1\r\nCSeq: 1 INVITE\r\nContact: <sip:alice@10.0.0.1:5061;transport=tls>\r\n"
           "Call-Info: <cid:prov1@example.com>;purpose=EmergencyCallData.ProviderInfo\r\n"
           "Call-Info: <http://h/x>;purpose=info\r\n"
           "Resource-Priority: esnet.1\r\nSpam-Score: 3\r\n"
           "Content-Type: multipart/mixed;boundary=bnd\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

// What the incoming side puts into the SETUP is what the outgoing side's
// builders read back: the pass-through headers and the emergency body parts
// reach the next hop's INVITE.
TEST_F(UceLocationTest, EmergencyHeadersAndBodiesReachTheOutgoingSide)
{
    sipCmnControl.setE911mode(E911_ESRP_2);
    const std::string text = emergencyInvite(100);
    // The record is given the text and its length, and text stays alive to the end of the test.
    sip_msg_struct_t rec(text.data(), text.size(), 0, false);
    rec.m_transport = WIB_TT_TLS;
    rec.pSipObject = new cSip;
    cSdpNegotiator* sdp = nullptr;
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* unused = nullptr;
    bool a = false, b = false, c = false;
    // Parses the header fields and the body in one go. What it finds comes back through separate
    // pointers.
    ASSERT_EQ(mtSipParseMsg(rec.pSipObject, &sdp, &sms, &qsig, &unused, &a, &b, &c, &rec), 0);
    // The parsed objects are put into the record, since the builder receives the record along with
    // the message.
    rec.pSdpObject = sdp;
    rec.pSmsObject = sms;
    rec.pSipp = qsig;
    auto setup = std::make_unique<cUceSetup>();
    cEventData data(&rec, rec.pSipObject, nullptr, reinterpret_cast<cUceBaseMsg*>(setup.get()));
    ASSERT_EQ(m_ctx.sipFormUceSetupMsg(data), 0);
    EXPECT_EQ(setup->m_pduLength, setup->m_pduInfo.length());

    // The next hop is no subscriber of this node.
    cSipContext next;
    // A second context plays the outgoing side. It shares nothing with m_ctx, so the headers and
    // parts below can come only from the SETUP.
    next.init();
    next.m_bits.m_wibSubscriber = 0;
    std::string headers;
    std::string parts;
    // The outgoing builders take the base message, the same view of the SETUP that the event used
    // above.
    const auto* sent = reinterpret_cast<const cUceBaseMsg*>(setup.get());
    cSipBaseCallpAppl::addNG911PassthroughPdu(&next, headers, sent);
    cSipBaseCallpAppl::buildNG911DataInTheBody(&next, parts, sent);
    // The exact string also shows what does not become a header: the GRUU is in the group, as
    // checked below, but adds no line here.
    EXPECT_EQ(headers,
              "Call-Info: <cid:prov1@example.com>;purpose=EmergencyCallData.ProviderInfo\r\n"
              "Call-Info: <http://h/x>;purpose=info\r\nResource-Priority: esnet.1\r\nSpam-Score: 3\r\n");
    EXPECT_EQ(parts.find("--unique-boundary-1\r\nContent-Type: application/EmergencyCallData.ProviderInfo+xml\r\n"),
              0u);
    EXPECT_NE(parts.find("Content-ID: <prov1@example.com>"), std::string::npos);
    // All 100 filling characters between their tags, so the block was neither cut nor changed on
    // its way.
    EXPECT_NE(parts.find("\r\n\r\n<d>" + std::string(100, 'x') + "</d>"), std::string::npos);
    std::string gruu;
    EXPECT_TRUE(passThroughItem(*setup, cUcePduInfo::eTLV_T_SIP_RURI_GRUU, gruu));
    EXPECT_EQ(gruu, "urn:uuid:f81d4fae-7dec-11d0-a7");
    EXPECT_EQ(m_ctx.m_ctxInfoWait, 0);
}

namespace
{
std::string rawSdp(const cSdpNegotiator& sdp)
{
    // Zeroed, so the result is an empty string if nothing is written. The buffer bounds the text
    // to 2047 characters and the terminator.
    char text[2048] = {};
    sdp.getRawSDP(text, sizeof text);
    return text;
}
}  // namespace

// A CSTA hand-over re-offers the engine's media with a new version: where the
// bandwidth manager gave the call's contacts descriptions of their own, each
// present one is re-versioned (they are what the INVITEs carry), before the
// call's own engine-side copy.
TEST(UceSetupHandoverTest, HandoverReversionsTheContactsDescriptionsFirst)
{
    // In the o= line the second 7 is the version. Re-versioning changes it, and so the raw text
    // differs from the original.
    const char* const kSdp = "v=0\r\no=- 7 7 IN IP4 10.0.0.7\r\ns=-\r\nc=IN IP4 10.0.0.7\r\nt=0 0\r\n"
                             "m=audio 4000 RTP/AVP 0\r\n";
    cSipContext ctx;
    cSdpNegotiator offer;
    offer.clear();
    ASSERT_EQ(offer.sdpParse(kSdp, 0), 0);
    ctx.sipUpdateUceSideSdp(&offer);
    // Kept as the reference for both checks: the contact's description must differ from it, the
    // engine-side copy must not.
    const std::string before = rawSdp(offer);

    cEndPointReservation first;
    // The index links a reservation to its place in the list of descriptions: first has 0 and
    // belongs to offer, second has 1 and belongs to absent.
    first.setSdpNegotListIndex(0);
    cEndPointReservation second;
    second.setSdpNegotListIndex(1);
    cSdpNegotiator absent;
    // A contact without a description, to show that the hand-over skips it and does not create
    // one.
    absent.clear();
    ctx.newRmContactList(new cSipContext::tRmContactList{first, second},
                         new cSipContext::tRmContactSdp{offer, absent});

    auto setup = std::make_unique<cUceSetup>();
    // Called directly, without an INVITE: the hand-over works on the descriptions already stored
    // in the context.
    uceEventSetupSetHandoverData(&ctx, *setup);

    const cSdpNegotiator* contact = ctx.getRmContactSdp(first);
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->isSdpPresent());
    EXPECT_NE(rawSdp(*contact), before) << "the contact's description keeps its version";
    // The missing description is still missing after the hand-over.
    EXPECT_FALSE(ctx.getRmContactSdp(second)->isSdpPresent());
    ASSERT_NE(ctx.getSdpMsg(), nullptr);
    // The engine-side copy keeps its version because a contact's description was there to be
    // changed.
    EXPECT_EQ(rawSdp(ctx.getSdpMsg()->m_uceSideSdp), before) << "the contact list comes first";
    // Ends the use of the two lists allocated above for the context.
    ctx.removeRmContactList();
}

// A call-completion INVITE of the calling side reaches the next hop as a
// call-back request: the SETUP built from it carries the call-completion
// marker that the call-type builder reads.
TEST_F(UceSetupTest, CallCompletionCallIsWrittenAsACallBackRequest)
{
    // The same purpose, CCS-Call, that sets the marker in CallInfoIdentifiersByMode. Here the
    // SETUP is passed on to the builder of the outgoing header.
    auto setup = build(invite("sip:bob@10.0.0.2", "<sip:alice@10.0.0.1>",
                              "Call-Info: <sip:alice@10.0.0.1>;purpose=CCS-Call\r\n"));
    // Fatal, because the header text checked below depends on this marker.
    ASSERT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER));
    cSipBaseCallpAppl appl;
    std::string text;
    appl.sipConstructXBrandelCallTypeHeader(reinterpret_cast<cUceBaseMsg*>(setup.get()), text);
    EXPECT_EQ(text, "X-Brandel-Call-Type: callback-req\r\n");
}
