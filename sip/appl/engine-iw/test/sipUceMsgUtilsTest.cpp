// Tunnelled SIP data: Reason headers, RTP statistics, transparent headers
// with the History-Info index, the order of the per-thread register, the
// call's JSON body; the contact-state INFORMATION; the writable copy of a
// received message.
#include "UceAnswer.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "VytCom.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"
#include "sipUceReceivedCopy.h"
#include "sipTrace.h"
#include "uceTestMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Each helper that puts SIP data into a PDU writes its enter and exit
// traces at the enter/exit level, whatever its outcome.
TEST(UceTunnelTest, EveryHelperTracesItsEnterAndExit)
{
    auto msg = uceResponse(486, "Busy Here", "Reason: Q.850;cause=17\r\n");
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ENTRY_EXIT);
    const std::size_t from = vyttest::readFile(path).size();
    cUcePduInfo pdu;
    uint32_t run = 0;
    pdu.init(run, cUcePduInfo::kControlValue);
    EXPECT_TRUE(addDatatoPdu(pdu, "x", 1, cUcePduInfo::PDU_TRANSIT_BODY, run));
    EXPECT_EQ(sipAddPduReasonHdrInfo(&pdu, run, msg.get()), 0);
    EXPECT_EQ(sipAddPduQoSCdrsHdrInfo(&pdu, run, nullptr), 1);
    std::string index;
    findLargestIndexFromHistroyInfoHeader(index, "<sip:a@h>;index=1;rc=2");
    cUcePduInfo local;
    sipAddPduTransparentHdrInfo(local, run, msg.get(), index);
    cSipContext ctx;
    EXPECT_FALSE(ctx.sipHandleTunneledMime(nullptr, 0, msg.get(), &pdu, run));
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = vyttest::readFile(path);
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    for (const char* name : {"addDatatoPdu", "sipAddPduReasonHdrInfo", "sipAddPduQoSCdrsHdrInfo",
                             "findLargestIndexFromHistroyInfoHeader", "sipAddPduTransparentHdrInfo",
                             "sipHandleTunneledMime"})
    {
        const std::size_t enter = lines.find(std::string("=>ENTER ") + name + "\n");
        const std::size_t exit = lines.find(std::string("<=EXIT ") + name + "\n");
        EXPECT_NE(enter, std::string::npos) << name << "\n" << lines;
        EXPECT_NE(exit, std::string::npos) << name;
        EXPECT_LT(enter, exit) << name;
    }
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

TEST(UceTunnelTest, JsonBodyKeptReplacedAndCarried)
{
    cSipContext ctx;
    cUcePduInfo pdu;
    uint32_t run = 0;
    pdu.init(run, cUcePduInfo::kControlValue);
    std::string json;
    // Nothing kept yet: nothing added, and an area without the item says so.
    EXPECT_EQ(ctx.getJSONInCtxOptInfo(), nullptr);
    EXPECT_EQ(ctx.populateJSONInUcePdu(&pdu, run), 1);
    EXPECT_EQ(checkUcePduForJSON(&pdu, json), kPduNoJson);
    EXPECT_EQ(checkUcePduForJSON(nullptr, json), kPduNoJson);

    ctx.setJSONInCtxOptInfo("{\"a\":1}");
    ctx.setJSONInCtxOptInfo("");  // an empty body changes nothing
    ctx.setJSONInCtxOptInfo("{\"b\":2}");
    ASSERT_NE(ctx.getJSONInCtxOptInfo(), nullptr);
    EXPECT_STREQ(ctx.getJSONInCtxOptInfo(), "{\"b\":2}");
    EXPECT_EQ(ctx.populateJSONInUcePdu(nullptr, run), 1);
    ASSERT_EQ(ctx.populateJSONInUcePdu(&pdu, run), 0);
    EXPECT_EQ(run, pdu.length());
    ASSERT_EQ(checkUcePduForJSON(&pdu, json), 0);
    EXPECT_EQ(json, "{\"b\":2}");
    // The body stays with the call for later messages.
    EXPECT_STREQ(ctx.getJSONInCtxOptInfo(), "{\"b\":2}");

    // A body larger than the area is left out; the area is unchanged.
    ctx.setJSONInCtxOptInfo(std::string(cUcePduInfo::kCapacity, 'x'));
    const uint32_t before = run;
    EXPECT_EQ(ctx.populateJSONInUcePdu(&pdu, run), 1);
    EXPECT_EQ(run, before);
}

TEST(UceInfoContactsTest, StateByResponse)
{
    struct
    {
        int code;
        const char* extra;
        int state;
        int cause;
        int response;
        int mobile;
    } const cases[] = {
        {180, "", 1, 0, 0, 0},
        {486, "", 2, 17, 486, 0},
        {183, "", 0, 0, 0, 0},
        {180, "X-Brandel-YRVO: no-cell\r\n", 1, 0, 0, 1},
        {180, "X-Brandel-YRVO: sbc-passthru\r\n", 1, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        auto msg = uceResponse(c.code, "Phrase", c.extra);
        auto info = std::make_unique<cUceInformation>();
        cEventData data(nullptr, msg.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(info.get()));
        ASSERT_EQ(ctx.sipFormUceInfoMultiContacts(data), 0) << c.code;
        const sUceInfoContacts& contact = info->m_data.m_contacts;
        EXPECT_EQ(contact.m_contactState, c.state) << c.code << c.extra;
        EXPECT_EQ(contact.m_cause, c.cause) << c.code;
        EXPECT_EQ(contact.m_sipResponse, c.response) << c.code;
        EXPECT_EQ(contact.m_mobileFlags & 1, c.mobile) << c.extra;
        // Without a dialog the contact address stays empty.
        EXPECT_EQ(contact.m_contactAddress.m_port, 0);
        EXPECT_EQ(contact.m_contactAddress.m_host.m_kind, 0);
    }
    cSipContext ctx;
    auto info = std::make_unique<cUceInformation>();
    cEventData none(nullptr, nullptr, nullptr, reinterpret_cast<cUceBaseMsg*>(info.get()));
    EXPECT_EQ(ctx.sipFormUceInfoMultiContacts(none), 1);
}

TEST(UceInfoContactsTest, MessageWithoutParseDataReportsStateZero)
{
    // The contact's answer arrived but carries no parse data: the message is
    // still formed, with the contact in state 0 and no cause.
    cSipContext ctx;
    cSip unparsed;
    ASSERT_EQ(unparsed.getParserInfo(), nullptr);
    auto info = std::make_unique<cUceInformation>();
    info->m_data.m_contacts.m_contactState = 7;
    cEventData data(nullptr, &unparsed, nullptr, reinterpret_cast<cUceBaseMsg*>(info.get()));
    EXPECT_EQ(ctx.sipFormUceInfoMultiContacts(data), 0);
    const sUceInfoContacts& contact = info->m_data.m_contacts;
    EXPECT_EQ(contact.m_contactState, 0);
    EXPECT_EQ(contact.m_cause, 0);
    EXPECT_EQ(contact.m_sipResponse, 0);
    EXPECT_EQ(contact.m_mobileFlags & 1, 0);
}

namespace
{
// The copy of a received message of class tMsg from a buffer filled with
// `fill` over the whole class size: the fixed part is the buffer's, every
// byte after it is cleared whatever the buffer held there.
template <class tMsg>
void expectFixedPartAndClearedRest(uint8_t fill)
{
    std::vector<uint8_t> received(sizeof(tMsg));
    for (std::size_t i = 0; i < received.size(); ++i)
        received[i] = static_cast<uint8_t>(fill + i);
    const tUceReceivedCopy<tMsg> copy = sipUceReceivedCopy<tMsg>(received.data());
    ASSERT_NE(copy, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy.get());
    EXPECT_EQ(std::memcmp(bytes, received.data(), tMsg::kFixedLength), 0);
    std::size_t set = 0;
    for (std::size_t i = tMsg::kFixedLength; i < sizeof(tMsg); ++i)
        set += bytes[i] != 0 ? 1 : 0;
    EXPECT_EQ(set, 0u) << "bytes after the fixed part";
}
} // namespace

TEST(SipUceReceivedCopy, HoldsTheFixedPartAndNothingAfterIt)
{
    expectFixedPartAndClearedRest<cUceAnswer>(0x5A);
    expectFixedPartAndClearedRest<cUceMediaInfo>(0xA5);
}

// The transit body of an engine message is appended to the caller's text;
// its content type replaces the caller's when the message carries one and
// leaves it as it was otherwise; without a transit body nothing changes.
TEST(UceTunnelTest, TransitBodyAppendedAndItsContentTypeTakenWhenCarried)
{
    struct sRow
    {
        const char* name;
        bool body;
        bool type;
        const char* bodyAfter;
        const char* typeAfter;
    };
    const sRow rows[] = {
        {"body and content type", true, true, "pre<xml/>", "application/xml"},
        {"body without content type", true, false, "pre<xml/>", "text/plain"},
        {"no transit body", false, true, "pre", "text/plain"},
    };
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        const char body[] = "<xml/>";
        if (row.body)
            info->m_pduInfo.addData(body, sizeof body - 1, cUcePduInfo::PDU_TRANSIT_BODY, info->m_pduLength);
        const char type[] = "application/xml";
        if (row.type)
            info->m_pduInfo.addData(type, sizeof type, cUcePduInfo::eTLV_SipContentType, info->m_pduLength);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(sizeof *info), info.get()};
        std::string text = "pre";
        std::string contentType = "text/plain";
        EXPECT_EQ(uceReadTransitBody(&msg, UCE_MSGTYPE_MEDIAINFO, text, contentType), row.body);
        EXPECT_EQ(text, row.bodyAfter);
        EXPECT_EQ(contentType, row.typeAfter);
    }
}

// The QSIG an engine message tunnels is read whole up to 1600 octets; a
// longer item is no QSIG message and leaves the caller's bytes as they were,
// as does a message without one.
TEST(UceTunnelTest, TunnelledQsigReadUpTo1600Octets)
{
    struct sRow
    {
        const char* name;
        int length;  // -1: no QSIG item
        bool read;
    };
    const sRow rows[] = {
        {"5 octets", 5, true},
        {"1600 octets", 1600, true},
        {"1601 octets", 1601, false},
        {"no QSIG item", -1, false},
    };
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
        std::vector<uint8_t> qsig(row.length > 0 ? static_cast<std::size_t>(row.length) : 0u);
        for (std::size_t i = 0; i < qsig.size(); ++i)
            qsig[i] = static_cast<uint8_t>(i);
        if (row.length >= 0)
        {
            ASSERT_EQ(info->m_pduInfo.addData(qsig.data(), static_cast<uint16_t>(qsig.size()),
                                              cUcePduInfo::PDU_QSIG_DATA, info->m_pduLength),
                      PDU_OK);
        }
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(sizeof *info), info.get()};
        const std::vector<uint8_t> before{0xAA, 0xBB};
        std::vector<uint8_t> out = before;
        EXPECT_EQ(uceReadQsigData(&msg, UCE_MSGTYPE_MEDIAINFO, out), row.read);
        EXPECT_EQ(out, row.read ? qsig : before);
    }
}

// An engine message without any tunnelled data (PDU length 0) carries no
// QSIG message either, and the reader says so as it does for a PDU without
// a QSIG item: the RELEASE, ANSWER and MEDIAINFO handlers ask every message.
TEST(UceTunnelTest, AMessageWithoutTunnelledDataHasNoQsigMessage)
{
    struct sRow
    {
        const char* name;
        bool item;  // a transit body item in the PDU
    };
    const sRow rows[] = {{"PDU length 0", false}, {"PDU without a QSIG item", true}};
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_pduLength = 0;
        if (row.item)
        {
            info->m_pduInfo.init(info->m_pduLength, cUcePduInfo::kControlValue);
            ASSERT_EQ(info->m_pduInfo.addData("<x/>", 4, cUcePduInfo::PDU_TRANSIT_BODY, info->m_pduLength), PDU_OK);
        }
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(sizeof *info), info.get()};
        const std::string path = OpRttTraceFilePath();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(path).size();
        std::vector<uint8_t> out{0xAA};
        EXPECT_FALSE(uceReadQsigData(&msg, UCE_MSGTYPE_MEDIAINFO, out));
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string all = vyttest::readFile(path);
        const std::string lines = all.size() > from ? all.substr(from) : std::string();
        EXPECT_EQ(out, std::vector<uint8_t>{0xAA});
        EXPECT_NE(lines.find("] UAGATE-INFO: No SipQ message in PDU data\n"), std::string::npos) << lines;
    }
}
