// A call of the test's own for the conference shell's routines: a call
// context with a services context, the shell's record initiated on it, and
// the in-process engine's distributor (manual clock) on which the routines
// raise their events. After each test the pool is whole again.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CshPCData.h"
#include "OpRtt.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceTestEngine.h"
#include "cSdpNegotiator.h"

// An audio SDP on `port` of loopback, with a video stream when asked.
inline cSdpNegotiator sdpOf(int port, bool video)
{
    std::string text = "v=0\r\no=- 3 3 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
                       std::to_string(port) + " RTP/AVP 0\r\na=sendrecv\r\n";
    if (video) text += "m=video " + std::to_string(port + 2) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    cSdpNegotiator sdp;
    EXPECT_EQ(sdp.setRawSDP(text.c_str()), 0);
    return sdp;
}

// The trace lines written while it lives: the call is under detailed trace,
// so every level is written.
class cCshTraceLines
{
public:
    cCshTraceLines() : m_detailed(globaldetailedTraceFlag)
    {
        lines().clear();
        globaldetailedTraceFlag = 1;
        OpRttSetCallTraceObserver(keep);
    }
    ~cCshTraceLines()
    {
        OpRttSetCallTraceObserver(nullptr);
        globaldetailedTraceFlag = m_detailed;
    }
    cCshTraceLines(const cCshTraceLines&) = delete;
    cCshTraceLines& operator=(const cCshTraceLines&) = delete;
    // Whether a line ends with `text` (the shell's lines end with the text
    // after their "Conf Shell(<context>)::" head).
    bool has(const std::string& text) const
    {
        for (const std::string& line : lines())
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> s;
        return s;
    }
    static void keep(int, const char* text)
    {
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines().push_back(line);
    }
    unsigned char m_detailed;
};

struct sRaised
{
    int32_t id = 0;
    int32_t owner = 0;
    std::vector<uint8_t> data;
    int32_t word(uint32_t at) const
    {
        int32_t v = 0;
        std::memcpy(&v, data.data() + at, sizeof v);
        return v;
    }
    template <class T>
    T as() const
    {
        T v;
        std::memcpy(static_cast<void*>(&v), data.data(), sizeof v);
        return v;
    }
};

class CshCallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_engine = new cUceTestEngine("uce1", "", true); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    void SetUp() override
    {
        m_pool = GlobalPool.getfreecount();
        m_saved = UceRWcontext;
        UceRWcontext = &m_own;
        m_svc = new cServicesContext();
        m_own.setServicesContext(m_svc);
        CshPCData.initiate();
        ASSERT_TRUE(CshPCData.isValid());
    }
    void TearDown() override
    {
        raised();
        CshPCData.destroyQueues();
        CshPCData.setPCData();
        cSvcMsContext* ms = nullptr;
        if (m_own.getMediaServerContext(ms) == 1) svcUtility::freeSvcMsCtx(ms);
        m_own.freeContext();
        UceRWcontext = m_saved;
        EXPECT_EQ(GlobalPool.getfreecount(), m_pool);
    }
    UceDistributor* d() { return &s_engine->distributor(); }
    // The events raised on the distributor, oldest first; each goes back to
    // the pool.
    std::vector<sRaised> raised()
    {
        std::vector<sRaised> seen;
        UceEvent* ev = nullptr;
        while (s_engine->distributor().event_stack().pop(ev))
            if (ev != nullptr) {
                auto* call = static_cast<UceCallEvent*>(ev);
                seen.push_back({ev->get_event_id(), ev->get_owner_model_id(),
                                std::vector<uint8_t>(call->get_data(), call->get_data() + UCE_EVENT_DATA_SIZE)});
                delete ev;
            }
        return seen;
    }
    // The call's media-server state with a connection id for legs A and B.
    void mediaServerLegs(const char* a, const char* b)
    {
        auto* ms = new cSvcMsContext();
        ms->setInConference(true);
        ms->setLegConnectionId(0, a);
        ms->setLegConnectionId(1, b);
        m_own.setMediaServerContext(ms);
    }

    static cUceTestEngine* s_engine;
    cUceRWCallContext* m_saved = nullptr;
    cUceRWCallContext m_own;
    cServicesContext* m_svc = nullptr;
    int32_t m_pool = 0;
};
inline cUceTestEngine* CshCallTest::s_engine = nullptr;
