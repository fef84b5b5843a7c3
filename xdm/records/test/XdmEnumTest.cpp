// Operator ENUM and ENUM server records: layouts, rows (the default flag
// never travels, server names stay), queries over embedded criteria,
// dumps with references, and the fillers.
#include "XdmEnum.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmOperatorEnumId_t) == 32);
static_assert(sizeof(XdmOperatorEnum_t) == 240);
static_assert(sizeof(XdmModifyOperatorEnum_t) == 312);
// A query is a 104-byte head followed by the record it searches by: 104 + 240 = 344, and likewise
// 104 + 680 = 784. Growing an embedded record therefore changes the query's image length as well.
static_assert(sizeof(XdmQueryOperatorEnum_t) == 344 && XdmQueryOperatorEnum_t::IMAGE_SIZE == 344);
static_assert(sizeof(XdmOperatorEnumRef_t) == 24 && XdmOperatorEnumRef_t::IMAGE_SIZE == 24);
static_assert(sizeof(XdmEnumServerId_t) == 88);
static_assert(sizeof(XdmEnumServer_t) == 680);
static_assert(sizeof(XdmQueryEnumServer_t) == 784 && XdmQueryEnumServer_t::IMAGE_SIZE == 784);
static_assert(sizeof(XdmEnumServerRef_t) == 16);

TEST(XdmEnum, Offsets)
{
    XdmModifyOperatorEnum_t m;
    // The modify record adds its fields behind the plain one: m_updateFlags starts at 240, exactly
    // the size of XdmOperatorEnum_t.
    xdmtest::expectOffsets(m, {{&m.m_id, 12}, {m.m_name, 16}, {m.m_tier0Zone, 32}, {m.m_serverName, 164},
                               {&m.m_serverId, 232}, {&m.m_default, 236}, {&m.m_updateFlags, 240}, {m.m_newName, 244}});
    XdmQueryOperatorEnum_t q;
    xdmtest::expectOffsets(q, {{&q.m_criteria, 104}, {&q.m_criteria.m_context, 112}, {&q.m_criteria.m_id, 116}});
    XdmEnumServer_t s;
    xdmtest::expectOffsets(s, {{&s.m_id, 12}, {s.m_name, 16}, {s.m_primary, 84}, {s.m_secondary, 344},
                               {&s.m_cacheSize, 604}, {s.m_newName, 606}});
    XdmQueryEnumServer_t qs;
    xdmtest::expectOffsets(qs, {{&qs.m_criteria, 104}});
}

TEST(XdmEnum, RowsAndTheDefaultFlag)
{
    // Row layout by offset: id 0, name 4, zone 20, server id 152, flag 156. Both texts fill their
    // columns of 16 and 132 bytes with no terminator, so the record has to cut them to 15 and 131
    // characters to end its own.
    std::vector<char> row(160, 0);
    const int32_t id = 7, server = 3, flag = 1;
    std::memcpy(row.data(), &id, 4);
    std::memcpy(row.data() + 4, "an-operator-enum-name", 16);
    std::memset(row.data() + 20, 'z', 132);
    std::memcpy(row.data() + 152, &server, 4);
    std::memcpy(row.data() + 156, &flag, 4);
    XdmOperatorEnum_t e;
    // The row brings only the server's id, so a name already in the record must survive loading,
    // and so must the context.
    e.setEnumServer("kept");
    e.m_context = 2;
    ASSERT_TRUE(e.set(row.data()));
    EXPECT_STREQ(e.m_name, "an-operator-enu");
    EXPECT_EQ(std::strlen(e.m_tier0Zone), 131u);
    EXPECT_STREQ(e.m_serverName, "kept");
    EXPECT_EQ(e.getEnumServer(), 3);
    EXPECT_TRUE(e.m_default);
    EXPECT_EQ(e.m_context, 2);
    XdmOperatorEnum_t copy;
    copy.set(e);
    // The row set the flag to true, but neither a record copy nor an image passes it on, although
    // the member has its place at offset 236.
    EXPECT_FALSE(copy.m_default);
    XdmOperatorEnum_t back;
    ASSERT_TRUE(back.set(imageOf(e).data(), 240));
    EXPECT_FALSE(back.m_default);
    EXPECT_STREQ(back.m_serverName, "kept");

    std::vector<char> serverRow(596, 0);
    const int32_t cache = 70000;
    std::memcpy(serverRow.data(), &id, 4);
    std::memcpy(serverRow.data() + 4, "dns", 3);
    std::memcpy(serverRow.data() + 72, "192.0.2.1", 9);
    std::memcpy(serverRow.data() + 332, "192.0.2.2", 9);
    std::memcpy(serverRow.data() + 592, &cache, 4);
    XdmEnumServer_t s;
    s.set(0, nullptr, nullptr, nullptr, 0, "renamed", 1);
    ASSERT_TRUE(s.set(serverRow.data()));
    // The cache size is held in 16 bits, so 70000 wraps to 70000 - 65536 = 4464 without the load
    // failing.
    EXPECT_EQ(s.m_cacheSize, 4464);
    EXPECT_STREQ(s.m_secondary, "192.0.2.2");
    EXPECT_STREQ(s.m_newName, "renamed");
    EXPECT_FALSE(s.set(static_cast<const char*>(nullptr)));
    // An underscore alone is turned into an empty name, while dns passes unchanged. Only the first
    // pair spells out std::pair, which is enough to fix the element type for the rest.
    for (auto [name, after] : {std::pair{"_", ""}, {"dns", "dns"}})
    {
        xdmCopyText(s.m_name, name);
        s.guiConvert();
        EXPECT_STREQ(s.m_name, after);
    }
}

TEST(XdmEnum, QueriesAcceptOnlyTheirOwnLength)
{
    XdmOperatorEnum_t criteria;
    criteria.set(7, "op", "e164.arpa", "dns", 3, 5);
    XdmQueryOperatorEnum_t q;
    q.set(1, "f", 2, 1, 0, 1, 30, criteria, 6);
    std::vector<unsigned char> b = imageOf(q);
    XdmQueryOperatorEnum_t back;
    XdmQueryEnumServer_t other;
    EXPECT_FALSE(other.set(b.data(), 344));
    // 240 is the length of the criteria record alone, and it is refused as well, so such an image
    // cannot be taken for a query.
    EXPECT_FALSE(back.set(b.data(), 240));
    ASSERT_TRUE(back.set(b.data(), 344));
    EXPECT_EQ(back.m_criteria.m_context, 5);
    EXPECT_EQ(back.m_context, 6);
    EXPECT_EQ(back.m_blockSize, 30);
    EXPECT_STREQ(back.m_criteria.m_tier0Zone, "e164.arpa");
    XdmEnumServer_t server;
    EXPECT_FALSE(server.set(b.data(), 344));
    XdmQueryEnumServer_t qs;
    ASSERT_TRUE(qs.set(imageOf(other).data(), 784));

    XdmModifyOperatorEnum_t m;
    EXPECT_FALSE(m.setNewName(nullptr));
    EXPECT_TRUE(m.setNewName("renamed"));
    // Null for the new name means keep what is there, so the name set on the line before survives;
    // setNewName itself refuses null.
    m.set(1, "op", "zone", "dns", nullptr, 2, 4, 3);
    EXPECT_STREQ(m.getNewName(), "renamed");
    XdmModifyOperatorEnum_t mb;
    ASSERT_TRUE(mb.set(imageOf(m).data(), 312));
    EXPECT_EQ(mb.m_updateFlags, 4);
}

TEST(XdmEnum, Dumps)
{
    XdmOperatorEnum_t e;
    e.set(7, "op", "e164.arpa", "dns", 3, 0);
    XdmOperatorEnumRef_t r;
    r.set(4, 0);
    EXPECT_EQ(dumpOf(e, &r), "\t<OpEnum\n\t\topEnumId=\"7\" opEnumName=\"op\" tier0Zone=\"e164.arpa\" "
                             "opEnumSvrName=\"dns\" opEnumSvrId=\"3\" >\n\t\t<OpEnumRef\n\t\t\troutes=\"4\" bigcf=\"0\" "
                             ">\n\t\t</OpEnumRef>\n\t</OpEnum>\n");
    XdmEnumServer_t s;
    s.set(3, "dns", "192.0.2.1", "192.0.2.2", 100, "hidden", 0);
    // The cast gives the null pointer a type, so the call knows which reference record is meant;
    // null then leaves the reference block out. The exact compare also proves that the new name is
    // not dumped.
    EXPECT_EQ(dumpOf(s, static_cast<const XdmEnumServerRef_t*>(nullptr)),
              "\t<EnumServer\n\t\tEnumServerId=\"3\" EnumServerName=\"dns\" primaryIp=\"192.0.2.1\" "
              "secondaryIp=\"192.0.2.2\" cacheSize=\"100\" >\n\t</EnumServer>\n");
    XdmEnumServerRef_t sr;
    sr.set(2);
    EXPECT_NE(dumpOf(s, &sr).find("\t\t<EnumServerRef\n\t\t\toperatorEnums=\"2\" >\n\t\t</EnumServerRef>\n"),
              std::string::npos);
    EXPECT_FALSE(e.XdmOperatorEnumId_t::write(nullptr));
}

TEST(XdmEnum, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"id", "7"}, {"name", "op"}, {"tier0ZoneName", "e164.arpa"}, {"cacheSize", "70000"},
                        {"updateFlags", "3"}, {"newName", "n"}, {"blockSize", "9"}, {"context", "5"}})
        s.setParameterValue(n, v);
    XdmQueryOperatorEnum_t q;
    ASSERT_TRUE(s.get(q));
    // One context parameter feeds both the query and its embedded criteria, whereas set can give
    // the two different values.
    EXPECT_EQ(q.m_context, 5);
    EXPECT_EQ(q.m_criteria.m_context, 5);
    EXPECT_EQ(q.m_criteria.m_id, 7);
    EXPECT_EQ(q.m_blockSize, 9);
    XdmQueryEnumServer_t qs;
    ASSERT_TRUE(s.get(qs));
    EXPECT_EQ(qs.m_criteria.m_cacheSize, 4464);
    XdmModifyOperatorEnum_t m;
    XdmOperatorEnumId_t k;
    XdmEnumServerId_t sk;
    XdmEnumServer_t sv;
    XdmOperatorEnum_t e;
    ASSERT_TRUE(s.get(m) && s.get(k) && s.get(sk) && s.get(sv) && s.get(e));
    EXPECT_EQ(m.m_updateFlags, 3);
    EXPECT_STREQ(m.m_newName, "n");
    EXPECT_STREQ(k.m_name, "op");
    EXPECT_EQ(sk.m_id, 7);
    EXPECT_STREQ(sv.m_newName, "n");
    EXPECT_STREQ(e.m_tier0Zone, "e164.arpa");
}
