// Message waiting: this test process plays the applications' transport and
// receives the message-waiting library's indications.
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaMwi.h"
#include "CstaUtils.h"
#include "CtigateServiceFixture.h"
#include "MwiInterface.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string MWI_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr const char* MWI_SELF = "ctimwitest";
constexpr int32_t MWI_GATEWAY = 6;
// The same gateway application over its SOAP interface.
constexpr int32_t MWI_GATEWAY_SOAP = 7;

class CstaMwiService : public cCtigateServiceFixture
{
protected:
    CstaMwiService() : cCtigateServiceFixture(MWI_SELF) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        connection(MWI_GATEWAY, "127.0.0.9");
        connection(MWI_GATEWAY_SOAP, "127.0.0.9", CONN_TYPE_SOAP);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.9", SDAL::CSTA_APP_TYPE_EBG, "gw-1"), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1,0,0"), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_VOICE_MAIL, "8000|0"), SDAL::SDAL_OK);
        mwiSetIndicationReceivers({MWI_SELF});
    }
    void TearDown() override
    {
        mwiSetIndicationReceivers({"uagaterr", "ctigate_G1"});
        cCtigateServiceFixture::TearDown();
    }
    static void request(const std::string& xml, int32_t handle = APP)
    {
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "0011");
        cCstaMwi::processIncomingMsg(&w);
    }
    static std::string setMwi(const char* dn, const char* flag, const char* text = nullptr)
    {
        std::string xml = std::string("<SetMessageWaitingIndicator xmlns=\"") + MWI_ED4 + "\"><device>" + dn +
                          "</device><messageWaitingOn>" + flag + "</messageWaitingOn>";
        if (text != nullptr)
            xml += std::string("<extensions><privateData><private><vex:messageWaitingText xmlns:vex=\"") +
                   XMLData::DefaultVendorNameSpace() + "\">" + text +
                   "</vex:messageWaitingText></private></privateData></extensions>";
        return xml + "</SetMessageWaitingIndicator>";
    }
    static uint8_t bits()
    {
        SDAL::sVoiceMailSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, "2001");
        rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_VOICE_MAIL;
        EXPECT_EQ(SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0), SDAL::SDAL_OK);
        EXPECT_STREQ(rec.m_number, "8000") << "the voice-mail number stays";
        return rec.m_mwiBits;
    }
    // The answer to the application and the indications sent.
    static void split(const std::vector<sCtigateGot>& got, std::vector<std::string>& answers,
                      std::vector<std::string>& indications)
    {
        for (const sCtigateGot& g : got)
            (g.type == SRS_MWI_MSGTYPE ? indications : answers).push_back(g.body);
    }
};
} // namespace

// The flag of a set request: "true" and "1" switch on, anything else off;
// the state lands in the voice-mail record and an indication goes out.
TEST_F(CstaMwiService, TheFlagSwitchesTheIndication)
{
    const struct
    {
        const char* flag;
        uint8_t bitsAfter;
    } cases[] = {{"true", 1}, {"TRUE", 0}, {"1", 1}, {"yes", 0}, {"1", 1}, {"", 0}};
    for (const auto& c : cases)
    {
        request(setMwi("2001", c.flag));
        std::vector<std::string> answers, indications;
        split(drainAll(), answers, indications);
        ASSERT_EQ(answers.size(), 1u) << c.flag;
        EXPECT_TRUE(has(answers[0], "<SetMessageWaitingIndicatorResponse")) << answers[0];
        EXPECT_EQ(bits(), c.bitsAfter) << c.flag;
        ASSERT_EQ(indications.size(), 1u) << c.flag;
        ASSERT_EQ(indications[0].size(), static_cast<std::size_t>(MWI_INDICATION_SIZE));
        EXPECT_EQ(indications[0][MWI_INDICATION_ON_AT] != 0, c.bitsAfter != 0) << c.flag;
    }
}

// The message-summary text: the count of a gateway speaking its XML variant
// (over SOAP) becomes a voice-message line; the same gateway over plain
// CSTA, and any other application, have their text go as it is; a line
// break is refused. The answer to a SOAP connection goes to the SOAP
// interface, not to this process.
TEST_F(CstaMwiService, TheMessageTextIsCheckedAndShaped)
{
    const struct
    {
        int32_t handle;
        const char* text;
        const char* body;   // null: refused
    } cases[] = {
        {MWI_GATEWAY_SOAP, "3", "Voice-Message: 3/0"},
        {MWI_GATEWAY, "3", "3"},
        {APP, "3", "3"},
        {APP, "Voice-Message: 2/0\r\nMessage-Account: sip:x", nullptr},
        {APP, "2/0\nExtra: 1", nullptr},
    };
    for (const auto& c : cases)
    {
        request(setMwi("2001", "true", c.text), c.handle);
        std::vector<std::string> answers, indications;
        split(drainAll(), answers, indications);
        if (c.handle != MWI_GATEWAY_SOAP)
        {
            ASSERT_EQ(answers.size(), 1u) << c.text;
        }
        if (c.body == nullptr)
        {
            EXPECT_TRUE(has(answers[0], "<operation>invalidParameterValue")) << answers[0];
            EXPECT_TRUE(indications.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(indications.size(), 1u) << c.text;
        EXPECT_STREQ(indications[0].c_str() + MWI_INDICATION_TEXT_AT, c.body);
        // Off again: no text goes with it.
        request(setMwi("2001", "false", "9"), c.handle);
        answers.clear();
        indications.clear();
        split(drainAll(), answers, indications);
        ASSERT_EQ(indications.size(), 1u);
        EXPECT_EQ(indications[0][MWI_INDICATION_TEXT_AT], '\0');
    }
}

// Get reads the two low bits. Neither request asks for the CSTA service: a
// device without it (a voice-mail user the applications do not control) is
// read and switched like any other.
TEST_F(CstaMwiService, GetReadsTheRecordAndADeviceWithoutCstaIsServedToo)
{
    for (const auto& [stored, expected] : {std::pair{"8000|2", "true"}, std::pair{"8000|4", "false"}})
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_VOICE_MAIL, stored), SDAL::SDAL_OK);
        request("<GetMessageWaitingIndicator xmlns=\"" + MWI_ED4 + "\"><device>2001</device></GetMessageWaitingIndicator>");
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(has(got[0], std::string("<messageWaitingOn>") + expected)) << got[0];
    }
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_VOICE_MAIL, "8000|0"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", CSTA_SVC_CSTA, "2,0,0"), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2003", SDAL::SDAL_SVC_VOICE_MAIL, "8000|1"), SDAL::SDAL_OK);
    // 2002 has no CSTA service record, 2003 a denied service.
    for (const char* dn : {"2002", "2003"})
    {
        request(setMwi(dn, "true"));
        std::vector<std::string> answers, indications;
        split(drainAll(), answers, indications);
        ASSERT_EQ(answers.size(), 1u) << dn;
        EXPECT_TRUE(has(answers[0], "<SetMessageWaitingIndicatorResponse")) << answers[0];
        EXPECT_EQ(indications.size(), 1u) << dn;
        request("<GetMessageWaitingIndicator xmlns=\"" + MWI_ED4 + "\"><device>" + dn +
                "</device></GetMessageWaitingIndicator>");
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u) << dn;
        EXPECT_TRUE(has(got[0], "<messageWaitingOn>true")) << got[0];
    }
}

// An indication of the message-waiting service reaches the device's
// monitors as a MessageWaiting event.
TEST_F(CstaMwiService, AnIndicationBecomesAMessageWaitingEvent)
{
    for (const bool on : {true, false})
    {
        std::vector<unsigned char> body(MWI_INDICATION_SIZE, 0);
        sUceGenericAddressElement a;
        a.init();
        a.set("2001");
        std::memcpy(body.data(), &a, sizeof a);
        body[MWI_INDICATION_ON_AT] = on ? 1 : 0;
        tsMessageWrapper w;
        w.m_msgType = SRS_MWI_MSGTYPE;
        w.m_payload = body.data();
        w.m_payloadLength = MWI_INDICATION_SIZE;
        cCstaMwi::processIncomingEvent(&w);
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(has(got[0], "<MessageWaitingEvent")) << got[0];
        EXPECT_TRUE(has(got[0], std::string("<messageWaitingOn>") + (on ? "true" : "false"))) << got[0];
        EXPECT_TRUE(has(got[0], "<targetDevice>")) << got[0];
    }
}
