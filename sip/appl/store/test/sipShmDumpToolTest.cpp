// The dump mode's usage screen (drawn on a grid, on a clock of the test's
// own) and its maintenance commands: the requests the uagate process groups
// receive (a forked process plays the group), the settings written, the
// restart script.
#include "OpTime.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytPaths.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipDynShmStatus.h"
#include "sipShm.h"
#include "sipShmDumpRun.h"
#include "sipShmDumpUtil.h"
#include "sipContextInfo.h"
#include "sipLConfApp.h"
#include "sipQsigAppl.h"
#include "sipShmTestEnv.h"
#include "sipSubscription.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace
{
// ---- The usage screen ------------------------------------------------------

// A 26 x 100 character grid and the keys to give, one per cycle.
class cGridScreen : public cSipShmDumpUtil::cScreen
{
public:
    explicit cGridScreen(std::string keys) : m_keys(std::move(keys)) {}

    // Builds the whole 26 by 100 grid anew, so nothing of the previous cycle remains. It must run
    // before the first put of a screen, because m_rows starts empty and put indexes straight into
    // it.
    void clear() override { m_rows.assign(26, std::string(100, ' ')); }
    // Overwrites as many characters as the text is long and leaves the rest of the row, as a
    // terminal does. Text running over the right edge makes the string longer than 100, and the
    // resize cuts it back: 5 characters at column 98 grow the row to 103, of which the first 2
    // stay.
    void put(int row, int col, const char* text) override
    {
        ASSERT_LT(row, 26);
        std::string& r = m_rows[static_cast<std::size_t>(row)];
        r.replace(static_cast<std::size_t>(col), std::strlen(text), text);
        r.resize(100, ' ');
    }
    int key() override
    {
        // A used-up script answers q for good, so the display loop ends even when a test gives too
        // few keys. A dot in the script stands for a cycle in which no key was pressed and comes
        // out as -1.
        if (m_next >= m_keys.size())
            return 'q';
        const char c = m_keys[m_next++];
        return c == '.' ? -1 : c;
    }
    // Stores a copy of the grid, so an earlier frame can still be examined after clear and put
    // have changed m_rows. The number of frames is thus the number of cycles drawn.
    void refresh() override { m_frames.push_back(m_rows); }

    // Row r of frame f, trailing blanks cut.
    std::string row(std::size_t f, int r) const
    {
        // The checked at() throws for a frame that was never drawn, which ends the test with a
        // message instead of reading outside the vector.
        std::string text = m_frames.at(f).at(static_cast<std::size_t>(r));
        // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // row is erased and an empty string comes back. The test for the blanked logging label
        // depends on this.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    std::size_t frames() const { return m_frames.size(); }

private:
    std::string m_keys;
    std::size_t m_next = 0;
    std::vector<std::string> m_rows;
    std::vector<std::vector<std::string>> m_frames;
};

// A clock that moves one second a cycle, without waiting.
time_t gFakeNow = 0;
// Takes the place of the pause between two cycles: the clock moves on by one second and the call
// returns at once. Intervals in the display tests are therefore counted in cycles, not in real
// time.
void noWait()
{
    ++gFakeNow;
}
time_t fakeNow()
{
    return gFakeNow;
}
const cSipShmDumpUtil::sDisplayClock kFakeClock{noWait, fakeNow};

// A file that cannot be opened reads as an empty text, not as an error. Callers notice a missing
// file by what they then fail to find in the text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each screen test zeroed status records, cleared maxima, no log file and a clock at 1000.
// All four outlive a single test within the process, so without this the expected rows and line
// counts would depend on the order of the tests.
class ShmDumpScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The records in the shared segment, as the screen reads them.
        ASSERT_TRUE(dynShmAttachStatus());
        // The maxima are kept outside dynamicDisplay and survive from one call to the next, so
        // zeroing the status records alone would leave the highest values of an earlier test on
        // the screen.
        cSipShmDumpUtil::ClearMax();
        std::memset(dynShmStatus, 0, sizeof(sDynShmStatus) * DYN_SHM_NUM_FREE_LIST_TYPES);
        // The log is appended to, so lines of an earlier run would spoil the exact line count.
        // Removing a file that does not exist is no error here.
        std::filesystem::remove(cSipShmDumpUtil::logFileName());
        gFakeNow = 1000;
    }
    void TearDown() override { std::memset(dynShmStatus, 0, sizeof(sDynShmStatus) * DYN_SHM_NUM_FREE_LIST_TYPES); }
};
} // namespace

TEST_F(ShmDumpScreenTest, RowsShowUsageAndTheStringColumnsOfTheThreeStringPools)
{
    sDynShmStatus& ctx0 = dynShmStatus[0];
    ctx0.m_elementsInUse = 12;
    // The Max column is the elements of a block times the most blocks allowed: 100 * 10 gives the
    // 1000 expected below, although just 2 blocks are allocated so far.
    ctx0.m_elementsInBlock = 100;
    ctx0.m_maxBlocks = 10;
    ctx0.m_blocksAllocated = 2;
    ctx0.m_strPoolElemSize = 512;
    ctx0.m_ovflBlockSize = 256;
    // Two samples of the history are set and the others stay 0. An average that counted the zeros
    // would come out below the expected 3, which is (4 + 2) / 2.
    ctx0.m_strPoolHistory[2] = 4;
    ctx0.m_strPoolHistory[3] = 2;
    // Record 3 is drawn in row 7, after four rows of headings. Its block fields stay 0, so Max
    // shows 0 even with 7 elements in use, and the history value 99 must not appear anywhere in
    // the row.
    dynShmStatus[3].m_elementsInUse = 7;
    dynShmStatus[3].m_strPoolHistory[0] = 99;  // not a pool with string areas

    cGridScreen screen("q");
    // The single key q still yields one complete frame: the cycle that takes the quit key is drawn
    // before the loop ends.
    cSipShmDumpUtil::dynamicDisplay(screen, false, 1, kFakeClock);
    ASSERT_EQ(screen.frames(), 1u);
    EXPECT_EQ(screen.row(0, 0), "SIP Shared Memory");
    EXPECT_EQ(screen.row(0, 2).substr(22), "Elem   Max  | Blcks | Pool    DynStr   | Pool   Overflow");
    // Samples 0, 0, 4, 2: average 3 over the samples that are not 0, maximum 4.
    EXPECT_EQ(screen.row(0, 4), "smContext0              12   1000     2      512      3    4    256      0    0");
    EXPECT_EQ(screen.row(0, 7), "callAppl                 7      0     0");
    EXPECT_EQ(screen.row(0, 25), " L-logging  C-Clear Max  Q-quit");
}

TEST_F(ShmDumpScreenTest, ClearShowsZeroMaximaForOneCycleThenTheCurrentOnes)
{
    dynShmStatus[8].m_strPoolHistory[0] = 40;
    // Four keys make four frames. The c comes in the second cycle and that same frame, number 1,
    // already shows the maximum as 0; frame 2 shows 40 again because the sample in the record is
    // still 40.
    cGridScreen screen(".c.q");
    cSipShmDumpUtil::dynamicDisplay(screen, false, 1, kFakeClock);
    ASSERT_EQ(screen.frames(), 4u);
    const int dialogRow = 8 + 4;
    // Cuts off the name and the element and block columns, leaving the string pool columns from
    // position 39 on. In them the average of the samples comes before the maximum.
    auto maxShown = [&](std::size_t f) { return screen.row(f, dialogRow).substr(39); };
    EXPECT_EQ(maxShown(0), "        0     40   40      0      0    0");
    EXPECT_EQ(maxShown(1), "        0     40    0      0      0    0");
    EXPECT_EQ(maxShown(2), "        0     40   40      0      0    0");
    // The running maximum outlives a lower sample.
    dynShmStatus[8].m_strPoolHistory[0] = 10;
    // A new screen and a new call of dynamicDisplay, with no clear between. The average follows
    // the sample down to 10 while the maximum stays 40, which shows that the maximum does not
    // belong to a single call.
    cGridScreen again("q");
    cSipShmDumpUtil::dynamicDisplay(again, false, 1, kFakeClock);
    EXPECT_EQ(again.row(0, dialogRow).substr(39), "        0     10   40      0      0    0");
}

TEST_F(ShmDumpScreenTest, LoggingWritesALineEveryIntervalWhateverTheRefreshRate)
{
    dynShmStatus[0].m_elementsInUse = 5;
    dynShmStatus[0].m_blocksAllocated = 1;
    // Logging on from the start, twelve cycles of one second, interval 5:
    // lines at the first cycle and five and ten seconds later.
    cGridScreen screen("...........q");
    // With the clock starting at 1000 and moving one second a cycle, the lines fall 0, 5 and 10
    // seconds after the first cycle. The next would be due after 15 seconds, and twelve cycles do
    // not reach that.
    cSipShmDumpUtil::dynamicDisplay(screen, true, 5, kFakeClock);
    EXPECT_EQ(screen.row(0, 1), "   Logging ON (appended to " + cSipShmDumpUtil::logFileName() + ")");
    const std::string log = readAll(cSipShmDumpUtil::logFileName());
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Has to stop the test on a wrong count, since lines[0] is read next and would not exist for
    // an empty log.
    ASSERT_EQ(lines.size(), 3u) << log;
    // The pair after each short name is elements in use, then blocks allocated, so the 5 and 1 set
    // above appear as C1:5 1 and the untouched records as 0 0.
    EXPECT_NE(lines[0].find(" C1:5 1 C2:0 0 EI:0 0 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" EH:0 0 "), std::string::npos) << lines[0];

    // L switches it off: no more lines, the label blanked.
    cGridScreen off("l...q");
    // Logging starts switched on here, but the l is given in the first cycle and takes effect
    // before a line is written. That is why the log must equal the text read after the first run,
    // byte for byte, although the interval is 1.
    cSipShmDumpUtil::dynamicDisplay(off, true, 1, kFakeClock);
    EXPECT_EQ(off.row(0, 1), "");
    EXPECT_EQ(readAll(cSipShmDumpUtil::logFileName()), log);
}

// ---- Maintenance commands --------------------------------------------------

namespace
{
// One message as the group took it: its type and its raw body. The body may hold zero bytes, so it
// is compared as a std::string with its length and not as a C string.
struct sRequest
{
    int type;
    std::string body;
};

// A forked process registered as a uagate process group: it takes requests
// until it has `expected` of them (or 20 s pass), answers each context reset,
// and reports them through a pipe. start() returns once it is registered.
class cFakeGroup
{
public:
    // Forks the group and waits for its registration. The parent closes its own copies of both
    // write ends; otherwise the read in requests() would never see the end of the pipe, even after
    // the child has gone.
    cFakeGroup(const char* name, int expected) : m_expected(expected)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_report), 0);
        m_pid = ::fork();
        // The child must never return from this branch, or it would carry on running the test as a
        // second copy. It leaves by _exit, which skips the exit handlers and stream flushing
        // inherited from the test process.
        if (m_pid == 0)
        {
            ::close(ready[0]);
            ::close(m_report[0]);
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            VytComRegInfo_t reg{};
            // The result of the registration goes to the parent as one byte, r for success and x
            // for failure, so a failed registration shows up as a failed expectation in the
            // constructor.
            const char ok = VytComRegister(2, &reg) == VytSuccess ? 'r' : 'x';
            (void)!::write(ready[1], &ok, 1);
            serve();
            VytComUnregister();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_report[1]);
        char ok = 0;
        // Blocks until the child has tried to register, so a request sent after the constructor
        // finds the group's queue. If the child dies first, the pipe ends, the read gives 0
        // instead of 1, and the test fails without hanging.
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'r');
        ::close(ready[0]);
    }

    // A test that stopped early (a failed assertion) has not asked for the
    // requests: the group ends with it, so that it never outlives the test
    // and removes the queue of a later test's group when it unregisters.
    ~cFakeGroup()
    {
        // The process id is positive just as long as requests() has not collected the child. The
        // check is needed: after requests(), or after a failed fork, the value is -1, and kill
        // with -1 signals every process the caller may signal.
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            waitChild(m_pid);
        }
        if (m_report[0] >= 0)
            ::close(m_report[0]);
    }
    // A copy would hold the same process id and pipe end, and two destructors would then kill and
    // close the same things.
    cFakeGroup(const cFakeGroup&) = delete;
    cFakeGroup& operator=(const cFakeGroup&) = delete;

    // Every request the group took, once it has ended.
    std::vector<sRequest> requests()
    {
        // Reads until the pipe ends, which happens when the child exits. Call it once, after the
        // requests have been sent: if fewer than expected arrive, it waits until the child's
        // receive times out. Parsing starts after the end because a read may stop in the middle of
        // a record.
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(m_report[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(m_report[0]);
        // Marks the pipe end as closed, and the process id below as collected, so that the
        // destructor neither closes a descriptor number that may have been reused nor signals a
        // process that no longer belongs to this object.
        m_report[0] = -1;
        waitChild(m_pid);
        m_pid = -1;
        std::vector<sRequest> out;
        // Each record is 8 bytes of type and length, then the body. A context reset has a body of
        // 8 bytes and takes 16 in all, so four of them start at 0, 16, 32 and 48. An incomplete
        // head at the end is ignored.
        for (std::size_t pos = 0; pos + 8 <= text.size();)
        {
            int32_t head[2];
            // Copied out instead of read through a cast pointer, because a body of odd length,
            // such as the 17 bytes of a host name, leaves the next head unaligned.
            std::memcpy(head, text.data() + pos, sizeof head);
            out.push_back({head[0], text.substr(pos + 8, static_cast<std::size_t>(head[1]))});
            pos += 8 + static_cast<std::size_t>(head[1]);
        }
        return out;
    }

private:
    // The child's loop: receive a message, report it through the pipe, then answer it if it is a
    // context reset. It ends after m_expected messages or at the first receive that fails, and the
    // child then unregisters and exits.
    void serve()
    {
        for (int taken = 0; taken < m_expected;)
        {
            std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
            // The length goes in as the room in the buffer and is read after the receive as the
            // size of the body. The message is therefore set up anew in each round; a kept one
            // would offer the size of the previous body as its room.
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            // The time limit runs afresh for each message, so a group that gets some of its
            // requests can live longer than 20 s in total. A timeout ends the loop quietly, and
            // the test sees it as too few requests.
            if (VytComReceiveMessage(&msg, &info, 1, 20000, 0) != VytSuccess)
                return;
            ++taken;
            const int32_t head[2] = {msg.type, msg.length};
            (void)!::write(m_report[1], head, sizeof head);
            (void)!::write(m_report[1], buffer.data(), static_cast<std::size_t>(msg.length));
            // Resets are the one kind that is answered, since the sender counts them and waits
            // when five are open. Without these answers the test with eight indexes could not get
            // past its fifth send. The answer has no body and goes to the sender named by the
            // receive.
            if (msg.type == 0x1001917)
            {
                VytComMsg_t answer{0x1001918, VYT_COM_MSG_VERSION, 0, nullptr};
                VytComSendMessage(info.senderName, &answer, 2);
            }
        }
    }

    int m_expected;
    int m_report[2] = {-1, -1};
    pid_t m_pid = -1;
};

// The expected body of a context reset: the list number and then the index, as two 32-bit values
// in the byte order of the machine. List 0 with index 7 gives 8 bytes, which are compared whole.
std::string contextRequest(int list, int index)
{
    const int32_t values[2] = {list, index};
    return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

// Runs fn as the dump process of node 1 ("uagatedump_1") with a store of 20
// contexts a list, in a child; its exit status.
template <typename F>
int asDumpProcess(F fn)
{
    // The environment, the store pointer and the registration belong to the child and vanish with
    // it, so the tests do not disturb one another. Failed expectations are also recorded in the
    // child alone; they reach the parent through the result of this function.
    return inChild([&] {
        ::setenv("VYT_LOGICAL_NAME", "uagatedump_1", 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        sSipShmConfig c{};
        // Forty contexts at twenty a range make two lists with indexes 0 to 19. The prompt text
        // 0-19 and the refusal of index 20 in the reset test follow from these numbers.
        c.contexts = 40;
        c.contextsPerRange = 20;
        c.endPointInfo = 4;
        c.endPointHosts = 4;
        c.callAppl = 4;
        c.dialogs = 8;
        c.dialogStrPoolSize = 64;
        pSipDynShmData = new cSipDynShmData(33, c, true);
        VytComRegInfo_t reg{};
        if (!pSipDynShmData->ready() || VytComRegister(2, &reg) != VytSuccess)
            return false;
        // The result is kept so that the process unregisters whether fn succeeded or not, before
        // the child ends.
        const bool ok = fn();
        VytComUnregister();
        return ok && !::testing::Test::HasFailure();
    });
}

// Writes one setting to the configuration file, creating its directory first. The file outlives
// the child that writes it, so a value that matters to later tests has to be set back by the
// caller.
void setSetting(const char* key, const char* value)
{
    std::filesystem::create_directories(std::filesystem::path(vyt::cfgFile()).parent_path());
    std::string why;
    ASSERT_TRUE(vyt::cfgSetValue(vyt::cfgFile(), key, value, true, &why)) << why;
}
} // namespace

using ShmDumpCommandsTest = cSipShmFreshRangeTest;

TEST_F(ShmDumpCommandsTest, ContextListsParseAsIndexesAndRanges)
{
    struct sCase
    {
        const char* text;
        bool ok;
        // The expected first and last index of each item, in the order written. An index standing
        // alone has -1 as its last, which keeps 7 distinct from the range 7-7.
        std::vector<std::pair<int, int>> ranges;
    };
    // The table size passed below is 20, so 19 is the highest index taken and 20 is refused, alone
    // or as the end of a range. One bad item refuses the whole line, as in 1,x. A backward range
    // such as 5-2 parses and is returned as written.
    const sCase cases[] = {
        {"1-3,7\n", true, {{1, 3}, {7, -1}}},
        {"5-2", true, {{5, 2}}},
        {"0-19", true, {{0, 19}}},
        {"3-4-5\n", false, {}},
        {"20\n", false, {}},
        {"1,x", false, {}},
        {"1-20", false, {}},
        {"12 ,4", true, {{12, -1}, {4, -1}}},
    };
    for (const sCase& c : cases)
    {
        // Starts with an entry that no case expects: a successful parse has to replace the
        // contents, and one that merely appended would fail the size check. For a refused text the
        // contents are not examined.
        std::vector<cSipShmDumpUtil::sCtxRange> ranges{{99, 99}};
        EXPECT_EQ(cSipShmDumpUtil::parseCtxList(c.text, 20, ranges), c.ok) << c.text;
        if (!c.ok)
            continue;
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.text;
        for (std::size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ(ranges[i].first, c.ranges[i].first) << c.text;
            EXPECT_EQ(ranges[i].last, c.ranges[i].second) << c.text;
        }
    }
}

TEST_F(ShmDumpCommandsTest, ContextResetSendsEveryIndexInOrderAfterRefusedLines)
{
    // Four requests are expected because 5-2 sends none, 1-3 sends three and 7 sends one. The
    // group must be registered before the dump process starts, since that process sends as soon as
    // it has read the list.
    cFakeGroup group("uagate_G1", 4);
    ASSERT_EQ(asDumpProcess([] {
                  // Context menu key 3: both confirmations, two refused lines
                  // (two hyphens; an index equal to the table size), then a
                  // list whose backward range sends nothing.
                  const std::string text = runDump({"uagate", "-p"}, "1\n3\ny\ny\n3-4-5\n20\n5-2,1-3,7\n0\n");
                  EXPECT_NE(text.find("      To clear whole list, use 0-19\n"), std::string::npos) << text;
                  // Counts the refusals by searching on from one character past the previous hit.
                  // Two are wanted, for 3-4-5 and for 20, and after each the tool has asked again
                  // instead of leaving the menu.
                  std::size_t errors = 0;
                  for (std::size_t p = 0; (p = text.find("Parsing error - ", p)) != std::string::npos; ++p)
                      ++errors;
                  EXPECT_EQ(errors, 2u) << text;
                  EXPECT_NE(text.find("Waiting for SIP to respond (4 outstanding messages)"), std::string::npos)
                      << text;
                  return true;
              }),
              0);
    const std::vector<sRequest> got = group.requests();
    ASSERT_EQ(got.size(), 4u);
    const int indexes[] = {1, 2, 3, 7};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(got[i].type, 0x1001917);
        // Compares the list number as well as the index, so a reset sent for the right index in
        // the second context list would be noticed. The positions also fix the order 1, 2, 3, 7.
        EXPECT_EQ(got[i].body, contextRequest(0, indexes[i]));
    }
}

TEST_F(ShmDumpCommandsTest, AtMostFiveContextResetsAreUnanswered)
{
    // The group takes and answers all eight. Five sends go out freely and three wait for one
    // answer each, so 8 - 3 = 5 are still open at the end; a sender without the limit would report
    // 8.
    cFakeGroup group("uagate_G1", 8);
    ASSERT_EQ(asDumpProcess([] {
                  const std::string text = runDump({"uagate", "-p"}, "1\n3\ny\ny\n0,1,2,3,4,5,6,7\n0\n");
                  // The sixth to eighth send each waited for one answer; five
                  // are awaited at the end.
                  EXPECT_NE(text.find("Waiting for SIP to respond (5 outstanding messages)"), std::string::npos)
                      << text;
                  return true;
              }),
              0);
    EXPECT_EQ(group.requests().size(), 8u);
}

TEST_F(ShmDumpCommandsTest, DeclinedCommandsSendNothing)
{
    ASSERT_EQ(asDumpProcess([] {
                  // The three runs stop at different questions: the first confirmation of the
                  // reset, its second one, which names the list, and the single question before
                  // the transaction list is cleaned.
                  std::string text = runDump({"uagate", "-p"}, "1\n3\nn\n0\n");
                  EXPECT_NE(text.find("Contexts not reset\n"), std::string::npos) << text;
                  text = runDump({"uagate", "-p"}, "1\n3\ny\nn\n0\n");
                  EXPECT_NE(text.find("Contexts in list smContext0 not reset\n"), std::string::npos) << text;
                  text = runDump({"uagate", "-p", "-T", "cleanTransactionList"}, "n\n");
                  EXPECT_NE(text.find("Transaction list not reinitialized\n"), std::string::npos) << text;
                  return true;
              }),
              0);
}

TEST_F(ShmDumpCommandsTest, RequestsReachTheChosenGroupAndAMissingGroupIsReported)
{
    // Node 1's own group runs; node 2's does not.
    cFakeGroup group("uagate_G1", 3);
    // The group takes three messages over four runs. The second run must add none: if it also
    // reached uagate_G1, the second entry of the list checked below would be another 0x1001916.
    ASSERT_EQ(asDumpProcess([] {
                  std::string text = runDump({"uagate", "-p", "-T", "cleanTransactionList"}, "y\nn\n");
                  EXPECT_NE(text.find("Sent VYT message to reset Tx list to uagate_G1"), std::string::npos) << text;
                  // The first answer confirms the command and the second chooses the group: n kept
                  // the request at the group of this node in the run before, y sends it to
                  // uagate_G2, which is not registered, and the failure is reported by name.
                  text = runDump({"uagate", "-p", "-T", "cleanTransactionList"}, "y\ny\n");
                  EXPECT_NE(text.find("\nFailed to send VYT message to uagate_G2: "), std::string::npos) << text;
                  // This command asks nothing and addresses both groups in one run. The failure
                  // for uagate_G2 does not keep the request from uagate_G1, so one text holds both
                  // messages.
                  text = runDump({"uagate", "-p", "-Z", "setSubscriptionCSeq"});
                  EXPECT_NE(text.find("Sent VYT message to set Subscription CSeq #'s to uagate_G1"), std::string::npos)
                      << text;
                  EXPECT_NE(text.find("\nFailed to send VYT message to uagate_G2: "), std::string::npos) << text;
                  text = runDump({"uagate", "-p", "-Q", "Host.EXAMPLE.com"});
                  EXPECT_NE(text.find("\nhost.example.com to be cleared from cache.\n"), std::string::npos) << text;
                  return true;
              }),
              0);
    const std::vector<sRequest> got = group.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, 0x1001916);
    EXPECT_EQ(got[1].type, 0x1001919);
    EXPECT_EQ(got[2].type, 0x100191A);
    // The length 17 is the 16 characters of the name and its terminating zero, which is sent as
    // part of the body. The name arrives in lower case although it was given in mixed case.
    EXPECT_EQ(got[2].body, std::string("host.example.com", 17));
}

TEST_F(ShmDumpCommandsTest, SettingsRequestsAndTheNameServiceCacheSwitch)
{
    ASSERT_EQ(asDumpProcess([] {
                  setSetting("Quv/Sip/UseNSCDForDNSLookup", "VytFalse");
                  std::string text = runDump({"uagate", "-p", "-A"});
                  EXPECT_NE(text.find("Shared Memory Audit request sent!"), std::string::npos) << text;
                  std::string value;
                  // The audit is asked for through the configuration file and not by a message to
                  // a group, so the test reads the setting back; no group needs to run here.
                  EXPECT_TRUE(vyt::cfgRead("Quv/Sip/SipCtxShmAuditOnDemand", &value));
                  EXPECT_EQ(value, "0");
                  text = runDump({"uagate", "-p", "-F"}, "q\n");
                  EXPECT_NE(text.find("FQDN Heap dump request sent!"), std::string::npos) << text;
                  EXPECT_TRUE(vyt::cfgRead("Quv/Sip/SipDumpFQDNHeap", &value));

                  // With the system's name-service cache the FQDN commands do
                  // nothing: -F ends the mode, -Q sends nothing (no group
                  // runs: a send would be reported as failed).
                  setSetting("Quv/Sip/UseNSCDForDNSLookup", "VytTrue");
                  text = runDump({"uagate", "-p", "-F"}, "q\n");
                  EXPECT_NE(text.find("Local FQDN caching is disabled"), std::string::npos) << text;
                  EXPECT_EQ(text.find("Option: "), std::string::npos) << text;
                  text = runDump({"uagate", "-p", "-Q", "host"});
                  EXPECT_NE(text.find("Local FQDN caching is disabled"), std::string::npos) << text;
                  EXPECT_EQ(text.find("Failed to send"), std::string::npos) << text;
                  // Puts the switch back, because the file remains after this child has ended and
                  // a later test that clears or dumps names would otherwise find the commands
                  // disabled.
                  setSetting("Quv/Sip/UseNSCDForDNSLookup", "VytFalse");
                  return true;
              }),
              0);
}

TEST_F(ShmDumpCommandsTest, TheRestartScriptStopsAndStartsTheInstancesOfTheNode)
{
    struct sCase
    {
        int node;
        bool cluster;
        std::vector<std::string> stops;
        std::vector<std::string> starts;
    };
    // Each case lists the instances in the order the script must name them. Without a cluster just
    // the two of the given node appear; with one, the two of the other node follow, and the starts
    // are not simply the stops in the same order.
    const sCase cases[] = {
        {1, false, {"uagate22", "uagate11"}, {"uagate11", "uagate22"}},
        {2, false, {"uagate12", "uagate21"}, {"uagate21", "uagate12"}},
        {1, true, {"uagate22", "uagate11", "uagate12", "uagate21"}, {"uagate11", "uagate22", "uagate21", "uagate12"}},
    };
    const std::string script = vyt::nodeDir() + "/software/uagatedumpCliScript";
    std::filesystem::create_directories(vyt::nodeDir() + "/software");
    for (const sCase& c : cases)
    {
        setSetting("Quv/Main/Cluster", c.cluster ? "VytTrue" : "VytFalse");
        // The named file does not exist, so the script can be written without it, and what the
        // test finds in the script can be no more than the path.
        setSetting("Quv/Sip/DumpCliPasswordFile", "/nonexistent/secret-file");
        std::FILE* out = std::tmpfile();
        cSipShmDumpUtil::setStreams(stdin, out, stderr);
        cSipShmDumpUtil::printCliScript(c.node);
        // The standard streams have to be set back before the temporary file is closed, or the
        // tool would keep a pointer to a closed stream.
        cSipShmDumpUtil::setStreams(stdin, stdout, stderr);
        std::fclose(out);
        const std::string text = readAll(script);
        // The search goes on from the previous hit, so the names must appear in the listed order
        // and not merely somewhere. A name not found leaves the position at npos, and the names
        // after it then fail as well.
        std::size_t pos = 0;
        for (const std::string& name : c.stops)
        {
            pos = text.find("procStopProcess \"" + name + "\"", pos);
            EXPECT_NE(pos, std::string::npos) << c.node << " stop " << name << "\n" << text;
        }
        // Looks for one instance of the other node, uagate21 for node 1 and uagate11 for node 2.
        // It must be stopped exactly when the cluster setting is on; otherwise the script would
        // bring down a node it was not asked to restart.
        EXPECT_EQ(text.find("procStopProcess \"uagate" + std::string(c.node == 1 ? "21" : "11")) != std::string::npos,
                  c.cluster);
        pos = 0;
        for (const std::string& name : c.starts)
        {
            pos = text.find("procStartConfiguredProcess \"" + name + "\"", pos);
            EXPECT_NE(pos, std::string::npos) << c.node << " start " << name << "\n" << text;
        }
        // The administration session reads the password from its file when
        // it runs; the script itself holds none.
        EXPECT_NE(text.find("\\$(cat '/nonexistent/secret-file')"), std::string::npos) << text;
        EXPECT_NE(text.find(" -p 40 -x <<!"), std::string::npos) << text;
        EXPECT_NE(text.find("batch \"$CMD_FILE\""), std::string::npos);
        EXPECT_NE(text.find("batch \"$CMD_FILE_AFTER\""), std::string::npos);
        // The start waits until no instance runs any more, not for a
        // fixed time.
        EXPECT_NE(text.find("grep -E 'PROCESS_(READY|STARTING|STOPPING)' > /dev/null"), std::string::npos) << text;
        EXPECT_EQ(text.find("sleep 8"), std::string::npos) << text;
        // The wait is announced before the first stop is asked.
        const std::size_t sleeping = text.find("echo \"sleeping for a while\"\n");
        EXPECT_NE(sleeping, std::string::npos) << text;
        EXPECT_LT(sleeping, text.find("procStopProcess")) << text;
        EXPECT_EQ(text.find("'sleep 2000'"), std::string::npos) << text;
    }
}

// The receiving side of the subscription request: every subscription in use
// and its dialog move 100000 ahead, twice for two requests; free elements
// and subscriptions without a dialog are no trouble.
TEST_F(ShmDumpCommandsTest, SubscriptionCSeqsAndTheirDialogsMoveAheadPerRequest)
{
    ASSERT_EQ(inChild([] {
                  gUagateKey = 11;
                  sSipShmConfig c{};
                  c.contexts = 4;
                  c.contextsPerRange = 2;
                  c.endPointInfo = 4;
                  c.endPointHosts = 4;
                  c.callAppl = 4;
                  c.dialogs = 8;
                  c.dialogStrPoolSize = 64;
                  // Two of the four elements get used below, which leaves two free ones that the
                  // requests have to pass over.
                  c.subscriptions = 4;
                  pSipDynShmData = new cSipDynShmData(11, c, true);
                  if (!pSipDynShmData->ready())
                      return false;
                  pSipDynShmData->Init();
                  int rc = 0;
                  cSipDialogBase* dialog = cSipShmData::getNewDialog("sub-dialog", nullptr, rc);
                  if (dialog == nullptr)
                      return false;
                  ::new (dialog) cSipDialogBase();
                  // The element was constructed in place just before, and values set earlier would
                  // not survive that. So the order is construct, set the key, then enter the
                  // dialog in the list.
                  dialog->setKey("sub-dialog");
                  cSipShmData::insertDialogList(dialog, rc);
                  dialog->m_localSeqNum = 12;
                  int32_t dialogIndex = -1;
                  // Finds the index of the dialog by trying each slot of the pool, because the
                  // subscription refers to its dialog by index and not by pointer. If no slot
                  // matches, the value stays -1 and the check below ends the test.
                  for (int32_t i = 0; i < c.dialogs && dialogIndex < 0; ++i)
                      if (cSipShmData::findDialogByIndex(i, rc) == dialog)
                          dialogIndex = i;
                  cSubscription* withDialog = cSipShmData::getNewSubscription(rc);
                  cSubscription* alone = cSipShmData::getNewSubscription(rc);
                  if (dialogIndex < 0 || withDialog == nullptr || alone == nullptr)
                      return false;
                  ::new (withDialog) cSubscription();
                  ::new (alone) cSubscription();
                  withDialog->m_dialog.m_index = dialogIndex;
                  withDialog->m_notifyIdx = 3;
                  alone->m_notifyIdx = 5;
                  sipControl.uagatedumpSetSubCSeq();
                  sipControl.uagatedumpSetSubCSeq();
                  // Two requests add 2 * 100000 to each number: 3 becomes 200003, 5 becomes 200005
                  // and the dialog's 12 becomes 200012. The different starting values show that
                  // the numbers are advanced and not set to a common one.
                  EXPECT_EQ(withDialog->m_notifyIdx, 200003);
                  EXPECT_EQ(alone->m_notifyIdx, 200005);
                  EXPECT_EQ(dialog->m_localSeqNum, 200012);
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// -s lists every subscription in use with its fields; one on a dialog shows
// the dialog's Call-ID and routes, the time left never goes below 0.
TEST_F(ShmDumpCommandsTest, SubscriptionsAreListedWithTheirDialogs)
{
    ASSERT_EQ(inChild([] {
                  gUagateKey = 11;
                  sSipShmConfig c{};
                  c.contexts = 4;
                  c.contextsPerRange = 2;
                  c.endPointInfo = 4;
                  c.endPointHosts = 4;
                  c.callAppl = 4;
                  c.dialogs = 8;
                  c.dialogStrPoolSize = 64;
                  c.subscriptions = 4;
                  c.lConfAppl = 2;
                  pSipDynShmData = new cSipDynShmData(11, c, true);
                  if (!pSipDynShmData->ready())
                      return false;
                  pSipDynShmData->Init();
                  int rc = 0;
                  cSipDialogBase* dialog = cSipShmData::getNewDialog("sub-dialog", nullptr, rc);
                  if (dialog == nullptr)
                      return false;
                  ::new (dialog) cSipDialogBase();
                  dialog->setKey("sub-dialog");
                  cSipShmData::insertDialogList(dialog, rc);
                  std::strcpy(dialog->m_callId, "sub-call@192.0.2.1");
                  dialog->m_routeSet.addRoute("<sip:proxy.example.com;lr>");
                  cSubscription* onDialog = cSipShmData::getNewSubscription(rc);
                  cSubscription* expired = cSipShmData::getNewSubscription(rc);
                  if (onDialog == nullptr || expired == nullptr)
                      return false;
                  onDialog->setDialog(dialog);
                  onDialog->m_subscr_state = cSubscription::eActive;
                  onDialog->m_isClient = true;
                  onDialog->setEventStr("dialog");
                  onDialog->setDn("4711");
                  onDialog->setEpAddr("192.0.2.7");
                  onDialog->m_epPort = 5070;
                  // The node's clock is not the wall clock: the time left is
                  // counted on the platform time the expiry was set on.
                  wibTimeSetTestClock(50000);
                  // Set 600 seconds before the test clock with a duration of 3600: the expiry is
                  // 49400 + 3600 = 53000, and 53000 - 50000 leaves 3000.
                  onDialog->setExpiry(50000 - 600, 3600);
                  // Expires at 1000 + 60 = 1060, far before the clock at 50000. The plain
                  // difference would be negative, and the listing has to show 0.
                  expired->setExpiry(1000, 60);
                  const std::string text = runDump({"uagate", "-p", "-s"});
                  // Gives up the test clock as soon as the text is taken, so that the listings
                  // after this point do not run on the fixed time.
                  wibTimeSetTestClock(0);
                  for (const char* want :
                       {"Subscription 0 in use\n", "Subscription State = 1 (Active)\n", "Is Client = true\n",
                        "Event String = dialog\n", "Dn = 4711\n", "Endpoint Address = 192.0.2.7\n",
                        "Endpoint Port = 5070\n", "Subscription Call-ID = sub-call@192.0.2.1\n",
                        "Subscription remaining time = 3000\n", "Expiry Time = 53000\n",
                        "Subscription Duration = 3600\n", "Remaining Subscription Time = 3000\n",
                        "Route entry for this sub = <sip:proxy.example.com;lr>\n",
                        "Subscription 1 in use\n", "Subscription State = 0 (Trying)\n", "Expiry Time = 1060\n",
                        "Remaining Subscription Time = 0\n", "2 subscriptions in use\n"})
                      EXPECT_NE(text.find(want), std::string::npos) << want << text;
                  // The listings come in their fixed order, subscriptions last.
                  const std::string both = runDump({"uagate", "-p", "-s", "-i"});
                  const std::size_t records = both.find("End Point Infos in use\n");
                  const std::size_t subscriptions = both.find("Subscription 0 in use\n");
                  EXPECT_NE(records, std::string::npos) << both;
                  EXPECT_NE(subscriptions, std::string::npos) << both;
                  EXPECT_LT(records, subscriptions) << both;
                  // A conference lists its key and the ends of its list.
                  cSipLConfApp* conf = cSipShmData::getNewLConfApp("conf-1", rc);
                  if (conf == nullptr)
                      return false;
                  ::new (conf) cSipLConfApp();
                  conf->setKey("conf-1");
                  // Both ends are references made of an index and a pool type. The first names the
                  // slot of a real subscription and is printed as its address; the last has index
                  // -1, which stands for none and is printed as a null pointer.
                  conf->m_subscription_list.m_first =
                      cDynShmPtr{pSipDynShmData->getSubscriptionIndex(onDialog), DYN_SHM_SUBSCRIPTION};
                  conf->m_subscription_list.m_last = cDynShmPtr{-1, DYN_SHM_SUBSCRIPTION};
                  cSipShmData::insertLConfAppList(conf, rc);
                  std::FILE* out = std::tmpfile();
                  cSipShmDumpUtil::printAllLConfs(out, false, false);
                  std::rewind(out);
                  char buf[2048] = {};
                  const std::string confs(buf, std::fread(buf, 1, sizeof buf - 1, out));
                  std::fclose(out);
                  char first[64];
                  // The expected address is formatted by the same process that prints the listing,
                  // so both see the pool at the same place and the texts can be compared directly.
                  std::snprintf(first, sizeof first, "First subscription = %p\n", static_cast<void*>(onDialog));
                  for (const std::string want : {std::string("Key = conf-1\n"), std::string(first),
                                                 std::string("Last  subscription = (nil)\n"),
                                                 std::string("1 LConf in use\n")})
                      EXPECT_NE(confs.find(want), std::string::npos) << want << confs;
                  // The menu offers both listings.
                  const std::string menu = runDump({"uagate", "-p"}, "3\n1\n0\n8\n1\n0\nq\n");
                  for (const char* want : {"1. Display in-use subscriptions to screen", "2 subscriptions in use\n",
                                           "1. Display in-use Large Conference Applications to screen",
                                           "Key = conf-1\n", "1 LConf in use\n"})
                      EXPECT_NE(menu.find(want), std::string::npos) << want << menu;
                  // Texts never set read as not initialised.
                  EXPECT_NE(text.find("QueueUri = UNINITIALIZED\n"), std::string::npos) << text;
                  EXPECT_EQ(cSipShmDumpUtil::getSubscrStateString(5), std::string("Unknown"));
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// A context of a QSIG call shows its application's call type and state,
// read from the store by the call's Call-ID; other calls show none.
TEST_F(ShmDumpCommandsTest, QsigContextsShowTheApplicationsCallTypeAndState)
{
    ASSERT_EQ(inChild([] {
                  gUagateKey = 11;
                  sSipShmConfig c{};
                  c.contexts = 8;
                  c.contextsPerRange = 4;
                  c.endPointInfo = 4;
                  c.endPointHosts = 4;
                  c.callAppl = 4;
                  c.dialogs = 4;
                  c.dialogStrPoolSize = 64;
                  c.qsigAppl = 4;
                  c.nwCpuEntries = 4;
                  pSipDynShmData = new cSipDynShmData(11, c, true);
                  if (!pSipDynShmData->ready())
                      return false;
                  cSipShmData::installCallStore();
                  cSipShmData::init();
                  // Prints one context to a temporary file and returns the text. It reads in a
                  // loop, so a listing longer than the buffer is not cut.
                  auto listing = [](const cSipContext& ctx) {
                      std::FILE* out = std::tmpfile();
                      cSipShmDumpUtil::printOneContext(out, ctx, false, false);
                      std::rewind(out);
                      std::string text;
                      char buf[4096];
                      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
                          text.append(buf, n);
                      std::fclose(out);
                      return text;
                  };
                  struct sCase
                  {
                      int32_t callType;
                      int32_t state;
                      const char* type;
                      const char* stateName;
                  };
                  // Call type and state are looked up independently of each other. The last two
                  // rows lie just above and just below the known values, 5 and 9 and then -1 for
                  // both, and must give the error texts instead of reading outside a table of
                  // names.
                  const sCase cases[] = {
                      {0, 0, "UNKNOWN (0)", "IDLE"},          {1, 1, "BEARER", "CALLING"},
                      {2, 2, "CALLBACK", "PROCEEDING"},      {3, 3, "MWI", "RINGING"},
                      {4, 4, "NWCPU", "ACTIVE"},             {1, 5, "BEARER", "MEDIA-MODIFY"},
                      {1, 6, "BEARER", "TERMINATING"},       {1, 7, "BEARER", "TERMINATED"},
                      {1, 8, "BEARER", "WAITING-SDP"},       {5, 9, "ERRONEOUS QSIG CALL TYPE", "ERRONEOUS QSIG STATE"},
                      {-1, -1, "ERRONEOUS QSIG CALL TYPE", "ERRONEOUS QSIG STATE"},
                  };
                  int rc = 0;
                  cSipContext* ctx = cSipShmData::getNewContext("q-call", rc, false, 0);
                  // The context and the application share the key q-call, which is how the listing
                  // gets from one to the other. The application has to be constructed, given its
                  // key and inserted in its list before that lookup can find it.
                  cSipQsigAppl* q = cSipShmData::getSipQsigApplByKey("q-call", rc);
                  if (ctx == nullptr || q == nullptr)
                      return false;
                  ::new (static_cast<void*>(q)) cSipQsigAppl();
                  q->initQsigCall();
                  q->setKey("q-call");
                  q->m_stateTime = 0;
                  cSipShmData::insertSipQsigApplList(q, rc, nullptr);
                  ctx->setSipAppl(q);
                  ctx->setApplKind(SIP_APPL_QSIG);
                  for (const sCase& k : cases)
                  {
                      // The changes are made in the application alone and the context stays as it
                      // is, so each round shows that the listing reads the current values from the
                      // store.
                      q->m_callType = k.callType;
                      q->m_qsigState = k.state;
                      const std::string text = listing(*ctx);
                      EXPECT_NE(text.find("Application Type is: QSIGAppl [14]\n"), std::string::npos) << text;
                      EXPECT_NE(text.find(std::string("QSIG Application Type is: ") + k.type + "\n"), std::string::npos)
                          << text;
                      EXPECT_NE(text.find(std::string("QSIG Application State is: ") + k.stateName + "\n"),
                                std::string::npos)
                          << text;
                  }
                  // A basic call, and a QSIG call whose application is gone.
                  ctx->setApplKind(SIP_APPL_BASIC_CALL);
                  // The application is still in the store under the same Call-ID at this point;
                  // the kind set in the context decides that no QSIG lines are printed.
                  EXPECT_EQ(listing(*ctx).find("QSIG Application"), std::string::npos);
                  cSipContext* orphan = cSipShmData::getNewContext("q-gone", rc, false, 0);
                  if (orphan == nullptr)
                      return false;
                  // The opposite case: the kind says QSIG but no application was ever inserted for
                  // q-gone. The listing has to leave the lines out and not follow a null pointer.
                  orphan->setApplKind(SIP_APPL_QSIG);
                  EXPECT_EQ(listing(*orphan).find("QSIG Application"), std::string::npos);
                  // Failures in this child reach the parent by the exit status.
                  return !::testing::Test::HasFailure();
              }),
              0);
}

// A dialog's picture ends with its local and remote display names; a name
// not known shows as such.
TEST(ShmDumpDialogPicture, NamesFollowTheTags)
{
    cSipDialogBase d;
    ASSERT_TRUE(d.setRemoteDisplayName("Bob Builder"));
    // Buffer and size are filled in by the memory stream and are dependable after a flush or
    // close, so the text is copied after the fclose. The buffer then belongs to the caller and is
    // released with free.
    char* text = nullptr;
    size_t size = 0;
    FILE* f = ::open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    cSipShmDumpUtil::printOneDialog(f, d, false, false);
    std::fclose(f);
    const std::string out(text, size);
    std::free(text);
    const std::size_t tag = out.find("Dialog Remote Tag = ");
    const std::size_t local = out.find("Dialog Local Name  = UNINITIALIZED\n");
    const std::size_t remote = out.find("Dialog Remote Name  = Bob Builder\n");
    ASSERT_NE(tag, std::string::npos) << out;
    ASSERT_NE(local, std::string::npos) << out;
    ASSERT_NE(remote, std::string::npos) << out;
    // The ASSERTs above make sure that all three texts were found, so these comparisons are
    // between real positions and not with npos.
    EXPECT_LT(tag, local);
    EXPECT_LT(local, remote);
}

// Heap objects of a call (UPDATE handlers) are counted per instance beside
// the pools: a reader sees the sum; an instance that starts again counts
// from 0, since its predecessor's heap went with it. With the node's
// segments removed (the key names none) the reader sees this process's own
// counts, every instance's, as it sees its own status records.
TEST_F(ShmDumpScreenTest, UpdateHandlersAreCountedPerInstanceAndRestartAtZero)
{
    for (const bool removed : {false, true})
    {
        SCOPED_TRACE(removed ? "segments removed" : "segments as found");
        if (removed)
            sipShmTestClearRange();
        // Starting both instances sets their counts to 0, so what the reader sees next is the
        // share of any other instance. The test compares against that value because the first
        // round may find counts left in the segments.
        dynShmStartHeapCounts(31);
        dynShmStartHeapCounts(32);
        const int32_t others = dynShmUpdateHandlersForReader();
        // Makes 31 the instance that the following counts go to, since 32 was started last. Two
        // handlers are added and one removed, which leaves 1 for it and others + 1 for the reader.
        dynShmStartHeapCounts(31);
        dynShmCountUpdateHandler(+1);
        dynShmCountUpdateHandler(+1);
        dynShmCountUpdateHandler(-1);
        EXPECT_EQ(dynShmUpdateHandlersForReader(), others + 1);
        // Counting moves to instance 32 while the 1 of instance 31 stays, so one more handler
        // makes others + 2.
        dynShmStartHeapCounts(32);
        dynShmCountUpdateHandler(+1);
        EXPECT_EQ(dynShmUpdateHandlersForReader(), others + 2);
        // Instance 31 starts again: its count begins anew; 32's stays.
        dynShmStartHeapCounts(31);
        EXPECT_EQ(dynShmUpdateHandlersForReader(), others + 1);
        // Starting 32 again drops its remaining 1, and the sum is back at the value from the
        // beginning. The second round thus does not inherit counts of this one.
        dynShmStartHeapCounts(32);
        EXPECT_EQ(dynShmUpdateHandlersForReader(), others);
    }
}
