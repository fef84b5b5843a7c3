// The called-side identity service in the engine: the called side's ANSWER
// (as a SIP phone's signalling manager sends it, without the answering
// party) enters the engine, the service names the answering party from the
// call's outgoing SETUP, and the ANSWER passed on is built into the QSIG
// CONNECT of a calling gateway: its Connected number element carries the
// number, restricted under connected-line restriction; a side that named
// itself keeps its own number. The half calls are scripted; the ANSWER is
// taken as the outgoing half call gets it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CidbService.h"
#include "Lnqtm.h"
#include "LnqtmConnect.h"
#include "Q931Message.h"
#include "SdalSvcData.h"
#include "UceAnswer.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "UceTestCall.h"
#include "UceTestEngine.h"
#include "VytTestDirs.h"
#include "cUceRWCallContext.h"
#include "qsigTestFacade.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// The outgoing half call: keeps the ANSWER it is given.
class cHalfCalls : public cUceTestHalfCalls
{
public:
    void seen(UceEvent* event) override
    {
        if (event->get_event_id() != EvUCEAnswer || event->get_owner_model_id() != 2 || UceCurrentMsg == nullptr ||
            UceCurrentMsg->m_messageId != UCE_MSGTYPE_ANSWER)
            return;
        m_answer = std::make_unique<cUceAnswer>();
        std::memcpy(static_cast<void*>(m_answer.get()), UceCurrentMsg,
                    std::min<std::size_t>(UceCurrentMsglen, sizeof(cUceAnswer)));
    }
    std::unique_ptr<cUceAnswer> m_answer;
};

class CidbServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("cidb.") + "/";
        std::filesystem::copy_file(CIDB_PLUGIN, dir + "libcidb.so");
        s_engine = new cUceTestEngine("uce1", dir, true);
        s_calls.attach(*s_engine);
        // 3002 has connected-line restriction.
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("3002", 0, 1, CIDB_SVC_COLR), SDAL::SDAL_OK);
    }
    static void TearDownTestSuite()
    {
        cUceTestHalfCalls::detach(*s_engine);
        delete s_engine;
    }

    // A call whose outgoing SETUP went to `called` (digits, or user@host);
    // the called side then answers with `answer` (its side and context set
    // here). The ANSWER as the outgoing half call got it.
    std::unique_ptr<cUceAnswer> answered(uint8_t name, const char* called, cUceAnswer& answer)
    {
        cUceTestCall call(name);
        call.run(*s_engine, s_calls, [](UceDistributor*) {}, [called](UceDistributor*) {
            static cUceSetup setup;
            setup = cUceSetup();
            setup.m_messageId = UCE_MSGTYPE_SETUP;
            if (std::strchr(called, '@') != nullptr)
                setup.m_calledParty.set(called);
            else
                setup.m_calledParty.setE164Address(called);
            ASSERT_EQ(UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup)), 0);
            // The engine starts it with every call's SETUP.
            ASSERT_GT(s_engine->serviceHost().get_service_state(UCE_CIDB_MODEL_ID), 0);
        });
        answer.m_messageId = UCE_MSGTYPE_ANSWER;
        answer.m_destContext = call.context();
        answer.m_sourceAliasName.set("uagate11");
        answer.m_callSide = 1;
        s_calls.m_answer.reset();
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &answer, answer.sendLength()));
        return std::move(s_calls.m_answer);
    }
    // The Connected number element of the CONNECT built from the ANSWER;
    // empty when it has none.
    static Bytes connectedNumber(const cUceAnswer& answer)
    {
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0, 0);
        EXPECT_TRUE(LNQTM::generate_connect(&facade, reinterpret_cast<const cUceBaseMsg*>(&answer), m));
        for (int i = 0; i < m.NumIEs(); ++i)
            if (const Bytes ie = m.IE(i).octets(); !ie.empty() && ie[0] == 0x4C)
                return ie;
        return {};
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cHalfCalls s_calls;
};
} // namespace

TEST_F(CidbServiceTest, TheAnsweringPartyIsNamedToACallingGateway)
{
    struct sCase
    {
        const char* what;
        const char* called;
        const char* ownNumber;  // the number the answering side gave, or null
        const char* digits;
        uint8_t presentation;   // octet 3a's presentation bits
    } const cases[] = {
        {"an answer naming no one", "3001", nullptr, "3001", 0x00},
        {"connected-line restriction", "3002", nullptr, "3002", 0x20},
        {"a side that named itself", "3001", "4711", "4711", 0x00},
    };
    uint8_t name = 0x61;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto sent = std::make_unique<cUceAnswer>();
        if (c.ownNumber != nullptr)
        {
            sent->m_displayInfo.m_numberPresent = 1;
            sent->m_displayInfo.m_numInfo.m_number.setDn(c.ownNumber);
            sent->m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
            setParam(*sent, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        const std::unique_ptr<cUceAnswer> got = answered(name++, c.called, *sent);
        ASSERT_NE(got, nullptr);
        ASSERT_TRUE(hasParam(*got, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        const Bytes ie = connectedNumber(*got);
        ASSERT_GE(ie.size(), 4u);
        EXPECT_EQ(std::string(ie.begin() + 4, ie.end()), c.digits);
        EXPECT_EQ(ie[3] & 0x60, c.presentation);
    }
}

TEST_F(CidbServiceTest, ACalledSideWithoutANumberIsNotNamed)
{
    cUceAnswer sent;
    const std::unique_ptr<cUceAnswer> got = answered(0x71, "alice@example.com", sent);
    ASSERT_NE(got, nullptr);
    EXPECT_FALSE(hasParam(*got, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_TRUE(connectedNumber(*got).empty());
}
