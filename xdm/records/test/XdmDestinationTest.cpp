// IP destination records: layouts, the row (codes cut to 16 bits), the
// remove request's ten slots, conversions, dump and fillers.
#include "XdmConvert.h"
#include "XdmDestination.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

// The remove request holds ten names of 68 bytes from 18 on, which end at 698; padding brings it
// to 704. The six counters likewise end at 36 in a record of 40.
static_assert(sizeof(XdmDestination_t) == 88);
static_assert(sizeof(XdmQueryDestination_t) == 176);
static_assert(sizeof(XdmRemoveDestination_t) == 704);
static_assert(sizeof(XdmDestinationRef_t) == 40);

TEST(XdmDestination, OffsetsAndFreshValues)
{
    XdmDestination_t d;
    xdmtest::expectOffsets(d, {{&d.m_id, 12}, {d.m_name, 16}, {&d.m_type, 84}, {&d.m_service, 86}});
    XdmQueryDestination_t q;
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {q.m_name, 104}, {&q.m_type, 172}, {&q.m_service, 174}});
    XdmRemoveDestination_t r;
    // The names directly follow the two-byte count, and the tenth is at 18 + 9 * 68 = 630.
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {&r.m_count, 16}, {r.m_names[0], 18}, {r.m_names[9], 630}});
    XdmDestinationRef_t ref;
    xdmtest::expectOffsets(ref, {{&ref.m_counters[0], 12}, {&ref.m_counters[5], 32}});
    // Type and service start from different values, -1 and -2, in the record and in its query
    // alike.
    EXPECT_EQ(d.m_type, -1);
    EXPECT_EQ(d.m_service, -2);
    EXPECT_EQ(q.m_type, -1);
    EXPECT_EQ(q.m_service, -2);
}

TEST(XdmDestination, RowCutsCodesToSixteenBits)
{
    std::vector<char> row(80, 0);
    // The row holds 68 bytes of name and then id, type and service as 32-bit numbers. The type
    // keeps its low 16 bits: 70000 - 65536 = 4464. The name has no terminator, so 67 characters
    // are kept, and the context of 6 stays because the row has none.
    const int32_t ints[] = {12, 70000, -2};
    std::memset(row.data(), 'n', 68);
    std::memcpy(row.data() + 68, ints, sizeof(ints));
    std::memcpy(row.data() + 76, &ints[2], 4);
    XdmDestination_t d;
    d.m_context = 6;
    ASSERT_TRUE(d.set(row.data()));
    EXPECT_EQ(d.m_id, 12);
    EXPECT_EQ(d.m_type, 4464);
    EXPECT_EQ(d.m_service, -2);
    EXPECT_EQ(std::strlen(d.m_name), 67u);
    EXPECT_EQ(d.m_context, 6);
    // The cast picks the overload that reads a row; a null row is refused.
    EXPECT_FALSE(d.set(static_cast<const char*>(nullptr)));
}

TEST(XdmDestination, ImagesConversionsAndDump)
{
    XdmDestination_t d;
    d.set(3, "gw<1>", 2, 1, 9);
    std::vector<unsigned char> b = imageOf(d);
    XdmDestination_t back;
    // A length one short or one over is refused; only the exact 88 bytes are read.
    EXPECT_FALSE(back.set(b.data(), 87));
    EXPECT_FALSE(back.set(b.data(), 89));
    ASSERT_TRUE(back.set(b.data(), 88));
    EXPECT_EQ(back.m_context, 9);
    // The dump escapes the angle brackets of the name, while the record keeps them as given.
    EXPECT_EQ(dumpOf(back), "\t<IpDest\n\t\ttyp=\"2\" id=\"3\" name=\"gw&lt;1&gt;\" \n\t\tsvc=\"1\" >\n\t</IpDest>\n");
    back.guiConvert();
    EXPECT_EQ(back.m_type, GuiDestinationType(2));
    EXPECT_EQ(back.m_service, GuiDestinationService(1));
    back.xlaConvert();
    // The expected value goes through both conversions as the record does; the cast is there
    // because they return int but take a 16-bit value.
    EXPECT_EQ(back.m_type, XlaDestinationType(static_cast<int16_t>(GuiDestinationType(2))));

    XdmQueryDestination_t q;
    // The block is set first to show that the later set() leaves the size of 30 alone.
    q.setBlock(0, 1, 30);
    q.set(2, "f", 1, "n", 3, 4, 5);
    XdmQueryDestination_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 176));
    EXPECT_EQ(qb.m_blockSize, 30);
    EXPECT_STREQ(qb.m_fileName, "f");
    EXPECT_EQ(qb.m_service, 4);

    XdmDestinationRef_t r;
    r.set(1, 2, 3, 4, 5, 6);
    XdmDestinationRef_t rb;
    ASSERT_TRUE(rb.set(imageOf(r).data(), 40));
    EXPECT_EQ(rb.m_counters[5], 6);
}

TEST(XdmDestination, RemoveCopiesAllTenSlots)
{
    char names[10][68] = {};
    for (int i = 0; i < 10; ++i)
        names[i][0] = static_cast<char>('a' + i);
    std::memset(names[9], 'z', sizeof(names[9]));  // no NUL: cut to 67
    XdmRemoveDestination_t r;
    ASSERT_TRUE(r.set(1, 3, names, 2));
    // The count of 3 does not limit the copy: the fifth name arrives too, and the ninth also
    // survives the image.
    EXPECT_EQ(r.m_count, 3);
    EXPECT_STREQ(r.m_names[4], "e");
    EXPECT_EQ(std::strlen(r.m_names[9]), 67u);
    EXPECT_FALSE(r.set(1, 3, nullptr, 2));
    XdmRemoveDestination_t back;
    ASSERT_TRUE(back.set(imageOf(r).data(), 704));
    EXPECT_STREQ(back.m_names[8], "i");
}

TEST(XdmDestination, Fillers)
{
    // The count comes from the length of the list. Eleven names are one too many, so none is taken
    // and the count stays 0, but the id is still filled.
    const struct
    {
        std::string list;
        int16_t count;
        const char* last;
    } cases[] = {{"a,b,c,d,e,f,g,h,i,j", 10, "j"}, {"a,b,c,d,e,f,g,h,i,j,k", 0, ""}, {"x", 1, ""}};
    for (const auto& k : cases)
    {
        XDM::XdmScript s;
        s.setParameterValue("destinations", k.list.c_str());
        s.setParameterValue("destinationId", "4");
        XdmRemoveDestination_t r;
        ASSERT_TRUE(s.get(r));
        EXPECT_EQ(r.m_count, k.count) << k.list;
        EXPECT_STREQ(r.m_names[9], k.last);
        EXPECT_EQ(r.m_id, 4);
    }
    XDM::XdmScript s;
    // The script holds both spellings at once: the destination reads "id" and "name", its query
    // "destinationId" and "destinationName". No service is given, so the record keeps its fresh
    // -2.
    for (auto [n, v] : {std::pair{"id", "2"}, {"name", "gw"}, {"destinationType", "70000"}, {"destinationId", "5"},
                        {"destinationName", "q"}, {"blockSize", "9"}, {"context", "1"}})
        s.setParameterValue(n, v);
    XdmDestination_t d;
    ASSERT_TRUE(s.get(d));
    EXPECT_EQ(d.m_id, 2);
    EXPECT_EQ(d.m_type, 4464);
    EXPECT_EQ(d.m_service, -2);
    XdmQueryDestination_t q;
    ASSERT_TRUE(s.get(q));
    EXPECT_EQ(q.m_id, 5);
    EXPECT_STREQ(q.m_name, "q");
    EXPECT_EQ(q.m_blockSize, 9);
}
