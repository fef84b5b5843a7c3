// Redirection responses to an outgoing INVITE through the call state table:
// the RELEASE that asks the call engine to route the call again, with the
// new targets of the response's Contacts, and the end of the leg.
#include "OpRtt.h"
#include "UceRelease.h"
#include "VytTestDirs.h"
#include "sipDialogBase.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTrace.h"

namespace
{
// Calls with dialogs of the store: a redirection is acted on only while
// the call's application has a current dialog.
class cRedirectTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void TearDown() override
    {
        m_appl.freeDialogList();
        cSipStateTest::TearDown();
    }
    // The dialog the call's INVITE went out on, as the application keeps it.
    void giveTheApplicationADialog(const cSipContext* ctx)
    {
        int rc = -1;
        const std::string key = std::string(ctx->getCallId()) + ":r1";
        cSipDialogBase* dialog = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
        ASSERT_NE(dialog, nullptr) << rc;
        ::new (dialog) cSipDialogBase();
        dialog->setKey(key.c_str());
        cSipShmData::insertDialogList(dialog, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        dialog->m_parent.Set(&m_appl);
        m_appl.sipAddDialogToList(dialog);
    }
};

int redirectEventOf(int code)
{
    return code == 301 ? SIP_MSG_301 : code == 302 ? SIP_MSG_302 : SIP_MSG_300;
}

struct sRedirectCase
{
    const char* name;
    int code;
    std::string contacts;
    bool subscriberLeg;
    bool selectiveTransfer;
    // what the RELEASE says
    int32_t reroute;
    int responseCode;      // the RELEASE's SIP response code (0: not checked)
    int contactCount;
    int32_t releaseReason;  // 0: not checked
    const char* number;     // redirection number ("" none)
    int port;
    int32_t transport;
};
} // namespace

TEST_F(cRedirectTest, RedirectionBecomesAReleaseThatAsksForAReroute)
{
    std::string six;
    for (int i = 1; i <= 6; ++i)
        six += "Contact: <sip:300" + std::to_string(i) + "@10.0.1." + std::to_string(i) + ">\r\n";
    const sRedirectCase cases[] = {
        // A Contact back to the INVITE's own target is dropped; as the first
        // one it is kept but marks the release as looping, which the engine
        // hears as 483.
        {"300 looping contact second", 300,
         "Contact: <sip:3001@10.0.1.1>\r\nContact: <sip:2002@10.0.0.2>\r\nContact: <sip:3002@10.0.1.2:5070>\r\n",
         false, false, SIP_REROUTE_CONTACT_LIST, 300, 2, 7, "", 0, 0},
        {"300 looping contact first", 300,
         "Contact: <sip:2002@10.0.0.2>\r\nContact: <sip:3001@10.0.1.1>\r\nContact: <sip:3002@10.0.1.2:5070>\r\n",
         false, false, SIP_REROUTE_CONTACT_LIST, 483, 3, 35, "", 0, 0},
        // A contact list without a Diversion header names no new number.
        {"300 six contacts", 300, six, false, false, SIP_REROUTE_CONTACT_LIST, 0, 5, 0, "", 0, 0},
        {"300 without contact", 300, "", false, false, SIP_REROUTE_NONE, 408, 0, 0, "", 0, 0},
        {"301 tls without port", 301, "Contact: <sip:4001@moved.example;transport=tls>\r\n", false, false,
         SIP_REROUTE_XLA, 0, 0, 0, "4001", 5061, 0},
        {"302 new number, escaped", 302, "Contact: <sip:40%2301@10.0.2.1>\r\n", false, false, SIP_REROUTE_XLA, 0, 0,
         0, "40#01", 5060, 0},
        // A user part that is no number stays a SIP address.
        {"302 to a SIP user", 302, "Contact: <sip:bob@moved.example>\r\n", false, false, SIP_REROUTE_XLA, 0, 0, 0,
         "bob@moved.example", 0, 0},
        {"302 same user, host name", 302, "Contact: <sip:2002@moved.example>\r\n", false, false, 2, 0, 0, 0, "2002",
         0, 1},
        {"302 same user, tcp", 302, "Contact: <sip:2002@10.0.2.2;transport=TCP>\r\n", false, false, 2, 0, 0, 0,
         "2002", 5060, 2},
        {"302 same user with rtag, trunk leg", 302, "Contact: <sip:2002@10.0.2.2>;rtag=r1\r\n", false, false, 7, 0, 0,
         0, "2002", 5060, 1},
        {"302 same user with rtag, subscriber leg", 302, "Contact: <sip:2002@10.0.2.2>;rtag=r1\r\n", true, false, 2,
         0, 0, 0, "2002", 5060, 1},
        // This system's own 302 names its redirection tag inside the URI.
        {"302 same user with rtag in its URI, trunk leg", 302, "Contact: <sip:2002@10.0.2.2;rtag=r1>\r\n", false,
         false, 7, 0, 0, 0, "2002", 5060, 1},
        {"302 focus, selective transfer", 302, "Contact: <sip:5001@10.0.3.1>;isfocus\r\n", false, true,
         SIP_REROUTE_NONE, 302, 1, 85, "", 0, 0},
    };
    for (const sRedirectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_selectiveTransfer = c.selectiveTransfer;
        cSipContext* ctx = callingCall(std::string(c.name) + "@r");
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = c.subscriberLeg ? 1 : 0;
        giveTheApplicationADialog(ctx);
        auto rec = farEndResponse(ctx->getCallId(), c.code, nullptr, c.contacts);
        EXPECT_EQ(deliver(ctx, redirectEventOf(c.code), rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        if (c.responseCode != 0)
        {
            EXPECT_EQ(rel->m_sipResponseCode, c.responseCode);
        }
        EXPECT_EQ(rel->m_contactCount, c.contactCount);
        if (c.releaseReason != 0)
        {
            EXPECT_EQ(rel->m_internalReleaseReason, c.releaseReason);
            EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON)) << "the engine reads only a marked reason";
        }
        char number[128] = {};
        if (c.number[0] != '\0')
        {
            rel->m_redirectionNumber.get(number, sizeof number);
            EXPECT_STREQ(number, c.number);
        }
        else
            EXPECT_FALSE(hasParam(*rel, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER));
        if (c.port != 0)
        {
            EXPECT_EQ(rel->m_newDestinationAddress.m_port, c.port);
        }
        if (c.transport != 0)
        {
            EXPECT_EQ(rel->m_transportType, c.transport);
            // The engine carries the transport into the rerouted SETUP
            // only when the RELEASE marks it present.
            EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE));
        }
        // The leg ends without waiting for the engine.
        EXPECT_EQ(ctx->getCallState(), eTerminated);
        m_appl.freeDialogList();
        drain();
    }
    sipControl.m_selectiveTransfer = false;
}

// Each contact of a contact-list reroute carries its URI parameters, so
// that the engine can put them into the rerouted SETUP's Request-URI: user
// parameters, the trunk group ("dtg") and the other parameters, each marked
// present (the other parameters always are, empty when the contact has none).
TEST_F(cRedirectTest, ContactListEntriesCarryTheirUriParameters)
{
    cSipContext* ctx = callingCall("uri-params@r");
    ASSERT_NE(ctx, nullptr);
    giveTheApplicationADialog(ctx);
    auto rec = farEndResponse(ctx->getCallId(), 300, nullptr,
                              "Contact: <sip:3001;cpc=ord@10.0.1.1;dtg=tg7;foo=bar>\r\n"
                              "Contact: <sip:3002@10.0.1.2>\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_300, rec.get()), 0);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
    auto rel = std::make_unique<cUceRelease>(false);
    std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
    ASSERT_EQ(rel->m_contactCount, 2);
    const struct
    {
        uint32_t present;
        const char* user;
        const char* dtg;
        const char* other;
    } expected[] = {{0x7, "cpc=ord", "tg7", "foo=bar#;cpc=ord#"}, {0x4, "", "", ""}};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const sUriParameters& uri = rel->m_contactList[i].m_uriParameters;
        EXPECT_EQ(uri.m_present, expected[i].present);
        EXPECT_STREQ(uri.m_reqUriUser, expected[i].user);
        EXPECT_STREQ(uri.m_reqUriHost, expected[i].dtg);
        EXPECT_STREQ(uri.m_reqUriParams, expected[i].other);
    }
    m_appl.freeDialogList();
    drain();
}

// Not acted on as a redirection, but the call is not left waiting either: a
// plain RELEASE under RELEASEACK supervision.
TEST_F(cRedirectTest, UnusableTransportReleasesTheCall)
{
    cSipContext* ctx = callingCall("sctp@r");
    ASSERT_NE(ctx, nullptr);
    giveTheApplicationADialog(ctx);
    auto rec = farEndResponse(ctx->getCallId(), 302, nullptr, "Contact: <sip:2002@10.0.2.2;transport=sctp>\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_302, rec.get()), 1);
    sEngineMsg m;
    ASSERT_TRUE(nextEngineMessage(m));
    ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
    auto rel = std::make_unique<cUceRelease>(false);
    std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
    EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_NONE);
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_RELEASEACK), 0);
    m_appl.freeDialogList();
}

TEST_F(cRedirectTest, RedirectionHasNoRowOnceTheCallIsAnswered)
{
    // A 300 after the first 18x has no row: logged, the call is kept.
    cSipContext* ctx = ringingCall("late300@r");
    ASSERT_NE(ctx, nullptr);
    auto rec = farEndResponse(ctx->getCallId(), 300, nullptr, "Contact: <sip:3001@10.0.1.1>\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_300, rec.get()), 2);
    EXPECT_EQ(ctx->getCallState(), eCallProceeding);
}

TEST_F(cRedirectTest, KeptErrorOfSeveralContacts)
{
    // Still calling: the kept error goes to the engine as a RELEASE.
    cSipContext* calling = callingCall("kept@r");
    ASSERT_NE(calling, nullptr);
    EXPECT_EQ(sipContactResponse(calling, 486, false), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(calling->getCallState(), eTerminating);
    EXPECT_GE(calling->timerSlotOf(SIP_TIMER_RELEASEACK), 0);

    // Already released: no second RELEASE, the call is freed.
    EXPECT_EQ(sipContactResponse(calling, 486, false), 0);
    EXPECT_TRUE(engineMessagesSoFar().empty());
    EXPECT_FALSE(inUse("kept@r"));
}

// The kept error is traced on entry with its code and rerouting permission,
// also when it reaches a call that has become stable and is ignored there.
TEST_F(cRedirectTest, KeptErrorIsTracedOnEntryInEveryState)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-kept-entry-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    struct sCase
    {
        const char* name;
        bool stable;
        int code;
        bool reroute;
        const char* entry;
        int result;
    };
    const sCase cases[] = {
        {"stable call", true, 486, false, "Entering sipContactResponse: Code 486 Rerouting 0 ", 1},
        {"stable call, rerouting allowed", true, 503, true, "Entering sipContactResponse: Code 503 Rerouting 1 ", 1},
        {"still calling", false, 480, true, "Entering sipContactResponse: Code 480 Rerouting 1 ", 0},
    };
    const std::string ignored = "sipContactResponse: ERROR - Called in stable state. Ignoring...";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = std::string("entry-") + std::to_string(c.code) + "@kept";
        cSipContext* ctx = c.stable ? completedCall(callId) : callingCall(callId);
        ASSERT_NE(ctx, nullptr);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(sipContactResponse(ctx, c.code, c.reroute), c.result);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::size_t entry = written.find(c.entry);
        ASSERT_NE(entry, std::string::npos) << written;
        if (c.stable)
        {
            // Entry first, then the refusal; the call is left as it was.
            const std::size_t refusal = written.find(ignored);
            ASSERT_NE(refusal, std::string::npos) << written;
            EXPECT_LT(entry, refusal);
            EXPECT_EQ(ctx->getCallState(), eCompleted);
            EXPECT_TRUE(engineMessagesSoFar().empty());
        }
        else
        {
            EXPECT_EQ(written.find(ignored), std::string::npos) << written;
            EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
        }
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cRedirectTest, KeptErrorReroutesOnlyASubscriberLegWhoseCodeIsListed)
{
    sipControl.setRerouteTable(":486:", ":503:");
    struct sCase
    {
        const char* name;
        bool subscriber;
        bool rerouteAllowed;
        int code;
        int32_t reroute;
    };
    const sCase cases[] = {
        {"listed for subscribers", true, true, 486, SIP_REROUTE_XLA_ORIG},
        {"rerouting not allowed", true, false, 486, SIP_REROUTE_NONE},
        {"not a subscriber leg", false, true, 486, SIP_REROUTE_NONE},
        // Listed for other legs only: a subscriber leg is not rerouted.
        {"listed for endpoints", true, true, 503, SIP_REROUTE_NONE},
        {"not listed", true, true, 404, SIP_REROUTE_NONE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string(c.name) + "@kept");
        ASSERT_NE(ctx, nullptr);
        ctx->m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        EXPECT_EQ(sipContactResponse(ctx, c.code, c.rerouteAllowed), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
    }
    sipControl.setRerouteTable("", "");
}

TEST_F(cRedirectTest, RedirectionCarriesDiversionSecondContactAndTag)
{
    struct sCase
    {
        const char* name;
        std::string headers;
        int32_t diversionReason;  // 0: none present
        const char* secondHost;   // "" none
        const char* rtag;         // "" none
    };
    const sCase cases[] = {
        {"diversion no-answer", "Contact: <sip:4001@10.0.2.1>\r\nDiversion: <sip:2002@10.0.0.2>;reason=no-answer\r\n", 2,
         "", ""},
        {"diversion of another reason", "Contact: <sip:4001@10.0.2.1>\r\nDiversion: <sip:2002@10.0.0.2>;reason=away\r\n",
         4, "", ""},
        {"two contacts", "Contact: <sip:4001@10.0.2.1>\r\nContact: <sip:4001@10.0.2.9:5070>\r\n", 0, "10.0.2.9", ""},
        {"redirection tag", "Contact: <sip:2002@10.0.2.2>;rtag=r77\r\n", 0, "", "r77"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("div-") + c.name + "@r");
        ASSERT_NE(ctx, nullptr);
        giveTheApplicationADialog(ctx);
        auto rec = farEndResponse(ctx->getCallId(), 302, nullptr, c.headers);
        EXPECT_EQ(deliver(ctx, SIP_MSG_302, rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
        EXPECT_EQ(rel->m_causeValue, 23);
        EXPECT_EQ(rel->m_sipResponseCode, 302);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT2_DIVERSION_REASON), c.diversionReason != 0);
        if (c.diversionReason != 0)
        {
            EXPECT_EQ(rel->m_diversionReason, c.diversionReason);
        }
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS), *c.secondHost != '\0');
        if (*c.secondHost != '\0')
        {
            EXPECT_EQ(rel->m_secondContactAddress.m_host.getHostAddressText(), c.secondHost);
            EXPECT_EQ(rel->m_secondContactAddress.m_port, 5070);
        }
        std::string tag;
        if (m.body.size() > cUceRelease::kPduOffset)
            rel->m_pduInfo.readData(tag, cUcePduInfo::PDU_REDIRECTION_TAG);
        EXPECT_EQ(tag, c.rtag);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT2_REDIRECTION_TAG), *c.rtag != '\0');
        m_appl.freeDialogList();
        drain();
    }
}

// The redirection reads the top Contact's user and rtag parameters in its
// URI, where this system's own 302 puts its redirection tag, and also in the
// header of a Contact written without angle brackets: a user=phone makes the
// new user part a number, the tag travels in the release.
TEST_F(cRedirectTest, RedirectionReadsTheTopContactsUriParameters)
{
    struct sCase
    {
        const char* name;
        std::string headers;
        int32_t numberKind;  // of the redirection destination
        const char* rtag;    // "" none
    };
    const sCase cases[] = {
        {"user=phone in the URI", "Contact: <sip:555.0101@gw.example;user=phone>\r\n", UCE_ADDRESS_TYPE_E164, ""},
        {"user=phone of a Contact without brackets", "Contact: sip:555.0101@gw.example;user=phone\r\n",
         UCE_ADDRESS_TYPE_E164, ""},
        {"no user parameter", "Contact: <sip:555.0101@gw.example>\r\n", UCE_ADDRESS_TYPE_SIPURL, ""},
        {"rtag in the URI", "Contact: <sip:4001@10.0.2.2;rtag=r78>\r\n", UCE_ADDRESS_TYPE_E164, "r78"},
        {"rtag of the Contact header", "Contact: <sip:4001@10.0.2.2>;rtag=r79\r\n", UCE_ADDRESS_TYPE_E164, "r79"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("uri-") + c.name + "@r");
        ASSERT_NE(ctx, nullptr);
        giveTheApplicationADialog(ctx);
        auto rec = farEndResponse(ctx->getCallId(), 302, nullptr, c.headers);
        EXPECT_EQ(deliver(ctx, SIP_MSG_302, rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
        EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER));
        EXPECT_EQ(rel->m_redirectionNumber.m_addressType, c.numberKind);
        std::string tag;
        if (m.body.size() > cUceRelease::kPduOffset)
            rel->m_pduInfo.readData(tag, cUcePduInfo::PDU_REDIRECTION_TAG);
        EXPECT_EQ(tag, c.rtag);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT2_REDIRECTION_TAG), *c.rtag != '\0');
        m_appl.freeDialogList();
        drain();
    }
}

// What the release names as the new destination, and that the redirection
// data the Contacts' embedded headers put into the message survives the
// rest of the release.
TEST_F(cRedirectTest, RedirectionDestinationAndEmbeddedHeaders)
{
    struct sCase
    {
        const char* name;
        int code;
        std::string headers;
        int32_t addressType;  // of the first contact address
        const char* host;
        int port;
        bool embedded;  // the Contacts' embedded-header data is in the PDU
    };
    const sCase cases[] = {
        {"301 with embedded identity", 301,
         "Contact: <sip:4001@10.0.2.1?P-Asserted-Identity=%3Csip:4001%4010.0.2.1%3E>\r\n", 0, "10.0.2.1", 5060, true},
        {"302 domain name without port", 302, "Contact: <sip:4001@moved.example>\r\n", 1, "moved.example", 0,
         false},
        {"302 domain name with port", 302, "Contact: <sip:4001@moved.example:5070>\r\n", 1, "moved.example", 5070,
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("dest-") + c.name + "@r");
        ASSERT_NE(ctx, nullptr);
        giveTheApplicationADialog(ctx);
        auto rec = farEndResponse(ctx->getCallId(), c.code, nullptr, c.headers);
        EXPECT_EQ(deliver(ctx, redirectEventOf(c.code), rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
        EXPECT_EQ(rel->m_causeValue, 23);
        // The redirection form names no location of its own.
        EXPECT_FALSE(hasParam(*rel, UCE_MSGPARAM_LOCATION));
        EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_CONNECT_ADDRESS));
        EXPECT_EQ(rel->m_contactAddressType, c.addressType);
        if (c.addressType == 0)
        {
            EXPECT_EQ(rel->m_newDestinationAddress.m_host.getHostAddressText(), c.host);
        }
        EXPECT_EQ(rel->m_newDestinationAddress.m_port, c.port);
        const bool inPdu = m.body.size() > cUceRelease::kPduOffset && rel->m_pduInfo.hasDataType(28);
        EXPECT_EQ(inPdu, c.embedded);
        m_appl.freeDialogList();
        drain();
    }
}
