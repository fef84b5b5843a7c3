// ENUM servers provisioned by commands over a node database: the limit of
// seven, the address rules, references from operator ENUMs, queries, and
// the reply and operator-log report when the ENUM look-up process cannot be
// told (no "dlp" runs in these tests). Leaves out what "dlp" does with the
// images.
#include "OpLog.h"
#include "VytTypes.h"
#include "XdmEnum.h"
#include "XdmEnumServerModel.h"
#include "XdmRoutingFixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace routingtest;

namespace enumservertest
{
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }

class XdmEnumServerModelTest : public cRoutingTest
{
protected:
    static XdmEnumServer_t server(const char* name, const char* primary, const char* secondary, int16_t cache = 5,
                                  int32_t id = 0)
    {
        XdmEnumServer_t s;
        s.m_id = id;
        std::snprintf(s.m_name, sizeof s.m_name, "%s", name);
        std::snprintf(s.m_primary, sizeof s.m_primary, "%s", primary);
        std::snprintf(s.m_secondary, sizeof s.m_secondary, "%s", secondary);
        s.m_cacheSize = cache;
        return s;
    }
    XdmCatalogEnum create(const XdmEnumServer_t& s) { return run<XDM::XdmEnumServer>(XDM_COMMAND_CREATE, imageOf(s)); }
    int32_t servers() { return count("select count(*) from ENUM_SERVER_T"); }
    // The catalogue text of a command's success, as the reply carries it.
    static std::string success(int catalog, const std::string& identification)
    {
        char text[512];
        std::snprintf(text, sizeof text, XDM::XdmCatalogList[catalog], "ENUM server", identification.c_str());
        return text;
    }
    static std::string operatorLog()
    {
        const std::string path = OpLogFilePath();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
DAL_ON_BOTH_ENGINES(XdmEnumServerModelTest);

TEST_P(XdmEnumServerModelTest, CreateRulesAndLimit)
{
    const std::size_t logBefore = operatorLog().size();
    ASSERT_EQ(create(server("enum1", "10.0.0.1", "10.0.0.2")), XDM_CAT_SUCCESS) << m_reply;
    // The row is kept although no look-up process could be told: the reply
    // is the success text alone, and the operator log names the platform's
    // error of the failed send.
    const int sendError = ___VytErrno;
    const int32_t id = count("select ENUM_SERVER_INDEX from ENUM_SERVER_T where ENUM_SERVER_NAME = 'enum1'");
    const std::string identification = "enum1(" + std::to_string(id) + ")";
    EXPECT_EQ(m_reply, success(1038, identification));
    EXPECT_NE(sendError, 0);
    const std::string logged = operatorLog().substr(logBefore);
    const std::string report = "Create ENUM server " + identification +
                               " : DLP process could not be notified. VytError: " + std::to_string(sendError);
    EXPECT_NE(logged.find("fac=27 sev=1 evt=0x35000A " + report + "\n"), std::string::npos) << logged;
    struct sCase
    {
        const char* m_what;
        XdmEnumServer_t m_record;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"same name", server("enum1", "10.0.0.9", ""), cat(996)},
        {"primary equals secondary", server("enum2", "10.0.0.5", "10.0.0.5"), cat(1005)},
        {"primary is another's secondary", server("enum2", "10.0.0.2", ""), cat(1005)},
        {"secondary is another's primary", server("enum2", "10.0.0.7", "10.0.0.1"), cat(1005)},
        {"cache 11", server("enum2", "10.0.0.7", "", 11), cat(1002)},
        {"32-character name", server("abcdefghijabcdefghijabcdefghij12", "10.0.0.7", ""), cat(1070)},
        {"empty name", server("", "10.0.0.7", ""), cat(1070)},
        {"no primary", server("enum2", "", ""), cat(1003)},
        {"primary 0.0.0.0", server("enum2", "0.0.0.0", ""), cat(1003)},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(create(c.m_record), c.m_result) << c.m_what;
    EXPECT_EQ(servers(), 1);
    // Without a secondary (empty or 0.0.0.0) only the primary is searched.
    ASSERT_EQ(create(server("enum2", "10.0.0.3", "0.0.0.0")), XDM_CAT_SUCCESS) << m_reply;
    for (int i = 3; i <= 7; ++i)
    {
        const std::string name = "enum" + std::to_string(i);
        const std::string address = "10.0.1." + std::to_string(i);
        ASSERT_EQ(create(server(name.c_str(), address.c_str(), "")), XDM_CAT_SUCCESS) << name << m_reply;
    }
    EXPECT_EQ(create(server("enum8", "10.0.2.8", "")), cat(1006));
    EXPECT_EQ(servers(), 7);
}

TEST_P(XdmEnumServerModelTest, ModifyRemoveAndQueries)
{
    ASSERT_EQ(create(server("enum1", "10.0.0.1", "10.0.0.2")), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(create(server("enum2", "10.0.0.3", "")), XDM_CAT_SUCCESS) << m_reply;
    const int32_t first = count("select ENUM_SERVER_INDEX from ENUM_SERVER_T where ENUM_SERVER_NAME = 'enum1'");
    // By id with no name: the name and the kept ("_", -1) values stay.
    XdmEnumServer_t cache = server("", "_", "_", 9, first);
    ASSERT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_MODIFY, imageOf(cache)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from ENUM_SERVER_T where ENUM_SERVER_NAME = 'enum1' and ENUM_SERVER_CACHE_SIZE = 9"
                    " and ENUM_SERVER_PRIM_IP = '10.0.0.1' and ENUM_SERVER_SEC_IP = '10.0.0.2'"),
              1);
    // A secondary equal to its own primary; an address of another server.
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_MODIFY, imageOf(server("enum1", "_", "10.0.0.1", -1))), cat(1005));
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_MODIFY, imageOf(server("enum1", "10.0.0.3", "_", -1))), cat(1005));
    // A rename to a name that exists, its own included.
    XdmEnumServer_t rename = server("enum1", "_", "_", -1);
    std::strcpy(rename.m_newName, "enum2");
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_MODIFY, imageOf(rename)), cat(43));
    std::strcpy(rename.m_newName, "enum1");
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_MODIFY, imageOf(rename)), cat(43));

    // Queries: type 3 the first server only; type 2 downwards.
    auto query = [&](int16_t type, int16_t direction, int32_t id, std::string& names) {
        XdmQueryEnumServer_t q;
        q.m_queryType = type;
        q.m_sortDirection = direction;
        q.m_criteria.m_id = id;
        XDM::XdmEnumServer model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        names.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            names += std::string(static_cast<XdmEnumServer_t*>(b)->m_name) + " ";
        return r;
    };
    std::string names;
    EXPECT_EQ(query(3, 0, 0, names), XDM_CAT_SUCCESS);
    EXPECT_EQ(names, "enum1 ");
    const int32_t second = count("select ENUM_SERVER_INDEX from ENUM_SERVER_T where ENUM_SERVER_NAME = 'enum2'");
    EXPECT_EQ(query(2, 1, second, names), XDM_CAT_SUCCESS);
    EXPECT_EQ(names, "enum1 ");
    EXPECT_EQ(query(0, 0, 0, names), XDM_CAT_SUCCESS);
    EXPECT_EQ(names, "enum1 enum2 ");

    // The count by name: whole, or a pattern in which '_' is a plain character.
    auto counted = [&](const char* name) {
        XdmCount_t c;
        std::snprintf(c.m_restrictionName, sizeof c.m_restrictionName, "%s", name);
        XDM::XdmEnumServer model;
        const std::vector<unsigned char> image = imageOf(c);
        int32_t n = -1;
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
        return n;
    };
    EXPECT_EQ(counted("enum2"), 1);
    EXPECT_EQ(counted("enum%"), 2);
    EXPECT_EQ(counted("enu_%"), 0);

    // An operator ENUM keeps its server.
    sql("insert into OPERATOR_ENUM_T(OPERATOR_ENUM_INDEX, OPERATOR_ENUM_NAME, ENUM_SERVER_INDEX) values(1, 'op', " +
        std::to_string(first) + ")");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmEnumServerId_t key;
    std::strcpy(key.m_name, "enum1");
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_REMOVE, imageOf(key)), cat(1057));
    EXPECT_EQ(servers(), 2);
    sql("delete from OPERATOR_ENUM_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_REMOVE, imageOf(key)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(m_reply, success(1040, "enum1(" + std::to_string(first) + ")"));
    EXPECT_EQ(servers(), 1);
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_REMOVE, imageOf(key)), cat(989));
    XdmEnumServerId_t none;
    EXPECT_EQ(run<XDM::XdmEnumServer>(XDM_COMMAND_REMOVE, imageOf(none)), cat(991));
}
} // namespace enumservertest
