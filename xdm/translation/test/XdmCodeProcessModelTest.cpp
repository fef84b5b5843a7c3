// Code processes provisioned by commands over a node database and the real
// translation file: the process and its operations in one command, its
// translation entry with every operation, the operation rules, a modify
// replacing the operations, a removal refused while a DN code routes to it,
// queries by process or by operation, and a partner's copy.
#include "XdmCodeProcess.h"
#include "XdmCodeProcessModel.h"
#include "XdmPropagateCodes.h"
#include "XdmRoutingFixture.h"
#include "OpLog.h"
#include "XlaServiceTbl.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace routingtest;

namespace codeprocesses
{
namespace
{
XdmCatalogEnum cat(int n) { return static_cast<XdmCatalogEnum>(n); }
// Management values: nature of address + 1, destination type + 2.
constexpr int16_t kMgmtUnknown = 1;
constexpr int16_t kMgmtNational = 3;
constexpr int32_t kMgmtGeneric = 5;
constexpr int32_t kMgmtUnassigned = 1;

struct sOp
{
    int32_t m_position;
    int32_t m_delete;
    const char* m_insert;
};

class XdmCodeProcessModelTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto list = routeList("toTrunk", {{1, 301, 0, ""}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS) << m_reply;
    }
    static std::unique_ptr<XdmConfigureCodeProcess_t> process(const char* name, std::initializer_list<sOp> ops,
                                                             const char* destination = "toTrunk")
    {
        auto c = std::make_unique<XdmConfigureCodeProcess_t>();
        std::snprintf(c->m_process.m_name, sizeof c->m_process.m_name, "%s", name);
        c->m_process.m_natureOfAddress = kMgmtUnknown;
        std::snprintf(c->m_process.m_destinationName, sizeof c->m_process.m_destinationName, "%s", destination);
        c->m_process.m_destinationType = kMgmtGeneric;
        c->m_count = 0;
        for (const sOp& op : ops)
            c->m_operations[c->m_count++].set(0, op.m_position, op.m_insert, op.m_delete, c->m_count, 0);
        return c;
    }
    static XdmRemoveCodeProcess_t removal(const char* name)
    {
        XdmRemoveCodeProcess_t r;
        std::snprintf(r.m_name, sizeof r.m_name, "%s", name);
        return r;
    }
    int32_t idOf(const char* name)
    {
        return count(std::string("select CODE_PROCESSING_INDEX from CODE_PROCESSING_T where NAME = '") + name + "'");
    }
    // "position/delete/insert" per operation of the translation entry.
    static std::string entry(int32_t id)
    {
        XLA::XlaTblCodeProcessEntry row;
        if (XLA::XlaCodeProcessingTblModifier::getCodeProcessing(id, row) != 0)
            return "none";
        std::string out;
        for (int32_t i = 0; i < row.m_count; ++i)
            out += std::string(out.empty() ? "" : " ") + std::to_string(row.m_operations[i].m_digitPosition) + "/" +
                   std::to_string(row.m_operations[i].m_digitsToDelete) + "/" + row.m_operations[i].m_digitsToInsert;
        return out;
    }
    int32_t rows() { return count("select count(*) from CODE_PROCESSING_T"); }
    int32_t operations() { return count("select count(*) from CODE_PROCESSING_OPERATIONS_T"); }
};
DAL_ON_BOTH_ENGINES(XdmCodeProcessModelTest);

// A partner copy of a code process change is traced as passed on (catalogue
// 1126) only when its broadcast went, not when no partner took it.
TEST_P(XdmCodeProcessModelTest, CodeProcessPartnerCopyIsTracedAsPassedOnOnlyWhenTheBroadcastWent)
{
    for (const bool held : {true, false})
    {
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        const std::string traced = tracedOnTwoNodes(held, [&] {
            result =
                run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process(held ? "to31" : "to32", {{0, 2, ""}})));
        });
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << (held ? "held: " : "not taken: ") << m_reply;
        EXPECT_EQ(tracedAsPassedOn(traced), held) << traced;
    }
}

TEST_P(XdmCodeProcessModelTest, ProcessAndOperationsFollowEveryCommand)
{
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE,
                                       imageOf(*process("to49", {{0, 2, ""}, {0, 0, "49"}, {30, 0, "1"}}))),
              XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = idOf("to49");
    EXPECT_EQ(operations(), 3);
    EXPECT_EQ(entry(id), "0/2/ 0/0/49 30/0/1");
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process("to49", {{0, 2, ""}}))), cat(978));

    // Queries: one answer with its operations, or one per operation.
    auto query = [&](bool byProcess, const char* name = "to%", XdmCatalogEnum expected = XDM_CAT_SUCCESS) {
        XdmQueryCodeProcess_t q;
        q.m_queryType = 0;
        std::snprintf(q.m_name, sizeof q.m_name, "%s", name);
        q.m_includeOperations = byProcess;
        XDM::XdmCodeProcess model;
        const std::vector<unsigned char> image = imageOf(q);
        EXPECT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  expected)
            << name;
        std::string out;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<XdmConfigureCodeProcess_t*>(b);
            out += std::string(out.empty() ? "" : " ") + r->m_process.m_name + ":" + std::to_string(r->m_count) + ":" +
                   r->m_process.m_destinationName;
        }
        return out;
    };
    EXPECT_EQ(query(true), "to49:3:toTrunk");
    EXPECT_EQ(query(false), "to49:1:toTrunk to49:1:toTrunk to49:1:toTrunk");
    // In a name pattern '_' is a plain character, not any one character;
    // a selection that finds nothing answers "not found".
    EXPECT_EQ(query(true, "t_%", cat(980)), "");
    EXPECT_EQ(query(true, "to4%"), "to49:3:toTrunk");

    // A modify replaces the operations.
    auto change = process("to49", {{1, 1, ""}});
    change->m_process.m_natureOfAddress = kMgmtNational;
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_MODIFY, imageOf(*change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(operations(), 1);
    EXPECT_EQ(entry(id), "1/1/");
    EXPECT_EQ(count("select NOA from CODE_PROCESSING_T where NAME = 'to49'"), 2);
    // A new name must be free, its own included; "_" names the stored
    // destination, which is never a calling location.
    std::strcpy(change->m_process.m_newName, "to49");
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_MODIFY, imageOf(*change)), cat(1036));
    std::strcpy(change->m_process.m_newName, "");
    std::strcpy(change->m_process.m_destinationName, "_");
    change->m_process.m_destinationType = 24;  // calling location
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_MODIFY, imageOf(*change)), cat(972));

    // A DN code routing to it keeps it; then it goes with its operations.
    sql("insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(900, '4477', 30, " + std::to_string(id) +
        ")");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_REMOVE, imageOf(removal("to49"))), cat(984));
    EXPECT_EQ(rows(), 1);
    sql("delete from E164_CODE_T where CODE_ID = 900");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_REMOVE, imageOf(removal("to49"))), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(operations(), 0);
    EXPECT_EQ(entry(id), "none");
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_REMOVE, imageOf(removal("to49"))), cat(980));
}

// A queried operation's id is the index of the code process that owns it,
// grouped by process or listed one per operation.
// A modify that leaves a code process without retranslation and without a
// destination is refused naming the code process (read with a catalogue
// whose entry shows its value); the stored row stays as it was.
TEST_P(XdmCodeProcessModelTest, AModifyLeftWithoutDestinationNamesTheCodeProcess)
{
    auto plus = process("plus", {{0, 0, "+4930"}}, "");
    plus->m_process.m_retranslate = true;
    plus->m_process.m_destinationType = kMgmtUnassigned;
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*plus)), XDM_CAT_SUCCESS) << m_reply;
    const std::string dir = m_node.dir() + "/catalogue";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    {
        std::ifstream in(std::string(XDM_CATALOG_DIR) + "/" + XDM::XdmCatalogFile);
        std::ofstream out(dir + "/" + XDM::XdmCatalogFile);
        for (std::string line; std::getline(in, line);)
            out << (line.rfind("977\t", 0) == 0 ? std::string("977\t[%s]") : line) << "\n";
    }
    ASSERT_TRUE(XDM::XdmCatalogList.read(dir.c_str(), XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    // Retranslation off, the stored (absent) destination kept by "_".
    auto change = process("plus", {{0, 1, ""}}, "_");
    const XdmCatalogEnum result = run<XDM::XdmCodeProcess>(XDM_COMMAND_MODIFY, imageOf(*change));
    const std::string reply = m_reply;
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    EXPECT_EQ(result, cat(977));
    EXPECT_NE(reply.find("plus"), std::string::npos) << reply;
    EXPECT_EQ(count("select RETRANSLATE from CODE_PROCESSING_T where NAME = 'plus'"), 1);
}

TEST_P(XdmCodeProcessModelTest, EachQueriedOperationCarriesItsCodeProcessIndex)
{
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process("to49", {{0, 2, ""}, {0, 0, "49"}}))),
              XDM_CAT_SUCCESS)
        << m_reply;
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process("to33", {{0, 0, "33"}}))), XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t first = idOf("to49");
    const int32_t second = idOf("to33");
    ASSERT_NE(first, second);
    for (const bool byProcess : {true, false})
    {
        XdmQueryCodeProcess_t q;
        q.m_queryType = 0;
        std::snprintf(q.m_name, sizeof q.m_name, "%s", "to%");
        q.m_includeOperations = byProcess;
        XDM::XdmCodeProcess model;
        const std::vector<unsigned char> image = imageOf(q);
        ASSERT_EQ(model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS);
        int operations = 0;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<XdmConfigureCodeProcess_t*>(b);
            for (int32_t k = 0; k < r->m_count; ++k, ++operations)
                EXPECT_EQ(r->m_operations[k].m_operationId, r->m_process.m_id) << r->m_process.m_name << " #" << k;
        }
        EXPECT_EQ(operations, 3) << byProcess;
    }
}

// The DN codes routing to a code process cannot be counted: the count
// answers the database server's code and the removal is refused.
TEST_P(XdmCodeProcessModelTest, AReferenceCountThatCannotBeTakenAnswersTheDatabaseCode)
{
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process("to49", {{0, 2, ""}}))), XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = idOf("to49");
    sql("drop table if exists E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XDM::XdmCodeProcess model;
    model.setCommandType(XDM_COMMAND_REMOVE);
    XdmCodeProcessRef_t counts;
    EXPECT_EQ(model.countReferences(m_platform, m_database, id, counts), XDM_CAT_NOT_FOUND);
    m_database.commit(m_platform, XDM_CAT_FAILURE);
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_REMOVE, imageOf(removal("to49"))), cat(984));
    EXPECT_EQ(rows(), 1);
}

// A query's selection: without an id or a name every code process is
// listed, whatever nature of address it gives; with one, the code process
// it names must still reach its destination.
TEST_P(XdmCodeProcessModelTest, QuerySelectionByKeyAndItsDestination)
{
    auto national = process("nat", {{0, 1, ""}});
    national->m_process.m_natureOfAddress = kMgmtNational;
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*national)), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process("any", {{0, 2, ""}}))), XDM_CAT_SUCCESS)
        << m_reply;
    auto query = [&](const char* name, int16_t natureOfAddress, XdmCatalogEnum& result) {
        XdmQueryCodeProcess_t q;
        q.m_queryType = 0;
        std::snprintf(q.m_name, sizeof q.m_name, "%s", name);
        q.m_natureOfAddress = natureOfAddress;
        q.m_includeOperations = true;
        XDM::XdmCodeProcess model;
        const std::vector<unsigned char> image = imageOf(q);
        result = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0, image.data(),
                                      static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY);
        std::string out;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            out += std::string(out.empty() ? "" : " ") + static_cast<XdmConfigureCodeProcess_t*>(b)->m_process.m_name;
        return out;
    };
    struct sCase
    {
        const char* m_what;
        const char* m_name;
        int16_t m_natureOfAddress;
        const char* m_listed;
        XdmCatalogEnum m_result;
    };
    // A query's nature of address is the stored value (NATIONAL 2).
    constexpr int16_t kNational = 2;
    const sCase before[] = {
        {"no key: every code process", "", kNational, "any nat", XDM_CAT_SUCCESS},
        {"any name with a nature of address", "%", kNational, "nat", XDM_CAT_SUCCESS},
        {"by name", "nat", 0, "nat", XDM_CAT_SUCCESS},
        {"a name nothing has", "none", 0, "", cat(980)},
    };
    for (const sCase& c : before)
    {
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        EXPECT_EQ(query(c.m_name, c.m_natureOfAddress, result), c.m_listed) << c.m_what;
        EXPECT_EQ(result, c.m_result) << c.m_what;
    }
    // The destination gone: the code process named is not found, the
    // listing of all still shows it.
    sql("delete from E164_DEST_T where DEST_NAME = 'toTrunk'");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const sCase after[] = {
        {"by name", "nat", 0, "", cat(980)},
        {"no key", "", 0, "any nat", XDM_CAT_SUCCESS},
        {"two named by a pattern", "%", 0, "any nat", XDM_CAT_SUCCESS},
    };
    for (const sCase& c : after)
    {
        XdmCatalogEnum result = XDM_CAT_FAILURE;
        EXPECT_EQ(query(c.m_name, c.m_natureOfAddress, result), c.m_listed) << c.m_what;
        EXPECT_EQ(result, c.m_result) << c.m_what;
    }
}

TEST_P(XdmCodeProcessModelTest, OperationRulesRefuseAndWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        std::function<std::unique_ptr<XdmConfigureCodeProcess_t>()> m_make;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"no operation", [] { return process("p", {}); }, cat(973)},
        {"deletes and inserts", [] { return process("p", {{0, 1, "2"}}); }, cat(986)},
        {"neither", [] { return process("p", {{0, 0, ""}}); }, cat(974)},
        {"position above the rule", [] { return process("p", {{25, 1, ""}}); }, cat(974)},
        {"delete position 30", [] { return process("p", {{30, 1, ""}}); }, cat(974)},
        {"too many deleted", [] { return process("p", {{0, 11, ""}}); }, cat(976)},
        {"a third delete", [] { return process("p", {{0, 1, ""}, {1, 1, ""}, {2, 1, ""}}); }, cat(987)},
        {"a third insert", [] { return process("p", {{0, 0, "1"}, {1, 0, "2"}, {2, 0, "3"}}); }, cat(988)},
        {"more than 30 inserted",
         [] { return process("p", {{0, 0, "12345678901234567890"}, {0, 0, "123456789012345"}}); }, cat(975)},
        {"a letter inserted", [] { return process("p", {{0, 0, "4a"}}); }, cat(975)},
        {"a '+' without retranslate", [] { return process("p", {{0, 0, "+49"}}); }, cat(975)},
        {"a '+' not first", [] { return process("p", {{0, 0, "4+9"}}); }, cat(975)},
        {"retranslate with a destination",
         [] {
             auto p = process("p", {{0, 1, ""}});
             p->m_process.m_retranslate = true;
             return p;
         },
         cat(977)},
        {"no destination without retranslate", [] { return process("p", {{0, 1, ""}}, ""); }, cat(977)},
        {"eleven operations",
         [] {
             auto p = process("p", {{0, 1, ""}});
             p->m_count = 11;
             return p;
         },
         XDM_CAT_BAD_RECORD_SIZE},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*c.m_make())), c.m_result) << c.m_what;
        EXPECT_EQ(rows(), 0) << c.m_what;
        EXPECT_EQ(operations(), 0) << c.m_what;
    }
    // A leading '+' at position 0 with retranslate and nature of address
    // UNKNOWN passes.
    auto plus = process("plus", {{0, 0, "+4930"}}, "");
    plus->m_process.m_retranslate = true;
    plus->m_process.m_destinationType = kMgmtUnassigned;
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*plus)), XDM_CAT_SUCCESS) << m_reply;
    plus->m_process.m_natureOfAddress = kMgmtNational;
    std::strcpy(plus->m_process.m_name, "plus2");
    EXPECT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*plus)), cat(975));
}

TEST_P(XdmCodeProcessModelTest, PartnerCopyAndDownload)
{
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_CREATE, imageOf(*process("cut", {{0, 3, ""}}))), XDM_CAT_SUCCESS)
        << m_reply;
    const int32_t id = idOf("cut");
    ASSERT_EQ(XLA::XlaCodeProcessingTblModifier::removeCodeProcessing(id), 0);
    XDM::XdmCodeProcess model;
    AucString order(0);
    m_translation.beginCommand();
    EXPECT_EQ(model.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(entry(id), "0/3/");
    // A stored code process the translation entry cannot hold (five
    // operations): the others load, the download answers 75 with the rows
    // read, a platform event and the operator log.
    sql("insert into CODE_PROCESSING_T(NAME, CODE_PROCESSING_INDEX, NOA, DEST_TYPE, DEST_ID, RETRANSLATE)"
        " values('big', 800, 0, -1, 0, 1)");
    for (int op = 0; op < 5; ++op)
        sql("insert into CODE_PROCESSING_OPERATIONS_T(CODE_PROCESSING_OPERATION_INDEX, DIG_POS, DEL_DIGS, ADD_DIGS,"
            " CODE_PROCESSING_INDEX) values(" + std::to_string(900 + op) + ", 0, 1, '', 800)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const std::string log = OpLogFilePath();
    const auto logged = [&log] {
        OpLogFlush();
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::size_t before = logged().size();
    ASSERT_EQ(XLA::XlaCodeProcessingTblModifier::removeCodeProcessing(id), 0);
    {
        XDM::XdmCodeProcess all;
        m_translation.beginCommand();
        EXPECT_EQ(all.translateAll(m_platform, m_database, &m_translation, order, nullptr), cat(75));
        m_translation.endCommand(true);
        char expected[256];
        std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[188], 1, 6, "code process");
        EXPECT_EQ(std::string(all.getReply()), expected);
    }
    EXPECT_EQ(entry(id), "0/3/");
    const std::string added = logged().substr(before);
    EXPECT_NE(added.find("Downloaded only 1 of 6 code process objects to shared memory"), std::string::npos) << added;

    XLA::XlaTblCodeProcessEntry row;
    row.m_count = 1;
    row.m_operations[0].m_digitsToDelete = 4;
    XDM::XdmPropagateCodeProcess_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, row, 700);
    ASSERT_EQ(run<XDM::XdmCodeProcess>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(entry(700), "0/4/");
    EXPECT_EQ(rows(), 2);
}
} // namespace
} // namespace codeprocesses
