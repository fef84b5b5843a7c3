// The QSIG codec: BER elements, Q.931 messages, ROSE components and the
// Facility element, built and read back, and malformed input refused with
// the texts callers trace.
#include "Asn1Ber.h"
#include "Q931Message.h"
#include "Q932Facility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// The text of the logic_error fn throws; "" when it does not throw.
template <class tFn>
std::string thrownText(tFn fn)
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

TEST(QsigBer, LengthsShortLongAndIndefinite)
{
    // Short form.
    const ASN1::BEREncoded shortForm(Bytes{0x02, 0x01, 0x05, 0xEE});
    EXPECT_EQ(shortForm.Size(), 3u);
    EXPECT_EQ(shortForm.intValue(), 5);
    // Long form with a 200-octet contents.
    const ASN1::BEREncoded built = ASN1::BEREncoded::make(0x04, Bytes(200, 0x31));
    EXPECT_EQ(Bytes(built.octets().begin(), built.octets().begin() + 4), (Bytes{0x04, 0x82, 0x00, 0xC8}));
    // The one-octet long form reads the same length.
    Bytes oneOctet{0x04, 0x81, 0xC8};
    oneOctet.insert(oneOctet.end(), 200, 0x31);
    EXPECT_EQ(ASN1::BEREncoded(oneOctet).Length(), 200u);
    const ASN1::BEREncoded reread(built.octets());
    EXPECT_EQ(reread.Length(), 200u);
    EXPECT_EQ(reread, built);
    // Indefinite form: contents up to the end-of-contents octets.
    const ASN1::BEREncoded indefinite(Bytes{0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00});
    EXPECT_EQ(indefinite.Length(), 3u);
    EXPECT_EQ(indefinite.Size(), 7u);
    EXPECT_EQ(indefinite.Subfield(0).intValue(), 5);
    EXPECT_EQ(thrownText([&] { indefinite.Subfield(1); }), "ASN1::BEREncoded: Request for absent subfield");
}

TEST(QsigBer, IntegersRoundTrip)
{
    for (int64_t v : {0LL, 1LL, 127LL, 128LL, 255LL, 256LL, 4097LL, 65535LL, -1LL, -128LL, -129LL, 999999LL})
    {
        const ASN1::BEREncoded e = ASN1::Integer(v);
        EXPECT_EQ(ASN1::BEREncoded(e.octets()).intValue(), v) << v;
    }
    EXPECT_EQ(ASN1::Integer(128).octets(), (Bytes{0x02, 0x02, 0x00, 0x80}));
    EXPECT_EQ(ASN1::Integer(-129).octets(), (Bytes{0x02, 0x02, 0xFF, 0x7F}));
    // An integer without contents octets reads as 0, also as a view.
    const ASN1::BEREncoded empty(Bytes{0x02, 0x00});
    EXPECT_EQ(empty.intValue(), 0);
    const ASN1::BEREncoded seq(Bytes{0x30, 0x02, 0x80, 0x00});
    EXPECT_EQ(seq.view().Subfield(0).intValue(), 0);
}

TEST(QsigBer, MalformedElementsRefused)
{
    struct sCase
    {
        Bytes octets;
        const char* text;
    };
    const sCase cases[] = {
        {{}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x04}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x04, 0x05, 0x01, 0x02, 0x03}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x04, 0x82, 0x01}, "Invalid BER Encoding (length)"},
        // Five length octets announcing more than 32 bits of contents.
        {{0x04, 0x85, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
        // No room for a contents octet after a non-zero length.
        {{0x04, 0x05}, "Invalid BER Encoding (length)"},
        {{0x30, 0x80}, "Invalid BER Encoding (length)"},
        // A long length whose first octet has bit 8 set reads as negative.
        {{0x04, 0x82, 0x80, 0x01, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x1F, 0x81, 0x82}, "ASN.1-Invalid Data Request, Insufficient Data"},
        // Indefinite contents without their end-of-contents octets.
        {{0x30, 0x80, 0x02, 0x01, 0x05}, "ASN.1-Invalid Data Content, Cannot Decode"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(thrownText([&] { ASN1::BEREncoded e(c.octets.data(), c.octets.size()); }), c.text)
            << ::testing::PrintToString(c.octets);
    // Indefinite nesting deeper than the walk takes.
    Bytes deep;
    for (int i = 0; i <= ASN1::MAX_INDEFINITE_DEPTH + 1; ++i)
        deep.insert(deep.end(), {0x30, 0x80});
    deep.insert(deep.end(), deep.size(), 0x00);
    EXPECT_EQ(thrownText([&] { ASN1::BEREncoded e(deep); }), "ASN.1-Invalid Data Content, Cannot Decode");
    // Subfields of a primitive, views of the wrong form.
    const ASN1::BEREncoded prim(Bytes{0x02, 0x01, 0x05});
    EXPECT_EQ(thrownText([&] { prim.Subfield(0); }), "ASN1::BERField: Request for subfield of primitive");
    EXPECT_EQ(thrownText([&] { ASN1::Constructed c(prim); }), "ASN1-Invalid constructed field");
    EXPECT_EQ(thrownText([&] { ASN1::Primitive p(ASN1::BEREncoded(Bytes{0x30, 0x00})); }),
              "ASN1-Invalid primitive field");
    // A contained element running past its container is refused, not read.
    const ASN1::BEREncoded outer(Bytes{0x30, 0x03, 0x02, 0x05, 0x01});
    EXPECT_EQ(thrownText([&] { outer.Subfield(0); }), "ASN.1-Invalid Data Request, Insufficient Data");
}

TEST(QsigBer, ViewsReadInPlace)
{
    const Bytes message{0xEE, 0x30, 0x80, 0x02, 0x01, 0x05, 0x81, 0x01, 0x07, 0x00, 0x00, 0xEE};
    const ASN1::BERView seq(message.data() + 1, message.size() - 1);
    EXPECT_EQ(seq.Size(), 10u);
    EXPECT_EQ(seq.Length(), 6u);
    ASSERT_EQ(seq.numSubfields(), 2u);
    const ASN1::BERView second = seq.Subfield(1);
    // The view looks at the message's own octets.
    EXPECT_EQ(second.data(), message.data() + 6);
    EXPECT_EQ(second.tagClass(), ASN1::CLASS_CONTEXT);
    EXPECT_EQ(second.intValue(), 7);
    EXPECT_FALSE(seq.hasSubfield(2));
    EXPECT_EQ(thrownText([&] { seq.Subfield(2); }), "ASN1::BEREncoded: Request for absent subfield");
    EXPECT_EQ(thrownText([&] { second.Subfield(0); }), "ASN1::BERField: Request for subfield of primitive");
    // An owned copy of a view equals the element read directly.
    EXPECT_EQ(ASN1::BEREncoded(second).octets(), (Bytes{0x81, 0x01, 0x07}));
    const Bytes cut{0x30, 0x05, 0x02, 0x01};
    EXPECT_EQ(thrownText([&] { ASN1::BERView v(cut.data(), cut.size()); }),
              "ASN.1-Invalid Data Request, Insufficient Data");
}

TEST(QsigBer, ExtendAndTransform)
{
    // Extend: the contents grow, the length form follows, new octets zero.
    struct sExtend
    {
        Bytes before;
        std::size_t by;
        Bytes after;
    };
    const sExtend grows[] = {
        {{0x04, 0x01, 0x31}, 2, {0x04, 0x03, 0x31, 0x00, 0x00}},
        {{0xA1, 0x00}, 0, {0xA1, 0x00}},
        // An indefinite element becomes definite.
        {{0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}, 1, {0x30, 0x04, 0x02, 0x01, 0x05, 0x00}},
        // A long tag keeps its number.
        {{0x9F, 0x28, 0x01, 0x01}, 1, {0x9F, 0x28, 0x02, 0x01, 0x00}},
    };
    for (const sExtend& c : grows)
    {
        ASN1::BEREncoded e(c.before);
        e.Extend(c.by);
        EXPECT_EQ(e.octets(), c.after) << ::testing::PrintToString(c.before);
    }
    ASN1::BEREncoded big(ASN1::BEREncoded::make(0x04, Bytes(127, 0x31)));
    uint8_t* added = big.Extend(1);
    *added = 0x32;
    EXPECT_EQ(Bytes(big.octets().begin(), big.octets().begin() + 4), (Bytes{0x04, 0x82, 0x00, 0x80}));
    EXPECT_EQ(big.Length(), 128u);
    EXPECT_EQ(big.octets().back(), 0x32);

    // Transform: a new identifier around the same contents.
    struct sTransform
    {
        Bytes before;
        uint8_t id;
        uint32_t number;
        Bytes after;
    };
    const sTransform retags[] = {
        {{0x02, 0x01, 0x05}, 0x80, 0, {0x80, 0x01, 0x05}},
        {{0x02, 0x01, 0x05}, 0x9F, 40, {0x9F, 0x28, 0x01, 0x05}},
        {{0x9F, 0x28, 0x01, 0x05}, 0x82, 2, {0x82, 0x01, 0x05}},
        {{0x9F, 0x28, 0x01, 0x05}, 0x9F, 300, {0x9F, 0x82, 0x2C, 0x01, 0x05}},
        // Same identifier size: written in place, the indefinite form kept.
        {{0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}, 0xA3, 3, {0xA3, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}},
    };
    for (const sTransform& c : retags)
    {
        ASN1::BEREncoded e(c.before);
        e.Transform(c.id, c.number);
        EXPECT_EQ(e.octets(), c.after) << ::testing::PrintToString(c.before);
        EXPECT_EQ(e.tagNumber(), c.id == 0x9F ? c.number : static_cast<uint32_t>(c.id & 0x1F));
    }
    ASN1::BEREncoded none;
    EXPECT_EQ(thrownText([&] { none.Extend(1); }), "ASN.1-Invalid Data Request, Insufficient Data");
    EXPECT_EQ(thrownText([&] { none.Transform(0x80, 0); }), "ASN.1-Invalid Data Request, Insufficient Data");

    // Append builds on Extend: implicit tagging, and a form change refused
    // with the copy left under its own identifier.
    ASN1::Constructed c(ASN1::CLASS_CONTEXT, 1);
    c.Append(0x80, ASN1::Integer(5));
    EXPECT_EQ(c.octets(), (Bytes{0xA1, 0x03, 0x80, 0x01, 0x05}));
    ASN1::Constructed d(ASN1::CLASS_CONTEXT, 1);
    EXPECT_EQ(thrownText([&] { d.Append(0xA0, ASN1::Integer(5)); }), "ASN.1--Invalid Type Change during Append");
    EXPECT_EQ(d.octets(), (Bytes{0xA1, 0x03, 0x02, 0x01, 0x05}));
}

TEST(QsigQ931, HeaderAndElements)
{
    Q931::ITU_Message built(0x08, 0x8005, Q931::SETUP);
    EXPECT_EQ(built.octets(), (Bytes{0x08, 0x02, 0x80, 0x05, 0x05}));
    EXPECT_EQ(built.Type(), Q931::SETUP);
    EXPECT_EQ(built.CRV(), 0x8005u);
    const uint8_t digits[] = {0x81, '2', '0', '0', '1'};
    built.AddIE(Q931::IE_CALLED_NUMBER, sizeof digits, digits);
    built.AddIE(0xA1, 0, nullptr);  // single-octet element
    const Q931::ITU_Message reread(built.octets());
    ASSERT_EQ(reread.NumIEs(), 2);
    EXPECT_EQ(reread.IE(0).Id(), Q931::IE_CALLED_NUMBER);
    EXPECT_EQ(reread.IE(0).Length(), sizeof digits);
    EXPECT_EQ(reread.IE(0).Field(2, 3, 5), 0);
    EXPECT_EQ(reread.IE(0).Field(2, 1, 8), 1);
    EXPECT_TRUE(reread.IE(1).isSingleOctet());
    EXPECT_EQ(reread.IE(1).Size(), 1u);
    EXPECT_EQ(Q931::ITU_Message(Bytes{0x08, 0x01, 0x85, 0x05}).CRV(), 0x85u);
}

TEST(QsigQ931, MalformedMessagesRefused)
{
    struct sCase
    {
        Bytes octets;
        const char* text;
    };
    const sCase cases[] = {
        {{0x08, 0x02}, "Insufficient Data"},
        {{0x08, 0x12, 0x00}, "Data is invalid for Protocol"},
        {{0x08, 0x02, 0x00, 0x01}, "Insufficient Data"},
        // An element announcing more content octets than remain.
        {{0x08, 0x02, 0x00, 0x01, 0x05, 0x70, 0x04, 0x81, 0x32}, "Insufficient Data"},
        // A length octet missing at the end.
        {{0x08, 0x02, 0x00, 0x01, 0x05, 0x70}, "Insufficient Data"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(thrownText([&] { Q931::ITU_Message m(c.octets); }), c.text) << ::testing::PrintToString(c.octets);
    const Q931::ITU_Message noCrv(Bytes{0x08, 0x00, 0x05});
    EXPECT_EQ(thrownText([&] { noCrv.CRV(); }), "Data is invalid for Protocol");
    EXPECT_EQ(thrownText([&] { noCrv.IE(0); }), "Insufficient Data");
    const Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(Bytes{0x70, 0x01, 0x81}.data(), 3);
    EXPECT_EQ(thrownText([&] { ie.Octet(3); }), "Insufficient Data");
    EXPECT_EQ(thrownText([&] { ie.Field(2, 9, 1); }), "INVALID Bit Count in ITU_IE::FIELD");
    EXPECT_EQ(thrownText([&] { ie.GetData(2, 2); }), "Insufficient Data");
}

// Field reads width bits from the lowest bit (1-8); the bit range is
// checked before the octet index.
TEST(QsigQ931, FieldBitRanges)
{
    const Q931::ITU_IE ie = Q931::ITU_IE::MakeIE(Bytes{0x70, 0x01, 0xD5}.data(), 3);
    struct sCase
    {
        std::size_t octet;
        unsigned width;
        unsigned lowest;
        int value;  // -1: refused
        const char* text;
    };
    const sCase cases[] = {
        {2, 0, 1, 0, ""},
        {2, 3, 5, 0x05, ""},
        {2, 1, 8, 1, ""},
        {2, 8, 8, 1, ""},  // bits above bit 8 are absent
        {2, 8, 1, 0xD5, ""},
        {2, 9, 1, -1, "INVALID Bit Count in ITU_IE::FIELD"},
        {2, 1, 0, -1, "INVALID Bit Count in ITU_IE::FIELD"},
        {2, 1, 9, -1, "INVALID Bit Count in ITU_IE::FIELD"},
        {3, 9, 1, -1, "INVALID Bit Count in ITU_IE::FIELD"},
        {3, 1, 1, -1, "Insufficient Data"},
    };
    for (const sCase& c : cases)
    {
        int value = -1;
        EXPECT_EQ(thrownText([&] { value = ie.Field(c.octet, c.width, c.lowest); }), c.text)
            << c.octet << "/" << c.width << "/" << c.lowest;
        EXPECT_EQ(value, c.value) << c.octet << "/" << c.width << "/" << c.lowest;
    }
}

// The walk that counts elements stops at a Segmented message element, but
// an element is still reached by its index behind it; an element copied out
// of a message stays valid once the message is gone.
TEST(QsigQ931, ElementsBehindTheSegmentedElementAndCopiesThatOutliveTheMessage)
{
    auto message = std::make_unique<Q931::ITU_Message>(
        Bytes{0x08, 0x02, 0x00, 0x01, 0x60, 0x00, 0x02, 0x81, 0x05, 0x70, 0x02, 0x81, 0x31});
    EXPECT_EQ(message->NumIEs(), 1);
    Q931::ITU_IE copy = message->IE(1);
    const Q931::ITU_IE again(copy);
    EXPECT_EQ(thrownText([&] { message->IE(2); }), "Insufficient Data");
    message.reset();
    EXPECT_EQ(copy.octets(), (Bytes{0x70, 0x02, 0x81, 0x31}));
    EXPECT_EQ(again.Octet(3), 0x31);
}

const Bytes kInvoke = {0xA1, 0x08, 0x02, 0x01, 0x05, 0x02, 0x01, 0x02, 0x05, 0x00};

TEST(QsigRose, InvokeBuiltAndRead)
{
    const Q932::RoseInvoke inv(5, ASN1::Integer(2), ASN1::Null());
    EXPECT_EQ(inv.octets(), kInvoke);
    inv.parse();
    EXPECT_EQ(inv.id(), 5);
    EXPECT_FALSE(inv.hasLinkedID());
    EXPECT_EQ(inv.operation().octets(), (Bytes{0x02, 0x01, 0x02}));
    EXPECT_EQ(inv.argument().octets(), (Bytes{0x05, 0x00}));
    EXPECT_EQ(thrownText([&] { inv.linkedID(); }), "ROSE.inv-No Linked ID");
    // With a linked id the operation and argument move one place on.
    const Q932::RoseInvoke linked(ASN1::BEREncoded(Bytes{0xA1, 0x0B, 0x02, 0x01, 0x07, 0x80, 0x01, 0x03, 0x02,
                                                         0x01, 0x28, 0x05, 0x00}));
    linked.parse();
    EXPECT_TRUE(linked.hasLinkedID());
    EXPECT_EQ(linked.linkedID(), 3);
    EXPECT_EQ(linked.operation().intValue(), 40);
}

TEST(QsigRose, MalformedComponentsRefused)
{
    struct sCase
    {
        int kind;  // 1 invoke, 2 result, 3 error, 4 reject
        Bytes octets;
        const char* text;
    };
    const sCase cases[] = {
        {1, {0xA2, 0x03, 0x02, 0x01, 0x05}, "ROSE.inv-Invalid APDU"},
        {1, {0xA1, 0x06, 0x05, 0x00, 0x02, 0x01, 0x02, 0x00}, "ROSE.inv-Invalid invokeID"},
        {1, {0xA1, 0x05, 0x02, 0x01, 0x05, 0x05, 0x00}, "ROSE.inv-Invalid operation"},
        {1, {0xA1, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 0x02}, "ROSE.inv-Invalid operation"},
        {1, {0xA1, 0x03, 0x02, 0x01, 0x05}, "ASN1::BEREncoded: Request for absent subfield"},
        {2, {0xA2, 0x06, 0x02, 0x01, 0x09, 0x02, 0x01, 0x01}, "ROSE.rr-Invalid result"},
        {3, {0xA3, 0x03, 0x02, 0x01, 0x09}, "ROSE.Re-Missing ErrorValue"},
        {3, {0xA3, 0x09, 0x02, 0x01, 0x09, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00}, "ROSE.re-Invalid result"},
        {4, {0xA4, 0x03, 0x04, 0x01, 0x09}, "ROSE.rej-Invalid invokeID"},
    };
    for (const sCase& c : cases)
    {
        const std::string text = thrownText([&] {
            const ASN1::BEREncoded e(c.octets);
            switch (c.kind)
            {
            case 1: Q932::RoseInvoke(e).parse(); break;
            case 2: Q932::RoseRetResult(e).parse(); break;
            case 3: Q932::RoseRetError(e).parse(); break;
            default: Q932::RoseReject(e).parse(); break;
            }
        });
        EXPECT_EQ(text, c.text) << ::testing::PrintToString(c.octets);
    }
    // The id-only result and a reject without id pass.
    Q932::RoseRetResult(ASN1::BEREncoded(Bytes{0xA2, 0x03, 0x02, 0x01, 0x09})).parse();
    EXPECT_EQ(Q932::RoseReject(ASN1::BEREncoded(Bytes{0xA4, 0x05, 0x05, 0x00, 0x80, 0x01, 0x00})).id(), 0);
}

Q931::ITU_IE ieOf(const Bytes& octets)
{
    return Q931::ITU_IE::MakeIE(octets.data(), octets.size());
}

// A received Facility element whose extension holds no element: the
// extension it hands out is refused as short of data.
TEST(QsigFacility, EmptyExtensionIsShortOfData)
{
    Bytes received = {0x1C, 0x00, 0x9F, 0xAA, 0x00, 0x8B, 0x01, 0x00};
    received.insert(received.end(), kInvoke.begin(), kInvoke.end());
    received[1] = static_cast<uint8_t>(received.size() - 2);
    const Q932::FacilityIE element(ieOf(received));
    EXPECT_EQ(element.nfeOffset(), 3);
    EXPECT_EQ(element.numComponents(), 1);
    EXPECT_EQ(thrownText([&] { element.nfe(); }), "ASN.1-Invalid Data Request, Insufficient Data");
}

TEST(QsigFacility, BuiltAndParsed)
{
    const Q932::RoseInvoke inv(ASN1::BEREncoded{kInvoke});
    const Q932::FacilityIE plain(nullptr, Q932::IAPDU_REJECT, inv);
    Bytes expected = {0x1C, 0x0E, 0x9F, 0x8B, 0x01, 0x02};
    expected.insert(expected.end(), kInvoke.begin(), kInvoke.end());
    EXPECT_EQ(plain.octets(), expected);
    EXPECT_EQ(plain.Length(), 14u);
    EXPECT_EQ(plain.nfeOffset(), 0);
    EXPECT_EQ(plain.interpretation(), 2);
    EXPECT_EQ(plain.numComponents(), 1);
    EXPECT_EQ(thrownText([&] { plain.nfe(); }), "Missing NFE Field");

    const ASN1::BEREncoded nfe(Bytes{0xAA, 0x06, 0x80, 0x01, 0x00, 0x82, 0x01, 0x00});
    const Q932::FacilityIE withNfe(&nfe, Q932::IAPDU_DISCARD, inv);
    EXPECT_EQ(withNfe.nfeOffset(), 3);
    EXPECT_EQ(withNfe.interpretation(), 0);
    EXPECT_EQ(withNfe.octets()[1], 0x16);
    EXPECT_EQ(withNfe.nfe().octets(), nfe.octets());
    EXPECT_EQ(withNfe.nfe().destinationIndex(), 1);

    // Received without interpretation APDU: an invoke then a return result.
    Bytes received = {0x1C, 0x10, 0x9F};
    received.insert(received.end(), kInvoke.begin(), kInvoke.end());
    received.insert(received.end(), {0xA2, 0x03, 0x02, 0x01, 0x09});
    const Q932::FacilityIE two(ieOf(received));
    EXPECT_EQ(two.interpretation(), 2);
    ASSERT_EQ(two.numComponents(), 2);
    EXPECT_NE(dynamic_cast<Q932::RoseInvoke*>(two.operation(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<Q932::RoseRetResult*>(two.operation(1).get()), nullptr);
    EXPECT_EQ(thrownText([&] { two.operation(2); }), "Insufficient Data");
    // Each component's offset, walked from the first.
    EXPECT_EQ(two.find_oper(0), 3u);
    EXPECT_EQ(two.find_oper(1), 3u + kInvoke.size());
    EXPECT_EQ(thrownText([&] { two.find_oper(2); }), "Insufficient Data");

    // A component of 300 octets: the length octet holds the low 8 bits only.
    const Q932::RoseInvoke big(7, ASN1::Integer(2), ASN1::OctetString(std::string(288, 'x')));
    const Q932::FacilityIE large(nullptr, Q932::IAPDU_REJECT, big);
    EXPECT_EQ(large.Length(), 4 + big.Size());
    EXPECT_EQ(large.numComponents(), 1);
}

TEST(QsigFacility, MalformedElementsRefused)
{
    struct sCase
    {
        Bytes octets;
        const char* text;
    };
    Bytes overlong = {0x1C, 0x0B, 0x9F, 0xA1, 0x09, 0x02, 0x01, 0x05, 0x02, 0x01, 0x02, 0x05, 0x00};
    const sCase cases[] = {
        {{0x1C, 0x05, 0x9F, 0xA1, 0x02, 0x02, 0x00}, "Insufficient Data"},
        {{0x1C, 0x06, 0x9F, 0x8B, 0x00, 0xA1, 0x01, 0x00}, "Invalid IAPDU Content"},
        {overlong, "ASN.1-Invalid Data Request, Insufficient Data"},
        {{0x1C, 0x07, 0x9F, 0xA1, 0x84, 0x00, 0x00, 0x00, 0x00}, "Invalid BER Encoding (length)"},
        // An NFE running past the element.
        {{0x1C, 0x06, 0x9F, 0xAA, 0x09, 0x80, 0x01, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
        // An interpretation APDU longer than the three octets it is given.
        {{0x1C, 0x09, 0x9F, 0x8B, 0x02, 0x00, 0x02, 0xA1, 0x02, 0x02, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(thrownText([&] { Q932::FacilityIE f(ieOf(c.octets)); }), c.text)
            << ::testing::PrintToString(c.octets);
    // Not a Facility element at all.
    Bytes cause = {0x08, 0x06, 0x80, 0x90, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(thrownText([&] { Q932::FacilityIE f(ieOf(cause)); }), "FacilityIE-invalid type");
    // An unknown component kind is counted but not taken.
    const Q932::FacilityIE unknown(ieOf(Bytes{0x1C, 0x07, 0x9F, 0xA5, 0x04, 0x02, 0x02, 0x00, 0x01}));
    EXPECT_EQ(unknown.numComponents(), 1);
    EXPECT_EQ(thrownText([&] { unknown.operation(0); }), "Data is invalid for Protocol");
    // So is a primitive element, whose octet names no kind either.
    const Q932::FacilityIE primitive(ieOf(Bytes{0x1C, 0x07, 0x9F, 0x81, 0x04, 0x02, 0x02, 0x00, 0x01}));
    EXPECT_EQ(primitive.numComponents(), 1);
    EXPECT_EQ(thrownText([&] { primitive.operation(0); }), "Data is invalid for Protocol");
    // A component in the indefinite form is counted with its end-of-contents
    // octets, but not taken.
    const Q932::FacilityIE indefinite(
        ieOf(Bytes{0x1C, 0x0A, 0x9F, 0xA1, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00, 0xA4, 0x00}));
    EXPECT_EQ(indefinite.numComponents(), 2);
    EXPECT_EQ(indefinite.find_oper(1), 10u);
    EXPECT_EQ(thrownText([&] { indefinite.operation(0); }), "Invalid BER Encoding (length)");
}

// The interpretation APDU built from its value and read from octets: one
// primitive element 8B with one contents octet.
TEST(QsigFacility, InterpretationApdu)
{
    EXPECT_EQ(Q932::IAPDU(Q932::IAPDU_CLEAR_CALL).octets(), (Bytes{0x8B, 0x01, 0x01}));
    const Bytes reject = {0x8B, 0x01, 0x02};
    EXPECT_EQ(Q932::IAPDU(reject.data(), reject.size()).value(), Q932::IAPDU_REJECT);
    struct sCase
    {
        Bytes octets;
        const char* text;
    };
    const sCase cases[] = {
        {{0x8B, 0x00, 0x00}, "Invalid IAPDU Content"},
        {{0x8C, 0x01, 0x00}, "Invalid IAPDU Content"},
        {{0xAB, 0x01, 0x00}, "ASN1-Invalid primitive field"},
        {{0x8B, 0x02, 0x00}, "ASN.1-Invalid Data Request, Insufficient Data"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(thrownText([&] { Q932::IAPDU i(c.octets.data(), c.octets.size()); }), c.text)
            << ::testing::PrintToString(c.octets);
}
}  // namespace
