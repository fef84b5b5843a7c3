// Covers the typed syntax objects: the grammars of name-addresses, SIP, TEL
// and URN URIs, Via, CSeq, credentials and lists read one element at a time.
#include "objectTestUtil.h"
#include "sipObject.h"
#include "sipToken.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
