// Office code records: layouts, counts that only a counting row brings,
// the import-activation bit, dumps with and without references, fillers.
#include "XdmOfficeCode.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmOfficeCode_t) == 64);
static_assert(sizeof(XdmOfficeCodeId_t) == 32);
static_assert(sizeof(XdmQueryOfficeCode_t) == 128);
static_assert(sizeof(XdmOfficeCodeRef_t) == 40);

TEST(XdmOfficeCode, OffsetsAndFreshValues)
{
    XdmOfficeCode_t c;
    xdmtest::expectOffsets(c, {{&c.m_id, 12}, {c.m_code, 16}, {&c.m_countryCodeLength, 32},
                               {&c.m_areaCodeLength, 34}, {&c.m_attributes, 36}, {c.m_chargeArea, 38},
                               {&c.m_homeDnCount, 56}, {&c.m_vacantCount, 60}});
    XdmQueryOfficeCode_t q;
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {q.m_prefix, 104}, {&q.m_destinationType, 120}, {&q.m_filter, 122},
                               {&q.m_countActivate, 124}, {&q.m_alwaysHide, 126}});
    XdmOfficeCodeId_t k;
    xdmtest::expectOffsets(k, {{&k.m_id, 12}, {k.m_code, 16}});
    EXPECT_EQ(c.m_homeDnCount, -1);
    EXPECT_EQ(c.m_vacantCount, -1);
    EXPECT_EQ(q.m_destinationType, -1);
    EXPECT_EQ(q.m_filter, 2);
    EXPECT_EQ(q.m_countActivate, -1);
}

TEST(XdmOfficeCode, CountsComeOnlyWithACountingRow)
{
    std::vector<char> row(56, 0);
    auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    std::memcpy(row.data(), "1613555", 7);
    put(16, 4), put(20, 3), put(24, 1), put(44, 1), put(48, 100), put(52, 7);
    std::memcpy(row.data() + 28, "east", 4);
    for (bool counts : {false, true})
    {
        XdmOfficeCode_t c;
        c.m_context = 3;
        ASSERT_TRUE(c.set(row.data(), counts));
        EXPECT_STREQ(c.m_code, "1613555");
        EXPECT_EQ(c.m_id, 4);
        EXPECT_EQ(c.m_areaCodeLength, 3);
        EXPECT_EQ(c.m_countryCodeLength, 1);
        EXPECT_STREQ(c.m_chargeArea, "east");
        EXPECT_EQ(c.m_homeDnCount, counts ? 100 : -1);
        EXPECT_EQ(c.m_vacantCount, counts ? 7 : -1);
        EXPECT_EQ(c.m_context, 3);
    }
    XdmOfficeCode_t c;
    EXPECT_FALSE(c.set(nullptr, true));
}

TEST(XdmOfficeCode, ImportActivationBit)
{
    const struct
    {
        int16_t attributes;
        int16_t read;
        int16_t afterConversion;
    } cases[] = {{6, 0, 0}, {7, 1, 1}, {-1, -1, -1}, {0, 0, 0}};
    for (const auto& k : cases)
    {
        XdmOfficeCode_t c;
        c.m_attributes = k.attributes;
        EXPECT_EQ(c.getImportActivate(), k.read) << k.attributes;
        c.guiConvert();
        EXPECT_EQ(c.m_attributes, k.afterConversion) << k.attributes;
        c.m_attributes = k.attributes;
        c.xlaConvert();
        EXPECT_EQ(c.m_attributes, k.afterConversion) << k.attributes;
    }
    XdmOfficeCode_t c;
    c.m_attributes = 6;
    c.setImportActivate(2);
    EXPECT_EQ(c.m_attributes, 6);
    c.setImportActivate(-1);
    EXPECT_EQ(c.m_attributes, 6);
    c.setImportActivate(1);
    EXPECT_EQ(c.m_attributes, 1);
}

TEST(XdmOfficeCode, ImagesAndDumps)
{
    XdmOfficeCode_t c;
    c.set(4, "1613555", 1, 3, 1, "e&w", 2, 10, 3);
    XdmOfficeCode_t back;
    ASSERT_TRUE(back.set(imageOf(c).data(), 64));
    EXPECT_EQ(back.m_vacantCount, 3);
    const std::string head = "\t<Ofc\n\t\tid=\"4\" c=\"1613555\" \n\t\tccL=\"1\" aL=\"3\" at=\"1\" cA=\"e&amp;w\" >\n";
    EXPECT_EQ(dumpOf(c, static_cast<const XdmOfficeCodeRef_t*>(nullptr)), head + "\t</Ofc>\n");
    XdmOfficeCodeRef_t r;
    r.set(1, 2, 3, 4, 5, 6);
    XdmOfficeCodeRef_t rb;
    ASSERT_TRUE(rb.set(imageOf(r).data(), 40));
    EXPECT_EQ(rb.m_counters[5], 6);
    EXPECT_EQ(dumpOf(c, &rb), head + "\t\t<OfcR\n\t\t\tdC=\"1\" hD=\"2\" \n\t\t\tdsc=\"5\" >\n\t\t</OfcR>\n\t</Ofc>\n");

    XdmQueryOfficeCode_t q;
    xdmCopyText(q.m_fileName, "old");
    q.set(1, 2, "61", 3, 2, 1, false, 5);
    EXPECT_STREQ(q.m_fileName, "");
    EXPECT_EQ(q.m_countActivate, 1);
    EXPECT_FALSE(q.m_alwaysHide);
    q.setBlock(0, 0, 6);
    XdmQueryOfficeCode_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 128));
    EXPECT_EQ(qb.m_blockSize, 6);
    EXPECT_STREQ(qb.m_prefix, "61");
}

TEST(XdmOfficeCode, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"officeCodeId", "4"}, {"officeCode", "1613555"}, {"attributes", "1"},
                        {"countActivate", "1"}, {"tcgAlwaysHide", "1"}, {"context", "2"}})
        s.setParameterValue(n, v);
    XdmOfficeCode_t c;
    XdmOfficeCodeId_t k;
    XdmQueryOfficeCode_t q;
    ASSERT_TRUE(s.get(c) && s.get(k) && s.get(q));
    EXPECT_EQ(c.m_attributes, 1);
    EXPECT_EQ(c.m_homeDnCount, -1);
    EXPECT_STREQ(k.m_code, "1613555");
    EXPECT_TRUE(q.m_alwaysHide);
    EXPECT_EQ(q.m_countActivate, 1);
    EXPECT_EQ(q.m_context, 2);
}
