// Endpoint provider and location records: setters stopping at the first
// null text, rows, images of the query with its embedded key, references
// and script fillers.
#include "XdmEndpointProvider.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Checks provider and location records, whose setters write field by field and stop at a null
// text, so a false result can leave a record partly changed. The query tests embed a whole key
// record and verify that it travels inside the query's image and is filled from a script. The
// sizes asserted here are the byte counts that the image calls use.
static_assert(sizeof(XdmEndpointProvider_t) == 32);
static_assert(sizeof(XdmModifyEndpointProvider_t) == 40);
static_assert(sizeof(XdmQueryEndpointProvider_t) == 136);
static_assert(sizeof(XdmEndpointLocation_t) == 48);
static_assert(sizeof(XdmModifyEndpointLocation_t) == 72);
static_assert(sizeof(XdmQueryEndpointLocation_t) == 152);
static_assert(sizeof(XdmEndpointProviderRef_t) == 16);

TEST(XdmEndpointProvider, SettersStopAtTheFirstNullText)
{
    XdmEndpointLocation_t l;
    // Cut to seven characters, yet the result is true: for this setter, success doesn't mean that
    // the whole text was kept.
    EXPECT_TRUE(l.setEndpointLocationCode("0123456789"));
    EXPECT_STREQ(l.m_code, "0123456");
    XdmEndpointProvider_t p;
    p.m_context = 3;
    // The id is written before the null name stops the call, and the context after it is never
    // reached.
    EXPECT_FALSE(p.set(8, nullptr, 9));
    EXPECT_EQ(p.m_id, 8);
    EXPECT_EQ(p.m_context, 3);
    XdmModifyEndpointLocation_t m;
    m.set(1, "loc", "c1", "keep", "k1", 0);
    // The new values are written before the key. The null new code stops the call after "new" is
    // stored, so the id 1 and the name "loc" remain.
    EXPECT_FALSE(m.set(2, "other", "c2", "new", nullptr, 0));
    EXPECT_STREQ(m.m_newName, "new");
    EXPECT_EQ(m.m_id, 1);
    EXPECT_STREQ(m.m_name, "loc");
}

TEST(XdmEndpointProvider, RowsImagesAndReferences)
{
    std::vector<char> row(32, 0);
    const int32_t id = 4;
    std::memcpy(row.data(), &id, 4);
    // All twenty bytes of the column are used, without a terminator, so the record keeps nineteen
    // characters.
    std::memcpy(row.data() + 4, "abcdefghijklmnopqrst", 20);
    std::memcpy(row.data() + 24, "LOC1", 4);
    XdmEndpointLocation_t l;
    ASSERT_TRUE(l.set(row.data()));
    EXPECT_EQ(std::strlen(l.m_name), 19U);
    EXPECT_STREQ(l.m_code, "LOC1");

    XdmQueryEndpointProvider_t q;
    XdmEndpointProvider_t key;
    // The key has its own context 7, which must stay separate from the query's 9.
    key.set(5, "prov", 7);
    q.set(1, "f", 0, 1, 2, 3, 4, key, 9);
    std::vector<unsigned char> image(136);
    ASSERT_EQ(q.image(image.data(), 136), 136);
    XdmQueryEndpointProvider_t back;
    EXPECT_FALSE(back.set(image.data(), 135));
    ASSERT_TRUE(back.set(image.data(), 136));
    EXPECT_EQ(back.m_object.m_id, 5);
    EXPECT_EQ(back.m_object.m_context, 7);
    EXPECT_EQ(back.m_blockSize, 4);
    EXPECT_EQ(back.m_context, 9);

    XdmEndpointLocationRef_t ref;
    ref.set(3);
    std::vector<unsigned char> r(16);
    ASSERT_EQ(ref.image(r.data(), 16), 16);
    XdmEndpointLocationRef_t rb;
    ASSERT_TRUE(rb.set(r.data(), 16));
    EXPECT_EQ(rb.m_count, 3);
}

TEST(XdmEndpointProvider, ScriptFillers)
{
    XDM::XdmScript s;
    s.setParameterValue("endpointLocationName", "Ottawa");
    s.setParameterValue("endpointLocationNewCode", "OTT");
    s.setParameterValue("blockSize", "5");
    XdmModifyEndpointLocation_t m;
    s.get(m);
    EXPECT_STREQ(m.m_name, "Ottawa");
    EXPECT_STREQ(m.m_newCode, "OTT");
    XdmQueryEndpointLocation_t q;
    // The location name goes into the embedded key, under the same parameter name that filled the
    // modify record directly.
    s.get(q);
    EXPECT_EQ(q.m_blockSize, 5);
    EXPECT_STREQ(q.m_object.m_name, "Ottawa");
}
