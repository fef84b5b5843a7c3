// Prefix access code records and the number plan pair: layouts, empty and
// unassigned values, the row, conversions, dump, the pair's own context.
#include "XdmConvert.h"
#include "XdmPaCode.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmPaCode_t) == 248);
static_assert(sizeof(XdmRemovePaCode_t) == 128);
static_assert(sizeof(XdmQueryPaCode_t) == 296);
static_assert(sizeof(XdmPaCodeRef_t) == 16);
static_assert(sizeof(XdmNumberPlanPair_t) == 160);

TEST(XdmPaCode, Offsets)
{
    XdmPaCode_t p;
    xdmtest::expectOffsets(p, {{&p.m_id, 12}, {p.m_digits, 16}, {&p.m_prefixType, 48}, {&p.m_destinationId, 52},
                               {p.m_destinationName, 56}, {&p.m_destinationType, 124}, {&p.m_digitPosition, 128},
                               {&p.m_natureOfAddress, 132}, {&p.m_dnMinimum, 134}, {&p.m_dnMaximum, 136},
                               {&p.m_numberPlanId, 140}, {p.m_numberPlanName, 144}, {p.m_digitsToInsert, 212},
                               {&p.m_trailingDigitPosition, 244}, {&p.m_idLength, 246}});
    XdmRemovePaCode_t r;
    xdmtest::expectOffsets(r, {{r.m_digits, 12}, {&r.m_dnMinimum, 44}, {&r.m_dnMaximum, 46}, {&r.m_id, 48},
                               {&r.m_numberPlanId, 52}, {r.m_numberPlanName, 56}});
    XdmQueryPaCode_t q;
    xdmtest::expectOffsets(q, {{q.m_digits, 100}, {&q.m_dnMinimum, 132}, {&q.m_dnMaximum, 134}, {&q.m_id, 136},
                               {&q.m_prefixType, 140}, {q.m_destinationName, 142}, {&q.m_destinationId, 212},
                               {&q.m_destinationType, 216}, {&q.m_numberPlanId, 220}, {q.m_numberPlanName, 224},
                               {&q.m_natureOfAddress, 292}});
    XdmNumberPlanPair_t n;
    xdmtest::expectOffsets(n, {{&n.m_numberPlanId, 12}, {&n.m_destinationId, 16}, {n.m_numberPlanName, 20},
                               {n.m_destinationName, 88}});
}

TEST(XdmPaCode, EmptyAndUnassignedValues)
{
    XdmPaCode_t p;
    const struct
    {
        const char* what;
        const int16_t* field;
        int empty;
        int unassigned;
    } cases[] = {{"prefix type", &p.m_prefixType, -2, -2},    {"noa", &p.m_natureOfAddress, -2, -2},
                 {"dest type", &p.m_destinationType, -1, -1}, {"dn min", &p.m_dnMinimum, -1, -1},
                 {"dn max", &p.m_dnMaximum, -1, -1},          {"trailing", &p.m_trailingDigitPosition, 30, 29},
                 {"id length", &p.m_idLength, 0, -2}};
    for (const auto& k : cases)
        EXPECT_EQ(*k.field, k.empty) << k.what;
    EXPECT_EQ(p.m_digitPosition, -1);
    p.m_context = 4;
    p.setUnassigned();
    for (const auto& k : cases)
        EXPECT_EQ(*k.field, k.unassigned) << k.what;
    EXPECT_STREQ(p.m_digitsToInsert, "_");
    EXPECT_EQ(p.m_context, 4);
    p.set(1, "12345678901234567890123456789012345", 0, 0, nullptr, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 4);
    EXPECT_EQ(std::strlen(p.m_digits), 31u);
}

TEST(XdmPaCode, RowConversionsAndDump)
{
    std::vector<char> row(108, 0);
    auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    std::memcpy(row.data(), "011", 3);
    put(32, 5), put(36, 1), put(40, 6), put(44, 2), put(48, 3), put(52, 3), put(56, 4), put(60, 15), put(64, 7);
    std::memcpy(row.data() + 68, "9", 1);
    put(100, 30), put(104, 0);
    XdmPaCode_t p;
    p.setDestination("d");
    p.setNumberPlan("np");
    p.m_context = 8;
    ASSERT_TRUE(p.set(row.data()));
    EXPECT_STREQ(p.m_destinationName, "");
    EXPECT_STREQ(p.m_numberPlanName, "");
    EXPECT_EQ(p.m_context, 8);
    EXPECT_EQ(p.getDestination(), 6);
    EXPECT_EQ(p.getDestinationType(), 2);
    EXPECT_EQ(p.getNumberPlan(), 7);
    EXPECT_EQ(p.m_dnMaximum, 15);
    EXPECT_EQ(dumpOf(p), "\t<PaCode\n\t\tid=\"5\" digits=\"011\" dnMin=\"4\" dnMax=\"15\" \n\t\tnpId=\"7\" npName=\"\" "
                         "\n\t\tdTyp=\"2\" dId=\"6\" dName=\"\" \n\t\ttyp=\"1\" noa=\"3\" digPos=\"3\" "
                         "\n\t\tdigIns=\"9\" trDig=\"30\" idLen=\"0\" >\n\t</PaCode>\n");
    p.setDestination("_");
    p.guiConvert();
    EXPECT_STREQ(p.m_destinationName, "");
    EXPECT_EQ(p.m_prefixType, GuiPrefixType(1));
    EXPECT_EQ(p.m_natureOfAddress, GuiNatureOfAddress(3));
    EXPECT_EQ(p.m_destinationType, GuiDestinationType(2));

    XdmQueryPaCode_t q;
    q.setBlock(0, 0, 9);
    q.set(1, "f", "011", 4, 15, 5, 1, "d", 6, 2, 7, "np", 3, 2);
    XdmQueryPaCode_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 296));
    EXPECT_EQ(qb.m_natureOfAddress, 2);
    EXPECT_EQ(qb.m_blockSize, 9);
    XdmRemovePaCode_t r;
    r.set("011", 4, 15, 5, 7, "np", 3);
    XdmRemovePaCode_t rb;
    ASSERT_TRUE(rb.set(imageOf(r).data(), 128));
    EXPECT_EQ(rb.m_dnMaximum, 15);
}

TEST(XdmPaCode, NumberPlanPairKeepsItsHoldersContext)
{
    XdmNumberPlanPair_t sent;
    sent.m_context = 5;
    sent.set(1, 2, "plan", "dest");
    XdmNumberPlanPair_t received;
    received.m_context = 9;
    ASSERT_TRUE(received.set(imageOf(sent).data(), 160));
    int32_t plan = 0, destination = 0, context = 0;
    char planName[70], destinationName[70];
    ASSERT_TRUE(received.get(plan, destination, planName, destinationName, context));
    EXPECT_EQ(context, 9);
    EXPECT_EQ(plan, 1);
    EXPECT_EQ(destination, 2);
    EXPECT_STREQ(planName, "plan");
    EXPECT_STREQ(destinationName, "dest");
    received.set(1, 2, "plan", nullptr);
    EXPECT_STREQ(received.m_destinationName, "");
    received.clear();
    EXPECT_EQ(received.m_context, 9);
    EXPECT_TRUE(received.get(plan, destination, nullptr, nullptr, context));
}

TEST(XdmPaCode, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"digits", "011"}, {"dnMaximumLength", "15"}, {"natureOfAddress", "3"},
                        {"trailingDigitPosition", "28"}, {"blockSize", "5"}, {"context", "2"}})
        s.setParameterValue(n, v);
    XdmPaCode_t p;
    XdmRemovePaCode_t r;
    XdmQueryPaCode_t q;
    ASSERT_TRUE(s.get(p) && s.get(r) && s.get(q));
    EXPECT_EQ(p.m_trailingDigitPosition, 28);
    EXPECT_EQ(p.m_context, 2);
    EXPECT_EQ(r.m_dnMaximum, 15);
    EXPECT_EQ(q.m_natureOfAddress, 3);
    EXPECT_EQ(q.m_blockSize, 5);
}
