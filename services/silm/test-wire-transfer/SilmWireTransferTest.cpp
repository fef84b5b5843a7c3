// The agent's blind transfer on the wire (the node of SilmWireNode.h: two
// call engines with the monitoring plug-in, 2002 an agent) with the
// call-transfer service: 2001 calls 2002, 2002 answers and transfers 2001 to
// 2003 with a REFER without Replaces. When 2003 answers, 2002's REFER gets
// 202 and 2002 a BYE, 2001 is re-INVITEd with 2003's media and talks to 2003
// until it hangs up; when 2003 is busy, the REFER is refused with 2003's
// cause and 2001 and 2002 go on until 2001 hangs up. The phones see the same
// SIP as on a node without the plug-in; the agent's leg service runs in the
// call and ends with it; nothing is left: no call or services context, no
// monitoring entry in the shared store, pools back, one call record per call
// attempt.
//
// A node's key range and context store are the test process's, so the node
// without the plug-in runs in a second process of this program (the suite
// SilmTransferWithout, which runs only when asked by the first and writes
// what the phones saw to the file it names).
#include "SilmSameSip.h"
#include "SilmWireNode.h"

#include <cstdlib>
#include <fstream>

using namespace uagatecall;
using namespace silmwire;

namespace
{
constexpr const char* kShapesFile = "SILM_TRANSFER_SHAPES_FILE";

std::string mediaLine(uint16_t media) { return "m=audio " + std::to_string(media) + " RTP/AVP"; }

struct sTransferCase
{
    const char* name;
    const char* caller;       // 2001's scenario
    const char* agent;        // 2002's: answers, sends the REFER
    const char* target;       // 2003's
    const char* referAnswer;  // the final answer to 2002's REFER
    const char* reason;       // its Reason header, "" for none
    const char* errorLine;    // the operator log's line of a refused REFER, "" for none
    size_t callerInvites;     // the INVITEs 2001 takes (a re-INVITE when transferred)
    std::multiset<std::string> records;
};
const sTransferCase kTransfers[] = {
    {"the target answers", "call_uac_transferred.xml", "call_uas_refer.xml", "call_uas_transfer_target.xml",
     "SIP/2.0 202", "", "", 2, {"2001->2002 44", "2001->2003 44"}},
    {"the target is busy", "call_uac_byed.xml", "call_uas_refer_refused.xml", "call_uas_busy.xml", "SIP/2.0 403",
     "Q.850;cause=17", "Sent SIP error code <403>", 1, {"2001->2003 17", "2001->2002 44"}},
};

template <bool kWithPlugin>
class SilmTransferDay : public SilmWireNode
{
protected:
    static void SetUpTestSuite()
    {
        if (!kWithPlugin && std::getenv(kShapesFile) == nullptr)
            return;
        prepare(kWithPlugin);
        const auto data = s_beforeStart;
        s_beforeStart = [data] {
            data();
            std::filesystem::copy_file(CTSVC_PLUGIN, s_dir + "/callp/lib/services/" +
                                                         std::filesystem::path(CTSVC_PLUGIN).filename().string());
        };
        // The services' traces: the agent's leg is seen by its model's id.
        startCallNode("Vyt/Trace/SVC = 0xffff\n");
    }
    static void TearDownTestSuite()
    {
        if (s_node > 0)
            UagateCall::TearDownTestSuite();
        forget();
    }

    // Each transfer run to its end and checked; what the phones saw.
    static std::string transfers()
    {
        std::string shapes;
        for (const sTransferCase& c : kTransfers)
        {
            SCOPED_TRACE(c.name);
            const sNodeMark before = markNode();
            const int serviceContexts = storedServiceContexts();
            const size_t tracesBefore = engineTraces().size();
            const sPhonesRun run = runPhones({{"caller", c.caller, s_phonePort[0], "-s 2002 -d 1500"},
                                              {"agent", c.agent, s_phonePort[1], "-key me 2002 -key target 2003"},
                                              {"target", c.target, s_phonePort[2], "-key me 2003"}});
            for (int n : {0, 1, 2})
                EXPECT_EQ(run.status[n], 0) << "phone " << 2001 + n << "\n" << run.report;

            const auto referAnswers = answersTo(messagesStartingWith(run.log[1], "SIP/2.0 "), "REFER");
            EXPECT_FALSE(referAnswers.empty()) << run.log[1];
            if (!referAnswers.empty())
            {
                EXPECT_EQ(referAnswers.back().compare(0, 11, c.referAnswer), 0) << referAnswers.back();
                if (*c.reason != '\0')
                {
                    EXPECT_EQ(header(referAnswers.back(), "Reason"), c.reason) << referAnswers.back();
                }
            }
            const auto callerInvites = messagesStartingWith(run.log[0], "INVITE ");
            EXPECT_EQ(callerInvites.size(), c.callerInvites) << run.log[0];
            if (c.callerInvites == 2 && callerInvites.size() == 2)
            {
                EXPECT_EQ(messagesStartingWith(run.log[1], "BYE ").size(), 1u) << "2002 is sent away\n" << run.log[1];
                EXPECT_NE(callerInvites[1].find(mediaLine(mediaPortFor(s_phonePort[2]))), std::string::npos)
                    << "2001 gets 2003's media\n" << callerInvites[1];
                EXPECT_EQ(messagesStartingWith(run.log[2], "BYE ").size(), 1u)
                    << "2001's BYE reaches 2003\n" << run.log[2];
            }

            if (kWithPlugin)
            {
                EXPECT_NE(engineTraces().find("Model=SVC_198", tracesBefore), std::string::npos)
                    << "the agent's leg did not run";
            }
            // A refused REFER is an error answer the operator log reports.
            if (c.errorLine[0] != '\0')
                expectCallsCleared(before, c.records, {c.errorLine});
            else
                expectCallsCleared(before, c.records);
            EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == serviceContexts; }))
                << "a services context is left: " << storedServiceContexts() << " of " << serviceContexts;
            EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
            shapes += std::string("=== ") + c.name + "\n";
            for (int n : {0, 1, 2})
                shapes += "--- " + std::to_string(2001 + n) + "\n" + sipShape(run.log[n]);
        }
        return shapes;
    }
};
using SilmTransferWithout = SilmTransferDay<false>;
using SilmTransfer = SilmTransferDay<true>;
}  // namespace

// Run by the test below in a process of its own: the transfers on a node
// without the plug-in, what the phones saw written to the file named.
TEST_F(SilmTransferWithout, TheAgentsTransfersWithoutThePlugin)
{
    const char* out = std::getenv(kShapesFile);
    if (out == nullptr)
        GTEST_SKIP() << "run by SilmTransfer";
    std::ofstream(out) << transfers();
}

TEST_F(SilmTransfer, TheAgentsBlindTransferCarriesTheSameSipAndLeavesNothing)
{
    expectSameSipAsWithout(s_dir, "silm_wire_transfer_tests", "SilmTransferWithout.*", kShapesFile, {},
                           [] { return transfers(); });
}
