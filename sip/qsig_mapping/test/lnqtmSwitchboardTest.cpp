// The tunnel switchboard's own lines and answers: how a received body is
// refused or announced (with the severity of each line), the answers owed to
// the peer that go before any call-engine message, and the Reject components
// merged into the message being sent.
#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "LnqtmSetup.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The test facade that also keeps the severity of every line; a level-1
// line is marked "LVL1:" as the base facade marks it.
class cSeverityFacade : public cTestFacade
{
public:
    // Each override records first and then calls the base, so that traced() and the other checks
    // of cTestFacade go on working. A null text is kept as an empty line, because a std::string
    // must not be built from a null pointer.
    void Trace(TraceSeverity severity, const char* text) const override
    {
        m_lines.emplace_back(severity, text != nullptr ? text : "");
        cTestFacade::Trace(severity, text);
    }
    void Level1Trace(TraceSeverity severity, const char* text) const override
    {
        m_lines.emplace_back(severity, std::string("LVL1:") + (text != nullptr ? text : ""));
        cTestFacade::Level1Trace(severity, text);
    }
    // The severity of the first line equal to the text, -1 when none is.
    int severityOf(const std::string& text) const
    {
        // The whole line must match, including blanks and numbers. The -1 cannot be taken for a
        // severity the tests look for, as these are 0, 1 and 2.
        for (const auto& [severity, line] : m_lines)
            if (line == text)
                return severity;
        return -1;
    }

    // The severity of the first line that starts with the text, -1 when none
    // does.
    int severityOfPrefix(const std::string& text) const
    {
        // Searching backwards from position 0 can only match at the start of the line, so the rest
        // of the line is not scanned. Used for lines that end in a byte count.
        for (const auto& [severity, line] : m_lines)
            if (line.rfind(text, 0) == 0)
                return severity;
        return -1;
    }

    // Mutable because the trace methods are const in the base and still have to record. The lines
    // stay in the order they were traced, which is what "first" means in the two searches.
    mutable std::vector<std::pair<int, std::string>> m_lines;
};

Bytes body(uint8_t discriminator, uint8_t type, const Bytes& ies = {})
{
    // The five-octet header: discriminator, length 2 of the call reference, reference 0x8001,
    // message type. This is where the "5 bytes" and "[8001]" in the expected lines come from.
    Bytes b{discriminator, 0x02, 0x80, 0x01, type};
    b.insert(b.end(), ies.begin(), ies.end());
    return b;
}

TEST(LnqtmSwitchboard, ReceivedBodiesAnnouncedOrRefusedAtTheirSeverity)
{
    struct sLine
    {
        std::string text;
        int severity;
    };
    struct sCase
    {
        const char* name;
        Bytes body;
        bool withMessage;       // a call-engine message to fill is given
        std::vector<sLine> lines;
        uint8_t recordedType;   // the invalid type recorded, 0 none
    };
    const Bytes setupBody = qsigtest::setup({});
    // Taken from the built body and not written as a number, so the expected line follows the
    // message builder when that changes.
    const std::string setupLength = std::to_string(setupBody.size());
    // The traces print the message type in decimal and the call reference in hex: 0x25 appears as
    // 37 and DISCONNECT, 0x45, as 69. Refusals are expected at severity 2, the unknown type at 1
    // and ordinary arrivals at 0. A missing message is refused for SETUP and PROGRESS but not for
    // RELEASE.
    const sCase cases[] = {
        {"a SETUP without a message to fill", setupBody, false,
         {{"LVL1:LNQTM:: ERROR--invalid null pointer passed in LNQTM::decodeTunnelledMessage!!! Type = 5", 2}}, 0},
        {"a PROGRESS without a message to fill", body(0x08, Q931::PROGRESS), false,
         {{"LVL1:LNQTM:: ERROR--invalid null pointer passed in LNQTM::decodeTunnelledMessage!!! Type = 3", 2}}, 0},
        {"a RELEASE goes on without one", body(0x08, Q931::RELEASE), false, {{"Received QSIG RELEASE", 0}}, 0},
        {"a bad discriminator", body(0x09, Q931::DISCONNECT), true,
         {{"LVL1:LNQTM: Received invalid Protocol = 9 CRV = [8001] Type = 69", 2}}, Q931::DISCONNECT},
        {"an unknown type", body(0x08, 0x25), true,
         {{"LNQTM:: Received Unknown message, 5 bytes", 1}, {"LNQTM: UNK Proto = 8 CRV = [8001] Type = 37", 1}},
         0x25},
        {"a SETUP", setupBody, true, {{"LNQTM:: Received SETUP, " + setupLength + " bytes", 0}}, 0},
        {"a RELEASE COMPLETE", body(0x08, Q931::RELEASE_COMPLETE), true, {{"LNQTM:: Received REL COMP, 5 bytes", 0}},
         0},
        {"a CONNECT ACKNOWLEDGE", body(0x08, Q931::CONNECT_ACKNOWLEDGE), true,
         {{"Received QSIG CONNECT ACK (ignored)", 0}}, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSeverityFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        cUceBaseMsg* msg = c.withMessage ? reinterpret_cast<cUceBaseMsg*>(setup.get()) : nullptr;
        // The result is 0 in each case, refused or not, so it cannot tell them apart; the trace
        // lines and the recorded type do.
        EXPECT_EQ(LNQTM::decodeTunnelledMessage(c.body.data(), c.body.size(), msg, &facade), 0);
        for (const sLine& l : c.lines)
            EXPECT_EQ(facade.severityOf(l.text), l.severity) << l.text;
        uint8_t type = 0;
        // The cause is the return value and the type comes through the reference. With nothing
        // recorded the cause is 0 and the type keeps the 0 it was given.
        EXPECT_EQ(facade.getInvalidMessageCause(type), c.recordedType != 0 ? 97 : 0);
        EXPECT_EQ(type, c.recordedType);
        // Only a SETUP that reached its mapper is owed a CALL PROCEEDING.
        const bool mappedSetup = c.withMessage && c.body == setupBody;
        EXPECT_EQ(facade.hasSetupAck(), mappedSetup);
    }
}

TEST(LnqtmSwitchboard, RefusedTypeAnsweredByStatusBeforeTheEngineMessage)
{
    // A body of an unknown type in an active call: the next coding sends a
    // STATUS with cause 97 naming the type, whatever the engine asked for.
    cSeverityFacade facade;
    facade.setCRV(0x8001);
    facade.setCallState(SMFacade::Active);
    facade.gotChannel();
    const Bytes unknown = body(0x08, 0x25);
    auto ignored = std::make_unique<cUceProgress>();
    // Only the effect on the facade matters here: it now holds the refused type, and the next
    // coding finds it there.
    LNQTM::incomingQSIG(unknown, reinterpret_cast<cUceBaseMsg*>(ignored.get()), &facade, false);
    auto progress = std::make_unique<cUceProgress>();
    std::vector<uint8_t> out;
    bool advance = true;
    // The engine asked for a PROGRESS but gets a STATUS, and its own message is not coded in this
    // call. The same PROGRESS has to be handed in again, as is done at the end of this test.
    ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(progress.get()), &facade, out, advance));
    const Q931::ITU_Message status(out);
    EXPECT_EQ(status.Type(), Q931::STATUS);
    // Cause 97 is 0x61 and the last-octet bit 0x80 makes it 0xE1; the refused type 0x25 follows as
    // the diagnostic. The length 3 counts the location octet, the cause and that type.
    EXPECT_EQ(status.IE(0).octets(), (Bytes{0x08, 0x03, 0x81, 0xE1, 0x25}));
    EXPECT_EQ(facade.severityOf("LNQTM: Message problem = 97 for CRV [8001]"), 0);
    uint8_t type = 0;
    EXPECT_EQ(facade.getInvalidMessageCause(type), 0) << "answered once";
    out.clear();
    ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(progress.get()), &facade, out, advance));
    EXPECT_EQ(Q931::ITU_Message(out).Type(), Q931::PROGRESS);
}

TEST(LnqtmSwitchboard, ConnectAcknowledgedBeforeTheEngineMessage)
{
    // The peer's CONNECT to our SETUP: its mapper owes a CONNECT
    // ACKNOWLEDGE, sent without elements under the call's reference ahead
    // of the engine's own message, and only once.
    cSeverityFacade facade;
    facade.setCRV(0x0123);
    facade.setCallState(SMFacade::Initiated);
    auto answer = std::make_unique<cUceAnswer>();
    // The top bit of the call reference is the flag of Q.931, set by the side that did not open
    // the call. Our call 0x0123 therefore comes back from the peer as 0x81 0x23 and goes out below
    // as 0x01 0x23.
    const Bytes connect{0x08, 0x02, 0x81, 0x23, Q931::CONNECT};
    LNQTM::incomingQSIG(connect, reinterpret_cast<cUceBaseMsg*>(answer.get()), &facade, true);
    ASSERT_TRUE(facade.hasConnectAck());
    // Owed answers count as pending data, which lets a caller learn that there is something to
    // send without an engine message at hand.
    ASSERT_TRUE(LNQTM::pendingData(&facade));
    auto progress = std::make_unique<cUceProgress>();
    std::vector<uint8_t> out;
    bool advance = true;
    ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(progress.get()), &facade, out, advance));
    EXPECT_EQ(out, (Bytes{0x08, 0x02, 0x01, 0x23, Q931::CONNECT_ACKNOWLEDGE}));
    EXPECT_EQ(facade.severityOf("LNQTM: CONNECT ACK for CRV [0123]"), 0);
    EXPECT_FALSE(facade.hasConnectAck());
    out.clear();
    // The flag was cleared by the first call, so the same engine message is now coded as itself.
    // Were the flag left set, each further call would yield another acknowledgement and the
    // PROGRESS would never go out.
    ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(progress.get()), &facade, out, advance));
    EXPECT_EQ(Q931::ITU_Message(out).Type(), Q931::PROGRESS);
}

TEST(LnqtmSwitchboard, CallProceedingNamesTheChannelOfTheConnectionKind)
{
    // (data kind of the facade, 0 none) -> the Channel identification.
    const std::pair<int, Bytes> cases[] = {
        {0, {0x18, 0x03, 0x81, 0x83, 0x81}},
        {LNQTM::FACADE_DATA_MWI, {0x18, 0x01, 0xAC}},
        {LNQTM::FACADE_DATA_CALL_COMPLETION, {0x18, 0x01, 0xAC}},
        {LNQTM::FACADE_DATA_GROUP_INDICATION, {0x18, 0x01, 0xAC}},
    };
    for (const auto& [kind, channel] : cases)
    {
        SCOPED_TRACE(kind);
        cSeverityFacade facade;
        // Marks a CALL PROCEEDING as owed, the same mark a mapped SETUP leaves.
        facade.setupAck();
        facade.setCRV(0x8005);
        if (kind != 0)
        {
            // The three kinds get a buffer of the same contents and size, so what sets them apart
            // from the plain call is that data of this kind is present.
            uint8_t data[64] = {};
            facade.setData(kind, data, sizeof data);
        }
        std::vector<uint8_t> out;
        bool advance = true;
        // No engine message is needed for an owed answer, hence the null pointer.
        ASSERT_TRUE(LNQTM::createTunnelMessage(nullptr, &facade, out, advance));
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.Type(), Q931::CALL_PROCEEDING);
        // ASSERT, because the next line reads element 0.
        ASSERT_EQ(m.NumIEs(), 1);
        EXPECT_EQ(m.IE(0).octets(), channel);
        EXPECT_EQ(facade.severityOf("LNQTM: CALL PROCEEDING for CRV [8005]"), 0);
        EXPECT_FALSE(facade.hasSetupAck());
    }
}

TEST(LnqtmSwitchboard, RejectionsMergedByElementIdentifier)
{
    // Elements of the target: Cause 0x08, Progress 0x1E, a single-octet
    // Sending complete 0xA1. The Reject elements (0x1C) go in their order
    // after every element of a lower identifier and before the first higher
    // one; a placeholder message becomes the FACILITY itself.
    cSeverityFacade facade;
    facade.setCRV(0x8001);
    for (const uint16_t id : {7, 9})
        facade.AddRejectedOperation(id);
    Q931::ITU_Message target(0x08, 0x8001, Q931::DISCONNECT);
    target.AddIE(Q931::CauseIE(Q931::LOC_PRIVATE_LOCAL, 16));
    target.AddIE(Q931::ProgressIE(Q931::LOC_USER, 8));
    // A single-octet element has neither length nor contents, hence 0 and a null pointer.
    target.AddIE(LNQTM::IE_SENDING_COMPLETE, 0, nullptr);
    // Going through the target: 0x08 is lower than 0x1C and stays in front, 0x1E is the first
    // higher one, so both Rejects go in before it and 0xA1 stays last.
    LNQTM::addRejection(&facade, target);
    EXPECT_EQ(target.Type(), Q931::DISCONNECT);
    EXPECT_EQ(target.CRV(), 0x8001u);
    std::vector<int> ids;
    std::vector<int> rejected;
    for (int i = 0; i < target.NumIEs(); ++i)
    {
        ids.push_back(target.IE(i).Id());
        if (target.IE(i).Id() != Q931::IE_FACILITY)
            continue;
        // The target had no Facility element of its own, so each one found here must be a Reject,
        // and its id is the invoke identifier that was refused.
        const Q932::FacilityIE f(target.IE(i));
        const auto reject = f.operation(0);
        EXPECT_EQ(reject->identifier(), Q932::REJECT_tag);
        EXPECT_EQ(f.interpretation(), Q932::IAPDU_DISCARD);
        rejected.push_back(reject->id());
    }
    EXPECT_EQ(ids, (std::vector<int>{0x08, 0x1C, 0x1C, 0x1E, 0xA1}));
    EXPECT_EQ(rejected, (std::vector<int>{7, 9}));
    // Merging empties the list; otherwise the same rejections would be sent again with the next
    // message.
    EXPECT_EQ(facade.numRejectedOperations(), 0);
    // The two blanks before CRV belong to the traced text, and the line is compared as a whole.
    EXPECT_EQ(facade.severityOf("LNQTM: Rejecting 2 for  CRV [8001]"), 0);

    facade.AddRejectedOperation(11);
    // Type 255 is the placeholder: with a rejection to carry it turns into FACILITY, whereas the
    // DISCONNECT above kept its type.
    Q931::ITU_Message placeholder(0x08, 0x8001, 255);
    LNQTM::addRejection(&facade, placeholder);
    EXPECT_EQ(placeholder.Type(), Q931::FACILITY);
    ASSERT_EQ(placeholder.NumIEs(), 1);
    EXPECT_EQ(Q932::FacilityIE(placeholder.IE(0)).operation(0)->id(), 11);

    // Nothing rejected: the message is left as it is, without a line.
    cSeverityFacade quiet;
    Q931::ITU_Message untouched(0x08, 0x8001, Q931::DISCONNECT);
    LNQTM::addRejection(&quiet, untouched);
    EXPECT_EQ(untouched.NumIEs(), 0);
    EXPECT_TRUE(quiet.m_lines.empty());
}

TEST(LnqtmSwitchboard, RejectionOfAReceivedInvokeRidesOnTheClearingMessage)
{
    // An unknown invoke under "reject" interpretation in a received FACILITY
    // is rejected in the DISCONNECT the engine's RELEASE then asks for,
    // behind the Cause element.
    cSeverityFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.gotChannel();
    // The invoke identifier 21 is what the Reject has to name; 250 is the operation that is not
    // known. The interpretation decides what becomes of it, so with another one this test would
    // have nothing to count.
    const Q932::FacilityIE unknown(nullptr, Q932::IAPDU_REJECT,
                                   Q932::RoseInvoke(21, ASN1::Integer(250), ASN1::Null()));
    // A FACILITY is decoded for its operations even without a message to fill. The rejection is
    // not sent at once but waits on the facade for the next message that is coded.
    LNQTM::incomingQSIG(body(0x08, Q931::FACILITY, unknown.octets()), nullptr, &facade, false);
    ASSERT_EQ(facade.numRejectedOperations(), 1);
    cUceRelease release;
    release.m_causeValue = 16;
    setParam(release, UCE_MSGPARAM_CAUSE_VALUE);
    std::vector<uint8_t> out;
    bool advance = true;
    // The release asked for by the engine becomes a DISCONNECT here because the call is active and
    // has its channel.
    ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(&release), &facade, out, advance));
    const Q931::ITU_Message m(out);
    EXPECT_EQ(m.Type(), Q931::DISCONNECT);
    ASSERT_GE(m.NumIEs(), 2);
    EXPECT_EQ(m.IE(0).Id(), Q931::IE_CAUSE);
    int rejects = 0;
    // Starts at 1 because element 0 was just checked to be the Cause. Facility elements with other
    // components are allowed and not counted; exactly one Reject must be there.
    for (int i = 1; i < m.NumIEs(); ++i)
    {
        if (m.IE(i).Id() != Q931::IE_FACILITY)
            continue;
        const auto component = Q932::FacilityIE(m.IE(i)).operation(0);
        if (component->identifier() == Q932::REJECT_tag)
        {
            EXPECT_EQ(component->id(), 21);
            ++rejects;
        }
    }
    EXPECT_EQ(rejects, 1);
    EXPECT_EQ(facade.numRejectedOperations(), 0);
}

TEST(LnqtmSwitchboard, ClearingMessageTracedWithItsReasons)
{
    struct sCase
    {
        const char* name;
        SMFacade::CallStates state;
        bool channel;
        bool release;     // a release with cause 17 is pending
        bool clearCall;   // a clear-call request is pending
        bool t308;
        uint8_t type;
        const char* text;
        Bytes cause;
    };
    // The fourth octet of each Cause is the value with 0x80 added: 17 gives 0x91, 31 gives 0x9F
    // and 63 gives 0xBF. The pending release brings its own 17; the T308 case has neither a
    // release nor a clear-call request and gets 31; the clear-call request gets 63. In state
    // Release the missing channel leads to RELEASE COMPLETE, the fired timer to RELEASE.
    const sCase cases[] = {
        {"a call not yet answered", SMFacade::Initiated, true, true, false, false, Q931::RELEASE_COMPLETE,
         "In createClearing State Initial LNQTM: Building REL COMP Message", {0x08, 0x02, 0x81, 0x91}},
        {"a release without a channel in state Release", SMFacade::Release, false, true, false, false,
         Q931::RELEASE_COMPLETE, "In createClearing Check for no channel LNQTM: Building REL COMP Message",
         {0x08, 0x02, 0x81, 0x91}},
        {"T308 fired in state Release", SMFacade::Release, true, false, false, true, Q931::RELEASE,
         "In createClearing Check for terminal States The timer T308 fired in terminal State.Construct RELEASE "
         "LNQTM: Building RELEASE Message",
         {0x08, 0x02, 0x81, 0x9F}},
        {"a clear-call request in an active call", SMFacade::Active, true, false, true, false, Q931::DISCONNECT,
         "In createClearing LNQTM: Building DISCONNECT Message", {0x08, 0x02, 0x81, 0xBF}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSeverityFacade facade;
        // State, channel, pending request and timer are all put on the facade before the coding,
        // because the clearing is chosen from them alone: no engine message is given.
        facade.setCallState(c.state);
        if (c.channel)
            facade.gotChannel();
        if (c.release)
            facade.sendRelease(17, 0, nullptr);
        if (c.clearCall)
            facade.ClearCall(1, 0, 0);
        facade.setTimerT308Flag(c.t308);
        std::vector<uint8_t> out;
        bool advance = true;
        ASSERT_TRUE(LNQTM::createTunnelMessage(nullptr, &facade, out, advance));
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.Type(), c.type);
        EXPECT_EQ(m.IE(0).octets(), c.cause);
        EXPECT_EQ(facade.severityOf(c.text), 0);
        // Takes the last-octet bit off again, as the trace prints the plain value: 0x91 & 0x7F is
        // 17.
        const int cause = c.cause[3] & 0x7F;
        EXPECT_EQ(facade.severityOf("LNQTM: Adding CAUSE " + std::to_string(cause)), 0);
        const std::string size = std::to_string(out.size());
        // The size stands twice in the line, once as the saved output and once as the length of
        // the message, and both must equal what the caller received. The missing blank before "the
        // message.Length" belongs to the text.
        EXPECT_EQ(facade.severityOf("LNQTM: After save_message the size of the message is =" + size +
                                    "the message.Length =" + size),
                  0);
    }
}

TEST(LnqtmSwitchboard, NothingGeneratedEmptiesTheOutput)
{
    // An engine FACILITY in a tandem call builds nothing: the output the
    // caller handed in is emptied. A clearing owed in state Null sends
    // nothing either, and leaves the output as it was.
    const Bytes earlier{0x08, 0x02, 0x80, 0x01, Q931::ALERTING};
    cSeverityFacade tandem;
    tandem.setCallState(SMFacade::Active);
    // This makes the call a tandem one; the state is Active, so the state is not the reason that
    // nothing is built.
    tandem.clearInterworking();
    cUceFacility facility;
    std::vector<uint8_t> out = earlier;
    bool advance = true;
    EXPECT_FALSE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(&facility), &tandem, out, advance));
    EXPECT_EQ(tandem.severityOf("LNQTM: No message generated!"), 0);
    EXPECT_TRUE(out.empty());

    cSeverityFacade idle;
    idle.sendRelease(16, 0, nullptr);
    out = earlier;
    // After this false return the output still holds the earlier ALERTING, so a caller must go by
    // the return value and not by whether the output is empty.
    EXPECT_FALSE(LNQTM::createTunnelMessage(nullptr, &idle, out, advance));
    EXPECT_EQ(out, earlier);
    // -1 means that the line was not traced at all, unlike in the tandem case above.
    EXPECT_EQ(idle.severityOf("LNQTM: No message generated!"), -1);
}

TEST(LnqtmSwitchboard, EngineProgressTriedInItsOrder)
{
    enum eKind
    {
        PATH_RESERVATION,
        DIVERSION,
        RINGING,
    };
    struct sCase
    {
        const char* what;
        eKind kind;
        SMFacade::CallStates state;
        // -1 and not 0 stands for "none", so that 0 remains free as a description; the indicator
        // is then not set at all.
        int description;  // progress indicator description, -1 none
        bool media;
        uint8_t type;
        std::vector<std::string> lines;
        bool advance;
    };
    // The expected order is path reservation, diversion, ringing, plain PROGRESS. Ringing gives an
    // ALERTING only while the call is in state Present; once it is Received the same event falls
    // through to PROGRESS. For path reservation, media on the facade or an indicator with
    // description 8 keeps advance true, and with neither it becomes false.
    const sCase cases[] = {
        {"path reservation without media", PATH_RESERVATION, SMFacade::Received, -1, false, Q931::PROGRESS,
         {"LNQTM: UceProgress Path Reservation info", "LNQTM: Generated PROGRESS for CRV [8001] with "}, false},
        {"path reservation announcing in-band information", PATH_RESERVATION, SMFacade::Received, 8, false,
         Q931::PROGRESS, {"LNQTM: UceProgress Path Reservation info"}, true},
        {"path reservation with media", PATH_RESERVATION, SMFacade::Received, 2, true, Q931::PROGRESS,
         {"LNQTM: UceProgress Path Reservation info"}, true},
        {"a diversion", DIVERSION, SMFacade::Received, -1, true, Q931::FACILITY,
         {"LNQTM: UceProgress with Diversion, attempting to build FACILITY",
          "LNQTM: Generated FACILITY from UceProgress for CRV [8001] with "},
         true},
        {"ringing before the call is received", RINGING, SMFacade::Present, -1, true, Q931::ALERTING,
         {"LNQTM: UceProgress with eventType=UCE_CALL_RINGING, attempting to build ALERTING",
          "LNQTM: Generated ALERTING from UceProgress for CRV [8001] with "},
         true},
        {"ringing once the call is received", RINGING, SMFacade::Received, -1, false, Q931::PROGRESS,
         {"LNQTM: Generated PROGRESS for CRV [8001] with "}, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSeverityFacade facade;
        facade.setCRV(0x8001);
        facade.setCallState(c.state);
        facade.m_media = c.media;
        auto p = std::make_unique<cUceProgress>();
        switch (c.kind)
        {
        case PATH_RESERVATION:
            // A path reservation needs both sides of the condition: the invoke noted on the facade
            // and the parameter in the engine message.
            facade.setPathReservationInvoke(4);
            setParam(*p, UCE_MSGPARAM_EXT3_PATH_RESERVATION);
            break;
        case DIVERSION:
            // The number is stored in the redirecting party, while the two marks name the
            // redirection number and its notification.
            p->m_redirectingParty.m_numInfo = qsigtest::numInfo("3001");
            setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER);
            setParam(*p, UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION);
            break;
        // The value 1 is the event that the expected trace calls UCE_CALL_RINGING.
        case RINGING: p->m_eventType = 1; break;
        }
        if (c.description >= 0)
        {
            p->m_progressIndicator = {0, 0, static_cast<uint8_t>(c.description)};
            setParam(*p, UCE_MSGPARAM_PROGRESS_INDICATOR);
        }
        std::vector<uint8_t> out;
        // Starts as true, so an expected false proves that the coder cleared it, while an expected
        // true shows that it was left standing.
        bool advance = true;
        ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(p.get()), &facade, out, advance));
        EXPECT_EQ(Q931::ITU_Message(out).Type(), c.type);
        // Compared by their start only, because the "Generated" lines go on with the size of the
        // message.
        for (const std::string& line : c.lines)
            EXPECT_EQ(facade.severityOfPrefix(line), 0) << line;
        EXPECT_EQ(advance, c.advance);
    }
}

TEST(LnqtmSwitchboard, InformationRequestsAndResponsesByStateAndConnection)
{
    struct sCase
    {
        const char* what;
        bool response;
        int dataId;  // 0 none
        int32_t infoType;
        SMFacade::CallStates state;
        uint8_t sent;  // 0 nothing
        std::vector<std::string> lines;
    };
    // The state is printed as a number: 0 is NullState and 10 is Active. A call-completion request
    // may open its connection in NullState; in an active call without matching data it is ignored.
    // The responses are told apart by the kind of data on the facade, and without any the trace
    // says "Uknown", spelled as the coder writes it.
    const sCase cases[] = {
        {"a call-completion request opens its connection", false, 0, RE_CCS_SIPQ, SMFacade::NullState, Q931::SETUP,
         {"LNQTM: Received UCE_MSGTYPE_INFO_REQUEST: when sm_facade->CallState= 0",
          "LNQTM: Generated CISC-SETUP for CRV [8001] with "}},
        {"a request of a kind the connection is not", false, 0, RE_CCS_SIPQ, SMFacade::Active, 0,
         {"LNQTM: Received UCE_MSGTYPE_INFO_REQUEST: when sm_facade->CallState= 10",
          "LNQTM ERROR: request type[23] does not match with facade data. Ignoring"}},
        {"a request while the connection is offered", false, LNQTM::FACADE_DATA_CALL_COMPLETION, REQ_NWCPU,
         SMFacade::Present, Q931::RELEASE,
         {"LNQTM: Generated RELEASE for CRV [8001] with "}},
        {"a response on a pickup connection", true, LNQTM::FACADE_DATA_GROUP_INDICATION, REQ_NWCPU, SMFacade::Active,
         0,
         {"LNQTM: Received UCE_MSGTYPE_INFO_RESPONSE: when sm_facade->CallState= 10",
          "LNQTM: NWCPU CISC call found when sm_facade->CallState= 10"}},
        {"a response on a call-completion connection", true, LNQTM::FACADE_DATA_CALL_COMPLETION, RE_CCS_SIPQ,
         SMFacade::Active, 0, {"unrecongnized operType of CISC call CCBS/CCNR,ignored  and callState= 10"}},
        {"a response on no such connection", true, 0, RE_CCS_SIPQ, SMFacade::Active, 0,
         {"unrecongnized operType of CISC call Uknown,ignored  and callState= 10"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSeverityFacade facade;
        facade.setCRV(0x8001);
        facade.setCallState(c.state);
        if (c.dataId != 0)
        {
            // One octet is enough to make the facade hold data of this kind; the kind is what the
            // cases vary.
            const uint8_t record = 1;
            facade.setData(c.dataId, &record, 1);
        }
        // Requests and responses share one class here. A response keeps the message id the object
        // is built with, a request gets its own, and the coder goes by that id to tell them apart.
        auto request = std::make_unique<cUceInfoResponse>();
        if (!c.response)
            request->m_messageId = UCE_MSGTYPE_INFO_REQUEST;
        request->m_InfoType = c.infoType;
        request->m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCBS;
        request->m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
        std::vector<uint8_t> out;
        bool advance = true;
        const bool built =
            LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(request.get()), &facade, out, advance);
        if (c.sent != 0)
        {
            // ASSERT, since the next line parses the output and there is none when nothing was
            // built.
            ASSERT_TRUE(built);
            EXPECT_EQ(Q931::ITU_Message(out).Type(), c.sent);
        }
        else if (built)
        {
            // Only a pickup response may build its FACILITY.
            EXPECT_EQ(c.dataId, LNQTM::FACADE_DATA_GROUP_INDICATION);
            EXPECT_EQ(Q931::ITU_Message(out).Type(), Q931::FACILITY);
        }
        for (const std::string& line : c.lines)
            EXPECT_EQ(facade.severityOfPrefix(line), 0) << line;
        if (c.sent == Q931::SETUP)
        {
            // The size is known only after the coding, so this line cannot stand in the table.
            // "bytesand" is written as traced, and the state in it is still 0: the line is traced
            // while the call is in NullState.
            const std::string tail = std::to_string(out.size()) + " bytesand CallState= 0";
            EXPECT_EQ(facade.severityOf("LNQTM: Generated CISC-SETUP for CRV [8001] with " + tail), 0);
        }
    }
}

TEST(LnqtmSwitchboard, AddressCompleteByStateAndDiversion)
{
    struct sCase
    {
        const char* what;
        SMFacade::CallStates state;
        bool divertedHere;   // a divertingLegInformation1 was sent
        bool leg3Sent;
        int32_t eventType;
        int32_t connectionMode;
        uint8_t type;
        const char* line;   // a line starting so, null none
        bool advance;
    };
    // The first and third cases both have a leg 1 sent and a leg 3 owed. Only the one in state
    // Received with connection mode 2 gives the FACILITY; the offered call rings with an ALERTING.
    // Once leg 3 is sent the message is an ordinary PROGRESS. The last case has the ringing event
    // as well, but with connection mode 2 an offered call gets a PROGRESS.
    const sCase cases[] = {
        {"diverted, leg 3 owed", SMFacade::Received, true, false, 1, 2, Q931::FACILITY,
         "LNQTM: UceAddrCompl used for FACILITY with DivLeg3", true},
        {"diverted, leg 3 already sent", SMFacade::Received, true, true, 4, 2, Q931::PROGRESS,
         "LNQTM: Generated PROGRESS for CRV [8001] with ", true},
        {"offered call ringing", SMFacade::Present, true, false, 1, 0, Q931::ALERTING,
         "LNQTM: Generated ALERTING for CRV [8001] with ", true},
        {"offered call, session progress", SMFacade::Present, false, false, 4, 0, Q931::PROGRESS,
         "LNQTM: Generated PROGRESS for CRV [8001] with ", false},
        {"offered call ringing, connection mode 2", SMFacade::Present, false, false, 1, 2, Q931::PROGRESS, nullptr,
         false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSeverityFacade facade;
        facade.setCRV(0x8001);
        facade.setCallState(c.state);
        // Both marks are set as if the messages had been sent earlier in the call: leg 1 without
        // leg 3 is what makes leg 3 owed.
        if (c.divertedHere)
            facade.setGenerated_Divleg1();
        if (c.leg3Sent)
            facade.setGenerated_Divleg3();
        auto a = std::make_unique<cUceAddrCompl>();
        a->m_eventType = c.eventType;
        a->m_connectionMode = c.connectionMode;
        std::vector<uint8_t> out;
        bool advance = true;
        ASSERT_TRUE(LNQTM::createTunnelMessage(reinterpret_cast<const cUceBaseMsg*>(a.get()), &facade, out, advance));
        EXPECT_EQ(Q931::ITU_Message(out).Type(), c.type);
        // The last case names no line, and a std::string must not be built from its null pointer.
        if (c.line != nullptr)
            EXPECT_EQ(facade.severityOfPrefix(c.line), 0) << c.line;
        EXPECT_EQ(advance, c.advance);
    }
}

TEST(LnqtmSwitchboard, SavedOutputIsExactlyTheMessage)
{
    // What the caller handed in is replaced, never appended to.
    cSeverityFacade facade;
    facade.setCRV(0x8001);
    facade.setupAck();
    std::vector<uint8_t> out{0xEE, 0xEE, 0xEE};
    bool advance = true;
    ASSERT_TRUE(LNQTM::createTunnelMessage(nullptr, &facade, out, advance));
    EXPECT_EQ(out, (Bytes{0x08, 0x02, 0x80, 0x01, Q931::CALL_PROCEEDING, 0x18, 0x03, 0x81, 0x83, 0x81}));
    // The output now holds ten octets and this message has five, so saving must also shorten it; a
    // plain overwrite would leave the old channel element at the end.
    Q931::ITU_Message m(0x08, 0x8001, Q931::CONNECT_ACKNOWLEDGE);
    LNQTM::save_message(m, out);
    EXPECT_EQ(out, (Bytes{0x08, 0x02, 0x80, 0x01, Q931::CONNECT_ACKNOWLEDGE}));
}
}  // namespace
