// The SIP store resized: the node is stopped (its segments stay, as after
// any stop), its call limit changed in the configuration, and started again.
// uagate finds segments made for the old sizes and starts fresh tables in
// them; the node takes a call.
#include "uagateCallFixture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

using namespace uagatecall;

namespace
{
// Bytes of the node's segment at a key index; 0 when there is none.
std::size_t segmentBytes(int index)
{
    const int id = ::shmget(sipGetShmKey(index), 0, 0);
    shmid_ds ds{};
    return id >= 0 && ::shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
}

// The configuration with another value of one key.
void setKey(const std::string& file, const std::string& key, const std::string& value)
{
    std::string text = readFile(file);
    const std::size_t at = text.find(key + " = ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::size_t end = text.find('\n', at);
    text.replace(at, end - at, key + " = " + value);
    std::ofstream(file) << text;
}
} // namespace

class UagateCallResize : public UagateCall
{
};

TEST_F(UagateCallResize, ARaisedCallLimitTakesEffectAtTheNextStartOnTheSegmentsOfTheOldOne)
{
    // The hot-desking records: one segment sized by the call limit.
    const int hotDesking = dynShmKeyIndex(DYN_SHM_HOT_DESKING, 0);
    const std::size_t before = segmentBytes(hotDesking);
    ASSERT_GT(before, 0u);

    // Stopped: the segments stay behind, as they do after every stop.
    ::kill(s_node, SIGTERM);
    ::waitpid(s_node, nullptr, 0);
    s_node = -1;
    ASSERT_EQ(segmentBytes(hotDesking), before);
    setKey(s_dir + "/etc/config", "Quv/Sip/sip_max_calls", "800");

    s_node = uagatenode::startNode(s_dir);
    ASSERT_GT(s_node, 0);
    ASSERT_TRUE(uagatenode::waitReady("uce1")) << readFile(s_dir + "/log/vytnode.log");
    ASSERT_TRUE(uagatenode::waitReady("uagate11")) << readFile(s_dir + "/log/vytnode.log");
    EXPECT_GT(segmentBytes(hotDesking), before);
    EXPECT_EQ(readFile(s_dir + "/log/vytnode.log").find("uagate11 ended"), std::string::npos)
        << readFile(s_dir + "/log/vytnode.log") << readFile(s_dir + "/log/uagate11.out");

    // An answered OPTIONS: the start-up reports are in the operator log by
    // then (as for the suite's node), so the checks after the call see only
    // what the call caused.
    int probed = -1;
    for (int attempt = 0; attempt < 4 && probed != 0; ++attempt)
    {
        sSipp probe = startSipp("call_probe.xml", "probe", s_phonePort[0], "", 5);
        probed = finish(probe, 20000);
    }
    ASSERT_EQ(probed, 0) << logs();

    const sNodeMark mark = markNode();
    const sCallRun call = runCall("call_uas.xml", "call_uac.xml", "-s 2002 -d 1000", 40);
    expectPhonesPassed(call);
    expectCallCleared(mark, {.answered = true, .cause = 16});
}
