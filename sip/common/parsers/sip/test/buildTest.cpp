// Covers header editing of message buffers (adding, inserting, removing,
// lists of objects in and out) and the message builders.
#include "headerFields.h"
#include "sipBuild.h"
#include "sipObjectText.h"
#include "sipSamples.h"
#include "spiPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Headers of a buffer in list order as "Name: value".
std::vector<std::string> headers(const sip_ips* b)
{
    std::vector<std::string> out;
    for (uint64_t e = sipm_header_next(b, SIPM_HEADERS_OFFSET); e != 0; e = sipm_header_next(b, e))
    {
        const auto* h = sipm_at<sipm_header_entry>(b, e);
        const std::string name = h->name.token != 0 ? sip_token_encoding(0, h->name.token, nullptr)
                                                    : std::string(sipm_parm_text(b, &h->name), h->name.length);
        const std::string value = h->value.token != 0 ? sip_token_encoding(0, h->value.token, nullptr)
                                                      : std::string(sipm_parm_text(b, &h->value), h->value.length);
        out.push_back(name + ": " + value);
    }
    return out;
}

struct sBuf
{
    sip_ips* b = nullptr;
    ~sBuf()
    {
        if (b != nullptr)
            nbb_free_buffer(b, nullptr);
    }
};

std::vector<std::string> texts(const sipp_link& list)
{
    std::vector<std::string> out;
    for (const sipp_link* l = list.next; l != &list; l = l->next)
    {
        const auto* o = static_cast<const sipp_object*>(l->owner);
        out.emplace_back(o->text, o->length);
    }
    return out;
}
} // namespace

TEST(SipHeaderEditing, InsertFrontAndBackRemoveAndAdd)
{
    sBuf m;
    ASSERT_EQ(sipb_gen_sig(0, &m.b, SIP_TOKEN_INVITE, nullptr), 0);
    ASSERT_EQ(sipm_header_insert_text(&m.b, SIP_TOKEN_CALL_ID, "abc", 3, nullptr), 0);
    sipp_parm v{};
    v.text = "1 INVITE";
    v.length = 8;
    ASSERT_EQ(sipm_header_insert_parm(&m.b, SIP_TOKEN_CSEQ, &v, nullptr), 0);
    ASSERT_EQ(sipm_header_insert_integer(&m.b, SIP_TOKEN_MAX_FORWARDS, 70, nullptr), 0);
    ASSERT_EQ(sipm_header_insert_integer(&m.b, SIP_TOKEN_CONTENT_LENGTH, 4294967296ull, nullptr), 0);
    // Text goes to the front, a parm to the back.
    EXPECT_EQ(headers(m.b), (std::vector<std::string>{"Content-Length: 4294967296", "Max-Forwards: 70",
                                                      "Call-ID: abc", "CSeq: 1 INVITE"}));

    uint64_t at = 0;
    const uint64_t callId = sipm_header_find(m.b, SIPM_HEADERS_OFFSET, SIP_TOKEN_CALL_ID, nullptr);
    ASSERT_EQ(sipm_text_header_add_after(&m.b, callId, "X-Own", 5, &at, nullptr), 0);
    ASSERT_NE(at, 0u);
    sipm_parm_copy_text_in(&m.b, at + offsetof(sipm_header_entry, value), "1", 1, nullptr);
    ASSERT_EQ(sipm_header_add_before(&m.b, SIPM_HEADERS_OFFSET, SIP_TOKEN_SUBJECT, &at, nullptr), 0);
    EXPECT_EQ(headers(m.b), (std::vector<std::string>{"Content-Length: 4294967296", "Max-Forwards: 70",
                                                      "Call-ID: abc", "X-Own: 1", "CSeq: 1 INVITE", "Subject: "}));

    sipm_header_remove_all(m.b, SIP_TOKEN_MAX_FORWARDS, nullptr);
    sipm_header_remove_all(m.b, SIP_TOKEN_CONTENT_LENGTH, nullptr);
    EXPECT_EQ(sipm_header_find(m.b, SIPM_HEADERS_OFFSET, SIP_TOKEN_MAX_FORWARDS, nullptr), 0u);
    EXPECT_EQ(headers(m.b).front(), "Call-ID: abc");

    // A position outside the control area is refused.
    EXPECT_EQ(sipm_header_add_after(&m.b, m.b->ctrl_size, SIP_TOKEN_TO, &at, nullptr), 14);
    EXPECT_EQ(at, 0u);
}

TEST(SipHeaderEditing, ManyHeadersGrowTheBuffer)
{
    sBuf m;
    ASSERT_EQ(sipb_gen_sig(0, &m.b, SIP_TOKEN_OPTIONS, nullptr), 0);
    const std::string value(300, 'v');
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(sipm_header_insert_text(&m.b, SIP_TOKEN_SUBJECT, value.data(), value.size(), nullptr), 0);
    EXPECT_EQ(headers(m.b).size(), 100u);
    EXPECT_EQ(headers(m.b)[99], "Subject: " + value);
}

TEST(SipHeaderEditing, ListsOfObjectsInAndOut)
{
    std::string text = sipsamples::ok200();
    cSip sip;
    ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
    const sip_ips* parsed = sip.getParserInfo()->msgBuf;

    sipp_link vias;
    sipp_list_init(&vias);
    ASSERT_EQ(sipm_header_copy_list_out(parsed, SIPM_HEADERS_OFFSET, SIP_TOKEN_VIA, &vias, 0, nullptr), 0);
    ASSERT_EQ(texts(vias).size(), 3u);
    EXPECT_EQ(texts(vias)[0].substr(0, 35), "SIP/2.0/UDP server10.biloxi.example");

    sipp_link routes;
    sipp_list_init(&routes);
    ASSERT_EQ(sipm_header_parse_list_out(parsed, SIPM_HEADERS_OFFSET, SIP_TOKEN_RECORD_ROUTE, SIPP_NAME_ADDR,
                                         &routes, 1, nullptr),
              0);
    // Front insertion reverses the order.
    EXPECT_EQ(texts(routes), (std::vector<std::string>{"<sip:bigbox3.site3.atlanta.example.com;lr>",
                                                        "<sip:server10.biloxi.example.com;lr>"}));

    sBuf m;
    ASSERT_EQ(sipb_gen_sig(0, &m.b, SIP_TOKEN_BYE, nullptr), 0);
    ASSERT_EQ(sipm_header_insert_list(&m.b, SIP_TOKEN_ROUTE, &routes, 0, nullptr), 0);
    ASSERT_EQ(sipm_header_insert_list(&m.b, SIP_TOKEN_VIA, &vias, 1, nullptr), 0);
    const auto h = headers(m.b);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0].substr(0, 40), "Via: SIP/2.0/UDP pc33.atlanta.example.co");
    EXPECT_EQ(h[3], "Route: <sip:bigbox3.site3.atlanta.example.com;lr>");
    EXPECT_EQ(h[4], "Route: <sip:server10.biloxi.example.com;lr>");

    sipp_list_destroy(&vias, nullptr);
    sipp_obj_list_destroy(&routes, SIPP_NAME_ADDR, nullptr);
    EXPECT_EQ(vias.next, &vias);
    EXPECT_EQ(routes.next, &routes);

    // A value that does not parse destroys the whole list.
    std::string bad = sipsamples::withBody("OPTIONS sip:a@b SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
                                           "Route: <sip:a@b>, ;;;\r\n",
                                           "");
    cSip s2;
    s2.parse(bad.data(), static_cast<int>(bad.size()));
    sipp_list_init(&routes);
    EXPECT_NE(sipm_header_parse_list_out(s2.getParserInfo()->msgBuf, SIPM_HEADERS_OFFSET, SIP_TOKEN_ROUTE,
                                         SIPP_NAME_ADDR, &routes, 0, nullptr),
              0);
    EXPECT_EQ(routes.next, &routes);
}

TEST(SipBuilders, TypesMethodsAndTransactionInformation)
{
    sip_trn_inf info{};
    for (int i = 0; i < 8; ++i)
        info.word[i] = 100 + i;
    struct sCase
    {
        const char* name;
        int (*build)(const sip_trn_inf*, sip_ips**);
        uint64_t type;
        uint64_t method;
        std::vector<int> copied;
    };
    const sCase cases[] = {
        {"ack", [](const sip_trn_inf* i, sip_ips** b) { return sipb_ack_trn_inf(i, 0, b, nullptr); }, SIPB_TYPE_ACK,
         SIP_TOKEN_ACK, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"prack", [](const sip_trn_inf* i, sip_ips** b) { return sipb_prack_trn_inf(i, 0, b, nullptr); },
         SIPB_TYPE_PRACK, SIP_TOKEN_PRACK, {0, 1, 2, 3, 4, 5, 7}},
        {"cancel", [](const sip_trn_inf* i, sip_ips** b) { return sipb_cancel_trn_inf(i, 0, b, nullptr); },
         SIPB_TYPE_CANCEL, SIP_TOKEN_CANCEL, {0, 1, 2, 4, 5, 6}},
        {"response",
         [](const sip_trn_inf* i, sip_ips** b) { return sipb_response_trn_inf(486, "Busy Here", 9, i, 0, b, nullptr); },
         SIPB_TYPE_RESPONSE, 0, {0, 1, 2, 4, 5, 6}},
    };
    for (const auto& c : cases)
    {
        sBuf m;
        ASSERT_EQ(c.build(&info, &m.b), 0) << c.name;
        EXPECT_EQ(m.b->type, c.type) << c.name;
        const sip_ctrl_block* cb = sipm_ctrl(m.b);
        EXPECT_EQ(cb->method.token, c.method) << c.name;
        for (int w = 0; w < 8; ++w)
        {
            const bool kept = std::find(c.copied.begin(), c.copied.end(), w) != c.copied.end();
            EXPECT_EQ(cb->trn_inf[w], kept ? info.word[w] : 0u) << c.name << " word " << w;
        }
        // The information may lie in the buffer being reused.
        ASSERT_EQ(c.build(reinterpret_cast<const sip_trn_inf*>(cb->trn_inf), &m.b), 0) << c.name;
        EXPECT_EQ(sipm_ctrl(m.b)->trn_inf[0], 100u) << c.name;
    }
    sBuf r;
    ASSERT_EQ(sipb_response_trn_inf(486, "Busy Here", 9, nullptr, 0, &r.b, nullptr), 0);
    EXPECT_EQ(sipm_ctrl(r.b)->status_code, 486);
    EXPECT_EQ(std::string(sipm_parm_text(r.b, &sipm_ctrl(r.b)->reason), sipm_ctrl(r.b)->reason.length), "Busy Here");
}

TEST(SipBuilders, ResponseCarriesTheMethodOfABuiltRequestOnly)
{
    sBuf invite;
    ASSERT_EQ(sipb_gen_sig(0, &invite.b, SIP_TOKEN_INVITE, nullptr), 0);
    sipm_ctrl(invite.b)->trn_inf[1] = 7;
    *sipm_at<uint8_t>(invite.b, 642) = 9;
    const uint16_t provisional = 0x1234;
    std::memcpy(sipm_at<uint8_t>(invite.b, 688), &provisional, 2);

    const std::pair<uint16_t, uint16_t> statuses[] = {{180, 0x1234}, {200, 0}};
    for (const auto& [status, expectWord] : statuses)
    {
        sBuf resp;
        ASSERT_EQ(sipb_response(status, "x", 1, invite.b, 0, &resp.b, nullptr), 0);
        EXPECT_EQ(sipm_ctrl(resp.b)->method.token, SIP_TOKEN_INVITE);
        EXPECT_EQ(sipm_ctrl(resp.b)->trn_inf[1], 7u);
        EXPECT_EQ(*sipm_at<uint8_t>(resp.b, 642), 9);
        uint16_t word = 0;
        std::memcpy(&word, sipm_at<uint8_t>(resp.b, 688), 2);
        EXPECT_EQ(word, expectWord) << status;
    }

    std::string text = sipsamples::invite();
    cSip sip;
    ASSERT_EQ(sip.parse(text.data(), static_cast<int>(text.size())), 0);
    sBuf resp;
    ASSERT_EQ(sipb_response(180, "Ringing", 7, sip.getParserInfo()->msgBuf, 0, &resp.b, nullptr), 0);
    EXPECT_EQ(sipm_ctrl(resp.b)->method.token, 0u);

    // The request buffer itself may become the response.
    sBuf self;
    ASSERT_EQ(sipb_gen_sig(0, &self.b, SIP_TOKEN_INVITE, nullptr), 0);
    ASSERT_EQ(sipb_response(183, "Progress", 8, self.b, 0, &self.b, nullptr), 0);
    EXPECT_EQ(self.b->type, SIPB_TYPE_RESPONSE);
    EXPECT_EQ(sipm_ctrl(self.b)->method.token, SIP_TOKEN_INVITE);

    sipp_parm method{};
    method.text = "FOO";
    method.length = 3;
    sBuf foo;
    ASSERT_EQ(sipb_request(&method, 0, &foo.b, nullptr), 0);
    EXPECT_EQ(std::string(sipm_parm_text(foo.b, &sipm_ctrl(foo.b)->method), 3), "FOO");
}

TEST(SipObjectLists, ParseTextMoveAndCreate)
{
    sipp_link list;
    sipp_list_init(&list);
    const std::string text = "<sip:a@b>, \"X\" <sip:c@d>;tag=1";
    ASSERT_EQ(sipp_obj_list_parse_text(text.data(), text.size(), &list, SIPP_NAME_ADDR, nullptr), 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"<sip:a@b>", "\"X\" <sip:c@d>;tag=1"}));
    // A failing element leaves the list as it was.
    const std::string bad = "<sip:e@f>, <<";
    EXPECT_NE(sipp_obj_list_parse_text(bad.data(), bad.size(), &list, SIPP_NAME_ADDR, nullptr), 0);
    EXPECT_EQ(texts(list).size(), 2u);

    sipp_link other;
    sipp_list_init(&other);
    sipp_list_move(&other, &list, nullptr);
    EXPECT_EQ(list.next, &list);
    EXPECT_EQ(texts(other).size(), 2u);
    sipp_obj_list_destroy(&other, SIPP_NAME_ADDR, nullptr);

    sipp_hdr* h = nullptr;
    ASSERT_EQ(sipp_header_create(&h, nullptr), 0);
    EXPECT_EQ(h->name.length, 0u);
    spiBlockFree(h);

    sipp_object* o = nullptr;
    ASSERT_EQ(sipp_base_create(&o, nullptr), 0);
    ASSERT_EQ(sipp_base_alloc_mem(o, 64, nullptr), 0);
    EXPECT_EQ(o->capacity, 64u);
    sipp_base_destroy(o, nullptr);
}
