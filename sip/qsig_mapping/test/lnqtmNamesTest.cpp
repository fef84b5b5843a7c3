// Name identification: the Name argument built in every display character
// set and parsed back, the fall-backs for settings and names that do not
// fit.
#include "LnqtmConv.h"
#include "qsigTestFacade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds the record handed to the generator. strncpy ends the name with a zero only when it is
// shorter than 60 octets, which holds for every name passed here.
sCisDisplayInfo displayOf(const char* name, bool priv, bool present = true)
{
    sCisDisplayInfo d;
    d.init();
    d.m_namePresent = present ? 1 : 0;
    d.m_nameInfo.m_outOfArea = 0;
    d.m_nameInfo.m_priv = priv ? 1 : 0;
    std::strncpy(d.m_nameInfo.m_name, name, 60);
    return d;
}

// Each row goes through generate_NameIdentification on a display record and is compared octet by
// octet, so a wrong length or a missing character set code fails as surely as a wrong letter.
TEST(LnqtmNames, BuiltInEveryDisplaySet)
{
    struct sCase
    {
        const char* name;
        const char* set;
        const char* text;  // UTF-8
        bool priv;
        Bytes octets;
        // A null means that no trace is checked for the row, not that none is written.
        const char* trace;
    };
    // The length after 0xA1 counts whole inner elements: "Anna" takes 2 + 4 octets and the set
    // code 3, giving 0x09. "J\xC3\xB6rg" is five octets in UTF-8 but four in Latin-1, so it gives
    // 0x09 too. Lintra-TS has no code, which leaves just the 4 octets of the string element. With
    // no usable name the element is empty: 0x87 if restricted, 0x84 if not.
    const sCase cases[] = {
        {"ISO 8859-2 with its code", "ISO8859-2", "Anna", false,
         {0xA1, 0x09, 0x04, 0x04, 'A', 'n', 'n', 'a', 0x02, 0x01, 0x03}, "Generated Name 'Anna'"},
        {"restricted", "ISO8859-1", "Bo", true, {0xA3, 0x07, 0x04, 0x02, 'B', 'o', 0x02, 0x01, 0x01}, nullptr},
        {"Latin-1 converted", "ISO8859-1", "J\xC3\xB6rg", false,
         {0xA1, 0x09, 0x04, 0x04, 'J', 0xF6, 'r', 'g', 0x02, 0x01, 0x01}, nullptr},
        {"Lintra-TS without a code", "LINTRA-TS", "\xC3\x96z", false, {0xA1, 0x04, 0x04, 0x02, 0x1D, 'z'}, nullptr},
        {"a set outside the table", "UTF-8", "Eve", false, {0xA1, 0x08, 0x04, 0x03, 'E', 'v', 'e', 0x02, 0x01, 0x01},
         "VYT DisplayCharSet is NOT correct, use default(ISO8859-1)"},
        {"a name the set cannot carry", "UTF-8", "\xE4\xB8\x80", false, {0x84, 0x00},
         "generate_Name: convert_charCode failure, send NotAvailable Name"},
        {"restricted and empty", "ISO8859-1", "", true, {0x87, 0x00}, nullptr},
        {"unrestricted and empty", "ISO8859-1", "", false, {0x84, 0x00}, nullptr},
    };
    for (const sCase& c : cases)
    {
        // A fresh facade for each row keeps a trace left by an earlier row from satisfying this
        // one.
        cTestFacade facade;
        facade.m_charSet = c.set;
        ASN1::BEREncoded field;
        // True is expected even for the name that cannot be converted: the result says that an
        // element was built, not that the name is in it.
        EXPECT_TRUE(LNQTM::generate_NameIdentification(displayOf(c.text, c.priv), field, &facade)) << c.name;
        EXPECT_EQ(field.octets(), c.octets) << c.name;
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace)) << c.name;
        }
    }
    // Only 60 octets of a name are taken: a character cut there cannot be
    // converted and the name is not sent; 60 whole octets are.
    cTestFacade facade;
    ASN1::BEREncoded field;
    // 59 + 2 makes 61 octets, so the cut at 60 leaves 0xC3 without its 0xB6.
    LNQTM::generate_Name(LNQTM::NAME_ALLOWED_EXTENDED, (std::string(59, 'x') + "\xC3\xB6").c_str(), field, &facade);
    EXPECT_EQ(field.octets(), (Bytes{0x84, 0x00}));
    LNQTM::generate_Name(LNQTM::NAME_ALLOWED_EXTENDED, std::string(70, 'x').c_str(), field, &facade);
    // Subfield 0 is the string inside the extended name. The same field object is used for both
    // calls, so this also shows that the second result replaces the first.
    EXPECT_EQ(field.Subfield(0).Length(), 60u);
    // The code written for this set is not looked at. The temporary that receives it lives until
    // the end of the full expression, so the reference stays valid during the call.
    EXPECT_TRUE(LNQTM::isValidDisplayCharSet("LINTRA-TS", *std::make_unique<uint8_t>().get()));
    // Starting from 9 proves that the code is written even when the set is refused: it becomes 1,
    // the code of the default set.
    uint8_t code = 9;
    EXPECT_FALSE(LNQTM::isValidDisplayCharSet("UTF-8", code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(LNQTM::acceptedDisplayCharSets(),
              "ISO8859-1, ISO8859-2, ISO8859-3, ISO8859-4, ISO8859-5, ISO8859-7, LINTRA-TS");
}

// Unlike the display record, a generic name that is available but empty builds nothing and returns
// false, where the display record yields 0x84 0x00.
TEST(LnqtmNames, GenericNamesChooseTheirAlternative)
{
    struct sCase
    {
        int availability;
        int presentation;
        const char* name;
        bool built;
        uint8_t identifier;
    };
    // Availability 1 wins over the text: "x" is dropped and 0x87 is built. Otherwise, for a name
    // with text, presentation 1 selects the restricted form 0xA3 and presentation 0 the allowed
    // form 0xA1, the latter with availability 2 as well.
    for (const sCase c : {sCase{1, 0, "x", true, 0x87}, sCase{0, 0, "", false, 0}, sCase{0, 0, "Al", true, 0xA1},
                          sCase{0, 1, "Al", true, 0xA3}, sCase{2, 0, "Al", true, 0xA1}})
    {
        cTestFacade facade;
        sGenericName n{};
        n.m_availability = c.availability;
        n.m_presentation = c.presentation;
        std::strcpy(n.m_name, c.name);
        ASN1::BEREncoded field;
        EXPECT_EQ(LNQTM::generate_NameIdentification(n, field, &facade), c.built);
        // When nothing is built the identifier has no meaning, so the 0 in that row is only a
        // filler.
        if (c.built)
        {
            EXPECT_EQ(field.identifier(), c.identifier);
        }
    }
}

TEST(LnqtmNames, ParsedBackIntoTheRecords)
{
    struct sCase
    {
        const char* name;
        Bytes octets;
        const char* text;
        bool restricted;
        bool notAvailable;
    };
    // The extended row carries set code 1, so 0xF6 is read as Latin-1 and becomes the two octets
    // 0xC3 0xB6. In the sequence row the name comes first and the NULL after it does no harm.
    const sCase cases[] = {
        {"simple", {0x80, 0x02, 'A', 'l'}, "Al", false, false},
        {"restricted simple", {0x82, 0x02, 'A', 'l'}, "Al", true, false},
        {"extended", {0xA1, 0x07, 0x04, 0x02, 'A', 0xF6, 0x02, 0x01, 0x01}, "A\xC3\xB6", false, false},
        {"restricted null", {0x87, 0x00}, "", true, true},
        {"tag 5", {0x85, 0x00}, "", false, true},
        {"a name sequence", {0x30, 0x06, 0x80, 0x02, 'B', 'o', 0x05, 0x00}, "Bo", false, false},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        sCisDisplayInfo d;
        d.init();
        ASSERT_TRUE(LNQTM::parse_NameIdentification(ASN1::BEREncoded(c.octets), d, &facade)) << c.name;
        // The name counts as present even when it is not available, so a reader of the record has
        // to look at m_outOfArea before using the text.
        EXPECT_EQ(d.m_namePresent, 1) << c.name;
        EXPECT_STREQ(d.m_nameInfo.m_name, c.text) << c.name;
        EXPECT_EQ(d.m_nameInfo.m_priv != 0, c.restricted) << c.name;
        EXPECT_EQ(d.m_nameInfo.m_outOfArea != 0, c.notAvailable) << c.name;
    }
    // A generic name: a restricted null name reads as not available.
    cTestFacade facade;
    sGenericName n{};
    LNQTM::parse_NameIdentification(ASN1::BEREncoded(Bytes{0x87, 0x00}), n, &facade);
    EXPECT_EQ(n.m_availability, 1);
    EXPECT_EQ(n.m_presentation, 4);
    // A Lintra-TS name round trip.
    facade.m_charSet = "LINTRA-TS";
    ASN1::BEREncoded field;
    // Seven UTF-8 octets for four characters. The element names no set for Lintra-TS, so the parse
    // below needs a facade with the same setting to turn them back.
    LNQTM::generate_Name(LNQTM::NAME_ALLOWED_EXTENDED, "\xC3\x96l \xE2\x82\xAC", field, &facade);
    sCisDisplayInfo d;
    d.init();
    LNQTM::parse_NameIdentification(field, d, &facade);
    EXPECT_STREQ(d.m_nameInfo.m_name, "\xC3\x96l \xE2\x82\xAC");
    // An element with no contents at all is reported by an exception, not by a false result, so
    // callers must be ready for both.
    EXPECT_THROW(LNQTM::parse_NameIdentification(ASN1::BEREncoded(), d, &facade), std::logic_error);
}
// A Lintra-TS name is one octet a character; in UTF-8 it may grow past
// the 60 octets a name holds. What fills exactly 61 octets is converted and
// cut to 60 (never inside a character); what needs more is kept as received.
TEST(LnqtmNames, LintraNamesAtTheLengthLimit)
{
    // With 58 octets in front, a character of two UTF-8 octets ends exactly at the limit of 60 and
    // one of three crosses it.
    const std::string a58(58, 'a');
    struct sCase
    {
        const char* what;
        std::string lintra;  // received octets
        std::string utf8;    // the name then held
        bool converted;
    };
    // 0x1D grows to two octets: 58 + 2 + 1 = 61, and the cut removes just the "b". 0x1E grows to
    // three: 58 + 3 = 61, and a cut at 60 would split it, so the whole character goes and 58
    // remain. One more "b" makes 62, and the received octets stay. The "b" is a separate literal
    // because it is a hex digit and would otherwise join the escape.
    const sCase cases[] = {
        {"60 octets, 60 in UTF-8", std::string(60, 'a'), std::string(60, 'a'), true},
        {"61 in UTF-8 cut after a whole character", a58 + "\x1D" + "b", a58 + "\xC3\x96", true},
        {"61 in UTF-8 cut inside a character", a58 + "\x1E", a58, true},
        {"62 in UTF-8 kept as received", a58 + "\x1E" + "b", a58 + "\x1E" + "b", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cTestFacade facade;
        facade.m_charSet = "LINTRA-TS";
        const Bytes name(c.lintra.begin(), c.lintra.end());
        // A simple name: the tag, then the length in one octet, which is enough because no row is
        // longer than 60 octets.
        Bytes octets{0x80, static_cast<uint8_t>(name.size())};
        octets.insert(octets.end(), name.begin(), name.end());
        sCisDisplayInfo d;
        d.init();
        ASSERT_TRUE(LNQTM::parse_NameIdentification(ASN1::BEREncoded(octets), d, &facade));
        EXPECT_EQ(std::string(d.m_nameInfo.m_name), c.utf8);
        // Checked before the generic parse below, which uses the same facade and could add the
        // trace itself.
        EXPECT_EQ(facade.traced("CharacterSet conversion is successful"), c.converted);
        // The generic record must follow the same length rule as the display record.
        sGenericName g{};
        LNQTM::parse_NameIdentification(ASN1::BEREncoded(octets), g, &facade);
        EXPECT_EQ(std::string(g.m_name), c.utf8);
    }
    // The decoder's scratch holds at most size - 1 characters: 61 Lintra-TS
    // octets do not convert into 61 octets, 60 do.
    char out[61] = {};
    const std::string sixtyOne(61, 'a');
    // The target set comes before the source set, and the input length includes the closing zero.
    // Failure is a null result; success returns the output buffer itself.
    EXPECT_EQ(
        LNQTM::convert_characterCode("UTF-8", "LINTRA-TS", sixtyOne.c_str(), sixtyOne.size() + 1, out, sizeof out),
        nullptr);
    const std::string sixty(60, 'a');
    EXPECT_EQ(LNQTM::convert_characterCode("UTF-8", "LINTRA-TS", sixty.c_str(), sixty.size() + 1, out, sizeof out),
              out);
    EXPECT_EQ(std::string(out), sixty);
}

TEST(LnqtmNames, PartyDataDecoded)
{
    // SEQUENCE { presented number, [0] { name } }.
    const Bytes number{0xA0, 0x05, 0x80, 0x03, '2', '0', '1'};
    const Bytes name{0xA0, 0x04, 0x80, 0x02, 'A', 'l'};
    // Joins the encoded parts and wraps them in a SEQUENCE. With no parts it gives an empty one,
    // which one of the rows needs.
    auto seq = [](std::initializer_list<Bytes> parts) {
        Bytes contents;
        for (const Bytes& p : parts)
            contents.insert(contents.end(), p.begin(), p.end());
        return ASN1::BEREncoded::make(0x30, contents);
    };
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded element;
        bool ok;
        // What was decoded before a refusal stays in the record: a bad name after a good number
        // returns false with numberPresent 1 and the digits "201". The return value, not the
        // flags, tells whether the whole was accepted.
        int numberPresent, namePresent;
        const char* digits;
        const char* text;
        const char* trace;
    };
    // A missing name is traced but accepted, while a name that is there and malformed is refused.
    // A refused number ends the decoding, so the good name after it is not taken.
    const sCase cases[] = {
        {"number and name", seq({number, name}), true, 1, 1, "201", "Al", nullptr},
        {"number only", seq({number}), true, 1, 0, "201", "", "decode_partyData(): partyName does not exist!!!."},
        {"empty", seq({}), false, 0, 0, "", "", "decode_partyData(): Invalid Format."},
        {"a data number", seq({Bytes{0xA0, 0x03, 0x83, 0x01, '7'}, name}), false, 0, 0, "", "",
         "decode_partyData(): Cannot decode the partyNumber."},
        {"name under tag 1", seq({number, Bytes{0xA1, 0x04, 0x80, 0x02, 'A', 'l'}}), false, 1, 0, "201", "",
         "decode_partyData(): Invalid Format in partyName."},
        {"name tag empty", seq({number, Bytes{0xA0, 0x00}}), false, 1, 0, "201", "",
         "decode_partyData(): Invalid Format in partyName."},
        {"name of no form", seq({number, Bytes{0xA0, 0x02, 0x05, 0x01}}), false, 1, 0, "201", "",
         "decode_partyData(): Invalid Format in partyName."},
        {"primitive", ASN1::Integer(5), false, 0, 0, "", "", "decode_partyData(): Invalid Format."},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        sCisDisplayInfo d;
        d.init();
        // A leftover letter shows that the old name is cleared even when the element is refused at
        // once, as in the empty and primitive rows.
        d.m_nameInfo.m_name[0] = 'z';
        EXPECT_EQ(LNQTM::decode_partyData(c.element, d, &facade), c.ok) << c.what;
        EXPECT_EQ(d.m_numberPresent, c.numberPresent) << c.what;
        EXPECT_EQ(d.m_namePresent, c.namePresent) << c.what;
        EXPECT_EQ(std::string(d.m_numInfo.m_number.getDn()), c.digits) << c.what;
        EXPECT_STREQ(d.m_nameInfo.m_name, c.text) << c.what;
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace)) << c.what;
        }
    }
}

// A codec fault inside the party's number or name is not a refusal of the
// party data: it passes to the caller, whose dispatcher traces the operation.
TEST(LnqtmNames, PartyDataLetsCodecFaultsPass)
{
    const Bytes number{0xA0, 0x05, 0x80, 0x03, '2', '0', '1'};
    auto seq = [](std::initializer_list<Bytes> parts) {
        Bytes contents;
        for (const Bytes& p : parts)
            contents.insert(contents.end(), p.begin(), p.end());
        return ASN1::BEREncoded::make(0x30, contents);
    };
    struct sCase
    {
        const char* what;
        ASN1::BEREncoded element;
    };
    // The outer lengths are right in each row, so the fault shows only further in: 0x05 0x05
    // claims five octets where none follow, 0xA1 0x00 holds no string, and 0x30 0x00 has no first
    // element to read as a name.
    const sCase cases[] = {
        {"allowed number whose contents are cut", seq({Bytes{0xA0, 0x02, 0x05, 0x05}})},
        {"extended name without its data", seq({number, Bytes{0xA0, 0x02, 0xA1, 0x00}})},
        {"name sequence without a name", seq({number, Bytes{0xA0, 0x02, 0x30, 0x00}})},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        sCisDisplayInfo d;
        d.init();
        EXPECT_THROW(LNQTM::decode_partyData(c.element, d, &facade), std::logic_error) << c.what;
        // The exception has to leave before the refusal is traced, or the fault would be reported
        // as a party that could not be decoded.
        EXPECT_FALSE(facade.traced("Cannot decode the party")) << c.what;
    }
}
}  // namespace
