// The hunt-group process's answer to a dequeue request: which decision it
// sends for which destination, to which call and model, and the requests it
// leaves unanswered.
#include "DalDb.h"
#include "MlhgDequeue.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "UceBaseMsg.h"
#include "UceCsta.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kPilotIndex = 700;
constexpr int32_t kAgentIndex = 701;
constexpr int32_t kOtherIndex = 702;
constexpr int32_t kPlainIndex = 703;  // a subscriber that is no hunt group

class MlhgDequeue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("mlhg_dequeue") + "/node.db");
        ASSERT_EQ(RSS::rssSeedSubscriber(kPilotIndex, "7000"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(kAgentIndex, "7101"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(kOtherIndex, "7201"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(kPlainIndex, "7301"), RSS::RSS_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 1), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedMember("7000", "7101", false), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedGroup("7400", 1), MLHG::MLHG_OK);
        ASSERT_EQ(MLHG::mlhgSeedMember("7400", "7201", false), MLHG::MLHG_OK);
    }

    // A dequeue request as the call engine sends it.
    static std::vector<uint8_t> request(int32_t pilot, int32_t kind, int32_t index, int32_t endpoint = 0)
    {
        std::vector<uint8_t> raw(MLHG::MLHG_DEQUEUE_REQUEST_SIZE, 0);
        cUceBaseMsg header;
        header.m_messageId = MLHG::MLHG_DEQUEUE_MESSAGE_ID;
        std::memcpy(header.m_sourceContext.contextName, "ctx-42", 6);
        header.m_sourceContext.contextType = 9;
        std::memcpy(header.m_sourceAliasName.aliasName, "ucebk1", 6);
        header.m_traceFlag = 1;
        header.m_traceId = 77;
        header.m_callSide = 1;
        std::memcpy(raw.data(), &header, sizeof header);
        auto put = [&](std::size_t offset, int32_t v) { std::memcpy(raw.data() + offset, &v, sizeof v); };
        put(MLHG::MLHG_DEQUEUE_MODEL_OFFSET, 120);
        put(MLHG::MLHG_DEQUEUE_PILOT_PROFILE_OFFSET, pilot);
        put(MLHG::MLHG_DEQUEUE_DEST_INDEX_OFFSET, index);
        put(MLHG::MLHG_DEQUEUE_DEST_ENDPOINT_OFFSET, endpoint);
        put(MLHG::MLHG_DEQUEUE_DEST_KIND_OFFSET, kind);
        put(MLHG::MLHG_DEQUEUE_WORD8_OFFSET, MLHG::MLHG_DEQUEUE_WORD8);
        return raw;
    }
};

// An agent of the pilot's group is dequeued to (and marked an agent); a
// member of another group, a subscriber outside every group, an unknown
// profile and a service destination lie outside the group. The answer is
// a CSTA information of hunt-group data for the call's context and B-side
// model, from "MLHG", sent to the engine that asked, with its call trace.
TEST_F(MlhgDequeue, DecisionForEachDestination)
{
    struct sCase
    {
        const char* name;
        int32_t kind;
        int32_t index;
        int32_t action;
        const char* destination;
        bool member;
    } cases[] = {
        {"agent of the group", MLHG::MLHG_DEST_SUBSCRIBER, kAgentIndex, MLHG::MLHG_DECISION_DEQUEUE, "7101", true},
        {"agent of another group", MLHG::MLHG_DEST_SUBSCRIBER, kOtherIndex, MLHG::MLHG_DECISION_DEQUEUE_OUTSIDE, "7201",
         false},
        {"subscriber in no group", MLHG::MLHG_DEST_SUBSCRIBER, kPlainIndex, MLHG::MLHG_DECISION_DEQUEUE_OUTSIDE, "7301",
         false},
        {"unknown profile", MLHG::MLHG_DEST_SUBSCRIBER, 999, MLHG::MLHG_DECISION_DEQUEUE_OUTSIDE, "", false},
        {"service destination", MLHG::MLHG_DEST_SERVICE, 4, MLHG::MLHG_DECISION_DEQUEUE_OUTSIDE, "", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> in = request(kPilotIndex, c.kind, c.index);
        std::vector<uint8_t> answer;
        std::string alias;
        ASSERT_TRUE(MLHG::MlhgAnswerDequeueRequest(in.data(), in.size(), answer, alias));
        EXPECT_EQ(alias, "ucebk1");
        ASSERT_EQ(answer.size(), cCstaInformation::kFixedLength);
        auto info = std::make_unique<cCstaInformation>();
        std::memcpy(static_cast<void*>(info.get()), answer.data(), answer.size());
        EXPECT_EQ(info->m_messageId, UCE_MSGTYPE_CSTA_INFO);
        EXPECT_EQ(std::memcmp(info->m_destContext.contextName, "ctx-42", 7), 0);
        EXPECT_EQ(info->m_destContext.contextType, 9);
        EXPECT_STREQ(info->m_sourceAliasName.aliasName, "MLHG");
        EXPECT_EQ(info->m_callSide, 120) << "to the B-side CSTA model";
        EXPECT_EQ(info->m_traceFlag, 1);
        EXPECT_EQ(info->m_traceId, 77);
        EXPECT_TRUE(info->m_setMask & UCE_CSTA_SET_INFO_DATA);
        EXPECT_EQ(info->m_cstaInfoData.m_CstaInfoType, CSTAINFO_TYPE_MLHG);
        MLHG::sMlhgDecision decision;
        std::memcpy(&decision, info->m_cstaInfoData.m_data, sizeof decision);
        EXPECT_STREQ(decision.pilotDn, "7000");
        EXPECT_EQ(decision.action, c.action);
        EXPECT_STREQ(decision.newDestination, c.destination);
        EXPECT_EQ(decision.isMember != 0, c.member);
    }
}

// Nothing is answered for a request that names no hunt group or no
// destination, or for bytes that are no dequeue request.
TEST_F(MlhgDequeue, UnansweredRequests)
{
    struct sCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"pilot unknown", request(999, MLHG::MLHG_DEST_SUBSCRIBER, kAgentIndex)},
        {"pilot is no hunt group", request(kPlainIndex, MLHG::MLHG_DEST_SUBSCRIBER, kAgentIndex)},
        {"no destination recorded", request(kPilotIndex, MLHG::MLHG_DEST_NONE, 0)},
        {"short", std::vector<uint8_t>(100, 0)},
        {"another message", [&] {
             auto raw = request(kPilotIndex, MLHG::MLHG_DEST_SUBSCRIBER, kAgentIndex);
             raw[0] = 23;
             return raw;
         }()},
        {"another body", [&] {
             auto raw = request(kPilotIndex, MLHG::MLHG_DEST_SUBSCRIBER, kAgentIndex);
             raw[MLHG::MLHG_DEQUEUE_WORD8_OFFSET] = 12;
             return raw;
         }()},
        {"no sender", [&] {
             auto raw = request(kPilotIndex, MLHG::MLHG_DEST_SUBSCRIBER, kAgentIndex);
             std::memset(raw.data() + 44, 0, 16);
             return raw;
         }()},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> answer;
        std::string alias;
        EXPECT_FALSE(MLHG::MlhgAnswerDequeueRequest(c.bytes.data(), c.bytes.size(), answer, alias));
        EXPECT_TRUE(answer.empty());
    }
}
} // namespace
