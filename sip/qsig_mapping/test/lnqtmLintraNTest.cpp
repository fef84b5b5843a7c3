// The Lintra-N facility: built, decoded with each selector, its cause
// element, and malformed arguments.
#include "LnqtmLintraN.h"
#include "qsigTestFacade.h"
#include "qsigTestMessages.h"

#include "Lnqtm.h"
#include "Q932Facility.h"
#include "RoseDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Invoking-number layout: octet 3 (ISDN plan, subscriber), 3a allowed, digits.
Bytes numberElement(uint8_t id, const std::string& digits)
{
    // The length counts octets 3 and 3a plus the digits, so "3001" gives length 6 and the element
    // 0C 06 41 80 33 30 30 31.
    Bytes e{id, static_cast<uint8_t>(2 + digits.size()), 0x41, 0x80};
    e.insert(e.end(), digits.begin(), digits.end());
    return e;
}
Bytes nameElement(uint8_t id, uint8_t presentation, const std::string& name)
{
    // The presentation goes into bits 6 and 7 under the set top bit: 0 gives 0x80, 1 gives 0xA0, 2
    // gives 0xC0. The length counts this octet, so an empty name still has length 1.
    Bytes e{id, static_cast<uint8_t>(1 + name.size()), static_cast<uint8_t>(0x80 | (presentation << 5))};
    e.insert(e.end(), name.begin(), name.end());
    return e;
}
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The notification marker is left out unless asked for, so the callers that omit it build an
// argument without a NOTIFY type.
ASN1::BEREncoded argument(const Bytes& ies, const Bytes& contents, bool notification = false)
{
    return qsigtest::lintraNArgument(ies, contents, notification);
}

TEST(LnqtmLintraN, NumbersAndNamesBySelector)
{
    const Bytes connected = numberElement(0x0C, "3001");
    const Bytes connected2 = numberElement(0x0C, "3002");
    const Bytes redirecting = numberElement(0x74, "4001");
    struct sCase
    {
        const char* what;
        Bytes ies;
        Bytes contents;
        // Bit mask of the elements that may fill the display. It does not limit the number fields,
        // which are collected apart from it.
        int selector;
        bool prefilledName;
        const char* number;  // in the display, "" none
        const char* name;
        int fields;
        // Expected return value. It is true when something was taken, and a recorded number field
        // is enough even if the display stays untouched, as the second case shows.
        bool decoded;
    };
    // The single-octet case needs the top bit test: read as an ordinary element, 0xA1 would take
    // the following 0x0C as a length of 12 with 7 octets left, and the connected number would be
    // lost. In the last case 0x74 announces 9 octets with one left, so the walk stops but keeps
    // the number already found.
    const sCase cases[] = {
        {"connected number", connected, {}, 0x01, false, "3001", "", 1, true},
        {"redirecting number outside the selector", redirecting, {}, 0x01, false, "", "", 1, true},
        {"second connected number replaces the first", join({connected, connected2}), {}, 0x01, false, "3002", "", 2, true},
        {"redirecting after connected", join({connected, redirecting}), {}, 0x03, false, "3001", "", 2, true},
        {"connected name replaces", {}, nameElement(0x7C, 0, "Anna"), 0x08, true, "", "Anna", 0, true},
        {"redirecting name does not", {}, nameElement(0x63, 0, "Anna"), 0x10, true, "", "Old", 0, false},
        {"single-octet element stepped over", join({Bytes{0xA1}, connected}), {}, 0x01, false, "3001", "", 1, true},
        {"element past the end ends the walk", join({connected, Bytes{0x74, 0x09, 0x41}}), {}, 0x03, false, "3001",
         "", 1, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        sCisDisplayInfo display;
        display.init();
        // Both presence flags are cleared by hand, so a set flag after the call comes from the
        // decoder or from the prefilled name.
        display.m_numberPresent = 0;
        display.m_namePresent = 0;
        // With "Old" in place the test tells replacing from keeping: element 0x7C overwrites it,
        // element 0x63 leaves it.
        if (c.prefilledName)
        {
            display.m_namePresent = 1;
            std::strcpy(display.m_nameInfo.m_name, "Old");
        }
        LNQTM::cSIPQ_NumberFields fields;
        // Both outputs start at values the decoder should not leave, true and -1, so the checks
        // below prove that it writes them even when it finds nothing.
        bool notification = true;
        int found = -1;
        EXPECT_EQ(LNQTM::decode_lintraN(argument(c.ies, c.contents), &facade, notification, &fields, c.selector,
                                        &display, found, nullptr, nullptr, nullptr),
                  c.decoded);
        EXPECT_FALSE(notification);
        EXPECT_EQ(found, 0);
        // The number is read only behind its presence flag; an absent one compares as the empty
        // string of the table.
        EXPECT_EQ(std::string(display.m_numberPresent != 0 ? display.m_numInfo.m_number.getDn() : ""), c.number);
        EXPECT_STREQ(display.m_namePresent != 0 ? display.m_nameInfo.m_name : "", c.name);
        EXPECT_EQ(fields.getCount(), c.fields);
    }
    // The number fields name their element and position.
    cTestFacade facade;
    LNQTM::cSIPQ_NumberFields fields;
    bool n = false;
    int found = 0;
    // Selector 0 and no display: nothing can go to a display here, yet both numbers still land in
    // the fields.
    LNQTM::decode_lintraN(argument(join({connected, redirecting}), {}), &facade, n, &fields, 0, nullptr, found,
                          nullptr, nullptr, nullptr);
    ASSERT_EQ(fields.getCount(), 2);
    EXPECT_EQ(fields.getField(1)->m_value, 0x74);
    // Positions count from zero, so the redirecting number, second in the list, has position 1
    // while the connected one is traced with index 0.
    EXPECT_EQ(fields.getField(1)->m_position, 1);
    EXPECT_TRUE(facade.traced("ParsedNumber added: linTra-N.conectedNumber, index=0"));
}

TEST(LnqtmLintraN, NotAvailableNameAndOtherParts)
{
    cTestFacade facade;
    sCisDisplayInfo display;
    display.init();
    display.m_namePresent = 0;
    // The name is emptied and the out-of-area mark cleared, so the values checked later are known
    // to come from the element.
    display.m_nameInfo.m_name[0] = '\0';
    display.m_nameInfo.m_outOfArea = 0;
    // 0x18 has its two low bits clear; finding them set afterwards proves that the classmark
    // element was applied.
    LNQTM::ClassmarkData marks(0x18, 0x03, 0x00);
    PNSF_IE pnsf(0);
    // 0x7F is a start value that differs from the 17 in the element, so an untouched cause would
    // be noticed.
    Q931::CauseIE cause(Q931::LOC_USER, 0x7F);
    bool notification = false;
    int found = 0;
    const Bytes classmarkElement = {0x03, 0x04, 0x82, 0xFE, 0x80, 0x81};
    // The facility code sits in the first content octet below its top bit: 0xD1 without 0x80 is
    // 0x51, which is 81.
    const Bytes pnsfElement = {0x01, 0x03, 0xD1, 0x00, 0x81};
    // 0xE0 holds coding standard 3 and location 0, and ends octet 3 by its top bit; 0x91 without
    // the top bit is 0x11, cause 17.
    const Bytes causeElement = {0x08, 0x02, 0xE0, 0x91};
    // The cause travels among the information elements and the other three in the contents, so one
    // call covers both walks. Presentation 2 makes the empty name count as present but out of
    // area.
    ASSERT_TRUE(LNQTM::decode_lintraN(argument(causeElement, join({nameElement(0x7C, 2, ""), classmarkElement,
                                                                  pnsfElement}),
                                               true),
                                      &facade, notification, nullptr, 0x08, &display, found, &marks, &pnsf, &cause));
    EXPECT_TRUE(notification);
    EXPECT_TRUE(facade.traced("Lintra-N: messageType is NOTIFY"));
    // The found mask reports classmarks, PNSF and cause. The name is not part of it and has to be
    // read from the display.
    EXPECT_EQ(found, LNQTM::LINTRA_N_FOUND_CLASSMARKS | LNQTM::LINTRA_N_FOUND_PNSF | LNQTM::LINTRA_N_FOUND_CAUSE);
    EXPECT_EQ(display.m_namePresent, 1);
    EXPECT_EQ(display.m_nameInfo.m_outOfArea, 1);
    EXPECT_STREQ(display.m_nameInfo.m_name, "");
    EXPECT_EQ(marks.m_a & 0x03, 0x03);  // octet 6 = 1: external
    EXPECT_EQ(pnsf.privateFacilityCode(), 81);
    EXPECT_EQ(cause.causeValue(), 0x11);
    LNQTM::get_lintraN_cause(cause, &facade);
    EXPECT_TRUE(facade.traced("Lintra-N Cause IE with CV(17) received"));

    // The marker alone decodes to nothing; no output at all is refused.
    cTestFacade f2;
    // The return value speaks of usable content, not of the marker: the NOTIFY line is traced
    // although the call returns false.
    EXPECT_FALSE(LNQTM::decode_lintraN(argument({}, {}, true), &f2, notification, nullptr, 0x01, &display, found,
                                       &marks, nullptr, nullptr));
    EXPECT_TRUE(f2.traced("Lintra-N: messageType is NOTIFY"));
    EXPECT_FALSE(LNQTM::decode_lintraN(argument(causeElement, {}), &f2, notification, nullptr, 0, &display, found,
                                       nullptr, nullptr, nullptr));
    // A classmark element shorter than its length is refused by the codec.
    EXPECT_THROW(LNQTM::decode_lintraN(argument({}, Bytes{0x03, 0x01}), &f2, notification, nullptr, 0, nullptr, found,
                                       &marks, nullptr, nullptr),
                 std::logic_error);
}

TEST(LnqtmLintraN, BuiltAndReadBack)
{
    cTestFacade facade;
    Q931::ITU_Message message(0x08, 0x0001, Q931::FACILITY);
    const Bytes empty;
    // An empty list and a null contents pointer are both accepted as having nothing to send.
    LNQTM::add_lintra_n(&empty, nullptr, &facade, message, true);
    EXPECT_EQ(message.NumIEs(), 0) << "the marker alone is never sent";
    Bytes ies;
    ASSERT_TRUE(LNQTM::add_lintraN_cause(ies, 17, Q931::LOC_PRIVATE_LOCAL));
    // Causes above 127 do not fit the seven bits of octet 4 and go out privately coded, reduced by
    // 127: 128 becomes E0 81, value 1 under coding standard 3. The limits 127 and 0 are refused.
    ASSERT_TRUE(LNQTM::add_lintraN_cause(ies, 128, Q931::LOC_USER));
    EXPECT_FALSE(LNQTM::add_lintraN_cause(ies, 127, Q931::LOC_USER));
    EXPECT_FALSE(LNQTM::add_lintraN_cause(ies, 0, Q931::LOC_USER));
    // Eight octets exactly: the two refused calls must not leave a partial element behind.
    EXPECT_EQ(ies, (Bytes{0x08, 0x02, 0x81, 0x91, 0x08, 0x02, 0xE0, 0x81}));
    const Bytes contents = nameElement(0x7C, 0, "Bo");
    LNQTM::add_lintra_n(&ies, &contents, &facade, message, false);
    ASSERT_EQ(message.NumIEs(), 1);
    const Q932::FacilityIE facility(message.IE(0));
    EXPECT_EQ(facility.interpretation(), Q932::IAPDU_DISCARD);
    const auto component = facility.operation(0);
    // The pointer looks into the object that component holds, so component has to stay in scope as
    // long as invoke is used.
    const auto* invoke = dynamic_cast<const Q932::RoseInvoke*>(component.get());
    ASSERT_NE(invoke, nullptr);
    EXPECT_TRUE(ASN1::sameValue(invoke->operation(), LNQTM::NQ_Operation(LNQTM::LNQ_OP_LINTRA_N)));
    sCisDisplayInfo display;
    display.init();
    display.m_namePresent = 0;
    Q931::CauseIE cause(Q931::LOC_USER, 1);
    bool notification = true;
    int found = 0;
    ASSERT_TRUE(LNQTM::decode_lintraN(invoke->argument(), &facade, notification, nullptr, 0x08, &display, found,
                                      nullptr, nullptr, &cause));
    EXPECT_FALSE(notification);
    EXPECT_STREQ(display.m_nameInfo.m_name, "Bo");
    // The last cause element of the list is kept.
    EXPECT_EQ(cause.codingStandard(), 3);
}

// The cause value is read from octet 4, or from octet 5 behind an octet
// 3a; only a privately coded one (coding standard 3) reaches the call.
TEST(LnqtmLintraN, ReceivedCauseByCodingAndOctet3a)
{
    struct sCase
    {
        const char* what;
        Bytes element;
        unsigned value;
        unsigned kept;  // in the facade, 0 none
    };
    // The top bit of octet 3 tells the cases apart: 0x80 and 0xE0 end the octet, so the value
    // follows at once, while 0x60 has it clear and 0x80 behind it is octet 3a. Bits 6 and 7 are
    // the coding standard, 0 for 0x80 and 3 for 0xE0 and 0x60.
    const sCase cases[] = {
        {"ITU coding", {0x08, 0x02, 0x80, 0x91}, 17, 0},
        {"private coding", {0x08, 0x02, 0xE0, 0x81}, 1, 1},
        {"private coding behind octet 3a", {0x08, 0x03, 0x60, 0x80, 0x91}, 17, 17},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        Q931::CauseIE cause(Q931::LOC_USER, 0x7F);
        bool notification = false;
        int found = 0;
        // There is neither a display nor number fields to fill; a decoded cause alone makes the
        // call succeed.
        ASSERT_TRUE(LNQTM::decode_lintraN(argument(c.element, {}), &facade, notification, nullptr, 0, nullptr, found,
                                          nullptr, nullptr, &cause));
        EXPECT_EQ(found, LNQTM::LINTRA_N_FOUND_CAUSE);
        // The start and the end of the line are checked apart, which leaves the text between them
        // open.
        EXPECT_TRUE(facade.traced("[INFO: LNQTM_conv_"));
        EXPECT_TRUE(facade.traced("] Lintra-N: CAUSE"));
        LNQTM::get_lintraN_cause(cause, &facade);
        // The value is traced under either coding. What differs is the facade: ITU cause 17 leaves
        // 0 there, private cause 17 leaves 17.
        EXPECT_TRUE(facade.traced("] Lintra-N Cause IE with CV(" + std::to_string(c.value) + ") received"));
        EXPECT_EQ(facade.getLintraNCauseIEPrivateCodingCauseCode(), c.kept);
    }
}

// A classmark element that cannot be decoded is reported and the walk
// goes on to the PNSF behind it; the display is traced even when nothing
// of it was taken.
TEST(LnqtmLintraN, UndecodableClassmarksAndPnsfTrace)
{
    cTestFacade facade;
    LNQTM::ClassmarkData marks(0x18, 0x03, 0x00);
    PNSF_IE pnsf(0);
    sCisDisplayInfo display;
    LNQTM::initCisDisplayInfo(display);
    bool notification = false;
    int found = 0;
    // The classmark element is complete but has one content octet instead of the four used above.
    // Its length is still good, so the walk can step over it to the PNSF at 0x01.
    const Bytes contents = {0x03, 0x01, 0x82, 0x01, 0x03, 0xD1, 0x00, 0x81};
    ASSERT_TRUE(LNQTM::decode_lintraN(argument({}, contents), &facade, notification, nullptr, 0x3F, &display, found,
                                      &marks, &pnsf, nullptr));
    EXPECT_EQ(found, LNQTM::LINTRA_N_FOUND_PNSF);
    // The failed element must leave the earlier classmarks as they were, not half overwritten.
    EXPECT_EQ(marks.m_a, 0x18);
    bool failed = false;
    for (const std::string& e : facade.m_errors)
        failed = failed || e == "Failed to translate CLASSMARKS";
    EXPECT_TRUE(failed);
    EXPECT_TRUE(facade.traced("] Lintra-N: PNSF with code=81"));
    EXPECT_TRUE(facade.traced("Lintra-N: No Number, No Name"));
}

// Which name elements each selector bit lets into the display; a name
// longer than 60 bytes is cut; presentation 1 marks it private.
TEST(LnqtmLintraN, NameElementsBySelector)
{
    struct sCase
    {
        const char* what;
        Bytes element;
        int selector;
        // Also gives the expected result and presence flag: an empty name means that the call
        // returns false, since no other output is offered to it.
        std::string name;  // "" not taken
        uint8_t priv;
    };
    const std::string longName(70, 'x');
    // 0x18 joins the bits 0x08 and 0x10, so the fourth case shows that neither of them admits
    // element 0x61; that one needs 0x20.
    const sCase cases[] = {
        {"0x63 under 0x10", nameElement(0x63, 0, "Redir"), 0x10, "Redir", 0},
        {"0x63 not under 0x08", nameElement(0x63, 0, "Redir"), 0x08, "", 0},
        {"0x61 under 0x20", nameElement(0x61, 1, "Priv"), 0x20, "Priv", 1},
        {"0x61 not under 0x18", nameElement(0x61, 0, "Other"), 0x18, "", 0},
        {"long name cut", nameElement(0x7C, 0, longName), 0x08, std::string(60, 'x'), 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        sCisDisplayInfo display;
        LNQTM::initCisDisplayInfo(display);
        bool notification = false;
        int found = 0;
        const bool taken = LNQTM::decode_lintraN(argument({}, c.element), &facade, notification, nullptr, c.selector,
                                                 &display, found, nullptr, nullptr, nullptr);
        EXPECT_EQ(taken, !c.name.empty());
        EXPECT_EQ(display.m_namePresent, c.name.empty() ? 0 : 1);
        // The name and its private mark are compared only when a name was taken, as the refused
        // cases have no value to expect.
        if (display.m_namePresent != 0)
        {
            EXPECT_EQ(std::string(display.m_nameInfo.m_name), c.name);
            EXPECT_EQ(display.m_nameInfo.m_priv, c.priv);
            EXPECT_TRUE(facade.traced("CharacterSet conversion is successful"));
        }
    }
}
}  // namespace
