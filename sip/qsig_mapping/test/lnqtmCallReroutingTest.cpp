// Call rerouting: callRerouting both ways with the refusals of a bad
// argument, its result, error and reject, cfnrDivertedLegFailed and the
// proprietary cfNqReroute.
#include "LnqtmCallRerouting.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "LnqtmClassmarks.h"
#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "RoseDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace callreroutingtest
{
using Bytes = std::vector<uint8_t>;
using Fields = std::vector<ASN1::BEREncoded>;
using qsigtest::presentedNumber;
using qsigtest::publicNumber;

std::unique_ptr<Q932::RoseAPDU> componentOf(const Q931::ITU_Message& m)
{
    const Q932::FacilityIE f(m.IE(0));
    return f.operation(0);
}

ASN1::BEREncoded argumentOf(const Q931::ITU_Message& m)
{
    const auto component = componentOf(m);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    return invoke != nullptr ? invoke->argument() : ASN1::BEREncoded();
}

ASN1::BEREncoded seq(Fields f) { return ASN1::BEREncoded::make(0x30, f); }
ASN1::BEREncoded tagged(uint8_t id, Fields f) { return ASN1::BEREncoded::make(id, f); }
ASN1::BEREncoded octets(uint8_t id, const Bytes& b) { return ASN1::BEREncoded::make(id, b); }
ASN1::BEREncoded enumerated(int v) { return ASN1::Integer(v, ASN1::TAG_ENUMERATED); }
// presentationAllowedAddressScreened / Number screened: [0] { number, screening }.
ASN1::BEREncoded screenedNumber(const std::string& digits)
{
    return tagged(0xA0, {publicNumber(digits), enumerated(3)});
}

const Bytes kPss1{0x04, 0x03, 0x80, 0x90, 0xA2, 0x1E, 0x02, 0x81, 0x83};

// The components of a received callRerouting, from reroutingReason on.
struct sArg
{
    bool originalReason = true;
    Bytes pss1 = kPss1;
    bool subaddress = false;
    bool callingNumber = true;
    bool dropLastRerouting = false;

    ASN1::BEREncoded build() const
    {
        Fields f{enumerated(2)};
        if (originalReason)
            f.push_back(ASN1::Integer(1, 0x80));
        f.push_back(seq({publicNumber("3003")}));
        f.push_back(ASN1::Integer(1));
        f.push_back(octets(0x40, pss1));
        if (!dropLastRerouting)
            f.push_back(tagged(0xA1, {presentedNumber("2002")}));
        f.push_back(ASN1::Integer(2, 0x82));
        if (subaddress)
            f.push_back(tagged(0xA3, {octets(0x80, {0x50, 0x31})}));
        if (callingNumber)
            f.push_back(tagged(0xA4, {screenedNumber("1001")}));
        f.push_back(tagged(0xA6, {presentedNumber("2001")}));
        return seq(f);
    }
};

TEST(LnqtmCallRerouting, ReceivedArgument)
{
    struct sCase
    {
        const char* what;
        sArg arg;
        const char* refusal;  // null: accepted
    };
    sArg noOriginal;
    noOriginal.originalReason = false;
    sArg withSubaddress;
    withSubaddress.subaddress = true;
    sArg pss40;
    pss40.pss1 = Bytes(40, 0x1E);
    sArg pss41;
    pss41.pss1 = Bytes(41, 0x1E);
    sArg noCalling;
    noCalling.callingNumber = false;
    sArg noLast;
    noLast.dropLastRerouting = true;
    const sCase cases[] = {
        {"all", sArg{}, nullptr},
        {"no originalReroutingReason", noOriginal, nullptr},
        {"callingPartySubaddress", withSubaddress, nullptr},
        {"pSS1 of 40 octets", pss40, nullptr},
        {"pSS1 of 41 octets", pss41, "found missing or bad pSS1InfoElement"},
        {"no callingNumber", noCalling, "found missing or bad callingNumber"},
        {"no lastReroutingNr", noLast, "found missing or bad lastReroutingNr"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        LNQTM::cSIPQ_NumberFields fields;
        sNqCallReroute r;
        const ASN1::BEREncoded argument = c.arg.build();
        const bool ok = LNQTM::decode_CallRerouting(argument, r, &fields, &facade);
        EXPECT_EQ(ok, c.refusal == nullptr);
        if (c.refusal != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.refusal));
            continue;
        }
        EXPECT_EQ(r.m_reRoutingReason, 2u);
        EXPECT_EQ((r.m_flags & sNqCallReroute::ORIGINAL_REROUTING_REASON) != 0, c.arg.originalReason);
        EXPECT_STREQ(r.m_calledAddress.m_address.m_e164.m_digits, "3003");
        EXPECT_EQ(r.m_diversionCounter, 1u);
        ASSERT_EQ(r.m_pss1Information.m_length, c.arg.pss1.size());
        EXPECT_EQ(0, std::memcmp(r.m_pss1Information.m_data, c.arg.pss1.data(), c.arg.pss1.size()));
        EXPECT_STREQ(r.lastReroutingNr.m_address.m_e164.m_digits, "2002");
        EXPECT_EQ(r.m_subscriptionOption, 2);
        EXPECT_STREQ(r.m_callingNumber.m_address.m_e164.m_digits, "1001");
        EXPECT_NE(r.m_flags & sNqCallReroute::ORIGINAL_CALLED_NUMBER, 0u);
        EXPECT_STREQ(r.m_originalCalledNumber.m_address.m_e164.m_digits, "2001");
        // Numbers recorded at their positions in the argument.
        ASSERT_EQ(fields.getCount(), 4);
        const uint8_t shift = c.arg.originalReason ? 1 : 0;
        EXPECT_EQ(fields.getField(0)->m_position, 1 + shift);
        EXPECT_EQ(fields.getField(3)->m_position, 6 + shift + (c.arg.subaddress ? 2 : 1));
    }

    cTestFacade facade;
    sNqCallReroute r;
    EXPECT_FALSE(LNQTM::decode_CallRerouting(
        seq({enumerated(2), seq({publicNumber("3003")}), ASN1::Integer(1), octets(0x40, kPss1),
             tagged(0xA1, {presentedNumber("2002")}), ASN1::Integer(2, 0x82)}),
        r, nullptr, &facade));
    EXPECT_TRUE(facade.traced("found less than required 7 subfields"));
}

sNqCallReroute outgoing()
{
    sNqCallReroute r;
    LNQTM::initCallReroute(r);
    r.m_reRoutingReason = 3;
    r.m_originalReRoutingReason = 1;
    r.m_flags = sNqCallReroute::ORIGINAL_REROUTING_REASON | sNqCallReroute::ORIGINAL_CALLED_NUMBER |
                sNqCallReroute::CALLING_NAME;
    r.m_calledAddress.m_present = 1;
    r.m_calledAddress.m_address.setE164Address("3003");
    r.m_diversionCounter = 2;
    r.lastReroutingNr.m_address.setE164Address("2002");
    r.m_subscriptionOption = 1;
    r.m_callingNumber.m_address.setE164Address("1001");
    r.m_originalCalledNumber.m_address.setE164Address("2001");
    r.m_callingName.m_type = 1;
    std::strcpy(r.m_callingName.m_name, "Anna Berg");
    return r;
}

TEST(LnqtmCallRerouting, SentAndReadBack)
{
    cTestFacade facade;
    facade.addPss1Data(kPss1.data(), static_cast<unsigned>(kPss1.size()));
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_CallRerouting(&facade, outgoing(), m);
    const auto component = componentOf(m);
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(facade.getCallRerouteInvokeId(), invoke->id());
    EXPECT_EQ(invoke->operation().octets(), LNQTM::QsigOperation(19).octets());
    const ASN1::BEREncoded arg = invoke->argument();
    // The stored PSS1 data stand in for the record's.
    EXPECT_EQ(arg.Subfield(4).octets(), octets(0x40, kPss1).octets());

    sNqCallReroute back;
    ASSERT_TRUE(LNQTM::decode_CallRerouting(arg, back, nullptr, &facade));
    EXPECT_EQ(back.m_reRoutingReason, 3u);
    EXPECT_EQ(back.m_originalReRoutingReason, 1u);
    EXPECT_EQ(back.m_diversionCounter, 2u);
    EXPECT_EQ(back.m_subscriptionOption, 1);
    EXPECT_STREQ(back.m_calledAddress.m_address.m_e164.m_digits, "3003");
    EXPECT_STREQ(back.lastReroutingNr.m_address.m_e164.m_digits, "2002");
    EXPECT_STREQ(back.m_callingNumber.m_address.m_e164.m_digits, "1001");
    EXPECT_STREQ(back.m_originalCalledNumber.m_address.m_e164.m_digits, "2001");
    EXPECT_NE(back.m_flags & sNqCallReroute::CALLING_NAME, 0u);
    EXPECT_STREQ(back.m_callingName.m_name, "Anna Berg");

    // Without any PSS1 data the mandatory element is left out (traced).
    cTestFacade bare;
    Q931::ITU_Message none(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_CallRerouting(&bare, outgoing(), none);
    EXPECT_TRUE(bare.traced("add_CallRerouting() found no PSS1 data, receiving PINX will reject"));
    EXPECT_EQ(argumentOf(none).Subfield(4).identifier(), 0xA1);
}

TEST(LnqtmCallRerouting, AnswersUseTheStoredInvokeIdOnce)
{
    cTestFacade facade;
    facade.setCallRerouteInvokeId(7);
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_callRerouting_rr(&facade, sNqCallRerouteRr{0, 7}, m);
    const auto component = componentOf(m);
    const auto* rr = dynamic_cast<const Q932::RoseRetResult*>(component.get());
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(rr->id(), 7);
    EXPECT_EQ(rr->operationResult().octets(), (Bytes{0x05, 0x00}));
    EXPECT_EQ(facade.getCallRerouteInvokeId(), 0);

    struct sCase
    {
        uint32_t reason;
        int error;
    };
    for (const sCase& c : {sCase{1, 12}, {2, 24}, {3, 3}, {4, 3}, {5, 10}, {6, 3}})
    {
        Q931::ITU_Message e(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_callRerouting_re(&facade, sNqCallRerouteRe{c.reason, 0, 0}, e);
        const auto ec = componentOf(e);
        const auto* re = dynamic_cast<const Q932::RoseRetError*>(ec.get());
        ASSERT_NE(re, nullptr);
        EXPECT_EQ(re->id(), 0);  // already used by the result
        EXPECT_EQ(re->errorValue().octets(), ASN1::Integer(c.error).octets()) << c.reason;
    }
}

TEST(LnqtmCallRerouting, ReceivedAnswers)
{
    cTestFacade facade;
    struct sCase
    {
        ASN1::BEREncoded error;
        uint32_t reason;
        bool traced;
    };
    const sCase cases[] = {{ASN1::Integer(10), 5, false},
                           {ASN1::Integer(24), 2, false},
                           {ASN1::Integer(1000), 1, false},
                           {seq({ASN1::Integer(10)}), 1, false},
                           {octets(0x02, {}), 1, true}};
    for (const sCase& c : cases)
    {
        cTestFacade f;
        sNqCallRerouteRe re{};
        ASSERT_TRUE(LNQTM::decode_CallRerouting_Re(Q932::RoseRetError(5, c.error), re, &f));
        EXPECT_EQ(re.m_reason, c.reason);
        EXPECT_EQ(re.m_reroute_op_id, 5u);
        EXPECT_EQ(f.traced("cannot decode error number"), c.traced);
    }
    sNqCallRerouteRe rej{};
    ASSERT_TRUE(LNQTM::decode_CallRerouting_Rej(Q932::RoseReject(9, Q932::RoseReject::INVOKE_PROBLEM, 1), rej, &facade));
    EXPECT_EQ(rej.m_reason, LNQTM::REROUTE_REASON_REJECTED);
    EXPECT_EQ(rej.m_reroute_op_id, 9u);
    sNqCallRerouteRr rr{};
    ASSERT_TRUE(LNQTM::decode_CallRerouting_Rr(Q932::RoseRetResult(4), rr, &facade));
    EXPECT_EQ(rr.m_reroute_op_id, 4u);
}

TEST(LnqtmCallRerouting, DivertedLegFailedAndProprietaryReroute)
{
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_cfnrDivertedLegFailed(&facade, sNqDivLegFailed{1008, 3}, m);
    EXPECT_EQ(argumentOf(m).octets(),
              tagged(0xA1, {tagged(0x25, {LNQTM::NQ_Operation(20031), ASN1::Integer(1008)})}).octets());

    // With an invoke: the classmark contents and the subscription option.
    sNqCallReroute r;
    LNQTM::initCallReroute(r);
    r.m_reroute_inv = 1;
    r.m_subscriptionOption = 2;
    r.m_flags = sNqCallReroute::SUBSCRIPTION_OPTION;
    Q931::ITU_Message inv(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_cfNqReroute(&facade, r, inv);
    const ASN1::BEREncoded arg = argumentOf(inv);
    const Q931::ITU_IE marks = LNQTM::ClassmarkData().encode_classmarks(&facade);
    EXPECT_EQ(arg.Subfield(0).identifier(), 0x44);
    EXPECT_EQ(arg.Subfield(0).Length(), marks.Length());
    EXPECT_EQ(arg.Subfield(1).octets(), (Bytes{0x04, 0x01, 0x02}));

    // Without: a single-octet element gives an empty [APPLICATION 4]; any
    // other is refused.
    r.m_reroute_inv = 0;
    r.m_NQDiversionReason[0] = 0xA1;
    Q931::ITU_Message single(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_cfNqReroute(&facade, r, single);
    EXPECT_EQ(argumentOf(single).octets(), seq({octets(0x44, {})}).octets());
    r.m_NQDiversionReason[0] = 0x04;
    Q931::ITU_Message bad(0x08, 0x0001, Q931::FACILITY);
    EXPECT_THROW(LNQTM::add_cfNqReroute(&facade, r, bad), Q931::ITU_Message::InvalidContent);

    EXPECT_TRUE(LNQTM::decode_cfNqReroute(seq({octets(0x41, {0x03, 0x01, 0x80})}), r, &facade));
    EXPECT_FALSE(LNQTM::decode_cfNqReroute(seq({octets(0x41, {0x04, 0x01, 0x80})}), r, &facade));
    EXPECT_FALSE(LNQTM::decode_cfNqReroute(seq({}), r, &facade));
}

TEST(LnqtmCallRerouting, Pss1ElementsOfARecord)
{
    pSS1InfoElement pss1{};
    pss1.m_length = static_cast<uint32_t>(kPss1.size());
    std::memcpy(pss1.m_data, kPss1.data(), kPss1.size());
    uint32_t length = 0;
    EXPECT_EQ(LNQTM::getPSS1IEPtr(0x1E, pss1, length), pss1.m_data + 5);
    EXPECT_EQ(length, 4u);
    // A length word beyond the area reads only the area.
    pss1.m_length = 1000;
    EXPECT_EQ(LNQTM::getPSS1IEPtr(0x7C, pss1, length), nullptr);
    EXPECT_EQ(length, 0u);
}
}  // namespace callreroutingtest
