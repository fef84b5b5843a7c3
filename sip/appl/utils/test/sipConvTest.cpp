// Aliases of a sender from Contact and Via, and the party, diversion and
// cause conversions, on parsed messages.
#include "UceSetup.h"
#include "cHostAddressPort.h"
#include "headerFields.h"
#include "UceRelease.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Checks the conversion helpers by their return codes and by what they write into output
// arguments, on small INVITEs or on hand-filled set-up objects and contexts. The message helper
// starts the stack once, then joins a fixed skeleton with the header lines under test; these must
// bring their own line ends, as Content-Length follows directly. Its default Vias differ on
// purpose: the top one is TCP with port 5070, the bottom one TLS without a port. The alias helpers
// also depend on the global sipCmnControl, so the fixture restores its switch after each test.
std::unique_ptr<cSip> parsed(const std::string& extra, const std::string& vias =
                                 "Via: SIP/2.0/TCP 10.2.2.2:5070;branch=z9hG4bK1\r\n"
                                 "Via: SIP/2.0/TLS 10.3.3.3;branch=z9hG4bK2\r\n")
{
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    std::string t = "INVITE sip:bob@10.0.0.2 SIP/2.0\r\n" + vias +
                    "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: c1\r\n"
                    "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" + extra + "Content-Length: 0\r\n\r\n";
    auto s = std::make_unique<cSip>();
    s->parse(t.data(), static_cast<int>(t.size()));
    return s;
}

class AliasTest : public ::testing::Test
{
protected:
    // The switch is process-wide, so a test that leaves it at 0 would change the alias form
    // expected by the tests that follow.
    void TearDown() override { sipCmnControl.auth().m_centralSbcSupport = 1; }
};
} // namespace

TEST_F(AliasTest, ContactAndVia)
{
    auto s = parsed("Contact: <sip:a@10.1.1.5:5062;transport=tcp>\r\n");
    std::string alias;
    std::string host;
    // A result of 2 goes with an alias of address and port plus a filled host.
    EXPECT_EQ(sipSetAliasBasedOnTopContact(s.get(), alias, host), 2);
    EXPECT_EQ(alias, "10.1.1.5:5062");
    EXPECT_EQ(host, "10.1.1.5");
    sipCmnControl.auth().m_centralSbcSupport = 0;
    // Host is emptied first to show that the call leaves it alone: with the switch at 0 the result
    // is 1 and the alias is the bare address, without the 5062 of the Contact.
    host.clear();
    EXPECT_EQ(sipSetAliasBasedOnTopContact(s.get(), alias, host), 1);
    EXPECT_EQ(alias, "10.1.1.5");
    EXPECT_EQ(host, "");
    sipCmnControl.auth().m_centralSbcSupport = 1;

    auto udp = parsed("Contact: <sip:a@10.1.1.6>\r\n");
    EXPECT_EQ(sipSetAliasBasedOnTopContact(udp.get(), alias, host), 2);
    EXPECT_EQ(alias, "10.1.1.6:5060");

    // Without Contact the Contact-or-Via form takes the bottom Via (TLS
    // without port: the TLS default).
    auto none = parsed("");
    EXPECT_EQ(sipSetAliasBasedOnTopContact(none.get(), alias, host), 0);
    // The plain Contact form has just returned 0 for this message, so the alias can only come from
    // a Via. The bottom one names no port, hence the comparison with the configured TLS port.
    EXPECT_EQ(sipSetAliasBasedOnTopContactOrBottomVia(none.get(), alias, host), 2);
    EXPECT_EQ(alias, "10.3.3.3:" + std::to_string(sipCmnControl.getSipPort(1)));
    // Index 0 is the top Via, whose explicit port 5070 is used.
    EXPECT_EQ(sipSetAliasBasedOnVia(none.get(), 0, alias, host), 2);
    EXPECT_EQ(alias, "10.2.2.2:5070");
    // The message has two Vias, so -1 and 7 are both out of range. The call still returns 2 and
    // gives an alias with an empty host, ":5060"; a result of 2 therefore does not prove that an
    // address was found.
    EXPECT_EQ(sipSetAliasBasedOnVia(none.get(), -1, alias, host), 2);
    EXPECT_EQ(alias, ":5060");
    EXPECT_EQ(sipSetAliasBasedOnVia(none.get(), 7, alias, host), 2);
    EXPECT_EQ(alias, ":5060");
    EXPECT_EQ(sipSetAliasBasedOnBottomVia(nullptr, alias, host), 0);
}

// A Contact without port takes the default port of its transport parameter,
// whatever case the parameter is written in; without one it is 5060.
TEST_F(AliasTest, ContactWithoutPortTakesItsTransportsDefault)
{
    // The expected TLS port is read from the configuration at run time, so the test holds for
    // whatever port is set there.
    const std::string tls = std::to_string(sipCmnControl.getSipPort(1));
    struct sCase
    {
        const char* contact;
        std::string alias;
    } const cases[] = {
        {"Contact: <sip:a@10.1.1.7;transport=tls>\r\n", "10.1.1.7:" + tls},
        {"Contact: <sip:a@10.1.1.7;transport=TLS>\r\n", "10.1.1.7:" + tls},
        {"Contact: <sip:a@10.1.1.7;transport=udp>\r\n", "10.1.1.7:5060"},
        {"Contact: <sip:a@10.1.1.7;transport=tcp>\r\n", "10.1.1.7:5060"},
        {"Contact: <sip:a@10.1.1.7>\r\n", "10.1.1.7:5060"},
    };
    for (const sCase& c : cases)
    {
        auto s = parsed(c.contact);
        std::string alias;
        std::string host;
        EXPECT_EQ(sipSetAliasBasedOnTopContactOrBottomVia(s.get(), alias, host), 2) << c.contact;
        EXPECT_EQ(alias, c.alias) << c.contact;
        EXPECT_EQ(host, "10.1.1.7") << c.contact;
    }
}

TEST(Conversions, DiversionReasons)
{
    // The codes are given as plain numbers and the texts are reason values of the SIP Diversion
    // header, so this pins the exact spelling for each code.
    EXPECT_EQ(getConvertedUceDiversionReason(20), "deflection");
    EXPECT_EQ(getConvertedUceDiversionReason(6), "unknown");
    EXPECT_EQ(getConvertedUceDiversionReason(16), "user-busy");
    EXPECT_EQ(getConvertedUceDiversionReason(14), "no-answer");
    EXPECT_EQ(getConvertedUceDiversionReason(13), "unconditional");
    EXPECT_EQ(getConvertedUceDiversionReason(12), "do-not-disturb");
}

TEST(Conversions, AssertedIdentityNumber)
{
    std::string number;
    std::string domain;
    // The tel URI wins although the sip URI stands first in the header.
    auto both = parsed("P-Asserted-Identity: <sip:2000@example.com>, <tel:+4930123>\r\n");
    EXPECT_EQ(fGetCallingPartyNumberFromPassertedID(both.get(), number, domain), 0);
    EXPECT_EQ(number, "+4930123");
    auto sip = parsed("P-Asserted-Identity: <sip:2000@example.com>\r\n");
    EXPECT_EQ(fGetCallingPartyNumberFromPassertedID(sip.get(), number, domain), 0);
    EXPECT_EQ(number, "2000");
    EXPECT_EQ(domain, "example.com");
    // A user part of 64 characters is refused with 1, the same result as for a missing header.
    auto longUser = parsed("P-Asserted-Identity: <sip:" + std::string(64, '1') + "@example.com>\r\n");
    EXPECT_EQ(fGetCallingPartyNumberFromPassertedID(longUser.get(), number, domain), 1);
    auto none = parsed("");
    EXPECT_EQ(fGetCallingPartyNumberFromPassertedID(none.get(), number, domain), 1);
}

TEST(Conversions, ReasonQ850Cause)
{
    int32_t cause = 99;
    // The SIP value in front is passed over: its cause 200 is ignored and 16 is taken from the
    // Q.850 value.
    auto good = parsed("Reason: SIP;cause=200;text=\"x\", Q.850;cause=16\r\n");
    EXPECT_TRUE(isReasonHeaderQ850GetCauseValue(good.get(), cause));
    EXPECT_EQ(cause, 16);
    cause = 99;
    // Q.850 causes end at 127, so 200 is not taken over. The result is still true because the
    // header has a Q.850 value; a caller has to preset cause, as the 99 here shows.
    auto bad = parsed("Reason: Q.850;cause=200\r\n");
    EXPECT_TRUE(isReasonHeaderQ850GetCauseValue(bad.get(), cause));
    EXPECT_EQ(cause, 99);
    auto sipOnly = parsed("Reason: SIP;cause=486\r\n");
    EXPECT_FALSE(isReasonHeaderQ850GetCauseValue(sipOnly.get(), cause));
    auto none = parsed("");
    EXPECT_FALSE(isReasonHeaderQ850GetCauseValue(none.get(), cause));
}

TEST(Conversions, CalledAddressOfSetup)
{
    auto setup = std::make_unique<cUceSetup>();
    cHostAddressPort addr;
    addr.init();
    EXPECT_FALSE(sipGetContactAddressFromSetup(nullptr, &addr));
    EXPECT_FALSE(sipGetContactAddressFromSetup(setup.get(), nullptr));
    // Both pointers are valid here, but the set-up has no called party subaddress yet, so there is
    // nothing to return.
    EXPECT_FALSE(sipGetContactAddressFromSetup(setup.get(), &addr));
    ASSERT_TRUE(setup->m_calledPartySubAddress.m_host.setHostAddress("10.4.4.4"));
    setup->m_calledPartySubAddress.m_port = 5064;
    // Marks the subaddress as present in the message, in addition to the host and port filled in
    // above.
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS);
    EXPECT_TRUE(sipGetContactAddressFromSetup(setup.get(), &addr));
    EXPECT_STREQ(addr.getHost(), "10.4.4.4");
    EXPECT_EQ(addr.getPort(), 5064);
}

TEST(Conversions, CstaSetupTarget)
{
    cHostAddressPort addr;
    addr.init();
    EXPECT_FALSE(sipCstaAllowSetupToContact(nullptr, "10.0.0.1", 5060));
    EXPECT_FALSE(sipCstaAllowSetupToContact(&addr, nullptr, 5060));
    // The address is still as init() left it, without a host set, and a target that matches
    // nothing is accepted. Once host and port are set below, both have to match.
    EXPECT_TRUE(sipCstaAllowSetupToContact(&addr, "any", 1));
    addr.setHost("10.0.0.1");
    addr.setPort(5060);
    EXPECT_TRUE(sipCstaAllowSetupToContact(&addr, "10.0.0.1", 5060));
    EXPECT_FALSE(sipCstaAllowSetupToContact(&addr, "10.0.0.10", 5060));
    EXPECT_FALSE(sipCstaAllowSetupToContact(&addr, "10.0.0.1", 5061));
}

TEST(Conversions, ToHeaderOfATransferToAServiceProvider)
{
    // Only the first row meets all three conditions; each other row breaks exactly one, so every
    // condition is shown to count by itself.
    struct
    {
        bool attr;
        bool transferInfo;
        int32_t secondCallType;
        bool result;
    } const cases[] = {
        {true, true, 2, false},  // all hold: the To header is left alone
        {false, true, 2, true},
        {true, false, 2, true},
        {true, true, 1, true},
    };
    auto setup = std::make_unique<cUceSetup>();
    cSipContext ctx;
    for (const auto& c : cases)
    {
        ctx.setSendAuthNumAsPai(c.attr);
        // The whole parameter mask is assigned, so nothing carries over from the previous row in
        // the shared set-up object.
        setup->m_existingMsgParametersExt = c.transferInfo ? static_cast<uint64_t>(UCE_MSGPARAM_EXT1_BT_IND) : 0;
        setup->m_bt.m_ctSecondCallType = c.secondCallType;
        EXPECT_EQ(isTransferToOTGServiceProvider(&ctx, setup.get()), c.result);
        EXPECT_EQ(isTransferToOTGServiceProvider(&ctx, static_cast<void*>(setup.get())), c.result);
    }
    // Other messages and none: true.
    ctx.setSendAuthNumAsPai(true);
    // Context and set-up are put back to the state that gives false. The true results below then
    // come from the message passed in, and the false one between them confirms the state.
    setup->m_existingMsgParametersExt = UCE_MSGPARAM_EXT1_BT_IND;
    setup->m_bt.m_ctSecondCallType = 2;
    cUceRelease release;
    EXPECT_TRUE(isTransferToOTGServiceProvider(&ctx, static_cast<void*>(&release)));
    // The casts pick the overload; a bare nullptr would fit both pointer types and be ambiguous.
    EXPECT_TRUE(isTransferToOTGServiceProvider(&ctx, static_cast<void*>(nullptr)));
    EXPECT_FALSE(isTransferToOTGServiceProvider(&ctx, setup.get()));
    EXPECT_TRUE(isTransferToOTGServiceProvider(&ctx, static_cast<cUceSetup*>(nullptr)));
}

// The endpoint attribute comes from the translation data's endpoint reply
// (attribute word 1, bit 3) as the context copies it for every reply.
TEST(Conversions, TransferToAServiceProviderReadsTheEndpointReply)
{
    // The last row sets every bit except bit 3, 0xFFFFFFF7, and gives the same result as no bits
    // at all, so no other attribute has an influence.
    struct
    {
        uint32_t attributes;
        bool result;
    } const cases[] = {
        {1u << 3, false},
        {0, true},
        {~(1u << 3), true},
    };
    auto setup = std::make_unique<cUceSetup>();
    // The two conditions taken from the set-up hold throughout, which leaves the endpoint
    // attribute to decide the result.
    setup->m_existingMsgParametersExt = UCE_MSGPARAM_EXT1_BT_IND;
    setup->m_bt.m_ctSecondCallType = UCE_CT_SECOND_CALL_ONS_HANDOVER;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // A new context per row keeps the flag of one reply from reaching the next.
        cSipContext ctx;
        XLA::XlaEpInfoReplyMsg reply{};
        reply.m_attributes = c.attributes;
        ctx.setXlaEndpointAttributes(reply);
        EXPECT_EQ(ctx.getSendAuthNumAsPai(), !c.result);
        EXPECT_EQ(isTransferToOTGServiceProvider(&ctx, setup.get()), c.result);
    }
}
