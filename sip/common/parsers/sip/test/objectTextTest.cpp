// Covers syntax objects as values: text generation (round trips through the
// parser), refresh of an object's own text, moving, hand-over of the text to
// a value, and field-by-field comparison with the particular comparisons.
#include "sipObject.h"
#include "sipObjectText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// An object of any type on the heap, parsed from a text.
struct sAny
{
    std::vector<unsigned char> mem;
    int type;
    int rc;
    sAny(int t, const std::string& text) : mem(sipp_obj_size(t)), type(t)
    {
        sipp_obj_init(mem.data(), t, nullptr);
        rc = sipp_obj_parse_text(text.data(), text.size(), t, mem.data(), nullptr);
    }
    ~sAny() { sipp_obj_term(mem.data(), type, nullptr); }
    void* obj() { return mem.data(); }
    template <typename T>
    T& as()
    {
        return *reinterpret_cast<T*>(mem.data());
    }
};

std::string generated(sAny& a)
{
    const uint64_t n = sipp_obj_calc_length(a.obj(), a.type, nullptr);
    std::string out(n, '\0');
    EXPECT_EQ(sipp_obj_move_text(a.obj(), a.type, out.data(), nullptr), n);
    return out;
}
} // namespace

TEST(SipObjectText, GeneratedTextParsesBackToAnEqualObject)
{
    struct sCase
    {
        int type;
        const char* text;
        const char* expected;  // the generated text
    };
    const sCase cases[] = {
        {SIPP_NAME_ADDR, "\"Bob B\" <sip:bob@biloxi.example.com>;tag=a6c85cf;x=1",
         "\"Bob B\" <sip:bob@biloxi.example.com>;tag=a6c85cf;x=1"},
        {SIPP_NAME_ADDR, "sip:a@b", "<sip:a@b>"},
        {SIPP_CONTACT, "*", "*"},
        {SIPP_ADDR, "\"A\" <sip:a@h.example;transport=tcp>;tag=1;x", "\"A\" <sip:a@h.example;transport=tcp>;tag=1;x"},
        {SIPP_ADDR, "sip:a@h;tag=2", "<sip:a@h>;tag=2"},
        {SIPP_ADDR_TAG, "<sip:a@h>;tag=abc+1f+2a+3", "<sip:a@h>;tag=abc+1f+2a+3"},
        {SIPP_NAME_ADDR_TAG, "B <tel:+1555>;tag=x+0+0+0;k=v", "B <tel:+1555>;tag=x+0+0+0;k=v"},
        {SIPP_VIA_BRANCH, "SIP/2.0/UDP h:5060;branch=z9hG4bK+p1+p2+ff;ttl=3;x-tramo-transport=tls (c)",
         "SIP/2.0/UDP h:5060;ttl=3;branch=z9hG4bK+p1+p2+ff;x-tramo-transport=tls (c)"},
        {SIPP_REFERRED_BY, "<sip:r@x.example>;cid=\"1@x\";y", "<sip:r@x.example>;cid=\"1@x\";y"},
        {SIPP_SIP_URI, "sips:alice:pw@[2001:db8::1]:5061;transport=tcp;lr;foo=bar?Replaces=x%40y",
         "sips:alice:pw@[2001:db8::1]:5061;transport=tcp;lr;foo=bar?Replaces=x%40y"},
        {SIPP_SIP_URI, "sip:192.0.2.1;maddr=192.0.2.9;ttl=5;method=INVITE",
         "sip:192.0.2.1;method=INVITE;ttl=5;maddr=192.0.2.9"},
        {SIPP_SIP_URI, "urn:service:sos.fire", "urn:service:sos.fire"},
        {SIPP_TEL_URI, "tel:+4930123;ext=12;isub=9", "tel:+4930123;ext=12;isub=9"},
        {SIPP_TEL_URI, "tel:5551234;phone-context=+1", "tel:5551234;phone-context=+1"},
        {SIPP_VIA, "SIP/2.0/UDP h.example:5060;branch=z9hG4bK1;rport;received=192.0.2.3",
         "SIP/2.0/UDP h.example:5060;received=192.0.2.3;rport;branch=z9hG4bK1"},
        {SIPP_VIA, "SIP/2.0/TCP [::1]:5061;rport=5070;ttl=3 (note)", "SIP/2.0/TCP [::1]:5061;ttl=3;rport=5070 (note)"},
        {SIPP_CSEQ, "314159  INVITE", "314159 INVITE"},
        {SIPP_RACK, "776656 1 INVITE", "776656 1 INVITE"},
        {SIPP_INTEGER, "4294967296", "4294967296"},
        {SIPP_MEDIA, "multipart/mixed;boundary=\"b1\";x=y", "multipart/mixed;boundary=\"b1\";x=y"},
        {SIPP_EVENT, "refer;id=93809824", "refer;id=93809824"},
        {SIPP_SESS_EXPIRES, "1800;refresher=uac", "1800;refresher=uac"},
        {SIPP_SUB_STATE, "active;expires=600", "active;expires=600"},
        {SIPP_REPLACES, "abc@h;to-tag=1;from-tag=2;early-only", "abc@h;to-tag=1;from-tag=2;early-only"},
        {SIPP_PRIVACY, "id;critical", "critical;id"},
        {SIPP_REASON, "Q.850;cause=16;text=\"Normal\"", "Q.850;cause=16;text=\"Normal\""},
        {SIPP_WARNING, "370 host.example \"Bandwidth\"", "370 host.example \"Bandwidth\""},
        {SIPP_AUTH, "Digest username=\"bob\", realm=\"r\", nc=00000001",
         "Digest username=\"bob\",realm=\"r\",nc=00000001"},
        {SIPP_CHAL, "Digest realm=\"r\", nonce=\"n\", stale=true", "Digest realm=\"r\",nonce=\"n\",stale=true"},
        {SIPP_CALL_INFO, "<cid:a@b>;purpose=EmergencyCallData.ServiceInfo",
         "<cid:a@b>;purpose=EmergencyCallData.ServiceInfo"},
        {SIPP_XBRANDEL_CALL_TYPE, "recording, dss_call", "dss_call,recording"},
        {SIPP_XBRANDEL_CDR, "charge=+1, tid-seq=4", "charge=+1,tid-seq=4"},
        {SIPP_XBRANDEL_IID, "802MAC=00aa", "802MAC=00aa"},
        {SIPP_JOIN, "abc@h;from-tag=2;to-tag=1", "abc@h;to-tag=1;from-tag=2"},
        {SIPP_ALERT_INFO, "<http://x/a.wav>;delay=3", "<http://x/a.wav>;delay=3"},
        {SIPP_MIME_VERSION, "1.0", "1.0"},
        {SIPP_CONTENT_DISPOSITION, "attachment;filename=\"smime.p7m\"", "attachment;filename=\"smime.p7m\""},
        {SIPP_RESOURCE_PRIORITY, "wps.3", "wps.3"},
        {SIPP_X_CHANNEL, "ds/ds1-3/22;ip=192.0.2.9", "ds/ds1-3/22;ip=192.0.2.9"},
        {SIPP_DATE, "Sat, 13 Nov 2010 23:29:00 GMT", "Sat, 13 Nov 2010 23:29:00 GMT"},
        {SIPP_EXPIRES, "Thu, 01 Dec 1994 16:00:00 GMT", "Thu, 01 Dec 1994 16:00:00 GMT"},
        {SIPP_EXPIRES, "3600", "3600"},
        {SIPP_DC_TAG, "abc+1f+deadbeef+2", "abc+1f+deadbeef+2"},
        {SIPP_DC_BRANCH, "z9hG4bK+p1+p2+ff", "z9hG4bK+p1+p2+ff"},
        {SIPP_MSG_ID, "<left@right>", "<left@right>"},
        {SIPP_CHGVEC, "icid-value=\"AyretyU0dm+6O2IrT5tAFrbHLso=\";orig-ioi=home1.net",
         "icid-value=\"AyretyU0dm+6O2IrT5tAFrbHLso=\";orig-ioi=home1.net"},
        {SIPP_BINFO, "0123/4567@192.0.2.1;charge=\"x\"", "0123/4567@192.0.2.1;charge=\"x\""},
        {SIPP_LAES, "192.0.2.7:5060;content=192.0.2.8;key=k1", "192.0.2.7:5060;content=192.0.2.8;key=k1"},
    };
    for (const auto& c : cases)
    {
        sAny a(c.type, c.text);
        ASSERT_EQ(a.rc, 0) << c.text;
        sAny original(c.type, c.text);
        const std::string out = generated(a);
        EXPECT_EQ(out, c.expected) << c.text;
        // The object now refers into the generated text and still equals
        // the object parsed from the original.
        EXPECT_EQ(sipp_obj_compare(a.obj(), original.obj(), c.type, nullptr), 0) << c.text;
        sAny again(c.type, out);
        EXPECT_EQ(again.rc, 0) << out;
        EXPECT_EQ(sipp_obj_compare(again.obj(), original.obj(), c.type, nullptr), 0) << out;
    }
}

TEST(SipObjectText, RefreshGivesTheObjectItsOwnText)
{
    sipp_int i;
    sipp_obj_init(&i, SIPP_INTEGER, nullptr);
    EXPECT_EQ(sipp_obj_refresh_text(&i, SIPP_INTEGER, nullptr), 7);  // nothing to generate
    i.number = 4294967296ull;
    ASSERT_EQ(sipp_obj_refresh_text(&i, SIPP_INTEGER, nullptr), 0);
    EXPECT_EQ(std::string(i.hdr.text, i.hdr.length), "4294967296");
    EXPECT_NE(i.hdr.capacity, 0u);
    EXPECT_EQ(i.number, 4294967296ull);

    sipp_parm v{};
    ASSERT_EQ(sipp_obj_move_to_parm(&i, SIPP_INTEGER, &v, nullptr), 0);
    EXPECT_EQ(std::string(v.text, v.length), "4294967296");
    EXPECT_EQ(i.hdr.text, nullptr);
    EXPECT_EQ(i.number, SIPP_NUMBER_ABSENT);
    sipp_parm_clear(&v, nullptr);
    sipp_obj_term(&i, SIPP_INTEGER, nullptr);

    // Fields changed by hand are written back.
    sAny via(SIPP_VIA, "SIP/2.0/UDP h.example;branch=z9hG4bK1");
    via.as<sipp_via>().rportState = 2;
    ASSERT_EQ(sipp_obj_refresh_text(via.obj(), SIPP_VIA, nullptr), 0);
    EXPECT_EQ(std::string(via.as<sipp_via>().hdr.text, via.as<sipp_via>().hdr.length),
              "SIP/2.0/UDP h.example;rport;branch=z9hG4bK1");
}

TEST(SipObjectText, MovedObjectKeepsItsEntriesAndTheSourceOwnsNothing)
{
    sAny src(SIPP_NAME_ADDR, "<sip:a@b>;tag=1;x=2;y");
    ASSERT_EQ(src.rc, 0);
    sipp_name_addr moved;
    ASSERT_EQ(sipp_obj_move(&moved, src.obj(), SIPP_NAME_ADDR, nullptr), 0);
    // Terminating the source by mistake frees nothing the moved one uses.
    sipp_obj_term(src.obj(), SIPP_NAME_ADDR, nullptr);
    std::vector<std::string> names;
    for (const sipp_hdr* h = sipp_header_first(&moved.params); h != nullptr; h = sipp_header_next(&moved.params, h))
        names.emplace_back(h->name.text, h->name.length);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(std::string(moved.tag.text, moved.tag.length), "1");
    sipp_obj_term(&moved, SIPP_NAME_ADDR, nullptr);
    sipp_obj_init(src.obj(), SIPP_NAME_ADDR, nullptr);
}

TEST(SipObjectCompare, FieldModesAndParticularComparisons)
{
    struct sCase
    {
        int type;
        const char* a;
        const char* b;
        bool equal;
    };
    const sCase cases[] = {
        // A tag missing on one side makes no difference (mode 4).
        {SIPP_NAME_ADDR, "<sip:a@b>;tag=1", "<sip:a@b>", true},
        {SIPP_NAME_ADDR, "<sip:a@b>;tag=1", "<sip:a@b>;tag=2", false},
        {SIPP_NAME_ADDR, "\"X\" <sip:a@b>", "\"x\" <SIP:a@b>", true},  // display name and scheme ignore case
        {SIPP_SIP_URI, "sip:a:pw@h", "sip:a:PW@h", false},            // the password is exact
        {SIPP_SIP_URI, "sip:a@192.0.2.1:5060", "sip:a@192.0.2.1", false},
        {SIPP_VIA, "SIP/2.0/UDP h;branch=z9hG4bKa", "SIP/2.0/udp H;branch=Z9HG4BKA", true},
        {SIPP_CSEQ, "1 INVITE", "2 INVITE", false},
        {SIPP_PRIVACY, "id", "id;critical", false},
        // Replaces: the tags ignore case, the Call-ID is exact.
        {SIPP_REPLACES, "a1@h;to-tag=Xy;from-tag=zW", "a1@h;to-tag=xY;from-tag=Zw", true},
        {SIPP_REPLACES, "a1@h;to-tag=x;from-tag=y", "A1@h;to-tag=x;from-tag=y", false},
        {SIPP_REPLACES, "a1@h;to-tag=x;from-tag=y", "a1@h;to-tag=x;from-tag=q", false},
        // The two parts of a branch object ignore case; its number counts.
        {SIPP_DC_BRANCH, "z9hG4bK+AbC+dEf+1f", "z9hG4bK+aBc+DeF+1f", true},
        {SIPP_DC_BRANCH, "z9hG4bK+abc+def+1f", "z9hG4bK+abc+def+2f", false},
        {SIPP_VIA_BRANCH, "SIP/2.0/UDP h;branch=z9hG4bK+AB+cd+3", "SIP/2.0/UDP h;branch=z9hG4bK+ab+CD+3", true},
    };
    for (const auto& c : cases)
    {
        sAny a(c.type, c.a);
        sAny b(c.type, c.b);
        ASSERT_EQ(a.rc, 0) << c.a;
        ASSERT_EQ(b.rc, 0) << c.b;
        EXPECT_EQ(sipp_obj_compare(a.obj(), b.obj(), c.type, nullptr) == 0, c.equal) << c.a << " / " << c.b;
    }

    sAny h(SIPP_HOST, "example.com");
    sAny h5060(SIPP_HOST, "EXAMPLE.com:5060");
    sAny h5061(SIPP_HOST, "example.com:5061");
    EXPECT_NE(sipp_host_compare(&h.as<sipp_host>(), &h5060.as<sipp_host>(), nullptr), 0);
    EXPECT_EQ(sipp_host_compare_RFC2543(&h.as<sipp_host>(), &h5060.as<sipp_host>(), nullptr), 0);
    EXPECT_NE(sipp_host_compare_RFC2543(&h.as<sipp_host>(), &h5061.as<sipp_host>(), nullptr), 0);

    sAny c1(SIPP_CONTACT, "*");
    sAny c2(SIPP_CONTACT, "*");
    sAny c3(SIPP_CONTACT, "<sip:a@b>;tag=9");
    sAny c4(SIPP_CONTACT, "<sip:a@b>");
    EXPECT_EQ(sipp_contact_compare(&c1.as<sipp_contact>(), &c2.as<sipp_contact>(), nullptr), 0);
    EXPECT_NE(sipp_contact_compare(&c1.as<sipp_contact>(), &c3.as<sipp_contact>(), nullptr), 0);
    EXPECT_EQ(sipp_contact_compare(&c3.as<sipp_contact>(), &c4.as<sipp_contact>(), nullptr), 0);

    sAny v1(SIPP_VIA, "SIP/2.0/UDP h;branch=z9hG4bK1");
    sAny v2(SIPP_VIA, "SIP/2.0/UDP h;branch=z9hG4bK2");
    EXPECT_NE(sipp_via_compare(&v1.as<sipp_via>(), &v2.as<sipp_via>(), nullptr), 0);

    sipp_object x{};
    sipp_object y{};
    x.text = "Abc";
    x.length = 3;
    y.text = "aBC";
    y.length = 3;
    EXPECT_EQ(sipp_base_compare(&x, &y, nullptr), 0);
    y.length = 2;
    EXPECT_EQ(sipp_base_compare(&x, &y, nullptr), 1);
}

TEST(SipObjectCompare, CopyComparesEqualAndOutlivesItsSource)
{
    auto* src = new sAny(SIPP_NAME_ADDR, "\"A\" <sip:a@b>;tag=7;ext=v");
    ASSERT_EQ(src->rc, 0);
    sipp_name_addr copy;
    sipp_obj_init(&copy, SIPP_NAME_ADDR, nullptr);
    ASSERT_EQ(sipp_obj_copy(&copy, src->obj(), SIPP_NAME_ADDR, nullptr), 0);
    EXPECT_EQ(sipp_obj_compare(&copy, src->obj(), SIPP_NAME_ADDR, nullptr), 0);
    delete src;
    EXPECT_EQ(std::string(copy.displayName.text, copy.displayName.length), "\"A\"");
    const uint64_t n = sipp_obj_calc_length(&copy, SIPP_NAME_ADDR, nullptr);
    std::string out(n, '\0');
    sipp_obj_move_text(&copy, SIPP_NAME_ADDR, out.data(), nullptr);
    EXPECT_EQ(out, "\"A\" <sip:a@b>;tag=7;ext=v");
    sipp_obj_term(&copy, SIPP_NAME_ADDR, nullptr);
}

TEST(SipSyntaxDate, CalendarRulesAndWeekday)
{
    struct sCase
    {
        const char* text;
        int rc;
    };
    const sCase cases[] = {
        {"Thu, 29 Feb 2024 00:00:00 GMT", 0},   // a leap year
        {"Sat, 01 Jan 2000 12:00:00 GMT", 0},
        {"Fri, 29 Feb 2023 00:00:00 GMT", 7},   // not a leap year
        {"Mon, 29 Feb 2024 00:00:00 GMT", 7},   // the weekday does not match the calendar
        {"Tue, 31 Apr 2024 00:00:00 GMT", 7},
        {"Wed, 16 Dec 2026 24:00:00 GMT", 7},
        {"Wed, 16 Dec 2026 20:60:00 GMT", 7},
        {"wed, 16 Dec 2026 20:00:00 GMT", 7},   // names are case-sensitive
        {"Wed, 16 dec 2026 20:00:00 GMT", 7},
        {"Wed, 16 Dec 0999 20:00:00 GMT", 7},
        {"Wed, 16 Dec 2026 20:00:00 UTC", 7},
        {"Wed, 16 Dec 2026", 7},
        {"Wed, 6 Dec 2026 20:00:00 GMT", 7},    // the 6th of December 2026 is a Sunday
        {"Sun, 6 Dec 2026 20:00:00 GMT", 0},
    };
    for (const auto& c : cases)
    {
        sAny d(SIPP_DATE, c.text);
        EXPECT_EQ(d.rc, c.rc) << c.text;
        if (c.rc == 0)
        {
            EXPECT_NE(d.as<sipp_date_obj>().date.month, 0) << c.text;
        }
    }
    sAny e(SIPP_EXPIRES, "3600");
    ASSERT_EQ(e.rc, 0);
    EXPECT_EQ(e.as<sipp_expires>().number, 3600u);
    EXPECT_EQ(e.as<sipp_expires>().date.month, 0);

    sAny early(SIPP_DATE, "Sat, 01 Jan 2000 12:00:00 GMT");
    sAny late(SIPP_DATE, "Sun, 02 Jan 2000 12:00:00 GMT");
    sipp_date_obj unset;
    sipp_obj_init(&unset, SIPP_DATE, nullptr);
    EXPECT_LT(sipp_obj_compare(early.obj(), late.obj(), SIPP_DATE, nullptr), 0);
    EXPECT_LT(sipp_obj_compare(&unset, early.obj(), SIPP_DATE, nullptr), 0);
    EXPECT_EQ(sipp_obj_calc_length(&unset, SIPP_DATE, nullptr), 0u);
    EXPECT_EQ(sipp_obj_calc_length(early.obj(), SIPP_DATE, nullptr), 29u);
}

// Table-driven generation: tables describing a CSeq, an integer and the
// parameters of a Via, walked by the length and text passes.
namespace
{
constexpr sipp_field_desc kCseqNumber{SIPP_FIELD_NUM64, offsetof(sipp_cseq, number), SIPP_NUMBER_ABSENT, 0};
constexpr sipp_field_desc kCseqMethod{SIPP_FIELD_VALUE, offsetof(sipp_cseq, method), SIPP_TOKEN_NONE, 1};
constexpr sipp_syntax kCseqElements[] = {
    {SIPP_EL_DECIMAL, 0, SIPP_EF_MANDATORY, {}, 0, 0, &kCseqNumber},
    {SIPP_EL_TOKEN, ' ', SIPP_EF_MANDATORY, {}, 0, 0, &kCseqMethod},
};
constexpr sipp_stable kCseqTable{2, 0, kCseqElements, 0, {}, "cseq"};

constexpr sipp_field_desc kIntNumber{SIPP_FIELD_NUM64, offsetof(sipp_int, number), 0, 0};
// Presence-driven, bits from 3 on: the number, then a "#" standing alone.
constexpr sipp_syntax kIntElements[] = {
    {SIPP_EL_DECIMAL, 0, 0, {}, 0, 0, &kIntNumber},
    {SIPP_EL_CHAR, ' ', 0, {}, '#', 0, nullptr},
};
constexpr sipp_stable kIntPresence{2, 0, kIntElements, SIPP_GEN_PRESENCE | 3, {}, "int"};
constexpr sipp_stable kIntChoice{2, 1, kIntElements, 0, {}, "int-choice"};

constexpr sipp_field_desc kViaRport{SIPP_FIELD_NUM8, offsetof(sipp_via, rportState), 1, 0};
constexpr sipp_field_desc kViaAlias{SIPP_FIELD_FLAG, offsetof(sipp_via, alias), 0, 0};
constexpr sipp_field_desc kViaBranch{SIPP_FIELD_VALUE, offsetof(sipp_via, branch), SIPP_TOKEN_NONE, 1};
constexpr sipp_field_desc kViaParams{SIPP_FIELD_LIST, offsetof(sipp_via, params), 0, 0};
constexpr sipp_lentry kViaEntries[] = {
    {265, {SIPP_EL_COMPLEX, 0, 0, {}, 2, 0, &kViaRport}},
    {259, {SIPP_EL_CHAR, 0, 0, {}, 0, 0, &kViaAlias}},
    {260, {SIPP_EL_TOKEN, 0, 0, {}, 25, 0, &kViaBranch}},
    {SIPP_TOKEN_NONE, {SIPP_EL_CATCH_ALL, 0, 0, {}, 0, 0, &kViaParams}},
};
constexpr sipp_ltable kViaParmsTable{4, ';', {}, kViaEntries, "via-parms"};

bool inside(const char* p, const std::string& s)
{
    return p >= s.data() && p < s.data() + s.size();
}
} // namespace

TEST(SipObjectTableText, TableGenerationWritesWithinTheEstimateAndRebasesFields)
{
    struct sCase
    {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"1 INVITE", "1 INVITE"},
        {"4294967296 BYE", "4294967296 BYE"},
        {"18446744073709551615 ACK", "18446744073709551615 ACK"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        sAny a(SIPP_CSEQ, c.text);
        ASSERT_EQ(a.rc, 0);
        const uint64_t estimate = sipp_obj_calc_length_proc(a.obj(), &kCseqTable, nullptr);
        std::string out(estimate, '\0');
        const uint64_t n = sipp_obj_move_text_proc(a.obj(), &kCseqTable, out.data(), nullptr);
        ASSERT_LE(n, estimate);
        out.resize(n);
        EXPECT_EQ(out, c.expected);
        auto& cseq = a.as<sipp_cseq>();
        EXPECT_TRUE(inside(cseq.method.text, out));
        EXPECT_EQ(cseq.hdr.text, out.data());
        EXPECT_EQ(cseq.hdr.length, n);
        cseq.hdr.text = nullptr;  // the buffer is the test's, not the object's
        cseq.hdr.length = 0;
    }
}

TEST(SipObjectTableText, MandatoryElementMissingWritesNothing)
{
    sAny a(SIPP_CSEQ, "7 INVITE");
    ASSERT_EQ(a.rc, 0);
    a.as<sipp_cseq>().number = SIPP_NUMBER_ABSENT;
    EXPECT_EQ(sipp_obj_calc_length_proc(a.obj(), &kCseqTable, nullptr), 0u);
    char out[64] = {};
    EXPECT_EQ(sipp_obj_move_text_proc(a.obj(), &kCseqTable, out, nullptr), 0u);
    EXPECT_EQ(out[0], '\0');
    // The element alone: its estimate includes its separator.
    EXPECT_EQ(sipp_element_calc_length(a.obj(), &kCseqElements[1], nullptr), 7u);
    EXPECT_EQ(sipp_element_move_text(a.obj(), &kCseqElements[1], out, nullptr), 7u);
    EXPECT_EQ(std::string(out, 7), " INVITE");
}

TEST(SipObjectTableText, PresenceBitsDecideWhatIsWritten)
{
    struct sBit
    {
        uint16_t generation;
        uint32_t index;
        uint16_t mask;
    } const bits[] = {
        {SIPP_GEN_PRESENCE | 3, 0, 0x0008}, {SIPP_GEN_PRESENCE | 3, 1, 0x0010},
        {SIPP_GEN_PRESENCE | 15, 0, 0x8000}, {SIPP_GEN_PRESENCE | 15, 1, 0},
        {3, 0, 0},
    };
    for (const auto& b : bits)
    {
        const sipp_stable t{2, 0, kIntElements, b.generation, {}, "t"};
        EXPECT_EQ(sipp_presence_bit(&t, b.index), b.mask) << b.generation << "/" << b.index;
    }

    sipp_int i{};
    sipp_obj_init(&i, SIPP_INTEGER, nullptr);
    i.number = 42;
    i.hdr.presence = 0x0001;  // bits outside the table's range are left alone
    EXPECT_EQ(sipp_obj_calc_length_proc(&i, &kIntPresence, nullptr), 20u + 2u);
    EXPECT_EQ(i.hdr.presence, 0x0001 | 0x0008 | 0x0010);
    i.number = 0;
    sipp_obj_calc_length_proc(&i, &kIntPresence, nullptr);
    EXPECT_EQ(i.hdr.presence, 0x0001 | 0x0010);
    // The text pass reads the bits rather than the fields.
    i.number = 9;
    char out[32] = {};
    const uint64_t n = sipp_obj_move_text_proc(&i, &kIntPresence, out, nullptr);
    EXPECT_EQ(std::string(out, n), " #");
    i.hdr.text = nullptr;
    i.hdr.length = 0;
    sipp_obj_term(&i, SIPP_INTEGER, nullptr);
}

TEST(SipObjectTableText, ChoiceTableStopsAtTheFirstElementWritten)
{
    struct sCase
    {
        uint64_t number;
        uint64_t estimate;
        const char* expected;
    } const cases[] = {{4294967296u, 20, "4294967296"}, {0, 2, " #"}};
    for (const auto& c : cases)
    {
        sipp_int i{};
        sipp_obj_init(&i, SIPP_INTEGER, nullptr);
        i.number = c.number;
        EXPECT_EQ(sipp_obj_calc_length_proc(&i, &kIntChoice, nullptr), c.estimate);
        char out[32] = {};
        const uint64_t n = sipp_obj_move_text_proc(&i, &kIntChoice, out, nullptr);
        EXPECT_EQ(std::string(out, n), c.expected);
        i.hdr.text = nullptr;
        i.hdr.length = 0;
        sipp_obj_term(&i, SIPP_INTEGER, nullptr);
    }
}

TEST(SipObjectTableText, ParameterListNamedFirstThenExtensions)
{
    struct sCase
    {
        const char* via;
        uint8_t rportState;
        uint16_t rport;
        const char* expected;
    } const cases[] = {
        {"SIP/2.0/UDP h.example;rport;branch=z9hG4bK1;x=2;y", 2, 0, "rport;branch=z9hG4bK1;x=2;y"},
        {"SIP/2.0/UDP h.example;branch=z9hG4bK1;rport", 3, 5062, "rport=5062;branch=z9hG4bK1"},
        {"SIP/2.0/UDP h.example;alias;y", 1, 0, "alias;y"},
        {"SIP/2.0/UDP h.example", 1, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.via);
        sAny a(SIPP_VIA, c.via);
        ASSERT_EQ(a.rc, 0);
        auto& v = a.as<sipp_via>();
        v.rportState = c.rportState;
        v.rport = c.rport;
        const uint64_t estimate = sipp_list_calc_length(a.obj(), &kViaParmsTable, nullptr);
        std::string out(estimate + 1, '\0');
        const uint64_t n = sipp_list_move_text(a.obj(), &kViaParmsTable, out.data(), nullptr);
        ASSERT_LE(n, estimate);
        out.resize(n);
        EXPECT_EQ(out, c.expected);
        if (v.branch.length != 0)
        {
            EXPECT_TRUE(inside(v.branch.text, out));
        }
        for (const sipp_hdr* h = sipp_header_first(&v.params); h != nullptr; h = sipp_header_next(&v.params, h))
        {
            EXPECT_TRUE(inside(h->name.text, out));
        }
        // Fields now refer into out; drop them before out goes away.
        sipp_obj_term(a.obj(), SIPP_VIA, nullptr);
        sipp_obj_init(a.obj(), SIPP_VIA, nullptr);
    }
}

TEST(SipObjectTableText, CopyFixupRebasesOntoTheCopiedText)
{
    sAny src(SIPP_NAME_ADDR, "\"Al\" <sip:a@b>;tag=1;x=2");
    ASSERT_EQ(src.rc, 0);
    sAny dst(SIPP_NAME_ADDR, "<sip:c@d>");
    sipp_obj_term(dst.obj(), SIPP_NAME_ADDR, nullptr);
    const auto& s = src.as<sipp_name_addr>();
    std::memcpy(dst.obj(), src.obj(), sizeof(sipp_name_addr));
    std::string text(s.hdr.text, s.hdr.length);
    auto& d = dst.as<sipp_name_addr>();
    d.hdr.text = text.data();
    d.hdr.capacity = 0;
    d.hdr.link = {&d.hdr.link, &d.hdr.link, &d.hdr};
    ASSERT_EQ(sipp_obj_copy_fixup(dst.obj(), src.obj(), SIPP_NAME_ADDR, nullptr), 0);
    EXPECT_TRUE(inside(d.tag.text, text));
    EXPECT_TRUE(inside(d.displayName.text, text));
    const sipp_hdr* x = sipp_header_first(&d.params);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x, sipp_header_first(&s.params));
    EXPECT_TRUE(inside(x->name.text, text));
    EXPECT_EQ(sipp_obj_compare(dst.obj(), src.obj(), SIPP_NAME_ADDR, nullptr), 0);
    sipp_obj_term(dst.obj(), SIPP_NAME_ADDR, nullptr);
    sipp_obj_init(dst.obj(), SIPP_NAME_ADDR, nullptr);
}
