// A response that reaches a client transaction without a dialog on a new
// connection: the transaction takes the connection, and for a mutual-TLS
// endpoint on two paths the translation data learns it too (the test
// process is the provisioning alias "XdmSipAlias").
#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XdmEndpointContact.h"
#include "sipCmnControl.h"
#include "sipDialogEntry.h"
#include "sipTestRecord.h"
#include "sipTimerTxData.h"
#include "sipTokenTestEnv.h"
#include "sipTransactionBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Gives each test a transaction store of its own, a hand-set clock and an endpoint 801 with two
// contacts, and reads the contact changes the dialog layer sends. The process registers under the
// provisioning alias, so such a change arrives in its own queue, where receiveContact picks it
// out. The test builds a client transaction by hand, feeds it a 180 that came over another
// connection and checks both the transaction and the queue. SetUp changes global state, which
// TearDown puts back.
class EntryConnTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("sipentryconn-");
        ::setenv("VYT_LOG_DIR", dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", "XdmSipAlias", 1);
        // The logical name has to be in the environment before this call, since it is the name the
        // process is registered under.
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
    }
    static void TearDownTestSuite() { VytComUnregister(); }
    void SetUp() override
    {
        // A copy of the whole control object, so TearDown can undo every setting at once, whatever
        // a test changed.
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.setMultiThreaded(false);
        sipCmnControl.setClockTime(1000000);
        m_store = std::make_unique<cSipTimerTxData>();
        m_store->init();
        // The global only borrows the store; the fixture owns it. TearDown empties the table while
        // the global is still set, then clears the global before the store is destroyed, so it
        // never points at freed memory.
        pSipTimerTxData = m_store.get();
        tokentest::cEnv::endpoint(801, {"erin"});
        tokentest::cEnv::contact(801, 100, "10.0.0.2", 5061, 0);
        // The second contact is the one whose host the transaction targets. Had the change been
        // tied to the endpoint's first contact, the test would see binding 100 instead of 101.
        tokentest::cEnv::contact(801, 101, "10.0.0.1", 5061, 0);
    }
    void TearDown() override
    {
        m_store->cleanUpHashTable(true);
        pSipTimerTxData = nullptr;
        m_store.reset();
        sipCmnControl = *m_saved;
        sipCmnControl.releaseClockTime();
    }

    // The next contact-change record that reaches this alias.
    static bool receiveContact(XdmEndpointContact_t& rec, int timeoutMs)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        // Messages of other types are dropped and the wait starts again with the full timeout. A
        // timeout of 0 only looks at what is already queued.
        for (;;)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
                return false;
            int remaining = msg.length;
            // A record counts only if decoding used exactly the length received; a shorter or
            // longer one gives false.
            if (msg.type == 0x1000684)
                return rec.decode(buffer.data(), remaining) == msg.length;
        }
    }

    tokentest::cEnv m_env;
    std::unique_ptr<cSipCmnControl> m_saved;
    std::unique_ptr<cSipTimerTxData> m_store;
};

// The branch, the Call-ID and the CSeq method match the transaction the test makes, and no dialog
// exists for the call, so the answer can only go to that transaction.
const char* const kRinging = "SIP/2.0 180 Ringing\r\n"
                             "Via: SIP/2.0/TLS 192.0.2.10:5061;branch=z9hG4bKconn1\r\n"
                             "From: <sip:bob@192.0.2.10>;tag=b1\r\n"
                             "To: <sip:erin@10.0.0.1>;tag=e1\r\n"
                             "Call-ID: conn-call@192.0.2.10\r\n"
                             "CSeq: 1 INVITE\r\n"
                             "Content-Length: 0\r\n\r\n";
} // namespace

TEST_F(EntryConnTest, ANewConnectionOfAnAnswerWithoutDialogReachesTheTranslationDataOnlyForDualPathMutualTls)
{
    struct sCase
    {
        const char* name;
        bool server2server;
        bool dualPath;
        bool told;
    };
    // The change is reported only if both conditions hold; each of the last two rows takes one of
    // them away.
    const sCase cases[] = {
        {"mutual TLS on two paths", true, true, true},
        {"mutual TLS on one path", true, false, false},
        {"plain TLS", false, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipTransactionBase* tx =
            cSipTransactionBase::getNewTransaction("conn-call@192.0.2.10", "z9hG4bKconn1", "INVITE", 0);
        ASSERT_NE(tx, nullptr);
        // An INVITE client transaction that has already had a provisional answer, so another 180
        // is valid for it. Nothing was really sent; its fields are filled in by hand.
        tx->m_txType = SIP_TX_INV_CLIENT;
        tx->m_state = SIP_TX_PROCEEDING;
        tx->m_transportType = WIB_TT_TLS;
        tx->m_connHdl.m_connId = 5;
        tx->m_connHdl.m_connPath = 1;
        std::strcpy(tx->m_targetHost, "10.0.0.1");
        tx->m_targetPort = 5061;

        auto rec = siptest::parsedRecord(kRinging);
        rec->m_transport = WIB_TT_TLS;
        rec->epId = 801;
        // Both the id and the path differ from the transaction's 5 and 1, so the checks below show
        // that each was taken over. This is expected in all three rows, also where nothing is
        // reported.
        rec->m_connHdl.m_connId = 9;
        rec->m_connHdl.m_connPath = 2;
        rec->m_connHdl.m_server2server = c.server2server;
        if (c.dualPath)
            rec->m_flags2 |= sip_msg_struct_t::FLAG2_MTLS;
        char reason[SIP_ENTRY_REASON_SIZE];
        EXPECT_EQ(sipProcessNetworkMessage(tx, rec.get(), reason), 0);
        EXPECT_EQ(tx->m_connHdl.m_connId, 9);
        EXPECT_EQ(tx->m_connHdl.m_connPath, 2);

        XdmEndpointContact_t sent;
        if (c.told)
        {
            ASSERT_TRUE(receiveContact(sent, 2000));
            EXPECT_EQ(sent.m_endpointId, 801);
            EXPECT_EQ(sent.m_id, 101);  // the binding of the transaction's target
            EXPECT_EQ(sent.m_connectionId, 9);
            EXPECT_EQ(sent.m_connectionPath, 2);
        }
        else
        {
            // Polls without waiting. A change left over from an earlier row would show up here
            // too.
            EXPECT_FALSE(receiveContact(sent, 0));
        }
        // Every row makes its transaction with the same Call-ID, branch and method, so this one
        // must be gone before the next is made.
        tx->free(false);
    }
}
