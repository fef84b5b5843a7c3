// calldoctor beside a live node: sipp phones, the transport process, uagate
// and callcored started by vytnode on loopback. During an answered call
// 2001 -> 2002 the operator lists the call's context, shows it, starts the
// tool with an argument that only contains "-cX" (no option: the menu
// opens), then tears the call down with entry 15: both phones get BYE, one
// call record is written, the store and uagate's pools are
// back to their counts.
#include "uagateCallFixture.h"

#include "CdToolRun.h"

#include <regex>

using namespace uagatecall;

namespace
{
class CalldoctorWire : public UagateCall
{
protected:
    static cdtest::sRun tool(const std::vector<std::string>& args, const std::string& input)
    {
        ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
        return cdtest::runPiped(args, input);
    }
};

TEST_F(CalldoctorWire, TeardownOfALiveCallByTheMenu)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_byed.xml", "caller", s_phonePort[0], "-s 2002", 60);
    // Answered: the caller has sent its ACK.
    ASSERT_TRUE(waitFor([&] { return readFile(caller.messages).find("ACK sip:") != std::string::npos; }, 30000))
        << readFile(caller.out) << logs();
    ASSERT_EQ(storedCalls(), before.storedCalls + 1);

    cdtest::sRun list = tool({}, "13\n\n0\n");
    std::smatch m;
    const std::regex found("Found ctx ([0-9A-F]{32}), namelength = 16, type = 55");
    ASSERT_TRUE(std::regex_search(list.out, m, found)) << list.out;
    const std::string id = m[1];

    cdtest::sRun show = tool({}, "10\n" + id + "\ny\n\n0\n");
    EXPECT_NE(show.out.find("UCE Context ID: " + id), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("SM Type: "), std::string::npos);

    cdtest::sRun notAnOption = tool({"x-cXy"}, "0\n");
    EXPECT_EQ(notAnOption.status, 1);
    EXPECT_EQ(storedCalls(), before.storedCalls + 1) << "an argument that only contains -cX removed a context";

    cdtest::sRun down = tool({}, "15\n" + id + "\ny\n\n0\n");
    EXPECT_NE(down.out.find(" uce ctx: " + id), std::string::npos) << down.out;

    const int callerStatus = finish(caller, 60000);
    const int calleeStatus = finish(callee, 60000);
    const std::string aLog = readFile(caller.messages), bLog = readFile(callee.messages);
    EXPECT_EQ(callerStatus, 0) << readFile(caller.out) << aLog << logs();
    EXPECT_EQ(calleeStatus, 0) << down.out << logs();
    EXPECT_FALSE(messagesStartingWith(aLog, "BYE ").empty());
    EXPECT_FALSE(messagesStartingWith(bLog, "BYE ").empty());

    waitFor([&] {
        return storedCalls() == before.storedCalls && poolCounts() == before.pools &&
               cdrRows().size() > before.records;
    });
    EXPECT_EQ(storedCalls(), before.storedCalls);
    expectPoolsBack(before);
    const std::vector<sCdrRow> rows = cdrRows();
    ASSERT_EQ(rows.size(), before.records + 1) << "one call record per call";
    EXPECT_EQ(rows.back().orig, "2001");
    EXPECT_EQ(rows.back().dest, "2002");
    // The engine records an answered call as completed (44) whatever the
    // release's cause; the tear-down's cause 42 goes into the record of a
    // call that was not answered.
    EXPECT_EQ(rows.back().complete & 0xFF, 44);
    EXPECT_GT(rows.back().answerSec, 0);
}
} // namespace
