// PROGRESS both ways through the entry points: cause, progress indicators
// and the APD operation into the call-engine PROGRESS or ADDRCOMPL with
// their presence bits; the QSIG PROGRESS built from them.
#include "qsigLibraryLines.h"
#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "Q931Elements.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmClassmarks.h"
#include "LnqtmLintraNQ.h"

#include "UceAddrCompl.h"
#include "UceFacility.h"
#include "UceMsgParam.h"
#include "UceProgress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds a whole Q.931 message: protocol discriminator 0x08, a two-octet call reference 0x8001 and
// message type 0x03, PROGRESS. The elements follow in the order given, and that order matters to
// the tests on repeated indicators and on names. Nothing is added or checked here, so an element
// has to bring its own identifier and, if it has one, its length octet.
Bytes progressMessage(const std::vector<Bytes>& ies)
{
    Bytes m{0x08, 0x02, 0x80, 0x01, 0x03};
    for (const Bytes& ie : ies)
        m.insert(m.end(), ie.begin(), ie.end());
    return m;
}

// Wraps a ready-made BER argument as the APD invoke, with invoke id 3, in a Facility element. The
// argument bytes are taken as they stand, so a test can also pass a wrong tag or a bit string that
// is too short and see how the receiver copes with it.
Bytes apdElement(const Bytes& argument)
{
    const Q932::RoseInvoke inv(3, LNQTM::NQ_Operation(LNQTM::LNQ_OP_APD), ASN1::BEREncoded(argument));
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, inv).octets();
}

TEST(LnqtmProgressReceived, CauseAndIndicatorsIntoTheEngineMessage)
{
    // The value -1 stands for a field that the message must not fill. For such a case the presence
    // bit has to be clear, and the location column beside it is not compared.
    struct sCase
    {
        const char* name;
        std::vector<Bytes> ies;
        int cause;     // -1 none
        int location;  // cause location
        int description;
        int piLocation;
    };
    // In these octets the top bit is the extension bit, so 0x82 is location 2 and 0x91 is 0x80
    // plus 17, cause 17. For repeated indicators, description 2 gives way to another one whichever
    // comes first: 2 then 8 and 8 then 2 both end as 8, and 2 then 1 ends as 1. The location
    // stored is that of the indicator kept, except that location 6 is stored as 0, while a cause
    // keeps its location 6.
    const sCase cases[] = {
        {"cause 17 at location 2", {{0x08, 0x02, 0x82, 0x91}}, 17, 2, -1, 0},
        {"a cause location is kept as received", {{0x08, 0x02, 0x86, 0x91}}, 17, 6, -1, 0},
        {"2 then 8 keeps 8", {{0x1E, 0x02, 0x80, 0x82}, {0x1E, 0x02, 0x80, 0x88}}, -1, 0, 8, 0},
        {"8 then 2 keeps 8", {{0x1E, 0x02, 0x80, 0x88}, {0x1E, 0x02, 0x80, 0x82}}, -1, 0, 8, 0},
        {"2 then 1 keeps 1", {{0x1E, 0x02, 0x80, 0x82}, {0x1E, 0x02, 0x82, 0x81}}, -1, 0, 1, 2},
        {"an indicator location 6 becomes 0", {{0x1E, 0x02, 0x86, 0x81}}, -1, 0, 1, 0},
        {"a notification changes nothing", {{0x27, 0x01, 0xF9}}, -1, 0, -1, 0},
    };
    for (const sCase& c : cases)
    {
        // A new facade for each case keeps the call state and the traces of one message out of the
        // checks of the next.
        cTestFacade facade;
        facade.setCallState(SMFacade::Proceeding);
        auto p = std::make_unique<cUceProgress>();
        // The entry point gets a base pointer and no type argument, so the mapping has to tell
        // from the engine message itself which fields it may write. The Facility and ADDRCOMPL
        // blocks below depend on the same thing.
        EXPECT_TRUE(LNQTM::incomingQSIG(progressMessage(c.ies), reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true))
            << c.name;
        // The state moves from Proceeding to Delivered in every row, even for the message that
        // carries only a notification, so the move does not depend on a cause or an indicator.
        EXPECT_EQ(facade.getCallState(), SMFacade::Delivered) << c.name;
        EXPECT_EQ(hasParam(*p, UCE_MSGPARAM_CAUSE_VALUE), c.cause >= 0) << c.name;
        // The cause value and its location are marked together, since one Cause element supplies
        // both. Diagnostics have a bit of their own, which stays clear here because the two-octet
        // causes have no room for them.
        EXPECT_EQ(hasParam(*p, UCE_MSGPARAM_LOCATION), c.cause >= 0) << c.name;
        EXPECT_FALSE(hasParam(*p, UCE_MSGPARAM_DIAGNOSTICS)) << c.name;
        if (c.cause >= 0)
        {
            EXPECT_EQ(p->m_causeValue, c.cause) << c.name;
            EXPECT_EQ(p->m_causeLocation, c.location) << c.name;
        }
        EXPECT_EQ(hasParam(*p, UCE_MSGPARAM_PROGRESS_INDICATOR), c.description >= 0) << c.name;
        if (c.description >= 0)
        {
            EXPECT_EQ(p->m_progressIndicator.m_description, c.description) << c.name;
            EXPECT_EQ(p->m_progressIndicator.m_location, c.piLocation) << c.name;
        }
        // This is the output argument of the query. The expected return value of 0 shows that no
        // row, the notification included, leaves an invalid-message cause on the facade.
        uint8_t invalid = 0;
        EXPECT_EQ(facade.getInvalidMessageCause(invalid), 0) << c.name;
        // What the PROGRESS does not say keeps the values a new engine
        // PROGRESS starts with: far-end ring-back, cause location 2.
        EXPECT_EQ(p->m_farEndRingBack, 1) << c.name;
        if (c.cause < 0)
            EXPECT_EQ(p->m_causeLocation, 2) << c.name;
    }
    // A message without a progress-indicator field takes no indicator:
    // nothing is decoded or traced for it.
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Proceeding);
        auto f = std::make_unique<cUceFacility>();
        // The copy is taken before the call so that the whole object can be compared afterwards. A
        // byte comparison also catches a write made through the layout of another message type,
        // which a check of single fields could miss.
        const cUceFacility before = *f;
        LNQTM::incomingQSIG(progressMessage({{0x1E, 0x02, 0x80, 0x88}}), reinterpret_cast<cUceBaseMsg*>(f.get()),
                            &facade, true);
        EXPECT_EQ(std::memcmp(f.get(), &before, sizeof before), 0);
        EXPECT_FALSE(facade.traced("Decode PI"));
    }
    // An ADDRCOMPL has no cause location: only the cause is stored.
    cTestFacade facade;
    facade.setCallState(SMFacade::Proceeding);
    auto a = std::make_unique<cUceAddrCompl>();
    // 0xB6 is 0x80 plus 54, so cause 54 is expected. Location 2 from octet 0x82 is dropped, and
    // its presence bit has to stay clear as well, because a reader that trusted the bit would look
    // for a field this type does not have.
    LNQTM::incomingQSIG(progressMessage({{0x08, 0x02, 0x82, 0xB6}}), reinterpret_cast<cUceBaseMsg*>(a.get()), &facade, true);
    EXPECT_EQ(a->m_causeValue, 54);
    EXPECT_TRUE(hasParam(*a, UCE_MSGPARAM_CAUSE_VALUE));
    EXPECT_FALSE(hasParam(*a, UCE_MSGPARAM_LOCATION));
}

TEST(LnqtmProgressReceived, ApdSetsTheFarEndRingBack)
{
    struct sCase
    {
        Bytes argument;
        int ringBack;  // after a start of 7
        const char* trace;
    };
    // The argument is a BIT STRING whose first content octet counts the unused bits. With 0x05,
    // three bits remain, and 0x20 sets the third: ring-back becomes 0, while a clear third bit
    // gives 1. With 0x06 only two bits remain, so the third cannot be read. A constructed bit
    // string (0x23) or an octet string (0x04) is refused for its form before the bits count.
    const sCase cases[] = {
        {{0x03, 0x02, 0x05, 0x20}, 0, "Far-end-ring-back cleared"},
        {{0x03, 0x02, 0x05, 0x00}, 1, "Far-end-ring-back set"},
        {{0x03, 0x02, 0x06, 0x20}, 7, "Received APD with too few bits"},
        {{0x03, 0x01, 0x00}, 7, "Received APD with too few bits"},
        {{0x23, 0x02, 0x05, 0x20}, 7, "Invalid APD parameter format"},
        {{0x04, 0x02, 0x05, 0x20}, 7, "Invalid APD parameter format"},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Delivered);
        auto p = std::make_unique<cUceProgress>();
        // The start value 7 is neither of the two values an APD can store. A 7 afterwards
        // therefore proves that the field was left alone, which the usual start value of 1 could
        // not show.
        p->m_farEndRingBack = 7;
        LNQTM::incomingQSIG(progressMessage({apdElement(c.argument)}), reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
        EXPECT_EQ(p->m_farEndRingBack, c.ringBack) << c.trace;
        EXPECT_TRUE(facade.traced(c.trace)) << c.trace;
    }
}

TEST(LnqtmProgressReceived, SecurePathRejectOnlyForItsInvoke)
{
    // The facade holds secure-path invoke 4100. The reject for 4100 must change the call, and the
    // same reject for 4200 must change nothing, so the invoke id alone decides between the two
    // passes.
    for (const uint16_t id : {uint16_t{4100}, uint16_t{4200}})
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Delivered);
        facade.setSpeInvoke(4100);
        facade.setXBrandelCallType(32);
        // The reject is put together by hand from the INTEGER invoke id and a problem element with
        // context tag 1, because the id has to vary with the loop.
        const Q932::RoseReject rej(ASN1::BEREncoded::make(
            Q932::REJECT_tag,
            std::vector<ASN1::BEREncoded>{ASN1::Integer(id), ASN1::BEREncoded::make(0x81, Bytes{0x01})}));
        auto p = std::make_unique<cUceProgress>();
        LNQTM::incomingQSIG(progressMessage({Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, rej).octets()}),
                            reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
        const bool ours = id == 4100;
        // The four checks belong together: a matching reject changes the call type from 32 to 64,
        // uses up the stored invoke, blocks the secure path and records that the reject arrived.
        // For the foreign id the call type, the invoke and both flags stay as they were.
        EXPECT_EQ(facade.getXBrandelCallType(), ours ? 64 : 32);
        EXPECT_EQ(facade.hasSpeInvoke(), !ours);
        EXPECT_EQ(facade.isSpeBlocked(), ours);
        EXPECT_EQ(facade.isReceived_SpeRr(), ours);
    }
}

TEST(LnqtmProgressBuilt, CauseAndIndicatorFromTheEngineProgress)
{
    // The two flags are inputs that never appear in the message themselves; they steer which
    // progress indicator is sent. For the cause, location and description, -1 leaves the field and
    // its presence bit untouched.
    struct sCase
    {
        const char* name;
        int cause;  // -1 none
        int location;
        Bytes diagnostics;
        int piDescription;  // -1 none
        int piLocation;
        bool ringBack;
        bool media;
        std::vector<Bytes> ies;
    };
    // Without an indicator from the engine, description 8 is sent if there is ring-back or media,
    // otherwise 2. Cause 17 without both therefore goes with 0x82, and media alone gives 0x88. An
    // engine indicator 1 is sent as 0x81 when ring-back is set, with its location 6 turned into 0,
    // and is replaced by description 2 when neither ring-back nor media is there.
    const sCase cases[] = {
        {"cause 17 at location 2", 17, 2, {}, -1, 0, true, false, {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x88}}},
        {"no ring back and no media", 17, 2, {}, -1, 0, false, false,
         {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x82}}},
        {"media without ring back", -1, -1, {}, -1, 0, false, true, {{0x1E, 0x02, 0x80, 0x88}}},
        {"diagnostics without location", 34, -1, {0x01, 0x02}, -1, 0, true, false,
         {{0x08, 0x04, 0x80, 0xA2, 0x01, 0x02}, {0x1E, 0x02, 0x80, 0x88}}},
        {"an indicator with ring back", -1, -1, {}, 1, 6, true, false, {{0x1E, 0x02, 0x80, 0x81}}},
        {"an indicator without ring back", -1, -1, {}, 1, 6, false, false, {{0x1E, 0x02, 0x80, 0x82}}},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        facade.setCallState(SMFacade::Received);
        facade.m_media = c.media;
        auto p = std::make_unique<cUceProgress>();
        // Ring-back is written in both cases because a new PROGRESS starts with it set; leaving it
        // out would turn the rows without ring-back into rows with it.
        p->m_farEndRingBack = c.ringBack ? 1 : 0;
        if (c.cause >= 0)
        {
            p->m_causeValue = c.cause;
            setParam(*p, UCE_MSGPARAM_CAUSE_VALUE);
        }
        // The presence bit decides, not the field. A new PROGRESS already holds location 2, yet
        // the row with diagnostics and no location expects 0x80, location 0, because the location
        // bit was not set.
        if (c.location >= 0)
        {
            p->m_causeLocation = c.location;
            setParam(*p, UCE_MSGPARAM_LOCATION);
        }
        if (!c.diagnostics.empty())
        {
            // The length goes with the buffer, and the bit makes the builder send it. Two octets
            // 01 02 raise the length of the Cause element from 2 to 4: location, value and the two
            // diagnostics octets.
            p->m_diagnosticsLength = static_cast<int32_t>(c.diagnostics.size());
            std::copy(c.diagnostics.begin(), c.diagnostics.end(), p->m_diagnostics);
            setParam(*p, UCE_MSGPARAM_DIAGNOSTICS);
        }
        if (c.piDescription >= 0)
        {
            // The initialiser fills the members in their declared order: the location is the
            // second and the description the third. Swapping them would still compile, as both are
            // single octets.
            p->m_progressIndicator = {0, static_cast<uint8_t>(c.piLocation), static_cast<uint8_t>(c.piDescription)};
            setParam(*p, UCE_MSGPARAM_PROGRESS_INDICATOR);
        }
        std::vector<uint8_t> out;
        out.clear();  // output only: no QSIG carried in
        // A failed build ends the test here, since the lines below parse the octets and would have
        // nothing meaningful to read.
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &facade)) << c.name;
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.Type(), Q931::PROGRESS) << c.name;
        // The count must match before the loop uses the same index on the expected list. It also
        // rules out an additional element that a comparison of the listed ones would not notice.
        ASSERT_EQ(m.NumIEs(), static_cast<int>(c.ies.size())) << c.name;
        for (int i = 0; i < m.NumIEs(); ++i)
            EXPECT_EQ(m.IE(i).octets(), c.ies[static_cast<std::size_t>(i)]) << c.name << " " << i;
        EXPECT_EQ(facade.getCallState(), SMFacade::Received) << "a PROGRESS moves no state";
    }
}

TEST(LnqtmProgressBuilt, AddressCompleteAndPathReservation)
{
    // An ADDRCOMPL has no location: the cause goes at location 0; in state
    // Present the call state stays.
    cTestFacade facade;
    facade.setCallState(SMFacade::Present);
    auto a = std::make_unique<cUceAddrCompl>();
    a->m_eventType = 4;
    a->m_causeValue = 17;
    setParam(*a, UCE_MSGPARAM_CAUSE_VALUE);
    // The location bit is set although this message type has no such field. The expected octet
    // 0x80 shows that the bit has no effect here: the sender goes by the message type first and
    // uses location 0.
    setParam(*a, UCE_MSGPARAM_LOCATION);
    std::vector<uint8_t> out;
    out.clear();  // output only: no QSIG carried in
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(a.get()), out, &facade));
    EXPECT_EQ(Q931::ITU_Message(out).IE(0).octets(), (Bytes{0x08, 0x02, 0x80, 0x91}));
    EXPECT_EQ(facade.getCallState(), SMFacade::Present);
    // A path-reservation result for the stored invoke.
    cTestFacade pr;
    pr.setCallState(SMFacade::Received);
    // The answer needs both halves: an invoke id stored on the facade, here 7, and the
    // path-reservation bit in the engine message. The id comes back in the return result, so the
    // far side can match it to its own invoke.
    pr.setPathReservationInvoke(7);
    auto p = std::make_unique<cUceProgress>();
    setParam(*p, UCE_MSGPARAM_EXT3_PATH_RESERVATION);
    out.clear();  // output only: no QSIG carried in
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &pr));
    const Q931::ITU_Message m(out);
    // Two elements are expected, and the return result has to be the first of them, since it is
    // read by position just below.
    ASSERT_EQ(m.NumIEs(), 2);
    const auto rr = Q932::FacilityIE(m.IE(0)).operation(0);
    EXPECT_EQ(rr->identifier(), Q932::RETURN_RESULT_tag);
    EXPECT_EQ(rr->id(), 7);
    // A return result holds its invoke id and then a sequence of operation and result. Subfield 1
    // is that sequence and its subfield 0 the operation value, which must be 30.
    EXPECT_EQ(rr->Subfield(1).Subfield(0).intValue(), 30);
    // Sending the result uses up the stored invoke and moves the reservation state on, so a later
    // PROGRESS does not find the same invoke waiting for an answer.
    EXPECT_FALSE(pr.hasPathReservationInvoke());
    EXPECT_EQ(pr.getPathReservationState(), SMFacade::PathResResultSent);
    // A forwarded call that needs no 181 produces nothing.
    cTestFacade fwd;
    fwd.setCallState(SMFacade::Received);
    auto f = std::make_unique<cUceProgress>();
    // Three things have to come together for the message to be consumed: event type 2, the no-181
    // bit in the bit-wise data, and the presence bit that marks this data as filled.
    f->m_eventType = 2;
    f->m_bitwiseData = UCE_PROGRESS_BITS_NO_181;
    setParam(*f, UCE_MSGPARAM_EXT2_BITWISEDATA);
    out.clear();  // output only: no QSIG carried in
    // False with an empty buffer means that the engine message was consumed without anything to
    // send. A caller has to treat it as a normal outcome for this kind of call, not only as a
    // failed build.
    EXPECT_FALSE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(f.get()), out, &fwd));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(fwd.traced("LNQTM: UCE_MSGTYPE_PROGRESS with:m_eventType==UCE_CALL_FORWARDED && "
                           "m_no181Needed == 1.Consume uce msg "));
    EXPECT_TRUE(fwd.traced("LNQTM: No message generated!"));
    // The mark counts only when the bit-wise data is marked filled: without
    // it the forwarded call's PROGRESS goes out.
    cTestFacade unmarked;
    unmarked.setCallState(SMFacade::Received);
    auto u = std::make_unique<cUceProgress>();
    u->m_eventType = 2;
    // The event type and the no-181 bit are the same as in the block above; only the call to
    // setParam is left out. The different result can therefore come from the presence bit alone.
    u->m_bitwiseData = UCE_PROGRESS_BITS_NO_181;
    out.clear();  // output only: no QSIG carried in
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(u.get()), out, &unmarked));
    EXPECT_EQ(Q931::ITU_Message(out).Type(), Q931::PROGRESS);
    EXPECT_FALSE(unmarked.traced("m_no181Needed == 1"));
}
// A round trip: one facade encodes the name, and its octets go unchanged into the receiving entry
// point with a second facade. Sender and receiver have to agree on the encoding, so changing just
// one of them shows up here.
TEST(LnqtmProgressBuilt, ConnectedNameReadBackByThePeer)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Received);
    auto p = std::make_unique<cUceProgress>();
    p->m_displayInfo.init();
    // The name needs three marks: its own present flag, the out-of-area flag cleared, and the
    // display-info bit on the message. The text alone would not say whether the name may be used.
    p->m_displayInfo.m_namePresent = 1;
    p->m_displayInfo.m_nameInfo.m_outOfArea = 0;
    std::strcpy(p->m_displayInfo.m_nameInfo.m_name, "Desk 7");
    setParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    std::vector<uint8_t> out;
    out.clear();  // output only: no QSIG carried in
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &facade));
    const Q931::ITU_Message m(out);
    ASSERT_EQ(m.NumIEs(), 2) << "the connected name, then the progress indicator";
    EXPECT_EQ(m.IE(0).Id(), Q931::IE_FACILITY);
    cTestFacade peer;
    peer.setCallState(SMFacade::Delivered);
    // A new engine message is used for the receiving side, so the name compared below can only
    // have come through the encoded octets.
    auto received = std::make_unique<cUceProgress>();
    LNQTM::incomingQSIG(out, reinterpret_cast<cUceBaseMsg*>(received.get()), &peer, true);
    EXPECT_STREQ(received->m_displayInfo.m_nameInfo.m_name, "Desk 7");
    EXPECT_TRUE(hasParam(*received, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(received->m_displayInfo.m_namePresent, 1);
}
// Makes a Facility element with a proprietary operation, numbered through NQ_Operation, and invoke
// id 5. The argument is passed on unchecked, so a test can hand over one of the wrong type.
Bytes invokeElement(uint32_t nq, const ASN1::BEREncoded& argument)
{
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(5, LNQTM::NQ_Operation(nq), argument))
        .octets();
}

TEST(LnqtmProgressReceived, LintraNFacilityIntoTheProgress)
{
    // Connected number 3001, connected name "Dave", external classmarks, a
    // rejected speaker-phone answer and a privately coded cause.
    const Bytes ies = {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1', 0x08, 0x02, 0xE0, 0x91};
    // Three elements back to back: the name under 0x7C, the classmarks under 0x03 and the
    // speaker-phone answer under 0x01. In the answer, 0xFF is 0x80 plus 127, the code for a
    // rejection, and 0x51 is 81, the speaker-phone facility it refers to. Each length octet must
    // fit its contents, or the elements behind it are read from the wrong place.
    const Bytes contents = {0x7C, 0x05, 0x80, 'D', 'a', 'v', 'e', 0x03, 0x04, 0x82, 0xFE, 0x80,
                            0x81, 0x01, 0x04, 0xFF, 0x51, 0x00, 0x81};
    // The two lists are told apart by their context tags, 0x81 for the Q.931 elements and 0x82 for
    // the other contents. Both are primitive, so the inner elements are plain octets and not BER.
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x81, ies), ASN1::BEREncoded::make(0x82, contents)});
    cTestFacade facade;
    facade.setCallState(SMFacade::Delivered);
    auto progress = std::make_unique<cUceProgress>();
    LNQTM::incomingQSIG(progressMessage({invokeElement(LNQTM::LNQ_OP_LINTRA_N, arg)}),
                        reinterpret_cast<cUceBaseMsg*>(progress.get()), &facade, true);
    EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(std::string(progress->m_displayInfo.m_numInfo.m_number.getDn()), "3001");
    EXPECT_STREQ(progress->m_displayInfo.m_nameInfo.m_name, "Dave");
    EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_EXT2_CLASS_MARK));
    EXPECT_NE(progress->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
    EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_EXT3_INTERCOM));
    // Zero is the stored form of a refusal, and the field could hold it by chance. The intercom
    // bit checked above is what turns it into an answer.
    EXPECT_EQ(progress->m_intercomResponse, 0);
    EXPECT_FALSE(facade.traced("PNSF response is not PNSF REJECT"));
    // The message has no Cause element of its own, so the 17 in this trace can only come from the
    // privately coded cause inside the facility.
    EXPECT_TRUE(facade.traced("INFO:QSIG Progress with CauseIE(CV=17)"));
    // A malformed facility is traced, the message otherwise mapped.
    cTestFacade broken;
    auto p2 = std::make_unique<cUceProgress>();
    // The argument is an INTEGER where a sequence is needed, so decoding the facility fails. The
    // Cause element stands behind it on purpose of order: cause 17 is still stored only if the
    // failure ends that one element and not the whole message.
    LNQTM::incomingQSIG(progressMessage({invokeElement(LNQTM::LNQ_OP_LINTRA_N, ASN1::Integer(1)),
                                         {0x08, 0x02, 0x82, 0x91}}),
                        reinterpret_cast<cUceBaseMsg*>(p2.get()), &broken, true);
    EXPECT_EQ(p2->m_causeValue, 17);
    EXPECT_TRUE(broken.traced("RX-PROGRESS: Lintra-N IE decoding failure"));
}

// The classmarks of a Lintra-N facility in a PROGRESS: a call that may not
// be forwarded (the call-forward bit of octet 3b) is marked so for the
// call engine.
TEST(LnqtmProgressReceived, LintraNClassmarksCarryDoNotForward)
{
    // The two octets differ in the lowest bit alone. With 0x81 the call is marked as not to be
    // forwarded; with 0x80 it is not.
    const struct
    {
        uint8_t octet3b;
        bool doNotForward;
    } cases[] = {{0x81, true}, {0x80, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.octet3b));
        const Bytes contents = {0x03, 0x06, 0x00, 0x00, c.octet3b, 0xFE, 0x80, 0x81};
        const ASN1::BEREncoded arg =
            ASN1::BEREncoded::make(0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x82, contents)});
        cTestFacade facade;
        facade.setCallState(SMFacade::Delivered);
        auto progress = std::make_unique<cUceProgress>();
        LNQTM::incomingQSIG(progressMessage({invokeElement(LNQTM::LNQ_OP_LINTRA_N, arg)}),
                            reinterpret_cast<cUceBaseMsg*>(progress.get()), &facade, true);
        // The classmark bit must be set in both cases. Without this check, a missing classmark
        // word would look the same as one that permits forwarding.
        ASSERT_TRUE(hasParam(*progress, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_EQ((progress->m_classMarks.classmarks & UCE_CLASSMARK_DO_NOT_FWD) != 0, c.doNotForward)
            << std::hex << progress->m_classMarks.classmarks;
    }
}

// Covers two operations in one message first, then the chief/secretary operation by itself, with a
// facade of its own so that the settings of the loop do not reach it.
TEST(LnqtmProgressReceived, ProprietaryOperationsIntoTheProgress)
{
    // Impact level 4 (only for an endpoint configured for it) and the
    // audio-only warning of the SIP header transport.
    const ASN1::BEREncoded level = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0xA0, std::vector<ASN1::BEREncoded>{ASN1::Integer(4)}),
                                            ASN1::BEREncoded::make(0xA1, Bytes{})});
    // The warning is a list inside context tag 1, and its entry holds a number, an empty sequence
    // and the text. The text comes from the library's own constant, so the test follows if that
    // wording changes.
    const ASN1::BEREncoded warning = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                  0xA1, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(
                            0x30, std::vector<ASN1::BEREncoded>{ASN1::Integer(370), ASN1::BEREncoded::make(0x30, Bytes{}),
                                                                ASN1::OctetString(LNQTM::SHT_WARNING_TEXT)})})});
    // The same message is received under both settings. The impact level appears only with the
    // setting on, while the audio-only mark appears both times, which shows that skipping one
    // operation does not stop the next.
    for (const bool configured : {false, true})
    {
        cTestFacade facade;
        facade.setImpactLevelEndpointAttr(configured);
        auto progress = std::make_unique<cUceProgress>();
        LNQTM::incomingQSIG(progressMessage({invokeElement(LNQTM::LNQ_OP_IMPACT_LEVEL, level),
                                             invokeElement(LNQTM::LNQ_OP_SIP_HEADER_TRANSPORT, warning)}),
                            reinterpret_cast<cUceBaseMsg*>(progress.get()), &facade, true);
        EXPECT_EQ(hasParam(*progress, UCE_MSGPARAM_CALL_IMPACT_LEVEL), configured);
        if (configured)
        {
            EXPECT_EQ(progress->m_impactLevel, 4);
        }
        EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_EXT2_BITWISEDATA));
        EXPECT_NE(progress->m_bitwiseData & UCE_PROGRESS_BITS_AUDIO_ONLY, 0);
    }
    // Chief/secretary with a cause: the chief's display stands for the
    // missing connected party.
    const ASN1::BEREncoded chief = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001"), qsigtest::presentedNumber("2002"),
                                            ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                                                             ASN1::OctetString("Boss", 0x80)})});
    cTestFacade facade;
    auto progress = std::make_unique<cUceProgress>();
    // The cause is needed for this: the same operation without one fills no display at all, as
    // ChiefSecretaryOnlyWithACause checks.
    LNQTM::incomingQSIG(progressMessage({{0x08, 0x02, 0x82, 0x91}, invokeElement(LNQTM::LNQ_OP_CHIEF_SECRETARY, chief)}),
                        reinterpret_cast<cUceBaseMsg*>(progress.get()), &facade, true);
    EXPECT_TRUE(hasParam(*progress, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(progress->m_displayInfo.m_numberPresent, 1);
    EXPECT_EQ(std::string(progress->m_displayInfo.m_numInfo.m_number.getDn()), "2001");
    EXPECT_STREQ(progress->m_displayInfo.m_nameInfo.m_name, "Boss");
    EXPECT_FALSE(facade.isChiefSecretaryReceived());
}
TEST(LnqtmProgressBuilt, LintraNFacilityOfTheEngineProgress)
{
    // (cause, display number, classmarks, loop) -> the Lintra-N lists sent.
    struct sCase
    {
        const char* what;
        int cause;
        bool number;
        // The type is signed so that -1 can mean that no classmark word is sent. Zero is a real
        // input here, an empty word that is marked as present.
        int32_t classmarks;  // -1 none
        bool loop;
        Bytes ies;
        std::size_t contents;  // octets of the [2] list, 0 none
    };
    // The classmark element takes 26 octets. An empty word together with cause 17 puts 3 octets of
    // B-channel facilities before it, giving 29; bit 0x200 suppresses them and leaves 26. The row
    // with the looping peer supplies a number and classmarks, yet expects only the private cause
    // 0xE0 0x81 and an empty [2] list.
    const sCase cases[] = {
        {"cause 128: cause 21 and the private cause 1", 128, false, -1, false, {0x08, 0x02, 0xE0, 0x81}, 0},
        {"connected number", 16, true, -1, false, {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'}, 0},
        {"cause 17 with classmarks of neither kind: B-channel facilities first", 17, false, 0, false, {}, 3 + 26},
        {"classmark bit 0x200: no B-channel facilities", 17, false, 0x200, false, {}, 26},
        {"looping peer: the private cause alone", 128, true, 0, true, {0x08, 0x02, 0xE0, 0x81}, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.setCallState(SMFacade::Received);
        // Storing private cause 1 before the build puts this facade into the loop state from the
        // start, instead of letting the build bring it about.
        if (c.loop)
            facade.setLintraNCauseIEPrivateCodingCauseCode(1);
        auto p = std::make_unique<cUceProgress>();
        p->m_causeValue = c.cause;
        setParam(*p, UCE_MSGPARAM_CAUSE_VALUE);
        p->m_causeLocation = 2;
        setParam(*p, UCE_MSGPARAM_LOCATION);
        if (c.number)
        {
            p->m_displayInfo.m_numberPresent = 1;
            p->m_displayInfo.m_numInfo.m_number.setDn("3001");
            p->m_displayInfo.m_numInfo.m_noa = UCE_NOA_SUBSCRIBER;
            p->m_displayInfo.m_numInfo.m_numberingPlan = UCE_NP_ISDN;
            p->m_displayInfo.m_numInfo.m_priv = 0;
            p->m_displayInfo.m_numInfo.m_outOfArea = 0;
            setParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        if (c.classmarks >= 0)
        {
            p->m_classMarks.classmarks = static_cast<uint32_t>(c.classmarks);
            setParam(*p, UCE_MSGPARAM_EXT2_CLASS_MARK);
        }
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &facade));
        const Q931::ITU_Message m(out);
        // Cause 128 does not fit the seven bits of a cause value, so it travels as 21, octet 0x95,
        // and its private form goes into the Lintra-N list. The other causes are sent directly: 17
        // gives 0x91 and 16 gives 0x90.
        EXPECT_EQ(m.IE(0).octets(), (Bytes{0x08, 0x02, 0x82, static_cast<uint8_t>(c.cause == 128 ? 0x95 : 0x80 | c.cause)}));
        ASSERT_GE(m.NumIEs(), 3);
        // The facility is read by position, directly after the cause. This holds because no row
        // supplies a name, which would go out as another Facility element before it.
        const Q932::FacilityIE f(m.IE(1));
        const auto component = f.operation(0);
        // The pointer refers into the object that component owns, so component has to stay alive
        // for as long as invoke is used. The cast yields null when the element holds something
        // other than an invoke.
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        ASSERT_NE(invoke, nullptr);
        const ASN1::BEREncoded arg = invoke->argument();
        Bytes ies;
        std::size_t contents = 0;
        // A list that was not sent leaves its variable at the start value, so an absent list and
        // an empty one compare the same here. For the [2] list only the length of the contents is
        // kept.
        for (std::size_t i = 0; i < arg.numSubfields(); ++i)
        {
            const ASN1::BEREncoded e = arg.Subfield(i);
            if (e.tagNumber() == 1)
                ies = e.contentOctets();
            if (e.tagNumber() == 2)
                contents = e.Length();
        }
        EXPECT_EQ(ies, c.ies);
        EXPECT_EQ(contents, c.contents);
        if (c.cause == 128)
        {
            EXPECT_TRUE(facade.isLintraNCauseIEPrivateCodingCauseCodeLoop() || facade.traced("FRN4061: Add Lintra-N"));
        }
    }
}

// The impact level needs the endpoint setting as well as its presence bit, and the audio-only mark
// needs the bit-wise data marked as filled. Both operations then go out as separate Facility
// elements, the impact level first.
TEST(LnqtmProgressBuilt, ImpactLevelAndAudioOnly)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Received);
    facade.setImpactLevelEndpointAttr(true);
    auto p = std::make_unique<cUceProgress>();
    p->m_impactLevel = 2;
    setParam(*p, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    p->m_bitwiseData = UCE_PROGRESS_BITS_AUDIO_ONLY;
    setParam(*p, UCE_MSGPARAM_EXT2_BITWISEDATA);
    std::vector<uint8_t> out;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &facade));
    const Q931::ITU_Message m(out);
    std::vector<uint32_t> operations;
    for (int i = 0; i < m.NumIEs(); ++i)
    {
        if (m.IE(i).Id() != Q931::IE_FACILITY)
            continue;
        const auto component = Q932::FacilityIE(m.IE(i)).operation(0);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        ASSERT_NE(invoke, nullptr);
        // Only the last octet of the encoded operation is kept. That is enough to tell these
        // operations apart as long as their numbers fit into one octet; a larger number could not
        // match the expected list.
        operations.push_back(invoke->operation().octets().back());
    }
    EXPECT_EQ(operations, (std::vector<uint32_t>{LNQTM::LNQ_OP_IMPACT_LEVEL, LNQTM::LNQ_OP_SIP_HEADER_TRANSPORT}));
}

// A PROGRESS received on one leg, mapped into a fresh engine PROGRESS, goes
// out on the next leg with the same cause and an indicator that follows the
// far-end ring-back the peer announced.
TEST(LnqtmProgressBuilt, ReceivedProgressGoesOnToTheNextLeg)
{
    struct sCase
    {
        const char* what;
        std::vector<Bytes> received;
        bool media;  // media data on the next leg
        std::vector<Bytes> sent;
    };
    // Follow the ring-back through the rows. An indicator 8 arriving with an APD that clears
    // ring-back goes out as 2, so the APD outweighs the indicator. A cause alone leaves ring-back
    // at its start value 1 and goes out with 8. With ring-back cleared and no indicator, media on
    // the next leg gives 8 and no media gives 2. Indicator 1 survives, but its location 6 becomes
    // 0.
    const sCase cases[] = {
        {"cause 17 at location 2, in-band information", {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x88}}, false,
         {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x88}}},
        {"tones the peer cannot provide", {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x88}, apdElement({0x03, 0x02, 0x05, 0x20})},
         false, {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x82}}},
        {"no indicator: ring-back as a new PROGRESS starts", {{0x08, 0x02, 0x82, 0x91}}, false,
         {{0x08, 0x02, 0x82, 0x91}, {0x1E, 0x02, 0x80, 0x88}}},
        {"no indicator and no tones, media here", {apdElement({0x03, 0x02, 0x05, 0x20})}, true,
         {{0x1E, 0x02, 0x80, 0x88}}},
        {"no indicator, no tones, no media", {apdElement({0x03, 0x02, 0x05, 0x20})}, false,
         {{0x1E, 0x02, 0x80, 0x82}}},
        {"an indicator at location 6 and a cause with diagnostics", {{0x08, 0x04, 0x80, 0xA2, 0x01, 0x02}, {0x1E, 0x02, 0x86, 0x81}},
         false, {{0x08, 0x04, 0x80, 0xA2, 0x01, 0x02}, {0x1E, 0x02, 0x80, 0x81}}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade peer;
        peer.setCallState(SMFacade::Delivered);
        auto engine = std::make_unique<cUceProgress>();
        LNQTM::incomingQSIG(progressMessage(c.received), reinterpret_cast<cUceBaseMsg*>(engine.get()), &peer, true);
        // The next leg has a facade of its own, so the engine message is the only thing that
        // carries information across. Media is set here because it is a property of the sending
        // leg.
        cTestFacade next;
        next.setCallState(SMFacade::Received);
        next.m_media = c.media;
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(engine.get()), out, &next));
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.Type(), Q931::PROGRESS);
        EXPECT_EQ(qsigtest::elementsOf(m), c.sent);
    }
}

// The Lintra-N invoke of a built message: its [1] and [2] lists, and the
// number of Facility elements before it.
struct sLintraN
{
    bool found = false;
    Bytes ies;
    Bytes contents;
    int facilitiesBefore = 0;
};

// Stops at the first Lintra-N invoke. Facility elements before it are counted whether they hold
// another operation or no invoke at all, while elements of other kinds are passed over. If no
// Lintra-N invoke exists, found stays false and the count covers all Facility elements, so callers
// check found first.
sLintraN lintraNOf(const Q931::ITU_Message& m)
{
    sLintraN l;
    for (int i = 0; i < m.NumIEs() && !l.found; ++i)
    {
        if (m.IE(i).Id() != Q931::IE_FACILITY)
            continue;
        const auto component = Q932::FacilityIE(m.IE(i)).operation(0);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        if (invoke == nullptr || !(invoke->operation() == qsigtest::proprietaryOperation(LNQTM::LNQ_OP_LINTRA_N)))
        {
            ++l.facilitiesBefore;
            continue;
        }
        l.found = true;
        const ASN1::BEREncoded argument = invoke->argument();
        for (std::size_t f = 0; f < argument.numSubfields(); ++f)
        {
            // The whole identifier octet is compared, so only the primitive forms 0x81 and 0x82
            // are accepted. A constructed list would carry 0xA1 or 0xA2 and be left out.
            if (argument.Subfield(f).identifier() == 0x81)
                l.ies = argument.Subfield(f).contentOctets();
            if (argument.Subfield(f).identifier() == 0x82)
                l.contents = argument.Subfield(f).contentOctets();
        }
    }
    return l;
}

// The severity-0 library line of the PROGRESS builder that ends with the
// text: "[INFO: progress_<line>] <text>".
bool progressLine(const cTestFacade& facade, const std::string& text)
{
    // The line number inside the prefix may change with the source, so only the beginning and the
    // end of the trace are compared. The size check comes before the subtraction, which would
    // otherwise wrap around for a trace shorter than the text.
    for (const std::string& t : facade.m_traces)
        if (t.rfind("[INFO: progress_", 0) == 0 && t.size() > text.size() &&
            t.compare(t.size() - text.size(), text.size(), text) == 0 && t.find("] ") != std::string::npos)
            return true;
    return false;
}

TEST(LnqtmProgressBuilt, EngineCause128TravelsAsCause21AndThePrivateCause1)
{
    // With a connected name to send: the private cause puts the peer into
    // its private-coding loop, so the name, the number and the classmarks
    // stay back and only the private cause goes in the Lintra-N invoke.
    struct sCase
    {
        int cause;
        Bytes causeElement;
        const char* causeLine;
        bool privateCause;
    };
    const sCase cases[] = {
        {128, {0x08, 0x02, 0x82, 0x95}, "] FRN4061:QSIG Progress - Add CauseIE(CV=21)", true},
        {17, {0x08, 0x02, 0x82, 0x91}, "] INFO:QSIG Progress - Add CauseIE(CV=17)", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.cause);
        cTestFacade facade;
        facade.setCallState(SMFacade::Received);
        auto p = std::make_unique<cUceProgress>();
        p->m_causeValue = c.cause;
        setParam(*p, UCE_MSGPARAM_CAUSE_VALUE);
        setParam(*p, UCE_MSGPARAM_LOCATION);  // the location 2 of a new PROGRESS
        p->m_displayInfo.init();
        p->m_displayInfo.m_namePresent = 1;
        std::strcpy(p->m_displayInfo.m_nameInfo.m_name, "Desk 7");
        p->m_displayInfo.m_numberPresent = 1;
        p->m_displayInfo.m_numInfo = qsigtest::numInfo("3001");
        setParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        p->m_classMarks.classmarks = 0;
        setParam(*p, UCE_MSGPARAM_EXT2_CLASS_MARK);
        std::vector<uint8_t> out;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &facade));
        const Q931::ITU_Message m(out);
        EXPECT_EQ(m.IE(0).octets(), c.causeElement);
        EXPECT_TRUE(progressLine(facade, c.causeLine));
        const sLintraN l = lintraNOf(m);
        ASSERT_TRUE(l.found);
        // The loop state is off when the facade is made and is set by the build itself, and only
        // for cause 128. It has to be set before the name is handled, since the name would
        // otherwise already be in the message.
        EXPECT_EQ(facade.isLintraNCauseIEPrivateCodingCauseCodeLoop(), c.privateCause);
        EXPECT_EQ(progressLine(facade, "] FRN4061: Add Lintra-N CauseIE: Loc=0,CodingStd=3,CV=1"), c.privateCause);
        if (c.privateCause)
        {
            EXPECT_EQ(l.ies, (Bytes{0x08, 0x02, 0xE0, 0x81}));
            EXPECT_TRUE(l.contents.empty());
            // The count covers Facility elements before the Lintra-N invoke. Zero means that the
            // name was held back, and one, in the other branch, means that it was sent on its own.
            EXPECT_EQ(l.facilitiesBefore, 0) << "no connected name";
            EXPECT_FALSE(facade.traced("Connected Name"));
        }
        else
        {
            EXPECT_EQ(l.ies, (Bytes{0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'}));
            EXPECT_FALSE(l.contents.empty());
            EXPECT_EQ(l.facilitiesBefore, 1) << "the connected name before the Lintra-N invoke";
            EXPECT_TRUE(facade.traced("LNQTM-TX PROGRESS: Connected Name: "));
            EXPECT_TRUE(facade.traced("LNQTM-TX PROGRESS:Lintra-N Connected Number: "));
        }
    }
}

TEST(LnqtmProgressBuilt, ClassmarksAndSpeakerPhoneAnswerInTheLintraN)
{
    // The fields a, b and c are the three octets expected in the classmark element. The speaker
    // code is the expected code in the answer element, with -1 for no such element.
    struct sCase
    {
        const char* what;
        uint32_t classmarks;
        bool reverseCharge;
        bool intercom;
        int intercomResponse;  // -1 none asked
        uint8_t a, b, c;
        const char* internalLine;
        int speakerCode;  // the PNSF code of the answer, -1 none
    };
    // Starting from 0x19, the external mark adds 0x02 and gives 0x1B, and barring both transfer
    // and path replacement removes 0x18 and leaves 0x01. Reverse charge and intercom come from the
    // facade, not from the engine word, and together change the other two octets to 0x03 and 0x08.
    // A refused speaker-phone call gives code 127 and an accepted one code 0.
    const sCase cases[] = {
        {"external alone", UCE_CLASSMARK_EXTERNAL_CALL, false, false, -1, 0x1B, 0x01, 0x00, "] set_external called", -1},
        {"an empty word", 0, false, false, -1, 0x19, 0x01, 0x00, "] set_internal called", -1},
        {"reverse charge and intercom", 0, true, true, -1, 0x19, 0x03, 0x08, "] set_internal called", -1},
        {"transfer and path replacement barred", UCE_CT_NOT_ALLOWED | UCE_PR_NOT_POSSIBLE, false, false, -1, 0x01, 0x01,
         0x00, "] set_internal called", -1},
        {"speaker phone refused", 0, false, false, 0, 0x19, 0x01, 0x00, "] set_internal called", 127},
        {"speaker phone accepted", 0, false, false, 1, 0x19, 0x01, 0x00, "] set_internal called", 0},
        {"speaker phone answer of another value", 0, false, false, 2, 0x19, 0x01, 0x00, "] set_internal called", -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.setCallState(SMFacade::Received);
        facade.setReverseChargeAllowed(c.reverseCharge);
        facade.setIntercomCall(c.intercom);
        auto p = std::make_unique<cUceProgress>();
        p->m_classMarks.classmarks = c.classmarks;
        setParam(*p, UCE_MSGPARAM_EXT2_CLASS_MARK);
        if (c.intercomResponse >= 0)
        {
            p->m_intercomResponse = c.intercomResponse;
            setParam(*p, UCE_MSGPARAM_EXT3_INTERCOM);
        }
        std::vector<uint8_t> out;
        // Has to exist before the build, because it is asked afterwards for the library lines
        // written during that call.
        const cLibraryLines lines;
        ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(p.get()), out, &facade));
        const sLintraN l = lintraNOf(Q931::ITU_Message(out));
        ASSERT_TRUE(l.found);
        // The expected octets come from the library's own encoder. The test therefore checks which
        // values were chosen and where the element stands, but not the encoding itself.
        const Bytes marks = LNQTM::ClassmarkData(c.a, c.b, c.c).encode_classmarks(nullptr).octets();
        // The size is checked first because the next lines step back from the end of the list by
        // this many octets, which would leave the buffer if the list were shorter.
        ASSERT_GE(l.contents.size(), marks.size());
        EXPECT_EQ(Bytes(l.contents.end() - static_cast<std::ptrdiff_t>(marks.size()), l.contents.end()), marks)
            << "the classmark element ends the [2] list";
        const Bytes before(l.contents.begin(), l.contents.end() - static_cast<std::ptrdiff_t>(marks.size()));
        if (c.speakerCode >= 0)
        {
            ASSERT_FALSE(before.empty());
            const PNSF_IE answer(Q931::ITU_IE::MakeIE(before.data(), before.size()));
            // The parsed element must be exactly as long as everything before the classmarks, so
            // nothing else can stand between the answer and them.
            EXPECT_EQ(answer.Size(), before.size());
            EXPECT_EQ(answer.privateFacilityCode(), c.speakerCode);
            EXPECT_EQ(answer.octet4(0), PNSF_IE::PNSF_SPEAKER_PHONE_CONTROL);
        }
        else
        {
            // These rows have no cause, so even the empty classmark word brings no B-channel
            // facilities here, unlike the row with cause 17 in LintraNFacilityOfTheEngineProgress.
            EXPECT_TRUE(before.empty());
        }
        // This trace follows the presence bit and not the value of the answer: it is also expected
        // for the value 2, for which the list has no answer element.
        EXPECT_EQ(progressLine(facade, "] Added PNSF with code 81 = 'Speaker Phone Control'"), c.intercomResponse >= 0);
        EXPECT_FALSE(lines.with("UCE classmarks").empty());
        bool internalSource = false;
        for (const std::string& t : facade.m_traces)
            internalSource = internalSource || (t.rfind("[INFO: LNQTM_internal_", 0) == 0 &&
                                                t.find(c.internalLine) != std::string::npos);
        EXPECT_TRUE(internalSource);
    }
}

// The adapter's sending operations read only the fields the message type
// has: an ADDRCOMPL has no location and no diagnostics.
TEST(LnqtmProgressBuilt, AdapterSendsOnlyTheFieldsTheMessageHas)
{
    auto p = std::make_unique<cUceProgress>();
    auto a = std::make_unique<cUceAddrCompl>();
    // The same three bits are set on both messages, including those whose fields an ADDRCOMPL
    // lacks. The difference in the result then comes from the message type alone.
    for (const eUceMsgParam bit : {UCE_MSGPARAM_CAUSE_VALUE, UCE_MSGPARAM_LOCATION, UCE_MSGPARAM_DIAGNOSTICS})
    {
        setParam(*p, bit);
        setParam(*a, bit);
    }
    p->m_causeValue = 34;
    p->m_causeLocation = 3;
    p->m_diagnosticsLength = 1;
    p->m_diagnostics[0] = 0x07;
    a->m_causeValue = 34;
    struct sCase
    {
        const char* what;
        const cUceBaseMsg* msg;
        Bytes cause;
        Bytes progress;
    };
    // A new PROGRESS starts with the far-end ring-back set, a new ADDRCOMPL
    // without it.
    const sCase cases[] = {
        {"PROGRESS", reinterpret_cast<const cUceBaseMsg*>(p.get()), {0x08, 0x03, 0x83, 0xA2, 0x07},
         {0x1E, 0x02, 0x80, 0x88}},
        {"ADDRCOMPL", reinterpret_cast<const cUceBaseMsg*>(a.get()), {0x08, 0x02, 0x80, 0xA2}, {0x1E, 0x02, 0x80, 0x82}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.m_media = false;
        const LNQTM::Uce4Progress uce(c.msg);
        // The adapter is called directly, without the entry point, so the order of elements is the
        // order of the calls below. The notification call adds nothing for either message, which
        // is why only the cause and the indicator are expected.
        Q931::ITU_Message m(0x08, 0x8001, Q931::PROGRESS);
        uce.add_cause(&facade, m);
        uce.add_notification(&facade, m);
        uce.add_progress(&facade, m);
        EXPECT_EQ(qsigtest::elementsOf(m), (std::vector<Bytes>{c.cause, c.progress}));
        // The three Lintra-N operations append to one shared list. It stays empty because cause 34
        // has no private form here and neither message has its intercom or classmark bit set.
        std::vector<uint8_t> list;
        uce.add_lintraN_cause(&facade, list);
        uce.add_pnsf(&facade, list);
        uce.add_classmarks(&facade, list);
        EXPECT_TRUE(list.empty());
    }
}

// The connected party and the speaker-phone answer of a received PROGRESS's
// Lintra-N operation go on in the PROGRESS of the next leg.
TEST(LnqtmProgressBuilt, ReceivedLintraNGoesOnToTheNextLeg)
{
    const Bytes ies = {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'};
    // The name "Dave", a rejected speaker-phone answer.
    const Bytes contents = {0x7C, 0x05, 0x80, 'D', 'a', 'v', 'e', 0x03, 0x04, 0x82, 0xFE, 0x80, 0x81, 0x01, 0x04,
                            0xFF, 0x51, 0x00, 0x81};
    const ASN1::BEREncoded arg = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x81, ies), ASN1::BEREncoded::make(0x82, contents)});
    cTestFacade peer;
    peer.setCallState(SMFacade::Delivered);
    auto engine = std::make_unique<cUceProgress>();
    LNQTM::incomingQSIG(progressMessage({invokeElement(LNQTM::LNQ_OP_LINTRA_N, arg)}),
                        reinterpret_cast<cUceBaseMsg*>(engine.get()), &peer, true);

    cTestFacade next;
    next.setCallState(SMFacade::Received);
    std::vector<uint8_t> out;
    ASSERT_TRUE(LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(engine.get()), out, &next));
    const Q931::ITU_Message m(out);
    const sLintraN l = lintraNOf(m);
    ASSERT_TRUE(l.found);
    EXPECT_EQ(l.facilitiesBefore, 1) << "the connected name";
    // The number is decoded into the engine message and encoded again, and must come out with the
    // same type, plan and presentation octets. No private cause may be added, since none was
    // received.
    EXPECT_EQ(l.ies, ies);
    ASSERT_FALSE(l.contents.empty());
    // Only the first element of the list is parsed. This works because the answer goes in front of
    // the classmark element, which ends the list.
    const PNSF_IE answer(Q931::ITU_IE::MakeIE(l.contents.data(), l.contents.size()));
    EXPECT_EQ(answer.privateFacilityCode(), PNSF_IE::PNSF_EXPLICIT_FACILITY_REJECTION);
    EXPECT_EQ(answer.octet4(0), PNSF_IE::PNSF_SPEAKER_PHONE_CONTROL);
    // The peer of the next leg reads the name back.
    cTestFacade far;
    // A third facade reads the octets that were just sent, so the name, the number and the answer
    // have survived two decodings and two encodings in total.
    far.setCallState(SMFacade::Delivered);
    auto received = std::make_unique<cUceProgress>();
    LNQTM::incomingQSIG(out, reinterpret_cast<cUceBaseMsg*>(received.get()), &far, true);
    EXPECT_STREQ(received->m_displayInfo.m_nameInfo.m_name, "Dave");
    EXPECT_EQ(std::string(received->m_displayInfo.m_numInfo.m_number.getDn()), "3001");
    EXPECT_TRUE(hasParam(*received, UCE_MSGPARAM_EXT3_INTERCOM));
    EXPECT_EQ(received->m_intercomResponse, 0);
}
}  // namespace

namespace
{
// The QSIG Name argument of connectedName: a simple presented name.
ASN1::BEREncoded presentedName(const char* text) { return ASN1::OctetString(text, 0x80); }

// Like invokeElement, but the operation is a plain INTEGER, the form used by the standard QSIG
// operations, where the proprietary ones go through NQ_Operation.
Bytes qsigInvokeElement(int operation, const ASN1::BEREncoded& argument)
{
    return Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseInvoke(7, ASN1::Integer(operation), argument)).octets();
}
}  // namespace

TEST(LnqtmProgressReceived, ForeignElementsAndMessagesAreRefused)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Delivered);
    auto p = std::make_unique<cUceProgress>();
    // 0x7E has a length octet and three octets of content. 0xA1 has its top bit set and is a
    // single-octet element without a length, so it is reported with size 0. Reading a length after
    // it would swallow the start of the Cause element.
    LNQTM::incomingQSIG(progressMessage({{0x7E, 0x03, 0x01, 0x02, 0x03}, {0xA1}, {0x08, 0x02, 0x82, 0x91}}),
                        reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
    EXPECT_TRUE(facade.traced("RX PROGRESS: Unexpeced IE, Type=126, Size=3, Ignored"));
    EXPECT_TRUE(facade.traced("RX PROGRESS: Unexpeced IE, Type=161, Size=0, Ignored"));
    EXPECT_EQ(facade.m_errors.size(), 2u) << "both are warnings";
    EXPECT_EQ(p->m_causeValue, 17) << "the elements after them are still mapped";

    // A message of another type changes nothing.
    cTestFacade other;
    auto q = std::make_unique<cUceProgress>();
    const cUceProgress before = *q;
    // Message type 0x01 is ALERTING. It carries a valid cause 17, so the unchanged engine message
    // shows that the type is checked before any element is stored.
    const Q931::ITU_Message alerting(Bytes{0x08, 0x02, 0x80, 0x01, 0x01, 0x08, 0x02, 0x82, 0x91});
    EXPECT_FALSE(LNQTM::process_progress(alerting, reinterpret_cast<cUceBaseMsg*>(q.get()), &other));
    EXPECT_TRUE(other.traced("LVL1:ERROR--Invalid QSIG MEssage to LNQTM::process_progress"));
    EXPECT_EQ(std::memcmp(q.get(), &before, sizeof before), 0);
}

TEST(LnqtmProgressReceived, CauseDiagnosticsKeptUpTo31)
{
    // One length below the limit and one above it. With 40 octets the Cause element has length 42,
    // two for location and value, and only the first 31 diagnostics octets are kept; with 2, both
    // are kept.
    for (const std::size_t n : {std::size_t{2}, std::size_t{40}})
    {
        Bytes cause{0x08, static_cast<uint8_t>(n + 2), 0x82, 0x91};
        for (std::size_t i = 0; i < n; ++i)
            cause.push_back(static_cast<uint8_t>(i + 1));
        cTestFacade facade;
        auto p = std::make_unique<cUceProgress>();
        LNQTM::incomingQSIG(progressMessage({cause}), reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
        ASSERT_TRUE(hasParam(*p, UCE_MSGPARAM_DIAGNOSTICS)) << n;
        EXPECT_EQ(p->m_diagnosticsLength, static_cast<int32_t>(std::min<std::size_t>(n, 31)));
        EXPECT_EQ(p->m_diagnostics[0], 1);
        EXPECT_TRUE(facade.traced("LNQTM-RX PROGRESS:Received Cause=17 (Loc 2)"));
    }
}

TEST(LnqtmProgressReceived, DisplayOfTheConnectedParty)
{
    // A Lintra-N number and name after a connectedName: the number is
    // taken, the earlier name stays.
    const Bytes ies = {0x0C, 0x06, 0x41, 0x80, '3', '0', '0', '1'};
    const Bytes contents = {0x7C, 0x05, 0x80, 'D', 'a', 'v', 'e'};
    const ASN1::BEREncoded lintra = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{ASN1::BEREncoded::make(0x81, ies), ASN1::BEREncoded::make(0x82, contents)});
    cTestFacade facade;
    facade.setCallState(SMFacade::Delivered);
    auto p = std::make_unique<cUceProgress>();
    // The order of the elements matters. The name that arrives first fills the display, so "Dave"
    // from the later facility is ignored with a trace, while its number is still taken because no
    // number was there yet.
    LNQTM::incomingQSIG(progressMessage({qsigInvokeElement(2, presentedName("Desk 7")),
                                         invokeElement(LNQTM::LNQ_OP_LINTRA_N, lintra)}),
                        reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
    EXPECT_TRUE(hasParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(p->m_displayInfo.m_numberPresent, 1);
    EXPECT_EQ(std::string(p->m_displayInfo.m_numInfo.m_number.getDn()), "3001");
    EXPECT_STREQ(p->m_displayInfo.m_nameInfo.m_name, "Desk 7");
    EXPECT_TRUE(facade.traced("Got LINTRA Disp Name Info: Ignoring because name is already filled"));
    EXPECT_TRUE(facade.traced("LNQTM-RX PROGRESS:Got Connected Name: "));
    EXPECT_TRUE(facade.traced("LNQTM-RX PROGRESS:Saved displayInfo number: "));

    // A number with no digits that is not available clears the number and
    // leaves the presence bit as it was.
    auto q = std::make_unique<cUceProgress>();
    q->m_displayInfo.init();
    q->m_displayInfo.m_numberPresent = 1;
    // The adapter works directly on the message behind the pointer and keeps no display of its
    // own, so the results are read from q afterwards.
    LNQTM::Uce4Progress uce(reinterpret_cast<cUceBaseMsg*>(q.get()));
    sCisNumInfo none = q->m_displayInfo.m_numInfo;
    // Both conditions are set: no digits, and marked out of area. The number counts as present
    // beforehand, so the 0 expected below is a real change.
    none.m_number.setDn("");
    none.m_outOfArea = 1;
    uce.save_number(none, &facade);
    // Run after the number is stored, because it brings the presence marks in line with what the
    // display then holds. With neither number nor name left, the display-info bit must not appear.
    uce.makeNumNameConsistentForProg();
    EXPECT_EQ(q->m_displayInfo.m_numberPresent, 0);
    EXPECT_FALSE(hasParam(*q, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(q->m_displayInfo.m_namePresent, 0);
}

TEST(LnqtmProgressReceived, ChiefSecretaryOnlyWithACause)
{
    const ASN1::BEREncoded chief = ASN1::BEREncoded::make(
        0x30, std::vector<ASN1::BEREncoded>{qsigtest::presentedNumber("2001"), qsigtest::presentedNumber("2002"),
                                            ASN1::BEREncoded::make(0xA1, std::vector<ASN1::BEREncoded>{
                                                                             ASN1::OctetString("Boss", 0x80)})});
    cTestFacade facade;
    auto p = std::make_unique<cUceProgress>();
    // The same argument as in the test with a cause, here sent alone. The display stays empty and
    // the facade does not remember the operation either, so a cause in a later message would not
    // bring it back.
    LNQTM::incomingQSIG(progressMessage({invokeElement(LNQTM::LNQ_OP_CHIEF_SECRETARY, chief)}),
                        reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
    EXPECT_FALSE(hasParam(*p, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER));
    EXPECT_EQ(p->m_displayInfo.m_numberPresent, 0);
    EXPECT_EQ(std::string(p->m_displayInfo.m_numInfo.m_number.getDn()), "");
    EXPECT_FALSE(facade.isChiefSecretaryReceived());
}

TEST(LnqtmProgressReceived, ClassmarksKeepTheExternalMark)
{
    struct sCase
    {
        uint8_t a, b, c;
        uint32_t before;
        uint32_t after;
    };
    // The received octets replace the old word, apart from the external mark. Octet 0x01 has no
    // 0x02 bit, yet an external mark set before stays, and its missing 0x18 bits bar transfer and
    // path replacement. Octet 0x18 clears an earlier hold restriction and leaves 0. Octet 0x1B
    // sets the external mark itself.
    const sCase cases[] = {
        {0x01, 0x00, 0x00, UCE_CLASSMARK_EXTERNAL_CALL, UCE_CLASSMARK_EXTERNAL_CALL | UCE_CT_NOT_ALLOWED | UCE_PR_NOT_POSSIBLE},
        {0x18, 0x00, 0x00, UCE_CLASSMARK_HOLD_NOT_ALLOWED, 0},
        {0x1B, 0x00, 0x00, 0, UCE_CLASSMARK_EXTERNAL_CALL},
        {0x98, 0xF8, 0xF1, 0,
         UCE_CLASSMARK_DO_NOT_FWD | UCE_CLASSMARK_MUREL_CALL | UCE_CLASSMARK_DND_NOT_ALLOWED |
             UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED | UCE_CLASSMARK_HOLD_NOT_ALLOWED | UCE_CLASSMARK_CAN_INVOKE_INTRUSION |
             UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION | UCE_CLASSMARK_CAN_INVOKE_FR | UCE_CLASSMARK_FR_PROTECTION |
             UCE_CLASSMARK_EMERGENCY_CALL | UCE_CLASSMARK_CONSULTATION_CALL},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        auto p = std::make_unique<cUceProgress>();
        p->m_classMarks.classmarks = c.before;
        const cLibraryLines lines;
        // The adapter is a temporary; its result remains in the engine message it was given, where
        // the lines below read it.
        LNQTM::Uce4Progress(reinterpret_cast<cUceBaseMsg*>(p.get())).save_classmarks(LNQTM::ClassmarkData(c.a, c.b, c.c), &facade);
        EXPECT_TRUE(hasParam(*p, UCE_MSGPARAM_EXT2_CLASS_MARK));
        EXPECT_EQ(p->m_classMarks.classmarks, c.after) << std::hex << int(c.a);
        EXPECT_FALSE(lines.with("progress classmarks").empty());
    }
}

TEST(LnqtmProgressReceived, AnswersToTheSecurePathInvokeOnlyTraced)
{
    cTestFacade facade;
    facade.setCallState(SMFacade::Delivered);
    facade.setSpeInvoke(4100);
    facade.setXBrandelCallType(32);
    auto p = std::make_unique<cUceProgress>();
    // Both answers carry 4100, the id of the stored invoke, so they would match if matching were
    // all that counted. Unlike a reject with this id, they leave the call type at 32 and the
    // invoke in place for the answer that may still follow.
    const Q932::RoseRetResult rr(4100);
    const Q932::RoseRetError re(4100, ASN1::Integer(1));
    LNQTM::incomingQSIG(progressMessage({Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, rr).octets(),
                                         Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, re).octets()}),
                        reinterpret_cast<cUceBaseMsg*>(p.get()), &facade, true);
    EXPECT_TRUE(facade.traced("SIP-Q - Not correct there should not be an RR here. Thus, Ignore"));
    EXPECT_TRUE(facade.traced("SIP-Q - Not correct there should not be an RE here. Thus, Ignore"));
    EXPECT_EQ(facade.getXBrandelCallType(), 32);
    EXPECT_TRUE(facade.hasSpeInvoke());
}
