// Charging and recording helpers of the application base: the charge number
// into the engine's messages, the security tokens of the call-type header,
// the recording client from the translation data and the recording ids.
// Leaves out the bandwidth manager's reserve request.
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "VytTestDirs.h"
#include "XlaEpInfo.h"
#include "XlaData.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace
{
class cChargingAppl : public cSipBaseCallpAppl
{
};

TEST(ApplCharging, ChargeNumberKeepsItsDigitsAndThePlusWhereTheMessageTakesIt)
{
    cSipContext ctx;
    cChargingAppl appl;
    auto setup = std::make_unique<cUceSetup>();
    appl.sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_SETUP, setup.get(), "+1 (555) 123-4567", &ctx);
    EXPECT_EQ(setup->m_chargeNumber.getDn(), "+1 555 1234567");
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_CHARGE_NUMBER));

    auto info = std::make_unique<cUceMultiWayCallInfo>();
    appl.sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_MWC_INFO, info.get(), "+1 (555) 123-4567", &ctx);
    EXPECT_EQ(info->m_info.m_chargeNumber.getDn(), "1 555 1234567");

    // Without a context or a message, or for another type, nothing changes.
    auto untouched = std::make_unique<cUceSetup>();
    appl.sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_SETUP, untouched.get(), "123", nullptr);
    appl.sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_ANSWER, untouched.get(), "123", &ctx);
    appl.sipAppPopulateXBrandelCDRChargeNumber(UCE_MSGTYPE_SETUP, nullptr, "123", &ctx);
    EXPECT_TRUE(untouched->m_chargeNumber.isNull());
    EXPECT_FALSE(hasParam(*untouched, UCE_MSGPARAM_CHARGE_NUMBER));
}

TEST(ApplCharging, SecurityTokensLeaveTheCallTypeLine)
{
    const std::string before = "Supported: timer\r\n";
    const std::string after = "Allow: INVITE\r\n";
    struct
    {
        const char* name;
        std::string line;  // the call-type line between before and after
        std::string expected;
    } const cases[] = {
        {"single secure value", "X-Brandel-Call-Type: ST-secure\r\n", before + after},
        {"secure after comma and blank", "X-Brandel-Call-Type: DIR_PICK, ST-secure\r\n",
         before + after + "X-Brandel-Call-Type: DIR_PICK\r\n"},
        {"insecure after comma alone", "X-Brandel-Call-Type: DIR_PICK,ST-insecure\r\n",
         before + after + "X-Brandel-Call-Type: DIR_PICK\r\n"},
        {"secure after comma alone", "X-Brandel-Call-Type: DIR_PICK,ST-secure\r\n",
         before + after + "X-Brandel-Call-Type: DIR_PICK\r\n"},
        {"upper case, middle", "X-BRANDEL-CALL-TYPE: A, ST-SECURE, B\r\n",
         before + after + "X-BRANDEL-CALL-TYPE: A, B\r\n"},
        {"one token only, the first value", "X-Brandel-Call-Type: ST-secure, SECURE\r\n",
         before + after + "X-Brandel-Call-Type: SECURE\r\n"},
        {"insecure after comma and blank", "X-Brandel-Call-Type: DIR_PICK, ST-insecure\r\n",
         before + after + "X-Brandel-Call-Type: DIR_PICK\r\n"},
        {"the insecure token is the one removed", "X-Brandel-Call-Type: A, ST-secure, ST-insecure\r\n",
         before + after + "X-Brandel-Call-Type: A, ST-secure\r\n"},
        {"a value that only begins with SECURE stays", "X-Brandel-Call-Type: DIR_PICK, SECURE_CONF, ST-secure\r\n",
         before + after + "X-Brandel-Call-Type: DIR_PICK, SECURE_CONF\r\n"},
        // every value removed: the line keeps its line end and goes back empty
        {"only the security token", "X-Brandel-Call-Type: ST-secure, ST-secure\r\n",
         before + after + "X-Brandel-Call-Type:\r\n"},
        {"only the insecure token", "X-Brandel-Call-Type:ST-insecure,ST-insecure\r\n",
         before + after + "X-Brandel-Call-Type:\r\n"},
        {"no security word", "X-Brandel-Call-Type: DIR_PICK, CT_ACTIVE\r\n",
         before + "X-Brandel-Call-Type: DIR_PICK, CT_ACTIVE\r\n" + after},
        {"lower case name and value", "x-brandel-call-type: a, st-secure\r\n",
         before + after + "x-brandel-call-type: a\r\n"},
        {"name without its colon", "X-Brandel-Call-Type ST-secure\r\n",
         before + "X-Brandel-Call-Type ST-secure\r\n" + after},
        {"secure only in another line", "X-Brandel-Call-Type: DIR_PICK\r\nSubject: secure\r\n",
         before + "Subject: secure\r\n" + after},
        {"near misses of either case first", "x-Brandel-Call: x\r\nX-Brandel-Call-Typ\r\nx-BRANDEL-call-type: ST-secure\r\n",
         before + "x-Brandel-Call: x\r\nX-Brandel-Call-Typ\r\n" + after},
    };
    for (const auto& c : cases)
    {
        std::string text = before + c.line + after;
        cSipBaseCallpAppl::removeXBrandelHdrSecurity(text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
    // The line last in the block, without a line end, goes as well.
    std::string last = before + "X-Brandel-Call-Type: ST-Secure";
    cSipBaseCallpAppl::removeXBrandelHdrSecurity(last);
    EXPECT_EQ(last, before);
    // A last line of commas alone is rebuilt as the name and colon without a
    // line end: it is not written back, so nothing runs into what follows.
    std::string commas = "Subject: secure\r\nX-Brandel-Call-Type:,,";
    cSipBaseCallpAppl::removeXBrandelHdrSecurity(commas);
    EXPECT_EQ(commas, "Subject: secure\r\n");
    // A name cut by the end of the block is no call-type line.
    for (const char* cut : {"X-BRANDEL-CALL-TYPE", "x", "X-Brandel-Call-Type:"})
    {
        std::string text = "SECURE\r\n" + std::string(cut);
        const std::string kept = text;
        cSipBaseCallpAppl::removeXBrandelHdrSecurity(text);
        EXPECT_EQ(text, std::string_view(cut) == "X-Brandel-Call-Type:" ? "SECURE\r\n" : kept) << cut;
    }
    // SECURE elsewhere in the block without a call-type line changes nothing.
    std::string other = "Subject: SECURE\r\n";
    cSipBaseCallpAppl::removeXBrandelHdrSecurity(other);
    EXPECT_EQ(other, "Subject: SECURE\r\n");
}

TEST(ApplCharging, RemovingOneTokenFromAHeaderLine)
{
    struct
    {
        std::string line;
        const char* token;
        std::string expected;
    } const cases[] = {
        {"X-H: a,b,c\r\n", "b", "X-H: a,c\r\n"},
        {"X-H: a,b\r\n", "b", "X-H: a\r\n"},
        {"X-H:B1,a\r\n", "b", "X-H:a\r\n"},
        // the blank behind the colon is part of the first value
        {"X-H: B1,a\r\n", "b", "X-H: B1,a\r\n"},
        {"X-H:b\r\n", "b", "X-H:\r\n"},
        {"X-H:", "b", "X-H:"},
        {"no colon here", "b", "untouched"},
    };
    for (const auto& c : cases)
    {
        std::string out = "untouched";
        cSipBaseCallpAppl::removeHdrToken(c.line, c.token, 1, out, ",");
        EXPECT_EQ(out, c.expected) << c.line;
    }
}

TEST(ApplCharging, RecordingClientFromTheTranslationData)
{
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("appl_charging_") + "/xla.db");
    XLA::Endpoint capable;
    capable.m_epId = 71;
    capable.m_data.m_attributes = XLA::EP_ATTR_RECORDING_CLIENT;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(capable), 0);
    XLA::Endpoint plain;
    plain.m_epId = 72;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(plain), 0);

    cChargingAppl appl;
    appl.init();
    EXPECT_FALSE(appl.isAssocEndpSrcCapable(72));
    EXPECT_FALSE(appl.m_srcCapable);
    EXPECT_TRUE(appl.isAssocEndpSrcCapable(71));
    EXPECT_TRUE(appl.m_srcCapable);
    // An unknown endpoint answers false and leaves the mark as it was.
    EXPECT_FALSE(appl.isAssocEndpSrcCapable(99));
    EXPECT_TRUE(appl.m_srcCapable);
    XLA::xlaSetDbPath("");
}

TEST(ApplCharging, RecordingIdsAreFreshEachTime)
{
    cSipContext ctx;
    ctx.init();
    cChargingAppl appl;
    std::set<std::string> ids;
    for (int i = 0; i < 2; ++i)
    {
        appl.setSipRecUniqueIds(&ctx);
        const sSipRecSessionInfo& rec = ctx.getSipRecInfo();
        EXPECT_TRUE(std::regex_match(rec.m_startTime, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
            << rec.m_startTime;
        for (const char* id : {rec.m_groupId, rec.m_sessionId, rec.m_participantId[0], rec.m_participantId[1]})
        {
            EXPECT_EQ(std::string(id).size(), 24u) << id;
            ids.insert(id);
        }
    }
    EXPECT_EQ(ids.size(), 8u);
}
} // namespace
