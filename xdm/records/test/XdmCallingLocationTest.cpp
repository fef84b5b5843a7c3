// Calling location and OLI-to-COS map records: rows keep what they do not
// carry, the unassigned-name rule, images each record accepts, the dumps
// and the script fillers.
#include "XdmCallingLocation.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static_assert(sizeof(XdmCallingLocation_t) == 64);
static_assert(sizeof(XdmRemoveCallingLocation_t) == 32);
static_assert(sizeof(XdmQueryCallingLocation_t) == 120);
static_assert(sizeof(XdmCallingLocationRef_t) == 24);
static_assert(sizeof(XdmOliCosMap_t) == 48);
static_assert(sizeof(XdmQueryOliCosMap_t) == 112);

TEST(XdmCallingLocation, RowNamesImagesAndDump)
{
    std::vector<char> row(36, 0);
    const int32_t id = 6;
    std::memcpy(row.data(), &id, 4);
    std::memcpy(row.data() + 4, "613", 3);
    std::memcpy(row.data() + 20, "Ottawa", 6);
    XdmCallingLocation_t c;
    c.set(0, nullptr, nullptr, "renamed", 4);
    ASSERT_TRUE(c.set(row.data()));
    EXPECT_STREQ(c.m_newName, "renamed");
    EXPECT_EQ(c.m_context, 4);
    EXPECT_STREQ(c.m_name, "Ottawa");
    c.set(6, nullptr, "a-name-of-16-chr", "_", 4);
    EXPECT_STREQ(c.m_name, "a-name-of-16-ch");
    c.guiConvert();
    EXPECT_STREQ(c.m_newName, "");
    EXPECT_STREQ(c.m_name, "a-name-of-16-ch");

    std::vector<unsigned char> image(65);
    ASSERT_EQ(c.image(image.data(), 64), 64);
    XdmCallingLocation_t back;
    EXPECT_FALSE(back.set(image.data(), 63));
    EXPECT_FALSE(back.set(image.data(), 65));
    ASSERT_TRUE(back.set(image.data(), 64));
    EXPECT_STREQ(back.m_code, "613");

    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_TRUE(back.write(f));
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "\t<CallLoc\n\t\tid=\"6\" code=\"613\" name=\"a-name-of-16-ch\" >\n\t</CallLoc>\n");
    std::free(text);
}

TEST(XdmCallingLocation, OliCosMap)
{
    XdmOliCosMap_t m;
    m.set(1, 2, 3, 4, "cos", 7);
    m.setUnassigned();
    EXPECT_EQ(m.m_context, 7);
    EXPECT_EQ(m.m_oli, -1);
    EXPECT_EQ(m.m_cosNumber, -2);
    EXPECT_STREQ(m.m_cosName, "");
    const int32_t row[3] = {9, 61, 5};
    m.setCosId(8);
    m.setCosName("x");
    ASSERT_TRUE(m.set(reinterpret_cast<const char*>(row)));
    EXPECT_EQ(m.m_oli, 61);
    EXPECT_EQ(m.getCosId(), 0);
    EXPECT_STREQ(m.getCosName(), "");

    XdmQueryOliCosMap_t q;
    EXPECT_EQ(q.m_oli, -1);
    q.setBlock(0, 0, 8);
    std::vector<unsigned char> qi(112);
    ASSERT_EQ(q.image(qi.data(), 112), 112);
    EXPECT_FALSE(m.set(qi.data(), 112));
    XdmQueryOliCosMap_t qb;
    ASSERT_TRUE(qb.set(qi.data(), 112));
    EXPECT_EQ(qb.m_blockSize, 8);

    XDM::XdmScript s;
    s.setParameterValue("cosName", "gold");
    s.setParameterValue("oli", "27");
    s.get(m);
    EXPECT_STREQ(m.m_cosName, "gold");
    EXPECT_EQ(m.m_oli, 27);
}
