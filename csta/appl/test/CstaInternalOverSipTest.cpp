// Internal-service texts for a phone that speaks CSTA over SIP: they go to
// uagate as uaCSTA events and responses with the text as it stands. This
// test process is registered as uagate's alias and receives them.
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaVytMessage.h"
#include "CtigateServiceFixture.h"
#include "CtigateUagateHandler.h"
#include "CtigateUagateMsg.h"
#include "SdalSvcData.h"
#include "UaCstaMsg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t SIP = CstaConnectionRecord::SIP_HANDLE;
const std::string IOS_XML = "<SubscriberQuery xmlns=\"http://www.softswitch.local/internal-services/service-errors/ed1\">"
                            "<sub>2001</sub></SubscriberQuery>";

class CstaInternalOverSip : public cCtigateServiceFixture
{
protected:
    CstaInternalOverSip() : cCtigateServiceFixture(CSTA_UAGATE_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        cUagateMessageHandler::clear();
        // The phones' connection, and two phones with CSTA over SIP.
        CstaConnectionRecord r;
        r.m_connHandle = SIP;
        r.m_connType = CONN_TYPE_SIP;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        for (const char* dn : {"2001", "2002"})
        {
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, 97), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, "1,0,2"), 0);
        }
    }
    void TearDown() override
    {
        cUagateMessageHandler::clear();
        cCtigateServiceFixture::TearDown();
    }
    static std::string frame(const char* invokeId)
    {
        std::string f;
        EXPECT_TRUE(CstaBuildFrame(invokeId, IOS_XML, f));
        return f;
    }
    // The uaCSTA messages sent to uagate.
    static std::vector<cUaCstaMsg> toUagate()
    {
        std::vector<cUaCstaMsg> out;
        for (const sCtigateGot& g : drainAll())
        {
            if (g.type != SRS_CTIGATE_MSG_UACSTA_DYNAMIC)
                continue;
            cUaCstaMsg m;
            EXPECT_TRUE(m.decode(reinterpret_cast<const unsigned char*>(g.body.data()),
                                 static_cast<int32_t>(g.body.size())));
            out.push_back(m);
        }
        return out;
    }
};
} // namespace

TEST_F(CstaInternalOverSip, AnEventGoesToThePhoneOfTheDevicesUaCstaMonitor)
{
    CstaMonitorRecord m("11S");
    std::strcpy(m.m_deviceDN, "2001");
    std::strcpy(m.m_requester, "2002");
    m.m_connHandle = SIP;
    ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    const std::string f = frame("9999");
    EXPECT_TRUE(CstaVytMessage::CstaSendInternalXMLToApplication(f.data(), f.size(), SIP, CSTA_APP_EVENT, "2001"));
    const std::vector<cUaCstaMsg> sent = toUagate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_type, UACSTA_EVENT);
    EXPECT_STREQ(sent[0].m_info.m_dn, "2002");
    EXPECT_STREQ(sent[0].m_info.m_invokeId, "9999");
    EXPECT_EQ(sent[0].m_xml, IOS_XML);
}

TEST_F(CstaInternalOverSip, WithoutAUaCstaMonitorTheEventGoesToTheDeviceItself)
{
    const std::string f = frame("9999");
    EXPECT_TRUE(CstaVytMessage::CstaSendInternalXMLToApplication(f.data(), f.size(), SIP, CSTA_APP_EVENT, "2001"));
    const std::vector<cUaCstaMsg> sent = toUagate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].m_info.m_dn, "2001");
}

TEST_F(CstaInternalOverSip, AResponseAnswersThePhonesPendingRequest)
{
    cUaCstaMsg request;
    std::strcpy(request.m_info.m_dn, "2002");
    std::strcpy(request.m_info.m_invokeId, "0042");
    auto pending = std::make_unique<cCtigateUagateRequest>(request, CSTA_UAGATE_ALIAS);
    ASSERT_TRUE(cUagateMessageHandler::AddUagateRequestToQueue(pending));
    const std::string f = frame("0042");
    EXPECT_TRUE(
        CstaVytMessage::CstaSendInternalXMLToApplication(f.data(), f.size(), SIP, CSTA_APP_RESPONSE, "2002"));
    const std::vector<cUaCstaMsg> sent = toUagate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_type, UACSTA_RESPONSE);
    EXPECT_STREQ(sent[0].m_info.m_dn, "2002");
    EXPECT_STREQ(sent[0].m_info.m_invokeId, "0042");
    EXPECT_EQ(sent[0].m_xml, IOS_XML);
    // The request is answered: no longer pending.
    EXPECT_EQ(cUagateMessageHandler::getPendingRequest("2002", "0042"), nullptr);
}

TEST_F(CstaInternalOverSip, ARequestKindIsNotSentToAPhone)
{
    const std::string f = frame("0043");
    EXPECT_FALSE(CstaVytMessage::CstaSendInternalXMLToApplication(f.data(), f.size(), SIP, CSTA_APP_REQUEST, "2001"));
    EXPECT_TRUE(toUagate().empty());
}

namespace
{
// The trace file's text from `from` on.
std::string traceSince(std::size_t from)
{
    OpRttReopen();
    std::ifstream in(OpRttTraceFilePath());
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return from < trace.size() ? trace.substr(from) : std::string();
}
} // namespace

// The uaCSTA text a phone gets is traced as an outgoing transport piece
// without a connection handle, its root in the standard CSTA namespace (the
// text sent carries none); a further copy of it is traced by its first
// element only.
TEST_F(CstaInternalOverSip, TheTextForAPhoneIsTracedAsSentWithItsNamespace)
{
    OpRttInit(-1, "ctiuacstatrace");
    cstaInitOpRtt();
    ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_INT), 0);
    std::snprintf(CstaVytMessage::uceCtxStr, sizeof CstaVytMessage::uceCtxStr, "%s", "00C1A2B4");
    auto e = cElementBase::Create(GetCSTATags().GetIdFromString("MonitorStartResponse"), GetCSTATags());
    ASSERT_NE(e, nullptr);
    e->SetData("monitorCrossRefID", "7");
    const std::string ns = XMLData::NameSpaceStr(XMLNS_ECMA323_ED4);

    std::size_t mark = traceSince(0).size();
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, SIP, CSTA_APP_EVENT, "", "2001", -1, nullptr));
    std::vector<cUaCstaMsg> sent = toUagate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_xml.find("xmlns"), std::string::npos) << "the phone gets no namespace: " << sent[0].m_xml;
    std::string trace = traceSince(mark);
    const std::size_t line = trace.find("(+)(SRS_TTUD_OUT_MSG): conHdl=-1, seqNum=0xffffffff,");
    ASSERT_NE(line, std::string::npos) << trace;
    const std::size_t data = trace.find("uce_ctx=00C1A2B4, data=9999<", line);
    ASSERT_NE(data, std::string::npos) << trace;
    const std::size_t root = trace.find('<', data);
    const std::string rootName = sent[0].m_xml.substr(1, sent[0].m_xml.find_first_of(" >/") - 1);
    EXPECT_EQ(trace.compare(root, rootName.size() + ns.size() + 10, "<" + rootName + " xmlns=\"" + ns + "\""), 0)
        << trace;
    EXPECT_NE(trace.find(sent[0].m_xml.substr(rootName.size() + 1), root), std::string::npos) << trace;

    // A copy for a further phone: the first element only.
    OpRttXtraMask = static_cast<int>(CSTA_TRX_DUPLICATE);
    mark = traceSince(0).size();
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, SIP, CSTA_APP_EVENT, "", "2002", -1, nullptr));
    OpRttXtraMask = 0;
    EXPECT_EQ(toUagate().size(), 1u);
    trace = traceSince(mark);
    EXPECT_NE(trace.find("(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=-1, seqNum=0xffffffff,"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("uce_ctx=00C1A2B4, data=9999<" + rootName + ">\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("</"), std::string::npos) << "the text is not repeated: " << trace;
    CstaVytMessage::uceCtxStr[0] = '\0';
}
