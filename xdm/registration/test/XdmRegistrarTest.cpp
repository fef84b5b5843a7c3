// The registrar model over a real node: REGISTER cases to their reply code,
// translation rows, queued transactions and peer records; the settings and
// their bounds; the peer records' batching on the commit paths; the
// receiving side of a peer record; the notices' batching; the registration
// audit's grace period.
#include "XdmRegistrationNode.h"

#include "OpTime.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecord.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmHandlerDisp.h"
#include "XdmHandlerReg.h"
#include "XdmSubscriberInfo.h"
#include "XdmTracing.h"
#include "XdmWalCheckpointer.h"
#include "XdmPropagateContacts.h"
#include "PrmSipMsg.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaStore.h"

#include "VytCfg.h"

#include "DalBackend.h"
#include "DalDb.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

using XDM::XdmDynamicContactReg;
using XDM::XdmEndpointContactRequest_t;

namespace
{
constexpr const char* kSip = "uagate11";
XdmCatalogEnum r(int code) { return static_cast<XdmCatalogEnum>(code); }

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

void decodePeer(const sRecorded& m, XDM::XdmPropagateDynamicContactReg_t& record)
{
    int remaining = static_cast<int>(m.m_body.size());
    record.decode(m.m_body.data(), remaining);
}

} // namespace

class XdmRegistrarTest : public XdmRegistrationNodeTest
{
protected:
    void SetUp() override
    {
        XdmRegistrationNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_platform.setProcess("XdmRegistrar1");
    }

    static XdmRegisterContactRequest_t requestOf(int32_t endpointId, const char* aor, const char* host, int32_t port,
                                                 const char* callId = "call-1@pc")
    {
        XdmRegisterContactRequest_t q;
        q.setSipProcessAlias(kSip);
        q.m_endpointId = endpointId;
        q.setAddressOfRecord(aor);
        q.m_clusterNodeId = 11;
        q.setCallId(callId);
        q.m_count = 1;
        q.m_context = 77;
        XdmRegisterContact_t& c = q.m_contacts[0];
        c.setHost(host);
        c.m_port = port;
        c.m_priority = 1.0F;
        c.m_timeToLive = 3600;
        c.m_timeToLiveRand = 3000;
        c.m_transportType = XDM_TRANSPORT_UDP;
        c.setContactUri((std::string("sip:") + aor + "@" + host).c_str());
        c.m_connectionId = -1;
        c.m_uaType = 1;
        return q;
    }
    XdmCatalogEnum runRegister(const XdmRegisterContactRequest_t& q, XdmDynamicContactReg* keep = nullptr)
    {
        XdmDynamicContactReg local;
        XdmDynamicContactReg& model = keep != nullptr ? *keep : local;
        return run(model, XDM_COMMAND_CREATE, frameOf(q));
    }
    // Empties the database-update queue as the contact-database process
    // would (the test node's queue holds some twenty records).
    static void drainDbQueue()
    {
        XDM::ShmDbUpdateRecord record;
        while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(record))
        {
        }
    }
    int lastReplyCode(std::size_t n)
    {
        const std::vector<sRecorded> got = awaitRecorded(kSip, n);
        if (got.size() < n)
            return -1;
        XdmRegisterContactAck_t ack;
        return decodeAck(got[n - 1], ack) ? ack.m_returnCode : -2;
    }
    // A registered contact of the translation data by endpoint and port.
    static bool hasContact(int32_t endpointId, int32_t port, XLA::TblContact* out = nullptr)
    {
        for (const XLA::TblContact& row : translated(endpointId))
            if (row.m_port == port)
            {
                if (out != nullptr)
                    *out = row;
                return true;
            }
        return false;
    }
};
DAL_ON_BOTH_ENGINES(XdmRegistrarTest);

TEST_P(XdmRegistrarTest, SettingsHoldTheirBoundsAndAConstructionRestoresTheDefaults)
{
    XDM::XdmConfiguration configuration;
    XdmDynamicContactReg model;
    model.setConfiguration(m_configuration);
    EXPECT_GE(XdmDynamicContactReg::m_expireInterval[0], 60);
    EXPECT_LE(XdmDynamicContactReg::m_maxNotifyEndpoints, 123);
    XdmDynamicContactReg::m_expireInterval[1] = 999;
    XdmDynamicContactReg::m_maxNotifyEndpoints = 7;
    XdmDynamicContactReg second;
    EXPECT_EQ(XdmDynamicContactReg::m_expireInterval[1], 300);
    EXPECT_EQ(XdmDynamicContactReg::m_maxNotifyEndpoints, 123);
    EXPECT_EQ(XdmDynamicContactReg::m_overloadLevel[1], 60);
    EXPECT_EQ(XdmDynamicContactReg::m_overloadLevel[2], 80);
}

// The settings as the configuration reader gives them: an expire interval
// below a minute is held as 60, a notification cap above 123 as 123; values
// inside the bounds are held as configured.
TEST_P(XdmRegistrarTest, ConfiguredSettingsAreHeldWithinTheModelsBounds)
{
    struct sCase
    {
        const char* m_interval;
        const char* m_notify;
        int32_t m_heldInterval;
        int32_t m_heldNotify;
    };
    for (const sCase& c : {sCase{"30", "500", 60, 123}, sCase{"60", "100", 60, 100}, sCase{"90", "123", 90, 123}})
    {
        std::ofstream(m_node.dir() + "/config", std::ios::app)
            << "Quv/Xdm/Registrar/ExpireInterval1 = " << c.m_interval << "\n"
            << "Quv/Xdm/MaxEndpointsPerNotification = " << c.m_notify << "\n";
        XDM::XdmHandlerReg handler;
        ASSERT_TRUE(handler.getConfiguration().read());
        XdmDynamicContactReg model;
        model.setConfiguration(handler.getConfiguration());
        EXPECT_EQ(XdmDynamicContactReg::m_expireInterval[1], c.m_heldInterval) << c.m_interval;
        EXPECT_EQ(XdmDynamicContactReg::m_maxNotifyEndpoints, c.m_heldNotify) << c.m_notify;
    }
}

// A contact list is ordered by endpoint id with "not greater": equal ids
// compare true both ways.
TEST_P(XdmRegistrarTest, EndpointIdsCompareNotGreater)
{
    XdmEndpointContact_t a;
    XdmEndpointContact_t b;
    a.m_endpointId = 5;
    b.m_endpointId = 9;
    EXPECT_TRUE(XDM::compareEndpointIds(a, b));
    EXPECT_FALSE(XDM::compareEndpointIds(b, a));
    b.m_endpointId = 5;
    EXPECT_TRUE(XDM::compareEndpointIds(a, b));
    EXPECT_TRUE(XDM::compareEndpointIds(b, a));
}

// The registrar's overload level follows its own queue's usage: below 60 %
// level 0, below 80 % level 1, else level 2; a queue that cannot be read
// counts as the highest level.
TEST_P(XdmRegistrarTest, TheOverloadLevelFollowsTheOwnQueuesUsage)
{
    XdmDynamicContactReg model;
    m_platform.setProcess("XdmRegistrar7");
    EXPECT_EQ(model.getOverloadLevel(m_platform), 2) << "no queue to read";
    spawn("XdmRegistrar7", false);
    struct sStep
    {
        int32_t m_usage;
        int m_level;
    };
    for (const sStep& step : {sStep{0, 0}, sStep{59, 0}, sStep{60, 1}, sStep{79, 1}, sStep{80, 2}, sStep{95, 2}})
    {
        if (step.m_usage > 0)
            ASSERT_EQ(fillTo("XdmRegistrar7", step.m_usage), step.m_usage);
        EXPECT_EQ(model.getOverloadLevel(m_platform), step.m_level) << step.m_usage << " %";
    }
}

// An endpoint goes on the command's endpoint list when a refresh finds it
// UNREGISTERED, then as REGISTERED and once (a second refresh overwrites
// its entry); an endpoint already REGISTERED is left off.
TEST_P(XdmRegistrarTest, UpdateEndpointListsAnEndpointThatWasNotRegisteredOnce)
{
    XdmDynamicContactReg model;
    XdmEndpoint_t registered;
    registered.m_id = 171;
    registered.m_registration = 0xB;  // dynamic, registered
    EXPECT_EQ(model.updateEndpoint(registered), XDM_CAT_SUCCESS);
    EXPECT_TRUE(model.endpointList().empty());
    XdmEndpoint_t unregistered;
    unregistered.m_id = 172;
    unregistered.m_registration = 7;  // dynamic, unregistered
    unregistered.m_port = 5060;
    EXPECT_EQ(model.updateEndpoint(unregistered), XDM_CAT_SUCCESS);
    unregistered.m_port = 5070;
    EXPECT_EQ(model.updateEndpoint(unregistered), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.endpointList().size(), 1u);
    EXPECT_EQ(model.endpointList()[0].m_id, 172);
    EXPECT_EQ(model.endpointList()[0].xlaRrqState(), XDM::XDM_RRQ_STATE_REGISTERED);
    EXPECT_EQ(model.endpointList()[0].m_port, 5070) << "the entry overwritten";
}

TEST_P(XdmRegistrarTest, CopyContactTakesTheIndexedContactOfTheRequest)
{
    XdmRegisterContactRequest_t q = requestOf(1, "2001", "10.0.0.1", 5060);
    q.m_count = 2;
    q.m_contacts[1] = q.m_contacts[0];
    q.m_contacts[1].m_port = 5070;
    XdmDynamicContactReg model;
    XdmEndpointContactRequest_t c;
    model.copyContact(c, q, 1);
    EXPECT_EQ(c.m_port, 5070);
    EXPECT_EQ(c.m_requestIndex, 1);
    EXPECT_STREQ(c.m_contactAlias, "2001");
    EXPECT_EQ(c.m_callId, XdmDynamicContactReg::m_crc32.calculate(q.m_callId, sizeof q.m_callId));
}

TEST_P(XdmRegistrarTest, ANewRegistrationIsWrittenQueuedAndAnswered)
{
    spawn(kSip, true);
    addSipEndpoint(101, "2101", 7 /* DYNAMIC, unregistered */);
    const int queuedBefore = XDM::ShmDbUpdateRecordTblModifier::count();
    const XdmRegisterContactRequest_t q = requestOf(101, "2101", "10.5.0.1", 5060);
    XdmDynamicContactReg model;
    EXPECT_EQ(runRegister(q, &model), XDM_CAT_SUCCESS) << model.getReply();
    EXPECT_EQ(lastReplyCode(1), 0);
    XLA::TblContact row;
    ASSERT_TRUE(hasContact(101, 5060, &row));
    EXPECT_GT(row.m_bindingId, 0);
    EXPECT_GT(XDM::ShmContactTblModifier::getTimeToLive(row.m_bindingId), 0) << "in the shared contact table";
    EXPECT_GT(XDM::ShmDbUpdateRecordTblModifier::count(), queuedBefore) << "queued for the contact database";
    XdmRegisterContactAck_t ack;
    ASSERT_TRUE(decodeAck(recorded(kSip)[0], ack));
    EXPECT_TRUE(ack.m_flags[0]) << "a new contact";
    EXPECT_EQ(ack.m_context, 77);
    int32_t node = 0;
    int32_t ttl = 0;
    EXPECT_EQ(XLA::XlaZoneTblModifier::getServing(101, node, ttl), 1);
    EXPECT_EQ(node, 11) << "the serving SIP process is kept with the registration";
}

// The reply carries the subscriber document a registration asks for (the
// one the registration builds for its endpoint), and none when none is
// asked for; each reply its own.
TEST_P(XdmRegistrarTest, TheReplyCarriesTheSubscriberDocumentOnlyWhenAskedFor)
{
    spawn(kSip, true);
    addSipEndpoint(106, "2106", 7);
    addSipEndpoint(107, "2107", 7);
    struct sCase
    {
        const char* m_name;
        int32_t m_endpoint;
        const char* m_aor;
        int32_t m_request;
    };
    const sCase cases[] = {{"asked for", 106, "2106", XDM::XdmSubscriberInfo::REQUEST_SUBSCRIBER},
                           {"not asked for", 107, "2107", 0}};
    std::size_t replies = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        XdmRegisterContactRequest_t q = requestOf(c.m_endpoint, c.m_aor, "10.5.0.6", 5060 + c.m_endpoint);
        q.m_dataSyncRequest = c.m_request;
        q.m_requestorEpId = c.m_endpoint;
        XdmDynamicContactReg model;
        ASSERT_EQ(runRegister(q, &model), XDM_CAT_SUCCESS) << model.getReply();
        ++replies;
        const std::vector<sRecorded> got = awaitRecorded(kSip, replies);
        ASSERT_EQ(got.size(), replies);
        XdmRegisterContactAck_t ack;
        ASSERT_TRUE(decodeAck(got[replies - 1], ack));
        const XDM::XdmSubscriberInfo* held = model.getSubscriberInfo();
        if (c.m_request == 0)
        {
            EXPECT_EQ(held, nullptr);
            EXPECT_EQ(ack.getXmlSubscriberDataLength(), 0);
            continue;
        }
        ASSERT_NE(held, nullptr);
        ASSERT_FALSE(held->xml().empty());
        ASSERT_EQ(ack.getXmlSubscriberDataLength(), static_cast<int>(held->xml().size()));
        const std::string carried(reinterpret_cast<const char*>(ack.getXmlSubscriberData()),
                                  static_cast<std::size_t>(ack.getXmlSubscriberDataLength()));
        EXPECT_EQ(carried, held->xml());
        EXPECT_NE(carried.find("<SUBS>"), std::string::npos);
    }
}

// The command engine's reply buffer after a registration: a 320-byte one
// holds the registration reply's image, a 296-byte one the base reply, any
// other length nothing.
TEST_P(XdmRegistrarTest, TheReturnMessageFollowsTheReplyBuffersSize)
{
    spawn(kSip, true);
    addSipEndpoint(102, "2102", 7);
    XdmDynamicContactReg model;
    XdmRegisterContactRequest_t q = requestOf(102, "2102", "10.5.0.2", 5060);
    q.m_hashedCallId = 0x5A17;
    ASSERT_EQ(runRegister(q, &model), XDM_CAT_SUCCESS) << model.getReply();
    unsigned char buffer[XdmRegisterContactAck_t::IMAGE_SIZE] = {};
    ASSERT_TRUE(model.setReturnMessage(m_platform, m_database, reinterpret_cast<XdmAck_t*>(buffer),
                                       XdmRegisterContactAck_t::IMAGE_SIZE, XDM_CAT_SUCCESS));
    XdmRegisterContactAck_t image;
    ASSERT_TRUE(image.set(buffer, XdmRegisterContactAck_t::IMAGE_SIZE));
    EXPECT_TRUE(image.m_flags[0]) << "the new-contact flag";
    EXPECT_EQ(image.m_occupancy[0], 0);
    EXPECT_EQ(image.m_occupancy[1], 0);
    EXPECT_EQ(image.m_returnCode, 0);
    EXPECT_EQ(image.getContext(), 77);
    EXPECT_EQ(image.m_replyValue, 0x5A17) << "the hashed Call-ID";
    XdmAck_t base;
    EXPECT_TRUE(model.setReturnMessage(m_platform, m_database, &base, XdmAck_t::IMAGE_SIZE, XDM_CAT_SUCCESS));
    EXPECT_EQ(base.m_returnCode, 0);
    EXPECT_FALSE(model.setReturnMessage(m_platform, m_database, &base, 100, XDM_CAT_SUCCESS));
}

TEST_P(XdmRegistrarTest, ARefreshKeepsItsContactId)
{
    spawn(kSip, true);
    addSipEndpoint(102, "2102", 7);
    XdmRegisterContactRequest_t q = requestOf(102, "2102", "10.5.0.2", 5060);
    ASSERT_EQ(runRegister(q), XDM_CAT_SUCCESS);
    XLA::TblContact first;
    ASSERT_TRUE(hasContact(102, 5060, &first));
    q.m_contacts[0].m_timeToLive = 1800;
    XdmDynamicContactReg model;
    ASSERT_EQ(runRegister(q, &model), XDM_CAT_SUCCESS);
    EXPECT_TRUE(model.addList().empty()) << "a refresh leaves the add list";
    ASSERT_EQ(model.modifyList().size(), 1u);
    ASSERT_EQ(translated(102).size(), 1u);
    EXPECT_EQ(translated(102)[0].m_bindingId, first.m_bindingId);
    EXPECT_EQ(lastReplyCode(2), 0);
    XdmRegisterContactAck_t ack;
    ASSERT_TRUE(decodeAck(recorded(kSip)[1], ack));
    EXPECT_FALSE(ack.m_flags[0]) << "the same call id";
}

TEST_P(XdmRegistrarTest, AFailingFirstContactCommitsNothing)
{
    spawn(kSip, true);
    addSipEndpoint(103, "2103", 7);
    XdmRegisterContactRequest_t q = requestOf(103, "2103", "10.5.0.3", 5060);
    q.m_count = 2;
    q.m_contacts[1] = q.m_contacts[0];
    q.m_contacts[1].m_port = 5070;
    q.m_contacts[0].setContactUri("");
    const int queuedBefore = XDM::ShmDbUpdateRecordTblModifier::count();
    EXPECT_EQ(runRegister(q), r(387));
    EXPECT_EQ(lastReplyCode(1), 387);
    EXPECT_TRUE(translated(103).empty());
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), queuedBefore);
}

TEST_P(XdmRegistrarTest, TimeToLiveZeroRemovesOnlyThatDevicesBinding)
{
    spawn(kSip, true);
    addSipEndpoint(104, "2104", 7);
    ASSERT_EQ(runRegister(requestOf(104, "2104", "10.5.0.4", 5060, "a@pc")), XDM_CAT_SUCCESS);
    ASSERT_EQ(runRegister(requestOf(104, "2104", "10.5.0.5", 5060, "b@pc")), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(104).size(), 2u);
    XdmRegisterContactRequest_t bye = requestOf(104, "2104", "10.5.0.4", 5060, "a@pc");
    bye.m_contacts[0].m_timeToLive = 0;
    EXPECT_EQ(runRegister(bye), XDM_CAT_SUCCESS);
    const std::vector<XLA::TblContact> rows = translated(104);
    ASSERT_EQ(rows.size(), 1u) << "the other device keeps its binding";
    EXPECT_STREQ(rows[0].m_host, "10.5.0.5");
}

// A registration answered 0 carries the endpoint's bindings as the
// translation data holds them after its commit: the new contact with the
// AOR's other one, a refreshed contact with its new expiry, and no contact
// that was removed. Once none is left, and on a refusal, it carries none
// (the SIP process reads them then); a request that asks for no reply gets
// none.
TEST_P(XdmRegistrarTest, TheReplyCarriesTheBindingsTheCommitLeaves)
{
    spawn(kSip, true);
    addSipEndpoint(171, "2171", 7);
    // The lines the translation data's bindings of the endpoint give.
    const auto stored = [] {
        std::string lines;
        for (const XLA::TblContact& c : translated(171))
            lines += std::to_string(c.m_expiration) + " " + std::to_string(c.m_timeToLive) + " " + c.m_contactUri + "\n";
        return lines;
    };
    struct sStep
    {
        const char* what;
        const char* host;
        const char* callId;
        int32_t timeToLive;  // 0: the contact's removal
        int32_t cSeq;
        int code;
        const char* bindings;  // the reply's, as written
    };
    const sStep steps[] = {
        {"the first contact", "10.17.0.1", "a@pc", 3600, 1, 0, "1900003000 3600 sip:2171@10.17.0.1\n"},
        {"a second contact of the AOR", "10.17.0.2", "b@pc", 1800, 1, 0,
         "1900003000 3600 sip:2171@10.17.0.1\n1900003010 1800 sip:2171@10.17.0.2\n"},
        {"the first refreshed", "10.17.0.1", "a@pc", 3600, 2, 0,
         "1900003020 3600 sip:2171@10.17.0.1\n1900003010 1800 sip:2171@10.17.0.2\n"},
        {"an out-of-order refresh, refused", "10.17.0.1", "a@pc", 3600, 1, 388, ""},
        {"the second removed", "10.17.0.2", "b@pc", 0, 2, 0, "1900003020 3600 sip:2171@10.17.0.1\n"},
        {"the last removed", "10.17.0.1", "a@pc", 0, 3, 0, ""},
    };
    std::size_t replies = 0;
    uint32_t clock = 1'900'000'000;
    for (const sStep& step : steps)
    {
        wibTimeSetTestClock(clock);
        clock += 10;
        XdmRegisterContactRequest_t q = requestOf(171, "2171", step.host, 5060, step.callId);
        q.m_cSeq = step.cSeq;
        q.m_contacts[0].m_timeToLive = step.timeToLive;
        q.m_contacts[0].m_timeToLiveRand = step.timeToLive > 0 ? 3000 : 0;
        runRegister(q);
        const std::vector<sRecorded> got = awaitRecorded(kSip, ++replies);
        ASSERT_EQ(got.size(), replies) << step.what;
        XdmRegisterContactAck_t ack;
        ASSERT_TRUE(decodeAck(got.back(), ack)) << step.what;
        EXPECT_EQ(ack.m_returnCode, step.code) << step.what;
        EXPECT_EQ(ack.getBindings(), step.bindings) << step.what;
        if (step.code == 0)
        {
            EXPECT_EQ(ack.getBindings(), stored()) << step.what << ": what the translation data holds";
        }
    }
    wibTimeSetTestClock(clock);
    XdmRegisterContactRequest_t silent = requestOf(171, "2171", "10.17.0.3", 5060, "c@pc");
    silent.m_doNotReply = true;
    EXPECT_EQ(runRegister(silent), XDM_CAT_SUCCESS);
    // The replies come in order: the next one's comes right after the last.
    EXPECT_EQ(runRegister(requestOf(171, "2171", "10.17.0.4", 5060, "d@pc")), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(0);
    const std::vector<sRecorded> got = awaitRecorded(kSip, replies + 1);
    ASSERT_EQ(got.size(), replies + 1) << "no reply was asked for";
    XdmRegisterContactAck_t ack;
    ASSERT_TRUE(decodeAck(got.back(), ack));
    EXPECT_EQ(ack.getBindings(), stored());
    EXPECT_EQ(ack.getBindings(),
              "1900003060 3600 sip:2171@10.17.0.3\n1900003060 3600 sip:2171@10.17.0.4\n");
}

// An endpoint whose last contact goes stays in the translation data under its
// provisioned alias: its number is still known, and its phone registers again.
TEST_P(XdmRegistrarTest, AnEndpointWhoseLastContactGoesKeepsItsAlias)
{
    spawn(kSip, true);
    addSipEndpoint(105, "2105", 7);
    execute("insert into ALIAS_T (ALIAS, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE) values ('2105', 105, 40, 105, 0)");
    auto endpointOf = [](const char* alias) {
        XLA::XlaEpInfoReqMsg request;
        request.addAlias(alias);
        XLA::XlaEpInfoReplyMsg reply;
        return XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == 0 ? reply.m_epId : 0;
    };
    ASSERT_EQ(runRegister(requestOf(105, "2105", "10.5.0.6", 5060)), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(105).size(), 1u);
    EXPECT_EQ(endpointOf("2105"), 105);
    XdmRegisterContactRequest_t bye = requestOf(105, "2105", "10.5.0.6", 5060);
    bye.m_contacts[0].m_timeToLive = 0;
    ASSERT_EQ(runRegister(bye), XDM_CAT_SUCCESS);
    EXPECT_TRUE(translated(105).empty());
    EXPECT_EQ(endpointOf("2105"), 105) << "the unregistered endpoint keeps its alias";
    ASSERT_EQ(runRegister(requestOf(105, "2105", "10.5.0.7", 5060)), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(105).size(), 1u);
    EXPECT_STREQ(translated(105)[0].m_host, "10.5.0.7");
}

TEST_P(XdmRegistrarTest, TheContactLimitDisplacesByCallIdOrAgeOrRefuses)
{
    spawn(kSip, true);
    struct sCase
    {
        const char* m_name;
        bool m_callId;
        bool m_oldest;
        const char* m_newCallId;
        int m_code;
        const char* m_gone;
    };
    const std::vector<sCase> cases = {
        {"call id match", true, false, "c1@pc", 0, "10.6.0.1"},
        {"oldest", false, true, "new@pc", 0, "10.6.0.1"},
        {"both off", false, false, "new@pc", 391, nullptr},
        {"call id on without match, oldest off", true, false, "new@pc", 391, nullptr},
    };
    int32_t id = 200;
    for (const sCase& c : cases)
    {
        ++id;
        drainDbQueue();
        const std::string name = std::to_string(id);
        addSipEndpoint(id, name.c_str(), 7);
        for (int k = 1; k <= 2; ++k)
        {
            wibTimeSetTestClock(1'900'000'000 + k);
            const std::string host = "10.6.0." + std::to_string(k);
            const std::string callId = "c" + std::to_string(k) + "@pc";
            ASSERT_EQ(runRegister(requestOf(id, name.c_str(), host.c_str(), 5060, callId.c_str())), XDM_CAT_SUCCESS);
        }
        wibTimeSetTestClock(0);
        XdmRegisterContactRequest_t q = requestOf(id, name.c_str(), "10.6.0.9", 5060, c.m_newCallId);
        // The limits and switches of the contact base for this command only.
        struct cLimited : XdmDynamicContactReg
        {
            bool m_callId = false;
            bool m_oldest = false;
            XdmCatalogEnum setConfiguration(const XDM::XdmConfiguration& configuration) override
            {
                const XdmCatalogEnum result = XdmDynamicContactReg::setConfiguration(configuration);
                setMaxNonKeysetContacts(2);
                m_matchAndRemoveBasedOnCallId = m_callId;
                m_removeOldestContact = m_oldest;
                return result;
            }
        } limited;
        limited.m_callId = c.m_callId;
        limited.m_oldest = c.m_oldest;
        EXPECT_EQ(run(limited, XDM_COMMAND_CREATE, frameOf(q)), r(c.m_code)) << c.m_name << ": " << limited.getReply();
        const std::vector<XLA::TblContact> rows = translated(id);
        EXPECT_EQ(rows.size(), 2u) << c.m_name;
        if (c.m_gone != nullptr)
        {
            for (const XLA::TblContact& row : rows)
                EXPECT_STRNE(row.m_host, c.m_gone) << c.m_name;
        }
    }
}

TEST_P(XdmRegistrarTest, AStaticEndpointRegistersOnlyItsProvisionedContact)
{
    spawn(kSip, true);
    addSipEndpoint(105, "2105", 5 /* STATIC, unregistered */);
    EXPECT_EQ(runRegister(requestOf(105, "2105", "10.7.0.1", 5060)), r(397));
    EXPECT_EQ(lastReplyCode(1), 397);
}

TEST_P(XdmRegistrarTest, AnEndpointOfNeitherKindIsRefused)
{
    spawn(kSip, true);
    addSipEndpoint(106, "2106", 6 /* DYNAMIC_PORT */);
    EXPECT_EQ(runRegister(requestOf(106, "2106", "10.7.0.2", 5060)), r(206));
}

TEST_P(XdmRegistrarTest, TheRequestTheSipSideBuildsForA301IsAccepted)
{
    spawn(kSip, true);
    addSipEndpoint(107, "2107", 7);
    XdmEndpointContact_t contact;
    contact.m_endpointId = 107;
    contact.setHost("10.7.0.3");
    contact.m_port = 5062;
    contact.m_priority = 0.5F;
    contact.m_timeToLive = 600;
    contact.m_transportType = XDM_TRANSPORT_TCP;
    contact.setContactUri("sip:2107@10.7.0.3:5062");
    std::snprintf(contact.m_contactAlias, sizeof contact.m_contactAlias, "2107");
    XdmRegisterContactRequest_t q;
    ASSERT_TRUE(q.set(&contact));
    q.setSipProcessAlias(kSip);
    q.setAddressOfRecord("2107");
    q.m_clusterNodeId = 11;
    EXPECT_EQ(runRegister(q), XDM_CAT_SUCCESS);
    EXPECT_TRUE(hasContact(107, 5062));
}

TEST_P(XdmRegistrarTest, PeerRecordsCarryAtMostEightEntries)
{
    spawn("Xdm2Alias", true);
    m_platform.setNodeBreadth(2);
    struct sCase
    {
        int m_add;
        int m_modify;
        std::vector<std::pair<int, int>> m_records;  // add, modify per record
        int m_zeroIdAdd = -1;  // the add entry whose contact id is 0
    };
    const std::vector<sCase> cases = {
        {19, 0, {{8, 0}, {8, 0}, {3, 0}}},
        {5, 6, {{5, 3}, {0, 3}}},
        // The entry of id 0 is not sent and takes no place: the modified
        // contacts fill the record up to eight contacts.
        {3, 7, {{2, 6}, {0, 1}}, 1},
    };
    std::size_t seen = 0;
    for (const sCase& c : cases)
    {
        XdmDynamicContactReg model;
        for (int i = 0; i < c.m_add; ++i)
        {
            XdmEndpointContact_t e;
            e.m_id = i == c.m_zeroIdAdd ? 0 : 1000 + i;
            e.m_endpointId = 5;
            model.addToAddList(e);
        }
        for (int i = 0; i < c.m_modify; ++i)
        {
            XdmEndpointContact_t e;
            e.m_id = 2000 + i;
            e.m_endpointId = 5;
            model.addToModifyList(e);
        }
        XdmCatalogEnum status = XDM_CAT_SUCCESS;
        EXPECT_EQ(model.commitAndPropagate(m_platform, m_database, status), XDM_CAT_SUCCESS);
        // The commit path always ends with one more record (the endpoints).
        const std::vector<sRecorded> got = awaitRecorded("Xdm2Alias", seen + c.m_records.size());
        ASSERT_GE(got.size(), seen + c.m_records.size());
        for (std::size_t k = 0; k < c.m_records.size(); ++k)
        {
            XDM::XdmPropagateDynamicContactReg_t p;
            decodePeer(got[seen + k], p);
            EXPECT_EQ(p.m_addContacts.m_count, c.m_records[k].first) << c.m_add << "/" << c.m_modify << " #" << k;
            EXPECT_EQ(p.m_modifyContacts.m_count, c.m_records[k].second) << c.m_add << "/" << c.m_modify << " #" << k;
        }
        seen = got.size();
    }
}

TEST_P(XdmRegistrarTest, PropagateLocalSendsAndQueuesTheSameRecordsAndMarksTheLast)
{
    spawn("Xdm2Alias", true);
    m_platform.setNodeBreadth(2);
    struct sCase
    {
        int m_add;
        int m_endpoints;
        std::vector<std::pair<int, int>> m_records;  // add, endpoints
        int m_zeroIdAdd = -1;  // the add entry whose contact id is 0
    };
    const std::vector<sCase> cases = {
        // Only an entry of id 0: nothing to send or queue.
        {1, 0, {}, 0},
        {10, 3, {{8, 0}, {2, 3}}},
        {8, 0, {{8, 0}}},
        // The entry of id 0 takes no place: the endpoints fill the record
        // up to eight elements.
        {3, 7, {{2, 6}, {0, 1}}, 1},
        // A skipped entry after a full record: an empty record ends it.
        {9, 0, {{8, 0}, {0, 0}}, 8},
    };
    std::size_t seen = 0;
    for (const sCase& c : cases)
    {
        XdmDynamicContactReg model;
        for (int i = 0; i < c.m_add; ++i)
        {
            XdmEndpointContact_t e;
            e.m_id = i == c.m_zeroIdAdd ? 0 : 3000 + i;
            e.m_endpointId = 6;
            model.addToAddList(e);
        }
        for (int i = 0; i < c.m_endpoints; ++i)
        {
            XdmEndpoint_t e;
            e.m_id = 60 + i;
            model.addToEndpointList(e);
        }
        // The small test queue is emptied first (the contact-database
        // process would drain it).
        XDM::ShmDbUpdateRecord top;
        while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(top))
        {
        }
        const int queuedBefore = XDM::ShmDbUpdateRecordTblModifier::count();
        EXPECT_EQ(model.propagateLocal(m_platform, &m_translation, false, false, true), XDM_CAT_SUCCESS);
        const std::vector<sRecorded> got = awaitRecorded("Xdm2Alias", seen + c.m_records.size());
        ASSERT_EQ(got.size(), seen + c.m_records.size()) << c.m_add;
        for (std::size_t k = 0; k < c.m_records.size(); ++k)
        {
            XDM::XdmPropagateDynamicContactReg_t p;
            decodePeer(got[seen + k], p);
            EXPECT_EQ(p.m_addContacts.m_count, c.m_records[k].first) << c.m_add << " #" << k;
            EXPECT_EQ(p.m_endpoints.m_count, c.m_records[k].second) << c.m_add << " #" << k;
            EXPECT_EQ(p.m_endOfRecord, k + 1 == c.m_records.size()) << c.m_add << " #" << k;
            EXPECT_TRUE(p.m_replicateToQueue);
        }
        seen = got.size();
        if (c.m_records.empty())
            EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), queuedBefore) << "nothing queued";
        else
            EXPECT_GT(XDM::ShmDbUpdateRecordTblModifier::count(), queuedBefore) << "queued alike";
    }
}

TEST_P(XdmRegistrarTest, ANodeAloneSendsNoPeerRecords)
{
    spawn("Xdm2Alias", true);
    spawn("Xdm1Alias", true);
    XdmDynamicContactReg model;
    XdmEndpointContact_t e;
    e.m_id = 4000;
    e.m_endpointId = 7;
    model.addToAddList(e);
    XdmCatalogEnum status = XDM_CAT_SUCCESS;
    EXPECT_EQ(model.commitAndPropagate(m_platform, m_database, status), XDM_CAT_SUCCESS);
    EXPECT_EQ(model.propagateLocal(m_platform, &m_translation, true, false, true), XDM_CAT_SUCCESS);
    spawn(kSip, true);
    addSipEndpoint(108, "2108", 7);
    EXPECT_EQ(runRegister(requestOf(108, "2108", "10.8.0.1", 5060)), XDM_CAT_SUCCESS);
    EXPECT_EQ(lastReplyCode(1), 0);
    EXPECT_TRUE(recorded("Xdm2Alias").empty());
    EXPECT_TRUE(recorded("Xdm1Alias").empty());
    EXPECT_EQ(m_node.operatorLog().find("Target process not found"), std::string::npos);
}

TEST_P(XdmRegistrarTest, AReceivedRecordIsAppliedByTimestamp)
{
    addSipEndpoint(109, "2109", 0xB, 11);
    XdmEndpointContact_t stored;
    stored.m_id = 5001;
    stored.m_endpointId = 109;
    stored.setHost("10.9.0.1");
    stored.m_port = 5060;
    std::snprintf(stored.m_contactAlias, sizeof stored.m_contactAlias, "2109");
    stored.m_timeToLive = 3600;
    stored.m_timestamp = 1000;
    stored.setRegistrationState(1);
    addRegisteredContact(stored);
    auto receive = [&](const std::function<void(XDM::XdmPropagateDynamicContactReg_t&)>& fill) {
        XDM::XdmPropagateDynamicContactReg_t record;
        record.m_replicateToQueue = true;
        fill(record);
        std::vector<unsigned char> frame(8192);
        int space = static_cast<int>(frame.size());
        frame.resize(static_cast<std::size_t>(record.encode(frame.data(), space)));
        XdmDynamicContactReg model;
        return run(model, XDM_COMMAND_PROPAGATE, frame);
    };
    // An addition for the same device replaces the stored binding.
    XdmEndpointContact_t added = stored;
    added.m_id = 5002;
    added.m_timestamp = 2000;
    EXPECT_EQ(receive([&](XDM::XdmPropagateDynamicContactReg_t& p) {
                  p.m_addContacts.assign(1);
                  p.m_addContacts.m_items[0] = added;
              }),
              XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(109).size(), 1u);
    EXPECT_EQ(translated(109)[0].m_bindingId, 5002);
    // A removal is applied; one of a contact this node no longer has changes
    // nothing and fails nothing.
    EXPECT_EQ(receive([&](XDM::XdmPropagateDynamicContactReg_t& p) {
                  p.m_removeContacts.assign(1);
                  p.m_removeContacts.m_items[0] = added;
              }),
              XDM_CAT_SUCCESS);
    EXPECT_TRUE(translated(109).empty());
    EXPECT_EQ(receive([&](XDM::XdmPropagateDynamicContactReg_t& p) {
                  p.m_removeContacts.assign(1);
                  p.m_removeContacts.m_items[0] = added;
              }),
              XDM_CAT_SUCCESS);
    // An undecodable record is reported and applies nothing.
    const std::vector<unsigned char> junk = {1, 2, 3};
    XdmDynamicContactReg model;
    EXPECT_EQ(run(model, XDM_COMMAND_PROPAGATE, junk), r(4));
    EXPECT_NE(m_node.operatorLog().find("Failed to parse and/or decode propagate message"), std::string::npos);
}

// A partner's record names the expiry bases: an added contact expires its
// random time to live after the moment it is received, a modified one its
// time to live after it; the flags come with the record.
TEST_P(XdmRegistrarTest, AReceivedRecordSetsEachListsExpiryFromTheTimeOfReceipt)
{
    XDM::XdmPropagateDynamicContactReg_t record;
    record.m_replicateToQueue = true;
    record.m_endOfRecord = true;
    record.m_addContacts.assign(1);
    record.m_addContacts.m_items[0].m_id = 5401;
    record.m_addContacts.m_items[0].m_timeToLive = 7200;
    record.m_addContacts.m_items[0].m_timeToLiveRand = 3600;
    record.m_modifyContacts.assign(1);
    record.m_modifyContacts.m_items[0].m_id = 5402;
    record.m_modifyContacts.m_items[0].m_timeToLive = 1800;
    record.m_modifyContacts.m_items[0].m_timeToLiveRand = 900;
    record.m_removeContacts.assign(1);
    record.m_removeContacts.m_items[0].m_id = 5403;
    record.m_removeContacts.m_items[0].m_expirationTime = 77;
    std::vector<unsigned char> frame(8192);
    int space = static_cast<int>(frame.size());
    frame.resize(static_cast<std::size_t>(record.encode(frame.data(), space)));
    const uint32_t received = 1'900'100'000;
    wibTimeSetTestClock(received);
    XdmDynamicContactReg model;
    const XdmCatalogEnum parsed = model.parsePropagate(frame.data(), static_cast<int32_t>(frame.size()));
    wibTimeSetTestClock(0);
    ASSERT_EQ(parsed, XDM_CAT_SUCCESS);
    ASSERT_EQ(model.addList().size(), 1u);
    ASSERT_EQ(model.modifyList().size(), 1u);
    EXPECT_EQ(model.addList()[0].m_expirationTime, static_cast<int32_t>(received + 3600));
    EXPECT_EQ(model.modifyList()[0].m_expirationTime, static_cast<int32_t>(received + 1800));
    ASSERT_EQ(model.removeList().size(), 1u);
    EXPECT_EQ(model.removeList()[0].m_expirationTime, 77) << "a removal keeps its expiry";
    EXPECT_TRUE(model.getReplicateToQueue());
    EXPECT_TRUE(model.getEndOfRecord());
}

// A partner's change of a binding this node has lost from its translation
// data is made again from the database as an addition; when the database
// holds no such binding, or not its endpoint, the loss is logged and the
// change is not applied.
TEST_P(XdmRegistrarTest, APartnersChangeOfALostBindingIsRepairedFromTheDatabase)
{
    addSipEndpoint(111, "2111", 0xB, 11);
    auto contactOf = [](int32_t id, int32_t endpointId, const char* host) {
        XdmEndpointContact_t c;
        c.m_id = id;
        c.m_endpointId = endpointId;
        c.setHost(host);
        c.m_port = 5060;
        c.setContactUri((std::string("sip:2111@") + host + ":5060").c_str());
        std::snprintf(c.m_contactAlias, sizeof c.m_contactAlias, "2111");
        c.m_timeToLive = 1800;
        c.m_timestamp = 3000;
        c.setRegistrationState(1);
        return c;
    };
    auto keepInDatabase = [&](const XdmEndpointContact_t& c) {
        execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT, "
                "CONTACT_TYPE) values (?, ?, ?, ?, 0)",
                {c.m_id, c.m_endpointId, std::string(c.m_host), c.m_port});
    };
    auto receiveModified = [&](const XdmEndpointContact_t& c) {
        XDM::XdmPropagateDynamicContactReg_t record;
        record.m_replicateToQueue = true;
        record.m_modifyContacts.assign(1);
        record.m_modifyContacts.m_items[0] = c;
        std::vector<unsigned char> frame(8192);
        int space = static_cast<int>(frame.size());
        frame.resize(static_cast<std::size_t>(record.encode(frame.data(), space)));
        XdmDynamicContactReg model;
        return run(model, XDM_COMMAND_PROPAGATE, frame);
    };
    auto logged = [&](const std::string& text) { return m_node.operatorLog().find(text) != std::string::npos; };

    const XdmEndpointContact_t lost = contactOf(5301, 111, "10.11.0.1");
    keepInDatabase(lost);
    ASSERT_TRUE(translated(111).empty());
    EXPECT_EQ(receiveModified(lost), XDM_CAT_SUCCESS);
    const std::vector<XLA::TblContact> now = translated(111);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].m_bindingId, 5301);
    EXPECT_TRUE(logged("Shared Memory Sync Error Detected for contact"));
    EXPECT_TRUE(logged("Shared Memory Sync Error Corrected for contact"));
    EXPECT_FALSE(logged("Shared Memory Sync Error Not Corrected"));

    // Not in the database either: nothing can be made again.
    EXPECT_NE(receiveModified(contactOf(5302, 111, "10.11.0.2")), XDM_CAT_SUCCESS);
    EXPECT_EQ(translated(111).size(), 1u);
    EXPECT_TRUE(logged("Shared Memory Sync Error Not Corrected: Reason: Contact "));
    EXPECT_TRUE(logged("not found in DB. Recovery is not possible."));

    // The binding is kept, but its endpoint is not.
    const XdmEndpointContact_t orphan = contactOf(5303, 999, "10.11.0.3");
    keepInDatabase(orphan);
    EXPECT_NE(receiveModified(orphan), XDM_CAT_SUCCESS);
    EXPECT_TRUE(translated(999).empty());
    EXPECT_TRUE(logged("Shared Memory Sync Error Not Corrected: Reason: Unexpected Error. Endpoint (EpId=999) not "
                       "found. Recovery is not possible."));
}

// The translation data keeps each binding's stamp: a registration made here
// stamps its binding with the node's clock, and a change a partner sends is
// applied only when it is newer than the stamp held.
// A partner's addition of a binding this node holds with an older stamp
// (the same contact id) replaces the stored one in the translation data.
TEST_P(XdmRegistrarTest, APartnersNewerAdditionOfAHeldBindingReplacesIt)
{
    addSipEndpoint(110, "2110", 0xB, 11);
    XdmEndpointContact_t stored;
    stored.m_id = 5101;
    stored.m_endpointId = 110;
    stored.setHost("10.10.0.1");
    stored.m_port = 5060;
    stored.setContactUri("sip:2110@10.10.0.1:5060;old");
    std::snprintf(stored.m_contactAlias, sizeof stored.m_contactAlias, "2110");
    stored.m_timeToLive = 3600;
    stored.m_timestamp = 1000;
    stored.setRegistrationState(1);
    addRegisteredContact(stored);
    XdmEndpointContact_t added = stored;
    added.setContactUri("sip:2110@10.10.0.1:5060;new");
    added.m_timestamp = 2000;
    XDM::XdmPropagateDynamicContactReg_t record;
    record.m_replicateToQueue = true;
    record.m_addContacts.assign(1);
    record.m_addContacts.m_items[0] = added;
    std::vector<unsigned char> frame(8192);
    int space = static_cast<int>(frame.size());
    frame.resize(static_cast<std::size_t>(record.encode(frame.data(), space)));
    XdmDynamicContactReg model;
    EXPECT_EQ(run(model, XDM_COMMAND_PROPAGATE, frame), XDM_CAT_SUCCESS);
    const std::vector<XLA::TblContact> now = translated(110);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].m_bindingId, 5101);
    EXPECT_STREQ(now[0].m_contactUri, "sip:2110@10.10.0.1:5060;new");
}

TEST_P(XdmRegistrarTest, APartnersChangeNoNewerThanTheBindingsStampIsIgnored)
{
    addSipEndpoint(110, "2110", 7);
    wibTimeSetTestClock(1'900'000'000);
    ASSERT_EQ(runRegister(requestOf(110, "2110", "10.10.0.1", 5060)), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(0);
    std::vector<XLA::TblContact> rows = translated(110);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].m_timestamp, 1'900'000'000) << "stamped when registered here";
    XdmEndpointContact_t stored;
    XDM::XdmContactBase::setContactData(stored, rows[0]);
    EXPECT_EQ(stored.m_timestamp, 1'900'000'000) << "read back with the binding";
    const auto receive = [&](int kind, const XdmEndpointContact_t& c) {
        XDM::XdmPropagateDynamicContactReg_t record;
        record.m_replicateToQueue = true;
        XDM::sXdmRecordList<XdmEndpointContact_t>& list =
            kind == 0 ? record.m_addContacts : kind == 1 ? record.m_modifyContacts : record.m_removeContacts;
        list.assign(1);
        list.m_items[0] = c;
        std::vector<unsigned char> frame(8192);
        int space = static_cast<int>(frame.size());
        frame.resize(static_cast<std::size_t>(record.encode(frame.data(), space)));
        XdmDynamicContactReg model;
        return run(model, XDM_COMMAND_PROPAGATE, frame);
    };
    const struct
    {
        const char* what;
        int kind;        // 0 add (another binding of the device), 1 modify, 2 remove
        int32_t stamp;   // of the partner's change
        int32_t binding; // bound afterwards (0 none)
        int32_t held;    // its stamp afterwards: which change it holds
    } cases[] = {
        {"an older addition", 0, 1'899'999'000, stored.m_id, 1'900'000'000},
        {"an addition of the same time", 0, 1'900'000'000, stored.m_id, 1'900'000'000},
        {"a newer addition replaces it", 0, 1'900'000'100, 7002, 1'900'000'100},
        {"an older modification", 1, 1'900'000'050, 7002, 1'900'000'100},
        {"a newer modification", 1, 1'900'000'200, 7002, 1'900'000'200},
        {"an older removal", 2, 1'900'000'150, 7002, 1'900'000'200},
        {"a newer removal", 2, 1'900'000'300, 0, 0},
    };
    for (const auto& c : cases)
    {
        XdmEndpointContact_t change = stored;
        // A refused addition names a binding of its own; the stored one stays.
        change.m_id = c.kind == 0 && c.binding == stored.m_id ? 7001 : 7002;
        change.m_timestamp = c.stamp;
        EXPECT_EQ(receive(c.kind, change), XDM_CAT_SUCCESS) << c.what;
        rows = translated(110);
        if (c.binding == 0)
        {
            EXPECT_TRUE(rows.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].m_bindingId, c.binding) << c.what;
        EXPECT_EQ(rows[0].m_timestamp, c.held) << c.what;
    }
    // A change made here applies whatever the stamp held (the clock may
    // have been set back): the binding is removed by its own REGISTER.
    addSipEndpoint(111, "2111", 7);
    wibTimeSetTestClock(1'900'000'000);
    ASSERT_EQ(runRegister(requestOf(111, "2111", "10.10.0.2", 5060)), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(1'800'000'000);
    XdmRegisterContactRequest_t gone = requestOf(111, "2111", "10.10.0.2", 5060);
    gone.m_contacts[0].m_timeToLive = 0;
    EXPECT_EQ(runRegister(gone), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(0);
    EXPECT_TRUE(translated(111).empty());
}

TEST_P(XdmRegistrarTest, FeatureStatusRequestsGoOutFullOrFlushed)
{
    spawn("fsnlocal", true);
    XdmDynamicContactReg model;
    XDM::cFsnXdmRequest request{};
    for (int i = 1; i <= 122; ++i)
        model.notifyFsn(m_platform, request, false, i);
    EXPECT_EQ(request.m_count, 122);
    EXPECT_TRUE(recorded("fsnlocal").empty());
    model.notifyFsn(m_platform, request, false, 123);
    EXPECT_EQ(request.m_count, 0) << "sent with 123 and emptied";
    model.notifyFsn(m_platform, request, false, 0);
    EXPECT_EQ(request.m_count, 0) << "index 0 is not stored";
    model.notifyFsn(m_platform, request, true, 0);
    const std::vector<sRecorded> got = awaitRecorded("fsnlocal", 2);
    ASSERT_EQ(got.size(), 2u);
    int32_t count = 0;
    ASSERT_EQ(got[0].m_body.size(), 504u);
    std::memcpy(&count, got[0].m_body.data() + 492, 4);
    EXPECT_EQ(count, 123);
    std::memcpy(&count, got[1].m_body.data() + 492, 4);
    EXPECT_EQ(count, 0) << "a flush goes out as it stands";
}

TEST_P(XdmRegistrarTest, TheRegistrationAvailableNoticeWaitsWhileTheDatabaseProcessIsLoaded)
{
    spawn("XdmDbRegistrar1", false);
    XDM::XdmHandlerReg handler;
    XdmDynamicContactReg model;
    model.setHandlerRegPtr(&handler);
    ASSERT_EQ(fillTo("XdmDbRegistrar1", 74), 74);
    model.sendRegistrationAvailable(m_platform, "test");
    EXPECT_EQ(handler.getPendingTransactions(), 0) << "74 % lets the notice go";
    const int32_t before = queued("XdmDbRegistrar1");
    ASSERT_EQ(fillTo("XdmDbRegistrar1", 75), 75);
    const int32_t filled = queued("XdmDbRegistrar1");
    model.sendRegistrationAvailable(m_platform, "test");
    EXPECT_EQ(handler.getPendingTransactions(), 1);
    EXPECT_EQ(queued("XdmDbRegistrar1"), filled) << "held back at 75 %";
    EXPECT_GT(filled, before);
}

// The registrar's handler sends one registration-available notice after
// each group's commit, counting the group's transactions, and none after a
// group that held no notice; its sender serves every group.
TEST_P(XdmRegistrarTest, EachGroupsHeldNoticeGoesOutOnceAfterItsCommit)
{
    spawn("XdmDbRegistrar1", true);
    XDM::XdmHandlerReg handler;
    for (std::size_t group = 1; group <= 3; ++group)
    {
        // The group's transactions counted themselves pending as they queued.
        const int32_t transactions = static_cast<int32_t>(group) + 1;
        handler.setPendingTransactions(transactions);
        handler.holdRegistrationNotice();
        handler.afterGroupCommitted();
        EXPECT_EQ(handler.getPendingTransactions(), 0) << "group " << group;
        handler.afterGroupCommitted();  // nothing held: no notice
        const std::vector<sRecorded> got = awaitRecorded("XdmDbRegistrar1", group);
        ASSERT_EQ(got.size(), group);
        ASSERT_EQ(got[group - 1].m_body.size(), 16u);
        int32_t count = 0;
        std::memcpy(&count, got[group - 1].m_body.data() + 8, sizeof count);
        EXPECT_EQ(count, transactions) << "group " << group;
    }
    EXPECT_EQ(recorded("XdmDbRegistrar1").size(), 3u) << "one notice a group";
}

TEST_P(XdmRegistrarTest, TheAuditTakesContactsExpiredBeyondTheGracePeriod)
{
    addSipEndpoint(110, "2110", 0xB, 11);
    const int32_t now = 1'900'000'000;
    for (const auto& [id, ago] : {std::pair<int32_t, int32_t>{6001, 599}, {6002, 601}})
    {
        XdmEndpointContact_t c;
        c.m_id = id;
        c.m_endpointId = 110;
        c.setHost(("10.10.0." + std::to_string(id - 6000)).c_str());
        c.m_port = 5060;
        std::snprintf(c.m_contactAlias, sizeof c.m_contactAlias, "2110");
        c.m_timeToLive = 60;
        c.m_expirationTime = now - ago;
        c.setRegistrationState(1);
        addRegisteredContact(c);
        XDM::ShmContact entry{id, 110, 60, now - ago};
        XDM::ShmContactTblModifier::modify(id, entry);
    }
    // The fixture's configuration has the audit off: a model whose settings
    // switch it on, recording what it would audit.
    struct cForced : XdmDynamicContactReg
    {
        std::vector<int32_t> m_seen;
        XdmCatalogEnum setConfiguration(const XDM::XdmConfiguration& c) override
        {
            const XdmCatalogEnum result = XdmDynamicContactReg::setConfiguration(c);
            m_processAuditFlag = true;
            m_registerExpireDelay = 600;
            return result;
        }
        XdmCatalogEnum processRegistrationAudit(XDM::XdmPlatform&, XDM::XdmDatabaseServer&,
                                                XDM::XdmTranslationServer*, int&,
                                                std::vector<XdmEndpointContact_t>& expired) override
        {
            for (const XdmEndpointContact_t& c : expired)
                m_seen.push_back(c.m_id);
            return XDM_CAT_SUCCESS;
        }
    } forced;
    wibTimeSetTestClock(static_cast<uint32_t>(now));
    int unregistered = 0;
    VytTmTimerId timer{};
    // An unreadable own queue is overload level 2: no contact work.
    forced.registrationAudit(m_platform, m_database, &m_translation, m_configuration, unregistered, timer);
    EXPECT_TRUE(forced.m_seen.empty());
    spawn("XdmRegistrar1", false);
    forced.registrationAudit(m_platform, m_database, &m_translation, m_configuration, unregistered, timer);
    wibTimeSetTestClock(0);
    ASSERT_EQ(forced.m_seen.size(), 1u);
    EXPECT_EQ(forced.m_seen[0], 6002) << "601 s past is audited, 599 s is not";
}

TEST_P(XdmRegistrarTest, KeysetLinesFollowTheDevicesPrimaryLine)
{
    spawn(kSip, true);
    addSipEndpoint(121, "2121", 7, 0, 1 /* KEYSET_PRIMARY */);
    addSipEndpoint(122, "2122", 7, 0, 1);
    addSipEndpoint(123, "2123", 7, 0, 2 /* KEYSET_PHANTOM */);
    // A phantom line cannot open a device.
    EXPECT_EQ(runRegister(requestOf(123, "2123", "10.12.0.9", 5060)), r(392));
    EXPECT_NE(m_node.operatorLog().find("Phantom DN 2123 can not be primary on device 10.12.0.9-5060"),
              std::string::npos);
    // The first primary line owns the device; a second one becomes a secondary line of it.
    ASSERT_EQ(runRegister(requestOf(121, "2121", "10.12.0.1", 5060)), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(121).size(), 1u);
    EXPECT_EQ(translated(121)[0].m_type, 1);
    ASSERT_EQ(runRegister(requestOf(122, "2122", "10.12.0.1", 5060)), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(122).size(), 1u);
    EXPECT_EQ(translated(122)[0].m_type, 3);
    // The phantom line now joins the device.
    EXPECT_EQ(runRegister(requestOf(123, "2123", "10.12.0.1", 5060)), XDM_CAT_SUCCESS);
    // The primary line moves to another device: its old binding goes.
    ASSERT_EQ(runRegister(requestOf(121, "2121", "10.12.0.2", 5060, "moved@pc")), XDM_CAT_SUCCESS);
    const std::vector<XLA::TblContact> rows = translated(121);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].m_host, "10.12.0.2");
    EXPECT_NE(m_node.operatorLog().find("Primary line 2121 was previously registered to device 10.12.0.1-5060"),
              std::string::npos);
}

// Who may send what: a partner node's provisioning processes the peer
// records, processes of this node the requests of the registration road.
TEST_P(XdmRegistrarTest, TheHandlersTakeMessagesOnlyFromTheirSenders)
{
    XDM::XdmHandlerReg registrar;
    registrar.getPlatform().setNodeBreadth(2);
    // The platform's record of the last sender, as a receive fills it.
    struct cSender : XDM::XdmPlatform
    {
        using AucPlatform::setLastSender;
    };
    auto from = [](XDM::XdmPlatform& platform, const char* name, int32_t node) {
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "%s", name);
        info.senderNodeId = node;
        (platform.*(&cSender::setLastSender))(info);
    };
    struct sCase
    {
        const char* m_name;
        int32_t m_node;
        bool m_taken;
    };
    const std::vector<sCase> peers = {
        {"XdmRegistrar2", 2, true}, {"XdmDispatcher2", 2, true}, {"XdmDbRegistrar2", 2, true}, {"Xdm2", 2, true},
        {"XdmRegistrar2@2", 2, true}, {"XdmRegistrar1", 1, false}, {"XdmRegistrar2", 1, false},
        {"uagate11", 2, false},     {"XdmRegistrar3", 3, false}, {"", 2, false},
    };
    for (const sCase& c : peers)
    {
        from(registrar.getPlatform(), c.m_name, c.m_node);
        EXPECT_EQ(registrar.acceptPropagate(c.m_name), c.m_taken) << c.m_name << "@" << c.m_node;
    }
    // A REGISTER from another node, or from a sender the platform did not
    // vouch for, is refused before any model runs.
    int32_t id = 0x1000683;
    from(registrar.getPlatform(), "uagate12", 2);
    EXPECT_EQ(registrar.processMessage("uagate12", id, "x", 1), 4);
    from(registrar.getPlatform(), "", 1);
    EXPECT_EQ(registrar.processMessage("", id, "x", 1), 4);
    EXPECT_EQ(registrar.getRefusedSenders(), 2);
    XDM::XdmHandlerDisp dispatcher;
    from(dispatcher.getPlatform(), "uagate12", 2);
    EXPECT_EQ(dispatcher.processMessage("uagate12", id, "x", 1), 4);
    EXPECT_EQ(dispatcher.getRefusedSenders(), 1);
    // A contact update of this node at the wrong size.
    from(dispatcher.getPlatform(), "uagate11", 1);
    int32_t update = 0x1000665;
    EXPECT_EQ(dispatcher.processMessage("uagate11", update, "x", 1), 4);
    EXPECT_EQ(dispatcher.getRefusedSenders(), 1);
}

TEST_P(XdmRegistrarTest, TheAuditTimerAcceptsAnExpiryWithinItsToleranceAndSkipsAGap)
{
    spawn("XdmRegistrar1", false);
    XDM::XdmHandlerReg handler;
    handler.getPlatform().setProcess("XdmRegistrar1");
    wibTimeSetTestClock(2'000'000'000);
    // The first expiry audits; interval 60 and 50 % make the expected time
    // of the next 90 s after it.
    VytTmNotifyMsg first{};
    int32_t data = 1;
    std::memcpy(first.m_userData, &data, sizeof data);
    EXPECT_EQ(handler.processAudit(&first, sizeof first), 0);
    VytTmNotifyMsg notice{};
    data = 2;
    std::memcpy(notice.m_userData, &data, sizeof data);
    ASSERT_EQ(handler.getExpectedTime(), 2'000'000'000 + 60 + 30);
    wibTimeSetTestClock(2'000'000'000 + 89);
    handler.processAudit(&notice, sizeof notice);
    EXPECT_EQ(handler.getExpectedTime(), 2'000'000'000 + 89 + 90) << "89 s later: audited";
    EXPECT_EQ(m_node.operatorLog().find("Time gap detected"), std::string::npos);
    wibTimeSetTestClock(2'000'000'000 + 89 + 91);
    EXPECT_EQ(handler.processAudit(&notice, sizeof notice), 0);
    wibTimeSetTestClock(0);
    EXPECT_NE(m_node.operatorLog().find("Time gap detected"), std::string::npos) << "91 s later: a time gap";
}

// The first expiry stops the first-interval timer and the audit starts the
// periodic one. A registration a moment before has just seen the first
// timer running (registrations ask at most once a second): that must not
// keep the audit from starting the periodic timer, or no audit follows.
TEST_P(XdmRegistrarTest, TheFirstAuditStartsThePeriodicTimerThoughARegistrationHadJustSeenTheFirstOne)
{
    spawn("XdmRegistrar1", false);
    std::ofstream(m_node.dir() + "/config", std::ios::app) << "Quv/Xdm/ProcessAuditFlag = VytTrue\n";
    XDM::XdmHandlerReg handler;
    ASSERT_TRUE(handler.getConfiguration().read());
    XDM::XdmPlatform& platform = handler.getPlatform();
    platform.setProcess("XdmRegistrar1");
    VytTmTimerMsg data{};
    data.m_words[0] = 1;
    VytTmTimerId timer{};
    ASSERT_TRUE(platform.startTimer(timer, 300, data, true));
    handler.setTimerId(timer);

    XdmDynamicContactReg registration;
    registration.setHandlerRegPtr(&handler);
    ASSERT_EQ(registration.checkRegistrationAuditTimer(platform, timer), 1) << "seen running";

    VytTmNotifyMsg first{};
    const int32_t userData = 1;
    std::memcpy(first.m_userData, &userData, sizeof userData);
    first.m_timerId = timer;
    handler.processAudit(&first, sizeof first);
    EXPECT_TRUE(platform.checkTimer(handler.getTimerId())) << "no audit timer runs after the first audit";
    platform.stopTimer(handler.getTimerId());
}

TEST_P(XdmRegistrarTest, AuditTypesMapBetweenTheRegistrarAndThePresenceManager)
{
    EXPECT_EQ(XdmDynamicContactReg::getPrmAuditType(0), 4);
    EXPECT_EQ(XdmDynamicContactReg::getPrmAuditType(12), 4);
    EXPECT_EQ(XdmDynamicContactReg::getPrmAuditType(1), 5);
    EXPECT_EQ(XdmDynamicContactReg::getPrmAuditType(11), 15);
    EXPECT_EQ(XdmDynamicContactReg::getXdmAuditType(4), 0);
    EXPECT_EQ(XdmDynamicContactReg::getXdmAuditType(12), 0);
    EXPECT_EQ(XdmDynamicContactReg::getXdmAuditType(5), 1);
    EXPECT_EQ(XdmDynamicContactReg::getXdmAuditType(11), 7);
}

// An audit that names no endpoint looks the endpoint up by its device
// alias ("<address>:<port>") as every endpoint look-up by alias is made: an
// alias that names none is refused with the look-up's code and traced as an
// endpoint that does not exist, under that alias.
TEST_P(XdmRegistrarTest, AnAuditByAddressLooksTheDeviceAliasUpAsAnEndpointAlias)
{
    XdmEndpointAuditRequest_t request;
    request.m_auditType = 4;
    request.m_endpointId = 0;
    std::snprintf(request.m_ipAddress, sizeof request.m_ipAddress, "%s", "10.99.0.1");
    request.m_port = 5070;
    XdmDynamicContactReg model;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = model.requestEndpointAudit(m_platform, m_database, &m_translation, request);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(static_cast<int>(result), 194);
    EXPECT_NE(traced.find("10.99.0.1:5070 does not exist"), std::string::npos) << traced;
}

TEST_P(XdmRegistrarTest, EndpointAuditsGoToThePresenceManagerAndTheirResultsChangeTheEndpoint)
{
    spawn("prm1", true);
    // A registered gateway-like endpoint (services of the endpoint) with an address.
    addSipEndpoint(131, "gw131", 0xB, 11, 0, 2);
    execute("update ENDPOINT_T set IP = '10.13.0.1', PORT = 5060, REG_STATE = 0 where EP_ID = 131");
    // A request without a SIP alias is answered to the registrar group.
    XdmEndpointAuditRequest_t request;
    request.m_auditType = 4;
    request.m_endpointId = 131;
    XdmDynamicContactReg model;
    EXPECT_EQ(model.requestEndpointAudit(m_platform, m_database, &m_translation, request), XDM_CAT_SUCCESS)
        << model.getReply();
    std::vector<sRecorded> got = awaitRecorded("prm1", 1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].m_body.size(), sizeof(sPrmSipMsgId));
    sPrmSipMsgId sent;
    std::memcpy(&sent, got[0].m_body.data(), sizeof sent);
    EXPECT_EQ(sent.msgId, 36);
    EXPECT_EQ(sent.auditType, 8);
    EXPECT_EQ(sent.endpointId, 131);
    EXPECT_STREQ(sent.ipAddress, "10.13.0.1");
    EXPECT_STREQ(sent.replyAlias, "XdmRegGroup");

    // A result for a cancelled scheduled audit changes nothing.
    sPrmSipMsgId result = sent;
    result.msgId = 38;
    result.auditType = 6;
    XdmDynamicContactReg cancelled;
    EXPECT_EQ(cancelled.processEndpointAuditResult(m_platform, m_database, &m_translation, m_configuration, result),
              XDM_CAT_SUCCESS);
    EXPECT_TRUE(cancelled.endpointList().empty());
    // Not answered: the endpoint loses communication and a scheduled audit is asked for.
    result.auditType = 5;
    XdmDynamicContactReg lost;
    m_translation.beginCommand();
    EXPECT_EQ(lost.processEndpointAuditResult(m_platform, m_database, &m_translation, m_configuration, result),
              XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    ASSERT_EQ(lost.endpointList().size(), 1u);
    EXPECT_EQ(lost.endpointList()[0].m_registrationState, 1);
    got = awaitRecorded("prm1", 2);
    ASSERT_EQ(got.size(), 2u);
    std::memcpy(&sent, got[1].m_body.data(), sizeof sent);
    EXPECT_EQ(sent.auditType, 5) << "a scheduled audit";
    EXPECT_NE(m_node.operatorLog().find("Loss of Communication: Unsuccessful Endpoint Audit result"),
              std::string::npos);
    // An unknown result id.
    result.msgId = 41;
    XdmDynamicContactReg unknown;
    EXPECT_EQ(unknown.processEndpointAuditResult(m_platform, m_database, &m_translation, m_configuration, result),
              r(10));
}

// A signalling time-out reported for an accessible endpoint (an audit
// request of type 0): an endpoint that no provisioned endpoint names as its
// associated endpoint loses its communication at once; one that serves
// others stays accessible until the audit's result. The same for an
// endpoint without audits, to which no audit request goes.
TEST_P(XdmRegistrarTest, ATimeOutMarksAnEndpointLostOnlyWhenNoEndpointIsAssociatedWithIt)
{
    spawn("prm1", true);
    struct sCase
    {
        int32_t m_id;
        bool m_noAudit;
        bool m_serves;  // another endpoint names it as its associated endpoint
        int32_t m_state;  // its registration state afterwards
    };
    const sCase cases[] = {
        {141, false, false, 1},
        {143, false, true, 0},
        {145, true, false, 1},
        {147, true, true, 0},
    };
    for (const sCase& c : cases)
    {
        const std::string name = "gw" + std::to_string(c.m_id);
        addSipEndpoint(c.m_id, name.c_str(), 0xB, 11, 0, 2);
        execute("update ENDPOINT_T set IP = ?, PORT = 5060, REG_STATE = 0, ATTRIBUTES3 = ? where EP_ID = ?",
                {"10.14.0." + std::to_string(c.m_id), c.m_noAudit ? 0x800000 : 0, c.m_id});
        if (c.m_serves)
        {
            const std::string served = "sub" + std::to_string(c.m_id + 1);
            addEndpoint(c.m_id + 1, served.c_str(), 7);
            execute("update ENDPOINT_T set ASSOC_EP_ID = ? where EP_ID = ?", {c.m_id, c.m_id + 1});
        }
        XdmEndpointAuditRequest_t request;
        request.m_auditType = 0;
        request.m_endpointId = c.m_id;
        XdmDynamicContactReg model;
        m_translation.beginCommand();
        EXPECT_EQ(model.requestEndpointAudit(m_platform, m_database, &m_translation, request), XDM_CAT_SUCCESS)
            << name << ": " << model.getReply();
        m_translation.endCommand(true);
        int32_t state = 0;
        for (const XdmEndpoint_t& e : model.endpointList())
            if (e.m_id == c.m_id)
                state = e.m_registrationState;
        EXPECT_EQ(state, c.m_state) << name;
    }
}

TEST_P(XdmRegistrarTest, EndpointUpdatesMatterOnlyForInaccessibleEndpoints)
{
    spawn("prm1", true);
    XdmEndpointUpdate_t update;
    update.m_id = 141;
    update.setName("gw141");
    update.setIpAddress("10.14.0.1");
    update.m_port = 5070;
    update.setPortOld(5060);
    update.setUpdateFlag(XdmEndpointUpdate_t::UPDATE_PORT | 0x20 | 1);
    update.m_registrationState = 0;
    XdmDynamicContactReg accessible;
    EXPECT_EQ(accessible.processEndpointUpdate(m_platform, m_database, &m_translation, m_configuration, update),
              XDM_CAT_SUCCESS);
    // An inaccessible auditable endpoint that moved to another port: the
    // scheduled audit of the old port is cancelled and one for the new port
    // asked for.
    update.m_registrationState = 1;
    update.m_updateFlags = XdmEndpointUpdate_t::UPDATE_PORT;
    XdmDynamicContactReg moved;
    EXPECT_EQ(moved.processEndpointUpdate(m_platform, m_database, &m_translation, m_configuration, update),
              XDM_CAT_SUCCESS);
    const std::vector<sRecorded> got = awaitRecorded("prm1", 2);
    ASSERT_EQ(got.size(), 2u) << "nothing for the accessible endpoint";
    sPrmSipMsgId first;
    sPrmSipMsgId second;
    std::memcpy(&first, got[0].m_body.data(), sizeof first);
    std::memcpy(&second, got[1].m_body.data(), sizeof second);
    EXPECT_EQ(first.auditType, 6);
    EXPECT_EQ(first.port, 5060);
    EXPECT_EQ(second.auditType, 5);
    EXPECT_EQ(second.port, 5070);
}

// The endpoint update as the provisioning server sends it (0x1000663, 2288
// bytes): the endpoint image, then the old values and the flags; any other
// length is refused, old texts are cut within their fields.
// A changed endpoint state goes into the translation data at once: loss of
// communication (registration state 1) and back.
TEST_P(XdmRegistrarTest, AChangedEndpointStateIsWrittenAtOnce)
{
    addSipEndpoint(161, "ep161", 7);
    // Provisioned into the translation data with its name alias.
    XLA::Endpoint provisioned;
    provisioned.m_epId = 161;
    provisioned.m_data.m_accountAuth = 1;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(provisioned), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("ep161", XLA::XLA_ALIAS_KIND_NAME, 161), 0);
    const auto lost = [] {
        XLA::XlaEpInfoReqMsg q;
        q.m_numAliases = 1;
        q.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
        std::snprintf(q.m_aliases[0].m_text, sizeof q.m_aliases[0].m_text, "%d", 161);
        XLA::XlaEpInfoReplyMsg reply;
        return XLA::xlaGetEpInfo(q, reply) == 1 && reply.m_returnCode == 0 && (reply.m_attributes2 & 0x2000) != 0;
    };
    ASSERT_FALSE(lost());
    XdmEndpoint_t e;
    e.m_id = 161;
    ASSERT_EQ(XdmDynamicContactReg().retrieveEndpoint(m_platform, m_database, e, false), XDM_CAT_SUCCESS);
    for (const int state : {1, 0})
    {
        XdmDynamicContactReg model;
        m_translation.beginCommand();
        EXPECT_EQ(model.updateEndpointState(m_platform, &m_translation, e, state, 1, false), XDM_CAT_SUCCESS);
        ASSERT_TRUE(m_translation.endCommand(true));
        EXPECT_EQ(lost(), state == 1) << state;
        EXPECT_EQ(e.m_registrationState, state);
        // The endpoint keeps its name alias through the state change.
        XLA::XlaEpInfoReqMsg byName;
        byName.addAlias("ep161");
        XLA::XlaEpInfoReplyMsg reply;
        ASSERT_EQ(XLA::xlaGetEpInfo(byName, reply), 1);
        EXPECT_EQ(reply.m_returnCode, 0) << state;
        EXPECT_EQ(reply.m_epId, 161) << state;
    }
}

// The endpoint state traces name the endpoint by its identification, and
// the raise of the alarm is a catalogue trace; a registration traces the
// address and port its endpoint took.
TEST_P(XdmRegistrarTest, EndpointStateTracesIdentifyTheEndpoint)
{
    spawn(kSip, true);
    addSipEndpoint(161, "ep161", 7);
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum registered = runRegister(requestOf(161, "ep161", "10.16.0.1", 5062));
    std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(registered, XDM_CAT_SUCCESS);
    EXPECT_NE(traced.find("registerEndpoint:"), std::string::npos) << traced;
    EXPECT_EQ(countOf(traced, "> Object is identified: (10.16.0.1,5062)\n"), 1) << traced;

    XdmEndpoint_t e;
    e.m_id = 161;
    ASSERT_EQ(XdmDynamicContactReg().retrieveEndpoint(m_platform, m_database, e, false), XDM_CAT_SUCCESS);
    XdmDynamicContactReg model;
    m_translation.beginCommand();
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(model.updateEndpointState(m_platform, &m_translation, e, 1, 1, true), XDM_CAT_SUCCESS);
    traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_TRUE(m_translation.endCommand(true));
    AucString identity(256);
    XdmDynamicContactReg::identify(identity, 0, 161, e.m_name, e.m_ipAddress, e.m_port, e.m_addressOfRecord);
    EXPECT_EQ(countOf(traced, std::string("> ") + -identity + ": regState=1, commLossType=1, alarm=1,"), 1) << traced;
    EXPECT_EQ(countOf(traced, "XdmDynamicContactReg::updateEndpointState::"), 2) << traced;
    EXPECT_NE(traced.find("> Raise Loss of Comm Alarm\n"), std::string::npos) << traced;

    // Communication back with the alarm raised: the clear is a catalogue
    // trace as well, the text as it stands.
    m_translation.beginCommand();
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(model.updateEndpointState(m_platform, &m_translation, e, 0, 2, true), XDM_CAT_SUCCESS);
    traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_TRUE(m_translation.endCommand(true));
    const std::size_t cleared = traced.find("> Clearing Loss of Comm Alarm\n");
    ASSERT_NE(cleared, std::string::npos) << traced;
    const std::size_t lineStart = traced.rfind('\n', cleared);
    const std::string line = traced.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                           cleared - (lineStart == std::string::npos ? 0 : lineStart + 1));
    EXPECT_NE(line.find("XdmDynamicContactReg::updateEndpointState::"), std::string::npos) << line;
    EXPECT_EQ(e.m_attributes & 0x20000, 0) << traced;
}

// A contact whose endpoint cannot be read is still put in its new state,
// and the state change answers the failed read (the endpoint is unknown,
// 194); one whose endpoint is read answers 0.
TEST_P(XdmRegistrarTest, AContactStateChangeAnswersItsEndpointRead)
{
    spawn(kSip, true);
    addSipEndpoint(171, "ep171", 7);
    struct sCase
    {
        int32_t m_endpointId;
        int m_state;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {{999, 3, static_cast<XdmCatalogEnum>(194)},
                           {999, 2, static_cast<XdmCatalogEnum>(194)},
                           {999, 4, static_cast<XdmCatalogEnum>(194)},
                           {171, 3, XDM_CAT_SUCCESS},
                           {171, 4, XDM_CAT_SUCCESS}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_endpointId) + "/" + std::to_string(c.m_state));
        XdmEndpointContact_t contact;
        contact.m_id = 7001;
        contact.m_endpointId = c.m_endpointId;
        contact.setHost("10.17.0.1");
        contact.m_port = 5060;
        contact.setRegistrationState(1);
        contact.m_attributes |= 0x4000000;
        XdmDynamicContactReg model;
        XDM::cFsnXdmRequest request{};
        m_translation.beginCommand();
        EXPECT_EQ(model.updateContactState(m_platform, m_database, &m_translation, contact, request, c.m_state),
                  c.m_result);
        ASSERT_TRUE(m_translation.endCommand(true));
        EXPECT_EQ(XdmRegistrationStateConvert(contact.m_attributes), c.m_state);
        EXPECT_EQ(contact.m_attributes & 0x4000000, 0);
    }
}

// A proxy that lost communication, after a contact came through it: an
// audited one is audited at once (IMMEDIATE), one without audits gets its
// scheduled audit cancelled and is taken as reachable again.
TEST_P(XdmRegistrarTest, ALostProxyIsAuditedAtOnceOrItsAuditCancelled)
{
    spawn("prm1", true);
    struct sCase
    {
        int32_t m_id;
        const char* m_name;
        bool m_noAudit;
        int32_t m_prmType;  // IMMEDIATE 3 and CANCEL 2, as the presence manager numbers them
    };
    const sCase cases[] = {{151, "px151", false, 7}, {152, "px152", true, 6}};
    std::size_t seen = 0;
    for (const sCase& c : cases)
    {
        addEndpoint(c.m_id, c.m_name, 7);
        execute("update ENDPOINT_T set ATTRIBUTES3 = ? where EP_ID = ?", {c.m_noAudit ? 0x800000 : 0, c.m_id});
        XdmEndpoint_t record;
        record.m_id = c.m_id;
        record.setName(c.m_name);
        record.m_endpointType = 3;
        record.m_registration = 7;
        record.m_attributes2 = 0x800;  // a proxy
        record.m_registrationState = 1;  // communication lost (0x2000 in the translation data)
        record.m_attributes3 = c.m_noAudit ? 0x800000 : 0;
        XLA::Endpoint row;
        XDM::XdmEndpoint::setXlaEndpointData(row, record);
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.create(m_platform, row, c.m_name), XDM_CAT_SUCCESS);
        ASSERT_TRUE(m_translation.endCommand(true));
        XdmDynamicContactReg model;
        EXPECT_EQ(model.updateAssociatedEndpointState(m_platform, m_database, &m_translation, c.m_id),
                  XDM_CAT_SUCCESS)
            << c.m_name;
        const std::vector<sRecorded> got = awaitRecorded("prm1", seen + 1);
        ASSERT_EQ(got.size(), seen + 1) << c.m_name;
        sPrmSipMsgId audit;
        std::memcpy(&audit, got[seen].m_body.data(), sizeof audit);
        EXPECT_EQ(audit.auditType, c.m_prmType) << c.m_name;
        EXPECT_EQ(audit.endpointId, c.m_id) << c.m_name;
        seen = got.size();
    }
    // A proxy whose communication is not lost is left alone.
    XdmDynamicContactReg model;
    addSipEndpoint(153, "px153", 7);
    EXPECT_EQ(model.updateAssociatedEndpointState(m_platform, m_database, &m_translation, 153), XDM_CAT_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(recorded("prm1").size(), seen);
}

// The loss-of-communication alarm: raised through the event service and
// then found active in the alarm manager; cleared only while it is active.
TEST_P(XdmRegistrarTest, TheAlarmIsClearedOnlyWhileActive)
{
    // The alarms this process raises carry the registrar's name.
    const char* own = std::getenv("VYT_LOGICAL_NAME");
    const std::string saved = own != nullptr ? own : "";
    ::setenv("VYT_LOGICAL_NAME", "XdmRegistrar1", 1);
    XdmDynamicContactReg model;
    const auto events = [this](const char* text) { return countOf(m_node.operatorLog(), text); };
    EXPECT_FALSE(model.isAlarmActive("2301", "10.23.0.1"));
    model.triggerOrClearAlarm("2301", "10.23.0.1", false);
    EXPECT_EQ(events("Event=217-4"), 0) << "not active: nothing cleared";
    model.triggerOrClearAlarm("2301", "10.23.0.1", true);
    EXPECT_EQ(events("Event=217-2"), 1);
    bool active = false;
    for (int i = 0; i < 250 && !(active = model.isAlarmActive("2301", "10.23.0.1")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(active);
    EXPECT_FALSE(model.isAlarmActive("2301", "10.23.0.2")) << "another address";
    model.triggerOrClearAlarm("2301", "10.23.0.1", false);
    EXPECT_EQ(events("Event=217-4"), 1);
    for (int i = 0; i < 250 && (active = model.isAlarmActive("2301", "10.23.0.1")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(active);
    model.triggerOrClearAlarm("2301", "10.23.0.1", false);
    EXPECT_EQ(events("Event=217-4"), 1) << "cleared once";
    if (own != nullptr)
        ::setenv("VYT_LOGICAL_NAME", saved.c_str(), 1);
    else
        ::unsetenv("VYT_LOGICAL_NAME");
}

TEST(XdmRegistrarEndpointUpdate, TheWireFormDecodesExactlyItsSize)
{
    XdmEndpointUpdate_t sent;
    sent.m_id = 141;
    sent.setName("gw141");
    sent.setIpAddress("10.14.0.1");
    sent.m_port = 5070;
    std::vector<unsigned char> image(2288, 0);
    ASSERT_EQ(sent.image(image.data(), XdmEndpoint_t::IMAGE_SIZE), XdmEndpoint_t::IMAGE_SIZE);
    std::memset(image.data() + 2000, 'n', 16);  // an old name without its end
    std::memcpy(image.data() + 2016, "10.14.0.9", 10);
    const int32_t port = 5060;
    const int16_t transport = 2;
    const int32_t flags = XdmEndpointUpdate_t::UPDATE_PORT | XdmEndpointUpdate_t::UPDATE_NAME;
    std::memcpy(image.data() + 2276, &port, 4);
    std::memcpy(image.data() + 2280, &transport, 2);
    std::memcpy(image.data() + 2284, &flags, 4);
    XdmEndpointUpdate_t got;
    ASSERT_TRUE(XDM::XdmHandlerReg::decodeEndpointUpdate(image.data(), 2288, got));
    EXPECT_EQ(got.m_id, 141);
    EXPECT_STREQ(got.m_name, "gw141");
    EXPECT_EQ(got.m_port, 5070);
    EXPECT_EQ(std::string(got.m_nameOld), std::string(15, 'n'));
    EXPECT_STREQ(got.m_ipAddressOld, "10.14.0.9");
    EXPECT_EQ(got.m_portOld, 5060);
    EXPECT_EQ(got.m_transportOld, 2);
    EXPECT_EQ(got.m_updateFlags, flags);
    for (const int32_t length : {0, 2000, 2287, 2289})
        EXPECT_FALSE(XDM::XdmHandlerReg::decodeEndpointUpdate(image.data(), length, got)) << length;
    EXPECT_FALSE(XDM::XdmHandlerReg::decodeEndpointUpdate(nullptr, 2288, got));
}

// A contact the translation data refuses is answered with the refusal and
// neither queued nor kept.
TEST_P(XdmRegistrarTest, ARefusedTranslationWriteIsAnsweredAndNothingIsQueued)
{
    spawn(kSip, true);
    addSipEndpoint(151, "2151", 7);
    ASSERT_EQ(runRegister(requestOf(151, "2151", "10.15.0.1", 5060, "a@pc")), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(151).size(), 1u);
    // The next contact gets the id the first one holds (ids go in steps of
    // two): its binding is refused.
    m_translation.setNextEndpointContactId(translated(151)[0].m_bindingId - 2);
    XDM::ShmDbUpdateRecord top;
    while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(top))
    {
    }
    const XdmCatalogEnum code = runRegister(requestOf(151, "2151", "10.15.0.2", 5060, "b@pc"));
    EXPECT_NE(code, XDM_CAT_SUCCESS);
    EXPECT_EQ(lastReplyCode(2), static_cast<int>(code)) << "the SIP process hears the refusal";
    EXPECT_EQ(translated(151).size(), 1u);
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), 0) << "nothing queued for the contact database";
}

// With the emergency-location manager enabled, a subscriber's registration
// is told to it, unless the endpoint's data says its registrations are not
// published; an endpoint that is not a subscriber is never told.
TEST_P(XdmRegistrarTest, TheLocationManagerHearsOnlyOfPublishedSubscribersRegistrations)
{
    spawn("e911dmalias", true);
    {
        std::ofstream config(std::getenv("VYT_CFG_FILE"), std::ios::app);
        config << "Quv/Service/E911/EnableRedSkyE911Manager = VytTrue\n";
    }
    XDM::XdmHandlerReg handler;
    ASSERT_TRUE(handler.getConfiguration().read());
    ASSERT_TRUE(handler.getConfiguration().getEnableRedSkyE911Manager());
    // The handler's configuration, or without a handler the platform's
    // setting: the same rule.
    XdmDynamicContactReg linked;
    linked.setHandlerRegPtr(&handler);
    XdmDynamicContactReg alone;
    const struct
    {
        int32_t endpoint;
        int32_t accountAuth;
        uint32_t attributes4;
        int notified;  // notifyE911DM's answer: 0 told, 1 skipped
    } cases[] = {
        {121, 1, 0, 0},
        {122, 1, XLA::EP_ATTR4_NO_E911_PUBLISH, 1},
        {123, 0, 0, 1},
    };
    std::size_t told = 0;
    for (XdmDynamicContactReg* model : {&linked, &alone})
        for (const auto& c : cases)
        {
            XLA::Endpoint ep;
            ep.m_epId = c.endpoint;
            ep.m_data.m_accountAuth = c.accountAuth;
            ep.m_data.m_attributes4 = c.attributes4;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
            XdmEndpointContact_t contact;
            contact.m_endpointId = c.endpoint;
            contact.setHost("10.12.0.1");
            contact.m_port = 5060;
            std::snprintf(contact.m_contactAlias, sizeof contact.m_contactAlias, "%d", 2000 + c.endpoint);
            contact.m_timeToLive = 60;
            EXPECT_EQ(model->notifyE911DM(m_platform, contact, false), c.notified)
                << c.endpoint << (model == &alone ? " without a handler" : "");
            if (c.notified == 0)
                ++told;
        }
    EXPECT_EQ(awaitRecorded("e911dmalias", told).size(), told);
    EXPECT_EQ(recorded("e911dmalias").size(), told) << "no notice for a skipped endpoint";
}

// Without a handler the location manager's settings come from the node's
// store, read once for each version of it: a setting missing from the store
// is reported once for many contacts, not at each, and a change of the
// store is seen by the next contact, either way.
TEST_P(XdmRegistrarTest, WithoutAHandlerTheLocationSettingsAreReadOnceForEachVersionOfTheStore)
{
    spawn("e911dmalias", true);
    const std::string store = std::getenv("VYT_CFG_FILE");
    const char* key = "Quv/Service/E911/EnableRedSkyE911Manager";
    std::string value;
    ASSERT_FALSE(vyt::cfgRead(key, &value)) << "the store starts without the setting";
    XLA::Endpoint ep;
    ep.m_epId = 131;
    ep.m_data.m_accountAuth = 1;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XdmEndpointContact_t contact;
    contact.m_endpointId = 131;
    contact.setHost("10.13.0.1");
    contact.m_port = 5060;
    std::snprintf(contact.m_contactAlias, sizeof contact.m_contactAlias, "%d", 2131);
    contact.m_timeToLive = 60;
    const auto reports = [&] {
        const std::string log = m_node.operatorLog();
        const std::string line = std::string("Cannot read parameter ") + key;
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    XdmDynamicContactReg alone;
    const std::size_t before = reports();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(alone.notifyE911DM(m_platform, contact, false), 0) << "disabled: nothing to tell, nothing failed";
    EXPECT_LE(reports() - before, 1U) << "the missing setting reported once, not for each contact";
    std::string error;
    ASSERT_TRUE(vyt::cfgSetValue(store, key, "VytTrue", false, &error)) << error;
    EXPECT_EQ(alone.notifyE911DM(m_platform, contact, false), 0);
    EXPECT_EQ(awaitRecorded("e911dmalias", 1).size(), 1U) << "the enabled setting seen at the next contact";
    ASSERT_TRUE(vyt::cfgSetValue(store, key, "VytFalse", false, &error)) << error;
    EXPECT_EQ(alone.notifyE911DM(m_platform, contact, false), 0);
    EXPECT_EQ(alone.notifyE911DM(m_platform, contact, false), 0);
    ASSERT_TRUE(vyt::cfgSetValue(store, key, "VytTrue", false, &error)) << error;
    EXPECT_EQ(alone.notifyE911DM(m_platform, contact, false), 0);
    EXPECT_EQ(awaitRecorded("e911dmalias", 2).size(), 2U) << "enabled again";
    EXPECT_EQ(recorded("e911dmalias").size(), 2U) << "nothing told while it was disabled";
}

// REGISTERs committed as a group: their replies and queued transactions go
// only after the group's commit, and no other connection sees a binding
// before it. A group whose transaction is lost keeps nothing, queues
// nothing, and each held reply goes out as a failure (75).
namespace
{
// The bindings of an endpoint in the registrations file as another
// connection sees them (-1 when the file cannot be read).
int committedBindings(int32_t endpoint)
{
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(XLA::xlaRegistrationDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM xla_contact WHERE ep_id = ?1", -1, &st, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_int(st, 1, endpoint);
            if (sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}
} // namespace

TEST_P(XdmRegistrarTest, AGroupsRegistrationsAreAnsweredAndQueuedOnlyAfterItsCommit)
{
    spawn(kSip, true);
    addSipEndpoint(131, "2131", 7);
    addSipEndpoint(132, "2132", 7);
    addSipEndpoint(133, "2133", 7);
    const int32_t queuedBefore = XDM::ShmDbUpdateRecordTblModifier::count();
    m_translation.beginGroup();
    m_platform.holdSends();
    ASSERT_EQ(runRegister(requestOf(131, "2131", "10.13.0.1", 5060)), XDM_CAT_SUCCESS);
    ASSERT_EQ(runRegister(requestOf(132, "2132", "10.13.0.2", 5060)), XDM_CAT_SUCCESS);
    EXPECT_EQ(committedBindings(131), 0) << "not seen before the group's commit";
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), queuedBefore) << "queued after the commit";
    EXPECT_EQ(m_translation.getHeldTransactions(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(recorded(kSip).empty()) << "answered after the commit";
    ASSERT_TRUE(m_translation.endGroup(true));
    EXPECT_TRUE(m_platform.releaseSends(true).empty());
    EXPECT_EQ(lastReplyCode(2), 0);
    EXPECT_EQ(committedBindings(131), 1);
    EXPECT_EQ(committedBindings(132), 1);
    const int32_t queuedAfter = XDM::ShmDbUpdateRecordTblModifier::count();
    EXPECT_GT(queuedAfter, queuedBefore);

    m_translation.beginGroup();
    m_platform.holdSends();
    ASSERT_EQ(runRegister(requestOf(133, "2133", "10.13.0.3", 5060)), XDM_CAT_SUCCESS);
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);  // the library lost it
    EXPECT_FALSE(m_translation.endGroup(true));
    std::vector<XDM::XdmPlatform::sHeldSend> held = m_platform.releaseSends(false);
    EXPECT_FALSE(held.empty());
    XDM::XdmHandlerReg handler;
    handler.onGroupFailed(held);
    EXPECT_EQ(lastReplyCode(3), 75);
    EXPECT_EQ(committedBindings(133), 0);
    EXPECT_FALSE(hasContact(133, 5060));
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), queuedAfter) << "nothing queued";
}

// The state report traces a line alone's state before and after the change
// by name: not registered before its first registration, registered before
// the unregistration of its only contact.
TEST_P(XdmRegistrarTest, TheStateReportTracesALineAlonesStateBeforeAndAfter)
{
    spawn(kSip, true);
    addSipEndpoint(171, "2171", 7, 0, 0, 1, 71);
    drainDbQueue();
    struct sStep
    {
        const char* m_what;
        int32_t m_timeToLive;
        const char* m_traced;
    };
    const sStep steps[] = {
        {"registration", 3600, "> Endpoint Id= 171, oldAggregateState= Not Registered, newAggregatedState= Registered"},
        {"unregistration", 0, "> Endpoint Id= 171, oldAggregateState= Registered, newAggregatedState= Not Registered"},
    };
    int cSeq = 0;
    for (const sStep& step : steps)
    {
        XdmRegisterContactRequest_t q = requestOf(171, "2171", "10.17.0.1", 5060);
        q.m_contacts[0].m_timeToLive = step.m_timeToLive;
        q.m_cSeq = ++cSeq;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = runRegister(q);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(result, XDM_CAT_SUCCESS) << step.m_what;
        EXPECT_NE(traced.find(step.m_traced), std::string::npos) << step.m_what << "\n" << traced;
        drainDbQueue();
    }
}

// At start-up every SIP endpoint of the database has its registration state
// reported for its subscriber profile, in id order; one the translation data
// cannot tell about is traced and the others are still reported. The answer
// is 148 when the last one could not be read.
TEST_P(XdmRegistrarTest, TheStartUpReportsEverySipEndpointOfTheDatabase)
{
    addSipEndpoint(161, "2161", 7, 0, 0, 1, 61);
    addSipEndpoint(163, "2163", 7, 0, 0, 1, 63);
    addEndpoint(164, "2164", 7);
    execute("update ENDPOINT_T set PROFILE_ID = ? where EP_ID = ?", {64, 164});
    const auto state = [](int32_t subscriber) {
        RSS::SubStatus read;
        bool contactRegistered = false;
        int32_t type = 0;
        return RSS::SubStatusTblModifier::readRSSRegistrationStatus(subscriber, 0, read, contactRegistered, type) ==
                       RSS::RSS_OK
                   ? read.m_stateFlags & 1
                   : -1;
    };
    ASSERT_EQ(state(61), -1);
    XdmDynamicContactReg model;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = model.initializeRegistrationStatus(m_platform, m_database, &m_translation);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(148));
    EXPECT_NE(traced.find("> Error Accessing Endpoint information in XLA Shared Memory for Enpoint Id 164"),
              std::string::npos)
        << traced;
    EXPECT_EQ(state(61), 0);
    EXPECT_EQ(state(63), 0);
}

// The subscriber's registration state follows what a command group keeps:
// written once the group's data is committed (not while the group is open),
// registered after a registration, not after the unregistration of its only
// contact; a group that is not kept leaves the state as it was.
TEST_P(XdmRegistrarTest, TheSubscribersRegistrationStateFollowsWhatTheGroupKeeps)
{
    spawn(kSip, true);
    addSipEndpoint(151, "2151", 7, 0, 0, 1, 51);
    addSipEndpoint(152, "2152", 7, 0, 0, 1, 52);
    drainDbQueue();
    // The state flags of the subscriber's row, -1 when it has none.
    const auto state = [](int32_t subscriber) {
        RSS::SubStatus read;
        bool contactRegistered = false;
        int32_t type = 0;
        return RSS::SubStatusTblModifier::readRSSRegistrationStatus(subscriber, 0, read, contactRegistered, type) ==
                       RSS::RSS_OK
                   ? read.m_stateFlags & 1
                   : -1;
    };
    struct sStep
    {
        const char* what;
        int32_t endpoint;
        const char* aor;
        int32_t timeToLive;
        bool keep;
        int32_t inGroup;  // the subscriber's state while the group is open
        int32_t after;    // and once it ended
    };
    const sStep steps[] = {
        {"registration", 151, "2151", 3600, true, -1, 1},
        {"unregistration", 151, "2151", 0, true, 1, 0},
        {"registration not kept", 152, "2152", 3600, false, -1, -1},
    };
    int replies = 0;
    for (const sStep& step : steps)
    {
        XdmRegisterContactRequest_t q = requestOf(step.endpoint, step.aor, "10.15.0.1", 5060);
        q.m_contacts[0].m_timeToLive = step.timeToLive;
        q.m_cSeq = ++replies;
        m_translation.beginGroup();
        m_platform.holdSends();
        ASSERT_EQ(runRegister(q), XDM_CAT_SUCCESS) << step.what;
        EXPECT_EQ(state(step.endpoint - 100), step.inGroup) << step.what << ": nothing written before the commit";
        EXPECT_EQ(m_translation.endGroup(step.keep), step.keep) << step.what;
        m_platform.releaseSends(step.keep);
        EXPECT_EQ(state(step.endpoint - 100), step.after) << step.what;
        drainDbQueue();
    }
}

// Clearing an endpoint's registration, as the endpoint model does when it
// unregisters a dynamic endpoint: each binding its REGISTERs made leaves the
// translation data as a registrar's removal does, queued for the contact
// database (whose removal deletes the row) and sent to the partner node, and
// is counted; another endpoint's binding stays; a selection that matches
// nothing clears nothing and succeeds.
TEST_P(XdmRegistrarTest, ClearingARegistrationCountsTheBindingsItTakes)
{
    spawn(kSip, true);
    addSipEndpoint(161, "2161", 7, 0, 0, 1, 61);
    addSipEndpoint(162, "2162", 7, 0, 0, 1, 62);
    XdmRegisterContactRequest_t q = requestOf(161, "2161", "10.16.0.1", 5060);
    ASSERT_EQ(runRegister(q), XDM_CAT_SUCCESS);
    q.m_contacts[0].setHost("10.16.0.2");
    q.m_contacts[0].setContactUri("sip:2161@10.16.0.2");
    ASSERT_EQ(runRegister(q), XDM_CAT_SUCCESS);
    ASSERT_EQ(runRegister(requestOf(162, "2162", "10.16.0.3", 5060)), XDM_CAT_SUCCESS);
    // The rows the contact-database process writes from the queue.
    std::set<int32_t> bindings161;
    for (const int32_t endpoint : {161, 162})
        for (const XLA::TblContact& row : translated(endpoint))
        {
            execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT, "
                    "CONTACT_TYPE) values (?, ?, ?, ?, 0)",
                    {static_cast<int32_t>(row.m_bindingId), endpoint, std::string(row.m_host),
                     static_cast<int32_t>(row.m_port)});
            if (endpoint == 161)
                bindings161.insert(static_cast<int32_t>(row.m_bindingId));
        }
    drainDbQueue();
    ASSERT_EQ(bindings161.size(), 2u);
    spawn("Xdm2Alias", true);
    m_platform.setNodeBreadth(2);

    XdmDynamicContactReg model;
    model.setTranslationServer(&m_translation);
    XDM::XdmContactSelection selection;
    selection.add("EP_ID", "=", 161);
    struct sRound
    {
        const char* what;
        int32_t cleared;
    };
    for (const sRound& round : {sRound{"the endpoint's two bindings", 2}, sRound{"nothing left to clear", 0}})
    {
        m_translation.beginCommand();
        int32_t cleared = -1;
        EXPECT_EQ(model.clearRegistration(m_platform, m_database, &m_translation, selection, cleared),
                  XDM_CAT_SUCCESS)
            << round.what;
        m_translation.endCommand(true);
        EXPECT_EQ(cleared, round.cleared) << round.what;
        EXPECT_TRUE(translated(161).empty()) << round.what;
        EXPECT_EQ(translated(162).size(), 1u) << round.what << ": another endpoint's binding stays";
        // The contact database applies the queued removals as its process
        // does: each removed binding's row goes.
        std::set<int32_t> queued;
        XDM::ShmDbUpdateRecord record;
        while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(record))
            if (record.getRecordType() == XDM::XDM_SHM_UPDT_CONTACT_REMOVE)
            {
                queued.insert(record.getContact().m_id);
                execute("delete from EPT_CONTACT_DEVICE_T where EPT_CONTACT_DEVICE_ID = ?", {record.getContact().m_id});
            }
        EXPECT_EQ(queued, round.cleared > 0 ? bindings161 : std::set<int32_t>{}) << round.what;
        EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 161"), 0) << round.what;
        EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 162"), 1) << round.what;
    }
    // The partner node was sent each removal.
    std::set<int32_t> sent;
    for (const sRecorded& m : awaitRecorded("Xdm2Alias", 2))
    {
        XDM::XdmPropagateDynamicContactReg_t p;
        decodePeer(m, p);
        for (int32_t i = 0; i < p.m_removeContacts.m_count; ++i)
            sent.insert(p.m_removeContacts.m_items[i].m_id);
    }
    EXPECT_EQ(sent, bindings161);
    m_translation.beginCommand();
    EXPECT_EQ(model.clearRegistration(m_platform, m_database, &m_translation, 161), XDM_CAT_SUCCESS)
        << "an endpoint without bindings";
    m_translation.endCommand(true);
}

// The endpoint model's remove of a dynamic endpoint with registered
// bindings, as the provisioning server runs it on a node with a partner:
// each binding leaves the translation data, its removal is queued for the
// contact database (which deletes the row) and sent to the partner node;
// another endpoint's binding stays. When the remove is refused afterwards
// (the endpoint still has an alias of its own), the bindings stay cleared,
// and what the command wrote after clearing them (the registration's alias
// taken off) is undone with the refused command: the endpoint and both its
// aliases stay.
TEST_P(XdmRegistrarTest, RemovingADynamicEndpointUnregistersItsBindingsAsTheRegistrarDoes)
{
    spawn(kSip, true);
    struct sCase
    {
        const char* m_what;
        int32_t m_endpoint;
        bool m_ownAlias;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"the endpoint removed", 163, false, XDM_CAT_SUCCESS},
        {"the remove refused after the clear", 165, true, r(1057)},
    };
    bool partnerSpawned = false;
    std::set<int32_t> allCleared;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        const int32_t other = c.m_endpoint + 1;
        const std::string name = std::to_string(2000 + c.m_endpoint);
        const std::string otherName = std::to_string(2000 + other);
        const std::string net = "10." + std::to_string(c.m_endpoint) + ".0.";
        addSipEndpoint(c.m_endpoint, name.c_str(), 7, 0, 0, 1, c.m_endpoint);
        addSipEndpoint(other, otherName.c_str(), 7, 0, 0, 1, other);
        XdmRegisterContactRequest_t q = requestOf(c.m_endpoint, name.c_str(), (net + "1").c_str(), 5060);
        ASSERT_EQ(runRegister(q), XDM_CAT_SUCCESS);
        q.m_contacts[0].setHost((net + "2").c_str());
        q.m_contacts[0].setContactUri(("sip:" + name + "@" + net + "2").c_str());
        ASSERT_EQ(runRegister(q), XDM_CAT_SUCCESS);
        ASSERT_EQ(runRegister(requestOf(other, otherName.c_str(), (net + "3").c_str(), 5060)), XDM_CAT_SUCCESS);
        // The rows the contact-database process writes from the queue.
        std::set<int32_t> bindings;
        for (const int32_t endpoint : {c.m_endpoint, other})
            for (const XLA::TblContact& row : translated(endpoint))
            {
                execute("insert into EPT_CONTACT_DEVICE_T (EPT_CONTACT_DEVICE_ID, EP_ID, DEVICE_ADDR, DEVICE_PORT, "
                        "CONTACT_TYPE) values (?, ?, ?, ?, 0)",
                        {static_cast<int32_t>(row.m_bindingId), endpoint, std::string(row.m_host),
                         static_cast<int32_t>(row.m_port)});
                if (endpoint == c.m_endpoint)
                    bindings.insert(static_cast<int32_t>(row.m_bindingId));
            }
        drainDbQueue();
        ASSERT_EQ(bindings.size(), 2u);
        allCleared.insert(bindings.begin(), bindings.end());
        // The alias its registration gave it, and one of its own.
        execute("insert into ALIAS_T (ALIAS, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE) values (?, ?, 40, ?, 1)",
                {name + "r", c.m_endpoint * 10, c.m_endpoint});
        if (c.m_ownAlias)
            execute("insert into ALIAS_T (ALIAS, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE) values (?, ?, 40, ?, 0)",
                    {name + "o", c.m_endpoint * 10 + 1, c.m_endpoint});
        if (!partnerSpawned)
        {
            spawn("Xdm2Alias", true);
            m_platform.setNodeBreadth(2);
            partnerSpawned = true;
        }

        XdmRemoveEndpoint_t remove;
        std::vector<XdmNodePair_t> pairs(10);
        remove.set(c.m_endpoint, 4, 0, pairs.data(), 0);
        std::vector<unsigned char> image(XdmRemoveEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(remove.image(image.data(), static_cast<int>(image.size())), XdmRemoveEndpoint_t::IMAGE_SIZE);
        XDM::XdmEndpoint endpointModel;
        EXPECT_EQ(run(endpointModel, XDM_COMMAND_REMOVE, image), c.m_result) << endpointModel.getReply();

        EXPECT_TRUE(translated(c.m_endpoint).empty());
        EXPECT_EQ(translated(other).size(), 1u) << "another endpoint's binding stays";
        // The contact database applies the queued removals as its process
        // does: each removed binding's row goes.
        std::set<int32_t> queued;
        XDM::ShmDbUpdateRecord record;
        while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(record))
            if (record.getRecordType() == XDM::XDM_SHM_UPDT_CONTACT_REMOVE)
            {
                queued.insert(record.getContact().m_id);
                execute("delete from EPT_CONTACT_DEVICE_T where EPT_CONTACT_DEVICE_ID = ?", {record.getContact().m_id});
            }
        EXPECT_EQ(queued, bindings);
        EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = " + std::to_string(c.m_endpoint)), 0);
        EXPECT_EQ(count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = " + std::to_string(other)), 1);
        const int32_t kept = c.m_result == XDM_CAT_SUCCESS ? 0 : 1;
        EXPECT_EQ(count("select count(*) from ENDPOINT_T where EP_ID = " + std::to_string(c.m_endpoint)), kept);
        EXPECT_EQ(count("select count(*) from ALIAS_T where EP_ID = " + std::to_string(c.m_endpoint)), kept * 2);
    }
    // The partner node was sent each removal (a record for each binding).
    std::set<int32_t> sent;
    for (const sRecorded& m : awaitRecorded("Xdm2Alias", allCleared.size()))
    {
        XDM::XdmPropagateDynamicContactReg_t p;
        decodePeer(m, p);
        for (int32_t i = 0; i < p.m_removeContacts.m_count; ++i)
            sent.insert(p.m_removeContacts.m_items[i].m_id);
    }
    EXPECT_EQ(sent, allCleared);
}

// One group, the REGISTERs of several AORs interleaved: each is answered in
// its arrival order with its own code, and the commit keeps for each AOR
// what its last request left (a refresh's new expiry, a stale CSeq refused
// without touching the binding, a removal in the same group that took the
// binding away again). A REGISTER whose contact write fails part way (the
// binding's row refused once written) fails alone: it is answered with its
// code, no row of its binding stays, none of its records is queued, and the
// group's other registrations are kept.
// The endpoint a REGISTER reads from the node database is as another
// connection last committed it before the REGISTER, alone or inside a command
// group: the same endpoint made of neither kind between two REGISTERs is
// refused by the second, and registers again once made dynamic again.
TEST_P(XdmRegistrarTest, AnEndpointChangeAnotherConnectionCommitsIsSeenByTheNextRegister)
{
    spawn(kSip, true);
    // Another connection to the node database (the file or the server).
    std::string error;
    std::unique_ptr<DAL::cDalConnection> other = DAL::dalConnect(DAL::dalDbTarget(), &error);
    ASSERT_NE(other, nullptr) << error;
    std::unique_ptr<DAL::cDalStatement> update = other->prepare("update ENDPOINT_T set REG_TYPE = ?1 where EP_ID = ?2");
    ASSERT_NE(update, nullptr) << other->lastError();
    auto setRegistration = [&](int32_t id, int32_t registration) {
        ASSERT_TRUE(update->bindAll(registration, id) && update->run()) << other->lastError();
        ASSERT_EQ(update->changes(), 1);
        update->reset();
    };
    struct sCase
    {
        bool m_grouped;
        int32_t m_id;
        const char* m_name;
    };
    for (const sCase& c : {sCase{false, 191, "2191"}, sCase{true, 192, "2192"}})
    {
        SCOPED_TRACE(c.m_grouped ? "in a group" : "alone");
        addSipEndpoint(c.m_id, c.m_name, 7 /* DYNAMIC */);
        if (c.m_grouped)
        {
            m_translation.beginGroup();
            m_platform.holdSends();
        }
        EXPECT_EQ(runRegister(requestOf(c.m_id, c.m_name, "10.19.0.1", 5060)), XDM_CAT_SUCCESS);
        setRegistration(c.m_id, 6 /* neither static nor dynamic */);
        EXPECT_EQ(runRegister(requestOf(c.m_id, c.m_name, "10.19.0.1", 5060)), r(206));
        setRegistration(c.m_id, 7);
        EXPECT_EQ(runRegister(requestOf(c.m_id, c.m_name, "10.19.0.1", 5060)), XDM_CAT_SUCCESS);
        if (c.m_grouped)
        {
            EXPECT_TRUE(m_translation.endGroup(true));
            EXPECT_TRUE(m_platform.releaseSends(true).empty());
        }
        drainDbQueue();
    }
}

TEST_P(XdmRegistrarTest, AGroupKeepsEachAorsOrderAndAFailingRegistrationFailsAlone)
{
    spawn(kSip, true);
    addSipEndpoint(181, "2181", 7);
    addSipEndpoint(182, "2182", 7);
    addSipEndpoint(183, "2183", 7);
    addSipEndpoint(184, "2184", 7);
    drainDbQueue();
    sqlite3* db = XLA::xlaConnection(nullptr);
    ASSERT_NE(db, nullptr);
    struct sStep
    {
        const char* what;
        int32_t endpoint;
        const char* aor;
        const char* host;
        int32_t timeToLive;
        int32_t cSeq;
        bool fails;  // answered with a failure code
    };
    const sStep steps[] = {
        {"181 registers", 181, "2181", "10.18.0.1", 3600, 1, false},
        {"182's write refused", 182, "2182", "10.18.0.2", 3600, 1, true},
        {"183 registers", 183, "2183", "10.18.0.3", 3600, 1, false},
        {"181 refreshed", 181, "2181", "10.18.0.1", 1800, 2, false},
        {"181 stale CSeq", 181, "2181", "10.18.0.1", 600, 1, true},
        {"183 removed", 183, "2183", "10.18.0.3", 0, 2, false},
        {"184 registers", 184, "2184", "10.18.0.4", 3600, 1, false},
    };
    m_translation.beginGroup();
    m_platform.holdSends();
    for (const sStep& step : steps)
    {
        // The binding table refuses endpoint 182's binding once its row
        // is in (made once the group's first write made the tables).
        if (step.endpoint == 182)
        {
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TEMP TRIGGER refuse_182 AFTER INSERT ON reg.xla_contact"
                                   " WHEN NEW.ep_id = 182 BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(db);
        }
        XdmRegisterContactRequest_t q = requestOf(step.endpoint, step.aor, step.host, 5060, step.aor);
        q.m_contacts[0].m_timeToLive = step.timeToLive;
        q.m_cSeq = step.cSeq;
        const XdmCatalogEnum code = runRegister(q);
        EXPECT_EQ(code != XDM_CAT_SUCCESS, step.fails) << step.what << ": " << static_cast<int>(code);
    }
    EXPECT_TRUE(recorded(kSip).empty()) << "nothing answered before the commit";
    ASSERT_TRUE(m_translation.endGroup(true));
    EXPECT_TRUE(m_platform.releaseSends(true).empty());
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER temp.refuse_182", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::vector<sRecorded> got = awaitRecorded(kSip, std::size(steps));
    ASSERT_EQ(got.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        XdmRegisterContactAck_t ack;
        ASSERT_TRUE(decodeAck(got[i], ack)) << steps[i].what;
        EXPECT_EQ(ack.m_returnCode != 0, steps[i].fails) << steps[i].what << " (answered in arrival order)";
    }
    XLA::TblContact kept;
    ASSERT_TRUE(hasContact(181, 5060, &kept));
    EXPECT_EQ(translated(181).size(), 1u);
    EXPECT_EQ(kept.m_timeToLive, 1800) << "the refresh holds, the stale request changed nothing";
    EXPECT_EQ(kept.m_cSeq, 2);
    EXPECT_TRUE(translated(182).empty()) << "the refused registration keeps nothing";
    EXPECT_TRUE(translated(183).empty()) << "removed later in the same group";
    EXPECT_TRUE(hasContact(184, 5060)) << "a registration after the failing one is kept";
    // The refused binding left no row.
    {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM reg.xla_contact WHERE ep_id = 182", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 0);
        sqlite3_finalize(st);
    }
    // The queue holds records of the kept registrations only.
    bool sawRefused = false;
    int32_t records = 0;
    XDM::ShmDbUpdateRecord record;
    while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(record))
    {
        ++records;
        sawRefused = sawRefused || record.getContact().m_endpointId == 182 || record.getEndpoint().m_id == 182;
    }
    EXPECT_GT(records, 0);
    EXPECT_FALSE(sawRefused) << "no record of the refused registration";
}

// The registrar killed after its group's commit and before the replies
// went: what the commit kept is in the files and its records in the queue
// (nothing the phones were not told of is lost; they were told nothing), and
// the phone's next REGISTER of the same Call-ID refreshes the kept binding
// instead of adding a second one.
TEST_P(XdmRegistrarTest, AKillBetweenTheGroupsCommitAndItsRepliesLosesNothingKept)
{
    spawn(kSip, true);
    addSipEndpoint(191, "2191", 7);
    addSipEndpoint(192, "2192", 7);
    drainDbQueue();
    const int32_t queuedBefore = XDM::ShmDbUpdateRecordTblModifier::count();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The registrar: one group of two REGISTERs, committed, then killed
        // before its held replies are sent.
        m_translation.beginGroup();
        m_platform.holdSends();
        if (runRegister(requestOf(191, "2191", "10.19.0.1", 5060, "k1@pc")) != XDM_CAT_SUCCESS ||
            runRegister(requestOf(192, "2192", "10.19.0.2", 5060, "k2@pc")) != XDM_CAT_SUCCESS)
            ::_exit(2);
        if (!m_translation.endGroup(true))
            ::_exit(3);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_TRUE(recorded(kSip).empty()) << "killed before any reply";
    EXPECT_EQ(committedBindings(191), 1);
    EXPECT_EQ(committedBindings(192), 1);
    EXPECT_GT(XDM::ShmDbUpdateRecordTblModifier::count(), queuedBefore) << "the kept bindings' records are queued";
    // The phone, unanswered, registers again with the next CSeq.
    XdmRegisterContactRequest_t again = requestOf(191, "2191", "10.19.0.1", 5060, "k1@pc");
    again.m_cSeq = 1;
    EXPECT_EQ(runRegister(again), XDM_CAT_SUCCESS);
    EXPECT_EQ(lastReplyCode(1), 0);
    EXPECT_EQ(committedBindings(191), 1) << "refreshed, not added again";
    drainDbQueue();
}

// The signalling process killed while a REGISTER waited for the registrar:
// the registrar bound the contact and its reply went to nobody. The phone,
// unanswered, sends the same REGISTER again (its Call-ID and CSeq), which the
// restarted process, holding no transaction of it, passes on as a new one.
// It is the request that made the binding: answered success with the
// bindings as they stand, the binding kept once with that CSeq. A REGISTER of
// the Call-ID below the binding's CSeq is still out of order and refused.
TEST_P(XdmRegistrarTest, TheSameRegisterSentAgainAfterItsAnswerWasLostIsAnsweredAsTheFirst)
{
    spawn(kSip, true);
    struct sCase
    {
        const char* m_what;
        int32_t m_again;   // the CSeq of the REGISTER sent again
        int m_code;        // the registrar's answer to it
    };
    const sCase cases[] = {
        {"the same CSeq: the lost request again", 5, 0},
        {"a CSeq below the binding's: out of order", 4, 388},
    };
    int32_t endpoint = 195;
    std::size_t replies = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        const std::string aor = std::to_string(2000 + endpoint);
        addSipEndpoint(endpoint, aor.c_str(), 7);
        XdmRegisterContactRequest_t first = requestOf(endpoint, aor.c_str(), "10.19.5.1", 5060, "lost@pc");
        first.m_cSeq = 5;
        ASSERT_EQ(runRegister(first), XDM_CAT_SUCCESS);
        ASSERT_EQ(lastReplyCode(++replies), 0);
        XdmRegisterContactRequest_t again = first;
        again.m_cSeq = c.m_again;
        runRegister(again);
        const std::vector<sRecorded> got = awaitRecorded(kSip, ++replies);
        ASSERT_EQ(got.size(), replies);
        XdmRegisterContactAck_t ack;
        ASSERT_TRUE(decodeAck(got.back(), ack));
        EXPECT_EQ(ack.m_returnCode, c.m_code);
        const std::vector<XLA::TblContact> bound = translated(endpoint);
        ASSERT_EQ(bound.size(), 1u) << "kept once";
        EXPECT_EQ(bound[0].m_cSeq, 5);
        if (c.m_code == 0)
        {
            EXPECT_EQ(ack.getBindings(), std::to_string(bound[0].m_expiration) + " 3600 sip:" + aor + "@10.19.5.1\n")
                << "the 200 lists the binding";
        }
        drainDbQueue();
        ++endpoint;
    }
}

// The registrar killed between two commits: after its first group was kept
// and while its second one was written but not yet committed. The first
// group's binding is in the registration file with every one of its rows
// and its records in the queue; nothing of the second is, in the file or the
// queue; the file reads whole and the second phone's REGISTER, sent again,
// adds its binding.
TEST_P(XdmRegistrarTest, AKillBetweenTwoGroupCommitsLosesNoCommittedBinding)
{
    spawn(kSip, true);
    addSipEndpoint(193, "2193", 7);
    addSipEndpoint(194, "2194", 7);
    drainDbQueue();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        m_translation.beginGroup();
        m_platform.holdSends();
        if (runRegister(requestOf(193, "2193", "10.19.3.1", 5060, "g1@pc")) != XDM_CAT_SUCCESS)
            ::_exit(2);
        if (!m_translation.endGroup(true))
            ::_exit(3);
        m_platform.releaseSends(true);
        m_translation.beginGroup();
        m_platform.holdSends();
        if (runRegister(requestOf(194, "2194", "10.19.4.1", 5060, "g2@pc")) != XDM_CAT_SUCCESS)
            ::_exit(4);
        ::raise(SIGKILL);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(committedBindings(193), 1);
    EXPECT_EQ(committedBindings(194), 0) << "the uncommitted group left nothing";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(XLA::xlaRegistrationDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto count = [db](const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check != 'ok'"), 0);
    // The kept binding's row holds what its REGISTER gave.
    EXPECT_EQ(count("SELECT COUNT(*) FROM xla_contact WHERE ep_id = 193 AND expiration > 0 AND ttl > 0"
                    " AND contact_uri != ''"),
              1);
    sqlite3_close(db);
    bool kept = false;
    bool lost = false;
    XDM::ShmDbUpdateRecord record;
    while (XDM::ShmDbUpdateRecordTblModifier::removeFromTop(record))
    {
        kept = kept || record.getContact().m_endpointId == 193 || record.getEndpoint().m_id == 193;
        lost = lost || record.getContact().m_endpointId == 194 || record.getEndpoint().m_id == 194;
    }
    EXPECT_TRUE(kept) << "the kept group's records are queued";
    EXPECT_FALSE(lost) << "no record of the group that was not kept";
    EXPECT_EQ(runRegister(requestOf(194, "2194", "10.19.4.1", 5060, "g2@pc")), XDM_CAT_SUCCESS);
    EXPECT_EQ(committedBindings(194), 1);
    drainDbQueue();
}

// A database-update queue without room for a registration's records: the
// REGISTER is refused with the overload code (nothing kept, nothing held), and
// a group whose held records no longer fit (another writer took the room) is
// rolled back whole rather than kept without its records.
TEST_P(XdmRegistrarTest, ARegistrationIsKeptOnlyWhenTheQueueCanTakeItsRecords)
{
    spawn(kSip, true);
    addSipEndpoint(141, "2141", 7);
    addSipEndpoint(142, "2142", 7);
    addSipEndpoint(143, "2143", 7);
    drainDbQueue();
    // Another writer's one-contact transactions until the queue is full.
    const auto fill = [] {
        int added = 0;
        for (; added < 100000; ++added)
        {
            XDM::ShmDbUpdateRecordTransaction tx;
            tx.addContactCount = 1;
            tx.addContactList = new XdmEndpointContact_t[1];
            tx.addContactList[0].m_id = 9000 + 2 * added;
            tx.addContactList[0].m_endpointId = 999;
            tx.addContactList[0].m_timeToLive = 3600;
            if (!XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, false))
                break;
        }
        return added;
    };
    const auto drain = [] { drainDbQueue(); };

    const int capacity = fill();
    ASSERT_GT(capacity, 0);
    const int32_t full = XDM::ShmDbUpdateRecordTblModifier::count();
    m_translation.beginGroup();
    m_platform.holdSends();
    EXPECT_EQ(static_cast<int>(runRegister(requestOf(141, "2141", "10.14.0.1", 5060))), 405);
    EXPECT_EQ(m_translation.getHeldTransactions(), 0) << "nothing held for a refused registration";
    EXPECT_TRUE(m_translation.endGroup(true));
    EXPECT_TRUE(m_platform.releaseSends(true).empty());
    EXPECT_EQ(lastReplyCode(1), 405) << "answered as an overload";
    EXPECT_FALSE(hasContact(141, 5060)) << "no binding without its database records";
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), full);

    // With the room back the same REGISTER is kept and queued.
    drain();
    ASSERT_EQ(runRegister(requestOf(141, "2141", "10.14.0.1", 5060)), XDM_CAT_SUCCESS);
    EXPECT_EQ(lastReplyCode(2), 0);
    EXPECT_TRUE(hasContact(141, 5060));
    EXPECT_GT(XDM::ShmDbUpdateRecordTblModifier::count(), 0);

    // Held while there was room; the room is gone before the group's commit.
    drain();
    m_translation.beginGroup();
    m_platform.holdSends();
    ASSERT_EQ(runRegister(requestOf(142, "2142", "10.14.0.2", 5060)), XDM_CAT_SUCCESS);
    ASSERT_EQ(runRegister(requestOf(143, "2143", "10.14.0.3", 5060)), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_translation.getHeldTransactions(), 2);
    ASSERT_GT(fill(), 0);
    const int32_t filled = XDM::ShmDbUpdateRecordTblModifier::count();
    EXPECT_FALSE(m_translation.endGroup(true)) << "a group whose records cannot be queued is not kept";
    std::vector<XDM::XdmPlatform::sHeldSend> held = m_platform.releaseSends(false);
    EXPECT_FALSE(held.empty());
    XDM::XdmHandlerReg handler;
    handler.onGroupFailed(held);
    EXPECT_EQ(lastReplyCode(3), 75) << "each held reply goes out as a failure";
    EXPECT_EQ(lastReplyCode(4), 75);
    EXPECT_FALSE(hasContact(142, 5060));
    EXPECT_FALSE(hasContact(143, 5060));
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), filled) << "no record of the group, none partial";

    // What the refused group took from the queue was given back.
    drain();
    EXPECT_EQ(fill(), capacity);
    drain();
}

// An expiry the audit cannot queue is not made: the binding and its expiry
// entry stay for a later audit, which removes and queues it once there is room.
TEST_P(XdmRegistrarTest, TheAuditPostponesAnExpiryTheQueueCannotTake)
{
    spawn(kSip, true);
    addSipEndpoint(151, "2151", 7);
    drainDbQueue();
    ASSERT_EQ(runRegister(requestOf(151, "2151", "10.15.0.1", 5060)), XDM_CAT_SUCCESS);
    XLA::TblContact row;
    ASSERT_TRUE(hasContact(151, 5060, &row));
    drainDbQueue();
    XdmEndpointContact_t record;
    record.m_id = row.m_bindingId;
    record.m_endpointId = 151;
    record.setHost("10.15.0.1");
    record.m_port = 5060;
    std::snprintf(record.m_contactAlias, sizeof record.m_contactAlias, "2151");
    record.m_timeToLive = XDM::ShmContactTblModifier::getTimeToLive(row.m_bindingId);
    record.m_expirationTime = XDM::ShmContactTblModifier::getExpirationTime(row.m_bindingId);
    ASSERT_GT(record.m_timeToLive, 0) << "in the expiry list";
    struct cAudit : XdmDynamicContactReg
    {
        using XdmDynamicContactReg::processRegistrationAudit;
    } audit;
    audit.setConfiguration(m_configuration);

    // Another writer fills the queue.
    for (int i = 0; i < 100000; ++i)
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        tx.addContactList[0].m_id = 9000 + 2 * i;
        tx.addContactList[0].m_endpointId = 999;
        if (!XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, false))
            break;
    }
    const int32_t full = XDM::ShmDbUpdateRecordTblModifier::count();
    int unregistered = 0;
    std::vector<XdmEndpointContact_t> expired = {record};
    EXPECT_EQ(static_cast<int>(audit.processRegistrationAudit(m_platform, m_database, &m_translation, unregistered,
                                                              expired)),
              405);
    EXPECT_EQ(unregistered, 0);
    EXPECT_TRUE(hasContact(151, 5060)) << "the binding stays with its database row";
    EXPECT_EQ(XDM::ShmContactTblModifier::getTimeToLive(row.m_bindingId), record.m_timeToLive)
        << "still in the expiry list";
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), full);

    drainDbQueue();
    expired = {record};
    EXPECT_EQ(audit.processRegistrationAudit(m_platform, m_database, &m_translation, unregistered, expired),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(unregistered, 1);
    EXPECT_FALSE(hasContact(151, 5060));
    XDM::ShmDbUpdateRecord first;
    ASSERT_TRUE(XDM::ShmDbUpdateRecordTblModifier::readFromTop(first));
    EXPECT_EQ(first.getRecordType(), XDM::XDM_SHM_UPDT_CONTACT_REMOVE) << "the removal is queued";
    drainDbQueue();
}

namespace
{
// Another writer's one-contact transactions until the database-update queue
// takes no more; the number it took.
int fillDbQueue()
{
    int added = 0;
    for (; added < 100000; ++added)
    {
        XDM::ShmDbUpdateRecordTransaction tx;
        tx.addContactCount = 1;
        tx.addContactList = new XdmEndpointContact_t[1];
        tx.addContactList[0].m_id = 9000 + 2 * added;
        tx.addContactList[0].m_endpointId = 999;
        tx.addContactList[0].m_timeToLive = 3600;
        if (!XDM::ShmDbUpdateRecordTblModifier::addTransaction(tx, false))
            break;
    }
    return added;
}

// The endpoint's attribute words as the translation data answers them.
bool endpointWords(int32_t endpointId, uint32_t& second, uint32_t& fourth)
{
    XLA::XlaEpInfoReqMsg q;
    q.m_numAliases = 1;
    q.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::snprintf(q.m_aliases[0].m_text, sizeof q.m_aliases[0].m_text, "%d", endpointId);
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(q, reply) != 1 || reply.m_returnCode != 0)
        return false;
    second = reply.m_attributes2;
    fourth = static_cast<uint32_t>(reply.m_attributes4);
    return true;
}
} // namespace

// A partner's change that this node also writes into its own database is
// applied only with its database-update records: with the queue full it is
// refused with the overload code, nothing kept and nothing queued; a copy the
// partner does not ask to queue needs no room; with room the change is kept
// and queued.
TEST_P(XdmRegistrarTest, APartnersQueuedChangeIsAppliedOnlyWithRoomForItsRecords)
{
    addSipEndpoint(171, "2171", 0xB, 11);
    addSipEndpoint(172, "2172", 0xB, 11);
    drainDbQueue();
    const auto receive = [&](int32_t endpointId, bool replicate) {
        XdmEndpointContact_t added;
        added.m_id = 5000 + endpointId;
        added.m_endpointId = endpointId;
        added.setHost("10.17.0.1");
        added.m_port = 5000 + endpointId;
        std::snprintf(added.m_contactAlias, sizeof added.m_contactAlias, "%d", 2000 + endpointId - 100);
        added.m_timeToLive = 3600;
        added.m_timestamp = 2000;
        added.setRegistrationState(1);
        XDM::XdmPropagateDynamicContactReg_t record;
        record.m_replicateToQueue = replicate;
        record.m_addContacts.assign(1);
        record.m_addContacts.m_items[0] = added;
        std::vector<unsigned char> frame(8192);
        int space = static_cast<int>(frame.size());
        frame.resize(static_cast<std::size_t>(record.encode(frame.data(), space)));
        XdmDynamicContactReg model;
        return run(model, XDM_COMMAND_PROPAGATE, frame);
    };
    ASSERT_GT(fillDbQueue(), 0);
    const int32_t full = XDM::ShmDbUpdateRecordTblModifier::count();
    EXPECT_EQ(static_cast<int>(receive(171, true)), 405);
    EXPECT_TRUE(translated(171).empty()) << "no binding without its database records";
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), full);
    EXPECT_EQ(receive(172, false), XDM_CAT_SUCCESS);
    EXPECT_EQ(translated(172).size(), 1u) << "a copy not queued here needs no room";
    EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), full);

    drainDbQueue();
    EXPECT_EQ(receive(171, true), XDM_CAT_SUCCESS);
    ASSERT_EQ(translated(171).size(), 1u);
    EXPECT_EQ(translated(171)[0].m_bindingId, 5171);
    XDM::ShmDbUpdateRecord first;
    ASSERT_TRUE(XDM::ShmDbUpdateRecordTblModifier::readFromTop(first));
    EXPECT_EQ(first.getRecordType(), XDM::XDM_SHM_UPDT_CONTACT_CREATE) << "the addition is queued";
    drainDbQueue();
}

// The endpoint-audit paths keep what they change only with its
// database-update records, as a registration does: with the queue full the
// change is refused with the overload code and rolled back (the translation
// data keeps the endpoint as it was, nothing queued); with room the same
// message is kept and queued.
TEST_P(XdmRegistrarTest, AnEndpointAuditChangeIsKeptOnlyWithRoomForItsRecords)
{
    spawn("prm1", true);
    struct sCase
    {
        const char* what;
        int32_t id;
        // The message, run as the registrar's handler runs it.
        std::function<XdmCatalogEnum(int32_t)> send;
        // Whether the translation data shows the change.
        std::function<bool(uint32_t second, uint32_t fourth)> changed;
    };
    const sCase cases[] = {
        {"an unanswered scheduled audit: loss of communication", 191,
         [this](int32_t id) {
             sPrmSipMsgId result{};
             result.msgId = PRM_SIP_AUDIT_FAILED;
             result.auditType = 5;
             result.endpointId = id;
             std::snprintf(result.endpointName, sizeof result.endpointName, "gw%d", id);
             std::snprintf(result.ipAddress, sizeof result.ipAddress, "10.19.0.%d", id - 190);
             result.port = 5060;
             XdmDynamicContactReg model;
             m_translation.beginCommand();
             const XdmCatalogEnum code =
                 model.processEndpointAuditResult(m_platform, m_database, &m_translation, m_configuration, result);
             m_database.commit(m_platform, code);
             m_translation.endCommand(code == XDM_CAT_SUCCESS);
             return code;
         },
         [](uint32_t second, uint32_t) { return (second & 0x2000) != 0; }},
        {"a periodic audit asked for: the endpoint's periodic mark", 192,
         [this](int32_t id) {
             XdmEndpointAuditRequest_t request;
             request.m_auditType = 7;
             request.m_endpointId = id;
             XdmDynamicContactReg model;
             m_translation.beginCommand();
             const XdmCatalogEnum code = model.requestEndpointAudit(m_platform, m_database, &m_translation, request);
             m_database.commit(m_platform, code);
             m_translation.endCommand(code == XDM_CAT_SUCCESS);
             return code;
         },
         [](uint32_t, uint32_t fourth) { return (fourth & 0x2000) != 0; }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "gw" + std::to_string(c.id);
        addSipEndpoint(c.id, name.c_str(), 0xB, 11, 0, 2);
        execute("update ENDPOINT_T set IP = '10.19.0." + std::to_string(c.id - 190) +
                "', PORT = 5060, REG_STATE = 0 where EP_ID = " + std::to_string(c.id));
        drainDbQueue();
        uint32_t second = 0;
        uint32_t fourth = 0;
        ASSERT_TRUE(endpointWords(c.id, second, fourth));
        ASSERT_FALSE(c.changed(second, fourth));

        ASSERT_GT(fillDbQueue(), 0);
        const int32_t full = XDM::ShmDbUpdateRecordTblModifier::count();
        EXPECT_EQ(static_cast<int>(c.send(c.id)), 405);
        ASSERT_TRUE(endpointWords(c.id, second, fourth));
        EXPECT_FALSE(c.changed(second, fourth)) << "not kept without its database records";
        EXPECT_EQ(XDM::ShmDbUpdateRecordTblModifier::count(), full);

        drainDbQueue();
        EXPECT_EQ(c.send(c.id), XDM_CAT_SUCCESS);
        ASSERT_TRUE(endpointWords(c.id, second, fourth));
        EXPECT_TRUE(c.changed(second, fourth)) << "kept";
        XDM::ShmDbUpdateRecord first;
        ASSERT_TRUE(XDM::ShmDbUpdateRecordTblModifier::readFromTop(first));
        EXPECT_EQ(first.getRecordType(), XDM::XDM_SHM_UPDT_ENDPOINT_UPDT) << "the endpoint's change is queued";
        drainDbQueue();
    }
}

// A synchronous endpoint audit waits for the presence manager's answer on the
// audit message: a refusal (39) and a refusal for another reason (40) are
// the request's failure, an acceptance its success, and no answer within
// 3000 ms a failure of its own.
TEST_P(XdmRegistrarTest, ASynchronousEndpointAuditTakesThePresenceManagersAnswer)
{
    spawn("prm1", true);
    addSipEndpoint(201, "gw201", 0xB, 11, 0, 2);
    execute("update ENDPOINT_T set IP = '10.20.0.1', PORT = 5060, REG_STATE = 0 where EP_ID = 201");
    // This process plays the registrar that waits: the answer comes to its
    // own queue.
    ::setenv("VYT_LOGICAL_NAME", "XdmRegistrar1", 1);
    VytComRegInfo_t registration{};
    ASSERT_EQ(VytComRegister(2, &registration), VytSuccess);
    const auto answerWith = [](int32_t id) {
        sPrmSipMsgId answer{};
        answer.msgId = id;
        answer.endpointId = 201;
        VytComMsg_t msg{PRM_SIP_MSG_ID, 0, static_cast<int32_t>(sizeof answer), &answer};
        return VytComSendMessage("XdmRegistrar1", &msg, 2) == VytSuccess;
    };
    const struct
    {
        const char* what;
        int32_t answer;  // 0: none
        int result;
    } cases[] = {
        {"refused", PRM_SIP_AUDIT_REFUSED, 1272},
        {"refused for another reason", PRM_SIP_AUDIT_REFUSED_OTHER, 1296},
        {"accepted", PRM_SIP_AUDIT_OK, 0},
        {"no answer", 0, 1141},
    };
    for (const auto& c : cases)
    {
        if (c.answer != 0)
        {
            ASSERT_TRUE(answerWith(c.answer)) << c.what;
        }
        XdmEndpointAuditRequest_t request;
        request.m_auditType = 4;
        request.m_endpointId = 201;
        request.m_synchronous = true;
        XdmDynamicContactReg model;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(static_cast<int>(model.requestEndpointAudit(m_platform, m_database, &m_translation, request)),
                  c.result)
            << c.what;
        const auto waited = std::chrono::steady_clock::now() - started;
        if (c.answer == 0)
        {
            EXPECT_GE(waited, std::chrono::milliseconds(2900)) << "waits its 3000 ms";
        }
        if (c.result != 0)
        {
            EXPECT_FALSE(std::string(model.getReply()).empty()) << c.what;
        }
    }
    EXPECT_EQ(awaitRecorded("prm1", 4).size(), 4u) << "every request reached the presence manager";
    VytComUnregister();
    ::unsetenv("VYT_LOGICAL_NAME");
}

// An endpoint whose going contacts leave none of its own to follow is
// refused with 378 naming the endpoint (name and id), not the contact the
// walk stood on: two going contacts, of which the translation data holds
// only one, leave no replacement.
TEST_P(XdmRegistrarTest, AnEndpointLeftWithNoContactToFollowIsNamedInTheRefusal)
{
    const std::string dir = ::testing::TempDir() + "/catalogue-with-arguments";
    ::mkdir(dir.c_str(), 0700);
    // A catalogue whose 378 text shows its argument (the shipped text has none).
    {
        std::ofstream out(dir + "/" + XDM::XdmCatalogFile);
        out << "378\t[%s]\n";
    }
    ASSERT_TRUE(XDM::XdmCatalogList.read(dir.c_str(), XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    addSipEndpoint(106, "2106", 0xB);  // dynamic, registered
    XdmEndpointContact_t stored;
    stored.m_id = 61;
    stored.m_endpointId = 106;
    stored.setHost("10.6.0.1");
    stored.m_port = 5060;
    stored.m_timeToLive = 3600;
    addRegisteredContact(stored);
    XdmEndpointContact_t missing = stored;
    missing.m_id = 62;
    missing.setHost("10.6.0.2");
    XDM::XdmContactRequestList list;
    list.emplace_back(stored);
    list.emplace_back(missing);
    XdmDynamicContactReg model;
    const XdmCatalogEnum result = model.unregisterEndpoints(m_platform, m_database, list);
    const std::string reply = model.getReply();
    // The shipped catalogue back for what follows.
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    EXPECT_EQ(result, r(378));
    EXPECT_EQ(reply, "[2106(106)]");
    EXPECT_TRUE(model.endpointList().empty()) << "a refused endpoint is not recorded";
}

// The registrar's checkpointer copies a write-ahead log its writer never
// checkpoints back into the file, on its own thread, after each nudge; it
// starts once, fails (not crashes) while its file is missing, and stops by
// joining its thread.
TEST(XdmWalCheckpointerTest, ItCopiesTheLogIntoTheFileOnItsOwnThreadWhenNudged)
{
    const std::string dir = vyttest::makeTempDir("xdmckpt_");
    const std::string path = dir + "/registrations.db";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t(v BLOB)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_wal_autocheckpoint(writer, 0);  // the writer leaves the copy to the checkpointer
    const auto write = [&](int rows) {
        EXPECT_EQ(sqlite3_exec(writer, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(sqlite3_exec(writer, "INSERT INTO t VALUES(zeroblob(1000))", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto fileSize = [&] {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
    };
    const auto awaitCount = [](const std::function<int64_t()>& count, int64_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (count() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return count();
    };
    write(400);
    const long before = fileSize();
    EXPECT_LT(before, 400 * 1000) << "the rows are in the log only";

    XDM::cXdmWalCheckpointer checkpointer(1);
    EXPECT_FALSE(checkpointer.running());
    ASSERT_TRUE(checkpointer.start(path));
    EXPECT_FALSE(checkpointer.start(path)) << "started once";
    EXPECT_TRUE(checkpointer.running());
    checkpointer.nudge();
    ASSERT_GE(awaitCount([&] { return checkpointer.checkpoints(); }, 1), 1);
    EXPECT_GE(fileSize(), 400 * 1000) << "the log's pages are in the file";
    write(400);
    checkpointer.nudge();
    ASSERT_GE(awaitCount([&] { return checkpointer.checkpoints(); }, 2), 2);
    EXPECT_GE(fileSize(), 800 * 1000);
    EXPECT_EQ(checkpointer.failures(), 0);
    // The writer's data as a fresh reader sees it.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT COUNT(*) FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 800);
    sqlite3_finalize(st);
    sqlite3_close(reader);
    checkpointer.stop();
    EXPECT_FALSE(checkpointer.running());
    checkpointer.stop();  // a second stop does nothing

    XDM::cXdmWalCheckpointer missing(1);
    ASSERT_TRUE(missing.start(dir + "/absent/registrations.db"));
    missing.nudge();
    EXPECT_GE(awaitCount([&] { return missing.failures(); }, 1), 1) << "a file it cannot open is a failure";
    EXPECT_EQ(missing.checkpoints(), 0);
    missing.stop();
    sqlite3_close(writer);
    vyttest::removeDir(dir);
}

// While the checkpointer of a file runs, the commits of the process's own
// data-layer connections to that file leave the copy of a log past 1,000
// pages to it (the writing thread does not stop for the copy and its syncs);
// once it stops, a commit copies the log back again.
TEST(XdmWalCheckpointerTest, TheWritersCommitsLeaveTheCopyToItWhileItRuns)
{
    const std::string dir = vyttest::makeTempDir("xdmckpt_");
    const std::string path = dir + "/registrations.db";
    static const char* const kSchema = "CREATE TABLE IF NOT EXISTS t(v BLOB)";
    const auto fileSize = [&] {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
    };
    long written = 0;
    // A commit of rows of about a page each: the log passes 1,000 pages.
    const auto write = [&](sqlite3* db, int rows) {
        EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES(zeroblob(1900))", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        written += static_cast<long>(rows) * 1900;
    };
    // The test's thread writes through a thread connection of its own, the
    // data layer's hook on it; another thread's connection would not close
    // with this one.
    std::thread([&] {
        sqlite3* db = DAL::dalThreadConnection(path, kSchema);
        ASSERT_NE(db, nullptr);
        write(db, 1200);
        EXPECT_GE(fileSize(), written) << "without a checkpointer the commit copies the log back itself";

        XDM::cXdmWalCheckpointer checkpointer(1);
        ASSERT_TRUE(checkpointer.start(path));
        const long before = fileSize();
        write(db, 1200);
        EXPECT_EQ(fileSize(), before) << "the commit left the copy to the checkpointer (never nudged here)";
        checkpointer.stop();

        write(db, 10);
        EXPECT_GE(fileSize(), written) << "with the checkpointer stopped the commit copies the log back again";
    }).join();
    vyttest::removeDir(dir);
}
