// PROGRESS, ADDRCOMPL, FACILITY and SETUPACK built from SIP: alert types,
// the forced 180, Reason causes, the no-SDP indication and the items each
// carries.
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "cSdpNegotiator.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "sipBaseCallpAppl.h"
#include "TtudMessages.h"
#include "sipContextInfo.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDLPInterface.h"
#include "sipDialogBase.h"
#include "sipNNIAppl.h"
#include "sipUceMsg.h"
#include "sipPrecedenceSettings.h"
#include "uceTestMsg.h"
#include "Lnqtm.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipTrace.h"
#include "qsigTestFacade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The number depends on the message id alone: the INVITE, the re-INVITE and the 200 OK share 6,
// UPDATE has 8, and the provisional responses take 1 to 4. BYE gets 4 as well, the number of a
// session progress, so a 4 does not by itself tell that a 183 came in.
TEST(UceAlertTypeTest, BySipMessage)
{
    struct
    {
        eSipMsgId id;
        int alert;
    } const cases[] = {
        {SIP_MSG_INVITE, 6}, {SIP_MSG_REINVITE, 6}, {SIP_MSG_200OK, 6},           {SIP_MSG_UPDATE, 8},
        {SIP_MSG_RINGING, 1}, {SIP_MSG_FORWARDED, 2}, {SIP_MSG_QUEUED, 3}, {SIP_MSG_SESSIONPROGRESS, 4},
        {SIP_MSG_BYE, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getUceAlertType(c.id), c.alert) << c.id;
}

// The same 180 is built twice, once with a Reason header and once without. With cause 17 the event
// type turns from 1 into 7 and the cause travels with its parameter bit; without the header
// neither may appear, which shows that the failure alert comes from the Reason and not from the
// 180.
TEST(UceProgressTest, ReasonCauseMakesAFailureAlert)
{
    cSipContext ctx;
    auto ringing = uceResponse(180, "Ringing", "Reason: Q.850;cause=17\r\n");
    auto progress = std::make_unique<cUceProgress>();
    ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_RINGING, "X-A: 1\r\n", ringing.get(), true), 0);
    EXPECT_EQ(progress->m_eventType, 7);
    EXPECT_EQ(progress->m_causeValue, 17);
    EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_CAUSE_VALUE));
    EXPECT_EQ(progress->m_smType, 1);
    // Without SDP the message says so in its tunnelled data.
    uint8_t noSdp = 0;
    // The flag starts at 0 and is expected to be 1, so a read that leaves the destination alone
    // cannot pass. len is given as the room in the destination: one byte here, the size of an
    // int32_t for the integer items read in later tests.
    uint16_t len = 1;
    ASSERT_EQ(progress->m_pduInfo.readData(&noSdp, len, cUcePduInfo::eTLV_Sip_NoChange_Sdp), PDU_OK);
    EXPECT_EQ(noSdp, 1);
    std::string text;
    // The header lines handed in as the third argument must come back byte for byte, closing CRLF
    // included, because the item is a tunnel for text and not a parsed form of it.
    ASSERT_EQ(progress->m_pduInfo.readData(text, cUcePduInfo::PDU_HEADER_TRANSPARENCY), PDU_OK);
    EXPECT_EQ(text, "X-A: 1\r\n");

    auto plain = uceResponse(180, "Ringing", "");
    // A new message object is used, so that no cause or parameter bit left by the first build can
    // show up in the checks below.
    auto second = std::make_unique<cUceProgress>();
    ctx.sipFormUCEprgMsg(*second, SIP_MSG_RINGING, "", plain.get(), true);
    EXPECT_EQ(second->m_eventType, 1);
    EXPECT_FALSE(hasParam(*second, UCE_MSGPARAM_CAUSE_VALUE));
    EXPECT_EQ(second->m_ccAllowed, 0);  // the far end lists no CCNR
}

// One 183 without SDP is formed twice, with the endpoint attribute off and on. Off, it stays a
// progress (event type 4, called party status 0); on, it is reported as ringing (type 1, status
// 1). The backward call indicators and the context index must go along in both runs, so the
// attribute may change only how the alert is named.
TEST(UceAddrComplTest, ForcedRingingFor183WithoutSdp)
{
    cSipContext ctx;
    // An index other than 0 is set so that the value read back from the tunnelled data can be told
    // from an integer that was never written.
    ctx.setIndex(12);
    auto progress183 = uceResponse(183, "Session Progress", "");
    for (const bool force : {false, true})
    {
        ctx.m_bits.m_xlaEpAttr2Send180For183 = force ? 1 : 0;
        auto acm = std::make_unique<cUceAddrCompl>();
        // The event data brings the builder its input and its output: the parsed SIP message is
        // the second argument, the engine message to fill the fourth, passed as a base pointer.
        // The unique_ptr still owns the message, so it has to outlive the forming call; the checks
        // then read the typed object directly.
        cEventData data(nullptr, progress183.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
        EXPECT_EQ(acm->m_eventType, force ? 1 : 4);
        EXPECT_EQ(acm->m_calledPartyStatus, force ? 1 : 0);
        EXPECT_TRUE(hasParam(*acm, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS));
        int32_t index = 0;
        uint16_t len = sizeof index;
        ASSERT_EQ(acm->m_pduInfo.readData(&index, len, cUcePduInfo::PDU_CONTEXT_INDEX), PDU_OK);
        EXPECT_EQ(index, 12);
    }
    // Without a SIP message there is nothing to build from and the forming is refused with 1. A
    // missing or failing application, by contrast, does not stop an ADDRCOMPL, as the next two
    // tests show.
    auto acm = std::make_unique<cUceAddrCompl>();
    cEventData none(nullptr, nullptr, nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
    EXPECT_EQ(ctx.sipFormUCEAddrComplMsg(none), 1);
}

namespace
{
// An application that adds a mark of its own to ADDRCOMPL and PROGRESS.
class cProvisionalAppl : public cSipBaseCallpAppl
{
public:
    // The mark is written before m_result is returned, so it is there even when the application
    // reports a failure. 9 is neither the 0 nor the 1 that the forming itself gives this field in
    // the test above, so finding it proves that the application wrote last.
    int buildUceAddressCompleteMsg(cUceAddrCompl& msg, cSip*) override
    {
        msg.m_calledPartyStatus = 9;
        return m_result;
    }
    // Returns 0 whatever m_result holds: only the ADDRCOMPL part of this application can be made
    // to fail. 99 differs from the causes used in the PROGRESS tests, so it can be traced to this
    // method.
    int buildUceProgressMsg(cUceProgress& msg, cSip*) override
    {
        msg.m_causeValue = 99;
        return 0;
    }
    // The result of the ADDRCOMPL part: 0 for success, anything else for a failure.
    int m_result = 0;
};
}  // namespace

// The call's application adds its part last; a failing part is only traced.
TEST(UceAddrComplTest, ApplicationAddsItsPart)
{
    for (int result : {0, 1})
    {
        cSipContext ctx;
        cProvisionalAppl appl;
        appl.m_result = result;
        ctx.setSipAppl(&appl);
        auto ringing = uceResponse(180, "Ringing", "");
        auto acm = std::make_unique<cUceAddrCompl>();
        cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        // Both results of the application must lead to the same return value 0. This is where
        // ADDRCOMPL and ANSWER part ways: sipFormUceAnsMsg passes a refusal by the application on
        // to its caller as a failure.
        EXPECT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0) << result;
        EXPECT_EQ(acm->m_calledPartyStatus, 9) << result;
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_RINGING, "", ringing.get(), true), 0);
        EXPECT_EQ(progress->m_causeValue, 99);
        // appl is declared after ctx and is therefore destroyed first. Taking it out of the
        // context here keeps the context's destructor from meeting a pointer to a dead object; the
        // tests further down do the same with their applications and dialogs.
        ctx.setSipAppl(nullptr);
    }
}

// An ADDRCOMPL formed for a call that has lost its application still goes
// (the caller sends it), without the application's fields; the fault is
// written with the errors, so a trace of errors alone shows it.
TEST(UceAddrComplTest, AMissingApplicationIsTracedAsAnError)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uce-acm-noappl-").c_str(), 1);
    // The reopening has to follow the change of VYT_LOG_DIR, so that the trace is written in this
    // test's own temporary directory and the search at the end finds no lines of other tests.
    OpRttReopen();
    // Only the error class is switched on. A fault traced at any lower class would leave the file
    // without the line, and the last check would fail.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cSipContext ctx;
    // The test rests on a new context having no application. If that ever changes, it stops here
    // instead of failing later with a puzzling trace check.
    ASSERT_EQ(ctx.getSipAppl(), nullptr);
    auto ringing = uceResponse(180, "Ringing", "");
    auto acm = std::make_unique<cUceAddrCompl>();
    cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
    EXPECT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
    // The mask belongs to the whole process, so it is put back to 0 right after the forming and
    // before the checks; later tests then start without error tracing.
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(acm->m_eventType, 1);
    // The text is compared character for character, its spelling included. Whoever edits the trace
    // line in the builder has to edit this string with it.
    EXPECT_NE(vyttest::readFile(OpRttTraceFilePath()).find("] can't get the application pionter!"), std::string::npos);
}

// The item must be present for 0 as well as for 1, since a missing item and a "not supported" are
// different things to a reader. value starts at -1 for that reason: a 0 can then come only from
// the item. The FACILITY is formed here without a SIP message and without an application, and must
// still succeed.
TEST(UceFacilityTest, CarriesUpdateSupport)
{
    cSipContext ctx;
    for (const uint8_t allowed : {uint8_t{0}, uint8_t{1}})
    {
        ctx.m_updateSupported.updateAllowedThisSide = allowed;
        auto facility = std::make_unique<cUceFacility>();
        EXPECT_EQ(ctx.sipFormUceFacilityMsg(*facility, "", nullptr, nullptr, 0), 0);
        int32_t value = -1;
        uint16_t len = sizeof value;
        ASSERT_EQ(facility->m_pduInfo.readData(&value, len, cUcePduInfo::PDU_UPDATE_SUPPORTED), PDU_OK);
        EXPECT_EQ(value, allowed);
    }
}

// The parameter words are compared as a whole and not bit by bit, so a SETUPACK that announces
// anything besides its one parameter fails the test. The tunnelled data has to stay empty too,
// although the context could offer its index, as it does for ADDRCOMPL and ANSWER.
TEST(UceSetupAckTest, OnlySignallingManager)
{
    cSipContext ctx;
    auto ack = std::make_unique<cUceSetupAck>();
    ctx.sipFormSetupAck(*ack);
    EXPECT_EQ(ack->m_existingMsgParameters, 1u);
    EXPECT_EQ(ack->m_existingMsgParametersExt, 0u);
    EXPECT_EQ(ack->m_smType, 1);
    EXPECT_EQ(ack->m_pduLength, 0u);
}

namespace
{
// An ANSWER cannot be formed without an application, so the tests below need one. This one touches
// no field of the message, which means that what the checks find was put there by the context's
// own forming. Setting m_result to something other than 0 makes it refuse.
class cAnswerAppl : public cSipBaseCallpAppl
{
public:
    int buildUceAnswerMsg(cUceAnswer&, cSip*) override { return m_result; }
    int m_result = 0;
};

// Reads one integer item of the tunnelled data. -1 stands for an item that is absent or cannot be
// read, so the helper suits only items that never hold -1 themselves, such as the context index
// and the recording flag.
int32_t intItem(const cUceAnswer& ans, uint16_t type)
{
    int32_t value = -1;
    uint16_t len = sizeof value;
    if (ans.m_pduInfo.readData(&value, len, type) != PDU_OK)
        return -1;
    return value;
}
}  // namespace

// The connected party is taken from the Contact of the 200 OK. A port written there wins (5070);
// without one the transport decides, giving 5061 for transport=tls and 5060 otherwise. A host name
// that cannot be mapped to an address is kept as text and does not make the forming fail.
TEST(UceAnswerTest, ConnectedPartyAndTheCallsIdentity)
{
    struct
    {
        const char* name;
        std::string contact;
        const char* host;
        int port;
    } const cases[] = {
        {"IP host, TLS default port", "<sip:bob@10.0.0.2;transport=tls>", "10.0.0.2", 5061},
        {"IP host and port", "<sip:bob@10.0.0.2:5070>", "10.0.0.2", 5070},
        {"name unknown to the name map", "<sip:bob@pbx.example.net>", "pbx.example.net", 5060},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        ctx.setIndex(31);
        ctx.setEpId(405);
        auto ok = uceResponse(200, "OK", "Contact: " + c.contact + "\r\n");
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
        EXPECT_TRUE(hasParam(*ans, UCE_MSGPARAM_CONNECTED_PARTY_SUBADDRESS)) << c.name;
        EXPECT_EQ(ans->m_connectedPartySubaddress.m_host.getHostAddressText(), c.host) << c.name;
        EXPECT_EQ(ans->m_connectedPartySubaddress.m_port, c.port) << c.name;
        // Without a representative endpoint the call's own endpoint answers.
        EXPECT_EQ(ans->m_associatedEpid, 405) << c.name;
        EXPECT_EQ(intItem(*ans, cUcePduInfo::PDU_CONTEXT_INDEX), 31) << c.name;
        // -1 from the helper means that the item is absent: a call that needs no recording session
        // says nothing about it, rather than sending a 0.
        EXPECT_EQ(intItem(*ans, cUcePduInfo::PDU_RECORDING_SESSION), -1) << c.name;
        EXPECT_EQ(ans->m_smType, 1) << c.name;
        ctx.setSipAppl(nullptr);
    }
}

// The ANSWER of a conference focus on a SIP appliance carries the focus's
// contact user whole, up to 128 characters (a longer one is cut there), and
// the far leg's reader of the alternative contact reads it so.
TEST(UceAnswerTest, FocusContactUserReachesTheReaderWhole)
{
    struct
    {
        const char* name;
        std::size_t length;
        std::size_t kept;
    } const cases[] = {
        {"short user", 5, 5}, {"127 characters", 127, 127}, {"128 characters", 128, 128}, {"130 characters", 130, 128},
    };
    // The appliance switch sits in the process-wide control object and not in the context. It is
    // on for the whole loop and must be put back to false after it, or the tests that run later
    // would form their ANSWERs as an appliance.
    sipCmnControl.setAsSipAppliance(true);
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        std::string user;
        // The repeating alphabet makes each position recognizable, so a dropped or shifted
        // character shows up, which a run of one letter would hide. For the 130-character user the
        // kept part ends at position 127, and 127 % 26 is 23, so its last letter is an 'x'.
        for (std::size_t i = 0; i < c.length; ++i)
            user += static_cast<char>('a' + i % 26);
        auto ok = uceResponse(200, "OK", "Contact: <sip:" + user + "@10.0.0.9>;isfocus\r\n");
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
        sSipAltContact alt;
        // The ANSWER is read back through the function the far leg uses and not through its raw
        // items. Writer and reader are thus checked as a pair: if the two cut at different
        // lengths, the 128-character row fails.
        ASSERT_TRUE(sipReadAltContact(reinterpret_cast<const cUceBaseMsg*>(ans.get()), {}, alt)) << c.name;
        EXPECT_TRUE(alt.focus) << c.name;
        EXPECT_EQ(alt.uri, user.substr(0, c.kept)) << c.name;
        ctx.setSipAppl(nullptr);
    }
    sipCmnControl.setAsSipAppliance(false);
}

TEST(UceAnswerTest, RecordingRepresentativeAndFailures)
{
    cSipContext ctx;
    cAnswerAppl appl;
    ctx.setSipAppl(&appl);
    ctx.setEpId(405);
    // A representative endpoint takes precedence over the call's own: 77 is expected below
    // although the endpoint id is 405. ConnectedPartyAndTheCallsIdentity covers the fallback,
    // where no representative is set.
    ctx.m_rmRepresentativeEpId = 77;
    ctx.m_recordingSessionNeeded = 1;
    ctx.m_bits.m_noLongCallAudit = 1;
    auto ok = uceResponse(200, "OK", "Contact: <sip:bob@10.0.0.2>\r\n");
    auto ans = std::make_unique<cUceAnswer>();
    cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
    ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0);
    EXPECT_EQ(ans->m_associatedEpid, 77);
    EXPECT_EQ(intItem(*ans, cUcePduInfo::PDU_RECORDING_SESSION), 1);
    EXPECT_TRUE(hasParam(*ans, UCE_MSGPARAM_NO_LONG_CALL_AUDIT));

    // The application refuses, or there is none, or no parsed message.
    appl.m_result = 1;
    // This one message serves the three failing calls that follow. Only their return value is
    // checked, so what a failed forming leaves in the message is of no interest here.
    auto second = std::make_unique<cUceAnswer>();
    cEventData refused(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(second.get()));
    EXPECT_EQ(ctx.sipFormUceAnsMsg(refused), 1);
    ctx.setSipAppl(nullptr);
    // The same event data is used again, now with the application gone. ANSWER reports 1 in this
    // case, where ADDRCOMPL traces the fault and returns 0; a caller cannot treat the two builders
    // alike.
    EXPECT_EQ(ctx.sipFormUceAnsMsg(refused), 1);
    cEventData empty(nullptr, nullptr, nullptr, reinterpret_cast<cUceBaseMsg*>(second.get()));
    EXPECT_EQ(ctx.sipFormUceAnsMsg(empty), 1);
}

// The identifier is the eplid parameter of the Contact. Eight characters are kept, so "0123456789"
// arrives as "01234567". The presence bit must follow the header: set for a short or a cut
// identifier, clear when the parameter is missing.
TEST(UceAnswerTest, AnsweringEndpointIdentifierFromTheContact)
{
    struct
    {
        const char* name;
        const char* contact;
        const char* epid;  // null: not present
    } const cases[] = {
        {"short identifier", "<sip:bob@10.0.0.2;eplid=ep7;elid=e1>", "ep7"},
        {"cut to eight characters", "<sip:bob@10.0.0.2;eplid=0123456789;elid=e1>", "01234567"},
        {"no identifier", "<sip:bob@10.0.0.2>", nullptr},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        auto ok = uceResponse(200, "OK", std::string("Contact: ") + c.contact + "\r\n");
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
        EXPECT_EQ(hasParam(*ans, UCE_MSGPARAM_EXT3_EPID_PRESENT), c.epid != nullptr) << c.name;
        const char* got = ans->getEpidFromContactHdr();
        // EXPECT_STREQ accepts null pointers: two nulls are equal, while null and an empty string
        // are not. The third row therefore asks for no identifier at all, and an empty one would
        // fail it.
        EXPECT_STREQ(got != nullptr ? got : nullptr, c.epid) << c.name;
        ctx.setSipAppl(nullptr);
    }
}

// A GRUU that passes validation does two things to the ANSWER: its text is copied with its
// presence bit, and the service request is filled with start flag 1 and service id 219. A rejected
// or missing GRUU must leave text, flag and id empty or zero together, because a service started
// without a GRUU would have nothing to work on.
TEST(UceAnswerTest, ContactGruuAsksForTheGruuService)
{
    struct
    {
        const char* name;
        const char* contact;
        bool taken;
    } const cases[] = {
        {"valid GRUU", "<sip:bob@10.0.0.2;gr=urn:uuid:f81d4fae-7dec-11d0-a7>", true},
        {"GRUU that fails validation", "<sip:bob@10.0.0.2;gr=short>", false},
        {"no GRUU", "<sip:bob@10.0.0.2>", false},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        auto ok = uceResponse(200, "OK", std::string("Contact: ") + c.contact + "\r\n");
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        // A GRUU the engine cannot take is left out; the ANSWER goes all the same.
        ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
        EXPECT_EQ(hasParam(*ans, UCE_MSGPARAM_EXT3_GRUU), c.taken) << c.name;
        EXPECT_STREQ(ans->m_ng911Gruu.m_gruu, c.taken ? "urn:uuid:f81d4fae-7dec-11d0-a7" : "") << c.name;
        EXPECT_EQ(ans->m_svcInitRequest.m_startService, c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(ans->m_svcInitRequest.m_startServiceId, c.taken ? 219 : 0) << c.name;
        ctx.setSipAppl(nullptr);
    }
}

// Lack of room is an error for the whole ANSWER, unlike a GRUU that fails validation, which is
// merely left out. The attribute set below has the Reason header passed on, so the item has to be
// added and the addition has to fail.
TEST(UceAnswerTest, ReasonThatDoesNotFitFailsTheForming)
{
    cSipContext ctx;
    cAnswerAppl appl;
    ctx.setSipAppl(&appl);
    ctx.m_bits.m_xlaEpAttrPassReasonHdr = 1;
    // The text of this Reason alone has 200 characters. The header lines made next take 8
    // characters of name, kCapacity - 150 of filler and 2 of line end, which leaves at most 140
    // bytes of the area, too few for the text whatever an item needs besides.
    auto ok = uceResponse(200, "OK", "Reason: Q.850;cause=16;text=\"" + std::string(200, 'x') + "\"\r\n");
    // Header lines that leave too little room for the Reason item.
    const std::string lines = "X-Fill: " + std::string(cUcePduInfo::kCapacity - 150, 'f') + "\r\n";
    auto ans = std::make_unique<cUceAnswer>();
    cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
    // The event data holds a bare pointer into lines, so that string must stay alive and unchanged
    // until the forming has returned.
    data.m_headerText = lines.c_str();
    EXPECT_NE(ctx.sipFormUceAnsMsg(data), 0);
    ctx.setSipAppl(nullptr);
}

namespace
{
// Builds an SDP with a single audio line. direction is a whole attribute line with its CRLF, or
// empty for none, since it is simply appended; payloads is the format list of the m-line, such as
// "0 8". The parse is checked with EXPECT because a function that returns a value cannot use
// ASSERT, so a bad text is reported and the helper still returns.
cSdpNegotiator mediaSdp(const std::string& direction, const std::string& payloads = "0")
{
    const std::string text = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\nm=audio 4000 RTP/AVP " +
                             payloads + "\r\n" + direction;
    cSdpNegotiator sdp;
    EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0);
    return sdp;
}
}  // namespace

// Each row sets the call's hold marks and its SDP, forms one MEDIAINFO and checks the message
// together with the mark left behind. The event is 4 for a plain 200 OK, 5 when the network side
// starts a hold, 6 when a hold by the far end was already on, 0 for a plain re-INVITE and 8 for
// the UPDATE exchange.
TEST(UceMediaInfoFormTest, EventTypeAcknowledgementAndHold)
{
    struct
    {
        const char* name;
        int32_t action;
        eSipMsgId id;
        // Whether the call counts as having an SDP to pass on. It decides more than the hold
        // fields: the last check of the loop expects an SDP in the message exactly when this is
        // set.
        bool sdpState;
        bool holdSdp;
        // The far-end-hold mark as it stands before the forming. The second row starts with 1 and
        // an SDP that does not hold: the event becomes 6, and the mark is down afterwards.
        uint8_t farEndOnHold;
        // Set when the hold is the call's own. A sendonly SDP then only confirms it: the event
        // stays 4 and the far-end mark stays 0, while purpose and hold indication still say hold.
        // Without this distinction an acknowledged own hold would look like one by the far end.
        uint8_t callHold;
        int32_t event;
        uint8_t ackNeeded;
        // Only the requests made from the 200 OK to an INVITE carry the response mark; it sets the
        // answer to a media request of the engine apart from a request that began on the network
        // side.
        int32_t conference;
        int32_t purpose;
        // The mark after the forming: 1 only where a holding SDP counts (SDP state set) and the
        // hold is not the call's own.
        uint32_t farEndOnHoldAfter;
        int32_t holdIndication;
    } const cases[] = {
        {"200 answering an engine request", eActionRequest, SIP_MSG_200OK, true, false, 0, 0, 4, 1,
         UCE_RESPONSE_TO_MEDIA_REQ, ePurposeDefault, 0, 0},
        {"the same while the far end holds", eActionRequest, SIP_MSG_200OK, true, false, 1, 0, 6, 1,
         UCE_RESPONSE_TO_MEDIA_REQ, ePurposeDefault, 0, 0},
        {"network hold acknowledged", eActionAck, SIP_MSG_200OK, true, true, 0, 0, 5, 0, 0, ePurposeHold, 1, 1},
        {"own hold acknowledged", eActionAck, SIP_MSG_200OK, true, true, 0, 1, 4, 0, 0, ePurposeHold, 0, 1},
        {"network re-INVITE holding", eActionRequest, SIP_MSG_REINVITE, true, true, 0, 0, 5, 1, 0, ePurposeHold, 1, 1},
        {"network re-INVITE", eActionRequest, SIP_MSG_REINVITE, true, false, 0, 0, 0, 1, 0, ePurposeDefault, 0, 0},
        {"UPDATE without SDP state", eActionRequest, SIP_MSG_UPDATE, false, false, 0, 0, 8, 1, 0, ePurposeDefault, 0, 0},
        {"hold SDP without SDP state", eActionRequest, SIP_MSG_UPDATE, false, true, 0, 0, 8, 1, 0, ePurposeDefault, 0, 0},
        // The 200 OK to an UPDATE is the UPDATE exchange, acknowledging or
        // asking; it is no 200 OK to an INVITE and wants no acknowledgement.
        {"UPDATE's 200 acknowledged", eActionAck, SIP_MSG_200OK_2, true, false, 0, 0, 8, 0, 0, ePurposeDefault, 0, 0},
        {"UPDATE's 200 as a request", eActionRequest, SIP_MSG_200OK_2, true, false, 0, 0, 8, 0, 0, ePurposeDefault, 0,
         0},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.setCallState(eCompleted, false);
        ctx.m_bits.m_sdpState = c.sdpState ? 1 : 0;
        ctx.m_bits.m_farEndOnHold = c.farEndOnHold;
        ctx.m_bits.m_callHoldState = c.callHold;
        const cSdpNegotiator sdp = mediaSdp(c.holdSdp ? "a=sendonly\r\n" : "a=sendrecv\r\n");
        // The SDP is stored in each row, even in those whose SDP state is off. The row "hold SDP
        // without SDP state" thus shows that the state bit decides: the stored text says sendonly,
        // and still no hold is reported and no SDP is sent.
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, c.action, c.id, 0, nullptr, 0, nullptr, nullptr, true, false), 0)
            << c.name;
        EXPECT_EQ(info->m_eventType, c.event) << c.name;
        EXPECT_EQ(info->m_ackNeeded, c.ackNeeded) << c.name;
        EXPECT_EQ(info->m_conferenceInd, c.conference) << c.name;
        EXPECT_EQ(info->m_purpose, c.purpose) << c.name;
        EXPECT_EQ(ctx.m_bits.m_farEndOnHold, c.farEndOnHoldAfter) << c.name;
        EXPECT_EQ(info->m_holdIndication, c.holdIndication) << c.name;
        EXPECT_EQ(info->m_action, c.action) << c.name;
        // The message keeps its SDP in a plain area, which is viewed here as a cSdpNegotiator to
        // ask whether it holds anything.
        EXPECT_EQ(reinterpret_cast<const cSdpNegotiator&>(info->m_sdpNegotiator).isSdpPresent(), c.sdpState) << c.name;
    }
}

// A network re-INVITE that holds the call reaches a held QSIG leg on the
// other side as the remote-hold notification, once; the same re-INVITE
// without a hold SDP sends none.
TEST(UceMediaInfoFormTest, NetworkHoldReachesAQsigLegAsRemoteHold)
{
    // The two runs differ in the direction attribute alone. The MEDIAINFO formed from SIP is given
    // to the QSIG conversion as it is, so the test covers the path through both layers; if the
    // forming failed to report the hold, no notification could come out at the end.
    for (const bool holdSdp : {true, false})
    {
        cSipContext ctx;
        ctx.setCallState(eCompleted, false);
        ctx.m_bits.m_sdpState = 1;
        const cSdpNegotiator sdp = mediaSdp(holdSdp ? "a=sendonly\r\n" : "a=sendrecv\r\n");
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr,
                                          true, false),
                  0);

        // The QSIG leg is put in an active, interworking call and marked as held before the
        // message arrives. The notification is meant for a held leg, so without these settings its
        // absence in the second run would prove nothing.
        cTestFacade qsigLeg;
        qsigLeg.setCallState(SMFacade::Active);
        qsigLeg.setCRV(0x8001);
        qsigLeg.setInterworking();
        qsigLeg.m_held = true;
        std::vector<uint8_t> qsig;
        const bool sent = LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(info.get()), qsig, &qsigLeg);
        EXPECT_EQ(qsigLeg.getsentRemoteHold(), holdSdp) << holdSdp;
        // The notification indicator with remote hold (0x79).
        const std::vector<uint8_t> remoteHold = {0x27, 0x01, 0xF9};
        // The element is searched anywhere in the output, because others may stand around it. sent
        // is tested first: bytes left in the buffer by a conversion that reports nothing to send
        // do not count.
        const bool carried = sent && std::search(qsig.begin(), qsig.end(), remoteHold.begin(), remoteHold.end()) != qsig.end();
        EXPECT_EQ(carried, holdSdp) << holdSdp;
        if (holdSdp)
        {
            // The leg remembers that it has sent the notification, so a second pass of the same
            // MEDIAINFO must not repeat it. The buffer is cleared first, or the search would find
            // the bytes of the first pass. The conversion may still report a message; it must only
            // lack this element.
            qsig.clear();
            EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(info.get()), qsig, &qsigLeg) &&
                         std::search(qsig.begin(), qsig.end(), remoteHold.begin(), remoteHold.end()) != qsig.end());
        }
    }
}

// Audio offers with one and with two payload types must not be taken for fax. The purpose is
// expected only for the SDP built by hand further down, whose single media line is an image stream
// for T.38.
TEST(UceMediaInfoFormTest, FaxPurposeOnlyForAT38OnlyOffer)
{
    for (const auto& [payloads, fax] : {std::pair<std::string, bool>{"0", false}, {"0 8", false}})
    {
        cSipContext ctx;
        ctx.m_bits.m_sdpState = 1;
        const cSdpNegotiator sdp = mediaSdp("", payloads);
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr, true,
                                          false),
                  0);
        EXPECT_EQ(info->m_purpose == ePurposeT38Fax, fax) << payloads;
    }
    const std::string t38 = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                            "m=image 4000 udptl t38\r\n";
    cSdpNegotiator fax;
    ASSERT_EQ(fax.sdpParse(t38.c_str(), 0), 0);
    cSipContext ctx;
    ctx.m_bits.m_sdpState = 1;
    ctx.sipUpdateNetworkSideSdp(&fax);
    auto info = std::make_unique<cUceMediaInfo>();
    ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr, true,
                                      false),
              0);
    EXPECT_EQ(info->m_purpose, ePurposeT38Fax);
}

// A call to be recorded once retargeted marks the SDP of its next request
// to the engine as recorded, once; the SDP kept in the call is untouched.
TEST(UceMediaInfoFormTest, RequestOfACallRecordedAfterRetargetingMarksItsSdpOnce)
{
    struct
    {
        const char* name;
        int32_t action;
        bool sdpState;
        bool recordedSdp;   // the engine gets "a=record:on"
        uint32_t markAfter; // the recording-after-retargeting mark
    } const cases[] = {
        {"request with SDP", eActionRequest, true, true, 0},
        {"request without SDP", eActionRequest, false, false, 0},
        {"acknowledgement", eActionAck, true, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        // The recording mark is set in each row before the first forming; what varies is the
        // action and whether there is an SDP to write into.
        ctx.setCallState(eSuccess, false);
        ctx.m_bits.m_sdpState = c.sdpState ? 1 : 0;
        ctx.m_bits.m_recordingAfterRetargeting = 1;
        const cSdpNegotiator sdp = mediaSdp("a=sendrecv\r\n");
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, c.action, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr, true,
                                          false),
                  0);
        EXPECT_EQ(reinterpret_cast<const cSdpNegotiator&>(info->m_sdpNegotiator).contains("a=record:on"),
                  c.recordedSdp);
        // A request uses the mark up even when it has no SDP to carry it, as in the second row. An
        // acknowledgement leaves the mark standing for the request that comes after it.
        EXPECT_EQ(ctx.m_bits.m_recordingAfterRetargeting, c.markAfter);
        ASSERT_NE(ctx.getSdpMsg(), nullptr);
        EXPECT_FALSE(ctx.getSdpMsg()->m_nwSideSdp.contains("a=record:on"));
        // Used up: the next request goes as it is.
        auto next = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormMediaInfoMsg(*next, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr,
                                          true, false),
                  0);
        // Traced through the rows: after a request the mark is gone and the second message goes
        // unmarked; after the acknowledgement it was still 1, so this request is the first one and
        // carries "a=record:on". Only the third row therefore expects it here.
        EXPECT_EQ(reinterpret_cast<const cSdpNegotiator&>(next->m_sdpNegotiator).contains("a=record:on"),
                  c.sdpState && c.markAfter != 0);
    }
}

// While the CSTA media-acknowledgement mark is set, every MEDIAINFO the
// call forms names the CSTA service model as its call side.
TEST(UceMediaInfoFormTest, CstaMediaAcknowledgementNamesTheCstaModel)
{
    for (const bool marked : {false, true})
    {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        cSipContext ctx;
        ctx.m_cstaMediaAck = marked ? 1 : 0;
        ctx.m_cstaModelId = 119;
        for (const int32_t action : {eActionAck, eActionRequest})
        {
            auto info = std::make_unique<cUceMediaInfo>();
            // The field is given a value of its own before the forming. Without the mark it has to
            // come out as 1, which shows that the builder leaves the call side alone unless CSTA
            // claims it; with the mark 119 must overwrite it.
            info->m_callSide = 1;
            ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, action, SIP_MSG_ACK, 0, nullptr, 0, nullptr, nullptr, true, false),
                      0);
            EXPECT_EQ(info->m_callSide, marked ? 119 : 1) << action;
        }
        // The mark stays for the call.
        EXPECT_EQ(ctx.m_cstaMediaAck, marked ? 1 : 0);
    }
}

TEST(UceMediaInfoFormTest, RefusalCarriesOnlyItsCode)
{
    cSipContext ctx;
    ctx.setIndex(9);
    // A purpose left pending by an earlier media request. The last two checks need it to be other
    // than the default, to see that the refusal takes it over and resets it.
    ctx.m_mediaModifySaved = ePurposeHold;
    auto info = std::make_unique<cUceMediaInfo>();
    const int32_t extra = 5;
    // An item is put in before the forming, so the zero length expected below proves that a
    // refusal empties the tunnelled data, and not merely that it adds none. addData is handed
    // m_pduLength and keeps it in step with the item area.
    info->m_pduInfo.addData(&extra, sizeof extra, cUcePduInfo::PDU_UPDATE_ACK_SDP_CHANGED, info->m_pduLength);
    // The variable called bye holds a parsed INVITE, passed to the forming as the SIP message that
    // belongs to the refusal.
    auto bye = uceRequest("INVITE", "Max-Forwards: 12\r\n");
    // Nobody stands for the engine here: the send itself fails, the message
    // is filled all the same.
    ctx.sipFormMediaInfoMsg(*info, eActionNack, SIP_MSG_ERROR, 488, nullptr, 0, nullptr, bye.get(), true, false);
    EXPECT_EQ(info->m_pduLength, 0u);
    EXPECT_FALSE(info->m_pduInfo.hasDataType(cUcePduInfo::PDU_CONTEXT_INDEX));
    EXPECT_EQ(info->m_sipResponseCode, 488);
    // The 488 must be turned into an engine cause in addition to being passed on as it is. Which
    // cause is not laid down here, only that it is not 0.
    EXPECT_NE(info->m_causeValue, 0);
    EXPECT_EQ(info->m_ackNeeded, 0);
    EXPECT_EQ(info->m_action, eActionNack);
    // The pending purpose goes with the refusal and is used up.
    EXPECT_EQ(info->m_purpose, ePurposeHold);
    EXPECT_EQ(ctx.m_mediaModifySaved, ePurposeDefault);
}

// The purpose of an engine media request is the one its answer names: the
// request handler keeps it pending, the forming of the answer takes it.
TEST(UceMediaInfoFormTest, AnAnswerNamesThePurposeOfTheEnginesRequest)
{
    cSipContext ctx;
    ctx.setIndex(9);
    auto request = std::make_unique<cUceMediaInfo>();
    request->m_action = eActionAck;
    request->m_purpose = ePurposeHold;
    // The engine message is wrapped as the handler receives it, with its size and a plain pointer.
    // request stays the owner and has to live until the handler has returned.
    VytComMsg_t engine{0, 0, static_cast<int32_t>(sizeof(cUceMediaInfo)), request.get()};
    EXPECT_EQ(uceEventMediaModify_req(&ctx, &engine), 0);
    // The handler only notes the purpose; nothing is answered yet. m_callInfoPurpose must stay 0,
    // so the purpose of a media request does not end up in that second field.
    EXPECT_EQ(ctx.m_mediaModifySaved, ePurposeHold);
    EXPECT_EQ(ctx.m_callInfoPurpose, 0);
    auto answer = std::make_unique<cUceMediaInfo>();
    // Nobody stands for the engine here: the send fails, the message is
    // filled all the same.
    ctx.sipFormMediaInfoMsg(*answer, eActionNack, SIP_MSG_ERROR, 491, nullptr, 0, nullptr, nullptr, false, false);
    // Even a refusal, here with 491, names the purpose it refuses, so the engine can match it to
    // its request. Once taken, the pending value falls back to the default; otherwise the next
    // MEDIAINFO, perhaps for something else, would name the hold again.
    EXPECT_EQ(answer->m_purpose, ePurposeHold);
    EXPECT_EQ(ctx.m_mediaModifySaved, ePurposeDefault);
}

// The call's JSON data goes with a media information only when the
// application's dialog is with a contact that takes JSON data.
TEST(UceMediaInfoFormTest, JsonDataOnlyOverADialogThatTakesIt)
{
    // Three conditions have to meet: there is a dialog, its contact takes JSON, and the call is
    // not QSIG. Rows two to four each break one of them, while the context holds the same JSON
    // text throughout.
    struct
    {
        const char* name;
        bool dialog;
        bool takesJson;
        bool qsig;
        bool carried;
    } const cases[] = {
        {"dialog takes it", true, true, false, true},
        {"dialog does not take it", true, false, false, false},
        {"no dialog", false, false, false, false},
        {"QSIG call", true, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.setJSONInCtxOptInfo("{\"incident\":7}");
        ctx.setApplKind(c.qsig ? SIP_APPL_QSIG : SIP_APPL_BASIC_CALL);
        cSipDialogBase dialog;
        dialog.setFlag(DLG_MORVEL_SUPPORT, c.takesJson);
        if (c.dialog)
            ctx.setApplicationDialog(&dialog);
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_REINVITE, 0, nullptr, 0, nullptr, nullptr,
                                          true, false),
                  0);
        // The string starts empty and an item that is absent is expected to leave it so. One
        // comparison therefore covers both the text that was carried and the one that was not.
        std::string json;
        info->m_pduInfo.readData(json, cUcePduInfo::eTLV_JSON_OBJECT);
        EXPECT_EQ(json, c.carried ? "{\"incident\":7}" : "");
        // The length field of the message must agree with the length the item area counts for
        // itself. A builder that adds an item without bringing m_pduLength up to date would fail
        // here.
        EXPECT_EQ(info->m_pduLength, info->m_pduInfo.length());
        ctx.setApplicationDialog(nullptr);
    }
}

// The rtag holds the target's index in hexadecimal, then a dot and an alias. "0a0b.ucealias.123"
// gives the context name bytes 0x0a and 0x0b and the alias "ucealias": the alias ends at the next
// dot, at 15 characters or at the end of the tag. An index without an alias is accepted too.
TEST(UceMediaInfoFormTest, RedirectionTargetFromRtag)
{
    struct
    {
        const char* name;
        std::string rtag;
        int rc;
        const char* alias;
    } const cases[] = {
        {"index and alias", "0a0b.ucealias", 0, "ucealias"},
        {"alias cut to 15", "0a0b.abcdefghijklmnopqrst", 0, "abcdefghijklmno"},
        {"second dot ends the alias", "0a0b.ucealias.123", 0, "ucealias"},
        {"index only", "0a0b", 0, ""},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        // The old alias makes "cleared" and "not touched" distinguishable: the row with an index
        // only must leave an empty string, so an alias from an earlier redirection cannot linger
        // beside a new index.
        std::strcpy(ctx.m_uceAlias, "before");
        auto invite = uceRequest("INVITE", "Contact: <sip:a@10.0.0.1;rtag=" + c.rtag + ">\r\n");
        auto info = std::make_unique<cUceMediaInfo>();
        ASSERT_EQ(ctx.sipFormUceMediaRedirectAckMsg(invite.get(), *info), c.rc) << c.name;
        EXPECT_STREQ(ctx.m_uceAlias, c.alias) << c.name;
        EXPECT_EQ(ctx.m_destContext.contextName[0], 0x0a) << c.name;
        EXPECT_EQ(ctx.m_destContext.contextName[1], 0x0b) << c.name;
        EXPECT_EQ(ctx.m_destContext.contextType, 55) << c.name;
        EXPECT_EQ(info->m_action, eActionMediaRedirectionAck) << c.name;
        EXPECT_EQ(info->m_ackNeeded, 0) << c.name;
    }
    cSipContext ctx;
    std::strcpy(ctx.m_uceAlias, "before");
    auto plain = uceRequest("INVITE", "Contact: <sip:a@10.0.0.1>\r\n");
    auto info = std::make_unique<cUceMediaInfo>();
    // A Contact without rtag names no target. The forming returns 1 and leaves the old alias as it
    // was, in contrast to an rtag without an alias, which succeeds and clears it.
    EXPECT_EQ(ctx.sipFormUceMediaRedirectAckMsg(plain.get(), *info), 1);
    EXPECT_STREQ(ctx.m_uceAlias, "before");
}

// The 200 OK has no Contact, so the connected party can come only from the dialog's remote target.
// That fallback applies to a QSIG call whose dialog is confirmed; an early dialog or a basic call
// leaves host and port empty. The location domain is independent of this and is expected in all
// four rows.
TEST(UceAnswerTest, LocationDomainAndTheQsigRemoteTarget)
{
    struct
    {
        const char* name;
        int32_t applType;
        int32_t dialogState;
        int32_t targetPort;
        const char* via;
        const char* host;
        int port;
    } const cases[] = {
        {"QSIG, confirmed, target port", SIP_APPL_QSIG, DIALOG_CONFIRMED, 5090, "UDP", "10.9.9.9", 5090},
        {"QSIG, confirmed, port of the Via's transport", SIP_APPL_QSIG, DIALOG_CONFIRMED, 0, "TLS", "10.9.9.9", 5061},
        {"QSIG, early dialog", SIP_APPL_QSIG, DIALOG_EARLY, 5090, "UDP", "", 0},
        {"basic call", SIP_APPL_BASIC_CALL, DIALOG_CONFIRMED, 5090, "UDP", "", 0},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        ctx.setApplKind(static_cast<eSipApplKind>(c.applType));
        cSipDialogBase dialog;
        std::strcpy(dialog.m_locationDomain, "site-a.example");
        dialog.setDialogState(c.dialogState);
        // The remote target is given the transport "udp" in each row. In the second row its port
        // is 0 and the Via says TLS; the expected 5061 shows that the default port follows the
        // transport of the response and not that of the target.
        dialog.setRemoteTargetParts("gw", "10.9.9.9", c.targetPort, "udp");
        ctx.setApplicationDialog(&dialog);
        // A 200 OK without Contact: no contact address of its own.
        auto ok = uceParsed(std::string("SIP/2.0 200 OK\r\nVia: SIP/2.0/") + c.via +
                            " 10.0.0.7;branch=z9hG4bKa\r\nFrom: <sip:alice@10.0.0.1>;tag=ft\r\n"
                            "To: <sip:bob@10.0.0.2>;tag=tt\r\nCall-ID: c1\r\nCSeq: 1 INVITE\r\n"
                            "Content-Length: 0\r\n\r\n");
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
        EXPECT_TRUE(hasParam(*ans, UCE_MSGPARAM_TARGET_TEXT)) << c.name;
        EXPECT_STREQ(ans->m_locationDomain, "site-a.example") << c.name;
        EXPECT_EQ(ans->m_connectedPartySubaddress.m_host.getHostAddressText(), c.host) << c.name;
        EXPECT_EQ(ans->m_connectedPartySubaddress.m_port, c.port) << c.name;
        ctx.setApplicationDialog(nullptr);
        ctx.setSipAppl(nullptr);
    }
}

namespace
{
// The address goes into both the origin and the connection line, so two results for different
// addresses differ in origin and in body. A test that needs the same origin with another body has
// to write its SDP out, as CompareWithTheEngineSide does.
cSdpNegotiator sdpAt(const std::string& address)
{
    const std::string text = "v=0\r\no=- 1 2 IN IP4 " + address + "\r\ns=-\r\nc=IN IP4 " + address +
                             "\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n";
    cSdpNegotiator sdp;
    EXPECT_EQ(sdp.sdpParse(text.c_str(), 0), 0);
    return sdp;
}

// Views the SDP area of the ANSWER in place. The reference is good only as long as the message it
// was taken from.
const cSdpNegotiator& answerSdp(const cUceAnswer& ans)
{
    return reinterpret_cast<const cSdpNegotiator&>(ans.m_sdpNegotiator);
}
}  // namespace

// The ANSWER takes the negotiated SDP unless a cached network SDP is marked
// to be sent; that mark is used once.
TEST(UceAnswerTest, CachedSdpGoesOnlyWhenBothMarksAreSet)
{
    struct
    {
        const char* name;
        bool cached;
        bool send;
        const char* first;   // address in the first ANSWER's SDP
        const char* second;  // and in the next one
    } const cases[] = {
        {"no cached SDP", false, true, "c=IN IP4 10.0.0.1", "c=IN IP4 10.0.0.1"},
        {"cached, not to be sent", true, false, "c=IN IP4 10.0.0.1", "c=IN IP4 10.0.0.1"},
        {"cached and to be sent", true, true, "c=IN IP4 10.9.9.9", "c=IN IP4 10.0.0.1"},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        ctx.m_bits.m_sdpState = 1;
        const cSdpNegotiator negotiated = sdpAt("10.0.0.1");
        ctx.sipUpdateNetworkSideSdp(&negotiated);
        if (c.cached)
        {
            const cSdpNegotiator cached = sdpAt("10.9.9.9");
            ctx.sipUpdateCachedSdp(&cached);
        }
        // The mark is set as the row says, even when no SDP was cached. In the first row the
        // ANSWER then has to fall back to the negotiated SDP instead of going out with an empty
        // one.
        ctx.setSendCachedSdp(c.send);
        auto ok = uceResponse(200, "OK", "Contact: <sip:bob@10.0.0.2>\r\n");
        for (const char* expected : {c.first, c.second})
        {
            auto ans = std::make_unique<cUceAnswer>();
            cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
            ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
            EXPECT_TRUE(answerSdp(*ans).contains(expected)) << c.name << ": " << expected;
        }
        // The mark has to be down in all rows, including the one where it was set with nothing
        // cached. If it stayed up, an SDP cached later would go out without having been asked for.
        EXPECT_FALSE(ctx.isCachedSdpToBeSent()) << c.name;
        ctx.setSipAppl(nullptr);
    }
}

// Whatever the message held, the answering party's public number and its
// indicators are not passed on; the Alert-Info mark of the call is cleared.
TEST(UceAnswerTest, PublicNumberClearedAndAlertInfoMarkTaken)
{
    cSipContext ctx;
    cAnswerAppl appl;
    ctx.setSipAppl(&appl);
    ctx.setAlertInfoPending(true);
    auto ok = uceResponse(200, "OK", "Contact: <sip:bob@10.0.0.2>\r\n");
    auto ans = std::make_unique<cUceAnswer>();
    // Number and indicators are filled before the forming, since on an untouched message the
    // checks below could pass without anything having been cleared.
    ans->m_publicDn.setDn("4085551234");
    ans->m_publicDnPresentation = 1;
    ans->m_publicDnScreening = 3;
    cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
    ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0);
    EXPECT_TRUE(ans->m_publicDn.isNull());
    EXPECT_EQ(ans->m_publicDnPresentation, 0);
    EXPECT_EQ(ans->m_publicDnScreening, 0);
    EXPECT_FALSE(ctx.isAlertInfoPending());
    ctx.setSipAppl(nullptr);
}

// A call routed by a number-to-URI query tells the engine the chosen host
// and, for a name, the address it resolved to.
TEST(UceAnswerTest, HostsOfTheNumberToUriQuery)
{
    // A literal address is reported once: its second host is the same text, so no second item
    // follows. A name brings the resolved address as a second item, and an empty second host
    // brings none. In the long name each digit is the last digit of its position, so the kept text
    // shows directly where the cut falls.
    struct
    {
        const char* name;
        const char* host;
        const char* second;
        const char* expectHost;    // null: no host item
        const char* expectSecond;  // null: no second host item
    } const cases[] = {
        {"not routed by a query", nullptr, nullptr, nullptr, nullptr},
        {"literal address", "10.4.4.4", "10.4.4.4", "10.4.4.4", nullptr},
        {"name and its address", "gw.example.net", "10.4.4.5", "gw.example.net", "10.4.4.5"},
        {"long name cut", "h23456789012345678901234567890123456789012345678901234567890123456789.net", "",
         "h23456789012345678901234567890123456789012345678901234567890123", nullptr},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        // The query data is made only for the rows that were routed by one. The first row leaves
        // the context without it, and the forming has to cope with that by leaving both items out.
        if (c.host != nullptr)
            sipDlpInterfaceMake(&ctx).setEnumHosts(c.host, c.second);
        auto ok = uceResponse(200, "OK", "Contact: <sip:bob@10.0.0.2>\r\n");
        auto ans = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(ans.get()));
        ASSERT_EQ(ctx.sipFormUceAnsMsg(data), 0) << c.name;
        EXPECT_EQ(hasParam(*ans, UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY), c.expectHost != nullptr) << c.name;
        EXPECT_STREQ(ans->m_hostFromEnumQuery, c.expectHost != nullptr ? c.expectHost : "") << c.name;
        EXPECT_EQ(hasParam(*ans, UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY), c.expectSecond != nullptr) << c.name;
        EXPECT_STREQ(ans->m_userFromEnumQuery, c.expectSecond != nullptr ? c.expectSecond : "") << c.name;
        // This runs for the first row too, where no query data was made, so the deletion must
        // accept a context that has none.
        sipDlpInterfaceDelete(&ctx);
        ctx.setSipAppl(nullptr);
    }
}

// Class mark 4 (external public) comes from the call-type header or from
// the endpoint's external-public attribute, in every message built from a
// response before the answer, in the answer and in a FACILITY.
TEST(UceExternalPublicTest, HeaderOrEndpointAttribute)
{
    // The builders fill different message types with different signatures. Each entry hides that
    // and returns only the class marks and the parameter word that announces them, so that one
    // loop can check them all. A new message type that carries the mark needs just another entry
    // here.
    struct sBuilder
    {
        const char* name;
        std::function<std::pair<uint32_t, uint64_t>(cSipContext&, cSip*)> build;  // class marks, word 2
    };
    const sBuilder builders[] = {
        {"PROGRESS",
         [](cSipContext& ctx, cSip* msg) {
             auto m = std::make_unique<cUceProgress>();
             EXPECT_EQ(ctx.sipFormUCEprgMsg(*m, SIP_MSG_RINGING, "", msg, true), 0);
             return std::make_pair(m->m_classMarks.classmarks, m->m_existingMsgParametersExt2);
         }},
        {"QSIG PROGRESS",
         [](cSipContext& ctx, cSip* msg) {
             auto m = std::make_unique<cUceProgress>();
             EXPECT_EQ(ctx.sipFormUceProgressMessage(SIP_MSG_RINGING, "", msg, *m, nullptr, 0), 0);
             return std::make_pair(m->m_classMarks.classmarks, m->m_existingMsgParametersExt2);
         }},
        {"ADDRCOMPL",
         [](cSipContext& ctx, cSip* msg) {
             auto m = std::make_unique<cUceAddrCompl>();
             cEventData data(nullptr, msg, nullptr, reinterpret_cast<cUceBaseMsg*>(m.get()));
             EXPECT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
             return std::make_pair(m->m_classMarks.classmarks, m->m_existingMsgParametersExt2);
         }},
        {"FACILITY",
         [](cSipContext& ctx, cSip* msg) {
             auto m = std::make_unique<cUceFacility>();
             EXPECT_EQ(ctx.sipFormUceFacilityMsg(*m, "", msg, nullptr, 0), 0);
             return std::make_pair(m->m_classMarks.classmarks, m->m_existingMsgParametersExt2);
         }},
    };
    struct sCase
    {
        const char* name;
        const char* header;  // extra header lines of the response
        bool attribute;      // the endpoint's external-public attribute
        bool marked;
    } const cases[] = {
        {"neither", "", false, false},
        {"call-type header", "X-Brandel-Call-Type: Org-NWid-external-public\r\n", false, true},
        {"endpoint attribute", "", true, true},
    };
    for (const sBuilder& b : builders)
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(std::string(b.name) + ", " + c.name);
            // No application is set, so the mark must come from the context's own forming and not
            // from an application's part.
            cSipContext ctx;
            ctx.m_bits.m_xlaEpAttrPublicOffNetTraffic = c.attribute ? 1 : 0;
            auto msg = uceResponse(180, "Ringing", c.header);
            const auto [marks, word2] = b.build(ctx, msg.get());
            // Value and presence bit are checked separately but against the same expectation. A
            // mark without its bit, or a bit announcing an empty field, would each pass one of the
            // two lines and fail the other.
            EXPECT_EQ((marks & kClassMarkExternalPublic) != 0, c.marked);
            EXPECT_EQ((word2 & UCE_MSGPARAM_EXT2_CLASS_MARK) != 0, c.marked);
        }
}

// A FACILITY carries what the call-type header says of the media, as the
// other messages built from SIP do.
TEST(UceFacilityTest, CarriesTheCallType)
{
    for (const bool secure : {false, true})
    {
        SCOPED_TRACE(secure);
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        ctx.setApplKind(SIP_APPL_BASIC_CALL);
        auto info = uceResponse(183, "Session Progress",
                                secure ? "X-Brandel-Call-Type: st-secure\r\n" : "X-Brandel-Call-Type: st-insecure\r\n");
        auto facility = std::make_unique<cUceFacility>();
        // The bit starts as the opposite of what is expected. st-secure has to set it and
        // st-insecure has to clear it; from a zero word the second case would pass even if the
        // header were ignored.
        facility->m_existingMsgParametersExt2 = secure ? 0 : static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        EXPECT_EQ(ctx.sipFormUceFacilityMsg(*facility, "", info.get(), nullptr, 0), 0);
        EXPECT_EQ(hasParam(*facility, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL), secure);
        ctx.setSipAppl(nullptr);
    }
}

// With precedence on, an ADDRCOMPL tells the engine the priorities the
// called side accepts; with it off it carries none.
TEST(UceAddrComplTest, AcceptedPrioritiesWithPrecedence)
{
    const siptest::cPrecedenceSettings settings;
    for (const bool mlpp : {true, false})
    {
        SCOPED_TRACE(mlpp ? "MLPP on" : "MLPP off");
        sipCmnControl.m_mllpFeature = mlpp;
        cSipContext ctx;
        auto ringing = uceResponse(180, "Ringing", "Accept-Resource-Priority: uc-000000.6, uc-000000.0\r\n");
        auto acm = std::make_unique<cUceAddrCompl>();
        cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
        // The comparison text keeps the order of the header: "uc-000000.6, uc-000000.0" becomes
        // "uc.6 uc.0". With precedence off the header is still in the response, so the empty
        // result shows that the switch decides and not the message.
        EXPECT_EQ(siptest::acceptedText(acm->m_acceptedPriorities), mlpp ? "uc.6 uc.0" : "");
    }
}

// With precedence on, the called side's precedence Reason (RFC 4411) or
// bandwidth Warning goes to the engine with the ADDRCOMPL; other
// protocols and warnings, or precedence off, give none.
TEST(UceAddrComplTest, PrecedenceReasonWithPrecedence)
{
    // The precedence switch is process-wide and each case sets it, so the value found here is put
    // back after the loop.
    const bool saved = sipCmnControl.m_mllpFeature;
    for (const sPrecedenceReasonCase& c : kPrecedenceReasonCases)
    {
        SCOPED_TRACE(c.headers);
        sipCmnControl.m_mllpFeature = c.mlpp;
        cSipContext ctx;
        auto ringing = uceResponse(180, "Ringing", c.headers);
        auto acm = std::make_unique<cUceAddrCompl>();
        cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
        // Cause and text have a presence bit each and are judged separately: a case may bring a
        // cause without a text, and then only the first bit may be set.
        EXPECT_EQ(hasParam(*acm, UCE_MSGPARAM_REASON_HEADER_CAUSE), c.reason != 0);
        EXPECT_EQ(acm->m_reasonHeaderCause, c.reason);
        EXPECT_EQ(hasParam(*acm, UCE_MSGPARAM_REASON_HEADER_INFO), c.text[0] != '\0');
        EXPECT_STREQ(acm->m_reasonText, c.text);
    }
    sipCmnControl.m_mllpFeature = saved;
}

// A degradation to audio only goes to the engine once, with the first
// message built after it, whichever that is.
TEST(UceDegradationTest, PassedOnOnceByTheNextMessage)
{
    // Both responses are shared by the builders below, which capture them by reference and never
    // change them. That two builds from the same response give different results can thus be laid
    // to the context's mark alone.
    auto ringing = uceResponse(180, "Ringing", "");
    auto ok = uceResponse(200, "OK", "Contact: <sip:bob@10.0.0.2>\r\n");
    // What each builder reports: whether the message says so.
    auto viaProgress = [&](cSipContext& ctx) {
        auto m = std::make_unique<cUceProgress>();
        EXPECT_EQ(ctx.sipFormUCEprgMsg(*m, SIP_MSG_RINGING, "", ringing.get(), true), 0);
        // The bit field and the bit that announces it must agree: it may be announced only when it
        // says something. The other three builders make the same check on their own field.
        EXPECT_EQ(hasParam(*m, UCE_MSGPARAM_EXT2_BITWISEDATA), (m->m_bitwiseData & UCE_PROGRESS_BITS_AUDIO_ONLY) != 0);
        return (m->m_bitwiseData & UCE_PROGRESS_BITS_AUDIO_ONLY) != 0;
    };
    auto viaAddrCompl = [&](cSipContext& ctx) {
        auto m = std::make_unique<cUceAddrCompl>();
        cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(m.get()));
        EXPECT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
        EXPECT_EQ(hasParam(*m, UCE_MSGPARAM_EXT2_BITWISEDATA), (m->m_bitwiseData & UCE_ACM_BITS_AUDIO_ONLY) != 0);
        return (m->m_bitwiseData & UCE_ACM_BITS_AUDIO_ONLY) != 0;
    };
    auto viaAnswer = [&](cSipContext& ctx) {
        auto m = std::make_unique<cUceAnswer>();
        cEventData data(nullptr, ok.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(m.get()));
        EXPECT_EQ(ctx.sipFormUceAnsMsg(data), 0);
        EXPECT_EQ(hasParam(*m, UCE_MSGPARAM_EXT2_BITWISEDATA), (m->m_bitwiseData & UCE_ANSWER_BITS_AUDIO_ONLY) != 0);
        return (m->m_bitwiseData & UCE_ANSWER_BITS_AUDIO_ONLY) != 0;
    };
    auto viaMediaInfo = [&](cSipContext& ctx) {
        auto m = std::make_unique<cUceMediaInfo>();
        EXPECT_EQ(ctx.sipFormMediaInfoMsg(*m, eActionRequest, SIP_MSG_UPDATE, 0, nullptr, 0, nullptr, nullptr, true,
                                          false),
                  0);
        // MEDIAINFO keeps its flag in m_mediaFlags and not in a m_bitwiseData field, but announces
        // it by the same parameter bit as the other messages.
        EXPECT_EQ(hasParam(*m, UCE_MSGPARAM_EXT2_BITWISEDATA), (m->m_mediaFlags & UCE_MEDIA_FLAG_AUDIO_ONLY) != 0);
        return (m->m_mediaFlags & UCE_MEDIA_FLAG_AUDIO_ONLY) != 0;
    };
    const std::pair<const char*, std::function<bool(cSipContext&)>> builders[] = {
        {"PROGRESS", viaProgress}, {"ADDRCOMPL", viaAddrCompl}, {"ANSWER", viaAnswer}, {"MEDIAINFO", viaMediaInfo}};
    for (const auto& [name, build] : builders)
    {
        // Each builder goes through three steps on one context: no mark, mark set, mark used up.
        // The call in between is the one that must clear it; a builder that reported the
        // degradation without clearing it would fail the check of the context and the third build.
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        EXPECT_FALSE(build(ctx)) << name << " without degradation";
        ctx.setCallDegradationToAudioOnly(true);
        EXPECT_TRUE(build(ctx)) << name;
        EXPECT_FALSE(ctx.isCallDegradationToAudioOnly()) << name;
        EXPECT_FALSE(build(ctx)) << name << " a second time";
        ctx.setSipAppl(nullptr);
    }
}

// Alerting of the far end ends the wait for its Alert-Info; a progress
// message does not.
TEST(UceProgressTest, AlertInfoMarkClearedByAlertingOnly)
{
    // The same 180 feeds both messages, so the difference lies in the message being formed. The
    // order matters as well: the PROGRESS has to come first and leave the mark up, as after the
    // ADDRCOMPL there would be nothing left to observe.
    auto ringing = uceResponse(180, "Ringing", "");
    cSipContext ctx;
    ctx.setAlertInfoPending(true);
    auto progress = std::make_unique<cUceProgress>();
    ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_RINGING, "", ringing.get(), true), 0);
    EXPECT_TRUE(ctx.isAlertInfoPending());
    auto acm = std::make_unique<cUceAddrCompl>();
    cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
    ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
    EXPECT_FALSE(ctx.isAlertInfoPending());
}

// Only 403 is changed, to 603. Other codes pass through as they are, among them 603 itself, so
// converting twice does no harm, and 0, which stays 0.
TEST(UceSdpHelpersTest, ConvertUserRefusalToGlobal)
{
    for (const auto& [in, out] : {std::pair<int, int>{403, 603}, {404, 404}, {486, 486}, {603, 603}, {0, 0}})
        EXPECT_EQ(convert4xxCauseto6xx(in), out) << in;
}

// The engine's SDP is sent on unless it equals the engine-side SDP, by
// origin line or, when so configured, by body.
TEST(UceSdpHelpersTest, CompareWithTheEngineSide)
{
    const cSdpNegotiator stored = sdpAt("10.0.0.1");
    const cSdpNegotiator same = sdpAt("10.0.0.1");
    // Same origin line, other connection address.
    cSdpNegotiator otherBody;
    ASSERT_EQ(otherBody.sdpParse("v=0\r\no=- 1 2 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.7.7.7\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n",
                                 0),
              0);
    // This one differs from the stored SDP in origin and in body, whereas otherBody keeps the
    // origin line and differs only in the connection address. otherBody is therefore the case that
    // separates the two ways of comparing.
    const cSdpNegotiator otherOrigin = sdpAt("10.0.0.2");
    struct
    {
        const char* name;
        bool byBody;
        bool hasStored;
        const cSdpNegotiator* sdp;
        // The result answers "is it to be sent": 1 when the SDPs differ or nothing is stored, 0
        // when they are equal. With otherBody it is 0 by origin line and 1 by body.
        int expected;
    } const cases[] = {
        {"no engine-side SDP", false, false, &same, 1},
        {"same origin line", false, true, &same, 0},
        {"same origin line, other body", false, true, &otherBody, 0},
        {"other origin line", false, true, &otherOrigin, 1},
        {"by body: same", true, true, &same, 0},
        {"by body: other body", true, true, &otherBody, 1},
        {"by body: nothing stored", true, false, &same, 1},
    };
    const auto saved = sipControl.m_compareSdpBody;
    for (const auto& c : cases)
    {
        cSipContext ctx;
        sipControl.m_compareSdpBody = c.byBody ? 1 : 0;
        if (c.hasStored)
            ctx.sipUpdateUceSideSdp(&stored);
        EXPECT_EQ(compareUceSideSDP(&ctx, c.sdp), c.expected) << c.name;
        // uceSdp tells whether an engine-side SDP is stored. It is checked after the comparison,
        // so a comparison that stored the new SDP on the way would show in the rows that begin
        // without one.
        EXPECT_EQ(uceSdp(&ctx), c.hasStored) << c.name;
    }
    sipControl.m_compareSdpBody = saved;
}

// Only an ADDRCOMPL or PROGRESS with SDP and far-end ringback is handled;
// the new-SDP bit counts as a change whatever the comparison says.
TEST(UceSdpHelpersTest, HandleSdpOfAlertingAndProgress)
{
    const cSdpNegotiator stored = sdpAt("10.0.0.1");
    struct
    {
        const char* name;
        int32_t type;
        bool withSdp;
        bool ringback;
        bool newSdpBit;
        const char* address;
        bool handled;
        bool changed;  // when handled
    } const cases[] = {
        {"alerting, same SDP", UCE_MSGTYPE_ADDRCOMPL, true, true, false, "10.0.0.1", true, false},
        {"alerting, new SDP bit", UCE_MSGTYPE_ADDRCOMPL, true, true, true, "10.0.0.1", true, true},
        {"progress, other SDP", UCE_MSGTYPE_PROGRESS, true, true, false, "10.0.0.9", true, true},
        {"progress without ringback", UCE_MSGTYPE_PROGRESS, true, false, false, "10.0.0.9", false, false},
        {"alerting without SDP", UCE_MSGTYPE_ADDRCOMPL, false, true, false, "", false, false},
        {"answer is not one of them", UCE_MSGTYPE_ANSWER, true, true, false, "10.0.0.9", false, false},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.sipUpdateUceSideSdp(&stored);
        std::vector<uint8_t> buffer(sizeof(cUceAnswer) + sizeof(cUceAddrCompl) + sizeof(cUceProgress));
        cUceBaseMsg* msg = nullptr;
        // Fills whichever message type the row asks for and leaves its base pointer in msg. It is
        // a generic lambda because the types have the SDP area under the same name but have no
        // common typed base to write it through.
        auto fill = [&](auto* m) {
            if (c.withSdp)
            {
                const cSdpNegotiator sdp = sdpAt(c.address);
                // The SDP goes into the message as raw bytes, with the size of the message's area
                // deciding how many. The forming tests read the same area back by viewing it as a
                // cSdpNegotiator.
                std::memcpy(static_cast<void*>(&m->m_sdpNegotiator), &sdp, sizeof m->m_sdpNegotiator);
            }
            if (c.newSdpBit)
                setParam(*m, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
            msg = reinterpret_cast<cUceBaseMsg*>(m);
        };
        auto acm = std::make_unique<cUceAddrCompl>();
        auto progress = std::make_unique<cUceProgress>();
        auto answer = std::make_unique<cUceAnswer>();
        // Ringback is set in both candidate messages, whichever the row uses. The ANSWER gets
        // none, and its row expects it to be passed over because of its type.
        acm->m_farEndRingBack = progress->m_farEndRingBack = c.ringback ? 1 : 0;
        if (c.type == UCE_MSGTYPE_ADDRCOMPL)
            fill(acm.get());
        else if (c.type == UCE_MSGTYPE_PROGRESS)
            fill(progress.get());
        else
            fill(answer.get());
        bool changed = false;
        EXPECT_EQ(uceEventHandleSdp(&ctx, msg, changed), c.handled) << c.name;
        // changed starts as false, and where the message is not handled it has to be false
        // afterwards too, so a caller may read it without looking at the return value first.
        // "progress without ringback" shows this: its SDP differs from the stored one, yet no
        // change is reported.
        EXPECT_EQ(changed, c.handled && c.changed) << c.name;
    }
}

// A mobile client's 180 that cannot take the call on its cellular side.
TEST(UceAddrComplTest, NotCellCapableFromTheRinging)
{
    // Both conditions are needed, a 180 and the value no-cell. The 183 with the same header and
    // the 180 with another value must leave the capability alone.
    struct
    {
        const char* name;
        int code;
        const char* header;
        bool notCell;
    } const cases[] = {
        {"180 no-cell", 180, "X-Brandel-YRVO: no-cell\r\n", true},
        {"180 other indication", 180, "X-Brandel-YRVO: sbc-passthru\r\n", false},
        {"180 without the header", 180, "", false},
        {"183 no-cell", 183, "X-Brandel-YRVO: no-cell\r\n", false},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        auto response = uceResponse(c.code, c.code == 180 ? "Ringing" : "Session Progress", c.header);
        auto acm = std::make_unique<cUceAddrCompl>();
        cEventData data(nullptr, response.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0) << c.name;
        EXPECT_EQ((acm->m_deviceCapability & UCE_DEVICE_NOT_CELL_CAPABLE) != 0, c.notCell) << c.name;
        // The capability shares its presence bit with the audio-only mark of an ADDRCOMPL. No
        // degradation is set here, so the bit has to follow the no-cell indication exactly.
        EXPECT_EQ(hasParam(*acm, UCE_MSGPARAM_EXT2_BITWISEDATA), c.notCell) << c.name;
    }
}

// The secure-media bit of a message built from SIP: the call's own TLS
// transport and secure SDP for a trunk with the secure third-party
// attribute (or a line call without call-type header when configured),
// else the call-type header.
TEST(UceSecureMediaTest, OwnSecurityOrTheCallTypeHeader)
{
    const std::string secureSdp = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                  "m=audio 4000 RTP/SAVP 0\r\n";
    // The first two rows set header and transport against each other: TLS with secure SDP wins
    // over st-insecure, and TCP wins over st-secure. In the third, without the attribute, the
    // header decides although the transport is TLS. A line call that is neither configured nor has
    // a header keeps the bit it had.
    struct
    {
        const char* name;
        eSipApplKind kind;
        bool secure3rdParty;
        bool configured;  // the line-call setting
        bool tls;
        bool secureSdp;
        const char* callType;  // null: no header
        bool before;           // the bit before the step
        bool after;
        // Set only in the rows where the call's own security is what counts and is found good. The
        // line with st-secure ends with the bit set and this status still off, so the two must not
        // be used for one another.
        bool status;  // the call's security status afterwards
    } const cases[] = {
        {"trunk, TLS and secure SDP", SIP_APPL_NETELEM, true, false, true, true, "st-insecure", false, true, true},
        {"trunk, TCP", SIP_APPL_NETELEM, true, false, false, true, "st-secure", true, false, false},
        {"trunk without the attribute", SIP_APPL_NETELEM, false, false, true, true, "st-insecure", true, false, false},
        {"line, configured, no header", SIP_APPL_BASIC_CALL, false, true, true, true, nullptr, false, true, true},
        {"line, not configured, no header", SIP_APPL_BASIC_CALL, false, false, true, true, nullptr, true, true, false},
        {"line, st-secure", SIP_APPL_BASIC_CALL, false, true, false, false, "st-secure", false, true, false},
        {"line, st-insecure", SIP_APPL_BASIC_CALL, false, false, false, false, "st-insecure", true, false, false},
    };
    const bool saved = sipControl.m_start.securityNotification3rdParty;
    for (const auto& c : cases)
    {
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        ctx.setApplKind(c.kind);
        ctx.m_bits.m_xlaAttrsSecure3rdParty = c.secure3rdParty ? 1 : 0;
        sipControl.m_start.securityNotification3rdParty = c.configured;
        cSipDialogBase dialog;
        dialog.m_transportType = c.tls ? WIB_TT_TLS : WIB_TT_TCP;
        ctx.setApplicationDialog(&dialog);
        cSdpNegotiator sdp;
        ASSERT_EQ(sdp.sdpParse(c.secureSdp ? secureSdp.c_str()
                                           : "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                             "m=audio 4000 RTP/AVP 0\r\n",
                               0),
                  0);
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto ok = uceResponse(200, "OK",
                              c.callType != nullptr ? std::string("X-Brandel-Call-Type: ") + c.callType + "\r\n" : "");
        // The word starts with the bit as the row says. That separates a step that clears it from
        // one that leaves it alone: "trunk, TCP" goes from set to clear, "line, not configured, no
        // header" stays set.
        uint64_t ext2 = c.before ? static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) : 0;
        // The step is called directly on the application with a bare parameter word; no engine
        // message has to be formed for it.
        appl.populateXBrandelCallType(ext2, ok.get(), &ctx);
        EXPECT_EQ((ext2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0, c.after) << c.name;
        EXPECT_EQ(ctx.m_bits.m_callSecurityStatus != 0, c.status) << c.name;
        ctx.setApplicationDialog(nullptr);
        ctx.setSipAppl(nullptr);
    }
    sipControl.m_start.securityNotification3rdParty = saved;
}

// PROGRESS, the QSIG PROGRESS and ADDRCOMPL mark secure media when the
// call's SDP is secure and the response's call-type header says st-secure,
// each with the one trace the three share.
TEST(UceSecureMediaTest, ProvisionalMessagesMarkSecureMediaFromTheCallTypeHeader)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uce-18x-secure-").c_str(), 1);
    OpRttReopen();
    const std::string secureSdp = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                  "m=audio 4000 RTP/SAVP 0\r\n";
    const std::string plainSdp = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0\r\n";
    enum eBuilder
    {
        eProgress,
        eQsigProgress,
        eAddrCompl
    };
    struct
    {
        const char* name;
        eBuilder builder;
        // Secure media needs both the SDP and the header. The plain SDP rows carry st-secure and
        // must still come out unmarked, without the trace line.
        bool secureSdp;
        const char* callType;
        bool secure;
    } const cases[] = {
        {"PROGRESS, st-secure", eProgress, true, "st-secure", true},
        {"PROGRESS, st-insecure", eProgress, true, "st-insecure", false},
        {"PROGRESS, plain SDP", eProgress, false, "st-secure", false},
        {"QSIG PROGRESS, st-secure", eQsigProgress, true, "st-secure", true},
        {"QSIG PROGRESS, st-insecure", eQsigProgress, true, "st-insecure", false},
        {"ADDRCOMPL, st-secure", eAddrCompl, true, "st-secure", true},
        {"ADDRCOMPL, st-insecure", eAddrCompl, true, "st-insecure", false},
        {"ADDRCOMPL, plain SDP", eAddrCompl, false, "st-secure", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.m_bits.m_sdpState = 1;
        cSdpNegotiator sdp;
        ASSERT_EQ(sdp.sdpParse((c.secureSdp ? secureSdp : plainSdp).c_str(), 0), 0);
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto ringing = uceResponse(180, "Ringing", std::string("X-Brandel-Call-Type: ") + c.callType + "\r\n");
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        // The file grows over all rows, so its size is taken first and the checks look only at
        // what comes after it. Otherwise the line written by the first row would satisfy the rows
        // that follow.
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        uint64_t ext2 = 0;
        if (c.builder == eAddrCompl)
        {
            auto acm = std::make_unique<cUceAddrCompl>();
            cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
            ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
            ext2 = acm->m_existingMsgParametersExt2;
        }
        else
        {
            auto progress = std::make_unique<cUceProgress>();
            if (c.builder == eProgress)
                ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_RINGING, "", ringing.get(), true), 0);
            else
                ASSERT_EQ(ctx.sipFormUceProgressMessage(SIP_MSG_RINGING, "", ringing.get(), *progress, nullptr, 0), 0);
            ext2 = progress->m_existingMsgParametersExt2;
        }
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_EQ((ext2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0, c.secure);
        // The wording is the same for the three builders, so ADDRCOMPL too is traced as
        // CallProgress. The check after this one makes sure that it has no second line under a
        // name of its own.
        EXPECT_EQ(written.find("] CallProgress:Secure RTP CALL!!!") != std::string::npos, c.secure) << written;
        EXPECT_EQ(written.find("AddrCompl:Secure"), std::string::npos) << written;
    }
}

// A 200 or an ACK answering an offer whose SRTP media the endpoint could not
// take is never marked secure while best-effort SRTP is on, whatever its
// call-type header says.
TEST(UceSecureMediaTest, AnswerToAnOfferWithSrtpTakenOutIsNotSecure)
{
    struct
    {
        const char* name;
        // Either switch is enough, as the first two rows show, but a switch alone is not: with
        // nothing recorded in the dialog the header's st-secure stands. With a record and both
        // switches off it stands as well.
        bool mikey, sdes;  // the best-effort switches
        const char* msg;   // "200", "183", "ACK" or "INVITE"
        bool recorded;     // the dialog holds disabled m-lines
        bool after;
    } const cases[] = {
        {"200, MIKEY switch, recorded", true, false, "200", true, false},
        {"200, SDES switch, recorded", false, true, "200", true, false},
        {"ACK, both switches, recorded", true, true, "ACK", true, false},
        {"200, nothing recorded", true, true, "200", false, true},
        {"200, switches off", false, false, "200", true, true},
        {"183, recorded", true, true, "183", true, true},
        {"INVITE, recorded", true, true, "INVITE", true, true},
    };
    const bool savedMikey = sipCmnControl.m_bestEffortSRTP;
    const bool savedSdes = sipCmnControl.m_bestEffortSRTPSDES;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_bestEffortSRTP = c.mikey;
        sipCmnControl.m_bestEffortSRTPSDES = c.sdes;
        cSipContext ctx;
        cAnswerAppl appl;
        ctx.setSipAppl(&appl);
        ctx.setApplKind(SIP_APPL_BASIC_CALL);
        cSipDialogBase dialog;
        // The record of disabled m-lines is a C string in the dialog. One byte makes it non-empty,
        // while a new dialog counts as having nothing recorded.
        if (c.recorded)
            std::strcpy(dialog.m_beSrtpSdpText, "\x02");
        ctx.setApplicationDialog(&dialog);
        const std::string header = "X-Brandel-Call-Type: st-secure\r\n";
        const std::string m = c.msg;
        // ACK and INVITE are built as requests, the other values as responses whose status code is
        // read from the text itself, so "183" becomes the code 183 with the phrase Progress. A new
        // row must therefore hold either one of these two method names or a number.
        auto msg = m == "ACK" || m == "INVITE" ? uceRequest(m, header)
                                               : uceResponse(std::stoi(m), m == "200" ? "OK" : "Progress", header);
        uint64_t ext2 = 0;
        appl.populateXBrandelCallType(ext2, msg.get(), &ctx);
        // The first pass starts from a clear bit, the second from a set one, and both must end
        // alike. The outcome thus depends only on the message, the switches and the record; in the
        // rows expecting false, the second pass proves that the bit is actively taken away.
        EXPECT_EQ((ext2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0, c.after);
        // A bit set before goes as well.
        ext2 = UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
        appl.populateXBrandelCallType(ext2, msg.get(), &ctx);
        EXPECT_EQ((ext2 & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0, c.after);
        ctx.setApplicationDialog(nullptr);
        ctx.setSipAppl(nullptr);
    }
    sipCmnControl.m_bestEffortSRTP = savedMikey;
    sipCmnControl.m_bestEffortSRTPSDES = savedSdes;
}

// A 180 allows completion on no reply for a large-conference leg; other
// calls, a subscriber's too, only when the far end lists it.
TEST(UceProgressTest, CompletionOnNoReplyOfALargeConferenceLeg)
{
    struct
    {
        const char* name;
        bool subscriber;
        bool largeConf;
        const char* extra;
        int32_t allowed;
    } const cases[] = {
        {"other call", false, false, "", 0},
        {"large-conference leg", false, true, "", 1},
        {"far end lists it", false, false, "Allow-Events: CCNR\r\n", 1},
        {"subscriber, not listed", true, false, "", 0},
        {"subscriber, listed", true, false, "Allow-Events: CCNR\r\n", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        // The subscriber mark is set on its own, without the large-conference mark. Its two rows
        // give the same 0 and 1 as the calls without it, so it has no influence on the result.
        ctx.m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        ctx.m_bits.m_largeConfCall = c.largeConf ? 1 : 0;
        auto ringing = uceResponse(180, "Ringing", c.extra);
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_RINGING, "", ringing.get(), true), 0);
        EXPECT_EQ(progress->m_ccAllowed, c.allowed);
    }
}

// A call held through the endpoint's MTP gives the engine no session
// description in PROGRESS or ADDRCOMPL; the ADDRCOMPL names the alerting
// party by the top Contact's address.
TEST(UceAddrComplTest, MtpHoldAndTheAlertingParty)
{
    for (const bool mtp : {false, true})
    {
        SCOPED_TRACE(mtp ? "MTP endpoint" : "no MTP");
        cSipContext ctx;
        ctx.m_bits.m_sdpState = 1;
        ctx.m_bits.m_xlaEpAttrMtp = mtp ? 1 : 0;
        // The SDP is the same sendonly offer in both runs and the SDP state is set in both. The
        // endpoint's MTP attribute is the only difference, so the missing description can be laid
        // to it.
        const std::string held = "v=0\r\no=- 1 2 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                                 "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n";
        cSdpNegotiator sdp;
        ASSERT_EQ(sdp.sdpParse(held.c_str(), 0), 0);
        ctx.sipUpdateNetworkSideSdp(&sdp);
        auto ringing = uceResponse(180, "Ringing", "Contact: <sip:bob@10.0.0.2>\r\n");
        auto progress = std::make_unique<cUceProgress>();
        ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_RINGING, "", ringing.get(), true), 0);
        // In the PROGRESS the withheld description shows through the tunnelled item that says
        // there is no SDP. In the ADDRCOMPL the SDP area itself is examined, since it must stay
        // empty and not just be left unannounced.
        EXPECT_EQ(progress->m_pduInfo.hasDataType(cUcePduInfo::eTLV_Sip_NoChange_Sdp), mtp);
        auto acm = std::make_unique<cUceAddrCompl>();
        cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
        EXPECT_EQ(reinterpret_cast<const cSdpNegotiator&>(acm->m_sdpNegotiator).isSdpPresent(), !mtp);
        EXPECT_TRUE(hasParam(*acm, UCE_MSGPARAM_ALERTING_PARTY_ADDRESS));
        EXPECT_EQ(acm->m_alertingPartyAddress.m_host.getHostAddressText(), "10.0.0.2");
    }
}

// A response that announces remote ringback makes the engine connect both
// ways, whether the call has a session description to pass on yet or not.
TEST(UceAddrComplTest, RemoteRingbackConnectsBothWaysWithOrWithoutSdp)
{
    const std::string offer = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                              "m=audio 4000 RTP/AVP 0\r\n";
    struct
    {
        const char* name;
        bool sdp;
        const char* header;
        bool sendRecv;
    } const cases[] = {
        {"SDP, remote ringback", true, "P-Remote-RingBack: yes\r\n", true},
        {"no SDP, remote ringback", false, "P-Remote-RingBack: yes\r\n", true},
        {"SDP, no header", true, "", false},
        {"no SDP, no header", false, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        cSdpNegotiator sdp;
        if (c.sdp)
        {
            ctx.m_bits.m_sdpState = 1;
            ASSERT_EQ(sdp.sdpParse(offer.c_str(), 0), 0);
            ctx.sipUpdateNetworkSideSdp(&sdp);
        }
        auto ringing = uceResponse(180, "Ringing", c.header);
        auto acm = std::make_unique<cUceAddrCompl>();
        // The connection mode of a new message is read and not assumed. The rows without the
        // header must give back exactly this value, which shows that the builder does not write
        // the field for them; with the header it becomes 3.
        const uint8_t untouched = acm->m_connectionMode;
        cEventData data(nullptr, ringing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
        ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
        EXPECT_EQ(reinterpret_cast<const cSdpNegotiator&>(acm->m_sdpNegotiator).isSdpPresent(), c.sdp);
        EXPECT_EQ(acm->m_connectionMode, c.sendRecv ? 3 : untouched);
    }
}

namespace
{
// An application whose answer handling puts a forked early dialog's answer
// in place of the call's SDP, as the dialog proxy does.
class cForkedAnswerAppl : public cSipBaseCallpAppl
{
public:
    // Replaces the SDP it is handed with m_answer, which has to be parsed before the message is
    // formed. The count lets the test tell an adjustment made once from one made twice; the
    // resulting text would look the same in both cases.
    void handleDialogProxySDPResponse(cSdpNegotiator& sdp, cSipContext*, cSip*) override
    {
        ++m_adjusted;
        sdp.clear();
        sdp.setObject(m_answer);
    }
    cSdpNegotiator m_answer;
    int m_adjusted = 0;
};

// Gets the text out of a message's SDP area. The buffer is one byte larger than the largest SDP
// and starts out all zero, so even a full-length text is followed by a zero, and the returned
// string ends there.
std::string rawSdp(const sUceSdpArea& area)
{
    const auto& sdp = reinterpret_cast<const cSdpNegotiator&>(area);
    std::vector<char> text(MAX_SDP_PROTOCOL_DATA_SIZE + 1, '\0');
    sdp.getRawSDP(text.data(), text.size());
    return text.data();
}
}  // namespace

// The SDP of a provisional response reaches the engine as the application
// adjusts it, in the PROGRESS as in the ADDRCOMPL; the QSIG PROGRESS takes
// the call's SDP as it stands.
TEST(UceProgressTest, ProvisionalSdpIsTheApplicationsAdjustedCopy)
{
    const std::string callSdp = "v=0\r\no=- 1 2 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                "m=audio 4000 RTP/AVP 0\r\n";
    const std::string forkedSdp = "v=0\r\no=- 7 8 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
                                  "m=audio 4002 RTP/AVP 0\r\n";
    enum eBuilder
    {
        eProgress,
        eQsigProgress,
        eAddrCompl
    };
    struct
    {
        const char* name;
        eBuilder builder;
        bool adjusted;
    } const cases[] = {
        {"PROGRESS", eProgress, true},
        {"ADDRCOMPL", eAddrCompl, true},
        {"QSIG PROGRESS", eQsigProgress, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        ctx.m_bits.m_sdpState = 1;
        cSdpNegotiator sdp;
        ASSERT_EQ(sdp.sdpParse(callSdp.c_str(), 0), 0);
        ctx.sipUpdateNetworkSideSdp(&sdp);
        cForkedAnswerAppl appl;
        ASSERT_EQ(appl.m_answer.sdpParse(forkedSdp.c_str(), 0), 0);
        ctx.setSipAppl(&appl);
        cSipDialogBase dialog;
        // Application and dialog are set in each row. If the QSIG PROGRESS is not adjusted, that
        // is its own rule and not the lack of either.
        ctx.setApplicationDialog(&dialog);
        auto progressing = uceResponse(183, "Session Progress", "");
        std::string carried;
        if (c.builder == eAddrCompl)
        {
            auto acm = std::make_unique<cUceAddrCompl>();
            cEventData data(nullptr, progressing.get(), nullptr, reinterpret_cast<cUceBaseMsg*>(acm.get()));
            ASSERT_EQ(ctx.sipFormUCEAddrComplMsg(data), 0);
            carried = rawSdp(acm->m_sdpNegotiator);
        }
        else
        {
            auto progress = std::make_unique<cUceProgress>();
            if (c.builder == eProgress)
                ASSERT_EQ(ctx.sipFormUCEprgMsg(*progress, SIP_MSG_SESSIONPROGRESS, "", progressing.get(), true), 0);
            else
                ASSERT_EQ(ctx.sipFormUceProgressMessage(SIP_MSG_SESSIONPROGRESS, "", progressing.get(), *progress,
                                                        nullptr, 0),
                          0);
            carried = rawSdp(progress->m_sdpNegotiator);
        }
        // The count must be exactly 1 where an adjustment is expected. For the QSIG PROGRESS it
        // must be 0: the application is not asked at all, rather than asked and its answer
        // dropped.
        EXPECT_EQ(appl.m_adjusted, c.adjusted ? 1 : 0);
        EXPECT_NE(carried.find(c.adjusted ? "c=IN IP4 10.0.0.9" : "c=IN IP4 10.0.0.5"), std::string::npos) << carried;
        ctx.setApplicationDialog(nullptr);
        ctx.setSipAppl(nullptr);
    }
}
