// Emergency call data of an INVITE into the SETUP's PDU: referred blocks over
// TLS, blocks without reference or over UDP, alerting messages, and the two
// size limits.
#include "OpLog.h"
#include "UcePduInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipQMessageDelete.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// Composes multipart INVITE texts, parses them and checks which body parts end up as emergency
// data in a PDU. The text from invite() goes through the fixture's run(), which parses it into a
// fresh record and hands record and SIP object to sipAddNG911DataToPdu. Record and PDU stay in the
// fixture after run(), so a test can look at the items taken, at the bodies and at the marks left
// in the SIP object. Each run() replaces the record but goes on with the same PDU object.
struct sPart
{
    std::string subtype;
    std::string cid;  // Content-ID, "" none
    // Count of filler characters; the body is 7 longer because of the tags around them, so 100
    // gives 107.
    std::size_t size;
};

// The multipart body is put together first because the Content-Length in the head needs its final
// size.
std::string invite(const std::vector<sPart>& parts, const std::vector<std::string>& callInfoCids)
{
    std::string body;
    for (const sPart& p : parts)
    {
        body += "--bnd\r\nContent-Type: application/" + p.subtype + "\r\n";
        if (!p.cid.empty())
            body += "Content-ID: <" + p.cid + ">\r\n";
        // The leading CRLF makes the empty line that ends the part's headers, whether or not a
        // Content-ID line came before.
        body += "\r\n<d>" + std::string(p.size, 'x') + "</d>\r\n";
    }
    body += "--bnd--\r\n";
    std::string t = "INVITE sip:911@10.0.0.2 SIP/2.0\r\n"
                    "Via: SIP/2.0/TLS 10.0.0.1:5061;branch=z9hG4bK776asdhds\r\n"
                    "Max-Forwards: 70\r\n"
                    "To: <sip:911@10.0.0.2>\r\n"
                    "From: <sip:alice@10.0.0.1>;tag=1928301774\r\n"
                    "Call-ID: ecd-1@10.0.0.1\r\n"
                    "CSeq: 1 INVITE\r\n"
                    "Contact: <sip:alice@10.0.0.1:5061;transport=tls>\r\n";
    // A part counts as referred to when one of these URIs names its Content-ID, so the two lists
    // of a test have to use the same text.
    for (const std::string& cid : callInfoCids)
        t += "Call-Info: <cid:" + cid + ">;purpose=EmergencyCallData.ProviderInfo\r\n";
    t += "Content-Type: multipart/mixed;boundary=bnd\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return t;
}

class SipEmergencyDataTest : public ::testing::Test
{
protected:
    void SetUp() override { wibSpiInit(); }
    // Parses the text as the parse thread does, then builds the PDU.
    bool run(const std::string& text, int32_t transport, unsigned outer)
    {
        // Assigning the new record destroys the one of the run before; pointers a test took from
        // it are no longer valid.
        m_rec = std::make_unique<sip_msg_struct_t>(text.data(), text.size(), 0, false);
        m_rec->m_transport = transport;
        m_rec->pSipObject = new cSip;
        cSdpNegotiator* sdp = nullptr;
        cSms* sms = nullptr;
        tSippContentControlInfo* qsig = nullptr;
        char* unused = nullptr;
        bool a = false, b = false, c = false;
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function returning bool.
        EXPECT_EQ(mtSipParseMsg(m_rec->pSipObject, &sdp, &sms, &qsig, &unused, &a, &b, &c, m_rec.get()), 0);
        m_rec->pSdpObject = sdp;
        m_rec->pSmsObject = sms;
        m_rec->pSipp = qsig;
        return sipAddNG911DataToPdu(m_pdu, outer, m_rec->pSipObject, m_rec.get());
    }
    std::unique_ptr<sip_msg_struct_t> m_rec;
    cUcePduInfo m_pdu;
};
} // namespace

TEST_F(SipEmergencyDataTest, ReferredBlockOverTlsIsTaken)
{
    const std::string text =
        invite({{"EmergencyCallData.ProviderInfo+xml", "prov1@example.com", 100}, {"pidf+xml", "", 50}},
               {"prov1@example.com"});
    ASSERT_TRUE(run(text, 2, 0));
    EXPECT_TRUE(m_pdu.hasDataType(57));
    std::string item;
    ASSERT_EQ(m_pdu.readData(item, 57), 0);
    // Position 0 means the item begins with the part's own headers; the next check finds the empty
    // line and the body behind them.
    EXPECT_EQ(item.find("Content-Type: application/EmergencyCallData.ProviderInfo+xml\r\n"), 0u);
    EXPECT_NE(item.find("\r\n\r\n<d>"), std::string::npos);
    EXPECT_TRUE(m_rec->pSipObject->isCallInfoBodyDataSent(0));
    EXPECT_EQ(m_pdu.itemCount(), 1u);  // the location body is no emergency data
}

TEST_F(SipEmergencyDataTest, LeftOutParts)
{
    // A result of true means that at least one part was taken. With 1,200 fillers each, the first
    // part fits below 2,000 and the second would bring the sum above 2,400, so type 66 remains
    // alone. In the last row a part of some 600 bytes is left out because the 3,000 of the outer
    // PDU count as well.
    struct
    {
        const char* name;
        std::vector<sPart> parts;
        std::vector<std::string> cids;
        int32_t transport;
        unsigned outer;
        bool result;
        std::vector<uint16_t> types;
    } const cases[] = {
        {"no reference", {{"EmergencyCallData.ProviderInfo+xml", "prov1@example.com", 100}}, {}, 2, 0, false, {}},
        {"over UDP", {{"EmergencyCallData.ProviderInfo+xml", "prov1@example.com", 100}}, {"prov1@example.com"}, 0, 0,
         false, {}},
        {"alerting message needs no reference", {{"common-alerting-protocol+xml", "", 100}}, {}, 1, 0, true, {66}},
        {"second block over 2,000",
         {{"common-alerting-protocol+xml", "", 1200}, {"EmergencyCallData.ProviderInfo+xml", "prov1@example.com", 1200}},
         {"prov1@example.com"}, 2, 0, true, {66}},
        {"outer PDU of 3,000", {{"common-alerting-protocol+xml", "", 600}}, {}, 2, 3000, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(invite(c.parts, c.cids), c.transport, c.outer), c.result);
        // The PDU object is shared by the rows, so these counts also show that items of an earlier
        // row are gone: the last row expects 0 after a row that left 1.
        EXPECT_EQ(m_pdu.itemCount(), c.types.size());
        for (uint16_t t : c.types)
            EXPECT_TRUE(m_pdu.hasDataType(t));
    }
    EXPECT_FALSE(sipAddNG911DataToPdu(m_pdu, 0, nullptr, m_rec.get()));
}

// The size limit stops the walk at the part that does not fit: the operator
// is told once, with the length taken so far, that part's body length and
// subtype; no later part is taken, even one that would fit.
TEST_F(SipEmergencyDataTest, SizeLimitStopsTheWalkAndTellsTheOperatorOnce)
{
    // The operator log of this process in a directory of its own.
    const std::string dir = ::testing::TempDir() + "ecd-oplog-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
    // Flushes before reading, so that lines still buffered are in the file; a file that cannot be
    // opened reads as empty text.
    const auto opLog = [] {
        OpLogFlush();
        std::ifstream in(OpLogFilePath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Lines already logged are cut off by this offset, which leaves those of the run below.
    const std::size_t before = opLog().size();
    // The third part has a body of 17 bytes and would fit beside the first, so its absence shows
    // that the walk ended at the second.
    const std::string text =
        invite({{"common-alerting-protocol+xml", "", 1200},
                {"EmergencyCallData.ProviderInfo+xml", "prov1@example.com", 1200},
                {"common-alerting-protocol+xml", "", 10}},
               {"prov1@example.com"});
    ASSERT_TRUE(run(text, 2, 0));
    EXPECT_EQ(m_pdu.itemCount(), 1u);
    const sBody_spi* first = m_rec->pSipObject->getBody(0);
    const sBody_spi* second = m_rec->pSipObject->getBody(1);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // The first number counts headers and body of the part taken, the second the body alone of the
    // part refused.
    const std::string line = "ECD:(" + std::to_string(first->partHeaders.size() + first->text.size()) + ")(" +
                             std::to_string(second->text.size()) +
                             ") Additional XML Body(EmergencyCallData.ProviderInfo+xml) are discarded due as "
                             "MAX_PDU_SIZE is reached";
    const std::string logged = opLog().substr(before);
    const std::size_t at = logged.find(line);
    EXPECT_NE(at, std::string::npos) << logged;
    EXPECT_EQ(logged.find("Additional XML Body", at + line.size()), std::string::npos) << logged;
    ::unsetenv("VYT_LOG_DIR");
    // With an error code given, a failed removal does not throw and cannot fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
