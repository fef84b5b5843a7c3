// A run directory whose file system has no room for the context store's
// records (the reservations of the store's file refused with ENOSPC through
// the file layer's test fault): the first failed write says so in one
// operator-log line and raises alarm 217/14; the writes that fail after it
// say nothing more; the first write that finds room again says so in one
// line and clears the alarm; a file system at its edge (a few KiB left)
// does not pass for one with room.
#include "OpLog.h"
#include "OpRtt.h"
#include "OpTestEnv.h"
#include "VytArm.h"
#include "VytCtx.h"
#include "VytShmFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace
{
int linesWith(const std::string& needle)
{
    int n = 0;
    for (const std::string& l : optest::readLines(OpLogFilePath()))
        n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// The parts of the raised alarm 217/14 ("" when none is raised).
std::vector<std::string> raisedAlarm()
{
    VytArmCursor_t cursor{};
    VytEvtAttr a{};
    if (VytArmGetAlarm(217, 14, &cursor, &a) != 0)
        return {};
    std::vector<std::string> parts;
    const char* p = a.faultyObject;
    for (int i = 0; i < 3; ++i)
    {
        parts.emplace_back(p);
        p += parts.back().size() + 1;
    }
    parts.emplace_back(a.text);
    return parts;
}

int put(const std::string& name, const std::string& data)
{
    return VytCtxPutContextNoReplication(name.data(), static_cast<int>(name.size()), 7,
                                         static_cast<int>(data.size()), data.data());
}

TEST(OpCtxRoom, FullRunDirectoryIsSaidOnceWithAlarmAndOnceWhenRoomComesBack)
{
    const std::string dir = optest::freshNodeDir();
    ::setenv("VYT_LOGICAL_NAME", "callcored1", 1);
    OpRttInit(-1, "roomtest");
    const std::string small(100, 's');
    const std::string big(300 * 1024, 'b');
    // The store opens and takes room for its first records.
    ASSERT_EQ(put("first", small), 0);
    EXPECT_TRUE(raisedAlarm().empty());

    vyt::shm::setReserveFaultForTests(ENOSPC);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_NE(put("big" + std::to_string(i), big), 0);
        EXPECT_EQ(___VytErrno, VYT_CTX_ENOSPC);
    }
    char* name = nullptr;
    int nameLength = 0;
    EXPECT_NE(VytCtxCreateContext(&name, &nameLength, 7, nullptr, static_cast<int>(big.size()), big.data()), 0);
    // A small record still fits in the room taken before: the run directory
    // stays without room all the same.
    EXPECT_EQ(put("second", small), 0);

    EXPECT_EQ(linesWith(" evt=0x360010 No space left in the run directory " + dir + "/run: "), 1);
    EXPECT_EQ(linesWith(" evt=0x360011 "), 0);
    EXPECT_EQ(linesWith("Alarm raised 217-14 "), 1);
    const std::vector<std::string> alarm = raisedAlarm();
    ASSERT_EQ(alarm.size(), 4u);
    EXPECT_EQ(alarm[0], "run directory");
    EXPECT_EQ(alarm[1], "callcored1");
    EXPECT_EQ(alarm[2], dir + "/run");
    EXPECT_NE(alarm[3].find("No space left in the run directory"), std::string::npos) << alarm[3];

    // Room again: the next write stores its record and says so once.
    vyt::shm::setReserveFaultForTests(0);
    EXPECT_EQ(put("big-after", big), 0);
    EXPECT_EQ(put("small-after", small), 0);
    EXPECT_EQ(linesWith(" evt=0x360011 Room again in the run directory " + dir + "/run: "), 1);
    EXPECT_EQ(linesWith(" evt=0x360010 "), 1);
    EXPECT_EQ(linesWith("Alarm cleared 217-16 (1 active alarm closed) "), 1);
    EXPECT_TRUE(raisedAlarm().empty());

    // A second episode is said and alarmed again; a write that needs no new
    // room (the small one) asks the file system whether room came back.
    vyt::shm::setReserveFaultForTests(ENOSPC);
    EXPECT_NE(put("big-again", std::string(900 * 1024, 'c')), 0);
    EXPECT_FALSE(raisedAlarm().empty());
    EXPECT_EQ(put("small-while-full", small), 0);
    EXPECT_FALSE(raisedAlarm().empty());
    vyt::shm::setReserveFaultForTests(0);
    EXPECT_EQ(put("small-again", small), 0);
    EXPECT_TRUE(raisedAlarm().empty());
    EXPECT_EQ(linesWith("Alarm raised 217-14 "), 2);
    EXPECT_EQ(linesWith(" evt=0x360010 "), 2);
    EXPECT_EQ(linesWith(" evt=0x360011 "), 2);
}

// A file system at its edge: a big record finds no room, while the crumbs
// left (a few KiB) would take a block or two. The alarm stays raised while
// records that fit in the room taken before are written: room comes back
// when the file system gives what was refused, not a crumb of it.
TEST(OpCtxRoom, FileSystemAtItsEdgeRaisesTheAlarmOnce)
{
    const std::string dir = optest::freshNodeDir();
    ::setenv("VYT_LOGICAL_NAME", "callcored1", 1);
    OpRttInit(-1, "edgetest");
    const std::string small(100, 's');
    const std::string big(300 * 1024, 'b');
    ASSERT_EQ(put("edge-first", small), 0);

    // 32 KiB left; the big records first take the room the store holds
    // already, until one needs more.
    vyt::shm::setReserveRoomForTests(32 * 1024);
    int filled = 0;
    while (filled < 50 && put("edge-fill" + std::to_string(filled), big) == 0)
        ++filled;
    ASSERT_LT(filled, 50);
    EXPECT_EQ(___VytErrno, VYT_CTX_ENOSPC);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(put("edge-small" + std::to_string(i), small), 0);
        EXPECT_FALSE(raisedAlarm().empty()) << "after write " << i;
        EXPECT_NE(put("edge-big" + std::to_string(i), big), 0);
        EXPECT_EQ(___VytErrno, VYT_CTX_ENOSPC);
    }
    EXPECT_EQ(linesWith("Alarm raised 217-14 "), 1);
    EXPECT_EQ(linesWith("Alarm cleared 217-16 "), 0);
    EXPECT_EQ(linesWith(" evt=0x360010 "), 1);
    EXPECT_EQ(linesWith(" evt=0x360011 "), 0);

    // The file system gives room: the next write clears it, once.
    vyt::shm::setReserveRoomForTests(-1);
    EXPECT_EQ(put("edge-small-after", small), 0);
    EXPECT_EQ(put("edge-big-after", big), 0);
    EXPECT_TRUE(raisedAlarm().empty());
    EXPECT_EQ(linesWith("Alarm raised 217-14 "), 1);
    EXPECT_EQ(linesWith("Alarm cleared 217-16 (1 active alarm closed) "), 1);
    EXPECT_EQ(linesWith(" evt=0x360011 "), 1);
}
} // namespace
