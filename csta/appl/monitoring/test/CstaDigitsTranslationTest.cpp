// SnapshotDevice with digits to translate: this test process plays both the
// applications' transport and the feature-status service "fsnlocal".
#include "CstaFsnRequestTimer.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaSnapShot.h"
#include "CstaUtils.h"
#include "CtigateServiceFixture.h"
#include "FsnCstaMessages.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string DT_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

class CstaDigitsTranslation : public cCtigateServiceFixture
{
protected:
    CstaDigitsTranslation() : cCtigateServiceFixture(FSN_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(1, "2001"), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, "1,0,0"), 0);
    }
    void TearDown() override
    {
        CancelFsnRequestTimer(APP, "0042");
        cCtigateServiceFixture::TearDown();
    }
    static void snapshot(const std::string& digits, int32_t handle = APP)
    {
        std::string xml = "<SnapshotDevice xmlns=\"" + DT_ED4 + "\"><snapshotObject>2001</snapshotObject>";
        if (!digits.empty())
            xml += std::string("<extensions><privateData><private xmlns:vex=\"") + XMLData::DefaultVendorNameSpace() +
                   "\"><vex:digitsToTranslate>" + digits + "</vex:digitsToTranslate></private></privateData></extensions>";
        xml += "</SnapshotDevice>";
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", "0042");
        cCstaSnapshotDevice request(w);
        request.processIncomingMsg();
    }
    static cFsnDigitsToTranslateResponse answer(int32_t result, const char* number, const char* name)
    {
        cFsnDigitsToTranslateResponse r;
        r.m_kind = FSN_MSG_DIGITS_TRANSLATED;
        r.setDn("2001");
        r.m_connectionHandle = APP;
        r.setInvokeId("0042");
        r.m_result = result;
        std::snprintf(r.m_number, sizeof r.m_number, "%s", number);
        std::snprintf(r.m_displayName, sizeof r.m_displayName, "%s", name);
        return r;
    }
};
} // namespace

// The digits go to the feature-status service, not into a call list; the
// request timer runs until its answer.
TEST_F(CstaDigitsTranslation, DigitsAreSentToTheFeatureStatusServiceInsteadOfACallList)
{
    const struct
    {
        const char* given;
        const char* sent;
    } cases[] = {
        {"*8812345", "*8812345"},
        {"123456789012345678901234567890123456", "12345678901234567890123456789012"}, // cut to 32
    };
    for (const auto& c : cases)
    {
        snapshot(c.given);
        const std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u) << c.given;
        EXPECT_EQ(got[0].type, SRS_FSN_CSTA_MESSAGE);
        ASSERT_EQ(got[0].body.size(), sizeof(cFsnDigitsToTranslateRequest));
        cFsnDigitsToTranslateRequest sent;
        std::memcpy(&sent, got[0].body.data(), sizeof sent);
        EXPECT_EQ(sent.m_kind, FSN_REQ_DIGITS_TO_TRANSLATE);
        EXPECT_STREQ(sent.m_dn, "2001");
        EXPECT_EQ(sent.m_connectionHandle, APP);
        EXPECT_STREQ(sent.m_invokeId, "0042");
        EXPECT_STREQ(sent.m_digits, c.sent);
        EXPECT_EQ(CstaFsnRequestTimerCount(), 1u);
        CancelFsnRequestTimer(APP, "0042");
    }
    // Without digits the call list is answered at once.
    snapshot("");
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "SnapshotDeviceResponse")) << texts[0];
    EXPECT_FALSE(has(texts[0], "digitsToTranslate")) << texts[0];
    EXPECT_EQ(CstaFsnRequestTimerCount(), 0u);
}

// The service's answer reaches the waiting application once: the translated
// device (with its display name when the service gave one), or the
// private-data error; either way the request timer stops.
TEST_F(CstaDigitsTranslation, TheTranslationAnswersTheWaitingApplication)
{
    const struct
    {
        int32_t result;
        const char* number;
        const char* name;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    } cases[] = {
        {1, "+15550001", "", {"<SnapshotDeviceResponse", "digitsToTranslate", ">+15550001</"}, {"Error"}},
        {1, "+15550002", "Front Desk", {"<SnapshotDeviceResponse", "digitsToTranslate", "Front Desk", "+15550002"},
         {"Error"}},
        {0, "+15550003", "", {"cSTAPrivateDataInfoError"}, {"SnapshotDeviceResponse", "+15550003"}},
        {7, "", "", {"cSTAPrivateDataInfoError"}, {"SnapshotDeviceResponse"}},
    };
    for (const auto& c : cases)
    {
        snapshot("*8812345");
        ASSERT_EQ(drainAll().size(), 1u);
        ASSERT_EQ(CstaFsnRequestTimerCount(), 1u);
        cCstaSnapshotDevice::constructDigitsToTranslateResponse(answer(c.result, c.number, c.name));
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 1u) << c.number;
        EXPECT_EQ(texts[0].substr(4, 4), "0042");
        for (const char* p : c.present)
            EXPECT_TRUE(has(texts[0], p)) << p << " in " << texts[0];
        for (const char* a : c.absent)
            EXPECT_FALSE(has(texts[0], a)) << a << " in " << texts[0];
        EXPECT_EQ(CstaFsnRequestTimerCount(), 0u) << "the answer stops the request timer";
    }
}

// A service answer whose texts fill their fields without an end is read
// within the fields.
TEST_F(CstaDigitsTranslation, AnUnendedAnswerIsReadWithinItsFields)
{
    cFsnDigitsToTranslateResponse r = answer(1, "", "");
    std::memset(r.m_number, '7', sizeof r.m_number);
    std::memset(r.m_displayName, 'N', sizeof r.m_displayName);
    cCstaSnapshotDevice::constructDigitsToTranslateResponse(r);
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], std::string(128, '7'))) << texts[0];
    EXPECT_FALSE(has(texts[0], std::string(129, '7'))) << texts[0];
    EXPECT_FALSE(has(texts[0], std::string(65, 'N'))) << texts[0];
}
