// The queued line writer of the operator log: when queued lines reach the
// file (count-down from a batch's first line, size, flush), a full queue
// written by the caller, order and stamps across threads, a change of path.
// The exit, crash and fork paths of the process's own log are in
// OpLogExitTest.cpp and OpLogTest.cpp.
#include "OpLogBuffer.h"
#include "OpTestEnv.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using op::cOpLogBuffer;
using op::sOpLogLimits;

constexpr std::size_t kMaxLine = 4096 + 512;

sOpLogLimits limits(std::size_t wakeBytes, std::size_t maxBytes, std::chrono::milliseconds bound)
{
    sOpLogLimits l;
    l.m_wakeBytes = wakeBytes;
    l.m_maxBytes = maxBytes;
    l.m_bound = bound;
    return l;
}

bool put(cOpLogBuffer& log, const std::string& path, const std::string& text)
{
    return log.put(path, text.data(), text.size(), true);
}

std::string fileOf(const std::string& dir) { return dir + "/log/operator.log"; }

// Stamps of the lines are "YYYY-MM-DD hh:mm:ss.uuuuuu": they compare as text.
std::string stampOf(const std::string& line) { return line.substr(0, 26); }

TEST(OpLogBuffer, QueuedLinesWaitForTheirCountDownOrTheBatchSize)
{
    const std::string path = fileOf(optest::freshNodeDir());
    cOpLogBuffer log(kMaxLine, limits(4096, 64 * 1024, 1h));
    // The first line opens the file and is written by its caller.
    ASSERT_TRUE(put(log, path, "opens"));
    ASSERT_EQ(optest::readLines(path).size(), 1u);

    ASSERT_TRUE(put(log, path, "first"));
    const auto afterFirst = cOpLogBuffer::tClock::now();
    EXPECT_EQ(optest::readLines(path).size(), 1u) << "a later line is queued, not written by its caller";
    EXPECT_FALSE(log.due(afterFirst));
    EXPECT_FALSE(log.due(afterFirst + 59min));
    EXPECT_TRUE(log.due(afterFirst + 1h));
    // Later lines do not put the batch off: its count-down began with the first.
    ASSERT_TRUE(put(log, path, "second"));
    EXPECT_TRUE(log.due(afterFirst + 1h));
    EXPECT_EQ(log.queuedBytes(), 33u + 34u);

    // The line that takes the batch past its size has the writer write it
    // at once, unasked.
    const std::string text(200, 'x');
    std::size_t queued = log.queuedBytes();
    std::size_t lines = 3;
    while (queued < 4096)
    {
        ASSERT_TRUE(put(log, path, text));
        queued += 27 + text.size() + 1;
        ++lines;
    }
    ASSERT_TRUE(vyttest::waitUntil([&] { return optest::readLines(path).size() == lines; }, 30000));
    EXPECT_EQ(log.queuedBytes(), 0u);
    EXPECT_FALSE(log.due(afterFirst + 2h)) << "nothing left to write";
}

TEST(OpLogBuffer, WriterWritesALoneLineUnasked)
{
    const std::string path = fileOf(optest::freshNodeDir());
    cOpLogBuffer log(kMaxLine, sOpLogLimits{});
    ASSERT_TRUE(put(log, path, "alone"));
    ASSERT_TRUE(vyttest::waitUntil([&] { return optest::readLines(path).size() == 1; }, 30000));
    EXPECT_EQ(optest::afterStamp(optest::readLines(path)[0]), "alone");
}

// The writer never runs (count-down of an hour, batch size beyond the
// queue's room): each caller that finds the queue full writes it and its
// own line. At any time no more than the queue's room is unwritten.
TEST(OpLogBuffer, FullQueueIsWrittenByTheCallerAndNoLineIsLost)
{
    const std::string path = fileOf(optest::freshNodeDir());
    constexpr std::size_t kRoom = 8 * 1024;
    cOpLogBuffer log(kMaxLine, limits(1024 * 1024, kRoom, 1h));
    const int kLines = 1000;
    std::size_t bytes = 0;
    for (int i = 0; i < kLines; ++i)
    {
        const std::string text = "line " + std::to_string(i) + " " + std::string(80, 'p');
        ASSERT_TRUE(put(log, path, text));
        bytes += 27 + text.size() + 1;
        const std::size_t inFile = vyttest::readFile(path).size();
        ASSERT_LE(bytes - inFile, kRoom) << "line " << i;
    }
    ASSERT_TRUE(log.flush());
    const auto lines = optest::readLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(optest::afterStamp(lines[i]).substr(0, 5 + std::to_string(i).size()), "line " + std::to_string(i));
}

// Writer batches, callers that find the queue full and flushes meet: every
// line is written once, each thread's lines in its order, and the stamps
// never go backwards in the file (lines are stamped in the order they take
// the queue's lock).
TEST(OpLogBuffer, LinesOfManyThreadsKeepTheirOrderAndStamps)
{
    const std::string path = fileOf(optest::freshNodeDir());
    cOpLogBuffer log(kMaxLine, limits(2048, 16 * 1024, 1ms));
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, &path, t] {
            for (int i = 0; i < kLines; ++i)
            {
                put(log, path, "t" + std::to_string(t) + " " + std::to_string(i) + std::string(i % 97, 'z'));
                if (i % 500 == 0)
                    log.flush();
            }
        });
    for (std::thread& th : threads)
        th.join();
    ASSERT_TRUE(log.flush());
    const auto lines = optest::readLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    std::string lastStamp;
    for (const std::string& line : lines)
    {
        const std::string text = optest::afterStamp(line);
        const int t = text[1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        ASSERT_EQ(std::stoi(text.substr(3)), next[t]) << line;
        ++next[t];
        ASSERT_GE(stampOf(line), lastStamp) << line;
        lastStamp = stampOf(line);
    }
}

// A line for another file first writes the lines queued for the old one.
TEST(OpLogBuffer, LinesGoToThePathTheyWereLoggedFor)
{
    const std::string one = fileOf(optest::freshNodeDir());
    const std::string two = fileOf(optest::freshNodeDir());
    cOpLogBuffer log(kMaxLine, limits(64 * 1024, 256 * 1024, 1h));
    for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{
             {one, "opens one"}, {one, "queued for one"}, {two, "opens two"}, {two, "queued for two"}, {one, "one again"}})
        ASSERT_TRUE(put(log, path, text)) << text;
    EXPECT_EQ(optest::readLines(two).size(), 2u) << "back to one: two's queued line is written";
    ASSERT_TRUE(log.flush());
    std::vector<std::string> texts;
    for (const std::string& line : optest::readLines(one))
        texts.push_back(optest::afterStamp(line));
    EXPECT_EQ(texts, (std::vector<std::string>{"opens one", "queued for one", "one again"}));
    texts.clear();
    for (const std::string& line : optest::readLines(two))
        texts.push_back(optest::afterStamp(line));
    EXPECT_EQ(texts, (std::vector<std::string>{"opens two", "queued for two"}));
    EXPECT_FALSE(put(log, "/proc/self/no-such-dir/operator.log", "lost"));
}

TEST(OpLogBuffer, LineIsFlattenedAndCut)
{
    const std::string path = fileOf(optest::freshNodeDir());
    cOpLogBuffer log(100, sOpLogLimits{});
    ASSERT_TRUE(put(log, path, "a\nb\tc\x7f" "d\r\n"));
    ASSERT_TRUE(put(log, path, std::string(500, 'w')));
    ASSERT_TRUE(log.flush());
    const auto lines = optest::readLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(optest::afterStamp(lines[0]), "a b c d");
    EXPECT_EQ(lines[1].size(), 99u) << "100 with the line end";
}
} // namespace
