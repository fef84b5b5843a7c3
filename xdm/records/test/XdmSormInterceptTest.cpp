// SORM intercept records: range and null checks of the setters, the
// composite set stopping at the first refusal, the unchecked row, the bare
// attribute dump, the cleared query and the script fillers.
#include "XdmScript.h"
#include "XdmSormIntercept.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static_assert(sizeof(XdmSormInterceptId_t) == 88);
static_assert(sizeof(XdmSormIntercept_t) == 272);
static_assert(sizeof(XdmQuerySormIntercept_t) == 376);

TEST(XdmSormIntercept, SettersAndTheCompositeSet)
{
    XdmSormIntercept_t e;
    EXPECT_TRUE(e.setNatureOfAddress(-3));
    EXPECT_TRUE(e.setNatureOfAddress(30));
    EXPECT_FALSE(e.setNatureOfAddress(-4));
    EXPECT_FALSE(e.setNatureOfAddress(31));
    EXPECT_EQ(e.getNatureOfAddress(), 30);
    EXPECT_TRUE(e.setSormCaseId(std::string(40, 'c').c_str()));
    EXPECT_EQ(std::strlen(e.getSormCaseId()), 27U);

    XdmSormIntercept_t ok;
    EXPECT_TRUE(ok.set(1, "case", 2, 4, "5551234", 3, nullptr, "10.0.0.1:9000", 0));
    XdmSormIntercept_t refused;
    EXPECT_FALSE(refused.set(1, "case", 2, 4, "5551234", 1, nullptr, "10.0.0.1:9000", 0));
    EXPECT_EQ(refused.getNumberPlanId(), 2);
    EXPECT_EQ(refused.getNatureOfAddress(), 4);
    EXPECT_STREQ(refused.getSormDigits(), "5551234");
    EXPECT_EQ(refused.getSormCategory(), 1);
    EXPECT_EQ(refused.getSormId(), 0);
}

TEST(XdmSormIntercept, RowDumpAndQuery)
{
    std::vector<char> row(220, 0);
    const int32_t id = 7, noa = 99, category = 2;
    std::memcpy(row.data(), &id, 4);
    std::memcpy(row.data() + 4, "LI-1", 4);
    std::memcpy(row.data() + 36, &noa, 4);
    std::memcpy(row.data() + 40, "5550000", 7);
    std::memcpy(row.data() + 72, &category, 4);
    std::memcpy(row.data() + 76, "cdc", 3);
    std::memcpy(row.data() + 148, "ccc", 3);
    XdmSormIntercept_t e;
    ASSERT_TRUE(e.set(row.data()));
    EXPECT_EQ(e.getNatureOfAddress(), 99);
    EXPECT_STREQ(e.getSormCDCAddress(), "cdc");
    EXPECT_STREQ(e.getSormCCCAddress(), "ccc");

    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_TRUE(e.write(f));
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "id=\"7\" caseId=\"LI-1\" digits=\"5550000\" noa=\"99\" npi=\"0\" cat=\"2\" "
                                       "ccc=\"ccc\" cdc=\"cdc\" ");
    std::free(text);

    XdmQuerySormIntercept_t q;
    EXPECT_EQ(q.m_queryType, -1);
    EXPECT_EQ(q.m_entry.getSormCategory(), -1);
    q.set(1, "f", 0, 0, 0, 0, 9, e, 3);
    std::vector<unsigned char> image(376);
    ASSERT_EQ(q.image(image.data(), 376), 376);
    XdmQuerySormIntercept_t back;
    EXPECT_FALSE(back.set(image.data(), 375));
    ASSERT_TRUE(back.set(image.data(), 376));
    EXPECT_EQ(back.m_blockSize, 9);
    EXPECT_EQ(back.m_entry.getSormId(), 7);

    XDM::XdmScript s;
    s.setParameterValue("sormCaseId", std::string(40, 'x').c_str());
    s.setParameterValue("natureOfAddress", "77");
    XdmSormIntercept_t scripted;
    s.get(scripted);
    EXPECT_EQ(std::strlen(scripted.m_caseId), 40U);  // the filler writes the field directly
    EXPECT_EQ(scripted.m_natureOfAddress, 77);
}
