// Texts for a phone that speaks CSTA over SIP: internal-service texts go to
// uagate as uaCSTA events and responses with the text as it stands; CSTA
// elements go in the phone's form, with its private data. This test process
// is registered as uagate's alias and receives them.
#include "CstaMsgTypes.h"
#include "CstaServicesPermitted.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaVytMessage.h"
#include "CtigateServiceFixture.h"
#include "CtigateUagateHandler.h"
#include "CtigateUagateMsg.h"
#include "SdalSvcData.h"
#include "UaCstaMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The connection handle under which all SIP phones are addressed. The tests pass it where an
// application's own handle would stand.
constexpr int32_t SIP = CstaConnectionRecord::SIP_HANDLE;
// The payload without its frame header. Tests compare m_xml with exactly this string, so its
// attribute and spacing must survive the send unchanged.
const std::string IOS_XML = "<SubscriberQuery xmlns=\"http://www.softswitch.local/internal-services/service-errors/ed1\">"
                            "<sub>2001</sub></SubscriberQuery>";

// Each test sends through CstaVytMessage and reads the result back from this process's own queue,
// so sender and receiver are the same process. DNs 2001 and 2002 serve as the two phones.
class CstaInternalOverSip : public cCtigateServiceFixture
{
protected:
    CstaInternalOverSip() : cCtigateServiceFixture(CSTA_UAGATE_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        // The pending requests are static and outlive a fixture object, so a request left by one
        // test could otherwise answer in the next. TearDown clears them again, before the base
        // fixture goes down.
        cUagateMessageHandler::clear();
        // The phones' connection, and two phones with CSTA over SIP.
        CstaConnectionRecord r;
        r.m_connHandle = SIP;
        r.m_connType = CONN_TYPE_SIP;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
        for (const char* dn : {"2001", "2002"})
        {
            // Assignment and data belong to the same service number, 97, and have to be changed
            // together.
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, 97), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, "1,0,2"), 0);
        }
    }
    void TearDown() override
    {
        cUagateMessageHandler::clear();
        cCtigateServiceFixture::TearDown();
    }
    // Puts the invoke id in front of IOS_XML the way the sender expects it. The send takes the
    // frame apart again: the id comes back in m_info.m_invokeId and the payload in m_xml.
    static std::string frame(const char* invokeId)
    {
        std::string f;
        EXPECT_TRUE(CstaBuildFrame(invokeId, IOS_XML, f));
        return f;
    }
    // The uaCSTA messages sent to uagate.
    static std::vector<cUaCstaMsg> toUagate()
    {
        // Reading drains the queue, so a call returns only what arrived since the previous one.
        // Messages of other types are dropped along the way and cannot be read later.
        std::vector<cUaCstaMsg> out;
        for (const sCtigateGot& g : drainAll())
        {
            if (g.type != SRS_CTIGATE_MSG_UACSTA_DYNAMIC)
                continue;
            cUaCstaMsg m;
            // A failed decode is reported but does not stop the loop. The message is still
            // counted, so the size checks of the callers keep their meaning.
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
    // The monitored device and the phone that asked for the monitor differ on purpose: the send
    // names 2001, and the message must be addressed to 2002. With equal DNs the test could not
    // tell the monitor's requester from the fallback to the device.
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
    // Same call as with a monitor, but no record is stored, so the DN passed to the send is itself
    // the addressee.
    const std::string f = frame("9999");
    EXPECT_TRUE(CstaVytMessage::CstaSendInternalXMLToApplication(f.data(), f.size(), SIP, CSTA_APP_EVENT, "2001"));
    const std::vector<cUaCstaMsg> sent = toUagate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].m_info.m_dn, "2001");
}

TEST_F(CstaInternalOverSip, AResponseAnswersThePhonesPendingRequest)
{
    // DN and invoke id together identify a pending request. The frame and the send below have to
    // repeat both, 2002 and 0042, for the response to find it.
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
    // Both halves matter: the refusal is reported to the caller as false, and nothing reaches the
    // queue.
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
    // An offset at or past the end gives an empty text; substr would throw for one past the end.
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
    // A static buffer shared by the whole process. It is set so that the trace lines below can be
    // matched by a known context, and emptied at the end of the test so that later tests do not
    // inherit it.
    std::snprintf(CstaVytMessage::uceCtxStr, sizeof CstaVytMessage::uceCtxStr, "%s", "00C1A2B4");
    auto e = cElementBase::Create(GetCSTATags().GetIdFromString("MonitorStartResponse"), GetCSTATags());
    ASSERT_NE(e, nullptr);
    e->SetData("monitorCrossRefID", "7");
    const std::string ns = XMLData::NameSpaceStr(XMLNS_ECMA323_ED4);

    // The current length of the trace marks the start of this send. Text traced earlier, by set-up
    // or other tests, cannot satisfy the searches below.
    std::size_t mark = traceSince(0).size();
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, SIP, CSTA_APP_EVENT, "", "2001", -1, nullptr));
    std::vector<cUaCstaMsg> sent = toUagate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_xml.find("xmlns"), std::string::npos) << "the phone gets no namespace: " << sent[0].m_xml;
    std::string trace = traceSince(mark);
    // The sequence number is -1 too; as 32 bits in hex it reads 0xffffffff.
    const std::size_t line = trace.find("(+)(SRS_TTUD_OUT_MSG): conHdl=-1, seqNum=0xffffffff,");
    ASSERT_NE(line, std::string::npos) << trace;
    const std::size_t data = trace.find("uce_ctx=00C1A2B4, data=9999<", line);
    ASSERT_NE(data, std::string::npos) << trace;
    // The text matched at data ends in the first '<' after it, so this finds the start of the root
    // element. The root's name is then cut from the sent text: for "<abc>" the first delimiter is
    // at 4, giving 3 characters from position 1.
    const std::size_t root = trace.find('<', data);
    const std::string rootName = sent[0].m_xml.substr(1, sent[0].m_xml.find_first_of(" >/") - 1);
    // The 10 counts the fixed characters around the two names: '<', the eight of ' xmlns="' and
    // the closing quote.
    EXPECT_EQ(trace.compare(root, rootName.size() + ns.size() + 10, "<" + rootName + " xmlns=\"" + ns + "\""), 0)
        << trace;
    // Everything after the root's name must follow in the trace exactly as it was sent, so the
    // namespace is the only difference between the two.
    EXPECT_NE(trace.find(sent[0].m_xml.substr(rootName.size() + 1), root), std::string::npos) << trace;

    // A copy for a further phone: the first element only.
    OpRttXtraMask = static_cast<int>(CSTA_TRX_DUPLICATE);
    mark = traceSince(0).size();
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, SIP, CSTA_APP_EVENT, "", "2002", -1, nullptr));
    // The mask is global, so it is put back before the checks and does not mark later sends as
    // copies.
    OpRttXtraMask = 0;
    // Being a copy shortens only the trace; the phone still gets its message.
    EXPECT_EQ(toUagate().size(), 1u);
    trace = traceSince(mark);
    EXPECT_NE(trace.find("(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=-1, seqNum=0xffffffff,"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("uce_ctx=00C1A2B4, data=9999<" + rootName + ">\n"), std::string::npos) << trace;
    // A single end tag would show that more than the first element was written.
    EXPECT_EQ(trace.find("</"), std::string::npos) << "the text is not repeated: " << trace;
    CstaVytMessage::uceCtxStr[0] = '\0';
}

namespace
{
// Gives the element name for a tag id, or an empty string for an unknown id, since a std::string
// must not be built from a null pointer.
std::string iosTag(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}
} // namespace

// The phone's event carries the endpoint id of the reported device and a
// permitted single-step transfer in the extended list of its private data,
// beside what the element's private data already held; without either
// nothing is added, and an application's text never changes.
TEST_F(CstaInternalOverSip, APhonesEventCarriesTheEndpointIdAndThePermittedTransferInItsPrivateData)
{
    // These numbers are used in two ways: as service ids when the element is filled, and as tag
    // ids whose names are looked for in the result.
    const unsigned SST = 86;
    const unsigned ANSWER = 64;
    const unsigned HANDOVER = 2433;
    const struct
    {
        std::vector<unsigned> services;
        bool marked; // the element's private data already holds a marker
        // The endpoint id handed to the send. Null and "" both mean that there is none, and both
        // are covered by a case.
        const char* extra;
        bool transferListed;
        // Also an input, not just an expectation: when set, the services are added to the
        // element's extended list before the send. The transfer needs no such step, as the {SST}
        // case shows, because the send itself lists it.
        bool handoverListed;
    } cases[] = {
        {{}, false, nullptr, false, false},
        {{}, false, "", false, false},
        {{ANSWER}, false, nullptr, false, false},
        {{}, false, "A1b2C3d4", false, false},
        {{SST}, false, nullptr, true, false},
        {{ANSWER, SST, HANDOVER}, false, "ep1", true, true},
        {{HANDOVER}, true, "ep2", false, true},
        {{SST}, true, nullptr, true, false},
    };
    // Path of three nested elements down to the private data; the endpoint id, the extended list
    // and the marker are all counted directly below it.
    const std::string priv = iosTag(251) + "/" + iosTag(250) + "/" + iosTag(4);
    const std::string epidName = iosTag(cstatag::ReportingDeviceEndpointId);
    const std::string listPath = priv + "/" + iosTag(2432);
    ASSERT_FALSE(epidName.empty());
    int n = 0;
    for (const auto& c : cases)
    {
        ++n;
        auto e = cElementBase::Create(GetCSTATags().GetIdFromString("EstablishedEvent"), GetCSTATags(),
                                      XMLNS_ECMA323_ED4);
        ASSERT_NE(e, nullptr);
        e->SetData("monitorCrossRefID", "7");
        if (!c.services.empty())
            CstaAddServicesPermitted(*e, c.services);
        if (c.handoverListed)
            CstaAddExtendedServicesPermitted(*e, c.services);
        if (c.marked)
            CstaVendorPrivateNode(*e).append_child((std::string(XMLData::VendorPrefix()) + ":" + iosTag(2420)).c_str());
        // Taken before the send, for the comparison afterwards. The lambda uses EXPECT because a
        // fatal ASSERT cannot be used in a function that returns a value.
        const std::string before = [&] {
            std::string x;
            EXPECT_TRUE(e->BuildToXML(x, true));
            return x;
        }();

        ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, SIP, CSTA_APP_EVENT, "", "2001", -1, c.extra)) << n;
        std::vector<cUaCstaMsg> sent = toUagate();
        ASSERT_EQ(sent.size(), 1u) << n;
        EXPECT_EQ(sent[0].m_xml.find("xmlns"), std::string::npos) << n << sent[0].m_xml;
        std::unique_ptr<cElementBase> got;
        // Parsed back so that the checks go by structure and count, not by the order or spelling
        // of the text.
        ASSERT_EQ(cElementBase::Parse(sent[0].m_xml.data(), sent[0].m_xml.size(), GetCSTATags(), sXmlLimits{}, got),
                  XML_OK)
            << n << sent[0].m_xml;
        const bool extra = c.extra != nullptr && *c.extra != '\0';
        const bool anyPrivate = extra || c.transferListed || c.handoverListed || c.marked;
        // At most one container, however many sources contribute. The "ep2" case has a marker, an
        // endpoint id and a listed service, and all three must share it.
        EXPECT_EQ(got->CountElements("", iosTag(251)), anyPrivate ? 1 : 0) << n << sent[0].m_xml;
        EXPECT_EQ(got->CountElements(priv, epidName), extra ? 1 : 0) << n << sent[0].m_xml;
        std::string epid;
        if (extra)
        {
            EXPECT_TRUE(got->GetData(priv + "/" + epidName, epid)) << n;
            EXPECT_EQ(epid, c.extra) << n;
        }
        EXPECT_EQ(got->CountElements(priv, iosTag(2432)), c.transferListed || c.handoverListed ? 1 : 0)
            << n << sent[0].m_xml;
        // The transfer must appear exactly once, also in the case where the element's own extended
        // list was already filled from services that include it.
        EXPECT_EQ(got->CountElements(listPath, iosTag(SST)), c.transferListed ? 1 : 0) << n << sent[0].m_xml;
        EXPECT_EQ(got->CountElements(listPath, iosTag(HANDOVER)), c.handoverListed ? 1 : 0) << n << sent[0].m_xml;
        EXPECT_EQ(got->CountElements(priv, iosTag(2420)), c.marked ? 1 : 0) << n << sent[0].m_xml;
        std::string value;
        if (c.transferListed)
        {
            EXPECT_TRUE(got->GetData(listPath + "/" + iosTag(SST), value));
            EXPECT_EQ(value, "") << n << "the phone's lists name services without a value";
        }

        // The element itself is not changed, and an application gets the
        // same text with or without the endpoint id.
        std::string after;
        // Sending to a phone must work on a copy: the same element can go to further receivers, as
        // it does just below.
        ASSERT_TRUE(e->BuildToXML(after, true));
        EXPECT_EQ(after, before) << n;
        // The two sends differ only in the endpoint id, so equal texts show that it is ignored for
        // an application connection.
        ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, APP, CSTA_APP_EVENT, "", "2001", -1, nullptr));
        ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, APP, CSTA_APP_EVENT, "", "2001", -1, c.extra));
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 2u) << n;
        EXPECT_EQ(texts[0], texts[1]) << n;
        EXPECT_EQ(texts[1].find(epidName), std::string::npos) << n << texts[1];
    }
}
