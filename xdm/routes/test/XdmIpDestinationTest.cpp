// The IP destination model's queries and counts over a node database:
// services only of service destinations, the ids left out of a plain query,
// "next" queries that step over a gap in the set of services and end, and
// the per-service count.
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDbTestFixture.h"
#include "XdmDestination.h"
#include "XdmIpDestinationModel.h"
#include "XdmTracing.h"
#include "SvcUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Record codes: translation type + 2.
constexpr int16_t kMgmtGateway = 3;
constexpr int16_t kMgmtService = 7;

class XdmIpDestinationTest : public XdmDbTest
{
protected:
    void SetUp() override
    {
        XdmDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        for (const char* row : {"('gwA', 10, 1, 0)", "('gwB', 11, 1, 0)", "('hidden', 48, 1, 0)",
                                "('dn', 20, 5, 1)", "('tone', 21, 5, 4)", "('prefix', 22, 5, 2)"})
            ASSERT_GE(m_server.executeBound(m_platform,
                                            (std::string("insert into E164_IP_DEST_T(DEST_NAME, DEST_ID, DEST_TYPE,"
                                                         " DEST_SERVICE) values") +
                                             row)
                                                .c_str(),
                                            "", {}),
                      0);
        ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    }
    // The ids a query answers with, or "rc<n>".
    std::string query(int16_t queryType, int32_t id, int16_t type, int16_t services, const char* name = "")
    {
        XdmQueryDestination_t q;
        q.set(queryType, id, name, type, services, 0);
        std::vector<unsigned char> image(XdmQueryDestination_t::IMAGE_SIZE);
        q.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmIpDestination model;
        const XdmCatalogEnum r = model.processCommand(m_platform, m_server, nullptr, m_configuration, 0, image.data(),
                                                      static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY);
        if (r != XDM_CAT_SUCCESS)
            return "rc" + std::to_string(r);
        std::string out;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            out += (out.empty() ? "" : ",") + std::to_string(static_cast<XdmDestination_t*>(b)->m_id);
        return out;
    }
    XDM::XdmConfiguration m_configuration;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmIpDestinationTest);

TEST_P(XdmIpDestinationTest, QueriesAndNextQueries)
{
    // Services belong to service destinations only.
    EXPECT_EQ(query(0, 0, kMgmtGateway, 1), "rc407");
    // A plain query never answers 48 (nor 111).
    EXPECT_EQ(query(0, 0, kMgmtGateway, -2), "10,11");
    EXPECT_EQ(query(0, 0, kMgmtService, 1 | 4), "20,21");
    // After the last DN service destination the first tone one follows:
    // the set's gap (no prefix service) is stepped over.
    EXPECT_EQ(query(2, 20, kMgmtService, 1 | 4), "21");
    // After the last tone destination no service above it: the walk ends.
    EXPECT_EQ(query(2, 21, kMgmtService, 1 | 4), "");
    // After the last gateway a destination of a higher type follows.
    EXPECT_EQ(query(2, 48, kMgmtGateway, -2), "20");
    // A first or a single query answers one destination; a name with a
    // percent sign is a pattern.
    EXPECT_EQ(query(3, 0, kMgmtGateway, -2), "10");
    EXPECT_EQ(query(3, 0, kMgmtService, 1 | 2 | 4), "20");
    EXPECT_EQ(query(1, 0, kMgmtGateway, -2, "gw%"), "10");
    EXPECT_EQ(query(1, 0, kMgmtGateway, -2, "gwB"), "11");
    EXPECT_EQ(query(0, 0, kMgmtGateway, -2, "gw%"), "10,11");
    EXPECT_EQ(query(0, 0, kMgmtGateway, -2, "gw_"), "");
}

TEST_P(XdmIpDestinationTest, PerServiceCount)
{
    XDM::XdmIpDestination model;
    XdmCount_t c;
    c.m_objectType = 1;  // no type
    c.m_altValue[1] = 3;
    std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
    c.image(image.data(), static_cast<int>(image.size()));
    int32_t count = -1;
    ASSERT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.countList(m_platform, m_server, count), XDM_CAT_SUCCESS);
    EXPECT_EQ(count, 1);  // DN service
    XdmCount_t reply;
    model.countUpdate(m_platform, reply);
    EXPECT_EQ(reply.m_altValue[0], 1);
    for (int expected : {1, 1})  // prefix, tone
    {
        XdmCount_t next = reply;
        next.m_altValue[1] = 2;
        next.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmIpDestination step;
        ASSERT_EQ(step.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        ASSERT_EQ(step.countList(m_platform, m_server, count), XDM_CAT_SUCCESS);
        EXPECT_EQ(count, expected);
        step.countUpdate(m_platform, reply);
    }
    XdmCount_t last = reply;
    last.m_altValue[1] = 2;
    last.image(image.data(), static_cast<int>(image.size()));
    XDM::XdmIpDestination end;
    ASSERT_EQ(end.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(end.countList(m_platform, m_server, count), XDM_CAT_NOT_FOUND);
}

TEST_P(XdmIpDestinationTest, TheServiceOfADestinationNamedByItsServiceName)
{
    // The row carries the platform's name of service 84; a DN code or a
    // prefix access code may name it by the service's own name.
    const std::string stored = SERVICE_ID_TEXT[84];
    ASSERT_NE(stored, "Voice Mail");
    ASSERT_GE(m_server.executeBound(m_platform,
                                    ("insert into E164_IP_DEST_T(DEST_NAME, DEST_ID, DEST_TYPE, DEST_SERVICE) values('" +
                                     stored + "', 92, 5, 8)")
                                        .c_str(),
                                    "", {}),
              0);
    struct sCase
    {
        int32_t m_id;
        const char* m_name;
        int16_t m_service;
        std::string m_nameAfter;
    };
    const sCase cases[] = {
        {0, "Voice Mail", 8, stored},
        {92, "Voice Mail", 8, stored},
        {0, stored.c_str(), 8, stored},
        {92, "", 8, ""},
        {0, "tone", 4, "tone"},
        {0, "voice mail", 0, "voice mail"},  // not a service name: no such row
        {21, "Voice Mail", 0, stored},       // the id and the name do not belong together
    };
    for (const sCase& c : cases)
    {
        AucString name(68);
        name = c.m_name;
        EXPECT_EQ(XDM::XdmIpDestination::retrieveService(m_platform, m_server, c.m_id, name), c.m_service)
            << c.m_id << "/" << c.m_name;
        EXPECT_EQ(std::string(-name), c.m_nameAfter) << c.m_id << "/" << c.m_name;
    }
}

TEST_P(XdmIpDestinationTest, AQueryTracesWhatItWasAsked)
{
    XdmQueryDestination_t q;
    q.set(3, 20, "dn", kMgmtService, 1, 0);
    std::vector<unsigned char> image(XdmQueryDestination_t::IMAGE_SIZE);
    q.image(image.data(), static_cast<int>(image.size()));
    XDM::XdmIpDestination model;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum parsed = model.parseQuery(image.data(), static_cast<int32_t>(image.size()));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(parsed, XDM_CAT_SUCCESS);
    EXPECT_NE(traced.find("XdmIpDestination::parseQuery:"), std::string::npos) << traced;
    EXPECT_NE(traced.find("> queryType=3, id=20, name=dn, type=5, service=1"), std::string::npos) << traced;
}

TEST_P(XdmIpDestinationTest, AQueryRefusedForItsServicesRepliesWithTheRefusal)
{
    struct sCase
    {
        int16_t m_queryType;
        int32_t m_id;
        int16_t m_type;
        int16_t m_services;
        const char* m_reply;
    };
    const sCase cases[] = {
        {0, 0, kMgmtGateway, 1, "No records found"},   // services of a gateway
        {2, 0, kMgmtService, 16, "No records found"},  // a next query without a first service
        // its own refusal, naming the service set and the destination: the stored service is outside
        {2, 22, kMgmtService, 1, "Service 1 not allowed for destination 22"},
    };
    for (const sCase& c : cases)
    {
        XdmQueryDestination_t q;
        q.set(c.m_queryType, c.m_id, "", c.m_type, c.m_services, 0);
        std::vector<unsigned char> image(XdmQueryDestination_t::IMAGE_SIZE);
        q.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmIpDestination model;
        EXPECT_EQ(model.processCommand(m_platform, m_server, nullptr, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  static_cast<XdmCatalogEnum>(407))
            << c.m_reply;
        EXPECT_STREQ(model.getReply(), c.m_reply);
        EXPECT_EQ(model.sizeQuery(), 0);
    }
}

// A new model carries its file tag; a query puts its own output file name
// (none here) in its place, so the records it answers are converted.
TEST_P(XdmIpDestinationTest, TheModelCarriesItsFileTagUntilAQueryNamesItsFile)
{
    XDM::XdmIpDestination model;
    EXPECT_EQ(model.lengthFile(), static_cast<int32_t>(std::strlen("IpDestFile")));
    XdmQueryDestination_t q;
    q.set(0, 0, "", kMgmtGateway, -2, 0);
    std::vector<unsigned char> image(XdmQueryDestination_t::IMAGE_SIZE);
    q.image(image.data(), static_cast<int>(image.size()));
    ASSERT_EQ(model.processCommand(m_platform, m_server, nullptr, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(model.lengthFile(), 0);
}

// A list query answers the command's page of the rows in their order; the
// single, first and next queries read one row whatever the page.
TEST_P(XdmIpDestinationTest, AListQueryAnswersTheCommandsPage)
{
    struct sCase
    {
        int16_t m_queryType;
        int32_t m_id;
        int16_t m_type;
        int16_t m_services;
        int32_t m_start;
        int32_t m_size;
        const char* m_ids;
    };
    const sCase cases[] = {
        {0, 0, kMgmtGateway, -2, 0, 1, "10"},
        {0, 0, kMgmtGateway, -2, 1, 1, "11"},
        {0, 0, kMgmtGateway, -2, 2, 1, ""},
        {0, 0, kMgmtGateway, -2, 0, 5, "10,11"},
        {0, 0, kMgmtService, 1 | 2 | 4, 1, 2, "22,21"},  // service order: DN, prefix, tone
        {3, 0, kMgmtService, 1 | 2 | 4, 1, 2, "20"},
        {2, 20, kMgmtService, 1 | 2 | 4, 2, 2, "22"},
    };
    for (const sCase& c : cases)
    {
        XdmQueryDestination_t q;
        q.set(c.m_queryType, c.m_id, "", c.m_type, c.m_services, 0);
        ASSERT_TRUE(q.setBlock(c.m_start, 0, c.m_size));
        std::vector<unsigned char> image(XdmQueryDestination_t::IMAGE_SIZE);
        q.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmIpDestination model;
        ASSERT_EQ(model.processCommand(m_platform, m_server, nullptr, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS)
            << c.m_queryType << "/" << c.m_start << "/" << c.m_size;
        std::string ids;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            ids += (ids.empty() ? "" : ",") + std::to_string(static_cast<XdmDestination_t*>(b)->m_id);
        EXPECT_EQ(ids, c.m_ids) << c.m_queryType << "/" << c.m_start << "/" << c.m_size;
    }
}

// A count that ends with 1026 (the per-service walk past its end, or a
// count that cannot be taken) still replies with the count text, count 0.
TEST_P(XdmIpDestinationTest, ACountThatEndsWith1026RepliesWithTheCount)
{
    auto count = [&](int16_t queryType, int32_t service, int32_t& n) {
        XdmCount_t c;
        c.m_objectType = kMgmtService;
        c.m_altValue[0] = service;
        c.m_altValue[1] = queryType;
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        c.image(image.data(), static_cast<int>(image.size()));
        XDM::XdmIpDestination model;
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        n = -1;
        const XdmCatalogEnum r = model.countList(m_platform, m_server, n);
        return std::make_pair(r, std::string(model.getReply()));
    };
    int32_t n = -1;
    // After the tone service the walk ends.
    EXPECT_EQ(count(2, 4, n), std::make_pair(XDM_CAT_NOT_FOUND, std::string("0 IP destination found")));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(count(3, 0, n), std::make_pair(XDM_CAT_SUCCESS, std::string("1 IP destination found")));
    EXPECT_EQ(n, 1);
    // A count that cannot be taken.
    ASSERT_GE(m_server.executeBound(m_platform, "drop table E164_IP_DEST_T", "", {}), 0);
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(count(0, 1, n), std::make_pair(XDM_CAT_NOT_FOUND, std::string("0 IP destination found")));
    EXPECT_EQ(n, 0);
}
