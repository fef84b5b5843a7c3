// The call-backs of the node on both engines of the node connection: an
// originator's call-backs in the order they were left (one left again
// keeps its place), each originator's own; a cancel of one takes that one,
// a cancel of all every one of the originator's.
#include "CcsMessages.h"
#include "CcsService.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CcsServiceTest : public daltest::cNodeEngineTest
{
protected:
    // An info request of ctigate about the originator's call-backs (no
    // sender: the answer is not sent).
    static bool request(int32_t type, const std::string& originator, const std::string& target)
    {
        std::vector<unsigned char> m(CCS_INFO_MSG_SIZE, 0);
        ccsSetInt(m.data(), CCS_OFF_MSG_ID, CCS_MSG_INFO_REQUEST);
        unsigned char* body = m.data() + CCS_OFF_BODY;
        ccsSetInt(body, CCS_REQ_REQUESTOR, CCS_REQUESTOR_CSTA);
        ccsSetInt(body, CCS_REQ_INFO_TYPE, CCS_INFO_TYPE_CALLBACK);
        ccsSetInt(body, CCS_REQ_TYPE, type);
        ccsSetText(body, CCS_REQ_ORIG_DN, 31, originator);
        ccsSetText(body, CCS_REQ_TARGET, CCS_REQ_TARGET_SIZE, target);
        return ccsHandleMessage(m.data(), static_cast<int32_t>(m.size()), "");
    }
    using tList = std::vector<std::string>;
};

TEST_P(CcsServiceTest, CallBacksComeInTheirOrderAndACancelTakesOneOrAll)
{
    for (const char* target : {"3003", "3001", "3002", "3001"})
        ASSERT_EQ(ccsSeedCallback("2001", target), 0);
    ASSERT_EQ(ccsSeedCallback("2002", "3001"), 0);
    EXPECT_NE(ccsSeedCallback("2001", ""), 0);
    EXPECT_EQ(ccsCallbacksOf("2001"), (tList{"3003", "3001", "3002"}));
    EXPECT_EQ(ccsCallbacksOf("2002"), (tList{"3001"}));
    EXPECT_EQ(ccsCallbacksOf("2003"), tList{});

    EXPECT_TRUE(request(CCS_REQ_CANCEL_ONE, "2001", "3001"));
    EXPECT_EQ(ccsCallbacksOf("2001"), (tList{"3003", "3002"}));
    EXPECT_TRUE(request(CCS_REQ_CANCEL_ONE, "2001", "3009"));
    EXPECT_EQ(ccsCallbacksOf("2001"), (tList{"3003", "3002"}));
    EXPECT_TRUE(request(CCS_REQ_CANCEL_ALL, "2001", ""));
    EXPECT_EQ(ccsCallbacksOf("2001"), tList{});
    EXPECT_EQ(ccsCallbacksOf("2002"), (tList{"3001"})) << "another originator's stay";
    EXPECT_FALSE(request(99, "2002", "3001"));
    EXPECT_EQ(ccsCallbacksOf("2002"), (tList{"3001"}));
}
} // namespace

DAL_ON_BOTH_ENGINES(CcsServiceTest);
