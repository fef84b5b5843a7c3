// Numbers between the call engine's records and QSIG: code points, record
// conversions, party numbers, presented numbers and number elements.
#include "LnqtmNumbers.h"
#include "qsigTestFacade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

TEST(LnqtmNumbers, CodePoints)
{
    EXPECT_EQ(LNQTM::party_noa(1, 6), UCE_NOA_UNKNOWN);
    EXPECT_EQ(LNQTM::party_noa(9, 1), UCE_NOA_INTERNATIONAL);
    EXPECT_EQ(LNQTM::q931_noa(1, 2), 0);
    EXPECT_EQ(LNQTM::q931_noa(1, UCE_NOA_SUBSCRIBER), 4);
    EXPECT_EQ(LNQTM::npiQ931ToQ932(9), Q932::PARTY_PRIVATE);
    EXPECT_EQ(LNQTM::npiQ932toQ931(Q932::PARTY_DATA), 0);
    EXPECT_EQ(LNQTM::uce_to_qsig_pr_error(9), 1008u);
    EXPECT_EQ(LNQTM::qsig_to_uce_pr_error(1008), 9);
    EXPECT_EQ(LNQTM::qsig_to_uce_pr_error(1001), 7);
    EXPECT_EQ(LNQTM::qsig_to_uce_reroute_error(12), 1u);
    EXPECT_EQ(LNQTM::uce_to_qsig_reroute_error(2), 24u);
    EXPECT_EQ(LNQTM::scrnUceToQ931(0), 0);
    EXPECT_EQ(LNQTM::scrnQ932ToQ931(7), 0);
    sUceOrigAddressElement uri{};
    uri.m_address.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    uri.m_presentationIndicator = 1;
    EXPECT_EQ(LNQTM::presUceAddrToQ932(&uri), Q932::NUMBER_NOT_AVAILABLE);
    EXPECT_EQ(LNQTM::make_party_num(uri.m_address).octets(), (Bytes{0x80, 0x00}));
}

TEST(LnqtmNumbers, RecordConversionsAndNotAvailable)
{
    sUceOrigAddressElement restricted{};
    restricted.m_address.setE164Address("", UCE_NP_ISDN, UCE_NOA_UNKNOWN);
    restricted.m_presentationIndicator = 1;
    sCisNumInfo n{};
    LNQTM::convertUCENumber(restricted, n);
    EXPECT_EQ(n.m_priv, 1);
    EXPECT_EQ(n.m_outOfArea, 1);
    sUceOrigAddressElement back{};
    LNQTM::convertUCENumber(n, back);
    EXPECT_EQ(back.m_presentationIndicator, 1);
    sCisDisplayInfo d;
    d.init();
    d.m_namePresent = 1;
    LNQTM::makeNumNameConsistent(&d);
    EXPECT_EQ(d.m_numberPresent, 1);
    EXPECT_EQ(d.m_numInfo.m_outOfArea, 1);
    EXPECT_EQ(d.m_numInfo.m_numberingPlan, UCE_NP_UNKNOWN);
    LNQTM::makeNumNameConsistent(nullptr);
}

TEST(LnqtmNumbers, PartyAndPresentedNumbersDecoded)
{
    cTestFacade facade;
    struct sCase
    {
        const char* name;
        Bytes octets;
        bool ok;
        int plan, noa;
        const char* digits;
        int priv, outOfArea;
    };
    const sCase cases[] = {
        {"allowed public", {0xA0, 0x0B, 0xA1, 0x09, 0x0A, 0x01, 0x01, 0x12, 0x04, '4', '9', '8', '9'}, true,
         UCE_NP_ISDN, UCE_NOA_INTERNATIONAL, "4989", 0, 0},
        {"restricted private abbreviated", {0xA3, 0x09, 0xA5, 0x07, 0x0A, 0x01, 0x06, 0x12, 0x02, '1', '2'}, true,
         UCE_NP_PRIVATE, UCE_NOA_UNKNOWN, "12", 1, 0},
        {"allowed but empty", {0xA0, 0x02, 0x80, 0x00}, true, UCE_NP_UNKNOWN, UCE_NOA_UNKNOWN, "", 0, 1},
        {"restricted", {0x81, 0x00}, true, UCE_NP_ISDN, UCE_NOA_UNKNOWN, "", 1, 1},
        {"not available", {0x82, 0x00}, true, UCE_NP_ISDN, UCE_NOA_UNKNOWN, "", 0, 1},
        {"a data number", {0xA0, 0x03, 0x83, 0x01, '7'}, false, 0, 0, "", 0, 0},
        {"tag 5", {0x85, 0x00}, false, 0, 0, "", 0, 0},
    };
    for (const sCase& c : cases)
    {
        sCisNumInfo n{};
        EXPECT_EQ(LNQTM::DecodePresentedNumber(ASN1::BEREncoded(c.octets), n, &facade), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(n.m_numberingPlan, c.plan) << c.name;
        EXPECT_EQ(n.m_noa, c.noa) << c.name;
        EXPECT_EQ(std::string(n.m_number.getDn()), c.digits) << c.name;
        EXPECT_EQ(n.m_priv, c.priv) << c.name;
        EXPECT_EQ(n.m_outOfArea, c.outOfArea) << c.name;
    }
    EXPECT_TRUE(facade.traced("Improperly formatted PartyNumber field"));
    // The screened form needs its screening indicator.
    sUceOrigAddressElement a{};
    EXPECT_FALSE(LNQTM::DecodePresentedNumber(ASN1::BEREncoded(Bytes{0xA0, 0x03, 0x80, 0x01, '5'}), a, true, &facade));
    EXPECT_TRUE(LNQTM::DecodePresentedNumber(ASN1::BEREncoded(Bytes{0xA0, 0x06, 0x80, 0x01, '5', 0x0A, 0x01, 0x03}), a,
                                             true, &facade));
    EXPECT_EQ(a.m_screeningIndicator, 3);
    EXPECT_STREQ(a.m_address.m_e164.m_digits, "5");
    EXPECT_EQ(a.m_presentationIndicator, 0);
    // 32 digits are cut to 31 with one ERROR trace; 31 pass.
    sUceGenericAddressElement g{};
    const std::string digits32(32, '3');
    LNQTM::DecodePartyNumber(Q932::PartyNumber(Q932::PARTY_UNKNOWN, 0, digits32), g, &facade);
    EXPECT_EQ(std::strlen(g.m_e164.m_digits), 31u);
    EXPECT_EQ(facade.m_errors.back().rfind("ERROR: Too many IE digits (", 0), 0u);
}

TEST(LnqtmNumbers, NumberElementsBothWays)
{
    struct sCase
    {
        const char* name;
        Bytes octets;
        int priv, outOfArea;
        const char* digits;
        int presentation;  // originating address
    };
    const sCase cases[] = {
        {"no octet 3a", {0x4C, 0x03, 0x81, '1', '2'}, 0, 0, "12", 0},
        {"restricted with digits", {0x4C, 0x04, 0x01, 0xA3, '1', '2'}, 1, 0, "12", 1},
        {"restricted without digits", {0x4C, 0x02, 0x01, 0xA3}, 1, 1, "", 1},
        {"not available with digits", {0x4C, 0x04, 0x01, 0xC3, '1', '2'}, 0, 1, "", 3},
    };
    for (const sCase& c : cases)
    {
        const Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(c.octets.data(), c.octets.size());
        sCisNumInfo n{};
        ASSERT_TRUE(LNQTM::DecodeInvokingNumberIE(ie, n)) << c.name;
        EXPECT_EQ(n.m_priv, c.priv) << c.name;
        EXPECT_EQ(n.m_outOfArea, c.outOfArea) << c.name;
        EXPECT_EQ(std::string(n.m_number.getDn()), c.digits) << c.name;
        cTestFacade facade;
        sUceOrigAddressElement a{};
        LNQTM::DecodeInvokingNumberIE(ie, a, &facade);
        EXPECT_EQ(a.m_presentationIndicator, c.presentation) << c.name;
    }
    // An element shorter than its octet-3 group is refused.
    const Q931::ITU_IE cut = Q931::ITU_IE::MakeIE(Bytes{0x4C, 0x01, 0x01}.data(), 3);
    sCisNumInfo n{};
    EXPECT_THROW(LNQTM::DecodeInvokingNumberIE(cut, n), std::logic_error);
    // Built: octet 3a always, read back equal.
    sCisNumInfo out{};
    out.m_numberingPlan = UCE_NP_ISDN;
    out.m_noa = UCE_NOA_NATIONAL;
    out.m_priv = 1;
    out.m_number.setDn("4711");
    const Q931::ITU_IE built = LNQTM::make_invoking_number(LNQTM::IE_CONNECTED_NUMBER, out);
    EXPECT_EQ(built.octets(), (Bytes{0x4C, 0x06, 0x21, 0xA3, '4', '7', '1', '1'}));
    sCisDisplayInfo d;
    d.init();
    cTestFacade facade;
    ASSERT_TRUE(LNQTM::handle_connected_number(built, d, &facade));
    EXPECT_EQ(d.m_numberPresent, 1);
    EXPECT_EQ(std::string(d.m_numInfo.m_number.getDn()), "4711");
    EXPECT_EQ(d.m_numInfo.m_priv, 1);
    EXPECT_EQ(d.m_numInfo.m_noa, UCE_NOA_NATIONAL);
    // Presented numbers built from the record read back.
    const Q932::PresentationNumberScreened screened = LNQTM::make_PresentedNumberScreened(out);
    EXPECT_EQ(screened.presentation(), Q932::PRESENTATION_RESTRICTED_NUMBER);
    EXPECT_EQ(screened.screening(), 1);
    sCisNumInfo read{};
    EXPECT_TRUE(LNQTM::DecodePresentedNumber(screened, read, &facade));
    EXPECT_EQ(std::string(read.m_number.getDn()), "4711");
    EXPECT_EQ(read.m_noa, UCE_NOA_NATIONAL);
    ASN1::BEREncoded apn;
    const bool flags[] = {true, false, true};
    EXPECT_TRUE(LNQTM::uce_addr_to_apn(out, flags, 3, &facade, apn));
    EXPECT_EQ(apn.Subfield(0).octets(), (Bytes{0x03, 0x02, 0x05, 0xA0}));
}
}  // namespace
