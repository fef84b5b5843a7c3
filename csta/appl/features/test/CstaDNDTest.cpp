// Do-not-disturb and night service: this test process plays both the
// applications' transport and the feature-status service "fsnlocal".
#include "CstaACDRecords.h"
#include "CstaDND.h"
#include "CstaFsnRequestTimer.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaUtils.h"
#include "CtigateCstaServiceCases.h"
#include "CtigateServiceFixture.h"
#include "FsnCstaMessages.h"
#include "FsnCstaService.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalFeatureSvcData.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string DND_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr int32_t DND_PLAIN_APP = 6;

class CstaDNDService : public cCtigateServiceFixture
{
protected:
    CstaDNDService() : cCtigateServiceFixture(FSN_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        connection(DND_PLAIN_APP, "127.0.0.8");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.8", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        for (const char* dn : {"2001", "7000"})
        {
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
        }
        ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 1), MLHG::MLHG_OK);
        CstaACDGroupRecord::detachStore();
        CstaACDGroupRecord::setInstance(11);
        ASSERT_EQ(CstaACDGroupRecord::rebuildMappingObjects(), 0);
    }
    void TearDown() override
    {
        SDAL::sdalSetClockOffsetForTests(0);
        CstaACDGroupRecord::detachStore();
        cCtigateServiceFixture::TearDown();
    }
    // A request of the application as the system-manager stage hands it on.
    static void request(const std::string& xml, int32_t handle, const char* invoke = "0007")
    {
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        cCstaDND::processIncomingMsg(&w);
    }
    static std::string setDnd(const char* on, const char* resume)
    {
        std::string xml = "<SetDoNotDisturb xmlns=\"" + DND_ED4 + "\"><device>2001</device><doNotDisturbOn>" + on +
                          "</doNotDisturbOn>";
        if (resume != nullptr)
            xml += std::string("<extensions><privateData><private><vex:DNDResume xmlns:vex=\"") +
                   XMLData::DefaultVendorNameSpace() + "\">" + resume + "</vex:DNDResume></private></privateData></extensions>";
        return xml + "</SetDoNotDisturb>";
    }
    // A message of the feature-status service.
    static void fromService(int32_t type, int32_t on, int32_t value, int32_t result, int32_t handle, const char* invoke)
    {
        cFsnDndMessage m;
        m.m_kind = type;
        m.setDn("2001");
        m.m_connectionHandle = handle;
        m.setInvokeId(invoke);
        m.m_on = on;
        m.m_value = value;
        m.m_result = result;
        tsMessageWrapper w;
        w.m_msgType = SRS_FSN_CSTA_MESSAGE_TYPE;
        w.m_payload = &m;
        w.m_payloadLength = sizeof m;
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        cCstaDND::processIncomingMsg(&w);
    }
    static void nightService(int32_t type, const char* group)
    {
        tsMessageWrapper w;
        w.m_msgType = type;
        w.m_payload = group;
        w.m_payloadLength = static_cast<int32_t>(std::strlen(group) + 1);
        cCstaDND::processIncomingMsg(&w);
    }
};
} // namespace

// The snooze of a SetDoNotDisturb: what reaches the feature-status service,
// or the one error the application gets.
TEST_F(CstaDNDService, SetDoNotDisturbSnoozeRules)
{
    const struct
    {
        const char* on;
        const char* resume; // null: none
        int32_t handle;
        int32_t switchTo;   // 0: nothing sent
        int32_t snooze;
        const char* error;
    } cases[] = {
        {"true", "30", APP, FSN_DND_ON, 30, ""},
        {"true", "1440", APP, FSN_DND_ON, 1440, ""},
        {"true", "1441", APP, 0, 0, "<privateData>cSTAPrivateDataInfoError"},
        {"true", "abc", APP, 0, 0, "<privateData>cSTAPrivateDataInfoError"},
        {"true", "00", APP, 0, 0, "<privateData>cSTAPrivateDataInfoError"},
        {"true", "-5", APP, 0, 0, "<privateData>cSTAPrivateDataInfoError"},
        {"true", "0", APP, FSN_DND_ON, 0, ""},
        {"true", "12ab", APP, FSN_DND_ON, 12, ""},
        {"true", nullptr, APP, FSN_DND_ON, 0, ""},
        {"false", "99999", APP, FSN_DND_OFF, 0, ""},
        {"true", "30", DND_PLAIN_APP, 0, 0, "<operation>privilegeViolationSpecifiedDevice"},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.on) + "/" + (c.resume != nullptr ? c.resume : "-");
        request(setDnd(c.on, c.resume), c.handle);
        const std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u) << what;
        if (c.switchTo == 0)
        {
            EXPECT_EQ(got[0].type, SRS_TTUD_OUT_MSG) << what;
            EXPECT_TRUE(has(got[0].body, c.error)) << what << ": " << got[0].body;
            EXPECT_EQ(CstaFsnRequestTimerCount(), 0u) << what;
            continue;
        }
        ASSERT_EQ(got[0].type, SRS_FSN_CSTA_MESSAGE) << what;
        ASSERT_EQ(got[0].body.size(), sizeof(cFsnDndRequest)) << what;
        cFsnDndRequest sent;
        std::memcpy(&sent, got[0].body.data(), sizeof sent);
        EXPECT_EQ(sent.m_kind, FSN_REQ_DND) << what;
        EXPECT_STREQ(sent.m_dn, "2001") << what;
        EXPECT_EQ(sent.m_connectionHandle, c.handle) << what;
        EXPECT_STREQ(sent.m_invokeId, "0007") << what;
        EXPECT_EQ(sent.m_switch, c.switchTo) << what;
        EXPECT_EQ(sent.m_snoozeDurationMinutes, c.snooze) << what;
        EXPECT_EQ(CstaFsnRequestTimerCount(), 1u) << what << ": the request waits for its answer";
        CancelFsnRequestTimer(c.handle, "0007");
    }
}

// The service's answer closes the request: success, refusal, failure.
TEST_F(CstaDNDService, TheServicesAnswerAnswersTheApplicationOnce)
{
    const struct
    {
        int32_t present;
        int32_t result;
        const char* expected;
    } cases[] = {
        {1, FSN_RESULT_OK, "<SetDoNotDisturbResponse"},
        {1, FSN_RESULT_DND_NOT_SET, "<operation>invalidDoNotDisturb"},
        {1, 7, "<operation>generic"},
        {0, 0, "<operation>generic"},
    };
    for (const auto& c : cases)
    {
        request(setDnd("true", nullptr), APP, "0042");
        ASSERT_EQ(drainAll().size(), 1u);
        fromService(FSN_MSG_DND_ANSWER, 0, c.present, c.result, APP, "0042");
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u) << c.expected;
        EXPECT_TRUE(has(got[0], c.expected)) << got[0];
        EXPECT_EQ(got[0].substr(4, 4), "0042");
        EXPECT_EQ(CstaFsnRequestTimerCount(), 0u) << "the answer stops the request timer";
    }
}

// GetDoNotDisturb: the DND record, the remaining snooze for a version-8
// application (none once the snooze has passed), a hunt group's night
// service.
TEST_F(CstaDNDService, GetDoNotDisturbReadsTheRecordsAndTheSnoozeLeft)
{
    const uint32_t now = SDAL::sdalCurrentTimeInSec();
    const auto seed = [&](uint32_t startedAgo, uint32_t duration) {
        const std::string snooze = std::to_string(now - startedAgo) + "," + std::to_string(duration);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_DND_SNOOZE, snooze.c_str()), SDAL::SDAL_OK);
    };
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_DND, "1"), SDAL::SDAL_OK);
    const struct
    {
        uint32_t ago, duration;
        int32_t handle;
        const char* resume; // "" : none
    } cases[] = {
        {590, 600, APP, "<vex:DNDResume>1</vex:DNDResume>"},
        // 60 whole minutes left while up to 30 s pass before the answer.
        {0, 3630, APP, "<vex:DNDResume>60</vex:DNDResume>"},
        {0, 3630, DND_PLAIN_APP, ""},
        {700, 600, APP, ""}, // the snooze has passed: nothing left
    };
    for (const auto& c : cases)
    {
        seed(c.ago, c.duration);
        request("<GetDoNotDisturb xmlns=\"" + DND_ED4 + "\"><device>2001</device></GetDoNotDisturb>", c.handle);
        const std::vector<std::string> got = drain();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(has(got[0], "<doNotDisturbOn>true</doNotDisturbOn>")) << got[0];
        if (c.resume[0] != '\0')
            EXPECT_TRUE(has(got[0], c.resume)) << got[0];
        else
            EXPECT_FALSE(has(got[0], "DNDResume")) << got[0];
    }
    ASSERT_EQ(SDAL::sdalSeedServiceData("7000", SDAL::SDAL_SVC_NIGHT_SERVICE, "1,0"), SDAL::SDAL_OK);
    request("<GetDoNotDisturb xmlns=\"" + DND_ED4 + "\"><device>7000</device></GetDoNotDisturb>", APP);
    std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<doNotDisturbOn>true</doNotDisturbOn>")) << got[0];
    request("<GetDoNotDisturb xmlns=\"" + DND_ED4 + "\"><device>2999</device></GetDoNotDisturb>", APP);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "privilegeViolationSpecifiedDevice")) << got[0];
}

// Both requests need the device's CSTA service to be there and not denied;
// an assigned but inactive service does not keep them from the device.
TEST_F(CstaDNDService, AnInactiveCstaServiceIsServedADeniedOneRefused)
{
    ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_DND, "1"), SDAL::SDAL_OK);
    for (const auto& c : CTIGATE_CSTA_SERVICE_CASES)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        request("<GetDoNotDisturb xmlns=\"" + DND_ED4 + "\"><device>2001</device></GetDoNotDisturb>", APP);
        const std::vector<std::string> answer = drain();
        ASSERT_EQ(answer.size(), 1u) << c.record;
        EXPECT_EQ(has(answer[0], "<doNotDisturbOn>true</doNotDisturbOn>"), c.provisioned) << c.record << ": " << answer[0];
        EXPECT_EQ(has(answer[0], "privilegeViolationSpecifiedDevice"), !c.provisioned) << c.record << ": " << answer[0];

        request(setDnd("true", nullptr), APP);
        const std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u) << c.record;
        if (c.provisioned)
        {
            EXPECT_EQ(got[0].type, SRS_FSN_CSTA_MESSAGE) << c.record;
            CancelFsnRequestTimer(APP, "0007");
        }
        else
        {
            EXPECT_EQ(got[0].type, SRS_TTUD_OUT_MSG) << c.record;
            EXPECT_TRUE(has(got[0].body, "<operation>privilegeViolationSpecifiedDevice")) << got[0].body;
        }
    }
}

// A change notice of the service is an event for the device's monitors;
// night-service notices of a hunt group are reported when they change it.
TEST_F(CstaDNDService, ChangesBecomeDoNotDisturbEvents)
{
    fromService(FSN_MSG_DND_CHANGED, 1, 45, 0, -1, "");
    std::vector<std::string> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<DoNotDisturbEvent")) << got[0];
    EXPECT_TRUE(has(got[0], "<doNotDisturbOn>true</doNotDisturbOn>")) << got[0];
    EXPECT_TRUE(has(got[0], "DNDResume>45<")) << got[0];

    CstaMonitorRecord m("11G");
    std::strcpy(m.m_deviceDN, "7000");
    m.m_connHandle = APP;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("7000", SDAL::SDAL_SVC_NIGHT_SERVICE, "0,2"), SDAL::SDAL_OK);
    nightService(SRS_MLHG_AUTO_NIGHT_SERVICE_ON, "7000");
    nightService(SRS_MLHG_AUTO_NIGHT_SERVICE_ON, "7000");
    got = drain();
    ASSERT_EQ(got.size(), 1u) << "two equal notices, one event";
    EXPECT_TRUE(has(got[0], "<doNotDisturbOn>true</doNotDisturbOn>")) << got[0];
    // An automatic OFF while the record's automatic bit is still set is on.
    nightService(SRS_MLHG_AUTO_NIGHT_SERVICE_OFF, "7000");
    EXPECT_TRUE(drain().empty());
    ASSERT_EQ(SDAL::sdalSeedServiceData("7000", SDAL::SDAL_SVC_NIGHT_SERVICE, "0,0"), SDAL::SDAL_OK);
    nightService(SRS_MLHG_AUTO_NIGHT_SERVICE_OFF, "7000");
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0], "<doNotDisturbOn>false</doNotDisturbOn>")) << got[0];
    nightService(SRS_MLHG_AUTO_NIGHT_SERVICE_ON, "2001");
    EXPECT_TRUE(drain().empty()) << "a subscriber has no night service";
}

// The whole road through the feature-status service stand-in: the request
// switches the records, its answer answers the application, its notice is
// the DoNotDisturb event, and the next GetDoNotDisturb reads the new state.
TEST_F(CstaDNDService, TheFeatureStatusServiceSwitchesAndAnnouncesDoNotDisturb)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 140, SDAL::SDAL_SVC_DND), 0);
    request(setDnd("true", "30"), APP, "0051");
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].type, SRS_FSN_CSTA_MESSAGE);
    ASSERT_TRUE(fsnHandleCstaMessage(got[0].body.data(), static_cast<int32_t>(got[0].body.size()), FSN_ALIAS,
                                     FSN_ALIAS));
    got = drainAll();
    ASSERT_EQ(got.size(), 2u) << "the answer and the notice";
    std::vector<std::string> texts;
    for (const sCtigateGot& g : got)
    {
        ASSERT_EQ(g.type, SRS_FSN_CSTA_MESSAGE);
        cFsnDndMessage m;
        ASSERT_EQ(g.body.size(), sizeof m);
        std::memcpy(&m, g.body.data(), sizeof m);
        fromService(m.m_kind, m.m_on, m.m_value, m.m_result, m.m_connectionHandle, m.m_invokeId);
        for (const std::string& t : drain())
            texts.push_back(t);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(has(texts[0], "<SetDoNotDisturbResponse")) << texts[0];
    EXPECT_TRUE(has(texts[1], "<DoNotDisturbEvent")) << texts[1];
    EXPECT_TRUE(has(texts[1], "DNDResume>30<")) << texts[1];
    EXPECT_EQ(CstaFsnRequestTimerCount(), 0u);

    request("<GetDoNotDisturb xmlns=\"" + DND_ED4 + "\"><device>2001</device></GetDoNotDisturb>", APP);
    const std::vector<std::string> state = drain();
    ASSERT_EQ(state.size(), 1u);
    EXPECT_TRUE(has(state[0], "<doNotDisturbOn>true</doNotDisturbOn>")) << state[0];
    EXPECT_TRUE(has(state[0], "DNDResume>30<") || has(state[0], "DNDResume>29<")) << state[0];

    // A DN without the service: the service refuses and nothing is announced.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("7000", 0, 1, CSTA_SVC_CSTA), 0);
    cFsnDndRequest refused;
    refused.m_kind = FSN_REQ_DND;
    refused.setDn("7000");
    refused.m_connectionHandle = APP;
    refused.setInvokeId("0052");
    refused.m_switch = FSN_DND_ON;
    ASSERT_TRUE(fsnHandleCstaMessage(&refused, sizeof refused, FSN_ALIAS, FSN_ALIAS));
    got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    cFsnDndMessage answer;
    std::memcpy(&answer, got[0].body.data(), sizeof answer);
    EXPECT_EQ(answer.m_result, FSN_RESULT_DND_NOT_SET);
}
