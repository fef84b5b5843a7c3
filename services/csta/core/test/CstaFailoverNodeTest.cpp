// The call engine killed in the middle of a monitored call: sipp as 2001
// calls sipp as 2002, both with the CSTA service, through the transport
// process, uagate and callcored with the CSTA plug-in under vytnode; a
// stand-in CSTA signalling manager ("ctigate_G1", a program of the node)
// writes what it receives to its output file. callcored is killed with
// SIGKILL once the call is answered and vytnode starts it again: the new
// engine finds the call without its services context, follows no address
// of the dead process, releases the call when the caller hangs up and
// reports one CONNECTIONCLEARED per side; the pools and the context store
// are back afterwards.
#include "uagateCallFixture.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "CstaMarshalled.h"

using namespace uagatecall;

namespace
{
struct sBundle
{
    int32_t event = -1;
    std::vector<std::unique_ptr<cCstaEventElement>> events;
};

// The event bundles in the stand-in's output: records {int32 platform type,
// uint32 length, bytes}, each decoded with the plug-in's message library.
std::vector<sBundle> bundlesIn(const std::string& out)
{
    std::vector<sBundle> bundles;
    size_t at = 0;
    while (at + 8 <= out.size())
    {
        int32_t type = 0;
        uint32_t length = 0;
        std::memcpy(&type, out.data() + at, 4);
        std::memcpy(&length, out.data() + at + 4, 4);
        at += 8;
        if (at + length > out.size())
            break;
        if (type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CSTA_EVENT_BUNDLE))
        {
            sBundle b;
            const uint8_t* cursor = reinterpret_cast<const uint8_t*>(out.data() + at);
            size_t remaining = length;
            bool whole = CstaUnflattenBundleHead(cursor, remaining, b.event);
            while (whole && remaining > 0)
            {
                auto ev = std::make_unique<cCstaEventElement>();
                whole = ev->Unflatten(cursor, remaining);
                b.events.push_back(std::move(ev));
            }
            EXPECT_TRUE(whole) << "a bundle that does not decode";
            bundles.push_back(std::move(b));
        }
        at += length;
    }
    return bundles;
}

std::string device(const cCstaEventElement& e, bool (cCstaEventElement::*get)(sCstaDeviceInfo&) const)
{
    sCstaDeviceInfo d{};
    return (e.*get)(d) ? std::string(d.getDnUri(false)) : "-";
}
}  // namespace

class CstaFailoverNode : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        // The plug-in joins the engine's service directory and the stand-in
        // the node before the node starts (the node file is written then).
        s_extraNode = [] {
            std::filesystem::copy_file(CTIPLUG_PLUGIN, s_dir + "/callp/lib/services/libctiplug.so",
                                       std::filesystem::copy_options::overwrite_existing);
            return std::string("program ctigate_G1 ") + CSTA_FAKE_CTIGATE + "\n";
        };
        s_extraSeed = [] { return std::string("service 2001 97 data=1,1,0\nservice 2002 97 data=1,1,0\n"); };
        startCallNode("Quv/Sip/Timer_T1 = 250\n");
    }
    static std::string ctigateOut() { return readFile(s_dir + "/log/ctigate_G1.out"); }
};

TEST_F(CstaFailoverNode, KilledEngineReportsTheMonitoredCallCleared)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0], "-s 2002 -d 8000 -m 1", 60);
    // Answered, and the monitored set-up reported: the A side runs. The
    // callee's ACK comes from uagate as soon as B answers; the engine passes
    // the answer on to A a little later (seconds later on a loaded machine).
    // A kill in between would leave the new engine a call still in set-up,
    // which it releases (503 to A) instead of the answered call this test
    // is about: the kill waits until A has the 200 of its INVITE.
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(callee.messages), "ACK ").empty(); }, 30000))
        << readFile(caller.out) << logs();
    ASSERT_TRUE(waitFor(
        [&] { return !answersTo(messagesStartingWith(readFile(caller.messages), "SIP/2.0 200"), "INVITE").empty(); },
        30000))
        << readFile(caller.out) << logs();
    ASSERT_TRUE(waitFor([&] { return !bundlesIn(ctigateOut()).empty(); }, 20000)) << logs();
    const size_t reportedBefore = bundlesIn(ctigateOut()).size();

    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uce1");
    ASSERT_GT(old, 0) << logs();
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    bool restarted = waitFor(
        [&] {
            const pid_t now = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uce1");
            return now > 0 && now != old;
        },
        30000);
    ASSERT_TRUE(restarted) << logs();

    // The caller hangs up after its 8 s and the release is answered.
    EXPECT_EQ(finish(caller, 60000 * uagatenode::kTimeFactor), 0) << readFile(caller.out) << logs();
    std::vector<sBundle> after;
    const bool cleared = waitFor(
        [&] {
            std::vector<sBundle> all = bundlesIn(ctigateOut());
            after.clear();
            for (size_t i = reportedBefore; i < all.size(); ++i)
                after.push_back(std::move(all[i]));
            return after.size() >= 2;
        },
        30000);
    ASSERT_TRUE(cleared) << after.size() << " bundles after the kill\n" << logs();
    ASSERT_EQ(after.size(), 2u) << logs();
    for (const sBundle& b : after)
    {
        EXPECT_EQ(b.event, CSTA_EVENT_CONNECTIONCLEARED);
        ASSERT_EQ(b.events.size(), 1u);
        int32_t event = -1;
        ASSERT_TRUE(b.events[0]->getEvent(event));
        EXPECT_EQ(event, CSTA_EVENT_CONNECTIONCLEARED);
        // The parties come from the call-detail record that survived.
        const std::string releasing = device(*b.events[0], &cCstaEventElement::getReleasingDevice);
        EXPECT_TRUE(releasing == "2001" || releasing == "2002") << releasing;
    }
    stop(callee, s_phonePort[1]);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}
