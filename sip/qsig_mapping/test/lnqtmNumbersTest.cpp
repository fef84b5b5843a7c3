// Numbers between the call engine's records and QSIG: code points, record
// conversions, party numbers, presented numbers and number elements.
#include "LnqtmNumbers.h"
#include "LnqtmTraces.h"
#include "qsigTestFacade.h"

#include "UceAnswer.h"
#include "UceInfoRequest.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Each mapping is checked at a few single points, chosen mostly for values that have no direct
// counterpart. Such values must land on a defined default, such as 0 or UCE_NOA_UNKNOWN, and not
// pass through as they are.
TEST(LnqtmNumbers, CodePoints)
{
    EXPECT_EQ(LNQTM::party_noa(1, 6), UCE_NOA_UNKNOWN);
    EXPECT_EQ(LNQTM::party_noa(9, 1), UCE_NOA_INTERNATIONAL);
    EXPECT_EQ(LNQTM::q931_noa(1, 2), 0);
    EXPECT_EQ(LNQTM::q931_noa(1, UCE_NOA_SUBSCRIBER), 4);
    EXPECT_EQ(LNQTM::npiQ931ToQ932(9), Q932::PARTY_PRIVATE);
    EXPECT_EQ(LNQTM::npiQ932toQ931(Q932::PARTY_DATA), 0);
    // The pair 9 and 1008 must map both ways, so an error relayed from one side and back keeps its
    // meaning. The code tables on the two sides are not offset by a constant: 1001 gives 7 while
    // 1008 gives 9.
    EXPECT_EQ(LNQTM::uce_to_qsig_pr_error(9), 1008u);
    EXPECT_EQ(LNQTM::qsig_to_uce_pr_error(1008), 9);
    EXPECT_EQ(LNQTM::qsig_to_uce_pr_error(1001), 7);
    EXPECT_EQ(LNQTM::qsig_to_uce_reroute_error(12), 1u);
    EXPECT_EQ(LNQTM::uce_to_qsig_reroute_error(2), 24u);
    EXPECT_EQ(LNQTM::scrnUceToQ931(0), 0);
    // 7 lies outside the two-bit range 0 to 3 of a screening indicator and falls back to 0.
    EXPECT_EQ(LNQTM::scrnQ932ToQ931(7), 0);
    // A SIP URL address has no digits to present, so the result is "not available" even though the
    // element asks for restriction with indicator 1. The party number made from the same address
    // is the unknown-plan choice with zero length, octets 80 00.
    sUceOrigAddressElement uri{};
    uri.m_address.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    uri.m_presentationIndicator = 1;
    EXPECT_EQ(LNQTM::presUceAddrToQ932(&uri), Q932::NUMBER_NOT_AVAILABLE);
    EXPECT_EQ(LNQTM::make_party_num(uri.m_address).octets(), (Bytes{0x80, 0x00}));
}

TEST(LnqtmNumbers, RecordConversionsAndNotAvailable)
{
    // A restricted number without digits sets both flags: private because of indicator 1, out of
    // area because there is nothing to show. On the way back the private flag wins, so the
    // indicator is 1 again and not one of the "not available" values.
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
    // A display record with a name but no number gains a number entry that is marked present, out
    // of area and of unknown plan. Readers of the record then find an explicit "not available"
    // number next to the name.
    d.m_namePresent = 1;
    LNQTM::makeNumNameConsistent(&d);
    EXPECT_EQ(d.m_numberPresent, 1);
    EXPECT_EQ(d.m_numInfo.m_outOfArea, 1);
    EXPECT_EQ(d.m_numInfo.m_numberingPlan, UCE_NP_UNKNOWN);
    // A null record must be accepted without effect; the test passes here simply by returning.
    LNQTM::makeNumNameConsistent(nullptr);
}

TEST(LnqtmNumbers, DisplayNumberIntoAnOriginatingAddress)
{
    // A restricted number as a peer sends it, decoded into a display record
    // and written over an element that held another number's screening and
    // reason: both are cleared, the rest comes from the record.
    sCisNumInfo sent;
    LNQTM::initCisNumInfo(sent);
    // No plan is set on this record after initCisNumInfo, yet UCE_NP_ISDN is expected at the end,
    // so the initial state has to lead to the ISDN plan.
    sent.m_number.setDn("4711");
    sent.m_noa = UCE_NOA_NATIONAL;
    sent.m_priv = 1;
    cTestFacade facade;
    sCisNumInfo received{};
    // The fatal form of the check stops the test if decoding fails, because everything below reads
    // the decoded record.
    ASSERT_TRUE(LNQTM::DecodePresentedNumber(LNQTM::make_PresentedNumberUnscreened(sent), received, &facade));

    sUceOrigAddressElement a{};
    // Every field checked later starts with a different value, so a field the conversion forgets
    // shows up. The old digits are also longer than the new ones: without a fresh terminator, 4711
    // over 99999 would read 47119.
    a.m_address.setE164Address("99999", UCE_NP_PRIVATE, UCE_NOA_SUBSCRIBER);
    a.m_screeningIndicator = 3;
    a.m_reason = 7;
    LNQTM::convertUCENumber(received, a);
    EXPECT_EQ(a.m_presentationIndicator, 1);
    EXPECT_EQ(a.m_screeningIndicator, 0);
    EXPECT_EQ(a.m_reason, 0);
    EXPECT_EQ(a.m_address.m_addressType, UCE_ADDRESS_TYPE_E164);
    EXPECT_STREQ(a.m_address.m_e164.m_digits, "4711");
    EXPECT_EQ(a.m_address.m_e164.m_natureOfAddress, UCE_NOA_NATIONAL);
    EXPECT_EQ(a.m_address.m_e164.m_numberingPlan, UCE_NP_ISDN);
    EXPECT_TRUE(LNQTM::compareUCENumbers(a, received));
}

TEST(LnqtmNumbers, NamesBetweenEngineAndDisplay)
{
    // Engine name to display record: (presentation, text) -> priv, not available.
    struct sToDisplay
    {
        int32_t presentation;
        const char* text;
        uint8_t priv;
        uint8_t outOfArea;
    };
    // Indicators 0 and 2 both come out as an unrestricted, available name. Indicator 1 sets the
    // private flag, and an empty text then adds out of area. With 3 the out-of-area flag is set
    // although the text Anna is still copied.
    const sToDisplay toDisplay[] = {
        {0, "Anna", 0, 0}, {2, "Anna", 0, 0}, {1, "Anna", 1, 0}, {1, "", 1, 1}, {3, "Anna", 0, 1}, {4, "", 0, 1},
    };
    for (const sToDisplay& c : toDisplay)
    {
        sGenericName from{};
        from.m_presentation = c.presentation;
        std::strcpy(from.m_name, c.text);
        sCisNameInfo to{};
        LNQTM::convertUCEName(from, to);
        EXPECT_STREQ(to.m_name, c.text);
        EXPECT_EQ(to.m_priv, c.priv) << c.presentation << c.text;
        EXPECT_EQ(to.m_outOfArea, c.outOfArea) << c.presentation << c.text;
    }
    // A 63-octet engine name keeps 60.
    sGenericName longName{};
    // The record is zeroed by its braces, so the octet after the 63 characters ends the string.
    // The shorter copy must be terminated as well, otherwise strlen would not return 60.
    std::memset(longName.m_name, 'x', 63);
    sCisNameInfo cut{};
    LNQTM::convertUCEName(longName, cut);
    EXPECT_EQ(std::strlen(cut.m_name), 60u);

    // Display record to engine name: (priv, not available, text) -> presentation, availability.
    struct sToEngine
    {
        uint8_t priv;
        uint8_t outOfArea;
        const char* text;
        int32_t presentation;
        int32_t availability;
    };
    // The out-of-area flag counts for a private name just when the text is empty: (1, 1, "") gives
    // availability 1, but (1, 1, "Anna") gives 0. The mapping is not a strict inverse of the one
    // above: indicator 2 becomes flags (0, 0), and those come back as indicator 0.
    const sToEngine toEngine[] = {
        {0, 0, "Anna", 0, 0}, {1, 0, "Anna", 1, 0}, {1, 1, "", 1, 1}, {1, 1, "Anna", 1, 0}, {0, 1, "", 4, 1},
    };
    for (const sToEngine& c : toEngine)
    {
        sCisNameInfo from{};
        from.m_priv = c.priv;
        from.m_outOfArea = c.outOfArea;
        std::strcpy(from.m_name, c.text);
        sGenericName to{};
        // The display record does not say which party the name belongs to. The caller sets the
        // type beforehand and the conversion must leave it alone, which the check for 4 below
        // confirms.
        to.m_type = 4;
        LNQTM::convertUCEName(from, to);
        EXPECT_EQ(to.m_presentation, c.presentation) << int(c.priv) << int(c.outOfArea) << c.text;
        EXPECT_EQ(to.m_availability, c.availability) << int(c.priv) << int(c.outOfArea) << c.text;
        EXPECT_EQ(to.m_type, 4u);
        EXPECT_STREQ(to.m_name, c.text);
    }
    // A value found in a table gives its text, in some tables with the number appended, as in
    // Private(5).
    EXPECT_EQ(LNQTM::name_types(3), "RediretingName");
    EXPECT_EQ(LNQTM::uce_num_plans(5), "Private(5)");
    // A value outside a table: its four hexadecimal digits in brackets.
    EXPECT_EQ(LNQTM::uce_pres_inds(9), "[0009] ");
    EXPECT_EQ(LNQTM::uce_called_noas(42), "[002A] ");
    // The whole 32 bits of a value: a negative plan is not cut to FFFF.
    EXPECT_EQ(LNQTM::uce_num_plans(-1), "[FFFFFFFF] ");
    // Four digits are a minimum width, not a limit. Cut to 16 bits, 0x10001 would become 1 and
    // could pass for a listed type.
    EXPECT_EQ(LNQTM::name_types(0x10001), "[10001] ");
}

TEST(LnqtmNumbers, NumbersCompared)
{
    // (presentation, digits, priv, not available) -> equal.
    struct sCase
    {
        uint8_t presentation;
        const char* digits;
        uint8_t priv;
        uint8_t outOfArea;
        bool equal;
    };
    // Equal digits are not enough: the flags must also be the ones the indicator stands for.
    // Indicator 1 with 2002 needs (1, 0), so (1, 1) differs; indicator 3 needs (0, 1). An allowed
    // number without digits matches an out-of-area record, whereas a restricted one without digits
    // does not match even with both flags set.
    const sCase cases[] = {
        {1, "2002", 1, 0, true},  {1, "2002", 1, 1, false}, {1, "", 1, 1, false}, {0, "2002", 0, 0, true},
        {0, "", 0, 0, false},     {0, "", 0, 1, true},      {2, "2002", 1, 0, false}, {3, "2002", 0, 1, true},
        {4, "2002", 0, 0, false},
    };
    for (const sCase& c : cases)
    {
        sUceOrigAddressElement a{};
        a.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(a.m_address.m_e164.m_digits, c.digits);
        a.m_address.m_e164.m_numberingPlan = UCE_NP_ISDN;
        a.m_address.m_e164.m_natureOfAddress = UCE_NOA_SUBSCRIBER;
        a.m_presentationIndicator = c.presentation;
        sCisNumInfo n{};
        // The plan comes from initCisNumInfo and has to agree with the UCE_NP_ISDN set on the
        // element, or the rows expected to be equal would fail.
        LNQTM::initCisNumInfo(n);
        n.m_number.setDn(c.digits);
        n.m_noa = UCE_NOA_SUBSCRIBER;
        n.m_priv = c.priv;
        n.m_outOfArea = c.outOfArea;
        EXPECT_EQ(LNQTM::compareUCENumbers(a, n), c.equal) << int(c.presentation) << c.digits << int(c.priv);
        // What convertUCENumber makes of an element compares equal to it
        // unless its digits are empty.
        sCisNumInfo converted{};
        LNQTM::convertUCENumber(a, converted);
        // Empty digits are left out because a restricted element without digits converts to flags
        // (1, 1), and the third row of the table shows that this pair compares unequal.
        if (c.digits[0] != '\0')
        {
            EXPECT_TRUE(LNQTM::compareUCENumbers(a, converted)) << int(c.presentation);
        }
    }
    // The digits are the same on both sides here, but the element is in the private plan while the
    // record keeps what initCisNumInfo gave it.
    sUceOrigAddressElement other{};
    std::strcpy(other.m_address.m_e164.m_digits, "2002");
    other.m_address.m_e164.m_numberingPlan = UCE_NP_PRIVATE;
    sCisNumInfo n{};
    LNQTM::initCisNumInfo(n);
    n.m_number.setDn("2002");
    EXPECT_FALSE(LNQTM::compareUCENumbers(other, n));
}

TEST(LnqtmNumbers, ProgressAndNotificationElementsRead)
{
    struct sCase
    {
        Bytes ie;
        bool read;
        uint8_t coding, location, description;
    };
    // The top bit of each content octet only marks the end of its group. In the first row 0x81
    // therefore gives coding 0 and location 1, and 0x88 gives description 8. In the second, 0xE6
    // holds coding 3 in the next two bits and location 6 in the low four.
    const sCase cases[] = {
        {{0x1E, 0x02, 0x81, 0x88}, true, 0, 1, 8},
        {{0x1E, 0x02, 0xE6, 0x82}, true, 3, 0, 2},  // location 6 kept as 0
        {{0x1E, 0x02, 0x8A, 0x81}, true, 0, 10, 1},
        {{0x08, 0x02, 0x80, 0x90}, false, 9, 9, 9},  // not a progress element
    };
    cTestFacade facade;
    for (const sCase& c : cases)
    {
        // The nines are markers: after the refused element they must still be there, so a false
        // result means the caller's record was not touched.
        sProgressIndicator pi{9, 9, 9};
        EXPECT_EQ(LNQTM::handle_progress(Q931::ITU_IE::MakeIE(c.ie.data(), c.ie.size()), pi, &facade), c.read);
        EXPECT_EQ(pi.m_codingStandard, c.coding);
        EXPECT_EQ(pi.m_location, c.location);
        EXPECT_EQ(pi.m_description, c.description);
    }
    // This element has the right identifier but ends before its description octet. That raises an
    // exception, unlike a foreign element, which just returns false; callers have to handle both
    // outcomes.
    const Bytes cut{0x1E, 0x01, 0x81};
    sProgressIndicator pi{};
    EXPECT_THROW(LNQTM::handle_progress(Q931::ITU_IE::MakeIE(cut.data(), cut.size()), pi, &facade), std::logic_error);

    // A notification element is checked, never mapped.
    const Bytes remoteHold{0x27, 0x01, 0xF9};
    // 77 is a marker outside the expected values. A well-formed element still returns false and
    // leaves it in place, so callers cannot take a value from this argument.
    eNotificationIndicator ni = static_cast<eNotificationIndicator>(77);
    EXPECT_FALSE(LNQTM::handle_notification(Q931::ITU_IE::MakeIE(remoteHold.data(), remoteHold.size()), ni, &facade));
    EXPECT_EQ(static_cast<int>(ni), 77);
    // 0x79 is the previous content octet without its top bit, which promises a further octet that
    // does not follow. The format check therefore throws, although a complete element would not be
    // mapped either.
    const Bytes noEnd{0x27, 0x01, 0x79};
    EXPECT_THROW(LNQTM::handle_notification(Q931::ITU_IE::MakeIE(noEnd.data(), noEnd.size()), ni, &facade),
                 std::logic_error);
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
    // In the first row the outer tag A0 selects "allowed" and A1 inside it a public number; 0A 01
    // 01 carries type 1, which becomes international, and 12 04 introduces the four digits. The
    // rows "restricted" and "not available" contain no party number at all, so plan and type take
    // the ISDN and unknown defaults and only the flags differ.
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
        // After a refusal the content of the record is not specified by this test, so nothing
        // further is compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(n.m_numberingPlan, c.plan) << c.name;
        EXPECT_EQ(n.m_noa, c.noa) << c.name;
        EXPECT_EQ(std::string(n.m_number.getDn()), c.digits) << c.name;
        EXPECT_EQ(n.m_priv, c.priv) << c.name;
        EXPECT_EQ(n.m_outOfArea, c.outOfArea) << c.name;
    }
    // The facade is shared by all rows and collects their traces, so this finds a message left by
    // one of the refused rows.
    EXPECT_TRUE(facade.traced("Improperly formatted PartyNumber field"));
    // The screened form needs its screening indicator.
    sUceOrigAddressElement a{};
    // The flag true asks for the screened form. The first input holds just the digit 5 and is
    // refused; the second adds 0A 01 03 after it and yields screening 3.
    EXPECT_FALSE(LNQTM::DecodePresentedNumber(ASN1::BEREncoded(Bytes{0xA0, 0x03, 0x80, 0x01, '5'}), a, true, &facade));
    EXPECT_TRUE(LNQTM::DecodePresentedNumber(ASN1::BEREncoded(Bytes{0xA0, 0x06, 0x80, 0x01, '5', 0x0A, 0x01, 0x03}), a,
                                             true, &facade));
    EXPECT_EQ(a.m_screeningIndicator, 3);
    EXPECT_STREQ(a.m_address.m_e164.m_digits, "5");
    EXPECT_EQ(a.m_presentationIndicator, 0);
    // 32 digits are cut to 31 with one ERROR trace; 31 pass.
    sUceGenericAddressElement g{};
    const std::string digits32(32, '3');
    // The fixed digit field must keep room for its terminator, hence 31 of the 32 digits.
    LNQTM::DecodePartyNumber(Q932::PartyNumber(Q932::PARTY_UNKNOWN, 0, digits32), g, &facade);
    EXPECT_EQ(std::strlen(g.m_e164.m_digits), 31u);
    // A result of 0 from rfind with start 0 means the trace begins with this text; what follows
    // the bracket is left open.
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
    // The top bit of the first content octet decides how the rest is read. 0x81 has it set, so
    // digits follow at once and presentation defaults to allowed. 0x01 has it clear, so the next
    // octet is 3a: A3 carries presentation bits 01, restricted, and C3 carries 10, not available.
    // Digits that arrive with "not available" are dropped, while restricted ones are kept for the
    // receiver to hide.
    const sCase cases[] = {
        {"no octet 3a", {0x4C, 0x03, 0x81, '1', '2'}, 0, 0, "12", 0},
        {"restricted with digits", {0x4C, 0x04, 0x01, 0xA3, '1', '2'}, 1, 0, "12", 1},
        {"restricted without digits", {0x4C, 0x02, 0x01, 0xA3}, 1, 1, "", 1},
        {"not available with digits", {0x4C, 0x04, 0x01, 0xC3, '1', '2'}, 0, 1, "", 3},
    };
    for (const sCase& c : cases)
    {
        // One element goes through both overloads, the display record and the originating address,
        // so the two readings of the same octets are kept in step.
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
    // 0x21 combines type 2, national, with plan 1, and its clear top bit announces octet 3a. A3
    // then marks the number as restricted, and the length 6 counts these two octets plus four
    // digits.
    EXPECT_EQ(built.octets(), (Bytes{0x4C, 0x06, 0x21, 0xA3, '4', '7', '1', '1'}));
    sCisDisplayInfo d;
    d.init();
    cTestFacade facade;
    // Besides the number itself, the handler has to set the present flag, which init leaves clear.
    ASSERT_TRUE(LNQTM::handle_connected_number(built, d, &facade));
    EXPECT_EQ(d.m_numberPresent, 1);
    EXPECT_EQ(std::string(d.m_numInfo.m_number.getDn()), "4711");
    EXPECT_EQ(d.m_numInfo.m_priv, 1);
    EXPECT_EQ(d.m_numInfo.m_noa, UCE_NOA_NATIONAL);
    // Presented numbers built from the record read back.
    const Q932::PresentationNumberScreened screened = LNQTM::make_PresentedNumberScreened(out);
    EXPECT_EQ(screened.presentation(), Q932::PRESENTATION_RESTRICTED_NUMBER);
    // The presented number reports screening 1 although the element built from the same record
    // carried 3 in the low bits of A3. The two builders settle this value separately, so a change
    // to one does not carry over to the other.
    EXPECT_EQ(screened.screening(), 1);
    sCisNumInfo read{};
    EXPECT_TRUE(LNQTM::DecodePresentedNumber(screened, read, &facade));
    EXPECT_EQ(std::string(read.m_number.getDn()), "4711");
    EXPECT_EQ(read.m_noa, UCE_NOA_NATIONAL);
    ASN1::BEREncoded apn;
    // The flags are packed as a bit string in front of the number. Three flags leave 5 unused
    // bits, and true, false, true gives 101 at the top of the octet, which is A0.
    const bool flags[] = {true, false, true};
    EXPECT_TRUE(LNQTM::uce_addr_to_apn(out, flags, 3, &facade, apn));
    EXPECT_EQ(apn.Subfield(0).octets(), (Bytes{0x03, 0x02, 0x05, 0xA0}));
}
TEST(LnqtmNumbers, RecordTraces)
{
    sUceOrigAddressElement calling{};
    calling.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(calling.m_address.m_e164.m_digits, "2002");
    calling.m_address.m_e164.m_numberingPlan = UCE_NP_PRIVATE;
    calling.m_address.m_e164.m_natureOfAddress = UCE_NOA_SUBSCRIBER;
    calling.m_presentationIndicator = 1;
    calling.m_screeningIndicator = 3;
    calling.m_reason = 2;
    // The whole text is compared, including the two leading spaces of nested parts and the single
    // one at the start, so any change of wording or spacing in the trace has to be made here too.
    EXPECT_EQ(LNQTM::recordText(calling),
              " Presentation=Restrict, Screening=Network(3), Reason=2, E.164(numberingPlan=Private(5), NoA=Subs(1), "
              "Digits='2002')");
    sUceOrigAddressElement uri{};
    uri.m_address.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    // An address of another type is reported as such and its E.164 fields are not printed, since
    // they hold nothing meaningful for it.
    EXPECT_EQ(LNQTM::recordText(uri.m_address), "Not E.164!");
    sGenericDestAddress none{};
    EXPECT_EQ(LNQTM::recordText(none), "  Empty (numberOfAddresses = 0)");
    sGenericName name{};
    name.m_type = 4;
    name.m_availability = 1;
    name.m_presentation = 4;
    EXPECT_EQ(LNQTM::recordText(name), " Type=ConnectedName, Availability=NotAvailable, Presentation=Not Avail, Name=");
    sCisDisplayInfo d;
    d.init();
    // The present flags, not the content, decide what is printed: after init both are clear and
    // each part is replaced by a "No" text.
    EXPECT_EQ(LNQTM::recordText(d), "No Number, No Name");
    d.m_namePresent = 1;
    std::strcpy(d.m_nameInfo.m_name, "Anna");
    d.m_nameInfo.m_priv = 1;
    // Both flags are written explicitly so that the expected text does not depend on what init
    // puts there.
    d.m_nameInfo.m_outOfArea = 0;
    EXPECT_EQ(LNQTM::recordText(d), "No Number, NameInfo(priv=Y,outOfArea=N,Name='Anna')");
    cTestFacade facade;
    LNQTM::trace_disp_info("DisplayInfo", d, &facade);
    // The search text stops in the middle of the line, so only the prefix, the title and the start
    // of the record are pinned.
    EXPECT_TRUE(facade.traced("UCE DisplayInfo:No Number, NameInfo(priv=Y"));
}

TEST(LnqtmNumbers, MessageDisplaysTraced)
{
    cTestFacade facade;
    auto setup = std::make_unique<cUceSetup>();
    // The trace function receives a bare base pointer and has to learn the concrete message type
    // from this identifier before it reads any other field.
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    // A parameter counts as present through its mark, not through its field. The calling party is
    // left unmarked and is therefore reported as "No CallingParty".
    setParam(*setup, UCE_MSGPARAM_CALLED_PARTY);
    setup->m_calledParty.setE164Address("2002");
    setParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setup->m_displayInfo.m_namePresent = 1;
    std::strcpy(setup->m_displayInfo.m_nameInfo.m_name, "Anna");
    setParam(*setup, UCE_MSGPARAM_CALL_IMPACT_LEVEL);
    setup->m_callImpactLevel = 3;
    // The authentication number has no setParam call of its own here and must be traced all the
    // same.
    setup->m_authenticationNumber.m_number.setDn("7007");
    LNQTM::trace_uce_display(reinterpret_cast<const cUceBaseMsg*>(setup.get()), &facade);
    for (const char* line : {"UCE CalledParty[m_calledParty]:", "No CallingParty", "No PublicDisplayInfo",
                             "UCE DisplayInfo:No Number, NameInfo(", "UCE ImpactLevel CallLevel=3",
                             "UCE Authentication Number=7007"})
        EXPECT_TRUE(facade.traced(line)) << line;
    // A missing redirecting party produces no line at all. The search would also match a "No
    // RedirectingParty" text, so that form is ruled out too.
    EXPECT_FALSE(facade.traced("RedirectingParty"));

    cTestFacade mwc;
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    LNQTM::trace_uce_display(reinterpret_cast<const cUceBaseMsg*>(info.get()), &mwc);
    EXPECT_TRUE(mwc.traced("No DisplayInfo"));

    // Network-wide pickup parties, by the message and the pickup kind.
    struct sPickCase
    {
        const char* what;
        int32_t messageId;  // ANSWER or an information request or response
        int32_t kind;       // 0: no pickup data
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    // For a join, the request names the picking party, while the answer and the response name the
    // retrieved and the picked-up party. Kind 2 has data but no party to print, so neither a party
    // line nor "No NWCPU" may appear. The search text "NWCPU-" with its hyphen matches party lines
    // but not "No NWCPU Info".
    const sPickCase pickCases[] = {
        {"join asked", UCE_MSGTYPE_INFO_REQUEST, 1, {"UCE NWCPU-Join: pickingParty:"}, {"retrievedParty", "No NWCPU"}},
        {"join answered", UCE_MSGTYPE_ANSWER, 1,
         {"UCE NWCPU-Join: retrievedParty:", "UCE NWCPU-Join: pickedUpParty:"}, {"pickingParty", "No NWCPU"}},
        {"join answered in a response", UCE_MSGTYPE_INFO_RESPONSE, 1, {"UCE NWCPU-Join: retrievedParty:"}, {}},
        {"pickup information", UCE_MSGTYPE_ANSWER, 4, {"UCE NWCPU-PickInfo: pickingParty:"}, {"Join"}},
        {"group indication names no party", UCE_MSGTYPE_INFO_REQUEST, 2, {}, {"NWCPU-", "No NWCPU"}},
        {"answer without pickup data", UCE_MSGTYPE_ANSWER, 0, {"No NWCPU Info"}, {"NWCPU-"}},
        {"request without pickup data", UCE_MSGTYPE_INFO_REQUEST, 0, {"No NWCPU Info"}, {"NWCPU-"}},
    };
    for (const sPickCase& c : pickCases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade traced;
        sPick pick{};
        // Both parties are filled in for every row, even where the kind is 0. A line that is
        // absent is then due to the message and kind, not to empty data.
        pick.m_pickType = c.kind;
        pick.m_partyToRetrieveDisplayInfo.m_numberPresent = 1;
        pick.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.setDn("2001");
        pick.m_partyToRetrieveFromDisplayInfo.m_numberPresent = 1;
        pick.m_partyToRetrieveFromDisplayInfo.m_numInfo.m_number.setDn("2002");
        // The owners are declared outside the branches because msg is a plain pointer and must
        // stay valid until the trace call after them.
        std::unique_ptr<cUceAnswer> answer;
        std::unique_ptr<cUceInfoRequest> request;
        const cUceBaseMsg* msg = nullptr;
        if (c.messageId == UCE_MSGTYPE_ANSWER)
        {
            answer = std::make_unique<cUceAnswer>();
            answer->m_pickData = pick;
            // An answer signals pickup data by a parameter mark; an information request or
            // response uses m_spickSet within its own data instead. Each trace path must test its
            // own signal, as the data itself is filled either way.
            if (c.kind != 0)
                setParam(*answer, UCE_MSGPARAM_EXT3_SPICK_SET);
            msg = reinterpret_cast<const cUceBaseMsg*>(answer.get());
        }
        else
        {
            request = std::make_unique<cUceInfoRequest>();
            request->m_messageId = c.messageId;
            // The information type tells which part of m_data is in use, so it has to agree with
            // the m_nwCpu fields filled below.
            request->m_InfoType = REQ_NWCPU;
            request->m_data.m_nwCpu.m_pickData = pick;
            request->m_data.m_nwCpu.m_spickSet = c.kind != 0 ? 1 : 0;
            msg = reinterpret_cast<const cUceBaseMsg*>(request.get());
        }
        LNQTM::trace_uce_display(msg, &traced);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(traced.traced(line)) << line;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(traced.traced(line)) << line;
        // The picked party's own number shows in its line.
        if (c.kind == 4)
        {
            EXPECT_TRUE(traced.traced("2002"));
        }
    }

    // Types outside 1 to 25 are not traced.
    cTestFacade other;
    // The same object was traced above under its own identifier. Changing only the identifier must
    // silence it completely, including the "No DisplayInfo" line, because the check on the type
    // comes before any field is read.
    info->m_messageId = UCE_MSGTYPE_CSTA_REQUEST;
    LNQTM::trace_uce_display(reinterpret_cast<const cUceBaseMsg*>(info.get()), &other);
    EXPECT_TRUE(other.m_traces.empty());
}
}  // namespace
