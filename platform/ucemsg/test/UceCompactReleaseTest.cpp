// The compact RELEASE: it expands to exactly what was compressed; damaged compact forms are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UceCompactTestSupport.h"
#include "UceRelease.h"

namespace {

using ucecompacttest::tBytes;

tBytes compress(const cUceRelease& rel)
{
    return ucecompacttest::compressWith(rel, compressUceRelease);
}

int expand(const tBytes& compact, tBytes& out, uint32_t capacity = UCE_MAX_MSG_SIZE)
{
    return ucecompacttest::expandCompact(compact, out, capacity);
}

// The engine's release refusal: mirrored header, reason and cause present,
// reason 18, cause 42.
cUceRelease refusal()
{
    cUceRelease rel;
    std::memset(rel.m_sourceContext.contextName, 0x11, 16);
    rel.m_sourceContext.contextType = UCE_CONTEXT_TYPE_CALL;
    rel.m_destContext.setNull();
    rel.m_sourceAliasName.set("ucerr");
    rel.m_traceId = 9;
    rel.m_callSide = UCE_CALL_SIDE_A;
    rel.m_existingMsgParameters = 0x60000;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    rel.m_causeValue = UCE_CAUSE_SWITCHING_EQUIPMENT_CONGESTION;
    return rel;
}

void expectSameAsSent(const cUceRelease& rel, const tBytes& expanded)
{
    ASSERT_EQ(expanded.size(), rel.sendLength());
    EXPECT_EQ(std::memcmp(expanded.data(), &rel, expanded.size()), 0);
    EXPECT_EQ(uceValidateRelease(expanded.data(), static_cast<uint32_t>(expanded.size())), UCE_MSG_OK);
}

TEST(UceCompactRelease, RefusalShrinksAndExpandsBack)
{
    const cUceRelease rel = refusal();
    const tBytes compact = compress(rel);
    ASSERT_GT(compact.size(), 0u);
    EXPECT_LT(compact.size(), 200u);  // a few runs instead of 3508 bytes
    EXPECT_TRUE(uceIsCompactRelease(compact.data(), static_cast<uint32_t>(compact.size())));
    // Before expansion the compact form is not a RELEASE a receiver may read.
    EXPECT_EQ(uceValidateMessage(compact.data(), static_cast<uint32_t>(compact.size())), UCE_MSG_TOO_SHORT);

    tBytes expanded;
    ASSERT_EQ(expand(compact, expanded), MSG_CONVERT_RC_OK);
    expectSameAsSent(rel, expanded);
}

TEST(UceCompactRelease, FullReleaseWithContactsAndProtocolDataRoundTrips)
{
    cUceRelease rel = refusal();
    rel.m_sipReRouteInd = SIP_REROUTE_CONTACT_LIST;
    rel.m_contactCount = 5;
    rel.m_contactListIndex = 3;
    for (int k = 0; k < 5; ++k)
        rel.m_contactList[k].m_address.setUri("u", "contact.example", 5060 + k);
    uceSetText(rel.m_reasonText, sizeof rel.m_reasonText, "Q.850;cause=42");
    rel.m_pduInfo.init();
    const char json[] = "{\"reroute\":true}";
    rel.m_pduInfo.addPduItem(cUcePduInfo::PDU_JSON_OBJECT, json, sizeof json - 1);
    rel.m_pduLength = rel.m_pduInfo.length();

    const tBytes compact = compress(rel);
    ASSERT_GT(compact.size(), 0u);
    tBytes expanded;
    ASSERT_EQ(expand(compact, expanded), MSG_CONVERT_RC_OK);
    expectSameAsSent(rel, expanded);
}

TEST(UceCompactRelease, IncompressibleReleaseIsSentInFull)
{
    cUceRelease rel = refusal();
    // A full tunnelled-data area of non-zero bytes cannot fit below 3508 bytes.
    const tBytes filler(3486, 0x5A);
    rel.m_pduInfo.init();
    ASSERT_EQ(rel.m_pduInfo.addPduItem(cUcePduInfo::PDU_JSON_OBJECT, filler.data(), 3486), PDU_OK);
    rel.m_pduLength = rel.m_pduInfo.length();
    EXPECT_EQ(compressUceRelease(rel, tBytes(UCE_MAX_MSG_SIZE).data(), UCE_MAX_MSG_SIZE), 0u);
    tBytes small(40);
    EXPECT_EQ(compressUceRelease(refusal(), small.data(), 40), 0u);
}

TEST(UceCompactRelease, OtherMessagesAreLeftAlone)
{
    const cUceRelease rel = refusal();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&rel);
    tBytes out(UCE_MAX_MSG_SIZE);
    uint32_t length = 0;
    EXPECT_EQ(MsgConvert(UCE_VYT_MSGTYPE_CALL, bytes, rel.sendLength(), out.data(), UCE_MAX_MSG_SIZE, &length),
              MSG_CONVERT_RC_NOTHING);
    const tBytes compact = compress(rel);
    EXPECT_EQ(MsgConvert(0x100008D, compact.data(), static_cast<uint32_t>(compact.size()), out.data(),
                         UCE_MAX_MSG_SIZE, &length),
              MSG_CONVERT_RC_NOTHING);
    EXPECT_EQ(MsgConvert(UCE_VYT_MSGTYPE_CALL, compact.data(), static_cast<uint32_t>(compact.size()), out.data(),
                         UCE_MAX_MSG_SIZE, &length, 2),
              MSG_CONVERT_RC_NOTHING);
}

TEST(UceCompactRelease, TargetTooSmallIsReportedAndUntouched)
{
    const tBytes compact = compress(refusal());
    tBytes out;
    EXPECT_EQ(expand(compact, out, 3000), MSG_CONVERT_RC_INSUFF_MEMORY);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xCC);
}

// Compact forms whose runs lie: each is refused with MSG_CONVERT_RC_ERROR
// and nothing is written to the target.
TEST(UceCompactRelease, DamagedCompactFormsAreRefused)
{
    const tBytes good = compress(refusal());
    auto put16 = [](tBytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    auto get16 = [](const tBytes& b, size_t at) {
        uint16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    };
    const uint16_t runs = get16(good, 76);
    ASSERT_GE(runs, 2);
    const size_t secondRun = 80 + 4 + get16(good, 82);

    struct Case
    {
        const char* name;
        void (*damage)(tBytes&, size_t secondRun);
    };
    const Case cases[] = {
        {"run count larger than the runs present", [](tBytes& b, size_t) { b[76] += 1; }},
        {"run count smaller: bytes left over", [](tBytes& b, size_t) { b[76] -= 1; }},
        {"reserved word not zero", [](tBytes& b, size_t) { b[78] = 1; }},
        {"run inside the header", [](tBytes& b, size_t) { b[80] = 8; b[81] = 0; }},
        {"run length beyond the input", [](tBytes& b, size_t) { b[82] = 0xFF; b[83] = 0x0F; }},
        {"run of length zero", [](tBytes& b, size_t) { b[82] = 0; b[83] = 0; }},
        {"runs out of order", [](tBytes& b, size_t r2) { b[r2] = 72; b[r2 + 1] = 0; }},
        {"run beyond the full RELEASE", [](tBytes& b, size_t r2) { b[r2] = 0x5C; b[r2 + 1] = 0x1B; }},
        {"run offset far beyond the full RELEASE", [](tBytes& b, size_t r2) { b[r2] = 0xF0; b[r2 + 1] = 0xFF; }},
        {"truncated inside a run", [](tBytes& b, size_t) { b.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        tBytes bad = good;
        c.damage(bad, secondRun);
        tBytes out;
        EXPECT_EQ(expand(bad, out), MSG_CONVERT_RC_ERROR) << c.name;
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xCC) << c.name;
    }

    // Protocol data length in the expanded RELEASE beyond the area.
    cUceRelease rel = refusal();
    rel.m_pduLength = 3500;
    rel.m_pduInfo.init();
    tBytes compact = compress(rel);
    ASSERT_GT(compact.size(), 0u);
    // Patch the run that carries the length field at 3504 to claim 4000 bytes.
    for (size_t pos = 80; pos + 4 <= compact.size();)
    {
        const uint16_t off = get16(compact, pos), len = get16(compact, pos + 2);
        if (off <= 3504 && off + len >= 3506)
            put16(compact, pos + 4 + (3504 - off), 4000);
        pos += 4 + len;
    }
    tBytes out;
    EXPECT_EQ(expand(compact, out), MSG_CONVERT_RC_ERROR);
}

} // namespace
