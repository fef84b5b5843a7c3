// The stand-alone queues of a pair on a real node: a switch turns the
// partner's queue on and the own one off, and moves every message waiting in
// the own queue to the partner's, in their order, with their types.
#include "CstaControl.h"
#include "CstaStandAloneQueues.h"
#include "VytTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace vyt::test;

class CstaStandAloneQueues : public cNodeFixture
{
protected:
    void SetUp() override
    {
        cNodeFixture::SetUp();
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/node.conf") << "queue ctigate_sq1 on\nqueue ctigate_sq2 off\n";
        spawn({VYTNODE_PROGRAM});
        // The daemon is up once it answers a control request.
        for (int tries = 0; VytComChangeQueue("ctigate_sq1", 1) != VytSuccess; ++tries)
        {
            ASSERT_LT(tries, 200);
            receiveFor(50);
        }
        std::strcpy(cstaControl.m_standAloneQueue1, "ctigate_sq1");
        std::strcpy(cstaControl.m_standAloneQueue2, "ctigate_sq2");
    }
    void TearDown() override
    {
        cstaControl.m_standAloneQueue1[0] = '\0';
        cstaControl.m_standAloneQueue2[0] = '\0';
        cNodeFixture::TearDown();
    }
    // The next message of a queue: its type and text; type 0 when none.
    static std::pair<int32_t, std::string> take(const char* queue)
    {
        char buf[64];
        VytComMsg_t msg{0, 0, sizeof buf, buf};
        VytComMsgInfo_t info{};
        if (VytComReceiveFrom(queue, &msg, &info, 0) != VytSuccess)
            return {0, ""};
        return {msg.type, std::string(buf, static_cast<size_t>(msg.length))};
    }
};
} // namespace

TEST_F(CstaStandAloneQueues, ASwitchMovesTheWaitingMessagesToThePartnerInOrder)
{
    const std::vector<std::pair<int32_t, std::string>> sent = {{5, "one"}, {7, "two"}, {5, "three"}};
    for (const auto& [type, text] : sent)
        ASSERT_EQ(sendText("ctigate_sq1", type, text), VytSuccess) << VytErrno;
    EXPECT_EQ(sendText("ctigate_sq2", 5, "refused"), VytFailure) << "the partner's queue starts off";

    EXPECT_EQ(SwitchStandAloneQueues(), 3);

    // The own queue is off now, the partner's on.
    EXPECT_EQ(sendText("ctigate_sq1", 5, "late"), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    for (const auto& expected : sent)
        EXPECT_EQ(take("ctigate_sq2"), expected);
    EXPECT_EQ(take("ctigate_sq2").first, 0) << "nothing more";
    EXPECT_EQ(take("ctigate_sq1").first, 0) << "the own queue was emptied";
    // A switch with nothing waiting moves nothing.
    EXPECT_EQ(SwitchStandAloneQueues(), 0);
}
