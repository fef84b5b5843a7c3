// The registrar's reply as the main loop takes it: only whole frames from
// this node, the count of replies no registration waits for, and the
// answers its codes become.
#include "sipQMessageDelete.h"
#include "sipRegisterReply.h"
#include "sipRegisterRequest.h"
#include "sipRegistrationAppl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::vector<unsigned char> replyFrame(int16_t code, int32_t context)
{
    XdmRegisterContactAck_t ack;
    const bool flags[2] = {false, false};
    const int32_t occupancy[2] = {10, 20};
    ack.set(flags, occupancy, code, "text", 0, context, 0, nullptr, 0, nullptr, 0);
    std::vector<unsigned char> buffer(XDM_REGISTER_BUFFER_SIZE);
    int space = static_cast<int>(buffer.size());
    bool complete = false;
    const int n = ack.encode(buffer.data(), space, complete);
    EXPECT_TRUE(complete);
    buffer.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return buffer;
}

VytComMsgInfo_t fromNode(int32_t node)
{
    VytComMsgInfo_t info{};
    std::strcpy(info.senderName, "XdmRegistrar");
    info.senderNodeId = node;
    return info;
}
} // namespace

TEST(SipRegisterReply, OnlyWholeFramesOfThisNodeAreTaken)
{
    std::vector<unsigned char> frame = replyFrame(380, 4711);
    VytComMsg_t msg{0x1000683, VYT_COM_MSG_VERSION, static_cast<int32_t>(frame.size()), frame.data()};
    XdmRegisterContactAck_t ack;
    ASSERT_TRUE(sipAcceptRegisterReply(msg, fromNode(1), 1, ack));
    EXPECT_EQ(ack.m_returnCode, 380);
    EXPECT_EQ(ack.m_context, 4711);
    EXPECT_EQ(ack.m_occupancy[1], 20);

    // Another node's process, a cut frame, no body, an oversized body.
    EXPECT_FALSE(sipAcceptRegisterReply(msg, fromNode(2), 1, ack));
    VytComMsg_t cut = msg;
    cut.length = static_cast<int32_t>(frame.size() / 2);
    EXPECT_FALSE(sipAcceptRegisterReply(cut, fromNode(1), 1, ack));
    VytComMsg_t empty{0x1000683, VYT_COM_MSG_VERSION, 0, nullptr};
    EXPECT_FALSE(sipAcceptRegisterReply(empty, fromNode(1), 1, ack));
    std::vector<unsigned char> big(XDM_REGISTER_BUFFER_SIZE + 1, 0);
    VytComMsg_t oversized{0x1000683, VYT_COM_MSG_VERSION, static_cast<int32_t>(big.size()), big.data()};
    EXPECT_FALSE(sipAcceptRegisterReply(oversized, fromNode(1), 1, ack));
}

TEST(SipRegisterReply, RepliesNoRegistrationWaitsForAreCounted)
{
    const uint64_t before = sipDroppedRegisterReplies();
    XdmRegisterContactAck_t ack;
    sipDropRegisterReply(ack);
    sipDropRegisterReply(ack);
    EXPECT_EQ(sipDroppedRegisterReplies(), before + 2);
}

// The process thread takes the reply the intake thread decoded and queued
// with the record; it reads no frame, so a record without a decoded reply
// (a frame only, or nothing) is ignored.
TEST(SipRegisterReply, TheProcessThreadTakesTheDecodedReplyOfItsRecord)
{
    std::vector<unsigned char> frame = replyFrame(0, 987654);
    VytComMsg_t msg{0x1000683, VYT_COM_MSG_VERSION, static_cast<int32_t>(frame.size()), frame.data()};
    auto queued = std::make_unique<cSipQueuedRegisterReply>();
    ASSERT_TRUE(sipAcceptRegisterReply(msg, fromNode(1), 1, queued->m_ack));
    sip_msg_struct_t rec(nullptr, 0, 0, false);
    rec.m_object1 = queued.release();

    // No registration waits for context 987654: the decoded reply is dropped and counted.
    const uint64_t before = sipDroppedRegisterReplies();
    sipTakeRegisterReply(&rec);
    EXPECT_EQ(sipDroppedRegisterReplies(), before + 1);

    sip_msg_struct_t frameOnly(reinterpret_cast<const char*>(frame.data()), frame.size(), 0, false);
    sip_msg_struct_t empty(nullptr, 0, 0, false);
    sipTakeRegisterReply(&frameOnly);
    sipTakeRegisterReply(&empty);
    sipTakeRegisterReply(nullptr);
    EXPECT_EQ(sipDroppedRegisterReplies(), before + 1);
}

// The registrar's codes as the phone's answers.
TEST(SipRegisterReply, RegistrarCodesMapToTheAnswersOfTheRoad)
{
    struct Case
    {
        int registrar;
        int answer;
    };
    const Case cases[] = {{0, 200},   {380, 404}, {381, 400}, {383, 400}, {386, 400}, {387, 400}, {388, 400}, {206, 403},
                          {390, 403}, {393, 403}, {397, 403}, {405, 503}, {1089, 503}, {389, 500}, {398, 500}, {2, 500}};
    for (const Case& c : cases)
        EXPECT_EQ(cSipRegistrationAppl::answerCodeOf(c.registrar), c.answer) << c.registrar;
}

// A REGISTER that could not be sent on: a full dispatcher queue is a
// moment's overload (503, the phone tries again later), the rest a fault.
TEST(SipRegisterReply, ARequestTheDispatchersFullQueueRefusedIsAnOverload)
{
    EXPECT_EQ(sipRegisterSendFailureAnswer(SIP_REGISTER_QUEUE_FULL), 503);
    EXPECT_EQ(sipRegisterSendFailureAnswer(SIP_REGISTER_SEND_FAILED), 500);
    EXPECT_EQ(sipRegisterSendFailureAnswer(SIP_REGISTER_INCOMPLETE), 500);
}
