// The partner copy of a session timer: its bytes, a round trip, a start
// time taken over locally, unknown and odd items, a buffer too small, and
// the traces of both sides.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipCmnControl.h"
#include "sipSessionTimer.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
cSipSessionTimer sample()
{
    cSipSessionTimer t;
    t.m_sessionMinExpires = 90;
    t.m_sessionRefresher = 2;
    t.m_sessionTimerType = 1;
    t.m_sessionTimerStartTime = 1000;
    t.EPsessionTimerSupported = true;
    t.InviteReceived = true;
    t.m_switchBackToInvite = 1;
    return t;
}

std::vector<char> encode(const cSipSessionTimer& t, int room, int& result)
{
    std::vector<char> buf(static_cast<size_t>(room));
    char* cursor = buf.data();
    int written = 0;
    int remaining = room;
    result = t.encodeSipSessionTimer(cursor, written, remaining);
    EXPECT_EQ(cursor - buf.data(), written);
    EXPECT_EQ(remaining, room - written);
    buf.resize(static_cast<size_t>(written));
    return buf;
}

cSipSessionTimer decode(const std::vector<char>& bytes)
{
    cSipSessionTimer t;
    const char* cursor = bytes.data();
    int read = 0;
    EXPECT_EQ(t.decodeSipSessionTimer(cursor, static_cast<int>(bytes.size()), read), 0);
    EXPECT_LE(read, static_cast<int>(bytes.size()));
    return t;
}

void appendItem(std::vector<char>& bytes, int16_t tag, const void* value, int16_t len)
{
    const char* t = reinterpret_cast<const char*>(&tag);
    const char* l = reinterpret_cast<const char*>(&len);
    bytes.insert(bytes.end(), t, t + 2);
    bytes.insert(bytes.end(), l, l + 2);
    const char* v = static_cast<const char*>(value);
    bytes.insert(bytes.end(), v, v + len);
}
} // namespace

TEST(SessionTimerRecord, EncodesSixtySixBytesAndRoundTrips)
{
    int result = -1;
    const std::vector<char> bytes = encode(sample(), 200, result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(bytes.size(), 66u);
    const unsigned char head[] = {10, 0, 4, 0, 90, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    const cSipSessionTimer back = decode(bytes);
    EXPECT_EQ(back.m_sessionMinExpires, 90);
    EXPECT_EQ(back.m_sessionRefresher, 2);
    EXPECT_EQ(back.m_sessionTimerType, 1);
    EXPECT_EQ(back.m_sessionTimerStartTime, 1000);
    EXPECT_TRUE(back.EPsessionTimerSupported);
    EXPECT_FALSE(back.EPsessionExpiresRequested);
    EXPECT_TRUE(back.InviteReceived);
    EXPECT_EQ(back.m_switchBackToInvite, 1);
}

TEST(SessionTimerRecord, BufferTooSmallStopsBeforeTheItemThatDoesNotFit)
{
    struct sCase
    {
        int room;
        int result;
        size_t written;
    };
    for (const sCase& c : {sCase{70, 0, 66}, sCase{66, 0, 66}, sCase{65, 1, 54}, sCase{3, 1, 0}})
    {
        int result = -1;
        EXPECT_EQ(encode(sample(), c.room, result).size(), c.written) << c.room;
        EXPECT_EQ(result, c.result) << c.room;
    }
}

TEST(SessionTimerRecord, StartTimeZeroUnknownAndOddItems)
{
    cSipSessionTimer t = sample();
    t.m_sessionTimerStartTime = 0;
    int result = -1;
    std::vector<char> bytes = encode(t, 200, result);
    // An unknown item, a known one of the wrong width, then the end item.
    const int32_t other = 7;
    appendItem(bytes, 555, &other, 4);
    const int64_t wide = 99;
    appendItem(bytes, cSipSessionTimer::eTagSessionRefresher, &wide, 8);
    appendItem(bytes, 9999, nullptr, 0);
    // A start time of 0 becomes the current second of the process clock
    // (set far from the wall clock here), the clock the restart measures
    // the remaining time against.
    const int32_t clockBefore = g_sip_time;
    g_sip_time = 4321;
    const cSipSessionTimer back = decode(bytes);
    g_sip_time = clockBefore;
    EXPECT_EQ(back.m_sessionTimerStartTime, 4321);
    EXPECT_EQ(back.m_sessionRefresher, 2);  // the odd item left the field alone

    // An item running past the end stops the reading there.
    std::vector<char> cut(bytes.begin(), bytes.begin() + 10);
    const cSipSessionTimer part = decode(cut);
    EXPECT_EQ(part.m_sessionMinExpires, 90);
    EXPECT_FALSE(part.EPsessionTimerSupported);
}

// The encoder names the whole item that no longer fits (its 4 header bytes
// and its value), and the decoder traces every value it takes, the start
// time included.
TEST(SessionTimerRecord, TracesNameTheItemThatDoesNotFitAndEachValueTaken)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-st-record-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    int result = -1;
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    encode(sample(), 65, result);
    const std::vector<char> bytes = encode(sample(), 200, result);
    decode(bytes);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    for (const char* text : {"] piLen [11] too small for tag [80] of length [12]",
                             "] received eTagsessionMinExpires = 90", "] received eTagSwitchBackToInvite = 1",
                             "] received eTagSessionTimerStartTime = 1000"})
        EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
}
