// The endpoint contact record: values after clear and setUnassigned, text
// setters, registration state, conversions, the table row, the XML dump and
// the frame (size, round trip, tags the frame leaves out). Images and
// hostile frames are covered with the other records (XdmImageTest,
// XdmFrameTest).
#include "XdmEndpointContact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Exercises the endpoint contact record through its setters, conversions, table row, frame and
// text output, and ends with the base class's XML helpers. Many checks rest on the difference
// between cleared values, which vary by field, and the unassigned mark. The registration state
// exists twice, as a field and as bits in the attributes, so setting a state or reading a row has
// to bring both into line. The frame carries only some of the fields; the others show the
// receiver's cleared values after decoding.
TEST(XdmEndpointContact, ClearedAndUnassignedValues)
{
    XdmEndpointContact_t c;
    c.m_context = 9;
    // One row per field, with a reader that returns double so that integer and float fields share
    // a table. A 32-bit integer converts to double exactly, so comparing with == is sound.
    struct sRow
    {
        const char* name;
        double cleared;
        // The mark is -1 except for the id and the connection path, which stay 0.
        double unassigned;
        double (*get)(const XdmEndpointContact_t&);
    };
    const sRow rows[] = {
        {"port", 0, -1, [](const XdmEndpointContact_t& r) { return double(r.m_port); }},
        {"type", -1, -1, [](const XdmEndpointContact_t& r) { return double(r.m_type); }},
        {"priority", 0, -1, [](const XdmEndpointContact_t& r) { return double(r.m_priority); }},
        {"connectionId", -1, -1, [](const XdmEndpointContact_t& r) { return double(r.m_connectionId); }},
        {"timeToLive", 0, -1, [](const XdmEndpointContact_t& r) { return double(r.m_timeToLive); }},
        {"timeToLiveRand", 0, -1, [](const XdmEndpointContact_t& r) { return double(r.m_timeToLiveRand); }},
        {"expirationTime", 0, -1, [](const XdmEndpointContact_t& r) { return double(r.m_expirationTime); }},
        {"transportType", 1, -1, [](const XdmEndpointContact_t& r) { return double(r.m_transportType); }},
        {"mediaType", 8, -1, [](const XdmEndpointContact_t& r) { return double(r.m_mediaType); }},
        {"attributes", 0, -1, [](const XdmEndpointContact_t& r) { return double(r.m_attributes); }},
        {"forking", -1, -1, [](const XdmEndpointContact_t& r) { return double(r.m_forkingSupport); }},
        {"srtpMode", 1, -1, [](const XdmEndpointContact_t& r) { return double(r.m_srtpMode); }},
        {"id", 0, 0, [](const XdmEndpointContact_t& r) { return double(r.m_id); }},
        {"connectionPath", 0, 0, [](const XdmEndpointContact_t& r) { return double(r.m_connectionPath); }},
    };
    c.clear();
    for (const sRow& r : rows)
        EXPECT_EQ(r.get(c), r.cleared) << r.name;
    EXPECT_EQ(c.m_context, 0);
    // Set again because clear() has just reset it; the value must now outlast setUnassigned.
    c.m_context = 9;
    c.setHost("10.0.0.1");
    c.setUnassigned();
    for (const sRow& r : rows)
        EXPECT_EQ(r.get(c), r.unassigned) << r.name;
    EXPECT_EQ(c.m_context, 9);  // the context is not a mark
    EXPECT_STREQ(c.m_host, "");
}

TEST(XdmEndpointContact, TextsAreCutToTheirWidthLessOne)
{
    XdmEndpointContact_t c;
    const std::string fits(131, 'h');
    EXPECT_TRUE(c.setHost(fits.c_str()));
    EXPECT_EQ(std::string(c.m_host), fits);
    // The result is false for the 132nd character, yet the first 131 are stored, which here gives
    // the same text as before.
    EXPECT_FALSE(c.setHost((fits + "x").c_str()));
    EXPECT_EQ(std::string(c.m_host), fits);
    EXPECT_TRUE(c.setHost(nullptr));  // null empties
    EXPECT_STREQ(c.m_host, "");
    // Sixteen characters are cut to the twelve digits of a MAC address.
    EXPECT_FALSE(c.setMacAddress("0123456789ABCDEF"));
    EXPECT_STREQ(c.m_macAddress, "0123456789AB");
}

TEST(XdmEndpointContact, RegistrationStateAndAttributeBits)
{
    XdmEndpointContact_t c;
    // Starts with the bit of state 1. Setting state 2 must remove it, leaving 0x80 alone instead
    // of 0x480.
    c.m_attributes = 0x400;
    c.setRegistrationState(2);
    EXPECT_EQ(c.m_attributes, 0x80);
    EXPECT_EQ(c.m_registrationState, 2);
    // With several state bits present one takes precedence: 0x480 contains 0x400 and 0x80 and
    // reads as state 1, and 0x280 contains 0x200 and 0x80 and reads as state 2. Bits unrelated to
    // the state, such as 0x1, give 0.
    const struct
    {
        int attributes;
        int state;
    } reads[] = {{0x480, 1}, {0x80, 2}, {0x200, 3}, {0x200000, 4}, {0x1, 0}, {0x280, 2}};
    for (const auto& r : reads)
        EXPECT_EQ(XdmRegistrationStateConvert(r.attributes), r.state) << std::hex << r.attributes;
    // 0x200681 holds all four state bits and 0x1. The old state bits are removed, the bit of state
    // 4 is set, and 0x1 is untouched.
    EXPECT_EQ(XdmRegistrationStateConvert(0x200681, 4), 0x200001);
    // An unknown state leaves the attributes unchanged.
    EXPECT_EQ(XdmRegistrationStateConvert(0x7, 9), 0x7);
    // 0x80 with 0x3 added gives 0x83, and taking 0x1 away then gives 0x82. The update flags end at
    // 0x3, because clearing a bit counts as a change just as setting one does.
    EXPECT_EQ(c.setAttribute(0x3, true), 0x83);
    EXPECT_EQ(c.setAttribute(0x1, false), 0x82);
    EXPECT_EQ(c.m_attributesUpdateFlags, 0x3);
}

TEST(XdmEndpointContact, MtlsTravelsAsTlsWithTheAttributeBit)
{
    XdmEndpointContact_t c;
    c.m_transportType = XDM_TRANSPORT_MTLS;
    // The transport type alone can't carry the difference, so the attribute bit records it, and
    // its update flag marks the bit as changed. guiConvert needs that bit to turn TLS back into
    // MTLS.
    c.xlaConvert();
    EXPECT_EQ(c.m_transportType, XDM_TRANSPORT_TLS);
    EXPECT_EQ(c.m_attributes & XDM_CONTACT_ATTR_MTLS, XDM_CONTACT_ATTR_MTLS);
    EXPECT_EQ(c.m_attributesUpdateFlags & XDM_CONTACT_ATTR_MTLS, XDM_CONTACT_ATTR_MTLS);
    c.guiConvert();
    EXPECT_EQ(c.m_transportType, XDM_TRANSPORT_MTLS);
    XdmEndpointContact_t tcp;
    tcp.m_transportType = XDM_TRANSPORT_TCP;
    // Plain TCP must pass through both conversions without gaining an attribute.
    tcp.xlaConvert();
    tcp.guiConvert();
    EXPECT_EQ(tcp.m_transportType, XDM_TRANSPORT_TCP);
    EXPECT_EQ(tcp.m_attributes, 0);
}

TEST(XdmEndpointContact, CopyLeavesTheCSeqAndANullAliasAsTheyWere)
{
    XdmEndpointContact_t a;
    a.m_id = 5;
    a.m_cSeq = 77;
    a.m_contactAlias[0] = 'x';
    a.setHost("h");
    XdmEndpointContact_t b;
    // A value unlike the source's 77 shows that the copy leaves this field out.
    b.m_cSeq = 3;
    ASSERT_TRUE(b.set(a));
    EXPECT_EQ(b.m_id, 5);
    EXPECT_EQ(b.m_cSeq, 3);
    EXPECT_STREQ(b.m_host, "h");
    EXPECT_STREQ(b.m_contactAlias, "x");
}

TEST(XdmEndpointContact, ReadsAPackedTableRow)
{
    std::vector<char> row(700, 0);
    // Copies bytes instead of writing through an int pointer, since columns such as the one at 669
    // aren't aligned.
    auto put = [&row](int offset, int32_t v) { std::memcpy(row.data() + offset, &v, 4); };
    put(0, 31);
    std::memcpy(row.data() + 4, "192.0.2.7", 9);
    put(136, 5070);
    put(140, 800);
    put(148, 2);
    const float pri = 0.5F;
    // The priority is stored as the raw bytes of a float; 0.5 has an exact binary form.
    std::memcpy(row.data() + 152, &pri, 4);
    put(160, 4);
    std::memcpy(row.data() + 172, "sip:a@192.0.2.7", 15);
    // Bit 0x400 means state 1, but the separate state column at 448 says 3. The column wins, so
    // the attributes end as 0x200.
    put(436, 0x400);
    put(448, 3);
    put(588, 0x12345);  // only the low 16 bits count
    put(669, 6);        // unaligned
    std::memcpy(row.data() + 673, "00AABBCCDDEE", 12);
    put(690, 2);
    XdmEndpointContact_t c;
    // The row has no endpoint name, so this one must be gone after reading.
    c.setEndpointName("kept?");
    EXPECT_FALSE(c.set(static_cast<const char*>(nullptr)));
    ASSERT_TRUE(c.set(row.data()));
    EXPECT_EQ(c.m_id, 31);
    EXPECT_STREQ(c.m_host, "192.0.2.7");
    EXPECT_EQ(c.m_port, 5070);
    EXPECT_EQ(c.m_endpointId, 800);
    EXPECT_EQ(c.m_type, 2);
    EXPECT_FLOAT_EQ(c.m_priority, 0.5F);
    EXPECT_EQ(c.m_transportType, 4);
    EXPECT_STREQ(c.m_contactUri, "sip:a@192.0.2.7");
    EXPECT_EQ(c.m_attributes, 0x200);  // the row's state 3 replaces the state bits
    EXPECT_EQ(c.m_connectionPath, 0x2345);
    EXPECT_EQ(c.m_uaType, 6);
    EXPECT_STREQ(c.m_macAddress, "00AABBCCDDEE");
    EXPECT_EQ(c.m_srtpMode, 2);
    EXPECT_STREQ(c.m_endpointName, "");
}

TEST(XdmEndpointContact, FrameRoundTripLeavesOutTheUntaggedFields)
{
    XdmEndpointContact_t c;
    c.m_id = 11;
    c.m_endpointId = 12;
    c.setEndpointName("ep");
    c.setHost("10.1.1.1");
    c.m_port = 5060;
    c.m_priority = 0.25F;
    c.m_timeToLiveRand = 17;
    c.setContactUri("sip:x@10.1.1.1");
    c.m_registrationState = 1;
    // The CSeq, the associated alias, the update flags and the auxiliary value are set here only
    // to show that they don't travel.
    c.m_cSeq = 99;
    c.setAssociatedEndpointAlias("alias");
    c.m_attributesUpdateFlags = 4;
    c.m_auxiliary = 5;
    c.m_previousAssociatedEndpointId = 6;
    c.setMacAddress("001122334455");
    // Zero differs from the cleared value 1, so it can only arrive if the frame really carries it.
    c.m_srtpMode = 0;
    std::vector<unsigned char> b(2048);
    int space = 2048;
    bool complete = false;
    // Returns the number of bytes written and lowers space by the same amount, so 1040 remain.
    // decode() treats remaining likewise.
    ASSERT_EQ(c.encode(b.data(), space, complete), 1008);
    EXPECT_TRUE(complete);
    EXPECT_EQ(space, 2048 - 1008);

    XdmEndpointContact_t back;
    int remaining = 1008;
    ASSERT_EQ(back.decode(b.data(), remaining), 1008);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(back.m_id, 11);
    EXPECT_EQ(back.m_endpointId, 12);
    EXPECT_STREQ(back.m_endpointName, "ep");
    EXPECT_STREQ(back.m_host, "10.1.1.1");
    EXPECT_FLOAT_EQ(back.m_priority, 0.25F);
    EXPECT_EQ(back.m_timeToLiveRand, 17);
    EXPECT_STREQ(back.m_contactUri, "sip:x@10.1.1.1");
    EXPECT_EQ(back.m_registrationState, 1);
    EXPECT_EQ(back.m_previousAssociatedEndpointId, 6);
    EXPECT_STREQ(back.m_macAddress, "001122334455");
    EXPECT_EQ(back.m_srtpMode, 0);
    // Not in the frame: the receiver's cleared values.
    EXPECT_EQ(back.m_cSeq, 0);
    EXPECT_STREQ(back.m_associatedEndpointAlias, "");
    EXPECT_EQ(back.m_attributesUpdateFlags, 0);
    EXPECT_EQ(back.m_auxiliary, 0);

    // Only tag 10: every other field keeps its cleared value.
    const unsigned char only[] = {13, 0, 0, 0, 10, 4, 0, 0, 0, 7, 0, 0, 0, 0xEE};
    XdmEndpointContact_t one;
    remaining = sizeof(only);
    // The first four bytes hold 13, lowest byte first, and count themselves: 4 for the length, 1
    // for the tag, 4 for the value's length and 4 for the value 7. The trailing 0xEE lies outside
    // the frame, so one byte remains.
    EXPECT_EQ(one.decode(only, remaining), 13);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(one.m_id, 7);
    EXPECT_EQ(one.m_transportType, 1);
    EXPECT_EQ(one.m_srtpMode, 1);
}

TEST(XdmEndpointContact, XmlDumpAndStream)
{
    XdmEndpointContact_t c;
    c.m_id = 3;
    c.m_endpointId = 4;
    c.setEndpointName("a<b");
    c.setHost("h&h");
    c.m_port = 5060;
    c.setPrimaryAddressOfRecord("sip:'x'@y");
    c.setContactUri("sip:\"q\">z");
    c.m_priority = 1.5F;
    c.m_expirationTime = 30;
    c.m_timeToLive = 60;
    char* text = nullptr;
    std::size_t size = 0;
    // The stream allocates text itself. The pointer and size are dependable only after a flush or
    // close, hence fclose before the comparison, and the caller has to free the buffer.
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(c.write(f));
    std::fclose(f);
    // Covers the escapes for <, >, &, the apostrophe and the double quote. The priority is printed
    // with six decimals, and fields not set here show cleared values, such as cId -1 and tpT 1.
    const std::string expected = "\t<Password\n"
                                 "\t\tid=\"3\" type=\"-1\" \n"
                                 "\t\tepId=\"4\" epN=\"a&lt;b\" \n"
                                 "\t\thost=\"h&amp;h\" port=\"5060\" \n"
                                 "\t\taor=\"sip:&apos;x&apos;@y\" uri=\"sip:&quot;q&quot;&gt;z\" \n"
                                 "\t\tpri=\"1.500000\" cId=\"-1\" tpT=\"1\" \n"
                                 "\t\texp=\"30\" ttl=\"60\" >\n"
                                 "\t</Password>\n";
    EXPECT_EQ(std::string(text, size), expected);
    std::free(text);
    EXPECT_FALSE(c.write(nullptr));

    std::ostringstream out;
    out << c;
    // The stream form is plain text: the "&" isn't escaped, and a space follows the line break.
    EXPECT_EQ(out.str(), "3 h&h 5060\n ");
}

TEST(XdmBaseXml, NullTextAttributeIsLeftOutAndNumbersAreNotEscaped)
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    // xmlBegin writes no space after the element name. The null attribute adds nothing at all, so
    // the output starts with "<En=".
    XdmBase_t::xmlBegin(f, "E", 0);
    XdmBase_t::xmlWrite(f, "gone", static_cast<const char*>(nullptr));
    XdmBase_t::xmlWrite(f, "n", -5);
    // 2 to the power of 40 doesn't fit in 32 bits, so this shows that the long form keeps the full
    // width.
    XdmBase_t::xmlWriteLong(f, "l", 1LL << 40);
    XdmBase_t::xmlLine(f, -1);
    XdmBase_t::xmlEnd(f, "E", 0);
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "<En=\"-5\" l=\"1099511627776\" >\n</E>\n");
    std::free(text);
    XdmBase_t base;
    EXPECT_FALSE(base.write(nullptr));
}
