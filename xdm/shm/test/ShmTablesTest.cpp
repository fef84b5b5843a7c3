// The six tables in one process: the set's files and sizes, and each table's
// operations, orders, prints, all-or-nothing changes and per-caller walks.
#include "DalDb.h"
#include "DalNodeDb.h"
#include "ShmAccessTokenTbl.h"
#include "ShmAssocEpTbl.h"
#include "ShmConfig.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "ShmEpEncryptTbl.h"
#include "ShmSipProcessTbl.h"
#include "ShmStorMgr.h"
#include "ShmTestEnv.h"

#include "OpTime.h"
#include "XlaSeed.h"
#include "XdmTracing.h"
#include "VytShmFile.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

namespace
{
using namespace XDM;
using shmtest::cShmTestNode;

// The file is kAreaOffset bytes longer than the arena it holds, so that part is taken off to
// compare with the configured size. A file that cannot be examined gives 0, which equals none of
// the expected sizes.
std::uint64_t areaSizeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) - vyt::shm::kAreaOffset : 0;
}

// The mask keeps the nine permission bits and drops the file type, so directories and files
// compare with plain octal modes. A missing path gives 0.
mode_t modeOf(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A file that cannot be opened reads as an empty string, just as an empty file does.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order matches sCase::expected, which is read with the same index. With "Addr" appended, each
// name is also the name of the table's address file.
const char* const kArenas[] = {"mappedSipProcessTbl", "mappedContactTbl", "mappedDbUpdateRecordTbl",
                               "mappedAssocEpTbl",    "mappedEpEncryptTbl", "mappedAccessTokenTbl"};

TEST(ShmSetTest, DefaultAndConfiguredSizesChangeOnlyTheKeyedTable)
{
    struct sCase
    {
        std::map<std::string, std::string> config;
        std::uint64_t expected[6];
    };
    const sCase cases[] = {
        {{}, {100000, 20000000, 300000000, 20000000, 20000000, 25000000}},
        {{{"Quv/Xdm/maxEpEncryptTblSize", "70000"}}, {100000, 20000000, 300000000, 20000000, 70000, 25000000}},
        {{{"Quv/Xdm/maxAccessTokenTblSize", "80000"}}, {100000, 20000000, 300000000, 20000000, 20000000, 80000}},
        // Negative or too small: the default, logged.
        {{{"Quv/Xdm/maxContactTblSize", "-5"}, {"Quv/Xdm/maxSipProcessTblSize", "100"}},
         {100000, 20000000, 300000000, 20000000, 20000000, 25000000}},
    };
    for (const sCase& c : cases)
    {
        // Sizes live in the process: each case starts from the defaults.
        XDMI::ShmConfig::m_mappedSipProcessTblSize = XDMI::ShmConfig::DEFAULT_SIP_PROCESS_TBL_SIZE;
        // Without these resets a size set by one case would carry into the next. The 70000 of the
        // second case, for example, would still be there in the third, which expects 20000000 for
        // that table.
        XDMI::ShmConfig::m_mappedContactTblSize = XDMI::ShmConfig::DEFAULT_CONTACT_TBL_SIZE;
        XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize = XDMI::ShmConfig::DEFAULT_DB_UPDATE_TBL_SIZE;
        XDMI::ShmConfig::m_mappedAssocEpTblSize = XDMI::ShmConfig::DEFAULT_ASSOC_EP_TBL_SIZE;
        XDMI::ShmConfig::m_mappedEpEncryptTblSize = XDMI::ShmConfig::DEFAULT_EP_ENCRYPT_TBL_SIZE;
        XDMI::ShmConfig::m_mappedAccessTokenTblSize = XDMI::ShmConfig::DEFAULT_ACCESS_TOKEN_TBL_SIZE;
        cShmTestNode node(c.config);
        ASSERT_TRUE(ShmCachedTbl::create(true));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(areaSizeOf(node.file(kArenas[i])), c.expected[i]) << kArenas[i];
        // This key is present in the last case alone. The sizes checked above already show that -5
        // and 100 fell back to 20000000 and 100000; here the log has to name the refused setting.
        if (c.config.count("Quv/Xdm/maxContactTblSize") != 0)
        {
            EXPECT_NE(node.operatorLog().find("Quv/Xdm/maxContactTblSize=-5 is too small"), std::string::npos);
        }
    }
}

TEST(ShmSetTest, FilesAreGroupOnlyAndCreateEmptiesThePrintFile)
{
    cShmTestNode node;
    vyttest::writeFile(node.dir() + "/marker", "");
    ::mkdir((node.dir() + "/callp").c_str(), 0775);
    ::mkdir((node.dir() + "/callp/etc").c_str(), 0775);
    ::mkdir(node.shmDir().c_str(), 0775);
    // The old text has to be there beforehand, or an empty print file after create would not show
    // that create emptied it. The directories are likewise made by hand with a wider mode, so that
    // the 0770 below is create's own doing.
    vyttest::writeFile(node.file("XdmShmInit.result.txt"), "old print");
    ASSERT_TRUE(ShmCachedTbl::create(true));
    EXPECT_EQ(modeOf(node.shmDir()), 0770u);
    for (const char* name : kArenas)
    {
        EXPECT_EQ(modeOf(node.file(name)), 0660u) << name;
        EXPECT_EQ(modeOf(node.file((std::string(name) + "Addr").c_str())), 0660u) << name;
    }
    // The three lock files carry the same group-only mode as the arenas and their address files,
    // so a process of the same group can open the whole set.
    for (const char* lock : {"shmLockFile", "shmDbLockFile", "shmEpEncryptLockFile"})
        EXPECT_EQ(modeOf(node.file(lock)), 0660u) << lock;
    EXPECT_EQ(readFile(node.file("XdmShmInit.result.txt")), "");
}

TEST(ShmSetTest, AttachFailsOnlyTheTableWhoseAddressFileSaysZero)
{
    cShmTestNode node;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    ASSERT_TRUE(ShmContactTblModifier::add({1, 2, 3, 4}));
    ASSERT_TRUE(ShmCachedTbl::detach());
    // A second detach is not an error: it returns true and changes nothing.
    EXPECT_TRUE(ShmCachedTbl::detach());  // detached already
    vyttest::writeFile(node.file("mappedSipProcessTblAddr"), "0\n");
    // The result covers the whole set, so one table that cannot be attached makes it false,
    // although the other tables are attached and usable afterwards.
    EXPECT_FALSE(ShmCachedTbl::attach(true));
    EXPECT_NE(node.operatorLog().find("Cannot read table file"), std::string::npos);
    EXPECT_FALSE(ShmSipProcessTblModifier::add("uagate11"));  // no table: the failure value
    // The contact added before the detach is read back with its time to live of 3, which shows
    // that its table was attached by the very call that returned false.
    EXPECT_EQ(ShmContactTblModifier::getTimeToLive(1), 3);
    EXPECT_TRUE(ShmCachedTbl::attach(false));  // a second attach: no-op
    // An offset outside the arena is refused the same way.
    ShmCachedTbl::detach();
    // The detach before this is needed, because an attach in a process that is already attached
    // would return without reading the address file again.
    vyttest::writeFile(node.file("mappedSipProcessTblAddr"), "99999999\n");
    EXPECT_FALSE(ShmCachedTbl::attach(false));
    EXPECT_EQ(ShmSipProcessTblModifier::first(), nullptr);
}

// Each unconditional create empties the tables and rewrites the address
// file as one line: the table's new offset in its arena.
TEST(ShmSetTest, UnconditionalCreateRewritesTheAddressFileWithTheNewOffset)
{
    // The second round creates over the files and the contact left by the first, so its count of 0
    // shows that the tables were emptied and not merely found new.
    cShmTestNode node;
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(ShmCachedTbl::create(true));
        EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 0) << round;
        ASSERT_TRUE(ShmContactTblModifier::add({1, 2, 3, 4}));
        // The file holds a distance from the arena's base and not an address, since each process
        // may map the arena elsewhere. The expected text is that number followed by one newline.
        const std::ptrdiff_t offset =
            reinterpret_cast<char*>(XDMI::CONTACTTBL) - XDMI::ShmContactTblStorMgr::baseAddr;
        EXPECT_EQ(readFile(node.file("mappedContactTblAddr")), std::to_string(offset) + "\n") << round;
    }
}

// An attach that asks for the print writes the print file only when all six
// tables attached; an empty address file fails its table alone.
TEST(ShmSetTest, APrintedAttachWritesThePrintFileOnlyWhenEveryTableAttached)
{
    cShmTestNode node;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    ASSERT_TRUE(ShmSipProcessTblModifier::add("uagate11"));
    ASSERT_TRUE(ShmCachedTbl::detach());
    const std::string print = node.file("XdmShmInit.result.txt");
    const std::string address = node.file("mappedAccessTokenTblAddr");
    // The valid offset is kept so that the same table can be made attachable again further down,
    // without creating the set anew.
    const std::string offset = readFile(address);
    // A known text in the print file makes an unwanted write visible: the failed attach must leave
    // exactly this marker.
    vyttest::writeFile(print, "marker");
    vyttest::writeFile(address, "");
    EXPECT_FALSE(ShmCachedTbl::attach(true));
    EXPECT_EQ(readFile(print), "marker");
    EXPECT_NE(node.operatorLog().find("Cannot read table file " + address), std::string::npos);
    EXPECT_STREQ(ShmSipProcessTblModifier::first(), "uagate11");
    // The failed attach still counts as attached, so the process has to detach before a new attach
    // looks at the repaired address file.
    ASSERT_TRUE(ShmCachedTbl::detach());
    vyttest::writeFile(address, offset);
    ASSERT_TRUE(ShmCachedTbl::attach(true));
    EXPECT_NE(readFile(print).find("[SIP process] TABLE"), std::string::npos);
}

// The set's steps are traced; a directory that cannot be made is reported
// and fails the set.
TEST(ShmSetTest, TheSetTracesItsStepsAndReportsADirectoryItCannotMake)
{
    {
        cShmTestNode node;
        // The trace goes to standard output, so it is switched on together with gtest's capture.
        // It is switched off again before the expectations, because the setting would otherwise
        // stay on for later tests in this process.
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const bool created = ShmCachedTbl::create(true);
        const bool attached = ShmCachedTbl::attach(false);
        ShmCachedTbl::print();
        // Both detach calls have to run for the "already called" line to appear. They do, because
        // the first returns true and && goes on to the second.
        const bool detached = ShmCachedTbl::detach() && ShmCachedTbl::detach();
        const bool quiet = ShmCachedTbl::create(false);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_TRUE(created && attached && detached && quiet);
        // Each search starts where the previous text was found, so the texts must come in this
        // order. The last "XDM Tables created." therefore cannot be satisfied by the first
        // create's line: it has to follow the detach message.
        std::size_t at = 0;
        for (const std::string& text :
             {std::string("Creating XDM Tables - uncond(true)"), std::string("XDM Tables created."),
              std::string("Attach was already called by this process."),
              "Printing XDM SHM tables to: " + node.file("XdmShmInit.result.txt"),
              std::string("Detach was already called by this process."), std::string("XDM Tables created.")})
        {
            at = traced.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << "\n" << traced;
        }
        // The search starts behind the detach message, so it sees the trace of create(false) alone
        // and not the first create's "Creating XDM Tables" line.
        EXPECT_EQ(traced.find("Creating XDM Tables", traced.find("Detach was already")), std::string::npos)
            << "a create that is not unconditional says so";
    }
    struct sCase
    {
        const char* what;
        const char* home;  // below the node's directory, or nullptr: unset
        // This is a format for snprintf below, where %s receives the node's directory. The case
        // without %s ignores the extra argument.
        const char* reported;
    };
    const sCase cases[] = {
        {"no install root", nullptr, "Cannot create XDM shared memory directory. QUV_HOME environment not set"},
        {"a root below a file", "/marker", "Cannot create XDM shared memory directory %s/marker/callp/etc/xdm. Error: 20"},
    };
    for (const sCase& c : cases)
    {
        cShmTestNode node;
        // The marker is a regular file, so making a directory below it fails with ENOTDIR, which
        // is the 20 in the expected message on Linux.
        vyttest::writeFile(node.dir() + "/marker", "");
        if (c.home == nullptr)
            ::unsetenv("QUV_HOME");
        else
            ::setenv("QUV_HOME", (node.dir() + c.home).c_str(), 1);
        EXPECT_FALSE(ShmCachedTbl::create(true)) << c.what;
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.reported, node.dir().c_str());
        EXPECT_NE(node.operatorLog().find(expected), std::string::npos) << c.what << "\n" << node.operatorLog();
        // The flag must stay false after a failure, so that nothing later takes the directory as
        // found.
        EXPECT_FALSE(XDMI::ShmRuntimeFileName::m_gotShmDir) << c.what;
    }
}

TEST(ShmSetTest, FacadesBeforeCreateAnswerTheirFailureValues)
{
    // A node without create gives a process in which no table is attached. Every call here has to
    // notice that and return, rather than go through a null table pointer.
    cShmTestNode node;
    ShmContact c{1, 1, 1, 1};
    ShmDbUpdateRecord r;
    ShmAccessToken t;
    ShmEpEncrypt e;
    std::vector<ShmAssocContacts> pairs;
    EXPECT_FALSE(ShmSipProcessTblModifier::add("x"));
    EXPECT_FALSE(ShmContactTblModifier::add(c));
    EXPECT_FALSE(ShmContactTblModifier::getFirst(c));
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 0);
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::readFromTop(r));
    // For isEmpty the answer without a table is true, so a loop that drains until the queue is
    // empty ends at once.
    EXPECT_TRUE(ShmDbUpdateRecordTblModifier::isEmpty());
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 0);
    EXPECT_FALSE(ShmAssocEpTblModifier::getAssocEpList(1, pairs));
    EXPECT_FALSE(ShmEpEncryptTblModifier::getEpEncrypt(1, e));
    EXPECT_FALSE(ShmAccessTokenTblModifier::add(t));
    EXPECT_EQ(ShmAccessTokenTblModifier::tokenCount(), 0);
    std::ostringstream out;
    ShmCachedTbl::print(out);  // prints nothing, fails nothing
}

class ShmTableTest : public ::testing::Test
{
protected:
    // An ASSERT that fails in SetUp makes gtest skip the test body, so the tests below can rely on
    // attached, empty tables.
    void SetUp() override { ASSERT_TRUE(ShmCachedTbl::create(true)); }
    // As a member the node is built before SetUp runs, and create therefore works inside its
    // directory. gtest makes a new fixture object for each test, so no test sees another's tables.
    cShmTestNode m_node;
};

TEST_F(ShmTableTest, SipProcessCountsOrderAndPrintReadBack)
{
    EXPECT_EQ(ShmSipProcessTblModifier::first(), nullptr);
    ASSERT_TRUE(ShmSipProcessTblModifier::add("uagate11"));
    // A repeated add raises the name's count and makes no second entry: two adds give 2, the
    // removes bring it to 1 and then 0, and a third remove leaves it at 0. A name once added still
    // gives true there, while one that was never added gives false.
    ASSERT_TRUE(ShmSipProcessTblModifier::add("uagate11"));
    EXPECT_TRUE(ShmSipProcessTblModifier::remove("uagate11"));
    EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate11"), 1);
    EXPECT_TRUE(ShmSipProcessTblModifier::remove("uagate11"));
    EXPECT_TRUE(ShmSipProcessTblModifier::remove("uagate11"));
    EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate11"), 0);
    EXPECT_FALSE(ShmSipProcessTblModifier::remove("never"));

    cShmTestNode other;  // a fresh set for the order
    ASSERT_TRUE(ShmCachedTbl::create(true));
    for (const char* n : {"a", "b", "c"})
        ShmSipProcessTblModifier::add(n);
    std::vector<std::string> walked;
    for (const char* n = ShmSipProcessTblModifier::first(); n != nullptr; n = ShmSipProcessTblModifier::next())
        walked.push_back(n);
    // New names go to the front of the list, so the walk delivers the last one added first.
    EXPECT_EQ(walked, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(ShmSipProcessTblModifier::next(), nullptr);

    cShmTestNode printed;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    ShmSipProcessTblModifier::add("a");
    ShmSipProcessTblModifier::add("b");
    ShmSipProcessTblModifier::add("b");
    std::ostringstream out;
    ShmSipProcessTblModifier::print(out);
    const std::string hyphens = "/*-------------------------------------------------\n";
    // The print follows the list, so b stands before a, with its count of 2 in brackets after the
    // padded name. Each entry ends with an empty line.
    EXPECT_EQ(out.str(), hyphens + "/* [SIP process] TABLE\n" + hyphens + "/* NAME            \n" + hyphens +
                             "  b                [2]\n\n  a                [1]\n\n");
    cShmTestNode readBack;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    // A line longer than 127 characters ends the read.
    std::istringstream in(out.str() + std::string(130, 'x') + "\n  late  [1]\n");
    in >> *XDMI::SIPPROCESSTBL;
    walked.clear();
    for (const char* n = ShmSipProcessTblModifier::first(); n != nullptr; n = ShmSipProcessTblModifier::next())
        walked.push_back(n);
    // The read puts each name at the front, so reading "b" and then "a" turns the order round.
    // "late" is missing because it stands behind the line of 130 characters that ended the read.
    EXPECT_EQ(walked, (std::vector<std::string>{"a", "b"}));
    // The count in brackets is not taken over: b was printed with [2] and comes back with 1, as
    // after a single add.
    EXPECT_EQ(XDMI::SIPPROCESSTBL->count("b"), 1);
}

// A walk asked past its end says so, then that the end is reached; the
// lines of a whole walk in order.
TEST_F(ShmTableTest, SipProcessWalkPastTheEndTracesTheEndAgain)
{
    // With one entry the walk is as short as it can be: first delivers "a", the first next meets
    // the end, and the second next is asked once more after the end.
    ASSERT_TRUE(ShmSipProcessTblModifier::add("a"));
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const char* first = ShmSipProcessTblModifier::first();
    const char* end = ShmSipProcessTblModifier::next();
    const char* again = ShmSipProcessTblModifier::next();
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "a");
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(again, nullptr);
    std::vector<std::string> lines;
    std::istringstream in(traced);
    for (std::string line; std::getline(in, line);)
        if (line.find("Sip Process Table") != std::string::npos)
            lines.push_back(line.substr(line.find(": ") + 2));
    // Three lines come from two calls: the first next reports the end, and the second reports that
    // the end was already reached and then the end again.
    EXPECT_EQ(lines, (std::vector<std::string>{"End of Sip Process Table reached",
                                               "Already reached the end of Sip Process Table",
                                               "End of Sip Process Table reached"}));
}

// A walk goes by list node, not by name: a print-out edited to hold a name
// longer than an entry keeps (two entries of the same cut text) is walked
// once through to its end.
TEST_F(ShmTableTest, SipProcessWalkEndsOverEntriesOfTheSameText)
{
    const std::string longName = "uagate-long-alias-01";  // 20 characters, kept as 16
    std::istringstream in("  " + longName + " [1]\n\n  " + longName + " [1]\n\n  uagate11 [1]\n");
    in >> *XDMI::SIPPROCESSTBL;
    std::vector<std::string> walked;
    const char* n = ShmSipProcessTblModifier::first();
    // The limit of ten steps keeps the test from hanging. A walk that looked up its place by name
    // would find the first of the two equal entries again and again.
    for (int step = 0; n != nullptr && step < 10; ++step, n = ShmSipProcessTblModifier::next())
        walked.push_back(n);
    // The names come in reverse order of the text read, so uagate11, which was read last, is
    // delivered first. The two others are the same 16 characters, once for each entry.
    EXPECT_EQ(walked, (std::vector<std::string>{"uagate11", longName.substr(0, 16), longName.substr(0, 16)}));
    EXPECT_EQ(n, nullptr);
}

// A list node that refers to no entry gives no name, and the walk goes on
// past it to the nodes behind.
TEST_F(ShmTableTest, SipProcessWalkGoesOnPastANodeWithoutEntry)
{
    ASSERT_TRUE(ShmSipProcessTblModifier::add("a"));
    ASSERT_TRUE(ShmSipProcessTblModifier::add("b"));
    std::uint32_t head = 0;
    // Offset 4 of the table object holds the reference to the list's first node. References are
    // offsets from the arena's base, and 0 stands for none.
    std::memcpy(&head, reinterpret_cast<char*>(XDMI::SIPPROCESSTBL) + 4, sizeof head);
    ASSERT_NE(head, 0u);
    const std::uint32_t none = 0;
    // A node's first four bytes refer to its entry. Clearing them leaves the link to the next node
    // intact, so the walk can still get past this one.
    std::memcpy(XDMI::ShmSipProcessTblStorMgr::baseAddr + head, &none, sizeof none);  // b's node loses its entry
    // Here nullptr does not mean that the walk is over: the front node has no name to give, and
    // the next call delivers "a" from the node behind it.
    EXPECT_EQ(ShmSipProcessTblModifier::first(), nullptr);
    const char* behind = ShmSipProcessTblModifier::next();
    ASSERT_NE(behind, nullptr);
    EXPECT_STREQ(behind, "a");
    EXPECT_EQ(ShmSipProcessTblModifier::next(), nullptr);
}

// The SIP-process facade reports an exception under the types its
// operations catch: the changes catch std::bad_alloc, every operation
// std::exception and any other; a damaged list (std::runtime_error, which
// none of them names) is reported as std::exception.
TEST_F(ShmTableTest, SipProcessFacadeReportsADamagedListAsAStandardException)
{
    ASSERT_TRUE(ShmSipProcessTblModifier::add("uagate11"));
    ASSERT_TRUE(ShmSipProcessTblModifier::add("uagate12"));
    // This walk has to begin while the list is still sound. The "next" case needs a position to go
    // on from, and it stands first in the table below so that no other case restarts the walk.
    ASSERT_NE(ShmSipProcessTblModifier::first(), nullptr);  // a walk under way, for next
    char* object = reinterpret_cast<char*>(XDMI::SIPPROCESSTBL);
    std::uint32_t head = 0;
    std::memcpy(&head, object + 4, sizeof head);
    ASSERT_NE(head, 0u);
    const std::uint32_t damaged = 3;  // a reference no node can have (not aligned)

    // print returns its stream even when it fails, so its case can only check that the same stream
    // came back. The failure itself shows in the operator log.
    std::ostringstream printed;
    struct sCase
    {
        const char* operation;
        std::function<bool()> failed;  // runs it: true when it gave its failure value
    };
    const sCase cases[] = {
        {"next", [] { return ShmSipProcessTblModifier::next() == nullptr; }},
        {"first", [] { return ShmSipProcessTblModifier::first() == nullptr; }},
        {"print", [&printed] { return &ShmSipProcessTblModifier::print(printed) == &printed; }},
        {"remove", [] { return !ShmSipProcessTblModifier::remove("uagate11"); }},
        {"add", [] { return !ShmSipProcessTblModifier::add("uagate13"); }},
    };
    for (const sCase& k : cases)
    {
        // Damaged anew each time: a change that fails empties a damaged table.
        std::memcpy(object + 4, &damaged, sizeof damaged);
        // The log grows through the whole test, so its length is remembered and only the text
        // added by this one operation is searched. A message from an earlier case cannot satisfy a
        // later one.
        const std::size_t before = m_node.operatorLog().size();
        EXPECT_TRUE(k.failed()) << k.operation;
        const std::string added = m_node.operatorLog().substr(before);
        EXPECT_NE(added.find("Xdm Shared Memory Exception std::exception at src/shmSipProcessTblModifier"),
                  std::string::npos)
            << k.operation << ": " << added;
    }
    // The failed add emptied the damaged table; it works on.
    EXPECT_EQ(ShmSipProcessTblModifier::first(), nullptr);
    // The table has been emptied by the failed add and not left damaged, so the same name goes in
    // now and counts 1.
    EXPECT_TRUE(ShmSipProcessTblModifier::add("uagate13"));
    EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate13"), 1);
}

// getFirst starts the calling thread's walk afresh, so the helper can be called at any time and
// returns the ids in the table's own order. It also ends any walk the caller had under way on this
// thread.
std::vector<int> contactWalk()
{
    std::vector<int> ids;
    ShmContact c;
    for (bool ok = ShmContactTblModifier::getFirst(c); ok; ok = ShmContactTblModifier::getNext(c))
        ids.push_back(c.m_contactId);
    return ids;
}

TEST_F(ShmTableTest, ContactsWalkInExpiryOrderAndKeepTheirFields)
{
    ASSERT_TRUE(ShmContactTblModifier::add({7, 70, 60, 100}));
    ASSERT_TRUE(ShmContactTblModifier::add({3, 30, 60, 200}));
    ASSERT_TRUE(ShmContactTblModifier::add({5, 50, 60, 100}));
    // The order is by expiration time and then by id. Contacts 5 and 7 both expire at 100, so 5
    // comes first although it was added later, and 3 follows at 200.
    EXPECT_EQ(contactWalk(), (std::vector<int>{5, 7, 3}));
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 3);
    // A present id keeps its values.
    EXPECT_TRUE(ShmContactTblModifier::add({7, 99, 1, 1}));
    // The second add for id 7 returns true but keeps the first values, so the time stays 100 and
    // does not become 1.
    EXPECT_EQ(ShmContactTblModifier::getExpirationTime(7), 100);
    // Modify moves it in the expiry order and keeps its endpoint.
    EXPECT_TRUE(ShmContactTblModifier::modify(7, {7, 0, 61, 300}));
    // Contact 7 moved from 100 to 300 and so from the middle to the end, behind contact 3 at 200.
    EXPECT_EQ(contactWalk(), (std::vector<int>{5, 3, 7}));
    EXPECT_EQ(ShmContactTblModifier::getTimeToLive(7), 61);
    ShmContact c;
    ShmContactTblModifier::getFirst(c);
    EXPECT_EQ(c.m_endpointId, 50);
    // Modify of an absent id adds; remove of an absent id is no failure.
    EXPECT_TRUE(ShmContactTblModifier::modify(9, {9, 90, 5, 50}));
    // The contact added by modify expires at 50, earlier than all the others, and so leads the
    // walk.
    EXPECT_EQ(contactWalk().front(), 9);
    EXPECT_TRUE(ShmContactTblModifier::remove(42));
    // An absent id reads as expiration time 0, the same value a failed look-up gives.
    EXPECT_EQ(ShmContactTblModifier::getExpirationTime(42), 0);
    for (int id : {3, 5, 7, 9})
        EXPECT_TRUE(ShmContactTblModifier::remove(id));
    EXPECT_FALSE(ShmContactTblModifier::getFirst(c));
    std::ostringstream out;
    ShmContactTblModifier::print(out);
    const std::string text = out.str();
    // With every contact removed, the print consists of its five header lines and nothing more.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_TRUE(XDMI::CONTACTTBL->check());
}

TEST(ShmContactKeyTest, ARecordComparesAsTheKeyOfItsIdAndExpiration)
{
    struct sCase
    {
        ShmContact contact;
        // A key holds the id and the expiration time, in that order. The comparison looks at the
        // time first, although the id is written first.
        XDMI::ShmContactKey key;
        bool equal;
        bool less;
        bool greater;
    };
    const sCase cases[] = {
        {{7, 70, 60, 100}, {7, 100}, true, false, false},  // endpoint and time to live play no part
        {{7, 0, 0, 100}, {8, 100}, false, true, false},    // same time: the smaller id first
        {{9, 0, 0, 100}, {8, 100}, false, false, true},
        {{9, 0, 0, 50}, {1, 100}, false, true, false},     // the earlier time first, whatever the id
        {{1, 0, 0, 200}, {9, 100}, false, false, true},
    };
    for (const sCase& c : cases)
    {
        // The four operators are checked one by one, since they are separate functions and one
        // could disagree with the others. Inequality has no column of its own: it must be the
        // opposite of equality.
        EXPECT_EQ(c.contact == c.key, c.equal) << c.contact.m_contactId;
        EXPECT_EQ(c.contact != c.key, !c.equal) << c.contact.m_contactId;
        EXPECT_EQ(c.contact < c.key, c.less) << c.contact.m_contactId;
        EXPECT_EQ(c.contact > c.key, c.greater) << c.contact.m_contactId;
    }
}

// Damaged links met by a facade operation are reported under the type that
// operation catches: the look-ups and the walk name std::runtime_error, the
// count and the print catch only std::exception (and any other).
TEST_F(ShmTableTest, ContactFacadeReportsADamagedTreeUnderTheTypeItCatches)
{
    ASSERT_TRUE(ShmContactTblModifier::add({1, 10, 60, 10}));
    ASSERT_TRUE(ShmContactTblModifier::add({2, 20, 60, 20}));
    char* object = reinterpret_cast<char*>(XDMI::CONTACTTBL);
    using tIdNode = CMN::sMapNode<int>;
    using tExpiryNode = CMN::sMapNode<XDMI::ShmContactKey>;
    std::uint32_t idRoot = 0;
    std::uint32_t expiryRoot = 0;
    // The table object keeps the root of the id index at offset 4 and the root of the expiry index
    // at offset 32. Both indexes hold the same two contacts under different keys.
    std::memcpy(&idRoot, object + 4, sizeof idRoot);
    std::memcpy(&expiryRoot, object + 32, sizeof expiryRoot);
    tIdNode* byId = CMN::resolve<tIdNode, XDMI::ShmContactTblStorMgr>(idRoot);
    tExpiryNode* byExpiry = CMN::resolve<tExpiryNode, XDMI::ShmContactTblStorMgr>(expiryRoot);
    // The test depends on the shape of the trees: contact 1 at the root and contact 2 as its right
    // child. These assertions stop it if the trees were built otherwise, because damaging the
    // right link would then hit nothing.
    ASSERT_EQ(byId->m_key, 1);
    ASSERT_NE(byId->m_right, 0u);
    ASSERT_NE(byExpiry->m_right, 0u);
    // The good links are kept, since the table must be whole again at the end and a damaged
    // reference cannot be worked out from the other data.
    const std::uint32_t idRight = byId->m_right;
    const std::uint32_t expiryRight = byExpiry->m_right;
    // A reference that no node can have (not aligned): both trees damaged
    // below their roots.
    byId->m_right = 3;
    byExpiry->m_right = 3;

    std::ostringstream printed;
    ShmContact c;
    struct sCase
    {
        const char* operation;
        std::function<bool()> failed; // runs it: true when it gave its failure value
        const char* type;
    };
    const sCase cases[] = {
        {"getTimeToLive", [] { return ShmContactTblModifier::getTimeToLive(2) == 0; }, "std::runtime_error"},
        {"getExpirationTime", [] { return ShmContactTblModifier::getExpirationTime(2) == 0; }, "std::runtime_error"},
        {"getNext", [&c] { return ShmContactTblModifier::getFirst(c) && !ShmContactTblModifier::getNext(c); },
         "std::runtime_error"},
        {"getTotalContacts", [] { return ShmContactTblModifier::getTotalContacts() == 0; }, "std::exception"},
        {"print", [&printed] { return &ShmContactTblModifier::print(printed) == &printed; }, "std::exception"},
    };
    for (const sCase& k : cases)
    {
        const std::size_t before = m_node.operatorLog().size();
        EXPECT_TRUE(k.failed()) << k.operation;
        // Only the text logged since the operation began is looked at, so each case must produce
        // its own report.
        const std::string added = m_node.operatorLog().substr(before);
        EXPECT_NE(added.find(std::string("Xdm Shared Memory Exception ") + k.type + " at src/shmContactTblModifier"),
                  std::string::npos)
            << k.operation << ": " << added;
    }
    byId->m_right = idRight;
    byExpiry->m_right = expiryRight;
    // With the links back, both contacts are counted again. The failed operations reported the
    // damage without changing the table.
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 2);
    EXPECT_TRUE(XDMI::CONTACTTBL->check());
}

// A modify that gives back what it replaced: the values as they were, then
// the change as a plain modify makes it (an absent id: zeros, and added).
TEST_F(ShmTableTest, ContactModifyGivesBackTheTimesItReplaced)
{
    ASSERT_TRUE(ShmContactTblModifier::add({7, 70, 60, 100}));
    struct sCase
    {
        int id;
        ShmContact change;
        int ttlBefore;
        int expiryBefore;
    };
    // The cases build on one another. The second expects 61 and 300 as the old times because the
    // first has just set them, so their order cannot be changed.
    const sCase cases[] = {
        {7, {7, 0, 61, 300}, 60, 100},  // present: its times before
        {7, {7, 0, 62, 300}, 61, 300},  // the same expiry again: only the time to live moves
        {9, {9, 90, 5, 50}, 0, 0},      // absent: nothing before, then added
    };
    for (const sCase& c : cases)
    {
        // The record starts with values of its own, so the zeros expected for the absent id show
        // that modify wrote them and did not leave the record alone.
        ShmContact before{1, 2, 3, 4};
        ASSERT_TRUE(ShmContactTblModifier::modify(c.id, c.change, before)) << c.id;
        EXPECT_EQ(before.m_timeToLive, c.ttlBefore) << c.id;
        EXPECT_EQ(before.m_expirationTime, c.expiryBefore) << c.id;
        EXPECT_EQ(ShmContactTblModifier::getTimeToLive(c.id), c.change.m_timeToLive) << c.id;
        EXPECT_EQ(ShmContactTblModifier::getExpirationTime(c.id), c.change.m_expirationTime) << c.id;
    }
    // Contact 9 expires at 50 and contact 7 at 300, so the added contact is walked first.
    EXPECT_EQ(contactWalk(), (std::vector<int>{9, 7}));
    EXPECT_TRUE(XDMI::CONTACTTBL->check());
}

TEST_F(ShmTableTest, ContactWalkSurvivesRemovingWhatItDeliveredAndOtherWalkers)
{
    // The remainder by 5 spreads twenty contacts over five expiration times, four to each. The
    // walk therefore has to get through equal times by id as well as from one time to the next.
    for (int id = 1; id <= 20; ++id)
        ASSERT_TRUE(ShmContactTblModifier::add({id, id, 60, 1000 + (id % 5)}));
    // The audit: removes each expired contact right after it was delivered.
    std::vector<int> seen;
    ShmContact c;
    for (bool ok = ShmContactTblModifier::getFirst(c); ok; ok = ShmContactTblModifier::getNext(c))
    {
        seen.push_back(c.m_contactId);
        if (c.m_contactId % 2 == 0)
        {
            // The contact removed is the one the walk stands on. getNext must find the following
            // contact without it; a walk that held on to the removed node would lose its place or
            // skip.
            ASSERT_TRUE(ShmContactTblModifier::remove(c.m_contactId));
        }
    }
    EXPECT_EQ(seen.size(), 20u);
    // Twenty deliveries alone could hide one contact skipped and another seen twice. Twenty
    // different ids rule that out.
    EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 20u);
    // The ten even ids were removed during the walk and the ten odd ones remain.
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 10);
    // Two walkers interleaved on two threads each see every contact once.
    std::vector<int> a;
    std::vector<int> b;
    // Each thread has a walk position of its own. With a shared one the two loops would divide the
    // ten contacts between them, and neither list would equal a full walk. The yield makes it
    // likely that their steps mix.
    std::thread ta([&] {
        ShmContact x;
        for (bool ok = ShmContactTblModifier::getFirst(x); ok; ok = ShmContactTblModifier::getNext(x))
        {
            a.push_back(x.m_contactId);
            std::this_thread::yield();
        }
    });
    std::thread tb([&] {
        ShmContact x;
        for (bool ok = ShmContactTblModifier::getFirst(x); ok; ok = ShmContactTblModifier::getNext(x))
        {
            b.push_back(x.m_contactId);
            std::this_thread::yield();
        }
    });
    ta.join();
    tb.join();
    EXPECT_EQ(a, contactWalk());
    EXPECT_EQ(b, contactWalk());
    EXPECT_EQ(a.size(), 10u);
}

TEST_F(ShmTableTest, ContactAddIsAllOrNothingInAFullArena)
{
    // Ids run from 1 and expiration times from 0, so contact 1 has the time 0. The loop ends at
    // the first add that is refused, when the arena has no room left.
    int added = 0;
    while (ShmContactTblModifier::add({added + 1, 1, 1, added}))
        ++added;
    // This guards against an add that is refused early for another reason, which would make the
    // checks on a full arena meaningless.
    ASSERT_GT(added, 100);
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), added);
    // The refused contact must not be found by its id: an add that needs room in two indexes may
    // not leave an entry in just one of them.
    EXPECT_EQ(ShmContactTblModifier::getExpirationTime(added + 1), 0);
    EXPECT_TRUE(XDMI::CONTACTTBL->check());
    EXPECT_NE(m_node.operatorLog().find("Xdm Shared Memory Exception std::bad_alloc"), std::string::npos);
    // Modify that moves the expiry needs a node: refused as a whole.
    EXPECT_FALSE(ShmContactTblModifier::modify(1, {1, 1, 5, 999999}));
    // Contact 1 was added with expiration time 0, so 0 is its old value here. That it is still in
    // the table shows in the time to live of 1 on the next line, where an absent id would give 0
    // and the refused change 5.
    EXPECT_EQ(ShmContactTblModifier::getExpirationTime(1), 0);
    EXPECT_EQ(ShmContactTblModifier::getTimeToLive(1), 1);
    EXPECT_TRUE(XDMI::CONTACTTBL->check());
}

XdmEndpointContact_t contact(int id, int endpoint, int ts)
{
    XdmEndpointContact_t c;
    c.m_id = id;
    c.m_endpointId = endpoint;
    c.m_timestamp = ts;
    c.setHost("10.0.0.1");
    return c;
}

// Builds a queue record with just the part its type uses: an endpoint for an endpoint update,
// nothing for an end record, and a contact for the rest. The contact's id is ten times the
// endpoint's, so endpoint 4 goes with contact 40.
ShmDbUpdateRecord queued(ShmDbUpdateRecordType type, int ts, int endpoint)
{
    ShmDbUpdateRecord r;
    r.setRecordType(type);
    r.setTimeStamp(ts);
    if (type == XDM_SHM_UPDT_ENDPOINT_UPDT)
    {
        XdmEndpoint_t ep;
        ep.m_id = endpoint;
        r.setEndpoint(ep);
    }
    else if (type != XDM_SHM_UPDT_END_TRANSACTION)
        r.setContact(contact(endpoint * 10, endpoint, ts));
    return r;
}

// Reads the queue's order back from its printed form, so that looking at it removes nothing. Each
// pair is the record type and its time stamp.
std::vector<std::pair<int, int>> queueOldestFirst()
{
    std::vector<std::pair<int, int>> out;
    std::ostringstream text;
    ShmDbUpdateRecordTblModifier::display(text, true);
    std::istringstream in(text.str());
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 2, "  ") == 0)
        {
            // The fields stand in this order in the line. The contact and endpoint ids are read
            // just to get past them to the time stamp.
            int type = 0, cid = 0, ep = 0, ts = 0;
            std::istringstream(line) >> type >> cid >> ep >> ts;
            out.emplace_back(type, ts);
        }
    return out;
}

TEST_F(ShmTableTest, QueueEmptyOperationsAndTransactionShape)
{
    ShmDbUpdateRecord r;
    // The stamp of 77 is there to be found again: a read from an empty queue must return false and
    // leave the caller's record as it was.
    r.setTimeStamp(77);
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::readFromTop(r));
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::removeFromTop(r));
    EXPECT_EQ(r.getTimeStamp(), 77);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::setAllSynch(), 0);
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::remove(ShmDbUpdateRecordRemove()));
    EXPECT_TRUE(ShmDbUpdateRecordTblModifier::isEmpty());

    ShmDbUpdateRecordTransaction tx;
    // A transaction without any change is refused as a whole, so the queue does not receive a lone
    // end record either.
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    // Endpoint updates and the end record bring no time of their own and take the clock's. Fixing
    // the clock makes their stamps predictable.
    wibTimeSetTestClock(5000);
    tx.addContactCount = 1;
    tx.addContactList = new XdmEndpointContact_t[1]{contact(11, 1, 10)};
    tx.modifyContactCount = 1;
    tx.modifyContactList = new XdmEndpointContact_t[1]{contact(12, 1, 20)};
    tx.removeContactCount = 1;
    tx.removeContactList = new XdmEndpointContact_t[1]{contact(13, 1, 30)};
    tx.updateEndpointCount = 1;
    tx.updateEndpointList = new XdmEndpoint_t[1];
    tx.updateEndpointList[0].m_id = 1;
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, true));
    wibTimeSetTestClock(0);
    // The queue's order is set by the kind of change and not by the order in which the lists were
    // filled: removals (4), additions (2), modifications (3), endpoint updates (1) and then the
    // end record (5). Contact records keep their own stamps of 30, 10 and 20; the last two carry
    // the clock's 5000.
    EXPECT_EQ(queueOldestFirst(), (std::vector<std::pair<int, int>>{{4, 30}, {2, 10}, {3, 20}, {1, 5000}, {5, 5000}}));
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::readFromTop(r));
    EXPECT_EQ(r.getContact().m_id, 13);
    EXPECT_STREQ(r.getContact().m_host, "10.0.0.1");
    // The flag comes from the second argument of addTransaction, which was true here.
    EXPECT_TRUE(r.isSynchronized());
    // The result is the number of records in the queue, and the record removed next shows that the
    // call has cleared their flag. The record read before it was a copy and kept its own.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::setAllSynch(), 5);
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::removeFromTop(r));
    EXPECT_FALSE(r.isSynchronized());
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 4);
    tx.clear();
    // Clearing twice must do no harm: the first call releases the lists and sets the counts to 0,
    // and the second finds nothing to release.
    tx.clear();
    EXPECT_EQ(tx.addContactCount + tx.modifyContactCount + tx.removeContactCount + tx.updateEndpointCount, 0);
}

// A queued transaction's records each carry their own change, and in the
// part their type does not use the one the record before them carried (an
// empty part before the first): an endpoint update the run's last contact,
// the end record the last contact and the last endpoint. Read back whole
// and imaged again, each record is byte for byte what a record built with
// those parts images.
TEST_F(ShmTableTest, QueueRecordsCarryTheirChangeAndTheRunsEarlierParts)
{
    ShmDbUpdateRecordTransaction tx;
    tx.addContactCount = 1;
    tx.addContactList = new XdmEndpointContact_t[1]{contact(31, 3, 50)};
    tx.modifyContactCount = 1;
    tx.modifyContactList = new XdmEndpointContact_t[1]{contact(32, 3, 60)};
    tx.updateEndpointCount = 2;
    tx.updateEndpointList = new XdmEndpoint_t[2];
    tx.updateEndpointList[0].m_id = 3;
    ASSERT_TRUE(tx.updateEndpointList[0].setIpAddress("198.51.100.9"));
    tx.updateEndpointList[1].m_id = 4;
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    // Keeps the fields that tell which contact and which endpoint a record carries, whatever its
    // type, since the parts a type does not use are checked here too.
    struct sSeen
    {
        int m_type;
        int m_contactId;
        int m_endpointId;
        std::string m_host;
        std::string m_ip;
    };
    std::vector<sSeen> seen;
    std::vector<ShmDbUpdateRecord> read;
    ShmDbUpdateRecord r;
    while (ShmDbUpdateRecordTblModifier::removeFromTop(r))
    {
        seen.push_back({r.getRecordType(), r.getContact().m_id, r.getEndpoint().m_id, r.getContact().m_host,
                        r.getEndpoint().m_ipAddress});
        read.push_back(r);
    }
    const std::vector<std::tuple<int, int, int, std::string, std::string>> want = {
        {XDM_SHM_UPDT_CONTACT_CREATE, 31, 0, "10.0.0.1", ""},
        {XDM_SHM_UPDT_CONTACT_MODIFY, 32, 0, "10.0.0.1", ""},
        {XDM_SHM_UPDT_ENDPOINT_UPDT, 32, 3, "10.0.0.1", "198.51.100.9"},
        {XDM_SHM_UPDT_ENDPOINT_UPDT, 32, 4, "10.0.0.1", ""},
        {XDM_SHM_UPDT_END_TRANSACTION, 32, 4, "10.0.0.1", ""},
    };
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::make_tuple(seen[i].m_type, seen[i].m_contactId, seen[i].m_endpointId, seen[i].m_host,
                                  seen[i].m_ip),
                  want[i]);
    }
    // One record reused for the run, each change set into it in turn.
    ShmDbUpdateRecord work;
    // Every push_back copies work as it stands, so later changes to work do not reach the records
    // already built.
    std::vector<ShmDbUpdateRecord> built;
    const auto add = [&](ShmDbUpdateRecordType type, int stamp) {
        work.setRecordType(type);
        work.setTimeStamp(stamp);
        built.push_back(work);
    };
    // A contact set here stays in work while the endpoints are set further down. That repeats how
    // the queued records come to carry the parts of the records before them.
    work.setContact(tx.addContactList[0]);
    add(XDM_SHM_UPDT_CONTACT_CREATE, 50);
    work.setContact(tx.modifyContactList[0]);
    add(XDM_SHM_UPDT_CONTACT_MODIFY, 60);
    work.setEndpoint(tx.updateEndpointList[0]);
    // The stamps of these records were taken from the clock while queueing, so they are copied
    // from the records read. The images could not be equal otherwise.
    add(XDM_SHM_UPDT_ENDPOINT_UPDT, read[2].getTimeStamp());
    work.setEndpoint(tx.updateEndpointList[1]);
    add(XDM_SHM_UPDT_ENDPOINT_UPDT, read[3].getTimeStamp());
    add(XDM_SHM_UPDT_END_TRANSACTION, read[4].getTimeStamp());
    for (std::size_t i = 0; i < built.size(); ++i)
    {
        SCOPED_TRACE(i);
        std::vector<unsigned char> got(ShmDbUpdateRecord::IMAGE_SIZE), expected(ShmDbUpdateRecord::IMAGE_SIZE);
        ASSERT_TRUE(read[i].image(got.data()));
        ASSERT_TRUE(built[i].image(expected.data()));
        EXPECT_EQ(got, expected);
    }
}

// Reading the queue's oldest record into a record that held other values
// (long texts, the model's own aggregate state, a CSeq the copy never
// carries, the reserved bytes) leaves exactly what a new record read from
// the same image holds: nothing of the old record survives the read.
TEST_F(ShmTableTest, QueueReadIntoAUsedRecordHoldsOnlyTheQueuedOne)
{
    // Compares in two steps, because equal images say nothing about fields the image leaves out.
    // Those are compared one by one afterwards.
    const auto sameAs = [](const ShmDbUpdateRecord& got, const ShmDbUpdateRecord& want) {
        // The queue image byte for byte, then the fields no image carries.
        std::vector<unsigned char> a(ShmDbUpdateRecord::IMAGE_SIZE), b(ShmDbUpdateRecord::IMAGE_SIZE);
        ASSERT_TRUE(got.image(a.data()));
        ASSERT_TRUE(want.image(b.data()));
        EXPECT_EQ(a, b);
        const XdmEndpoint_t& ge = got.getEndpoint();
        const XdmEndpoint_t& we = want.getEndpoint();
        // The used record held 1 here, so 2 shows that the read set the field back to the value a
        // new record has.
        EXPECT_EQ(ge.m_aggregateState, 2);
        EXPECT_EQ(ge.m_aggregateState, we.m_aggregateState);
        EXPECT_EQ(ge.m_reserved1188, we.m_reserved1188);
        EXPECT_EQ(std::memcmp(ge.m_reserved1462, we.m_reserved1462, sizeof(ge.m_reserved1462)), 0);
        // The whole buffers are compared and not just the texts. Characters of a longer old text
        // behind the new terminator would go unnoticed in a string comparison.
        EXPECT_EQ(std::memcmp(ge.m_ipAddress, we.m_ipAddress, sizeof(ge.m_ipAddress)), 0);
        EXPECT_EQ(std::memcmp(ge.m_mgmtIpAddress, we.m_mgmtIpAddress, sizeof(ge.m_mgmtIpAddress)), 0);
        EXPECT_EQ(got.getContact().m_cSeq, want.getContact().m_cSeq);
        EXPECT_EQ(std::memcmp(got.getContact().m_host, want.getContact().m_host, sizeof(got.getContact().m_host)),
                  0);
    };
    // Makes a record in which the fields under test differ from those of a new one, so that
    // anything the read leaves untouched shows up as a difference.
    const auto used = [] {
        ShmDbUpdateRecord r;
        r.setRecordType(XDM_SHM_UPDT_CONTACT_MODIFY);
        r.setTimeStamp(99);
        r.setSynchronized(true);
        // A text much longer than the queued ones would leave its tail behind if a read copied
        // just the characters of the shorter text.
        std::string longText(300, 'q');
        r.getEndpoint().setIpAddress(longText.c_str());
        r.getEndpoint().setMgmtIpAddress(longText.c_str());
        r.getEndpoint().m_aggregateState = 1;
        std::memset(r.getEndpoint().m_reserved1462, 'r', sizeof(r.getEndpoint().m_reserved1462));
        r.getEndpoint().m_reserved1188 = 7;
        r.getContact().setHost(longText.c_str());
        // The queue does not carry this number, so the read has to reset it: taking over the image
        // alone would leave 1234 standing.
        r.getContact().m_cSeq = 1234;
        return r;
    };

    ShmDbUpdateRecordTransaction tx;
    tx.addContactCount = 1;
    tx.addContactList = new XdmEndpointContact_t[1]{contact(21, 2, 40)};
    tx.updateEndpointCount = 1;
    tx.updateEndpointList = new XdmEndpoint_t[1];
    tx.updateEndpointList[0].m_id = 2;
    ASSERT_TRUE(tx.updateEndpointList[0].setIpAddress("198.51.100.7"));
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    std::vector<ShmDbUpdateRecord> fresh;
    // The result counts transactions and the list holds records: one transaction here gives the
    // contact, the endpoint update and the end, hence three. They stay queued, so the loop below
    // can read them once more.
    ASSERT_EQ(ShmDbUpdateRecordTblModifier::readTransactionsFromTop(fresh, 1), 1);
    ASSERT_EQ(fresh.size(), 3U);

    for (const ShmDbUpdateRecord& drained : fresh)
    {
        ShmDbUpdateRecord want;
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::readFromTop(want));
        ShmDbUpdateRecord read = used();
        // Reading does not take the record off, so want and read come from the same one. Only
        // removeFromTop at the end of the pass moves the queue on to the next record of fresh.
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::readFromTop(read));
        sameAs(read, want);
        ShmDbUpdateRecord removed = used();
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::removeFromTop(removed));
        sameAs(removed, want);
        // The drain's copy holds the same record as far as its type uses it.
        EXPECT_EQ(drained.getRecordType(), want.getRecordType());
        EXPECT_EQ(drained.getTimeStamp(), want.getTimeStamp());
        EXPECT_EQ(drained.getRecordEndpointId(), want.getRecordEndpointId());
    }
    EXPECT_TRUE(ShmDbUpdateRecordTblModifier::isEmpty());
    // Index 1 is the endpoint update, between the contact and the end record.
    EXPECT_STREQ(fresh[1].getEndpoint().m_ipAddress, "198.51.100.7");
}

// The drain's reading takes of a record only the part its type uses; the
// other part stays empty. An image with both parts filled shows which.
TEST(ShmDbUpdateRecordRead, OnlyThePartOfTheRecordsTypeIsRead)
{
    struct sCase
    {
        // An empty record and an unknown type such as 9 are read with both parts, so nothing is
        // dropped when the type does not say which part counts. An end record uses neither.
        ShmDbUpdateRecordType type;
        bool endpoint;
        bool contact;
    };
    const sCase cases[] = {
        {XDM_SHM_UPDT_ENDPOINT_UPDT, true, false},   {XDM_SHM_UPDT_CONTACT_CREATE, false, true},
        {XDM_SHM_UPDT_CONTACT_MODIFY, false, true},  {XDM_SHM_UPDT_CONTACT_REMOVE, false, true},
        {XDM_SHM_UPDT_END_TRANSACTION, false, false}, {XDM_SHM_UPDT_EMPTY_RECORD, true, true},
        {static_cast<ShmDbUpdateRecordType>(9), true, true},
    };
    for (const sCase& c : cases)
    {
        // Both parts are filled whatever the type, with different endpoint ids: 77 in the endpoint
        // and 78 in the contact. A part that was not read can then be told from one that was.
        ShmDbUpdateRecord full;
        full.setRecordType(c.type);
        full.setTimeStamp(4321);
        full.setSynchronized(true);
        full.getEndpoint().m_id = 77;
        ASSERT_TRUE(full.getEndpoint().setIpAddress("198.51.100.9"));
        full.setContact(contact(701, 78, 4321));
        std::vector<unsigned char> image(ShmDbUpdateRecord::IMAGE_SIZE);
        ASSERT_TRUE(full.image(image.data()));

        ShmDbUpdateRecord read;
        ASSERT_TRUE(read.setUsed(image.data()));
        EXPECT_EQ(read.getRecordType(), c.type);
        EXPECT_EQ(read.getTimeStamp(), 4321);
        EXPECT_TRUE(read.isSynchronized());
        // A part that is not read keeps the values of a new record, an id of 0 and empty texts.
        EXPECT_EQ(read.getEndpoint().m_id, c.endpoint ? 77 : 0) << c.type;
        EXPECT_STREQ(read.getEndpoint().m_ipAddress, c.endpoint ? "198.51.100.9" : "") << c.type;
        EXPECT_EQ(read.getContact().m_id, c.contact ? 701 : 0) << c.type;
        EXPECT_STREQ(read.getContact().m_host, c.contact ? "10.0.0.1" : "") << c.type;
        // What the drain asks of every record is the same as a full read's.
        ShmDbUpdateRecord whole;
        ASSERT_TRUE(whole.set(image.data()));
        // The endpoint id is taken from the part the type uses, so leaving out the other part must
        // not change the answer.
        EXPECT_EQ(read.getRecordEndpointId(), whole.getRecordEndpointId()) << c.type;
    }
    ShmDbUpdateRecord none;
    // A null image is refused with false and is not read.
    EXPECT_FALSE(none.setUsed(nullptr));
}

TEST_F(ShmTableTest, QueuePurgesAndRemovesWholeTransactions)
{
    // Oldest first: A (ts 10), B (ts 10), E1 (ts 12), C (ts 20), E2 (ts 20).
    auto fill = [] {
        // The cases leave different remains in the queue, so it is drained before the five records
        // are added again.
        ShmDbUpdateRecord r;
        while (ShmDbUpdateRecordTblModifier::removeFromTop(r))
        {
        }
        ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 10, 1));
        ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_MODIFY, 10, 2));
        ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_END_TRANSACTION, 12, 0));
        ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 20, 3));
        ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_END_TRANSACTION, 20, 0));
    };
    const std::vector<std::pair<int, int>> newer{{2, 20}, {5, 20}};
    const std::vector<std::pair<int, int>> older{{2, 10}, {3, 10}, {5, 12}};
    // Both times must clear the same records. With 10, the records stamped 10 qualify but their
    // end record is stamped 12; it goes as well, since a transaction is removed whole and never
    // left without its start.
    for (int ts : {15, 10})
    {
        fill();
        ShmDbUpdateRecordId id;
        id.setTimeStamp(ts);
        EXPECT_TRUE(ShmDbUpdateRecordTblModifier::removeAllTransactionsOlderThanTS(id));
        EXPECT_EQ(queueOldestFirst(), newer) << ts;
    }
    fill();
    ShmDbUpdateRecordId early;
    early.setTimeStamp(5);
    // No record is as old as 5, so nothing is removed and the answer is false.
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::removeAllTransactionsOlderThanTS(early));
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 5);

    struct sCase
    {
        ShmDbUpdateRecordType type;
        int ts;
        int endpoint;
        std::vector<std::pair<int, int>> left;
    };
    // A notice names one record and the whole transaction around it goes. Naming A at time 10 also
    // removes B and its end record, and the second transaction stays. An end record can be named
    // just as well.
    const sCase cases[] = {
        {XDM_SHM_UPDT_CONTACT_CREATE, 20, 3, older},
        {XDM_SHM_UPDT_CONTACT_CREATE, 10, 1, newer},
        {XDM_SHM_UPDT_END_TRANSACTION, 20, 0, older},
    };
    for (const sCase& c : cases)
    {
        fill();
        ShmDbUpdateRecordRemove notice;
        notice.setRecordType(c.type);
        notice.setTimeStamp(c.ts);
        notice.setEndpointId(c.endpoint);
        EXPECT_TRUE(ShmDbUpdateRecordTblModifier::removeTransaction(notice));
        EXPECT_EQ(queueOldestFirst(), c.left);
    }
    // Two records match: remove takes the newer one.
    fill();
    // This record has the same type, time and endpoint as the oldest one, so the notice below
    // matches both.
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 10, 1));
    ShmDbUpdateRecordRemove notice;
    notice.setRecordType(XDM_SHM_UPDT_CONTACT_CREATE);
    notice.setTimeStamp(10);
    notice.setEndpointId(1);
    EXPECT_TRUE(ShmDbUpdateRecordTblModifier::remove(notice));
    EXPECT_EQ(queueOldestFirst().size(), 5u);
    // Six records less one leaves five, and the oldest still stands in front, so it was the newer
    // match that went. Unlike removeTransaction, remove takes a single record.
    EXPECT_EQ(queueOldestFirst().front(), (std::pair<int, int>{2, 10}));
    EXPECT_TRUE(XDMI::DBUPDATETBL->check());
}

// The drain copies whole transactions and takes them off only once written.
TEST_F(ShmTableTest, QueueCopiesWholeTransactionsFromTheTopAndRemovesThemOnlyWhenAsked)
{
    // Oldest first: A, B, E1, C, E2, then D of a transaction not ended yet.
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 10, 1));
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_MODIFY, 10, 2));
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_END_TRANSACTION, 12, 0));
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 20, 3));
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_END_TRANSACTION, 20, 0));
    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 30, 4));
    // The whole queue is noted before any copy is made, to be compared after each one.
    const auto all = queueOldestFirst();
    auto stamps = [](const std::vector<ShmDbUpdateRecord>& records) {
        std::vector<int> out;
        for (const ShmDbUpdateRecord& r : records)
            out.push_back(r.getTimeStamp());
        return out;
    };
    struct sCase
    {
        int max;
        int transactions;
        std::vector<int> stamps;
    };
    // The limit counts transactions: 1 gives the stamps 10, 10 and 12. A limit of 9 still gives
    // two transactions, because record D has no end record behind it yet.
    const sCase cases[] = {{0, 0, {}}, {1, 1, {10, 10, 12}}, {2, 2, {10, 10, 12, 20, 20}}, {9, 2, {10, 10, 12, 20, 20}}};
    for (const sCase& c : cases)
    {
        // The list starts with three records in it. They must be gone afterwards, also for a limit
        // of 0, so the call replaces the contents and does not append.
        std::vector<ShmDbUpdateRecord> records(3);
        EXPECT_EQ(ShmDbUpdateRecordTblModifier::readTransactionsFromTop(records, c.max), c.transactions) << c.max;
        EXPECT_EQ(stamps(records), c.stamps) << c.max << ": the open transaction is not taken";
        EXPECT_EQ(queueOldestFirst(), all) << "copied, still queued";
    }
    // This call counts records and not transactions. The drain passes the number of records it
    // copied, here the three of the first transaction.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::removeRecordsFromTop(3), 3);
    EXPECT_EQ(queueOldestFirst(), (std::vector<std::pair<int, int>>{{2, 20}, {5, 20}, {2, 30}}));
    // Asking for more than the queue holds removes what is there and returns that number.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::removeRecordsFromTop(9), 3);
    EXPECT_TRUE(ShmDbUpdateRecordTblModifier::isEmpty());
    std::vector<ShmDbUpdateRecord> none;
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::readTransactionsFromTop(none, 4), 0);
    EXPECT_TRUE(XDMI::DBUPDATETBL->check());
}

TEST_F(ShmTableTest, QueueIdsAndATransactionThatCannotFitLeavesNoRecord)
{
    // Ids are handed out in steps of two: 2, then 4, and 102 after the last id was set to 100.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 2);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 4);
    ShmDbUpdateRecordTblModifier::setNextEndpointContactId(100);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 102);

    ShmDbUpdateRecordTblModifier::add(queued(XDM_SHM_UPDT_CONTACT_CREATE, 1, 1));
    ShmDbUpdateRecordTransaction tx;
    // 41 times 3048 is 124968 bytes, against 65536 in 64 KiB. The first records would still fit,
    // so the transaction fails midway and those already added have to be taken off again.
    tx.addContactCount = 40;  // 41 nodes of 3048 bytes: more than 64 KiB
    tx.addContactList = new XdmEndpointContact_t[40];
    EXPECT_FALSE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    // The record queued beforehand is the one left, so the failed transaction neither stayed in
    // part nor took anything else with it.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 1);
    EXPECT_TRUE(XDMI::DBUPDATETBL->check());
    tx.clear();
    tx.addContactCount = 3;
    tx.addContactList = new XdmEndpointContact_t[3];
    EXPECT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
    // One record from before, three contacts and one end record make five. The room used by the
    // failed attempt is available again.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 5);
}

TEST(ShmSetTest, FirstContactIdIsAboveTheTranslationDataContacts)
{
    cShmTestNode node;
    std::string seed = "endpoint 1 8\n";
    for (int id = 1; id <= 10; ++id)
        seed += "contact " + std::to_string(id) + " 1 10.0.0." + std::to_string(id) + " 5060\n";
    vyttest::writeFile(node.dir() + "/seed.txt", seed);
    std::string error;
    ASSERT_EQ(XLA::xlaSeedFile(node.dir() + "/seed.txt", error), 0) << error;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    // The highest contact in the seed is 10, and the first id handed out is one step of two above
    // it.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 12);
}

// Contacts the node database holds count too (on the file or on a server):
// a queue made anew starts above the higher of the two.
class ShmDatabaseContactsTest : public daltest::cNodeEngineTest
{
protected:
    shmtest::cShmTestNode m_node;
};
// Runs each TEST_P of this fixture on both database engines.
DAL_ON_BOTH_ENGINES(ShmDatabaseContactsTest);

TEST_P(ShmDatabaseContactsTest, FirstContactIdIsAboveTheDatabaseContacts)
{
    vyttest::writeFile(m_node.dir() + "/seed.txt", "endpoint 1 8\ncontact 3 1 10.0.0.3 5060\n");
    std::string error;
    ASSERT_EQ(XLA::xlaSeedFile(m_node.dir() + "/seed.txt", error), 0) << error;
    // No contact table yet: the translation data's contacts alone.
    ASSERT_TRUE(ShmCachedTbl::create(true));
    // The highest contact in the seed is 3, so the first id is 5.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 5);
    DAL::cDalConnection* db =
        DAL::dalNodeConnection("CREATE TABLE IF NOT EXISTS EPT_CONTACT_DEVICE_T(EPT_CONTACT_DEVICE_ID INTEGER)");
    ASSERT_NE(db, nullptr);
    // The highest id stands in the middle, so neither the first nor the last row would give the
    // right answer.
    ASSERT_TRUE(db->execute("INSERT INTO EPT_CONTACT_DEVICE_T VALUES(40), (57), (9)")) << db->lastError();
    ASSERT_TRUE(ShmCachedTbl::create(true));
    // The database's 57 is above the seed's 3, so the next id is 59. The create before this line
    // is needed, because the starting id is worked out when the queue is made.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 59);
    ASSERT_TRUE(db->execute("DELETE FROM EPT_CONTACT_DEVICE_T")) << db->lastError();
    ASSERT_TRUE(ShmCachedTbl::create(true));
    // A table without rows has no highest id and must not count: the seed's 3 decides again.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 5);
    ASSERT_TRUE(db->execute("DROP TABLE EPT_CONTACT_DEVICE_T")) << db->lastError();
    ASSERT_TRUE(ShmCachedTbl::create(true));
    // Without the table the query cannot succeed. That must not fail the create, and the
    // translation data alone gives the start.
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::getNextEndpointContactId(), 5);
}

TEST(ShmDbUpdateRecordTest, NamesEndpointIdsAndPrint)
{
    // The value just past the last type and one below the first are both out of range, and both
    // must give the text instead of reading outside the list of names.
    EXPECT_STREQ(getDbUpdateRecordStr(XDM_SHM_UPDT_MAX), "Invalid Record Type");
    EXPECT_STREQ(getDbUpdateRecordStr(static_cast<ShmDbUpdateRecordType>(-1)), "Invalid Record Type");
    EXPECT_STREQ(getDbUpdateRecordStr(XDM_SHM_UPDT_END_TRANSACTION), "XDM_SHM_UPDT_END_TRANSACTION");
    ShmDbUpdateRecord fresh;
    EXPECT_EQ(fresh.getRecordType(), XDM_SHM_UPDT_EMPTY_RECORD);
    EXPECT_EQ(fresh.getRecordEndpointId(), 0);
    ShmDbUpdateRecord r = queued(XDM_SHM_UPDT_ENDPOINT_UPDT, 1, 7);
    // The record now holds endpoint 7 in one part and 9 in the other, so the answer shows which
    // part the type selects.
    r.setContact(contact(1, 9, 1));
    EXPECT_EQ(r.getRecordEndpointId(), 7);
    r.setRecordType(XDM_SHM_UPDT_END_TRANSACTION);
    // An end record belongs to no single endpoint and answers 0, although both parts are still
    // filled.
    EXPECT_EQ(r.getRecordEndpointId(), 0);
    r.setSynchronized(true);
    std::ostringstream out;
    out << r;
    const std::string text = out.str();
    EXPECT_NE(text.find(" True \n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\n ");
    // The image round trip keeps every field the queue carries.
    unsigned char image[ShmDbUpdateRecord::IMAGE_SIZE];
    ShmDbUpdateRecord c = queued(XDM_SHM_UPDT_CONTACT_MODIFY, 33, 4);
    ASSERT_TRUE(c.image(image));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(image[i], 0) << i;
    ShmDbUpdateRecord back;
    ASSERT_TRUE(back.set(image));
    EXPECT_EQ(back.getRecordType(), XDM_SHM_UPDT_CONTACT_MODIFY);
    EXPECT_EQ(back.getTimeStamp(), 33);
    // The helper makes the contact's id from the endpoint, 4 times 10.
    EXPECT_EQ(back.getContact().m_id, 40);
}

TEST_F(ShmTableTest, AssociatedPairsAddedMovedAndRemoved)
{
    std::vector<ShmAssocContacts> pairs;
    // Pairs can be added only below an associated endpoint that exists; the call does not create
    // it.
    EXPECT_FALSE(ShmAssocEpTblModifier::addEpContact(1, 10, 100));
    ASSERT_TRUE(ShmAssocEpTblModifier::createAssocEp(1));
    ASSERT_TRUE(ShmAssocEpTblModifier::createAssocEp(2));
    EXPECT_FALSE(ShmAssocEpTblModifier::createAssocEp(1));
    EXPECT_TRUE(ShmAssocEpTblModifier::getAssocEpList(1, pairs));
    // An associated endpoint without pairs is a success with an empty list, unlike an unknown one,
    // which gives false.
    EXPECT_TRUE(pairs.empty());
    ASSERT_TRUE(ShmAssocEpTblModifier::addEpContact(1, 10, 100));
    ASSERT_TRUE(ShmAssocEpTblModifier::addEpContact(1, 11, 110));
    // The contact of endpoint 10 moves to associated endpoint 2.
    ASSERT_TRUE(ShmAssocEpTblModifier::removeEpContact(1, 10, 100));
    ASSERT_TRUE(ShmAssocEpTblModifier::addEpContact(2, 10, 100));
    // The pair now belongs to associated endpoint 2, so a second removal below endpoint 1 finds
    // nothing.
    EXPECT_FALSE(ShmAssocEpTblModifier::removeEpContact(1, 10, 100));
    pairs.push_back({-1, -1});  // the caller's list is appended to
    ASSERT_TRUE(ShmAssocEpTblModifier::getAssocEpList(1, pairs));
    // The caller's own pair stays in front and the one remaining pair of endpoint 1 follows it at
    // index 1.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].m_endpointId, 11);
    std::ostringstream out;
    ShmAssocEpTblModifier::print(out);
    EXPECT_NE(out.str().find("          1\n                           11              110\n"), std::string::npos);
    // Taken while entries and pairs are still in the arena, to see that the removals really give
    // memory back.
    const std::uint64_t inUse = XDMI::ShmAssocEpTblStorMgr::mmapArena.bytesInUse();
    // Endpoint 2 still has the moved pair. Removing the endpoint has to release its pairs as well,
    // or the arena would not come down to the bare table object below.
    EXPECT_TRUE(ShmAssocEpTblModifier::removeAssocEp(2));
    EXPECT_TRUE(ShmAssocEpTblModifier::removeAssocEp(1));
    EXPECT_FALSE(ShmAssocEpTblModifier::removeAssocEp(1));
    EXPECT_LT(XDMI::ShmAssocEpTblStorMgr::mmapArena.bytesInUse(), inUse);
    // What remains is the table object itself, which is allocated in the same arena. Any byte more
    // would be a node that was not released.
    EXPECT_EQ(XDMI::ShmAssocEpTblStorMgr::mmapArena.bytesInUse(), sizeof(XDMI::ShmAssocEpTbl) + 0u);
}

TEST_F(ShmTableTest, EncryptionEntriesKeepKeysOutOfPrints)
{
    EXPECT_TRUE(ShmEpEncryptTblModifier::createEpEncrypt(ShmEpEncrypt(5, 2, 5, "abc")));
    EXPECT_TRUE(ShmEpEncryptTblModifier::createEpEncrypt(ShmEpEncrypt(-3, 2, 0, "keep")));
    // An id that is present is refused and its entry is not overwritten: the reads below still
    // find the first text and algorithm 2.
    EXPECT_FALSE(ShmEpEncryptTblModifier::createEpEncrypt(ShmEpEncrypt(5, 9, 9, "other")));
    EXPECT_FALSE(ShmEpEncryptTblModifier::modifyEpEncrypt(ShmEpEncrypt(6, 1, 1, "x")));
    // The record holds an old text, so the read has to replace it and not just fill an empty one.
    ShmEpEncrypt got(0, 0, 0, "stale text");
    ASSERT_TRUE(ShmEpEncryptTblModifier::getEpEncrypt(5, got));
    EXPECT_EQ(got.m_keyText, "abc");
    EXPECT_EQ(got.m_algorithm, 2);
    std::ostringstream out;
    ShmEpEncryptTblModifier::print(out);
    // The print shows the length of the key and never its text, so it can be handed on without
    // giving a key away.
    EXPECT_EQ(out.str().find("abc"), std::string::npos);
    // Entries are printed in ascending order of the signed id, so -3 comes before 5.
    EXPECT_LT(out.str().find("epId=-3"), out.str().find("epId=5, algo=2, keyId=5, keyLen=3"));
    ASSERT_TRUE(ShmEpEncryptTblModifier::resetAllEpEncryptKeyInfo());
    ShmEpEncryptTblModifier::getEpEncrypt(5, got);
    EXPECT_EQ(got.m_keyId, 0);
    EXPECT_EQ(got.m_keyText, "");
    ShmEpEncryptTblModifier::getEpEncrypt(-3, got);
    // The reset clears entries that have a key id. This one had the id 0 from the start, so its
    // text stays.
    EXPECT_EQ(got.m_keyText, "keep");
    EXPECT_TRUE(ShmEpEncryptTblModifier::modifyEpEncrypt(ShmEpEncrypt(-3, 1, 1, "")));
    ShmEpEncryptTblModifier::getEpEncrypt(-3, got);
    // An empty text is a valid new value and replaces the old one; it does not mean "unchanged".
    EXPECT_EQ(got.m_keyText, "");
    EXPECT_TRUE(ShmEpEncryptTblModifier::removeEpEncrypt(ShmEpEncrypt(5, 0, 0, "")));
    EXPECT_FALSE(ShmEpEncryptTblModifier::removeEpEncrypt(ShmEpEncrypt(5, 0, 0, "")));
    // A key text larger than the arena: refused, the entry as it was.
    EXPECT_FALSE(ShmEpEncryptTblModifier::modifyEpEncrypt(ShmEpEncrypt(-3, 7, 7, std::string(70000, 'k').c_str())));
    ShmEpEncryptTblModifier::getEpEncrypt(-3, got);
    // The id is still the 1 of the last accepted change and not 7, so the refused change did not
    // write some fields before it failed on the text.
    EXPECT_EQ(got.m_keyId, 1);
}

// The associated-endpoint and encryption facades report an exception under
// the types each operation catches: a damaged id map is a std::runtime_error
// to the look-ups and changes, and a std::exception to the prints, which
// catch only std::exception (and any other).
TEST_F(ShmTableTest, AssocAndEncryptFacadesReportADamagedMapUnderTheTypesTheyCatch)
{
    ASSERT_TRUE(ShmAssocEpTblModifier::createAssocEp(4));
    ASSERT_TRUE(ShmAssocEpTblModifier::addEpContact(4, 40, 400));
    ASSERT_TRUE(ShmEpEncryptTblModifier::createEpEncrypt(ShmEpEncrypt(6, 1, 1, "k")));
    char* assoc = reinterpret_cast<char*>(XDMI::ASSOCEPTBL);
    char* encrypt = reinterpret_cast<char*>(XDMI::EPENCRYPTTBL);
    std::uint32_t assocRoot = 0;
    std::uint32_t encryptRoot = 0;
    std::memcpy(&assocRoot, assoc + 4, sizeof assocRoot);  // the id maps' roots
    std::memcpy(&encryptRoot, encrypt + 4, sizeof encryptRoot);
    const std::uint32_t damaged = 3;  // a reference no node can have (not aligned)
    // The nodes themselves are not touched. Putting the two roots back at the end is therefore
    // enough to make the entries reachable again.
    std::memcpy(assoc + 4, &damaged, sizeof damaged);
    std::memcpy(encrypt + 4, &damaged, sizeof damaged);
    std::ostringstream printed;
    struct sCase
    {
        const char* operation;
        std::function<bool()> failed;  // runs it: true when it gave its failure value
        const char* reported;
        const char* source;
    };
    const char* assocSrc = " at src/shmAssocEpTblModifier";
    const char* encryptSrc = " at src/shmEpEncryptTblModifier";
    // The cases are reads and prints, which leave a damaged table as it is. An operation that
    // changes a table could empty it on failure, and there would be nothing to restore.
    const sCase cases[] = {
        {"getAssocEpList",
         [] {
             std::vector<ShmAssocContacts> pairs;
             return !ShmAssocEpTblModifier::getAssocEpList(4, pairs);
         },
         "std::runtime_error", assocSrc},
        {"assoc print", [&printed] { return &ShmAssocEpTblModifier::print(printed) == &printed; }, "std::exception",
         assocSrc},
        {"getEpEncrypt",
         [] {
             ShmEpEncrypt r;
             return !ShmEpEncryptTblModifier::getEpEncrypt(6, r);
         },
         "std::runtime_error", encryptSrc},
        {"encrypt print", [&printed] { return &ShmEpEncryptTblModifier::print(printed) == &printed; },
         "std::exception", encryptSrc},
    };
    for (const sCase& k : cases)
    {
        const std::size_t before = m_node.operatorLog().size();
        EXPECT_TRUE(k.failed()) << k.operation;
        // One operator log serves both facades, so the text added by this operation is searched
        // for the type together with the facade's own source.
        const std::string added = m_node.operatorLog().substr(before);
        EXPECT_NE(added.find(std::string("Xdm Shared Memory Exception ") + k.reported + k.source), std::string::npos)
            << k.operation << ": " << added;
    }
    std::memcpy(assoc + 4, &assocRoot, sizeof assocRoot);
    std::memcpy(encrypt + 4, &encryptRoot, sizeof encryptRoot);
    std::vector<ShmAssocContacts> pairs;
    ASSERT_TRUE(ShmAssocEpTblModifier::getAssocEpList(4, pairs));
    // The pair added before the damage is back, so neither failed look-up nor print has altered
    // the table.
    EXPECT_EQ(pairs.size(), 1u);
    ShmEpEncrypt r;
    EXPECT_TRUE(ShmEpEncryptTblModifier::getEpEncrypt(6, r));
}

// Returns the issue times in the order of the token index. Like the contact walk, it restarts the
// calling thread's own walk.
std::vector<std::int64_t> tokenWalk()
{
    std::vector<std::int64_t> times;
    ShmAccessToken t;
    for (bool ok = ShmAccessTokenTblModifier::getFirst(t); ok; ok = ShmAccessTokenTblModifier::getNext(t))
        times.push_back(t.m_issueTime);
    return times;
}

TEST_F(ShmTableTest, TokensAreKeptAsDigestsAndWalkedOldestFirst)
{
    const std::string secret = "bearer-token-SECRET-0123456789";
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(200, secret.c_str(), 7)));
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(-5, "t-neg", 7)));
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(100, "t-b", 8)));
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(100, "t-b", 8)));  // present: no change
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(101, "t-b", 8)));  // another issue time
    // Five adds leave four tokens. The pair of issue time and text makes a token distinct: the
    // repeated one at 100 changes nothing, while the same text at 101 is a token of its own.
    EXPECT_EQ(ShmAccessTokenTblModifier::tokenCount(), 4);
    // Issue times are compared as signed numbers, so -5 comes first.
    EXPECT_EQ(tokenWalk(), (std::vector<std::int64_t>{-5, 100, 101, 200}));
    // No token in clear in the arena file; its digest is what the table hands out.
    const std::string arena = readFile(m_node.file("mappedAccessTokenTbl"));
    EXPECT_EQ(arena.find(secret), std::string::npos);
    ShmAccessToken last;
    // Positions count from 0 in the order of the walk, so position 3 of four tokens is the newest
    // one, issued at 200.
    ASSERT_TRUE(ShmAccessTokenTblModifier::getAt(3, last));
    EXPECT_EQ(std::string(last.m_token), accessTokenDigest(secret.c_str()));
    // The table hands out a digest of fixed length, 64 characters, however long the token was.
    EXPECT_EQ(std::string(last.m_token).size(), 64u);
    std::ostringstream out;
    ShmAccessTokenTblModifier::print(out);
    EXPECT_EQ(out.str().find(last.m_token), std::string::npos);
    EXPECT_NE(out.str().find("[" + std::string(64, '*') + "]"), std::string::npos);
    // Paging: getAt then getNext; out-of-range positions.
    EXPECT_FALSE(ShmAccessTokenTblModifier::getAt(-1, last));
    EXPECT_FALSE(ShmAccessTokenTblModifier::getAt(4, last));
    // The position past the end has finished the walk, so there is nothing for getNext to deliver.
    EXPECT_FALSE(ShmAccessTokenTblModifier::getNext(last));
    ASSERT_TRUE(ShmAccessTokenTblModifier::getAt(1, last));
    ASSERT_TRUE(ShmAccessTokenTblModifier::getNext(last));
    // Position 1 is the token issued at 100, and getNext goes on from there to 101.
    EXPECT_EQ(last.m_issueTime, 101);
    // One endpoint's tokens, newest first, appended.
    std::list<ShmAccessToken*> mine;
    EXPECT_TRUE(ShmAccessTokenTblModifier::getEndpointTokenList(8, mine));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine.front()->m_issueTime, 101);
    for (ShmAccessToken* t : mine)
        delete t;
    mine.clear();
    // Removing by the token in clear and by the digest handed out.
    EXPECT_TRUE(ShmAccessTokenTblModifier::remove(ShmAccessToken(200, secret.c_str(), 7)));
    ASSERT_TRUE(ShmAccessTokenTblModifier::getFirst(last));
    // The token read from the table already holds its digest, so it needs the call that takes a
    // digest as it is. remove expects the token in clear.
    EXPECT_TRUE(ShmAccessTokenTblModifier::removeDigest(last));
    // Endpoint 7 had the tokens of 200 and -5. Both are gone, so the endpoint is no longer known
    // and the list stays empty.
    EXPECT_FALSE(ShmAccessTokenTblModifier::getEndpointTokenList(7, mine));
    EXPECT_TRUE(mine.empty());
    EXPECT_TRUE(XDMI::ACCESSTOKENTBL->check());
    EXPECT_TRUE(ShmAccessTokenTblModifier::removeAll());
    EXPECT_EQ(ShmAccessTokenTblModifier::tokenCount(), 0);
    EXPECT_EQ(XDMI::ShmAccessTokenTblStorMgr::mmapArena.bytesInUse(), sizeof(XDMI::ShmAccessTokenTbl) + 0u);
}

// The lines a table operation traces, each from its "> " on.
std::vector<std::string> tracedLines(const std::function<void()>& run, const std::string& function)
{
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    run();
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    std::vector<std::string> lines;
    std::istringstream in(traced);
    for (std::string line; std::getline(in, line);)
        if (line.find(function + ":") != std::string::npos && line.find("> ") != std::string::npos)
            lines.push_back(line.substr(line.find("> ") + 2));
    return lines;
}

// An add traces the token it added, then whether its owner was found or
// added; a token already present only says so.
TEST_F(ShmTableTest, TokenAddTracesTheTokenThenItsOwner)
{
    const std::vector<std::string> lines = tracedLines(
        [] {
            ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(100, "first", 7)));
            ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(101, "second", 7)));
            ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(101, "second", 7)));
        },
        "ShmAccessTokenTbl::add");
    const std::string digest(64, '*');
    // The first add finds no owner and adds one, the second finds it. The third stops at the token
    // already present and traces nothing about the owner. The token appears masked in all three.
    EXPECT_EQ(lines, (std::vector<std::string>{"Added: [" + digest + "] 100, ons:7", "Adding onsEpId: 7",
                                               "Added: [" + digest + "] 101, ons:7", "Found onsEpId: 7",
                                               "Already exists: [" + digest + "] 101"}));
}

// A removal erases exactly its (issue time, text) from the token index but
// unlinks its owner's newest list node with that text; the owner goes with
// its last token. Each step is traced with the token masked.
TEST_F(ShmTableTest, TokenRemoveUnlinksTheNewestNodeOfItsTextAndTracesEachStep)
{
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(100, "same", 7)));
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(101, "same", 7)));
    const std::string digest(64, '*');
    const std::vector<std::string> first = tracedLines(
        [] {
            ASSERT_TRUE(ShmAccessTokenTblModifier::remove(ShmAccessToken(5, "absent", 7)));
            ASSERT_TRUE(ShmAccessTokenTblModifier::remove(ShmAccessToken(100, "same", 7)));
        },
        "ShmAccessTokenTbl::remove");
    // Removing an absent token returns true, and the trace is where it can be told from a removal
    // that found one.
    EXPECT_EQ(first, (std::vector<std::string>{"Did not find accessToken [5][" + digest + "]",
                                               "Removed [100][" + digest + "]"}));
    EXPECT_EQ(tokenWalk(), (std::vector<std::int64_t>{101}));
    std::list<ShmAccessToken*> mine;
    ASSERT_TRUE(ShmAccessTokenTblModifier::getEndpointTokenList(7, mine));
    ASSERT_EQ(mine.size(), 1u);
    // The index lost the token of 100, yet the owner's list still shows 100: the node unlinked was
    // the newest one with that text, which was the one of 101.
    EXPECT_EQ(mine.front()->m_issueTime, 100) << "the older node of the text stays in the list";
    for (ShmAccessToken* t : mine)
        delete t;
    mine.clear();
    const std::vector<std::string> last = tracedLines(
        [] { ASSERT_TRUE(ShmAccessTokenTblModifier::remove(ShmAccessToken(101, "same", 7))); },
        "ShmAccessTokenTbl::remove");
    // The owner's list becomes empty with its last node, so the owner is removed too, and this is
    // traced before the removal itself.
    EXPECT_EQ(last, (std::vector<std::string>{"onsEpId: 7 list empty, removing it", "Removed [101][" + digest + "]"}));
    EXPECT_FALSE(ShmAccessTokenTblModifier::getEndpointTokenList(7, mine));
    EXPECT_TRUE(XDMI::ACCESSTOKENTBL->check());
    const std::vector<std::string> emptied =
        tracedLines([] { ASSERT_TRUE(ShmAccessTokenTblModifier::removeAll()); }, "ShmAccessTokenTbl::removeAll");
    EXPECT_EQ(emptied, (std::vector<std::string>{"Removed 0 elements"}));
    // With no token and no owner left, the arena holds nothing but the table object, so every node
    // was released.
    EXPECT_EQ(XDMI::ShmAccessTokenTblStorMgr::mmapArena.bytesInUse(), sizeof(XDMI::ShmAccessTokenTbl) + 0u);
}

// The print: five header lines, then per token its owner, a tab, the issue
// time, ": ", the local time ("%c"), a tab and the masked token in brackets.
TEST_F(ShmTableTest, TokenPrintIsTheHeaderThenOneMaskedLinePerToken)
{
    const std::string header = "/*--------------------------------------------------------\n"
                               "/* [AccessToken] TABLE \n"
                               "/*--------------------------------------------------------\n"
                               "/* ONS   Timestamp     Token\n"
                               "/*--------------------------------------------------------\n";
    std::ostringstream empty;
    ShmAccessTokenTblModifier::print(empty);
    // An empty table still prints its whole header, and nothing after it.
    EXPECT_EQ(empty.str(), header);
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(1700000000, "printed", 12)));
    const std::time_t when = 1700000000;
    std::tm tm{};
    ASSERT_NE(::localtime_r(&when, &tm), nullptr);
    char local[256] = {};
    // The expected time is formatted here in the same way, so the test does not depend on the time
    // zone or the locale it runs in.
    std::strftime(local, sizeof local, "%c", &tm);
    std::ostringstream one;
    ShmAccessTokenTblModifier::print(one);
    EXPECT_EQ(one.str(), header + "12\t1700000000: " + local + "\t[" + std::string(64, '*') + "]\n");
}

// A position that finds no token: past the end the walk is over; before the
// start (negative) the walk stays on the first token, so getNext delivers
// the second.
TEST_F(ShmTableTest, TokenGetAtThatFindsNothingLeavesTheWalkByItsPosition)
{
    // The issue times 10, 11 and 12 stand at positions 0, 1 and 2, so position 3 is the first one
    // past the end.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(10 + i, ("p" + std::to_string(i)).c_str(), 1)));
    struct sCase
    {
        int position;
        bool nextDelivers;
        std::int64_t nextTime;
    };
    const sCase cases[] = {{-1, true, 11}, {-7, true, 11}, {3, false, 0}, {9, false, 0}};
    for (const sCase& c : cases)
    {
        ShmAccessToken t;
        // The walk is put on the last token first, from where getNext would deliver nothing. The
        // 11 expected after a negative position then shows that the walk was moved to the first
        // token.
        ASSERT_TRUE(ShmAccessTokenTblModifier::getAt(2, t));  // a walk under way elsewhere
        EXPECT_FALSE(ShmAccessTokenTblModifier::getAt(c.position, t)) << c.position;
        EXPECT_EQ(ShmAccessTokenTblModifier::getNext(t), c.nextDelivers) << c.position;
        if (c.nextDelivers)
            EXPECT_EQ(t.m_issueTime, c.nextTime) << c.position;
    }
    // On an empty table there is no first token to stay on.
    ASSERT_TRUE(ShmAccessTokenTblModifier::removeAll());
    ShmAccessToken t;
    EXPECT_FALSE(ShmAccessTokenTblModifier::getAt(-1, t));
    EXPECT_FALSE(ShmAccessTokenTblModifier::getNext(t));
}

// The token facade reports an exception under the types each operation
// catches: the reads name std::runtime_error, the print only
// std::exception, so a damaged index is a std::runtime_error to a read and a
// std::exception to the print.
TEST_F(ShmTableTest, TokenFacadeReportsADamagedIndexUnderTheTypesItsOperationsCatch)
{
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(100, "a", 1)));
    ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(200, "b", 1)));
    char* object = reinterpret_cast<char*>(XDMI::ACCESSTOKENTBL);
    std::uint32_t root = 0;
    // The root read here stands at offset 8 of the object, unlike the maps of the other tables,
    // whose roots are at offset 4.
    std::memcpy(&root, object + 8, sizeof root);  // the token index's root
    const std::uint32_t damaged = 3;              // a reference no node can have (not aligned)
    std::memcpy(object + 8, &damaged, sizeof damaged);
    std::ostringstream printed;
    struct sCase
    {
        const char* operation;
        std::function<bool()> failed;
        const char* reported;
    };
    const sCase cases[] = {
        {"getFirst", [] { ShmAccessToken t; return !ShmAccessTokenTblModifier::getFirst(t); }, "std::runtime_error"},
        {"getAt", [] { ShmAccessToken t; return !ShmAccessTokenTblModifier::getAt(1, t); }, "std::runtime_error"},
        {"print", [&printed] { return &ShmAccessTokenTblModifier::print(printed) == &printed; }, "std::exception"},
    };
    for (const sCase& k : cases)
    {
        const std::size_t before = m_node.operatorLog().size();
        EXPECT_TRUE(k.failed()) << k.operation;
        const std::string added = m_node.operatorLog().substr(before);
        EXPECT_NE(added.find(std::string("Xdm Shared Memory Exception ") + k.reported +
                             " at src/shmAccessTokenTblModifier"),
                  std::string::npos)
            << k.operation << ": " << added;
    }
    std::memcpy(object + 8, &root, sizeof root);
    // Both tokens are walked again once the root is back, so the failed reads left the nodes as
    // they were.
    EXPECT_EQ(tokenWalk(), (std::vector<std::int64_t>{100, 200}));
}

TEST_F(ShmTableTest, TokenAuditRemovingWhileItWalksSeesEveryTokenOnce)
{
    // Thirty tokens share seven issue times and four owners. Equal times make the walk depend on
    // the token text as well, and the removals below reach into the lists of several owners.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(ShmAccessTokenTblModifier::add(
            ShmAccessToken(1000 + i % 7, ("tok" + std::to_string(i)).c_str(), i % 4)));
    std::vector<std::string> seen;
    ShmAccessToken t;
    for (bool ok = ShmAccessTokenTblModifier::getFirst(t); ok; ok = ShmAccessTokenTblModifier::getNext(t))
    {
        // The time and the digest together identify a token. All times have four digits, so
        // comparing these strings gives the same order as comparing the time first and the digest
        // second.
        seen.push_back(std::to_string(t.m_issueTime) + t.m_token);
        if (t.m_issueTime < 1004)  // expired
        {
            // The token removed is the one just delivered, so getNext has to go on from its key
            // and not from its node.
            ASSERT_TRUE(ShmAccessTokenTblModifier::removeDigest(t));
        }
    }
    EXPECT_EQ(seen.size(), 30u);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 30u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The remainders 4, 5 and 6 survive. Among the numbers 0 to 29 each of them occurs four times,
    // which leaves 12.
    EXPECT_EQ(ShmAccessTokenTblModifier::tokenCount(), 12);
    EXPECT_TRUE(XDMI::ACCESSTOKENTBL->check());
}

TEST_F(ShmTableTest, TokenWalkersInterleavedOnTwoThreadsEachSeeEveryToken)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(ShmAccessTokenTblModifier::add(ShmAccessToken(100 + i, ("w" + std::to_string(i)).c_str(), 1)));
    // Strict turns: one step of one walker, then one of the other.
    std::mutex mutex;
    std::condition_variable turn;
    int next = 0;
    bool done[2] = {false, false};
    auto walker = [&](int me, std::vector<std::int64_t>& seen) {
        ShmAccessToken t;
        for (int step = 0;; ++step)
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A walker waits for its turn, or goes on without waiting once the other has finished.
            // Without the second condition it could wait for a turn that nobody hands over any
            // more.
            turn.wait(lock, [&] { return next == me || done[1 - me]; });
            // The step is taken while the mutex is held, so exactly one walker moves at a time and
            // the two really alternate.
            const bool ok = step == 0 ? ShmAccessTokenTblModifier::getFirst(t) : ShmAccessTokenTblModifier::getNext(t);
            if (ok)
                seen.push_back(t.m_issueTime);
            else
                done[me] = true;
            // The turn is passed on and the other walker woken also after the last step, before
            // the return. Returning first would leave the other one asleep.
            next = 1 - me;
            turn.notify_all();
            if (!ok)
                return;
        }
    };
    std::vector<std::int64_t> a;
    std::vector<std::int64_t> b;
    std::thread ta([&] { walker(0, a); });
    std::thread tb([&] { walker(1, b); });
    ta.join();
    tb.join();
    // Each list must equal a full walk. Had the two shared a position, the strict turns would have
    // given each thread every second token.
    EXPECT_EQ(a, tokenWalk());
    EXPECT_EQ(b, tokenWalk());
    // The number is checked as well, since two empty walks would also be equal.
    EXPECT_EQ(a.size(), 12u);
}

TEST_F(ShmTableTest, PrintWritesEveryTableToThePrintFile)
{
    ShmSipProcessTblModifier::add("uagate11");
    ShmCachedTbl::print();
    const std::string text = readFile(m_node.file("XdmShmInit.result.txt"));
    // One entry is enough here: the five tables without entries print their headings too, so a
    // missing heading means that its table was not printed at all.
    for (const char* name : {"[SIP process] TABLE", "[Contact] TABLE ", "[DB Update Record] TABLE ",
                             "[ShmAssocEpTbl] TABLE ", "[ShmEpEncryptTbl] TABLE ", "[AccessToken] TABLE "})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}
} // namespace
