// The builders of the clearing, transfer, conference and information events
// on a record of the test's own, with bundling off: the devices and
// elements each puts into its event, the one-shot flags it consumes and
// what its post-processing leaves in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CstaCallStore.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaPcData.h"
#include "CstaTestCallAccess.h"
#include "UceGlobals.h"

namespace
{
// Every test works on the same global record, which SetUp zeroes and fills again. Builders read
// the record through g_pCstaSvcCtx and g_pCstaSvcCommonCtx, so a test sets its fields first and
// constructs the builder afterwards.
class CstaEventBuildersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing comes first, because everything set below lies in this record and would be
        // wiped by a later memset. TransferredMarksAndMovesTheRemoteParty also calls SetUp by
        // hand, so it has to work on a used record.
        std::memset(static_cast<void*>(svc_data), 0, sizeof *svc_data);
        g_pCstaSvcCtx = &svc_data->m_side[0];
        g_pCstaSvcCommonCtx = &svc_data->m_common;
        svc_data->m_common.m_bundlingState = CSTA_BUNDLING_OFF;
        std::memset(&UceCurrCtxname, 0, sizeof UceCurrCtxname);
        UceCurrCtxname.contextName[0] = 0x5A;
        UceCurrCtxname.contextType = 55;
        // Each role holds a device named after it: "10<role>".
        for (int32_t r = 0; r < CSTA_LAST_DEVICE; ++r)
        {
            // Distinct numbers make a mixed-up role visible in a failure: role 0 holds "100" and
            // role 6 holds "106". dn() builds the same text for the expectations, so the two must
            // change together.
            sCstaDeviceInfo& d = g_pCstaSvcCtx->m_device[r];
            d.infoAvailability = 1;
            d.deviceID.setDn("10" + std::to_string(r));
        }
    }
    void TearDown() override
    {
        // Covers tests that end without their own drop or leave early through a failed ASSERT. It
        // also runs after NoSideBlockBuildsNothing has set g_pCstaSvcCtx to null, so the drop must
        // work without a side block.
        CstaDropCallLocal(UceCurrCtxname);
        g_pCstaSvcCtx = nullptr;
        g_pCstaSvcCommonCtx = nullptr;
    }
    static std::string dn(int32_t role) { return "10" + std::to_string(role); }
    // Takes the getter as a member pointer so that one helper serves all device elements. An
    // element that is absent gives "-", which cannot be mistaken for a dn() text because those
    // start with "10".
    static std::string device(const cCstaEventElement& ev, bool (cCstaEventElement::*get)(sCstaDeviceInfo&) const)
    {
        sCstaDeviceInfo d{};
        return (ev.*get)(d) ? std::string(d.getDnUri(false)) : "-";
    }
    // Returns -1 rather than v when the getter fails, since a getter may write its output even
    // then: getDeviceId sets it to 0. An element that really held -1 would look absent here.
    static int32_t number(const cCstaEventElement& ev, bool (cCstaEventElement::*get)(int32_t&) const)
    {
        int32_t v = -1;
        return (ev.*get)(v) ? v : -1;
    }
    // Dereferences the global on each call, so it must not be used once a test has set
    // g_pCstaSvcCtx to null.
    sCstaaPcSpecificData& side() { return *g_pCstaSvcCtx; }
};

TEST_F(CstaEventBuildersTest, EachEventNamesItsDevices)
{
    using E = cCstaEventElement;
    struct Check
    {
        bool (E::*get)(sCstaDeviceInfo&) const;
        int32_t role;  // -1: absent
    };
    // The builder is a temporary that lives until the whole run call ends, so its element stays
    // valid for all checks. A failed ASSERT_NE leaves only this lambda, and the remaining run
    // calls still execute.
    auto run = [&](const char* name, cCstaEventBuilder&& b, std::initializer_list<Check> checks) {
        SCOPED_TRACE(name);
        ASSERT_NE(b.currentElement(), nullptr);
        for (const Check& c : checks)
            EXPECT_EQ(device(*b.currentElement(), c.get), c.role < 0 ? "-" : dn(c.role));
        // All builders here work under the same UceCurrCtxname, so the call is dropped before the
        // next one is constructed.
        CstaDropCallLocal(UceCurrCtxname);
    };
    run("NetworkReached", cCstaEvtNetworkReached(1),
        {{&E::getCallingDevice, CSTA_CALLING}, {&E::getCalledDevice, CSTA_ORIG_CALLED},
         {&E::getLastRedirectingDevice, CSTA_LAST_REDIRECTING}});
    run("ConnectionCleared", cCstaEvtConnectionCleared(1, 0),
        {{&E::getReleasingDevice, CSTA_ACTIVE}, {&E::getCallingDevice, -1}});
    run("Queued", cCstaEvtQueued(1),
        {{&E::getQueueDevice, CSTA_ROUTING_DEVICE}, {&E::getCallingDevice, CSTA_CALLING},
         {&E::getCalledDevice, CSTA_ORIG_CALLED}, {&E::getLastRedirectingDevice, CSTA_LAST_REDIRECTING}});
    run("Transferred", cCstaEvtTransferred(1),
        {{&E::getTransferingDevice, CSTA_ACTIVE}, {&E::getTransferedDevice, CSTA_CALLING},
         {&E::getTransferedToDevice, CSTA_TRANSFERRED_TO}});
    run("Offered", cCstaEvtOffered(1),
        {{&E::getOfferedDevice, CSTA_ACTIVE}, {&E::getCallingDevice, CSTA_CALLING},
         {&E::getCalledDevice, CSTA_ORIG_CALLED}});
    // The second argument picks the reporting side, and the calling device is then the opposite
    // party: 0 names the B party, 1 in the next call names the A party.
    run("CallInformation reported by A", cCstaEvtCallInformation(1, 0),
        {{&E::getCallInfoActiveDevice, CSTA_ACTIVE}, {&E::getCallingDevice, CSTA_B_PARTY}});
    run("CallInformation reported by B", cCstaEvtCallInformation(1, 1),
        {{&E::getCallingDevice, CSTA_A_PARTY}});
    run("CallBack", cCstaEvtCallBack(1),
        {{&E::getOriginatingDevice, CSTA_ACTIVE}, {&E::getCallBackTargetDevice, CSTA_CALLBACK_TARGETDEVICE}});
    run("SCF for seamless handover", cCstaEvtServiceCompletionFailureForSeHo(1),
        {{&E::getPrimaryCallDevice, CSTA_TRANSFERRING_DEVICE}, {&E::getSecondaryCallDevice, CSTA_TRANSFERRED_TO}});
    run("BT ConnectionCleared", cCstaEvtBTConnectionCleared(1),
        {{&E::getReleasingDevice, CSTA_TRANSFERRING_DEVICE}});
}

// Side 0 loses its RECVA flag and keeps RECVB; sides 1 and 2 lose RECVB and keep RECVA. With the
// bridge appearance flag set, neither is cleared. Of the two causes tried, 14 sets event info bit
// 0x40 and 16 does not.
TEST_F(CstaEventBuildersTest, ConnectionClearedKeepsTheOneNumberBindingAndClearsItsLineFlag)
{
    struct Case
    {
        int32_t cause;
        int32_t activeSide;
        uint64_t bridgeCleared;  // CSTA2_BRIDGE_APPEARANCE_CLEARED set before
        uint64_t flagsLeft;
        // Expected state of bit 0x40 in eventInfo(), which is read before postProcessing and so is
        // settled by construction.
        bool keepBinding;
    } cases[] = {
        {14, 0, 0, CSTA2_SECLINE_ADDRCOMPL_RECVB, true},
        {16, 0, 0, CSTA2_SECLINE_ADDRCOMPL_RECVB, false},
        {16, 1, 0, CSTA2_SECLINE_ADDRCOMPL_RECVA, false},
        {16, 2, 0, CSTA2_SECLINE_ADDRCOMPL_RECVA, false},
        {16, 1, CSTA2_BRIDGE_APPEARANCE_CLEARED, CSTA2_SECLINE_ADDRCOMPL_RECVA | CSTA2_SECLINE_ADDRCOMPL_RECVB, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "cause " << c.cause << " active " << c.activeSide);
        side().m_currentCstaCause = c.cause;
        // Both line flags start set in each case, so whichever is missing afterwards was removed
        // by this builder.
        side().m_flags2 = CSTA2_SECLINE_ADDRCOMPL_RECVA | CSTA2_SECLINE_ADDRCOMPL_RECVB | c.bridgeCleared;
        cCstaEvtConnectionCleared b(c.activeSide, 0);
        ASSERT_NE(b.currentElement(), nullptr);
        EXPECT_EQ((b.eventInfo() & 0x40) != 0, c.keepBinding);
        b.postProcessing();
        // The mask leaves out the bridge flag, so the last case says nothing about whether that
        // flag itself survives.
        EXPECT_EQ(side().m_flags2 & (CSTA2_SECLINE_ADDRCOMPL_RECVA | CSTA2_SECLINE_ADDRCOMPL_RECVB), c.flagsLeft);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// A transfer that did not fail reports cause 3 although the record holds 22; with CSTA_CT_FAIL the
// 22 goes out unchanged and bit 0x40 is set. The reported call is the blocking one from the common
// block in both cases.
TEST_F(CstaEventBuildersTest, BlindTransferClearingReportsTheBlockedCall)
{
    svc_data->m_common.m_d1BlockingCallId.contextName[0] = 0xD1;
    svc_data->m_common.m_d1BlockingCallId.contextType = 55;
    for (bool failed : {false, true})
    {
        SCOPED_TRACE(failed);
        side().m_flags = failed ? CSTA_CT_FAIL : 0;
        side().m_currentCstaCause = 22;
        cCstaEvtBTConnectionCleared b(1);
        ASSERT_NE(b.currentElement(), nullptr);
        // Starts at a value neither case expects, so a getter that returned true without writing
        // would be noticed.
        int32_t cause = -1;
        ASSERT_TRUE(b.currentElement()->getCause(cause));
        EXPECT_EQ(cause, failed ? 22 : 3);
        EXPECT_EQ((b.eventInfo() & 0x40) != 0, failed);
        sReportedCallId id{};
        ASSERT_TRUE(b.currentElement()->getReportedCallId(id));
        EXPECT_EQ(id.m_callId[0], 0xD1);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

TEST_F(CstaEventBuildersTest, TransferredMarksAndMovesTheRemoteParty)
{
    // Names the role that post-processing overwrites: the B party starts as dn(CSTA_B_PARTY) and
    // ends with the transferred-to number.
    side().m_remoteParty = CSTA_B_PARTY;
    side().m_flags = CSTA_BLIND_TRANSFER_IN_PROGRESS;
    side().m_flags2 = CSTA2_SEAMLESS_HANDOVER | CSTA2_SECLINE_ADDRCOMPL_RECVA;
    // This makes the builder add the extended cause element, with value 0. In the loop further
    // down SetUp has zeroed the field, and the element is absent.
    svc_data->m_common.m_continuityCheckFailure = 1;
    {
        cCstaEvtTransferred b(1);
        ASSERT_NE(b.currentElement(), nullptr);
        // The blind transfer flag and the seamless handover flag are both set, and neither may
        // suppress the other's bit, so both bits are expected.
        EXPECT_EQ(b.eventInfo() & (0x2 | 0x400000), 0x2u | 0x400000u) << "ringing and seamless together";
        int32_t extended = -1;
        EXPECT_TRUE(b.currentElement()->getExtendedCauseCode(extended));
        EXPECT_EQ(extended, 0);
        // Checked before postProcessing, so it is the construction that resets the field from 1 to
        // 0.
        EXPECT_EQ(svc_data->m_common.m_continuityCheckFailure, 0) << "carried once";
        b.postProcessing();  // sent in the null state
    }
    EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn(), dn(CSTA_TRANSFERRED_TO));
    // Post-processing marks these two roles as empty, so later events on the record no longer find
    // a device there.
    EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_NETWORK_INTERFACE_DN].infoAvailability, 0);
    EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].infoAvailability, 0);
    EXPECT_EQ(side().m_flags2 & CSTA2_SECLINE_ADDRCOMPL_RECVA, 0u);
    CstaDropCallLocal(UceCurrCtxname);

    // A cancelled transfer (cause 79) leaves the remote party; cause 95 in
    // the null state keeps the line flags.
    for (int32_t cause : {79, 95})
    {
        SCOPED_TRACE(cause);
        // The framework runs SetUp only once per test. Without this call the B party would still
        // hold the transferred-to number from the part above, and the check for cause 79 would
        // fail.
        SetUp();
        side().m_remoteParty = CSTA_B_PARTY;
        side().m_currentCstaCause = cause;
        side().m_flags2 = CSTA2_SECLINE_ADDRCOMPL_RECVB;
        cCstaEvtTransferred b(1);
        EXPECT_FALSE(b.currentElement()->hasElement(CSTA_EV_EL_EXTENDED_CAUSE));
        b.postProcessing();
        // The two causes are mirror images: 79 keeps the B party's number but clears the line
        // flag, while 95 moves the number but keeps the flag. The last redirecting device is
        // emptied in both.
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn(),
                  cause == 79 ? dn(CSTA_B_PARTY) : dn(CSTA_TRANSFERRED_TO));
        EXPECT_EQ(g_pCstaSvcCtx->m_device[CSTA_LAST_REDIRECTING].infoAvailability, 0);
        EXPECT_EQ(side().m_flags2 & CSTA2_SECLINE_ADDRCOMPL_RECVB, cause == 95 ? CSTA2_SECLINE_ADDRCOMPL_RECVB : 0u);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

TEST_F(CstaEventBuildersTest, ConferenceVariantsActOnlyInAConference)
{
    sCommonContextId source{};
    source.contextName[0] = 0xC0;
    source.contextType = 55;
    std::strcpy(side().m_partnerUceName, "uce2");
    side().m_intrusionType = 2;
    for (bool conference : {false, true})
    {
        SCOPED_TRACE(conference);
        // Both keyset marks are set again on each pass, so the check after the block shows whether
        // this pass consumed them.
        side().m_flags = CSTA_SCC_KEYSET_LINE | CSTA_SCC_KEYSET_OPERATION | (conference ? CSTA_SCC_CONFERENCE : 0);
        {
            cCstaEvtConferencedForConf b(1, 0, source);
            ASSERT_NE(b.currentElement(), nullptr);
            // Outside a conference the builder still makes an event, but it falls back to the A
            // party as reporting device and leaves out the added party, the device id, both info
            // bits and the partner's alias.
            EXPECT_EQ(device(*b.currentElement(), &cCstaEventElement::getReportingDevice),
                      conference ? dn(CSTA_CONF_PARTICIPANT) : dn(CSTA_A_PARTY));
            EXPECT_EQ(device(*b.currentElement(), &cCstaEventElement::getAddedPartyDevice),
                      conference ? dn(CSTA_TRANSFERRED_TO) : "-");
            EXPECT_EQ(number(*b.currentElement(), &cCstaEventElement::getDeviceId), conference ? 2 : -1);
            EXPECT_EQ(b.eventInfo() & (0x80 | 0x1000), conference ? 0x1080u : 0u);
            EXPECT_EQ(std::string(b.currentElement()->m_sourceAliasName.aliasName) == "uce2", conference);
        }
        // No postProcessing was called, so the marks go away merely by building the event.
        EXPECT_EQ(side().m_flags & (CSTA_SCC_KEYSET_LINE | CSTA_SCC_KEYSET_OPERATION),
                  conference ? 0u : CSTA_SCC_KEYSET_LINE | CSTA_SCC_KEYSET_OPERATION)
            << "keyset marks consumed only in a conference";
        CstaDropCallLocal(UceCurrCtxname);
    }
    {
        // The roles differ from the conference variant: there the transferred-to device is the
        // added party, here it is the connection device and the active device is added.
        cCstaEvtConferencedForBridge b(1, 0, source);
        EXPECT_EQ(device(*b.currentElement(), &cCstaEventElement::getConnectionDevice), dn(CSTA_TRANSFERRED_TO));
        EXPECT_EQ(device(*b.currentElement(), &cCstaEventElement::getAddedPartyDevice), dn(CSTA_ACTIVE));
        CstaDropCallLocal(UceCurrCtxname);
    }
    // Silent monitoring: the conferenced device follows the intrusion type.
    side().m_localParty = CSTA_A_PARTY;
    // With A as local and B as remote party, type 1 gives the remote party, 2 the local party, 3
    // the new destination, and 4 no conferenced device. The added party is the monitoring device
    // in all four cases.
    side().m_remoteParty = CSTA_B_PARTY;
    struct Silm
    {
        int32_t intrusion;
        std::string conferenced;
    } silm[] = {{1, dn(CSTA_B_PARTY)}, {2, dn(CSTA_A_PARTY)}, {3, dn(CSTA_NEW_DESTINATION)}, {4, "-"}};
    for (const Silm& c : silm)
    {
        side().m_intrusionType = c.intrusion;
        cCstaEvtConferencedForSilm b(1);
        EXPECT_EQ(device(*b.currentElement(), &cCstaEventElement::getConferencedDevice), c.conferenced) << c.intrusion;
        EXPECT_EQ(device(*b.currentElement(), &cCstaEventElement::getAddedPartyDevice), dn(CSTA_MONITORING_DEVICE));
        CstaDropCallLocal(UceCurrCtxname);
    }
    // CALLINFORMATION FOR CONF reports the participant whatever the flag holds.
    side().m_flags = 0;
    // With the same cleared conference flag, cCstaEvtConferencedForConf would report the A party
    // instead.
    cCstaEvtCallInformationForConf info(1, 0, source);
    EXPECT_EQ(device(*info.currentElement(), &cCstaEventElement::getReportingDevice), dn(CSTA_CONF_PARTICIPANT));
}

TEST_F(CstaEventBuildersTest, InformationRequestsAreConsumedOnce)
{
    side().m_flags2 = CSTA2_CALLINFO_FLOW_DIRECTION | CSTA2_CALLINFO_PENDING;
    {
        // Building the event uses up the request flags; postProcessing is not needed for it.
        cCstaEvtCallInformation first(1, 0);
        EXPECT_EQ(number(*first.currentElement(), &cCstaEventElement::getFlowDirection), 3);
        EXPECT_EQ(first.eventInfo2() & 0x10, 0x10u);
        CstaDropCallLocal(UceCurrCtxname);
    }
    // Built on the same record with no flag set again, so neither the flow direction nor bit 0x10
    // may reappear.
    cCstaEvtCallInformation second(1, 0);
    EXPECT_EQ(number(*second.currentElement(), &cCstaEventElement::getFlowDirection), -1);
    EXPECT_EQ(second.eventInfo2() & 0x10, 0u);
}

// Codes 0 and 2 carry the location data, code 1 only the database text and the response time, code
// 3 the database text and the configured time-out. An unknown code such as 7 carries none of the
// elements checked here.
TEST_F(CstaEventBuildersTest, LocationDataByReturnCode)
{
    struct Case
    {
        int32_t code;
        // Expected low four bits of eventInfo2(). They do not follow the code by shifting: code 2
        // gives 0x8 and code 3 gives 0x4.
        uint32_t info2;
        bool location;  // key, trunk and raw data
        bool timeout;   // the time is the configured time-out
    } cases[] = {{0, 0x1, true, false}, {1, 0x2, false, false}, {2, 0x8, true, false}, {3, 0x4, false, true},
                 {7, 0, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        sCstaAliData ali{};
        ali.m_returnCode = c.code;
        std::strcpy(ali.m_dbInfo, "db");
        ali.m_dbInfoNumber = 7;
        ali.m_time = 1500;
        std::memset(ali.m_aliKey, 'k', sizeof ali.m_aliKey);  // not ended: cut at the field
        std::strcpy(ali.m_trunk, "trk");
        std::strcpy(ali.m_rawData, "raw");
        cCstaEvtCallInformationForALI b(1, &ali);
        const cCstaEventElement& ev = *b.currentElement();
        EXPECT_EQ(b.eventInfo2() & 0xF, c.info2);
        char text[200] = {};
        EXPECT_EQ(ev.getAliDBInfo(text, sizeof text), c.code <= 3);
        if (c.code <= 3)
        {
            // The builder joins name and number with a colon: "db" and 7 become "db:7".
            EXPECT_STREQ(text, "db:7");
        }
        EXPECT_EQ(ev.getAliKey(text, sizeof text), c.location);
        if (c.location)
        {
            // The key has no terminator, so the text must be exactly as long as the field. A copy
            // that looked for a terminator would read past it.
            EXPECT_EQ(std::string(text), std::string(sizeof ali.m_aliKey, 'k'));
        }
        EXPECT_EQ(ev.hasElement(CSTA_EV_EL_ALI_RAW_DATA), c.location);
        EXPECT_EQ(ev.hasElement(CSTA_EV_EL_ALI_CONFIGURED_TIMEOUT), c.timeout);
        // The time goes out under one of two elements, never both: response time for codes 0 to 2,
        // configured time-out for code 3. Only presence is checked, not the 1500.
        EXPECT_EQ(ev.hasElement(CSTA_EV_EL_ALI_RESPONSE_TIME), c.code <= 2);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// The text is cut at the smallest of the played index, the number of digits and 32. Index 3 of
// "12345" gives "123", index 9 gives all five, and 33 digits with index 40 give the first 32.
TEST_F(CstaEventBuildersTest, GeneratedDigitsUpToThePlayedOne)
{
    struct Case
    {
        const char* digits;
        int32_t played;
        std::string expect;
    } cases[] = {{"12345", 0, ""}, {"12345", 3, "123"}, {"12345", 9, "12345"},
                 {"123456789012345678901234567890123", 40, "12345678901234567890123456789012"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.played);
        std::memset(side().m_genDigitSeq, 0, sizeof side().m_genDigitSeq);
        // Copies without the terminator; the zeroes written just before end the shorter sequences.
        std::memcpy(side().m_genDigitSeq, c.digits, std::strlen(c.digits));
        side().m_genDigitPlayedIndex = c.played;
        cCstaEvtDigitsGenerated b(1);
        char text[64] = {};
        // The element is present even for index 0, where its text is empty, so a reader must not
        // take presence to mean that digits were played.
        ASSERT_TRUE(b.currentElement()->getGenDigitSeq(text, sizeof text));
        EXPECT_EQ(text, c.expect);
        CstaDropCallLocal(UceCurrCtxname);
    }
}

// Without a side block the constructors must return normally and leave currentElement() null, and
// sending such a builder reports false. Callers can therefore test the element instead of checking
// the global first.
TEST_F(CstaEventBuildersTest, NoSideBlockBuildsNothing)
{
    g_pCstaSvcCtx = nullptr;
    const sCommonContextId source{};
    cCstaEvtConnectionClearedForConf cleared(1, 0, source);
    EXPECT_EQ(cleared.currentElement(), nullptr);
    cCstaEvtTransferred transferred(1);
    EXPECT_EQ(transferred.currentElement(), nullptr);
    EXPECT_FALSE(transferred.sendCstaEventMsg(CSTA_STATE_NULL));
    cCstaEvtServiceCompletionFailureForSeHo failure(1);
    EXPECT_EQ(failure.currentElement(), nullptr);
}

TEST_F(CstaEventBuildersTest, CallManagementDataReachesEveryEvent)
{
    cCstaTestCallAccess access;
    svcUtility::installCallAccess(&access);
    {
        // Call access is installed but holds neither value yet, so both elements must be absent
        // rather than present and empty.
        cCstaEvtCallInformation plain(1, 0);
        EXPECT_FALSE(plain.currentElement()->hasElement(CSTA_EV_EL_CORRELATOR_CALL_ID));
        EXPECT_FALSE(plain.currentElement()->hasElement(CSTA_EV_EL_CRS_DEVICE));
        CstaDropCallLocal(UceCurrCtxname);
    }
    sCommonContextId correlator{};
    correlator.contextName[0] = 0xC7;
    correlator.contextType = 55;
    access.m_services.setCmsCorrelator(correlator);
    sCrsDeviceInfo crs{};
    crs.m_dn.setDn("5550000");
    std::strcpy(crs.m_fqn, "4930500");
    access.m_services.setCmsCrsRoutingDevice(crs);
    // Uses another event type than the plain case above, as the data is not tied to one builder.
    cCstaEvtQueued queued(1);
    sReportedCallId id{};
    ASSERT_TRUE(queued.currentElement()->getCorrelatorCallId(id));
    EXPECT_EQ(id.m_callId[0], 0xC7);
    sCrsDeviceInfo read{};
    ASSERT_TRUE(queued.currentElement()->getCRSDevice(read));
    EXPECT_EQ(read.m_dn.getDn(), "5550000");
    EXPECT_STREQ(read.m_fqn, "4930500");
    // The access object is local to this test, so it is uninstalled before it goes out of scope.
    svcUtility::installCallAccess(nullptr);
}
}  // namespace

namespace
{
TEST_F(CstaEventBuildersTest, TraceTextsOfTheRoles)
{
    sCstaDeviceInfo& active = g_pCstaSvcCtx->m_device[CSTA_ACTIVE];
    active.m_display.m_numberPresent = 1;
    active.m_display.m_numInfo.m_number.setDn("5551");
    active.m_display.m_namePresent = 1;
    std::strcpy(active.m_display.m_nameInfo.m_name, "Desk");
    std::strcpy(active.FQN, "4930");
    std::strcpy(active.uKeyOrUID.primeDn, "4931");
    EXPECT_EQ(CstaDeviceInfoRoleText(CSTA_ACTIVE),
              "CSTA_ACTIVE: deviceID=106, FQN=4930, displayNumber=5551, displayName=Desk, primeDn=4931");
    // An outside device with an empty unique id shows neither.
    active.m_isCstaUID = 1;
    // With the unique id flag set and this member cleared, only the primeDn part disappears from
    // the text; the other parts stay as they were.
    std::memset(&active.uKeyOrUID, 0, sizeof active.uKeyOrUID);
    EXPECT_EQ(CstaDeviceInfoRoleText(CSTA_ACTIVE),
              "CSTA_ACTIVE: deviceID=106, FQN=4930, displayNumber=5551, displayName=Desk");
    // init() makes the role count as empty: asked for alone it prints "false", and the table below
    // skips it.
    g_pCstaSvcCtx->m_device[CSTA_CALLING].init();
    EXPECT_EQ(CstaDeviceInfoRoleText(CSTA_CALLING), "CSTA_CALLING: infoAvailability = false");
    // The whole table leaves the empty roles out and adds the dialled devices.
    svc_data->m_common.m_ondA_orig_dialable.setE164Address("7777");
    const std::string all = CstaAllDeviceInfoRolesText(0x1f);
    // rfind with position 0 tests for a prefix, so this fixes the heading, the sequence number in
    // hex and the A party as the first role listed.
    EXPECT_EQ(all.rfind("Device Info List:\nseqNum=0x1f\nCSTA_A_PARTY: deviceID=100", 0), 0u) << all;
    EXPECT_EQ(all.find("CSTA_CALLING"), std::string::npos);
    EXPECT_NE(all.find("m_ondA_orig_dialable=7777\n"), std::string::npos);
    // The B side was never given a dialled number, so its line is left out instead of printed
    // empty.
    EXPECT_EQ(all.find("m_ondB_orig_dialable"), std::string::npos);
}

TEST_F(CstaEventBuildersTest, EventInfoBitsAccumulate)
{
    cCstaEvtCallInformation b(1, 0);
    // Construction may already have set bits, so the expectation builds on them. 0x4 followed by
    // 0x1 must give 0x5 on top; a setter that replaced the value would lose the 0x4.
    const uint32_t before = b.eventInfo();
    b.setEventInfo(0x4);
    b.setEventInfo(0x1);
    EXPECT_EQ(b.eventInfo(), before | 0x5u);
    // A device id of another field type reads as none.
    b.currentElement()->setLongField(CSTA_EV_EL_DEVICE_ID, 3, CSTA_FIELD_BOOL);
    int32_t id = -1;
    EXPECT_FALSE(b.currentElement()->getDeviceId(id));
    // The output changes from -1 to 0 although the call failed, so callers have to look at the
    // return value and cannot rely on their own preset.
    EXPECT_EQ(id, 0);
}
}  // namespace
