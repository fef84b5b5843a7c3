// Clearing through the entry points and a test facade: DISCONNECT, RELEASE
// and RELEASE COMPLETE received into the call-engine RELEASE, the clearing
// messages built from a call-engine RELEASE with the answers owed, and
// malformed clearing bodies refused without anything leaving the library.
#include "Lnqtm.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmNumberFields.h"
#include "RoseDispatch.h"
#include "LnqtmCallRerouting.h"

#include "UceMsgParam.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceRelease.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes clearing(uint8_t type, const std::vector<Q931::ITU_IE>& ies, uint16_t crv = 0x8001)
{
    // The default call reference gives the octets 0x80 0x01 that the hand-written messages further
    // down also carry. Elements are added in the order given, which is part of the input: several
    // handlers let what came first win.
    Q931::ITU_Message m(0x08, crv, type);
    for (const Q931::ITU_IE& ie : ies)
        m.AddIE(ie);
    return m.octets();
}

Q931::ITU_IE causeIE(uint8_t cause, const Bytes& diagnostics = {}, Q931::Locations location = Q931::LOC_USER)
{
    // Without diagnostics a null pointer goes with a length of 0. The length is narrowed to one
    // octet, so at most 255 diagnostics octets can be asked for.
    return Q931::CauseIE(location, cause, diagnostics.empty() ? nullptr : diagnostics.data(),
                         static_cast<uint8_t>(diagnostics.size()));
}

// The Cause element of a built message (the first element).
Bytes causeOf(const Bytes& qsig)
{
    // Returns the whole element with identifier and length, for example 08 02 80 90 for location 0
    // and cause 16. It holds for messages that put their Cause first, as the clearing messages
    // here do.
    return Q931::ITU_Message(qsig).IE(0).octets();
}

TEST(LnqtmClearingReceived, CausesIntoTheEngineReleaseAndTheFacade)
{
    struct sCase
    {
        const char* name;
        uint8_t type;
        uint8_t cause;
        int engineCause;
        uint8_t facadeCause;  // release request afterwards (0 none)
        bool owesRelease;     // a RELEASE is owed (DISCONNECT answered)
    };
    // A DISCONNECT of 54 becomes 55 both for the engine and for the answer, while RELEASE and
    // RELEASE COMPLETE leave 54 as it is. Only the DISCONNECT rows owe a RELEASE, and after
    // RELEASE COMPLETE no release cause is kept since nothing more has to be sent.
    const sCase cases[] = {
        {"DISCONNECT of call barred", Q931::DISCONNECT, 54, 55, 55, true},
        {"DISCONNECT of normal clearing", Q931::DISCONNECT, 16, 16, 16, true},
        {"RELEASE keeps 54", Q931::RELEASE, 54, 54, 54, false},
        {"RELEASE COMPLETE keeps 54", Q931::RELEASE_COMPLETE, 54, 54, 0, false},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        // Clearing is received in an established call; the final true lets the message move the
        // call state.
        facade.setCallState(SMFacade::Active);
        cUceRelease rel;
        EXPECT_TRUE(LNQTM::incomingQSIG(clearing(c.type, {causeIE(c.cause)}), reinterpret_cast<cUceBaseMsg*>(&rel),
                                        &facade, true))
            << c.name;
        EXPECT_EQ(rel.m_causeValue, c.engineCause) << c.name;
        EXPECT_EQ(rel.m_location, 0) << c.name;
        // The engine looks at the parameter bits, so a value without its bit would go unnoticed.
        // Diagnostics must not be announced when the Cause had none.
        EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE) && hasParam(rel, UCE_MSGPARAM_LOCATION)) << c.name;
        EXPECT_FALSE(hasParam(rel, UCE_MSGPARAM_DIAGNOSTICS)) << c.name;
        uint8_t length = 0;
        uint8_t diagnostics[3] = {};
        // Returns the cause of the pending release request and fills in its diagnostics; 0 means
        // no request.
        EXPECT_EQ(facade.getRelease(length, diagnostics), c.facadeCause) << c.name;
        EXPECT_EQ(facade.hasDisconnectAck(), c.owesRelease) << c.name;
        EXPECT_TRUE(facade.isUceReleased()) << c.name;
        uint8_t invalid = 0;
        // A well-formed message must not leave a refusal behind, because a recorded refusal would
        // make the next outgoing message a STATUS.
        EXPECT_EQ(facade.getInvalidMessageCause(invalid), 0) << c.name;
    }
}

TEST(LnqtmClearingReceived, DiagnosticsCutToTheirFields)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    cUceRelease rel;
    // Forty octets counting from 1 exceed both destinations. Octet i holds i + 1, so the last
    // octet kept tells where the cut was made.
    Bytes diagnostics(40);
    for (std::size_t i = 0; i < diagnostics.size(); ++i)
        diagnostics[i] = static_cast<uint8_t>(i + 1);
    LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(17, diagnostics)}), reinterpret_cast<cUceBaseMsg*>(&rel),
                        &facade, true);
    // The engine message takes 31 octets, the last of them with value 31 at index 30.
    EXPECT_EQ(rel.m_diagnosticsLength, 31);
    EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_DIAGNOSTICS));
    EXPECT_EQ(rel.m_diagnostics[30], 31);
    uint8_t length = 0;
    uint8_t kept[3] = {};
    EXPECT_EQ(facade.getRelease(length, kept), 17);
    // The facade keeps three octets for the answer, independent of the 31 given to the engine. The
    // array passed to getRelease has just that size.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(kept[2], 3);
}

TEST(LnqtmClearingReceived, WithoutEngineMessageOrCause)
{
    // A DISCONNECT without a call-engine message still owes the RELEASE.
    cTestFacade disc;
    // This facade is used again at the end of the test, where its recorded DISCONNECT decides the
    // outcome.
    disc.setCallState(SMFacade::Active);
    // The result is true although there is no engine message to fill: the cause, the owed answer
    // and the new state live in the facade.
    EXPECT_TRUE(LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(17)}), nullptr, &disc, true));
    EXPECT_TRUE(disc.hasDisconnectAck());
    EXPECT_EQ(disc.m_data.m_releaseCause, 17);
    EXPECT_EQ(disc.getCallState(), SMFacade::Disconnect);
    // A RELEASE without a cause asks for normal clearing.
    cTestFacade rel;
    rel.setCallState(SMFacade::Disconnect);
    // False here, in contrast to the DISCONNECT above. A temporary engine message stands in for
    // the missing one, so the usual decoding still runs and the default cause 16 reaches the
    // facade.
    EXPECT_FALSE(LNQTM::incomingQSIG(clearing(Q931::RELEASE, {}), nullptr, &rel, true));
    EXPECT_EQ(rel.m_data.m_releaseCause, 16);
    EXPECT_TRUE(rel.traced("Using temporary UCE Message for Release"));
    // RELEASE COMPLETE after a DISCONNECT of 17: the engine hears 17 whatever
    // the RELEASE COMPLETE says.
    cUceRelease engine;
    // The facade still holds 17 from the DISCONNECT. The first cause explains why the call ended,
    // so the 31 of the closing message does not replace it.
    LNQTM::incomingQSIG(clearing(Q931::RELEASE_COMPLETE, {causeIE(31)}), reinterpret_cast<cUceBaseMsg*>(&engine),
                        &disc, true);
    EXPECT_EQ(engine.m_causeValue, 17);
    EXPECT_EQ(engine.m_location, 0);
    EXPECT_EQ(disc.getCallState(), SMFacade::NullState);
}

TEST(LnqtmClearingReceived, MalformedBodiesRefusedOnEveryPath)
{
    struct sCase
    {
        const char* name;
        Bytes qsig;
    };
    // The bodies break at different depths: a length that promises more than is there, a Cause
    // without its value, a component cut inside a Facility, an empty call state, and headers that
    // are themselves short or wrong. None may raise an exception out of the library.
    const sCase cases[] = {
        {"DISCONNECT with a cause cut short", {0x08, 0x02, 0x80, 0x01, 0x45, 0x08, 0x02, 0x80}},
        {"DISCONNECT with a one-octet cause", {0x08, 0x02, 0x80, 0x01, 0x45, 0x08, 0x01, 0x80}},
        {"RELEASE with octet 3a and no cause", {0x08, 0x02, 0x80, 0x01, 0x4D, 0x08, 0x02, 0x00, 0x88}},
        {"RELEASE COMPLETE with a bad Facility", {0x08, 0x02, 0x80, 0x01, 0x5A, 0x1C, 0x03, 0x9F, 0xA1, 0x05}},
        {"STATUS with an empty call state", {0x08, 0x02, 0x80, 0x01, 0x7D, 0x14, 0x00}},
        {"PROGRESS cut in its header", {0x08, 0x02, 0x80}},
        {"a call reference of 5 octets", {0x08, 0x05, 1, 2, 3, 4, 5, 0x45, 0x08, 0x02, 0x80, 0x90}},
        {"a bad discriminator", {0x09, 0x02, 0x80, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90}},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        // The call has its channel, so a later answer is that of a call in progress and not of one
        // just being set up.
        facade.gotChannel();
        cUceRelease rel;
        std::vector<LNQTM::sQSIGUceItem> items;
        // Classifying the message is a separate entry point that sees the same bytes first, so it
        // has to survive them too. It still names at least one item, which leaves the caller with
        // an engine message to fill.
        EXPECT_NO_THROW(LNQTM::uceMessageTypeOf(c.qsig, &facade, items)) << c.name;
        EXPECT_FALSE(items.empty()) << c.name;
        // Without the transition, so that no clearing answer goes first.
        EXPECT_NO_THROW(LNQTM::incomingQSIG(c.qsig, reinterpret_cast<cUceBaseMsg*>(&rel), &facade, false)) << c.name;
        uint8_t type = 0;
        // Reads back the recorded refusal: the cause is returned and the refused message type goes
        // into the argument, which stays 0 when none was recorded.
        const uint8_t cause = facade.getInvalidMessageCause(type);
        // Four octets or more: recorded, and the next message is a STATUS
        // naming the refused type.
        if (c.qsig.size() < 4)
        {
            EXPECT_EQ(type, 0) << c.name;
            continue;
        }
        EXPECT_EQ(cause, 97) << c.name;
        std::vector<uint8_t> out;
        out.clear();  // output only: no QSIG carried in
        // No engine message is given, so what is built must come from the refusal stored in the
        // facade. The assertion is fatal because the result is parsed next.
        ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, out, &facade)) << c.name;
        const Q931::ITU_Message status(out);
        EXPECT_EQ(status.Type(), Q931::STATUS) << c.name;
        EXPECT_EQ(Q931::CauseIE(status.IE(0)).causeValue(), 97) << c.name;
    }
}

struct sBuilt
{
    // The facade is held by pointer, which lets the struct be returned by value while the facade
    // stays at one address.
    std::unique_ptr<cTestFacade> facade = std::make_unique<cTestFacade>();
    std::vector<uint8_t> qsig;
    bool result = false;
};

// An engine RELEASE of the cause (0: none) sent in a call in a state.
sBuilt sendRelease(int cause, SMFacade::CallStates state, bool channel, const Bytes& diagnostics = {},
                   int location = -1, int reason = 0)
{
    // Values left at their defaults, cause 0 and location -1, are not marked as present, so the
    // library has to choose its own; the table below shows cause 16 and location 0 for that case.
    sBuilt b;
    b.facade->setCallState(state);
    // Whether the call has a channel decides, together with the state, which of the three clearing
    // messages is built.
    if (channel)
        b.facade->gotChannel();
    cUceRelease rel;
    if (cause != 0)
    {
        rel.m_causeValue = cause;
        setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    }
    if (location >= 0)
    {
        rel.m_location = location;
        setParam(rel, UCE_MSGPARAM_LOCATION);
    }
    if (!diagnostics.empty())
    {
        // The length is passed on as it is, without a limit, so that the library's own check of
        // the length can be reached from the table.
        rel.m_diagnosticsLength = static_cast<int32_t>(diagnostics.size());
        std::copy(diagnostics.begin(), diagnostics.end(), rel.m_diagnostics);
        setParam(rel, UCE_MSGPARAM_DIAGNOSTICS);
    }
    rel.m_internalReleaseReason = reason;
    // The facade stays with the result: callers read the state and the traces after the message
    // has been built.
    b.result = LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), b.qsig, b.facade.get());
    return b;
}

TEST(LnqtmClearingBuilt, MessageAndCauseFromTheEngineRelease)
{
    struct sCase
    {
        const char* name;
        int cause;
        SMFacade::CallStates state;
        bool channel;
        Bytes diagnostics;
        int location;
        uint8_t type;
        Bytes cause_;
        SMFacade::CallStates after;
    };
    // With a channel the call is cleared by DISCONNECT. Without one, the state Initiated goes
    // straight to RELEASE COMPLETE and NullState, a later state to RELEASE. The last cause octet
    // is 0x80 plus the value sent: engine cause 20 goes as 18, 0x92, and 128 as 21, 0x95.
    const sCase cases[] = {
        {"no cause", 0, SMFacade::Active, true, {}, -1, Q931::DISCONNECT, {0x08, 0x02, 0x80, 0x90}, SMFacade::Disconnect},
        {"busy with diagnostics", 17, SMFacade::Active, true, {0xAB, 0xCD}, 2, Q931::DISCONNECT,
         {0x08, 0x04, 0x82, 0x91, 0xAB, 0xCD}, SMFacade::Disconnect},
        {"cause 20 goes as 18 without diagnostics", 20, SMFacade::Active, true, {0x01}, -1, Q931::DISCONNECT,
         {0x08, 0x02, 0x80, 0x92}, SMFacade::Disconnect},
        {"engine cause 128 goes as 21", 128, SMFacade::Active, true, {}, -1, Q931::DISCONNECT,
         {0x08, 0x02, 0x80, 0x95}, SMFacade::Disconnect},
        {"engine cause 128 goes as 21 from the user, whatever its location", 128, SMFacade::Active, true, {0x01}, 2,
         Q931::DISCONNECT, {0x08, 0x02, 0x80, 0x95}, SMFacade::Disconnect},
        {"no channel, state Initiated", 16, SMFacade::Initiated, false, {}, -1, Q931::RELEASE_COMPLETE,
         {0x08, 0x02, 0x80, 0x90}, SMFacade::NullState},
        {"no channel, later state", 16, SMFacade::Received, false, {}, -1, Q931::RELEASE, {0x08, 0x02, 0x80, 0x90},
         SMFacade::Release},
        {"diagnostics longer than 31 refused", 17, SMFacade::Active, true, Bytes(32, 1), -1, Q931::DISCONNECT,
         {0x08, 0x02, 0x80, 0x91}, SMFacade::Disconnect},
    };
    for (const sCase& c : cases)
    {
        const sBuilt b = sendRelease(c.cause, c.state, c.channel, c.diagnostics, c.location);
        // Fatal, since the checks that follow parse the message and index into its Cause.
        ASSERT_TRUE(b.result) << c.name;
        EXPECT_EQ(LNQTM::qsigMessageType(b.qsig), c.type) << c.name;
        EXPECT_EQ(causeOf(b.qsig), c.cause_) << c.name;
        EXPECT_EQ(b.facade->getCallState(), c.after) << c.name;
        // Index 3 is the cause octet, after identifier, length and location. Masking off bit 8
        // gives the plain value: 0x92 becomes 18. The facade must remember the cause sent, not the
        // one the engine gave.
        EXPECT_EQ(b.facade->m_data.m_releaseCause, c.cause_[3] & 0x7F) << c.name;
        EXPECT_TRUE(b.facade->isUceReleased()) << c.name;
    }
    // Cause 128 has no value of its own in the standard Cause element, where 21 is sent, so it is
    // also noted as private code 1. The Lintra-N facility carries that code, as a later test
    // shows.
    EXPECT_EQ(sendRelease(128, SMFacade::Active, true).facade->getLintraNCauseIEPrivateCodingCauseCode(), 1);
}

TEST(LnqtmClearingBuilt, BusyAnswersOutstandingCallCompletion)
{
    struct sCase
    {
        int cause;
        uint8_t sent;
        int error;
    };
    // The Cause sent is 17 whatever the engine gave, and the engine's cause survives in the error
    // value: 17 gives 1012, 21 gives 1013, 127 gives 1014. Cause 16 has none of its own and gives
    // 1008.
    for (const sCase c : {sCase{17, 17, 1012}, sCase{21, 17, 1013}, sCase{127, 17, 1014}, sCase{16, 17, 1008}})
    {
        for (const bool both : {false, true})
        {
            sBuilt b;
            b.facade->setCallState(SMFacade::Active);
            b.facade->gotChannel();
            // An open call-completion invoke together with the busy reason set below brings the
            // override to 17 and the return error about.
            b.facade->setCcInvoke(4101);
            if (both)
                b.facade->setCcnrInvoke(4102);
            cUceRelease rel;
            rel.m_causeValue = c.cause;
            setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
            rel.m_internalReleaseReason = UCE_RELEASE_REASON_BUSY;
            ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), b.qsig, b.facade.get()));
            const Q931::ITU_Message m(b.qsig);
            EXPECT_EQ(Q931::CauseIE(m.IE(0)).causeValue(), c.sent) << c.cause;
            // The return errors, then the Lintra-N facility of a busy DISCONNECT.
            ASSERT_EQ(m.NumIEs(), both ? 4 : 3) << c.cause;
            // Runs over the return errors alone: element 0 is the Cause and the last one the
            // Lintra-N facility.
            for (int i = 1; i < m.NumIEs() - 1; ++i)
            {
                const Q932::FacilityIE f(m.IE(i));
                const auto re = f.operation(0);
                ASSERT_EQ(re->identifier(), Q932::RETURN_ERROR_tag);
                EXPECT_EQ(re->id(), i == 1 ? 4101 : 4102) << "CCBS first";
                EXPECT_EQ(re->Subfield(1).intValue(), c.error) << c.cause;
            }
            // An answered invoke is forgotten, so that a further clearing message cannot answer it
            // again.
            EXPECT_FALSE(b.facade->hasCcInvoke());
            EXPECT_FALSE(b.facade->hasCcnrInvoke());
        }
    }
}

TEST(LnqtmClearingBuilt, OwedAnswersGoFirst)
{
    // A received DISCONNECT owes a RELEASE with its cause; the answer is built
    // without any call-engine message.
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.gotChannel();
    // The received DISCONNECT leaves two things in the facade, the cause 16 and the mark that a
    // RELEASE is owed.
    LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(16)}), nullptr, &facade, true);
    std::vector<uint8_t> out;
    out.clear();  // output only: no QSIG carried in
    // Passing no engine message asks for whatever the facade still owes.
    ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, out, &facade));
    EXPECT_EQ(LNQTM::qsigMessageType(out), Q931::RELEASE);
    EXPECT_EQ(Q931::CauseIE(Q931::ITU_Message(out).IE(0)).causeValue(), 16);
    // The debt is paid by building the RELEASE. If the mark stayed, the next call would build the
    // same answer once more.
    EXPECT_FALSE(facade.hasDisconnectAck());
    EXPECT_EQ(facade.getCallState(), SMFacade::Release);
    // The peer's RELEASE COMPLETE ends the call.
    cUceRelease engine;
    // The closing message carries no Cause of its own, yet the engine must be given one.
    LNQTM::incomingQSIG(clearing(Q931::RELEASE_COMPLETE, {}), reinterpret_cast<cUceBaseMsg*>(&engine), &facade, true);
    EXPECT_EQ(facade.getCallState(), SMFacade::NullState);
    EXPECT_EQ(engine.m_causeValue, 16);
    // In state Release with nothing owed, RELEASE COMPLETE with cause 31 is
    // ready; with T308 fired a RELEASE is repeated instead.
    for (const bool t308 : {false, true})
    {
        cTestFacade late;
        late.setCallState(SMFacade::Release);
        late.gotChannel();
        // The flag is set by hand, as no timer runs in the test. It turns the closing RELEASE
        // COMPLETE into a repeated RELEASE with the same Cause.
        late.setTimerT308Flag(t308);
        out.clear();  // output only: no QSIG carried in
        EXPECT_TRUE(LNQTM::outgoingQSIG(nullptr, out, &late));
        EXPECT_EQ(LNQTM::qsigMessageType(out), t308 ? Q931::RELEASE : Q931::RELEASE_COMPLETE);
        // Cause 31 with bit 8 set is 0x9F, and the location octet is 0x81, unlike the 0x80 of
        // releases that start from the engine.
        EXPECT_EQ(causeOf(out), (Bytes{0x08, 0x02, 0x81, 0x9F}));
        // Cleared once used, so a single expiry leads to a single repetition.
        EXPECT_FALSE(late.isTimerT308Flag());
    }
}
Q931::ITU_IE invokeIE(uint16_t id, int operation, const ASN1::BEREncoded& argument)
{
    // For operations with an integer value; nqInvoke further down does the same for those named by
    // an object identifier.
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(id, ASN1::Integer(operation), argument));
}

TEST(LnqtmClearingOperations, CallCompletionAnswersIntoTheEngineMessage)
{
    // The answers carry invoke id 4101, the id recorded as the call-completion invoke below. A
    // component with a different id would not belong to that request.
    const Q931::ITU_IE result = Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetResult(4101));
    const Q931::ITU_IE shortTerm =
        Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetError(4101, ASN1::Integer(1010)));
    const Q931::ITU_IE longTerm =
        Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetError(4101, ASN1::Integer(1011)));
    const Q931::ITU_IE reject =
        Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseReject(4101, Q932::RoseReject::INVOKE_PROBLEM, 1));
    // An answer is read in two ways: as a cause when the engine message is a RELEASE, and as a
    // notification when it is a Facility. A notification of -1 skips the second reading.
    struct sCase
    {
        const char* name;
        Q931::ITU_IE ie;
        int cause;
        int notification;
    };
    // A positive result reads as busy, 17. Error 1010 becomes cause 41, while 1011 and a reject
    // both become 21; the three failures share notification 74.
    const sCase cases[] = {
        {"return result", result, 17, 0},
        {"short-term error", shortTerm, 41, 74},
        {"long-term error", longTerm, 21, 74},
        {"reject", reject, 21, 74},
        {"ccCancel", invokeIE(9, 28, ASN1::Null()), 17, -1},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        facade.setCcInvoke(4101);
        cUceRelease rel;
        // No Cause element is included, so the cause found in the RELEASE can have come from the
        // component alone.
        LNQTM::incomingQSIG(clearing(Q931::RELEASE, {c.ie}), reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(rel.m_causeValue, c.cause) << c.name;
        EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE)) << c.name;
        if (c.notification < 0)
            continue;
        cTestFacade other;
        other.setCcInvoke(4101);
        cUceFacility facility;
        // The same component in a DISCONNECT, now with a Facility as the engine message. The
        // transition is switched off because just the content of the message is of interest.
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {c.ie}), reinterpret_cast<cUceBaseMsg*>(&facility), &other,
                            false);
        EXPECT_EQ(facility.m_notificationIndicator, c.notification) << c.name;
    }
    // A cause already stored stays; an information request takes the
    // response of a ccCancel by whether execution was possible.
    cTestFacade facade;
    facade.setCcInvoke(4101);
    cUceRelease rel;
    // The Cause comes before the error, which would have given 21. The first cause stored wins, so
    // the order of the two elements is essential.
    LNQTM::incomingQSIG(clearing(Q931::RELEASE, {causeIE(16), longTerm}), reinterpret_cast<cUceBaseMsg*>(&rel),
                        &facade, false);
    EXPECT_EQ(rel.m_causeValue, 16);
    for (const bool possible : {false, true})
    {
        cTestFacade f;
        // The handler does not see this from the ccCancel itself: the facade remembers whether
        // execution was announced earlier, and that selects operation type 1 or 11.
        f.setCCExecPossibleReceived(possible);
        cUceInfoRequest req;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {invokeIE(9, 28, ASN1::Null())}),
                            reinterpret_cast<cUceBaseMsg*>(&req), &f, false);
        EXPECT_EQ(req.m_data.m_ccsSipq.m_operType, possible ? 1 : 11);
    }
}

// ccCancel and ccSuspend share one handler: only a ccCancel answers the
// call completion; any other operation is traced by its decoded value and
// leaves the engine message as it was.
TEST(LnqtmClearingOperations, CcSuspendTracedByItsValueAndIgnored)
{
    struct sCase
    {
        int operation;
        const char* trace;
        bool causeStored;
    };
    // Operation 28 is ccCancel and 32 takes the other branch of the shared handler. Neither
    // RELEASE has a Cause element, so a stored cause can come from the operation alone.
    const sCase cases[] = {
        {28, "RX Clearing: CC-Cancel", true},
        {32, "RX Clearing: INVALID OPERATION: 32", false},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::RELEASE, {invokeIE(9, c.operation, ASN1::Null())}),
                            reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_TRUE(facade.traced(c.trace)) << c.operation;
        EXPECT_EQ(hasParam(rel, UCE_MSGPARAM_CAUSE_VALUE), c.causeStored) << c.operation;
        // Where no cause is stored the value itself has no meaning, so it is compared just for
        // ccCancel.
        if (c.causeStored)
            EXPECT_EQ(rel.m_causeValue, 17) << c.operation;
    }
}

TEST(LnqtmClearingOperations, BusyNameBothWays)
{
    // A DISCONNECT for busy carries the connected party's name.
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.gotChannel();
    cUceRelease rel;
    rel.m_causeValue = 17;
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    // Reset before the fields are set, so that the members not named here start from known values.
    rel.m_displayInfo.init();
    rel.m_displayInfo.m_namePresent = 1;
    // A name marked out of area counts as not available, so the flag has to be 0 for the name to
    // be sent.
    rel.m_displayInfo.m_nameInfo.m_outOfArea = 0;
    std::strcpy(rel.m_displayInfo.m_nameInfo.m_name, "Ann");
    setParam(rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    // Tells that call completion is not possible, the state vuViAllowed() reports further down;
    // the value counts with its parameter bit.
    rel.m_ccbsFlag = 2;
    setParam(rel, UCE_MSGPARAM_EXT2_CCBS);
    std::vector<uint8_t> out;
    out.clear();  // output only: no QSIG carried in
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &facade));
    const Q931::ITU_Message m(out);
    // Cause, busy name, the Lintra-N facility with the default classmarks.
    ASSERT_EQ(m.NumIEs(), 3);
    const auto inv = Q932::FacilityIE(m.IE(1)).operation(0);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(inv.get());
    // The invoke is used by the next lines, so a component of another kind has to end the test
    // here.
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->operation().intValue(), 3);
    EXPECT_EQ(invoke->id(), 4097);
    EXPECT_FALSE(facade.vuViAllowed()) << "call completion is not possible";
    // The peer's busy name reaches the engine's display.
    cTestFacade peer;
    peer.setCallState(SMFacade::Active);
    cUceRelease received;
    // The busy name element just built is used unchanged as input for a second facade, so sending
    // and receiving are checked against each other. The Cause is added anew, since the call being
    // cleared is a different one.
    LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(17), m.IE(1)}), reinterpret_cast<cUceBaseMsg*>(&received),
                        &peer, true);
    EXPECT_STREQ(received.m_displayInfo.m_nameInfo.m_name, "Ann");
    EXPECT_TRUE(hasParam(received, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_TRUE(peer.traced("Got Busy Name: Ann"));
}
TEST(LnqtmClearingBuilt, AnswersOfCallIndependentRequests)
{
    struct sCase
    {
        const char* name;
        int mwiKind;  // 0: a call-completion connection
        int response;
        uint8_t cause;
        uint8_t componentTag;  // 0 none
        int value;             // result operation, error value or reject id
    };
    // The cause is 16 also where the answer is an error; the interrogation is the exception,
    // cleared with 63 and a reject. A completed call set-up needs no component at all, so the
    // RELEASE holds just its Cause.
    const sCase cases[] = {
        {"message waiting activated", 1, 0, 16, Q932::RETURN_RESULT_tag, 80},
        {"message waiting deactivated", 2, 0, 16, Q932::RETURN_RESULT_tag, 81},
        {"message waiting interrogated", 3, 0, 63, Q932::REJECT_tag, 4200},
        {"call completion short-term error", 0, CCS_SIPQ_RESP_ERROR_SHORT_TERM, 16, Q932::RETURN_ERROR_tag, 1010},
        {"call completion set up", 0, CCS_SIPQ_REQ_CALL_SETUP_COMPLETE, 16, 0, 0},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Present);
        // Both invokes are open with different ids, so the checks can tell which of them was
        // answered.
        facade.setCcInvoke(4200);
        facade.setCcnrInvoke(4201);
        // What kind of connection is being cleared is not in the engine message. The record placed
        // in the facade decides it: message-waiting data or a call-completion record.
        if (c.mwiKind != 0)
        {
            LNQTM::sQsigMwiData mwi{};
            mwi.m_mwiOperation = c.mwiKind;
            facade.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        }
        else
        {
            const uint8_t record = 1;
            facade.setData(LNQTM::FACADE_DATA_CALL_COMPLETION, &record, 1);
        }
        // The answer to a request outside a call comes from the engine as an information request
        // and not as a RELEASE, and still has to produce the clearing message.
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        req.m_data.m_ccsSipq.m_operType = c.response;
        std::vector<uint8_t> out;
        out.clear();  // output only: no QSIG carried in
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), out, &facade)) << c.name;
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.Type(), Q931::RELEASE) << c.name;
        EXPECT_EQ(Q931::CauseIE(m.IE(0)).causeValue(), c.cause) << c.name;
        ASSERT_EQ(m.NumIEs(), c.componentTag != 0 ? 2 : 1) << c.name;
        // There is no second element to read in this case.
        if (c.componentTag == 0)
            continue;
        const auto component = Q932::FacilityIE(m.IE(1)).operation(0);
        ASSERT_EQ(component->identifier(), c.componentTag) << c.name;
        // The number compared sits in a different place for each kind of component: the operation
        // of a result, the second subfield of an error, and for a reject the invoke id itself.
        switch (c.componentTag)
        {
        case Q932::RETURN_RESULT_tag:
            EXPECT_EQ(dynamic_cast<const Q932::RoseRetResult&>(*component).operationValue().intValue(), c.value);
            EXPECT_EQ(component->id(), 4200);
            break;
        case Q932::RETURN_ERROR_tag:
            EXPECT_EQ(component->Subfield(1).intValue(), c.value);
            EXPECT_EQ(component->id(), 4200) << "only the CCBS invoke is answered";
            // The CCNR invoke must survive: answering one request may not drop the other.
            EXPECT_TRUE(facade.hasCcnrInvoke());
            break;
        default: EXPECT_EQ(component->id(), c.value); break;
        }
    }
}
TEST(LnqtmClearingOperations, PathReplacementAnswersIntoTheRelease)
{
    // Gives the errors the type ITU_IE that the table stores. The invoke id 77 matches the one set
    // on the facade below.
    const auto error = [](const ASN1::BEREncoded& value) {
        return Q931::ITU_IE(Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetError(77, value)));
    };
    const Q931::ITU_IE reject =
        Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseReject(77, Q932::RoseReject::RETURN_ERROR_PROBLEM, 4));
    struct sCase
    {
        const char* name;
        Q931::ITU_IE ie;
        int type, code, problem;
    };
    // Known errors are translated, 1001 to code 7 and 3 to code 0. An unknown number such as 44
    // gives 9, and so does a value that is no integer, which must not be read as one. For a reject
    // the code is the kind of problem, 3, and the problem number 4 goes in a field of its own.
    const sCase cases[] = {
        {"collision", error(ASN1::Integer(1001)), 1, 7, 0},
        {"notAvailable", error(ASN1::Integer(3)), 1, 0, 0},
        {"an error of no meaning here", error(ASN1::Integer(44)), 1, 9, 0},
        {"a constructed error value", error(ASN1::BEREncoded::make(0x30, Bytes{})), 1, 9, 0},
        {"reject", reject, 2, 3, 4},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        // The answer is matched through the invoke id, and the call identity is handed on so that
        // the engine can find the request. The state says that the set-up was sent and its answer
        // is awaited.
        facade.setPrInvokeId(77);
        facade.setPrCallIdentity("1234");
        facade.setPrState(SMFacade::PrSetupSent);
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(16), c.ie}), reinterpret_cast<cUceBaseMsg*>(&rel),
                            &facade, true);
        EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_EXT2_PR_RESULT));
        EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY));
        EXPECT_STREQ(rel.m_prCallIdentity, "1234");
        EXPECT_EQ(rel.m_prResultType, c.type);
        EXPECT_EQ(rel.m_prErrorCode, c.code);
        if (c.type == 2)
        {
            EXPECT_EQ(rel.m_prRejectProblem, c.problem);
        }
        // The exchange is over after any answer, good or bad: the state returns to none and the id
        // no longer leads to an operation, so a second answer would find nothing.
        EXPECT_EQ(facade.getPrState(), SMFacade::PrNone);
        EXPECT_EQ(facade.invokeIdToOperation(77), SMFacade::RoseNone);
    }
}

TEST(LnqtmClearingReceived, DivertedToNumberStandsForTheConnectedNumber)
{
    sGenericDestAddress divertedTo{};
    divertedTo.m_present = 1;
    divertedTo.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(divertedTo.m_address.m_e164.m_digits, "4711");
    divertedTo.m_address.m_e164.m_numberingPlan = UCE_NP_ISDN;
    // (divertingLegInformation1 received, busy name carried) -> display.
    for (const bool received : {false, true})
    {
        cTestFacade facade;
        facade.setReceivedDivLegInfo1(received);
        facade.setRedirectionNr(divertedTo);
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(17)}), reinterpret_cast<cUceBaseMsg*>(&rel), &facade,
                            true);
        // The display parameter, the presence flag and the number itself go together; in the round
        // without the information the first two must both be absent.
        EXPECT_EQ(hasParam(rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), received);
        EXPECT_EQ(rel.m_displayInfo.m_numberPresent, received ? 1 : 0);
        if (received)
        {
            EXPECT_EQ(std::string(rel.m_displayInfo.m_numInfo.m_number.getDn()), "4711");
            // No name came: it is marked not available.
            EXPECT_EQ(rel.m_displayInfo.m_namePresent, 1);
            EXPECT_EQ(rel.m_displayInfo.m_nameInfo.m_outOfArea, 1);
        }
    }
}

TEST(LnqtmClearingOperations, CcCancelNumbersRecordedForTransit)
{
    // ccCancel [0] { numberA, numberB } in a tandem call's DISCONNECT.
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        0xA0, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001"), qsigtest::publicNumber("3001")});
    const ASN1::BEREncoded oneNumber =
        ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001")});
    struct sCase
    {
        const char* name;
        ASN1::BEREncoded arg;
        std::size_t item;
    };
    // Two numbers give a recorded list of 100 octets. With a single number, or none, the list
    // stays empty: numbers are recorded as a pair or not at all.
    const sCase cases[] = {{"both numbers", arg, 100}, {"one number", oneNumber, 0}, {"none", ASN1::Null(), 0}};
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        // Recording for transit takes both settings: the call is not interworking and number
        // modification is on.
        facade.clearInterworking();
        facade.m_numberModification = true;
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(16), invokeIE(9, 28, c.arg)}),
                            reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(rel.m_pduInfo.getPduItemLength(cUcePduInfo::PDU_PARSED_NUMBER_LIST), c.item) << c.name;
        // The index counts from 0, so index 1 is numberB, the second of the pair.
        EXPECT_EQ(facade.traced("ParsedNumber added: ccCancel.numberB, index=1"), c.item != 0) << c.name;
    }
}
Q931::ITU_IE nqInvoke(uint16_t id, uint32_t nq, const ASN1::BEREncoded& argument)
{
    // Like invokeIE, but the operation is an object identifier built from the given number, the
    // form the proprietary operations use.
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(id, LNQTM::NQ_Operation(nq), argument));
}

TEST(LnqtmClearingOperations, ProprietaryOperationsIntoTheRelease)
{
    const Bytes connected = {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'};
    const Bytes prExecuted = {0x01, 0x02, 0xFC, 0xC7};  // PNSF 124, octet 4 "G"
    // The chief's number comes first and the secretary's second; the checks below expect 2001 for
    // the display and the secretary at index 1 of the recorded numbers.
    const ASN1::BEREncoded chief = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001"), qsigtest::presentedNumber("2002")});
    // A list in [0] with one entry, a pair whose second value is the SIP response code 486.
    const ASN1::BEREncoded sht = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                  0xA0, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                            0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(0), ASN1::Integer(486)})})});

    // Lintra-N: the connected number and the path-replacement execution notice.
    {
        cTestFacade facade;
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(16), nqInvoke(3, 0, qsigtest::lintraNArgument(connected, prExecuted))}),
                            reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(std::string(rel.m_displayInfo.m_numInfo.m_number.getDn()), "3001");
        EXPECT_TRUE(hasParam(rel, UCE_MSGPARAM_EXT3_PR_EXECUTION_NOTIFIED));
        // No name came: not available.
        EXPECT_EQ(rel.m_displayInfo.m_nameInfo.m_outOfArea, 1);
    }
    // SIP header transport: the SIP response code of the release.
    {
        cTestFacade facade;
        cUceRelease rel;
        // Set to 0 first so that 486 must have come out of the operation.
        rel.m_sipResponseCode = 0;
        LNQTM::incomingQSIG(clearing(Q931::RELEASE, {causeIE(17), nqInvoke(4, LNQTM::LNQ_OP_SIP_HEADER_TRANSPORT, sht)}),
                            reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(rel.m_sipResponseCode, 486);
    }
    // Chief/secretary: the chief's display when nothing else gave one; a
    // Lintra-N connected number earlier in the message wins.
    for (const bool withLintraN : {false, true})
    {
        cTestFacade facade;
        facade.clearInterworking();
        facade.m_numberModification = true;
        cUceRelease rel;
        std::vector<Q931::ITU_IE> ies{causeIE(16)};
        // The Lintra-N element is placed before the chief/secretary one, and the number it gives,
        // 3001, keeps the chief's 2001 out of the display.
        if (withLintraN)
            ies.push_back(nqInvoke(3, 0, qsigtest::lintraNArgument(connected, {})));
        ies.push_back(nqInvoke(5, LNQTM::LNQ_OP_CHIEF_SECRETARY, chief));
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, ies), reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(rel.m_displayInfo.m_numberPresent, 1) << withLintraN;
        EXPECT_EQ(std::string(rel.m_displayInfo.m_numInfo.m_number.getDn()), withLintraN ? "3001" : "2001");
        // The mark is used up by the clearing message and must not linger on the facade.
        EXPECT_FALSE(facade.isChiefSecretaryReceived());
        // The numbers are recorded for transit in both rounds, even when the chief's number is not
        // the one displayed.
        EXPECT_TRUE(facade.traced("ParsedNumber added: ChiefSecretary.secretaryNumber, index=1"));
    }
    // A chief/secretary operation whose chief name cannot be decoded is a
    // failed operation: the chief's data does not become the display.
    {
        // The two numbers are in order and the empty [1] after them is where the name fails. An
        // error in the last field must undo the whole operation.
        const ASN1::BEREncoded badName = ASN1::BEREncoded::make(
            0x30, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001"), qsigtest::presentedNumber("2002"),
                                                ASN1::BEREncoded::make(0xA1, Bytes{})});
        cTestFacade facade;
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(16), nqInvoke(5, LNQTM::LNQ_OP_CHIEF_SECRETARY, badName)}),
                            reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(rel.m_displayInfo.m_numberPresent, 0);
        EXPECT_FALSE(hasParam(rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
        // The absence of the display trace shows that the chief's data was never applied, beyond
        // the number flag being 0.
        EXPECT_FALSE(facade.traced("RX DISCONNECT: ChiefSecretary.inv(Chief disp): "));
        EXPECT_TRUE(facade.traced("Failed to process "));
    }
}
TEST(LnqtmClearingBuilt, ProprietaryElementsOfTheClearingMessages)
{
    // (message kind, engine cause, number, SIP code, path replacement
    // executed) -> the Lintra-N lists and the operations after the cause.
    struct sCase
    {
        const char* what;
        bool disconnect;
        int cause;
        bool number;
        int sipCode;
        bool prExecuted;
        Bytes ies;           // the [1] list of the Lintra-N facility
        std::size_t contents;  // octets of its [2] list
        std::vector<uint32_t> operations;  // NQ operations in order
    };
    const Bytes connected = {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'};
    // The [1] list carries whole elements: the connected number, or for cause 128 a second Cause
    // with the private code 1 as 0x81. Path replacement executed shows up in the [2] list instead.
    // Code 700 and plain clearing add no operation, which makes the expected lists empty.
    const sCase cases[] = {
        {"busy with a number and a SIP code", true, 17, true, 486, false, connected, 26,
         {LNQTM::LNQ_OP_LINTRA_N, LNQTM::LNQ_OP_SIP_HEADER_TRANSPORT}},
        {"engine cause 128", true, 128, false, 0, false, {0x08, 0x02, 0xE0, 0x81}, 0, {LNQTM::LNQ_OP_LINTRA_N}},
        {"engine cause 128 in a RELEASE", false, 128, false, 0, false, {0x08, 0x02, 0xE0, 0x81}, 0,
         {LNQTM::LNQ_OP_LINTRA_N}},
        {"path replacement executed", true, 16, false, 0, true, {}, 5, {LNQTM::LNQ_OP_LINTRA_N}},
        {"a SIP code out of range", true, 16, false, 700, false, {}, 0, {}},
        {"normal clearing", true, 16, false, 0, false, {}, 0, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        // In state Active, a call with its channel is cleared by DISCONNECT and one without it by
        // RELEASE, so this alone picks the message kind.
        if (c.disconnect)
            facade.gotChannel();
        // Fixed here so that the facade's own default cannot add to the proprietary contents
        // compared below.
        facade.setReverseChargeAllowed(false);
        cUceRelease rel;
        rel.m_causeValue = c.cause;
        setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
        rel.m_sipResponseCode = c.sipCode;
        if (c.number)
        {
            rel.m_displayInfo.init();
            rel.m_displayInfo.m_numberPresent = 1;
            rel.m_displayInfo.m_numInfo.m_number.setDn("3001");
            rel.m_displayInfo.m_numInfo.m_noa = UCE_NOA_SUBSCRIBER;
            rel.m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
            rel.m_displayInfo.m_numInfo.m_priv = 0;
            rel.m_displayInfo.m_numInfo.m_outOfArea = 0;
            // No name is given, which keeps the busy name operation out of the expected sequence.
            rel.m_displayInfo.m_namePresent = 0;
            setParam(rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        if (c.prExecuted)
            setParam(rel, UCE_MSGPARAM_EXT3_PR_EXECUTION_NOTIFIED);
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &facade));
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.Type(), c.disconnect ? Q931::DISCONNECT : Q931::RELEASE);
        std::vector<uint32_t> operations;
        Bytes ies;
        std::size_t contents = 0;
        // Starts at 1 to skip the Cause. The operations are gathered in message order, so the
        // comparison below also checks their sequence.
        for (int i = 1; i < m.NumIEs(); ++i)
        {
            const auto component = Q932::FacilityIE(m.IE(i)).operation(0);
            const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
            ASSERT_NE(invoke, nullptr);
            // The last octet of the identifier equals the operation number as long as that number
            // is below 128, since larger ones spread over several octets.
            operations.push_back(invoke->operation().octets().back());
            if (operations.back() != LNQTM::LNQ_OP_LINTRA_N)
                continue;
            const ASN1::BEREncoded arg = invoke->argument();
            // The two lists are told apart by tag number and not by position, because either of
            // them may be missing.
            for (std::size_t k = 0; k < arg.numSubfields(); ++k)
            {
                if (arg.Subfield(k).tagNumber() == 1)
                    ies = arg.Subfield(k).contentOctets();
                if (arg.Subfield(k).tagNumber() == 2)
                    contents = arg.Subfield(k).Length();
            }
        }
        EXPECT_EQ(operations, c.operations);
        EXPECT_EQ(ies, c.ies);
        EXPECT_EQ(contents, c.contents);
    }
}
TEST(LnqtmClearingOperations, CheckRestrictionClearsWithCause28)
{
    // checkRestriction { servedUserNr, basicService, divertedToNr }.
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001"), ASN1::Integer(0, ASN1::TAG_ENUMERATED),
                                            qsigtest::publicNumber("4711")});
    // Lacks divertedToNr, the third of the required fields.
    const ASN1::BEREncoded short2 = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::publicNumber("2001"), ASN1::Integer(0, ASN1::TAG_ENUMERATED)});
    struct sCase
    {
        const char* what;
        std::vector<Q931::ITU_IE> ies;
        int cause;
    };
    // Cause 28 is a suggestion: it is stored if no cause is there yet, so the 17 that came first
    // stays. Without divertedToNr the operation fails and the default of 16 applies.
    const sCase cases[] = {
        {"no release under way", {invokeIE(7, 18, arg)}, 28},
        {"a cause came first", {causeIE(17), invokeIE(7, 18, arg)}, 17},
        {"no divertedToNr", {invokeIE(7, 18, short2)}, 16},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Active);
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::RELEASE, c.ies), reinterpret_cast<cUceBaseMsg*>(&rel), &facade, true);
        EXPECT_EQ(facade.m_data.m_releaseCause, c.cause) << c.what;
    }
    // The answers this side may give.
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    // Both answers go into one message here just to be inspected; the result is added first and
    // the error second.
    LNQTM::add_checkRestriction_rr(&facade, m);
    LNQTM::add_checkRestriction_re(&facade, nullptr, m);
    ASSERT_EQ(m.NumIEs(), 2);
    const auto rr = Q932::FacilityIE(m.IE(0)).operation(0);
    EXPECT_EQ(rr->identifier(), Q932::RETURN_RESULT_tag);
    EXPECT_EQ(rr->id(), 99);
    // The result is an empty [0], identifier 0xA0 with length 0: it confirms without returning
    // data.
    EXPECT_EQ(dynamic_cast<const Q932::RoseRetResult*>(rr.get())->operationResult().octets(), (Bytes{0xA0, 0x00}));
    const auto re = Q932::FacilityIE(m.IE(1)).operation(0);
    EXPECT_EQ(dynamic_cast<const Q932::RoseRetError*>(re.get())->errorValue().intValue(), 99);
}

TEST(LnqtmClearingOperations, Pss1ElementsFound)
{
    const Bytes pss1 = {0x04, 0x03, 0x80, 0x90, 0xA3, 0xA1, 0x7C, 0x02, 0x88, 0x90, 0x18, 0x05, 0x01};
    struct sCase
    {
        uint8_t id;
        std::ptrdiff_t at;  // -1 none
        uint32_t length;
    };
    // Lengths include the header, so 0x04 with three content octets counts 5. 0xA1 has bit 8 set
    // and is a single octet without a length, which puts 0x7C at 6. The final 0x18 claims five
    // octets where one is left and is reported as not found, and a search for 0x70 ends there as
    // well.
    const sCase cases[] = {{0x04, 0, 5}, {0xA1, 5, 1}, {0x7C, 6, 4}, {0x18, -1, 0}, {0x70, -1, 0}};
    for (const sCase& c : cases)
    {
        // Starts at 7 so that the 0 expected for a missing element must have been written.
        uint32_t length = 7;
        const uint8_t* p = LNQTM::getPSS1IEPtr(c.id, pss1.data(), static_cast<uint32_t>(pss1.size()), length);
        // The pointer is turned into an offset, with -1 standing for null, to compare both
        // outcomes with one table value.
        EXPECT_EQ(p == nullptr ? -1 : p - pss1.data(), c.at) << int(c.id);
        EXPECT_EQ(length, c.length) << int(c.id);
    }
    // An element of length 0 is found when it is the one sought; passed
    // over, it ends the walk.
    const Bytes empty = {0x1C, 0x00, 0x04, 0x01, 0x80};
    // Looking for 0x1C finds it with length 2, its header alone. Looking for 0x04 has to pass over
    // that empty element first and gives up there, although 0x04 does follow.
    const sCase emptyCases[] = {{0x1C, 0, 2}, {0x04, -1, 0}};
    for (const sCase& c : emptyCases)
    {
        uint32_t length = 7;
        const uint8_t* p = LNQTM::getPSS1IEPtr(c.id, empty.data(), static_cast<uint32_t>(empty.size()), length);
        EXPECT_EQ(p == nullptr ? -1 : p - empty.data(), c.at) << int(c.id);
        EXPECT_EQ(length, c.length) << int(c.id);
    }
}

// The operations a built clearing message carries after its cause: the
// component tag and, for an invoke, its operation (last octet of the value).
std::vector<std::pair<uint8_t, uint32_t>> componentsOf(const Q931::ITU_Message& m)
{
    std::vector<std::pair<uint8_t, uint32_t>> out;
    // Element 0 is the Cause, so the list begins with the first Facility.
    for (int i = 1; i < m.NumIEs(); ++i)
    {
        const auto component = Q932::FacilityIE(m.IE(i)).operation(0);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        // Components that are no invoke get operation 0, and their tag alone identifies them.
        out.emplace_back(component->identifier(), invoke != nullptr ? invoke->operation().octets().back() : 0);
    }
    return out;
}

TEST(LnqtmClearingBuilt, BusyNameNumberAndSipCodeInOrder)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.gotChannel();
    cUceRelease rel;
    rel.m_causeValue = 17;
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    // Number, name and SIP code are all present at once, so the test can pin the order in which
    // their operations are written.
    rel.m_sipResponseCode = 486;
    rel.m_displayInfo.init();
    rel.m_displayInfo.m_numberPresent = 1;
    rel.m_displayInfo.m_numInfo.m_number.setDn("3001");
    rel.m_displayInfo.m_numInfo.m_noa = UCE_NOA_SUBSCRIBER;
    rel.m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
    rel.m_displayInfo.m_namePresent = 1;
    rel.m_displayInfo.m_nameInfo.m_outOfArea = 0;
    std::strcpy(rel.m_displayInfo.m_nameInfo.m_name, "Dave");
    setParam(rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    rel.m_ccbsFlag = 2;
    setParam(rel, UCE_MSGPARAM_EXT2_CCBS);
    std::vector<uint8_t> out;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &facade));
    const Q931::ITU_Message m(out);
    ASSERT_EQ(m.Type(), Q931::DISCONNECT);
    // The order is fixed: the busy name, then the Lintra-N facility with the connected number,
    // then the SIP code.
    const std::vector<std::pair<uint8_t, uint32_t>> expected = {
        {Q932::INVOKE_tag, 3}, {Q932::INVOKE_tag, LNQTM::LNQ_OP_LINTRA_N}, {Q932::INVOKE_tag, LNQTM::LNQ_OP_SIP_HEADER_TRANSPORT}};
    EXPECT_EQ(componentsOf(m), expected);
    EXPECT_TRUE(facade.traced("Adding BusyName IE."));
    EXPECT_TRUE(facade.traced("TX Busy Name :Dave"));
    EXPECT_TRUE(facade.traced("Lintra-N CONNECTED NUM: "));
    EXPECT_FALSE(facade.vuViAllowed()) << "CCBS not possible";

    // The SIP code travels only in a DISCONNECT or RELEASE, within 300-699.
    struct sCase
    {
        SMFacade::CallStates state;
        bool channel;
        int code;
        uint8_t type;
        bool carried;
    };
    // The four RELEASE rows stand on both sides of the limits: 299 and 700 are left out, 300 and
    // 699 are sent. The first row has a code within range and is refused because of the message
    // type alone.
    for (const sCase& c : {sCase{SMFacade::Initiated, false, 486, Q931::RELEASE_COMPLETE, false},
                           sCase{SMFacade::Received, false, 299, Q931::RELEASE, false},
                           sCase{SMFacade::Received, false, 700, Q931::RELEASE, false},
                           sCase{SMFacade::Received, false, 300, Q931::RELEASE, true},
                           sCase{SMFacade::Received, false, 699, Q931::RELEASE, true}})
    {
        cTestFacade f;
        f.setCallState(c.state);
        if (c.channel)
            f.gotChannel();
        cUceRelease r;
        r.m_causeValue = 16;
        setParam(r, UCE_MSGPARAM_CAUSE_VALUE);
        r.m_sipResponseCode = c.code;
        std::vector<uint8_t> o;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&r), o, &f));
        const Q931::ITU_Message built(o);
        EXPECT_EQ(built.Type(), c.type) << c.code;
        // The code adds one Facility after the Cause, so the number of elements tells whether it
        // was sent.
        EXPECT_EQ(built.NumIEs(), c.carried ? 2 : 1) << c.code;
    }
}

TEST(LnqtmClearingBuilt, CauseRulesAndTheirTraces)
{
    // Cause 20 goes as 18; a busy release with a call-completion invoke
    // then sends 17, the error following the engine's cause.
    const sBuilt b = [] {
        // Built by hand because sendRelease() creates its own facade and offers no way to record
        // an invoke before sending.
        sBuilt s;
        s.facade->setCallState(SMFacade::Active);
        s.facade->gotChannel();
        s.facade->setCcInvoke(4101);
        cUceRelease rel;
        rel.m_causeValue = 20;
        setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_BUSY;
        s.result = LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), s.qsig, s.facade.get());
        return s;
    }();
    ASSERT_TRUE(b.result);
    // Both steps leave a trace: 20 is first replaced by 18, and the busy answer then makes it 17,
    // which is what goes out. The error is still chosen from the engine's 20, which has no value
    // of its own and so gives 1008.
    EXPECT_TRUE(b.facade->traced("LNQTM-DISCONNECT: (CQ00218810)Received CV = 20 Sending Cause=18"));
    EXPECT_TRUE(b.facade->traced("LNQTM-DISCONNECT: Sending Cause=17 (Loc 0)"));
    EXPECT_TRUE(b.facade->traced("TX REL COMP: Generated Rose.RetErr for InvokeID=4101, Error 1008"));
    EXPECT_EQ(causeOf(b.qsig), (Bytes{0x08, 0x02, 0x80, 0x91}));

    // The engine's own cause with a call-completion invoke: 21 and 1008,
    // without a "Sending Cause" trace.
    sBuilt own;
    own.facade->setCallState(SMFacade::Active);
    own.facade->gotChannel();
    // This time the open invoke is the CCNR one; it brings about the return error just as the CCBS
    // invoke does.
    own.facade->setCcnrInvoke(4102);
    cUceRelease rel;
    rel.m_causeValue = 128;
    setParam(rel, UCE_MSGPARAM_CAUSE_VALUE);
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_BUSY;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), own.qsig, own.facade.get()));
    // 0x95 is 21 with bit 8 set. The busy reason does not turn it into 17 as it does for other
    // causes.
    EXPECT_EQ(causeOf(own.qsig), (Bytes{0x08, 0x02, 0x80, 0x95}));
    EXPECT_TRUE(own.facade->traced("InvokeID=4102, Error 1008"));
    EXPECT_FALSE(own.facade->traced("Sending Cause"));

    // Diagnostics of a length outside 0-31 are refused.
    const sBuilt bad = [] {
        sBuilt s;
        s.facade->setCallState(SMFacade::Active);
        s.facade->gotChannel();
        cUceRelease r;
        r.m_causeValue = 17;
        setParam(r, UCE_MSGPARAM_CAUSE_VALUE);
        // The length alone is wrong, and the diagnostics are deliberately not filled. The check
        // must reject the length before any octet is read by it.
        r.m_diagnosticsLength = 40;
        setParam(r, UCE_MSGPARAM_DIAGNOSTICS);
        s.result = LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&r), s.qsig, s.facade.get());
        return s;
    }();
    EXPECT_TRUE(bad.facade->traced("LVL1:LNQTM-DISCONNECT: Invalid Diagnostic length = 40 ignored"));
    // The rest of the release goes out as usual; a bad length costs the diagnostics and not the
    // cause.
    EXPECT_EQ(causeOf(bad.qsig), (Bytes{0x08, 0x02, 0x80, 0x91}));
}

// A transit: the answer the peer of one leg gave (a path-replacement or
// pickup-join answer in its DISCONNECT) reaches the call engine in the
// RELEASE; the DISCONNECT built from it on the other leg answers that leg's
// invoke.
TEST(LnqtmClearingBuilt, DisconnectAnswersPathReplacementAndPickupJoin)
{
    struct sCase
    {
        const char* what;
        Q931::ITU_IE answer;  // what the first leg's peer sent
        bool join;            // a pickup-join answer (else path replacement)
        bool joinReceived;    // the second leg recorded its join invoke
        Bytes sent;           // the component after the cause (empty: none)
        const char* trace;
    };
    const auto facility = [](const Q932::RoseAPDU& c) { return Q931::ITU_IE(Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, c)); };
    // The ids change on the way: the first leg's answer carries 77 or 50, the one sent on the
    // second leg must carry 91 or 92. Error values and reject problems have to arrive unchanged.
    // In the last row nothing is sent because the second leg never noted the join as received.
    const sCase cases[] = {
        {"path replacement error", facility(Q932::RoseRetError(77, ASN1::Integer(1002))), false, false,
         Q932::RoseRetError(91, ASN1::Integer(1002)).octets(), "TX DISCONNECT: prSetup.RE-error '2'"},
        {"path replacement reject", facility(Q932::RoseReject(77, Q932::RoseReject::RETURN_ERROR_PROBLEM, 4)), false,
         false, Q932::RoseReject(91, Q932::RoseReject::RETURN_ERROR_PROBLEM, 4).octets(),
         "TX DISCONNECT: prSetup.REJ-problem '4' type=3"},
        {"pickup join error", facility(Q932::RoseRetError(50, LNQTM::NQ_Operation(10006))), true, true,
         Q932::RoseRetError(92, LNQTM::NQ_Operation(10006)).octets(), "FRN2853: Q931::Disconnect[CPickJoin.RE] generated..."},
        {"pickup join general error", facility(Q932::RoseRetError(50, ASN1::Integer(1008))), true, true,
         Q932::RoseRetError(92, ASN1::Integer(1008)).octets(), "FRN2853: Q931::Disconnect[CPickJoin.RE] generated..."},
        {"pickup join invoke not recorded as received", facility(Q932::RoseRetError(50, LNQTM::NQ_Operation(10006))),
         true, false, {}, "LNQTM: CPickJoin has not received."},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade first;
        first.setCallState(SMFacade::Active);
        // The first leg has both kinds of request open, so the invoke id in the answer decides
        // which of them it belongs to.
        first.setPrInvokeId(77);
        first.setPrCallIdentity("1234");
        first.setPrState(SMFacade::PrSetupSent);
        first.setCPickJoinInvoke(50);
        // This one release is all that links the two legs: it is filled from the first leg's
        // message and then sent on the second.
        cUceRelease rel;
        LNQTM::incomingQSIG(clearing(Q931::DISCONNECT, {causeIE(16), c.answer}), reinterpret_cast<cUceBaseMsg*>(&rel),
                            &first, true);

        cTestFacade second;
        second.setCallState(SMFacade::Active);
        second.gotChannel();
        if (c.join)
        {
            const uint8_t kind = 3;
            // The group indication record is what makes the second leg look for a join answer; the
            // path-replacement rows do without it.
            second.setData(LNQTM::FACADE_DATA_GROUP_INDICATION, &kind, 1);
            second.setCPickJoinInvoke(92);
            // Having an invoke id is not enough. The separate received mark says that the peer
            // sent the invoke and is owed an answer.
            if (c.joinReceived)
                second.setCPickJoinHasReceived();
        }
        else
            second.setPrInvokeId(91);
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &second));
        const Q931::ITU_Message m(out);
        ASSERT_EQ(m.Type(), Q931::DISCONNECT);
        EXPECT_TRUE(second.traced(c.trace));
        const bool answered = !c.sent.empty();
        ASSERT_EQ(m.NumIEs(), answered ? 2 : 1);
        if (answered)
        {
            const Q932::FacilityIE f(m.IE(1));
            EXPECT_EQ(f.operation(0)->octets(), c.sent);
            // The two answers differ in what a receiver should do if it does not understand them:
            // reject for the join, discard for path replacement.
            EXPECT_EQ(f.interpretation(), c.join ? Q932::IAPDU_REJECT : Q932::IAPDU_DISCARD);
        }
        EXPECT_EQ(second.hasPrInvokeId(), false);
        // An answered join invoke is dropped, while one that was not answered stays recorded.
        EXPECT_EQ(second.hasCPickJoinInvoke(), c.join && !answered);
    }
    // A path-replacement answer of no known kind is traced and left out.
    cTestFacade facade;
    facade.setCallState(SMFacade::Active);
    facade.gotChannel();
    facade.setPrInvokeId(91);
    cUceRelease rel;
    setParam(rel, UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY);
    setParam(rel, UCE_MSGPARAM_EXT2_PR_RESULT);
    // The release claims a result, but its type is neither 1 for an error nor 2 for a reject.
    rel.m_prResultType = 3;
    std::vector<uint8_t> out;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &facade));
    EXPECT_EQ(Q931::ITU_Message(out).NumIEs(), 1);
    EXPECT_TRUE(facade.traced("TX DISCONNECT: invalid PR result type"));
    // Nothing was answered, so the invoke id is kept.
    EXPECT_TRUE(facade.hasPrInvokeId());
}

// A transit: the group-indication error one leg's peer sent in its RELEASE
// is owed, through the call engine's RELEASE, to the first group indication
// the other leg received.
TEST(LnqtmClearingBuilt, ReleaseAnswersTheGroupIndication)
{
    for (const bool received : {true, false})
    {
        SCOPED_TRACE(received ? "an indication received" : "none received");
        cTestFacade first;
        first.setCallState(SMFacade::Active);
        // The first leg sent the indication with id 60, which lets it accept the error that
        // carries the same id.
        first.setGrpIndOnHasSent(60);
        cUceRelease rel;
        LNQTM::incomingQSIG(
            clearing(Q931::RELEASE,
                     {causeIE(16), Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                                    Q932::RoseRetError(60, LNQTM::NQ_Operation(10008)))}),
            reinterpret_cast<cUceBaseMsg*>(&rel), &first, true);
        // Fatal because the second half tests nothing unless the error reached the release.
        ASSERT_EQ(rel.m_groupIndErrorCode, UCE_GROUP_IND_ERROR_2);

        cTestFacade second;
        // No channel is recorded, so in this state the engine's release goes out as a RELEASE and
        // not as a DISCONNECT.
        second.setCallState(SMFacade::Received);
        const uint8_t kind = 3;
        second.setData(LNQTM::FACADE_DATA_GROUP_INDICATION, &kind, 1);
        if (received)
            second.setGrpIndOnHasReceived(61);
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), out, &second));
        const Q931::ITU_Message m(out);
        ASSERT_EQ(m.Type(), Q931::RELEASE);
        // This trace appears in both rounds, as it comes before the search for a received
        // indication. The number of elements shows whether an answer was really added.
        EXPECT_TRUE(second.traced("Adding GrpIndOn.ReErr IE."));
        ASSERT_EQ(m.NumIEs(), received ? 2 : 1);
        if (!received)
        {
            EXPECT_TRUE(second.traced("LNQTM: GrpIndOn has not received."));
            continue;
        }
        const Q932::FacilityIE f(m.IE(1));
        EXPECT_EQ(f.interpretation(), Q932::IAPDU_REJECT);
        // The error value is passed on as it came, under the second leg's own invoke id 61 in
        // place of 60.
        EXPECT_EQ(f.operation(0)->octets(), Q932::RoseRetError(61, LNQTM::NQ_Operation(10008)).octets());
        // The answered indication is removed, so it cannot be answered twice.
        EXPECT_FALSE(second.hasGrpIndOnReceived(61));
        EXPECT_TRUE(second.traced("FRN2853: Q931::Release[GrpIndOn.RE] generated..."));
    }
}

// A message-waiting request received in a call-independent SETUP is
// answered by the clearing message built from the engine's INFO REQUEST:
// the result goes to the request's own invoke.
TEST(LnqtmClearingBuilt, MessageWaitingRequestAnsweredWhenCleared)
{
    struct sCase
    {
        int operation;
        int enumerated;
    };
    // Activation is confirmed with the enumerated value 17 and deactivation with 16, inside the
    // result checked at the end.
    for (const sCase& c : {sCase{LNQTM::QSIG_OP_MWI_ACTIVATE, 17}, sCase{LNQTM::QSIG_OP_MWI_DEACTIVATE, 16}})
    {
        SCOPED_TRACE(c.operation);
        cTestFacade facade;
        auto setup = std::make_unique<cUceSetup>();
        // The request has invoke id 12, which the facade has to keep until the call is cleared
        // several messages later.
        ASSERT_TRUE(LNQTM::incomingQSIG(qsigtest::setup({qsigtest::mwi(12, c.operation, "2001", "5000", 3)}),
                                        reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true));
        std::vector<uint8_t> out;
        // The SETUP's own answer is fetched first. As long as it is owed, it would go out in place
        // of the clearing message.
        ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, out, &facade));
        ASSERT_EQ(LNQTM::qsigMessageType(out), Q931::CALL_PROCEEDING) << "owed to the SETUP first";
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        // Emptied because the buffer still holds the CALL PROCEEDING.
        out.clear();  // output only: no QSIG carried in
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&req), out, &facade));
        const Q931::ITU_Message m(out);
        EXPECT_EQ(causeOf(out), (Bytes{0x08, 0x02, 0x80, 0x90}));
        ASSERT_EQ(m.NumIEs(), 2);
        const auto component = Q932::FacilityIE(m.IE(1)).operation(0);
        // A component of another kind makes this cast throw, which fails the test.
        const auto& rr = dynamic_cast<const Q932::RoseRetResult&>(*component);
        EXPECT_EQ(rr.id(), 12);
        EXPECT_EQ(rr.operationValue().intValue(), c.operation);
        // The result is [1] with an object identifier and the enumerated value, built here by the
        // same encoder and compared octet by octet.
        const Bytes expected = ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                                                LNQTM::NQ_Operation(20002),
                                                                ASN1::Integer(c.enumerated, ASN1::TAG_ENUMERATED)})
                                   .octets();
        EXPECT_EQ(rr.operationResult().octets(), expected);
        // The test does not fix which clearing message is used. It derives the name from the type
        // that was built, so the traces have to agree with the message really sent.
        const std::string name = m.Type() == Q931::RELEASE ? "RELEASE" : m.Type() == Q931::DISCONNECT ? "DISCONNECT" : "REL COMP";
        EXPECT_TRUE(facade.traced("LNQTM-MWI: " + name + ": Sending Cause=16 (Loc= 0)"));
        EXPECT_TRUE(facade.traced("LNQTM-MWI: Added mwiRequest.RR Operation with msg_name= " + name +
                                  " and msg_type= " + std::to_string(m.Type())));
    }
}
}  // namespace
