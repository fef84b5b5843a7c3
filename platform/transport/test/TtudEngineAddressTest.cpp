// The engine's listening points and the machine's addresses, in a network namespace of the test's
// own where an address can be added and removed: a UDP send from an address taken off the machine,
// and a listening point registered before its address came. (Skipped where no namespace can be
// made.) The rest of the engine is covered in TtudEngineTest.cpp.
#include "TtudTestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using namespace ttudtest;

namespace
{
// Distinct from the names of TtudEngineTest.cpp: the suites may share one
// translation unit.
constexpr const char* kReceiver = "uagate_G1";
constexpr const char* kProgram = "uagate11";
} // namespace

// A listening point whose address is taken off the machine (its node gave a
// shared address up) keeps its socket; a datagram sent from it then fails,
// and the sender is told that the address is no longer here, not only that
// the send failed, so that it can send through a transport that holds the
// address. Run in a network namespace of the test's own (on a thread of its
// own, with the engine's thread made there), where the address can be added
// and removed; where none can be made, the test says so and skips.
TEST(TtudEngineAddressTest, ASendFromAnAddressTakenOffTheMachineIsAnsweredAddressGone)
{
    constexpr const char* kShared = "10.79.0.10";
    std::string skipped;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0)
        {
            skipped = std::string("no network namespace of its own: ") + std::strerror(errno);
            return;
        }
        for (const std::string& c : {std::string("ip link set lo up"), std::string("ip addr add ") + kShared + "/32 dev lo"})
            if (std::system((c + " >/dev/null 2>&1").c_str()) != 0)
            {
                skipped = "\"" + c + "\" failed in the test's network namespace";
                return;
            }
        cFakeSink sink;
        cTtudEngine engine(sink, sTtudEngineConfig{});
        std::string error;
        ASSERT_TRUE(engine.init(error)) << error;
        ASSERT_TRUE(engine.start());
        const auto post = [&](uint32_t type, const std::vector<uint8_t>& body) {
            engine.post(kProgram, type, body.data(), body.size());
            engine.sync();
        };
        post(SRS_TTUD_REGISTER_MSG, makeRegister(WIB_TT_UDP, kShared, 0, TTUD_CON_MGMT_NONE, kReceiver));
        uint16_t port = 0;
        for (const sTtudListenInfo& l : engine.listeners())
            if (l.m_transport == WIB_TT_UDP && addrText(l.m_addr) == kShared)
                port = l.m_port;
        ASSERT_NE(port, 0);
        cSock peer = cSock::udp("127.0.0.1");
        post(SRS_TTUD_OUT_MSG, makeOut(1, 2, -1, WIB_TT_UDP, kShared, port, "127.0.0.1", peer.localPort(), "here"));
        std::string got;
        ASSERT_TRUE(peer.recvSome(got));
        EXPECT_EQ(got, "here");

        ASSERT_EQ(std::system((std::string("ip addr del ") + kShared + "/32 dev lo >/dev/null 2>&1").c_str()), 0);
        const auto gone = makeOut(2, 2, -1, WIB_TT_UDP, kShared, port, "127.0.0.1", peer.localPort(), "gone");
        post(SRS_TTUD_OUT_MSG, gone);
        sSent s;
        ASSERT_TRUE(sink.take(SRS_TTUD_ERROR_MSG, s));
        ASSERT_GE(s.m_body.size(), TTUD_ERROR_HEAD_SIZE);
        EXPECT_EQ(as<ttudError_t>(s.m_body).reason, TTUD_ERR_ADDRESS_GONE);
        EXPECT_EQ(std::vector<uint8_t>(s.m_body.begin() + TTUD_ERROR_HEAD_SIZE, s.m_body.end()), gone);
        EXPECT_FALSE(peer.recvSome(got, 200));
        engine.stop();
        engine.join();
    });
    inNamespace.join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A registration whose address is not the machine's is refused, and the
// listening point opens once the address comes (a node pair's shared address
// taken over by this node): datagrams to it then reach the receiver. One
// unregistered meanwhile never opens. In a network namespace of the test's
// own, as above.
TEST(TtudEngineAddressTest, AListeningPointOpensOnceItsAddressComes)
{
    constexpr const char* kComing = "10.79.0.11";
    constexpr const char* kDropped = "10.79.0.12";
    std::string skipped;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up >/dev/null 2>&1") != 0)
        {
            skipped = std::string("no network namespace of its own: ") + std::strerror(errno);
            return;
        }
        cFakeSink sink;
        cTtudEngine engine(sink, sTtudEngineConfig{});
        std::string error;
        ASSERT_TRUE(engine.init(error)) << error;
        ASSERT_TRUE(engine.start());
        const auto post = [&](uint32_t type, const std::vector<uint8_t>& body) {
            engine.post(kProgram, type, body.data(), body.size());
            engine.sync();
        };
        const auto listening = [&](const char* addr) {
            for (const sTtudListenInfo& l : engine.listeners())
                if (l.m_transport == WIB_TT_UDP && addrText(l.m_addr) == addr)
                    return l.m_port;
            return uint16_t{0};
        };
        cSock probe = cSock::udp("127.0.0.1");
        const uint16_t port = probe.localPort();   // a port nothing of the engine holds
        probe.close();
        for (const char* addr : {kComing, kDropped})
        {
            post(SRS_TTUD_REGISTER_MSG, makeRegister(WIB_TT_UDP, addr, port, TTUD_CON_MGMT_NONE, kReceiver));
            sSent s;
            ASSERT_TRUE(sink.take(SRS_TTUD_ERROR_MSG, s)) << addr;
            EXPECT_EQ(as<ttudError_t>(s.m_body).reason, TTUD_ERR_BIND_FAILED) << addr;
        }
        post(SRS_TTUD_UNREGISTER_MSG, makeUnregister(WIB_TT_UDP, kDropped, port));
        EXPECT_EQ(sink.count(SRS_TTUD_ERROR_MSG), 2u) << "the waiting registration is ended without a complaint";
        for (const char* addr : {kComing, kDropped})
            ASSERT_EQ(std::system((std::string("ip addr add ") + addr + "/32 dev lo >/dev/null 2>&1").c_str()), 0);

        bool opened = false;
        for (int i = 0; i < 500 && !opened; ++i)
        {
            opened = listening(kComing) == port;
            if (!opened)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(opened) << "no listening point on " << kComing << " within 5 s";
        // Both addresses came before the tick that opened the one: the
        // unregistered point, tried in the same pass had it still waited,
        // stays closed.
        EXPECT_EQ(listening(kDropped), 0);
        cSock phone = cSock::udp("127.0.0.1");
        ASSERT_TRUE(phone.sendTo(sipRequest("OPTIONS", "", "came"), kComing, port));
        sIn in{};
        std::string receiver;
        ASSERT_TRUE(sink.takeIn(in, &receiver));
        EXPECT_EQ(receiver, kReceiver);
        EXPECT_EQ(in.m_text, sipRequest("OPTIONS", "", "came"));
        EXPECT_EQ(sink.count(SRS_TTUD_ERROR_MSG), 2u) << "a refusal told again";
        engine.stop();
        engine.join();
    });
    inNamespace.join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}
