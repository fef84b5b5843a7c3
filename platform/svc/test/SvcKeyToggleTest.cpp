// The call engine's answer to a phone's feature-toggle key reaches the
// signalling manager that asked, as its toggle message, field by field.
#include "SvcCallServices.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kToggleMessageType = 0x1001331;

class SvcKeyToggle : public ::testing::Test
{
protected:
    // This process plays the first signalling-manager group.
    static void SetUpTestSuite()
    {
        const std::string d = vyttest::makeTempDirForProcess("svc-toggle-");
        ::setenv("VYT_LOG_DIR", (d + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (d + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (d + "/run").c_str(), 1);
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "uagate_G1");
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    static void TearDownTestSuite() { VytComUnregister(); }

    // The body of the next toggle message, empty when none comes in `ms`.
    static std::vector<unsigned char> receive(int ms)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, ms, kToggleMessageType) != VytSuccess)
            return {};
        std::vector<unsigned char> body(static_cast<const unsigned char*>(msg.data),
                                        static_cast<const unsigned char*>(msg.data) + msg.length);
        std::free(msg.data);
        return body;
    }
    template <typename T> static T at(const std::vector<unsigned char>& b, size_t offset)
    {
        T v{};
        std::memcpy(&v, b.data() + offset, sizeof v);
        return v;
    }
};

sMwciToggleKey keyOf(int32_t service, int32_t status, uint8_t result, uint16_t node)
{
    sMwciToggleKey key{};
    key.m_subscriberIndex = 4711;
    key.m_serviceId = service;
    key.m_requestKind = 1;
    key.m_toggleKeyId = -559038737;  // 0xdeadbeef: a checksum of a Call-ID
    key.m_node = node;
    key.m_status = status;
    key.m_result = result;
    key.m_featureState = 0;
    return key;
}
} // namespace

// The barge-in key taken (status 4, result set), the whisper key refused
// (status 0, result clear) and the whisper key taken back to listening
// (status 0, result set): every field where the signalling manager reads it.
TEST_F(SvcKeyToggle, TheAnswerReachesTheSignallingManagerThatAsked)
{
    struct sCase
    {
        const char* name;
        int32_t service, status;
        uint8_t result;
    };
    const sCase cases[] = {
        {"barge-in taken", 226, 4, 1},
        {"whisper refused", 224, 0, 0},
        {"back to listening", 224, 0, 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sMwciToggleKey key = keyOf(c.service, c.status, c.result, 1);
        ASSERT_TRUE(svcUtility::sendKeyToggleMsg(&key, false));
        const std::vector<unsigned char> body = receive(30000);
        ASSERT_EQ(body.size(), 60u);
        EXPECT_EQ(at<int32_t>(body, 0), 4711) << "subscriber index";
        EXPECT_EQ(at<int32_t>(body, 4), c.service) << "service";
        EXPECT_EQ(body[8], 1) << "a toggle request's answer";
        EXPECT_EQ(at<uint32_t>(body, 12), 0xdeadbeefu) << "toggle key id";
        EXPECT_EQ(body[16], c.status) << "feature status";
        EXPECT_EQ(at<uint16_t>(body, 20), 1) << "node";
        EXPECT_EQ(body[22], c.result) << "result";
        EXPECT_EQ(at<int32_t>(body, 24), 0) << "feature state";
    }
}

// A key of the second group's node is not answered to the first; with no
// second group running the send fails. No data, nothing sent.
TEST_F(SvcKeyToggle, OnlyTheNodeThatAskedIsAnswered)
{
    const sMwciToggleKey key = keyOf(226, 4, 1, 2);
    EXPECT_FALSE(svcUtility::sendKeyToggleMsg(&key, false));
    EXPECT_FALSE(svcUtility::sendKeyToggleMsg(nullptr, false));
    EXPECT_TRUE(receive(200).empty()) << "an answer reached uagate_G1";
}
