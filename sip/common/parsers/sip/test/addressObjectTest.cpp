// Covers the address variants of the syntax objects: SIP addresses, addresses
// with a dialog tag, the Via with a dialog branch and Referred-By with its cid;
// their grammars, decoded fields, copies and comparisons.
#include "objectTestUtil.h"
#include "sipObject.h"
#include "sipObjectText.h"
#include "sipToken.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string span(const sipp_object& h)
{
    return std::string(h.text != nullptr ? h.text : "", h.length);
}
} // namespace

TEST(SipAddressObject, GrammarTable)
{
    struct Case
    {
        int type;
        const char* text;
        int rc;
    };
    const Case cases[] = {
        {SIPP_ADDR, "\"Bob\" <sip:bob@h.example;transport=tcp?Subject=x>;tag=1;foo", 0},
        {SIPP_ADDR, "sip:bob@h.example;tag=1", 0},        // bare: the parameters are the address's
        {SIPP_ADDR, "urn:service:sos.police", 0},
        {SIPP_ADDR, "<tel:+123>", 7},                       // a SIP or URN URI only
        {SIPP_ADDR, "<sip:bob@h.example>;tag=", 7},         // tag must have a value
        {SIPP_ADDR, "<sip:bob@h.example", 7},
        {SIPP_ADDR, "sip:bob@h.example?Subject=x", 7},      // a bare URI has no headers
        {SIPP_ADDR_TAG, "<sip:a@h>;tag=abc+1f+2a+3", 0},
        {SIPP_ADDR_TAG, "<sip:a@h>;tag=plain", 7},          // the tag must be a dialog tag
        {SIPP_NAME_ADDR_TAG, "A <tel:+1555>;tag=x+0+0+0", 0},
        {SIPP_NAME_ADDR_TAG, "<tel:+1555>;tag=x+0", 7},
        {SIPP_NAME_ADDR_TAG, "<tel:+1555>;epid=1", 0},      // epid is an ordinary parameter here
        {SIPP_VIA_BRANCH, "SIP/2.0/TCP h:5060;branch=z9hG4bK+a1+b2+ff;lr;x-tramo-transport=tls", 0},
        {SIPP_VIA_BRANCH, "SIP/2.0/UDP h;branch=z9hG4bK-1", 7},  // not a dialog branch
        {SIPP_VIA_BRANCH, "SIP/2.0/UDP h;branch=Z9HG4BK+a+b+1", 7},  // the cookie is case-sensitive
        {SIPP_VIA_BRANCH, "SIP/2.0/UDP h;ttl=70000", 7},
        {SIPP_VIA_BRANCH, "SIP/2.0/UDP", 7},
        {SIPP_REFERRED_BY, "<sip:ref@x.example>;cid=\"12345@x.example\"", 0},
        {SIPP_REFERRED_BY, "sip:ref@x.example", 0},
        {SIPP_REFERRED_BY, "<sip:ref@x.example>;cid=12345@x.example", 7},  // cid must be quoted
        {SIPP_REFERRED_BY, "<sip:ref@x.example>;cid=\"12345\"", 7},
        {SIPP_REFERRED_BY, "<sip:ref@x.example>;cid=\"a@b", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        alignas(8) unsigned char buf[2048];
        ASSERT_LE(sipp_obj_size(c.type), sizeof(buf));
        ASSERT_EQ(sipp_obj_init(buf, c.type, nullptr), 0);
        EXPECT_EQ(sipp_obj_parse_text(c.text, std::string(c.text).size(), c.type, buf, nullptr), c.rc);
        sipp_obj_term(buf, c.type, nullptr);
    }
    EXPECT_STREQ(sipp_obj_type_name(SIPP_ADDR), "SIPP_ADDR");
    EXPECT_STREQ(sipp_obj_type_name(SIPP_REFERRED_BY), "SIPP_REFERRED_BY");
}

TEST(SipAddressObject, DecodedFields)
{
    sObj<sipp_addr> a(SIPP_ADDR, "\"Bob\" <sips:bob@h.example:5061;transport=tcp>;tag=t1;foo=bar");
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(str(a.o.displayName), "\"Bob\"");
    EXPECT_EQ(a.o.uri.scheme.token, static_cast<uint64_t>(SIP_TOKEN_SIPS));
    EXPECT_EQ(str(a.o.uri.user), "bob");
    EXPECT_EQ(str(a.o.uri.host.text), "h.example");
    EXPECT_EQ(a.o.uri.host.port, 5061);
    EXPECT_EQ(span(a.o.uri.hdr), "sips:bob@h.example:5061;transport=tcp");
    EXPECT_EQ(str(a.o.tag), "t1");
    const sipp_hdr* p = sipp_header_first(&a.o.params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "foo");

    // Without angle brackets the parameters belong to the address, not the URI.
    sObj<sipp_addr> bare(SIPP_ADDR, "sip:bob@h.example;tag=t2");
    ASSERT_EQ(bare.rc, 0);
    EXPECT_EQ(str(bare.o.tag), "t2");
    EXPECT_EQ(str(bare.o.uri.host.text), "h.example");
    EXPECT_EQ(sipp_header_first(&bare.o.uri.params), nullptr);

    sObj<sipp_adtg> t(SIPP_ADDR_TAG, "<sip:a@h>;tag=abc+1f+2a+3");
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(str(t.o.tag.tag), "abc");
    EXPECT_EQ(t.o.tag.number1, 0x1fu);
    EXPECT_EQ(t.o.tag.handle, 0x2au);
    EXPECT_EQ(t.o.tag.number2, 3u);
    EXPECT_EQ(span(t.o.tag.hdr), "abc+1f+2a+3");

    sObj<sipp_name_adtg> n(SIPP_NAME_ADDR_TAG, "<tel:+1555>");
    ASSERT_EQ(n.rc, 0);
    EXPECT_EQ(str(n.o.uri.rest), "+1555");
    EXPECT_EQ(n.o.tag.number1, SIPP_NUMBER_ABSENT);  // no tag: the defaults stay

    sObj<sipp_via_branch> v(SIPP_VIA_BRANCH,
                            "SIP/2.0/tcp h:5070;branch=z9hG4bK+a1+b2+ff;lr;received=10.0.0.1;rport (c)");
    ASSERT_EQ(v.rc, 0);
    EXPECT_EQ(str(v.o.transport), "TCP");
    EXPECT_EQ(v.o.host.port, 5070);
    EXPECT_EQ(v.o.ttl, 1);
    // The Via parameter names do not include lr: it is kept as an extension.
    EXPECT_EQ(v.o.lr, 0u);
    EXPECT_EQ(v.o.received.type, SIPP_HOST_IPV4);
    EXPECT_EQ(str(v.o.branch.part1), "a1");
    EXPECT_EQ(str(v.o.branch.part2), "b2");
    EXPECT_EQ(v.o.branch.number, 0xffu);
    EXPECT_EQ(str(v.o.comment), "(c)");
    p = sipp_header_first(&v.o.params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "lr");
    p = sipp_header_next(&v.o.params, p);  // rport is not a parameter of this type
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->name), "rport");

    sObj<sipp_referred_by> r(SIPP_REFERRED_BY, "\"R\" <sip:ref@x.example>;cid=\"12345@x.example\";y");
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(str(r.o.displayName), "\"R\"");
    EXPECT_EQ(str(r.o.uri.rest), "ref@x.example");
    EXPECT_EQ(str(r.o.cid.left), "12345");
    EXPECT_EQ(str(r.o.cid.right), "x.example");
    EXPECT_EQ(span(r.o.cid.hdr), "\"12345@x.example\"");
}

TEST(SipAddressObject, FailedParseLeavesDefaults)
{
    sObj<sipp_via_branch> v(SIPP_VIA_BRANCH, "SIP/2.0/UDP h;ttl=5;branch=bad");
    EXPECT_EQ(v.rc, 7);
    EXPECT_EQ(v.o.ttl, 1);
    EXPECT_EQ(v.o.branch.part1.length, 0u);
    EXPECT_EQ(v.o.host.text.length, 0u);

    sObj<sipp_adtg> t(SIPP_ADDR_TAG, "<sip:a@h>;tag=x+1");
    EXPECT_EQ(t.rc, 7);
    EXPECT_EQ(t.o.tag.number1, SIPP_NUMBER_ABSENT);
    EXPECT_EQ(t.o.uri.scheme.token, static_cast<uint64_t>(SIP_TOKEN_SIP));
}

TEST(SipAddressObject, CopyOwnsItsTextAndComparesEqual)
{
    auto* src = new sObj<sipp_referred_by>(SIPP_REFERRED_BY, "<sip:ref@x.example>;cid=\"1@x\";k=v");
    ASSERT_EQ(src->rc, 0);
    sipp_referred_by copy;
    sipp_obj_init(&copy, SIPP_REFERRED_BY, nullptr);
    ASSERT_EQ(sipp_obj_copy(&copy, &src->o, SIPP_REFERRED_BY, nullptr), 0);
    EXPECT_EQ(sipp_obj_compare(&copy, &src->o, SIPP_REFERRED_BY, nullptr), 0);
    delete src;  // frees every buffer of the source
    EXPECT_EQ(str(copy.cid.left), "1");
    EXPECT_EQ(str(copy.uri.rest), "ref@x.example");
    const sipp_hdr* p = sipp_header_first(&copy.params);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->value), "v");
    sipp_obj_term(&copy, SIPP_REFERRED_BY, nullptr);

    sObj<sipp_via_branch> a(SIPP_VIA_BRANCH, "SIP/2.0/UDP h;branch=z9hG4bK+a+b+1");
    sObj<sipp_via_branch> b(SIPP_VIA_BRANCH, "SIP/2.0/UDP h;branch=z9hG4bK+a+b+2");
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    EXPECT_NE(sipp_obj_compare(&a.o, &b.o, SIPP_VIA_BRANCH, nullptr), 0);
    sipp_via_branch vc;
    sipp_obj_init(&vc, SIPP_VIA_BRANCH, nullptr);
    ASSERT_EQ(sipp_obj_copy(&vc, &a.o, SIPP_VIA_BRANCH, nullptr), 0);
    EXPECT_EQ(sipp_obj_compare(&vc, &a.o, SIPP_VIA_BRANCH, nullptr), 0);
    EXPECT_NE(vc.host.text.text, a.o.host.text.text);
    EXPECT_EQ(str(vc.branch.part1), "a");
    sipp_obj_term(&vc, SIPP_VIA_BRANCH, nullptr);

    // Two SIP addresses that differ only in that one has a tag are equal.
    sObj<sipp_addr> x(SIPP_ADDR, "<sip:a@h>;tag=1");
    sObj<sipp_addr> y(SIPP_ADDR, "<sip:a@h>");
    EXPECT_EQ(sipp_obj_compare(&x.o, &y.o, SIPP_ADDR, nullptr), 0);
    EXPECT_EQ(sipp_addr_compare(&x.o, &y.o, nullptr), 0);
    sObj<sipp_addr> z(SIPP_ADDR, "<sip:a@h>;tag=2");
    EXPECT_NE(sipp_addr_compare(&x.o, &z.o, nullptr), 0);  // both tagged: the tags decide
    sObj<sipp_addr> w(SIPP_ADDR, "<sip:a@H;transport=udp>");
    EXPECT_NE(sipp_addr_compare(&y.o, &w.o, nullptr), 0);  // the transports differ
}
