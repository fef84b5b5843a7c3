// The builders of the set-up, hold, retrieve, diversion and failure events
// and their variants, on a record of the test's own with bundling off, and
// the silent-monitoring events of a monitoring arrangement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CstaCallStore.h"
#include "CstaConferenceRequests.h"
#include "CstaInfo.h"
#include "CstaOnsTable.h"
#include "CstaShared.h"
#include "CstaTraceFile.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSilm.h"
#include "DalDb.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcOnsDevices.h"
#include "UceCsta.h"
#include "UceEsrpMode.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UscCDR.h"
#include "VytTestDirs.h"
#include "cUceRWCallContext.h"

namespace
{
class CstaProgressEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        g_pCstaSvcCtx = &svc_data->m_side[1];
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        g_pCstaSvcCtx->m_localSide = 1;
        g_pCstaSvcCtx->m_localParty = CSTA_B_PARTY;
        g_pCstaSvcCtx->m_remoteParty = CSTA_A_PARTY;
        svc_data->m_common.m_bundlingState = CSTA_BUNDLING_OFF;
        std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
        UceCurrCtxname.contextName[0] = 0x5B;
        UceCurrCtxname.contextType = 55;
        // Each role holds a device named after it: "20<role>".
        for (int32_t r = 0; r < CSTA_LAST_DEVICE; ++r)
        {
            sCstaDeviceInfo& d = g_pCstaSvcCtx->m_device[r];
            d.infoAvailability = 1;
            d.deviceID.setDn("20" + std::to_string(r));
        }
    }
    void TearDown() override
    {
        CstaDropCallLocal(UceCurrCtxname);
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
    }
    static std::string roleDn(int32_t role) { return "20" + std::to_string(role); }
    static std::string deviceOf(const cCstaEventElement& ev, bool (cCstaEventElement::*get)(sCstaDeviceInfo&) const)
    {
        sCstaDeviceInfo d{};
        return (ev.*get)(d) ? std::string(d.getDnUri(false)) : "-";
    }
    sCstaaPcSpecificData& side() { return *g_pCstaSvcCtx; }
};

sCommonContextId contextOf(uint8_t first)
{
    sCommonContextId c{};
    c.contextName[0] = first;
    c.contextType = 55;
    return c;
}
}  // namespace

TEST_F(CstaProgressEventsTest, EachEventNamesItsDevices)
{
    using E = cCstaEventElement;
    struct Check
    {
        bool (E::*get)(sCstaDeviceInfo&) const;
        const char* dn;  // "-": absent
    };
    auto run = [&](const char* name, cCstaEventBuilder&& b, int32_t event, std::initializer_list<Check> checks) {
        SCOPED_TRACE(name);
        ASSERT_NE(b.currentElement(), nullptr);
        EXPECT_EQ(b.event(), event);
        for (const Check& c : checks)
            EXPECT_EQ(deviceOf(*b.currentElement(), c.get), c.dn);
        CstaDropCallLocal(UceCurrCtxname);
    };
    const std::string active = roleDn(CSTA_ACTIVE), calling = roleDn(CSTA_CALLING), called = roleDn(CSTA_ORIG_CALLED),
                      redirecting = roleDn(CSTA_LAST_REDIRECTING), newDest = roleDn(CSTA_NEW_DESTINATION),
                      participant = roleDn(CSTA_CONF_PARTICIPANT), silm = roleDn(CSTA_SILM_PARTICIPANT),
                      transferring = roleDn(CSTA_TRANSFERRING_DEVICE), b = roleDn(CSTA_B_PARTY);
    run("ServiceInitiated", cCstaEvtServiceInitiated(1), CSTA_EVENT_SERVICE_INITIATED,
        {{&E::getInitiatedDevice, active.c_str()},
         {&E::getTargetDevice, roleDn(CSTA_CALLBACK_TARGETDEVICE).c_str()},
         {&E::getOriginalCalled, "-"}});
    run("Originated", cCstaEvtOriginated(1), CSTA_EVENT_ORIGINATED,
        {{&E::getOriginatingDevice, active.c_str()}, {&E::getCallingDevice, calling.c_str()},
         {&E::getCalledDevice, called.c_str()}});
    run("Held", cCstaEvtHeld(1, 1), CSTA_EVENT_HELD,
        {{&E::getHoldingDevice, active.c_str()}, {&E::getReportingDevice, b.c_str()}});
    run("HeldForConf outside a conference", cCstaEvtHeldForConf(1, 1, contextOf(9)), CSTA_EVENT_HELD,
        {{&E::getReportingDevice, b.c_str()}});
    run("HeldForSilm", cCstaEvtHeldForSilm(1, contextOf(9)), CSTA_EVENT_HELD,
        {{&E::getHoldingDevice, active.c_str()}, {&E::getReportingDevice, silm.c_str()}});
    run("Retrieved", cCstaEvtRetrieved(1, 1), CSTA_EVENT_RETRIEVED,
        {{&E::getRetrievingDevice, active.c_str()}, {&E::getLastRedirectingDevice, redirecting.c_str()}});
    run("RetrievedForSilm", cCstaEvtRetrievedForSilm(1, contextOf(9)), CSTA_EVENT_RETRIEVED,
        {{&E::getReportingDevice, silm.c_str()}});
    run("Diverted", cCstaEvtDiverted(1, 1), CSTA_EVENT_DIVERTED,
        {{&E::getDivertingDevice, active.c_str()}, {&E::getCallingDevice, calling.c_str()},
         {&E::getCalledDevice, called.c_str()}, {&E::getNewDestinationDevice, newDest.c_str()},
         {&E::getLastRedirectingDevice, redirecting.c_str()}});
    run("DivertedForConf", cCstaEvtDivertedForConf(1, 1, contextOf(9)), CSTA_EVENT_DIVERTED,
        {{&E::getReportingDevice, participant.c_str()}});
    run("Failed", cCstaEvtFailed(1), CSTA_EVENT_FAILED,
        {{&E::getFailingDevice, active.c_str()}, {&E::getCallingDevice, calling.c_str()},
         {&E::getCalledDevice, called.c_str()}, {&E::getLastRedirectingDevice, redirecting.c_str()}});
    run("BTFailed", cCstaEvtBTFailed(1), CSTA_EVENT_FAILED,
        {{&E::getFailingDevice, transferring.c_str()}, {&E::getCallingDevice, transferring.c_str()},
         {&E::getCalledDevice, called.c_str()}});
    run("EstablishedForConf", cCstaEvtEstablishedForConf(1, 1, contextOf(9)), CSTA_EVENT_ESTABLISHED,
        {{&E::getReportingDevice, participant.c_str()}});
    run("EstablishedForBargeIn", cCstaEvtEstablishedForBargeIn(1, 1, contextOf(9)), CSTA_EVENT_ESTABLISHED,
        {{&E::getCallingDevice, roleDn(CSTA_A_PARTY).c_str()}, {&E::getCalledDevice, "notKnown"}});
    side().m_flags = CSTA_SCC_CONFERENCE;
    run("HeldForConf in a conference", cCstaEvtHeldForConf(1, 1, contextOf(9)), CSTA_EVENT_HELD,
        {{&E::getReportingDevice, participant.c_str()}});
    run("RetrievedForConf in a conference", cCstaEvtRetrievedForConf(1, 1, contextOf(9)), CSTA_EVENT_RETRIEVED,
        {{&E::getReportingDevice, participant.c_str()}});
}

// The "Building" line of each builder, and of a variant after its parent's,
// carries the builders' source name with its line.
TEST_F(CstaProgressEventsTest, BuildLinesNameTheBuildersSource)
{
    const auto lineOf = [](const std::string& text, const std::string& what) {
        const size_t at = text.find("] " + what);
        if (at == std::string::npos)
            return std::string("-");
        const size_t open = text.rfind('[', at);
        return open == std::string::npos ? std::string("-") : text.substr(open + 1, at - open - 1);
    };
    struct sCase
    {
        const char* what;
        void (*build)();
    } cases[] = {
        {"cCstaEventBuilder::cCstaEvtDelivered(): Building Delivered...", [] { cCstaEvtDelivered b(1); }},
        {"cCstaEventBuilder::cCstaEvtOriginated(): Building Originated...", [] { cCstaEvtOriginated b(1); }},
        {"cCstaEventBuilder::cCstaEvtHeld(): Building Held...", [] { cCstaEvtHeld b(1, 1); }},
        {"cCstaEventBuilder::cCstaEvtBTFailed(): Building Failed event for SST or BT...", [] { cCstaEvtBTFailed b(1); }},
        {"cCstaEventBuilder::cCstaEvtRetrievedForSilm(): Building RetrievedForSilm...",
         [] { cCstaEvtRetrievedForSilm b(1, sCommonContextId{}); }},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const cCstaTraceFile trace("cstabuildlines");
        c.build();
        const std::string source = lineOf(trace.since(), c.what);
        EXPECT_EQ(source.rfind("cstaEvent_", 0), 0u) << source;
        EXPECT_GT(source.size(), std::string("cstaEvent_").size()) << "with a line";
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// One-shot flags and the fixed cause and call id of a failed transfer.
TEST_F(CstaProgressEventsTest, FlagsCausesAndCallIds)
{
    side().m_flags2 = CSTA2_SVC_INIT_ORIG_CALLED;
    {
        cCstaEvtServiceInitiated first(0);
        sCstaDeviceInfo d{};
        ASSERT_NE(first.currentElement(), nullptr);
        EXPECT_TRUE(first.currentElement()->getOriginalCalled(d));
        EXPECT_EQ(side().m_flags2 & CSTA2_SVC_INIT_ORIG_CALLED, 0u);
    }
    CstaDropCallLocal(UceCurrCtxname);

    side().m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_SECOND_CALL;
    side().m_monitoringType = 2;
    {
        cCstaEvtRetrieved retrieved(1, 1);
        EXPECT_EQ(side().m_flags, CSTA_SECOND_CALL);
        int32_t flow = -1;
        EXPECT_TRUE(retrieved.currentElement()->getFlowDirection(flow));
        EXPECT_EQ(flow, 2);
    }
    CstaDropCallLocal(UceCurrCtxname);

    side().m_currentCstaCause = 22;
    svc_data->m_common.m_d1BlockingCallId = contextOf(0xD1);
    {
        cCstaEvtBTFailed failed(1);
        int32_t cause = -1;
        EXPECT_TRUE(failed.currentElement()->getCause(cause));
        EXPECT_EQ(cause, 6);
        sReportedCallId callId;
        ASSERT_TRUE(failed.currentElement()->getReportedCallId(callId));
        EXPECT_EQ(callId.m_callId[0], 0xD1);
    }
    CstaDropCallLocal(UceCurrCtxname);

    // A silent-monitoring join reports the monitoring device's connection.
    for (int32_t cause : {36, 2})
    {
        SCOPED_TRACE(cause);
        side().m_currentCstaCause = cause;
        cCstaEvtEstablishedForSilm joined(1);
        const cCstaEventElement& ev = *joined.currentElement();
        EXPECT_EQ(deviceOf(ev, &cCstaEventElement::getCallingDevice),
                  roleDn(cause == 36 ? CSTA_SILM_PARTICIPANT : CSTA_CALLING));
        EXPECT_EQ(deviceOf(ev, &cCstaEventElement::getCalledDevice), cause == 36 ? "notKnown" : roleDn(CSTA_ORIG_CALLED));
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// Once a DIVERTED is placed, the new destination replaces the local party
// (null state, or alerting in a parallel hunt) or else the remote party.
TEST_F(CstaProgressEventsTest, DivertedReplacesAPartyAfterwards)
{
    struct sCase
    {
        int32_t state;
        int32_t mlhgAction;
        int32_t replaced;
        int32_t kept;
    } cases[] = {
        {CSTA_STATE_NULL, 0, CSTA_B_PARTY, CSTA_A_PARTY},
        {CSTA_STATE_ALERTING, 15, CSTA_B_PARTY, CSTA_A_PARTY},
        {CSTA_STATE_ALERTING, 17, CSTA_B_PARTY, CSTA_A_PARTY},
        {CSTA_STATE_ALERTING, 3, CSTA_A_PARTY, CSTA_B_PARTY},
        {CSTA_STATE_CONNECTED, 0, CSTA_A_PARTY, CSTA_B_PARTY},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.mlhgAction);
        SetUp();
        side().m_mlhgAction = c.mlhgAction;
        side().m_flags2 = CSTA2_SECLINE_ADDRCOMPL_RECVB | CSTA2_SECLINE_ADDRCOMPL_RECVA | CSTA2_ONS_REOFFER;
        side().m_device[CSTA_NEW_DESTINATION].m_isCstaUID = 1;
        cCstaEvtDiverted diverted(1, 1);
        EXPECT_EQ(diverted.eventInfo() & CSTA_EVENT_INFO_ONS_REOFFER, CSTA_EVENT_INFO_ONS_REOFFER);
        diverted.sendCstaEventMsg(c.state);
        diverted.postProcessing();
        EXPECT_EQ(std::string(side().m_device[c.replaced].deviceID.getDn()), roleDn(CSTA_NEW_DESTINATION));
        EXPECT_EQ(std::string(side().m_device[c.kept].deviceID.getDn()), roleDn(c.kept));
        EXPECT_EQ(std::string(side().m_device[CSTA_LAST_REDIRECTING].deviceID.getDn()), roleDn(CSTA_ACTIVE));
        EXPECT_EQ(side().m_device[CSTA_NETWORK_INTERFACE_DN].infoAvailability, 0);
        EXPECT_EQ(std::string(side().m_associatedCalledDevice, 8), "notKnown");
        EXPECT_EQ(side().m_flags2, CSTA2_SECLINE_ADDRCOMPL_RECVA) << "the active side's line flag and the re-offer";
    }
    // A throw-back leaves the redirecting roles as they are.
    SetUp();
    cCstaEvtDivertedForThrowback throwback(1, 1);
    throwback.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    throwback.postProcessing();
    EXPECT_EQ(std::string(side().m_device[CSTA_LAST_REDIRECTING].deviceID.getDn()), roleDn(CSTA_LAST_REDIRECTING));
    EXPECT_EQ(std::string(side().m_device[CSTA_A_PARTY].deviceID.getDn()), roleDn(CSTA_NEW_DESTINATION));
}

// The events of a hold, resume or release in a monitoring arrangement go to
// each of its devices with CSTA active, the acting one in its own state.
TEST_F(CstaProgressEventsTest, SilentMonitoringEvents)
{
    const std::string dir = vyttest::makeTempDirForProcess("cstasilm_");
    DAL::dalSetDbPath(dir + "/node.db");
    for (int32_t r : {CSTA_A_PARTY, CSTA_B_PARTY, CSTA_NEW_DESTINATION, CSTA_MONITORING_DEVICE})
        ASSERT_EQ(SDAL::sdalSeedServiceData(roleDn(r).c_str(), SDAL::SDAL_SVC_CSTA, "1,0,0"), SDAL::SDAL_OK);
    sCstaSilMonData data{};
    data.m_context1 = contextOf(1);
    data.m_context2 = contextOf(2);
    data.m_silMonInfoType = SILMON_TYPE_SILM_RELEASE;
    EXPECT_EQ(CstaSendSilmEvents(data), 0);
    // Another type informs no device, yet the data is made ready as for
    // every type: the second context stands in for the empty third and the
    // local party becomes the active device.
    EXPECT_EQ(data.m_context3.contextName[0], 2);
    EXPECT_EQ(std::string(side().m_device[CSTA_ACTIVE].deviceID.getDn()), roleDn(CSTA_B_PARTY));
    EXPECT_EQ(side().m_silmMonitoringContext.contextName[0], 0) << "no device informed";
    EXPECT_EQ(std::string(side().m_device[CSTA_SILM_PARTICIPANT].deviceID.getDn()), roleDn(CSTA_SILM_PARTICIPANT));

    data.m_context3 = sCommonContextId{};
    data.m_silMonInfoType = SILMON_TYPE_SILM_HOLD;
    data.m_actingDevice = SILMON_MONITORED_DEVICE;
    EXPECT_EQ(CstaSendSilmEvents(data), 1);
    EXPECT_EQ(data.m_context3.contextName[0], 2) << "the second context stands in for the third";
    EXPECT_EQ(side().m_currentCstaCause, 2);
    // The last device informed: the monitoring device, in the first call.
    EXPECT_EQ(std::string(side().m_device[CSTA_SILM_PARTICIPANT].deviceID.getDn()), roleDn(CSTA_MONITORING_DEVICE));
    EXPECT_EQ(side().m_silmMonitoringContext.contextName[0], 1);
    EXPECT_EQ(std::string(side().m_device[CSTA_ACTIVE].deviceID.getDn()), roleDn(CSTA_B_PARTY));

    // Without CSTA the monitoring device gets none: the acting device was last.
    ASSERT_EQ(SDAL::sdalSeedServiceData(roleDn(CSTA_MONITORING_DEVICE).c_str(), SDAL::SDAL_SVC_CSTA, "2,0,0"),
              SDAL::SDAL_OK);
    data.m_silMonInfoType = SILMON_TYPE_SILM_RELEASE_ACK;
    EXPECT_EQ(CstaSendSilmEvents(data), 1);
    EXPECT_EQ(side().m_currentCstaCause, 3);
    EXPECT_EQ(std::string(side().m_device[CSTA_SILM_PARTICIPANT].deviceID.getDn()), roleDn(CSTA_B_PARTY));
    EXPECT_EQ(side().m_silmMonitoringContext.contextName[0], 2);
    DAL::dalSetDbPath("");
}

namespace
{
// The trunk seizure text a DELIVERED carries ("" none).
std::string seizureOf(const cCstaEventBuilder& b)
{
    char text[64] = {};
    return b.currentElement() && b.currentElement()->getTrnkSeizureDateTime(text, sizeof text) ? text : "";
}
}  // namespace

// In emergency mode 3 a DELIVERED reports the trunk seizure of a call from
// (or to) a non-subscriber once per side: the carrier start time, and the
// current time for a blind transfer's primary call.
TEST_F(CstaProgressEventsTest, DeliveredReportsTheTrunkSeizureOncePerSide)
{
    cUceEsrpMode mode;
    cUceEsrpMode* saved = UceEsrpMode;
    UceEsrpMode = &mode;
    cUceRWCallContext context;
    UceRWcontext = &context;
    wibtimeval_s start;
    start.tv_sec = 1700000000;
    context.getCDR().setICarrierStartTime(start);
    context.getCDR().setOCarrierStartTime(start);
    const std::string expected = CstaFormatDatetime(start);
    ASSERT_EQ(expected.size(), 19u);

    svc_data->m_common.m_allowEvent = 1;
    {
        // A side whose outgoing seizure the call record does not hold.
        mode.setEmergencyMode(E911_MODE_PSAP);
        context.getCDR().setOCarrierStartTime(wibtimeval_s{});
        side().m_localSide = 0;
        cCstaEvtDelivered unknown(1);
        EXPECT_EQ(seizureOf(unknown), "");
        EXPECT_EQ(svc_data->m_common.m_trunkSeizureReportedA, 0);
        context.getCDR().setOCarrierStartTime(start);
        mode.setEmergencyMode(E911_MODE_ENTERPRISE);
        side().m_localSide = 1;
    }
    CstaDropCallLocal(UceCurrCtxname);
    {
        cCstaEvtDelivered off(0);
        EXPECT_EQ(seizureOf(off), "") << "another emergency mode";
        EXPECT_TRUE(off.eventInfo() & CSTA_EVENT_INFO_ALLOW_EVENT_TALK);
    }
    CstaDropCallLocal(UceCurrCtxname);
    mode.setEmergencyMode(E911_MODE_PSAP);
    for (int32_t localSideNumber : {1, 0})
    {
        SCOPED_TRACE(localSideNumber);
        side().m_localSide = localSideNumber;
        {
            cCstaEvtDelivered first(1);
            EXPECT_EQ(seizureOf(first), expected);
        }
        CstaDropCallLocal(UceCurrCtxname);
        {
            cCstaEvtDelivered second(1);
            EXPECT_EQ(seizureOf(second), "") << "reported once";
        }
        CstaDropCallLocal(UceCurrCtxname);
    }
    EXPECT_EQ(svc_data->m_common.m_trunkSeizureReportedA, 1);
    EXPECT_EQ(svc_data->m_common.m_trunkSeizureReportedB, 1);

    // The A side of a call merged on B reports only the blind transfer's time.
    svc_data->m_common.m_trunkSeizureReportedA = 0;
    side().m_localSide = 0;
    context.setStatusIndication3(0x8000000);
    side().m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS;
    {
        cCstaEvtDelivered merged(1);
        const std::string text = seizureOf(merged);
        EXPECT_EQ(text.size(), 19u);
        EXPECT_NE(text, expected);
    }
    CstaDropCallLocal(UceCurrCtxname);
    context.freeContext();
    UceRWcontext = nullptr;
    UceEsrpMode = saved;
}

// ESTABLISHED on the B side records the OND's contact address in the
// one-number-service table (once) and gives a subscriber OND the
// consultation service.
TEST_F(CstaProgressEventsTest, EstablishedRecordsTheOndOfTheBSide)
{
    const std::string dir = vyttest::makeTempDirForProcess("cstaond_");
    DAL::dalSetDbPath(dir + "/node.db");
    RSS::SubscriberSvc subscriber;
    std::strcpy(subscriber.m_SubscriberID, "4001");
    std::strcpy(subscriber.m_SubscriberDN, "4001");
    subscriber.m_SubscriberIndex = 4001;
    std::strcpy(subscriber.m_Status, "1");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(subscriber), RSS::RSS_OK);
    SSAL::sOneNumberSvc row;
    std::strcpy(row.m_ond, "4001");
    std::strcpy(row.m_ons, "3000");
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(row), SSAL::SSAL_OK);
    sOndGenericAddressElement& ond = side().m_device[CSTA_B_PARTY].OND;
    std::memset(&ond, 0, sizeof ond);
    std::strcpy(ond.m_address, "4001");

    cMsgHostAddressPort address{};
    ASSERT_TRUE(address.m_host.setHostAddress("192.0.2.7"));
    address.setPort(5062);
    EXPECT_TRUE(CstaUpdateOndPortIPinSSAL("4001", address));
    address.setPort(5099);
    EXPECT_TRUE(CstaUpdateOndPortIPinSSAL("4001", address)) << "kept, not replaced";
    SSAL::sOneNumberSvc read;
    std::strcpy(read.m_ond, "4001");
    ASSERT_EQ(SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(read), SSAL::SSAL_OK);
    EXPECT_STREQ(read.m_ondHost, "192.0.2.7");
    EXPECT_EQ(read.m_ondPort, 5062);
    EXPECT_FALSE(CstaUpdateOndPortIPinSSAL("4999", address)) << "no entry";

    {
        cCstaEvtEstablished established(1, 1);
        ASSERT_NE(established.currentElement(), nullptr);
    }
    EXPECT_TRUE(SDAL::SdalSvcDataModifier::isServiceAssignedToDn("4001", CSTA_SVC_ONDCI, 0));
    EXPECT_FALSE(CstaAssignONDCItoOND("4999")) << "an external OND";
    EXPECT_TRUE(CstaAssignONDCItoOND("4001")) << "already assigned";
    CstaDropCallLocal(UceCurrCtxname);
    DAL::dalSetDbPath("");
}

// The emergency-location responses buffered for the call go out with the
// first DELIVERED or ESTABLISHED placed, and the buffer is released.
TEST_F(CstaProgressEventsTest, BufferedAliResponsesFollowTheEvent)
{
    sCstaInfoData info{};
    CstaProcessCSTAInfoALIResponse(CSTA_B_PARTY, 120, info);
    CstaProcessCSTAInfoALIResponse(CSTA_B_PARTY, 120, info);
    side().m_flags2 = CSTA2_ALI_FIRST_RESPONSE_BUFFERED | CSTA2_ALI_SECOND_RESPONSE_BUFFERED;
    cCstaEvtEstablished established(1, 1);
    established.postProcessing();
    EXPECT_EQ(side().m_flags2 & (CSTA2_ALI_FIRST_RESPONSE_BUFFERED | CSTA2_ALI_SECOND_RESPONSE_BUFFERED), 0u);
    const sCstaCallLocal* local = CstaFindCallLocal(UceCurrCtxname);
    EXPECT_TRUE(local == nullptr || local->m_aliResponses.empty());
}

// The date-time texts: 19 characters "YYYY/MM/DD hh:mm:ss"; the UTC form of
// a time is the same wherever the node runs. The record's seconds are an
// unsigned count: a word with its top bit set is a time after 2038, in both
// forms (the local one within a day of the UTC one).
TEST_F(CstaProgressEventsTest, DateTimeTexts)
{
    const struct
    {
        int32_t seconds;
        const char* utc;
        const char* localMonth;
    } cases[] = {
        {0, "1970/01/01 00:00:00", nullptr},
        {1700000000, "2023/11/14 22:13:20", "2023/11/"},
        {951825600, "2000/02/29 12:00:00", "2000/02/"},
        {INT32_MIN, "2038/01/19 03:14:08", "2038/01/"},
        {-1, "2106/02/07 06:28:15", "2106/02/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        wibtimeval_s t;
        t.tv_sec = c.seconds;
        t.tv_usec = 999999;
        EXPECT_EQ(CstaFormatUTCDatetime(t), c.utc);
        const std::string local = CstaFormatDatetime(t);
        EXPECT_EQ(local.size(), 19u);
        if (c.localMonth)
            EXPECT_EQ(local.rfind(c.localMonth, 0), 0u) << local;
    }
}

// A keyset's secondary line diverts: the side's party becomes the new
// destination keyed by the prime line, and the original called and active
// device.
TEST_F(CstaProgressEventsTest, DivertedForASecondaryLine)
{
    side().m_flags2 = CSTA2_KEYSET_NON_PRIME_ANSWER;
    std::strcpy(side().m_device[CSTA_B_PARTY].uKeyOrUID.primeDn, "key");
    CstaSendDivertedForSecLine("2999", 1, false, CSTA_STATE_NULL, false, false, 1);
    const sCstaDeviceInfo& dest = side().m_device[CSTA_NEW_DESTINATION];
    EXPECT_EQ(std::string(dest.deviceID.getDn()), roleDn(CSTA_B_PARTY));
    EXPECT_STREQ(dest.uKeyOrUID.primeDn, "2999") << "no FQN: the prime line itself";
    EXPECT_EQ(std::string(side().m_device[CSTA_ORIG_CALLED].deviceID.getDn()), roleDn(CSTA_B_PARTY));
    EXPECT_EQ(side().m_device[CSTA_ORIG_CALLED].uKeyOrUID.primeDn[0], '\0');
    EXPECT_EQ(side().m_device[CSTA_ACTIVE].uKeyOrUID.primeDn[0], '\0');
}

// A secondary line of the keyset on either call side: the side's party as
// the new destination shows its own display as the other side is shown it,
// never the other party's identity; a conference's DIVERTED keeps the
// display the party had.
TEST_F(CstaProgressEventsTest, DivertedForASecondaryLineShowsTheLinesParty)
{
    cUceRWCallContext context;
    UceRWcontext = &context;
    const char* identity[2] = {"5551001", "5552002"};
    for (const int32_t callSide : {0, 1})
    {
        sUceDisplayInfo display;
        display.init();
        display.m_number.m_numInfo.m_number.setDn(identity[callSide]);
        ASSERT_NE(context.setInternalDisplay(display, static_cast<uceModelID_t>(callSide)), 0);
    }
    const struct
    {
        int32_t callSide;
        int32_t state;
        bool forConference;
        const char* shown;
    } cases[] = {
        {0, CSTA_STATE_CONNECTED, false, identity[0]},
        {1, CSTA_STATE_HOLD, false, identity[1]},
        {1, CSTA_STATE_CONNECTED, true, "kept"},
        {0, CSTA_STATE_NULL, false, "kept"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("side " + std::to_string(c.callSide) + ", state " + std::to_string(c.state) +
                     (c.forConference ? ", conference" : ""));
        sCstaDeviceInfo& party = side().m_device[c.callSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY];
        party.m_display.init();
        party.m_display.m_numberPresent = 1;
        party.m_display.m_numInfo.m_number.setDn("kept");
        CstaSendDivertedForSecLine("2999", c.callSide, false, c.state, false, c.forConference, 1);
        EXPECT_EQ(std::string(side().m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn()), c.shown);
        CstaDropCallLocal(UceCurrCtxname);
    }
    context.freeContext();
    UceRWcontext = nullptr;
}

// Every event of a call whose SETUP brought a correlator call id carries it;
// the network called device is the stored one once, then the SETUP's
// dialled digits while the first leg is up.
TEST_F(CstaProgressEventsTest, SetupCorrelatorAndDialledDigits)
{
    cUceRWCallContext context;
    UceRWcontext = &context;
    void* raw = std::calloc(1, sizeof(cUceSetup));
    auto* setup = new (raw) cUceSetup();
    std::strcpy(setup->m_callIdText, "  corr-4711 ");
    setup->m_existingMsgParameters |= 0x14;
    setup->m_cdrDialledDigitsPresent = 1;
    std::strcpy(setup->m_cdrDialledDigits, "0049301234");
    ASSERT_EQ(context.setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(setup)), 0);
    svc_data->m_common.m_networkCalledDevice.setDn("5550100");
    auto texts = [](const cCstaEventBuilder& b) {
        char correlator[80] = {}, called[40] = {};
        b.currentElement()->getCorrelatorData(correlator, sizeof correlator);
        b.currentElement()->getNetworkCalledDevice(called, sizeof called);
        return std::string(correlator) + "/" + called;
    };
    for (const char* expected : {"corr-4711/5550100", "corr-4711/0049301234"})
    {
        cCstaEvtHeld held(1, 1);
        EXPECT_EQ(texts(held), expected);
        CstaDropCallLocal(UceCurrCtxname);
    }
    side().m_flags = CSTA_D1_RELEASED;
    {
        cCstaEvtHeld held(1, 1);
        EXPECT_EQ(texts(held), "corr-4711/");
    }
    CstaDropCallLocal(UceCurrCtxname);
    context.freeContext();
    UceRWcontext = nullptr;
}

// During a mobile-client static routing a DIVERTED tells the application not
// to deflect elsewhere: an offer routed to the user's desk is blocked only
// for an auto-pilot agent outside manual queueing, any other offer unless
// such an agent queues manually; a DELIVERED to a hunt agent's own desk
// blocks as well.
TEST_F(CstaProgressEventsTest, MobileClientDeflectBlocking)
{
    const std::string dir = vyttest::makeTempDirForProcess("cstablock_");
    DAL::dalSetDbPath(dir + "/node.db");
    ASSERT_EQ(SDAL::sdalSeedServiceData("3000", SVC_ONS_MOBILE_WIFI_SERVICE, "3999"), SDAL::SDAL_OK);
    constexpr uint64_t kAutopilot = CSTA_YRVO_AUTOPILOT_HUNT_AGT;
    constexpr uint64_t kManual = CSTA_QUEUE_MANUAL_MODE;
    struct sCase
    {
        int32_t target;  // 0 desk, 1 mobile client, 2 cell
        const char* newDest;
        uint64_t flags;
        bool block;
    } cases[] = {
        // Offered to the mobile client or the cell: not to the desk.
        {1, "3999", 0, true},
        {1, "3999", kAutopilot, true},
        {1, "3999", kAutopilot | kManual, false},
        {2, "0170111", 0, true},
        // The new destination is the desk number.
        {1, "3001", 0, false},
        {1, "3001", kAutopilot, true},
        {1, "3001", kAutopilot | kManual, false},
        {2, "3001", kAutopilot, true},
        {2, "3001", kAutopilot | kManual, false},
        // A desk offer: the remote address is the desk number.
        {0, "-", 0, false},
        {0, "-", kAutopilot, true},
    };
    std::strcpy(svc_data->m_common.m_yrvoOnsSubscriber, "3000");
    std::strcpy(svc_data->m_common.m_yrvoCellNumber, "0170111");
    std::strcpy(svc_data->m_common.m_yrvoDeskDn, "3001");
    side().m_remoteAddr.setDest("3001");
    EXPECT_FALSE(CstaBlockNonYrvoDeflect()) << "no static routing";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.newDest << " " << c.flags);
        side().m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
        side().m_flags = c.flags;
        svc_data->m_common.m_yrvoCurrentTarget = c.target;
        side().m_device[CSTA_NEW_DESTINATION].deviceID.setDn(c.newDest);
        EXPECT_EQ(CstaBlockNonYrvoDeflect(), c.block);
    }
    side().m_flags = CSTA_YRVO_PREFER_DESK_HUNT_AGT;
    side().m_device[CSTA_ACTIVE].deviceID.setDn(roleDn(CSTA_B_PARTY));
    EXPECT_TRUE(CstaBlockNonYrvoDeflectForHuntAgtDelivered());
    side().m_flags |= CSTA_QUEUE_MANUAL_MODE;
    EXPECT_FALSE(CstaBlockNonYrvoDeflectForHuntAgtDelivered());
    DAL::dalSetDbPath("");
}

// The deflect blocking as the events carry it: the B side's DIVERTED and a
// hunt agent's DELIVERED compare the roles' addresses, the URI of a role
// that holds only a URI (or a URI and no fully qualified number) and
// otherwise its number. An A-side DIVERTED never carries the bit.
TEST_F(CstaProgressEventsTest, DeflectBlockingComparesTheRolesAddresses)
{
    cUceRWCallContext context;
    UceRWcontext = &context;
    auto uriOnly = [](sCstaDeviceInfo& d, const char* uri) {
        d.init();
        d.infoAvailability = 1;
        d.m_display.sipUriInfoIncluded = 1;
        d.m_display.m_sipUri.setUri(uri);
    };
    std::strcpy(svc_data->m_common.m_yrvoDeskDn, "3001");
    struct sCase
    {
        const char* name;
        int32_t reportingSide;
        const char* dn;   // the new destination's number
        const char* uri;  // and its URI, nullptr: none
        const char* fqn;
        bool block;
    } diverted[] = {
        {"number of the desk", 1, "3001", nullptr, "", false},
        {"number of the desk, with a URI and no FQN: the URI", 1, "3001", "sip:3001@desk.example", "", true},
        {"number of the desk, with a URI and an FQN: the number", 1, "3001", "sip:3001@desk.example", "+493001",
         false},
        {"another number", 1, "3999", nullptr, "", true},
        {"A side", 0, "3999", nullptr, "", false},
    };
    for (const sCase& c : diverted)
    {
        SCOPED_TRACE(c.name);
        side().m_flags = 0;
        side().m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
        svc_data->m_common.m_yrvoCurrentTarget = 1;  // the mobile client
        sCstaDeviceInfo& dest = side().m_device[CSTA_NEW_DESTINATION];
        dest.init();
        dest.infoAvailability = 1;
        dest.deviceID.setDn(c.dn);
        std::strcpy(dest.FQN, c.fqn);
        if (c.uri)
        {
            dest.m_display.sipUriInfoIncluded = 1;
            dest.m_display.m_sipUri.setUri(c.uri);
        }
        cCstaEvtDiverted event(1, c.reportingSide);
        EXPECT_EQ((event.eventInfo() & CSTA_EVENT_INFO_BLOCK_NONYRVO_DEFLECT) != 0, c.block);
        CstaDropCallLocal(UceCurrCtxname);
    }

    // Only the first 16 characters of the desk number count.
    {
        std::memcpy(svc_data->m_common.m_yrvoDeskDn, "5550001234567890", 16);
        side().m_flags2 = CSTA2_YRVO_STATIC_ROUTING;
        sCstaDeviceInfo& dest = side().m_device[CSTA_NEW_DESTINATION];
        dest.init();
        dest.infoAvailability = 1;
        dest.deviceID.setDn("55500012345678901");
        cCstaEvtDiverted event(1, 1);
        EXPECT_EQ(event.eventInfo() & CSTA_EVENT_INFO_BLOCK_NONYRVO_DEFLECT, 0u) << "routed to the desk";
        CstaDropCallLocal(UceCurrCtxname);
    }

    // DELIVERED to a hunt agent preferred at its desk.
    struct sDelivered
    {
        const char* name;
        const char* active;  // URI-only devices
        const char* bParty;
        bool block;
    } delivered[] = {
        {"the agent's own device", "sip:agent@desk.example", "sip:agent@desk.example", true},
        {"another device", "sip:other@desk.example", "sip:agent@desk.example", false},
    };
    for (const sDelivered& c : delivered)
    {
        SCOPED_TRACE(c.name);
        side().m_flags = CSTA_YRVO_PREFER_DESK_HUNT_AGT;
        side().m_flags2 = 0;
        uriOnly(side().m_device[CSTA_ACTIVE], c.active);
        uriOnly(side().m_device[CSTA_B_PARTY], c.bParty);
        cCstaEvtDelivered event(1);
        EXPECT_EQ((event.eventInfo() & CSTA_EVENT_INFO_BLOCK_NONYRVO_DEFLECT) != 0, c.block);
        CstaDropCallLocal(UceCurrCtxname);
    }
    UceRWcontext = nullptr;
}

// NETWORKREACHED is reported once per side, only for an other party outside
// the switch, with the cause of how the call left; a directed pick-up
// counts the step as done without the event.
TEST_F(CstaProgressEventsTest, NetworkReachedOncePerSide)
{
    std::memcpy(side().m_associatedCallingDevice, "notKnown", 8);
    // The other party (A, seen from the B side) is local: nothing but the texts.
    EXPECT_FALSE(CstaSendNwReachedIfNeeded());
    EXPECT_EQ(side().m_associatedCallingDevice[0], '\0');
    EXPECT_EQ(side().m_flags & CSTA_NW_REACHED, 0u);

    side().m_device[CSTA_A_PARTY].m_isCstaUID = 1;
    side().m_device[CSTA_NETWORK_INTERFACE_DN].init();  // else the active role shows the network interface
    struct sCase
    {
        uint64_t flags;
        int32_t cause;
    } cases[] = {{CSTA_DEFLECT, 17}, {CSTA_MLHG_CALL, 28}, {0, 2}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.cause);
        side().m_flags = c.flags;
        side().m_currentCstaCause = 0;
        EXPECT_TRUE(CstaSendNwReachedIfNeeded());
        EXPECT_EQ(side().m_currentCstaCause, c.cause);
        EXPECT_EQ(std::string(side().m_device[CSTA_ACTIVE].deviceID.getDn()), roleDn(CSTA_A_PARTY));
        EXPECT_EQ(std::string(side().m_associatedCalledDevice, 8), "notKnown");
        EXPECT_TRUE(side().m_flags & CSTA_NW_REACHED);
        std::memcpy(side().m_associatedCalledDevice, "kept", 5);
        EXPECT_FALSE(CstaSendNwReachedIfNeeded()) << "once";
        EXPECT_STREQ(side().m_associatedCalledDevice, "kept");
        CstaDropCallLocal(UceCurrCtxname);
    }
    {
        // A call-back call is traced as one on its way out of the switch; the
        // cause stays that of the rules (here the plain cause 2).
        side().m_flags = CSTA_CALLBACK;
        side().m_currentCstaCause = 0;
        const cCstaTraceFile trace("cstanwreachedcallback");
        EXPECT_TRUE(CstaSendNwReachedIfNeeded());
        const std::string text = trace.since();
        EXPECT_NE(text.find("] The CallBack flag is SET, setting cause to CALLBACK"), std::string::npos) << text;
        EXPECT_EQ(side().m_currentCstaCause, 2);
        CstaDropCallLocal(UceCurrCtxname);
    }
    {
        // Without the flag the line is not written.
        side().m_flags = 0;
        const cCstaTraceFile trace("cstanwreachedplain");
        EXPECT_TRUE(CstaSendNwReachedIfNeeded());
        EXPECT_EQ(trace.since().find("The CallBack flag is SET"), std::string::npos);
        CstaDropCallLocal(UceCurrCtxname);
    }
    side().m_flags = CSTA_DIRECTEDPICKUPCALL;
    side().m_currentCstaCause = 0;
    side().m_device[CSTA_ACTIVE].deviceID.setDn("none");
    EXPECT_TRUE(CstaSendNwReachedIfNeeded());
    EXPECT_TRUE(side().m_flags & CSTA_NW_REACHED);
    EXPECT_EQ(side().m_currentCstaCause, 0) << "no event built";
    EXPECT_EQ(std::string(side().m_device[CSTA_ACTIVE].deviceID.getDn()), "none");
}
