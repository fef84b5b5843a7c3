// Call-backs: this test process plays both the applications' transport and
// the call-completion service "ccscanactive".
#include "CcsMessages.h"
#include "CcsService.h"
#include "CstaCallback.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaUtils.h"
#include "CtigateServiceFixture.h"
#include "RssKeysetLines.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "UceDisplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::string CB_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

class CstaCallbackService : public cCtigateServiceFixture
{
protected:
    CstaCallbackService() : cCtigateServiceFixture(CCS_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        configure("Quv/Main/ccbsInd = 1\n");
        int index = 0;
        // 2001 with the CSTA service and CCBS; 2002 with the CSTA service
        // but neither call-back service; 2003 without the CSTA service;
        // 2004 and 2005 with CCBS and an inactive, respectively denied,
        // CSTA service.
        for (const char* dn : {"2001", "2002", "2003", "2004", "2005"})
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
        for (const auto& [dn, csta] : {std::pair{"2001", "1,0,0"}, std::pair{"2002", "1,0,0"},
                                        std::pair{"2004", "0,0,0"}, std::pair{"2005", "2,0,0"}})
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, csta), 0);
        }
        for (const char* dn : {"2001", "2004", "2005"})
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 2, CSTA_SVC_CCBS), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CCBS, "1"), 0);
        }
    }
    void TearDown() override
    {
        cCstaCallback::clearPending();
        cCtigateServiceFixture::TearDown();
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    static void request(const std::string& xml, const char* invoke = "0007")
    {
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = APP;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        cCstaCallback::processIncomingMsg(w);
    }
    static std::string cancel(const char* originator, const char* target)
    {
        std::string xml = "<CancelCallBack xmlns=\"" + CB_ED4 + "\"><originatingDevice>" + originator +
                          "</originatingDevice>";
        if (target != nullptr)
            xml += std::string("<targetDevice>") + target + "</targetDevice>";
        return xml + "</CancelCallBack>";
    }
    static std::string getCallBack(const char* device)
    {
        return "<GetCallBack xmlns=\"" + CB_ED4 + "\"><device>" + device + "</device></GetCallBack>";
    }
    // A message of the service as the runtime hands it on.
    static void fromService(const sCtigateGot& got)
    {
        tsMessageWrapper w;
        w.m_msgType = got.type == CCS_LIST_RESPONSE ? CCS_LIST_RESPONSE : ccsGetInt(reinterpret_cast<const unsigned char*>(got.body.data()), 0);
        w.m_payload = got.body.data();
        w.m_payloadLength = static_cast<int32_t>(got.body.size());
        cCstaCallback::processIncomingMsg(w);
    }
    // The service answers the one info request that reached it.
    static void serviceAnswers()
    {
        std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].type, CCS_UCE_MESSAGE);
        ASSERT_TRUE(ccsHandleMessage(got[0].body.data(), static_cast<int32_t>(got[0].body.size()), CCS_ALIAS));
    }
    static int32_t sentRequestType(const sCtigateGot& got)
    {
        EXPECT_EQ(got.type, CCS_UCE_MESSAGE);
        EXPECT_EQ(got.body.size(), CCS_INFO_MSG_SIZE);
        const auto* m = reinterpret_cast<const unsigned char*>(got.body.data());
        EXPECT_EQ(ccsGetInt(m, CCS_OFF_MSG_ID), CCS_MSG_INFO_REQUEST);
        EXPECT_EQ(ccsGetInt(m, CCS_OFF_SOURCE_CONTEXT_TYPE), CCS_SOURCE_CONTEXT_TYPE);
        return ccsGetInt(m + CCS_OFF_BODY, CCS_REQ_TYPE);
    }
};
} // namespace

// Who may use call-backs: one error each, nothing sent to the service.
TEST_F(CstaCallbackService, TheOriginatorsChecks)
{
    const struct
    {
        const char* config;
        const char* originator;
        const char* error;
    } cases[] = {
        {"Quv/Main/ccbsInd = 1\n", "2999", "invalidDeviceID"},
        {"Quv/Main/ccbsInd = 1\n", "2003", "privilegeViolationSpecifiedDevice"},
        {"Quv/Main/ccbsInd = 1\n", "2002", "privilegeViolationSpecifiedDevice"},
        {"Quv/Main/ccbsInd = 2\n", "2001", "privilegeViolationSpecifiedDevice"},
        {"Quv/Main/ccbsInd = 1\nQuv/Service/CCS/CCBSFeatureAssignedPerOffice = VytTrue\n", "2002", ""},
        {"Quv/Main/ccnrInd = 1\n", "2001", ""},
        // An inactive CSTA service still lets the device use call-backs; a
        // denied one does not.
        {"Quv/Main/ccbsInd = 1\n", "2004", ""},
        {"Quv/Main/ccbsInd = 1\n", "2005", "privilegeViolationSpecifiedDevice"},
    };
    for (const auto& c : cases)
    {
        configure(c.config);
        request(getCallBack(c.originator));
        const std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u) << c.originator;
        if (c.error[0] == '\0')
        {
            EXPECT_EQ(sentRequestType(got[0]), CCS_REQ_GET_LIST) << c.originator;
            cCstaCallback::clearPending();
            continue;
        }
        EXPECT_EQ(got[0].type, SRS_TTUD_OUT_MSG) << c.originator;
        EXPECT_TRUE(has(got[0].body, c.error)) << c.originator << ": " << got[0].body;
        EXPECT_EQ(cCstaCallback::pendingCount(), 0u);
    }
}

// GetCallBack: the service's list becomes the response, its items in order.
TEST_F(CstaCallbackService, GetCallBackListsTheServicesCallBacks)
{
    request(getCallBack("2001"));
    serviceAnswers();
    std::vector<sCtigateGot> answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_EQ(answer[0].type, CCS_LIST_RESPONSE);
    EXPECT_EQ(cCstaCallback::runningTimers().size(), 1u);
    fromService(answer[0]);
    std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<GetCallBackResponse")) << texts[0];
    EXPECT_FALSE(has(texts[0], "<callBackListItem>")) << texts[0];
    EXPECT_EQ(cCstaCallback::pendingCount(), 0u);
    EXPECT_TRUE(cCstaCallback::runningTimers().empty()) << "the answer stops the timer";

    for (const char* target : {"3001", "3002", "3003"})
        ASSERT_EQ(ccsSeedCallback("2001", target), 0);
    request(getCallBack("2001"), "0042");
    serviceAnswers();
    answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    fromService(answer[0]);
    texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(4, 4), "0042");
    const std::size_t first = texts[0].find("<targetDevice>3001");
    const std::size_t second = texts[0].find("<targetDevice>3002");
    const std::size_t third = texts[0].find("<targetDevice>3003");
    EXPECT_TRUE(first != std::string::npos && second > first && third > second && third != std::string::npos)
        << texts[0];
    EXPECT_TRUE(has(texts[0], "<callBackNonCallRelated>false</callBackNonCallRelated>")) << texts[0];

    // A list for no pending request is dropped.
    fromService(answer[0]);
    EXPECT_TRUE(drain().empty());
}

// CancelCallBack of one call-back: a response, then the CallBack event for
// the originator's monitors; a second one meanwhile is refused; cancelling
// all is answered at once and reports nothing.
TEST_F(CstaCallbackService, CancelCallBackAnswersAndReports)
{
    ASSERT_EQ(ccsSeedCallback("2001", "3001"), 0);
    request(cancel("2001", "3001"));
    std::vector<sCtigateGot> toService = drainAll();
    ASSERT_EQ(toService.size(), 1u);
    EXPECT_EQ(sentRequestType(toService[0]), CCS_REQ_CANCEL_ONE);
    request(cancel("2001", "3001"), "0008");
    std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "featureAlreadySet")) << texts[0];
    EXPECT_EQ(texts[0].substr(4, 4), "0008");
    EXPECT_EQ(cCstaCallback::pendingCount(), 1u) << "the first request still waits";

    ASSERT_TRUE(ccsHandleMessage(toService[0].body.data(), static_cast<int32_t>(toService[0].body.size()), CCS_ALIAS));
    std::vector<sCtigateGot> answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    fromService(answer[0]);
    texts = drain();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(has(texts[0], "<CancelCallBackResponse")) << texts[0];
    EXPECT_EQ(texts[0].substr(4, 4), "0007");
    EXPECT_TRUE(has(texts[1], "<CallBackEvent")) << texts[1];
    EXPECT_TRUE(has(texts[1], "<callBackSetCanceled>false</callBackSetCanceled>")) << texts[1];
    EXPECT_TRUE(ccsCallbacksOf("2001").empty());
    EXPECT_EQ(cCstaCallback::pendingCount(), 0u);

    // A cancel of one that is not there: the service says so, "generic".
    request(cancel("2001", "3009"));
    serviceAnswers();
    answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    fromService(answer[0]);
    texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<operation>generic")) << texts[0];

    ASSERT_EQ(ccsSeedCallback("2001", "3001"), 0);
    request(cancel("2001", nullptr));
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 2u) << "the request and the response at once";
    std::vector<std::string> responses;
    for (const sCtigateGot& g : got)
        if (g.type == SRS_TTUD_OUT_MSG)
            responses.push_back(g.body);
        else
        {
            EXPECT_EQ(sentRequestType(g), CCS_REQ_CANCEL_ALL);
            ASSERT_TRUE(ccsHandleMessage(g.body.data(), static_cast<int32_t>(g.body.size()), CCS_ALIAS));
        }
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_TRUE(has(responses[0], "<CancelCallBackResponse")) << responses[0];
    EXPECT_EQ(cCstaCallback::pendingCount(), 0u);
    EXPECT_TRUE(cCstaCallback::runningTimers().empty()) << "no timer for a cancel of all";
    EXPECT_TRUE(ccsCallbacksOf("2001").empty());
    // The service's "done" for the cancel of all finds no request: no event.
    answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    fromService(answer[0]);
    EXPECT_TRUE(drain().empty());
}

// A keyset cancels the call-back of the line key it names: the service
// is asked for the key's call-back, the keyset's own one stays; a device
// that is no keyset cancels its own whatever key the request names.
TEST_F(CstaCallbackService, AKeysetCancelsTheCallBackOfItsLineKey)
{
    ASSERT_EQ(RSS::rssSeedKeysetProfile(RSS::KeysetProfile{1, 1, 0}), RSS::RSS_OK);
    ASSERT_EQ(ccsSeedCallback("2001", "3001"), 0);
    ASSERT_EQ(ccsSeedCallback("2005", "3001"), 0);
    const std::string keyed = "<CancelCallBack xmlns=\"" + CB_ED4 +
                              "\"><originatingDevice keyId=\"2005\">2001</originatingDevice>"
                              "<targetDevice>3001</targetDevice></CancelCallBack>";
    request(keyed);
    serviceAnswers();
    std::vector<sCtigateGot> answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    fromService(answer[0]);
    std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(has(texts[0], "<CancelCallBackResponse")) << texts[0];
    EXPECT_TRUE(has(texts[1], "<CallBackEvent")) << texts[1];
    EXPECT_TRUE(ccsCallbacksOf("2005").empty());
    EXPECT_EQ(ccsCallbacksOf("2001").size(), 1u) << "the keyset's own call-back is not the key's";
    EXPECT_EQ(cCstaCallback::pendingCount(), 0u);

    // Not a keyset: the key is not the originator.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 2, CSTA_SVC_CCBS), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", CSTA_SVC_CCBS, "1"), 0);
    ASSERT_EQ(ccsSeedCallback("2002", "3001"), 0);
    ASSERT_EQ(ccsSeedCallback("2006", "3001"), 0);
    request("<CancelCallBack xmlns=\"" + CB_ED4 +
            "\"><originatingDevice keyId=\"2006\">2002</originatingDevice>"
            "<targetDevice>3001</targetDevice></CancelCallBack>");
    serviceAnswers();
    answer = drainAll();
    ASSERT_EQ(answer.size(), 1u);
    fromService(answer[0]);
    texts = drain();
    ASSERT_EQ(texts.size(), 1u) << "the response; 2002 is not monitored";
    EXPECT_TRUE(has(texts[0], "<CancelCallBackResponse")) << texts[0];
    EXPECT_TRUE(ccsCallbacksOf("2002").empty());
    EXPECT_EQ(ccsCallbacksOf("2006").size(), 1u);
}

// Reports of the service are CallBack events: set, cancelled, or nothing.
TEST_F(CstaCallbackService, ReportsBecomeCallBackEvents)
{
    const struct
    {
        bool set;
        const char* flag;
    } cases[] = {{true, "true"}, {false, "false"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(ccsReportCallback(CCS_ALIAS, "2001", "3001", c.set));
        std::vector<sCtigateGot> got = drainAll();
        ASSERT_EQ(got.size(), 1u);
        fromService(got[0]);
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(has(texts[0], std::string("<callBackSetCanceled>") + c.flag)) << texts[0];
        EXPECT_TRUE(has(texts[0], "<targetDevice>3001")) << texts[0];
    }
}

// No answer: "internalResourceBusy" when the request timer ends; a late
// expiry finds nothing.
TEST_F(CstaCallbackService, ASilentServiceEndsTheRequestWithItsTimer)
{
    request(cancel("2001", "3001"));
    ASSERT_EQ(drainAll().size(), 1u);
    const std::vector<VytTmTimerId> timers = cCstaCallback::runningTimers();
    ASSERT_EQ(timers.size(), 1u);
    cCstaCallback::processTimerExpiration(timers[0]);
    std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<systemResourceAvailability>internalResourceBusy")) << texts[0];
    EXPECT_EQ(cCstaCallback::pendingCount(), 0u);
    cCstaCallback::processTimerExpiration(timers[0]);
    EXPECT_TRUE(drain().empty());
}

// The target's presentation from its display information.
TEST(CstaCallbackPresentation, TargetDisplayInformation)
{
    sCisDisplayInfo plain;
    plain.init();
    plain.m_numberPresent = 1;
    plain.m_numInfo.m_outOfArea = 0;
    plain.m_numInfo.m_number.setDn("4930123");
    sCisDisplayInfo restricted = plain;
    restricted.m_numInfo.m_priv = 1;
    sCisDisplayInfo unknown = plain;
    unknown.m_numInfo.m_outOfArea = 1;
    sCisDisplayInfo unknownUri = unknown;
    unknownUri.sipUriInfoIncluded = 1;
    unknownUri.m_sipUri.setUri("bob@example.com");
    const struct
    {
        const sCisDisplayInfo* info;
        const char* deviceId;
        const char* displayNumber;
        const char* text;
    } cases[] = {
        {&plain, "3001", "4930123", "3001"},
        {&restricted, "restricted", "", "restricted"},
        {&unknown, "notKnown", "", "notKnown"},
        {&unknownUri, "notKnown", "", "sip:bob@example.com"},
    };
    for (const auto& c : cases)
    {
        const cCstaCallback::sTargetPresentation p = cCstaCallback::getTargetDisplayInfo(*c.info, "3001", false);
        EXPECT_EQ(p.deviceId, c.deviceId);
        EXPECT_EQ(p.displayNumber, c.displayNumber);
        EXPECT_EQ(cCstaCallback::targetDeviceText(p, "3001"), c.text);
    }
}

// Context ids: the counter runs 1 .. 9999, then 0 again.
TEST(CstaCallbackIds, TheCounterWrapsAfter9999)
{
    char id[16] = {};
    cCstaCallback::createCallbackContextId(id);
    const std::string first(id);
    ASSERT_GE(first.size(), 8u);
    unsigned counter = static_cast<unsigned>(std::stoul(first.substr(first.size() - 4)));
    for (unsigned i = counter; i < 9999; ++i)
        cCstaCallback::createCallbackContextId(id);
    EXPECT_EQ(std::string(id).substr(std::string(id).size() - 4), "9999");
    cCstaCallback::createCallbackContextId(id);
    EXPECT_EQ(std::string(id).substr(std::string(id).size() - 4), "0000");
    cCstaCallback::createCallbackContextId(id);
    EXPECT_EQ(std::string(id).substr(std::string(id).size() - 4), "0001");
}
