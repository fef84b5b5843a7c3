// The INVITE a keyset line call sends to one device of its line: the dialog
// it makes for the device takes the device's proxy record with its mark,
// and names the called user only when the call's URI data name one.
#include "sipApplRecords.h"
#include "sipApplStoreFixture.h"
#include "sipDialogBase.h"
#include "sipKeysetContactRoute.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "sipProxyData.h"
#include "sipStateTestFixture.h"

#include <cstring>
#include <string>

namespace
{
class cKeysetInviteTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void SetUp() override
    {
        // Line appearances are never freed: each test has a line and a
        // call of its own.
        static int n = 0;
        ++n;
        const std::string line = std::to_string(7090 + n);
        const std::string callId = "klc-invite-" + std::to_string(n) + "@t";
        int rc = 0;
        m_line = cSipShmData::getNewLineApp(line.c_str(), rc);
        ASSERT_NE(m_line, nullptr) << rc;
        ::new (m_line) cSipLineApp();
        m_line->setKey(line.c_str());
        cSipShmData::insertLineAppList(m_line, rc);
        m_call = cSipShmData::getNewKeysetLine(rc);
        ASSERT_NE(m_call, nullptr) << rc;
        ::new (m_call) cSipKeysetLineCall();
        m_call->setKey(callId.c_str());
        cSipShmData::insertKeysetLineCallList(m_call, rc);
        m_call->m_lineApp = m_line->getIndex();
        m_ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(m_ctx, nullptr);
        m_ctx->setApplKind(SIP_APPL_KEYSET_LINE);
        m_ctx->setSipAppl(m_call);
        m_call->setCallContext(m_ctx);
        m_setup.fromUser = "2001";
        m_setup.fromHost = "10.0.0.1";
        std::strcpy(m_entry.m_contact.m_host, "10.0.0.7");
        m_entry.m_contact.m_port = 5060;
        std::strcpy(m_entry.m_contact.m_contactUri, "sip:7090@10.0.0.7:5060");
    }
    void TearDown() override
    {
        m_call->setActiveDialog(nullptr);
        cSipShmData::freeKeysetLineCallByKey(m_call->getKey());
        cSipStateTest::TearDown();
    }
    cSipLineApp* m_line = nullptr;
    cSipKeysetLineCall* m_call = nullptr;
    cSipContext* m_ctx = nullptr;
    cSipSetupData m_setup;
    cSipContactList m_entry;
};

// A device reached directly whose walk left a proxy record: the dialog owns
// the record and is marked as having proxy data, which its INVITE's
// time-out reads before it bypasses the proxy.
TEST_F(cKeysetInviteTest, AProxyRecordOfADirectDeviceMarksTheDialog)
{
    cSipKeysetLineCall::sContactRoute way;
    way.proxyData = new cSipProxyData;
    way.proxyData->m_host = "10.0.0.9";
    cSipProxyData* const record = way.proxyData;
    ASSERT_EQ(m_call->uceSetupSendInvite(m_setup, m_entry, &way), 0);
    cSipDialogBase* dialog = m_call->getActiveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(way.proxyData, nullptr) << "the record is the dialog's now";
    EXPECT_EQ(dialog->getProxyData(), record);
    EXPECT_TRUE(dialog->flag(DLG_PROXY_ROUTE_DATA));
}

// Without the call's URI data the dialog names no called user (not the
// line's number either).
TEST_F(cKeysetInviteTest, TheCalledUserComesOnlyFromTheCallsUriData)
{
    ASSERT_EQ(m_ctx->getTempUriData(), nullptr);
    ASSERT_EQ(m_call->uceSetupSendInvite(m_setup, m_entry), 0);
    cSipDialogBase* dialog = m_call->getActiveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->getSubscriberDn(), "");
    EXPECT_FALSE(dialog->flag(DLG_PROXY_ROUTE_DATA)) << "no record, no mark";
}
}  // namespace
