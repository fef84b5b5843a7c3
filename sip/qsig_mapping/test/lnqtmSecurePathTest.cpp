// The secure path exchange of a FACILITY: the peer's invoke, this side's
// return result for it, and the speaker-phone control element of an
// intercom call.
#include "LnqtmSecurePath.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmFacility.h"
#include "LnqtmPnsf.h"
#include "UceFacility.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace securepathtest
{
using Bytes = std::vector<uint8_t>;

// Wraps the fields, in the order given, in a BER SEQUENCE (tag 0x30), the outer shape the argument
// has in both an invoke and a return result.
ASN1::BEREncoded speArgument(std::vector<ASN1::BEREncoded> fields) { return ASN1::BEREncoded::make(0x30, fields); }

// The peer's invoke on an interworking call sets the security type and
// is answered by the return result the SIP side asks for; on a tandem call
// it changes nothing.
TEST(LnqtmSecurePath, InvokeAndItsResult)
{
    struct sCase
    {
        // Names the row in failure output through SCOPED_TRACE.
        const char* what;
        ASN1::BEREncoded argument;
        bool interworking;
        // Whether the invoke is stored and marked as received. When false, the loop stops before
        // it compares the type, so the 0 in those rows is a filler.
        bool taken;
        // Call type expected afterwards: 32 when the peer's leading Boolean is true, 64 when it is
        // false.
        uint16_t type;
    };
    // The second row shows that the Boolean decides the type: key management bits are offered, yet
    // false still gives 64. The third puts an INTEGER where the Boolean belongs, and the fourth
    // sends a well-formed argument on a call that isn't interworking.
    const sCase cases[] = {
        {"secure, no key management", speArgument({ASN1::Boolean(true)}), true, true, 32},
        {"insecure with key management",
         speArgument({ASN1::Boolean(false), ASN1::BitString({true, true, false, false, false, false})}), true, true, 64},
        {"first element an INTEGER", speArgument({ASN1::Integer(1)}), true, false, 0},
        {"tandem call", speArgument({ASN1::Boolean(true)}), false, false, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade f;
        f.setCallState(SMFacade::Active);
        // The peer's message below carries 0x0001 and this side's carry 0x8001: the same call
        // reference 1, with the top bit, the Q.931 call reference flag, telling the directions
        // apart.
        f.setCRV(0x8001);
        if (c.interworking)
            f.setInterworking();
        else
            f.clearInterworking();
        // Blocked beforehand, so that the later check proves the peer's invoke lifts the block
        // rather than finding it already clear.
        f.setSpeBlocked();
        Q931::ITU_Message in(0x08, 0x0001, Q931::FACILITY);
        in.AddIE(qsigtest::facility(0x30, qsigtest::proprietaryOperation(110), c.argument));
        auto fac = std::make_unique<cUceFacility>();
        LNQTM::process_facility(in, reinterpret_cast<cUceBaseMsg*>(fac.get()), nullptr, &f);
        EXPECT_EQ(f.hasSpeInvoke(), c.taken);
        EXPECT_EQ(f.isReceived_SpeInv(), c.taken);
        // Holds for the ignored invokes too: a wrong argument or a tandem call is passed over
        // without a reject being counted.
        EXPECT_EQ(f.numRejectedOperations(), 0);
        if (!c.taken)
            continue;
        EXPECT_EQ(f.getXBrandelCallType(), c.type);
        EXPECT_FALSE(f.isSpeBlocked());

        // Stands in for the SIP side's request. generate_facility acts on this flag, using the
        // invoke stored above, and clears it once the result is built.
        f.setGenerated_SpeRr();
        Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
        auto empty = std::make_unique<cUceFacility>();
        ASSERT_TRUE(LNQTM::generate_facility(&f, reinterpret_cast<const cUceBaseMsg*>(empty.get()), out));
        const Q932::FacilityIE element(out.IE(0));
        const auto component = element.operation(0);
        // The cast yields null for another kind of component, and the ASSERT then ends the test
        // before rr is dereferenced.
        const auto* rr = dynamic_cast<const Q932::RoseRetResult*>(component.get());
        ASSERT_NE(rr, nullptr);
        // The result must repeat the id of the peer's invoke, since that is how ROSE pairs the
        // two.
        EXPECT_EQ(rr->id(), 0x30);
        const uint8_t flag = c.type == 32 ? 0x01 : 0x00;
        // Six bits with the first two set, 110000, padded to a whole octet give 1100 0000, or
        // 0xC0. An insecure call answers with no bits set, even in the row where the peer offered
        // two.
        const uint8_t bits = c.type == 32 ? 0xC0 : 0x00;
        // The lengths add up from the inside: a Boolean takes 3 octets and the BIT STRING 4, so
        // the inner SEQUENCE holds 7. With its 2 octets of header and the leading 3-octet Boolean,
        // the outer one holds 12, or 0x0C. The 0x02 before the bits counts the unused ones, 8 - 6.
        EXPECT_EQ(rr->operationResult().octets(),
                  (Bytes{0x30, 0x0C, 0x01, 0x01, flag, 0x30, 0x07, 0x01, 0x01, flag, 0x03, 0x02, 0x02, bits}));
        // Sending the result uses up the stored invoke and the request, so a later FACILITY
        // doesn't answer the same invoke again.
        EXPECT_FALSE(f.hasSpeInvoke());
        EXPECT_FALSE(f.isGenerated_SpeRr());
    }
}

// Without a stored invoke no result goes out.
TEST(LnqtmSecurePath, NoResultWithoutAnInvoke)
{
    cTestFacade f;
    Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
    // Called directly, without generate_facility and its flag, so the missing invoke alone must
    // keep the element out.
    LNQTM::add_spe_rr(true, out, &f);
    EXPECT_EQ(out.NumIEs(), 0);
}

// This side's invoke as the next FACILITY carries it once the SIP side asks
// for one; nullptr when that FACILITY carries none.
std::optional<Q932::RoseInvoke> sentSpeInvoke(cTestFacade& f, int& interpretation)
{
    Q931::ITU_Message out(0x08, 0x8001, Q931::FACILITY);
    auto empty = std::make_unique<cUceFacility>();
    // The return value isn't needed: a message without the invoke simply falls through the scan to
    // nullopt.
    LNQTM::generate_facility(&f, reinterpret_cast<const cUceBaseMsg*>(empty.get()), out);
    for (int i = 0; i < out.NumIEs(); ++i)
    {
        if (out.IE(i).Id() != Q931::IE_FACILITY)
            continue;
        const Q932::FacilityIE element(out.IE(i));
        const auto component = element.operation(0);
        const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
        // Being an invoke isn't enough, as other operations use the same component type; the
        // encoded operation must match as well.
        if (invoke != nullptr && invoke->operation().octets() == qsigtest::proprietaryOperation(110).octets())
        {
            // Written on a match and otherwise left alone, so a caller's -1 survives when nothing
            // was sent.
            interpretation = element.interpretation();
            return *invoke;
        }
    }
    return std::nullopt;
}

// Runs one element through process_facility as a FACILITY from the peer. Call state, interworking
// and any pending invoke must be set on the facade beforehand, because they decide how the element
// is handled.
void receive(cTestFacade& f, const Q931::ITU_IE& element)
{
    Q931::ITU_Message in(0x08, 0x0001, Q931::FACILITY);
    in.AddIE(element);
    auto fac = std::make_unique<cUceFacility>();
    LNQTM::process_facility(in, reinterpret_cast<cUceBaseMsg*>(fac.get()), nullptr, &f);
}

// The invoke this side sends, and the peer's answer to it from the wire: a
// result counts only once the call is active, an error or reject shows the
// call insecure, a reject on an interworking call also blocks the exchange.
TEST(LnqtmSecurePath, ThisSidesInvokeAndThePeersAnswer)
{
    enum eAnswer
    {
        Result,
        Error,
        Reject
    };
    struct sCase
    {
        const char* what;
        SMFacade::CallStates state;
        eAnswer answer;
        // The Boolean placed in the peer's result; error and reject rows don't use it.
        bool tLSe2e;
        bool taken;
        uint16_t type;
        bool blocked;
        const char* trace;
    };
    // In the row before the answer, the result says false but the type stays at its initial 32 and
    // the invoke stays pending, which shows that the result was not applied.
    const sCase cases[] = {
        {"secure result", SMFacade::Active, Result, true, true, 32, false, "RX-FACILITY FRN2149(SPE) - handle_spe_rr:Secure"},
        {"insecure result", SMFacade::Active, Result, false, true, 64, false,
         "RX-FACILITY FRN2149(SPE) - handle_spe_rr:Secure"},
        {"result before the answer", SMFacade::Delivered, Result, false, false, 32, false,
         "LNQTM-RX FACILITY:FRN2149(SPE): NO SPE.rr handling before CONNECT"},
        {"error", SMFacade::Active, Error, false, true, 64, false,
         "LNQTM-RX FACILITY: FRN2149(SPE) - handle_spe_re(INSECURE)."},
        {"reject", SMFacade::Active, Reject, false, true, 64, true, "RX-FACILITY FRN3328 - handle_spe_rej:(Insecure)"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade f;
        f.setInterworking();
        f.setCallState(c.state);
        // Starting from 32 makes the change to 64 visible, and also makes the invoke below offer
        // 0x01 and the key management bits 0xC0.
        f.setXBrandelCallType(32);
        f.setGenerated_SpeInv();
        int interpretation = -1;
        const auto invoke = sentSpeInvoke(f, interpretation);
        ASSERT_TRUE(invoke.has_value());
        EXPECT_EQ(interpretation, Q932::IAPDU_REJECT);
        EXPECT_EQ(invoke->argument().octets(), (Bytes{0x30, 0x07, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0xC0}));
        EXPECT_FALSE(f.isGenerated_SpeInv());
        // The id is picked by the code under test, so the answers below must take it from the
        // invoke to be matched to it.
        const uint16_t id = invoke->id();
        EXPECT_EQ(f.getSpeInvoke(), id);

        switch (c.answer)
        {
        case Result:
            receive(f, Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                        Q932::RoseRetResult(id, qsigtest::proprietaryOperation(110),
                                                            speArgument({ASN1::Boolean(c.tLSe2e)}))));
            break;
        case Error:
            receive(f, Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT, Q932::RoseRetError(id, ASN1::Integer(0))));
            break;
        case Reject:
            // Assembled by hand from the invoke id and a problem element; 0x81 is context-specific
            // tag 1, which marks an invoke problem in ROSE.
            receive(f, Q932::FacilityIE(nullptr, Q932::IAPDU_REJECT,
                                        Q932::RoseReject(ASN1::BEREncoded::make(
                                            Q932::REJECT_tag, std::vector<ASN1::BEREncoded>{
                                                                  ASN1::Integer(id), ASN1::BEREncoded::make(0x81, Bytes{0x01})}))));
            break;
        }
        EXPECT_TRUE(f.traced(c.trace));
        EXPECT_EQ(f.getXBrandelCallType(), c.type);
        EXPECT_EQ(f.hasSpeInvoke(), !c.taken);
        // The flag covers more than results: an error or a reject that is taken sets it too.
        EXPECT_EQ(f.isReceived_SpeRr(), c.taken);
        EXPECT_EQ(f.isSpeBlocked(), c.blocked);
    }
}

// After a reject the next FACILITY carries no invoke, though one is asked
// for, until the peer's own invoke lifts the block; an insecure call's
// invoke offers no key management.
TEST(LnqtmSecurePath, ARejectBlocksTheInvokeUntilThePeersOwn)
{
    cTestFacade f;
    f.setInterworking();
    f.setCallState(SMFacade::Active);
    f.setSpeBlocked();
    f.setXBrandelCallType(64);
    f.setGenerated_SpeInv();
    int interpretation = -1;
    EXPECT_FALSE(sentSpeInvoke(f, interpretation).has_value());
    // The request outlives the blocked attempt, which is why the second sentSpeInvoke below
    // succeeds without setting it again.
    EXPECT_TRUE(f.isGenerated_SpeInv());

    receive(f, qsigtest::speInvoke(0x30, false));
    EXPECT_FALSE(f.isSpeBlocked());
    EXPECT_TRUE(f.traced("LNQTM-RX FACILITY:FRN2149(SPE): Blocked SPE is cleared"));
    const auto invoke = sentSpeInvoke(f, interpretation);
    ASSERT_TRUE(invoke.has_value());
    EXPECT_EQ(invoke->argument().octets(), (Bytes{0x30, 0x07, 0x01, 0x01, 0x00, 0x03, 0x02, 0x02, 0x00}));
    // One invoke id at a time: this side's replaces the peer's.
    EXPECT_EQ(f.getSpeInvoke(), invoke->id());
}

// Checks the three octets built from an intercom request's type: 1 ends in 0x00 and 0 ends in
// 0x01, so the last octet runs opposite to the type. Type 2 is refused.
TEST(LnqtmSecurePath, SpeakerPhoneControl)
{
    struct sCase
    {
        int32_t type;
        bool built;
        Bytes octets;
    };
    const sCase cases[] = {{1, true, {0x00, 0x01, 0x00}}, {0, true, {0x00, 0x01, 0x01}}, {2, false, {}}};
    for (const sCase& c : cases)
    {
        cTestFacade f;
        PNSF_IE element(0);
        // Kept for the refused type, where the element must come back unchanged and not half
        // filled.
        const Bytes before = element.octets();
        EXPECT_EQ(LNQTM::make_speaker_phone_control(sIntercomReq{c.type, 0}, element, &f), c.built) << c.type;
        if (!c.built)
        {
            EXPECT_EQ(element.octets(), before);
            EXPECT_TRUE(f.traced("Intercom Call: the UceMsg does not contain the minimum required fields"));
            continue;
        }
        EXPECT_EQ(element.privateFacilityCode(), 81);
        const Bytes values{element.octet4(0), element.octet4(1), element.octet4(2)};
        EXPECT_EQ(values, c.octets) << c.type;
    }
}
}  // namespace securepathtest
