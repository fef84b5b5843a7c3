// Bandwidth admission on the wire: one node with uagate, callcored and
// bwguard under vytnode, management on, two CAC groups (site A phones on
// 127.0.0.2, site B on 127.0.0.3) and an inter-site audio budget of one
// G.711 call; sipp phones on those addresses. A call between the sites is
// admitted and charged, the next one is refused while it lasts, and once
// it has ended the bandwidth is back and a third call goes through. After
// each call no reservation is left, every policy usage is back and the
// node's pools and stores are as before. The manager's trace is on: its
// file (log/bwguard.trc) tells what it did with each request.
#include "uagateCallFixture.h"

#include "DalDb.h"
#include "NdmCac.h"
#include "NdmClient.h"
#include "RdalCac.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
using namespace uagatecall;

constexpr int32_t kInterSitePolicy = 10;
constexpr int32_t kOneG711Call = 83200;

class UagateBandwidthCall : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        // 2001 and 2003 at site A, 2002 and 2004 at site B.
        s_phoneHost[0] = s_phoneHost[2] = "127.0.0.2";
        s_phoneHost[1] = s_phoneHost[3] = "127.0.0.3";
        s_extraNode = [] { return std::string("program bwguard ") + BWGUARD_PROGRAM + " -executable bwguard -id bwguard\n"; };
        s_beforeStart = [] {
            DAL::dalSetDbPath(s_dir + "/data/node.db");
            bool ok = RDAL::rdalSeedCacGroup({1, "siteA", 0, -1}) == 0 && RDAL::rdalSeedCacGroup({2, "siteB", 0, -1}) == 0 &&
                      RDAL::rdalSeedCacGroupMember(1, "127.0.0.2", 32, "") == 0 &&
                      RDAL::rdalSeedCacGroupMember(2, "127.0.0.3", 32, "") == 0;
            RDAL::sCacPolicyRow audio;
            audio.m_id = kInterSitePolicy;
            audio.m_name = "siteA-siteB audio";
            audio.m_groupA = 1;
            audio.m_groupB = 2;
            audio.m_type = 1;
            audio.m_limitType = 1;
            audio.m_bwLimit = kOneG711Call;
            ok = ok && RDAL::rdalSeedCacPolicy(audio) == 0;
            EXPECT_TRUE(ok) << "the CAC data could not be seeded";
        };
        startCallNode("Quv/Main/ResourceMgmtEnabled = 1\nQuv/Irm/AuditFlag = 0\nVyt/Trace/IRM = 0xffff\n");
        ASSERT_TRUE(uagatenode::waitReady("bwguard")) << readFile(s_dir + "/log/vytnode.log");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        s_extraNode = nullptr;
        s_beforeStart = nullptr;
        for (std::string& host : s_phoneHost)
            host = "127.0.0.1";
    }

    // Calls and bandwidth charged on the inter-site policy.
    static std::pair<int, int> usage()
    {
        NdmClient client;
        NdmCommonCacPolicyIf policy;
        if (client.queryCommonCacPolicy(kInterSitePolicy, policy) != NDM_SUCCESS)
            return {-1, -1};
        return {policy.m_callsUsage, policy.m_bwUsage};
    }
    static std::size_t reservationsLeft()
    {
        std::vector<int64_t> ids;
        RDAL::RdalPolicyDataModifier::listReservationIds(ids);
        return ids.size();
    }
    static int establishedReservations()
    {
        std::vector<int64_t> ids;
        RDAL::RdalPolicyDataModifier::listReservationIds(ids);
        NdmClient client;
        int established = 0;
        for (int64_t id : ids)
        {
            NdmReservationDataIf r;
            r.m_id = id;
            if (client.getReservationData(r) == NDM_SUCCESS && r.m_established)
                ++established;
        }
        return established;
    }
    // The bandwidth manager holds nothing of any call.
    static void expectNothingReserved()
    {
        waitFor([] { return usage() == std::make_pair(0, 0) && reservationsLeft() == 0; });
        EXPECT_EQ(usage(), std::make_pair(0, 0));
        EXPECT_EQ(reservationsLeft(), 0u);
    }

    // The phone's sipp with the caller number and Call-ID of its own.
    static sSipp startPhone(const char* scenario, const char* name, int phone, const std::string& extra)
    {
        const std::string path = std::string(BANDWIDTH_SIPP_DIR) + "/" + scenario;
        return startSipp(path.c_str(), name, s_phonePort[phone], extra, 30);
    }

    // An INFO into the held call of the phone: its signal to hang up.
    static bool signalHangUp(int phone, const std::string& callId)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(s_phonePort[phone]);
        ::inet_pton(AF_INET, s_phoneHost[phone].c_str(), &to.sin_addr);
        const std::string info = "INFO sip:phone@" + s_phoneHost[phone] + " SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-hangup\r\n"
                                 "From: <sip:test@127.0.0.1>;tag=hangup\r\nTo: <sip:phone@" + s_phoneHost[phone] + ">\r\n"
                                 "Call-ID: " + callId + "\r\nCSeq: 9 INFO\r\nMax-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        const bool sent = ::sendto(fd, info.data(), info.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                          static_cast<ssize_t>(info.size());
        ::close(fd);
        return sent;
    }
};
} // namespace

TEST_F(UagateBandwidthCall, CallsAreAdmittedUpToTheBudgetAndReleasedCallsGiveItBack)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    ASSERT_EQ(usage(), std::make_pair(0, 0));

    // Call 1, 2001 (A) to 2002 (B): admitted, both legs charged once on the
    // inter-site policy while it lasts.
    sNodeMark before1 = markNode();
    sSipp callee1 = startSipp("call_uas.xml", "callee1", s_phonePort[1], "", 30);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee1.out);
    const std::string callId1 = "cac-call1@127.0.0.2";
    sSipp caller1 = startPhone("cac_uac_held.xml", "caller1", 0, "-s 2002 -key caller 2001 -cid_str " + callId1);
    const bool charged = waitFor([] { return usage() == std::make_pair(1, kOneG711Call); });
    EXPECT_TRUE(charged) << "usage " << usage().first << "/" << usage().second << logs();
    EXPECT_TRUE(waitFor([&] { return readFile(callee1.messages).find("ACK sip:") != std::string::npos; }))
        << readFile(callee1.out) << logs();
    EXPECT_EQ(reservationsLeft(), 2u) << "one reservation per leg";
    // Both legs' updates of the answer reached the manager: each leg's
    // reservation is established.
    EXPECT_TRUE(waitFor([] { return establishedReservations() == 2; }))
        << establishedReservations() << " established" << logs();

    // Call 2, 2003 (A) to 2004 (B) while call 1 lasts: refused for bandwidth,
    // the called phone never rung; nothing of it stays charged.
    {
        const sNodeMark before2 = markNode();
        sSipp caller2 = startPhone("cac_uac_refused.xml", "caller2", 2, "-s 2004 -key caller 2003");
        const int status = finish(caller2, 60000);
        const std::string aLog = readFile(caller2.messages);
        EXPECT_EQ(status, 0) << readFile(caller2.out) << aLog << logs();
        const std::vector<std::string> refusals = messagesStartingWith(aLog, "SIP/2.0 606");
        ASSERT_EQ(refusals.size(), 1u) << aLog;
        // The outgoing leg was refused: the engine's release reaches the
        // caller as a refusal for call admission.
        const std::string warning = header(refusals[0], "Warning");
        EXPECT_EQ(warning.rfind("399 ", 0), 0u) << refusals[0];
        EXPECT_NE(warning.find("\"Call rejected due to CAC (call admission control).\""), std::string::npos)
            << refusals[0];
        EXPECT_EQ(usage(), std::make_pair(1, kOneG711Call));
        EXPECT_EQ(reservationsLeft(), 2u) << "the refused call keeps no reservation";
        sExpectedRecord record;
        record.orig = "2003";
        record.dest = "2004";
        record.cause = 31;
        expectCallCleared(before2, record);
    }
    // Call 1's record comes after call 2's.
    before1.records = cdrRows().size();
    before1.operatorLogSize = operatorLog().size();

    // Call 1 hangs up: its bandwidth goes back.
    ASSERT_TRUE(signalHangUp(0, callId1));
    EXPECT_EQ(finish(caller1, 60000), 0) << readFile(caller1.out) << readFile(caller1.messages) << logs();
    EXPECT_EQ(finish(callee1, 60000), 0) << readFile(callee1.out) << readFile(callee1.messages);
    expectNothingReserved();
    expectCallCleared(before1, sExpectedRecord{"2001", "2002", true});

    // Call 3, 2001 to 2002 again: the budget is free, the call goes through
    // and ends with nothing left.
    const sNodeMark before3 = markNode();
    const sCallRun call3 = runCall("call_uas.xml", "call_uac.xml", "-s 2002");
    expectPhonesPassed(call3);
    expectNothingReserved();
    expectCallCleared(before3, sExpectedRecord{"2001", "2002", true});

    // Call 4, 2001 to 2002, held and ended: the hold's new offer updates
    // both legs' reservations on its way (the manager finds the caller's leg
    // under the hold's inactive o-line) and the answers update them back;
    // the call stays metered (no alarm) and nothing stays charged.
    const sNodeMark before4 = markNode();
    const sCallRun call4 = runCall("call_uas_hold.xml", "call_uac_hold.xml", "-s 2002");
    expectPhonesPassed(call4);
    expectNothingReserved();
    expectCallCleared(before4, sExpectedRecord{"2001", "2002", true});
}
