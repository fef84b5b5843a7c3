// A bandwidth manager in the test process: its handler fed with requests
// as the platform would deliver them, what it sends captured, its node
// database a temporary file seeded with CAC groups and policies, its clock
// moved by hand. Shared by the bandwidth manager's tests.
#pragma once

#include "IrmBWDataTbl.h"
#include "IrmConfiguration.h"
#include "IrmHandler.h"
#include "NdmCac.h"
#include "OmmCac.h"
#include "RdalCac.h"
#include "RmRequests.h"
#include "VytTestDirs.h"

#include "DalDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace irmtest
{
struct sSent
{
    std::string to;
    int32_t type = 0;
    std::vector<unsigned char> bytes;
};

// An SDP offer from host with the given o-line session id and codecs
// (RTP/AVP payload numbers; 0 PCMU, 8 PCMA, 101 telephone-event).
inline cSdpNegotiator offer(const std::string& session, const std::string& host = "127.0.0.2",
                            const std::string& payloads = "0 8", bool video = false)
{
    std::string text = "v=0\r\no=user " + session + " 1 IN IP4 " + host + "\r\ns=-\r\nc=IN IP4 " + host +
                       "\r\nt=0 0\r\nm=audio 4000 RTP/AVP " + payloads + "\r\n";
    if (payloads.find("101") != std::string::npos)
        text += "a=rtpmap:101 telephone-event/8000\r\n";
    if (video)
        text += "m=video 4002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    cSdpNegotiator s;
    s.clear();
    EXPECT_EQ(s.sdpParse(text.c_str(), 0), 0) << text;
    return s;
}

class cIrmRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("bwguard_");
        DAL::dalSetDbPath(m_dir + "/node.db");
        ASSERT_EQ(RDAL::rdalClearCac(), 0);
        OMM::ommResetCACCounters();
        IRMI::IrmConfiguration config;
        config.read();
        IRMI::BWDATATBL.initialize();
        m_now = 1000000;
        IRMI::IrmPlatform::setClock([this] { return m_now.load(); });
        IRMI::IrmPlatform::setSendHook([this](const char* to, int32_t type, const void* bytes, int32_t length) {
            sSent s;
            s.to = to != nullptr ? to : "";
            s.type = type;
            s.bytes.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
            m_sent.push_back(std::move(s));
            return m_sendWorks;
        });
        m_handler = std::make_unique<IRMI::IrmHandler>();
        m_handler->setProcess("bwguard");
        m_handler->platform().setProcess("bwguard");
        m_handler->client().initialize(true, false);
        seedTwoSites(1);
    }
    void TearDown() override
    {
        IRMI::IrmPlatform::setSendHook(nullptr);
        IRMI::IrmPlatform::setClock(nullptr);
        m_handler.reset();
        DAL::dalSetDbPath("");
    }

    // Site A phones on 127.0.0.2, site B on 127.0.0.3; an audio budget
    // between them of `calls` G.711 calls (83200 bit/s each by default).
    void seedTwoSites(int calls)
    {
        ASSERT_EQ(RDAL::rdalSeedCacGroup({1, "siteA", 0, 101}), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroup({2, "siteB", 0, 102}), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroupMember(1, "127.0.0.2", 32, ""), 0);
        ASSERT_EQ(RDAL::rdalSeedCacGroupMember(2, "127.0.0.3", 32, ""), 0);
        seedInterSitePolicy(calls);
    }
    // The audio policy between the sites, with room for `calls` G.711 calls
    // (seeded again, it replaces the one there and its usages).
    static void seedInterSitePolicy(int calls)
    {
        RDAL::sCacPolicyRow p;
        p.m_id = 10;
        p.m_name = "A-B audio";
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_type = IRMI::VOICE_POLICY_TYPE;
        p.m_limitType = IRMI::POLICY_LIMIT_BW;
        p.m_bwLimit = 83200 * calls;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
    }

    int process(int32_t type, const std::vector<unsigned char>& bytes, const std::string& from = "uagate11")
    {
        m_handler->platform().setTimestampPreProcess();
        return m_handler->processMessage(from, bytes.data(), type, static_cast<int32_t>(bytes.size()));
    }

    // The incoming leg's reservation; its id (0 when refused). context: the
    // call's engine context the request names.
    uint64_t reserveA(const std::string& session, const std::string& identity, const char* host = "127.0.0.2",
                      const sRmCallId& context = {})
    {
        cReserveResourceRequest q;
        q.m_callId = context;
        q.m_leg = eRmIncoming;
        q.m_callIdentity = identity;
        q.m_modelId = 7;
        q.m_sourceId = rmIdOf(0xA000);
        q.addEp(host, nullptr);
        const cSdpNegotiator s = offer(session, host);
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        auto a = lastReserveAnswer();
        if (a == nullptr || a->getReservationCount() != 1 || a->getReservation(0).m_responseCode != eRmOk)
            return 0;
        return a->getReservation(0).m_reservationId.m_word[0];
    }

    // The outgoing leg's request with the A offer's o-line.
    std::unique_ptr<cReserveResourceResponse> reserveB(const std::string& session, const std::string& identity,
                                                      const std::vector<const char*>& hosts = {"127.0.0.3"},
                                                      const std::string& payloads = "0 8",
                                                      const sRmCallId& context = {})
    {
        cReserveResourceRequest q;
        q.m_callId = context;
        q.m_leg = eRmOutgoing;
        q.m_callIdentity = identity;
        q.m_modelId = 8;
        q.m_sourceId = rmIdOf(0xB000);
        for (const char* h : hosts)
            q.addEp(h, nullptr);
        const cSdpNegotiator s = offer(session, "127.0.0.2", payloads);
        q.setSdp(&s);
        m_sent.clear();
        process(SRS_RM_RESERVE_RESOURCE_REQUEST, encodeRmRequest(q));
        return lastReserveAnswer();
    }

    std::unique_ptr<cReleaseResourceResponse> release(const std::vector<uint64_t>& ids, const std::string& identity,
                                                      const std::string& from = "uagate11")
    {
        cReleaseResourceRequest q;
        q.m_callIdentity = identity;
        for (uint64_t id : ids)
            q.addReservationId(rmIdOf(id));
        m_sent.clear();
        process(SRS_RM_RELEASE_RESOURCE_REQUEST, encodeRmRequest(q), from);
        for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it)
            if (it->type == SRS_RM_RELEASE_RESOURCE_RESPONSE)
            {
                auto m = decodeRmMsg(it->type, it->bytes.data(), static_cast<int>(it->bytes.size()));
                return std::unique_ptr<cReleaseResourceResponse>(static_cast<cReleaseResourceResponse*>(m.release()));
            }
        return nullptr;
    }

    // An update request worked; the answer's response code, -1 for none.
    int32_t update(const cUpdateResourceRequest& u, const cUpdateResourceResponse** answer = nullptr)
    {
        m_sent.clear();
        process(SRS_RM_UPDATE_RESOURCE_REQUEST, encodeRmRequest(u));
        m_lastUpdate.reset();
        for (const auto& m : m_sent)
            if (m.type == SRS_RM_UPDATE_RESOURCE_RESPONSE)
                m_lastUpdate = decodeRmMsg(m.type, m.bytes.data(), static_cast<int>(m.bytes.size()));
        if (answer != nullptr)
            *answer = static_cast<const cUpdateResourceResponse*>(m_lastUpdate.get());
        return m_lastUpdate != nullptr ? m_lastUpdate->getResponseCode() : -1;
    }

    std::unique_ptr<cReserveResourceResponse> lastReserveAnswer()
    {
        for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it)
            if (it->type == SRS_RM_RESERVE_RESOURCE_RESPONSE)
            {
                auto m = decodeRmMsg(it->type, it->bytes.data(), static_cast<int>(it->bytes.size()));
                return std::unique_ptr<cReserveResourceResponse>(static_cast<cReserveResourceResponse*>(m.release()));
            }
        return nullptr;
    }

    // A policy's usage as stored: {calls, bandwidth}.
    std::pair<int, int> usage(int32_t policyId)
    {
        NdmCommonCacPolicyIf p;
        NdmClient c;
        EXPECT_EQ(c.queryCommonCacPolicy(policyId, p), NDM_SUCCESS);
        return {p.m_callsUsage, p.m_bwUsage};
    }

    size_t reservations()
    {
        std::vector<int64_t> ids;
        RDAL::RdalPolicyDataModifier::listReservationIds(ids);
        return ids.size();
    }

    std::string m_dir;
    std::unique_ptr<IRMI::IrmHandler> m_handler;
    std::vector<sSent> m_sent;
    std::unique_ptr<cRmResponseBase> m_lastUpdate;
    std::atomic<int64_t> m_now{0};
    bool m_sendWorks = true;
};
} // namespace irmtest
