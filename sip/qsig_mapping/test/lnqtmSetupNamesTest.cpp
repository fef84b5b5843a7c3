// The calling party's name of a received SETUP (callingName) into the
// engine SETUP's display, converted from the configured display set.
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "UceMsgParam.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A namespace of its own: the test sources are built together.
namespace setupnames
{
using Bytes = std::vector<uint8_t>;

TEST(LnqtmSetupNames, CallingNameOfTheSetupBecomesTheDisplayName)
{
    struct sCase
    {
        const char* what;
        Q931::ITU_IE name;
        const char* text;  // UTF-8
        uint8_t priv;
        uint8_t outOfArea;
        bool received;  // the facade learns that a name came
    };
    const sCase cases[] = {
        {"ISO 8859-1 name, presentation allowed", qsigtest::nameInvoke(1, 0, "J\xFCrgen M\xFCller"),
         "J\xC3\xBCrgen M\xC3\xBCller", 0, 0, true},
        {"restricted name",
         qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0x82, Bytes{'E', 'v', 'a'}),
                            Q932::IAPDU_DISCARD),
         "Eva", 1, 0, true},
        {"one blank: present and empty", qsigtest::nameInvoke(1, 0, " "), "", 0, 0, false},
        {"name not available",
         qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0x84, Bytes{}), Q932::IAPDU_DISCARD), "", 0,
         1, false},
        {"restricted without a name",
         qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0x87, Bytes{}), Q932::IAPDU_DISCARD), "", 1,
         1, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        ASSERT_TRUE(
            LNQTM::incomingQSIG(qsigtest::setup({c.name}), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true));
        const sCisDisplayInfo& d = setup->m_displayInfo;
        EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        EXPECT_EQ(d.m_namePresent, 1);
        EXPECT_EQ(std::string(d.m_nameInfo.m_name), c.text);
        EXPECT_EQ(d.m_nameInfo.m_priv, c.priv);
        EXPECT_EQ(d.m_nameInfo.m_outOfArea, c.outOfArea);
        EXPECT_EQ(facade.getCallingNameReceived(), c.received);
        // The calling number of the SETUP is kept beside the name.
        EXPECT_EQ(d.m_numInfo.m_number.getDn(), "3001");
    }
}

TEST(LnqtmSetupNames, AnUnreadableNameLeavesTheSetupGoing)
{
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    // An extended name whose inner element is missing.
    const Q931::ITU_IE broken =
        qsigtest::facility(1, ASN1::Integer(0), ASN1::BEREncoded::make(0xA1, Bytes{}), Q932::IAPDU_DISCARD);
    ASSERT_TRUE(
        LNQTM::incomingQSIG(qsigtest::setup({broken}), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true));
    EXPECT_TRUE(facade.traced("Failed to process callingName"));
    EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "2001");
    EXPECT_FALSE(facade.getCallingNameReceived());
}
}  // namespace setupnames
