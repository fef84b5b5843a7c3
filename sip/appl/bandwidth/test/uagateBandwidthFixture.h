// The node of the bandwidth wire tests: uagate, callcored and bwguard under
// vytnode with bandwidth management on, two CAC groups (site A phones
// 2001/2003 on 127.0.0.2, site B phones 2002/2004 on 127.0.0.3) and an
// inter-site voice policy of one call; the manager's trace is on (its file
// log/bwguard.trc tells what it did with each request). Helpers read the
// policy's usage and the reservations the manager holds.
#pragma once

#include "uagateBandwidthUsage.h"
#include "uagateCallFixture.h"

#include "DalDb.h"

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace uagatebw
{
using namespace uagatecall;

constexpr int32_t kInterSitePolicy = 10;
constexpr int32_t kOneG711Call = 83200;
// The inter-site video policy of the tests that seed one.
constexpr int32_t kInterSiteVideoPolicy = 11;

class UagateBandwidthCall : public UagateCall
{
protected:
    static void SetUpTestSuite() { startBandwidthNode(false, ""); }
    // precedence: the inter-site policy is a precedence (ASAC) policy of one
    // call that admits pre-emption; extraConfig goes into the node's
    // configuration.
    static void startBandwidthNode(bool precedence, const std::string& extraConfig)
    {
        s_precedence = precedence;
        // 2001 and 2003 at site A, 2002 and 2004 at site B.
        s_phoneHost[0] = s_phoneHost[2] = "127.0.0.2";
        s_phoneHost[1] = s_phoneHost[3] = "127.0.0.3";
        s_extraNode = [] { return std::string("program bwguard ") + BWGUARD_PROGRAM + " -executable bwguard -id bwguard\n"; };
        s_beforeStart = [] {
            DAL::dalSetDbPath(s_dir + "/data/node.db");
            EXPECT_TRUE(seedTwoSites("127.0.0.2", "127.0.0.3", interSitePolicy())) << "the CAC data could not be seeded";
            if (s_extraCacSeed)
                EXPECT_TRUE(s_extraCacSeed()) << "the suite's own CAC data could not be seeded";
        };
        // The manager's answers are awaited for seconds, not the default
        // 600 ms: on a loaded machine one commit of the manager takes that
        // long, and a call that goes on unmetered is not what these tests
        // look at.
        startCallNode("Quv/Main/ResourceMgmtEnabled = 1\nQuv/Irm/AuditFlag = 0\nVyt/Trace/IRM = 0xffff\n"
                      "Quv/Main/ResourceMgmtTimeout = " + std::to_string(3000 * uagatenode::kTimeFactor) + "\n" +
                      extraConfig);
        ASSERT_TRUE(uagatenode::waitReady("bwguard", 30000 * uagatenode::kTimeFactor))
            << readFile(s_dir + "/log/vytnode.log");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        // The tests point this process's data access at the node's database;
        // the next suite's node is seeded through its own folder, which a
        // path left set here would override.
        DAL::dalSetDbPath("");
        s_extraNode = nullptr;
        s_beforeStart = nullptr;
        s_extraCacSeed = nullptr;
        for (std::string& host : s_phoneHost)
            host = "127.0.0.1";
    }

    static inline bool s_precedence = false;
    // A suite's own CAC data, seeded with the two sites before the node
    // starts: true once seeded.
    static inline std::function<bool()> s_extraCacSeed;

    // The inter-site policy as seeded: one G.711 call's bandwidth, or for
    // precedence one call of a precedence policy that admits pre-emption.
    static RDAL::sCacPolicyRow interSitePolicy()
    {
        RDAL::sCacPolicyRow audio = interSiteAudioPolicy(kInterSitePolicy, kOneG711Call);
        if (s_precedence)
        {
            audio.m_limitType = 2;
            audio.m_callsLimit = 1;
            audio.m_asac = true;
            audio.m_asacPreemption = true;
        }
        return audio;
    }

    // An inter-site video policy with little room (1000 bit/s); option: its
    // option flags (4: a blocked video call may go on as audio).
    static RDAL::sCacPolicyRow interSiteVideoPolicy(int32_t option)
    {
        RDAL::sCacPolicyRow video;
        video.m_id = kInterSiteVideoPolicy;
        video.m_name = "siteA-siteB video";
        video.m_groupA = 1;
        video.m_groupB = 2;
        video.m_type = 4;
        video.m_limitType = 1;
        video.m_bwLimit = 1000;
        video.m_optionFlag = option;
        return video;
    }

    // Writes a policy row into the running node's database; true once
    // written. The node's programs write that file too (the manager's
    // commits): a write that finds it busy is tried again (bounded).
    static bool seedPolicy(const RDAL::sCacPolicyRow& row)
    {
        return waitFor([&] { return RDAL::rdalSeedCacPolicy(row) == 0; });
    }

    // Calls and bandwidth charged on the inter-site policy.
    static std::pair<int, int> usage() { return usageOf(kInterSitePolicy); }
    static std::size_t reservationsLeft() { return reservationIds().size(); }
    static int establishedReservations()
    {
        const std::vector<int64_t> ids = reservationIds();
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
    // How many reservations name an engine context.
    static int namingAContext()
    {
        NdmClient client;
        int naming = 0;
        for (int64_t id : reservationIds())
        {
            NdmReservationDataIf r;
            r.m_id = id;
            if (client.getReservationData(r) == NDM_SUCCESS && r.m_ctxType != 0)
                ++naming;
        }
        return naming;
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

    // An INFO into the held call of the phone: its signal to hang up (each
    // one a request of its own, never taken for a repetition).
    static bool signalHangUp(int phone, const std::string& callId)
    {
        static int s_signal = 0;
        const std::string n = std::to_string(++s_signal);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(s_phonePort[phone]);
        ::inet_pton(AF_INET, s_phoneHost[phone].c_str(), &to.sin_addr);
        const std::string info = "INFO sip:phone@" + s_phoneHost[phone] + " SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-hangup" + n + "\r\n"
                                 "From: <sip:test@127.0.0.1>;tag=hangup\r\nTo: <sip:phone@" + s_phoneHost[phone] + ">\r\n"
                                 "Call-ID: " + callId + "\r\nCSeq: " + n + " INFO\r\nMax-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n";
        const bool sent = ::sendto(fd, info.data(), info.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                          static_cast<ssize_t>(info.size());
        ::close(fd);
        return sent;
    }
};
} // namespace uagatebw
