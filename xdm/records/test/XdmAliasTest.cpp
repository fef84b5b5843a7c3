// Alias records: context always 0, empty values, the translation-row rule,
// bounded conversions, the dump, images of the ten embedded aliases, and
// the script lists that are taken or ignored.
#include "XdmAlias.h"
#include "XdmScript.h"
#include "XlaAliasEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

static_assert(sizeof(XdmAlias_t) == 248);
static_assert(sizeof(XdmCreateAlias_t) == 2520);
static_assert(sizeof(XdmRemoveAlias_t) == 2520);
static_assert(sizeof(XdmQueryAlias_t) == 416);
static_assert(sizeof(XdmAliasRef_t) == 16);

TEST(XdmAlias, ContextZeroEmptyValuesAndTheTranslationRow)
{
    XdmAlias_t a;
    a.m_context = 5;
    XdmAlias_t b;
    ASSERT_TRUE(b.set(a));
    EXPECT_EQ(b.m_context, 0);
    EXPECT_EQ(b.m_aliasType, -2);
    XdmQueryAlias_t q;
    EXPECT_EQ(q.m_aliasType, -2);
    EXPECT_EQ(q.m_nodeAccountAuth, -1);
    EXPECT_EQ(q.m_queryType, -1);

    XLA::AliasEntry e;
    e.m_aliasId = 4;
    std::string(131, 'a').copy(e.m_aliasName, 131);
    e.m_aliasType = 20;
    e.m_endpointId = 88;
    e.m_registration = 1;
    e.m_customerId = 6;
    XdmAlias_t fresh;
    fresh.set(0, "node", 0, "", 0, 0, "cust", 0);
    ASSERT_TRUE(fresh.set(&e));
    EXPECT_EQ(fresh.m_registration, 1);
    EXPECT_EQ(fresh.m_customerId, 6);
    EXPECT_EQ(fresh.m_nodeId, 88);
    EXPECT_STREQ(fresh.m_nodeName, "");
    EXPECT_STREQ(fresh.m_customerName, "");
    EXPECT_EQ(std::string(fresh.m_aliasName), std::string(131, 'a'));
    XdmAlias_t three;
    three.m_registration = 3;
    ASSERT_TRUE(three.set(&e));
    EXPECT_EQ(three.m_registration, 0);
    EXPECT_EQ(three.m_customerId, 0);
    EXPECT_FALSE(three.set(static_cast<const XLA::AliasEntry*>(nullptr)));
}

TEST(XdmAlias, ImagesCarryTheTenAliasesAndCountsAreBounded)
{
    XdmCreateAlias_t c;
    XdmAlias_t list[XDM_MAX_ALIASES];
    for (int i = 0; i < XDM_MAX_ALIASES; ++i)
        list[i].set(7, "ep", i, ("20" + std::to_string(i)).c_str(), 20, 0, nullptr, 0);
    c.set(7, "ep", 3, list, 9);
    std::vector<unsigned char> image(2520);
    ASSERT_EQ(c.image(image.data(), 2520), 2520);
    XdmCreateAlias_t back;
    ASSERT_TRUE(back.set(image.data(), 2520));
    EXPECT_EQ(back.m_aliasCount, 3);
    EXPECT_STREQ(back.m_aliases[9].m_aliasName, "209");
    EXPECT_EQ(back.m_context, 9);
    back.m_aliasCount = 32000;  // a hostile count converts the ten and stops
    back.xlaConvert();
    back.m_aliasCount = -1;
    back.guiConvert();

    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_TRUE(list[1].write(f));
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "\t<Alias\n\t\tnId=\"7\" nName=\"ep\" \n\t\tid=\"1\" name=\"201\" typ=\"20\" "
                                       "\n\t\tcId=\"0\" cName=\"\" rgn=\"0\" >\n\t</Alias>\n");
    std::free(text);

    XdmAliasRef_t ref;
    ref.m_references = 4;
    ref.m_context = 2;
    std::vector<unsigned char> r(16);
    ASSERT_TRUE(ref.set(r.data(), 16));
    EXPECT_EQ(ref.m_references, 4);
    EXPECT_EQ(ref.m_context, 0);
    EXPECT_FALSE(ref.set(r.data(), 15));
}

TEST(XdmAlias, ScriptListsOfAtMostTen)
{
    XDM::XdmScript s;
    XdmCreateAlias_t c;
    s.setParameterValue("nodeId", "12");
    s.setParameterValue("nodeName", "ep12");
    s.setParameterValue("aliases", "1,2,3,4,5,6,7,8,9,10,11");
    s.get(c);
    EXPECT_EQ(c.m_aliasCount, 0);
    EXPECT_STREQ(c.m_aliases[0].m_aliasName, "");
    s.setParameterValue("aliases", "2001,2002");
    s.setParameterValue("aliasType", "20");
    s.get(c);
    EXPECT_EQ(c.m_aliasCount, 2);
    EXPECT_STREQ(c.m_aliases[1].m_aliasName, "2002");
    EXPECT_EQ(c.m_aliases[1].m_nodeId, 12);
    EXPECT_STREQ(c.m_aliases[1].m_nodeName, "ep12");
    EXPECT_EQ(c.m_aliases[1].m_aliasType, 20);

    XdmQueryAlias_t q;
    s.setParameterValue("nodeNames", "a,b,c,d,e,f,g,h,i,j,k,l");
    s.get(q);
    EXPECT_EQ(q.m_nodeCount, 0);
    s.setParameterValue("nodeNames", "ep-name-of-twenty-ch,b");
    s.get(q);
    EXPECT_EQ(q.m_nodeCount, 2);
    EXPECT_STREQ(q.m_nodeNames[0], "ep-name-of-twen");
}
