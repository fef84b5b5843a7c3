// The system-manager stage through the platform messaging of a temporary
// node: this test process plays the transport process of the applications
// and the call engine's routeing service.
#include "CstaCallContext.h"
#include "CstaCache.h"
#include "CstaCallRouteContext.h"
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaMarshalled.h"
#include "CstaMonitorRecord.h"
#include "CstaMsgTypes.h"
#include "CstaNonTCPRequestInfoRecord.h"
#include "FsnCstaMessages.h"
#include "FsnStaticFeature.h"
#include "CstaReplication.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaStoreFiles.h"
#include "CstaSystemManagerT.h"
#include "CstaPickupGroupNotices.h"
#include "CpuSubscriberAuth.h"
#include "UceInformation.h"
#include <memory>
#include "CstaVytData.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalCstaAppOper.h"
#include "SdalSvcData.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactKind.h"
#include "XlaContactList.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace csta_sysmgr_test
{
// This process registers under that name, and the connection records name it as their m_ttudProc.
// crsEvent gives it as the engine's alias as well, so texts to applications and requests to the
// call engine both land in this process's own queue, where drain() picks them up.
constexpr const char* SELF = "ctisysmgrtest";
constexpr int32_t kApp1 = 5;
constexpr int32_t kApp2 = 6;
// A std::string rather than a character array, so that the request texts can be put together with
// + starting from a plain literal.
const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// One message taken from this process's queue. The type and the raw body are filled for any
// message; connHandle stays -1 and the two texts stay empty unless the message is an application
// text with a complete head and a frame of at least 8 bytes.
struct sSent
{
    int32_t type = 0;
    std::string body;
    // Application texts: the frame's invoke id and the XML.
    int32_t connHandle = -1;
    std::string invokeId;
    std::string xml;
};

// Looks the element up by local name, so a namespace prefix does not matter, and takes the first
// match anywhere in the document. A missing element and an empty one both give the empty text; a
// test that needs to tell them apart has to search the XML itself.
std::string text(const pugi::xml_document& d, const char* name)
{
    const pugi::xpath_node n = d.select_node((std::string("//*[local-name()='") + name + "']").c_str());
    return n ? n.node().text().get() : "";
}

// Name of the document element without its prefix: "x:RouteEnd" and "RouteEnd" both give
// "RouteEnd". Text that does not parse gives the empty name, which then fails the comparison in
// the calling test.
std::string root(const std::string& xml)
{
    pugi::xml_document d;
    if (!d.load_string(xml.c_str()))
        return "";
    std::string n = d.document_element().name();
    const std::size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

// Shortcut for a single lookup; the text is parsed anew on each call. A test that looks at several
// nodes or at attributes loads its own document instead.
std::string field(const std::string& xml, const char* name)
{
    pugi::xml_document d;
    d.load_string(xml.c_str());
    return text(d, name);
}

// Polls until the condition holds or 20 seconds have passed, giving up the processor between
// tries. The condition is tested before the clock, so one that already holds returns at once. It
// is used where records are removed or started and the store may show it later than the call
// returns.
bool eventually(const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Gives each test its own node directory, stores and database and two connected applications. A
// test feeds the stage directly with request(), platform() or crsEvent(), which call the message
// handler in the test's thread, and then reads what the stage sent with drain() or
// toApplications(). Since the queue is shared by all these steps, a test empties it before the
// step whose output it counts.
class CstaSystemManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory must be known before anything else, because the environment, the
        // configuration file, the stores and the database path are all set from it. A failed
        // ASSERT in SetUp skips the test body, but TearDown still runs.
        m_dir = vyttest::makeTempDirForProcess("ctigate_sysmgr");
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        // Variables inherited from the shell that started the test are removed, so that the
        // outcome does not depend on where it is run.
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", SELF, 1);
        std::filesystem::create_directories(m_dir + "/etc");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the registration and before CstaVytData::ReadAll below reads the settings.
        std::ofstream(m_dir + "/etc/config") << "Vyt/Trace/CSTA_TRACE = 0x3f\n";
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        int dup = 0;
        // The tag table has to be loaded before the first request: request() parses with
        // GetCSTATags() and takes the message type from the tag id of the root element.
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir + "/stores");
        std::filesystem::create_directories(m_dir + "/stores");
        DAL::dalSetDbPath(m_dir + "/node.db");
        CstaSetPartnerActive(false);
        // The stores are attached before the two connections are written, since connection() puts
        // its records into the store that attach() has just rebuilt.
        attach();
        connection(kApp1, "127.0.0.5");
        connection(kApp2, "127.0.0.6");
    }
    void TearDown() override
    {
        // Runs against the order of SetUp: the data flow manager first, then the stores, then the
        // tag rules, and the messaging registration last. Each later test then attaches to stores
        // of its own directory instead of finding the mappings of this one.
        cDataFlowManager::destroyInstance();
        cCstaCallRouteContext::detachStore();
        CstaRouteRegisterRecord::detachStore();
        CstaMonitorRecord::detachStore();
        CstaConnectionRecord::detachStore();
        cCstaCallContext::detachStore();
        CleanupCstaRules();
        VytComUnregister();
    }
    // Detaches whatever an earlier test left, sets instance 11 for the five stores and rebuilds
    // their mappings. A store must have its instance set before its rebuild, and a result of 0
    // means the rebuild worked. The function returns void because the ASSERT macros leave it with
    // a plain return.
    static void attach()
    {
        CstaConnectionRecord::detachStore();
        CstaRouteRegisterRecord::detachStore();
        cCstaCallRouteContext::detachStore();
        CstaMonitorRecord::detachStore();
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(11);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        CstaConnectionRecord::setInstance(11);
        CstaRouteRegisterRecord::setInstance(11);
        cCstaCallRouteContext::setInstance(11);
        CstaMonitorRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        ASSERT_EQ(CstaRouteRegisterRecord::rebuildMappingObjects(), 0);
        ASSERT_EQ(cCstaCallRouteContext::rebuildMappingObjects(), 0);
        ASSERT_EQ(CstaMonitorRecord::rebuildMappingObjects(), 0);
    }
    // Writes the record of a TCP application as the transport process would have it. The handle
    // addresses the answers, m_ttudProc names the process that receives them, and the remote
    // address identifies the application when its rights are looked up.
    static void connection(int32_t handle, const char* remote)
    {
        CstaConnectionRecord r;
        r.m_connHandle = handle;
        r.m_connType = CONN_TYPE_TTUD;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_localAddr.port = 1041;
        r.m_remoteAddr.ip.setIPAddress(remote);
        r.m_remoteAddr.port = 40000;
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", SELF);
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }

    // An application request on a connection, through the stage.
    void request(int32_t connHandle, const char* invokeId, const std::string& xml)
    {
        // Stands in for the transport process: the XML is parsed into the wrapper, and the tag id
        // of its root becomes the message type by which the stage chooses its action. The handler
        // runs before this returns, so answers that are sent directly can be drained straight
        // afterwards.
        cMessage m;
        // The wrapper is handed over inside the message's parameter object and is not deleted
        // here. It is filled after SetData, which works because the local pointer still refers to
        // the same object.
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        // Must succeed before the next line, which reads the tag id through m_element. A text that
        // does not parse ends the helper here and never reaches the stage, so requests in these
        // tests have to be well formed.
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w->m_element), XML_OK) << xml;
        w->m_msgType = w->m_element->GetTagId();
        w->m_connHandle = connHandle;
        std::snprintf(w->m_invokeId, sizeof w->m_invokeId, "%s", invokeId);
        m_stage.messageHandler(m, nullptr);
    }
    // A platform message of that kind with that body, through the stage.
    void platform(int32_t kind, const std::string& body)
    {
        // For messages that are not application requests: the wrapper has a kind and a payload but
        // no parsed element and no invoke id.
        cMessage m;
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        w->m_msgType = kind;
        // The payload points into the caller's string and is not a copy. That holds for the
        // temporaries the tests pass, because they live until the whole call expression ends and
        // the handler has returned by then.
        w->m_payload = body.data();
        w->m_payloadLength = static_cast<int32_t>(body.size());
        m_stage.messageHandler(m, nullptr);
    }
    // A routeing event of the call engine for the routeing device.
    void crsEvent(int32_t kind, const char* xrefHex, const char* device, const char* alias = SELF,
                  std::function<void(cCstaEventElement&)> more = nullptr)
    {
        // Builds a complete event in which the given device is both the reporting device and the
        // routeing device. The call context is the same for each event built here, so two events
        // with different cross references are two dialogues of one call; the test of the cleared
        // call relies on that.
        cCstaEventElement ev;
        ev.setEvent(kind);
        sCommonContextId call{};
        cCstaCallContext::reportedCallIdStringToBin("0123456789ABCDEF0123456789ABCDEF", call.contextName);
        ev.setsourceContext(call);
        sAliasName a{};
        // The alias tells where answers to this event go. With the default SELF the engine's
        // requests come back to this process; the audit test passes an empty alias to get a
        // dialogue nobody can be asked about.
        a.set(alias);
        ev.setsourceAliasName(a);
        sCommonContextId xref{};
        cCstaCallContext::reportedCallIdStringToBin(xrefHex, xref.contextName);
        ev.setCRSCrossRefId(xref);
        sCstaDeviceInfo reporting{};
        reporting.deviceID.setDn(device);
        ev.setReportingDevice(reporting);
        sCrsDeviceInfo crs{};
        crs.m_dn.setDn(device);
        ev.setCRSDevice(crs);
        // Runs after the default elements are set and before flattening, so a test can add
        // elements, such as a reason, and can also remove a default one to make the event
        // incomplete.
        if (more)
            more(ev);
        VArray flat;
        ev.Flatten(flat);
        platform(SRS_CTIGATE_CRS_EVENT_MSG,
                 std::string(reinterpret_cast<const char*>(flat.GetBaseAddr()), flat.UsedBufferSize()));
    }
    // Everything sent to this process since the last call.
    std::vector<sSent> drain()
    {
        // Reads without waiting until the queue gives no further message, keeping the order of
        // arrival. Several tests depend on that order, for example to tell the answers of two
        // requests sent one after the other.
        std::vector<sSent> got;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                return got;
            sSent s;
            s.type = m.type;
            s.body.assign(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
            // The received data belong to the receiver; they are copied into the body one line
            // above and released here, so nothing may use m.data after this point.
            std::free(m.data);
            // The size is tested first, because the copy of the head and the substr below both
            // need a body at least as long as the head; substr throws when its start lies behind
            // the end.
            if (s.type == SRS_TTUD_OUT_MSG && s.body.size() >= TTUD_OUT_HEAD_SIZE)
            {
                ttudMessageOut_t head;
                std::memcpy(&head, s.body.data(), sizeof head);
                s.connHandle = head.conHdl;
                // The head's length says how much frame follows. In the frame, 4 bytes come first,
                // then 4 characters of invoke id, then the XML: for an answer to "0001" the id is
                // at offset 4 and the text begins at offset 8. A length beyond the body is cut to
                // what is there.
                const std::string frame = s.body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length));
                if (frame.size() >= 8)
                {
                    s.invokeId = frame.substr(4, 4);
                    s.xml = frame.substr(8);
                }
            }
            got.push_back(s);
        }
    }
    // The applications' texts only.
    std::vector<sSent> toApplications()
    {
        // Empties the queue like drain() and drops the messages of other types. Where a request to
        // the engine or a SOAP reply is part of the expectation, drain() must be used, because a
        // call of this one would lose it.
        std::vector<sSent> out;
        for (sSent& s : drain())
            if (s.type == SRS_TTUD_OUT_MSG)
                out.push_back(s);
        return out;
    }
    // Registers the device for application 1; its register id.
    std::string registerRouteing(const char* device, int32_t conn = kApp1)
    {
        // Goes the full way through the stage instead of writing a record, so the returned id is
        // the one the application was told. Expectations rather than assertions are used because
        // the function returns a value; on a missing answer it returns the empty id.
        request(conn, "0001",
                "<RouteRegister xmlns=\"" + ED4 + "\"><routeingDevice>" + device + "</routeingDevice></RouteRegister>");
        const std::vector<sSent> got = toApplications();
        EXPECT_EQ(got.size(), 1u);
        if (got.empty())
            return "";
        EXPECT_EQ(root(got[0].xml), "RouteRegisterResponse") << got[0].xml;
        return field(got[0].xml, "routeRegisterReqID");
    }

    std::string m_dir;
    cSystemManagerT m_stage;
};

// The 32 hexadecimal digits of a 16-byte cross reference. Applications see it with "#" and the
// routeing device behind it, as in "...0A01#4711", while the context store is asked with the bare
// digits.
const char* const XREF1 = "00000000000000000000000000000A01";
const char* const XREF2 = "00000000000000000000000000000A02";

// Separates three outcomes: an error answer for a request the stage has no service for, silence
// for kinds that need no action, and silence for a message without content.
TEST_F(CstaSystemManager, UnknownKindsAreRefusedAndSilentKindsProduceNothing)
{
    // A call request that came here, and the registration cancel this
    // server does not serve.
    const struct
    {
        const char* invokeId;
        std::string xml;
    } refused[] = {
        {"0042", "<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>4000</callingDevice></MakeCall>"},
        {"0044", "<SystemRegisterCancel xmlns=\"" + ED4 + "\"><sysStatRegisterID>7</sysStatRegisterID>"
                 "</SystemRegisterCancel>"},
    };
    for (const auto& r : refused)
    {
        request(kApp1, r.invokeId, r.xml);
        std::vector<sSent> got = toApplications();
        ASSERT_EQ(got.size(), 1u) << r.xml;
        // The refusal has to repeat the invoke id and the connection of its own request; the two
        // differing ids in the table show that nothing is carried over from the request before.
        EXPECT_EQ(got[0].invokeId, r.invokeId);
        EXPECT_EQ(got[0].connHandle, kApp1);
        EXPECT_EQ(field(got[0].xml, "operation"), "serviceNotSupported") << r.xml;
    }

    // A MonitorStop response of the application, a timer notice and the
    // partner's presence message: no action, no error.
    request(kApp1, "0043", "<MonitorStopResponse xmlns=\"" + ED4 + "\"/>");
    platform(SRS_CTIGATE_MSG_I_EXIST, "");
    platform(VYT_MSG_TM_NOTIFY_TIMER, "");
    // Feature-status types outside the known ones are traced only.
    for (int32_t type : {0, 2, 9, 11})
    {
        std::string body(36, '\0');
        // The type stands at offset 8 of the 36-byte record, in the byte order of this machine.
        // The other bytes stay zero, so nothing but the type differs between the rounds.
        std::memcpy(body.data() + 8, &type, 4);
        platform(SRS_FSN_CSTA_MESSAGE_TYPE, body);
    }
    EXPECT_TRUE(drain().empty());

    // A message without its wrapper is only traced.
    cMessage bare;
    // No SetData was called, so the handler finds neither a wrapper nor a type. It must come back
    // without a message to anybody.
    m_stage.messageHandler(bare, nullptr);
    EXPECT_TRUE(drain().empty());
}

// The access test stands in front of the service handlers. Application 1 is restricted to business
// group 3, so a registration for 30200 in group 4 must fail before anything is stored, while the
// same request for 30100 goes through.
TEST_F(CstaSystemManager, DeviceRequestsOutsideTheApplicationsBusinessGroupsAreRefused)
{
    // The application on 127.0.0.5 may reach business group 3 only: 30100
    // lies in it, 30200 in group 4.
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    // The cache outlives a single test, so it is emptied before the rights are seeded and again at
    // the end; otherwise this test could see old entries, or later tests the ones made here.
    CstaCacheServiceId::get_instance().reset();
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.5", 0, ""), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaAppBgAccess("127.0.0.5", 3), SDAL::SDAL_CSTA_OK);
    const struct
    {
        int index;
        const char* dn;
        const char* bg;
    } subscribers[] = {{1, "30100", "3"}, {2, "30200", "4"}};
    for (const auto& sub : subscribers)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = sub.index;
        std::strcpy(rec.m_SubscriberID, sub.dn);
        std::strcpy(rec.m_SubscriberDN, sub.dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, sub.bg);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberNumber(sub.dn, true, ""), RSS::RSS_OK);
    }
    // Gives the answer's root and its operation as one text, or "none" unless exactly one answer
    // came. A success has no operation element, so it reads "RouteRegisterResponse/" with nothing
    // behind the slash.
    const auto ask = [&](const char* device) {
        request(kApp1, "0050",
                "<RouteRegister xmlns=\"" + ED4 + "\"><routeingDevice>" + device + "</routeingDevice></RouteRegister>");
        const std::vector<sSent> got = toApplications();
        return got.size() == 1 ? root(got[0].xml) + "/" + field(got[0].xml, "operation") : std::string("none");
    };
    EXPECT_EQ(ask("30200"), "CSTAErrorCode/privilegeViolationSpecifiedDevice");
    // Starts as true, so the check below passes only if isDNRouteing really writes false. The
    // other uses of this function in these tests start the same way.
    bool routeing = true;
    CstaRouteRegisterRecord::isDNRouteing("30200", routeing);
    EXPECT_FALSE(routeing) << "the refused request's handler ran";
    EXPECT_EQ(ask("30100"), "RouteRegisterResponse/");
    // A request that names no device skips the test.
    request(kApp1, "0051", "<RequestSystemStatus xmlns=\"" + ED4 + "\"/>");
    // (The status report of the changed system status may go out too.)
    std::string answer;
    // Picks the answer by its invoke id instead of its position, since another report may stand
    // before or behind it.
    for (const sSent& s : toApplications())
        if (s.invokeId == "0051")
            answer = root(s.xml);
    EXPECT_EQ(answer, "RequestSystemStatusResponse");
    CstaCacheServiceId::get_instance().reset();
}

// A device has at most one registration, and it belongs to the connection that made it. The steps
// try to register again, to cancel from outside and with a wrong id, and then cancel properly; the
// last one also shows that the refused attempts left the registration in place.
TEST_F(CstaSystemManager, RouteRegistrationsBelongToOneApplication)
{
    const std::string id = registerRouteing("4711");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.rfind("R", 0), 0u);

    // A second registration of the device, from either application.
    for (int32_t conn : {kApp1, kApp2})
    {
        // Even the owner is refused the second time: registering twice is not treated as a
        // renewal, and no second id is given out.
        request(conn, "0002", "<RouteRegister xmlns=\"" + ED4 + "\"><routeingDevice>4711</routeingDevice></RouteRegister>");
        const std::vector<sSent> got = toApplications();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(field(got[0].xml, "operation"), "featureAlreadySet");
        EXPECT_EQ(got[0].connHandle, conn);
    }
    const std::string cancel =
        "<RouteRegisterCancel xmlns=\"" + ED4 + "\"><routeRegisterReqID>" + id + "</routeRegisterReqID></RouteRegisterCancel>";
    // Another live application may not cancel it; an unknown id is refused.
    request(kApp2, "0003", cancel);
    request(kApp1, "0004",
            "<RouteRegisterCancel xmlns=\"" + ED4 + "\"><routeRegisterReqID>R99999x</routeRegisterReqID></RouteRegisterCancel>");
    // Both requests were sent before the queue is read, so the first entry answers application 2,
    // which used a valid id of someone else, and the second answers the unknown id. The two cases
    // have different error values.
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(field(got[0].xml, "operation"), "invalidConnectionID");
    EXPECT_EQ(field(got[1].xml, "operation"), "invalidParameterValue");

    request(kApp1, "0005", cancel);
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteRegisterCancelResponse");
    EXPECT_EQ(got[0].invokeId, "0005");
    bool routeing = true;
    CstaRouteRegisterRecord::isDNRouteing("4711", routeing);
    EXPECT_FALSE(routeing);
}

TEST_F(CstaSystemManager, ARegistrationWhoseApplicationHasGoneIsCancelledByAnother)
{
    const std::string id = registerRouteing("4712");
    // Takes away the owner's connection record but leaves the registration. With no live owner to
    // protect, the same cancel that gave invalidConnectionID in the test before is now accepted
    // from connection 6.
    CstaConnectionRecord::delCstaConnectionRecordFromMemory(kApp1);
    request(kApp2, "0006",
            "<RouteRegisterCancel xmlns=\"" + ED4 + "\"><routeRegisterReqID>" + id + "</routeRegisterReqID></RouteRegisterCancel>");
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteRegisterCancelResponse");
}

// Follows one dialogue from its first event to its end. The first event stores a context under the
// cross reference, later events find it there, and RouteEnd removes it; without a registration for
// the device nothing is stored at all.
TEST_F(CstaSystemManager, RouteingEventsBecomeEventsOfTheRegisteredApplication)
{
    // No registration: nothing sent, no context stored.
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711");
    EXPECT_TRUE(drain().empty());
    cCstaCallRouteContext ctx;
    // The lookup returns 0 when the context is found, so any other value here means that there is
    // none.
    EXPECT_NE(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(XREF1, ctx), 0);

    const std::string id = registerRouteing("4711");
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711", SELF, [](cCstaEventElement& ev) {
        sCstaDeviceInfo calling{};
        calling.deviceID.setDn("4000");
        ev.setCallingDevice(calling);
        ev.setAssociatedCallingDevice("4999");
    });
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteRequest") << got[0].xml;
    // Events are sent with the fixed invoke id "9999", whereas an answer repeats the id of its
    // request. The application ties the event to its registration by routeRegisterReqID instead.
    EXPECT_EQ(got[0].invokeId, "9999");
    EXPECT_EQ(got[0].connHandle, kApp1);
    // The reference handed out is the 32-digit text joined with "#" and the device. The
    // application sends it back in this form, and the stage finds the context from it.
    EXPECT_EQ(field(got[0].xml, "routeingCrossRefID"), std::string(XREF1) + "#4711");
    EXPECT_EQ(field(got[0].xml, "routeRegisterReqID"), id);
    EXPECT_NE(got[0].xml.find("<callingDevice><deviceIdentifier>"), std::string::npos) << got[0].xml;
    EXPECT_NE(got[0].xml.find("<associatedCallingDevice><deviceIdentifier>4999<"), std::string::npos) << got[0].xml;
    ASSERT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(XREF1, ctx), 0);
    // The engine's alias and the call id are kept with the dialogue, because a later answer of the
    // application contains neither and still has to reach the right call.
    EXPECT_STREQ(ctx.m_uceAlias, SELF);
    EXPECT_STREQ(ctx.m_uceCtxStr, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(ctx.m_callSide, 1);

    // A second event of the dialogue keeps the stored context.
    crsEvent(CRS_EVENT_REROUTE, XREF1, "4711", "otheruce");
    // Reason 1 becomes "busy". The event before it had no reason, and for that one the element has
    // to be absent, which is why the raw text is searched below: field() would give the empty text
    // in both cases.
    crsEvent(CRS_EVENT_REROUTE, XREF1, "4711", SELF, [](cCstaEventElement& ev) { ev.setReRouteReason(1); });
    got = toApplications();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(root(got[0].xml), "ReRoute");
    EXPECT_EQ(got[0].xml.find("reRouteReason"), std::string::npos) << got[0].xml;
    EXPECT_EQ(field(got[1].xml, "reRouteReason"), "busy");
    ASSERT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(XREF1, ctx), 0);
    // The first ReRoute named "otheruce" as its source, but the stored alias is still that of the
    // first event. Overwriting it would send later answers of this dialogue to another process.
    EXPECT_STREQ(ctx.m_uceAlias, SELF);

    // The engine's RouteEnd with an unknown reason: errorValue generic, no
    // reason; the dialogue is over.
    crsEvent(CRS_EVENT_ROUTEEND, XREF1, "4711", SELF, [](cCstaEventElement& ev) { ev.setRouteEndReason(3); });
    // Two results at once: the application gets its RouteEnd with errorValue alone, since reason 3
    // has no name to report, and the context is gone, as the lookup after it shows.
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteEnd");
    EXPECT_EQ(field(got[0].xml, "errorValue"), "generic");
    EXPECT_EQ(got[0].xml.find("routeEndReason"), std::string::npos);
    EXPECT_NE(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(XREF1, ctx), 0);

    // A later RouteSelect of the application finds no dialogue: no answer,
    // nothing to the engine.
    request(kApp1, "0007",
            "<RouteSelect xmlns=\"" + ED4 + "\"><routeingCrossRefID>" + XREF1 + "#4711</routeingCrossRefID>"
            "<routeRegisterReqID>" + id + "</routeRegisterReqID><routeSelected>5000</routeSelected></RouteSelect>");
    EXPECT_TRUE(drain().empty());
}

TEST_F(CstaSystemManager, EventsWithoutCrossReferenceOrDevicesAreIgnored)
{
    registerRouteing("4711");
    // One needed part is taken out of each event: here the routeing device, then the cross
    // reference, then the reporting device. The registration exists, so the silence comes from the
    // missing part and not from a missing application.
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711", SELF, [](cCstaEventElement& ev) { ev.removeElement(CSTA_EV_EL_CRS_DEVICE); });
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711", SELF,
             [](cCstaEventElement& ev) { ev.removeElement(CSTA_EV_EL_CRS_XREF_1); });
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711", SELF,
             [](cCstaEventElement& ev) { ev.removeElement(CSTA_EV_EL_REPORTING_DEVICE); });
    // Bytes that do not read as an event.
    platform(SRS_CTIGATE_CRS_EVENT_MSG, std::string(40, '\x7f'));
    EXPECT_TRUE(drain().empty());
    cCstaCallRouteContext ctx;
    // None of the incomplete events may have stored a context either; a half-filled one would be
    // taken for the dialogue by the next event with this reference.
    EXPECT_NE(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(XREF1, ctx), 0);
}

// Tells apart who sends the answer, not just what it contains. Application 2 uses the correct
// reference and the correct registration id and is still ignored, because the registration belongs
// to connection 5.
TEST_F(CstaSystemManager, RouteingAnswersReachTheEngineOnlyFromTheRegisteredApplication)
{
    const std::string id = registerRouteing("4711");
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711");
    toApplications();
    // The route number and flag are vendor elements inside extensions, privateData and private, in
    // the vendor's namespace. The prefix x is declared on the private element here, so both
    // children are read in that namespace.
    const std::string select = "<RouteSelect xmlns=\"" + ED4 + "\"><routeingCrossRefID>" + XREF1 +
                               "#4711</routeingCrossRefID><routeRegisterReqID>" + id +
                               "</routeRegisterReqID><routeSelected>5000</routeSelected><extensions><privateData>"
                               "<private xmlns:x=\"" + XMLData::NameSpaceStr(XMLNS_VENDOR) +
                               "\"><x:routeNumber>42</x:routeNumber><x:routeFlag>true</x:routeFlag></private>"
                               "</privateData></extensions></RouteSelect>";
    // Another application presenting the same ids is not answered and
    // reaches nothing.
    request(kApp2, "0008", select);
    EXPECT_TRUE(drain().empty());

    request(kApp1, "0009", select);
    // Uses drain(), because the expected message is a request to the engine and toApplications()
    // would throw it away. Exactly one message also shows that a RouteSelect over a TCP connection
    // gets no answer of its own.
    std::vector<sSent> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, SRS_UCE_MSG_TYPE);
    cCrsRequest req;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(got[0].body.data());
    std::size_t remaining = got[0].body.size();
    ASSERT_TRUE(req.Unflatten(cursor, remaining));
    // Starting values that differ from the expected ones, so a getter that reports success without
    // writing its result is noticed.
    int32_t kind = -1, number = -1, side = -1;
    bool flag = false;
    char route[32] = {};
    EXPECT_TRUE(req.getRequest(kind));
    EXPECT_EQ(kind, CRS_REQUEST_ROUTE_SELECT);
    EXPECT_TRUE(req.getRouteSelected(route, sizeof route));
    EXPECT_STREQ(route, "5000");
    EXPECT_TRUE(req.getRouteNumber(number));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(req.getRouteFlag(flag));
    EXPECT_TRUE(flag);
    sCommonContextId xref{};
    ASSERT_TRUE(req.getCRSCrossRefId(xref));
    char xrefText[33];
    cCstaCallContext::reportedCallIdBinToString(xref.contextName, xrefText);
    EXPECT_STREQ(xrefText, XREF1);
    EXPECT_TRUE(req.getcallSide(side));
    EXPECT_EQ(side, 6);
    EXPECT_EQ(std::string(req.m_sourceAliasName.aliasName), "ctigate_G1");
    char dest[33];
    // The request is addressed to the call context that came with the event and was stored with
    // the dialogue; the application's RouteSelect does not contain it.
    EXPECT_STREQ(ucectxToStr(req.m_destContext.contextName, dest), "0123456789ABCDEF0123456789ABCDEF");

    // The application's RouteEnd ends the dialogue after its request.
    request(kApp1, "0010",
            "<RouteEnd xmlns=\"" + ED4 + "\"><routeingCrossRefID>" + XREF1 + "#4711</routeingCrossRefID>"
            "<routeRegisterReqID>" + id + "</routeRegisterReqID></RouteEnd>");
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    cCrsRequest end;
    // The cursor and the remaining size are set anew for the second message, since they still
    // belong to the first body, which the assignment to got has replaced.
    cursor = reinterpret_cast<const uint8_t*>(got[0].body.data());
    remaining = got[0].body.size();
    ASSERT_TRUE(end.Unflatten(cursor, remaining));
    EXPECT_TRUE(end.getRequest(kind));
    EXPECT_EQ(kind, CRS_REQUEST_ROUTE_END);
    cCstaCallRouteContext ctx;
    // The application's own RouteEnd removes the context just as the engine's does, but only after
    // the request was built from it; the message checked above needed the stored call.
    EXPECT_NE(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(XREF1, ctx), 0);
}

// A SOAP client waits on its HTTP request even where CSTA gives no answer:
// its routeing answer reaches the engine and its pending request gets an
// empty reply, once.
TEST_F(CstaSystemManager, ASoapApplicationsRouteingAnswerGetsABlankReply)
{
    // A handle of its own, apart from the TCP connections 5 and 6 and from the -1 found on
    // CSTA-over-SIP monitors in a later test. The connection type SOAP is what makes the stage
    // look for a waiting HTTP request.
    constexpr int32_t kSoap = -2;
    // This store is not among those the fixture attaches, so the test sets it up here and detaches
    // it again as its last step.
    NonTCPRequestInfoRecord::detachStore();
    NonTCPRequestInfoRecord::setInstance(11);
    ASSERT_EQ(NonTCPRequestInfoRecord::rebuildMappingObjects(), 0);
    CstaConnectionRecord soap;
    soap.m_connHandle = kSoap;
    soap.m_connType = CONN_TYPE_SOAP;
    soap.m_localAddr.ip.setIPAddress("127.0.0.1");
    soap.m_remoteAddr.ip.setIPAddress("127.0.0.7");
    soap.m_remoteAddr.port = 4711;
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(soap), 0);
    CstaRouteRegisterRecord r;
    std::snprintf(r.m_routeingDeviceDN, sizeof r.m_routeingDeviceDN, "%s", "4711");
    // The registration is written straight into the store with an id made from the device and the
    // handle, and that id is used again in the RouteReject. Going through registerRouteing() would
    // expect the answer as a TCP text.
    CstaRouteRegisterRecord::createRouteRegId(r.m_routeingDeviceDN, kSoap, r.m_routeRegisterId);
    r.m_connHandle = kSoap;
    ASSERT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(r), 0);
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711");
    drain();

    // The receive information of a request this process sent itself, so
    // that the reply comes back here.
    int32_t word = 0;
    VytComMsg_t out{SRS_CTIGATE_SOAPCLIENT_REQ_MSG, VYT_COM_MSG_VERSION, sizeof word, &word};
    // A reply needs the receive information of a real message. The process therefore sends itself
    // one word, takes it out of the queue again and keeps the info; the content plays no part.
    ASSERT_EQ(VytComSendMessage(SELF, &out, 0), VytSuccess);
    VytComMsg_t in{};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&in, &info, VYT_COM_WAIT, 5000, SRS_CTIGATE_SOAPCLIENT_REQ_MSG), VytSuccess);
    std::free(in.data);
    // Marks request "0021" of this connection as waiting. The invoke id and the handle have to
    // match those of the RouteReject sent below, or the stage would find nobody to reply to.
    CstaVytMessage::SetSoapClientRequest("0021", kSoap, &info);

    const std::string reject = "<RouteReject xmlns=\"" + ED4 + "\"><routeingCrossRefID>" + XREF1 +
                               "#4711</routeingCrossRefID><routeRegisterReqID>" + r.m_routeRegisterId +
                               "</routeRegisterReqID></RouteReject>";
    request(kSoap, "0021", reject);
    std::vector<sSent> got = drain();
    // The order counts: the engine gets the routeing answer first, then the waiting HTTP request
    // is released with a body that is just the head, length 0 and the connection's handle.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, SRS_UCE_MSG_TYPE);
    EXPECT_EQ(got[1].type, SRS_CTIGATE_SOAPCLIENT_REQ_MSG);
    ASSERT_EQ(got[1].body.size(), TTUD_OUT_HEAD_SIZE);
    ttudMessageOut_t head{};
    std::memcpy(&head, got[1].body.data(), sizeof head);
    EXPECT_EQ(head.length, 0);
    EXPECT_EQ(head.conHdl, kSoap);
    // Nothing waits any more: the engine still gets the answer, nobody a reply.
    request(kSoap, "0021", reject);
    got = drain();
    // Sending the same reject again shows two things: the waiting request was used up by the first
    // reply, and a RouteReject does not end the dialogue, because the engine still receives the
    // second one.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, SRS_UCE_MSG_TYPE);
    NonTCPRequestInfoRecord::detachStore();
}

TEST_F(CstaSystemManager, AReplyWhoseRegistrationIsOfAnotherDeviceIsRefused)
{
    registerRouteing("4711");
    // Both registrations belong to application 1, so ownership is not what fails here. The id
    // stands for device 4712 while the dialogue was opened for 4711, and the pair has to agree.
    const std::string other = registerRouteing("4712");
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711");
    toApplications();
    cCstaCallRouteContext ctx;
    // The lookup behind the request handlers is asked directly, with a registration of the wrong
    // device and then with one that does not exist; both return false and the request below gets
    // no further.
    EXPECT_FALSE(GetCstaCallCtxFromRouteRequests(other.c_str(), XREF1, ctx));
    EXPECT_FALSE(GetCstaCallCtxFromRouteRequests("R00000none", XREF1, ctx));
    request(kApp1, "0011",
            "<RouteReject xmlns=\"" + ED4 + "\"><routeingCrossRefID>" + XREF1 + "#4711</routeingCrossRefID>"
            "<routeRegisterReqID>" + other + "</routeRegisterReqID></RouteReject>");
    EXPECT_TRUE(drain().empty());
}

TEST_F(CstaSystemManager, AClearedCallEndsEachOfItsRouteingDialoguesWithRouteEnd)
{
    const std::string id = registerRouteing("4711");
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711");
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF2, "4711");
    toApplications();
    // Called as when the engine reports the call gone. Both events came from the same call
    // context, so this one id has to find both cross references, A01 and A02.
    cSystemManagerT::cleanupCallRouteContextsForUceCtx("0123456789ABCDEF0123456789ABCDEF");
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 2u);
    for (const sSent& s : got)
    {
        EXPECT_EQ(root(s.xml), "RouteEnd");
        EXPECT_EQ(field(s.xml, "errorValue"), "generic");
        // A cleared call gives the reason callCancelled, unlike the unknown engine reason in an
        // earlier test, which gave generic alone. The application can so tell that its dialogue
        // ended because the call did.
        EXPECT_EQ(field(s.xml, "routeEndReason"), "callCancelled");
        EXPECT_EQ(field(s.xml, "routeRegisterReqID"), id);
        EXPECT_EQ(s.invokeId, "9999");
    }
    std::list<std::string> left;
    cCstaCallRouteContext::findXrefIDsWithUceCtx("0123456789ABCDEF0123456789ABCDEF", left);
    EXPECT_TRUE(left.empty());
    // A dialogue that is not there: only a trace.
    cSystemManagerT::cleanupCallRouteContext(XREF1, true);
    EXPECT_TRUE(drain().empty());
}

TEST_F(CstaSystemManager, RouteRegisterAbortTellsTheApplicationAndRemovesTheRegistration)
{
    const std::string id = registerRouteing("4711");
    cSystemManagerT::sendRouteRegisterAbort("4711");
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteRegisterAbort");
    EXPECT_EQ(field(got[0].xml, "routeRegisterReqID"), id);
    // Unlike events, the abort has an invoke id of its own.
    EXPECT_NE(got[0].invokeId, "9999");
    bool routeing = true;
    CstaRouteRegisterRecord::isDNRouteing("4711", routeing);
    EXPECT_FALSE(routeing);
    // The first abort removed the registration, so the second finds no application to tell and
    // sends nothing.
    cSystemManagerT::sendRouteRegisterAbort("4711");
    EXPECT_TRUE(drain().empty());
}

// Three monitors watch the same device: one of each application, and a third whose requester is
// set. An empty requester is what makes a monitor the application's own here, and only those are
// stopped and removed.
TEST_F(CstaSystemManager, MonitorStopReachesEveryOwnMonitorOfADevice)
{
    const struct
    {
        const char* id;
        int32_t conn;
        const char* requester;
    } monitors[] = {{"11M1", kApp1, ""}, {"11M2", kApp2, ""}, {"11M3", kApp1, "4999"}};
    for (const auto& m : monitors)
    {
        CstaMonitorRecord r(m.id);
        std::strcpy(r.m_deviceDN, "4711");
        r.m_connHandle = m.conn;
        std::strcpy(r.m_requester, m.requester);
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(r), 0);
    }
    cSystemManagerT::sendMonitorStop("4711");
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(root(got[0].xml), "MonitorStop");
    EXPECT_EQ(field(got[0].xml, "monitorCrossRefID"), "11M1");
    EXPECT_EQ(got[0].connHandle, kApp1);
    EXPECT_EQ(field(got[1].xml, "monitorCrossRefID"), "11M2");
    EXPECT_EQ(got[1].connHandle, kApp2);
    // Each MonitorStop is numbered separately, so two of them sent in one go do not share an id.
    EXPECT_NE(got[0].invokeId, got[1].invokeId);
    EXPECT_NE(got[0].invokeId, "9999");
    CstaMonitorRecord r;
    EXPECT_TRUE(eventually([&] {
        return CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M1", r) != 0 &&
               CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M2", r) != 0;
    }));
    // Tested after the other two have disappeared, so the removal has had its chance to reach this
    // record too; tested earlier, the result would prove little.
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M3", r), 0);

    // A device without monitors: nothing.
    cSystemManagerT::sendMonitorStop("4999");
    EXPECT_TRUE(drain().empty());
}

// Needs no fixture, since the names depend on the number alone. The engine's event kinds and the
// applications' message types share one function; 22, the number just after the event kinds, falls
// through to the unknown name.
TEST(CstaCrsNames, KindsAreNamedAndOthersAreUnknown)
{
    EXPECT_STREQ(CstaCrsEventName(19), "CRS_EVENT_ROUTEREQUEST");
    EXPECT_STREQ(CstaCrsEventName(20), "CRS_EVENT_REROUTE");
    EXPECT_STREQ(CstaCrsEventName(21), "CRS_EVENT_ROUTEEND");
    EXPECT_STREQ(CstaCrsEventName(1978), "RouteEnd");
    EXPECT_STREQ(CstaCrsEventName(1979), "RouteReject");
    EXPECT_STREQ(CstaCrsEventName(1986), "RouteSelect");
    EXPECT_STREQ(CstaCrsEventName(22), "UNKNOWN_CRS_EVENT");
}

// Adds line reservations to the node. A reservation is a call context in state initiated whose
// call id is a pseudo id instead of an id from the engine, and it is found again by that id, the
// line and the key of the keyset that reserved it.
class CstaKeysetUnreservation : public CstaSystemManager
{
protected:
    // A reservation context of the line and a monitor of it by application 1;
    // like the line-reserved event, it keys the context by the international
    // form of the keyset's primary line (the line itself unless given).
    std::string reserve(const char* line, const char* pseudo, int32_t state = CSTA_INITIATED,
                        const char* keyset = nullptr)
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, line);
        std::strcpy(c.m_uceCallContextId, pseudo);
        char key[64] = {};
        // Without a keyset the line reserves itself and the key is its own number. For a secondary
        // line the key comes from the primary line: reserve("4200", PSEUDO, CSTA_INITIATED,
        // "4100") stores device 4200 under the key of 4100.
        CstaGetInternationalNumFormat(keyset != nullptr ? keyset : line, key, nullptr, false, nullptr);
        CstaCopyText(c.m_keyId, sizeof c.m_keyId, key);
        c.m_connectionState = state;
        cCstaCallContext::reportedCallIdStringToBin("0000000000000000000000000000BEEF", c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        // The monitor's id is "11" followed by the line, so events for 4100 are expected with the
        // cross reference 114100. A second reservation of a line meets the monitor of the first,
        // which is accepted below.
        CstaMonitorRecord m((std::string("11") + line).c_str());
        std::strcpy(m.m_deviceDN, line);
        m.m_connHandle = kApp1;
        const int put = CstaMonitorRecord::putCstaMonitorRecordIntoMemory(m);
        EXPECT_TRUE(put == 0 || put == 4) << put; // 4: the line is monitored already
        // The context id is read after the put, and the tests pass it to exists() and to the flag
        // functions to follow this very context.
        return c.m_cstaCtxId;
    }
    static bool exists(const std::string& id)
    {
        cCstaCallContext c;
        return cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), c) == 0;
    }
    // The two ids differ in their last digit and keep two kinds of reservation apart: the first is
    // what a line-reserved event stores by itself, the second is used when the engine made the
    // reservation. Clearing one kind must not touch the other.
    static constexpr const char* PSEUDO = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    static constexpr const char* PSEUDO_ENGINE = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1";
};

TEST_F(CstaKeysetUnreservation, ThePrimaryLinesMonitorsSeeItsReservationCleared)
{
    const std::string ctx = reserve("4100", PSEUDO);
    // The line is named as its own secondary line and still counts as the primary one: the event
    // has neither the secondaryLine mark nor a servicesPermitted list, as the checks below show.
    SendConnectionClearedEvent("4100", "4100", false, true, false, false);
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent") << got[0].xml;
    EXPECT_EQ(got[0].invokeId, "9999");
    EXPECT_EQ(field(got[0].xml, "monitorCrossRefID"), "114100");
    EXPECT_EQ(field(got[0].xml, "callID"), "0000000000000000000000000000BEEF");
    EXPECT_EQ(field(got[0].xml, "localConnectionInfo"), "null");
    EXPECT_EQ(field(got[0].xml, "cause"), "normalClearing");
    EXPECT_NE(got[0].xml.find("<releasingDevice><deviceIdentifier>"), std::string::npos) << got[0].xml;
    EXPECT_EQ(got[0].xml.find("servicesPermitted"), std::string::npos);
    EXPECT_EQ(got[0].xml.find("secondaryLine"), std::string::npos);
    EXPECT_FALSE(exists(ctx));

    // The engine's reservation is kept under its own pseudo id.
    const std::string engine = reserve("4100", PSEUDO_ENGINE);
    // The third argument chooses the kind of reservation. With false the engine's context is not
    // found and stays; the same call with true clears it and sends the one event.
    SendConnectionClearedEvent("4100", "", false, true, false, false);
    EXPECT_TRUE(toApplications().empty());
    SendConnectionClearedEvent("4100", "", true, true, false, false);
    EXPECT_EQ(toApplications().size(), 1u);
    EXPECT_FALSE(exists(engine));
}

TEST_F(CstaKeysetUnreservation, ASecondaryLineCarriesItsMarkAndEmptyServicesPermitted)
{
    // The line has to be reserved under the key of 4100, because the clearing call below names
    // 4100 as the keyset and 4200 as the line.
    reserve("4200", PSEUDO, CSTA_INITIATED, "4100");
    SendConnectionClearedEvent("4100", "4200", false, true, false, false);
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(field(got[0].xml, "monitorCrossRefID"), "114200");
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(got[0].xml.c_str()));
    const pugi::xml_node sp = d.select_node("//*[local-name()='servicesPermitted']").node();
    ASSERT_TRUE(sp) << got[0].xml;
    int groups = 0;
    // Counts the groups in the loop header while the body checks that each is empty: the list is
    // present to withdraw all services, not left out. The primary line's event has no list at all.
    for (pugi::xml_node g = sp.first_child(); g; g = g.next_sibling(), ++groups)
        EXPECT_FALSE(g.first_child()) << g.name();
    EXPECT_EQ(groups, 5);
    const pugi::xml_node mark = d.select_node("//*[local-name()='secondaryLine']").node();
    ASSERT_TRUE(mark);
    // The vendor element is read by its namespace, not its prefix.
    const std::string prefix = std::string(mark.name()).substr(0, std::string(mark.name()).find(':'));
    // The prefix is free to change, so it is cut from the element name and looked up on the
    // parent: for "x:secondaryLine" the attribute "xmlns:x" must hold the vendor's namespace.
    EXPECT_STREQ(mark.parent().attribute(("xmlns:" + prefix).c_str()).value(), XMLData::NameSpaceStr(XMLNS_VENDOR));
}

TEST_F(CstaKeysetUnreservation, MarksWithholdTheEventAndAKeptContextRemembersIt)
{
    // Shared-bridged appearances are off: the applications are "without".
    const std::string ctx = reserve("4100", PSEUDO);
    // With the fourth argument false the context stays after the event, and with the last one true
    // the event is meant for applications without shared bridged appearances. As the context
    // remains, it gets a flag that these applications have already been told.
    SendConnectionClearedEvent("4100", "", false, false, false, true);
    EXPECT_EQ(toApplications().size(), 1u);
    int32_t word = 0;
    ASSERT_EQ(cCstaCallContext::getCstaFlag(ctx.c_str(), word, true), 0);
    EXPECT_NE(word & CCFLAG2_RES_CLEARED_FOR_NON_SBA, 0);
    EXPECT_TRUE(exists(ctx));

    // The non-SBA mark wins: nothing reaches these applications, no flag.
    int32_t clear = CCFLAG2_RES_CLEARED_FOR_NON_SBA;
    // Takes the flag off again, so the second call starts from the same state as the first and the
    // missing flag below can only come from that call.
    cCstaCallContext::removeCstaFlag(ctx.c_str(), clear, true);
    SendConnectionClearedEvent("4100", "", false, false, true, true);
    EXPECT_TRUE(toApplications().empty());
    ASSERT_EQ(cCstaCallContext::getCstaFlag(ctx.c_str(), word, true), 0);
    EXPECT_EQ(word & CCFLAG2_RES_CLEARED_FOR_NON_SBA, 0);
}

TEST_F(CstaKeysetUnreservation, OnlyTheOwnKeysetsReservationOfASharedLineIsCleared)
{
    // Line 4100 is the primary line of its own keyset and a secondary line
    // of keyset 4300. Its own keyset reserves it, as the line-reserved event
    // does: keyed by the keyset's primary line.
    CstaMonitorRecord m("114100");
    std::strcpy(m.m_deviceDN, "4100");
    m.m_connHandle = kApp1;
    const int put = CstaMonitorRecord::putCstaMonitorRecordIntoMemory(m);
    ASSERT_TRUE(put == 0 || put == 4) << put;
    // The reservation is made by the sending function itself, not by reserve(), so the key under
    // which the clearing call searches is the one the code really stores.
    SendServiceInitiateEvent("4100", "", false);
    ASSERT_EQ(toApplications().size(), 1u);
    char key[64] = {};
    CstaGetInternationalNumFormat("4100", key, nullptr, false, nullptr);
    char id[17] = {};
    // Looks the context up by pseudo id, line and key together. This also proves that the
    // reservation is keyed by the keyset's primary line; with another key the lookup would not
    // return 0.
    ASSERT_EQ(cCstaCallContext::getCstaCallContextID(PSEUDO, "4100", id, nullptr, key), 0);
    const std::string reservation = id;

    // Keyset 4300 holds no reservation of the line: its unreservation
    // leaves the other keyset's reservation alone.
    SendConnectionClearedEvent("4300", "4100", false, true, false, false);
    EXPECT_TRUE(toApplications().empty());
    EXPECT_TRUE(exists(reservation));

    // The owning keyset clears it.
    SendConnectionClearedEvent("4100", "", false, true, false, false);
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent") << got[0].xml;
    EXPECT_EQ(got[0].xml.find("secondaryLine"), std::string::npos) << got[0].xml;
    EXPECT_FALSE(exists(reservation));
}

TEST_F(CstaKeysetUnreservation, NoReservationOrNoLineMeansNoEvent)
{
    // The pseudo id alone does not make a reservation: this context has it but is already
    // connected, so it must survive the first call below. The other calls cover an empty keyset,
    // null for both numbers and a line without any context.
    const std::string connected = reserve("4100", PSEUDO, CSTA_CONNECTED);
    SendConnectionClearedEvent("4100", "", false, true, false, false);
    SendConnectionClearedEvent("", "4100", false, true, false, false);
    SendConnectionClearedEvent(nullptr, nullptr, false, true, false, false);
    SendConnectionClearedEvent("4999", "", false, true, false, false);
    EXPECT_TRUE(toApplications().empty());
    EXPECT_TRUE(exists(connected));
}

TEST_F(CstaSystemManager, ExtendedServicesAreListedOnceInTheVendorPart)
{
    auto e = cElementBase::Create(1870, GetCSTATags(), XMLNS_ECMA323_ED4);
    ASSERT_NE(e, nullptr);
    // The list mixes vendor services with an ordinary one and names 2433 twice. The vendor
    // services are listed once each, and servicesPermitted still has its five groups beside them.
    CstaAddServicesPermittedParam(*e, {2433, 119, 2433, 2434});
    std::string xml;
    ASSERT_TRUE(e->BuildToXML(xml, true));
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(xml.c_str()));
    EXPECT_EQ(d.select_nodes("//*[local-name()='handover']").size(), 1u) << xml;
    EXPECT_EQ(d.select_nodes("//*[local-name()='seamlessHandover']").size(), 1u);
    EXPECT_EQ(d.select_nodes("//*[local-name()='servicesPermitted']/*").size(), 5u);
    // An empty list still gives the empty vendor list.
    auto empty = cElementBase::Create(1870, GetCSTATags(), XMLNS_ECMA323_ED4);
    CstaAddServicesPermittedParam(*empty, {});
    EXPECT_TRUE(empty->HasElement("extensions/privateData/private/extendedServicesPermitted"));
}

// Sends the records with which other processes report changes of a line or device. The numeric
// type decides what the stage does: in these tests 3 and 4 reserve and release a line, 9 and 10
// put a device in and out of service, and 1, 12 and 14 take away what was set up for it.
class CstaOutsideEvents : public CstaKeysetUnreservation
{
protected:
    void outside(int32_t type, const char* dn, const char* secondary = "", bool engine = false, int32_t length = 72)
    {
        sCstaOutsideEvent e{};
        e.m_type = type;
        std::snprintf(e.m_dn, sizeof e.m_dn, "%s", dn);
        std::snprintf(e.m_secondaryDn, sizeof e.m_secondaryDn, "%s", secondary);
        e.m_engineReserved = engine ? 1 : 0;
        // Sends the first bytes of the record, as many as asked for, so that a test can deliver
        // one that is too short. The length must not be larger than the record, because the bytes
        // are copied straight from it.
        platform(SRS_CSTA_MSG_OUTSIDEEVENT, std::string(reinterpret_cast<const char*>(&e), static_cast<std::size_t>(length)));
    }
    // A registration change of a device as the registrar reports it.
    void registration(int32_t type, const char* dn, const char* secondary, bool regChange)
    {
        sCstaOutsideEvent e{};
        e.m_type = type;
        std::snprintf(e.m_dn, sizeof e.m_dn, "%s", dn);
        std::snprintf(e.m_secondaryDn, sizeof e.m_secondaryDn, "%s", secondary);
        e.m_regChange = regChange ? 1 : 0;
        // Here the whole record goes out, because the registration mark m_regChange has to arrive
        // with it; it decides which applications hear of the change.
        platform(SRS_CSTA_MSG_OUTSIDEEVENT, std::string(reinterpret_cast<const char*>(&e), sizeof e));
    }
    // Expects a plain 0, where reserve() also takes 4. The connection is a parameter so that two
    // applications can watch one line.
    static void monitor(const char* id, const char* dn, int32_t conn = kApp1)
    {
        CstaMonitorRecord m(id);
        std::strcpy(m.m_deviceDN, dn);
        m.m_connHandle = conn;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemory(m), 0);
    }
    static std::vector<cCstaCallContext> contextsOf(const char* dn)
    {
        std::vector<cCstaCallContext> out;
        cCstaCallContext::getCstaCallContextsForDevice(out, dn, nullptr);
        return out;
    }
};

TEST_F(CstaOutsideEvents, AReservedLineIsInitiatedAndAReleasedOneCleared)
{
    monitor("11M4100", "4100");
    outside(3, "4100");
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ServiceInitiatedEvent") << got[0].xml;
    EXPECT_EQ(field(got[0].xml, "monitorCrossRefID"), "11M4100");
    EXPECT_EQ(field(got[0].xml, "localConnectionInfo"), "initiated");
    EXPECT_EQ(got[0].xml.find("servicesPermitted"), std::string::npos);
    std::vector<cCstaCallContext> ctxs = contextsOf("4100");
    ASSERT_EQ(ctxs.size(), 1u);
    // The context made by the event has the reservation's pseudo id, state initiated and the mark
    // of a primary line. The release below finds it by these, so the two events work as a pair.
    EXPECT_STREQ(ctxs[0].m_uceCallContextId, CSTA_LINE_RESERVED);
    EXPECT_EQ(ctxs[0].m_connectionState, CSTA_INITIATED);
    EXPECT_NE(ctxs[0].m_flags & CCFLAG_KEYSET_PRIMARYLINE, 0);
    // The context keeps the device as the event names it.
    EXPECT_STRNE(ctxs[0].m_callingDeviceInfo, "");
    EXPECT_EQ(std::string(ctxs[0].m_callingDeviceInfo), field(got[0].xml, "deviceIdentifier"));
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(ctxs[0].m_reportedCallId, callId);
    // The reported call id is made when the line is reserved and kept in the context. The clearing
    // event further down must show the same text, or the application could not match the end to
    // the beginning.
    EXPECT_EQ(field(got[0].xml, "callID"), callId);
    // The initiated connection's device carries the keyset's primary number.
    EXPECT_STRNE(ctxs[0].m_keyId, "");
    EXPECT_NE(got[0].xml.find(std::string("keyId=\"") + ctxs[0].m_keyId + "\">"), std::string::npos) << got[0].xml;

    outside(4, "4100");
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent");
    EXPECT_EQ(field(got[0].xml, "callID"), callId);
    EXPECT_TRUE(contextsOf("4100").empty());
}

TEST_F(CstaOutsideEvents, NoServiceInitiatedForAnUnmonitoredOrBusyLine)
{
    outside(3, "4100");
    EXPECT_TRUE(toApplications().empty());
    // Without a monitor not even the context is stored, so a later release has nothing to report.
    EXPECT_TRUE(contextsOf("4100").empty());
    // A secondary line with a call already: only the engine's reservation is reported.
    reserve("4200", "0123456789ABCDEF0123456789ABCDEF", CSTA_CONNECTED); // and a monitor of the line
    outside(3, "4100", "4200");
    EXPECT_TRUE(toApplications().empty());
    // The same line in the same state: the only difference from the call before is the engine
    // mark, and that is enough to let the event through although the line has a call.
    outside(3, "4100", "4200", true);
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ServiceInitiatedEvent");
    EXPECT_NE(got[0].xml.find("secondaryLine"), std::string::npos);
    // The secondary line's device carries the keyset's primary number.
    char primary[64] = {};
    CstaGetInternationalNumFormat("4100", primary, nullptr, false, nullptr);
    EXPECT_NE(got[0].xml.find(std::string("keyId=\"") + primary + "\">"), std::string::npos) << got[0].xml;
}

TEST_F(CstaOutsideEvents, RemovedDevicesAndRouteingDevicesLoseTheirMonitorsAndRegistrations)
{
    monitor("11M1", "4100");
    monitor("11M2", "4100", kApp2);
    outside(1, "4100");
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(root(got[0].xml), "MonitorStop");
    CstaMonitorRecord r;
    EXPECT_TRUE(eventually([&] { return CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M1", r) != 0; }));

    const std::string id = registerRouteing("4300");
    // Type 12 concerns a routeing device: its registration is aborted towards the application,
    // where type 1 above stopped the monitors of a device.
    outside(12, "4300");
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteRegisterAbort");
    EXPECT_EQ(field(got[0].xml, "routeRegisterReqID"), id);

    // A short record and an unknown type do nothing.
    monitor("11M3", "4400");
    outside(14, "4400", "", false, 40);
    outside(17, "4400");
    EXPECT_TRUE(drain().empty());
    // The same event as the short one, now in full length. That it works shows the earlier silence
    // came from the 40 bytes and not from the type or the device.
    outside(14, "4400");
    EXPECT_EQ(toApplications().size(), 1u);
}

TEST_F(CstaOutsideEvents, AMobileClientsMonitorFollowsItsServiceAndALostOneIsStartedAgain)
{
    // The third field is the WebRTC mark: 4600 has 1 and so is a WebRTC client with the one-number
    // device 4699, while 4700 has 0 and must not get a monitor back.
    ASSERT_EQ(SDAL::sdalSeedServiceData("4600", SDAL::SDAL_SVC_OND_ONS_NUMBER, "4699|0|1|0"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("4700", SDAL::SDAL_SVC_OND_ONS_NUMBER, "4799|0|0|0"), SDAL::SDAL_OK);
    for (const char* dn : {"4699", "4799"})  // the one-number DNs have the CSTA service
    {
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 97, 97), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(dn, 97, "1"), SDAL::SDAL_OK);
    }
    // Counts the monitors of a device that have connection handle -1 and the given requester, the
    // marks of a monitor over SIP for that client. Application monitors on the same device do not
    // count.
    const auto overSip = [](const char* dn, const char* requester) {
        std::list<CstaMonitorRecord> list;
        int32_t count = 0;
        CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, list, count, false);
        int n = 0;
        for (const CstaMonitorRecord& m : list)
            n += m.m_connHandle == -1 && std::strcmp(m.m_requester, requester) == 0 ? 1 : 0;
        return n;
    };
    // Not a WebRTC client, or no mobile-client data: nothing is started.
    outside(16, "4700");
    outside(16, "4800");
    EXPECT_EQ(overSip("4799", "4700"), 0);
    // The WebRTC client's one-number DN gets its CSTA-over-SIP monitor back, once.
    outside(16, "4600");
    EXPECT_TRUE(eventually([&] { return overSip("4699", "4600") == 1; }));
    drain();
    outside(16, "4600");
    // A monitor that still exists is not started a second time, so the event may be repeated
    // without harm; two monitors would give the client its events twice.
    EXPECT_EQ(overSip("4699", "4600"), 1);

    // Out of service: the client's CSTA-over-SIP monitor goes, an
    // application's stays; back in service: it is started again. Agent and
    // do-not-disturb events leave the monitors alone.
    monitor("11M4699", "4699");
    outside(10, "4600");
    EXPECT_TRUE(eventually([&] { return overSip("4699", "4600") == 0; }));
    CstaMonitorRecord application;
    EXPECT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("11M4699", application), 0);
    for (int32_t type : {5, 8, 15})
        outside(type, "4600");
    EXPECT_EQ(overSip("4699", "4600"), 0);
    // Follows types 5, 8 and 15, which had to leave the count at 0. The monitor returning now
    // shows that the client's data are intact and that type 9 is what starts it.
    outside(9, "4600");
    EXPECT_TRUE(eventually([&] { return overSip("4699", "4600") == 1; }));
}

namespace
{
// A call of the keyset line on another phone's key, in that state.
std::string lineCall(const char* line, const char* key, int32_t state, int32_t flags, int32_t flags2, int n)
{
    // The number n ends both the engine's call id and the reported one, filled to four digits: n =
    // 1 gives 28 fixed digits and "0001". Lines that are tested together therefore never share a
    // call.
    cCstaCallContext c;
    std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", line);
    std::snprintf(c.m_keyId, sizeof c.m_keyId, "%s", key);
    std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "B1B1B1B1B1B1B1B1B1B1B1B1B1B1%04d", n);
    char rcid[33];
    std::snprintf(rcid, sizeof rcid, "00112233445566778899AABBCCDD%04d", n);
    cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
    c.m_connectionState = state;
    c.m_flags = flags;
    c.m_flags2 = flags2;
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
    EXPECT_TRUE(rc == 0 || rc == -7) << rc;
    return c.m_cstaCtxId;
}
} // namespace

// A keyset phone registering and de-registering, as the registrar reports
// it: the line's monitors hear BackInService and OutOfService naming the
// phone as the appearance; a call the line carries on another phone gets a
// context of the new appearance, in the state and with the services the
// source's state gives (each line here carries one call: services are
// granted only to a line without another call); when the phone goes
// without the line's overall registration changing, only applications
// with shared bridged appearances hear it, and the bridged and
// held-elsewhere appearances of the phone leave the store.
TEST_F(CstaOutsideEvents, AKeysetPhoneComingAndGoingReportsTheLineAndItsAppearances)
{
    // Replaces the whole file, so the trace setting is written again as well. The settings take
    // effect with ReadAll, and the end of the test puts the first content back in the same way.
    std::ofstream(m_dir + "/etc/config")
        << "Vyt/Trace/CSTA_TRACE = 0x3f\nwiB/CSTA/SharedBridgedAppearanceEnable = VytTrue\n";
    CstaVytData::ReadAll();
    for (const char* ip : {"127.0.0.5", "127.0.0.6"})
        ASSERT_EQ(SDAL::sdalSeedCstaApp(ip, 0, ""), SDAL::SDAL_CSTA_OK);
    SDAL::sCstaAppFeatures sba;
    sba.sharedBridgedAppearances = true;
    ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.6", sba), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.5", SDAL::sCstaAppFeatures{}), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    FSNAPI::staticFeatPres lc;
    lc.hasLC = true;
    ASSERT_EQ(FSNAPI::fsnSeedStaticFeature("4150", lc), FSNAPI::FSN_OK);
    monitor("11M4200", "4200", kApp1);
    monitor("21M4200", "4200", kApp2);

    const int32_t answer = ConvertSPParmListToInt({64}), retrieve = ConvertSPParmListToInt({83});
    // The first three columns describe the call on the other phone, the rest the context expected
    // for the arriving phone. An established connected call is copied as a queued bridged
    // appearance that may be answered, while a connected one without the flag gives no copy. A
    // held call is copied with the right to retrieve only if the source is marked as the holding
    // side. The last column tells whether the copy goes when the phone leaves.
    const struct
    {
        int32_t state, flags, flags2;
        bool made;
        int32_t copyState;
        bool bridged, bridgedConnected;
        int32_t services;
        bool leavesWithThePhone;
    } cases[] = {
        {CSTA_CONNECTED, CCFLAG_ESTABLISHED, 0, true, CSTA_QUEUED, true, true, answer, true},
        {CSTA_CONNECTED, 0, 0, false, 0, false, false, 0, false},
        {CSTA_HOLD, 0, CCFLAG2_HOLDING_CTX, true, CSTA_HOLD, false, false, retrieve, true},
        {CSTA_HOLD, 0, 0, false, 0, false, false, 0, false},
        {CSTA_HOLDONHELD, 0, CCFLAG2_HOLDING_CTX, true, CSTA_HOLDONHELD, false, false, retrieve, true},
        {CSTA_HELDCONNECTED, 0, 0, true, CSTA_QUEUED, true, false, 0, true},
        {CSTA_ALERTING, 0, 0, true, CSTA_ALERTING, false, false, 0, false},
        {CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, false, 0, false, false, 0, false},
    };
    char phone[64] = {};
    CstaGetInternationalNumFormat("4150", phone, nullptr, false, nullptr);
    // The context of the phone's appearance on the line; false when none.
    const auto appearanceOf = [&](const char* line, cCstaCallContext& out) {
        // The phone's context is recognised by its key, the international form of 4150. The source
        // context on the same line has another key and is passed over. When nothing matches, the
        // output is left as it was.
        for (const cCstaCallContext& k : contextsOf(line))
            if (std::strcmp(k.m_keyId, phone) == 0)
            {
                out = k;
                return true;
            }
        return false;
    };
    std::vector<std::string> lines, sources;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        lines.push_back(i == 0 ? "4200" : "42" + std::to_string(10 + i));
        const char* line = lines.back().c_str();
        ASSERT_EQ(FSNAPI::fsnSeedStaticFeature(line, lc), FSNAPI::FSN_OK);
        sources.push_back(lineCall(line, "4120", c.state, c.flags, c.flags2, static_cast<int>(i) + 1));
        registration(9, line, "4150", true);
        const std::vector<sSent> got = toApplications();
        // Both applications hear that the line is back, because the last argument of
        // registration() reports a change of the line's overall registration. In the second loop
        // it is false and a single application remains.
        ASSERT_EQ(got.size(), i == 0 ? 2u : 0u) << "the monitors of the line";
        for (const sSent& s : got)
        {
            EXPECT_EQ(root(s.xml), "BackInServiceEvent") << s.xml;
            EXPECT_NE(s.xml.find(std::string("keyId=\"") + phone + "\""), std::string::npos) << s.xml;
        }
        cCstaCallContext k;
        ASSERT_EQ(appearanceOf(line, k), c.made);
        if (!c.made)
            continue;
        EXPECT_NE(std::string(k.m_cstaCtxId), sources.back());
        EXPECT_EQ(k.m_connectionState, c.copyState);
        EXPECT_EQ((k.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0, c.bridged);
        EXPECT_EQ((k.m_flags2 & 0x100000) != 0, c.bridgedConnected);
        // The copy does not take over the source's holding mark: the call is held by the other
        // phone, and a second holder of the same call would be wrong.
        EXPECT_EQ(k.m_flags2 & CCFLAG2_HOLDING_CTX, 0);
        EXPECT_NE(k.m_flags & CCFLAG_KEYSET_SECONDARYLINE, 0) << "the phone is not the line's own number";
        EXPECT_EQ(k.m_flags & CCFLAG_KEYSET_PRIMARYLINE, 0);
        int32_t mask = -1;
        ASSERT_EQ(cCstaCallContext::getServicesPermitted(k.m_cstaCtxId, mask), 0);
        EXPECT_EQ(mask, c.services);
    }

    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        // The phone goes while the line as a whole stays registered. An application without shared
        // bridged appearances knows the line only as one device, so from its side nothing has
        // happened.
        registration(10, lines[i].c_str(), "4150", false);
        const std::vector<sSent> got = toApplications();
        ASSERT_EQ(got.size(), i == 0 ? 1u : 0u) << "only the application with shared bridged appearances";
        if (i == 0)
        {
            EXPECT_EQ(root(got[0].xml), "OutOfServiceEvent") << got[0].xml;
            EXPECT_EQ(got[0].connHandle, kApp2);
        }
        cCstaCallContext k;
        // Of the copies that were made, only the alerting one is still there afterwards; bridged
        // and held copies are removed with their phone.
        EXPECT_EQ(appearanceOf(lines[i].c_str(), k), cases[i].made && !cases[i].leavesWithThePhone);
        EXPECT_TRUE(exists(sources[i])) << "the other phone's context stays";
    }
    std::ofstream(m_dir + "/etc/config") << "Vyt/Trace/CSTA_TRACE = 0x3f\n";
    CstaVytData::ReadAll();
    CstaCacheCstaAppData::get_instance().reset();
}

// A device that de-registers one of its contacts, as the registrar reports
// it: the calls that ran over the departed contact's address and port end
// towards the applications with ConnectionCleared "maintenance" and leave
// the store; calls over the contacts still registered, one-number legs and
// calls without a contact address stay; the OutOfService event follows.
TEST_F(CstaOutsideEvents, ADeviceLosingAContactEndsOnlyThatContactsCalls)
{
    XLA::xlaSetDbPath(m_dir + "/xla.db");
    XLA::Endpoint ep;
    ep.m_epId = 73;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("4300", XLA::XLA_ALIAS_KIND_NAME, ep.m_epId), 0);
    const char* const hosts[] = {"192.0.2.31", "192.0.2.32", "192.0.2.33"};
    int32_t binding = 730;
    for (const char* host : hosts)
    {
        XLA::XlaContact c;
        // The bindings become 731, 732 and 733 in the order of the hosts. The test later removes
        // 731, which is the contact at 192.0.2.31.
        c.m_bindingId = ++binding;
        std::snprintf(c.m_host, sizeof c.m_host, "%s", host);
        c.m_port = 5060;
        std::snprintf(c.m_number, sizeof c.m_number, "4300");
        ASSERT_EQ(XLA::xlaProvisionContact(ep.m_epId, c), 0);
        ASSERT_EQ(XLA::xlaProvisionContactKind(binding, XLA::XlaContactKind{}), 0);
    }
    monitor("11M4300", "4300");
    const auto call = [](const char* host, uint16_t port, int n, const char* ons) {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, "4300");
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "C1C1C1C1C1C1C1C1C1C1C1C1C1C1%04d", n);
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "00112233445566778899AABBCCEE%04d", n);
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        c.m_connectionState = CSTA_CONNECTED;
        c.m_flags = CCFLAG_ESTABLISHED;
        std::snprintf(c.m_contactIPAddress, sizeof c.m_contactIPAddress, "%s", host);
        c.m_contactPort = port;
        std::snprintf(c.m_onsDevice, sizeof c.m_onsDevice, "%s", ons);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return std::string(c.m_cstaCtxId);
    };
    const std::string departed = call(hosts[0], 5060, 1, "");
    // Address of the departing contact with another port. Address and port are compared together,
    // so this call has no registered contact either and ends along with the first one.
    const std::string otherPort = call(hosts[0], 5070, 2, "");
    const std::string staying = call(hosts[1], 5060, 3, "");
    // This leg runs over the departing contact's exact address and port but belongs to a
    // one-number device, which alone is enough to keep it.
    const std::string onsLeg = call(hosts[0], 5060, 4, "4399");
    const std::string noAddress = call("", 0, 5, "");

    // The contact must be gone from the data before the event arrives: the stage compares the
    // calls with the contacts that are still registered at that moment.
    ASSERT_EQ(XLA::xlaRemoveContact(731), 0);
    registration(10, "4300", "", true);
    const std::vector<sSent> got = toApplications();
    std::vector<std::string> roots;
    for (const sSent& s : got)
        roots.push_back(root(s.xml));
    ASSERT_EQ(roots, (std::vector<std::string>{"ConnectionClearedEvent", "ConnectionClearedEvent", "OutOfServiceEvent"}));
    std::vector<std::string> ended;
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(field(got[i].xml, "cause"), "maintenance") << got[i].xml;
        EXPECT_EQ(field(got[i].xml, "localConnectionInfo"), "null") << got[i].xml;
        ended.push_back(field(got[i].xml, "callID"));
    }
    // The calls may end in any order, so their ids are sorted before comparing. What is fixed is
    // that both come before OutOfService; after that event the application would no longer expect
    // news of calls.
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<std::string>{"00112233445566778899AABBCCEE0001", "00112233445566778899AABBCCEE0002"}));
    EXPECT_FALSE(exists(departed));
    EXPECT_FALSE(exists(otherPort)) << "no contact left has that address with that port";
    for (const std::string& id : {staying, onsLeg, noAddress})
        EXPECT_TRUE(exists(id)) << id;
    XLA::xlaSetDbPath("");
}

TEST_F(CstaSystemManager, OutsideRequestsOfOtherProcessesAreRefused)
{
    // No call engine of this node: the request (and one too short to hold
    // its record) is not answered.
    std::string body(132, '\0');
    const int32_t type = 1;
    std::memcpy(body.data(), &type, 4);
    // The name of the asking process stands at offset 44, behind the type at the beginning. It is
    // a valid name of a running process, but not one of this node's call engine, and that is why
    // no answer comes.
    std::memcpy(body.data() + 44, SELF, std::strlen(SELF));
    platform(SRS_CTIGATE_OUTSIDEREQUEST, body);
    platform(SRS_CTIGATE_OUTSIDEREQUEST, body.substr(0, 100));
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(CstaIsLocalCallEngine(SELF));
    EXPECT_FALSE(CstaIsLocalCallEngine("uce1@2"));
    EXPECT_FALSE(CstaIsLocalCallEngine(""));
}

// The configuration-data answer of another process holds the whole text:
// the fixed body when it fits, a longer body when it does not, never XML cut
// in two. Only a configuration response is reported as given.
TEST_F(CstaSystemManager, AConfigurationAnswerToAnotherProcessIsNeverCut)
{
    auto response = cElementBase::Create(2466, GetCSTATags(), XMLNS_ECMA323_ED4);
    ASSERT_NE(response, nullptr);
    const char* child = GetCSTATags().GetStringFromId(2471);
    ASSERT_NE(child, nullptr);
    auto error = cElementBase::Create(1969, GetCSTATags(), XMLNS_ECMA323_ED4);
    ASSERT_NE(error, nullptr);
    error->SetData(GetCSTATags().GetStringFromId(1970), "privilegeViolationSpecifiedDevice");
    const struct
    {
        std::size_t textLength;
        bool isError;
    } cases[] = {{10, false}, {4000, false}, {6000, false}, {0, true}};
    for (const auto& c : cases)
    {
        const cElementBase* answer = error.get();
        if (!c.isError)
        {
            response->SetData(child, std::string(c.textLength, 'r'));
            answer = response.get();
        }
        std::string xml;
        ASSERT_TRUE(answer->BuildToXML(xml, true));
        const std::string body = CstaOutsideConfigurationResponse(0, "4930100", 4711, answer);
        // The text begins at offset 48 and needs one byte for its end, so the fixed body of 4144
        // bytes has room for 4095 characters of XML. With 6000 characters of content the body
        // grows to 48 plus the XML plus 1; with 10 it stays at 4144.
        EXPECT_EQ(body.size(), std::max<std::size_t>(4144, 48 + xml.size() + 1)) << c.textLength;
        int32_t invoke = 0, flag = -1;
        std::memcpy(&invoke, body.data() + 40, 4);
        std::memcpy(&flag, body.data() + 44, 4);
        EXPECT_EQ(invoke, 4711);
        EXPECT_EQ(flag, c.isError ? 1 : 0) << c.textLength;
        // Layout of the answer: the device number at offset 4, the invoke id at 40, the error flag
        // at 44 and the text from 48 on, ended by a zero. The flag is 0 only for a configuration
        // response.
        EXPECT_STREQ(body.c_str() + 4, "4930100");
        const std::string text(body.c_str() + 48);
        EXPECT_EQ(text, xml) << c.textLength;
        pugi::xml_document d;
        EXPECT_TRUE(d.load_string(text.c_str())) << c.textLength;
    }
    // No answer at all: the error flag and an empty text.
    const std::string none = CstaOutsideConfigurationResponse(0, "4930100", 1, nullptr);
    ASSERT_EQ(none.size(), 4144u);
    int32_t flag = 0;
    std::memcpy(&flag, none.data() + 44, 4);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(none[48], '\0');
}

TEST_F(CstaOutsideEvents, AllMembersBusyNoticesReachOnlyTheApplicationsThatAskForThem)
{
    CstaCacheCstaAppData::get_instance().reset();
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.5", 0, ""), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.6", 0, ""), SDAL::SDAL_CSTA_OK);
    // The first of the two options turns on the notices of a fully busy group. Application 2 has
    // an entry but not the option, so it must stay silent although it monitors the same pilot.
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.5", true, false), SDAL::SDAL_CSTA_OK);
    monitor("11P1", "4800", kApp1);
    monitor("11P2", "4800", kApp2);
    const auto status = [&](const char* pilot, int32_t value) {
        // The pilot number stands at the start of the 72 bytes and the status at offset 68. Status
        // 2 is reported as a queued call and status 1 as its end; 3 leads to nothing.
        std::string body(72, '\0');
        std::memcpy(body.data(), pilot, std::strlen(pilot));
        std::memcpy(body.data() + 68, &value, 4);
        platform(SRS_MLHG_ACCUMULATED_HG_BUSY_STATUS, body);
        return toApplications();
    };
    std::vector<sSent> got = status("4800", 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].connHandle, kApp1);
    EXPECT_EQ(root(got[0].xml), "QueuedEvent") << got[0].xml;
    // There is no real call behind the notice, so its id is made from the pilot number and filled
    // with zeros to 32 digits. The end of the busy state can thus be matched to its beginning
    // without anything being stored.
    EXPECT_EQ(field(got[0].xml, "callID"), "48000000000000000000000000000000");
    EXPECT_EQ(field(got[0].xml, "localConnectionInfo"), "queued");
    EXPECT_NE(got[0].xml.find("servicesPermitted"), std::string::npos);
    got = status("4800", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent");
    EXPECT_EQ(field(got[0].xml, "localConnectionInfo"), "null");
    EXPECT_TRUE(status("4800", 3).empty());
    EXPECT_TRUE(status("4900", 2).empty()); // not monitored

    // A device's capabilities changed: every monitoring application hears it.
    std::string fsn(40, '\0');
    const int32_t type = 7;
    std::memcpy(fsn.data() + 8, &type, 4);
    std::memcpy(fsn.data() + 12, "4800", 4);
    platform(SRS_FSN_CSTA_MESSAGE_TYPE, fsn);
    got = toApplications();
    // Both applications get this one: the busy-notice option does not limit events about a
    // device's capabilities.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(root(got[0].xml), "DeviceCapsChangedEvent");
    EXPECT_EQ(field(got[0].xml, "cause"), "normal");
    CstaCacheCstaAppData::get_instance().reset();
}
namespace
{
// A pickup-group INFORMATION of the call engine for a call of the group.
std::string pickupInformation(int dialogState, const char* alerting, const char* calling, bool restricted,
                              std::initializer_list<const char*> members, unsigned char callByte = 0x5A)
{
    auto info = std::make_unique<cUceInformation>();
    // Fills the whole call id with one byte, so the default 0x5A appears as "5A" sixteen times. An
    // announcement and its end belong together when they use the same byte, and the tests choose a
    // new byte for a new call.
    std::memset(info->m_sourceContext.contextName, callByte, sizeof info->m_sourceContext.contextName);
    info->m_featureType = UCE_INFO_PICKUP_GROUP;
    sUceInfoPickupGroup& p = info->m_data.m_pickupGroup;
    p.m_dialogState = dialogState;
    p.m_bgId = 1;
    p.m_pickupGroupId = 7;
    p.m_calledDisplay.m_numInfo.m_number.setDn(alerting);
    p.m_callingDisplay.m_numInfo.m_number.setDn(calling);
    p.m_callingDisplay.m_numInfo.m_priv = restricted ? 1 : 0;
    for (const char* m : members)
    {
        // The members lie one after another in entries of fixed size, and the running count serves
        // as the index of the next free entry. A list without members leaves the count at 0.
        std::snprintf(p.m_dnList.m_dn + p.m_dnList.m_count * sDnList::kEntrySize, sDnList::kEntrySize, "%s", m);
        ++p.m_dnList.m_count;
    }
    // Sends the length the record itself gives rather than its full size, as the engine's message
    // would have it.
    return std::string(reinterpret_cast<const char*>(info.get()), info->sendLength());
}
} // namespace

// A call alerting a pickup group is announced to the applications that
// monitor a member and have group pickup enabled, and its end is reported
// to them; nothing of the call is kept afterwards.
TEST_F(CstaSystemManager, PickupGroupCallsAreAnnouncedAndClearedToTheMembersMonitors)
{
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.5", 0, ""), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.5", false, true), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.6", 0, ""), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    for (const auto& [xref, handle] : {std::pair<const char*, int32_t>{"11A", kApp1}, {"11B", kApp2}})
    {
        CstaMonitorRecord m(xref);
        std::strcpy(m.m_deviceDN, "3001");
        m.m_connHandle = handle;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }
    const std::string callId = "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A";

    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(3, "3000", "3100", false, {"3001", "3002"}));
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u) << "only the application with group pickup";
    EXPECT_EQ(got[0].connHandle, kApp1);
    EXPECT_EQ(got[0].invokeId, "9999");
    EXPECT_EQ(root(got[0].xml), "CallInformationEvent") << got[0].xml;
    EXPECT_EQ(field(got[0].xml, "monitorCrossRefID"), "11A");
    EXPECT_EQ(field(got[0].xml, "callID"), callId);
    EXPECT_EQ(field(got[0].xml, "deviceID"), "3000");
    EXPECT_NE(got[0].xml.find("3100"), std::string::npos) << got[0].xml;
    EXPECT_NE(got[0].xml.find("Pickup Group Number"), std::string::npos) << got[0].xml;
    EXPECT_EQ(CstaPickupCallsKept(), 1u);

    // State 5 ends the call, and the message has neither numbers nor members. The device in the
    // event and the monitors to be told come from what was kept at the announcement, and the kept
    // entry is then dropped.
    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(5, "", "", false, {}));
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent") << got[0].xml;
    EXPECT_EQ(field(got[0].xml, "callID"), callId);
    EXPECT_EQ(field(got[0].xml, "deviceID"), "3000") << "the alerting device kept for the call";
    EXPECT_EQ(field(got[0].xml, "cause"), "normalClearing");
    EXPECT_EQ(CstaPickupCallsKept(), 0u);

    // A hidden caller; an empty member list announces nothing.
    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(3, "3000", "3100", true, {"3001"}, 0x11));
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].xml.find("restricted"), std::string::npos) << got[0].xml;
    EXPECT_EQ(got[0].xml.find("3100"), std::string::npos) << got[0].xml;
    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(3, "3000", "3100", false, {}, 0x22));
    EXPECT_TRUE(toApplications().empty());
    // The one entry is the hidden caller's call 0x11, which was never ended; call 0x22 had no
    // members and was not kept.
    EXPECT_EQ(CstaPickupCallsKept(), 1u);

    // The end of a call whose members were lost: the group's members from
    // the pickup data.
    ASSERT_EQ(CPU::cpuSeedSubscriber("3001", 1, 7, "*8"), 0);
    // Call 0x33 was never announced, so nothing is kept for it. Business group 1 and pickup group
    // 7 of the message lead to subscriber 3001, seeded above, and its monitor is told. The
    // alerting device is unknown and stays empty.
    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(5, "", "", false, {}, 0x33));
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent");
    EXPECT_EQ(field(got[0].xml, "deviceID"), "");
    CstaCacheCstaAppData::get_instance().reset();
}

// A bulk monitor that watches a member is one of the member's monitors: its
// application hears of the call and of its end when it has group pickup,
// another bulk monitor's application without group pickup does not.
TEST_F(CstaSystemManager, PickupGroupCallsReachTheBulkMonitorsThatWatchAMember)
{
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.5", 0, ""), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.5", false, true), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.6", 0, ""), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    // 3005 may be bulk-monitored: its one-number service is assigned.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("3005", 0, SDAL::SDAL_SVC_ONS_DESK_DEVICE, SDAL::SDAL_SVC_ONS_DESK_DEVICE),
              SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("3005", SDAL::SDAL_SVC_ONS_DESK_DEVICE, "4711"), SDAL::SDAL_OK);
    for (const auto& [xref, handle] : {std::pair<const char*, int32_t>{"XR:BBBB1", kApp1}, {"XR:BBBB2", kApp2}})
    {
        CstaMonitorRecord m(xref);
        // A bulk monitor stores this fixed value in place of a device number. It must therefore be
        // found by asking whether it covers 3005, not by comparing the monitored number with the
        // member.
        std::strcpy(m.m_deviceDN, CstaMonitorRecord::BULK_DEVICE);
        m.m_connHandle = handle;
        ASSERT_EQ(CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(m), 0);
    }
    // The kept calls are not part of the stores that SetUp renews, so another test in the same
    // process may have left some. The test compares with this count instead of with zero.
    const std::size_t keptBefore = CstaPickupCallsKept();

    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(3, "3000", "3100", false, {"3005"}, 0x44));
    std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].connHandle, kApp1);
    EXPECT_EQ(got[0].invokeId, "9999");
    EXPECT_EQ(root(got[0].xml), "CallInformationEvent") << got[0].xml;
    EXPECT_EQ(field(got[0].xml, "deviceID"), "3000");

    platform(UCE_MSGTYPE_INFORMATION_KIND, pickupInformation(5, "", "", false, {}, 0x44));
    got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].connHandle, kApp1);
    EXPECT_EQ(root(got[0].xml), "ConnectionClearedEvent") << got[0].xml;
    EXPECT_EQ(field(got[0].xml, "deviceID"), "3000");
    EXPECT_EQ(CstaPickupCallsKept(), keptBefore);
    for (const char* xref : {"XR:BBBB1", "XR:BBBB2"})
        ASSERT_EQ(CstaMonitorRecord::delCstaMonitorRecordFromMemory(xref), 0);
    CstaCacheCstaAppData::get_instance().reset();
}

// A feature-status translation of an application's digits answers that
// application's SnapshotDevice; a message too short to hold the answer is
// only traced.
TEST_F(CstaSystemManager, ATranslationOfDigitsAnswersTheApplicationThatAsked)
{
    cFsnDigitsToTranslateResponse r;
    r.m_kind = FSN_MSG_DIGITS_TRANSLATED;
    r.setDn("2001");
    r.m_connectionHandle = kApp1;
    r.setInvokeId("0031");
    r.m_result = FSN_DIGITS_TRANSLATED;
    std::snprintf(r.m_number, sizeof r.m_number, "%s", "+15550009");
    const std::string whole(reinterpret_cast<const char*>(&r), sizeof r);
    // One byte less than the record is refused as a whole. The full message right after it gets
    // its answer, so the length is the only reason for the silence.
    platform(SRS_FSN_CSTA_MESSAGE_TYPE, whole.substr(0, sizeof r - 1));
    EXPECT_TRUE(toApplications().empty());
    platform(SRS_FSN_CSTA_MESSAGE_TYPE, whole);
    const auto got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].connHandle, kApp1);
    // The connection and the invoke id travelled with the digits and came back in the translation,
    // so the answer still fits the application's request although another process was asked in
    // between.
    EXPECT_EQ(got[0].invokeId, "0031");
    EXPECT_EQ(root(got[0].xml), "SnapshotDeviceResponse");
    EXPECT_EQ(field(got[0].xml, "deviceIdentifier"), "+15550009");
}


// A routeing dialogue whose call the audit cannot ask about ends as a
// cleared call's does: RouteEnd to the registered application.
TEST_F(CstaSystemManager, AnUnaskableRouteingDialogueEndsWithRouteEndAtTheAudit)
{
    const std::string id = registerRouteing("4711");
    // The empty alias leaves the dialogue without an engine that could be asked whether the call
    // still exists.
    crsEvent(CRS_EVENT_ROUTEREQUEST, XREF1, "4711", "");
    toApplications();
    std::list<std::string> ids;
    cCstaCallRouteContext::findXrefIDsWithUceCtx("0123456789ABCDEF0123456789ABCDEF", ids);
    ASSERT_EQ(ids.size(), 1u);
    cCstaCallRouteContext ctx;
    ASSERT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(ids.front().c_str(), ctx), 0);
    // The stored context cannot be changed in place here, so it is taken out, given a start time
    // 3600 earlier and put back. The audit then sees an old dialogue without the test having to
    // wait.
    ASSERT_EQ(cCstaCallRouteContext::delCstaCallRouteContextFromSharedMemory(ctx.m_routeXrefId), 0);
    ctx.m_startTime -= 3600;
    ASSERT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(ctx), 0);
    cCstaCallRouteContext::doAuditForGhostCalls();
    const std::vector<sSent> got = toApplications();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(root(got[0].xml), "RouteEnd");
    EXPECT_EQ(field(got[0].xml, "routeRegisterReqID"), id);
    // The audit must remove the context as well as tell the application; a context that stayed
    // would be ended again at the next audit.
    EXPECT_NE(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory(ctx.m_routeXrefId, ctx), 0);
}
} // namespace csta_sysmgr_test
