// Traced messaging wrappers over real platform messaging in one process:
// send, receive trace and reply lines carry the header and never the body,
// failures keep the platform's error number, flags and call trace gate lines.
#include "OpRtt.h"
#include "OpTestEnv.h"
#include "QuvVytCom.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class QuvVytComTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = optest::freshNodeDir();
        ::setenv("VYT_LOGICAL_NAME", "optest1", 1);
        OpRttInit(-1, "optest1");
        OpRttReopen();
        ASSERT_EQ(OpRttRegFacility(&OpRttMsgTrid, "OP_RTT_MSG"), 0);
        // The facility's flags are process-wide: each test starts with them off.
        OpRttSetFacilityMask(OpRttMsgTrid, 0);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    void TearDown() override { VytComUnregister(); }
    std::vector<std::string> lines() { return optest::readLines(m_dir + "/log/optest1.trc"); }
    std::string m_dir;
};

TEST_F(QuvVytComTest, SendReceiveAndReplyAreTracedWithoutTheBody)
{
    OpRttSetFacilityMask(OpRttMsgTrid, OP_RTT_MSG_FLAG_SEND | OP_RTT_MSG_FLAG_RECEIVE | OP_RTT_MSG_FLAG_FAILURE);
    char body[] = "password=hunter2";
    VytComMsg_t msg{0x1000064, 16, static_cast<int32_t>(sizeof body), body};
    ASSERT_EQ(QuvVytComSendMessage("optest1", &msg, 2, 0), 0);

    char buf[256];
    VytComMsg_t in{0, 0, sizeof buf, buf};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 5000, 0), VytSuccess);
    EXPECT_EQ(QuvVytComTraceRcvMsg(&in, &info, 0), 0);

    char answer[] = "ok";
    VytComMsg_t reply{0x1000065, 16, 3, answer};
    EXPECT_EQ(QuvVytComReply(&info, &reply), 0);

    const auto l = lines();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(optest::afterStamp(l[0]), "MSG SEND to=optest1 type=0x1000064 version=16 length=17 mode=2 ctid=0");
    EXPECT_EQ(optest::afterStamp(l[1]).rfind("MSG RECV from=optest1 to=optest1 type=0x1000064", 0), 0u) << l[1];
    EXPECT_EQ(optest::afterStamp(l[2]).rfind("MSG REPLY to=optest1 type=0x1000065", 0), 0u) << l[2];
    for (const auto& line : l)
        EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST_F(QuvVytComTest, FailedSendKeepsTheErrorAndFlagsGateTheLines)
{
    char body[] = "x";
    VytComMsg_t msg{0x1000064, 16, 1, body};
    // Flags off, no call trace: nothing is written.
    EXPECT_NE(QuvVytComSendMessage("nobody", &msg, 2, 0), 0);
    EXPECT_EQ(___VytErrno, VYT_ENOTARGET);
    EXPECT_TRUE(lines().empty());
    // A call under call trace is traced whatever the flags.
    EXPECT_NE(QuvVytComSendMessage("nobody", &msg, 1, 42), 0);
    EXPECT_EQ(___VytErrno, VYT_ENOTARGET);
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(optest::afterStamp(l[0]),
              "MSG SEND FAILED to=nobody type=0x1000064 length=1 mode=1 VytErrno=1025 ctid=42");
}
} // namespace
