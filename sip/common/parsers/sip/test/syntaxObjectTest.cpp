// Covers the typed syntax objects: the grammars of name-addresses, SIP, TEL
// and URN URIs, Via, CSeq, credentials and lists read one element at a time.
#include "objectTestUtil.h"
#include "sipObject.h"
#include "sipToken.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(SipSyntaxObject, GrammarTable)
{
    struct Case
    {
        int type;
        const char* text;
        int rc;
    };
    const Case cases[] = {
        {SIPP_NAME_ADDR, "\"Bob \\\"B\\\"\" <sip:bob@h>;tag=1", 0},
        {SIPP_NAME_ADDR, "sip:bob@h;tag=1", 0},
        {SIPP_NAME_ADDR, "<sip:bob@h>;tag=", 7},          // tag must have a value
        {SIPP_NAME_ADDR, "<sip:bob@h", 7},
        {SIPP_NAME_ADDR, "<sip:a@h>;x=1;x=2", 0},         // header parameters may repeat
        {SIPP_SIP_URI, "sip:a@h;user=phone;user=ip", 7},   // user may appear once
        {SIPP_SIP_URI, "sip:a@h;foo;foo", 7},              // unnamed URI parameters are unique
        {SIPP_SIP_URI, "urn:service:sos.fire", 0},
        {SIPP_SIP_URI, "urn:service:sos.physician", 7},
        {SIPP_SIP_URI, "tel:+123", 7},
        {SIPP_SIP_URI, "sip:[2001:db8::1", 7},
        {SIPP_TEL_URI, "tel:+1-201-555-0123;ext=1234;isub=12", 0},
        {SIPP_TEL_URI, "tel:7042;phone-context=example.com", 0},
        {SIPP_TEL_URI, "tel:abc", 7},
        {SIPP_CSEQ, "4711 INVITE", 0},
        {SIPP_CSEQ, "4711", 7},
        {SIPP_CSEQ, "18446744073709551616 INVITE", 7},
        {SIPP_SESS_EXPIRES, "1800;refresher=uac", 0},
        {SIPP_SESS_EXPIRES, "1800;foo=bar", 7},
        {SIPP_AUTH, "Digest username=bob, realm=\"r\"", 7},      // username must be quoted
        {SIPP_AUTH, "Digest username=\"bob\", realm=\"r\", nonce=\"n\"", 0},
        {SIPP_AUTH, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", 0},
        {SIPP_VIA, "SIP/2.0/UDP h", 0},
        {SIPP_VIA, "SIP/2.0/UDP", 7},
        {SIPP_INTEGER, "12a", 7},
        // After the value only blanks and folded line ends may follow.
        {SIPP_INTEGER, "12\r\n", 7},
        {SIPP_INTEGER, "12\n", 7},
        {SIPP_INTEGER, "12 \r", 7},
        {SIPP_INTEGER, "12\r\n \t", 0},
        {SIPP_INTEGER, "12\n\t", 0},
        {SIPP_NAME_ADDR, "<sip:bob@h>;tag=1\r\nX: y", 7},
        {SIPP_MEDIA, "multipart/mixed;boundary=\"abc\"", 0},
        {SIPP_CONTACT, "*", 0},
    };
    for (const auto& c : cases)
    {
        std::vector<unsigned char> storage(sipp_obj_size(c.type));
        void* obj = storage.data();
        ASSERT_EQ(sipp_obj_init(obj, c.type, nullptr), 0) << c.text;
        EXPECT_EQ(sipp_obj_parse_text(c.text, std::strlen(c.text), c.type, obj, nullptr), c.rc) << c.text;
        sipp_obj_term(obj, c.type, nullptr);
    }
}

// Every credential field and an unknown parameter read whatever the blanks
// and folded lines around "=" and ","; a list that ends in a separator is
// not whole.
TEST(SipSyntaxObject, CredentialFieldsAroundTheirSeparators)
{
    const std::string spaced = "Digest username = \"bob\" ,realm=\r\n \"r\",\r\n\tnonce=\"n1\", uri=\"sip:h\","
                               "response=\"0123\", algorithm=\"MD5\", cnonce=\"c\", opaque=\"o\", qop=auth,"
                               "nc=00000001, foo = bar";
    sObj<sipp_auth> a(SIPP_AUTH, spaced);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(str(a.o.username), "\"bob\"");
    EXPECT_EQ(str(a.o.realm), "\"r\"");
    EXPECT_EQ(str(a.o.nonce), "\"n1\"");
    EXPECT_EQ(str(a.o.uri), "\"sip:h\"");
    EXPECT_EQ(str(a.o.response), "\"0123\"");
    EXPECT_EQ(str(a.o.algorithm), "MD5");
    EXPECT_EQ(str(a.o.cnonce), "\"c\"");
    EXPECT_EQ(str(a.o.opaque), "\"o\"");
    EXPECT_EQ(str(a.o.qop), "auth");
    EXPECT_EQ(str(a.o.nc), "00000001");
    const sipp_hdr* p = sipp_header_first(&a.o.params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "foo");
    EXPECT_EQ(str(p->value), "bar");
    EXPECT_EQ(sipp_header_next(&a.o.params, p), nullptr);

    const char* notWhole[] = {"Digest username=\"bob\",", "Digest username=\"bob\", ", "Digest username=\"bob\",,realm=\"r\"",
                              "Digest username", "Digest username \"bob\""};
    for (const char* text : notWhole)
        EXPECT_NE(sObj<sipp_auth>(SIPP_AUTH, text).rc, 0) << text;
}

TEST(SipSyntaxObject, NameAddrFields)
{
    sObj<sipp_name_addr> a(SIPP_NAME_ADDR, "\"Bob \\\"B\\\"\" <sips:bob@h.example.com:5061>;tag=abc;foo=bar;baz");
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(str(a.o.displayName), "\"Bob \\\"B\\\"\"");
    EXPECT_EQ(a.o.uri.scheme.token, SIP_TOKEN_SIPS);
    EXPECT_EQ(str(a.o.tag), "abc");
    const sipp_hdr* p = sipp_header_first(&a.o.params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "foo");
    EXPECT_EQ(str(p->value), "bar");
    p = sipp_header_next(&a.o.params, p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "baz");
    EXPECT_EQ(p->value.length, 0u);
}

// Quoted strings longer than the scanner's sixteen-byte steps: escapes on
// both sides of a step's end, an escaped quote as a step's last byte, and
// a NUL, a lone trailing backslash or a missing quote after the first step.
TEST(SipSyntaxObject, LongQuotedDisplayNames)
{
    struct Case
    {
        std::string display;  // the quoted text as it stands
        int rc;
    };
    const Case cases[] = {
        {"\"A display name of thirty-four bytes\"", 0},
        {"\"0123456789abcd\\\"ef\"", 0},                        // \" at bytes 15-16
        {"\"0123456789abcde\\\"f\"", 0},                        // \" at bytes 16-17
        {"\"0123456789abcdefghijklmnopqrstu\\\\\"", 0},           // \\ ends the text
        {"\"0123456789abcdefghijklmnopq\\\"\\\"\"", 0},
        {std::string("\"0123456789abcdefghij\0klm\"", 26), 7},  // a NUL inside
        {"\"0123456789abcdefghijklmnopqrstuv", 7},               // no closing quote
        {"\"0123456789abcdefghijklmnopqrstu\\\"", 7},            // the last quote escaped
    };
    for (const auto& c : cases)
    {
        sObj<sipp_name_addr> a(SIPP_NAME_ADDR, c.display + " <sip:bob@h>;tag=1");
        EXPECT_EQ(a.rc, c.rc) << c.display;
        if (c.rc == 0)
        {
            EXPECT_EQ(str(a.o.displayName), c.display);
            EXPECT_EQ(str(a.o.tag), "1") << c.display;
        }
    }
}

TEST(SipSyntaxObject, ViaRportAndHosts)
{
    struct Case
    {
        const char* text;
        int rc;
        uint8_t rportState;
        uint16_t rport;
        uint8_t hostType;
        uint16_t port;
    };
    const Case cases[] = {
        {"SIP/2.0/UDP h.example.com;branch=z9hG4bK1", 0, 1, 0, SIPP_HOST_NAME, 0},
        {"SIP/2.0/UDP h.example.com;rport;branch=z9hG4bK1", 0, 2, 0, SIPP_HOST_NAME, 0},
        {"SIP/2.0/UDP h.example.com;rport=5060", 0, 3, 5060, SIPP_HOST_NAME, 0},
        {"SIP/2.0/TCP [::1]:5061;branch=z9hG4bK2", 0, 1, 0, SIPP_HOST_IPV6, 5061},
        {"SIP/2.0/UDP 192.0.2.1:5070 (a comment)", 0, 1, 0, SIPP_HOST_IPV4, 5070},
        {"SIP/2.0/UDP 1.2.3.4.example.com", 0, 1, 0, SIPP_HOST_NAME, 0},
        {"SIP/2.0/UDP h:99999", 7, 1, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        sObj<sipp_via> v(SIPP_VIA, c.text);
        EXPECT_EQ(v.rc, c.rc) << c.text;
        if (c.rc != 0)
            continue;
        EXPECT_EQ(v.o.rportState, c.rportState) << c.text;
        EXPECT_EQ(v.o.rport, c.rport) << c.text;
        EXPECT_EQ(v.o.host.type, c.hostType) << c.text;
        EXPECT_EQ(v.o.host.port, c.port) << c.text;
        EXPECT_STREQ(v.o.protocol.text, "SIP");
    }
    const std::string longHost = "SIP/2.0/UDP " + std::string(256, 'a');
    sObj<sipp_via> tooLong(SIPP_VIA, longHost);
    EXPECT_EQ(tooLong.rc, 5);
}

TEST(SipSyntaxObject, SipUriFields)
{
    sObj<sipp_sip_uri> u(SIPP_SIP_URI,
                         "sip:alice:pw@atlanta.example.com:5070;transport=tcp;ttl=15;lr;method=BYE;maddr=239.1.1.1;x=1?Subject=a&Priority=urgent");
    ASSERT_EQ(u.rc, 0);
    EXPECT_EQ(str(u.o.user), "alice");
    EXPECT_EQ(str(u.o.password), "pw");
    EXPECT_EQ(str(u.o.host.text), "atlanta.example.com");
    EXPECT_EQ(u.o.host.port, 5070);
    EXPECT_EQ(u.o.transport.token, 232u);
    EXPECT_EQ(u.o.ttl, 15);
    EXPECT_EQ(u.o.lr, 1u);
    EXPECT_EQ(u.o.method.token, SIP_TOKEN_BYE);
    EXPECT_EQ(u.o.maddr.type, SIPP_HOST_IPV4);
    ASSERT_NE(sipp_header_first(&u.o.params), nullptr);
    const sipp_hdr* h = sipp_header_first(&u.o.headers);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(str(h->name), "Subject");
    EXPECT_NE(sipp_header_next(&u.o.headers, h), nullptr);

    sObj<sipp_sip_uri> urn(SIPP_SIP_URI, "urn:service:sos.fire");
    ASSERT_EQ(urn.rc, 0);
    EXPECT_EQ(urn.o.scheme.token, SIP_TOKEN_URN);
    EXPECT_EQ(str(urn.o.urnService), "sos.fire");
}

TEST(SipSyntaxObject, ParseNextWalksACommaList)
{
    const char* text = "timer, 100rel";
    uint64_t cursor = 0;
    void* obj = nullptr;
    ASSERT_EQ(sipp_obj_parse_next_text(text, std::strlen(text), &cursor, SIPP_TEXT, &obj, nullptr), 0);
    EXPECT_EQ(static_cast<sipp_text*>(obj)->text.token, 196u);
    EXPECT_EQ(cursor, 7u);
    sipp_obj_destroy(obj, SIPP_TEXT, nullptr);
    obj = nullptr;
    ASSERT_EQ(sipp_obj_parse_next_text(text, std::strlen(text), &cursor, SIPP_TEXT, &obj, nullptr), 0);
    EXPECT_EQ(static_cast<sipp_text*>(obj)->text.token, 185u);
    EXPECT_EQ(cursor, 0u);
    sipp_obj_destroy(obj, SIPP_TEXT, nullptr);
    obj = nullptr;
    cursor = std::strlen(text);
    EXPECT_EQ(sipp_obj_parse_next_text(text, std::strlen(text), &cursor, SIPP_TEXT, &obj, nullptr), 24);
    EXPECT_EQ(obj, nullptr);
}

TEST(SipSyntaxObject, FailedParseLeavesInitialisedObject)
{
    sObj<sipp_cseq> c(SIPP_CSEQ, "12 ");
    EXPECT_EQ(c.rc, 7);
    EXPECT_EQ(c.o.number, SIPP_NUMBER_ABSENT);
    EXPECT_EQ(c.o.method.length, 0u);
}

// An object made ready writes every byte of itself whatever the memory held
// before (two fills give the same bytes once the object's own address is
// allowed for), and made ready again after a parse it is as new: its
// extension lists empty and every header pointing to itself.
TEST(SipSyntaxObject, InitWritesTheWholeObjectAndIsRepeatable)
{
    for (const int type : {SIPP_NAME_ADDR, SIPP_CONTACT, SIPP_SIP_URI, SIPP_VIA, SIPP_URI, SIPP_MEDIA, SIPP_CSEQ})
    {
        const std::size_t size = sipp_obj_size(type);
        ASSERT_GT(size, 0u);
        // One buffer, filled two ways: the object's self-pointers are the
        // same in both.
        std::vector<unsigned char> a(size), b(size);
        std::memset(a.data(), 0xA5, size);
        ASSERT_EQ(sipp_obj_init(a.data(), type, nullptr), 0);
        std::memcpy(b.data(), a.data(), size);
        std::memset(a.data(), 0x3C, size);
        ASSERT_EQ(sipp_obj_init(a.data(), type, nullptr), 0);
        EXPECT_EQ(a, b) << sipp_obj_type_name(type);
    }
    sipp_contact c;
    std::memset(&c, 0x5A, sizeof(c));
    sipp_obj_init(&c, SIPP_CONTACT, nullptr);
    const std::vector<unsigned char> fresh(reinterpret_cast<unsigned char*>(&c),
                                           reinterpret_cast<unsigned char*>(&c) + sizeof(c));
    const std::string text = "\"Al\" <sip:al@h;transport=tcp>;expires=30;q=0.5";
    ASSERT_EQ(sipp_obj_parse_text(text.data(), text.size(), SIPP_CONTACT, &c, nullptr), 0);
    EXPECT_NE(sipp_header_first(&c.addr.params), nullptr);
    sipp_obj_term(&c, SIPP_CONTACT, nullptr);
    sipp_obj_init(&c, SIPP_CONTACT, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(reinterpret_cast<unsigned char*>(&c),
                                         reinterpret_cast<unsigned char*>(&c) + sizeof(c)),
              fresh);
    EXPECT_EQ(sipp_header_first(&c.addr.params), nullptr);
    EXPECT_EQ(c.hdr.link.next, &c.hdr.link);
    EXPECT_EQ(c.addr.hdr.link.owner, &c.addr.hdr);
    EXPECT_EQ(c.addr.uri.hdr.link.prev, &c.addr.uri.hdr.link);
}

TEST(SipSyntaxObject, CopyOwnsItsText)
{
    auto* src = new sObj<sipp_name_addr>(SIPP_NAME_ADDR, "\"Al\" <sip:al@h.example.com;transport=tcp>;tag=9;x=y");
    ASSERT_EQ(src->rc, 0);
    // A value with a buffer of its own must be duplicated, not shared.
    sipp_parm_copy_text_in(&src->o.epid, "epid-1", 6, nullptr);
    sipp_name_addr copy;
    sipp_obj_init(&copy, SIPP_NAME_ADDR, nullptr);
    ASSERT_EQ(sipp_obj_copy(&copy, &src->o, SIPP_NAME_ADDR, nullptr), 0);
    EXPECT_NE(copy.hdr.text, src->o.hdr.text);
    EXPECT_NE(copy.epid.text, src->o.epid.text);
    EXPECT_NE(sipp_header_first(&copy.params), sipp_header_first(&src->o.params));
    sipp_parm_clear(&src->o.epid, nullptr);
    delete src; // frees every buffer of the source
    EXPECT_EQ(str(copy.displayName), "\"Al\"");
    EXPECT_EQ(str(copy.tag), "9");
    EXPECT_EQ(str(copy.epid), "epid-1");
    EXPECT_EQ(str(copy.uri.rest), "al@h.example.com;transport=tcp");
    const sipp_hdr* p = sipp_header_first(&copy.params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "x");
    EXPECT_EQ(str(p->value), "y");
    sipp_obj_term(&copy, SIPP_NAME_ADDR, nullptr);

    sObj<sipp_via> via(SIPP_VIA, "SIP/2.0/UDP h:5060;branch=z9hG4bK1;received=10.0.0.1;foo=bar");
    ASSERT_EQ(via.rc, 0);
    sipp_via v2;
    sipp_obj_init(&v2, SIPP_VIA, nullptr);
    ASSERT_EQ(sipp_obj_copy(&v2, &via.o, SIPP_VIA, nullptr), 0);
    EXPECT_EQ(str(v2.host.text), "h");
    EXPECT_NE(v2.host.text.text, via.o.host.text.text);
    EXPECT_EQ(v2.received.type, SIPP_HOST_IPV4);
    EXPECT_STREQ(v2.protocol.text, "SIP"); // token spelling from the table
    sipp_obj_term(&v2, SIPP_VIA, nullptr);
}
