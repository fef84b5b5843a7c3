// Call messages held during a handling and sent after the record is stored:
// across handlings whose messages differ in number, size and receiver (the
// held list reuses its memory), each flush sends exactly the messages of its
// handling, in order and byte for byte, and returns the failure actions of
// that handling's refused sends only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "UceBaseMsg.h"
#include "UceHeldSends.h"
#include "UceTestNodeDir.h"
#include "VytCom.h"

namespace
{
int gFailedA = 0;
int gFailedB = 0;
void failA(void*, void*) { ++gFailedA; }
void failB(void*, void*) { ++gFailedB; }

// A call message (not a SETUP) of `length` bytes whose bytes tell the round
// and the position apart.
std::vector<uint8_t> body(std::size_t length, int round, int position)
{
    std::vector<uint8_t> b(length);
    for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(i * 7 + round * 31 + position);
    const int32_t type = UCE_MSGTYPE_RELEASEACK;
    std::memcpy(b.data(), &type, sizeof type);
    return b;
}

struct sHeld
{
    const char* m_dest;   // "heldself" reaches this process, "heldnobody" no one
    std::size_t m_length;
    tUceHeldSendFailure m_onFailure;
    bool m_report;
};
}  // namespace

TEST(UceHeldSends, EachFlushSendsItsOwnMessagesInOrderAcrossReusedSlots)
{
    cUceTestNodeDir node("uceheld.");
    ::setenv("VYT_LOGICAL_NAME", "heldself", 1);
    VytComRegInfo_t reg{};
    ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    ::unsetenv("VYT_LOGICAL_NAME");

    const sUceSendReport report{"UceReleaseAck", "test", 2};
    // Rounds that grow, shrink and grow again, with refusals in some: a slot
    // reused after a message with a failure action or a report has neither
    // (the second message of round 2 takes the slot of the first round's).
    const std::vector<std::vector<sHeld>> rounds = {
        {{"heldself", 40, nullptr, false}, {"heldnobody", 3000, failA, true}, {"heldself", 9000, nullptr, true}},
        {{"heldnobody", 12, nullptr, false}},
        {{"heldself", 5, nullptr, false}, {"heldnobody", 80, nullptr, false}, {"heldnobody", 90, failB, false},
         {"heldself", 60000, nullptr, false}, {"heldself", 700, nullptr, false}},
        {{"heldself", 8, nullptr, false}, {"heldself", 16, nullptr, false}},
    };
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        gFailedA = gFailedB = 0;
        uceHeldSendsBegin();
        std::vector<std::vector<uint8_t>> sent;
        int expectA = 0, expectB = 0;
        for (std::size_t p = 0; p < rounds[r].size(); ++p) {
            const sHeld& h = rounds[r][p];
            std::vector<uint8_t> b = body(h.m_length, static_cast<int>(r), static_cast<int>(p));
            VytComMsg_t msg{0x1000064, VYT_COM_MSG_VERSION, static_cast<int32_t>(b.size()), b.data()};
            const std::size_t first = uceHeldSendsCount();
            ASSERT_TRUE(uceHeldSendsTake(h.m_dest, msg, 0, h.m_report ? &report : nullptr));
            if (h.m_onFailure != nullptr) uceHeldSendsOnFailureFrom(first, h.m_onFailure);
            if (std::strcmp(h.m_dest, "heldself") == 0) sent.push_back(b);
            expectA += h.m_onFailure == failA ? 1 : 0;
            expectB += h.m_onFailure == failB ? 1 : 0;
        }
        EXPECT_EQ(uceHeldSendsCount(), rounds[r].size());
        sUceHeldFailure failed[8];
        const std::size_t n = uceHeldSendsFlush(failed, 8);
        EXPECT_EQ(uceHeldSendsCount(), 0u);
        EXPECT_EQ(n, static_cast<std::size_t>(expectA + expectB));
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(failed[i].m_error, VYT_ENOTARGET);
            failed[i].m_action(nullptr, nullptr);
        }
        EXPECT_EQ(gFailedA, expectA);
        EXPECT_EQ(gFailedB, expectB);
        for (const std::vector<uint8_t>& want : sent) {
            VytComMsg_t in{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            ASSERT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_NOWAIT, 0, 0), VytSuccess) << ___VytErrno;
            EXPECT_EQ(in.type, 0x1000064);
            ASSERT_EQ(static_cast<std::size_t>(in.length), want.size());
            EXPECT_EQ(std::memcmp(buffer.data(), want.data(), want.size()), 0);
        }
        VytComMsg_t extra{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        EXPECT_NE(VytComReceiveMessage(&extra, &info, VYT_COM_NOWAIT, 0, 0), VytSuccess) << "a message too many";
        uceHeldSendsEnd();
    }

    // Messages dropped by the end of holding are never sent by a later flush.
    uceHeldSendsBegin();
    std::vector<uint8_t> dropped = body(30, 9, 0);
    VytComMsg_t msg{0x1000064, VYT_COM_MSG_VERSION, static_cast<int32_t>(dropped.size()), dropped.data()};
    ASSERT_TRUE(uceHeldSendsTake("heldself", msg, 0));
    uceHeldSendsEnd();
    uceHeldSendsBegin();
    sUceHeldFailure failed[1];
    EXPECT_EQ(uceHeldSendsFlush(failed, 1), 0u);
    uceHeldSendsEnd();
    VytComMsg_t in{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    EXPECT_NE(VytComReceiveMessage(&in, &info, VYT_COM_NOWAIT, 0, 0), VytSuccess);
    VytComUnregister();
}
