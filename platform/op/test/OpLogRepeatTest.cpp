// The operator log's repeat filter: a flood of reports of one event is its
// first lines when it begins and one summary when it ends (or once an
// interval while it goes on), events are told apart by call site and
// identity, not by text.
// The filter's own rules on explicit times; the operator log's on the node's
// moved clock (a clock file made for this program before its first report,
// moved forward by the test), never by waiting for the time to pass.
#include "OpLog.h"
#include "OpLogRepeat.h"
#include "OpRtt.h"
#include "OpTestEnv.h"
#include "VytClock.h"
#include "VytEvt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <thread>

namespace
{
constexpr std::int64_t kSecond = 1000000000LL;

// The clock file of this program, made before any report reads the clock
// (the offset's file is mapped on the first read).
const std::string g_clockPath = [] {
    const std::string d = vyttest::makeTempDirForProcess("op-repeat-clock-");
    const std::string path = d + "/test-clock";
    vyt::movedClockCreate(path);
    ::setenv(vyt::TEST_CLOCK_ENV, path.c_str(), 1);
    return path;
}();

void advanceClock(std::int64_t ns)
{
    ASSERT_TRUE(vyt::movedClockAdvance(g_clockPath, ns, nullptr));
}

op::sOpLogEventKey key(const char* source, int line, unsigned int event, const char* identity = nullptr)
{
    return op::sOpLogEventKey{source, line, 25, 2, event, identity};
}

// A filter that writes the first report of a burst only.
op::sOpLogRepeatLimits firstOnly()
{
    op::sOpLogRepeatLimits limits;
    limits.m_writtenPerBurst = 1;
    return limits;
}

// One report through the filter, written as the log would: the line kept
// for the summary.
bool report(op::cOpLogRepeat& f, const op::sOpLogEventKey& k, std::int64_t now, const std::string& line,
            std::vector<std::string>& out)
{
    const auto verdict = f.note(k, now, out);
    if (verdict == op::cOpLogRepeat::eVerdict::eCounted)
        return false;
    out.push_back(line);
    f.written(k, line.data(), line.size(), false);
    return true;
}

int linesWith(const std::vector<std::string>& lines, const std::string& needle)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

TEST(OpLogRepeatFilter, FloodOfOneEventIsItsFirstLineAndOneSummary)
{
    op::cOpLogRepeat f(firstOnly());
    std::vector<std::string> out;
    // 100,000 refusals in 10 s, each with its own address.
    for (int i = 0; i < 100000; ++i)
        report(f, key("src/sipTxServer", 124, 0x23139D, "503"), i * (kSecond / 10000),
               "uagate src/sipTxServer:124 Sent SIP error code <503> to IP <10.0.0." + std::to_string(i % 250) + ">",
               out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "uagate src/sipTxServer:124 Sent SIP error code <503> to IP <10.0.0.0>");
    EXPECT_TRUE(f.counting());
    // Still inside the quiet time of the last report: nothing yet.
    f.sweep(99999 * (kSecond / 10000) + 9 * kSecond, out);
    EXPECT_EQ(out.size(), 1u);
    f.sweep(99999 * (kSecond / 10000) + 10 * kSecond, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], "uagate src/sipTxServer:124 Sent SIP error code <503> to IP <10.0.0.0> ... repeated 99999 more "
                      "times in 10 s");
    EXPECT_FALSE(f.counting());
    EXPECT_EQ(f.size(), 0u);
}

TEST(OpLogRepeatFilter, EventsAreCallSiteNumbersAndIdentityNotText)
{
    struct sCase
    {
        const char* name;
        op::sOpLogEventKey second;
        bool sameEvent;
    };
    const op::sOpLogEventKey first{"src/pool", 197, 25, 2, 0x230001, "smContext0"};
    const sCase cases[] = {
        {"same call site and identity", {"src/pool", 197, 25, 2, 0x230001, "smContext0"}, true},
        {"another identity", {"src/pool", 197, 25, 2, 0x230001, "smContext1"}, false},
        {"no identity", {"src/pool", 197, 25, 2, 0x230001, nullptr}, false},
        {"another line", {"src/pool", 251, 25, 2, 0x230001, "smContext0"}, false},
        {"another source", {"src/other", 197, 25, 2, 0x230001, "smContext0"}, false},
        {"another event", {"src/pool", 197, 25, 2, 0x230002, "smContext0"}, false},
        {"another severity", {"src/pool", 197, 25, 1, 0x230001, "smContext0"}, false},
        {"another facility", {"src/pool", 197, 24, 2, 0x230001, "smContext0"}, false},
        {"another kind text", {"src/pool", 197, 25, 2, 0x230001, "smContext0", "Alarm raised 1-2 "}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        op::cOpLogRepeat f(firstOnly());
        std::vector<std::string> out;
        EXPECT_TRUE(report(f, first, 0, "first", out));
        EXPECT_EQ(report(f, c.second, kSecond, "second", out), !c.sameEvent);
        // An identity of "" is no identity.
        if (c.second.m_identity == nullptr)
        {
            op::sOpLogEventKey empty = c.second;
            empty.m_identity = "";
            EXPECT_FALSE(report(f, empty, 2 * kSecond, "third", out));
        }
    }
}

TEST(OpLogRepeatFilter, LongBurstIsSummarisedEachIntervalAndAtItsEnd)
{
    op::cOpLogRepeat f(firstOnly());
    std::vector<std::string> out;
    const auto k = key("src/pool", 197, 0x230001);
    // One report a second for 150 s: written at 0, summaries at 60 and 120 s
    // (reported with the report that passes the interval), the rest when
    // the burst ends.
    for (int s = 0; s <= 150; ++s)
        report(f, k, s * kSecond, "exhausted", out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "exhausted ... repeated 60 more times in 60 s");
    EXPECT_EQ(out[2], "exhausted ... repeated 60 more times in 60 s");
    f.sweep(160 * kSecond, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3], "exhausted ... repeated 30 more times in 30 s");
    // The sweep summarises a burst past its interval as well.
    op::cOpLogRepeat g(firstOnly());
    std::vector<std::string> swept;
    report(g, k, 0, "exhausted", swept);
    for (int s = 1; s <= 6; ++s)
        report(g, k, s * 9 * kSecond, "exhausted", swept);
    g.sweep(61 * kSecond, swept);
    ASSERT_EQ(swept.size(), 2u);
    EXPECT_EQ(swept[1], "exhausted ... repeated 6 more times in 61 s");
    EXPECT_FALSE(g.counting());
    EXPECT_EQ(g.size(), 1u);   // still going: it ends 10 s after its last report
}

TEST(OpLogRepeatFilter, EventAfterItsQuietTimeIsWrittenAgainAfterTheSummary)
{
    op::cOpLogRepeat f(firstOnly());
    std::vector<std::string> out;
    const auto k = key("src/pool", 197, 0x230001);
    report(f, k, 0, "first burst", out);
    report(f, k, 2 * kSecond, "counted", out);
    report(f, k, 3 * kSecond, "counted", out);
    // 10 s after the last report, without a sweep in between.
    EXPECT_TRUE(report(f, k, 13 * kSecond, "second burst", out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1], "first burst ... repeated 2 more times in 3 s");
    EXPECT_EQ(out[2], "second burst");
    // A single report ends without a summary.
    f.sweep(30 * kSecond, out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(f.size(), 0u);
}

TEST(OpLogRepeatFilter, UnwrittenLineAndFullTableAreWrittenAgain)
{
    op::sOpLogRepeatLimits limits = firstOnly();
    limits.m_maxEvents = 2;
    op::cOpLogRepeat f(limits);
    std::vector<std::string> out;
    // A first line that could not be written is not followed.
    const auto k = key("src/a", 1, 1);
    ASSERT_EQ(f.note(k, 0, out), op::cOpLogRepeat::eVerdict::eWrite);
    f.written(k, "lost", 4, true);
    EXPECT_EQ(f.note(k, kSecond, out), op::cOpLogRepeat::eVerdict::eWrite);
    f.written(k, "a", 1, false);
    EXPECT_TRUE(report(f, key("src/b", 1, 1), kSecond, "b", out));
    // Two events followed: a third is written once, for its kind to be
    // summarised with, then held back by its kind.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(report(f, key("src/c", 1, 1), 2 * kSecond, "c", out), i == 0);
    // Once the others end, it is followed again.
    EXPECT_TRUE(report(f, key("src/c", 1, 1), 12 * kSecond, "c", out));
    EXPECT_EQ(out.back(), "c");
    EXPECT_EQ(out[out.size() - 2], "c (this value or others) ... repeated 2 more times in 1 s");
    EXPECT_FALSE(report(f, key("src/c", 1, 1), 13 * kSecond, "c", out));
    std::vector<std::string> atExit;
    f.endAll(atExit);
    ASSERT_EQ(atExit.size(), 1u);
    EXPECT_EQ(atExit[0], "c ... repeated 1 more time in 1 s");
}

// The reports of one call site about more values than the table of events
// holds (every endpoint of a node refused at once): the kind writes its
// bounded lines, the rest is counted, and nothing is lost from the counts.
TEST(OpLogRepeatFilter, FloodOverMoreValuesThanTheTableHoldsIsBoundedPerKind)
{
    const op::sOpLogRepeatLimits limits;   // the log's own
    const int endpoints = static_cast<int>(limits.m_maxEvents) + 144;
    const int perEndpoint = 70;
    op::cOpLogRepeat f;
    std::vector<std::string> out;
    // 28,000 refusals in 3.5 s, the endpoints in turn, and beside them a
    // flood of another kind.
    int reports = 0;
    for (int i = 0; i < endpoints * perEndpoint; ++i)
    {
        const std::string ep = "ep" + std::to_string(i % endpoints);
        const std::int64_t now = i * (kSecond / 8000);
        report(f, key("src/sipEpInfo", 226, 0x23021C, ep.c_str()), now,
               "EP info table " + ep + " is full. Failed to add new entry for call ID c" + std::to_string(i) + ".",
               out);
        ++reports;
        if (i % 10 == 0)
            report(f, key("src/sipTxServer", 124, 0x23139D, "503"), now, "Sent SIP error code <503>", out);
    }
    f.sweep(endpoints * perEndpoint * (kSecond / 8000) + 10 * kSecond, out);
    EXPECT_FALSE(f.counting());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.kinds(), 0u);

    // Each line written is a report; each summary says how many more.
    int firstLines = 0;
    int summaries = 0;
    int otherValues = 0;
    std::uint64_t counted = 0;
    for (const std::string& l : out)
    {
        if (l.rfind("EP info table ", 0) != 0)
            continue;
        const std::size_t at = l.find(" ... repeated ");
        if (at == std::string::npos)
        {
            ++firstLines;
            continue;
        }
        ++summaries;
        counted += std::stoull(l.substr(at + 14));
        if (l.find(" (this value or others) ... ") != std::string::npos)
        {
            ++otherValues;
            EXPECT_EQ(l.rfind("EP info table ep0 is full. Failed to add new entry for call ID c0. (this value or others) "
                              "... repeated ",
                              0),
                      0u)
                << l;
        }
    }
    // The first line of a hundred endpoints; their own repeats each in its
    // summary, the other endpoints' in the kind's one.
    EXPECT_EQ(firstLines, 100);
    EXPECT_EQ(summaries, 101);
    EXPECT_EQ(otherValues, 1);
    EXPECT_EQ(firstLines + counted, static_cast<std::uint64_t>(reports));
    // The other kind is as it would be alone: ten lines and a summary.
    EXPECT_EQ(linesWith(out, "Sent SIP error code <503>"), 11);
    EXPECT_EQ(linesWith(out, "Sent SIP error code <503> ... repeated 2790 more times in 4 s"), 1);
}

// The first reports of a burst are written whole (they may differ in what
// the event's key does not see), up to the limit; a new burst writes them
// again.
TEST(OpLogRepeatFilter, FirstReportsOfABurstAreWrittenUpToTheLimit)
{
    op::cOpLogRepeat f;   // 10 a burst
    std::vector<std::string> out;
    const auto k = key("src/fqdn", 140, 0x270001);
    int written = 0;
    for (int i = 0; i < 25; ++i)
        written += report(f, k, i * (kSecond / 10), "bad entry " + std::to_string(i), out) ? 1 : 0;
    EXPECT_EQ(written, 10);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[9], "bad entry 9");
    f.sweep(40 * kSecond, out);
    ASSERT_EQ(out.size(), 11u);
    EXPECT_EQ(out[10], "bad entry 0 ... repeated 15 more times in 3 s");
    EXPECT_TRUE(report(f, k, 50 * kSecond, "bad entry again", out));
    EXPECT_TRUE(report(f, k, 51 * kSecond, "and again", out));
}

// The operator log of a flood: the first ten reports of each event, the
// other events between them, and the summaries once the node's clock passes
// the quiet time.
TEST(OpLogRepeat, FloodIsItsFirstLinesAndOneSummaryOnTheMovedClock)
{
    ASSERT_TRUE(vyt::movedClockActive());
    const std::string dir = optest::freshNodeDir();
    OpRttInit(-1, "floodtest");
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_EQ(OpLogReportKeyed("src/pool", 197, 25, 2, 0x230001, "smContext0",
                                   "There are no more objects available for %s", "smContext0"),
                  0);
        ASSERT_EQ(OpLogReport("src/sipTxServer", 124, 8, 2, 0x23139D, "Sent SIP error code <503> to IP <10.0.%d.%d>",
                              i / 250, i % 250),
                  0);
    }
    ASSERT_EQ(OpLogReport("src/other", 7, 1, 1, 0x1, "another event"), 0);
    // Another pool is another event.
    ASSERT_EQ(OpLogReportKeyed("src/pool", 197, 25, 2, 0x230001, "smContext1",
                               "There are no more objects available for %s", "smContext1"),
              0);
    // The first ten reports of each event, then the other events.
    auto lines = optest::readLines(OpLogFilePath());
    ASSERT_EQ(lines.size(), 22u);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(optest::afterStamp(lines[2 * i]),
                  "floodtest src/pool:197 fac=25 sev=2 evt=0x230001 There are no more objects available for smContext0");
        EXPECT_EQ(optest::afterStamp(lines[2 * i + 1]),
                  "floodtest src/sipTxServer:124 fac=8 sev=2 evt=0x23139D Sent SIP error code <503> to IP <10.0.0." +
                      std::to_string(i) + ">");
    }
    EXPECT_EQ(optest::afterStamp(lines[20]), "floodtest src/other:7 fac=1 sev=1 evt=0x1 another event");
    EXPECT_EQ(optest::afterStamp(lines[21]),
              "floodtest src/pool:197 fac=25 sev=2 evt=0x230001 There are no more objects available for smContext1");

    // 9 s on: the bursts go on.
    advanceClock(9 * kSecond);
    ASSERT_EQ(OpLogFlush(), 0);
    EXPECT_EQ(optest::readLines(OpLogFilePath()).size(), 22u);
    // Past the quiet time: one summary of each burst that counted.
    advanceClock(2 * kSecond);
    ASSERT_EQ(OpLogFlush(), 0);
    lines = optest::readLines(OpLogFilePath());
    ASSERT_EQ(lines.size(), 24u);
    // "in S s": the real time the loop took, a second or so.
    EXPECT_EQ(linesWith(lines, "evt=0x230001 There are no more objects available for smContext0 ... repeated 9990 "
                               "more times in "),
              1);
    EXPECT_EQ(linesWith(lines, "evt=0x23139D Sent SIP error code <503> to IP <10.0.0.0> ... repeated 9990 more times "
                               "in "),
              1);
    EXPECT_EQ(linesWith(lines, " evt=0x23139D "), 11);
    EXPECT_EQ(linesWith(lines, "repeated"), 2);

    // The next report of the event begins a burst of its own.
    ASSERT_EQ(OpLogReport("src/sipTxServer", 124, 8, 2, 0x23139D, "Sent SIP error code <503> to IP <%s>", "10.9.9.9"),
              0);
    lines = optest::readLines(OpLogFilePath());
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_NE(lines[24].find("<10.9.9.9>"), std::string::npos);
}

// A flood of one report over more endpoints than the filter follows events:
// the lines of its kind are bounded, and what was held back is summarised.
TEST(OpLogRepeat, FloodOverManyEndpointsIsBoundedPerKindOnTheMovedClock)
{
    const std::string dir = optest::freshNodeDir();
    OpRttInit(-1, "eptest");
    const int endpoints = 400;
    for (int round = 0; round < 5; ++round)
        for (int ep = 0; ep < endpoints; ++ep)
        {
            const std::string epKey = "2" + std::to_string(1000 + ep);
            ASSERT_EQ(OpLogReportKeyed("src/sipEpInfo", 226, 29, 2, 0x23021C, epKey.c_str(),
                                       "EP info table %s is full. Failed to add new entry for call ID %d.",
                                       epKey.c_str(), round * endpoints + ep),
                      0);
        }
    auto lines = optest::readLines(OpLogFilePath());
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(optest::afterStamp(lines[99]),
              "eptest src/sipEpInfo:226 fac=29 sev=2 evt=0x23021C EP info table 21099 is full. Failed to add new entry "
              "for call ID 99.");
    advanceClock(11 * kSecond);
    ASSERT_EQ(OpLogFlush(), 0);
    lines = optest::readLines(OpLogFilePath());
    // The hundred endpoints written each say their own 4 repeats; the 300
    // others' 1,500 reports are the kind's summary.
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(linesWith(lines, " ... repeated 4 more times in "), 100);
    EXPECT_EQ(linesWith(lines, "EP info table 21000 is full. Failed to add new entry for call ID 0. (this value or "
                               "others) ... repeated 1500 more times in "),
              1);
}

// A burst that ends while nothing else is logged is summarised by the log
// writer (about once a second it looks at the node's clock), without a
// flush or another report.
TEST(OpLogRepeat, WriterSummarisesBurstThatEndsInSilence)
{
    const std::string dir = optest::freshNodeDir();
    OpRttInit(-1, "silencetest");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(OpLogReport("src/ctigate", 327, 33, 4, 0x60007, "connected (hdl=%d)", i), 0);
    advanceClock(11 * kSecond);
    const std::string path = dir + "/log/operator.log";
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end)
    {
        lines = optest::readLines(path);
        if (lines.size() >= 11)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(optest::afterStamp(lines[0]), "silencetest src/ctigate:327 fac=33 sev=4 evt=0x60007 connected (hdl=0)");
    EXPECT_EQ(optest::afterStamp(lines[10]).rfind(
                  "silencetest src/ctigate:327 fac=33 sev=4 evt=0x60007 connected (hdl=0) ... repeated 40 more times "
                  "in ",
                  0),
              0u)
        << lines[10];
}
// The event service's lines go through the same filter: a flood of
// connections whose application comes up is ten lines and a summary, in the
// layout the event service gives them.
TEST(OpLogRepeat, FloodOfEventServiceLinesIsSummarised)
{
    const std::string dir = optest::freshNodeDir();
    ::setenv("VYT_LOGICAL_NAME", "ctigate11", 1);
    for (int i = 0; i < 50; ++i)
    {
        std::string object = "SERVER:CSTA_App";
        object += '\0';
        object += "reg-" + std::to_string(i);
        object += '\0';
        object += '\0';
        ASSERT_EQ(VytEvtSendEventExt(217, 32, object.c_str(), "%s", "CSTA Application Connection State is Up"), 0);
    }
    advanceClock(11 * kSecond);
    ASSERT_EQ(OpLogFlush(), 0);
    const auto lines = optest::readLines(dir + "/log/operator.log");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(optest::afterStamp(lines[0]).rfind("ctigate11 src/arm:0 fac=28 sev=5 evt=0x0 Event 217-32 object=SERVER:CSTA_App/reg-0/ ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[9].find("object=SERVER:CSTA_App/reg-9/ "), std::string::npos) << lines[9];
    EXPECT_NE(lines[10].find("Event 217-32 object=SERVER:CSTA_App/reg-0/ "), std::string::npos) << lines[10];
    EXPECT_NE(lines[10].find("Connection State is Up ... repeated 40 more times in "), std::string::npos) << lines[10];
    ::unsetenv("VYT_LOGICAL_NAME");
}
// A log moved to another file (a test's next directory) ends the bursts in
// the file they were written to; the new file starts with none.
TEST(OpLogRepeat, MovedLogEndsTheBurstsInTheOldFile)
{
    const std::string first = optest::freshNodeDir();
    OpRttInit(-1, "movetest");
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(OpLogReport("src/move", 1, 1, 2, 0x7, "report %d", i), 0);
    const std::string second = optest::freshNodeDir();
    ASSERT_EQ(OpLogReport("src/move", 1, 1, 2, 0x7, "report in the new file"), 0);
    ASSERT_EQ(OpLogFlush(), 0);
    const auto old = optest::readLines(first + "/log/operator.log");
    ASSERT_EQ(old.size(), 11u);
    EXPECT_NE(old[10].find("report 0 ... repeated 5 more times in "), std::string::npos) << old[10];
    const auto now = optest::readLines(second + "/log/operator.log");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0].find("report in the new file"), std::string::npos);
    // A removed directory is not made again for its summaries.
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(OpLogReport("src/move", 1, 1, 2, 0x7, "again %d", i), 0);
    std::filesystem::remove_all(second);
    optest::freshNodeDir();
    ASSERT_EQ(OpLogReport("src/move", 2, 1, 2, 0x7, "elsewhere"), 0);
    ASSERT_EQ(OpLogFlush(), 0);
    EXPECT_FALSE(std::filesystem::exists(second));
}
} // namespace
