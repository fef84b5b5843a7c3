// Golden octets of the BER number codec and builders, the typed Q.931
// elements, Shift elements and the reassembly of SEGMENT messages.
#include "Asn1Ber.h"
#include "Q931Elements.h"
#include "Q931Message.h"
#include "Q932Facility.h"
#include "Q932Party.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Gives the what() text of a std::logic_error, so a test can compare the exact refusal text in one
// expression. An empty result means that fn returned normally. Another exception type is not
// caught here: it escapes and fails the test, which keeps an unexpected kind of error from passing
// as "no refusal".
template <class tFn>
std::string thrownBy(tFn fn)
{
    try
    {
        fn();
    }
    catch (const std::logic_error& e)
    {
        return e.what();
    }
    return "";
}

// Compares whole encodings rather than decoded values, because a wrong length form or a
// superfluous octet can still decode to the right number.
TEST(QsigBerBuild, GoldenOctets)
{
    // The element is built while the table is initialised, so a builder that throws ends the test
    // before the first row is compared.
    struct sCase
    {
        const char* name;
        ASN1::BEREncoded built;
        Bytes octets;
    };
    // Integer(128) needs a leading 00, since 80 alone would read as -128. EncodeValue works on 16
    // bits in two's complement: 65535 is -1 there and shrinks to FF, 200 becomes 00 C8 to stay
    // positive, and 0x8000 keeps both octets. Five bits fill one octet but for three, so the BIT
    // STRING is the unused count 03, then 10111000 = B8. Tag 40 does not fit the five tag bits, so
    // they are all set (80 + 1F = 9F) and 28 follows.
    const sCase cases[] = {
        {"INTEGER 0", ASN1::Integer(0), {0x02, 0x01, 0x00}},
        {"INTEGER 127", ASN1::Integer(127), {0x02, 0x01, 0x7F}},
        {"INTEGER 128", ASN1::Integer(128), {0x02, 0x02, 0x00, 0x80}},
        {"INTEGER 2^32-1", ASN1::Integer(0xFFFFFFFFll), {0x02, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"value 65535", ASN1::BEREncoded::make(0x02, ASN1::EncodeValue(65535)), {0x02, 0x01, 0xFF}},
        {"value 200", ASN1::BEREncoded::make(0x02, ASN1::EncodeValue(200)), {0x02, 0x02, 0x00, 0xC8}},
        {"value 0x8000", ASN1::BEREncoded::make(0x02, ASN1::EncodeValue(0x8000)), {0x02, 0x02, 0x80, 0x00}},
        {"BOOLEAN true", ASN1::Boolean(true), {0x01, 0x01, 0x01}},
        {"BIT STRING 10111", ASN1::BitString({true, false, true, true, true}), {0x03, 0x02, 0x03, 0xB8}},
        {"empty BIT STRING", ASN1::BitString({}), {0x03, 0x01, 0x00}},
        {"long tag 40", ASN1::BEREncoded::makeTagged(ASN1::CLASS_CONTEXT, false, 40, {0x01}), {0x9F, 0x28, 0x01, 0x01}},
        {"empty [1]", ASN1::Constructed(ASN1::CLASS_CONTEXT, 1), {0xA1, 0x00}},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.built.octets(), c.octets) << c.name;
    // Lengths of 128 and more are written as positive numbers.
    const ASN1::BEREncoded big = ASN1::BEREncoded::make(0x04, Bytes(300, 0x31));
    // 300 is 01 2C; its top bit is clear, so two length octets are enough and 82 announces them.
    EXPECT_EQ(Bytes(big.octets().begin(), big.octets().begin() + 4), (Bytes{0x04, 0x82, 0x01, 0x2C}));
    const ASN1::BEREncoded huge = ASN1::BEREncoded::make(0x04, Bytes(40000, 0x31));
    // 40000 is 9C 40, whose top bit is set. A zero octet goes in front so that the length cannot
    // read as negative, which makes three length octets and 83 as their count.
    EXPECT_EQ(Bytes(huge.octets().begin(), huge.octets().begin() + 5), (Bytes{0x04, 0x83, 0x00, 0x9C, 0x40}));
    // Reading the built octets again shows that the padding zero does not change the length found.
    EXPECT_EQ(ASN1::BEREncoded(huge.octets()).Length(), 40000u);
    EXPECT_EQ(ASN1::BEREncoded(Bytes{0x9F, 0x28, 0x01, 0x01}).tagNumber(), 40u);
}

// The base-128 codec stores seven bits per octet and uses bit 8 to mark where the number ends. The
// flag chooses which value of that bit means "last", so an encoder and a decoder must be given the
// same flag.
TEST(QsigBerBuild, NumberCodecBothExtensionConventions)
{
    // 300 = 2 * 128 + 44, giving the groups 02 and 2C. With false, bit 8 means that more octets
    // follow: 82 2C. With true, bit 8 marks the last octet: 02 AC.
    EXPECT_EQ(ASN1::EncodeBase128(300, false), (Bytes{0x82, 0x2C}));
    EXPECT_EQ(ASN1::EncodeBase128(300, true), (Bytes{0x02, 0xAC}));
    // Receives the number of octets the decoder consumed, which a caller needs to find what
    // follows the number.
    std::size_t used = 0;
    EXPECT_EQ(ASN1::DecodeBase128(Bytes{0x82, 0x2C}.data(), 2, false, used), 300u);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(ASN1::DecodeBase128(Bytes{0x02, 0xAC}.data(), 2, true, used), 300u);
    // No final octet within the octets, or more than 32 bits: refused.
    EXPECT_EQ(thrownBy([&] { ASN1::DecodeBase128(Bytes{0x82, 0x82}.data(), 2, false, used); }),
              "ASN.1-Invalid Data Request, Insufficient Data");
    // Five groups of seven bits make 35 bits, here all ones, which do not fit 32. This is a
    // content error, unlike the missing octet above, and has its own text.
    EXPECT_EQ(thrownBy([&] { ASN1::DecodeBase128(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}.data(), 5, false, used); }),
              "ASN.1-Invalid Data Content, Cannot Decode");
    // FF 7F is 65407 as an unsigned number and 65407 - 65536 = -129 in two's complement.
    EXPECT_EQ(ASN1::DecodeNumber(Bytes{0xFF, 0x7F}.data(), 2), -129);
    // No octets at all decode to 0, and the null pointer that comes with the zero size is
    // accepted.
    EXPECT_EQ(ASN1::DecodeNumber(nullptr, 0), 0);
    // Five octets are refused even though their value would fit a wider type: the limit is on the
    // number of octets.
    EXPECT_EQ(thrownBy([&] { ASN1::DecodeNumber(Bytes(5, 1).data(), 5); }),
              "ASN.1-Invalid Data Content, Cannot Decode");
    // DecodeValue keeps the last two octets and drops higher ones without a refusal, so 01 00 05
    // gives 5 and not 65541. DecodeNumber above is the one that refuses what is too long.
    EXPECT_EQ(ASN1::DecodeValue(Bytes{0x01, 0x00, 0x05}.data(), 3), 0x0005);
}

// Append copies an element into the container and then replaces its identifier. The new identifier
// must agree with the old one in being primitive or constructed and in using the short or long tag
// form, because the octets after it stay as they are.
TEST(QsigBerBuild, AppendKeepsTheElementsForm)
{
    ASN1::Constructed c(ASN1::CLASS_CONTEXT, 1);
    // The INTEGER 02 01 05 goes in as 80 01 05: the given identifier replaces the universal tag
    // and nothing is wrapped around it.
    c.Append(0x80, ASN1::Integer(5));
    EXPECT_EQ(c.octets(), (Bytes{0xA1, 0x03, 0x80, 0x01, 0x05}));
    EXPECT_EQ(thrownBy([&] { c.Append(0xA0, ASN1::Integer(6)); }), "ASN.1--Invalid Type Change during Append");
    // The refusal comes after the copy. The container has grown from 3 to 6 content octets and
    // holds 02 01 06 under its own INTEGER identifier, so a caller that catches the exception must
    // not take the container for unchanged.
    EXPECT_EQ(c.octets(), (Bytes{0xA1, 0x06, 0x80, 0x01, 0x05, 0x02, 0x01, 0x06}));
    // A long-form element keeps its tag-number octets under a long-form id.
    ASN1::Constructed seq(ASN1::CLASS_UNIVERSAL, 16);
    // BF is the context class, the constructed bit and five set tag bits. The tag number 40 stays
    // in the following octet 28, where the element already had it.
    seq.Append(0xBF, ASN1::BEREncoded::makeTagged(ASN1::CLASS_CONTEXT, true, 40, {}));
    EXPECT_EQ(seq.octets(), (Bytes{0x30, 0x03, 0xBF, 0x28, 0x00}));
    EXPECT_EQ(seq.Subfield(0).tagNumber(), 40u);
    // Both identifiers are primitive here, so it is the tag form that differs. Writing 80 over 9F
    // would leave the tag octet 28 in the place of the length.
    EXPECT_EQ(thrownBy([&] { seq.Append(0x80, ASN1::BEREncoded::makeTagged(ASN1::CLASS_CONTEXT, false, 40, {})); }),
              "ASN.1--Invalid Type Change during Append");
    // sameValue compares contents and ignores the tag, so an implicitly tagged 5 equals the
    // universal INTEGER 5.
    EXPECT_TRUE(ASN1::sameValue(ASN1::BEREncoded(Bytes{0x82, 0x01, 0x05}), ASN1::Integer(5)));
    EXPECT_FALSE(ASN1::sameValue(ASN1::Integer(6), ASN1::Integer(5)));
}

// The primitive builders take the class and tag number of the identifier
// octet and never its constructed bit.
TEST(QsigBerBuild, PrimitiveBuildersClearTheConstructedBit)
{
    // The bit 0x20 is cleared without a refusal: A0 becomes 80, A1 becomes 81 and E2 becomes C2,
    // with class and tag number kept. Append differs, since it refuses an identifier of the other
    // form.
    EXPECT_EQ(ASN1::Integer(5, 0xA0).octets(), (Bytes{0x80, 0x01, 0x05}));
    EXPECT_EQ(ASN1::Boolean(true, 0xA1).octets(), (Bytes{0x81, 0x01, 0x01}));
    EXPECT_EQ(ASN1::OctetString("ab", 0xE2).octets(), (Bytes{0xC2, 0x02, 0x61, 0x62}));
    EXPECT_EQ(ASN1::Integer(5, 0x80).octets(), (Bytes{0x80, 0x01, 0x05}));
}

// A primitive element's contents hold at most 2^32 - 1 octets; more are
// refused with the text of their kind.
TEST(QsigBerBuild, PrimitiveContentsAreBoundedToThirtyTwoBits)
{
    // The bound is inclusive: UINT32_MAX itself passes, and one octet more is the first size
    // refused.
    EXPECT_EQ(thrownBy([] { ASN1::checkPrimitiveLength(UINT32_MAX, "Primitive: raw data is too long"); }), "");
    // With a 32-bit size_t the value below would wrap to 0 and pass the check, so the branch runs
    // just where a size can exceed 32 bits. The lengths are passed as plain numbers and no buffer
    // of that size is needed.
    if constexpr (sizeof(std::size_t) > 4)
    {
        const std::size_t over = static_cast<std::size_t>(UINT32_MAX) + 1;
        // The check throws the text its caller hands in, which is why the same length is tried
        // with two texts.
        EXPECT_EQ(thrownBy([&] { ASN1::checkPrimitiveLength(over, "Primitive: raw data is too long"); }),
                  "Primitive: raw data is too long");
        EXPECT_EQ(thrownBy([&] { ASN1::checkPrimitiveLength(over, "Primitive: sting data is too long"); }),
                  "Primitive: sting data is too long");
    }
}

// Looking for the n-th element walks the contents only as far as it: a
// broken element after it does not hide it; one before it (or the n-th
// itself) is refused as short of data. An element without octets is short
// of data too; a primitive one has no elements.
TEST(QsigBerRead, ASubfieldIsFoundBeforeABrokenLaterOne)
{
    // The container has 6 content octets. 02 01 05 is a whole element, while 04 05 01 announces
    // five octets and has one.
    const ASN1::BEREncoded seq(Bytes{0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x05, 0x01});
    EXPECT_TRUE(seq.hasSubfield(0));
    EXPECT_EQ(seq.Subfield(0).octets(), (Bytes{0x02, 0x01, 0x05}));
    // hasSubfield is not a plain yes or no: when its walk reaches a broken element it throws, as
    // Subfield does. Code that probes for an optional element must expect that.
    EXPECT_EQ(thrownBy([&] { seq.hasSubfield(1); }), "ASN.1-Invalid Data Request, Insufficient Data");
    EXPECT_EQ(thrownBy([&] { seq.Subfield(1); }), "ASN.1-Invalid Data Request, Insufficient Data");
    const ASN1::BEREncoded whole(Bytes{0x30, 0x03, 0x02, 0x01, 0x05});
    EXPECT_TRUE(whole.hasSubfield(0));
    // The walk ends exactly at the end of the contents, so this is a plain "no" and not a refusal.
    EXPECT_FALSE(whole.hasSubfield(1));
    EXPECT_FALSE(ASN1::Integer(5).hasSubfield(0));
    EXPECT_EQ(thrownBy([] { ASN1::BEREncoded().hasSubfield(0); }), "ASN.1-Invalid Data Request, Insufficient Data");
}

// The announced length has to be checked against the octets at hand before it is used, and without
// a signed or truncated step in between.
TEST(QsigBerRead, LongFormLengthsBounded)
{
    struct sCase
    {
        Bytes octets;
        const char* text;  // "" accepted
    };
    // The low seven bits of the second octet count the length octets: 85 means five, FF means 127.
    // FF FF FF FF is 4294967295 but would be -1 as a signed 32-bit number, and 01 00 00 00 01
    // would shrink to 1 if cut to 32 bits. Either mistake would make the one octet present look
    // sufficient.
    const sCase cases[] = {
        // More than 4 length octets: leading zeros read as any length
        // does, a length beyond 32 bits fits no element.
        {{0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0x31}, ""},
        {{0x04, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x31}, ""},
        {{0x04, 0x85, 0x01, 0x00, 0x00, 0x00, 0x01, 0x31}, "ASN.1-Invalid Data Request, Insufficient Data"},
        // Length octets that leave no room for the contents.
        {{0x04, 0xFF, 0x00}, "Invalid BER Encoding (length)"},
        // A length that a signed or 32-bit reading would turn small.
        {{0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x31}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x04, 0x84, 0x80, 0x00, 0x00, 0x01, 0x31}, "ASN.1-Invalid Data Request, Insufficient Data"},
        // Length octets present, contents shorter than announced.
        {{0x04, 0x82, 0x00, 0x03, 0x31, 0x31}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x04, 0x82, 0x00, 0x02, 0x31, 0x31}, ""},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(thrownBy([&] { ASN1::BEREncoded e(c.octets); }), c.text) << ::testing::PrintToString(c.octets);
    // Size counts the octets as received, zeros included: one identifier, one count octet, five
    // length octets and two content octets make 9. A shorter canonical count would place a
    // following element at the wrong offset.
    const ASN1::BEREncoded padded(Bytes{0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x02, 0x31, 0x32});
    EXPECT_EQ(padded.Length(), 2u);
    EXPECT_EQ(padded.Size(), 9u);
    EXPECT_EQ(padded.contentOctets(), (Bytes{0x31, 0x32}));
}

// In the cause element bit 8 marks the last octet of a group. The location octet may therefore be
// followed by one more octet before the cause value, and a reader has to look at that bit instead
// of using a fixed position.
TEST(QsigElements, CauseBuiltAndRead)
{
    // Location 0 gives 80 and cause 16 gives 80 + 10 = 90; both have bit 8 set because nothing
    // extends them.
    EXPECT_EQ(Q931::CauseIE(Q931::LOC_USER, 16).octets(), (Bytes{0x08, 0x02, 0x80, 0x90}));
    const uint8_t diag[] = {0xAB, 0xCD};
    const Q931::CauseIE withDiag(Q931::LOC_PUBLIC_LOCAL, 17, diag, 2);
    EXPECT_EQ(withDiag.octets(), (Bytes{0x08, 0x04, 0x82, 0x91, 0xAB, 0xCD}));
    ASSERT_NE(withDiag.Diagnostics(), nullptr);
    EXPECT_EQ(*withDiag.Diagnostics(), 0xAB);
    // The coding standard sits in bits 7 and 6: 80 for bit 8 plus 3 shifted to 60 gives E0, with
    // location 0 in the low bits.
    EXPECT_EQ(Q931::CauseIE(Q931::LOC_USER, 1, nullptr, 0, Q931::CODING_NETWORK_SPECIFIC).Octet(2), 0xE0);
    struct sCase
    {
        Bytes octets;
        const char* text;
        int cause, location, diagnostics;
    };
    // In 00 88 91 the clear bit 8 of 00 announces 88, so the cause is the third octet: 91 without
    // bit 8 is 17. In 83 B6 01 02 the cause is 36 hex = 54 and two diagnostic octets remain. 00 88
    // alone runs out before a cause, and 1E is the identifier of another element.
    const sCase cases[] = {
        {{0x08, 0x02, 0x80, 0x91}, "", 17, 0, 0},
        {{0x08, 0x03, 0x00, 0x88, 0x91}, "", 17, 0, 0},
        {{0x08, 0x04, 0x83, 0xB6, 0x01, 0x02}, "", 54, 3, 2},
        {{0x08, 0x01, 0x80}, "Insufficient Data", 0, 0, 0},
        {{0x08, 0x02, 0x00, 0x88}, "Insufficient Data", 0, 0, 0},
        {{0x1E, 0x02, 0x80, 0x88}, "Data is invalid for Protocol", 0, 0, 0},
    };
    for (const sCase& c : cases)
    {
        const Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(c.octets.data(), c.octets.size());
        EXPECT_EQ(thrownBy([&] { Q931::CauseIE cause(ie); }), c.text) << ::testing::PrintToString(c.octets);
        // A refused row has no readable element. Constructing it again below would throw outside
        // thrownBy and end the test.
        if (*c.text != '\0')
            continue;
        const Q931::CauseIE cause(ie);
        EXPECT_EQ(cause.causeValue(), c.cause);
        EXPECT_EQ(cause.location(), c.location);
        EXPECT_EQ(cause.diagnosticsLength(), static_cast<std::size_t>(c.diagnostics));
        // Absent diagnostics are a null pointer and a length of 0 together, so either can be
        // tested before the pointer is used.
        EXPECT_EQ(cause.Diagnostics() != nullptr, c.diagnostics > 0);
    }
}

TEST(QsigElements, ShiftAndProgressElements)
{
    // The argument is cut to its low four bits and joined to 90: 255 gives 9F. Without the cut,
    // higher bits would spill into the identifier part of the octet.
    EXPECT_EQ(Q931::ITU_IE::ShiftIE(255).octets(), (Bytes{0x9F}));
    Q931::ITU_Message m(0x08, 1, Q931::PROGRESS);
    const uint8_t content[] = {0x01};
    // This overload takes the codeset first and writes a Shift element ahead of the element
    // itself, here 95 for codeset 5. The Shift is counted too, hence two elements after one call.
    m.AddIE(5, 0x01, 1, content);
    EXPECT_EQ(m.octets(), (Bytes{0x08, 0x02, 0x00, 0x01, 0x03, 0x95, 0x01, 0x01, 0x01}));
    EXPECT_EQ(m.NumIEs(), 2);
    EXPECT_EQ(Q931::ProgressIE(Q931::LOC_PRIVATE_LOCAL, 8).octets(), (Bytes{0x1E, 0x02, 0x81, 0x88}));
    EXPECT_EQ(Q931::CallStateIE(10).octets(), (Bytes{0x14, 0x01, 0x0A}));
    // 47 is 0100 0111. The top two bits are the coding standard, so the state is read from the low
    // six bits and is 7, not 71.
    EXPECT_EQ(Q931::CallStateIE(Q931::ITU_IE::MakeIE(Bytes{0x14, 0x01, 0x47}.data(), 3)).state(), 7);
}

// A call-independent connection is told by its bearer (A8 80) and its
// channel (AC, no B-channel), exactly; a longer or empty element is not
// one, and is not refused for it.
TEST(QsigElements, CallIndependentBearerAndChannel)
{
    struct sCase
    {
        const char* what;
        Bytes ie;
        bool cisc;
    };
    // The row with a rate octet starts with the same A8 80 and still does not count, so the length
    // takes part in the comparison along with the contents.
    const sCase bearers[] = {
        {"call-independent", {0x04, 0x02, 0xA8, 0x80}, true},
        {"with a rate octet", {0x04, 0x03, 0xA8, 0x80, 0x90}, false},
        {"speech", {0x04, 0x02, 0x80, 0x90}, false},
        {"empty", {0x04, 0x00}, false},
    };
    for (const sCase& c : bearers)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Q931::BearerCapIE(Q931::ITU_IE::MakeIE(c.ie.data(), c.ie.size())).isCISC(), c.cisc);
    }
    // AC and A4 differ in the single bit 08, so the test has to look at the whole octet. The empty
    // element makes sure that the length is looked at before the content octet is read.
    const sCase channels[] = {
        {"no B-channel", {0x18, 0x01, 0xAC}, true},
        {"B-channel 1", {0x18, 0x03, 0xA9, 0x83, 0x81}, false},
        {"preferred, no channel", {0x18, 0x01, 0xA4}, false},
        {"empty", {0x18, 0x00}, false},
    };
    for (const sCase& c : channels)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Q931::ChanIdentIE(Q931::ITU_IE::MakeIE(c.ie.data(), c.ie.size())).isCISC(), c.cisc);
    }
    // The channel number goes into the last octet with bit 8 set: channel 1 is 81.
    EXPECT_EQ(Q931::ChanIdentIE(1).octets(), (Bytes{0x18, 0x03, 0xA9, 0x83, 0x81}));
    const Bytes progress{0x1E, 0x02, 0x81, 0x83};
    const Q931::ITU_IE other = Q931::ITU_IE::MakeIE(progress.data(), progress.size());
    // The braces matter: with parentheses the statement would declare a new variable named other
    // instead of constructing from it. The exception type is checked here rather than its text.
    EXPECT_THROW(Q931::BearerCapIE{other}, Q931::ITU_Message::InvalidContent);
    EXPECT_THROW(Q931::ChanIdentIE{other}, Q931::ITU_Message::InvalidContent);
}

// A SEGMENT message of the call reference, with the Segmented message
// element (first flag, remaining count, segmented type) and a fragment.
Bytes segmentOf(const Bytes& crv, bool first, int remaining, uint8_t type, const Bytes& fragment)
{
    // Layout: protocol octet 08, length of the call reference, the call reference, message type
    // 60, then the element 00 with its two content octets. The first flag is bit 8 and the
    // remaining count lies below it. For {0, 1}, first, 2 remaining and SETUP without a fragment
    // the result is 08 02 00 01 60 00 02 82 05.
    Bytes m{0x08, static_cast<uint8_t>(crv.size())};
    m.insert(m.end(), crv.begin(), crv.end());
    m.insert(m.end(), {0x60, 0x00, 0x02, static_cast<uint8_t>((first ? 0x80 : 0x00) | remaining), type});
    m.insert(m.end(), fragment.begin(), fragment.end());
    return m;
}

// HandleSegments returns false while more segments are awaited and true once the message passed in
// can be used. For the last segment it rewrites that message in place into the reassembled one, so
// the caller goes on with the same object.
TEST(QsigSegments, ReassembledForEveryCallReferenceLength)
{
    const Bytes called{0x70, 0x03, 0x81, 0x31, 0x32};
    const Bytes calling{0x6C, 0x03, 0x81, 0x33, 0x34};
    // The lengths run from one to four octets, because the header is rebuilt from the call
    // reference and an assumed length of two would shift what follows.
    for (const Bytes& crv : {Bytes{0x05}, Bytes{0x00, 0x01}, Bytes{0x80, 0x00, 0x07}, Bytes{1, 2, 3, 4}})
    {
        Q931::sSegmentCollector collector;
        Q931::ITU_Message first(segmentOf(crv, true, 1, Q931::SETUP, called));
        // The fragment behind the Segmented message element is not counted: it may end in the
        // middle of an element and cannot be walked before reassembly.
        EXPECT_EQ(first.NumIEs(), 1);
        EXPECT_FALSE(Q931::HandleSegments(first, collector));
        Q931::ITU_Message last(segmentOf(crv, false, 0, Q931::SETUP, calling));
        ASSERT_TRUE(Q931::HandleSegments(last, collector));
        // The expected message has the ordinary header with the segmented type SETUP in place of
        // 60, no Segmented message element, and the fragments in the order of arrival.
        Bytes whole{0x08, static_cast<uint8_t>(crv.size())};
        whole.insert(whole.end(), crv.begin(), crv.end());
        whole.push_back(Q931::SETUP);
        whole.insert(whole.end(), called.begin(), called.end());
        whole.insert(whole.end(), calling.begin(), calling.end());
        EXPECT_EQ(last.octets(), whole);
        EXPECT_EQ(last.NumIEs(), 2);
        // The collector is ready for the next message without a reset by the caller.
        EXPECT_TRUE(collector.m_collected.empty());
    }
    // A message that is no segment passes and empties the collector.
    Q931::sSegmentCollector collector;
    // Two more segments are announced here. The plain message that arrives instead is handed on
    // unchanged, and the unfinished collection is given up.
    Q931::ITU_Message first(segmentOf({0, 1}, true, 2, Q931::SETUP, {}));
    EXPECT_FALSE(Q931::HandleSegments(first, collector));
    Q931::ITU_Message plain(Bytes{0x08, 0x02, 0x00, 0x01, 0x05});
    EXPECT_TRUE(Q931::HandleSegments(plain, collector));
    EXPECT_TRUE(collector.m_collected.empty());
}

// A later segment continues the collection if it has the same call reference and segmented type,
// no first flag, and a remaining count exactly one lower. Otherwise it is refused, and what was
// collected goes with it.
TEST(QsigSegments, OutOfOrderOrForeignSegmentsDropped)
{
    struct sCase
    {
        const char* name;
        Bytes second;
    };
    // The collection starts below with 2 remaining, so a fitting second segment would carry 1.
    // Rows that deviate in another field carry that 1, which leaves the deviation named in the row
    // as the reason for the refusal.
    const sCase cases[] = {
        {"another call reference", segmentOf({0x00, 0x02}, false, 1, Q931::SETUP, {})},
        {"another segmented type", segmentOf({0x00, 0x01}, false, 1, Q931::CONNECT, {})},
        {"a second first segment", segmentOf({0x00, 0x01}, true, 1, Q931::SETUP, {})},
        {"a remaining count that skips", segmentOf({0x00, 0x01}, false, 0, Q931::SETUP, {})},
        {"a remaining count that grows", segmentOf({0x00, 0x01}, false, 3, Q931::SETUP, {})},
        {"the dummy call reference", segmentOf({}, false, 1, Q931::SETUP, {})},
        {"a call reference of five octets", segmentOf({0x00, 0x00, 0x00, 0x00, 0x01}, false, 1, Q931::SETUP, {})},
    };
    for (const sCase& c : cases)
    {
        Q931::sSegmentCollector collector;
        Q931::ITU_Message first(segmentOf({0x00, 0x01}, true, 2, Q931::SETUP, {0x70, 0x01, 0x81}));
        ASSERT_FALSE(Q931::HandleSegments(first, collector));
        Q931::ITU_Message second(c.second);
        EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(second, collector); }), "SEGMENTATION FAULT-Initial")
            << c.name;
        // Dropping the collection matters as much as the refusal: kept fragments could otherwise
        // be joined to segments of a later message.
        EXPECT_TRUE(collector.m_collected.empty()) << c.name;
    }
    Q931::sSegmentCollector collector;
    // With nothing collected, a segment without the first flag has nothing to continue, and the
    // same text is thrown.
    Q931::ITU_Message notFirst(segmentOf({0x00, 0x01}, false, 1, Q931::SETUP, {}));
    EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(notFirst, collector); }), "SEGMENTATION FAULT-Initial");
    // The element announces one content octet, so the segmented type is absent. This is reported
    // as short data and not as a sequence error.
    Q931::ITU_Message shortElement(Bytes{0x08, 0x02, 0x00, 0x01, 0x60, 0x00, 0x01, 0x81});
    EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(shortElement, collector); }), "Insufficient Data");
}

// A first segment is judged by its Segmented message element, then by its
// first-segment indicator, and only then by its call reference.
TEST(QsigSegments, AFirstSegmentIsJudgedByItsElementBeforeItsCallReference)
{
    struct sCase
    {
        const char* name;
        Bytes segment;
        const char* text;
    };
    // The first row has both a dummy call reference and an element of one octet, and the text
    // shows that the element was looked at first. The second combines the dummy reference with a
    // missing first flag, and the flag decides. In the last two the element and flag are in order,
    // so the call reference of zero or five octets is what gets refused.
    const sCase cases[] = {
        {"dummy call reference, short element", Bytes{0x08, 0x00, 0x60, 0x00, 0x01, 0x81}, "Insufficient Data"},
        {"dummy call reference, not first", segmentOf({}, false, 1, Q931::SETUP, {}), "SEGMENTATION FAULT-Initial"},
        {"dummy call reference", segmentOf({}, true, 1, Q931::SETUP, {}), "Data is invalid for Protocol"},
        {"five-octet call reference", segmentOf({0, 0, 0, 0, 1}, true, 1, Q931::SETUP, {}), "Insufficient Data"},
    };
    for (const sCase& c : cases)
    {
        Q931::sSegmentCollector collector;
        Q931::ITU_Message segment(c.segment);
        EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(segment, collector); }), c.text) << c.name;
        // A refused first segment must leave nothing behind, or the next segment would be compared
        // with it.
        EXPECT_TRUE(collector.m_collected.empty()) << c.name;
    }
}

// A later segment is first compared by its header: one of another call
// whose Segmented message element is also broken is refused as a foreign
// segment, and one of this call with a broken element as short of data.
TEST(QsigSegments, ALaterSegmentIsComparedByItsHeaderBeforeItsElement)
{
    struct sCase
    {
        const char* name;
        Bytes second;
        const char* text;
    };
    // Read in the other order, the first two rows would end in "Insufficient Data", because their
    // elements are broken as well. The third row keeps the call reference 00 01, so the comparison
    // passes and the broken element is reached.
    const sCase cases[] = {
        {"another call reference, single-octet element", Bytes{0x08, 0x02, 0x00, 0x02, 0x60, 0x96}, "SEGMENTATION FAULT-Initial"},
        {"another call reference, short element", Bytes{0x08, 0x02, 0x00, 0x02, 0x60, 0x00, 0x01, 0x01},
         "SEGMENTATION FAULT-Initial"},
        {"this call, short element", Bytes{0x08, 0x02, 0x00, 0x01, 0x60, 0x00, 0x01, 0x01}, "Insufficient Data"},
    };
    for (const sCase& c : cases)
    {
        Q931::sSegmentCollector collector;
        Q931::ITU_Message first(segmentOf({0x00, 0x01}, true, 2, Q931::SETUP, {0x70, 0x01, 0x81}));
        ASSERT_FALSE(Q931::HandleSegments(first, collector));
        Q931::ITU_Message second(c.second);
        EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(second, collector); }), c.text) << c.name;
    }
}

// An element's octets are reached as far as its length says, whatever
// more octets it holds: an element made for 300 content octets says 44 (the
// low octet), so it ends after octet 45.
TEST(QsigElements, OctetsAreReachedAsFarAsTheElementsLengthSays)
{
    Q931::ITU_IE ie(0x70, 300);
    // 300 is 12C hex, whose low octet is 2C = 44; with the identifier and length octets that makes
    // 46. The limits tested below rest on this number, hence the assertion.
    ASSERT_EQ(ie.Size(), 46u);
    EXPECT_EQ(thrownBy([&] { (void)ie.Octet(45); }), "");
    EXPECT_EQ(thrownBy([&] { (void)ie.Octet(46); }), "Insufficient Data");
    // as_const selects the const overload, which has to keep the same bound as the one for
    // writing.
    EXPECT_EQ(thrownBy([&] { (void)std::as_const(ie).Octet(46); }), "Insufficient Data");
    // Ptr accepts one position more than Octet: 46 is the end position, valid as a limit but not
    // to be read through. 47 lies beyond it.
    EXPECT_EQ(thrownBy([&] { (void)ie.Ptr(46); }), "");
    EXPECT_EQ(thrownBy([&] { (void)ie.Ptr(47); }), "Insufficient Data");
    // Six octets from 40 are octets 40 to 45 and end exactly with the element; a seventh would be
    // octet 46.
    EXPECT_EQ(thrownBy([&] { (void)ie.GetData(40, 6); }), "");
    EXPECT_EQ(thrownBy([&] { (void)ie.GetData(40, 7); }), "Insufficient Data");
}

// A reassembled message that does not parse leaves the last segment as it
// was and drops what was collected, so that the next segmented message of
// the call starts afresh.
TEST(QsigSegments, AReassembledMessageThatDoesNotParseIsDropped)
{
    // The fragment 70 05 81 announces five content octets, and the second segment adds a single
    // one. The first segment is still accepted, since fragments are not parsed until they are
    // joined.
    Q931::sSegmentCollector collector;
    Q931::ITU_Message first(segmentOf({0x00, 0x01}, true, 1, Q931::SETUP, {0x70, 0x05, 0x81}));
    ASSERT_FALSE(Q931::HandleSegments(first, collector));
    const Bytes lastOctets = segmentOf({0x00, 0x01}, false, 0, Q931::SETUP, {0x31});
    Q931::ITU_Message last(lastOctets);
    EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(last, collector); }), "Insufficient Data");
    // The joined octets have to be parsed before the caller's message is replaced. Replacing first
    // would leave the caller with a message that is neither the segment nor a whole one.
    EXPECT_EQ(last.octets(), lastOctets);
    EXPECT_TRUE(collector.m_collected.empty());
    // A segment that is first and has 0 remaining is complete by itself, so one call returns true.
    // Using the same collector shows that nothing of the failed attempt is left in it.
    Q931::ITU_Message again(segmentOf({0x00, 0x01}, true, 0, Q931::SETUP, {0x70, 0x01, 0x81}));
    ASSERT_TRUE(Q931::HandleSegments(again, collector));
    EXPECT_EQ(again.octets(), (Bytes{0x08, 0x02, 0x00, 0x01, Q931::SETUP, 0x70, 0x01, 0x81}));
}

TEST(QsigSegments, CountAndSizeBounded)
{
    Q931::sSegmentCollector collector;
    // More segments than the collector takes. The test pins that such a series is refused before
    // it completes, and not at which segment.
    const int remaining = 12;
    Q931::ITU_Message first(segmentOf({0x00, 0x01}, true, remaining, Q931::SETUP, {}));
    ASSERT_FALSE(Q931::HandleSegments(first, collector));
    std::string text;
    // The counts go down by one without a gap, so the sequence rule is met and cannot be the cause
    // of the refusal. Each fragment adds one octet, which keeps the total tiny. If no segment is
    // refused, text stays empty and the comparison below fails.
    for (int r = remaining - 1; r >= 0 && text.empty(); --r)
    {
        Q931::ITU_Message next(segmentOf({0x00, 0x01}, false, r, Q931::SETUP, {0x96}));
        text = thrownBy([&] { Q931::HandleSegments(next, collector); });
    }
    EXPECT_EQ(text, "SEGMENTATION FAULT-Initial");
    EXPECT_TRUE(collector.m_collected.empty());
    // Fragments beyond the reassembled size.
    Q931::ITU_Message big(segmentOf({0x00, 0x01}, true, 1, Q931::SETUP, Bytes(4200, 0x96)));
    EXPECT_EQ(thrownBy([&] { Q931::HandleSegments(big, collector); }), "SEGMENTATION FAULT-Initial");
}
TEST(QsigRoseBuild, ComponentsOfEveryKind)
{
    // The octets are copied into the row, so the component built in the initialiser may go away
    // before the comparison.
    struct sCase
    {
        const char* name;
        Bytes octets;
        Bytes expected;
    };
    // An invoke writes its id as a 16-bit value, so 65535 shrinks to FF, while a result writes the
    // positive number 00 FF FF. The linked id stands between id and operation under tag 80. A
    // result with an operation wraps operation and result in one sequence, 30 05. Error 1010 is 03
    // F2. In a reject, the kind of problem is the tag number: 81 for an invoke problem.
    const sCase cases[] = {
        {"invoke", Q932::RoseInvoke(5, ASN1::Integer(2), ASN1::Null()).octets(),
         {0xA1, 0x08, 0x02, 0x01, 0x05, 0x02, 0x01, 0x02, 0x05, 0x00}},
        {"invoke linked to 7", Q932::RoseInvoke(5, 7, ASN1::Integer(2), ASN1::Null()).octets(),
         {0xA1, 0x0B, 0x02, 0x01, 0x05, 0x80, 0x01, 0x07, 0x02, 0x01, 0x02, 0x05, 0x00}},
        {"invoke 65535", Q932::RoseInvoke(65535, ASN1::Integer(2), ASN1::Null()).octets(),
         {0xA1, 0x08, 0x02, 0x01, 0xFF, 0x02, 0x01, 0x02, 0x05, 0x00}},
        {"result 9", Q932::RoseRetResult(9).octets(), {0xA2, 0x03, 0x02, 0x01, 0x09}},
        {"result 65535", Q932::RoseRetResult(65535).octets(), {0xA2, 0x05, 0x02, 0x03, 0x00, 0xFF, 0xFF}},
        {"result with its operation", Q932::RoseRetResult(9, ASN1::Integer(30), ASN1::Null()).octets(),
         {0xA2, 0x0A, 0x02, 0x01, 0x09, 0x30, 0x05, 0x02, 0x01, 0x1E, 0x05, 0x00}},
        {"error", Q932::RoseRetError(9, ASN1::Integer(1010)).octets(), {0xA3, 0x07, 0x02, 0x01, 0x09, 0x02, 0x02, 0x03, 0xF2}},
        {"reject", Q932::RoseReject(3, Q932::RoseReject::INVOKE_PROBLEM, 2).octets(),
         {0xA4, 0x06, 0x02, 0x01, 0x03, 0x81, 0x01, 0x02}},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.octets, c.expected) << c.name;
    const Q932::RoseInvoke linked(5, 7, ASN1::Integer(2), ASN1::Null());
    linked.parse();
    EXPECT_EQ(linked.linkedID(), 7);
    EXPECT_EQ(linked.operation().octets(), (Bytes{0x02, 0x01, 0x02}));
    // The id octet FF reads back as 65535 because the sign is carried into 16 bits, FFFF. Short
    // and long forms of the id therefore match the same number.
    EXPECT_EQ(Q932::RoseInvoke(65535, ASN1::Integer(2), ASN1::Null()).id(), 65535);
    const Q932::RoseRetResult rr(9, ASN1::Integer(30), ASN1::Null());
    EXPECT_EQ(rr.operationValue().intValue(), 30);
    EXPECT_EQ(rr.operationResult().octets(), (Bytes{0x05, 0x00}));
    const Q932::RoseReject nullId(ASN1::BEREncoded(Bytes{0xA4, 0x05, 0x05, 0x00, 0x80, 0x01, 0x00}));
    // parse accepts NULL in place of the id in a reject, and id() then gives 0. A caller cannot
    // tell this apart from a real id 0 by the number alone.
    nullId.parse();
    EXPECT_EQ(nullId.id(), 0);
    EXPECT_EQ(nullId.problem_choice(), 0u);
    EXPECT_EQ(nullId.problem(), 0);
    // A default-constructed element has no octets, not even a tag, so the constructor refuses it
    // as operation instead of building an invoke with a gap.
    EXPECT_EQ(thrownBy([] { Q932::RoseInvoke(1, ASN1::BEREncoded(), ASN1::Null()); }),
              "ASN.1-Invalid Data Request, Insufficient Data");
    // An invoke always carries its argument: an empty one builds nothing,
    // with or without a linked id.
    EXPECT_EQ(thrownBy([] { Q932::RoseInvoke(1, ASN1::Integer(2), ASN1::BEREncoded()); }),
              "ASN.1-Invalid Data Request, Insufficient Data");
    EXPECT_EQ(thrownBy([] { Q932::RoseInvoke(1, 3, ASN1::Integer(2), ASN1::BEREncoded()); }),
              "ASN.1-Invalid Data Request, Insufficient Data");
}

// A component of the kind over received octets, not checked.
template <class tKind>
std::unique_ptr<Q932::RoseAPDU> received(const Bytes& octets)
{
    // Returning the base type lets one table hold several kinds, while id() still refuses with the
    // text of the actual kind. parse() is not called, so the rows exercise the reading of the id
    // alone.
    return std::make_unique<tKind>(ASN1::BEREncoded(octets));
}

// Invoke ids read back: only a reject may carry NULL in place of its id, and
// an id without contents octets is short of data.
TEST(QsigRoseRead, InvokeIdForms)
{
    struct sCase
    {
        const char* name;
        std::unique_ptr<Q932::RoseAPDU> component;
        const char* text;  // "" when the id reads back
        uint16_t id;
    };
    // The id comes from the last two content octets, with a shorter one extended by its sign: one
    // octet FF gives FFFF, and ten octets ending in FF FE give FFFE. Nine or ten octets exceed a
    // 64-bit integer, so the id cannot be read by way of a whole number. The empty INTEGER is
    // refused here, although intValue reads one as 0.
    sCase cases[] = {
        {"reject with NULL", received<Q932::RoseReject>({0xA4, 0x05, 0x05, 0x00, 0x80, 0x01, 0x00}), "",
         0},
        {"invoke with NULL", received<Q932::RoseInvoke>({0xA1, 0x05, 0x05, 0x00, 0x02, 0x01, 0x02}),
         "ROSE.inv-Invalid invokeID", 0},
        {"result with NULL", received<Q932::RoseRetResult>({0xA2, 0x02, 0x05, 0x00}),
         "ROSE.rr-Invalid invokeID", 0},
        {"empty INTEGER", received<Q932::RoseRetResult>({0xA2, 0x02, 0x02, 0x00}),
         "ASN.1-Invalid Data Request, Insufficient Data", 0},
        {"id 65535 in two octets", received<Q932::RoseRetResult>({0xA2, 0x05, 0x02, 0x03, 0x00, 0xFF, 0xFF}),
         "", 65535},
        // However many octets the INTEGER takes, its last two are the id.
        {"id 7 in nine octets",
         received<Q932::RoseRetResult>({0xA2, 0x0B, 0x02, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}),
         "", 7},
        {"id -2 in ten octets",
         received<Q932::RoseReject>(
             {0xA4, 0x0F, 0x02, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x01, 0x00}),
         "", 0xFFFE},
        {"id -1 in one octet", received<Q932::RoseRetResult>({0xA2, 0x03, 0x02, 0x01, 0xFF}), "", 0xFFFF},
    };
    for (const sCase& c : cases)
    {
        // Preset to 0, the value expected in refused rows, so the comparison also holds when id()
        // throws before the assignment.
        uint16_t id = 0;
        EXPECT_EQ(thrownBy([&] { id = c.component->id(); }), c.text) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    // An empty problem code is refused like an empty id and does not pass for problem 0.
    const Q932::RoseReject emptyProblem(ASN1::BEREncoded(Bytes{0xA4, 0x05, 0x02, 0x01, 0x03, 0x81, 0x00}));
    EXPECT_EQ(thrownBy([&] { emptyProblem.problem(); }), "ASN.1-Invalid Data Request, Insufficient Data");
    // The linked id and the problem code are read the same way.
    const Q932::RoseInvoke longLinked(ASN1::BEREncoded(Bytes{0xA1, 0x10, 0x02, 0x01, 0x05, 0x80, 0x09, 0x00, 0x00, 0x00,
                                                             0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x02, 0x01, 0x02}));
    uint16_t linked = 0;
    EXPECT_EQ(thrownBy([&] { linked = longLinked.linkedID(); }), "");
    // The nine content octets of the linked id end in 01 02, and these two make up the value.
    EXPECT_EQ(linked, 0x0102);
    const Q932::RoseReject longProblem(ASN1::BEREncoded(
        Bytes{0xA4, 0x0E, 0x02, 0x01, 0x03, 0x81, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}));
    uint16_t code = 0;
    EXPECT_EQ(thrownBy([&] { code = longProblem.problem(); }), "");
    EXPECT_EQ(code, 2);
}
// The tag of a party number says which kind it is and with that its inner form: public and private
// numbers hold a type and digits as two elements, an unknown one has the digits as its own
// contents.
TEST(QsigParty, NumbersOfEveryChoice)
{
    const Q932::PartyNumber pub(Q932::PARTY_PUBLIC, 1, "4989");
    // A1 holds 0A 01 01, the type of number, then 12 04 with the four digits: 3 + 6 = 9 content
    // octets.
    EXPECT_EQ(pub.octets(), (Bytes{0xA1, 0x09, 0x0A, 0x01, 0x01, 0x12, 0x04, 0x34, 0x39, 0x38, 0x39}));
    EXPECT_EQ(pub.typeOfNumber(), 1);
    EXPECT_EQ(pub.digits(), "4989");
    const Q932::PartyNumber unknown(Q932::PARTY_UNKNOWN, 0, "123");
    // The type 0 handed to the constructor does not appear in the octets. That is why typeOfNumber
    // below throws for this kind instead of answering 0.
    EXPECT_EQ(unknown.octets(), (Bytes{0x80, 0x03, 0x31, 0x32, 0x33}));
    EXPECT_EQ(unknown.digits(), "123");
    EXPECT_EQ(thrownBy([&] { unknown.typeOfNumber(); }), "PartyNumber-Invalid field content");
    struct sCase
    {
        const char* name;
        Bytes octets;
        const char* text;
    };
    // The constructor checks the form, not just the tag. The type must be an ENUMERATED (0A), so
    // an INTEGER (02) with the same value is refused, and a public number without its digits fails
    // when the second element is fetched.
    const sCase cases[] = {
        {"private", {0xA5, 0x07, 0x0A, 0x01, 0x06, 0x12, 0x02, 0x31, 0x32}, ""},
        {"NSAP", {0x82, 0x01, 0x31}, ""},
        {"data", {0x83, 0x01, 0x31}, "PartyNumber-Invalid field content"},
        {"public without ENUMERATED", {0xA1, 0x06, 0x02, 0x01, 0x01, 0x12, 0x01, 0x31}, "PartyNumber-Invalid field content"},
        {"universal class", {0x12, 0x01, 0x31}, "PartyNumber-Invalid field content"},
        {"public with one element", {0xA1, 0x03, 0x0A, 0x01, 0x01}, "ASN1::BEREncoded: Request for absent subfield"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(thrownBy([&] { Q932::PartyNumber n{ASN1::BEREncoded(c.octets)}; }), c.text) << c.name;
}

// The presentation decides whether a number belongs in the element. The constructors and the
// readers both hold to that, so a number cannot be missing where it is needed or present where it
// is withheld.
TEST(QsigParty, PresentedNumbersAndTheExtension)
{
    const Q932::PartyNumber five(Q932::PARTY_UNKNOWN, 0, "5");
    EXPECT_EQ(Q932::PresentationNumberUnscreened(Q932::PRESENTATION_RESTRICTED).octets(), (Bytes{0x81, 0x00}));
    // An allowed presentation without a number is refused, and so is a number handed in with "not
    // available" below.
    EXPECT_EQ(thrownBy([] { Q932::PresentationNumberUnscreened p(Q932::PRESENTATION_ALLOWED); }),
              "PresentationNumberUnscreened-Invalid field content");
    EXPECT_EQ(thrownBy([&] { Q932::PresentationNumberUnscreened p(Q932::NUMBER_NOT_AVAILABLE, five); }),
              "PresentationNumberUnscreened-Invalid field content");
    // The number is wrapped whole: A0 03 surrounds 80 01 35. Its own tag has to survive, because
    // it tells which kind of number it is.
    EXPECT_EQ(Q932::PresentationNumberUnscreened(Q932::PRESENTATION_ALLOWED, five).octets(),
              (Bytes{0xA0, 0x03, 0x80, 0x01, 0x35}));
    const Q932::PresentationNumberScreened screened(Q932::PRESENTATION_ALLOWED, five, Q932::NETWORK_PROVIDED);
    // The screened form adds the ENUMERATED 0A 01 03 behind the number, and the outer length grows
    // from 3 to 6.
    EXPECT_EQ(screened.octets(), (Bytes{0xA0, 0x06, 0x80, 0x01, 0x35, 0x0A, 0x01, 0x03}));
    EXPECT_EQ(screened.screening(), 3);
    EXPECT_EQ(screened.number().digits(), "5");
    const Q932::PresentationNumberScreened restricted{ASN1::BEREncoded(Bytes{0x81, 0x00})};
    EXPECT_EQ(restricted.screening(), 0);
    EXPECT_EQ(thrownBy([&] { restricted.number(); }), "ASN1::BERField: Request for subfield of primitive");
    // Presentations that need a number read it from inside the element: a
    // primitive one holds none.
    EXPECT_EQ(thrownBy([] { Q932::PresentationNumberUnscreened u{ASN1::BEREncoded(Bytes{0x80, 0x01, 0x35})}; }),
              "ASN1::BERField: Request for subfield of primitive");
    EXPECT_EQ(thrownBy([] { Q932::PresentationNumberScreened s{ASN1::BEREncoded(Bytes{0x83, 0x01, 0x35})}; }),
              "ASN1::BERField: Request for subfield of primitive");
    // The screening indicator is checked by its tag: 02 01 03 has the right value but is an
    // INTEGER.
    EXPECT_EQ(thrownBy([] { Q932::PresentationNumberScreened s{ASN1::BEREncoded(
                                Bytes{0xA0, 0x06, 0x80, 0x01, 0x35, 0x02, 0x01, 0x03})}; }),
              "PresentationNumberScreened-Invalid field content");
    EXPECT_EQ(thrownBy([&] {
                  // An empty sequence, 30 00, is not a subaddress. The OCTET STRING used below is
                  // accepted.
                  Q932::PresentationAddressScreened a(Q932::PRESENTATION_ALLOWED, five, Q932::NETWORK_PROVIDED,
                                                      ASN1::BEREncoded::make(0x30, Bytes{}));
              }),
              "PresentationAddressScreened-Invalid Subaddress content");
    const Q932::PresentationAddressScreened address(Q932::PRESENTATION_ALLOWED, five, Q932::NETWORK_PROVIDED,
                                                    ASN1::OctetString("7"));
    EXPECT_TRUE(address.hasSubAddress());
    // The extension of end PINX to end PINX.
    const Q932::NFE nfe(false, false, nullptr, nullptr);
    EXPECT_EQ(nfe.octets(), (Bytes{0xAA, 0x06, 0x80, 0x01, 0x00, 0x82, 0x01, 0x00}));
    const Q932::NFE read{ASN1::BEREncoded(nfe.octets())};
    // The destination entity directly follows the source entity when there is no source address,
    // so its index is 1.
    EXPECT_EQ(read.destinationIndex(), 1);
    EXPECT_EQ(read.sourceEntity(), 0);
    EXPECT_EQ(read.destinationEntity(), 0);
    EXPECT_EQ(thrownBy([&] { read.sourceEntityAddress(); }), "NFE-Request for omitted field");
    EXPECT_EQ(thrownBy([&] { read.destinationEntityAddress(); }), "NFE-Request for omitted field");
    // The first element must have the tag 80 of the source entity, and 81 in its place is refused.
    // In the next check 80 is there, but the contents end before a destination entity.
    EXPECT_EQ(thrownBy([] { Q932::NFE n{ASN1::BEREncoded(Bytes{0xAA, 0x03, 0x81, 0x01, 0x00})}; }),
              "ASN.1-Invalid Data Content, Cannot Decode");
    EXPECT_EQ(thrownBy([] { Q932::NFE n{ASN1::BEREncoded(Bytes{0xAA, 0x03, 0x80, 0x01, 0x00})}; }),
              "ASN1::BEREncoded: Request for absent subfield");
    // The number 80 01 35 is primitive, and an entity address is appended under a constructed
    // identifier, so Append refuses the change of form. The public number below is constructed and
    // passes.
    EXPECT_EQ(thrownBy([&] { Q932::NFE n(false, false, &five, nullptr); }), "ASN.1--Invalid Type Change during Append");
    const Q932::PartyNumber pub(Q932::PARTY_PUBLIC, 1, "4989");
    const Q932::NFE withSource(true, false, &pub, nullptr);
    // The source address takes index 1 and moves the destination entity to 2. Readers have to go
    // by destinationIndex() instead of a fixed position.
    EXPECT_EQ(withSource.destinationIndex(), 2);
    EXPECT_EQ(Q932::NFE(ASN1::BEREncoded(withSource.octets())).sourceEntityAddress().identifier(), 0xA1);
}
// The extension is a constructed element however it is made: from octets
// it keeps only its own element (a copy into a Facility element carries
// nothing after it), and one that holds no element at all is short of data.
TEST(QsigParty, ExtensionFromOctets)
{
    // Checked at compile time, so that an extension can be handed to code that takes a constructed
    // element.
    static_assert(std::is_base_of_v<ASN1::Constructed, Q932::NFE>);
    const Bytes endPinx{0xAA, 0x06, 0x80, 0x01, 0x00, 0x82, 0x01, 0x00};
    Bytes trailing = endPinx;
    // An element that may follow the extension in received data. The extension's own length, 06,
    // has to end the copy, not the size of the buffer.
    trailing.insert(trailing.end(), {0x8B, 0x01, 0x00});
    const Q932::NFE fromPointer(trailing.data(), trailing.size());
    const Q932::NFE fromVector(trailing);
    for (const Q932::NFE* n : {&fromPointer, &fromVector})
    {
        EXPECT_EQ(n->octets(), endPinx);
        EXPECT_EQ(n->destinationIndex(), 1);
        EXPECT_EQ(n->destinationEntity(), 0);
    }
    struct sCase
    {
        const char* name;
        Bytes octets;
        const char* refusal;
    };
    // An extension that is well formed but empty gets the same text as one cut short, in the
    // definite and in the indefinite form. The wrong form is told apart by its own text, as is a
    // first element that is not the source entity.
    const sCase refused[] = {
        {"no element", {0xAA, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {"no element, indefinite", {0xAA, 0x80, 0x00, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {"cut short", {0xAA, 0x06, 0x80, 0x01, 0x00, 0x82}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {"primitive", {0x8A, 0x01, 0x00}, "ASN1-Invalid constructed field"},
        {"source entity missing", {0xAA, 0x03, 0x82, 0x01, 0x00}, "ASN.1-Invalid Data Content, Cannot Decode"},
    };
    for (const sCase& c : refused)
    {
        SCOPED_TRACE(c.name);
        // Pointer and vector constructors must refuse with the same text, as callers may use
        // either.
        EXPECT_EQ(thrownBy([&] { Q932::NFE n(c.octets.data(), c.octets.size()); }), c.refusal);
        EXPECT_EQ(thrownBy([&] { Q932::NFE n(c.octets); }), c.refusal);
    }
    EXPECT_EQ(thrownBy([] { Q932::NFE n{ASN1::BEREncoded(Bytes{0xAA, 0x00})}; }),
              "ASN.1-Invalid Data Request, Insufficient Data");
}
// The party-number elements made from a digit buffer are those made from
// the same digits as text; a null buffer holds no digits.
TEST(QsigElements, PartyNumberElementsFromADigitBuffer)
{
    const Bytes digits{'4', '7', '1', '1'};
    struct sCase
    {
        const char* name;
        Bytes made;
        Bytes expected;
    };
    // Octet 3 holds the plan in its low four bits and the type above them: plan 1 and type 4 give
    // 41, with bit 8 clear because an octet 3a follows. Presentation 1 and screening 3 give 80 +
    // 20 + 03 = A3. The calling row passes a length of 2 for a buffer of four digits, so just "47"
    // is taken.
    const sCase cases[] = {
        {"called", Q931::CalledNumberIE(digits.data(), 4, 1, 2).octets(),
         Q931::CalledNumberIE("4711", 1, 2).octets()},
        {"invoking", Q931::InvokingNumberIE(0x6C, digits.data(), 4, 1, 4, 1, 3).octets(),
         (Bytes{0x6C, 0x06, 0x41, 0xA3, 0x34, 0x37, 0x31, 0x31})},
        {"calling", Q931::CallingNumberIE(digits.data(), 2, 1, 4, 1, 3).octets(),
         Q931::CallingNumberIE("47", 1, 4, 1, 3).octets()},
        {"connected", Q931::ConnectedNumberIE(digits.data(), 4, 1, 4, 0, 1).octets(),
         Q931::ConnectedNumberIE("4711", 1, 4, 0, 1).octets()},
        {"redirecting", Q931::RedirectingNumberIE(digits.data(), 4, 1, 2, 0, 0, 15).octets(),
         Q931::RedirectingNumberIE("4711", 1, 2, 0, 0, 15).octets()},
        {"calling without digits", Q931::CallingNumberIE(nullptr, 0, 0, 0, 2, 3).octets(),
         (Bytes{0x6C, 0x02, 0x00, 0xC3})},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(c.made, c.expected) << c.name;
    }
    // A null buffer is accepted with a length of 0 alone; with three digits announced there is
    // nothing to copy.
    EXPECT_EQ(thrownBy([] { Q931::CalledNumberIE c(nullptr, 3, 1, 1); }), "Insufficient Data");
    // 254 digits and the two octets before them make 256, one more than the length octet can say.
    const Bytes tooMany(254, '1');
    EXPECT_EQ(thrownBy([&] { Q931::InvokingNumberIE c(0x6C, tooMany.data(), 254, 1, 1, 0, 0); }), "Insufficient Data");
}

TEST(QsigElements, NumberNotificationAndPrivateFacilityElements)
{
    EXPECT_EQ(Q931::CalledNumberIE("12345", 1, 2).octets(), (Bytes{0x70, 0x06, 0xA1, 0x31, 0x32, 0x33, 0x34, 0x35}));
    const Q931::CallingNumberIE calling("4711", 1, 4, 1, 3);
    EXPECT_EQ(calling.octets(), (Bytes{0x6C, 0x06, 0x41, 0xA3, 0x34, 0x37, 0x31, 0x31}));
    // Digits start after identifier, length and octets 3 and 3a. The redirecting number below has
    // one more octet, 3b, so its offset is 5.
    EXPECT_EQ(calling.digitsOffset(), 4u);
    EXPECT_EQ(calling.digits(), "4711");
    const Q931::RedirectingNumberIE redirecting("99", 1, 2, 0, 0, 15);
    EXPECT_EQ(redirecting.octets(), (Bytes{0x74, 0x05, 0x21, 0x00, 0x8F, 0x39, 0x39}));
    EXPECT_EQ(redirecting.digitsOffset(), 5u);
    const Q931::CallingNumberIE empty("", 0, 0, 2, 3);
    EXPECT_EQ(empty.octets(), (Bytes{0x6C, 0x02, 0x00, 0xC3}));
    // Without digits the offset equals the size: it is an end position and must not be read
    // through.
    EXPECT_EQ(empty.digitsOffset(), empty.Size());
    EXPECT_EQ(thrownBy([&] { Q931::CalledNumberIE c(calling); }), "Data is invalid for Protocol");
    // A called number has a single octet before its digits, so 255 digits already reach 256
    // content octets.
    EXPECT_EQ(thrownBy([] { Q931::CalledNumberIE c(std::string(255, '1'), 1, 1); }), "Insufficient Data");

    const Q932::NotificationIE plain(0x71);
    EXPECT_EQ(plain.octets(), (Bytes{0x27, 0x01, 0xF1}));
    EXPECT_EQ(thrownBy([&] { plain.NotificationData(); }), "Insufficient Data");
    const Q932::NotificationIE withData(0x71, ASN1::Integer(5));
    // The notification data follows the description octet directly, as a complete element with its
    // own tag and length.
    EXPECT_EQ(withData.octets(), (Bytes{0x27, 0x04, 0xF1, 0x02, 0x01, 0x05}));
    EXPECT_EQ(withData.NotificationData().octets(), (Bytes{0x02, 0x01, 0x05}));
    const Bytes twoOctets{0x27, 0x02, 0x01, 0xF1};
    // The clear bit 8 of 01 continues the description into F1: 1 * 128 + 71 hex = 128 + 113 = 241.
    EXPECT_EQ(Q932::NotificationIE(twoOctets.data(), twoOctets.size()).description(), 241u);
    const Bytes data{0x27, 0x03, 0xF1, 0x05, 0x00};
    EXPECT_EQ(Q932::NotificationIE(data.data(), data.size()).NotificationData().octets(), (Bytes{0x05, 0x00}));
    // The element announces three content octets, five in total, but the size given is 4. The size
    // passed in limits the reading.
    EXPECT_EQ(thrownBy([&] { Q932::NotificationIE n(data.data(), 4); }), "Insufficient Data");

    // The octets after the code are a group in which bit 8 marks the last one. With the flag false
    // that bit is rewritten throughout: 85 becomes 05 and 02 becomes 82.
    EXPECT_EQ(PNSF_IE(1, {0x85, 0x02}, false).octets(), (Bytes{0x01, 0x03, 0x81, 0x05, 0x82}));
    const PNSF_IE raw(1, {0x85, 0x02}, true);
    // With the flag true the first octet keeps bit 8 as given, and the last one still has it set.
    EXPECT_EQ(raw.octets(), (Bytes{0x01, 0x03, 0x81, 0x85, 0x82}));
    const PNSF_IE cooked(1, {0x85, 0x02}, false);
    EXPECT_TRUE(cooked.hasOctet4(0));
    EXPECT_TRUE(cooked.hasOctet4(1));
    EXPECT_FALSE(cooked.hasOctet4(2));
    // Stored as 82 and returned as 02: the marker bit is taken off before the value is handed out.
    EXPECT_EQ(cooked.octet4(1), 0x02);
    EXPECT_EQ(thrownBy([&] { cooked.octet4(2); }), "Insufficient Data");
    // The first octet after the code, 81, has bit 8 set and ends the group. The octets 01 80
    // behind it belong to something else, so index 1 is absent although the element goes on.
    EXPECT_FALSE(PNSF_IE(Q931::ITU_IE::MakeIE(Bytes{0x01, 0x04, 0xD1, 0x81, 0x01, 0x80}.data(), 6)).hasOctet4(1));
    EXPECT_EQ(PNSF_IE::make_explicit_facility_rejection().octets(), (Bytes{0x01, 0x01, 0xFF}));
    EXPECT_EQ(PNSF_IE::make_explicit_facility_rejection().privateFacilityCode(), 127);
    // The last octet is 80 for true and 81 for false, so its low bit is the reverse of the
    // argument.
    EXPECT_EQ(PNSF_IE::make_pnsf_speaker_phone_control(true).octets(), (Bytes{0x01, 0x04, 0xD1, 0x00, 0x01, 0x80}));
    EXPECT_EQ(PNSF_IE::make_pnsf_speaker_phone_control(false).octets(), (Bytes{0x01, 0x04, 0xD1, 0x00, 0x01, 0x81}));
    // An element without contents has no octet for the facility code, and the constructor refuses
    // it so that later readers can rely on that octet.
    EXPECT_EQ(thrownBy([] { PNSF_IE p(Q931::ITU_IE::MakeIE(Bytes{0x01, 0x00}.data(), 2)); }),
              "Data is invalid for Protocol");
}
}  // namespace
