// Transparency data in call-engine messages: the type-11 item byte for byte,
// reading it back, the older header-line form, malformed items, the PDU of
// each message type and the recording flags.
#include "UceAnswer.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipUtils.h"
#include "transParamPdu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// parse takes a writable buffer, so it gets a copy of the text; that buffer is gone once this
// returns.
std::unique_ptr<cSip> parsed(const std::string& text)
{
    auto sip = std::make_unique<cSip>();
    std::string copy = text;
    sip->parse(copy.data(), static_cast<int>(copy.size()));
    return sip;
}

// None of these headers puts an entry in the transparency record: WriterRefusals counts on it
// being empty after parsing.
const char* const kInvite =
    "INVITE sip:bob@10.0.0.2 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\n"
    "From: <sip:alice@10.0.0.1>;tag=a\r\n"
    "To: <sip:bob@10.0.0.2>\r\n"
    "Call-ID: c1@10.0.0.1\r\n"
    "CSeq: 1 INVITE\r\n"
    "Max-Forwards: 70\r\n"
    "Contact: <sip:alice@10.0.0.1>;audio;video;expires=30\r\n"
    "Content-Length: 0\r\n\r\n";

// A PDU area tied to a message's length field.
struct sPdu
{
    cUcePduInfo pdu;
    uint32_t length = 0;
    // init runs in the body, when both members are set up; in pdu's own initialiser it would run
    // before length, declared later, got its 0.
    sPdu() { pdu.init(length, cUcePduInfo::kControlValue); }
    std::vector<uint8_t> item(uint16_t type) const
    {
        const uint8_t* d = nullptr;
        uint32_t n = 0;
        // getPduItem answers 0 when the item is found. A missing item and one of no bytes both
        // come back as an empty vector.
        if (pdu.getPduItem(type, &d, &n) != 0)
            return {};
        return std::vector<uint8_t>(d, d + n);
    }
    // Stores the bytes as given, past the writer, so tests can build items the writer would not
    // make. A failed ASSERT leaves only this helper, not the calling test.
    void addRaw(uint16_t type, const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(pdu.addData(bytes.data(), static_cast<uint16_t>(bytes.size()),
                              static_cast<cUcePduInfo::ePduDataType>(type), length), 0);
    }
};

// Fixes the byte order whatever the host's: le32(0x270000) gives the bytes 00 00 27 00.
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
void append(std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { a.insert(a.end(), b.begin(), b.end()); }
} // namespace

TEST(TransParam, FiftyTwoByteItemAndReadBack)
{
    auto sip = parsed(kInvite);
    // A key carries its header number in the upper 16 bits: 0x270000 is 39 << 16, the same form as
    // 51u << 16 in ReaderForms.
    sip->transHeaderPDU().m_params[0x270000] = "Subject: 1234";          // 13
    sip->transHeaderPDU().m_params[0x280000] = "Priority: urgent";       // 16
    sPdu p;
    EXPECT_EQ(writeTransParamPDU(&p.pdu, sip.get(), p.length), 1);
    // The item is a count, one 8-byte entry (key, offset, length) per value, then the text.
    // Offsets count from the start of the text and lengths leave out the ';', so the second value
    // starts at 13 + 1 = 14. In all 4 + 2 * 8 + 31 + 1 = 52 bytes.
    std::vector<uint8_t> want = le32(2);
    append(want, le32(0x270000));
    append(want, le16(0));
    append(want, le16(13));
    append(want, le32(0x280000));
    append(want, le16(14));
    append(want, le16(16));
    const std::string text = "Subject: 1234;Priority: urgent;";
    want.insert(want.end(), text.begin(), text.end());
    want.push_back(0);
    ASSERT_EQ(want.size(), 52u);
    EXPECT_EQ(p.item(11), want);
    EXPECT_EQ(p.length, p.pdu.length());

    cSipTransParamPDU out;
    EXPECT_TRUE(readTransParamPDU(&p.pdu, out));
    // The size is checked before the look-ups because operator[] would itself add a missing key.
    ASSERT_EQ(out.m_params.size(), 2u);
    EXPECT_EQ(out.m_params[0x270000], "Subject: 1234");
    EXPECT_EQ(out.m_params[0x280000], "Priority: urgent");
}

TEST(TransParam, WriterRefusals)
{
    sPdu p;
    EXPECT_EQ(writeTransParamPDU(&p.pdu, nullptr, p.length), 0);
    auto sip = parsed(kInvite);
    EXPECT_EQ(writeTransParamPDU(&p.pdu, sip.get(), p.length), 0);  // empty record
    // A value over 65,535 bytes is refused, nothing added.
    sip->transHeaderPDU().m_params[0x10000] = std::string(70000, 'x');
    // An entry's length has 16 bits: 70000 cut to them would read as 4464, a plausible but wrong
    // length.
    EXPECT_EQ(writeTransParamPDU(&p.pdu, sip.get(), p.length), 0);
    EXPECT_TRUE(p.item(11).empty());
    // An item that does not fit the PDU is refused by the PDU.
    sip->transHeaderPDU().m_params[0x10000] = std::string(5000, 'x');
    EXPECT_EQ(writeTransParamPDU(&p.pdu, sip.get(), p.length), 0);
}

TEST(TransParam, ApplianceFeatureTags)
{
    auto sip = parsed(kInvite);
    sPdu p;
    sipCmnControl.setAsSipAppliance(true);
    // The result speaks for the type-11 item alone: the record is empty, so it is 0, although
    // items 42 and 43 are added in the same call.
    EXPECT_EQ(writeTransParamPDU(&p.pdu, sip.get(), p.length), 0);
    sipCmnControl.setAsSipAppliance(false);
    EXPECT_TRUE(p.pdu.hasDataType(42));
    EXPECT_TRUE(p.pdu.hasDataType(43));
}

TEST(TransParam, ReaderForms)
{
    // Count 0: true, nothing added.
    {
        sPdu p;
        std::vector<uint8_t> item = le32(0);
        item.push_back(0);
        p.addRaw(11, item);
        cSipTransParamPDU out;
        // True means that an item in a known form was read, even one without values; a PDU with
        // neither item gives false, as the last block shows.
        EXPECT_TRUE(readTransParamPDU(&p.pdu, out));
        EXPECT_TRUE(out.m_params.empty());
    }
    // Older form: Subject and compact "S:" joined under 51, a last line
    // without line end dropped; other headers by the table.
    {
        sPdu p;
        const std::string old = "Subject: a\r\nS: b\r\naccept-language: de\r\nAccept: x/y\r\nX-Foo: 1\r\nLast: no-eol";
        std::vector<uint8_t> bytes(old.begin(), old.end());
        bytes.push_back(0);
        p.addRaw(0, bytes);
        cSipTransParamPDU out;
        EXPECT_TRUE(readTransParamPDU(&p.pdu, out));
        EXPECT_EQ(out.m_params[51u << 16], "Subject: a\r\nS: b");
        EXPECT_EQ(out.m_params[3u << 16], "accept-language: de");
        EXPECT_EQ(out.m_params[1u << 16], "Accept: x/y");
        EXPECT_EQ(out.m_params[79u << 16], "X-Foo: 1");
        // Six lines make four entries: Subject and S: share one, and the unfinished last line
        // makes none.
        EXPECT_EQ(out.m_params.size(), 4u);
    }
    // Neither form.
    {
        sPdu p;
        cSipTransParamPDU out;
        EXPECT_FALSE(readTransParamPDU(&p.pdu, out));
        EXPECT_FALSE(readTransParamPDU(nullptr, out));
    }
}

TEST(TransParam, MalformedItemsLeaveOutUnchanged)
{
    auto entry = [](uint32_t key, uint16_t off, uint16_t len) {
        std::vector<uint8_t> e = le32(key);
        append(e, le16(off));
        append(e, le16(len));
        return e;
    };
    std::vector<std::vector<uint8_t>> bad;
    {
        // Five entries would need 4 + 5 * 8 = 44 bytes; the item has 13.
        std::vector<uint8_t> i = le32(5);  // count larger than the entries given
        append(i, entry(0x10000, 0, 1));
        i.push_back('a');
        bad.push_back(i);
    }
    {
        std::vector<uint8_t> i = le32(1);  // value reaching past the text
        append(i, entry(0x10000, 0, 40));
        i.push_back('a');
        i.push_back(0);
        bad.push_back(i);
    }
    {
        // The text is 2 bytes long and the second value would end at 3 + 1 = 4. As the first entry
        // is good, a reader that stored values while still checking would leave 0x10000 in the
        // output.
        std::vector<uint8_t> i = le32(2);  // second entry past the text, first fine
        append(i, entry(0x10000, 0, 1));
        append(i, entry(0x20000, 3, 1));
        i.push_back('a');
        i.push_back(';');
        bad.push_back(i);
    }
    bad.push_back({1, 2});  // shorter than the count
    for (const auto& item : bad)
    {
        sPdu p;
        p.addRaw(11, item);
        cSipTransParamPDU out;
        // An entry from before the call shows both kinds of change: a cleared map and an added
        // value.
        out.m_params[7] = "kept";
        EXPECT_FALSE(readTransParamPDU(&p.pdu, out));
        ASSERT_EQ(out.m_params.size(), 1u);
        EXPECT_EQ(out.m_params[7], "kept");
    }
}

TEST(TransParam, PduOfMessagesAndRecordingFlags)
{
    auto release = std::make_unique<cUceRelease>();
    release->m_pduLength = 0;
    EXPECT_EQ(sipGetPduPtr(reinterpret_cast<cUceBaseMsg*>(release.get())), nullptr);  // length 0
    release->m_pduInfo.init(release->m_pduLength, cUcePduInfo::kControlValue);
    // init gives the length field a value other than 0, and from then on the same message yields
    // its PDU.
    EXPECT_EQ(sipGetPduPtr(reinterpret_cast<cUceBaseMsg*>(release.get())), &release->m_pduInfo);
    // Here the message type decides: a SETUPREQUEST yields no PDU although its area is set up just
    // like the others.
    auto setupReq = std::make_unique<cUceSetup>(UCE_MSGTYPE_SETUPREQUEST);
    setupReq->m_pduInfo.init(setupReq->m_pduLength, cUcePduInfo::kControlValue);
    EXPECT_EQ(sipGetPduPtr(reinterpret_cast<cUceBaseMsg*>(setupReq.get())), nullptr);
    EXPECT_EQ(sipGetPduPtr(nullptr), nullptr);

    auto answer = std::make_unique<cUceAnswer>();
    answer->m_pduInfo.init(answer->m_pduLength, cUcePduInfo::kControlValue);
    auto* msg = reinterpret_cast<cUceBaseMsg*>(answer.get());
    EXPECT_FALSE(sipGetRecordingIndicatorFromUce(msg));
    const int32_t on = 1;
    const int32_t off = 0;
    // Item 70 holds 1 and item 71 holds 0, so the two checks below show that the value counts, not
    // the mere presence of an item, and that each getter reads its own type.
    answer->m_pduInfo.addData(&on, 4, static_cast<cUcePduInfo::ePduDataType>(70), answer->m_pduLength);
    answer->m_pduInfo.addData(&off, 4, static_cast<cUcePduInfo::ePduDataType>(71), answer->m_pduLength);
    EXPECT_TRUE(sipGetRecordingIndicatorFromUce(msg));
    EXPECT_FALSE(sipGetRecordAwareFromUce(msg));
    // Only ANSWER, MEDIAINFO and SETUP are asked.
    release->m_pduInfo.addData(&on, 4, static_cast<cUcePduInfo::ePduDataType>(70), release->m_pduLength);
    EXPECT_FALSE(sipGetRecordingIndicatorFromUce(reinterpret_cast<cUceBaseMsg*>(release.get())));
}
