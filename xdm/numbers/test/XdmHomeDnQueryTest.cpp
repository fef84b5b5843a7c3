// Home DN list queries and counts over a node database: by office code and
// range, by full number, the walk to the next DN and on to the next office
// code, the DN filters, the wildcard and range refusals, and the counts by
// filter and per destination.
#include "RssBusinessGroup.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmHomeDn.h"
#include "XdmHomeDnModel.h"
#include "XdmOfficeCode.h"
#include "XdmOfficeCodeModel.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace routingtest;

namespace
{
// Modify type that stores a destination on the DNs of a range; the fixture uses it with a numeric
// id, the naming test with a subscriber name.
constexpr int16_t kHqAssign = 2;
constexpr int16_t kHqEndpointType = 6;  // destination type 4

// Fixture with seven DNs: 0201/0100 to 0201/0104 and 0202/0100 to 0202/0101. Only 0201/0100 has a
// destination (310), so six are vacant. The expected lists and counts in the tests below are
// worked out from this population, so a change to SetUp() changes them too.
class XdmHomeDnQueryTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // A skip or a fatal failure in the base SetUp() only ends that function. Without this
        // check the code below would go on to run commands on a database that may not be set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The order matters for the walk test: "0201" is created first and is expected to have the
        // lower CODE_ID, so that a walk over ids goes from it to "0202".
        for (const char* digits : {"0201", "0202"})
        {
            XdmOfficeCode_t o;
            std::snprintf(o.m_code, sizeof o.m_code, "%s", digits);
            o.m_countryCodeLength = 0;
            // The first two digits are the area code and the rest is the exchange: "0201" splits
            // into "02" and "01".
            o.m_areaCodeLength = 2;
            o.m_attributes = 0;
            ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(o)), XDM_CAT_SUCCESS) << m_reply;
            // count() serves here to read a single number, the id the database gave the new office
            // code. Answers carry only that id, and the map turns it back into digits.
            m_offices[count(std::string("select CODE_ID from E164_OFFICE_CODE_T where CODE = '") + digits + "'")] =
                digits;
        }
        // Both ends of a range are included: "0100" to "0104" stores five DNs, and the next call
        // stores two.
        create("0201", "0100", "0104");
        create("0202", "0100", "0101");
        XdmModifyHomeDn_t m;
        m.m_modifyType = kHqAssign;
        std::strcpy(m.m_officeCode, "0201");
        std::strcpy(m.m_startCode, "0100");
        // Start and end are equal, so the range is a single DN and the other six stay vacant.
        std::strcpy(m.m_endCode, "0100");
        m.m_destinationId = 310;
        m.m_destinationType = kHqEndpointType;
        ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(m)), XDM_CAT_SUCCESS) << m_reply;
    }
    // A failed assertion here ends only create(), not its caller. When that happens during
    // SetUp(), googletest skips the test body, but a test body that calls create() itself would
    // carry on.
    void create(const char* office, const char* start, const char* end)
    {
        XdmCreateHomeDn_t r;
        std::snprintf(r.m_officeCode, sizeof r.m_officeCode, "%s", office);
        std::snprintf(r.m_startCode, sizeof r.m_startCode, "%s", start);
        std::snprintf(r.m_endCode, sizeof r.m_endCode, "%s", end);
        ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, imageOf(r)), XDM_CAT_SUCCESS) << m_reply;
    }
    // Reverse lookup in m_offices by linear search. Digits that are not in the map give 0, the
    // same value the walk test passes as "no office id".
    int32_t officeId(const char* digits) const
    {
        for (const auto& [id, code] : m_offices)
            if (code == digits)
                return id;
        return 0;
    }
    // The answers as "office/dn", separated by spaces.
    XdmCatalogEnum query(const std::function<void(XdmQueryHomeDn_t&)>& set, std::string& answers)
    {
        XdmQueryHomeDn_t q;
        // Query type 0 is the list query. It is set before the callback runs, so a case that needs
        // another type can overwrite it.
        q.m_queryType = 0;
        set(q);
        // Each call has its own model, so rows left by an earlier query cannot show up in these
        // answers.
        XDM::XdmHomeDn model;
        const std::vector<unsigned char> image = imageOf(q);
        const XdmCatalogEnum r = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                      image.data(), static_cast<int32_t>(image.size()),
                                                      XDM_COMMAND_QUERY);
        answers.clear();
        // The rows are read whatever the result was, so a refused query that is expected to answer
        // "" is also checked for leaving no rows behind.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* dn = static_cast<XdmHomeDn_t*>(b);
            // operator[] adds an empty entry for an id the map does not hold, so a row of an
            // unregistered office code would read "/0100" instead of failing here.
            answers += std::string(answers.empty() ? "" : " ") + m_offices[dn->m_officeCodeId] + "/" + dn->m_code;
        }
        // The model is local, so its reply is kept in the fixture for the caller's failure
        // messages.
        m_reply = model.getReply();
        return r;
    }
    // Runs a count in its three steps: parse, validate, count, each only if the one before
    // succeeded. On return n tells how far it got: -1 means countList() was never reached, any
    // other value was written by countList().
    XdmCatalogEnum countOf(const std::function<void(XdmCount_t&)>& set, int32_t& n, XdmCount_t* reply = nullptr)
    {
        XdmCount_t c;
        // Defaults that narrow nothing: with restriction 2 and destination type -1 the count
        // covers all seven DNs. They precede the callback so that a case states only what it
        // changes.
        c.m_restrictionValue = 2;
        c.m_altValue[0] = -1;
        set(c);
        XDM::XdmHomeDn model;
        model.setConfiguration(m_configuration);
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        // EXPECT rather than ASSERT, because googletest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_EQ(c.image(image.data(), static_cast<int>(image.size())), XdmCount_t::IMAGE_SIZE);
        XdmCatalogEnum r = model.parseCount(image.data(), static_cast<int32_t>(image.size()));
        if (r == XDM_CAT_SUCCESS)
            r = model.validateCount(m_platform, m_database, true);
        n = -1;
        if (r == XDM_CAT_SUCCESS)
            r = model.countList(m_platform, m_database, n);
        // The caller may ask for the request back as countUpdate() fills it in. The walk over
        // destinations takes its position from this copy. It is filled on failure too, so the
        // result has to be checked before the copy is used.
        if (reply != nullptr)
        {
            *reply = c;
            model.countUpdate(m_platform, *reply);
        }
        m_reply = model.getReply();
        return r;
    }
    // snprintf cuts a value that is too long for the field and always ends it with a zero byte.
    static void text(char* field, std::size_t size, const char* value) { std::snprintf(field, size, "%s", value); }
// A macro because sizeof has to see the array member itself, and it works only where the request
// is called q. It expands to a plain expression, which lets the cases below join several settings
// with commas in a one-line lambda.
#define HQ_SET(field, value) text(q.field, sizeof q.field, value)
    // Office code digits by CODE_ID. A test that creates another office code and wants it named in
    // the answers has to add it here.
    std::map<int32_t, std::string> m_offices;
};
DAL_ON_BOTH_ENGINES(XdmHomeDnQueryTest);

TEST_P(XdmHomeDnQueryTest, ListQueriesByOfficeRangeFullNumberAndFilter)
{
    const int32_t endpointType = kHqEndpointType;
    // One query: the change to the default request, the expected result, and the expected answers
    // in order. m_what only labels a failure.
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmQueryHomeDn_t&)> m_set;
        XdmCatalogEnum m_result;
        const char* m_answers;
    };
    // Without an office code the start code is read as office digits followed by the DN, so
    // "02010103" finds 0201/0103. Filter 7 keeps vacant DNs and 8 the others, four of them and one
    // of them for this data. Filter 11 turns the office match round: "0201" leaves the two DNs of
    // 0202, while "020_%" matches no office and so leaves all seven. Sort direction 1 reverses
    // both the office codes and the DNs within them.
    const sCase cases[] = {
        {"one office", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"); }, XDM_CAT_SUCCESS,
         "0201/0100 0201/0101 0201/0102 0201/0103 0201/0104"},
        {"a range of it",
         [](XdmQueryHomeDn_t& q) {
             // Both bounds are part of the range, so 0101 to 0103 gives three DNs.
             HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_startCode, "0101"), HQ_SET(m_endCode, "0103");
         },
         XDM_CAT_SUCCESS, "0201/0101 0201/0102 0201/0103"},
        {"one DN", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0202"), HQ_SET(m_startCode, "0101"); },
         XDM_CAT_SUCCESS, "0202/0101"},
        {"a DN pattern", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_startCode, "010%"); },
         XDM_CAT_SUCCESS, "0201/0100 0201/0101 0201/0102 0201/0103 0201/0104"},
        {"an office pattern, descending",
         [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "020%"), q.m_sortDirection = 1; }, XDM_CAT_SUCCESS,
         "0202/0101 0202/0100 0201/0104 0201/0103 0201/0102 0201/0101 0201/0100"},
        // '_' in a pattern is a plain character, never any digit.
        {"a DN pattern holding '_'",
         [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_startCode, "01_%"); },
         XDM_CAT_NOT_FOUND, ""},
        {"an office pattern holding '_'", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "020_%"); },
         XDM_CAT_NOT_FOUND, ""},
        {"every other office than a pattern holding '_'",
         [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "020_%"), q.m_filter = 11; }, XDM_CAT_SUCCESS,
         "0201/0100 0201/0101 0201/0102 0201/0103 0201/0104 0202/0100 0202/0101"},
        {"a full number", [](XdmQueryHomeDn_t& q) { HQ_SET(m_startCode, "02010103"); }, XDM_CAT_SUCCESS,
         "0201/0103"},
        {"a full-number pattern", [](XdmQueryHomeDn_t& q) { HQ_SET(m_startCode, "0202%"); }, XDM_CAT_SUCCESS,
         "0202/0100 0202/0101"},
        {"vacant", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_filter = 7; }, XDM_CAT_SUCCESS,
         "0201/0101 0201/0102 0201/0103 0201/0104"},
        {"not vacant", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "020%"), q.m_filter = 8; },
         XDM_CAT_SUCCESS, "0201/0100"},
        {"every other office", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_filter = 11; },
         XDM_CAT_SUCCESS, "0202/0100 0202/0101"},
        {"by destination",
         [&](XdmQueryHomeDn_t& q) {
             // The request uses its own numbering, 6, for the destination type. The office pattern
             // "%" takes in both office codes, so the destination alone narrows seven DNs to one.
             HQ_SET(m_officeCodePrefix, "%"), q.m_destinationType = static_cast<int16_t>(endpointType),
                 q.m_destinationId = 310;
         },
         XDM_CAT_SUCCESS, "0201/0100"},
        // A list that finds nothing answers 1026.
        {"a list of DNs not stored", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_startCode, "0999"); },
         XDM_CAT_NOT_FOUND, ""},
        // Query types 1 and 3 read one row.
        {"the first of an office", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_queryType = 3; },
         XDM_CAT_SUCCESS, "0201/0100"},
        {"one row of an office", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_queryType = 1; },
         XDM_CAT_SUCCESS, "0201/0100"},
        {"a first DN not stored",
         [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_startCode, "0999"), q.m_queryType = 3; },
         static_cast<XdmCatalogEnum>(667), ""},
        {"an unknown full number, first", [](XdmQueryHomeDn_t& q) { HQ_SET(m_startCode, "0201999"), q.m_queryType = 3; },
         static_cast<XdmCatalogEnum>(667), ""},
        {"reversed range",
         [](XdmQueryHomeDn_t& q) {
             // A range whose start lies above its end is refused with 676, not answered as an
             // empty list.
             HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_startCode, "0103"), HQ_SET(m_endCode, "0101");
         },
         static_cast<XdmCatalogEnum>(676), ""},
        {"query type 4", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_queryType = 4; },
         static_cast<XdmCatalogEnum>(687), ""},
        {"a range without office", [](XdmQueryHomeDn_t& q) { HQ_SET(m_startCode, "0101"), HQ_SET(m_endCode, "0102"); },
         static_cast<XdmCatalogEnum>(687), ""},
        {"an end pattern", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), HQ_SET(m_endCode, "01%"); },
         static_cast<XdmCatalogEnum>(687), ""},
        {"patterns on both", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "02%"), HQ_SET(m_startCode, "01%"); },
         static_cast<XdmCatalogEnum>(687), ""},
        {"DN filter 12", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_filter = 12; },
         static_cast<XdmCatalogEnum>(688), ""},
        {"destination type 99", [](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "0201"), q.m_destinationType = 99; },
         static_cast<XdmCatalogEnum>(680), ""},
    };
    for (const sCase& c : cases)
    {
        // No case expects "unset", so a match shows that query() really wrote the string.
        std::string answers = "unset";
        EXPECT_EQ(query(c.m_set, answers), c.m_result) << c.m_what << ": " << m_reply;
        EXPECT_EQ(answers, c.m_answers) << c.m_what;
    }
}

// A walk is query type 2: given a position, it answers with the DN that follows. With a block size
// of 1 each call gives at most one row.
TEST_P(XdmHomeDnQueryTest, WalkStepsToTheNextDnAndOnToTheNextOfficeCode)
{
    // Under "%" the prefix no longer says which office code the walk stands in, so the request has
    // to carry its id.
    const int32_t first = officeId("0201");
    auto next = [&](const char* office, int32_t id, const char* dn) {
        std::string answers;
        const XdmCatalogEnum r = query(
            [&](XdmQueryHomeDn_t& q) {
                q.m_queryType = 2;
                q.m_blockSize = 1;
                q.m_officeCodeId = id;
                HQ_SET(m_officeCodePrefix, office);
                HQ_SET(m_startCode, dn);
            },
            answers);
        // Folds result and rows into one string. An empty string means the query succeeded without
        // a row, which is how a walk ends; "rc667" means it was refused.
        return r == XDM_CAT_SUCCESS ? answers : "rc" + std::to_string(r);
    };
    EXPECT_EQ(next("0201", 0, "0101"), "0201/0102");
    // Within a named office code the walk ends after its last DN.
    EXPECT_EQ(next("0201", 0, "0104"), "");
    // Under "%" it moves on to the office codes above the given one.
    EXPECT_EQ(next("%", first, "0102"), "0201/0103");
    // 0104 is the last DN of 0201, so the walk goes to the first DN of the office code with the
    // next higher id, 0202/0100.
    EXPECT_EQ(next("%", first, "0104"), "0202/0100");
    // The DN the walk starts from must be stored.
    EXPECT_EQ(next("0201", 0, "0105"), "rc667");
    // With two DNs the walk goes on from the end DN, once they form a valid
    // range; a reversed one is refused as in a list query.
    auto between = [&](const char* start, const char* end, std::string& reply) {
        std::string answers;
        const XdmCatalogEnum r = query(
            [&](XdmQueryHomeDn_t& q) {
                q.m_queryType = 2;
                q.m_blockSize = 1;
                HQ_SET(m_officeCodePrefix, "0201");
                HQ_SET(m_startCode, start);
                HQ_SET(m_endCode, end);
            },
            answers);
        // Copied out so that the test can also check that the reply text itself carries the result
        // number.
        reply = m_reply;
        return r == XDM_CAT_SUCCESS ? answers : "rc" + std::to_string(r);
    };
    std::string reply;
    // The walk goes on from the end DN 0102, giving 0103. Going on from the start DN 0101 would
    // have given 0102.
    EXPECT_EQ(between("0101", "0102", reply), "0201/0103");
    EXPECT_EQ(between("0103", "0101", reply), "rc676");
    EXPECT_NE(reply.find("676"), std::string::npos) << reply;
}

// Stores two DNs and expects neither a list query nor a count to show them, although creating them
// succeeded.
TEST_P(XdmHomeDnQueryTest, TestCallGeneratorDnsAreHiddenUnlessOverridden)
{
    XdmOfficeCode_t o;
    std::strcpy(o.m_code, "9999");
    o.m_countryCodeLength = 0;
    o.m_areaCodeLength = 2;
    o.m_attributes = 0;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(o)), XDM_CAT_SUCCESS) << m_reply;
    // Registered so that a DN that does turn up is printed with its office digits in the failure
    // message.
    m_offices[count("select CODE_ID from E164_OFFICE_CODE_T where CODE = '9999'")] = "9999";
    create("9999", "999991", "999992");
    // The office "9999" split as area code "99" and exchange "99" makes the
    // subscriber numbers 9999999991 and 9999999992, the built-in test DNs.
    std::string answers;
    ASSERT_EQ(query([](XdmQueryHomeDn_t& q) { HQ_SET(m_officeCodePrefix, "9999"); }, answers), XDM_CAT_NOT_FOUND)
        << m_reply;
    EXPECT_EQ(answers, "");
    int32_t n = 0;
    // Hidden DNs give a count of 0 with success, while the list query above answers not found. The
    // 0 comes from countList(), since countOf() presets n to -1.
    ASSERT_EQ(countOf([](XdmCount_t& c) { std::strcpy(c.m_altName[2], "9999"); }, n), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(n, 0);
}

// First checks single counts, then steps through the destinations one call at a time and adds up
// what each one holds.
TEST_P(XdmHomeDnQueryTest, CountsByFilterAndPerDestination)
{
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmCount_t&)> m_set;
        XdmCatalogEnum m_result;
        int32_t m_count;
    };
    // m_altName[2] holds the office digits, m_altValue[0] and [1] the destination type and id, [2]
    // an office id, and [4] selects the count per destination. The three refusals 692 to 694
    // expect -1, because they come before any counting; the unknown endpoint is found out only
    // while counting, so it expects 671 together with 0.
    const sCase cases[] = {
        {"every DN", [](XdmCount_t&) {}, XDM_CAT_SUCCESS, 7},
        {"one office", [](XdmCount_t& c) { std::strcpy(c.m_altName[2], "0201"); }, XDM_CAT_SUCCESS, 5},
        {"vacant of one office",
         [](XdmCount_t& c) { std::strcpy(c.m_altName[2], "0201"), c.m_restrictionValue = 7; }, XDM_CAT_SUCCESS, 4},
        {"not vacant", [](XdmCount_t& c) { c.m_restrictionValue = 8; }, XDM_CAT_SUCCESS, 1},
        {"one endpoint", [](XdmCount_t& c) { c.m_altValue[0] = kHqEndpointType, c.m_altValue[1] = 310; },
         XDM_CAT_SUCCESS, 1},
        {"an unknown endpoint", [](XdmCount_t& c) { c.m_altValue[0] = kHqEndpointType, c.m_altValue[1] = 399; },
         static_cast<XdmCatalogEnum>(671), 0},
        {"per destination with a filter", [](XdmCount_t& c) { c.m_altValue[4] = 3, c.m_restrictionValue = 7; },
         static_cast<XdmCatalogEnum>(692), -1},
        {"per destination with an office id", [](XdmCount_t& c) { c.m_altValue[4] = 3, c.m_altValue[2] = 5; },
         static_cast<XdmCatalogEnum>(694), -1},
        {"per destination with an office", [](XdmCount_t& c) { c.m_altValue[4] = 2, std::strcpy(c.m_altName[2], "02"); },
         static_cast<XdmCatalogEnum>(693), -1},
    };
    for (const sCase& c : cases)
    {
        int32_t n = 0;
        EXPECT_EQ(countOf(c.m_set, n), c.m_result) << c.m_what << ": " << m_reply;
        EXPECT_EQ(n, c.m_count) << c.m_what;
    }

    // The walk over destinations of interest: each one's DNs, then 1026.
    std::map<std::string, int32_t> counted;
    XdmCount_t cursor;
    int32_t n = 0;
    // A value of 3 in m_altValue[4] starts the walk at the first destination, and 2 in the calls
    // below goes on from the one given.
    XdmCatalogEnum r = countOf([](XdmCount_t& c) { c.m_altValue[4] = 3; }, n, &cursor);
    // The limit of 100 steps ends a walk that does not advance. The result would then still be
    // success, and the check for 1026 after the loop would fail.
    for (int step = 0; r == XDM_CAT_SUCCESS && step < 100; ++step)
    {
        // The reply names the destination in the request's numbering.
        counted[std::to_string(cursor.m_altValue[0]) + ":" + std::to_string(cursor.m_altValue[1])] = n;
        // The destination just answered becomes the position for the next call, in the same
        // numbering in which the reply gave it.
        const int32_t type = cursor.m_altValue[0];
        const int32_t id = cursor.m_altValue[1];
        r = countOf(
            [&](XdmCount_t& c) { c.m_altValue[4] = 2, c.m_altValue[0] = type, c.m_altValue[1] = id; }, n, &cursor);
    }
    EXPECT_EQ(r, static_cast<XdmCatalogEnum>(1026));
    const std::string endpoint = std::to_string(kHqEndpointType) + ":310";
    // Checked before the lookup below, because operator[] would add a missing destination with a
    // count of 0 and hide that the walk never named it.
    ASSERT_EQ(counted.count(endpoint), 1U);
    EXPECT_EQ(counted[endpoint], 1);
    int32_t total = 0;
    for (const auto& [destination, dns] : counted)
        total += dns;
    // Of the seven DNs only 0201/0100 has a destination. The six vacant ones must not be counted
    // under any.
    EXPECT_EQ(total, 1);
}
} // namespace

namespace
{
TEST_P(XdmHomeDnQueryTest, RangesKeepToOneLengthAndTheCommandLimit)
{
    // 10,002 consecutive five-digit DNs of "0202", written directly (the
    // five digits as each engine writes them).
    const std::string digits = onServer() ? "lpad(cast(x as text), 5, '0')" : "printf('%05d', x)";
    // The recursion yields x from 0 to 10001, which makes 10,002 rows. For x = 7 the row has
    // CODE_ID 500007, CODE "00007" and SUBSCRIBER_DN "020200007".
    sql("with recursive n(x) as (select 0 union all select x + 1 from n where x < 10001)"
        " insert into E164_DN_T(OFFICE_CODE_ID, CODE_ID, AREA_CODE, EXCHANGE, CODE, DEST_ID, DEST_TYPE, NEW_DN,"
        " COUNTRY_CODE, SUBSCRIBER_DN) select " +
        std::to_string(officeId("0202")) + ", 500000 + x, '02', '02', " + digits + ", 0, 11, '', '', '0202' || " +
        digits + " from n");
    // With this request the model answers in ranges of consecutive DNs instead of single rows, and
    // they are read with firstRangeQuery() and nextRangeQuery().
    XdmQueryHomeDnRange_t query;
    query.m_queryType = 0;
    std::strcpy(query.m_officeCodePrefix, "0202");
    const std::vector<unsigned char> image = imageOf(query);
    XDM::XdmHomeDn model;
    ASSERT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    int32_t n = 0;
    ASSERT_EQ(model.query(m_platform, m_database, n), XDM_CAT_SUCCESS);
    std::string out;
    for (XdmHomeDnRange_t* r = model.firstRangeQuery(); r != nullptr; r = model.nextRangeQuery())
        out += std::string(out.empty() ? "" : " ") + r->m_officeCode + ":" + r->m_startCode + "-" + r->m_endCode;
    // The four-digit DNs form a range of their own, apart from the five-digit ones. The 10,002
    // five-digit DNs, though consecutive, come back as one range of 10,000 and one of 2.
    EXPECT_EQ(out, "0202:0100-0101 0202:00000-09999 0202:10000-10001");
    // n counts the ranges, not the 10,004 DNs they cover.
    EXPECT_EQ(n, 3);
}

// The answers of a list query name what their numbers stand for: the
// destination, the subscriber, the office code's digits and the business
// group the DN is reserved for; a number whose object is not found keeps an
// empty name.
TEST_P(XdmHomeDnQueryTest, AnswersNameTheirDestinationSubscriberOfficeAndBusinessGroup)
{
    constexpr int16_t kProfileOnly = 33;  // destination type 31
    // Modify type that, with destination type -1, sets the business group and leaves the DNs
    // without a destination.
    constexpr int16_t kModifyOnly = 4;
    // Group 7 is entered twice, here in the subscriber data and below in the database table. Group
    // 8, used further down, is entered in neither.
    ASSERT_EQ(RSS::rssSeedBusinessGroup(7, "sales"), RSS::RSS_OK);
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE) values('carol', 9, 1)");
    // The business group the range is reserved for, in the provisioning
    // database's business group table.
    sql("create table if not exists BG_BUSINESS_GRP_T(BG_INDEX integer, BG_NAME varchar(64))");
    sql("insert into BG_BUSINESS_GRP_T(BG_INDEX, BG_NAME) values(7, 'sales')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmModifyHomeDn_t profile;
    profile.m_modifyType = kHqAssign;
    std::strcpy(profile.m_officeCode, "0201");
    std::strcpy(profile.m_startCode, "0101");
    std::strcpy(profile.m_endCode, "0101");
    profile.m_destinationType = kProfileOnly;
    // The subscriber is given by name, without a destination id. The DN's answer then has "carol"
    // in the subscriber field and an empty destination name.
    std::strcpy(profile.m_subscriberName, "carol");
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(profile)), XDM_CAT_SUCCESS) << m_reply;
    XdmModifyHomeDn_t reserve;
    reserve.m_modifyType = kModifyOnly;
    std::strcpy(reserve.m_officeCode, "0201");
    std::strcpy(reserve.m_startCode, "0102");
    std::strcpy(reserve.m_endCode, "0103");
    reserve.m_destinationType = -1;
    // Applies to both DNs of the range, 0102 and 0103, so both answers must show "sales".
    reserve.m_businessGroup = 7;
    ASSERT_EQ(run<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, imageOf(reserve)), XDM_CAT_SUCCESS) << m_reply;
    // A group the subscriber data does not know.
    sql("update E164_DN_T set BG_INDEX = 8 where CODE = '0104'");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    XdmQueryHomeDn_t q;
    std::strcpy(q.m_officeCodePrefix, "0201");
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmHomeDn model;
    // Inspection is on only around this call, and the captured text is collected and inspection
    // turned off before the next assertion. An ASSERT that failed in between would leave both
    // active for the tests that follow.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                       image.data(), static_cast<int32_t>(image.size()),
                                                       XDM_COMMAND_QUERY);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(result, XDM_CAT_SUCCESS) << model.getReply();
    // The number after "RssReturnCode=" is left open. The failed lookup of group 8 is only traced;
    // the query as a whole still succeeds, as asserted above.
    EXPECT_NE(traced.find("Error retrieving Business Group name: id=8, RssReturnCode="), std::string::npos)
        << traced;
    std::string answers;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
    {
        const auto* dn = static_cast<XdmHomeDn_t*>(b);
        // Format: DN[office,destination,subscriber,group]. An empty name leaves its place empty,
        // so 0104 with the unknown group 8 reads "0104[0201,,,]".
        answers += std::string(answers.empty() ? "" : " ") + dn->m_code + "[" + dn->m_officeCode + "," +
                   dn->m_destinationName + "," + dn->m_subscriberName + "," + dn->m_businessGroupName + "]";
    }
    EXPECT_EQ(answers, "0100[0201,alice,,] 0101[0201,,carol,] 0102[0201,,,sales] 0103[0201,,,sales] "
                       "0104[0201,,,]");
}

// A range query walks the office codes by id, one after the other, or only
// the one it names, leaving out the test call generator's office code when
// the request hides it; each step of the walk is traced.
TEST_P(XdmHomeDnQueryTest, RangeQueryWalksTheOfficeCodesAndTracesEachStep)
{
    XdmOfficeCode_t tcg;
    std::snprintf(tcg.m_code, sizeof tcg.m_code, "%s", "999999999");
    tcg.m_countryCodeLength = 0;
    tcg.m_areaCodeLength = 2;
    tcg.m_attributes = 0;
    ASSERT_EQ(run<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, imageOf(tcg)), XDM_CAT_SUCCESS) << m_reply;
    // This DN is stored for all the cases below, so whether it appears depends on the request
    // alone.
    create("999999999", "0100", "0100");
    const int32_t tcgId = count("select CODE_ID from E164_OFFICE_CODE_T where CODE = '999999999'");
    // The database assigns the ids, so the expected trace texts are put together at run time.
    const std::string first = std::to_string(officeId("0201"));
    const std::string second = std::to_string(officeId("0202"));
    // m_ranges is the whole expected answer, while m_texts are pieces that must each occur
    // somewhere in the trace, in any order.
    struct sCase
    {
        const char* m_what;
        const char* m_office;
        bool m_hide;
        int16_t m_queryType;
        const char* m_ranges;
        std::vector<std::string> m_texts;
    };
    // The walk over all office codes ends when no id above the last one is found. That is traced
    // as a failed retrieve, yet the query succeeds. Query type 3 yields no ranges at all here,
    // also with success.
    const sCase cases[] = {
        {"every office code", "", false, 0, "0201:0100-0104 0202:0100-0101 999999999:0100-0100",
         {"WHERE:CODE_ID > 0, ORDER BY:CODE_ID", "officeCodeId=" + first + ", officeCode=0201",
          "officeCodeId=" + second + ", officeCode=0202", "Cannot retrieve office code for CODE_ID > ?",
          "No more officeCodeId found"}},
        {"the test call generator's hidden", "", true, 0, "0201:0100-0104 0202:0100-0101",
         {"officeCodeId=" + std::to_string(tcgId) + ", officeCode=999999999", "Skipping TCG office code",
          "No more officeCodeId found"}},
        {"one office code", "0202", false, 0, "0202:0100-0101",
         {"WHERE:CODE_ID = ?, ORDER BY:CODE_ID", "Query for a given officeCodeId = " + second + " done"}},
        {"a first-row query", "", false, 3, "", {"Query type = 3 or office code retrieve for 0  failed"}},
    };
    for (const sCase& c : cases)
    {
        XdmQueryHomeDnRange_t query;
        query.m_queryType = c.m_queryType;
        // The only difference between the first two cases: with it set, 999999999 is still reached
        // by the walk and traced, but then skipped.
        query.m_alwaysHide = c.m_hide;
        std::snprintf(query.m_officeCodePrefix, sizeof query.m_officeCodePrefix, "%s", c.m_office);
        const std::vector<unsigned char> image = imageOf(query);
        XDM::XdmHomeDn model;
        model.setConfiguration(m_configuration);
        ASSERT_EQ(model.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS) << c.m_what;
        int32_t n = -1;
        // As in the test before, capture and inspection are closed again before anything is
        // checked, so each case sees only its own trace.
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = model.query(m_platform, m_database, n);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << c.m_what;
        std::string out;
        for (XdmHomeDnRange_t* r = model.firstRangeQuery(); r != nullptr; r = model.nextRangeQuery())
            out += std::string(out.empty() ? "" : " ") + r->m_officeCode + ":" + r->m_startCode + "-" + r->m_endCode;
        EXPECT_EQ(out, c.m_ranges) << c.m_what;
        // The whole trace is printed with a missing text, since the text alone would not show how
        // far the walk came.
        for (const std::string& text : c.m_texts)
            EXPECT_NE(traced.find(text), std::string::npos) << c.m_what << ": " << text << "\n" << traced;
    }
}
} // namespace
