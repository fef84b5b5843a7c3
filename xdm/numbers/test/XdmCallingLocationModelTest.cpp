// Calling locations provisioned by commands over a node database and the
// translation data: codes and names stay unique, a rename changes only the
// name, one still referred to is not removed, queries walk by id past the
// placeholder, and a partner's copy changes only the translation data.
#include "XdmCallingLocation.h"
#include "XdmCallingLocationModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"

#include <cstring>
#include <string>

using namespace routingtest;

namespace callinglocations
{
namespace
{
// Adds builders for command records and a way to read each store on its own: translated() looks in
// the translation data, while idOf() and the SQL counts look in the database. A test can so tell a
// command that changed both stores from one that changed a single one.
class XdmCallingLocationModelTest : public cRoutingTest
{
protected:
    // The id stays 0, so the model has only the code and names to go by. An empty newName, the
    // default, asks for no rename.
    static XdmCallingLocation_t location(const char* code, const char* name, const char* newName = "")
    {
        XdmCallingLocation_t l;
        l.set(0, code, name, newName, 0);
        return l;
    }
    static XdmRemoveCallingLocation_t removal(const char* code)
    {
        XdmRemoveCallingLocation_t r;
        r.set(0, code, 0);
        return r;
    }
    // Reads the translation data, not the database. A non-zero return of the look-up counts as
    // absent, and name is then left as it was.
    static bool translated(int32_t id, std::string* name = nullptr)
    {
        XLA::XlaTblCallingLocation row;
        row.m_id = id;
        if (XLA::XlaCallingLocationTblModifier::getCallingLocation(row) != 0)
            return false;
        if (name != nullptr)
            *name = row.m_name;
        return true;
    }
    // Creates are sent with id 0, so a test learns the id a location got by reading it back
    // through its code.
    int32_t idOf(const char* code)
    {
        return count(std::string("select CALLING_LOC_ID from CALLING_LOCATION_T where CALLING_LOC_CODE = '") + code +
                     "'");
    }
    // The ids a query of the type and key answers, in order.
    std::string queried(int16_t type, int32_t id, const char* code, int32_t start = 0, int32_t size = 0,
                        int32_t block = 0)
    {
        // The query is encoded and parsed like a command's record, so the paging fields pass
        // through the record's layout too.
        XdmQueryCallingLocation_t q;
        q.set(type, id, code, 0);
        q.m_startIndex = start;
        q.m_blockSize = size;
        q.m_blockNumber = block;
        std::vector<unsigned char> image = imageOf(q);
        XDM::XdmCallingLocation model;
        model.setCommandType(XDM_COMMAND_QUERY);
        model.setConfiguration(m_configuration);
        // One string tells the outcomes apart: "parse" for a refused record, "rc" and the number
        // for a failed query, else the m_code of each row joined by commas, as in "301,302". A
        // success without rows would give an empty string.
        if (model.parseQuery(image.data(), static_cast<int32_t>(image.size())) != XDM_CAT_SUCCESS)
            return "parse";
        int32_t n = 0;
        const XdmCatalogEnum result = model.query(m_platform, m_database, n);
        if (result != XDM_CAT_SUCCESS)
            return "rc" + std::to_string(result);
        std::string out;
        // Rows come back as base records until a null ends the walk; the cast relies on this model
        // answering with XdmCallingLocation_t.
        for (XdmBase_t* r = model.firstQuery(); r != nullptr; r = model.nextQuery())
            out += (out.empty() ? "" : ",") + std::string(static_cast<XdmCallingLocation_t*>(r)->m_code);
        return out;
    }
};
DAL_ON_BOTH_ENGINES(XdmCallingLocationModelTest);

// The identifier of replies: the frame's text of id and name, then the code
// in brackets; "NoObject" stands for a missing id and name.
TEST(XdmCallingLocationIdentify, NamesTheLocationByIdNameAndCode)
{
    // A missing part drops out of the text: id 7, name north and code 12 give "north(7)[12]", and
    // without the name the id stands bare, "7[12]". Only the case with all three missing answers
    // not-found, and its text is still filled in.
    struct
    {
        int32_t id;
        const char* code;
        const char* name;
        const char* text;
        XdmCatalogEnum result;
    } const cases[] = {
        {7, "", "north", "north(7)", XDM_CAT_SUCCESS},   {7, "12", "north", "north(7)[12]", XDM_CAT_SUCCESS},
        {0, "12", "north", "north[12]", XDM_CAT_SUCCESS}, {7, "12", "", "7[12]", XDM_CAT_SUCCESS},
        {0, "12", "", "NoObject[12]", XDM_CAT_SUCCESS},   {0, "", "", "NoObject", XDM_CAT_NOT_FOUND},
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop, so no text of one case can carry over into the next.
        AucString text;
        AucString code;
        AucString name;
        code = c.code;
        name = c.name;
        EXPECT_EQ(XDM::XdmCallingLocation::identify(text, c.id, code, name), c.result) << c.text;
        EXPECT_STREQ(-text, c.text);
    }
}

TEST_P(XdmCallingLocationModelTest, CodesAndNamesStayUniqueAndRenameChangesOnlyTheName)
{
    ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("301", "north"))), XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t north = idOf("301");
    std::string name;
    ASSERT_TRUE(translated(north, &name));
    EXPECT_EQ(name, "north");
    // Code and name are refused each on its own: first a used code with a new name, then a new
    // code with a used name.
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("301", "other"))),
              static_cast<XdmCatalogEnum>(777));
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("302", "north"))),
              static_cast<XdmCatalogEnum>(777));
    // The code is unused and so is the name, so it is the letter in the code that earns this
    // different result.
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("3a", "west"))),
              static_cast<XdmCatalogEnum>(780));
    EXPECT_EQ(count("select count(*) from CALLING_LOCATION_T"), 1);

    // The rename that follows needs a second location whose name it can collide with.
    ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("302", "south"))), XDM_CAT_SUCCESS)
        << m_reply;
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_MODIFY, imageOf(location("301", "north", "south"))),
              static_cast<XdmCatalogEnum>(777));
    // An empty new name is accepted and changes nothing: the next modify still addresses the
    // location as north.
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_MODIFY, imageOf(location("301", "north", ""))),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_MODIFY, imageOf(location("301", "north", "east"))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // The id was taken before the rename, so this also fails if the rename had replaced the row
    // with a new one instead of updating it.
    EXPECT_EQ(count("select count(*) from CALLING_LOCATION_T where CALLING_LOC_CODE = '301' and"
                    " CALLING_LOC_NAME = 'east' and CALLING_LOC_ID = " + std::to_string(north)),
              1);
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_MODIFY, imageOf(location("309", "none", "x"))),
              static_cast<XdmCatalogEnum>(1030));
}

TEST_P(XdmCallingLocationModelTest, OneReferredToStaysAndTheOthersGo)
{
    ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("301", "north"))), XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t north = idOf("301");
    // Two profiles refer to the location, because a single one could not tell a full count from a
    // check that stops at the first.
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_ID, SUBSCRIBER_INDEX, RA_ID, COS_ID, CALLING_LOC_ID,"
        " PROFILE_TYPE, NUMBER_PLAN_ID) values('s1', 1, 0, 0, " + std::to_string(north) + ", 0, 1)");
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_ID, SUBSCRIBER_INDEX, RA_ID, COS_ID, CALLING_LOC_ID,"
        " PROFILE_TYPE, NUMBER_PLAN_ID) values('s2', 2, 0, 0, " + std::to_string(north) + ", 0, 1)");
    // Committed before the command runs, so that a refused command which rolls back cannot take
    // the profiles with it.
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_REMOVE, imageOf(removal("301"))),
              static_cast<XdmCatalogEnum>(1055));
    EXPECT_EQ(m_reply, XDM::XdmCatalogList[1055]);
    EXPECT_TRUE(translated(north));
    // A query counts every reference, a removal only whether there is one.
    XDM::XdmCallingLocation counter;
    XdmCallingLocationRef_t references;
    // The command type decides how far countReferences goes: for the two stored profiles a removal
    // reports 1 and a query 2. It must therefore be set before each call.
    counter.setCommandType(XDM_COMMAND_REMOVE);
    ASSERT_EQ(counter.countReferences(m_platform, m_database, north, &references), XDM_CAT_SUCCESS);
    EXPECT_EQ(references.m_profiles, 1);
    counter.setCommandType(XDM_COMMAND_QUERY);
    ASSERT_EQ(counter.countReferences(m_platform, m_database, north, &references), XDM_CAT_SUCCESS);
    EXPECT_EQ(references.m_profiles, 2);
    EXPECT_EQ(references.m_dnCodes, 0);

    // With the profiles gone the same removal succeeds, which shows that they alone held it back.
    sql("delete from SUBSCRIBER_PROFILE_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_REMOVE, imageOf(removal("301"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_FALSE(translated(north));
    // A removal of an unknown code answers 1027, where a modify of one answers 1030.
    EXPECT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_REMOVE, imageOf(removal("301"))),
              static_cast<XdmCatalogEnum>(1027));
}

TEST_P(XdmCallingLocationModelTest, QueriesWalkByIdPastThePlaceholder)
{
    // The name is built from the code, as "n301", because names must be unique too.
    for (const char* code : {"301", "302", "303"})
        ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location(code, (std::string("n") + code).c_str()))),
                  XDM_CAT_SUCCESS)
            << m_reply;
    // The placeholder row, which lists and counts leave out.
    sql("insert into CALLING_LOCATION_T(CALLING_LOC_ID, CALLING_LOC_CODE, CALLING_LOC_NAME)"
        " values(99, '_Unassigned', '_Unassigned')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // Type 3 without a key answers the first row, type 2 the row after the given id, and type 0
    // lists the rows.
    EXPECT_EQ(queried(3, 0, ""), "301");
    EXPECT_EQ(queried(2, idOf("301"), ""), "302");
    EXPECT_EQ(queried(3, 0, "303"), "303");  // a first-row query with a key is one for the key
    EXPECT_EQ(queried(0, 0, ""), "301,302,303");
    // A list query whose key matches nothing is an error, not an empty list.
    EXPECT_EQ(queried(0, 0, "309"), "rc1030");
    XDM::XdmCallingLocation counter;
    int32_t n = 0;
    ASSERT_EQ(counter.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    // Four rows are stored; the placeholder is the one not counted.
    EXPECT_EQ(n, 3);
}

// A list query answers the window of its paging: at most the block size of
// rows from the start index (or from the block number's first row); a
// block size of 0 answers every row.
TEST_P(XdmCallingLocationModelTest, AListQueryAnswersTheWindowOfItsPaging)
{
    for (const char* code : {"301", "302", "303"})
        ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location(code, (std::string("n") + code).c_str()))),
                  XDM_CAT_SUCCESS)
            << m_reply;
    struct sCase
    {
        const char* m_what;
        int32_t m_start;
        int32_t m_size;
        int32_t m_block;
        const char* m_answers;
    };
    // Start index and block number both count from 0. With size 2, block 1 begins at row 2, so
    // only 303 is left of the three; start 5 lies beyond them and answers an error instead of an
    // empty list.
    const sCase cases[] = {
        {"no window", 0, 0, 0, "301,302,303"},
        {"the first two", 0, 2, 0, "301,302"},
        {"from the second", 1, 2, 0, "302,303"},
        {"the second block of two", 0, 2, 1, "303"},
        {"past the last row", 5, 2, 0, "rc1026"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(queried(0, 0, "", c.m_start, c.m_size, c.m_block), c.m_answers) << c.m_what;
}

// A row count that cannot be taken answers the database server's code of a
// failed count (1026): the look-up behind a query for a code, and the
// reference walk when its DN-code count fails (the subscriber profiles
// counted before it keep their count).
TEST_P(XdmCallingLocationModelTest, ACountThatCannotBeTakenAnswersTheDatabaseCode)
{
    ASSERT_EQ(run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location("301", "north"))), XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t north = idOf("301");
    sql("insert into SUBSCRIBER_PROFILE_T(SUBSCRIBER_INDEX, SUBSCRIBER_ID, CALLING_LOC_ID) values(1, 's', " +
        std::to_string(north) + ")");
    // Without this table the DN-code count must fail, while the profiles, kept in another table,
    // can still be counted.
    sql("drop table E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XDM::XdmCallingLocation model;
    XdmCallingLocationRef_t counts;
    // No command type is set on this model. With one profile stored, a full count and a stop at
    // the first both give 1, so the expected count does not depend on it.
    EXPECT_EQ(model.countReferences(m_platform, m_database, north, &counts), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(counts.m_profiles, 1);
    EXPECT_EQ(counts.m_dnCodes, 0);
    // Now the location's own table goes, so that the look-up by code fails at its count instead of
    // finding no row.
    sql("drop table CALLING_LOCATION_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried(0, 0, "301"), "rc1026");
    m_database.commit(m_platform, XDM_CAT_FAILURE);
}

// A partner copy is traced as passed on (catalogue 1126) only when its
// broadcast went: held with the command it counts as gone; a broadcast to
// a partner that cannot take it is not traced so.
TEST_P(XdmCallingLocationModelTest, PartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    // Partner copies matter only with more than one node; the breadth is set back to 1 at the end
    // of the test.
    m_platform.setNodeBreadth(2);
    struct sCase
    {
        const char* m_what;
        bool m_held;
        const char* m_code;
        bool m_traced;
    };
    // The codes differ because both cases run on the same database, where a second 301 would be
    // refused as a duplicate.
    const sCase cases[] = {
        {"a broadcast held with the command", true, "301", true},
        {"a broadcast that cannot be sent", false, "302", false},
    };
    for (const sCase& c : cases)
    {
        if (c.m_held)
            m_platform.holdBroadcasts();
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result =
            run<XDM::XdmCallingLocation>(XDM_COMMAND_CREATE, imageOf(location(c.m_code, (std::string("n") + c.m_code).c_str())));
        // googletest allows one capture of standard output at a time, so the text has to be taken
        // here before the next case starts its own.
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        // Holding must end before the second case, which depends on a broadcast that is really
        // attempted.
        if (c.m_held)
            m_platform.releaseBroadcasts(false);
        // The create succeeds in both cases: a copy that was not sent costs the trace line, not
        // the command.
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << c.m_what << ": " << m_reply;
        const bool passedOn = traced.find("> calling location propagated to every node\n") != std::string::npos;
        EXPECT_EQ(passedOn, c.m_traced) << c.m_what << "\n" << traced;
    }
    m_platform.setNodeBreadth(1);
}

TEST_P(XdmCallingLocationModelTest, PartnerCopyChangesOnlyTheTranslationData)
{
    XLA::XlaTblCallingLocation sent;
    sent.m_id = 44;
    std::strcpy(sent.m_code, "401");
    std::strcpy(sent.m_name, "far");
    XDM::XdmPropagateCallingLocation_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, sent);
    std::vector<unsigned char> image = imageOf(copy);
    ASSERT_EQ(image.size(), 56u);
    // A separate model takes the record cut to 55 of its 56 bytes, so nothing of the refused parse
    // can reach the model used afterwards.
    XDM::XdmCallingLocation shortModel;
    EXPECT_EQ(shortModel.parsePropagate(image.data(), 55), XDM_CAT_BAD_RECORD_SIZE);
    XDM::XdmCallingLocation model;
    ASSERT_EQ(model.parsePropagate(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    // The translation write is enclosed in a command of its own. propagate is handed no database,
    // which is why the row count at the end stays 0.
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    // The id 44 is the sender's: a partner copy keeps it instead of assigning one.
    EXPECT_TRUE(translated(44));
    EXPECT_EQ(count("select count(*) from CALLING_LOCATION_T"), 0);
}
} // namespace
} // namespace callinglocations
