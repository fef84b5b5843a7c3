// Internal-service messages relayed between applications and the dispatcher
// process's bulk-monitor connection: this test process plays the transport
// of every connection.
#include "CstaDispProcRequestTimer.h"
#include "CstaInternalService.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaParser.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "InternalSvcErrorCode.h"
#include "CtigateServiceFixture.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "TtudMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr const char* IS_SELF = "ctiinternaltest";
constexpr int32_t BULK = 6;
constexpr int32_t PLAIN = 7;
const std::string IS_NS = "http://www.softswitch.local/internal-services/service-errors/ed1";

struct sOut
{
    int32_t handle = 0;
    std::string text;
};

class CstaInternalService : public cCtigateServiceFixture
{
protected:
    CstaInternalService() : cCtigateServiceFixture(IS_SELF) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        int dup = 0;
        ASSERT_TRUE(InitSVCERRORTags(dup));
        connection(PLAIN, "127.0.0.8");
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppInternalService("127.0.0.7", true), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.8", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.9", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppInternalService("127.0.0.9", true), SDAL::SDAL_CSTA_OK);
        // 2001 has the one-number service and may be bulk-monitored; 2999
        // has nothing.
        ASSERT_EQ(RSS::rssSeedSubscriber(1, "2001"), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, CSTA_SVC_ONS, CSTA_SVC_ONS), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_ONS, "1"), 0);
    }
    void TearDown() override
    {
        int32_t handle = 0;
        while (CancelDispProcRequestTimer(handle, "0042"))
        {
        }
        cCtigateServiceFixture::TearDown();
    }
    // The dispatcher process's connection: the one marked as carrying its
    // bulk monitors.
    void bulkConnection()
    {
        CstaConnectionRecord r;
        r.m_connHandle = BULK;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1041;
        r.m_remoteAddr.ip.setIPAddress("127.0.0.9");
        r.m_remoteAddr.port = 40000;
        r.m_flags = CSTA_CONN_FLAG_DISPPROC_MONITORS;
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", IS_SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }
    static std::string frame(const char* invokeId, const char* sub)
    {
        const std::string xml = "<?xml version=\"1.0\"?><SubscriberQuery xmlns=\"" + IS_NS + "\"><sub>" + sub +
                                "</sub></SubscriberQuery>";
        const std::size_t total = 8 + xml.size();
        std::string f(4, '\0');
        f[2] = static_cast<char>((total >> 8) & 0xFF);
        f[3] = static_cast<char>(total & 0xFF);
        return f + invokeId + xml;
    }
    // Runs the parser stage on a frame from the connection; false when it
    // made an element (the message would go on as CSTA).
    static bool fromConnection(int32_t handle, const std::string& f)
    {
        cMessage m;
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        char* copy = static_cast<char*>(std::malloc(f.size() + 1));
        std::memcpy(copy, f.data(), f.size());
        copy[f.size()] = '\0';
        w->TakeText(copy);
        w->m_payloadLength = static_cast<int32_t>(f.size());
        w->m_connHandle = handle;
        w->m_msgType = SRS_TTUD_IN_MSG;
        cParserThread parser;
        parser.messageHandler(m, nullptr, IS_SELF);
        return w->m_element == nullptr;
    }
    // The texts sent to connections, with the connection each went to.
    static std::vector<sOut> sent()
    {
        std::vector<sOut> out;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                return out;
            std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
            std::free(m.data);
            if (m.type != SRS_TTUD_OUT_MSG)
                continue;
            ttudMessageOut_t head;
            std::memcpy(&head, body.data(), sizeof head);
            out.push_back({head.conHdl, body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length))});
        }
    }
};
} // namespace

// Requests of applications reach the dispatcher's connection only from an
// application that takes internal-service messages, for a device it may
// bulk-monitor, once per invoke id; its answer goes back to the application
// that asked and ends the request timer.
TEST_F(CstaInternalService, RequestsAndAnswersCrossBetweenApplicationAndDispatcher)
{
    // No dispatcher connection yet.
    ASSERT_TRUE(fromConnection(APP, frame("0042", "2001")));
    std::vector<sOut> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, APP);
    EXPECT_TRUE(has(got[0].text, "dispatcherNotActive")) << got[0].text;
    EXPECT_EQ(got[0].text.substr(4, 4), "0042");

    bulkConnection();
    const struct
    {
        int32_t from;
        const char* sub;
        const char* answer;
    } refused[] = {
        {PLAIN, "2001", "privilegeViolationSpecifiedDevice"},
        {APP, "2999", "subscriberNotFound"},
    };
    for (const auto& r : refused)
    {
        ASSERT_TRUE(fromConnection(r.from, frame("0042", r.sub)));
        got = sent();
        ASSERT_EQ(got.size(), 1u) << r.answer;
        EXPECT_EQ(got[0].handle, r.from);
        EXPECT_TRUE(has(got[0].text, r.answer)) << got[0].text;
    }
    EXPECT_EQ(CstaDispProcRequestTimerCount(), 0u);

    const std::string request = frame("0042", "2001");
    ASSERT_TRUE(fromConnection(APP, request));
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, BULK);
    EXPECT_EQ(got[0].text, request) << "relayed as it stands";
    EXPECT_EQ(CstaDispProcRequestTimerCount(), 1u);
    // The same invoke id again while the first waits.
    ASSERT_TRUE(fromConnection(APP, request));
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, APP);
    EXPECT_TRUE(has(got[0].text, "invokeIdAlreadyInUse")) << got[0].text;

    const std::string answer = frame("0042", "2001");
    ASSERT_TRUE(fromConnection(BULK, answer));
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, APP);
    EXPECT_EQ(got[0].text, answer);
    EXPECT_EQ(CstaDispProcRequestTimerCount(), 0u);
    // A second answer has nobody waiting.
    ASSERT_TRUE(fromConnection(BULK, answer));
    EXPECT_TRUE(sent().empty());
}

// The dispatcher's events go to the applications monitoring the device that
// take internal-service messages; an unanswered request gets
// "internalResourceBusy" when its timer ends.
TEST_F(CstaInternalService, EventsReachTheMonitorsAndAnUnansweredRequestTimesOut)
{
    bulkConnection();
    const std::string event = frame("9999", "2001");
    ASSERT_TRUE(fromConnection(BULK, event));
    std::vector<sOut> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, APP) << "the monitor of 2001";
    EXPECT_EQ(got[0].text, event);
    EXPECT_EQ(OpRttXtraMask, 0) << "the short trace form ends with the forwarding";
    // An event "request" of an application is refused.
    ASSERT_TRUE(fromConnection(APP, frame("9999", "2001")));
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(has(got[0].text, "invokeIdAlreadyInUse")) << got[0].text;

    ASSERT_TRUE(fromConnection(APP, frame("0042", "2001")));
    ASSERT_EQ(sent().size(), 1u);
    CstaDispProcRequestTimeout("0042/5");
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, APP);
    EXPECT_TRUE(has(got[0].text, "internalResourceBusy")) << got[0].text;
    EXPECT_EQ(got[0].text.substr(4, 4), "0042");
    EXPECT_EQ(CstaDispProcRequestTimerCount(), 0u);
    CstaDispProcRequestTimeout("0042/5");
    EXPECT_TRUE(sent().empty()) << "an ended timer answers once";
}

// An event forwarded to its monitors was traced in full when it came in:
// the copies sent on are traced in the short form.
TEST_F(CstaInternalService, ForwardedEventsAreTracedInTheShortForm)
{
    OpRttInit(-1, "ctiisduptrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INT), 0);
    bulkConnection();
    ASSERT_TRUE(fromConnection(BULK, frame("9999", "2001")));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(OpRttXtraMask, 0);
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string shortForm = "(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=" + std::to_string(APP) +
                                  ", seqNum=0xffffffff,";
    const std::size_t line = trace.find(shortForm);
    ASSERT_NE(line, std::string::npos) << trace;
    EXPECT_NE(trace.find("data=9999<SubscriberQuery>", line), std::string::npos) << trace;
    EXPECT_EQ(trace.find("(+)(SRS_TTUD_OUT_MSG): conHdl="), std::string::npos) << "no full copy";
    // The next text sent is traced in full again.
    ASSERT_TRUE(fromConnection(APP, frame("0042", "2001")));
    ASSERT_EQ(sent().size(), 1u);
    OpRttReopen();
    std::ifstream again(OpRttTraceFilePath());
    const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(after.find("(+)(SRS_TTUD_OUT_MSG): conHdl=" + std::to_string(BULK)), std::string::npos) << after;
}

// A message without its sub element is traced with its XML, and an
// application that does not take internal-service messages is named by its
// address when refused.
TEST_F(CstaInternalService, AMessageWithoutSubAndARefusedApplicationAreTracedAsTheyCame)
{
    OpRttInit(-1, "ctiisnosubtrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_ERR | CSTA_TRC_WRN), 0);
    bulkConnection();
    const std::string xml = "<?xml version=\"1.0\"?><SubscriberQuery xmlns=\"" + IS_NS + "\"></SubscriberQuery>";
    const std::size_t total = 8 + xml.size();
    std::string f(4, '\0');
    f[2] = static_cast<char>((total >> 8) & 0xFF);
    f[3] = static_cast<char>(total & 0xFF);
    ASSERT_TRUE(fromConnection(PLAIN, f + "0042" + xml));
    const std::vector<sOut> out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].text.find("privilegeViolationSpecifiedDevice"), std::string::npos) << out[0].text;
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("isInternalServiceMessage: Did not find <sub> tag with invokeID 0042 and xml=" + xml),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("CSTA application with ipAddr=127.0.0.8 is does not have Application feature attribute "
                         "EnableInternalServiceEvents configured."),
              std::string::npos)
        << trace;
}

// Only texts in a known internal-service namespace are internal-service
// messages; the device between the sub tags is taken.
TEST(CstaInternalServiceText, TheNamespaceOfTheFirstElementDecides)
{
    const struct
    {
        std::string xml;
        bool internal;
        const char* sub;
    } cases[] = {
        {"<?xml version=\"1.0\"?><Q xmlns=\"" + IS_NS + "\"><sub>2001</sub></Q>", true, "2001"},
        {"<!-- c --><x:Q xmlns:x='" + IS_NS + "'><sub>+49 30</sub></x:Q>", true, "+49 30"},
        {"<Q xmlns=\"" + IS_NS + "\"/>", true, ""},
        {"<Q xmlns=\"http://example.invalid/internal-service\"><sub>1</sub></Q>", false, ""},
        {"<MonitorStart xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"/>", false, ""},
        {"<Q><sub xmlns=\"" + IS_NS + "\">1</sub></Q>", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases)
    {
        std::string sub = "x";
        EXPECT_EQ(CstaIsInternalServiceMessage(c.xml.data(), c.xml.size(), sub), c.internal) << c.xml;
        if (c.internal)
        {
            EXPECT_EQ(sub, c.sub) << c.xml;
        }
    }
}
