// SIP reason records: texts cut, the default flag filled only from a row,
// the images each record accepts, setUnassigned, the dump with its nested
// reference element, and the script fillers.
#include "XdmScript.h"
#include "XdmSipReason.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static_assert(sizeof(XdmSipReason_t) == 168);
static_assert(sizeof(XdmQuerySipReason_t) == 112);
static_assert(sizeof(XdmSipReasonRef_t) == 16);

TEST(XdmSipReason, RowFlagImagesAndUnassigned)
{
    XdmSipReason_t r;
    r.set(5, 1, 17, std::string(170, 'c').c_str(), 486, "Busy Here", 9);
    EXPECT_EQ(std::strlen(r.m_primaryCause), 67U);

    std::vector<char> row(156, 0);
    const int32_t values[] = {12, 0x10001, 34};
    std::memcpy(row.data(), values, sizeof values);
    std::memcpy(row.data() + 12, "no circuit", 10);
    const int32_t sec = 503;
    std::memcpy(row.data() + 80, &sec, 4);
    const int32_t flag = 5;
    std::memcpy(row.data() + 152, &flag, 4);
    XdmSipReason_t fromRow;
    ASSERT_TRUE(fromRow.set(row.data()));
    EXPECT_TRUE(fromRow.m_isDefault);
    EXPECT_EQ(fromRow.m_type, 1);
    EXPECT_STREQ(fromRow.m_primaryCause, "no circuit");
    EXPECT_EQ(fromRow.m_secondaryCauseId, 503);
    XdmSipReason_t copy;
    ASSERT_TRUE(copy.set(fromRow));
    EXPECT_FALSE(copy.m_isDefault);

    std::vector<unsigned char> image(168);
    ASSERT_EQ(fromRow.image(image.data(), 168), 168);
    EXPECT_EQ(image[164], 0);  // the flag never travels
    XdmQuerySipReason_t q;
    EXPECT_FALSE(copy.set(image.data(), 112));
    EXPECT_TRUE(copy.set(image.data(), 168));
    EXPECT_FALSE(q.set(image.data(), 168));
    q.setBlock(1, 2, 3);
    q.set(2, 12, 1, 34, 4);
    std::vector<unsigned char> qi(112);
    ASSERT_EQ(q.image(qi.data(), 112), 112);
    XdmQuerySipReason_t qb;
    ASSERT_TRUE(qb.set(qi.data(), 112));
    EXPECT_EQ(qb.m_blockSize, 3);
    EXPECT_EQ(qb.m_primaryCauseId, 34);

    fromRow.m_context = 9;
    fromRow.setUnassigned();
    EXPECT_EQ(fromRow.m_context, 9);
    EXPECT_TRUE(fromRow.m_isDefault);
    EXPECT_EQ(fromRow.m_reasonId, 0);
    EXPECT_STREQ(fromRow.m_primaryCause, "");
    EXPECT_FALSE(fromRow.set(static_cast<const char*>(nullptr)));
}

TEST(XdmSipReason, DumpWithReference)
{
    XdmSipReason_t r;
    r.set(5, 2, 486, "busy", 0, "", 0);
    XdmSipReasonRef_t ref;
    ref.set(3);
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_TRUE(r.write(f, &ref));
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "\t<Reason\n\t\treasonId=\"5\" reasonType=\"2\" \n\t\tprimCauseId=\"486\" "
                                       "primCause=\"busy\" \n\t\tsecCauseId=\"0\" secCause=\"\" >\n"
                                       "\t\t<ReasonRef\n\t\t\ttrts=\"3\" >\n\t\t</ReasonRef>\n\t</Reason>\n");
    std::free(text);
    EXPECT_FALSE(r.write(nullptr));
}

TEST(XdmSipReason, ScriptFillers)
{
    XDM::XdmScript s;
    s.setParameterValue("sipReasonId", "12");
    s.setParameterValue("primaryCause", "no route");
    s.setParameterValue("id", "7");
    XdmSipReason_t r;
    r.m_secondaryCauseId = 404;
    s.get(r);
    EXPECT_EQ(r.m_reasonId, 12);
    EXPECT_STREQ(r.m_primaryCause, "no route");
    EXPECT_EQ(r.m_secondaryCauseId, 404);
    XdmQuerySipReason_t q;
    s.get(q);
    EXPECT_EQ(q.m_reasonId, 7);
}
