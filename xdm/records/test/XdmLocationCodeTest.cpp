// Location code and location extension records: layouts, unassigned
// values, rows, the extension attributes that never travel, dumps, and the
// query filler that reads "sortType" twice.
#include "XdmLocationCode.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

// Fixes the sizes that the image calls below pass as lengths, such as 296 for an extension and 312
// for its query. The location code and its remove command share their first 104 bytes; the code
// adds four 16-bit fields, which makes 112.
static_assert(sizeof(XdmLocationCode_t) == 112);
static_assert(sizeof(XdmRemoveLocationCode_t) == 104);
static_assert(sizeof(XdmQueryLocationCode_t) == 192);
static_assert(sizeof(XdmLocationCodeRef_t) == 24);
static_assert(sizeof(XdmLocationExtension_t) == 296);
static_assert(sizeof(XdmRemoveLocationExtension_t) == 104);
static_assert(sizeof(XdmQueryLocationExtension_t) == 312);
static_assert(sizeof(XdmLocationExtensionRef_t) == 16);

// Number plan names take 68 bytes, for example from 36 to 104, so each longer name field shifts
// what follows by more than the 16 bytes of a code or prefix.
TEST(XdmLocationCode, Offsets)
{
    XdmLocationCode_t c;
    xdmtest::expectOffsets(c, {{&c.m_id, 12}, {c.m_code, 16}, {&c.m_numberPlanId, 32}, {c.m_numberPlanName, 36},
                               {&c.m_level0, 104}, {&c.m_level1, 106}, {&c.m_level2, 108}, {&c.m_skipDigits, 110}});
    XdmRemoveLocationExtension_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {r.m_code, 16}, {&r.m_numberPlanId, 32}, {r.m_numberPlanName, 36}});
    XdmQueryLocationCode_t q;
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {q.m_code, 104}, {&q.m_numberPlanId, 120}, {q.m_numberPlanName, 124}});
    XdmLocationExtension_t e;
    xdmtest::expectOffsets(e, {{&e.m_id, 12}, {e.m_prefix, 16}, {&e.m_length, 32}, {&e.m_locationCodeId, 36},
                               {e.m_locationCode, 40}, {&e.m_numberPlanId, 56}, {e.m_numberPlanName, 60},
                               {&e.m_subscriberId, 128}, {e.m_subscriberName, 132}, {e.m_e164Prefix, 200},
                               {&e.m_destinationId, 216}, {e.m_destinationName, 220}, {&e.m_destinationType, 288},
                               {&e.m_attributes, 292}});
    XdmQueryLocationExtension_t qe;
    // The extension query has a sort type of its own at 100, in addition to the one in the common
    // query part. Both have to be filled.
    xdmtest::expectOffsets(qe, {{&qe.m_ownSortType, 100}, {&qe.m_id, 104}, {qe.m_prefix, 108},
                                {&qe.m_numberPlanId, 124}, {qe.m_numberPlanName, 128}, {&qe.m_locationCodeId, 196},
                                {qe.m_locationCode, 200}, {qe.m_e164Prefix, 216}, {&qe.m_destinationId, 232},
                                {qe.m_destinationName, 236}, {&qe.m_destinationType, 304}});
}

// Marks a record as having nothing assigned, which differs from an empty one: ids and lengths
// become -1 and names become an underscore.
TEST(XdmLocationCode, UnassignedValues)
{
    XdmLocationCode_t c;
    c.set(1, "613", 2, "np", 3, 4, 5, 6, 7);
    c.setUnassigned();
    EXPECT_EQ(c.m_level0, -1);
    EXPECT_EQ(c.m_level1, -1);
    // The third level is the exception and goes to 1, not -1.
    EXPECT_EQ(c.m_level2, 1);
    EXPECT_EQ(c.m_skipDigits, -1);
    EXPECT_EQ(c.m_context, 0);

    XdmLocationExtension_t e;
    e.set(1, "5", 4, 2, "613", 3, "np", 4, "sub", "1613", 5, "dest", 6, 9);
    e.m_attributes = 3;
    e.setUnassigned();
    EXPECT_EQ(e.m_locationCodeId, -1);
    EXPECT_EQ(e.m_subscriberId, -1);
    EXPECT_EQ(e.m_length, -1);
    for (const char* marked : {e.m_locationCode, e.m_subscriberName, e.m_e164Prefix, e.m_destinationName})
        EXPECT_STREQ(marked, "_");
    // The two records treat the context differently: the location code resets it to 0, while the
    // extension keeps its 9 and its attributes as well.
    EXPECT_EQ(e.m_context, 9);
    EXPECT_EQ(e.m_attributes, 3);
}

// Rows overwrite only what they have columns for, so names not found in a row need a rule of their
// own: some are kept, others emptied.
TEST(XdmLocationCode, RowsAndTheAttributesThatNeverTravel)
{
    std::vector<char> row(40, 0);
    const int32_t head[] = {4, 2};
    const int32_t levels[] = {1, 2, 3, 0};
    std::memcpy(row.data(), head, 8);
    std::memcpy(row.data() + 8, "613", 3);
    // The row holds the levels as 32-bit integers, 16 bytes in all, while the record keeps them in
    // 16 bits each.
    std::memcpy(row.data() + 24, levels, 16);
    XdmLocationCode_t c;
    c.setNumberPlan("kept");
    c.m_context = 5;
    ASSERT_TRUE(c.set(row.data()));
    EXPECT_EQ(c.getNumberPlan(), 2);
    // The plan id changes to 2 but the name set earlier stays, as does the context. An intercept
    // row, by contrast, clears its whole record first.
    EXPECT_STREQ(c.m_numberPlanName, "kept");
    EXPECT_EQ(c.m_level2, 3);
    EXPECT_EQ(c.m_context, 5);
    EXPECT_EQ(dumpOf(c), "\t<LocCode\n\t\tid=\"4\" \n\t\tname=\"613\" \n\t\tnpId=\"2\" \n\t\tnpName=\"kept\" "
                         "\n\t\tcLen0=\"1\" \n\t\tcLen1=\"2\" \n\t\tcLen2=\"3\" \n\t\tskip=\"0\" >\n\t</LocCode>\n");

    std::vector<char> ext(64, 0);
    const int32_t ints[] = {7, 2};
    const int32_t mid[] = {4, 3, 8};
    const int32_t tail[] = {9, 12, 3};
    std::memcpy(ext.data(), ints, 8);
    std::memcpy(ext.data() + 8, "5", 1);
    // Columns of the 64-byte row: id and plan at 0 and 4, prefix at 8, then length 4, location
    // code 3 and subscriber 8 from 24 on. The E.164 prefix starts at 36, and the destination, its
    // type and the attributes start at 52.
    std::memcpy(ext.data() + 24, mid, 12);
    std::memcpy(ext.data() + 36, "1613555", 7);
    std::memcpy(ext.data() + 52, tail, 12);
    XdmLocationExtension_t e;
    e.set(0, nullptr, 0, 0, "lc", 0, "np", 0, "sub", nullptr, 0, "dest", 0, 6);
    ASSERT_TRUE(e.set(ext.data()));
    EXPECT_EQ(e.m_attributes, 3);
    EXPECT_EQ(e.getLocationCode(), 3);
    EXPECT_EQ(e.getSubscriber(), 8);
    EXPECT_EQ(e.getDestination(), 9);
    EXPECT_EQ(e.getDestinationType(), 12);
    // The ids of these three were replaced by the row, so their old names would no longer match
    // and are emptied. The number plan name survives, even though its id came from the row too.
    for (const char* emptied : {e.m_locationCode, e.m_subscriberName, e.m_destinationName})
        EXPECT_STREQ(emptied, "");
    EXPECT_STREQ(e.m_numberPlanName, "np");
    EXPECT_EQ(e.m_context, 6);
    char name[70];
    // Filled with x so that the comparison succeeds only if the getter writes the terminator
    // itself.
    std::memset(name, 'x', sizeof(name));
    e.getNumberPlan(name);
    EXPECT_STREQ(name, "np");

    XdmLocationExtension_t received;
    // The receiver starts with 11 and the sender holds 3. The attributes lie within the 296 bytes
    // at offset 292, yet neither an image nor a copy changes them; only a row does.
    received.m_attributes = 11;
    std::vector<unsigned char> b = imageOf(e);
    // The length must match exactly: one byte too many is refused just like one too few.
    EXPECT_FALSE(received.set(b.data(), 295));
    EXPECT_FALSE(received.set(b.data(), 297));
    ASSERT_TRUE(received.set(b.data(), 296));
    EXPECT_EQ(received.m_attributes, 11);
    XdmLocationExtension_t copy;
    copy.m_attributes = 12;
    copy.set(e);
    EXPECT_EQ(copy.m_attributes, 12);
    EXPECT_STREQ(received.m_e164Prefix, "1613555");
}

TEST(XdmLocationCode, ExtensionDumpAndImages)
{
    XdmLocationExtension_t e;
    e.set(1, "5", 4, 2, "613", 3, "np", 4, "s&s", "1613", 5, "dest", 6, 9);
    // The ampersand in the subscriber name is escaped. The number plan is written ahead of the
    // location code, the reverse of the order in set, and the context does not appear.
    EXPECT_EQ(dumpOf(e), "\t<LocExtn\n\t\tid=\"1\" \n\t\tname=\"5\" \n\t\tlen=\"4\" \n\t\tnpId=\"3\" \n\t\tnpName=\"np\" "
                         "\n\t\tlcId=\"2\" \n\t\tlcName=\"613\" \n\t\tsId=\"4\" \n\t\tsName=\"s&amp;s\" "
                         "\n\t\tePfx=\"1613\" \n\t\tdType=\"6\" \n\t\tdId=\"5\" \n\t\tdName=\"dest\" >\n\t</LocExtn>\n");
    XdmQueryLocationExtension_t q;
    // As with the treatment query, the block size is set on its own and must still be 8 after the
    // longer set call.
    q.setBlock(0, 0, 8);
    q.set(3, 1, "f", 2, "5", 3, "np", 4, "613", "1613", 5, "d", 6, 7);
    XdmQueryLocationExtension_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 312));
    EXPECT_EQ(qb.m_ownSortType, 3);
    EXPECT_EQ(qb.m_blockSize, 8);
    XdmRemoveLocationCode_t r;
    r.set(1, "613", 2, "np", 3);
    XdmRemoveLocationCode_t rb;
    ASSERT_TRUE(rb.set(imageOf(r).data(), 104));
    EXPECT_STREQ(rb.m_numberPlanName, "np");
    XdmLocationCodeRef_t ref;
    ref.set(2, 3);
    XdmLocationCodeRef_t refb;
    ASSERT_TRUE(refb.set(imageOf(ref).data(), 24));
    EXPECT_EQ(refb.m_dnCodes, 3);
}

// All the records read the same parameter names, but not into the same fields: "codeId" is the id
// of a location code and the location code id of an extension query.
TEST(XdmLocationCode, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"sortType", "3"}, {"codeId", "4"}, {"code", "613"}, {"extensionId", "6"},
                        {"extensionPrefix", "5"}, {"codeLength2", "2"}, {"subscriberName", "sub"},
                        {"context", "1"}})
        s.setParameterValue(n, v);
    XdmQueryLocationExtension_t q;
    ASSERT_TRUE(s.get(q));
    // One "sortType" parameter fills both sort types, the common one and the query's own.
    EXPECT_EQ(q.m_sortType, 3);
    EXPECT_EQ(q.m_ownSortType, 3);
    EXPECT_EQ(q.m_locationCodeId, 4);
    XdmLocationCode_t c;
    XdmRemoveLocationCode_t rc;
    XdmRemoveLocationExtension_t re;
    XdmLocationExtension_t e;
    XdmQueryLocationCode_t qc;
    ASSERT_TRUE(s.get(c) && s.get(rc) && s.get(re) && s.get(e) && s.get(qc));
    EXPECT_EQ(c.m_level2, 2);
    EXPECT_EQ(rc.m_id, 4);
    EXPECT_EQ(re.m_id, 6);
    // The remove command keeps the extension's prefix in its m_code, so the 5 comes from
    // "extensionPrefix" and not the 613 from "code".
    EXPECT_STREQ(re.m_code, "5");
    EXPECT_STREQ(e.m_subscriberName, "sub");
    EXPECT_STREQ(qc.m_code, "613");
}
