// The subscriber call trace of a message, the related-context look-ups and
// the name tables of traces.
#include "CstaCallContext.h"
#include "CstaCache.h"
#include "CstaMarshalled.h"
#include "CstaMsgTypes.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaXml.h"
#include "CtigateTraceFile.h"
#include "DalDb.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace csta_calltrace_test
{
// Checks how a message gets its subscriber call trace id from device numbers, an engine header, an
// event or a parsed request, and how related contexts and trace names are looked up. The fixture
// gives a test its own stores, put and OpRttSetCallTraceUser fill them, then UpdateCallTraceId is
// called and the globals OpRttCstaCallTrid and OpRttDetailedTraceFlag are read. These globals
// stand for one message and keep a set id unless a call forces it, so newMessage must run between
// cases. Requests go through parse, which needs the tags that SetUp loads.
std::unique_ptr<cElementBase> parse(const std::string& xml)
{
    std::unique_ptr<cElementBase> e;
    // EXPECT and not ASSERT, because gtest's fatal checks can only stand in functions that return
    // void. A text that does not parse fails the test with the text in the output, and the test
    // goes on.
    EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK) << xml;
    return e;
}

class CstaCallTrace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context store and both databases lie under this one directory, so the calls and
        // subscribers of a test are the ones it puts there itself.
        const std::string dir = vyttest::makeTempDirForProcess("csta_calltrace");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        CstaVytData::ReadAll();
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(dir + "/node.db");
        XLA::xlaSetDbPath(dir + "/xla.db");
        int dup = 0;
        // A fatal failure here keeps the test body from running, while TearDown still runs. The
        // bodies can therefore count on loaded tags whenever they parse a request.
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(11);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        // The sink takes the replication calls and drops them, so storing a context in a test has
        // no second receiver.
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        // Traced users are kept outside the fixture. They are cleared before and after a test, or
        // a number such as 4200 would stay traced in the next one.
        OpRttClearAllTraceFlags();
        newMessage();
    }
    void TearDown() override
    {
        OpRttClearAllTraceFlags();
        newMessage();
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
        CleanupCstaRules();
        CstaCacheServiceId::get_instance().reset();
    }
    // Resets what belongs to one message: the id, the detail flag and the service id cache. Users
    // under trace and stored contexts stay, so the next look-up starts fresh against the same
    // data.
    static void newMessage()
    {
        OpRttCstaCallTrid = 0;
        OpRttDetailedTraceFlag = false;
        CstaCacheServiceId::get_instance().reset();
    }
    // Stores one call context for the device dn and returns the context id that c holds after the
    // store call. The default rcid is the callID used in the requests of these tests, which is how
    // a request finds the stored call. The numbers are copied whole, so they must fit the fields
    // with their closing zero.
    static std::string put(const char* dn, int32_t state, int32_t flags, const char* calling, const char* called,
                           const char* rcid = "11111111111111111111111111111111")
    {
        cCstaCallContext c;
        std::strcpy(c.m_deviceDN, dn);
        // Both call ids come from rcid: this one is "U" and the digits, the reported one is their
        // binary form. Two puts with the same rcid thus describe two devices of one call.
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "U%s", rcid);
        std::strcpy(c.m_callingDeviceDN, calling);
        std::strcpy(c.m_calledDeviceDN, called);
        c.m_connectionState = state;
        c.m_flags = flags;
        cCstaCallContext::reportedCallIdStringToBin(rcid, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        // Results 0 and -7 both count as stored here. Another value fails the test, but the id is
        // still returned.
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        return c.m_cstaCtxId;
    }
};

// A number without a name gives an empty string, never a null pointer, in the cases checked here,
// so the result can go straight into a trace line. States are named at 0 and 9 but not at 10 or
// -1.
TEST(CstaTraceNames, StatesRequestsAndMediaSecurityModes)
{
    EXPECT_STREQ(getStateString(0), "CSTA_NULL");
    EXPECT_STREQ(getStateString(9), "CSTA_HOLDONHELD");
    EXPECT_STREQ(getStateString(10), "");
    EXPECT_STREQ(getStateString(-1), "");
    EXPECT_STREQ(getApplicationRequestIdString(1), "CSTA_REQ_MAKECALL");
    EXPECT_STREQ(getApplicationRequestIdString(20), "CSTA_REQ_ACCEPTCALL");
    EXPECT_STREQ(getApplicationRequestIdString(23), "CSTA_REQ_AREUTHERE");
    EXPECT_STREQ(getApplicationRequestIdString(35), "CSTA_REQ_CALLBACKNONCALLRELATED");
    // 0 and 36 lie just outside the named ends 1 and 35, and 21 and 22 are a gap between the named
    // 20 and 23.
    for (int none : {0, 21, 22, 36, -3})
        EXPECT_STREQ(getApplicationRequestIdString(none), "") << none;
    EXPECT_STREQ(MediaSecurityModeString(0), "RtpOnly");
    EXPECT_STREQ(MediaSecurityModeString(1), "SrtpOnly");
    EXPECT_STREQ(MediaSecurityModeString(7), "BestEffortSrtp");
}

TEST_F(CstaCallTrace, TheFirstTracedDeviceOfAMessageGivesItsId)
{
    // No call trace active: nothing is asked.
    UpdateCallTraceId("4100", "4200", false);
    EXPECT_EQ(OpRttCstaCallTrid, 0);

    // The last argument asks for detail: 4200 gets id 77 with it, 4300 gets id 88 without. The
    // different settings let the checks below tell whether the flag moves together with the id.
    ASSERT_EQ(OpRttSetCallTraceUser("4200", 77, true), 0);
    ASSERT_EQ(OpRttSetCallTraceUser("4300", 88, false), 0);
    // The first device is empty, so the id has to come from the second one.
    UpdateCallTraceId("", "4200", false);
    EXPECT_EQ(OpRttCstaCallTrid, 77);
    EXPECT_TRUE(OpRttDetailedTraceFlag);
    // Later sources of the same message leave it, unless forced.
    UpdateCallTraceId("4300", "", false);
    EXPECT_EQ(OpRttCstaCallTrid, 77);
    UpdateCallTraceId("4300", "", true);
    EXPECT_EQ(OpRttCstaCallTrid, 88);
    // Forcing replaces the pair and not just the id: the detail flag set by 4200 is cleared
    // because 4300 is traced without detail.
    EXPECT_FALSE(OpRttDetailedTraceFlag);

    // A call-engine message carries the combined id in its header.
    newMessage();
    std::vector<unsigned char> body(120, 0);
    const int32_t combined = setCombinedTrcId(55, 1);
    // The combined id is four bytes at offset 64 of the body, in the machine's own byte order. Id
    // 55 combined with detail 1 comes apart again as 55 and true.
    std::memcpy(body.data() + 64, &combined, 4);
    VytComMsg_t msg{};
    msg.type = SRS_UCE_MSG_TYPE;
    msg.data = body.data();
    msg.length = static_cast<int32_t>(body.size());
    UpdateCallTraceId(msg);
    EXPECT_EQ(OpRttCstaCallTrid, 55);
    EXPECT_TRUE(OpRttDetailedTraceFlag);
    // Too short to hold a header: nothing.
    newMessage();
    // Only the stated length shrinks; the buffer still holds the id at offset 64. A result of 0
    // therefore shows that the length is obeyed, as 60 bytes end before the id.
    msg.length = 60;
    UpdateCallTraceId(msg);
    EXPECT_EQ(OpRttCstaCallTrid, 0);

    newMessage();
    cCstaEventElement ev;
    // An event carries the same combined form in its own field. The cast changes the sign type
    // only and keeps the bits.
    ev.settraceId(static_cast<uint32_t>(setCombinedTrcId(66, 0)));
    UpdateCallTraceId(ev);
    EXPECT_EQ(OpRttCstaCallTrid, 66);
}

TEST_F(CstaCallTrace, RequestsAreTracedByTheirDevicesOrTheirCall)
{
    const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    // Only 4200 is under trace in this test, so an id of 77 proves that the look-up reached that
    // number.
    ASSERT_EQ(OpRttSetCallTraceUser("4200", 77, false), 0);
    // MakeCall: the called number without its separators.
    auto makeCall = parse("<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>4100</callingDevice>"
                          "<calledDirectoryNumber>42-00</calledDirectoryNumber></MakeCall>");
    UpdateCallTraceId(makeCall.get());
    EXPECT_EQ(OpRttCstaCallTrid, 77);

    // A call-control service: its connection's device, else its call's
    // calling and called devices.
    newMessage();
    // Neither the connection's device 4500 nor the calling 4600 is traced. The 77 below can only
    // come from the called device of this stored context, found through the request's connection.
    put("4500", 3, 0, "4600", "4200");
    auto clear = parse("<ClearConnection xmlns=\"" + ED4 + "\"><connectionToBeCleared><callID>"
                       "11111111111111111111111111111111</callID><deviceID>4500</deviceID>"
                       "</connectionToBeCleared></ClearConnection>");
    UpdateCallTraceId(clear.get());
    EXPECT_EQ(OpRttCstaCallTrid, 77);

    // Every call-control service with a connection, the ones on two calls
    // and the data and call-back requests included.
    const struct
    {
        const char* request;
        // The name of the child element that holds callID and deviceID. It differs from service to
        // service, so the look-up has to find the connection under each of these names.
        const char* connection;
    } services[] = {
        {"AcceptCall", "callToBeAccepted"},   {"AssociateData", "existingCall"},
        {"CallBackCallRelated", "callBackConnection"}, {"ChangeConnectionInformation", "connection"},
        {"TransferCall", "heldCall"},         {"ClearCall", "callToBeCleared"},
    };
    for (const auto& c : services)
    {
        // Needed in each round: the 77 left by the service before would otherwise satisfy the
        // check even if this one were not looked at.
        newMessage();
        auto request = parse(std::string("<") + c.request + " xmlns=\"" + ED4 + "\"><" + c.connection +
                             "><callID>11111111111111111111111111111111</callID><deviceID>4500</deviceID></" +
                             c.connection + "></" + c.request + ">");
        UpdateCallTraceId(request.get());
        EXPECT_EQ(OpRttCstaCallTrid, 77) << c.request;
    }

    // Requests that are no call-control service are not looked at.
    newMessage();
    // The monitored device 4200 is under trace, yet no id results: the kind of request decides
    // before its devices do.
    auto monitor = parse("<MonitorStart xmlns=\"" + ED4 + "\"><monitorObject><deviceObject>4200</deviceObject>"
                         "</monitorObject></MonitorStart>");
    UpdateCallTraceId(monitor.get());
    // A null element is accepted and changes nothing. The one check below covers this call and the
    // monitor request together.
    UpdateCallTraceId(static_cast<const cElementBase*>(nullptr));
    EXPECT_EQ(OpRttCstaCallTrid, 0);
}

// With nobody under call trace a request gives no id and leaves the
// message's trace as it was; a user put under trace is seen by the next
// request.
TEST_F(CstaCallTrace, RequestsWithNobodyTracedLeaveTheTraceAsItWas)
{
    const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    put("4500", 3, 0, "4600", "4200");
    auto makeCall = parse("<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>4100</callingDevice>"
                          "<calledDirectoryNumber>42-00</calledDirectoryNumber></MakeCall>");
    auto clear = parse("<ClearConnection xmlns=\"" + ED4 + "\"><connectionToBeCleared><callID>"
                       "11111111111111111111111111111111</callID><deviceID>4500</deviceID>"
                       "</connectionToBeCleared></ClearConnection>");
    // Both start values are needed: with false alone, a call that wrongly cleared the flag would
    // go unnoticed, and with true alone, one that set it.
    for (const bool detailed : {false, true})
    {
        newMessage();
        // Set after newMessage, which clears the flag.
        OpRttDetailedTraceFlag = detailed;
        UpdateCallTraceId(makeCall.get());
        UpdateCallTraceId(clear.get());
        EXPECT_EQ(OpRttCstaCallTrid, 0);
        EXPECT_EQ(OpRttDetailedTraceFlag, detailed);
    }
    ASSERT_EQ(OpRttSetCallTraceUser("4200", 55, true), 0);
    for (const cElementBase* request : {makeCall.get(), clear.get()})
    {
        newMessage();
        UpdateCallTraceId(request);
        EXPECT_EQ(OpRttCstaCallTrid, 55) << request->GetName();
        EXPECT_TRUE(OpRttDetailedTraceFlag);
    }
    // The stored call still names 4200 as its called device, so the id 0 below comes from the
    // removal alone.
    ASSERT_EQ(OpRttRemoveCallTraceUser("4200"), 0);
    newMessage();
    UpdateCallTraceId(clear.get());
    EXPECT_EQ(OpRttCstaCallTrid, 0);
}

// With nobody under call trace but the detail lines on, a request is still
// looked at for them: the devices it names and, for a call-control service,
// its call's devices, each with the line that names them.
TEST_F(CstaCallTrace, RequestsWithNobodyTracedStillNameTheirDevicesInDetailLines)
{
    const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
    put("4500", 3, 0, "4600", "4200");
    auto makeCall = parse("<MakeCall xmlns=\"" + ED4 + "\"><callingDevice>4100</callingDevice>"
                          "<calledDirectoryNumber>42-00</calledDirectoryNumber></MakeCall>");
    auto clear = parse("<ClearConnection xmlns=\"" + ED4 + "\"><connectionToBeCleared><callID>"
                       "11111111111111111111111111111111</callID><deviceID>4500</deviceID>"
                       "</connectionToBeCleared></ClearConnection>");
    cCtigateTraceFile trace;
    // The detail category is switched on by the flags here, not by a traced subscriber.
    ASSERT_TRUE(trace.start("ctinotracedetail", CSTA_TRC_ERR | CSTA_TRC_DET));
    newMessage();
    UpdateCallTraceId(makeCall.get());
    std::string traced = trace.since();
    // The line shows the called number already without its separator, 42-00 as 4200, and id 0
    // because nobody is traced.
    EXPECT_NE(traced.find("callTraceID: d1:4100, d2:4200, callTraceId:0"), std::string::npos) << traced;
    // Later calls of since() are to show only what is written from here on, so the MakeCall line
    // cannot satisfy the checks for ClearConnection.
    trace.mark();
    newMessage();
    UpdateCallTraceId(clear.get());
    traced = trace.since();
    const std::size_t device = traced.find("callTraceID: d1:");
    EXPECT_NE(device, std::string::npos) << traced;
    // The call's devices are asked unforced: nobody is traced.
    EXPECT_NE(traced.find("Call trace not active", device), std::string::npos) << traced;
    EXPECT_EQ(OpRttCstaCallTrid, 0);

    // Without the detail lines nothing is looked at or written.
    cCtigateTraceFile::quiet();
    trace.mark();
    newMessage();
    UpdateCallTraceId(makeCall.get());
    UpdateCallTraceId(clear.get());
    EXPECT_EQ(trace.since().find("callTraceID"), std::string::npos);
}

// A subscriber whose call trace asks for detail has every line of its
// message written, the number conversions of the extra category too; a
// subscriber traced without detail, or none, follows the flags.
TEST_F(CstaCallTrace, ADetailedSubscriberTraceWritesTheLinesOfItsMessage)
{
    cCtigateTraceFile trace;
    // Only the error category is on, and the extra mask is 0. Any detail line found below must
    // therefore come from the subscriber's trace.
    ASSERT_TRUE(trace.start("ctidetailedlines", CSTA_TRC_ERR));
    ASSERT_TRUE(cCtigateTraceFile::extra(0));
    ASSERT_EQ(OpRttSetCallTraceUser("4200", 77, true), 0);
    ASSERT_EQ(OpRttSetCallTraceUser("4300", 88, false), 0);
    // Three cases: traced with detail, traced without detail, and not traced at all.
    for (const char* dn : {"4200", "4300", "4400"})
    {
        SCOPED_TRACE(dn);
        newMessage();
        // Marked before UpdateCallTraceId, because the line that this call writes is one of those
        // checked.
        trace.mark();
        UpdateCallTraceId(dn, "", false);
        VString device{std::string_view("14155550100")};
        CstaLookUpServiceID(device);
        const std::string traced = trace.since();
        const bool detailed = std::strcmp(dn, "4200") == 0;
        // Comparing with detailed checks both directions at once: the line must be there for 4200
        // and must be missing for the other two.
        EXPECT_EQ(traced.find("CTIGATE [DET] ") != std::string::npos, detailed) << traced;
        EXPECT_EQ(traced.find("LVL1: callTraceID: d1:4200, d2:, callTraceId:77\n") != std::string::npos, detailed)
            << traced;
        EXPECT_EQ(traced.find("CTIGATE [GNF_SFR] ") != std::string::npos, detailed) << traced;
        EXPECT_EQ(traced.find("CTIGATE [FCT] ") != std::string::npos, detailed) << traced;
    }
    newMessage();
    cCtigateTraceFile::quiet();
}

TEST_F(CstaCallTrace, RelatedContextsOfADeviceByStateOrFlags)
{
    const std::string held = put("4100", 5, 0x2, "4100", "4200", "11111111111111111111111111111111");
    const std::string active = put("4100", 3, 0x2 | 0x10, "4100", "4300", "22222222222222222222222222222222");
    // Same state, same call id and both flag bits, but another device. It must never be the answer
    // below, which shows that the look-ups stay on the device of the given context.
    put("4999", 5, 0x12, "4999", "4300");
    // The given context only names the device; the answer is another context on it. From active,
    // state 5 on 4100 leads to held.
    EXPECT_EQ(getCtxIdAtStateOnDevice(5, active.c_str()), held);
    EXPECT_EQ(getCtxIdAtStateOnDevice(3, held.c_str()), active);
    EXPECT_EQ(getCtxIdAtStateOnDevice(2, held.c_str()), "");
    // The held context has 0x2 only and does not match, while active has 0x2 | 0x10 = 0x12.
    EXPECT_EQ(getCtxIdWithCCFlagOnDevice(0x12, held.c_str()), active); // both bits
    EXPECT_EQ(getCtxIdWithCCFlagOnDevice(0x12, active.c_str()), "");   // not the context itself
    EXPECT_EQ(getCtxIdWithCCFlagOnDevice(0, active.c_str()), held);    // no bits: the first
    // An unknown id and a null id both give an empty string.
    EXPECT_EQ(getCtxIdAtStateOnDevice(5, "nosuchcontext"), "");
    EXPECT_EQ(getCtxIdAtStateOnDevice(5, nullptr), "");
}
} // namespace csta_calltrace_test
