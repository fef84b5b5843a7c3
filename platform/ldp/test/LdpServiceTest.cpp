// Rebid requests answered from the location records, on both engines of
// the node connection: a request whose data names a record is acknowledged
// with its location, a record seeded again answers with the new one, and
// one without a record is refused; a message of another kind is none.
#include "LdpMessages.h"
#include "LdpService.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>
#include <vector>

namespace
{
class LdpServiceTest : public daltest::cNodeEngineTest
{
protected:
    static std::vector<unsigned char> request(const std::string& data, int32_t kind = LDP_REQUEST_KIND_CSTA)
    {
        std::vector<unsigned char> m(LDP_REQUEST_SIZE, 0);
        std::memcpy(m.data() + LDP_REQ_KIND, &kind, 4);
        std::memcpy(m.data() + LDP_REQ_DATA, data.data(), data.size());
        return m;
    }
    // The answer's return code and location.
    static std::pair<int32_t, std::string> answerTo(const std::string& data)
    {
        const std::vector<unsigned char> m = request(data);
        std::vector<unsigned char> answer;
        EXPECT_TRUE(ldpAnswerOf(m.data(), static_cast<int32_t>(m.size()), answer));
        if (answer.size() != LDP_RESPONSE_SIZE)
            return {-100, ""};
        int32_t rc = 0;
        std::memcpy(&rc, answer.data() + LDP_RES_RETURN_CODE, 4);
        const char* text = reinterpret_cast<const char*>(answer.data() + LDP_RES_DATA);
        return {rc, std::string(text, strnlen(text, LDP_REQ_DATA_SIZE))};
    }
};

TEST_P(LdpServiceTest, ARequestIsAnsweredWithItsRecordsLocationOrRefused)
{
    ASSERT_EQ(ldpSeedLocation("rebid-1", "12 Main St"), 0);
    ASSERT_EQ(ldpSeedLocation("rebid-2", "Floor 3"), 0);
    EXPECT_EQ(answerTo("rebid-1"), std::make_pair(ALI_RC_ACK, std::string("12 Main St")));
    EXPECT_EQ(answerTo("rebid-2"), std::make_pair(ALI_RC_ACK, std::string("Floor 3")));
    EXPECT_EQ(answerTo("rebid-3"), std::make_pair(ALI_RC_NACK, std::string()));
    ASSERT_EQ(ldpSeedLocation("rebid-1", "14 Main St"), 0);
    EXPECT_EQ(answerTo("rebid-1"), std::make_pair(ALI_RC_ACK, std::string("14 Main St")));

    const std::vector<unsigned char> other = request("rebid-1", LDP_REQUEST_KIND_CSTA + 1);
    std::vector<unsigned char> answer;
    EXPECT_FALSE(ldpAnswerOf(other.data(), static_cast<int32_t>(other.size()), answer));
    EXPECT_FALSE(ldpAnswerOf(other.data(), static_cast<int32_t>(LDP_REQUEST_SIZE - 1), answer));
    EXPECT_NE(ldpSeedLocation(nullptr, "x"), 0);
}
} // namespace

DAL_ON_BOTH_ENGINES(LdpServiceTest);
