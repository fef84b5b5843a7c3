// The agent's calls carry the same SIP with the silent-monitoring plug-in as
// without it: the day of calls of SilmWireNode.h runs on a node without the
// plug-in, then on one with it, and each phone must have seen the same
// requests and answers with the same media directions. A node's key range
// and context store are the test process's, so the node without the plug-in
// runs in a second process of this program (the suite SilmWireWithout,
// which runs only when asked by the first and writes what the phones saw to
// the file it names).
#include "SilmWireNode.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace uagatecall;
using namespace silmwire;

namespace
{
constexpr const char* kShapesFile = "SILM_WIRE_SHAPES_FILE";
constexpr const char* kDaySeparator = "=== next call\n";

template <bool kWithPlugin>
class SilmWireDay : public SilmWireNode
{
protected:
    static void SetUpTestSuite()
    {
        if (!kWithPlugin && std::getenv(kShapesFile) == nullptr)
            return;
        prepare(kWithPlugin);
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        if (s_node > 0)
            UagateCall::TearDownTestSuite();
        forget();
    }
    static std::string day()
    {
        std::string shapes;
        for (const sAgentCall& c : kAgentDay)
            shapes += runAgentCall(c) + kDaySeparator;
        return shapes;
    }
};
using SilmWireWithout = SilmWireDay<false>;
using SilmWireSameSip = SilmWireDay<true>;
} // namespace

// Run by the test below in a process of its own: the day on a node without
// the plug-in, what the phones saw written to the file named.
TEST_F(SilmWireWithout, TheAgentsDayWithoutThePlugin)
{
    const char* out = std::getenv(kShapesFile);
    if (out == nullptr)
        GTEST_SKIP() << "run by SilmWireSameSip";
    std::ofstream(out) << day();
}

TEST_F(SilmWireSameSip, TheAgentsCallsCarryTheSameSipAsWithoutThePlugin)
{
    const std::string file = s_dir + "/without-plugin.shapes";
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::setenv(kShapesFile, file.c_str(), 1);
        ::execl("/proc/self/exe", "silm_wire_tests", "--gtest_filter=SilmWireWithout.*",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const std::string with = day();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the day without the plug-in failed";
    const std::string without = readFile(file);
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(with, without);
}
