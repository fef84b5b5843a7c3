// Pending location requests: this test process plays both the applications'
// transport and the location data provider "ldpalias".
#include "CstaDataFlowManager.h"
#include "CstaLdpMessage.h"
#include "CstaMessage.h"
#include "CstaStages.h"
#include "CtigateServiceFixture.h"
#include "LdpMessages.h"
#include "LdpService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Drives a location request through its whole life in one thread: rebid() builds a parsed
// SnapshotDevice request, wraps it in a pending message and sends it, and drainAll() collects the
// record that went out. A test then either lets ldpHandleMessage() produce the provider's reply
// and feeds that to answer(), or calls process_timeout() itself. A resumed request ends up in
// cRecordingStages, whose m_runs list shows what was run and how often. The pending table is
// shared state of CstaLdpMessage, so the fixture has to empty it after each test.
const std::string LDP_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// Records what is run through the sequence stage again.
class cRecordingStages : public cCstaStageSet
{
public:
    void sequence(cMessage& message) override
    {
        const tsMessageWrapper* w = WrapperOf(message);
        ASSERT_NE(w, nullptr);
        // One entry reads invoke id, connection handle, tag id, as in "0007/5/1739"; a wrapper
        // without an element gives -1 as its last part.
        m_runs.push_back(std::string(w->m_invokeId) + "/" + std::to_string(w->m_connHandle) + "/" +
                         std::to_string(w->m_element != nullptr ? w->m_element->GetTagId() : -1));
    }
    std::vector<std::string> m_runs;
};

class CstaLdpRequests : public cCtigateServiceFixture
{
protected:
    // Taking the provider's alias as the fixture's own makes requests addressed to the provider
    // arrive where drainAll() reads them.
    CstaLdpRequests() : cCtigateServiceFixture(LDP_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        cDataFlowManager::getInstance()->SetStageSet(&m_stages);
    }
    void TearDown() override
    {
        // Those the answer or the timer ended are gone already.
        for (const auto& [key, m] : m_pending)
            if (CSTALDP::CstaLdpMessage::get_pending_csta_ldp_message(key) == m)
                delete m;
        // The stage set is a member of this fixture, so the manager must let go of it before the
        // fixture is destroyed.
        cDataFlowManager::getInstance()->SetStageSet(nullptr);
        cDataFlowManager::destroyInstance();
        cCtigateServiceFixture::TearDown();
    }
    // A SnapshotDevice request as the stages hand it on.
    static std::unique_ptr<cMessage> snapshot(const char* invoke, int32_t handle)
    {
        auto* w = new tsMessageWrapper();
        const std::string xml =
            "<SnapshotDevice xmlns=\"" + LDP_ED4 + "\"><snapshotObject>2001</snapshotObject></SnapshotDevice>";
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w->m_element), XML_OK);
        w->m_msgType = w->m_element->GetTagId();
        w->m_connHandle = handle;
        // Copies at most four characters and no terminator: "123456" becomes "1234". The id is
        // read back as a C string, so the rest of the buffer must already be zero.
        std::memcpy(w->m_invokeId, invoke, strnlen(invoke, 4));
        auto m = std::make_unique<cMessage>();
        m->SetData(new tsMessageWrapperParameter(w), sizeof *w);
        return m;
    }
    // Sends the rebid request of a snapshot; the pending message is kept
    // when sent.
    bool rebid(const char* invoke, int32_t handle, const char* data = "ESRK-55501")
    {
        std::unique_ptr<cMessage> request = snapshot(invoke, handle);
        // The request is destroyed when this method returns, while a sent pending message lives on
        // until an answer, a time-out or TearDown().
        auto* pending = new CSTALDP::CstaLdpMessage(*request);
        CSTALDP::CstaLdpRebidRequest r;
        std::snprintf(r.m_requestData, sizeof r.m_requestData, "%s", data);
        std::snprintf(r.m_actualTrunk, sizeof r.m_actualTrunk, "7");
        // A refused message still belongs to the caller and is deleted here; a sent one is only
        // remembered, with its key, for TearDown().
        if (!pending->send(r))
        {
            delete pending;
            return false;
        }
        m_pending.emplace_back(pending->get_key(), pending);
        return true;
    }
    static void answer(const sCtigateGot& got)
    {
        tsMessageWrapper w;
        w.m_msgType = got.type;
        // The payload points into the caller's record, which must stay alive until process()
        // returns.
        w.m_payload = got.body.data();
        w.m_payloadLength = static_cast<int32_t>(got.body.size());
        CSTALDP::CstaLdpMessage::process(w);
    }
    cRecordingStages m_stages;
    std::vector<std::pair<CSTALDP::sCstaLdpMapKey, CSTALDP::CstaLdpMessage*>> m_pending;
};
} // namespace

// One request per key goes to the provider; its record carries the key and
// the rebid data; a request without data is not sent.
TEST_F(CstaLdpRequests, OneRequestPerKeyReachesTheProvider)
{
    ASSERT_TRUE(rebid("0007", APP));
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].type, LDP_REBID_REQUEST);
    // The size is checked first because the reads below use fixed offsets into the body.
    ASSERT_EQ(got[0].body.size(), LDP_REQUEST_SIZE);
    const auto* m = reinterpret_cast<const unsigned char*>(got[0].body.data());
    int32_t kind = 0, handle = 0;
    std::memcpy(&kind, m + LDP_REQ_KIND, 4);
    std::memcpy(&handle, m + LDP_REQ_CONN_HANDLE, 4);
    EXPECT_EQ(kind, LDP_REQUEST_KIND_CSTA);
    EXPECT_EQ(handle, APP);
    EXPECT_STREQ(reinterpret_cast<const char*>(m + LDP_REQ_INVOKE_ID), "0007");
    EXPECT_STREQ(reinterpret_cast<const char*>(m + LDP_REQ_DATA), "ESRK-55501");
    EXPECT_STREQ(reinterpret_cast<const char*>(m + LDP_REQ_REPLY_ALIAS), "ctigate_G1");

    EXPECT_FALSE(rebid("0007", APP)) << "the key is pending";
    EXPECT_TRUE(drainAll().empty());
    EXPECT_TRUE(rebid("0007", APP + 1)) << "another connection is another key";
    EXPECT_EQ(drainAll().size(), 1u);
    EXPECT_FALSE(rebid("0008", APP, "")) << "no rebid data";
    EXPECT_TRUE(drainAll().empty());
    EXPECT_TRUE(rebid("123456", APP));
    got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].body.data() + LDP_REQ_INVOKE_ID), "1234") << "cut to four";
    // Pending are 0007 on connections 5 and 6, and 1234 on 5. Deleting the refused duplicate of
    // 0007 did not take the first one's entry with it.
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 3u);
}

// The provider's answer runs the request through the stages again, once;
// a time-out answers it "otherResourceOutOfService" and a late answer is
// dropped.
TEST_F(CstaLdpRequests, TheAnswerRunsTheRequestAgainAndTheTimerEndsIt)
{
    ASSERT_EQ(ldpSeedLocation("ESRK-55501", "<location>Hall 3</location>"), 0);
    ASSERT_TRUE(rebid("0007", APP));
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    // The provider's code runs directly in this call, so its reply can be drained right
    // afterwards.
    ASSERT_TRUE(ldpHandleMessage(got[0].body.data(), static_cast<int32_t>(got[0].body.size()), LDP_ALIAS));
    const std::vector<sCtigateGot> answers = drainAll();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].type, LDP_ALI_RESPONSE);
    int32_t rc = -9;
    std::memcpy(&rc, answers[0].body.data(), 4);
    EXPECT_EQ(rc, ALI_RC_ACK);
    EXPECT_EQ(std::string(answers[0].body.data() + LDP_RES_DATA), "<location>Hall 3</location>");
    answer(answers[0]);
    ASSERT_EQ(m_stages.m_runs.size(), 1u);
    EXPECT_EQ(m_stages.m_runs[0], "0007/5/1739");
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 0u);
    // The first answer removed the pending entry, so the same record now matches nothing and the
    // run count stays at one.
    answer(answers[0]);
    EXPECT_EQ(m_stages.m_runs.size(), 1u) << "an answer without a pending request is dropped";

    ASSERT_TRUE(rebid("0042", APP));
    // The request is drained but not handed to the provider, which leaves it unanswered for the
    // time-out.
    ASSERT_EQ(drainAll().size(), 1u);
    // The timer's text is invoke id and connection handle, here 0042 on connection 5; calling it
    // directly spares the test the wait.
    CSTALDP::CstaLdpMessage::process_timeout("0042/5");
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<systemResourceAvailability>otherResourceOutOfService")) << texts[0];
    // The invoke id fills characters 4 to 7 of the text, ahead of the XML.
    EXPECT_EQ(texts[0].substr(4, 4), "0042");
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 0u);
    // The entry went with the first time-out, so a repeated one sends the application nothing.
    CSTALDP::CstaLdpMessage::process_timeout("0042/5");
    EXPECT_TRUE(drain().empty());
}
