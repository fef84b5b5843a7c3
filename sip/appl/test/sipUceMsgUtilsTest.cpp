// Tunnelled SIP data: Reason headers, RTP statistics, transparent headers
// with the History-Info index, and the order of the per-thread register.
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipUceMsgUtils.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string itemText(const cUcePduInfo& pdu, uint16_t type)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu.getTLV(type, &length, &data) != PDU_OK)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data), length);
}
}  // namespace

TEST(UceTunnelTest, ReasonHeadersNestInOneItem)
{
    auto msg = uceResponse(486, "Busy Here",
                           "Reason: Q.850;cause=17\r\nReason: SIP;cause=600\r\nReason: Q.850;cause=34;text=\"x\"\r\n");
    cUcePduInfo pdu;
    uint32_t run = 0;
    pdu.init(run, cUcePduInfo::kControlValue);
    ASSERT_EQ(sipAddPduReasonHdrInfo(&pdu, run, msg.get()), 0);
    EXPECT_EQ(run, pdu.length());
    EXPECT_EQ(pdu.itemCount(), 1u);
    const uint8_t* nested = nullptr;
    uint32_t nestedLength = 0;
    ASSERT_EQ(pdu.getTLV(cUcePduInfo::eTLV_N_Sip_REASON, &nestedLength, &nested), PDU_OK);
    cUcePduInfo inner;
    ASSERT_LE(nestedLength, sizeof inner.m_data);
    std::memcpy(inner.m_data, nested, nestedLength);
    EXPECT_EQ(itemText(inner, cUcePduInfo::eTLV_T_Sip_ReasonHdr),
              "Reason: Q.850;cause=17\r\nReason: SIP;cause=600\r\nReason: Q.850;cause=34;text=\"x\"\r\n");

    // Nothing to add leaves area and length as they were; missing input is 1.
    auto none = uceResponse(486, "Busy Here", "");
    const uint32_t before = run;
    EXPECT_EQ(sipAddPduReasonHdrInfo(&pdu, run, none.get()), 0);
    EXPECT_EQ(run, before);
    EXPECT_EQ(sipAddPduReasonHdrInfo(nullptr, run, msg.get()), 1);
    EXPECT_EQ(sipAddPduReasonHdrInfo(&pdu, run, nullptr), 1);
}

TEST(UceTunnelTest, RtpStatisticsUpTo2047Bytes)
{
    for (const std::size_t size : {std::size_t{2047}, std::size_t{2048}})
    {
        auto msg = uceRequest("BYE", "X-Brandel-RTP-Stats-List: " + std::string(size, 'a') + "\r\n");
        cUcePduInfo pdu;
        uint32_t run = 0;
        pdu.init(run, cUcePduInfo::kControlValue);
        const int rc = sipAddPduQoSCdrsHdrInfo(&pdu, run, msg.get());
        if (size == 2047)
        {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(itemText(pdu, cUcePduInfo::eTLV_QoS_CDR_Hdr), std::string(2047, 'a'));
        }
        else
        {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(pdu.itemCount(), 0u);
        }
    }
}

TEST(UceTunnelTest, LargestHistoryInfoIndex)
{
    struct
    {
        const char* kept;
        const char* value;
        const char* result;
    } const cases[] = {
        {"", "<sip:a@h>;index=1", ""},                // nothing after the index: no candidate
        {"", "<sip:a@h>;index=1;rc=2", "1"},
        {"1", "<sip:b@h>;index=1.1,<sip:c@h>", "1.1"},
        {"1.1", "<sip:b@h>;index=1.2;x", "1.1"},      // equal length keeps the first
        {"1.1", "<sip:b@h>;index=1.1.2 \r\n", "1.1.2"},
        {"1.1", "", "1.1"},
        {"1.1", "<sip:b@h>;rc=1", "1.1"},
    };
    for (const auto& c : cases)
    {
        std::string kept = c.kept;
        findLargestIndexFromHistroyInfoHeader(kept, c.value);
        EXPECT_EQ(kept, c.result) << c.value;
    }
}

TEST(UceTunnelTest, TransparentHeadersFirstTenIntoLocalArea)
{
    // Ten names are kept (entries after the tenth are ignored); a name
    // matches the start of a header name, case ignored.
    sipControl.setTransparentHeaders("X-A,x-b,X-C,X-D,X-E,X-F,X-G,X-H,X-I,History-Info,X-K,X-L");
    std::string extra;
    for (char c = 'A'; c <= 'L'; ++c)
        extra += std::string("X-") + c + ": v" + c + "\r\n";
    extra += "History-Info: <sip:a@h>;index=1\r\n";
    auto msg = uceRequest("INVITE", extra);
    cUcePduInfo local;
    uint32_t run = 77;
    std::string index;
    pduInfoMap().clear();
    sipAddPduTransparentHdrInfo(local, run, msg.get(), index);
    EXPECT_EQ(run, 77u);
    const std::string text = itemText(local, cUcePduInfo::eTLV_T_SIP_XISCCCOFID);
    EXPECT_NE(text.find("X-A: vA\r\nX-B: vB\r\n"), std::string::npos);
    EXPECT_NE(text.find("X-I: vI\r\n"), std::string::npos);
    EXPECT_EQ(text.find("X-J"), std::string::npos);
    EXPECT_EQ(text.find("X-K"), std::string::npos);
    ASSERT_EQ(pduInfoMap().count("SIP_CALL_HISTORY_HEADER"), 1u);
    EXPECT_EQ(pduInfoMap().at("SIP_CALL_HISTORY_HEADER").m_data, &local);
    pduInfoMap().clear();
    sipControl.setTransparentHeaders("");
}

TEST(UceTunnelTest, HistoryInfoCarriedAndScanned)
{
    sipControl.setTransparentHeaders("History-Info");
    auto msg = uceRequest("INVITE", "History-Info: <sip:a@h>;index=1\r\nHistory-Info: <sip:b@h>;index=1.1;rc=1\r\n"
                                    "X-Other: 1\r\n");
    cUcePduInfo local;
    uint32_t run = 0;
    std::string index;
    sipAddPduTransparentHdrInfo(local, run, msg.get(), index);
    EXPECT_EQ(index, "1.1");
    EXPECT_EQ(itemText(local, cUcePduInfo::eTLV_T_SIP_XISCCCOFID),
              "History-Info: <sip:a@h>;index=1\r\nHistory-Info: <sip:b@h>;index=1.1;rc=1\r\n");
    pduInfoMap().clear();
    sipControl.setTransparentHeaders("");

    // Nothing configured and no emergency routing: nothing is carried.
    std::string none;
    cUcePduInfo untouched;
    untouched.init();
    sipAddPduTransparentHdrInfo(untouched, run, msg.get(), none);
    EXPECT_EQ(untouched.itemCount(), 0u);
    EXPECT_TRUE(pduInfoMap().empty());
}

TEST(UceTunnelTest, RegisterKeepsTokenOrderAndFirstEntry)
{
    pduInfoMap().clear();
    int a = 0;
    int b = 0;
    pduInfoMapInsert("SIP_CALL_HISTORY_HEADER", 37, &a);
    pduInfoMapInsert("SIP_CALL_HISTORY_HEADER", 37, &b);
    pduInfoMapInsert("SIP_CALL_INFO_HEADER", 49, &b);
    pduInfoMapInsert("SIP_RESOURCE_PRIORITY_HEADER", 54, &b);
    std::string order;
    for (const auto& [key, entry] : pduInfoMap())
        order += key + ",";
    EXPECT_EQ(order, "SIP_RESOURCE_PRIORITY_HEADER,SIP_CALL_INFO_HEADER,SIP_CALL_HISTORY_HEADER,");
    EXPECT_EQ(pduInfoMap().at("SIP_CALL_HISTORY_HEADER").m_data, &a);
    pduInfoMap().clear();
}
