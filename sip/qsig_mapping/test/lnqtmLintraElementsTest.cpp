// The proprietary Lintra-N elements: classmarks both ways and the private
// network-specific facility requests and answers.
#include "LnqtmClassmarks.h"
#include "LnqtmPnsf.h"
#include "qsigTestFacade.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Q931::ITU_IE element(uint8_t id, const Bytes& contents)
{
    Bytes octets{id, static_cast<uint8_t>(contents.size())};
    octets.insert(octets.end(), contents.begin(), contents.end());
    return Q931::ITU_IE::MakeIE(octets.data(), octets.size());
}

const Bytes kDefaultElement = {0x03, 0x18, 0x02, 0x00, 0x06, 0x20, 0x11, 0x01, 0x00, 0x42, 0x04, 0x00, 0x00, 0x00,
                               0x00, 0xC0, 0xFE, 0x80, 0x85, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};

TEST(LnqtmClassmarks, BuiltFromTheCallEngine)
{
    // A call neither of reverse charge nor intercom.
    cTestFacade facade;
    facade.setReverseChargeAllowed(false);
    Bytes list;
    LNQTM::add_classmarks(&facade, nullptr, list);
    EXPECT_EQ(list, kDefaultElement);
    EXPECT_TRUE(facade.traced("No UCE classmarks: using default values"));
    EXPECT_TRUE(facade.traced("TX CLASSMARKS"));
    EXPECT_TRUE(facade.traced("OCT 6: 85"));

    // (engine bits) -> the octets that change from the default element.
    struct sCase
    {
        const char* what;
        uint32_t marks;
        std::vector<std::pair<std::size_t, uint8_t>> changed;  // element offset, octet
    };
    const sCase cases[] = {
        {"internal", 0, {}},
        {"external", UCE_CLASSMARK_EXTERNAL_CALL, {{18, 0x81}}},
        {"transfer not allowed", UCE_CT_NOT_ALLOWED, {{3, 0x40}}},
        {"path replacement not possible", UCE_PR_NOT_POSSIBLE, {{7, 0x21}}},
        {"hold not allowed", UCE_CLASSMARK_HOLD_NOT_ALLOWED, {{4, 0x46}}},
        {"pickup not allowed", UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED, {{10, 0x05}}},
        {"bit 0x80", 0x0080, {{2, 0x22}, {3, 0x01}}},
        {"bit 0x200 and forced-release protection", 0x0200 | UCE_CLASSMARK_FR_PROTECTION, {{8, 0x0A}}},
    };
    for (const sCase& c : cases)
    {
        cTestFacade f;
        f.setReverseChargeAllowed(false);
        sClassmarks marks{c.marks};
        Bytes out;
        LNQTM::add_classmarks(&f, &marks, out);
        Bytes expected = kDefaultElement;
        for (const auto& [at, octet] : c.changed)
            expected[at] = octet;
        EXPECT_EQ(out, expected) << c.what;
    }
    // Reverse charge and intercom come from the facade.
    cTestFacade both;
    both.setReverseChargeAllowed(true);
    both.setIntercomCall(true);
    Bytes out;
    LNQTM::add_classmarks(&both, nullptr, out);
    Bytes expected = kDefaultElement;
    expected[12] = 0x01;
    expected[13] = 0x01;
    EXPECT_EQ(out, expected);
}

TEST(LnqtmClassmarks, ReceivedElementsDecoded)
{
    // The element this side sends reads back into the record it came from.
    for (const LNQTM::ClassmarkData sent :
         {LNQTM::ClassmarkData(0x1B, 0x61, 0x24), LNQTM::ClassmarkData(0x11, 0x01, 0x00),
          LNQTM::ClassmarkData(0x89, 0x41, 0x20)})
    {
        cTestFacade facade;
        LNQTM::ClassmarkData got(0x18, 0x03, 0x00);
        ASSERT_TRUE(got.decode_classmarks(sent.encode_classmarks(&facade), &facade));
        EXPECT_EQ(got.m_a & 0x9B, sent.m_a & 0x9B);
        EXPECT_EQ(got.m_b & 0x61, sent.m_b & 0x61);
        EXPECT_EQ(got.m_c & 0x20, sent.m_c & 0x20);
    }

    // (contents) -> decoded, record after.
    struct sCase
    {
        const char* what;
        Bytes contents;
        bool ok;
        uint8_t a, b, c;
        const char* trace;
    };
    const sCase cases[] = {
        // Ends right after octet 6: group 7 empty, C 0x80 untouched.
        {"up to octet 6", {0x82, 0xFE, 0x80, 0x81}, true, 0x1B, 0x03, 0x00,
         "CLASSMARKS_IE::Octet3a: Cannot set CALL TRANSFER bit"},
        {"only group 3", {0x02, 0x00, 0x86}, false, 0x18, 0x03, 0x00, "Failed to decode CLASSMARKS"},
        {"octet 6 of another kind", {0x82, 0xFE, 0x80, 0x82}, true, 0x18, 0x03, 0x00, nullptr},
        {"group 7 announcing a consultation call and an emergency call", {0x82, 0xFE, 0x80, 0x85, 0x01, 0x82}, true,
         0x19, 0x03, 0xC0, nullptr},
        {"no octets", {}, false, 0x18, 0x03, 0x00, "Failed to decode CLASSMARKS"},
    };
    for (const sCase& c : cases)
    {
        cTestFacade facade;
        LNQTM::ClassmarkData d(0x18, 0x03, 0x00);
        EXPECT_EQ(d.decode_classmarks(element(0x03, c.contents), &facade), c.ok) << c.what;
        EXPECT_EQ(d.m_a, c.a) << c.what;
        EXPECT_EQ(d.m_b, c.b) << c.what;
        EXPECT_EQ(d.m_c, c.c) << c.what;
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(facade.traced(c.trace)) << c.what;
        }
    }
    // A full group 3 writes no short-group trace.
    cTestFacade facade;
    LNQTM::ClassmarkData d;
    ASSERT_TRUE(d.decode_classmarks(element(0x03, Bytes(kDefaultElement.begin() + 2, kDefaultElement.end())), &facade));
    EXPECT_FALSE(facade.traced("Cannot set"));
}

TEST(LnqtmClassmarks, IntoTheCallEngineWord)
{
    struct sCase
    {
        LNQTM::ClassmarkData d;
        uint32_t before;
        uint32_t after;
    };
    const sCase cases[] = {
        {{0x1B, 0x00, 0x00}, 0, UCE_CLASSMARK_EXTERNAL_CALL},
        {{0x01, 0x00, 0x00}, 0, UCE_CT_NOT_ALLOWED | UCE_PR_NOT_POSSIBLE},
        // The external bit of the old word is kept, everything else rebuilt.
        {{0x19, 0x00, 0x00}, UCE_CLASSMARK_EXTERNAL_CALL | UCE_CLASSMARK_DO_NOT_FWD, UCE_CLASSMARK_EXTERNAL_CALL},
        // A call that may not be forwarded keeps that mark on every path
        // (setup, alerting, progress, facility, answer).
        {{0x98, 0x00, 0x00}, 0, UCE_CLASSMARK_DO_NOT_FWD},
        {{0x9B, 0x00, 0x00}, 0, UCE_CLASSMARK_EXTERNAL_CALL | UCE_CLASSMARK_DO_NOT_FWD},
        {{0x18, 0xF8, 0xF1}, 0,
         UCE_CLASSMARK_MUREL_CALL | UCE_CLASSMARK_DND_NOT_ALLOWED | UCE_CLASSMARK_CALL_PICKUP_NOT_ALLOWED |
             UCE_CLASSMARK_HOLD_NOT_ALLOWED | UCE_CLASSMARK_CAN_INVOKE_INTRUSION |
             UCE_CLASSMARK_CAN_INVOKE_EM_INTRUSION | UCE_CLASSMARK_CAN_INVOKE_FR | UCE_CLASSMARK_FR_PROTECTION |
             UCE_CLASSMARK_EMERGENCY_CALL | UCE_CLASSMARK_CONSULTATION_CALL},
    };
    for (const sCase& c : cases)
    {
        sClassmarks marks{c.before};
        c.d.toUceClassmarks(marks);
        EXPECT_EQ(marks.classmarks, c.after) << int(c.d.m_a) << " " << int(c.d.m_b) << " " << int(c.d.m_c);
    }
}

TEST(LnqtmClassmarks, HexLinesAndGroups)
{
    cTestFacade facade;
    const Bytes octets{0x0A, 0xFF, 0x10};
    LNQTM::pr_hex_line(&facade, "P:", octets, 1, 2);
    LNQTM::pr_hex_line(&facade, "Q:", octets, 0, 0);
    LNQTM::pr_hex_line(&facade, "R:", octets, 2, 2);
    LNQTM::pr_hex_line(&facade, "S:", octets, 1, 0);
    EXPECT_EQ(facade.m_traces, (std::vector<std::string>{"P: FF 10", "Q: 0A FF 10", "R:ERROR", "S:ERROR"}));
    std::size_t at = 0;
    Bytes group;
    EXPECT_TRUE(LNQTM::get_oct(Bytes{0x01, 0x02, 0x83, 0x04}, at, group, 8));
    EXPECT_EQ(group, (Bytes{0x01, 0x02, 0x83}));
    EXPECT_EQ(at, 3u);
    Bytes single;
    EXPECT_FALSE(LNQTM::get_oct(Bytes{0x01}, at, single, 0));
}

TEST(LnqtmPnsf, RequestsAndAnswers)
{
    sMWCIIntrusionData emergency{};
    emergency.m_intrusionKind = 2;
    sMWCIIntrusionData intrusion{};
    intrusion.m_intrusionKind = 1;
    sMWCIIntrusionData refused{};
    refused.m_intrusionKind = 1;
    const int32_t reject = 1;
    std::memcpy(reinterpret_cast<uint8_t*>(&refused) + 4, &reject, sizeof reject);

    struct sCase
    {
        const char* what;
        Bytes list;
        Bytes expected;
    };
    auto built = [](auto fn) {
        Bytes list;
        fn(list);
        return list;
    };
    const sCase cases[] = {
        {"emergency intrusion ended",
         built([&](Bytes& l) { LNQTM::add_pnsf_intrusion_invoke(UCE_MWCI_INTRUSION_END, &emergency, l); }),
         {0x01, 0x02, 0xCA, 0x81}},
        {"intrusion invoked",
         built([&](Bytes& l) { LNQTM::add_pnsf_intrusion_invoke(UCE_MWCI_INTRUSION_INVOKE, &intrusion, l); }),
         {0x01, 0x02, 0x8E, 0x80}},
        {"intrusion acknowledged",
         built([&](Bytes& l) { LNQTM::add_pnsf_intrusion_response(UCE_MWCI_INTRUSION_INVOKE_RESP, &intrusion, l); }),
         {0x01, 0x03, 0x80, 0x0E, 0x80}},
        {"intrusion refused",
         built([&](Bytes& l) { LNQTM::add_pnsf_intrusion_response(UCE_MWCI_INTRUSION_END_RESP, &refused, l); }),
         {0x01, 0x03, 0xFF, 0x0E, 0x81}},
        {"forced release", built([](Bytes& l) { LNQTM::add_pnsf_fr_invoke(l); }), {0x01, 0x02, 0xCB, 0x80}},
        {"forced release refused", built([&](Bytes& l) { LNQTM::add_pnsf_fr_response(&refused, l); }),
         {0x01, 0x03, 0xFF, 0x4B, 0x80}},
        {"intercom refused", built([](Bytes& l) { LNQTM::add_pnsf_response(LNQTM::INTERCOM_CALL_NACK, l); }),
         {0x01, 0x04, 0xFF, 0x51, 0x00, 0x81}},
        {"intercom other", built([](Bytes& l) { LNQTM::add_pnsf_response(static_cast<LNQTM::eIntercomResp>(2), l); }),
         {}},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.list, c.expected) << c.what;
}

TEST(LnqtmPnsf, PendingAnswerSentOnce)
{
    cTestFacade facade;
    Bytes list;
    EXPECT_FALSE(LNQTM::sendAnyPendingPNSFResponse(list, &facade));
    // A pending answer without octets is neither sent nor cleared.
    facade.setRejectPNSFRequest("", 0);
    EXPECT_FALSE(LNQTM::sendAnyPendingPNSFResponse(list, &facade));
    EXPECT_TRUE(list.empty());
    const char request[2] = {0x51, 0x00};
    facade.setRejectPNSFRequest(request, 2);
    ASSERT_TRUE(LNQTM::sendAnyPendingPNSFResponse(list, &facade));
    EXPECT_EQ(list, (Bytes{0x01, 0x03, 0xFF, 0x51, 0x80}));
    EXPECT_FALSE(facade.pendingRespPNSFRequest());
    EXPECT_FALSE(LNQTM::sendAnyPendingPNSFResponse(list, &facade));
}
}  // namespace
