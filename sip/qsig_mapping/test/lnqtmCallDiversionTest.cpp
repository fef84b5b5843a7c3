// Call diversion operations: the value tables, divertingLegInformation1/2/3
// both ways with the diversion state they leave in the call, the
// diversion-reason history and the classmark extension.
#include "LnqtmCallDiversion.h"
#include "qsigTestFacade.h"
#include "LnqtmClassmarks.h"
#include "qsigTestMessages.h"

#include "LnqtmNumberFields.h"
#include "LnqtmNumbers.h"
#include "RoseDispatch.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace calldiversiontest
{
using Bytes = std::vector<uint8_t>;
using Fields = std::vector<ASN1::BEREncoded>;
using qsigtest::numInfo;
using qsigtest::presentedNumber;
using qsigtest::publicNumber;

const Q932::RoseInvoke* invokeOf(const Q931::ITU_Message& m, std::unique_ptr<Q932::RoseAPDU>& keep)
{
    const Q932::FacilityIE f(m.IE(0));
    keep = f.operation(0);
    return dynamic_cast<const Q932::RoseInvoke*>(keep.get());
}

ASN1::BEREncoded argumentOf(const Q931::ITU_Message& m)
{
    std::unique_ptr<Q932::RoseAPDU> keep;
    const auto* invoke = invokeOf(m, keep);
    return invoke != nullptr ? invoke->argument() : ASN1::BEREncoded();
}

ASN1::BEREncoded seq(Fields f) { return ASN1::BEREncoded::make(0x30, f); }
ASN1::BEREncoded tagged(uint8_t id, Fields f) { return ASN1::BEREncoded::make(id, f); }
ASN1::BEREncoded enumerated(int v) { return ASN1::Integer(v, ASN1::TAG_ENUMERATED); }
// name [0] IMPLICIT namePresentationAllowedSimple.
ASN1::BEREncoded simpleName(const std::string& text) { return ASN1::OctetString(text, 0x80); }

std::string digitsOf(const sCisNumInfo& n) { return n.m_number.m_dn; }

sNqDivertingLegInformation1 divLeg1(const char* nominated, uint32_t reason, int32_t option)
{
    sNqDivertingLegInformation1 r;
    LNQTM::initDivertingLegInformation1(r);
    r.diversionReason = reason;
    r.subscriptionOption = option;
    if (nominated != nullptr)
    {
        r.nominatedNr.m_present = 1;
        r.nominatedNr.m_address.setE164Address(nominated);
    }
    return r;
}

TEST(LnqtmCallDiversion, ValueTables)
{
    struct sReason
    {
        int32_t uce;
        LNQTM::eNqDiversionReason nq;
    };
    for (const sReason& c : {sReason{0, LNQTM::NQ_DIVERSION_UNKNOWN}, {1, LNQTM::NQ_DIVERSION_CFB},
                             {2, LNQTM::NQ_DIVERSION_CFNR}, {3, LNQTM::NQ_DIVERSION_CFU},
                             {4, LNQTM::NQ_DIVERSION_CFNR}, {5, LNQTM::NQ_DIVERSION_UNKNOWN},
                             {12, LNQTM::NQ_DIVERSION_CFU}, {13, LNQTM::NQ_DIVERSION_CFU},
                             {14, LNQTM::NQ_DIVERSION_CFNR}, {16, LNQTM::NQ_DIVERSION_CFB},
                             {18, LNQTM::NQ_DIVERSION_UNKNOWN}, {20, LNQTM::NQ_DIVERSION_CFNR},
                             {21, LNQTM::NQ_DIVERSION_UNKNOWN}, {-1, LNQTM::NQ_DIVERSION_UNKNOWN}})
        EXPECT_EQ(LNQTM::mapUceRedirectReasonToNQ(c.uce), c.nq) << c.uce;

    EXPECT_EQ(LNQTM::mapNQRedirectReasonToUce(0), UCE_REDIRECT_REASON_UNKNOWN);
    EXPECT_EQ(LNQTM::mapNQRedirectReasonToUce(1), UCE_REDIRECT_REASON_UNCONDITIONAL);
    EXPECT_EQ(LNQTM::mapNQRedirectReasonToUce(2), UCE_REDIRECT_REASON_BUSY);
    EXPECT_EQ(LNQTM::mapNQRedirectReasonToUce(3), UCE_REDIRECT_REASON_NO_ANSWER);
    EXPECT_EQ(LNQTM::mapNQRedirectReasonToUce(4), UCE_REDIRECT_REASON_UNKNOWN);
    EXPECT_EQ(LNQTM::getNqDiversionReason(3), LNQTM::NQ_DIVERSION_CFNR);
    EXPECT_EQ(LNQTM::getNqDiversionReason(7), LNQTM::NQ_DIVERSION_UNKNOWN);

    EXPECT_EQ(LNQTM::mapNQSubscriptionOptionsToUce(0), UCE_NOTIFICATION_SUBSCRIPTION_NO_NOTIFICATION);
    EXPECT_EQ(LNQTM::mapNQSubscriptionOptionsToUce(1), UCE_NOTIFICATION_SUBSCRIPTION_WITHOUT_DIVERTED_TO_NR);
    EXPECT_EQ(LNQTM::mapNQSubscriptionOptionsToUce(2), UCE_NOTIFICATION_SUBSCRIPTION_WITH_DIVERTED_TO_NR);
    EXPECT_EQ(LNQTM::mapNQSubscriptionOptionsToUce(3), UCE_NOTIFICATION_SUBSCRIPTION_NOT_SET);
    EXPECT_EQ(LNQTM::mapUceSubscriptionOptionsToNQ(0), LNQTM::NQ_SUBOPT_NO_NOTIFICATION);
    EXPECT_EQ(LNQTM::mapUceSubscriptionOptionsToNQ(1), LNQTM::NQ_SUBOPT_NO_NOTIFICATION);
    EXPECT_EQ(LNQTM::mapUceSubscriptionOptionsToNQ(2), LNQTM::NQ_SUBOPT_WITH_DIVERTED_TO_NR);
    EXPECT_EQ(LNQTM::mapUceSubscriptionOptionsToNQ(3), LNQTM::NQ_SUBOPT_WITHOUT_DIVERTED_TO_NR);
    EXPECT_EQ(LNQTM::mapUceSubscriptionOptionsToNQ(9), LNQTM::NQ_SUBOPT_NO_NOTIFICATION);
}

TEST(LnqtmCallDiversion, DivLeg1BuiltAndReadBack)
{
    cTestFacade tx;
    tx.setGenerated_Divleg3();
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_divertingLegInfo1(&tx, divLeg1("2002", 9, LNQTM::NQ_SUBOPT_WITH_DIVERTED_TO_NR), m);
    std::unique_ptr<Q932::RoseAPDU> keep;
    const auto* invoke = invokeOf(m, keep);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->operation().octets(), LNQTM::QsigOperation(20).octets());
    // An unknown reason goes as unknown; the option as given.
    EXPECT_EQ(invoke->argument().octets(),
              seq({enumerated(0), enumerated(2), LNQTM::make_party_num(divLeg1("2002", 0, 0).nominatedNr)}).octets());
    EXPECT_TRUE(tx.isGenerated_Divleg1());
    EXPECT_FALSE(tx.isGenerated_Divleg3());

    cTestFacade rx;
    LNQTM::cSIPQ_NumberFields fields;
    sNqDivertingLegInformation1 r;
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo1(invoke->argument(), r, &fields, &rx));
    EXPECT_EQ(r.subscriptionOption, 2);
    EXPECT_STREQ(r.nominatedNr.m_address.m_e164.m_digits, "2002");
    EXPECT_STREQ(rx.getRedirectionNr().m_address.m_e164.m_digits, "2002");
    ASSERT_EQ(fields.getCount(), 1);
    EXPECT_EQ(fields.getField(0)->m_value, 20);
    EXPECT_EQ(fields.getField(0)->m_position, 2);
}

TEST(LnqtmCallDiversion, DivLeg1WithoutNumberIsSkipped)
{
    for (const char* nominated : {static_cast<const char*>(nullptr), ""})
    {
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_divertingLegInfo1(&facade, divLeg1(nominated, 1, 2), m);
        EXPECT_EQ(m.NumIEs(), 0);
        EXPECT_TRUE(facade.traced("TX DivertingLegInformation1 skipped: Absent nominatedNr"));
        EXPECT_FALSE(facade.isGenerated_Divleg1());
    }
}

TEST(LnqtmCallDiversion, DivLeg1RedirectionNameExtension)
{
    sNqDivertingLegInformation1 r = divLeg1("2002", 2, 2);
    r.m_redirectionName.m_type = 3;
    r.m_redirectionName.m_availability = 0;
    r.m_redirectionName.m_presentation = 0;
    std::strcpy(r.m_redirectionName.m_name, "Anna Berg");
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_divertingLegInfo1(&facade, r, m);
    const ASN1::BEREncoded arg = argumentOf(m);
    ASSERT_TRUE(arg.hasSubfield(3));
    const ASN1::BEREncoded ext = arg.Subfield(3);
    EXPECT_EQ(ext.identifier(), 0xA9);
    EXPECT_EQ(ext.Subfield(0).octets(), LNQTM::NQ_Operation(20007).octets());
    EXPECT_EQ(ext.Subfield(1).Subfield(0).identifier(), 0xA0);

    // Not a redirecting name, or not available: no extension.
    for (const auto& [type, availability] : {std::pair{4u, 0}, std::pair{3u, 1}})
    {
        r.m_redirectionName.m_type = type;
        r.m_redirectionName.m_availability = availability;
        Q931::ITU_Message other(0x08, 0x0001, Q931::FACILITY);
        LNQTM::add_divertingLegInfo1(&facade, r, other);
        EXPECT_FALSE(argumentOf(other).hasSubfield(3)) << type;
    }
}

TEST(LnqtmCallDiversion, DivLeg1SubscriptionOptionRulesDivLeg3)
{
    struct sCase
    {
        int option;
        bool restricted;
        bool suppressed;
    };
    for (const sCase& c : {sCase{0, true, true}, {1, true, false}, {2, false, false}})
    {
        cTestFacade facade;
        facade.setDivLeg1_suppress();
        sNqDivertingLegInformation1 r;
        ASSERT_TRUE(LNQTM::decode_divertingLegInfo1(seq({enumerated(2), enumerated(c.option), publicNumber("4711")}),
                                                    r, nullptr, &facade));
        EXPECT_EQ(facade.isSubOpt_Restriction(), c.restricted) << c.option;
        EXPECT_EQ(facade.getDivLeg1_suppress(), c.suppressed) << c.option;
        facade.setReceivedDivLegInfo1(true);

        // divertingLegInformation3: presentation not allowed, with a name.
        LNQTM::sNqDivertingLegInformation3 r3;
        ASSERT_TRUE(LNQTM::decode_divertingLegInfo3(seq({ASN1::Boolean(false), tagged(0xA0, {simpleName("Eva")})}), r3,
                                                    &facade));
        const sCisDisplayInfo& party = r3.m_redirectionParty;
        if (c.restricted)
        {
            EXPECT_EQ(party.m_numberPresent, 0);
            EXPECT_EQ(party.m_namePresent, 0);
        }
        else
        {
            ASSERT_EQ(party.m_numberPresent, 1);
            EXPECT_EQ(digitsOf(party.m_numInfo), "4711");
            EXPECT_EQ(party.m_numInfo.m_priv, 1);
            EXPECT_EQ(party.m_namePresent, 1);
            EXPECT_STREQ(party.m_nameInfo.m_name, "Eva");
        }
    }
}

TEST(LnqtmCallDiversion, DivLeg3WithoutDivLeg1HasOnlyTheName)
{
    cTestFacade facade;
    LNQTM::sNqDivertingLegInformation3 r3;
    ASSERT_TRUE(
        LNQTM::decode_divertingLegInfo3(seq({ASN1::Boolean(true), tagged(0xA0, {simpleName("Eva")})}), r3, &facade));
    EXPECT_EQ(r3.m_redirectionParty.m_numberPresent, 0);
    EXPECT_STREQ(r3.m_redirectionParty.m_nameInfo.m_name, "Eva");
}

TEST(LnqtmCallDiversion, MissingMandatoryComponentsAreRefused)
{
    cTestFacade facade;
    sNqDivertingLegInformation1 r;
    EXPECT_FALSE(LNQTM::decode_divertingLegInfo1(seq({enumerated(1), enumerated(2)}), r, nullptr, &facade));
    EXPECT_FALSE(facade.isSubOpt_Restriction());
    LNQTM::sNqDivertingLegInformation3 r3;
    EXPECT_FALSE(LNQTM::decode_divertingLegInfo3(seq({}), r3, &facade));
    auto setup = std::make_unique<cUceSetup>();
    EXPECT_FALSE(LNQTM::decode_divertingLegInfo2(seq({ASN1::Integer(1)}), setup.get(), nullptr, &facade));
    EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO));
    EXPECT_EQ(setup->m_pduLength, 0u);
}

TEST(LnqtmCallDiversion, DivLeg3Built)
{
    struct sCase
    {
        bool number;
        uint8_t priv;
        bool allowed;
    };
    for (const sCase& c : {sCase{true, 1, false}, {true, 0, true}, {false, 1, true}})
    {
        sCisDisplayInfo d{};
        d.m_numberPresent = c.number ? 1 : 0;
        d.m_numInfo = numInfo("2002", UCE_NP_ISDN, c.priv);
        d.m_namePresent = 1;
        std::strcpy(d.m_nameInfo.m_name, "Eva");
        LNQTM::sNqDivertingLegInformation3 r3;
        LNQTM::initDivertingLegInformation3(r3, d);
        cTestFacade facade;
        Q931::ITU_Message m(0x08, 0x0001, Q931::CONNECT);
        LNQTM::add_divertingLegInfo3(&facade, r3, m);
        const ASN1::BEREncoded arg = argumentOf(m);
        EXPECT_EQ(arg.Subfield(0).octets(), ASN1::Boolean(c.allowed).octets());
        ASSERT_TRUE(arg.hasSubfield(1));
        EXPECT_EQ(arg.Subfield(1).identifier(), 0xA0);
        EXPECT_TRUE(facade.isGenerated_Divleg3());
    }
}

TEST(LnqtmCallDiversion, DivLeg2FirstDiversionCompletesParties)
{
    cTestFacade facade;
    LNQTM::cSIPQ_NumberFields fields;
    auto setup = std::make_unique<cUceSetup>();
    // counter 1, cfb, originalDiversionReason cfu (not read), divertingNr.
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(
        seq({ASN1::Integer(1), enumerated(2), ASN1::Integer(1, 0x80), tagged(0xA1, {presentedNumber("2002")})}),
        setup.get(), &fields, &facade));
    EXPECT_EQ(setup->m_redirectingInfo.redirectCounter, 1);
    EXPECT_EQ(setup->m_redirectingInfo.redirectReason, UCE_REDIRECT_REASON_BUSY);
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, UCE_REDIRECT_REASON_BUSY);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY));
    EXPECT_EQ(digitsOf(setup->m_redirectingParty.m_numInfo), "2002");
    EXPECT_EQ(digitsOf(setup->m_origCalledParty.m_numInfo), "2002");
    // Both names unavailable.
    EXPECT_EQ(setup->m_redirectingParty.m_namePresent, 1);
    EXPECT_EQ(setup->m_redirectingParty.m_nameInfo.m_outOfArea, 1);
    EXPECT_EQ(setup->m_origCalledParty.m_nameInfo.m_outOfArea, 1);
    ASSERT_EQ(fields.getCount(), 1);
    EXPECT_EQ(fields.getField(0)->m_position, 3);

    // The diversion element: hop counter 1, no classmarks.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(setup->m_pduInfo.getPduItem(cUcePduInfo::eTLV_SIPQ_CallDiversion, &data, &length), PDU_OK);
    ASSERT_EQ(length, sizeof(sNqCallDiv));
    sNqCallDiv div;
    std::memcpy(&div, data, sizeof div);
    EXPECT_EQ(div.m_flags, sNqCallDiv::HOP_COUNTER);
    EXPECT_EQ(div.m_hopCounter, 1u);
    // Where an outgoing SETUP's interworking decision reads them: bit 0 of
    // the first octet and the 32-bit counter at octet 8.
    uint32_t atEight = 0;
    std::memcpy(&atEight, data + 8, sizeof atEight);
    EXPECT_EQ(data[0] & 0x01, 0x01);
    EXPECT_EQ(atEight, 1u);
    EXPECT_EQ(setup->m_pduLength, setup->m_pduInfo.length());
}

TEST(LnqtmCallDiversion, DivLeg2LaterDiversionWithNamesOnly)
{
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(seq({ASN1::Integer(3), enumerated(3), ASN1::Integer(1, 0x80),
                                                     tagged(0xA3, {simpleName("Redir")}),
                                                     tagged(0xA4, {simpleName("Orig")})}),
                                                setup.get(), nullptr, &facade));
    EXPECT_EQ(setup->m_redirectingInfo.redirectReason, UCE_REDIRECT_REASON_NO_ANSWER);
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, UCE_REDIRECT_REASON_UNCONDITIONAL);
    EXPECT_STREQ(setup->m_redirectingParty.m_nameInfo.m_name, "Redir");
    EXPECT_STREQ(setup->m_origCalledParty.m_nameInfo.m_name, "Orig");
    for (const sCisDisplayInfo* d : {&setup->m_redirectingParty, &setup->m_origCalledParty})
    {
        EXPECT_EQ(d->m_numberPresent, 1);
        EXPECT_EQ(d->m_numInfo.m_outOfArea, 1);
        EXPECT_EQ(d->m_nameInfo.m_outOfArea, 0);
    }
}

TEST(LnqtmCallDiversion, DivLeg2BuiltAndReadBack)
{
    auto out = std::make_unique<cUceSetup>();
    out->m_redirectingInfo = {UCE_REDIRECT_REASON_UNCONDITIONAL, UCE_REDIRECT_REASON_BUSY, 1};
    setParam(*out, UCE_MSGPARAM_REDIRECTING_INFO);
    setParam(*out, UCE_MSGPARAM_REDIRECTING_PARTY);
    setParam(*out, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    out->m_redirectingParty.m_numberPresent = 1;
    out->m_redirectingParty.m_numInfo = numInfo("2002");
    out->m_origCalledParty.m_numberPresent = 1;
    out->m_origCalledParty.m_numInfo = numInfo("2001");
    out->m_origCalledParty.m_namePresent = 1;
    std::strcpy(out->m_origCalledParty.m_nameInfo.m_name, "Orig");
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    LNQTM::add_divertingLegInfo2(&facade, *out, m);
    const ASN1::BEREncoded arg = argumentOf(m);
    // counter 1: both reasons are the original one (cfu).
    EXPECT_EQ(arg.Subfield(1).octets(), enumerated(1).octets());
    EXPECT_EQ(arg.Subfield(2).octets(), ASN1::Integer(1, 0x80).octets());
    EXPECT_EQ(arg.Subfield(3).identifier(), 0xA1);
    EXPECT_EQ(arg.Subfield(4).identifier(), 0xA2);
    EXPECT_EQ(arg.Subfield(5).identifier(), 0xA4);
    EXPECT_FALSE(arg.hasSubfield(6));

    auto in = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(arg, in.get(), nullptr, &facade));
    EXPECT_EQ(digitsOf(in->m_redirectingParty.m_numInfo), "2002");
    EXPECT_EQ(digitsOf(in->m_origCalledParty.m_numInfo), "2001");
    EXPECT_STREQ(in->m_origCalledParty.m_nameInfo.m_name, "Orig");
    // The first diversion's redirecting name is the original called one.
    EXPECT_STREQ(in->m_redirectingParty.m_nameInfo.m_name, "Orig");
    EXPECT_EQ(in->m_redirectingInfo.redirectReason, UCE_REDIRECT_REASON_UNCONDITIONAL);

    out->m_redirectingInfo.redirectCounter = 0;
    Q931::ITU_Message none(0x08, 0x0001, Q931::SETUP);
    LNQTM::add_divertingLegInfo2(&facade, *out, none);
    EXPECT_EQ(none.NumIEs(), 0);
    EXPECT_TRUE(facade.traced("TX DivertingLegInformation2 skipped: diversionCounter is 0"));
}

// A classmark extension [5] { OID, argument { octet string with the
// classmark element } }.
ASN1::BEREncoded classmarkExtension(const Bytes& element)
{
    return tagged(0xA5, {LNQTM::NQ_Operation(1), seq({ASN1::BEREncoded::make(0x04, element)})});
}

TEST(LnqtmCallDiversion, ClassmarkExtension)
{
    // Group 3 octets then octet 6 whose first flags are external (0x03)
    // and do not forward (0x80); built by the classmark encoder.
    LNQTM::ClassmarkData marks(0x83 | 0x18, 0x03, 0x00);
    cTestFacade facade;
    const Q931::ITU_IE ie = marks.encode_classmarks(&facade);
    Bytes element(ie.Ptr(0), ie.Ptr(0) + ie.Size());

    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(seq({ASN1::Integer(2), enumerated(2), classmarkExtension(element)}),
                                                setup.get(), nullptr, &facade));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD));
    EXPECT_EQ(setup->m_bDoNotForward, 1);
    EXPECT_NE(setup->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(setup->m_pduInfo.getPduItem(cUcePduInfo::eTLV_SIPQ_CallDiversion, &data, &length), PDU_OK);
    sNqCallDiv div;
    std::memcpy(&div, data, sizeof div);
    EXPECT_EQ(div.m_flags, sNqCallDiv::HOP_COUNTER | sNqCallDiv::CLASSMARKS);
    EXPECT_EQ(0, std::memcmp(div.m_classmarks, element.data() + 2, element.size() - 2));

    // The external mark already came in the Lintra-N facility.
    facade.setIntExteClassmark_received(true);
    auto again = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(seq({ASN1::Integer(2), enumerated(2), classmarkExtension(element)}),
                                                again.get(), nullptr, &facade));
    EXPECT_EQ(again->m_classMarks.classmarks & UCE_CLASSMARK_EXTERNAL_CALL, 0u);

    // Readings that give false, true with nothing, or throw.
    unsigned char out[256] = {};
    bool dnf = false;
    bool external = false;
    EXPECT_FALSE(LNQTM::getClassMarks(seq({LNQTM::NQ_Operation(1), seq({})}), out, dnf, &facade, external));
    EXPECT_FALSE(LNQTM::getClassMarks(tagged(0xA5, {LNQTM::NQ_Operation(1)}), out, dnf, &facade, external));
    EXPECT_TRUE(LNQTM::getClassMarks(tagged(0xA5, {LNQTM::NQ_Operation(1), seq({})}), out, dnf, &facade, external));
    EXPECT_TRUE(LNQTM::getClassMarks(classmarkExtension({0x04, 0x01, 0x80}), out, dnf, &facade, external));
    EXPECT_FALSE(dnf);
    EXPECT_THROW(LNQTM::getClassMarks(classmarkExtension({0x03, 0x05, 0x80}), out, dnf, &facade, external),
                 Q931::ITU_Message::InvalidContent);
    EXPECT_THROW(LNQTM::getClassMarks(classmarkExtension({0x03}), out, dnf, &facade, external),
                 Q931::ITU_Message::InvalidContent);
    EXPECT_THROW(LNQTM::getClassMarks(ASN1::BEREncoded(), out, dnf, &facade, external), std::logic_error);
}

TEST(LnqtmCallDiversion, DiversionReasonHistory)
{
    cTestFacade facade;
    Fields twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(ASN1::Integer(i % 4));
    sNqDivRsnHist h;
    LNQTM::decode_nqDiversionReasonHistory(seq(twenty), h, &facade);
    EXPECT_EQ(h.m_count, 15);
    EXPECT_EQ(h.m_reasons[14], 14 % 4);

    sNqDivRsnHist three{};
    three.m_count = 3;
    three.m_reasons[0] = 3;
    three.m_reasons[1] = 1;
    three.m_reasons[2] = 2;
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_NQDiversionReasonHistory(&facade, three, m);
    std::unique_ptr<Q932::RoseAPDU> keep;
    const auto* invoke = invokeOf(m, keep);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->operation().octets(), LNQTM::NQ_Operation(44).octets());
    EXPECT_EQ(invoke->argument().octets(),
              seq({ASN1::Integer(3), ASN1::Integer(1), ASN1::Integer(2)}).octets());
    EXPECT_TRUE(facade.traced("TX NQDiversionReasonHistory\n  Reason Count = 3\nReasons=  3  1  2\n"));

    sNqDivRsnHist empty{};
    Q931::ITU_Message none(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_NQDiversionReasonHistory(&facade, empty, none);
    EXPECT_EQ(none.NumIEs(), 0);
}

// The redirection name travels in [9] only when the name encoder gives
// something; a received [9] or [10] whose first element is a name gives
// the record its name.
TEST(LnqtmCallDiversion, DivLeg1NameExtensionEdges)
{
    sNqDivertingLegInformation1 r = divLeg1("2002", 1, 2);
    r.m_redirectionName.m_type = 3;
    r.m_redirectionName.m_availability = 0;
    r.m_redirectionName.m_presentation = 0;
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::FACILITY);
    LNQTM::add_divertingLegInfo1(&facade, r, m);
    const ASN1::BEREncoded arg = argumentOf(m);
    ASSERT_TRUE(arg.hasSubfield(3));
    EXPECT_EQ(arg.Subfield(3).octets(), (Bytes{0xA9, 0x00})) << "an empty name leaves [9] empty";

    for (const uint8_t id : {uint8_t{0xA9}, uint8_t{0xAA}})
    {
        cTestFacade rx;
        sNqDivertingLegInformation1 got;
        ASSERT_TRUE(LNQTM::decode_divertingLegInfo1(
            seq({enumerated(1), enumerated(2), publicNumber("2002"), tagged(id, {simpleName("Anna")})}), got, nullptr,
            &rx));
        EXPECT_STREQ(got.m_redirectionName.m_name, "Anna");
        EXPECT_EQ(got.m_redirectionName.m_availability, 0);
    }
    // The extension this side writes starts with its object identifier and
    // is not read back.
    cTestFacade rx;
    sNqDivertingLegInformation1 got;
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo1(
        seq({enumerated(1), enumerated(2), publicNumber("2002"),
             tagged(0xA9, {LNQTM::NQ_Operation(20007), seq({tagged(0xA0, {simpleName("Anna")})})})}),
        got, nullptr, &rx));
    EXPECT_EQ(got.m_redirectionName.m_availability, 1);
    EXPECT_TRUE(rx.traced("RX DivertingLegInformation1\n  diversionReason    = 1\n  subscriptionOption = 2\n"));
}

// Several extensions in [6]: the first one read counts (the one behind it
// would forbid forwarding); a classmark forbidding disclosure restricts
// the call's subscription option.
TEST(LnqtmCallDiversion, DivLeg2MultipleExtensions)
{
    cTestFacade facade;
    auto elementOf = [&facade](const LNQTM::ClassmarkData& marks) {
        const Q931::ITU_IE ie = marks.encode_classmarks(&facade);
        return Bytes(ie.Ptr(0), ie.Ptr(0) + ie.Size());
    };
    const Bytes element = elementOf(LNQTM::ClassmarkData(0x20 | 0x18, 0x03, 0x00));
    const Bytes doNotForward = elementOf(LNQTM::ClassmarkData(0x80 | 0x18, 0x03, 0x00));
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(
        seq({ASN1::Integer(2), enumerated(1),
             tagged(0xA6, {seq({LNQTM::NQ_Operation(1), seq({})}), classmarkExtension(element),
                           classmarkExtension(doNotForward)})}),
        setup.get(), nullptr, &facade));
    EXPECT_EQ(setup->m_bDoNotForward, 0);
    EXPECT_TRUE(facade.isSubOpt_Restriction());
    EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_EXT2_DO_NOT_FWD));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(setup->m_pduInfo.getPduItem(cUcePduInfo::eTLV_SIPQ_CallDiversion, &data, &length), PDU_OK);
    sNqCallDiv div;
    std::memcpy(&div, data, sizeof div);
    EXPECT_EQ(div.m_flags, sNqCallDiv::HOP_COUNTER | sNqCallDiv::CLASSMARKS);
    EXPECT_EQ(0, std::memcmp(div.m_classmarks, element.data() + 2, element.size() - 2));
    EXPECT_TRUE(facade.traced("Extermal call classmark either has received in Lintra-N or it is marked as internal"));
}

// A SETUP whose tunnelled area has no room left still gets the diversion.
TEST(LnqtmCallDiversion, DivLeg2WithFullPduArea)
{
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_EQ(setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue), PDU_OK);
    const std::vector<uint8_t> filler(3300, 0x55);
    ASSERT_EQ(setup->m_pduInfo.addData(filler.data(), static_cast<uint16_t>(filler.size()),
                                       cUcePduInfo::PDU_QSIG_DATA, setup->m_pduLength),
              PDU_OK);
    const uint32_t before = setup->m_pduLength;
    cTestFacade facade;
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(seq({ASN1::Integer(2), enumerated(1)}), setup.get(), nullptr, &facade));
    EXPECT_TRUE(facade.traced("eTLV_SIPQ_CallDiversion TLV not written OK"));
    EXPECT_EQ(setup->m_pduLength, before);
    EXPECT_TRUE(setup->m_pduInfo.hasDataType(cUcePduInfo::PDU_QSIG_DATA));
    EXPECT_EQ(setup->m_redirectingInfo.redirectCounter, 2);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY));
}

// The sent and received divertingLegInformation2 as traced.
TEST(LnqtmCallDiversion, DivLeg2TraceTexts)
{
    auto out = std::make_unique<cUceSetup>();
    out->m_redirectingInfo = {UCE_REDIRECT_REASON_UNCONDITIONAL, UCE_REDIRECT_REASON_BUSY, 2};
    setParam(*out, UCE_MSGPARAM_REDIRECTING_INFO);
    cTestFacade facade;
    Q931::ITU_Message m(0x08, 0x0001, Q931::SETUP);
    LNQTM::add_divertingLegInfo2(&facade, *out, m);
    EXPECT_TRUE(facade.traced("TX DivertingLegInformation2\n  diversionCounter    = 2\n"
                              "  diversionReason     = 1  (mapped to = )2\n"
                              "  origDiversionReason = 3  (mapped to = )1\n"
                              "  divertingNr         = N/A\n"));
    EXPECT_EQ(argumentOf(m).Subfield(1).octets(), enumerated(2).octets());

    auto in = std::make_unique<cUceSetup>();
    ASSERT_TRUE(LNQTM::decode_divertingLegInfo2(argumentOf(m), in.get(), nullptr, &facade));
    EXPECT_TRUE(facade.traced("RX DivertingLegInformation2\n  diversionCounter    = 2\n"
                              "  diversionReason     = 1\n  origDiversionReason = 3\n  Classmarks: 0x"));
    EXPECT_TRUE(facade.traced("  uceSetup.m_bDoNotForward = N/A\nRX sNqCallDiv:\n  m_hopCounter       = 2\n"
                              "  m_divertingAreaID  = N/A\n  m_origCalledAreaID = N/A\n  m_classmarks       = N/A\n"));
}
}  // namespace calldiversiontest
