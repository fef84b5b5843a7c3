// The call identity across the private network (area ids, the short and
// IOC forms) and the party data element.
#include "LnqtmCallIdentity.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Q932Party.h"

#include "Lnqtm.h"
#include "RoseDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

ASN1::BEREncoded area(uint8_t id, const std::vector<int64_t>& parts)
{
    std::vector<ASN1::BEREncoded> fields;
    uint8_t tag = 0x80;
    for (int64_t p : parts)
        fields.push_back(ASN1::Integer(p, tag++));
    return ASN1::BEREncoded::make(id, fields);
}

TEST(LnqtmCallIdentity, AreaIdsRead)
{
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded element;
        bool ok;
        const char* text;
    };
    const sCase cases[] = {
        {"three parts", area(0xA0, {300, 20, 1}), true, "1-20-300"},
        {"area0Id only", area(0xA0, {300}), true, "0-0-300"},
        {"none", area(0xA0, {}), false, ""},
        {"area2Id out of range", area(0xA0, {300, 20, 40}), true, "-20-300"},
        {"area0Id out of range", area(0xA0, {1000, 20, 1}), true, "1-20"},
        {"a constructed part", ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{
                                                                ASN1::Integer(300, 0x80), ASN1::Integer(20, 0x81),
                                                                ASN1::BEREncoded::make(0xA2, Bytes{})}),
         true, "-20-300"},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        char text[11] = "junk";
        EXPECT_EQ(LNQTM::decode_AreaId(c.element, text, sizeof text, &facade), c.ok) << c.what;
        EXPECT_STREQ(text, c.text) << c.what;
    }
    // A text that does not fit its buffer leaves it empty.
    cTestFacade facade;
    char small[6] = "junk";
    EXPECT_TRUE(LNQTM::decode_AreaId(area(0xA0, {300, 20, 1}), small, sizeof small, &facade));
    EXPECT_STREQ(small, "");
}

TEST(LnqtmCallIdentity, BothFormsRoundTrip)
{
    cTestFacade facade;
    LNQTM::sCallIndex index{};
    index.globalCallIDSequence = 70000;
    std::strcpy(index.globalCIdCreatingAreaId, "1.20.300");
    index.threadIDSequence = 12;
    std::strcpy(index.threadIdCreatingAreaId, "3-4-5");
    ASN1::Constructed ioc(ASN1::CLASS_UNIVERSAL, 16);
    LNQTM::encode_iocApdu(index, ioc, &facade);
    ASSERT_EQ(ioc.numSubfields(), 6u);
    EXPECT_EQ(ioc.Subfield(5).octets(),
              (Bytes{0xA1, 0x0A, 0x80, 0x02, 0x01, 0x2C, 0x81, 0x01, 0x14, 0x82, 0x01, 0x01}));
    sGIDData gid{};
    sTIDData tid{};
    ASSERT_TRUE(LNQTM::decode_callIdentArg(ioc, gid, tid, &facade));
    EXPECT_EQ(gid.globalCallIDSequence, 70000);
    EXPECT_EQ(tid.threadIDSequence, 12);
    EXPECT_STREQ(gid.m_node, "1-20-300");
    EXPECT_STREQ(tid.m_node, "3-4-5");

    // The short form: no area ids.
    ASN1::Constructed shortForm(ASN1::CLASS_UNIVERSAL, 16);
    ASSERT_TRUE(LNQTM::encode_callIdentArg(&facade, index, shortForm));
    ASSERT_TRUE(LNQTM::decode_callIdentArg(shortForm, gid, tid, &facade));
    EXPECT_EQ(gid.globalCallIDSequence, 70000);
    EXPECT_STREQ(gid.m_node, "");
    index.globalCallIDSequence = 0;
    ASN1::Constructed none(ASN1::CLASS_UNIVERSAL, 16);
    EXPECT_FALSE(LNQTM::encode_callIdentArg(&facade, index, none));
    EXPECT_EQ(none.Length(), 0u);

    // An empty area text goes out as three zeros.
    LNQTM::sCallIndex empty{};
    ASN1::Constructed zeros(ASN1::CLASS_UNIVERSAL, 16);
    LNQTM::encode_iocApdu(empty, zeros, &facade);
    EXPECT_EQ(zeros.Subfield(4).octets(), (Bytes{0xA0, 0x09, 0x80, 0x01, 0x00, 0x81, 0x01, 0x00, 0x82, 0x01, 0x00}));

    // The Facility element of the IOC invoke.
    std::strcpy(gid.m_node, "1-2-3");
    const Q932::FacilityIE ie = LNQTM::make_IOC_IE(gid, tid, &facade);
    const auto component = ie.operation(0);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    ASSERT_NE(invoke, nullptr);
    EXPECT_TRUE(ASN1::sameValue(invoke->operation(), LNQTM::NQ_Operation(LNQTM::LNQ_OP_IOC)));
    sGIDData g2{};
    sTIDData t2{};
    ASSERT_TRUE(LNQTM::decode_callIdentArg(invoke->argument(), g2, t2, &facade));
    EXPECT_STREQ(g2.m_node, "1-2-3");
    EXPECT_EQ(g2.globalCallIDSequence, 70000);
}

TEST(LnqtmCallIdentity, MalformedArgumentsRefused)
{
    const ASN1::BEREncoded zero = Q932::PartyNumber(Q932::PARTY_UNKNOWN, 0, "0");
    auto seq = [](std::vector<ASN1::BEREncoded> f) { return ASN1::BEREncoded::make(0x30, f); };
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded arg;
        const char* trace;
    };
    const sCase cases[] = {
        {"three elements", seq({zero, ASN1::Integer(1), zero}), "decode_callIdentArg: Insufficient Fields"},
        {"constructed thread id", seq({zero, seq({}), zero, ASN1::Integer(2)}),
         "decode_callIdentArg: Invalid threadIdValue.Type()"},
        {"global id of tag 4", seq({zero, ASN1::Integer(1), zero, ASN1::OctetString("x")}),
         "decode_callIdentArg: Invalid globalCIdValue.Type()"},
        {"thread area without area0Id", seq({zero, ASN1::Integer(1), zero, ASN1::Integer(2), area(0xA0, {})}),
         "decode_callIdentArg: Failed to decode threadIdCreatingAreaId"},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        sGIDData gid{};
        sTIDData tid{};
        EXPECT_FALSE(LNQTM::decode_callIdentArg(c.arg, gid, tid, &facade)) << c.what;
        EXPECT_TRUE(facade.traced(c.trace)) << c.what;
    }
    // A fifth element [1]: the global area, no thread area.
    cTestFacade facade;
    sGIDData gid{};
    sTIDData tid{};
    ASSERT_TRUE(LNQTM::decode_callIdentArg(
        seq({zero, ASN1::Integer(1), zero, ASN1::Integer(2), area(0xA1, {7, 8, 9})}), gid, tid, &facade));
    EXPECT_STREQ(gid.m_node, "9-8-7");
    EXPECT_STREQ(tid.m_node, "");
}

TEST(LnqtmCallIdentity, PartyDataBothWays)
{
    cTestFacade facade;
    sCisDisplayInfo display;
    display.init();
    display.m_numberPresent = 1;
    display.m_numInfo.m_number.setDn("2002");
    display.m_numInfo.m_priv = 0;
    display.m_numInfo.m_outOfArea = 0;
    ASN1::Constructed numberOnly(ASN1::CLASS_UNIVERSAL, 16);
    ASSERT_TRUE(LNQTM::encode_partyData(&facade, display, numberOnly));
    EXPECT_EQ(numberOnly.numSubfields(), 1u);
    EXPECT_TRUE(facade.traced("encode_partyData(): partyName does not exist."));
    display.m_namePresent = 1;
    display.m_nameInfo.m_priv = 0;
    display.m_nameInfo.m_outOfArea = 0;
    std::strcpy(display.m_nameInfo.m_name, "Anna");
    ASN1::Constructed both(ASN1::CLASS_UNIVERSAL, 16);
    ASSERT_TRUE(LNQTM::encode_partyData(&facade, display, both));
    ASSERT_EQ(both.numSubfields(), 2u);
    EXPECT_EQ(both.Subfield(1).identifier(), 0xA0);
    // Read back both ways: the number alone, and number and name.
    sCisNumInfo n{};
    ASSERT_TRUE(LNQTM::decode_partyData(both, n, &facade));
    EXPECT_EQ(std::string(n.m_number.getDn()), "2002");
    sCisDisplayInfo back;
    back.init();
    ASSERT_TRUE(LNQTM::decode_partyData(both, back, &facade));
    EXPECT_STREQ(back.m_nameInfo.m_name, "Anna");
    // No number: nothing appended.
    sCisDisplayInfo none;
    none.init();
    none.m_numberPresent = 0;
    ASN1::Constructed empty(ASN1::CLASS_UNIVERSAL, 16);
    EXPECT_FALSE(LNQTM::encode_partyData(&facade, none, empty));
    EXPECT_EQ(empty.Length(), 0u);
}
}  // namespace
